// g575_blit.h: glrBlitFramebuffer, the render table's copy of rectangles between the read and
// draw surfaces.
//
// The driver draws none of it: colour and depth each go to the kernel as one blit record (token
// 0x27) naming both surfaces and both rectangles, and the kernel copies and scales when it
// executes the buffer. Stencil goes through copy pixels.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "tSTD/Export.h"

extern "C"
{
    // Blits the parts of `mask` (0x4000 colour, 0x100 depth, 0x400 stencil) from the source
    // rectangle to the destination rectangle with the host's `filter`: 1. A bound framebuffer
    // without the attachment a part needs ends the blit there (earlier records stay queued).
    GFX_EXPORT int32_t glrBlitFramebuffer(GLDContextRec* ctx, int32_t srcX0, int32_t srcY0,
                                          int32_t srcX1, int32_t srcY1, int32_t dstX0,
                                          int32_t dstY0, int32_t dstX1, int32_t dstY1,
                                          uint32_t mask, uint32_t filter);
}
