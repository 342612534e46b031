// g575_pixels.cpp: pixel sizes, pixel-store settings and the plain-copy test.
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_pixels.h"

#include "Common/GLRenderer/Tovik/Gen575/device/g575_glenums.h"
#include "tSTD/Alloc.h"

#include <cstring>

using namespace g575gl;

namespace
{
// Classifies by format alone, and a format matched by none of the tests counts as four components.
// The packed types never get here, since glrPixelBytes answers for them by type; a depth-stencil
// format's count of 2 therefore matters only with the plain integer and float types.
uint32_t Components(uint32_t format)
{
    if ((format >= kColorIndex && format <= kAlpha) || format == kLuminance ||
        format == kIntensity || (format >= kRedInteger && format <= kAlphaInteger) ||
        format == kLuminanceInteger)
    {
        return 1;
    }
    if (format == kLuminanceAlpha || format == kRg || format == kRgInteger ||
        format == kDepthStencil || format == kYcbcr422 || format == kLuminanceAlphaInteger)
    {
        return 2;
    }
    if (format == kRgb || format == kBgr || format == kRgbInteger || format == kBgrInteger)
    {
        return 3;
    }
    return 4;
}

// Products and sums of host values wrap as 32-bit words instead of overflowing.
int32_t Mul(int32_t a, int32_t b)
{
    // Signed overflow is undefined in C++, so the product is formed unsigned. An oversized result
    // can come back zero or negative: 0x10000 times 0x10000 gives 0. Request in draw pixels turns
    // down a row size of zero or less.
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t Add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

bool EightBytesPerBlock(uint32_t format)
{
    return format == kCompressedRgbDxt1 || format == kCompressedRgbaDxt1 ||
           format == kCompressedRedRgtc1 || format == kCompressedSignedRedRgtc1;
}
} // namespace

extern "C" uint32_t glrPixelBytes(uint32_t format, uint32_t type)
{
    switch (type)
    {
    case kBitmap:
        return 1;
    // Type 0 stands for block-compressed data, and the result is then bytes per block rather than
    // per pixel. A format outside the four 8-byte ones gets 16.
    case 0:
        return EightBytesPerBlock(format) ? 8 : 16;
    case kByte:
    case kUnsignedByte:
        return Components(format);
    case kShort:
    case kUnsignedShort:
    case kHalfFloat:
        return Components(format) * 2;
    case kInt:
    case kUnsignedInt:
    case kFloat:
        return Components(format) * 4;
    case kUnsignedByte332:
    case kUnsignedByte233Rev:
        return 1;
    case kUnsignedShort4444:
    case kUnsignedShort5551:
    case kUnsignedShort565:
    case kUnsignedShort565Rev:
    case kUnsignedShort4444Rev:
    case kUnsignedShort1555Rev:
    case kYcbcr8_8:
    case kYcbcr8_8Rev:
        return 2;
    case kFloat32UnsignedInt248Rev:
        return 8;
    // Type values without a case of their own also land here, so an unknown type yields 4 and is
    // not reported as an error.
    default:
        return 4;
    }
}

extern "C" int32_t glrRowBytes(uint32_t format, uint32_t type, int32_t width)
{
    if (type == 0)
    {
        const int32_t block = static_cast<int32_t>(glrPixelBytes(format, 0));
        // Rounds the width up to whole 4-pixel blocks, then divides the block row by four to give
        // bytes per single pixel row. With 8-byte blocks and width 10: 3 blocks, 24 bytes, result
        // 6; eight such rows make 48 bytes, the two block rows really stored.
        return Mul(block, Add(width, 3) >> 2) >> 2;
    }
    if (type == kBitmap)
    {
        // Eight pixels share a byte, so the 1 that glrPixelBytes returns for bitmaps can't be
        // multiplied by the width. Ten pixels take 2 bytes.
        return Add(width, 7) >> 3;
    }
    return Mul(static_cast<int32_t>(glrPixelBytes(format, type)), width);
}

// Null settings mean tightly packed rows: no alignment padding and a start offset of 0. Each
// output pointer may be null when the caller doesn't need that value.
void glrPixelSettings(uint32_t format, uint32_t type, int32_t width, int32_t height,
                      int32_t* rowBytes, uint32_t* pixelBytes, int32_t* startOffset,
                      const GLDHostPixelStoreRec* settings, uint32_t flags)
{
    const uint32_t bytes = glrPixelBytes(format, type);
    int32_t row = 0;
    int32_t start = 0;
    if (settings == nullptr)
    {
        row = glrRowBytes(format, type, width);
    }
    else
    {
        const int32_t explicitRow = static_cast<int32_t>(settings->rowBytes);
        if (explicitRow != 0)
        {
            // An explicit row size is taken as it stands; the alignment below applies only to a
            // computed one.
            row = explicitRow;
        }
        else
        {
            const int32_t length = static_cast<int32_t>(settings->rowLength);
            if (length <= 0)
            {
                row = glrRowBytes(format, type, width);
            }
            else if (type == kBitmap)
            {
                row = Add(length, 7) >> 3;
            }
            else
            {
                row = Mul(length, static_cast<int32_t>(bytes));
            }
            // The host always supplies 1, 2, 4 or 8; an alignment of 0 counts as 1.
            const int64_t alignment = settings->alignment == 0 ? 1 : settings->alignment;
            // Rounds up to a multiple of the alignment: a 10-byte row aligned to 4 becomes 12. The
            // 64-bit alignment widens the sum, so a row near the 32-bit limit doesn't overflow
            // here.
            row = static_cast<int32_t>((row + alignment - 1) / alignment * alignment);
        }
        const int32_t explicitImage = static_cast<int32_t>(settings->imageBytes);
        const int32_t imageHeight = static_cast<int32_t>(settings->imageHeight);
        // Uses the padded row, so it has to follow the alignment step. It affects the result only
        // when images are skipped under the 3D flag.
        const int32_t image =
            explicitImage != 0 ? explicitImage : Mul(imageHeight > 0 ? imageHeight : height, row);
        const int32_t skipPixels = static_cast<int32_t>(settings->skipPixels);
        // For 3-byte pixels with 2 pixels and 3 rows skipped and a 12-byte row, the start is 6 +
        // 36 = 42.
        start =
            Add(type == kBitmap ? skipPixels >> 3 : Mul(skipPixels, static_cast<int32_t>(bytes)),
                Mul(static_cast<int32_t>(settings->skipRows), row));
        if ((flags & kG575PixelSettings3D) != 0)
        {
            start = Add(start, Mul(static_cast<int32_t>(settings->skipImages), image));
        }
    }
    if (rowBytes != nullptr)
    {
        *rowBytes = row;
    }
    if (pixelBytes != nullptr)
    {
        *pixelBytes = bytes;
    }
    if (startOffset != nullptr)
    {
        *startOffset = start;
    }
}

extern "C" uint32_t glrPixelSize(uint32_t mask)
{
    static const struct
    {
        uint32_t bits;
        uint32_t size;
    } kGroups[] = {{0x3C, 8},       {0x3FC0, 16},     {0xFC000, 32},
                   {0x3F00000, 64}, {0xC000000, 128}, {0x30000000, 256}};
    // Groups are tried from the smallest size up, so a mask with bits in several groups gets the
    // smallest: 0x48 touches the first two and returns 8. A mask with no bit in any group returns
    // 0.
    for (const auto& group : kGroups)
    {
        if ((mask & group.bits) != 0)
        {
            return group.size;
        }
    }
    return 0;
}

void* g575AllocateImage(uint64_t rows, uint64_t rowBytes)
{
    // The zero tests come before the division, and the division before the products, so neither a
    // divide by zero nor a wrapped product can slip past the size limit. The caller owns the
    // returned memory and releases it with gfxFreeMem.
    if (rows == 0 || rowBytes == 0 || rows > UINT64_MAX / rowBytes ||
        rows * rowBytes > kG575ImageBytesMax || rows * rowBytes > static_cast<uint64_t>(SIZE_MAX))
    {
        return nullptr;
    }
    void* image = gfxAllocMem(rows * rowBytes, __FILE__, __LINE__);
    if (image != nullptr)
    {
        std::memset(image, 0, static_cast<size_t>(rows * rowBytes));
    }
    return image;
}
