// CIndirectState.h: GHAL3D::CIndirectState, one region of an indirect-state heap (unit
// records, samplers, viewports and kernels in the general-state heap; binding tables and
// surface states in the surface-state heap), and the heap kinds INDIRECT_STATE_TYPE.
//
// A state describes its region by its offset from the start of its heap, its size and the
// alignment it was asked for; the region itself is a block of the type's heap allocator,
// kept as the resource's private data. A state without a block is lost: its heap was reset
// or replaced, and it must be given a new region before it is filled again. Space is taken
// from the region front to back (GetSpace, GetSpaceAligned) and given back from the end or
// all at once; available + used always equals the size.
//
// States are made, recycled and owned by the indirect-state memory manager.
//
// Layout: natural (as CResource); read only through the accessors.
#pragma once

#include <cstdint>

#include "GHAL3D/CResource.h"
#include "GHAL3D/PipelineTag.h"
#include "GHAL3D/api/CGraphicsHeapAllocator.h"
#include "tSTD/CLinkedList.h"

namespace GHAL3D
{
class CIndirectStateMemoryManager;

enum INDIRECT_STATE_TYPE : unsigned int
{
    INDIRECT_STATE_TYPE_GENERAL = 0, // the general-state heap
    INDIRECT_STATE_TYPE_SURFACE = 1, // the surface-state heap (driver models 1 and 3)
    INDIRECT_STATE_TYPE_OTHER = 2,   // enabled by no manager
};
constexpr unsigned int kIndirectStateTypeCount = 3;

class CIndirectState : public CResource
{
public:
    typedef tSTD::CLinkedList<CIndirectState*, CAllocator> CStateList;
    typedef CStateList::CIterator CIterator;

    // A state at the offset address (also its graphics address), with handle 0, no region,
    // all of size available and tag 0, by the object convention: 1, or 8 with state null.
    static RETVAL Create(void* address, unsigned int size, unsigned int alignment,
                         INDIRECT_STATE_TYPE type, CIndirectStateMemoryManager* manager,
                         RESOURCE_BINDING binding, CIndirectState*& state);
    static void Delete(CIndirectState*& state);

    CIndirectState(void* graphicsAddress, uint64_t addressOffset, unsigned int size,
                   unsigned int alignment, INDIRECT_STATE_TYPE type,
                   CIndirectStateMemoryManager* manager, RESOURCE_BINDING binding);
    ~CIndirectState() override = default;

    // Reuse of a recycled object: a new place and size, lost, all space available, tag 0,
    // off the dependency list. The manager, the iterator, the reference count and the other
    // resource fields stay as they are.
    void Recreate(void* address, unsigned int size, unsigned int alignment,
                  INDIRECT_STATE_TYPE type);

    // The CPU address of n bytes taken from the region, at the next multiple of the
    // alignment (0: none) in the heap's graphics addresses (the offset from the heap's base,
    // as the GPU sees it), the padding counted as used. The heap's CPU address plays no part
    // in the padding: its mapping may start anywhere. 0, with nothing taken, when the state
    // is lost, when the padded bytes do not fit, and when the type's heap has no CPU address
    // (there is nothing to write through then).
    void* GetSpaceAligned(unsigned int n, unsigned int alignment);
    void* GetSpace(unsigned int n);
    // Gives the last n bytes taken back (never more than are used).
    void PutSpace(unsigned int n);
    // Gives everything back; returns the size.
    unsigned int PutAllSpace();

    // The heap's CPU address plus the offset; 0 when the type has no heap or the heap no CPU
    // address.
    void* GetLinearAddress() const;

    CIndirectStateMemoryManager* Manager() const { return m_pManager; }
    uint64_t GetAddressOffset() const { return m_AddressOffset; }
    unsigned int GetSize() const { return m_Size; }
    unsigned int GetAlignment() const { return m_Alignment; }
    INDIRECT_STATE_TYPE GetType() const { return m_Type; }
    unsigned int GetAvailableSpace() const { return m_AvailableSpace; }
    unsigned int GetUsedSpace() const { return m_UsedSpace; }
    bool IsEmpty() const { return m_UsedSpace == 0; }
    bool IsFull() const { return m_AvailableSpace == 0; }
    bool IsLost() const { return GetPrivateData() == nullptr; }
    // The region's block, null when lost.
    CGraphicsHeapAllocator::CBlockDesc* GetBlock() const
    {
        return static_cast<CGraphicsHeapAllocator::CBlockDesc*>(GetPrivateData());
    }
    void SetTag(PIPETAG tag) { m_Tag = tag; }
    PIPETAG GetTag() const { return m_Tag; }
    void SetOnDependencyList(bool on) { m_OnDependencyList = on ? 1 : 0; }
    bool IsOnDependencyList() const { return m_OnDependencyList != 0; }
    void SetIterator(const CIterator& iterator) { m_Iterator = iterator; }
    const CIterator& GetIterator() const { return m_Iterator; }

private:
    CIndirectStateMemoryManager* m_pManager;
    uint64_t m_AddressOffset; // from the start of the heap
    unsigned int m_Size;
    unsigned int m_Alignment;
    INDIRECT_STATE_TYPE m_Type;
    unsigned int m_AvailableSpace;
    unsigned int m_UsedSpace;
    PIPETAG m_Tag = 0; // the last submitted work that used the region
    uint8_t m_OnDependencyList = 0;
    CIterator m_Iterator; // the state's node in its type's live list
};
} // namespace GHAL3D
