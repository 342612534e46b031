// ContextMethodsTest.cpp: the stand-in kernel's context methods (command buffers, vertex
// buffers, GPU-visible memory, work-around table, hardware-state value, reclaim), its trace
// facility and the processor-capability word.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Kernel/ContextRecords.h"
#include "Platform/Kernel/KernelControl.h"
#include "Platform/Kernel/KernelTrace.h"
#include "Platform/Kernel/Processor.h"
#include "support/KernelFixture.h"
#include "support/PackedValue.h"

namespace
{
using PlatformKernel::CallRecord;

// Two services let a test tell per-service state from per-connection state. This one gets its own
// settings in SetUp, while kOtherService keeps the defaults of gfxtest::KernelService, among them
// command buffers of 64 KiB.
constexpr uint32_t kService = 0x61;
constexpr uint32_t kOtherService = 0x62;
// Differs from the 64 KiB default on purpose for the checks: after the 64-byte header this size
// gives 1008 words and the default 16368, so a word count shows which configuration was used.
constexpr uint32_t kBufferBytes = 4096;

// Each test starts with both services added and one open context connection on kService. The
// static helpers take the connection as an argument, so a test can aim the same call at a second
// connection, and they return the kernel's result unchecked, so they serve for refusals as well as
// successes. A test that closes m_context or resets the kernel itself must set m_context to 0
// before it ends.
class ContextMethodsTest : public gfxtest::KernelTest
{
protected:
    // The base set-up comes first, then the services, then the open, because the open names a
    // service that must already exist. If the ASSERT fails, GoogleTest skips the test body but
    // still runs TearDown.
    void SetUp() override
    {
        gfxtest::KernelTest::SetUp();
        PlatformKernel::ServiceConfig service = gfxtest::KernelService(kService);
        service.commandBufferBytes = kBufferBytes;
        // Byte i holds i * 7 + 1 modulo 256, so neighbouring bytes differ and a shifted or partial
        // copy shows up. The work-around test computes the same formula again, so the two must
        // change together.
        for (uint32_t i = 0; i < kGfxWorkaroundTableBytes; ++i)
        {
            service.workarounds[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        service.hardwareStateValue = 0x1234;
        AddServices({service, gfxtest::KernelService(kOtherService)});
        ASSERT_EQ(gfxKernelOpen(kService, kGfxConnectionContext, &m_context), 0);
    }
    // Closes the connection before the base class tears the kernel down. A test that has already
    // ended its connection leaves 0 here, so the old handle is not closed a second time.
    void TearDown() override
    {
        gfxKernelClose(m_context);
        gfxtest::KernelTest::TearDown();
    }

    // Fills the reply with 0xEE before the call, so a field the kernel did not write can be
    // recognised afterwards. The scalar is 0 unless a test wants the call refused.
    static int32_t NextBuffer(GfxKernelConnection connection, GfxCommandBufferReply& reply,
                              uint64_t scalar = 0)
    {
        std::memset(&reply, 0xEE, sizeof(reply));
        size_t size = sizeof(reply);
        return gfxKernelCallMethod(connection, kGfxContextMethodNextCommandBuffer, &scalar, 1,
                                   nullptr, 0, nullptr, nullptr, &reply, &size);
    }
    // reply.header is the buffer's address as an integer, and offset is in bytes. Use it only
    // after a successful call: after a refusal the field still holds the 0xEE pattern, which would
    // be followed as an address. The memcpy avoids any assumption about alignment or aliasing.
    static uint32_t HeaderWord(const GfxCommandBufferReply& reply, uint32_t offset)
    {
        uint32_t word = 0;
        std::memcpy(&word, reinterpret_cast<const uint8_t*>(reply.header) + offset, 4);
        return word;
    }
    // The request is the CPU address, the size in bytes and a last word that has to be 0. As in
    // NextBuffer, the 0xEE fill marks reply fields that were not written.
    static int32_t MakeVisible(GfxKernelConnection connection, const GfxGPUVisibleRequest& request,
                               GfxGPUVisibleReply& reply)
    {
        std::memset(&reply, 0xEE, sizeof(reply));
        size_t size = sizeof(reply);
        return gfxKernelCallMethod(connection, kGfxContextMethodMakeGPUVisible, nullptr, 0,
                                   &request, sizeof(request), nullptr, nullptr, &reply, &size);
    }
    // The handle travels as an eight-byte input structure, not as a scalar, and there is no reply.
    static int32_t ReleaseVisible(GfxKernelConnection connection, uint64_t handle)
    {
        return gfxKernelCallMethod(connection, kGfxContextMethodReleaseGPUVisible, nullptr, 0,
                                   &handle, sizeof(handle), nullptr, nullptr, nullptr, nullptr);
    }

    // 0 stands for no open connection.
    GfxKernelConnection m_context = 0;
};

TEST_F(ContextMethodsTest, EveryCallHandsOutAFreshBufferAndTakesTheLastOneBack)
{
    // There is no current buffer until the first call hands one out.
    EXPECT_EQ(PlatformKernel::CurrentCommandBuffer(m_context), nullptr);
    GfxCommandBufferReply first;
    ASSERT_EQ(NextBuffer(m_context, first), 0);
    EXPECT_EQ(first.replyWord, 0u);
    ASSERT_NE(first.header, 0u);
    EXPECT_EQ(reinterpret_cast<void*>(first.header),
              PlatformKernel::CurrentCommandBuffer(m_context));
    // (4096 - 64) / 4 words after the header; identifiers count from 1; no chain, no flags.
    EXPECT_EQ(HeaderWord(first, kGfxCommandBufferWordCount), 1008u);
    EXPECT_EQ(HeaderWord(first, kGfxCommandBufferId), 1u);
    EXPECT_EQ(HeaderWord(first, kGfxCommandBufferChainHead), 0u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(first.header)[kGfxCommandBufferFlags], 0u);
    // The whole buffer is the driver's to write.
    std::memset(reinterpret_cast<uint8_t*>(first.header) + kGfxCommandBufferHeaderBytes, 0xAB,
                kBufferBytes - kGfxCommandBufferHeaderBytes);

    // Asking for the second buffer also gives the first one back; there is no separate call for
    // submitting or returning it.
    GfxCommandBufferReply second;
    ASSERT_EQ(NextBuffer(m_context, second), 0);
    EXPECT_EQ(HeaderWord(second, kGfxCommandBufferId), 2u);
    // The last byte of the first buffer was just set to 0xAB, so a 0 here shows that the second
    // buffer is other memory.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(second.header)[kBufferBytes - 1], 0u);
    EXPECT_EQ(PlatformKernel::CommandBuffersHandedOut(m_context), 2u);
    // A connection alternates between two memories, each zeroed again when handed out.
    GfxCommandBufferReply third;
    // The third call returns to the first address. Its last byte was 0xAB and now reads 0, which
    // proves the clearing on reuse and not merely fresh memory. The identifier still moves on to
    // 3, so an address alone does not identify a buffer.
    ASSERT_EQ(NextBuffer(m_context, third), 0);
    EXPECT_EQ(third.header, first.header);
    EXPECT_NE(second.header, first.header);
    EXPECT_EQ(HeaderWord(third, kGfxCommandBufferId), 3u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(third.header)[kBufferBytes - 1], 0u);

    // Identifiers are the service's; another service starts at 1 again.
    GfxKernelConnection other = 0;
    ASSERT_EQ(gfxKernelOpen(kOtherService, kGfxConnectionContext, &other), 0);
    GfxCommandBufferReply elsewhere;
    ASSERT_EQ(NextBuffer(other, elsewhere), 0);
    EXPECT_EQ(HeaderWord(elsewhere, kGfxCommandBufferId), 1u);
    // This service kept the default size, hence (65536 - 64) / 4 = 16368 words.
    EXPECT_EQ(HeaderWord(elsewhere, kGfxCommandBufferWordCount), (64u * 1024 - 64) / 4);
    gfxKernelClose(other);

    // Only the scalar 0 is understood.
    GfxCommandBufferReply refused;
    // A refused call leaves the count at 3 and the reply untouched, so the header field still
    // shows the 0xEE fill.
    EXPECT_EQ(NextBuffer(m_context, refused, 1), kGfxKernelErrorBadArguments);
    EXPECT_EQ(PlatformKernel::CommandBuffersHandedOut(m_context), 3u);
    EXPECT_EQ(refused.header, 0xEEEEEEEEEEEEEEEEull);
}

// Each vertex buffer is of the service's size at its offset, with the next identifier in word 9
// of the shared page; the connection keeps the last few, and once it keeps that many the oldest
// one's memory is handed out again, holding what was written into it; a refusal hands out
// nothing.
TEST_F(ContextMethodsTest, VertexBuffersAreNamedInTheSharedPage)
{
    uint64_t page = 0;
    uint64_t pageSize = 0;
    ASSERT_EQ(gfxKernelMapMemory(m_context, kGfxContextMemorySharedPage, &page, &pageSize), 0);
    const uint8_t* shared = reinterpret_cast<const uint8_t*>(page);
    // The arguments are service, size and offset. The offset is the address's remainder modulo 64,
    // so 5 is accepted and 64 is refused; a service that was never added, 0x99, is refused too.
    ASSERT_TRUE(PlatformKernel::SetVertexBufferConfig(kService, 1000, 5));
    EXPECT_FALSE(PlatformKernel::SetVertexBufferConfig(kService, 1000, 64));
    EXPECT_FALSE(PlatformKernel::SetVertexBufferConfig(0x99, 1000, 0));
    auto newBuffer = [&](GfxVertexBufferReply& reply)
    {
        std::memset(&reply, 0xEE, sizeof(reply));
        size_t size = sizeof(reply);
        return gfxKernelCallMethod(m_context, kGfxContextMethodNewVertexBuffer, nullptr, 0, nullptr,
                                   0, nullptr, nullptr, &reply, &size);
    };
    constexpr uint32_t kKept = PlatformKernel::kVertexBuffersKept;
    std::vector<uint64_t> addresses;
    // Runs one step past the number kept, so that the last step has to reuse the memory of buffer
    // 1.
    for (uint32_t n = 1; n <= kKept + 1; ++n)
    {
        GfxVertexBufferReply reply;
        ASSERT_EQ(newBuffer(reply), 0);
        EXPECT_EQ(reply.size, 1000u);
        EXPECT_EQ(reply.address % 64, 5u);
        uint32_t id = 0;
        // Word 9 is at byte 9 * 4 = 36. The page stays mapped throughout, so each read sees the
        // identifier the latest call stored.
        std::memcpy(&id, shared + 36, sizeof(id));
        EXPECT_EQ(id, n);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(reply.address);
        // Only the first kKept buffers are fresh and therefore zero. The one after them is
        // recycled with its old contents, so it is left out of this check.
        if (n <= kKept)
        {
            for (uint32_t i = 0; i < 1000; ++i)
            {
                ASSERT_EQ(bytes[i], 0) << "buffer " << n << " byte " << i;
            }
        }
        // Marks the buffer's last byte with its number, so later checks can tell used memory from
        // fresh memory.
        bytes[999] = static_cast<uint8_t>(n);
        addresses.push_back(PackedValue(reply.address));
    }
    EXPECT_EQ(addresses[kKept], addresses[0]) << "the oldest memory again";
    EXPECT_EQ(reinterpret_cast<uint8_t*>(addresses[kKept])[999], kKept + 1);
    // With kKept + 1 buffers made, number 1 has dropped out of the list, which now runs from 2 to
    // kKept + 1, oldest first.
    const std::vector<PlatformKernel::VertexBufferInfo> kept =
        PlatformKernel::VertexBuffers(m_context);
    ASSERT_EQ(kept.size(), kKept);
    EXPECT_EQ(kept.front().id, 2u);
    EXPECT_EQ(kept.back().id, kKept + 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kept.back().address), addresses.back());
    EXPECT_EQ(kept.back().size, 1000u);

    // Another size: fresh memory.
    ASSERT_TRUE(PlatformKernel::SetVertexBufferConfig(kService, 2000, 0));
    GfxVertexBufferReply other;
    ASSERT_EQ(newBuffer(other), 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(other.address)[999], 0);

    // With the last argument true the call still succeeds but replies with address 0. Nothing is
    // added to the kept list, so the newest identifier stays kKept + 2. The setting is then put
    // back so that the refusal below is tested with the ordinary configuration.
    ASSERT_TRUE(PlatformKernel::SetVertexBufferConfig(kService, 2000, 0, true));
    GfxVertexBufferReply atZero;
    ASSERT_EQ(newBuffer(atZero), 0);
    EXPECT_EQ(PackedValue(atZero.address), 0u);
    EXPECT_EQ(PlatformKernel::VertexBuffers(m_context).back().id, kKept + 2) << "none kept";
    ASSERT_TRUE(PlatformKernel::SetVertexBufferConfig(kService, 2000, 0));

    // Makes the next call return 0x75. Neither the kept list nor word 9 of the shared page may
    // move, yet the call is still logged and marked as injected.
    PlatformKernel::FailMethod(kGfxConnectionContext, kGfxContextMethodNewVertexBuffer, 1, 0x75);
    GfxVertexBufferReply refused;
    EXPECT_EQ(newBuffer(refused), 0x75);
    EXPECT_EQ(PlatformKernel::VertexBuffers(m_context).back().id, kKept + 2);
    uint32_t id = 0;
    std::memcpy(&id, shared + 36, sizeof(id));
    EXPECT_EQ(id, kKept + 2);
    EXPECT_EQ(PlatformKernel::Log().back().number, kGfxContextMethodNewVertexBuffer);
    EXPECT_TRUE(PlatformKernel::Log().back().injected);
    // Unmapped while the connection is still open, since TearDown closes it.
    gfxKernelUnmapMemory(m_context, kGfxContextMemorySharedPage, page);
}

// The smallest size accepted is 64 bytes of header, 512 of tail and one 4-byte word, 580 in all.
// 576 leaves no room for a word and 578 only half of one. The refused attempts do not use up
// identifier 0x70, because the last AddService succeeds with it.
TEST_F(ContextMethodsTest, ServicesNeedCommandBuffersThatHoldTheHeaderTailAndAWord)
{
    PlatformKernel::ServiceConfig service = gfxtest::KernelService(0x70);
    for (uint32_t bytes : {0u, 64u + 512u, 64u + 512u + 2u})
    {
        service.commandBufferBytes = bytes;
        EXPECT_FALSE(PlatformKernel::AddService(service)) << bytes;
    }
    service.commandBufferBytes = 64 + 512 + 4;
    EXPECT_TRUE(PlatformKernel::AddService(service));
}

TEST_F(ContextMethodsTest, VisibleMemoryGetsItsOwnGpuAddressesUntilReleased)
{
    // Page-aligned memory is needed because requests must start on a page and cover whole pages.
    // The first range takes page 0 and the second takes pages 1 and 2.
    void* pages = std::aligned_alloc(4096, 3 * 4096);
    ASSERT_NE(pages, nullptr);
    const uint64_t address = reinterpret_cast<uintptr_t>(pages);
    GfxGPUVisibleReply first, second;
    ASSERT_EQ(MakeVisible(m_context, {address, 4096, 0}, first), 0);
    ASSERT_EQ(MakeVisible(m_context, {address + 4096, 8192, 0}, second), 0);
    EXPECT_NE(first.handle, second.handle);
    EXPECT_NE(first.gpuAddress, address);
    // The second range starts right after the first one's 4096 bytes of GPU address space.
    EXPECT_EQ(second.gpuAddress, first.gpuAddress + 4096);

    std::vector<PlatformKernel::GpuVisibleInfo> ranges = PlatformKernel::GpuVisibleRanges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].connection, m_context);
    EXPECT_EQ(ranges[0].cpuAddress, address);
    EXPECT_EQ(ranges[0].size, 4096u);
    EXPECT_EQ(ranges[0].gpuAddress, first.gpuAddress);

    // Refused: unaligned, partial pages, size 0, a non-zero last word; another connection's
    // handle, an unknown one, a second release.
    GfxGPUVisibleReply refused;
    // Each entry breaks one rule and keeps the others, so a wrong result points at a single check.
    for (const GfxGPUVisibleRequest& bad :
         {GfxGPUVisibleRequest{address + 8, 4096, 0}, GfxGPUVisibleRequest{address, 100, 0},
          GfxGPUVisibleRequest{address, 0, 0}, GfxGPUVisibleRequest{address, 4096, 1}})
    {
        EXPECT_EQ(MakeVisible(m_context, bad, refused), kGfxKernelErrorBadArguments);
    }
    // The second connection is on the same service, so this shows that a handle belongs to the
    // connection that made it and not to the service.
    GfxKernelConnection other = 0;
    ASSERT_EQ(gfxKernelOpen(kService, kGfxConnectionContext, &other), 0);
    EXPECT_EQ(ReleaseVisible(other, first.handle), kGfxKernelErrorNoObject);
    gfxKernelClose(other);
    EXPECT_EQ(ReleaseVisible(m_context, 0x999999), kGfxKernelErrorNoObject);
    // The same handle works once and then no longer exists. The second range is left in place for
    // the close below.
    EXPECT_EQ(ReleaseVisible(m_context, first.handle), 0);
    EXPECT_EQ(ReleaseVisible(m_context, first.handle), kGfxKernelErrorNoObject);
    EXPECT_EQ(PlatformKernel::GpuVisibleRanges().size(), 1u);

    // A range still visible when its connection closes is counted as reclaimed.
    EXPECT_EQ(PlatformKernel::GpuVisibleReclaimedAtClose(), 0u);
    // The range that was never released goes away with the connection and is the one counted.
    // Zeroing m_context keeps TearDown from closing the old handle again.
    gfxKernelClose(m_context);
    m_context = 0;
    EXPECT_EQ(PlatformKernel::GpuVisibleRanges().size(), 0u);
    EXPECT_EQ(PlatformKernel::GpuVisibleReclaimedAtClose(), 1u);
    PlatformKernel::Reset();
    EXPECT_EQ(PlatformKernel::GpuVisibleReclaimedAtClose(), 0u);
    // Freed last, when no visible range refers to the pages any more.
    std::free(pages);
}

// The request acts as a mask: each reply byte is the configured byte ANDed with the request byte
// at the same place. Byte 3 is configured as 3 * 7 + 1 = 0x16 and masked with 0x0F, which gives
// 0x06; the other bytes are masked with 0xFF and come back as configured.
TEST_F(ContextMethodsTest, WorkaroundTableHardwareStateValueAndReclaim)
{
    uint8_t request[kGfxWorkaroundTableBytes];
    std::memset(request, 0xFF, sizeof(request));
    request[3] = 0x0F;
    uint8_t table[kGfxWorkaroundTableBytes];
    size_t size = sizeof(table);
    ASSERT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodWorkaroundTable, nullptr, 0, request,
                                  sizeof(request), nullptr, nullptr, table, &size),
              0);
    for (uint32_t i = 0; i < kGfxWorkaroundTableBytes; ++i)
    {
        const uint8_t configured = static_cast<uint8_t>(i * 7 + 1);
        EXPECT_EQ(table[i], i == 3 ? (configured & 0x0F) : configured) << i;
    }

    uint64_t value = 0;
    // Passes in the room for output scalars, here one.
    uint32_t count = 1;
    ASSERT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodHardwareStateValue, nullptr, 0,
                                  nullptr, 0, &value, &count, nullptr, nullptr),
              0);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodReclaim, nullptr, 0, nullptr, 0,
                                  nullptr, nullptr, nullptr, nullptr),
              0);
}

// The parameter methods keep the scalars of their last call, per connection; a refused call
// keeps nothing.
TEST_F(ContextMethodsTest, ParameterMethodsKeepTheirLastScalars)
{
    const uint64_t rectangle[4] = {1, 2, 3, 4};
    const uint64_t pair[2] = {7, 8};
    const uint64_t one = 9;
    // Before the first call a method has no kept scalars, which reads as an empty list and not as
    // an error.
    EXPECT_EQ(PlatformKernel::ContextParameter(m_context, kGfxContextMethodRectangle).size(), 0u);
    ASSERT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodRectangle, rectangle, 4, nullptr, 0,
                                  nullptr, nullptr, nullptr, nullptr),
              0);
    ASSERT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodParameter14, pair, 2, nullptr, 0,
                                  nullptr, nullptr, nullptr, nullptr),
              0);
    // These four methods take one scalar each, so a single loop covers them.
    for (uint32_t method : {kGfxContextMethodParameter8, kGfxContextMethodTextureParameter,
                            kGfxContextMethodParameter10, kGfxContextMethodParameter15})
    {
        ASSERT_EQ(gfxKernelCallMethod(m_context, method, &one, 1, nullptr, 0, nullptr, nullptr,
                                      nullptr, nullptr),
                  0)
            << method;
        EXPECT_EQ(PlatformKernel::ContextParameter(m_context, method), std::vector<uint64_t>{9});
    }
    // The injected failure hits the first call of this method, so nothing was kept before it and
    // the list must still be empty at the end.
    PlatformKernel::FailMethod(kGfxConnectionContext, kGfxContextMethodIntegerPair, 1, 0x75);
    EXPECT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodIntegerPair, pair, 2, nullptr, 0,
                                  nullptr, nullptr, nullptr, nullptr),
              0x75);
    // Read only after the other methods have run, so a shared slot would show the 9 or the pair
    // here instead of the rectangle.
    EXPECT_EQ(PlatformKernel::ContextParameter(m_context, kGfxContextMethodRectangle),
              (std::vector<uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(PlatformKernel::ContextParameter(m_context, kGfxContextMethodParameter14),
              (std::vector<uint64_t>{7, 8}));
    EXPECT_EQ(PlatformKernel::ContextParameter(m_context, kGfxContextMethodIntegerPair).size(), 0u);
}

TEST_F(ContextMethodsTest, NewMethodsCanBeFailedAndAreLogged)
{
    using PlatformKernel::FailMethod;
    // The third argument says which call fails, counted from now: the second request for a command
    // buffer is refused, while the other methods fail on their first call.
    FailMethod(kGfxConnectionContext, kGfxContextMethodNextCommandBuffer, 2, 0x71);
    FailMethod(kGfxConnectionContext, kGfxContextMethodMakeGPUVisible, 1, 0x72);
    FailMethod(kGfxConnectionContext, kGfxContextMethodWorkaroundTable, 1, 0x73);
    FailMethod(kGfxConnectionContext, kGfxContextMethodReclaim, 1, 0x74);
    // Emptied so that the indices used on the log below start with the next call.
    PlatformKernel::ClearLog();

    GfxCommandBufferReply reply;
    ASSERT_EQ(NextBuffer(m_context, reply), 0);
    void* first = PlatformKernel::CurrentCommandBuffer(m_context);
    // The refusal must not take the current buffer back, or the caller would be left with none to
    // write into.
    EXPECT_EQ(NextBuffer(m_context, reply), 0x71);
    EXPECT_EQ(PlatformKernel::CurrentCommandBuffer(m_context), first)
        << "a refusal keeps the buffer";

    void* page = std::aligned_alloc(4096, 4096);
    GfxGPUVisibleReply visible;
    EXPECT_EQ(MakeVisible(m_context, {reinterpret_cast<uintptr_t>(page), 4096, 0}, visible), 0x72);
    EXPECT_EQ(PlatformKernel::GpuVisibleRanges().size(), 0u);
    uint8_t table[kGfxWorkaroundTableBytes] = {};
    uint8_t request[kGfxWorkaroundTableBytes];
    std::memset(request, 0xFF, sizeof(request));
    size_t size = sizeof(table);
    EXPECT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodWorkaroundTable, nullptr, 0, request,
                                  sizeof(request), nullptr, nullptr, table, &size),
              0x73);
    EXPECT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodReclaim, nullptr, 0, nullptr, 0,
                                  nullptr, nullptr, nullptr, nullptr),
              0x74);

    const std::vector<CallRecord> log = PlatformKernel::Log();
    // In order: the buffer handed out, the buffer refused, then the refused visible memory,
    // work-around table and reclaim.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].inScalars, std::vector<uint64_t>{0});
    EXPECT_EQ(log[0].outStruct.size(), sizeof(GfxCommandBufferReply));
    // Entry 0 is the only success. A refused call records no output structure, although its input
    // is still recorded, as the checks after the loop show.
    for (size_t i = 1; i < log.size(); ++i)
    {
        EXPECT_TRUE(log[i].injected) << i;
        EXPECT_TRUE(log[i].outStruct.empty()) << i;
    }
    EXPECT_EQ(log[2].inStruct.size(), sizeof(GfxGPUVisibleRequest));
    EXPECT_EQ(log[3].inStruct, std::vector<uint8_t>(kGfxWorkaroundTableBytes, 0xFF));
    std::free(page);
}

TEST_F(ContextMethodsTest, TraceEventsAreLoggedWithTheChosenResult)
{
    EXPECT_EQ(gfxKernelTraceEvent(kGfxTraceHardwareStateInit, 1, 2, 3, 4), 0);
    // Applies to events from here on; the event already logged keeps its result of 0.
    PlatformKernel::SetTraceResult(-5);
    EXPECT_EQ(gfxKernelTraceEvent(kGfxTraceNewCommandBuffer, 5, 6, 7, 8), -5);
    const std::vector<PlatformKernel::TraceRecord> events = PlatformKernel::TraceLog();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, 0x6129060u);
    EXPECT_EQ(events[0].arguments[3], 4u);
    EXPECT_EQ(events[0].result, 0);
    EXPECT_EQ(events[1].code, 0x6129064u);
    EXPECT_EQ(events[1].arguments[0], 5u);
    EXPECT_EQ(events[1].result, -5);
    // Reset empties the trace log and also drops the chosen -5, so the next event returns 0 again.
    PlatformKernel::Reset();
    EXPECT_TRUE(PlatformKernel::TraceLog().empty());
    EXPECT_EQ(gfxKernelTraceEvent(1, 0, 0, 0, 0), 0);
    m_context = 0; // the reset closed it
}

TEST_F(ContextMethodsTest, ProcessorWordSaysSixtyFourByteLinesUnlessChosen)
{
    EXPECT_EQ(gfxProcessorCapabilities(), 0x20u);
    // The chosen word replaces the default completely and holds until Reset, which brings back
    // 0x20.
    PlatformKernel::SetProcessorCapabilities(0x40);
    EXPECT_EQ(gfxProcessorCapabilities(), 0x40u);
    PlatformKernel::Reset();
    EXPECT_EQ(gfxProcessorCapabilities(), 0x20u);
    m_context = 0; // the reset closed it
}
} // namespace
