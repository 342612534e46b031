// SGen4DefaultColorStateCacheKey.h: GHAL3D::SGen4DefaultColorStateCacheKey, the key of the
// default-colour cache: a sampler state's border colour (red, green, blue, alpha floats),
// compared word by word, so 0.0 and -0.0 or two NaNs of different bits are different keys.
#pragma once

#include <cstddef>

#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"
#include "tSTD/ValueTypes.h"

namespace GHAL3D
{
#pragma pack(push, 1)
struct SGen4DefaultColorStateCacheKey
{
    SColor Color;

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4DefaultColorStateCacheKey)
};
#pragma pack(pop)

static_assert(sizeof(SGen4DefaultColorStateCacheKey) == 16, "four floats");
static_assert(offsetof(SColor, alpha) == 12, "red, green, blue, alpha");
} // namespace GHAL3D
