// CGen4IndirectStateMemoryManagerRelease.cpp: what follows a placed indirect state: marking it
// in use, stamping it with the tag of the batch that used it, taking it back (at once, after
// the binding, or once its tag completed), the busy lists, and the loss and reset of a kind.
#include "GHAL3D/api/CIndirectStateHeapAllocator.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/gen4/state/cache/CGen4IndirectStateMemoryManager.h"

namespace GHAL3D
{
RETVAL CGen4IndirectStateMemoryManager::SetActive(CIndirectState* state)
{
    if (state == nullptr || state->IsLost() || !IsValidType(state->GetType()))
    {
        return RETVAL_SUCCESS;
    }
    const INDIRECT_STATE_TYPE type = state->GetType();
    CStateStack* active = m_pDependencyLists[type];
    if (active != nullptr && !state->IsOnDependencyList())
    {
        if (active->Push(state))
        {
            state->SetOnDependencyList(true);
        }
        else
        {
            active->Pop(); // the slot that could not be stored
        }
    }
    if (m_pHeapAllocators[type] != nullptr)
    {
        m_pHeapAllocators[type]->SetBlockActive(state->GetBlock());
    }
    return RETVAL_SUCCESS;
}

RETVAL CGen4IndirectStateMemoryManager::SetIndirectStateInactive()
{
    const CPrivateResourceManager* resources = ResourceManager();
    const PIPETAG tag = resources != nullptr ? resources->GetPipelineTag() : 0;
    for (unsigned int type = 0; type < kIndirectStateTypeCount; ++type)
    {
        CStateStack* active = m_pDependencyLists[type];
        while (active != nullptr && active->GetSize() != 0)
        {
            CIndirectState* state = active->Pop();
            if (state != nullptr)
            {
                state->SetTag(tag);
                state->SetOnDependencyList(false);
            }
        }
    }
    return FreeDelayedDeallocations();
}

RETVAL CGen4IndirectStateMemoryManager::FreeDelayedDeallocations()
{
    for (unsigned int type = 0; type < kIndirectStateTypeCount; ++type)
    {
        CStateStack* delayed = m_pPendingDeallocations[type];
        if (delayed == nullptr)
        {
            continue;
        }
        for (unsigned int count = delayed->GetSize(); count != 0; --count)
        {
            CIndirectState* state = delayed->Pop();
            if (state == nullptr)
            {
                continue;
            }
            if (state->IsOnDependencyList())
            {
                if (!delayed->Push(state))
                {
                    delayed->Pop(); // keeps its block, unowned (see the header)
                }
                continue;
            }
            Deallocate(state);
        }
    }
    return RETVAL_SUCCESS;
}

RETVAL CGen4IndirectStateMemoryManager::Deallocate(CIndirectState*& state)
{
    if (state == nullptr || !IsValidType(state->GetType()))
    {
        state = nullptr;
        return RETVAL_SUCCESS;
    }
    const INDIRECT_STATE_TYPE type = state->GetType();
    if (state->IsOnDependencyList())
    {
        CStateStack* delayed = m_pPendingDeallocations[type];
        if (delayed != nullptr && !delayed->Push(state))
        {
            delayed->Pop(); // keeps its block, unowned
        }
        state = nullptr;
        return RETVAL_SUCCESS;
    }
    if (m_HasHeap[type] != 0)
    {
        const PIPETAG tag = state->GetTag();
        if (IsTagPending(tag) || !IsTagComplete(tag))
        {
            // Not filed when the busy entry cannot be had: the state keeps its block, unowned,
            // until the kind is recycled (which waits for a complete tag) or lost.
            AddToBusyList(state);
            state = nullptr;
            return RETVAL_SUCCESS;
        }
    }
    FreeState(state);
    return RETVAL_SUCCESS;
}

void CGen4IndirectStateMemoryManager::Unlink(CIndirectState* state)
{
    CIndirectState::CIterator position = state->GetIterator();
    CStateList* list = m_pLiveLists[state->GetType()];
    if (position.GetNode() != nullptr && list != nullptr)
    {
        list->Remove(position);
    }
    state->SetIterator(CIndirectState::CIterator());
}

void CGen4IndirectStateMemoryManager::FreeState(CIndirectState*& state)
{
    const INDIRECT_STATE_TYPE type = state->GetType();
    if (!state->IsLost() && m_HasHeap[type] != 0 && m_pHeapAllocators[type] != nullptr)
    {
        m_pHeapAllocators[type]->Free(state->GetBlock());
    }
    state->SetPrivateData(nullptr);
    Unlink(state);
    DeleteIndirectState(state);
}

RETVAL CGen4IndirectStateMemoryManager::AddToBusyList(CIndirectState* state)
{
    if (state == nullptr || !IsValidType(state->GetType()))
    {
        return RETVAL_UNSUPPORTED;
    }
    CDelayedTree* busy = m_pDelayedDeallocations[state->GetType()];
    if (busy == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    const PIPETAG tag = state->GetTag();
    CStateList* list = nullptr;
    if (busy->Find(tag, list))
    {
        if (list == nullptr)
        {
            return RETVAL_UNSUPPORTED;
        }
        return list->Add(list->End(), state) ? RETVAL_SUCCESS : RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    list = new CStateList;
    if (list == nullptr || !list->Add(list->End(), state) || !busy->Insert(tag, list))
    {
        delete list;
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    return RETVAL_SUCCESS;
}

RETVAL CGen4IndirectStateMemoryManager::SetIndirectStateLost(INDIRECT_STATE_TYPE type)
{
    if (!IsValidType(type))
    {
        return RETVAL_SUCCESS;
    }
    if (m_pLiveLists[type] != nullptr)
    {
        CStateList& list = *m_pLiveLists[type];
        for (CStateList::CIterator position = list.Begin(); position != list.End(); ++position)
        {
            (*position)->SetPrivateData(nullptr);
        }
    }
    CStateStack* active = m_pDependencyLists[type];
    while (active != nullptr && active->GetSize() != 0)
    {
        CIndirectState* state = active->Pop();
        if (state != nullptr)
        {
            state->SetOnDependencyList(false);
        }
    }
    // The delayed states were released by their owners and have no memory left: retired now.
    CStateStack* delayed = m_pPendingDeallocations[type];
    while (delayed != nullptr && delayed->GetSize() != 0)
    {
        CIndirectState* state = delayed->Pop();
        if (state != nullptr)
        {
            FreeState(state);
        }
    }
    CDelayedTree* busy = m_pDelayedDeallocations[type];
    CStateList* states = nullptr;
    while (busy != nullptr && busy->RemoveSmallest(states))
    {
        while (states != nullptr && !states->IsEmpty())
        {
            CIndirectState* state = *states->Begin();
            states->Remove(states->Begin());
            FreeState(state);
        }
        delete states;
        states = nullptr;
    }
    ++m_HeapAllocationCount[type];
    return RETVAL_SUCCESS;
}

bool CGen4IndirectStateMemoryManager::IsUsedByCurrentBatch(INDIRECT_STATE_TYPE type) const
{
    const CStateStack* active = m_pDependencyLists[type];
    if (active != nullptr && active->GetSize() != 0)
    {
        return true;
    }
    CStateList* list = m_pLiveLists[type];
    if (list == nullptr)
    {
        return false;
    }
    // Busy states stay on the allocation list, so their tags are seen here too. A lost state
    // points into no memory of the heap any more.
    for (CStateList::CIterator position = list->Begin(); position != list->End(); ++position)
    {
        const CIndirectState* state = *position;
        if (state->IsOnDependencyList() || (!state->IsLost() && IsTagPending(state->GetTag())))
        {
            return true;
        }
    }
    return false;
}

RETVAL CGen4IndirectStateMemoryManager::ResetAllHeaps()
{
    // An in-place reset reuses the memory at once: nothing the GPU may still read may be in it.
    for (unsigned int type = 0; type < kIndirectStateTypeCount; ++type)
    {
        if (m_Enabled[type] != 0 && IsUsedByCurrentBatch(static_cast<INDIRECT_STATE_TYPE>(type)))
        {
            return RETVAL_FLUSH;
        }
    }
    // Without a tag page to trust, the GPU may still read any of it: the heaps stay as they are.
    const CPrivateResourceManager* resources = ResourceManager();
    if (resources != nullptr)
    {
        const RETVAL waited = resources->WaitOnTagComplete(resources->GetDispatchTag());
        if (!Succeeded(waited))
        {
            return waited;
        }
    }
    RETVAL result = RETVAL_SUCCESS;
    for (unsigned int type = 0; type < kIndirectStateTypeCount && Succeeded(result); ++type)
    {
        if (m_Enabled[type] != 0)
        {
            if (m_pHeapAllocators[type] != nullptr)
            {
                m_pHeapAllocators[type]->Reset();
            }
            result = SetIndirectStateLost(static_cast<INDIRECT_STATE_TYPE>(type));
        }
    }
    return result;
}
} // namespace GHAL3D
