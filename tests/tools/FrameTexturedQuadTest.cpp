// FrameTexturedQuadTest.cpp: a textured quad of the host's kind of frame (tools/frame/HostFrame.h)
// drawn by the stand-in GPU through the front end. The texture is a host texture record uploaded
// by the front end's own texture path (gldCreateTexture, the dispatch update's load and texture
// state); the vertex program passes the position and texture coordinate 0 through and the
// fragment program samples unit 0's 2D texture (tools/programs/SamplePrograms.h); the kernels
// are compiled by the layer's own compilers. The quad (two triangles) is drawn once with
// nearest and once with bilinear filtering, with the wrap modes the host texture record sets
// and texture coordinates that run past [0, 1] so that the wrap modes show.
//
// Each frame is compared with its own reference, made here: the plain rasteriser
// (support/ReferenceRaster.h) interpolates the texture coordinate to each covered pixel's
// centre, and the texel lookup below filters the texture there (nearest: the texel holding
// (u W, v H); bilinear: the four texels around (u W - 1/2, v H - 1/2), weighted by the
// fractions), each tap addressed by its axis's wrap mode. A channel must hold a value some
// colour within 1 in 255 of the reference's rounds to; every pixel the quad does not cover
// keeps the clear colour's own rounding. The GPU interpolates in single precision, so the quad's
// coordinates keep every nearest lookup at least 1/10 of a texel from a texel's edges (the test
// checks it). Both pictures of every frame are written under the build folder's "rendered"
// folder.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/g575_clear.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_texture.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "Platform/GPU/StandInGPU.h"
#include "Platform/Host/HostTexture.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/DrawContextFixture.h"
#include "support/HostFrameFixture.h"
#include "support/ReferenceRaster.h"
#include "support/RenderedPng.h"
#include "tools/frame/HostFrame.h"
#include "tools/programs/SamplePrograms.h"

namespace
{
using gfxframe::FrameVertex;

constexpr uint32_t kWindowSurface = 1;

// GL values of the texture records.
constexpr uint16_t kGLNearest = 0x2600;
constexpr uint16_t kGLLinear = 0x2601;
constexpr uint16_t kGLRepeat = 0x2901;
constexpr uint16_t kGLClampToEdge = 0x812F;
constexpr uint16_t kGLMirroredRepeat = 0x8370;
constexpr uint16_t kGLRgba8 = 0x8058;
constexpr uint16_t kGLBgra = 0x80E1;
constexpr uint16_t kGLUnsignedInt8888Rev = 0x8367;

// The texture: 8 x 4 texels, B8G8R8A8 words as the host hands them (GL_BGRA with
// UNSIGNED_INT_8_8_8_8_REV), row 0 first. Neighbours differ in every channel, so a lookup one
// texel off or with its axes swapped shows.
constexpr uint32_t kTexWidth = 8;
constexpr uint32_t kTexHeight = 4;

uint32_t TexelWord(uint32_t x, uint32_t y)
{
    const uint32_t r = (x * 255) / (kTexWidth - 1);
    const uint32_t g = ((y * 255) / (kTexHeight - 1)) ^ ((x & 1) * 0x60);
    const uint32_t b = ((x + y) & 1) != 0 ? 0xE0 : 0x20;
    const uint32_t a = 0x80 + 0x10 * ((x + 2 * y) % 8);
    return a << 24 | r << 16 | g << 8 | b;
}

// A channel in 8 bits, rounded to nearest.
int Stored(double v)
{
    const double c = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    return static_cast<int>(c * 255 + 0.5);
}

// The texel index of integer coordinate i on an axis of `extent` texels under a GL wrap mode.
uint32_t Wrap(uint16_t mode, int64_t i, uint32_t extent)
{
    const int64_t e = extent;
    switch (mode)
    {
    case kGLRepeat:
        return uint32_t(((i % e) + e) % e);
    case kGLMirroredRepeat:
    {
        const int64_t m = ((i % (2 * e)) + 2 * e) % (2 * e);
        return uint32_t(m < e ? m : 2 * e - 1 - m);
    }
    default: // clamp to the edge
        return uint32_t(i < 0 ? 0 : i >= e ? e - 1 : i);
    }
}

struct Texture
{
    std::vector<uint32_t> words; // row by row
    uint16_t wrapS = kGLRepeat;
    uint16_t wrapT = kGLRepeat;

    void Texel(int64_t x, int64_t y, double out[4]) const
    {
        const uint32_t w =
            words[size_t(Wrap(wrapT, y, kTexHeight)) * kTexWidth + Wrap(wrapS, x, kTexWidth)];
        out[0] = ((w >> 16) & 0xFF) / 255.0;
        out[1] = ((w >> 8) & 0xFF) / 255.0;
        out[2] = (w & 0xFF) / 255.0;
        out[3] = (w >> 24) / 255.0;
    }

    // Nearest: the texel holding (u W, v H).
    void Nearest(double u, double v, double out[4]) const
    {
        Texel(int64_t(std::floor(u * kTexWidth)), int64_t(std::floor(v * kTexHeight)), out);
    }

    // Bilinear: the four texels around (u W - 1/2, v H - 1/2), weighted by the fractions.
    void Bilinear(double u, double v, double out[4]) const
    {
        const double a = u * kTexWidth - 0.5, b = v * kTexHeight - 0.5;
        const double x0 = std::floor(a), y0 = std::floor(b);
        const double fx = a - x0, fy = b - y0;
        double t00[4], t10[4], t01[4], t11[4];
        Texel(int64_t(x0), int64_t(y0), t00);
        Texel(int64_t(x0) + 1, int64_t(y0), t10);
        Texel(int64_t(x0), int64_t(y0) + 1, t01);
        Texel(int64_t(x0) + 1, int64_t(y0) + 1, t11);
        for (int k = 0; k < 4; ++k)
        {
            out[k] = (1 - fy) * ((1 - fx) * t00[k] + fx * t10[k]) +
                     fy * ((1 - fx) * t01[k] + fx * t11[k]);
        }
    }
};

// Whether t is within `slack` of a whole number.
bool NearWhole(double t, double slack)
{
    return std::fabs(t - std::round(t)) < slack;
}

class FrameTexturedQuadTest : public gfxtest::DrawContextTest
{
protected:
    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 48;

    FrameTexturedQuadTest() { gfxframe::PrepareHostState(m_hostState, kWidth, kHeight); }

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
        m_frame->UsePrograms(gfxprograms::TexturedVertexProgram(),
                             gfxprograms::TextureFragmentProgram(0));
        uint32_t init = 0;
        std::string stop;
        ASSERT_TRUE(m_frame->Begin(&init, stop)) << stop;
        ASSERT_EQ(init, 5u) << "hardware vertex processing";
        PlatformKernel::ClearExecutions();
    }
    void TearDown() override
    {
        // As a host does before it deletes a texture: unit 0 unbound, the update told so.
        for (auto& object : m_hostState.textures)
        {
            object = nullptr;
        }
        if (m_frame != nullptr && m_texture != nullptr)
        {
            gfxframe::FrameResult r;
            m_frame->Update(GLDHostChangeRec{{0, 0x1, 0, 0}}, r);
        }
        m_frame.reset();
        if (m_texture != nullptr)
        {
            gldDestroyTexture(m_shared, m_texture);
            m_texture = nullptr;
        }
        m_gld.gldAttachDrawable(m_drawing, 0, nullptr, 0);
        g575ReleasePassThroughShaders(m_drawing);
        PlatformGPU::EnableExecution(false);
        m_compilers.Restore();
        gfxtest::DrawContextTest::TearDown();
    }

    // The host's texture: its record with the level's pixels, the driver's record made by
    // gldCreateTexture, bound as unit 0's 2D texture that only the fragment stage samples.
    void BindTexture(const Texture& t, uint16_t filter)
    {
        m_host.Format(kGLRgba8, kGLBgra, kGLUnsignedInt8888Rev).Chain(kTexWidth, kTexHeight);
        GLDHostTextureRec* record = m_host.Record();
        record->baseFormat = 0x1908; // GL_RGBA
        record->wrap[0] = t.wrapS;
        record->wrap[1] = t.wrapT;
        record->wrap[2] = kGLRepeat;
        record->minFilter = record->magFilter = record->sizeMinFilter = filter;
        m_host.Level(0, 0).pixels = t.words.data();
        ASSERT_EQ(gldCreateTexture(m_shared, &m_texture, record), 0);
        m_object = {};
        m_object.complete = 1;
        m_object.driverRecord = m_texture;
        m_hostState.textures[0 * kGLDTextureTargets + kGLDTarget2D] = &m_object;
        const uint64_t none = ~uint64_t{0xF};
        m_hostState.textureTargets = none | kGLDTarget2D;
        m_hostState.textureEnableMask = 0xF;
        m_hostState.stageTextureTargets[0] = ~uint64_t{0};
        m_hostState.stageTextureTargets[1] = none | kGLDTarget2D;
    }

    // The frame: the update with all the state and unit 0's texture, the clear, the
    // quad's two triangles, the swap; every buffer the GPU ran reached its end.
    void DrawFrame(const std::vector<FrameVertex>& quad)
    {
        gfxframe::FrameResult r;
        GLDHostChangeRec changes = gfxframe::FirstFrameChanges();
        changes.words[1] |= 0x1; // unit 0's texture
        m_frame->Update(changes, r);
        ASSERT_EQ(r.renderers, 5u) << "update result 0x" << std::hex << r.updateResult;
        m_frame->Clear();
        const FrameVertex first[3] = {quad[0], quad[1], quad[2]};
        const FrameVertex second[3] = {quad[0], quad[2], quad[3]};
        m_frame->Triangle(first, r);
        ASSERT_EQ(r.stop, "");
        m_frame->Triangle(second, r);
        ASSERT_EQ(r.stop, "");
        m_frame->Swap(r);
        ASSERT_EQ(r.stop, "");
        gfxtest::ExpectEveryBufferRanToItsEnd();
    }

    // A frame vertex in the picture's window coordinates (row 0 the top), its texture
    // coordinate in the colour's first two channels for the rasteriser to interpolate.
    static gfxtest::RefVertex InWindow(const FrameVertex& v)
    {
        gfxtest::RefVertex out;
        const float w = v.position[3];
        out.x = (1.0f + v.position[0] / w) * kWidth / 2;
        out.y = kHeight - (1.0f + v.position[1] / w) * kHeight / 2;
        out.z = (1.0f + v.position[2] / w) / 2;
        out.w = w;
        std::memcpy(out.rgba, v.color, sizeof(out.rgba));
        return out;
    }

    // Compares the back buffer with the frame's reference: the quad's pixels with the texture
    // filtered at their interpolated coordinate, every other pixel the clear colour.
    void Compare(const std::string& name, const std::vector<FrameVertex>& quad, const Texture& t,
                 bool bilinear)
    {
        PlatformKernel::SurfaceMemory plane;
        ASSERT_TRUE(PlatformKernel::SurfacePlaneMemory(
            kServiceBase, kWindowSurface, PlatformKernel::SurfacePlane::BackColour, plane));
        ASSERT_NE(plane.bytes, nullptr);
        ASSERT_EQ(plane.bytesPerPixel, 4u);
        ASSERT_GE(plane.width, kWidth);
        ASSERT_GE(plane.height, kHeight);

        float clear[4];
        for (int k = 0; k < 4; ++k)
        {
            clear[k] = Stored(m_hostState.clearColor[k]) / 255.0f;
        }
        gfxtest::RefImage reference(kWidth, kHeight, clear);
        std::vector<bool> in(size_t(kWidth) * kHeight, false);
        uint32_t covered = 0, nearEdge = 0;
        const uint32_t triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& tri : triangles)
        {
            covered += gfxtest::RasteriseTriangle(
                InWindow(quad[tri[0]]), InWindow(quad[tri[1]]), InWindow(quad[tri[2]]), kWidth,
                kHeight,
                [&](uint32_t x, uint32_t y, float, const float st[4])
                {
                    const double u = st[0], v = st[1];
                    double c[4];
                    if (bilinear)
                    {
                        t.Bilinear(u, v, c);
                    }
                    else
                    {
                        t.Nearest(u, v, c);
                        nearEdge +=
                            NearWhole(u * kTexWidth, 0.05) || NearWhole(v * kTexHeight, 0.05) ? 1
                                                                                              : 0;
                    }
                    float* d = reference.At(x, y);
                    for (int k = 0; k < 4; ++k)
                    {
                        d[k] = float(c[k]);
                    }
                    in[size_t(y) * kWidth + x] = true;
                });
        }
        // The quad's coordinates keep every pixel centre's lookup well inside a texel (at least
        // 1/10 of a texel from its edges), which single-precision interpolation cannot cross.
        EXPECT_EQ(nearEdge, 0u) << name;
        // By hand: the quad spans 48 x 30 pixels.
        EXPECT_EQ(covered, 48u * 30u) << name;

        uint32_t wrongInside = 0, changedOutside = 0;
        std::string first;
        for (uint32_t y = 0; y < kHeight; ++y)
        {
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                const uint8_t* p = plane.bytes + uint64_t(y) * plane.pitch + x * 4;
                const int got[4] = {p[2], p[1], p[0], p[3]}; // B8G8R8A8 in memory
                const bool inside = in[size_t(y) * kWidth + x];
                const float* want = reference.At(x, y);
                bool good = true;
                for (int k = 0; k < 4; ++k)
                {
                    const double slack = inside ? 1.0 / 255 : 0.0;
                    good = good && got[k] >= Stored(want[k] - slack) &&
                           got[k] <= Stored(want[k] + slack);
                }
                if (good)
                {
                    continue;
                }
                (inside ? wrongInside : changedOutside) += 1;
                if (wrongInside + changedOutside <= 12)
                {
                    first += "(" + std::to_string(x) + ", " + std::to_string(y) + ") " +
                             (inside ? "inside" : "outside") + ": got " + std::to_string(got[0]) +
                             " " + std::to_string(got[1]) + " " + std::to_string(got[2]) + " " +
                             std::to_string(got[3]) + ", want " + std::to_string(want[0] * 255) +
                             " " + std::to_string(want[1] * 255) + " " +
                             std::to_string(want[2] * 255) + " " + std::to_string(want[3] * 255) +
                             "\n";
                }
            }
        }
        std::string error;
        const std::string rendered =
            gfxtest::WriteRenderedPng(name, plane.bytes, kWidth, kHeight, plane.pitch, error);
        const std::string expected = gfxtest::WriteRenderedPng(
            name + "-reference", reference.Bgra8(), kWidth, kHeight, error);
        EXPECT_EQ(error, "");
        EXPECT_EQ(wrongInside, 0u)
            << name << ": the first wrong pixels\n"
            << first << "rendered: " << rendered << ", reference: " << expected;
        EXPECT_EQ(changedOutside, 0u) << name << ": the first wrong pixels\n" << first;
    }

    // One frame: the texture bound with the filter (minification and magnification alike) and
    // the wrap modes, the quad drawn, the picture compared with its reference.
    void RunFrame(const std::string& name, uint16_t filter, uint16_t wrapS, uint16_t wrapT);

    GLDDrawableRec m_window = {0x57, 0x1, kWindowSurface, 0};
    std::unique_ptr<gfxframe::HostFrame> m_frame;
    PlatformHost::HostTexture m_host{1, kGLDTarget2D};
    GLDTextureRec* m_texture = nullptr;
    GLDHostTextureObjectRec m_object = {};
    gfxtest::RealKernelCompilers m_compilers;
};

GFXTEST_INSTANTIATE_ROADS(FrameTexturedQuadTest);

// The quad in clip coordinates: window x 8 to 56 and y 6 to 36 from the bottom (edges on whole
// pixels, so no pixel centre lies on one), corners counter-clockwise from the bottom left,
// the texture coordinate (s, t) in the colour's first two channels: s from -0.375 to 1.625,
// t from -0.3 to 1.2.
std::vector<FrameVertex> Quad()
{
    const float x0 = 8.0f / 32 - 1, x1 = 56.0f / 32 - 1;
    const float y0 = 6.0f / 24 - 1, y1 = 36.0f / 24 - 1;
    const float s0 = -0.375f, s1 = 1.625f, t0 = -0.3f, t1 = 1.2f;
    return {
        {{x0, y0, 0.0f, 1.0f}, {s0, t0, 0.0f, 1.0f}},
        {{x1, y0, 0.0f, 1.0f}, {s1, t0, 0.0f, 1.0f}},
        {{x1, y1, 0.0f, 1.0f}, {s1, t1, 0.0f, 1.0f}},
        {{x0, y1, 0.0f, 1.0f}, {s0, t1, 0.0f, 1.0f}},
    };
}

Texture MakeTexture(uint16_t wrapS, uint16_t wrapT)
{
    Texture t;
    t.wrapS = wrapS;
    t.wrapT = wrapT;
    for (uint32_t y = 0; y < kTexHeight; ++y)
    {
        for (uint32_t x = 0; x < kTexWidth; ++x)
        {
            t.words.push_back(TexelWord(x, y));
        }
    }
    return t;
}

void FrameTexturedQuadTest::RunFrame(const std::string& name, uint16_t filter, uint16_t wrapS,
                                     uint16_t wrapT)
{
    const Texture t = MakeTexture(wrapS, wrapT);
    ASSERT_NO_FATAL_FAILURE(BindTexture(t, filter));
    const std::vector<FrameVertex> quad = Quad();
    ASSERT_NO_FATAL_FAILURE(DrawFrame(quad));
    Compare(name, quad, t, filter == kGLLinear);
}

TEST_P(FrameTexturedQuadTest, ANearestQuadRepeatingAlongSAndClampedAlongTMatchesItsReference)
{
    RunFrame("textured-quad-nearest", kGLNearest, kGLRepeat, kGLClampToEdge);
}

TEST_P(FrameTexturedQuadTest, ABilinearQuadRepeatingAlongSAndClampedAlongTMatchesItsReference)
{
    RunFrame("textured-quad-bilinear", kGLLinear, kGLRepeat, kGLClampToEdge);
}

// Mirrored repeat along s, repeat along t: the bilinear taps past the edges wrap too.
TEST_P(FrameTexturedQuadTest, ABilinearQuadMirroredAlongSAndRepeatingAlongTMatchesItsReference)
{
    RunFrame("textured-quad-bilinear-mirrored", kGLLinear, kGLMirroredRepeat, kGLRepeat);
}
} // namespace
