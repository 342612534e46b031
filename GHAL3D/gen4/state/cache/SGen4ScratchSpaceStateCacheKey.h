// SGen4ScratchSpaceStateCacheKey.h: GHAL3D::SGen4ScratchSpaceStateCacheKey, the key of the
// scratch-space cache (the unit's thread count, the per-thread scratch size in bytes and the
// unit, GEN4_FIXED_FUNCTION_UNIT: vertex shader, geometry shader, clipper, strips and fans or
// windower). The same sizes for two units are two keys, so two units never share a block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/gen4/state/processor/Gen4FixedFunctionUnit.h"
#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"

namespace GHAL3D
{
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
