// Tests of list scheduling: one node, two independent nodes, a latency chain with its
// delays, the gap a node is put into and the gap that does not fit, several edges between
// two nodes, word 9 of the controls without a rename, the program-order timing of the dump
// switches, the gap search on its own (including the gaps that would overlap a placed node),
// the scheduled list under allocation failure, and the properties of random blocks: every
// node placed once, every edge kept, start times increasing along the list, and no pair the
// dependence oracle says must stay in order reordered.
#include <cstdint>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/scheduler/CEdge.h"
#include "GHAL3D/gen4/isa/scheduler/CScheduler.h"
#include "GHAL3D/gen4/isa/scheduler/RandomBlockSupport.h"
#include "SchedulerTestSupport.h"
#include "support/AllocFailure.h"
#include "support/eu/EUDependenceOracle.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace GHAL3D::ISAScheduler;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
typedef ISControlsGuard ControlsGuard;

struct Scheduled : SchedulerFixture
{
    CEUImageBuilder b{7};

    explicit Scheduled(unsigned int family = 7) : SchedulerFixture(family), b(family) {}

    CBasicBlock* Schedule(Gen4ISACodeSchedulerMode mode = GEN4_ISA_SCHEDULER_MODE_PIXEL16,
                          unsigned int renameRequest = 0)
    {
        CBasicBlock* block = Block(b.Code(), mode, renameRequest);
        EXPECT_EQ(LastResult(), 1u);
        if (block != nullptr)
        {
            EXPECT_EQ(block->Schedule(), 1u);
        }
        return block;
    }
    void Mov(unsigned int dst, unsigned int src) { b.Op(EU_OPCODE_MOV, 8, R(dst, F), R(src, F)); }

    // The first instruction of every scheduled node, and its start time.
    static std::vector<unsigned int> Order(const CBasicBlock& block)
    {
        std::vector<unsigned int> out;
        for (auto it = block.GetSchedule().Begin(); it != block.GetSchedule().End(); ++it)
        {
            out.push_back(Members(block, **it)[0]);
        }
        return out;
    }
    static std::vector<uint32_t> Times(const CBasicBlock& block)
    {
        std::vector<uint32_t> out;
        for (auto it = block.GetSchedule().Begin(); it != block.GetSchedule().End(); ++it)
        {
            out.push_back((*it)->GetSchedTime());
        }
        return out;
    }
};

// A graph made by hand in the graph of an empty block: nodes of filler instructions, edges
// with chosen latencies, then the roots.
struct HandGraph : SchedulerFixture
{
    CBasicBlock* block = nullptr;
    CDependenceDAG* dag = nullptr;
    std::vector<CDagNode*> n;

    explicit HandGraph(unsigned int count)
    {
        block = Block({});
        dag = block->GetDAG();
        for (unsigned int i = 0; i < count; ++i)
        {
            CDagNode* node = nullptr;
            EXPECT_EQ(CDagNode::Create(pool, i, Keep(gfxtest::Mov(2 + i, 40 + i)), *dag, node), 1u);
            EXPECT_TRUE(dag->GetNodes().Add(dag->GetNodes().End(), node));
            n.push_back(node);
        }
    }
    void Edge(unsigned int from, unsigned int to, uint32_t latency, EdgeType type = EDGE_RAW)
    {
        EXPECT_EQ(dag->AddEdge(n[from], n[to], type, latency, GRF, 2 + from), 1u);
    }
    RETVAL Schedule()
    {
        for (CDagNode* node : n)
        {
            if (node->GetPredecessorsCount() == 0)
            {
                EXPECT_EQ(dag->AppendRoot(node), 1u);
            }
        }
        return block->Schedule();
    }
    std::vector<unsigned int> Order() const
    {
        std::vector<unsigned int> out;
        for (auto it = block->GetSchedule().Begin(); it != block->GetSchedule().End(); ++it)
        {
            out.push_back((*it)->GetInstNum());
        }
        return out;
    }
};
} // namespace

TEST(ListScheduleTest, OneNodeAndTwoIndependentNodes)
{
    Scheduled one;
    one.Mov(2, 3);
    CBasicBlock* block = one.Schedule();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Scheduled::Times(*block), (std::vector<uint32_t>{0}));
    EXPECT_EQ(block->GetDAG()->GetCyclesScheduled(), 0u);

    // Equal delays: the earlier root first, at 0; the second at the first's own latency.
    Scheduled two;
    two.Mov(2, 3);
    two.Mov(4, 5);
    block = two.Schedule();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Scheduled::Order(*block), (std::vector<unsigned int>{0, 1}));
    EXPECT_EQ(Scheduled::Times(*block), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(block->GetDAG()->GetCyclesScheduled(), 2u);
}

TEST(ListScheduleTest, AChainOfLatency22)
{
    Scheduled t;
    t.b.Op(EU_OPCODE_ADD, 8, R(1, F), R(1, F), R(2, F));
    t.Mov(3, 1);
    CBasicBlock* block = t.Schedule();
    ASSERT_NE(block, nullptr);
    const CDependenceDAG& dag = *block->GetDAG();
    const CDagNode* a = *dag.GetNodes().Begin();
    const CDagNode* b = *++dag.GetNodes().Begin();
    EXPECT_EQ(a->GetDelay(), 24u);
    EXPECT_EQ(b->GetDelay(), 2u);
    EXPECT_EQ(Scheduled::Times(*block), (std::vector<uint32_t>{0, 22}));
    EXPECT_EQ(b->GetEarliest(), 22u);
    EXPECT_EQ(b->GetLastSchedPred(), a);
    EXPECT_EQ(b->GetPredsNotScheduled(), 0u);
}

TEST(ListScheduleTest, ANodeGoesIntoAGap)
{
    // A -4-> B -24-> C -2-> D and A -4-> X. A at 0, B at 4, C at 28; X (earliest 4) would
    // issue at 30 after C, but fits between B (ends at 6) and C: third entry, start 6, and the
    // cycle stays at 28, so D still starts at 30.
    HandGraph g(5);
    enum
    {
        A,
        B,
        C,
        D,
        X
    };
    g.Edge(A, B, 4);
    g.Edge(A, X, 4);
    g.Edge(B, C, 24);
    g.Edge(C, D, 2);
    ASSERT_EQ(g.Schedule(), 1u);
    EXPECT_EQ(g.Order(), (std::vector<unsigned int>{A, B, X, C, D}));
    EXPECT_EQ(g.n[X]->GetSchedTime(), 6u);
    EXPECT_EQ(g.n[X]->GetEarliest(), 4u);
    EXPECT_EQ(g.n[C]->GetSchedTime(), 28u);
    EXPECT_EQ(g.n[D]->GetSchedTime(), 30u);
    EXPECT_EQ(g.dag->GetCyclesScheduled(), 30u);
    EXPECT_EQ(g.n[A]->GetDelay(), 4u + 24u + 2u + 2u);

    // With C one cycle after B's end there is no room: X is appended after C.
    HandGraph h(5);
    h.Edge(A, B, 4);
    h.Edge(A, X, 4);
    h.Edge(B, C, 3);
    h.Edge(C, D, 2);
    ASSERT_EQ(h.Schedule(), 1u);
    EXPECT_EQ(h.n[C]->GetSchedTime(), 7u);
    EXPECT_EQ(h.Order(), (std::vector<unsigned int>{A, B, C, X, D}));
    EXPECT_EQ(h.n[X]->GetSchedTime(), 9u);
}

TEST(ListScheduleTest, SeveralEdgesBetweenTwoNodes)
{
    // A RAW edge of 10 and a WAW edge of 22 from A to B: the distance is 22, and B's count
    // of unplaced predecessor edges drops once per edge.
    HandGraph g(2);
    g.Edge(0, 1, 10, EDGE_RAW);
    g.Edge(0, 1, 22, EDGE_WAW);
    ASSERT_EQ(g.n[1]->GetPredsNotScheduled(), 2u);
    EXPECT_EQ(g.n[0]->GetDAGLatency(g.n[1]), 22u);
    ASSERT_EQ(g.Schedule(), 1u);
    EXPECT_EQ(g.n[1]->GetSchedTime(), 22u);
    EXPECT_EQ(g.n[1]->GetPredsNotScheduled(), 0u);
    EXPECT_EQ(g.n[0]->GetDelay(), 24u);
}

TEST(ListScheduleTest, TheControlsThatChangeNothingWithoutARename)
{
    // 0 -22-> 1, and 2 independent: the independent node fills the wait, [0, 2, 1].
    auto code = [](Scheduled& t)
    {
        t.Mov(2, 3);
        t.Mov(4, 2);
        t.Mov(6, 7);
    };
    {
        // Word 9 keeps program order only after a rename; renaming is asked for here (a
        // pixel kernel with the request) but removes nothing.
        ControlsGuard guard;
        g_ISControls[IS_CONTROL_KEEP_ORDER_AFTER_RENAME] = 1;
        Scheduled t;
        code(t);
        CBasicBlock* block = t.Schedule(GEN4_ISA_SCHEDULER_MODE_PIXEL8, 1);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(block->GetDAG()->GetOptAntiDependencies());
        EXPECT_EQ(block->GetADepsRemoved(), 0u);
        EXPECT_EQ(Scheduled::Order(*block), (std::vector<unsigned int>{0, 2, 1}));
        EXPECT_EQ(Scheduled::Times(*block), (std::vector<uint32_t>{0, 2, 22}));
    }
    {
        // Without the dump switches the program-order timing is not computed.
        Scheduled t;
        code(t);
        CBasicBlock* block = t.Schedule();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->GetDAG()->GetCyclesNonScheduled(), 0u);
        for (auto it = block->GetDAG()->GetNodes().Begin(); it != block->GetDAG()->GetNodes().End();
             ++it)
        {
            EXPECT_EQ((*it)->GetNonScheduledCycle(), 0u);
        }
    }
    for (unsigned int word : {IS_CONTROL_DUMP_LEVEL, IS_CONTROL_DUMP_BLOCKS})
    {
        // With either, program order: 0 at 0, 1 at 22 (its edge), 2 at 22 + 2; the total
        // is the start of the last instruction.
        ControlsGuard guard;
        g_ISControls[word] = 1;
        Scheduled t;
        code(t);
        CBasicBlock* block = t.Schedule();
        ASSERT_NE(block, nullptr);
        std::vector<uint32_t> cycles;
        for (auto it = block->GetDAG()->GetNodes().Begin(); it != block->GetDAG()->GetNodes().End();
             ++it)
        {
            cycles.push_back((*it)->GetNonScheduledCycle());
        }
        EXPECT_EQ(cycles, (std::vector<uint32_t>{0, 22, 24})) << "word " << word;
        EXPECT_EQ(block->GetDAG()->GetCyclesNonScheduled(), 24u);
        EXPECT_EQ(Scheduled::Order(*block), (std::vector<unsigned int>{0, 2, 1}));
    }
}

TEST(ListScheduleTest, TheGapSearch)
{
    // Placed by hand: P0 at 0 (2 cycles), P1 at 2 (4 cycles, a bundle of two), P2 at 20.
    HandGraph g(4);
    CBasicBlock::CNodeList& list = g.block->GetSchedule();
    unsigned int position = 77;
    EXPECT_EQ(g.block->TryToInsertEarlier(g.n[3], position), 0u) << "an empty list";
    EXPECT_EQ(position, 77u);
    ASSERT_TRUE(list.Add(list.End(), g.n[0]));
    EXPECT_EQ(g.block->TryToInsertEarlier(g.n[3], position), 0xFFFFFFFFu) << "one node";
    ASSERT_TRUE(list.Add(list.End(), g.n[1]));
    ASSERT_TRUE(list.Add(list.End(), g.n[2]));
    g.n[0]->SetSchedTime(0);
    g.n[1]->SetSchedTime(2);
    g.n[1]->SetLatency(4);
    g.n[2]->SetSchedTime(20);
    CDagNode* x = g.n[3];
    struct Case
    {
        uint32_t earliest;
        uint32_t latency;
        uint32_t start;
        unsigned int position;
    };
    const Case cases[] = {
        // Starting before P1's end would overlap it: the end of P1 (6).
        {0, 2, 6, 2},
        {3, 2, 6, 2},
        {6, 2, 6, 2},
        {10, 2, 10, 2},
        {18, 2, 18, 2},
        // Ending after P2's start would overlap it: no gap.
        {19, 2, 0xFFFFFFFFu, 0},
        {17, 4, 0xFFFFFFFFu, 0},
        {6, 14, 6, 2},
        {6, 15, 0xFFFFFFFFu, 0},
        // Not before the last node's start.
        {20, 2, 0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases)
    {
        x->SetEarliest(c.earliest);
        x->SetLatency(c.latency);
        position = 0;
        EXPECT_EQ(g.block->TryToInsertEarlier(x, position), c.start)
            << "earliest " << c.earliest << ", latency " << c.latency;
        EXPECT_EQ(position, c.position) << "earliest " << c.earliest;
    }
    // A gap between P0 and P1 (P1 moved to 8): a node of 2 from 2 fits there.
    g.n[1]->SetSchedTime(8);
    x->SetEarliest(1);
    x->SetLatency(2);
    EXPECT_EQ(g.block->TryToInsertEarlier(x, position), 2u);
    EXPECT_EQ(position, 1u);
    list.Clear();
}

TEST(ListScheduleTest, ListSchedulingUnderAllocationFailure)
{
    // The list entries of one scheduling (order list, ready list, candidates, the scheduled
    // list) fill new chunks of the pool: each failure is 8, with no node placed twice.
    ForEachAllocationFailure(
        [](AllocFailurePoint& p)
        {
            Scheduled t;
            RandomBlocks gen(5);
            gen.Append(t.b, 300);
            CBasicBlock* block = t.Block(t.b.Code());
            ASSERT_NE(block, nullptr);
            ASSERT_EQ(t.LastResult(), 1u);
            p.Arm();
            const RETVAL result = block->Schedule();
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                std::map<const CDagNode*, int> seen;
                for (auto it = block->GetSchedule().Begin(); it != block->GetSchedule().End(); ++it)
                {
                    EXPECT_EQ(++seen[*it], 1);
                }
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(block->GetSchedule().GetCount(), block->GetDAG()->GetNodes().GetCount());
            }
        });
}

TEST(ListScheduleTest, RandomBlocksKeepEveryDependence)
{
    for (unsigned int family : {6u, 7u})
    {
        for (uint32_t seed = 1; seed <= 150; ++seed)
        {
            SCOPED_TRACE(::testing::Message() << "family " << family << " seed " << seed);
            Scheduled t(family);
            RandomBlocks gen(seed);
            gen.Append(t.b, 4 + seed % 37);
            const std::vector<SEUInstruction> before = t.b.Code();
            CBasicBlock* block = t.Schedule();
            ASSERT_NE(block, nullptr);
            ASSERT_TRUE(block->IsScheduleable());
            const CDependenceDAG& dag = *block->GetDAG();

            // Every node once, every edge forward, start times growing along the list.
            std::map<const CDagNode*, unsigned int> position;
            uint32_t previous = 0;
            for (auto it = block->GetSchedule().Begin(); it != block->GetSchedule().End(); ++it)
            {
                ASSERT_EQ(position.count(*it), 0u);
                if (!position.empty())
                {
                    EXPECT_GT((*it)->GetSchedTime(), previous);
                }
                previous = (*it)->GetSchedTime();
                const unsigned int next = unsigned(position.size());
                position[*it] = next;
            }
            ASSERT_EQ(position.size(), dag.GetNodes().GetCount());
            for (auto e = dag.GetEdges().Begin(); e != dag.GetEdges().End(); ++e)
            {
                EXPECT_LT(position[(*e)->GetPred()], position[(*e)->GetSucc()]);
                EXPECT_GE((*e)->GetSucc()->GetSchedTime(),
                          (*e)->GetPred()->GetSchedTime() + (*e)->GetLatency());
            }

            // The instructions in their new order: a permutation the oracle accepts.
            std::vector<SEUInstruction> after(before.size());
            ASSERT_EQ(block->RewriteKernel(after.data()), 1u);
            EXPECT_EQ(CheckScheduledBlock(family, before, after), "");
        }
    }
}
