// SurfacePng.cpp: the PNG writer of a surface's colour plane (libpng).
#include "tools/render/SurfacePng.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gfxrender
{
namespace
{
// The value must already fit in `bits`, which the callers ensure by masking. One repeat fills the
// low bits only for widths of 4 or more; 6 bits 0x20 gives 0x80 | 0x02 = 0x82.
uint8_t Widen(uint32_t value, uint32_t bits)
{
    // Repeats the top bits into the low ones: 5 bits 0x1F -> 0xFF, 0x10 -> 0x84.
    const uint32_t shifted = value << (8 - bits);
    return static_cast<uint8_t>(shifted | (shifted >> bits));
}

// One row of the plane as RGBA bytes; false for a colour code this writer does not know.
bool ConvertRow(const PlatformKernel::SurfaceMemory& plane, uint32_t y, uint8_t* out)
{
    // The pitch is in bytes and may exceed the pixels' own size, so rows are found by pitch, not
    // width. The 64-bit product keeps a large plane from overflowing.
    const uint8_t* row = plane.bytes + static_cast<uint64_t>(y) * plane.pitch;
    for (uint32_t x = 0; x < plane.width; ++x)
    {
        uint8_t* rgba = out + 4 * x;
        if (plane.formatCode == 4)
        {
            // Memory holds blue, green, red, alpha; PNG wants red first, so the outer two colours
            // swap.
            const uint8_t* p = row + 4 * x;
            rgba[0] = p[2];
            rgba[1] = p[1];
            rgba[2] = p[0];
            rgba[3] = p[3];
            continue;
        }
        // Copied rather than read through a cast pointer, which would need an aligned address.
        uint16_t v = 0;
        std::memcpy(&v, row + 2 * x, 2);
        if (plane.formatCode == 3)
        {
            // For example, 0xFC00 has alpha and all five red bits set and becomes FF 00 00 FF.
            rgba[0] = Widen((v >> 10) & 0x1F, 5);
            rgba[1] = Widen((v >> 5) & 0x1F, 5);
            rgba[2] = Widen(v & 0x1F, 5);
            rgba[3] = (v & 0x8000) != 0 ? 0xFF : 0;
        }
        else if (plane.formatCode == 5)
        {
            rgba[0] = Widen((v >> 11) & 0x1F, 5);
            rgba[1] = Widen((v >> 5) & 0x3F, 6);
            rgba[2] = Widen(v & 0x1F, 5);
            rgba[3] = 0xFF;
        }
        else
        {
            return false;
        }
    }
    return true;
}

// libpng reports errors through a long jump; keep the jump out of every frame with objects.
bool WriteRows(std::FILE* file, uint32_t width, uint32_t height, png_bytep* rows)
{
    // With null handlers libpng uses its default ones, which print the message and jump to the
    // setjmp point below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr)
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // Must precede the first call that can fail while writing. Both pointers are set before it and
    // not changed after, so they are still valid here when an error jumps back.
    if (setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

bool WriteSurfacePng(const std::string& path, const PlatformKernel::SurfaceMemory& plane,
                     std::string& error)
{
    if (plane.bytes == nullptr || plane.width == 0 || plane.height == 0)
    {
        error = "the surface has no colour memory";
        return false;
    }
    // Widened before multiplying, so the size is not computed in 32 bits.
    std::vector<uint8_t> pixels(static_cast<size_t>(plane.width) * plane.height * 4);
    std::vector<png_bytep> rows(plane.height);
    for (uint32_t y = 0; y < plane.height; ++y)
    {
        // The row pointers point into `pixels`, which must not be resized before WriteRows
        // returns.
        rows[y] = pixels.data() + static_cast<size_t>(y) * plane.width * 4;
        // Converting before the file is opened means an unknown format leaves an existing file as
        // it was.
        if (!ConvertRow(plane, y, rows[y]))
        {
            error = "colour format code " + std::to_string(plane.formatCode) +
                    " cannot be written as a PNG";
            return false;
        }
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        error = "cannot open " + path + " for writing";
        return false;
    }
    const bool written = WriteRows(file, plane.width, plane.height, rows.data());
    // Closing flushes buffered data, so a full disk may show only here. It runs even after a
    // failed write, so the file is not leaked.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
    {
        // Opening already emptied any earlier file, so what is removed is only a partial picture.
        std::remove(path.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}
bool CanWriteFile(const std::string& path, std::string& error)
{
    struct stat status = {};
    if (stat(path.c_str(), &status) == 0)
    {
        if (S_ISDIR(status.st_mode))
        {
            error = path + " is a folder";
            return false;
        }
        // Opened without O_TRUNC, so the check leaves the contents alone.
        const int file = open(path.c_str(), O_WRONLY);
        if (file < 0)
        {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        close(file);
        return true;
    }
    // O_EXCL guarantees that the file unlinked below is the one made here: if another appears
    // after the stat, open fails instead. Other stat failures, such as a missing folder, also get
    // their reason from this open.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (file < 0)
    {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    close(file);
    unlink(path.c_str());
    return true;
}
} // namespace gfxrender
