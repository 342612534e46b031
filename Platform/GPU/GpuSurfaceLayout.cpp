// GpuSurfaceLayout.cpp: tile addressing and the level layout of sampled surfaces.
#include "Platform/GPU/GpuSurfaceLayout.h"

namespace PlatformGPU
{
namespace
{
// Plain integer arithmetic, with no stored state, that finds pixels in a surface. One group of
// functions works in bytes: tiling codes are decoded from record dwords, and PixelOffset and
// RowsExtent turn a byte column and a row into an offset or a size. The other group works in
// pixels: PlaceOfLevel locates a level, SliceOffset steps to a slice within it, and LayoutExtent
// walks the levels for the overall span. A pixel column must therefore be scaled to bytes before
// it goes to PixelOffset.
constexpr uint64_t kTileBytes = 4096;

uint32_t Even(uint32_t n)
{
    return (n + 1) & ~1u;
}

uint32_t Round4(uint32_t n)
{
    return (n + 3) & ~3u;
}

// Slices of level n of a 3D surface side by side in one row (2^n, kept inside 32 bits).
uint32_t SlicesPerRow(uint32_t level)
{
    // Shifting a 32-bit value by 32 or more is undefined, so deep levels stay at the top bit.
    return level >= 31 ? 0x80000000u : 1u << level;
}

uint32_t Rows3D(uint32_t height, uint32_t depth, uint32_t level)
{
    const uint32_t per = SlicesPerRow(level);
    const uint32_t slices = LevelSize(depth, level);
    // The division rounds up so a part-filled row of slices still takes full height: height 10,
    // depth 9 at level 1 is 4 slices, 2 a row, so 2 x 6 = 12 rows.
    return Even(LevelSize(height, level)) * ((slices + per - 1) / per);
}
} // namespace

uint32_t TileWidthBytes(uint32_t tiling)
{
    return tiling == kTilingX ? 512 : tiling == kTilingY ? 128 : 0;
}

uint32_t TileRows(uint32_t tiling)
{
    return tiling == kTilingX ? 8 : tiling == kTilingY ? 32 : 1;
}

uint32_t SurfaceStateTiling(uint32_t dw3)
{
    return (dw3 & 2) == 0 ? kTilingLinear : (dw3 & 1) != 0 ? kTilingY : kTilingX;
}

uint32_t DepthBufferTiling(uint32_t dw1)
{
    return (dw1 >> 27 & 1) == 0 ? kTilingLinear : (dw1 >> 26 & 1) != 0 ? kTilingY : kTilingX;
}

const char* TilingName(uint32_t tiling)
{
    return tiling == kTilingX ? "X-tiled" : tiling == kTilingY ? "Y-tiled" : "linear";
}

bool PitchFitsTiling(uint32_t tiling, uint32_t pitch)
{
    const uint32_t tile = TileWidthBytes(tiling);
    // Linear returns before the modulo by 0; a pitch of 0 needs its own test because 0 % tile
    // would pass.
    return tile == 0 || (pitch != 0 && pitch % tile == 0);
}

uint64_t PixelOffset(uint32_t tiling, uint32_t pitch, uint64_t xBytes, uint32_t y)
{
    switch (tiling)
    {
    case kTilingX:
    {
        const uint64_t tile = uint64_t(y / 8) * (pitch / 512) + xBytes / 512;
        // With pitch 1024, byte 600 of row 9 is in tile 1 x 2 + 1 = 3, at 12288 + 512 + 88 =
        // 12888.
        return tile * kTileBytes + uint64_t(y % 8) * 512 + xBytes % 512;
    }
    case kTilingY:
    {
        const uint64_t tile = uint64_t(y / 32) * (pitch / 128) + xBytes / 128;
        // With pitch 256, byte 150 of row 33 is in tile 3, column 1, row 1: 12288 + 512 + 16 + 6 =
        // 12822.
        return tile * kTileBytes + (xBytes % 128 / 16) * 512 + uint64_t(y % 32) * 16 + xBytes % 16;
    }
    default:
        return uint64_t(y) * pitch + xBytes;
    }
}

uint64_t RowsExtent(uint32_t tiling, uint32_t pitch, uint32_t rows, uint64_t rowBytes)
{
    if (tiling == kTilingLinear)
    {
        // The last row counts only its used bytes, not the full pitch.
        return uint64_t(rows - 1) * pitch + rowBytes;
    }
    const uint64_t tileRows = TileRows(tiling);
    return (uint64_t(rows) + tileRows - 1) / tileRows * tileRows * pitch;
}

uint32_t LevelSize(uint32_t size, uint32_t level)
{
    const uint32_t v = level >= 32 ? 0 : size >> level;
    return v != 0 ? v : 1;
}

LevelPlace PlaceOfLevel(uint32_t type, uint32_t width, uint32_t height, uint32_t depth,
                        uint32_t level)
{
    LevelPlace p;
    p.width = LevelSize(width, level);
    p.height = LevelSize(height, level);
    if (type == kSurface3D)
    {
        p.depth = LevelSize(depth, level);
        for (uint32_t k = 0; k < level; ++k)
        {
            p.y += Rows3D(height, depth, k);
        }
        return p;
    }
    if (level == 0)
    {
        return p;
    }
    p.y = Even(height);
    if (level == 1)
    {
        return p;
    }
    // For 64 x 32, level 2 lands at (32, 32), right of level 1, and level 3 at (32, 40).
    p.x = Round4(width >> 1);
    for (uint32_t k = 2; k < level; ++k)
    {
        p.y += Even(LevelSize(height, k));
    }
    return p;
}

uint32_t CubeFaceRows(uint32_t height)
{
    return Even(height) + Even(height >> 1) + 22;
}

void SliceOffset(const LevelPlace& place, uint32_t level, uint32_t slice, uint32_t& x, uint32_t& y)
{
    const uint32_t per = SlicesPerRow(level);
    x = (slice % per) * Round4(place.width);
    y = (slice / per) * Even(place.height);
}

void LayoutExtent(uint32_t type, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                  uint32_t& columns, uint32_t& rows)
{
    columns = 0;
    rows = 0;
    for (uint32_t n = 0; n < levels; ++n)
    {
        const LevelPlace p = PlaceOfLevel(type, width, height, depth, n);
        uint32_t right = p.x + p.width;
        uint32_t bottom = p.y + p.height;
        if (type == kSurface3D)
        {
            uint32_t sx = 0, sy = 0;
            SliceOffset(p, n, p.depth - 1, sx, sy);
            const uint32_t per = SlicesPerRow(n);
            // The last slice may sit in a part-filled row, so its x can't give the width: 3 slices
            // at 2 a row end in column 0.
            const uint32_t across = p.depth < per ? p.depth : per;
            right = (across - 1) * Round4(p.width) + p.width;
            bottom = p.y + sy + p.height;
        }
        columns = right > columns ? right : columns;
        rows = bottom > rows ? bottom : rows;
    }
    if (type == kSurfaceCube)
    {
        // The loop measured face 0 only; the sixth face starts five blocks further down.
        rows += 5 * CubeFaceRows(height);
    }
}
} // namespace PlatformGPU
