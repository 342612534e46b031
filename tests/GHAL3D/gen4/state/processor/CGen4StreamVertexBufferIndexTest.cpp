// Tests of the stream-vertex-buffer-index (SVBI) buffers of the stream-output buffers: one
// zeroed counter buffer per stream-output buffer resource, made when its state is registered
// and found again by the resource; given back with the state (its memory after the GPU's last
// use), swept at Finalize; refusals of memory, mapping and handles leave nothing behind; the
// four active SVBI resources handed to the Gen4 resource manager; and the tag a draw with
// stream output stamps on them.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivatePrimitiveProcessor.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "support/AllocFailure.h"
#include "support/Gen4IndirectStateFixture.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/Gen4StreamFixture.h"
#include "support/Gen4StreamOutputScene.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;

namespace
{
class StreamVertexBufferIndexTest : public ::testing::TestWithParam<unsigned int>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(h.Create(), 1u);
        sp = h.StateProcessor();
        threads = sp->GetMaxNumOfThreadsWritingToSO();
        ASSERT_GE(threads, 1u);
    }
    // A stream-output buffer state over a new stream buffer resource, registered.
    unsigned int StreamBuffer(gfxtest::Ref<CStreamBufferResource>& resource)
    {
        resource = gfxtest::MakeRef<CStreamBufferResource>(nullptr, 0x400u, 1024u, 0u);
        return sp->CreateSurfaceState(
            gfxtest::MakeRef<gfxtest::StreamBufferState>(1024u, resource.get()).get());
    }
    CPrivateResource* CountersOf(unsigned int svbi) const
    {
        CSurfaceState* state = sp->GetSurfaceState(svbi);
        return state != nullptr ? dynamic_cast<CPrivateResource*>(state->GetResource()) : nullptr;
    }

    gfxtest::Gen4StateProcessorHarness h{GetParam()};
    CGen4PrivateStateProcessor* sp = nullptr;
    unsigned int threads = 0;
};

// The SVBI buffer: one zeroed 32-bit counter per thread writing stream output, a buffer state
// of format 27 and one element per thread, activated for the state processor's binding.
TEST_P(StreamVertexBufferIndexTest, AStreamOutputBufferGetsOneZeroedCounterPerThread)
{
    h.ghal.SetHeapFill(0xAB); // the zeros must come from the processor
    gfxtest::Ref<CStreamBufferResource> resource;
    const unsigned int buffer = StreamBuffer(resource);
    ASSERT_NE(buffer, 0u);
    const unsigned int svbi = sp->GetStreamVertexBufferIndexResourceHandle(resource.get());
    ASSERT_NE(svbi, 0u);
    const CSurfaceState* state = sp->GetSurfaceState(svbi);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetSurfaceType(), SURFACE_TYPE_BUFFER);
    EXPECT_EQ(state->GetFormat(), SURFACE_FORMAT(27));
    EXPECT_EQ(static_cast<const CBufferState*>(state)->GetLength(), threads);
    CPrivateResource* counters = CountersOf(svbi);
    ASSERT_NE(counters, nullptr);
    EXPECT_EQ(counters->GetSize(), 4 * threads);
    const unsigned char* memory = static_cast<const unsigned char*>(counters->Lock(kLockWrite));
    ASSERT_NE(memory, nullptr);
    for (unsigned int b = 0; b < 4 * threads; ++b)
    {
        EXPECT_EQ(memory[b], 0u) << "byte " << b;
    }
    counters->Unlock();

    // A second state over the same resource shares the first one's counters; asking again
    // makes nothing.
    const unsigned int again = sp->CreateSurfaceState(
        gfxtest::MakeRef<gfxtest::StreamBufferState>(512u, resource.get()).get());
    ASSERT_NE(again, 0u);
    EXPECT_EQ(sp->GetStreamVertexBufferIndexResourceHandle(resource.get()), svbi);
    EXPECT_EQ(sp->CreateStreamVertexBufferIndexResource(sp->GetSurfaceState(buffer)), 1u);
    EXPECT_EQ(sp->GetStreamVertexBufferIndexResourceHandle(resource.get()), svbi);

    // Nothing to count for: no buffer, no resource; no entry for other resources.
    EXPECT_EQ(sp->CreateStreamVertexBufferIndexResource(nullptr), 1u);
    EXPECT_EQ(sp->GetStreamVertexBufferIndexResourceHandle(nullptr), 0u);
    gfxtest::Ref<CBufferResource> other = gfxtest::MakeBufferResource();
    EXPECT_EQ(sp->GetStreamVertexBufferIndexResourceHandle(other.get()), 0u);
    const unsigned int plain = sp->CreateSurfaceState(gfxtest::MakeBufferState(other.get()).get());
    ASSERT_NE(plain, 0u);
    EXPECT_EQ(sp->GetStreamVertexBufferIndexResourceHandle(other.get()), 0u)
        << "only stream-output buffers count";
}

// Deleting the stream-output buffer's state gives its counters back: no entry, no handle, and
// the memory kept by the resource manager until the next exchange (the GPU may still count).
TEST_P(StreamVertexBufferIndexTest, DeletingTheBufferDefersTheCountersMemory)
{
    gfxtest::Ref<CStreamBufferResource> resource;
    const unsigned int buffer = StreamBuffer(resource);
    const unsigned int svbi = sp->GetStreamVertexBufferIndexResourceHandle(resource.get());
    CPrivateResource* counters = CountersOf(svbi);
    ASSERT_NE(counters, nullptr);
    counters->Acquire();
    const uint64_t held = counters->GetRefCount();

    sp->DeleteSurfaceState(buffer);
    EXPECT_EQ(sp->GetStreamVertexBufferIndexResourceHandle(resource.get()), 0u);
    EXPECT_EQ(sp->GetSurfaceState(svbi), nullptr);
    EXPECT_EQ(counters->GetRefCount(), held) << "the buffer state's reference went to the list";
    sp->ResourceManager()->UpdateTagValues(1);
    EXPECT_EQ(counters->GetRefCount(), 1u) << "released after the exchange";
    CPrivateResource::Delete(counters);

    // A buffer without an entry, or a state of another kind, changes nothing.
    sp->DeleteStreamVertexBufferIndexResource(nullptr);
    gfxtest::Ref<CStreamBufferResource> second;
    StreamBuffer(second);
    const unsigned int kept = sp->GetStreamVertexBufferIndexResourceHandle(second.get());
    gfxtest::Ref<CBufferState> plain = gfxtest::MakeBufferState(second.get());
    sp->DeleteStreamVertexBufferIndexResource(plain.get());
    EXPECT_EQ(sp->GetStreamVertexBufferIndexResourceHandle(second.get()), kept);
}

// Counters still filed when the processor goes are swept with it (the harness checks that no
// memory and no kernel allocation is left).
TEST_P(StreamVertexBufferIndexTest, FinalizeSweepsTheCountersLeftFiled)
{
    const int64_t before = tSTD::AllocTest::Outstanding();
    {
        gfxtest::Gen4StateProcessorHarness other(GetParam());
        ASSERT_EQ(other.Create(), 1u);
        const size_t live = other.ghal.LiveAllocations();
        gfxtest::Ref<CStreamBufferResource> resources[3];
        for (auto& resource : resources)
        {
            resource = gfxtest::MakeRef<CStreamBufferResource>(nullptr, 0x400u, 256u, 0u);
            ASSERT_NE(other.StateProcessor()->CreateSurfaceState(
                          gfxtest::MakeRef<gfxtest::StreamBufferState>(256u, resource.get()).get()),
                      0u);
        }
        EXPECT_GE(other.ghal.LiveAllocations(), live + 3) << "three counter buffers";
        other.StateProcessor()->Finalize();
        EXPECT_LT(other.ghal.LiveAllocations(), live) << "no counters' memory kept";
        for (auto& resource : resources)
        {
            EXPECT_EQ(
                other.StateProcessor()->GetStreamVertexBufferIndexResourceHandle(resource.get()),
                0u);
            EXPECT_EQ(resource->GetRefCount(), 1u) << "only the test holds the buffer";
        }
    }
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}

// Memory that cannot be mapped (the bounded lock retry gives up), refused private memory, or
// a refused allocation anywhere: no entry and nothing left behind.
TEST_P(StreamVertexBufferIndexTest, ARefusalFilesNothingAndLeavesNothing)
{
    for (int refusal = 0; refusal < 2; ++refusal)
    {
        SCOPED_TRACE(refusal);
        const size_t live = h.ghal.LiveAllocations();
        const int64_t before = tSTD::AllocTest::Outstanding();
        gfxtest::Ref<CStreamBufferResource> resource =
            gfxtest::MakeRef<CStreamBufferResource>(nullptr, 0x400u, 256u, 0u);
        gfxtest::Ref<gfxtest::StreamBufferState> buffer =
            gfxtest::MakeRef<gfxtest::StreamBufferState>(256u, resource.get());
        if (refusal == 0)
        {
            h.ghal.WithoutCpuAddressNth(1);
        }
        else
        {
            h.ghal.RefuseNth(gfxtest::GhalCall::AllocateHeap, 1);
        }
        const RETVAL result = sp->CreateStreamVertexBufferIndexResource(buffer.get());
        EXPECT_FALSE(Succeeded(result));
        if (refusal == 0)
        {
            EXPECT_EQ(result, RETVAL_OUT_OF_SYSTEM_MEMORY);
        }
        EXPECT_EQ(sp->GetStreamVertexBufferIndexResourceHandle(resource.get()), 0u);
        EXPECT_EQ(h.ghal.LiveAllocations(), live);
        buffer = gfxtest::Ref<gfxtest::StreamBufferState>();
        resource = gfxtest::Ref<CStreamBufferResource>();
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
    }
    // Afterwards the same buffer is served.
    gfxtest::Ref<CStreamBufferResource> resource;
    StreamBuffer(resource);
    EXPECT_NE(sp->GetStreamVertexBufferIndexResourceHandle(resource.get()), 0u);
}

TEST_P(StreamVertexBufferIndexTest, CreationUnderAllocationFailureFilesAllOrNothing)
{
    gfxtest::Ref<CStreamBufferResource> resource =
        gfxtest::MakeRef<CStreamBufferResource>(nullptr, 0x400u, 256u, 0u);
    gfxtest::Ref<gfxtest::StreamBufferState> buffer =
        gfxtest::MakeRef<gfxtest::StreamBufferState>(256u, resource.get());
    // Once through first, so the table's node pool is in place before the counting starts.
    ASSERT_EQ(sp->CreateStreamVertexBufferIndexResource(buffer.get()), 1u);
    sp->DeleteStreamVertexBufferIndexResource(buffer.get());
    sp->ResourceManager()->UpdateTagValues(1);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            SCOPED_TRACE(p.Step());
            p.Arm();
            const RETVAL result = sp->CreateStreamVertexBufferIndexResource(buffer.get());
            const unsigned int svbi = sp->GetStreamVertexBufferIndexResourceHandle(resource.get());
            if (p.Disarm() && !Succeeded(result))
            {
                EXPECT_EQ(svbi, 0u);
            }
            else
            {
                ASSERT_EQ(result, 1u);
                ASSERT_NE(svbi, 0u);
                EXPECT_NE(CountersOf(svbi), nullptr);
            }
            sp->DeleteStreamVertexBufferIndexResource(buffer.get());
            sp->ResourceManager()->UpdateTagValues(1);
            EXPECT_EQ(sp->GetStreamVertexBufferIndexResourceHandle(resource.get()), 0u);
        });
}

INSTANTIATE_TEST_SUITE_P(Families, StreamVertexBufferIndexTest, ::testing::Values(3u, 4u, 6u, 7u));
// Slots 0 and 3 have counters, slot 1 none (0), slot 2 a refused binding: the Gen4 resource
// manager learns the two resources and null for the others, and a later call replaces them.
TEST(StreamVertexBufferIndexActive, TheFourSlotsCountersBecomeTheManagersActiveOnes)
{
    gfxtest::Gen4StreamHarness h;
    ASSERT_EQ(h.Create(), 1u);
    CGen4PrivateStateProcessor* sp = h.StateProcessor();
    auto* manager = dynamic_cast<CGen4PrivateResourceManager*>(sp->ResourceManager());
    ASSERT_NE(manager, nullptr);
    gfxtest::Ref<CStreamBufferResource> resources[2];
    unsigned int svbi[2] = {};
    CPrivateResource* counters[2] = {};
    for (unsigned int i = 0; i < 2; ++i)
    {
        resources[i] = gfxtest::MakeRef<CStreamBufferResource>(nullptr, 0x400u + i, 256u, 0u);
        ASSERT_NE(sp->CreateSurfaceState(
                      gfxtest::MakeRef<gfxtest::StreamBufferState>(256u, resources[i].get()).get()),
                  0u);
        svbi[i] = sp->GetStreamVertexBufferIndexResourceHandle(resources[i].get());
        counters[i] = dynamic_cast<CPrivateResource*>(sp->GetSurfaceState(svbi[i])->GetResource());
        ASSERT_NE(counters[i], nullptr);
    }
    SGen4StateProcessorContext* context = sp->CurrentSWStateContext();
    uint32_t* slots = context->Public.streamOutputBufferIndexBuffers;
    slots[0] = svbi[0];
    slots[1] = 0;
    slots[2] = kRefusedHandle;
    slots[3] = svbi[1];
    sp->SetStreamVertexBufferIndicesActive();
    EXPECT_EQ(manager->GetActiveStreamBufferIndex(0), counters[0]);
    EXPECT_EQ(manager->GetActiveStreamBufferIndex(1), nullptr);
    EXPECT_EQ(manager->GetActiveStreamBufferIndex(2), nullptr);
    EXPECT_EQ(manager->GetActiveStreamBufferIndex(3), counters[1]);

    slots[0] = 0;
    slots[2] = svbi[0];
    sp->SetStreamVertexBufferIndicesActive();
    EXPECT_EQ(manager->GetActiveStreamBufferIndex(0), nullptr);
    EXPECT_EQ(manager->GetActiveStreamBufferIndex(2), counters[0]);
}

// A draw whose state is sent or synced with a stream output bound counts into the SVBI buffers
// of its slots: its primitive stamps them with the draw's tag, so an append waits for that tag
// before it reads a counter. A draw without stream output leaves them at their last tag.
class StreamVertexBufferIndexDraw : public ::testing::TestWithParam<unsigned int>
{
protected:
    void SetUp() override
    {
        h.Table().primitiveProcessor = DefaultInterfaceFactoryTable().primitiveProcessor;
        ASSERT_EQ(h.Create(), 1u);
        sp = h.StateProcessor();
        primitive = h.Context()->PrimitiveProcessor();
        ASSERT_NE(primitive, nullptr);
    }
    // Sends (or, with every image flagged, syncs) the current context's state and draws.
    void Draw(bool send)
    {
        std::vector<unsigned char> commands(16384);
        unsigned char* p = commands.data();
        ASSERT_EQ(sp->ValidateState(), 1u);
        if (send)
        {
            ASSERT_LE(sp->GetSendStateSize(), commands.size() / 2);
            ASSERT_EQ(sp->SendState(p), 1u);
        }
        else
        {
            sp->CurrentSWStateContext()->SetDirectStateDirty(DIRECT_STATE_DIRTY_CONSTANT_BUFFER);
            ASSERT_LE(sp->GetSyncStateSize(), commands.size() / 2);
            ASSERT_EQ(sp->SyncState(p), 1u);
        }
        ASSERT_EQ(primitive->SendPrimitive(p), 1u);
    }

    gfxtest::Gen4IndirectStateHarness h{GetParam()};
    CGen4PrivateStateProcessor* sp = nullptr;
    CPrivatePrimitiveProcessor* primitive = nullptr;
};

TEST_P(StreamVertexBufferIndexDraw, TheDrawsPrimitiveStampsTheCountersOfItsStreamOutput)
{
    SGen4StateProcessorContext* context = sp->CurrentSWStateContext();
    gfxtest::StreamOutputScene scene(sp, context);
    ASSERT_NO_FATAL_FAILURE(scene.Bind({{0, SHADER_MASK_XYZW}}, 16));
    scene.Buffer(0, 1024, 0);
    scene.Counters(0, sp->GetMaxNumOfThreadsWritingToSO());
    CPrivateResource* first = scene.LastCounters();
    scene.Buffer(2, 1024, 0);
    scene.Counters(2, sp->GetMaxNumOfThreadsWritingToSO());
    CPrivateResource* third = scene.LastCounters();
    CPrivateResourceManager* tags = h.Resources();

    for (bool send : {true, false})
    {
        SCOPED_TRACE(send ? "send" : "sync");
        const PIPETAG before = tags->GetPipelineTag();
        ASSERT_NO_FATAL_FAILURE(Draw(send));
        // The primitive takes the next tag, the one the draw's work completes with.
        const PIPETAG tag = tags->GetPipelineTag();
        ASSERT_EQ(tag, before + 1);
        for (CPrivateResource* counters : {first, third})
        {
            EXPECT_EQ(counters->GetPipeTag(RESOURCE_ACCESS_WRITE), tag);
            EXPECT_EQ(counters->GetPipeTag(RESOURCE_ACCESS_READ), tag);
        }
    }

    // Without the stream output the draw counts into nothing.
    const PIPETAG streamed = first->GetPipeTag(RESOURCE_ACCESS_WRITE);
    context->Public.streamOutput = 0;
    ASSERT_NO_FATAL_FAILURE(Draw(true));
    EXPECT_EQ(tags->GetPipelineTag(), streamed + 1);
    EXPECT_EQ(first->GetPipeTag(RESOURCE_ACCESS_WRITE), streamed);
    EXPECT_EQ(third->GetPipeTag(RESOURCE_ACCESS_WRITE), streamed);
    EXPECT_EQ(h.Resources()->GetActiveStreamBufferIndex(0), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Families, StreamVertexBufferIndexDraw, ::testing::Values(3u, 4u, 6u, 7u));
} // namespace
