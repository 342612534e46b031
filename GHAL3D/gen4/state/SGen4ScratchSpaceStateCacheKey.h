// SGen4ScratchSpaceStateCacheKey.h: GHAL3D::SGen4ScratchSpaceStateCacheKey, the key of the
// scratch-space cache (the unit's thread count, the per-thread scratch size in bytes and the
// unit), and GHAL3D::GEN4_FIXED_FUNCTION_UNIT, the units whose kernels spill into scratch
// space. The same sizes for two units are two keys, so two units never share a block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/gen4/state/SStateCacheKey.h"

namespace GHAL3D
{
enum GEN4_FIXED_FUNCTION_UNIT : uint32_t
{
    GEN4_FIXED_FUNCTION_UNIT_VERTEX_SHADER = 0,
    GEN4_FIXED_FUNCTION_UNIT_GEOMETRY_SHADER = 1,
    GEN4_FIXED_FUNCTION_UNIT_CLIPPER = 2,
    GEN4_FIXED_FUNCTION_UNIT_STRIPS_FANS = 3,
    GEN4_FIXED_FUNCTION_UNIT_WINDOWER = 4,
};

#pragma pack(push, 1)
struct SGen4ScratchSpaceStateCacheKey
{
    uint32_t ThreadCount;
    uint32_t PerThreadSize; // bytes
    GEN4_FIXED_FUNCTION_UNIT Unit;

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4ScratchSpaceStateCacheKey)
};
#pragma pack(pop)

static_assert(sizeof(SGen4ScratchSpaceStateCacheKey) == 12, "three words");
static_assert(offsetof(SGen4ScratchSpaceStateCacheKey, Unit) == 8, "");
} // namespace GHAL3D
