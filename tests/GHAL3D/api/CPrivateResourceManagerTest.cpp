// Tests of the resource manager: the tag page, the completion and dispatch windows (with the
// wrap of the 64-bit tags and a damaged page), the wait, the tag commands, deferred deletion,
// the counted references of the bound stream resources, and its failures. Tests play the GPU
// by writing the tag page.
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/HalDoubles.h"
#include "support/WaitWatch.h"

using namespace GHAL3D;
using gfxtest::GhalCall;

namespace
{
constexpr uint64_t kMaxTag = 0xFFFFFFFFFFFFFFFFull;

struct ResourceManagerTest : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context.p), 1u);
        manager = context->ResourceManager();
        ASSERT_NE(manager->GetResourceTracker(), nullptr);
        // The same memory the manager reads its completed tag from. Writing through this pointer
        // is how a test plays the GPU, and changing the marker is how it damages the page.
        page = static_cast<STagPage*>(manager->GetResourceTracker()->GetLinearAddress());
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override { EXPECT_EQ(ghal.BadReleases(), 0u); }

    // Moves one tag at a time and only forward. A target below the current tag leaves the tag
    // unchanged and fails the check at the end.
    void AdvanceTo(PIPETAG tag)
    {
        while (manager->GetPipelineTag() < tag)
        {
            manager->UpdatePipelineTag();
        }
        ASSERT_EQ(manager->GetPipelineTag(), tag);
    }
    // The GPU stores a tag into the page.
    void GpuCompletes(PIPETAG tag)
    {
        // An atomic store, because a wait may be reading the page while the tag is written.
        __atomic_store_n(&page->lastCompletedTag, tag, __ATOMIC_RELEASE);
    }

    // The caller gets the one reference the resource is created with and must delete it or hand it
    // to DeferDelete. The check is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    CPrivateResource* NewResource()
    {
        CPrivateResource* r = nullptr;
        EXPECT_EQ(CPrivateResource::Create(manager, PRIVATE_RESOURCE_TYPE_VERTEX_STREAM, 4096,
                                           0x4000, r, false),
                  1u);
        return r;
    }

    // The handles given back to the heap since the index-th call.
    std::vector<void*> HeapReleasesSince(size_t index) const
    {
        std::vector<void*> handles;
        for (size_t i = index; i < ghal.Calls().size(); ++i)
        {
            if (ghal.Calls()[i].call == GhalCall::DeallocateHeap)
            {
                handles.push_back(ghal.Calls()[i].handle);
            }
        }
        return handles;
    }

    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    gfxtest::OwnedContext context;
    CPrivateResourceManager* manager = nullptr;
    STagPage* page = nullptr;
};
} // namespace

TEST_F(ResourceManagerTest, InitializeWritesTheFreshPageAndKeepsItLockedForReading)
{
    CPrivateResource* tracker = manager->GetResourceTracker();
    EXPECT_EQ(page->lastCompletedTag, 0u);
    EXPECT_EQ(page->marker, kTagPageMarker);
    EXPECT_TRUE(manager->IsTagPageValid());
    EXPECT_TRUE(tracker->IsLocked());
    EXPECT_FALSE(tracker->IsLost());
    EXPECT_EQ(tracker->GetPrivateResourceType(), PRIVATE_RESOURCE_TYPE_GPU_WRITTEN);
    EXPECT_EQ(tracker->GetSize(), 16u);
    EXPECT_EQ(tracker->GetBinding(), 0x10000u);
    EXPECT_NE(tracker->GetGraphicsAddress(), nullptr) << "a pipe-control page";
    EXPECT_EQ(ghal.CountOf(GhalCall::AllocatePipeControlPage), 1u);
    EXPECT_EQ(manager->GetPipelineTag(), 0u);
    EXPECT_EQ(manager->GetDispatchTag(), 0u);
    EXPECT_EQ(manager->Context(), context.p);
    EXPECT_EQ(manager->GetPipelineTagSize(), 16u);
    // The size is asked for again on each call and is not remembered from initialisation, so a
    // change in the double shows up at once.
    doubles.pipeControlSize = 24;
    EXPECT_EQ(manager->GetPipelineTagSize(), 24u);
    EXPECT_TRUE(manager->LockPersistentResources());
    EXPECT_TRUE(manager->UnlockPersistentResources());

    // A second Initialize would lose the page: refused.
    EXPECT_EQ(manager->Initialize(), 2u);
    EXPECT_EQ(manager->GetResourceTracker(), tracker);
    EXPECT_EQ(ghal.CountOf(GhalCall::AllocatePipeControlPage), 1u);
}

TEST_F(ResourceManagerTest, TagsNeverHandedOutAreCompleteWithoutReadingThePage)
{
    // A page that would answer "incomplete" for anything: the quick test never reads it.
    page->marker = 0;
    EXPECT_TRUE(manager->IsTagComplete(0));
    // The pipeline tag is still 0 here, so 7 lies above it and cannot belong to any command. After
    // the advance to 4 the same holds for 5 and for the highest tag.
    EXPECT_TRUE(manager->IsTagComplete(7));
    AdvanceTo(4);
    EXPECT_TRUE(manager->IsTagComplete(5));
    EXPECT_TRUE(manager->IsTagComplete(kMaxTag));
    // The contrast to the lines above: 4 has been handed out, so the page has to be consulted, and
    // with its marker cleared it cannot confirm anything.
    EXPECT_FALSE(manager->IsTagComplete(4));
}

TEST_F(ResourceManagerTest, CompletionWindowPipelineNinePageFive)
{
    AdvanceTo(9);
    GpuCompletes(5);
    for (PIPETAG tag = 0; tag <= 12; ++tag)
    {
        // The outstanding tags are those after the page's 5 up to and including the pipeline's 9.
        // Tags 0 to 5 have been passed, and 10 to 12 were never handed out.
        const bool outstanding = tag >= 6 && tag <= 9;
        EXPECT_EQ(manager->IsTagComplete(tag), !outstanding) << tag;
    }
    EXPECT_TRUE(manager->IsTagComplete(kMaxTag));
    // Once the page has caught up with the pipeline tag the window is empty, and no tag is
    // outstanding.
    GpuCompletes(9);
    for (PIPETAG tag = 0; tag <= 12; ++tag)
    {
        EXPECT_TRUE(manager->IsTagComplete(tag)) << tag;
    }
}

TEST_F(ResourceManagerTest, DispatchWindowPipelineNineDispatchSix)
{
    AdvanceTo(6);
    // Takes over the pipeline tag of this moment, 6. The later advance to 9 leaves the dispatch
    // tag behind, so 7, 8 and 9 are the tags still to be sent.
    manager->UpdateDispatchTagValue();
    AdvanceTo(9);
    EXPECT_EQ(manager->GetDispatchTag(), 6u);
    for (PIPETAG tag = 0; tag <= 12; ++tag)
    {
        const bool pending = tag >= 7 && tag <= 9;
        EXPECT_EQ(manager->IsTagDispatched(tag), !pending) << tag;
    }
    EXPECT_TRUE(manager->IsTagDispatched(kMaxTag));
}

TEST_F(ResourceManagerTest, TheWindowCountsForwardAcrossTheWrap)
{
    // A page value numerically above the pipeline tag: the window runs from 2^64 - 2 over the
    // wrap up to 2.
    AdvanceTo(2);
    GpuCompletes(kMaxTag - 1);
    // Counting on from 2^64 - 2 the window would also cover 2^64 - 1 and 0. Both still read
    // complete, because 0 always counts as complete and 2^64 - 1 lies above the pipeline tag 2, so
    // neither gets as far as the window. That leaves 1 and 2.
    EXPECT_TRUE(manager->IsTagComplete(0));
    EXPECT_FALSE(manager->IsTagComplete(1));
    EXPECT_FALSE(manager->IsTagComplete(2));
    for (PIPETAG tag : {PIPETAG(3), PIPETAG(4), PIPETAG(1000), kMaxTag - 1, kMaxTag})
    {
        EXPECT_TRUE(manager->IsTagComplete(tag)) << tag;
    }
}

TEST_F(ResourceManagerTest, ADamagedMarkerMakesOutstandingTagsIncomplete)
{
    AdvanceTo(9);
    GpuCompletes(9);
    EXPECT_TRUE(manager->IsTagComplete(8));
    // Flips a single bit. Tag 8 was complete a moment ago and now is not, since a page without its
    // marker vouches for nothing. Tags 0 and 10 are decided without the page and keep their
    // answer.
    page->marker ^= 0x100;
    EXPECT_FALSE(manager->IsTagComplete(8));
    EXPECT_FALSE(manager->IsTagComplete(9));
    EXPECT_TRUE(manager->IsTagComplete(0));
    EXPECT_TRUE(manager->IsTagComplete(10));
    page->marker = kTagPageMarker;
    EXPECT_TRUE(manager->IsTagComplete(8));
}

TEST_F(ResourceManagerTest, WaitReturnsOnlyOnceTheGpuHasPassedTheTagOnAnIntactPage)
{
    AdvanceTo(3);
    // Nothing outstanding: at once.
    EXPECT_EQ(manager->WaitOnTagComplete(0), 1u);
    EXPECT_EQ(manager->WaitOnTagComplete(4), 1u);
    GpuCompletes(1);
    EXPECT_EQ(manager->WaitOnTagComplete(1), 1u);

    // The "GPU" completes tag 3 while the wait spins.
    gfxtest::WaitWatch gpu([&] { GpuCompletes(3); });
    EXPECT_EQ(manager->WaitOnTagComplete(2), 1u);
    gpu.Returned();
    EXPECT_TRUE(gpu.Ran()) << "returned before the GPU passed the tag";
}

// Only the CPU writes the marker, at initialisation: a damaged one never heals, so a wait on it
// ends at once with 2 instead of spinning, as does a wait on a page whose memory is gone.
TEST_F(ResourceManagerTest, AWaitOnADamagedPageEndsWithAnError)
{
    AdvanceTo(3);
    GpuCompletes(1);
    page->marker ^= 1;
    {
        // The action does nothing, so no tag completes during the wait. The call can return only
        // because it notices the marker.
        gfxtest::WaitWatch watch([] {});
        EXPECT_EQ(manager->WaitOnTagComplete(2), 2u);
    }
    // The page still holds 1, but tag 1 has been handed out and so needs an intact page. Waits on
    // 0 and 4 below do not, and succeed despite the damage.
    EXPECT_EQ(manager->WaitOnTagComplete(1), 2u) << "completed before, but the page says nothing";
    EXPECT_EQ(manager->WaitOnTagComplete(0), 1u);
    EXPECT_EQ(manager->WaitOnTagComplete(4), 1u);
    page->marker = kTagPageMarker;
    GpuCompletes(3);
    EXPECT_EQ(manager->WaitOnTagComplete(2), 1u);
}

TEST_F(ResourceManagerTest, SendPipelineTagWritesOneTagCommandWithItsFlags)
{
    AdvanceTo(5);
    // One call of SendPipelineTag. The form selects the overload, and flags that the overload does
    // not take are ignored. The first flag stands for With(2), the second for With(5) and the
    // third for With(3).
    struct Case
    {
        int form; // number of flags, 4 for the FLUSH_TYPE form
        bool a, b, c;
        FLUSH_TYPE expected;
    };
    const FLUSH_TYPE none = g_cInitFlushType;
    const Case cases[] = {
        {1, false, false, false, none},        {1, true, false, false, none.With(2)},
        {2, false, true, false, none.With(5)}, {2, true, true, false, none.With(2).With(5)},
        {3, false, false, true, none.With(3)}, {3, true, true, true, none.With(2).With(5).With(3)},
        {3, false, false, false, none},        {4, false, false, false, g_cInitCacheFlush},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.form);
        // Emptied for each case, so that exactly one recorded command can be demanded below.
        doubles.commands.clear();
        unsigned char buffer[64] = {};
        // Starts 4 bytes into the buffer, so the check can tell the caller's position from the
        // buffer's start. The call must move it on by the 16 bytes of the command, to offset 20.
        unsigned char* position = buffer + 4;
        RETVAL result = 0;
        switch (c.form)
        {
        case 1:
            result = manager->SendPipelineTag(position, c.a);
            break;
        case 2:
            result = manager->SendPipelineTag(position, c.a, c.b);
            break;
        case 3:
            result = manager->SendPipelineTag(position, c.a, c.b, c.c);
            break;
        default:
            result = manager->SendPipelineTag(position, g_cInitCacheFlush);
            break;
        }
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(position, buffer + 4 + 16);
        ASSERT_EQ(doubles.commands.size(), 1u);
        const gfxtest::CommandRecord& command = doubles.commands[0];
        EXPECT_STREQ(command.command, "pipeline control");
        EXPECT_EQ(command.flush.Flags, c.expected.Flags);
        EXPECT_EQ(command.operation, PIPELINE_OPERATION_WRITE_IMMEDIATE);
        EXPECT_EQ(command.value, 5u) << "the current pipeline tag";
        EXPECT_EQ(command.address, manager->GetResourceTracker()->GetGraphicsAddress());
        EXPECT_EQ(command.offset, 0u);
        EXPECT_EQ(command.position, buffer + 4);
    }
    EXPECT_EQ(manager->GetPipelineTag(), 5u) << "writing the tag does not advance it";
}

TEST_F(ResourceManagerTest, WithoutPipeControlNoTagCommandIsWritten)
{
    doubles.pipeControlSize = 0;
    EXPECT_EQ(manager->GetPipelineTagSize(), 0u);
    unsigned char buffer[16] = {};
    unsigned char* position = buffer;
    // With no command to write, the answer is 0, neither the 1 of success nor the 2 of a missing
    // page. The caller's position does not move, so the buffer stays as it was.
    EXPECT_EQ(manager->SendPipelineTag(position, true, true, true), 0u);
    EXPECT_EQ(manager->SendPipelineTag(position, g_cInitPipelineFlush), 0u);
    EXPECT_EQ(position, buffer);
    EXPECT_TRUE(doubles.commands.empty());
}

TEST_F(ResourceManagerTest, DeferredResourcesGoMostRecentFirstStampedWithTheBuffersTag)
{
    AdvanceTo(4);
    // Held by the test as well, to read their tags afterwards.
    CPrivateResource* r1 = NewResource();
    CPrivateResource* r2 = NewResource();
    // Brings each count to 2. One reference goes to the deferred list, and the other keeps the
    // object alive so that its tag can be read after the exchange.
    r1->Acquire();
    r2->Acquire();
    EXPECT_TRUE(manager->DeferDelete(r1));
    EXPECT_TRUE(manager->DeferDelete(r2));
    EXPECT_EQ(r1->GetRefCount(), 2u) << "the list takes the caller's reference, none more";
    // One call does three things seen below: it stamps the deferred resources and the tag page
    // with the given value, releases the list's references, and sets the dispatch tag to the
    // current pipeline tag, 4.
    manager->UpdateTagValues(0xBEEF);
    EXPECT_EQ(r1->GetTag(), 0xBEEFu);
    EXPECT_EQ(r2->GetTag(), 0xBEEFu);
    EXPECT_EQ(r1->GetRefCount(), 1u);
    EXPECT_EQ(r2->GetRefCount(), 1u);
    EXPECT_EQ(manager->GetResourceTracker()->GetTag(), 0xBEEFu);
    EXPECT_EQ(manager->GetDispatchTag(), 4u);
    CPrivateResource::Delete(r1);
    CPrivateResource::Delete(r2);

    // Their release order: the one deferred last goes first.
    CPrivateResource* r3 = NewResource();
    CPrivateResource* r4 = NewResource();
    // The handles must be read now. The list will hold the last references to these two, and the
    // objects are gone after the exchange.
    void* h3 = r3->GetPrivateData();
    void* h4 = r4->GetPrivateData();
    manager->DeferDelete(r3);
    manager->DeferDelete(r4);
    const size_t calls = ghal.Calls().size();
    EXPECT_TRUE(HeapReleasesSince(calls).empty()) << "nothing before the exchange";
    AdvanceTo(7);
    // The stamp and the dispatch tag are separate values: resources get the 2 passed in, while the
    // dispatch tag becomes the pipeline's 7.
    manager->UpdateTagValues(2);
    EXPECT_EQ(HeapReleasesSince(calls), (std::vector<void*>{h4, h3}));
    EXPECT_EQ(manager->GetDispatchTag(), 7u);

    // The list is empty afterwards; DeleteDeferredResources alone leaves the tags alone.
    CPrivateResource* r5 = NewResource();
    r5->Acquire();
    manager->DeferDelete(r5);
    // Only the list is handled here: r5 is stamped 9 and released, but the dispatch tag stays 7
    // and the tag page keeps the 2 from the exchange before.
    manager->DeleteDeferredResources(9);
    EXPECT_EQ(r5->GetTag(), 9u);
    EXPECT_EQ(r5->GetRefCount(), 1u);
    EXPECT_EQ(manager->GetDispatchTag(), 7u);
    EXPECT_EQ(manager->GetResourceTracker()->GetTag(), 2u);
    CPrivateResource::Delete(r5);
    manager->UpdateTagValues(3);
    EXPECT_EQ(ghal.LiveAllocations(), 1u) << "only the tag page";
}

TEST_F(ResourceManagerTest, DeferringNullChangesNothing)
{
    EXPECT_FALSE(manager->DeferDelete(nullptr));
    const size_t calls = ghal.Calls().size();
    // Had null been put on the list, the exchange would have had an entry to process. It makes no
    // call to the front end at all.
    manager->UpdateTagValues(1);
    EXPECT_EQ(ghal.Calls().size(), calls);
}

TEST_F(ResourceManagerTest, BoundStreamResourcesHoldOneReferenceEach)
{
    CPrivateResource* r = NewResource();
    CPrivateResource* other = NewResource();
    manager->SetActiveVertexBuffer(3, r);
    // Binding what is already bound must not count again, or the extra reference would never be
    // dropped: the slot is released once.
    manager->SetActiveVertexBuffer(3, r);
    EXPECT_EQ(r->GetRefCount(), 2u) << "raised by one, not two";
    EXPECT_EQ(manager->GetActiveVertexBuffer(3), r);
    // Slot 32 is the last vertex slot and 15 the last constant slot; 33 and 16 are refused below.
    // The count is now one for the test, two vertex slots, the index buffer and one constant slot,
    // 5 in all.
    manager->SetActiveVertexBuffer(32, r);
    manager->SetActiveIndexBuffer(r);
    manager->SetActiveConstantBuffer(15, r);
    EXPECT_EQ(r->GetRefCount(), 5u);
    EXPECT_EQ(manager->GetActiveIndexBuffer(), r);
    EXPECT_EQ(manager->GetActiveConstantBuffer(15), r);

    // Indices from outside the tables reach nothing.
    manager->SetActiveVertexBuffer(33, other);
    manager->SetActiveVertexBuffer(0xFFFFFFFFu, other);
    manager->SetActiveConstantBuffer(16, other);
    EXPECT_EQ(other->GetRefCount(), 1u);
    EXPECT_EQ(manager->GetActiveVertexBuffer(33), nullptr);
    EXPECT_EQ(manager->GetActiveConstantBuffer(16), nullptr);

    // Moving an entry releases the old resource.
    manager->SetActiveVertexBuffer(3, other);
    EXPECT_EQ(r->GetRefCount(), 4u);
    EXPECT_EQ(other->GetRefCount(), 2u);
    manager->SetActiveVertexBuffer(32, nullptr);
    manager->SetActiveIndexBuffer(nullptr);
    manager->SetActiveConstantBuffer(15, nullptr);
    EXPECT_EQ(r->GetRefCount(), 1u);

    // A bound resource retired to deferred deletion outlives the exchange.
    manager->SetActiveVertexBuffer(5, r);
    // Hands the test's own reference to the list. The exchange drops it and leaves the one of slot
    // 5, so the memory is not released until that slot is cleared.
    EXPECT_TRUE(manager->DeferDelete(r));
    const size_t calls = ghal.Calls().size();
    manager->UpdateTagValues(1);
    EXPECT_TRUE(HeapReleasesSince(calls).empty());
    EXPECT_EQ(manager->GetActiveVertexBuffer(5)->GetRefCount(), 1u);
    manager->SetActiveVertexBuffer(5, nullptr);
    EXPECT_EQ(HeapReleasesSince(calls).size(), 1u);
    CPrivateResource::Delete(other);
    // Slot 3 still holds this resource after the test has dropped its own reference, which is why
    // it can be read through the manager.
    EXPECT_EQ(manager->GetActiveVertexBuffer(3)->GetRefCount(), 1u);
}

TEST_F(ResourceManagerTest, DestructionReleasesThePageAndEveryHeldResourceUnstamped)
{
    CPrivateResource* deferred = NewResource();
    CPrivateResource* bound = NewResource();
    deferred->Acquire();
    manager->DeferDelete(deferred);
    manager->SetActiveVertexBuffer(0, bound);
    manager->SetActiveConstantBuffer(2, bound);
    manager->SetActiveIndexBuffer(bound);
    // The test's reference goes first, leaving the three of the bound slots. The manager's
    // destruction must drop all three, or the final count of live allocations would not reach 0.
    CPrivateResource::Delete(bound);
    CContext::Delete(context.p);
    EXPECT_EQ(deferred->GetRefCount(), 1u);
    // Destruction releases the deferred list without a stamp, unlike UpdateTagValues, so the tag
    // is still the 0 the resource started with.
    EXPECT_EQ(deferred->GetTag(), 0u);
    CPrivateResource::Delete(deferred);
    EXPECT_EQ(ghal.LiveAllocations(), 0u);
}

TEST(ResourceManager, InitializeFailuresComeBackUnchanged)
{
    gfxtest::HalDoubles doubles;
    {
        // The front end refuses the tag page.
        gfxtest::FakeGhalInterface ghal;
        ghal.RefuseAll(GhalCall::AllocatePipeControlPage);
        CContext* context = nullptr;
        EXPECT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context), 0x14u);
        EXPECT_EQ(context, nullptr);
        EXPECT_EQ(ghal.BadReleases(), 0u);
        // The refused page was never obtained, so the cleanup must not try to give it back.
        EXPECT_EQ(ghal.CountOf(GhalCall::DeallocatePipeControlPage), 0u);
    }
    {
        // No global data to ask.
        CContext* context = nullptr;
        EXPECT_EQ(gfxtest::CreateFrontEndContext(nullptr, 7, context), 2u);
        EXPECT_EQ(context, nullptr);
    }
}

TEST(ResourceManager, WithoutAValidPageOutstandingTagsStayIncompleteAndWaitsReturn)
{
    gfxtest::HalDoubles doubles;
    // Needed before the context is created: with the usual manager, a null global data pointer
    // makes the creation fail with 2, as the test above shows.
    doubles.UsePagelessResourceManager();
    gfxtest::OwnedContext context;
    ASSERT_EQ(gfxtest::CreateFrontEndContext(nullptr, 7, context.p), 1u);
    CPrivateResourceManager* manager = context->ResourceManager();
    // Two advances put the pipeline tag at 2. Tag 1 has thus been handed out and would need the
    // page, while 3 has not and is complete without it.
    manager->UpdatePipelineTag();
    manager->UpdatePipelineTag();
    EXPECT_FALSE(manager->IsTagPageValid());
    EXPECT_FALSE(manager->IsTagComplete(1));
    EXPECT_TRUE(manager->IsTagComplete(3));
    EXPECT_EQ(manager->WaitOnTagComplete(1), 2u) << "no page to wait on";
    EXPECT_EQ(manager->WaitOnTagComplete(3), 1u);
    unsigned char buffer[16] = {};
    unsigned char* position = buffer;
    // The double still has a tag command to offer, so the missing page is what stops the call. It
    // answers 2 and leaves the position alone.
    EXPECT_EQ(manager->SendPipelineTag(position, false), 2u) << "no page to write to";
    EXPECT_EQ(position, buffer);
    EXPECT_FALSE(manager->DeferDelete(nullptr));
}

TEST(ResourceManager, DeferDeleteUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            gfxtest::FakeGhalInterface ghal;
            gfxtest::HalDoubles doubles;
            gfxtest::OwnedContext context;
            ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context.p), 1u);
            CPrivateResourceManager* manager = context->ResourceManager();
            CPrivateResource* r = nullptr;
            ASSERT_EQ(CPrivateResource::Create(manager, PRIVATE_RESOURCE_TYPE_CONSTANT_STREAM, 64,
                                               0xFC0, r, false),
                      1u);
            point.Arm();
            const bool taken = manager->DeferDelete(r);
            // The binding adds a reference of its own before the exchange drops the list's.
            // Without it the resource would be gone in the successful run, and its count could not
            // be read below.
            manager->SetActiveVertexBuffer(1, r);
            manager->UpdateTagValues(5);
            if (point.Disarm())
            {
                // No node: the caller keeps its reference.
                EXPECT_FALSE(taken);
                // The creation's reference and the bound slot make 2, as the list took nothing
                // over. The caller therefore still has to delete its own, while the slot's goes
                // with the context.
                EXPECT_EQ(r->GetRefCount(), 2u);
                CPrivateResource::Delete(r);
            }
            else
            {
                EXPECT_TRUE(taken);
                EXPECT_EQ(r->GetRefCount(), 1u) << "only the bound entry";
            }
            // Deleted inside each run, so that the count of 0 covers the tag page and the resource
            // for every point of failure.
            CContext::Delete(context.p);
            EXPECT_EQ(ghal.LiveAllocations(), 0u);
        });
}
