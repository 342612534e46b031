// g575_fenceTest.cpp: fences in the fence page and the object entries, on both roads, through
// the context's real command transport into the stand-in kernel, which fills the fence slots
// of the buffers it takes.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_fence.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_objectsync.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Platform/Kernel/PatchTokens.h"
#include "support/AllocFailure.h"
#include "support/RoadContextFixture.h"

namespace
{
using PlatformKernel::SubmittedBuffer;
using PlatformKernel::SubmittedToken;

class FenceTest : public gfxtest::RoadContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::RoadContextTest::SetUp();
        PlatformKernel::ClearSubmittedBuffers();
        PlatformKernel::ClearLog();
    }
    void TearDown() override
    {
        for (GLDFenceRec* fence : m_fences)
        {
            EXPECT_EQ(m_gld.gldDestroyFence(m_ctx, fence), 0);
        }
        gfxtest::RoadContextTest::TearDown();
    }

    GLDFenceRec* Create()
    {
        GLDFenceRec* fence = nullptr;
        EXPECT_EQ(m_gld.gldCreateFence(m_ctx, &fence), 0);
        if (fence != nullptr)
        {
            m_fences.push_back(fence);
        }
        return fence;
    }
    // Destroys a fence made by Create.
    void Destroy(GLDFenceRec* fence)
    {
        for (size_t i = 0; i < m_fences.size(); ++i)
        {
            if (m_fences[i] == fence)
            {
                m_fences.erase(m_fences.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        EXPECT_EQ(m_gld.gldDestroyFence(m_ctx, fence), 0);
    }
    size_t WaitCalls() const
    {
        size_t count = 0;
        for (const PlatformKernel::CallRecord& record : PlatformKernel::Log())
        {
            count += record.operation == PlatformKernel::Operation::Call &&
                             record.kind == kGfxConnectionContext &&
                             record.number == kGfxContextMethodWaitTimestamp
                         ? 1
                         : 0;
        }
        return count;
    }
    uint32_t SlotWord(uint32_t slot, uint32_t word) const
    {
        uint32_t value = 0;
        std::memcpy(&value, m_ctx->fencePage + slot * 8 + word * 4, 4);
        return value;
    }
    // Takes slots until the page's 512 are all taken.
    void FillPage()
    {
        while (m_fences.size() < 512)
        {
            ASSERT_NE(Create(), nullptr);
        }
        ASSERT_EQ(m_ctx->fencePageSize, 4096u);
    }

    std::vector<GLDFenceRec*> m_fences;
};

GFXTEST_INSTANTIATE_ROADS(FenceTest);

TEST_P(FenceTest, AFenceNeverSetHasPassedWithoutTheGpu)
{
    GLDFenceRec* fence = Create();
    ASSERT_NE(fence, nullptr);
    EXPECT_EQ(fence->slot, 0u);
    EXPECT_EQ(SlotWord(0, 1), 0u);
    PlatformKernel::ClearLog();
    EXPECT_EQ(m_gld.gldTestObject(m_ctx, kGLDObjectFence, fence), 1u);
    EXPECT_EQ(m_gld.gldFinishObject(m_ctx, kGLDObjectFence, fence), 0);
    EXPECT_EQ(PlatformKernel::LogSize(), 0u);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 0u);
}

TEST_P(FenceTest, ASetFenceIsPutInTheBufferAndFlushedByTheFirstTestOnly)
{
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kServiceBase, true));
    Create();
    GLDFenceRec* fence = Create();
    ASSERT_EQ(fence->slot, 1u);
    glrSetFence(m_ctx, fence);
    EXPECT_EQ(fence->done, 0u);
    EXPECT_EQ(SlotWord(1, 1), 1u) << "pending until the kernel takes the buffer";

    EXPECT_EQ(m_gld.gldTestObject(m_ctx, kGLDObjectFence, fence), 0u);
    ASSERT_EQ(PlatformKernel::SubmittedBufferCount(), 1u);
    const SubmittedBuffer buffer = PlatformKernel::SubmittedBuffers()[0];
    EXPECT_EQ(buffer.fault, "");
    const SubmittedToken* token = nullptr;
    for (const SubmittedToken& t : buffer.tokens)
    {
        token = t.type == kGfxTokenFence ? &t : token;
    }
    ASSERT_NE(token, nullptr);
    // Two zero words, the token, the slot, four zero words.
    uint32_t words[8];
    ASSERT_GE(buffer.bytes.size(), token->offset + 24u);
    std::memcpy(words, buffer.bytes.data() + token->offset - 8, sizeof(words));
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2] >> 24, 0x29u);
    EXPECT_EQ(words[3], 1u);
    EXPECT_EQ(words[4] | words[5] | words[6] | words[7], 0u);
    EXPECT_EQ(SlotWord(1, 0), buffer.timestamp);
    EXPECT_EQ(SlotWord(1, 1), 0u);

    EXPECT_EQ(m_gld.gldTestObject(m_ctx, kGLDObjectFence, fence), 0u);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 1u) << "nothing pending: no second flush";
    ASSERT_TRUE(PlatformKernel::CompleteUpTo(kServiceBase, buffer.timestamp));
    EXPECT_EQ(m_gld.gldTestObject(m_ctx, kGLDObjectFence, fence), 1u);

    // Set again, finishing waits for the carrying buffer's timestamp.
    glrSetFence(m_ctx, fence);
    PlatformKernel::ClearLog();
    EXPECT_EQ(m_gld.gldFinishObject(m_ctx, kGLDObjectFence, fence), 0);
    EXPECT_EQ(WaitCalls(), 1u);
    EXPECT_EQ(fence->done, 1u);
    ASSERT_EQ(PlatformKernel::SubmittedBufferCount(), 2u);
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kServiceBase),
              PlatformKernel::SubmittedBuffers()[1].timestamp);
    EXPECT_EQ(m_gld.gldTestObject(m_ctx, kGLDObjectFence, fence), 1u);
    PlatformKernel::HoldCompletion(kServiceBase, false);
}

TEST_P(FenceTest, ADestroyedFenceFreesItsSlot)
{
    GLDFenceRec* a = Create();
    GLDFenceRec* b = Create();
    ASSERT_EQ(b->slot, 1u);
    Destroy(a);
    GLDFenceRec* c = Create();
    EXPECT_EQ(c->slot, 0u);
    EXPECT_EQ(Create()->slot, 2u);
    EXPECT_EQ(m_gld.gldDestroyFence(m_ctx, nullptr), 0);
}

TEST_P(FenceTest, AFullPageDoublesAndKeepsItsSlots)
{
    FillPage();
    glrSetFence(m_ctx, m_fences[511]);
    gldFlush(m_ctx);
    const uint32_t stamp = SlotWord(511, 0);
    ASSERT_NE(stamp, 0u);
    GLDFenceRec* fence = Create();
    ASSERT_NE(fence, nullptr);
    EXPECT_EQ(fence->slot, 512u);
    EXPECT_EQ(m_ctx->fencePageSize, 8192u);
    EXPECT_EQ(SlotWord(511, 0), stamp) << "the slots moved with the page";
    // The new half of the bitmap started clear: the next slots follow, and the one freed below
    // the old end is found first.
    EXPECT_EQ(Create()->slot, 513u);
    Destroy(m_fences[7]);
    EXPECT_EQ(Create()->slot, 7u);
    // A fence set in the grown page is filled by the kernel there.
    glrSetFence(m_ctx, fence);
    EXPECT_EQ(m_gld.gldFinishObject(m_ctx, kGLDObjectFence, fence), 0);
    EXPECT_EQ(SlotWord(512, 1), 0u);
    EXPECT_EQ(m_gld.gldTestObject(m_ctx, kGLDObjectFence, fence), 1u);
}

TEST_P(FenceTest, AFullPageThatCannotGrowGivesNoFence)
{
    FillPage();
    GLDFenceRec* fence = reinterpret_cast<GLDFenceRec*>(this);
    // The page cannot be mapped again.
    PlatformKernel::FailAt(PlatformKernel::Operation::Map, kGfxConnectionContext,
                           kGfxContextMemoryFencePage, 1, 0x51);
    EXPECT_EQ(m_gld.gldCreateFence(m_ctx, &fence), kGLDErrorNoMemory);
    EXPECT_EQ(fence, nullptr);
    // The mapping gives back the same page: no endless search.
    PlatformKernel::SetFencePageGrowth(false);
    fence = reinterpret_cast<GLDFenceRec*>(this);
    EXPECT_EQ(m_gld.gldCreateFence(m_ctx, &fence), kGLDErrorNoMemory);
    EXPECT_EQ(fence, nullptr);
    EXPECT_EQ(m_ctx->fencePageSize, 4096u);
    PlatformKernel::SetFencePageGrowth(true);
    if (GetParam() != gfxtest::Road::Direct)
    {
        return; // the plug-in's allocations are counted by its own hooks
    }

    // Every allocation of a creation that grows the page fails once; the context keeps a
    // page and bitmap that agree, and the fence comes once nothing fails.
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            GLDFenceRec* made = nullptr;
            p.Arm();
            const int32_t result = m_gld.gldCreateFence(m_ctx, &made);
            if (p.Disarm())
            {
                EXPECT_EQ(result, kGLDErrorNoMemory);
                EXPECT_EQ(made, nullptr);
            }
            else
            {
                ASSERT_EQ(result, 0);
                EXPECT_EQ(made->slot, 512u);
                EXPECT_EQ(m_gld.gldDestroyFence(m_ctx, made), 0);
            }
        });
    EXPECT_GE(m_ctx->fencePageSize, 8192u);
}

TEST_P(FenceTest, ObjectEntriesByKind)
{
    // A texture without storage has nothing to wait for.
    GLDTextureRec texture;
    std::memset(&texture, 0, sizeof(texture));
    EXPECT_EQ(m_gld.gldTestObject(m_ctx, kGLDObjectTexture, &texture), 1u);
    EXPECT_EQ(m_gld.gldFinishObject(m_ctx, kGLDObjectTexture, &texture), 0);
    EXPECT_EQ(m_gld.gldWaitObject(m_ctx->shared, kGLDObjectTexture, &texture), 0);
    // Unknown kinds, and fences for the share-group wait.
    for (const uint32_t kind : {2u, 4u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(m_gld.gldTestObject(m_ctx, kind, &texture), 0u) << kind;
        EXPECT_EQ(m_gld.gldFinishObject(m_ctx, kind, &texture), kGLDErrorUnsupported) << kind;
        EXPECT_EQ(m_gld.gldWaitObject(m_ctx->shared, kind, &texture), kGLDErrorUnsupported);
    }
    EXPECT_EQ(m_gld.gldWaitObject(m_ctx->shared, kGLDObjectFence, &texture), kGLDErrorUnsupported);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 0u);
}

// A kernel object record of the kind, held by the driver and one command buffer, last used by
// a timestamp the GPU has not reached.
sIOClientShared BusyObject(uint32_t kind, uint32_t future)
{
    sIOClientShared object;
    std::memset(&object, 0, sizeof(object));
    object.kind = kind;
    object.useWord = kGfxObjectHold * 2;
    object.useTimestamp = future;
    object.stagingTimestamp = future;
    return object;
}

TEST_P(FenceTest, SysObjectsWaitOnlyForTheirCpuMemory)
{
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kServiceBase, true));
    const uint32_t future = PlatformKernel::CompletedTimestamp(kServiceBase) + 5;
    // Kinds without CPU-side memory: done at once, nothing flushed or waited for.
    for (const uint32_t kind : {kGfxObjectDrawableSurface, kGfxObjectStandard})
    {
        SCOPED_TRACE(kind);
        sIOClientShared object = BusyObject(kind, future);
        glrSetFence(m_ctx, Create()); // something to flush
        PlatformKernel::ClearLog();
        EXPECT_EQ(glrTestSysObject(m_ctx, &object), 1u);
        glrFinishSysObject(m_ctx, &object);
        EXPECT_EQ(WaitCalls(), 0u);
        EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 0u);
    }
    // Kinds 9, 2 (staging timestamp) and 6 (use timestamp): flushed when held by others, busy
    // until their timestamp, and finished by waiting for it.
    for (const uint32_t kind :
         {kGfxObjectOutOfLine, kGfxObjectSharedSurface, kGfxObjectClientMemory})
    {
        SCOPED_TRACE(kind);
        PlatformKernel::ClearSubmittedBuffers();
        sIOClientShared object =
            BusyObject(kind, PlatformKernel::CompletedTimestamp(kServiceBase) + 5);
        // The other timestamp has passed: only the kind's own counts.
        (kind == kGfxObjectClientMemory ? object.stagingTimestamp : object.useTimestamp) = 0;
        glrSetFence(m_ctx, Create());
        EXPECT_EQ(glrTestSysObject(m_ctx, &object), 0u);
        EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 1u);
        object.useWord = kGfxObjectHold; // only the driver's hold: no flush
        glrSetFence(m_ctx, Create());
        EXPECT_EQ(glrTestSysObject(m_ctx, &object), 0u);
        EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 1u);
        PlatformKernel::ClearLog();
        glrFinishSysObject(m_ctx, &object);
        EXPECT_EQ(WaitCalls(), 1u);
        EXPECT_EQ(glrTestSysObject(m_ctx, &object), 1u);
        gldFlush(m_ctx);
    }
    PlatformKernel::HoldCompletion(kServiceBase, false);
}

TEST_P(FenceTest, SysObjectFlushActsByModeAndKind)
{
    struct Case
    {
        uint32_t mode;
        uint32_t kind;
        bool flushes;
    };
    const Case cases[] = {
        {0, kGfxObjectOutOfLine, true},        {0, kGfxObjectClientMemory, true},
        {0, kGfxObjectSharedSurface, true},    {0, kGfxObjectStandard, false},
        {0, kGfxObjectDrawableSurface, false}, {1, kGfxObjectStandard, true},
        {1, kGfxObjectOutOfLine, true},        {1, kGfxObjectClientMemory, true},
        {1, kGfxObjectDrawableSurface, false}, {1, kGfxObjectSharedSurface, false},
        {2, kGfxObjectDrawableSurface, true},  {7, kGfxObjectSharedSurface, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " kind " << c.kind);
        PlatformKernel::ClearSubmittedBuffers();
        sIOClientShared object = BusyObject(c.kind, 0);
        glrSetFence(m_ctx, Create());
        glrFlushSysObject(m_ctx, &object, c.mode);
        EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), c.flushes ? 1u : 0u);
        object.useWord = kGfxObjectHold;
        gldFlush(m_ctx);
        PlatformKernel::ClearSubmittedBuffers();
        glrSetFence(m_ctx, Create());
        glrFlushSysObject(m_ctx, &object, c.mode);
        EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 0u) << "only the driver's hold";
        gldFlush(m_ctx);
    }
}
} // namespace
