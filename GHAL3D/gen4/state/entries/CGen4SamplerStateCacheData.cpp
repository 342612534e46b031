// CGen4SamplerStateCacheData.cpp: the sampler-state entry's record, its default-colour
// reference and its staleness after a heap change.
#include "GHAL3D/gen4/state/entries/CGen4SamplerStateCacheData.h"

#include <cstring>

#include "G4HDL/DebugHooks.h"
#include "GHAL3D/CContext.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

namespace GHAL3D
{
namespace
{
CStateCache<SGen4DefaultColorStateCacheKey, CGen4DefaultColorStateCacheData>*
DefaultColorCacheOf(const CGen4StateProcessorCache* manager)
{
    return manager != nullptr ? manager->DefaultColorStateCache() : nullptr;
}
} // namespace

CGen4SamplerStateCacheData::~CGen4SamplerStateCacheData()
{
    // The handle and the held pointer are passed together; the pointer is null if the key named no
    // colour or the look-up failed.
    ReleaseEntry(DefaultColorCacheOf(StateProcessorCache()), m_Key.DefaultColorHandle,
                 m_pDefaultColor);
    CAllocator::Free(m_Data);
    m_Data = nullptr;
}

void CGen4SamplerStateCacheData::SetIndirectStateActive() const
{
    if (m_pDefaultColor != nullptr)
    {
        m_pDefaultColor->SetIndirectStateActive();
    }
    CGen4HeapStampedStateCacheData::SetIndirectStateActive();
}

bool CGen4SamplerStateCacheData::BuildRecord(bool acquire)
{
    CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    // The context is tested along with the processor because TakeRecord later reads the record
    // from it without a test of its own.
    const CSamplerState* sampler = stateProcessor != nullptr &&
                                           stateProcessor->CurrentSWStateContext() != nullptr &&
                                           m_Key.SamplerStateHandle != 0
                                       ? stateProcessor->GetSamplerState(m_Key.SamplerStateHandle)
                                       : nullptr;
    if (sampler == nullptr)
    {
        return false;
    }
    // This fills the sampler record in the current context, not m_Data, so a failure further down
    // leaves the entry's copy as it was.
    stateProcessor->SetSamplerStateCommand(sampler, m_Key.Flag != 0, m_Key.MonochromeFilterWidth,
                                           m_Key.MonochromeFilterHeight);
    // Without a border colour the record is already complete, and no default-colour pointer is set
    // here.
    if (m_Key.DefaultColorHandle == 0)
    {
        return true;
    }
    const CGen4DefaultColorStateCacheData* defaultColor = m_pDefaultColor;
    if (acquire)
    {
        // Stored in the member before the null test, so the destructor can release it whatever
        // Initialize goes on to return.
        m_pDefaultColor =
            AcquireEntry(DefaultColorCacheOf(StateProcessorCache()), m_Key.DefaultColorHandle);
        defaultColor = m_pDefaultColor;
    }
    // On a rebuild this is the entry held since Initialize; if that look-up failed, each later
    // rebuild fails here as well.
    if (defaultColor == nullptr)
    {
        return false;
    }
    // The entry's own pointer is the heap address under driver models 1 and 3, else null.
    stateProcessor->SetSamplerStateDefaultColorPointer(defaultColor->GetIndirectStatePointer());
    return true;
}

RETVAL CGen4SamplerStateCacheData::Initialize()
{
    m_DataSize = kRecordSize;
    m_Data = CAllocator::Malloc(kRecordSize);
    if (m_Data != nullptr)
    {
        std::memset(m_Data, 0, kRecordSize);
    }
    // Built even when m_Data is null, so that both failures can be reported: 2 | 8 = 10.
    const bool built = BuildRecord(true);
    RETVAL result = 0;
    if (!built)
    {
        result |= RETVAL_UNSUPPORTED;
    }
    if (m_Data == nullptr)
    {
        result |= RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    // TakeRecord copies into m_Data unchecked, so it may run only when the build and the
    // allocation have both succeeded.
    if (result != 0)
    {
        return result;
    }
    TakeRecord();
    return RETVAL_SUCCESS;
}

RETVAL CGen4SamplerStateCacheData::Reinitialize()
{
    // The null test comes first, so an entry without a record does not disturb the context's
    // sampler image.
    if (m_Data == nullptr || !BuildRecord(false))
    {
        return RETVAL_UNSUPPORTED;
    }
    TakeRecord();
    return RETVAL_SUCCESS;
}

void CGen4SamplerStateCacheData::TakeRecord()
{
    // Precondition: BuildRecord has just returned true, which proves the processor and its context
    // exist, and m_Data is not null. Nothing may write the context's sampler record between the
    // two calls, or the copy would hold another sampler's state.
    const SGen4StateProcessorContext* context = Gen4StateProcessor()->CurrentSWStateContext();
    std::memcpy(m_Data, context->Hardware.SamplerState.DW, kRecordSize);
    // The count belongs to the default-colour address just copied. Storing it without a fresh
    // record would make IsLost answer false for a stale address.
    UpdateHeapAllocationNumber();
}

RETVAL CGen4SamplerStateCacheData::DebugIndirectState(const void* state)
{
    const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    const CContext* context = stateProcessor != nullptr ? stateProcessor->Context() : nullptr;
    // Without a context the hook gets a value-initialised PLATFORM.
    G4HDL::DebugSamplerStateCommand(state, context != nullptr ? context->Platform() : PLATFORM{});
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
