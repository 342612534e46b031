// SGen6VertexShaderKernelProgramCacheKey.h: GHAL3D::SGen6VertexShaderKernelProgramCacheKey, the
// one-word vertex-shader kernel key of the newer render-core families: the handle of the bound
// vertex shader and nothing else. Nothing builds one yet, and no vertex stage decomposer takes
// it (a key of one word behind the three-word key type would be read past its end).
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"

namespace GHAL3D
{
struct SGen6VertexShaderKernelProgramCacheKey
{
    uint32_t VertexShaderHandle;

    uint32_t GetVertexShaderHandle() const { return VertexShaderHandle; }
    void SetVertexShaderHandle(uint32_t handle) { VertexShaderHandle = handle; }
    uint32_t GetHandle() const { return VertexShaderHandle; }

    GFX_STATE_CACHE_KEY_EQUALITY(SGen6VertexShaderKernelProgramCacheKey)
};

static_assert(sizeof(SGen6VertexShaderKernelProgramCacheKey) == 4, "the Gen6 VS key is one word");
static_assert(offsetof(SGen6VertexShaderKernelProgramCacheKey, VertexShaderHandle) == 0,
              "the shader handle is the key");
} // namespace GHAL3D
