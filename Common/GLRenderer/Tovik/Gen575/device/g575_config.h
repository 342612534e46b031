// g575_config.h: the host's configuration record, filled at context creation with the limits
// of the renderer (from the state processor's capability record) and the abilities of the
// chosen pixel format, and the size functions of the pixel-format mode sets.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "GHAL3D/SStateProcessorCaps.h"
#include "Platform/Host/HostInterface.h"
#include "tSTD/Export.h"

extern "C"
{
    // Fills the host's configuration record for the context and its pixel format.
    GFX_EXPORT void glrSetConfigData(GLDContextRec* ctx, GLDHostConfigRec* hostConfig,
                                     const GLDPixelFormatRec* pixelFormat);
    // Red, green, blue and alpha sizes of a colour-mode set, and a 0: returns 1, or 0 with all
    // sizes 0 when the set holds no colour format.
    GFX_EXPORT uint32_t glrColorSizes(uint32_t modes, uint16_t sizes[5]);
    // Alpha bits of a colour-mode set (0 when it has none).
    GFX_EXPORT uint32_t glrAlphaSize(uint32_t modes);
    // Bits of a depth- or stencil-mode set (0 when it has none).
    GFX_EXPORT uint32_t glrDepthSize(uint32_t modes);
}

// The work of glrSetConfigData.
void g575SetConfigData(GLDContextRec* ctx, GLDHostConfigRec* hostConfig,
                       const GLDPixelFormatRec* pixelFormat);

// Writes the record from a copy of the capability record and the context's chip configuration
// word; g575SetConfigData copies the context's capability record and calls this.
void g575FillConfigData(GLDHostConfigRec& config, const GLDPixelFormatRec& pixelFormat,
                        const GHAL3D::SStateProcessorCaps& caps, uint32_t chipConfiguration);
