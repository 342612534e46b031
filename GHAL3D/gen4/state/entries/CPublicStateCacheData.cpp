// CPublicStateCacheData.cpp: the entry base's region life, loss and placement rules.
#include "GHAL3D/gen4/state/entries/CPublicStateCacheData.h"

#include <cstring>

#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CIndirectStateMemoryManager.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"
#include "tSTD/MemCopy.h"

namespace GHAL3D
{
namespace
{
// Carries an entry's record into an indirect-state heap region and keeps that placement current.
// Creation, replacement after a loss and further writes all end in FillIndirectState, which takes
// space from the region and copies or zeroes into it; they differ in how they obtain the region
// first. The region pointer is the shared state, and a null one counts as lost. The memory manager
// is reached through the owning cache, so an entry without a cache can neither obtain nor return a
// region.
CIndirectStateMemoryManager* ManagerOf(const CStateProcessorCache* cache)
{
    return cache == nullptr ? nullptr : cache->IndirectStateMemoryManager();
}
} // namespace

CPublicStateCacheData::~CPublicStateCacheData()
{
    if (m_pIndirectState != nullptr)
    {
        if (CIndirectStateMemoryManager* manager = ManagerOf(m_pStateProcessorCache))
        {
            manager->Deallocate(m_pIndirectState);
        }
    }
    m_pStateProcessorCache = nullptr;
}

void CPublicStateCacheData::SetIndirectStateActive() const
{
    if (m_pIndirectState == nullptr)
    {
        return;
    }
    if (CIndirectStateMemoryManager* manager = ManagerOf(m_pStateProcessorCache))
    {
        manager->SetActive(m_pIndirectState);
    }
}

void CPublicStateCacheData::Deallocate()
{
    // The region itself is asked, after the null test, because the entry's own IsLost also answers
    // true when there is no region to give back.
    if (!m_IsIndirectState || m_pIndirectState == nullptr || !m_pIndirectState->IsLost())
    {
        return;
    }
    if (CIndirectStateMemoryManager* manager = ManagerOf(m_pStateProcessorCache))
    {
        manager->Deallocate(m_pIndirectState);
    }
}

// Requires a region, since the pointer is used untested; callers check or create it first.
RETVAL CPublicStateCacheData::FillIndirectState(const void* data, unsigned int size)
{
    void* space = m_pIndirectState->GetSpaceAligned(size, m_Alignment);
    if (space == nullptr)
    {
        return RETVAL_HEAP_FULL;
    }
    if (data != nullptr)
    {
        tSTD::FastMemCopy(space, data, size);
    }
    else
    {
        std::memset(space, 0, size);
    }
    return RETVAL_SUCCESS;
}

RETVAL CPublicStateCacheData::PlaceInNewRegion(CIndirectStateMemoryManager* manager,
                                               const void* data, unsigned int size)
{
    const RETVAL result = FillIndirectState(data, size);
    if (!Succeeded(result))
    {
        // A region that cannot hold the bytes is of no use: without it the entry is lost,
        // so its next use places it again.
        manager->Deallocate(m_pIndirectState);
    }
    return result;
}

RETVAL CPublicStateCacheData::CreateIndirectState(const void* data, unsigned int size)
{
    // Looked up before the old region is touched, so a missing manager leaves the current
    // placement as it was.
    CIndirectStateMemoryManager* manager = ManagerOf(m_pStateProcessorCache);
    if (manager == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // The old region goes back before the new one is requested, so a failed allocation does not
    // bring the earlier placement back.
    if (m_pIndirectState != nullptr)
    {
        manager->Deallocate(m_pIndirectState);
    }
    const RETVAL result =
        manager->Allocate(m_IndirectStateType, size, m_Alignment, m_pIndirectState);
    if (!Succeeded(result))
    {
        return result;
    }
    return PlaceInNewRegion(manager, data, size);
}

RETVAL CPublicStateCacheData::RecreateIndirectState(const void* data, unsigned int size)
{
    if (m_pIndirectState == nullptr)
    {
        return CreateIndirectState(data, size);
    }
    // Without returning the space first, a region reserved for one 44-byte record would be asked
    // for a second 44 bytes behind the first and could run out.
    if (!m_pIndirectState->IsLost())
    {
        // A valid region is written again from its start.
        m_pIndirectState->PutAllSpace();
        return FillIndirectState(data, size);
    }
    CIndirectStateMemoryManager* manager = ManagerOf(m_pStateProcessorCache);
    if (manager == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const RETVAL result = manager->Reallocate(m_pIndirectState);
    if (!Succeeded(result))
    {
        return result;
    }
    return PlaceInNewRegion(manager, data, size);
}

RETVAL CPublicStateCacheData::UpdateIndirectState(const void* data, unsigned int size)
{
    if (m_pIndirectState == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // No space is returned beforehand, so the bytes land behind what the region already holds.
    return FillIndirectState(data, size);
}

unsigned int CPublicStateCacheData::GetIndirectStateSize() const
{
    return m_pIndirectState != nullptr ? m_pIndirectState->GetSize() : 0;
}

void* CPublicStateCacheData::GetIndirectStatePointer() const
{
    if (m_pIndirectState == nullptr || m_pStateProcessorCache == nullptr)
    {
        return nullptr;
    }
    const CPrivateStateProcessor* stateProcessor = m_pStateProcessorCache->StateProcessor();
    const CContext* context = stateProcessor != nullptr ? stateProcessor->Context() : nullptr;
    if (context == nullptr)
    {
        return nullptr;
    }
    const unsigned int model = static_cast<unsigned int>(context->DriverModel());
    // Null here does not mean unplaced: under model 2 a validly placed entry also yields null, so
    // IsLost is the test for placement.
    return model == 1 || model == 3 ? m_pIndirectState->GetGraphicsAddress() : nullptr;
}
} // namespace GHAL3D
