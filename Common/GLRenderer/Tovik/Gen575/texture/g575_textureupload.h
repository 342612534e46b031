// g575_textureupload.h: texture upload: the GPU's mip-map layouts (two-dimensional, cube map,
// three-dimensional) and tilings, the choice of backing, the mapped header's level entries
// and blit lists, and the copy (or conversion through the host pixel library) of every changed
// level into the staging data, from which the kernel moves the levels into the tiled surface.
//
// A full load (dirty bits 0 or 1) rewrites the mapped header and uploads every level in the
// load masks; a partial load (bit 2) uploads the levels both in a load mask and in the
// record's dirty-level mask. A load that fails keeps dirty bits 0-2 so the next one tries again.
#pragma once

#include <atomic>
#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "tSTD/Export.h"

struct GLDContextRec;
struct GLDSharedRec;

// The process-wide source of unique texture ids. Each time a texture's storage is defined anew
// it takes the next value; after the largest positive value the count restarts at 1. It is
// advanced only by atomic read-modify-writes, so loads in different share groups never draw the
// same id.
extern std::atomic<uint64_t> gUniqueTextureId;
uint64_t g575NextUniqueTextureId();

// Tilings of standard and out-of-line surfaces.
enum : uint32_t
{
    kG575TilingX = 2, // 512-byte pitch granularity, 8 rows per 4,096-byte tile
    kG575TilingY = 3, // 128-byte granularity, 32 rows per tile
};
constexpr uint32_t kG575TileBytes = 4096;

// The tiling of a data type: X for the two whose hardware surface format is 0, else Y.
uint32_t g575TextureTiling(uint32_t dataType);
// Pitch in tiles of a surface row of `rowBytes`, in a tiling.
uint32_t g575PitchInTiles(uint32_t rowBytes, uint32_t tiling);
uint32_t g575PitchBytes(uint32_t pitchInTiles, uint32_t tiling);
// Bytes of a surface of `rows` rows (rounded up to whole tiles).
uint64_t g575SurfaceBytes(uint32_t pitchInTiles, uint32_t rows, uint32_t tiling);

// Rows and width of a surface holding levels 0..levels-1 (relative to the first) of a texture
// whose first level is W x H x D (texels, or blocks when compressed) in the layout of its kind.
struct G575SurfaceSize
{
    uint32_t width;
    uint32_t rows;
};
G575SurfaceSize g575SurfaceLayout(uint32_t width, uint32_t height, uint32_t depth, uint32_t faces,
                                  uint32_t levels, bool compressed);

// The place of a level (relative to the first) in the surface: for three-dimensional textures
// (D > 1) slice `sliceOrFace` of it, for cube maps (cube) the level in face `sliceOrFace`'s
// block. `face` is not read.
void glrLevelOffsetXY(uint32_t width, uint32_t height, uint32_t depth, bool compressed, bool cube,
                      uint32_t face, uint32_t level, uint32_t sliceOrFace, uint32_t* x,
                      uint32_t* y);
// The surface size of a cube map: W rounded up to a multiple of 4, and the block of every face
// stacked `faces` times.
void glrComputeCubeWidthHeight(uint32_t* width, uint32_t* height, uint32_t faces, bool compressed);
// One blit per face, level and slice of levels first..last; 0 when first > last.
uint32_t numberOfBlitTransfers(uint32_t depth, uint32_t first, uint32_t last, uint32_t faces);

// Loads the texture of the share group as its dirty flags ask: 1 loaded (or nothing to do), 0
// failed.
int glrLoadShrSysTexture(GLDSharedRec* shared, GLDTextureRec* texture, uint32_t flags);
// The context's load of a texture: submits the command buffer first when the texture's object
// is in use elsewhere and storage or levels change, so the kernel sees the pending uses.
int glrLoadSysTexture(GLDContextRec* ctx, GLDTextureRec* texture);

extern "C"
{
    // The host's load of a texture, under the share group's mutex: 1 or 0.
    GFX_EXPORT int32_t gldLoadTexture(GLDSharedRec* shared, GLDTextureRec* texture);
}
