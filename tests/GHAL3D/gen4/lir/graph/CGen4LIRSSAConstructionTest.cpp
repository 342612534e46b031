// Tests of SSA construction: phis for an if with and without else, pruned placement, a loop
// and a flag; copy folding with one function and one block only; entry phis, exit copies and
// canonical names across two call sites, a name defined as 0 before a call, recursion, the
// bound of the entry-phi sources; phi placement in a block; ownership of everything inserted;
// and the whole construction under allocation failure. Every construction is checked for SSA
// form and for renaming along random paths.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PhiInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRAnsweringInstruction.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/LIRPassDriver.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
constexpr unsigned int kPayload = 4; // registers 0-3: values start at 4

Ins Copy(unsigned int to, unsigned int from, const char* mask = "xyzw")
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT, GEN4_COMMONIL_OPCODE_COPYREG, 8)
        .Dst(R(to).Mask(mask))
        .Src(R(from));
}
// An if on flag 12, a virtual register as the decomposers' flags are (the shorthand If() tests
// f0, which would share its number with payload register r0).
Ins IfF(unsigned int flag = 12)
{
    return FlowF(GEN4_COMMONIL_OPCODE_IF_F, flag, "xyzw");
}

// The graph of every function, and after it whatever the checks found.
std::string Functions(const CPassDriver& d)
{
    std::string text;
    for (unsigned int f = 0; f < d.List()->GetFunctionCount(); ++f)
    {
        text += "F" + std::to_string(f) + ": " + DumpFunction(d, f);
    }
    return text;
}

// Whether every instruction in a block is owned by its function's list.
std::string Unowned(const CPassDriver& d)
{
    std::string text;
    for (unsigned int f = 0; f < d.List()->GetFunctionCount(); ++f)
    {
        const CGen4LIRInstructionList& list = *d.Function(f)->GetInstructionList();
        CGen4LIRControlFlowGraph& g = *d.Graph(f);
        for (unsigned int b = 0; b < g.GetNumBasicBlocks(); ++b)
        {
            auto& instructions = g.GetBasicBlock(b)->GetInstructionList();
            for (auto it = instructions.Begin(); it != instructions.End(); ++it)
            {
                bool owned = false;
                for (unsigned int i = 0; i < list.GetNumInstructions() && !owned; ++i)
                {
                    owned = list.GetInstruction(i) == *it;
                }
                if (!owned)
                {
                    text += DumpInstruction(**it) + "\n";
                }
            }
        }
    }
    return text;
}

// Builds SSA form and checks it: form, renaming along paths, ownership.
void ToSSA(CPassDriver& d)
{
    ASSERT_EQ(d.Created(), 1u);
    ASSERT_EQ(d.ToSSA(), 1u);
    EXPECT_EQ(CheckSSAForm(d), "") << Functions(d);
    EXPECT_EQ(CheckSSAPaths(d), "") << Functions(d);
    EXPECT_EQ(Unowned(d), "");
}
} // namespace

TEST(CGen4LIRSSAConstruction, PhisWhereControlJoins)
{
    struct Case
    {
        const char* what;
        std::vector<Ins> lir;
        const char* graph;
        unsigned int registers;
    };
    const Case cases[] = {
        // Each branch's value reaches the join through its own predecessor: B2 (the else
        // part) is predecessor 0, B1 predecessor 1. The if's flag is live into the kernel and
        // gets its init (value 4).
        {"defined in both branches",
         {IfF(), Op("T").Dst(R(10)).Src(R(0)), Else(), Op("E").Dst(R(10)).Src(R(1)), EndIf(),
          Out().Src(R(10))},
         "entry B0, exit B3\n"
         "B0 (fwd 1, bwd 4) -> B1, B2\n  INITFLAG (0) f4\n  IF_F (8) <- f4\n"
         "B1 (fwd 2, bwd 3, if 1/1) <- B0 -> B2, B3\n  T (8) r5 <- r0\n  ELSE (8)\n"
         "B2 (fwd 3, bwd 2, if 1/1) <- B0, B1 -> B3\n  E (8) r6 <- r1\n  ENDIF (8)\n"
         "B3 (fwd 4, bwd 1) <- B2, B1 phis: 1\n  PHI (0) r7 <- r6, r5 {PhiOf(10)}\n"
         "  OUT (8) <- r7\n",
         8},
        // The other source is the value from before the if.
        {"defined in one branch",
         {Op("P").Dst(R(10)).Src(R(0)), IfF(), Op("T").Dst(R(10)).Src(R(1)), EndIf(),
          Out().Src(R(10))},
         "entry B0, exit B2\n"
         "B0 (fwd 1, bwd 3) -> B1, B2\n  INITFLAG (0) f4\n  P (8) r5 <- r0\n  IF_F (8) <- f4\n"
         "B1 (fwd 2, bwd 2, if 1/1) <- B0 -> B2\n  T (8) r6 <- r1\n  ENDIF (8)\n"
         "B2 (fwd 3, bwd 1) <- B1, B0 phis: 1\n  PHI (0) r7 <- r6, r5 {PhiOf(10)}\n"
         "  OUT (8) <- r7\n",
         8},
        // Dead at the join: no phi.
        {"dead at the join",
         {IfF(), Op("T").Dst(R(10)).Src(R(0)), Out().Src(R(10)), EndIf(), Out().Src(R(1))},
         "entry B0, exit B2\n"
         "B0 (fwd 1, bwd 3) -> B1, B2\n  INITFLAG (0) f4\n  IF_F (8) <- f4\n"
         "B1 (fwd 2, bwd 2, if 1/1) <- B0 -> B2\n  T (8) r5 <- r0\n  OUT (8) <- r5\n"
         "  ENDIF (8)\n"
         "B2 (fwd 3, bwd 1) <- B1, B0\n  OUT (8) <- r1\n",
         6},
        // The loop head merges the value from before the loop with the body's.
        {"a loop",
         {Op("P").Dst(R(10)).Src(R(0)), Label(5), Loop(), Op("B").Dst(R(10)).Src(R(10)), EndLoop(5),
          Out().Src(R(10))},
         "entry B0, exit B1, loop\n"
         "B0 (fwd 1, bwd 2) -> B1\n  P (8) r4 <- r0\n"
         "B1 (fwd 2, bwd 1) <- B0, B1 -> B1 phis: 1\n  PHI (0) r5 <- r4, r6 {PhiOf(10)}\n"
         "  LABEL (0) <- #0x5\n  LOOP (8)\n  B (8) r6 <- r5\n  ENDLOOP (8) <- #0x5\n"
         "  OUT (8) <- r6\n",
         7},
        // A flag live into the join gets a flag phi.
        {"a flag",
         {IfF(), Op("C").FlagDst(F(13)).Src(R(0)), Else(), Op("D").FlagDst(F(13)).Src(R(1)),
          EndIf(), Out().FlagSrc(F(13))},
         "entry B0, exit B3\n"
         "B0 (fwd 1, bwd 4) -> B1, B2\n  INITFLAG (0) f4\n  IF_F (8) <- f4\n"
         "B1 (fwd 2, bwd 3, if 1/1) <- B0 -> B2, B3\n  C (8) f5 <- r0\n  ELSE (8)\n"
         "B2 (fwd 3, bwd 2, if 1/1) <- B0, B1 -> B3\n  D (8) f6 <- r1\n  ENDIF (8)\n"
         "B3 (fwd 4, bwd 1) <- B2, B1 phis: 1\n  PHIFLAG (0) f7 <- f6, f5 {PhiOf(13)}\n"
         "  OUT (8) <- f7\n",
         8},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        CPassDriver d(k.lir, kPayload, 12);
        ToSSA(d);
        EXPECT_EQ(DumpFunction(d, 0), k.graph);
        // The dataflow sets are left without bits, and the values are counted.
        const CGen4LIRControlFlowGraph& g = *d.Graph(0);
        for (unsigned int b = 0; b < g.GetNumBasicBlocks(); ++b)
        {
            EXPECT_EQ(g.GetBasicBlock(b)->GetRegLiveInSet().GetSize(), 0u);
            EXPECT_EQ(g.GetBasicBlock(b)->GetDefsSet().GetSize(), 0u);
        }
        EXPECT_EQ(d.Function(0)->GetDynamicDefsSet().GetSize(), 0u);
        EXPECT_EQ(d.Function(0)->GetKillSet().GetSize(), 0u);
        EXPECT_EQ(d.RegisterCount(), k.registers);
    }
}

TEST(CGen4LIRSSAConstruction, APayloadRegisterIsNamedByItself)
{
    // Payload registers are live into the kernel without inits: where one is written in a
    // branch, the phi's other source is the register itself.
    CPassDriver d({IfF(), Op("T").Dst(R(1)).Src(R(0)), EndIf(), Out().Src(R(1))}, kPayload, 12);
    ToSSA(d);
    EXPECT_EQ(DumpFunction(d, 0),
              "entry B0, exit B2\n"
              "B0 (fwd 1, bwd 3) -> B1, B2\n  INITFLAG (0) f4\n  IF_F (8) <- f4\n"
              "B1 (fwd 2, bwd 2, if 1/1) <- B0 -> B2\n  T (8) r5 <- r0\n  ENDIF (8)\n"
              "B2 (fwd 3, bwd 1) <- B1, B0 phis: 1\n  PHI (0) r6 <- r5, r1 {PhiOf(1)}\n"
              "  OUT (8) <- r6\n");
}

TEST(CGen4LIRSSAConstruction, CopiesFoldOnlyInASingleBlockOfASingleFunction)
{
    // The copy's destination takes the source's name; the copy is marked dead, leaves the
    // block and the source's users, and stays owned by the list.
    CPassDriver d({Op("A").Dst(R(10)).Src(R(0)), Copy(11, 10), Out().Src(R(11))}, kPayload, 8);
    ToSSA(d);
    EXPECT_EQ(DumpFunction(d, 0), "entry B0, exit B0\nB0 (fwd 1, bwd 1)\n  A (8) r4 <- r0\n"
                                  "  OUT (8) <- r4\n");
    const CGen4LIRInstruction* copy = d.Function(0)->GetInstructionList()->GetInstruction(1);
    EXPECT_TRUE(copy->IsDead());
    EXPECT_FALSE(d.Table()->FindRegUseInstMapping(4, copy));
    EXPECT_EQ(d.Table()->GetRegUseInstMappingSize(4), 1u);
    EXPECT_EQ(d.RegisterCount(), 5u);

    // A copy that keeps part of its destination's old value is not folded.
    CPassDriver partial({Op("A").Dst(R(10)).Src(R(0)), Copy(11, 10, "x"), Out().Src(R(11))},
                        kPayload, 8);
    ToSSA(partial);
    EXPECT_EQ(DumpFunction(partial, 0), "entry B0, exit B0\nB0 (fwd 1, bwd 1)\n  A (8) r4 <- r0\n"
                                        "  COPYREG (8) r5.x <- r4\n  OUT (8) <- r5\n");

    // Two blocks, or two functions: the copy stays.
    CPassDriver blocks(
        {Op("A").Dst(R(10)).Src(R(0)), Copy(11, 10), IfF(), EndIf(), Out().Src(R(11))}, kPayload,
        12);
    ToSSA(blocks);
    EXPECT_EQ(DumpInstructions(*blocks.Graph(0)->GetBasicBlock(0)),
              "INITFLAG (0) f4\nA (8) r5 <- r0\nCOPYREG (8) r6 <- r5\nIF_F (8) <- f4\n");
    CPassDriver functions(
        {{0, {Op("A").Dst(R(10)).Src(R(0)), Copy(11, 10), CallOf(7), Out().Src(R(11))}},
         {7, Called(7, {})}},
        {{0, 1}}, kPayload, 8);
    ToSSA(functions);
    EXPECT_EQ(DumpInstructions(*functions.Graph(0)->GetBasicBlock(0)),
              "A (8) r4 <- r0\nCOPYREG (8) r5 <- r4\n"
              "CALL (8) <- r2, r2, r2, r2, r2, #0x7 {Label(7)}\nOUT (8) <- r5\n");
}

// ----- across calls -----

TEST(CGen4LIRSSAConstruction, EntryPhisExitCopiesAndCanonicalNames)
{
    // F reads r10 and defines r12, which main reads after each of its two calls. F's entry
    // phis take main's names at the first and the second call; its exit copy gives r12 the
    // canonical value 4 (the first value made), which main reads after both calls. At the
    // first call r12 has no name yet, so main defines one as 0 (r6) just before it.
    CPassDriver d({{0,
                    {Op("A").Dst(R(10)).Src(R(0)), CallOf(7), Out().Src(R(12)),
                     Op("B").Dst(R(10)).Src(R(1)), CallOf(7), Out().Src(R(12))}},
                   {7, Called(7, {Op("C").Dst(R(12)).Src(R(10))})}},
                  {{0, 1}, {0, 1}}, kPayload, 12);
    ToSSA(d);
    EXPECT_EQ(DumpFunction(d, 0), "entry B0, exit B0\nB0 (fwd 1, bwd 1)\n  A (8) r5 <- r0\n"
                                  "  MOV_I (8) r6 <- #0x0\n"
                                  "  CALL (8) <- r2, r2, r2, r2, r2, #0x7 {Label(7)}\n"
                                  "  OUT (8) <- r4\n  B (8) r7 <- r1\n"
                                  "  CALL (8) <- r2, r2, r2, r2, r2, #0x7 {Label(7)}\n"
                                  "  OUT (8) <- r4\n");
    EXPECT_EQ(DumpFunction(d, 1), "entry B0, exit B0\nB0 (fwd 1, bwd 1) phis: 2\n"
                                  "  LABEL (0) <- #0x7\n  FUNC (8) {Label(7)}\n"
                                  "  PHI (0) r8 <- r5, r7 {PhiOf(10)}\n"
                                  "  PHI (0) r9 <- r6, r4 {PhiOf(12)}\n  C (8) r10 <- r8\n"
                                  "  COPYREG (8) r4 <- r10\n"
                                  "  RET (8) <- r2, r2, r2, r2, r2, #0x0 {Label(7)}\n");
    // The value made as 0 is recorded as defined by its move; the calls were counted; the
    // maps are gone.
    const CGen4LIRInstruction* zero = d.Table()->GetRegDefInstMapping(6);
    ASSERT_NE(zero, nullptr);
    EXPECT_TRUE(zero->IsMoveImmediateInstruction());
    EXPECT_EQ(d.Function(1)->GetCalleeCounter(), 2u);
    EXPECT_EQ(d.Function(0)->GetCalleeCounter(), 0u);
    EXPECT_EQ(d.Function(0)->GetCanonicalExitNameMap(), nullptr);
    EXPECT_EQ(d.Function(1)->GetCanonicalExitNameMap(), nullptr);
    EXPECT_EQ(d.Table()->GetRegUseInstMappingSize(4), 3u) << "two outputs and phi source 1";
}

TEST(CGen4LIRSSAConstruction, ARecursiveFunctionCallsItself)
{
    // F keeps r11 across its own call: its entry phi for r11 then has a source for each call
    // site, and the recursive call hands it F's current name of r11, C's value. Every
    // register F defines gets an exit copy (a caller's call defines it too).
    for (const bool recursive : {true, false})
    {
        SCOPED_TRACE(recursive ? "recursive" : "not recursive");
        std::vector<Ins> body{Op("C").Dst(R(11)).Src(R(10)), IfF()};
        if (recursive)
        {
            body.push_back(CallOf(7));
        }
        body.push_back(EndIf());
        body.push_back(Out().Src(R(11)));
        std::vector<std::pair<unsigned int, unsigned int>> calls{{0, 1}};
        if (recursive)
        {
            calls.push_back({1, 1});
        }
        CPassDriver d({{0, {Op("A").Dst(R(10)).Src(R(0)), CallOf(7), Out()}}, {7, Called(7, body)}},
                      calls, kPayload, 12);
        ToSSA(d);
        ASSERT_EQ(d.Function(1)->IsRecursive(), recursive);
        const CGen4LIRControlFlowGraph& g = *d.Graph(1);
        const std::string exit = DumpInstructions(*g.GetExitNode());
        EXPECT_NE(exit.find("COPYREG"), std::string::npos) << exit;
        const CGen4PhiInstruction* phiOf11 = nullptr;
        CGen4LIRBasicBlock::CInstructionList& phis = g.GetEntryNode()->GetPhiList();
        for (auto it = phis.Begin(); it != phis.End(); ++it)
        {
            const CGen4PhiInstruction& phi = static_cast<const CGen4PhiInstruction&>(**it);
            if (phi.GetPhiVirtualRegister() == 11)
            {
                phiOf11 = &phi;
            }
        }
        ASSERT_NE(phiOf11, nullptr);
        ASSERT_EQ(phiOf11->GetNumRawSources(), recursive ? 2u : 1u);
        if (recursive)
        {
            const CGen4LIRInstruction* def =
                d.Table()->GetRegDefInstMapping(phiOf11->GetRawSource(1));
            ASSERT_NE(def, nullptr);
            EXPECT_EQ(DumpInstruction(*def).substr(0, 1), "C");
        }
        EXPECT_EQ(d.Function(1)->GetCalleeCounter(), recursive ? 2u : 1u);
    }
}

TEST(CGen4LIRSSAConstruction, MoreCallsThanCallSitesAreRefused)
{
    // The shader counts one call site of F, but main calls it twice: F's entry phi has one
    // source, and the second call finds none left for it.
    CPassDriver d({{0, {Op("A").Dst(R(10)).Src(R(0)), CallOf(7), CallOf(7), Out()}},
                   {7, Called(7, {Out().Src(R(10))})}},
                  {{0, 1}}, kPayload, 12);
    ASSERT_EQ(d.Created(), 1u);
    EXPECT_EQ(d.ToSSA(), 2u);
    EXPECT_EQ(d.Function(1)->GetCanonicalExitNameMap(), nullptr) << "deleted after a failure";
}

// ----- the pieces -----

TEST(CGen4LIRSSAConstruction, PhisInABlockAndTheirSourceNumbers)
{
    BuiltGraph b{Label(7), Func(7), Op("X"), Op("Y"), Break(3), Label(3), Op("Z")};
    ASSERT_EQ(b.result, 1u);
    auto phi = [&b](unsigned int r)
    {
        return b.list.Add(Ins(GEN4_LIR_INSTRUCTION_TYPE_PHI, GEN4_SSAIL_OPCODE_REGISTER_PHI, 0)
                              .PhiOf(r)
                              .Dst(R(r))
                              .Src(R(r)));
    };
    CGen4LIRBasicBlock& entry = *b.graph->GetBasicBlock(0);
    ASSERT_EQ(entry.AddPhiInstruction(phi(20), true), 1u);
    ASSERT_EQ(entry.AddPhiInstruction(phi(21), true), 1u);
    ASSERT_EQ(entry.AddPhiInstruction(phi(19), false), 1u);
    EXPECT_EQ(DumpInstructions(entry),
              "PHI (0) r19 <- r19 {PhiOf(19)}\nLABEL (0) <- #0x7\nFUNC (8) {Label(7)}\n"
              "PHI (0) r20 <- r20 {PhiOf(20)}\nPHI (0) r21 <- r21 {PhiOf(21)}\nX (8)\nY (8)\n"
              "BREAK (8) <- #0x3\n");
    std::string phis;
    for (auto it = entry.GetPhiList().Begin(); it != entry.GetPhiList().End(); ++it)
    {
        phis += DumpInstruction(**it).substr(8, 3) + " ";
    }
    EXPECT_EQ(phis, "r19 r20 r21 ");
    // A block of one instruction takes an appended phi at its end.
    CGen4LIRBasicBlock& last = *b.graph->GetBasicBlock(1);
    ASSERT_EQ(DumpInstructions(last), "LABEL (0) <- #0x3\nZ (8)\n");
    ASSERT_EQ(last.AddPhiInstruction(phi(22), true), 1u);
    EXPECT_EQ(DumpInstructions(last), "LABEL (0) <- #0x3\nZ (8)\nPHI (0) r22 <- r22 {PhiOf(22)}\n");
    // The break's block reaches the label's block twice (jump and fall-through): its source is
    // the last position that names it; a block that is no predecessor gets 0.
    ASSERT_EQ(last.GetNumPredecessorBlocks(), 2u);
    EXPECT_EQ(last.GetPhiSourceOperandNumber(&entry), 1u);
    EXPECT_EQ(last.GetPhiSourceOperandNumber(&last), 0u);
}

TEST(CGen4LIRSSAConstruction, TheCanonicalExitNameMap)
{
    CPassDriver d({{0, {CallOf(7), Out()}}, {7, Called(7, {})}}, {{0, 1}}, kPayload, 4);
    ASSERT_EQ(d.Created(), 1u);
    CGen4KernelFunction& f = *d.Function(1);
    ASSERT_EQ(f.CreateCanonicalExitNameMap(5), 1u);
    ASSERT_NE(f.GetCanonicalExitNameMap(), nullptr);
    EXPECT_EQ(f.GetCanonicalExitNameMap()->GetSize(), 5u);
    EXPECT_EQ(f.GetCanonicalExitNameMap()->GetElement(4), 0u);
    ASSERT_EQ(f.CreateCanonicalExitNameMap(3), 1u) << "replaces the first";
    EXPECT_EQ(f.GetCanonicalExitNameMap()->GetSize(), 3u);
    f.DeleteCanonicalExitNameMap();
    EXPECT_EQ(f.GetCanonicalExitNameMap(), nullptr);
    f.DeleteCanonicalExitNameMap();
    // The map's array may do without its free-index queue: a map made despite that failure
    // is whole.
    gfxtest::ForEachAllocationFailure(
        [&f](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            const RETVAL result = f.CreateCanonicalExitNameMap(40);
            const bool fired = p.Disarm();
            if (result == 1)
            {
                ASSERT_NE(f.GetCanonicalExitNameMap(), nullptr);
                EXPECT_EQ(f.GetCanonicalExitNameMap()->GetSize(), 40u);
                f.DeleteCanonicalExitNameMap();
            }
            else
            {
                EXPECT_TRUE(fired);
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(f.GetCanonicalExitNameMap(), nullptr);
            }
        });
    // One left behind goes with the function (the leak check at the end would see it).
    ASSERT_EQ(f.CreateCanonicalExitNameMap(3), 1u);
}

TEST(CGen4LIRSSAConstruction, UnderAllocationFailure)
{
    auto make = []
    {
        return std::unique_ptr<CPassDriver>(new CPassDriver(
            {{0,
              {Op("A").Dst(R(10)).Src(R(0)), IfF(), CallOf(7), Else(), Op("B").Dst(R(12)).Src(R(1)),
               EndIf(), Out().Src(R(12)), CallOf(7), Out().Src(R(12))}},
             {7, Called(7, {Op("C").Dst(R(12)).Src(R(10)), Label(4), Loop(),
                            Op("D").Dst(R(12)).Src(R(12)), EndLoop(4)})}},
            {{0, 1}, {0, 1}}, kPayload, 12));
    };
    const std::unique_ptr<CPassDriver> reference = make();
    ToSSA(*reference);
    const std::string expected = Functions(*reference);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            const std::unique_ptr<CPassDriver> d = make();
            ASSERT_EQ(d->Created(), 1u);
            p.Arm();
            const RETVAL result = d->ToSSA();
            const bool fired = p.Disarm();
            if (result == 1)
            {
                // Done in full (an array may do without its free-index queue).
                EXPECT_EQ(Functions(*d), expected) << "at " << p.Step();
            }
            else
            {
                // Out of memory alone, so that the caller frees memory and retries: also when
                // the mapping table cannot record a definition or a block's pushed set fails.
                EXPECT_TRUE(fired);
                EXPECT_EQ(result, 8u) << "at " << p.Step();
            }
            EXPECT_EQ(Unowned(*d), "");
        });
}
