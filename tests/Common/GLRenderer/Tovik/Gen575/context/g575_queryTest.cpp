// g575_queryTest.cpp: occlusion queries on a context of the layer's own classes, whose query
// commands reach the stand-in kernel and are carried out by the stand-in GPU: its pipe
// controls store the GPU's depth count and the sequence words where the commands say.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_query.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "support/AllocFailure.h"
#include "support/CommandTransportDouble.h"
#include "support/ContextFixture.h"
#include "support/DrawContextFixture.h"
#include "support/KernelFixture.h"
#include "Platform/GPU/StandInGPU.h"
#include "tools/listing/CommandListing.h"

namespace
{
class OcclusionQueryTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        PlatformGPU::EnableExecution(true);
        m_firstBuffer = PlatformKernel::SubmittedBufferCount();
    }
    void TearDown() override
    {
        for (GLDHostQueryRec* query : m_queries)
        {
            EXPECT_EQ(m_gld.gldDestroyQuery(m_drawing, query), 0);
        }
        PlatformGPU::EnableExecution(false);
        gfxtest::DrawContextTest::TearDown();
    }

    GLDHostQueryRec* Make()
    {
        GLDHostQueryRec* query = nullptr;
        EXPECT_EQ(m_gld.gldCreateQuery(m_drawing, &query), 0);
        if (query != nullptr)
        {
            m_queries.push_back(query);
        }
        return query;
    }
    uint32_t Info(GLDHostQueryRec* query, uint32_t pname)
    {
        uint32_t value = 0xDEADu;
        EXPECT_EQ(m_gld.gldGetQueryInfo(m_drawing, query, pname, &value), 0);
        return value;
    }
    uint32_t Result(GLDHostQueryRec* query) { return Info(query, kG575QueryResult); }
    uint32_t Available(GLDHostQueryRec* query) { return Info(query, kG575QueryResultAvailable); }
    // Sets the GPU's depth count, as if it had counted that many samples before the next
    // buffer runs.
    void GpuCounted(uint64_t count) { PlatformGPU::SetDepthCount(kServiceBase, count); }
    // Begins a counted query in one command buffer and ends it in the next, the GPU's depth
    // count being `begin` and `end` when they run.
    void Count(GLDHostQueryRec* query, uint64_t begin, uint64_t end)
    {
        GpuCounted(begin);
        glrBeginQuery(m_drawing, query, 0);
        gldFlush(m_drawing);
        GpuCounted(end);
        glrEndQuery(m_drawing, query, 0);
        gldFlush(m_drawing);
    }
    // The depth-count writes of the pipe controls in the buffers taken back since the test
    // began.
    size_t DepthWrites() const
    {
        size_t writes = 0;
        const std::vector<PlatformKernel::SubmittedBuffer> buffers =
            PlatformKernel::SubmittedBuffers();
        for (size_t b = m_firstBuffer; b < buffers.size(); ++b)
        {
            for (const std::string& line : gfxlisting::ListBuffer(buffers[b], b))
            {
                const size_t at = line.find("pipe control:");
                uint32_t header = 0;
                if (at != std::string::npos &&
                    std::sscanf(line.c_str() + at + 13, "%x", &header) == 1 &&
                    (header >> 14 & 3) == 2)
                {
                    ++writes;
                }
            }
        }
        return writes;
    }
    // Every buffer executed so far ran to its end.
    void ExpectEveryBufferRan() const
    {
        EXPECT_FALSE(PlatformKernel::Executions().empty());
        for (const PlatformKernel::ExecutionRecord& record : PlatformKernel::Executions())
        {
            EXPECT_TRUE(record.run);
            EXPECT_EQ(record.error, "") << "buffer " << record.id;
        }
    }
    const G575QuerySlot& Slot(const GLDHostQueryRec* query) const
    {
        return reinterpret_cast<const G575QuerySlot*>(
            static_cast<uint8_t*>(m_drawing->queryBuffer) + 32)[query->slot];
    }
    const G575QueryHeader& Header() const
    {
        return *static_cast<const G575QueryHeader*>(m_drawing->queryBuffer);
    }
    // The stand-in kernel's range for the query buffer; false when it has none.
    bool VisibleRange(PlatformKernel::GpuVisibleInfo& out) const
    {
        for (const PlatformKernel::GpuVisibleInfo& range : PlatformKernel::GpuVisibleRanges())
        {
            if (range.cpuAddress ==
                static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_drawing->queryBuffer)))
            {
                out = range;
                return true;
            }
        }
        return false;
    }
    void FillBuffer()
    {
        while (m_queries.size() < 64)
        {
            ASSERT_NE(Make(), nullptr);
        }
        ASSERT_EQ(m_drawing->querySize, 4096u);
    }

    std::vector<GLDHostQueryRec*> m_queries;
    size_t m_firstBuffer = 0;
};

GFXTEST_INSTANTIATE_ROADS(OcclusionQueryTest);

TEST_P(OcclusionQueryTest, TheFirstQueryMakesAVisibleBufferOfSixtyFourSlots)
{
    GLDHostQueryRec* query = Make();
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->target, kG575QueryNoResult);
    EXPECT_EQ(query->state, kGLDQueryInactive);
    EXPECT_EQ(query->slot, 0u);
    EXPECT_EQ(m_drawing->querySize, 4096u);
    EXPECT_EQ(m_drawing->querySlots, 64u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m_drawing->queryBuffer) % 4096, 0u) << "page-aligned";
    PlatformKernel::GpuVisibleInfo range;
    ASSERT_TRUE(VisibleRange(range));
    EXPECT_EQ(range.size, 4096u);
    const G575QueryHeader& header = Header();
    EXPECT_EQ(header.cpuAddress, range.cpuAddress);
    EXPECT_EQ(header.gpuAddress, range.gpuAddress);
    EXPECT_EQ(header.kernelHandle, range.handle);
    EXPECT_EQ(header.size, 4096u);
    EXPECT_EQ(header.unused, 0u);
    ASSERT_NE(m_drawing->hw.bufferResource, nullptr);
    EXPECT_EQ(m_drawing->hw.bufferResource->GetGraphicsAddress(),
              reinterpret_cast<void*>(static_cast<uintptr_t>(range.gpuAddress)));
    EXPECT_NE(m_drawing->queryHandle, 0u);
    EXPECT_EQ(Make()->slot, 1u);
    EXPECT_EQ(g575QuerySlotCount(8192), 160u);
}

TEST_P(OcclusionQueryTest, ResultsAreTheDifferenceOfTheCountersTheGpuWrote)
{
    GLDHostQueryRec* query = Make();
    // Begun and ended in one buffer, with nothing drawn between: no sample passed.
    GpuCounted(100);
    glrBeginQuery(m_drawing, query, 0);
    glrEndQuery(m_drawing, query, 0);
    gldFlush(m_drawing);
    EXPECT_EQ(query->target, kG575QuerySamplesPassed);
    EXPECT_EQ(Available(query), 1u);
    EXPECT_EQ(Result(query), 0u);
    EXPECT_EQ(DepthWrites(), 2u);

    Count(query, 100, 350);
    EXPECT_EQ(Available(query), 1u);
    EXPECT_EQ(Result(query), 250u);
    EXPECT_EQ(DepthWrites(), 4u);
    ExpectEveryBufferRan();

    // Availability right after the end flushes and reports 0 while the GPU has not run it.
    GpuCounted(1000);
    glrBeginQuery(m_drawing, query, 0);
    gldFlush(m_drawing);
    GpuCounted(1600);
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kServiceBase, true));
    glrEndQuery(m_drawing, query, 0);
    const size_t before = PlatformKernel::SubmittedBufferCount();
    EXPECT_EQ(Available(query), 0u);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), before + 1) << "the end was flushed";
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kServiceBase, false));
    EXPECT_EQ(Available(query), 1u);
    EXPECT_EQ(Result(query), 600u);
    // The counters are 32-bit: a wrapped end counter still gives the difference.
    Count(query, 0xFFFFFFF0u, 0x100000010u);
    EXPECT_EQ(Result(query), 0x20u);
}

TEST_P(OcclusionQueryTest, TheSixtyFifthQueryDoublesTheBufferAndKeepsTheResults)
{
    FillBuffer();
    GLDHostQueryRec* last = m_queries[63];
    Count(last, 10, 17);
    PlatformKernel::GpuVisibleInfo old;
    ASSERT_TRUE(VisibleRange(old));
    GLDHostQueryRec* grown = Make();
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown->slot, 64u);
    EXPECT_EQ(m_drawing->querySize, 8192u);
    EXPECT_EQ(m_drawing->querySlots, 160u);
    PlatformKernel::GpuVisibleInfo range;
    ASSERT_TRUE(VisibleRange(range));
    EXPECT_EQ(range.size, 8192u);
    EXPECT_EQ(Header().size, 8192u);
    EXPECT_EQ(Header().gpuAddress, range.gpuAddress);
    for (const PlatformKernel::GpuVisibleInfo& r : PlatformKernel::GpuVisibleRanges())
    {
        EXPECT_NE(r.handle, old.handle) << "the old buffer is no longer visible";
    }
    EXPECT_EQ(Result(last), 7u) << "the slot moved with the buffer";
    // Both an old and a new slot count in the new buffer.
    Count(last, 5, 45);
    Count(grown, 3, 4);
    EXPECT_EQ(Result(last), 40u);
    EXPECT_EQ(Result(grown), 1u);
    ExpectEveryBufferRan();
    // A freed slot is handed out again first.
    ASSERT_EQ(m_gld.gldDestroyQuery(m_drawing, m_queries[5]), 0);
    m_queries.erase(m_queries.begin() + 5);
    EXPECT_EQ(Make()->slot, 5u);
    EXPECT_EQ(Make()->slot, 65u);
}

TEST_P(OcclusionQueryTest, ResultsThatCannotLandReportZeroAfterOneFinish)
{
    GLDHostQueryRec* query = Make();
    Count(query, 1, 9);
    // Begun again under another target: nothing is sent, the begin sequence never lands.
    glrBeginQuery(m_drawing, query, 2);
    const size_t before = PlatformKernel::SubmittedBufferCount();
    PlatformKernel::ClearLog();
    EXPECT_EQ(Result(query), 0u);
    EXPECT_LE(PlatformKernel::SubmittedBufferCount(), before + 1) << "one finish at most";
    EXPECT_EQ(Available(query), 0u);

    // No bound buffer: the sends are refused, so the sequences never land.
    GLDHostQueryRec* unbound = Make();
    const uint32_t handle = m_drawing->queryHandle;
    m_drawing->queryHandle = 0;
    Count(unbound, 3, 5);
    m_drawing->queryHandle = handle;
    EXPECT_EQ(DepthWrites(), 2u) << "only the first query's two counts were sent";
    EXPECT_EQ(Result(unbound), 0u);
}

TEST_P(OcclusionQueryTest, AFullCommandBufferIsSubmittedOnceAndThenTheSendGivesUp)
{
    GLDHostQueryRec* query = Make();
    GpuCounted(4);
    glrBeginQuery(m_drawing, query, 0);
    GHAL3D::CPublicCommandTransport* const inner = m_drawing->commandTransport;
    gfxtest::ScriptedCommandTransport scripted(inner);
    m_drawing->commandTransport = &scripted;
    for (int i = 0; i < 8; ++i)
    {
        scripted.queryAnswers.push_back(GHAL3D::RETVAL_FLUSH);
    }
    const size_t before = PlatformKernel::SubmittedBufferCount();
    glrEndQuery(m_drawing, query, 0);
    EXPECT_EQ(scripted.occlusionQueries, 2u) << "one retry after the submission";
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), before + 1);
    // Once there is room the retry writes the command.
    scripted.queryAnswers.assign(1, GHAL3D::RETVAL_FLUSH);
    glrEndQuery(m_drawing, query, 0);
    EXPECT_EQ(scripted.occlusionQueries, 4u);
    m_drawing->commandTransport = inner;
    GpuCounted(6);
    gldFlush(m_drawing);
    EXPECT_EQ(Result(query), 2u);
}

TEST_P(OcclusionQueryTest, ResetAndUnknownRequests)
{
    GLDHostQueryRec* query = Make();
    Count(query, 1, 2);
    const uint32_t zero = 0;
    const uint32_t one = 1;
    EXPECT_EQ(m_gld.gldModifyQuery(m_drawing, query, 0, &one), 0);
    EXPECT_EQ(query->target, kG575QuerySamplesPassed) << "other values change nothing";
    EXPECT_EQ(m_gld.gldModifyQuery(m_drawing, query, 0, &zero), 0);
    EXPECT_EQ(query->target, kG575QueryNoResult);
    const size_t before = PlatformKernel::SubmittedBufferCount();
    EXPECT_EQ(Result(query), 0u);
    EXPECT_EQ(Available(query), 1u);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), before) << "without touching the GPU";
    uint32_t value = 0;
    EXPECT_EQ(m_gld.gldModifyQuery(m_drawing, query, 1, &one), kGLDErrorUnsupported);
    EXPECT_EQ(m_gld.gldGetQueryInfo(m_drawing, query, 0x8865, &value), kGLDErrorUnsupported);
    Count(query, 1, 2);
    EXPECT_EQ(m_gld.gldGetQueryInfo(m_drawing, query, 0x8865, &value), kGLDErrorUnsupported);

    // An active query is ended by a result request (targets 0-3), by a change and by its
    // destruction, and leaves its target's active entry.
    for (const uint32_t target : {0u, 3u, 4u})
    {
        SCOPED_TRACE(target);
        glrBeginQuery(m_drawing, query, target);
        query->state = target;
        m_drawing->hw.dispatch.activeQueries[target] = query;
        const uint64_t expected = Slot(query).endExpected;
        Result(query);
        EXPECT_EQ(query->state, target == 4 ? target : kGLDQueryInactive);
        EXPECT_EQ(Slot(query).endExpected != expected, target != 4);
        EXPECT_EQ(m_drawing->hw.dispatch.activeQueries[target], target == 4 ? query : nullptr);
        EXPECT_EQ(m_gld.gldModifyQuery(m_drawing, query, 0, &one), 0);
        EXPECT_EQ(query->state, kGLDQueryInactive);
        EXPECT_EQ(m_drawing->hw.dispatch.activeQueries[target], nullptr);
    }
}

TEST_P(OcclusionQueryTest, AFailedGrowthKeepsTheOldBufferInUse)
{
    FillBuffer();
    GLDHostQueryRec* kept = m_queries[10];
    void* const buffer = m_drawing->queryBuffer;
    PlatformKernel::GpuVisibleInfo old;
    ASSERT_TRUE(VisibleRange(old));
    const size_t visible = PlatformKernel::GpuVisibleRanges().size();
    for (const uint32_t method :
         {kGfxContextMethodMakeGPUVisible, kGfxContextMethodReleaseGPUVisible})
    {
        SCOPED_TRACE(method);
        PlatformKernel::FailMethod(kGfxConnectionContext, method, 1, gfxtest::kInjectedKernelError);
        GLDHostQueryRec* query = reinterpret_cast<GLDHostQueryRec*>(this);
        EXPECT_EQ(m_gld.gldCreateQuery(m_drawing, &query), kGLDErrorNoMemory);
        EXPECT_EQ(query, nullptr);
        PlatformKernel::ClearFailures();
        EXPECT_EQ(m_drawing->queryBuffer, buffer);
        EXPECT_EQ(m_drawing->querySize, 4096u);
        EXPECT_EQ(m_drawing->querySlots, 64u);
        PlatformKernel::GpuVisibleInfo range;
        ASSERT_TRUE(VisibleRange(range));
        EXPECT_EQ(range.handle, old.handle);
        EXPECT_EQ(PlatformKernel::GpuVisibleRanges().size(), visible);
        // The old buffer still counts.
        Count(kept, 20, 27);
        EXPECT_EQ(Result(kept), 7u);
        ExpectEveryBufferRan();
    }
    if (GetParam() != gfxtest::Road::Direct)
    {
        return; // the plug-in's allocations are counted by its own hooks
    }
    // Every allocation of a growth failing once: 10016 and the old buffer, until the growth
    // goes through.
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            GLDHostQueryRec* query = nullptr;
            p.Arm();
            const int32_t result = gldCreateQuery(m_drawing, &query);
            const bool fired = p.Disarm();
            if (result != 0)
            {
                // Only a failed allocation fails a growth; the old buffer stays.
                EXPECT_TRUE(fired);
                EXPECT_EQ(result, kGLDErrorNoMemory);
                EXPECT_EQ(query, nullptr);
                EXPECT_EQ(m_drawing->queryBuffer == buffer, m_drawing->querySize == 4096u);
            }
            else
            {
                EXPECT_EQ(query->slot, 64u);
                EXPECT_EQ(gldDestroyQuery(m_drawing, query), 0);
            }
        });
    EXPECT_EQ(m_drawing->querySize, 8192u);
    Count(kept, 1, 2);
    EXPECT_EQ(Result(kept), 1u);
}

TEST_P(OcclusionQueryTest, EveryKernelFailureOfAQueryGivesItsResult)
{
    if (GetParam() != gfxtest::Road::Direct)
    {
        return;
    }
    // Creation (method 17), a result (the finish) and destruction, with each kernel operation
    // failing in turn; every use word is back at its start once the kernel has executed
    // the buffers.
    gfxtest::ForEachKernelFailure(
        [&](gfxtest::KernelFailurePoint& p)
        {
            p.Arm();
            GLDHostQueryRec* query = nullptr;
            const int32_t created = gldCreateQuery(m_drawing, &query);
            if (created == 0)
            {
                glrBeginQuery(m_drawing, query, 0);
                glrEndQuery(m_drawing, query, 0);
                uint32_t value = 0;
                EXPECT_EQ(gldGetQueryInfo(m_drawing, query, kG575QueryResult, &value), 0);
                EXPECT_EQ(gldDestroyQuery(m_drawing, query), 0);
            }
            else
            {
                EXPECT_EQ(created, kGLDErrorNoMemory);
                EXPECT_EQ(query, nullptr);
            }
            gldFinish(m_drawing);
            p.Disarm();
            g575DestroyQueryBuffer(m_drawing);
            for (uint32_t id : PlatformKernel::ObjectIds())
            {
                PlatformKernel::ObjectInfo info;
                ASSERT_TRUE(PlatformKernel::FindObject(id, info));
                EXPECT_EQ(info.shared->useWord & 0xFFFF0000u, kGfxObjectHold) << p.Description();
            }
        },
        gfxtest::kInjectedKernelError, gfxtest::EndsClient);
}
} // namespace
