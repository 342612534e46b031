// ReferenceRasterTest.cpp: the reference rasteriser the frame comparisons use, on small
// triangles computed by hand: the top-left fill rule on edges through pixel centres (two
// triangles sharing an edge cover each pixel once), a horizontal top edge drawn and a bottom
// one not, perspective-correct and linear colours, and the picture written as a PNG file.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ReferenceRaster.h"
#include "support/RenderedPng.h"

namespace
{
using gfxtest::RefImage;
using gfxtest::RefVertex;

RefVertex V(float x, float y, float w = 1.0f, float red = 0.0f, float green = 0.0f)
{
    RefVertex v;
    v.x = x;
    v.y = y;
    v.w = w;
    v.rgba[0] = red;
    v.rgba[1] = green;
    return v;
}

// The pixels a triangle covers on a 4 x 4 image, as rows of '#' and '.'.
std::string Coverage(const RefVertex& a, const RefVertex& b, const RefVertex& c)
{
    std::string rows(4 * 5, '.');
    for (int y = 0; y < 4; ++y)
    {
        rows[size_t(y) * 5 + 4] = '\n';
    }
    gfxtest::RasteriseTriangle(a, b, c, 4, 4,
                               [&](uint32_t x, uint32_t y, float, const float*)
                               { rows[size_t(y) * 5 + x] = '#'; });
    return rows;
}
} // namespace

TEST(ReferenceRaster, TheTopLeftRuleDecidesCentresOnEdges)
{
    struct Case
    {
        const char* what;
        RefVertex a, b, c;
        const char* rows;
    };
    const Case cases[] = {
        // The diagonal x + y = 4 runs through the centres with x + y = 3: a right edge here.
        {"upper-left half", V(0, 0), V(4, 0), V(0, 4), "###.\n##..\n#...\n....\n"},
        // ... and a left edge of the other half, in either winding.
        {"lower-right half", V(4, 4), V(0, 4), V(4, 0), "...#\n..##\n.###\n####\n"},
        {"lower-right half, wound the other way", V(4, 4), V(4, 0), V(0, 4),
         "...#\n..##\n.###\n####\n"},
        // A horizontal top edge through row 0's centres is drawn...
        {"a top edge", V(0, 0.5f), V(4, 0.5f), V(0, 4.5f), "####\n###.\n##..\n#...\n"},
        // ... a horizontal bottom edge through row 2's centres is not: row 1 holds x <= 2.
        {"a bottom edge", V(0, 0.5f), V(4, 2.5f), V(0, 2.5f), "....\n##..\n....\n....\n"},
        // A vertical right edge through column 2's centres is not drawn: inside is
        // 0.625 y < x < 2.5, so (2, 0), (2, 1) and (2, 2) lie on the edge alone.
        {"a right edge", V(0, 0), V(2.5f, 0), V(2.5f, 4), "##..\n.#..\n....\n....\n"},
        {"a degenerate triangle", V(0, 0), V(2, 2), V(4, 4), "....\n....\n....\n....\n"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Coverage(c.a, c.b, c.c), c.rows) << c.what;
    }
    // Two halves of the square cover each pixel exactly once.
    std::vector<int> count(16, 0);
    for (int half = 0; half < 2; ++half)
    {
        const RefVertex& a = half == 0 ? cases[0].a : cases[1].a;
        const RefVertex& b = half == 0 ? cases[0].b : cases[1].b;
        const RefVertex& c = half == 0 ? cases[0].c : cases[1].c;
        gfxtest::RasteriseTriangle(a, b, c, 4, 4,
                                   [&](uint32_t x, uint32_t y, float, const float*)
                                   { ++count[y * 4 + x]; });
    }
    for (int p = 0; p < 16; ++p)
    {
        EXPECT_EQ(count[p], 1) << "pixel " << p;
    }
}

TEST(ReferenceRaster, ColoursArePerspectiveCorrectAndDepthIsLinear)
{
    // a = (0, 0) w 1 red 0, b = (4, 0) w 3 red 1, c = (0, 4) w 1 red 0, green 1 at c.
    RefVertex a = V(0, 0, 1, 0, 0), b = V(4, 0, 3, 1, 0), c = V(0, 4, 1, 0, 1);
    a.z = 0.0f;
    b.z = 1.0f;
    c.z = 0.5f;
    struct Expected
    {
        uint32_t x, y;
        float red, green, z;
    };
    // At (1.5, 0.5): l = (0.5, 0.375, 0.125); sum(l / w) = 0.5 + 0.125 + 0.125 = 0.75, red =
    // 0.125 / 0.75 = 1/6, green = 0.125 / 0.75 = 1/6, z = 0.375 + 0.0625.
    // At (0.5, 2.5): l = (0.25, 0.125, 0.625); sum = 0.25 + 0.125/3 + 0.625 = 0.9166..., red =
    // (0.125/3) / 0.91666 = 1/22, green = 0.625 / 0.91666 = 15/22, z = 0.125 + 0.3125.
    const Expected expected[] = {
        {1, 0, 1.0f / 6, 1.0f / 6, 0.4375f},
        {0, 2, 1.0f / 22, 15.0f / 22, 0.4375f},
    };
    std::vector<std::vector<float>> seen(16);
    gfxtest::RasteriseTriangle(a, b, c, 4, 4,
                               [&](uint32_t x, uint32_t y, float z, const float* rgba) {
                                   seen[y * 4 + x] = {rgba[0], rgba[1], z};
                               });
    for (const Expected& e : expected)
    {
        const std::vector<float>& s = seen[e.y * 4 + e.x];
        ASSERT_EQ(s.size(), 3u) << e.x << ", " << e.y;
        EXPECT_NEAR(s[0], e.red, 1e-6f);
        EXPECT_NEAR(s[1], e.green, 1e-6f);
        EXPECT_NEAR(s[2], e.z, 1e-6f);
    }
    // With every w equal the colour is linear: at (1.5, 0.5) red = l_b = 0.375.
    b.w = 1.0f;
    RefImage image(4, 4, a.rgba);
    image.Draw(a, b, c);
    EXPECT_NEAR(image.At(1, 0)[0], 0.375f, 1e-6f);
}

TEST(ReferenceRaster, ThePictureIsWrittenAsAPng)
{
    const float clear[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    RefImage image(4, 4, clear);
    RefVertex a = V(0, 0, 1, 1), b = V(4, 0, 1, 1), c = V(0, 4, 1, 1);
    EXPECT_EQ(image.Draw(a, b, c), 6u);
    const std::vector<uint32_t> words = image.Bgra8();
    EXPECT_EQ(words[0], 0xFFFF0000u);  // red, opaque
    EXPECT_EQ(words[15], 0xFF0000FFu); // the clear colour
    std::string error;
    const std::string path =
        gfxtest::WriteRenderedPng("reference-upper-left-half", words, 4, 4, error);
    ASSERT_NE(path, "") << error;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << path;
    unsigned char signature[8] = {};
    EXPECT_EQ(std::fread(signature, 1, 8, file), 8u);
    std::fclose(file);
    EXPECT_EQ(signature[1], 'P');
    EXPECT_EQ(signature[2], 'N');
    EXPECT_EQ(signature[3], 'G');
}
