// CLinearAllocator.h: tSTD::CLinearAllocator, a bump allocator that carves byte ranges out
// of one block owned by someone else (mapped GPU memory, an indirect-state heap, or a
// range of made-up addresses whose offsets its owner uses).
//
// Ranges are handed out front to back by advancing the used count and are taken back all
// at once (PutAllSpace); there is no per-range return. The reserved count is subtracted
// from the available space like the used count; nothing here raises it. Addresses are
// computed as integers, so the base may be a number that is no real pointer.
#pragma once

#include <cstdint>

#include "tSTD/CObject.h"

namespace tSTD
{
template <class Allocator> class CLinearAllocator : public CObject<Allocator>
{
public:
    CLinearAllocator(void* base, unsigned int size)
        : m_pBase(base), m_Size(size), m_Used(0), m_Reserved(0)
    {
    }
    CLinearAllocator(const CLinearAllocator&) = delete;
    CLinearAllocator& operator=(const CLinearAllocator&) = delete;
    // The block is not owned.
    ~CLinearAllocator() override = default;

    // n bytes at the current position, or null (nothing changes) when fewer are left. A
    // zero-byte request succeeds and returns the current position.
    void* GetSpace(unsigned int n)
    {
        if (GetAvailableSpace() < n)
        {
            return nullptr;
        }
        void* p = Address(m_Used);
        m_Used += n;
        return p;
    }

    // n bytes at the next multiple of alignment (0: no alignment), the padding counted as
    // used; null, with nothing changed, when padding and n do not both fit.
    void* GetSpaceAligned(unsigned int n, unsigned int alignment)
    {
        const uint32_t available = GetAvailableSpace();
        if (available < n)
        {
            return nullptr;
        }
        const uintptr_t p = reinterpret_cast<uintptr_t>(m_pBase) + m_Used;
        if (alignment == 0 || p % alignment == 0)
        {
            m_Used += n;
            return reinterpret_cast<void*>(p);
        }
        const uint32_t pad = alignment - uint32_t(p % alignment);
        if (uint64_t(pad) + n > available)
        {
            return nullptr;
        }
        m_Used += pad + n;
        return reinterpret_cast<void*>(p + pad);
    }

    // Advances the position to the next multiple of alignment when that stays inside the
    // block; alignment 0 or an aligned position changes nothing.
    void Align(unsigned int alignment)
    {
        if (alignment == 0)
        {
            return;
        }
        const uintptr_t p = reinterpret_cast<uintptr_t>(m_pBase) + m_Used;
        if (p % alignment == 0)
        {
            return;
        }
        const uint64_t used = uint64_t(m_Used) + (alignment - p % alignment);
        if (used <= m_Size)
        {
            m_Used = uint32_t(used);
        }
    }

    unsigned int GetUsedSpace() const { return m_Used + m_Reserved; }

    // size - used - reserved; 0 (never a wrapped-around count) when the owner shrank the
    // size below what was already handed out.
    unsigned int GetAvailableSpace() const
    {
        const uint64_t taken = uint64_t(m_Used) + m_Reserved;
        return taken >= m_Size ? 0 : uint32_t(m_Size - taken);
    }

    // Takes back everything handed out.
    void PutAllSpace()
    {
        m_Used = 0;
        m_Reserved = 0;
    }

    void* GetBase() const { return m_pBase; }
    unsigned int GetSize() const { return m_Size; }
    // Owners move or resize the block they manage (a resized resource stream, a heap
    // block replaced); the counts stay for PutAllSpace to reset.
    void SetBase(void* base) { m_pBase = base; }
    void SetSize(unsigned int size) { m_Size = size; }

protected:
    void* Address(uint32_t offset) const
    {
        return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(m_pBase) + offset);
    }

    void* m_pBase;
    unsigned int m_Size;
    unsigned int m_Used;
    unsigned int m_Reserved;
};
} // namespace tSTD
