// Tests of the indirect-state heap allocator (its range behind the reserved bytes, the
// cacheline marks and the flush they cause, reset, growth, heaps too small to hold anything)
// and of the indirect-state linear allocator, each under allocation failure.
#include <cstdint>

#include <gtest/gtest.h>

#include "GHAL3D/api/CIndirectStateHeapAllocator.h"
#include "GHAL3D/api/CIndirectStateLinearAllocator.h"
#include "support/AllocFailure.h"
#include "support/GraphicsHeapInvariants.h"
#include "support/IndirectStateDoubles.h"

using namespace GHAL3D;
using Block = CGraphicsHeapAllocator::CBlockDesc;

namespace
{
uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// The reverse of Address. With a null base the allocator's addresses are offsets in the form of
// pointers, so a block descriptor can be put on chosen lines from a plain number; the tests do not
// read through these pointers.
void* At(uintptr_t address)
{
    return reinterpret_cast<void*>(address);
}

// A manager that only counts flushes (no cache, no heaps).
struct FlushCounter
{
    gfxtest::TestIndirectStateMemoryManager* p;
    FlushCounter() : p(new gfxtest::TestIndirectStateMemoryManager(nullptr)) { p->Acquire(); }
    ~FlushCounter() { p->Release(); }
    FlushCounter(const FlushCounter&) = delete;
    FlushCounter& operator=(const FlushCounter&) = delete;
};

// Create writes its result straight into p and the destructor passes p to Delete, so an ASSERT
// that leaves a test early still frees the allocator. After a refused Create, Delete is called
// with null.
struct OwnedAllocator
{
    CIndirectStateHeapAllocator* p = nullptr;
    OwnedAllocator() = default;
    OwnedAllocator(const OwnedAllocator&) = delete;
    OwnedAllocator& operator=(const OwnedAllocator&) = delete;
    ~OwnedAllocator() { CIndirectStateHeapAllocator::Delete(p); }
    CIndirectStateHeapAllocator* operator->() const { return p; }
};

// The words of the array, as far as its size.
std::vector<unsigned int> Marks(const CIndirectStateHeapAllocator& allocator)
{
    std::vector<unsigned int> words;
    const auto& array = allocator.GetCachelineArray();
    for (unsigned int w = 0; w < array.GetSize(); ++w)
    {
        words.push_back(array.GetElement(w));
    }
    return words;
}

bool NoMarks(const CIndirectStateHeapAllocator& allocator)
{
    // An array of size 0 has no marks either: the loop does not run and the result is true.
    for (unsigned int word : Marks(allocator))
    {
        if (word != 0)
        {
            return false;
        }
    }
    return true;
}

struct HeapAllocatorTest : ::testing::Test
{
    void Make(unsigned int heapSize)
    {
        ASSERT_EQ(CIndirectStateHeapAllocator::Create(nullptr, heapSize, flushes.p, allocator.p),
                  1u);
    }
    Block* Take(unsigned int size, unsigned int alignment)
    {
        // The pointer starts as null and is returned even if the allocation failed, so callers
        // check it before use. Checking the invariants after each allocation made here ties a
        // broken block list to the call that broke it.
        Block* block = nullptr;
        EXPECT_EQ(allocator->Allocate(size, alignment, block), 1u);
        EXPECT_TRUE(gfxtest::HeapInvariantsHold(*allocator.p));
        return block;
    }
    // Members are destroyed in reverse order, so the allocator goes first, while the manager it
    // was given still has its reference. With the two lines swapped, the manager would be released
    // before the allocator that points at it.
    FlushCounter flushes;
    OwnedAllocator allocator;
};
} // namespace

TEST_F(HeapAllocatorTest, TheRangeStartsBehindTheReservedBytesWithOneBitPerLine)
{
    Make(0x40000);
    EXPECT_EQ(allocator->GetRefCount(), 1u);
    EXPECT_EQ(allocator->Manager(), flushes.p);
    EXPECT_EQ(Address(allocator->GetBaseAddress()), 64u);
    EXPECT_EQ(allocator->GetSize(), 0x40000u - 64);
    // One bit stands for 64 bytes: 0x40000 / 64 = 4096 lines, and 4096 / 32 = 128 words. The
    // reserved bytes come off the size of the range, but not off the number of lines.
    EXPECT_EQ(allocator->GetCachelineArray().GetSize(), 128u);
    EXPECT_TRUE(NoMarks(*allocator.p));
    Block* first = Take(16, 16);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Address(first->GetAddress()), 64u) << "offsets from the heap's start";

    // With a real base the range follows it.
    alignas(64) static unsigned char heap[4096];
    OwnedAllocator placed;
    ASSERT_EQ(CIndirectStateHeapAllocator::Create(heap, sizeof(heap), nullptr, placed.p), 1u);
    EXPECT_EQ(placed->GetBaseAddress(), heap + 64);
    EXPECT_EQ(placed->GetSize(), 4096u - 64);
    EXPECT_EQ(placed->GetCachelineArray().GetSize(), 2u) << "64 lines round up to two words";
}

// A 64-byte block at offset 0 covers lines 0 and 1; a 64-byte block allocated at offset 64
// then touches line 1.
TEST_F(HeapAllocatorTest, ANewBlockOnAMarkedLineFlushesOnceAndClearsEveryMark)
{
    Make(0x40000);
    Block* first = Take(64, 64);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(Address(first->GetAddress()), 64u);
    allocator->SetBlockActive(first);
    EXPECT_EQ(Marks(*allocator.p)[0], 0x3u);
    EXPECT_TRUE(allocator->IsCachelineActive(first));
    // A descriptor on the stack that the allocator did not hand out: marking needs just an address
    // and a size. Its offset is 64 * 5 = 320, so bits 5 and 6 (0x60) join the 0x3 already there
    // and give 0x63.
    Block far(At(64 + 64 * 5), 64);
    allocator->SetBlockActive(&far); // lines 5 and 6
    EXPECT_EQ(Marks(*allocator.p)[0], 0x63u);

    Block* second = Take(64, 64);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Address(second->GetAddress()), 128u);
    EXPECT_EQ(flushes.p->flushes, 1u);
    EXPECT_TRUE(NoMarks(*allocator.p)) << "the whole array starts afresh";
    EXPECT_FALSE(allocator->IsCachelineActive(first));
}

TEST_F(HeapAllocatorTest, ABlockOffTheMarkedLinesChangesNothing)
{
    Make(0x40000);
    Block* first = Take(64, 64);
    ASSERT_NE(first, nullptr);
    allocator->SetBlockActive(first); // lines 0 and 1
    Block* gap = Take(64, 64);        // offset 64: line 1, flushes
    ASSERT_NE(gap, nullptr);
    ASSERT_EQ(flushes.p->flushes, 1u);
    // The flush for gap wiped the marks, so first is marked again: the comparisons below need an
    // array with something in it, or an unwanted clear would go unnoticed.
    allocator->SetBlockActive(first);
    const std::vector<unsigned int> marks = Marks(*allocator.p);
    Block* third = Take(256, 256); // at 256, 192 past the base: lines 3 to 7
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(Address(third->GetAddress()), 256u);
    EXPECT_EQ(flushes.p->flushes, 1u);
    EXPECT_EQ(Marks(*allocator.p), marks);

    // A failed allocation leaves the marks alone too.
    Block* none = reinterpret_cast<Block*>(1);
    // The request is twice the size of the whole heap. The output pointer starts as a non-null
    // value, so the null check below proves that a refused Allocate writes it.
    EXPECT_EQ(allocator->Allocate(0x80000, 64, none), RETVAL_HEAP_FULL);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(flushes.p->flushes, 1u);
    EXPECT_EQ(Marks(*allocator.p), marks);
}

// Line ranges: one line more than the last byte needs, within a word and across words.
TEST_F(HeapAllocatorTest, TheLinesOfARangeAreMarkedAndTestedWordByWord)
{
    Make(0x40000);
    struct Case
    {
        uintptr_t offset; // from the base address
        unsigned int size;
        std::vector<unsigned int> words; // from word 0
    };
    const Case cases[] = {
        {0, 64, {0x00000003}},
        {0, 100, {0x00000007}},
        {0, 1, {0x00000003}},
        {64 * 31, 64, {0x80000000, 0x00000001}},
        {64 * 30, 1, {0xC0000000}},
        {64 * 3, 64 * 70, {0xFFFFFFF8, 0xFFFFFFFF, 0x000003FF}},
        {64 * 32 * 2 + 64 * 4, 0, {0, 0, 0x00000010}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + " size " + std::to_string(c.size));
        allocator->ClearCachelineArray();
        Block block(At(64 + c.offset), c.size);
        EXPECT_FALSE(allocator->IsCachelineActive(&block));
        allocator->SetBlockActive(&block);
        const std::vector<unsigned int> marks = Marks(*allocator.p);
        for (unsigned int w = 0; w < c.words.size(); ++w)
        {
            EXPECT_EQ(marks[w], c.words[w]) << "word " << w;
        }
        // The words after the expected ones must stay 0, which catches a range that runs on too
        // far. ASSERT stops at the first wrong word instead of reporting over a hundred.
        for (unsigned int w = static_cast<unsigned int>(c.words.size()); w < marks.size(); ++w)
        {
            ASSERT_EQ(marks[w], 0u) << "word " << w;
        }
        EXPECT_TRUE(allocator->IsCachelineActive(&block));
    }
    // Marks are ORed in, and a neighbour that touches none of them is not active.
    allocator->ClearCachelineArray();
    Block low(At(64), 64);
    Block high(At(64 + 64 * 8), 64);
    allocator->SetBlockActive(&low);
    allocator->SetBlockActive(&high);
    EXPECT_EQ(Marks(*allocator.p)[0], 0x303u);
    Block between(At(64 + 64 * 3), 64 * 3); // lines 3 to 6
    EXPECT_FALSE(allocator->IsCachelineActive(&between));
    Block touching(At(64 + 64 * 3), 64 * 4 + 1); // lines 3 to 8
    EXPECT_TRUE(allocator->IsCachelineActive(&touching));
    allocator->SetBlockActive(nullptr);
    EXPECT_FALSE(allocator->IsCachelineActive(nullptr));
}

TEST_F(HeapAllocatorTest, MarksBeyondTheArrayWidenItAndWordsBeyondItReadClear)
{
    Make(4096); // 64 lines, two words
    ASSERT_EQ(allocator->GetCachelineArray().GetSize(), 2u);
    Block beyond(At(64 + 64 * 100), 64); // lines 100 and 101: word 3
    EXPECT_FALSE(allocator->IsCachelineActive(&beyond));
    allocator->SetBlockActive(&beyond);
    ASSERT_GE(allocator->GetCachelineArray().GetSize(), 4u);
    EXPECT_EQ(allocator->GetCachelineArray().GetHighWaterMark(), 4u);
    EXPECT_EQ(Marks(*allocator.p)[2], 0u);
    EXPECT_EQ(Marks(*allocator.p)[3], 0x30u);
    EXPECT_TRUE(allocator->IsCachelineActive(&beyond));
}

TEST_F(HeapAllocatorTest, ResetClearsTheMarksAndGrowWidensTheArray)
{
    Make(0x40000);
    Block* first = Take(64, 64);
    allocator->SetBlockActive(first);
    allocator->Reset();
    EXPECT_TRUE(NoMarks(*allocator.p));
    EXPECT_EQ(allocator->GetSizeUsed(), 0u);
    EXPECT_TRUE(gfxtest::HeapInvariantsHold(*allocator.p));

    Block* again = Take(64, 64);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(flushes.p->flushes, 0u) << "the reset cleared the mark of this line";
    allocator->SetBlockActive(again);
    const std::vector<unsigned int> marks = Marks(*allocator.p);
    EXPECT_EQ(allocator->Grow(0), 1u);
    EXPECT_EQ(allocator->GetSize(), 0x40000u - 64);
    EXPECT_EQ(Marks(*allocator.p), marks);

    // Growing to 0x80000 bytes of heap: 256 words, old marks kept.
    EXPECT_EQ(allocator->Grow(0x40000), 1u);
    // Grow takes the number of bytes to add, not the new size: 0x40000 + 0x40000 = 0x80000.
    EXPECT_EQ(allocator->GetSize(), 0x80000u - 64);
    ASSERT_EQ(allocator->GetCachelineArray().GetSize(), 256u);
    EXPECT_EQ(Marks(*allocator.p)[0], marks[0]);
    EXPECT_TRUE(gfxtest::HeapInvariantsHold(*allocator.p));
    // 0x60000 bytes fit neither the old heap nor the added 0x40000 bytes alone, so the request
    // succeeds only if the free end of the old range and the new space form one run.
    Block* big = Take(0x60000, 64);
    ASSERT_NE(big, nullptr) << "the new space is handed out";

    // A growth past 32 bits is refused with the array untouched.
    EXPECT_EQ(allocator->Grow(0xFFFFFFFFu), 2u);
    // 0x80000 + 0xFFFFFFFF does not fit in 32 bits. The sum has to be refused before the array is
    // resized, or array and range would disagree about the size of the heap.
    EXPECT_EQ(allocator->GetCachelineArray().GetSize(), 256u);
}

// A heap of fewer than 64 bytes holds nothing behind its reserved bytes.
TEST_F(HeapAllocatorTest, AHeapTooSmallForItsReservedBytesGivesAnEmptyAllocator)
{
    for (unsigned int heapSize : {0u, 1u, 63u, 64u})
    {
        SCOPED_TRACE("heap of " + std::to_string(heapSize) + " bytes");
        OwnedAllocator empty;
        ASSERT_EQ(CIndirectStateHeapAllocator::Create(nullptr, heapSize, flushes.p, empty.p), 1u);
        EXPECT_EQ(empty->GetSize(), 0u);
        // Lines are counted in whole 64s of the heap size: 63 bytes have none, while 64 bytes have
        // one line and so one word, even though no space is left behind the reserved bytes.
        EXPECT_EQ(empty->GetCachelineArray().GetSize(), heapSize < 64 ? 0u : 1u);
        for (unsigned int size : {0u, 1u, 64u, 0x1000u})
        {
            Block* block = reinterpret_cast<Block*>(1);
            EXPECT_EQ(empty->Allocate(size, 16, block), RETVAL_HEAP_FULL) << size << " bytes";
            EXPECT_EQ(block, nullptr);
            // Set again because the first call has just nulled it; otherwise the second overload
            // could leave the pointer alone and still pass.
            block = reinterpret_cast<Block*>(1);
            EXPECT_EQ(empty->Allocate(size, 16, 0, block), RETVAL_HEAP_FULL) << size << " bytes";
            EXPECT_EQ(block, nullptr);
        }
        EXPECT_EQ(empty->GetSizeUsed(), 0u);
        EXPECT_EQ(flushes.p->flushes, 0u);
    }
}

TEST_F(HeapAllocatorTest, CreateGrowAndMarkUnderAllocationFailureLeakNothing)
{
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            OwnedAllocator made;
            // Create has to overwrite this value with null when it fails. If it did not, the
            // destructor of made would pass the address 1 to Delete.
            made.p = reinterpret_cast<CIndirectStateHeapAllocator*>(1);
            p.Arm();
            const RETVAL result =
                CIndirectStateHeapAllocator::Create(nullptr, 0x40000, flushes.p, made.p);
            // The array's free-index queue is not needed: without it the allocator is complete.
            if (p.Disarm() && result != 1)
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(made.p, nullptr);
            }
            else
            {
                // This branch also takes a run in which an allocation failed but Create still
                // returned 1, so such an allocator must have its full array and range.
                ASSERT_EQ(result, 1u);
                EXPECT_EQ(made->GetCachelineArray().GetSize(), 128u);
                EXPECT_EQ(made->GetSize(), 0x40000u - 64);
            }
        });
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            OwnedAllocator grown;
            ASSERT_EQ(CIndirectStateHeapAllocator::Create(nullptr, 0x40000, flushes.p, grown.p),
                      1u);
            Block* block = nullptr;
            // The block fills the whole range, so there is no free block at its end for Grow to
            // extend.
            ASSERT_EQ(grown->Allocate(0x40000 - 64, 64, block), 1u); // the new space needs a block
            grown->SetBlockActive(block);
            const std::vector<unsigned int> marks = Marks(*grown.p);
            p.Arm();
            const RETVAL result = grown->Grow(0x40000);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(grown->GetSize(), 0x40000u - 64);
                // The array may have been widened before the step that failed, so its size is not
                // compared. Old words keep their marks and extra ones must be 0, or lines of a
                // later growth would appear marked.
                const std::vector<unsigned int> after = Marks(*grown.p);
                for (unsigned int w = 0; w < after.size(); ++w)
                {
                    EXPECT_EQ(after[w], w < marks.size() ? marks[w] : 0u) << "word " << w;
                }
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(grown->GetSize(), 0x80000u - 64);
            }
            EXPECT_TRUE(gfxtest::HeapInvariantsHold(*grown.p));
        });
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            OwnedAllocator marked;
            ASSERT_EQ(CIndirectStateHeapAllocator::Create(nullptr, 4096, flushes.p, marked.p), 1u);
            Block inside(At(64), 64);
            Block beyond(At(64 + 64 * 32 * 100), 64); // word 100, past the storage
            // Word 100 needs an array of 101 words where a heap of 4096 bytes has two, so marking
            // beyond has to allocate. This mark is set before arming and must survive whether or
            // not the widening works.
            marked->SetBlockActive(&inside);
            p.Arm();
            marked->SetBlockActive(&beyond);
            if (p.Disarm())
            {
                EXPECT_FALSE(marked->IsCachelineActive(&beyond)) << "not recorded";
            }
            else
            {
                EXPECT_TRUE(marked->IsCachelineActive(&beyond));
            }
            EXPECT_TRUE(marked->IsCachelineActive(&inside));
        });
}

// Base 0 and 256 bytes: the range is [64, 256).
TEST(IndirectStateLinearAllocator, TakesAlignedSpaceBehindTheReservedBytesUntilFull)
{
    CIndirectStateLinearAllocator* linear = nullptr;
    ASSERT_EQ(CIndirectStateLinearAllocator::Create(nullptr, 256, linear), 1u);
    EXPECT_EQ(linear->GetRefCount(), 1u);
    EXPECT_EQ(Address(linear->GetBase()), 64u);
    EXPECT_EQ(linear->GetSize(), 192u);
    unsigned char* address = nullptr;
    // The three pieces are [64, 80), [80, 88) and, after 40 bytes of padding, [128, 136). An
    // alignment of 0 asks for none. Used space counts the padding: 136 - 64 = 72.
    EXPECT_EQ(linear->Allocate(16, 64, address), 1u);
    EXPECT_EQ(Address(address), 64u);
    EXPECT_EQ(linear->Allocate(8, 0, address), 1u);
    EXPECT_EQ(Address(address), 80u);
    EXPECT_EQ(linear->Allocate(8, 64, address), 1u);
    EXPECT_EQ(Address(address), 128u);
    EXPECT_EQ(linear->Allocate(200, 0, address), RETVAL_LINEAR_HEAP_FULL);
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(linear->GetUsedSpace(), 72u) << "nothing taken by the refusal";
    // The padding counts: 72 of the 120 bytes left fit, but not behind 56 bytes of padding.
    EXPECT_EQ(linear->Allocate(72, 64, address), RETVAL_LINEAR_HEAP_FULL);
    EXPECT_EQ(address, nullptr);
    linear->Reset();
    EXPECT_EQ(linear->Allocate(192, 0, address), 1u);
    EXPECT_EQ(Address(address), 64u);
    EXPECT_EQ(linear->Allocate(1, 0, address), RETVAL_LINEAR_HEAP_FULL);
    linear->DebugPrint();
    CIndirectStateLinearAllocator::Delete(linear);
    EXPECT_EQ(linear, nullptr);

    // A heap without room beyond its reserved bytes holds nothing.
    ASSERT_EQ(CIndirectStateLinearAllocator::Create(nullptr, 40, linear), 1u);
    // 40 - 64 would wrap around to a huge unsigned value, so the size has to stop at 0.
    EXPECT_EQ(linear->GetSize(), 0u);
    EXPECT_EQ(linear->Allocate(1, 0, address), RETVAL_LINEAR_HEAP_FULL);
    CIndirectStateLinearAllocator::Delete(linear);
}

TEST(IndirectStateLinearAllocator, CreateUnderAllocationFailureLeavesNothing)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CIndirectStateLinearAllocator* linear =
                reinterpret_cast<CIndirectStateLinearAllocator*>(1);
            p.Arm();
            const RETVAL result = CIndirectStateLinearAllocator::Create(nullptr, 1024, linear);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(linear, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
            }
            CIndirectStateLinearAllocator::Delete(linear);
        });
}
