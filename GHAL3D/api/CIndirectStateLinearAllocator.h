// CIndirectStateLinearAllocator.h: GHAL3D::CIndirectStateLinearAllocator, the bump allocator
// the state-processor stream uses inside a region it took from the indirect-state memory
// manager.
//
// Like the heap allocators it leaves the first 64 bytes of the range it is given untouched,
// and works in offsets when given a base of 0. Space is taken front to back and given back
// all at once (Reset).
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CLinearAllocator.h"

namespace GHAL3D
{
class CIndirectStateLinearAllocator : public tSTD::CLinearAllocator<CAllocator>
{
public:
    static constexpr unsigned int kReservedBytes = 64;

    // The allocator over [heap base + 64, heap base + heap size), nothing taken, by the object
    // convention: 1 with allocator set; 8 with allocator null without storage. A heap of
    // fewer than 64 bytes gives an empty range.
    static RETVAL Create(void* heapBase, unsigned int heapSize,
                         CIndirectStateLinearAllocator*& allocator);
    static void Delete(CIndirectStateLinearAllocator*& allocator);

    ~CIndirectStateLinearAllocator() override = default;

    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }

    // size bytes at the next multiple of the alignment (0: none), the padding counted as
    // taken: 1 with the address; 0x40000 with a null address, and nothing taken, when they do
    // not fit.
    RETVAL Allocate(unsigned int size, unsigned int alignment, unsigned char*& address);
    // Gives everything back.
    void Reset() { PutAllSpace(); }
    void DebugPrint() const {}

private:
    CIndirectStateLinearAllocator(void* heapBase, unsigned int heapSize);
};
} // namespace GHAL3D
