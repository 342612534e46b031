// CGen4DefaultColorStateCacheData.cpp: the default-colour entry's record and placement.
#include "GHAL3D/gen4/state/entries/CGen4DefaultColorStateCacheData.h"

#include <cstring>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"

namespace GHAL3D
{
// Turns the key's colour into a heap record whose size and layout the state processor decides.
// Initialize must succeed before Allocate, because placement uses the m_Data and m_DataSize it
// sets. The destructor frees the copy, which Reallocate would otherwise place again.
CGen4DefaultColorStateCacheData::CGen4DefaultColorStateCacheData(
    CStateProcessorCache* cache, const SGen4DefaultColorStateCacheKey& key)
    : CGen4StateCacheData(cache, key)
{
    PlaceInGeneralStateHeap(G4HDL::HWCAPS_DEFAULT_COLOR_ALIGNMENT);
}

CGen4DefaultColorStateCacheData::~CGen4DefaultColorStateCacheData()
{
    CAllocator::Free(m_Data);
    m_Data = nullptr;
}

RETVAL CGen4DefaultColorStateCacheData::Allocate()
{
    return PlaceRecord();
}

RETVAL CGen4DefaultColorStateCacheData::Reallocate()
{
    return PlaceRecordAgain();
}

RETVAL CGen4DefaultColorStateCacheData::Initialize()
{
    const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    if (stateProcessor == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    m_DataSize = stateProcessor->GetDefaultColorSize();
    m_Data = CAllocator::Malloc(m_DataSize);
    if (m_Data == nullptr)
    {
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    // Zeroing first gives any byte the conversion leaves unwritten a fixed value. The size passed
    // on is the one the state processor reported, so buffer and conversion agree on the length.
    std::memset(m_Data, 0, m_DataSize);
    stateProcessor->CalculateDefaultColorConversion(m_Key.Color, m_Data, m_DataSize);
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
