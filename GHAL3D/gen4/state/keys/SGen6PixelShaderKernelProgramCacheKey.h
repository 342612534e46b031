// SGen6PixelShaderKernelProgramCacheKey.h: GHAL3D::SGen6PixelShaderKernelProgramCacheKey, the
// 20-byte pixel-shader kernel key of render-core families 8 and 9: the flat, bit-packed
// counterpart of SGen4PixelShaderKernelProgramCacheKey with only the fields those families
// need. Nothing builds one yet; the pixel stage decomposer refuses it, and the fog code of
// those families reads it.
//
// Layout (little-endian; bit n of byte b is bit 8b + n of the key):
//   bytes 0-3     the pixel-shader handle;
//   bytes 4-5     ChromaKeyEnable(s), bit s;
//   byte 6        bits 0-3 DefaultColorInterpolationMode, 4-7 DefaultFogInterpolationMode;
//   byte 7        bits 0-3 DefaultTextureCoordinateInterpolationMode, 4-7 reserved;
//   bytes 8-11    ChromaKeyMode(s), 2 bits at 2s;
//   bytes 12-13   ColorSpaceConversionMode(s), bit s; bytes 14-15 reserved;
//   byte 16       bit 0 FogEnable, 1-2 FogFunction, 3-4 FogSource, 5-7 the low bits of
//                 FogSourceIndex;
//   byte 17       bits 0-1 the high bits of FogSourceIndex, 2-3 FogSourceChannel, 4-7
//                 ColorSpaceConversionEnable(0..3);
//   byte 18       ColorSpaceConversionEnable(4..11);
//   byte 19       bits 0-3 ColorSpaceConversionEnable(12..15), 4 IsClearPrimitive, 5-7
//                 reserved.
//
// Every setter masks its value to the field's width (the mode setters too, so a mode out of
// range never reaches a neighbouring sampler's bits); the fog-source-index setter ignores a
// value above 31. The per-sampler setters ignore a sampler above 15 and the getters answer 0
// for it. Two keys are equal when all 20 bytes are, reserved bits included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/gen4/state/keys/Gen4KernelKeyBits.h"
#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"
#include "GHAL3D/shader/CShaderDecl.h"

namespace GHAL3D
{
enum RENDERSTATE_FOG_FUNCTION : uint32_t;
enum RENDERSTATE_FOG_SOURCE : uint32_t;
enum SAMPLER_CHROMAKEY_MODE : uint32_t;
enum SAMPLER_COLOR_SPACE_CONVERSION_MODE : uint32_t;

#define GFX_PS6_KEY_FIELD(name, type, bit, width)                                                  \
    type Get##name() const                                                                         \
    {                                                                                              \
        return static_cast<type>(KernelKeyBits::Get(Word, bit, width));                            \
    }                                                                                              \
    void Set##name(type value)                                                                     \
    {                                                                                              \
        KernelKeyBits::Put(Word, bit, width, static_cast<uint32_t>(value));                        \
    }
#define GFX_PS6_KEY_SAMPLER_FIELD(name, type, bit, width)                                          \
    type Get##name(unsigned int s) const                                                           \
    {                                                                                              \
        return static_cast<type>(                                                                  \
            s < MAX_SAMPLERS ? KernelKeyBits::Get(Word, bit + width * s, width) : 0u);             \
    }                                                                                              \
    void Set##name(unsigned int s, type value)                                                     \
    {                                                                                              \
        if (s < MAX_SAMPLERS)                                                                      \
        {                                                                                          \
            KernelKeyBits::Put(Word, bit + width * s, width, static_cast<uint32_t>(value));        \
        }                                                                                          \
    }

struct SGen6PixelShaderKernelProgramCacheKey
{
    static constexpr unsigned int MAX_SAMPLERS = 16;

    uint32_t Word[5];

    uint32_t GetPixelShaderHandle() const { return Word[0]; }
    void SetPixelShaderHandle(uint32_t handle) { Word[0] = handle; }
    uint32_t GetHandle() const { return Word[0]; }

    GFX_PS6_KEY_SAMPLER_FIELD(ChromaKeyEnable, bool, 32, 1)
    GFX_PS6_KEY_FIELD(DefaultColorInterpolationMode, SHADER_INTERPOLATION_MODE, 48, 4)
    GFX_PS6_KEY_FIELD(DefaultFogInterpolationMode, SHADER_INTERPOLATION_MODE, 52, 4)
    GFX_PS6_KEY_FIELD(DefaultTextureCoordinateInterpolationMode, SHADER_INTERPOLATION_MODE, 56, 4)
    GFX_PS6_KEY_SAMPLER_FIELD(ChromaKeyMode, SAMPLER_CHROMAKEY_MODE, 64, 2)
    GFX_PS6_KEY_SAMPLER_FIELD(ColorSpaceConversionMode, SAMPLER_COLOR_SPACE_CONVERSION_MODE, 96, 1)
    GFX_PS6_KEY_FIELD(FogEnable, bool, 128, 1)
    GFX_PS6_KEY_FIELD(FogFunction, RENDERSTATE_FOG_FUNCTION, 129, 2)
    GFX_PS6_KEY_FIELD(FogSource, RENDERSTATE_FOG_SOURCE, 131, 2)
    GFX_PS6_KEY_FIELD(FogSourceChannel, SHADER_CHANNEL, 138, 2)
    GFX_PS6_KEY_SAMPLER_FIELD(ColorSpaceConversionEnable, bool, 140, 1)
    GFX_PS6_KEY_FIELD(IsClearPrimitive, bool, 156, 1)

    // Five bits across bytes 16 and 17.
    unsigned int GetFogSourceIndex() const { return KernelKeyBits::Get(Word, 133, 5); }
    // A value above 31 is ignored.
    void SetFogSourceIndex(unsigned int index)
    {
        if (index <= 31)
        {
            KernelKeyBits::Put(Word, 133, 5, index);
        }
    }

    GFX_STATE_CACHE_KEY_EQUALITY(SGen6PixelShaderKernelProgramCacheKey)
};

#undef GFX_PS6_KEY_SAMPLER_FIELD
#undef GFX_PS6_KEY_FIELD

static_assert(sizeof(SGen6PixelShaderKernelProgramCacheKey) == 20, "the Gen6 PS key is 20 bytes");
static_assert(offsetof(SGen6PixelShaderKernelProgramCacheKey, Word) == 0,
              "the shader handle opens the key");
} // namespace GHAL3D
