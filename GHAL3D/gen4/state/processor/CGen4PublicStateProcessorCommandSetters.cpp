// CGen4PublicStateProcessorCommandSetters.cpp: the setters of command images that are sent
// directly (constant colour, line stipple, polygon stipple offset and pattern, drawing
// rectangle), each marking its command's direct-state dirty flag.
//
// Image fields written here:
//   constant colour DW1-DW4 red, green, blue, alpha (floats)
//   line stipple DW1 15:0 pattern; DW2 8:0 repeat count, 31:16 inverse repeat count
//   polygon stipple offset DW1 12:8 x, 4:0 y
//   polygon stipple pattern DW1-DW32 the pattern rows
//   drawing rectangle DW1 15:0 left, 31:16 top; DW2 15:0 right, 31:16 bottom; DW3 15:0 origin
//       x, 31:16 origin y
#include <cstring>

#include "GHAL3D/gen4/state/processor/CGen4PublicStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4StateFields.h"

namespace GHAL3D
{
namespace
{
// The inverse repeat count in the hardware's 1/8192 units: trunc((1 / count) x 8192) in
// single precision, so 1 gives 8192 and 3 gives 2730. A count of 0 has no inverse: it gives
// 0 instead of dividing by zero. The largest value (8192) fits the 16-bit field.
uint32_t InverseRepeatCount(unsigned int count)
{
    if (count == 0)
    {
        return 0;
    }
    const float inverse = 1.0f / static_cast<float>(count);
    return static_cast<uint32_t>(tSTD::TruncateToInt64(inverse * 8192.0f)) & 0xFFFFu;
}
} // namespace

void CGen4PublicStateProcessor::SetColorBlendConstant(SColor color)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr)
    {
        return;
    }
    const float channels[4] = {color.red, color.green, color.blue, color.alpha};
    bool changed = false;
    for (unsigned int i = 0; i < 4; ++i)
    {
        changed |= UpdateFloatDword(context->Hardware.ConstantColor.DW[1 + i], channels[i]);
    }
    if (changed)
    {
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_CONSTANT_COLOR);
    }
}

void CGen4PublicStateProcessor::SetLineStipplePattern(unsigned int pattern)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context != nullptr &&
        UpdateBitField(context->Hardware.LineStipple.DW[1], 15, 0, pattern & 0xFFFFu))
    {
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_LINE_STIPPLE);
    }
}

void CGen4PublicStateProcessor::SetLineStippleRepeatCount(unsigned int count)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr)
    {
        return;
    }
    uint32_t& dword = context->Hardware.LineStipple.DW[2];
    const uint32_t updated =
        WithBitField(WithBitField(dword, 8, 0, count & 0x1FFu), 31, 16, InverseRepeatCount(count));
    if (updated != dword)
    {
        dword = updated;
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_LINE_STIPPLE);
    }
}

void CGen4PublicStateProcessor::SetPolygonStippleOffsets(unsigned int x, unsigned int y)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr)
    {
        return;
    }
    uint32_t& dword = context->Hardware.PolyStippleOffset.DW[1];
    const uint32_t updated = WithBitField(WithBitField(dword, 12, 8, x & 0x1Fu), 4, 0, y & 0x1Fu);
    if (updated != dword)
    {
        dword = updated;
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_POLYGON_STIPPLE_OFFSET);
    }
}

void CGen4PublicStateProcessor::SetPolygonStipplePattern(const void* pattern)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr || pattern == nullptr)
    {
        return;
    }
    // Every family has 32 rows of 32 bits; the caller's rows need no alignment.
    std::memcpy(context->Hardware.PolyStipplePattern.Pattern, pattern,
                sizeof(context->Hardware.PolyStipplePattern.Pattern));
    context->SetDirectStateDirty(DIRECT_STATE_DIRTY_POLYGON_STIPPLE_PATTERN);
}

void CGen4PublicStateProcessor::SetDrawingRectangleOrigin(long x, long y)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr)
    {
        return;
    }
    const uint32_t origin =
        (static_cast<uint32_t>(y) & 0xFFFFu) << 16 | (static_cast<uint32_t>(x) & 0xFFFFu);
    if (context->Hardware.DrawingRectangle.DW[3] != origin)
    {
        context->Hardware.DrawingRectangle.DW[3] = origin;
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_DRAWING_RECTANGLE);
    }
}

bool CGen4PublicStateProcessor::UpdateDrawingRectangle(SRectangle<unsigned int> rectangle)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr)
    {
        return false;
    }
    const uint32_t topLeft = (rectangle.top & 0xFFFFu) << 16 | (rectangle.left & 0xFFFFu);
    const uint32_t bottomRight = (rectangle.bottom & 0xFFFFu) << 16 | (rectangle.right & 0xFFFFu);
    uint32_t* image = context->Hardware.DrawingRectangle.DW;
    if (image[1] == topLeft && image[2] == bottomRight)
    {
        return false;
    }
    image[1] = topLeft;
    image[2] = bottomRight;
    return true;
}

void CGen4PublicStateProcessor::SetDrawingRectangle(SRectangle<unsigned int> rectangle)
{
    SGen4StateProcessorContext* context = m_pGen4Context;
    if (context == nullptr)
    {
        return;
    }
    UpdateDrawingRectangle(rectangle);
    // These families resend the rectangle and the binding-table pointers whether or not the
    // rectangle changed.
    context->SetDirectStateDirty(DIRECT_STATE_DIRTY_DRAWING_RECTANGLE);
    context->SetDirectStateDirty(DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS);
}
} // namespace GHAL3D
