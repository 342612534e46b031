// Tests of the derivations that fold several API values into the unit descriptors: the colour
// calculator's blend, alpha-test, depth and stencil fields and the chroma-key kill flag, the
// point-width source, the scissor rectangles, the guard-band viewports and the statistics
// enables.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "support/Gen4PipelineStateFixture.h"
#include "tSTD/Numeric.h"
#include "support/PackedValue.h"

using namespace GHAL3D;

namespace
{
using Derivation = gfxtest::Gen4PipelineStateFixture;

// The shift is done in 64 bits because the indirect dirty flags use bits above 31, so a 32-bit one
// would lose them. n must stay below 64.
constexpr uint64_t Bit(unsigned int n)
{
    return uint64_t(1) << n;
}

// Both bit positions are inclusive and the result is shifted down to bit 0. Field(x, 10, 8) shifts
// by 8 and masks with 7. A full 32-bit field is not supported, since 1u would then be shifted by
// its own width.
uint32_t Field(uint32_t dword, unsigned int hi, unsigned int lo)
{
    return (dword >> lo) & ((1u << (hi - lo + 1)) - 1);
}

// ----- colour calculator -----

class ColorCalculator : public Derivation
{
protected:
    // Each test starts with a "greater" alpha test against 0.5. The reference is copied as raw
    // float bits, so no numeric conversion touches it on the way into the context.
    void SetUp() override
    {
        Derivation::SetUp();
        Ctx().Gen4.AlphaTestEnable = 1;
        Ctx().Gen4.AlphaTestFunction = RENDERSTATE_COMPARE_FUNCTION_GREATER;
        const float reference = 0.5f;
        std::memcpy(&Ctx().Gen4.AlphaReferenceValue, &reference, sizeof(reference));
    }
    // In these tests the field reads 5 while the fixed-function unit does the "greater" test and 0
    // when the unit's test is off, either because the kernel does it or because alpha testing is
    // disabled.
    uint32_t AlphaFunction() const { return Field(CC()[3], 10, 8); }
};

TEST_F(ColorCalculator, TwoRenderTargetsMoveTheAlphaTestIntoTheKernel)
{
    BindPixelShaderWriting({0});
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    EXPECT_EQ(AlphaFunction(), 5u);
    BindPixelShaderWriting({0, 1});
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    EXPECT_EQ(AlphaFunction(), 0u);
    // Going back to one target first removes the two-target reason for a zero, so the next zero
    // can only come from the enable.
    BindPixelShaderWriting({0});
    Ctx().Gen4.AlphaTestEnable = 0;
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    EXPECT_EQ(AlphaFunction(), 0u) << "alpha test off";
}

TEST_F(ColorCalculator, ASecondColourSourceMovesTheAlphaTestIntoTheKernel)
{
    BindPixelShaderWriting({0});
    Ctx().Gen4.ColorBlendEnables[0] = 1;
    Ctx().Gen4.ColorBlendSourceFactor = 15; // hardware 9
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    EXPECT_EQ(Field(CC()[3], 12, 12), 1u);
    EXPECT_EQ(Field(CC()[6], 28, 24), 9u);
    EXPECT_EQ(AlphaFunction(), 0u);
    // The factor stays at 15 on purpose. Only the blend enable changes, and the alpha test must
    // return to the fixed-function unit.
    Ctx().Gen4.ColorBlendEnables[0] = 0;
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    EXPECT_EQ(Field(CC()[3], 12, 12), 0u);
    EXPECT_EQ(AlphaFunction(), 5u) << "no blending: the factor is not read";
}

// Blending follows the enables of the usage indices the shader writes; the factors of a colour
// buffer without alpha read destination alpha as one.
TEST_F(ColorCalculator, BlendEnablesAndFactors)
{
    // The shader writes usage index 3 only, so enable 0 has no effect and enable 3 decides.
    BindPixelShaderWriting({3});
    Ctx().Gen4.ColorBlendEnables[0] = 1;
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    EXPECT_EQ(Field(CC()[3], 12, 12), 0u) << "target 0 is not written";
    Ctx().Gen4.ColorBlendEnables[3] = 1;
    Ctx().Gen4.ColorBlendSourceFactor = 6;      // destination alpha: hardware 4
    Ctx().Gen4.ColorBlendDestinationFactor = 7; // its inverse: hardware 20
    // The alpha factors differ from the colour factors, so a mix-up between the two sets of fields
    // would show. API factor 10 becomes hardware 6, while 2 stays 2.
    Ctx().Gen4.IndependentAlphaBlendSourceFactor = 10;
    Ctx().Gen4.IndependentAlphaBlendDestinationFactor = 2;
    Ctx().Gen4.IndependentAlphaBlendFunction = 3;
    Ctx().Gen4.IndependentAlphaBlendEnable = 1;
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    EXPECT_EQ(Field(CC()[3], 12, 12), 1u);
    EXPECT_EQ(Field(CC()[3], 13, 13), 1u);
    EXPECT_EQ(Field(CC()[6], 28, 24), 4u);
    EXPECT_EQ(Field(CC()[6], 23, 19), 20u);
    EXPECT_EQ(Field(CC()[5], 11, 7), 6u);
    EXPECT_EQ(Field(CC()[5], 6, 2), 2u);
    EXPECT_EQ(Field(CC()[5], 14, 12), 3u);
    // The API factors are left as they were and only the derived fields change: source 4 becomes 1
    // and destination 20 becomes 17. The alpha destination factor 2 does not depend on destination
    // alpha and keeps its value.
    Ctx().Gen4.ColorBuffersWithoutAlpha = 1;
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    EXPECT_EQ(Field(CC()[6], 28, 24), 1u) << "6 reads as 1 (one)";
    EXPECT_EQ(Field(CC()[6], 23, 19), 17u) << "7 reads as 0 (zero)";
    EXPECT_EQ(Field(CC()[5], 11, 7), 17u) << "10 reads as 0";
    EXPECT_EQ(Field(CC()[5], 6, 2), 2u);
}

TEST_F(ColorCalculator, TheReferenceFollowsTheFirstWrittenTargetsFormat)
{
    BindPixelShaderWriting({1});
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    // 0.5 x 255 is 127.5, and the expected 127 shows that the fraction is dropped rather than
    // rounded up.
    EXPECT_EQ(CC()[7], 127u) << "no colour buffer: 0.5 x 255";
    EXPECT_EQ(Field(CC()[3], 15, 15), 0u);
    ColorBuffer(0, 5); // a float format, but not the written target
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    EXPECT_EQ(CC()[7], 127u);
    // Now the written target has the float format, so the reference goes out as the bits of 0.5f,
    // and bit 15 of dword 3 and AlphaTestFormat both switch to 1.
    ColorBuffer(1, 5);
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    EXPECT_EQ(CC()[7], tSTD::FloatBits(0.5f));
    EXPECT_EQ(Field(CC()[3], 15, 15), 1u);
    EXPECT_EQ(PackedValue(Ctx().Gen4.AlphaTestFormat), 1u);
    // Returning to a format that is not float must undo the previous result, which shows that the
    // format flag is derived again on each call instead of only being set.
    ColorBuffer(1, 88);
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    EXPECT_EQ(CC()[7], 127u);
    EXPECT_EQ(PackedValue(Ctx().Gen4.AlphaTestFormat), 0u);
}

TEST_F(ColorCalculator, ChromaKeyedSamplersKillPixels)
{
    // The shader writes no target and declares sampler slot 2 only, so the kill flag depends on
    // that slot's chroma-key mode.
    BindPixelShader({}, {2});
    BindSampler(2, true, 1, false, 0);
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    EXPECT_EQ(Ctx().Gen4.ChromaKeyKill, 1u);
    BindSampler(2, true, 2, false, 0);
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    EXPECT_EQ(Ctx().Gen4.ChromaKeyKill, 0u) << "mode 2 does not kill";
    // Slot 2 still holds mode 2, which does not kill, so a set flag here could only come from the
    // undeclared slot 3.
    BindSampler(3, true, 0, false, 0);
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    EXPECT_EQ(Ctx().Gen4.ChromaKeyKill, 0u) << "slot 3 is not declared";
}

TEST_F(ColorCalculator, DepthAndStencilAreWrittenWithoutAPixelShader)
{
    // The flag starts at 1 so that the later zero proves the derivation clears it when no pixel
    // shader is bound.
    Ctx().Gen4.ChromaKeyKill = 1;
    Ctx().Gen4.DepthTestEnable = 1;
    Ctx().Gen4.DepthTestFunction = 4;
    Ctx().Gen4.DepthWriteEnable = 1;
    Ctx().Gen4.StencilWriteEnable = 1;
    CC()[0] |= 1u << 22; // a stencil operation that writes (family 7 reads it)
    // Dword 2 is emptied first, so the depth bits checked below must have been written by the
    // call.
    CC()[2] = 0;
    // Flags left by the setup are dropped, so a dirty colour calculator can only be the work of
    // the next call.
    Ctx().SetIndirectStateDirtyFlags(0);
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    EXPECT_EQ(Ctx().Gen4.ChromaKeyKill, 0u);
    EXPECT_EQ(Field(CC()[2], 15, 15), 1u);
    EXPECT_EQ(Field(CC()[2], 14, 12), 4u);
    EXPECT_EQ(Field(CC()[2], 11, 11), 1u);
    EXPECT_EQ(Field(CC()[0], 18, 18), 1u);
    EXPECT_TRUE(Ctx().IsIndirectStateDirty(INDIRECT_STATE_DIRTY_COLOR_CALCULATOR));
    // With identical inputs the second call must leave the flags at zero, so a unit is marked only
    // when its contents differ and not on each derivation.
    Ctx().SetIndirectStateDirtyFlags(0);
    ASSERT_EQ(SP().SetColorCalculatorState(), 1u);
    EXPECT_EQ(Ctx().GetIndirectStateDirtyFlags(), 0u) << "nothing changed";
}

// ----- point width -----

TEST_F(Derivation, PointsTakeTheirWidthFromTheVerticesUnlessOverridden)
{
    // This is a reference, not a copy, so the lambda reads the dword as it stands after each
    // derivation.
    uint32_t& sf7 = Ctx().Hardware.StripsFansUnit.DW[7];
    // Runs the derivation, checks that hardware bit 11 agrees with the context's flag and returns
    // that flag. It uses EXPECT because the fatal ASSERT macros return void and would not compile
    // in a lambda that returns a value.
    const auto fromState = [&]()
    {
        EXPECT_EQ(SP().SetPointWidthState(), 1u);
        EXPECT_EQ(Field(sf7, 11, 11), Ctx().Gen4.PointWidthFromState);
        return Ctx().Gen4.PointWidthFromState != 0;
    };
    Ctx().Gen4.PointSizeSource = 0;
    PointSizeElement(true);
    EXPECT_FALSE(fromState());
    // The override wins even though the vertices carry a size.
    Ctx().Gen4.DefaultPointWidthOverrideEnable = 1;
    EXPECT_TRUE(fromState());
    Ctx().Gen4.DefaultPointWidthOverrideEnable = 0;
    Ctx().Gen4.PointSizeSource = 2;
    EXPECT_TRUE(fromState()) << "triangles";
    Ctx().Gen4.PointSizeSource = 0;
    PointSizeElement(false);
    EXPECT_TRUE(fromState()) << "nothing carries a size";
    // The vertex element still has no size here, so the shader output alone is enough to take the
    // width from the vertices.
    BindVertexShader({{1, SHADER_USAGE_POINT_SIZE, SHADER_MASK_X}});
    EXPECT_FALSE(fromState()) << "the vertex shader writes it";
    // The override also beats a size written by the vertex shader.
    Ctx().Gen4.DefaultPointWidthOverrideEnable = 1;
    EXPECT_TRUE(fromState());
}

// ----- scissors -----

TEST_F(Derivation, ScissorsComeFromTheAPIOrTheViewports)
{
    G4HDL::S3DStateContext& hw = Ctx().Hardware;
    // Unpacks a hardware scissor as left, top, right, bottom. Dword 6 holds the minimum corner and
    // dword 7 the maximum, each with x in the low half and y in the high half.
    const auto rect = [&](unsigned int v)
    {
        const uint32_t* dw = hw.StripsFansViewport[v].DW;
        return std::vector<uint32_t>{dw[6] & 0xFFFF, dw[6] >> 16, dw[7] & 0xFFFF, dw[7] >> 16};
    };
    // The enable bit is cleared beforehand so that finding it set afterwards proves the derivation
    // turned it on.
    hw.StripsFansUnit.DW[6] &= ~(1u << 17);
    Ctx().SetIndirectStateDirtyFlags(0);
    ASSERT_EQ(SP().SetScissorRectangleState(), 1u);
    for (unsigned int v = 0; v < 16; ++v)
    {
        // The minimum corner (1, 1) lies beyond the maximum (0, 0), which makes the rectangle
        // empty.
        EXPECT_EQ(rect(v), (std::vector<uint32_t>{1, 1, 0, 0})) << "nothing rasterized";
    }
    EXPECT_EQ(Field(hw.StripsFansUnit.DW[6], 17, 17), 1u);
    // Bits 32 to 47 correspond to the sixteen viewports rewritten above, and bit 3 goes with the
    // changed enable in the strips-and-fans unit.
    EXPECT_EQ(Ctx().GetIndirectStateDirtyFlags(), 0xFFFFull << 32 | Bit(3));

    // Enabling the depth test gives the rasterizer work to do, so the scissors now follow the
    // viewports instead of being empty.
    Ctx().Gen4.DepthTestEnable = 1;
    SViewport vp{};
    vp.x = 10;
    vp.y = 20;
    vp.width = 100;
    vp.height = 50;
    std::memcpy(&Ctx().Gen4.Viewports[4], &vp, sizeof(vp));
    // Only x and width change, so viewport 5 keeps y 20 and height 50. Its left edge of -5 is
    // raised to 0, and its right edge, -5 + 70000 - 1 = 69994, is held to 65535.
    vp.x = -5;
    vp.width = 70000;
    std::memcpy(&Ctx().Gen4.Viewports[5], &vp, sizeof(vp));
    ASSERT_EQ(SP().SetScissorRectangleState(), 1u);
    // The far corner is inclusive: 10 + 100 - 1 = 109 and 20 + 50 - 1 = 69.
    EXPECT_EQ(rect(4), (std::vector<uint32_t>{10, 20, 109, 69}));
    EXPECT_EQ(rect(5), (std::vector<uint32_t>{0, 20, 0xFFFF, 69})) << "held to 16 bits";
    // Viewport 6 was never set: its far corners (0 + 0 - 1) are truncated to 16 bits, so the
    // scissor is the whole surface, not pixel (0, 0).
    EXPECT_EQ(rect(6), (std::vector<uint32_t>{0, 0, 0xFFFF, 0xFFFF})) << "an empty viewport";

    Ctx().Gen4.ScissorRectangleEnable = 1;
    const SRectangle<unsigned int> s{3, 40, 7, 80}; // left, right, top, bottom
    std::memcpy(&Ctx().Gen4.ScissorRectangles[4], &s, sizeof(s));
    ASSERT_EQ(SP().SetScissorRectangleState(), 1u);
    // API rectangles are copied without subtracting one, only reordered. The viewport does not
    // narrow them: left is 3 although viewport 4 begins at 10.
    EXPECT_EQ(rect(4), (std::vector<uint32_t>{3, 7, 40, 80}));
}

// ----- guard band -----

class GuardBand : public Derivation
{
protected:
    // Bit 26 turns the guard-band test on. Bit 29 is cleared so that the clipper viewport takes
    // the normalised extents rather than the API ones.
    void SetUp() override
    {
        Derivation::SetUp();
        Tests() |= 1u << 26;
        Tests() &= ~(1u << 29);
        // Drawing rectangle 0..100 by 0..50.
        Ctx().Hardware.DrawingRectangle.DW[1] = 0;
        Ctx().Hardware.DrawingRectangle.DW[2] = 50u << 16 | 100u;
        // The order is left, right, top, bottom, the same as in the vectors compared below.
        const float band[4] = {-100.0f, 300.0f, -50.0f, 75.0f};
        std::memcpy(Ctx().Gen4.GuardBand[0], band, sizeof(band));
    }
    // Returns a reference into the context, so tests can both change and read the clipper's test
    // bits.
    uint32_t& Tests() const { return Ctx().Hardware.ClipperUnit.DW[5]; }
    std::vector<float> Viewport(unsigned int v) const
    {
        float f[4];
        std::memcpy(f, Ctx().Hardware.ClipperViewport[v].DW, sizeof(f));
        return std::vector<float>(f, f + 4);
    }
    // Reads the context's own extents, which stay normalised even when the clipper viewport
    // receives the raw API values.
    std::vector<float> Extents(unsigned int v) const
    {
        float f[4];
        std::memcpy(f, Ctx().Gen4.ClipperViewportExtents[v], sizeof(f));
        return std::vector<float>(f, f + 4);
    }
};

TEST_F(GuardBand, ExtentsAreNormalisedToTheDrawingRectangle)
{
    ASSERT_EQ(SP().SetGuardbandExtentsState(), 1u);
    // Half extents 50 and 25: (-100 - 50) / 50, (300 - 50) / 50, (-50 - 25) / 25, (75 - 25) / 25.
    EXPECT_EQ(Viewport(0), (std::vector<float>{-3.0f, 5.0f, -3.0f, 2.0f}));
    EXPECT_EQ(Extents(0), Viewport(0));
    Tests() |= 1u << 29;
    ASSERT_EQ(SP().SetGuardbandExtentsState(), 1u);
    EXPECT_EQ(Viewport(0), (std::vector<float>{-100.0f, 300.0f, -50.0f, 75.0f}))
        << "API position space: the extents unchanged";
    EXPECT_EQ(Extents(0), (std::vector<float>{-3.0f, 5.0f, -3.0f, 2.0f}));
}

TEST_F(GuardBand, WithoutTheTestViewportZeroLetsEverythingThrough)
{
    Tests() &= ~(1u << 26);
    // The sixteen bytes are the four floats of viewport 1. Zeroing them shows that without the
    // test only viewport 0 is written and this one is left alone.
    std::memset(Ctx().Hardware.ClipperViewport[1].DW, 0, 16);
    ASSERT_EQ(SP().SetGuardbandExtentsState(), 1u);
    EXPECT_EQ(Viewport(0), (std::vector<float>{-1.0f, 1.0f, -1.0f, 1.0f}));
    EXPECT_EQ(Viewport(1), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(GuardBand, ADegenerateDrawingRectangleGivesTheGuardBandOffViewport)
{
    for (uint32_t right : {0u, 100u})
    {
        SCOPED_TRACE(right);
        // The first pass gives a width of 0 with height 50, the second a width of 100 with height
        // 0. Either would make one of the half extents used as divisors zero.
        Ctx().Hardware.DrawingRectangle.DW[2] = (right == 0 ? 50u : 0u) << 16 | right;
        ASSERT_EQ(SP().SetGuardbandExtentsState(), 1u);
        for (unsigned int v = 0; v < 16; ++v)
        {
            EXPECT_EQ(Viewport(v), (std::vector<float>{-1.0f, 1.0f, -1.0f, 1.0f})) << v;
            EXPECT_EQ(Extents(v), Viewport(v));
        }
    }
}

TEST_F(GuardBand, TriangleStripsAreNeverXYTested)
{
    Ctx().Gen4.ClipViewportXYTestEnable = 1;
    // The last-sent copy already has the XY test on, so deriving the same bit for topology 10 must
    // not mark the clipper, whereas the topologies below clear the bit and must mark it.
    LastSent().Hardware.ClipperUnit.DW[5] |= 1u << 28;
    Ctx().SetIndirectStateDirtyFlags(0);
    Topology(10);
    ASSERT_EQ(SP().SetGuardbandExtentsState(), 1u);
    EXPECT_EQ(Field(Tests(), 28, 28), 1u);
    EXPECT_EQ(Ctx().GetIndirectStateDirtyFlags(), 0u) << "as last sent";
    for (unsigned int t : {12u, 13u, 14u})
    {
        Topology(t);
        ASSERT_EQ(SP().SetGuardbandExtentsState(), 1u);
        EXPECT_EQ(Field(Tests(), 28, 28), 0u) << t;
        EXPECT_TRUE(Ctx().IsIndirectStateDirty(INDIRECT_STATE_DIRTY_CLIPPER));
    }
}

// ----- statistics -----

// Mode 0x1FF with the enable sets every target; switching the enable off clears them and marks
// each unit once (and the vertex-fetch command).
TEST_F(Derivation, StatisticsOnAndOffMarkEveryUnitOnce)
{
    for (unsigned int family : {3u, 4u})
    {
        SCOPED_TRACE(family);
        // Each family gets its own harness, so nothing carries over from the fixture's context or
        // from the previous pass.
        gfxtest::Gen4StateProcessorHarness h(family);
        ASSERT_EQ(h.Create(), 1u);
        SGen4StateProcessorContext& c = *h.StateProcessor()->CurrentSWStateContext();
        G4HDL::S3DStateContext& hw = c.Hardware;
        c.Gen4.StatisticsEnable = 1;
        c.Gen4.StatisticsMode = 0x1FF;
        ASSERT_EQ(h.StateProcessor()->SetStatisticsState(), 1u);
        EXPECT_EQ(Field(hw.VertexFetchStatistics.DW[0], 0, 0), 1u);
        EXPECT_EQ(Field(hw.VertexShaderUnit.DW[4], 10, 10), 1u);
        EXPECT_EQ(Field(hw.GeometryShaderUnit.DW[4], 10, 10), 1u);
        // The clipper has two statistics bits, so full enabling reads as 3.
        EXPECT_EQ(Field(hw.ClipperUnit.DW[4], 10, 9), 3u);
        EXPECT_EQ(Field(hw.StripsFansUnit.DW[4], 10, 10), 1u);
        EXPECT_EQ(Field(hw.WindowerUnit.DW[4], 0, 0), 1u);
        EXPECT_EQ(Field(hw.ColorCalculatorUnit.DW[5], 15, 15), 1u);
        // Both sets of flags are cleared between the two halves, so the checks below see only what
        // switching off marks.
        c.SetIndirectStateDirtyFlags(0);
        c.SetDirectStateDirtyFlags(0, 0);
        c.Gen4.StatisticsEnable = 0;
        ASSERT_EQ(h.StateProcessor()->SetStatisticsState(), 1u);
        // The six low bits stand for the vertex shader, geometry shader, clipper, strips-and-fans,
        // windower and colour calculator units. Vertex fetch is tracked among the direct flags
        // instead.
        EXPECT_EQ(c.GetIndirectStateDirtyFlags(), 0x3Fu);
        EXPECT_EQ(c.GetDirectStateDirtyFlags(0), Bit(DIRECT_STATE_DIRTY_VERTEX_FETCH_STATISTICS));
        EXPECT_EQ(Field(hw.ClipperUnit.DW[4], 10, 9), 0u);
        EXPECT_EQ(Field(hw.ColorCalculatorUnit.DW[5], 15, 15), 0u);
    }
}
} // namespace

namespace
{
// Through pipeline binding: a drawing rectangle without width normalises nothing.
TEST_F(GuardBand, BindingWithADegenerateDrawingRectangleLetsEverythingThrough)
{
    Ctx().Hardware.DrawingRectangle.DW[2] = 50u << 16;
    // The assignment replaces the whole dirty mask, leaving the guard band as the only Gen4 state
    // requested before the bind.
    Ctx().Gen4.Gen4DirtyFlags = Bit(GEN4_DIRTY_CLIP_GUARD_BAND);
    SP().BindPipeline();
    for (unsigned int v = 0; v < 16; ++v)
    {
        EXPECT_EQ(Viewport(v), (std::vector<float>{-1.0f, 1.0f, -1.0f, 1.0f})) << v;
    }
    EXPECT_EQ(Field(Ctx().Hardware.StripsFansUnit.DW[6], 17, 17), 1u) << "the scissor enable";
}
} // namespace
