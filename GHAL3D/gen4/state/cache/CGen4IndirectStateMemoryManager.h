// CGen4IndirectStateMemoryManager.h: GHAL3D::CGen4IndirectStateMemoryManager, the Gen4
// family manager of the indirect-state heaps: one GPU-visible heap per kind of indirect state,
// the placement of every hardware record, kernel and binding table that commands point at, and
// the rule that memory the GPU may still read is never reused before the pipeline tag of the
// last batch that read it has completed.
//
// Kinds (INDIRECT_STATE_TYPE) and their set-up:
//   kind  users                               own heap                  reset on reallocation
//   0     records and kernels of the cache    always                    yes
//   1     binding tables and surface states   driver models 1 and 3     yes
//   2     none                                never                     no
// A heap starts at 256 KB and grows by 256 KB (or by the request rounded up to 256 KB) up to
// 4 MB; a kind without a heap of its own has an empty allocator and an allocation list, and
// neither stacks nor a busy tree. In the base's fields: m_Enabled is the reset-on-reallocation
// flag, m_HasHeap the own-heap flag, the dependency list the active stack, the pending
// deallocations the delayed-deallocation stack, the delayed deallocations the busy tree (one
// list of released states per pipeline tag, the smallest tag the oldest).
//
// Life of a state of a kind with its own heap:
//   placed --SetActive--> active --SetIndirectStateInactive--> placed, stamped with the tag of
//   the batch being recorded;
//   Deallocate of an active state: delayed until SetIndirectStateInactive, then as below;
//   Deallocate of a state whose tag is pending in the batch being recorded or not complete:
//   busy, under its tag, until the busy-list reclaim waits for the tag and frees it;
//   Deallocate of any other: its block goes back to the allocator at once and the object is
//   retired for reuse;
//   loss (heap reset, replaced or recycled): the state keeps its object but has no block; its
//   owner places it again.
// A tag t is pending in the batch being recorded when t differs from the last submitted tag s
// and t - s <= current - s (unsigned 64-bit): the resource manager's !IsTagDispatched(t).
//
// When a heap is full, Allocate reclaims busy memory oldest tag first (waiting for a tag only
// when it has been submitted, answering 4 to flush first otherwise), then replaces the heap by a
// larger one, and when no new heap can be made gives up the idle contents of the heap; the last
// two answer 0: every placement of the kind is lost and the binding must run again.
//
// ResetAllHeaps resets the heaps in place, so it never does so while the GPU may still read
// them: when the batch being recorded uses a heap (an active state, or a placed or busy state
// whose tag is pending) it answers 4 and changes nothing, so the caller flushes first;
// otherwise it waits for the last submitted tag before the reset (a tag page the wait cannot
// trust answers 2 and changes nothing).
//
// The manager serves a Gen4 state processor (CGen4PrivateStateProcessor): it tells it of new
// heaps and marks in its current software state context what a lost kind must rebuild and when
// the GPU's indirect-state cache needs a flush. It gives its heaps to a Gen4 resource manager
// (CGen4PrivateResourceManager) as the active heaps. Under other state processors or resource
// managers (test doubles) those calls are left out.
//
// Out of CPU memory: a state whose release cannot be queued (busy tree or delayed stack full)
// keeps its block and its place in the allocation list, unowned; its memory comes back only
// when the kind is recycled, lost or destroyed, and never before its tag is complete.
#pragma once

#include "GHAL3D/api/CIndirectStateMemoryManager.h"

namespace GHAL3D
{
class CGen4PrivateResourceManager;
class CGen4PrivateStateProcessor;

class CGen4IndirectStateMemoryManager : public CIndirectStateMemoryManager
{
public:
    static constexpr unsigned int kHeapSize = 0x40000;
    static constexpr unsigned int kGrowHeapSize = 0x40000;
    static constexpr unsigned int kMaxHeapSize = 0x400000;
    static constexpr unsigned int kStackSize = 32;
    // Bind-pipeline dirty bits a lost kind sets: kind 0 bits 32 to 54 (pipeline-state
    // pointers, command-streamer and system-instruction state), kind 1 bits 55 to 59 (binding
    // tables).
    static constexpr uint64_t kGeneralStateDirtyBits = 0x007FFFFF00000000ull;
    static constexpr uint64_t kSurfaceStateDirtyBits = 0x0F80000000000000ull;

    // The sizes and flags of the table above (kind 1's heap by the context's driver model).
    explicit CGen4IndirectStateMemoryManager(CStateProcessorCache* cache);
    ~CGen4IndirectStateMemoryManager() override = default;

    // The base's Initialize, then per kind its heap (allocation number 1), allocator, list and,
    // with a heap, its stacks and busy tree; then SetHeapState. The first failure (8 when a
    // list, stack or tree cannot be had).
    RETVAL Initialize() override;

    // Places a state of the size and alignment in the kind's heap, into state: 1; 2 for a size
    // or alignment of 0, a kind out of range, or a heap without CPU address that cannot be
    // locked again (state untouched then); 4 to flush first; 8 out of memory; 0x10000 when
    // nothing can be reclaimed; 0 when the kind's contents were given up (retry the binding);
    // the allocator's or the heap replacement's other failures. State is null after every
    // failure but the failed re-lock.
    RETVAL Allocate(INDIRECT_STATE_TYPE type, unsigned int size, unsigned int alignment,
                    CIndirectState*& state) override;
    // A new state of the same kind, size and alignment; on success the old one is deallocated
    // and replaced in the reference; on failure the reference is left alone. 2 for null.
    RETVAL Reallocate(CIndirectState*& state) override;
    // Releases the state (delayed, busy or freed at once, as above) and nulls the reference;
    // 1, also for null.
    RETVAL Deallocate(CIndirectState*& state) override;
    // Tells the state processor of the kind-0 heap (SetGeneralStateHeap) and then of the
    // kind-1 heap (SetSurfaceStateHeap): the first failure, else the last result (1 when there
    // is nothing to tell).
    RETVAL SetHeapState() override;
    // Sets the state and instruction cache invalidate bit (bit 1) of the flush image of the
    // current software state context and its command dirty flag (42), so that the next sync
    // writes the flush. 1.
    RETVAL FlushIndirectStateCache() override;
    // Marks the state in use by the binding being prepared (on the active stack, once) and its
    // lines in the allocator, also when already active. Null and lost states are ignored. 1.
    RETVAL SetActive(CIndirectState* state) override;
    // Stamps every active state with the current pipeline tag and clears its flag, then
    // FreeDelayedDeallocations.
    RETVAL SetIndirectStateInactive() override;
    // The in-place reset of kinds 0 and 1 (see above): 4 with nothing changed, 2 with nothing
    // changed when the wait for the last submitted tag could not trust the tag page, or 1.
    RETVAL ResetAllHeaps() override;
    void DebugPrint() const override {}
    // Per kind, as many times as its delayed stack held states: the top state is deallocated
    // when no longer active, else pushed back. 1.
    RETVAL FreeDelayedDeallocations() override;
    // Every state of the kind loses its block, the active stack is emptied (flags cleared),
    // the delayed states and the busy states leave the allocation list and are retired, and
    // the heap allocation number grows by one. 1.
    RETVAL SetIndirectStateLost(INDIRECT_STATE_TYPE type) override;
    // Gives a Gen4 resource manager the kind-0 heap as its active general-state heap and the
    // kind-1 heap as its active surface-state heap.
    virtual void SetActiveResources() const;
    // Marks in the bind-pipeline dirty flags of the current software state context what a
    // kind whose contents became invalid must rebuild (kind 2: nothing).
    virtual void SetHeapDirtyFlags(INDIRECT_STATE_TYPE type);

    // The recovery steps of Allocate. GrowHeap replaces the kind's heap by one larger by the
    // growth step (or the size rounded up to it), at most the maximum: 0 (with SetHeapState's
    // other bits) when the heap was replaced; 4 for a kind without a heap of its own; when no
    // new heap could be made, FreeBusyList's result with a busy tree, else RecycleHeap's with 1
    // turned into 0; other failures as they came.
    RETVAL GrowHeap(INDIRECT_STATE_TYPE type, unsigned int size);
    // Gives up the blocks of the idle states (not active, tag complete and not pending) when
    // nothing is busy: 1 when at least size bytes were freed, else 0x10000.
    RETVAL RecycleHeap(INDIRECT_STATE_TYPE type, unsigned int size);
    // Frees busy states oldest tag first, waiting for each tag, until size bytes came back or
    // nothing is busy: 1; 4 (nothing waited for) when the oldest tag is pending in the batch
    // being recorded; 2 for a tree entry without states; 0x10000 when a tag cannot be waited
    // for (no valid tag page).
    RETVAL FreeBusyList(INDIRECT_STATE_TYPE type, unsigned int size);
    // Files the released state under its tag in the kind's busy tree (at the end of the tag's
    // list): 1, also for a kind without a tree; 8 when the entry cannot be had (nothing
    // filed); 2 when the tag's entry has no list.
    RETVAL AddToBusyList(CIndirectState* state);

    // The fields of a kind, for the state stream and the tests.
    CStateStack* GetActiveStack(INDIRECT_STATE_TYPE type) const
    {
        return IsValidType(type) ? m_pDependencyLists[type] : nullptr;
    }
    CStateStack* GetDelayedDeallocationStack(INDIRECT_STATE_TYPE type) const
    {
        return IsValidType(type) ? m_pPendingDeallocations[type] : nullptr;
    }
    CDelayedTree* GetBusyTree(INDIRECT_STATE_TYPE type) const
    {
        return IsValidType(type) ? m_pDelayedDeallocations[type] : nullptr;
    }

private:
    // The state processor and resource manager when they are the Gen4 classes, else null.
    CGen4PrivateStateProcessor* Gen4StateProcessor() const;
    CGen4PrivateResourceManager* Gen4ResourceManager() const;
    // Whether the tag is pending in the batch being recorded, and whether the GPU passed it
    // (without a resource manager: not pending, complete).
    bool IsTagPending(PIPETAG tag) const;
    bool IsTagComplete(PIPETAG tag) const;
    // The heap replacement of GrowHeap without its fallback: replaced tells whether a new
    // heap took the old one's place (the result is then SetHeapState's with bit 0 cleared);
    // ReallocateHeap's failure (with 0x10000) when no new heap could be made; 4 for a kind
    // without a heap of its own.
    RETVAL ReplaceHeap(INDIRECT_STATE_TYPE type, unsigned int size, bool& replaced);
    // A block that touches no state any more is invalid for the kind: allocation number,
    // dirty bits, cache flush.
    void InvalidateContents(INDIRECT_STATE_TYPE type);
    // The last step of a release: the block back to the allocator, the state off the
    // allocation list and retired.
    void FreeState(CIndirectState*& state);
    // Takes the state off its kind's allocation list.
    void Unlink(CIndirectState* state);
    // Whether the batch being recorded may read the kind's heap.
    bool IsUsedByCurrentBatch(INDIRECT_STATE_TYPE type) const;
};
} // namespace GHAL3D
