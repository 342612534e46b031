// FramePixelsTableTest.cpp: a table of frames of the host's kind (tools/frame/HostFrame.h)
// drawn by the stand-in GPU through the front end, each compared pixel by pixel with its own
// reference made in the test: two overlapping triangles with the depth test (less) on and off,
// a triangle blended (source alpha, one minus source alpha) over the cleared background, a
// triangle drawn with the green channel's write mask off, and triangles reaching past the
// drawable's right edge and past the near plane, which the clipper kernel cuts.
//
// The reference is a plain pipeline of its own (support/ReferenceRaster.h rasterises): the
// clear honours the colour write mask, each triangle is cut at the near plane (z = -w) in
// clip space, its covered pixels take the depth test, blending and the write mask as the row
// sets them. Before the frame the whole back buffer, padding included, is filled with a
// pattern, so a channel the write mask keeps has a known value and a byte outside the drawable
// must still hold it afterwards.
//
// The window is the fixture's 8-8-8-8 format with depth; the kernels are compiled by the
// layer's own compilers. A channel must hold a value that some colour within 1 in 255 of the
// reference's rounds to (nearest); a pixel the reference leaves alone holds the cleared (or
// kept) value exactly. Every frame's picture and its reference are written under the build
// folder's "rendered" folder as <row>-<road>.png and <row>-<road>-reference.png.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/g575_clear.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "Platform/GPU/StandInGPU.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/DrawContextFixture.h"
#include "support/HostFrameFixture.h"
#include "support/ReferenceRaster.h"
#include "support/RenderedPng.h"
#include "tools/frame/HostFrame.h"

namespace
{
using gfxframe::FrameVertex;

constexpr uint32_t kWindowSurface = 1;
constexpr uint16_t kGLSrcAlpha = 0x302;
constexpr uint16_t kGLOneMinusSrcAlpha = 0x303;
constexpr uint16_t kGLLess = 0x201;
// The back buffer's bytes before the frame (B8G8R8A8 in memory): red 0x55, green 0x99, blue
// 0x11, alpha 0xEE.
constexpr uint8_t kPattern[4] = {0x11, 0x99, 0x55, 0xEE};

// A channel in 8 bits, rounded to nearest.
int Stored(double v)
{
    const double c = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    return static_cast<int>(c * 255 + 0.5);
}

FrameVertex Vertex(float x, float y, float z, const float (&rgba)[4], float w = 1.0f)
{
    FrameVertex v = {{x, y, z, w}, {rgba[0], rgba[1], rgba[2], rgba[3]}};
    return v;
}

// One row of the table: the host state the frame draws with and its triangles, in order.
struct FrameRow
{
    const char* name;
    std::function<void(GLDHostStateRec&)> state;
    std::vector<std::vector<FrameVertex>> triangles;
    uint32_t minimumDrawn;   // pixels the reference must draw at least
    uint32_t minimumOverlap; // pixels covered by more than one triangle, at least
};

// Two overlapping triangles, the first nearer (window depth 0.25) than the second (0.75).
const std::vector<FrameVertex> kNearer = {Vertex(-0.9f, -0.8f, -0.5f, {1.0f, 0.0f, 0.0f, 1.0f}),
                                          Vertex(0.4f, -0.8f, -0.5f, {1.0f, 1.0f, 0.0f, 1.0f}),
                                          Vertex(-0.3f, 0.7f, -0.5f, {1.0f, 0.0f, 1.0f, 1.0f})};
const std::vector<FrameVertex> kFarther = {Vertex(-0.4f, -0.6f, 0.5f, {0.0f, 0.0f, 1.0f, 1.0f}),
                                           Vertex(0.9f, -0.5f, 0.5f, {0.0f, 1.0f, 1.0f, 1.0f}),
                                           Vertex(0.3f, 0.9f, 0.5f, {0.0f, 1.0f, 0.0f, 1.0f})};
// A triangle whose corners have different colours and alphas.
const std::vector<FrameVertex> kTranslucent = {
    Vertex(-0.75f, -0.75f, 0.0f, {1.0f, 0.0f, 0.0f, 0.25f}),
    Vertex(0.75f, -0.5f, 0.0f, {0.0f, 1.0f, 0.0f, 0.5f}),
    Vertex(0.0f, 0.8f, 0.0f, {0.0f, 0.0f, 1.0f, 0.875f})};
// A triangle whose right corner lies far past the drawable's right edge and past the guard
// band (x = 400 w, the guard band ending near 275 w): only the clipper kernel keeps what lies
// inside, a quadrilateral from x = -0.6 to the right edge.
const std::vector<FrameVertex> kPastTheRightEdge = {
    Vertex(-0.6f, -0.7f, 0.0f, {1.0f, 0.0f, 0.0f, 1.0f}),
    Vertex(400.0f, 0.1f, 0.0f, {0.0f, 1.0f, 0.0f, 0.0f}),
    Vertex(-0.4f, 0.8f, 0.0f, {0.0f, 0.0f, 1.0f, 0.5f})};
// A triangle whose top corner lies behind the near plane (z = -2.5 w with w = 1.5): the
// clipper kernel cuts it where z = -w, a quadrilateral whose colours it interpolates there.
const std::vector<FrameVertex> kPastTheNearPlane = {
    Vertex(-0.8f, -0.8f, 0.2f, {1.0f, 0.0f, 0.0f, 1.0f}),
    Vertex(0.8f, -0.7f, 0.6f, {0.0f, 1.0f, 0.0f, 1.0f}),
    Vertex(0.1f, 1.2f, -2.5f, {0.0f, 0.0f, 1.0f, 1.0f}, 1.5f)};

std::vector<FrameRow> Rows()
{
    auto depthTest = [](bool on)
    {
        return [on](GLDHostStateRec& s)
        {
            s.depthTestEnable = on ? 1 : 0;
            s.depthFunction = kGLLess;
        };
    };
    return {
        // With the depth test (less) the first, nearer triangle keeps the overlap; without it
        // the second, drawn later, covers it. The clear sets the depth buffer to 1.
        {"depth-less-on", depthTest(true), {kNearer, kFarther}, 900, 150},
        {"depth-less-off", depthTest(false), {kNearer, kFarther}, 900, 150},
        // result = source x a + destination x (1 - a), for colour and alpha alike, over the
        // cleared background.
        {"blend-source-alpha",
         [](GLDHostStateRec& s)
         {
             s.blendEnable = 1;
             s.blendSourceRGB = s.blendSourceAlpha = kGLSrcAlpha;
             s.blendDestinationRGB = s.blendDestinationAlpha = kGLOneMinusSrcAlpha;
         },
         {kTranslucent},
         500,
         0},
        // Green keeps the pattern through the clear and the triangle alike.
        {"write-mask-green",
         [](GLDHostStateRec& s) { s.colorWriteMask[1] = 0; },
         {kTranslucent},
         500,
         0},
        {"clipped-past-the-right-edge", [](GLDHostStateRec&) {}, {kPastTheRightEdge}, 700, 0},
        {"clipped-at-the-near-plane", [](GLDHostStateRec&) {}, {kPastTheNearPlane}, 500, 0},
    };
}

// A clip-space vertex of the reference: position and colour.
struct ClipVertex
{
    float p[4];
    float c[4];
};

// The polygon of `t` on the visible side of the near plane z = -w (z + w >= 0), in order.
std::vector<ClipVertex> CutAtTheNearPlane(const std::vector<FrameVertex>& t)
{
    std::vector<ClipVertex> in;
    for (const FrameVertex& v : t)
    {
        ClipVertex c;
        std::memcpy(c.p, v.position, sizeof(c.p));
        std::memcpy(c.c, v.color, sizeof(c.c));
        in.push_back(c);
    }
    std::vector<ClipVertex> out;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const ClipVertex& a = in[i];
        const ClipVertex& b = in[(i + 1) % in.size()];
        const double da = double(a.p[2]) + a.p[3];
        const double db = double(b.p[2]) + b.p[3];
        if (da >= 0)
        {
            out.push_back(a);
        }
        if ((da >= 0) != (db >= 0))
        {
            const double f = da / (da - db);
            ClipVertex m;
            for (int k = 0; k < 4; ++k)
            {
                m.p[k] = static_cast<float>(a.p[k] + f * (b.p[k] - a.p[k]));
                m.c[k] = static_cast<float>(a.c[k] + f * (b.c[k] - a.c[k]));
            }
            out.push_back(m);
        }
    }
    return out;
}

class FramePixelsTableTest : public gfxtest::DrawContextTest
{
protected:
    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 48;

    FramePixelsTableTest() { gfxframe::PrepareHostState(m_hostState, kWidth, kHeight); }

    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        m_compilers.Use();
        PlatformGPU::EnableExecution(true);
        ASSERT_TRUE(gfxtest::AddWindowSurface(kServiceBase, kWindowSurface,
                                              m_drawing->modeBits & gfxtest::kColourDepthFormatBits,
                                              kWidth, kHeight));
        ASSERT_TRUE(PlatformKernel::SetCommandBufferFlags(kServiceBase, 0x2));
        const int32_t attached = m_gld.gldAttachDrawable(m_drawing, 80, &m_window, 0);
        ASSERT_TRUE(attached == 2 || attached == 3) << attached;
        m_frame.reset(new gfxframe::HostFrame(gfxtest::HostFrameEntries(m_gld), m_shared, m_drawing,
                                              m_hostState));
        uint32_t init = 0;
        std::string stop;
        ASSERT_TRUE(m_frame->Begin(&init, stop)) << stop;
        ASSERT_EQ(init, 5u) << "hardware vertex processing";
    }
    void TearDown() override
    {
        m_frame.reset();
        m_gld.gldAttachDrawable(m_drawing, 0, nullptr, 0);
        g575ReleasePassThroughShaders(m_drawing);
        PlatformGPU::EnableExecution(false);
        m_compilers.Restore();
        gfxtest::DrawContextTest::TearDown();
    }

    void BackBuffer(PlatformKernel::SurfaceMemory& plane)
    {
        ASSERT_TRUE(PlatformKernel::SurfacePlaneMemory(
            kServiceBase, kWindowSurface, PlatformKernel::SurfacePlane::BackColour, plane));
        ASSERT_NE(plane.bytes, nullptr);
        ASSERT_EQ(plane.bytesPerPixel, 4u);
        ASSERT_GE(plane.width, kWidth);
        ASSERT_GE(plane.height, kHeight);
        ASSERT_GE(plane.pitch, kWidth * 4);
    }

    // The frame: the back buffer filled with the pattern, the update with every kind of
    // state, the clear, the triangles in order, the swap; every buffer the GPU ran reached its
    // end.
    void DrawFrame(const std::vector<std::vector<FrameVertex>>& triangles)
    {
        PlatformKernel::SurfaceMemory plane;
        ASSERT_NO_FATAL_FAILURE(BackBuffer(plane));
        for (uint64_t at = 0; at < plane.size; ++at)
        {
            plane.bytes[at] = kPattern[at % 4];
        }
        PlatformKernel::ClearExecutions();
        gfxframe::FrameResult r;
        m_frame->Update(gfxframe::FirstFrameChanges(), r);
        ASSERT_EQ(r.stop, "");
        m_frame->Clear();
        for (const std::vector<FrameVertex>& t : triangles)
        {
            m_frame->Triangle(t.data(), r);
            ASSERT_EQ(r.stop, "");
        }
        m_frame->Swap(r);
        ASSERT_EQ(r.stop, "");
        gfxtest::ExpectEveryBufferRanToItsEnd();
    }

    // A clip-space vertex in the picture's window coordinates (row 0 the top).
    static gfxtest::RefVertex InWindow(const ClipVertex& v)
    {
        gfxtest::RefVertex out;
        const float w = v.p[3];
        out.x = (1.0f + v.p[0] / w) * kWidth / 2;
        out.y = kHeight - (1.0f + v.p[1] / w) * kHeight / 2;
        out.z = (1.0f + v.p[2] / w) / 2;
        out.w = w;
        std::memcpy(out.rgba, v.c, sizeof(out.rgba));
        return out;
    }

    // The reference of a row: the pattern, the clear under the write mask (depth to 1), then
    // each triangle cut at the near plane and its pixels through the depth test, blending and
    // the write mask. `touched` marks the pixels some triangle wrote; `drawn` and `overlap`
    // count the covered pixels and those covered more than once.
    void Reference(const std::vector<std::vector<FrameVertex>>& triangles, gfxtest::RefImage& image,
                   std::vector<bool>& touched, uint32_t& drawn, uint32_t& overlap) const
    {
        const GLDHostStateRec& s = m_hostState;
        const bool mask[4] = {(s.colorWriteMask[0] & 1) != 0, (s.colorWriteMask[1] & 1) != 0,
                              (s.colorWriteMask[2] & 1) != 0, (s.colorWriteMask[3] & 1) != 0};
        const int pattern[4] = {kPattern[2], kPattern[1], kPattern[0], kPattern[3]};
        for (uint32_t y = 0; y < kHeight; ++y)
        {
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                for (int k = 0; k < 4; ++k)
                {
                    image.At(x, y)[k] = (mask[k] ? Stored(s.clearColor[k]) : pattern[k]) / 255.0f;
                }
            }
        }
        touched.assign(size_t(kWidth) * kHeight, false);
        std::vector<bool> covered(touched.size(), false);
        std::vector<float> depth(touched.size(), 1.0f);
        drawn = overlap = 0;
        auto pixel = [&](uint32_t x, uint32_t y, float z, const float rgba[4])
        {
            const size_t at = size_t(y) * kWidth + x;
            ++drawn;
            overlap += covered[at] ? 1 : 0;
            covered[at] = true;
            if (s.depthTestEnable != 0 && !(z < depth[at]))
            {
                return;
            }
            if (s.depthTestEnable != 0)
            {
                depth[at] = z;
            }
            float* d = image.At(x, y);
            const float a = rgba[3];
            for (int k = 0; k < 4; ++k)
            {
                if (mask[k])
                {
                    d[k] = (s.blendEnable & 1) != 0 ? rgba[k] * a + d[k] * (1.0f - a) : rgba[k];
                }
            }
            touched[at] = true;
        };
        for (const std::vector<FrameVertex>& t : triangles)
        {
            const std::vector<ClipVertex> polygon = CutAtTheNearPlane(t);
            for (size_t k = 1; k + 1 < polygon.size(); ++k)
            {
                gfxtest::RasteriseTriangle(InWindow(polygon[0]), InWindow(polygon[k]),
                                           InWindow(polygon[k + 1]), kWidth, kHeight, pixel);
            }
        }
    }

    // Compares the back buffer with `reference` (slack only where `touched`) and the bytes
    // outside the drawable with the pattern; writes the picture and the reference as `name`.
    void Compare(const std::string& name, const gfxtest::RefImage& reference,
                 const std::vector<bool>& touched)
    {
        PlatformKernel::SurfaceMemory plane;
        ASSERT_NO_FATAL_FAILURE(BackBuffer(plane));
        std::string error;
        EXPECT_NE(gfxtest::WriteRenderedPng(name, plane.bytes, kWidth, kHeight, plane.pitch, error),
                  "")
            << error;
        EXPECT_NE(gfxtest::WriteRenderedPng(name + "-reference", reference.Bgra8(), kWidth, kHeight,
                                            error),
                  "")
            << error;
        uint32_t wrong = 0;
        std::string first;
        for (uint32_t y = 0; y < kHeight; ++y)
        {
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                const uint8_t* p = plane.bytes + uint64_t(y) * plane.pitch + x * 4;
                const int got[4] = {p[2], p[1], p[0], p[3]}; // B8G8R8A8 in memory
                const float* want = reference.At(x, y);
                const double slack = touched[size_t(y) * kWidth + x] ? 1.0 / 255 : 0.0;
                bool bad = false;
                for (int k = 0; k < 4; ++k)
                {
                    bad =
                        bad || got[k] < Stored(want[k] - slack) || got[k] > Stored(want[k] + slack);
                }
                if (bad && ++wrong <= 12)
                {
                    first += "(" + std::to_string(x) + ", " + std::to_string(y) + ") got " +
                             std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                             std::to_string(got[2]) + " " + std::to_string(got[3]) + ", want " +
                             std::to_string(want[0] * 255) + " " + std::to_string(want[1] * 255) +
                             " " + std::to_string(want[2] * 255) + " " +
                             std::to_string(want[3] * 255) + "\n";
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << name << ": the first wrong pixels\n" << first;
        uint64_t outside = 0;
        for (uint64_t at = 0; at < plane.size; ++at)
        {
            const uint64_t y = at / plane.pitch;
            const uint64_t x = at % plane.pitch / 4;
            const bool inside = y < kHeight && x < kWidth;
            outside += !inside && plane.bytes[at] != kPattern[at % 4] ? 1 : 0;
        }
        EXPECT_EQ(outside, 0u) << name << ": bytes written outside the drawable";
    }

    GLDDrawableRec m_window = {0x57, 0x1, kWindowSurface, 0};
    std::unique_ptr<gfxframe::HostFrame> m_frame;
    gfxtest::RealKernelCompilers m_compilers;
};

GFXTEST_INSTANTIATE_ROADS(FramePixelsTableTest);

// Every row of the table on one context, frame after frame, each from the first frame's
// change words and the state its row sets on the default host state.
TEST_P(FramePixelsTableTest, EveryFrameMatchesItsOwnReference)
{
    GLDHostStateRec initial = m_hostState;
    for (const FrameRow& row : Rows())
    {
        SCOPED_TRACE(row.name);
        m_hostState = initial;
        row.state(m_hostState);
        ASSERT_NO_FATAL_FAILURE(DrawFrame(row.triangles));

        float unused[4] = {};
        gfxtest::RefImage reference(kWidth, kHeight, unused);
        std::vector<bool> touched;
        uint32_t drawn = 0;
        uint32_t overlap = 0;
        Reference(row.triangles, reference, touched, drawn, overlap);
        EXPECT_GE(drawn, row.minimumDrawn);
        EXPECT_GE(overlap, row.minimumOverlap) << "the triangles overlap";
        Compare(std::string(row.name) + "-" + gfxtest::RoadName({GetParam(), 0}), reference,
                touched);
    }
}
} // namespace
