// Tests of spill code: the scratch writes after definitions and the fills before uses (as LIR
// text), the values kept (the LIR evaluator gives the same outputs before and after), the
// flags of a spill after a block's last instruction, spilled flags moved through registers,
// an empty spilled set, and every allocation failure.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/CGen4LIRInterferenceGraph.h"
#include "GHAL3D/gen4/lir/CGen4ShaderSymbolTable.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRAllocationChecker.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/LIRPassDriver.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/StageOwnerDecomposer.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{

// SSA, dataflow and live ranges: the program's operands are live-range numbers afterwards.
void ToLiveRanges(CPassDriver& d)
{
    ASSERT_EQ(d.ToSSA(), 1u);
    ASSERT_EQ(d.Dataflow(), 1u);
    ASSERT_EQ(d.Renumber(), 1u);
    ASSERT_EQ(d.BuildCoalesce(), 1u);
    ASSERT_EQ(d.RenameWithLiveRanges(), 1u);
}

CGen4LIRBasicBlock* Entry(const CPassDriver& d)
{
    return d.Graph(0)->GetEntryNode();
}

CGen4LIRInstruction* InstructionAt(const CPassDriver& d, unsigned int position)
{
    auto it = Entry(d)->GetInstructionList().Begin();
    while (position-- != 0)
    {
        ++it;
    }
    return *it;
}

// The outputs of a run over the main function's graph, or the evaluator's error.
std::string Evaluate(const CPassDriver& d)
{
    CLIREvaluator e(8);
    e.SetExecutionMask(0xFF);
    if (!e.Run(*d.Graph(0)))
    {
        return "error: " + e.Error();
    }
    return e.OutputText();
}

// Two constants, the first read twice by the output (one fill for both sources).
std::vector<Ins> TwoConstants()
{
    return {CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(4)).Imm(0x11u),
            CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(5)).Imm(0x22u),
            Out().Src(R(4)).Src(R(5)).Src(R(4))};
}
} // namespace

TEST(CGen4LIRSpillCodeTest, SpillsFollowDefinitionsAndFillsPrecedeUses)
{
    CPassDriver d(TwoConstants(), 2, 16);
    ToLiveRanges(d);
    const std::string before = Evaluate(d);
    ASSERT_EQ(before.find("error"), std::string::npos) << before;
    const unsigned int a = InstructionAt(d, 0)->GetRawDestination(0);
    const unsigned int b = InstructionAt(d, 1)->GetRawDestination(0);
    const unsigned int n = d.Symbols()->GetNumLiveRanges();
    const unsigned int slot = d.Symbols()->GetVirtualScratchBase();
    ASSERT_NE(a, b);

    SSpillHooks hooks;
    tSTD::CSparseSet<CAllocator> spilled(n);
    spilled.Set(a);
    ASSERT_EQ(d.List()->SpillCode(&hooks.owner, d.Symbols(), d.Interference(), spilled), 1u);

    // A's store directly after its definition, one fill into the new live range n before the
    // output, which reads n in both of A's places; B untouched.
    // Hand worked: A is r2, B r3, the first new live range 4, the first slot 0. The walk goes
    // from the last instruction up, so the fill is counted first.
    ASSERT_EQ(a, 2u);
    ASSERT_EQ(b, 3u);
    ASSERT_EQ(n, 4u);
    ASSERT_EQ(slot, 0u);
    EXPECT_EQ(DumpInstructions(*Entry(d)),
              "MOV_I (8) r2 <- #0x11\n"
              "WRITEBLOCKSCRATCHREG_SPILL_I (8) <- r0, r2, #0x0 {Payload(m1), MrfSrc(2)}\n"
              "MOV_I (8) r3 <- #0x22\n"
              "READBLOCKSCRATCHREG_FILL_I (8) r4 <- r0, #0x0 {Payload(m1), SpillFill(1), "
              "MrfSrc(1)}\n"
              "OUT (8) <- r4, r3, r4\n");
    EXPECT_EQ(InstructionAt(d, 3)->GetRawDestination(0), n);
    const CGen4LIRInstruction* out = InstructionAt(d, 4);
    EXPECT_EQ(out->GetRegSource(0, 0), n);
    EXPECT_EQ(out->GetRegSource(1, 0), b);
    EXPECT_EQ(out->GetRegSource(2, 0), n);
    EXPECT_EQ(d.Symbols()->GetNumLiveRanges(), n + 1);
    EXPECT_EQ(hooks.owner.GetNumSpillFillScratchSpaceReadWrites(), 2u);
    // The values round-trip through scratch.
    EXPECT_EQ(Evaluate(d), before);
}

// A spilled flag lives in a register live range of its own between a flag-to-register move
// after the compare and a register-to-flag move into a fresh flag before the use; two
// spilled values written by one program keep their order (the later store first).
TEST(CGen4LIRSpillCodeTest, SpilledFlagsMoveThroughRegisters)
{
    CPassDriver d({CPCmp(GEN4_CPIL_OPCODE_ICMP_I, 4).FlagDst(F(6)).Src(R(1)).Imm(0u),
                   CP(GEN4_CPIL_OPCODE_MOV_I).FlagSrc(F(6)).Dst(R(4)).Imm(0x11u),
                   Out().Src(R(4))},
                  2, 16);
    ToLiveRanges(d);
    const unsigned int f = InstructionAt(d, 0)->GetFlagDestination(0);
    const unsigned int n = d.Symbols()->GetNumLiveRanges();
    ASSERT_TRUE(d.Interference()->IsFlagNode(f));
    SSpillHooks hooks;
    tSTD::CSparseSet<CAllocator> spilled(n);
    spilled.Set(f);
    ASSERT_EQ(d.List()->SpillCode(&hooks.owner, d.Symbols(), d.Interference(), spilled), 1u);
    // Hand worked: the flag is f2, its register live range r4 (one number: register size 1),
    // the fresh flag f5.
    ASSERT_EQ(f, 2u);
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(DumpInstructions(*Entry(d)), "ICMP_I (8) f2 <- r1, #0x0 {lt}\n"
                                           "FLAGTOREG (8) r4 <- f2\n"
                                           "REGTOFLAG (8) f5 <- r4\n"
                                           "MOV_I (8) r3 <- f5, #0x11\n"
                                           "OUT (8) <- r3\n");
    EXPECT_EQ(d.Symbols()->GetNumLiveRanges(), 6u);
    // No scratch for a flag.
    EXPECT_EQ(hooks.owner.GetNumSpillFillScratchSpaceReadWrites(), 0u);
}

// A store at the end of a block has no following instruction to take its flags from: it
// takes those of the instruction it follows, which in the spill code is the defining one
// (here the output, given NoMask, stands in for it).
TEST(CGen4LIRSpillCodeTest, ASpillAfterTheLastInstructionTakesTheDefiningFlags)
{
    CPassDriver d({CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(4)).Imm(0x11u), Out().Src(R(4)).NoMask()}, 2,
                  16);
    ToLiveRanges(d);
    CGen4LIRBasicBlock* block = Entry(d);
    ASSERT_EQ(block->GetNumInstructions(), 2u) << DumpInstructions(*block);
    const unsigned int last = InstructionAt(d, 0)->GetRawDestination(0);
    ASSERT_TRUE(d.Interference()->IsRegNode(last));
    CGen4LIRBasicBlock::CSlotArray slots(d.Symbols()->GetNumLiveRanges()), flags;
    ASSERT_TRUE(slots.SetElement(last, 7));
    SSpillHooks hooks;
    CGen4LIRBasicBlock::CIterator end = block->GetInstructionList().End();
    ASSERT_EQ(block->InsertSpill(d.Interference(), slots, flags, end, last, 1, &hooks.owner,
                                 d.Symbols(), d.List()->GetFunctionByIndex(0)->GetInstructionList()),
              1u);
    EXPECT_EQ(DumpInstructions(*block),
              "MOV_I (8) r2 <- #0x11\n"
              "OUT (8) <- r2 {NoMask}\n"
              "WRITEBLOCKSCRATCHREG_SPILL_I (8) <- r0, r2, #0x7 {NoMask, Payload(m1), MrfSrc(2)}\n");
}

TEST(CGen4LIRSpillCodeTest, AnEmptySpilledSetChangesNothing)
{
    CPassDriver d(TwoConstants(), 2, 16);
    ToLiveRanges(d);
    const std::string before = DumpInstructions(*Entry(d));
    const unsigned int n = d.Symbols()->GetNumLiveRanges();
    const unsigned int scratch = d.Symbols()->AllocateVirtualScratchRegister();
    SSpillHooks hooks;
    tSTD::CSparseSet<CAllocator> spilled(n);
    EXPECT_EQ(d.List()->SpillCode(&hooks.owner, d.Symbols(), d.Interference(), spilled), 1u);
    EXPECT_EQ(DumpInstructions(*Entry(d)), before);
    EXPECT_EQ(d.Symbols()->GetNumLiveRanges(), n);
    EXPECT_EQ(d.Symbols()->AllocateVirtualScratchRegister(), scratch + 1);
}

// Every allocation failure (work arrays, the instruction, its append, the block's node) gives
// 8 and leaks nothing; a decomposer without spill support gives 2.
TEST(CGen4LIRSpillCodeTest, FailuresAreReportedWithoutALeak)
{
    unsigned int eights = 0;
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CPassDriver d(TwoConstants(), 2, 16);
            ToLiveRanges(d);
            SSpillHooks hooks;
            tSTD::CSparseSet<CAllocator> spilled(d.Symbols()->GetNumLiveRanges());
            spilled.Set(InstructionAt(d, 0)->GetRawDestination(0));
            point.Arm();
            const RETVAL result =
                d.List()->SpillCode(&hooks.owner, d.Symbols(), d.Interference(), spilled);
            const bool fired = point.Disarm();
            ASSERT_TRUE(result == 1u || (fired && result == 8u)) << point.Step();
            eights += result == 8u ? 1 : 0;
        });
    EXPECT_GT(eights, 0u);

    CPassDriver d(TwoConstants(), 2, 16);
    ToLiveRanges(d);
    CStageOwnerDecomposer unsupported(8);
    tSTD::CSparseSet<CAllocator> spilled(d.Symbols()->GetNumLiveRanges());
    spilled.Set(InstructionAt(d, 0)->GetRawDestination(0));
    EXPECT_EQ(d.List()->SpillCode(&unsupported, d.Symbols(), d.Interference(), spilled), 2u);
}
