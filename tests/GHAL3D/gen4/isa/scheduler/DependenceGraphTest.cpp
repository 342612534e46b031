// Tests of dependence-graph construction: the RAW, WAR and WAW edges of general registers with
// their latencies, message registers around a send, a node that reads and writes a register,
// flags, data-port and URB messages, barriers at the end and in the middle of a block, the
// roots, general-register usage with and without renaming, and Build under allocation
// failure. Latencies from the platform table: T[22] = 22 (RAW and WAW through a general
// register), T[24] = 22 (flags), T[26] = 2 (WAR), T[27] = 56 (WAR of message registers from a
// send), T[29] = 2 (WAW of message registers).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/scheduler/CEdge.h"
#include "GHAL3D/gen4/isa/scheduler/CScheduler.h"
#include "SchedulerTestSupport.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace GHAL3D::ISAScheduler;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
// One edge by the node-list positions of its ends.
struct Edge
{
    unsigned int from;
    unsigned int to;
    EdgeType type;
    RegisterType kind;
    uint32_t latency;
    std::vector<uint32_t> regs;

    bool operator==(const Edge& o) const
    {
        return std::tie(from, to, type, kind, latency, regs) ==
               std::tie(o.from, o.to, o.type, o.kind, o.latency, o.regs);
    }
};

std::ostream& operator<<(std::ostream& out, const Edge& e)
{
    out << e.from << "->" << e.to << " " << CEdge::DisplayType(e.type) << " "
        << CEdge::DisplayRegType(e.kind) << " " << e.latency << " {";
    for (uint32_t r : e.regs)
    {
        out << " " << r;
    }
    return out << " }";
}

unsigned int Position(const CDependenceDAG& dag, const CDagNode* node)
{
    unsigned int k = 0;
    for (auto it = dag.GetNodes().Begin(); it != dag.GetNodes().End(); ++it, ++k)
    {
        if (*it == node)
        {
            return k;
        }
    }
    return ~0u;
}

// Every edge of the graph, ordered by the positions of its ends and then by type.
std::vector<Edge> Edges(const CBasicBlock& block)
{
    std::vector<Edge> out;
    const CDependenceDAG& dag = *block.GetDAG();
    for (auto n = dag.GetNodes().Begin(); n != dag.GetNodes().End(); ++n)
    {
        for (auto e = (*n)->GetSuccs().Begin(); e != (*n)->GetSuccs().End(); ++e)
        {
            Edge edge{Position(dag, (*e)->GetPred()),
                      Position(dag, (*e)->GetSucc()),
                      (*e)->GetType(),
                      (*e)->GetRegisterType(),
                      (*e)->GetLatency(),
                      {}};
            for (uint32_t r = 0; r < CEdge::kRegMapBits; ++r)
            {
                if ((*e)->CheckRegMap(r))
                {
                    edge.regs.push_back(r);
                }
            }
            out.push_back(edge);
        }
    }
    std::sort(out.begin(), out.end(),
              [](const Edge& a, const Edge& b)
              { return std::tie(a.from, a.to, a.type) < std::tie(b.from, b.to, b.type); });
    return out;
}

struct Graph : SchedulerFixture
{
    CEUImageBuilder b{7};

    CBasicBlock* Build(Gen4ISACodeSchedulerMode mode = GEN4_ISA_SCHEDULER_MODE_PIXEL16,
                       unsigned int renameRequest = 0)
    {
        CBasicBlock* block = Block(b.Code(), mode, renameRequest);
        EXPECT_EQ(LastResult(), 1u);
        return block;
    }
    void Mov(unsigned int dst, unsigned int src) { b.Op(EU_OPCODE_MOV, 8, R(dst, F), R(src, F)); }
    uint32_t Read(unsigned int rlen = 1)
    {
        return b.Descriptors().DataPortRead(1, rlen, true, {}, 2, false, {}, 3);
    }
    uint32_t Write() { return b.Descriptors().DataPortWrite(2, 0, true, false, false, {}, 2, 3); }
};

const EdgeType RAW = EDGE_RAW;
const EdgeType WAR = EDGE_WAR;
const EdgeType WAW = EDGE_WAW;
const EdgeType BAR = EDGE_BARRIER;
} // namespace

TEST(DependenceGraphTest, GeneralRegisterEdges)
{
    struct Case
    {
        const char* name;
        std::function<void(Graph&)> code;
        std::vector<Edge> edges;
    };
    const Case cases[] = {
        {"add r1, r1, r2 then mov r3, r1",
         [](Graph& g)
         {
             g.b.Op(EU_OPCODE_ADD, 8, R(1, F), R(1, F), R(2, F));
             g.Mov(3, 1);
         },
         {{0, 1, RAW, GRF, 22, {1}}}},
        {"mov r4, r1 then mov r1, r5",
         [](Graph& g)
         {
             g.Mov(4, 1);
             g.Mov(1, 5);
         },
         {{0, 1, WAR, GRF, 2, {1}}}},
        {"two writes of r1",
         [](Graph& g)
         {
             g.Mov(1, 2);
             g.Mov(1, 3);
         },
         {{0, 1, WAW, GRF, 22, {1}}}},
        // The add reads r1 and writes it: it stays a reader, so the earlier write reaches it
        // as a RAW edge besides the WAW one.
        {"a node that reads and writes r1",
         [](Graph& g)
         {
             g.Mov(1, 5);
             g.b.Op(EU_OPCODE_ADD, 8, R(1, F), R(1, F), R(2, F));
         },
         {{0, 1, RAW, GRF, 22, {1}}, {0, 1, WAW, GRF, 22, {1}}}},
        // A write between cuts the RAW edge from the first write to the read.
        {"write, write, read",
         [](Graph& g)
         {
             g.Mov(1, 2);
             g.Mov(1, 3);
             g.Mov(4, 1);
         },
         {{0, 1, WAW, GRF, 22, {1}}, {1, 2, RAW, GRF, 22, {1}}}},
        // Several registers of one kind between the same nodes share an edge.
        {"two registers, one edge",
         [](Graph& g)
         {
             g.b.Op(EU_OPCODE_ADD, 16, R(6, F), R(2, F), R(4, F))
                 .SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED);
             g.b.Op(EU_OPCODE_ADD, 16, R(8, F), R(6, F), R(10, F))
                 .SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED);
         },
         {{0, 1, RAW, GRF, 22, {6, 7}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Graph g;
        c.code(g);
        CBasicBlock* block = g.Build();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Edges(*block), c.edges);
    }
}

TEST(DependenceGraphTest, MessageRegistersAroundASend)
{
    // mov m1 r2; send from m1 into r20; mov m1 r3: a WAW edge of kind MRF to the send (its
    // message registers count as written by it), a WAR edge from the send to the rewrite.
    Graph g;
    g.b.Op(EU_OPCODE_MOV, 8, M(1, F), R(2, F));
    g.b.Send(8, R(20, UD), 1, 4, g.Read());
    g.b.Op(EU_OPCODE_MOV, 8, M(1, F), R(3, F));
    // A reader of the response waits for the send: at least T[19] + T[20] = 28 and the
    // data-port read's own latency (200).
    g.Mov(5, 20);
    CBasicBlock* block = g.Build();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Edges(*block), (std::vector<Edge>{{0, 1, WAW, MRF, 2, {1}},
                                                {1, 2, WAR, MRF, 56, {1}},
                                                {1, 3, RAW, GRF, 200, {20}}}));
    // Message registers read through a source make no edge.
    Graph h;
    h.b.Op(EU_OPCODE_MOV, 8, M(1, F), R(2, F));
    h.b.Op(EU_OPCODE_MOV, 8, R(3, F), M(1, F));
    CBasicBlock* read = h.Build();
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(Edges(*read).empty());
}

TEST(DependenceGraphTest, Flags)
{
    // cmp writes f0.0, the predicated mov reads it, the second cmp rewrites it; the mov's own
    // destination is independent.
    Graph g;
    g.b.Op(EU_OPCODE_CMP, 8, Null(F), R(2, F), R(3, F))
        .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_G);
    g.b.Op(EU_OPCODE_MOV, 8, R(4, F), R(5, F))
        .SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
    g.b.Op(EU_OPCODE_CMP, 8, Null(F), R(6, F), R(7, F))
        .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_L);
    CBasicBlock* block = g.Build();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Edges(*block), (std::vector<Edge>{{0, 1, RAW, ARF_FLAG, 22, {0}},
                                                {0, 2, WAW, ARF_FLAG, 22, {0}},
                                                {1, 2, WAR, ARF_FLAG, 2, {0}}}));
}

TEST(DependenceGraphTest, MemoryMessages)
{
    // Two data-port reads are unordered.
    {
        Graph g;
        g.b.Send(8, R(20, UD), 1, 4, g.Read());
        g.b.Send(8, R(30, UD), 3, 4, g.Read());
        CBasicBlock* block = g.Build();
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(Edges(*block).empty());
    }
    // A write between them comes after the first and before the second.
    {
        Graph g;
        g.b.Send(8, R(20, UD), 1, 4, g.Read());
        g.b.Send(8, Null(UD), 5, 5, g.Write());
        g.b.Send(8, R(30, UD), 3, 4, g.Read());
        CBasicBlock* block = g.Build();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Edges(*block),
                  (std::vector<Edge>{{0, 1, BAR, IMM, 0, {0}}, {1, 2, BAR, IMM, 0, {0}}}));
    }
    // URB messages stay in order.
    {
        Graph g;
        const uint32_t urb = g.b.Descriptors().UrbWrite(2, 0, 0, false, false, false, false, {},
                                                        EU_URB_OPCODE_WRITE);
        g.b.Send(8, Null(UD), 1, 6, urb);
        g.b.Send(8, Null(UD), 3, 6, urb);
        CBasicBlock* block = g.Build();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Edges(*block), (std::vector<Edge>{{0, 1, BAR, IMM, 0, {0}}}));
    }
}

TEST(DependenceGraphTest, Barriers)
{
    // A flow-control instruction at the end: every other node has a barrier edge to it.
    {
        Graph g;
        g.Mov(2, 3);
        g.Mov(4, 5);
        g.b.Op(EU_OPCODE_AND, 8, R(6, UD), R(7, UD), R(8, UD));
        g.b.Flow(EU_OPCODE_ENDIF, 8, 2);
        CBasicBlock* block = g.Build();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Edges(*block), (std::vector<Edge>{{0, 3, BAR, IMM, 0, {0}},
                                                    {1, 3, BAR, IMM, 0, {0}},
                                                    {2, 3, BAR, IMM, 0, {0}}}));
        EXPECT_EQ(block->GetDAG()->GetRoots().GetCount(), 3u);
    }
    // A barrier in the middle: the reader after it depends on the barrier and on the write
    // between them, never directly on the write before the barrier.
    {
        Graph g;
        g.Mov(2, 3);                     // 0 writes r2
        g.b.Flow(EU_OPCODE_ENDIF, 8, 2); // 1
        g.Mov(2, 6);                     // 2 writes r2 again
        g.Mov(4, 2);                     // 3 reads r2
        g.Mov(9, 3);                     // 4 reads r3, which 0 reads too
        CBasicBlock* block = g.Build();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Edges(*block), (std::vector<Edge>{{0, 1, BAR, IMM, 0, {0}},
                                                    {1, 2, BAR, IMM, 0, {0}},
                                                    {1, 3, BAR, IMM, 0, {0}},
                                                    {1, 4, BAR, IMM, 0, {0}},
                                                    {2, 3, RAW, GRF, 22, {2}}}));
    }
}

TEST(DependenceGraphTest, RootsAreInProgramOrder)
{
    Graph g;
    g.Mov(2, 3);
    g.Mov(4, 5);
    g.Mov(6, 2); // depends on the first
    g.Mov(8, 9);
    CBasicBlock* block = g.Build();
    ASSERT_NE(block, nullptr);
    std::vector<unsigned int> roots;
    for (auto it = block->GetDAG()->GetRoots().Begin(); it != block->GetDAG()->GetRoots().End();
         ++it)
    {
        roots.push_back(Position(*block->GetDAG(), *it));
    }
    EXPECT_EQ(roots, (std::vector<unsigned int>{0, 1, 3}));
    EXPECT_EQ(block->GetDAG()->GetNodes().GetCount(), 4u);
}

TEST(DependenceGraphTest, GeneralRegisterUsage)
{
    // Tracked only with renaming switched on, which needs a pixel kernel, the master switch
    // and the request.
    struct Case
    {
        const char* name;
        Gen4ISACodeSchedulerMode mode;
        unsigned int request;
        uint32_t master;
        bool tracked;
    };
    const Case cases[] = {
        {"pixel kernel with the request", GEN4_ISA_SCHEDULER_MODE_PIXEL8, 1, 1, true},
        {"32-pixel kernel", GEN4_ISA_SCHEDULER_MODE_PIXEL32, 1, 1, true},
        {"without the request", GEN4_ISA_SCHEDULER_MODE_PIXEL16, 0, 1, false},
        {"vertex kernel", GEN4_ISA_SCHEDULER_MODE_VERTEX, 1, 1, false},
        {"geometry kernel", GEN4_ISA_SCHEDULER_MODE_GEOMETRY, 1, 1, false},
        {"master switch off", GEN4_ISA_SCHEDULER_MODE_PIXEL16, 1, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t saved = g_IsMasterEnableOptADep;
        g_IsMasterEnableOptADep = c.master;
        Graph g;
        g.b.Op(EU_OPCODE_ADD, 8, R(12, F), R(3, F), R(40, F));
        g.Mov(7, 12);
        CBasicBlock* block = g.Build(c.mode, c.request);
        g_IsMasterEnableOptADep = saved;
        ASSERT_NE(block, nullptr);
        const CDependenceDAG& dag = *block->GetDAG();
        EXPECT_EQ(dag.GetOptAntiDependencies(), c.tracked);
        EXPECT_EQ(dag.GetMaxUsedGRF(), c.tracked ? 40u : 0u);
        for (uint32_t r : {3u, 7u, 12u, 40u})
        {
            EXPECT_EQ(dag.IsUsedGRF(r), c.tracked) << r;
        }
        EXPECT_FALSE(dag.IsUsedGRF(4));
    }

    // SetMaxUsedGRF(5) marks registers 0 to 5.
    Graph g;
    g.Mov(2, 3);
    CBasicBlock* block = g.Build();
    ASSERT_NE(block, nullptr);
    block->SetMaxUsedGRF(5);
    EXPECT_EQ(block->GetMaxUsedGRF(), 5u);
    unsigned int used = 0;
    for (uint32_t r = 0; r < kGRFCapacity; ++r)
    {
        used += block->GetDAG()->IsUsedGRF(r) ? 1 : 0;
    }
    EXPECT_EQ(used, 6u);
    EXPECT_TRUE(block->GetDAG()->IsUsedGRF(5));
    EXPECT_FALSE(block->GetDAG()->IsUsedGRF(6));
}

TEST(DependenceGraphTest, BuildUnderAllocationFailure)
{
    // Every allocation of making and building the graph of a block with every kind of edge:
    // the failure is 8, and the graph goes with everything it made.
    ForEachAllocationFailure(
        [](AllocFailurePoint& p)
        {
            Graph g;
            CEUImageBuilder& b = g.b;
            for (unsigned int k = 0; k < 40; ++k)
            {
                b.Op(EU_OPCODE_ADD, 8, R(2 + k % 7, F), R(3 + k % 5, F), R(4 + k % 3, F));
                b.Op(EU_OPCODE_MOV, 8, M(1 + k % 4, F), R(2 + k % 7, F));
                b.Send(8, R(30 + k % 9, UD), 1 + k % 4, 4, g.Read());
                b.Op(EU_OPCODE_CMP, 8, Null(F), R(30 + k % 9, F), R(5, F))
                    .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_G);
            }
            b.Flow(EU_OPCODE_ENDIF, 8, 2);
            const std::vector<SEUInstruction> code = b.Code();
            p.Arm();
            CBasicBlock* block = g.Block(code);
            if (p.Disarm())
            {
                EXPECT_EQ(g.LastResult(), 8u);
            }
            else
            {
                ASSERT_NE(block, nullptr);
                EXPECT_EQ(g.LastResult(), 1u);
                EXPECT_EQ(block->GetDAG()->GetNodes().GetCount(), 161u);
            }
        });
}
