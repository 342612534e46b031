// Tests of dominance on the control-flow graph: a single block, the diamond, a loop head with a
// fall-through predecessor, unreachable blocks, a loop that begins at the entry and ends in the
// exit block; then several hundred seeded random graphs (structured flow control mixed with
// breaks and continues to any label, so irreducible graphs too) whose dominators,
// post-dominators, trees, frontiers and pre-order are checked against a brute-force reference:
// a block dominates another when removing it disconnects the other from the entry. Last, every
// operation under allocation failure.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/LIRRandomProgram.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
typedef tSTD::CStack<CGen4LIRBasicBlock*, CAllocator> CBlockStack;
constexpr int kNone = -1;

// A block's immediate dominator and its tree children, its reverse ones, and its frontier, by
// block id (kNone for no dominator), as text: "B1: idom 0 [2 3] ridom 4 [] df {3}".
std::string Dominance(const CGen4LIRControlFlowGraph& g)
{
    std::string out;
    for (unsigned int i = 0; i < g.GetNumBasicBlocks(); ++i)
    {
        CGen4LIRBasicBlock& b = *g.GetBasicBlock(i);
        auto id = [](const CGen4LIRBasicBlock* x)
        { return x != nullptr ? std::to_string(x->GetId()) : std::string("-"); };
        out += "B" + std::to_string(i) + ": idom " + id(b.GetImmediateDominator()) + " [";
        for (unsigned int c = 0; c < b.GetNumDominatorTreeBlocks(); ++c)
        {
            out += (c != 0 ? " " : "") + id(b.GetDominatorTreeBlock(c));
        }
        out += "] ridom " + id(b.GetReverseImmediateDominator()) + " [";
        for (unsigned int c = 0; c < b.GetNumReverseDominatorTreeBlocks(); ++c)
        {
            out += (c != 0 ? " " : "") + id(b.GetReverseDominatorTreeBlock(c));
        }
        out += "] df {";
        bool first = true;
        for (unsigned int y = 0; y < b.GetDominanceFrontierSet().GetSize(); ++y)
        {
            if (b.GetDominanceFrontierSet().IsSet(y))
            {
                out += (first ? "" : " ") + std::to_string(y);
                first = false;
            }
        }
        out += "}\n";
    }
    return out;
}

RETVAL ComputeAll(CGen4LIRControlFlowGraph& g)
{
    RETVAL result = g.ComputeDominance();
    if (result == 1)
    {
        result = g.ComputeReverseDominance();
    }
    return result == 1 ? g.ComputeDominanceFrontiers() : result;
}

// The blocks in the order ComputePreorderDominance visits them.
std::vector<unsigned int> Preorder(const CGen4LIRControlFlowGraph& g)
{
    CBlockStack stack;
    EXPECT_EQ(g.ComputePreorderDominance(stack), 1u);
    std::vector<unsigned int> order;
    while (!stack.IsEmpty())
    {
        order.push_back(stack.Pop()->GetId());
    }
    std::reverse(order.begin(), order.end());
    return order;
}

// ----- the brute-force reference -----

struct SReference
{
    unsigned int n = 0;
    std::vector<std::vector<unsigned int>> successors, predecessors;
    unsigned int entry = 0, exit = 0;

    explicit SReference(const CGen4LIRControlFlowGraph& g)
        : n(g.GetNumBasicBlocks()), successors(n), predecessors(n),
          entry(g.GetEntryNode()->GetId()), exit(g.GetExitNode()->GetId())
    {
        for (unsigned int i = 0; i < n; ++i)
        {
            const CGen4LIRBasicBlock& b = *g.GetBasicBlock(i);
            for (unsigned int k = 0; k < b.GetNumSuccessorBlocks(); ++k)
            {
                successors[i].push_back(b.GetSuccessorBlock(k)->GetId());
            }
            for (unsigned int k = 0; k < b.GetNumPredecessorBlocks(); ++k)
            {
                predecessors[i].push_back(b.GetPredecessorBlock(k)->GetId());
            }
        }
    }

    // The blocks reachable from the root over the edges, never entering `removed`.
    std::vector<bool> Reach(bool forward, int removed) const
    {
        const std::vector<std::vector<unsigned int>>& edges = forward ? successors : predecessors;
        const unsigned int root = forward ? entry : exit;
        std::vector<bool> seen(n, false);
        if (int(root) == removed)
        {
            return seen;
        }
        std::vector<unsigned int> work{root};
        seen[root] = true;
        while (!work.empty())
        {
            const unsigned int b = work.back();
            work.pop_back();
            for (unsigned int s : edges[b])
            {
                if (!seen[s] && int(s) != removed)
                {
                    seen[s] = true;
                    work.push_back(s);
                }
            }
        }
        return seen;
    }

    // dom[d][b]: d (post-)dominates the reachable block b.
    std::vector<std::vector<bool>> Dominators(bool forward) const
    {
        const std::vector<bool> reachable = Reach(forward, kNone);
        std::vector<std::vector<bool>> dom(n, std::vector<bool>(n, false));
        for (unsigned int d = 0; d < n; ++d)
        {
            const std::vector<bool> without = Reach(forward, int(d));
            for (unsigned int b = 0; b < n; ++b)
            {
                dom[d][b] = reachable[b] && (d == b || !without[b]);
            }
        }
        return dom;
    }

    // The immediate (post-)dominator of every block: the root its own, kNone for a block the
    // root does not reach.
    std::vector<int> ImmediateDominators(bool forward) const
    {
        const std::vector<std::vector<bool>> dom = Dominators(forward);
        const unsigned int root = forward ? entry : exit;
        std::vector<int> idom(n, kNone);
        for (unsigned int b = 0; b < n; ++b)
        {
            if (!dom[b][b])
            {
                continue; // not reachable
            }
            if (b == root)
            {
                idom[b] = int(b);
                continue;
            }
            // The strict dominator that every other strict dominator dominates.
            for (unsigned int d = 0; d < n; ++d)
            {
                if (d == b || !dom[d][b])
                {
                    continue;
                }
                bool closest = true;
                for (unsigned int e = 0; e < n && closest; ++e)
                {
                    closest = e == b || e == d || !dom[e][b] || dom[e][d];
                }
                if (closest)
                {
                    idom[b] = int(d);
                }
            }
        }
        return idom;
    }

    // The frontier of every block: y where x dominates a predecessor of y without strictly
    // dominating y.
    std::vector<std::vector<bool>> Frontiers() const
    {
        const std::vector<std::vector<bool>> dom = Dominators(true);
        std::vector<std::vector<bool>> df(n, std::vector<bool>(n, false));
        for (unsigned int x = 0; x < n; ++x)
        {
            for (unsigned int y = 0; y < n; ++y)
            {
                const bool strict = x != y && dom[x][y];
                for (unsigned int p : predecessors[y])
                {
                    df[x][y] = df[x][y] || (dom[x][p] && !strict);
                }
            }
        }
        return df;
    }
};

// The reference's text in the form of Dominance(): tree children in decreasing block id.
std::string ReferenceDominance(const SReference& r)
{
    const std::vector<int> idom = r.ImmediateDominators(true);
    const std::vector<int> ridom = r.ImmediateDominators(false);
    const std::vector<std::vector<bool>> df = r.Frontiers();
    auto id = [](int x) { return x == kNone ? std::string("-") : std::to_string(x); };
    auto children = [&r](const std::vector<int>& of, unsigned int d)
    {
        std::string out;
        for (unsigned int b = r.n; b-- > 0;)
        {
            if (of[b] == int(d) && b != d)
            {
                out += (out.empty() ? "" : " ") + std::to_string(b);
            }
        }
        return out;
    };
    std::string out;
    for (unsigned int i = 0; i < r.n; ++i)
    {
        out += "B" + std::to_string(i) + ": idom " + id(idom[i]) + " [" + children(idom, i) +
               "] ridom " + id(ridom[i]) + " [" + children(ridom, i) + "] df {";
        bool first = true;
        for (unsigned int y = 0; y < r.n; ++y)
        {
            if (df[i][y])
            {
                out += (first ? "" : " ") + std::to_string(y);
                first = false;
            }
        }
        out += "}\n";
    }
    return out;
}

// The reference's dominator-tree pre-order from the entry, children in increasing block id.
std::vector<unsigned int> ReferencePreorder(const SReference& r)
{
    const std::vector<int> idom = r.ImmediateDominators(true);
    std::vector<unsigned int> order;
    std::vector<unsigned int> work{r.entry};
    while (!work.empty())
    {
        const unsigned int b = work.back();
        work.pop_back();
        order.push_back(b);
        for (unsigned int c = r.n; c-- > 0;)
        {
            if (idom[c] == int(b) && c != b)
            {
                work.push_back(c); // the smallest id ends on top
            }
        }
    }
    return order;
}

// ----- random programs (LIRRandomProgram.h) -----

// Whether some edge goes back (to a block no later in the forward order) to a block that does
// not dominate its source: a loop with more than one way in.
bool IsIrreducible(const SReference& r, const CGen4LIRControlFlowGraph& g)
{
    const std::vector<std::vector<bool>> dom = r.Dominators(true);
    for (unsigned int u = 0; u < r.n; ++u)
    {
        for (unsigned int v : r.successors[u])
        {
            if (g.GetBasicBlock(v)->GetForwardId() <= g.GetBasicBlock(u)->GetForwardId() &&
                !dom[v][u])
            {
                return true;
            }
        }
    }
    return false;
}

// A block added after Build with an edge into block `into`: no walk reaches it.
CGen4LIRBasicBlock* AddOrphan(CGen4LIRControlFlowGraph& g, unsigned int into)
{
    CGen4LIRBasicBlock* orphan = nullptr;
    EXPECT_EQ(CGen4LIRBasicBlock::Create(DefaultPlatform(), g.GetNumBasicBlocks(), 0, 0, 0, orphan),
              1u);
    EXPECT_EQ(g.AddBasicBlock(orphan), 1u);
    CGen4LIRBasicBlock* target = g.GetBasicBlock(into);
    EXPECT_EQ(target->AddPredecessorBlock(orphan), 1u);
    EXPECT_EQ(orphan->AddSuccessorBlock(target), 1u);
    return orphan;
}
} // namespace

TEST(CGen4LIRDominance, TheFormsOfTheGraph)
{
    struct Case
    {
        const char* what;
        std::vector<Ins> lir;
        const char* graph;
        const char* dominance;
    };
    const Case cases[] = {
        {"one block",
         {Op("A")},
         "entry B0, exit B0\nB0 (fwd 1, bwd 1)\n  A (8)\n",
         "B0: idom 0 [] ridom 0 [] df {}\n"},
        // The if block dominates both parts and the join; the join is in the frontier of
        // both parts' last blocks, and the else part's first block in the then part's.
        {"if A else B endif",
         {Op("X"), If(), Op("A"), Else(), Op("B"), EndIf(), Op("J")},
         "entry B0, exit B3\n"
         "B0 (fwd 1, bwd 4) -> B1, B2\n  X (8)\n  IF_F (8) <- f0\n"
         "B1 (fwd 2, bwd 3, if 1/1) <- B0 -> B2, B3\n  A (8)\n  ELSE (8)\n"
         "B2 (fwd 3, bwd 2, if 1/1) <- B0, B1 -> B3\n  B (8)\n  ENDIF (8)\n"
         "B3 (fwd 4, bwd 1) <- B2, B1\n  J (8)\n",
         "B0: idom 0 [3 2 1] ridom 3 [] df {}\n"
         "B1: idom 0 [] ridom 3 [] df {2 3}\n"
         "B2: idom 0 [] ridom 3 [] df {3}\n"
         "B3: idom 0 [] ridom 3 [2 1 0] df {}\n"},
        // The loop head, reached by falling through and by the back edge, is in the frontier
        // of the loop-end block and in its own.
        {"loop with a fall-through into its head",
         {Op("X"), Label(5), Loop(), If(), Op("A"), EndIf(), EndLoop(5), Op("Y")},
         "entry B0, exit B3, loop\n"
         "B0 (fwd 1, bwd 4) -> B1\n  X (8)\n"
         "B1 (fwd 2, bwd 3) <- B0, B3 -> B2, B3\n  LABEL (0) <- #0x5\n  LOOP (8)\n"
         "  IF_F (8) <- f0\n"
         "B2 (fwd 3, bwd 2, if 1/1, loop 1) <- B1 -> B3\n  A (8)\n  ENDIF (8)\n"
         "B3 (fwd 4, bwd 1, loop 1) <- B2, B1 -> B1\n  ENDLOOP (8) <- #0x5\n  Y (8)\n",
         "B0: idom 0 [1] ridom 1 [] df {}\n"
         "B1: idom 0 [3 2] ridom 3 [0] df {1}\n"
         "B2: idom 1 [] ridom 3 [] df {3}\n"
         "B3: idom 1 [] ridom 3 [2 1] df {1}\n"},
        // A loop whose label is the first instruction and whose end is in the last block: the
        // entry and the exit are fixed as their own dominators, so both trees are full and the
        // entry is in the frontier of the blocks on its back edge, itself included.
        {"a loop from the entry to the exit",
         {Label(1), Loop(), Op("A"), If(), Op("B"), EndIf(), EndLoop(1)},
         "entry B0, exit B2, loop\n"
         "B0 (fwd 1, bwd 3) <- B2 -> B1, B2\n  LABEL (0) <- #0x1\n  LOOP (8)\n  A (8)\n"
         "  IF_F (8) <- f0\n"
         "B1 (fwd 2, bwd 2, if 1/1, loop 1) <- B0 -> B2\n  B (8)\n  ENDIF (8)\n"
         "B2 (fwd 3, bwd 1, loop 1) <- B1, B0 -> B0\n  ENDLOOP (8) <- #0x1\n",
         "B0: idom 0 [2 1] ridom 2 [] df {0}\n"
         "B1: idom 0 [] ridom 2 [] df {2}\n"
         "B2: idom 0 [] ridom 2 [1 0] df {0}\n"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        BuiltGraph b(k.lir);
        ASSERT_EQ(b.result, 1u);
        EXPECT_EQ(DumpGraph(*b.graph), k.graph);
        ASSERT_EQ(ComputeAll(*b.graph), 1u);
        EXPECT_EQ(Dominance(*b.graph), k.dominance);
        EXPECT_EQ(ReferenceDominance(SReference(*b.graph)), k.dominance) << "the reference agrees";
    }
}

TEST(CGen4LIRDominance, UnreachableBlocksGetNoDominator)
{
    BuiltGraph b{Op("X"), If(), Op("A"), EndIf(), Op("J")};
    ASSERT_EQ(b.result, 1u);
    // B3 jumps into the join without being reached; B4 comes after the walks and jumps into
    // the then block.
    CGen4LIRBasicBlock* orphan = AddOrphan(*b.graph, 2);
    AddOrphan(*b.graph, 1);
    EXPECT_EQ(orphan->GetForwardId(), CGen4LIRBasicBlock::kNoTraversalId);
    ASSERT_EQ(ComputeAll(*b.graph), 1u);
    EXPECT_EQ(Dominance(*b.graph), "B0: idom 0 [2 1] ridom 2 [] df {}\n"
                                   "B1: idom 0 [] ridom 2 [] df {2}\n"
                                   "B2: idom 0 [] ridom 2 [1 0] df {}\n"
                                   "B3: idom - [] ridom - [] df {2}\n"
                                   "B4: idom - [] ridom - [] df {1}\n");
    // Unreached predecessors take no part in the dominators; the join's frontier walk leaves a
    // mark in the unreached predecessor only. The pre-order never meets them.
    EXPECT_EQ(Preorder(*b.graph), (std::vector<unsigned int>{0, 1, 2}));
}

TEST(CGen4LIRDominance, PreorderAndGraphsNeverBuilt)
{
    BuiltGraph b{Op("X"), If(), Op("A"), If(), Op("B"), EndIf(), Else(), Op("C"), EndIf(), Op("J")};
    ASSERT_EQ(b.result, 1u);
    ASSERT_EQ(ComputeAll(*b.graph), 1u);
    const std::vector<unsigned int> order = Preorder(*b.graph);
    EXPECT_EQ(order, ReferencePreorder(SReference(*b.graph)));
    EXPECT_EQ(order.front(), 0u);
    // The caller's stack is not emptied first: the walk goes on top.
    CBlockStack stack;
    ASSERT_TRUE(stack.Push(b.graph->GetBasicBlock(3)));
    ASSERT_EQ(b.graph->ComputePreorderDominance(stack), 1u);
    EXPECT_EQ(stack.GetCount(), order.size() + 1);
    EXPECT_EQ(stack.Top()->GetId(), order.back());

    CGen4LIRControlFlowGraph* never = nullptr;
    ASSERT_EQ(CGen4LIRControlFlowGraph::Create(DefaultPlatform(), nullptr, never), 1u);
    EXPECT_EQ(never->ComputeDominance(), 2u);
    EXPECT_EQ(never->ComputeReverseDominance(), 2u);
    EXPECT_EQ(never->ComputeDominanceFrontiers(), 1u);
    EXPECT_EQ(never->ComputePreorderDominance(stack), 2u);
    CGen4LIRControlFlowGraph::Delete(never);
}

TEST(CGen4LIRDominance, RandomGraphsAgainstTheReference)
{
    unsigned int entryPredecessors = 0, exitSuccessors = 0, blocks = 0, irreducible = 0;
    for (unsigned int seed = 1; seed <= 400; ++seed)
    {
        const std::vector<Ins> lir = CRandomProgram(seed).Make();
        BuiltGraph b(lir);
        ASSERT_EQ(b.result, 1u) << "seed " << seed;
        ASSERT_EQ(ComputeAll(*b.graph), 1u) << "seed " << seed;
        const SReference r(*b.graph);
        EXPECT_EQ(Dominance(*b.graph), ReferenceDominance(r)) << "seed " << seed << "\n"
                                                              << DumpGraph(*b.graph);
        EXPECT_EQ(Preorder(*b.graph), ReferencePreorder(r)) << "seed " << seed;
        irreducible += IsIrreducible(r, *b.graph);
        entryPredecessors += b.graph->GetEntryNode()->GetNumPredecessorBlocks() != 0;
        exitSuccessors += b.graph->GetExitNode()->GetNumSuccessorBlocks() != 0;
        blocks += b.graph->GetNumBasicBlocks();
        if (HasFailure())
        {
            break;
        }
    }
    // The programs reach the forms that matter.
    if (!HasFailure())
    {
        EXPECT_GT(entryPredecessors, 50u);
        EXPECT_GT(exitSuccessors, 50u);
        EXPECT_GT(irreducible, 50u);
        EXPECT_GT(blocks, 400u * 8);
    }
}

TEST(CGen4LIRDominance, UnderAllocationFailure)
{
    // The tree-children arrays, the frontier sets and the walk's stacks are the allocations;
    // the first failure ends the operation with 8.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            BuiltGraph b{Label(1), Loop(),  Op("A"), If(),       Op("B"),  Break(2),
                         Else(),   Op("C"), EndIf(), EndLoop(1), Label(2), Op("D")};
            ASSERT_EQ(b.result, 1u);
            CBlockStack stack;
            p.Arm();
            RETVAL result = ComputeAll(*b.graph);
            if (result == 1)
            {
                result = b.graph->ComputePreorderDominance(stack);
            }
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
            }
            else
            {
                ASSERT_EQ(result, 1u);
                EXPECT_EQ(Dominance(*b.graph), ReferenceDominance(SReference(*b.graph)));
                EXPECT_EQ(stack.GetCount(), b.graph->GetNumBasicBlocks());
            }
        });
}
