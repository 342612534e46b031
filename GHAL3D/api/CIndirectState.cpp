// CIndirectState.cpp: making and recycling an indirect state, and taking space from its
// region.
#include "GHAL3D/api/CIndirectState.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/api/CIndirectStateMemoryManager.h"

namespace GHAL3D
{
RETVAL CIndirectState::Create(void* address, unsigned int size, unsigned int alignment,
                              INDIRECT_STATE_TYPE type, CIndirectStateMemoryManager* manager,
                              RESOURCE_BINDING binding, CIndirectState*& state)
{
    return CompleteCreate(new CIndirectState(address, reinterpret_cast<uintptr_t>(address), size,
                                             alignment, type, manager, binding),
                          state);
}

void CIndirectState::Delete(CIndirectState*& state)
{
    DeleteObject(state);
}

CIndirectState::CIndirectState(void* graphicsAddress, uint64_t addressOffset, unsigned int size,
                               unsigned int alignment, INDIRECT_STATE_TYPE type,
                               CIndirectStateMemoryManager* manager, RESOURCE_BINDING binding)
    : CResource(graphicsAddress, 0, binding), m_pManager(manager), m_AddressOffset(addressOffset),
      m_Size(size), m_Alignment(alignment), m_Type(type), m_AvailableSpace(size), m_UsedSpace(0)
{
}

void CIndirectState::Recreate(void* address, unsigned int size, unsigned int alignment,
                              INDIRECT_STATE_TYPE type)
{
    // Written directly: moving a recycled record marks no binding dirty.
    m_GraphicsAddress = address;
    m_AddressOffset = reinterpret_cast<uintptr_t>(address);
    SetPrivateData(nullptr);
    m_Size = size;
    m_Alignment = alignment;
    m_Type = type;
    m_AvailableSpace = size;
    m_UsedSpace = 0;
    m_Tag = 0;
    m_OnDependencyList = 0;
}

void* CIndirectState::GetSpaceAligned(unsigned int n, unsigned int alignment)
{
    if (m_AvailableSpace < n || IsLost())
    {
        return nullptr;
    }
    // The region's CPU address: the heap's mapping plus the region's offset.
    const uintptr_t region = reinterpret_cast<uintptr_t>(GetLinearAddress());
    if (region == 0)
    {
        return nullptr;
    }
    // The GPU reads the bytes at the heap's base plus their offset, so the alignment is one of
    // the offset, whatever host address the mapping starts at.
    const uint64_t offset = m_AddressOffset + m_UsedSpace;
    const uint64_t pad =
        (alignment == 0 || offset % alignment == 0) ? 0 : alignment - offset % alignment;
    if (pad + n > m_AvailableSpace)
    {
        return nullptr;
    }
    void* const at = reinterpret_cast<void*>(region + m_UsedSpace + static_cast<uintptr_t>(pad));
    const unsigned int taken = static_cast<unsigned int>(pad + n);
    m_AvailableSpace -= taken;
    m_UsedSpace += taken;
    return at;
}

void* CIndirectState::GetSpace(unsigned int n)
{
    return GetSpaceAligned(n, 0);
}

void CIndirectState::PutSpace(unsigned int n)
{
    // More than is used would leave available + used above the size.
    const unsigned int given = n < m_UsedSpace ? n : m_UsedSpace;
    m_AvailableSpace += given;
    m_UsedSpace -= given;
}

unsigned int CIndirectState::PutAllSpace()
{
    m_AvailableSpace = m_Size;
    m_UsedSpace = 0;
    return m_Size;
}

void* CIndirectState::GetLinearAddress() const
{
    if (m_pManager == nullptr)
    {
        return nullptr;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(m_pManager->GetLinearBaseAddress(m_Type));
    if (base == 0)
    {
        return nullptr;
    }
    return reinterpret_cast<void*>(base + m_AddressOffset);
}
} // namespace GHAL3D
