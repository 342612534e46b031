// PrivateDataBlocks.h: GHAL3D::CPrivateDataBlocks, the owned private-data blocks that a state
// processor attaches to a state object (surface, sampler, blend, depth-stencil and raster
// states) to keep its hardware form beside the object.
//
// A slot is allocated once, on first request, with the size of that request (the contents are
// undefined); later requests for the slot answer the same block whatever size they name. The
// blocks are freed with the object. A slot number past the object's slots is refused: no block.
#pragma once

#include "GHAL3D/allocator"

namespace GHAL3D
{
template <unsigned int N> class CPrivateDataBlocks
{
public:
    CPrivateDataBlocks() = default;
    CPrivateDataBlocks(const CPrivateDataBlocks&) = delete;
    CPrivateDataBlocks& operator=(const CPrivateDataBlocks&) = delete;
    ~CPrivateDataBlocks()
    {
        for (void*& block : m_Blocks)
        {
            CAllocator::Free(block);
            block = nullptr;
        }
    }

    // The slot's block, or null.
    void* Get(unsigned int slot) const { return slot < N ? m_Blocks[slot] : nullptr; }

    // The slot's block, allocated with `size` bytes when the slot is empty; null when the
    // slot does not exist or no memory was left (the slot then stays empty).
    void* Allocate(unsigned int slot, unsigned int size)
    {
        if (slot >= N)
        {
            return nullptr;
        }
        if (m_Blocks[slot] == nullptr)
        {
            m_Blocks[slot] = CAllocator::Malloc(size);
        }
        return m_Blocks[slot];
    }

private:
    void* m_Blocks[N] = {};
};
} // namespace GHAL3D
