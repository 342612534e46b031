// SGen4SamplerArrayStateCacheKey.h: GHAL3D::SGen4SamplerArrayStateCacheKey, the 68-byte key of
// the sampler-array cache: the sampler count of a shader stage (one more than the highest
// sampler number its shader declares, at most 16; 0 when it declares none) and, for each
// sampler number i, the handle of its sampler-state entry (0 for a number the shader does not
// declare; 0 beyond the count). Cleared before it is filled and compared as 17 whole words, so
// the same handles in another order are another key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"

namespace GHAL3D
{
constexpr unsigned int kGen4SamplerArrayCapacity = 16;

struct SGen4SamplerArrayStateCacheKey
{
    uint32_t Count;
    uint32_t Handle[kGen4SamplerArrayCapacity];

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4SamplerArrayStateCacheKey)
};

static_assert(sizeof(SGen4SamplerArrayStateCacheKey) == 68, "17 words");
static_assert(offsetof(SGen4SamplerArrayStateCacheKey, Handle) == 4, "");
} // namespace GHAL3D
