// Tests of the surface-capability tables: the three bits the driver reads, for the codes its
// formats convert to, and the differences between the generations, which must be exactly
// the listed ones.
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/S3DSurfaceCapabilities.h"

using namespace G4HDL;

namespace
{
const S3DSurfaceCapabilities* const kTables[] = {&g_cGen4_0SurfaceCaps, &g_cGen4_5SurfaceCaps,
                                                 &g_cGen5_75SurfaceCaps};

std::set<unsigned int> Codes(std::initializer_list<std::pair<unsigned int, unsigned int>> runs)
{
    std::set<unsigned int> codes;
    for (const auto& run : runs)
    {
        for (unsigned int c = run.first; c <= run.second; ++c)
        {
            codes.insert(c);
        }
    }
    return codes;
}

// (code, byte, mask) of every bit set in b and not in a; fails when a has a bit b lacks.
std::set<std::tuple<unsigned int, unsigned int, unsigned int>>
AddedBits(const S3DSurfaceCapabilities& a, const S3DSurfaceCapabilities& b)
{
    std::set<std::tuple<unsigned int, unsigned int, unsigned int>> added;
    for (unsigned int code = 0; code < SURFACE_FORMAT_CODE_COUNT; ++code)
    {
        for (unsigned int byte = 0; byte < 3; ++byte)
        {
            const unsigned int x = a.Record[code][byte];
            const unsigned int y = b.Record[code][byte];
            EXPECT_EQ(x & ~y, 0u) << "code " << code << " byte " << byte << " lost bits";
            for (unsigned int mask = 1; mask < 0x100; mask <<= 1)
            {
                if ((y & ~x) & mask)
                {
                    added.insert(std::make_tuple(code, byte, mask));
                }
            }
        }
    }
    return added;
}
} // namespace

TEST(S3DSurfaceCapabilities, VertexElementBitOnExactlyTheVertexSourceCodes)
{
    const std::set<unsigned int> vertex =
        Codes({{0, 5},     {7, 8},     {64, 70},   {128, 135}, {139, 141}, {147, 150}, {192, 192},
               {194, 194}, {196, 196}, {199, 199}, {201, 208}, {211, 211}, {214, 216}, {241, 249},
               {262, 270}, {284, 287}, {320, 323}, {329, 330}, {403, 408}, {412, 415}});
    for (const S3DSurfaceCapabilities* table : kTables)
    {
        for (unsigned int code = 0; code < SURFACE_FORMAT_CODE_COUNT; ++code)
        {
            EXPECT_EQ(table->Has(code, SURFACECAPS_VERTEX_ELEMENT), vertex.count(code) != 0)
                << "code " << code;
        }
        // Four 32-bit floats and one 32-bit unsigned integer are vertex sources everywhere;
        // three 32-bit floats in 128 bits are not.
        EXPECT_TRUE(table->Has(0, SURFACECAPS_VERTEX_ELEMENT));
        EXPECT_TRUE(table->Has(215, SURFACECAPS_VERTEX_ELEMENT));
        EXPECT_FALSE(table->Has(6, SURFACECAPS_VERTEX_ELEMENT));
    }
}

TEST(S3DSurfaceCapabilities, RenderTargetAndFloatBits)
{
    struct Case
    {
        unsigned int code;
        bool renderTarget;
        bool floatAlphaTest;
    };
    const Case cases[] = {
        {0, true, true},     // four 32-bit floats
        {132, true, true},   // four 16-bit floats
        {143, true, true},   // three 16-bit floats
        {192, true, false},  // BGRA 8-8-8-8
        {193, true, false},  // its sRGB form
        {199, true, false},  // RGBA 8-8-8-8
        {200, true, false},  // its sRGB form
        {233, false, false}, // formats without alpha: promoted before they are rendered
        {234, false, false}, {235, false, false},
        {236, false, false}, {256, true, false}, // RGB 5-6-5
        {258, true, false},                      // BGRA 1-5-5-5
        {2, true, false}, // 32-bit unsigned integer channels (clears, depth copies)
        {215, true, false},  {216, false, true}, // 32-bit float depth
        {217, false, false},                     // 24-bit depth with stencil
        {266, false, false},                     // 16-bit depth
        {229, false, true},                      // 32-bit float alpha
        {411, false, false}, // not in the first two generations, no read bit in the third
    };
    for (const S3DSurfaceCapabilities* table : kTables)
    {
        for (const Case& c : cases)
        {
            EXPECT_EQ(table->Has(c.code, SURFACECAPS_RENDER_TARGET), c.renderTarget) << c.code;
            EXPECT_EQ(table->Has(c.code, SURFACECAPS_FLOAT_ALPHA_TEST), c.floatAlphaTest) << c.code;
        }
    }
    EXPECT_FALSE(g_cGen4_0SurfaceCaps.Has(0x118, SURFACECAPS_RENDER_TARGET));
    EXPECT_TRUE(g_cGen4_5SurfaceCaps.Has(0x118, SURFACECAPS_RENDER_TARGET));
    // Out-of-range reads are zero.
    EXPECT_EQ(g_cGen5_75SurfaceCaps.GetByte(SURFACE_FORMAT_CODE_COUNT, 0), 0);
    EXPECT_EQ(g_cGen5_75SurfaceCaps.GetByte(0, 3), 0);
    EXPECT_FALSE(g_cGen5_75SurfaceCaps.IsNonZero(SURFACE_FORMAT_CODE_COUNT));
}

TEST(S3DSurfaceCapabilities, GenerationsDifferByExactlyTheListedBits)
{
    typedef std::tuple<unsigned int, unsigned int, unsigned int> Bit;
    const std::set<Bit> gen4_5 = {Bit{0x080, 0, 0x20}, Bit{0x0CC, 0, 0x20}, Bit{0x10A, 0, 0x20},
                                  Bit{0x140, 0, 0x08}, Bit{0x118, 0, 0x01}, Bit{0x118, 0, 0x02},
                                  Bit{0x118, 1, 0x01}};
    EXPECT_EQ(AddedBits(g_cGen4_0SurfaceCaps, g_cGen4_5SurfaceCaps), gen4_5);

    std::set<Bit> gen5_75;
    for (unsigned int code :
         {0x000u, 0x006u, 0x040u, 0x085u, 0x088u, 0x08Au, 0x090u, 0x091u, 0x092u, 0x0D8u, 0x0D9u,
          0x0E0u, 0x0E1u, 0x0E2u, 0x0E3u, 0x0E4u, 0x0E5u})
    {
        gen5_75.insert(Bit{code, 0, 0x02});
    }
    EXPECT_EQ(AddedBits(g_cGen4_5SurfaceCaps, g_cGen5_75SurfaceCaps), gen5_75);

    // Codes a later generation introduces are unsupported (zero) before it.
    for (unsigned int code : {0x14Bu, 0x14Cu, 0x180u, 0x184u, 0x19Bu})
    {
        EXPECT_FALSE(g_cGen4_0SurfaceCaps.IsNonZero(code)) << code;
    }
    EXPECT_FALSE(g_cGen4_5SurfaceCaps.IsNonZero(0x19B));
}
