// SGen4PipelineStatePointersStateCacheKey.h: GHAL3D::SGen4PipelineStatePointersStateCacheKey,
// the key of the pipeline-state-pointers cache: the handles of the six unit-state records of
// a draw. A unit that uses no record (a geometry unit without a program, an omitted clipper
// record) has handle 0. Six whole words, so the unit getters take their fields by reference.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"

namespace GHAL3D
{
struct SGen4PipelineStatePointersStateCacheKey
{
    uint32_t VertexShaderUnitStateHandle;
    uint32_t GeometryShaderUnitStateHandle;
    uint32_t ClipperUnitStateHandle;
    uint32_t StripsFansUnitStateHandle;
    uint32_t WindowerUnitStateHandle;
    uint32_t ColorCalculatorUnitStateHandle;

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4PipelineStatePointersStateCacheKey)
};

static_assert(sizeof(SGen4PipelineStatePointersStateCacheKey) == 24, "six handles");
static_assert(offsetof(SGen4PipelineStatePointersStateCacheKey, GeometryShaderUnitStateHandle) == 4,
              "");
static_assert(offsetof(SGen4PipelineStatePointersStateCacheKey, ClipperUnitStateHandle) == 8, "");
static_assert(offsetof(SGen4PipelineStatePointersStateCacheKey, ColorCalculatorUnitStateHandle) ==
                  20,
              "");
} // namespace GHAL3D
