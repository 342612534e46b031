// g575_copypixels.cpp: glrCopyPixels.
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_copypixels.h"

#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_drawpixels.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_pixels.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_readpixels.h"
#include "tSTD/Alloc.h"

namespace
{
constexpr uint32_t kModeDepthKindShift = 24;
constexpr uint32_t kModeDepth32 = 0x2000000;

// The host format and type a copy type reads and draws as, with its bytes per pixel; false for
// a type that is not copied or a buffer the drawable lacks.
bool CopyLayout(uint32_t copyType, uint32_t modeBits, uint32_t& format, uint32_t& type,
                uint32_t& bytes)
{
    const uint32_t depthKind = (modeBits >> kModeDepthKindShift) & 0x3u;
    switch (copyType)
    {
    case 0x1800: // GL_COLOR
        format = 0x1908;
        type = 0x1401;
        bytes = 4;
        return true;
    case 0x1801: // GL_DEPTH
        format = 0x1902;
        type = (modeBits & kModeDepth32) != 0 ? 0x1405 : 0x1403;
        bytes = (modeBits & kModeDepth32) != 0 ? 4 : 2;
        return depthKind != 0;
    case 0x1802: // GL_STENCIL
        format = 0x1901;
        type = 0x1401;
        bytes = 1;
        return depthKind == 3;
    case 0x84F9: // GL_DEPTH_STENCIL
        format = 0x84F9;
        type = 0x84FA;
        bytes = 4;
        return depthKind != 0;
    default:
        return false;
    }
}
} // namespace

extern "C" void glrCopyPixels(GLDContextRec* ctx, const GLDVertex* rasterPos, int32_t x, int32_t y,
                              int32_t width, int32_t height, uint32_t type)
{
    uint32_t format = 0;
    uint32_t hostType = 0;
    uint32_t bytes = 0;
    if (ctx == nullptr || rasterPos == nullptr || width <= 0 || height <= 0 ||
        !CopyLayout(type, ctx->modeBits, format, hostType, bytes))
    {
        return;
    }
    void* buffer =
        g575AllocateImage(static_cast<uint64_t>(height), static_cast<uint64_t>(width) * bytes);
    if (buffer == nullptr)
    {
        return;
    }
    // The buffer is zero-filled: what the read leaves (outside the read surface) is drawn as
    // zeroes. A read that fails or is declined draws nothing.
    if (glrReadPixels(ctx, x, y, width, height, format, hostType,
                      static_cast<uint64_t>(reinterpret_cast<uintptr_t>(buffer)),
                      kG575ReadPixelsRaw, nullptr) != 0)
    {
        glrDrawPixels(ctx, rasterPos, width, height, format, hostType, buffer, 1, nullptr);
    }
    gfxFreeMem(buffer, __FILE__, __LINE__);
}
