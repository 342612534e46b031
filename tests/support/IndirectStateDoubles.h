// IndirectStateDoubles.h: doubles for the tests of the indirect-state memory manager, until
// the state cache and its family manager exist.
//
// - TestStateProcessorCache: the cache double of the tests (StateCacheDouble.h) for a state
//   processor (the context's, or any given one), which also makes its manager as the family
//   cache's Initialize does.
// - TestIndirectStateMemoryManager: a family manager with the sizes and flags of the Gen4
//   one (general-state heap of 0x40000 bytes growing by 0x40000 up to 0x400000; the
//   surface-state type enabled, with a heap of the same sizes only under driver models 1
//   and 3) and a plain implementation of the pure operations: Allocate places a state in the
//   type's heap allocator and files it at the front of the live list (no reclaim, no growth);
//   Deallocate gives a state on the dependency list to the pending stack, else its region
//   back; SetActive puts a state on the dependency list and marks its lines; the flush of
//   the indirect-state cache is counted. UseTestIndirectStateManager makes the factory
//   choose it for core families 3, 4, 6 and 7.
#pragma once

#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CIndirectStateHeap.h"
#include "GHAL3D/api/CIndirectStateHeapAllocator.h"
#include "GHAL3D/api/CIndirectStateMemoryManager.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"
#include "support/HalDoubles.h"
#include "support/StateCacheDouble.h"

namespace gfxtest
{
class TestStateProcessorCache : public StateCacheDouble
{
public:
    explicit TestStateProcessorCache(GHAL3D::CPrivateStateProcessor* stateProcessor)
        : StateCacheDouble(stateProcessor)
    {
    }
    // Creates the manager into the cache's field, as the family cache's Initialize does.
    GHAL3D::RETVAL MakeManager()
    {
        return GHAL3D::CIndirectStateMemoryManager::Create(this, IndirectStateMemoryManagerField());
    }
    void DropManager()
    {
        GHAL3D::CIndirectStateMemoryManager::Delete(IndirectStateMemoryManagerField());
    }
};

class TestIndirectStateMemoryManager : public GHAL3D::CIndirectStateMemoryManager
{
public:
    static constexpr unsigned int kHeapSize = 0x40000;
    static constexpr unsigned int kGrowSize = 0x40000;
    static constexpr unsigned int kMaxSize = 0x400000;

    explicit TestIndirectStateMemoryManager(GHAL3D::CStateProcessorCache* cache)
        : GHAL3D::CIndirectStateMemoryManager(cache)
    {
        using namespace GHAL3D;
        SetHeap(INDIRECT_STATE_TYPE_GENERAL);
        m_Enabled[INDIRECT_STATE_TYPE_SURFACE] = 1;
        const CContext* context = Context();
        const unsigned int model =
            context != nullptr ? static_cast<unsigned int>(context->DriverModel()) : 0;
        if (model == 1 || model == 3)
        {
            SetHeap(INDIRECT_STATE_TYPE_SURFACE);
        }
    }

    // The family manager's set-up: per type its heap (when it has one), its allocator (over
    // 0 bytes without a heap), its live list, and with a heap its two stacks of room 32 and
    // its delayed tree.
    GHAL3D::RETVAL Initialize() override
    {
        using namespace GHAL3D;
        RETVAL result = CIndirectStateMemoryManager::Initialize();
        for (unsigned int t = 0; t < kIndirectStateTypeCount && Succeeded(result); ++t)
        {
            const bool heap = m_HasHeap[t] != 0;
            if (heap)
            {
                result = AllocateHeap(m_InitialHeapSize[t], m_pHeaps[t]);
                if (!Succeeded(result))
                {
                    break;
                }
                m_HeapAllocationCount[t] = 1;
            }
            result = CIndirectStateHeapAllocator::Create(nullptr, heap ? m_InitialHeapSize[t] : 0,
                                                         this, m_pHeapAllocators[t]);
            if (!Succeeded(result))
            {
                break;
            }
            m_pLiveLists[t] = new CStateList;
            if (m_pLiveLists[t] == nullptr)
            {
                result = RETVAL_OUT_OF_SYSTEM_MEMORY;
                break;
            }
            if (heap)
            {
                m_pDependencyLists[t] = new CStateStack(32);
                m_pPendingDeallocations[t] = new CStateStack(32);
                m_pDelayedDeallocations[t] = new CDelayedTree;
                if (!HasStorage(m_pDependencyLists[t]) || !HasStorage(m_pPendingDeallocations[t]) ||
                    m_pDelayedDeallocations[t] == nullptr)
                {
                    result = RETVAL_OUT_OF_SYSTEM_MEMORY;
                }
            }
        }
        return Succeeded(result) ? SetHeapState() : result;
    }

    GHAL3D::RETVAL Allocate(GHAL3D::INDIRECT_STATE_TYPE type, unsigned int size,
                            unsigned int alignment, GHAL3D::CIndirectState*& state) override
    {
        using namespace GHAL3D;
        state = nullptr;
        if (failAllocations)
        {
            return allocateResult;
        }
        if (size == 0 || alignment == 0 || !IsValidType(type) ||
            m_pHeapAllocators[type] == nullptr || m_pLiveLists[type] == nullptr)
        {
            return RETVAL_UNSUPPORTED;
        }
        CGraphicsHeapAllocator::CBlockDesc* block = nullptr;
        RETVAL result = m_pHeapAllocators[type]->Allocate(size, alignment, block);
        if (!Succeeded(result))
        {
            return result;
        }
        result = CreateIndirectState(block->GetAddress(), size, alignment, type, state);
        if (!Succeeded(result))
        {
            m_pHeapAllocators[type]->Free(block);
            return result;
        }
        state->SetPrivateData(block);
        if (!m_pLiveLists[type]->Add(state))
        {
            state->SetPrivateData(nullptr);
            m_pHeapAllocators[type]->Free(block);
            DeleteIndirectState(state);
            return RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
        state->SetIterator(m_pLiveLists[type]->Begin());
        return RETVAL_SUCCESS;
    }

    // Counted; answers reallocateResult when it is a failure. With reallocateAnew a lost state
    // is replaced by a new one of its size and alignment (the lost one leaves the live list);
    // otherwise nothing is done.
    GHAL3D::RETVAL Reallocate(GHAL3D::CIndirectState*& state) override
    {
        using namespace GHAL3D;
        ++reallocations;
        if (!Succeeded(reallocateResult) || !reallocateAnew || state == nullptr)
        {
            return reallocateResult;
        }
        CIndirectState* lost = state;
        const RETVAL result =
            Allocate(lost->GetType(), lost->GetSize(), lost->GetAlignment(), state);
        if (!Succeeded(result))
        {
            state = lost;
            return result;
        }
        CIndirectState::CIterator position = lost->GetIterator();
        if (position.GetNode() != nullptr)
        {
            m_pLiveLists[lost->GetType()]->Remove(position);
        }
        DeleteIndirectState(lost);
        return RETVAL_SUCCESS;
    }

    // A state on the dependency list waits on the pending stack; any other leaves the live
    // list and gives its region back.
    GHAL3D::RETVAL Deallocate(GHAL3D::CIndirectState*& state) override
    {
        using namespace GHAL3D;
        if (state == nullptr)
        {
            return RETVAL_UNSUPPORTED;
        }
        const INDIRECT_STATE_TYPE type = state->GetType();
        if (state->IsOnDependencyList() && m_pPendingDeallocations[type] != nullptr)
        {
            m_pPendingDeallocations[type]->Push(state);
            state = nullptr;
            return RETVAL_SUCCESS;
        }
        Retire(state);
        return RETVAL_SUCCESS;
    }

    // Files the state under its tag in the delayed tree, as a given-back state whose work has
    // not completed (it stays on the live list).
    bool DelayDeallocation(GHAL3D::CIndirectState* state)
    {
        CDelayedTree* tree = m_pDelayedDeallocations[state->GetType()];
        CStateList* list = nullptr;
        if (!tree->Find(state->GetTag(), list))
        {
            list = new CStateList;
            if (list == nullptr || !tree->Insert(state->GetTag(), list))
            {
                delete list;
                return false;
            }
        }
        return list->Add(state);
    }

    GHAL3D::RETVAL SetHeapState() override { return GHAL3D::RETVAL_SUCCESS; }
    GHAL3D::RETVAL FlushIndirectStateCache() override
    {
        ++flushes;
        return GHAL3D::RETVAL_SUCCESS;
    }
    GHAL3D::RETVAL SetActive(GHAL3D::CIndirectState* state) override
    {
        using namespace GHAL3D;
        if (state == nullptr || state->IsLost())
        {
            return RETVAL_SUCCESS;
        }
        const INDIRECT_STATE_TYPE type = state->GetType();
        if (!state->IsOnDependencyList() && m_pDependencyLists[type] != nullptr)
        {
            m_pDependencyLists[type]->Push(state);
            state->SetOnDependencyList(true);
        }
        m_pHeapAllocators[type]->SetBlockActive(state->GetBlock());
        return RETVAL_SUCCESS;
    }
    GHAL3D::RETVAL SetIndirectStateInactive() override { return GHAL3D::RETVAL_SUCCESS; }
    GHAL3D::RETVAL ResetAllHeaps() override { return GHAL3D::RETVAL_SUCCESS; }
    void DebugPrint() const override {}
    GHAL3D::RETVAL FreeDelayedDeallocations() override { return GHAL3D::RETVAL_SUCCESS; }

    GHAL3D::RETVAL SetIndirectStateLost(GHAL3D::INDIRECT_STATE_TYPE type) override
    {
        using namespace GHAL3D;
        if (m_pLiveLists[type] != nullptr)
        {
            for (CStateList::CIterator p = m_pLiveLists[type]->Begin();
                 p != m_pLiveLists[type]->End(); ++p)
            {
                (*p)->SetPrivateData(nullptr);
            }
        }
        if (m_pDependencyLists[type] != nullptr)
        {
            while (m_pDependencyLists[type]->GetSize() != 0)
            {
                CIndirectState* state = m_pDependencyLists[type]->Pop();
                if (state != nullptr)
                {
                    state->SetOnDependencyList(false);
                }
            }
        }
        if (m_pPendingDeallocations[type] != nullptr)
        {
            m_pPendingDeallocations[type]->Clear();
        }
        if (m_pDelayedDeallocations[type] != nullptr)
        {
            CStateList* list = nullptr;
            while (m_pDelayedDeallocations[type]->RemoveSmallest(list))
            {
                delete list;
            }
        }
        ++lostCalls;
        ++m_HeapAllocationCount[type];
        return RETVAL_SUCCESS;
    }

    // The fields the family manager keeps, for tests that look at them.
    CStateStack* DependencyList(GHAL3D::INDIRECT_STATE_TYPE type) const
    {
        return m_pDependencyLists[type];
    }
    CStateStack* PendingDeallocations(GHAL3D::INDIRECT_STATE_TYPE type) const
    {
        return m_pPendingDeallocations[type];
    }
    CDelayedTree* DelayedDeallocations(GHAL3D::INDIRECT_STATE_TYPE type) const
    {
        return m_pDelayedDeallocations[type];
    }
    GHAL3D::CIndirectStateHeap*& HeapField(GHAL3D::INDIRECT_STATE_TYPE type)
    {
        return m_pHeaps[type];
    }

    unsigned int flushes = 0;
    unsigned int lostCalls = 0;
    // While failAllocations is set, every Allocate fails with allocateResult.
    bool failAllocations = false;
    GHAL3D::RETVAL allocateResult = 0;
    GHAL3D::RETVAL reallocateResult = GHAL3D::RETVAL_SUCCESS;
    bool reallocateAnew = false;
    unsigned int reallocations = 0;

private:
    void SetHeap(GHAL3D::INDIRECT_STATE_TYPE type)
    {
        m_Enabled[type] = 1;
        m_HasHeap[type] = 1;
        m_InitialHeapSize[type] = kHeapSize;
        m_GrowHeapSize[type] = kGrowSize;
        m_MaxHeapSize[type] = kMaxSize;
    }

    static bool HasStorage(const CStateStack* stack)
    {
        return stack != nullptr && stack->GetArray().GetMaxSize() != 0;
    }

    // Off the live list, region back to the allocator, object to the recycle list.
    void Retire(GHAL3D::CIndirectState*& state)
    {
        using namespace GHAL3D;
        const INDIRECT_STATE_TYPE type = state->GetType();
        CIndirectState::CIterator position = state->GetIterator();
        if (position.GetNode() != nullptr)
        {
            m_pLiveLists[type]->Remove(position);
            state->SetIterator(CIndirectState::CIterator());
        }
        m_pHeapAllocators[type]->Free(state->GetBlock());
        state->SetPrivateData(nullptr);
        DeleteIndirectState(state);
    }
};

// The row that makes TestIndirectStateMemoryManager for core families 3, 4, 6 and 7.
inline GHAL3D::SFamilyFactory<GHAL3D::CIndirectStateMemoryManager, GHAL3D::CStateProcessorCache>
TestIndirectStateManagerRow()
{
    using namespace GHAL3D;
    SFactoryEntry<CIndirectStateMemoryManager, CStateProcessorCache> entry{
        "TestIndirectStateMemoryManager",
        &ConstructInterface<TestIndirectStateMemoryManager, CIndirectStateMemoryManager,
                            CStateProcessorCache>};
    SFamilyFactory<CIndirectStateMemoryManager, CStateProcessorCache> row{};
    row.unsupported = RETVAL_UNSUPPORTED;
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        row.families[family] = entry;
    }
    return row;
}

inline void UseTestIndirectStateManager(HalDoubles& doubles)
{
    doubles.Table().indirectStateMemoryManager = TestIndirectStateManagerRow();
}
} // namespace gfxtest
