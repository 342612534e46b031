// CGen4_0StateProcessor.cpp: what the state processor of render-core family 3 writes
// differently: the inverted depth-buffer coordinate-offset enable and the family's forms of the
// surface-state data return format and cube-map corner mode.
#include "GHAL3D/gen4/state/processor/CGen4_0StateProcessor.h"

#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"

namespace GHAL3D
{
void CGen4_0StateProcessor::SetDepthBufferCoordinateOffsetEnable(bool enable)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return;
    }
    uint32_t& dw1 = context->Hardware.DepthBuffer.DW[1];
    const uint32_t updated = WithBitField(dw1, 25, 25, enable ? 0 : 1);
    if (updated != dw1)
    {
        dw1 = updated;
        context->SetDirectStateDirty(DIRECT_STATE_DIRTY_DEPTH_BUFFER);
    }
}

void CGen4_0StateProcessor::SetSurfaceStateDataReturnFormat(unsigned int format)
{
    WriteSurfaceStateDataReturnFormat(format);
}

void CGen4_0StateProcessor::SetSurfaceStateCubemapCornerMode(unsigned int)
{
    WriteSurfaceStateCubemapCornerMode(false);
}
} // namespace GHAL3D
