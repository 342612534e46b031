// Tests of the append offsets of the stream-output buffers of families 3, 4 and 6, kept through
// their stream-vertex-buffer-index buffers: a restart zeroes the counters, an append with a new
// element size carries what the GPU wrote over into the offset (also with hostile counters),
// counters of the batch being recorded or that cannot be locked ask for a flush, and slots
// already up to date are left; and the vertex-buffer lengths of the same families.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/Gen4StreamOutputScene.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;

namespace
{
constexpr uint32_t kAppend = 0xFFFFFFFFu;

class StreamOutputOffsetsTest : public ::testing::TestWithParam<unsigned int>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(h.Create(), 1u);
        sp = static_cast<CGen4PrivateStateProcessor*>(h.StateProcessor());
        context = sp->CurrentSWStateContext();
        threads = sp->GetMaxNumOfThreadsWritingToSO();
        so = std::make_unique<gfxtest::StreamOutputScene>(sp, context);
        ASSERT_GE(threads, 1u);
    }
    void TearDown() override { so.reset(); }

    // One declaration for the slot: elements of 4 bytes per component of the mask (slot 0
    // alone is one buffer of elements of the stream output's stride: the same size).
    void Bind(unsigned int slot, unsigned int mask = 0xF)
    {
        so->Bind({{slot, mask}}, 4 * g_cNumMaskComponents[mask & 0xFu]);
    }
    CStreamBufferResource* Buffer(unsigned int slot, uint32_t size)
    {
        return so->Buffer(slot, size, 0);
    }
    // The slot's SVBI buffer, one counter per thread, filled with `fill`.
    uint32_t* Counters(unsigned int slot, uint32_t fill)
    {
        uint32_t* memory = so->Counters(slot, threads);
        for (unsigned int t = 0; t < threads; ++t)
        {
            memory[t] = fill;
        }
        return memory;
    }
    bool AllZero(const uint32_t* memory) const
    {
        for (unsigned int t = 0; t < threads; ++t)
        {
            if (memory[t] != 0)
            {
                return false;
            }
        }
        return true;
    }
    bool IndexMarked(unsigned int slot) const
    {
        return context->IsDirectStateDirty(DIRECT_STATE_DIRTY_GS_SVB_INDEX + slot);
    }

    gfxtest::Gen4StateProcessorHarness h{GetParam()};
    CGen4PrivateStateProcessor* sp = nullptr;
    SGen4StateProcessorContext* context = nullptr;
    unsigned int threads = 0;
    std::unique_ptr<gfxtest::StreamOutputScene> so;
};

TEST_P(StreamOutputOffsetsTest, AnOffsetSetByTheApiRestartsTheCounters)
{
    Bind(1);
    CStreamBufferResource* buffer = Buffer(1, 4096);
    uint32_t* counters = Counters(1, 9);
    sp->SetStreamOutputBufferOffset(1, 256);
    context->Hardware.GsSvbIndex[1].DW[2] = 5;
    context->SetDirectStateDirtyFlags(0, 0);
    ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
    EXPECT_TRUE(AllZero(counters));
    EXPECT_EQ(buffer->GetLastWriteOffset(), 256u);
    EXPECT_EQ(buffer->GetLastWritePitch(), 16u) << "the element size is recorded";
    EXPECT_FALSE(buffer->IsOffsetDirty());
    EXPECT_EQ(context->Public.streamOutputBufferOffsets[1], 256u);
    const bool hasIndex = GetParam() != 3;
    EXPECT_EQ(IndexMarked(1), hasIndex);
    EXPECT_EQ(context->Hardware.GsSvbIndex[1].DW[2], hasIndex ? 0u : 5u);

    // Up to date now: the next derivation leaves the slot.
    counters[0] = 4;
    context->SetDirectStateDirtyFlags(0, 0);
    ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
    EXPECT_EQ(counters[0], 4u);
    EXPECT_FALSE(IndexMarked(1));
}

// Offset 64 with 16-byte elements, then appending with 8-byte elements: the largest counter
// (7) x 16 + 64 = 176 becomes the offset and the start; the counters are zeroed.
TEST_P(StreamOutputOffsetsTest, AnAppendWithANewElementSizeCarriesTheCountersOver)
{
    Bind(0);
    CStreamBufferResource* buffer = Buffer(0, 4096);
    uint32_t* counters = Counters(0, 3);
    sp->SetStreamOutputBufferOffset(0, 64);
    ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
    counters[0] = 5;
    counters[threads - 1] = 7;
    Bind(0, 0x3); // two components: 8-byte elements
    sp->SetStreamOutputBufferOffset(0, kAppend);
    ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
    EXPECT_EQ(context->Public.streamOutputBufferOffsets[0], 176u);
    EXPECT_EQ(buffer->GetLastWriteOffset(), 176u);
    EXPECT_EQ(buffer->GetLastWritePitch(), 8u);
    EXPECT_FALSE(buffer->IsOffsetDirty());
    EXPECT_TRUE(AllZero(counters));
}

// Counters the GPU wrote are not trusted: an offset past the buffer is held to its size.
TEST_P(StreamOutputOffsetsTest, HostileCountersGiveNoOffsetPastTheBuffer)
{
    for (const uint32_t count : {0xFFFFFFFFu, 0x80000000u, 0x10000001u})
    {
        Bind(2);
        CStreamBufferResource* buffer = Buffer(2, 1024);
        uint32_t* counters = Counters(2, 0);
        sp->SetStreamOutputBufferOffset(2, 16);
        ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
        counters[0] = count;
        Bind(2, 0x1);
        sp->SetStreamOutputBufferOffset(2, kAppend);
        ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
        EXPECT_EQ(context->Public.streamOutputBufferOffsets[2], 1024u) << count;
        EXPECT_EQ(buffer->GetLastWriteOffset(), 1024u) << count;
    }
}

TEST_P(StreamOutputOffsetsTest, CountersOfTheBatchBeingRecordedAskForAFlush)
{
    Bind(0);
    CStreamBufferResource* buffer = Buffer(0, 4096);
    uint32_t* counters = Counters(0, 2);
    sp->SetStreamOutputBufferOffset(0, 0);
    ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
    counters[0] = 2;
    CPrivateResourceManager* rm = sp->ResourceManager();
    rm->UpdateDispatchTagValue();
    rm->UpdatePipelineTag();
    so->LastCounters()->SetPipeTag(RESOURCE_ACCESS_WRITE, rm->GetPipelineTag());
    Bind(0, 0x1);
    sp->SetStreamOutputBufferOffset(0, kAppend);
    EXPECT_EQ(sp->SetStreamOutputBufferState(), 4u);
    EXPECT_EQ(counters[0], 2u) << "nothing read or zeroed";
    EXPECT_EQ(buffer->GetLastWritePitch(), 16u);

    // Once the batch is submitted the counters are carried over.
    rm->UpdateDispatchTagValue();
    so->LastCounters()->SetPipeTag(RESOURCE_ACCESS_WRITE, 0);
    EXPECT_EQ(sp->SetStreamOutputBufferState(), 1u);
    EXPECT_EQ(context->Public.streamOutputBufferOffsets[0], 32u);
}

TEST_P(StreamOutputOffsetsTest, CountersThatCannotBeLockedAskForAFlushAfterBoundedTries)
{
    Bind(3);
    Buffer(3, 4096);
    // A private resource without memory never locks.
    gfxtest::Ref<CPrivateResource> noMemory = gfxtest::MakeRef<CPrivateResource>(
        sp->ResourceManager(), PRIVATE_RESOURCE_TYPE_GPU_WRITTEN, 4 * threads, 0u, false);
    context->Public.streamOutputBufferIndexBuffers[3] = sp->CreateSurfaceState(
        gfxtest::MakeRef<CBufferState>(SURFACE_FORMAT(27), 0u, 4 * threads, noMemory.get()).get());
    sp->SetStreamOutputBufferOffset(3, 0);
    EXPECT_EQ(sp->SetStreamOutputBufferState(), 4u);
}

TEST_P(StreamOutputOffsetsTest, SlotsWithoutIndexBufferOrStreamOutputAreLeft)
{
    EXPECT_EQ(sp->SetStreamOutputBufferState(), 1u) << "no stream output";
    Bind(0);
    CStreamBufferResource* buffer = Buffer(0, 4096);
    sp->SetStreamOutputBufferOffset(0, 128);
    EXPECT_EQ(sp->SetStreamOutputBufferState(), 1u);
    EXPECT_TRUE(buffer->IsOffsetDirty()) << "no SVBI buffer: nothing brought up to date";
}

INSTANTIATE_TEST_SUITE_P(Families346, StreamOutputOffsetsTest, ::testing::Values(3u, 4u, 6u));

// The maximum index of a vertex buffer of families 3, 4 and 6.
class VertexBufferLengthTest : public ::testing::TestWithParam<unsigned int>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(h.Create(), 1u);
        sp = static_cast<CGen4PrivateStateProcessor*>(h.StateProcessor());
        context = sp->CurrentSWStateContext();
    }
    uint32_t Limit(unsigned int i) const
    {
        return kVertexBufferLimit.Get(context->Hardware.VertexBuffers.Buffer[i].DW);
    }

    gfxtest::Gen4StateProcessorHarness h{GetParam()};
    CGen4PrivateStateProcessor* sp = nullptr;
    SGen4StateProcessorContext* context = nullptr;
};

TEST_P(VertexBufferLengthTest, TheMaximumIndexComesFromTheStateOrTheBoundResource)
{
    gfxtest::Ref<CBufferResource> stateMemory = gfxtest::MakeBufferResource(4096);
    gfxtest::Ref<CVertexBufferState> state =
        gfxtest::MakeRef<CVertexBufferState>(16u, 0u, 10u, stateMemory.get());
    sp->SetVertexBufferLength(0, state.get());
    EXPECT_EQ(Limit(0), 9u) << "the state's length less one";
    gfxtest::Ref<CVertexBufferState> empty =
        gfxtest::MakeRef<CVertexBufferState>(16u, 0u, 0u, stateMemory.get());
    sp->SetVertexBufferLength(0, empty.get());
    EXPECT_EQ(Limit(0), 0u) << "an empty state never gives minus one";

    gfxtest::Ref<CBufferResource> resource = gfxtest::MakeBufferResource(1000);
    context->Public.vertexBuffers[1] = resource.get();
    struct Row
    {
        uint32_t offset, pitch, limit;
    };
    // (1000 - 100) / 12 - 1 = 74; pitch 0 gives 0; an offset past the size gives 0; less
    // than one whole vertex behind the offset gives 0, never "minus one".
    for (const Row row : {Row{100, 12, 74}, Row{0, 0, 0}, Row{1001, 4, 0}, Row{990, 16, 0},
                          Row{984, 16, 0}, Row{0, 1000, 0}, Row{0, 500, 1}})
    {
        context->Public.vertexBufferAddressOffsets[1] = row.offset;
        context->Public.vertexBufferPitches[1] = row.pitch;
        kVertexBufferLimit.Put(context->Hardware.VertexBuffers.Buffer[1].DW, 0x55u);
        sp->SetVertexBufferLength(1, nullptr);
        EXPECT_EQ(Limit(1), row.limit) << row.offset << " " << row.pitch;
    }
    context->Public.vertexBuffers[1] = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Families346, VertexBufferLengthTest, ::testing::Values(3u, 4u, 6u));
} // namespace
