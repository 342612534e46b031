// g575_updatestate.cpp: glrUpdateHardwareState, its step table and program binding, and the
// diagnostic name lookups.
#include "Common/GLRenderer/Tovik/Gen575/g575_updatestate.h"

#include "Common/GLRenderer/Tovik/Gen575/g575_dispatch.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_hubhooks.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_programload.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_shadercache.h"
#include "GHAL3D/CPublicStateProcessor.h"

namespace
{
// Whether the antialiased-point emulation needs the constants of both programs again: the
// viewport (W2 bit 0) or the point state (W0 bit 22) changed while points are antialiased.
bool PointConstantsChanged(const GLDContextRec* ctx, const unsigned int* dirty)
{
    return ctx->hw.dispatch.antialiasedPoints != 0 &&
           ((dirty[2] & 0x1u) != 0 || (dirty[0] & 0x400000u) != 0);
}

// Binds a stage's current variant (shader handle 0 without one) and traces its shader id.
// True when the stage has a variant, whose constants may then be loaded.
bool BindStage(GLDContextRec* ctx, const ShaderInfoRec* variant, bool vertex)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const unsigned int handle = variant == nullptr ? 0 : variant->shaderHandle;
    if (vertex)
    {
        sp->SetVertexShader(handle);
    }
    else
    {
        sp->SetPixelShader(handle);
    }
    if (variant == nullptr)
    {
        return false;
    }
    // Only the trace depends on lastTraceResult; the shader is already bound by now, and the
    // return value is the same either way.
    if (ctx->hw.lastTraceResult == 0)
    {
        g575MarloAddShaderId(ctx, variant->shaderId);
    }
    return true;
}

// Walks the steps in a fixed order, each testing the dirty words as they stand when it is reached.
// A bit raised by an earlier step therefore acts only on the tests below it, and moving a step can
// change which others run. No bit is cleared in this function.
void Run(GLDContextRec* ctx, unsigned int* dirty)
{
    G575DispatchState& d = ctx->hw.dispatch;
    const bool drawObject = ctx->drawFramebuffer != nullptr;
    const bool readObject = ctx->readFramebuffer != nullptr;
    if ((dirty[3] & 0x1000u) != 0)
    {
        g575UpdateColorClamp(ctx);
    }
    // Set on every run without a dirty test, so no fill mode remembered from an earlier run
    // reaches the steps below.
    d.fillModeCache = kG575FillModesUnknown;
    if ((dirty[3] & 0x2000u) != 0)
    {
        // Translates the bit into the one that the matching bind step tests, so it has to come
        // before those tests. With a draw object, 0x40000000 also lies in the depth, write-mask
        // and polygon masks. Without one, 0x80 selects the logical framebuffer and also lies in
        // the write-mask test.
        dirty[0] |= drawObject ? 0x40000000u : 0x80u;
    }
    if ((dirty[0] & 0x40000000u) != 0 && drawObject)
    {
        g575BindDrawFramebufferObject(ctx);
    }
    if ((dirty[0] & 0x80000000u) != 0 && readObject)
    {
        g575BindReadFramebufferObject(ctx);
    }
    // Bits 0x10000, 0x100 and 0x80 count here only while no draw object is bound; the draw object
    // has its own step above.
    if ((dirty[0] & 0x10180u) != 0 && !drawObject)
    {
        g575BindLogicalFramebuffer(ctx);
    }
    if ((dirty[0] & 0x1u) != 0)
    {
        g575UpdateAlphaTest(ctx);
    }
    if ((dirty[0] & 0x20006u) != 0)
    {
        g575UpdateBlending(ctx);
    }
    // The mask is 0x200 plus the two framebuffer-object bits, so a change of draw or read object
    // updates the depth test even if the depth state itself did not change.
    if ((dirty[0] & 0xC0000200u) != 0)
    {
        g575UpdateDepthTest(ctx);
    }
    if ((dirty[0] & 0x400u) != 0)
    {
        g575UpdateDither(ctx);
    }
    if ((dirty[3] & 0x1000000u) != 0)
    {
        g575UpdateFogFunction(ctx);
    }
    // Shares bit 0x1000000 with the step above: a new fog function also gets its constants written
    // again, after the function is updated.
    if ((dirty[0] & 0x2000u) != 0 || (dirty[3] & 0x1000000u) != 0)
    {
        g575UpdateFogConstants(ctx);
    }
    if ((dirty[0] & 0x1C000u) != 0)
    {
        g575UpdateLines(ctx, dirty);
    }
    // Bit 0x20000 is in the blending mask 0x20006 too, so a logic-op change runs the blending step
    // first and this one second.
    if ((dirty[0] & 0x20000u) != 0)
    {
        g575UpdateLogicOp(ctx);
    }
    if ((dirty[0] & 0xD01C0280u) != 0)
    {
        g575UpdateWriteMasks(ctx);
    }
    if ((dirty[0] & 0x400000u) != 0)
    {
        g575UpdatePoints(ctx);
    }
    if ((dirty[0] & 0xC3800000u) != 0)
    {
        g575UpdatePolygons(ctx, dirty);
    }
    if ((dirty[0] & 0x4000000u) != 0)
    {
        g575UpdateScissor(ctx);
    }
    if ((dirty[0] & 0x8000000u) != 0)
    {
        g575UpdateShadeModel(ctx);
    }
    if ((dirty[0] & 0x10800000u) != 0)
    {
        g575UpdateStencil(ctx);
    }
    if ((dirty[1] & 0xFFFFu) != 0)
    {
        g575UpdateTextureState(ctx, dirty[1] & 0xFFFFu);
    }
    if ((dirty[2] & 0x1u) != 0)
    {
        g575UpdateViewport(ctx);
    }
    // Evaluated after the point step, so it reads antialiasedPoints as that step leaves it, and
    // one result serves both stages.
    const bool points = PointConstantsChanged(ctx, dirty);
    // The mask is tested first, so a stage without these bits is not rebound. Binding and loading
    // are separate decisions: 0x80000000 alone binds the variant but is not in 0x32400000, while
    // 0x10000000 is in both masks and also loads the constants.
    if ((dirty[3] & 0x90400000u) != 0 && BindStage(ctx, ctx->boundVertexVariant, true))
    {
        const GLDPipelineProgramRec* program = ctx->currentPrograms[0];
        const bool positionInvariant =
            program != nullptr && (program->optionFlags & kG575OptionPositionInvariant) != 0;
        // Bits 0x18 of dirty[2] matter only to a position-invariant program; for other programs
        // they cause no constant load.
        if ((dirty[2] & 0x3F000000u) != 0 || (dirty[3] & 0x32400000u) != 0 ||
            ((dirty[2] & 0x18u) != 0 && positionInvariant) || points)
        {
            updateVertexShaderConstants(ctx);
        }
    }
    if ((dirty[3] & 0x91000000u) != 0 && BindStage(ctx, ctx->boundFragmentVariant, false))
    {
        // As in the vertex stage, 0x80000000 alone rebinds without loading, while 0x10000000 or
        // 0x1000000 does both.
        if ((dirty[3] & 0x19000000u) != 0 || points)
        {
            updatePixelShaderConstants(ctx);
        }
    }
}
} // namespace

// Asks for the list anew on each call and stores it in the dispatch state, so the stored pointer
// is as recent as the last call.
const uint16_t* g575RenderTargetList(GLDContextRec* ctx)
{
    ctx->hw.dispatch.drawBufferList = getCurrentDrawBuffers(ctx);
    return ctx->hw.dispatch.drawBufferList;
}

extern "C" void glrUpdateHardwareState(GLDContextRec* ctx, unsigned int* dirty,
                                       unsigned char lockHeld)
{
    if (ctx == nullptr || dirty == nullptr)
    {
        return;
    }
    // With lockHeld nonzero the lock is not taken and locked stays false. The same flag goes to
    // g575UnlockShared, which is how it learns whether this call took the lock. Every path after
    // this line must reach that unlock.
    const bool locked = lockHeld == 0 && g575LockShared(ctx->shared);
    if (ctx->stateProcessor != nullptr)
    {
        Run(ctx, dirty);
    }
    g575UnlockShared(ctx->shared, locked);
}

// This lookup and the three below ignore their argument and return null, so a caller has to test
// the result before using it as a string.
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
