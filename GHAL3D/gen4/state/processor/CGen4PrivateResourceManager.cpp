// CGen4PrivateResourceManager.cpp: the resources the Gen4 pipeline keeps in use, their tags and
// the locks of the indirect-state heaps.
#include "GHAL3D/gen4/state/processor/CGen4PrivateResourceManager.h"

#include "GHAL3D/CContext.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/api/CIndirectStateMemoryManager.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"

namespace GHAL3D
{
// Gives up what the SetActive methods stored: the thread buffer, both heaps and each stream buffer
// slot. A slot that was never set reaches Delete as well, since no null test is made here.
CGen4PrivateResourceManager::~CGen4PrivateResourceManager()
{
    CPrivateResource::Delete(m_pActiveSystemThreadBuffer);
    CPrivateResource::Delete(m_pActiveSurfaceStateHeap);
    CPrivateResource::Delete(m_pActiveGeneralStateHeap);
    // Bound by reference, so Delete works on the array slot itself and not on a copy of the
    // pointer.
    for (CPrivateResource*& buffer : m_pActiveStreamBuffers)
    {
        CPrivateResource::Delete(buffer);
    }
}

void CGen4PrivateResourceManager::SetActiveSystemThreadBuffer(CPrivateResource* resource)
{
    MoveReference(m_pActiveSystemThreadBuffer, resource);
}

void CGen4PrivateResourceManager::SetActiveSurfaceStateHeap(CPrivateResource* resource)
{
    MoveReference(m_pActiveSurfaceStateHeap, resource);
}

void CGen4PrivateResourceManager::SetActiveGeneralStateHeap(CPrivateResource* resource)
{
    MoveReference(m_pActiveGeneralStateHeap, resource);
}

void CGen4PrivateResourceManager::SetActiveStreamBufferIndex(unsigned int index,
                                                             CPrivateResource* resource)
{
    // An index past the array is dropped silently: no slot changes and the caller gets no sign of
    // it.
    if (index < kStreamBufferCount)
    {
        MoveReference(m_pActiveStreamBuffers[index], resource);
    }
}

void CGen4PrivateResourceManager::UpdateDependencyList()
{
    CPrivateResourceManager::UpdateDependencyList();
    // Read at stamping time, so the pipeline tag must be advanced first.
    // CGen4PrimitiveProcessor::UpdateTags keeps that order, and the buffers get the tag of the
    // draw just written.
    const PIPETAG tag = GetPipelineTag();
    for (CPrivateResource* buffer : m_pActiveStreamBuffers)
    {
        if (buffer != nullptr)
        {
            // Both accesses get the same tag because a draw may read or write a stream buffer.
            // StreamOutputVertexCount tests both tags of its count resource and answers
            // RETVAL_FLUSH while either is not dispatched.
            buffer->SetPipeTag(RESOURCE_ACCESS_READ, tag);
            buffer->SetPipeTag(RESOURCE_ACCESS_WRITE, tag);
        }
    }
}

void CGen4PrivateResourceManager::UpdateTagValues(GMMTAG tag)
{
    // The stream buffer slots are spelled out here, while the other loops run over the whole
    // array, so a change of kStreamBufferCount must be carried into this list by hand.
    CPrivateResource* const members[] = {m_pActiveSystemThreadBuffer, m_pActiveSurfaceStateHeap,
                                         m_pActiveGeneralStateHeap,   m_pActiveStreamBuffers[0],
                                         m_pActiveStreamBuffers[1],   m_pActiveStreamBuffers[2],
                                         m_pActiveStreamBuffers[3]};
    for (CPrivateResource* member : members)
    {
        if (member != nullptr)
        {
            member->SetTag(tag);
        }
    }
    CPrivateResourceManager::UpdateTagValues(tag);
}

// Walks from context to state processor to cache on each call and keeps nothing, so a link that is
// null at that moment gives null.
CIndirectStateMemoryManager* CGen4PrivateResourceManager::IndirectStateMemoryManager() const
{
    const CContext* context = Context();
    const CPrivateStateProcessor* stateProcessor =
        context != nullptr ? context->StateProcessor() : nullptr;
    const CStateProcessorCache* cache =
        stateProcessor != nullptr ? stateProcessor->StateProcessorCache() : nullptr;
    return cache != nullptr ? cache->IndirectStateMemoryManager() : nullptr;
}

bool CGen4PrivateResourceManager::LockPersistentResources()
{
    const bool locked = CPrivateResourceManager::LockPersistentResources();
    CIndirectStateMemoryManager* manager = IndirectStateMemoryManager();
    // No manager means no heaps to lock, which is not a failure: the base result stands alone.
    if (manager == nullptr)
    {
        return locked;
    }
    // Each lock is tried and its result kept before they are combined, so one failure doesn't skip
    // the next. If general fails and surface succeeds, the answer is false, yet the surface lock
    // was taken.
    const bool general = manager->Lock(INDIRECT_STATE_TYPE_GENERAL);
    const bool surface = manager->Lock(INDIRECT_STATE_TYPE_SURFACE);
    return locked && general && surface;
}

bool CGen4PrivateResourceManager::UnlockPersistentResources()
{
    const bool unlocked = CPrivateResourceManager::UnlockPersistentResources();
    CIndirectStateMemoryManager* manager = IndirectStateMemoryManager();
    if (manager == nullptr)
    {
        return unlocked;
    }
    // Both heaps are unlocked even when the base or the first unlock reports failure; joining the
    // calls with && would leave later ones locked.
    const bool general = manager->Unlock(INDIRECT_STATE_TYPE_GENERAL);
    const bool surface = manager->Unlock(INDIRECT_STATE_TYPE_SURFACE);
    return unlocked && general && surface;
}
} // namespace GHAL3D
