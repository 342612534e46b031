// FrameLinePointTest.cpp: a line list and a point list drawn as the host frame draws
// (tools/frame/HostFrame.h): the host's pass-through vertex and colour programs compiled by the
// layer's own compiler, the update, the clear, the vertices written through the primitive buffer
// (slots 23 and 24) with GL_LINES (1) or GL_POINTS (0), and the swap; the stand-in GPU runs every
// buffer the kernel completes, through the clip and setup kernels' line and point paths and the
// GPU's rasteriser. The window's back buffer is compared with a picture the plain reference
// rasteriser (support/ReferenceRaster.h) draws of the same vertices: thin lines by the
// diamond-exit rule, wide lines as rectangles of their width, points as squares of their size
// centred on the vertex (with point sprites on too). Wide lines and wide points take the viewport
// clip: lines leaving the window are cut by the clipper thread at its edges, points whose centre
// lies outside are dropped. Every covered pixel is within 1 in 255 per channel of the reference's
// colour, and every other pixel keeps the clear colour exactly. The rendered pictures go under
// the build folder's "rendered" folder, with the reference beside them when they differ.
//
// Vertices are placed at window positions whose coordinates are multiples of 1/8 (exact in clip
// space and in the GPU's fixed point), chosen so that no pixel centre lies on a boundary of the
// rules (the reference counts such ties, and each frame expects none).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/GPU/StandInGPU.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/DrawContextFixture.h"
#include "support/HostFrameFixture.h"
#include "support/ReferenceRaster.h"
#include "support/RenderedPng.h"
#include "tools/frame/HostFrame.h"

namespace
{
using gfxframe::FrameResult;
using gfxframe::FrameVertex;

constexpr uint32_t kWindowSurface = 1;
constexpr unsigned int kModePoints = 0;
constexpr unsigned int kModeLines = 1;

// A vertex at a window position (x right, y down from the top row), with its clip w and colour.
struct WindowVertex
{
    float x, y;
    float w;
    float rgba[4];
};

// One frame of the table: the primitives of one mode at the host's line width or point size.
struct FrameCase
{
    const char* name; // of its pictures
    unsigned int mode;
    float size; // line width or point size
    std::vector<WindowVertex> vertices;
    bool sprites = false; // point sprites on (no program reads their coordinates)
};

class FrameLinePointTest : public gfxtest::DrawContextTest
{
protected:
    static constexpr uint32_t kWidth = 128;
    static constexpr uint32_t kHeight = 64;

    FrameLinePointTest() { gfxframe::PrepareHostState(m_hostState, kWidth, kHeight); }

    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        ASSERT_TRUE(gfxtest::AddWindowSurface(kServiceBase, kWindowSurface,
                                              m_drawing->modeBits & gfxtest::kColourDepthFormatBits,
                                              kWidth, kHeight));
        ASSERT_EQ(m_gld.gldAttachDrawable(m_drawing, 80, &m_window, 0), 2);
        PlatformGPU::EnableExecution(true);
    }

    void TearDown() override
    {
        m_frame.reset(); // the programs unbound and destroyed before the context goes
        PlatformGPU::EnableExecution(false);
        gfxtest::DrawContextTest::TearDown();
    }

    gfxframe::FrameEntries Entries() const { return gfxtest::HostFrameEntries(m_gld); }

    // The vertex in clip coordinates: the viewport maps x/w to (1 + x/w) W / 2 and y/w to the
    // row (1 - y/w) H / 2 from the top.
    static FrameVertex ClipVertex(const WindowVertex& v)
    {
        FrameVertex out;
        const float x = 2.0f * v.x / kWidth - 1.0f;
        const float y = 1.0f - 2.0f * v.y / kHeight;
        const float position[4] = {x * v.w, y * v.w, 0.0f, v.w};
        std::memcpy(out.position, position, sizeof(position));
        std::memcpy(out.color, v.rgba, sizeof(out.color));
        return out;
    }

    // The frame of the case: update, clear, the vertices through the primitive buffer, swap;
    // every buffer the kernel took ran to its end.
    void DrawFrame(const FrameCase& c)
    {
        if (c.mode == kModeLines)
        {
            m_hostState.lineWidth = c.size;
        }
        else
        {
            m_hostState.pointSize = c.size;
            m_hostState.pointSizeMax = c.size;
            m_hostState.pointSprite = c.sprites ? 1 : 0;
        }
        m_frame.reset(new gfxframe::HostFrame(Entries(), m_shared, m_drawing, m_hostState));
        uint32_t init = 0;
        std::string stop;
        ASSERT_TRUE(m_frame->Begin(&init, stop)) << stop;
        FrameResult r;
        m_frame->Update(gfxframe::FirstFrameChanges(), r);
        ASSERT_EQ(r.renderers, 5u) << "hardware vertex processing";
        m_frame->Clear();
        const gfxframe::BeginPrimitiveBufferFunc begin =
            reinterpret_cast<gfxframe::BeginPrimitiveBufferFunc>(
                const_cast<void*>(GLDDispatchSlot(m_frame->Table(), kGLDSlotBeginPrimitiveBuffer)));
        const gfxframe::EndPrimitiveBufferFunc end =
            reinterpret_cast<gfxframe::EndPrimitiveBufferFunc>(
                const_cast<void*>(GLDDispatchSlot(m_frame->Table(), kGLDSlotEndPrimitiveBuffer)));
        ASSERT_NE(begin, nullptr);
        ASSERT_NE(end, nullptr);
        unsigned int granted = 0;
        void* at = begin(m_drawing, c.mode, &granted);
        ASSERT_NE(at, nullptr);
        ASSERT_GE(granted, c.vertices.size());
        std::vector<FrameVertex> clip;
        for (const WindowVertex& v : c.vertices)
        {
            clip.push_back(ClipVertex(v));
        }
        std::memcpy(at, clip.data(), clip.size() * sizeof(FrameVertex));
        end(m_drawing, 0, c.mode, static_cast<unsigned int>(clip.size()));
        m_frame->Swap(r);
        ASSERT_EQ(r.swapResult, 0);
        const std::vector<PlatformKernel::ExecutionRecord> runs = PlatformKernel::Executions();
        ASSERT_FALSE(runs.empty());
        for (const PlatformKernel::ExecutionRecord& record : runs)
        {
            EXPECT_TRUE(record.run) << "buffer " << record.id;
            EXPECT_EQ(record.error, "") << "buffer " << record.id;
        }
    }

    // Cuts the line at the window's edges, where the viewport's clip planes lie: each end
    // beyond an edge moves to where the line crosses it, its colour interpolated there
    // (linearly: the lines that leave the window have w = 1 at both ends). False when nothing
    // of the line is left.
    static bool ClipToTheWindow(gfxtest::RefVertex& a, gfxtest::RefVertex& b)
    {
        const double edges[4][3] = {// a x + b y <= c
                                    {1, 0, kWidth},
                                    {-1, 0, 0},
                                    {0, 1, kHeight},
                                    {0, -1, 0}};
        for (const auto& e : edges)
        {
            const double da = e[0] * a.x + e[1] * a.y - e[2];
            const double db = e[0] * b.x + e[1] * b.y - e[2];
            if (da <= 0 && db <= 0)
            {
                continue;
            }
            if (da > 0 && db > 0)
            {
                return false;
            }
            const double t = da / (da - db);
            gfxtest::RefVertex cut;
            cut.x = float(a.x + t * (double(b.x) - a.x));
            cut.y = float(a.y + t * (double(b.y) - a.y));
            cut.z = float(a.z + t * (double(b.z) - a.z));
            for (int k = 0; k < 4; ++k)
            {
                cut.rgba[k] = float(a.rgba[k] + t * (double(b.rgba[k]) - a.rgba[k]));
            }
            (da > 0 ? a : b) = cut;
        }
        return true;
    }

    // The reference picture of the case and which pixels it covers; the frame's vertices must
    // put no pixel centre on a rule's boundary.
    struct Reference
    {
        gfxtest::RefImage image;
        std::vector<bool> covered;
    };
    Reference ReferenceOf(const FrameCase& c) const
    {
        Reference out{gfxtest::RefImage(kWidth, kHeight, m_hostState.clearColor),
                      std::vector<bool>(size_t(kWidth) * kHeight, false)};
        auto paint = [&](uint32_t x, uint32_t y, float, const float rgba[4])
        {
            std::copy(rgba, rgba + 4, out.image.At(x, y));
            out.covered[size_t(y) * kWidth + x] = true;
        };
        auto ref = [](const WindowVertex& v)
        {
            gfxtest::RefVertex r;
            r.x = v.x;
            r.y = v.y;
            r.z = 0.5f;
            r.w = v.w;
            std::memcpy(r.rgba, v.rgba, sizeof(r.rgba));
            return r;
        };
        uint32_t ties = 0;
        if (c.mode == kModeLines)
        {
            // Widths up to 1 draw the thin line.
            const float width = c.size <= 1.0f ? 0.0f : c.size;
            for (size_t i = 0; i + 1 < c.vertices.size(); i += 2)
            {
                gfxtest::RefVertex a = ref(c.vertices[i]), b = ref(c.vertices[i + 1]);
                if (!ClipToTheWindow(a, b))
                {
                    continue;
                }
                uint32_t tied = 0;
                EXPECT_GT(gfxtest::RasteriseLine(a, b, width, kWidth, kHeight, paint, &tied), 0u)
                    << c.name << " line " << i / 2;
                ties += tied;
            }
        }
        else
        {
            for (const WindowVertex& v : c.vertices)
            {
                if (v.x < 0 || v.x > kWidth || v.y < 0 || v.y > kHeight)
                {
                    continue; // a point is clipped by its centre
                }
                uint32_t tied = 0;
                EXPECT_GT(gfxtest::RasterisePoint(ref(v), c.size, kWidth, kHeight, paint, &tied),
                          0u)
                    << c.name;
                ties += tied;
            }
        }
        EXPECT_EQ(ties, 0u) << c.name << ": pixel centres on a boundary of the rules";
        return out;
    }

    // Compares the back buffer with the reference; writes the rendered picture, and the
    // reference beside it when they differ.
    void ExpectThePicture(const FrameCase& c)
    {
        PlatformKernel::SurfaceMemory plane;
        ASSERT_TRUE(PlatformKernel::SurfacePlaneMemory(
            kServiceBase, kWindowSurface, PlatformKernel::SurfacePlane::BackColour, plane));
        ASSERT_NE(plane.bytes, nullptr);
        ASSERT_EQ(plane.bytesPerPixel, 4u);
        const std::string name = std::string("frame-") + c.name +
                                 (GetParam() == gfxtest::Road::Plugin ? "-plugin" : "-direct");
        std::string error;
        EXPECT_NE(gfxtest::WriteRenderedPng(name, plane.bytes, kWidth, kHeight, plane.pitch, error),
                  "")
            << error;
        const Reference reference = ReferenceOf(c);
        const float* clear = m_hostState.clearColor;
        uint32_t wrongInside = 0, changedOutside = 0;
        std::string first;
        for (uint32_t y = 0; y < kHeight; ++y)
        {
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                const uint8_t* p = plane.bytes + size_t(y) * plane.pitch + size_t(x) * 4;
                const uint8_t got[4] = {p[2], p[1], p[0], p[3]}; // B8G8R8A8 as red first
                const bool in = reference.covered[size_t(y) * kWidth + x];
                const float* want = in ? reference.image.At(x, y) : clear;
                bool bad = false;
                for (int k = 0; k < 4; ++k)
                {
                    const double v = std::min(1.0, std::max(0.0, double(want[k]))) * 255.0;
                    bad = bad || (in ? std::fabs(got[k] - v) > 1.0 + 1e-3
                                     : got[k] != static_cast<int>(std::lround(v)));
                }
                if (!bad)
                {
                    continue;
                }
                (in ? wrongInside : changedOutside) += 1;
                if (wrongInside + changedOutside <= 12)
                {
                    std::ostringstream s;
                    s << "at (" << x << ", " << y << ") " << (in ? "inside" : "outside") << ": got "
                      << int(got[0]) << " " << int(got[1]) << " " << int(got[2]) << " "
                      << int(got[3]) << ", want " << want[0] * 255 << " " << want[1] * 255 << " "
                      << want[2] * 255 << " " << want[3] * 255 << "\n";
                    first += s.str();
                }
            }
        }
        EXPECT_EQ(wrongInside, 0u) << c.name << "\n" << first;
        EXPECT_EQ(changedOutside, 0u) << c.name << "\n" << first;
        if (wrongInside + changedOutside != 0)
        {
            const std::string path = gfxtest::WriteRenderedPng(
                name + "-reference", reference.image.Bgra8(), kWidth, kHeight, error);
            ADD_FAILURE() << "reference: " << path << error;
        }
    }

    GLDDrawableRec m_window = {0x57, 0x1, 0, 0};
    std::unique_ptr<gfxframe::HostFrame> m_frame;
};

GFXTEST_INSTANTIATE_ROADS(FrameLinePointTest);

// Colours the vertices carry.
#define RED                                                                                        \
    {                                                                                              \
        1.0f, 0.0f, 0.0f, 1.0f                                                                     \
    }
#define GREEN                                                                                      \
    {                                                                                              \
        0.0f, 1.0f, 0.0f, 1.0f                                                                     \
    }
#define BLUE                                                                                       \
    {                                                                                              \
        0.0f, 0.0f, 1.0f, 1.0f                                                                     \
    }
#define WHITE                                                                                      \
    {                                                                                              \
        1.0f, 1.0f, 1.0f, 1.0f                                                                     \
    }
#define GREY                                                                                       \
    {                                                                                              \
        0.5f, 0.5f, 0.5f, 0.25f                                                                    \
    }

TEST_P(FrameLinePointTest, ALineListOfOnePixelLinesMatchesTheDiamondExitRule)
{
    // Lines of every kind of slope and direction, their colours running from end to end.
    const FrameCase c = {"thin-lines",
                         kModeLines,
                         1.0f,
                         {
                             // x-major to the right and, shallow, to the left.
                             {4.375f, 4.25f, 1, RED},
                             {60.625f, 4.25f, 1, GREEN},
                             {100.625f, 10.75f, 1, BLUE},
                             {66.375f, 20.25f, 1, WHITE},
                             // y-major downwards and upwards.
                             {8.25f, 12.375f, 1, GREEN},
                             {14.75f, 58.625f, 1, BLUE},
                             {120.25f, 60.375f, 1, RED},
                             {110.75f, 24.625f, 1, GREY},
                             // A diagonal, 1/8 off the centres' diagonal.
                             {20.375f, 20.25f, 1, WHITE},
                             {50.375f, 50.25f, 1, RED},
                             // Clip w 1 at one end and 4 at the other: the colour runs
                             // perspective-correctly, green over most of the way.
                             {30.125f, 60.75f, 1, GREEN},
                             {100.625f, 44.375f, 4, RED},
                         }};
    ASSERT_NO_FATAL_FAILURE(DrawFrame(c));
    ExpectThePicture(c);
}

TEST_P(FrameLinePointTest, WideLinesAreRectanglesOfTheirWidthCutAtTheWindowsEdges)
{
    // Width 3 takes the viewport clip: the lines that leave the window through its right and
    // top edges reach the clipper thread, which cuts them there.
    const FrameCase c = {"wide-lines",
                         kModeLines,
                         3.0f,
                         {
                             {6.375f, 8.25f, 1, RED},
                             {70.625f, 14.375f, 1, BLUE},
                             {20.25f, 56.125f, 1, GREEN},
                             {30.875f, 20.625f, 1, WHITE},
                             // Out through the right edge and through the top.
                             {100.375f, 30.25f, 1, RED},
                             {140.625f, 70.75f, 1, GREEN},
                             {60.125f, 30.375f, 1, BLUE},
                             {90.625f, -6.25f, 1, GREY},
                             // Past the upper-right corner, outside the right edge where it
                             // crosses the top and outside the top where it crosses the right
                             // edge: the clipper thread cuts it away whole.
                             {125.25f, -4.375f, 1, WHITE},
                             {132.625f, 3.25f, 1, WHITE},
                         }};
    ASSERT_NO_FATAL_FAILURE(DrawFrame(c));
    ExpectThePicture(c);
}

TEST_P(FrameLinePointTest, PointsAreSquaresOfTheirSizeCentredOnTheirVertices)
{
    const FrameCase cases[] = {
        {"points",
         kModePoints,
         1.0f,
         {
             {3.25f, 3.75f, 1, RED},
             {64.625f, 32.125f, 1, GREEN},
             {127.375f, 63.875f, 1, BLUE},
             {90.25f, 10.375f, 1, GREY},
         }},
        // Sizes above 1 take the viewport clip: a point whose centre lies outside the window
        // is dropped, one whose square reaches past its edge is cut by the drawing rectangle.
        {"wide-points",
         kModePoints,
         5.0f,
         {
             {10.25f, 12.75f, 1, RED},
             {40.375f, 30.125f, 1, WHITE},
             {126.75f, 1.25f, 1, GREEN},
             {-1.25f, 40.25f, 1, BLUE},
             {70.125f, 62.625f, 1, GREY},
         }},
        // With point sprites on the setup kernel copies each point's vertex into the places of
        // its square's three corners and writes the sprite coordinates; the colour program
        // reads none of them, so the points look as without.
        {"sprite-points",
         kModePoints,
         4.0f,
         {
             {20.25f, 20.75f, 1, GREEN},
             {100.625f, 40.125f, 1, RED},
         },
         true},
    };
    for (const FrameCase& c : cases)
    {
        ASSERT_NO_FATAL_FAILURE(DrawFrame(c)) << c.name;
        ExpectThePicture(c);
    }
}
} // namespace
