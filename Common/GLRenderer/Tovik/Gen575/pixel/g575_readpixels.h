// g575_readpixels.h: glrReadPixels, the render table's read of a rectangle of the current read
// surface into host memory or into a buffer object.
//
// The driver never reads GPU memory itself: the window drawable is read by the kernel (context
// method 5), a framebuffer-object attachment through the texture read-back, and a read into a
// buffer object is queued for the kernel as a 0x28 record in the command buffer. Conversion to
// the host's format and pack settings is the host pixel library's, from a temporary copy,
// unless the kernel can write the final bytes straight into the destination.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/buffer/g575_bufferobject.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "tSTD/Export.h"

// glrReadPixels modes: raw reads ignore the pack settings and the pixel-transfer state.
enum : uint32_t
{
    kG575ReadPixelsFlagged = 0, // normal, with request flag 0x20000
    kG575ReadPixelsNormal = 1,
    kG575ReadPixelsRaw = 2,
};

extern "C"
{
    // Reads the width x height rectangle at (x, y) of the read surface as `format` and `type`
    // into `pixels` (an address inside the buffer's data when `buffer` is given). 1 when the
    // pixels were read or there was nothing to read (empty after clipping, a buffer the
    // drawable lacks, an unsupported read buffer, no attachment); 0 when the read was declined
    // or failed (nothing is written then).
    GFX_EXPORT int32_t glrReadPixels(GLDContextRec* ctx, int32_t x, int32_t y, int32_t width,
                                     int32_t height, uint32_t format, uint32_t type,
                                     uint64_t pixels, uint32_t mode, GLDBufferRec* buffer);
}
