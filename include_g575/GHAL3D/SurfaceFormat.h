// SurfaceFormat.h: GHAL3D::SURFACE_FORMAT, the hardware-neutral formats in which surface
// states view memory, and g_cFormatInfo, the bits per element and component count of each.
//
// The hardware format code of each value is chosen by the state processors' own conversion
// table; the layer names only the two formats it gives itself. Values come from outside the
// layer (the front end and the shader translator pass them), so every lookup here answers
// {0, 0} for a value past the table instead of reading beyond it.
#pragma once

#include <cstdint>

namespace GHAL3D
{
enum SURFACE_FORMAT : uint32_t
{
    SURFACE_FORMAT_UNKNOWN = 0,         // 0 bits: the format of vertex-buffer states
    SURFACE_FORMAT_CONSTANT_BUFFER = 5, // 128 bits, four components: constant-buffer states
};
constexpr unsigned int SURFACE_FORMAT_COUNT = 168;

struct SFormatInfo
{
    uint16_t bitsPerElement;
    uint16_t components;
};
static_assert(sizeof(SFormatInfo) == 4, "two 16-bit words per format");

// Indexed by SURFACE_FORMAT, 0 to 167. Read it through FormatInfo unless the value is known
// to be in range.
extern const SFormatInfo g_cFormatInfo[SURFACE_FORMAT_COUNT];

// The format's entry; {0, 0} for a value outside the table.
inline SFormatInfo FormatInfo(SURFACE_FORMAT format)
{
    return format < SURFACE_FORMAT_COUNT ? g_cFormatInfo[format] : SFormatInfo{0, 0};
}

// Bits per element of the format; 0 for a value outside the table.
inline unsigned int FormatSize(SURFACE_FORMAT format)
{
    return FormatInfo(format).bitsPerElement;
}
} // namespace GHAL3D
