// CGen4PrivateStateProcessorRasterState.cpp: the unit-descriptor fields that depend on several
// API values at once: the colour calculator's (CGen4PrivateStateProcessorBindPipeline-
// ColorCalculator.cpp derives them), where the point width comes from, the scissor rectangles
// of the sixteen strips-and-fans viewports, and the clipper's viewport XY test and guard-band
// viewports.
#include <cstring>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"

namespace GHAL3D
{
namespace
{
// Strips-and-fans dword 6 bit 17: scissor rectangle enable.
constexpr unsigned int kStripsFansScissorBit = 17;
// Clipper dword 5: guard-band test (26), viewport XY test (28), vertex position space (29).
constexpr unsigned int kClipperGuardBandBit = 26;
constexpr unsigned int kClipperXYTestBit = 28;
constexpr unsigned int kClipperVertexPositionSpaceBit = 29;
// The clipper viewport that lets everything through, also what the normalisation of a
// degenerate drawing rectangle gives.
constexpr float kGuardBandOff[4] = {-1.0f, 1.0f, -1.0f, 1.0f};

bool IsTriangleStrip(unsigned int topology)
{
    return topology == 12 || topology == 13 || topology == 14;
}

// A scissor coordinate held to the 16 bits of its field.
uint32_t ScissorCoordinate(int64_t value)
{
    return static_cast<uint32_t>(value < 0 ? 0 : value > 0xFFFF ? 0xFFFF : value);
}

// The far corner of a viewport's scissor: a corner below 0 is truncated to 16 bits, so the far
// corner of an empty viewport at the origin (0 + 0 - 1) is 0xFFFF and the rectangle stays the
// whole surface (a clear's context sets no viewport and relies on drawing its whole rectangle);
// clamping it to 0 would leave pixel 0 only. A corner past 16 bits is held at 0xFFFF.
uint32_t ViewportFarCorner(int64_t value)
{
    return value < 0 ? static_cast<uint32_t>(value) & 0xFFFFu : ScissorCoordinate(value);
}

void WriteScissor(uint32_t* viewport, uint32_t xMin, uint32_t yMin, uint32_t xMax, uint32_t yMax)
{
    viewport[6] = xMin | yMin << 16;
    viewport[7] = xMax | yMax << 16;
}
} // namespace

RETVAL CGen4PrivateStateProcessor::SetColorCalculatorState()
{
    if (SGen4StateProcessorContext* context = CurrentSWStateContext())
    {
        BindColorCalculator(*context);
    }
    return RETVAL_SUCCESS;
}

RETVAL CGen4PrivateStateProcessor::SetPointWidthState()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    SGen4StateProcessorContext& c = *context;
    // 1. Only points can take their width from the vertices; 2 to 4: they do when a vertex
    // element carries it or the vertex shader writes it, and the default width does not
    // override it.
    const bool fromState = c.Gen4.PointSizeSource != 0 || !PointSizeFromVertices(c);
    const uint32_t before = c.Hardware.StripsFansUnit.DW[7];
    SetStripsFansPointWidthStateEnable(fromState);
    if (c.Hardware.StripsFansUnit.DW[7] != before)
    {
        c.SetIndirectStateDirty(INDIRECT_STATE_DIRTY_STRIPS_FANS);
    }
    return RETVAL_SUCCESS;
}

RETVAL CGen4PrivateStateProcessor::SetScissorRectangleState()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    SGen4StateProcessorContext& c = *context;
    G4HDL::S3DStateContext& hw = c.Hardware;
    const bool rasterized = IsRasterizationEnabled();
    for (unsigned int v = 0; v < kGen4ViewportCount; ++v)
    {
        uint32_t* dw = hw.StripsFansViewport[v].DW;
        if (!rasterized)
        {
            // 1. An empty rectangle: no pixel passes.
            WriteScissor(dw, 1, 1, 0, 0);
        }
        else if (c.Gen4.ScissorRectangleEnable != 0)
        {
            SRectangle<unsigned int> s;
            std::memcpy(&s, &c.Gen4.ScissorRectangles[v], sizeof(s));
            WriteScissor(dw, ScissorCoordinate(s.left), ScissorCoordinate(s.top),
                         ScissorCoordinate(s.right), ScissorCoordinate(s.bottom));
        }
        else
        {
            // 2. Without scissoring the viewport itself bounds the pixels; a near corner left of
            // or above the surface starts at 0.
            SViewport vp;
            std::memcpy(&vp, &c.Gen4.Viewports[v], sizeof(vp));
            WriteScissor(dw, ScissorCoordinate(vp.x), ScissorCoordinate(vp.y),
                         ViewportFarCorner(vp.x + int64_t(vp.width) - 1),
                         ViewportFarCorner(vp.y + int64_t(vp.height) - 1));
        }
        c.SetIndirectStateDirty(INDIRECT_STATE_DIRTY_STRIPS_FANS_VIEWPORT + v);
    }
    uint32_t& sf6 = hw.StripsFansUnit.DW[6];
    sf6 = WithBitField(sf6, kStripsFansScissorBit, kStripsFansScissorBit, 1);
    // 3.
    c.SetIndirectStateDirty(INDIRECT_STATE_DIRTY_STRIPS_FANS);
    return RETVAL_SUCCESS;
}

RETVAL CGen4PrivateStateProcessor::SetGuardbandExtentsState()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    const SGen4StateProcessorContext* lastSent = LastSentSWStateContext();
    if (context == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    SGen4StateProcessorContext& c = *context;
    G4HDL::S3DStateContext& hw = c.Hardware;
    uint32_t& tests = hw.ClipperUnit.DW[5];

    // 1. Triangle strips are never XY-tested.
    const bool xy =
        !IsTriangleStrip(c.Public.primitiveTopology) && c.Gen4.ClipViewportXYTestEnable != 0;
    tests = WithBitField(tests, kClipperXYTestBit, kClipperXYTestBit, xy ? 1 : 0);
    if (lastSent != nullptr &&
        BitField(tests, kClipperXYTestBit, kClipperXYTestBit) !=
            BitField(lastSent->Hardware.ClipperUnit.DW[5], kClipperXYTestBit, kClipperXYTestBit))
    {
        c.SetIndirectStateDirty(INDIRECT_STATE_DIRTY_CLIPPER);
    }

    // 2.
    if (BitField(tests, kClipperGuardBandBit, kClipperGuardBandBit) == 0)
    {
        std::memcpy(hw.ClipperViewport[0].DW, kGuardBandOff, sizeof(kGuardBandOff));
        return RETVAL_SUCCESS;
    }

    // 3. Half the drawing rectangle (DW1 top << 16 | left, DW2 bottom << 16 | right).
    const uint32_t* rect = hw.DrawingRectangle.DW;
    const float hw2 = float(int(rect[2] & 0xFFFF) - int(rect[1] & 0xFFFF)) / 2.0f;
    const float hh2 = float(int(rect[2] >> 16) - int(rect[1] >> 16)) / 2.0f;
    const bool degenerate = hw2 == 0.0f || hh2 == 0.0f;
    const bool apiSpace =
        BitField(tests, kClipperVertexPositionSpaceBit, kClipperVertexPositionSpaceBit) != 0;

    // 4 and 5. A rectangle without width or height has nothing to normalise against: its
    // extents are those of the guard band switched off.
    for (unsigned int v = 0; v < kGen4ViewportCount; ++v)
    {
        float guard[4];
        std::memcpy(guard, c.Gen4.GuardBand[v], sizeof(guard));
        float extents[4];
        if (degenerate)
        {
            std::memcpy(extents, kGuardBandOff, sizeof(extents));
        }
        else
        {
            extents[0] = (guard[0] - hw2) / hw2;
            extents[1] = (guard[1] - hw2) / hw2;
            extents[2] = (guard[2] - hh2) / hh2;
            extents[3] = (guard[3] - hh2) / hh2;
        }
        std::memcpy(c.Gen4.ClipperViewportExtents[v], extents, sizeof(extents));
        std::memcpy(hw.ClipperViewport[v].DW, apiSpace ? guard : extents, sizeof(extents));
    }
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
