// Tests of tSTD::CArray: growth rule, shrink and regrow, the high-water mark, the
// free-index queue, Delete, allocation failure.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texstate.h"
#include "GHAL3D/allocator"
#include "support/AllocFailure.h"
#include "tSTD/CArray.h"

namespace
{
using Array = tSTD::CArray<unsigned int, GHAL3D::CAllocator>;

// A mixed element type, used to check that new storage reads as zero for floats and pointers as
// well as for integers.
struct Record
{
    unsigned int a;
    float b;
    void* c;
};

// The array's rules written out plainly: every new storage zero-filled in full, the old
// size's elements copied, the size moved by CreateArray and SetElement, the mark raised by
// SetElement.
struct ArrayModel
{
    std::vector<unsigned int> storage; // empty: no storage
    // This can be above zero while the storage is empty, because DeleteArray leaves it alone.
    unsigned int size = 0;
    // One past the highest index ever stored. It only rises: neither shrinking nor DeleteArray
    // lowers it.
    unsigned int mark = 0;

    unsigned int Capacity() const { return static_cast<unsigned int>(storage.size()); }
    // Within the capacity only the size changes, so elements cut off by a shrink stay in the
    // storage and show again when the size grows back.
    void CreateArray(unsigned int n)
    {
        if (n == 0)
        {
            return;
        }
        if (n > Capacity())
        {
            // Doubling is tried first; if that isn't enough, the request is rounded up to a
            // multiple of 32, with 32 as the least. From capacity 32, asking for 33 gives 64 by
            // doubling, while asking for 100 exceeds 64 and gives (100 + 31) / 32 * 32 = 128.
            unsigned int capacity = 2 * Capacity();
            if (n > capacity)
            {
                capacity = n < 32 ? 32 : (n + 31) / 32 * 32;
            }
            std::vector<unsigned int> grown(capacity, 0);
            // The size bound leaves behind elements cut off by an earlier shrink. The capacity
            // bound matters after DeleteArray, when the size may be 10 with no storage to read.
            for (unsigned int i = 0; i < size && i < Capacity(); ++i)
            {
                grown[i] = storage[i];
            }
            storage.swap(grown);
        }
        size = n;
    }
    bool SetElement(unsigned int i, unsigned int value)
    {
        // For index 0xFFFFFFFF the new size i + 1 would wrap to 0, so growth is skipped and the
        // test below refuses the store.
        if (i >= size && i != 0xFFFFFFFFu)
        {
            CreateArray(i + 1);
        }
        // The storage can be empty with i below the size, after DeleteArray. Such a store is
        // refused, because only an index at or past the size leads to CreateArray.
        if (storage.empty() || i >= size)
        {
            return false;
        }
        storage[i] = value;
        mark = mark < i + 1 ? i + 1 : mark;
        return true;
    }
    // Clearing makes the capacity 0; size and mark keep their values.
    void DeleteArray() { storage.clear(); }
    unsigned int GetElement(unsigned int i) const
    {
        return i < size && !storage.empty() ? storage[i] : 0;
    }
};

void ExpectSameAsModel(const Array& array, const ArrayModel& model)
{
    ASSERT_EQ(array.GetSize(), model.size);
    ASSERT_EQ(array.GetMaxSize(), model.Capacity());
    ASSERT_EQ(array.GetHighWaterMark(), model.mark);
    // Going four indices past the capacity also checks that reads outside the size, and outside
    // the storage, give zero.
    for (unsigned int i = 0; i < model.Capacity() + 4; ++i)
    {
        ASSERT_EQ(array.GetElement(i), model.GetElement(i)) << "index " << i;
    }
}

// An array of size 10, capacity 32, holding i + 1 at index i.
void FillTen(Array& array)
{
    // On an array without storage the first store allocates 32 elements, and the other nine only
    // move the size.
    for (unsigned int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(array.SetElement(i, i + 1));
    }
}
} // namespace

TEST(CArrayTest, NewArrays)
{
    // A size of 0 allocates no storage, yet the free-index queue is there from the start.
    Array empty(0);
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(empty.GetMaxSize(), 0u);
    EXPECT_EQ(empty.GetHighWaterMark(), 0u);
    ASSERT_NE(empty.GetFreeIndexQueue(), nullptr);
    EXPECT_TRUE(empty.GetFreeIndexQueue()->IsEmpty());
    EXPECT_EQ(empty.GetElement(0), 0u);
    EXPECT_FALSE(empty.IsValidIndex(0));

    Array one(1);
    EXPECT_EQ(one.GetSize(), 1u);
    EXPECT_EQ(one.GetMaxSize(), 32u);
    EXPECT_EQ(one.GetElement(0), 0u);
    EXPECT_TRUE(one.IsValidIndex(0));
    EXPECT_FALSE(one.IsValidIndex(1));
    ASSERT_NE(one.GetFreeIndexQueue(), nullptr);

    // Index 2 is the last element of the size, so the zero fill has to reach beyond the first
    // record.
    tSTD::CArray<Record, __GFXallocator> records(3);
    const Record r = records.GetElement(2);
    EXPECT_EQ(r.a, 0u);
    EXPECT_EQ(r.b, 0.0f);
    EXPECT_EQ(r.c, nullptr);
}

TEST(CArrayTest, GrowthRule)
{
    struct Case
    {
        unsigned int capacityBefore, sizeAsked, capacityAfter;
    };
    // From no storage, doubling gives 0, so 40 is rounded up to 64. From 64, asking for 65 is met
    // by doubling to 128.
    const Case cases[] = {{0, 1, 32},    {0, 40, 64},     {32, 33, 64}, {32, 100, 128},
                          {64, 65, 128}, {128, 129, 256}, {0, 32, 32},  {0, 33, 64}};
    for (const Case& c : cases)
    {
        Array array(0);
        // The starting capacities are 0 or multiples of 32, so one request from empty storage
        // gives exactly that capacity. CreateArray(0) leaves it at none.
        array.CreateArray(c.capacityBefore);
        ASSERT_EQ(array.GetMaxSize(), c.capacityBefore);
        array.CreateArray(c.sizeAsked);
        EXPECT_EQ(array.GetMaxSize(), c.capacityAfter) << c.capacityBefore << " -> " << c.sizeAsked;
        EXPECT_EQ(array.GetSize(), c.sizeAsked);
    }
}

TEST(CArrayTest, CreateArrayZeroKeepsTheSize)
{
    Array array(0);
    FillTen(array);
    array.CreateArray(0);
    EXPECT_EQ(array.GetSize(), 10u);
}

TEST(CArrayTest, ShrinkKeepsOldValuesThatShowAgainWithinCapacity)
{
    Array array(0);
    FillTen(array);
    ASSERT_EQ(array.GetMaxSize(), 32u);
    array.CreateArray(5);
    // The value 8 is still stored at index 7, but reads are bounded by the size, not by the
    // capacity.
    EXPECT_EQ(array.GetElement(7), 0u);
    EXPECT_FALSE(array.IsValidIndex(7));
    // Ten elements fit the capacity of 32, so nothing is reallocated or cleared and the old value
    // comes back.
    array.CreateArray(10);
    EXPECT_EQ(array.GetElement(7), 8u);
}

TEST(CArrayTest, GrowthCarriesOnlyLiveElements)
{
    Array array(0);
    FillTen(array);
    // The shrink leaves the values 6 to 10 outside the size. The growth that follows copies five
    // elements into zeroed storage, so those values are lost, unlike with a regrowth inside the
    // capacity.
    array.CreateArray(5);
    array.CreateArray(40);
    EXPECT_EQ(array.GetMaxSize(), 64u);
    for (unsigned int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(array.GetElement(i), i + 1);
    }
    for (unsigned int i = 5; i < 40; ++i)
    {
        EXPECT_EQ(array.GetElement(i), 0u) << i;
    }
}

TEST(CArrayTest, SkippedAndRegrownElementsWithinTheCapacity)
{
    // Elements beyond the size keep their values; those never stored read as zero,
    // whether the size grows over them by CreateArray or by a store further on.
    Array array(0);
    FillTen(array);
    array.CreateArray(5);
    // The size goes from 5 to 9. Indices 5 to 7 show their old values 6 to 8 again, and the 9 at
    // index 8 is replaced by 100.
    ASSERT_TRUE(array.SetElement(8, 100));
    EXPECT_EQ(array.GetSize(), 9u);
    const unsigned int afterStore[] = {1, 2, 3, 4, 5, 6, 7, 8, 100};
    for (unsigned int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(array.GetElement(i), afterStore[i]) << i;
    }
    // Index 9 still holds the 10 from FillTen, while 10 and 11 have never been stored to.
    array.CreateArray(12);
    EXPECT_EQ(array.GetElement(9), 10u);
    EXPECT_EQ(array.GetElement(10), 0u);
    EXPECT_EQ(array.GetElement(11), 0u);
    ASSERT_TRUE(array.SetElement(20, 200));
    // Shrinking to 3 and growing to the full 32 without a reallocation exposes each value stored
    // so far, including the 200 at index 20.
    array.CreateArray(3);
    array.CreateArray(32);
    EXPECT_EQ(array.GetMaxSize(), 32u);
    for (unsigned int i = 0; i < 32; ++i)
    {
        const unsigned int expected = i < 8     ? i + 1
                                      : i == 8  ? 100
                                      : i == 9  ? 10
                                      : i == 20 ? 200
                                                : 0;
        EXPECT_EQ(array.GetElement(i), expected) << i;
    }
    // Growth carries the 32 live elements; the rest of the new storage reads as zero.
    ASSERT_TRUE(array.SetElement(40, 7));
    // The store at index 40 has already doubled the capacity to 64, so this moves the size only,
    // from 41 to 64.
    array.CreateArray(64);
    for (unsigned int i = 32; i < 64; ++i)
    {
        EXPECT_EQ(array.GetElement(i), i == 40 ? 7u : 0u) << i;
    }
    EXPECT_EQ(array.GetElement(20), 200u);
    // The mark comes from the store at index 40. Raising the size to 64 doesn't move it.
    EXPECT_EQ(array.GetHighWaterMark(), 41u);
}

TEST(CArrayTest, MixedOperationsFollowTheGrowthAndShrinkRules)
{
    // A long pseudo-random walk of stores near and beyond the size, shrinks, regrowth and
    // bare DeleteArray calls, compared after every step with the rules written out plainly.
    Array array(0);
    ArrayModel model;
    // The fixed seed gives the same sequence on every run, so a failing step can be reproduced.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range)
    {
        // Unsigned arithmetic wraps by definition. The low eight bits are dropped because in a
        // generator of this kind they repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    for (unsigned int step = 0; step < 3000; ++step)
    {
        SCOPED_TRACE(step);
        const uint32_t op = next(100);
        // Of 100 values, 70 lead to a store, 28 to CreateArray and 2 to a bare DeleteArray.
        if (op < 70)
        {
            // Stores start up to eight elements below the size. At size 20 the base is 12, so the
            // index is 12 to 23, or up to 91 for the one in ten operations with the wide range.
            const unsigned int base = model.size > 8 ? model.size - 8 : 0;
            const unsigned int i = base + next(op < 10 ? 80 : 12);
            // Storing step + 1 avoids zero, so a stored value can't be mistaken for zero-filled
            // storage.
            ASSERT_EQ(array.SetElement(i, step + 1), model.SetElement(i, step + 1));
        }
        else if (op < 98)
        {
            // The range runs from 0 to 47 past the capacity, so it covers the zero request,
            // shrinks, regrowth and new storage.
            const unsigned int n = next(model.Capacity() + 48);
            array.CreateArray(n);
            model.CreateArray(n);
        }
        else
        {
            array.DeleteArray();
            model.DeleteArray();
        }
        ExpectSameAsModel(array, model);
        // Each step compares the whole capacity, so the array is started over once it has grown
        // past 2048 elements, which bounds the work.
        if (model.Capacity() > 2048)
        {
            array.Delete();
            model = ArrayModel();
            // Delete has dropped the queue too. A new one with no indices puts the array back in
            // the state a fresh Array(0) has.
            ASSERT_TRUE(array.CreateFreeIndexQueue(0));
        }
    }
}

TEST(CArrayTest, SetElementGrowsAndRaisesTheHighWaterMark)
{
    Array array(0);
    // Index 40 needs a size of 41, which rounds up to a capacity of 64.
    ASSERT_TRUE(array.SetElement(40, 5));
    EXPECT_EQ(array.GetSize(), 41u);
    EXPECT_EQ(array.GetMaxSize(), 64u);
    EXPECT_EQ(array.GetHighWaterMark(), 41u);
    for (unsigned int i = 0; i < 40; ++i)
    {
        EXPECT_EQ(array.GetElement(i), 0u);
    }
    EXPECT_EQ(array.GetElement(40), 5u);
    EXPECT_EQ(array.GetElement(41), 0u) << "reading past the size never grows";
    EXPECT_EQ(array.GetSize(), 41u);

    Array ten(0);
    ten.CreateArray(10);
    ASSERT_TRUE(ten.SetElement(7, 1));
    // CreateArray(10) left the mark at 0; the store at index 7 takes it to 8, though the size is
    // already 10.
    ASSERT_EQ(ten.GetHighWaterMark(), 8u);
    // A store below the mark must not lower it.
    ASSERT_TRUE(ten.SetElement(3, 1));
    EXPECT_EQ(ten.GetSize(), 10u);
    EXPECT_EQ(ten.GetHighWaterMark(), 8u);
    ASSERT_TRUE(ten.SetElement(9, 1));
    EXPECT_EQ(ten.GetHighWaterMark(), 10u);
}

TEST(CArrayTest, RefusesIndexAndCapacityBeyond32Bits)
{
    Array array(0);
    FillTen(array);
    tSTD::CArray<unsigned char, GHAL3D::CAllocator> bytes(0);
    // Counted after the set-up, so any later allocator call would show in the difference.
    const uint64_t calls = tSTD::AllocTest::Calls();
    EXPECT_FALSE(array.SetElement(0xFFFFFFFFu, 1));
    // Byte count and capacity must fit 32 bits; such requests never reach the allocator.
    array.CreateArray(0x40000001u);
    // The request above asks for 0x40000001 elements of four bytes, which is 0x100000004 bytes.
    // Here the byte count asked for fits, but rounding 0xFFFFFFF0 up to a multiple of 32 gives
    // 0x100000000, which does not.
    bytes.CreateArray(0xFFFFFFF0u);
    EXPECT_EQ(tSTD::AllocTest::Calls(), calls);
    EXPECT_EQ(bytes.GetSize(), 0u);
    EXPECT_EQ(array.GetSize(), 10u);
    EXPECT_EQ(array.GetMaxSize(), 32u);
    EXPECT_EQ(array.GetHighWaterMark(), 10u);
    EXPECT_EQ(array.GetElement(9), 10u);
}

TEST(CArrayTest, FreeIndexQueueIsFirstInFirstOut)
{
    Array array(0);
    // The constructor has already made a queue, and CreateFreeIndexQueue does nothing while one
    // exists, so it has to go first.
    array.DeleteFreeIndexQueue();
    EXPECT_EQ(array.GetFreeIndexQueue(), nullptr);
    ASSERT_TRUE(array.CreateFreeIndexQueue(4));
    tSTD::CQueue<unsigned int, GHAL3D::CAllocator>* queue = array.GetFreeIndexQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(array.CreateFreeIndexQueue(9)); // a queue exists: nothing happens
    EXPECT_EQ(array.GetFreeIndexQueue(), queue);
    EXPECT_EQ(queue->GetCount(), 4u);
    // A queue created with count 4 starts out holding 0 to 3. Popping them all also leaves it
    // empty for the protocol below.
    for (unsigned int expected : {0u, 1u, 2u, 3u})
    {
        EXPECT_EQ(queue->Pop(), expected);
    }

    // The owners' protocol: given-back indices come back in the order they were given.
    int objects[4] = {};
    auto take = [&](int* object)
    {
        // With nothing in the queue, the high-water mark is the next index never used. A returned
        // index takes precedence over it.
        unsigned int index = array.GetHighWaterMark();
        if (!array.GetFreeIndexQueue()->IsEmpty())
        {
            index = array.GetFreeIndexQueue()->Pop();
        }
        // The object's position plus one is stored, so that zero can stand for a free slot.
        array.SetElement(index, static_cast<unsigned int>(object - objects) + 1);
        return index;
    };
    auto giveBack = [&](unsigned int index)
    {
        // Storing zero empties the slot but leaves the mark alone, so a later take can't hand out
        // the same index twice, once from the queue and once from the mark.
        array.SetElement(index, 0);
        array.GetFreeIndexQueue()->Push(index);
    };
    for (int& o : objects)
    {
        take(&o);
    }
    // The four takes have used indices 0 to 3. Giving back 2 and then 0 makes the next takes
    // return 2 and 0, and only then the mark, 4.
    giveBack(2);
    giveBack(0);
    EXPECT_EQ(take(&objects[0]), 2u);
    EXPECT_EQ(take(&objects[0]), 0u);
    EXPECT_EQ(take(&objects[0]), 4u);
}

TEST(CArrayTest, DeleteAndBareDeleteArray)
{
    Array array(0);
    FillTen(array);
    // An index is left in the queue so that the empty queue found further down must be a new one.
    array.GetFreeIndexQueue()->Push(3);
    array.Delete();
    EXPECT_EQ(array.GetSize(), 0u);
    EXPECT_EQ(array.GetMaxSize(), 0u);
    EXPECT_EQ(array.GetHighWaterMark(), 0u);
    EXPECT_EQ(array.GetFreeIndexQueue(), nullptr);
    // After Delete a plain store is enough to bring back both the storage and the queue.
    ASSERT_TRUE(array.SetElement(0, 4));
    EXPECT_EQ(array.GetMaxSize(), 32u);
    ASSERT_NE(array.GetFreeIndexQueue(), nullptr);
    EXPECT_TRUE(array.GetFreeIndexQueue()->IsEmpty());

    // DeleteArray leaves the size to its caller; nothing may be read from or written to
    // the missing storage.
    FillTen(array);
    array.DeleteArray();
    EXPECT_EQ(array.GetSize(), 10u);
    EXPECT_EQ(array.GetMaxSize(), 0u);
    EXPECT_EQ(array.GetElement(3), 0u);
    // Index 3 is still below the size of 10, so the store doesn't grow the array and has nowhere
    // to write.
    EXPECT_FALSE(array.SetElement(3, 1));
    // Although 5 is below the old size, the capacity is 0, so new storage is made. There are no
    // old elements to copy, and index 3 reads as zero.
    array.CreateArray(5);
    EXPECT_EQ(array.GetMaxSize(), 32u);
    EXPECT_EQ(array.GetElement(3), 0u);
}

TEST(CArrayTest, PointerElementsAreNotOwned)
{
    const int64_t before = tSTD::AllocTest::Outstanding();
    void* block = GHAL3D::CAllocator::Malloc(16);
    {
        tSTD::CArray<void*, GHAL3D::CAllocator> array(0);
        array.SetElement(0, block);
    }
    // The array's own allocations are gone with its scope. The one still counted is the block,
    // which the array must not have freed.
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before + 1);
    GHAL3D::CAllocator::Free(block);
}

TEST(CArrayTest, AllocationFailures)
{
    // Growth: a failed storage allocation leaves size, capacity, mark and contents alone.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Array array(0);
            FillTen(array);
            // Arming after FillTen keeps the first allocations out of the walk, so only the growth
            // from 32 to 64 can fail.
            p.Arm();
            const bool stored = array.SetElement(40, 99);
            if (p.Disarm())
            {
                EXPECT_FALSE(stored);
                EXPECT_EQ(array.GetSize(), 10u);
                EXPECT_EQ(array.GetMaxSize(), 32u);
                EXPECT_EQ(array.GetHighWaterMark(), 10u);
                EXPECT_EQ(array.GetElement(40), 0u);
                EXPECT_EQ(array.GetElement(9), 10u);
            }
            else
            {
                EXPECT_TRUE(stored);
                EXPECT_EQ(array.GetMaxSize(), 64u);
                EXPECT_EQ(array.GetElement(9), 10u);
            }
        });

    // CreateArray beyond the capacity: all or nothing as well.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Array array(0);
            FillTen(array);
            p.Arm();
            // Doubling 32 gives 64, which is too small for 100, so the capacity becomes 128.
            array.CreateArray(100);
            if (p.Disarm())
            {
                EXPECT_EQ(array.GetSize(), 10u);
                EXPECT_EQ(array.GetMaxSize(), 32u);
            }
            else
            {
                EXPECT_EQ(array.GetSize(), 100u);
                EXPECT_EQ(array.GetMaxSize(), 128u);
            }
            // The old elements must survive whether or not the growth succeeded, and index 10
            // reads zero either way: out of range after a failure, zero-filled after success.
            EXPECT_EQ(array.GetElement(9), 10u);
            EXPECT_EQ(array.GetElement(10), 0u);
        });

    // Construction: storage, then the queue, which the constructor asks for once more.
    // Without storage the array is empty; with one failure the queue is always there.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            Array array(40);
            const bool failed = p.Disarm();
            // No capacity means that the storage allocation was the one that failed. The size must
            // then be 0, not the 40 asked for.
            if (array.GetMaxSize() == 0)
            {
                EXPECT_TRUE(failed);
                EXPECT_EQ(array.GetSize(), 0u);
                EXPECT_EQ(array.GetElement(0), 0u);
            }
            else
            {
                EXPECT_EQ(array.GetSize(), 40u);
                EXPECT_EQ(array.GetMaxSize(), 64u);
            }
            // This holds in either branch, because a queue whose first allocation fails is made by
            // the second attempt.
            ASSERT_NE(array.GetFreeIndexQueue(), nullptr);
            EXPECT_TRUE(array.GetFreeIndexQueue()->IsEmpty());
        });

    // A first storage whose queue cannot be made still works; the array must not touch
    // the missing queue, and Delete copes with it.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Array array(0);
            // Delete removes the constructor's queue, so the store below has to make the storage
            // and the queue, and the walk can fail either one.
            array.Delete();
            p.Arm();
            const bool stored = array.SetElement(3, 7);
            const bool failed = p.Disarm();
            if (array.GetMaxSize() == 0)
            {
                EXPECT_TRUE(failed);
                EXPECT_FALSE(stored);
                EXPECT_EQ(array.GetSize(), 0u);
            }
            else
            {
                EXPECT_TRUE(stored);
                EXPECT_EQ(array.GetElement(3), 7u);
                // Once the storage exists, a failure that fired must have hit the queue, so the
                // queue is missing exactly when something failed.
                EXPECT_EQ(array.GetFreeIndexQueue() == nullptr, failed);
            }
            array.Delete();
        });

    // The free-index queue is made whole or not at all.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Array array(0);
            // With a queue in place CreateFreeIndexQueue would return at once, and the walk would
            // find no allocation to fail.
            array.DeleteFreeIndexQueue();
            p.Arm();
            const bool made = array.CreateFreeIndexQueue(4);
            if (p.Disarm())
            {
                EXPECT_FALSE(made);
                // A failure at any of its allocations must leave no partly filled queue behind.
                EXPECT_EQ(array.GetFreeIndexQueue(), nullptr);
            }
            else
            {
                ASSERT_TRUE(made);
                EXPECT_EQ(array.GetFreeIndexQueue()->GetCount(), 4u);
            }
        });
}
