// CGen4_5StateProcessor.cpp: the stream-output thread count of families 4 and 6 and the
// strips-and-fans key data of families 4, 6 and 7.
#include "GHAL3D/gen4/state/CGen4_5StateProcessor.h"

#include "GHAL3D/gen4/state/Gen4UnitStateEncoding.h"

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
    const uint32_t* dw = context->Hardware.StripsFansUnit.DW;
    switch (index)
    {
    case 0:
    case 1:
    case 2:
    case 3:
    case 6:
    case 7:
        return dw[index];
    case 4:
        return dw[4] & ~BitFieldMask(30, 10);
    case 5:
        return dw[5] & BitFieldMask(4, 0);
    default:
        return 0;
    }
}
} // namespace GHAL3D
