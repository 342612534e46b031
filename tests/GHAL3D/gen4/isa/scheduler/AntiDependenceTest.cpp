// Tests of anti-dependence renaming: the register pool and the free-register search, the
// rename chain of a write-after-read edge (with its edge rewiring and the rewritten
// instruction bits), the stops of words 7 and 8, word 9 after a rename, a write that no later
// write covers, a failed rename that leaves the block as it was while the registers it took
// stay taken, the gate of the switches, candidate indices under concurrent compiles, and
// renaming under allocation failure.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/scheduler/CADep.h"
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
// A block of moves (execution size 8, float: one whole register each) in a pixel kernel with
// renaming asked for, the kernel's highest used GRF set as the driver sets it.
struct RenameBlock : SchedulerFixture
{
    CEUImageBuilder b{7};
    CBasicBlock* block = nullptr;
    CDependenceDAG* dag = nullptr;

    void Mov(unsigned int dst, unsigned int src) { b.Op(EU_OPCODE_MOV, 8, R(dst, F), R(src, F)); }
    // Builds the graph (renaming on) with the highest used GRF.
    void Build(uint32_t maxUsed)
    {
        block = Block(b.Code(), GEN4_ISA_SCHEDULER_MODE_PIXEL16, 1);
        ASSERT_EQ(LastResult(), 1u);
        ASSERT_NE(block, nullptr);
        dag = block->GetDAG();
        ASSERT_TRUE(dag->GetOptAntiDependencies());
        block->SetMaxUsedGRF(maxUsed);
    }
    // The first steps of list scheduling: order, delays, the register pool.
    void Prepare()
    {
        ASSERT_EQ(dag->TopologicalSort(), 1u);
        dag->ComputeNodeDelays();
        dag->SetupRegisterPool();
    }
    CDagNode* Node(unsigned int inst) const
    {
        for (auto it = dag->GetNodes().Begin(); it != dag->GetNodes().End(); ++it)
        {
            if ((*it)->GetInstNum() == inst)
            {
                return *it;
            }
        }
        return nullptr;
    }
    // Every edge as "from->to TYPE r,r", in node order, successor-list order.
    std::vector<std::string> Edges() const
    {
        std::vector<std::string> out;
        for (auto it = dag->GetNodes().Begin(); it != dag->GetNodes().End(); ++it)
        {
            for (auto e = (*it)->GetSuccs().Begin(); e != (*it)->GetSuccs().End(); ++e)
            {
                std::string text = std::to_string((*it)->GetInstNum()) + "->" +
                                   std::to_string((*e)->GetSucc()->GetInstNum()) + " " +
                                   (*e)->GetDisplayType();
                const char* sep = " ";
                for (uint32_t r = 0; r < CEdge::kRegMapBits; ++r)
                {
                    if ((*e)->CheckRegMap(r))
                    {
                        text += sep + std::to_string(r);
                        sep = ",";
                    }
                }
                out.push_back(text);
            }
        }
        return out;
    }
    std::vector<unsigned int> Roots() const
    {
        std::vector<unsigned int> out;
        for (auto it = dag->GetRoots().Begin(); it != dag->GetRoots().End(); ++it)
        {
            out.push_back((*it)->GetInstNum());
        }
        return out;
    }
    // Destination and source-0 register numbers of every instruction.
    std::vector<std::pair<unsigned int, unsigned int>> Registers() const
    {
        std::vector<std::pair<unsigned int, unsigned int>> out;
        for (const SEUInstruction& i : codes.back())
        {
            out.emplace_back(i.Get(EU_FIELD_DST_REGISTER_NUMBER),
                             i.Get(EUSourceField(EU_FIELD_SRC_REGISTER_NUMBER, 0)));
        }
        return out;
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

typedef std::vector<std::pair<unsigned int, unsigned int>> Regs;

// Fills the newest chunk of every pool size class up to 256 bytes: each further pooled
// allocation then needs memory from the general allocator, where a failure can be injected.
void UseUpPoolChunks(CISPoolAllocator& pool)
{
    for (unsigned long request : {12ul, 28ul, 60ul, 124ul, 252ul})
    {
        UseUpChunk(pool, request);
    }
}

// The chain: A writes r10, P reads it, S rewrites r10 (covered by W), X reads S's value, W
// writes r10 completely and is its last write.
void Chain(RenameBlock& t)
{
    t.Mov(10, 1); // 0 A
    t.Mov(2, 10); // 1 P
    t.Mov(10, 3); // 2 S
    t.Mov(4, 10); // 3 X
    t.Mov(10, 5); // 4 W
}
} // namespace

TEST(AntiDependenceTest, TheRegisterPool)
{
    struct Case
    {
        uint32_t granule, maxUsed, limit, free, lowest;
    };
    const Case cases[] = {
        {16, 40, 48, 7, 41},
        {16, 47, 48, 0, CDependenceDAG::kNoFreeGRF},
        {16, 48, 64, 15, 49},
        {0, 40, 0, 0, CDependenceDAG::kNoFreeGRF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "granule " << c.granule << " max " << c.maxUsed);
        SchedulerFixture f;
        f.platform.m_Table[CISPlatform::GRF_GRANULE] = c.granule;
        f.graph->SetMaxUsedGRF(c.maxUsed);
        f.graph->SetupRegisterPool();
        EXPECT_EQ(f.graph->GetRenameLimit(), c.limit);
        EXPECT_EQ(f.graph->GetFreeGRFCount(), c.free);
        EXPECT_EQ(f.graph->GetLowestFreeGRF(), c.lowest);
    }
}

TEST(AntiDependenceTest, TheFreeRegisterSearch)
{
    // Highest used 40, granule 16: 41 to 47 are free.
    struct Case
    {
        const char* what;
        std::vector<uint32_t> taken; // marked used before the search
        uint32_t start, count;
        bool found;
        uint32_t at;
    };
    const Case cases[] = {
        {"one register takes the lowest", {}, 10, 1, true, 41},
        {"two at an even start go to an even start", {}, 10, 2, true, 42},
        {"two at an odd start take the lowest", {}, 11, 2, true, 41},
        {"the only even place left", {42, 43, 44, 45}, 20, 2, true, 46},
        {"an odd start skips a gap too small", {42, 43, 44, 45}, 21, 2, true, 46},
        {"no footprint crosses the limit", {42, 43, 44, 45}, 21, 3, false, 0},
        {"more registers than are free", {41, 42, 43, 44, 45, 46}, 9, 2, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SchedulerFixture f;
        f.platform.m_Table[CISPlatform::GRF_GRANULE] = 16;
        f.graph->SetMaxUsedGRF(40);
        for (uint32_t r : c.taken)
        {
            f.graph->MarkUsedGRF(r, false);
        }
        f.graph->SetupRegisterPool();
        const uint32_t freeBefore = f.graph->GetFreeGRFCount();
        CRegIterator out;
        ASSERT_EQ(f.graph->FindRegisterReplacement(CRegIterator(GRF, c.start, 1, c.count), out),
                  c.found);
        if (!c.found)
        {
            EXPECT_EQ(f.graph->GetFreeGRFCount(), freeBefore) << "nothing taken";
            continue;
        }
        EXPECT_EQ(out, CRegIterator(GRF, c.at, 1, c.count));
        EXPECT_EQ(f.graph->GetFreeGRFCount(), freeBefore - c.count);
        for (uint32_t j = 0; j < c.count; ++j)
        {
            EXPECT_TRUE(f.graph->IsUsedGRF(c.at + j));
        }
    }
}

TEST(AntiDependenceTest, TheChainIsRenamedAndTheGraphRewired)
{
    // Highest used GRF 10, granule 16: r11 is the new register. S's destination and X's source
    // move to r11, W becomes the barrier: X->W (WAR) and S->W (WAW) go, the edges into S (P->S
    // WAR and A->S WAW) move to W, and S, without predecessors now, is a root.
    RenameBlock t;
    Chain(t);
    t.Build(10);
    t.Prepare();
    EXPECT_EQ(t.Edges(), (std::vector<std::string>{"0->1 RAW 10", "0->2 WAW 10", "1->2 WAR 10",
                                                   "2->3 RAW 10", "2->4 WAW 10", "3->4 WAR 10"}));
    CADep* adep = t.dag->FindBestAntiDependence();
    ASSERT_NE(adep, nullptr);
    EXPECT_EQ(adep->GetEdge()->GetPred(), t.Node(1));
    EXPECT_EQ(adep->GetEdge()->GetSucc(), t.Node(2));
    EXPECT_EQ(adep->GetRegsToRename(), CRegIterator(GRF, 10, 1, 1));
    EXPECT_EQ(adep->GetBarrier(), t.Node(4));
    EXPECT_TRUE(adep->IsDst(t.Node(2)));
    EXPECT_TRUE(adep->IsSrc(t.Node(3)));
    EXPECT_FALSE(adep->IsDst(t.Node(4)));
    EXPECT_EQ(adep->GetItems().GetCount(), 2u);
    ASSERT_TRUE(t.dag->RenameAntiDependence(*adep));
    CADep::Delete(adep);
    EXPECT_EQ(adep, nullptr);

    EXPECT_EQ(t.Registers(), (Regs{{10, 1}, {2, 10}, {11, 3}, {4, 11}, {10, 5}}));
    EXPECT_EQ(t.Edges(), (std::vector<std::string>{"0->1 RAW 10", "0->4 WAW 10", "1->4 WAR 10",
                                                   "2->3 RAW 11"}));
    EXPECT_EQ(t.Roots(), (std::vector<unsigned int>{0, 2}));
    EXPECT_EQ(t.Node(2)->GetPredecessorsCount(), 0u);
    EXPECT_EQ(t.Node(4)->GetPredecessorsCount(), 2u);
    EXPECT_EQ(t.dag->GetEdgeCount(), 4u);
    EXPECT_TRUE(t.dag->IsUsedGRF(11));
}

TEST(AntiDependenceTest, ListSchedulingRenamesAndReorders)
{
    // The whole pass inside list scheduling: one removal, and S's chain starts at once.
    RenameBlock t;
    Chain(t);
    t.Build(10);
    ASSERT_EQ(t.block->Schedule(), 1u);
    EXPECT_EQ(t.dag->GetADepsRemoved(), 1u);
    EXPECT_EQ(t.Registers(), (Regs{{10, 1}, {2, 10}, {11, 3}, {4, 11}, {10, 5}}));
    EXPECT_EQ(t.Order(), (std::vector<unsigned int>{0, 2, 1, 3, 4}));

    // Word 9: the block keeps program order after a rename, the renamed registers stay.
    ISControlsGuard guard;
    g_ISControls[IS_CONTROL_KEEP_ORDER_AFTER_RENAME] = 1;
    RenameBlock kept;
    Chain(kept);
    kept.Build(10);
    ASSERT_EQ(kept.block->Schedule(), 1u);
    EXPECT_EQ(kept.dag->GetADepsRemoved(), 1u);
    EXPECT_EQ(kept.Registers(), (Regs{{10, 1}, {2, 10}, {11, 3}, {4, 11}, {10, 5}}));
    EXPECT_EQ(kept.Order(), (std::vector<unsigned int>{0, 1, 2, 3, 4}));
}

TEST(AntiDependenceTest, AWriteNoLaterWriteCoversIsNoCandidate)
{
    // Without W, S's write is the last one of r10: its value lives past the block, so it
    // keeps its register and the WAR edge stays.
    RenameBlock t;
    t.Mov(10, 1);
    t.Mov(2, 10);
    t.Mov(10, 3);
    t.Mov(4, 10);
    t.Build(10);
    t.Prepare();
    EXPECT_EQ(t.dag->FindBestAntiDependence(), nullptr);
    ASSERT_EQ(t.block->Schedule(), 1u);
    EXPECT_EQ(t.dag->GetADepsRemoved(), 0u);
    EXPECT_EQ(t.Registers(), (Regs{{10, 1}, {2, 10}, {10, 3}, {4, 10}}));
}

TEST(AntiDependenceTest, TheStopsOfWordsSevenAndEight)
{
    // Two independent chains (r10 and r20): both are renamed, unless word 7 stops the pass
    // after the first removal.
    auto twoChains = [](RenameBlock& t)
    {
        t.Mov(10, 1);
        t.Mov(2, 10);
        t.Mov(10, 3);
        t.Mov(4, 10);
        t.Mov(10, 5);
        t.Mov(20, 1);
        t.Mov(6, 20);
        t.Mov(20, 3);
        t.Mov(7, 20);
        t.Mov(20, 5);
    };
    {
        RenameBlock t;
        twoChains(t);
        t.Build(20);
        ASSERT_EQ(t.block->Schedule(), 1u);
        EXPECT_EQ(t.dag->GetADepsRemoved(), 2u);
    }
    {
        ISControlsGuard guard;
        g_ISControls[IS_CONTROL_RENAME_STOP] = 1;
        RenameBlock t;
        twoChains(t);
        t.Build(20);
        ASSERT_EQ(t.block->Schedule(), 1u);
        EXPECT_EQ(t.dag->GetADepsRemoved(), 1u);
    }
    // A chain with two complete redefinitions after S (W1, then W2 the last write): without
    // a cap S and W1 move with their readers and W2 ends the value; word 8 = 1 moves only S
    // and makes W1 the barrier. Word 7 = 1 keeps it to the first rename.
    struct Case
    {
        uint32_t cap;
        Regs expected;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, {{10, 1}, {2, 10}, {21, 3}, {4, 21}, {21, 5}, {6, 21}, {10, 7}}},
        {1, {{10, 1}, {2, 10}, {21, 3}, {4, 21}, {10, 5}, {6, 10}, {10, 7}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cap);
        ISControlsGuard guard;
        g_ISControls[IS_CONTROL_RENAME_STOP] = 1;
        g_ISControls[IS_CONTROL_RENAME_CHAIN_CAP] = c.cap;
        RenameBlock t;
        t.Mov(10, 1); // A
        t.Mov(2, 10); // P
        t.Mov(10, 3); // S
        t.Mov(4, 10); // X
        t.Mov(10, 5); // W1
        t.Mov(6, 10); // Y
        t.Mov(10, 7); // W2
        t.Build(20);
        ASSERT_EQ(t.block->Schedule(), 1u);
        EXPECT_EQ(t.dag->GetADepsRemoved(), 1u);
        EXPECT_EQ(t.Registers(), c.expected);
    }
}

TEST(AntiDependenceTest, AFailedRenameLeavesTheBlockAsItWas)
{
    // An edge of S's chain the analysis did not cover (a WAW edge from S to its reader X, put
    // in by hand after the chain was built): Rename fails before it changes anything, the
    // registers it was given stay taken, and the pass marks the edge not removable.
    RenameBlock t;
    Chain(t);
    t.Build(10);
    t.Prepare();
    CADep* adep = t.dag->FindBestAntiDependence();
    ASSERT_NE(adep, nullptr);
    ASSERT_EQ(t.dag->AddEdge(t.Node(2), t.Node(3), EDGE_WAW, 2, GRF, 10), 1u);
    const std::vector<std::string> edges = t.Edges();
    const std::vector<SEUInstruction> images = t.codes.back();
    const uint32_t freeBefore = t.dag->GetFreeGRFCount();
    EXPECT_FALSE(t.dag->RenameAntiDependence(*adep));
    EXPECT_EQ(t.Edges(), edges);
    EXPECT_EQ(std::memcmp(images.data(), t.codes.back().data(), images.size() * 16), 0);
    EXPECT_EQ(t.Roots(), (std::vector<unsigned int>{0}));
    EXPECT_EQ(t.dag->GetFreeGRFCount(), freeBefore - 1) << "r11 stays taken";
    EXPECT_TRUE(t.dag->IsUsedGRF(11));
    CRegIterator next;
    ASSERT_TRUE(t.dag->FindRegisterReplacement(CRegIterator(GRF, 10, 1, 1), next));
    EXPECT_EQ(next.GetCurrentReg(), 12u);
    CADep::Delete(adep);

    // The same inside list scheduling: the edge is not removable, nothing else is renamed,
    // and the block is scheduled with every edge it has.
    RenameBlock s;
    Chain(s);
    s.Build(10);
    ASSERT_EQ(s.dag->AddEdge(s.Node(2), s.Node(3), EDGE_WAW, 2, GRF, 10), 1u);
    ASSERT_EQ(s.block->Schedule(), 1u);
    EXPECT_EQ(s.dag->GetADepsRemoved(), 0u);
    EXPECT_EQ(s.Registers(), (Regs{{10, 1}, {2, 10}, {10, 3}, {4, 10}, {10, 5}}));
    for (auto e = s.Node(1)->GetSuccs().Begin(); e != s.Node(1)->GetSuccs().End(); ++e)
    {
        EXPECT_TRUE((*e)->ADepIsNotRemoveable());
    }
    EXPECT_EQ(s.Order(), (std::vector<unsigned int>{0, 1, 2, 3, 4}));
}

TEST(AntiDependenceTest, RenameUnderAllocationFailure)
{
    // Every allocation of Rename failing in turn: either the rename happened in full, or the
    // images, the edges and the roots are as before; nothing leaks.
    const uint64_t renameFailures = ForEachAllocationFailure(
        [](AllocFailurePoint& p)
        {
            RenameBlock t;
            Chain(t);
            t.Build(10);
            t.Prepare();
            CADep* adep = t.dag->FindBestAntiDependence();
            ASSERT_NE(adep, nullptr);
            const std::vector<std::string> edges = t.Edges();
            const Regs registers = t.Registers();
            UseUpPoolChunks(t.pool);
            p.Arm();
            const bool renamed = t.dag->RenameAntiDependence(*adep);
            const bool fired = p.Disarm();
            CADep::Delete(adep);
            if (renamed)
            {
                EXPECT_EQ(t.Registers(), (Regs{{10, 1}, {2, 10}, {11, 3}, {4, 11}, {10, 5}}));
                EXPECT_EQ(t.Roots(), (std::vector<unsigned int>{0, 2}));
                EXPECT_EQ(t.Edges().size(), 4u);
            }
            else
            {
                EXPECT_TRUE(fired);
                EXPECT_EQ(t.Registers(), registers);
                EXPECT_EQ(t.Edges(), edges);
                EXPECT_EQ(t.Roots(), (std::vector<unsigned int>{0}));
            }
        });
    EXPECT_GT(renameFailures, 1u);
    // The whole pass inside list scheduling: success or 8, never anything else.
    const uint64_t passFailures = ForEachAllocationFailure(
        [](AllocFailurePoint& p)
        {
            RenameBlock t;
            Chain(t);
            t.Build(10);
            UseUpPoolChunks(t.pool);
            p.Arm();
            const RETVAL result = t.block->Schedule();
            if (p.Disarm())
            {
                EXPECT_TRUE(result == 1u || result == 8u) << result;
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(t.dag->GetADepsRemoved(), 1u);
            }
        });
    EXPECT_GT(passFailures, renameFailures);
}

TEST(AntiDependenceTest, TheSwitchesThatTurnRenamingOn)
{
    // The master switch of renaming, the request (byte 1 bit 0x40) and a pixel mode: all three.
    struct Case
    {
        uint32_t master;
        unsigned int request;
        Gen4ISACodeSchedulerMode mode;
        bool on;
    };
    const Case cases[] = {
        {1, 1, GEN4_ISA_SCHEDULER_MODE_PIXEL16, true},
        {0, 1, GEN4_ISA_SCHEDULER_MODE_PIXEL16, false},
        {1, 0, GEN4_ISA_SCHEDULER_MODE_PIXEL16, false},
        {1, 1, GEN4_ISA_SCHEDULER_MODE_VERTEX, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.master << " " << c.request << " " << c.mode);
        ISControlsGuard guard;
        g_IsMasterEnableOptADep = c.master;
        SchedulerFixture f;
        CEUImageBuilder b(7);
        b.Op(EU_OPCODE_MOV, 8, R(10, F), R(1, F));
        b.Op(EU_OPCODE_MOV, 8, R(2, F), R(10, F));
        b.Op(EU_OPCODE_MOV, 8, R(10, F), R(3, F));
        b.Op(EU_OPCODE_MOV, 8, R(4, F), R(10, F));
        b.Op(EU_OPCODE_MOV, 8, R(10, F), R(5, F));
        CBasicBlock* block = f.Block(b.Code(), c.mode, c.request);
        ASSERT_NE(block, nullptr);
        block->SetMaxUsedGRF(10);
        ASSERT_EQ(block->Schedule(), 1u);
        EXPECT_EQ(block->GetADepsRemoved(), c.on ? 1u : 0u);
        EXPECT_EQ(f.codes.back()[2].Get(EU_FIELD_DST_REGISTER_NUMBER), c.on ? 11u : 10u);
    }
    // The shipped controls never ask for it.
    EXPECT_EQ(g_cGen4InitPSKernelCompilerControls.Byte1 &
                  SKernelCompilerControls::ANTI_DEPENDENCE_RENAMING,
              0);
}

TEST(AntiDependenceTest, CandidateIndicesAreUniqueAcrossThreads)
{
    // Two compiles making candidates at once never hand out the same index.
    constexpr unsigned int perThread = 2000;
    std::vector<uint32_t> indices[2];
    auto make = [](std::vector<uint32_t>& out)
    {
        CISPoolAllocator pool;
        CEdge* edge = nullptr;
        ASSERT_EQ(CEdge::Create(pool, nullptr, nullptr, EDGE_WAR, 2, GRF, edge), 1u);
        for (unsigned int i = 0; i < perThread; ++i)
        {
            CADep* adep = nullptr;
            ASSERT_EQ(CADep::Create(pool, *edge, 1, adep), 1u);
            out.push_back(adep->GetIndex());
            CADep::Delete(adep);
        }
        CEdge::Delete(edge);
    };
    std::thread a(make, std::ref(indices[0]));
    std::thread b(make, std::ref(indices[1]));
    a.join();
    b.join();
    std::set<uint32_t> all(indices[0].begin(), indices[0].end());
    all.insert(indices[1].begin(), indices[1].end());
    EXPECT_EQ(all.size(), 2u * perThread);
    EXPECT_EQ(all.count(0), 0u) << "index 0 never marks a node";
}
