// Tests of the family-7 stream-output limits: the geometry unit's post-increment enable
// without a stream output, the limits of undeclared slots and of slots without buffer, the
// explicit offsets, the appending slots that read the count the GPU wrote (with a fuzz table
// of hostile counts that must never give a limit past the buffer), count buffers still in use
// by the GPU, and the strides taken from the declarations.
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;

namespace
{
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
constexpr uint32_t kAppend = 0xFFFFFFFFu;
constexpr unsigned int kPostIncrementBit = 27;

class StreamOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(h.Create(), 1u);
        sp = static_cast<CGen5_75StateProcessor*>(h.StateProcessor());
        context = sp->CurrentSWStateContext();
    }
    void TearDown() override
    {
        for (CPrivateResource*& counts : countBuffers)
        {
            CPrivateResource::Delete(counts);
        }
    }

    // A stream output of the declarations {slot, mask}; with one declared slot and a stride it
    // is one buffer of several elements.
    void Bind(const std::vector<std::pair<unsigned int, unsigned int>>& declarations,
              unsigned int stride = 0)
    {
        CStreamOutput* so = nullptr;
        ASSERT_EQ(CStreamOutput::Create(static_cast<unsigned int>(declarations.size()), stride, so),
                  1u);
        output = gfxtest::Ref<CStreamOutput>(so);
        for (unsigned int d = 0; d < declarations.size(); ++d)
        {
            ASSERT_EQ(so->SetStreamOutputDeclaration(d, declarations[d].first, d + 1,
                                                     declarations[d].second),
                      1u);
        }
        context->Public.streamOutput = sp->CreateStreamOutput(so);
        ASSERT_NE(context->Public.streamOutput, 0u);
    }
    // A stream buffer of the size bound to the slot at the offset.
    CStreamBufferResource* Buffer(unsigned int slot, uint32_t size, uint32_t offset)
    {
        gfxtest::Ref<CStreamBufferResource> buffer =
            gfxtest::MakeRef<CStreamBufferResource>(nullptr, 0x300u + slot, size, 0u);
        context->Public.streamOutputBuffers[slot] = sp->CreateSurfaceState(
            gfxtest::MakeRef<gfxtest::StreamBufferState>(size, buffer.get()).get());
        context->Public.streamOutputBufferOffsets[slot] = offset;
        buffers.push_back(std::move(buffer));
        return buffers.back().get();
    }
    // The slot's count buffer holding the count; its memory is returned.
    uint32_t* Counts(unsigned int slot, uint32_t count)
    {
        CPrivateResource* counts = nullptr;
        EXPECT_EQ(CPrivateResource::Create(sp->ResourceManager(), PRIVATE_RESOURCE_TYPE_GPU_WRITTEN,
                                           64, 0, counts, false),
                  1u);
        countBuffers.push_back(counts);
        gfxtest::Ref<CBufferState> state =
            gfxtest::MakeRef<CBufferState>(SURFACE_FORMAT(27), 0u, 64u, counts);
        context->Public.streamOutputBufferIndexBuffers[slot] = sp->CreateSurfaceState(state.get());
        uint32_t* memory = static_cast<uint32_t*>(counts->Lock(kLockRead));
        memory[0] = count;
        return memory;
    }
    uint32_t& Limit(unsigned int slot) { return context->Hardware.GsSvbIndex[slot].DW[3]; }
    bool Marked(unsigned int slot) const
    {
        return context->IsDirectStateDirty(DIRECT_STATE_DIRTY_GS_SVB_INDEX + slot);
    }
    void PresetLimits(uint32_t value)
    {
        for (unsigned int slot = 0; slot < 4; ++slot)
        {
            Limit(slot) = value;
        }
        context->SetDirectStateDirtyFlags(0, 0);
    }

    gfxtest::Gen4StateProcessorHarness h{7};
    CGen5_75StateProcessor* sp = nullptr;
    SGen4StateProcessorContext* context = nullptr;
    gfxtest::Ref<CStreamOutput> output;
    std::vector<gfxtest::Ref<CStreamBufferResource>> buffers;
    std::vector<CPrivateResource*> countBuffers;
};

TEST_F(StreamOutputTest, WithoutAStreamOutputThePostIncrementEnableIsCleared)
{
    uint32_t& dw6 = context->Hardware.GeometryShaderUnit.DW[6];
    dw6 |= 1u << kPostIncrementBit | 1u;
    context->SetIndirectStateDirtyFlags(0);
    ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
    EXPECT_EQ(dw6, 1u);
    EXPECT_TRUE(context->IsIndirectStateDirty(INDIRECT_STATE_DIRTY_GEOMETRY_SHADER));
    context->SetIndirectStateDirtyFlags(0);
    ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
    EXPECT_EQ(context->GetIndirectStateDirtyFlags(), 0u) << "unchanged";
    context->Public.streamOutput = 55; // names nothing
    dw6 |= 1u << kPostIncrementBit;
    ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
    EXPECT_EQ(dw6, 1u);
}

// Slots 1 and 3 undeclared: no limit; slot 0 declared without buffer: 0; slot 2 with a buffer
// that is no stream buffer is left.
TEST_F(StreamOutputTest, UndeclaredSlotsHaveNoLimitAndDeclaredOnesWithoutBufferNone)
{
    Bind({{0, 0xF}, {2, 0xF}});
    gfxtest::Ref<CBufferResource> plain = gfxtest::MakeBufferResource(1024);
    context->Public.streamOutputBuffers[2] = sp->CreateSurfaceState(
        gfxtest::MakeRef<CBufferState>(SURFACE_FORMAT(27), 0u, 1024u, plain.get()).get());
    PresetLimits(77);
    ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
    EXPECT_EQ(Limit(0), 0u);
    EXPECT_EQ(Limit(1), kNoLimit);
    EXPECT_EQ(Limit(2), 77u);
    EXPECT_EQ(Limit(3), kNoLimit);
    EXPECT_TRUE(Marked(0) && Marked(1) && Marked(3));
    EXPECT_FALSE(Marked(2));
}

// A buffer of 1,024 bytes and 16-byte vertices: offset 0 takes 64, 1,000 one, the size and
// anything past it none; an offset the API did not change leaves the slot.
TEST_F(StreamOutputTest, AnExplicitOffsetLeavesTheRestOfTheBuffer)
{
    Bind({{0, 0xF}}, 16);
    const struct
    {
        uint32_t offset;
        uint32_t limit;
    } kRows[] = {{0, 64}, {1000, 1}, {1008, 1}, {1009, 0}, {1024, 0}, {5000, 0}, {kAppend - 1, 0}};
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.offset);
        CStreamBufferResource* buffer = Buffer(0, 1024, row.offset);
        buffer->SetLastWriteOffset(row.offset);
        PresetLimits(77);
        ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
        EXPECT_EQ(Limit(0), row.limit);
        buffer->SVBIResetComplete();
        PresetLimits(77);
        ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
        EXPECT_EQ(Limit(0), 77u) << "offset not changed";
    }
}

// Appending: (size - last write offset - count x last write pitch) / stride from the count the
// GPU wrote; a stride equal to the last pitch leaves the slot; without a count buffer too.
TEST_F(StreamOutputTest, AnAppendingSlotReadsTheCountTheGPUWrote)
{
    Bind({{0, 0xF}}, 16);
    CStreamBufferResource* buffer = Buffer(0, 1024, kAppend);
    buffer->SetLastWriteOffset(64);
    buffer->SetLastWritePitch(12);
    PresetLimits(77);
    ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
    EXPECT_EQ(Limit(0), 77u) << "no count buffer";
    Counts(0, 10);
    ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
    EXPECT_EQ(Limit(0), (1024u - 64 - 10 * 12) / 16);
    buffer->SetLastWritePitch(16);
    PresetLimits(77);
    ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
    EXPECT_EQ(Limit(0), 77u) << "the same pitch: nothing was lost";
}

// A count buffer the GPU may still write: flush first (4) and leave the slot; the other slots
// are still brought up to date. Once the GPU passed its tag the count is read.
TEST_F(StreamOutputTest, ACountBufferStillInUseAsksForAFlushFirst)
{
    Bind({{0, 0xF}, {1, 0xF}});
    CStreamBufferResource* appending = Buffer(0, 1024, kAppend);
    appending->SetLastWritePitch(8);
    Counts(0, 4);
    CStreamBufferResource* explicitly = Buffer(1, 1024, 512);
    explicitly->SetLastWriteOffset(512);
    CPrivateResourceManager* tags = sp->ResourceManager();
    tags->UpdatePipelineTag();
    const PIPETAG used = tags->GetPipelineTag();
    countBuffers.back()->SetPipeTag(RESOURCE_ACCESS_WRITE, used);
    ASSERT_FALSE(tags->IsTagComplete(used));
    PresetLimits(77);
    EXPECT_EQ(sp->SetStreamOutputBufferState(), RETVAL_FLUSH);
    EXPECT_EQ(Limit(0), 77u);
    EXPECT_EQ(Limit(1), 32u);

    STagPage* page = static_cast<STagPage*>(tags->GetResourceTracker()->GetLinearAddress());
    page->lastCompletedTag = used;
    ASSERT_TRUE(tags->IsTagComplete(used));
    ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
    EXPECT_EQ(Limit(0), (1024u - 4 * 8) / 16);
}

// The count comes from memory the GPU wrote: no count, offset or pitch may turn the limit into
// one past the buffer. The table holds the edges (counts that exactly fill the buffer, one
// more, the largest ones, offsets at and past the size, pitch 0); the random part draws
// buffers, offsets, pitches, strides and counts over the whole 32-bit range. Expected limits
// are computed here in 128 bits; a buffer not yet full must also satisfy offset + count x
// pitch + limit x stride <= size.
TEST_F(StreamOutputTest, NoHostileCountGivesALimitPastTheBuffer)
{
    struct Case
    {
        uint32_t size, offset, pitch, stride, count;
    };
    std::vector<Case> cases = {
        {1024, 0, 16, 16, 64},
        {1024, 0, 16, 4, 63},
        {1024, 0, 16, 4, 65},
        {1024, 16, 16, 4, 63},
        {1024, 0, 16, 4, 0xFFFFFFFFu},
        {1024, 0, 16, 4, 0x80000000u},
        {1024, 0, 16, 4, 0x10000000u},
        {1024, 1024, 0, 4, 0},
        {1024, 1023, 0, 4, 0},
        {1024, 5000, 8, 4, 0},
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 1, 1},
        {0xFFFFFFFFu, 0xFFFFFFFEu, 0, 1, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 3, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 0, 1, 0xFFFFFFFFu, 0},
        {4096, 100, 3, 7, 1331},
    };
    std::mt19937 random(0x5EED26u);
    const auto edgy = [&random]() -> uint32_t
    {
        switch (random() % 5)
        {
        case 0:
            return random() % 64;
        case 1:
            return 0xFFFFFFFFu - random() % 64;
        case 2:
            return 1u << (random() % 32);
        default:
            return static_cast<uint32_t>(random());
        }
    };
    for (unsigned int i = 0; i < 3000; ++i)
    {
        Case c{edgy(), edgy(), edgy(), edgy(), edgy()};
        c.stride = c.stride == 0 ? 1 : c.stride;
        cases.push_back(c);
    }

    // One buffer of several elements takes the stream output's stride as it is. Each case
    // binds a stream output and a buffer of its own and gives them back afterwards.
    uint32_t* count = Counts(0, 0);
    unsigned int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "case " << n++ << ": size " << c.size << ", offset " << c.offset
                     << ", pitch " << c.pitch << ", stride " << c.stride << ", count " << c.count);
        sp->DeleteStreamOutput(context->Public.streamOutput);
        sp->DeleteSurfaceState(context->Public.streamOutputBuffers[0]);
        buffers.clear();
        Bind({{0, 0xF}}, c.stride);
        ASSERT_TRUE(output->IsMultipleElementBuffer());
        CStreamBufferResource* buffer = Buffer(0, c.size, kAppend);
        buffer->SetLastWriteOffset(c.offset);
        buffer->SetLastWritePitch(c.pitch);
        *count = c.count;
        PresetLimits(0x12345678u);
        ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
        if (c.pitch == c.stride)
        {
            EXPECT_EQ(Limit(0), 0x12345678u);
            continue;
        }
        const unsigned __int128 used =
            (unsigned __int128)c.offset + (unsigned __int128)c.count * c.pitch;
        const uint64_t expected = used >= c.size ? 0 : uint64_t(c.size - used) / c.stride;
        ASSERT_EQ(Limit(0), expected);
        if (used < c.size)
        {
            EXPECT_LE(used + (unsigned __int128)Limit(0) * c.stride, (unsigned __int128)c.size)
                << "the limit stays inside the buffer";
        }
    }
}

// Without one buffer of several elements, the stride is 4 x the components of the next
// declaration, taken one per declared slot that has a buffer: slot 0 has none, so slot 1
// takes the first declaration (1 component) and slot 3 the second (2 components).
TEST_F(StreamOutputTest, StridesComeFromTheDeclarationsInOrder)
{
    Bind({{0, 0x1}, {1, 0x3}, {3, 0x7}});
    for (unsigned int slot : {1u, 3u})
    {
        Buffer(slot, 1024, 0)->SetLastWriteOffset(0);
    }
    ASSERT_EQ(sp->SetStreamOutputBufferState(), 1u);
    EXPECT_EQ(Limit(0), 0u);
    EXPECT_EQ(Limit(1), 1024u / 4);
    EXPECT_EQ(Limit(2), kNoLimit);
    EXPECT_EQ(Limit(3), 1024u / 8);
}
} // namespace
