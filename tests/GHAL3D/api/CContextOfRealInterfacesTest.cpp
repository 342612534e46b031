// Tests of a whole context made of the real interfaces wherever they exist (resource manager,
// command transport, query processor layer, private state processor, vertex-fetch and
// constant-buffer streams; doubles for the family classes not built yet): creation end to end,
// one frame of copies, commands, a query and a flush, and destruction that leaves no allocation
// and no front-end memory behind; then the same under allocation failure and with every
// front-end call of creation refused in turn.
#include <cstring>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CGraphicsHeapManager.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivateConstantBufferStream.h"
#include "GHAL3D/api/CPrivateQueryProcessor.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/CPrivateVertexFetchStream.h"
#include "support/AllocFailure.h"
#include "support/HalContext.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;
using gfxtest::GhalCall;

namespace
{
// The state processor of HalContext, noting at its Finalize how many surface states are still
// registered: the constant-buffer stream, destroyed before it, must have deleted its 96.
size_t g_SurfaceStatesAtFinalize = 0;

class WatchedStateProcessor : public gfxtest::DoubleStateProcessor
{
public:
    explicit WatchedStateProcessor(CContext* context) : gfxtest::DoubleStateProcessor(context) {}
    void Finalize() override
    {
        g_SurfaceStatesAtFinalize = 0;
        for (unsigned int handle = 1; handle < m_SurfaceStates.Array().GetSize(); ++handle)
        {
            g_SurfaceStatesAtFinalize += GetSurfaceState(handle) != nullptr ? 1 : 0;
        }
        gfxtest::DoubleStateProcessor::Finalize();
    }
};

// Whether the object is of class T itself, not of a class derived from it.
template <class T, class U> bool IsExactly(const U* object)
{
    return object != nullptr && typeid(*object) == typeid(T);
}

// One frame on a complete context: vertex, index and constant copies, commands, an occlusion
// query into a buffer of the test's, and a flush. Returns the first failing result, or 1.
RETVAL Frame(gfxtest::HalContext& hal, CBufferState* queryBuffer)
{
    static const unsigned char vertices[256] = {1, 2, 3, 4};
    RETVAL result = hal.VertexFetch()->SetVertexBuffer(0, vertices, 32, 8, nullptr);
    if (Succeeded(result))
    {
        result = hal.VertexFetch()->SetIndexBuffer(vertices, static_cast<SURFACE_FORMAT>(61), 6,
                                                   nullptr);
    }
    if (Succeeded(result))
    {
        result =
            hal.ConstantBuffers()->SetConstantBuffer(SHADER_TYPE_VERTEX, 0, vertices, 4, nullptr);
    }
    unsigned char* p = nullptr;
    if (Succeeded(result))
    {
        result = hal.Transport()->GetSpace(64, p);
    }
    if (Succeeded(result))
    {
        std::memset(p, 0x3D, 64);
        hal.Transport()->PutSpace(0);
        const unsigned int handle = hal.StateProcessor()->CreateQueryBuffer(queryBuffer);
        hal.StateProcessor()->SetQueryBuffer(QUERY_TYPE_OCCLUSION, handle);
        result = hal.Transport()->SendOcclusionQuery(5);
    }
    if (Succeeded(result))
    {
        result = hal.Transport()->FlushCommandBuffer(g_cInitFlushType, 1);
    }
    return result;
}
} // namespace

TEST(CContextOfRealInterfaces, CreationRunsEndToEndAndDestructionLeavesNothingBehind)
{
    const int64_t before = tSTD::AllocTest::Outstanding();
    {
        gfxtest::HalContext hal;
        hal.doubles.Table().stateProcessor =
            gfxtest::EveryFamilyRow<WatchedStateProcessor, CPrivateStateProcessor, CContext>(
                "WatchedStateProcessor");
        ASSERT_EQ(hal.Create(), RETVAL_SUCCESS);
        CContext* context = hal.context.p;

        // The real classes where they exist.
        EXPECT_NE(dynamic_cast<gfxtest::LoggedResourceManager*>(context->ResourceManager()),
                  nullptr);
        EXPECT_TRUE(IsExactly<CPrivateCommandTransport>(context->CommandTransport()));
        EXPECT_TRUE(IsExactly<CPrivateVertexFetchStream>(context->VertexFetchStream()));
        EXPECT_TRUE(IsExactly<CPrivateConstantBufferStream>(context->ConstantBufferStream()));
        EXPECT_TRUE(IsExactly<gfxtest::LayerQueryProcessor>(context->QueryProcessor()));
        EXPECT_NE(context->QueryProcessor()->GraphicsHeapManager(), nullptr);
        EXPECT_TRUE(context->ResourceManager()->IsTagPageValid());
        EXPECT_EQ(hal.Transport()->GetCmdBufPtr(), hal.ghal.CurrentCommands());
        EXPECT_NE(hal.StateProcessor()->GetShaderCompiler(), nullptr);
        EXPECT_EQ(hal.Cache().CallsOf(gfxtest::CacheKind::SurfaceState).size(), 96u)
            << "the constant-buffer stream's states, created eighth";

        gfxtest::Ref<CBufferResource> queryMemory =
            gfxtest::MakeRef<CBufferResource>(reinterpret_cast<void*>(0x5000), 3u, 4096u, 0u);
        gfxtest::Ref<CBufferState> queryBuffer = gfxtest::MakeBufferState(queryMemory.get());
        ASSERT_EQ(Frame(hal, queryBuffer.get()), RETVAL_SUCCESS);

        // The frame's buffer: the commands, the query's two pipe-controls, the tag command,
        // then the end token.
        ASSERT_EQ(hal.ghal.Submitted().size(), 1u);
        const gfxtest::SubmittedCommandBuffer& submitted = hal.ghal.Submitted()[0];
        EXPECT_EQ(submitted.bytes[gfxtest::FakeGhalInterface::kHeaderSize], 0x3D);
        EXPECT_EQ(submitted.endOffset, 64u + 32u + 16u);
        EXPECT_EQ(hal.ResourceManager()->GetDispatchTag() + 1,
                  hal.ResourceManager()->GetPipelineTag());
        EXPECT_TRUE(hal.Transport()->IsCmdBufEmpty());

        // A second frame with the same copies, and the memory-pressure hooks on the whole.
        ASSERT_EQ(Frame(hal, queryBuffer.get()), RETVAL_SUCCESS);
        context->FreeSystemMemory();
        context->FreeVideoMemory();

        g_SurfaceStatesAtFinalize = 1000;
        hal.Destroy();
        EXPECT_EQ(g_SurfaceStatesAtFinalize, 0u)
            << "the constant-buffer stream deleted its handles before the state processor went";
        EXPECT_EQ(hal.ghal.LiveAllocations(), 0u) << "no front-end memory left";
        EXPECT_EQ(hal.ghal.BadReleases(), 0u);
        EXPECT_EQ(queryMemory->GetRefCount(), 2u) << "the test's and its view's";
    }
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}

TEST(CContextOfRealInterfaces, CreationAndAFrameUnderAllocationFailure)
{
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            gfxtest::HalContext hal;
            gfxtest::Ref<CBufferResource> queryMemory =
                gfxtest::MakeRef<CBufferResource>(reinterpret_cast<void*>(0x5000), 3u, 4096u, 0u);
            gfxtest::Ref<CBufferState> queryBuffer = gfxtest::MakeBufferState(queryMemory.get());
            point.Arm();
            RETVAL result = hal.Create();
            if (Succeeded(result))
            {
                result = Frame(hal, queryBuffer.get());
            }
            const bool fired = point.Disarm();
            if (!fired || hal.doubles.MadeUpForAFailure())
            {
                EXPECT_EQ(result, RETVAL_SUCCESS);
            }
            else
            {
                // A failure during creation leaves no context; during the frame the
                // operation that met it answers 8, or a refused query-buffer handle 2.
                EXPECT_TRUE(result == RETVAL_SUCCESS || result == 8u || result == 2u) << result;
                if (hal.context.p == nullptr)
                {
                    EXPECT_EQ(result, 8u);
                }
            }
            hal.Destroy();
            EXPECT_EQ(hal.ghal.LiveAllocations(), 0u);
            EXPECT_EQ(hal.ghal.BadReleases(), 0u);
        });
    EXPECT_GT(failures, 300u) << "every interface's allocations were failed";
}

TEST(CContextOfRealInterfaces, EveryRefusedFrontEndCallOfCreationLeavesNothingBehind)
{
    // How often creation makes each call when nothing is refused.
    unsigned int counts[static_cast<unsigned int>(GhalCall::Count)] = {};
    {
        gfxtest::HalContext hal;
        ASSERT_EQ(hal.Create(), RETVAL_SUCCESS);
        for (unsigned int c = 0; c < static_cast<unsigned int>(GhalCall::Count); ++c)
        {
            counts[c] = hal.ghal.CountOf(static_cast<GhalCall>(c));
        }
    }
    EXPECT_GE(counts[static_cast<unsigned int>(GhalCall::GetCommandBuffer)], 1u);
    EXPECT_GE(counts[static_cast<unsigned int>(GhalCall::AllocatePipeControlPage)], 1u);
    EXPECT_GE(counts[static_cast<unsigned int>(GhalCall::AllocateHeap)], 1u);
    for (unsigned int c = 0; c < static_cast<unsigned int>(GhalCall::Count); ++c)
    {
        for (unsigned int n = 1; n <= counts[c]; ++n)
        {
            const GhalCall call = static_cast<GhalCall>(c);
            SCOPED_TRACE(testing::Message() << "call kind " << c << ", refused at " << n);
            const int64_t before = tSTD::AllocTest::Outstanding();
            {
                gfxtest::HalContext hal;
                hal.ghal.RefuseNth(call, n);
                const RETVAL result = hal.Create();
                if (call == GhalCall::GetCommandBuffer)
                {
                    // Not reported: the transport answers 4 until a flush gets a buffer.
                    ASSERT_EQ(result, RETVAL_SUCCESS);
                    unsigned char* p = nullptr;
                    EXPECT_EQ(hal.Transport()->GetSpace(4, p), 4u);
                    EXPECT_EQ(hal.Transport()->FlushCommandBuffer(g_cInitFlushType, 1),
                              RETVAL_SUCCESS);
                    EXPECT_EQ(hal.Transport()->GetSpace(4, p), RETVAL_SUCCESS);
                    hal.Transport()->PutSpace(0);
                }
                else if (call == GhalCall::AllocatePipeControlPage ||
                         call == GhalCall::AllocateHeap)
                {
                    EXPECT_EQ(result, RETVAL_PRIVATE_MEMORY_REFUSED);
                    EXPECT_EQ(hal.context.p, nullptr);
                }
                hal.Destroy();
                EXPECT_EQ(hal.ghal.LiveAllocations(), 0u);
                EXPECT_EQ(hal.ghal.BadReleases(), 0u);
            }
            EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
        }
    }
}
