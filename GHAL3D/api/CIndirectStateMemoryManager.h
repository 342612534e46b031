// CIndirectStateMemoryManager.h: GHAL3D::CIndirectStateMemoryManager, the owner of the
// indirect-state heaps (one per INDIRECT_STATE_TYPE), their heap allocators, and the
// indirect states carved from them.
//
// This class holds what every manager shares: per type the heap, its allocator, the list of
// live states, the dependency and pending-deallocation stacks, the tree of delayed
// deallocations keyed by pipeline tag, the heap's sizes and flags; the recycle list of
// retired state objects (at most 33, so creating and deleting small states does not allocate
// in the steady state); and the operations on heaps and state objects. Allocation, activity
// tracking, delayed frees and heap growth are the pure operations of the family's manager,
// which sets the sizes and flags in its constructor and builds the per-type parts in its
// Initialize (after this class's).
//
// Heaps: a new heap is locked at once and its first 64 bytes zeroed, since the heap
// allocators never hand them out. A heap replaced by a larger one is handed to the resource
// manager's deferred deletion, so it stays until the next command-buffer exchange.
//
// The state-processor cache that creates the manager is its owner; through the cache's state
// processor the manager reaches the context, and through it the resource manager and the
// PLATFORM.
#pragma once

#include <cstdint>

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "GHAL3D/api/CIndirectState.h"
#include "tSTD/CBinaryTree.h"
#include "tSTD/CLinearStack.h"
#include "tSTD/CLinkedList.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CContext;
class CIndirectStateHeap;
class CIndirectStateHeapAllocator;
class CPrivateResourceManager;
class CStateProcessorCache;

class CIndirectStateMemoryManager : public tSTD::CObject<CAllocator>
{
public:
    typedef CIndirectState::CStateList CStateList;
    typedef tSTD::CLinearStack<CIndirectState*, CAllocator> CStateStack;
    typedef tSTD::CBinaryTree<unsigned long long, CStateList*, CAllocator> CDelayedTree;

    // Most retired state objects kept for reuse.
    static constexpr unsigned int kMaxRecycledStates = 33;
    // Bytes at the start of every heap that no allocator hands out; zeroed by AllocateHeap.
    static constexpr unsigned int kHeapReservedBytes = 64;

    // The family's manager for the cache (core families 3, 4, 6 and 7, the third PLATFORM word
    // of the cache's context), by the object convention: Initialize's result, with manager
    // set on success. 2 with manager null for any other family and for a cache that does not
    // lead to a context; 8 when storage runs out.
    static RETVAL Create(CStateProcessorCache* cache, CIndirectStateMemoryManager*& manager);
    static void Delete(CIndirectStateMemoryManager*& manager);

    // Every field zero or null; the family's manager sets the flags and sizes.
    explicit CIndirectStateMemoryManager(CStateProcessorCache* cache);
    // For each type: the stacks and the delayed tree (not their states, which are on the live
    // list), every live state with its region cleared, the heap (unlocked), the allocator;
    // then the recycled states and their list.
    ~CIndirectStateMemoryManager() override;
    CIndirectStateMemoryManager(const CIndirectStateMemoryManager&) = delete;
    CIndirectStateMemoryManager& operator=(const CIndirectStateMemoryManager&) = delete;

    // The family's operations.
    virtual RETVAL Allocate(INDIRECT_STATE_TYPE type, unsigned int size, unsigned int alignment,
                            CIndirectState*& state) = 0;
    virtual RETVAL Reallocate(CIndirectState*& state) = 0;
    virtual RETVAL Deallocate(CIndirectState*& state) = 0;
    virtual RETVAL SetHeapState() = 0;
    // Asks the GPU to flush its cache of indirect state (the heap allocators call it when a
    // new region overlaps lines the GPU may still hold).
    virtual RETVAL FlushIndirectStateCache() = 0;
    virtual RETVAL SetActive(CIndirectState* state) = 0;
    virtual RETVAL SetIndirectStateInactive() = 0;
    virtual RETVAL ResetAllHeaps() = 0;
    virtual void DebugPrint() const = 0;
    // Makes the empty recycle list: 1; 8 without storage; 2 when already made.
    virtual RETVAL Initialize();
    virtual RETVAL FreeDelayedDeallocations() = 0;
    // Every live state of the type loses its region; the type's stacks and delayed tree are
    // emptied.
    virtual RETVAL SetIndirectStateLost(INDIRECT_STATE_TYPE type) = 0;

    // A new heap of size bytes, locked, its first 64 bytes zero: 1 with heap set. The heap's
    // creation failure unchanged with heap null; 2 with heap null (and nothing kept) when the
    // new heap yields no CPU address.
    RETVAL AllocateHeap(unsigned int size, CIndirectStateHeap*& heap);
    // A new heap as AllocateHeap makes one, replacing heap: the old one (when there is one) is
    // unlocked and handed to the resource manager's deferred deletion. On failure the
    // reason with 0x10000 added, and heap unchanged.
    RETVAL ReallocateHeap(unsigned int size, CIndirectStateHeap*& heap);
    // Unlocks and releases the heap and nulls the pointer; null is ignored.
    void DeallocateHeap(CIndirectStateHeap*& heap);

    // A state at the offset address with no region: the most recently recycled object made
    // anew, else a new object. 1 with state set; 8 with state null without storage.
    RETVAL CreateIndirectState(void* address, unsigned int size, unsigned int alignment,
                               INDIRECT_STATE_TYPE type, CIndirectState*& state);
    // Keeps the object for reuse while fewer than 33 are kept, else drops the reference; nulls
    // the pointer. Null is ignored. The caller has taken the state off every list.
    void DeleteIndirectState(CIndirectState*& state);

    // Whether the type's heap is mapped for writing (true for a type without a heap; false
    // for a type out of range).
    bool Lock(INDIRECT_STATE_TYPE type);
    bool Unlock(INDIRECT_STATE_TYPE type);
    // For an enabled type: resets its allocator and loses its states (SetIndirectStateLost's
    // result); 1 for a type not enabled, 2 for one out of range.
    RETVAL ResetHeap(INDIRECT_STATE_TYPE type);

    // Per type; a type out of range reads as null or 0.
    CIndirectStateHeap* GetIndirectStateHeap(INDIRECT_STATE_TYPE type) const;
    CIndirectStateHeapAllocator* GetHeapAllocator(INDIRECT_STATE_TYPE type) const;
    CStateList* GetLiveList(INDIRECT_STATE_TYPE type) const;
    unsigned int GetHeapAllocationCount(INDIRECT_STATE_TYPE type) const;
    unsigned int GetInitialHeapSize(INDIRECT_STATE_TYPE type) const;
    unsigned int GetGrowHeapSize(INDIRECT_STATE_TYPE type) const;
    unsigned int GetMaxHeapSize(INDIRECT_STATE_TYPE type) const;
    bool IsEnabled(INDIRECT_STATE_TYPE type) const;
    bool HasHeap(INDIRECT_STATE_TYPE type) const;
    // The heap's CPU address; null when the type has no heap.
    void* GetLinearBaseAddress(INDIRECT_STATE_TYPE type) const;

    // The retired objects, most recently retired first (null before Initialize).
    const CStateList* GetRecycleList() const { return m_pRecycleList; }
    // The context's, reached through the cache; null when the chain is broken.
    CPrivateResourceManager* ResourceManager() const;
    CContext* Context() const;
    CStateProcessorCache* StateProcessorCache() const { return m_pStateProcessorCache; }

protected:
    static bool IsValidType(INDIRECT_STATE_TYPE type) { return type < kIndirectStateTypeCount; }

    CStateProcessorCache* m_pStateProcessorCache;
    CIndirectStateHeap* m_pHeaps[kIndirectStateTypeCount] = {};
    CIndirectStateHeapAllocator* m_pHeapAllocators[kIndirectStateTypeCount] = {};
    CStateList* m_pLiveLists[kIndirectStateTypeCount] = {};
    CStateStack* m_pDependencyLists[kIndirectStateTypeCount] = {};
    CStateStack* m_pPendingDeallocations[kIndirectStateTypeCount] = {};
    CDelayedTree* m_pDelayedDeallocations[kIndirectStateTypeCount] = {};
    CStateList* m_pRecycleList = nullptr;
    unsigned int m_HeapAllocationCount[kIndirectStateTypeCount] = {};
    uint8_t m_Enabled[kIndirectStateTypeCount] = {};
    uint8_t m_HasHeap[kIndirectStateTypeCount] = {};
    unsigned int m_InitialHeapSize[kIndirectStateTypeCount] = {};
    unsigned int m_GrowHeapSize[kIndirectStateTypeCount] = {};
    unsigned int m_MaxHeapSize[kIndirectStateTypeCount] = {};

private:
    // A new heap, locked and its reserved bytes zeroed; heap untouched on failure.
    RETVAL MakeMappedHeap(unsigned int size, CIndirectStateHeap*& heap);
};
} // namespace GHAL3D
