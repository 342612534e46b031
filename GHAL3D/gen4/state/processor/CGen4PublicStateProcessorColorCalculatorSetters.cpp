// CGen4PublicStateProcessorColorCalculatorSetters.cpp: the setters of the colour-calculator
// unit record (stencil, depth write, alpha test, logic op, dither and blending) and of the
// API values that pipeline binding folds into it later (depth and alpha test, colour blend
// and write enables).
//
// Record fields written here (DWn = dword n of the colour-calculator unit record):
//   DW0 31 stencil test enable, 30:28 function, 27:25 fail op, 24:22 pass-depth-fail op,
//       21:19 pass-depth-pass op, 18 write enable, 15 double-sided enable, back-face 14:12
//       function, 11:9 fail op, 8:6 pass-depth-fail op, 5:3 pass-depth-pass op
//   DW1 31:24 reference, 23:16 test mask, 15:8 write mask, 7:0 back-face reference
//   DW2 31:24 back-face test mask, 23:16 back-face write mask, 11 depth write, 0 logic op
//   DW3 11 alpha test enable
//   DW5 31 dither, 19:16 logic-op function
//   DW6 31:29 blend function, 28:24 source factor, 23:19 destination factor, 3:2 clamp
//       range, 1 pre-blend clamp, 0 post-blend clamp
#include <cstddef>

#include "GHAL3D/gen4/state/processor/CGen4PublicStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/processor/Gen4StateFields.h"

namespace GHAL3D
{
namespace
{
// A field compared with itself: written and the record marked when it changes.
void UpdateField(SGen4StateProcessorContext* context, unsigned int dword, unsigned int hi,
                 unsigned int lo, uint32_t value)
{
    UpdateRecordField(context, ColorCalculatorRecord, dword, hi, lo, value,
                      INDIRECT_STATE_DIRTY_COLOR_CALCULATOR);
}

// A field fed through a table; a value past the table changes nothing.
template <unsigned int N>
void UpdateConvertedField(SGen4StateProcessorContext* context, const uint32_t (&table)[N],
                          unsigned int value, unsigned int dword, unsigned int hi, unsigned int lo)
{
    uint32_t code = 0;
    if (ConvertRenderState(table, value, code))
    {
        UpdateField(context, dword, hi, lo, code);
    }
}

// A flag of the record compared with its stored API value.
void UpdateFlagAndBit(SGen4StateProcessorContext* context, uint8_t SGen4ApiState::*stored,
                      bool enable, unsigned int gen4Flag, unsigned int dword, unsigned int bit)
{
    GHAL3D::UpdateFlagAndBit(context, stored, enable, gen4Flag, ColorCalculatorRecord, dword, bit,
                             INDIRECT_STATE_DIRTY_COLOR_CALCULATOR);
}
} // namespace

// ----- stencil -----

void CGen4PublicStateProcessor::SetStencilTestEnable(bool enable)
{
    UpdateFlagAndBit(m_pGen4Context, &SGen4ApiState::StencilTestEnable, enable,
                     GEN4_DIRTY_STENCIL_TEST_ENABLE, 0, 31);
}

void CGen4PublicStateProcessor::SetStencilTestFunction(RENDERSTATE_COMPARE_FUNCTION function)
{
    UpdateConvertedField(m_pGen4Context, g_cConvertCompareFunction, function, 0, 30, 28);
}

void CGen4PublicStateProcessor::SetStencilFailOperation(RENDERSTATE_STENCIL_OPERATION operation)
{
    UpdateConvertedField(m_pGen4Context, g_cConvertStencilOp, operation, 0, 27, 25);
}

void CGen4PublicStateProcessor::SetStencilPassDepthFailOperation(
    RENDERSTATE_STENCIL_OPERATION operation)
{
    // The field straddles bytes 2 and 3 of the dword.
    UpdateConvertedField(m_pGen4Context, g_cConvertStencilOp, operation, 0, 24, 22);
}

void CGen4PublicStateProcessor::SetStencilPassDepthPassOperation(
    RENDERSTATE_STENCIL_OPERATION operation)
{
    UpdateConvertedField(m_pGen4Context, g_cConvertStencilOp, operation, 0, 21, 19);
}

void CGen4PublicStateProcessor::SetStencilWriteEnable(bool enable)
{
    UpdateFlagAndBit(m_pGen4Context, &SGen4ApiState::StencilWriteEnable, enable,
                     GEN4_DIRTY_STENCIL_WRITE_ENABLE, 0, 18);
}

void CGen4PublicStateProcessor::SetDoubleSidedStencilEnable(bool enable)
{
    UpdateField(m_pGen4Context, 0, 15, 15, enable ? 1 : 0);
}

void CGen4PublicStateProcessor::SetStencilReferenceValue(unsigned int value)
{
    UpdateField(m_pGen4Context, 1, 31, 24, value & 0xFFu);
}

void CGen4PublicStateProcessor::SetStencilTestMask(unsigned int mask)
{
    UpdateField(m_pGen4Context, 1, 23, 16, mask & 0xFFu);
}

void CGen4PublicStateProcessor::SetStencilWriteMask(unsigned int mask)
{
    UpdateField(m_pGen4Context, 1, 15, 8, mask & 0xFFu);
}

void CGen4PublicStateProcessor::SetBackfaceStencilTestMask(unsigned int mask)
{
    UpdateField(m_pGen4Context, 2, 31, 24, mask & 0xFFu);
}

void CGen4PublicStateProcessor::SetBackfaceStencilWriteMask(unsigned int mask)
{
    UpdateField(m_pGen4Context, 2, 23, 16, mask & 0xFFu);
}

// ----- depth, alpha, logic op and dither -----

void CGen4PublicStateProcessor::SetDepthWriteEnable(bool enable)
{
    UpdateFlagAndBit(m_pGen4Context, &SGen4ApiState::DepthWriteEnable, enable,
                     GEN4_DIRTY_DEPTH_WRITE_ENABLE, 2, 11);
}

void CGen4PublicStateProcessor::SetLogicOpEnable(bool enable)
{
    UpdateField(m_pGen4Context, 2, 0, 0, enable ? 1 : 0);
}

void CGen4PublicStateProcessor::SetAlphaTestEnable(bool enable)
{
    UpdateFlagAndBit(m_pGen4Context, &SGen4ApiState::AlphaTestEnable, enable,
                     GEN4_DIRTY_ALPHA_TEST_ENABLE, 3, 11);
}

void CGen4PublicStateProcessor::SetColorDitherEnable(bool enable)
{
    UpdateField(m_pGen4Context, 5, 31, 31, enable ? 1 : 0);
}

void CGen4PublicStateProcessor::SetLogicOpFunction(RENDERSTATE_LOGICOPFUNCTION function)
{
    UpdateConvertedField(m_pGen4Context, g_cConvertLogicOpFunction, function, 5, 19, 16);
}

void CGen4PublicStateProcessor::SetDepthTestFunction(RENDERSTATE_COMPARE_FUNCTION function)
{
    // Folded into the record when the pipeline is bound: the record is marked, not written.
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr || function >= kConvertCompareFunctionRows ||
        !GEN4_UPDATE_STORED(context->Gen4.DepthTestFunction, function))
    {
        return;
    }
    context->SetGen4Dirty(GEN4_DIRTY_DEPTH_TEST_FUNCTION);
    context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_COLOR_CALCULATOR);
}

void CGen4PublicStateProcessor::SetDepthTestEnable(bool enable)
{
    UpdateApiFlag(m_pGen4Context, &SGen4ApiState::DepthTestEnable, enable,
                  GEN4_DIRTY_DEPTH_TEST_ENABLE);
}

void CGen4PublicStateProcessor::SetAlphaTestFunction(RENDERSTATE_COMPARE_FUNCTION function)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && function < kConvertCompareFunctionRows &&
        GEN4_UPDATE_STORED(context->Gen4.AlphaTestFunction, function))
    {
        context->SetGen4Dirty(GEN4_DIRTY_ALPHA_TEST_FUNCTION);
    }
}

void CGen4PublicStateProcessor::SetAlphaReferenceValue(float value)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && GEN4_UPDATE_STORED(context->Gen4.AlphaReferenceValue, value))
    {
        context->SetGen4Dirty(GEN4_DIRTY_ALPHA_REFERENCE);
    }
}

// ----- blending -----

namespace
{
// A blend value compared with its stored API value: on a change the API value, its Gen4 flag,
// the converted code into DW6 hi:lo and the record; a value past the table changes nothing.
template <unsigned int N>
void UpdateBlendValue(SGen4StateProcessorContext* context, size_t stored,
                      const uint32_t (&table)[N], uint32_t value, unsigned int gen4Flag,
                      unsigned int hi, unsigned int lo)
{
    uint32_t code = 0;
    if (context == nullptr || !ConvertRenderState(table, value, code) ||
        !UpdateStoredValue<uint32_t>(ApiBlockMember(*context, stored), value))
    {
        return;
    }
    context->SetGen4Dirty(gen4Flag);
    UpdateBitField(ColorCalculatorRecord(*context)[6], hi, lo, code);
    context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_COLOR_CALCULATOR);
}
} // namespace

void CGen4PublicStateProcessor::SetColorBlendFunction(RENDERSTATE_BLEND_FUNCTION function)
{
    UpdateBlendValue(m_pGen4Context, offsetof(SGen4ApiState, ColorBlendFunction),
                     g_cConvertBlendFunction, function, GEN4_DIRTY_BLEND_FUNCTION, 31, 29);
}

void CGen4PublicStateProcessor::SetColorBlendSourceFactor(RENDERSTATE_BLEND_FACTOR factor)
{
    UpdateBlendValue(m_pGen4Context, offsetof(SGen4ApiState, ColorBlendSourceFactor),
                     g_cConvertBlendFactor, factor, GEN4_DIRTY_BLEND_SOURCE_FACTOR, 28, 24);
}

void CGen4PublicStateProcessor::SetColorBlendDestinationFactor(RENDERSTATE_BLEND_FACTOR factor)
{
    // Bits 23:19: the byte holding bits 23:16 keeps its low three bits.
    UpdateBlendValue(m_pGen4Context, offsetof(SGen4ApiState, ColorBlendDestinationFactor),
                     g_cConvertBlendFactor, factor, GEN4_DIRTY_BLEND_DESTINATION_FACTOR, 23, 19);
}

void CGen4PublicStateProcessor::SetColorBlendClampRange(RENDERSTATE_COLOR_CLAMP_RANGE range)
{
    UpdateConvertedField(m_pGen4Context, g_cConvertColorClampRange, range, 6, 3, 2);
}

void CGen4PublicStateProcessor::SetColorBlendPreClampEnable(bool enable)
{
    UpdateField(m_pGen4Context, 6, 1, 1, enable ? 1 : 0);
}

void CGen4PublicStateProcessor::SetColorBlendPostClampEnable(bool enable)
{
    UpdateField(m_pGen4Context, 6, 0, 0, enable ? 1 : 0);
}

void CGen4PublicStateProcessor::SetIndependentAlphaBlendEnable(bool enable)
{
    UpdateApiFlag(m_pGen4Context, &SGen4ApiState::IndependentAlphaBlendEnable, enable,
                  GEN4_DIRTY_INDEPENDENT_ALPHA_ENABLE);
}

void CGen4PublicStateProcessor::SetColorBlendEnable(unsigned int target, bool enable)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && target < kGen4RenderTargetCount &&
        UpdateStoredFlag(context->Gen4.ColorBlendEnables[target], enable))
    {
        context->SetGen4Dirty(GEN4_DIRTY_COLOR_BLEND_ENABLE);
    }
}

void CGen4PublicStateProcessor::SetColorWriteEnable(bool enable)
{
    UpdateApiFlag(m_pGen4Context, &SGen4ApiState::ColorWriteEnable, enable,
                  GEN4_DIRTY_COLOR_WRITE_ENABLE);
}

void CGen4PublicStateProcessor::SetRenderTargetComponentWriteEnables(unsigned int target,
                                                                     bool alpha, bool red,
                                                                     bool green, bool blue)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr || target >= kGen4RenderTargetCount)
    {
        return;
    }
    uint8_t* stored = context->Gen4.RenderTargetComponentWriteEnables[target];
    // Each call, not short-circuited: all four are stored.
    bool changed = UpdateStoredFlag(stored[RENDERSTATE_BLEND_WRITE_CHANNEL_RED], red);
    changed |= UpdateStoredFlag(stored[RENDERSTATE_BLEND_WRITE_CHANNEL_GREEN], green);
    changed |= UpdateStoredFlag(stored[RENDERSTATE_BLEND_WRITE_CHANNEL_BLUE], blue);
    changed |= UpdateStoredFlag(stored[RENDERSTATE_BLEND_WRITE_CHANNEL_ALPHA], alpha);
    if (changed)
    {
        context->SetGen4Dirty(GEN4_DIRTY_RENDER_TARGET_WRITE_ENABLES);
    }
}

void CGen4PublicStateProcessor::SetTwoSidedColorEnable(bool enable)
{
    UpdateApiFlag(m_pGen4Context, &SGen4ApiState::TwoSidedColorEnable, enable,
                  GEN4_DIRTY_TWO_SIDED_COLOR);
}

// ----- back-face stencil -----

void CGen4PublicStateProcessor::SetBackfaceStencilPassDepthPassOperation(
    RENDERSTATE_STENCIL_OPERATION operation)
{
    UpdateConvertedField(m_pGen4Context, g_cConvertStencilOp, operation, 0, 5, 3);
}

void CGen4PublicStateProcessor::SetBackfaceStencilPassDepthFailOperation(
    RENDERSTATE_STENCIL_OPERATION operation)
{
    UpdateConvertedField(m_pGen4Context, g_cConvertStencilOp, operation, 0, 8, 6);
}

void CGen4PublicStateProcessor::SetBackfaceStencilFailOperation(
    RENDERSTATE_STENCIL_OPERATION operation)
{
    UpdateConvertedField(m_pGen4Context, g_cConvertStencilOp, operation, 0, 11, 9);
}

void CGen4PublicStateProcessor::SetBackfaceStencilTestFunction(
    RENDERSTATE_COMPARE_FUNCTION function)
{
    UpdateConvertedField(m_pGen4Context, g_cConvertCompareFunction, function, 0, 14, 12);
}

void CGen4PublicStateProcessor::SetBackfaceStencilReferenceValue(unsigned int value)
{
    UpdateField(m_pGen4Context, 1, 7, 0, value & 0xFFu);
}
} // namespace GHAL3D
