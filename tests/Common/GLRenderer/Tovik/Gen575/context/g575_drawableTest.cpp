// g575_drawableTest.cpp: attaching windows, pixel buffers and full-screen displays, the colour
// format retry, the render-target override, accumulation sizing, and the display-connection
// use each drawable holds, on both roads.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Kernel/ContextRecords.h"
#include "support/AllocFailure.h"
#include "support/RoadContextFixture.h"

namespace
{
using PlatformKernel::CallRecord;

constexpr uint32_t kWindowSurface = 1;                // the first the host's attach callback names
constexpr uint32_t kFullScreenDisplay1 = 0xFFFFFFFEu; // display 1's flag byte 1, inverted

class DrawableTest : public gfxtest::RoadContextTest
{
protected:
    // A surface of the service of displays 0 and 1.
    static void AddSurface(uint32_t id, uint32_t format, uint32_t width, uint32_t height)
    {
        PlatformKernel::SurfaceWords words;
        words.words[0] = format;
        words.words[1] = width;
        words.words[2] = height;
        ASSERT_TRUE(PlatformKernel::AddSurface(kServiceBase, id, words));
    }
    // The method calls of the log, in order.
    static std::vector<uint32_t> Methods()
    {
        std::vector<uint32_t> methods;
        for (const CallRecord& record : PlatformKernel::Log())
        {
            if (record.operation == PlatformKernel::Operation::Call)
            {
                methods.push_back(record.number);
            }
        }
        return methods;
    }
    static GfxAttachRequest RequestOf(const CallRecord& record)
    {
        GfxAttachRequest request = {};
        EXPECT_EQ(record.inStruct.size(), sizeof(request));
        std::memcpy(&request, record.inStruct.data(), sizeof(request));
        return request;
    }
    static std::vector<GfxAttachRequest> AttachRequests()
    {
        std::vector<GfxAttachRequest> requests;
        for (const CallRecord& record : PlatformKernel::Log())
        {
            if (record.operation == PlatformKernel::Operation::Call &&
                record.number == kGfxContextMethodAttachDrawable)
            {
                requests.push_back(RequestOf(record));
            }
        }
        return requests;
    }
    uint32_t ConfigWord() const
    {
        uint32_t word = 0;
        std::memcpy(&word, m_config.bytes, 4);
        return word;
    }
    int32_t Attach(GLDContextRec* ctx, uint32_t kind, void* record, uint32_t extra = 0)
    {
        return m_gld.gldAttachDrawable(ctx, kind, record, extra);
    }
    // Display-surface connections open now.
    static size_t DisplayConnections()
    {
        return PlatformKernel::OpenConnections(kGfxConnectionDisplaySurface);
    }
};

GFXTEST_INSTANTIATE_ROADS(DrawableTest);

TEST_P(DrawableTest, AWindowAttachesOnceAndTheSameSizeAgainChangesNothing)
{
    AddSurface(kWindowSurface, m_ctx->modeBits & 0xF, 640, 480);
    GLDDrawableRec window = {0x51, 0x52, 0, 0};
    m_ctx->parameter306 = 3;
    m_ctx->parameter298Set = 1;
    m_ctx->parameter298[2] = 0x298;
    ASSERT_EQ(Attach(m_ctx, 80, &window), 2);
    EXPECT_EQ(window.surfaceId, kWindowSurface);
    EXPECT_EQ(m_ctx->drawable, &window);
    EXPECT_EQ(m_ctx->drawableKind, 80u);
    EXPECT_EQ(m_ctx->window.width, 640u);
    EXPECT_EQ(m_ctx->window.height, 480u);
    EXPECT_EQ(m_ctx->modeBits & 0x20, 0x20u);
    EXPECT_EQ(m_ctx->renderTarget.modeBits, m_ctx->modeBits);
    EXPECT_EQ(m_ctx->renderTarget.window[0], 640u);
    EXPECT_EQ(m_ctx->renderTarget.window[4], 25u);
    EXPECT_EQ(ConfigWord() & 0x2, 0x2u);
    EXPECT_EQ(m_ctx->chipConfiguration, kChipWord);

    // The host's callback got the words, the host mode bits and the display's service; the
    // kernel the surface, the mode, the context's colour format and the parameters.
    const std::vector<PlatformHost::AttachCall> calls = PlatformHost::AttachCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].firstWord, 0x51u);
    EXPECT_EQ(calls[0].secondWord, 0x52u);
    EXPECT_EQ(calls[0].modeBits, m_ctx->modeBits & 0x7F803F);
    EXPECT_EQ(calls[0].service, kServiceBase);
    const std::vector<GfxAttachRequest> requests = AttachRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].surfaceId, kWindowSurface);
    EXPECT_EQ(requests[0].modeBits, m_ctx->modeBits & 0xFF803FC0);
    EXPECT_EQ(requests[0].format, m_ctx->modeBits & 0xF);
    EXPECT_EQ(requests[0].drawableWords[0], 0u);
    EXPECT_EQ(requests[0].parameter306, 3u);
    EXPECT_EQ(requests[0].parameter298Set, 1u);
    EXPECT_EQ(requests[0].parameter298[2], 0x298u);

    // The same window at the same size: 0, and the window description is not touched.
    m_ctx->window.results[0] = 0x77;
    window.surfaceId = kWindowSurface;
    EXPECT_EQ(Attach(m_ctx, 80, &window), 0);
    EXPECT_EQ(m_ctx->window.results[0], 0x77u);
    // At a new size: 3; a surface the kernel calls unusable: attached all the same, 10016.
    AddSurface(kWindowSurface, m_ctx->modeBits & 0xF, 800, 600);
    EXPECT_EQ(Attach(m_ctx, 80, &window), 3);
    EXPECT_EQ(m_ctx->window.width, 800u);
    GfxAttachReply unusable = {};
    unusable.width = 10;
    unusable.height = 20;
    unusable.modeUpdate = 0x10 | 0x20000;
    ASSERT_TRUE(PlatformKernel::QueueAttachReply(kServiceBase, unusable));
    EXPECT_EQ(Attach(m_ctx, 80, &window), kGLDErrorNoMemory);
    EXPECT_EQ(m_ctx->drawable, &window);
    EXPECT_EQ(m_ctx->window.width, 10u);
    EXPECT_EQ(m_ctx->modeBits & 0x7F0010, 0x20010u) << "the kernel's mode bits are taken";
    EXPECT_EQ(m_config.bytes[46], 1);
    EXPECT_EQ(DisplayConnections(), 0u);
}

TEST_P(DrawableTest, ARefusedColourFormatIsRetriedWithTheSurfacesOwn)
{
    GLDContextRec* flat = MakeContext(FlatFormat());
    ASSERT_NE(flat, nullptr);
    const uint32_t own = flat->modeBits & 0xF;
    ASSERT_EQ(own, 4u);
    AddSurface(kWindowSurface, 3, 64, 64);
    PlatformKernel::ClearLog();
    GLDDrawableRec window = {1, 2, 0, 0};
    ASSERT_EQ(Attach(flat, 80, &window), 2);
    EXPECT_EQ(Methods(),
              (std::vector<uint32_t>{kGfxContextMethodAttachDrawable, kGfxContextMethodSurfaceInfo,
                                     kGfxContextMethodAttachDrawable}));
    const std::vector<GfxAttachRequest> requests = AttachRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].format, 4u);
    EXPECT_EQ(requests[1].format, kGfxAnySurfaceFormat);
    EXPECT_EQ(flat->modeBits & 0xF, 3u);
    EXPECT_EQ(flat->renderTarget.modeBits & 0xF, 3u);
    EXPECT_EQ(PlatformHost::AttachCalls().size(), 2u) << "the host binds the surface each try";

    // With depth and stencil in the mode bits the context cannot take another format: 10005,
    // and the kernel is told there is no surface.
    PlatformKernel::ClearLog();
    GLDDrawableRec other = {3, 4, 0, 0};
    AddSurface(kWindowSurface + 1, 3, 64, 64); // the host names it next
    EXPECT_EQ(Attach(m_ctx, 80, &other), kGLDErrorAttachFailed);
    EXPECT_EQ(Methods(),
              (std::vector<uint32_t>{kGfxContextMethodAttachDrawable, kGfxContextMethodSurfaceInfo,
                                     kGfxContextMethodSetDrawable}));
    EXPECT_EQ(PlatformKernel::ContextDrawable(m_ctx->connection),
              (std::vector<uint64_t>{0, 0, 0, 0}));
    EXPECT_EQ(m_ctx->drawable, nullptr);

    // A surface the query does not know: retried with any format, refused again: 10005.
    GLDDrawableRec unknown = {5, 6, 0, 0};
    PlatformHost::SetAttachResult(0);
    EXPECT_EQ(Attach(flat, 90, &unknown), kGLDErrorAttachFailed) << "a pixel buffer needs an id";
    unknown.surfaceId = 0x4444;
    EXPECT_EQ(Attach(flat, 90, &unknown), kGLDErrorAttachFailed);
    EXPECT_EQ(flat->drawable, nullptr) << "the failure let go of the window";
}

TEST_P(DrawableTest, PixelBuffersTakeTheirDrawableWordsFromTheExtraWord)
{
    AddSurface(0x90, m_ctx->modeBits & 0xF, 32, 16);
    GLDDrawableRec buffer = {0, 0, 0x90, 0};
    ASSERT_EQ(Attach(m_ctx, 90, &buffer, 0x12ABCD), 2);
    EXPECT_EQ(m_ctx->drawableWords[0], 0xABu);
    EXPECT_EQ(m_ctx->drawableWords[1], 0xCDu);
    const std::vector<GfxAttachRequest> requests = AttachRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].drawableWords[0], 0xABu);
    EXPECT_EQ(requests[0].drawableWords[1], 0xCDu);
    EXPECT_EQ(m_ctx->windowKindFlag, 0);
    EXPECT_EQ(ConfigWord() & 0x2, 0u);
    EXPECT_TRUE(PlatformHost::AttachCalls().empty());
}

TEST_P(DrawableTest, DetachRefusedAndUnknownKindsDropTheDrawable)
{
    AddSurface(kWindowSurface, m_ctx->modeBits & 0xF, 64, 64);
    GLDDrawableRec window = {1, 2, 0, 0};
    ASSERT_EQ(Attach(m_ctx, 80, &window), 2);
    EXPECT_EQ(Attach(m_ctx, 53, &window), kGLDErrorAttachFailed);
    EXPECT_EQ(m_ctx->drawable, nullptr);
    ASSERT_EQ(Attach(m_ctx, 80, &window), 2);
    EXPECT_EQ(Attach(m_ctx, 77, &window), kGLDErrorUnsupported);
    EXPECT_EQ(m_ctx->drawable, nullptr);
    ASSERT_EQ(Attach(m_ctx, 80, &window), 2);
    EXPECT_EQ(Attach(m_ctx, 0, &window), kGLDErrorAttachFailed) << "a detach names no drawable";
    ASSERT_EQ(Attach(m_ctx, 80, &window), 2);
    PlatformKernel::ClearLog();
    EXPECT_EQ(Attach(m_ctx, 0, nullptr), 1);
    EXPECT_EQ(m_ctx->drawable, nullptr);
    EXPECT_EQ(Methods(), std::vector<uint32_t>{kGfxContextMethodSetDrawable});

    // A missing record for a drawable kind changes nothing; no context: 10014.
    ASSERT_EQ(Attach(m_ctx, 80, &window), 2);
    PlatformKernel::ClearLog();
    for (uint32_t kind : {54u, 80u, 90u})
    {
        EXPECT_EQ(Attach(m_ctx, kind, nullptr), kGLDErrorAttachFailed);
    }
    EXPECT_EQ(m_ctx->drawable, &window);
    EXPECT_EQ(PlatformKernel::LogSize(), 0u);
    EXPECT_EQ(Attach(nullptr, 80, &window), kGLDErrorMissingRecord);
    EXPECT_EQ(m_gld.glrSanitizeWindowModeBits(nullptr), 1u);
    m_gld.glrDrawableChanged(m_ctx);
    m_gld.glrReleaseDrawable(nullptr);
}

TEST_P(DrawableTest, KindNinetyOneOverridesTheRenderTargetDescription)
{
    AddSurface(kWindowSurface, m_ctx->modeBits & 0xF, 64, 48);
    GLDDrawableRec window = {1, 2, 0, 0};
    ASSERT_EQ(Attach(m_ctx, 80, &window), 2);
    uint8_t object[200] = {};
    const uint16_t width = 300;
    const uint16_t height = 200;
    std::memcpy(object + 178, &width, 2);
    std::memcpy(object + 180, &height, 2);
    GLDRenderTargetOverrideRec override = {object, 0, 0x4100, 0x1234};
    EXPECT_EQ(Attach(m_ctx, 91, &override), 0);
    EXPECT_EQ(m_ctx->renderTarget.modeBits, 0x1234u);
    EXPECT_EQ(m_ctx->renderTarget.bufferMask, 0x4100u);
    EXPECT_EQ(std::vector<uint32_t>(m_ctx->renderTarget.window, m_ctx->renderTarget.window + 6),
              (std::vector<uint32_t>{300, 200, 0, 0, 0, 0}));
    EXPECT_EQ(ConfigWord() & 0x2, 0u);
    EXPECT_EQ(m_ctx->drawable, &window) << "the drawable stays";

    // Without a record the description comes back from the context's own.
    EXPECT_EQ(Attach(m_ctx, 91, nullptr), 0);
    EXPECT_EQ(m_ctx->renderTarget.modeBits, m_ctx->modeBits);
    EXPECT_EQ(m_ctx->renderTarget.bufferMask, m_ctx->bufferMask);
    EXPECT_EQ(m_ctx->renderTarget.window[0], 64u);
    EXPECT_EQ(ConfigWord() & 0x2, 0x2u);

    // A draw framebuffer object of the host keeps the description as it is.
    GLDHostFramebufferObjectRec framebuffer = {};
    m_hostState.drawFramebuffer = &framebuffer;
    EXPECT_EQ(Attach(m_ctx, 91, &override), 0);
    AddSurface(kWindowSurface, m_ctx->modeBits & 0xF, 99, 99);
    EXPECT_EQ(Attach(m_ctx, 80, &window), 3);
    EXPECT_EQ(m_ctx->renderTarget.modeBits, 0x1234u);
    m_hostState.drawFramebuffer = nullptr;
}

TEST_P(DrawableTest, AccumulationBuffersFollowTheDrawableSize)
{
    uint32_t bytes = 0;
    EXPECT_TRUE(g575AccumBufferBytes(kG575AccumRGBA16, 13, 10, &bytes));
    EXPECT_EQ(bytes, 16u * 10 * 8);
    EXPECT_TRUE(g575AccumBufferBytes(kG575AccumRGBA8, 13, 10, &bytes));
    EXPECT_EQ(bytes, 640u);
    EXPECT_TRUE(g575AccumBufferBytes(kG575AccumNone, 13, 10, &bytes));
    EXPECT_EQ(bytes, 0u);
    EXPECT_FALSE(g575AccumBufferBytes(kG575AccumRGBA16, 0xFFFFFFF9u, 0xFFFF, &bytes));
    EXPECT_FALSE(g575AccumBufferBytes(kG575AccumRGBA8, 1u << 20, 1u << 10, &bytes));
    EXPECT_TRUE(g575AccumBufferBytes(kG575AccumRGBA8, (1u << 20) - 8, 1u << 10, &bytes));

    m_ctx->accumKind = kG575AccumRGBA16;
    AddSurface(kWindowSurface, m_ctx->modeBits & 0xF, 13, 10);
    GLDDrawableRec window = {1, 2, 0, 0};
    ASSERT_EQ(Attach(m_ctx, 80, &window), 2);
    EXPECT_EQ(m_ctx->accumBufferSize, 1280u);
    ASSERT_NE(m_ctx->accumBuffer, nullptr);
    std::memset(m_ctx->accumBuffer, 0x5A, 1280);

    // A size too large for 32 bits leaves no buffer, attached all the same: 10016.
    GfxAttachReply huge = {};
    huge.width = 0x10000;
    huge.height = 0x10000;
    huge.status = 1;
    ASSERT_TRUE(PlatformKernel::QueueAttachReply(kServiceBase, huge));
    EXPECT_EQ(Attach(m_ctx, 80, &window), kGLDErrorNoMemory);
    EXPECT_EQ(m_ctx->accumBuffer, nullptr);
    EXPECT_EQ(m_ctx->accumBufferSize, 0u);
    EXPECT_EQ(m_ctx->drawable, &window);
}

// The allocation hooks of the plug-in are its own: only the linked road counts them.
TEST_P(DrawableTest, AnAccumulationBufferThatCannotBeHadLeavesNoneAndNothingLeaks)
{
    if (GetParam() != gfxtest::Road::Direct)
    {
        GTEST_SKIP() << "the plug-in's allocations are counted by its own hooks";
    }
    m_ctx->accumKind = kG575AccumRGBA8;
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            PlatformHost::ResetCallbacks();
            AddSurface(kWindowSurface, m_ctx->modeBits & 0xF, 30, 20);
            GLDDrawableRec window = {1, 2, 0, 0};
            p.Arm();
            const int32_t result = Attach(m_ctx, 80, &window);
            const bool fired = p.Disarm();
            EXPECT_EQ(result, fired ? kGLDErrorNoMemory : 2);
            EXPECT_EQ(m_ctx->accumBuffer == nullptr, fired);
            EXPECT_EQ(m_ctx->accumBufferSize, fired ? 0u : 32u * 20 * 4);
            EXPECT_EQ(m_ctx->drawable, &window);
            Attach(m_ctx, 0, nullptr);
            // The next attach starts without a buffer.
            m_ctx->accumBufferSize = 0;
            gfxFreeMem(m_ctx->accumBuffer, __FILE__, __LINE__);
            m_ctx->accumBuffer = nullptr;
        });
    EXPECT_EQ(failed, 1u);
}

TEST_P(DrawableTest, FullScreenDisplaysShareTheirConnectionAndGiveBackExactlyTheirUse)
{
    AddSurface(kFullScreenDisplay1, 0, 1024, 768);
    AddSurface(0xFFFFFFFFu, 0, 1280, 1024); // display 0, flag byte 0
    AddSurface(kWindowSurface, m_ctx->modeBits & 0xF, 64, 64);
    GLDDrawableRec screen1 = {7, 8, 0, 1};
    ASSERT_EQ(Attach(m_ctx, 54, &screen1), 2);
    EXPECT_EQ(m_ctx->displayIndex, 1u);
    EXPECT_EQ(m_ctx->drawableHoldsDisplay, 1);
    EXPECT_EQ(m_ctx->drawableDisplay, 1u);
    EXPECT_EQ(m_gld.library->displayConnectionUsers[1], 1);
    EXPECT_EQ(DisplayConnections(), 1u);
    EXPECT_EQ(m_ctx->modeBits & 0x20, 0u);
    EXPECT_EQ(m_ctx->modeBits & 0x8000, 0u) << "not stereo and double-buffered";
    const std::vector<CallRecord> log = PlatformKernel::Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].operation, PlatformKernel::Operation::Open);
    EXPECT_EQ(log[0].kind, kGfxConnectionDisplaySurface);
    EXPECT_EQ(log[1].number, kGfxDisplayMethodFullScreenMode);
    EXPECT_EQ(log[1].inScalars, (std::vector<uint64_t>{1, m_ctx->modeBits & 0x7F803F}));
    EXPECT_EQ(RequestOf(log[2]).surfaceId, kFullScreenDisplay1);
    EXPECT_EQ(RequestOf(log[2]).format, kGfxAnySurfaceFormat);
    EXPECT_EQ(m_ctx->window.width, 1024u);

    // The same display again: one use, the connection stays.
    ASSERT_EQ(Attach(m_ctx, 54, &screen1), 0);
    EXPECT_EQ(m_gld.library->displayConnectionUsers[1], 1);
    // A second context on the same display: two uses.
    GLDContextRec* second = MakeContext(m_deep);
    GLDDrawableRec screen1b = {9, 9, 0, 1};
    ASSERT_EQ(Attach(second, 54, &screen1b), 2);
    EXPECT_EQ(m_gld.library->displayConnectionUsers[1], 2);
    // From full-screen to a window: the window holds no use; the first context's use is given
    // back, the connection stays for the second.
    GLDDrawableRec window = {1, 2, 0, 0};
    ASSERT_EQ(Attach(m_ctx, 80, &window), 2);
    EXPECT_EQ(m_ctx->drawableHoldsDisplay, 0);
    EXPECT_EQ(m_gld.library->displayConnectionUsers[1], 1);
    // From a window to full-screen on display 0: a connection of its own.
    GLDDrawableRec screen0 = {7, 8, 0, 0};
    ASSERT_EQ(Attach(m_ctx, 54, &screen0), 2);
    EXPECT_EQ(DisplayConnections(), 2u);
    // Display 0 to display 1: display 0's connection closes with its last use.
    ASSERT_EQ(Attach(m_ctx, 54, &screen1), 2);
    EXPECT_EQ(m_gld.library->displayConnections[0], 0u);
    EXPECT_EQ(m_gld.library->displayConnectionUsers[1], 2);
    EXPECT_EQ(DisplayConnections(), 1u);
    Attach(second, 0, nullptr);
    Attach(m_ctx, 0, nullptr);
    EXPECT_EQ(DisplayConnections(), 0u);
    EXPECT_EQ(m_gld.library->displayConnections[1], 0u);

    // A full-screen drawable with a surface of its own is bound by the host, with no
    // connection.
    GLDDrawableRec surfaced = {7, 8, kWindowSurface, 0};
    PlatformHost::ResetCallbacks();
    ASSERT_EQ(Attach(m_ctx, 54, &surfaced), 2);
    EXPECT_EQ(PlatformHost::AttachCalls().size(), 1u);
    EXPECT_EQ(m_ctx->modeBits & 0x20, 0x20u);
    EXPECT_EQ(m_ctx->drawableHoldsDisplay, 0);
    EXPECT_EQ(DisplayConnections(), 0u);
}

TEST_P(DrawableTest, DisplayIndicesOutsideTheMachineOrTheDeviceAreRefused)
{
    const uint32_t index = m_ctx->displayIndex;
    for (uint32_t display : {2u, 3u, 31u, 32u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(display);
        GLDDrawableRec screen = {7, 8, 0, display};
        PlatformKernel::ClearLog();
        EXPECT_EQ(Attach(m_ctx, 54, &screen), kGLDErrorAttachFailed);
        EXPECT_EQ(Methods(), std::vector<uint32_t>{kGfxContextMethodSetDrawable});
        EXPECT_EQ(m_ctx->displayIndex, index);
        EXPECT_EQ(DisplayConnections(), 0u);
    }
}

TEST_P(DrawableTest, KernelRefusalsOfAnAttachGive10005OrTheRetryAndLeaveNoConnection)
{
    size_t refused = 0;
    size_t recovered = 0;
    GLDContextRec* flat = MakeContext(FlatFormat());
    AddSurface(kFullScreenDisplay1, 0, 1024, 768);
    AddSurface(kWindowSurface, 3, 64, 64); // not the flat context's format: the retry runs
    const size_t failed = gfxtest::ForEachKernelFailure(
        [&](gfxtest::KernelFailurePoint& p)
        {
            PlatformHost::ResetCallbacks();
            GLDDrawableRec window = {1, 2, 0, 0};
            GLDDrawableRec screen = {7, 8, 0, 1};
            p.Arm();
            const int32_t windowResult = Attach(flat, 80, &window);
            const int32_t screenResult = Attach(m_ctx, 54, &screen);
            const bool fired = p.Disarm();
            if (!fired)
            {
                EXPECT_EQ(windowResult, 2);
                EXPECT_EQ(screenResult, 2);
            }
            else
            {
                // A refused first try of the window, or a refused surface query, ends in the
                // retry with any format, which succeeds; every other refusal fails the attach.
                EXPECT_TRUE(windowResult == 2 || windowResult == kGLDErrorAttachFailed);
                EXPECT_TRUE(screenResult == 2 || screenResult == kGLDErrorAttachFailed);
                refused += windowResult != 2 || screenResult != 2 ? 1 : 0;
                recovered += windowResult == 2 && screenResult == 2 ? 1 : 0;
            }
            Attach(flat, 0, nullptr);
            Attach(m_ctx, 0, nullptr);
            flat->modeBits = (flat->modeBits & ~0xFu) | 4;
            EXPECT_EQ(DisplayConnections(), 0u) << p.Description();
            EXPECT_EQ(m_gld.library->displayConnectionUsers[1], 0) << p.Description();
        });
    // Window: method 11, method 4, method 11; full-screen: open, method 7 of the display,
    // method 11.
    EXPECT_EQ(failed, 6u);
    EXPECT_EQ(refused, 4u);
    EXPECT_EQ(recovered, 2u);
}
} // namespace
