// SGen4ClipperKernelProgramCacheKey.h: GHAL3D::SGen4ClipperKernelProgramCacheKey, the 144-byte
// key of the clipper kernel program: the vertex elements as the clipper receives them and the
// non-orthogonal state the kernel depends on. The state cache writes it and compares it whole;
// the clipper kernel program decodes it. Every bit not named below is 0.
//
// Layout (little-endian words):
//   bytes 0-135    SVertexElements: 34 SVertexElementDescriptor words, descriptor k at byte 4k,
//                  filled from 0 without gaps;
//   byte 136       bits 0-5 the element count (SetCount ignores values above 34);
//   bytes 137-139  zero;
//   bytes 140-143  SNonOrthogonalState.
//
// SVertexElementDescriptor: bit 0 OutputType, bits 1-4 InterpolationMode, bits 5-28 the
// SHADER_USAGE of channels x, y, z, w (6 bits each at bit 5 + 6c), bits 29-31 zero.
//
// SNonOrthogonalState: bits 0-4 PrimitiveTopology, 5 VertexPositionSpace, 6-7
// FrontfaceFillMode, 8-9 BackfaceFillMode, 10-11 CullMode, 12 FrontWindingOrder, 13
// GlobalDepthOffsetEnable, 14 ClipGBEnable, 15 ClipZEnable, 16 WA800MHz, 17 Has4DNDC.
// Fill modes: 0 solid, 1 line, 2 point; cull modes: 0 front and back, 1 none, 2 front, 3 back.
//
// Setters mask their value to the field's width and keep every other bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/gen4/state/keys/Gen4KernelKeyBits.h"
#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"
#include "GHAL3D/shader/SShaderToken.h"

namespace GHAL3D
{
// Their values are given where the API state and the shader declarations define them.
enum SHADER_USAGE : uint32_t;
enum SHADER_INTERPOLATION_MODE : uint32_t;
enum PRIMITIVE_TOPOLOGY_TYPE : uint32_t;
enum VERTEXSTATE_POSITION_SPACE : uint32_t;
enum RENDERSTATE_FILL_MODE : uint32_t;
enum RENDERSTATE_CULL_MODE : uint32_t;
enum RENDERSTATE_FRONT_WINDING : uint32_t;

struct SGen4ClipperKernelProgramCacheKey
{
    // How the clipper carries an element into the vertices it makes: copied from one vertex
    // of the primitive, or interpolated between the vertices (per the interpolation mode).
    enum CLIPPER_OUTPUT_TYPE : uint32_t
    {
        CLIPPER_OUTPUT_TYPE_COPY = 0,
        CLIPPER_OUTPUT_TYPE_INTERPOLATE = 1,
    };

    static constexpr unsigned int MAX_VERTEX_ELEMENTS = 34;

    struct SVertexElementDescriptor
    {
        uint32_t Value;

        constexpr CLIPPER_OUTPUT_TYPE GetOutputType() const
        {
            return static_cast<CLIPPER_OUTPUT_TYPE>(KernelKeyBits::Get(Value, 0, 1));
        }
        void SetOutputType(CLIPPER_OUTPUT_TYPE type)
        {
            Value = KernelKeyBits::Put(Value, 0, 1, type);
        }
        constexpr SHADER_INTERPOLATION_MODE GetInterpolationMode() const
        {
            return static_cast<SHADER_INTERPOLATION_MODE>(KernelKeyBits::Get(Value, 1, 4));
        }
        void SetInterpolationMode(SHADER_INTERPOLATION_MODE mode)
        {
            Value = KernelKeyBits::Put(Value, 1, 4, mode);
        }
        // The usage of channel x, y, z or w; 0 for another channel value.
        constexpr SHADER_USAGE GetUsage(SHADER_CHANNEL channel) const
        {
            return static_cast<SHADER_USAGE>(
                channel > SHADER_CHANNEL_W ? 0u : KernelKeyBits::Get(Value, 5 + 6 * channel, 6));
        }
        // Another channel value changes nothing.
        void SetUsage(SHADER_CHANNEL channel, SHADER_USAGE usage)
        {
            if (channel <= SHADER_CHANNEL_W)
            {
                Value = KernelKeyBits::Put(Value, 5 + 6 * channel, 6, usage);
            }
        }
    };

    struct SVertexElements
    {
        SVertexElementDescriptor Elements[MAX_VERTEX_ELEMENTS];
        // Bits 0-5 the count, bits 6-31 zero.
        uint32_t CountWord;

        // The stored count; a raw key can hold up to 63, so readers that walk the elements
        // bound the walk to MAX_VERTEX_ELEMENTS.
        constexpr unsigned int GetCount() const { return KernelKeyBits::Get(CountWord, 0, 6); }
        // A count above 34 is ignored.
        void SetCount(unsigned int count)
        {
            if (count <= MAX_VERTEX_ELEMENTS)
            {
                CountWord = KernelKeyBits::Put(CountWord, 0, 6, count);
            }
        }
    };

    struct SNonOrthogonalState
    {
        uint32_t Value;

#define GFX_CLIPPER_KEY_FIELD(name, type, shift, width)                                            \
    constexpr type Get##name() const                                                               \
    {                                                                                              \
        return static_cast<type>(KernelKeyBits::Get(Value, shift, width));                         \
    }                                                                                              \
    void Set##name(type value)                                                                     \
    {                                                                                              \
        Value = KernelKeyBits::Put(Value, shift, width, value);                                    \
    }

        GFX_CLIPPER_KEY_FIELD(PrimitiveTopology, PRIMITIVE_TOPOLOGY_TYPE, 0, 5)
        GFX_CLIPPER_KEY_FIELD(VertexPositionSpace, VERTEXSTATE_POSITION_SPACE, 5, 1)
        GFX_CLIPPER_KEY_FIELD(FrontfaceFillMode, RENDERSTATE_FILL_MODE, 6, 2)
        GFX_CLIPPER_KEY_FIELD(BackfaceFillMode, RENDERSTATE_FILL_MODE, 8, 2)
        GFX_CLIPPER_KEY_FIELD(CullMode, RENDERSTATE_CULL_MODE, 10, 2)
        GFX_CLIPPER_KEY_FIELD(FrontWindingOrder, RENDERSTATE_FRONT_WINDING, 12, 1)
        GFX_CLIPPER_KEY_FIELD(GlobalDepthOffsetEnable, bool, 13, 1)
        GFX_CLIPPER_KEY_FIELD(ClipGBEnable, bool, 14, 1)
        GFX_CLIPPER_KEY_FIELD(ClipZEnable, bool, 15, 1)
        GFX_CLIPPER_KEY_FIELD(WA800MHz, bool, 16, 1)
        GFX_CLIPPER_KEY_FIELD(Has4DNDC, bool, 17, 1)
#undef GFX_CLIPPER_KEY_FIELD
    };

    SVertexElements VertexElements;
    SNonOrthogonalState NonOrthogonalState;

    // The state cache compares keys whole, through SStateCacheKey::IsEqualTo.
    GFX_STATE_CACHE_KEY_EQUALITY(SGen4ClipperKernelProgramCacheKey)
};

static_assert(sizeof(SGen4ClipperKernelProgramCacheKey::SVertexElementDescriptor) == 4,
              "a vertex element descriptor is one word");
static_assert(sizeof(SGen4ClipperKernelProgramCacheKey::SNonOrthogonalState) == 4,
              "the non-orthogonal state is one word");
static_assert(sizeof(SGen4ClipperKernelProgramCacheKey) == 144, "the clipper key is 144 bytes");
static_assert(offsetof(SGen4ClipperKernelProgramCacheKey, VertexElements) == 0,
              "the vertex elements open the key");
static_assert(offsetof(SGen4ClipperKernelProgramCacheKey, VertexElements) +
                      offsetof(SGen4ClipperKernelProgramCacheKey::SVertexElements, CountWord) ==
                  136,
              "the element count is at byte 136");
static_assert(offsetof(SGen4ClipperKernelProgramCacheKey, NonOrthogonalState) == 140,
              "the non-orthogonal state is at byte 140");
} // namespace GHAL3D
