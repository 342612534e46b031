// PixelFormatRecord.h: a pixel-format record built field by field, for tests of the code that
// reads one (configuration record, window-mode bits) without choosing it from an attribute
// list: renderer 0x01004300, display mask 1, everything not given 0.
#pragma once

#include <cstring>

#include "Platform/Host/HostInterface.h"

namespace gfxtest
{
inline GLDPixelFormatRec PixelFormat(uint32_t kind, uint32_t buffers, uint32_t color,
                                     uint32_t accum, uint32_t depth, uint32_t stencil,
                                     uint16_t aux = 0, uint16_t sampleBuffers = 0,
                                     uint16_t samples = 0)
{
    GLDPixelFormatRec f;
    std::memset(&f, 0, sizeof(f));
    f.rendererID = 0x01004300;
    f.kindFlags = kind;
    f.bufferModes = buffers;
    f.colorModes = color;
    f.accumModes = accum;
    f.depthModes = depth;
    f.stencilModes = stencil;
    f.auxBuffers = aux;
    f.sampleBuffers = sampleBuffers;
    f.samples = samples;
    f.displayMask = 1;
    return f;
}
} // namespace gfxtest
