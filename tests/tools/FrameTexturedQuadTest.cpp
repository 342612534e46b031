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
//
// The mip-mapped frames bind a texture of six levels (32 x 32 down to 1 x 1, each level its own
// pattern) with each of the four mip-mapped minification filters and draw a quad whose
// coordinates shrink the texture by the same factor along both axes at every pixel, so the
// level of detail is the factor's log2; the reference takes the levels and weights of the GL
// minification rules there. The 3D frames sample an 8 x 8 x 4 texture (nearest and linear,
// each axis its own wrap mode), the cube-map frame a map of six 8 x 8 faces by direction
// (nearest). Where a lookup lies within 1/10000 of a texel's or a face's edge the pixel may
// hold the texel of either side. The framebuffer-object frame draws the 2D texture into another
// texture through a framebuffer object, then samples that one on the window.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_clear.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebufferobject.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texsubimage.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "Platform/GPU/StandInGPU.h"
#include "Platform/Host/HostTexture.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/DrawContextFixture.h"
#include "support/HostFrameFixture.h"
#include "support/PluginFixture.h"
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

// A mip-mapped texture: level 0 of kMipSize x kMipSize texels and its halvings down to 1 x 1,
// B8G8R8A8 words as the host hands them. Each level has a pattern of its own (neighbours
// differ in red, green and blue, and every level's alpha is its own), so a lookup in the wrong
// level or with the wrong weights between two levels shows. Every axis repeats.
constexpr uint32_t kMipSize = 32;
constexpr uint32_t kMipLevels = 6;
constexpr uint16_t kGLNearestMipmapNearest = 0x2700;
constexpr uint16_t kGLLinearMipmapNearest = 0x2701;
constexpr uint16_t kGLNearestMipmapLinear = 0x2702;
constexpr uint16_t kGLLinearMipmapLinear = 0x2703;

uint32_t MipTexelWord(uint32_t level, uint32_t x, uint32_t y)
{
    const uint32_t r = (37 * level + 8 * x) & 0xFF;
    const uint32_t g = (91 * level + 8 * y) & 0xFF;
    const uint32_t b = (((x + y) & 1) != 0 ? 0xC0u : 0x30u) ^ (0x11 * level);
    const uint32_t a = 0xFF - 0x20 * level;
    return a << 24 | r << 16 | g << 8 | b;
}

struct MipTexture
{
    std::vector<std::vector<uint32_t>> levels; // row by row

    MipTexture()
    {
        for (uint32_t level = 0; level < kMipLevels; ++level)
        {
            const uint32_t size = kMipSize >> level;
            levels.emplace_back();
            for (uint32_t y = 0; y < size; ++y)
            {
                for (uint32_t x = 0; x < size; ++x)
                {
                    levels.back().push_back(MipTexelWord(level, x, y));
                }
            }
        }
    }

    void Texel(uint32_t level, int64_t x, int64_t y, double out[4]) const
    {
        const uint32_t size = kMipSize >> level;
        const uint32_t w =
            levels[level][size_t(Wrap(kGLRepeat, y, size)) * size + Wrap(kGLRepeat, x, size)];
        out[0] = ((w >> 16) & 0xFF) / 255.0;
        out[1] = ((w >> 8) & 0xFF) / 255.0;
        out[2] = (w & 0xFF) / 255.0;
        out[3] = (w >> 24) / 255.0;
    }

    // Nearest or bilinear within one level, as for the single-level texture.
    void Filter(uint32_t level, bool linear, double u, double v, double out[4]) const
    {
        const double size = double(kMipSize >> level);
        if (!linear)
        {
            Texel(level, int64_t(std::floor(u * size)), int64_t(std::floor(v * size)), out);
            return;
        }
        const double a = u * size - 0.5, b = v * size - 0.5;
        const double x0 = std::floor(a), y0 = std::floor(b);
        const double fx = a - x0, fy = b - y0;
        double t00[4], t10[4], t01[4], t11[4];
        Texel(level, int64_t(x0), int64_t(y0), t00);
        Texel(level, int64_t(x0) + 1, int64_t(y0), t10);
        Texel(level, int64_t(x0), int64_t(y0) + 1, t01);
        Texel(level, int64_t(x0) + 1, int64_t(y0) + 1, t11);
        for (int k = 0; k < 4; ++k)
        {
            out[k] = (1 - fy) * ((1 - fx) * t00[k] + fx * t10[k]) +
                     fy * ((1 - fx) * t01[k] + fx * t11[k]);
        }
    }

    // The GL minification rules at level of detail `lambda` > 1/2: the *_MIPMAP_NEAREST filters
    // take level ceil(lambda + 1/2) - 1, the *_MIPMAP_LINEAR ones the levels floor(lambda) and
    // the next, weighted by lambda's fraction; the first word of the filter's name is the filter
    // within a level. Levels are clamped to the chain.
    void Minified(uint16_t minFilter, double lambda, double u, double v, double out[4]) const
    {
        const uint32_t last = kMipLevels - 1;
        const bool linear =
            minFilter == kGLLinearMipmapNearest || minFilter == kGLLinearMipmapLinear;
        if (minFilter == kGLNearestMipmapNearest || minFilter == kGLLinearMipmapNearest)
        {
            const double d = std::ceil(lambda + 0.5) - 1;
            Filter(d > last ? last : uint32_t(d), linear, u, v, out);
            return;
        }
        const double d = lambda > last ? last : lambda;
        const uint32_t d1 = uint32_t(std::floor(d));
        const uint32_t d2 = d1 + 1 > last ? last : d1 + 1;
        const double f = d - std::floor(d);
        double a[4], b[4];
        Filter(d1, linear, u, v, a);
        Filter(d2, linear, u, v, b);
        for (int k = 0; k < 4; ++k)
        {
            out[k] = (1 - f) * a[k] + f * b[k];
        }
    }
};

// A 3D texture or a cube map of one level: `depth` slices of width x height texels, or six
// square faces (+x, -x, +y, -y, +z, -z), each image row by row, slice by slice, B8G8R8A8 words.
struct VolumeTexture
{
    uint32_t width = 0, height = 0, depth = 1;
    uint16_t wrap[3] = {kGLRepeat, kGLRepeat, kGLRepeat};
    std::vector<std::vector<uint32_t>> images; // one, or one per face

    void Texel(uint32_t face, int64_t x, int64_t y, int64_t z, double out[4]) const
    {
        const uint32_t w =
            images[face]
                  [(size_t(Wrap(wrap[2], z, depth)) * height + Wrap(wrap[1], y, height)) * width +
                   Wrap(wrap[0], x, width)];
        out[0] = ((w >> 16) & 0xFF) / 255.0;
        out[1] = ((w >> 8) & 0xFF) / 255.0;
        out[2] = (w & 0xFF) / 255.0;
        out[3] = (w >> 24) / 255.0;
    }

    // Nearest: the texel holding (u W, v H, r D); linear: the eight texels around
    // (u W - 1/2, v H - 1/2, r D - 1/2), weighted by the fractions (a face's depth is 1).
    void Filter(uint32_t face, bool linear, double u, double v, double r, double out[4]) const
    {
        if (!linear)
        {
            Texel(face, int64_t(std::floor(u * width)), int64_t(std::floor(v * height)),
                  int64_t(std::floor(r * depth)), out);
            return;
        }
        const double p[3] = {u * width - 0.5, v * height - 0.5, r * depth - 0.5};
        const double f[3] = {p[0] - std::floor(p[0]), p[1] - std::floor(p[1]),
                             p[2] - std::floor(p[2])};
        for (int k = 0; k < 4; ++k)
        {
            out[k] = 0.0;
        }
        for (uint32_t tap = 0; tap < 8; ++tap)
        {
            double weight = 1.0;
            int64_t at[3];
            for (uint32_t a = 0; a < 3; ++a)
            {
                const uint32_t one = tap >> a & 1;
                at[a] = int64_t(std::floor(p[a])) + one;
                weight *= one != 0 ? f[a] : 1.0 - f[a];
            }
            double c[4];
            Texel(face, at[0], at[1], at[2], c);
            for (int k = 0; k < 4; ++k)
            {
                out[k] += weight * c[k];
            }
        }
    }

    // The GL cube-map lookup of direction (rx, ry, rz): the face of the major axis and
    // s = (sc / |ma| + 1) / 2, t = (tc / |ma| + 1) / 2 by the face table, sampled with the
    // nearest filter on that face.
    void Cube(const double d[3], double out[4]) const
    {
        const double ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
        uint32_t face;
        double sc, tc, ma;
        if (ax >= ay && ax >= az)
        {
            face = d[0] >= 0 ? 0 : 1;
            sc = d[0] >= 0 ? -d[2] : d[2];
            tc = -d[1];
            ma = ax;
        }
        else if (ay >= az)
        {
            face = d[1] >= 0 ? 2 : 3;
            sc = d[0];
            tc = d[1] >= 0 ? d[2] : -d[2];
            ma = ay;
        }
        else
        {
            face = d[2] >= 0 ? 4 : 5;
            sc = d[2] >= 0 ? d[0] : -d[0];
            tc = -d[1];
            ma = az;
        }
        Filter(face, false, (sc / ma + 1) / 2, (tc / ma + 1) / 2, 0.0, out);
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

    // The fragment program samples unit 0's texture of `target` (the host's target index).
    explicit FrameTexturedQuadTest(uint16_t target = kGLDTarget2D)
        : m_target(target), m_host(target == kGLDTargetCubeMap ? 6 : 1, target)
    {
        gfxframe::PrepareHostState(m_hostState, kWidth, kHeight);
    }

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
                             gfxprograms::TextureFragmentProgram(0, uint8_t(m_target)));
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
    // `afterUpdate`, when given, runs between the update and the clear.
    void DrawFrame(const std::vector<FrameVertex>& quad,
                   const std::function<void()>& afterUpdate = nullptr)
    {
        gfxframe::FrameResult r;
        GLDHostChangeRec changes = gfxframe::FirstFrameChanges();
        changes.words[1] |= 0x1; // unit 0's texture
        m_frame->Update(changes, r);
        ASSERT_EQ(r.renderers, 5u) << "update result 0x" << std::hex << r.updateResult;
        if (afterUpdate)
        {
            ASSERT_NO_FATAL_FAILURE(afterUpdate());
        }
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

    // The sub-image and copy entries of the test's road (the host calls them by name).
    decltype(&::gldModifyTexSubImage) ModifyTexSubImage() const
    {
        return GetParam() == gfxtest::Road::Direct
                   ? &::gldModifyTexSubImage
                   : reinterpret_cast<decltype(&::gldModifyTexSubImage)>(
                         gfxtest::Plugin().Symbol("gldModifyTexSubImage"));
    }
    decltype(&::gldCopyTexSubImage) CopyTexSubImage() const
    {
        return GetParam() == gfxtest::Road::Direct
                   ? &::gldCopyTexSubImage
                   : reinterpret_cast<decltype(&::gldCopyTexSubImage)>(
                         gfxtest::Plugin().Symbol("gldCopyTexSubImage"));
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
        uint32_t nearEdge = 0;
        const auto sample = [&](const float st[4], std::vector<Colour>& out)
        {
            const double u = st[0], v = st[1];
            Colour c;
            if (bilinear)
            {
                t.Bilinear(u, v, c.rgba);
            }
            else
            {
                t.Nearest(u, v, c.rgba);
                nearEdge +=
                    NearWhole(u * kTexWidth, 0.05) || NearWhole(v * kTexHeight, 0.05) ? 1 : 0;
            }
            out.push_back(c);
        };
        ComparePicture(name, quad, sample, 48u * 30u);
        // The quad's coordinates keep every pixel centre's lookup well inside a texel (at least
        // 1/10 of a texel from its edges), which single-precision interpolation cannot cross.
        EXPECT_EQ(nearEdge, 0u) << name;
    }

    // The colours a pixel of the reference may hold (more than one where the lookup lies so
    // near a texel's edge that single-precision interpolation may take either side).
    struct Colour
    {
        double rgba[4];
    };
    using Sample = std::function<void(const float coordinate[4], std::vector<Colour>& out)>;

    // Compares the back buffer with a reference: every pixel of the quad must be within 1 in
    // 255 of one of the colours `sample` gives at its interpolated texture coordinate, every
    // other pixel the clear colour exactly; the quad covers `expectedCovered` pixels. The
    // window's rows lie top-down in memory (the y-flip bit of the configuration the driver
    // sets), or bottom-up once TurnWindowRows(false) has cleared it.
    void ComparePicture(const std::string& name, const std::vector<FrameVertex>& quad,
                        const Sample& sample, uint32_t expectedCovered)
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
        std::vector<std::vector<Colour>> allowed(size_t(kWidth) * kHeight);
        uint32_t covered = 0;
        const uint32_t triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& tri : triangles)
        {
            covered +=
                gfxtest::RasteriseTriangle(InWindow(quad[tri[0]]), InWindow(quad[tri[1]]),
                                           InWindow(quad[tri[2]]), kWidth, kHeight,
                                           [&](uint32_t x, uint32_t y, float, const float st[4])
                                           {
                                               std::vector<Colour>& colours =
                                                   allowed[size_t(y) * kWidth + x];
                                               colours.clear();
                                               sample(st, colours);
                                               float* d = reference.At(x, y);
                                               for (int k = 0; k < 4; ++k)
                                               {
                                                   d[k] = float(colours.front().rgba[k]);
                                               }
                                               in[size_t(y) * kWidth + x] = true;
                                           });
        }
        EXPECT_EQ(covered, expectedCovered) << name;

        uint32_t wrongInside = 0, changedOutside = 0;
        std::string first;
        for (uint32_t y = 0; y < kHeight; ++y)
        {
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                const uint32_t row = m_bottomUp ? kHeight - 1 - y : y;
                const uint8_t* p = plane.bytes + uint64_t(row) * plane.pitch + x * 4;
                const int got[4] = {p[2], p[1], p[0], p[3]}; // B8G8R8A8 in memory
                const bool inside = in[size_t(y) * kWidth + x];
                const float* want = reference.At(x, y);
                const auto matches = [&](const double* colour)
                {
                    bool good = true;
                    for (int k = 0; k < 4; ++k)
                    {
                        const double slack = inside ? 1.0 / 255 : 0.0;
                        good = good && got[k] >= Stored(colour[k] - slack) &&
                               got[k] <= Stored(colour[k] + slack);
                    }
                    return good;
                };
                bool good = false;
                if (inside)
                {
                    for (const Colour& c : allowed[size_t(y) * kWidth + x])
                    {
                        good = good || matches(c.rgba);
                    }
                }
                else
                {
                    const double c[4] = {want[0], want[1], want[2], want[3]};
                    good = matches(c);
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
        // The picture as seen, its top row first.
        std::vector<uint8_t> seen(size_t(kHeight) * plane.pitch);
        for (uint32_t y = 0; y < kHeight; ++y)
        {
            const uint32_t row = m_bottomUp ? kHeight - 1 - y : y;
            std::memcpy(&seen[size_t(y) * plane.pitch], plane.bytes + uint64_t(row) * plane.pitch,
                        plane.pitch);
        }
        const std::string rendered =
            gfxtest::WriteRenderedPng(name, seen.data(), kWidth, kHeight, plane.pitch, error);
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

    // The mip-mapped texture bound as unit 0's 2D texture: every level of the chain from the
    // host's record, repeating along both axes, the minification filter `minFilter` and the
    // bilinear magnification filter, no limits on the levels or the level of detail.
    void BindMipTexture(const MipTexture& t, uint16_t minFilter)
    {
        m_host.Format(kGLRgba8, kGLBgra, kGLUnsignedInt8888Rev)
            .Chain(kMipSize, kMipSize, 1, uint8_t(kMipLevels));
        GLDHostTextureRec* record = m_host.Record();
        record->baseFormat = 0x1908; // GL_RGBA
        record->wrap[0] = record->wrap[1] = record->wrap[2] = kGLRepeat;
        record->minFilter = record->sizeMinFilter = minFilter;
        record->magFilter = kGLLinear;
        record->baseLevel = 0;
        record->maxLevel = 1000;
        record->minLod = -1000.0f;
        record->maxLod = 1000.0f;
        for (uint32_t level = 0; level < kMipLevels; ++level)
        {
            m_host.Level(0, level).pixels = t.levels[level].data();
        }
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

    // A texture of the fixture's target bound as unit 0's: one level of every face, the
    // filter for minification and magnification alike, the wrap modes.
    void BindVolumeTexture(const VolumeTexture& t, uint16_t filter)
    {
        m_host.Format(kGLRgba8, kGLBgra, kGLUnsignedInt8888Rev)
            .Chain(uint16_t(t.width), uint16_t(t.height), uint16_t(t.depth));
        GLDHostTextureRec* record = m_host.Record();
        record->baseFormat = 0x1908; // GL_RGBA
        for (int k = 0; k < 3; ++k)
        {
            record->wrap[k] = t.wrap[k];
        }
        record->minFilter = record->magFilter = record->sizeMinFilter = filter;
        for (uint32_t face = 0; face < t.images.size(); ++face)
        {
            m_host.Level(face, 0).pixels = t.images[face].data();
        }
        ASSERT_EQ(gldCreateTexture(m_shared, &m_texture, record), 0);
        m_object = {};
        m_object.complete = 1;
        m_object.driverRecord = m_texture;
        m_hostState.textures[0 * kGLDTextureTargets + m_target] = &m_object;
        const uint64_t none = ~uint64_t{0xF};
        m_hostState.textureTargets = none | m_target;
        m_hostState.textureEnableMask = 0xF;
        m_hostState.stageTextureTargets[0] = ~uint64_t{0};
        m_hostState.stageTextureTargets[1] = none | m_target;
    }

    // A frame of the fixture's target: the texture bound with the filter, the quad (texture
    // coordinates s, t, r in its colour's first three channels) drawn and compared with the
    // texture sampled by `lookup` at every covered pixel's coordinate, each coordinate moved
    // by up to 1/10000 either way (a lookup that near a texel's or a face's edge may take
    // either side).
    void RunVolumeFrame(const std::string& name, const VolumeTexture& t, uint16_t filter,
                        const std::vector<FrameVertex>& quad,
                        const std::function<void(const double str[3], double out[4])>& lookup,
                        uint32_t expectedCovered)
    {
        ASSERT_NO_FATAL_FAILURE(BindVolumeTexture(t, filter));
        ASSERT_NO_FATAL_FAILURE(DrawFrame(quad));
        const auto sample = [&](const float st[4], std::vector<Colour>& out)
        {
            const double moves[3] = {0.0, -1e-4, 1e-4};
            for (uint32_t m = 0; m < 27; ++m)
            {
                const double str[3] = {st[0] + moves[m % 3], st[1] + moves[m / 3 % 3],
                                       st[2] + moves[m / 9]};
                Colour c;
                lookup(str, c.rgba);
                out.push_back(c);
            }
        };
        ComparePicture(name, quad, sample, expectedCovered);
    }

    // One mip-mapped frame: a quad of 52 x 39 pixels over `texelsPerPixel` texels of level 0
    // per pixel along both axes, the minification filter `minFilter`.
    void RunMipFrame(const std::string& name, uint16_t minFilter, double texelsPerPixel);
    // Compares the window with that frame's quad sampling `t`.
    void CompareMip(const std::string& name, const MipTexture& t, uint16_t minFilter,
                    double texelsPerPixel);

    // The configuration's y-flip bit: with `turned` the window's rows lie top-down in memory.
    void TurnWindowRows(bool turned)
    {
        ASSERT_NE(m_drawing->hostConfig, nullptr);
        uint8_t& bits = m_drawing->hostConfig->bytes[0];
        bits = static_cast<uint8_t>(turned ? bits | kGLDConfigYFlip : bits & ~kGLDConfigYFlip);
        m_bottomUp = !turned;
    }

    GLDDrawableRec m_window = {0x57, 0x1, kWindowSurface, 0};
    bool m_bottomUp = false;
    std::unique_ptr<gfxframe::HostFrame> m_frame;
    uint16_t m_target;
    PlatformHost::HostTexture m_host;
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

// Two state updates in one frame: the quad's first triangle, then an update that turns the
// polygon offset on (no depth test: the picture is the same) with the texture unchanged, then
// the second triangle. The update rebuilds the windower's record while the samplers stay as
// they were; that record must still name their array, or the second triangle samples with
// whatever lies where no sampler was placed.
TEST_P(FrameTexturedQuadTest, ASecondUpdateInOneFrameKeepsSamplingTheUnchangedTexture)
{
    const Texture t = MakeTexture(kGLRepeat, kGLClampToEdge);
    ASSERT_NO_FATAL_FAILURE(BindTexture(t, kGLLinear));
    const std::vector<FrameVertex> quad = Quad();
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
    m_hostState.polygonOffsetFill = 1;
    m_frame->Update(gfxframe::FirstFrameChanges(), r);
    ASSERT_EQ(r.stop, "");
    m_frame->Triangle(second, r);
    ASSERT_EQ(r.stop, "");
    m_frame->Swap(r);
    ASSERT_EQ(r.stop, "");
    gfxtest::ExpectEveryBufferRanToItsEnd();
    Compare("textured-quad-second-update", quad, t, true);
}

// A sub-image replaced in the next frame: the host's 3 x 2 texels (GL_BGRA,
// UNSIGNED_INT_8_8_8_8_REV, tight rows) at (4, 1) of the 8 x 4 texture, which the driver stages
// in scratch memory and the GPU moves into the level; then the quad sampled (nearest) in the
// same buffer. By the GL rules the texel (4 + i, 1 + j) is the host's pixel (i, j), the host's
// first row being the texture's row 1; every other texel is as it was uploaded.
TEST_P(FrameTexturedQuadTest, ASubImageReplacedInTheTextureIsSampledOnTheQuad)
{
    const Texture before = MakeTexture(kGLRepeat, kGLClampToEdge);
    ASSERT_NO_FATAL_FAILURE(BindTexture(before, kGLNearest));
    const uint32_t x = 4, y = 1, width = 3, height = 2;
    std::vector<uint32_t> pixels;
    Texture after = before;
    for (uint32_t j = 0; j < height; ++j)
    {
        for (uint32_t i = 0; i < width; ++i)
        {
            const uint32_t v = 0x40000000u * (j + 1) | (0x30 + 0x50 * i) << 16 |
                               (0xF0 - 0x40 * j) << 8 | (0x18 + 0x60 * i);
            pixels.push_back(v);
            after.words[size_t(y + j) * kTexWidth + x + i] = v;
        }
    }
    // A first frame draws the texture as uploaded; the frame of the sub-image then has its
    // vertex buffer, so the sub-image's record and the quad share one command buffer (a new
    // vertex buffer starts a new one).
    const std::vector<FrameVertex> quad = Quad();
    ASSERT_NO_FATAL_FAILURE(DrawFrame(quad));
    ASSERT_NO_FATAL_FAILURE(DrawFrame(
        quad,
        [&]
        {
            ASSERT_EQ(ModifyTexSubImage()(m_drawing, m_texture, 0, 0, x, y, 0, width, height, 1,
                                          kGLBgra, kGLUnsignedInt8888Rev, pixels.data(), 1,
                                          nullptr),
                      1);
        }));
    Compare("textured-quad-sub-image", quad, after, false);
}

// A quad of 52 x 39 pixels (window x 6 to 58, y 5 to 44 from the bottom) whose texture
// coordinate runs over `texelsPerPixel` texels of the mip-mapped texture's level 0 per pixel
// along both axes, from (0.1, 0.05).
std::vector<FrameVertex> MipQuad(double texelsPerPixel)
{
    const float x0 = 6.0f / 32 - 1, x1 = 58.0f / 32 - 1;
    const float y0 = 5.0f / 24 - 1, y1 = 44.0f / 24 - 1;
    const float s0 = 0.1f, t0 = 0.05f;
    const float s1 = s0 + float(texelsPerPixel * 52 / kMipSize);
    const float t1 = t0 + float(texelsPerPixel * 39 / kMipSize);
    return {
        {{x0, y0, 0.0f, 1.0f}, {s0, t0, 0.0f, 1.0f}},
        {{x1, y0, 0.0f, 1.0f}, {s1, t0, 0.0f, 1.0f}},
        {{x1, y1, 0.0f, 1.0f}, {s1, t1, 0.0f, 1.0f}},
        {{x0, y1, 0.0f, 1.0f}, {s0, t1, 0.0f, 1.0f}},
    };
}

void FrameTexturedQuadTest::RunMipFrame(const std::string& name, uint16_t minFilter,
                                        double texelsPerPixel)
{
    const MipTexture t;
    ASSERT_NO_FATAL_FAILURE(BindMipTexture(t, minFilter));
    const std::vector<FrameVertex> quad = MipQuad(texelsPerPixel);
    ASSERT_NO_FATAL_FAILURE(DrawFrame(quad));
    CompareMip(name, t, minFilter, texelsPerPixel);
}

void FrameTexturedQuadTest::CompareMip(const std::string& name, const MipTexture& t,
                                       uint16_t minFilter, double texelsPerPixel)
{
    const std::vector<FrameVertex> quad = MipQuad(texelsPerPixel);
    // The scale factor is the same at every pixel: the texels per pixel along either axis.
    const double lambda = std::log2(texelsPerPixel);
    const auto sample = [&](const float st[4], std::vector<Colour>& out)
    {
        // A lookup within 1/10000 of a texel coordinate's edge may take either side.
        for (const double du : {0.0, -1e-4, 1e-4})
        {
            for (const double dv : {0.0, -1e-4, 1e-4})
            {
                Colour c;
                t.Minified(minFilter, lambda, st[0] + du, st[1] + dv, c.rgba);
                out.push_back(c);
            }
        }
    };
    ComparePicture(name, quad, sample, 52u * 39u);
}

// The level of detail log2(2.46) = 1.30: the nearest level is 1, the linear filters weigh
// levels 1 and 2 by 0.70 and 0.30; log2(3.4) = 1.77: the nearest level is 2.
TEST_P(FrameTexturedQuadTest, ANearestQuadOfTheNearestMipLevelMatchesItsReference)
{
    RunMipFrame("textured-quad-nearest-mipmap-nearest", kGLNearestMipmapNearest, 3.4);
}

TEST_P(FrameTexturedQuadTest, ABilinearQuadOfTheNearestMipLevelMatchesItsReference)
{
    RunMipFrame("textured-quad-linear-mipmap-nearest", kGLLinearMipmapNearest, 2.46);
}

TEST_P(FrameTexturedQuadTest, ANearestQuadBetweenTwoMipLevelsMatchesItsReference)
{
    RunMipFrame("textured-quad-nearest-mipmap-linear", kGLNearestMipmapLinear, 3.4);
}

TEST_P(FrameTexturedQuadTest, ATrilinearQuadMatchesItsReference)
{
    RunMipFrame("textured-quad-linear-mipmap-linear", kGLLinearMipmapLinear, 2.46);
}

// A sub-image of a mip level: 4 x 3 texels at (2, 3) of level 2 (8 x 8) of the mip-mapped
// texture replaced in the next frame, then the quad of the nearest level 2 drawn (log2(3.4) =
// 1.77, nearest mip-map filter); by the GL rules level 2 holds the host's pixels there, every
// other level and texel as uploaded.
TEST_P(FrameTexturedQuadTest, ASubImageOfAMipLevelIsSampledWhereThatLevelIs)
{
    const MipTexture before;
    ASSERT_NO_FATAL_FAILURE(BindMipTexture(before, kGLNearestMipmapNearest));
    const std::vector<FrameVertex> quad = MipQuad(3.4);
    ASSERT_NO_FATAL_FAILURE(DrawFrame(quad));
    const uint32_t level = 2, x = 2, y = 3, width = 4, height = 3;
    MipTexture after = before;
    std::vector<uint32_t> pixels;
    for (uint32_t j = 0; j < height; ++j)
    {
        for (uint32_t i = 0; i < width; ++i)
        {
            const uint32_t v = 0xE0000000u | (0xF0 - 0x30 * i) << 16 | (0x20 + 0x50 * j) << 8 |
                               (0x0F + 0x33 * (i + j));
            pixels.push_back(v);
            after.levels[level][size_t(y + j) * (kMipSize >> level) + x + i] = v;
        }
    }
    ASSERT_NO_FATAL_FAILURE(DrawFrame(
        quad,
        [&]
        {
            ASSERT_EQ(ModifyTexSubImage()(m_drawing, m_texture, 0, level, x, y, 0, width, height,
                                          1, kGLBgra, kGLUnsignedInt8888Rev, pixels.data(), 1,
                                          nullptr),
                      1);
        }));
    CompareMip("textured-quad-mip-sub-image", after, kGLNearestMipmapNearest, 3.4);
}

// The fixtures of the 3D texture and the cube map: the fragment program samples their target.
class FrameTexture3DQuadTest : public FrameTexturedQuadTest
{
protected:
    FrameTexture3DQuadTest() : FrameTexturedQuadTest(kGLDTarget3D) {}
};
class FrameCubeMapQuadTest : public FrameTexturedQuadTest
{
protected:
    FrameCubeMapQuadTest() : FrameTexturedQuadTest(kGLDTargetCubeMap) {}
};
GFXTEST_INSTANTIATE_ROADS(FrameTexture3DQuadTest);
GFXTEST_INSTANTIATE_ROADS(FrameCubeMapQuadTest);

// The quad of the 3D and cube frames (window x 8 to 56, y 6 to 36 from the bottom) with the
// texture coordinates of its corners, counter-clockwise from the bottom left.
std::vector<FrameVertex> QuadWith(const float (&str)[4][3])
{
    const float x0 = 8.0f / 32 - 1, x1 = 56.0f / 32 - 1;
    const float y0 = 6.0f / 24 - 1, y1 = 36.0f / 24 - 1;
    const float xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    std::vector<FrameVertex> quad;
    for (int i = 0; i < 4; ++i)
    {
        quad.push_back({{xy[i][0], xy[i][1], 0.0f, 1.0f}, {str[i][0], str[i][1], str[i][2], 1.0f}});
    }
    return quad;
}

// An 8 x 8 x 4 texture repeating along s, clamped along t and mirrored along r; its texels
// differ from every neighbour's, along r as well. The quad's r runs from -0.4 to 1.4, past
// both ends, and differs at every corner, so both triangles cut through the slices.
VolumeTexture Texture3D()
{
    VolumeTexture t;
    t.width = 8;
    t.height = 8;
    t.depth = 4;
    t.wrap[0] = kGLRepeat;
    t.wrap[1] = kGLClampToEdge;
    t.wrap[2] = kGLMirroredRepeat;
    t.images.emplace_back();
    for (uint32_t z = 0; z < t.depth; ++z)
    {
        for (uint32_t y = 0; y < t.height; ++y)
        {
            for (uint32_t x = 0; x < t.width; ++x)
            {
                const uint32_t r = 0x24 * x, g = 0x24 * y;
                const uint32_t b = (0x50 * z) ^ (((x + y + z) & 1) * 0x0F);
                const uint32_t a = 0xFF - 0x11 * ((x + 2 * y + 3 * z) % 8);
                t.images.back().push_back(a << 24 | r << 16 | g << 8 | b);
            }
        }
    }
    return t;
}

const float kQuad3D[4][3] = {
    {-0.3f, -0.2f, 0.05f}, {1.3f, -0.2f, 0.6f}, {1.3f, 1.1f, 1.4f}, {-0.3f, 1.1f, -0.4f}};

TEST_P(FrameTexture3DQuadTest, ANearestQuadMatchesItsReference)
{
    const VolumeTexture t = Texture3D();
    RunVolumeFrame(
        "textured-quad-3d-nearest", t, kGLNearest, QuadWith(kQuad3D),
        [&](const double str[3], double out[4])
        { t.Filter(0, false, str[0], str[1], str[2], out); },
        48u * 30u);
}

TEST_P(FrameTexture3DQuadTest, ALinearQuadMatchesItsReference)
{
    const VolumeTexture t = Texture3D();
    RunVolumeFrame(
        "textured-quad-3d-linear", t, kGLLinear, QuadWith(kQuad3D),
        [&](const double str[3], double out[4]) { t.Filter(0, true, str[0], str[1], str[2], out); },
        48u * 30u);
}

// A cube map of six 8 x 8 faces, each face's texels its own; the quad's directions reach all
// six faces (by hand: 262 pixels on each x face, 285 on each y face and 173 on each z face),
// with the nearest filter, clamped to each face's edges.
TEST_P(FrameCubeMapQuadTest, ANearestQuadOverAllSixFacesMatchesItsReference)
{
    VolumeTexture t;
    t.width = t.height = 8;
    t.wrap[0] = t.wrap[1] = t.wrap[2] = kGLClampToEdge;
    for (uint32_t face = 0; face < 6; ++face)
    {
        t.images.emplace_back();
        for (uint32_t y = 0; y < 8; ++y)
        {
            for (uint32_t x = 0; x < 8; ++x)
            {
                const uint32_t r = 0x20 + 0x1C * x, g = 0x20 + 0x1C * y;
                const uint32_t b = 0x28 * face + ((x + y) & 1) * 0x10;
                const uint32_t a = 0xFF - 0x10 * face;
                t.images.back().push_back(a << 24 | r << 16 | g << 8 | b);
            }
        }
    }
    const float directions[4][3] = {
        {-1.0f, -1.0f, 1.3f}, {1.0f, -1.0f, -0.2f}, {1.0f, 1.0f, -1.3f}, {-1.0f, 1.0f, 0.2f}};
    RunVolumeFrame(
        "textured-quad-cube-nearest", t, kGLNearest, QuadWith(directions),
        [&](const double d[3], double out[4]) { t.Cube(d, out); }, 48u * 30u);
}

// A framebuffer object as the render target, then its colour attachment as a texture: the
// fixture's 8 x 4 texture drawn (nearest) into a 16 x 8 RGBA8 texture attached as colour
// attachment 0 of a framebuffer object the driver loads, each source texel on 2 x 2 of its
// texels from column 4 on (columns 0 to 3 keep the clear colour); then, with the window bound
// again, that texture sampled (nearest) on a quad of 48 x 32 pixels of the window, each of its
// texels on 3 x 4 pixels. By the GL rules the framebuffer object's row 0 is its texture's row
// 0 (t = 0), and window rows count from the bottom; the quads keep every lookup at least a
// quarter of a texel from a texel's edges.
class FrameFramebufferObjectTest : public FrameTexturedQuadTest
{
protected:
    static constexpr uint32_t kTargetWidth = 16;
    static constexpr uint32_t kTargetHeight = 8;
    static constexpr uint16_t kGLColorAttachment0 = 0x8CE0;

    void TearDown() override
    {
        for (auto& object : m_hostState.textures)
        {
            object = nullptr;
        }
        m_hostState.drawFramebuffer = nullptr;
        m_hostState.readFramebuffer = nullptr;
        if (m_frame != nullptr)
        {
            gfxframe::FrameResult r;
            GLDHostChangeRec changes = gfxframe::FirstFrameChanges();
            changes.words[1] |= 0x1;
            m_frame->Update(changes, r);
        }
        if (m_framebuffer != nullptr)
        {
            gldDestroyFramebuffer(m_drawing, m_framebuffer);
        }
        if (m_renderTexture != nullptr)
        {
            gldDestroyTexture(m_shared, m_renderTexture);
        }
        if (m_copyTexture != nullptr)
        {
            gldDestroyTexture(m_shared, m_copyTexture);
        }
        FrameTexturedQuadTest::TearDown();
    }

    // The texture the framebuffer object renders into: one level of 16 x 8 RGBA8 texels, no
    // pixels of the host's, repeating, nearest; and the framebuffer object with it as colour
    // attachment 0, drawn through draw buffer 0.
    void MakeTarget()
    {
        m_renderHost.Format(kGLRgba8, kGLBgra, kGLUnsignedInt8888Rev)
            .Chain(kTargetWidth, kTargetHeight);
        GLDHostTextureRec* record = m_renderHost.Record();
        record->baseFormat = 0x1908; // GL_RGBA
        record->wrap[0] = record->wrap[1] = record->wrap[2] = kGLRepeat;
        record->minFilter = record->magFilter = record->sizeMinFilter = kGLNearest;
        std::memset(record->loadLevels, 0, sizeof(record->loadLevels));
        ASSERT_EQ(gldCreateTexture(m_shared, &m_renderTexture, record), 0);
        m_renderObject = {};
        m_renderObject.complete = 1;
        m_renderObject.driverRecord = m_renderTexture;
        m_framebufferHost.width = kTargetWidth;
        m_framebufferHost.height = kTargetHeight;
        m_framebufferHost.drawBuffers[0] = kGLColorAttachment0;
        m_attachments.attachments[0] = m_renderTexture;
        ASSERT_EQ(
            gldCreateFramebuffer(m_drawing, &m_framebuffer, &m_framebufferHost, &m_attachments), 0);
        m_framebufferObject = {};
        m_framebufferObject.driverLoad = 1;
        m_framebufferObject.driverRecord = m_framebuffer;
        m_framebufferObject.hostRecord = &m_framebufferHost;
        m_framebufferObject.attachments = &m_attachments;
    }

    // The update with every state and unit 0's texture, the clear and the quad's two
    // triangles.
    void DrawQuad(const std::vector<FrameVertex>& quad)
    {
        gfxframe::FrameResult r;
        GLDHostChangeRec changes = gfxframe::FirstFrameChanges();
        changes.words[1] |= 0x1;
        m_frame->Update(changes, r);
        ASSERT_EQ(r.renderers, 5u) << "update result 0x" << std::hex << r.updateResult;
        m_frame->Clear();
        const FrameVertex first[3] = {quad[0], quad[1], quad[2]};
        const FrameVertex second[3] = {quad[0], quad[2], quad[3]};
        m_frame->Triangle(first, r);
        ASSERT_EQ(r.stop, "");
        m_frame->Triangle(second, r);
        ASSERT_EQ(r.stop, "");
    }

    // A 16 x 8 RGBA8 texture a copy writes into, repeating, nearest, its driver record made by
    // gldCreateTexture: with `pixels` the host's pixels PatternWord(x, y); without, no pixels of
    // the host's, so no level is ever staged and the texels no copy writes read as zeros.
    static uint32_t PatternWord(uint32_t x, uint32_t y)
    {
        return 0xC0000000u | (0x0F * x) << 16 | (0x1D * y + 0x10) << 8 | (x + y) % 3 * 0x50;
    }
    void MakeCopyTarget(bool pixels)
    {
        for (uint32_t y = 0; y < kTargetHeight; ++y)
        {
            for (uint32_t x = 0; x < kTargetWidth; ++x)
            {
                m_copyPixels.push_back(PatternWord(x, y));
            }
        }
        m_copyHost.Format(kGLRgba8, kGLBgra, kGLUnsignedInt8888Rev)
            .Chain(kTargetWidth, kTargetHeight);
        GLDHostTextureRec* record = m_copyHost.Record();
        record->baseFormat = 0x1908; // GL_RGBA
        record->wrap[0] = record->wrap[1] = record->wrap[2] = kGLRepeat;
        record->minFilter = record->magFilter = record->sizeMinFilter = kGLNearest;
        if (pixels)
        {
            m_copyHost.Level(0, 0).pixels = m_copyPixels.data();
        }
        else
        {
            std::memset(record->loadLevels, 0, sizeof(record->loadLevels));
        }
        ASSERT_EQ(gldCreateTexture(m_shared, &m_copyTexture, record), 0);
        m_copyObject = {};
        m_copyObject.complete = 1;
        m_copyObject.driverRecord = m_copyTexture;
    }

    // The window bound again, unit 0 `object`: a quad over window x 8 to 56 and y 6 to 38 from
    // the bottom, s and t from 0 to 1, each texel of a 16 x 8 texture on 3 x 4 pixels; then the
    // swap.
    void DrawOntoTheWindow(GLDHostTextureObjectRec* object)
    {
        m_hostState.drawFramebuffer = nullptr;
        m_hostState.readFramebuffer = nullptr;
        m_hostState.drawBuffers[0] = gfxframe::kGLBack;
        gfxframe::HostFrame::SetViewport(m_hostState, kWidth, kHeight);
        m_hostState.textures[0 * kGLDTextureTargets + kGLDTarget2D] = object;
        ASSERT_NO_FATAL_FAILURE(DrawQuad(Onto()));
        EXPECT_EQ(m_drawing->drawFramebuffer, nullptr);
        gfxframe::FrameResult r;
        m_frame->Swap(r);
        ASSERT_EQ(r.stop, "");
        gfxtest::ExpectEveryBufferRanToItsEnd();
    }
    // The quad drawn into the framebuffer object: its columns 4 to 16 and every row, s from 0
    // to 0.75 and t from 0 to 1.
    static std::vector<FrameVertex> Into()
    {
        return {
            {{-0.5f, -1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
            {{1.0f, -1.0f, 0.0f, 1.0f}, {0.75f, 0.0f, 0.0f, 1.0f}},
            {{1.0f, 1.0f, 0.0f, 1.0f}, {0.75f, 1.0f, 0.0f, 1.0f}},
            {{-0.5f, 1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}},
        };
    }
    static std::vector<FrameVertex> Onto()
    {
        const float x0 = 8.0f / 32 - 1, x1 = 56.0f / 32 - 1;
        const float y0 = 6.0f / 24 - 1, y1 = 38.0f / 24 - 1;
        return {
            {{x0, y0, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
            {{x1, y0, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}},
            {{x1, y1, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f}},
            {{x0, y1, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}},
        };
    }
    // Compares the window with the quad of DrawOntoTheWindow sampling (nearest) a 16 x 8
    // texture whose texel (x, y) is `texel`; every lookup lies at least 1/10 of a texel from a
    // texel's edges.
    void CompareOnto(const std::string& name,
                     const std::function<void(uint32_t, uint32_t, double[4])>& texel)
    {
        uint32_t nearEdge = 0;
        const auto sample = [&](const float st[4], std::vector<Colour>& out)
        {
            const double u = st[0] * kTargetWidth, v = st[1] * kTargetHeight;
            nearEdge += NearWhole(u, 0.1) || NearWhole(v, 0.1) ? 1 : 0;
            Colour c;
            texel(uint32_t(std::floor(u)), uint32_t(std::floor(v)), c.rgba);
            out.push_back(c);
        };
        ComparePicture(name, Onto(), sample, 48u * 32u);
        EXPECT_EQ(nearEdge, 0u) << name;
    }
    static void Channels(uint32_t word, double out[4])
    {
        out[0] = ((word >> 16) & 0xFF) / 255.0;
        out[1] = ((word >> 8) & 0xFF) / 255.0;
        out[2] = (word & 0xFF) / 255.0;
        out[3] = (word >> 24) / 255.0;
    }

    // The window-copy frame, its picture named `name`.
    void RunWindowCopy(const std::string& name);

    PlatformHost::HostTexture m_copyHost{1, kGLDTarget2D};
    std::vector<uint32_t> m_copyPixels;
    GLDTextureRec* m_copyTexture = nullptr;
    GLDHostTextureObjectRec m_copyObject = {};
    PlatformHost::HostTexture m_renderHost{1, kGLDTarget2D};
    GLDTextureRec* m_renderTexture = nullptr;
    GLDHostTextureObjectRec m_renderObject = {};
    GLDHostFramebufferRec m_framebufferHost = {};
    GLDAttachmentTableRec m_attachments = {};
    GLDFramebufferRec* m_framebuffer = nullptr;
    GLDHostFramebufferObjectRec m_framebufferObject = {};
};
GFXTEST_INSTANTIATE_ROADS(FrameFramebufferObjectTest);

TEST_P(FrameFramebufferObjectTest, AQuadDrawnIntoATextureThenSampledOnTheWindowMatchesItsReference)
{
    const Texture source = MakeTexture(kGLRepeat, kGLRepeat);
    ASSERT_NO_FATAL_FAILURE(BindTexture(source, kGLNearest));
    ASSERT_NO_FATAL_FAILURE(MakeTarget());

    // Into the framebuffer object: the quad over its columns 4 to 16 and every row, s from 0
    // to 0.75 and t from 0 to 1.
    m_hostState.drawFramebuffer = &m_framebufferObject;
    m_hostState.drawBuffers[0] = kGLColorAttachment0;
    gfxframe::HostFrame::SetViewport(m_hostState, kTargetWidth, kTargetHeight);
    ASSERT_NO_FATAL_FAILURE(DrawQuad(Into()));
    EXPECT_NE(m_drawing->drawFramebuffer, nullptr) << "the driver loaded the framebuffer object";

    // The window again, unit 0 the texture just drawn: window x 8 to 56 and y 6 to 38 from the
    // bottom, s and t from 0 to 1.
    m_hostState.drawFramebuffer = nullptr;
    m_hostState.drawBuffers[0] = gfxframe::kGLBack;
    gfxframe::HostFrame::SetViewport(m_hostState, kWidth, kHeight);
    m_hostState.textures[0 * kGLDTextureTargets + kGLDTarget2D] = &m_renderObject;
    const float x0 = 8.0f / 32 - 1, x1 = 56.0f / 32 - 1;
    const float y0 = 6.0f / 24 - 1, y1 = 38.0f / 24 - 1;
    const std::vector<FrameVertex> onto = {
        {{x0, y0, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
        {{x1, y0, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}},
        {{x1, y1, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 1.0f}},
        {{x0, y1, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}},
    };
    ASSERT_NO_FATAL_FAILURE(DrawQuad(onto));
    EXPECT_EQ(m_drawing->drawFramebuffer, nullptr);
    gfxframe::FrameResult r;
    EXPECT_EQ(m_drawing->renderTarget.modeBits, m_drawing->modeBits)
        << "the window's mode word is back";
    m_frame->Swap(r);
    ASSERT_EQ(r.stop, "");
    gfxtest::ExpectEveryBufferRanToItsEnd();

    // The framebuffer object's texels by the GL rules: the clear colour left of column 4, the
    // source texel (floor((x - 4) / 2), floor(y / 2)) from there on.
    const auto texel = [&](uint32_t x, uint32_t y, double out[4])
    {
        if (x < 4)
        {
            for (int k = 0; k < 4; ++k)
            {
                out[k] = Stored(m_hostState.clearColor[k]) / 255.0;
            }
            return;
        }
        source.Texel((x - 4) / 2, y / 2, out);
    };
    uint32_t nearEdge = 0;
    const auto sample = [&](const float st[4], std::vector<Colour>& out)
    {
        const double u = st[0] * kTargetWidth, v = st[1] * kTargetHeight;
        nearEdge += NearWhole(u, 0.1) || NearWhole(v, 0.1) ? 1 : 0;
        Colour c;
        texel(uint32_t(std::floor(u)), uint32_t(std::floor(v)), c.rgba);
        out.push_back(c);
    };
    ComparePicture("framebuffer-object-texture", onto, sample, 48u * 32u);
    EXPECT_EQ(nearEdge, 0u);
}

// A copy from the window's back buffer: the fixture's textured quad drawn (nearest) on the
// window, then its 12 x 6 pixels at window (10, 8) (GL's window coordinates, rows from the
// bottom) copied into the 16 x 8 copy target at (2, 1), then that texture sampled on the window
// (the copy and the sampling in one buffer). By the GL rules the texel (2 + i, 1 + j) is the
// window's pixel (10 + i, 8 + j); every other texel keeps the host's pixels. On a window whose
// rows lie top-down in memory (the y-flip bit) GL's rows run up the memory while the texture's
// run down it; on one stored from the bottom both run the same way.
void FrameFramebufferObjectTest::RunWindowCopy(const std::string& name)
{
    const Texture source = MakeTexture(kGLRepeat, kGLClampToEdge);
    ASSERT_NO_FATAL_FAILURE(BindTexture(source, kGLNearest));
    ASSERT_NO_FATAL_FAILURE(MakeCopyTarget(true));
    const std::vector<FrameVertex> scene = Quad();
    ASSERT_NO_FATAL_FAILURE(DrawQuad(scene));
    const int32_t sx = 10, sy = 8, dx = 2, dy = 1, width = 12, height = 6;
    ASSERT_EQ(CopyTexSubImage()(m_drawing, m_copyTexture, 0, 0, dx, dy, 0, sx, sy, width, height),
              1);
    ASSERT_NO_FATAL_FAILURE(DrawOntoTheWindow(&m_copyObject));

    // The scene by the GL rules: the quad's pixels the texel holding their interpolated
    // coordinate, the rest the clear colour; rows from the top, as the reference rasteriser
    // counts them.
    std::vector<uint32_t> picture(size_t(kWidth) * kHeight, 0);
    const uint32_t clear = uint32_t(Stored(m_hostState.clearColor[3])) << 24 |
                           uint32_t(Stored(m_hostState.clearColor[0])) << 16 |
                           uint32_t(Stored(m_hostState.clearColor[1])) << 8 |
                           uint32_t(Stored(m_hostState.clearColor[2]));
    std::fill(picture.begin(), picture.end(), clear);
    const uint32_t triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& tri : triangles)
    {
        gfxtest::RasteriseTriangle(
            InWindow(scene[tri[0]]), InWindow(scene[tri[1]]), InWindow(scene[tri[2]]), kWidth,
            kHeight,
            [&](uint32_t x, uint32_t y, float, const float st[4])
            {
                double c[4];
                source.Nearest(st[0], st[1], c);
                picture[size_t(y) * kWidth + x] = uint32_t(Stored(c[3])) << 24 |
                                                  uint32_t(Stored(c[0])) << 16 |
                                                  uint32_t(Stored(c[1])) << 8 |
                                                  uint32_t(Stored(c[2]));
            });
    }
    CompareOnto(name,
                [&](uint32_t x, uint32_t y, double out[4])
                {
                    const bool copied = x >= uint32_t(dx) && x < uint32_t(dx + width) &&
                                        y >= uint32_t(dy) && y < uint32_t(dy + height);
                    // Window row sy + (y - dy) from the bottom is row kHeight - 1 - that from
                    // the top.
                    const uint32_t row = kHeight - 1 - (sy + (y - dy));
                    Channels(copied ? picture[size_t(row) * kWidth + sx + (x - dx)]
                                    : PatternWord(x, y),
                             out);
                });
}

TEST_P(FrameFramebufferObjectTest, AWindowRectangleCopiedIntoATextureIsSampledOnTheWindow)
{
    RunWindowCopy("copy-from-window");
}

TEST_P(FrameFramebufferObjectTest, ARectangleOfAWindowStoredFromTheBottomIsCopiedAlike)
{
    ASSERT_NO_FATAL_FAILURE(TurnWindowRows(false));
    RunWindowCopy("copy-from-window-bottom-up");
}

// A copy from a framebuffer object's texture: the fixture's texture drawn into the framebuffer
// object's 16 x 8 texture as the first test draws it, then, with the object still bound, its
// 10 x 5 texels at (4, 2) copied into the copy target at (3, 1), then the copy target sampled
// on the window. By the GL rules the texel (3 + i, 1 + j) is the object's
// texel (4 + i, 2 + j) (an object's rows are its texture's rows). Going back to the window
// submits the buffer, and the kernel stand-in moves a staged level over the GPU copy of every
// texture the next buffer names, so the copy target has no host pixels (nothing staged): the
// texels the copy leaves read as zeros.
TEST_P(FrameFramebufferObjectTest, AFramebufferTextureRectangleCopiedIntoATextureIsSampled)
{
    const Texture source = MakeTexture(kGLRepeat, kGLRepeat);
    ASSERT_NO_FATAL_FAILURE(BindTexture(source, kGLNearest));
    ASSERT_NO_FATAL_FAILURE(MakeTarget());
    ASSERT_NO_FATAL_FAILURE(MakeCopyTarget(false));
    m_hostState.drawFramebuffer = &m_framebufferObject; // bound for drawing and reading
    m_hostState.readFramebuffer = &m_framebufferObject;
    m_hostState.drawBuffers[0] = kGLColorAttachment0;
    gfxframe::HostFrame::SetViewport(m_hostState, kTargetWidth, kTargetHeight);
    ASSERT_NO_FATAL_FAILURE(DrawQuad(Into()));
    ASSERT_NE(m_drawing->drawFramebuffer, nullptr) << "the driver loaded the framebuffer object";
    const int32_t sx = 4, sy = 2, dx = 3, dy = 1, width = 10, height = 5;
    ASSERT_EQ(CopyTexSubImage()(m_drawing, m_copyTexture, 0, 0, dx, dy, 0, sx, sy, width, height),
              1);
    ASSERT_NO_FATAL_FAILURE(DrawOntoTheWindow(&m_copyObject));

    // The object's texels as the first test has them: the clear colour left of column 4, the
    // source texel (floor((x - 4) / 2), floor(y / 2)) from there on.
    const auto drawn = [&](uint32_t x, uint32_t y, double out[4])
    {
        if (x < 4)
        {
            for (int k = 0; k < 4; ++k)
            {
                out[k] = Stored(m_hostState.clearColor[k]) / 255.0;
            }
            return;
        }
        source.Texel((x - 4) / 2, y / 2, out);
    };
    CompareOnto("copy-from-framebuffer-object",
                [&](uint32_t x, uint32_t y, double out[4])
                {
                    const bool copied = x >= uint32_t(dx) && x < uint32_t(dx + width) &&
                                        y >= uint32_t(dy) && y < uint32_t(dy + height);
                    if (copied)
                    {
                        drawn(sx + (x - dx), sy + (y - dy), out);
                        return;
                    }
                    Channels(0, out);
                });
}
} // namespace
