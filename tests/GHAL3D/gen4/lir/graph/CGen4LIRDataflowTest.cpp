// Tests of the dataflow sets: kill sets (never for the main function, a block without
// predecessors, a loop header, calls), liveness (the per-channel write-mask example with and
// without a predicate, dead chains, the classes never marked dead, marks set live again, phi
// sources per predecessor, calls and the exit blocks of called functions, when pruning runs,
// the list's flag set), the init instructions, the def/use sets of a call chain, the whole
// step under allocation failure, and liveness against a brute-force reference on seeded
// random graphs.
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/CGen4InitInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PhiInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRAnsweringInstruction.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/LIRPassDriver.h"
#include "support/lir/LIRRandomProgram.h"
#include "support/lir/LIRReferenceLiveness.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
typedef CGen4LIRBasicBlock::CSet CSet;
constexpr unsigned int kPayload = 4; // registers 0-3; the IP stack sits at register 2

CGen4LIRBasicBlock& Block(const CPassDriver& d, unsigned int function, unsigned int block)
{
    return *d.Graph(function)->GetBasicBlock(block);
}

// Liveness of a graph without a function (the list level needs one).
RETVAL GraphLiveness(CGen4LIRControlFlowGraph& graph, unsigned int n, bool writeMasks = false)
{
    CGen4LIRBasicBlock::SLivenessSets sets;
    EXPECT_TRUE(sets.Create(n));
    bool changed = false;
    RETVAL result = graph.ComputeLivenessSets(sets, n, writeMasks, false, true, changed);
    return result == 1 ? graph.ComputeLivenessSets(sets, n, writeMasks, true, true, changed)
                       : result;
}
} // namespace

// ----- kill sets -----

TEST(CGen4LIRKillSets, TheMainFunctionsAreNeverComputed)
{
    CPassDriver d({Op("A").Dst(R(10)).Src(R(0)), Out().Src(R(10))}, kPayload, 8);
    ASSERT_EQ(d.Created(), 1u);
    ASSERT_EQ(d.List()->ComputeKillSets(d.RegisterCount()), 1u);
    EXPECT_EQ(DumpSet(d.Function(0)->GetKillSet()), "-");
    EXPECT_EQ(DumpSet(Block(d, 0, 0).GetKillSet()), "-");
}

TEST(CGen4LIRKillSets, BlocksLoopsAndCalls)
{
    // Function 7: B0 writes r10 and calls 9 (which always writes r13); the loop head B1 is
    // reached from B0 and from its latch B3; the then block B2 writes r11 and r12, the latch
    // r12 again. Function 9 writes r13 on both sides of an if, r14 on one side only.
    CPassDriver d({{0, {CallOf(7), Out()}},
                   {7, Called(7, {Op("A").Dst(R(10)).Src(R(0)), CallOf(9), Label(20), Loop(), If(),
                                  Op("B").Dst(R(11)).Src(R(0)), Op("C").Dst(R(12)).Src(R(0)),
                                  EndIf(), Op("D").Dst(R(12)).Src(R(0)), EndLoop(20)})},
                   {9, Called(9, {If(), Op("E").Dst(R(13)).Src(R(0)), Op("F").Dst(R(14)).Src(R(0)),
                                  Else(), Op("G").Dst(R(13)).Src(R(0)), EndIf()})}},
                  {{0, 1}, {1, 2}}, kPayload, 12);
    ASSERT_EQ(d.Created(), 1u);
    ASSERT_EQ(DumpFunction(d, 1),
              "entry B0, exit B3, loop\n"
              "B0 (fwd 1, bwd 4) -> B1\n  LABEL (0) <- #0x7\n  FUNC (8) {Label(7)}\n"
              "  A (8) r10 <- r0\n  CALL (8) <- r2, r2, r2, r2, r2, #0x9 {Label(9)}\n"
              "B1 (fwd 2, bwd 3) <- B0, B3 -> B2, B3\n  LABEL (0) <- #0x14\n  LOOP (8)\n"
              "  IF_F (8) <- f0\n"
              "B2 (fwd 3, bwd 2, if 1/1, loop 1) <- B1 -> B3\n  B (8) r11 <- r0\n"
              "  C (8) r12 <- r0\n  ENDIF (8)\n"
              "B3 (fwd 4, bwd 1, loop 1) <- B2, B1 -> B1\n  D (8) r12 <- r0\n"
              "  ENDLOOP (8) <- #0x14\n  RET (8) <- r2, r2, r2, r2, r2, #0x0 {Label(7)}\n");
    ASSERT_EQ(d.List()->ComputeKillSets(d.RegisterCount()), 1u);
    // A block without predecessors: its own writes and its callee's kill set.
    EXPECT_EQ(DumpSet(Block(d, 2, 0).GetKillSet()), "{}");
    EXPECT_EQ(DumpSet(Block(d, 2, 1).GetKillSet()), "{13 14}");
    EXPECT_EQ(DumpSet(d.Function(2)->GetKillSet()), "{13}");
    EXPECT_EQ(DumpSet(Block(d, 1, 0).GetKillSet()), "{10 13}");
    // The loop head is the intersection of B0 and the latch B3 once both are known.
    EXPECT_EQ(DumpSet(Block(d, 1, 1).GetKillSet()), "{10 13}");
    EXPECT_EQ(DumpSet(Block(d, 1, 2).GetKillSet()), "{10 11 12 13}");
    EXPECT_EQ(DumpSet(Block(d, 1, 3).GetKillSet()), "{10 12 13}");
    EXPECT_EQ(DumpSet(d.Function(1)->GetKillSet()), "{10 12 13}");
    EXPECT_EQ(DumpSet(d.Function(0)->GetKillSet()), "-");
    EXPECT_EQ(d.Function(0)->GetKillSet().GetSize(), 0u);
}

TEST(CGen4LIRKillSets, TheLatchDoesNotConstrainTheHeadInTheFirstRound)
{
    // The head's one ordered pass sees the latch's kill set still without bits, which
    // constrains nothing: after one block pass the head holds B0's set.
    BuiltGraph b{Op("A").Dst(R(10)).Src(R(0)), Label(5), Loop(), Op("B").Dst(R(11)).Src(R(0)),
                 EndLoop(5)};
    ASSERT_EQ(b.result, 1u);
    CSet scratch(16);
    bool changed = false, unused = false;
    CGen4LIRBasicBlock* head = b.graph->GetBasicBlock(1);
    ASSERT_EQ(b.graph->GetBasicBlock(0)->ComputeKillSets(scratch, b.graph, changed, unused), 1u);
    ASSERT_EQ(head->ComputeKillSets(scratch, b.graph, changed, unused), 1u);
    EXPECT_TRUE(changed);
    EXPECT_EQ(DumpSet(head->GetKillSet()), "{10 11}");
    // A call without a callee (no function list here) is refused.
    BuiltGraph c{CallOf(3)};
    EXPECT_EQ(c.graph->GetBasicBlock(0)->ComputeKillSets(scratch, c.graph, changed, unused), 2u);
}

// ----- liveness -----

TEST(CGen4LIRLiveness, ChannelsOfAWriteMaskInstruction)
{
    // W writes r20.x only, supports write masks and is a SIMD instruction. D1 to D4 write one
    // channel each; whether they stay live shows in which channels r21 and r20 are live.
    auto program = [](const char* read, unsigned int answers)
    {
        return std::vector<Ins>{
            Op("D2").Dst(R(21).Mask("x")).Src(R(0)),
            Op("D1").Dst(R(21).Mask("y")).Src(R(0)),
            Op("D4").Dst(R(20).Mask("y")).Src(R(0)),
            Op("D3").Dst(R(20).Mask("x")).Src(R(0)),
            Op("W").Dst(R(20).Mask("x")).Src(R(21)).Answers(answers),
            Out().Src(R(20).Swizzle(read)),
        };
    };
    const unsigned int simd = CAnsweringInstruction::WRITE_MASKS | CAnsweringInstruction::SIMD;
    struct Case
    {
        const char* what;
        const char* read;
        unsigned int answers;
        const char* lines;
    };
    const Case cases[] = {
        // Live in x and y: liveness mask xy, effective mask x; the predicate source keeps y;
        // r21 is read in x only, and r20 is live above W in y only.
        {"x and y live", "xy", simd,
         "D2 (8) r21.x <- r0\nD1 (8) r21.y <- r0 {Dead}\nD4 (8) r20.y <- r0\n"
         "D3 (8) r20.x <- r0 {Dead}\nW (8) r20.x(live:xy) <- r21, pred r20.y\n"
         "OUT (8) <- r20.xyyy\n"},
        // Only y live: W writes nothing live and is dead; r20 stays live in y.
        {"only y live", "y", simd,
         "D2 (8) r21.x <- r0 {Dead}\nD1 (8) r21.y <- r0 {Dead}\nD4 (8) r20.y <- r0\n"
         "D3 (8) r20.x <- r0 {Dead}\nW (8) r20.x(live:y) <- r21, pred r20.y {Dead}\n"
         "OUT (8) <- r20.yyyy\n"},
        // Predicated: the old value is needed in every channel, so D3 is live and D4, whose
        // channel D3 overwrites in full, is not.
        {"predicated", "xy", simd | CAnsweringInstruction::PREDICATE,
         "D2 (8) r21.x <- r0\nD1 (8) r21.y <- r0 {Dead}\nD4 (8) r20.y <- r0 {Dead}\n"
         "D3 (8) r20.x <- r0\nW (8) r20.x(live:xy) <- r21, pred r20.xyzw\n"
         "OUT (8) <- r20.xyyy\n"},
        // Not a SIMD instruction: its sources are read in every channel, so D1 is live and
        // D2 is not.
        {"not SIMD", "xy", CAnsweringInstruction::WRITE_MASKS,
         "D2 (8) r21.x <- r0 {Dead}\nD1 (8) r21.y <- r0\nD4 (8) r20.y <- r0\n"
         "D3 (8) r20.x <- r0 {Dead}\nW (8) r20.x(live:xy) <- r21, pred r20.y\n"
         "OUT (8) <- r20.xyyy\n"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        CPassDriver d(program(k.read, k.answers), kPayload, 28);
        ASSERT_EQ(d.Created(), 1u);
        ASSERT_EQ(d.List()->ComputeKillSets(d.RegisterCount()), 1u);
        ASSERT_EQ(d.List()->ComputeLivenessSets(d.RegisterCount(), true), 1u);
        EXPECT_EQ(DumpInstructions(Block(d, 0, 0)), k.lines);
        EXPECT_EQ(DumpSet(Block(d, 0, 0).GetRegLiveInSet()), "{0}");
    }
    // Without the write-mask argument nothing of this happens: W reads r21 in every channel
    // and keeps no old value.
    CPassDriver d(program("xy", simd), kPayload, 28);
    ASSERT_EQ(d.List()->ComputeLivenessSets(d.RegisterCount(), false), 1u);
    EXPECT_EQ(DumpInstructions(Block(d, 0, 0)),
              "D2 (8) r21.x <- r0 {Dead}\nD1 (8) r21.y <- r0\nD4 (8) r20.y <- r0 {Dead}\n"
              "D3 (8) r20.x <- r0 {Dead}\nW (8) r20.x <- r21\nOUT (8) <- r20.xyyy\n");
}

TEST(CGen4LIRLiveness, DeadChainsAndTheInstructionsNeverMarkedDead)
{
    // A feeds B feeds C, whose result nothing reads: all three die in one walk. Each of the
    // others writes r13, which nothing reads either, and stays.
    CPassDriver d({Op("A").Dst(R(10)).Src(R(0)), Op("B").Dst(R(11)).Src(R(10)),
                   Op("C").Dst(R(12)).Src(R(11)), Op("N"),
                   Op("O").Dst(R(13)).Answers(CAnsweringInstruction::OUTPUT),
                   Op("X").Dst(R(13)).Answers(CAnsweringInstruction::INDEXED_STORE_LOAD),
                   Op("P").Dst(R(13)).Answers(CAnsweringInstruction::NOP),
                   Op("M").Dst(R(13)).MrfDst(5), Label(9), If(), EndIf(), Func(3).Label(3)},
                  kPayload, 12);
    ASSERT_EQ(d.Created(), 1u);
    ASSERT_EQ(d.Dataflow(SDataflowSteps{true, true, false, false, false, false}), 1u);
    EXPECT_EQ(DumpInstructions(Block(d, 0, 0)),
              "A (8) r10 <- r0 {Dead}\nB (8) r11 <- r10 {Dead}\nC (8) r12 <- r11 {Dead}\n"
              "N (8) {Dead}\nO (8) r13\nX (8) r13\nP (8) r13\nM (8) r13 {MrfDst(m5)}\n");
    EXPECT_EQ(DumpInstructions(Block(d, 0, 1)), "LABEL (0) <- #0x9\nIF_F (8) <- f0\n");
    EXPECT_EQ(DumpInstructions(Block(d, 0, 2)), "ENDIF (8)\n");
    EXPECT_EQ(DumpInstructions(Block(d, 0, 3)), "FUNC (8) {Label(3)}\n");
    // The removal takes out what was marked.
    ASSERT_EQ(d.List()->RemoveDeadInstructions(), 1u);
    EXPECT_EQ(DumpInstructions(Block(d, 0, 0)),
              "O (8) r13\nX (8) r13\nP (8) r13\nM (8) r13 {MrfDst(m5)}\n");
}

TEST(CGen4LIRLiveness, MarksOfTheLastIterationCount)
{
    // Main calls F (index 2), which calls G (index 1). In the first iteration G is walked
    // before F has told it what is live after its call, so G's definition of r20 is marked
    // dead; the next iteration marks it live again. P was marked dead before and is live.
    CPassDriver d(
        {{0, {Op("P").Dst(R(21)).Src(R(0)).Dead(), CallOf(9), Out().Src(R(20)).Src(R(21))}},
         {7, Called(7, {Op("G").Dst(R(20)).Src(R(0))})},
         {9, Called(9, {CallOf(7)})}},
        {{0, 2}, {2, 1}}, kPayload, 20);
    ASSERT_EQ(d.Created(), 1u);
    ASSERT_EQ(d.List()->ComputeKillSets(d.RegisterCount()), 1u);
    ASSERT_EQ(d.List()->ComputeLivenessSets(d.RegisterCount(), false), 1u);
    EXPECT_EQ(DumpInstructions(Block(d, 1, 0)),
              "LABEL (0) <- #0x7\nFUNC (8) {Label(7)}\nG (8) r20 <- r0\n"
              "RET (8) <- r2, r2, r2, r2, r2, #0x0 {Label(7)}\n");
    EXPECT_EQ(DumpInstructions(Block(d, 0, 0)),
              "P (8) r21 <- r0\nCALL (8) <- r2, r2, r2, r2, r2, #0x9 {Label(9)}\n"
              "OUT (8) <- r20, r21\n");
    // After G's call F still returns, reading its stack register.
    EXPECT_EQ(DumpSet(d.Function(1)->GetRegLiveOutSet()), "{2 20 21}");
    EXPECT_EQ(DumpSet(d.Function(2)->GetRegLiveOutSet()), "{20 21}");
}

TEST(CGen4LIRLiveness, PhiSourcesAreLiveOutOfTheirOwnPredecessor)
{
    // The join B3 has the predecessors B2 (the else part) and B1 (the then part), so its phi's
    // source 0 comes from B2 and source 1 from B1.
    for (const bool same : {false, true})
    {
        SCOPED_TRACE(same ? "one source for both" : "a source each");
        BuiltGraph b{If(),    Op("A").Dst(R(31)).Src(R(0)),
                     Else(),  Op("B").Dst(R(32)).Src(R(0)),
                     EndIf(), Out().Src(R(30))};
        ASSERT_EQ(b.result, 1u);
        CGen4LIRInstruction* phi =
            b.list.Add(Ins(GEN4_LIR_INSTRUCTION_TYPE_PHI, GEN4_SSAIL_OPCODE_REGISTER_PHI, 0)
                           .PhiOf(30)
                           .Dst(R(30))
                           .Src(R(same ? 31 : 32))
                           .Src(R(31)));
        CGen4LIRBasicBlock* join = b.graph->GetBasicBlock(3);
        ASSERT_EQ(join->GetPredecessorBlock(0)->GetId(), 2u);
        ASSERT_EQ(join->AddPhiInstruction(phi, false), 1u);
        ASSERT_EQ(GraphLiveness(*b.graph, 40), 1u);
        EXPECT_EQ(DumpSet(join->GetRegLiveInSet()), same ? "{31}" : "{31 32}");
        EXPECT_EQ(DumpSet(b.graph->GetBasicBlock(2)->GetRegLiveOutSet()), same ? "{31}" : "{32}");
        // B1 also flows into B2, which passes r31 on (and needs r0 for B, unless nothing
        // reads B's r32).
        EXPECT_EQ(DumpSet(b.graph->GetBasicBlock(1)->GetRegLiveOutSet()), same ? "{31}" : "{0 31}");
        EXPECT_EQ(DumpSet(b.graph->GetBasicBlock(2)->GetRegLiveInSet()), same ? "{31}" : "{0}");
    }
}

TEST(CGen4LIRLiveness, CallsAndTheExitBlocksOfCalledFunctions)
{
    // F writes r11 and r12 always (its kill set) and reads r10 and r13; main reads r10, r11
    // and r12 after the call.
    CPassDriver d({{0,
                    {Op("A").Dst(R(10)).Src(R(0)), Op("B").Dst(R(11)).Src(R(0)), CallOf(7),
                     Out().Src(R(10)).Src(R(11)).Src(R(12))}},
                   {7, Called(7, {Op("C").Dst(R(11)).Src(R(13)), Op("D").Dst(R(12)).Src(R(10))})}},
                  {{0, 1}}, kPayload, 12);
    ASSERT_EQ(d.Created(), 1u);
    ASSERT_EQ(d.List()->ComputeKillSets(d.RegisterCount()), 1u);
    ASSERT_EQ(d.List()->ComputeLivenessSets(d.RegisterCount(), false), 1u);
    // The callee's live-out is what is live after the call; its exit block starts from it.
    EXPECT_EQ(DumpSet(d.Function(1)->GetRegLiveOutSet()), "{10 11 12}");
    EXPECT_EQ(DumpSet(Block(d, 1, 0).GetRegLiveOutSet()), "{10 11 12}");
    EXPECT_EQ(DumpSet(d.Function(1)->GetKillSet()), "{11 12}");
    EXPECT_EQ(DumpSet(d.Function(1)->GetRegLiveInSet()), "{2 10 13}");
    // Before the call: r11 is killed by the callee (B is dead), r10 and r13 are live into it,
    // and the call reads its stack register. The main function's exit starts empty.
    EXPECT_EQ(DumpInstructions(Block(d, 0, 0)),
              "A (8) r10 <- r0\nB (8) r11 <- r0 {Dead}\n"
              "CALL (8) <- r2, r2, r2, r2, r2, #0x7 {Label(7)}\nOUT (8) <- r10, r11, r12\n");
    EXPECT_EQ(DumpSet(Block(d, 0, 0).GetRegLiveInSet()), "{0 2 13}");
    EXPECT_EQ(DumpSet(Block(d, 0, 0).GetRegLiveOutSet()), "{}");
    EXPECT_EQ(DumpSet(d.Function(0)->GetRegLiveOutSet()), "{}");
}

TEST(CGen4LIRLiveness, PruningRunsInTheFinalIterationOnly)
{
    // One block: its live-in moves once ({} to {0}), so the ordinary iteration walks it twice;
    // the main function changes nothing for the list, so one final iteration follows.
    CPassDriver d({Op("P").Dst(R(10)).Src(R(0)).Answers(CAnsweringInstruction::OUTPUT)}, kPayload,
                  8);
    ASSERT_EQ(d.Created(), 1u);
    ASSERT_EQ(d.List()->ComputeLivenessSets(d.RegisterCount(), false), 1u);
    const CAnsweringInstruction* p = dynamic_cast<const CAnsweringInstruction*>(
        d.Function(0)->GetInstructionList()->GetInstruction(0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetFindPruneableCalls(), 2u);
    EXPECT_EQ(p->GetPruneCalls(), 1u);
}

TEST(CGen4LIRLiveness, TheFlagSetHoldsTheOrdinaryFlagSources)
{
    CPassDriver d({Op("Q").FlagDst(F(12)).FlagSrc(F(10)).PredFlagSrc(F(11)).Answers(
                      CAnsweringInstruction::OUTPUT)},
                  kPayload, 12);
    ASSERT_EQ(d.Created(), 1u);
    ASSERT_EQ(d.List()->ComputeLivenessSets(d.RegisterCount(), false), 1u);
    EXPECT_EQ(DumpSet(d.List()->GetFlagSet()), "{10}");
    EXPECT_EQ(DumpSet(Block(d, 0, 0).GetFlagLiveInSet()), "{10 11}");
    EXPECT_EQ(DumpSet(Block(d, 0, 0).GetRegLiveInSet()), "{}");
}

TEST(CGen4LIRLiveness, ACallWithoutACalleeIsRefused)
{
    CPassDriver d(
        {Op("K").Answers(CAnsweringInstruction::CALL | CAnsweringInstruction::OUTPUT), Out()},
        kPayload, 4);
    ASSERT_EQ(d.Created(), 1u);
    EXPECT_EQ(d.List()->ComputeLivenessSets(d.RegisterCount(), false), 2u);
    EXPECT_EQ(d.List()->ComputeDefUseSets(d.RegisterCount()), 2u);
}

TEST(CGen4LIRLiveness, AnOperandBeyondTheRegisterCountGrowsTheSets)
{
    // Registers 0-11 are counted; flag 12 and register 14 lie beyond. The sets grow to hold
    // them and every fixpoint still ends.
    CPassDriver d({{0,
                    {Op("A").Dst(R(14)).Src(R(0)), FlowF(GEN4_COMMONIL_OPCODE_IF_F, 12, "x"),
                     CallOf(7), EndIf(), Out().Src(R(14))}},
                   {7, Called(7, {Label(30), Loop(), Op("B").Dst(R(14)).Src(R(14)), EndLoop(30)})}},
                  {{0, 1}}, kPayload, 8);
    ASSERT_EQ(d.Created(), 1u);
    ASSERT_EQ(d.RegisterCount(), 12u);
    ASSERT_EQ(d.Dataflow(), 1u);
    EXPECT_EQ(DumpSet(d.Function(1)->GetKillSet()), "{14}");
    EXPECT_EQ(DumpSet(Block(d, 0, 0).GetFlagLiveInSet()), "{}");
    EXPECT_EQ(DumpInstructions(Block(d, 0, 0)),
              "INITFLAG (0) f12\nA (8) r14 <- r0\nIF_F (8) <- f12.xxxx\n");
    EXPECT_EQ(DumpSet(d.Function(1)->GetRegLiveInSet()), "{2 14}");
}

// ----- init instructions and def/use sets -----

TEST(CGen4LIRInitInstructions, OneForEachRegisterLiveIntoTheEntry)
{
    // 16 payload registers: r3 is one of them and gets no init.
    CPassDriver d({Out().FlagSrc(F(40)).Src(R(3)).Src(R(16)).Src(R(20))}, 16, 30);
    ASSERT_EQ(d.Created(), 1u);
    ASSERT_EQ(d.List()->ComputeLivenessSets(d.RegisterCount(), false), 1u);
    CGen4LIRBasicBlock& entry = Block(d, 0, 0);
    EXPECT_EQ(DumpSet(entry.GetRegLiveInSet()), "{3 16 20}");
    ASSERT_EQ(d.List()->InsertInitInstructions(16, 0), 1u);
    EXPECT_EQ(DumpInstructions(entry),
              "INITFLAG (0) f40\nINIT (0) r16\nINIT (0) r20\nOUT (8) <- f40, r3, r16, r20\n");
    EXPECT_EQ(DumpSet(entry.GetRegLiveInSet()), "{3}");
    EXPECT_EQ(DumpSet(entry.GetFlagLiveInSet()), "{}");
    EXPECT_EQ(DumpSet(entry.GetDefsSet()), "{16 20 40}");
    // The list owns them; the function's own live-in sets are left as they were.
    EXPECT_EQ(d.Function(0)->GetInstructionList()->GetNumInstructions(), 4u);
    EXPECT_EQ(DumpSet(d.Function(0)->GetRegLiveInSet()), "{3 16 20}");
    // A later run adds inits only for what is then live in: nothing more here.
    ASSERT_EQ(d.Dataflow(), 1u);
    EXPECT_EQ(d.Function(0)->GetInstructionList()->GetNumInstructions(), 4u);
}

TEST(CGen4LIRDefUseSets, ACallChainClosesOverTheCallees)
{
    // A (main) calls B (index 2), which calls C (index 1): walked from the last index, B's
    // blocks see C's sets only after the closure, and A's call block then sees both.
    CPassDriver d({{0, {CallOf(7), Out().Src(R(15))}},
                   {9, Called(9, {Op("c").Dst(R(15)).Src(R(16))})},
                   {7, Called(7, {Op("b").Dst(R(14)).Src(R(0)), CallOf(9)})}},
                  {{0, 2}, {2, 1}}, kPayload, 16);
    ASSERT_EQ(d.Created(), 1u);
    ASSERT_EQ(d.List()->ComputeDefUseSets(d.RegisterCount()), 1u);
    EXPECT_EQ(DumpSet(d.Function(1)->GetDynamicDefsSet()), "{15}");
    EXPECT_EQ(DumpSet(d.Function(2)->GetStaticDefsSet()), "{14}");
    EXPECT_EQ(DumpSet(d.Function(2)->GetDynamicDefsSet()), "{14 15}");
    EXPECT_EQ(DumpSet(d.Function(0)->GetStaticDefsSet()), "{14}");
    EXPECT_EQ(DumpSet(d.Function(0)->GetDynamicDefsSet()), "{14 15}");
    EXPECT_EQ(DumpSet(d.Function(0)->GetDynamicUsesSet()), "{0 2 15 16}");
    EXPECT_EQ(DumpSet(Block(d, 0, 0).GetDefsSet()), "{14 15}");
    EXPECT_EQ(DumpSet(Block(d, 0, 0).GetUsesSet()), "{0 2 15 16}");
}

// ----- liveness against a brute-force reference -----

namespace
{
// Random plain instructions over payload registers 0-3, virtual registers 4-11 (some two
// wide) and flags 12 and 13, with write masks and swizzles; every fourth or so an output.
Ins RandomInstruction(std::mt19937& random)
{
    auto pick = [&random](unsigned int n)
    { return std::uniform_int_distribution<unsigned int>(0, n - 1)(random); };
    static const char* const kMasks[] = {"xyzw", "x", "y", "xy", "zw", "xyz", "w"};
    static const char* const kSwizzles[] = {"xyzw", "x", "y", "z", "w", "yx", "wzyx", "xxyy"};
    auto source = [&]()
    {
        Reg r = pick(4) == 0 ? R(pick(4)) : (pick(5) == 0 ? R(4 + pick(7), 2) : R(4 + pick(8)));
        return r.Swizzle(kSwizzles[pick(8)]);
    };
    auto destination = [&]()
    { return (pick(5) == 0 ? R(4 + pick(7), 2) : R(4 + pick(8))).Mask(kMasks[pick(7)]); };
    switch (pick(7))
    {
    case 0:
    case 1:
        return Out().Src(source());
    case 2:
        return Op("cmp").FlagDst(F(12 + pick(2)).Mask(kMasks[pick(7)])).Src(source());
    case 3:
        return Op("sel")
            .Dst(destination())
            .FlagSrc(F(12 + pick(2)).Swizzle(kSwizzles[pick(8)]))
            .Src(source());
    case 4:
        return Op("add").Dst(destination()).Src(source()).Src(source());
    default:
        return Op("mov").Dst(destination()).Src(source());
    }
}

std::string Members(const std::set<unsigned int>& set)
{
    std::string text = "{";
    for (unsigned int i : set)
    {
        text += (text.size() > 1 ? " " : "") + std::to_string(i);
    }
    return text + "}";
}

// The graph's sets and dead marks against the reference: "" when they agree.
std::string CompareWithReference(const CGen4LIRControlFlowGraph& g)
{
    const SReferenceLiveness r(g);
    std::string faults;
    for (unsigned int b = 0; b < g.GetNumBasicBlocks(); ++b)
    {
        CGen4LIRBasicBlock& block = *g.GetBasicBlock(b);
        if (block.GetBackwardId() == CGen4LIRBasicBlock::kNoTraversalId)
        {
            continue; // no walk reaches it backwards from the exit
        }
        const std::string name = "B" + std::to_string(b);
        const std::pair<std::string, std::string> pairs[] = {
            {DumpSet(block.GetRegLiveInSet()), Members(r.regIn[b])},
            {DumpSet(block.GetFlagLiveInSet()), Members(r.flagIn[b])},
            {DumpSet(block.GetRegLiveOutSet()), Members(r.regOut[b])},
            {DumpSet(block.GetFlagLiveOutSet()), Members(r.flagOut[b])},
        };
        const char* const what[] = {"reg in", "flag in", "reg out", "flag out"};
        for (unsigned int i = 0; i < 4; ++i)
        {
            if (pairs[i].first != pairs[i].second)
            {
                faults += name + " " + what[i] + " " + pairs[i].first + " reference " +
                          pairs[i].second + "\n";
            }
        }
        auto& list = block.GetInstructionList();
        for (auto it = list.Begin(); it != list.End(); ++it)
        {
            if ((*it)->IsDead() != (r.dead.count(*it) != 0))
            {
                faults += name + " " + DumpInstruction(**it) + ": reference says " +
                          (r.dead.count(*it) != 0 ? "dead" : "live") + "\n";
            }
        }
    }
    return faults;
}
} // namespace

TEST(CGen4LIRLiveness, RandomGraphsAgainstTheReference)
{
    unsigned int dead = 0, phis = 0, blocks = 0, renamed = 0;
    for (unsigned int seed = 1; seed <= 300 && !HasFailure(); ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CRandomProgram program(seed);
        program.plain = RandomInstruction;
        program.ifFlag = [](std::mt19937& random) { return 12 + random() % 2; };
        CPassDriver d(program.Make(), kPayload, 10);
        ASSERT_EQ(d.Created(), 1u);
        CGen4LIRControlFlowGraph& g = *d.Graph(0);
        blocks += g.GetNumBasicBlocks();
        // Virtual registers.
        ASSERT_EQ(d.List()->ComputeKillSets(d.RegisterCount()), 1u);
        ASSERT_EQ(d.List()->ComputeLivenessSets(d.RegisterCount(), false), 1u);
        EXPECT_EQ(CompareWithReference(g), "") << DumpGraph(g);
        for (unsigned int i = 0; i < d.Function(0)->GetInstructionList()->GetNumInstructions(); ++i)
        {
            dead += d.Function(0)->GetInstructionList()->GetInstruction(i)->IsDead();
        }
        // SSA values, with phis; the form holds on every graph. A main function whose entry
        // is a loop head (its first instruction a loop label) is left out: its inits would
        // stand inside the loop, which the decomposers' prologs never let happen.
        if (g.GetEntryNode()->GetNumPredecessorBlocks() != 0)
        {
            continue;
        }
        ++renamed;
        ASSERT_EQ(d.ToSSA(), 1u);
        EXPECT_EQ(CheckSSAForm(d), "") << DumpGraph(g);
        EXPECT_EQ(CheckSSAPaths(d, seed), "") << DumpGraph(g);
        ASSERT_EQ(d.Dataflow(SDataflowSteps{true, true, false, false, false, false}), 1u);
        EXPECT_EQ(CompareWithReference(g), "") << DumpGraph(g);
        for (unsigned int b = 0; b < g.GetNumBasicBlocks(); ++b)
        {
            phis += g.GetBasicBlock(b)->GetPhiList().GetCount();
        }
    }
    // The programs reach the forms that matter.
    EXPECT_GT(dead, 300u);
    EXPECT_GT(renamed, 150u);
    EXPECT_GT(phis, 100u);
    EXPECT_GT(blocks, 300u * 8);
}

// ----- the whole step under allocation failure -----

TEST(CGen4LIRDataflow, UnderAllocationFailure)
{
    auto make = []
    {
        return std::unique_ptr<CPassDriver>(
            new CPassDriver({{0,
                              {Op("A").Dst(R(10)).Src(R(0)), Label(20), Loop(), If(),
                               Op("B").Dst(R(11)).Src(R(10)), CallOf(7), EndIf(), EndLoop(20),
                               Out().Src(R(11)).Src(R(12)).Src(R(14)).FlagSrc(F(13))}},
                             {7, Called(7, {Op("C").Dst(R(12)).Src(R(11)),
                                            Op("W")
                                                .Dst(R(11).Mask("x"))
                                                .Src(R(12))
                                                .Answers(CAnsweringInstruction::WRITE_MASKS |
                                                         CAnsweringInstruction::SIMD)})}},
                            {{0, 1}}, kPayload, 12));
    };
    const std::unique_ptr<CPassDriver> reference = make();
    ASSERT_EQ(reference->Dataflow(SDataflowSteps{true, true, true, true, true, true}), 1u);
    const std::string expected = DumpFunction(*reference, 0) + DumpFunction(*reference, 1);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            const std::unique_ptr<CPassDriver> d = make();
            ASSERT_EQ(d->Created(), 1u);
            p.Arm();
            const RETVAL result = d->Dataflow(SDataflowSteps{true, true, true, true, true, true});
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u) << "step " << p.Step();
            }
            else
            {
                ASSERT_EQ(result, 1u);
                EXPECT_EQ(DumpFunction(*d, 0) + DumpFunction(*d, 1), expected);
            }
        });
}
