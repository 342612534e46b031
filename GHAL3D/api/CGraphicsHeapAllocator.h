// CGraphicsHeapAllocator.h: GHAL3D::CGraphicsHeapAllocator, the sub-allocator that carves a
// contiguous range of addresses into blocks for the graphics heap manager and the
// indirect-state heaps, and its block descriptor CBlockDesc.
//
// Every block, free or handed out, sits on the heap list in address order; free blocks also
// sit on one of seven bins by size (g_cFreeListBinMaxSize), each sorted by ascending size.
// Allocation is a segregated best fit: the smallest bin that holds a large enough block is
// searched first, and within a bin the smallest block that fits under the alignment and
// boundary rules wins; among blocks of equal size the filing rule decides (a block at most
// half-way between its bin's limits lands ahead of its equals, a larger one behind them).
// Freeing merges a block with its free neighbours, so no two free blocks are ever
// neighbours. Descriptors that leave the heap list are kept on a spare list of at most 33
// for the next split, so the steady state does not allocate.
//
// Addresses are plain numbers (offsets when the base is 0): the allocator adds, divides and
// compares them and never touches the memory they name.
//
// Size index: each bin also keeps a binary search tree over its distinct sizes, one node per
// run of equal-size blocks (the run's first block, which also records the run's last one).
// It finds the place of a new block and the first block large enough for a request in
// O(log k) for k distinct sizes instead of walking the bin, and changes nothing in what the
// bins hold or in which block is chosen. The tree is a treap whose priorities are a fixed
// bijective mix of the size, so its shape depends only on the set of sizes, and its nodes
// live in the descriptors: keeping it up to date never allocates. Worst case of Allocate:
// O(log k) per bin plus the blocks of sufficient size that the alignment or boundary rule
// rejects before one fits. Each block also records whether its heap-list neighbours are
// free, so Free decides its merges from the block alone: with blocks spread over more memory
// than the caches hold, a free then waits for one descriptor instead of three.
//
// Storage: descriptors are obtained before any list changes, so Initialize, Allocate and Grow
// either complete or answer 8 with the allocator exactly as before. Free never allocates.
//
// Layout: natural; descriptors and allocator are read only through their accessors.
#pragma once

#include <cstdint>

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
constexpr unsigned int kFreeListBinCount = 7;

// The largest free-block size each bin holds: bin 0 above 2048, bin 1 1025 to 2048, ...,
// bin 6 up to 64.
extern const unsigned int g_cFreeListBinMaxSize[kFreeListBinCount];

class CGraphicsHeapAllocator : public tSTD::CObject<CAllocator>
{
public:
    // Most descriptors the spare list keeps; one more recycled descriptor is destroyed.
    static constexpr unsigned int kMaxSpareCount = 33;

    class CBlockDesc : public tSTD::CObject<CAllocator>
    {
    public:
        // Not free, all four links pointing at the descriptor itself.
        CBlockDesc(void* address, unsigned int size);
        ~CBlockDesc() override = default;
        CBlockDesc(const CBlockDesc&) = delete;
        CBlockDesc& operator=(const CBlockDesc&) = delete;

        void* GetAddress() const { return m_Address; }
        unsigned int GetSize() const { return m_Size; }
        // 1 on a bin or the spare list, 0 while handed out (and in a sentinel).
        bool IsFree() const { return m_Free != 0; }

        // Link between two neighbours; the free-list form also sets the free flag.
        void AddHeapList(CBlockDesc* previous, CBlockDesc* next);
        void AddFreeList(CBlockDesc* previous, CBlockDesc* next);
        // Unlink, null the two links and return the former next neighbour; the free-list form
        // also clears the free flag.
        CBlockDesc* RemoveHeapList();
        CBlockDesc* RemoveFreeList();

    private:
        friend class CGraphicsHeapAllocator;

        uintptr_t Address() const { return reinterpret_cast<uintptr_t>(m_Address); }
        void SetAddress(uintptr_t address) { m_Address = reinterpret_cast<void*>(address); }

        void* m_Address; // all ones in a sentinel
        unsigned int m_Size;
        unsigned char m_Free = 0;
        CBlockDesc* m_pHeapPrevious;
        CBlockDesc* m_pHeapNext;
        CBlockDesc* m_pFreePrevious; // also the spare list's links
        CBlockDesc* m_pFreeNext;

        // Size index: the bin the block is filed in (the bin number in a bin sentinel); in a
        // run's first block its size as the tree's key, its tree links and the run's last
        // block, null elsewhere. What a tree walk reads lies together, apart from the fields
        // above, so a walk touches one cache line per node.
        unsigned int m_IndexKey = 0;
        unsigned char m_Bin = 0;
        // Whether the heap-list neighbours are free (0 for a sentinel neighbour). Kept by
        // plain stores whenever a neighbour changes, so Free decides its merge from the
        // block's own fields instead of waiting for both neighbours to be read.
        unsigned char m_PreviousFree = 0;
        unsigned char m_NextFree = 0;
        CBlockDesc* m_pIndexSmaller = nullptr;
        CBlockDesc* m_pIndexGreater = nullptr;
        CBlockDesc* m_pIndexParent = nullptr;
        CBlockDesc* m_pRunLast = nullptr;
    };

    // Makes the allocator over [base, base + size) by the object convention: 1 with allocator
    // set; 8 with allocator null when storage runs out.
    static RETVAL Create(void* base, unsigned int size, CGraphicsHeapAllocator*& allocator);
    static void Delete(CGraphicsHeapAllocator*& allocator);

    // The bin of a free block of the size: the largest i from 1 to 6 whose table entry is at
    // least the size, else 0.
    static unsigned int GetFreeListMaxIndex(unsigned int size);

    // Base, size, size used 0, no lists until Initialize.
    CGraphicsHeapAllocator(void* base, unsigned int size);
    // Destroys every descriptor: the blocks (handed out ones included), the sentinels, the
    // spares.
    ~CGraphicsHeapAllocator() override;
    CGraphicsHeapAllocator(const CGraphicsHeapAllocator&) = delete;
    CGraphicsHeapAllocator& operator=(const CGraphicsHeapAllocator&) = delete;

    // A block of at least size bytes, aligned to the alignment and, with a boundary, not
    // reaching a multiple of the boundary (a placement that would end on one moves to the
    // next multiple). 1 with block set; with block null: 0x10000 when nothing fits, 8 when no
    // descriptor for a gap can be had, 2 for an alignment that is not a power of two, a
    // boundary that is not a multiple of it, or an allocator never initialized. Only a
    // success changes anything.
    virtual RETVAL Allocate(unsigned int size, unsigned int alignment, unsigned int boundary,
                            CBlockDesc*& block);
    // Extends the range at its end by size bytes: 1; 2 when never initialized or when the
    // range would pass 32 bits; 8 without storage for the new block. The caller makes the new
    // addresses usable first.
    virtual RETVAL Grow(unsigned int size);
    // Turns the whole range back into one free block; handed-out descriptors end without
    // notice.
    virtual void Reset();
    // Makes the sentinels and one free block over the whole range, alone in bin 0: 1; 8 with
    // nothing made when storage runs out; 2 when already initialized.
    virtual RETVAL Initialize();

    // Gives a handed-out block back, merging it with its free neighbours. Null, and a
    // descriptor that is not handed out, are ignored; a block of another allocator is the
    // caller's error.
    void Free(CBlockDesc* block);
    void DebugPrint() const {}

    void* GetBaseAddress() const { return m_BaseAddress; }
    unsigned int GetSize() const { return m_Size; }
    unsigned int GetSizeUsed() const { return m_SizeUsed; }
    unsigned int GetSpareCount() const { return m_SpareCount; }

    // Walkers; null wherever a sentinel would be returned, for a null argument and for a bin
    // number of 7 or more.
    CBlockDesc* GetStartHeapList() const;
    CBlockDesc* GetEndHeapList() const;
    CBlockDesc* GetPreviousHeapBlock(const CBlockDesc* block) const;
    CBlockDesc* GetNextHeapBlock(const CBlockDesc* block) const;
    CBlockDesc* GetStartFreeList(unsigned int bin) const;
    CBlockDesc* GetEndFreeList(unsigned int bin) const;
    CBlockDesc* GetPreviousFreeBlock(const CBlockDesc* block) const;
    CBlockDesc* GetNextFreeBlock(const CBlockDesc* block) const;
    // The spare descriptors, most recently recycled first.
    CBlockDesc* GetStartSpareList() const;
    CBlockDesc* GetNextSpareBlock(const CBlockDesc* block) const;

    // Whether the allocator's own bookkeeping agrees with its lists: every bin's size index
    // (runs, their first and last blocks, tree order and priorities, parent links) and each
    // block's record of which neighbours are free. For tests and debugging; O(n log n).
    bool CheckIndexes() const;

protected:
    // For subclasses that place the range before Initialize.
    void SetRange(void* base, unsigned int size)
    {
        m_BaseAddress = base;
        m_Size = size;
    }

    // A descriptor for the address and size: the first spare one, else a new one (null when
    // storage runs out).
    CBlockDesc* CreateBlockDesc(void* address, unsigned int size);
    // Recycles a descriptor that is on no list: onto the spare list, or destroyed when it
    // already holds 33.
    void DeleteBlockDesc(CBlockDesc* block);
    void InsertHeapList(CBlockDesc* previous, CBlockDesc* block, CBlockDesc* next);
    // Unlinks from the heap list, then recycles.
    void RemoveHeapList(CBlockDesc* block);
    // Files a free block into the bin of its size.
    void InsertFreeList(CBlockDesc* block);
    // Files a block into the bin of the sentinel, with (low + high) / 2 as the midpoint.
    void InsertFreeList(CBlockDesc* block, CBlockDesc* sentinel, unsigned int low,
                        unsigned int high);
    // Takes a free block off its bin and clears its free flag.
    void RemoveFreeList(CBlockDesc* block);

private:
    // count descriptors, spares first, made before anything changes; false with nothing
    // taken when storage runs out.
    bool TakeDescriptors(unsigned int count, CBlockDesc** out);
    // Links a block as the only entry of bin 0.
    void LinkAloneInBinZero(CBlockDesc* block);
    bool IsBinSentinel(const CBlockDesc* block) const;
    // Record in a heap-list neighbour whether the block beside it is free; nothing for the
    // sentinel.
    void SetNextFree(CBlockDesc* block, bool free) const
    {
        if (block != m_pHeapList)
        {
            block->m_NextFree = free ? 1 : 0;
        }
    }
    void SetPreviousFree(CBlockDesc* block, bool free) const
    {
        if (block != m_pHeapList)
        {
            block->m_PreviousFree = free ? 1 : 0;
        }
    }
    bool CheckNeighbourFlags() const;

    // Size index of a bin (CGraphicsHeapAllocatorSizeIndex.cpp).
    // The run of the size, or null; successor := the run of the next larger size (null for
    // none), and *leaf := the last node visited, where a new run of the size is attached.
    CBlockDesc* IndexFind(unsigned int bin, unsigned int size, CBlockDesc*& successor,
                          CBlockDesc** leaf = nullptr) const;
    CBlockDesc* IndexLowerBound(unsigned int bin, unsigned int size) const;
    // A new run below the leaf IndexFind gave for its size (null in an empty tree).
    void IndexInsertRun(unsigned int bin, CBlockDesc* head, CBlockDesc* leaf);
    void IndexRemoveRun(unsigned int bin, CBlockDesc* head);
    void IndexReplaceHead(unsigned int bin, CBlockDesc* head, CBlockDesc* replacement);
    void IndexRotateUp(unsigned int bin, CBlockDesc* node);
    void IndexSetChild(unsigned int bin, CBlockDesc* parent, CBlockDesc* old,
                       CBlockDesc* replacement);
    bool CheckBinIndex(unsigned int bin) const;

    CBlockDesc* m_pHeapList = nullptr;
    CBlockDesc* m_pFreeList[kFreeListBinCount] = {};
    CBlockDesc* m_pSpareList = nullptr;
    unsigned int m_SpareCount = 0;
    void* m_BaseAddress;
    unsigned int m_Size;
    unsigned int m_SizeUsed = 0;
    CBlockDesc* m_pIndexRoot[kFreeListBinCount] = {};
};
} // namespace GHAL3D
