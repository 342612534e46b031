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

#include "GHAL3D/gen4/lir/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/Gen4CommonILOpcode.h"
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

Ins Named(const char* name)
{
    return Ins(1, 8).Name(name);
}
Ins Out()
{
    return Ins(2, 8).Name("OUT").Answers(CAnsweringInstruction::OUTPUT);
}
Ins Copy(unsigned int to, unsigned int from, const char* mask = "xyzw")
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT, GEN4_COMMONIL_OPCODE_COPYREG, 8)
        .Dst(R(to).Mask(mask))
        .Src(R(from));
}
// An if on flag 12, a virtual register as the decomposers' flags are (the shorthand If() tests
// f0, which would share its number with payload register r0).
Ins IfF()
{
    return FlowF(GEN4_COMMONIL_OPCODE_IF_F, 12, "xyzw");
}
Ins CallOf(unsigned int function)
{
    return Call(function, function, 2, 1);
}
std::vector<Ins> Function(unsigned int number, std::vector<Ins> body)
{
    std::vector<Ins> lir{Label(number), Func(number)};
    lir.insert(lir.end(), body.begin(), body.end());
    lir.push_back(Ret(number, 2, 1));
    return lir;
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
         {IfF(), Named("T").Dst(R(10)).Src(R(0)), Else(), Named("E").Dst(R(10)).Src(R(1)), EndIf(),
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
         {Named("P").Dst(R(10)).Src(R(0)), IfF(), Named("T").Dst(R(10)).Src(R(1)), EndIf(),
          Out().Src(R(10))},
         "entry B0, exit B2\n"
         "B0 (fwd 1, bwd 3) -> B1, B2\n  INITFLAG (0) f4\n  P (8) r5 <- r0\n  IF_F (8) <- f4\n"
         "B1 (fwd 2, bwd 2, if 1/1) <- B0 -> B2\n  T (8) r6 <- r1\n  ENDIF (8)\n"
         "B2 (fwd 3, bwd 1) <- B1, B0 phis: 1\n  PHI (0) r7 <- r6, r5 {PhiOf(10)}\n"
         "  OUT (8) <- r7\n",
         8},
        // Dead at the join: no phi.
        {"dead at the join",
         {IfF(), Named("T").Dst(R(10)).Src(R(0)), Out().Src(R(10)), EndIf(), Out().Src(R(1))},
         "entry B0, exit B2\n"
         "B0 (fwd 1, bwd 3) -> B1, B2\n  INITFLAG (0) f4\n  IF_F (8) <- f4\n"
         "B1 (fwd 2, bwd 2, if 1/1) <- B0 -> B2\n  T (8) r5 <- r0\n  OUT (8) <- r5\n"
         "  ENDIF (8)\n"
         "B2 (fwd 3, bwd 1) <- B1, B0\n  OUT (8) <- r1\n",
         6},
        // The loop head merges the value from before the loop with the body's.
        {"a loop",
         {Named("P").Dst(R(10)).Src(R(0)), Label(5), Loop(), Named("B").Dst(R(10)).Src(R(10)),
          EndLoop(5), Out().Src(R(10))},
         "entry B0, exit B1, loop\n"
         "B0 (fwd 1, bwd 2) -> B1\n  P (8) r4 <- r0\n"
         "B1 (fwd 2, bwd 1) <- B0, B1 -> B1 phis: 1\n  PHI (0) r5 <- r4, r6 {PhiOf(10)}\n"
         "  LABEL (0) <- #0x5\n  LOOP (8)\n  B (8) r6 <- r5\n  ENDLOOP (8) <- #0x5\n"
         "  OUT (8) <- r6\n",
         7},
        // A flag live into the join gets a flag phi.
        {"a flag",
         {IfF(), Named("C").FlagDst(F(13)).Src(R(0)), Else(), Named("D").FlagDst(F(13)).Src(R(1)),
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
    CPassDriver d({IfF(), Named("T").Dst(R(1)).Src(R(0)), EndIf(), Out().Src(R(1))}, kPayload, 12);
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
    CPassDriver d({Named("A").Dst(R(10)).Src(R(0)), Copy(11, 10), Out().Src(R(11))}, kPayload, 8);
    ToSSA(d);
    EXPECT_EQ(DumpFunction(d, 0), "entry B0, exit B0\nB0 (fwd 1, bwd 1)\n  A (8) r4 <- r0\n"
                                  "  OUT (8) <- r4\n");
    const CGen4LIRInstruction* copy = d.Function(0)->GetInstructionList()->GetInstruction(1);
    EXPECT_TRUE(copy->IsDead());
    EXPECT_FALSE(d.Table()->FindRegUseInstMapping(4, copy));
    EXPECT_EQ(d.Table()->GetRegUseInstMappingSize(4), 1u);
    EXPECT_EQ(d.RegisterCount(), 5u);

    // A copy that keeps part of its destination's old value is not folded.
    CPassDriver partial({Named("A").Dst(R(10)).Src(R(0)), Copy(11, 10, "x"), Out().Src(R(11))},
                        kPayload, 8);
    ToSSA(partial);
    EXPECT_EQ(DumpFunction(partial, 0), "entry B0, exit B0\nB0 (fwd 1, bwd 1)\n  A (8) r4 <- r0\n"
                                        "  COPYREG (8) r5.x <- r4\n  OUT (8) <- r5\n");

    // Two blocks, or two functions: the copy stays.
    CPassDriver blocks(
        {Named("A").Dst(R(10)).Src(R(0)), Copy(11, 10), IfF(), EndIf(), Out().Src(R(11))}, kPayload,
        12);
    ToSSA(blocks);
    EXPECT_EQ(DumpInstructions(*blocks.Graph(0)->GetBasicBlock(0)),
              "INITFLAG (0) f4\nA (8) r5 <- r0\nCOPYREG (8) r6 <- r5\nIF_F (8) <- f4\n");
    CPassDriver functions(
        {{0, {Named("A").Dst(R(10)).Src(R(0)), Copy(11, 10), CallOf(7), Out().Src(R(11))}},
         {7, Function(7, {})}},
        {{0, 1}}, kPayload, 8);
    ToSSA(functions);
    EXPECT_EQ(DumpInstructions(*functions.Graph(0)->GetBasicBlock(0)),
              "A (8) r4 <- r0\nCOPYREG (8) r5 <- r4\n"
              "CALL (8) <- r2, r2, r2, r2, r2, #0x7 {Label(7)}\nOUT (8) <- r5\n");
}
