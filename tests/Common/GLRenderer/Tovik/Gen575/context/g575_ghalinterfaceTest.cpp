// g575_ghalinterfaceTest.cpp: the front end's GhalInterface: heaps over kernel objects,
// pipe-control pages made GPU-visible, the buffers it does not offer, the work-around table and
// timestamp test, and what it gives back when its context goes away.
//
// The interface is reached through a context made on the linked road, over the layer doubles,
// whose heap and page requests the tests count.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_ghalinterface.h"
#include "support/AllocFailure.h"
#include "support/ContextFixture.h"

namespace
{
using PlatformKernel::CallRecord;

class GhalInterfaceTest : public gfxtest::ContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::ContextTest::SetUp();
        // A failed ASSERT here makes gtest skip the test body but still run TearDown, so m_ctx can
        // be null there.
        ASSERT_TRUE(LayerDoubles());
        ASSERT_EQ(Create(&m_ctx, DeepFormat()), 0);
        m_gi = m_ctx->hw.ghalInterface;
        ASSERT_NE(m_gi, nullptr);
        // The layer's resource manager holds its tag page.
        ASSERT_EQ(m_gi->LivePipeControlPages(), 1u);
        // Making the context calls the kernel, at least for the tag page. Tests that expect an
        // empty log without clearing it themselves rely on this.
        PlatformKernel::ClearLog();
    }
    void TearDown() override
    {
        // Null when a test destroyed the context itself, or when SetUp stopped before making one.
        if (m_ctx != nullptr)
        {
            m_gld.gldDestroyContext(m_ctx);
        }
        gfxtest::ContextTest::TearDown();
    }

    // The kernel object of a heap.
    static PlatformKernel::ObjectInfo ObjectOf(void* handle)
    {
        PlatformKernel::ObjectInfo info;
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. A missing object fails the test, but the caller still gets the info and goes on.
        EXPECT_TRUE(
            PlatformKernel::FindObject(static_cast<G575HeapRecord*>(handle)->object->id, info));
        return info;
    }

    GLDContextRec* m_ctx = nullptr;
    // Borrowed from m_ctx, so it must not be used once a test has destroyed the context.
    G575GhalInterface* m_gi = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Linked, GhalInterfaceTest, ::testing::Values(gfxtest::Road::Direct),
                         gfxtest::RoadName);

TEST_P(GhalInterfaceTest, HeapSizesRoundTo64AndAddAPage)
{
    EXPECT_EQ(g575HeapBytes(0), 4096u);
    // Round up to 64, then add 4096: 1 becomes 64 + 4096 = 4160, and 65 becomes 128 + 4096 = 4224.
    // Size 0 still gets the extra page, so a heap is never empty.
    EXPECT_EQ(g575HeapBytes(1), 4160u);
    EXPECT_EQ(g575HeapBytes(64), 4160u);
    EXPECT_EQ(g575HeapBytes(65), 4224u);
    // Rounding the largest size up gives 0x100000000, which needs 64-bit arithmetic; in 32 bits it
    // would wrap to 0 and the heap would come out as a single page.
    EXPECT_EQ(g575HeapBytes(0xFFFFFFFFu), 0x100000000ull + 4096);
    EXPECT_EQ(g575PipeControlBytes(1), 4096u);
    EXPECT_EQ(g575PipeControlBytes(4096), 4096u);
    EXPECT_EQ(g575PipeControlBytes(4097), 8192u);
    // Pipe-control sizes round to whole 4096-byte pages with nothing added, so 0 stays 0. That is
    // the size allocatePipeControlPage refuses further down.
    EXPECT_EQ(g575PipeControlBytes(0), 0u);
    EXPECT_EQ(g575PipeControlBytes(0xFFFFFFFFu), 0x100000000ull);
}

TEST_P(GhalInterfaceTest, AHeapIsAHeldKernelObjectOverMappedMemory)
{
    const uint64_t page = gfxMemoryPageSize();
    // With 4096-byte host pages these become one, two and three pages: 0 gives 4096, 65 gives 4224
    // and so 8192, 5000 gives 5056 + 4096 = 9152 and so 12288.
    for (unsigned int size : {0u, 65u, 5000u})
    {
        SCOPED_TRACE(size);
        PlatformKernel::ClearLog();
        const size_t mappings = PlatformKernel::LiveMemoryMappings();
        void* cpu = nullptr;
        void* handle = nullptr;
        ASSERT_TRUE(m_gi->allocateHeap(size, &cpu, &handle));
        ASSERT_NE(handle, nullptr);
        const G575HeapRecord* record = static_cast<const G575HeapRecord*>(handle);
        // The mapping is made of host pages, so the expected size is rounded a second time, by the
        // page size of the machine running the test.
        const uint64_t bytes = (g575HeapBytes(size) + page - 1) / page * page;
        EXPECT_EQ(record->cpuAddress, reinterpret_cast<uintptr_t>(cpu));
        EXPECT_EQ(record->size, bytes);
        EXPECT_TRUE(PlatformKernel::IsMapped(record->cpuAddress, bytes));
        EXPECT_EQ(PlatformKernel::LiveMemoryMappings(), mappings + 1);
        // A kind-6 object of the share group over the mapping, held once by the interface.
        const PlatformKernel::ObjectInfo object = ObjectOf(handle);
        EXPECT_EQ(object.owner, m_shared->connection);
        EXPECT_EQ(object.description.kind, kGfxObjectClientMemory);
        EXPECT_EQ(object.description.word40, bytes);
        EXPECT_EQ(object.description.clientAddress, record->cpuAddress);
        EXPECT_EQ(object.shared, record->object);
        // Holds are counted in steps of 0x10000, so this is exactly one hold.
        EXPECT_EQ(record->object->useWord, 0x10000u);
        EXPECT_EQ(record->object->driverStatus & 1, 1);
        EXPECT_EQ(m_gi->LiveHeaps(), 1u);
        // Writes the whole rounded size, not just the requested one; a mapping shorter than
        // record->size would fault here.
        std::memset(cpu, 0x5A, bytes);

        // Giving it back drops the hold, releases the object and unmaps the view.
        const uint32_t id = record->object->id;
        PlatformKernel::ClearLog();
        // The id was copied beforehand because neither the record nor the shared object can be
        // relied on after this call.
        EXPECT_TRUE(m_gi->deallocateHeap(&handle));
        EXPECT_EQ(handle, nullptr);
        const std::vector<CallRecord> log = PlatformKernel::Log();
        // One entry only: the unmapping does not appear in the log and is checked through
        // LiveMemoryMappings instead.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].number, kGfxShareMethodReleaseObject);
        EXPECT_EQ(log[0].inScalars, std::vector<uint64_t>{id});
        EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
        EXPECT_EQ(PlatformKernel::LiveMemoryMappings(), mappings);
        EXPECT_EQ(m_gi->LiveHeaps(), 0u);
    }
}

TEST_P(GhalInterfaceTest, AHeapWithAnotherHoldIsUnmappedButNotReleased)
{
    void* cpu = nullptr;
    void* handle = nullptr;
    ASSERT_TRUE(m_gi->allocateHeap(100, &cpu, &handle));
    // The object pointer and address are taken out now, since the handle is given up below while
    // the object lives on.
    sIOClientShared* object = static_cast<G575HeapRecord*>(handle)->object;
    const uint64_t address = static_cast<G575HeapRecord*>(handle)->cpuAddress;
    g575AtomicAdd32(&object->useWord, 0x10000); // a command buffer names it: 0x20000
    PlatformKernel::ClearLog();
    EXPECT_TRUE(m_gi->deallocateHeap(&handle));
    EXPECT_EQ(PlatformKernel::LogSize(), 0u) << "no release while another hold is left";
    // 0x20000 less the interface's own 0x10000. The count did not reach zero, so the object stays
    // for its other holder although the CPU view is already gone.
    EXPECT_EQ(object->useWord, 0x10000u);
    EXPECT_FALSE(PlatformKernel::IsMapped(address, 1));
    EXPECT_EQ(PlatformKernel::LiveObjects(), 1u);
    // The last holder releases it.
    EXPECT_EQ(g575DropKernelObjectHold(m_shared, object), kGfxKernelSuccess);
    EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
}

TEST_P(GhalInterfaceTest, ARefusedHeapReleaseKeepsTheHoldSoARetryReleasesIt)
{
    void* cpu = nullptr;
    void* handle = nullptr;
    ASSERT_TRUE(m_gi->allocateHeap(0, &cpu, &handle));
    void* const kept = handle;
    const G575HeapRecord* record = static_cast<const G575HeapRecord*>(handle);
    // Refuses a single release, so the second deallocateHeap goes through.
    PlatformKernel::FailMethod(kGfxConnectionShareGroup, kGfxShareMethodReleaseObject, 1, 9);
    EXPECT_FALSE(m_gi->deallocateHeap(&handle));
    EXPECT_EQ(handle, kept);
    EXPECT_EQ(record->object->useWord, 0x10000u) << "the hold is back";
    // The view has to outlast a refused release, because the kernel object still describes this
    // memory.
    EXPECT_TRUE(PlatformKernel::IsMapped(record->cpuAddress, record->size));
    EXPECT_EQ(m_gi->LiveHeaps(), 1u);
    EXPECT_TRUE(m_gi->KernelRefused());

    EXPECT_TRUE(m_gi->deallocateHeap(&handle));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
}

TEST_P(GhalInterfaceTest, HeapKernelFailuresLeaveNothing)
{
    const size_t failed = gfxtest::ForEachKernelFailure(
        [&](gfxtest::KernelFailurePoint& p)
        {
            // Non-null markers show that a failed allocateHeap leaves both outputs untouched
            // rather than clearing them.
            void* cpu = reinterpret_cast<void*>(0x1);
            void* handle = reinterpret_cast<void*>(0x2);
            PlatformKernel::ClearLog();
            p.Arm();
            const bool made = m_gi->allocateHeap(300, &cpu, &handle);
            // When the release is the call that fails, the heap was made and the first
            // deallocateHeap returns false with the handle kept, so it can be passed in again.
            if (made && !m_gi->deallocateHeap(&handle))
            {
                EXPECT_TRUE(m_gi->deallocateHeap(&handle)) << "a retry releases it";
            }
            p.Disarm();
            // Only a refused create may make allocateHeap fail; a refused release must not change
            // its result. The log tells which of the two was hit in this pass.
            bool createRefused = false;
            for (const CallRecord& record : PlatformKernel::Log())
            {
                createRefused = createRefused ||
                                (record.injected && record.number == kGfxShareMethodCreateObject);
            }
            EXPECT_EQ(made, !createRefused);
            if (!made)
            {
                EXPECT_EQ(cpu, reinterpret_cast<void*>(0x1));
                EXPECT_EQ(handle, reinterpret_cast<void*>(0x2));
            }
            EXPECT_EQ(m_gi->LiveHeaps(), 0u);
        });
    EXPECT_EQ(failed, 2u); // method 5, method 6
}

TEST_P(GhalInterfaceTest, PipeControlPagesAreWholeZeroedPagesMadeVisible)
{
    for (unsigned int size : {1u, 4096u, 4097u})
    {
        SCOPED_TRACE(size);
        PlatformKernel::ClearLog();
        void* gpu = nullptr;
        void* cpu = nullptr;
        void* handle = nullptr;
        ASSERT_TRUE(m_gi->allocatePipeControlPage(size, &gpu, &cpu, &handle));
        const uint32_t bytes = size > 4096 ? 8192 : 4096;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(cpu) % 4096, 0u);
        const uint8_t* page = static_cast<const uint8_t*>(cpu);
        // The whole rounded range must be zero, so a request for 1 byte checks 4096 bytes and one
        // for 4097 checks 8192.
        for (uint32_t i = 0; i < bytes; ++i)
        {
            ASSERT_EQ(page[i], 0) << i;
        }
        const std::vector<CallRecord> log = PlatformKernel::Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].number, kGfxContextMethodMakeGPUVisible);
        EXPECT_EQ(log[0].connection, m_ctx->connection);
        GfxGPUVisibleRequest request;
        // Asserted first so that the copy below cannot read past the logged bytes.
        ASSERT_EQ(log[0].inStruct.size(), sizeof(request));
        std::memcpy(&request, log[0].inStruct.data(), sizeof(request));
        EXPECT_EQ(request.address, reinterpret_cast<uintptr_t>(cpu));
        EXPECT_EQ(request.size, bytes);
        EXPECT_EQ(request.zero, 0u);
        GfxGPUVisibleReply reply;
        std::memcpy(&reply, log[0].outStruct.data(), sizeof(reply));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(gpu), reply.gpuAddress);
        // The GPU address is the one from the kernel's reply, not the CPU address passed on.
        EXPECT_NE(gpu, cpu);
        const G575PipeControlRecord* record = static_cast<const G575PipeControlRecord*>(handle);
        EXPECT_EQ(record->cpuAddress, cpu);
        EXPECT_EQ(record->gpuAddress, reply.gpuAddress);
        EXPECT_EQ(record->kernelHandle, reply.handle);
        EXPECT_EQ(record->size, bytes);

        PlatformKernel::ClearLog();
        EXPECT_TRUE(m_gi->deallocatePipeControlPage(&handle));
        EXPECT_EQ(handle, nullptr);
        const std::vector<CallRecord> released = PlatformKernel::Log();
        ASSERT_EQ(released.size(), 1u);
        EXPECT_EQ(released[0].number, kGfxContextMethodReleaseGPUVisible);
        uint64_t kernelHandle = 0;
        std::memcpy(&kernelHandle, released[0].inStruct.data(), 8);
        EXPECT_EQ(kernelHandle, reply.handle);
    }
    // Only the layer's tag page is left.
    EXPECT_EQ(PlatformKernel::GpuVisibleRanges().size(), 1u);
    // Nothing to make visible: refused without a kernel call.
    void* gpu = nullptr;
    void* cpu = nullptr;
    void* handle = nullptr;
    PlatformKernel::ClearLog();
    EXPECT_FALSE(m_gi->allocatePipeControlPage(0, &gpu, &cpu, &handle));
    // The missing output is noticed before anything is made visible; otherwise the page would be
    // visible with no way to report its address.
    EXPECT_FALSE(m_gi->allocatePipeControlPage(1, nullptr, &cpu, &handle));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(PlatformKernel::LogSize(), 0u);
}

TEST_P(GhalInterfaceTest, ARefusedPageReleaseKeepsThePage)
{
    void* gpu = nullptr;
    void* cpu = nullptr;
    void* handle = nullptr;
    ASSERT_TRUE(m_gi->allocatePipeControlPage(64, &gpu, &cpu, &handle));
    void* const kept = handle;
    PlatformKernel::FailMethod(kGfxConnectionContext, kGfxContextMethodReleaseGPUVisible, 1, 9);
    EXPECT_FALSE(m_gi->deallocatePipeControlPage(&handle));
    EXPECT_EQ(handle, kept);
    EXPECT_EQ(PlatformKernel::GpuVisibleRanges().size(), 2u);
    // The request for 64 bytes was rounded to 4096, so this is the last byte of the page. Memory
    // freed despite the refusal would show up here under a memory checker.
    static_cast<uint8_t*>(cpu)[4095] = 1; // still the interface's memory
    EXPECT_TRUE(m_gi->deallocatePipeControlPage(&handle));
    EXPECT_EQ(PlatformKernel::GpuVisibleRanges().size(), 1u);
}

TEST_P(GhalInterfaceTest, PageKernelAndAllocationFailuresLeaveNothing)
{
    const size_t failed = gfxtest::ForEachKernelFailure(
        [&](gfxtest::KernelFailurePoint& p)
        {
            void* gpu = nullptr;
            void* cpu = nullptr;
            void* handle = nullptr;
            p.Arm();
            // The second call runs only if the page was made, so the body is entered only when the
            // release was refused.
            if (m_gi->allocatePipeControlPage(10, &gpu, &cpu, &handle) &&
                !m_gi->deallocatePipeControlPage(&handle))
            {
                EXPECT_TRUE(m_gi->deallocatePipeControlPage(&handle));
            }
            p.Disarm();
            EXPECT_EQ(m_gi->LivePipeControlPages(), 1u);
        });
    EXPECT_EQ(failed, 2u); // method 17, method 18

    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            void* gpu = nullptr;
            void* cpu = nullptr;
            void* handle = nullptr;
            void* heapCpu = nullptr;
            void* heap = nullptr;
            p.Arm();
            const bool page = m_gi->allocatePipeControlPage(10, &gpu, &cpu, &handle);
            const bool made = m_gi->allocateHeap(10, &heapCpu, &heap);
            // Disarmed before the checks and the clean-up, so that an injected failure can only
            // hit the two allocations above.
            p.Disarm();
            // Either allocation may be the one that fails, so each is checked on its own: success
            // and a non-null handle must go together.
            EXPECT_EQ(page, handle != nullptr);
            EXPECT_EQ(made, heap != nullptr);
            if (page)
            {
                EXPECT_TRUE(m_gi->deallocatePipeControlPage(&handle));
            }
            if (made)
            {
                EXPECT_TRUE(m_gi->deallocateHeap(&heap));
            }
            EXPECT_EQ(PlatformKernel::GpuVisibleRanges().size(), 1u);
            EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
        });
}

TEST_P(GhalInterfaceTest, HandlesOfNoAllocationAreRefused)
{
    // Not a readable address, so the interface has to recognise its own handles before it reads
    // through one.
    void* unknown = reinterpret_cast<void*>(0x1234);
    void* none = nullptr;
    EXPECT_FALSE(m_gi->deallocateHeap(&unknown));
    EXPECT_FALSE(m_gi->deallocateHeap(&none));
    EXPECT_FALSE(m_gi->deallocateHeap(nullptr));
    EXPECT_FALSE(m_gi->deallocatePipeControlPage(&unknown));
    EXPECT_FALSE(m_gi->deallocatePipeControlPage(nullptr));
    EXPECT_EQ(unknown, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(PlatformKernel::LogSize(), 0u);
}

TEST_P(GhalInterfaceTest, HierarchicalDepthAndSeparateStencilAreNotOffered)
{
    void* handle = reinterpret_cast<void*>(0x77);
    EXPECT_FALSE(m_gi->allocateHeirDepthBuffer(640, 480, &handle));
    EXPECT_FALSE(m_gi->deallocateHeirDepthBuffer(&handle));
    EXPECT_FALSE(m_gi->allocateSeparateStencilBuffer(640, 480, &handle));
    EXPECT_FALSE(m_gi->deallocateSeparateStencilBuffer(&handle));
    // A refusal leaves the caller's handle as it was, for the deallocate calls too.
    EXPECT_EQ(handle, reinterpret_cast<void*>(0x77));
    EXPECT_EQ(PlatformKernel::LogSize(), 0u);
}

TEST_P(GhalInterfaceTest, WorkaroundTableTimestampsAndPipeControlInfo)
{
    m_ctx->hw.waTable[41] = 0x1;
    // The same array, not a copy, which is why the bit set after the interface was made is seen by
    // GhalWaBit as well.
    EXPECT_EQ(m_gi->getWaTable(), m_ctx->hw.waTable);
    EXPECT_TRUE(GHAL3D::GhalWaBit(m_ctx->hw.ghal->GlobalData(), 41, 0x1));
    EXPECT_FALSE(GHAL3D::GhalWaBit(m_ctx->hw.ghal->GlobalData(), 41, 0x2));

    ASSERT_TRUE(PlatformKernel::SetCompletedTimestamp(kServiceBase, 0xFFFFFFF0u));
    EXPECT_EQ(m_gi->CheckTimeStamp(0xFFFFFFE0u), 1u);
    EXPECT_EQ(m_gi->CheckTimeStamp(0xFFFFFFF0u), 1u);
    // Timestamps wrap: 5 lies 21 steps after 0xFFFFFFF0, so it is still to come, though a plain
    // unsigned comparison would call it passed. 0xFFFFFFE0 lies 16 steps before and has passed.
    EXPECT_EQ(m_gi->CheckTimeStamp(5), 0u);

    // The address needs 33 bits, so keeping it in a 32-bit field would fail the check below.
    m_gi->setPipeControlInfo(3, 0x123456789ull);
    EXPECT_EQ(m_gi->PipeControlInfo(), 3u);
    EXPECT_EQ(m_gi->PipeControlAddress(), 0x123456789ull);
}

TEST_P(GhalInterfaceTest, WhatTheLayerLeftIsGivenBackWithTheContext)
{
    void* cpu = nullptr;
    void* heap = nullptr;
    void* gpu = nullptr;
    void* page = nullptr;
    ASSERT_TRUE(m_gi->allocateHeap(10, &cpu, &heap));
    ASSERT_TRUE(m_gi->allocatePipeControlPage(10, &gpu, &cpu, &page));
    // The heap's release is refused once more at destruction; the retry releases it.
    PlatformKernel::FailMethod(kGfxConnectionShareGroup, kGfxShareMethodReleaseObject, 1, 9);
    PlatformKernel::ClearLog();
    EXPECT_EQ(m_gld.gldDestroyContext(m_ctx), 0);
    // Cleared so that TearDown does not destroy the context a second time.
    m_ctx = nullptr;
    size_t releases = 0;
    for (const CallRecord& record : PlatformKernel::Log())
    {
        releases += record.number == kGfxShareMethodReleaseObject ? 1 : 0;
    }
    // One heap but two calls: the refused release and its retry.
    EXPECT_EQ(releases, 2u);
    EXPECT_EQ(PlatformKernel::LiveObjects(), 0u);
    EXPECT_EQ(PlatformKernel::GpuVisibleRanges().size(), 0u);
}

TEST_P(GhalInterfaceTest, APageTheKernelKeepsRefusingIsFreedOnceTheConnectionCloses)
{
    void* gpu = nullptr;
    void* cpu = nullptr;
    void* page = nullptr;
    ASSERT_TRUE(m_gi->allocatePipeControlPage(10, &gpu, &cpu, &page));
    // Every release of the context's pages is refused: the layer's release of its tag page,
    // then two tries each for the tag page and for this page.
    for (int i = 0; i < 5; ++i)
    {
        PlatformKernel::FailMethod(kGfxConnectionContext, kGfxContextMethodReleaseGPUVisible, 1, 9);
    }
    // Destruction reports success even though the kernel refused every page release.
    EXPECT_EQ(m_gld.gldDestroyContext(m_ctx), 0);
    m_ctx = nullptr;
    EXPECT_EQ(PlatformKernel::ClearFailures(), 5u);
    // The close ended the visibility of both; their memory went after it (the leak checker
    // and the allocation count would show it otherwise).
    EXPECT_EQ(PlatformKernel::GpuVisibleRanges().size(), 0u);
    // The layer's tag page and the page allocated above.
    EXPECT_EQ(PlatformKernel::GpuVisibleReclaimedAtClose(), 2u);
    m_gld.gldDestroyShared(m_shared);
    m_shared = nullptr;
    PlatformKernel::Reset(); // the reclaimed ranges were the point of this test
}
} // namespace
