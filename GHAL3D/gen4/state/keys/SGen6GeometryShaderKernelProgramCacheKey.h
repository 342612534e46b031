// SGen6GeometryShaderKernelProgramCacheKey.h: GHAL3D::SGen6GeometryShaderKernelProgramCacheKey,
// the newer form of the geometry kernel-program key (190 significant bytes), and its vertex
// element record GHAL3D::GSVertexElement. The geometry stage decomposer's Create refuses this
// key, so no decomposer is built from it and nothing fills it; the records complete the declared
// interface.
//
// Layout (little-endian, byte-packed):
//   bytes 0-15     the geometry-shader, stream-output, pixel-shader and vertex-shader handles;
//   bytes 16-185   34 vertex elements of 5 bytes, element i at byte 16 + 5i, its first 4 bytes a
//                  GSVertexElement;
//   byte 186       bits 0-5 the vertex element maximum index, bits 6-7 the clipper primitive
//                  topology's bits 0-1;
//   byte 187       bits 0-2 the clipper primitive topology's bits 2-4, bits 3-7 the primitive
//                  topology;
//   byte 188       bits 0-3 the default colour interpolation mode, bits 4-7 the default
//                  texture-coordinate interpolation mode;
//   byte 189       no accessor; compared with the rest.
//
// GSVertexElement, one 32-bit word: bit 0 enable, bits 1 + 6c to 6 + 6c the usage of channel c
// (0 to 3), bits 25-31 unused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "GHAL3D/gen4/state/keys/Gen4KernelKeyBits.h"
#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "GHAL3D/shader/SURBElementDecl.h"

namespace GHAL3D
{
enum PRIMITIVE_TOPOLOGY_TYPE : uint32_t;

#pragma pack(push, 1)
struct GSVertexElement
{
    uint32_t Value;

    bool GetEnable() const { return (Value & 1u) != 0; }
    void SetEnable(bool enable) { Value = KernelKeyBits::Put(Value, 0, 1, enable ? 1u : 0u); }
    // Another channel reads 0 and changes nothing; a usage keeps its low 6 bits.
    SHADER_USAGE GetUsage(SHADER_CHANNEL c) const
    {
        return static_cast<SHADER_USAGE>(
            c <= SHADER_CHANNEL_W ? KernelKeyBits::Get(Value, 1 + 6 * c, 6) : 0u);
    }
    void SetUsage(SHADER_CHANNEL c, SHADER_USAGE usage)
    {
        if (c <= SHADER_CHANNEL_W)
        {
            Value = KernelKeyBits::Put(Value, 1 + 6 * c, 6, usage);
        }
    }
    // The enable from bit 0 of the element's enable byte (byte 20) and the element's one usage
    // word (bytes 0-3) into all four channels, as the geometry key's writer fills its
    // descriptors; the other fields of the element are not read. Bits 25-31 are kept.
    GSVertexElement& operator=(const SVertexElement& element)
    {
        uint8_t enable = 0;
        std::memcpy(&enable, reinterpret_cast<const unsigned char*>(&element) +
                                 offsetof(SVertexElement, Enable),
                    1);
        SetEnable((enable & 1u) != 0);
        for (unsigned int c = 0; c <= SHADER_CHANNEL_W; ++c)
        {
            SetUsage(static_cast<SHADER_CHANNEL>(c), element.Usage);
        }
        return *this;
    }
};

struct SGen6GeometryShaderKernelProgramCacheKey
{
    static constexpr unsigned int MAX_VERTEX_ELEMENTS = 34;

    // One element of the key: the record and a byte no accessor reads.
    struct SElement
    {
        GSVertexElement Element;
        uint8_t Reserved;
    };

    uint32_t GeometryShaderHandle;
    uint32_t StreamOutputHandle;
    uint32_t PixelShaderHandle;
    uint32_t VertexShaderHandle;
    SElement VertexElements[MAX_VERTEX_ELEMENTS];
    uint8_t Bytes[4]; // bytes 186-189

    void SetGeometryShaderHandle(uint32_t handle) { GeometryShaderHandle = handle; }
    uint32_t GetGeometryShaderHandle() const { return GeometryShaderHandle; }
    void SetStreamOutputHandle(uint32_t handle) { StreamOutputHandle = handle; }
    uint32_t GetStreamOutputHandle() const { return StreamOutputHandle; }
    void SetPixelShaderHandle(uint32_t handle) { PixelShaderHandle = handle; }
    uint32_t GetPixelShaderHandle() const { return PixelShaderHandle; }
    void SetVertexShaderHandle(uint32_t handle) { VertexShaderHandle = handle; }
    uint32_t GetVertexShaderHandle() const { return VertexShaderHandle; }

    // The geometry-shader handle, or the stream-output handle when that one is 0.
    uint32_t GetHandle() const
    {
        return GeometryShaderHandle != 0 ? GeometryShaderHandle : StreamOutputHandle;
    }

    // Element i, for i below 34 (null beyond).
    GSVertexElement* GetVertexElement(unsigned int i)
    {
        return i < MAX_VERTEX_ELEMENTS ? &VertexElements[i].Element : nullptr;
    }
    const GSVertexElement* GetVertexElement(unsigned int i) const
    {
        return i < MAX_VERTEX_ELEMENTS ? &VertexElements[i].Element : nullptr;
    }

    void SetVertexElementMaxIndex(unsigned int index) { Put(0, 0, 6, index); }
    unsigned int GetVertexElementMaxIndex() const { return Get(0, 0, 6); }
    // Five bits over bytes 186 (bits 6-7) and 187 (bits 0-2).
    void SetClipperPrimitiveTopologyType(PRIMITIVE_TOPOLOGY_TYPE topology)
    {
        const unsigned int value = static_cast<unsigned int>(topology);
        Put(0, 6, 2, value & 3u);
        Put(1, 0, 3, (value >> 2) & 7u);
    }
    PRIMITIVE_TOPOLOGY_TYPE GetClipperPrimitiveTopologyType() const
    {
        return static_cast<PRIMITIVE_TOPOLOGY_TYPE>(Get(0, 6, 2) | (Get(1, 0, 3) << 2));
    }
    void SetPrimitiveTopologyType(PRIMITIVE_TOPOLOGY_TYPE topology)
    {
        Put(1, 3, 5, static_cast<unsigned int>(topology));
    }
    PRIMITIVE_TOPOLOGY_TYPE GetPrimitiveTopologyType() const
    {
        return static_cast<PRIMITIVE_TOPOLOGY_TYPE>(Get(1, 3, 5));
    }
    void SetDefaultColorInterpolationMode(SHADER_INTERPOLATION_MODE mode)
    {
        Put(2, 0, 4, static_cast<unsigned int>(mode));
    }
    SHADER_INTERPOLATION_MODE GetDefaultColorInterpolationMode() const
    {
        return static_cast<SHADER_INTERPOLATION_MODE>(Get(2, 0, 4));
    }
    void SetDefaultTextureCoordinateInterpolationMode(SHADER_INTERPOLATION_MODE mode)
    {
        Put(2, 4, 4, static_cast<unsigned int>(mode));
    }
    SHADER_INTERPOLATION_MODE GetDefaultTextureCoordinateInterpolationMode() const
    {
        return static_cast<SHADER_INTERPOLATION_MODE>(Get(2, 4, 4));
    }

    // All 190 bytes: the first 47 words, then the two bytes of the 48th that the key holds.
    GFX_STATE_CACHE_KEY_EQUALITY(SGen6GeometryShaderKernelProgramCacheKey)

private:
    // Bits [shift, shift + width) of byte 186 + b.
    unsigned int Get(unsigned int b, unsigned int shift, unsigned int width) const
    {
        return (Bytes[b] >> shift) & ((1u << width) - 1);
    }
    void Put(unsigned int b, unsigned int shift, unsigned int width, unsigned int value)
    {
        const unsigned int mask = ((1u << width) - 1) << shift;
        Bytes[b] = static_cast<uint8_t>((Bytes[b] & ~mask) | ((value << shift) & mask));
    }
};
#pragma pack(pop)

static_assert(sizeof(GSVertexElement) == 4, "a geometry vertex element is one word");
static_assert(alignof(GSVertexElement) == 1, "the element is byte-packed");
static_assert(sizeof(SGen6GeometryShaderKernelProgramCacheKey::SElement) == 5,
              "an element of the key is 5 bytes");
static_assert(sizeof(SGen6GeometryShaderKernelProgramCacheKey) == 190, "the key is 190 bytes");
static_assert(alignof(SGen6GeometryShaderKernelProgramCacheKey) == 1, "the key is byte-packed");
static_assert(offsetof(SGen6GeometryShaderKernelProgramCacheKey, StreamOutputHandle) == 4,
              "the stream-output handle is at byte 4");
static_assert(offsetof(SGen6GeometryShaderKernelProgramCacheKey, PixelShaderHandle) == 8,
              "the pixel-shader handle is at byte 8");
static_assert(offsetof(SGen6GeometryShaderKernelProgramCacheKey, VertexShaderHandle) == 12,
              "the vertex-shader handle is at byte 12");
static_assert(offsetof(SGen6GeometryShaderKernelProgramCacheKey, VertexElements) == 16,
              "the vertex elements start at byte 16");
static_assert(offsetof(SGen6GeometryShaderKernelProgramCacheKey, Bytes) == 186,
              "the topology and interpolation bytes start at byte 186");
} // namespace GHAL3D
