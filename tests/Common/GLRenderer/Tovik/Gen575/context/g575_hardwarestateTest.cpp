// g575_hardwarestateTest.cpp: the hardware state a context is created with, as the state
// processor holds it: the initial vertex layout and the position and clip settings, and the
// empty shader-id trace.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "support/RoadContextFixture.h"

namespace
{
using namespace GHAL3D;

class HardwareStateTest : public gfxtest::RoadContextTest
{
};

GFXTEST_INSTANTIATE_ROADS(HardwareStateTest);

// The family-7 state processor of a new context holds the position alone in element 0 of its
// default software state context (usage 1, four floats at offset 0, buffer 0), every other
// element off, and window-space positions.
TEST_P(HardwareStateTest, CreationProgramsThePositionAloneInElementZero)
{
    m_hal->Table() = DefaultInterfaceFactoryTable();
    GLDContextRec* ctx = MakeContext(m_deep);
    ASSERT_NE(ctx, nullptr);
    CPrivateStateProcessor* sp = ctx->hw.ghal->StateProcessor();
    const SStateProcessorContext* block = sp->StateProcessorContext();
    ASSERT_NE(block, nullptr);
    SVertexElement position = {};
    position.Usage = static_cast<SHADER_USAGE>(1);
    position.Format = static_cast<SURFACE_FORMAT>(5);
    position.Enable = true;
    EXPECT_EQ(block->vertexElements[0], position);
    const SVertexElement off = {};
    for (unsigned int i = 1; i < kVertexElementCount; ++i)
    {
        EXPECT_EQ(block->vertexElements[i], off) << "element " << i;
    }
    EXPECT_EQ(ctx->hw.enabledElementMask, 1u);
    EXPECT_EQ(ctx->hw.vertexSize, 16u);
    // The shader-id trace: no context id yet, no id gathered.
    EXPECT_EQ(ctx->hw.traceContextId, 0xFFFFFFFFu);
    EXPECT_EQ(ctx->hw.shaderIdCount, 0u);
    for (uint32_t id : ctx->hw.shaderIds)
    {
        EXPECT_EQ(id, 0xFFFFFFFFu);
    }
}

// The settings after the layout, in order, through the context's state processor (the layer
// doubles' state processor logs its setters by name).
TEST_P(HardwareStateTest, PositionsAreInWindowSpaceWithTheClipTestsOff)
{
    const auto* sp =
        dynamic_cast<const gfxtest::TestGenStateProcessor*>(m_ctx->hw.ghal->StateProcessor());
    ASSERT_NE(sp, nullptr);
    const std::vector<std::string> expected = {
        "SetVertexPositionSpace", "SetClipGuardBandTestEnable", "SetClipViewportXYTestEnable",
        "SetClipViewportZTestEnable"};
    std::vector<std::string> settings;
    for (const std::string& call : sp->calls)
    {
        if (call == "SetVertexPositionSpace" || call.rfind("SetClip", 0) == 0)
        {
            settings.push_back(call);
        }
    }
    EXPECT_EQ(settings, expected);
}
} // namespace
