// g575_textureformat.cpp: the format tables and the derivation of a texture's data type.
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureformat.h"

#include "Common/GLRenderer/Tovik/Gen575/device/g575_glenums.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"

using namespace g575gl;

// Columns: format, type, sized and base internal format, pixel-library format, type and
// flags, surface format, hardware format, yuv, bytes, R G B A L I D bits, renderable, float.
#define ROW(f, t, sized, base, lf, lt, lfl, sf, hw, yuv, bytes, r, g, b, a, l, i, d, rt, flt)      \
    {                                                                                              \
        f, t, sized, base, lf, lt, lfl, sf, hw, yuv, bytes, r, g, b, a, l, i, d, rt, flt, 0        \
    }

// Data type t is described by element t - 1, so the order of the rows is part of the interface:
// the numbers returned by the functions below and the row numbers in the shared-surface table both
// depend on it. A new row goes at the end, and kG575TextureDataTypes must grow with it. Type 4,
// for example, is the fourth row: kBgra with kUnsignedInt8888Rev, sized kRgba8, 4 bytes per pixel.
const G575TextureInfo sTovikTextureInfo[kG575TextureDataTypes] = {
    ROW(kRgba, kUnsignedInt8888, kRgb8, kRgb, 4, 18, 0, 85, 0x0C7, 0, 4, 8, 8, 8, 0, 0, 0, 0, 1, 0),
    ROW(kRgba, kUnsignedInt8888, kRgba8, kRgba, 4, 18, 0, 80, 0x0C7, 0, 4, 8, 8, 8, 8, 0, 0, 0, 1,
        0),
    ROW(kBgra, kUnsignedInt8888Rev, kRgb8, kRgb, 6, 19, 0, 90, 0x0C0, 0, 4, 8, 8, 8, 0, 0, 0, 0, 1,
        0),
    ROW(kBgra, kUnsignedInt8888Rev, kRgba8, kRgba, 6, 19, 0, 88, 0x0C0, 0, 4, 8, 8, 8, 8, 0, 0, 0,
        1, 0),
    ROW(kBgra, kUnsignedInt2101010Rev, kRgb10A2, kRgba, 6, 21, 0, 74, 0x0D1, 0, 4, 10, 10, 10, 2, 0,
        0, 0, 1, 0),
    ROW(kRgb, kUnsignedShort565, kRgb5, kRgb, 8, 12, 0, 108, 0x100, 0, 2, 5, 6, 5, 0, 0, 0, 0, 1,
        0),
    ROW(kBgr, kUnsignedShort1555Rev, kRgb5A1, kRgb, 9, 17, 0, 112, 0x102, 0, 2, 5, 5, 5, 0, 0, 0, 0,
        1, 0),
    ROW(kBgra, kUnsignedShort1555Rev, kRgb5A1, kRgba, 6, 17, 0, 110, 0x102, 0, 2, 5, 5, 5, 1, 0, 0,
        0, 1, 0),
    ROW(kBgra, kUnsignedShort4444Rev, kRgba4, kRgba, 6, 15, 0, 115, 0x104, 0, 2, 4, 4, 4, 4, 0, 0,
        0, 1, 0),
    ROW(kRgb, kUnsignedInt8888, kRgb8, kRgb, 8, 18, 0, 99, 0x107, 0, 2, 8, 8, 0, 0, 0, 0, 0, 0, 0),
    ROW(kRgb, kUnsignedShort, kRgb16, kRgb, 8, 2, 0, 58, 0x0CD, 0, 4, 16, 16, 0, 0, 0, 0, 0, 0, 0),
    ROW(kRgb, kUnsignedInt8888, kRgb8, kRgb, 8, 18, 0, 114, 0x119, 0, 2, 5, 5, 6, 0, 0, 0, 0, 0, 0),
    ROW(kRgba, kUnsignedInt8888, kRgba8, kRgba, 4, 18, 0, 82, 0x0C9, 0, 4, 8, 8, 8, 8, 0, 0, 0, 0,
        0),
    ROW(kRgba, kUnsignedShort, kRgba16, kRgba, 4, 2, 0, 44, 0x081, 0, 8, 16, 16, 16, 16, 0, 0, 0, 0,
        0),
    ROW(kRgba, kUnsignedInt1010102, kRgb10A2, kRgba, 4, 20, 0, 72, 0x0C5, 0, 4, 10, 10, 10, 2, 0, 0,
        0, 0, 0),
    ROW(kRgba, kUnsignedShort, kRgba16, kRgba, 4, 2, 0, 43, 0x080, 0, 8, 16, 16, 16, 16, 0, 0, 0, 0,
        0),
    ROW(kRgba, kUnsignedShort, kRgba16, kRgba, 4, 2, 0, 57, 0x0CC, 0, 4, 16, 16, 0, 0, 0, 0, 0, 0,
        0),
    ROW(kRgb, kUnsignedInt8888, kRgb8, kRgb, 8, 18, 0, 87, 0x0C7, 0, 4, 8, 8, 8, 0, 0, 0, 0, 0, 0),
    ROW(kDepthStencil, kUnsignedInt248, kDepth24Stencil8, kDepthStencil, 15, 23, 0, 37, 0x0D9, 0, 4,
        0, 0, 0, 0, 0, 0, 24, 0, 0),
    ROW(kDepthComponent, kUnsignedShort, kDepthComponent16, kDepthComponent, 13, 2, 0, 64, 0x10A, 0,
        2, 0, 0, 0, 0, 0, 0, 16, 0, 0),
    ROW(kDepthComponent, kUnsignedInt, kDepthComponent24, kDepthComponent, 15, 23, 0, 37, 0x0D9, 0,
        4, 0, 0, 0, 0, 0, 0, 24, 0, 0),
    // The type of the 32-bit depth row is the value 0x8816, as the row has always held.
    ROW(kDepthComponent, 0x8816, kDepthComponent32, kDepthComponent, 13, 7, 0, 27, 0x0D8, 0, 4, 0,
        0, 0, 0, 0, 0, 32, 0, 1),
    ROW(kAlpha, kUnsignedByte, kAlpha8, kAlpha, 3, 0, 0, 142, 0x144, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0,
        0),
    ROW(kAlpha, kUnsignedShort, kAlpha16, kAlpha, 3, 2, 0, 136, 0x113, 0, 2, 0, 0, 0, 16, 0, 0, 0,
        0, 0),
    ROW(kLuminance, kUnsignedByte, kIntensity8, kIntensity, 10, 0, 0x2000, 139, 0x145, 0, 1, 0, 0,
        0, 0, 0, 8, 0, 0, 0),
    ROW(kLuminance, kUnsignedShort, kIntensity16, kIntensity, 10, 2, 0x2000, 132, 0x111, 0, 2, 0, 0,
        0, 0, 0, 16, 0, 0, 0),
    ROW(kLuminance, kUnsignedByte, kLuminance8, kLuminance, 10, 0, 0, 140, 0x146, 0, 1, 0, 0, 0, 0,
        8, 0, 0, 0, 0),
    ROW(kLuminance, kUnsignedShort, kLuminance16, kLuminance, 10, 2, 0, 134, 0x112, 0, 2, 0, 0, 0,
        0, 16, 0, 0, 0, 0),
    ROW(kLuminanceAlpha, kUnsignedByte, kLuminance8Alpha8, kLuminanceAlpha, 11, 0, 0x2002, 137,
        0x114, 0, 2, 0, 0, 0, 8, 8, 0, 0, 0, 0),
    ROW(kLuminanceAlpha, kUnsignedShort, kLuminance16Alpha16, kLuminanceAlpha, 11, 2, 0x2002, 130,
        0x0DF, 0, 4, 0, 0, 0, 16, 16, 0, 0, 0, 0),
    ROW(kCompressedRgbaDxt1, kUnsignedShort565Rev, kCompressedRgbaDxt1, kRgb, 18, 29, 0, 147, 0x186,
        0, 8, 5, 6, 5, 1, 0, 0, 0, 0, 0),
    ROW(kCompressedRgbaDxt3, kUnsignedInt2101010Rev, kCompressedRgbaDxt3, kRgba, 19, 29, 0, 148,
        0x187, 0, 16, 5, 6, 5, 4, 0, 0, 0, 0, 0),
    ROW(kCompressedRgbaDxt5, kUnsignedInt2101010Rev, kCompressedRgbaDxt5, kRgba, 20, 29, 0, 149,
        0x188, 0, 16, 5, 6, 5, 8, 0, 0, 0, 0, 0),
    ROW(kYcbcr422, kYcbcr8_8Rev, kRgb8, kRgb, 16, 26, 0, 160, 0x182, 1, 2, 8, 8, 8, 0, 0, 0, 0, 0,
        0),
    ROW(kYcbcr422, kYcbcr8_8, kRgb8, kRgb, 16, 25, 0, 163, 0x190, 1, 2, 8, 8, 8, 0, 0, 0, 0, 0, 0),
    ROW(kYcbcr422b, kYcbcr8_8Rev, kRgb8, kRgb, 22, 26, 0, 160, 0x182, 0, 2, 8, 8, 8, 0, 0, 0, 0, 0,
        0),
    ROW(kYcbcr422b, kYcbcr8_8, kRgb8, kRgb, 22, 25, 0, 163, 0x190, 0, 2, 8, 8, 8, 0, 0, 0, 0, 0, 0),
    ROW(kBgra, kUnsignedInt8888Rev, kSluminance8, kSluminance, 6, 19, 0x2000, 91, 0x0C0, 0, 4, 0, 0,
        0, 0, 8, 0, 0, 0, 0),
    ROW(kBgra, kUnsignedInt8888Rev, kSluminance8Alpha8, kSluminanceAlpha, 6, 19, 0x2000, 89, 0x0C0,
        0, 4, 0, 0, 0, 8, 8, 0, 0, 0, 0),
    ROW(kBgra, kUnsignedInt8888Rev, kSrgb8, kSrgb, 6, 19, 0, 91, 0x0C0, 0, 4, 8, 8, 8, 0, 0, 0, 0,
        1, 0),
    ROW(kBgra, kUnsignedInt8888Rev, kSrgb8Alpha8, kSrgbAlpha, 6, 19, 0, 89, 0x0C0, 0, 4, 8, 8, 8, 8,
        0, 0, 0, 1, 0),
    ROW(kCompressedRgbaDxt1, kUnsignedShort565Rev, kCompressedSrgbAlphaDxt1, kRgb, 18, 29, 0, 152,
        0x186, 0, 8, 5, 6, 5, 1, 0, 0, 0, 0, 0),
    ROW(kCompressedRgbaDxt3, kUnsignedInt2101010Rev, kCompressedSrgbAlphaDxt3, kRgba, 19, 29, 0,
        153, 0x187, 0, 16, 5, 6, 5, 4, 0, 0, 0, 0, 0),
    ROW(kCompressedRgbaDxt5, kUnsignedInt2101010Rev, kCompressedSrgbAlphaDxt5, kRgba, 20, 29, 0,
        154, 0x188, 0, 16, 5, 6, 5, 8, 0, 0, 0, 0, 0),
    ROW(kRgba, kHalfFloat, kRgb16F, kRgb, 4, 6, 0, 48, 0x084, 0, 8, 16, 16, 16, 0, 0, 0, 0, 1, 1),
    ROW(kRgba, kHalfFloat, kRgba16F, kRgba, 4, 6, 0, 40, 0x084, 0, 8, 16, 16, 16, 16, 0, 0, 0, 1,
        1),
    ROW(kRgba, kFloat, kRgb32F, kRgb, 4, 7, 0, 12, 0x000, 0, 16, 32, 32, 32, 0, 0, 0, 0, 1, 1),
    ROW(kRgba, kFloat, kRgba32F, kRgba, 4, 7, 0, 5, 0x000, 0, 16, 32, 32, 32, 32, 0, 0, 0, 1, 1),
    ROW(kAlpha, kHalfFloat, kAlpha16F, kAlpha, 3, 6, 0, 135, 0x117, 0, 2, 0, 0, 0, 16, 0, 0, 0, 0,
        1),
    ROW(kLuminance, kHalfFloat, kIntensity16F, kIntensity, 10, 6, 0x2000, 131, 0x115, 0, 2, 0, 0, 0,
        0, 0, 16, 0, 0, 1),
    ROW(kLuminance, kHalfFloat, kLuminance16F, kLuminance, 10, 6, 0, 133, 0x116, 0, 2, 0, 0, 0, 0,
        16, 0, 0, 0, 1),
    ROW(kLuminanceAlpha, kHalfFloat, kLuminanceAlpha16F, kLuminanceAlpha, 11, 6, 0x2002, 129, 0x0F0,
        0, 4, 0, 0, 0, 16, 16, 0, 0, 0, 1),
    ROW(kAlpha, kFloat, kAlpha32F, kAlpha, 3, 7, 0, 128, 0x0E5, 0, 4, 0, 0, 0, 32, 0, 0, 0, 0, 1),
    ROW(kLuminance, kFloat, kIntensity32F, kIntensity, 10, 7, 0x2000, 126, 0x0E3, 0, 4, 0, 0, 0, 0,
        0, 32, 0, 0, 1),
    ROW(kLuminance, kFloat, kLuminance32F, kLuminance, 10, 7, 0, 127, 0x0E4, 0, 4, 0, 0, 0, 0, 32,
        0, 0, 0, 1),
    ROW(kLuminanceAlpha, kFloat, kLuminanceAlpha32F, kLuminanceAlpha, 11, 7, 0x2002, 120, 0x08A, 0,
        8, 0, 0, 0, 32, 32, 0, 0, 0, 1),
};
#undef ROW

// The last column counts rows of sTovikTextureInfo from 0, one less than the data type. The kRgba8
// entry holds 3, which SharedSurfaceDataType turns into type 4. Entries that share a format and
// type, such as the four kBgra with kUnsignedInt8888Rev, are told apart by their internal formats
// alone.
const G575SharedSurfaceFormat sTovikDravisTextureFormats[kG575SharedSurfaceFormats] = {
    {kAlpha, kUnsignedByte, kAlpha, kAlpha8, 22},
    {kAlpha, kUnsignedShort, kAlpha, kAlpha16, 23},
    {kLuminance, kUnsignedByte, kLuminance, kLuminance8, 26},
    {kLuminance, kUnsignedShort, kLuminance, kLuminance16, 27},
    {kLuminance, kUnsignedByte, kIntensity, kIntensity8, 24},
    {kLuminance, kUnsignedShort, kIntensity, kIntensity16, 25},
    {kLuminanceAlpha, kUnsignedByte, kLuminanceAlpha, kLuminance8Alpha8, 28},
    {kBgra, kUnsignedShort1555Rev, kRgba, kRgb5A1, 7},
    {kBgra, kUnsignedShort4444Rev, kRgba, kRgba4, 8},
    {kBgra, kUnsignedInt8888Rev, kRgb, kRgb8, 2},
    {kBgra, kUnsignedInt8888Rev, kRgba, kRgba8, 3},
    {kBgra, kUnsignedInt2101010Rev, kRgba, kRgb10A2, 4},
    {kYcbcr422b, kYcbcr8_8, kRgb, kRgb8, 36},
    {kYcbcr422b, kYcbcr8_8Rev, kRgb, kRgb8, 35},
    {kYcbcr422, kYcbcr8_8, kRgb, kRgb8, 34},
    {kYcbcr422, kYcbcr8_8Rev, kRgb, kRgb8, 33},
    {kBgra, kUnsignedInt8888Rev, kSrgb, kSrgb8, 39},
    {kBgra, kUnsignedInt8888Rev, kSrgbAlpha, kSrgb8Alpha8, 40},
};

const G575TextureInfo* g575TextureInfo(uint32_t dataType)
{
    // Type 0 has to be rejected before the subtraction, because 0 - 1 would wrap to a huge index.
    // Type 1 gives row 0 and type 56 gives row 55, the last one.
    if (dataType == 0 || dataType > kG575TextureDataTypes)
    {
        return nullptr;
    }
    return &sTovikTextureInfo[dataType - 1];
}

int glrTexturePixelFast(uint32_t format, uint32_t type, uint32_t dataType)
{
    // Depth and depth-stencil pixels are reported as needing conversion even when format and type
    // equal the row's, so the table is not consulted for them.
    if (format == kDepthComponent || format == kDepthStencil)
    {
        return 0;
    }
    const G575TextureInfo* row = g575TextureInfo(dataType);
    if (row == nullptr)
    {
        return 0;
    }
    // With format kBgra and type kUnsignedInt8888Rev, data type 4 matches here, while data type 2
    // does not because its row stores kRgba with kUnsignedInt8888.
    if (format == row->format && type == row->type)
    {
        return 1;
    }
    // A type of 0 marks data that is already compressed, so the format alone is compared. The
    // table knows DXT1 only by its RGBA name, hence the RGB name is mapped to it first. The sRGB
    // rows 42-44 carry the same format values as rows 31-33, so DXT1 blocks match both type 31 and
    // type 42.
    const uint32_t compressed = format == kCompressedRgbDxt1 ? kCompressedRgbaDxt1 : format;
    return type == 0 && compressed == row->format ? 1 : 0;
}

namespace
{
// These three are bits of the host record's flags. glrSetTextureDataType tests them in the order
// keep, shared surface, drawable surface, and the first one set decides.
constexpr uint16_t kFlagKeepDataType = 0x200;
constexpr uint16_t kFlagDrawableSurface = 0x400;
constexpr uint16_t kFlagSharedSurface = 0x800;

// Searches the shared-surface table from the top for an entry with the host's format and type.
// Returns 0, meaning unusable, when no entry fits, so unlike InternalFormatDataType there is no
// default type.
uint8_t SharedSurfaceDataType(const GLDHostTextureRec& host)
{
    const uint32_t internal = host.internalFormat;
    if (internal == 0)
    {
        return 0;
    }
    for (const G575SharedSurfaceFormat& row : sTovikDravisTextureFormats)
    {
        // The host may name the internal format by its base or its sized form. kRgba and kRgba8
        // with kBgra and kUnsignedInt8888Rev both find the entry with row 3 and give type 4.
        if (row.format == host.format && row.type == host.type &&
            (row.baseFormat == internal || row.sizedFormat == internal))
        {
            return static_cast<uint8_t>(row.row + 1);
        }
    }
    return 0;
}

// The data type of a drawable-surface texture from the kernel's surface format word.
uint8_t DrawableSurfaceDataType(GLDSharedRec* shared, GLDTextureRec* texture)
{
    // The host record is dereferenced without a test, so the caller must have checked it, as
    // glrSetTextureDataType does.
    const GLDHostTextureRec& host = *texture->host;
    if (shared == nullptr)
    {
        return 0;
    }
    const uint64_t surface = host.surfaceId;
    uint64_t words[3] = {};
    // The count goes in as the capacity of words, in elements. Only the first word is used
    // afterwards.
    uint32_t count = 3;
    if (gfxKernelCallMethod(shared->connection, kGfxShareMethodSurfaceFormat, &surface, 1, nullptr,
                            0, words, &count, nullptr, nullptr) != kGfxKernelSuccess)
    {
        return 0;
    }
    const uint64_t word = words[0];
    // A texture that sources an auxiliary buffer is usable only if the surface word says that
    // buffer exists. Buffers 2 and 3 give type 0 whatever the word says, and any other source goes
    // on to the format codes.
    switch (host.sourceBuffer)
    {
    case kAux0:
        if ((word & kG575SurfaceAux0) == 0)
        {
            return 0;
        }
        break;
    case kAux1:
        if ((word & kG575SurfaceAux1) == 0)
        {
            return 0;
        }
        break;
    case kAux2:
    case kAux3:
        return 0;
    default:
        break;
    }
    if (host.baseFormat == kDepthComponent)
    {
        // The caller cleared depthAux beforehand, so it only needs setting here. It is set before
        // the depth code is looked at and stays set even if that code then gives type 0.
        if ((word & kG575SurfaceAuxDepth) != 0)
        {
            texture->depthAux = 1;
        }
        // The depth code is two bits wide, so it cannot index past these four entries. Code 1 is
        // 16-bit depth, 2 is 32-bit depth, 3 is depth with stencil and 0 is no usable depth. A
        // word of 0x03002000 has code 3 and the depth-aux bit, giving type 19 with depthAux set.
        static const uint8_t kDepthTypes[4] = {0, 20, 22, 19};
        return kDepthTypes[g575SurfaceDepthCode(word)];
    }
    // Colour codes map to 1555 (type 8), 8888 (type 4), the two YCbCr byte orders (34 and 35), and
    // half and full float RGBA (46 and 48). Any other code makes the surface unusable.
    switch (g575SurfaceColorCode(word))
    {
    case 3:
        return 8;
    case 4:
        return 4;
    case 6:
        return 34;
    case 9:
        return 35;
    case 12:
        return 46;
    case 13:
        return 48;
    default:
        return 0;
    }
}

// Picks the stored type for ordinary textures, mostly from the internal format. The host's format
// and type matter only for YCbCr pixels and for low-precision RGB. Each number returned is a row
// of sTovikTextureInfo plus one, so the cases must be kept in step with that table.
uint8_t InternalFormatDataType(const GLDHostTextureRec& host)
{
    const uint32_t internal = host.internalFormat;
    if (internal == 0)
    {
        return 0;
    }
    // YCbCr pixels keep their packed layout whatever internal format was asked for, so this comes
    // before the switch. A kRgb texture with kYcbcr422 pixels gets type 34 or 35, not the type 3
    // it would get below.
    if (host.format == kYcbcr422)
    {
        return host.type == kYcbcr8_8Rev ? 34 : 35;
    }
    if (host.format == kYcbcr422b)
    {
        return host.type == kYcbcr8_8Rev ? 36 : 37;
    }
    switch (internal)
    {
    // The plain numbers 1, 2 and 3 are the component counts that OpenGL 1.0 accepted as internal
    // formats. The count 4 has no case and reaches the default, which is RGBA.
    case 1:
    case kLuminance:
    case kLuminance4:
    case kLuminance8:
    case kCompressedLuminance:
        return 27;
    case kLuminance12:
    case kLuminance16:
        return 28;
    case 2:
    case kLuminanceAlpha:
    case kLuminance4Alpha4:
    case kLuminance6Alpha2:
    case kLuminance8Alpha8:
    case kCompressedLuminanceAlpha:
    case kLuminanceAlphaFloat:
        return 29;
    case kLuminance12Alpha4:
    case kLuminance12Alpha12:
    case kLuminance16Alpha16:
        return 30;
    case 3:
    case kRgb:
    case kRgb8:
    case kRgb10:
    case kRgb12:
    case kRgb16:
        // RGB of 8 bits and more is stored in 4 bytes per pixel with 8 bits per component, so
        // kRgb10, kRgb12 and kRgb16 lose precision here.
        return 3;
    case kR3G3B2:
    case kRgb4:
    case kRgb5:
        // Low-precision RGB normally becomes 565. Host pixels that are already kBgra with
        // kUnsignedShort1555Rev get type 8 instead, whose row has exactly that format and type, so
        // glrTexturePixelFast accepts them for a plain copy.
        return host.format == kBgra && host.type == kUnsignedShort1555Rev ? 8 : 6;
    case kRgb5A1:
        return 8;
    // Stencil-only formats have no row of their own and use the combined 24-bit depth and 8-bit
    // stencil type.
    case kStencilIndex:
    case kDepthStencil:
    case kDepth24Stencil8:
    case kStencilIndex1:
    case kStencilIndex1 + 1:
    case kStencilIndex1 + 2:
    case kStencilIndex16:
        return 19;
    case kDepthComponent:
    case kDepthComponent24:
        // Unsized depth is stored with 24 bits. Type 21 has the same hardware format and pixel
        // size as the depth-stencil type 19, and the rows differ in the GL format they report.
        return 21;
    case kDepthComponent16:
        return 20;
    case kDepthComponent32:
        return 22;
    case kAlpha:
    case kAlpha4:
    case kAlpha8:
    case kCompressedAlpha:
        return 23;
    case kAlpha12:
    case kAlpha16:
        return 24;
    case kIntensity:
    case kIntensity4:
    case kIntensity8:
    case kCompressedIntensity:
        // The generic compressed alpha, luminance and intensity formats are stored uncompressed
        // with 8 bits per component. GL leaves the storage behind a generic compressed format to
        // the implementation.
        return 25;
    case kIntensity12:
    case kIntensity16:
        return 26;
    // Both DXT1 names share type 31, at 8 bytes per 4 x 4 block. Generic compressed RGB is also
    // stored this way, while generic compressed RGBA takes DXT3 at 16 bytes per block.
    case kCompressedRgbDxt1:
    case kCompressedRgbaDxt1:
    case kCompressedRgb:
        return 31;
    case kCompressedRgbaDxt3:
    case kCompressedRgba:
        return 32;
    case kCompressedRgbaDxt5:
        return 33;
    case kSrgb:
    case kSrgb8:
        return 40;
    case kSrgbAlpha:
    case kSrgb8Alpha8:
        return 41;
    case kSluminance:
    case kSluminance8:
    case kCompressedSluminance:
        // sRGB luminance has no single-channel row. Types 38 and 39 are stored as 4-byte BGRA
        // pixels, four times the size of plain 8-bit luminance.
        return 38;
    case kSluminanceAlpha:
    case kSluminance8Alpha8:
    case kCompressedSluminanceAlpha:
        return 39;
    case kCompressedSrgb:
    case kCompressedSrgbDxt1:
    case kCompressedSrgbAlphaDxt1:
        return 42;
    case kCompressedSrgbAlpha:
    case kCompressedSrgbAlphaDxt3:
        return 43;
    case kCompressedSrgbAlphaDxt5:
        return 44;
    case kRgb16F:
        // The three-component float formats are stored with four components: type 45 takes 8 bytes
        // per pixel and type 47 takes 16, the same as their RGBA counterparts.
        return 45;
    case kRgba16F:
        return 46;
    case kRgb32F:
        return 47;
    case kRgba32F:
        return 48;
    case kAlpha16F:
        return 49;
    case kIntensity16F:
        return 50;
    case kLuminance16F:
        return 51;
    case kLuminanceAlpha16F:
        return 52;
    case kAlpha32F:
        return 53;
    case kIntensity32F:
        return 54;
    case kLuminance32F:
        return 55;
    case kLuminanceAlpha32F:
        return 56;
    default:
        // Everything not listed is stored as 8-bit RGBA. That covers kRgba and kRgba8, but also
        // kRgba4, kRgb10A2 and kRgba16, whose requested precision is not kept. An unknown internal
        // format therefore never gives 0 here.
        return 4;
    }
}
} // namespace

void glrSetTextureDataType(GLDSharedRec* shared, GLDTextureRec* texture)
{
    if (texture == nullptr || texture->host == nullptr)
    {
        return;
    }
    // Cleared ahead of the keep-type test, so even a texture whose data type is kept loses the
    // flag. Only DrawableSurfaceDataType sets it again.
    texture->depthAux = 0;
    const GLDHostTextureRec& host = *texture->host;
    if ((host.flags & kFlagKeepDataType) != 0)
    {
        return;
    }
    if ((host.flags & kFlagSharedSurface) != 0)
    {
        // An internal format of 0 leaves the previous data type in place, here and for ordinary
        // textures below. A non-zero one that matches no shared-surface entry sets the type to 0.
        if (host.internalFormat != 0)
        {
            texture->dataType = SharedSurfaceDataType(host);
        }
        return;
    }
    if ((host.flags & kFlagDrawableSurface) != 0)
    {
        // The old type is dropped before the kernel is asked, so a failed query or an unsupported
        // surface cannot leave a stale type behind.
        texture->dataType = 0;
        texture->dataType = DrawableSurfaceDataType(shared, texture);
        return;
    }
    if (host.internalFormat != 0)
    {
        texture->dataType = InternalFormatDataType(host);
    }
}

uint32_t glrTexturePixelBytesFromType(uint32_t dataType)
{
    const G575TextureInfo* row = g575TextureInfo(dataType);
    // Type 4 gives 4 bytes per pixel, but type 31 gives 8 bytes per 4 x 4 block, so a caller
    // computing sizes must first check g575IsCompressedDataType.
    return row != nullptr ? row->bytes : 0;
}

uint32_t glrTexturePixelSize(GLDSharedRec* shared, GLDTextureRec* texture)
{
    if (texture == nullptr)
    {
        return 0;
    }
    // A non-zero type is trusted as it is. After the host record's format changes,
    // glrSetTextureDataType must be called first, or the size returned is that of the old type.
    if (texture->dataType == 0)
    {
        glrSetTextureDataType(shared, texture);
    }
    return glrTexturePixelBytesFromType(texture->dataType);
}
