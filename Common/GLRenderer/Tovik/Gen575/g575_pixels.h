// g575_pixels.h: pixel sizes, the layout the host's pixel-store settings give client memory,
// the test whether host pixels already have a texture's stored layout, the bits per pixel of a
// colour mode, and the request record of the host pixel library.
//
// All are small pure functions shared by every path that moves pixels between host memory and
// the GPU; they are exported because the host calls some of them by name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Host/HostInterface.h"
#include "tSTD/Export.h"

// The request handed to the host pixel library's process-pixels operation. It is zero-filled
// and then each user writes its own values.
struct __attribute__((packed)) PixelProcessRequest
{
    uint64_t source;
    uint64_t destination;
    uint32_t sourceRowBytes;
    uint32_t sourceFormat; // host pixel-library codes
    uint32_t sourceType;
    uint32_t destinationRowBytes;
    uint32_t destinationFormat;
    uint32_t destinationType;
    uint32_t word40; // 1 texture uploads and sub-image updates, 2 draws and reads
    uint32_t flags;
    uint32_t word48; // 0x701FFFFF, or the read path's value
    uint32_t width;
    uint32_t height;
    float subPixelX;
    float subPixelY;
    uint32_t word68;
    // The pixel-transfer table entries, written only by the read path.
    struct __attribute__((packed)) Table
    {
        uint32_t width;
        uint32_t height;
        uint32_t kind;
        uint32_t unused;
        uint64_t data;
    } tables[3];
};
static_assert(sizeof(PixelProcessRequest) == 144, "the pixel-library request is 144 bytes");
static_assert(offsetof(PixelProcessRequest, sourceRowBytes) == 16, "");
static_assert(offsetof(PixelProcessRequest, destinationRowBytes) == 28, "");
static_assert(offsetof(PixelProcessRequest, word40) == 40, "");
static_assert(offsetof(PixelProcessRequest, word48) == 48, "");
static_assert(offsetof(PixelProcessRequest, width) == 52, "");
static_assert(offsetof(PixelProcessRequest, subPixelX) == 60, "");
static_assert(offsetof(PixelProcessRequest, subPixelY) == 64, "");
static_assert(offsetof(PixelProcessRequest, tables) == 72, "");
static_assert(sizeof(PixelProcessRequest::Table) == 24, "");

// glrPixelSettings flag: the transfer is three-dimensional (skip images counts).
constexpr uint32_t kG575PixelSettings3D = 4;

// 1 when host pixels of this format and type can be copied into storage of the data type
// without conversion.
int glrTexturePixelFast(uint32_t format, uint32_t type, uint32_t dataType);

// The three the host calls by name.
extern "C"
{
    // Bytes of one pixel of a host format and type; per 4 x 4 block when the type is 0
    // (compressed).
    GFX_EXPORT uint32_t glrPixelBytes(uint32_t format, uint32_t type);
    // Bytes of one row of `width` pixels.
    GFX_EXPORT int32_t glrRowBytes(uint32_t format, uint32_t type, int32_t width);
    // Bits per pixel of a pixel format's colour-mode mask; 0 when no colour mode bit is set.
    GFX_EXPORT uint32_t glrPixelSize(uint32_t colourModeMask);
}

// The pixel bytes, the row pitch and the start offset that a transfer of `width` x `height`
// pixels has in client memory under the pixel-store settings (null: tightly packed, start 0).
// Only flag kG575PixelSettings3D is read. An alignment of 0 counts as 1.
void glrPixelSettings(uint32_t format, uint32_t type, int32_t width, int32_t height,
                      int32_t* rowBytes, uint32_t* pixelBytes, int32_t* startOffset,
                      const GLDHostPixelStoreRec* settings, uint32_t flags);
