// g575_pipelinetagTest.cpp: a pipeline tag of every Gen4 family, from the tag command to the wait,
// through the front end's GhalInterface into the stand-in kernel and its GPU timeline.
//
// A context of the hardware abstraction layer's own classes is made for each family on the
// GhalInterface of a front-end context (whose layer doubles leave its command buffer alone);
// the front end's token chain follows that context's transport. Its flush writes the tag
// command, and the front end records the command's write in the buffer's pipe-control info; when
// the stand-in GPU executes the buffer it stores the tag into the tag page, and only then is the
// tag complete.
#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_commandbuffer.h"
#include "GHAL3D/CContext.h"
#include "GHAL3D/FlushType.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "Platform/Kernel/PatchTokens.h"
#include "support/ContextFixture.h"
#include "support/WaitWatch.h"

namespace
{
using GHAL3D::PIPETAG;

class PipelineTagTest : public gfxtest::ContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::ContextTest::SetUp();
        ASSERT_TRUE(LayerDoubles());
        ASSERT_EQ(Create(&m_ctx, DeepFormat()), 0);
        m_frontEndLayer = m_ctx->hw.ghal;
        // The contexts made from here on are of the layer's own classes.
        m_hal->Table() = GHAL3D::DefaultInterfaceFactoryTable();
    }
    void TearDown() override
    {
        PlatformKernel::HoldCompletion(kServiceBase, false);
        if (m_ctx != nullptr)
        {
            // The family's context goes first: it gives its memory back through the front end.
            m_ctx->hw.ghal = m_frontEndLayer;
            m_ctx->commandTransport = m_frontEndLayer->CommandTransport();
            GHAL3D::CContext::Delete(m_layer.p);
            m_gld.gldDestroyContext(m_ctx);
        }
        gfxtest::ContextTest::TearDown();
    }

    // The context of the family on the front end's GhalInterface, its token chain started on
    // the context's current command buffer.
    void Make(unsigned int family)
    {
        m_ctx->hw.ghal = m_frontEndLayer;
        m_ctx->commandTransport = m_frontEndLayer->CommandTransport();
        GHAL3D::CContext::Delete(m_layer.p);
        ASSERT_EQ(gfxtest::CreateFrontEndContext(m_ctx->hw.ghalInterface, family, m_layer.p), 1u);
        // The front end reaches the family's layer, and its command transport, from now on.
        m_ctx->hw.ghal = m_layer.p;
        m_ctx->commandTransport = m_layer->CommandTransport();
        g575InitPackets(m_ctx);
    }
    // Stamps work with a new tag and flushes the buffer that carries it; the tag.
    PIPETAG FlushTaggedWork()
    {
        GHAL3D::CPrivateResourceManager* tags = m_layer->ResourceManager();
        tags->UpdatePipelineTag();
        const PIPETAG tag = tags->GetPipelineTag();
        EXPECT_EQ(m_layer->CommandTransport()->FlushCommandBuffer(GHAL3D::g_cInitFlushType,
                                                                  kGfxTokenEndFlush),
                  1u);
        g575InitPackets(m_ctx);
        return tag;
    }
    GHAL3D::CPrivateResourceManager& Tags() const { return *m_layer->ResourceManager(); }

    GLDContextRec* m_ctx = nullptr;
    GHAL3D::CContext* m_frontEndLayer = nullptr;
    gfxtest::OwnedContext m_layer;
};

INSTANTIATE_TEST_SUITE_P(Linked, PipelineTagTest, ::testing::Values(gfxtest::Road::Direct),
                         gfxtest::RoadName);

TEST_P(PipelineTagTest, EveryFamilysTagCompletesWhenTheGpuRunsItsBufferAndTheWaitEnds)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        ASSERT_NO_FATAL_FAILURE(Make(family));

        // Held: submitted, not yet executed, so not complete.
        ASSERT_TRUE(PlatformKernel::HoldCompletion(kServiceBase, true));
        const PIPETAG first = FlushTaggedWork();
        EXPECT_TRUE(Tags().IsTagDispatched(first));
        EXPECT_FALSE(Tags().IsTagComplete(first));
        ASSERT_TRUE(PlatformKernel::HoldCompletion(kServiceBase, false));
        EXPECT_TRUE(Tags().IsTagComplete(first)) << "the GPU stored the tag";
        if (!Tags().IsTagComplete(first))
        {
            continue; // the wait below would never end
        }
        EXPECT_EQ(Tags().WaitOnTagComplete(first), 1u);

        // A wait that spins while the GPU runs the buffer ends once it has.
        ASSERT_TRUE(PlatformKernel::HoldCompletion(kServiceBase, true));
        const PIPETAG second = FlushTaggedWork();
        ASSERT_GT(second, first);
        EXPECT_FALSE(Tags().IsTagComplete(second));
        gfxtest::WaitWatch gpu([] { PlatformKernel::HoldCompletion(kServiceBase, false); });
        EXPECT_EQ(Tags().WaitOnTagComplete(second), 1u);
        gpu.Returned();
        EXPECT_TRUE(gpu.Ran()) << "returned before the GPU ran the buffer";
        EXPECT_TRUE(Tags().IsTagComplete(second));
    }
}
} // namespace
