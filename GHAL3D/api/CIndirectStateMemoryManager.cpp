// CIndirectStateMemoryManager.cpp: the family factory, teardown, heaps and state objects of
// the indirect-state memory manager.
#include "GHAL3D/api/CIndirectStateMemoryManager.h"

#include <cstring>

#include "GHAL3D/CContext.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/api/CIndirectStateHeap.h"
#include "GHAL3D/api/CIndirectStateHeapAllocator.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"

namespace GHAL3D
{
RETVAL CIndirectStateMemoryManager::Create(CStateProcessorCache* cache,
                                           CIndirectStateMemoryManager*& manager)
{
    // Cleared first so that the early return below leaves the caller with null.
    manager = nullptr;
    const CPrivateStateProcessor* stateProcessor =
        cache != nullptr ? cache->StateProcessor() : nullptr;
    const CContext* context = stateProcessor != nullptr ? stateProcessor->Context() : nullptr;
    if (context == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // The core family of the context's platform selects the entry of the active table that builds
    // the concrete manager, since this class is abstract.
    return CreateForFamily(ActiveInterfaceFactoryTable().indirectStateMemoryManager,
                           context->Platform().CoreFamily, cache, manager);
}

void CIndirectStateMemoryManager::Delete(CIndirectStateMemoryManager*& manager)
{
    DeleteObject(manager);
}

CIndirectStateMemoryManager::CIndirectStateMemoryManager(CStateProcessorCache* cache)
    : m_pStateProcessorCache(cache)
{
}

CIndirectStateMemoryManager::~CIndirectStateMemoryManager()
{
    // Within a type the order matters: the containers that merely refer to states go first, then
    // the states themselves, then the heap and the allocator whose blocks those states used.
    for (unsigned int type = 0; type < kIndirectStateTypeCount; ++type)
    {
        // The states on the stacks and in the tree are also on the live list.
        tSTD::SafeDelete(m_pDependencyLists[type]);
        tSTD::SafeDelete(m_pPendingDeallocations[type]);
        if (m_pDelayedDeallocations[type] != nullptr)
        {
            CStateList* list = nullptr;
            // Each value in the tree is a separately allocated list that has to be deleted by
            // hand. Only the lists are freed here; their states are freed through the live list
            // below.
            while (m_pDelayedDeallocations[type]->RemoveSmallest(list))
            {
                delete list;
            }
            tSTD::SafeDelete(m_pDelayedDeallocations[type]);
        }
        if (m_pLiveLists[type] != nullptr)
        {
            // The list nodes stay in place while the states are deleted, so the iterator can still
            // advance. The stale pointers they hold are not used again before the list is deleted.
            for (CStateList::CIterator position = m_pLiveLists[type]->Begin();
                 position != m_pLiveLists[type]->End(); ++position)
            {
                CIndirectState* state = *position;
                state->SetPrivateData(nullptr); // the block goes with the allocator
                CIndirectState::Delete(state);
            }
            tSTD::SafeDelete(m_pLiveLists[type]);
        }
        DeallocateHeap(m_pHeaps[type]);
        CIndirectStateHeapAllocator::Delete(m_pHeapAllocators[type]);
    }
    if (m_pRecycleList != nullptr)
    {
        // Recycled states are on no live list, because DeleteIndirectState requires its caller to
        // have removed them, so this loop does not delete a state twice.
        for (CStateList::CIterator position = m_pRecycleList->Begin();
             position != m_pRecycleList->End(); ++position)
        {
            CIndirectState* state = *position;
            state->SetPrivateData(nullptr);
            CIndirectState::Delete(state);
        }
        tSTD::SafeDelete(m_pRecycleList);
    }
    m_pStateProcessorCache = nullptr;
}

RETVAL CIndirectStateMemoryManager::Initialize()
{
    // The recycle list doubles as the mark that initialization has run. Making a second one would
    // lose the first together with the states it keeps.
    if (m_pRecycleList != nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    m_pRecycleList = new CStateList;
    return m_pRecycleList != nullptr ? RETVAL_SUCCESS : RETVAL_OUT_OF_SYSTEM_MEMORY;
}

RETVAL CIndirectStateMemoryManager::MakeMappedHeap(unsigned int size, CIndirectStateHeap*& heap)
{
    CIndirectStateHeap* made = nullptr;
    const RETVAL result = CIndirectStateHeap::Create(size, this, 0, made);
    if (!Succeeded(result))
    {
        return result;
    }
    // A heap just created is mapped: a lock without a CPU address would never change its
    // answer, so it is not retried.
    void* cpu = made->Lock(kLockWrite);
    if (cpu == nullptr)
    {
        CIndirectStateHeap::Delete(made);
        return RETVAL_UNSUPPORTED;
    }
    // A heap smaller than the reserved bytes is cleared only to its own size: 32 bytes for a size
    // of 32.
    std::memset(cpu, 0, size < kHeapReservedBytes ? size : kHeapReservedBytes);
    // The output is written only once everything has succeeded. ReallocateHeap relies on a failed
    // attempt leaving nothing behind.
    heap = made;
    return result;
}

RETVAL CIndirectStateMemoryManager::AllocateHeap(unsigned int size, CIndirectStateHeap*& heap)
{
    // The old pointer is overwritten without being released, so the caller must not pass one that
    // still owns a heap. ReallocateHeap is the call for replacing a heap.
    heap = nullptr;
    return MakeMappedHeap(size, heap);
}

RETVAL CIndirectStateMemoryManager::ReallocateHeap(unsigned int size, CIndirectStateHeap*& heap)
{
    CIndirectStateHeap* made = nullptr;
    // The replacement is made before the old heap is touched. Its contents are not copied over;
    // only the reserved bytes are given a value here.
    const RETVAL result = MakeMappedHeap(size, made);
    if (!Succeeded(result))
    {
        // The reason is kept and the heap-full bit is added to it, so a result of 8 comes back as
        // 0x10008.
        return result | RETVAL_HEAP_FULL;
    }
    if (heap != nullptr)
    {
        // The GPU may still read the old heap: it waits for the next command-buffer exchange.
        // Without a node on the deferred list it cannot wait, so the old heap stays in use.
        CPrivateResourceManager* resources = ResourceManager();
        heap->Unlock();
        // Once DeferDelete accepts the heap, its release is the resource manager's task, which is
        // why the pointer can be overwritten below without a Delete.
        if (resources == nullptr || !resources->DeferDelete(heap))
        {
            CIndirectStateHeap::Delete(made);
            return RETVAL_OUT_OF_SYSTEM_MEMORY | RETVAL_HEAP_FULL;
        }
    }
    heap = made;
    return result;
}

void CIndirectStateMemoryManager::DeallocateHeap(CIndirectStateHeap*& heap)
{
    // Nothing is deferred here, in contrast to ReallocateHeap, so the caller must be finished with
    // the heap.
    if (heap != nullptr)
    {
        heap->Unlock();
    }
    CIndirectStateHeap::Delete(heap);
}

RETVAL CIndirectStateMemoryManager::CreateIndirectState(void* address, unsigned int size,
                                                        unsigned int alignment,
                                                        INDIRECT_STATE_TYPE type,
                                                        CIndirectState*& state)
{
    if (m_pRecycleList != nullptr && !m_pRecycleList->IsEmpty())
    {
        state = *m_pRecycleList->Begin();
        // The list's reference passes to the caller along with the pointer, so removing the entry
        // must not be paired with a Delete. Recreate then overwrites the retired state's old
        // values.
        m_pRecycleList->Remove(m_pRecycleList->Begin());
        state->Recreate(address, size, alignment, type);
        return RETVAL_SUCCESS;
    }
    return CIndirectState::Create(address, size, alignment, type, this, 0, state);
}

void CIndirectStateMemoryManager::DeleteIndirectState(CIndirectState*& state)
{
    if (state == nullptr)
    {
        return;
    }
    // The reference moves into the recycle list; without room (or a node) it is dropped.
    if (m_pRecycleList == nullptr || m_pRecycleList->GetCount() >= kMaxRecycledStates ||
        !m_pRecycleList->Add(state))
    {
        CIndirectState::Delete(state);
    }
    // Whichever way it went, the caller's reference is gone, so the pointer is cleared to prevent
    // further use.
    state = nullptr;
}

bool CIndirectStateMemoryManager::Lock(INDIRECT_STATE_TYPE type)
{
    if (!IsValidType(type))
    {
        return false;
    }
    // A type without a heap counts as locked, so callers can treat all types alike. The range
    // check above has to come first because type indexes the array.
    return m_pHeaps[type] == nullptr || m_pHeaps[type]->Lock(kLockWrite) != nullptr;
}

bool CIndirectStateMemoryManager::Unlock(INDIRECT_STATE_TYPE type)
{
    if (!IsValidType(type))
    {
        return false;
    }
    return m_pHeaps[type] == nullptr || m_pHeaps[type]->Unlock();
}

RETVAL CIndirectStateMemoryManager::ResetHeap(INDIRECT_STATE_TYPE type)
{
    if (!IsValidType(type))
    {
        return RETVAL_UNSUPPORTED;
    }
    if (m_Enabled[type] == 0)
    {
        return RETVAL_SUCCESS;
    }
    if (m_pHeapAllocators[type] != nullptr)
    {
        // The allocator takes back all its regions and clears its cacheline marks. The live states
        // still refer to those regions until SetIndirectStateLost runs, so the two steps belong
        // together.
        m_pHeapAllocators[type]->Reset();
    }
    return SetIndirectStateLost(type);
}

CIndirectStateHeap*
CIndirectStateMemoryManager::GetIndirectStateHeap(INDIRECT_STATE_TYPE type) const
{
    return IsValidType(type) ? m_pHeaps[type] : nullptr;
}

CIndirectStateHeapAllocator*
CIndirectStateMemoryManager::GetHeapAllocator(INDIRECT_STATE_TYPE type) const
{
    return IsValidType(type) ? m_pHeapAllocators[type] : nullptr;
}

CIndirectStateMemoryManager::CStateList*
CIndirectStateMemoryManager::GetLiveList(INDIRECT_STATE_TYPE type) const
{
    return IsValidType(type) ? m_pLiveLists[type] : nullptr;
}

unsigned int CIndirectStateMemoryManager::GetHeapAllocationCount(INDIRECT_STATE_TYPE type) const
{
    // This class only zeroes the count and reads it; keeping it up to date is left to the derived
    // manager.
    return IsValidType(type) ? m_HeapAllocationCount[type] : 0;
}

unsigned int CIndirectStateMemoryManager::GetInitialHeapSize(INDIRECT_STATE_TYPE type) const
{
    return IsValidType(type) ? m_InitialHeapSize[type] : 0;
}

unsigned int CIndirectStateMemoryManager::GetGrowHeapSize(INDIRECT_STATE_TYPE type) const
{
    return IsValidType(type) ? m_GrowHeapSize[type] : 0;
}

unsigned int CIndirectStateMemoryManager::GetMaxHeapSize(INDIRECT_STATE_TYPE type) const
{
    return IsValidType(type) ? m_MaxHeapSize[type] : 0;
}

bool CIndirectStateMemoryManager::IsEnabled(INDIRECT_STATE_TYPE type) const
{
    return IsValidType(type) && m_Enabled[type] != 0;
}

bool CIndirectStateMemoryManager::HasHeap(INDIRECT_STATE_TYPE type) const
{
    return IsValidType(type) && m_HasHeap[type] != 0;
}

void* CIndirectStateMemoryManager::GetLinearBaseAddress(INDIRECT_STATE_TYPE type) const
{
    const CIndirectStateHeap* heap = GetIndirectStateHeap(type);
    // Null means either a type out of range or a type without a heap; IsValidType and HasHeap can
    // tell the cases apart.
    return heap != nullptr ? heap->GetLinearAddress() : nullptr;
}

CContext* CIndirectStateMemoryManager::Context() const
{
    // Each link is tested before the next is followed, so a broken chain ends in null. The context
    // is looked up on every call and not stored here.
    const CPrivateStateProcessor* stateProcessor =
        m_pStateProcessorCache != nullptr ? m_pStateProcessorCache->StateProcessor() : nullptr;
    return stateProcessor != nullptr ? stateProcessor->Context() : nullptr;
}

CPrivateResourceManager* CIndirectStateMemoryManager::ResourceManager() const
{
    const CContext* context = Context();
    // Callers have to handle null, as ReallocateHeap does by keeping the old heap in use.
    return context != nullptr ? context->ResourceManager() : nullptr;
}
} // namespace GHAL3D
