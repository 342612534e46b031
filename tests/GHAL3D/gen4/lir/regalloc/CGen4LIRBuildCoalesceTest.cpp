// Tests of graph building and coalescing (BuildCoalesce with the blocks' Build and Coalesce),
// on small kernels over registers (the live ranges of a later cycle: register i is live range
// i): null copies removed or kept, a copy with one conflicting pair, payload registers keeping
// their ids both ways, predicated writes and their checks, splits and joins and their leader
// checks, in-place writes and the end-of-thread rule, a program of one block, all switches
// clear, the main entry's live-in registers, callee-defined registers, the exit flag, the
// iteration ending on instructions without destination registers, and allocation failure.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRAnsweringInstruction.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/LIRPassDriver.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRSplitJoinFamilies.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
typedef CAnsweringInstruction A;
constexpr unsigned int kPayload = 4; // registers 0-3; the kernels use 10-29 and flags 26-29

Ins Add(unsigned int d, unsigned int a, unsigned int b)
{
    return CP(GEN4_CPIL_OPCODE_FADD).Dst(R(d)).Src(R(a)).Src(R(b));
}

// A test instruction answering the questions, for the kinds the families do not offer.
Ins Answering(unsigned int answers)
{
    return Ins(kTestKind, 1, 8).Answers(answers);
}

// The body followed by an if, so that the kernel has more than one block.
std::vector<Ins> Blocks(std::vector<Ins> body)
{
    body.push_back(
        CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE).FlagDst(F(29)).Src(R(2)).Imm(0u));
    body.push_back(FlowF(GEN4_COMMONIL_OPCODE_IF_F, 29, "xyzw", 8));
    body.push_back(Out().Src(R(2)));
    body.push_back(Flow(GEN4_COMMONIL_OPCODE_ENDIF, 8));
    return body;
}

struct SSwitches
{
    bool copies = true;
    bool splits = true;
    bool joins = false;
};

// A kernel, its liveness over its registers (nothing removed, no inits), its registers as
// the live ranges, and BuildCoalesce with the switches.
struct SKernel
{
    std::unique_ptr<CPassDriver> d;

    explicit SKernel(std::vector<Ins> lir) : d(new CPassDriver(std::move(lir), kPayload, 30)) {}
    SKernel(std::vector<SFunctionScript> functions,
            std::vector<std::pair<unsigned int, unsigned int>> calls)
        : d(new CPassDriver(std::move(functions), std::move(calls), kPayload, 30))
    {
    }

    void Prepare(SSwitches s)
    {
        ASSERT_EQ(d->Created(), 1u);
        SDataflowSteps steps;
        steps.dead = false;
        steps.inits = false;
        ASSERT_EQ(d->Dataflow(steps), 1u);
        ASSERT_EQ(d->NumberRegistersAsLiveRanges(), 1u);
        SKernelCompilerControls& c = d->List()->GetControls();
        c.Byte0 = s.copies ? (c.Byte0 | 0x80) : (c.Byte0 & ~0x80);
        c.Byte1 = s.splits ? (c.Byte1 | 0x01) : (c.Byte1 & ~0x01);
        c.Byte1 = s.joins ? (c.Byte1 | 0x02) : (c.Byte1 & ~0x02);
    }
    RETVAL Run(SSwitches s = SSwitches())
    {
        Prepare(s);
        return ::testing::Test::HasFatalFailure() ? RETVAL(0) : d->BuildCoalesce();
    }

    unsigned int Range(unsigned int r) const { return d->LiveRange(r); }
    bool Joined(unsigned int a, unsigned int b) const { return Range(a) == Range(b); }
    bool Interferes(unsigned int a, unsigned int b) const
    {
        return d->Interference()->Interferes(Range(a), Range(b));
    }
    // How many live ranges are not their own register any more.
    unsigned int Merged() const
    {
        unsigned int merged = 0;
        for (unsigned int r = 0; r < d->SetCount(); ++r)
        {
            merged += Range(r) != r ? 1 : 0;
        }
        return merged;
    }
    std::string Dump() const { return DumpFunctions(*d); }
    bool Holds(const std::string& line) const { return Dump().find(line) != std::string::npos; }
    // The answering instruction of the main function's block 0 at the index (in the list).
    const A* Answerer(unsigned int index) const
    {
        return dynamic_cast<const A*>(d->Function(0)->GetInstructionList()->GetInstruction(index));
    }
};
} // namespace

// ----- copies -----

TEST(CGen4LIRBuildCoalesce, NullCopiesLeaveUnlessTheyStartWithAPayloadPair)
{
    SKernel k(Blocks({Add(10, 0, 1), Copy(10, 10), Add(12, 10, 1), Copy(12, 12, 1), Copy(0, 0, 2),
                      Out().Src(R(12)).Src(R(0, 2))}));
    ASSERT_EQ(k.Run(), 1u);
    EXPECT_FALSE(k.Holds("COPYREG (8) r10 <- r10")) << k.Dump();
    EXPECT_FALSE(k.Holds("COPYREG (8) r12 <- r12")) << k.Dump();
    EXPECT_TRUE(k.Holds("COPYREG (8) r[0,1] <- r[0,1]")) << k.Dump();
    EXPECT_EQ(k.Merged(), 0u);
}

TEST(CGen4LIRBuildCoalesce, ACopyWithOneConflictingPairMergesNothing)
{
    // Pair 0 already shares its class (12 <- 12); pair 1 would be free.
    SKernel shared(
        Blocks({Add(11, 0, 1), Add(12, 0, 0),
                Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT, GEN4_COMMONIL_OPCODE_COPYREG, 8)
                    .Dst(R({12, 13}))
                    .Src(R({12, 11})),
                Out().Src(R(12)).Src(R(13))}));
    ASSERT_EQ(shared.Run(), 1u);
    EXPECT_FALSE(shared.Joined(11, 13));
    EXPECT_TRUE(shared.Holds("COPYREG (8) r[12,13] <- r[12,11]")) << shared.Dump();
    // Pair 0 interferes (12 is written while 10 is live); pair 1 would be free.
    SKernel interfering(
        Blocks({Add(10, 0, 1), Add(11, 0, 0), Add(12, 1, 1), Out().Src(R(10)).Src(R(12)),
                Copy(12, 10, 2), Out().Src(R(12)).Src(R(13))}));
    ASSERT_EQ(interfering.Run(), 1u);
    EXPECT_TRUE(interfering.Interferes(10, 12));
    EXPECT_FALSE(interfering.Joined(11, 13));
    EXPECT_TRUE(interfering.Holds("COPYREG (8) r[12,13] <- r[10,11]")) << interfering.Dump();
}

TEST(CGen4LIRBuildCoalesce, PayloadRegistersKeepTheirIdsInCopiesBothWays)
{
    SKernel k(Blocks({Copy(10, 0), Add(11, 10, 1), Copy(3, 11), Out().Src(R(3)).Src(R(10))}));
    ASSERT_EQ(k.Run(), 1u);
    EXPECT_EQ(k.Range(10), 0u);
    EXPECT_EQ(k.Range(11), 3u);
    for (unsigned int r = 0; r < kPayload; ++r)
    {
        EXPECT_EQ(k.Range(r), r);
    }
    EXPECT_FALSE(k.Holds("COPYREG")) << k.Dump();
    EXPECT_FALSE(k.d->Interference()->IsNode(10)) << "merged into the payload register";
    // Two payload registers are never one live range, even when nothing interferes.
    SKernel both(Blocks({Copy(3, 1), Out().Src(R(3))}));
    ASSERT_EQ(both.Run(), 1u);
    EXPECT_FALSE(both.Joined(1, 3));
    EXPECT_TRUE(both.Holds("COPYREG (8) r3 <- r1")) << both.Dump();
}

// ----- predicated writes -----

TEST(CGen4LIRBuildCoalesce, APredicatedWriteJoinsItsDestinationWithTheValueItKeeps)
{
    auto kernel = [](Ins write)
    {
        return Blocks(
            {Add(12, 0, 1), Add(13, 1, 1),
             CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE).FlagDst(F(27)).Src(R(2)).Imm(0u),
             write, Out().Src(R(10)).Src(R(11)).FlagSrc(F(26))});
    };
    // Register and flag parts: the destination joins its predicate source, the flag its
    // predicate flag source (which survives).
    SKernel k(kernel(Answering(A::PREDICATE)
                         .Dst(R(10))
                         .Dst(R(11))
                         .FlagDst(F(26))
                         .Src(R(0))
                         .PredSrc(R(12))
                         .PredSrc(R(13))
                         .PredFlagSrc(F(27))));
    ASSERT_EQ(k.Run(), 1u);
    EXPECT_TRUE(k.Joined(10, 12));
    EXPECT_TRUE(k.Joined(11, 13));
    EXPECT_EQ(k.Range(26), 27u);
    // Two predicate sources naming one register: nothing joined.
    SKernel same(kernel(
        Answering(A::PREDICATE).Dst(R(10)).Dst(R(11)).Src(R(0)).PredSrc(R(12)).PredSrc(R(12))));
    ASSERT_EQ(same.Run(), 1u);
    EXPECT_EQ(same.Merged(), 0u);
    // A predicate source of another size than its destination: nothing joined.
    SKernel sizes(kernel(Answering(A::PREDICATE).Dst(R(10, 2)).Src(R(0)).PredSrc(R(12))));
    ASSERT_EQ(sizes.Run(), 1u);
    EXPECT_EQ(sizes.Merged(), 0u);
    // The channel-parallel form, and the write of a part of the channels.
    SKernel move(
        kernel(CP(GEN4_CPIL_OPCODE_FMOV).FlagSrc(F(27)).Dst(R(10)).Src(R(0)).PredSrc(R(12))));
    ASSERT_EQ(move.Run(), 1u);
    EXPECT_TRUE(move.Joined(10, 12));
    SKernel masked(kernel(CP(GEN4_CPIL_OPCODE_FADD)
                              .Dst(R(10).Mask("xy"))
                              .Src(R(0))
                              .Src(R(1))
                              .PredSrc(R(12).Mask("zw"))));
    ASSERT_EQ(masked.Run(), 1u);
    EXPECT_TRUE(masked.Joined(10, 12));
}

// ----- splits and joins -----

TEST(CGen4LIRBuildCoalesce, SplitsAndJoinsMergeIntoLeadersOnly)
{
    auto wide = [](unsigned int d) { return Answering(0).Dst(R(d, 2)).Src(R(0)); };
    // A split of a pair into two singles: each part joins its register of the pair.
    SKernel split(Blocks({wide(20), Split(GEN4_COMMONIL_OPCODE_SPLITREG, 8, 20, 2, 1, {10, 11}),
                          Out().Src(R(10)).Src(R(11))}));
    ASSERT_EQ(split.Run(), 1u);
    EXPECT_EQ(split.Range(10), 20u);
    EXPECT_EQ(split.Range(11), 21u);
    // A part that is a register inside another pair (not its group's leader) merges nothing,
    // nor does a part that is a payload register.
    SKernel inside(Blocks({wide(20), wide(10), Out().Src(R(10, 2)),
                           Split(GEN4_COMMONIL_OPCODE_SPLITREG, 8, 20, 2, 1, {12, 11}),
                           Out().Src(R(12)).Src(R(11))}));
    ASSERT_EQ(inside.Run(), 1u);
    EXPECT_FALSE(inside.Joined(11, 21));
    EXPECT_FALSE(inside.Joined(12, 20));
    SKernel payload(Blocks({wide(20), Split(GEN4_COMMONIL_OPCODE_SPLITREG, 8, 20, 2, 1, {10, 3}),
                            Out().Src(R(10)).Src(R(3))}));
    ASSERT_EQ(payload.Run(), 1u);
    EXPECT_EQ(payload.Merged(), 0u);
    // A join of two singles into a pair: the pair survives, with the switch of joins only.
    auto joinKernel = []
    {
        return Blocks(
            {Add(10, 0, 1), Add(11, 1, 1), Join(8, 20, 2, 1, {10, 11}), Out().Src(R(20, 2))});
    };
    SKernel off(joinKernel());
    ASSERT_EQ(off.Run(), 1u);
    EXPECT_EQ(off.Merged(), 0u);
    SKernel join(joinKernel());
    ASSERT_EQ(join.Run({false, false, true}), 1u);
    EXPECT_EQ(join.Range(10), 20u);
    EXPECT_EQ(join.Range(11), 21u);
    // A part from inside another pair: nothing.
    SKernel from(Blocks({wide(10), Out().Src(R(10, 2)), Add(12, 0, 1), Join(8, 20, 2, 1, {12, 11}),
                         Out().Src(R(20, 2))}));
    ASSERT_EQ(from.Run({false, false, true}), 1u);
    EXPECT_EQ(from.Merged(), 0u);
}

// A part whose node has grown larger than the part (a merge gave it the size of a pair after
// the leaders were set) passes when it is the first part and the parts already stand as the
// pair's registers, with a source of the pair's size; otherwise the split stays.
TEST(CGen4LIRBuildCoalesce, ASplitIntoAGroupAlreadyLaidOutPasses)
{
    for (const unsigned int second : {11u, 12u})
    {
        SCOPED_TRACE("second part r" + std::to_string(second));
        SKernel k({Answering(0).Dst(R(20, 2)).Src(R(0)),
                   Split(GEN4_COMMONIL_OPCODE_SPLITREG, 8, 20, 2, 1, {10, second}),
                   Out().Src(R(10)).Src(R(second))});
        k.Prepare(SSwitches());
        ASSERT_FALSE(HasFatalFailure());
        CGen4LIRInterferenceGraph* g = nullptr;
        ASSERT_EQ(CGen4LIRInterferenceGraph::Create(k.d->Symbols()->GetNumLiveRanges(), g), 1u);
        g->AddRegNode(10, 2);
        g->AddRegNode(second, 1);
        for (unsigned int id : {10u, second})
        {
            g->SetNodeLeaderId(id, id);
        }
        bool changed = false;
        EXPECT_EQ(k.d->Graph(0)->GetEntryNode()->Coalesce(false, true, false, false, false,
                                                          k.d->Symbols(), k.d->Sets(), g, changed),
                  1u);
        CGen4LIRInterferenceGraph::Delete(g);
        EXPECT_EQ(changed, second == 11);
        EXPECT_EQ(k.Joined(10, 20), second == 11);
        EXPECT_EQ(k.Joined(second, 21), second == 11);
    }
}

TEST(CGen4LIRBuildCoalesce, InOneBlockSplitsGoWithTheCopies)
{
    auto kernel = [](bool blocks)
    {
        std::vector<Ins> body = {Answering(0).Dst(R(20, 2)).Src(R(0)),
                                 Split(GEN4_COMMONIL_OPCODE_SPLITREG, 8, 20, 2, 1, {10, 11}),
                                 Out().Src(R(10)).Src(R(11))};
        return blocks ? Blocks(body) : body;
    };
    SKernel one(kernel(false));
    ASSERT_EQ(one.Run({true, false, false}), 1u);
    EXPECT_TRUE(one.Joined(10, 20));
    SKernel two(kernel(true));
    ASSERT_EQ(two.Run({true, false, false}), 1u);
    EXPECT_FALSE(two.Joined(10, 20));
    // In one block the split switch alone does nothing.
    SKernel alone(kernel(false));
    ASSERT_EQ(alone.Run({false, true, false}), 1u);
    EXPECT_EQ(alone.Merged(), 0u);
}

// ----- in-place writes -----

TEST(CGen4LIRBuildCoalesce, InPlaceWritesAndTheEndOfThread)
{
    auto send = [](unsigned int answers)
    { return Answering(A::COALESCABLE | answers).Dst(R(12)).Src(R(10)).MrfDst(1); };
    // With one end-of-thread instruction an in-place write may merge through it.
    SKernel one(Blocks({Add(10, 0, 1), send(A::END_OF_THREAD), Out().Src(R(12))}));
    ASSERT_EQ(one.Run({false, false, true}), 1u);
    EXPECT_EQ(one.Range(10), 12u);
    // With two, never through one; a write that is no end of thread still merges.
    SKernel two(Blocks({Add(10, 0, 1), send(A::END_OF_THREAD), Out().Src(R(12)), Add(14, 0, 0),
                        Answering(A::COALESCABLE).Dst(R(15)).Src(R(14)), Out().Src(R(15)),
                        Answering(A::OUTPUT | A::END_OF_THREAD).Src(R(0)).MrfDst(2)}));
    ASSERT_EQ(two.Run({false, false, true}), 1u);
    EXPECT_FALSE(two.Joined(10, 12));
    EXPECT_TRUE(two.Joined(14, 15));
    // Never with a source still read after the write: the two interfere.
    SKernel live(Blocks({Add(10, 0, 1), Answering(A::COALESCABLE).Dst(R(12)).Src(R(10)),
                         Out().Src(R(12)).Src(R(10))}));
    ASSERT_EQ(live.Run({false, false, true}), 1u);
    EXPECT_TRUE(live.Interferes(10, 12));
    EXPECT_FALSE(live.Joined(10, 12));
    // A copy taken as an in-place write that merges nothing (its source is a payload
    // register) still moves its register: it stays in its block.
    SKernel copy(
        Blocks({Answering(A::COPY | A::COALESCABLE).Dst(R(12)).Src(R(0)), Out().Src(R(12))}));
    copy.Prepare({false, false, true});
    ASSERT_FALSE(HasFatalFailure());
    const unsigned int before = copy.d->Graph(0)->GetEntryNode()->GetNumInstructions();
    ASSERT_EQ(copy.d->BuildCoalesce(), 1u);
    EXPECT_EQ(copy.Merged(), 0u);
    EXPECT_EQ(copy.d->Graph(0)->GetEntryNode()->GetNumInstructions(), before);
}

// ----- the passes -----

TEST(CGen4LIRBuildCoalesce, AllSwitchesClearBuildOnceAndMergeNothing)
{
    SKernel k(
        Blocks({Add(10, 0, 1), Answering(A::OUTPUT).Src(R(10)), Copy(11, 10), Out().Src(R(11))}));
    ASSERT_EQ(k.Run({false, false, false}), 1u);
    EXPECT_EQ(k.Answerer(1)->GetEndOfThreadQuestions(), 2u) << "one counting, one record pass";
    EXPECT_EQ(k.Merged(), 0u);
    EXPECT_TRUE(k.Holds("COPYREG (8) r11 <- r10"));
    // With the copy switch: a record pass, the merge, and a record pass that merges nothing.
    SKernel on(
        Blocks({Add(10, 0, 1), Answering(A::OUTPUT).Src(R(10)), Copy(11, 10), Out().Src(R(11))}));
    ASSERT_EQ(on.Run(), 1u);
    EXPECT_EQ(on.Answerer(1)->GetEndOfThreadQuestions(), 3u);
    EXPECT_TRUE(on.Joined(10, 11));
}

TEST(CGen4LIRBuildCoalesce, EndsOnSplitsJoinsAndPredicatedWritesWithoutDestinations)
{
    SKernel k(Blocks({Add(10, 0, 1), Answering(A::SPLIT).Src(R(10)),
                      Answering(A::JOIN).Src(R(10)).Src(R(0)),
                      Answering(A::PREDICATE | A::OUTPUT).Src(R(10)).FlagSrc(F(29)),
                      Answering(A::COALESCABLE | A::OUTPUT).Src(R(10))}));
    ASSERT_EQ(k.Run({true, true, true}), 1u);
    EXPECT_EQ(k.Answerer(2)->GetEndOfThreadQuestions(), 2u) << "nothing merged, no rebuild";
    EXPECT_EQ(k.Merged(), 0u);
}

TEST(CGen4LIRBuildCoalesce, EveryTwoRegistersLiveIntoTheMainFunctionInterfere)
{
    // Registers 10 and 11 and flags 26 and 27 are read and never written.
    SKernel k(Blocks({Out().Src(R(10)).Src(R(11)).Src(R(0)).FlagSrc(F(26)).FlagSrc(F(27))}));
    ASSERT_EQ(k.Run(), 1u);
    EXPECT_TRUE(k.Interferes(10, 11));
    EXPECT_TRUE(k.Interferes(0, 10));
    EXPECT_TRUE(k.Interferes(2, 11));
    EXPECT_FALSE(k.Interferes(26, 27));
    EXPECT_TRUE(k.d->Interference()->IsFlagNode(26));
}

TEST(CGen4LIRBuildCoalesce, RegistersACalleeDefinesInterfereWithWhatLivesAcrossTheCall)
{
    SKernel k(
        {{0,
          {Add(10, 0, 1),
           CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE).FlagDst(F(26)).Src(R(1)).Imm(0u),
           CallOf(7), Out().Src(R(10)).Src(R(11, 2)).FlagSrc(F(26)).FlagSrc(F(27))}},
         {7, Called(7, {Answering(0).Dst(R(11, 2)).Src(R(0)),
                        CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE)
                            .FlagDst(F(27))
                            .Src(R(0))
                            .Imm(0u)})}},
        {{0, 1}});
    ASSERT_EQ(k.Run(), 1u);
    EXPECT_TRUE(k.Interferes(10, 11));
    EXPECT_TRUE(k.Interferes(26, 27));
    // The record of 10 for the pair weighs what the pair takes away: a pair's two registers.
    const CGen4LIRInterferenceGraph& g = *k.d->Interference();
    bool found = false;
    for (unsigned int i = 0; i < g.GetNumAdjacencies(10); ++i)
    {
        if (g.GetNeighborFromAdjacency(10, i) == 11)
        {
            found = true;
            EXPECT_EQ(g.GetNeighborSizeFromAdjacency(10, i), 2u);
        }
    }
    EXPECT_TRUE(found);
}

TEST(CGen4LIRBuildCoalesce, TheExitFlagChangesNothing)
{
    SKernel k(Blocks({Add(10, 0, 1), Add(11, 10, 1), Out().Src(R(11)).Src(R(10))}));
    k.Prepare(SSwitches());
    CGen4LIRControlFlowGraph* cfg = k.d->Graph(0);
    CGen4LIRBasicBlock& block = *cfg->GetEntryNode();
    const unsigned int n = k.d->Symbols()->GetNumLiveRanges();
    std::vector<unsigned int> edges[2];
    for (int exit = 0; exit < 2; ++exit)
    {
        CGen4LIRInterferenceGraph* g = nullptr;
        ASSERT_EQ(CGen4LIRInterferenceGraph::Create(n, g), 1u);
        CGen4LIRBasicBlock::CLiveSet registers(n), flags(n);
        CGen4LIRBasicBlock::CSizeArray sizes(n);
        unsigned int eot = 0;
        EXPECT_EQ(
            block.Build(true, exit != 0, true, cfg, k.d->Sets(), registers, flags, sizes, eot, g),
            1u);
        for (unsigned int id = 0; id < n; ++id)
        {
            edges[exit].push_back(g->GetNode(id)->GetEdgeCount());
        }
        CGen4LIRInterferenceGraph::Delete(g);
    }
    EXPECT_EQ(edges[0], edges[1]);
}

// ----- under allocation failure -----

TEST(CGen4LIRBuildCoalesce, UnderAllocationFailure)
{
    auto make = []
    {
        return std::unique_ptr<SKernel>(new SKernel(Blocks(
            {Copy(10, 0), Add(11, 10, 1), Answering(0).Dst(R(20, 2)).Src(R(11)),
             Split(GEN4_COMMONIL_OPCODE_SPLITREG, 8, 20, 2, 1, {12, 13}), Add(14, 12, 13),
             Join(8, 22, 2, 1, {14, 11}), Copy(24, 22, 2), Out().Src(R(24, 2)).Src(R(10))})));
    };
    const SSwitches all = {true, true, true};
    std::unique_ptr<SKernel> reference = make();
    ASSERT_EQ(reference->Run(all), 1u);
    ASSERT_GT(reference->Merged(), 4u);
    const std::string done = reference->Dump();
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            std::unique_ptr<SKernel> k = make();
            k->Prepare(all);
            CGen4LIRInterferenceGraph* g = nullptr;
            ASSERT_EQ(CGen4LIRInterferenceGraph::Create(k->d->Symbols()->GetNumLiveRanges(), g),
                      1u);
            p.Arm();
            const RETVAL result = k->d->List()->BuildCoalesce(k->d->Symbols(), k->d->Sets(), g);
            const bool fired = p.Disarm();
            CGen4LIRInterferenceGraph::Delete(g);
            if (result == 1)
            {
                EXPECT_EQ(k->Dump(), done) << "at allocation " << p.Step();
            }
            else
            {
                EXPECT_TRUE(fired);
                EXPECT_EQ(result, 8u) << "at allocation " << p.Step();
            }
        });
    EXPECT_GT(failures, 0u);
}
