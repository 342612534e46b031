// Tests of tSTD::CSparseSet: dense order after removals, growth by Set and UnSet,
// universe changes, allocation failure.
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/allocator"
#include "support/AllocFailure.h"
#include "tSTD/CSparseSet.h"

namespace
{
using SparseSet = tSTD::CSparseSet<GHAL3D::CAllocator>;

// Copies the members in dense order, so comparing the result checks the positions of the members
// as well as membership.
std::vector<unsigned int> Dense(const SparseSet& set)
{
    std::vector<unsigned int> members;
    for (unsigned int i = 0; i < set.GetCount(); ++i)
    {
        members.push_back(set.GetElement(i));
    }
    return members;
}

using Members = std::vector<unsigned int>;
} // namespace

TEST(CSparseSetTest, EmptySetGrowsOnFirstAdd)
{
    SparseSet set(0);
    EXPECT_EQ(set.GetUniverse(), 0u);
    // With a universe of 0 there is no entry to look up, so the query must answer false for any
    // value.
    EXPECT_FALSE(set.IsSet(0));
    ASSERT_TRUE(set.Set(5));
    // The universe is one more than the largest value it admits: adding 5 needs the values 0 to 5,
    // hence 6.
    EXPECT_EQ(set.GetUniverse(), 6u);
    EXPECT_EQ(Dense(set), Members({5}));
    EXPECT_EQ(set.GetElement(1), 0u) << "positions past the count read 0";
}

TEST(CSparseSetTest, RemovalMovesTheLastMemberForward)
{
    SparseSet set(10);
    ASSERT_TRUE(set.Set(3));
    ASSERT_TRUE(set.Set(7));
    ASSERT_TRUE(set.Set(1));
    ASSERT_TRUE(set.Set(7)); // a second add keeps one entry
    EXPECT_EQ(Dense(set), Members({3, 7, 1}));
    // The last member, 1, takes the vacated position 0, turning {3, 7, 1} into {1, 7}. Code that
    // walks the set must therefore not rely on insertion order across a removal.
    ASSERT_TRUE(set.UnSet(3));
    EXPECT_EQ(Dense(set), Members({1, 7}));
    EXPECT_FALSE(set.IsSet(3));
    EXPECT_TRUE(set.IsSet(1));
    EXPECT_TRUE(set.IsSet(7));

    // Removing a non-member changes nothing; removing the last member moves nothing.
    ASSERT_TRUE(set.UnSet(4));
    EXPECT_EQ(Dense(set), Members({1, 7}));
    // 7 is at the last position, so dropping the count by one is enough.
    ASSERT_TRUE(set.UnSet(7));
    EXPECT_EQ(Dense(set), Members({1}));

    // Stale entries of removed members never read as members.
    ASSERT_TRUE(set.Set(9));
    // The dense order is now {1, 9}: 1 sits where 3 was first stored and 9 where 7 was. An old
    // position below the count must not pass as membership.
    EXPECT_FALSE(set.IsSet(3));
    EXPECT_FALSE(set.IsSet(7));
    set.Clear();
    EXPECT_EQ(set.GetCount(), 0u);
    EXPECT_FALSE(set.IsSet(1));
}

TEST(CSparseSetTest, UniverseChanges)
{
    SparseSet set(10);
    ASSERT_TRUE(set.Set(2));
    ASSERT_TRUE(set.Set(4));

    // Removing outside the universe grows it and keeps the members.
    ASSERT_TRUE(set.UnSet(20));
    // The universe grows to 20 + 1 although nothing is added, so even a removal can allocate.
    EXPECT_EQ(set.GetUniverse(), 21u);
    EXPECT_EQ(Dense(set), Members({2, 4}));

    ASSERT_TRUE(set.Set(25));
    EXPECT_EQ(set.GetUniverse(), 26u);
    EXPECT_EQ(Dense(set), Members({2, 4, 25}));

    ASSERT_TRUE(set.Create(26)); // same universe: members stay
    EXPECT_EQ(set.GetCount(), 3u);

    // Unlike growth through Set or UnSet, a smaller universe drops even the members that would
    // still fit, such as 2 and 4.
    ASSERT_TRUE(set.Create(5)); // shrinking empties
    EXPECT_EQ(set.GetUniverse(), 5u);
    EXPECT_EQ(set.GetCount(), 0u);
    EXPECT_FALSE(set.IsSet(2));

    ASSERT_TRUE(set.Create(0));
    EXPECT_EQ(set.GetUniverse(), 0u);
    EXPECT_FALSE(set.IsSet(0));

    // This value would need a universe of 0xFFFFFFFF + 1, which wraps to 0 in 32 bits, so the call
    // has to refuse it.
    EXPECT_FALSE(set.Set(0xFFFFFFFFu)) << "the universe cannot reach 2^32";
}

TEST(CSparseSetTest, AllocationFailureLeavesTheSetUnchanged)
{
    // Growth allocates two arrays; either failing leaves everything as it was.
    EXPECT_EQ(gfxtest::ForEachAllocationFailure(
                  [](gfxtest::AllocFailurePoint& p)
                  {
                      SparseSet set(10);
                      ASSERT_TRUE(set.Set(2));
                      ASSERT_TRUE(set.Set(4));
                      p.Arm();
                      // 15 lies outside the universe of 10, so this add must allocate. The
                      // enclosing check expects exactly two failure points, one per array.
                      const bool ok = set.Set(15);
                      if (p.Disarm())
                      {
                          EXPECT_FALSE(ok);
                          // The old universe has to stay with the old arrays; raising it before
                          // both allocations succeed would allow lookups past their end.
                          EXPECT_EQ(set.GetUniverse(), 10u);
                          EXPECT_EQ(Dense(set), Members({2, 4}));
                      }
                      else
                      {
                          EXPECT_TRUE(ok);
                          EXPECT_EQ(Dense(set), Members({2, 4, 15}));
                      }
                  }),
              2u);

    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            SparseSet set(8);
            if (p.Disarm())
            {
                // The constructor has no result, so a set whose arrays could not be made shows
                // itself by a universe of 0.
                EXPECT_EQ(set.GetUniverse(), 0u);
                EXPECT_EQ(set.GetCount(), 0u);
            }
            else
            {
                EXPECT_EQ(set.GetUniverse(), 8u);
            }
        });
}
