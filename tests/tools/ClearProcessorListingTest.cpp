// ClearProcessorListingTest.cpp: a clear end to end. A context made by the front end clears
// the colour and the depth of a 2D surface through its clear processor and is flushed; the
// command buffer the stand-in kernel received, read with the command listing, holds each clear's
// state and rectangle commands by name.
//
// The context's state processor is the family-7 one with its binding, sync and send replaced
// (ListedStateProcessor.h says why): pipeline binding succeeds, and the state it sends is the
// command images of the current software state context that a draw needs, as its setters left
// them.
// Everything else on the road is the real layer: the Gen4 primitive processor, which sends the
// image a clear fills with the rectangle-list topology the clear sets, the family-7 clear
// processor with its shaders compiled by the front-end compiler, the state setters, the command
// processor, the command transport, the vertex-fetch stream, the front end's flush and the
// stand-in kernel.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/api/CPrivateClearProcessor.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/gen4/state/clear/CGen5_75ClearProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen4PrimitiveProcessor.h"
#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/ListedStateProcessor.h"
#include "support/RoadContextFixture.h"
#include "support/SurfaceViews.h"
#include "tools/listing/CommandListing.h"

namespace
{
using namespace GHAL3D;

class ClearProcessorListingTest : public gfxtest::RoadContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::RoadContextTest::SetUp();
        m_hal->UseRealInterfaces();
        SInterfaceFactoryTable& table = m_hal->Table();
        table.stateProcessor = gfxtest::EveryFamilyRow<gfxtest::ListedStateProcessor,
                                                       CPrivateStateProcessor, CContext>(
            "ListedStateProcessor");
        // The context's own primitive, clear and command processors: the built-in rows.
        table.primitiveProcessor = DefaultInterfaceFactoryTable().primitiveProcessor;
        table.clearProcessor = DefaultInterfaceFactoryTable().clearProcessor;
        table.commandProcessor = DefaultInterfaceFactoryTable().commandProcessor;
        m_clearing = MakeContext(m_deep);
        ASSERT_NE(m_clearing, nullptr);
        PlatformKernel::ClearSubmittedBuffers();
    }

    GLDContextRec* m_clearing = nullptr;
};

GFXTEST_INSTANTIATE_ROADS(ClearProcessorListingTest);

TEST_P(ClearProcessorListingTest, AColourAndADepthClearReachTheKernelAsStateAndRectangles)
{
    CContext* hal = m_clearing->hw.ghal;
    ASSERT_NE(hal, nullptr);
    CPrivateClearProcessor* clear = hal->ClearProcessor();
    ASSERT_NE(clear, nullptr);
    const unsigned int colourTarget = gfxtest::RegisterView(hal, 80);
    const unsigned int depthTarget = gfxtest::RegisterView(hal, 37);
    ASSERT_NE(colourTarget, 0u);
    ASSERT_NE(depthTarget, 0u);

    const unsigned int callers = hal->StateProcessor()->GetCurrentSWStateHandle();
    const float colour[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    ASSERT_EQ(clear->ClearRenderTarget(colourTarget, colour), RETVAL_SUCCESS);
    ASSERT_EQ(clear->ClearDepthBuffer(depthTarget, 1.0f, 0, true, false), RETVAL_SUCCESS);
    EXPECT_EQ(hal->StateProcessor()->GetCurrentSWStateHandle(), callers);
    ASSERT_EQ(m_gld.gldFlush(m_clearing), 0);

    const std::vector<PlatformKernel::SubmittedBuffer> buffers = PlatformKernel::SubmittedBuffers();
    ASSERT_EQ(buffers.size(), 1u);
    const std::vector<std::string> listing = gfxlisting::ListBuffer(buffers[0], 0);
    const gfxtest::SNamedCommands named = gfxtest::NamedCommands(listing);
    // Each clear with its whole state and its rectangle; the flush's pipe control last.
    std::vector<std::string> oneClear = gfxtest::kWholeState;
    oneClear.push_back("3D primitive");
    std::vector<std::string> expected = oneClear;
    expected.insert(expected.end(), oneClear.begin(), oneClear.end());
    expected.push_back("pipe control");
    EXPECT_EQ(named.names, expected) << ::testing::PrintToString(listing);
    const std::string primitive = named.primitive;
    // A rectangle list of three vertices, one instance.
    EXPECT_EQ(primitive, " 7b003c04 00000003 00000000 00000001 00000000 00000000");
    EXPECT_TRUE(buffers[0].ended);
}

TEST_P(ClearProcessorListingTest, ASeparateStencilCopyReachesTheKernelAsAFlushThenARectangleALayer)
{
    CContext* hal = m_clearing->hw.ghal;
    ASSERT_NE(hal, nullptr);
    CGen5_75ClearProcessor* clear = dynamic_cast<CGen5_75ClearProcessor*>(hal->ClearProcessor());
    ASSERT_NE(clear, nullptr) << "the family's own clear processor";
    for (unsigned int s = 0; s < CGen5_75ClearProcessor::STENCIL_SHADER_COUNT; ++s)
    {
        EXPECT_NE(clear->GetStencilShaderHandle(CGen5_75ClearProcessor::STENCIL_SHADER(s)), 0u)
            << "shader " << s << " compiled and registered";
    }
    // A 2D depth-stencil resource of two layers and a separate stencil buffer beside it (the
    // front end makes no such buffers, so this one has no memory: only its commands matter).
    CSurface2DResource* destination = nullptr;
    ASSERT_EQ(CSurface2DResource::Create(reinterpret_cast<void*>(0x100000), 0, 256,
                                         RESOURCE_ALLOCATION_TYPE_SURFACE,
                                         RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, 64, 32, 1, 2, 1,
                                         RESOURCE_SAMPLE_PATTERN_DEFAULT, 0, destination),
              RETVAL_SUCCESS);
    CPrivate2DResource* stencil = new CPrivate2DResource(
        hal->ResourceManager(), PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL, 64, 32, 64, 32, 1, 1, 0);
    ASSERT_NE(stencil, nullptr);
    stencil->Acquire();

    const unsigned int callers = hal->StateProcessor()->GetCurrentSWStateHandle();
    EXPECT_EQ(clear->SeparateStencilCopy(destination, 0, 0, 1, 32, stencil, destination),
              RETVAL_SUCCESS);
    EXPECT_EQ(hal->StateProcessor()->GetCurrentSWStateHandle(), callers);
    ASSERT_EQ(m_gld.gldFlush(m_clearing), 0);
    CPrivate2DResource::Delete(stencil);
    CSurface2DResource::Delete(destination);

    const std::vector<PlatformKernel::SubmittedBuffer> buffers = PlatformKernel::SubmittedBuffers();
    ASSERT_EQ(buffers.size(), 1u);
    const std::vector<std::string> listing = gfxlisting::ListBuffer(buffers[0], 0);
    // The copy's flush in a stream of its own, then each layer's draw; the front end's flush.
    std::vector<std::string> expected = gfxtest::kWholeState;
    expected.push_back("pipe control");
    for (int layer = 0; layer < 2; ++layer)
    {
        expected.insert(expected.end(), gfxtest::kWholeState.begin(), gfxtest::kWholeState.end());
        expected.push_back("3D primitive");
    }
    expected.push_back("pipe control");
    EXPECT_EQ(gfxtest::NamedCommands(listing).names, expected) << ::testing::PrintToString(listing);
    EXPECT_TRUE(buffers[0].ended);
}
} // namespace
