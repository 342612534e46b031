// SGen4PixelShaderKernelProgramCacheKey.h: GHAL3D::SGen4PixelShaderKernelProgramCacheKey, the
// 36-byte key of the pixel-shader kernel: the bound pixel shader and everything outside it that
// changes its code (depth and stencil handling, fog, alpha test, chroma keying and colour-space
// conversion of its samplers, multiple render targets, dual-source blending, line
// anti-aliasing, the attribute layout the setup unit delivers). The state cache writes it,
// hashes its 9 words and compares it whole; the pixel-shader kernel program and its decomposer
// read it. Every bit not named below is 0.
//
// Layout (little-endian; bit n of a field group is bit n % 8 of its byte n / 8):
//   bytes 0-3    the pixel-shader handle;
//   bytes 4-22   SNonOrthogonalState, bit offsets from byte 4:
//     0 SourceDepthPresent, 1 SourceDepthToRenderTarget, 2 DestinationDepthPresent,
//     3 DestinationStencilPresent, 4 AntialiasAlphaPresent, 5 AntialiasAlphaToRenderTarget,
//     6 FogEnable, 7-8 FogFunction, 9-10 FogSource, 11-14 DefaultColorInterpolationMode,
//     15-18 DefaultTextureCoordinateInterpolationMode, 19 DualSourceBlendingEnabled,
//     20 MrtEnable, 21 ColorWriteEnable, 22 IsClearPrimitive, 23 AlphaTestEnable,
//     24 AlphaTestFormat, 25-27 AlphaTestFunction, 28-31 DefaultFogInterpolationMode,
//     32-63 ChromaKeyMode(i) (2 bits at 32 + 2i), 64-79 ColorSpaceConversionMode(i) (the
//     word's bits 16-31 stay 0), 96-111 ColorSpaceConversionEnable(i), 112-127
//     ChromaKeyEnable(i), 128-143 ForceSampleInstruction(i), 144 YInvertedEnable;
//   byte 23      zero (the last byte of the state's fifth word, which no field reaches);
//   bytes 24-35  SPreUnitOutput: bits 0-4 FogSourceIndex, 5-6 FogSourceChannel, 7-8
//                BarycentricInterpolationMode, 9-14 PositionIndex (32: no position input),
//                32-63 ClipDistanceMask(i) (4 bits at 32 + 4i, i = 0..7), 64-67
//                NumClipDistanceRegs.
//
// Indexed accessors ignore a sampler index above 15 or a clip-distance index above 7 (getters
// answer 0); the fog-source-index setter ignores values above 31 and the position-index setter
// values above 32. Every other setter masks its value to the field's width.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/gen4/state/keys/Gen4KernelKeyBits.h"
#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"
#include "GHAL3D/shader/CShaderDecl.h"

namespace GHAL3D
{
// Their values are given where the API state and the sampler states define them.
enum RENDERSTATE_FOG_FUNCTION : uint32_t;
enum RENDERSTATE_FOG_SOURCE : uint32_t;
enum RENDERSTATE_ALPHATEST_FORMAT : uint32_t;
enum RENDERSTATE_COMPARE_FUNCTION : uint32_t;
enum SAMPLER_CHROMAKEY_MODE : uint32_t;
enum SAMPLER_COLOR_SPACE_CONVERSION_MODE : uint32_t;
enum BARYCENTRIC_INTERPOLATION_MODE : uint32_t;

#define GFX_PS_KEY_FIELD(name, type, bit, width)                                                   \
    type Get##name() const                                                                         \
    {                                                                                              \
        return static_cast<type>(KernelKeyBits::Get(Word, bit, width));                            \
    }                                                                                              \
    void Set##name(type value)                                                                     \
    {                                                                                              \
        KernelKeyBits::Put(Word, bit, width, static_cast<uint32_t>(value));                        \
    }
// A field per index below `count`, `width` bits at `bit` + `width` x index.
#define GFX_PS_KEY_INDEXED_FIELD(name, type, bit, width, count)                                    \
    type Get##name(unsigned int i) const                                                           \
    {                                                                                              \
        return static_cast<type>(i < count ? KernelKeyBits::Get(Word, bit + width * i, width)      \
                                           : 0u);                                                  \
    }                                                                                              \
    void Set##name(unsigned int i, type value)                                                     \
    {                                                                                              \
        if (i < count)                                                                             \
        {                                                                                          \
            KernelKeyBits::Put(Word, bit + width * i, width, static_cast<uint32_t>(value));        \
        }                                                                                          \
    }

struct SGen4PixelShaderKernelProgramCacheKey
{
    static constexpr unsigned int MAX_SAMPLERS = 16;
    static constexpr unsigned int MAX_CLIP_DISTANCE_REGISTERS = 8;
    // The position index of a shader without a position input.
    static constexpr unsigned int NO_POSITION_INPUT = 32;

    struct SNonOrthogonalState
    {
        uint32_t Word[5];

        GFX_PS_KEY_FIELD(SourceDepthPresent, bool, 0, 1)
        GFX_PS_KEY_FIELD(SourceDepthToRenderTarget, bool, 1, 1)
        GFX_PS_KEY_FIELD(DestinationDepthPresent, bool, 2, 1)
        GFX_PS_KEY_FIELD(DestinationStencilPresent, bool, 3, 1)
        GFX_PS_KEY_FIELD(AntialiasAlphaPresent, bool, 4, 1)
        GFX_PS_KEY_FIELD(AntialiasAlphaToRenderTarget, bool, 5, 1)
        GFX_PS_KEY_FIELD(FogEnable, bool, 6, 1)
        GFX_PS_KEY_FIELD(FogFunction, RENDERSTATE_FOG_FUNCTION, 7, 2)
        GFX_PS_KEY_FIELD(FogSource, RENDERSTATE_FOG_SOURCE, 9, 2)
        GFX_PS_KEY_FIELD(DefaultColorInterpolationMode, SHADER_INTERPOLATION_MODE, 11, 4)
        GFX_PS_KEY_FIELD(DefaultTextureCoordinateInterpolationMode, SHADER_INTERPOLATION_MODE, 15,
                         4)
        GFX_PS_KEY_FIELD(DualSourceBlendingEnabled, bool, 19, 1)
        GFX_PS_KEY_FIELD(MrtEnable, bool, 20, 1)
        GFX_PS_KEY_FIELD(ColorWriteEnable, bool, 21, 1)
        GFX_PS_KEY_FIELD(IsClearPrimitive, bool, 22, 1)
        GFX_PS_KEY_FIELD(AlphaTestEnable, bool, 23, 1)
        GFX_PS_KEY_FIELD(AlphaTestFormat, RENDERSTATE_ALPHATEST_FORMAT, 24, 1)
        GFX_PS_KEY_FIELD(AlphaTestFunction, RENDERSTATE_COMPARE_FUNCTION, 25, 3)
        GFX_PS_KEY_FIELD(DefaultFogInterpolationMode, SHADER_INTERPOLATION_MODE, 28, 4)
        GFX_PS_KEY_INDEXED_FIELD(ChromaKeyMode, SAMPLER_CHROMAKEY_MODE, 32, 2, MAX_SAMPLERS)
        GFX_PS_KEY_INDEXED_FIELD(ColorSpaceConversionMode, SAMPLER_COLOR_SPACE_CONVERSION_MODE, 64,
                                 1, MAX_SAMPLERS)
        GFX_PS_KEY_INDEXED_FIELD(ColorSpaceConversionEnable, bool, 96, 1, MAX_SAMPLERS)
        GFX_PS_KEY_INDEXED_FIELD(ChromaKeyEnable, bool, 112, 1, MAX_SAMPLERS)
        GFX_PS_KEY_INDEXED_FIELD(ForceSampleInstruction, bool, 128, 1, MAX_SAMPLERS)
        GFX_PS_KEY_FIELD(YInvertedEnable, bool, 144, 1)
    };

    struct SPreUnitOutput
    {
        uint32_t Word[3];

        GFX_PS_KEY_FIELD(FogSourceChannel, SHADER_CHANNEL, 5, 2)
        GFX_PS_KEY_FIELD(BarycentricInterpolationMode, BARYCENTRIC_INTERPOLATION_MODE, 7, 2)
        GFX_PS_KEY_INDEXED_FIELD(ClipDistanceMask, SHADER_MASK, 32, 4, MAX_CLIP_DISTANCE_REGISTERS)
        GFX_PS_KEY_FIELD(NumClipDistanceRegs, unsigned int, 64, 4)

        unsigned int GetFogSourceIndex() const { return KernelKeyBits::Get(Word, 0, 5); }
        // A value above 31 is ignored.
        void SetFogSourceIndex(unsigned int index)
        {
            if (index <= 31)
            {
                KernelKeyBits::Put(Word, 0, 5, index);
            }
        }
        unsigned int GetPositionIndex() const { return KernelKeyBits::Get(Word, 9, 6); }
        // A value above 32 is ignored.
        void SetPositionIndex(unsigned int index)
        {
            if (index <= NO_POSITION_INPUT)
            {
                KernelKeyBits::Put(Word, 9, 6, index);
            }
        }
    };

    uint32_t PixelShaderHandle;
    SNonOrthogonalState NonOrthogonalState;
    SPreUnitOutput PreUnitOutput;

    // The API shader the kernel was compiled from: the key's first word.
    unsigned int GetShaderHandle() const { return PixelShaderHandle; }

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4PixelShaderKernelProgramCacheKey)
};

#undef GFX_PS_KEY_INDEXED_FIELD
#undef GFX_PS_KEY_FIELD

static_assert(sizeof(SGen4PixelShaderKernelProgramCacheKey) == 36, "the PS key is 36 bytes");
static_assert(offsetof(SGen4PixelShaderKernelProgramCacheKey, PixelShaderHandle) == 0,
              "the shader handle opens the key");
static_assert(offsetof(SGen4PixelShaderKernelProgramCacheKey, NonOrthogonalState) == 4,
              "the non-orthogonal state starts at byte 4");
static_assert(offsetof(SGen4PixelShaderKernelProgramCacheKey, PreUnitOutput) == 24,
              "the setup unit's layout starts at byte 24");
} // namespace GHAL3D
