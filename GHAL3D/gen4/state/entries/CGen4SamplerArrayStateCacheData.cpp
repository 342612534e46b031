// CGen4SamplerArrayStateCacheData.cpp: the sampler arrays' references, assembly and
// activation.
#include "GHAL3D/gen4/state/entries/CGen4SamplerArrayStateCacheData.h"

#include <cstring>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

namespace GHAL3D
{
namespace
{
// Both the size of a slot and the distance between slots, taken from the sampler entry so the two
// classes cannot disagree.
constexpr unsigned int kRecordSize = CGen4SamplerStateCacheData::kRecordSize;

CStateCache<SGen4SamplerStateCacheKey, CGen4SamplerStateCacheData>*
SamplerCacheOf(const CGen4StateProcessorCache* manager)
{
    return manager != nullptr ? manager->SamplerStateCache() : nullptr;
}
} // namespace

CGen4SamplerArrayStateCacheData::CGen4SamplerArrayStateCacheData(
    CStateProcessorCache* cache, const SGen4SamplerArrayStateCacheKey& key)
    : CGen4StateCacheData(cache, key)
{
    PlaceInGeneralStateHeap(G4HDL::HWCAPS_SAMPLER_STATE_ALIGNMENT);
}

CGen4SamplerArrayStateCacheData::~CGen4SamplerArrayStateCacheData()
{
    auto* cache = SamplerCacheOf(StateProcessorCache());
    // Walks the full capacity, not Count: slots past Count are null from their initialiser.
    for (unsigned int i = 0; i < kGen4SamplerArrayCapacity; ++i)
    {
        ReleaseEntry(cache, m_Key.Handle[i], m_pSamplers[i]);
    }
    CAllocator::Free(m_Data);
    m_Data = nullptr;
}

RETVAL CGen4SamplerArrayStateCacheData::Initialize()
{
    const unsigned int count = m_Key.Count;
    // Refused before anything is allocated or referenced, since the loop below indexes Handle and
    // m_pSamplers by count.
    if (count > kGen4SamplerArrayCapacity)
    {
        return RETVAL_UNSUPPORTED;
    }
    // Three samplers give 3 x 16 = 48 bytes. With a count of 0 the array stays null, which is not
    // a failure.
    m_DataSize = count * kRecordSize;
    if (m_DataSize != 0)
    {
        m_Data = CAllocator::Malloc(m_DataSize);
        if (m_Data != nullptr)
        {
            // CopyRecords skips slots with handle 0, so their zero content comes from here.
            std::memset(m_Data, 0, m_DataSize);
        }
    }
    auto* cache = SamplerCacheOf(StateProcessorCache());
    for (unsigned int i = 0; i < count; ++i)
    {
        // Runs even if the allocation failed, so the entries are held and missing ones can still
        // be reported.
        m_pSamplers[i] = AcquireEntry(cache, m_Key.Handle[i]);
    }
    const bool complete = CopyRecords();
    RETVAL result = complete ? 0u : RETVAL_UNSUPPORTED;
    if (m_Data == nullptr && m_DataSize != 0)
    {
        return result | RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    return complete ? RETVAL_SUCCESS : result;
}

RETVAL CGen4SamplerArrayStateCacheData::Reinitialize()
{
    return CopyRecords() ? RETVAL_SUCCESS : RETVAL_UNSUPPORTED;
}

// Const covers the pointer m_Data, not the bytes behind it, which this method writes.
bool CGen4SamplerArrayStateCacheData::CopyRecords() const
{
    unsigned char* array = static_cast<unsigned char*>(m_Data);
    bool complete = true;
    for (unsigned int i = 0; i < m_Key.Count && i < kGen4SamplerArrayCapacity; ++i)
    {
        if (m_Key.Handle[i] == 0)
        {
            continue;
        }
        const CGen4SamplerStateCacheData* sampler = m_pSamplers[i];
        if (sampler == nullptr)
        {
            // The loop goes on after a missing entry, so the remaining slots still receive their
            // present records.
            complete = false;
        }
        else if (array != nullptr && sampler->GetData() != nullptr)
        {
            // Slot 2 starts at byte 2 x 16 = 32, whether or not slots 0 and 1 are in use.
            std::memcpy(array + i * kRecordSize, sampler->GetData(), kRecordSize);
        }
    }
    return complete;
}

void CGen4SamplerArrayStateCacheData::SetIndirectStateActive() const
{
    for (const CGen4SamplerStateCacheData* sampler : m_pSamplers)
    {
        // An entry named by several slots is activated once for each of them.
        if (sampler != nullptr)
        {
            sampler->SetIndirectStateActive();
        }
    }
    CGen4StateCacheData::SetIndirectStateActive();
}
} // namespace GHAL3D
