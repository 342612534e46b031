// CIndirectStateHeapAllocator.h: GHAL3D::CIndirectStateHeapAllocator, the graphics heap
// allocator of one indirect-state heap, with the cacheline marks that tell when a new region
// reuses memory the GPU's indirect-state cache may still hold.
//
// The allocator hands out offsets from 64 bytes into the heap to its end (the first 64 bytes
// are never handed out). The cacheline array has one bit per 64-byte line, counted from the
// allocator's base address, 32 lines to a word; words past the array's size count as clear.
// The family's manager marks the region of every state the GPU is told to use
// (SetBlockActive). When a newly allocated region touches a marked line, the allocator asks
// the manager to flush the GPU's indirect-state cache and clears the whole array at once.
//
// The line range of a block runs from line off / 64 to line (off + size + 63) / 64, off being
// the block's offset from the base address: one line more than its last byte needs, so a
// region ending on a line boundary also guards the line after it. Marking and testing use the
// same range; the words strictly inside a range are set and tested whole.
//
// A heap smaller than its 64 reserved bytes (the family's manager gives size 0 to a type
// without a heap of its own) makes an empty allocator: no lines, and every Allocate answers
// 0x10000.
#pragma once

#include "GHAL3D/api/CGraphicsHeapAllocator.h"
#include "tSTD/CArray.h"

namespace GHAL3D
{
class CIndirectStateMemoryManager;

class CIndirectStateHeapAllocator : public CGraphicsHeapAllocator
{
public:
    static constexpr unsigned int kLineSize = 64;
    static constexpr unsigned int kLinesPerWord = 32;
    // Bytes at the start of the heap that are never handed out.
    static constexpr unsigned int kReservedBytes = 64;

    // The allocator over [heap base + 64, heap base + heap size) with an array of one bit per
    // line of the whole heap, all clear, by the object convention: Initialize's result with
    // allocator set; 8 with allocator null when storage runs out.
    static RETVAL Create(void* heapBase, unsigned int heapSize,
                         CIndirectStateMemoryManager* manager,
                         CIndirectStateHeapAllocator*& allocator);
    static void Delete(CIndirectStateHeapAllocator*& allocator);

    ~CIndirectStateHeapAllocator() override = default;

    // The base class's, except that an empty allocator answers 0x10000 to every request.
    RETVAL Allocate(unsigned int size, unsigned int alignment, unsigned int boundary,
                    CBlockDesc*& block) override;
    // Also widens the array to the grown heap's lines: 8, with nothing changed, when it
    // cannot be had. Then the base class's Grow.
    RETVAL Grow(unsigned int size) override;
    // The base class's Reset; the marks are cleared too once the allocator is initialized.
    void Reset() override;
    RETVAL Initialize() override;
    // The base class's Allocate without a boundary, then the cacheline check: when the new
    // block touches a marked line, the manager's FlushIndirectStateCache is called and every
    // mark cleared. A failure comes back unchanged and leaves the marks alone.
    virtual RETVAL Allocate(unsigned int size, unsigned int alignment, CBlockDesc*& block);

    // Marks the lines of the block's range, widening the array first where it is shorter (the
    // lines past an array that cannot be widened are not recorded). Null is ignored.
    void SetBlockActive(const CBlockDesc* block);
    // Whether any line of the block's range is marked; false for null.
    bool IsCachelineActive(const CBlockDesc* block) const;
    void ClearCachelineArray();

    CIndirectStateMemoryManager* Manager() const { return m_pManager; }
    const tSTD::CArray<unsigned int, CAllocator>& GetCachelineArray() const
    {
        return m_CachelineArray;
    }

private:
    // Words for one bit per line of a heap of the size (64 bits for the count).
    static unsigned int WordsFor(uint64_t heapSize)
    {
        return static_cast<unsigned int>(((heapSize >> 6) + kLinesPerWord - 1) / kLinesPerWord);
    }
    // The array of a new allocator: none for a heap without room beyond its reserved bytes.
    static unsigned int InitialWords(unsigned int heapSize)
    {
        return heapSize < kReservedBytes ? 0 : WordsFor(heapSize);
    }

    CIndirectStateHeapAllocator(void* heapBase, unsigned int heapSize,
                                CIndirectStateMemoryManager* manager);

    // First and last line of the block's range.
    void LineRange(const CBlockDesc* block, uint64_t& first, uint64_t& last) const;

    CIndirectStateMemoryManager* m_pManager;
    tSTD::CArray<unsigned int, CAllocator> m_CachelineArray;
};
} // namespace GHAL3D
