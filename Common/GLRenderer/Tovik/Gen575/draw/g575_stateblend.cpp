// g575_stateblend.cpp: the colour-output groups of the hardware-state update: colour clamp
// range, alpha test, blending with its constant colour and separate alpha equation, dither,
// logic op and the colour, depth and stencil write masks; and the enumeration maps.
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_stategroups.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_updatestate.h"
#include "GHAL3D/CPublicStateProcessor.h"

namespace
{
// The range ends kGLNever, kGLClear and kGLSet are subtracted from or compared with host values to
// index consecutive enumerations. The rest pick out single cases.
constexpr uint32_t kGLNever = 0x0200;
constexpr uint32_t kGLFuncSubtract = 0x800A;
constexpr uint32_t kGLFuncReverseSubtract = 0x800B;
constexpr uint32_t kGLMin = 0x8007;
constexpr uint32_t kGLMax = 0x8008;
constexpr uint32_t kGLOne = 0x0001;
constexpr uint32_t kGLClear = 0x1500;
constexpr uint32_t kGLSet = 0x150F;

// Bits of the buffer-write word that g575UpdateWriteMasks builds and leaves in hw.bufferWrites.
constexpr uint32_t kWriteColor = 0x4000;
constexpr uint32_t kWriteDepth = 0x100;
constexpr uint32_t kWriteStencil = 0x400;
// Lowest bit of the two-bit depth buffer kind in renderTarget.modeBits.
constexpr uint32_t kModeDepthKindShift = 24;
// Bits 16-23 of the fallback word: a render mode the host handles (feedback, selection...).
constexpr uint32_t kFallbackRenderModes = 0xFF0000;
// Half of 1/255 (float bits 0x3B008081): the alpha reference compares as a rounded byte.
constexpr float kAlphaReferenceBias = 0.0019607844f;

// An equation and its two factors, the factors forced to GL_ONE for GL_MIN and GL_MAX.
struct Blend
{
    GHAL3D::RENDERSTATE_BLEND_FUNCTION function;
    GHAL3D::RENDERSTATE_BLEND_FACTOR source;
    GHAL3D::RENDERSTATE_BLEND_FACTOR destination;
};

// GL_MIN and GL_MAX ignore the blend factors in OpenGL, so the host's factors are replaced before
// mapping: GL_MIN with source 0x0302 and destination 0x0303 yields the ONE factor for both.
Blend MapBlend(uint32_t equation, uint32_t source, uint32_t destination)
{
    const bool ones = equation == kGLMin || equation == kGLMax;
    return {G575MapBlendEquation(equation), G575MapBlendFactor(ones ? kGLOne : source),
            G575MapBlendFactor(ones ? kGLOne : destination)};
}
} // namespace

// Serves the alpha, depth and stencil tests alike. GL_LESS (0x0201) gives 2 and GL_GEQUAL (0x0206)
// gives 7, while 0x0207 is already past the range and gives 0. An unknown value therefore acts
// like GL_ALWAYS.
GHAL3D::RENDERSTATE_COMPARE_FUNCTION G575MapCompareFunction(uint32_t gl)
{
    // GL_NEVER to GL_GEQUAL are consecutive and map to 1-7; GL_ALWAYS and any other to 0.
    const uint32_t n = gl >= kGLNever && gl < kGLNever + 7 ? gl - kGLNever + 1 : 0;
    return static_cast<GHAL3D::RENDERSTATE_COMPARE_FUNCTION>(n);
}

// GL_ZERO has no case of its own: it takes the default, as does any value not listed.
GHAL3D::RENDERSTATE_BLEND_FACTOR G575MapBlendFactor(uint32_t gl)
{
    using namespace GHAL3D;
    switch (gl)
    {
    case 0x0001:
        return RENDERSTATE_BLEND_FACTOR_ONE;
    case 0x0300:
        return RENDERSTATE_BLEND_FACTOR_SOURCE_COLOR;
    case 0x0301:
        return RENDERSTATE_BLEND_FACTOR_INVERSE_SOURCE_COLOR;
    case 0x0302:
        return RENDERSTATE_BLEND_FACTOR_SOURCE_ALPHA;
    case 0x0303:
        return RENDERSTATE_BLEND_FACTOR_INVERSE_SOURCE_ALPHA;
    case 0x0304:
        return RENDERSTATE_BLEND_FACTOR_DESTINATION_ALPHA;
    case 0x0305:
        return RENDERSTATE_BLEND_FACTOR_INVERSE_DESTINATION_ALPHA;
    case 0x0306:
        return RENDERSTATE_BLEND_FACTOR_DESTINATION_COLOR;
    case 0x0307:
        return RENDERSTATE_BLEND_FACTOR_INVERSE_DESTINATION_COLOR;
    case 0x0308:
        return RENDERSTATE_BLEND_FACTOR_SOURCE_ALPHA_SATURATE;
    case 0x8001:
        return RENDERSTATE_BLEND_FACTOR_CONSTANT_COLOR;
    case 0x8002:
        return RENDERSTATE_BLEND_FACTOR_INVERSE_CONSTANT_COLOR;
    case 0x8003:
        return RENDERSTATE_BLEND_FACTOR_CONSTANT_ALPHA;
    case 0x8004:
        return RENDERSTATE_BLEND_FACTOR_INVERSE_CONSTANT_ALPHA;
    default:
        return RENDERSTATE_BLEND_FACTOR_ZERO;
    }
}

// GL_FUNC_ADD arrives through the default, so an unknown equation blends by addition.
GHAL3D::RENDERSTATE_BLEND_FUNCTION G575MapBlendEquation(uint32_t gl)
{
    using namespace GHAL3D;
    switch (gl)
    {
    case kGLFuncSubtract:
        return RENDERSTATE_BLEND_FUNCTION_SUBTRACT;
    case kGLFuncReverseSubtract:
        return RENDERSTATE_BLEND_FUNCTION_REVERSE_SUBTRACT;
    case kGLMin:
        return RENDERSTATE_BLEND_FUNCTION_MINIMUM;
    case kGLMax:
        return RENDERSTATE_BLEND_FUNCTION_MAXIMUM;
    default:
        return RENDERSTATE_BLEND_FUNCTION_ADD;
    }
}

// The range check keeps the table index within 0 to 15. GL_COPY (0x1503) has index 3 and gives 12,
// the same value an out-of-range operation gets, so an unknown operation writes the source
// unchanged.
GHAL3D::RENDERSTATE_LOGICOPFUNCTION G575MapLogicOp(uint32_t gl)
{
    // GL_CLEAR to GL_SET in order; the state processor takes the 4-bit truth table.
    static const uint8_t kTruthTables[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    const uint32_t n = gl >= kGLClear && gl <= kGLSet ? kTruthTables[gl - kGLClear] : 12;
    return static_cast<GHAL3D::RENDERSTATE_LOGICOPFUNCTION>(n);
}

// Kind 0 turns off the depth test and depth writes, and stencil work needs kind 3. Mode bits of
// 0x03000000 give 3.
uint32_t g575DepthBufferKind(const GLDContextRec* ctx)
{
    return (ctx->renderTarget.modeBits >> kModeDepthKindShift) & 0x3u;
}

void g575UpdateColorClamp(GLDContextRec* ctx)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    // The range is passed by number, so renumbering the enumeration would change this setting
    // without a compile error.
    ctx->stateProcessor->SetColorBlendClampRange(
        static_cast<GHAL3D::RENDERSTATE_COLOR_CLAMP_RANGE>(host->colorClamp != 0 ? 0 : 2));
}

void g575UpdateAlphaTest(GLDContextRec* ctx)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    if ((ctx->hw.fallback & kFallbackRenderModes) != 0)
    {
        // The function and reference keep their last values here; both are set again on the next
        // update that finds these bits clear.
        sp->SetAlphaTestEnable(false);
        return;
    }
    sp->SetAlphaTestEnable(host->alphaTestEnable != 0);
    sp->SetAlphaTestFunction(G575MapCompareFunction(host->alphaFunction));
    // The sum can pass the top of the range: a reference of 1.0 becomes about 1.00196 and is cut
    // back to 1.0, while 0.5 becomes about 0.50196 and is sent as it is.
    const float reference = host->alphaReference + kAlphaReferenceBias;
    sp->SetAlphaReferenceValue(reference > 1.0f ? 1.0f : reference);
}

// Sends the constant, the enables and the colour equation first, then decides whether alpha needs
// its own. The equation and factors are programmed even while blending is off. The result also
// depends on the logic-op enable, so a change to that needs this group run as well as
// g575UpdateLogicOp.
void g575UpdateBlending(GLDContextRec* ctx)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    GHAL3D::SColor constant;
    constant.red = host->blendColor[0];
    constant.green = host->blendColor[1];
    constant.blue = host->blendColor[2];
    constant.alpha = host->blendColor[3];
    sp->SetColorBlendConstant(constant);
    const Blend rgb =
        MapBlend(host->blendEquationRGB, host->blendSourceRGB, host->blendDestinationRGB);
    // A colour logic op replaces blending.
    const bool enable = (host->blendEnable & 0x1u) != 0 && host->logicOpEnable == 0;
    // The enable is set per render target, whereas the functions and factors below are set once
    // without a target index.
    g575ForEachRenderTarget(ctx, false,
                            [&](uint32_t rt, bool) { sp->SetColorBlendEnable(rt, enable); });
    sp->SetColorBlendPreClampEnable(!enable);
    sp->SetColorBlendFunction(rgb.function);
    sp->SetColorBlendSourceFactor(rgb.source);
    sp->SetColorBlendDestinationFactor(rgb.destination);
    const Blend alpha =
        MapBlend(host->blendEquationAlpha, host->blendSourceAlpha, host->blendDestinationAlpha);
    // Compared on the host's values, before GL_MIN and GL_MAX force the factors.
    if (host->blendSourceAlpha == host->blendSourceRGB &&
        host->blendDestinationAlpha == host->blendDestinationRGB &&
        host->blendEquationAlpha == host->blendEquationRGB)
    {
        // The separate alpha function and factors are left at their last values; the path below
        // sets all three again whenever separate alpha is turned on.
        sp->SetIndependentAlphaBlendEnable(false);
        return;
    }
    sp->SetIndependentAlphaBlendEnable(true);
    sp->SetIndependentAlphaBlendFunction(alpha.function);
    sp->SetIndependentAlphaBlendSourceFactor(alpha.source);
    sp->SetIndependentAlphaBlendDestinationFactor(alpha.destination);
}

void g575UpdateDither(GLDContextRec* ctx)
{
    ctx->stateProcessor->SetColorDitherEnable(g575HostState(ctx)->ditherEnable != 0);
}

// While the logic op is off the function is put back to COPY, so no earlier operation stays
// programmed.
void g575UpdateLogicOp(GLDContextRec* ctx)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const bool enable = host->logicOpEnable != 0;
    sp->SetLogicOpFunction(enable ? G575MapLogicOp(host->logicOp)
                                  : GHAL3D::RENDERSTATE_LOGICOPFUNCTION_COPY);
    sp->SetLogicOpEnable(enable);
}

// Builds one word of writable buffers, starting from the mask of the current draw target and
// correcting it by the host's masks and the depth buffer kind, then derives the hardware enables
// from it.
void g575UpdateWriteMasks(GLDContextRec* ctx)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const GLDHostFramebufferObjectRec* object = g575DrawFramebuffer(ctx);
    uint32_t word = 0;
    bool noFirstBuffer = false;
    if (object != nullptr)
    {
        word = ctx->renderTarget.bufferMask;
        // A framebuffer object without a host record counts as having no first draw buffer, which
        // also keeps the null pointer from being read.
        noFirstBuffer = object->hostRecord == nullptr || object->hostRecord->drawBuffers[0] == 0;
    }
    else
    {
        word = ctx->bufferMask;
        noFirstBuffer = host->drawBuffers[0] == 0;
    }
    // The target's own depth and stencil bits are dropped and decided anew below. Bits other than
    // colour, depth and stencil pass through to hw.bufferWrites unchanged.
    word &= ~(kWriteDepth | kWriteStencil);
    if (noFirstBuffer)
    {
        word &= ~kWriteColor;
    }
    const uint32_t kind = g575DepthBufferKind(ctx);
    if (host->depthWriteMask != 0 && kind != 0)
    {
        word |= kWriteDepth;
    }
    const uint8_t frontMask = host->stencilWriteMasks[0];
    // The back entry is chosen by the same function g575UpdateStencil uses, so the write mask and
    // the test settings come from the same face entry.
    const uint8_t backMask = host->stencilWriteMasks[g575StencilBackEntry(host)];
    if ((frontMask != 0 || backMask != 0) && kind == 3)
    {
        word |= kWriteStencil;
    }
    const uint8_t* mask = host->colorWriteMask;
    g575ForEachRenderTarget(ctx, true,
                            [&](uint32_t rt, bool drawn)
                            {
                                // The setter takes alpha first, then red, green and blue, while
                                // the host's mask is stored red to alpha. A mask of {1, 0, 0, 1}
                                // thus passes true, true, false, false for a drawn target; a
                                // target not drawn gets four false values.
                                sp->SetRenderTargetComponentWriteEnables(
                                    rt, drawn && (mask[3] & 1) != 0, drawn && (mask[0] & 1) != 0,
                                    drawn && (mask[1] & 1) != 0, drawn && (mask[2] & 1) != 0);
                            });
    sp->SetColorWriteEnable((word & kWriteColor) != 0);
    // OpenGL leaves the depth buffer alone while the depth test is disabled, so the write enable
    // needs the test as well as the mask.
    sp->SetDepthWriteEnable((word & kWriteDepth) != 0 && host->depthTestEnable != 0);
    const bool stencil = (word & kWriteStencil) != 0 && (host->stencilFlags & 0x1u) != 0;
    sp->SetStencilTestEnable(stencil);
    sp->SetStencilWriteEnable(stencil);
    sp->SetStencilWriteMask(frontMask);
    sp->SetBackfaceStencilWriteMask(backMask);
    // The stored word does not reflect the test enables: with the depth mask set and the depth
    // test off, its depth bit is still set although the hardware's depth write is disabled.
    ctx->hw.bufferWrites = word;
}
