// Tests of dead-instruction removal: a block whose instructions are all marked ends empty and
// stays in the graph; a dead phi leaves both lists and a live one stays in both; every
// function's blocks are cleared; an instruction marked dead outside every block is left alone.
#include <string>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PhiInstruction.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/LIRPassDriver.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
Ins Phi(unsigned int r)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_PHI, GEN4_SSAIL_OPCODE_REGISTER_PHI, 0)
        .PhiOf(r)
        .Dst(R(r))
        .Src(R(r))
        .Src(R(r));
}
} // namespace

TEST(CGen4LIRDeadInstructions, MarkedInstructionsLeaveTheirBlocks)
{
    BuiltGraph b{Op("A").Dead(), Op("B").Dead(), Label(3), Op("C"), Op("D").Dead(), Op("E")};
    ASSERT_EQ(b.result, 1u);
    CGen4LIRBasicBlock& join = *b.graph->GetBasicBlock(1);
    CGen4LIRInstruction* live = b.list.Add(Phi(20));
    CGen4LIRInstruction* dead = b.list.Add(Phi(21).Dead());
    ASSERT_EQ(join.AddPhiInstruction(live, false), 1u);
    ASSERT_EQ(join.AddPhiInstruction(dead, false), 1u);
    // Marked after the graph was built and in no block: not touched.
    CGen4LIRInstruction* outside = b.list.Add(Op("F").Dead());
    const unsigned int owned = b.list.size();

    EXPECT_EQ(b.graph->RemoveDeadInstructions(), 1u);
    EXPECT_EQ(b.graph->GetNumBasicBlocks(), 2u);
    EXPECT_EQ(b.graph->GetBasicBlock(0)->GetNumInstructions(), 0u);
    EXPECT_EQ(DumpInstructions(*b.graph->GetBasicBlock(0)), "");
    EXPECT_EQ(DumpInstructions(join), "PHI (0) r20 <- r20, r20 {PhiOf(20)}\nLABEL (0) <- #0x3\n"
                                      "C (8)\nE (8)\n");
    ASSERT_EQ(join.GetPhiList().GetCount(), 1u);
    EXPECT_EQ(*join.GetPhiList().Begin(), live);
    // The instructions stay owned by the list and keep their marks.
    EXPECT_EQ(b.list.size(), owned);
    EXPECT_TRUE(dead->IsDead());
    EXPECT_TRUE(outside->IsDead());
    EXPECT_TRUE(b.list[0]->IsDead());
    // Nothing is left to remove.
    EXPECT_EQ(b.graph->RemoveDeadInstructions(), 1u);
    EXPECT_EQ(join.GetNumInstructions(), 4u);
}

TEST(CGen4LIRDeadInstructions, EveryFunctionOfTheList)
{
    CPassDriver d(
        {{0, {Op("A").Dead(), Op("B"), Call(7, 7, 2, 1)}},
         {7, {Label(7), Func(7), Op("C").Dead(), Label(8), Op("D").Dead(), Ret(7, 2, 1)}}},
        {{0, 1}}, 4, 8);
    ASSERT_EQ(d.Created(), 1u);
    EXPECT_EQ(d.List()->RemoveDeadInstructions(), 1u);
    EXPECT_EQ(DumpFunction(d, 0), "entry B0, exit B0\nB0 (fwd 1, bwd 1)\n  B (8)\n"
                                  "  CALL (8) <- r2, r2, r2, r2, r2, #0x7 {Label(7)}\n");
    EXPECT_EQ(DumpInstructions(*d.Graph(1)->GetBasicBlock(0)),
              "LABEL (0) <- #0x7\nFUNC (8) {Label(7)}\n");
    EXPECT_EQ(DumpInstructions(*d.Graph(1)->GetBasicBlock(1)),
              "LABEL (0) <- #0x8\nRET (8) <- r2, r2, r2, r2, r2, #0x0 {Label(7)}\n");
}
