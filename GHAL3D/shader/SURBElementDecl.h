// SURBElementDecl.h: the packed per-element records of what a vertex element in the URB holds
// (GHAL3D::SURBElementDecl and its extended form GHAL3D::SURBElementDeclExt), the vertex
// element as the state processor receives it (GHAL3D::SVertexElement), and the register-file
// test of the vertex stage code.
//
// The URB records are fields of kernel-program cache keys, which are compared and hashed as
// raw words, so their layouts are exact and every write keeps all other bits of its word
// (bits 28 to 31 included).
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/SShaderToken.h"

namespace GHAL3D
{
// A surface format; its values are the resource layer's.
enum SURFACE_FORMAT : uint32_t;

// One little-endian word: enable bits x, y, z, w (bits 0-3), then a 6-bit usage per channel,
// channel c in bits 4 + 6c to 9 + 6c; bits 28-31 are not touched.
struct SURBElementDecl
{
    uint32_t m_value;

    // True enables the x channel alone; false clears every enable bit.
    void SetEnable(bool enable) { Put(0, 4, enable ? 1u : 0u); }
    void SetEnable(bool x, bool y, bool z, bool w)
    {
        Put(0, 4, (x ? 1u : 0u) | (y ? 2u : 0u) | (z ? 4u : 0u) | (w ? 8u : 0u));
    }
    // True when any channel is enabled.
    bool GetEnable() const { return (m_value & 0xFu) != 0; }
    // Channels above w are ignored (read as 0).
    void SetUsage(SHADER_CHANNEL c, SHADER_USAGE usage)
    {
        if (c <= SHADER_CHANNEL_W)
        {
            Put(4 + 6 * c, 6, usage);
        }
    }
    SHADER_USAGE GetUsage(SHADER_CHANNEL c) const
    {
        return c <= SHADER_CHANNEL_W ? static_cast<SHADER_USAGE>((m_value >> (4 + 6 * c)) & 0x3Fu)
                                     : SHADER_USAGE_NONE;
    }

    bool operator==(const SURBElementDecl& other) const { return m_value == other.m_value; }
    bool operator!=(const SURBElementDecl& other) const { return m_value != other.m_value; }

protected:
    void Put(unsigned int shift, unsigned int width, uint32_t value)
    {
        const uint32_t mask = ((1u << width) - 1) << shift;
        m_value = (m_value & ~mask) | ((value << shift) & mask);
    }
};

// An SURBElementDecl word followed by a second word: the interpolation mode (bits 0-3) and a
// 6-bit usage index per channel, channel c in bits 4 + 6c to 9 + 6c; bits 28-31 not touched.
struct SURBElementDeclExt
{
    SURBElementDecl m_decl;
    uint32_t m_value2;

    // The usage-index field holds indices below this bound.
    static constexpr unsigned int kUsageIndexBound = 34;

    void SetEnable(bool enable) { m_decl.SetEnable(enable); }
    void SetEnable(bool x, bool y, bool z, bool w) { m_decl.SetEnable(x, y, z, w); }
    bool GetEnable() const { return m_decl.GetEnable(); }
    void SetUsage(SHADER_CHANNEL c, SHADER_USAGE usage) { m_decl.SetUsage(c, usage); }
    SHADER_USAGE GetUsage(SHADER_CHANNEL c) const { return m_decl.GetUsage(c); }

    void SetInterpolationMode(SHADER_INTERPOLATION_MODE mode)
    {
        m_value2 = (m_value2 & ~0xFu) | (mode & 0xFu);
    }
    SHADER_INTERPOLATION_MODE GetInterpolationMode() const
    {
        return static_cast<SHADER_INTERPOLATION_MODE>(m_value2 & 0xFu);
    }
    // An index of 34 or more, or a channel above w, is ignored.
    void SetUsageIndex(SHADER_CHANNEL c, unsigned int index)
    {
        if (c <= SHADER_CHANNEL_W && index < kUsageIndexBound)
        {
            const unsigned int shift = 4 + 6 * c;
            m_value2 = (m_value2 & ~(0x3Fu << shift)) | (index << shift);
        }
    }
    unsigned int GetUsageIndex(SHADER_CHANNEL c) const
    {
        return c <= SHADER_CHANNEL_W ? (m_value2 >> (4 + 6 * c)) & 0x3Fu : 0;
    }

    bool operator==(const SURBElementDeclExt& other) const
    {
        return m_decl == other.m_decl && m_value2 == other.m_value2;
    }
    bool operator!=(const SURBElementDeclExt& other) const { return !(*this == other); }
};

static_assert(sizeof(SURBElementDecl) == 4, "one 32-bit word");
static_assert(sizeof(SURBElementDeclExt) == 8, "two 32-bit words");
static_assert(offsetof(SURBElementDeclExt, m_value2) == 4, "the second word follows the first");

#pragma pack(push, 1)
// One vertex element as the state processor receives it: five 32-bit fields and an enable
// byte, packed (21 bytes).
struct SVertexElement
{
    SHADER_USAGE Usage;
    uint32_t UsageIndex;
    SURFACE_FORMAT Format;
    uint32_t VertexBufferIndex;
    uint32_t ByteOffset;
    bool Enable;

    // All six fields equal.
    bool operator==(const SVertexElement& other) const
    {
        return Usage == other.Usage && UsageIndex == other.UsageIndex && Format == other.Format &&
               VertexBufferIndex == other.VertexBufferIndex && ByteOffset == other.ByteOffset &&
               Enable == other.Enable;
    }
    bool operator!=(const SVertexElement& other) const { return !(*this == other); }
};
#pragma pack(pop)

static_assert(sizeof(SVertexElement) == 21, "a packed vertex element is 21 bytes");
static_assert(offsetof(SVertexElement, UsageIndex) == 4, "usage index at byte 4");
static_assert(offsetof(SVertexElement, Format) == 8, "format at byte 8");
static_assert(offsetof(SVertexElement, VertexBufferIndex) == 12, "buffer index at byte 12");
static_assert(offsetof(SVertexElement, ByteOffset) == 16, "offset at byte 16");
static_assert(offsetof(SVertexElement, Enable) == 20, "enable at byte 20");

// True for the temporary, input and output files (1 to 3).
bool IsShaderRegisterVSGenericType(SHADER_REGISTER_FILE file);
} // namespace GHAL3D
