// CommandBuffersTest.cpp: what the stand-in kernel does with a command buffer it takes back
// (chain walk, the kept copy, timestamps, fences, the holds dropped when the GPU completes the
// buffer), the header fields a test chooses, and the drawable methods (attach, set drawable,
// surface query, the full-screen display mode).
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Kernel/ContextRecords.h"
#include "Platform/Kernel/KernelControl.h"
#include "Platform/Kernel/KernelObjects.h"
#include "support/KernelFixture.h"
#include "support/KnownCommandBuffer.h"

namespace
{
using PlatformKernel::SubmittedBuffer;

// Passed to every kernel control call below that names a service. The tests on refused ids use
// 0x999 instead, which is never added.
constexpr uint32_t kService = 0x71;
// Size of each command buffer the service hands out. The first 64 bytes are a header, so the
// usable part is (4096 - 64) / 4 = 1008 words, the figure the kept copy must report.
constexpr uint32_t kBufferBytes = 4096;

// Gives each test one service with two linked connections. Objects are created and released
// through the share group, while command buffers, the fence page and the drawable methods belong
// to the context. A command buffer of the context can name the group's objects by id because the
// two are linked.
class CommandBuffersTest : public gfxtest::KernelTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the kernel state it manages
        // surrounds everything done here.
        gfxtest::KernelTest::SetUp();
        PlatformKernel::ServiceConfig service = gfxtest::KernelService(kService, 0xABC, 0x1234);
        service.commandBufferBytes = kBufferBytes;
        // The service has to be known before either connection can be opened on it, and both
        // connections must be open before they can be linked.
        AddServices({service});
        ASSERT_EQ(gfxKernelOpen(kService, kGfxConnectionShareGroup, &m_group), 0);
        ASSERT_EQ(gfxKernelOpen(kService, kGfxConnectionContext, &m_context), 0);
        ASSERT_EQ(gfxKernelLink(m_context, m_group), 0);
    }
    void TearDown() override
    {
        // The context goes first. The group must stay open until the loop has ended, because the
        // objects are released through it.
        gfxKernelClose(m_context);
        // Releases whatever objects the test left behind. The result is ignored, so a failed
        // release does not fail the test here.
        for (uint32_t id : PlatformKernel::ObjectIds())
        {
            // The method takes its input as 64-bit scalars by address, so the 32-bit id is widened
            // into a variable of its own.
            const uint64_t scalar = id;
            gfxKernelCallMethod(m_group, kGfxShareMethodReleaseObject, &scalar, 1, nullptr, 0,
                                nullptr, nullptr, nullptr, nullptr);
        }
        gfxKernelClose(m_group);
        gfxtest::KernelTest::TearDown();
    }

    // Asking for a buffer also hands the previous one back to the kernel. A test that fills one
    // buffer must therefore call this once more before the kernel walks it, and n submitted
    // buffers take n + 1 calls.
    uint8_t* NextBuffer() { return gfxtest::NextCommandBuffer(m_context); }
    // A kind-6 object of the group, with `holds` holds added as a driver would.
    sIOClientShared* MakeObject(uint32_t holds)
    {
        GfxKernelObjectDescription description = {};
        description.kind = kGfxObjectClientMemory;
        description.word40 = 4096;
        description.clientAddress = 0x10000;
        GfxKernelObjectReply reply = {};
        size_t size = sizeof(reply);
        // EXPECT is used because a gtest ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(gfxKernelCallMethod(m_group, kGfxShareMethodCreateObject, nullptr, 0,
                                      &description, sizeof(description), nullptr, nullptr, &reply,
                                      &size),
                  0);
        sIOClientShared* shared = reinterpret_cast<sIOClientShared*>(reply.shared);
        // This assignment replaces the whole word, so `holds` is the total number of holds
        // afterwards and not an addition to what creation left there.
        shared->useWord = holds * kGfxObjectHold;
        return shared;
    }
    uint8_t* FencePage()
    {
        uint64_t address = 0;
        uint64_t size = 0;
        // The kernel answers with an address in this process, so the tests can read and write the
        // fence slots directly.
        EXPECT_EQ(gfxKernelMapMemory(m_context, kGfxContextMemoryFencePage, &address, &size), 0);
        return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
    }
    static uint32_t Word(const uint8_t* bytes, uint32_t offset)
    {
        uint32_t word = 0;
        // Copying the bytes allows any offset and avoids reading a byte array through a uint32_t
        // pointer.
        std::memcpy(&word, bytes + offset, sizeof(word));
        return word;
    }

    GfxKernelConnection m_group = 0;
    GfxKernelConnection m_context = 0;
};

TEST_F(CommandBuffersTest, AnEndedBufferIsWalkedKeptTimestampedAndExecuted)
{
    sIOClientShared* a = MakeObject(2); // the creator's hold and the token's
    sIOClientShared* b = MakeObject(2);
    uint8_t* fences = FencePage();
    // A slot is eight bytes: the timestamp word, then the pending word at + 4. The checks at bytes
    // 8 and 12 further down read these two words of slot 1.
    gfxtest::PutKnownWord(fences, 8 * gfxtest::kKnownFenceSlot + 4, 1); // slot pending
    // The next timestamp follows the completed one, so starting from 41 makes the submitted buffer
    // 42. That value cannot be mistaken for a count that started at zero.
    ASSERT_TRUE(PlatformKernel::SetCompletedTimestamp(kService, 41));

    uint8_t* buffer = NextBuffer();
    gfxtest::FillKnownCommandBuffer(buffer, a->id, b->id);
    // Only this second request hands the filled buffer back. Without it nothing would have been
    // submitted.
    NextBuffer();

    const std::vector<SubmittedBuffer> submitted = PlatformKernel::SubmittedBuffers();
    ASSERT_EQ(submitted.size(), 1u);
    const SubmittedBuffer& kept = submitted[0];
    EXPECT_EQ(kept.connection, m_context);
    EXPECT_EQ(kept.service, kService);
    EXPECT_EQ(kept.id, 1u);
    EXPECT_EQ(kept.words, (kBufferBytes - 64) / 4);
    EXPECT_TRUE(kept.ended);
    EXPECT_EQ(kept.endType, 1);
    EXPECT_EQ(kept.endOffset, gfxtest::kKnownEndOffset);
    EXPECT_EQ(kept.fault, "");
    EXPECT_EQ(kept.timestamp, 42u);
    // The copy ends with the one-word end token, hence the + 4. The unused rest of the 4096 bytes
    // is not kept.
    ASSERT_EQ(kept.bytes.size(), gfxtest::kKnownEndOffset + 4u);
    // Rebuilds the same contents in zeroed memory, with the same object ids, to compare against.
    // The comparison starts at byte 64 because the header carries values the kernel wrote, such as
    // the buffer's id, which this copy lacks.
    std::vector<uint8_t> expected(kBufferBytes, 0);
    gfxtest::FillKnownCommandBuffer(expected.data(), a->id, b->id);
    EXPECT_EQ(std::memcmp(kept.bytes.data() + 64, expected.data() + 64, kept.bytes.size() - 64), 0)
        << "the copy is the buffer as it was handed back";

    ASSERT_EQ(kept.tokens.size(), 4u);
    // The three arrays run in parallel, one entry per token in chain order. Offsets are bytes from
    // the start of the buffer, header included.
    const uint32_t offsets[] = {0x48, 0x80, 0x90, 0x98};
    const uint8_t types[] = {0x2f, 0x2e, 0x29, 0x01};
    const uint32_t payloads[] = {0, 2, 1, 0};
    for (size_t i = 0; i < 4; ++i)
    {
        // Adds the token's index to any failure message from this loop.
        SCOPED_TRACE(i);
        EXPECT_EQ(kept.tokens[i].offset, offsets[i]);
        EXPECT_EQ(kept.tokens[i].type, types[i]);
        EXPECT_EQ(kept.tokens[i].payloadWords, payloads[i]);
    }
    // Of the tokens checked here, the one of type 0x2e at 0x80 refers to a patch header, which
    // lies before it at 0x58. The objects it counts are the ones stamped and released when the
    // buffer completes.
    EXPECT_TRUE(kept.tokens[1].patchHeader);
    EXPECT_EQ(kept.tokens[1].headerOffset, 0x58u);
    EXPECT_EQ(kept.tokens[1].counted, (std::vector<uint32_t>{a->id, b->id}));
    EXPECT_FALSE(kept.tokens[0].patchHeader);

    // Its timestamp reached the objects and the fence slot; the GPU completed it at once and
    // dropped the token's holds.
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kService), 42u);
    for (const sIOClientShared* object : {a, b})
    {
        EXPECT_EQ(object->useTimestamp, 42u);
        EXPECT_EQ(object->stagingTimestamp, 42u);
        // Two holds less the one the token carried leaves the creator's.
        EXPECT_EQ(object->useWord, kGfxObjectHold);
    }
    // Completion writes the timestamp into the slot's first word and clears the pending word set
    // above.
    EXPECT_EQ(Word(fences, 8), 42u);
    EXPECT_EQ(Word(fences, 12), 0u);
    EXPECT_EQ(PlatformKernel::PendingExecutions(), 0u);
}

TEST_F(CommandBuffersTest, HeldCompletionDefersTheDropAndTheLastHoldReleasesTheObject)
{
    sIOClientShared* kept = MakeObject(2);
    sIOClientShared* onlyNamed = MakeObject(1); // the driver dropped its own hold meanwhile
    // The id is saved now because the shared record must not be read once the object has been
    // released.
    const uint32_t onlyNamedId = onlyNamed->id;
    // Holding must start before the buffer is handed back, since otherwise it would be executed at
    // once and its holds dropped.
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kService, true));
    gfxtest::FillKnownCommandBuffer(NextBuffer(), kept->id, onlyNamedId);
    NextBuffer();
    EXPECT_EQ(PlatformKernel::PendingExecutions(), 1u);
    // Submission alone moves the issued timestamp to 1. The holds and the completed timestamp stay
    // as they were until execution.
    EXPECT_EQ(kept->useWord, 2 * kGfxObjectHold);
    EXPECT_EQ(PlatformKernel::IssuedTimestamp(kService), 1u);
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kService), 0u);

    // Waiting for the buffer's timestamp executes it.
    const uint64_t one = 1;
    ASSERT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodWaitTimestamp, &one, 1, nullptr, 0,
                                  nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(PlatformKernel::PendingExecutions(), 0u);
    // The same drop has different outcomes: this object goes from two holds to one and lives on,
    // while the other goes from one to none and can no longer be found.
    EXPECT_EQ(kept->useWord, kGfxObjectHold);
    PlatformKernel::ObjectInfo info;
    EXPECT_FALSE(PlatformKernel::FindObject(onlyNamedId, info)) << "nobody holds it any more";
    // Shows that the object went with its last hold and was not swept up by the closing of a
    // connection.
    EXPECT_EQ(PlatformKernel::ObjectsReclaimedAtClose(), 0u);
}

// A buffer whose end carries the driver's pipe-control info {address, value low, value high}:
// when the GPU executes it, the 64-bit value lands at that 32-bit GPU address (low three bits
// dropped) in the connection's visible memory; nowhere for a range released before, or an
// address no range holds.
TEST_F(CommandBuffersTest, AnExecutedBufferStoresItsPipeControlValueInVisibleMemory)
{
    // Two whole pages, so that each can be made visible as a range of its own. aligned_alloc wants
    // a size that is a multiple of the alignment, which 2 * 4096 is.
    uint8_t* pages = static_cast<uint8_t*>(std::aligned_alloc(4096, 2 * 4096));
    ASSERT_NE(pages, nullptr);
    std::memset(pages, 0, 2 * 4096);
    GfxGPUVisibleReply visible[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        const GfxGPUVisibleRequest request = {reinterpret_cast<uintptr_t>(pages) + 4096u * i, 4096,
                                              0};
        size_t size = sizeof(visible[i]);
        ASSERT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodMakeGPUVisible, nullptr, 0,
                                      &request, sizeof(request), nullptr, nullptr, &visible[i],
                                      &size),
                  0);
    }
    // The token has a single word for the address, so only the low 32 bits of the GPU address are
    // used.
    const uint32_t first = static_cast<uint32_t>(visible[0].gpuAddress);
    const uint32_t second = static_cast<uint32_t>(visible[1].gpuAddress);
    ASSERT_NE(first, 0u) << "a GPU address of 0 would name nothing";
    // One buffer per named address: the pipe-control info token, then the end token.
    const auto submit = [&](uint32_t address, uint64_t value)
    {
        uint8_t* buffer = NextBuffer();
        // The word at 0x3C is the distance in words to the first token: 0x3C + 1 * 4 = 0x40.
        gfxtest::PutKnownWord(buffer, 0x3C, 1);
        // The top byte is the token's type and the low bits are the distance to the next token in
        // words. Here 0x40 + 4 * 4 = 0x50, where the end token sits, with the address and the two
        // value words in between.
        gfxtest::PutKnownWord(buffer, 0x40, 0x2a000004u);
        gfxtest::PutKnownWord(buffer, 0x44, address);
        gfxtest::PutKnownWord(buffer, 0x48, static_cast<uint32_t>(value));
        gfxtest::PutKnownWord(buffer, 0x4C, static_cast<uint32_t>(value >> 32));
        gfxtest::PutKnownWord(buffer, 0x50, 0x01000000u);
    };
    const auto quadword = [&](uint32_t offset)
    {
        uint64_t word = 0;
        std::memcpy(&word, pages + offset, sizeof(word));
        return word;
    };

    // Keeps all three buffers waiting, so that the second range can be released after its buffer
    // was submitted but before it is executed.
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kService, true));
    // 0x1C with its low three bits dropped is 0x18, so the value is expected at byte 0x18 of the
    // first page.
    submit(first + 0x1C, 0x1122334455667788ull);
    submit(second + 0x8, 0xABCDull);
    submit(second + 4096, 0xEEEEull); // past both ranges
    // Each submit hands back only the buffer before it, so this call is needed to make the third
    // one pending.
    NextBuffer();
    EXPECT_EQ(PlatformKernel::PendingExecutions(), 3u);
    EXPECT_EQ(quadword(0x18), 0u) << "nothing before the GPU runs the buffer";

    const uint64_t handle = visible[1].handle;
    ASSERT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodReleaseGPUVisible, nullptr, 0,
                                  &handle, sizeof(handle), nullptr, nullptr, nullptr, nullptr),
              0);
    // Ending the hold executes everything that was pending before the call returns.
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kService, false));
    EXPECT_EQ(PlatformKernel::PendingExecutions(), 0u);
    EXPECT_EQ(quadword(0x18), 0x1122334455667788ull);
    // Checks every other quadword of both pages, so a store through the released range or the
    // unknown address would show wherever it landed in them.
    for (uint32_t offset = 0; offset < 2 * 4096; offset += 8)
    {
        if (offset != 0x18)
        {
            ASSERT_EQ(quadword(offset), 0u) << offset;
        }
    }
    // The first range is released before the pages are freed, so the kernel does not keep a range
    // over freed memory.
    const uint64_t kept = visible[0].handle;
    EXPECT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodReleaseGPUVisible, nullptr, 0, &kept,
                                  sizeof(kept), nullptr, nullptr, nullptr, nullptr),
              0);
    std::free(pages);
}

TEST_F(CommandBuffersTest, UnusedAndBrokenBuffersAreKeptWithoutWork)
{
    NextBuffer();
    uint8_t* unterminated = NextBuffer(); // hands back the first, unused
    gfxtest::PutKnownWord(unterminated, 0x3C, 1);
    gfxtest::PutKnownWord(unterminated, 0x40, 0x2f000000u); // distance 0, not an end token
    uint8_t* leaving = NextBuffer();
    // A distance of 0xFFFFFF words from 0x3C points far beyond the 4096 bytes.
    gfxtest::PutKnownWord(leaving, 0x3C, 0x00FFFFFF);
    uint8_t* misplaced = NextBuffer();
    // A distance of 2 puts the first token at 0x3C + 8 = 0x44. From there a distance of 1 leads to
    // the end token at 0x48, so the chain itself is whole.
    gfxtest::PutKnownWord(misplaced, 0x3C, 2);
    gfxtest::PutKnownWord(misplaced, 0x44, 0x2e000001u); // a patch header off its boundary
    gfxtest::PutKnownWord(misplaced, 0x48, 0x01000000u);
    NextBuffer();

    const std::vector<SubmittedBuffer> submitted = PlatformKernel::SubmittedBuffers();
    ASSERT_EQ(submitted.size(), 4u);
    EXPECT_FALSE(submitted[0].ended);
    EXPECT_TRUE(submitted[0].tokens.empty());
    EXPECT_EQ(submitted[0].fault, "");
    EXPECT_EQ(submitted[0].timestamp, 0u);
    // With no token in the buffer, just the header is kept.
    EXPECT_EQ(submitted[0].bytes.size(), 64u);
    EXPECT_EQ(submitted[1].fault, "the chain stops without an end token");
    EXPECT_EQ(submitted[1].timestamp, 0u);
    EXPECT_EQ(submitted[2].fault, "the chain leaves the buffer");
    // A misplaced patch header is recorded as a fault but does not stop the walk. The buffer still
    // reaches its end token and so gets a timestamp, unlike the three before it.
    EXPECT_TRUE(submitted[3].ended);
    EXPECT_EQ(submitted[3].fault, "patch header misplaced");
    EXPECT_EQ(submitted[3].timestamp, 1u) << "only the buffer that ended went to the GPU";
    EXPECT_EQ(PlatformKernel::IssuedTimestamp(kService), 1u);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 4u);
    PlatformKernel::ClearSubmittedBuffers();
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 0u);
}

TEST_F(CommandBuffersTest, TestsChooseTheHeaderFlagsAndTheNextIdentifier)
{
    ASSERT_TRUE(PlatformKernel::SetCommandBufferFlags(kService, 0x2));
    // Both settings act on buffers handed out later, so they come before the first request. An id
    // of 0 is accepted as a starting value.
    ASSERT_TRUE(PlatformKernel::SetNextCommandBufferId(kService, 0));
    const uint8_t* first = NextBuffer();
    EXPECT_EQ(first[kGfxCommandBufferFlags], 0x2);
    EXPECT_EQ(Word(first, kGfxCommandBufferId), 0u);
    const uint8_t* second = NextBuffer();
    EXPECT_EQ(Word(second, kGfxCommandBufferId), 1u) << "the count goes on";
    ASSERT_TRUE(PlatformKernel::SetCommandBufferFill(kService, 0xA5));
    const uint8_t* filled = NextBuffer();
    // The fill starts right after the header. Byte 63 belongs to the chain's first word at 0x3C,
    // which must stay 0 so that an untouched buffer still counts as unused.
    EXPECT_EQ(filled[63], 0);
    EXPECT_EQ(filled[64], 0xA5);
    EXPECT_EQ(filled[kBufferBytes - 1], 0xA5);
    EXPECT_FALSE(PlatformKernel::SetCommandBufferFlags(0x999, 0));
    EXPECT_FALSE(PlatformKernel::SetNextCommandBufferId(0x999, 0));
}

TEST_F(CommandBuffersTest, AttachNeedsAKnownSurfaceOfTheFormatAskedFor)
{
    PlatformKernel::SurfaceWords surface;
    surface.words[0] = 0x01000004; // colour format 4, 16-bit depth
    surface.words[1] = 320;
    surface.words[2] = 200;
    ASSERT_TRUE(PlatformKernel::AddSurface(kService, 9, surface));
    auto attach = [&](uint32_t id, uint32_t format, GfxAttachReply& reply)
    {
        GfxAttachRequest request = {};
        request.surfaceId = id;
        request.format = format;
        // The reply is filled with 0xEE first, so a field the kernel failed to write would not
        // pass for a zero.
        std::memset(&reply, 0xEE, sizeof(reply));
        size_t size = sizeof(reply);
        return gfxKernelCallMethod(m_context, kGfxContextMethodAttachDrawable, nullptr, 0, &request,
                                   sizeof(request), nullptr, nullptr, &reply, &size);
    };
    GfxAttachReply reply;
    // Surface 8 was never added, so even a request for any format is refused. Surface 9 exists,
    // but with format 4, so asking for 3 fails with a different error.
    EXPECT_EQ(attach(8, kGfxAnySurfaceFormat, reply), kGfxKernelErrorNoSurface);
    EXPECT_EQ(attach(9, 3, reply), kGfxKernelErrorWrongFormat);
    ASSERT_EQ(attach(9, 4, reply), 0);
    // These two words come from the service set up in SetUp, and the width and height from the
    // surface.
    EXPECT_EQ(reply.chipConfiguration, 0xABCu);
    EXPECT_EQ(reply.memoryWord, 0x1234u);
    EXPECT_EQ(reply.width, 320u);
    EXPECT_EQ(reply.height, 200u);
    EXPECT_EQ(reply.status, kGfxAttachStatusUsable);
    EXPECT_EQ(reply.modeUpdate, 0u);
    ASSERT_EQ(attach(9, kGfxAnySurfaceFormat, reply), 0);

    // A queued reply goes first, once.
    GfxAttachReply scripted = {};
    scripted.width = 7;
    scripted.modeUpdate = 0x10;
    ASSERT_TRUE(PlatformKernel::QueueAttachReply(kService, scripted));
    // The queued reply is returned without looking at the surface: id 8 does not exist and still
    // succeeds. Its status is 0 because the scripted reply left it so. The same request fails
    // again below once the queue is empty.
    ASSERT_EQ(attach(8, 3, reply), 0);
    EXPECT_EQ(reply.width, 7u);
    EXPECT_EQ(reply.status, 0u);
    EXPECT_EQ(attach(8, 3, reply), kGfxKernelErrorNoSurface);

    // The surface query answers the same words; the drawable set last is kept.
    const uint64_t id = 9;
    uint64_t out[3] = {};
    // Holds the room in `out` on entry.
    uint32_t count = 3;
    ASSERT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodSurfaceInfo, &id, 1, nullptr, 0, out,
                                  &count, nullptr, nullptr),
              0);
    EXPECT_EQ(out[0], 0x01000004u);
    EXPECT_EQ(out[1], 320u);
    const uint64_t drawable[4] = {9, 0x400, 1, 2};
    ASSERT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodSetDrawable, drawable, 4, nullptr, 0,
                                  nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(PlatformKernel::ContextDrawable(m_context), (std::vector<uint64_t>{9, 0x400, 1, 2}));
}

// A read-back from an attached surface with memory copies the plane's bytes as they lie in
// memory (row y + r from column x, row 0 the first in memory), 0 where the plane ends; it lets
// a held GPU finish what was issued first, and refuses a buffer without memory. Before a
// surface is attached the simulated drawable's pattern is read.
TEST_F(CommandBuffersTest, AReadBackCopiesTheAttachedSurfacesPlaneOnceTheGpuHasFinished)
{
    auto read = [&](uint32_t x, uint32_t y, uint32_t height, uint32_t select, uint32_t rowBytes,
                    std::vector<uint8_t>& out)
    {
        // The 0xEE fill makes the zeros expected outside the plane proof that the kernel wrote
        // them. The width is fixed at three pixels in the request, so `rowBytes` may be larger
        // than a row needs.
        out.assign(size_t(height) * rowBytes, 0xEE);
        const GfxReadBackRequest request = {
            x, y, 3, height, select, rowBytes, reinterpret_cast<uintptr_t>(out.data())};
        return gfxKernelCallMethod(m_context, kGfxContextMethodReadBack, nullptr, 0, &request,
                                   sizeof(request), nullptr, nullptr, nullptr, nullptr);
    };
    std::vector<uint8_t> out;
    ASSERT_EQ(read(1, 2, 1, 0, 8, out), 0);
    EXPECT_EQ(out[5], GfxReadBackPatternByte(0, 1, 2, 5)) << "no surface: the pattern";

    PlatformKernel::SurfaceWords surface;
    surface.words[0] = 0x01000004; // colour format 4, 16-bit depth
    surface.words[1] = 5;
    surface.words[2] = 3;
    ASSERT_TRUE(PlatformKernel::AddSurface(kService, 9, surface));
    GfxAttachRequest attach = {};
    attach.surfaceId = 9;
    attach.format = 4;
    GfxAttachReply reply;
    size_t size = sizeof(reply);
    ASSERT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodAttachDrawable, nullptr, 0, &attach,
                                  sizeof(attach), nullptr, nullptr, &reply, &size),
              0);
    PlatformKernel::SurfaceMemory back;
    ASSERT_TRUE(PlatformKernel::SurfacePlaneMemory(kService, 9,
                                                   PlatformKernel::SurfacePlane::BackColour, back));
    ASSERT_EQ(back.bytesPerPixel, 4u);
    for (uint32_t y = 0; y < back.height; ++y)
    {
        for (uint32_t b = 0; b < back.pitch; ++b)
        {
            // Row and byte can be told from the value: row 1, byte 8 holds 1 * 50 + 8 = 58.
            back.bytes[uint64_t(y) * back.pitch + b] = uint8_t(y * 50 + b);
        }
    }
    // Columns 2-4 of rows 1-2, then a row past the plane; 16 bytes a row, the last four past
    // the plane's width.
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kService, true));
    // The contents matter little here. The buffer only has to end properly so that one execution
    // is pending when the read starts.
    gfxtest::FillKnownCommandBuffer(NextBuffer(), 0, 0);
    NextBuffer();
    ASSERT_EQ(PlatformKernel::PendingExecutions(), 1u);
    ASSERT_EQ(read(2, 1, 3, 0, 16, out), 0);
    EXPECT_EQ(PlatformKernel::PendingExecutions(), 0u) << "the GPU finished before the read";
    for (uint32_t r = 0; r < 3; ++r)
    {
        for (uint32_t b = 0; b < 16; ++b)
        {
            // Column 2 begins at byte 2 * 4 = 8, and the plane is 5 pixels wide, so 3 pixels or 12
            // bytes of each row are real. For r = 1, b = 4 the value is 2 * 50 + 8 + 4 = 112. Row
            // r = 2 would be plane row 3 of a surface with 3 rows, so it is all 0.
            const uint8_t want = r < 2 && b < 12 ? uint8_t((1 + r) * 50 + 8 + b) : 0;
            ASSERT_EQ(out[r * 16 + b], want) << "row " << r << " byte " << b;
        }
    }
    EXPECT_EQ(read(0, 0, 1, 7, 16, out), kGfxKernelErrorBadArguments) << "no memory for aux 0";
    EXPECT_EQ(read(0, 0, 1, 17, 16, out), kGfxKernelErrorBadArguments);
}

// A 32-bit depth plane reads back as depth-and-stencil words (depth in bits 31-8, stencil in
// bits 7-0): the 24-bit depth with stencil (depth code 3, depth in bits 23-0 and stencil in
// 31-24 in memory) turned, the 32-bit float depth (code 2) scaled to 24 bits; a 16-bit one
// (code 1) as it is (its 8-byte row holds four pixels).
TEST_F(CommandBuffersTest, ADepthPlaneReadsBackAsDepthAndStencilWords)
{
    struct Case
    {
        uint32_t surface, format, stored[2], read[2];
    };
    const float half = 0.5f, one = 1.0f;
    uint32_t halfBits = 0, oneBits = 0;
    // Takes the floats' bit patterns, since `stored` holds raw memory words.
    std::memcpy(&halfBits, &half, 4);
    std::memcpy(&oneBits, &one, 4);
    // Worked through: 0x5A123456 has stencil 0x5A and depth 0x123456, which swap places to give
    // 0x1234565A. Float 0.5 scales to 0.5 * 0xFFFFFF = 8388607.5, rounded to 0x800000 and shifted
    // up 8 bits, with stencil 0. The words of the 16-bit case come back unchanged.
    const Case cases[] = {
        {11, 0x03000004, {0x5A123456, 0x00FFFFFF}, {0x1234565A, 0xFFFFFF00}},
        {12, 0x02000004, {halfBits, oneBits}, {0x80000000, 0xFFFFFF00}},
        {13, 0x01000004, {0xBBBBAAAA, 0xDDDDCCCC}, {0xBBBBAAAA, 0xDDDDCCCC}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.surface);
        PlatformKernel::SurfaceWords surface;
        surface.words[0] = c.format;
        surface.words[1] = 4;
        surface.words[2] = 2;
        // Each case has its own surface id, and attaching it makes it the one the read-back below
        // uses.
        ASSERT_TRUE(PlatformKernel::AddSurface(kService, c.surface, surface));
        GfxAttachRequest attach = {};
        attach.surfaceId = c.surface;
        attach.format = 4;
        GfxAttachReply reply;
        size_t size = sizeof(reply);
        ASSERT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodAttachDrawable, nullptr, 0,
                                      &attach, sizeof(attach), nullptr, nullptr, &reply, &size),
                  0);
        PlatformKernel::SurfaceMemory depth;
        ASSERT_TRUE(PlatformKernel::SurfacePlaneMemory(kService, c.surface,
                                                       PlatformKernel::SurfacePlane::Depth, depth));
        // Writing to row 1 and not row 0 also checks that the read honours the pitch and the
        // requested y.
        std::memcpy(depth.bytes + depth.pitch, c.stored, 8); // row 1, columns 0 and 1
        uint32_t out[2] = {};
        // Asks for x 0, y 1, two pixels by one row, select 4 for the depth plane, and 8 bytes a
        // row.
        const GfxReadBackRequest request = {0, 1, 2, 1, 4, 8, reinterpret_cast<uintptr_t>(out)};
        ASSERT_EQ(gfxKernelCallMethod(m_context, kGfxContextMethodReadBack, nullptr, 0, &request,
                                      sizeof(request), nullptr, nullptr, nullptr, nullptr),
                  0);
        EXPECT_EQ(out[0], c.read[0]);
        EXPECT_EQ(out[1], c.read[1]);
    }
}
} // namespace
