// CPublicStateCacheData.cpp: the entry base's region life and loss rules.
#include "GHAL3D/gen4/state/CPublicStateCacheData.h"

#include "GHAL3D/api/CIndirectStateMemoryManager.h"
#include "GHAL3D/gen4/state/CStateProcessorCache.h"

namespace GHAL3D
{
namespace
{
// Null both for an entry without a cache and for a cache whose Initialize has not made its manager
// yet; the callers then leave the region as it is.
CIndirectStateMemoryManager* ManagerOf(const CStateProcessorCache* cache)
{
    return cache == nullptr ? nullptr : cache->IndirectStateMemoryManager();
}
} // namespace

CPublicStateCacheData::~CPublicStateCacheData()
{
    // Unlike Deallocate, this hands the region back whether or not the heap lost its block, since
    // the entry itself is going.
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
    // The entry's own IsLost cannot stand in for this test: it is also true when there is no
    // region, and the region's IsLost may only be asked after the null check.
    if (!m_IsIndirectState || m_pIndirectState == nullptr || !m_pIndirectState->IsLost())
    {
        return;
    }
    if (CIndirectStateMemoryManager* manager = ManagerOf(m_pStateProcessorCache))
    {
        manager->Deallocate(m_pIndirectState);
    }
}
} // namespace GHAL3D
