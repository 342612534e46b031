// SGen4SystemInstructionKernelProgramCacheKey.h: GHAL3D::
// SGen4SystemInstructionKernelProgramCacheKey, the key of the system-instruction kernel cache:
// the GEN4_SIP_HANDLE of the wanted system routine, one word compared whole.
#pragma once

#include <cstdint>

#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"

namespace GHAL3D
{
struct SGen4SystemInstructionKernelProgramCacheKey
{
    uint32_t SystemRoutine; // GEN4_SIP_HANDLE

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4SystemInstructionKernelProgramCacheKey)
};

static_assert(sizeof(SGen4SystemInstructionKernelProgramCacheKey) == 4, "one word");
} // namespace GHAL3D
