// GpuSamplerStateTest.cpp: the stand-in GPU's sampler seam on hand-made surface states and
// sampler-state records: the texture a message's binding-table and sampler indexes name,
// nearest and linear filtering computed by hand, each address mode on both sides of the
// texture and the border colour, and the messages the seam refuses by name.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/GPU/GpuSamplerState.h"

namespace
{
using namespace PlatformGPU;

float Fl(uint32_t u)
{
    float f = 0;
    std::memcpy(&f, &u, 4);
    return f;
}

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
        const uint32_t dw[4] = {filter << 17, u << 6 | v << 3 | 1u << 9, 0x80, 0};
        std::memcpy(heap.data() + 0x20 + 16 * index, dw, 16);
    }
    Range General()
    {
        Range r;
        r.bytes = heap.data();
        r.size = heap.size();
        return r;
    }
    // Samples (u, v) through binding-table entry `entry` and sampler `index`; the red and green.
    std::string Sample(float u, float v, std::array<float, 2>& rg, uint32_t entry = 1,
                       uint32_t index = 0, uint32_t count = 2,
                       gfxtest::EUSamplerOperation op = gfxtest::EU_SAMPLE)
    {
        gfxtest::CEUSamplerFunction f = MakeSamplerFunction(surfaces, General(), 0x20, count);
        gfxtest::SEUMessage m;
        m.BindingTableIndex = entry;
        m.SamplerIndex = index;
        m.SamplerOperation = op;
        gfxtest::SEUTexture t;
        std::string error;
        if (!f(m, t, error))
        {
            return error;
        }
        EXPECT_EQ(t.Width, 2u);
        EXPECT_EQ(t.Height, 2u);
        const float coordinates[3] = {u, v, 0.0f};
        const int offsets[3] = {0, 0, 0};
        const std::array<uint32_t, 5> texel = t.Sample(coordinates, offsets, 0);
        rg = {Fl(texel[0]), Fl(texel[1])};
        EXPECT_NEAR(Fl(texel[2]), 0.2f, 1e-6f);
        return "";
    }
};

enum : uint32_t
{
    kWrap = 0,
    kMirror = 1,
    kClamp = 2,
    kBorder = 4,
    kMirrorOnce = 5,
};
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
    {
        Scene s;
        s.Sampler(0, 2, kClamp, kClamp);
        EXPECT_EQ(s.Sample(0, 0, rg), "sampler filter 2 is not modelled");
        s.Sampler(0, 0, 3, kClamp);
        EXPECT_EQ(s.Sample(0, 0, rg), "texture address mode 3 is not modelled");
    }
    {
        Scene s;
        s.Sampler(0, 0, kClamp, kClamp);
        s.surfaces[1].format = 136;
        EXPECT_EQ(s.Sample(0, 0, rg), "sampling surface format 136 is not modelled");
        s.surfaces[1].format = 199;
        s.surfaces[1].levels = 3;
        EXPECT_EQ(s.Sample(0, 0, rg), "");
        EXPECT_EQ(s.Sample(0, 0, rg, 1, 0, 2, gfxtest::EU_SAMPLE_LOD),
                  "sampling a level other than 0 of a mip-mapped texture is not modelled");
        s.surfaces[1].fault = "WM binding-table entry 1: tiled surfaces are not modelled";
        EXPECT_EQ(s.Sample(0, 0, rg), s.surfaces[1].fault);
    }
}
