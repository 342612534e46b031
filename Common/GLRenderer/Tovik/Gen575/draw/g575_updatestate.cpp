// g575_updatestate.cpp: glrUpdateHardwareState, its step table and program binding, and the
// diagnostic name lookups.
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_updatestate.h"

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebufferobject.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texstate.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_programload.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_stategroups.h"
#include "GHAL3D/CPublicStateProcessor.h"

namespace
{
// Whether the antialiased-point emulation needs the constants of both programs again: the
// viewport (W2 bit 0) or the point state (W0 bit 22) changed while points are antialiased.
bool PointConstantsChanged(const GLDContextRec* ctx, const unsigned int* dirty)
{
    // Steps 16 and 22 write the point coverage values and the viewport scale and offset into the
    // context's program constants, so either change makes steps 24 and 26 load them again. Both
    // steps come earlier in Run, so the loads see the new values.
    return ctx->hw.dispatch.antialiasedPoints != 0 &&
           ((dirty[2] & 0x1u) != 0 || (dirty[0] & 0x400000u) != 0);
}

// Binds a stage's current variant (shader handle 0 without one) and traces its shader id.
void BindStage(GLDContextRec* ctx, const ShaderInfoRec* variant, bool vertex)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    // Handle 0 is still passed to the setter, so a stage that has lost its variant does not keep
    // the previous shader bound.
    const unsigned int handle = variant == nullptr ? 0 : variant->shaderHandle;
    if (vertex)
    {
        sp->SetVertexShader(handle);
    }
    else
    {
        sp->SetPixelShader(handle);
    }
    if (variant != nullptr && ctx->hw.lastTraceResult == 0)
    {
        g575MarloAddShaderId(ctx, variant->shaderId);
    }
}

void Run(GLDContextRec* ctx, unsigned int* dirty)
{
    // Step 3 first: the steps after it see the bits it adds.
    if ((dirty[3] & 0x2000u) != 0)
    {
        // The bit is written into the caller's array and stays set after return. 0x40000000
        // selects steps 4, 9, 15 and 17; 0x80 selects steps 6 and 15.
        dirty[0] |= ctx->drawFramebuffer != nullptr ? 0x40000000u : 0x80u;
    }
    // The mask is fixed here, before a step runs: context state changed by a later step cannot add
    // or drop steps in this pass.
    const uint32_t steps = g575HardwareStateSteps(ctx, dirty);
    const auto step = [steps](uint32_t n) { return (steps & (1u << n)) != 0; };
    if (step(1))
    {
        g575UpdateColorClamp(ctx);
    }
    // Runs on every pass without a test, as entry 2 of the step table is constantly true.
    ctx->hw.dispatch.fillModeCache = kG575FillModesUnknown;
    if (step(4))
    {
        g575BindDrawFramebufferObject(ctx);
    }
    if (step(5))
    {
        g575BindReadFramebufferObject(ctx);
    }
    // Excludes step 4: that one needs a draw framebuffer object, this one needs none.
    if (step(6))
    {
        g575BindLogicalFramebuffer(ctx);
    }
    if (step(7))
    {
        g575UpdateAlphaTest(ctx);
    }
    if (step(8))
    {
        g575UpdateBlending(ctx);
    }
    if (step(9))
    {
        g575UpdateDepthTest(ctx);
    }
    if (step(10))
    {
        g575UpdateDither(ctx);
    }
    // Reads the bound fragment variant, so the variant must be chosen before this update. The bit
    // that selects this step also selects step 25, which binds that same variant.
    if (step(11))
    {
        g575UpdateFogFunction(ctx);
    }
    if (step(12))
    {
        g575UpdateFogConstants(ctx);
    }
    if (step(13))
    {
        // The dirty words go along because any of three bits selects this step, while the stipple
        // enable and pattern are sent only for their own bits; the width is set each time.
        g575UpdateLines(ctx, dirty);
    }
    if (step(14))
    {
        g575UpdateLogicOp(ctx);
    }
    if (step(15))
    {
        g575UpdateWriteMasks(ctx);
    }
    if (step(16))
    {
        g575UpdatePoints(ctx);
    }
    if (step(17))
    {
        g575UpdatePolygons(ctx, dirty);
    }
    if (step(18))
    {
        g575UpdateScissor(ctx);
    }
    if (step(19))
    {
        g575UpdateShadeModel(ctx);
    }
    if (step(20))
    {
        g575UpdateStencil(ctx);
    }
    if (step(21))
    {
        g575UpdateTextureState(ctx, dirty[1] & 0xFFFFu);
    }
    // Ends by running the scissor group itself, since the scissor may be clipped to the viewport;
    // a viewport change alone therefore needs no step 18.
    if (step(22))
    {
        g575UpdateViewport(ctx);
    }
    // A constant load follows its own test, not the binding's: a change of constants alone
    // loads them into the variant bound before (a stage without one loads nothing).
    if (step(23))
    {
        BindStage(ctx, ctx->boundVertexVariant, true);
    }
    if (step(24))
    {
        updateVertexShaderConstants(ctx);
    }
    if (step(25))
    {
        BindStage(ctx, ctx->boundFragmentVariant, false);
    }
    if (step(26))
    {
        updatePixelShaderConstants(ctx);
    }
}
} // namespace

// Bit n of the result stands for step n; nothing is modified. Example: with no framebuffer objects
// and only 0x2000 set in W3, Run first adds 0x80 to W0, and steps 2, 3, 6 and 15 give 0x804C.
uint32_t g575HardwareStateSteps(const GLDContextRec* ctx, const unsigned int* dirty)
{
    const bool drawObject = ctx->drawFramebuffer != nullptr;
    const bool readObject = ctx->readFramebuffer != nullptr;
    const uint32_t w0 = dirty[0];
    const uint32_t w1 = dirty[1];
    const uint32_t w2 = dirty[2];
    const uint32_t w3 = dirty[3];
    const bool points = PointConstantsChanged(ctx, dirty);
    const GLDPipelineProgramRec* program = ctx->currentPrograms[0];
    // Bits 3 and 4 of W2 reload vertex constants only for a program with this option; no program
    // counts as not having it.
    const bool positionInvariant =
        program != nullptr && (program->optionFlags & kG575OptionPositionInvariant) != 0;
    // The index is the step number, so entries must keep their places. One bit may select several
    // steps: W0 bit 0x20000 selects blending and logic op, and W3 bit 0x80000000 binds both stages
    // without loading constants.
    const bool tests[27] = {
        false,
        (w3 & 0x1000u) != 0,
        true,
        (w3 & 0x2000u) != 0,
        (w0 & 0x40000000u) != 0 && drawObject,
        (w0 & 0x80000000u) != 0 && readObject,
        (w0 & 0x10180u) != 0 && !drawObject,
        (w0 & 0x1u) != 0,
        (w0 & 0x20006u) != 0,
        (w0 & 0xC0000200u) != 0,
        (w0 & 0x400u) != 0,
        (w3 & 0x1000000u) != 0,
        (w0 & 0x2000u) != 0 || (w3 & 0x1000000u) != 0,
        (w0 & 0x1C000u) != 0,
        (w0 & 0x20000u) != 0,
        (w0 & 0xD01C0280u) != 0,
        (w0 & 0x400000u) != 0,
        (w0 & 0xC3800000u) != 0,
        (w0 & 0x4000000u) != 0,
        (w0 & 0x8000000u) != 0,
        (w0 & 0x10800000u) != 0,
        (w1 & 0xFFFFu) != 0,
        (w2 & 0x1u) != 0,
        (w3 & 0x90400000u) != 0,
        (w2 & 0x3F000000u) != 0 || (w3 & 0x32400000u) != 0 ||
            ((w2 & 0x18u) != 0 && positionInvariant) || points,
        (w3 & 0x91000000u) != 0,
        (w3 & 0x19000000u) != 0 || points,
    };
    uint32_t steps = 0;
    for (uint32_t n = 1; n < 27; ++n)
    {
        steps |= tests[n] ? 1u << n : 0u;
    }
    return steps;
}

const uint16_t* g575RenderTargetList(GLDContextRec* ctx)
{
    // Fetched anew on each call and kept in the dispatch state; callers test the result for null
    // before indexing it.
    ctx->hw.dispatch.drawBufferList = getCurrentDrawBuffers(ctx);
    return ctx->hw.dispatch.drawBufferList;
}

extern "C" void glrUpdateHardwareState(GLDContextRec* ctx, unsigned int* dirty,
                                       unsigned char lockHeld)
{
    // Must precede the lock, which already reads the context. The dirty array needs at least four
    // words, and its bits are not cleared here.
    if (ctx == nullptr || dirty == nullptr)
    {
        return;
    }
    // A nonzero lockHeld skips taking the lock; the result is handed to the unlock call, which is
    // reached even without a state processor.
    const bool locked = lockHeld == 0 && g575LockShared(ctx->shared);
    if (ctx->stateProcessor != nullptr)
    {
        Run(ctx, dirty);
    }
    g575UnlockShared(ctx->shared, locked);
}

extern "C" const char* OGLCullToString(uint16_t)
{
    return nullptr;
}

extern "C" const char* OGLLogicOpToString(uint16_t)
{
    return nullptr;
}

extern "C" const char* OGLFilterModeToString(uint16_t)
{
    return nullptr;
}

extern "C" const char* OGLAddressModeToString(uint16_t)
{
    return nullptr;
}
