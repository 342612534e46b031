// Tests of the graphics heap allocator: placement under alignment and boundary, the bins and
// their filing order, merging and the spare descriptors, Grow and Reset, the walkers, bad
// requests, storage failures, and a seeded random run against a literal model of the
// allocator's rules. Every allocator call is followed by the invariant checker.
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CGraphicsHeapAllocator.h"
#include "support/AllocFailure.h"
#include "support/GraphicsHeapInvariants.h"

using namespace GHAL3D;
using Desc = CGraphicsHeapAllocator::CBlockDesc;
using gfxtest::AddressOf;
using gfxtest::HeapInvariantsHold;
using gfxtest::SnapshotHeap;

namespace
{
// An allocator whose every call is followed by the invariant checker.
class CheckedHeap
{
public:
    // EXPECT is used because a fatal assertion returns from the function and cannot be used in a
    // constructor. The base is passed as a bare number: the tests use 0, 0x4000 and others with no
    // memory behind them, so the allocator has to work on addresses without touching the range.
    CheckedHeap(uintptr_t base, unsigned int size)
    {
        EXPECT_EQ(CGraphicsHeapAllocator::Create(reinterpret_cast<void*>(base), size, m_p), 1u);
        Check();
    }
    ~CheckedHeap() { CGraphicsHeapAllocator::Delete(m_p); }
    // Copying is disabled because the wrapper owns the allocator, and two copies would each delete
    // it.
    CheckedHeap(const CheckedHeap&) = delete;
    CheckedHeap& operator=(const CheckedHeap&) = delete;

    // Calls made through this operator go straight to the allocator and are not followed by the
    // checker. The tests use it for getters, and in the storage-failure test for calls that run
    // while a failure is armed.
    CGraphicsHeapAllocator* operator->() const { return m_p; }
    CGraphicsHeapAllocator& operator*() const { return *m_p; }

    RETVAL Allocate(unsigned int size, unsigned int alignment, unsigned int boundary, Desc*& block)
    {
        const RETVAL result = m_p->Allocate(size, alignment, boundary, block);
        Check();
        return result;
    }
    // A block that must be handed out.
    Desc* Take(unsigned int size, unsigned int alignment = 1, unsigned int boundary = 0)
    {
        // The defaults, alignment 1 and boundary 0, leave the size unrounded and the placement
        // unrestricted, so blocks taken with them lie back to back. After a recorded failure null
        // is returned, since a value-returning function cannot use a fatal assertion.
        Desc* block = nullptr;
        EXPECT_EQ(Allocate(size, alignment, boundary, block), 1u) << "size " << size;
        return block;
    }
    void Free(Desc* block)
    {
        m_p->Free(block);
        Check();
    }
    RETVAL Grow(unsigned int size)
    {
        const RETVAL result = m_p->Grow(size);
        Check();
        return result;
    }
    void Reset()
    {
        m_p->Reset();
        Check();
    }
    void Check() const { EXPECT_TRUE(HeapInvariantsHold(*m_p)); }

    // The blocks of a bin as (address, size), smallest first.
    std::vector<std::pair<uintptr_t, unsigned int>> Bin(unsigned int bin) const
    {
        std::vector<std::pair<uintptr_t, unsigned int>> blocks;
        // The order is that of the free list itself, so blocks of equal size come out in the order
        // in which the filing rule placed them. Comparisons with Blocks therefore check the order
        // and not just the contents.
        for (Desc* block = m_p->GetStartFreeList(bin); block != nullptr;
             block = m_p->GetNextFreeBlock(block))
        {
            blocks.emplace_back(AddressOf(block), block->GetSize());
        }
        return blocks;
    }

private:
    CGraphicsHeapAllocator* m_p = nullptr;
};

typedef std::vector<std::pair<uintptr_t, unsigned int>> Blocks;
} // namespace

TEST(GraphicsHeapAllocator, BinsByTheirLargestSize)
{
    // A larger index means smaller blocks. A bin takes sizes up to its entry and above the entry
    // of the next bin, so bin 5 holds 65 to 128 and bin 0 whatever exceeds 2048.
    const unsigned int table[] = {0xFFFFFFFFu, 2048, 1024, 512, 256, 128, 64};
    for (unsigned int bin = 0; bin < kFreeListBinCount; ++bin)
    {
        EXPECT_EQ(g_cFreeListBinMaxSize[bin], table[bin]) << bin;
    }
    // The pairs sit on both sides of each limit: 128 is still bin 5, while 129 is already bin 4.
    // Size 0 falls into the smallest bin.
    const struct
    {
        unsigned int size;
        unsigned int bin;
    } cases[] = {{0, 6},    {1, 6},    {64, 6},   {65, 5},        {128, 5},        {129, 4},
                 {256, 4},  {257, 3},  {512, 3},  {513, 2},       {1024, 2},       {1025, 1},
                 {2048, 1}, {2049, 0}, {4096, 0}, {0x1000000, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(CGraphicsHeapAllocator::GetFreeListMaxIndex(c.size), c.bin) << c.size;
    }
}

TEST(GraphicsHeapAllocator, FreshAllocatorHandsOutItsFirstBlockAtTheBase)
{
    CheckedHeap heap(0, 0x1000000);
    EXPECT_EQ(heap->GetSizeUsed(), 0u);
    EXPECT_EQ(heap->GetSpareCount(), 0u);
    EXPECT_EQ(heap.Bin(0), (Blocks{{0, 0x1000000}}));

    // The size is rounded up to the alignment as well as the address, so 100 at alignment 64 takes
    // 128 bytes. From 0 the block ends at 128, inside the first 4096, so the boundary does not
    // move it.
    Desc* block = heap.Take(100, 64, 4096);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(AddressOf(block), 0u);
    EXPECT_EQ(block->GetSize(), 128u);
    EXPECT_FALSE(block->IsFree());
    EXPECT_EQ(heap->GetSizeUsed(), 128u);
    EXPECT_EQ(heap.Bin(0), (Blocks{{128, 0x1000000 - 128}}));
    // The heap list runs in address order over free and used blocks alike, so the handed-out block
    // comes first and the remaining free block is the last one.
    EXPECT_EQ(heap->GetStartHeapList(), block);
    EXPECT_EQ(heap->GetNextHeapBlock(block), heap->GetEndHeapList());
}

TEST(GraphicsHeapAllocator, APlacementEndingOnTheBoundaryMovesToIt)
{
    CheckedHeap heap(0, 8192);
    heap.Take(4000, 32); // leaves the free block 4000 to 8192 as the only candidate
    EXPECT_EQ(heap.Bin(0), (Blocks{{4000, 4192}}));

    // The end is exclusive in the boundary test: 4000 / 4096 is 0 but (4000 + 96) / 4096 is 1,
    // which counts as a crossing although the last byte lies below 4096. The start moves to 4096,
    // and the skipped 96 bytes become a free block of their own in bin 5.
    Desc* block = heap.Take(96, 32, 4096);
    EXPECT_EQ(AddressOf(block), 4096u);
    EXPECT_EQ(block->GetSize(), 96u);
    EXPECT_EQ(heap.Bin(5), (Blocks{{4000, 96}}));
    EXPECT_EQ(heap.Bin(0), (Blocks{{4192, 4000}}));

    // Ending below the boundary stays put.
    Desc* below = heap.Take(64, 32, 4096);
    // Bin 5 is searched before bin 0, so the 96-byte gap is found first. 4000 + 64 is 4064, still
    // below 4096, and the 32 bytes left over go to bin 6.
    EXPECT_EQ(AddressOf(below), 4000u);
    EXPECT_EQ(heap.Bin(6), (Blocks{{4064, 32}}));
    // 4192 + 4000 ends on 8192, so it would have to start at 8192: nothing fits, though the
    // same request without a boundary does.
    Desc* refused = nullptr;
    EXPECT_EQ(heap.Allocate(4000, 32, 4096, refused), 0x10000u);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(AddressOf(heap.Take(4000, 32, 0)), 4192u);
}

// At alignment 8 the three blocks take exactly 1000 bytes each, leaving a tail of 1096. A request
// of 1097 is rounded to 1104, more than either free block offers, and free space is not added up
// across blocks that do not touch.
TEST(GraphicsHeapAllocator, ARequestThatFitsNowhereChangesNothing)
{
    CheckedHeap heap(0x10000, 4096);
    Desc* a = heap.Take(1000, 8);
    Desc* b = heap.Take(1000, 8);
    heap.Take(1000, 8);
    heap.Free(a);
    const gfxtest::HeapSnapshot before = SnapshotHeap(*heap);

    Desc* block = reinterpret_cast<Desc*>(0x1); // nulled by the call
    EXPECT_EQ(heap.Allocate(1097, 8, 0, block), 0x10000u) << "1000 and 1096 are free, apart";
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(SnapshotHeap(*heap), before);

    // The next calls behave as if the failed one had not happened.
    heap.Free(b);
    // Freeing b joins it to a, giving 2000 bytes at the base. Both free blocks now lie in bin 1,
    // with the 1096-byte tail first as the smaller one, and the request for 1104 passes over it.
    EXPECT_EQ(heap.Bin(1), (Blocks{{0x10000 + 3000, 1096}, {0x10000, 2000}}));
    EXPECT_EQ(AddressOf(heap.Take(1097, 8)), 0x10000u);
}

TEST(GraphicsHeapAllocator, FreeMergesWithFreeNeighboursAndRecyclesTheirDescriptors)
{
    CheckedHeap heap(0, 0x10000);
    // With alignment 1 the five blocks lie at 0, 256, 512, 768 and 1024. Which descriptor survives
    // a merge depends on the free neighbours: the successor's if just that one is free, the
    // predecessor's if just that one is, and the freed block's own if both are.
    Desc* a = heap.Take(256);
    Desc* b = heap.Take(256);
    Desc* c = heap.Take(256);
    Desc* d = heap.Take(256);
    Desc* e = heap.Take(256); // keeps d's merge away from the tail

    heap.Free(b); // no free neighbour
    EXPECT_EQ(heap.Bin(4), (Blocks{{256, 256}}));
    heap.Free(a); // merges forward into b
    EXPECT_EQ(heap.Bin(3), (Blocks{{0, 512}}));
    EXPECT_EQ(heap->GetSpareCount(), 1u);
    EXPECT_EQ(heap->GetStartSpareList(), a);
    heap.Free(d); // alone again
    heap.Free(c); // both neighbours free: one block over a to d
    EXPECT_EQ(heap.Bin(2), (Blocks{{0, 1024}}));
    EXPECT_EQ(heap.Bin(3), Blocks{});
    EXPECT_EQ(heap.Bin(4), Blocks{});
    // c's descriptor took the whole run; its predecessor (b's, since a merged into it) went
    // to the spares first, then d's.
    EXPECT_EQ(heap->GetStartFreeList(2), c);
    EXPECT_EQ(heap->GetSpareCount(), 3u);
    // Spares are pushed at the front, so the list reads from the most recently retired descriptor
    // back to the oldest.
    EXPECT_EQ(heap->GetStartSpareList(), d);
    EXPECT_EQ(heap->GetNextSpareBlock(d), b);
    EXPECT_EQ(heap->GetNextSpareBlock(b), a);
    EXPECT_EQ(heap->GetSizeUsed(), 256u);
    // Block e has the 1024-byte run before it and the free tail behind it, so this is again a
    // merge on both sides, now reaching over the whole range.
    heap.Free(e); // everything merges back into one block
    EXPECT_EQ(heap.Bin(0), (Blocks{{0, 0x10000}}));
    EXPECT_EQ(heap->GetSizeUsed(), 0u);
}

TEST(GraphicsHeapAllocator, TheSpareListStopsAt33AndDestroysWhatComesBeyond)
{
    CheckedHeap heap(0, 0x10000);
    std::vector<Desc*> run;
    for (int i = 0; i < 40; ++i)
    {
        run.push_back(heap.Take(64));
    }
    Desc* x = heap.Take(64);
    Desc* middle = heap.Take(64);
    Desc* y = heap.Take(64);
    heap.Take(64); // the tail stays apart
    // The first block is filed alone, and the other 39 merge backwards, giving up one descriptor
    // each. 33 of these are kept as spares and the remaining 6 are destroyed.
    for (Desc* block : run)
    {
        heap.Free(block); // each after the first merges into its predecessor
    }
    EXPECT_EQ(heap->GetSpareCount(), 33u);

    heap.Free(x); // merges: one more recycled descriptor, destroyed
    EXPECT_EQ(heap->GetSpareCount(), 33u);
    // Block y has used blocks on both sides and is filed alone, without retiring a descriptor.
    // That leaves middle with a free neighbour on each side.
    heap.Free(y);
    const int64_t before = tSTD::AllocTest::Outstanding();
    heap.Free(middle); // both neighbours free: two descriptors, both destroyed
    EXPECT_EQ(heap->GetSpareCount(), 33u);
    // With the spare list full, the descriptors of both neighbours are destroyed, which shows as
    // two allocations fewer, while middle's own describes the merged block. That block covers 40 +
    // 3 blocks of 64 bytes, and block 43 keeps it apart from the tail.
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before - 2);
    EXPECT_EQ(heap.Bin(0), (Blocks{{0, 43 * 64}, {44 * 64, 0x10000 - 44 * 64}}));
}

// Two free blocks of one size filed one after the other: a size at most its bin's midpoint
// lands ahead of its equal (newest first), a larger one behind it (oldest first).
TEST(GraphicsHeapAllocator, EqualSizesAreOrderedByTheFilingRule)
{
    // The midpoint is half the sum of a bin's limit and the next bin's limit, such as (128 + 64) /
    // 2 = 96 for bin 5. The pairs take the midpoint itself and a size just above it. Sizes are
    // rounded to 8, so the 100 is filed as 104.
    const struct
    {
        unsigned int size;
        unsigned int bin;
        bool newestFirst;
    } cases[] = {
        {32, 6, true},   {48, 6, false},  {96, 5, true},    {100, 5, false},  {192, 4, true},
        {200, 4, false}, {384, 3, true},  {400, 3, false},  {600, 2, true},   {768, 2, true},
        {776, 2, false}, {1536, 1, true}, {1544, 1, false}, {4096, 0, false}, {2056, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        CheckedHeap heap(0, 0x40000);
        Desc* older = heap.Take(c.size, 8);
        // The 8-byte blocks stay in use and keep the two test blocks from merging with one another
        // or with the tail. Without them there would be no two equal blocks to put in order.
        heap.Take(8, 8);
        Desc* newer = heap.Take(c.size, 8);
        heap.Take(8, 8);
        const uintptr_t olderAddress = AddressOf(older);
        const uintptr_t newerAddress = AddressOf(newer);
        heap.Free(older);
        heap.Free(newer);
        const Blocks bin = heap.Bin(c.bin);
        // A lower bound, because for the bin 0 cases the free tail shares the bin. It is much
        // larger than the two blocks and comes third.
        ASSERT_GE(bin.size(), 2u);
        EXPECT_EQ(bin[0].first, c.newestFirst ? newerAddress : olderAddress);
        EXPECT_EQ(bin[1].first, c.newestFirst ? olderAddress : newerAddress);
        // The next request of the size takes the first of the two.
        EXPECT_EQ(AddressOf(heap.Take(c.size, 8)), bin[0].first);
    }
}

TEST(GraphicsHeapAllocator, TheSmallestBinWithRoomAndTheSmallestBlockThatFitsWin)
{
    CheckedHeap heap(0, 0x10000);
    std::vector<Desc*> blocks;
    for (unsigned int size : {3000u, 8u, 700u, 8u, 600u, 8u, 650u, 8u, 100u, 8u})
    {
        // Blocks at even positions are freed below, and the 8-byte ones between them stay in use
        // as separators, so that five free blocks of known sizes remain apart.
        blocks.push_back(heap.Take(size, 8));
    }
    for (unsigned int i = 0; i < blocks.size(); i += 2)
    {
        heap.Free(blocks[i]);
    }
    // Sizes rounded to 8: 3000 at 0, 704 at 3008, 600 at 3720, 656 at 4328, 104 at 4992.
    EXPECT_EQ(heap.Bin(2), (Blocks{{3720, 600}, {4328, 656}, {3008, 704}}));
    EXPECT_EQ(heap.Bin(5), (Blocks{{4992, 104}}));
    EXPECT_EQ(heap.Bin(0), (Blocks{{0, 3000}, {5104, 0x10000 - 5104}}));

    // 610 is rounded to 616, so the 600-byte block at the front of bin 2 is passed over and the
    // one of 656 is taken. Its remaining 40 bytes start at 4328 + 616 = 4944.
    EXPECT_EQ(AddressOf(heap.Take(610, 8)), 4328u) << "bin 2's smallest block of 616 or more";
    EXPECT_EQ(heap.Bin(6), (Blocks{{4944, 40}}));
    EXPECT_EQ(AddressOf(heap.Take(2100, 8)), 0u) << "bin 0's smallest block";
    // The 40-byte block in bin 6 is too small for the rounded 104, so the search goes on to bin 5,
    // where the block fits exactly and leaves no remainder.
    EXPECT_EQ(AddressOf(heap.Take(100, 8)), 4992u) << "bin 5 before the larger bins";
}

// A sufficient size alone does not make a block fit; the room has to be there after the start was
// rounded up. The search then goes on to larger bins and does not fail at the first unsuitable
// block.
TEST(GraphicsHeapAllocator, ABlockLargeEnoughButMisalignedIsPassedOver)
{
    CheckedHeap heap(0, 4096);
    heap.Take(8, 8);
    Desc* hole = heap.Take(72, 8); // 8 to 80
    heap.Take(8, 8);
    heap.Free(hole);
    // At 64 the 72-byte block has 16 bytes left: too few.
    Desc* block = heap.Take(64, 64);
    EXPECT_EQ(AddressOf(block), 128u);
    // The hole must still be in its bin, because trying a block does not take it off its list. The
    // tail begins at 88 and the aligned start is 128, hence the free gap of 40 bytes.
    EXPECT_EQ(heap.Bin(5), (Blocks{{8, 72}}));
    EXPECT_EQ(heap.Bin(6), (Blocks{{88, 40}})) << "the leading gap of the tail block";
    // Without the rounding the hole fits.
    EXPECT_EQ(AddressOf(heap.Take(64, 8)), 8u);
}

TEST(GraphicsHeapAllocator, ResetMakesOneFreeBlockOverTheWholeRange)
{
    CheckedHeap heap(0x4000, 0x8000);
    for (int i = 0; i < 60; ++i)
    {
        // Freeing every third block mixes free and used blocks, so Reset has to deal with both
        // kinds. The Desc pointers obtained here count for nothing after the reset, since one
        // block then covers the range.
        Desc* block = heap.Take(100 + 10 * i, 16);
        if (i % 3 == 0)
        {
            heap.Free(block);
        }
    }
    heap.Reset();
    EXPECT_EQ(heap->GetSizeUsed(), 0u);
    EXPECT_EQ(heap->GetSpareCount(), 33u) << "more than 33 descriptors were retired";
    EXPECT_EQ(heap.Bin(0), (Blocks{{0x4000, 0x8000}}));
    EXPECT_EQ(heap->GetStartHeapList(), heap->GetEndHeapList());
    // The range is exactly 0x8000 long and starts on a multiple of 0x4000, so the request takes it
    // whole without leaving a gap on either side.
    Desc* whole = heap.Take(0x8000, 0x4000);
    EXPECT_EQ(AddressOf(whole), 0x4000u);
    EXPECT_EQ(heap->GetSizeUsed(), 0x8000u);

    // A range too small for bin 0 sits there after a reset all the same.
    CheckedHeap small(0, 1000);
    // The block that covers a whole range goes to bin 0 without regard to its size. That is still
    // enough to find it, because the search runs through to bin 0. The remaining 990 bytes are
    // filed by size again, into bin 2.
    small.Take(100);
    small.Reset();
    EXPECT_EQ(small.Bin(0), (Blocks{{0, 1000}}));
    small.Take(10); // filed by size from then on
    EXPECT_EQ(small.Bin(2), (Blocks{{10, 990}}));
}

TEST(GraphicsHeapAllocator, GrowExtendsTheRangeAtItsEnd)
{
    CheckedHeap heap(0, 4096);
    // Growing by 0 succeeds without any change, and does so even before Initialize, as the bare
    // allocator below shows.
    EXPECT_EQ(heap.Grow(0), 1u);
    EXPECT_EQ(heap->GetSize(), 4096u);

    // The highest block free: it grows and is filed again.
    EXPECT_EQ(heap.Grow(4096), 1u);
    EXPECT_EQ(heap->GetSize(), 8192u);
    EXPECT_EQ(heap.Bin(0), (Blocks{{0, 8192}}));

    // The highest block handed out: a new free block behind it.
    heap.Take(8192);
    // A used block cannot be extended, so the added 100 bytes need a descriptor of their own and
    // are filed by their size.
    EXPECT_EQ(heap.Grow(100), 1u);
    EXPECT_EQ(heap.Bin(5), (Blocks{{8192, 100}}));
    EXPECT_EQ(heap->GetBaseAddress(), nullptr);

    // The range cannot pass 32 bits.
    EXPECT_EQ(heap.Grow(0xFFFFFFFFu - 8292 + 1), 2u);
    // The refused amount is one more than what still fits: 8292 plus it would be 2 to the power of
    // 32 and wrap to 0. The size must be unchanged by the refusal.
    EXPECT_EQ(heap->GetSize(), 8292u);

    // Never initialized: 2.
    CGraphicsHeapAllocator* bare = new CGraphicsHeapAllocator(nullptr, 4096);
    // The object was made with new and not through Create, so the test takes by hand the reference
    // that Delete gives up at the end.
    bare->Acquire();
    EXPECT_EQ(bare->Grow(0), 1u);
    EXPECT_EQ(bare->Grow(16), 2u);
    EXPECT_EQ(bare->GetSize(), 4096u);
    Desc* none = nullptr;
    EXPECT_EQ(bare->Allocate(16, 16, 0, none), 2u);
    // Without lists there is nothing to reset or free, so both calls return without effect, and
    // the list getters answer null.
    bare->Reset();
    bare->Free(nullptr);
    EXPECT_EQ(bare->GetStartHeapList(), nullptr);
    EXPECT_EQ(bare->GetStartFreeList(0), nullptr);
    CGraphicsHeapAllocator::Delete(bare);
}

TEST(GraphicsHeapAllocator, BadRequestsAreRefusedWithNothingTaken)
{
    CheckedHeap heap(0, 0x10000);
    const gfxtest::HeapSnapshot before = SnapshotHeap(*heap);
    // Two kinds of refusal are told apart: 2 for a malformed alignment or boundary, and 0x10000
    // for a well-formed request that has no room. Rounding 0xFFFFFFF0 up to 64 in 32 bits would
    // give 0, which would seem to fit anywhere, so the wrap has to be caught before the search.
    const struct
    {
        unsigned int size;
        unsigned int alignment;
        unsigned int boundary;
        RETVAL result;
    } cases[] = {
        {16, 0, 0, 2},                 // no alignment
        {16, 24, 0, 2},                // not a power of two
        {16, 64, 96, 2},               // boundary not a multiple of the alignment
        {0xFFFFFFF0u, 64, 0, 0x10000}, // rounding up would wrap
        {0x10001, 1, 0, 0x10000},      // larger than the range
    };
    for (const auto& c : cases)
    {
        Desc* block = nullptr;
        EXPECT_EQ(heap.Allocate(c.size, c.alignment, c.boundary, block), c.result) << c.size;
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(SnapshotHeap(*heap), before);
    }
    // Giving back null or a block that is not handed out changes nothing.
    Desc* block = heap.Take(64);
    heap.Free(block);
    // The first Free merged the block into the free tail, so its descriptor is now a spare but
    // still exists. A second Free on it has to be recognized by the block's state; otherwise the
    // used size would be reduced twice and the lists would be damaged.
    const gfxtest::HeapSnapshot freed = SnapshotHeap(*heap);
    heap.Free(block);
    heap.Free(nullptr);
    EXPECT_EQ(SnapshotHeap(*heap), freed);
}

TEST(GraphicsHeapAllocator, WalkersStopAtTheSentinels)
{
    CheckedHeap heap(0, 0x10000);
    // Freeing b between two used blocks leaves it alone in bin 5, so it is both the first and the
    // last entry there and has no free neighbours to walk to.
    Desc* a = heap.Take(100);
    Desc* b = heap.Take(100);
    Desc* c = heap.Take(100);
    heap.Free(b);
    EXPECT_EQ(heap->GetStartHeapList(), a);
    // At either end the walkers return null and do not hand out the sentinel, so a caller's loop
    // can simply run until null. They also accept null as their argument.
    EXPECT_EQ(heap->GetPreviousHeapBlock(a), nullptr);
    EXPECT_EQ(heap->GetNextHeapBlock(a), b);
    EXPECT_EQ(heap->GetPreviousHeapBlock(c), b);
    EXPECT_EQ(heap->GetNextHeapBlock(heap->GetEndHeapList()), nullptr);
    EXPECT_EQ(heap->GetNextHeapBlock(nullptr), nullptr);
    EXPECT_EQ(heap->GetPreviousHeapBlock(nullptr), nullptr);
    EXPECT_EQ(heap->GetStartFreeList(5), b);
    EXPECT_EQ(heap->GetEndFreeList(5), b);
    EXPECT_EQ(heap->GetPreviousFreeBlock(b), nullptr);
    EXPECT_EQ(heap->GetNextFreeBlock(b), nullptr);
    EXPECT_EQ(heap->GetNextFreeBlock(nullptr), nullptr);
    EXPECT_EQ(heap->GetPreviousFreeBlock(nullptr), nullptr);
    EXPECT_EQ(heap->GetStartFreeList(4), nullptr);
    // 7 is the first index past the seven bins. An index out of range is answered like an empty
    // bin.
    EXPECT_EQ(heap->GetStartFreeList(7), nullptr);
    EXPECT_EQ(heap->GetEndFreeList(99), nullptr);
    EXPECT_EQ(heap->GetStartSpareList(), nullptr);
}

// Descriptors are obtained before any list changes: every failure leaves the allocator as it
// was, and the same call succeeds afterwards.
TEST(GraphicsHeapAllocator, StorageFailuresLeaveTheHeapExactlyAsItWas)
{
    // The cases differ in how many new descriptors the call needs: two, two with one covered by a
    // spare, one for the gap behind the block, and one for the range added behind a used block.
    enum class Op
    {
        AllocateTwoGaps,
        AllocateTwoGapsOneSpare,
        AllocateTrailingGap,
        Grow
    };
    for (Op op :
         {Op::AllocateTwoGaps, Op::AllocateTwoGapsOneSpare, Op::AllocateTrailingGap, Op::Grow})
    {
        SCOPED_TRACE(static_cast<int>(op));
        const uint64_t failed = gfxtest::ForEachAllocationFailure(
            [op](gfxtest::AllocFailurePoint& point)
            {
                CheckedHeap heap(0, 0x10000);
                Desc* first = heap.Take(100, 8);
                Desc* second = heap.Take(100, 8);
                if (op == Op::AllocateTwoGapsOneSpare)
                {
                    heap.Free(first);
                    heap.Free(second); // merges: one spare
                    // Freeing the second block merged on both sides and retired two descriptors;
                    // the gap behind this 8-byte block takes one of them, which leaves one spare.
                    // The free tail now starts at 8, so a 4096-aligned request still has a gap in
                    // front.
                    heap.Take(8, 8);
                }
                if (op == Op::Grow)
                {
                    // The first two blocks take 104 bytes each after rounding, so this fills the
                    // range exactly. Grow then cannot extend a free tail and has to obtain a
                    // descriptor.
                    heap.Take(0x10000 - 208); // the highest block handed out
                }
                const gfxtest::HeapSnapshot before = SnapshotHeap(*heap);
                Desc* block = nullptr;
                // Armed after the setup and the snapshot, and disarmed before the next check, so
                // that just the allocator call under test can meet the failure.
                point.Arm();
                RETVAL result = 0;
                if (op == Op::Grow)
                {
                    // Called on the allocator itself and not through the wrapper, whose checker
                    // would otherwise run while the failure is still armed.
                    result = heap->Grow(4096);
                }
                else
                {
                    // 4096-aligned inside the tail block: gaps on both sides, or only behind.
                    const unsigned int alignment = op == Op::AllocateTrailingGap ? 8 : 4096;
                    // At alignment 4096 the size also becomes 4096, so the block lies at 4096 to
                    // 8192 with free space on both sides. At alignment 8 it starts right at the
                    // tail's beginning, and just the gap behind it needs a descriptor.
                    result = heap->Allocate(100, alignment, 0, block);
                }
                const bool fired = point.Disarm();
                heap.Check();
                if (fired)
                {
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(block, nullptr);
                    // The snapshot must match even when the first of two descriptors had been
                    // obtained before the second failed: nothing may have been linked, resized or
                    // counted by then.
                    EXPECT_EQ(SnapshotHeap(*heap), before);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                }
            });
        // The number of runs in which a failure was hit gives the storage requests of the call. At
        // least two for the case without spares proves that the second request was made to fail as
        // well; in the other cases one descriptor has to come from storage.
        EXPECT_GE(failed, op == Op::AllocateTwoGaps ? 2u : 1u);
    }
}

TEST(GraphicsHeapAllocator, InitializeWithoutStorageMakesNothing)
{
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            CGraphicsHeapAllocator* allocator = nullptr;
            point.Arm();
            const RETVAL result =
                CGraphicsHeapAllocator::Create(reinterpret_cast<void*>(0x1000), 4096, allocator);
            if (point.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(allocator, nullptr);
            }
            else
            {
                // A fatal assertion is possible here because the lambda returns nothing; it keeps
                // the invariant check from dereferencing null.
                ASSERT_EQ(result, 1u);
                EXPECT_TRUE(HeapInvariantsHold(*allocator));
            }
            CGraphicsHeapAllocator::Delete(allocator);
        });
    EXPECT_EQ(failed, 11u) << "the object, nine sentinels and the whole-range block";

    // Initialize itself failing leaves an allocator that was never initialized, and a later
    // Initialize succeeds.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            // The object is built before the failure is armed, so the failures fall on what
            // Initialize itself requests.
            CGraphicsHeapAllocator* allocator = new CGraphicsHeapAllocator(nullptr, 4096);
            allocator->Acquire();
            point.Arm();
            const RETVAL result = allocator->Initialize();
            if (point.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(allocator->GetStartHeapList(), nullptr);
                EXPECT_EQ(allocator->Grow(64), 2u);
                // Succeeds because the failed attempt left no lists behind. From here on both
                // branches have an initialized allocator, which is why the checks below apply to
                // either one.
                EXPECT_EQ(allocator->Initialize(), 1u);
            }
            EXPECT_TRUE(HeapInvariantsHold(*allocator));
            EXPECT_EQ(allocator->Initialize(), 2u) << "a second Initialize is refused";
            CGraphicsHeapAllocator::Delete(allocator);
        });
}

namespace
{
// The allocator's rules carried out literally on plain vectors: bins walked from the end the
// filing rule names, requests walked from each bin's smallest block. The random run compares
// the allocator with it after every call.
class ModelHeap
{
public:
    // The index of an entry in m_Blocks is the block's id, standing in for the descriptor pointer.
    // Ids stay valid because entries are appended and never removed; a block that was merged away
    // just drops out of the lists.
    struct Block
    {
        uintptr_t address;
        unsigned int size;
        bool free;
        // The bin the block was actually put in. It cannot be worked out again from the size,
        // because the block over the whole range goes to bin 0 even when it is small.
        unsigned int bin;
    };

    ModelHeap(uintptr_t base, unsigned int size) : m_Base(base), m_Size(size)
    {
        // Entered in bin 0 directly and not through File, which would choose the bin by size.
        m_Blocks.push_back({base, size, true, 0});
        m_Heap.push_back(0);
        m_Bins[0].push_back(0);
    }

    // The new block's id, or -1 when nothing fits.
    int Allocate(unsigned int size, unsigned int alignment, unsigned int boundary)
    {
        // Works for powers of two: size 100 at alignment 64 gives 163 with the low six bits
        // cleared, which is 128. The random run passes no other alignments.
        const unsigned int asize = (size + alignment - 1) & ~(alignment - 1);
        // Counts from bin 6 down to bin 0. Comparing before decrementing lets the unsigned counter
        // end at 0 without wrapping.
        for (unsigned int bin = kFreeListBinCount; bin-- > 0;)
        {
            const std::vector<int>& list = m_Bins[bin];
            // The last entry is the largest of its bin, so a look at it is enough to skip a bin in
            // which nothing can fit.
            if (list.empty() || m_Blocks[list.back()].size < asize)
            {
                continue;
            }
            for (int id : list)
            {
                const Block& b = m_Blocks[id];
                if (b.size < asize)
                {
                    continue;
                }
                uintptr_t start = RoundUp(b.address, alignment);
                // The end is exclusive, so a block that ends exactly on a boundary is moved too.
                // Rounding the block's own address up to the boundary keeps the alignment, since
                // the boundary is a multiple of it. The result is not tested again: a request
                // longer than the boundary starts on one and still reaches across the next.
                if (boundary != 0 && start / boundary != (start + asize) / boundary)
                {
                    start = RoundUp(b.address, boundary);
                }
                if (b.address + b.size >= start + asize)
                {
                    // The chosen block keeps its id and becomes the handed-out block, while the
                    // leftovers get new ids.
                    Place(id, start, asize);
                    return id;
                }
            }
        }
        return -1;
    }

    void Free(int id)
    {
        // Subtracted before any merging, because merging changes the size stored under the id.
        m_Used -= m_Blocks[id].size;
        const size_t at = HeapIndex(id);
        const int previous = at > 0 ? m_Heap[at - 1] : -1;
        const int next = at + 1 < m_Heap.size() ? m_Heap[at + 1] : -1;
        const bool previousFree = previous >= 0 && m_Blocks[previous].free;
        const bool nextFree = next >= 0 && m_Blocks[next].free;
        if (!previousFree && !nextFree)
        {
            File(id);
        }
        else if (!previousFree)
        {
            // A block has to leave its bin before it grows: its new size may belong to another
            // bin, and File would otherwise list the id twice. The successor takes over the freed
            // block's start and keeps its id.
            Unfile(next);
            m_Blocks[next].address = m_Blocks[id].address;
            m_Blocks[next].size += m_Blocks[id].size;
            File(next);
            m_Heap.erase(m_Heap.begin() + at);
        }
        else if (!nextFree)
        {
            // Here the predecessor keeps its address and id and simply becomes longer, so the
            // freed id is the one that leaves the heap list.
            Unfile(previous);
            m_Blocks[previous].size += m_Blocks[id].size;
            File(previous);
            m_Heap.erase(m_Heap.begin() + at);
        }
        else
        {
            Unfile(previous);
            Unfile(next);
            m_Blocks[id].address = m_Blocks[previous].address;
            m_Blocks[id].size += m_Blocks[previous].size + m_Blocks[next].size;
            File(id);
            // The later entry is erased first. Erasing the one before it would shift the rest down
            // by one, and at + 1 would then name the wrong block.
            m_Heap.erase(m_Heap.begin() + at + 1);
            m_Heap.erase(m_Heap.begin() + at - 1);
        }
    }

    void Grow(unsigned int size)
    {
        const int highest = m_Heap.back();
        if (m_Blocks[highest].free)
        {
            Unfile(highest);
            m_Blocks[highest].size += size;
            File(highest);
        }
        else
        {
            // The end address is computed before NewBlock appends to m_Blocks. The append may move
            // the vector's storage, after which h no longer refers to a valid element, so h must
            // not be read below this statement.
            const Block& h = m_Blocks[highest];
            m_Heap.push_back(NewBlock(h.address + h.size, size));
            File(m_Heap.back());
        }
        // Kept for Reset, which makes its one block as long as the range has become by then.
        m_Size += size;
    }

    void Reset()
    {
        // The highest block's id is reused for the whole range. The other entries stay in m_Blocks
        // but are on no list, so nothing reaches them any more.
        const int highest = m_Heap.back();
        for (std::vector<int>& bin : m_Bins)
        {
            bin.clear();
        }
        m_Heap.assign(1, highest);
        m_Blocks[highest] = {m_Base, m_Size, true, 0};
        m_Bins[0].push_back(highest);
        m_Used = 0;
    }

    const std::vector<int>& Heap() const { return m_Heap; }
    const std::vector<int>& Bin(unsigned int bin) const { return m_Bins[bin]; }
    const Block& BlockOf(int id) const { return m_Blocks[id]; }
    unsigned int Used() const { return m_Used; }

private:
    static uintptr_t RoundUp(uintptr_t value, uintptr_t multiple)
    {
        // Uses division and not a bit mask, so it also holds for a multiple that is not a power of
        // two. RoundUp(4000, 4096) is 8095 / 4096 * 4096, which is 4096.
        return (value + multiple - 1) / multiple * multiple;
    }

    int NewBlock(uintptr_t address, unsigned int size)
    {
        // The new block counts as used until File puts it in a bin. It is on no list yet; the
        // caller has to enter it in the heap list.
        m_Blocks.push_back({address, size, false, 0});
        return static_cast<int>(m_Blocks.size() - 1);
    }

    size_t HeapIndex(int id) const
    {
        for (size_t i = 0; i < m_Heap.size(); ++i)
        {
            if (m_Heap[i] == id)
            {
                return i;
            }
        }
        // Records a failure that does not return, since this function has to yield a value. The 0
        // is a placeholder that keeps the caller's index inside the list.
        ADD_FAILURE() << "block " << id << " is not on the model's heap list";
        return 0;
    }

    void File(int id)
    {
        Block& b = m_Blocks[id];
        const unsigned int bin = CGraphicsHeapAllocator::GetFreeListMaxIndex(b.size);
        const unsigned int next = bin + 1 < kFreeListBinCount ? g_cFreeListBinMaxSize[bin + 1] : 0;
        // For bin 6 the lower limit is 0, so the midpoint is 32. For bin 0 the 32-bit sum wraps:
        // 0xFFFFFFFF + 2048 becomes 2047 and the midpoint 1023. Sizes filed there are above 2048,
        // so bin 0 is walked from its large end, as the 4096 and 2056 cases of the filing test
        // expect.
        const unsigned int midpoint = (g_cFreeListBinMaxSize[bin] + next) / 2;
        std::vector<int>& list = m_Bins[bin];
        size_t at = 0;
        if (b.size <= midpoint)
        {
            // Stops at the first block that is not smaller, so the new block lands ahead of blocks
            // of its own size.
            while (at < list.size() && m_Blocks[list[at]].size < b.size)
            {
                ++at;
            }
        }
        else
        {
            at = list.size();
            // Coming from the large end, it stops behind the first block that is not larger, so
            // the new block lands after its equals. Both walks keep the bin sorted by size; they
            // differ just in where a tie goes.
            while (at > 0 && m_Blocks[list[at - 1]].size > b.size)
            {
                --at;
            }
        }
        list.insert(list.begin() + at, id);
        b.free = true;
        b.bin = bin;
    }

    void Unfile(int id)
    {
        // Goes to the recorded bin and looks for the id, so it finds the block whatever its size
        // is. The block is left marked as used, and a caller that wants it free has to file it
        // again.
        std::vector<int>& list = m_Bins[m_Blocks[id].bin];
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i] == id)
            {
                list.erase(list.begin() + i);
                break;
            }
        }
        m_Blocks[id].free = false;
    }

    void Place(int id, uintptr_t start, unsigned int asize)
    {
        // A copy and not a reference, because NewBlock appends to m_Blocks and may move its
        // storage.
        const Block chosen = m_Blocks[id];
        size_t at = HeapIndex(id);
        if (start != chosen.address)
        {
            const int gap =
                NewBlock(chosen.address, static_cast<unsigned int>(start - chosen.address));
            m_Heap.insert(m_Heap.begin() + at, gap);
            // The gap was inserted in front of the chosen block, which therefore moved up one
            // place. Without this step the gap behind it would be inserted before it and the list
            // would lose its address order.
            ++at;
            File(gap);
        }
        const uintptr_t end = chosen.address + chosen.size;
        if (end != start + asize)
        {
            // For a block of 4192 bytes at 4000, a start of 4096 and a size of 96, the leading gap
            // is 96 bytes at 4000 and this one 4000 bytes at 4192. It is filed second, which
            // decides the order when both gaps have the same size.
            const int gap = NewBlock(start + asize, static_cast<unsigned int>(end - start - asize));
            m_Heap.insert(m_Heap.begin() + at + 1, gap);
            File(gap);
        }
        // The chosen block is changed after both gaps are filed, because File compares against the
        // sizes of the blocks still in the bin. Shrinking it earlier would leave the bin unsorted
        // during that comparison.
        Unfile(id);
        m_Blocks[id].address = start;
        m_Blocks[id].size = asize;
        m_Used += asize;
    }

    uintptr_t m_Base;
    unsigned int m_Size;
    unsigned int m_Used = 0;
    std::vector<Block> m_Blocks;
    // Ids in address order, free and used blocks together. Neighbours in this list are neighbours
    // in the range, which the merging in Free depends on.
    std::vector<int> m_Heap;
    // Ids of the free blocks, ascending by size in each bin.
    std::vector<int> m_Bins[kFreeListBinCount];
};

::testing::AssertionResult SameAsModel(const CGraphicsHeapAllocator& heap, const ModelHeap& model)
{
    // Blocks are compared by address, size and state, not by identity, so the model need not know
    // which descriptor stands for which id.
    std::vector<std::tuple<uintptr_t, unsigned int, bool>> real, expected;
    for (Desc* block = heap.GetStartHeapList(); block != nullptr;
         block = heap.GetNextHeapBlock(block))
    {
        real.emplace_back(AddressOf(block), block->GetSize(), block->IsFree());
    }
    for (int id : model.Heap())
    {
        const ModelHeap::Block& b = model.BlockOf(id);
        expected.emplace_back(b.address, b.size, b.free);
    }
    if (real != expected)
    {
        return ::testing::AssertionFailure() << "heap lists differ";
    }
    for (unsigned int bin = 0; bin < kFreeListBinCount; ++bin)
    {
        // The bins are compared as sequences. Two blocks of equal size in exchanged order count as
        // a difference, because the next request of that size would then get another address.
        std::vector<uintptr_t> realBin, expectedBin;
        for (Desc* block = heap.GetStartFreeList(bin); block != nullptr;
             block = heap.GetNextFreeBlock(block))
        {
            realBin.push_back(AddressOf(block));
        }
        for (int id : model.Bin(bin))
        {
            expectedBin.push_back(model.BlockOf(id).address);
        }
        if (realBin != expectedBin)
        {
            return ::testing::AssertionFailure() << "bin " << bin << " differs";
        }
    }
    if (heap.GetSizeUsed() != model.Used())
    {
        return ::testing::AssertionFailure() << "size used differs";
    }
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(GraphicsHeapAllocator, RandomRunMatchesTheRulesAndKeepsTheInvariants)
{
    constexpr uintptr_t kBase = 0x30000;
    constexpr unsigned int kInitialSize = 0x8000;
    constexpr unsigned int kMaxSize = 0x20000;
    constexpr int kSteps = 5000;
    // With a fixed seed the run is repeatable. The output of mt19937 is laid down by the standard
    // and the remainder is taken directly, whereas the results of the library's distributions may
    // differ between implementations.
    std::mt19937 random(20240611u);
    auto below = [&random](unsigned int n) { return static_cast<unsigned int>(random() % n); };

    CheckedHeap heap(kBase, kInitialSize);
    ModelHeap model(kBase, kInitialSize);
    // Pairs each handed-out descriptor with the model's id for the same block, so both sides can
    // be told to free the same one.
    std::vector<std::pair<Desc*, int>> live;
    unsigned int failures = 0;
    unsigned int merges = 0;
    unsigned int grows = 0;
    unsigned int resets = 0;
    for (int step = 0; step < kSteps; ++step)
    {
        SCOPED_TRACE(step);
        // Out of 1000 steps about 550 allocate, 380 free, 68 grow and 2 reset. While nothing is
        // handed out, the share for freeing falls through to growing.
        const unsigned int action = below(1000);
        if (action < 550)
        {
            // Sizes fall in three groups, 1 to 200, 200 to 2099 and 2100 to 9099, so that small
            // and large bins are both used and larger requests run out of room.
            const unsigned int kind = below(10);
            const unsigned int size = kind < 6   ? 1 + below(200)
                                      : kind < 9 ? 200 + below(1900)
                                                 : 2100 + below(7000);
            const unsigned int alignment = 1u << (below(4) == 0 ? below(13) : below(7));
            const unsigned int choice = below(4);
            // Half of the requests have no boundary; the others get 4096 or 8192. Taking the
            // larger of alignment and 4096 keeps the boundary a multiple of the alignment, since
            // both are powers of two.
            const unsigned int boundary =
                choice < 2 ? 0 : (alignment > 4096 ? alignment : 4096) << (choice - 2);
            Desc* block = nullptr;
            const RETVAL result = heap.Allocate(size, alignment, boundary, block);
            const int id = model.Allocate(size, alignment, boundary);
            // Fatal, because after one differing answer the two sides hold different blocks, and
            // later mismatches would say nothing about the cause.
            ASSERT_EQ(result, id >= 0 ? 1u : 0x10000u);
            if (id >= 0)
            {
                ASSERT_EQ(AddressOf(block), model.BlockOf(id).address);
                live.emplace_back(block, id);
            }
            else
            {
                ++failures;
            }
        }
        else if (action < 930 && !live.empty())
        {
            const unsigned int i = below(static_cast<unsigned int>(live.size()));
            const unsigned int spares = heap->GetSpareCount();
            heap.Free(live[i].first);
            model.Free(live[i].second);
            // A merge shows as a change in the number of spares. Once the list holds its 33,
            // retired descriptors are destroyed and the count stays, so merges is a lower bound.
            merges += heap->GetSpareCount() != spares ? 1 : 0;
            // Overwriting the entry with the last one removes it without shifting the others; the
            // order in live has no meaning.
            live[i] = live.back();
            live.pop_back();
        }
        else if (action < 998)
        {
            const unsigned int size = below(3) == 0 ? 0 : 1 + below(4096);
            // Keeps the range from passing 0x20000. A reset does not shrink it again, so growing
            // stops for good once little room is left.
            if (heap->GetSize() + size > kMaxSize)
            {
                continue;
            }
            ASSERT_EQ(heap.Grow(size), 1u);
            // The model has no case for 0: behind a used block it would add an empty block,
            // whereas the allocator's Grow leaves everything as it is.
            if (size != 0)
            {
                model.Grow(size);
                ++grows;
            }
        }
        else
        {
            heap.Reset();
            model.Reset();
            // The reset took back the handed-out blocks, so the stored descriptors must not be
            // freed afterwards.
            live.clear();
            ++resets;
        }
        // The wrapper's own check records a failure but lets the run go on. This one ends it at
        // the first step that breaks an invariant, with the step number in the trace.
        ASSERT_TRUE(HeapInvariantsHold(*heap));
        ASSERT_TRUE(SameAsModel(*heap, model));
    }
    // The run went through every path.
    EXPECT_GT(failures, 50u);
    EXPECT_GT(merges, 100u);
    // Growing from 0x8000 to 0x20000 adds 98304 bytes in steps of at most 4096, so at least 24
    // steps are needed to use up the allowance.
    EXPECT_GT(grows, 20u);
    EXPECT_GT(resets, 2u);
}
