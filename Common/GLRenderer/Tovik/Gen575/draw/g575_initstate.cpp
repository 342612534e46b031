// g575_initstate.cpp: glrTovikInitState, the render state a context starts with.
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_initstate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texstate.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/SStateProcessorCaps.h"

namespace
{
using namespace GHAL3D;

// The context to go back to once the clear context has been filled in.
constexpr unsigned int kDefaultContext = 1;

// Formats and usages of the clear context's layout.
constexpr uint32_t kFormatFloat4 = 5;
constexpr uint32_t kUsagePosition = 1;
constexpr uint32_t kUsageColor = 12;

// Numbers of the state processor's enumerations given here.
constexpr unsigned int kClampRangeUnclamped = 2; // colour-clamp flag clear
constexpr unsigned int kLogicOpCopy = 12;
constexpr unsigned int kInterpolationLinear = 1; // texture coordinates
constexpr unsigned int kInterpolationFlat = 2;
constexpr unsigned int kInterpolationSmooth = 3;
constexpr unsigned int kCullNone = 1;
constexpr unsigned int kCompareAlways = 0;
constexpr unsigned int kBlendZero = 0;
constexpr unsigned int kFogSource = 2;
constexpr unsigned int kStencilReplace = 2;
constexpr unsigned int kFrontClockwise = 1;
constexpr unsigned int kWindowSpace = 1;

// Starts from a zeroed element, so the fields not named here are 0. The format is four floats, 16
// bytes, which is why the clear layout puts position at offset 0 and colour at 16.
SVertexElement Element(uint32_t usage, uint32_t offset)
{
    SVertexElement element = {};
    element.Usage = static_cast<SHADER_USAGE>(usage);
    element.Format = static_cast<SURFACE_FORMAT>(kFormatFloat4);
    element.ByteOffset = offset;
    element.Enable = true;
    return element;
}

// The default context's starting values.
void SetDefaultContext(CPublicStateProcessor* sp)
{
    // The setters carry no context argument and write to the current one. These calls therefore
    // belong before glrTovikInitState switches to the clear context.
    sp->SetIndependentAlphaBlendEnable(false);
    sp->SetDepthBufferCoordinateOffsetEnable(false);
    sp->SetColorBlendClampRange(static_cast<RENDERSTATE_COLOR_CLAMP_RANGE>(kClampRangeUnclamped));
    sp->SetColorBlendPreClampEnable(true);
    sp->SetColorBlendPostClampEnable(false);
    sp->SetStencilTestMask(0xFF);
    sp->SetStencilWriteMask(0xFF);
    sp->SetLogicOpFunction(static_cast<RENDERSTATE_LOGICOPFUNCTION>(kLogicOpCopy));
    sp->SetBackfaceStencilTestMask(0xFF);
    sp->SetBackfaceStencilWriteMask(0xFF);
    sp->SetLineEndCapAntialiasingRegionWidth(static_cast<RENDERSTATE_ANTIALIASING_REGION_WIDTH>(1));
    sp->SetLineAntialiasingRegionWidth(static_cast<RENDERSTATE_ANTIALIASING_REGION_WIDTH>(2));
    sp->SetDefaultTextureCoordinateInterpolationMode(
        static_cast<SHADER_INTERPOLATION_MODE>(kInterpolationLinear));
    sp->SetDefaultPointWidth(1.0f);
    sp->SetLineWidth(1.0f);
    sp->SetDefaultColorInterpolationMode(
        static_cast<SHADER_INTERPOLATION_MODE>(kInterpolationSmooth));
    sp->SetCullMode(static_cast<RENDERSTATE_CULL_MODE>(kCullNone));
    sp->SetDepthTestFunction(static_cast<RENDERSTATE_COMPARE_FUNCTION>(kCompareAlways));
    sp->SetColorBlendDestinationFactor(static_cast<RENDERSTATE_BLEND_FACTOR>(kBlendZero));
    sp->SetEarlyDepthTestEnable(true);
    sp->SetFogSource(static_cast<RENDERSTATE_FOG_SOURCE>(kFogSource));
    // The fixed vectors of the built-in fragment programs; never written again.
    sp->SetPixelShaderConstantRegister(3, SVector4<float>{0.0f, 0.0f, 0.0f, 0.0f});
    sp->SetPixelShaderConstantRegister(2, SVector4<float>{1.0f, 1.0f, 1.0f, 1.0f});
    sp->SetPixelShaderConstantRegister(1, SVector4<float>{0.0f, 0.0f, 0.0f, 1.0f});
    sp->SetPixelShaderConstantRegister(0, SVector4<float>{0.5f, 1.0f, 2.0f, 4.0f});
}

// The clear context's state; it is current.
void SetClearContext(GLDContextRec* ctx, CPublicStateProcessor* sp)
{
    // Used without a test: glrTovikInitState has already returned if stateCaps is null.
    const SStateProcessorCaps& caps = *ctx->stateCaps;
    const SVertexElement off = {};
    // The elements are all switched off first, so that nothing but position (element 0) and colour
    // (element 2) is fetched while this context is current.
    for (unsigned int i = 0; i < caps.maxVertexElements; ++i)
    {
        sp->SetVertexElement(i, off);
    }
    sp->SetVertexElement(0, Element(kUsagePosition, 0));
    sp->SetVertexElement(2, Element(kUsageColor, 16));

    sp->SetCullMode(static_cast<RENDERSTATE_CULL_MODE>(kCullNone));
    sp->SetAlphaTestEnable(false);
    sp->SetFogEnable(false);
    sp->SetLogicOpEnable(false);
    sp->SetColorDitherEnable(false);
    sp->SetFrontWindingMode(static_cast<RENDERSTATE_FRONT_WINDING>(kFrontClockwise));
    // Flat here, but smooth in the default context. As each context keeps its own value, a clear
    // need not save and restore the mode.
    sp->SetDefaultColorInterpolationMode(
        static_cast<SHADER_INTERPOLATION_MODE>(kInterpolationFlat));
    // Blending is a setting per colour buffer, so it is switched off for as many as the caps
    // report.
    for (unsigned int rt = 0; rt < caps.unitLimits[kCapsColorBuffers]; ++rt)
    {
        sp->SetColorBlendEnable(rt, false);
    }
    sp->SetDepthRange(0, SRange<float>{0.0f, 1.0f});
    sp->SetDepthTestEnable(false);
    sp->SetDepthTestFunction(static_cast<RENDERSTATE_COMPARE_FUNCTION>(kCompareAlways));
    sp->SetGlobalDepthOffsetEnable(false);
    sp->SetEarlyDepthTestEnable(true);
    sp->SetStencilWriteMask(0xFF);
    sp->SetStencilReferenceValue(0);
    sp->SetStencilTestFunction(static_cast<RENDERSTATE_COMPARE_FUNCTION>(kCompareAlways));
    // With the test function at always and the three operations at replace, a pixel drawn with the
    // stencil test on stores the reference value under the write mask, whatever its depth result.
    // A clear then has to supply just the value and the mask.
    sp->SetStencilPassDepthPassOperation(
        static_cast<RENDERSTATE_STENCIL_OPERATION>(kStencilReplace));
    sp->SetStencilPassDepthFailOperation(
        static_cast<RENDERSTATE_STENCIL_OPERATION>(kStencilReplace));
    sp->SetStencilFailOperation(static_cast<RENDERSTATE_STENCIL_OPERATION>(kStencilReplace));

    // The clear vertex-buffer handle is 0 here: the data-buffer manager's buffer is bound, and
    // the clear path rebinds whenever the manager has another.
    const DataBufferManager* manager = ctx->hw.dataBufferManager;
    // A manager is expected to have a current buffer, as the pointer is followed untested. Without
    // a manager the handle is 0.
    const uint32_t handle = manager == nullptr ? 0 : manager->current->stateHandle;
    sp->SetVertexBufferState(handle, 0);
    ctx->hw.clearVertexBufferHandle = handle;

    sp->SetVertexShader(0);
    // Positions are given in window coordinates, so no vertex shader is set and the guard-band,
    // viewport XY and viewport Z tests are switched off.
    sp->SetVertexPositionSpace(static_cast<VERTEXSTATE_POSITION_SPACE>(kWindowSpace));
    sp->SetClipGuardBandTestEnable(false);
    sp->SetClipViewportXYTestEnable(false);
    sp->SetClipViewportZTestEnable(false);
}
} // namespace

// Returns 1 on success. A missing context, state processor or caps gives 0 before anything is
// written; a failed sampler key allocation gives 0 late, with the default state set and the state
// contexts already made and recorded in hw.
int glrTovikInitState(GLDContextRec* ctx)
{
    CPublicStateProcessor* sp = ctx == nullptr ? nullptr : ctx->stateProcessor;
    if (sp == nullptr || ctx->stateCaps == nullptr)
    {
        return 0;
    }
    GLDContextHardwareState& hw = ctx->hw;
    // Being present is enough: the value is not read, so an empty variable counts too. The flag is
    // ORed in, which keeps fallback bits that are already set.
    if (std::getenv("__GL_SW_TCL") != nullptr)
    {
        std::printf("*** Using SW TCL ***\n");
        std::fflush(stdout);
        hw.fallback |= kG575FallbackSoftwareVertices;
    }

    // Must come before the switch to the clear context below, or the default values would land
    // there.
    SetDefaultContext(sp);

    // Zeroed ahead of the creation calls, so that an entry not filled below reads as 0, no
    // context.
    for (uint32_t& handle : hw.stateContexts)
    {
        handle = 0;
    }
    // SetClearContext replaces this with the handle it binds. It stays 0 when the clear context
    // could not be made.
    hw.clearVertexBufferHandle = 0;
    std::memset(hw.scissorCache, 0, sizeof(hw.scissorCache));
    for (uint32_t unit = 0; unit < kG575TextureUnits; ++unit)
    {
        // The pointers here and below are overwritten without a release, so the function expects a
        // context that does not own anything through them yet.
        hw.unitSamplers[unit] = nullptr;
        hw.unitSurfaces[unit] = nullptr;
    }
    for (GLDTextureRec*& texture : hw.zeroTextures)
    {
        texture = nullptr;
    }
    hw.extraSurfaceState = 0;
    hw.extraResource = nullptr;
    hw.programBound[0] = 0;
    hw.programBound[1] = 0;

    hw.stateContexts[kG575DrawPixelsContext] = sp->CreateSWStateContext();
    hw.stateContexts[kG575BitmapContext] = sp->CreateSWStateContext();
    hw.stateContexts[kG575ClearContext] = sp->CreateSWStateContext();

    // A clear context the state processor could not make gets no state of its own: setting it
    // would write the default context.
    if (sp->SetSWStateContext(hw.stateContexts[kG575ClearContext]) != 0)
    {
        SetClearContext(ctx, sp);
        // Goes back at once, so that the secondary colour set at the end, and state set by later
        // callers, reaches the default context.
        sp->SetSWStateContext(kDefaultContext);
    }

    hw.samplerKey = static_cast<__GFXSamplerStateKey*>(
        gfxAllocMem(sizeof(__GFXSamplerStateKey), __FILE__, __LINE__));
    if (hw.samplerKey == nullptr)
    {
        return 0;
    }
    // The key is cleared by hand so that it starts from known contents, padding included.
    std::memset(hw.samplerKey, 0, sizeof(*hw.samplerKey));
    for (uint32_t unit = 0; unit < kG575TextureUnits; ++unit)
    {
        hw.unitSamplers[unit] = nullptr;
        hw.unitSurfaces[unit] = nullptr;
    }
    hw.programBound[0] = 0;
    hw.programBound[1] = 0;

    sp->SetDefaultSecondaryColor(SColor{0.0f, 0.0f, 0.0f, 0.0f});
    return 1;
}
