// Tests of the interference graph's point-size array (CalculateSizes, UpdateSizes) and of
// coalescing: merged records in either storage, sizes unioned or kept, kinds, cleared nodes,
// the pair bits of the representatives, joined classes, and the failures that keep the two
// nodes and their classes apart.
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;

namespace
{
typedef CGen4LIRInterferenceGraph CGraph;

struct Graph
{
    CGraph* g = nullptr;
    explicit Graph(unsigned int n) { EXPECT_EQ(CGraph::Create(n, g), 1u); }
    ~Graph() { CGraph::Delete(g); }
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
    CGraph* operator->() const { return g; }
};

std::vector<unsigned int> Entries(const CGraph::CSizeArray& sizes)
{
    std::vector<unsigned int> entries;
    for (unsigned int i = 0; i < sizes.GetSize(); ++i)
    {
        entries.push_back(sizes.GetElement(i));
    }
    return entries;
}

std::vector<unsigned int> NeighboursOf(const CGraph& g, unsigned int id)
{
    std::vector<unsigned int> neighbours;
    for (unsigned int k = 0; k < g.GetNumAdjacencies(id); ++k)
    {
        neighbours.push_back(g.GetNeighborFromAdjacency(id, k));
    }
    return neighbours;
}

unsigned int CountPairs(const CGraph& g, unsigned int limit)
{
    unsigned int count = 0;
    for (unsigned int a = 0; a < limit; ++a)
    {
        for (unsigned int b = a + 1; b < limit; ++b)
        {
            count += g.Interferes(a, b) ? 1 : 0;
        }
    }
    return count;
}

// The sizes of the point-size tests: 0 size 1; 1 size 2 (with 2 size 1); 3 sizes 1 and 3; 6
// a flag; 4, 5, 7, 8 and 9 without a size.
void MarkSizes(CGraph& g)
{
    g.AddRegNode(0, 1);
    g.AddRegNode(1, 2);
    g.AddRegNode(2, 1);
    g.AddRegNode(3, 1);
    g.AddRegNode(3, 3);
    g.AddFlagNode(6);
}

// The coalescing graph: every id a register of size 1 (3 also of size 2); 1 interferes with 0
// and 2, 3 with 4, 2 and 5, all recorded at one point of single registers.
void RecordCoalescingGraph(CGraph& g)
{
    for (unsigned int id = 0; id < 8; ++id)
    {
        g.AddRegNode(id, 1);
    }
    g.AddRegNode(3, 2);
    CGraph::CSizeArray sizes;
    for (unsigned int id = 0; id < 8; ++id)
    {
        ASSERT_TRUE(sizes.SetElement(id, 1));
    }
    for (auto [a, b] :
         std::vector<std::pair<unsigned int, unsigned int>>{{1, 0}, {1, 2}, {3, 4}, {3, 2}, {3, 5}})
    {
        ASSERT_EQ(g.AddInterferenceAdjacency(sizes, a, b, false), 1u);
    }
}
} // namespace

TEST(CGen4LIRInterferenceGraphSizes, CalculateSizesFromTheLiveSets)
{
    Graph g(10);
    MarkSizes(*g.g);
    CGraph::CLiveSet regs(10);
    CGraph::CLiveSet flags(10);
    for (unsigned int id : {0u, 1u, 2u, 3u, 4u, 7u})
    {
        regs.Set(id);
    }
    flags.Set(6);
    CGraph::CSizeArray sizes;
    ASSERT_EQ(g->CalculateSizes(0, 9, regs, flags, sizes), 1u);
    // 0: one register. 1: a live pair of its size 2. 3: 3 and 4 live, but size 2 is not one
    // of its sizes, so 1. 4 and 7: live without a node size, 1. 5 and 8 dead. 6 a flag.
    EXPECT_EQ(Entries(sizes), (std::vector<unsigned int>{1, 2, 0, 1, 1, 0, 1, 1, 0}));

    // A count equal to the entry writes nothing and skips the group (a stale entry inside it
    // stays); three live registers give 3 its size 3.
    ASSERT_TRUE(sizes.SetElement(2, 5));
    regs.Set(5);
    ASSERT_EQ(g->CalculateSizes(0, 9, regs, flags, sizes), 1u);
    EXPECT_EQ(Entries(sizes), (std::vector<unsigned int>{1, 2, 5, 3, 0, 0, 1, 1, 0}));

    // Ids beyond the nodes and the array: the array grows.
    regs.Set(11);
    ASSERT_EQ(g->CalculateSizes(9, 12, regs, flags, sizes), 1u);
    EXPECT_EQ(Entries(sizes), (std::vector<unsigned int>{1, 2, 5, 3, 0, 0, 1, 1, 0, 0, 0, 1}));
}

TEST(CGen4LIRInterferenceGraphSizes, ACountThatFallsToZeroStillMovesOn)
{
    Graph g(10);
    MarkSizes(*g.g);
    CGraph::CLiveSet regs(10);
    CGraph::CLiveSet flags(10);
    regs.Set(7);
    flags.Set(5); // a live flag whose node has no size 1: its count falls to 0
    CGraph::CSizeArray sizes;
    ASSERT_EQ(g->CalculateSizes(4, 9, regs, flags, sizes), 1u);
    EXPECT_EQ(Entries(sizes), (std::vector<unsigned int>{0, 0, 0, 0, 0, 0, 0, 1, 0}))
        << "nothing is written for 5";

    // Behind a stale entry at such an id the scan goes on after that entry's group.
    ASSERT_TRUE(sizes.SetElement(5, 2));
    ASSERT_TRUE(sizes.SetElement(6, 9));
    ASSERT_TRUE(sizes.SetElement(8, 4));
    ASSERT_EQ(g->CalculateSizes(5, 9, regs, flags, sizes), 1u);
    EXPECT_EQ(Entries(sizes), (std::vector<unsigned int>{0, 0, 0, 0, 0, 2, 9, 1, 0}));
}

TEST(CGen4LIRInterferenceGraphSizes, UpdateSizesWritesALeadersGroupOrRecomputesIt)
{
    Graph g(10);
    MarkSizes(*g.g);
    g->SetNodeLeaderId(1, 1);
    g->SetNodeLeaderId(2, 1);
    g->SetNodeLeaderId(3, 3);
    CGraph::CLiveSet regs(10);
    CGraph::CLiveSet flags(10);
    for (unsigned int id : {0u, 1u, 2u, 3u, 4u, 5u})
    {
        regs.Set(id);
    }
    CGraph::CSizeArray sizes;
    for (unsigned int e : {7u, 2u, 0u, 1u, 1u, 1u})
    {
        ASSERT_TRUE(sizes.SetElement(sizes.GetSize(), static_cast<unsigned char>(e)));
    }

    // The leader with its largest size: written as given, whatever the live sets say.
    ASSERT_EQ(g->UpdateSizes(1, 0, 2, regs, flags, sizes), 1u);
    EXPECT_EQ(Entries(sizes), (std::vector<unsigned int>{7, 0, 0, 1, 1, 1}));
    ASSERT_EQ(g->UpdateSizes(1, 2, 2, regs, flags, sizes), 1u);
    EXPECT_EQ(Entries(sizes), (std::vector<unsigned int>{7, 2, 0, 1, 1, 1}));

    // A member: the group of the nearest leader at or below it (3, three ids) is recomputed.
    ASSERT_EQ(g->UpdateSizes(4, 1, 1, regs, flags, sizes), 1u);
    EXPECT_EQ(Entries(sizes), (std::vector<unsigned int>{7, 2, 0, 3, 0, 0}));

    // No leader at or below: the id alone is recomputed.
    ASSERT_EQ(g->UpdateSizes(0, 0, 1, regs, flags, sizes), 1u);
    EXPECT_EQ(Entries(sizes), (std::vector<unsigned int>{1, 2, 0, 3, 0, 0}));
}

TEST(CGen4LIRInterferenceGraphSizes, ArrayGrowthFailuresAreReported)
{
    Graph g(40);
    CGraph::CLiveSet regs(40);
    CGraph::CLiveSet flags(40);
    for (unsigned int id = 0; id < 40; id += 3)
    {
        regs.Set(id);
    }
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            CGraph::CSizeArray sizes;
            p.Arm();
            const RETVAL result = g->CalculateSizes(0, 40, regs, flags, sizes);
            EXPECT_EQ(result, p.Disarm() ? 8u : 1u);
        });
    EXPECT_GE(failures, 2u) << "the array grows twice";
    g->AddRegNode(36, 4);
    g->SetNodeLeaderId(36, 36);
    const uint64_t direct = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            CGraph::CSizeArray sizes;
            p.Arm();
            const RETVAL result = g->UpdateSizes(36, 4, 4, regs, flags, sizes);
            const bool failed = p.Disarm();
            EXPECT_EQ(result, failed ? 8u : 1u);
            if (!failed)
            {
                EXPECT_EQ(sizes.GetSize(), 40u);
                EXPECT_EQ(sizes.GetElement(36), 4u);
            }
        });
    EXPECT_GE(direct, 1u);
}

TEST(CGen4LIRInterferenceGraphCoalesce, MergesRecordsSizesAndClasses)
{
    Graph g(8);
    RecordCoalescingGraph(*g.g);
    ASSERT_EQ(g->GetNode(1)->GetAdjacencyCapacity(), 4u);
    ASSERT_EQ(g->GetNode(3)->GetAdjacencyCapacity(), 4u);

    ASSERT_EQ(g->CoalesceAndUnionSizes(1, 3), 1u);
    // 1 takes the bits of 3's neighbours 5 and 4 (2 it had already); five records need new
    // storage, in which 1's records come first.
    EXPECT_TRUE(g->Interferes(1, 4));
    EXPECT_TRUE(g->Interferes(1, 5));
    EXPECT_FALSE(g->Interferes(1, 3));
    EXPECT_EQ(NeighboursOf(*g.g, 1), (std::vector<unsigned int>{0, 2, 4, 2, 5}));
    EXPECT_EQ(g->GetNode(1)->GetAdjacencyCapacity(), 5u);
    EXPECT_EQ(g->GetNode(1)->GetEdgeCount(), 5u);
    EXPECT_TRUE(g->IsSupportedNodeSize(1, 2));
    EXPECT_EQ(g->GetMaxSupportedNodeSize(1), 2u);
    EXPECT_EQ(g->GetRepresentative(3), 1u);
    EXPECT_EQ(g->GetRepresentative(1), 1u);

    // The removed node is cleared; its neighbours still name it.
    const CGen4LIRInterferenceGraphNode* removed = g->GetNode(3);
    EXPECT_FALSE(g->IsNode(3));
    EXPECT_EQ(g->GetMaxSupportedNodeSize(3), 0u);
    EXPECT_FALSE(g->IsSupportedNodeSize(3, 1));
    EXPECT_EQ(g->GetNumAdjacencies(3), 0u);
    EXPECT_EQ(removed->GetAdjacencyCapacity(), 0u);
    EXPECT_EQ(removed->GetLeaderId(), CGen4LIRInterferenceGraphNode::kNoLeader);
    EXPECT_EQ(NeighboursOf(*g.g, 4), (std::vector<unsigned int>{3}));

    // A later merge sees 3 through its representative: 6 takes the bit of 4's neighbour 1.
    ASSERT_EQ(g->CoalesceAndUnionSizes(6, 4), 1u);
    EXPECT_TRUE(g->Interferes(6, 1));
    EXPECT_FALSE(g->Interferes(6, 3));
    EXPECT_EQ(g->GetRepresentative(4), 6u);
    ASSERT_EQ(g->CoalesceAndUnionSizes(0, 6), 1u);
    EXPECT_EQ(g->GetRepresentative(4), 0u);
    EXPECT_EQ(g->GetRepresentative(3), 1u);

    // Ids without nodes and a node merged into itself change nothing.
    const unsigned int pairs = CountPairs(*g.g, 8);
    EXPECT_EQ(g->CoalesceAndUnionSizes(2, 2), 1u);
    EXPECT_EQ(g->CoalesceAndUnionSizes(2, 9), 1u);
    EXPECT_EQ(g->CoalesceAndUnionSizes(9, 2), 1u);
    EXPECT_TRUE(g->IsNode(2));
    EXPECT_EQ(g->GetRepresentative(2), 2u);
    EXPECT_EQ(CountPairs(*g.g, 8), pairs);
}

TEST(CGen4LIRInterferenceGraphCoalesce, TheLargerStorageHoldsBoth)
{
    // 3 counted six neighbours, so its storage is the larger: its records come first and the
    // storage moves to 1.
    Graph g(8);
    for (unsigned int x : {0u, 2u, 4u, 5u, 6u, 7u})
    {
        ASSERT_EQ(g->AddInterferenceEdge(3, x), 1u);
    }
    ASSERT_EQ(g->Reset(), 1u);
    RecordCoalescingGraph(*g.g);
    ASSERT_EQ(g->GetNode(3)->GetAdjacencyCapacity(), 6u);
    ASSERT_EQ(g->CoalesceAndUnionSizes(1, 3), 1u);
    EXPECT_EQ(NeighboursOf(*g.g, 1), (std::vector<unsigned int>{4, 2, 5, 0, 2}));
    EXPECT_EQ(g->GetNode(1)->GetAdjacencyCapacity(), 6u);
    EXPECT_EQ(g->GetNode(3)->GetAdjacencyCapacity(), 0u);

    // 1's storage large enough for both: 3's records behind its own, in place.
    Graph h(8);
    for (unsigned int x : {0u, 2u, 4u, 5u, 6u, 7u})
    {
        ASSERT_EQ(h->AddInterferenceEdge(1, x), 1u);
    }
    ASSERT_EQ(h->Reset(), 1u);
    RecordCoalescingGraph(*h.g);
    ASSERT_EQ(h->CoalesceAndUnionSizes(1, 3), 1u);
    EXPECT_EQ(NeighboursOf(*h.g, 1), (std::vector<unsigned int>{0, 2, 4, 2, 5}));
    EXPECT_EQ(h->GetNode(1)->GetAdjacencyCapacity(), 6u);
}

TEST(CGen4LIRInterferenceGraphCoalesce, SizesKindsAndPairBits)
{
    // Retaining sizes keeps the kept node's; without a merge the nodes stay apart but the
    // classes join.
    Graph g(8);
    RecordCoalescingGraph(*g.g);
    ASSERT_EQ(g->CoalesceAndRetainSizes(1, 3), 1u);
    EXPECT_FALSE(g->IsSupportedNodeSize(1, 2));
    EXPECT_EQ(g->GetMaxSupportedNodeSize(1), 1u);
    EXPECT_FALSE(g->IsNode(3));

    Graph h(8);
    RecordCoalescingGraph(*h.g);
    ASSERT_EQ(h->Coalesce(1, 3, false, false), 1u);
    EXPECT_TRUE(h->IsNode(3));
    EXPECT_EQ(NeighboursOf(*h.g, 1), (std::vector<unsigned int>{0, 2}));
    EXPECT_EQ(NeighboursOf(*h.g, 3), (std::vector<unsigned int>{4, 2, 5}));
    EXPECT_TRUE(h->Interferes(1, 4));
    EXPECT_EQ(h->GetRepresentative(3), 1u);

    // A node without a kind takes the removed node's.
    Graph k(4);
    k->AddFlagNode(2);
    ASSERT_EQ(k->CoalesceAndUnionSizes(0, 2), 1u);
    EXPECT_TRUE(k->IsFlagNode(0));
    EXPECT_EQ(k->GetMaxSupportedNodeSize(0), 1u);

    // A node that already interferes with every neighbour of the removed one gets no bit.
    Graph m(8);
    RecordCoalescingGraph(*m.g);
    CGraph::CSizeArray sizes;
    for (unsigned int id = 0; id < 8; ++id)
    {
        ASSERT_TRUE(sizes.SetElement(id, 1));
    }
    ASSERT_EQ(m->AddInterferenceAdjacency(sizes, 1, 4, false), 1u);
    ASSERT_EQ(m->AddInterferenceAdjacency(sizes, 1, 5, false), 1u);
    const unsigned int pairs = CountPairs(*m.g, 8);
    ASSERT_EQ(m->CoalesceAndUnionSizes(1, 3), 1u);
    EXPECT_EQ(CountPairs(*m.g, 8), pairs);
    EXPECT_EQ(m->GetNode(1)->GetEdgeCount(), 7u) << "the merged records";
}

TEST(CGen4LIRInterferenceGraphCoalesce, RecordsThatCannotBeMergedKeepTheNodesApart)
{
    const uint64_t merging = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Graph g(8);
            RecordCoalescingGraph(*g.g);
            p.Arm();
            const RETVAL result = g->CoalesceAndUnionSizes(1, 3);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(NeighboursOf(*g.g, 1), (std::vector<unsigned int>{0, 2}));
                EXPECT_EQ(NeighboursOf(*g.g, 3), (std::vector<unsigned int>{4, 2, 5}));
                EXPECT_TRUE(g->IsNode(3));
                EXPECT_EQ(g->GetMaxSupportedNodeSize(3), 2u);
                EXPECT_EQ(g->GetMaxSupportedNodeSize(1), 1u);
                EXPECT_EQ(g->GetRepresentative(3), 3u) << "the classes stay apart";
                // The bits keep only adds interference: 1 with 3's neighbours.
                EXPECT_TRUE(g->Interferes(1, 4));
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(NeighboursOf(*g.g, 1), (std::vector<unsigned int>{0, 2, 4, 2, 5}));
                EXPECT_EQ(g->GetRepresentative(3), 1u);
            }
        });
    EXPECT_GE(merging, 1u);
}

TEST(CGen4LIRInterferenceGraphCoalesce, APairBitBeyondTheMatrixThatCannotBeSetIsReported)
{
    // 4 has a neighbour beyond the nodes, 14: pair (14, 4) is bit 95, the last of the third
    // matrix word; merging 4 into 5 needs bit 96 of pair (14, 5), a fourth word.
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Graph g(8);
            CGraph::CSizeArray sizes;
            ASSERT_TRUE(sizes.SetElement(4, 1));
            ASSERT_TRUE(sizes.SetElement(14, 1));
            g->AddRegNode(4, 1);
            g->AddRegNode(5, 1);
            ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 4, 14, false), 1u);
            ASSERT_EQ(CGraph::PairBit(14, 4), 95u);
            p.Arm();
            const RETVAL result = g->CoalesceAndUnionSizes(5, 4);
            const bool failed = p.Disarm();
            EXPECT_EQ(result, failed ? 8u : 1u);
            EXPECT_EQ(g->Interferes(5, 14), !failed);
            EXPECT_EQ(g->IsNode(4), failed);
            EXPECT_EQ(g->GetRepresentative(4), failed ? 4u : 5u);
            EXPECT_EQ(NeighboursOf(*g.g, failed ? 4 : 5), (std::vector<unsigned int>{14}));
        });
    EXPECT_GE(failures, 1u);
}
