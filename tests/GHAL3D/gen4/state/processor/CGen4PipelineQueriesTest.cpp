// Tests of the pipeline queries: which kernels a draw needs (geometry, clipper, vertex, setup,
// pixel), the class the rasterizer sees, second-source blending, the constant buffers of the
// pixel kernel, colour buffers without alpha, the IZ table fields and the viewport images.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/Gen4PipelineStateFixture.h"

using namespace GHAL3D;

namespace
{
using PipelineQueries = gfxtest::Gen4PipelineStateFixture;

TEST_F(PipelineQueries, QuadsNeedAGeometryKernelAndReachTheRasterizerAsTriangles)
{
    Topology(17);
    EXPECT_TRUE(SP().HasGeometryShaderKernelProgram());
    EXPECT_EQ(SP().GetRasterizerGeometryType(), 2u) << "through the polygon";
    Topology(10);
    EXPECT_FALSE(SP().HasGeometryShaderKernelProgram());
    Topology(9);
    EXPECT_TRUE(SP().HasGeometryShaderKernelProgram()) << "line loops";
    EXPECT_EQ(SP().GetRasterizerGeometryType(), 1u);
}

TEST_F(PipelineQueries, AStreamOutputDropsAdjacency)
{
    Topology(11);
    EXPECT_EQ(unsigned(SP().GetClipperPrimitiveTopology()), 11u);
    EXPECT_EQ(SP().GetRasterizerGeometryType(), 2u);
    BindStreamOutput();
    EXPECT_EQ(unsigned(SP().GetClipperPrimitiveTopology()), 10u);
    EXPECT_EQ(SP().GetRasterizerGeometryType(), 2u);
    EXPECT_TRUE(SP().HasGeometryShaderKernelProgram());
}

TEST_F(PipelineQueries, FillModesDecideWhatTrianglesBecomePointsWinning)
{
    Topology(10);
    const struct
    {
        unsigned int front, back, expected;
    } kRows[] = {{0, 0, 2}, {0, 2, 0}, {2, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 2, 0}, {2, 1, 0}};
    for (const auto& row : kRows)
    {
        Fill(row.front, row.back);
        EXPECT_EQ(SP().GetRasterizerGeometryType(), row.expected) << row.front << " " << row.back;
    }
    Topology(2);
    Fill(2, 2);
    EXPECT_EQ(SP().GetRasterizerGeometryType(), 1u) << "only triangles are filled";
}

TEST_F(PipelineQueries, TheClipperRunsForUnfilledTrianglesAndTestedVertices)
{
    Topology(10);
    Fill(0, 0);
    Ctx().Gen4.DepthTestEnable = 1;
    ClipperTests() &= ~((1u << 26) | (1u << 27));
    BindVertexShader({});
    EXPECT_FALSE(SP().HasClipperKernelProgram()) << "solid, no guard-band or Z test";
    ClipperTests() |= 1u << 27;
    EXPECT_TRUE(SP().HasClipperKernelProgram());
    EXPECT_TRUE(SP().HasClipperConstantURBBuffer());
    ClipperTests() &= ~(1u << 27);
    Fill(1, 0);
    EXPECT_TRUE(SP().HasClipperKernelProgram()) << "wireframe front faces";
    Topology(20);
    EXPECT_FALSE(SP().HasClipperKernelProgram()) << "rectangles never";
    Topology(10);
    Ctx().Gen4.DepthTestEnable = 0;
    EXPECT_FALSE(SP().HasClipperKernelProgram()) << "nothing rasterized";
    EXPECT_FALSE(SP().HasSetupKernelProgram());
    EXPECT_FALSE(SP().IsRasterizationEnabled());
}

TEST_F(PipelineQueries, OnlyPointsWithASizeNeedTheFixedVertexKernel)
{
    Topology(0);
    PointSizeElement(true);
    EXPECT_TRUE(SP().HasVertexShaderKernelProgram());
    Ctx().Gen4.DefaultPointWidthOverrideEnable = 1;
    EXPECT_FALSE(SP().HasVertexShaderKernelProgram()) << "the state's width";
    Ctx().Gen4.DefaultPointWidthOverrideEnable = 0;
    Topology(10);
    Fill(0, 0);
    EXPECT_FALSE(SP().HasVertexShaderKernelProgram());
    Fill(0, 2);
    EXPECT_TRUE(SP().HasVertexShaderKernelProgram()) << "triangles drawn as points";
    Topology(4);
    EXPECT_FALSE(SP().HasVertexShaderKernelProgram()) << "lines";
    Ctx().Gen4.DefaultDepthOverrideEnable = 1;
    EXPECT_TRUE(SP().HasVertexShaderKernelProgram());
    Ctx().Gen4.DefaultDepthOverrideEnable = 0;
    EXPECT_FALSE(SP().HasNoneNullVertexShaderKernelProgram());
    BindVertexShader({});
    EXPECT_TRUE(SP().HasVertexShaderKernelProgram());
    EXPECT_TRUE(SP().HasNoneNullVertexShaderKernelProgram());
}

TEST_F(PipelineQueries, SecondSourceFactorsAsTheColourCalculatorHoldsThem)
{
    const auto set = [&](bool blend, bool independent, uint32_t source, uint32_t destination,
                         uint32_t alphaSource, uint32_t alphaDestination)
    {
        uint32_t* cc = CC();
        cc[3] = (blend ? 1u << 12 : 0) | (independent ? 1u << 13 : 0);
        cc[6] = source << 24 | destination << 19;
        cc[5] = alphaSource << 7 | alphaDestination << 2;
    };
    set(true, false, 9, 1, 0, 0);
    EXPECT_TRUE(SP().GetDualSourceBlendingEnabled());
    set(true, false, 1, 26, 0, 0);
    EXPECT_TRUE(SP().GetDualSourceBlendingEnabled());
    set(false, true, 9, 10, 25, 26);
    EXPECT_FALSE(SP().GetDualSourceBlendingEnabled()) << "blending off";
    set(true, false, 1, 2, 25, 0);
    EXPECT_FALSE(SP().GetDualSourceBlendingEnabled()) << "alpha factors without independence";
    set(true, true, 1, 2, 0, 10);
    EXPECT_TRUE(SP().GetDualSourceBlendingEnabled());
    set(true, true, 8, 11, 24, 27);
    EXPECT_FALSE(SP().GetDualSourceBlendingEnabled());
}

TEST_F(PipelineQueries, ThePixelKernelReadsConstantsForFogAndMovedAlphaTests)
{
    EXPECT_FALSE(SP().HasPixelShaderConstantURBBuffer()) << "no pixel shader";
    Ctx().Gen4.FogEnable = 1;
    EXPECT_FALSE(SP().HasPixelShaderConstantURBBuffer());
    BindPixelShaderWriting({0, 1});
    EXPECT_TRUE(SP().HasPixelShaderConstantURBBuffer()) << "fog";
    EXPECT_TRUE(SP().HasConstantURBBuffer());
    Ctx().Gen4.FogEnable = 0;
    EXPECT_FALSE(SP().HasPixelShaderConstantURBBuffer()) << "no alpha test";
    Ctx().Gen4.AlphaTestEnable = 1;
    EXPECT_TRUE(SP().HasPixelShaderConstantURBBuffer()) << "two render targets";
    BindPixelShaderWriting({0});
    EXPECT_FALSE(SP().HasPixelShaderConstantURBBuffer());
    CC()[3] = 1u << 12;
    CC()[6] = 25u << 24;
    EXPECT_TRUE(SP().HasPixelShaderConstantURBBuffer()) << "a second colour source";
    EXPECT_TRUE(SP().HasPixelShaderKernelProgram());
    EXPECT_TRUE(SP().HasSetupKernelProgram());
}

TEST_F(PipelineQueries, ColourBuffersWithoutAlphaMustAllBeSo)
{
    EXPECT_FALSE(SP().HasNoAlphaColorBuffer()) << "no colour buffer";
    // API formats 90 and 85 are hardware 233 and 235; 88 is 192.
    ColorBuffer(0, 90);
    EXPECT_TRUE(SP().HasNoAlphaColorBuffer());
    ColorBuffer(3, 85);
    Api().colorBuffers[5] = 0xFFFFFFFFu;
    Api().colorBuffers[6] = 4000;
    EXPECT_TRUE(SP().HasNoAlphaColorBuffer()) << "invalid handles are skipped";
    ColorBuffer(7, 88);
    EXPECT_FALSE(SP().HasNoAlphaColorBuffer());
}

TEST_F(PipelineQueries, SimpleAnswers)
{
    Ctx().Gen4.DepthTestEnable = 1;
    EXPECT_TRUE(SP().GetDepthTestEnable());
    EXPECT_TRUE(SP().HasSetupKernelProgram());
    Ctx().Gen4.DepthTestEnable = 0;
    Ctx().Gen4.StencilTestEnable = 1;
    EXPECT_TRUE(SP().IsRasterizationEnabled());
    Ctx().Gen4.StencilTestEnable = 0;
    Ctx().Tail.DepthBufferResolveEnable = 1;
    EXPECT_TRUE(SP().IsRasterizationEnabled());
    EXPECT_FALSE(SP().HasGeometryShaderConstantURBBuffer());
    EXPECT_FALSE(SP().HasGetupKernelProgram());
    Api().shaders[SHADER_TYPE_PIXEL] = 0xFFFFFFFFu;
    EXPECT_FALSE(SP().HasPixelShaderKernelProgram()) << "set but invalid";
    EXPECT_EQ(SP().GetPipelineStatePointersCommandSize(), 28u);
    EXPECT_EQ(SP().GetDepthBufferCommandSize(), 24u);
    EXPECT_EQ(SP().GetClipperViewportSize(), 16u);
    EXPECT_EQ(SP().GetStripsFansViewportSize(), 32u);
    EXPECT_EQ(SP().GetColorCalculatorViewportSize(), 8u);
}

// Bits 1:0 the mode, then source depth, source depth to render target, destination depth and
// destination stencil, read from the processor's copy of the table.
TEST_F(PipelineQueries, TheIZTableFieldsAreTheBitsOfTheirEntry)
{
    for (unsigned int i = 0; i < 128; ++i)
    {
        const uint8_t e = SP().IzTable().Entry[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(SP().GetIZTableIzModeIsPromoted(i), (e & 3) == 0);
        EXPECT_EQ(SP().GetIZTableIzModeIsNonPromoted(i), (e & 3) == 1);
        EXPECT_EQ(SP().GetIZTableSourceDepthPresent(i), (e & 0x04) != 0);
        EXPECT_EQ(SP().GetIZTableSourceDepthToRenderTarget(i), (e & 0x08) != 0);
        EXPECT_EQ(SP().GetIZTableDestinationDepthPresent(i), (e & 0x10) != 0);
        EXPECT_EQ(SP().GetIZTableDestinationStencilPresent(i), (e & 0x20) != 0);
    }
}

TEST_F(PipelineQueries, ViewportImagesAndTheirDwords)
{
    G4HDL::S3DStateContext& hw = Ctx().Hardware;
    for (unsigned int d = 0; d < 8; ++d)
    {
        hw.StripsFansViewport[5].DW[d] = 0x500 + d;
    }
    for (unsigned int d = 0; d < 4; ++d)
    {
        hw.ClipperViewport[15].DW[d] = 0xC00 + d;
    }
    hw.ColorCalculatorViewport[2].DW[0] = 0xCC0;
    hw.ColorCalculatorViewport[2].DW[1] = 0xCC1;
    uint32_t out[9];
    std::memset(out, 0xEE, sizeof(out));
    SP().GetStripsFansViewport(5, out);
    EXPECT_EQ(std::memcmp(out, hw.StripsFansViewport[5].DW, 32), 0);
    EXPECT_EQ(out[8], 0xEEEEEEEEu);
    std::memset(out, 0xEE, sizeof(out));
    SP().GetClipperViewport(15, out);
    EXPECT_EQ(std::memcmp(out, hw.ClipperViewport[15].DW, 16), 0);
    EXPECT_EQ(out[4], 0xEEEEEEEEu);
    std::memset(out, 0xEE, sizeof(out));
    SP().GetColorCalculatorViewport(2, out);
    EXPECT_EQ(out[0], 0xCC0u);
    EXPECT_EQ(out[1], 0xCC1u);
    EXPECT_EQ(out[2], 0xEEEEEEEEu);
    EXPECT_EQ(SP().GetStripsFansViewportData(5, 7), 0x507u);
    EXPECT_EQ(SP().GetStripsFansViewportData(5, 8), 0u);
    EXPECT_EQ(SP().GetClipperViewportData(15, 3), 0xC03u);
    EXPECT_EQ(SP().GetClipperViewportData(15, 4), 0u);
    EXPECT_EQ(SP().GetColorCalculatorViewportData(2, 1), 0xCC1u);
    EXPECT_EQ(SP().GetColorCalculatorViewportData(2, 2), 0u);
    for (unsigned int d = 0; d < 7; ++d)
    {
        hw.PipelinedPointers.DW[d] = 0x700 + d;
    }
    SP().GetPipelineStatePointersCommand(out);
    EXPECT_EQ(std::memcmp(out, hw.PipelinedPointers.DW, 28), 0);
}
} // namespace
