// Tests of tSTD::CBinaryTree: shape after insertions, duplicate keys, removal of the
// smallest entry and of a given key, destruction, allocation failure.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/allocator"
#include "support/AllocFailure.h"
#include "tSTD/CBinaryTree.h"

namespace
{
using Tree = tSTD::CBinaryTree<unsigned int, unsigned int, GHAL3D::CAllocator>;
using Node = Tree::CNode;

// Each value is its key times ten, so a test can work out the value it should read back. A failed
// ASSERT_TRUE returns from this helper only: the remaining keys are skipped and the calling test
// goes on.
void InsertAll(Tree& tree, std::initializer_list<unsigned int> keys)
{
    for (unsigned int key : keys)
    {
        ASSERT_TRUE(tree.Insert(key, key * 10));
    }
}

// Keys in order, and the search-tree property on every node.
void Walk(const Node* node, std::vector<unsigned int>& keys)
{
    // Ends the recursion below a leaf and also accepts the root of an empty tree.
    if (node == nullptr)
    {
        return;
    }
    if (node->m_pSmaller != nullptr)
    {
        // Comparing direct children does not prove the whole order: a 6 placed as the greater
        // child of 3, below 5, would pass here. The in-order key list exposes it, since it would
        // read 3, 6, 5.
        EXPECT_LT(node->m_pSmaller->m_Key, node->m_Key);
    }
    if (node->m_pGreater != nullptr)
    {
        EXPECT_GT(node->m_pGreater->m_Key, node->m_Key);
    }
    Walk(node->m_pSmaller, keys);
    keys.push_back(node->m_Key);
    Walk(node->m_pGreater, keys);
}

std::vector<unsigned int> Keys(const Tree& tree)
{
    std::vector<unsigned int> keys;
    Walk(tree.GetRoot(), keys);
    // The walk counts the nodes that can be reached, so a subtree lost during a removal, or a
    // counter not updated, shows up as a difference.
    EXPECT_EQ(keys.size(), tree.GetCount());
    return keys;
}
} // namespace

TEST(CBinaryTreeTest, InsertShapesTheTreeByOrder)
{
    Tree tree;
    EXPECT_TRUE(tree.IsEmpty());
    InsertAll(tree, {5, 3, 8});
    ASSERT_NE(tree.GetRoot(), nullptr);
    EXPECT_EQ(tree.GetRoot()->m_Key, 5u);
    ASSERT_NE(tree.GetRoot()->m_pSmaller, nullptr);
    EXPECT_EQ(tree.GetRoot()->m_pSmaller->m_Key, 3u);
    ASSERT_NE(tree.GetRoot()->m_pGreater, nullptr);
    EXPECT_EQ(tree.GetRoot()->m_pGreater->m_Key, 8u);
    EXPECT_EQ(tree.GetCount(), 3u);

    unsigned int value = 0;
    EXPECT_TRUE(tree.Find(8, value));
    EXPECT_EQ(value, 80u);
    // The search for 4 goes from 5 to 3 and ends at 3's absent greater child.
    EXPECT_FALSE(tree.Find(4, value));

    // A present key: the same value is accepted, another is refused and not stored.
    EXPECT_TRUE(tree.Insert(3, 30));
    EXPECT_FALSE(tree.Insert(3, 31));
    EXPECT_EQ(tree.GetCount(), 3u);
    EXPECT_TRUE(tree.Find(3, value));
    EXPECT_EQ(value, 30u);
}

TEST(CBinaryTreeTest, RemoveSmallest)
{
    Tree tree;
    InsertAll(tree, {5, 3, 8, 4});
    unsigned int key = 0;
    unsigned int value = 0;
    // GetSmallest only reads: the count is still 4 afterwards.
    ASSERT_TRUE(tree.GetSmallest(key, value));
    EXPECT_EQ(key, 3u);
    EXPECT_EQ(tree.GetCount(), 4u);

    ASSERT_TRUE(tree.RemoveSmallest(value));
    EXPECT_EQ(value, 30u);
    EXPECT_EQ(tree.GetCount(), 3u);
    // Node 3 has no smaller child but has 4 as its greater child, so removing it must hand 4 up to
    // 5. The assertion also guards the dereference that follows.
    ASSERT_NE(tree.GetRoot()->m_pSmaller, nullptr);
    EXPECT_EQ(tree.GetRoot()->m_pSmaller->m_Key, 4u) << "4 stands in 3's place under 5";

    // Removal continues in increasing key order down to an empty tree.
    for (unsigned int expected : {4u, 5u, 8u})
    {
        ASSERT_TRUE(tree.RemoveSmallest(key, value));
        EXPECT_EQ(key, expected);
    }
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_EQ(tree.GetCount(), 0u);
    // On an empty tree both calls report false, which lets a caller drain the tree in a loop.
    EXPECT_FALSE(tree.RemoveSmallest(value));
    EXPECT_FALSE(tree.GetSmallest(key, value));
}

TEST(CBinaryTreeTest, RemoveAGivenKey)
{
    struct Case
    {
        unsigned int removed;
        std::vector<unsigned int> rest;
        unsigned int root;
    };
    // 50 has both children; 30 has both; 20 is a leaf; 70 only a greater child; 10 absent.
    const Case cases[] = {
        {50, {20, 30, 40, 45, 70, 80}, 45}, // the in-order predecessor 45 takes its place
        {30, {20, 40, 45, 50, 70, 80}, 50}, {20, {30, 40, 45, 50, 70, 80}, 50},
        {70, {20, 30, 40, 45, 50, 80}, 50}, {10, {20, 30, 40, 45, 50, 70, 80}, 50},
    };
    for (const Case& c : cases)
    {
        // Each case needs a fresh tree, because a removal changes the shape.
        Tree tree;
        // This order puts 30 and 70 under 50, 20 and 40 under 30, 45 as the greater child of 40,
        // and 80 as the greater child of 70.
        InsertAll(tree, {50, 30, 70, 20, 40, 45, 80});
        EXPECT_EQ(tree.Remove(c.removed), c.removed != 10) << c.removed;
        EXPECT_EQ(Keys(tree), c.rest) << c.removed;
        EXPECT_EQ(tree.GetRoot()->m_Key, c.root) << c.removed;
    }

    // The predecessor is the root's direct smaller child.
    Tree tree;
    // Here 3 has no greater child and so is itself the predecessor of 5. It must keep 1 on its
    // smaller side and take over 8 on the other.
    InsertAll(tree, {5, 3, 8, 1});
    ASSERT_TRUE(tree.Remove(5));
    EXPECT_EQ(tree.GetRoot()->m_Key, 3u);
    EXPECT_EQ(Keys(tree), (std::vector<unsigned int>{1, 3, 8}));
    ASSERT_TRUE(tree.Remove(3));
    ASSERT_TRUE(tree.Remove(1));
    ASSERT_TRUE(tree.Remove(8));
    EXPECT_TRUE(tree.IsEmpty());
}

TEST(CBinaryTreeTest, DestructionFreesNodesButNotValues)
{
    int payload[3] = {1, 2, 3};
    // Taken before the tree exists, so the comparison at the end covers everything the tree
    // allocated.
    const int64_t before = tSTD::AllocTest::Outstanding();
    {
        using PointerTree = tSTD::CBinaryTree<unsigned long long, int*, GHAL3D::CAllocator>;
        PointerTree* tree = new PointerTree;
        ASSERT_NE(tree, nullptr);
        tree->Acquire();
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(tree->Insert(1000ull + i, &payload[i]));
        }
        // The count falls to zero here and the tree is destroyed, so the pointer must not be used
        // afterwards.
        EXPECT_EQ(tree->Release(), 0u);
    }
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
    EXPECT_EQ(payload[2], 3);
}

TEST(CBinaryTreeTest, FailedInsertLeavesTheTreeUnchanged)
{
    EXPECT_EQ(gfxtest::ForEachAllocationFailure(
                  [](gfxtest::AllocFailurePoint& p)
                  {
                      Tree tree;
                      InsertAll(tree, {5, 3});
                      // Armed after the setup, so the failure can only hit the insertion of 4. The
                      // expected total of 1 says that one insertion has a single allocation that
                      // can fail.
                      p.Arm();
                      const bool ok = tree.Insert(4, 40);
                      if (p.Disarm())
                      {
                          EXPECT_FALSE(ok);
                          EXPECT_EQ(Keys(tree), (std::vector<unsigned int>{3, 5}));
                      }
                      else
                      {
                          EXPECT_TRUE(ok);
                          EXPECT_EQ(Keys(tree), (std::vector<unsigned int>{3, 4, 5}));
                      }
                  }),
              1u);
}
