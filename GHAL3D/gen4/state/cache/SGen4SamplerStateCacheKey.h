// SGen4SamplerStateCacheKey.h: GHAL3D::SGen4SamplerStateCacheKey, the 17-byte key of the
// sampler-state cache: the sampler-state object of a stage's sampler slot, the default-colour
// entry made for its border colour and the monochrome filter size of the software state.
//
// Layout (packed, little-endian): bytes 0-3 the sampler-state handle in the state processor's
// table; 4-7 the handle of the default-colour entry (0 = none); 8 a flag the record does not
// depend on (the state cache writes 0); 9-12 and 13-16 the monochrome filter width and
// height, written only for a sampler whose minification and magnification filters are both
// monochrome. Compared as four whole words, then byte 16 alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"

namespace GHAL3D
{
#pragma pack(push, 1)
struct SGen4SamplerStateCacheKey
{
    uint32_t SamplerStateHandle;
    uint32_t DefaultColorHandle;
    uint8_t Flag;
    uint32_t MonochromeFilterWidth;
    uint32_t MonochromeFilterHeight;

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4SamplerStateCacheKey)
};
#pragma pack(pop)

static_assert(sizeof(SGen4SamplerStateCacheKey) == 17, "the sampler key is 17 bytes");
static_assert(offsetof(SGen4SamplerStateCacheKey, DefaultColorHandle) == 4, "");
static_assert(offsetof(SGen4SamplerStateCacheKey, Flag) == 8, "");
static_assert(offsetof(SGen4SamplerStateCacheKey, MonochromeFilterWidth) == 9, "");
static_assert(offsetof(SGen4SamplerStateCacheKey, MonochromeFilterHeight) == 13, "");
} // namespace GHAL3D
