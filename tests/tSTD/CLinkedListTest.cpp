// Tests of tSTD::CLinkedList: insertion order, removal, the node pool and its cap,
// allocation failure.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texstate.h"
#include "GHAL3D/allocator"
#include "support/AllocFailure.h"
#include "tSTD/CLinkedList.h"

namespace
{
using List = tSTD::CLinkedList<unsigned int, GHAL3D::CAllocator>;

// Walks from Begin until the iterator equals End, so an empty list gives an empty vector.
std::vector<unsigned int> Contents(List& list)
{
    std::vector<unsigned int> out;
    for (List::CIterator it = list.Begin(); it != list.End(); ++it)
    {
        out.push_back(*it);
    }
    return out;
}

std::vector<unsigned int> ContentsBackwards(List& list)
{
    std::vector<unsigned int> out;
    List::CIterator it = list.End();
    // Stepping back from End lands on the last element, and stepping back from the first lands on
    // End again, which stops the loop. On an empty list the first step must already return to End.
    for (--it; it != list.End(); --it)
    {
        out.push_back(*it);
    }
    return out;
}
} // namespace

TEST(CLinkedListTest, EmptyList)
{
    List list;
    EXPECT_TRUE(list.Begin() == list.End());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetPoolCount(), 0u);
}

TEST(CLinkedListTest, AddInsertsAtFrontAndBeforePosition)
{
    List list;
    ASSERT_TRUE(list.Add(list.End(), 1)); // a
    ASSERT_TRUE(list.Add(list.End(), 2)); // b
    ASSERT_TRUE(list.Add(9));             // e at the front
    EXPECT_EQ(Contents(list), (std::vector<unsigned int>{9, 1, 2}));
    ASSERT_TRUE(list.Add(list.End(), 7)); // at the tail
    // This iterator stays on the node holding 1, so adding 5 before it turns 9, 1, 2, 7 into 9, 5,
    // 1, 2, 7.
    List::CIterator second = ++list.Begin();
    ASSERT_TRUE(list.Add(second, 5)); // before the second element
    EXPECT_EQ(Contents(list), (std::vector<unsigned int>{9, 5, 1, 2, 7}));
    // A forward walk follows just the next links; reading in reverse checks that both insertions
    // also set the previous links.
    EXPECT_EQ(ContentsBackwards(list), (std::vector<unsigned int>{7, 2, 1, 5, 9}));
    EXPECT_EQ(list.GetCount(), 5u);
    EXPECT_FALSE(list.IsEmpty());
}

TEST(CLinkedListTest, RemoveAtPositionAndRefusals)
{
    List list;
    // Each Add without a position goes to the front, so storing 3, 2, 1 leaves 1, 2, 3 and the
    // middle element is 2.
    for (unsigned int v : {3u, 2u, 1u})
    {
        list.Add(v);
    }
    List::CIterator middle = ++list.Begin();
    EXPECT_TRUE(list.Remove(middle));
    EXPECT_EQ(Contents(list), (std::vector<unsigned int>{1, 3}));

    EXPECT_FALSE(list.Remove(list.End()));
    // The variable gives the null a CNode* type, which a bare nullptr would leave to overload
    // resolution.
    List::CNode* none = nullptr;
    EXPECT_FALSE(list.Remove(none));
    EXPECT_EQ(list.GetCount(), 2u);
    // The one pooled node comes from removing the middle element; the two refused calls add
    // nothing to the pool.
    EXPECT_EQ(list.GetPoolCount(), 1u);
    EXPECT_EQ(Contents(list), (std::vector<unsigned int>{1, 3}));
}

TEST(CLinkedListTest, NodeRemoveUnlinksSelfLinksAndZeroes)
{
    List::CNode a(1), b(2), c(3);
    // Insert links the node in front of its argument. In a circle, in front of a is also the far
    // end, so inserting b and then c before a reads a, b, c.
    b.Insert(&a); // chain a <-> b
    c.Insert(&a); // chain a, b, c (c before a in the circle)
    EXPECT_EQ(a.GetNext(), &b);
    EXPECT_EQ(b.GetNext(), &c);
    EXPECT_EQ(c.GetNext(), &a);
    b.Remove();
    EXPECT_EQ(a.GetNext(), &c);
    EXPECT_EQ(c.GetPrevious(), &a);
    // A removed node points to itself both ways and its element is reset to 0, so it keeps no link
    // into the circle it left.
    EXPECT_EQ(b.GetNext(), &b);
    EXPECT_EQ(b.GetPrevious(), &b);
    EXPECT_EQ(b.GetElement(), 0u);
    // Takes out the remaining nodes while all three still exist, so none is left pointing at a
    // destroyed neighbour.
    c.Remove();
    a.Remove();
}

TEST(CLinkedListTest, PoolKeepsAtMost33NodesAndIsReused)
{
    List list;
    for (unsigned int i = 0; i < 40; ++i)
    {
        ASSERT_TRUE(list.Add(i + 100));
    }
    // Taken while 40 nodes are in use. Emptying the list moves 33 of them to the pool and gives 40
    // - 33 = 7 back to the allocator.
    const int64_t withForty = tSTD::AllocTest::Outstanding();
    while (!list.IsEmpty())
    {
        ASSERT_TRUE(list.Remove(list.Begin()));
    }
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetPoolCount(), 33u);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), withForty - 7);

    // From here the pool holds 33 nodes, so 33 insertions must leave this call count alone and
    // drain the pool to 0.
    const uint64_t calls = tSTD::AllocTest::Calls();
    for (unsigned int i = 0; i < 33; ++i)
    {
        ASSERT_TRUE(list.Add(list.End(), i));
    }
    EXPECT_EQ(tSTD::AllocTest::Calls(), calls) << "pooled nodes must be reused";
    EXPECT_EQ(list.GetPoolCount(), 0u);
    // Pooled nodes carry no stale element: each holds what was just stored.
    std::vector<unsigned int> expected;
    for (unsigned int i = 0; i < 33; ++i)
    {
        expected.push_back(i);
    }
    EXPECT_EQ(Contents(list), expected);
    ASSERT_TRUE(list.Add(99));
    EXPECT_EQ(tSTD::AllocTest::Calls(), calls + 1) << "the 34th insertion allocates";
}

TEST(CLinkedListTest, ClearAndDestructionFreeEverything)
{
    // Measured before the list object is created, because that object is itself one counted
    // allocation.
    const int64_t before = tSTD::AllocTest::Outstanding();
    {
        List* list = new List;
        ASSERT_NE(list, nullptr);
        for (unsigned int i = 0; i < 50; ++i)
        {
            list->Add(i);
        }
        // Clear obeys the same cap as single removals: of the 50 nodes 33 stay pooled, and these
        // remain allocated until DeleteFreePool.
        list->Clear();
        EXPECT_TRUE(list->IsEmpty());
        EXPECT_EQ(list->GetPoolCount(), 33u);
        list->DeleteFreePool();
        EXPECT_EQ(list->GetPoolCount(), 0u);
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before + 1); // the list object itself
        // Refills the list so that its deletion has live elements to free, not just an empty list.
        for (unsigned int i = 0; i < 50; ++i)
        {
            list->Add(i);
        }
        tSTD::SafeDelete(list);
    }
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}

TEST(CLinkedListTest, PointerElementsAreNotOwned)
{
    int objects[3] = {1, 2, 3};
    {
        tSTD::CLinkedList<int*, __GFXallocator> list;
        for (int& o : objects)
        {
            list.Add(&o);
        }
        // Drops one pointer through Remove and leaves the other two to the list's destructor, so
        // both paths are covered.
        list.Remove(list.Begin());
    }
    // Reading them back is the check: a list that freed them would trip AddressSanitizer.
    EXPECT_EQ(objects[0] + objects[1] + objects[2], 6);
}

TEST(CLinkedListTest, AddUnderAllocationFailureLeavesListUnchanged)
{
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            List list;
            for (unsigned int v : {3u, 2u, 1u})
            {
                ASSERT_TRUE(list.Add(v));
            }
            // Armed after the three setup insertions, so a failure can hit the fourth Add alone.
            p.Arm();
            const bool added = list.Add(list.End(), 4);
            if (p.Disarm())
            {
                EXPECT_FALSE(added);
                EXPECT_EQ(Contents(list), (std::vector<unsigned int>{1, 2, 3}));
                EXPECT_EQ(list.GetCount(), 3u);
                // The pool stays empty after a failure, so no half-made node is parked there.
                EXPECT_EQ(list.GetPoolCount(), 0u);
            }
            else
            {
                EXPECT_TRUE(added);
                EXPECT_EQ(Contents(list), (std::vector<unsigned int>{1, 2, 3, 4}));
            }
        });
    // With an empty pool, Add makes a single allocation, hence exactly one failing run.
    EXPECT_EQ(failed, 1u);
}
