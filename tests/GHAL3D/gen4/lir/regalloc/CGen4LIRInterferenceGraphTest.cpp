// Tests of the interference graph: the pair-bit formula against 64-bit arithmetic, creation and
// its refusal beyond 32-bit matrices, node kinds, sizes and alignments, edge weights, the
// counting and record passes (also against a brute-force model on seeded random sequences,
// with ids beyond the matrix), Reset, degrees, removal of interferences, the ordering helper,
// and every storage failure reported with 8 and leaking nothing.
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"
#include "support/AllocFailure.h"
#include "tSTD/Alloc.h"

using namespace GHAL3D;

namespace
{
typedef CGen4LIRInterferenceGraph CGraph;
typedef CGen4LIRInterferenceGraphNode CNode;

struct Graph
{
    CGraph* g = nullptr;
    RETVAL result = 0;
    explicit Graph(unsigned int n) { result = CGraph::Create(n, g); }
    ~Graph() { CGraph::Delete(g); }
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
    CGraph* operator->() const { return g; }
};

// A point-size array from its entries.
void Fill(CGraph::CSizeArray& sizes, std::initializer_list<unsigned char> entries)
{
    unsigned int i = 0;
    for (unsigned char e : entries)
    {
        ASSERT_TRUE(sizes.SetElement(i++, e));
    }
}

// The records of a node as (neighbour, weight, reverse weight, size) in their order.
typedef std::vector<std::vector<unsigned int>> Records;
Records RecordsOf(const CGraph& g, unsigned int id)
{
    Records records;
    const CNode* node = g.GetNode(id);
    for (unsigned int k = 0; k < g.GetNumAdjacencies(id); ++k)
    {
        records.push_back({g.GetNeighborFromAdjacency(id, k),
                           g.GetNeighborWeightFromAdjacency(id, k),
                           node->GetNeighborReverseWeightFromAdjacency(k),
                           g.GetNeighborSizeFromAdjacency(id, k)});
    }
    return records;
}

// Every pair of ids below `limit` that interferes.
std::set<std::pair<unsigned int, unsigned int>> PairsOf(const CGraph& g, unsigned int limit)
{
    std::set<std::pair<unsigned int, unsigned int>> pairs;
    for (unsigned int a = 0; a < limit; ++a)
    {
        for (unsigned int b = a + 1; b < limit; ++b)
        {
            if (g.Interferes(a, b))
            {
                pairs.insert({a, b});
            }
        }
    }
    return pairs;
}

uint64_t ExactPairBit(uint64_t m, uint64_t k)
{
    return m * (m - 1) / 2 + k;
}
} // namespace

TEST(CGen4LIRInterferenceGraph, PairBitAgreesWith64BitArithmetic)
{
    // The ends: the smallest ids, and the largest whose pairs a 32-bit matrix holds.
    const unsigned int ms[] = {1, 2, 3, 4, 5, 92679, 92680, 92681};
    for (unsigned int m : ms)
    {
        for (unsigned int k : {0u, 1u, m / 2, m - 1})
        {
            if (k >= m)
            {
                continue;
            }
            EXPECT_TRUE(CGraph::HasPairBit(m, k));
            EXPECT_EQ(CGraph::PairBit(m, k), ExactPairBit(m, k)) << m << ", " << k;
            EXPECT_EQ(CGraph::PairBit(k, m), ExactPairBit(m, k)) << "either order";
        }
    }
    // 92682 is one past: its first 37,074 pairs still fit, the rest do not.
    EXPECT_EQ(CGraph::PairBit(92682, 0), 4294930221u);
    EXPECT_EQ(CGraph::PairBit(92682, 37073), 4294967294u);
    EXPECT_TRUE(CGraph::HasPairBit(92682, 37073));
    EXPECT_FALSE(CGraph::HasPairBit(92682, 37074));
    EXPECT_FALSE(CGraph::HasPairBit(92682, 92681));
    EXPECT_FALSE(CGraph::HasPairBit(100000, 3));

    // A seeded sample of every pair that has a bit.
    std::mt19937 random(8704);
    for (int i = 0; i < 200000; ++i)
    {
        const unsigned int m = 1 + random() % 92682;
        const unsigned int k = random() % m;
        if (!CGraph::HasPairBit(m, k))
        {
            EXPECT_GE(ExactPairBit(m, k), 0xFFFFFFFFull);
            continue;
        }
        ASSERT_EQ(CGraph::PairBit(m, k), ExactPairBit(m, k)) << m << ", " << k;
    }

    // The bits of n ids are exactly 0 .. n(n-1)/2 - 1, one per pair.
    std::set<unsigned int> bits;
    for (unsigned int m = 1; m < 50; ++m)
    {
        for (unsigned int k = 0; k < m; ++k)
        {
            bits.insert(CGraph::PairBit(m, k));
        }
    }
    EXPECT_EQ(bits.size(), 50u * 49 / 2);
    EXPECT_EQ(*bits.rbegin(), 50u * 49 / 2 - 1);
}

TEST(CGen4LIRInterferenceGraph, CreatesNodesClassesAndAClearMatrix)
{
    for (unsigned int n : {0u, 1u, 2u, 7u})
    {
        Graph g(n);
        ASSERT_EQ(g.result, 1u) << n;
        EXPECT_EQ(g->GetNumLiveRanges(), n);
        EXPECT_EQ(g->GetLargestRegisterSize(), 0u);
        for (unsigned int id = 0; id < n; ++id)
        {
            const CNode* node = g->GetNode(id);
            ASSERT_NE(node, nullptr);
            EXPECT_FALSE(g->IsNode(id)) << "no kind yet";
            EXPECT_EQ(node->GetKind(), CNode::NODE_KIND_NONE);
            EXPECT_EQ(node->GetSupportedSizeMask(), 1u);
            EXPECT_EQ(node->GetLeaderId(), CNode::kNoLeader);
            EXPECT_EQ(node->GetNumAdjacencies(), 0u);
            EXPECT_EQ(node->GetAdjacencyCapacity(), 0u);
            EXPECT_EQ(node->GetAlignment(), 2u) << "2 - (0 AND 1)";
            EXPECT_EQ(g->GetRepresentative(id), id);
            EXPECT_TRUE(g->GetCoalescingClasses()[id].IsRoot());
            EXPECT_TRUE(g->Interferes(id, id));
        }
        EXPECT_TRUE(PairsOf(*g.g, n).empty());
        EXPECT_EQ(g->GetNode(n), nullptr);
    }
}

TEST(CGen4LIRInterferenceGraph, RefusesAMatrixBeyond32BitsWithoutAllocating)
{
    // What constructing any graph allocates (the object and its arrays' bookkeeping): a graph
    // of no live ranges has no matrix, nodes or classes.
    const int64_t outstanding = tSTD::AllocTest::Outstanding();
    uint64_t calls = tSTD::AllocTest::Calls();
    {
        Graph empty(0);
        ASSERT_EQ(empty.result, 1u);
    }
    const uint64_t construction = tSTD::AllocTest::Calls() - calls;

    calls = tSTD::AllocTest::Calls();
    CGraph* g = reinterpret_cast<CGraph*>(uintptr_t(1));
    EXPECT_EQ(CGraph::Create(92683, g), 2u); // 92683 * 92682 / 2 = 4,295,022,903 bits
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(tSTD::AllocTest::Calls() - calls, construction) << "Initialize allocated";
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), outstanding);
    EXPECT_EQ(CGraph::Create(0xFFFFFFFFu, g), 2u);
    EXPECT_EQ(g, nullptr);
}

TEST(CGen4LIRInterferenceGraph, CreationUnderAllocationFailure)
{
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CGraph* g = nullptr;
            p.Arm();
            const RETVAL result = CGraph::Create(9, g);
            // A failure the node array absorbs (its index queue) leaves a working graph.
            if (p.Disarm() && result != 1)
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(g, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                ASSERT_NE(g, nullptr);
                EXPECT_EQ(g->GetNumLiveRanges(), 9u);
                EXPECT_NE(g->GetNode(8), nullptr);
                EXPECT_EQ(g->GetRepresentative(8), 8u);
            }
            CGraph::Delete(g);
        });
    EXPECT_GE(failures, 13u) << "object, matrix, node array, 9 nodes, classes";
}

TEST(CGen4LIRInterferenceGraph, NodeKindsSizesAndAlignment)
{
    Graph g(6);
    ASSERT_EQ(g.result, 1u);
    EXPECT_EQ(g->GetAlignment(6), 0u) << "no node";

    g->AddRegNode(0, 3);
    EXPECT_TRUE(g->IsRegNode(0));
    EXPECT_EQ(g->GetAlignment(0), 1u);
    g->AddRegNode(1, 2);
    EXPECT_EQ(g->GetAlignment(1), 2u);
    g->AddRegNode(1, 1);
    EXPECT_EQ(g->GetAlignment(1), 2u) << "the largest size decides";
    EXPECT_EQ(g->GetMaxSupportedNodeSize(1), 2u);
    EXPECT_TRUE(g->IsSupportedNodeSize(1, 1));
    EXPECT_TRUE(g->IsSupportedNodeSize(1, 2));
    EXPECT_FALSE(g->IsSupportedNodeSize(1, 3));
    EXPECT_EQ(g->GetLargestRegisterSize(), 3u);

    // A flag mark after a larger register size: kind 2, the size kept, size 1 added; a
    // register mark afterwards makes it a register node again.
    g->AddFlagNode(0);
    EXPECT_TRUE(g->IsFlagNode(0));
    EXPECT_FALSE(g->IsRegNode(0));
    EXPECT_EQ(g->GetMaxSupportedNodeSize(0), 3u);
    EXPECT_EQ(g->GetNode(0)->GetSupportedSizeMask(), 0x0Bu);
    g->AddRegNode(0, 1);
    EXPECT_TRUE(g->IsRegNode(0));

    // A flag node alone has size 1; an unknown mark gives the size without a kind.
    g->AddFlagNode(2);
    EXPECT_EQ(g->GetMaxSupportedNodeSize(2), 1u);
    EXPECT_EQ(g->GetAlignment(2), 1u);
    g->AddUnknownNode(3);
    EXPECT_FALSE(g->IsNode(3));
    EXPECT_EQ(g->GetMaxSupportedNodeSize(3), 1u);
    EXPECT_TRUE(g->IsSupportedNodeSize(3, 1));
    g->AddRegNode(4, 2);
    g->AddUnknownNode(4);
    EXPECT_TRUE(g->IsRegNode(4)) << "the kind stays";
    EXPECT_EQ(g->GetMaxSupportedNodeSize(4), 2u);

    // Single-size nodes: no size, or one size besides 0.
    EXPECT_TRUE(g->GetNode(5)->IsSingleSizeNode());
    EXPECT_TRUE(g->GetNode(2)->IsSingleSizeNode());
    EXPECT_FALSE(g->GetNode(1)->IsSingleSizeNode());
    EXPECT_FALSE(g->GetNode(4)->IsSingleSizeNode());

    // Leaders; sizes beyond the mask and ids without a node are ignored.
    g->SetNodeLeaderId(5, 5);
    g->SetNodeLeaderId(4, 1);
    EXPECT_TRUE(g->IsLeaderNode(5));
    EXPECT_FALSE(g->IsLeaderNode(4));
    EXPECT_FALSE(g->IsLeaderNode(3));
    g->AddRegNode(5, 32);
    EXPECT_FALSE(g->IsNode(5));
    EXPECT_EQ(g->GetLargestRegisterSize(), 3u);
    g->AddRegNode(5, 31);
    EXPECT_TRUE(g->IsSupportedNodeSize(5, 31));
    EXPECT_EQ(g->GetLargestRegisterSize(), 31u);
    g->AddRegNode(6, 4);
    g->AddFlagNode(7);
    g->SetNodeLeaderId(9, 9);
    EXPECT_FALSE(g->IsNode(6));
    EXPECT_FALSE(g->IsSupportedNodeSize(6, 4));
    EXPECT_FALSE(g->IsLeaderNode(9));
    EXPECT_EQ(g->GetEstimatedPressure(6), 0u);
    EXPECT_EQ(g->GetEstimatedPressure(0), 3u) << "largest size + degree 0";
}

TEST(CGen4LIRInterferenceGraph, InfiniteSpillCostNeedsEveryMarkOfTheLargestSize)
{
    Graph g(8);
    ASSERT_EQ(g.result, 1u);
    g->AddRegNode(2, 3);
    g->AddRegNode(6, 2);
    CGraph::CMarkArray marks;
    for (unsigned int i = 0; i < 7; ++i)
    {
        ASSERT_TRUE(marks.SetElement(i, i != 3));
    }
    EXPECT_FALSE(g->IsInfiniteSpillCost(2, marks)) << "mark 3 is false";
    ASSERT_TRUE(marks.SetElement(3, true));
    EXPECT_TRUE(g->IsInfiniteSpillCost(2, marks)) << "marks 2, 3 and 4";
    EXPECT_FALSE(g->IsInfiniteSpillCost(6, marks)) << "mark 7 lies beyond the array";
    ASSERT_TRUE(marks.SetElement(7, true));
    EXPECT_TRUE(g->IsInfiniteSpillCost(6, marks));
    EXPECT_FALSE(g->IsInfiniteSpillCost(0, marks)) << "size 0";
    EXPECT_FALSE(g->IsInfiniteSpillCost(8, marks)) << "no node";
}

TEST(CGen4LIRInterferenceGraph, EdgeWeights)
{
    Graph g(1);
    ASSERT_EQ(g.result, 1u);
    // Row a (the node whose degree grows), column b (the neighbour), sizes 1 to 4.
    const unsigned int table[4][4] = {{1, 2, 3, 4}, {2, 2, 4, 4}, {3, 4, 5, 6}, {4, 4, 6, 6}};
    for (unsigned int a = 1; a <= 4; ++a)
    {
        for (unsigned int b = 1; b <= 4; ++b)
        {
            EXPECT_EQ(g->CalculateEdgeWeight(a, b), table[a - 1][b - 1]) << a << ", " << b;
        }
    }
    // Beyond the table: a = 1 takes b, a = 2 the even number not below b, a >= 3 a + b - 2
    // when both are even and a + b - 1 otherwise.
    EXPECT_EQ(g->CalculateEdgeWeight(1, 7), 7u);
    EXPECT_EQ(g->CalculateEdgeWeight(2, 7), 8u);
    EXPECT_EQ(g->CalculateEdgeWeight(6, 4), 8u);
    EXPECT_EQ(g->CalculateEdgeWeight(5, 5), 9u);
    EXPECT_EQ(g->CalculateEdgeWeight(6, 5), 10u);
    EXPECT_EQ(g->CalculateEdgeWeight(31, 31), 61u);
    EXPECT_EQ(g->CalculateEdgeWeight(2, 0), 0u) << "a neighbour without a size";
}

TEST(CGen4LIRInterferenceGraph, CountingPassCountsEachPairOnce)
{
    Graph g(5);
    ASSERT_EQ(g.result, 1u);
    EXPECT_EQ(g->AddInterferenceEdge(2, 2), 1u);
    EXPECT_TRUE(PairsOf(*g.g, 5).empty());
    EXPECT_EQ(g->GetNode(2)->GetEdgeCount(), 0u);

    EXPECT_EQ(g->AddInterferenceEdge(1, 3), 1u);
    EXPECT_EQ(g->AddInterferenceEdge(3, 1), 1u);
    EXPECT_EQ(g->AddInterferenceEdge(1, 3), 1u);
    EXPECT_TRUE(g->Interferes(1, 3));
    EXPECT_TRUE(g->Interferes(3, 1));
    EXPECT_FALSE(g->Interferes(1, 2));
    EXPECT_EQ(g->GetNode(1)->GetEdgeCount(), 1u);
    EXPECT_EQ(g->GetNode(3)->GetEdgeCount(), 1u);

    // A live set pairs every member with the id.
    CGraph::CLiveSet live(5);
    live.Set(4);
    live.Set(0);
    live.Set(3);
    EXPECT_EQ(g->AddInterferenceEdges(live, 3), 1u);
    EXPECT_EQ(PairsOf(*g.g, 5),
              (std::set<std::pair<unsigned int, unsigned int>>{{1, 3}, {3, 4}, {0, 3}}));
    EXPECT_EQ(g->GetNode(3)->GetEdgeCount(), 3u);
    EXPECT_EQ(g->GetNode(0)->GetEdgeCount(), 1u);
    EXPECT_EQ(g->GetNode(4)->GetEdgeCount(), 1u);

    // Ids beyond the node count: the matrix grows, only the nodes that exist count.
    EXPECT_FALSE(g->Interferes(2, 9)) << "beyond the matrix";
    EXPECT_EQ(g->AddInterferenceEdge(2, 9), 1u);
    EXPECT_TRUE(g->Interferes(9, 2));
    EXPECT_EQ(g->GetNode(2)->GetEdgeCount(), 1u);
    EXPECT_EQ(g->AddInterferenceEdge(12, 9), 1u);
    EXPECT_TRUE(g->Interferes(12, 9));
    // A pair with no 32-bit bit cannot be held.
    EXPECT_EQ(g->AddInterferenceEdge(4, 100000), 8u);
    EXPECT_FALSE(g->Interferes(4, 100000));
    EXPECT_EQ(g->GetNode(4)->GetEdgeCount(), 1u);
}

TEST(CGen4LIRInterferenceGraph, ResetReservesRecordStorageAndClearsTheMatrix)
{
    Graph g(4);
    ASSERT_EQ(g.result, 1u);
    for (auto [a, b] : std::vector<std::pair<unsigned int, unsigned int>>{{0, 1}, {0, 2}, {0, 3}})
    {
        ASSERT_EQ(g->AddInterferenceEdge(a, b), 1u);
    }
    ASSERT_EQ(g->Reset(), 1u);
    EXPECT_TRUE(PairsOf(*g.g, 4).empty());
    EXPECT_EQ(g->GetNode(0)->GetReservedEdgeCount(), 3u);
    EXPECT_EQ(g->GetNode(0)->GetAdjacencyCapacity(), 3u);
    EXPECT_EQ(g->GetNode(0)->GetEdgeCount(), 0u);
    EXPECT_EQ(g->GetNode(1)->GetAdjacencyCapacity(), 1u);

    // A later Reset with fewer edges keeps the storage.
    ASSERT_EQ(g->AddInterferenceEdge(0, 1), 1u);
    ASSERT_EQ(g->Reset(), 1u);
    EXPECT_EQ(g->GetNode(0)->GetReservedEdgeCount(), 1u);
    EXPECT_EQ(g->GetNode(0)->GetAdjacencyCapacity(), 3u);
    EXPECT_EQ(g->GetNode(2)->GetReservedEdgeCount(), 0u);
    EXPECT_EQ(g->GetNode(2)->GetAdjacencyCapacity(), 1u);
}

// Reset clears a few set pairs one by one and many by clearing the whole matrix; either way,
// and in any order of the two, no pair is left, whether set by the counting pass, a record or
// a coalescing.
TEST(CGen4LIRInterferenceGraph, ResetClearsFewAndManyPairs)
{
    Graph g(200); // 19,900 pair bits
    ASSERT_EQ(g.result, 1u);
    const auto addAll = [&](unsigned int first, unsigned int last)
    {
        for (unsigned int a = first; a < last; ++a)
        {
            for (unsigned int b = a + 1; b < last; ++b)
            {
                ASSERT_EQ(g->AddInterferenceEdge(b, a), 1u);
            }
        }
    };
    for (const unsigned int last : {3u, 40u, 4u, 199u})
    {
        addAll(0, last);
        ASSERT_EQ(g->AddInterferenceEdge(199, 198), 1u);
        ASSERT_EQ(g->Interferes(0, 1), true);
        ASSERT_EQ(g->Reset(), 1u);
        EXPECT_TRUE(PairsOf(*g.g, 200).empty()) << last;
    }
}

// Graphs made one after the other on one lent matrix, as the colouring cycles of a compile
// make them: each answers as a graph with its own matrix, through a Reset and with a pair
// beyond its ids, and leaves the matrix clear; a later graph within the room the first one
// made keeps the storage, and one that sets more pairs than its log holds leaves it clear too.
TEST(CGen4LIRInterferenceGraph, GraphsOnALentMatrixAnswerAsTheirOwnAndLeaveItClear)
{
    tSTD::CBitSet<CAllocator> lent;
    const auto clear = [&]()
    {
        for (unsigned int w = 0; w < lent.GetWordCount(); ++w)
        {
            if (lent.GetWords()[w] != 0)
            {
                return false;
            }
        }
        return true;
    };
    const uint32_t* storage = nullptr;
    // n, and the ids 0 .. last-1 all interfering (199: more pairs than the log of 200 holds).
    const std::vector<std::pair<unsigned int, unsigned int>> cases = {
        {40, 12}, {50, 30}, {200, 199}, {60, 5}};
    for (const auto& [n, last] : cases)
    {
        Graph own(n);
        CGraph* g = nullptr;
        ASSERT_EQ(CGraph::Create(n, lent, g), 1u);
        ASSERT_GE(lent.GetSize(), n * (n - 1) / 2);
        if (n == 50)
        {
            EXPECT_EQ(lent.GetWords(), storage) << "within the room of the first graph";
        }
        storage = lent.GetWords();
        for (CGraph* graph : {own.g, g})
        {
            for (unsigned int a = 0; a < last; ++a)
            {
                for (unsigned int b = a + 1; b < last; ++b)
                {
                    ASSERT_EQ(graph->AddInterferenceEdge(b, a), 1u);
                }
            }
            ASSERT_EQ(graph->Reset(), 1u);
            ASSERT_EQ(graph->AddInterferenceEdge(last - 1, 0), 1u);
            ASSERT_EQ(graph->AddInterferenceEdge(n + 3, 1), 1u) << "beyond the ids";
        }
        EXPECT_EQ(PairsOf(*g, n + 4), PairsOf(*own.g, n + 4)) << n;
        EXPECT_EQ(g->GetNode(0)->GetEdgeCount(), own->GetNode(0)->GetEdgeCount());
        CGraph::Delete(g);
        EXPECT_TRUE(clear()) << n;
    }
}

// Creation on a lent matrix, one that must grow and one that need not, under every
// allocation failure leaks nothing and leaves the matrix clear for the next graph.
TEST(CGen4LIRInterferenceGraph, CreationOnALentMatrixUnderAllocationFailure)
{
    for (const unsigned int held : {0u, 1000u})
    {
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                tSTD::CBitSet<CAllocator> lent(held);
                CGraph* g = nullptr;
                p.Arm();
                const RETVAL result = CGraph::Create(30, lent, g);
                p.Disarm();
                if (result == 1)
                {
                    ASSERT_EQ(g->AddInterferenceEdge(29, 28), 1u);
                }
                CGraph::Delete(g);
                for (unsigned int w = 0; w < lent.GetWordCount(); ++w)
                {
                    ASSERT_EQ(lent.GetWords()[w], 0u);
                }
            });
    }
}

TEST(CGen4LIRInterferenceGraph, ResetReportsStorageItCannotGet)
{
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Graph g(5);
            ASSERT_EQ(g.result, 1u);
            for (unsigned int a = 0; a < 5; ++a)
            {
                for (unsigned int b = a + 1; b < 5; ++b)
                {
                    ASSERT_EQ(g->AddInterferenceEdge(a, b), 1u);
                }
            }
            p.Arm();
            const RETVAL result = g->Reset();
            const bool failed = p.Disarm();
            EXPECT_EQ(result, failed ? 8u : 1u);
            EXPECT_TRUE(PairsOf(*g.g, 5).empty()) << "the matrix is cleared in every case";
            // Nodes are reset from the last id down: the failing one has no storage,
            // those below it are left as they were.
            unsigned int reset = 0;
            for (unsigned int id = 5; id-- > 0;)
            {
                const CNode* node = g->GetNode(id);
                if (node->GetAdjacencyCapacity() == 4)
                {
                    EXPECT_EQ(reset, 4 - id) << "reset in order from the last id";
                    ++reset;
                }
                else if (node->GetReservedEdgeCount() == 4)
                {
                    EXPECT_TRUE(failed);
                    EXPECT_EQ(node->GetAdjacencyCapacity(), 0u) << "the failing node";
                }
                else
                {
                    EXPECT_TRUE(failed);
                    EXPECT_EQ(node->GetEdgeCount(), 4u) << "left as it was";
                }
            }
        });
    EXPECT_GE(failures, 1u);
}

TEST(CGen4LIRInterferenceGraph, RecordPassWeightsAndStrengthensPairs)
{
    Graph g(8);
    ASSERT_EQ(g.result, 1u);
    g->AddRegNode(0, 1);
    g->AddRegNode(1, 1); // single size 1
    g->AddRegNode(2, 1);
    g->AddRegNode(2, 2); // sizes 1 and 2
    g->AddRegNode(4, 2); // single size 2
    CGraph::CSizeArray sizes;
    Fill(sizes, {1, 1, 1, 0, 2, 0, 1, 0});

    // A new pair: records on both sides in the order added; a and b the other way round
    // give the same pair.
    ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 4, 1, false), 1u);
    EXPECT_EQ(RecordsOf(*g.g, 4), (Records{{1, 2, 2, 1}})) << "W(2, 1) = 2, W(1, 2) = 2";
    EXPECT_EQ(RecordsOf(*g.g, 1), (Records{{4, 2, 2, 2}}));
    EXPECT_TRUE(g->Interferes(1, 4));
    EXPECT_EQ(g->GetNode(4)->GetEdgeCount(), 1u);

    // Two single-size nodes are never strengthened.
    Fill(sizes, {1, 3, 1, 0, 3});
    ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 1, 4, false), 1u);
    EXPECT_EQ(RecordsOf(*g.g, 4), (Records{{1, 2, 2, 1}}));

    // With a two-size node each side keeps its largest weight and the sizes that gave it.
    Fill(sizes, {1, 1, 1, 0, 2});
    ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 0, 2, false), 1u);
    EXPECT_EQ(RecordsOf(*g.g, 2), (Records{{0, 1, 1, 1}}));
    Fill(sizes, {1, 1, 2, 0, 2});
    ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 0, 2, false), 1u);
    EXPECT_EQ(RecordsOf(*g.g, 0), (Records{{2, 2, 2, 2}})) << "W(1, 2) = 2 > 1";
    EXPECT_EQ(RecordsOf(*g.g, 2), (Records{{0, 2, 2, 1}})) << "W(2, 1) = 2 > 1";
    Fill(sizes, {1, 1, 1, 0, 2});
    ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 2, 0, false), 1u);
    EXPECT_EQ(RecordsOf(*g.g, 0), (Records{{2, 2, 2, 2}})) << "a smaller weight changes nothing";
    EXPECT_EQ(g->GetNumAdjacencies(2), 1u);

    // An id inside a group stands for the group's first id; with no group below it, or with
    // the node size asked for and none known, nothing is recorded.
    Fill(sizes, {0, 0, 0, 0, 2, 0, 1, 0});
    ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 6, 5, false), 1u);
    EXPECT_EQ(RecordsOf(*g.g, 6), (Records{{4, 2, 2, 2}})) << "as b = 4: W(1, 2) = W(2, 1) = 2";
    ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 6, 3, false), 1u);
    EXPECT_EQ(g->GetNumAdjacencies(6), 1u) << "no group starts below 3";
    ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 6, 7, true), 1u);
    EXPECT_EQ(g->GetNumAdjacencies(6), 1u) << "node 7 has no size";
    ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 5, 4, false), 1u);
    EXPECT_EQ(g->GetNumAdjacencies(4), 2u) << "a of size 0 records nothing";
    ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 4, 5, false), 1u);
    EXPECT_EQ(g->GetNumAdjacencies(4), 2u) << "5 stands for 4 itself";

    // The node size in place of the point's size.
    Fill(sizes, {0, 0, 0, 0, 0, 0, 1, 0});
    ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 6, 2, true), 1u);
    EXPECT_EQ(RecordsOf(*g.g, 6), (Records{{4, 2, 2, 2}, {2, 2, 2, 2}}));
}

TEST(CGen4LIRInterferenceGraph, RecordPassGrowsStorageBeyondTheCountedNeighbours)
{
    Graph g(6);
    ASSERT_EQ(g.result, 1u);
    CGraph::CSizeArray sizes;
    Fill(sizes, {1, 1, 1, 1, 1, 1});
    ASSERT_EQ(g->AddInterferenceEdge(0, 1), 1u);
    ASSERT_EQ(g->Reset(), 1u);
    ASSERT_EQ(g->GetNode(0)->GetAdjacencyCapacity(), 1u);
    // Five neighbours where one was counted.
    for (unsigned int b = 1; b < 6; ++b)
    {
        ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 0, b, false), 1u);
    }
    EXPECT_EQ(RecordsOf(*g.g, 0),
              (Records{{1, 1, 1, 1}, {2, 1, 1, 1}, {3, 1, 1, 1}, {4, 1, 1, 1}, {5, 1, 1, 1}}));
    EXPECT_GE(g->GetNode(0)->GetAdjacencyCapacity(), 5u);
    EXPECT_EQ(g->GetNode(0)->GetEdgeCount(), 5u);
}

TEST(CGen4LIRInterferenceGraph, RandomEdgeSequencesAgreeWithABruteForceModel)
{
    // n nodes; ids up to `limit` so that some pairs lie beyond the matrix. Nodes have sizes
    // {1}, {2} or {1, 2}; each occurrence at a program point has size 1 or 2 on each side.
    const unsigned int n = 24;
    const unsigned int limit = 36;
    for (unsigned int seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Graph g(n);
        ASSERT_EQ(g.result, 1u);
        std::vector<uint32_t> masks(limit, 0);
        for (unsigned int id = 0; id < n; ++id)
        {
            const unsigned int kind = random() % 3;
            if (kind != 1)
            {
                g->AddRegNode(id, 1);
                masks[id] |= 2;
            }
            if (kind != 0)
            {
                g->AddRegNode(id, 2);
                masks[id] |= 4;
            }
        }
        struct Occurrence
        {
            unsigned int a, b, sa, sb;
        };
        std::vector<Occurrence> occurrences;
        for (int i = 0; i < 300; ++i)
        {
            occurrences.push_back({unsigned(random() % limit), unsigned(random() % limit),
                                   1 + unsigned(random() % 2), 1 + unsigned(random() % 2)});
        }

        // Counting pass.
        std::set<std::pair<unsigned int, unsigned int>> pairs;
        for (const Occurrence& o : occurrences)
        {
            ASSERT_EQ(g->AddInterferenceEdge(o.a, o.b), 1u);
            if (o.a != o.b)
            {
                pairs.insert({std::min(o.a, o.b), std::max(o.a, o.b)});
            }
        }
        EXPECT_EQ(PairsOf(*g.g, limit), pairs);
        std::map<unsigned int, unsigned int> degree;
        for (const auto& p : pairs)
        {
            ++degree[p.first];
            ++degree[p.second];
        }
        for (unsigned int id = 0; id < n; ++id)
        {
            EXPECT_EQ(g->GetNode(id)->GetEdgeCount(), degree[id]) << id;
        }

        // Record pass over the same occurrences, in reverse order, against the model: one
        // record per pair and side, the first occurrence's weights, then the largest weight
        // per side unless both nodes have a single size.
        ASSERT_EQ(g->Reset(), 1u);
        EXPECT_TRUE(PairsOf(*g.g, limit).empty());
        std::map<std::pair<unsigned int, unsigned int>, std::vector<unsigned int>> model;
        std::map<unsigned int, std::vector<unsigned int>> order;
        auto single = [&](unsigned int id)
        {
            const uint32_t sizes = (id < n ? masks[id] | 1 : 1) - 1;
            return (sizes & (sizes - 1)) == 0;
        };
        for (size_t i = occurrences.size(); i-- > 0;)
        {
            const Occurrence& o = occurrences[i];
            CGraph::CSizeArray sizes;
            ASSERT_TRUE(sizes.SetElement(o.a, o.sa));
            ASSERT_TRUE(sizes.SetElement(o.b, o.sb));
            ASSERT_EQ(g->AddInterferenceAdjacency(sizes, o.a, o.b, false), 1u);
            if (o.a == o.b)
            {
                continue;
            }
            const unsigned int wa = g->CalculateEdgeWeight(o.sa, o.sb);
            const unsigned int wb = g->CalculateEdgeWeight(o.sb, o.sa);
            auto ab = model.find({o.a, o.b});
            if (ab == model.end())
            {
                model[{o.a, o.b}] = {wa, wb, o.sb};
                model[{o.b, o.a}] = {wb, wa, o.sa};
                order[o.a].push_back(o.b);
                order[o.b].push_back(o.a);
            }
            else if (!(single(o.a) && single(o.b)))
            {
                if (wa > ab->second[0])
                {
                    ab->second = {wa, wb, o.sb};
                }
                std::vector<unsigned int>& ba = model[{o.b, o.a}];
                if (wb > ba[0])
                {
                    ba = {wb, wa, o.sa};
                }
            }
        }
        EXPECT_EQ(PairsOf(*g.g, limit), pairs);
        for (unsigned int id = 0; id < n; ++id)
        {
            Records expected;
            for (unsigned int x : order[id])
            {
                const std::vector<unsigned int>& r = model[{id, x}];
                expected.push_back({x, r[0], r[1], r[2]});
            }
            EXPECT_EQ(RecordsOf(*g.g, id), expected) << id;
            EXPECT_EQ(g->GetNode(id)->GetEdgeCount(), degree[id]) << "records = counted edges";
            EXPECT_EQ(g->GetNode(id)->GetAdjacencyCapacity(), degree[id]) << "no growth needed";
        }
    }
}

namespace
{
// Four nodes, and 2 and 10 live with 1 at a point of single registers: (1, 2) lies inside the
// matrix, (1, 10) beyond it.
struct BeyondTheMatrix
{
    Graph graph{4};
    CGraph::CSizeArray sizes;
    CGraph::CLiveSet live{16};
    BeyondTheMatrix()
    {
        EXPECT_EQ(graph.result, 1u);
        Fill(sizes, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1});
        live.Set(10);
        live.Set(2);
    }
};
} // namespace

TEST(CGen4LIRInterferenceGraph, FailedMatrixGrowthIsReported)
{
    // A pair beyond the matrix needs it to grow; when it cannot, the bit stays clear, nothing
    // is counted or recorded, and the pass answers 8.
    const uint64_t counting = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            BeyondTheMatrix b;
            CGraph* g = b.graph.g;
            p.Arm();
            const RETVAL counted = g->AddInterferenceEdges(b.live, 1);
            const bool failed = p.Disarm();
            EXPECT_EQ(counted, failed ? 8u : 1u);
            EXPECT_EQ(g->Interferes(1, 10), !failed);
            EXPECT_EQ(g->GetNode(1)->GetEdgeCount(), failed ? 1u : 2u)
                << "the walk goes from the last member (2, inside the matrix) to the first";
        });
    EXPECT_GE(counting, 1u);
    const uint64_t recording = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            BeyondTheMatrix b;
            CGraph* g = b.graph.g;
            p.Arm();
            const RETVAL recorded = g->AddInterferenceAdjacencies(b.sizes, b.live, 1, false);
            const bool failed = p.Disarm();
            EXPECT_EQ(recorded, failed ? 8u : 1u);
            if (!failed)
            {
                EXPECT_EQ(RecordsOf(*g, 1), (Records{{2, 1, 1, 1}, {10, 1, 1, 1}}));
                EXPECT_TRUE(g->Interferes(10, 1));
            }
            for (unsigned int k = 0; k < g->GetNumAdjacencies(1); ++k)
            {
                EXPECT_TRUE(g->Interferes(1, g->GetNeighborFromAdjacency(1, k)))
                    << "no record of a pair without its bit";
            }
        });
    EXPECT_GE(recording, 1u);
}

TEST(CGen4LIRInterferenceGraph, DegreesCountTheGroupsOtherNeighboursOnce)
{
    // Ids 2..4 are one group of three (leader 2); 7 and 8 a group of two.
    Graph g(10);
    ASSERT_EQ(g.result, 1u);
    for (unsigned int id : {0u, 1u, 3u, 4u, 5u, 6u, 8u, 9u})
    {
        g->AddRegNode(id, 1);
    }
    g->AddRegNode(2, 3);
    g->AddRegNode(7, 2);
    CGraph::CSizeArray sizes;
    // One point with the whole groups live: 2 (size 3) with 0 and 9, 7 (size 2) with 0.
    Fill(sizes, {1, 0, 3, 0, 0, 0, 0, 2, 0, 1});
    ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 2, 0, false), 1u); // W(3, 1) = 3
    ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 2, 9, false), 1u);
    ASSERT_EQ(g->AddInterferenceAdjacency(sizes, 7, 0, false), 1u); // W(2, 1) = 2
    // Points where the group members are single registers: 3 with 0, 1 and 6; 4 with 1, 6
    // and 2 (its own leader); 8 with 6.
    Fill(sizes, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    for (auto [a, b] : std::vector<std::pair<unsigned int, unsigned int>>{
             {3, 0}, {3, 1}, {3, 6}, {4, 1}, {4, 6}, {4, 2}, {8, 6}})
    {
        ASSERT_EQ(g->AddInterferenceAdjacency(sizes, a, b, false), 1u);
    }
    const auto before = PairsOf(*g.g, 10);
    ASSERT_EQ(g->CalculateNodeDegrees(), 1u);
    EXPECT_EQ(PairsOf(*g.g, 10), before) << "the temporary marks are gone";

    // 2: its own records 0 (3), 9 (3), 4 (1); from 3: 6 and 1 (0 is its own) W(3, 1) = 3
    // each; from 4: 2 is itself, 6 and 1 taken already.
    EXPECT_EQ(g->GetDegree(2), 3u + 3 + 1 + 3 + 3);
    // 7: its own record 0 (2); from 8: 6 with W(2, 1) = 2.
    EXPECT_EQ(g->GetDegree(7), 2u + 2);
    // Members and single nodes count their own records only.
    EXPECT_EQ(g->GetDegree(3), 3u);
    EXPECT_EQ(g->GetDegree(4), 3u);
    EXPECT_EQ(g->GetDegree(0), 3u + 2 + 1) << "from 2, 7 and 3";
    EXPECT_EQ(g->GetDegree(6), 3u);
    EXPECT_EQ(g->GetEstimatedPressure(2), 3u + 13);

    // Removing 2 takes its reverse weights from its neighbours.
    g->RemoveInterferences(2);
    EXPECT_EQ(g->GetDegree(0), 6u - 3);
    EXPECT_EQ(g->GetDegree(9), 3u - 3);
    EXPECT_EQ(g->GetDegree(4), 3u - 1);
    EXPECT_EQ(g->GetDegree(2), 13u) << "its own degree stays";
    g->GetNode(2)->RelaxDegree(13);
    EXPECT_EQ(g->GetDegree(2), 0u);
    g->GetNode(2)->GrowDegree(4);
    EXPECT_EQ(g->GetDegree(2), 4u);

    // Under allocation failure the marks cannot be noted: 8, and the matrix is unchanged.
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            const RETVAL result = g->CalculateNodeDegrees();
            EXPECT_EQ(result, p.Disarm() ? 8u : 1u);
            EXPECT_EQ(PairsOf(*g.g, 10), before);
        });
    EXPECT_GE(failures, 1u);
    EXPECT_EQ(g->GetDegree(2), 13u);
}

TEST(CGen4LIRInterferenceGraphUtil, SortsByKeyThenTheLargerSizeFirst)
{
    Graph g(6);
    ASSERT_EQ(g.result, 1u);
    g->AddRegNode(0, 1);
    g->AddRegNode(1, 1);
    g->AddRegNode(2, 2);
    g->AddRegNode(3, 2);
    g->AddRegNode(4, 1);
    CGraph::CKeyArray keys;
    for (unsigned int k : {5u, 3u, 5u, 5u, 3u})
    {
        ASSERT_TRUE(keys.SetElement(keys.GetSize(), k));
    }
    CGraph::CGen4LIRInterferenceGraphUtil util(g.g, keys);
    EXPECT_TRUE(util.Overlap(0, 5));

    unsigned int three[] = {0, 1, 2};
    util.Sort(three, 3);
    EXPECT_EQ(std::vector<unsigned int>(three, three + 3), (std::vector<unsigned int>{1, 2, 0}))
        << "the key-3 id, the key-5 id of size 2, the key-5 id of size 1";

    // Stable among equal keys and sizes; id 5 has no key (0) and no node (size 0).
    unsigned int all[] = {3, 0, 4, 2, 5, 1};
    util.Sort(all, 6);
    EXPECT_EQ(std::vector<unsigned int>(all, all + 6),
              (std::vector<unsigned int>{5, 4, 1, 3, 2, 0}));
    EXPECT_EQ(util.Compare(0, 1), 1);
    EXPECT_EQ(util.Compare(1, 0), -1);
    EXPECT_EQ(util.Compare(0, 2), 1);
    EXPECT_EQ(util.Compare(2, 3), 0);
    EXPECT_EQ(util.Compare(3, 0), -1);

    unsigned int one[] = {4};
    util.Sort(one, 1);
    util.Sort(one, 0);
    util.Sort(one, -3);
    EXPECT_EQ(one[0], 4u);
}
