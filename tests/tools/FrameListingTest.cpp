// FrameListingTest.cpp: the host's frame (tools/frame/HostFrame.h) through the road's entries on
// a family-7 context of the layer's own classes, a window drawable attached, checked with the
// command listing of the one buffer the swap ends: the clear, then the triangle's state, vertex
// buffer and a triangle-list primitive of three vertices, then the swap's end token; the
// vertices the primitive starts at are the host's, in the element layout the listing shows; the
// render target is the window's back-left slot at the drawable's size; the present callback
// got the drawable's words and surface. A second frame of new colours writes no state of its
// own, and a resized drawable is drawn at its new size.
//
// The vertex and pixel kernels are compiled by the layer's own compiler.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/AllocFailure.h"
#include "support/ContextFixture.h"
#include "support/DrawContextFixture.h"
#include "support/HostFrameFixture.h"
#include "support/NamedCommands.h"
#include "tools/frame/HostFrame.h"
#include "tools/listing/CommandListing.h"

namespace
{
using gfxframe::FrameResult;
using gfxframe::FrameVertex;

constexpr uint32_t kWindowSurface = 1;

// The listing's words of a command line ("  0x0678  3D primitive: 7b001004 00000003 ...").
std::vector<uint32_t> WordsOf(const std::string& line)
{
    std::vector<uint32_t> words;
    const size_t colon = line.find(": ");
    if (colon == std::string::npos)
    {
        return words;
    }
    for (size_t at = colon + 2; at + 8 <= line.size(); at += 9)
    {
        words.push_back(static_cast<uint32_t>(std::stoul(line.substr(at, 8), nullptr, 16)));
    }
    return words;
}

// The lines of the listing from the first that names `from` on; the whole listing without one.
std::vector<std::string> From(const std::vector<std::string>& listing, const std::string& from)
{
    for (size_t i = 0; i < listing.size(); ++i)
    {
        if (listing[i].find(from) != std::string::npos)
        {
            return std::vector<std::string>(listing.begin() + static_cast<long>(i), listing.end());
        }
    }
    return listing;
}

std::string Last(const std::vector<std::string>& lines, const std::string& words)
{
    std::string found;
    for (const std::string& line : lines)
    {
        if (line.find(words) != std::string::npos)
        {
            found = line;
        }
    }
    return found;
}

class FrameListingTest : public gfxtest::DrawContextTest
{
protected:
    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 48;

    FrameListingTest() { gfxframe::PrepareHostState(m_hostState, kWidth, kHeight); }

    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(WindowOf(kWidth, kHeight));
        // The kernel leaves presenting to the client: the swap calls the host's callback.
        ASSERT_TRUE(PlatformKernel::SetCommandBufferFlags(kServiceBase, 0x2));
        ASSERT_EQ(m_gld.gldAttachDrawable(m_drawing, 80, &m_window, 0), 2);
        m_frame.reset(new gfxframe::HostFrame(Entries(), m_shared, m_drawing, m_hostState));
        uint32_t init = 0;
        std::string stop;
        ASSERT_TRUE(m_frame->Begin(&init, stop)) << stop;
        EXPECT_EQ(init, 5u) << "no fallback: hardware vertex processing";
        gfxframe::DefaultTriangle(m_vertices);
        PlatformKernel::ClearSubmittedBuffers();
        PlatformHost::ResetCallbacks();
    }

    void TearDown() override
    {
        m_frame.reset(); // the programs unbound and destroyed before the context goes
        gfxtest::DrawContextTest::TearDown();
    }

    gfxframe::FrameEntries Entries() const { return gfxtest::HostFrameEntries(m_gld); }

    // What a frame on a fresh context did.
    struct FreshFrame
    {
        bool begun = false;
        std::string beginStop;
        FrameResult r;
        bool failed = false; // the injected failure fired
    };

    // The frame on a fresh context of the deep format with the window attached: the context is
    // made and attached before `arm` and detached and destroyed after `disarm` (which answers
    // whether the failure fired), so every step starts from the same state and must end there.
    template <class Arm, class Disarm> FreshFrame FrameOnAFreshContext(Arm arm, Disarm disarm)
    {
        FreshFrame out;
        GLDContextRec* ctx = nullptr;
        EXPECT_EQ(
            m_direct.gldCreateContext(&ctx, &m_deep, m_shared, &m_config, nullptr, &m_hostState),
            0);
        if (ctx == nullptr)
        {
            return out;
        }
        GLDDrawableRec window = m_window; // the window keeps its surface
        EXPECT_EQ(m_gld.gldAttachDrawable(ctx, 80, &window, 0), 2);
        arm();
        {
            gfxframe::HostFrame frame(Entries(), m_shared, ctx, m_hostState);
            uint32_t init = 0;
            out.begun = frame.Begin(&init, out.beginStop);
            if (out.begun)
            {
                out.r = frame.Draw(m_vertices, gfxframe::FirstFrameChanges());
            }
            frame.End();
        }
        out.failed = disarm();
        m_gld.gldAttachDrawable(ctx, 0, nullptr, 0);
        EXPECT_EQ(m_direct.gldDestroyContext(ctx), 0);
        return out;
    }

    void WindowOf(uint32_t width, uint32_t height)
    {
        ASSERT_TRUE(gfxtest::AddWindowSurface(kServiceBase, kWindowSurface,
                                              m_drawing->modeBits & gfxtest::kColourFormatBits,
                                              width, height));
    }

    // The listing of the one buffer the kernel received since the last look, which the swap
    // ended; the buffers are cleared.
    std::vector<std::string> TheBuffer()
    {
        const std::vector<PlatformKernel::SubmittedBuffer> buffers =
            PlatformKernel::SubmittedBuffers();
        PlatformKernel::ClearSubmittedBuffers();
        EXPECT_EQ(buffers.size(), 1u);
        if (buffers.size() != 1)
        {
            return {};
        }
        EXPECT_TRUE(buffers[0].ended);
        EXPECT_TRUE(buffers[0].fault.empty()) << buffers[0].fault;
        return gfxlisting::ListBuffer(buffers[0], 0);
    }

    // The three vertices of the primitive: the vertex buffer holding the address the host wrote
    // at, read from the primitive's start vertex (dword 2) with the buffer's pitch.
    void ExpectTheHostsVertices(const FrameResult& r, const std::string& primitive,
                                const FrameVertex vertices[3])
    {
        const std::vector<uint32_t> words = WordsOf(primitive);
        ASSERT_EQ(words.size(), 6u) << primitive;
        const uint8_t* written = static_cast<const uint8_t*>(r.written);
        ASSERT_NE(written, nullptr);
        for (const PlatformKernel::VertexBufferInfo& buffer : VertexBuffers())
        {
            const uintptr_t address = reinterpret_cast<uintptr_t>(buffer.address);
            const uint8_t* base = reinterpret_cast<const uint8_t*>((address + 15) & ~uintptr_t(15));
            if (written < base || written >= base + 0x100000)
            {
                continue;
            }
            EXPECT_EQ(static_cast<size_t>(written - base), words[2] * sizeof(FrameVertex))
                << "the primitive starts where the host wrote";
            EXPECT_EQ(std::memcmp(base + words[2] * sizeof(FrameVertex), vertices,
                                  3 * sizeof(FrameVertex)),
                      0);
            return;
        }
        ADD_FAILURE() << "no vertex buffer holds the host's vertices";
    }

    // The render target: the back-left slot's surface state bound as colour buffer 0 at the
    // size, and the drawing rectangle of that size (its maxima the last column and row).
    void ExpectTheBackLeftTargetAt(const gfxtest::RecordingStateProcessor& rec, uint32_t width,
                                   uint32_t height, const std::vector<std::string>& triangle)
    {
        const GLDContextHardwareState& hw = m_drawing->hw;
        const uint32_t backLeft = hw.surfaceStates[kG575SlotBackLeft];
        ASSERT_NE(backLeft, 0u);
        EXPECT_EQ(hw.surfacePairs[kG575SlotBackLeft][0], width);
        EXPECT_EQ(hw.surfacePairs[kG575SlotBackLeft][1], height);
        const std::vector<std::string> bound = rec.log.Starting("SetColorBufferState(");
        ASSERT_FALSE(bound.empty());
        EXPECT_EQ(bound.front(), "SetColorBufferState(" + std::to_string(backLeft) + ", 0)");
        EXPECT_EQ(rec.log.Starting("SetDrawingRectangle(").back(),
                  "SetDrawingRectangle({0 " + std::to_string(width - 1) + " 0 " +
                      std::to_string(height - 1) + "})");
        EXPECT_FALSE(Last(triangle, "  drawing rectangle: ").empty());
    }

    GLDDrawableRec m_window = {0x57, 0x1, 0, 0};
    std::unique_ptr<gfxframe::HostFrame> m_frame;
    FrameVertex m_vertices[3];
};

GFXTEST_INSTANTIATE_ROADS(FrameListingTest);

TEST_P(FrameListingTest, TheFrameIsTheClearThenTheTrianglesStateVerticesAndPrimitiveThenTheSwap)
{
    gfxtest::RecordingStateProcessor& rec = Record();
    const FrameResult r = m_frame->Draw(m_vertices, gfxframe::FirstFrameChanges());
    EXPECT_EQ(r.stop, "");
    EXPECT_EQ(r.renderers, 5u);
    EXPECT_EQ(r.swapResult, 0);
    EXPECT_GE(r.granted, 3u);
    EXPECT_EQ(r.granted % 12, 0u);

    const std::vector<std::string> listing = TheBuffer();
    ASSERT_FALSE(listing.empty());
    // The clear: its whole state, then its rectangle list (topology 15) of three vertices.
    const std::vector<std::string> fromClear = From(listing, "  3D primitive: 7b003c04");
    ASSERT_NE(fromClear.size(), listing.size()) << ::testing::PrintToString(listing);
    EXPECT_EQ(WordsOf(fromClear.front())[1], 3u);
    // The triangle after it: the state the clear left otherwise, the vertex buffer and
    // elements, the binding table and pipeline, and a triangle list (topology 4) of three
    // vertices, one instance; then the swap's tag and end token.
    const std::vector<std::string> triangle(fromClear.begin() + 1, fromClear.end());
    const gfxtest::SNamedCommands named = gfxtest::NamedCommands(triangle);
    const std::vector<std::string> expected = {
        "flush", "command-streamer URB state", "state base address", "constant colour",
        "depth buffer", "polygon stipple offset", "vertex buffers", "vertex elements",
        "binding-table pointers", "drawing rectangle", "pipelined pointers", "URB fence",
        "3D primitive", "URB fence", "constant buffer", "stream-output index",
        "stream-output index", "stream-output index", "stream-output index", "stencil buffer",
        "hierarchical depth buffer", "clear parameters", "load register immediate",
        "load register immediate",
        // The triangle and the swap's tag.
        "3D primitive", "pipe control"};
    EXPECT_EQ(named.names, expected) << ::testing::PrintToString(triangle);
    const std::vector<uint32_t> primitive = WordsOf(Last(triangle, "  3D primitive: "));
    ASSERT_EQ(primitive.size(), 6u);
    EXPECT_EQ(primitive[0], 0x7b001004u);
    EXPECT_EQ(primitive[1], 3u) << "three vertices";
    EXPECT_EQ(primitive[3], 1u) << "one instance";
    ExpectTheHostsVertices(r, Last(triangle, "  3D primitive: "), m_vertices);
    EXPECT_NE(listing.back().find("  end: swap"), std::string::npos) << listing.back();

    // The element layout: position at byte 0 and colour at byte 16, both four floats from the
    // vertex buffer, whose pitch is the host's 32-byte vertex.
    const std::vector<uint32_t> elements = WordsOf(Last(triangle, "  vertex elements: "));
    ASSERT_EQ(elements.size(), 5u) << "two elements";
    EXPECT_EQ(elements[1], 0x04000000u) << "buffer 0, valid, four floats, byte 0";
    EXPECT_EQ(elements[3], 0x04000010u) << "byte 16";
    EXPECT_EQ(elements[2], 0x11110000u);
    EXPECT_EQ(elements[4], 0x11110000u);
    const std::vector<uint32_t> buffers = WordsOf(Last(triangle, "  vertex buffers: "));
    ASSERT_GE(buffers.size(), 2u);
    EXPECT_EQ(buffers[1] & 0x7FF, sizeof(FrameVertex));

    ExpectTheBackLeftTargetAt(rec, kWidth, kHeight, triangle);

    // The swap presented the window: its words and surface.
    const std::vector<PlatformHost::PresentCall> presents = PlatformHost::PresentCalls();
    ASSERT_EQ(presents.size(), 1u);
    EXPECT_EQ(presents[0].firstWord, m_window.firstWord);
    EXPECT_EQ(presents[0].secondWord, m_window.secondWord);
    EXPECT_EQ(presents[0].surfaceId, m_window.surfaceId);
    EXPECT_EQ(presents[0].surfaceId, kWindowSurface);
}

// The second frame changes only the vertex colours: the update makes no state call, the buffer
// holds the same commands as the first frame's (the state a new buffer starts with and the
// clear's), and a second triangle adds only its vertices and primitive.
TEST_P(FrameListingTest, ASecondFrameOfNewColoursWritesNoStateOfItsOwn)
{
    m_frame->Draw(m_vertices, gfxframe::FirstFrameChanges());
    const gfxtest::SNamedCommands first = gfxtest::NamedCommands(TheBuffer());

    gfxtest::RecordingStateProcessor& rec = Record();
    FrameVertex recoloured[3];
    std::memcpy(recoloured, m_vertices, sizeof(recoloured));
    for (FrameVertex& v : recoloured)
    {
        std::swap(v.color[0], v.color[2]);
        v.color[1] = 0.5f;
    }
    FrameResult r;
    m_frame->Update(GLDHostChangeRec{}, r);
    EXPECT_EQ(r.renderers, 5u);
    EXPECT_EQ(rec.log.events, std::vector<std::string>{}) << "no state changed";
    m_frame->Clear();
    m_frame->Triangle(recoloured, r);
    ASSERT_EQ(r.stop, "");
    FrameResult again = r;
    m_frame->Triangle(m_vertices, again);
    m_frame->Swap(r);
    EXPECT_EQ(r.swapResult, 0);

    const std::vector<std::string> listing = TheBuffer();
    const gfxtest::SNamedCommands second = gfxtest::NamedCommands(listing);
    std::vector<std::string> expected = first.names;
    ASSERT_FALSE(expected.empty());
    expected.insert(expected.end() - 1, "3D primitive");
    EXPECT_EQ(second.names, expected) << ::testing::PrintToString(listing);
    std::vector<std::string> primitives;
    for (const std::string& line : listing)
    {
        if (line.find("  3D primitive: 7b001004 00000003") != std::string::npos)
        {
            primitives.push_back(line);
        }
    }
    ASSERT_EQ(primitives.size(), 2u);
    ExpectTheHostsVertices(r, primitives[0], recoloured);
    ExpectTheHostsVertices(again, primitives[1], m_vertices);
}

// A drawable resized between frames: the attach reports the new size, and the next frame binds
// the back-left target and the drawing rectangle at it.
TEST_P(FrameListingTest, AResizedDrawableRebindsTheRenderTargetAtItsNewSize)
{
    m_frame->Draw(m_vertices, gfxframe::FirstFrameChanges());
    TheBuffer();
    const uint32_t before = m_drawing->hw.surfaceStates[kG575SlotBackLeft];

    ASSERT_NO_FATAL_FAILURE(WindowOf(96, 80));
    ASSERT_EQ(m_gld.gldAttachDrawable(m_drawing, 80, &m_window, 0), 3) << "resized";
    m_frame->Resize(96, 80);
    gfxtest::RecordingStateProcessor& rec = Record();
    const FrameResult r = m_frame->Draw(m_vertices, gfxframe::ResizeChanges());
    EXPECT_EQ(r.stop, "");
    const std::vector<std::string> listing = TheBuffer();
    const std::vector<std::string> triangle =
        From(From(listing, "  3D primitive: 7b003c04"), "  vertex buffers: ");
    ExpectTheBackLeftTargetAt(rec, 96, 80, triangle);
    EXPECT_EQ(rec.log.Count("DeleteSurfaceState(" + std::to_string(before) + ")"), 1u)
        << "the old size's surface state goes";
    ExpectTheHostsVertices(r, Last(triangle, "  3D primitive: "), m_vertices);
}

// On the linked road only: the plug-in's allocations are counted by its own copy of the hooks.
class FrameFailureTest : public FrameListingTest
{
};
INSTANTIATE_TEST_SUITE_P(Linked, FrameFailureTest, ::testing::Values(gfxtest::Road::Direct),
                         gfxtest::RoadName);

// Every allocation of the frame failing in turn: the program records are refused with 10016,
// or the frame runs on with what it could make (a dropped primitive at worst) and the swap
// still succeeds; nothing is left.
TEST_P(FrameFailureTest, OutOfMemoryInTheFrameGivesItsResultOrADroppedPrimitive)
{
    m_frame.reset();
    size_t refused = 0;
    size_t drawn = 0;
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            const FreshFrame f = FrameOnAFreshContext([&] { p.Arm(); }, [&] { return p.Disarm(); });
            SCOPED_TRACE(p.Step());
            if (!f.begun)
            {
                EXPECT_TRUE(f.failed);
                EXPECT_EQ(f.beginStop, "gldCreatePipelineProgram failed: error 10016");
                ++refused;
                return;
            }
            EXPECT_EQ(f.r.swapResult, 0);
            drawn += f.r.stop.empty() ? 1 : 0;
            if (!f.failed)
            {
                EXPECT_EQ(f.r.stop, "");
                EXPECT_EQ(f.r.renderers, 5u);
            }
        });
    EXPECT_GT(failed, 10u);
    EXPECT_EQ(refused, 2u) << "the two program records";
    EXPECT_GT(drawn, 0u);
    PlatformKernel::ClearSubmittedBuffers();
}

// Every kernel operation of the frame failing in turn (but the next command buffer's, whose
// refusal ends the client, as a death test of the context shows): the frame runs to its swap,
// with a dropped primitive at worst (a refused vertex buffer drops the clear's rectangle), and
// no connection, kernel object or mapping is left.
TEST_P(FrameFailureTest, KernelFailuresInTheFrameLeaveNothing)
{
    m_frame.reset();
    const size_t failed = gfxtest::ForEachKernelFailure(
        [&](gfxtest::KernelFailurePoint& p)
        {
            const FreshFrame f = FrameOnAFreshContext([&] { p.Arm(); }, [&] { return p.Disarm(); });
            SCOPED_TRACE(p.Description());
            ASSERT_TRUE(f.begun) << f.beginStop;
            // The clear's rectangle and the triangle that reached the kernel.
            size_t clears = 0;
            size_t triangles = 0;
            for (const PlatformKernel::SubmittedBuffer& buffer : PlatformKernel::SubmittedBuffers())
            {
                for (const std::string& line : gfxlisting::NameBuffer(buffer, 0))
                {
                    clears += line == "  3D primitive: rectangle list, start 0, count 3" ? 1 : 0;
                    triangles += line.rfind("  3D primitive: triangle list, start ", 0) == 0 &&
                                         line.find(", count 3") != std::string::npos
                                     ? 1
                                     : 0;
                }
            }
            EXPECT_EQ(f.r.swapResult, 0);
            EXPECT_LE(clears, 1u);
            if (f.failed)
            {
                EXPECT_TRUE(triangles == 1 || !f.r.stop.empty()) << "drawn, or dropped";
            }
            else
            {
                EXPECT_EQ(f.r.stop, "");
                EXPECT_EQ(clears, 1u);
                EXPECT_EQ(triangles, 1u);
            }
            PlatformKernel::ClearSubmittedBuffers();
        },
        gfxtest::kInjectedKernelError, gfxtest::EndsClient);
    EXPECT_GT(failed, 0u);
}
} // namespace

namespace
{
// The triangle follows the renderer bits of the update: with a vertex-stage fallback (the
// host's request) the host hands slot 11 three vertices in window coordinates, which reach the
// kernel as a triangle list; with a whole-draw fallback the host draws it itself and the
// kernel gets no triangle.
TEST_P(FrameListingTest, TheTriangleGoesThroughTheSlotsTheRendererBitsName)
{
    gfxtest::RecordingStateProcessor& rec = Record();
    uint32_t zero = 0;
    ASSERT_EQ(m_gld.gldSetInteger(m_drawing, 666, &zero), 0) << "the host's fallback request";
    FrameResult r = m_frame->Draw(m_vertices, gfxframe::FirstFrameChanges());
    EXPECT_EQ(r.renderers, 4u);
    EXPECT_EQ(r.stop, "");
    EXPECT_EQ(std::string(r.triangleRoad), "three host vertices in window coordinates (slot 11)");
    EXPECT_EQ(r.swapResult, 0);
    const std::vector<PlatformKernel::SubmittedBuffer> buffers = PlatformKernel::SubmittedBuffers();
    ASSERT_EQ(buffers.size(), 1u);
    const std::vector<uint32_t> pitch =
        WordsOf(Last(gfxlisting::ListBuffer(buffers[0], 0), "  vertex buffers: "));
    ASSERT_GE(pitch.size(), 2u);
    const gfxtest::KernelPrimitives read = ReadPrimitives(rec, pitch[1] & 0x7FF);
    // The clear's rectangle, then the triangle at x = (x_clip + 1) / 2 * 64.
    ASSERT_FALSE(read.vertices.empty());
    EXPECT_EQ(read.vertices.back(), (std::vector<int>{16, 48, 32}));

    m_drawing->hw.fallback = 0x10000;
    r = m_frame->Draw(m_vertices, GLDHostChangeRec{});
    EXPECT_EQ(r.renderers, 0u);
    EXPECT_EQ(std::string(r.triangleRoad), "none: the host renders it itself");
    EXPECT_NE(r.stop.find("host rendering"), std::string::npos) << r.stop;
    EXPECT_EQ(r.swapResult, 0);
    for (const std::string& line : gfxlisting::NameBuffer(PlatformKernel::SubmittedBuffers()[0], 0))
    {
        // (The state's own separating primitive is one vertex.)
        EXPECT_FALSE(line.find("triangle list") != std::string::npos &&
                     line.find(", count 3") != std::string::npos)
            << line;
    }
    m_drawing->hw.fallback = 0;
}
} // namespace
