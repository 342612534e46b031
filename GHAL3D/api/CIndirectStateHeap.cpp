// CIndirectStateHeap.cpp: making an indirect-state heap.
#include "GHAL3D/api/CIndirectStateHeap.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/api/CIndirectStateMemoryManager.h"

namespace GHAL3D
{
// Makes a state-type private resource that remembers the indirect-state memory manager it serves.
// Create borrows the resource manager from that memory manager, and without either one it answers
// RETVAL_UNSUPPORTED with heap null.
RETVAL CIndirectStateHeap::Create(unsigned int size, CIndirectStateMemoryManager* manager,
                                  RESOURCE_BINDING binding, CIndirectStateHeap*& heap)
{
    heap = nullptr;
    CPrivateResourceManager* resources = manager != nullptr ? manager->ResourceManager() : nullptr;
    if (resources == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    return CompleteCreate(new CIndirectStateHeap(resources, size, manager, binding), heap);
}

void CIndirectStateHeap::Delete(CIndirectStateHeap*& heap)
{
    DeleteObject(heap);
}

// The base class receives what describes the memory; the manager pointer is only recorded, and the
// defaulted destructor does not delete it.
CIndirectStateHeap::CIndirectStateHeap(CPrivateResourceManager* resources, unsigned int size,
                                       CIndirectStateMemoryManager* manager,
                                       RESOURCE_BINDING binding)
    : CPrivateResource(resources, PRIVATE_RESOURCE_TYPE_STATE, size, binding, false),
      m_pManager(manager)
{
}
} // namespace GHAL3D
