// g575_textureformat.h: texture data types, the format tables they index, the derivation of a
// texture's data type from its host record, and the test whether host pixels already have a
// data type's stored layout.
//
// A texture's data type is a number 1-56 that selects row (type - 1) of sTovikTextureInfo: the
// GL format and type its stored texels have (what host pixels must be for a plain copy), the
// host pixel library's codes for them, the GHAL3D surface format, the hardware surface format
// written into the kernel-object description, the bytes per pixel (per 4 x 4 block for the
// block-compressed types) and the component sizes. 0 means the texture cannot be used.
// Shared-surface textures take their type from sTovikDravisTextureFormats, drawable-surface
// textures from the surface format word the kernel reports (share-group method 2).
#pragma once

#include <cstddef>
#include <cstdint>

struct GLDSharedRec;
struct GLDTextureRec;

// One row of sTovikTextureInfo (48 bytes).
struct __attribute__((packed)) G575TextureInfo
{
    uint32_t format;         // GL format of the stored texels
    uint32_t type;           // GL type of the stored texels
    uint32_t sizedFormat;    // sized internal format
    uint32_t baseFormat;     // base internal format
    uint32_t libraryFormat;  // host pixel-library format code
    uint32_t libraryType;    // host pixel-library type code
    uint32_t libraryFlags;   // host pixel-library flags
    uint32_t surfaceFormat;  // a GHAL3D::SURFACE_FORMAT value
    uint32_t hardwareFormat; // hardware surface format
    uint8_t yuv;             // the sampler converts YCbCr to RGB
    uint8_t bytes;           // per pixel; per 4 x 4 block for the block-compressed types
    uint8_t redBits;
    uint8_t greenBits;
    uint8_t blueBits;
    uint8_t alphaBits;
    uint8_t luminanceBits;
    uint8_t intensityBits;
    uint8_t depthBits;
    uint8_t renderable; // the GPU can copy into this type
    uint8_t isFloat;
    uint8_t zero;
};
static_assert(sizeof(G575TextureInfo) == 48, "format-table rows are 48 bytes");
static_assert(offsetof(G575TextureInfo, hardwareFormat) == 32, "");
static_assert(offsetof(G575TextureInfo, yuv) == 36, "");
static_assert(offsetof(G575TextureInfo, bytes) == 37, "");
static_assert(offsetof(G575TextureInfo, depthBits) == 44, "");
static_assert(offsetof(G575TextureInfo, renderable) == 45, "");

// One row of sTovikDravisTextureFormats (five u32).
struct G575SharedSurfaceFormat
{
    uint32_t format;
    uint32_t type;
    uint32_t baseFormat;
    uint32_t sizedFormat;
    uint32_t row; // row of sTovikTextureInfo: data type - 1
};
static_assert(sizeof(G575SharedSurfaceFormat) == 20, "");

constexpr uint32_t kG575TextureDataTypes = 56;
constexpr uint32_t kG575SharedSurfaceFormats = 18;

// Bit (type - 1) is set for the block-compressed data types 31-33 and 42-44.
constexpr uint64_t kG575CompressedDataTypes = 0xE01C0000000ull;
constexpr bool g575IsCompressedDataType(uint32_t dataType)
{
    return dataType >= 1 && dataType <= 64 && ((kG575CompressedDataTypes >> (dataType - 1)) & 1);
}

extern const G575TextureInfo sTovikTextureInfo[kG575TextureDataTypes];
extern const G575SharedSurfaceFormat sTovikDravisTextureFormats[kG575SharedSurfaceFormats];

// The row of a data type; null for 0 or a value above 56.
const G575TextureInfo* g575TextureInfo(uint32_t dataType);
// 1 when host pixels of this format and type can be copied into storage of the data type
// without conversion.
int glrTexturePixelFast(uint32_t format, uint32_t type, uint32_t dataType);

// Fields of the surface format word of a drawable surface (share-group method 2, first word).
constexpr uint32_t g575SurfaceColorCode(uint64_t word)
{
    return static_cast<uint32_t>(word & 0xF);
}
constexpr uint32_t g575SurfaceDepthCode(uint64_t word)
{
    return static_cast<uint32_t>((word >> 24) & 3);
}
constexpr uint64_t kG575SurfaceAux0 = 0x100;
constexpr uint64_t kG575SurfaceAux1 = 0x200;
constexpr uint64_t kG575SurfaceAuxDepth = 0x2000;

// Derives the record's data type from its host record (and, for a drawable-surface
// texture, the kernel's surface format word); clears the depth-aux flag first. A record
// whose host flags keep the data type is left as it is. 0 afterwards: unusable.
void glrSetTextureDataType(GLDSharedRec* shared, GLDTextureRec* texture);
// Bytes per pixel (per block) of a data type; 0 for one outside 1-56.
uint32_t glrTexturePixelBytesFromType(uint32_t dataType);
// Bytes per pixel of the texture, deriving its data type first when it is 0; 0 when none can
// be derived.
uint32_t glrTexturePixelSize(GLDSharedRec* shared, GLDTextureRec* texture);
