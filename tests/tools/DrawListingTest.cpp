// DrawListingTest.cpp: a draw end to end. A context made by the front end binds its pipeline,
// writes its state and one primitive of three vertices into the command buffer and is flushed;
// the command buffer the stand-in kernel received, read with the command listing, holds the
// state commands, the primitive command with its six dwords and the end token, in that order.
//
// The state processor is the family-7 one with the draw road's operations not built yet filled
// in (ListedStateProcessor.h); the primitive processor, the command processor, the command
// transport, the front end's flush and the stand-in kernel are the real ones.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivatePrimitiveProcessor.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/gen4/state/CGen4PrimitiveProcessor.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/ListedStateProcessor.h"
#include "support/RoadContextFixture.h"
#include "tools/listing/CommandListing.h"

namespace
{
using namespace GHAL3D;

constexpr PRIMITIVE_TOPOLOGY_TYPE kTriangleList = PRIMITIVE_TOPOLOGY_TYPE(10);

class DrawListingTest : public gfxtest::RoadContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::RoadContextTest::SetUp();
        m_hal->UseRealInterfaces();
        SInterfaceFactoryTable& table = m_hal->Table();
        table.stateProcessor =
            gfxtest::EveryFamilyRow<gfxtest::ListedStateProcessor, CPrivateStateProcessor,
                                    CContext>("ListedStateProcessor");
        table.primitiveProcessor = DefaultInterfaceFactoryTable().primitiveProcessor;
        table.commandProcessor = DefaultInterfaceFactoryTable().commandProcessor;
        m_drawing = MakeContext(m_deep);
        ASSERT_NE(m_drawing, nullptr);
        PlatformKernel::ClearSubmittedBuffers();
    }

    GLDContextRec* m_drawing = nullptr;
};

GFXTEST_INSTANTIATE_ROADS(DrawListingTest);

TEST_P(DrawListingTest, ThreeVerticesReachTheKernelAsStateThenThePrimitiveThenTheEndToken)
{
    CContext* hal = m_drawing->hw.ghal;
    ASSERT_NE(hal, nullptr);
    CPrivateStateProcessor* sp = hal->StateProcessor();
    CPrivatePrimitiveProcessor* primitive = hal->PrimitiveProcessor();
    ASSERT_NE(dynamic_cast<CGen4PrimitiveProcessor*>(primitive), nullptr);
    CPrivateCommandTransport* transport = hal->CommandTransport();

    // The draw as the front end runs it: topology and counts, the binding, the state and the
    // primitive in one reservation.
    sp->SetPrimitiveTopology(kTriangleList);
    primitive->SetAccessType(PRIMITIVE_ACCESS_SEQUENTIAL);
    primitive->SetStartVertex(0);
    primitive->SetVertexCount(3);
    ASSERT_EQ(sp->BindPipeline(), RETVAL_SUCCESS);
    ASSERT_EQ(sp->ValidateState(), RETVAL_SUCCESS);
    const unsigned int size = sp->GetSendStateSize() + primitive->GetPrimitiveSize();
    unsigned char* start = nullptr;
    ASSERT_EQ(transport->GetSpace(size, start), RETVAL_SUCCESS);
    unsigned char* position = start;
    ASSERT_EQ(sp->SendState(position), RETVAL_SUCCESS);
    const PIPETAG tag = hal->ResourceManager()->GetPipelineTag();
    ASSERT_EQ(primitive->SendPrimitive(position), RETVAL_SUCCESS);
    EXPECT_EQ(position, start + size);
    EXPECT_EQ(hal->ResourceManager()->GetPipelineTag(), tag + 1) << "the primitive's tag";
    transport->PutSpace(0);
    ASSERT_EQ(m_gld.gldFlush(m_drawing), 0);

    const std::vector<PlatformKernel::SubmittedBuffer> buffers = PlatformKernel::SubmittedBuffers();
    ASSERT_EQ(buffers.size(), 1u);
    ASSERT_TRUE(buffers[0].ended);
    const std::vector<std::string> listing = gfxlisting::ListBuffer(buffers[0], 0);
    const gfxtest::SNamedCommands named = gfxtest::NamedCommands(listing);
    std::vector<std::string> expected = gfxtest::kWholeState;
    expected.push_back("3D primitive");
    expected.push_back("pipe control"); // the flush's tag command
    EXPECT_EQ(named.names, expected) << ::testing::PrintToString(listing);
    // A sequential triangle list (code 4) of three vertices from 0, one instance.
    EXPECT_EQ(named.primitive, " 7b001004 00000003 00000000 00000001 00000000 00000000");
    // The end token closes the buffer, after every command.
    ASSERT_FALSE(listing.empty());
    size_t primitiveLine = listing.size();
    size_t endLine = listing.size();
    for (size_t i = 0; i < listing.size(); ++i)
    {
        if (listing[i].find("3D primitive") != std::string::npos)
        {
            primitiveLine = i;
        }
        if (listing[i].find("  end: ") != std::string::npos)
        {
            endLine = i;
        }
    }
    ASSERT_LT(primitiveLine, listing.size());
    ASSERT_LT(endLine, listing.size()) << ::testing::PrintToString(listing);
    EXPECT_LT(primitiveLine, endLine);
}
} // namespace
