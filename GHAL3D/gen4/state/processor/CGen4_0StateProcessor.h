// CGen4_0StateProcessor.h: GHAL3D::CGen4_0StateProcessor, the state processor of render-core
// family 3: the Gen4 state processor with the family's hardware images in every software state
// context and a stream-output thread buffer of one thread.
#pragma once

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"

namespace GHAL3D
{
class CGen4_0StateProcessor : public CGen4ThreadBufferFamily<CGen4PrivateStateProcessor>
{
public:
    explicit CGen4_0StateProcessor(CContext* context)
        : CGen4ThreadBufferFamily<CGen4PrivateStateProcessor>(context)
    {
    }
    ~CGen4_0StateProcessor() override = default;

    // The depth-buffer image's DW1 bit 25 holds the inverse of the enable; a change marks the
    // depth buffer (direct-state flag 5).
    void SetDepthBufferCoordinateOffsetEnable(bool enable) override;
    // Bit 0 of the format into surface-state DW0 bit 27.
    void SetSurfaceStateDataReturnFormat(unsigned int format) override;
    // The family has no tile offsets: nothing.
    void SetSurfaceStateTileOffsets(unsigned int, unsigned int) override {}
    // The family has no corner mode: DW0 bit 9 cleared.
    void SetSurfaceStateCubemapCornerMode(unsigned int faceEnables) override;
};
} // namespace GHAL3D
