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
// names it by handle one more.
#pragma once

#include <cstdint>

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "GHAL3D/api/CIndirectState.h"
#include "tSTD/CLinkedList.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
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

    // Gives a lost region back to the manager; a region whose block is still valid stays.
    void Deallocate();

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
} // namespace GHAL3D
