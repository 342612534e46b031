// SGen4GeometryShaderKernelProgramCacheKey.h: GHAL3D::SGen4GeometryShaderKernelProgramCacheKey,
// the 161-byte key of the geometry-shader unit's kernel. The unit also runs a kernel without a
// geometry shader (a stream output is bound, or the topology needs a geometry pass), so the key
// names the vertex layout and every neighbouring shader as well. The state cache hashes its 40
// whole words and compares all 161 bytes; the geometry-shader kernel program and the setup
// kernel program read it. Every bit not named below is 0.
//
// Layout (little-endian, byte-packed):
//   bytes 0-135    SGSVertexElements: 34 descriptors, element i at byte 4i: bits 0-3 = 1 when
//                  vertex element i is bound, bits 4-27 a 6-bit usage per channel (channel c
//                  at bit 4 + 6c; the key writes the element's usage into all four);
//   byte 136       bits 0-5 their MaxIndex (SetMaxIndex ignores values above 33);
//   bytes 137-139  zero;
//   bytes 140-155  the geometry-shader, stream-output, vertex-shader and pixel-shader handles;
//   bytes 156-158  SNonOrthogonalState: bit 0 RasterizationEnable, 1
//                  LineStripAdjPrimIDWorkaroundEnable, 2 AdjacencyPassThroughEnable, 3
//                  PassThroughPrimitiveIdEnable, 4-7 DefaultColorInterpolationMode, 8-11
//                  DefaultTextureCoordinateInterpolationMode, 12-16 PrimitiveTopology, 17-21
//                  ClipperPrimitiveTopology; byte 159 (the last byte of its word) zero;
//   byte 160       the setup-kernel flag of the software state, copied unchanged.
//
// Byte-packed, so every part of it has alignment 1 and the key may lie at any address.
//
// The shader handle of a geometry-shader kernel is the geometry-shader handle at byte 140, not
// the key's first word (which is a vertex-element descriptor).
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/gen4/state/keys/Gen4KernelKeyBits.h"
#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/SShaderToken.h"

namespace GHAL3D
{
enum PRIMITIVE_TOPOLOGY_TYPE : uint32_t;

#pragma pack(push, 1)
struct SGen4GeometryShaderKernelProgramCacheKey
{
    static constexpr unsigned int MAX_VERTEX_ELEMENTS = 34;

    struct SVertexElementDescriptor
    {
        uint32_t Value;

        bool GetBound() const { return KernelKeyBits::Get(Value, 0, 4) != 0; }
        void SetBound(bool bound) { Value = KernelKeyBits::Put(Value, 0, 4, bound ? 1u : 0u); }
        // Another channel value reads 0 and changes nothing.
        SHADER_USAGE GetUsage(SHADER_CHANNEL c) const
        {
            return static_cast<SHADER_USAGE>(
                c <= SHADER_CHANNEL_W ? KernelKeyBits::Get(Value, 4 + 6 * c, 6) : 0u);
        }
        void SetUsage(SHADER_CHANNEL c, SHADER_USAGE usage)
        {
            if (c <= SHADER_CHANNEL_W)
            {
                Value = KernelKeyBits::Put(Value, 4 + 6 * c, 6, usage);
            }
        }
    };

    struct SGSVertexElements
    {
        SVertexElementDescriptor Elements[MAX_VERTEX_ELEMENTS];
        uint32_t MaxIndexWord;

        unsigned int GetMaxIndex() const { return KernelKeyBits::Get(MaxIndexWord, 0, 6); }
        // A value above 33 is ignored.
        void SetMaxIndex(unsigned int index)
        {
            if (index < MAX_VERTEX_ELEMENTS)
            {
                MaxIndexWord = KernelKeyBits::Put(MaxIndexWord, 0, 6, index);
            }
        }
    };

    struct SNonOrthogonalState
    {
        uint32_t Value;

#define GFX_GS_KEY_FIELD(name, type, shift, width)                                                 \
    type Get##name() const                                                                         \
    {                                                                                              \
        return static_cast<type>(KernelKeyBits::Get(Value, shift, width));                         \
    }                                                                                              \
    void Set##name(type value)                                                                     \
    {                                                                                              \
        Value = KernelKeyBits::Put(Value, shift, width, static_cast<uint32_t>(value));             \
    }

        GFX_GS_KEY_FIELD(RasterizationEnable, bool, 0, 1)
        GFX_GS_KEY_FIELD(LineStripAdjPrimIDWorkaroundEnable, bool, 1, 1)
        GFX_GS_KEY_FIELD(AdjacencyPassThroughEnable, bool, 2, 1)
        GFX_GS_KEY_FIELD(PassThroughPrimitiveIdEnable, bool, 3, 1)
        GFX_GS_KEY_FIELD(DefaultColorInterpolationMode, SHADER_INTERPOLATION_MODE, 4, 4)
        GFX_GS_KEY_FIELD(DefaultTextureCoordinateInterpolationMode, SHADER_INTERPOLATION_MODE, 8, 4)
        GFX_GS_KEY_FIELD(PrimitiveTopology, PRIMITIVE_TOPOLOGY_TYPE, 12, 5)
        GFX_GS_KEY_FIELD(ClipperPrimitiveTopology, PRIMITIVE_TOPOLOGY_TYPE, 17, 5)
#undef GFX_GS_KEY_FIELD
    };

    SGSVertexElements VertexElements;
    uint32_t GeometryShaderHandle;
    uint32_t StreamOutputHandle;
    uint32_t VertexShaderHandle;
    uint32_t PixelShaderHandle;
    SNonOrthogonalState NonOrthogonalState;
    uint8_t SetupKernelFlag;

    // The API shader the kernel was compiled from: the geometry-shader handle.
    unsigned int GetShaderHandle() const
    {
        return GeometryShaderHandle;
    }

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4GeometryShaderKernelProgramCacheKey)
};
#pragma pack(pop)

static_assert(sizeof(SGen4GeometryShaderKernelProgramCacheKey) == 161, "the GS key is 161 bytes");
static_assert(alignof(SGen4GeometryShaderKernelProgramCacheKey) == 1, "the GS key is byte-packed");
static_assert(sizeof(SGen4GeometryShaderKernelProgramCacheKey::SGSVertexElements) == 140,
              "34 descriptors and the max-index word");
static_assert(offsetof(SGen4GeometryShaderKernelProgramCacheKey, GeometryShaderHandle) == 140,
              "the geometry-shader handle is at byte 140");
static_assert(offsetof(SGen4GeometryShaderKernelProgramCacheKey, StreamOutputHandle) == 144,
              "the stream-output handle is at byte 144");
static_assert(offsetof(SGen4GeometryShaderKernelProgramCacheKey, VertexShaderHandle) == 148,
              "the vertex-shader handle is at byte 148");
static_assert(offsetof(SGen4GeometryShaderKernelProgramCacheKey, PixelShaderHandle) == 152,
              "the pixel-shader handle is at byte 152");
static_assert(offsetof(SGen4GeometryShaderKernelProgramCacheKey, NonOrthogonalState) == 156,
              "the non-orthogonal state is at byte 156");
static_assert(offsetof(SGen4GeometryShaderKernelProgramCacheKey, SetupKernelFlag) == 160,
              "the setup-kernel flag is byte 160");
} // namespace GHAL3D
