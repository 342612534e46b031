// CPublicStateCacheData.h: GHAL3D::CPublicStateCacheData, the base of every entry of the
// state caches: the hardware records and kernel programs a cache keeps, each found by its
// key and named by its handle.
//
// The base holds what the caches and the cache manager keep in an entry (the key's hash code,
// the entry's node in the manager's least-recently-used queue of pipelines, its use stamp and
// attached flag), the owning cache manager through which an entry reaches the state
// processor, the indirect-state memory manager and the other caches, and the region of an
// indirect-state heap that holds the placed copy of its record. The caches drive every entry
// through the virtual interface: Initialize builds the record when the entry is made,
// Allocate places it, IsLost tells a lookup that the heap lost it and Reallocate places it
// again.
//
// An entry is reference counted: its cache holds one reference, and every entry whose key
// names it by handle one more. An entry class's static Create makes the entry with
// CompleteCreate (first reference, Initialize, released again on failure: 8 when it cannot
// be allocated, else Initialize's word with all its bits) and its Delete drops a reference
// with DeleteObject; Create neither enters the entry in a cache nor places it.
//
// Placement: CreateIndirectState reserves a region of the entry's heap kind at its alignment
// and copies the record into it (zeros for no record); RecreateIndirectState does the same
// after the heap lost the region. Every failure word of the memory manager comes back
// unchanged; a region that cannot supply the bytes gives 0x10000 and goes back, so the entry
// stays lost and its next use places it again.
//
// The release rule (ReleaseEntry): an entry that took a reference on another entry (named by
// a handle in its key) keeps that entry's pointer and gives the reference back through it,
// never through the handle, because the referenced entry may have left its cache in the
// meantime (a deleted shader's kernels are freed whatever their count) and its handle may
// already name a different entry. When the release leaves the referenced entry with exactly
// one reference and its cache still lists it under the handle, that reference is the cache's:
// an entry of a cache that never evicts is freed at once; a kernel of an evicting cache stays
// cached without its lost region (the cache may sweep it later) unless the cache is full or
// the shader it was compiled from is gone. Any other count leaves it alone: its other holders
// end it.
#pragma once

#include <cstdint>

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "GHAL3D/api/CIndirectState.h"
#include "tSTD/CLinkedList.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CIndirectStateMemoryManager;
class CStateProcessorCache;

class CPublicStateCacheData : public tSTD::CObject<CAllocator>
{
public:
    // A position in the cache manager's least-recently-used queue (a queue of handles).
    typedef tSTD::CLinkedList<unsigned int, CAllocator>::CIterator CIterator;
    // The heap kind of an entry that places nothing.
    static constexpr INDIRECT_STATE_TYPE kNoHeap = static_cast<INDIRECT_STATE_TYPE>(0xFFFFFFFF);

    explicit CPublicStateCacheData(CStateProcessorCache* cache) : m_pStateProcessorCache(cache) {}
    // Hands the region (if any) back to the indirect-state memory manager.
    ~CPublicStateCacheData() override;
    CPublicStateCacheData(const CPublicStateCacheData&) = delete;
    CPublicStateCacheData& operator=(const CPublicStateCacheData&) = delete;

    // ----- virtual operations, in slot order -----

    // Whether the placed copy must be made again: never for an entry that places nothing;
    // always for one without a region (a failed placement); otherwise when the heap lost the
    // region's block.
    virtual bool IsLost() const
    {
        return m_IsIndirectState && (m_pIndirectState == nullptr || m_pIndirectState->IsLost());
    }
    // Marks the region used by the binding being prepared; nothing without a region.
    virtual void SetIndirectStateActive() const;
    virtual RETVAL Allocate() = 0;
    virtual RETVAL Reallocate() = 0;
    virtual RETVAL Initialize() = 0;
    virtual RETVAL Reinitialize() = 0;
    virtual RETVAL DebugIndirectState(const void* data) = 0;
    // Whether the API object the entry was built from no longer exists; only the shader
    // kernel entries can tell, every other entry answers false. The release rule frees a
    // shader kernel at once when its shader is gone.
    virtual bool IsSourceDeleted() const { return false; }

    // Gives a lost region back to the manager; a region whose block is still valid stays.
    void Deallocate();

    // Places size bytes of data (zeros for null data) in a new region of the entry's heap kind
    // at its alignment: 1; the manager's word unchanged when it has no region to give (the
    // entry then has none and is lost; 2 without a manager); 0x10000 when the region cannot
    // supply the bytes (the region goes back, so the entry is lost and placed again on its
    // next use). A region the entry still held goes back first.
    RETVAL CreateIndirectState(const void* data, unsigned int size);
    // The same after a loss: a new region when the entry has none, the manager's Reallocate
    // of a region whose block is lost (a failure keeps the lost region, so the entry stays
    // lost), and the bytes written afresh into a region that is still valid.
    RETVAL RecreateIndirectState(const void* data, unsigned int size);
    // Writes size bytes into further space of the region the entry holds: 1; 2 without a
    // region; 0x10000 when the region has no room.
    RETVAL UpdateIndirectState(const void* data, unsigned int size);

    // The size of the region (0 without one).
    unsigned int GetIndirectStateSize() const;
    // Where the GPU sees the placed copy: the region's graphics address under driver models 1
    // and 3; null without a region and under any other driver model.
    void* GetIndirectStatePointer() const;

    bool IsIndirectState() const { return m_IsIndirectState; }
    bool IsAttached() const { return m_Attached; }
    void Attach() { m_Attached = true; }
    void SetTimeStamp(unsigned long long stamp) { m_TimeStamp = stamp; }
    unsigned long long GetTimeStamp() const { return m_TimeStamp; }
    void SetHashCode(unsigned int code) { m_HashCode = code; }
    unsigned int GetHashCode() const { return m_HashCode; }
    void SetIterator(CIterator position) { m_LRUIterator = position; }
    CIterator GetIterator() const { return m_LRUIterator; }
    CStateProcessorCache* StateProcessorCache() const { return m_pStateProcessorCache; }
    CIndirectState* GetIndirectState() const { return m_pIndirectState; }
    INDIRECT_STATE_TYPE GetIndirectStateType() const { return m_IndirectStateType; }
    unsigned int GetIndirectStateAlignment() const { return m_Alignment; }

protected:
    // The entry of the cache under the handle with one more reference taken: null for handle
    // 0, a missing cache, a handle beyond its table and an empty slot.
    template <class Cache>
    static typename Cache::DataType* AcquireEntry(Cache* cache, unsigned int handle)
    {
        if (cache == nullptr || handle == 0)
        {
            return nullptr;
        }
        typename Cache::DataType* entry = cache->GetData(handle);
        if (entry != nullptr)
        {
            entry->Acquire();
        }
        return entry;
    }

    // Gives back the reference AcquireEntry took on entry (found under handle in cache) by
    // the release rule, and nulls the pointer. Nothing for a null pointer.
    template <class Cache>
    static void ReleaseEntry(Cache* cache, unsigned int handle, typename Cache::DataType*& entry)
    {
        typename Cache::DataType* held = entry;
        entry = nullptr;
        if (held == nullptr)
        {
            return;
        }
        if (held->Release() != 1 || cache == nullptr || cache->GetData(handle) != held)
        {
            return;
        }
        if (cache->GetEvictWhenFull() && !cache->IsFull() && !held->IsSourceDeleted())
        {
            held->Deallocate();
            cache->SetReleasedEntry();
            return;
        }
        cache->FreeData(handle);
    }

    // Writes size bytes of data (zeros for null) into space taken from the region: 1, or
    // 0x10000 without room.
    RETVAL FillIndirectState(const void* data, unsigned int size);
    // FillIndirectState into the region just made, which goes back when it has no room.
    RETVAL PlaceInNewRegion(CIndirectStateMemoryManager* manager, const void* data,
                            unsigned int size);

    CStateProcessorCache* m_pStateProcessorCache;
    CIndirectState* m_pIndirectState = nullptr;
    INDIRECT_STATE_TYPE m_IndirectStateType = kNoHeap;
    unsigned int m_Alignment = 0;
    bool m_IsIndirectState = false;
    bool m_Attached = false;
    CIterator m_LRUIterator;
    unsigned long long m_TimeStamp = 0;
    unsigned int m_HashCode = 0;
};

// The static Create and Delete of an entry class whose constructor takes the owning cache and
// the key: Create makes the entry with the cache's first reference and runs Initialize (8
// with entry null when it cannot be allocated; Initialize's word, the entry released and null
// unless bit 0 is set); Delete drops a reference and nulls the pointer.
#define GFX_STATE_CACHE_ENTRY_LIFETIME(Entry, Key)                                                 \
    static ::GHAL3D::RETVAL Create(::GHAL3D::CStateProcessorCache* cache, const Key& key,          \
                                   Entry*& entry)                                                  \
    {                                                                                              \
        return ::GHAL3D::CompleteCreate(new Entry(cache, key), entry);                             \
    }                                                                                              \
    static void Delete(Entry*& entry)                                                              \
    {                                                                                              \
        ::GHAL3D::DeleteObject(entry);                                                             \
    }
} // namespace GHAL3D
