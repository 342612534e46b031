// SGen4SystemInstructionPointerCacheKey.h: GHAL3D::SGen4SystemInstructionPointerCacheKey, the
// key of the system-instruction-pointer cache: the handle of the system-instruction kernel
// entry whose place the command carries, one word compared whole.
#pragma once

#include <cstdint>

#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"

namespace GHAL3D
{
struct SGen4SystemInstructionPointerCacheKey
{
    uint32_t KernelHandle;

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4SystemInstructionPointerCacheKey)
};

static_assert(sizeof(SGen4SystemInstructionPointerCacheKey) == 4, "one word");
} // namespace GHAL3D
