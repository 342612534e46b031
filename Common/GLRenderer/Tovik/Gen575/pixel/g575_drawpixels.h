// g575_drawpixels.h: draw pixels (render dispatch slot 3) and draw image, which share
// g575DrawPixels.
//
// No texture is made: the host pixel library converts (and for a pixel zoom resamples) the
// host rectangle into a temporary image of one of four fixed layouts, 8-bit or float BGRA, one
// stencil byte, one float depth or one depth-stencil word, and every destination pixel is
// drawn as a point of size 1 in window coordinates, its value in the vertex colour, in its
// depth, or in the stencil reference value. Everything is set in the draw-pixels software state
// context, a copy of the main one made at each call, so the application's state (handle 1)
// stays as it was; the vertex-layout words are saved and restored around the draw.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Platform/Host/HostVertex.h"
#include "tSTD/Export.h"

struct GLDBufferRec;

extern "C"
{
    // Slot 3: draws the width x height host rectangle of `format` and `type` at the raster
    // position (window x, y, z in its first three floats), with the host's unpack settings
    // unless `packed`. `buffer` is not consulted: `pixels` is a readable address. Always 1.
    GFX_EXPORT uint8_t glrDrawPixels(GLDContextRec* ctx, const GLDVertex* rasterPos, int32_t width,
                                     int32_t height, uint32_t format, uint32_t type,
                                     const void* pixels, uint8_t packed, GLDBufferRec* buffer);
}

// Draws a tightly packed BGRA image of `type` (rows `rowLength` pixels apart) with its first
// row at the window position (x, y + height), without the application's blending, alpha,
// depth, fog, logic-op and stencil state, through the pass-through pixel shader: 1.
int32_t glrDrawImage(GLDContextRec* ctx, int32_t x, int32_t y, int32_t width, int32_t height,
                     uint32_t type, const void* pixels, int32_t rowLength);

// The shared draw: `image` non-zero for a draw image (no zoom, no transfer state, its own
// fragment state, rows `rowLength` pixels apart). 1 in every case: drawn, a format it does not
// draw, an image that cannot be had.
int32_t g575DrawPixels(GLDContextRec* ctx, const GLDVertex* rasterPos, int32_t width,
                       int32_t height, uint32_t format, uint32_t type, const void* pixels,
                       uint8_t packed, GLDBufferRec* buffer, uint32_t image, int32_t rowLength);
