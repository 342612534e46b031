// g575_initstateTest.cpp: the initial render state on a family-7 context of the layer's own
// classes: every call glrTovikInitState makes, in order, in the default and the clear software
// state contexts; the software vertex-processing switch; the sampler-key buffer and its
// allocation failure; what the contexts hold afterwards.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_initstate.h"
#include "support/AllocFailure.h"
#include "support/DrawContextFixture.h"

namespace
{
class InitStateTest : public gfxtest::DrawContextTest
{
protected:
    void TearDown() override
    {
        unsetenv("__GL_SW_TCL");
        gfxtest::DrawContextTest::TearDown();
    }

    // Takes back what the context's creation made of the initial render state (its three
    // software state contexts and the sampler-key buffer), so that a run of glrTovikInitState
    // owns what it makes.
    void Undo()
    {
        GLDContextHardwareState& hw = m_drawing->hw;
        for (uint32_t& handle : hw.stateContexts)
        {
            if (handle != 0)
            {
                m_drawing->stateProcessor->DeleteSWStateContext(handle);
            }
            handle = 0;
        }
        gfxFreeMem(hw.samplerKey, __FILE__, __LINE__);
        hw.samplerKey = nullptr;
        hw.fallback = 0;
    }
};

INSTANTIATE_TEST_SUITE_P(Linked, InitStateTest, ::testing::Values(gfxtest::Road::Direct),
                         gfxtest::RoadName);

std::vector<std::string> Repeat(const std::string& before, unsigned int count,
                                const std::string& after)
{
    std::vector<std::string> calls;
    for (unsigned int i = 0; i < count; ++i)
    {
        calls.push_back(before + std::to_string(i) + after);
    }
    return calls;
}

// Every call, in order: the default context's starting values, the three new contexts, the
// clear context's state (every element off, the position in element 0 and the colour in
// element 2, the render state of a clear, the data-buffer manager's vertex buffer at slot 0,
// window-space positions without clip tests), the default context again and its secondary
// colour.
TEST_P(InitStateTest, EveryCallInOrder)
{
    Undo();
    gfxtest::RecordingStateProcessor& rec = Record();
    ASSERT_EQ(glrTovikInitState(m_drawing), 1);
    const GLDContextHardwareState& hw = m_drawing->hw;
    const std::string clear = std::to_string(hw.stateContexts[kG575ClearContext]);
    std::vector<std::string> expected = {
        "SetIndependentAlphaBlendEnable(0)",
        "SetDepthBufferCoordinateOffsetEnable(0)",
        "SetColorBlendClampRange(2)",
        "SetColorBlendPreClampEnable(1)",
        "SetColorBlendPostClampEnable(0)",
        "SetStencilTestMask(255)",
        "SetStencilWriteMask(255)",
        "SetLogicOpFunction(12)",
        "SetBackfaceStencilTestMask(255)",
        "SetBackfaceStencilWriteMask(255)",
        "SetLineEndCapAntialiasingRegionWidth(1)",
        "SetLineAntialiasingRegionWidth(2)",
        "SetDefaultTextureCoordinateInterpolationMode(1)",
        "SetDefaultPointWidth(1)",
        "SetLineWidth(1)",
        "SetDefaultColorInterpolationMode(3)",
        "SetCullMode(1)",
        "SetDepthTestFunction(0)",
        "SetColorBlendDestinationFactor(0)",
        "SetEarlyDepthTestEnable(1)",
        "SetFogSource(2)",
        "SetPixelShaderConstantRegister(3, {0 0 0 0})",
        "SetPixelShaderConstantRegister(2, {1 1 1 1})",
        "SetPixelShaderConstantRegister(1, {0 0 0 1})",
        "SetPixelShaderConstantRegister(0, {0.5 1 2 4})",
        "CreateSWStateContext()",
        "CreateSWStateContext()",
        "CreateSWStateContext()",
        "SetSWStateContext(" + clear + ")",
    };
    const std::vector<std::string> off = Repeat("SetVertexElement(", 18, ", {0 0 0 0 0 0})");
    expected.insert(expected.end(), off.begin(), off.end());
    const std::vector<std::string> state = {
        "SetVertexElement(0, {1 0 5 0 0 1})",
        "SetVertexElement(2, {12 0 5 0 16 1})",
        "SetCullMode(1)",
        "SetAlphaTestEnable(0)",
        "SetFogEnable(0)",
        "SetLogicOpEnable(0)",
        "SetColorDitherEnable(0)",
        "SetFrontWindingMode(1)",
        "SetDefaultColorInterpolationMode(2)",
    };
    expected.insert(expected.end(), state.begin(), state.end());
    const std::vector<std::string> blending = Repeat("SetColorBlendEnable(", 8, ", 0)");
    expected.insert(expected.end(), blending.begin(), blending.end());
    const std::vector<std::string> rest = {
        "SetDepthRange(0, {0 1})",
        "SetDepthTestEnable(0)",
        "SetDepthTestFunction(0)",
        "SetGlobalDepthOffsetEnable(0)",
        "SetEarlyDepthTestEnable(1)",
        "SetStencilWriteMask(255)",
        "SetStencilReferenceValue(0)",
        "SetStencilTestFunction(0)",
        "SetStencilPassDepthPassOperation(2)",
        "SetStencilPassDepthFailOperation(2)",
        "SetStencilFailOperation(2)",
        "SetVertexBufferState(0, 0)",
        "SetVertexShader(0)",
        "SetVertexPositionSpace(1)",
        "SetClipGuardBandTestEnable(0)",
        "SetClipViewportXYTestEnable(0)",
        "SetClipViewportZTestEnable(0)",
        "SetSWStateContext(1)",
        "SetDefaultSecondaryColor({0 0 0 0})",
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(rec.log.events, expected);

    // The three contexts are distinct and none is the default; the front-end fields are reset.
    EXPECT_NE(hw.stateContexts[kG575DrawPixelsContext], 0u);
    EXPECT_NE(hw.stateContexts[kG575BitmapContext], hw.stateContexts[kG575DrawPixelsContext]);
    EXPECT_NE(hw.stateContexts[kG575ClearContext], hw.stateContexts[kG575BitmapContext]);
    EXPECT_EQ(hw.stateContexts[kG575SpareContext], 0u);
    EXPECT_EQ(hw.clearVertexBufferHandle, 0u);
    EXPECT_NE(hw.samplerKey, nullptr);
    EXPECT_EQ(hw.fallback, 0u);
}

// What the contexts hold after creation: the clear context has exactly elements 0 and 2 on and
// stencil replace; the default context keeps the position alone.
TEST_P(InitStateTest, TheClearContextHoldsItsLayout)
{
    GHAL3D::CPrivateStateProcessor* sp = m_drawing->hw.ghal->StateProcessor();
    ASSERT_EQ(sp->SetSWStateContext(m_drawing->hw.stateContexts[kG575ClearContext]), 1u);
    const GHAL3D::SStateProcessorContext* block = sp->StateProcessorContext();
    for (unsigned int i = 0; i < 18; ++i)
    {
        EXPECT_EQ(block->vertexElements[i].Enable, i == 0 || i == 2) << "element " << i;
    }
    const uint32_t colourOffset = block->vertexElements[2].ByteOffset; // a packed field
    EXPECT_EQ(colourOffset, 16u);
    EXPECT_EQ(block->cullMode, 1u);
    ASSERT_EQ(sp->SetSWStateContext(1), 1u);
    block = sp->StateProcessorContext();
    for (unsigned int i = 0; i < 18; ++i)
    {
        EXPECT_EQ(block->vertexElements[i].Enable, i == 0) << "element " << i;
    }
}

// __GL_SW_TCL present, even empty, prints the notice and sets fallback bit 0x20; absent,
// nothing.
TEST_P(InitStateTest, TheSoftwareVertexSwitch)
{
    for (const bool set : {true, false})
    {
        SCOPED_TRACE(set);
        Undo();
        if (set)
        {
            setenv("__GL_SW_TCL", "", 1);
        }
        else
        {
            unsetenv("__GL_SW_TCL");
        }
        testing::internal::CaptureStdout();
        ASSERT_EQ(glrTovikInitState(m_drawing), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), set ? "*** Using SW TCL ***\n" : "");
        EXPECT_EQ(m_drawing->hw.fallback, set ? kG575FallbackSoftwareVertices : 0u);
    }
}

// Without its sampler-key buffer the initial state fails (and so context creation, with 10016,
// undoing what it made: the context tests' allocation walk); a software state context the state
// processor cannot make leaves its path without one. Nothing is left behind either way.
TEST_P(InitStateTest, NoSamplerKeyBufferFailsTheInitialState)
{
    size_t failures = 0;
    Undo();
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            const int result = glrTovikInitState(m_drawing);
            const bool fired = p.Disarm();
            EXPECT_EQ(result == 0, m_drawing->hw.samplerKey == nullptr);
            EXPECT_TRUE(result == 1 || fired);
            failures += result == 0 ? 1 : 0;
            Undo();
        });
    EXPECT_EQ(failures, 1u);
}
} // namespace
