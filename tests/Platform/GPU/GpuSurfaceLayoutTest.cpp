// GpuSurfaceLayoutTest.cpp: where the stand-in GPU finds a surface's pixels: the X and Y tile
// layouts against offsets worked out by hand, the places of levels, cube faces and 3D slices
// against the texture upload's examples, and the render-target, blending and depth paths
// storing into tiled memory.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/GPU/GpuColourCalculator.h"
#include "Platform/GPU/GpuDepthStencil.h"
#include "Platform/GPU/GpuPixels.h"
#include "Platform/GPU/GpuSurfaceLayout.h"

namespace
{
using namespace PlatformGPU;

// Byte b of row y of a tiled surface by hand: X tiles are 8 rows of 512 bytes one after the
// other, Y tiles eight 16-byte columns of 32 rows; tiles run along a row of tiles first.
uint64_t ByHand(uint32_t tiling, uint32_t pitch, uint64_t b, uint32_t y)
{
    if (tiling == kTilingX)
    {
        return ((y / 8) * (pitch / 512) + b / 512) * 4096 + (y % 8) * 512 + b % 512;
    }
    return ((y / 32) * (pitch / 128) + b / 128) * 4096 + (b % 128 / 16) * 512 + (y % 32) * 16 +
           b % 16;
}
} // namespace

TEST(GpuSurfaceLayout, TiledOffsetsFollowTheTileLayouts)
{
    struct Case
    {
        uint32_t tiling, pitch;
        uint64_t b;
        uint32_t y;
        uint64_t offset;
    };
    const Case cases[] = {
        {kTilingLinear, 100, 12, 3, 312},
        {kTilingX, 1024, 0, 0, 0},
        {kTilingX, 1024, 511, 7, 7 * 512 + 511},
        {kTilingX, 1024, 512, 0, 4096},       // the next tile along the row
        {kTilingX, 1024, 4, 8, 2 * 4096 + 4}, // the next row of tiles
        {kTilingY, 256, 15, 0, 15},
        {kTilingY, 256, 16, 0, 512}, // the next column
        {kTilingY, 256, 0, 31, 31 * 16},
        {kTilingY, 256, 127, 31, 4095}, // the tile's last byte
        {kTilingY, 256, 128, 0, 4096},
        {kTilingY, 256, 130, 33, 3 * 4096 + 16 + 2},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PixelOffset(c.tiling, c.pitch, c.b, c.y), c.offset)
            << TilingName(c.tiling) << " byte " << c.b << " of row " << c.y;
    }
    // Every byte of two rows of tiles lands once, where the rule puts it.
    for (uint32_t tiling : {kTilingX, kTilingY})
    {
        const uint32_t pitch = 2 * TileWidthBytes(tiling);
        const uint32_t rows = 2 * TileRows(tiling);
        std::vector<int> hits(uint64_t(pitch) * rows, 0);
        for (uint32_t y = 0; y < rows; ++y)
        {
            for (uint32_t b = 0; b < pitch; ++b)
            {
                const uint64_t at = PixelOffset(tiling, pitch, b, y);
                ASSERT_EQ(at, ByHand(tiling, pitch, b, y));
                ASSERT_LT(at, hits.size());
                ++hits[at];
            }
        }
        EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), int(hits.size())) << TilingName(tiling);
    }
    // A tiled surface's rows take whole rows of tiles; its pitch whole tiles.
    EXPECT_EQ(RowsExtent(kTilingLinear, 100, 3, 40), 240u);
    EXPECT_EQ(RowsExtent(kTilingX, 1024, 9, 40), 16u * 1024);
    EXPECT_EQ(RowsExtent(kTilingY, 128, 1, 40), 32u * 128);
    EXPECT_TRUE(PitchFitsTiling(kTilingLinear, 100));
    EXPECT_FALSE(PitchFitsTiling(kTilingX, 256));
    EXPECT_TRUE(PitchFitsTiling(kTilingY, 256));
    // The record bits: surface state dword 3 bit 1 tiled, bit 0 the walk; the depth buffer
    // command's dword 1 bits 27 and 26.
    EXPECT_EQ(SurfaceStateTiling(0x3), kTilingY);
    EXPECT_EQ(SurfaceStateTiling(0x2), kTilingX);
    EXPECT_EQ(SurfaceStateTiling(0x1), kTilingLinear);
    EXPECT_EQ(DepthBufferTiling(3u << 26), kTilingY);
    EXPECT_EQ(DepthBufferTiling(2u << 26), kTilingX);
}

TEST(GpuSurfaceLayout, LevelsFacesAndSlicesLieWhereTheUploadPutsThem)
{
    // 2D 64 x 64: level 1 at (0, 64), level 3 at (32, 64 + 16), level 4 at (32, 88).
    struct Case
    {
        uint32_t type, width, height, depth, level;
        uint32_t x, y, w, h;
    };
    const Case cases[] = {
        {kSurface2D, 64, 64, 1, 1, 0, 64, 32, 32}, {kSurface2D, 64, 64, 1, 2, 32, 64, 16, 16},
        {kSurface2D, 64, 64, 1, 3, 32, 80, 8, 8},  {kSurface2D, 64, 64, 1, 4, 32, 88, 4, 4},
        {kSurface2D, 5, 3, 1, 1, 0, 4, 2, 1},      {kSurfaceCube, 32, 32, 1, 2, 16, 32, 8, 8},
        {kSurface3D, 16, 16, 4, 1, 0, 64, 8, 8},
    };
    for (const Case& c : cases)
    {
        const LevelPlace p = PlaceOfLevel(c.type, c.width, c.height, c.depth, c.level);
        EXPECT_EQ(p.x, c.x) << c.type << " level " << c.level;
        EXPECT_EQ(p.y, c.y) << c.type << " level " << c.level;
        EXPECT_EQ(p.width, c.w);
        EXPECT_EQ(p.height, c.h);
    }
    uint32_t columns = 0, rows = 0;
    // 100 x 60, seven levels: the upload's surface is 60 + max(30, 16 + 8 + 4 + 2 + 2) = 92
    // rows; the last level (1 x 1 at row 60 + 16 + 8 + 4 + 2) ends in row 90.
    LayoutExtent(kSurface2D, 100, 60, 1, 7, columns, rows);
    EXPECT_EQ(rows, 91u);
    EXPECT_EQ(columns, 100u);
    // A 32 x 32 cube face is a block of 32 + 16 + 22 = 70 rows; the last face's levels end 48
    // rows into its block.
    EXPECT_EQ(CubeFaceRows(32), 70u);
    LayoutExtent(kSurfaceCube, 32, 32, 1, 6, columns, rows);
    EXPECT_EQ(rows, 5u * 70 + 48);
    // 3D 16 x 16 x 4, two levels: level 0 is 4 x 16 rows, level 1 (8 x 8 x 2) its two slices
    // side by side in 8 rows: slice 1 at x 8.
    LayoutExtent(kSurface3D, 16, 16, 4, 2, columns, rows);
    EXPECT_EQ(rows, 72u);
    EXPECT_EQ(columns, 16u);
    uint32_t sx = 0, sy = 0;
    SliceOffset(PlaceOfLevel(kSurface3D, 16, 16, 4, 0), 0, 3, sx, sy);
    EXPECT_EQ(sx, 0u);
    EXPECT_EQ(sy, 48u);
    SliceOffset(PlaceOfLevel(kSurface3D, 16, 16, 4, 1), 1, 1, sx, sy);
    EXPECT_EQ(sx, 8u);
    EXPECT_EQ(sy, 0u);
}

TEST(GpuSurfaceLayout, PixelAndDepthWritesLandInTheirTiles)
{
    for (uint32_t tiling : {kTilingX, kTilingY})
    {
        SCOPED_TRACE(TilingName(tiling));
        std::vector<uint8_t> memory(2 * 4096, 0);
        Surface s;
        s.type = kSurface2D;
        s.format = 192; // B8G8R8A8
        s.width = 40;
        s.height = 8;
        s.pitch = 2 * TileWidthBytes(tiling);
        s.bytesPerPixel = 4;
        s.tiling = tiling;
        s.bytes = memory.data();
        s.size = memory.size();
        const float rgba[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        std::string error;
        ASSERT_TRUE(StorePixel(s, 35, 5, rgba, error)) << error;
        uint32_t word = 0;
        std::memcpy(&word, memory.data() + ByHand(tiling, s.pitch, 35 * 4, 5), 4);
        EXPECT_EQ(word, 0xFFFF0000u);
        float back[4] = {};
        ASSERT_TRUE(LoadPixel(s, 35, 5, back, error)) << error;
        EXPECT_EQ(back[0], 1.0f);
        EXPECT_EQ(back[3], 1.0f);

        // A 32-bit float depth buffer in the same tiling.
        std::vector<uint8_t> depth(2 * 4096, 0);
        DepthStencilState state;
        state.depthTest = true; // function 0: always
        state.depthWrite = true;
        state.buffer.format = DepthFormat::D32F;
        state.buffer.bytes = depth.data();
        state.buffer.size = depth.size();
        state.buffer.pitch = s.pitch;
        state.buffer.width = 40;
        state.buffer.height = 8;
        state.buffer.tiling = tiling;
        bool pass = false;
        ASSERT_TRUE(DepthStencilPixel(state, 33, 6, 0.75f, false, pass, error)) << error;
        EXPECT_TRUE(pass);
        float stored = 0.0f;
        std::memcpy(&stored, depth.data() + ByHand(tiling, s.pitch, 33 * 4, 6), 4);
        EXPECT_EQ(stored, 0.75f);
    }
}
