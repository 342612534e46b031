// SGen4ViewportStateCacheKey.h: the keys of the six viewport caches of the Gen4 cache
// manager.
//
// A single-viewport key is the hardware viewport record of one viewport itself, copied from
// the software state context: the clipper's guard band (16 bytes), the strips-and-fans unit's
// viewport transform with its scissor rectangle (32 bytes) and the colour calculator's depth
// range (8 bytes). The entry's record copy holds the same bytes. Keys compare word by word,
// not as floats: 0.0 and -0.0, or two NaNs of different bits, are different keys.
//
// A viewport-array key (68 bytes, all three kinds alike) holds the viewport count (1 or 16)
// and the handles of the single-viewport entries of viewports 0 to 15 in the matching
// single-viewport cache, the first count of them filled and the rest 0.
//
// Byte-packed little-endian records, compared whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"

namespace GHAL3D
{
// Most viewports an array names.
constexpr unsigned int kGen4ViewportArrayCapacity = 16;

#pragma pack(push, 1)
// The clipper viewport record: the guard band in normalised device coordinates.
struct SGen4ClipperViewportStateCacheKey
{
    float XMinimum;
    float XMaximum;
    float YMinimum;
    float YMaximum;

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4ClipperViewportStateCacheKey)
};

// The strips-and-fans viewport record: the viewport transform and the inclusive scissor
// rectangle.
struct SGen4StripsFansViewportStateCacheKey
{
    float ScaleX;  // width * 0.5
    float ScaleY;  // height * -0.5
    float ScaleZ;  // (far - near) * 0.5
    float OffsetX; // x + width * 0.5
    float OffsetY; // y + |height| * 0.5
    float OffsetZ; // (far + near) * 0.5
    uint16_t ScissorXMinimum;
    uint16_t ScissorYMinimum;
    uint16_t ScissorXMaximum;
    uint16_t ScissorYMaximum;

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4StripsFansViewportStateCacheKey)
};

// The colour-calculator viewport record: the depth range.
struct SGen4ColorCalculatorViewportStateCacheKey
{
    float MinimumDepth;
    float MaximumDepth;

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4ColorCalculatorViewportStateCacheKey)
};

// The count and the single-viewport handles of one viewport array.
struct SGen4ViewportArrayStateCacheKeyData
{
    uint32_t Count;
    uint32_t Handle[kGen4ViewportArrayCapacity];
};

struct SGen4ClipperViewportArrayStateCacheKey : SGen4ViewportArrayStateCacheKeyData
{
    GFX_STATE_CACHE_KEY_EQUALITY(SGen4ClipperViewportArrayStateCacheKey)
};
struct SGen4StripsFansViewportArrayStateCacheKey : SGen4ViewportArrayStateCacheKeyData
{
    GFX_STATE_CACHE_KEY_EQUALITY(SGen4StripsFansViewportArrayStateCacheKey)
};
struct SGen4ColorCalculatorViewportArrayStateCacheKey : SGen4ViewportArrayStateCacheKeyData
{
    GFX_STATE_CACHE_KEY_EQUALITY(SGen4ColorCalculatorViewportArrayStateCacheKey)
};
#pragma pack(pop)

static_assert(sizeof(SGen4ClipperViewportStateCacheKey) == 16, "clipper viewport record");
static_assert(offsetof(SGen4ClipperViewportStateCacheKey, YMaximum) == 12, "");
static_assert(sizeof(SGen4StripsFansViewportStateCacheKey) == 32, "strips-and-fans viewport");
static_assert(offsetof(SGen4StripsFansViewportStateCacheKey, OffsetZ) == 20, "");
static_assert(offsetof(SGen4StripsFansViewportStateCacheKey, ScissorXMinimum) == 24, "");
static_assert(offsetof(SGen4StripsFansViewportStateCacheKey, ScissorYMaximum) == 30, "");
static_assert(sizeof(SGen4ColorCalculatorViewportStateCacheKey) == 8, "depth range");
static_assert(offsetof(SGen4ColorCalculatorViewportStateCacheKey, MaximumDepth) == 4, "");
static_assert(sizeof(SGen4ClipperViewportArrayStateCacheKey) == 68, "count and 16 handles");
static_assert(sizeof(SGen4StripsFansViewportArrayStateCacheKey) == 68, "count and 16 handles");
static_assert(sizeof(SGen4ColorCalculatorViewportArrayStateCacheKey) == 68, "");
static_assert(offsetof(SGen4ClipperViewportArrayStateCacheKey, Handle) == 4, "");
} // namespace GHAL3D
