// CGen4PublicStateProcessorRasterSetters.cpp: the setters of the windower, strips-and-fans and
// clipper unit records (lines, points, polygon stipple, depth offset, winding, culling, the
// vertex position space and the clip tests), of the viewports and depth ranges, and of the
// guard band and scissors that pipeline binding reads.
//
// Record fields written here:
//   windower DW5 18 early depth test, 17:16 line end-cap anti-aliasing region width, 15:14
//       line anti-aliasing region width, 13 polygon stipple, 12 global depth offset, 11 line
//       stipple; DW6 depth offset constant, DW7 depth offset scale (floats)
//   strips and fans DW5 1 viewport transform, 0 front winding; DW6 31 line anti-aliasing,
//       30:29 cull mode, 27:24 line width, 23:22 line end-cap region width; DW7 10:0 point
//       width
//   clipper DW5 29 vertex position space, 27 viewport Z test, 26 guard-band test
//   strips-and-fans viewport [i] DW0-DW5 the viewport matrix m00, m11, m22, m30, m31, m32
//   colour-calculator viewport [i] DW0, DW1 minimum and maximum depth
#include <cstddef>
#include <cstring>

#include "GHAL3D/gen4/state/processor/CGen4PublicStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/processor/Gen4StateFields.h"

namespace GHAL3D
{
namespace
{
// A windower field compared with itself.
void UpdateWindowerField(SGen4StateProcessorContext* context, unsigned int dword, unsigned int hi,
                         unsigned int lo, uint32_t value)
{
    UpdateRecordField(context, WindowerRecord, dword, hi, lo, value, INDIRECT_STATE_DIRTY_WINDOWER);
}

// A value of the public part that is also a field of the strips-and-fans record, compared with
// its stored value: on a change the value, its generic dirty flag, the converted code into
// bits hi:lo of dword `dword` and the record; a value past the table changes nothing.
template <class T, unsigned int N>
void UpdateStripsFansValue(SGen4StateProcessorContext* context, T SStateProcessorContext::*stored,
                           T value, const uint32_t (&table)[N], unsigned int apiFlag,
                           unsigned int dword, unsigned int hi, unsigned int lo)
{
    uint32_t code = 0;
    if (context == nullptr || !ConvertRenderState(table, value, code) ||
        context->Public.*stored == value)
    {
        return;
    }
    context->Public.*stored = value;
    context->Public.SetApiDirty(apiFlag);
    UpdateBitField(StripsFansRecord(*context)[dword], hi, lo, code);
    context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_STRIPS_FANS);
}

// A float compared with its stored API value (at its offset in the API block): on a change
// the API value, its Gen4 flag, the float into the windower dword and the windower record.
void UpdateDepthOffsetValue(SGen4StateProcessorContext* context, size_t stored, float value,
                            unsigned int dword)
{
    if (context == nullptr || !UpdateStoredValue<float>(ApiBlockMember(*context, stored), value))
    {
        return;
    }
    context->SetGen4Dirty(GEN4_DIRTY_GLOBAL_DEPTH_OFFSET_VALUES);
    WindowerRecord(*context)[dword] = tSTD::FloatBits(value);
    context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_WINDOWER);
}
} // namespace

// ----- windower -----

void CGen4PublicStateProcessor::SetEarlyDepthTestEnable(bool enable)
{
    UpdateFlagAndBit(m_pGen4Context, &SGen4ApiState::EarlyDepthTestEnable, enable,
                     GEN4_DIRTY_EARLY_DEPTH_TEST, WindowerRecord, 5, 18,
                     INDIRECT_STATE_DIRTY_WINDOWER);
}

void CGen4PublicStateProcessor::SetLineAntialiasingRegionWidth(
    RENDERSTATE_ANTIALIASING_REGION_WIDTH width)
{
    uint32_t code = 0;
    if (ConvertRenderState(g_cConvertAntialiasingCoverage, width, code))
    {
        UpdateWindowerField(m_pGen4Context, 5, 15, 14, code);
    }
}

void CGen4PublicStateProcessor::SetLineEndCapAntialiasingRegionWidth(
    RENDERSTATE_ANTIALIASING_REGION_WIDTH width)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    uint32_t code = 0;
    if (context == nullptr || !ConvertRenderState(g_cConvertAntialiasingCoverage, width, code))
    {
        return;
    }
    uint32_t& windower = WindowerRecord(*context)[5];
    uint32_t& stripsFans = StripsFansRecord(*context)[6];
    if (BitField(windower, 17, 16) == code && BitField(stripsFans, 23, 22) == code)
    {
        return;
    }
    windower = WithBitField(windower, 17, 16, code);
    stripsFans = WithBitField(stripsFans, 23, 22, code);
    context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_WINDOWER);
    context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_STRIPS_FANS);
}

void CGen4PublicStateProcessor::SetPolygonStippleEnable(bool enable)
{
    UpdateWindowerField(m_pGen4Context, 5, 13, 13, enable ? 1 : 0);
}

void CGen4PublicStateProcessor::SetGlobalDepthOffsetEnable(bool enable)
{
    UpdateFlagAndBit(m_pGen4Context, &SGen4ApiState::GlobalDepthOffsetEnable, enable,
                     GEN4_DIRTY_GLOBAL_DEPTH_OFFSET_ENABLE, WindowerRecord, 5, 12,
                     INDIRECT_STATE_DIRTY_WINDOWER);
}

void CGen4PublicStateProcessor::SetLineStippleEnable(bool enable)
{
    UpdateFlagAndBit(m_pGen4Context, &SGen4ApiState::LineStippleEnable, enable,
                     GEN4_DIRTY_LINE_STIPPLE, WindowerRecord, 5, 11, INDIRECT_STATE_DIRTY_WINDOWER);
}

void CGen4PublicStateProcessor::SetGlobalDepthOffsetConstant(float value)
{
    UpdateDepthOffsetValue(m_pGen4Context, offsetof(SGen4ApiState, GlobalDepthOffsetConstant),
                           value, 6);
}

void CGen4PublicStateProcessor::SetGlobalDepthOffsetScale(float value)
{
    UpdateDepthOffsetValue(m_pGen4Context, offsetof(SGen4ApiState, GlobalDepthOffsetScale), value,
                           7);
}

// ----- strips and fans -----

void CGen4PublicStateProcessor::SetFrontWindingMode(RENDERSTATE_FRONT_WINDING winding)
{
    UpdateStripsFansValue(m_pGen4Context, &SStateProcessorContext::frontWinding, winding,
                          g_cConvertFrontWinding, API_DIRTY_FRONT_WINDING, 5, 0, 0);
}

void CGen4PublicStateProcessor::SetCullMode(RENDERSTATE_CULL_MODE mode)
{
    UpdateStripsFansValue(m_pGen4Context, &SStateProcessorContext::cullMode, mode,
                          g_cConvertCullMode, API_DIRTY_CULL_MODE, 6, 30, 29);
}

void CGen4PublicStateProcessor::SetLineAntialiasingEnable(bool enable)
{
    UpdateFlagAndBit(m_pGen4Context, &SGen4ApiState::LineAntialiasingEnable, enable,
                     GEN4_DIRTY_LINE_ANTIALIASING, StripsFansRecord, 6, 31,
                     INDIRECT_STATE_DIRTY_STRIPS_FANS);
}

void CGen4PublicStateProcessor::SetLineWidth(float width)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr || !GEN4_UPDATE_STORED(context->Gen4.LineWidth, width))
    {
        return;
    }
    context->SetGen4Dirty(GEN4_DIRTY_LINE_WIDTH);
    // Half-pixel units in four bits: 1.0 gives 2, 8.0 gives 16 and wraps to 0.
    UpdateBitField(StripsFansRecord(*context)[6], 27, 24, LowBitsOfTruncation(width * 2.0f, 4));
    context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_STRIPS_FANS);
}

void CGen4PublicStateProcessor::SetDefaultPointWidth(float width)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr || !GEN4_UPDATE_STORED(context->Gen4.DefaultPointWidth, width))
    {
        return;
    }
    context->SetGen4Dirty(GEN4_DIRTY_DEFAULT_POINT_WIDTH);
    // Eighths of a pixel in eleven bits: 1.0 gives 8.
    UpdateBitField(StripsFansRecord(*context)[7], 10, 0, LowBitsOfTruncation(width * 8.0f, 11));
    context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_STRIPS_FANS);
}

// ----- clipper -----

void CGen4PublicStateProcessor::SetVertexPositionSpace(VERTEXSTATE_POSITION_SPACE space)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    uint32_t code = 0;
    if (context == nullptr || !ConvertRenderState(g_cConvertVertexPositionSpace, space, code) ||
        !GEN4_UPDATE_STORED(context->Gen4.VertexPositionSpace, space))
    {
        return;
    }
    context->SetGen4Dirty(GEN4_DIRTY_VERTEX_POSITION_SPACE);
    UpdateBitField(ClipperRecord(*context)[5], 29, 29, code);
    // Positions in space 0 still need the viewport transform; those in space 1 have had it.
    UpdateBitField(StripsFansRecord(*context)[5], 1, 1, space == 0 ? 1 : 0);
    context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_CLIPPER);
    context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_STRIPS_FANS);
}

void CGen4PublicStateProcessor::SetClipGuardBandTestEnable(bool enable)
{
    UpdateFlagAndBit(m_pGen4Context, &SGen4ApiState::ClipGuardBandTestEnable, enable,
                     GEN4_DIRTY_CLIP_TESTS, ClipperRecord, 5, 26, INDIRECT_STATE_DIRTY_CLIPPER);
}

void CGen4PublicStateProcessor::SetClipViewportZTestEnable(bool enable)
{
    UpdateFlagAndBit(m_pGen4Context, &SGen4ApiState::ClipViewportZTestEnable, enable,
                     GEN4_DIRTY_CLIP_TESTS, ClipperRecord, 5, 27, INDIRECT_STATE_DIRTY_CLIPPER);
}

void CGen4PublicStateProcessor::SetClipViewportXYTestEnable(bool enable)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && UpdateStoredFlag(context->Gen4.ClipViewportXYTestEnable, enable))
    {
        context->SetGen4Dirty(GEN4_DIRTY_CLIP_TESTS);
    }
}

void CGen4PublicStateProcessor::SetClipGuardBand(SRectangle<float> guardBand)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr)
    {
        return;
    }
    const float band[4] = {guardBand.left, guardBand.right, guardBand.top, guardBand.bottom};
    bool changed = false;
    for (unsigned int viewport = 0; viewport < kGen4ViewportCount; ++viewport)
    {
        for (unsigned int i = 0; i < 4; ++i)
        {
            changed |= GEN4_UPDATE_STORED(context->Gen4.GuardBand[viewport][i], band[i]);
        }
    }
    if (changed)
    {
        context->SetGen4Dirty(GEN4_DIRTY_CLIP_GUARD_BAND);
    }
}

// ----- viewports, depth ranges and scissors -----

void CGen4PublicStateProcessor::SetViewport(unsigned int index, const SViewport& viewport)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr || index >= kGen4ViewportCount)
    {
        return;
    }
    const float x = static_cast<float>(viewport.x);
    const float y = static_cast<float>(viewport.y);
    const float width = static_cast<float>(viewport.width);
    const float height = static_cast<float>(viewport.height);
    const float minimumDepth = viewport.minimumDepth;
    const float maximumDepth = viewport.maximumDepth;
    // The transform from normalised device coordinates to the window: y points down, so m11
    // keeps the opposite sign of the height, while the centre is Y plus half the absolute
    // height.
    const float m00 = width * 0.5f;
    const float m11 = height * -0.5f;
    const float m22 = (maximumDepth - minimumDepth) * 0.5f;
    const float m30 = x + m00;
    const float m31 = height > 0.0f ? y + height * 0.5f : y - height * 0.5f;
    const float m32 = (maximumDepth + minimumDepth) * 0.5f;
    const float matrix[6] = {m00, m11, m22, m30, m31, m32};

    uint32_t* image = context->Hardware.StripsFansViewport[index].DW;
    bool same = true;
    for (unsigned int i = 0; i < 6; ++i)
    {
        same = same && tSTD::BitsToFloat(image[i]) == matrix[i];
    }
    if (same)
    {
        return;
    }
    for (unsigned int i = 0; i < 6; ++i)
    {
        image[i] = tSTD::FloatBits(matrix[i]);
    }
    context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_STRIPS_FANS_VIEWPORT + index);
    context->Gen4.Viewports[index] = viewport;
}

void CGen4PublicStateProcessor::SetDepthRange(unsigned int index, SRange<float> range)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr || index >= kGen4ViewportCount)
    {
        return;
    }
    uint32_t* image = context->Hardware.ColorCalculatorViewport[index].DW;
    // Both compared before either is written.
    if (tSTD::BitsToFloat(image[0]) == range.minimum &&
        tSTD::BitsToFloat(image[1]) == range.maximum)
    {
        return;
    }
    image[0] = tSTD::FloatBits(range.minimum);
    image[1] = tSTD::FloatBits(range.maximum);
    context->SetIndirectStateDirty(INDIRECT_STATE_DIRTY_COLOR_CALCULATOR_VIEWPORT + index);
}

void CGen4PublicStateProcessor::SetScissorRectangleEnable(bool enable)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr && UpdateStoredFlag(context->Gen4.ScissorRectangleEnable, enable))
    {
        context->SetGen4Dirty(GEN4_DIRTY_SCISSOR);
    }
}

void CGen4PublicStateProcessor::SetScissorRectangle(unsigned int index,
                                                    SRectangle<unsigned int> rectangle)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr || index >= kGen4ScissorRectangleCount)
    {
        return;
    }
    // Copied into the viewport's scissor dwords when the pipeline is bound.
    SRectangle<unsigned int> stored;
    std::memcpy(&stored, &context->Gen4.ScissorRectangles[index], sizeof(stored));
    if (stored.left == rectangle.left && stored.right == rectangle.right &&
        stored.top == rectangle.top && stored.bottom == rectangle.bottom)
    {
        return;
    }
    std::memcpy(&context->Gen4.ScissorRectangles[index], &rectangle, sizeof(rectangle));
    context->SetGen4Dirty(GEN4_DIRTY_SCISSOR);
}
} // namespace GHAL3D
