// CIndirectStateLinearAllocator.cpp: making the linear allocator and taking space from it.
#include "GHAL3D/api/CIndirectStateLinearAllocator.h"

#include <cstdint>

#include "GHAL3D/ObjectLifetime.h"

namespace GHAL3D
{
RETVAL CIndirectStateLinearAllocator::Create(void* heapBase, unsigned int heapSize,
                                             CIndirectStateLinearAllocator*& allocator)
{
    return CompleteCreate(new CIndirectStateLinearAllocator(heapBase, heapSize), allocator);
}

void CIndirectStateLinearAllocator::Delete(CIndirectStateLinearAllocator*& allocator)
{
    DeleteObject(allocator);
}

CIndirectStateLinearAllocator::CIndirectStateLinearAllocator(void* heapBase, unsigned int heapSize)
    : tSTD::CLinearAllocator<CAllocator>(
          reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(heapBase) + kReservedBytes),
          heapSize < kReservedBytes ? 0 : heapSize - kReservedBytes)
{
}

RETVAL CIndirectStateLinearAllocator::Allocate(unsigned int size, unsigned int alignment,
                                               unsigned char*& address)
{
    // The range starts 64 bytes past its base, so a taken address is never null.
    address = static_cast<unsigned char*>(GetSpaceAligned(size, alignment));
    return address != nullptr ? RETVAL_SUCCESS : RETVAL_LINEAR_HEAP_FULL;
}
} // namespace GHAL3D
