// g575_pixels.h: pixel sizes, the layout the host's pixel-store settings give client memory,
// the bits per pixel of a colour mode, and the request record of the host pixel library.
//
// All are small pure functions shared by every path that moves pixels between host memory and
// the GPU; they are exported because the host calls some of them by name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Host/HostInterface.h"
#include "Platform/Host/PixelLibrary.h"
#include "tSTD/Export.h"

// glrPixelSettings flag: the transfer is three-dimensional (skip images counts).
constexpr uint32_t kG575PixelSettings3D = 4;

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

// A temporary image of `rows` rows of `rowBytes` bytes for the pixel paths, sized in 64 bits and
// zero-filled (no byte of it reaches the GPU or the host uninitialised); null when the size
// overflows, is above kG575ImageBytesMax (no rectangle a drawable or a texture holds needs
// more; a zoomed draw asking for more would be billions of points) or the memory cannot be
// had. Freed with gfxFreeMem.
constexpr uint64_t kG575ImageBytesMax = uint64_t{1} << 32;
void* g575AllocateImage(uint64_t rows, uint64_t rowBytes);
