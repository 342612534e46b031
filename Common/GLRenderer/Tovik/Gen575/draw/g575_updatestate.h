// g575_updatestate.h: the hardware-state update: the host's changed GL state, marked in its
// four change words, pushed into the context's public state processor in a fixed order of
// state groups, and the binding of the current programs' variants.
//
// Nothing reaches the GPU here: the state processor records the values in its current software
// state context (the default one, handle 1) and the draw path sends them. Each step reads the
// change words again, so the bits step 3 adds are seen by the framebuffer steps after it.
//
// Per-render-target state (blend and colour-write enables, scissors, viewports) follows one
// rule: with the single-draw-buffer flag only render target 0 is programmed, otherwise every
// target whose entry of the current draw-buffer list is non-zero (getCurrentDrawBuffers, whose
// list the context keeps); colour write enables of the other targets are all off.
//
// A stage without a current program variant (none loaded, or none usable) is bound to shader
// handle 0 and loads no constants.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "tSTD/Export.h"

// The fill-mode cache value that makes the next primitive program its fill modes.
constexpr uint16_t kG575FillModesUnknown = 0xFFFF;

extern "C"
{
    // Runs the steps whose change bits are set; the share group's mutex is held throughout when
    // lockHeld is 0 and the group locks (the caller holds it otherwise).
    GFX_EXPORT void glrUpdateHardwareState(GLDContextRec* ctx, unsigned int* dirty,
                                           unsigned char lockHeld);
    // Diagnostic names of state values: a null string for every value.
    GFX_EXPORT const char* OGLCullToString(uint16_t value);
    GFX_EXPORT const char* OGLLogicOpToString(uint16_t value);
    GFX_EXPORT const char* OGLFilterModeToString(uint16_t value);
    GFX_EXPORT const char* OGLAddressModeToString(uint16_t value);
}

// The steps (bit n = step n, 1-26) whose tests hold for the change words as they are (after
// step 3 has added its bits). Steps 24 and 26, the constants, run on their own tests, with or
// without a binding in the same update; they load the stage's bound variant, if it has one.
uint32_t g575HardwareStateSteps(const GLDContextRec* ctx, const unsigned int* dirty);

// Calls `program(i, drawn)` for the render targets the per-render-target rule names: only 0
// (drawn) with the single-draw-buffer flag, else 0-7 with drawn = the list entry is non-zero;
// with `all` every target 0-7 is called (the colour write enables), otherwise only drawn ones.
template <class Program>
void g575ForEachRenderTarget(GLDContextRec* ctx, bool all, Program program);

// The draw-buffer list of the per-render-target rule (getCurrentDrawBuffers), kept in the
// context; null when there is none.
const uint16_t* g575RenderTargetList(GLDContextRec* ctx);

template <class Program> void g575ForEachRenderTarget(GLDContextRec* ctx, bool all, Program program)
{
    if (ctx->hw.dispatch.singleDrawBuffer != 0)
    {
        program(0u, true);
        return;
    }
    const uint16_t* list = g575RenderTargetList(ctx);
    for (uint32_t i = 0; i < 8; ++i)
    {
        const bool drawn = list != nullptr && list[i] != 0;
        if (drawn || all)
        {
            program(i, drawn);
        }
    }
}
