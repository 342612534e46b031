// CGen4PrivateStateProcessorBindPipelineColorCalculator.cpp: the fields of the colour-calculator
// record that pipeline binding derives from several API values at once, and whether the bound
// colour buffers lack an alpha channel.
//
// Record fields written here (DWn = dword n of the colour-calculator unit record):
//   DW0 18 stencil write enable
//   DW2 15 depth test enable, 14:12 depth function, 11 depth write enable
//   DW3 15 alpha-test format, 13 independent alpha blend enable, 12 colour blend enable,
//       10:8 alpha-test function
//   DW5 14:12 independent alpha blend function, 11:7 alpha source factor, 6:2 alpha
//       destination factor
//   DW6 28:24 colour source factor, 23:19 colour destination factor
//   DW7 alpha reference: a float with the float alpha-test format, else the reference x 255
#include <cstring>

#include "G4HDL/S3DSurfaceCapabilities.h"
#include "GHAL3D/CSamplerState.h"
#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/processor/Gen4StateFields.h"
#include "GHAL3D/shader/CPixelShader.h"

namespace GHAL3D
{
namespace
{
// Hardware formats without an alpha channel.
constexpr uint32_t kFirstFormatWithoutAlpha = 0xE9;
constexpr uint32_t kLastFormatWithoutAlpha = 0xEC;
// Chroma-key modes below this one kill the pixels that match the key.
constexpr unsigned int kChromaKeyKillModeLimit = 2;

// Whether the colour-calculator record blends with a factor of the second colour source:
// blending on and a colour factor of it, or independent alpha blending on and an alpha factor.
bool ReadsSecondColorSource(const uint32_t* dw)
{
    const bool color =
        BitField(dw[3], 12, 12) != 0 && (IsSecondSourceBlendFactorCode(BitField(dw[6], 28, 24)) ||
                                         IsSecondSourceBlendFactorCode(BitField(dw[6], 23, 19)));
    const bool alpha =
        BitField(dw[3], 13, 13) != 0 && (IsSecondSourceBlendFactorCode(BitField(dw[5], 11, 7)) ||
                                         IsSecondSourceBlendFactorCode(BitField(dw[5], 6, 2)));
    return color || alpha;
}

// The record's code of an API blend factor: with colour buffers without alpha a factor that
// reads destination alpha first becomes the factor it then equals. False for a factor past the
// tables (the field keeps its code).
bool BlendFactorCode(uint32_t factor, bool withoutAlpha, uint32_t& code)
{
    if (withoutAlpha &&
        !ConvertRenderState(g_cConvertBlendFactorNoAlphaColorBuffer, factor, factor))
    {
        return false;
    }
    return ConvertRenderState(g_cConvertBlendFactor, factor, code);
}

// A blend factor into bits hi:lo of the dword; the code written (or kept).
uint32_t PutBlendFactor(uint32_t& dword, unsigned int hi, unsigned int lo, uint32_t factor,
                        bool withoutAlpha)
{
    uint32_t code = 0;
    if (BlendFactorCode(factor, withoutAlpha, code))
    {
        UpdateBitField(dword, hi, lo, code);
    }
    return BitField(dword, hi, lo);
}
} // namespace

bool CGen4PrivateStateProcessor::ColorBuffersLackAlpha(const SGen4StateProcessorContext& c) const
{
    bool any = false;
    for (unsigned int k = 0; k < kColorBufferCount; ++k)
    {
        const CSurfaceState* surface = GetSurfaceState(c.Public.colorBuffers[k]);
        if (surface == nullptr)
        {
            continue;
        }
        const uint32_t code = ConvertSurfaceFormat(surface->GetFormat());
        if (code < kFirstFormatWithoutAlpha || code > kLastFormatWithoutAlpha)
        {
            return false;
        }
        any = true;
    }
    return any;
}

void CGen4PrivateStateProcessor::BindColorCalculator(SGen4StateProcessorContext& c)
{
    SGen4ApiState& gen4 = c.Gen4;
    const SStateProcessorContext& api = c.Public;
    uint32_t* dw = c.Hardware.ColorCalculatorUnit.DW;
    const G4HDL::S3DStateColorCalculatorUnit before = c.Hardware.ColorCalculatorUnit;
    const CPixelShader* pixel = GetPixelShader(api.shaders[SHADER_TYPE_PIXEL]);

    // 1. A sampler of the pixel shader whose chroma key kills pixels.
    bool kill = false;
    const CShaderDecl* samplers = pixel != nullptr ? pixel->GetSamplerDeclarations() : nullptr;
    for (unsigned int s = 0; samplers != nullptr && s < kSamplerSlotCount && !kill; ++s)
    {
        const CSamplerState* sampler =
            samplers->IsDeclared(s) ? GetSamplerState(api.samplerStates[SHADER_TYPE_PIXEL][s])
                                    : nullptr;
        kill = sampler != nullptr && sampler->GetChromaKeyEnable() &&
               sampler->GetChromaKeyMode() < kChromaKeyKillModeLimit;
    }
    gen4.ChromaKeyKill = kill ? 1 : 0;

    // 2. Blending, by the render targets the shader writes.
    if (pixel != nullptr)
    {
        bool blend = false;
        for (unsigned int n = 0; n < CPixelShader::kOutputRegisters; ++n)
        {
            blend = blend || (pixel->GetRenderTargetActive(n) &&
                              gen4.ColorBlendEnables[pixel->GetRenderTargetUsageIndex(n)] != 0);
        }
        const bool withoutAlpha = gen4.ColorBuffersWithoutAlpha != 0;
        PutBlendFactor(dw[6], 28, 24, gen4.ColorBlendSourceFactor, withoutAlpha);
        PutBlendFactor(dw[6], 23, 19, gen4.ColorBlendDestinationFactor, withoutAlpha);
        PutBlendFactor(dw[5], 11, 7, gen4.IndependentAlphaBlendSourceFactor, withoutAlpha);
        PutBlendFactor(dw[5], 6, 2, gen4.IndependentAlphaBlendDestinationFactor, withoutAlpha);
        uint32_t function = 0;
        if (ConvertRenderState(g_cConvertBlendFunction, gen4.IndependentAlphaBlendFunction,
                               function))
        {
            UpdateBitField(dw[5], 14, 12, function);
        }
        UpdateBitField(dw[3], 12, 12, blend ? 1 : 0);
        UpdateBitField(dw[3], 13, 13, gen4.IndependentAlphaBlendEnable != 0 ? 1 : 0);
    }

    // 3. The alpha test runs in the pixel kernel instead when blending reads a second source
    // or the shader writes more than one render target.
    const bool testInKernel = ReadsSecondColorSource(dw) ||
                              (pixel != nullptr && pixel->GetRenderTargetCount() > 1);
    uint32_t alphaFunction = 0;
    if (gen4.AlphaTestEnable != 0 && !testInKernel)
    {
        // A function past the table leaves the field 0.
        ConvertRenderState(g_cConvertCompareFunction, gen4.AlphaTestFunction, alphaFunction);
    }
    UpdateBitField(dw[3], 10, 8, alphaFunction);

    // 4. The alpha-test format of the first render target written to a bound colour buffer.
    uint32_t format = 0;
    for (unsigned int n = 0; pixel != nullptr && n < CPixelShader::kOutputRegisters; ++n)
    {
        const CSurfaceState* surface =
            pixel->GetRenderTargetActive(n)
                ? GetSurfaceState(api.colorBuffers[pixel->GetRenderTargetUsageIndex(n)])
                : nullptr;
        if (surface != nullptr)
        {
            format = m_HwSurfaceCaps.Has(ConvertSurfaceFormat(surface->GetFormat()),
                                         G4HDL::SURFACECAPS_FLOAT_ALPHA_TEST)
                         ? 1
                         : 0;
            break;
        }
    }
    UpdateBitField(dw[3], 15, 15, g_cConvertAlphaTestFormat[format]);
    gen4.AlphaTestFormat = format;
    float reference = 0.0f;
    std::memcpy(&reference, &gen4.AlphaReferenceValue, sizeof(reference));
    dw[7] = format == 1 ? tSTD::FloatBits(reference) : LowBitsOfTruncation(reference * 255.0f, 32);

    // 5. Depth and stencil, also without a pixel shader.
    UpdateBitField(dw[2], 15, 15, gen4.DepthTestEnable != 0 ? 1 : 0);
    uint32_t depthFunction = 0;
    if (ConvertRenderState(g_cConvertCompareFunction, gen4.DepthTestFunction, depthFunction))
    {
        UpdateBitField(dw[2], 14, 12, depthFunction);
    }
    UpdateBitField(dw[2], 11, 11, GetDepthBufferWriteEnable() ? 1 : 0);
    UpdateBitField(dw[0], 18, 18, GetStencilBufferWriteEnable() ? 1 : 0);

    if (std::memcmp(&before, &c.Hardware.ColorCalculatorUnit, sizeof(before)) != 0)
    {
        c.SetIndirectStateDirty(INDIRECT_STATE_DIRTY_COLOR_CALCULATOR);
    }
}
bool CGen4PrivateStateProcessor::IsDualSourceBlendEnabled() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    return context != nullptr && ReadsSecondColorSource(context->Hardware.ColorCalculatorUnit.DW);
}
} // namespace GHAL3D
