// g575_databufferTest.cpp: the data-buffer manager of a family-7 context of the layer's own
// classes: vertex space (the twelve-vertex minimum, realignment, the shared-page word, new buffers
// after submissions, no space handed out past a buffer), the constant and scratch rings (their
// order, waits and wrap, slice 0 of a fresh scratch list never handed out), teardown, and every
// allocation and kernel failure over the rings, a draw and teardown.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_kernelobject.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_render.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "GHAL3D/CResource.h"
#include "support/AllocFailure.h"
#include "support/ContextFixture.h"
#include "support/DrawContextFixture.h"

namespace
{
using PlatformKernel::CallRecord;

constexpr uint32_t kVertexBytes = 32;

class DataBufferTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        UseLayout(0x100);
        m_m = m_drawing->hw.dataBufferManager;
    }

    // Calls of a context method since the log was last cleared, with their first scalar.
    static std::vector<uint64_t> Calls(uint32_t kind, uint32_t method)
    {
        std::vector<uint64_t> calls;
        for (const CallRecord& record : PlatformKernel::Log())
        {
            if (record.operation == PlatformKernel::Operation::Call && record.kind == kind &&
                record.number == method)
            {
                calls.push_back(record.inScalars.empty() ? 0 : record.inScalars[0]);
            }
        }
        return calls;
    }
    static size_t NewBuffers()
    {
        return Calls(kGfxConnectionContext, kGfxContextMethodNewVertexBuffer).size();
    }

    uint8_t* Vertices(unsigned int n, unsigned int* offset = nullptr)
    {
        unsigned int ignored = 0;
        return static_cast<uint8_t*>(
            g575GetVertexBuffer(m_m, m_drawing, n, offset != nullptr ? offset : &ignored));
    }

    // Puts one command into the command buffer.
    void WriteSomething()
    {
        uint64_t start = 0;
        uint64_t end = 0;
        ASSERT_EQ(g575GetCommandBufferSpaceInByte(m_drawing, 8, false, &start, &end), 1);
        const uint32_t words[2] = {0x02000002, 0};
        std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(start)), words, 8);
        m_drawing->commandTransport->PutSpace(static_cast<unsigned int>(end - start - 8));
    }

    DataBufferManager* m_m = nullptr;
};

// The manager's operations are the linked front end's own (the plug-in exports none of them).
INSTANTIATE_TEST_SUITE_P(Linked, DataBufferTest, ::testing::Values(gfxtest::Road::Direct),
                         gfxtest::RoadName);

// A request for 1 vertex needs room for 12, one for 12 exactly 12; the buffer's base is 16-byte
// aligned and it holds a whole number of twelve vertices.
TEST_P(DataBufferTest, ARequestReservesAtLeastTwelveVertices)
{
    // 24 vertices and 8 bytes, at an address 5 bytes past a 64-byte boundary.
    ASSERT_TRUE(
        PlatformKernel::SetVertexBufferConfig(kServiceBase, 64 + 24 * kVertexBytes + 8 + 11, 5));
    uint8_t* first = Vertices(1);
    ASSERT_NE(first, nullptr);
    const PlatformKernel::VertexBufferInfo buffer = VertexBuffers().back();
    EXPECT_EQ(first, buffer.address + 11) << "the base rounded up to 16";
    EXPECT_EQ(m_m->current->size, 24 * kVertexBytes + 8 + 11);
    EXPECT_EQ(m_m->current->end - m_m->current->base, 24 * kVertexBytes);
    EXPECT_EQ(g575GetVertexBufferCapacity(m_m, m_drawing), 24u);

    UpdateVertexLocationOffset(m_m, m_drawing, 13);
    EXPECT_EQ(GetVertexBufferAvailableSpace(m_m), 11 * kVertexBytes);
    PlatformKernel::ClearLog();
    ASSERT_NE(Vertices(1), nullptr);
    EXPECT_EQ(NewBuffers(), 1u) << "11 vertices left are too few for one";
    UpdateVertexLocationOffset(m_m, m_drawing, 12);
    unsigned int offset = 0;
    ASSERT_EQ(Vertices(12, &offset), m_m->current->base + 12 * kVertexBytes);
    EXPECT_EQ(offset, 12 * kVertexBytes);
    EXPECT_EQ(NewBuffers(), 1u) << "12 vertices left hold 12";
}

// A vertex size change from 32 to 24 bytes after four vertices (offset 128) goes on at vertex
// 6, offset 144, in the same buffer with a surface state of the new size; the shared page's word
// 10 follows the write offset in words.
TEST_P(DataBufferTest, ALayoutChangeRealignsTheWriteOffset)
{
    ASSERT_NE(Vertices(4), nullptr);
    UpdateVertexLocationOffset(m_m, m_drawing, 4);
    uint32_t word10 = 0;
    std::memcpy(&word10, m_drawing->sharedPage + 40, 4);
    EXPECT_EQ(word10, 128u / 4);
    const uint32_t kernelId = m_m->current->kernelId;
    EXPECT_EQ(kernelId, VertexBuffers().back().id) << "the id from word 9";
    gfxtest::RecordingStateProcessor& rec = Record();
    m_drawing->hw.vertexSize = 24;
    unsigned int offset = 0;
    ASSERT_EQ(Vertices(1, &offset), m_m->current->base + 144);
    EXPECT_EQ(offset, 144u);
    EXPECT_EQ(m_m->current->firstVertex, 6u);
    EXPECT_EQ(m_m->current->vertexSize, 24u);
    EXPECT_EQ(m_m->current->kernelId, kernelId);
    EXPECT_EQ(rec.log.Count("CreateSurfaceState"), 1u);
    EXPECT_EQ(rec.log.Starting("SetVertexBufferState").back(),
              "SetVertexBufferState(" + std::to_string(m_m->current->stateHandle) + ", 0)");
    UpdateVertexLocationOffset(m_m, m_drawing, 2);
    std::memcpy(&word10, m_drawing->sharedPage + 40, 4);
    EXPECT_EQ(word10, 192u / 4);
}

// A new vertex buffer always starts with a new command buffer: one that holds commands is
// submitted first.
TEST_P(DataBufferTest, ANewVertexBufferFollowsASubmission)
{
    ASSERT_NE(Vertices(1), nullptr);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 0u) << "an empty buffer is not submitted";
    UpdateVertexLocationOffset(m_m, m_drawing, g575GetVertexBufferCapacity(m_m, m_drawing) - 5);
    WriteSomething();
    PlatformKernel::ClearLog();
    ASSERT_NE(Vertices(12), nullptr);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 1u);
    const std::vector<CallRecord> log = PlatformKernel::Log();
    size_t submitted = log.size();
    size_t asked = log.size();
    for (size_t i = 0; i < log.size(); ++i)
    {
        submitted = log[i].number == kGfxContextMethodNextCommandBuffer ? i : submitted;
        asked = log[i].number == kGfxContextMethodNewVertexBuffer ? i : asked;
    }
    EXPECT_LT(submitted, asked);
}

// No reservation hands out more than its buffer holds: without a vertex size, without a buffer
// from the kernel (refused, or fewer than 64 bytes), in a buffer too small for twelve vertices,
// or for a request larger than a fresh buffer, the answer is null and nothing is written.
TEST_P(DataBufferTest, NoSpaceIsHandedOutPastABuffer)
{
    struct Case
    {
        const char* name;
        uint32_t bytes;
        bool atZero;
        bool refuse;
        uint32_t vertexSize;
        unsigned int n;
    };
    const Case cases[] = {
        {"no vertex size", 4096, false, false, 0, 1},
        {"refused", 4096, false, true, kVertexBytes, 1},
        {"a null address", 4096, true, false, kVertexBytes, 1},
        {"fewer than 64 bytes", 40, false, false, kVertexBytes, 1},
        {"fewer than twelve vertices", 64 + 11 * kVertexBytes, false, false, kVertexBytes, 1},
        {"larger than a fresh buffer", 64 + 24 * kVertexBytes, false, false, kVertexBytes, 25},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(PlatformKernel::SetVertexBufferConfig(kServiceBase, c.bytes, 0, c.atZero));
        if (c.refuse)
        {
            PlatformKernel::FailMethod(kGfxConnectionContext, kGfxContextMethodNewVertexBuffer, 1,
                                       7);
        }
        m_drawing->hw.vertexSize = c.vertexSize;
        unsigned int offset = 0xDEAD;
        EXPECT_EQ(g575GetVertexBuffer(m_m, m_drawing, c.n, &offset), nullptr);
        EXPECT_EQ(offset, 0xDEADu);
        m_m->current->vertexSize = 0; // the next case starts with a new buffer
    }
    // The last buffer takes 24 and then fits no further request.
    ASSERT_NE(Vertices(24), nullptr);
    UpdateVertexLocationOffset(m_m, m_drawing, 24);
    EXPECT_EQ(GetVertexBufferAvailableSpace(m_m), 0u);
}

// The constant ring: the first request installs entry 1 (the index moves on first); 64 slices a
// list, each with its surface state and a patch record of its offset; the 65th request moves to
// entry 2, the 513th wraps to entry 1 again and waits for the list's last use when the GPU has
// not reached it; a request above 8192 bytes gets nothing.
TEST_P(DataBufferTest, TheConstantRingMovesOnEverySixtyFourSlices)
{
    const size_t objects = PlatformKernel::LiveObjects();
    uint64_t address = 0;
    unsigned int handle = 0;
    std::vector<unsigned int> handles;
    for (uint32_t request = 1; request <= 512; ++request)
    {
        ASSERT_EQ(g575GetConstantBuffer(m_m, m_drawing, 0, 8192, &address, &handle), 1) << request;
        const int32_t entry = static_cast<int32_t>(((request - 1) / 64 + 1) % 8);
        ASSERT_EQ(m_m->constantIndex, entry) << request;
        const MemoryBufferList* list = m_m->constants[entry];
        const uint32_t slice = (request - 1) % 64;
        ASSERT_EQ(list->cursor, slice);
        ASSERT_EQ(address, reinterpret_cast<uintptr_t>(list->cpu) + slice * 8192);
        ASSERT_EQ(handle, list->slices[slice].stateHandle);
        ASSERT_NE(handle, 0u);
        const auto* record = static_cast<const G575SlicePatchRecord*>(
            list->slices[slice].resource->GetKernelAllocation());
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->offset, slice * 8192);
        ASSERT_EQ(record->zero, 0u);
        ASSERT_EQ(record->object, list->object);
        handles.push_back(handle);
    }
    EXPECT_EQ(PlatformKernel::LiveObjects(), objects + 8);
    EXPECT_EQ(m_m->constants[0]->object->useWord, kGfxObjectHold) << "the list's hold";

    // Entry 1's last use has not completed: the 513th request waits for it.
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kServiceBase, true));
    const uint32_t pending = PlatformKernel::IssueTimestamp(kServiceBase);
    m_m->constants[1]->object->useTimestamp = pending;
    PlatformKernel::ClearLog();
    ASSERT_EQ(g575GetConstantBuffer(m_m, m_drawing, 0, 100, &address, &handle), 1);
    EXPECT_EQ(m_m->constantIndex, 1);
    EXPECT_EQ(handle, handles[0]) << "the first slice again";
    EXPECT_EQ(Calls(kGfxConnectionContext, kGfxContextMethodWaitTimestamp),
              std::vector<uint64_t>{pending});
    EXPECT_EQ(PlatformKernel::LiveObjects(), objects + 8) << "the list is reused";
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kServiceBase, false));

    // 8193 bytes: nothing written, nothing moved.
    address = 5;
    handle = 6;
    const uint32_t cursor = m_m->constants[1]->cursor;
    EXPECT_EQ(g575GetConstantBuffer(m_m, m_drawing, 0, 8193, &address, &handle), 0);
    EXPECT_EQ(address, 5u);
    EXPECT_EQ(handle, 6u);
    EXPECT_EQ(m_m->constants[1]->cursor, cursor);
}

// The scratch ring: slice 0 of a fresh list is never handed out (the cursor moves on first),
// each slice handed out holds one more use of the list's object, a request above 16384 bytes
// gets nothing, and the eighth list wraps to entry 0, submitting the command buffer first.
TEST_P(DataBufferTest, TheScratchRingStartsEachListAtSliceOneAndWrapsWithASubmission)
{
    EXPECT_EQ(GetScratchItemSize(m_m, m_drawing), 16384u);
    EXPECT_EQ(m_m->scratchIndex, 1);
    MemoryBufferList* list = m_m->scratch[1];
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetKernelHandleForScratchBuffer(m_m), list->objectId);
    unsigned int offset = 0;
    EXPECT_EQ(GetOffsetIntoScratchBuffer(m_m, m_drawing, 16384, &offset), list->cpu + 16384);
    EXPECT_EQ(offset, 16384u) << "slice 1";
    EXPECT_EQ(list->object->useWord, 2 * kGfxObjectHold);
    sIOClientShared* use = list->object;
    g575DropKernelObjectHold(m_drawing->shared, use); // as the kernel does once it ran the upload

    offset = 7;
    EXPECT_EQ(GetOffsetIntoScratchBuffer(m_m, m_drawing, 16385, &offset), nullptr);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(SetScratchBufferPitch(m_drawing, 64, 64), 0);

    // Lists 2 to 7, then the wrap.
    for (int32_t entry = 2; entry <= 7; ++entry)
    {
        m_m->scratch[m_m->scratchIndex]->cursor = kG575RingSlices - 1;
        ASSERT_NE(GetNewScratchBufferList(m_m, m_drawing), nullptr);
        ASSERT_EQ(m_m->scratchIndex, entry);
    }
    WriteSomething();
    m_m->scratch[7]->cursor = kG575RingSlices - 1;
    ASSERT_EQ(GetNewScratchBufferList(m_m, m_drawing), m_m->scratch[0]);
    EXPECT_EQ(m_m->scratchIndex, 0);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 1u);
    EXPECT_EQ(m_m->scratch[0]->cursor, 0u);
}

// Before a scratch slice is written again, other users' commands go to the GPU and the list's
// last use is waited for.
TEST_P(DataBufferTest, AScratchSliceWaitsForTheListsLastUse)
{
    unsigned int offset = 0;
    ASSERT_NE(GetOffsetIntoScratchBuffer(m_m, m_drawing, 64, &offset), nullptr);
    MemoryBufferList* list = m_m->scratch[m_m->scratchIndex];
    WriteSomething();
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kServiceBase, true));
    const uint32_t pending = PlatformKernel::IssueTimestamp(kServiceBase);
    list->object->useTimestamp = pending;
    PlatformKernel::ClearLog();
    ASSERT_NE(GetOffsetIntoScratchBuffer(m_m, m_drawing, 64, &offset), nullptr);
    EXPECT_EQ(offset, 2u * 16384);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 1u) << "the first slice's user flushed";
    EXPECT_EQ(Calls(kGfxConnectionContext, kGfxContextMethodWaitTimestamp),
              std::vector<uint64_t>{pending});
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kServiceBase, false));
    for (int uses = 0; uses < 2; ++uses)
    {
        sIOClientShared* use = list->object;
        g575DropKernelObjectHold(m_drawing->shared, use);
    }
}

// Teardown drops each list's hold (releasing the object when it was the last) and the vertex
// buffer's surface state and resource; a refused release is tried again.
TEST_P(DataBufferTest, TeardownDropsEveryHoldAndReleasesTheObjects)
{
    const size_t objects = PlatformKernel::LiveObjects();
    uint64_t address = 0;
    unsigned int handle = 0;
    ASSERT_EQ(g575GetConstantBuffer(m_m, m_drawing, 0, 16, &address, &handle), 1);
    unsigned int offset = 0;
    ASSERT_NE(GetOffsetIntoScratchBuffer(m_m, m_drawing, 64, &offset), nullptr);
    sIOClientShared* use = m_m->scratch[m_m->scratchIndex]->object;
    g575DropKernelObjectHold(m_drawing->shared, use);
    ASSERT_NE(Vertices(3), nullptr);
    EXPECT_EQ(PlatformKernel::LiveObjects(), objects + 2);
    gfxtest::RecordingStateProcessor& rec = Record();
    const uint32_t vertexState = m_m->current->stateHandle;
    PlatformKernel::FailMethod(kGfxConnectionShareGroup, kGfxShareMethodReleaseObject, 1, 9);
    PlatformKernel::ClearLog();
    g575FreeDataBufferManager(m_drawing, m_m);
    EXPECT_EQ(PlatformKernel::LiveObjects(), objects);
    EXPECT_EQ(Calls(kGfxConnectionShareGroup, kGfxShareMethodReleaseObject).size(), 3u)
        << "two lists, one refusal tried again";
    EXPECT_EQ(rec.log.Count("DeleteSurfaceState"), 64u + 1);
    EXPECT_EQ(rec.log.Starting("DeleteSurfaceState").back(),
              "DeleteSurfaceState(" + std::to_string(vertexState) + ")");
    EXPECT_EQ(m_m->current->resource, nullptr);
    g575InitDataBufferManager(m_drawing, m_m, nullptr);
}

// The completion test is wrap-safe.
TEST_P(DataBufferTest, TimestampsCompleteWrapSafely)
{
    ASSERT_TRUE(PlatformKernel::SetCompletedTimestamp(kServiceBase, 0xFFFFFFF0u));
    EXPECT_EQ(glrCheckTimeStamp(m_drawing, 5), 0u);
    EXPECT_EQ(glrCheckTimeStamp(m_drawing, 0xFFFFFFE0u), 1u);
    EXPECT_EQ(glrCheckTimeStamp(m_drawing, 0xFFFFFFF0u), 1u);
}

// The rings, a draw and teardown under every allocation failure and every failure of the kernel
// calls they make (new vertex buffer, wait, create and release kernel object): nothing is left
// behind, no list, mapping, kernel object, resource or surface state.
class DataBufferFailureTest : public DataBufferTest
{
protected:
    // A new context; its rings used, a draw, teardown (armed from the first use on).
    template <class Point> void UseAndTearDown(Point& p)
    {
        GLDContextRec* ctx = nullptr;
        ASSERT_EQ(
            m_direct.gldCreateContext(&ctx, &m_deep, m_shared, nullptr, nullptr, &m_hostState), 0);
        ASSERT_NO_FATAL_FAILURE(BindShaders(ctx));
        ctx->hw.wantedAttributeMask = 0x100;
        SetGHALVertexFormat(ctx);
        DataBufferManager* m = ctx->hw.dataBufferManager;
        std::vector<GLDVertex> vertices = Numbered(3);
        ASSERT_TRUE(PlatformKernel::HoldCompletion(kServiceBase, true));
        p.Arm();
        uint64_t address = 0;
        unsigned int handle = 0;
        g575GetConstantBuffer(m, ctx, 0, 16, &address, &handle);
        unsigned int offset = 0;
        GetOffsetIntoScratchBuffer(m, ctx, 64, &offset);
        MemoryBufferList* scratch = m->scratch[m->scratchIndex];
        if (scratch != nullptr && scratch->slices != nullptr)
        {
            // The upload's use, ended as the kernel ends it; the list's last use still pending.
            sIOClientShared* use = scratch->object;
            g575DropKernelObjectHold(ctx->shared, use);
            scratch->object->useTimestamp = PlatformKernel::IssueTimestamp(kServiceBase);
            GetOffsetIntoScratchBuffer(m, ctx, 64, &offset);
            use = scratch->object;
            g575DropKernelObjectHold(ctx->shared, use);
        }
        glrTovikRenderTriangles(ctx, vertices.data(), 3, 2);
        m_direct.gldDestroyContext(ctx);
        p.Disarm();
        ASSERT_TRUE(PlatformKernel::HoldCompletion(kServiceBase, false));
    }
};

INSTANTIATE_TEST_SUITE_P(Linked, DataBufferFailureTest, ::testing::Values(gfxtest::Road::Direct),
                         gfxtest::RoadName);

TEST_P(DataBufferFailureTest, KernelFailuresLeaveNothing)
{
    std::vector<gfxtest::KernelFailureTarget> seen;
    const size_t failed = gfxtest::ForEachKernelFailure(
        [&](gfxtest::KernelFailurePoint& p)
        {
            UseAndTearDown(p);
            if (seen.empty())
            {
                seen = p.Seen();
            }
        },
        gfxtest::kInjectedKernelError, gfxtest::EndsClient);
    // Among them the new vertex buffer, the wait, and the kernel objects' creation and release.
    auto made = [&](uint32_t kind, uint32_t method)
    {
        for (const gfxtest::KernelFailureTarget& target : seen)
        {
            if (target.operation == PlatformKernel::Operation::Call && target.kind == kind &&
                target.number == method)
            {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(made(kGfxConnectionContext, kGfxContextMethodNewVertexBuffer));
    EXPECT_TRUE(made(kGfxConnectionContext, kGfxContextMethodWaitTimestamp));
    EXPECT_TRUE(made(kGfxConnectionShareGroup, kGfxShareMethodCreateObject));
    EXPECT_TRUE(made(kGfxConnectionShareGroup, kGfxShareMethodReleaseObject));
    EXPECT_GE(failed, 4u);
}

TEST_P(DataBufferFailureTest, AllocationFailuresLeaveNothing)
{
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            const gfxtest::KernelResources before = gfxtest::KernelResources::Now();
            UseAndTearDown(p);
            EXPECT_EQ(gfxtest::KernelResources::Now(), before) << "allocation " << p.Step();
        });
    EXPECT_GE(failed, 10u);
}
} // namespace
