// GpuCopy.cpp: the stand-in GPU's writes into a texture level that the driver's sub-image and
// copy records ask for, where each stands in the buffer: after everything before it has drawn,
// before anything after it draws (so a texture written here and sampled later in the same
// buffer is sampled as written).
//
// The three records (token, then these words):
//   sub-image: {texture, scratch object, byte offset of the rows in it, x, y, slice, width,
//     rows, face, level, scratch row pitch, pixel bytes, width, height, 0x02000002, 0}:
//     `rows` rows of `width` pixels, each `pixel bytes` bytes, the first at the offset and
//     each next one a pitch further, moved into the level at (x, y) of the face or slice;
//   copy from the window: {texture, source x, source y, x, y, slice, width, height, face,
//     level, window buffer, 0x02000002, 0}: the width x height rectangle of the attached
//     drawable's buffer at (source x, source y) moved into the level at (x, y) of the face or
//     slice. Buffer 0 is the back colour buffer, 1 the front one, 4 depth and stencil;
//   copy from a texture: the first ten words as above, then {source texture, source face,
//     source level, source slice, 0x02000002, 0}.
// Coordinates count pixels as they lie in memory, x from the left and y from the first row
// (a texture's first row is its row t = 0; whether a window's first row is its top or its
// bottom is the driver's business). The destination's level counts the texture's levels as
// the host numbers them, from the kernel object's first level on; a texture source's level
// counts the object's own levels. Textures are placed as for the blit (GpuBlit.cpp): the
// object's GPU surface, the level, face or slice as the mip-map layout places them.
//
// A copy moves the source's bytes as they are: both sides must store pixels of the same size
// (no format conversion). A source pixel outside its surface (a rectangle reaching past the
// window's or the source level's edges) leaves its destination pixel as it was, what GL
// leaves undefined; the source is read as it was before the copy, also when it is the
// destination's own level.
//
// Refused by name: an object without a GPU surface or its level, face or slice; a rectangle
// that reaches past the destination level (the host checks the bounds before it asks);
// scratch rows outside the scratch object; pixel sizes that differ between the sides (or from
// the record's pixel bytes); a block-compressed destination; another window buffer, or one the
// drawable lacks.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/GPU/GpuMachine.h"
#include "Platform/Kernel/KernelObjects.h"
#include "Platform/Kernel/PatchTokens.h"

namespace PlatformGPU
{
namespace
{
constexpr uint32_t kSubImageWords = 16;
constexpr uint32_t kWindowCopyWords = 13;
constexpr uint32_t kTextureCopyWords = 16;

// The hardware formats of the block-compressed textures (4 x 4 texel blocks).
bool BlockCompressed(uint32_t hardwareFormat)
{
    return hardwareFormat >= 0x186 && hardwareFormat <= 0x188;
}
} // namespace

bool Machine::DestinationLevel(const PlatformKernel::SubmittedToken& token, const uint32_t* w,
                               uint32_t slice, uint32_t face, uint32_t level, BlitSurface& out)
{
    const char* name = PlatformKernel::PatchTokenName(token.type);
    PlatformKernel::ObjectInfo info;
    if (!m_Memory.Object(w[0], info))
    {
        return FailAt(token.offset, name, "the destination, kernel object %u, has no GPU surface",
                      w[0]);
    }
    if (BlockCompressed(info.description.hardwareFormat))
    {
        return FailAt(token.offset, name,
                      "the destination, kernel object %u, is block-compressed (format 0x%x), "
                      "which is not modelled",
                      w[0], info.description.hardwareFormat);
    }
    const uint32_t first = info.description.firstLevel;
    if (level < first)
    {
        return FailAt(token.offset, name,
                      "the destination, kernel object %u, holds levels from %u on, not level %u",
                      w[0], first, level);
    }
    const uint32_t side[5] = {w[0], 0, face, level - first, slice};
    return TextureSide(token, "destination", side, out);
}

// The rectangle at (x, y), width x height, inside `to`; false with the error when it is not.
bool Machine::InsideDestination(const PlatformKernel::SubmittedToken& token, const BlitSurface& to,
                                uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    if (static_cast<uint64_t>(x) + width > to.width ||
        static_cast<uint64_t>(y) + height > to.height)
    {
        return FailAt(token.offset, PlatformKernel::PatchTokenName(token.type),
                      "the %u x %u rectangle at (%u, %u) reaches past the destination level's "
                      "%u x %u pixels",
                      width, height, x, y, to.width, to.height);
    }
    return true;
}

bool Machine::SubImage(const PlatformKernel::SubmittedToken& token)
{
    const char* name = PlatformKernel::PatchTokenName(token.type);
    if (token.payloadWords < kSubImageWords)
    {
        return FailAt(token.offset, name, "%u words, not the 16 of a sub-image record",
                      token.payloadWords);
    }
    uint32_t w[kSubImageWords];
    for (uint32_t i = 0; i < kSubImageWords; ++i)
    {
        w[i] = Word(token.offset + 4 + 4 * i);
    }
    const uint32_t scratchId = w[1], offset = w[2], x = w[3], y = w[4], slice = w[5];
    const uint32_t width = w[6], rows = w[7], face = w[8], level = w[9], pitch = w[10];
    const uint32_t pixelBytes = w[11];
    BlitSurface to;
    if (!DestinationLevel(token, w, slice, face, level, to))
    {
        return false;
    }
    if (pixelBytes != to.bytesPerPixel)
    {
        return FailAt(token.offset, name,
                      "%u-byte staged pixels into %u-byte ones are not modelled", pixelBytes,
                      to.bytesPerPixel);
    }
    if (!InsideDestination(token, to, x, y, width, rows))
    {
        return false;
    }
    if (width == 0 || rows == 0)
    {
        return true;
    }
    uint64_t size = 0;
    const uint8_t* scratch = m_Memory.ObjectBytes(scratchId, size);
    const uint64_t rowBytes = static_cast<uint64_t>(width) * pixelBytes;
    if (scratch == nullptr || pitch < rowBytes ||
        offset + static_cast<uint64_t>(rows - 1) * pitch + rowBytes > size)
    {
        return FailAt(token.offset, name,
                      "%u rows of %llu bytes, %u bytes apart from byte %u, do not lie in the "
                      "scratch object, kernel object %u",
                      rows, static_cast<unsigned long long>(rowBytes), pitch, offset, scratchId);
    }
    for (uint32_t r = 0; r < rows; ++r)
    {
        std::memcpy(to.bytes + static_cast<uint64_t>(y + r) * to.pitch +
                        static_cast<uint64_t>(x) * pixelBytes,
                    scratch + offset + static_cast<uint64_t>(r) * pitch, rowBytes);
    }
    return true;
}

bool Machine::Copy(const PlatformKernel::SubmittedToken& token)
{
    const char* name = PlatformKernel::PatchTokenName(token.type);
    const bool fromWindow = token.type == kGfxTokenCopyFromWindow;
    const uint32_t words = fromWindow ? kWindowCopyWords : kTextureCopyWords;
    if (token.payloadWords < words)
    {
        return FailAt(token.offset, name, "%u words, not the %u of a copy record",
                      token.payloadWords, words);
    }
    uint32_t w[kTextureCopyWords] = {};
    for (uint32_t i = 0; i < words; ++i)
    {
        w[i] = Word(token.offset + 4 + 4 * i);
    }
    const int64_t sx = static_cast<int32_t>(w[1]), sy = static_cast<int32_t>(w[2]);
    const uint32_t x = w[3], y = w[4], slice = w[5], width = w[6], height = w[7];
    BlitSurface to;
    if (!DestinationLevel(token, w, slice, w[8], w[9], to))
    {
        return false;
    }
    BlitSurface from;
    if (fromWindow)
    {
        if (!WindowSide(token, "source", w[10], from))
        {
            return false;
        }
    }
    else
    {
        const uint32_t side[5] = {w[10], 0, w[11], w[12], w[13]};
        if (!TextureSide(token, "source", side, from))
        {
            return false;
        }
    }
    if (from.bytesPerPixel != to.bytesPerPixel)
    {
        return FailAt(token.offset, name,
                      "%u-byte source pixels into %u-byte ones are not modelled",
                      from.bytesPerPixel, to.bytesPerPixel);
    }
    if (!InsideDestination(token, to, x, y, width, height))
    {
        return false;
    }
    // The source's rows as they were, cut to its surface, then moved.
    const uint32_t bpp = from.bytesPerPixel;
    const int64_t left = std::max<int64_t>(sx, 0);
    const int64_t right = std::min<int64_t>(sx + width, from.width);
    const int64_t top = std::max<int64_t>(sy, 0);
    const int64_t bottom = std::min<int64_t>(sy + height, from.height);
    if (left >= right || top >= bottom)
    {
        return true;
    }
    const size_t rowBytes = static_cast<size_t>(right - left) * bpp;
    std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(bottom - top));
    for (int64_t r = top; r < bottom; ++r)
    {
        std::memcpy(&rows[static_cast<size_t>(r - top) * rowBytes],
                    from.bytes + static_cast<uint64_t>(r) * from.pitch +
                        static_cast<uint64_t>(left) * bpp,
                    rowBytes);
    }
    for (int64_t r = top; r < bottom; ++r)
    {
        const uint64_t row = y + static_cast<uint64_t>(r - sy);
        const uint64_t column = x + static_cast<uint64_t>(left - sx);
        std::memcpy(to.bytes + row * to.pitch + column * bpp,
                    &rows[static_cast<size_t>(r - top) * rowBytes], rowBytes);
    }
    return true;
}
} // namespace PlatformGPU
