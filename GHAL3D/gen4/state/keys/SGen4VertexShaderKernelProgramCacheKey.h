// SGen4VertexShaderKernelProgramCacheKey.h: GHAL3D::SGen4VertexShaderKernelProgramCacheKey, the
// 12-byte key of the vertex-shader kernel: the bound vertex shader, the state outside the shader
// that changes its code, and where the fixed vertex layout delivers position and point size when
// no vertex shader is bound. The state cache writes it, hashes its 3 words and compares it
// whole; the vertex-shader kernel program reads it. Every bit not named below is 0.
//
// Layout (little-endian):
//   bytes 0-3   the vertex-shader handle (0 when none is bound);
//   byte 4      SNonOrthogonalState: bit 0 DefaultDepthOverrideEnable, 1 ClampPointWidthEnable,
//               2 ClipperTrivialRejectWaEnable, 3 ClipperTrivialRejectPartialWaEnable,
//               4 PassThroughPrimitiveId, 5 WriteVertexHeaderEnable,
//               6 VertexPositionScreenSpaceEnable;
//   bytes 5-7   zero;
//   bytes 8-11  SPreUnitOutput: bits 0-5 NumVertexElementsDelivered, 6-11
//               PositionVertexElementOffset, 12-17 PointSizeVertexElementOffset. The setters
//               ignore values above 34; offset 34 means the layout has no such element.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/gen4/state/keys/Gen4KernelKeyBits.h"
#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"

namespace GHAL3D
{
struct SGen4VertexShaderKernelProgramCacheKey
{
    // The offset of an element the vertex layout does not have.
    static constexpr unsigned int NO_VERTEX_ELEMENT = 34;

    struct SNonOrthogonalState
    {
        uint8_t Value;

#define GFX_VS_KEY_FLAG(name, bit)                                                                 \
    constexpr bool Get##name() const                                                               \
    {                                                                                              \
        return KernelKeyBits::Get(Value, bit, 1) != 0;                                             \
    }                                                                                              \
    void Set##name(bool enable)                                                                    \
    {                                                                                              \
        Value = static_cast<uint8_t>(KernelKeyBits::Put(Value, bit, 1, enable ? 1u : 0u));         \
    }

        GFX_VS_KEY_FLAG(DefaultDepthOverrideEnable, 0)
        GFX_VS_KEY_FLAG(ClampPointWidthEnable, 1)
        GFX_VS_KEY_FLAG(ClipperTrivialRejectWaEnable, 2)
        GFX_VS_KEY_FLAG(ClipperTrivialRejectPartialWaEnable, 3)
        GFX_VS_KEY_FLAG(PassThroughPrimitiveId, 4)
        GFX_VS_KEY_FLAG(WriteVertexHeaderEnable, 5)
        GFX_VS_KEY_FLAG(VertexPositionScreenSpaceEnable, 6)
#undef GFX_VS_KEY_FLAG
    };

    struct SPreUnitOutput
    {
        uint32_t Value;

#define GFX_VS_KEY_OFFSET(name, shift)                                                             \
    constexpr unsigned int Get##name() const                                                       \
    {                                                                                              \
        return KernelKeyBits::Get(Value, shift, 6);                                                \
    }                                                                                              \
    void Set##name(unsigned int value)                                                             \
    {                                                                                              \
        if (value <= NO_VERTEX_ELEMENT)                                                            \
        {                                                                                          \
            Value = KernelKeyBits::Put(Value, shift, 6, value);                                    \
        }                                                                                          \
    }

        GFX_VS_KEY_OFFSET(NumVertexElementsDelivered, 0)
        GFX_VS_KEY_OFFSET(PositionVertexElementOffset, 6)
        GFX_VS_KEY_OFFSET(PointSizeVertexElementOffset, 12)
#undef GFX_VS_KEY_OFFSET
    };

    uint32_t VertexShaderHandle;
    SNonOrthogonalState NonOrthogonalState;
    uint8_t Reserved[3];
    SPreUnitOutput PreUnitOutput;

    // The API shader the kernel was compiled from: the key's first word.
    unsigned int GetShaderHandle() const
    {
        return VertexShaderHandle;
    }

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4VertexShaderKernelProgramCacheKey)
};

static_assert(sizeof(SGen4VertexShaderKernelProgramCacheKey) == 12, "the VS key is 12 bytes");
static_assert(offsetof(SGen4VertexShaderKernelProgramCacheKey, VertexShaderHandle) == 0,
              "the shader handle opens the key");
static_assert(offsetof(SGen4VertexShaderKernelProgramCacheKey, NonOrthogonalState) == 4,
              "the non-orthogonal state is byte 4");
static_assert(offsetof(SGen4VertexShaderKernelProgramCacheKey, PreUnitOutput) == 8,
              "the vertex layout is at byte 8");
} // namespace GHAL3D
