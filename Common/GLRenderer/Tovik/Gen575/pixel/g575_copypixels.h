// g575_copypixels.h: copy pixels (render dispatch slot 4): a rectangle of the read surface read
// into a temporary in raw mode (glrReadPixels) and drawn at the raster position as tightly
// packed pixels (glrDrawPixels), so the zoom and the rest of draw pixels apply. The
// framebuffer blit copies stencil this way.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Platform/Host/HostVertex.h"
#include "tSTD/Export.h"

extern "C"
{
    // Copies the width x height rectangle at (x, y) of `type` (GL_COLOR, GL_DEPTH, GL_STENCIL,
    // GL_DEPTH_STENCIL) to the raster position. Nothing for another type, for depth or stencil
    // the drawable lacks, or when the temporary cannot be had or the read fails; parts of the
    // rectangle outside the read surface are drawn as zeroes.
    GFX_EXPORT void glrCopyPixels(GLDContextRec* ctx, const GLDVertex* rasterPos, int32_t x,
                                  int32_t y, int32_t width, int32_t height, uint32_t type);
}
