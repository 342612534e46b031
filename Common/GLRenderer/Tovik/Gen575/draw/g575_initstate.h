// g575_initstate.h: the initial render state of a context.
//
// glrTovikInitState runs once, when the context's hardware abstraction layer, data-buffer
// manager and sampler-state cache exist: it gives the default software state context (handle
// 1) its starting values, makes the three software state contexts that draw pixels, bitmaps
// and clears switch to, prepares the clear context (its vertex layout: the position in element
// 0 and the primary colour in element 2; no culling, alpha test, fog, logic op, dither,
// blending or depth test; stencil replace on every path; window-space positions without clip
// tests), resets the front-end fields the state translation keeps beside the state processor
// and allocates the buffer the sampler keys are built in. With the environment variable
// __GL_SW_TCL present (whatever its value) it prints "*** Using SW TCL ***" and sets bit 0x20
// of the fallback word.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"

// The fallback-word bit of software vertex processing.
constexpr uint32_t kG575FallbackSoftwareVertices = 0x20;

// 1; 0 when the sampler-key buffer cannot be allocated (the context cannot be made without
// it) or the context has no state processor.
int glrTovikInitState(GLDContextRec* ctx);
