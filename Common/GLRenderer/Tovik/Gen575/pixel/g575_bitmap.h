// g575_bitmap.h: bitmaps (render dispatch slot 5): every set bit of a one-bit-per-pixel bitmap
// becomes a point of size 1 drawn with the raster position's vertex (its colour and other
// attributes), every clear bit nothing.
//
// The points are drawn in the bitmap software state context, a copy of the main one made at
// each call with only what point drawing needs changed (window-space positions, no clip tests,
// points of size 1, no vertex shader), so the application's depth, stencil, blend, scissor and
// fragment-program state apply. One point-list primitive per bitmap byte, at most eight
// points. The host moves the raster position; the driver does not.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Platform/Host/HostVertex.h"
#include "tSTD/Export.h"

extern "C"
{
    // Draws the width x height bitmap with its origin (xorig, yorig) at the raster position:
    // rows of bytes under the host's unpack settings (row length, alignment, skip rows and
    // pixels, LSB-first), or with `packed` tight rows, most significant bit first.
    GFX_EXPORT void glrRenderBitmap(GLDContextRec* ctx, const GLDVertex* rasterPos, int32_t width,
                                    int32_t height, float xorig, float yorig, const uint8_t* bitmap,
                                    uint32_t packed);
}
