// CIndirectStateHeap.h: GHAL3D::CIndirectStateHeap, the GPU-visible buffer behind one kind of
// indirect state, announced to the hardware as a heap base.
//
// A private resource of type 1, an ordinary heap block of the front end (not a pipe-control
// page), mapped for the CPU for its whole life. It records the indirect-state memory manager
// that made it; the memory goes back when the heap is destroyed (through the resource
// manager's deferred deletion when the GPU may still read it).
#pragma once

#include "GHAL3D/api/CPrivateResource.h"

namespace GHAL3D
{
class CIndirectStateMemoryManager;

class CIndirectStateHeap : public CPrivateResource
{
public:
    // Makes the heap on the manager's resource manager and obtains its memory, by the object
    // convention: 1 with heap set; heap null with 2 without a resource manager or global data,
    // 0x14 when the front end refuses the memory, 8 when storage runs out.
    static RETVAL Create(unsigned int size, CIndirectStateMemoryManager* manager,
                         RESOURCE_BINDING binding, CIndirectStateHeap*& heap);
    static void Delete(CIndirectStateHeap*& heap);

    CIndirectStateHeap(CPrivateResourceManager* resources, unsigned int size,
                       CIndirectStateMemoryManager* manager, RESOURCE_BINDING binding);
    ~CIndirectStateHeap() override = default;

    CIndirectStateMemoryManager* Manager() const { return m_pManager; }

private:
    CIndirectStateMemoryManager* m_pManager;
};
} // namespace GHAL3D
