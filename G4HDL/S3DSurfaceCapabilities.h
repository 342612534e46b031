// S3DSurfaceCapabilities.h: G4HDL::S3DSurfaceCapabilities, the feature flags of every
// hardware surface-format code, and the per-generation constant tables.
//
// The block holds 416 records of three bytes, indexed by the hardware surface-format code (the
// code a surface format is converted to by the state processors, not the API format value).
// Three bits are read by the rest of the driver and are named here; the tables set them for
// every code the driver converts a format to, apply the differences between generations and
// leave every other bit zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace G4HDL
{
constexpr unsigned int SURFACE_FORMAT_CODE_COUNT = 416;

// A named bit: the byte of the record and the mask within it.
struct SSurfaceCapabilityBit
{
    unsigned int Byte;
    uint8_t Mask;
};

// The format may be the source format of a vertex element.
constexpr SSurfaceCapabilityBit SURFACECAPS_VERTEX_ELEMENT{0, 0x40};
// Read by the surface-state writer for every record it writes (the render-target format
// flag; the first generation also writes it into the record's data-return-format bit).
constexpr SSurfaceCapabilityBit SURFACECAPS_RENDER_TARGET{1, 0x01};
// A render target of the format holds floats: the colour calculator selects the
// floating-point alpha-test format.
constexpr SSurfaceCapabilityBit SURFACECAPS_FLOAT_ALPHA_TEST{2, 0x04};

struct S3DSurfaceCapabilities
{
    uint8_t Record[SURFACE_FORMAT_CODE_COUNT][3];

    // Byte b of the code's record; 0 for a code or byte out of range.
    uint8_t GetByte(unsigned int code, unsigned int b) const
    {
        return code < SURFACE_FORMAT_CODE_COUNT && b < 3 ? Record[code][b] : 0;
    }
    bool Has(unsigned int code, SSurfaceCapabilityBit bit) const
    {
        return (GetByte(code, bit.Byte) & bit.Mask) != 0;
    }
    // A zero record is a format the generation does not support.
    bool IsNonZero(unsigned int code) const
    {
        return (GetByte(code, 0) | GetByte(code, 1) | GetByte(code, 2)) != 0;
    }
};

static_assert(sizeof(S3DSurfaceCapabilities) == 1248, "416 records of three bytes");
static_assert(alignof(S3DSurfaceCapabilities) == 1, "a byte array without padding");

// Gen4_0 (core family 3), Gen4_5 (families 4 and 6) and Gen5_75 (family 7).
extern const S3DSurfaceCapabilities g_cGen4_0SurfaceCaps;
extern const S3DSurfaceCapabilities g_cGen4_5SurfaceCaps;
extern const S3DSurfaceCapabilities g_cGen5_75SurfaceCaps;
} // namespace G4HDL
