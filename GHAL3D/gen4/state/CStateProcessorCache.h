// CStateProcessorCache.h: GHAL3D::CStateProcessorCache, the base of a state processor's
// cache manager: the two objects every cache manager and cache entry reaches through it,
// the private state processor it serves and the indirect-state memory manager that holds
// the hardware records in GPU memory.
//
// The derived manager creates the indirect-state memory manager in its Initialize, with
// CIndirectStateMemoryManager::Create on itself into IndirectStateMemoryManagerField(); this
// base releases it when the cache goes.
#pragma once

#include "GHAL3D/allocator"
#include "GHAL3D/api/CIndirectStateMemoryManager.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPrivateStateProcessor;

class CStateProcessorCache : public tSTD::CObject<CAllocator>
{
public:
    explicit CStateProcessorCache(CPrivateStateProcessor* stateProcessor)
        : m_pStateProcessor(stateProcessor)
    {
    }
    ~CStateProcessorCache() override { CIndirectStateMemoryManager::Delete(m_pIndirectState); }
    CStateProcessorCache(const CStateProcessorCache&) = delete;
    CStateProcessorCache& operator=(const CStateProcessorCache&) = delete;

    // The owner, given to the constructor; never null for a cache of a state processor.
    CPrivateStateProcessor* StateProcessor() const { return m_pStateProcessor; }
    // Null until the derived manager's Initialize has made it.
    CIndirectStateMemoryManager* IndirectStateMemoryManager() const { return m_pIndirectState; }

protected:
    // The field the derived manager's Initialize creates the manager into.
    CIndirectStateMemoryManager*& IndirectStateMemoryManagerField() { return m_pIndirectState; }

private:
    CPrivateStateProcessor* m_pStateProcessor;
    CIndirectStateMemoryManager* m_pIndirectState = nullptr;
};
} // namespace GHAL3D
