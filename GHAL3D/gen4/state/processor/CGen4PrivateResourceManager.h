// CGen4PrivateResourceManager.h: GHAL3D::CGen4PrivateResourceManager, the resource manager of
// the Gen4 families, which adds to the tags, the tag page and the deferred deletion of its base
// the resources the Gen4 pipeline keeps in use across draws without a binding-table entry: the
// system-thread buffer, the surface-state and general-state heaps and four stream-output index
// (SVBI) buffers.
//
// Each of the seven members holds one counted reference: setting a member to another resource
// releases the one it held (destroying it at its last reference) and references the new one;
// setting the one it holds changes nothing. After every primitive the four stream buffers are
// stamped with the current pipeline tag (both access types: the GPU reads and writes the
// counters), so they count as busy until that tag completes; every submission stamps all seven
// with its memory tag. The indirect-state heaps are locked and unlocked together with the other
// persistent resources, through the indirect-state memory manager of the state processor's
// cache.
#pragma once

#include "GHAL3D/api/CPrivateResourceManager.h"

namespace GHAL3D
{
class CIndirectStateMemoryManager;

class CGen4PrivateResourceManager : public CPrivateResourceManager
{
public:
    static constexpr unsigned int kStreamBufferCount = 4;

    explicit CGen4PrivateResourceManager(CContext* context) : CPrivateResourceManager(context) {}
    // Releases the seven members, then the base's teardown.
    ~CGen4PrivateResourceManager() override;

    // Set by the state cache when the system-instruction state becomes active.
    void SetActiveSystemThreadBuffer(CPrivateResource* resource);
    // Set by the indirect-state memory manager whenever it placed a state.
    void SetActiveSurfaceStateHeap(CPrivateResource* resource);
    void SetActiveGeneralStateHeap(CPrivateResource* resource);
    // Set when the stream vertex-buffer indices become active; an index of 4 or more is
    // ignored.
    void SetActiveStreamBufferIndex(unsigned int index, CPrivateResource* resource);

    CPrivateResource* GetActiveSystemThreadBuffer() const { return m_pActiveSystemThreadBuffer; }
    CPrivateResource* GetActiveSurfaceStateHeap() const { return m_pActiveSurfaceStateHeap; }
    CPrivateResource* GetActiveGeneralStateHeap() const { return m_pActiveGeneralStateHeap; }
    CPrivateResource* GetActiveStreamBufferIndex(unsigned int index) const
    {
        return index < kStreamBufferCount ? m_pActiveStreamBuffers[index] : nullptr;
    }

    // The base's, then the current pipeline tag into each set stream buffer.
    void UpdateDependencyList() override;
    // The memory tag into each set member, then the base's.
    void UpdateTagValues(GMMTAG tag) override;
    // The base's, then the heaps of kinds 0 and 1 of the indirect-state memory manager (when
    // the state processor's cache has one): the base's answer when both heap locks succeed,
    // else false; both heaps are always tried.
    bool LockPersistentResources() override;
    bool UnlockPersistentResources() override;

private:
    // The indirect-state memory manager of the context's state processor's cache, or null.
    CIndirectStateMemoryManager* IndirectStateMemoryManager() const;

    CPrivateResource* m_pActiveSystemThreadBuffer = nullptr;
    CPrivateResource* m_pActiveSurfaceStateHeap = nullptr;
    CPrivateResource* m_pActiveGeneralStateHeap = nullptr;
    CPrivateResource* m_pActiveStreamBuffers[kStreamBufferCount] = {};
};
} // namespace GHAL3D
