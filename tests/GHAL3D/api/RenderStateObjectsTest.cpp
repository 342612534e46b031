// Tests of the blend, depth-stencil and raster state objects: their default records, the
// per-target accessors of the blend object and their refusal of indices past the record, the
// private block, and Create under allocation failure.
#include <cstring>

#include <gtest/gtest.h>

#include "GHAL3D/CBlendState.h"
#include "GHAL3D/CDepthStencilState.h"
#include "GHAL3D/CRasterState.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;

namespace
{
// Create fills p through a reference and the destructor hands it to T::Delete. After a failed
// Create, or after a test has called Delete itself, p is null here, so the tests depend on Delete
// accepting null. Don't copy an Owned: both copies would delete the same object.
template <class T> struct Owned
{
    T* p = nullptr;
    ~Owned() { T::Delete(p); }
};

// The channels also serve as the second index of renderTargetWriteEnable in the record; green, for
// instance, is index 1.
const RENDERSTATE_BLEND_WRITE_CHANNEL kChannels[] = {
    RENDERSTATE_BLEND_WRITE_CHANNEL_RED, RENDERSTATE_BLEND_WRITE_CHANNEL_GREEN,
    RENDERSTATE_BLEND_WRITE_CHANNEL_BLUE, RENDERSTATE_BLEND_WRITE_CHANNEL_ALPHA};

// Blending off, factors one, operations add, every channel writable, logic op clear and off,
// alpha test off with function always, nothing clamped or dithered.
void ExpectDefaultTarget(const CBlendState& b, unsigned int rt)
{
    // The helper is called in loops over targets, so the trace adds the target number to a failure
    // message; without it a failing line would not tell which target was wrong.
    SCOPED_TRACE(rt);
    EXPECT_FALSE(b.GetBlendEnable(rt));
    EXPECT_EQ(b.GetSrcBlend(rt), RENDERSTATE_BLEND_FACTOR_ONE);
    EXPECT_EQ(b.GetDestBlend(rt), RENDERSTATE_BLEND_FACTOR_ONE);
    EXPECT_EQ(b.GetSrcBlendAlpha(rt), RENDERSTATE_BLEND_FACTOR_ONE);
    EXPECT_EQ(b.GetDestBlendAlpha(rt), RENDERSTATE_BLEND_FACTOR_ONE);
    EXPECT_EQ(b.GetBlendOp(rt), RENDERSTATE_BLEND_FUNCTION_ADD);
    EXPECT_EQ(b.GetBlendOpAlpha(rt), RENDERSTATE_BLEND_FUNCTION_ADD);
    for (RENDERSTATE_BLEND_WRITE_CHANNEL c : kChannels)
    {
        EXPECT_TRUE(b.GetRenderTargetWriteEnable(rt, c)) << "channel " << c;
    }
    EXPECT_FALSE(b.GetLogicOpEnable(rt));
    EXPECT_EQ(b.GetLogicOpFunction(rt), RENDERSTATE_LOGICOPFUNCTION_CLEAR);
    EXPECT_FALSE(b.GetAlphaTestEnable(rt));
    EXPECT_EQ(b.GetAlphaTestFunction(rt), RENDERSTATE_COMPARE_FUNCTION_ALWAYS);
    EXPECT_EQ(b.GetColorClampRange(rt), 0u);
    EXPECT_FALSE(b.GetColorDitherEnable(rt));
    EXPECT_EQ(b.GetDitherOffsetX(rt), 0u);
    EXPECT_EQ(b.GetDitherOffsetY(rt), 0u);
    EXPECT_FALSE(b.GetIndependentAlphaBlendEnable(rt));
    EXPECT_FALSE(b.GetPostBlendColorClampEnable(rt));
    EXPECT_FALSE(b.GetPreBlendColorClampEnable(rt));
}

// Every per-target field of rt set to a value other than its default.
void SetEveryField(CBlendState& b, unsigned int rt)
{
    // The values must differ from those in ExpectDefaultTarget, because the tests detect a write
    // to the wrong target by running that check on the others. When a per-target field is added,
    // extend both helpers.
    b.SetAlphaTestEnable(rt, true);
    b.SetAlphaTestFunction(rt, RENDERSTATE_COMPARE_FUNCTION_GREATER_EQUAL);
    b.SetBlendEnable(rt, true);
    b.SetBlendOp(rt, RENDERSTATE_BLEND_FUNCTION_MAXIMUM);
    b.SetBlendOpAlpha(rt, RENDERSTATE_BLEND_FUNCTION_REVERSE_SUBTRACT);
    b.SetColorClampRange(rt, static_cast<RENDERSTATE_COLOR_CLAMP_RANGE>(2));
    b.SetColorDitherEnable(rt, true);
    b.SetDestBlend(rt, RENDERSTATE_BLEND_FACTOR_INVERSE_SOURCE_ALPHA);
    b.SetDestBlendAlpha(rt, RENDERSTATE_BLEND_FACTOR_INVERSE_SOURCE1_ALPHA);
    b.SetDitherOffsetX(rt, 3);
    b.SetDitherOffsetY(rt, 2);
    b.SetIndependentAlphaBlendEnable(rt, true);
    b.SetLogicOpEnable(rt, true);
    b.SetLogicOpFunction(rt, RENDERSTATE_LOGICOPFUNCTION_SET);
    b.SetPostBlendColorClampEnable(rt, true);
    b.SetPreBlendColorClampEnable(rt, true);
    b.SetSrcBlend(rt, RENDERSTATE_BLEND_FACTOR_SOURCE_ALPHA);
    b.SetSrcBlendAlpha(rt, RENDERSTATE_BLEND_FACTOR_ZERO);
    // Only green is switched off. Red stays on, which lets a test see that a channel is stored
    // separately and that the setter doesn't clear the whole row.
    b.SetRenderTargetWriteEnable(rt, RENDERSTATE_BLEND_WRITE_CHANNEL_GREEN, false);
}
} // namespace

TEST(CBlendState, ANewObjectHasTheDefaultsOnAllEightTargets)
{
    Owned<CBlendState> b;
    ASSERT_EQ(CBlendState::Create(b.p), 1u);
    EXPECT_EQ(b.p->GetRefCount(), 1u);
    EXPECT_EQ(b.p->GetPrivateData(), nullptr);
    EXPECT_FALSE(b.p->GetAlphaToCoverageEnable());
    for (unsigned int rt = 0; rt < 8; ++rt)
    {
        ExpectDefaultTarget(*b.p, rt);
    }
    // Initialize also reports success, 1, on an object that Create has already set up.
    EXPECT_EQ(b.p->Initialize(), 1u);
}

TEST(CBlendState, InitBlendStateDataOverGarbageGivesANewObjectsRecord)
{
    Owned<CBlendState> b;
    ASSERT_EQ(CBlendState::Create(b.p), 1u);
    SBlendStateStateData data;
    // The garbage makes any byte that InitBlendStateData fails to write visible. The comparison
    // below is over raw memory, so it would also notice a difference in padding bytes, not just in
    // fields.
    std::memset(&data, 0xA5, sizeof(data));
    CBlendState::InitBlendStateData(data);
    EXPECT_EQ(std::memcmp(&data, b.p->GetData(), sizeof(data)), 0);
    // Target 7 and channel 3 are the last entries of their arrays, where a loop that stops one
    // short would leave garbage.
    EXPECT_EQ(data.srcBlend[7], RENDERSTATE_BLEND_FACTOR_ONE);
    EXPECT_TRUE(data.renderTargetWriteEnable[7][3]);
    EXPECT_FALSE(data.alphaToCoverageEnable);
}

TEST(CBlendState, SettersStoreTheirTargetsValueAndNothingElse)
{
    Owned<CBlendState> b;
    ASSERT_EQ(CBlendState::Create(b.p), 1u);
    // Target 5 has neighbours on both sides. Further down, 4 and 6 catch a write that is off by
    // one, while 0 and 7 catch one that lands at either end of the record.
    SetEveryField(*b.p, 5);
    // Alpha to coverage takes no target index: it is one flag for the whole object, which is why
    // ExpectDefaultTarget doesn't look at it and the default checks on the other targets still
    // hold afterwards.
    b.p->SetAlphaToCoverageEnable(true);
    EXPECT_TRUE(b.p->GetAlphaTestEnable(5));
    EXPECT_EQ(b.p->GetAlphaTestFunction(5), RENDERSTATE_COMPARE_FUNCTION_GREATER_EQUAL);
    EXPECT_TRUE(b.p->GetBlendEnable(5));
    EXPECT_EQ(b.p->GetBlendOp(5), RENDERSTATE_BLEND_FUNCTION_MAXIMUM);
    EXPECT_EQ(b.p->GetBlendOpAlpha(5), RENDERSTATE_BLEND_FUNCTION_REVERSE_SUBTRACT);
    EXPECT_EQ(b.p->GetColorClampRange(5), 2u);
    EXPECT_TRUE(b.p->GetColorDitherEnable(5));
    EXPECT_EQ(b.p->GetDestBlend(5), RENDERSTATE_BLEND_FACTOR_INVERSE_SOURCE_ALPHA);
    EXPECT_EQ(b.p->GetDestBlendAlpha(5), RENDERSTATE_BLEND_FACTOR_INVERSE_SOURCE1_ALPHA);
    EXPECT_EQ(b.p->GetDitherOffsetX(5), 3u);
    EXPECT_EQ(b.p->GetDitherOffsetY(5), 2u);
    EXPECT_TRUE(b.p->GetIndependentAlphaBlendEnable(5));
    EXPECT_TRUE(b.p->GetLogicOpEnable(5));
    EXPECT_EQ(b.p->GetLogicOpFunction(5), RENDERSTATE_LOGICOPFUNCTION_SET);
    EXPECT_TRUE(b.p->GetPostBlendColorClampEnable(5));
    EXPECT_TRUE(b.p->GetPreBlendColorClampEnable(5));
    EXPECT_EQ(b.p->GetSrcBlend(5), RENDERSTATE_BLEND_FACTOR_SOURCE_ALPHA);
    EXPECT_EQ(b.p->GetSrcBlendAlpha(5), RENDERSTATE_BLEND_FACTOR_ZERO);
    EXPECT_TRUE(b.p->GetRenderTargetWriteEnable(5, RENDERSTATE_BLEND_WRITE_CHANNEL_RED));
    EXPECT_FALSE(b.p->GetRenderTargetWriteEnable(5, RENDERSTATE_BLEND_WRITE_CHANNEL_GREEN));
    EXPECT_TRUE(b.p->GetAlphaToCoverageEnable());
    for (unsigned int rt : {0u, 4u, 6u, 7u})
    {
        ExpectDefaultTarget(*b.p, rt);
    }
    // The record seen through GetData is the one the setters wrote.
    EXPECT_EQ(b.p->GetData()->blendOp[5], RENDERSTATE_BLEND_FUNCTION_MAXIMUM);
    // The indices are target 5 and channel 1, green, the one channel that SetEveryField turned
    // off.
    EXPECT_FALSE(b.p->GetData()->renderTargetWriteEnable[5][1]);
}

TEST(CBlendState, ATargetOrChannelPastTheRecordIsIgnoredAndReadsAsZero)
{
    Owned<CBlendState> b;
    ASSERT_EQ(CBlendState::Create(b.p), 1u);
    // The bytes are copied because GetData points at the live record; a kept pointer would follow
    // any change and the final comparison could never fail.
    SBlendStateStateData before;
    std::memcpy(&before, b.p->GetData(), sizeof(before));
    // 8 is the first target past the record. The two large values are negative when taken as
    // signed, and 0xFFFFFFFF wraps to 0 when one is added, so a signed or an incremented bounds
    // check would let them through.
    for (unsigned int rt : {8u, 9u, 0x80000000u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(rt);
        SetEveryField(*b.p, rt);
        // SetEveryField tries only the green channel, so red is tried here as well.
        b.p->SetRenderTargetWriteEnable(rt, RENDERSTATE_BLEND_WRITE_CHANNEL_RED, false);
        EXPECT_EQ(b.p->GetSrcBlend(rt), 0u);
        EXPECT_EQ(b.p->GetDestBlendAlpha(rt), 0u);
        EXPECT_EQ(b.p->GetLogicOpFunction(rt), 0u);
        EXPECT_FALSE(b.p->GetBlendEnable(rt));
        // A refused read gives false, while a valid target of a new object gives true. A false
        // result therefore doesn't tell a disabled channel from an index out of range.
        EXPECT_FALSE(b.p->GetRenderTargetWriteEnable(rt, RENDERSTATE_BLEND_WRITE_CHANNEL_RED));
    }
    for (unsigned int channel : {4u, 0xFFFFFFFFu})
    {
        // Target 0 is valid, so only the check of the channel can refuse this call. With four
        // channels to a row, entry [0][4] would fall on the storage of [1][0], and the write would
        // switch off red on target 1.
        const RENDERSTATE_BLEND_WRITE_CHANNEL outside =
            static_cast<RENDERSTATE_BLEND_WRITE_CHANNEL>(channel);
        b.p->SetRenderTargetWriteEnable(0, outside, false);
        EXPECT_FALSE(b.p->GetRenderTargetWriteEnable(0, outside));
    }
    EXPECT_EQ(std::memcmp(&before, b.p->GetData(), sizeof(before)), 0) << "nothing was written";
}

TEST(CBlendState, ThePrivateBlockIsAllocatedOnceAndFreedWithTheObject)
{
    // The count is read before Create, so the object's own allocation is part of the difference
    // checked below.
    const int64_t before = tSTD::AllocTest::Outstanding();
    Owned<CBlendState> b;
    ASSERT_EQ(CBlendState::Create(b.p), 1u);
    void* const block = b.p->AllocatePrivateData(64);
    ASSERT_NE(block, nullptr);
    // Once a block exists, the requested size has no effect: asking for 128 bytes returns the
    // block made for 64. Code that needs more room must ask for it on the first call.
    EXPECT_EQ(b.p->AllocatePrivateData(128), block);
    EXPECT_EQ(b.p->GetPrivateData(), block);
    // One allocation is the object and one is its block; the second request added none.
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before + 2);
    // Delete takes the pointer by reference and sets it to null, so the destructor of Owned
    // doesn't free the object a second time.
    CBlendState::Delete(b.p);
    EXPECT_EQ(b.p, nullptr);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}

TEST(CDepthStencilState, ANewObjectHoldsTheAllZeroTemplate)
{
    const SDepthStencilStateData zero = {};
    // The template is compared with zero first, so the comparison of the object's record with zero
    // below is also a comparison with the template.
    EXPECT_EQ(std::memcmp(&g_cInitDepthStencilStateData, &zero, sizeof(zero)), 0);

    Owned<CDepthStencilState> d;
    ASSERT_EQ(CDepthStencilState::Create(d.p), 1u);
    EXPECT_EQ(d.p->GetRefCount(), 1u);
    EXPECT_EQ(std::memcmp(d.p->GetData(), &zero, sizeof(zero)), 0);
    // The record has just been shown to be all zero, so these checks also tie KEEP, and ALWAYS
    // further down, to the value zero. Renumbering either enumerator would change what a new
    // object means.
    EXPECT_EQ(d.p->GetStencilFailOperation(), RENDERSTATE_STENCIL_OPERATION_KEEP);
    EXPECT_EQ(d.p->GetStencilPassDepthFailOperation(), RENDERSTATE_STENCIL_OPERATION_KEEP);
    EXPECT_EQ(d.p->GetStencilPassDepthPassOperation(), RENDERSTATE_STENCIL_OPERATION_KEEP);
    EXPECT_EQ(d.p->GetBackfaceStencilFailOperation(), RENDERSTATE_STENCIL_OPERATION_KEEP);
    EXPECT_EQ(d.p->GetBackfaceStencilPassDepthPassOperation(), RENDERSTATE_STENCIL_OPERATION_KEEP);
    EXPECT_EQ(d.p->GetStencilTestFunction(), RENDERSTATE_COMPARE_FUNCTION_ALWAYS);
    EXPECT_EQ(d.p->GetBackfaceStencilTestFunction(), RENDERSTATE_COMPARE_FUNCTION_ALWAYS);
    EXPECT_EQ(d.p->GetDepthTestFunction(), RENDERSTATE_COMPARE_FUNCTION_ALWAYS);
    // The masks start at zero, not at all ones, so enabling the stencil test or stencil writes
    // isn't enough on its own; the masks have to be set too.
    EXPECT_EQ(d.p->GetStencilWriteMask(), 0u);
    EXPECT_EQ(d.p->GetStencilTestMask(), 0u);
    EXPECT_EQ(d.p->GetBackfaceStencilWriteMask(), 0u);
    EXPECT_EQ(d.p->GetBackfaceStencilTestMask(), 0u);
    EXPECT_FALSE(d.p->GetDoubleSidedStencilEnable());
    EXPECT_FALSE(d.p->GetStencilWriteEnable());
    EXPECT_FALSE(d.p->GetStencilTestEnable());
    EXPECT_FALSE(d.p->GetDepthWriteEnable());
    EXPECT_FALSE(d.p->GetDepthTestEnable());
    EXPECT_EQ(d.p->GetPrivateData(), nullptr);
}

TEST(CDepthStencilState, SettersStoreTheirFieldOfTheRecord)
{
    Owned<CDepthStencilState> d;
    ASSERT_EQ(CDepthStencilState::Create(d.p), 1u);
    // The five operations set here are all different, as are the four masks and the three compare
    // functions, so a setter that stored into a sibling field of the same kind would be caught.
    d.p->SetBackfaceStencilPassDepthPassOperation(RENDERSTATE_STENCIL_OPERATION_ZERO);
    d.p->SetBackfaceStencilFailOperation(RENDERSTATE_STENCIL_OPERATION_REPLACE);
    d.p->SetBackfaceStencilTestFunction(RENDERSTATE_COMPARE_FUNCTION_LESS);
    d.p->SetStencilPassDepthPassOperation(RENDERSTATE_STENCIL_OPERATION_INCREMENT_SATURATE);
    d.p->SetStencilPassDepthFailOperation(RENDERSTATE_STENCIL_OPERATION_DECREMENT_SATURATE);
    d.p->SetStencilFailOperation(RENDERSTATE_STENCIL_OPERATION_INVERT);
    d.p->SetStencilTestFunction(RENDERSTATE_COMPARE_FUNCTION_EQUAL);
    d.p->SetDoubleSidedStencilEnable(true);
    d.p->SetStencilWriteEnable(true);
    d.p->SetStencilTestEnable(true);
    d.p->SetBackfaceStencilWriteMask(0x0F);
    d.p->SetBackfaceStencilTestMask(0xF0);
    d.p->SetStencilWriteMask(0x3C);
    d.p->SetStencilTestMask(0xFF);
    d.p->SetDepthWriteEnable(true);
    d.p->SetDepthTestEnable(true);
    d.p->SetDepthTestFunction(RENDERSTATE_COMPARE_FUNCTION_LESS_EQUAL);

    // Most checks read the record's fields directly, so a setter and a getter that agreed on the
    // same wrong field could not hide the mistake.
    const SDepthStencilStateData& r = *d.p->GetData();
    EXPECT_EQ(r.backfaceStencilPassDepthPassOperation, RENDERSTATE_STENCIL_OPERATION_ZERO);
    EXPECT_EQ(r.backfaceStencilPassDepthFailOperation, RENDERSTATE_STENCIL_OPERATION_KEEP)
        << "no accessor writes it";
    EXPECT_EQ(r.backfaceStencilFailOperation, RENDERSTATE_STENCIL_OPERATION_REPLACE);
    EXPECT_EQ(r.backfaceStencilTestFunction, RENDERSTATE_COMPARE_FUNCTION_LESS);
    EXPECT_EQ(r.stencilPassDepthPassOperation, RENDERSTATE_STENCIL_OPERATION_INCREMENT_SATURATE);
    EXPECT_EQ(r.stencilPassDepthFailOperation, RENDERSTATE_STENCIL_OPERATION_DECREMENT_SATURATE);
    EXPECT_EQ(r.stencilFailOperation, RENDERSTATE_STENCIL_OPERATION_INVERT);
    EXPECT_EQ(r.stencilTestFunction, RENDERSTATE_COMPARE_FUNCTION_EQUAL);
    EXPECT_TRUE(r.doubleSidedStencilEnable);
    EXPECT_TRUE(r.stencilWriteEnable);
    EXPECT_TRUE(r.stencilTestEnable);
    EXPECT_EQ(r.backfaceStencilWriteMask, 0x0Fu);
    EXPECT_EQ(r.backfaceStencilTestMask, 0xF0u);
    EXPECT_EQ(r.stencilWriteMask, 0x3Cu);
    EXPECT_EQ(r.stencilTestMask, 0xFFu);
    EXPECT_TRUE(r.depthWriteEnable);
    EXPECT_TRUE(r.depthTestEnable);
    EXPECT_EQ(r.depthTestFunction, RENDERSTATE_COMPARE_FUNCTION_LESS_EQUAL);
    EXPECT_EQ(d.p->GetStencilTestMask(), 0xFFu);
    EXPECT_EQ(d.p->GetDepthTestFunction(), RENDERSTATE_COMPARE_FUNCTION_LESS_EQUAL);
}

TEST(CRasterState, ANewObjectIsAllZeroAndSettersStoreTheirField)
{
    Owned<CRasterState> r;
    ASSERT_EQ(CRasterState::Create(r.p), 1u);
    const SRasterStateData zero = {};
    EXPECT_EQ(std::memcmp(r.p->GetData(), &zero, sizeof(zero)), 0);
    EXPECT_EQ(r.p->GetPrivateData(), nullptr);

    // Front and back get different fill modes, so swapping the two fields would show.
    r.p->SetFrontfaceFillMode(static_cast<RENDERSTATE_FILL_MODE>(1));
    r.p->SetBackfaceFillMode(static_cast<RENDERSTATE_FILL_MODE>(2));
    r.p->SetCullMode(RENDERSTATE_CULL_MODE_BACK);
    r.p->SetFrontWindingMode(static_cast<RENDERSTATE_FRONT_WINDING>(1));
    // 1.5, -0.25 and 4.0 have exact binary representations, so they can be compared with EXPECT_EQ
    // and no tolerance.
    r.p->SetGlobalDepthOffsetConstant(1.5f);
    r.p->SetGlobalDepthOffsetClamp(-0.25f);
    r.p->SetGlobalDepthOffsetScale(4.0f);
    r.p->SetClipViewportZTestEnable(true);
    r.p->SetScissorRectangleEnable(true);
    r.p->SetMultiSamplePointTriangleEnable(true);
    r.p->SetMultiSampleLineEnable(true);
    r.p->SetLineAntiAliasingEnable(true);
    const SRasterStateData& d = *r.p->GetData();
    EXPECT_EQ(d.frontfaceFillMode, 1u);
    EXPECT_EQ(d.backfaceFillMode, 2u);
    EXPECT_EQ(d.cullMode, RENDERSTATE_CULL_MODE_BACK);
    EXPECT_EQ(d.frontWindingMode, 1u);
    EXPECT_EQ(d.globalDepthOffsetConstant, 1.5f);
    EXPECT_EQ(d.globalDepthOffsetClamp, -0.25f);
    EXPECT_EQ(d.globalDepthOffsetScale, 4.0f);
    EXPECT_TRUE(d.clipViewportZTestEnable);
    EXPECT_TRUE(d.scissorRectangleEnable);
    EXPECT_TRUE(d.multiSamplePointTriangleEnable);
    EXPECT_TRUE(d.multiSampleLineEnable);
    EXPECT_TRUE(d.lineAntiAliasingEnable);
    EXPECT_EQ(r.p->GetCullMode(), RENDERSTATE_CULL_MODE_BACK);
    EXPECT_EQ(r.p->GetGlobalDepthOffsetClamp(), -0.25f);
    EXPECT_TRUE(r.p->GetLineAntiAliasingEnable());
}

TEST(RenderStateObjects, DepthStencilAndRasterPrivateBlocksAreAllocatedOnce)
{
    const int64_t before = tSTD::AllocTest::Outstanding();
    Owned<CDepthStencilState> d;
    Owned<CRasterState> r;
    ASSERT_EQ(CDepthStencilState::Create(d.p), 1u);
    ASSERT_EQ(CRasterState::Create(r.p), 1u);
    void* const dBlock = d.p->AllocatePrivateData(32);
    void* const rBlock = r.p->AllocatePrivateData(32);
    ASSERT_NE(dBlock, nullptr);
    ASSERT_NE(rBlock, nullptr);
    // As with the blend object, the larger second request returns the first block unchanged.
    EXPECT_EQ(d.p->AllocatePrivateData(256), dBlock);
    EXPECT_EQ(r.p->AllocatePrivateData(256), rBlock);
    EXPECT_EQ(d.p->GetPrivateData(), dBlock);
    EXPECT_EQ(r.p->GetPrivateData(), rBlock);
    // The objects are deleted by hand because the count must be read before the Owned destructors
    // run at the end of the test.
    CDepthStencilState::Delete(d.p);
    CRasterState::Delete(r.p);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}

TEST(RenderStateObjects, CreateAndPrivateBlocksUnderAllocationFailure)
{
    // Three objects and their three blocks.
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            // The holders stand outside the armed stretch and start null, so whichever objects a
            // run managed to create are released when the lambda returns.
            Owned<CBlendState> b;
            Owned<CDepthStencilState> d;
            Owned<CRasterState> r;
            point.Arm();
            // Elements of a braced list are evaluated left to right, so the allocations come in a
            // fixed order: blend, depth-stencil, raster, then the blocks in the same order. A
            // given failure point thus hits the same allocation on each pass.
            const RETVAL results[] = {CBlendState::Create(b.p), CDepthStencilState::Create(d.p),
                                      CRasterState::Create(r.p)};
            const bool made[] = {b.p != nullptr, d.p != nullptr, r.p != nullptr};
            // A block is requested only from an object that exists; for a missing object the entry
            // is null and must not be counted as a refused block.
            void* const blocks[] = {b.p ? b.p->AllocatePrivateData(16) : nullptr,
                                    d.p ? d.p->AllocatePrivateData(16) : nullptr,
                                    r.p ? r.p->AllocatePrivateData(16) : nullptr};
            // Disarming has to come before the checks, since one of them allocates a block again
            // and expects to get it. The result tells whether an allocation was refused in this
            // run.
            const bool fired = point.Disarm();
            unsigned int missing = 0;
            for (unsigned int i = 0; i < 3; ++i)
            {
                // Create returns 1 when it made the object and 8 when its allocation was refused,
                // in which case the pointer stays null.
                EXPECT_EQ(results[i], made[i] ? 1u : 8u) << i;
                // If the depth-stencil object is refused, made is {true, false, true} and the
                // results are 1, 8, 1. This line adds 1 for i = 1; the next adds nothing for it
                // because made[1] is false, so missing is 1. One refusal must cost exactly one
                // object or one block.
                missing += made[i] ? 0 : 1;
                missing += made[i] && blocks[i] == nullptr ? 1 : 0;
            }
            EXPECT_EQ(missing, fired ? 1u : 0u);
            // A refused block leaves the object able to get one later.
            if (b.p != nullptr && blocks[0] == nullptr)
            {
                EXPECT_EQ(b.p->GetPrivateData(), nullptr);
                EXPECT_NE(b.p->AllocatePrivateData(16), nullptr);
            }
            if (b.p != nullptr)
            {
                EXPECT_EQ(b.p->GetRefCount(), 1u);
            }
        });
    // The count fixes the number of allocations at one for each object and one for each block; an
    // extra allocation in Create would change it.
    EXPECT_EQ(failed, 6u);
}
