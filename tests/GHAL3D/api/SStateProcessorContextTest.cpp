// Tests of the state-processor context block: its initial values and what they leave alone,
// the switching of the current block with its dirty word and the API dirty flags' byte layout.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "GHAL3D/CPublicQueryProcessor.h"
#include "GHAL3D/SStateProcessorContext.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "support/StateCaps.h"
#include "support/TestStateProcessor.h"

using namespace GHAL3D;

namespace
{
// A state processor with a capability record of the test's choosing (or none filled), standing
// in for the family's state processor, which fills the record when it is constructed.
class CapsStateProcessor : public gfxtest::TestPrivateStateProcessor
{
public:
    // Leaves the capability record as the base class constructs it; one test relies on that record
    // being all zero.
    CapsStateProcessor() = default;
    // m_Caps belongs to a base class, so it can't go in the initializer list and is assigned once
    // the base has been constructed.
    explicit CapsStateProcessor(const SStateProcessorCaps& caps) { m_Caps = caps; }
};

// A zero-filled block, as the state processors allocate it.
std::unique_ptr<SStateProcessorContext> ZeroBlock()
{
    // The empty parentheses value-initialize the block; without them, fields that have no
    // initializer of their own would hold indeterminate values.
    return std::unique_ptr<SStateProcessorContext>(new SStateProcessorContext());
}

// T is deduced from both the array and the expected value, and the two must agree. That is why
// callers write 0u for unsigned arrays and cast nullptr to the exact pointer type.
template <class T, size_t N> bool AllEqual(const T (&values)[N], T expected)
{
    for (const T& v : values)
    {
        if (v != expected)
        {
            return false;
        }
    }
    return true;
}
// Each row goes to the one-dimensional overload, which therefore has to be declared before this
// one.
template <class T, size_t N, size_t M> bool AllEqual(const T (&values)[N][M], T expected)
{
    for (const auto& row : values)
    {
        if (!AllEqual(row, expected))
        {
            return false;
        }
    }
    return true;
}
} // namespace

TEST(SStateProcessorContext, InitializeStateContextGivesEveryFieldItsInitialValue)
{
    CapsStateProcessor processor(gfxtest::FamilySevenStateCaps());
    std::unique_ptr<SStateProcessorContext> block = ZeroBlock();
    // Garbage everywhere, as in a block that was used before.
    std::memset(static_cast<void*>(block.get()), 0xA5, sizeof(*block));
    // Any field the call doesn't write keeps its 0xA5 bytes, so a check for zero below proves that
    // the field was really written.
    processor.InitializeStateContext(block.get());
    const SStateProcessorContext& b = *block;

    EXPECT_EQ(b.textureBlendState, 0u);
    EXPECT_TRUE(AllEqual(b.shaders, 0u));
    EXPECT_TRUE(AllEqual(b.samplerStates, 0u));
    EXPECT_TRUE(AllEqual(b.shaderResources, 0u));
    EXPECT_TRUE(AllEqual(b.colorBuffers, 0u));
    EXPECT_EQ(b.depthBuffer, 0u);
    EXPECT_TRUE(AllEqual(b.constantBuffers, 0u));
    EXPECT_TRUE(AllEqual(b.vertexBufferStates, 0u));
    EXPECT_EQ(b.indexBufferState, 0u);
    EXPECT_TRUE(AllEqual(b.queryBuffers, 0u));
    EXPECT_EQ(b.streamOutput, 0u);
    EXPECT_TRUE(AllEqual(b.streamOutputBuffers, 0u));
    EXPECT_EQ(b.streamOutputStatisticsBuffer, 0u);
    EXPECT_EQ(b.vertexBufferIndexBuffer, 0u);
    EXPECT_EQ(b.primitiveIdBuffer, 0u);
    EXPECT_EQ(b.blendState, 0u);
    EXPECT_EQ(b.depthStencilState, 0u);
    EXPECT_EQ(b.rasterState, 0u);

    SBlendStateStateData blendDefaults;
    CBlendState::InitBlendStateData(blendDefaults);
    EXPECT_EQ(std::memcmp(&b.blendStateData, &blendDefaults, sizeof(blendDefaults)), 0);
    EXPECT_EQ(b.blendStateData.srcBlend[0], RENDERSTATE_BLEND_FACTOR_ONE);
    const SDepthStencilStateData zero = {};
    EXPECT_EQ(std::memcmp(&b.depthStencilStateData, &zero, sizeof(zero)), 0);

    EXPECT_EQ(b.primitiveTopology, 0u);
    // Front winding and cull mode start at 1, so a zero-filled block isn't an initialized one and
    // still needs this call.
    EXPECT_EQ(b.frontWinding, 1u);
    EXPECT_EQ(b.frontfaceFillMode, 0u);
    EXPECT_EQ(b.backfaceFillMode, 0u);
    EXPECT_EQ(b.cullMode, 1u);
    EXPECT_EQ(b.pointWidthMin, 0.125f);
    EXPECT_EQ(b.pointWidthMax, 255.875f);
    const SVertexElement none = {};
    for (const SVertexElement& e : b.vertexElements)
    {
        EXPECT_TRUE(e == none);
    }
    EXPECT_TRUE(AllEqual(b.vertexElementResultWords, 0u));
    // Only the first two of these bytes are reset; the checks at the end show that the other two
    // keep their contents.
    EXPECT_EQ(b.vertexElementResultBytes[0], 0u);
    EXPECT_EQ(b.vertexElementResultBytes[1], 0u);
    EXPECT_EQ(b.indexBuffer, nullptr);
    EXPECT_EQ(b.indexFormat, 0u);
    EXPECT_EQ(b.indexBufferAddressOffset, 0u);
    EXPECT_FALSE(b.indexCutEnable);
    EXPECT_TRUE(AllEqual(b.vertexBuffers, static_cast<CBufferResource*>(nullptr)));
    EXPECT_TRUE(AllEqual(b.vertexBufferPitches, 0u));
    EXPECT_TRUE(AllEqual(b.vertexBufferAddressOffsets, 0u));
    EXPECT_FALSE(b.vertexCacheInvalidate);
    EXPECT_TRUE(AllEqual(b.streamOutputBufferOffsets, 0u));
    EXPECT_FALSE(b.textureCoordinateBindingEnable);
    EXPECT_FALSE(b.vertexElementBindingEnable);
    // The bindings start as the identity mapping, entry i holding i, not as zeros.
    for (unsigned int i = 0; i < kVertexElementBindingCount; ++i)
    {
        EXPECT_EQ(b.vertexElementBindings[i], i);
    }
    EXPECT_EQ(b.operationMode, 0u);
    EXPECT_EQ(b.hardwareDirtyFlags, nullptr);

    // What the operation leaves as the block held it.
    EXPECT_TRUE(AllEqual(b.streamOutputBufferIndexBuffers, 0xA5A5A5A5u));
    EXPECT_EQ(b.vertexElementResultBytes[2], 0xA5u);
    EXPECT_EQ(b.vertexElementResultBytes[3], 0xA5u);
    // Dirty flags survive initialization. A reused block keeps its stale flags until it is made
    // current or they are set explicitly.
    EXPECT_EQ(b.GetApiDirtyFlags(), 0xA5A5A5A5A5A5A5A5ull);
    EXPECT_EQ(b.vertexBufferDirtyMask, 0xA5A5A5A5A5A5A5A5ull);
}

TEST(SStateProcessorContext, ThePointWidthsComeFromTheProcessorsOwnCapabilities)
{
    SStateProcessorCaps caps = gfxtest::FamilySevenStateCaps();
    const float range[2] = {1.0f, 64.0f};
    // The two floats are copied bit for bit into the record: the first becomes the minimum width
    // and the second the maximum.
    std::memcpy(caps.pointWidthRange, range, sizeof(range));
    CapsStateProcessor processor(caps);
    std::unique_ptr<SStateProcessorContext> block = ZeroBlock();
    processor.InitializeStateContext(block.get());
    EXPECT_EQ(block->pointWidthMin, 1.0f);
    EXPECT_EQ(block->pointWidthMax, 64.0f);
    EXPECT_EQ(block->GetApiDirtyFlags(), 0u) << "a zero-filled block keeps its clean flags";

    processor.InitializeStateContext(nullptr); // nothing, and no fault

    // Until the family's state processor fills it, the capability record is all zero.
    CapsStateProcessor unfilled;
    const SStateProcessorCaps zero = {};
    EXPECT_EQ(std::memcmp(&unfilled.GetCaps(), &zero, sizeof(zero)), 0);
    // The block still holds 1 and 64 from the first call, so the zeros below show that a repeated
    // initialization overwrites the widths.
    unfilled.InitializeStateContext(block.get());
    EXPECT_EQ(block->pointWidthMin, 0.0f);
    EXPECT_EQ(block->pointWidthMax, 0.0f);
}

TEST(SStateProcessorContext, MakingABlockCurrentSetsFlagsZeroToThirtyOneAndClearsTheRest)
{
    CapsStateProcessor processor(gfxtest::FamilySevenStateCaps());
    EXPECT_EQ(processor.StateProcessorContext(), nullptr);
    std::unique_ptr<SStateProcessorContext> a = ZeroBlock();
    std::unique_ptr<SStateProcessorContext> b = ZeroBlock();
    processor.InitializeStateContext(a.get());
    processor.InitializeStateContext(b.get());
    // Starting with exactly the upper half set makes the switch do both jobs: 0xFFFFFFFF00000000
    // has to become 0x00000000FFFFFFFF, with the low flags set and the high ones cleared.
    a->SetApiDirtyFlags(0xFFFFFFFF00000000ull);
    a->vertexBufferDirtyMask = 0x1FFFFFFFFull;

    processor.SetStateProcessorContext(a.get());
    EXPECT_EQ(processor.StateProcessorContext(), a.get());
    EXPECT_EQ(a->GetApiDirtyFlags(), 0x00000000FFFFFFFFull);
    // Flags 0 to 31 occupy bytes 0 to 3. Comparing bytes checks the stored layout itself, whatever
    // the byte order of the host.
    const uint8_t expected[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(a->apiDirtyFlags, expected, sizeof(expected)), 0);
    EXPECT_TRUE(a->IsApiDirty(API_DIRTY_NONE));
    EXPECT_TRUE(a->IsApiDirty(API_DIRTY_INDEX_CUT_ENABLE));
    EXPECT_FALSE(a->IsApiDirty(API_DIRTY_VERTEX_BUFFERS));
    EXPECT_FALSE(a->IsApiDirty(API_DIRTY_OPERATION_MODE));
    EXPECT_EQ(a->vertexBufferDirtyMask, 0x1FFFFFFFFull) << "the vertex-buffer mask is left";

    // Switching to another block and to none leaves the previous block as it is.
    a->SetApiDirtyFlags(0x0123456789ABCDEFull);
    processor.SetStateProcessorContext(b.get());
    EXPECT_EQ(processor.StateProcessorContext(), b.get());
    EXPECT_EQ(b->GetApiDirtyFlags(), 0x00000000FFFFFFFFull);
    EXPECT_EQ(a->GetApiDirtyFlags(), 0x0123456789ABCDEFull);
    // The value is written after b became current, so an unwanted second marking when the
    // processor lets go of b would replace it.
    b->SetApiDirtyFlags(0x42);
    processor.SetStateProcessorContext(nullptr);
    EXPECT_EQ(processor.StateProcessorContext(), nullptr);
    EXPECT_EQ(b->GetApiDirtyFlags(), 0x42u);
    EXPECT_EQ(a->GetApiDirtyFlags(), 0x0123456789ABCDEFull);
}

TEST(SStateProcessorContext, ByteKOfTheDirtyFlagsHoldsFlagsEightKToEightKPlusSeven)
{
    std::unique_ptr<SStateProcessorContext> block = ZeroBlock();
    block->SetApiDirty(API_DIRTY_OPERATION_MODE); // 45: byte 5, bit 5
    block->SetApiDirty(API_DIRTY_PIXEL_SAMPLERS); // 9: byte 1, bit 1
    // The highest flag: 63 / 8 is 7 and 63 % 8 is 7, so it is bit 0x80 of the last byte.
    block->SetApiDirty(63);
    EXPECT_EQ(block->apiDirtyFlags[5], 0x20u);
    EXPECT_EQ(block->apiDirtyFlags[1], 0x02u);
    EXPECT_EQ(block->apiDirtyFlags[7], 0x80u);
    // Byte k supplies bits 8k to 8k + 7 of the combined word, so flag n is simply bit n.
    EXPECT_EQ(block->GetApiDirtyFlags(), (1ull << 45) | (1ull << 9) | (1ull << 63));
    EXPECT_TRUE(block->IsApiDirty(45));
    block->ClearApiDirty(45);
    EXPECT_FALSE(block->IsApiDirty(45));
    EXPECT_EQ(block->apiDirtyFlags[5], 0u);

    // Flags past the 64 are ignored and read as clear.
    const uint64_t before = block->GetApiDirtyFlags();
    // Flag 64 would need byte 8, one past the last index 7, and 65 reduced modulo 64 would hit
    // flag 1. Flags 9 and 63 are still set at this point, so a stray clear would show as well as a
    // stray set.
    for (unsigned int flag : {64u, 65u, 0xFFFFFFFFu})
    {
        block->SetApiDirty(flag);
        block->ClearApiDirty(flag);
        EXPECT_FALSE(block->IsApiDirty(flag));
    }
    EXPECT_EQ(block->GetApiDirtyFlags(), before);
    EXPECT_EQ(block->vertexBufferDirtyMask, 0u);
}

TEST(SStateProcessorContext, QueryBuffersAreIndexedByQueryType)
{
    // The values are array indices, so they must stay consecutive from 0. A type added after
    // STREAM_OUTPUT needs a larger kQueryBufferCount, which is now 5 + 1 = 6.
    EXPECT_EQ(QUERY_TYPE_COMPLETION, 0u);
    EXPECT_EQ(QUERY_TYPE_OCCLUSION, 1u);
    EXPECT_EQ(QUERY_TYPE_TIMESTAMP, 2u);
    EXPECT_EQ(QUERY_TYPE_TIMESTAMP_DISJOINT, 3u);
    EXPECT_EQ(QUERY_TYPE_PIPELINE_STATISTICS, 4u);
    EXPECT_EQ(QUERY_TYPE_STREAM_OUTPUT, 5u);
    EXPECT_EQ(kQueryBufferCount, QUERY_TYPE_STREAM_OUTPUT + 1u);
}
