// Gen4ConversionTables.h: the constant tables through which the Gen4 state processors turn a
// value of the hardware abstraction layer's enumerations into the code of a hardware field.
#pragma once

#include <cstdint>

#include "GHAL3D/SurfaceFormat.h"

namespace GHAL3D
{
// The hardware surface type (the 3-bit type field of the depth-buffer and surface-state
// records) of every SURFACE_TYPE: none is the null surface 7, 1D 0, 2D 1, 3D 2, cube 3 and
// every buffer kind (5 to 9) 4.
constexpr unsigned int kConvertSurfaceTypeRows = 10;
extern const uint32_t g_cConvertSurfaceType[kConvertSurfaceTypeRows];
// The number of components a 4-bit write mask (x, y, z, w) names.
extern const uint32_t g_cNumMaskComponents[16];

// The hardware surface-format code (the 9-bit format field of the surface-state record and of
// the vertex-element state) of every SURFACE_FORMAT. Several formats share a code; formats 0
// and 87 give 255.
extern const uint32_t g_cConvertSurfaceFormat[SURFACE_FORMAT_COUNT];

// The code of a format; 255 (no format) for a value past the table.
inline uint32_t ConvertSurfaceFormat(unsigned int format)
{
    return format < SURFACE_FORMAT_COUNT ? g_cConvertSurfaceFormat[format] : 255;
}
} // namespace GHAL3D
