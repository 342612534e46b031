// CGen4IndirectStateMemoryManager.cpp: set-up, allocation with everything it does when a heap
// is full (busy-list reclaim, growth and replacement, recycling), and the operations that bind
// the heaps to the hardware state.
#include "GHAL3D/gen4/state/cache/CGen4IndirectStateMemoryManager.h"

#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CIndirectStateHeap.h"
#include "GHAL3D/api/CIndirectStateHeapAllocator.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"

namespace GHAL3D
{
// Places indirect-state records in per-kind GPU heaps and wins memory back when a heap is full.
// Initialize must succeed first, since allocation works on the heaps, allocators, lists and busy
// trees it builds. A full heap sends Allocate through the recovery steps from least to most
// destructive: busy states whose tags complete, then a replacement heap, then the blocks of idle
// states. Steps that invalidate a kind's contents also set dirty bits and request a cache flush in
// the software state context, so the next binding rebuilds what was lost. The type-indexed arrays
// of the base class are the state these methods share.
CGen4IndirectStateMemoryManager::CGen4IndirectStateMemoryManager(CStateProcessorCache* cache)
    : CIndirectStateMemoryManager(cache)
{
    const CContext* context = Context();
    // Without a context the model falls back to 0, which leaves the surface kind without a heap of
    // its own.
    const unsigned int model =
        context != nullptr ? static_cast<unsigned int>(context->DriverModel()) : 0;
    const bool surfaceHeap = model == 1 || model == 3;

    m_Enabled[INDIRECT_STATE_TYPE_GENERAL] = 1;
    m_HasHeap[INDIRECT_STATE_TYPE_GENERAL] = 1;
    m_InitialHeapSize[INDIRECT_STATE_TYPE_GENERAL] = kHeapSize;
    m_GrowHeapSize[INDIRECT_STATE_TYPE_GENERAL] = kGrowHeapSize;
    m_MaxHeapSize[INDIRECT_STATE_TYPE_GENERAL] = kMaxHeapSize;

    m_Enabled[INDIRECT_STATE_TYPE_SURFACE] = 1;
    m_HasHeap[INDIRECT_STATE_TYPE_SURFACE] = surfaceHeap ? 1 : 0;
    // Zero sizes go with m_HasHeap 0: Initialize then makes a zero-sized allocator, and a full
    // allocator leads to a flush request instead of growth.
    m_InitialHeapSize[INDIRECT_STATE_TYPE_SURFACE] = surfaceHeap ? kHeapSize : 0;
    m_GrowHeapSize[INDIRECT_STATE_TYPE_SURFACE] = surfaceHeap ? kGrowHeapSize : 0;
    m_MaxHeapSize[INDIRECT_STATE_TYPE_SURFACE] = surfaceHeap ? kMaxHeapSize : 0;
}

CGen4PrivateStateProcessor* CGen4IndirectStateMemoryManager::Gen4StateProcessor() const
{
    CPrivateStateProcessor* stateProcessor =
        m_pStateProcessorCache != nullptr ? m_pStateProcessorCache->StateProcessor() : nullptr;
    // dynamic_cast of null gives null, so one null check in the caller covers a missing cache, a
    // missing processor and a processor of another class.
    return dynamic_cast<CGen4PrivateStateProcessor*>(stateProcessor);
}

CGen4PrivateResourceManager* CGen4IndirectStateMemoryManager::Gen4ResourceManager() const
{
    return dynamic_cast<CGen4PrivateResourceManager*>(ResourceManager());
}

bool CGen4IndirectStateMemoryManager::IsTagPending(PIPETAG tag) const
{
    const CPrivateResourceManager* resources = ResourceManager();
    // With last submitted tag 10 and current tag 11, tag 11 is pending (1 <= 1), while for tag 9
    // the unsigned difference wraps to a huge value, so it is not.
    return resources != nullptr && !resources->IsTagDispatched(tag);
}

bool CGen4IndirectStateMemoryManager::IsTagComplete(PIPETAG tag) const
{
    const CPrivateResourceManager* resources = ResourceManager();
    // Together with IsTagPending this makes busy states reclaimable at once when there is no
    // resource manager, because there is no tag to wait for.
    return resources == nullptr || resources->IsTagComplete(tag);
}

// ----- set-up -----

RETVAL CGen4IndirectStateMemoryManager::Initialize()
{
    RETVAL result = CIndirectStateMemoryManager::Initialize();
    for (unsigned int type = 0; type < kIndirectStateTypeCount && Succeeded(result); ++type)
    {
        const bool heap = m_HasHeap[type] != 0;
        if (heap)
        {
            result = AllocateHeap(m_InitialHeapSize[type], m_pHeaps[type]);
            m_HeapAllocationCount[type] = 1;
            if (!Succeeded(result))
            {
                break;
            }
        }
        // The allocator is made for a kind without a heap too, because Allocate rejects a null
        // allocator before it reaches the flush path for such kinds.
        result = CIndirectStateHeapAllocator::Create(nullptr, heap ? m_InitialHeapSize[type] : 0,
                                                     this, m_pHeapAllocators[type]);
        if (!Succeeded(result))
        {
            break;
        }
        m_pLiveLists[type] = new CStateList;
        if (m_pLiveLists[type] == nullptr)
        {
            result = RETVAL_OUT_OF_SYSTEM_MEMORY;
            break;
        }
        if (heap)
        {
            m_pDependencyLists[type] = new CStateStack(kStackSize);
            m_pPendingDeallocations[type] = new CStateStack(kStackSize);
            m_pDelayedDeallocations[type] = new CDelayedTree;
            // A stack object can exist while its array got no storage, so the capacity is tested
            // as well as the pointer.
            const auto stored = [](const CStateStack* stack)
            { return stack != nullptr && stack->GetArray().GetMaxSize() != 0; };
            if (!stored(m_pDependencyLists[type]) || !stored(m_pPendingDeallocations[type]) ||
                m_pDelayedDeallocations[type] == nullptr)
            {
                result = RETVAL_OUT_OF_SYSTEM_MEMORY;
            }
        }
    }
    // The state processor hears of the heaps only after the set-up of every kind has succeeded.
    return Succeeded(result) ? SetHeapState() : result;
}

// ----- allocation -----

RETVAL CGen4IndirectStateMemoryManager::Allocate(INDIRECT_STATE_TYPE type, unsigned int size,
                                                 unsigned int alignment, CIndirectState*& state)
{
    if (!IsValidType(type))
    {
        state = nullptr;
        return RETVAL_UNSUPPORTED;
    }
    CIndirectStateHeap* heap = m_pHeaps[type];
    // Lock is tried only for a heap that is lost or has no CPU address. This runs before state is
    // cleared, so a failed lock leaves the caller's reference as it was.
    if (heap != nullptr && (heap->IsLost() || heap->GetLinearAddress() == nullptr) && !Lock(type))
    {
        return RETVAL_UNSUPPORTED;
    }
    state = nullptr;
    CIndirectStateHeapAllocator* allocator = m_pHeapAllocators[type];
    if (size == 0 || alignment == 0 || allocator == nullptr || m_pLiveLists[type] == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }

    // Another round follows only a successful FreeBusyList on a tree that was not empty. That call
    // removed at least one tag entry, so the tree shrinks with each retry. Retrying is needed
    // because the freed bytes may be scattered and still not fit the request.
    for (;;)
    {
        CGraphicsHeapAllocator::CBlockDesc* block = nullptr;
        const RETVAL placed = allocator->Allocate(size, alignment, block);
        if (Succeeded(placed))
        {
            const RETVAL made =
                CreateIndirectState(block->GetAddress(), size, alignment, type, state);
            if (!Succeeded(made) || state == nullptr)
            {
                // The block has no owner yet, so it must go back here or its range would stay
                // taken.
                allocator->Free(block);
                state = nullptr;
                return RETVAL_OUT_OF_SYSTEM_MEMORY;
            }
            // The state carries its block from here on; RecycleHeap later fetches it with GetBlock
            // to free it.
            state->SetPrivateData(block);
            if (!m_pLiveLists[type]->Add(state))
            {
                // Out of memory: the object is not kept for reuse either.
                state->SetPrivateData(nullptr);
                allocator->Free(block);
                CIndirectState::Delete(state);
                return RETVAL_OUT_OF_SYSTEM_MEMORY;
            }
            // Begin() is taken as the position of the state just added, which relies on Add
            // inserting at the front. A change to the insertion end must change this line too.
            state->SetIterator(m_pLiveLists[type]->Begin());
            SetActiveResources();
            return RETVAL_SUCCESS;
        }
        // Only a full heap is worth recovering from; other allocator failures go straight to the
        // caller, with state null.
        if ((placed & RETVAL_HEAP_FULL) == 0)
        {
            return placed;
        }

        const CDelayedTree* busy = m_pDelayedDeallocations[type];
        if (busy != nullptr && !busy->IsEmpty())
        {
            const RETVAL reclaimed = FreeBusyList(type, size);
            if (Succeeded(reclaimed))
            {
                continue; // try the allocator again
            }
            return reclaimed;
        }
        // There is no heap to enlarge here, so the contents are declared invalid and the caller is
        // told to flush before it tries again.
        if (m_HasHeap[type] == 0)
        {
            InvalidateContents(type);
            return RETVAL_FLUSH;
        }
        bool replaced = false;
        const RETVAL grown = ReplaceHeap(type, size, replaced);
        if (replaced || (grown & RETVAL_HEAP_FULL) == 0)
        {
            return grown; // 0 when replaced: the kind was lost, retry the binding
        }
        // No new heap could be made: reclaim busy memory, else give up the idle contents.
        if (busy != nullptr && !busy->IsEmpty())
        {
            const RETVAL reclaimed = FreeBusyList(type, size);
            if (Succeeded(reclaimed))
            {
                continue;
            }
            return reclaimed;
        }
        // A successful recycle still answers 0 and no state: blocks of other states were given up,
        // so the whole binding has to run again, not just this request.
        return Succeeded(RecycleHeap(type, size)) ? RETVAL_FAILED : RETVAL_HEAP_FULL;
    }
}

RETVAL CGen4IndirectStateMemoryManager::Reallocate(CIndirectState*& state)
{
    if (state == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    CIndirectState* made = nullptr;
    // The new state is placed before the old one is released, so a failure leaves the caller's
    // object in place. That object may still have lost its block if Allocate replaced or recycled
    // the heap on the way.
    const RETVAL result = Allocate(state->GetType(), state->GetSize(), state->GetAlignment(), made);
    if (!Succeeded(result))
    {
        return result;
    }
    Deallocate(state);
    state = made;
    return result;
}

// ----- recovery -----

void CGen4IndirectStateMemoryManager::InvalidateContents(INDIRECT_STATE_TYPE type)
{
    // The three steps belong together: the number marks a new generation of contents, the dirty
    // bits make the binding rebuild its pointers, and the flush keeps the GPU from using cached
    // records of reused memory.
    ++m_HeapAllocationCount[type];
    SetHeapDirtyFlags(type);
    FlushIndirectStateCache();
}

RETVAL CGen4IndirectStateMemoryManager::ReplaceHeap(INDIRECT_STATE_TYPE type, unsigned int size,
                                                    bool& replaced)
{
    replaced = false;
    if (m_HasHeap[type] == 0)
    {
        InvalidateContents(type);
        return RETVAL_FLUSH;
    }
    // A reference to the array slot, so that ReallocateHeap can put the new heap directly in the
    // old one's place.
    CIndirectStateHeap*& heap = m_pHeaps[type];
    const uint64_t oldSize = heap != nullptr ? heap->GetSize() : 0;
    const uint64_t grow = m_GrowHeapSize[type];
    uint64_t step = grow;
    if (grow != 0 && size > grow)
    {
        // Rounds up to whole growth steps: a request of 0x50000 with a step of 0x40000 gives
        // 0x80000, so a 0x40000 heap becomes 0xC0000. The 64-bit arithmetic keeps a large size
        // from wrapping.
        step = (uint64_t(size) + grow - 1) / grow * grow;
    }
    uint64_t newSize = oldSize + step;
    // At the maximum the new size equals the old one, and the heap is still replaced. The gain is
    // then an empty heap of the same size, not more room.
    if (newSize > m_MaxHeapSize[type])
    {
        newSize = m_MaxHeapSize[type];
    }
    const RETVAL result = ReallocateHeap(static_cast<unsigned int>(newSize), heap);
    if (!Succeeded(result))
    {
        return result;
    }
    // Set before SetHeapState, because the old heap is already gone even if telling the state
    // processor fails.
    replaced = true;
    const RETVAL told = SetHeapState();
    CIndirectStateHeapAllocator* allocator = m_pHeapAllocators[type];
    if (m_Enabled[type] != 0)
    {
        // The old blocks describe places in the replaced heap, so the allocator starts afresh and
        // the states of the kind are marked as having no block.
        if (allocator != nullptr)
        {
            allocator->Reset();
        }
        SetIndirectStateLost(type);
    }
    if (newSize > oldSize && allocator != nullptr)
    {
        // Without storage for the larger line map the allocator keeps its old range: the new
        // heap is then only partly used.
        allocator->Grow(static_cast<unsigned int>(newSize - oldSize));
    }
    // InvalidateContents is not used here, since SetIndirectStateLost has already advanced the
    // allocation number.
    SetHeapDirtyFlags(type);
    FlushIndirectStateCache();
    // Clearing bit 0 turns a plain success into 0, the signal to bind again, while failure bits
    // such as 8 pass through.
    return told & ~RETVAL_SUCCESS;
}

RETVAL CGen4IndirectStateMemoryManager::GrowHeap(INDIRECT_STATE_TYPE type, unsigned int size)
{
    if (!IsValidType(type))
    {
        return RETVAL_UNSUPPORTED;
    }
    bool replaced = false;
    const RETVAL grown = ReplaceHeap(type, size, replaced);
    if (replaced || (grown & RETVAL_HEAP_FULL) == 0)
    {
        return grown;
    }
    const CDelayedTree* busy = m_pDelayedDeallocations[type];
    if (busy != nullptr && !busy->IsEmpty())
    {
        // Unlike Allocate, nothing is retried here: the caller gets the reclaim's own result and
        // must ask again for its memory.
        return FreeBusyList(type, size);
    }
    const RETVAL recycled = RecycleHeap(type, size);
    return Succeeded(recycled) ? RETVAL_FAILED : recycled;
}

RETVAL CGen4IndirectStateMemoryManager::RecycleHeap(INDIRECT_STATE_TYPE type, unsigned int size)
{
    if (!IsValidType(type) || m_HasHeap[type] == 0 || m_pLiveLists[type] == nullptr ||
        m_pLiveLists[type]->IsEmpty() || m_pHeapAllocators[type] == nullptr)
    {
        return RETVAL_HEAP_FULL;
    }
    const CDelayedTree* busy = m_pDelayedDeallocations[type];
    if (busy != nullptr && !busy->IsEmpty())
    {
        return RETVAL_HEAP_FULL;
    }
    uint64_t freed = 0;
    CStateList& list = *m_pLiveLists[type];
    for (CStateList::CIterator position = list.Begin(); position != list.End(); ++position)
    {
        CIndirectState* state = *position;
        // Lost states are skipped because they have no block to free. The two tag tests differ:
        // the first catches use by the batch still being recorded, the second use by submitted
        // work the GPU has not finished.
        if (state->IsOnDependencyList() || state->IsLost() || IsTagPending(state->GetTag()) ||
            !IsTagComplete(state->GetTag()))
        {
            continue;
        }
        m_pHeapAllocators[type]->Free(state->GetBlock());
        // The state stays on the list without a block, so the iterator remains valid and a later
        // pass does not free the block twice.
        state->SetPrivateData(nullptr);
        freed += state->GetSize();
    }
    if (freed == 0)
    {
        return RETVAL_HEAP_FULL;
    }
    // This comes before the size test because blocks are already gone even when too little was
    // freed: 192 bytes for a request of 256 still invalidates the kind, then answers 0x10000.
    InvalidateContents(type);
    return freed >= size ? RETVAL_SUCCESS : RETVAL_HEAP_FULL;
}

RETVAL CGen4IndirectStateMemoryManager::FreeBusyList(INDIRECT_STATE_TYPE type, unsigned int size)
{
    CDelayedTree* busy = IsValidType(type) ? m_pDelayedDeallocations[type] : nullptr;
    if (busy == nullptr || busy->IsEmpty())
    {
        return RETVAL_SUCCESS;
    }
    uint64_t freed = 0;
    // The test at the bottom means at least one tag is handled. For 4096 bytes and entries of
    // 1024, 2048 and 2048, the total goes 1024, 3072, 5120 and the loop stops after the third.
    do
    {
        unsigned long long tag = 0;
        CStateList* list = nullptr;
        busy->GetSmallest(tag, list);
        if (list == nullptr || list->IsEmpty())
        {
            return RETVAL_UNSUPPORTED;
        }
        // Entries freed in earlier rounds stay freed, so a flush answer does not mean that nothing
        // came back.
        if (IsTagPending(tag))
        {
            return RETVAL_FLUSH; // only a submission can bring that memory back
        }
        // A wait that could not trust the tag page (2) is no completion: the memory stays busy.
        const CPrivateResourceManager* resources = ResourceManager();
        if ((resources != nullptr && !Succeeded(resources->WaitOnTagComplete(tag))) ||
            !IsTagComplete(tag))
        {
            return RETVAL_HEAP_FULL;
        }
        while (!list->IsEmpty())
        {
            CIndirectState* state = *list->Begin();
            // The state leaves the busy list and its size is counted before FreeState, which
            // retires the object and takes the pointer by reference.
            list->Remove(list->Begin());
            freed += state->GetSize();
            FreeState(state);
        }
        // The entry leaves the tree before its list is deleted, so the tree does not keep a
        // pointer to freed memory.
        busy->RemoveSmallest(list);
        delete list;
    } while (!busy->IsEmpty() && freed < size);
    // Also reached when the tree ran empty with fewer than size bytes freed, so callers must not
    // take success as proof that the request fits.
    return RETVAL_SUCCESS;
}

// ----- heaps and the hardware state -----

RETVAL CGen4IndirectStateMemoryManager::SetHeapState()
{
    CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    RETVAL result = RETVAL_SUCCESS;
    if (stateProcessor == nullptr)
    {
        return result;
    }
    if (m_pHeaps[INDIRECT_STATE_TYPE_GENERAL] != nullptr)
    {
        result = stateProcessor->SetGeneralStateHeap(m_pHeaps[INDIRECT_STATE_TYPE_GENERAL]);
        // A failure for the general heap ends the call, and the surface heap is then not
        // announced.
        if (!Succeeded(result))
        {
            return result;
        }
    }
    if (m_pHeaps[INDIRECT_STATE_TYPE_SURFACE] != nullptr)
    {
        result = stateProcessor->SetSurfaceStateHeap(m_pHeaps[INDIRECT_STATE_TYPE_SURFACE]);
    }
    return result;
}

void CGen4IndirectStateMemoryManager::SetActiveResources() const
{
    CGen4PrivateResourceManager* resources = Gen4ResourceManager();
    if (resources != nullptr)
    {
        resources->SetActiveGeneralStateHeap(m_pHeaps[INDIRECT_STATE_TYPE_GENERAL]);
        // Passed on even when null, unlike in SetHeapState, so the resource manager does not keep
        // an earlier surface heap as active.
        resources->SetActiveSurfaceStateHeap(m_pHeaps[INDIRECT_STATE_TYPE_SURFACE]);
    }
}

void CGen4IndirectStateMemoryManager::SetHeapDirtyFlags(INDIRECT_STATE_TYPE type)
{
    const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    SGen4StateProcessorContext* context =
        stateProcessor != nullptr ? stateProcessor->CurrentSWStateContext() : nullptr;
    if (context == nullptr)
    {
        return;
    }
    uint64_t bits = 0;
    if (type == INDIRECT_STATE_TYPE_GENERAL)
    {
        bits = kGeneralStateDirtyBits;
    }
    else if (type == INDIRECT_STATE_TYPE_SURFACE)
    {
        bits = kSurfaceStateDirtyBits;
    }
    // Combined with OR, so marks set earlier for the other kind survive; a kind without bits
    // leaves the flags unchanged.
    context->Gen4.BindPipelineDirtyFlags = context->Gen4.BindPipelineDirtyFlags | bits;
}

RETVAL CGen4IndirectStateMemoryManager::FlushIndirectStateCache()
{
    const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    SGen4StateProcessorContext* context =
        stateProcessor != nullptr ? stateProcessor->CurrentSWStateContext() : nullptr;
    if (context != nullptr)
    {
        context->Hardware.Flush.DW[0] |= 2u;
        // The bit in the image alone is not enough: this flag is what gets the image written at
        // the next sync.
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_PIPE_CONTROL_FLUSH);
    }
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
