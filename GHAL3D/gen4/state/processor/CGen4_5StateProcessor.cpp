// CGen4_5StateProcessor.cpp: the stream-output thread count of families 4 and 6 and the
// strips-and-fans key data of families 4, 6 and 7.
#include "GHAL3D/gen4/state/processor/CGen4_5StateProcessor.h"

#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"

namespace GHAL3D
{
unsigned int CGen4_5StateProcessor::GetMaxNumOfThreadsWritingToSO() const
{
    return m_HwCaps.GetWord(G4HDL::HWCAPS_MAX_STREAM_OUTPUT_WRITER_THREADS);
}
} // namespace GHAL3D

namespace GHAL3D
{
unsigned int CGen4_5StateProcessor::GetStripsFansStateDescriptorData(unsigned int index) const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return 0;
    }
    // The threads, URB entries and statistics of DW4 and the viewport pointer of DW5 are the
    // cache entry's.
    return UnitStateKeyDword(context->Hardware.StripsFansUnit.DW, index, ~BitFieldMask(30, 10),
                             BitFieldMask(4, 0));
}
} // namespace GHAL3D

namespace GHAL3D
{
void CGen4_5StateProcessor::SetDepthBufferCoordinateOffset(long x, long y)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return;
    }
    // Rounded down towards minus infinity, as the offsets are signed.
    const auto field = [](long value)
    { return static_cast<uint32_t>(static_cast<unsigned long>(value) & ~7ul) & 0xFFFFu; };
    context->Hardware.DepthBuffer.DW[5] = (field(x) << 16) | field(y);
}

void CGen4_5StateProcessor::SetSurfaceStateTileOffsets(unsigned int x, unsigned int y)
{
    WriteSurfaceStateTileOffsets(x, y);
}

void CGen4_5StateProcessor::SetSurfaceStateCubemapCornerMode(unsigned int)
{
    WriteSurfaceStateCubemapCornerMode(false);
}
} // namespace GHAL3D
