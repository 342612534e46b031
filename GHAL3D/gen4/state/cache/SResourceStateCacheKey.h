// SResourceStateCacheKey.h: GHAL3D::SResourceStateCacheKey, the key of the resource cache: the
// byte size of the driver-owned buffer (the system-thread buffer) an entry makes, one word
// compared whole.
#pragma once

#include <cstdint>

#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"

namespace GHAL3D
{
struct SResourceStateCacheKey
{
    uint32_t Size; // bytes

    GFX_STATE_CACHE_KEY_EQUALITY(SResourceStateCacheKey)
};

static_assert(sizeof(SResourceStateCacheKey) == 4, "one word");
} // namespace GHAL3D
