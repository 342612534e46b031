// Tests of tSTD::CDisjointSet: path halving, union order, forests made with the array new.
#include <gtest/gtest.h>

#include "GHAL3D/allocator"
#include "support/AllocFailure.h"
#include "tSTD/CDisjointSet.h"

namespace
{
using Node = tSTD::CDisjointSet<unsigned int, GHAL3D::CAllocator>;
} // namespace

TEST(CDisjointSetTest, FindHalvesThePath)
{
    Node nodes[5]; // A B C D E
    for (unsigned int i = 0; i < 5; ++i)
    {
        nodes[i].SetValue(i);
        EXPECT_TRUE(nodes[i].IsRoot());
    }
    // Builds the chain A, B, C, D, E, with E as the only root.
    for (unsigned int i = 0; i < 4; ++i)
    {
        nodes[i].SetParent(&nodes[i + 1]);
    }
    // Find points A at its grandparent C and moves there, then points C at E and stops at the
    // root. B and D are stepped over and keep their parents.
    EXPECT_EQ(nodes[0].Find(), &nodes[4]);
    EXPECT_EQ(nodes[0].GetParent(), &nodes[2]) << "A points to C";
    EXPECT_EQ(nodes[2].GetParent(), &nodes[4]) << "C points to E";
    EXPECT_EQ(nodes[1].GetParent(), &nodes[2]) << "B is not on the halved path";
    EXPECT_EQ(nodes[3].GetParent(), &nodes[4]);
    EXPECT_EQ(nodes[4].Find()->GetValue(), 4u);
}

TEST(CDisjointSetTest, UnionLinksTheFirstRootBelowTheSecond)
{
    Node a(1), b(2), c(3);
    Node::Union(&a, &b);
    EXPECT_EQ(a.Find(), &b);
    EXPECT_TRUE(b.IsRoot());
    // Union links roots, not the nodes passed in: a's root is b, so c is put directly below b.
    Node::Union(&c, &a);
    EXPECT_EQ(c.GetParent(), &b) << "c goes below a's root";

    // Already one set: nothing changes.
    Node::Union(&a, &c);
    // Both nodes already lead to b, so b must not be linked below itself.
    EXPECT_TRUE(b.IsRoot());
    EXPECT_EQ(a.GetParent(), &b);
    EXPECT_EQ(c.GetParent(), &b);
    EXPECT_EQ(a.Find()->GetValue(), 2u);
}

TEST(CDisjointSetTest, ForestThroughTheArrayNew)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            Node* forest = new Node[16];
            if (p.Disarm())
            {
                // On failure the array new yields null instead of throwing, so callers must test
                // the pointer.
                EXPECT_EQ(forest, nullptr);
                return;
            }
            ASSERT_NE(forest, nullptr);
            for (unsigned int i = 0; i < 16; ++i)
            {
                forest[i].SetValue(i);
                EXPECT_EQ(forest[i].Find(), &forest[i]);
            }
            Node::Union(&forest[3], &forest[9]);
            EXPECT_EQ(forest[3].Find()->GetValue(), 9u);
            // Takes the pointer by reference: it frees the array and sets the variable to null.
            tSTD::SafeDeleteArray(forest);
            EXPECT_EQ(forest, nullptr);
        });
}
