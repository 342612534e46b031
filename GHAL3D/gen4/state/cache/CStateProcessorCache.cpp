// CStateProcessorCache.cpp: the handle sets that tie cache entries to the API objects they
// were built from, and the least-recently-used queue of cache handles.
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"

#include "GHAL3D/gen4/state/entries/CPublicStateCacheData.h"

namespace GHAL3D
{
namespace
{
typedef CStateProcessorCache::CHandleSet CHandleSet;
typedef CStateProcessorCache::CHandleSetArray CHandleSetArray;

// Drops the set's reference; the set ends at the last one with all its nodes.
void ReleaseSet(CHandleSet* set)
{
    if (set != nullptr)
    {
        set->Release();
    }
}

// The set at element i, or null when i is outside the array or the element holds none.
CHandleSet* SetAt(const CHandleSetArray& array, unsigned int i)
{
    return array.GetElement(i);
}

// The set at element i, made (reference count 1) and stored when missing; null when the set
// or the array's storage cannot be had.
CHandleSet* SetAtOrNew(CHandleSetArray& array, unsigned int i)
{
    if (CHandleSet* set = SetAt(array, i))
    {
        return set;
    }
    CHandleSet* set = new CHandleSet;
    if (set == nullptr)
    {
        return nullptr;
    }
    set->Acquire();
    if (!array.SetElement(i, set))
    {
        ReleaseSet(set);
        return nullptr;
    }
    return set;
}

// Adds the handle to the set; false when its node cannot be had.
bool AddHandle(CHandleSet& set, unsigned int handle)
{
    return set.Insert(handle, handle);
}

// Empties the set at element i from its smallest handle up, calling take for each, then
// nulls the element and drops the set. Nothing when the element holds no set.
template <class Take> void DrainSet(CHandleSetArray& array, unsigned int i, Take take)
{
    CHandleSet* set = SetAt(array, i);
    if (set == nullptr)
    {
        return;
    }
    unsigned int handle = 0;
    while (set->RemoveSmallest(handle))
    {
        take(handle);
    }
    array.SetElement(i, nullptr);
    ReleaseSet(set);
}

// Takes handle out of the set at element i when that set exists and is not empty.
void RemoveFrom(CHandleSetArray& array, unsigned int i, unsigned int handle)
{
    CHandleSet* set = SetAt(array, i);
    if (set != nullptr && !set->IsEmpty())
    {
        set->Remove(handle);
    }
}
} // namespace

RETVAL CStateProcessorCache::CreateStateArrayHandleList(unsigned int apiHandle,
                                                        CHandleSetArray& stateArray)
{
    return SetAtOrNew(stateArray, apiHandle) != nullptr ? RETVAL_SUCCESS
                                                        : RETVAL_OUT_OF_SYSTEM_MEMORY;
}

RETVAL CStateProcessorCache::AttachCacheHandleToStateHandle(unsigned int cacheHandle,
                                                            CHandleSetArray& cacheArray,
                                                            unsigned int apiHandle,
                                                            CHandleSetArray& stateArray)
{
    if (!IsHandleEnabled(apiHandle) || cacheHandle == 0)
    {
        return RETVAL_SUCCESS;
    }
    CHandleSet* pipelines = SetAtOrNew(stateArray, apiHandle);
    if (pipelines == nullptr)
    {
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    const unsigned int before = pipelines->GetCount();
    if (!AddHandle(*pipelines, cacheHandle))
    {
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    CHandleSet* objects = SetAtOrNew(cacheArray, cacheHandle);
    if (objects == nullptr || !AddHandle(*objects, apiHandle))
    {
        // The two directions stay mirror images: c leaves S[a] again when this call put it
        // there, so the caller's detaching of c (which walks C[c]) leaves nothing behind.
        if (pipelines->GetCount() != before)
        {
            pipelines->Remove(cacheHandle);
        }
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    return RETVAL_SUCCESS;
}

void CStateProcessorCache::DetachCacheHandleFromStateArray(unsigned int cacheHandle,
                                                           CHandleSetArray& cacheArray,
                                                           CHandleSetArray& stateArray)
{
    DrainSet(cacheArray, cacheHandle,
             [&](unsigned int apiHandle) { RemoveFrom(stateArray, apiHandle, cacheHandle); });
}

void CStateProcessorCache::DetachStateHandleFromCacheArray(unsigned int apiHandle,
                                                           CHandleSetArray& cacheArray,
                                                           CHandleSetArray& stateArray)
{
    DrainSet(stateArray, apiHandle,
             [&](unsigned int cacheHandle) { RemoveFrom(cacheArray, cacheHandle, apiHandle); });
}

RETVAL CStateProcessorCache::UpdateLeastRecentlyUsedQueue(unsigned int cacheHandle,
                                                          CLeastRecentlyUsedQueue& queue,
                                                          CPublicStateCacheData* entry)
{
    // The node the entry leaves goes to the queue's pool, from which Push takes it again, so
    // only an entry's first use can need a new node.
    const CLeastRecentlyUsedQueue::CIterator position = entry->GetIterator();
    if (position.GetNode() != nullptr && position != queue.End())
    {
        queue.Remove(position);
    }
    if (!queue.Push(cacheHandle))
    {
        entry->SetIterator(CLeastRecentlyUsedQueue::CIterator());
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    entry->SetIterator(queue.Begin());
    return RETVAL_SUCCESS;
}

void CStateProcessorCache::DeleteStateArray(CHandleSetArray& setArray)
{
    const unsigned int size = setArray.GetSize();
    for (unsigned int i = 1; i < size; ++i)
    {
        DrainSet(setArray, i, [](unsigned int) {});
    }
}
} // namespace GHAL3D
