// CGen4PrivateStateProcessorColorCalculator.cpp: the colour-calculator fields that follow
// several API settings at once or the bound pixel shader: blending, the alpha test and its
// reference, depth and stencil writes, and the chroma-key kill flag the pixel kernel key reads.
#include <cstring>

#include "G4HDL/S3DSurfaceCapabilities.h"
#include "GHAL3D/CSamplerState.h"
#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/gen4/state/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/Gen4ConversionTables.h"
#include "GHAL3D/shader/CPixelShader.h"

namespace GHAL3D
{
namespace
{
// Render-target outputs a pixel shader can write.
constexpr unsigned int kPixelShaderRenderTargets = 10;
// Chroma-key modes below this kill the pixel.
constexpr unsigned int kChromaKeyKillModes = 2;

// An API factor as a colour buffer without alpha reads it (destination alpha is one); a value
// past the table is passed on unchanged, to be refused by the factor setter.
RENDERSTATE_BLEND_FACTOR WithoutAlpha(uint32_t factor)
{
    uint32_t mapped = factor;
    ConvertRenderState(g_cConvertBlendFactorNoAlphaColorBuffer, factor, mapped);
    return static_cast<RENDERSTATE_BLEND_FACTOR>(mapped);
}
} // namespace

RETVAL CGen4PrivateStateProcessor::SetColorCalculatorState()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    SGen4StateProcessorContext& c = *context;
    const SStateProcessorContext& api = c.Public;
    const G4HDL::S3DStateColorCalculatorUnit before = c.Hardware.ColorCalculatorUnit;

    // 1.
    c.Gen4.ChromaKeyKill = 0;
    if (const CPixelShader* pixel = GetPixelShader(api.shaders[SHADER_TYPE_PIXEL]))
    {
        // 2. A sampler the shader declares that keys out texels kills pixels.
        const CShaderDecl* samplers = pixel->GetSamplerDeclarations();
        for (unsigned int slot = 0; samplers != nullptr && slot < kSamplerSlotCount; ++slot)
        {
            if (!samplers->IsDeclared(slot))
            {
                continue;
            }
            const CSamplerState* sampler =
                GetSamplerState(api.samplerStates[SHADER_TYPE_PIXEL][slot]);
            if (sampler != nullptr && sampler->GetChromaKeyEnable() &&
                sampler->GetChromaKeyMode() < kChromaKeyKillModes)
            {
                c.Gen4.ChromaKeyKill = 1;
            }
        }

        // 3. Blending is on when any render target the shader writes blends.
        bool blend = false;
        for (unsigned int n = 0; n < kPixelShaderRenderTargets; ++n)
        {
            if (pixel->GetRenderTargetActive(n) &&
                c.Gen4.ColorBlendEnables[pixel->GetRenderTargetUsageIndex(n)] != 0)
            {
                blend = true;
            }
        }
        SetColorCalculatorColorBufferBlendEnable(blend);

        // 4.
        uint32_t source = c.Gen4.ColorBlendSourceFactor;
        uint32_t destination = c.Gen4.ColorBlendDestinationFactor;
        uint32_t alphaSource = c.Gen4.IndependentAlphaBlendSourceFactor;
        uint32_t alphaDestination = c.Gen4.IndependentAlphaBlendDestinationFactor;
        if (c.Gen4.ColorBuffersWithoutAlpha != 0)
        {
            source = WithoutAlpha(source);
            destination = WithoutAlpha(destination);
            alphaSource = WithoutAlpha(alphaSource);
            alphaDestination = WithoutAlpha(alphaDestination);
        }
        SetColorCalculatorAlphaBlendFunction(static_cast<RENDERSTATE_BLEND_FUNCTION>(
            uint32_t(c.Gen4.IndependentAlphaBlendFunction)));
        SetColorCalculatorSourceBlendFactor(static_cast<RENDERSTATE_BLEND_FACTOR>(source));
        SetColorCalculatorDestinationBlendFactor(
            static_cast<RENDERSTATE_BLEND_FACTOR>(destination));
        SetColorCalculatorSourceAlphaBlendFactor(
            static_cast<RENDERSTATE_BLEND_FACTOR>(alphaSource));
        SetColorCalculatorDestinationAlphaBlendFactor(
            static_cast<RENDERSTATE_BLEND_FACTOR>(alphaDestination));
        SetColorCalculatorIndependentAlphaBlendEnable(c.Gen4.IndependentAlphaBlendEnable != 0);

        // 5. With a second colour source or several render targets the pixel kernel tests
        // alpha itself.
        const bool hardwareAlphaTest = c.Gen4.AlphaTestEnable != 0 &&
                                       !GetDualSourceBlendingEnabled() &&
                                       pixel->GetRenderTargetCount() <= 1;
        if (hardwareAlphaTest)
        {
            SetColorCalculatorAlphaTestFunction(
                static_cast<RENDERSTATE_COMPARE_FUNCTION>(uint32_t(c.Gen4.AlphaTestFunction)));
        }
        else
        {
            SetColorCalculatorAlphaTestFunction(RENDERSTATE_COMPARE_FUNCTION_ALWAYS);
        }

        // 6. The reference takes the form of the first written render target's format.
        const CSurfaceState* target = nullptr;
        for (unsigned int n = 0; target == nullptr && n < kPixelShaderRenderTargets; ++n)
        {
            if (!pixel->GetRenderTargetActive(n))
            {
                continue;
            }
            const uint32_t handle = api.colorBuffers[pixel->GetRenderTargetUsageIndex(n)];
            target = handle != 0xFFFFFFFFu ? GetSurfaceState(handle) : nullptr;
        }
        const bool floatReference =
            target != nullptr && m_HwSurfaceCaps.Has(ConvertSurfaceFormat(target->GetFormat()),
                                                     G4HDL::SURFACECAPS_FLOAT_ALPHA_TEST);
        float reference = 0.0f;
        std::memcpy(&reference, &c.Gen4.AlphaReferenceValue, sizeof(reference));
        SetColorCalculatorAlphaReferenceValue(
            reference, static_cast<RENDERSTATE_ALPHATEST_FORMAT>(floatReference ? 1u : 0u));
    }

    // 7.
    SetColorCalculatorDepthTestEnable(c.Gen4.DepthTestEnable != 0);
    SetColorCalculatorDepthTestFunction(
        static_cast<RENDERSTATE_COMPARE_FUNCTION>(uint32_t(c.Gen4.DepthTestFunction)));
    SetColorCalculatorDepthBufferWriteEnable(GetDepthBufferWriteEnable());
    SetColorCalculatorStencilBufferWriteEnable(GetStencilBufferWriteEnable());

    if (std::memcmp(&before, &c.Hardware.ColorCalculatorUnit, sizeof(before)) != 0)
    {
        c.SetIndirectStateDirty(INDIRECT_STATE_DIRTY_COLOR_CALCULATOR);
    }
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
