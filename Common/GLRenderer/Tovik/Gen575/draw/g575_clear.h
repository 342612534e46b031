// g575_clear.h: clears (render dispatch slot 1), the shadow copy of the vertex-layout words and
// the pass-through pixel shader, which the pixel operations that draw share.
//
// A clear draws one rectangle over the current render target in the clear software state
// context (made at context creation with the fixed state of a clear: replace semantics, no
// blending, no culling), with a pixel shader that writes the interpolated clear colour to every
// drawn colour output; the main state context (handle 1) is not touched and becomes current
// again at the end, and the vertex-layout words are saved and restored around the clear's own
// 32-byte vertices. The pass-through shaders are built lazily, one per colour-output mask (its
// low byte), and live as long as the context.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "tSTD/Export.h"

extern "C"
{
    // Slot 1: clears the buffers of `mask` (GL colour 0x4000, depth 0x100, stencil 0x400,
    // accumulation 0x200) that the current render target has.
    GFX_EXPORT void glrClear(GLDContextRec* ctx, unsigned int mask);
}

// Programs the clear state context for the buffers of `mask` and gives the size of the
// rectangle to draw.
void SetClearState(GLDContextRec* ctx, unsigned int mask, unsigned int& width,
                   unsigned int& height);
// Save and restore the vertex-layout words (wanted and applied attribute masks, the two vertex
// sizes, the layout-current and array-valid flags).
void pushShadowContextState(GLDContextRec* ctx);
void popShadowContextState(GLDContextRec* ctx);
// The pass-through pixel shader of a colour-output mask (its low byte): input 2, the colour,
// moved to every output of the mask; with no output, 1.0 into a temporary. Built on first use
// and cached; 0 when it could not be built (the next call tries again).
uint32_t g575PassThroughPixelShader(GLDContextRec* ctx, uint32_t outputMask);
// Deletes every cached pass-through shader.
void g575ReleasePassThroughShaders(GLDContextRec* ctx);
