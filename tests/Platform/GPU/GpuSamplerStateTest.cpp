// GpuSamplerStateTest.cpp: the stand-in GPU's sampler seam on hand-made surface states and
// sampler-state records: the texture a message's binding-table and sampler indexes name,
// nearest and linear filtering computed by hand, each address mode on both sides of the
// texture and the border colour, the level of detail and the mip filters, comparisons, 3D and
// cube surfaces, tiled memory, and the messages the seam refuses by name.
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/GPU/GpuSamplerState.h"
#include "Platform/GPU/GpuSurfaceLayout.h"

namespace
{
using namespace PlatformGPU;
using Colour = std::array<float, 4>;

float Fl(uint32_t u)
{
    float f = 0;
    std::memcpy(&f, &u, 4);
    return f;
}

enum : uint32_t
{
    kWrap = 0,
    kMirror = 1,
    kClamp = 2,
    kCube = 3,
    kBorder = 4,
    kMirrorOnce = 5,
};

// A 2 x 2 R8G8B8A8 texture: red 255 in column 1, green 255 in row 1, blue 0x33, alpha 255.
struct Scene
{
    std::vector<uint32_t> texels = {0xFF330000u, 0xFF3300FFu, 0xFF33FF00u, 0xFF33FFFFu};
    std::vector<uint8_t> heap = std::vector<uint8_t>(256, 0);
    std::vector<Surface> surfaces;

    Scene()
    {
        Surface s;
        s.type = 1;
        s.format = 199;
        s.width = 2;
        s.height = 2;
        s.pitch = 8;
        s.bytesPerPixel = 4;
        s.bytes = reinterpret_cast<uint8_t*>(texels.data());
        s.size = 16;
        surfaces = {Surface(), s}; // entry 0 the null surface
        // The border colour record at 0x80: red 0.6, green 0.2, blue 0.2, alpha 1 at bytes 4-19.
        const float border[4] = {0.6f, 0.2f, 0.2f, 1.0f};
        std::memcpy(heap.data() + 0x84, border, 16);
    }
    // Sampler record `index` at 0x20: magnification filter and the u and v address modes.
    void Sampler(uint32_t index, uint32_t filter, uint32_t u, uint32_t v)
    {
        Record(index, {filter << 17, u << 6 | v << 3 | 1u << 9, 0x80, 0});
    }
    void Record(uint32_t index, const std::array<uint32_t, 4>& dw)
    {
        std::memcpy(heap.data() + 0x20 + 16 * index, dw.data(), 16);
    }
    Range General()
    {
        Range r;
        r.bytes = heap.data();
        r.size = heap.size();
        return r;
    }
    // The texture of binding-table entry `entry` and sampler `index`; the error, empty when
    // the seam serves the message.
    std::string Texture(gfxtest::SEUTexture& t, uint32_t entry = 1, uint32_t index = 0,
                        uint32_t count = 2)
    {
        gfxtest::CEUSamplerFunction f = MakeSamplerFunction(surfaces, General(), 0x20, count);
        gfxtest::SEUMessage m;
        m.BindingTableIndex = entry;
        m.SamplerIndex = index;
        std::string error;
        return f(m, t, error) ? "" : error;
    }
    // Samples (u, v) through binding-table entry `entry` and sampler `index`; the red and green.
    std::string Sample(float u, float v, std::array<float, 2>& rg, uint32_t entry = 1,
                       uint32_t index = 0, uint32_t count = 2)
    {
        gfxtest::SEUTexture t;
        const std::string error = Texture(t, entry, index, count);
        if (!error.empty())
        {
            return error;
        }
        EXPECT_EQ(t.Width, 2u);
        EXPECT_EQ(t.Height, 2u);
        gfxtest::SEUSampleRequest r;
        r.Coordinates[0] = u;
        r.Coordinates[1] = v;
        const std::array<uint32_t, 5> texel = t.Sample(r);
        rg = {Fl(texel[0]), Fl(texel[1])};
        EXPECT_NEAR(Fl(texel[2]), 0.2f, 1e-6f);
        return "";
    }
};

// A texture of four floats a texel (format 0) laid out as its type's levels are, and the
// sampler records of a Scene; every texel starts as zeros.
struct FloatTexture
{
    std::vector<uint8_t> memory;
    Scene scene;

    FloatTexture(uint32_t type, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels)
    {
        Surface& s = scene.surfaces[1];
        s = Surface();
        s.type = type;
        s.format = 0;
        s.width = width;
        s.height = height;
        s.depth = depth;
        s.levels = levels;
        s.bytesPerPixel = 16;
        s.cubeFaces = type == kSurfaceCube ? 0x3F : 0;
        uint32_t columns = 0, rows = 0;
        LayoutExtent(type, width, height, depth, levels, columns, rows);
        s.pitch = columns * 16;
        memory.assign(uint64_t(rows) * s.pitch, 0);
        s.bytes = memory.data();
        s.size = memory.size();
    }
    // Texel (x, y) of slice or face `layer` of a level.
    void Put(uint32_t level, uint32_t layer, uint32_t x, uint32_t y, const Colour& c)
    {
        const Surface& s = scene.surfaces[1];
        const LevelPlace p = PlaceOfLevel(s.type, s.width, s.height, s.depth, level);
        uint32_t sx = 0, sy = 0;
        if (s.type == kSurface3D)
        {
            SliceOffset(p, level, layer, sx, sy);
        }
        else if (s.type == kSurfaceCube)
        {
            sy = layer * CubeFaceRows(s.height);
        }
        std::memcpy(memory.data() + PixelOffset(kTilingLinear, s.pitch, uint64_t(p.x + sx + x) * 16,
                                                p.y + sy + y),
                    c.data(), 16);
    }
    // Every texel of a level (of every layer) from `f(layer, x, y)`.
    template <class F> void Fill(uint32_t level, uint32_t layers, F f)
    {
        const Surface& s = scene.surfaces[1];
        const LevelPlace p = PlaceOfLevel(s.type, s.width, s.height, s.depth, level);
        for (uint32_t l = 0; l < layers; ++l)
        {
            for (uint32_t y = 0; y < p.height; ++y)
            {
                for (uint32_t x = 0; x < p.width; ++x)
                {
                    Put(level, l, x, y, f(l, x, y));
                }
            }
        }
    }
    // The answer to a request through sampler record `dw`.
    Colour Sample(const std::array<uint32_t, 4>& dw, const gfxtest::SEUSampleRequest& r)
    {
        scene.Record(0, dw);
        gfxtest::SEUTexture t;
        const std::string error = scene.Texture(t);
        EXPECT_EQ(error, "");
        if (!error.empty())
        {
            return Colour{};
        }
        const std::array<uint32_t, 5> texel = t.Sample(r);
        return {Fl(texel[0]), Fl(texel[1]), Fl(texel[2]), Fl(texel[3])};
    }
};

// Sampler dwords 0 and 1: filters, base level and bias fields, the u, v, r modes and the
// minimum and maximum LOD.
uint32_t Dw0(uint32_t minFilter, uint32_t magFilter, uint32_t mipFilter, uint32_t baseField = 0,
             int32_t biasField = 0, uint32_t shadow = 0)
{
    return shadow | (uint32_t(biasField) & 0x7FF) << 3 | minFilter << 14 | magFilter << 17 |
           mipFilter << 20 | baseField << 22;
}
uint32_t Dw1(uint32_t mode, float minLod, float maxLod)
{
    return mode << 6 | mode << 3 | mode | 1u << 9 | uint32_t(maxLod * 64) << 12 |
           uint32_t(minLod * 64) << 22;
}

// A request at (u, v, r) whose neighbour along screen x lies `rho` texels of level 0 (of
// `width`) further along u.
gfxtest::SEUSampleRequest Along(float u, float v, float r, double rho, uint32_t width)
{
    gfxtest::SEUSampleRequest q;
    q.Coordinates[0] = q.XFrom[0] = u;
    q.Coordinates[1] = q.XFrom[1] = q.XTo[1] = v;
    q.Coordinates[2] = q.XFrom[2] = q.XTo[2] = r;
    q.XTo[0] = float(u + rho / width);
    q.HasX = true;
    return q;
}
} // namespace

TEST(GpuSamplerState, NearestAndLinearFilteringInsideTheTexture)
{
    struct Case
    {
        uint32_t filter;
        float u, v;
        float red, green;
    };
    // Linear: a = 2u - 1/2, b = 2v - 1/2; red = fraction of a between columns 0 and 1.
    const Case cases[] = {
        {0, 0.1f, 0.1f, 0.0f, 0.0f},   {0, 0.6f, 0.3f, 1.0f, 0.0f},
        {0, 0.4f, 0.9f, 0.0f, 1.0f},   {1, 0.25f, 0.25f, 0.0f, 0.0f},
        {1, 0.5f, 0.5f, 0.5f, 0.5f},   {1, 0.375f, 0.625f, 0.25f, 0.75f},
        {1, 0.75f, 0.25f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Scene s;
        s.Sampler(1, c.filter, kClamp, kClamp);
        std::array<float, 2> rg;
        ASSERT_EQ(s.Sample(c.u, c.v, rg, 1, 1), "");
        EXPECT_NEAR(rg[0], c.red, 1e-6f) << "filter " << c.filter << " at " << c.u;
        EXPECT_NEAR(rg[1], c.green, 1e-6f) << "filter " << c.filter << " at " << c.v;
    }
}

TEST(GpuSamplerState, EachAddressModeOutsideTheTexture)
{
    struct Case
    {
        const char* what;
        uint32_t filter;
        uint32_t mode;
        float u;
        float red;
    };
    // Nearest at u = 1.25: texel 2; at u = -0.75: texel -2. Linear at u = 0: taps -1 and 0,
    // half each.
    const Case cases[] = {
        {"wrap, texel 2", 0, kWrap, 1.25f, 0.0f},
        {"wrap, texel -2", 0, kWrap, -0.75f, 0.0f},
        {"wrap, linear", 1, kWrap, 0.0f, 0.5f},
        {"mirror, texel 2", 0, kMirror, 1.25f, 1.0f},
        {"mirror, texel -2", 0, kMirror, -0.75f, 1.0f},
        {"mirror, linear", 1, kMirror, 0.0f, 0.0f},
        {"clamp, texel 2", 0, kClamp, 1.25f, 1.0f},
        {"clamp, texel -2", 0, kClamp, -0.75f, 0.0f},
        {"clamp, linear", 1, kClamp, 0.0f, 0.0f},
        {"border, texel 2", 0, kBorder, 1.25f, 0.6f},
        {"border, linear", 1, kBorder, 0.0f, 0.3f},
        {"mirror once, texel 2", 0, kMirrorOnce, 1.25f, 1.0f},
        {"mirror once, texel -2", 0, kMirrorOnce, -0.75f, 1.0f},
        {"mirror once, linear", 1, kMirrorOnce, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Scene s;
        s.Sampler(0, c.filter, c.mode, kClamp);
        std::array<float, 2> rg;
        ASSERT_EQ(s.Sample(c.u, 0.25f, rg), "") << c.what;
        EXPECT_NEAR(rg[0], c.red, 1e-6f) << c.what;
        // v stays inside: row 0 (green 0), except where the border colour is taken.
        EXPECT_NEAR(rg[1], c.mode == kBorder ? (c.filter == 0 ? 0.2f : 0.1f) : 0.0f, 1e-6f)
            << c.what;
    }
    // The v axis has its own mode.
    Scene s;
    s.Sampler(0, 0, kClamp, kWrap);
    std::array<float, 2> rg;
    ASSERT_EQ(s.Sample(0.1f, 1.25f, rg), "");
    EXPECT_EQ(rg[1], 0.0f);
    s.Sampler(0, 0, kClamp, kClamp);
    ASSERT_EQ(s.Sample(0.1f, 1.25f, rg), "");
    EXPECT_EQ(rg[1], 1.0f);
}

TEST(GpuSamplerState, TheLevelOfDetailChoosesTheLevelAsTheSamplerStateSays)
{
    // 8 x 8, four levels, each of one red: 0, 0.25, 0.5, 0.75. lambda = log2 of the scale
    // factor rho (the neighbour's distance in texels of level 0).
    FloatTexture t(kSurface2D, 8, 8, 1, 4);
    for (uint32_t l = 0; l < 4; ++l)
    {
        t.Fill(l, 1, [l](uint32_t, uint32_t, uint32_t) { return Colour{0.25f * l, 0, 0, 1}; });
    }
    using gfxtest::SEUSampleRequest;
    const auto rho = [](double lambda) { return std::exp2(lambda); };
    const auto lod = [](gfxtest::EUSamplerOperation op, float value)
    {
        SEUSampleRequest r;
        r.Operation = op;
        r.Coordinates[0] = r.Coordinates[1] = 0.5f;
        r.Lod = value;
        return r;
    };
    const auto withBias = [&](double lambda, float bias)
    {
        SEUSampleRequest r = Along(0.5f, 0.5f, 0, rho(lambda), 8);
        r.Operation = gfxtest::EU_SAMPLE_BIAS;
        r.Lod = bias;
        return r;
    };
    SEUSampleRequest gradients;
    gradients.Operation = gfxtest::EU_SAMPLE_GRADIENTS;
    gradients.Coordinates[0] = gradients.Coordinates[1] = 0.5f;
    gradients.Gradients[1] = 0.5f; // du/dy: 4 texels
    SEUSampleRequest longerY = Along(0.5f, 0.5f, 0, 1.0, 8);
    longerY.HasY = true;
    std::memcpy(longerY.YFrom, longerY.XFrom, sizeof(longerY.YFrom));
    std::memcpy(longerY.YTo, longerY.XFrom, sizeof(longerY.YTo));
    longerY.YTo[1] += 4.0f / 8; // 4 texels along v
    const SEUSampleRequest none = lod(gfxtest::EU_SAMPLE, 0.0f);

    struct Case
    {
        const char* what;
        uint32_t dw0;
        uint32_t dw1;
        SEUSampleRequest request;
        float red;
    };
    const uint32_t all = Dw1(kClamp, 0.0f, 13.0f);
    const Case cases[] = {
        {"nearest, lambda 0 magnifies at level 0", Dw0(0, 0, 1), all, Along(.5f, .5f, 0, 1, 8), 0},
        {"nearest, lambda 1", Dw0(0, 0, 1), all, Along(.5f, .5f, 0, rho(1), 8), 0.25f},
        {"nearest, lambda 2", Dw0(0, 0, 1), all, Along(.5f, .5f, 0, rho(2), 8), 0.5f},
        {"nearest, lambda 1.4", Dw0(0, 0, 1), all, Along(.5f, .5f, 0, rho(1.4), 8), 0.25f},
        {"nearest, lambda 1.6", Dw0(0, 0, 1), all, Along(.5f, .5f, 0, rho(1.6), 8), 0.5f},
        {"nearest past the last level", Dw0(0, 0, 1), all, Along(.5f, .5f, 0, rho(5), 8), 0.75f},
        {"nearest under a maximum LOD of 1", Dw0(0, 0, 1), Dw1(kClamp, 0, 1),
         Along(.5f, .5f, 0, rho(4), 8), 0.25f},
        {"nearest over a minimum LOD of 2", Dw0(0, 0, 1), Dw1(kClamp, 2, 13),
         Along(.5f, .5f, 0, rho(0.5), 8), 0.5f},
        {"linear, lambda 1.25", Dw0(0, 0, 3), all, Along(.5f, .5f, 0, rho(1.25), 8), 0.3125f},
        {"linear, lambda 2.5", Dw0(0, 0, 3), all, Along(.5f, .5f, 0, rho(2.5), 8), 0.625f},
        {"linear past the last level", Dw0(0, 0, 3), all, Along(.5f, .5f, 0, rho(3.5), 8), 0.75f},
        {"no mip filter: the base level", Dw0(0, 0, 0), all, Along(.5f, .5f, 0, rho(2), 8), 0},
        {"no mip filter, base level 1", Dw0(0, 0, 0, 2), all, Along(.5f, .5f, 0, rho(2), 8), 0.25f},
        {"magnified at base level 1", Dw0(0, 0, 1, 2), all, Along(.5f, .5f, 0, rho(0.5), 8), 0.25f},
        {"the sampler's bias +1", Dw0(0, 0, 1, 0, 64), all, Along(.5f, .5f, 0, rho(1), 8), 0.5f},
        {"the sampler's bias -1", Dw0(0, 0, 1, 0, -64), all, Along(.5f, .5f, 0, rho(2), 8), 0.25f},
        {"the message's bias +1", Dw0(0, 0, 1), all, withBias(1, 1.0f), 0.5f},
        {"a LOD of 2", Dw0(0, 0, 1), all, lod(gfxtest::EU_SAMPLE_LOD, 2.0f), 0.5f},
        {"a LOD of 1 from base level 1", Dw0(0, 0, 1, 2), all, lod(gfxtest::EU_SAMPLE_LOD, 1.0f),
         0.5f},
        {"gradients of 4 texels along y", Dw0(0, 0, 1), all, gradients, 0.5f},
        {"the longer derivative, along y", Dw0(0, 0, 1), all, longerY, 0.5f},
        {"no neighbours: magnified", Dw0(0, 0, 1), all, none, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(t.Sample({c.dw0, c.dw1, 0, 0}, c.request)[0], c.red, 1e-5f) << c.what;
    }
}

TEST(GpuSamplerState, FiltersFollowMagnificationAndTrilinearBlendsTwoLevels)
{
    // One level of 2 x 2: red 0 in column 0, 1 in column 1. At u = 0.5 nearest reads column 1,
    // linear half of each; magnification (rho 1/2) takes the magnification filter, and
    // minification (rho 2) the minification filter although the single level clamps the LOD
    // to 0. The anisotropic filter at its lowest ratio is linear.
    FloatTexture one(kSurface2D, 2, 2, 1, 1);
    one.Fill(0, 1, [](uint32_t, uint32_t x, uint32_t) { return Colour{float(x), 0, 0, 1}; });
    struct Case
    {
        uint32_t minFilter, magFilter;
        double rho;
        float red;
    };
    const Case cases[] = {
        {0, 1, 0.5, 0.5f}, {0, 1, 2.0, 1.0f}, {1, 0, 0.5, 1.0f},
        {1, 0, 2.0, 0.5f}, {2, 2, 2.0, 0.5f}, {0, 2, 0.5, 0.5f},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(one.Sample({Dw0(c.minFilter, c.magFilter, 0), Dw1(kClamp, 0, 0), 0, 0},
                               Along(0.5f, 0.5f, 0, c.rho, 2))[0],
                    c.red, 1e-6f)
            << c.minFilter << " " << c.magFilter << " at " << c.rho;
    }

    // Trilinear: 4 x 4 with red x / 4 at level 0 and 0.5 + x / 4 at level 1, at u = 0.3 and
    // lambda 0.5. Level 0: a = 1.2 - 0.5 = 0.7, red 0.7 x 0.25 = 0.175; level 1: a = 0.6 -
    // 0.5 = 0.1, red 0.5 + 0.1 x 0.25 = 0.525; half of each: 0.35.
    FloatTexture two(kSurface2D, 4, 4, 1, 2);
    two.Fill(0, 1, [](uint32_t, uint32_t x, uint32_t) { return Colour{0.25f * x, 0, 0, 1}; });
    two.Fill(1, 1,
             [](uint32_t, uint32_t x, uint32_t) {
                 return Colour{0.5f + 0.25f * x, 0, 0, 1};
             });
    EXPECT_NEAR(two.Sample({Dw0(1, 1, 3), Dw1(kClamp, 0, 13), 0, 0},
                           Along(0.3f, 0.5f, 0, std::exp2(0.5), 4))[0],
                0.35f, 1e-5f);
}

TEST(GpuSamplerState, ComparisonsFollowTheShadowFunctionThenFilter)
{
    // Two texels of red 0.25 and 0.75. A tap gives 0.0 where "texel <function> reference"
    // holds, else 1.0: the driver writes a GL function's opposite, so GL's less-or-equal
    // (1 where the reference is at most the texel) is function 2.
    FloatTexture t(kSurface2D, 2, 1, 1, 1);
    t.Fill(0, 1, [](uint32_t, uint32_t x, uint32_t) { return Colour{0.25f + 0.5f * x, 0, 0, 1}; });
    const auto compare = [](float reference, float u)
    {
        gfxtest::SEUSampleRequest r;
        r.Operation = gfxtest::EU_SAMPLE_COMPARE;
        r.Coordinates[0] = u;
        r.Coordinates[1] = 0.5f;
        r.Reference = reference;
        return r;
    };
    // Nearest at texel 0 (0.25) against references 0.5 and 0.25, functions 0 to 7.
    const float above[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    const float equal[8] = {0, 1, 1, 0, 0, 1, 1, 0};
    for (uint32_t f = 0; f < 8; ++f)
    {
        const std::array<uint32_t, 4> dw = {Dw0(0, 0, 0, 0, 0, f), Dw1(kClamp, 0, 0), 0, 0};
        const Colour a = t.Sample(dw, compare(0.5f, 0.25f));
        EXPECT_EQ(a, (Colour{above[f], above[f], above[f], above[f]})) << "function " << f;
        EXPECT_EQ(t.Sample(dw, compare(0.25f, 0.25f))[0], equal[f]) << "function " << f;
    }
    // Linear between the two texels: each tap compared, then weighted: half of 0 and 1.
    EXPECT_NEAR(t.Sample({Dw0(1, 1, 0, 0, 0, 2), Dw1(kClamp, 0, 0), 0, 0}, compare(0.5f, 0.5f))[0],
                0.5f, 1e-6f);
}

TEST(GpuSamplerState, ThreeDimensionalSurfacesFilterAcrossSlicesAndLevels)
{
    // 2 x 2 x 2, red 0.5 z at level 0 (green x), level 1 (1 x 1 x 1) red 1.
    FloatTexture t(kSurface3D, 2, 2, 2, 2);
    t.Fill(0, 2, [](uint32_t z, uint32_t x, uint32_t) { return Colour{0.5f * z, float(x), 0, 1}; });
    t.Fill(1, 1, [](uint32_t, uint32_t, uint32_t) { return Colour{1, 0, 0, 1}; });
    struct Case
    {
        const char* what;
        uint32_t dw0, dw1;
        gfxtest::SEUSampleRequest request;
        float red, green;
    };
    gfxtest::SEUSampleRequest minified = Along(0.75f, 0.5f, 0.75f, 1.0, 2);
    minified.XTo[2] = 0.75f + 2.0f / 2; // 2 slices along r
    const uint32_t clamp = Dw1(kClamp, 0, 13);
    const Case cases[] = {
        {"nearest in slice 1", Dw0(0, 0, 0), clamp, Along(0.75f, 0.5f, 0.75f, 0, 2), 0.5f, 1},
        {"linear between the slices", Dw0(1, 1, 0), clamp, Along(0.25f, 0.5f, 0.5f, 0, 2), 0.25f,
         0},
        {"wrap in r: slice 0", Dw0(0, 0, 0), Dw1(kWrap, 0, 13), Along(0.75f, 0.5f, 1.25f, 0, 2), 0,
         1},
        {"clamp in r: slice 1", Dw0(0, 0, 0), clamp, Along(0.75f, 0.5f, 1.25f, 0, 2), 0.5f, 1},
        {"minified along r: level 1", Dw0(0, 0, 1), clamp, minified, 1, 0},
    };
    for (const Case& c : cases)
    {
        const Colour a = t.Sample({c.dw0, c.dw1, 0, 0}, c.request);
        EXPECT_NEAR(a[0], c.red, 1e-6f) << c.what;
        EXPECT_NEAR(a[1], c.green, 1e-6f) << c.what;
    }
}

TEST(GpuSamplerState, CubeFacesFromTheDirectionAndAcrossTheirEdges)
{
    // 2 x 2 faces: red f / 8 on face f, green (x + 2y) / 4 at texel (x, y).
    FloatTexture t(kSurfaceCube, 2, 2, 1, 1);
    t.Fill(0, 6,
           [](uint32_t f, uint32_t x, uint32_t y) {
               return Colour{0.125f * f, 0.25f * (x + 2 * y), 0, 1};
           });
    struct Case
    {
        const char* what;
        float d[3];
        uint32_t face, x, y;
    };
    // s and t by hand from the face table, u = (s + 1) / 2 and v likewise, texel floor(2u).
    const Case cases[] = {
        {"+x: s = -z, t = -y", {1, 0.5f, 0.5f}, 0, 0, 0},
        {"-x: s = z, t = -y", {-1, 0.5f, 0.5f}, 1, 1, 0},
        {"+y: s = x, t = z", {0.5f, 1, 0.5f}, 2, 1, 1},
        {"-y: s = x, t = -z", {0.5f, -1, 0.5f}, 3, 1, 0},
        {"+z: s = x, t = -y", {0.5f, 0.5f, 1}, 4, 1, 0},
        {"-z: s = -x, t = -y", {0.5f, 0.5f, -1}, 5, 0, 0},
        {"x before y on a tie", {1, 1, 0.5f}, 0, 0, 0},
        {"y before z on a tie", {0.5f, 1, 1}, 2, 1, 1},
        {"a long direction", {-4, 2, 2}, 1, 1, 0},
    };
    const std::array<uint32_t, 4> nearest = {Dw0(0, 0, 0), Dw1(kClamp, 0, 0), 0, 0};
    for (const Case& c : cases)
    {
        gfxtest::SEUSampleRequest r;
        std::memcpy(r.Coordinates, c.d, sizeof(r.Coordinates));
        const Colour a = t.Sample(nearest, r);
        EXPECT_EQ(a[0], 0.125f * c.face) << c.what;
        EXPECT_EQ(a[1], 0.25f * (c.x + 2 * c.y)) << c.what;
    }
    // The gradient forms send the face coordinates and the face: s 0.5, t -0.5 on face 3.
    gfxtest::SEUSampleRequest g;
    g.Operation = gfxtest::EU_SAMPLE_GRADIENTS;
    g.Coordinates[0] = 0.5f;
    g.Coordinates[1] = -0.5f;
    g.Coordinates[2] = 3.0f;
    EXPECT_EQ(t.Sample(nearest, g), (Colour{0.375f, 0.25f, 0, 1}));

    // Linear at the +x face's edge towards +z, (1, 0, 1): u = 0 takes the taps of columns -1
    // and 0. With the cube address mode column -1 is the +z face's (red 0.5), with clamp it is
    // the face's own column 0 (red 0).
    gfxtest::SEUSampleRequest edge;
    edge.Coordinates[0] = edge.Coordinates[2] = 1.0f;
    EXPECT_NEAR(t.Sample({Dw0(1, 1, 0), Dw1(kCube, 0, 0), 0, 0}, edge)[0], 0.25f, 1e-6f);
    EXPECT_NEAR(t.Sample({Dw0(1, 1, 0), Dw1(kClamp, 0, 0), 0, 0}, edge)[0], 0.0f, 1e-6f);

    // The LOD on a face: 4 x 4 faces of three levels, red 0.25 per level. From (1, 0, 0) to
    // (1, 0, -1) on +x, s goes from 0 to 1: u by 1/2, 2 texels: level 1.
    FloatTexture lod(kSurfaceCube, 4, 4, 1, 3);
    for (uint32_t l = 0; l < 3; ++l)
    {
        lod.Fill(l, 6, [l](uint32_t, uint32_t, uint32_t) { return Colour{0.25f * l, 0, 0, 1}; });
    }
    gfxtest::SEUSampleRequest r;
    r.Coordinates[0] = r.XFrom[0] = r.XTo[0] = 1.0f;
    r.XTo[2] = -1.0f;
    r.HasX = true;
    EXPECT_EQ(lod.Sample({Dw0(0, 0, 1), Dw1(kClamp, 0, 13), 0, 0}, r)[0], 0.25f);
}

TEST(GpuSamplerState, TiledSurfacesAreReadInTheirTileLayout)
{
    // R8G8B8A8 texels whose red byte is x and green byte y, placed by hand:
    //   Y tiles (pitch 128): byte b of row y at (b / 16) x 512 + y x 16 + b % 16;
    //   X tiles (pitch 1024, two tiles a row): byte b of row y at (b / 512) x 4096 +
    //   y x 512 + b % 512 for rows 0-7.
    struct Case
    {
        const char* what;
        uint32_t tiling, pitch, width, height;
        uint32_t x, y;
        uint64_t offset;
    };
    const Case cases[] = {
        {"Y, first column", kTilingY, 128, 8, 4, 3, 2, 2 * 16 + 12},
        {"Y, second column", kTilingY, 128, 8, 4, 5, 3, 512 + 3 * 16 + 4},
        {"X, first tile", kTilingX, 1024, 200, 2, 3, 1, 512 + 12},
        {"X, second tile", kTilingX, 1024, 200, 2, 130, 1, 4096 + 512 + 8},
    };
    for (const Case& c : cases)
    {
        Scene s;
        std::vector<uint8_t> memory(2 * 4096, 0);
        memory[c.offset] = uint8_t(c.x);
        memory[c.offset + 1] = uint8_t(c.y);
        Surface& t = s.surfaces[1];
        t.width = c.width;
        t.height = c.height;
        t.pitch = c.pitch;
        t.tiling = c.tiling;
        t.bytes = memory.data();
        t.size = memory.size();
        s.Record(0, {Dw0(0, 0, 0), Dw1(kClamp, 0, 0), 0, 0});
        gfxtest::SEUTexture texture;
        ASSERT_EQ(s.Texture(texture), "") << c.what;
        gfxtest::SEUSampleRequest r;
        r.Coordinates[0] = (c.x + 0.5f) / c.width;
        r.Coordinates[1] = (c.y + 0.5f) / c.height;
        const std::array<uint32_t, 5> texel = texture.Sample(r);
        EXPECT_EQ(Fl(texel[0]), float(c.x) / 255.0f) << c.what;
        EXPECT_EQ(Fl(texel[1]), float(c.y) / 255.0f) << c.what;
        EXPECT_EQ(texture.Texel(c.x, c.y, 0, 0)[0], texel[0]) << c.what;
    }
}

TEST(GpuSamplerState, MessagesTheSeamCannotServeAreRefusedByName)
{
    std::array<float, 2> rg;
    {
        Scene s;
        s.Sampler(0, 0, kClamp, kClamp);
        EXPECT_EQ(s.Sample(0, 0, rg, 2), "binding-table index 2 is past the unit's 2-entry table");
        EXPECT_EQ(s.Sample(0, 0, rg, 0), "binding-table entry 0 is the null surface");
        EXPECT_EQ(s.Sample(0, 0, rg, 1, 2), "sampler index 2 is past the unit's 2 sampler states");
        EXPECT_NE(s.Sample(0, 0, rg, 1, 15, 20).find("outside its general-state heap"),
                  std::string::npos);
    }
    struct Record
    {
        std::array<uint32_t, 4> dw;
        const char* error;
    };
    const uint32_t clamp = Dw1(kClamp, 0, 0);
    const Record records[] = {
        {{Dw0(0, 6, 0), clamp, 0, 0}, "sampler filter 6 is not modelled"},
        {{Dw0(2, 2, 0), clamp, 0, 1u << 19}, "anisotropic filtering up to 4:1 is not modelled"},
        {{Dw0(0, 0, 2), clamp, 0, 0}, "mip filter 2 is not modelled"},
        {{Dw0(0, 0, 0), clamp, 0, 1u << 25},
         "chroma keying (sampler state dword 3 bit 25) is not modelled"},
        {{Dw0(0, 0, 0), Dw1(6, 0, 0), 0, 0}, "texture address mode 6 is not modelled"},
        {{Dw0(0, 0, 0), Dw1(kCube, 0, 0), 0, 0},
         "the cube address mode on a surface of type 1 is not modelled"},
    };
    for (const Record& r : records)
    {
        Scene s;
        s.Record(0, r.dw);
        EXPECT_EQ(s.Sample(0, 0, rg), r.error);
    }
    {
        FloatTexture cube(kSurfaceCube, 2, 2, 1, 1);
        cube.scene.Record(0, {Dw0(0, 0, 0), kCube << 6 | kClamp << 3, 0, 0});
        gfxtest::SEUTexture t;
        EXPECT_EQ(cube.scene.Texture(t), "the cube address mode on one axis of a cube is not "
                                         "modelled");
        cube.scene.surfaces[1].cubeFaces = 0x3E;
        cube.scene.Record(0, {Dw0(0, 0, 0), clamp, 0, 0});
        EXPECT_EQ(cube.scene.Texture(t), "sampling a cube surface of 2 x 2 with face enables 0x3E "
                                         "is not modelled (all six square faces are)");
    }
    struct Surfaces
    {
        const char* what;
        void (*change)(Surface&);
        const char* error;
    };
    const Surfaces surfaces[] = {
        {"format", [](Surface& t) { t.format = 136; },
         "sampling surface format 136 is not modelled"},
        {"array", [](Surface& t) { t.depth = 2; },
         "sampling an array surface (2 elements from element 0) is not modelled"},
        {"minimum LOD", [](Surface& t) { t.minLod = 1; },
         "sampling a surface from its minimum LOD 1 is not modelled"},
        // Three levels of 2 x 2: level 1 at row 2, level 2 beside it at column 4: 5 x 3.
        {"levels past the buffer", [](Surface& t) { t.levels = 3; },
         "the 3 levels of the 2 x 2 surface (5 x 3 pixels, pitch 8, linear) lie past the end of "
         "its 16-byte buffer"},
        {"a fault", [](Surface& t) { t.fault = "WM binding-table entry 1: it is broken"; },
         "WM binding-table entry 1: it is broken"},
    };
    for (const Surfaces& c : surfaces)
    {
        Scene s;
        s.Sampler(0, 0, kClamp, kClamp);
        c.change(s.surfaces[1]);
        EXPECT_EQ(s.Sample(0, 0, rg), c.error) << c.what;
    }
}
