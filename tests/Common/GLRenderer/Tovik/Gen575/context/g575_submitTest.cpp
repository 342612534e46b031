// g575_submitTest.cpp: command-buffer space, submission, the front-buffer switch, flush, finish
// and the swaps, on both roads, through the context's real command transport into the stand-in
// kernel; and the listing of what the kernel received.
//
// The layer's command processor is the recording double: the pipeline-tag command that the
// transport writes before every end token shows as four words of 0xCC.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_ghalinterface.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "Platform/Kernel/ContextRecords.h"
#include "support/AllocFailure.h"
#include "support/CommandTransportDouble.h"
#include "support/ContextFixture.h"
#include "support/RoadContextFixture.h"
#include "tools/listing/CommandListing.h"

namespace
{
using PlatformKernel::CallRecord;
using PlatformKernel::SubmittedBuffer;

// Drives the command-buffer, flush and swap entries of a context and then reads back what the test
// kernel recorded: its log of calls, the buffers submitted to it and the present callbacks.
// Commands go in through a reservation, which hands out a range rounded up to 64 bytes, and
// PutSpace, which takes back the part not used. A submission closes the buffer, moves the context
// to the next one and marks all state dirty. The kernel's records are shared and keep growing, so
// a test clears them or remembers a count before the step it measures.
constexpr uint32_t kWindowSurface = 1;

// Every TEST_P on this fixture runs once per road, so its expected values must hold on both unless
// the test looks at GetParam() itself.
class SubmitTest : public gfxtest::RoadContextTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the next line already reads the transport out
        // of m_ctx. The submitted buffers are cleared last so that the counts in the tests start
        // from 0.
        gfxtest::RoadContextTest::SetUp();
        m_transport = m_ctx->hw.ghal->CommandTransport();
        PlatformKernel::ClearSubmittedBuffers();
    }

    // Attaches a window of the context's colour format.
    void AttachWindow(GLDContextRec* ctx)
    {
        // The surface is registered before the attach that needs it. Word 2, the 240, comes back
        // as drawableHeight in the swap test, so the two must change together.
        PlatformKernel::SurfaceWords words;
        words.words[0] = ctx->modeBits & 0xF;
        words.words[1] = 320;
        words.words[2] = 240;
        ASSERT_TRUE(PlatformKernel::AddSurface(kServiceBase, kWindowSurface, words));
        // A successful attach answers 2, not 0. A failed ASSERT leaves only this helper, and the
        // calling test carries on.
        ASSERT_EQ(m_gld.gldAttachDrawable(ctx, 80, &m_window, 0), 2);
    }
    // Writes an index-buffer token and one command word through a reservation.
    void WriteSomething()
    {
        uint64_t start = 0;
        uint64_t end = 0;
        ASSERT_EQ(g575GetCommandBufferSpaceInByte(m_ctx, 8, false, &start, &end), 1);
        unsigned char* p = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(start));
        // The token writer returns the position behind its token, so the command word must be
        // copied to the returned pointer and not to start.
        p = m_ctx->hw.ghalInterface->writeIndexBufferToken(p);
        const uint32_t command = 0x7a000001;
        std::memcpy(p, &command, 4);
        // The 8-byte request was rounded up to 64, so 64 - 8 = 56 bytes go back and exactly the
        // token and the command stay committed. Without this the buffer would also carry 56 bytes
        // that nobody wrote.
        m_transport->PutSpace(static_cast<unsigned int>(end - start - 8));
    }
    std::vector<uint64_t> SetDrawableCalls() const
    {
        std::vector<uint64_t> words;
        for (const CallRecord& record : PlatformKernel::Log())
        {
            if (record.operation == PlatformKernel::Operation::Call &&
                record.number == kGfxContextMethodSetDrawable)
            {
                // The arguments of all matching calls are joined into one flat list, four words
                // per call. Comparing it with a four-word vector therefore also checks that there
                // was just one call.
                words.insert(words.end(), record.inScalars.begin(), record.inScalars.end());
            }
        }
        return words;
    }
    // Fills the current buffer until no 64 bytes are left.
    void FillBuffer()
    {
        unsigned char* p = nullptr;
        while (m_transport->GetAvailableSpace() >= 64)
        {
            ASSERT_EQ(m_transport->GetSpace(64, p), 1u);
            // Giving back 0 bytes keeps the whole 64 taken. That is what makes the available space
            // shrink and the loop end, with at most 63 bytes left.
            m_transport->PutSpace(0);
        }
    }

    GHAL3D::CPublicCommandTransport* m_transport = nullptr;
    // The first two words are arbitrary but distinct, so that the present callback can be checked
    // for passing them on in the right order.
    GLDDrawableRec m_window = {0x61, 0x62, 0, 0};
};

GFXTEST_INSTANTIATE_ROADS(SubmitTest);

TEST_P(SubmitTest, RequestsTakeWhole64ByteUnits)
{
    // The sizes sit on both sides of the rounding step: 1 and 64 give one unit of 64 bytes, 65
    // gives two, 128.
    for (const uint32_t size : {1u, 64u, 65u})
    {
        SCOPED_TRACE(size);
        uint64_t start = 0;
        uint64_t end = 0;
        ASSERT_EQ(g575GetCommandBufferSpaceInByte(m_ctx, size, false, &start, &end), 1);
        EXPECT_EQ(end - start, size > 64 ? 128u : 64u);
        // Returning the full length cancels the reservation, so each size starts from the same
        // position and the buffer still counts as empty after the loop.
        m_transport->PutSpace(static_cast<unsigned int>(end - start));
    }
    EXPECT_TRUE(m_transport->IsCmdBufEmpty()) << "nothing was committed";
    uint64_t start = 5;
    uint64_t end = 6;
    // A null context answers 0 and must leave the outputs alone; 5 and 6 are marker values that no
    // granted range would produce.
    EXPECT_EQ(g575GetCommandBufferSpaceInByte(nullptr, 8, false, &start, &end), 0);
    EXPECT_EQ(start, 5u);
}

TEST_P(SubmitTest, AFullBufferIsSubmittedUnlessFlushingIsForbidden)
{
    FillBuffer();
    // Taken before the refused request, so that the comparison below shows the failed attempt used
    // up no space.
    const unsigned int available = m_transport->GetAvailableSpace();
    uint64_t start = 5;
    uint64_t end = 6;
    EXPECT_EQ(g575GetCommandBufferSpaceInByte(m_ctx, 64, true, &start, &end), 0);
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(end, 6u);
    EXPECT_EQ(m_transport->GetAvailableSpace(), available) << "the space was given back";
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 0u);

    // Cleared by hand first; otherwise the later check for kG575ForceAllState could pass on a
    // value left from before the submission.
    m_ctx->hw.forcedDirty = 0;
    ASSERT_EQ(g575GetCommandBufferSpaceInByte(m_ctx, 64, false, &start, &end), 1);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 1u);
    // The context's header pointer already belongs to the new buffer here. Commands begin 64 bytes
    // behind it, so the granted range is the very first one of that buffer.
    EXPECT_EQ(start, reinterpret_cast<uintptr_t>(m_ctx->commandBufferHeader) + 64);
    EXPECT_EQ(m_ctx->hw.forcedDirty, kG575ForceAllState);
    m_transport->PutSpace(64);
}

TEST_P(SubmitTest, ARequestNoFreshBufferHoldsGetsNothingAfterOneSubmission)
{
    uint64_t start = 5;
    uint64_t end = 6;
    // 1u << 20 is 1048576 bytes, more than even an empty buffer can give. The request submits
    // once, tries again and then gives up, which is why the count is 1 and does not keep rising.
    EXPECT_EQ(g575GetCommandBufferSpaceInByte(m_ctx, 1u << 20, false, &start, &end), 0);
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(end, 6u);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 1u);
    // Rounding adds up to 63: 0xFFFFFFF0 + 63 is 0x10000002F, which cut to 32 bits and to a
    // multiple of 64 would be 0. A wrapped size would look like a request for nothing and be
    // granted, so it has to be refused.
    EXPECT_EQ(g575GetCommandBufferSpaceInByte(m_ctx, 0xFFFFFFF0u, false, &start, &end), 0)
        << "a size that rounds past 32 bits";
}

// A transport that answers neither granted, refused nor full is asked again; the request gives
// up only on a refusal, or on a full buffer it may not submit.
TEST_P(SubmitTest, AnAnswerOfNoSpaceIsAskedAgain)
{
    // Wraps the real transport: it gives the scripted answers first and then lets requests
    // through, which is where the final 1 in the expected answers comes from.
    gfxtest::ScriptedCommandTransport scripted(m_transport);
    m_ctx->commandTransport = &scripted;
    struct Case
    {
        std::vector<GHAL3D::RETVAL> script;
        bool noFlush;
        int result;
        std::vector<GHAL3D::RETVAL> answers;
    };
    // Answer 1 is granted, 2 refused, 4 full and 0 none of these. In the third case the refusal
    // ends the request although flushing is allowed; in the fourth the full buffer ends it because
    // flushing is forbidden. The first two keep asking until the 1 arrives.
    const Case cases[] = {
        {{0}, false, 1, {0, 1}},
        {{0, 0, 0}, true, 1, {0, 0, 0, 1}},
        {{0, 2}, false, 0, {0, 2}},
        {{0, 4}, true, 0, {0, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.script));
        scripted.spaceAnswers.assign(c.script.begin(), c.script.end());
        // The recorded answers pile up across requests, so they are emptied for each case;
        // otherwise the comparison would include those of the case before.
        scripted.answers.clear();
        uint64_t start = 5;
        uint64_t end = 6;
        EXPECT_EQ(g575GetCommandBufferSpaceInByte(m_ctx, 8, c.noFlush, &start, &end), c.result);
        EXPECT_EQ(scripted.answers, c.answers);
        if (c.result == 1)
        {
            EXPECT_EQ(end - start, 64u);
            // The range was granted by the real transport behind the script, so it is given back
            // there, and the next case finds the same space.
            m_transport->PutSpace(64);
        }
        else
        {
            EXPECT_EQ(start, 5u);
            EXPECT_EQ(end, 6u);
        }
    }
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 0u);
    // The scripted transport lives on this test's stack. The context must get its own transport
    // back before the function returns, or it would keep a pointer to a dead object.
    m_ctx->commandTransport = m_transport;
}

TEST_P(SubmitTest, ASubmissionEndsTheBufferAndRestartsTheChain)
{
    WriteSomething();
    // Zeroed so that the full dirty mask seen afterwards must come from the submission itself.
    m_ctx->hw.forcedDirty = 0;
    const uint8_t* before = m_ctx->commandBufferHeader;
    g575SubmitPacketsToken(m_ctx, 1);
    EXPECT_NE(m_ctx->commandBufferHeader, before);
    // The chain restarts at the word at byte 60 of the new header, directly in front of the first
    // command at byte 64. A pointer still aimed at the old buffer would link later tokens into
    // memory already handed over.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(m_ctx->lastPatchToken), m_ctx->commandBufferHeader + 60);
    EXPECT_EQ(m_ctx->hw.forcedDirty, kG575ForceAllState);
    const std::vector<SubmittedBuffer> submitted = PlatformKernel::SubmittedBuffers();
    ASSERT_EQ(submitted.size(), 1u);
    // Two tokens: the index-buffer token from WriteSomething at byte 64, the first command
    // position, and the end token added by the submission.
    ASSERT_EQ(submitted[0].tokens.size(), 2u);
    EXPECT_EQ(submitted[0].tokens[0].type, 0x2f);
    EXPECT_EQ(submitted[0].tokens[0].offset, 64u);
    EXPECT_EQ(submitted[0].endType, 1);
    EXPECT_EQ(submitted[0].fault, "");

    // The next buffer's chain starts afresh.
    WriteSomething();
    g575SubmitPacketsToken(m_ctx, 3);
    const std::vector<SubmittedBuffer> again = PlatformKernel::SubmittedBuffers();
    ASSERT_EQ(again.size(), 2u);
    // Again two and not four, so nothing of the first buffer's chain was carried over. The end
    // type is the argument of the submission, here 3.
    EXPECT_EQ(again[1].tokens.size(), 2u);
    EXPECT_EQ(again[1].endType, 3);
}

TEST_P(SubmitTest, TheFrontBufferSwitchNeedsEveryCondition)
{
    AttachWindow(m_ctx);
    const uint32_t mode = m_ctx->modeBits;
    // The test relies on this starting point: bit 0x20, the window surface, is set and bit 0x800,
    // front-buffer rendering, is clear. With 0x800 already set the switch could never be seen.
    ASSERT_EQ(mode & 0x820, 0x20u);
    ASSERT_TRUE(PlatformKernel::SetCommandBufferFlags(kServiceBase, 0x2));
    // Only its address is used, as a non-null value for drawFramebuffer; nothing here reads the
    // integer.
    int framebuffer = 0;
    struct Case
    {
        const char* broken;
        uint32_t endType;
        void (*change)(GLDContextRec*, void*);
    };
    // Each entry breaks a single condition and leaves the others intact, so a switch that skipped
    // one check would fail under that entry's name. The lambdas capture nothing, which lets them
    // convert to plain function pointers; the framebuffer address comes in through the void
    // pointer.
    const Case cases[] = {
        {"end type 2", 2, [](GLDContextRec*, void*) {}},
        {"single-buffered", 1, [](GLDContextRec* c, void*) { c->doubleBuffered = 0; }},
        {"not a window", 1, [](GLDContextRec* c, void*) { c->drawableKind = 90; }},
        {"no window surface", 1,
         [](GLDContextRec* c, void*) { c->renderTarget.modeBits &= ~0x20u; }},
        {"front buffer already", 1,
         [](GLDContextRec* c, void*) { c->renderTarget.modeBits |= 0x800; }},
        {"framebuffer object", 1, [](GLDContextRec* c, void* f) { c->drawFramebuffer = f; }},
        {"the kernel presents", 1,
         [](GLDContextRec*, void*) { PlatformKernel::SetCommandBufferFlags(kServiceBase, 0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.broken);
        // A full copy is the simplest way to remember the fields, but it must not be written back
        // whole: the submission below replaces the buffer pointers, and the copy holds the old
        // ones.
        GLDContextRec saved = *m_ctx;
        c.change(m_ctx, &framebuffer);
        PlatformKernel::ClearLog();
        g575SubmitPacketsToken(m_ctx, c.endType);
        EXPECT_TRUE(SetDrawableCalls().empty());
        EXPECT_EQ(m_ctx->modeBits, mode);
        // Only the fields the case changed go back; the buffer fields are the new buffer's.
        m_ctx->doubleBuffered = saved.doubleBuffered;
        m_ctx->drawableKind = saved.drawableKind;
        m_ctx->renderTarget.modeBits = saved.renderTarget.modeBits;
        m_ctx->drawFramebuffer = nullptr;
        // Set again after every case because the last one clears the kernel's flag, and the
        // positive check after the loop needs it.
        ASSERT_TRUE(PlatformKernel::SetCommandBufferFlags(kServiceBase, 0x2));
    }

    // All six hold: the mode bits gain 0x800800 (a host of parameter 701 up to 4) and the
    // kernel is told.
    PlatformKernel::ClearLog();
    g575SubmitPacketsToken(m_ctx, 1);
    EXPECT_EQ(m_ctx->modeBits, mode | 0x800800);
    EXPECT_EQ(m_ctx->renderTarget.modeBits, m_ctx->modeBits);
    // The mask 0xFF803FC0 drops bits 0 to 5 and 14 to 22 from the word sent to the kernel. Both
    // new bits, 0x800 and 0x800000, lie outside that range and so reach it.
    EXPECT_EQ(SetDrawableCalls(),
              (std::vector<uint64_t>{kWindowSurface, (mode | 0x800800) & 0xFF803FC0, 0, 0}));

    // A later host (parameter 701 above 4) gets 0x800 only.
    m_ctx->modeBits = mode;
    m_ctx->renderTarget.modeBits = mode;
    m_ctx->parameter701 = 5;
    g575SubmitPacketsToken(m_ctx, 1);
    EXPECT_EQ(m_ctx->modeBits, mode | 0x800);

    // Reverting swaps leave front-buffer rendering first.
    m_ctx->swapRevert = 1;
    PlatformKernel::ClearLog();
    WriteSomething();
    // The earlier submissions of this test are still in the list, so the two buffers of the swap
    // are found relative to this count.
    const size_t submitted = PlatformKernel::SubmittedBufferCount();
    EXPECT_EQ(m_gld.glrSwapSwapRevert(m_ctx), 0);
    EXPECT_EQ(m_ctx->modeBits, mode);
    EXPECT_EQ(m_ctx->swapRevert, 0);
    // This mask removes 0x800 as well as the bits dropped before, so the kernel is told that the
    // context has left the front buffer.
    EXPECT_EQ(SetDrawableCalls(), (std::vector<uint64_t>{kWindowSurface, mode & ~0x7FC83Fu, 0, 0}));
    const std::vector<SubmittedBuffer> buffers = PlatformKernel::SubmittedBuffers();
    ASSERT_EQ(buffers.size(), submitted + 2) << "the commands, then the swap";
    EXPECT_EQ(buffers[submitted].endType, 1);
    EXPECT_EQ(buffers[submitted + 1].endType, 2);
}

TEST_P(SubmitTest, SwapsPresentWhenTheKernelLeavesItToTheClient)
{
    AttachWindow(m_ctx);
    m_ctx->rectangleEnable = 1;
    const int32_t rectangle[4] = {1, 2, 30, 40};
    std::memcpy(m_ctx->rectangle, rectangle, sizeof(rectangle));
    m_ctx->parameter222 = 9;
    // An unusual value, so that a 7 returned by a swap can only be the callback's own result
    // handed through.
    PlatformHost::SetPresentResult(7);

    // The kernel presents: no callback, 0.
    EXPECT_EQ(m_gld.glrSwapSwap(m_ctx), 0);
    // Although no callback ran, the swap did submit its buffer; this is the first of the three
    // buffers counted further down.
    EXPECT_TRUE(PlatformHost::PresentCalls().empty());

    ASSERT_TRUE(PlatformKernel::SetCommandBufferFlags(kServiceBase, 0x2));
    EXPECT_EQ(m_gld.glrSwapSwap(m_ctx), 7);
    std::vector<PlatformHost::PresentCall> calls = PlatformHost::PresentCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].firstWord, 0x61u);
    EXPECT_EQ(calls[0].secondWord, 0x62u);
    EXPECT_EQ(calls[0].surfaceId, kWindowSurface);
    EXPECT_TRUE(calls[0].hasRectangle);
    EXPECT_EQ(std::vector<int32_t>(calls[0].rectangle, calls[0].rectangle + 4),
              (std::vector<int32_t>{1, 2, 30, 40}));
    EXPECT_EQ(calls[0].drawableHeight, 240u);
    // Parameter 222 was 9, yet the callback receives 1: the value is passed on as a yes or no, not
    // as a number.
    EXPECT_EQ(calls[0].flag, 1u);

    // Without the rectangle: null and 0; swap-flush ends with type 3.
    m_ctx->rectangleEnable = 0;
    m_ctx->parameter222 = 0;
    EXPECT_EQ(m_gld.glrSwapFlush(m_ctx), 7);
    calls = PlatformHost::PresentCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[1].hasRectangle);
    EXPECT_EQ(calls[1].drawableHeight, 0u);
    EXPECT_EQ(calls[1].flag, 0u);
    const std::vector<SubmittedBuffer> buffers = PlatformKernel::SubmittedBuffers();
    ASSERT_EQ(buffers.size(), 3u);
    EXPECT_EQ(buffers[0].endType, 2);
    EXPECT_EQ(buffers[2].endType, 3);

    // Swap-finish waits for the GPU and answers the kernel's result; a pixel buffer is never
    // presented.
    PlatformKernel::FailMethod(kGfxConnectionContext, kGfxContextMethodWaitIdle, 1, 0x55);
    // The result is the kernel's 0x55 and not the callback's 7, although the present still takes
    // place, as the count of 3 shows.
    EXPECT_EQ(m_gld.glrSwapFinish(m_ctx), 0x55);
    EXPECT_EQ(PlatformHost::PresentCalls().size(), 3u);
    // Kind 90 turns the drawable into a pixel buffer. The swap then answers 0, and the count has
    // to stay at 3.
    m_ctx->drawableKind = 90;
    EXPECT_EQ(m_gld.glrSwapSwap(m_ctx), 0);
    m_ctx->drawableKind = 80;
    EXPECT_EQ(PlatformHost::PresentCalls().size(), 3u);
    for (auto swap :
         {m_gld.glrSwapSwap, m_gld.glrSwapFlush, m_gld.glrSwapFinish, m_gld.glrSwapSwapRevert})
    {
        EXPECT_EQ(swap(nullptr), kGLDErrorMissingRecord);
    }
}

TEST_P(SubmitTest, FlushAndFinishSubmitOnlyABufferThatHoldsCommands)
{
    EXPECT_EQ(m_gld.gldFlush(m_ctx), 0);
    m_gld.glrReclaimHardwareContextResources(m_ctx);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 0u) << "an empty buffer stays";
    PlatformKernel::ClearLog();
    EXPECT_EQ(m_gld.gldFinish(m_ctx), 0);
    // Exactly one log entry: finish waits for the GPU even when there is nothing to submit, and an
    // empty buffer costs no other kernel call.
    ASSERT_EQ(PlatformKernel::LogSize(), 1u);
    EXPECT_EQ(PlatformKernel::Log()[0].number, kGfxContextMethodWaitIdle);

    WriteSomething();
    EXPECT_EQ(m_gld.gldFlush(m_ctx), 0);
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 1u);
    WriteSomething();
    ASSERT_TRUE(PlatformKernel::HoldCompletion(kServiceBase, true));
    // The failure is armed for one call. The first finish uses it up and returns 0x66 after
    // submitting its buffer; the second finds the buffer empty, waits successfully and brings the
    // completed timestamp level with the issued one.
    PlatformKernel::FailMethod(kGfxConnectionContext, kGfxContextMethodWaitIdle, 1, 0x66);
    EXPECT_EQ(m_gld.gldFinish(m_ctx), 0x66) << "the kernel's result, unchanged";
    EXPECT_EQ(PlatformKernel::SubmittedBufferCount(), 2u);
    EXPECT_EQ(m_gld.gldFinish(m_ctx), 0);
    EXPECT_EQ(PlatformKernel::CompletedTimestamp(kServiceBase),
              PlatformKernel::IssuedTimestamp(kServiceBase));
    EXPECT_EQ(m_gld.gldFlush(nullptr), kGLDErrorMissingRecord);
    EXPECT_EQ(m_gld.gldFinish(nullptr), kGLDErrorMissingRecord);
}

TEST_P(SubmitTest, TheListingShowsWhatAFlushAndASwapSent)
{
    AttachWindow(m_ctx);
    // The flush command makes the buffer non-empty, without which gldFlush would submit nothing
    // and the listing would lose its first buffer.
    g575SendFlush(m_ctx);
    EXPECT_EQ(m_gld.gldFlush(m_ctx), 0);
    EXPECT_EQ(m_gld.glrSwapSwap(m_ctx), 0);
    const std::vector<SubmittedBuffer> buffers = PlatformKernel::SubmittedBuffers();
    ASSERT_EQ(buffers.size(), 2u);
    // The ids and the buffer size belong to the environment, so they are taken from the first
    // record; the second id must be the next number.
    const uint32_t id = buffers[0].id;
    const uint32_t words = buffers[0].words;
    // Flush: the two words of the flush command, the transport's tag command (four words of
    // the recording command processor), the end token; then a swap of the tag alone.
    const std::vector<std::string> expected = {
        "buffer 0: id " + std::to_string(id) + ", flags 0x00, " + std::to_string(words) +
            " words, chain head 00000007, timestamp 1, ended by end: flush at 0x0058",
        "  0x0040  flush: 02000002",
        "  0x0044  no-op: 00000000",
        "  0x0048  cccccccc cccccccc cccccccc cccccccc",
        "  0x0058  end: flush (01000000)",
        "buffer 1: id " + std::to_string(id + 1) + ", flags 0x00, " + std::to_string(words) +
            " words, chain head 00000005, timestamp 2, ended by end: swap at 0x0050",
        "  0x0040  cccccccc cccccccc cccccccc cccccccc",
        "  0x0050  end: swap (02000000)",
        "2 command buffers received (2 with work), 48 bytes of commands, 2 patch tokens",
    };
    // The numbers hang together. Commands start at 0x40, and the chain head counts words from byte
    // 0x3C to the end token: (0x58 - 0x3C) / 4 = 7 and (0x50 - 0x3C) / 4 = 5. The total is 8 + 16
    // + 4 = 28 bytes plus 16 + 4 = 20, so 48. Adding a command moves all of these together.
    EXPECT_EQ(gfxlisting::ListBuffers(buffers), expected);
}

TEST_P(SubmitTest, KernelRefusalsOnTheWayToTheGpuLeaveNothingBehind)
{
    PlatformKernel::SurfaceWords words;
    words.words[0] = m_ctx->modeBits & 0xF;
    words.words[1] = 64;
    words.words[2] = 64;
    ASSERT_TRUE(PlatformKernel::AddSurface(kServiceBase, kWindowSurface, words));
    ASSERT_TRUE(PlatformKernel::SetCommandBufferFlags(kServiceBase, 0x2));
    const uint32_t mode = m_ctx->modeBits;
    // The body runs repeatedly with the refusal at a different kernel call, and also once where
    // none fires, so it must leave the context as it found it.
    const size_t failed = gfxtest::ForEachKernelFailure(
        [&](gfxtest::KernelFailurePoint& p)
        {
            GLDDrawableRec window = {1, 2, kWindowSurface, 0};
            p.Arm();
            const int32_t attached = m_gld.gldAttachDrawable(m_ctx, 80, &window, 0);
            WriteSomething();
            const int32_t flushed = m_gld.gldFlush(m_ctx);
            const int32_t swapped = m_gld.glrSwapSwap(m_ctx);
            const int32_t finished = m_gld.gldFinish(m_ctx);
            // The results are kept in variables and judged after disarming, because what is
            // expected depends on whether the refusal fired.
            const bool fired = p.Disarm();
            EXPECT_EQ(flushed, 0);
            EXPECT_EQ(swapped, 0);
            if (!fired)
            {
                EXPECT_EQ(attached, 2);
                EXPECT_EQ(finished, 0);
            }
            else
            {
                // A refused first attach is retried with any format and succeeds; a refused
                // front-buffer switch changes nothing the context checks; a refused wait is
                // the finish's result.
                EXPECT_TRUE(attached == 2 || attached == kGLDErrorAttachFailed);
                EXPECT_TRUE(finished == 0 || finished == gfxtest::kInjectedKernelError);
            }
            // The detach and the reset of both mode words undo a front-buffer switch made by the
            // flush; otherwise the next pass would start with 0x800 set and never reach that
            // kernel call.
            m_gld.gldAttachDrawable(m_ctx, 0, nullptr, 0);
            m_ctx->modeBits = mode;
            m_ctx->renderTarget.modeBits = mode;
        },
        gfxtest::kInjectedKernelError, gfxtest::EndsClient);
    // The attach (method 11, and the front-buffer switch's method 0) and the wait; the buffer
    // exchanges end the client when refused (their death test is the command buffers').
    EXPECT_EQ(failed, 3u);
}

// The allocation hooks of the plug-in are its own: only the linked road counts them.
TEST_P(SubmitTest, AttachFlushSwapAndFinishUnderAllocationFailure)
{
    if (GetParam() != gfxtest::Road::Direct)
    {
        GTEST_SKIP() << "the plug-in's allocations are counted by its own hooks";
    }
    PlatformKernel::SurfaceWords words;
    words.words[0] = m_ctx->modeBits & 0xF;
    words.words[1] = 64;
    words.words[2] = 64;
    ASSERT_TRUE(PlatformKernel::AddSurface(kServiceBase, kWindowSurface, words));
    // Asks for an accumulation buffer, so that the attach has something to allocate and the loop
    // has a failure to inject.
    m_ctx->accumKind = kG575AccumRGBA8;
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            const gfxtest::KernelResources before = gfxtest::KernelResources::Now();
            GLDDrawableRec window = {1, 2, kWindowSurface, 0};
            p.Arm();
            const int32_t attached = m_gld.gldAttachDrawable(m_ctx, 80, &window, 0);
            WriteSomething();
            EXPECT_EQ(m_gld.gldFlush(m_ctx), 0);
            EXPECT_EQ(m_gld.glrSwapSwap(m_ctx), 0);
            EXPECT_EQ(m_gld.gldFinish(m_ctx), 0);
            const bool fired = p.Disarm();
            // Only the attach reports the failure; the flush, swap and finish above must answer 0
            // even when the attach did not succeed.
            EXPECT_EQ(attached, fired ? kGLDErrorNoMemory : 2);
            m_gld.gldAttachDrawable(m_ctx, 0, nullptr, 0);
            gfxFreeMem(m_ctx->accumBuffer, __FILE__, __LINE__);
            // Cleared along with the size so that the next pass starts without a buffer, and the
            // freed one is neither used nor freed again.
            m_ctx->accumBuffer = nullptr;
            m_ctx->accumBufferSize = 0;
            EXPECT_EQ(gfxtest::KernelResources::Now(), before);
        });
    // The accumulation buffer is the only allocation of the four entries.
    EXPECT_EQ(failed, 1u);
}
} // namespace
