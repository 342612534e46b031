// Tests of what follows a placed indirect state in the Gen4 indirect-state memory manager:
// marking it in use and its cache lines, the end of a binding, release (at once, delayed while
// active, busy behind its tag), the busy entries, the loss of a kind, the in-place reset of all
// heaps (which never reuses memory the GPU may still read), and release and activity under
// allocation failure.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "support/AllocFailure.h"
#include "support/Gen4IndirectStateFixture.h"
#include "support/WaitWatch.h"

using namespace GHAL3D;

namespace
{
constexpr INDIRECT_STATE_TYPE kGeneral = INDIRECT_STATE_TYPE_GENERAL;
constexpr INDIRECT_STATE_TYPE kSurface = INDIRECT_STATE_TYPE_SURFACE;
constexpr INDIRECT_STATE_TYPE kOther = INDIRECT_STATE_TYPE_OTHER;
// The largest block one heap can give: 262144 bytes less the 64 before the allocator's range, so
// 262080. Placing it leaves no room for any other block.
constexpr unsigned int kUsable = 256 * 1024 - 64;

using ReleaseTest = gfxtest::Gen4IndirectStateTest;
// Compared element by element, so order counts. h->Live lists the state placed last first: placing
// a and then b gives {b, a}.
typedef std::vector<CIndirectState*> States;

// The first word of the allocator's cache-line map.
unsigned int LineWord(const CIndirectStateMemoryManager* m, INDIRECT_STATE_TYPE type)
{
    return m->GetHeapAllocator(type)->GetCachelineArray().GetElement(0);
}
} // namespace

// ----- activity and cache lines -----

// Lines are counted from the start of the allocator's range, 64 bytes into the heap.
TEST_F(ReleaseTest, AnActiveStateIsStackedOnceAndItsLinesAreMarkedEveryTime)
{
    // 64 bytes at offset 0 (lines 0 and 1), 100 bytes at offset 100 (lines 1 to 4).
    CIndirectState* x = h->Place(kGeneral, 64, 4);
    ASSERT_NE(h->Place(kGeneral, 36, 4), nullptr);
    CIndirectState* y = h->Place(kGeneral, 100, 4);
    ASSERT_EQ(x->GetAddressOffset(), 64u + 0);
    ASSERT_EQ(y->GetAddressOffset(), 64u + 100);
    m->SetActive(x);
    EXPECT_EQ(LineWord(m, kGeneral), 0x3u);
    m->SetActive(y);
    m->SetActive(y);
    // Both masks fit a range from offset / 64 rounded down through end / 64 rounded up, inclusive.
    // For y that is 100 / 64 = 1 through 200 / 64 = 4, or 0x1E; joined with the 0x3 of x it gives
    // 0x1F.
    EXPECT_EQ(LineWord(m, kGeneral), 0x1Fu);
    EXPECT_TRUE(x->IsOnDependencyList());
    EXPECT_TRUE(y->IsOnDependencyList());
    // Three calls but two entries: the second call for y finds it on the dependency list already
    // and must not stack it again.
    EXPECT_EQ(m->GetActiveStack(kGeneral)->GetSize(), 2u);

    // A lost state and null are ignored.
    m->SetActive(nullptr);
    CIndirectState* lost = h->Place(kSurface, 64);
    // Taking the private data away makes the state lost while its object stays valid, so SetActive
    // has to notice this before it touches a stack or the line map.
    lost->SetPrivateData(nullptr);
    m->SetActive(lost);
    EXPECT_FALSE(lost->IsOnDependencyList());
    EXPECT_EQ(m->GetActiveStack(kSurface)->GetSize(), 0u);
    EXPECT_EQ(LineWord(m, kSurface), 0u);
}

// A line in the map may still be held by the indirect state cache with its old content. New data
// on such a line needs a flush first, and since one flush covers the whole cache, the entire map
// can then be cleared.
TEST_F(ReleaseTest, ANewBlockOnAMarkedLineFlushesTheIndirectStateCacheOnce)
{
    CIndirectState* x = h->Place(kGeneral, 64, 4);
    ASSERT_NE(h->Place(kGeneral, 36, 4), nullptr);
    CIndirectState* y = h->Place(kGeneral, 100, 4);
    m->SetActive(y); // lines 1 to 4
    h->Release(x);   // not active, tag 0: its block comes back at once
    // Drops what the setup has recorded, so that FlushMarked below answers for the next Place
    // alone.
    h->ClearMarks();
    CIndirectState* again = h->Place(kGeneral, 64, 4);
    ASSERT_EQ(again->GetAddressOffset(), 64u) << "lines 0 and 1";
    EXPECT_TRUE(h->FlushMarked()) << "flush image bit 1 and command flag 42";
    EXPECT_EQ(LineWord(m, kGeneral), 0u) << "every mark cleared";
    h->ClearMarks();
    ASSERT_NE(h->Place(kGeneral, 64), nullptr);
    EXPECT_FALSE(h->FlushMarked()) << "no mark left to touch";
}

TEST_F(ReleaseTest, TheEndOfABindingStampsItsStatesWithTheCurrentTag)
{
    h->SubmitBatch();
    h->SubmitBatch();
    CIndirectState* a = h->Place(kGeneral, 64);
    CIndirectState* s = h->Place(kSurface, 64);
    m->SetActive(a);
    m->SetActive(s);
    // One call ends the binding for every kind: the general and the surface stack are both emptied
    // below.
    EXPECT_EQ(m->SetIndirectStateInactive(), 1u);
    EXPECT_EQ(a->GetTag(), h->CurrentTag());
    EXPECT_EQ(s->GetTag(), h->CurrentTag());
    EXPECT_FALSE(a->IsOnDependencyList());
    EXPECT_EQ(m->GetActiveStack(kGeneral)->GetSize(), 0u);
    EXPECT_EQ(m->GetActiveStack(kSurface)->GetSize(), 0u);
}

// ----- release -----

TEST_F(ReleaseTest, AStateReleasedWhileActiveWaitsForTheEndOfTheBinding)
{
    // No batch submitted yet: the tag the binding stamps counts as passed, so the state is
    // freed at the end of the binding. After a submission the new tag is that of the batch
    // being recorded, and the state waits behind it.
    for (bool submitted : {false, true})
    {
        SCOPED_TRACE(submitted);
        // Each pass gets a fresh manager, since a submission made in one pass would change how
        // tags are judged in the next.
        Make(7, 1);
        if (submitted)
        {
            h->SubmitBatch();
        }
        CIndirectState* a = h->Place(kGeneral, 128);
        m->SetActive(a);
        // The state is on the active stack, so Release may neither free nor queue it yet: its
        // final tag is known only when the binding ends. It goes to the delayed stack.
        h->Release(a);
        EXPECT_EQ(m->GetDelayedDeallocationStack(kGeneral)->GetSize(), 1u);
        EXPECT_FALSE(a->IsLost()) << "it keeps its memory";
        EXPECT_EQ(h->Live(kGeneral), (States{a}));

        // The order inside this call matters: states are stamped and taken off the active stack
        // first, then the delayed ones are released again, now judged by the new tag.
        EXPECT_EQ(m->SetIndirectStateInactive(), 1u);
        EXPECT_EQ(m->GetDelayedDeallocationStack(kGeneral)->GetSize(), 0u);
        if (!submitted)
        {
            EXPECT_TRUE(h->Live(kGeneral).empty());
            // The block goes back to the allocator, while the state object itself is kept on the
            // recycle list.
            EXPECT_EQ(m->GetRecycleList()->GetCount(), 1u);
            EXPECT_EQ(m->GetHeapAllocator(kGeneral)->GetSizeUsed(), 0u);
        }
        else
        {
            EXPECT_EQ(h->Busy(kGeneral, h->CurrentTag()), (States{a}));
            EXPECT_EQ(h->Live(kGeneral), (States{a}));
            EXPECT_FALSE(a->IsLost());
        }
    }
}

TEST_F(ReleaseTest, AReleaseWhoseTagIsPendingIsQueuedEvenWhenThePageShowsItPassed)
{
    h->SubmitBatch();
    CIndirectState* a = h->Place(kGeneral, 64);
    h->UseInBinding(a);
    // The page now claims the current tag has passed, although the batch that carries it is still
    // being recorded. Release must therefore compare with the submitted tags too, not with the
    // page alone.
    h->Complete(h->CurrentTag());
    h->Release(a);
    EXPECT_EQ(h->Busy(kGeneral, h->CurrentTag()), (States{a}));

    // A submitted tag the GPU has not passed queues too; one it has passed frees at once.
    h->SubmitBatch();
    CIndirectState* b = h->Place(kGeneral, 64);
    h->UseInBinding(b);
    h->SubmitBatch();
    // If b carries tag T, the submission has moved the current tag to T + 1. Completing T - 1
    // leaves b submitted but not passed, so its release has to queue.
    h->Complete(h->CurrentTag() - 2);
    h->Release(b);
    EXPECT_EQ(h->Busy(kGeneral, b->GetTag()), (States{b}));
    CIndirectState* c = h->Place(kGeneral, 64);
    h->Complete(h->CurrentTag() - 1);
    h->Release(c); // tag 0
    // By now the tags of a and b have passed as well, yet both are still live: releasing c frees c
    // alone and does not work through the busy entries.
    EXPECT_EQ(h->Live(kGeneral), (States{b, a}));
}

TEST_F(ReleaseTest, ReleasesOfOneTagShareOneBusyEntryInReleaseOrder)
{
    h->SubmitBatch();
    CIndirectState* a = h->Place(kGeneral, 64);
    CIndirectState* b = h->Place(kGeneral, 64);
    m->SetActive(a);
    m->SetActive(b);
    // One end of binding gives a and b the same tag, which is what lets their releases meet in one
    // entry of the tree.
    m->SetIndirectStateInactive();
    h->Release(b);
    h->Release(a);
    EXPECT_EQ(m->GetBusyTree(kGeneral)->GetCount(), 1u);
    EXPECT_EQ(h->Busy(kGeneral, h->CurrentTag()), (States{b, a}));
    EXPECT_EQ(m->AddToBusyList(nullptr), 2u);
}

TEST_F(ReleaseTest, OnlyStatesNoLongerActiveLeaveTheDelayedStack)
{
    CIndirectState* a = h->Place(kGeneral, 64);
    CIndirectState* b = h->Place(kGeneral, 64);
    m->SetActive(a);
    m->SetActive(b);
    h->Release(a);
    h->Release(b);
    // The call answers 1 even when it can free nothing; states that are still active simply stay
    // on the stack for a later call.
    EXPECT_EQ(m->FreeDelayedDeallocations(), 1u);
    EXPECT_EQ(m->GetDelayedDeallocationStack(kGeneral)->GetSize(), 2u) << "both still active";
    EXPECT_EQ(h->Live(kGeneral), (States{b, a}));
    // With no batch submitted, the stamped tag counts as passed, so both delayed states are freed
    // here instead of moving to the busy tree.
    m->SetIndirectStateInactive();
    EXPECT_TRUE(h->Live(kGeneral).empty());
}

// ----- loss and reset -----

TEST_F(ReleaseTest, ALostKindHasNoMemoryNoActiveStateNoBusyStateAndANewNumber)
{
    h->SubmitBatch();
    CIndirectState* idle = h->Place(kGeneral, 64);
    CIndirectState* active = h->Place(kGeneral, 64);
    CIndirectState* delayed = h->Place(kGeneral, 64);
    CIndirectState* busy = h->Place(kGeneral, 64);
    CIndirectState* other = h->Place(kSurface, 64);
    // busy goes through its binding before the others are made active, because the end of a
    // binding empties the active stack.
    h->UseInBinding(busy);
    h->Release(busy);
    m->SetActive(active);
    m->SetActive(delayed);
    h->Release(delayed);
    const unsigned int count = m->GetHeapAllocationCount(kGeneral);

    EXPECT_EQ(m->SetIndirectStateLost(kGeneral), 1u);
    for (CIndirectState* state : h->Live(kGeneral))
    {
        EXPECT_TRUE(state->IsLost());
        EXPECT_FALSE(state->IsOnDependencyList());
    }
    // States nobody has released keep their objects and are only marked lost, since their holders
    // still point to them. delayed and busy were already given up, so they move to the recycle
    // list, which accounts for its count of 2.
    EXPECT_EQ(h->Live(kGeneral), (States{active, idle})) << "the released ones are retired";
    EXPECT_EQ(m->GetActiveStack(kGeneral)->GetSize(), 0u);
    EXPECT_EQ(m->GetDelayedDeallocationStack(kGeneral)->GetSize(), 0u);
    EXPECT_TRUE(m->GetBusyTree(kGeneral)->IsEmpty());
    EXPECT_EQ(m->GetRecycleList()->GetCount(), 2u);
    // The number rises by one with each loss, so a number remembered from before no longer
    // matches.
    EXPECT_EQ(m->GetHeapAllocationCount(kGeneral), count + 1);
    EXPECT_FALSE(other->IsLost()) << "another kind is not touched";
}

TEST_F(ReleaseTest, ResettingAllHeapsLosesKindsZeroAndOneAndLeavesKindTwoAlone)
{
    CIndirectState* a = h->Place(kGeneral, 4096);
    CIndirectState* s = h->Place(kSurface, 4096);
    EXPECT_EQ(m->ResetAllHeaps(), 1u);
    EXPECT_TRUE(a->IsLost());
    EXPECT_TRUE(s->IsLost());
    for (INDIRECT_STATE_TYPE type : {kGeneral, kSurface})
    {
        EXPECT_EQ(m->GetHeapAllocator(type)->GetSizeUsed(), 0u);
        // The first placement brings the number from 0 to 1 and the reset brings it to 2. The kind
        // below has had no heap, so it stays at 0.
        EXPECT_EQ(m->GetHeapAllocationCount(type), 2u);
    }
    EXPECT_EQ(m->GetHeapAllocationCount(kOther), 0u);
    ASSERT_NE(h->Place(kGeneral, kUsable), nullptr) << "the whole heap is free again";
}

TEST_F(ReleaseTest, AnInPlaceResetAsksForAFlushWhileTheBatchBeingRecordedUsesAHeap)
{
    // Four ways a heap can be in use by the unsubmitted batch: a state still active, one placed
    // with a pending tag, one released and queued, and one in the surface heap while the general
    // heap is empty.
    enum Use
    {
        Active,
        PlacedPending,
        BusyPending,
        SurfacePending
    };
    for (Use use : {Active, PlacedPending, BusyPending, SurfacePending})
    {
        SCOPED_TRACE(use);
        Make(7, 1);
        h->SubmitBatch();
        CIndirectState* a = h->Place(use == SurfacePending ? kSurface : kGeneral, 64);
        if (use == Active)
        {
            m->SetActive(a);
        }
        else
        {
            h->UseInBinding(a);
            h->Complete(h->CurrentTag()); // the page does not decide: the batch is not submitted
        }
        if (use == BusyPending)
        {
            h->Release(a);
        }
        const unsigned int count = m->GetHeapAllocationCount(kGeneral);
        // The answer 4 asks the caller to flush. Waiting here could not end, because the tag
        // belongs to a batch that has not been submitted.
        EXPECT_EQ(m->ResetAllHeaps(), 4u);
        EXPECT_FALSE(a->IsLost());
        // Checked for the general kind in the surface case too: one heap in use holds back the
        // reset of both, so neither is half reset.
        EXPECT_EQ(m->GetHeapAllocationCount(kGeneral), count);
        EXPECT_NE(m->GetHeapAllocator(kGeneral)->GetSizeUsed() +
                      m->GetHeapAllocator(kSurface)->GetSizeUsed(),
                  0u);
        // So does the state processor's reset, which then leaves the dirty flags alone.
        h->ClearMarks();
        EXPECT_EQ(h->StateProcessor()->ResetIndirectState(), 4u);
        EXPECT_EQ(h->BindFlags(), 0u);

        // Once the batch is submitted and passed, the reset goes ahead.
        m->SetIndirectStateInactive();
        h->SubmitBatch();
        h->Complete(h->CurrentTag());
        EXPECT_EQ(m->ResetAllHeaps(), 1u);
        EXPECT_EQ(m->GetHeapAllocationCount(kGeneral), count + 1);
    }
}

TEST_F(ReleaseTest, AnInPlaceResetWaitsForTheLastSubmittedTag)
{
    h->SubmitBatch();
    CIndirectState* a = h->Place(kGeneral, 64);
    h->UseInBinding(a);
    h->SubmitBatch();
    const PIPETAG submitted = h->Resources()->GetDispatchTag();
    ASSERT_EQ(a->GetTag(), submitted);
    std::atomic<bool> passed{false};
    std::thread gpu(
        [&]
        {
            // Gives ResetAllHeaps time to start waiting. A reset that did not wait would return
            // during this sleep and find passed still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Set before the tag is completed: once Complete has run, the reset may return at
            // once, and it must already see true.
            passed = true;
            h->Complete(submitted);
        });
    const RETVAL result = m->ResetAllHeaps();
    // Read before the join, since after it the flag is true whether the reset waited or not.
    const bool waited = passed;
    gpu.join();
    EXPECT_EQ(result, 1u);
    EXPECT_TRUE(waited);
    EXPECT_TRUE(a->IsLost());
}

// A tag page the wait cannot trust says nothing of what the GPU still reads: the reset answers 2
// at once and the heaps keep everything.
TEST_F(ReleaseTest, AnInPlaceResetOnADamagedTagPageChangesNothing)
{
    h->SubmitBatch();
    CIndirectState* a = h->Place(kGeneral, 64);
    h->UseInBinding(a);
    h->SubmitBatch();
    STagPage* page =
        static_cast<STagPage*>(h->Resources()->GetResourceTracker()->GetLinearAddress());
    ASSERT_NE(page, nullptr);
    // Flipping one bit makes the marker differ from kTagPageMarker while the rest of the page
    // stays as it was.
    page->marker ^= 1;
    const unsigned int count = m->GetHeapAllocationCount(kGeneral);
    RETVAL result = RETVAL_SUCCESS;
    {
        gfxtest::WaitWatch watch([] {});
        result = m->ResetAllHeaps();
    }
    // Nothing in this test completes the tag of a, so the answer cannot come from the tag having
    // passed.
    EXPECT_EQ(result, 2u);
    EXPECT_FALSE(a->IsLost());
    EXPECT_EQ(m->GetHeapAllocationCount(kGeneral), count);
    page->marker = kTagPageMarker;
}

// ----- allocation failure -----

TEST_F(ReleaseTest, AReleaseThatCannotBeQueuedKeepsItsMemoryUntilRecycled)
{
    // The fixture's own manager is given up first; each pass of the lambda builds one and destroys
    // it at its end.
    h.reset();
    EXPECT_GT(gfxtest::ForEachAllocationFailure(
                  [&](gfxtest::AllocFailurePoint& p)
                  {
                      Make(7, 1);
                      h->SubmitBatch();
                      // Fills the whole heap, so that a later allocation can succeed only with a
                      // new heap or with the memory of a.
                      CIndirectState* a = h->Place(kGeneral, kUsable);
                      h->UseInBinding(a); // pending
                      // Armed just around the release, so that a failure can strike only there and
                      // not in the setup.
                      p.Arm();
                      h->Release(a);
                      if (p.Disarm())
                      {
                          EXPECT_TRUE(m->GetBusyTree(kGeneral)->IsEmpty());
                          EXPECT_FALSE(a->IsLost()) << "its block is not given back";
                          // With no busy entry to hold it, the state stays in the live list with
                          // its tag, and that is how recycling can find it later.
                          EXPECT_EQ(h->Live(kGeneral), (States{a}));
                          // Not reused while pending: the heap is full.
                          h->ghal.RefuseNth(gfxtest::GhalCall::AllocateHeap, 1);
                          CIndirectState* state = nullptr;
                          EXPECT_EQ(m->Allocate(kGeneral, 64, 64, state), 0x10000u);
                          EXPECT_FALSE(a->IsLost());
                          // Once its tag has passed, recycling takes the memory back.
                          h->SubmitBatch();
                          h->Complete(h->CurrentTag());
                          // A new heap is refused again, so the 64 bytes can come only from the
                          // block of a.
                          h->ghal.RefuseNth(gfxtest::GhalCall::AllocateHeap, 1);
                          EXPECT_EQ(m->Allocate(kGeneral, 64, 64, state), 0u);
                          EXPECT_TRUE(a->IsLost());
                      }
                      else
                      {
                          EXPECT_EQ(h->Busy(kGeneral, a->GetTag()), (States{a}));
                      }
                      h.reset();
                  }),
              0u);
}

TEST_F(ReleaseTest, ActivityPastTheStacksRoomUnderAllocationFailure)
{
    h.reset();
    EXPECT_GT(gfxtest::ForEachAllocationFailure(
                  [&](gfxtest::AllocFailurePoint& p)
                  {
                      Make(7, 1);
                      States states;
                      // 32 states fill the stack's initial room, and the 33rd forces it to grow.
                      // That growth is the allocation meant to fail.
                      for (unsigned int i = 0; i < 33; ++i)
                      {
                          states.push_back(h->Place(kGeneral, 64));
                      }
                      for (unsigned int i = 0; i < 32; ++i)
                      {
                          m->SetActive(states[i]);
                      }
                      p.Arm();
                      m->SetActive(states[32]);
                      // states[0] is active, so it goes to the delayed stack, where a first entry
                      // needs no growth. This release must work even right after the failed
                      // SetActive.
                      h->Release(states[0]); // delayed stack: room for 32
                      const bool fired = p.Disarm();
                      // The stack could not grow: the state is not marked active, and nothing is
                      // half-done.
                      EXPECT_EQ(states[32]->IsOnDependencyList(), !fired);
                      EXPECT_EQ(m->GetActiveStack(kGeneral)->GetSize(), fired ? 32u : 33u);
                      // Ends the binding the same way with 32 or 33 entries, and lets the delayed
                      // states[0] go.
                      m->SetIndirectStateInactive();
                      for (CIndirectState* state : h->Live(kGeneral))
                      {
                          EXPECT_FALSE(state->IsOnDependencyList());
                      }
                      EXPECT_EQ(m->GetActiveStack(kGeneral)->GetSize(), 0u);
                      EXPECT_EQ(m->GetDelayedDeallocationStack(kGeneral)->GetSize(), 0u);
                      h.reset();
                  }),
              0u);
}

TEST_F(ReleaseTest, LossAndResetUnderAllocationFailureRetireOrDeleteAndLeakNothing)
{
    h.reset();
    EXPECT_GT(gfxtest::ForEachAllocationFailure(
                  [&](gfxtest::AllocFailurePoint& p)
                  {
                      Make(7, 1);
                      States states;
                      for (unsigned int i = 0; i < 4; ++i)
                      {
                          states.push_back(h->Place(kGeneral, 64));
                      }
                      h->SubmitBatch();
                      // Used after a submission, so both states carry the tag of the batch being
                      // recorded and their releases are queued in the busy tree.
                      h->UseInBinding(states[0]);
                      h->UseInBinding(states[1]);
                      h->Release(states[0]);
                      h->Release(states[1]);
                      h->SubmitBatch();
                      // The tags have passed before the reset, so it neither asks for a flush nor
                      // has to wait, but the busy entries are still there for it to clear.
                      h->Complete(h->CurrentTag());
                      p.Arm();
                      const RETVAL result = m->ResetAllHeaps();
                      // Whether a failure struck is not asked: the results below must hold either
                      // way.
                      p.Disarm();
                      EXPECT_EQ(result, 1u);
                      EXPECT_TRUE(m->GetBusyTree(kGeneral)->IsEmpty());
                      // The two released states leave the live list whether they are kept for
                      // recycling or deleted, so the recycle list's count is not checked here.
                      EXPECT_EQ(h->Live(kGeneral), (States{states[3], states[2]}));
                      h.reset();
                  }),
              0u);
}
