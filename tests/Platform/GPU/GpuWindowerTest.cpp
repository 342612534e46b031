// GpuWindowerTest.cpp: the stand-in GPU's windower decisions on hand-made records: the
// depth-configuration table is the one the driver lays its pixel kernels out by, the dispatch
// width and kernel slot each set of enables gives, the payload and write registers and the
// late depth test of the configurations the driver sends, the polygon and line stipples' bits,
// and the depth offset of each buffer format with its clamp.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/S3DIzTable.h"
#include "Platform/GPU/GpuWindower.h"

namespace
{
using namespace PlatformGPU;
using Kept = std::map<std::string, std::vector<uint32_t>>;

TEST(GpuWindower, TheDepthConfigurationsAreTheOnesTheDriverLaysItsKernelsOutBy)
{
    for (uint32_t i = 0; i < G4HDL::IZ_TABLE_SIZE; ++i)
    {
        EXPECT_EQ(DepthConfiguration(i), G4HDL::g_cGen4IZTable.Entry[i]) << "index " << i;
    }
}

TEST(GpuWindower, EachSetOfEnablesDispatchesOneWidthFromItsSlot)
{
    struct Case
    {
        uint32_t enables; // dword 5 bits 2:0: 32, 16, 8 pixels
        unsigned int width;
        unsigned int slot;
    };
    const Case cases[] = {
        {0, 0, 0},  {1, 8, 0},  {2, 16, 0}, {3, 16, 2},
        {4, 32, 0}, {5, 32, 1}, {6, 16, 2}, {7, 16, 2},
    };
    for (const Case& c : cases)
    {
        unsigned int slot = 9;
        EXPECT_EQ(DispatchWidth(c.enables, slot), c.width) << c.enables;
        EXPECT_EQ(slot, c.slot) << c.enables;
    }
    EXPECT_EQ(KernelSlotDword(0), 0u);
    EXPECT_EQ(KernelSlotDword(1), 8u);
    EXPECT_EQ(KernelSlotDword(2), 9u);
}

TEST(GpuWindower, TheDepthConfigurationLaysOutThePayloadAndTheWrites)
{
    // Records by their bits: windower dword 5 (18 early depth, 20 uses source depth, 21
    // computes depth, 22 kills), dword 4 bit 0 (statistics); colour calculator dword 0 (31
    // stencil test, 18 stencil writes), 2 (15 depth test, 11 depth writes), 3 (11 alpha test).
    constexpr uint32_t kEarly = 1u << 18, kUsesDepth = 1u << 20, kComputes = 1u << 21,
                       kKills = 1u << 22;
    constexpr uint32_t kDepthTest = 1u << 15, kDepthWrite = 1u << 11;
    struct Case
    {
        const char* what;
        uint32_t wm5, wm4, cc0, cc2, cc3;
        bool line, antialiased, secondSource;
        // payload source depth, coverage, destination depth; writes coverage, source depth,
        // destination depth; late depth
        const char* expected;
    };
    const Case cases[] = {
        {"early depth test and writes", kEarly, 0, 0, kDepthTest | kDepthWrite, 0, false, false,
         false, "000 000 0"},
        // Index 77: byte 0x0D.
        {"with the alpha test", kEarly, 0, 0, kDepthTest | kDepthWrite, 1u << 11, false, false,
         false, "100 010 1"},
        {"a killing kernel", kEarly | kKills, 0, 0, kDepthTest | kDepthWrite, 0, false, false,
         false, "100 010 1"},
        // Index 78: byte 0x1A.
        {"a kernel computing depth", kEarly | kComputes, 0, 0, kDepthTest | kDepthWrite, 0, false,
         false, false, "001 011 1"},
        {"one using its source depth too", kEarly | kComputes | kUsesDepth, 0, 0,
         kDepthTest | kDepthWrite, 0, false, false, false, "101 011 1"},
        // Index 44: byte 0x3E, the destination stencil in the coverage register.
        {"stencil and depth without the early test", 0, 0, 1u << 31 | 1u << 18,
         kDepthTest | kDepthWrite, 0, false, false, false, "111 111 0"},
        // Index 97 (byte 0): statistics pass the source depth and the stencil; index 33 (byte
        // 0x22, bits 1:0 not 0) keeps its own registers.
        {"a killing kernel with statistics", kKills | kEarly, 1, 1u << 31, 0, 0, false, false,
         false, "110 110 1"},
        {"one the statistics leave", kKills, 1, 1u << 31, 0, 0, false, false, false, "010 100 1"},
        {"an antialiased line", kEarly, 0, 0, 0, 0, true, true, false, "010 100 0"},
        {"one blending with a second source", kEarly, 0, 0, 0, 0, true, true, true, "010 000 0"},
        {"antialiasing on for a triangle", kEarly, 0, 0, 0, 0, false, true, false, "000 000 0"},
    };
    for (const Case& c : cases)
    {
        uint32_t wm[11] = {}, cc[8] = {}, sf[8] = {};
        wm[4] = c.wm4;
        wm[5] = c.wm5;
        cc[0] = c.cc0;
        cc[2] = c.cc2;
        cc[3] = c.cc3;
        sf[6] = c.antialiased ? 1u << 31 : 0;
        const PixelLayout l = WindowerLayout(wm, cc, sf, c.line, c.secondSource);
        std::string got;
        for (bool b : {l.sourceDepth, l.coverage, l.destinationDepth})
        {
            got += b ? '1' : '0';
        }
        got += ' ';
        for (bool b : {l.writeCoverage, l.writeSourceDepth, l.writeDestinationDepth})
        {
            got += b ? '1' : '0';
        }
        got += LateDepth(wm, cc) ? " 1" : " 0";
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(GpuWindower, TheStipplesKeepThePixelsOfTheirPatternsSetBits)
{
    Kept kept;
    PolygonStipple polygon;
    LineStipple line;
    std::string error;
    const RasterVertex across[2] = {{2.5f, 1.5f, 0.0f}, {12.5f, 4.5f, 0.0f}};
    EXPECT_FALSE(MakePolygonStipple(kept, polygon, error));
    EXPECT_EQ(error, "polygon stipple is on but no polygon-stipple-pattern command was executed");
    EXPECT_FALSE(MakeLineStipple(kept, across, 0, line, error));
    EXPECT_EQ(error, "line stipple is on but no line-stipple command was executed");

    // The pattern: word k holds k in its top byte and 0x5 in its low nibble; offsets x 3, y 30.
    std::vector<uint32_t> pattern = {0x7907001F};
    for (uint32_t k = 0; k < 32; ++k)
    {
        pattern.push_back(k << 24 | 0x5);
    }
    kept["polygon stipple pattern"] = pattern;
    EXPECT_FALSE(MakePolygonStipple(kept, polygon, error));
    kept["polygon stipple offset"] = {0x79060000, 3u << 8 | 30u};
    ASSERT_TRUE(MakePolygonStipple(kept, polygon, error)) << error;
    struct PolygonCase
    {
        uint32_t x, y;
        bool kept;
    };
    // Pixel (x, y) reads word (y + 30) mod 32, bit 31 - ((x + 3) mod 32).
    const PolygonCase polygonCases[] = {
        {0, 2, false},  // word 0, bit 28: 0
        {0, 3, false},  // word 1 (1 << 24), bit 28: 0
        {4, 3, true},   // word 1, bit 24: set
        {28, 0, true},  // word 30, bit 0: the 0x5 nibble's bit 0
        {27, 0, false}, // word 30, bit 1
        {26, 5, true},  // word 3, bit 2
        {60, 5, true},  // x wraps: as (28, 5), word 3 bit 0
    };
    for (const PolygonCase& c : polygonCases)
    {
        EXPECT_EQ(polygon.Keeps(c.x, c.y), c.kept) << c.x << ", " << c.y;
    }

    // Pattern 0x0F0F, repeat 2: bit (s / 2) mod 16, s the x-major line's column less 2, plus a
    // base of 5 for a later line of its strip.
    kept["line stipple"] = {0x79080001, 0x0F0F, 2u | 4096u << 16};
    ASSERT_TRUE(MakeLineStipple(kept, across, 5, line, error)) << error;
    EXPECT_TRUE(line.xMajor);
    for (uint32_t x = 2; x < 13; ++x)
    {
        const uint32_t s = 5 + (x - 2);
        EXPECT_EQ(line.Keeps(x, 3), (0x0F0F >> (s / 2 % 16) & 1) != 0) << x;
    }
    EXPECT_EQ(LineStippleLength(across), 10u);
    const RasterVertex down[2] = {{3.5f, 9.5f, 0.0f}, {1.5f, 2.5f, 0.0f}};
    ASSERT_TRUE(MakeLineStipple(kept, down, 0, line, error));
    EXPECT_FALSE(line.xMajor);
    EXPECT_TRUE(line.Keeps(0, 9)) << "s 0";
    EXPECT_FALSE(line.Keeps(0, 1)) << "s 8: bit 4";
    EXPECT_EQ(LineStippleLength(down), 7u);
}

TEST(GpuWindower, TheDepthOffsetIsTheSlopeScaledPlusTheConstantInTheBuffersSteps)
{
    struct Case
    {
        const char* what;
        float constant, scale, clamp, slope, largestZ;
        DepthFormat format;
        double offset;
    };
    const Case cases[] = {
        {"16-bit", 3.0f, 2.0f, 0.0f, 0.125f, 0.5f, DepthFormat::D16, 0.25 + 3.0 / 65536},
        {"24-bit", 5.0f, 0.0f, 0.0f, 0.5f, 0.5f, DepthFormat::D24S8, 5.0 / 16777216},
        // 0.75 = 0.75 x 2^0: its exponent is -1, so r = 2^-24.
        {"float at 0.75", 1.0f, 0.0f, 0.0f, 0.0f, 0.75f, DepthFormat::D32F, 1.0 / 16777216},
        {"float at 1.0", 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, DepthFormat::D32FS8, 1.0 / 8388608},
        {"clamped above", 0.0f, 1.0f, 0.01f, 0.5f, 0.5f, DepthFormat::D24S8, 0.01},
        {"clamped below", 0.0f, -1.0f, -0.01f, 0.5f, 0.5f, DepthFormat::D24S8, -0.01},
        {"inside a clamp", 0.0f, 1.0f, 0.75f, 0.5f, 0.5f, DepthFormat::D24S8, 0.5},
        {"no depth buffer", 5.0f, 1.0f, 0.0f, 0.25f, 0.5f, DepthFormat::None, 0.25},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(DepthOffset(c.constant, c.scale, c.clamp, c.slope, c.largestZ, c.format),
                        static_cast<float>(c.offset))
            << c.what;
    }
}
} // namespace
