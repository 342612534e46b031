// GpuSurfaceLayout.h: where the stand-in GPU finds a pixel of a surface in memory: the tile
// layouts a surface's rows may lie in, and the places of a sampled surface's levels, cube faces
// and slices among its rows. Private to Platform/GPU; plain values only, so the sampler, the
// render-target writes and the depth buffer share it.
//
// Tiling. A linear surface keeps row y at y x pitch from its base. A tiled surface is a grid
// of 4,096-byte tiles counted from its base, a row of pitch / tile-width tiles after another:
//   X tiles: 8 rows of 512 bytes, stored one row after the other;
//   Y tiles: 32 rows of 128 bytes, stored as eight columns 16 bytes wide, each column's 32 rows
//            one after the other (512 bytes a column).
// A tiled surface's pitch is a whole number of tiles, and its rows take whole rows of tiles.
//
// Levels (the layout the texture upload writes, the GPU's mip-map layout). With W, H, D the
// size of level 0, Wn = max(1, W >> n) (Hn, Dn alike), even(n) n rounded up to an even number
// and round4(n) up to a multiple of 4:
//   1D and 2D: level 0 at (0, 0), level 1 at (0, even(H)), level n >= 2 at
//     x = round4(W >> 1), y = even(H) + the sum of even(Hk) for 2 <= k < n;
//   cube: face f is a block of even(H) + even(H >> 1) + 22 rows from row f x block, with the
//     2D layout inside it;
//   3D: the levels one below the other, level n ceil(Dn / 2^n) x even(Hn) rows high; slice s
//     of level n at x = (s mod 2^n) x round4(Wn), y = the rows of the levels above +
//     (s >> n) x even(Hn).
#pragma once

#include <cstdint>

namespace PlatformGPU
{
enum : uint32_t
{
    kTilingLinear = 0,
    kTilingX = 1,
    kTilingY = 2,
};

// The surface types of a surface-state record (dword 0 bits 31:29).
enum : uint32_t
{
    kSurface1D = 0,
    kSurface2D = 1,
    kSurface3D = 2,
    kSurfaceCube = 3,
};

// Bytes a row of tiles is wide per tile (0 for linear) and the rows a tile holds (1 for
// linear).
uint32_t TileWidthBytes(uint32_t tiling);
uint32_t TileRows(uint32_t tiling);
// The tiling of a surface-state record's dword 3 (bit 1 tiled, bit 0 the tile walk: 0 X, 1 Y)
// and of a depth-buffer command's dword 1 (bit 27 tiled, bit 26 the walk).
uint32_t SurfaceStateTiling(uint32_t dw3);
uint32_t DepthBufferTiling(uint32_t dw1);
const char* TilingName(uint32_t tiling);

// Whether a pitch suits the tiling: any for linear, whole tiles otherwise.
bool PitchFitsTiling(uint32_t tiling, uint32_t pitch);
// The byte offset from the surface's base of byte `xBytes` of row `y` (xBytes below the pitch).
uint64_t PixelOffset(uint32_t tiling, uint32_t pitch, uint64_t xBytes, uint32_t y);
// Bytes from the base that rows 0 to rows - 1, `rowBytes` of each, cover (rows > 0).
uint64_t RowsExtent(uint32_t tiling, uint32_t pitch, uint32_t rows, uint64_t rowBytes);

// A size halved `level` times, at least 1.
uint32_t LevelSize(uint32_t size, uint32_t level);

// Where a level lies among the surface's pixels: its upper-left pixel (of face 0 or slice 0)
// and its size.
struct LevelPlace
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
};
// Level `level` of a surface of `type` whose level 0 is width x height x depth (depth 1 but
// for 3D).
LevelPlace PlaceOfLevel(uint32_t type, uint32_t width, uint32_t height, uint32_t depth,
                        uint32_t level);
// The offset of cube face `face` or of 3D slice `slice` of a level from the level's place.
uint32_t CubeFaceRows(uint32_t height);
void SliceOffset(const LevelPlace& place, uint32_t level, uint32_t slice, uint32_t& x, uint32_t& y);
// The pixels a surface's `levels` levels (all faces, all slices) span: the widest row and the
// rows.
void LayoutExtent(uint32_t type, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                  uint32_t& columns, uint32_t& rows);
} // namespace PlatformGPU
