// GpuBlit.cpp: the stand-in GPU's copy of a rectangle between surfaces, as a blit token names
// it where it stands in the buffer: after everything before it has drawn, before anything
// after it draws.
//
// The token's words: the source {kernel object, buffer select, face, level, slice}, the
// destination likewise, the filter (GL_NEAREST 0x2600 or GL_LINEAR 0x2601), then the source
// rectangle (x0, y0, x1, y1) and the destination rectangle. Coordinates count the surface's
// pixels as they lie in memory: x from the left, y from the first row in memory. Object 0 is the
// attached drawable, its buffer named by the select: 0 the back colour buffer, 1 the front one,
// 4 depth and stencil; select 17 names a buffer the drawable lacks and the blit copies nothing.
// Any other object is a texture (a framebuffer object's attachment): its GPU surface (kept
// untiled by the kernel), the level, cube face or 3D slice the token names placed in it as the
// mip-map layout places them (GpuSurfaceLayout.h), of the size and pixel bytes its description
// gives.
//
// Every destination pixel whose centre lies inside the destination rectangle (its edges in
// either order) takes the source at the point that maps to its centre, the rectangles' edges
// mapping onto each other (so either rectangle's reversed edges mirror the copy, and unequal
// sizes scale it): nearest takes the source pixel holding that point, linear weighs the four
// pixel centres around it (8-bit channels, clamped to the source's edge pixels, rounded to
// nearest). A destination pixel outside its surface is not written, nor one whose nearest source
// pixel lies outside the source's surface (what GL leaves undefined). The source is read as it
// was before the blit, also when the two overlap. Both surfaces must store pixels of the same
// size; the bytes are copied as they are (no format conversion).
//
// Refused by name: an object without a GPU surface, a level, face or slice outside the
// texture or outside its surface's bytes, another window buffer select, surfaces of unequal
// pixel sizes, the linear filter on anything but four 8-bit channels, another filter value.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/GPU/GpuMachine.h"
#include "Platform/GPU/GpuSurfaceLayout.h"
#include "Platform/Kernel/KernelObjects.h"
#include "Platform/Kernel/PatchTokens.h"

namespace PlatformGPU
{
namespace
{
constexpr uint32_t kGLNearest = 0x2600;
constexpr uint32_t kGLLinear = 0x2601;
constexpr uint32_t kSelectNone = 17;
constexpr uint32_t kBlitWords = 19;
} // namespace

bool Machine::TextureSide(const PlatformKernel::SubmittedToken& token, const char* which,
                          const uint32_t* side, BlitSurface& out)
{
    const char* name = PlatformKernel::PatchTokenName(token.type);
    const uint32_t id = side[0], face = side[2], level = side[3], slice = side[4];
    PlatformKernel::ObjectInfo info;
    uint64_t size = 0;
    uint32_t pitch = 0;
    uint8_t* bytes = m_Memory.ObjectSurface(id, size, pitch);
    if (bytes == nullptr || !m_Memory.Object(id, info))
    {
        return FailAt(token.offset, name, "the %s, kernel object %u, has no GPU surface", which,
                      id);
    }
    const GfxKernelObjectDescription& d = info.description;
    const uint32_t faces = d.faces != 0 ? d.faces : 1;
    const uint32_t depth = d.depth != 0 ? d.depth : 1;
    const uint32_t type = faces == 6 ? kSurfaceCube : depth > 1 ? kSurface3D : kSurface2D;
    const LevelPlace place = PlaceOfLevel(type, d.width, d.height, depth, level);
    uint32_t x = place.x, y = place.y;
    if (type == kSurface3D)
    {
        uint32_t sx = 0, sy = 0;
        SliceOffset(place, level, slice, sx, sy);
        x += sx;
        y += sy;
    }
    y += type == kSurfaceCube ? face * CubeFaceRows(d.height) : 0;
    const uint64_t rowBytes = static_cast<uint64_t>(place.width) * d.bytesPerPixel;
    const uint64_t start =
        static_cast<uint64_t>(y) * pitch + static_cast<uint64_t>(x) * d.bytesPerPixel;
    if (level >= (d.levels != 0 ? d.levels : 1u) || face >= faces || slice >= place.depth ||
        d.bytesPerPixel == 0 ||
        start + static_cast<uint64_t>(place.height - 1) * pitch + rowBytes > size)
    {
        return FailAt(token.offset, name,
                      "the %s, kernel object %u, has no level %u, face %u, slice %u in its "
                      "surface",
                      which, id, level, face, slice);
    }
    out = BlitSurface{bytes + start, pitch, place.width, place.height, d.bytesPerPixel};
    return true;
}

bool Machine::WindowSide(const PlatformKernel::SubmittedToken& token, const char* which,
                         uint32_t select, BlitSurface& out)
{
    const char* name = PlatformKernel::PatchTokenName(token.type);
    PlatformKernel::SurfacePlane plane = PlatformKernel::SurfacePlane::BackColour;
    if (select == 1)
    {
        plane = PlatformKernel::SurfacePlane::FrontColour;
    }
    else if (select == 4)
    {
        plane = PlatformKernel::SurfacePlane::Depth;
    }
    else if (select != 0)
    {
        return FailAt(token.offset, name, "the %s names window buffer %u, which is not modelled",
                      which, select);
    }
    PlatformKernel::SurfaceMemory memory;
    if (!m_Memory.Surface(m_Memory.AttachedSurface(), plane, memory) || memory.bytes == nullptr)
    {
        return FailAt(token.offset, name, "the %s, window buffer %u, has no memory", which, select);
    }
    out =
        BlitSurface{memory.bytes, memory.pitch, memory.width, memory.height, memory.bytesPerPixel};
    return true;
}

bool Machine::Blit(const PlatformKernel::SubmittedToken& token)
{
    const char* name = PlatformKernel::PatchTokenName(token.type);
    if (token.payloadWords < kBlitWords)
    {
        return FailAt(token.offset, name, "%u words, not the 19 of a blit", token.payloadWords);
    }
    uint32_t w[kBlitWords];
    for (uint32_t i = 0; i < kBlitWords; ++i)
    {
        w[i] = Word(token.offset + 4 + 4 * i);
    }
    BlitSurface planes[2];
    for (uint32_t side = 0; side < 2; ++side)
    {
        const uint32_t* s = w + 5 * side;
        const char* which = side == 0 ? "source" : "destination";
        if (s[0] != 0)
        {
            if (!TextureSide(token, which, s, planes[side]))
            {
                return false;
            }
            continue;
        }
        if (s[1] == kSelectNone)
        {
            return true; // a buffer the drawable lacks: nothing to copy
        }
        if (!WindowSide(token, which, s[1], planes[side]))
        {
            return false;
        }
    }
    const BlitSurface& from = planes[0];
    const BlitSurface& to = planes[1];
    const uint32_t filter = w[10];
    if (from.bytesPerPixel != to.bytesPerPixel || from.bytesPerPixel == 0)
    {
        return FailAt(token.offset, name,
                      "%u-byte source pixels into %u-byte ones are not modelled",
                      from.bytesPerPixel, to.bytesPerPixel);
    }
    if (filter != kGLNearest && filter != kGLLinear)
    {
        return FailAt(token.offset, name, "filter 0x%x is not modelled", filter);
    }
    if (filter == kGLLinear && from.bytesPerPixel != 4)
    {
        return FailAt(token.offset, name,
                      "the linear filter on %u-byte pixels is not modelled (four 8-bit channels "
                      "only)",
                      from.bytesPerPixel);
    }
    const double sx0 = static_cast<int32_t>(w[11]), sy0 = static_cast<int32_t>(w[12]);
    const double sx1 = static_cast<int32_t>(w[13]), sy1 = static_cast<int32_t>(w[14]);
    const int64_t dx0 = static_cast<int32_t>(w[15]), dy0 = static_cast<int32_t>(w[16]);
    const int64_t dx1 = static_cast<int32_t>(w[17]), dy1 = static_cast<int32_t>(w[18]);
    if (dx0 == dx1 || dy0 == dy1)
    {
        return true;
    }
    // The source as it was: rows of the source's pixels, tight.
    const uint32_t bpp = from.bytesPerPixel;
    std::vector<uint8_t> source(static_cast<size_t>(from.width) * from.height * bpp);
    for (uint32_t y = 0; y < from.height; ++y)
    {
        std::memcpy(&source[static_cast<size_t>(y) * from.width * bpp],
                    from.bytes + static_cast<uint64_t>(y) * from.pitch,
                    static_cast<size_t>(from.width) * bpp);
    }
    auto texel = [&](int64_t x, int64_t y)
    { return &source[(static_cast<size_t>(y) * from.width + static_cast<size_t>(x)) * bpp]; };
    const int64_t left = std::max<int64_t>(std::min(dx0, dx1), 0);
    const int64_t right = std::min<int64_t>(std::max(dx0, dx1), to.width);
    const int64_t top = std::max<int64_t>(std::min(dy0, dy1), 0);
    const int64_t bottom = std::min<int64_t>(std::max(dy0, dy1), to.height);
    for (int64_t y = top; y < bottom; ++y)
    {
        const double v = sy0 + (y + 0.5 - dy0) * (sy1 - sy0) / static_cast<double>(dy1 - dy0);
        for (int64_t x = left; x < right; ++x)
        {
            const double u = sx0 + (x + 0.5 - dx0) * (sx1 - sx0) / static_cast<double>(dx1 - dx0);
            const int64_t nx = static_cast<int64_t>(std::floor(u));
            const int64_t ny = static_cast<int64_t>(std::floor(v));
            if (nx < 0 || ny < 0 || nx >= from.width || ny >= from.height)
            {
                continue;
            }
            uint8_t* out = to.bytes + static_cast<uint64_t>(y) * to.pitch + x * bpp;
            if (filter == kGLNearest)
            {
                std::memcpy(out, texel(nx, ny), bpp);
                continue;
            }
            // Linear: the four pixel centres around (u, v), clamped to the surface's edge.
            const double fu = u - 0.5, fv = v - 0.5;
            const int64_t x0 = static_cast<int64_t>(std::floor(fu));
            const int64_t y0 = static_cast<int64_t>(std::floor(fv));
            const double a = fu - x0, b = fv - y0;
            auto clampX = [&](int64_t c)
            { return std::min<int64_t>(std::max<int64_t>(c, 0), from.width - 1); };
            auto clampY = [&](int64_t c)
            { return std::min<int64_t>(std::max<int64_t>(c, 0), from.height - 1); };
            const uint8_t* p00 = texel(clampX(x0), clampY(y0));
            const uint8_t* p10 = texel(clampX(x0 + 1), clampY(y0));
            const uint8_t* p01 = texel(clampX(x0), clampY(y0 + 1));
            const uint8_t* p11 = texel(clampX(x0 + 1), clampY(y0 + 1));
            for (uint32_t k = 0; k < 4; ++k)
            {
                const double c = (1 - a) * (1 - b) * p00[k] + a * (1 - b) * p10[k] +
                                 (1 - a) * b * p01[k] + a * b * p11[k];
                out[k] = static_cast<uint8_t>(std::min(255.0, std::floor(c + 0.5)));
            }
        }
    }
    return true;
}
} // namespace PlatformGPU
