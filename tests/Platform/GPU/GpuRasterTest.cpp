// GpuRasterTest.cpp: the stand-in GPU's rasteriser against hand-computed coverage: a triangle
// covers exactly the pixels whose centres it holds, with the top-left rule on centres that lie
// on its edges; two triangles sharing an edge cover each pixel of their union once, whatever
// their winding; a rectangle list's rectangle covers exactly its pixels (1 x 1, odd sizes, off
// the pixel grid); the clip rectangle bounds everything; the dispatch blocks hold exactly the
// covered pixels; the depth plane at pixel centres; a point covers its square and a line the
// rectangle of its width along it, each pixel once; the thin line by the diamond-exit rule,
// whose end decides which end pixel stays, a strip's shared vertex drawn by one line.
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/GPU/GpuRaster.h"

namespace
{
using PlatformGPU::PixelBlock;
using PlatformGPU::PixelRect;
using PlatformGPU::RasterShape;
using PlatformGPU::RasterVertex;
using Pixels = std::set<std::pair<uint32_t, uint32_t>>;

const PixelRect kClip = {0, 0, 16, 16};

Pixels Covered(const RasterShape& shape, const PixelRect& clip = kClip)
{
    Pixels pixels;
    for (uint32_t y = clip.y0; y < clip.y1; ++y)
    {
        for (uint32_t x = clip.x0; x < clip.x1; ++x)
        {
            if (shape.Covers(x, y))
            {
                pixels.insert({x, y});
            }
        }
    }
    return pixels;
}

// Pixels (x, y) of rows y0.. given as their first x and count.
Pixels Rows(uint32_t y0, std::initializer_list<std::pair<uint32_t, uint32_t>> rows)
{
    Pixels pixels;
    uint32_t y = y0;
    for (const auto& row : rows)
    {
        for (uint32_t x = row.first; x < row.first + row.second; ++x)
        {
            pixels.insert({x, y});
        }
        ++y;
    }
    return pixels;
}

TEST(GpuRaster, ATriangleCoversThePixelsWhoseCentresItHolds)
{
    struct Case
    {
        const char* what;
        RasterVertex v[3];
        Pixels expected;
    };
    const Case cases[] = {
        // Centres (x + 0.5, y + 0.5) with x + y + 1 < 4: no centre lies on an edge.
        {"corners on the grid",
         {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}},
         Rows(0, {{0, 3}, {0, 2}, {0, 1}})},
        // Top edge y = 0.5 and left edge x = 0.5 through centres: taken; the hypotenuse
        // x + y = 5 through centres: not taken (the triangle lies above and left of it).
        {"edges through centres",
         {{0.5f, 0.5f, 0}, {4.5f, 0.5f, 0}, {0.5f, 4.5f, 0}},
         Rows(0, {{0, 4}, {0, 3}, {0, 2}, {0, 1}})},
        {"the other winding",
         {{0.5f, 0.5f, 0}, {0.5f, 4.5f, 0}, {4.5f, 0.5f, 0}},
         Rows(0, {{0, 4}, {0, 3}, {0, 2}, {0, 1}})},
        // Its right edge x = 4.5 and bottom edge y = 4.5 run through centres: neither is taken.
        {"the lower-right half",
         {{4.5f, 0.5f, 0}, {4.5f, 4.5f, 0}, {0.5f, 4.5f, 0}},
         Rows(1, {{3, 1}, {2, 2}, {1, 3}})},
        {"zero area", {{1, 1, 0}, {5, 5, 0}, {3, 3, 0}}, {}},
        // One centre, (2.5, 2.5), well inside.
        {"a small triangle", {{2.25f, 2.25f, 0}, {3, 2.25f, 0}, {2.25f, 3, 0}}, {{2, 2}}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Covered(RasterShape::Triangle(c.v)), c.expected) << c.what;
    }
}

TEST(GpuRaster, TrianglesSharingAnEdgeNeverCoverAPixelTwice)
{
    // A square split along either diagonal, each half in either winding, and a fan of four
    // triangles around a centre on a pixel centre; every pixel of the union is covered once.
    struct Case
    {
        const char* what;
        std::vector<std::vector<RasterVertex>> triangles;
        Pixels expected;
    };
    const RasterVertex a = {0.5f, 0.5f, 0}, b = {6.5f, 0.5f, 0}, c = {6.5f, 6.5f, 0},
                       d = {0.5f, 6.5f, 0}, m = {3.5f, 3.5f, 0};
    Pixels square; // centres in [0.5, 6.5) x [0.5, 6.5)
    for (uint32_t y = 0; y < 6; ++y)
    {
        for (uint32_t x = 0; x < 6; ++x)
        {
            square.insert({x, y});
        }
    }
    const std::vector<Case> cases = {
        {"one diagonal", {{a, b, d}, {b, c, d}}, square},
        {"one diagonal, windings swapped", {{a, d, b}, {b, c, d}}, square},
        {"the other diagonal", {{a, b, c}, {a, c, d}}, square},
        {"a fan around a centre", {{a, b, m}, {b, c, m}, {c, d, m}, {d, a, m}}, square},
        {"off-grid strip",
         {{{0.3f, 0.7f, 0}, {5.2f, 1.1f, 0}, {1.9f, 4.8f, 0}},
          {{5.2f, 1.1f, 0}, {6.1f, 5.3f, 0}, {1.9f, 4.8f, 0}}},
         {}},
    };
    for (const Case& k : cases)
    {
        std::map<std::pair<uint32_t, uint32_t>, int> count;
        for (const std::vector<RasterVertex>& t : k.triangles)
        {
            for (const auto& pixel : Covered(RasterShape::Triangle(t.data())))
            {
                ++count[pixel];
            }
        }
        Pixels covered;
        for (const auto& entry : count)
        {
            EXPECT_EQ(entry.second, 1)
                << k.what << ": pixel (" << entry.first.first << ", " << entry.first.second << ")";
            covered.insert(entry.first);
        }
        if (!k.expected.empty())
        {
            EXPECT_EQ(covered, k.expected) << k.what;
        }
        else
        {
            EXPECT_FALSE(covered.empty()) << k.what;
        }
    }
}

TEST(GpuRaster, ARectangleCoversExactlyItsPixels)
{
    struct Case
    {
        const char* what;
        RasterVertex v[3]; // right-bottom, left-bottom, left-top, as the clears send them
        PixelRect clip;
        PixelRect expected;
    };
    const Case cases[] = {
        {"1 x 1", {{1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, kClip, {0, 0, 1, 1}},
        {"13 x 7", {{13, 7, 0}, {0, 7, 0}, {0, 0, 0}}, kClip, {0, 0, 13, 7}},
        {"odd corners", {{10, 5, 0}, {3, 5, 0}, {3, 2, 0}}, kClip, {3, 2, 10, 5}},
        // Centres 1.5 and 2.5 lie in [1.4, 2.6); 0.5 and 1.5 in [0.5, 1.5) only 0.5.
        {"off the grid", {{2.6f, 1.5f, 0}, {1.4f, 1.5f, 0}, {1.4f, 0.5f, 0}}, kClip, {1, 0, 3, 1}},
        {"clipped by the scissor", {{13, 7, 0}, {0, 7, 0}, {0, 0, 0}}, {2, 3, 5, 16}, {2, 3, 5, 7}},
        {"past the drawing rectangle",
         {{40, 40, 0}, {-3, 40, 0}, {-3, -8, 0}},
         {0, 0, 5, 3},
         {0, 0, 5, 3}},
    };
    for (const Case& c : cases)
    {
        const RasterShape shape = RasterShape::Rectangle(c.v);
        Pixels expected;
        for (uint32_t y = c.expected.y0; y < c.expected.y1; ++y)
        {
            for (uint32_t x = c.expected.x0; x < c.expected.x1; ++x)
            {
                expected.insert({x, y});
            }
        }
        const PixelRect bounds = shape.Bounds(c.clip);
        Pixels covered;
        for (uint32_t y = bounds.y0; y < bounds.y1; ++y)
        {
            for (uint32_t x = bounds.x0; x < bounds.x1; ++x)
            {
                if (shape.Covers(x, y))
                {
                    covered.insert({x, y});
                }
            }
        }
        EXPECT_EQ(covered, expected) << c.what;
        // The blocks of both widths hold the same pixels, each once.
        for (unsigned int width : {8u, 16u})
        {
            Pixels fromBlocks;
            for (const PixelBlock& block : shape.Blocks(c.clip, width))
            {
                EXPECT_EQ(block.x % 2, 0u);
                EXPECT_EQ(block.y % 2, 0u);
                EXPECT_NE(block.mask, 0u);
                for (uint32_t ch = 0; ch < width; ++ch)
                {
                    if ((block.mask & (1u << ch)) != 0)
                    {
                        const auto pixel = std::make_pair(block.x + 2 * (ch / 4) + (ch & 1),
                                                          block.y + ((ch >> 1) & 1));
                        EXPECT_TRUE(fromBlocks.insert(pixel).second) << c.what;
                    }
                }
            }
            EXPECT_EQ(fromBlocks, expected) << c.what << ", SIMD" << width;
        }
    }
}

TEST(GpuRaster, TheDepthIsThePlaneAtThePixelCentre)
{
    // z = (x - 0.5) / 4 + (y - 0.5) / 8 over the triangle's plane.
    const RasterVertex v[3] = {{0.5f, 0.5f, 0.0f}, {4.5f, 0.5f, 1.0f}, {0.5f, 8.5f, 1.0f}};
    const RasterShape shape = RasterShape::Triangle(v);
    EXPECT_FLOAT_EQ(shape.Depth(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(shape.Depth(2, 0), 0.5f);
    EXPECT_FLOAT_EQ(shape.Depth(1, 4), 0.25f + 0.5f);
}

TEST(GpuRaster, APointCoversItsSquareAndALineTheRectangleOfItsWidth)
{
    // A point of width 2 at (10, 5): centres in [9, 11) x [4, 6). Width 3 at (3.5, 3.5):
    // [2, 5) x [2, 5), nine pixels.
    EXPECT_EQ(Covered(PlatformGPU::PointShape({10, 5, 0}, 2)),
              (Pixels{{9, 4}, {10, 4}, {9, 5}, {10, 5}}));
    Pixels nine;
    for (uint32_t y = 2; y < 5; ++y)
    {
        for (uint32_t x = 2; x < 5; ++x)
        {
            nine.insert({x, y});
        }
    }
    EXPECT_EQ(Covered(PlatformGPU::PointShape({3.5f, 3.5f, 0}, 3)), nine);

    // Lines of width 1 and 2, both ways along: the union of their two triangles, each pixel
    // once. From (1, 2.5) to (9, 2.5): row 2, centres 1.5 to 8.5. From (4.5, 1) to (4.5, 6):
    // column 4, rows 1 to 5. From (2, 8) to (10, 8), width 2: rows 7 and 8, columns 2 to 9.
    struct Case
    {
        RasterVertex ends[2];
        float width;
        Pixels pixels;
    };
    auto span = [](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1)
    {
        Pixels p;
        for (uint32_t y = y0; y <= y1; ++y)
        {
            for (uint32_t x = x0; x <= x1; ++x)
            {
                p.insert({x, y});
            }
        }
        return p;
    };
    const Case cases[] = {
        {{{1, 2.5f, 0}, {9, 2.5f, 0}}, 1, span(1, 8, 2, 2)},
        {{{9, 2.5f, 0}, {1, 2.5f, 0}}, 1, span(1, 8, 2, 2)},
        {{{4.5f, 1, 0}, {4.5f, 6, 0}}, 1, span(4, 4, 1, 5)},
        {{{4.5f, 6, 0}, {4.5f, 1, 0}}, 1, span(4, 4, 1, 5)},
        {{{2, 8, 0}, {10, 8, 0}}, 2, span(2, 9, 7, 8)},
    };
    for (const Case& c : cases)
    {
        const std::vector<RasterShape> shapes = PlatformGPU::LineShapes(c.ends, c.width);
        ASSERT_EQ(shapes.size(), 2u);
        const Pixels first = Covered(shapes[0]), second = Covered(shapes[1]);
        Pixels both = first;
        both.insert(second.begin(), second.end());
        EXPECT_EQ(both, c.pixels) << c.ends[0].x << ", " << c.ends[0].y;
        EXPECT_EQ(both.size(), first.size() + second.size()) << "a pixel covered twice";
    }
    const RasterVertex same[2] = {{3, 3, 0}, {3, 3, 0}};
    EXPECT_TRUE(PlatformGPU::LineShapes(same, 1).empty()) << "a line of zero length";
    // The depth runs along the line.
    const RasterVertex ramp[2] = {{0, 0.5f, 0}, {8, 0.5f, 1}};
    EXPECT_FLOAT_EQ(PlatformGPU::LineShapes(ramp, 1)[0].Depth(3, 0), 3.5f / 8);
}

TEST(GpuRaster, AThinLineCoversThePixelsWhoseDiamondsItLeaves)
{
    struct Case
    {
        const char* what;
        RasterVertex ends[2];
        Pixels pixels;
    };
    const Case cases[] = {
        // y = 1.25 passes 1/4 above row 1's centres; the end (3.625, 1.25) lies 3/8 from pixel
        // (3, 1)'s centre, inside its diamond, so columns 0 to 2.
        {"to the right", {{0.375f, 1.25f, 0}, {3.625f, 1.25f, 0}}, Rows(1, {{0, 3}})},
        {"to the left", {{3.625f, 1.25f, 0}, {0.375f, 1.25f, 0}}, Rows(1, {{1, 3}})},
        {"upwards", {{2.25f, 3.625f, 0}, {2.25f, 0.375f, 0}}, Rows(1, {{2, 1}, {2, 1}, {2, 1}})},
        // y = x - 1/8: 1/8 from the centres (k, k), 7/8 from their neighbours.
        {"a diagonal", {{0.375f, 0.25f, 0}, {3.375f, 3.25f, 0}}, Rows(0, {{0, 1}, {1, 1}, {2, 1}})},
        // Slope 1/4 from (0.25, 0.75) to (8.25, 2.75): y at the centres 0.5 + k is 0.8125 +
        // k / 4, rows 0, 1, 1, 1, 1, 2, 2, 2; the end lies on pixel (8, 2)'s diamond
        // (|8.25 - 8.5| + |2.75 - 2.5| = 1/2), which the line only touches.
        {"a shallow slope",
         {{0.25f, 0.75f, 0}, {8.25f, 2.75f, 0}},
         Rows(0, {{0, 1}, {1, 4}, {5, 3}})},
        // x + y = 1.5 runs along the edges of the diamonds of pixels (0, 0), (1, 0) and
        // (0, 1) and through no diamond's inside.
        {"along diamonds' edges", {{0, 1.5f, 0}, {1.5f, 0, 0}}, Pixels{}},
    };
    for (const Case& c : cases)
    {
        const std::vector<RasterShape> shapes = PlatformGPU::LineShapes(c.ends, 0);
        ASSERT_EQ(shapes.size(), 1u) << c.what;
        EXPECT_EQ(Covered(shapes[0]), c.pixels) << c.what;
    }
    // A strip through (4.5, 5.25), inside pixel (4, 5)'s diamond: the first line leaves it
    // out and the second draws it, so each pixel is drawn once.
    const RasterVertex first[2] = {{1.25f, 5.25f, 0}, {4.5f, 5.25f, 0}};
    const RasterVertex second[2] = {{4.5f, 5.25f, 0}, {8.25f, 5.25f, 0}};
    const Pixels a = Covered(PlatformGPU::LineShapes(first, 0)[0]);
    const Pixels b = Covered(PlatformGPU::LineShapes(second, 0)[0]);
    EXPECT_EQ(a, Rows(5, {{1, 3}}));
    EXPECT_EQ(b, Rows(5, {{4, 4}}));
    const RasterVertex same[2] = {{3, 3, 0}, {3, 3, 0}};
    EXPECT_TRUE(PlatformGPU::LineShapes(same, 0).empty()) << "a line of zero length";
    // The depth runs along the line, at each centre's projection.
    const RasterVertex ramp[2] = {{0, 0.75f, 0}, {8, 0.75f, 1}};
    EXPECT_FLOAT_EQ(PlatformGPU::LineShapes(ramp, 0)[0].Depth(3, 0), 3.5f / 8);
}
} // namespace
