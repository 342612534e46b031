// Tests of tSTD::CQueue, tSTD::CStack and tSTD::CLinearStack.
#include <cstdint>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texstate.h"
#include "GHAL3D/allocator"
#include "support/AllocFailure.h"
#include "tSTD/CLinearStack.h"
#include "tSTD/CQueue.h"

using tSTD::CLinearStack;
using tSTD::CQueue;
using tSTD::CStack;

TEST(CQueueTest, FirstInFirstOutAndZeroWhenEmpty)
{
    CQueue<unsigned int, GHAL3D::CAllocator> queue;
    // Zero is also a valid element, so a caller that stores zeros has to ask IsEmpty rather than
    // test the popped value.
    EXPECT_EQ(queue.Pop(), 0u);
    for (unsigned int v : {1u, 2u, 3u})
    {
        ASSERT_TRUE(queue.Push(v));
    }
    EXPECT_EQ(queue.Pop(), 1u);
    EXPECT_EQ(queue.Pop(), 2u);
    EXPECT_EQ(queue.Pop(), 3u);
    EXPECT_EQ(queue.Pop(), 0u);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetCount(), 0u);
    // Popped nodes went to the pool: refilling allocates nothing.
    const uint64_t calls = tSTD::AllocTest::Calls();
    // Three nodes were released by the pops above, so these two pushes are covered and the call
    // counter must stand still.
    queue.Push(4);
    queue.Push(5);
    EXPECT_EQ(tSTD::AllocTest::Calls(), calls);
    // The recycled node has to carry the new value. The 5 stays behind, so the queue is destroyed
    // while it still holds an element.
    EXPECT_EQ(queue.Pop(), 4u);
}

TEST(CStackTest, LastInFirstOutTopAndZeroWhenEmpty)
{
    CStack<unsigned int, __GFXallocator> stack;
    for (unsigned int v : {1u, 2u, 3u})
    {
        ASSERT_TRUE(stack.Push(v));
    }
    EXPECT_EQ(stack.Top(), 3u);
    // The second read gives the same value because Top does not remove it; the count below is
    // still 3.
    EXPECT_EQ(stack.Top(), 3u);
    EXPECT_EQ(stack.GetCount(), 3u);
    EXPECT_EQ(stack.Pop(), 3u);
    EXPECT_EQ(stack.Pop(), 2u);
    EXPECT_EQ(stack.Pop(), 1u);
    // Popping past the bottom must leave the stack usable, as the Top call after it also reads an
    // empty stack.
    EXPECT_EQ(stack.Pop(), 0u);
    EXPECT_EQ(stack.Top(), 0u);

    // For a pointer element the zero returned by an empty stack is a null pointer.
    CStack<int*, GHAL3D::CAllocator> pointers;
    EXPECT_EQ(pointers.Pop(), nullptr);
    EXPECT_EQ(pointers.Top(), nullptr);
}

TEST(CQueueTest, PushUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CQueue<unsigned int, GHAL3D::CAllocator> queue;
            // Pushed before arming, so the injected failure can hit only the second push and there
            // is an earlier element that has to survive it.
            queue.Push(1);
            p.Arm();
            const bool pushed = queue.Push(2);
            if (p.Disarm())
            {
                EXPECT_FALSE(pushed);
                // A node that could not be allocated must not be counted or linked: the queue
                // yields 1 and is then empty.
                EXPECT_EQ(queue.GetCount(), 1u);
                EXPECT_EQ(queue.Pop(), 1u);
                EXPECT_EQ(queue.Pop(), 0u);
            }
            else
            {
                EXPECT_TRUE(pushed);
                EXPECT_EQ(queue.Pop(), 1u);
                EXPECT_EQ(queue.Pop(), 2u);
            }
        });
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CStack<unsigned int, GHAL3D::CAllocator> stack;
            stack.Push(1);
            p.Arm();
            const bool pushed = stack.Push(2);
            if (p.Disarm())
            {
                EXPECT_FALSE(pushed);
                // The failed push must leave the old top in place, so 1 is still on top and the
                // count is unchanged.
                EXPECT_EQ(stack.Top(), 1u);
                EXPECT_EQ(stack.GetCount(), 1u);
            }
            else
            {
                EXPECT_TRUE(pushed);
                EXPECT_EQ(stack.Top(), 2u);
            }
        });
}

TEST(CLinearStackTest, GrowsOnThe33rdPushAndClearKeepsStorage)
{
    CLinearStack<unsigned int, GHAL3D::CAllocator> stack(32);
    EXPECT_EQ(stack.GetArray().GetMaxSize(), 32u);
    const uint64_t calls = tSTD::AllocTest::Calls();
    // Values start at 1, so slot i holds i + 1 and no stored value can be mistaken for the 0 of an
    // empty stack.
    for (unsigned int i = 1; i <= 32; ++i)
    {
        ASSERT_TRUE(stack.Push(i));
    }
    EXPECT_EQ(tSTD::AllocTest::Calls(), calls) << "32 pushes fit the initial array";
    ASSERT_TRUE(stack.Push(33));
    // The capacity doubles from 32 to 64 when the 33rd element needs room, while the element count
    // rises just to 33.
    EXPECT_EQ(stack.GetArray().GetMaxSize(), 64u);
    EXPECT_EQ(stack.GetSize(), 33u);
    EXPECT_EQ(stack.Pop(), 33u);

    // Clear resets the count and leaves the array alone. Slot 0 goes from 1 to 77 on the next
    // push, while slot 1 still holds the 2 stored by the loop.
    stack.Clear();
    EXPECT_EQ(stack.GetSize(), 0u);
    EXPECT_EQ(stack.Pop(), 0u);
    ASSERT_TRUE(stack.Push(77));
    EXPECT_EQ(stack.GetArray().GetElement(0), 77u) << "slot 0 is overwritten";
    EXPECT_EQ(stack.GetArray().GetElement(1), 2u) << "the other slots keep their contents";
    // The grown capacity survives Clear, so a stack that is reused does not have to grow again to
    // the same depth.
    EXPECT_EQ(stack.GetArray().GetMaxSize(), 64u);
}

TEST(CLinearStackTest, PointerStackPopsInReverseThenNull)
{
    int a = 0, b = 0;
    CLinearStack<int*, GHAL3D::CAllocator> stack;
    stack.Push(&a);
    stack.Push(&b);
    EXPECT_EQ(stack.Pop(), &b);
    EXPECT_EQ(stack.Pop(), &a);
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.GetSize(), 0u);
}

TEST(CLinearStackTest, PushThatCannotGrowStillAdvancesTheCount)
{
    // Construction without storage: the first push makes it.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            // The constructor cannot return a failure, so a capacity of 0 is what shows that the
            // initial array is absent.
            CLinearStack<unsigned int, GHAL3D::CAllocator> stack(32);
            const bool failed = p.Disarm();
            EXPECT_EQ(stack.GetSize(), 0u);
            // The implication is checked one way: no capacity means that an allocation failed.
            if (stack.GetArray().GetMaxSize() == 0)
            {
                EXPECT_TRUE(failed);
                EXPECT_EQ(stack.GetArray().GetSize(), 0u);
            }
            // The failure point is disarmed by now, so this push can obtain the missing storage.
            stack.Push(5);
            EXPECT_EQ(stack.Pop(), 5u) << "storage is made on the first push if needed";
        });

    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CLinearStack<unsigned int, GHAL3D::CAllocator> stack(32);
            for (unsigned int i = 1; i <= 32; ++i)
            {
                // Fills the initial capacity exactly, which forces the next push to grow the array
                // while the failure point is armed.
                stack.Push(i);
            }
            p.Arm();
            const bool stored = stack.Push(33);
            const bool failed = p.Disarm();
            // The count becomes 33 whether or not the value was stored, so pushes and pops stay
            // paired even after a failure.
            EXPECT_EQ(stack.GetSize(), 33u);
            EXPECT_EQ(stored, !failed);
            // After a failed growth the 33rd position lies outside the 32 slots. Its pop gives 0
            // and brings the count back to 32, so the next pop finds the real 32.
            EXPECT_EQ(stack.Pop(), failed ? 0u : 33u) << "an unstored slot pops as zero";
            EXPECT_EQ(stack.Pop(), 32u);
            EXPECT_EQ(stack.GetArray().GetMaxSize(), failed ? 32u : 64u);
        });
}
