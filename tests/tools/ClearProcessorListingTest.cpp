// ClearProcessorListingTest.cpp: a clear end to end. A context made by the front end clears
// the colour and the depth of a 2D surface through its clear processor and is flushed; the
// command buffer the stand-in kernel received, read with the command listing, holds each clear's
// state and rectangle commands by name.
//
// The context's state processor is the family-7 one with the operations not built yet filled in
// (ListedStateProcessor): pipeline binding succeeds, and the state it sends is the command images
// of the current software state context that a draw needs (pipelined pointers, binding-table
// pointers, drawing rectangle, depth buffer, vertex elements), as its setters left them. The
// primitive processor is the Gen4 one, whose image a clear fills, sending that image with the
// rectangle-list topology (ListedPrimitiveProcessor). Everything else on the road is the real
// layer: the Gen4 clear processor with its shaders compiled by the front-end compiler, the
// state setters, the command transport, the vertex-fetch stream, the front end's flush and the
// stand-in kernel.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/api/CPrivateClearProcessor.h"
#include "GHAL3D/gen4/state/CGen4ClearProcessor.h"
#include "GHAL3D/gen4/state/CGen4PrimitiveProcessor.h"
#include "GHAL3D/gen4/state/CGen5_75StateProcessor.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/RoadContextFixture.h"
#include "tools/listing/CommandListing.h"

namespace
{
using namespace GHAL3D;

// The images SendState and SyncState write, with their direct-state dirty flags.
struct SImage
{
    size_t offset; // in G4HDL::S3DStateContext
    size_t size;
    unsigned int dirtyFlag;
};
const SImage kImages[] = {
    {offsetof(G4HDL::S3DStateContext, PipelinedPointers), sizeof(G4HDL::S3DStatePipelinedPointers),
     DIRECT_STATE_DIRTY_PIPELINED_POINTERS},
    {offsetof(G4HDL::S3DStateContext, BindingTablePointers),
     sizeof(G4HDL::S3DStateBindingTablePointers), DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS},
    {offsetof(G4HDL::S3DStateContext, DrawingRectangle), sizeof(G4HDL::S3DStateDrawingRectangle),
     DIRECT_STATE_DIRTY_DRAWING_RECTANGLE},
    {offsetof(G4HDL::S3DStateContext, DepthBuffer), sizeof(G4HDL::S3DStateDepthBuffer),
     DIRECT_STATE_DIRTY_DEPTH_BUFFER},
    {offsetof(G4HDL::S3DStateContext, VertexElements), sizeof(G4HDL::S3DStateVertexElements),
     DIRECT_STATE_DIRTY_VERTEX_ELEMENTS},
};

class ListedStateProcessor : public CGen5_75StateProcessor
{
public:
    explicit ListedStateProcessor(CContext* context) : CGen5_75StateProcessor(context) {}

    RETVAL BindPipeline() override { return RETVAL_SUCCESS; }
    RETVAL ValidateState() override { return RETVAL_SUCCESS; }
    unsigned int GetSendStateSize() const override { return Size(true); }
    unsigned int GetSyncStateSize() const override { return Size(false); }
    RETVAL SendState(unsigned char*& p) override { return Write(p, true); }
    RETVAL SyncState(unsigned char*& p) override { return Write(p, false); }

private:
    unsigned int Size(bool whole) const
    {
        const SGen4StateProcessorContext* context = CurrentSWStateContext();
        unsigned int size = 0;
        for (const SImage& image : kImages)
        {
            size += whole || context->IsDirectStateDirty(image.dirtyFlag)
                        ? static_cast<unsigned int>(image.size)
                        : 0;
        }
        return size;
    }
    RETVAL Write(unsigned char*& p, bool whole)
    {
        SGen4StateProcessorContext* context = CurrentSWStateContext();
        const unsigned char* images = reinterpret_cast<const unsigned char*>(&context->Hardware);
        for (const SImage& image : kImages)
        {
            if (whole || context->IsDirectStateDirty(image.dirtyFlag))
            {
                std::memcpy(p, images + image.offset, image.size);
                p += image.size;
            }
        }
        context->SetDirectStateDirtyFlags(0, 0);
        context->SetDirectStateDirtyFlags(1, 0);
        return RETVAL_SUCCESS;
    }
};

// The Gen4 primitive processor, whose sending is not built yet, sending its image as it stands
// with the rectangle-list topology (0x0F) in bits 14:10 of the header.
class ListedPrimitiveProcessor : public CGen4PrimitiveProcessor
{
public:
    explicit ListedPrimitiveProcessor(CContext* context) : CGen4PrimitiveProcessor(context) {}

    RETVAL SendPrimitive(unsigned char*& p) override
    {
        G4HDL::S3DPrimitive image = PrimitiveImage();
        image.DW[0] = (image.DW[0] & ~0x7C00u) | 0x0Fu << 10;
        std::memcpy(p, &image, sizeof(image));
        p += sizeof(image);
        return RETVAL_SUCCESS;
    }
    unsigned int GetPrimitiveSize() const override { return sizeof(G4HDL::S3DPrimitive); }
};

class ClearProcessorListingTest : public gfxtest::RoadContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::RoadContextTest::SetUp();
        m_hal->UseRealInterfaces();
        SInterfaceFactoryTable& table = m_hal->Table();
        table.stateProcessor =
            gfxtest::EveryFamilyRow<ListedStateProcessor, CPrivateStateProcessor, CContext>(
                "ListedStateProcessor");
        table.primitiveProcessor =
            gfxtest::EveryFamilyRow<ListedPrimitiveProcessor, CPrivatePrimitiveProcessor, CContext>(
                "ListedPrimitiveProcessor");
        // The family-7 clear processor is not built yet; its Gen4 base clears for it.
        table.clearProcessor =
            gfxtest::EveryFamilyRow<CGen4ClearProcessor, CPrivateClearProcessor, CContext>(
                "CGen4ClearProcessor");
        m_clearing = MakeContext(m_deep);
        ASSERT_NE(m_clearing, nullptr);
        PlatformKernel::ClearSubmittedBuffers();
    }

    // A registered 2D view of a new 64 by 32 surface in the format.
    unsigned int View(CContext* hal, unsigned int format)
    {
        CSurface2DResource* resource = nullptr;
        CSurface2DResource::Create(reinterpret_cast<void*>(0x100000), 0, 256,
                                   RESOURCE_ALLOCATION_TYPE_SURFACE,
                                   RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, 64, 32, 1, 1, 1,
                                   RESOURCE_SAMPLE_PATTERN_DEFAULT, 0, resource);
        CSurface2DState* state = nullptr;
        CSurface2DState::Create(static_cast<SURFACE_FORMAT>(format), 0, 64, 32, 0, 0, 0, 0, 0, 0,
                                resource, state);
        CSurface2DResource::Delete(resource);
        const unsigned int handle = hal->StateProcessor()->CreateSurfaceState(state);
        CSurface2DState::Delete(state);
        return handle;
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
    const unsigned int colourTarget = View(hal, 80);
    const unsigned int depthTarget = View(hal, 37);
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
    // The named commands in order, each clear with its whole state and its rectangle.
    std::vector<std::string> named;
    std::string primitive;
    for (const std::string& line : listing)
    {
        const size_t colon = line.find(':');
        if (line.compare(0, 4, "  0x") == 0 && colon != std::string::npos &&
            line.find("token") == std::string::npos && line.find("end") == std::string::npos)
        {
            named.push_back(line.substr(10, colon - 10));
            if (named.back() == "3D primitive")
            {
                primitive = line.substr(colon + 1);
            }
        }
    }
    const std::vector<std::string> oneClear = {"pipelined pointers", "binding-table pointers",
                                               "drawing rectangle",  "depth buffer",
                                               "vertex elements",    "3D primitive"};
    std::vector<std::string> expected = oneClear;
    expected.insert(expected.end(), oneClear.begin(), oneClear.end());
    EXPECT_EQ(named, expected) << ::testing::PrintToString(listing);
    // A rectangle list of three vertices, one instance.
    EXPECT_EQ(primitive, " 7b003c04 00000003 00000000 00000001 00000000 00000000");
    EXPECT_TRUE(buffers[0].ended);
}
} // namespace
