// CGen4_5StateProcessor.cpp: the stream-output thread count of families 4 and 6.
#include "GHAL3D/gen4/state/CGen4_5StateProcessor.h"

namespace GHAL3D
{
unsigned int CGen4_5StateProcessor::GetMaxNumOfThreadsWritingToSO() const
{
    return m_HwCaps.GetWord(G4HDL::HWCAPS_MAX_STREAM_OUTPUT_WRITER_THREADS);
}
} // namespace GHAL3D
