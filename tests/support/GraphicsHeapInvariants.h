// GraphicsHeapInvariants.h: the invariant checker and the state snapshot of a graphics heap
// allocator, for every test that drives one (directly or under a heap manager).
//
// HeapInvariantsHold checks, from the outside through the walkers:
// - the heap list partitions [base, base + size) into consecutive blocks;
// - every free block sits in exactly one bin, the bin of its size (the single block over the
//   whole range may sit in bin 0 whatever its size), each bin in ascending size;
// - no two free blocks are heap-list neighbours;
// - the spare list holds at most 33 descriptors, none on the heap list, all flagged free, and
//   as many as the spare count says;
// - the size used is the sum of the handed-out sizes;
// - the allocator's own size index and neighbour flags agree with its lists.
// SnapshotHeap records everything a caller can see (descriptors by identity, in order), so
// two snapshots compare equal exactly when nothing changed.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CGraphicsHeapAllocator.h"

namespace gfxtest
{
struct HeapBlockRecord
{
    const void* descriptor;
    uintptr_t address;
    unsigned int size;
    bool free;
    bool operator==(const HeapBlockRecord& other) const
    {
        return descriptor == other.descriptor && address == other.address && size == other.size &&
               free == other.free;
    }
};

struct HeapSnapshot
{
    std::vector<HeapBlockRecord> heap;
    std::vector<const void*> bins[GHAL3D::kFreeListBinCount];
    std::vector<const void*> spares;
    uintptr_t base = 0;
    unsigned int size = 0;
    unsigned int sizeUsed = 0;
    unsigned int spareCount = 0;
    bool operator==(const HeapSnapshot& other) const
    {
        for (unsigned int bin = 0; bin < GHAL3D::kFreeListBinCount; ++bin)
        {
            if (bins[bin] != other.bins[bin])
            {
                return false;
            }
        }
        return heap == other.heap && spares == other.spares && base == other.base &&
               size == other.size && sizeUsed == other.sizeUsed && spareCount == other.spareCount;
    }
};

inline uintptr_t AddressOf(const GHAL3D::CGraphicsHeapAllocator::CBlockDesc* block)
{
    return reinterpret_cast<uintptr_t>(block->GetAddress());
}

inline HeapSnapshot SnapshotHeap(const GHAL3D::CGraphicsHeapAllocator& allocator)
{
    HeapSnapshot snapshot;
    for (auto* block = allocator.GetStartHeapList(); block != nullptr;
         block = allocator.GetNextHeapBlock(block))
    {
        snapshot.heap.push_back({block, AddressOf(block), block->GetSize(), block->IsFree()});
    }
    for (unsigned int bin = 0; bin < GHAL3D::kFreeListBinCount; ++bin)
    {
        for (auto* block = allocator.GetStartFreeList(bin); block != nullptr;
             block = allocator.GetNextFreeBlock(block))
        {
            snapshot.bins[bin].push_back(block);
        }
    }
    for (auto* spare = allocator.GetStartSpareList(); spare != nullptr;
         spare = allocator.GetNextSpareBlock(spare))
    {
        snapshot.spares.push_back(spare);
    }
    snapshot.base = reinterpret_cast<uintptr_t>(allocator.GetBaseAddress());
    snapshot.size = allocator.GetSize();
    snapshot.sizeUsed = allocator.GetSizeUsed();
    snapshot.spareCount = allocator.GetSpareCount();
    return snapshot;
}

inline ::testing::AssertionResult
HeapInvariantsHold(const GHAL3D::CGraphicsHeapAllocator& allocator)
{
    using Desc = GHAL3D::CGraphicsHeapAllocator::CBlockDesc;
    const uintptr_t base = reinterpret_cast<uintptr_t>(allocator.GetBaseAddress());
    const uint64_t end = uint64_t(base) + allocator.GetSize();
    std::ostringstream why;

    std::map<const Desc*, unsigned int> onHeap; // position in the heap list
    uint64_t expected = base;
    uint64_t used = 0;
    bool previousFree = false;
    unsigned int position = 0;
    for (const Desc* block = allocator.GetStartHeapList(); block != nullptr;
         block = allocator.GetNextHeapBlock(block), ++position)
    {
        if (AddressOf(block) != expected)
        {
            why << "block " << position << " starts at " << AddressOf(block) << ", expected "
                << expected;
            return ::testing::AssertionFailure() << why.str();
        }
        if (block->IsFree() && previousFree)
        {
            why << "blocks " << position - 1 << " and " << position << " are free neighbours";
            return ::testing::AssertionFailure() << why.str();
        }
        previousFree = block->IsFree();
        used += block->IsFree() ? 0 : block->GetSize();
        expected += block->GetSize();
        onHeap[block] = position;
    }
    if (onHeap.empty() || expected != end)
    {
        why << "the heap list ends at " << expected << ", the range at " << end;
        return ::testing::AssertionFailure() << why.str();
    }
    if (used != allocator.GetSizeUsed())
    {
        why << "size used " << allocator.GetSizeUsed() << ", handed-out sizes sum to " << used;
        return ::testing::AssertionFailure() << why.str();
    }

    std::map<const Desc*, unsigned int> inBin;
    for (unsigned int bin = 0; bin < GHAL3D::kFreeListBinCount; ++bin)
    {
        unsigned int previousSize = 0;
        for (const Desc* block = allocator.GetStartFreeList(bin); block != nullptr;
             block = allocator.GetNextFreeBlock(block))
        {
            const bool wholeRange = onHeap.size() == 1 && AddressOf(block) == base &&
                                    block->GetSize() == allocator.GetSize();
            const bool rightBin =
                GHAL3D::CGraphicsHeapAllocator::GetFreeListMaxIndex(block->GetSize()) == bin ||
                (bin == 0 && wholeRange);
            if (!block->IsFree() || onHeap.count(block) == 0 || !rightBin ||
                inBin.count(block) != 0 || block->GetSize() < previousSize)
            {
                why << "bin " << bin << " holds a block of size " << block->GetSize() << " at "
                    << AddressOf(block) << " out of place";
                return ::testing::AssertionFailure() << why.str();
            }
            previousSize = block->GetSize();
            inBin[block] = bin;
        }
    }
    for (const auto& entry : onHeap)
    {
        if (entry.first->IsFree() && inBin.count(entry.first) == 0)
        {
            why << "free block " << entry.second << " is in no bin";
            return ::testing::AssertionFailure() << why.str();
        }
    }

    unsigned int spares = 0;
    for (const Desc* spare = allocator.GetStartSpareList(); spare != nullptr;
         spare = allocator.GetNextSpareBlock(spare))
    {
        if (onHeap.count(spare) != 0 || !spare->IsFree() || ++spares > 33)
        {
            return ::testing::AssertionFailure() << "spare list broken at descriptor " << spares;
        }
    }
    if (spares != allocator.GetSpareCount())
    {
        return ::testing::AssertionFailure()
               << "spare count " << allocator.GetSpareCount() << ", list holds " << spares;
    }
    if (!allocator.CheckIndexes())
    {
        return ::testing::AssertionFailure()
               << "the size index or the neighbour flags disagree with the lists";
    }
    return ::testing::AssertionSuccess();
}
} // namespace gfxtest
