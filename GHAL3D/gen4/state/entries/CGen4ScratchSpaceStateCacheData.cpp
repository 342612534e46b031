// CGen4ScratchSpaceStateCacheData.cpp: the scratch block's size and placement.
#include "GHAL3D/gen4/state/entries/CGen4ScratchSpaceStateCacheData.h"

#include <cstdint>

#include "G4HDL/S3DHardwareCapabilities.h"

namespace GHAL3D
{
// Sizes a scratch block from its key and places it zero-filled in the general-state heap;
// Initialize must have set the data size before Allocate or Reallocate passes it on.
CGen4ScratchSpaceStateCacheData::CGen4ScratchSpaceStateCacheData(
    CStateProcessorCache* cache, const SGen4ScratchSpaceStateCacheKey& key)
    : CGen4StateCacheData(cache, key)
{
    PlaceInGeneralStateHeap(G4HDL::HWCAPS_SCRATCH_SPACE_ALIGNMENT);
}

RETVAL CGen4ScratchSpaceStateCacheData::Allocate()
{
    return PlaceRecord();
}

RETVAL CGen4ScratchSpaceStateCacheData::Reallocate()
{
    return PlaceRecordAgain();
}

RETVAL CGen4ScratchSpaceStateCacheData::Initialize()
{
    // Widened before the multiply, so 65536 threads of 65536 bytes give 4294967296 and are refused
    // below, not wrapped to 0.
    const uint64_t size = uint64_t(m_Key.ThreadCount) * m_Key.PerThreadSize;
    if (size > 0xFFFFFFFFu)
    {
        return RETVAL_UNSUPPORTED;
    }
    m_DataSize = static_cast<unsigned int>(size);
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
