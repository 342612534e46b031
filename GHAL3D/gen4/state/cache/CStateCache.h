// CStateCache.h: GHAL3D::CStateCache, the bounded keyed cache in which the Gen4 cache manager
// keeps one kind of hardware state record or kernel program, and GHAL3D::
// CKernelProgramStateCache, the class of the shader kernel-program caches.
//
// An entry (Data, a CPrivateStateCacheData descendant) is found by its key (a packed record
// of state values) and named by its handle, an index into the entry table; the manager and
// the entries that refer to other entries hold handles, never pointers. Handle 0 is never
// given out. A new handle is the oldest freed handle, else the high-water mark of the table,
// so handles stay below capacity + 1 and are reused first in, first out.
//
// Key index: a tSTD::CHashTable from key to handle with a bucket count fixed by the capacity
// (CHashTable::GetHashSize); it never rehashes. The hash code folds the key's whole 32-bit
// words (code = (code << 1) ^ word); keys compare through SStateCacheKey::IsEqualTo, so
// trailing bytes of a key whose size is not a multiple of 4 count in the equality only.
//
// A getter of the manager builds its key, computes its hash code (ComputeHashCode), runs
// FindData and on a miss AddData, then reads the entry with GetData(handle). A lookup is one
// bucket slot, a short chain walk comparing stored hash codes before keys, and one array
// access by handle.
//
// Capacity and eviction: a full cache refuses a new entry with 0x20004 (full, and flush
// before retrying: the manager then frees least-recently-used pipelines). Only a cache with
// the evict-when-full flag whose released-entry flag is set (an entry lost its last user and
// stayed cached) first sweeps out every entry that nothing but the cache holds.
//
// An insertion that runs out of memory returns 8 and leaves the cache exactly as it was: the
// handle it had taken is still the next one to be handed out.
#pragma once

#include <cstdint>

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CArray.h"
#include "tSTD/CHashTable.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CStateProcessorCache;

enum : RETVAL
{
    // A full cache refused an entry: flush (bit 2) and free least-recently-used pipelines.
    RETVAL_STATE_CACHE_FULL = 0x20000 | RETVAL_FLUSH,
};

template <class Key, class Data> class CStateCache : public tSTD::CObject<CAllocator>
{
public:
    // What the key index holds for a key: the entry's handle, and the entry itself, so that
    // a hit revalidates the entry without waiting for the entry table.
    struct SIndexElement
    {
        unsigned int Handle;
        Data* Entry;
    };
    typedef tSTD::CHashTable<Key, SIndexElement, CAllocator> CKeyIndex;
    typedef tSTD::CArray<Data*, CAllocator> CEntryTable;
    typedef Key KeyType;
    typedef Data DataType;

    // A cache with the first reference taken and handle 0 reserved: 1, or 8 with cache null.
    static RETVAL Create(unsigned int capacity, bool evictWhenFull, CStateProcessorCache* owner,
                         CStateCache*& cache)
    {
        return CompleteCreate(new CStateCache(capacity, evictWhenFull, owner), cache);
    }
    static void Delete(CStateCache*& cache) { DeleteObject(cache); }

    // The key index with the bucket count of the capacity and the entry table with capacity
    // null elements; no entry yet. Either may be without storage when memory ran out, which
    // Initialize reports.
    CStateCache(unsigned int capacity, bool evictWhenFull, CStateProcessorCache* owner)
        : m_pOwner(owner), m_KeyIndex(capacity), m_Entries(capacity), m_Capacity(capacity),
          m_EvictWhenFull(evictWhenFull)
    {
    }
    // Deletes every entry in ascending handle order, then the entry table and the key index.
    ~CStateCache() override
    {
        m_pOwner = nullptr;
        const unsigned int size = m_Entries.GetSize();
        for (unsigned int handle = 0; handle < size; ++handle)
        {
            Data* entry = m_Entries.GetElement(handle);
            if (entry != nullptr)
            {
                m_Entries.SetElement(handle, nullptr);
                Data::Delete(entry);
            }
        }
    }
    CStateCache(const CStateCache&) = delete;
    CStateCache& operator=(const CStateCache&) = delete;

    // Reserves handle 0: 1, or 8 when the entry table, its free-index queue (without it no
    // handle would be reused) or the key index has no storage.
    virtual RETVAL Initialize()
    {
        if (m_Entries.GetSize() == 0)
        {
            m_Entries.CreateArray(1);
        }
        if (m_Entries.GetMaxSize() == 0 || m_Entries.GetSize() == 0 ||
            m_Entries.GetFreeIndexQueue() == nullptr || m_KeyIndex.GetBucketCount() == 0)
        {
            return RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
        m_Entries.SetElement(0, nullptr);
        if (m_Entries.GetHighWaterMark() < 1)
        {
            m_Entries.SetHighWaterMark(1);
        }
        return RETVAL_SUCCESS;
    }

    // The code FindData and AddData take: the key's whole words folded from word 0.
    static unsigned int ComputeHashCode(const Key& key)
    {
        return CKeyIndex::CHashKey::ComputeHashCode(key);
    }

    // The entry with the handle, or null (handle 0, beyond the table, freed, no storage).
    Data* GetData(unsigned int handle) const { return m_Entries.GetElement(handle); }

    // Looks the key up. A hit sets handle and revalidates the entry: a lost entry is placed
    // again and Reallocate's result returned, else 1. A miss leaves handle at 0 and returns 1.
    RETVAL FindData(const Key& key, unsigned int hashCode, unsigned int& handle)
    {
        handle = 0;
        SIndexElement found = {0, nullptr};
        if (!m_KeyIndex.Get(hashCode, key, found))
        {
            return RETVAL_SUCCESS;
        }
        handle = found.Handle;
        Data* entry = found.Entry;
        if (entry == nullptr || !entry->IsLost())
        {
            return RETVAL_SUCCESS;
        }
        return entry->Reallocate();
    }

    // Makes, indexes and places a new entry for a key that FindData missed; handle is set on
    // success and when only the placement failed (the entry stays, FindData places it again).
    // 0x20004 when the cache is full and nothing could be swept; the failure of the entry's
    // Create; 8 when the key index or the entry table cannot take the entry. On every failure
    // before the placement, handle is 0 and the cache is as it was.
    RETVAL AddData(const Key& key, unsigned int hashCode, unsigned int& handle)
    {
        handle = 0;
        if (m_EntryCount >= m_Capacity)
        {
            if (!m_EvictWhenFull || !m_ReleasedEntry)
            {
                return RETVAL_STATE_CACHE_FULL;
            }
            FreeUnusedData();
            if (m_EntryCount >= m_Capacity)
            {
                return RETVAL_STATE_CACHE_FULL;
            }
        }
        // The handle is only looked at here; it leaves the free-index queue (or raises the
        // high-water mark) once the entry is in place, so a failure gives nothing back.
        bool fromQueue = false;
        const unsigned int next = NextHandle(fromQueue);
        Data* entry = nullptr;
        const RETVAL created = Data::Create(m_pOwner, key, entry);
        if (!Succeeded(created) || entry == nullptr)
        {
            return Succeeded(created) ? RETVAL_OUT_OF_SYSTEM_MEMORY : created;
        }
        if (!m_KeyIndex.Add(typename CKeyIndex::CHashKey(key), SIndexElement{next, entry}))
        {
            Data::Delete(entry);
            return RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
        // Storing raises the high-water mark past the handle (growing the table when the
        // handle is at or beyond its size).
        if (!m_Entries.SetElement(next, entry))
        {
            SIndexElement removed;
            m_KeyIndex.Remove(key, removed);
            Data::Delete(entry);
            return RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
        if (fromQueue)
        {
            m_Entries.GetFreeIndexQueue()->Pop();
        }
        entry->SetHashCode(hashCode);
        ++m_EntryCount;
        handle = next;
        return entry->Allocate();
    }

    // Frees the entry with the handle: out of the table and the key index, the handle queued
    // for reuse, the cache's reference dropped (the entry ends unless another entry still
    // holds it). Nothing for handle 0, a handle beyond the table or of a freed entry.
    void FreeData(unsigned int handle)
    {
        if (m_Entries.GetMaxSize() == 0)
        {
            return;
        }
        Data* entry = m_Entries.GetElement(handle);
        if (entry == nullptr)
        {
            return;
        }
        m_Entries.SetElement(handle, nullptr);
        if (typename CEntryTable::CFreeIndexQueue* queue = m_Entries.GetFreeIndexQueue())
        {
            // Without a node for it the handle is not reused; the high-water mark serves.
            queue->Push(handle);
        }
        SIndexElement removed;
        m_KeyIndex.Remove(typename CKeyIndex::CHashKey(entry->GetKey()), removed);
        Data::Delete(entry);
        --m_EntryCount;
    }

    // The eviction sweep: with both the evict-when-full and the released-entry flag set,
    // frees every entry that nothing but the cache holds, in ascending handle order; then
    // clears the released-entry flag.
    void FreeUnusedData()
    {
        if (!m_EvictWhenFull || !m_ReleasedEntry)
        {
            return;
        }
        const unsigned int size = m_Entries.GetSize();
        for (unsigned int handle = 0; handle < size; ++handle)
        {
            Data* entry = m_Entries.GetElement(handle);
            if (entry != nullptr && entry->GetRefCount() == 1)
            {
                FreeData(handle);
            }
        }
        m_ReleasedEntry = false;
    }

    bool IsFull() const { return m_EntryCount >= m_Capacity; }

    // Set by an entry that let go of an entry of this cache which then stayed cached without
    // its GPU memory; read and cleared by the eviction sweep.
    void SetReleasedEntry() { m_ReleasedEntry = true; }
    bool HasReleasedEntry() const { return m_ReleasedEntry; }

    CStateProcessorCache* GetOwner() const { return m_pOwner; }
    unsigned int GetEntryCount() const { return m_EntryCount; }
    unsigned int GetCapacity() const { return m_Capacity; }
    bool GetEvictWhenFull() const { return m_EvictWhenFull; }
    const CKeyIndex& GetKeyIndex() const { return m_KeyIndex; }
    const CEntryTable& GetEntryTable() const { return m_Entries; }

private:
    // The oldest freed handle (left in the queue), else the high-water mark.
    unsigned int NextHandle(bool& fromQueue) const
    {
        typename CEntryTable::CFreeIndexQueue* queue = m_Entries.GetFreeIndexQueue();
        if (queue != nullptr && !queue->IsEmpty())
        {
            fromQueue = true;
            typename CEntryTable::CFreeIndexQueue::CIterator oldest = queue->End();
            --oldest;
            return *oldest;
        }
        fromQueue = false;
        return m_Entries.GetHighWaterMark();
    }

    CStateProcessorCache* m_pOwner;
    CKeyIndex m_KeyIndex;
    CEntryTable m_Entries;
    unsigned int m_EntryCount = 0;
    unsigned int m_Capacity;
    bool m_EvictWhenFull;
    bool m_ReleasedEntry = false;
};

// The vertex-, geometry- and pixel-shader kernel-program caches: a CStateCache whose entries
// carry the handle of the API shader they were compiled from.
template <class Key, class Data> class CKernelProgramStateCache : public CStateCache<Key, Data>
{
public:
    static RETVAL Create(unsigned int capacity, bool evictWhenFull, CStateProcessorCache* owner,
                         CKernelProgramStateCache*& cache)
    {
        return CompleteCreate(new CKernelProgramStateCache(capacity, evictWhenFull, owner), cache);
    }
    static void Delete(CKernelProgramStateCache*& cache) { DeleteObject(cache); }

    CKernelProgramStateCache(unsigned int capacity, bool evictWhenFull, CStateProcessorCache* owner)
        : CStateCache<Key, Data>(capacity, evictWhenFull, owner)
    {
    }
    ~CKernelProgramStateCache() override = default;
};
} // namespace GHAL3D
