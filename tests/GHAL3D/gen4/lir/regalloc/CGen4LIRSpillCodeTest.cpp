// Tests of spill code: the scratch writes after definitions and the fills before uses (as LIR
// text), the values kept (the LIR evaluator gives the same outputs before and after), the
// flags of a spill after a block's last instruction, the running-channel forms of blocks that
// may run with channels off, spilled flags moved through registers,
// an empty spilled set, and every allocation failure; and the cleanup of spill code after a
// later colouring: reloads of what a register or flag still holds become moves or go (a table
// of blocks in hardware numbers), with multi-register groups matched slot by slot and calls
// forgetting every copy.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRAllocationChecker.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/LIRPassDriver.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRUniformPrograms.h"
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
            CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(5)).Imm(0x22u), Out().Src(R(4)).Src(R(5)).Src(R(4))};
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

// A value defined in both branches of an if/else and read after the join: the spills in the
// branches (if depth 1) are scattered writes of the running channels, the fill after the join
// (depth 0 of the main function, every channel runs) a block read.
TEST(CGen4LIRSpillCodeTest, BlocksThatMayRunWithChannelsOffGetTheRunningChannelForms)
{
    CPassDriver d({CPCmp(GEN4_CPIL_OPCODE_ICMP_I, 4).FlagDst(F(5)).Src(R(1)).Imm(0u),
                   FlowF(GEN4_COMMONIL_OPCODE_IF_F, 5, "xyzw", 8),
                   CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(4)).Imm(0x11u),
                   Flow(GEN4_COMMONIL_OPCODE_ELSE, 8),
                   CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(4)).Imm(0x22u),
                   Flow(GEN4_COMMONIL_OPCODE_ENDIF, 8), Out().Src(R(4))},
                  2, 16);
    ToLiveRanges(d);
    const unsigned int n = d.Symbols()->GetNumLiveRanges();
    // The output's source: the one live range of both definitions.
    unsigned int a = n;
    CGen4LIRControlFlowGraph* g = d.Graph(0);
    for (unsigned int b = 0; b < g->GetNumBasicBlocks(); ++b)
    {
        auto& list = g->GetBasicBlock(b)->GetInstructionList();
        for (auto it = list.Begin(); it != list.End(); ++it)
        {
            if ((*it)->IsOutputInstruction())
            {
                a = (*it)->GetRegSource(0, 0);
            }
        }
    }
    ASSERT_LT(a, n);
    SSpillHooks hooks;
    tSTD::CSparseSet<CAllocator> spilled(n);
    spilled.Set(a);
    ASSERT_EQ(d.List()->SpillCode(&hooks.owner, d.Symbols(), d.Interference(), spilled), 1u);
    std::vector<std::string> forms;
    for (unsigned int b = 0; b < g->GetNumBasicBlocks(); ++b)
    {
        CGen4LIRBasicBlock* block = g->GetBasicBlock(b);
        auto& list = block->GetInstructionList();
        for (auto it = list.Begin(); it != list.End(); ++it)
        {
            const CGen4LIRInstruction* in = *it;
            const std::string text = DumpInstruction(*in);
            if (text.find("SCRATCHREG") != std::string::npos)
            {
                forms.push_back(std::to_string(block->GetIfDepth()) + " " +
                                text.substr(0, text.find(' ')));
                EXPECT_EQ(in->GetNoMask(), false) << text;
            }
        }
    }
    std::sort(forms.begin(), forms.end());
    EXPECT_EQ(forms, (std::vector<std::string>{"0 READBLOCKSCRATCHREG_FILL_I",
                                               "1 WRITESCATTEREDSCRATCHREG",
                                               "1 WRITESCATTEREDSCRATCHREG"}));
}

// A spilled flag lives in a register live range of its own between a flag-to-register move
// after the compare and a register-to-flag move into a fresh flag before the use; two
// spilled values written by one program keep their order (the later store first).
TEST(CGen4LIRSpillCodeTest, SpilledFlagsMoveThroughRegisters)
{
    CPassDriver d({CPCmp(GEN4_CPIL_OPCODE_ICMP_I, 4).FlagDst(F(6)).Src(R(1)).Imm(0u),
                   CP(GEN4_CPIL_OPCODE_MOV_I).FlagSrc(F(6)).Dst(R(4)).Imm(0x11u), Out().Src(R(4))},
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
                                 d.Symbols(),
                                 d.List()->GetFunctionByIndex(0)->GetInstructionList()),
              1u);
    EXPECT_EQ(
        DumpInstructions(*block),
        "MOV_I (8) r2 <- #0x11\n"
        "OUT (8) <- r2 {NoMask}\n"
        "WRITEBLOCKSCRATCHREG_SPILL_I (8) <- r0, r2, #0x7 {NoMask, Payload(m1), MrfSrc(2)}\n");
}

// A live range of two registers gets one store and one load of both, at two consecutive
// scratch registers; an instruction writing two spilled values stores the later destination
// first, both directly after it.
TEST(CGen4LIRSpillCodeTest, MultiRegisterValuesAndTwoSpilledDestinations)
{
    {
        SCOPED_TRACE("a pair");
        CPassDriver d({CS(GEN4_CSIL_OPCODE_FMOV, 16).Dst(R(4, 2)).Src(R(0, 2)),
                       OutAt(16).Src(R(4, 2)).Src(R(2, 2))},
                      4, 16, 16);
        ToLiveRanges(d);
        const unsigned int pair = InstructionAt(d, 0)->GetRegDestination(0, 0);
        const unsigned int n = d.Symbols()->GetNumLiveRanges();
        const unsigned int slot = d.Symbols()->GetVirtualScratchBase();
        SSpillHooks hooks(16);
        tSTD::CSparseSet<CAllocator> spilled(n);
        // Colouring puts every member of an uncoloured group into the set.
        spilled.Set(pair);
        spilled.Set(pair + 1);
        ASSERT_EQ(d.List()->SpillCode(&hooks.owner, d.Symbols(), d.Interference(), spilled), 1u);
        // Hand worked: the pair is live range 4 (r[4,5]), the payload pairs r[0,1] and r[2,3];
        // the fill's new live ranges 6, 7 follow the pair's own two numbers. The messages go
        // one register at a time (header and one data register), and the walk from the last
        // instruction up counts the fill first.
        ASSERT_EQ(pair, 4u);
        ASSERT_EQ(n, 6u);
        EXPECT_EQ(DumpInstructions(*Entry(d)),
                  "FMOV (16) r[4,5] <- r[0,1]\n"
                  "WRITEBLOCKSCRATCHREG_SPILL_I (16) <- r0, r[4,5], #0x" +
                      std::to_string(slot) +
                      " {Payload(m1), MrfSrc(2)}\n"
                      "READBLOCKSCRATCHREG_FILL_I (16) r[6,7] <- r0, #0x" +
                      std::to_string(slot) +
                      " {Payload(m1), SpillFill(1), MrfSrc(1)}\n"
                      "OUT (16) <- r[6,7], r[2,3]\n");
        // Two scratch registers: the next one is slot + 2.
        EXPECT_EQ(d.Symbols()->AllocateVirtualScratchRegister(), slot + 2);
        EXPECT_EQ(hooks.owner.GetNumSpillFillScratchSpaceReadWrites(), 2u);
    }
    {
        SCOPED_TRACE("two destinations");
        CPassDriver d({Op("X").Dst(R(4)).Dst(R(5)).Src(R(1)), Out().Src(R(4)).Src(R(5))}, 2, 16);
        ToLiveRanges(d);
        const unsigned int a = InstructionAt(d, 0)->GetRawDestination(0);
        const unsigned int b = InstructionAt(d, 0)->GetRawDestination(1);
        const unsigned int n = d.Symbols()->GetNumLiveRanges();
        const std::string before = Evaluate(d);
        SSpillHooks hooks;
        tSTD::CSparseSet<CAllocator> spilled(n);
        spilled.Set(a);
        spilled.Set(b);
        ASSERT_EQ(d.List()->SpillCode(&hooks.owner, d.Symbols(), d.Interference(), spilled), 1u);
        const std::string dump = DumpInstructions(*Entry(d));
        // X, then the store of b, then that of a; a fill for each before the output.
        const std::string ra = "r" + std::to_string(a), rb = "r" + std::to_string(b);
        const size_t storeB = dump.find("SPILL_I (8) <- r0, " + rb + ",");
        const size_t storeA = dump.find("SPILL_I (8) <- r0, " + ra + ",");
        ASSERT_NE(storeA, std::string::npos) << dump;
        ASSERT_NE(storeB, std::string::npos) << dump;
        EXPECT_LT(dump.find("X (8)"), storeB) << dump;
        EXPECT_LT(storeB, storeA) << dump;
        EXPECT_EQ(hooks.owner.GetNumSpillFillScratchSpaceReadWrites(), 4u) << dump;
        EXPECT_EQ(Evaluate(d), before);
    }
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

// ----- spill-code cleanup -----

namespace
{
Ins Fill(unsigned int first, unsigned int count, unsigned int slot)
{
    return DM(GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_FILL_I, 8)
        .Dst(R(first, count))
        .Src(R(0))
        .Imm(slot);
}

Ins Spill(unsigned int first, unsigned int count, unsigned int slot)
{
    return DM(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_SPILL_I, 8)
        .Src(R(0))
        .Src(R(first, count))
        .Imm(slot);
}

// The spill of the running channels (a block that may run with channels off).
Ins RunningSpill(unsigned int first, unsigned int count, unsigned int slot)
{
    return DM(GEN4_COMMONIL_OPCODE_WRITESCATTEREDSCRATCHREG, 8)
        .Src(R(0))
        .Src(R(first, count))
        .Src(R(first, count))
        .Imm(slot);
}

Ins FlagFill(unsigned int flag, unsigned int reg)
{
    return DM(GEN4_COMMONIL_OPCODE_REGTOFLAG, 8).FlagDst(F(flag)).Src(R(reg));
}

Ins Move(unsigned int destination, unsigned int source, unsigned int count = 1)
{
    return DM(GEN4_COMMONIL_OPCODE_COPYREG, 8).Dst(R(destination, count)).Src(R(source, count));
}

Ins FlagMove(unsigned int destination, unsigned int source)
{
    return DM(GEN4_COMMONIL_OPCODE_COPYFLAG, 8).FlagDst(F(destination)).FlagSrc(F(source));
}

// The main function's block after the cleanup with 2 flags and 16 registers, or the result.
std::string CleanedUp(const std::vector<SFunctionScript>& functions,
                      const std::vector<std::pair<unsigned int, unsigned int>>& calls)
{
    CPassDriver d(functions, calls, 1, 40);
    SSpillHooks hooks;
    const RETVAL result =
        d.Graph(0)->SpillCodeCleanup(&hooks.owner, d.Function(0)->GetInstructionList(), 2, 16);
    return result == 1 ? DumpInstructions(*Entry(d)) : "result " + std::to_string(result);
}

std::string Dumped(const std::vector<Ins>& lir)
{
    CPassDriver d(lir, 1, 40);
    return DumpInstructions(*Entry(d));
}
} // namespace

TEST(CGen4LIRSpillCodeCleanupTest, ReloadsOfHeldValuesBecomeMovesOrGo)
{
    struct SCase
    {
        const char* name;
        std::vector<Ins> before, after;
    };
    const Ins use4 = Out().Src(R(4));
    const SCase cases[] = {
        {"a second fill of the slot into the same register goes",
         {Fill(4, 1, 3), use4, Fill(4, 1, 3), use4},
         {Fill(4, 1, 3), use4, use4}},
        {"a fill of the slot into another register becomes a move",
         {Fill(4, 1, 3), Fill(5, 1, 3), Out().Src(R(4)).Src(R(5))},
         {Fill(4, 1, 3), Move(5, 4), Out().Src(R(4)).Src(R(5))}},
        {"a write of the register in between keeps the fill",
         {Fill(4, 1, 3), CP(GEN4_CPIL_OPCODE_ADD).Dst(R(4)).Src(R(4)).Src(R(4)), use4,
          Fill(4, 1, 3), use4},
         {Fill(4, 1, 3), CP(GEN4_CPIL_OPCODE_ADD).Dst(R(4)).Src(R(4)).Src(R(4)), use4,
          Fill(4, 1, 3), use4}},
        {"a spill makes its registers the slot's only copy",
         {Fill(4, 1, 3), Spill(6, 1, 3), Fill(7, 1, 3), Out().Src(R(4)).Src(R(7))},
         {Fill(4, 1, 3), Spill(6, 1, 3), Move(7, 6), Out().Src(R(4)).Src(R(7))}},
        {"a flag fill from a register another flag holds becomes a flag move; in place it goes",
         {FlagFill(0, 8), FlagFill(1, 8), FlagFill(0, 8), Out().FlagSrc(F(0)).FlagSrc(F(1))},
         {FlagFill(0, 8), FlagMove(1, 0), Out().FlagSrc(F(0)).FlagSrc(F(1))}},
        {"a two-register fill needs two consecutive registers of the slots",
         {Fill(4, 1, 3), Fill(6, 2, 3), Fill(10, 2, 3), Out().Src(R(4)).Src(R(6, 2)).Src(R(10, 2))},
         {Fill(4, 1, 3), Fill(6, 2, 3), Move(10, 6, 2),
          Out().Src(R(4)).Src(R(6, 2)).Src(R(10, 2))}},
        // Register g + j of a group holds slot s + j: r4 holds slot 3 and r5, r6 hold slots
        // 3 and 4, so the later pair fill of slot 3 matches r5, r6, never r4, r5.
        {"register g + j of a group holds slot s + j",
         {Fill(4, 1, 3), Fill(5, 2, 3), Fill(8, 2, 3), Out().Src(R(4)).Src(R(5, 2)).Src(R(8, 2))},
         {Fill(4, 1, 3), Fill(5, 2, 3), Move(8, 5, 2), Out().Src(R(4)).Src(R(5, 2)).Src(R(8, 2))}},
        {"a two-register spill holds both slots",
         {Spill(6, 2, 3), Fill(9, 1, 4), Out().Src(R(9))},
         {Spill(6, 2, 3), Move(9, 7), Out().Src(R(9))}},
        // It changes the slot in its channels only, and its registers count as holding
        // nothing after it.
        {"a spill of the running channels leaves no copy of its slots",
         {Fill(4, 1, 3), RunningSpill(6, 2, 3), Fill(4, 1, 3), Fill(9, 1, 4),
          Out().Src(R(4)).Src(R(9))},
         {Fill(4, 1, 3), RunningSpill(6, 2, 3), Fill(4, 1, 3), Fill(9, 1, 4),
          Out().Src(R(4)).Src(R(9))}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CleanedUp({{0, c.before}}, {}), Dumped(c.after));
    }
}

TEST(CGen4LIRSpillCodeCleanupTest, ACallForgetsEveryCopy)
{
    // The callee may overwrite any register or flag: both reloads after the call stay.
    const std::vector<Ins> main = {Fill(4, 1, 3), FlagFill(0, 8), CallOf(7),
                                   Fill(4, 1, 3), FlagFill(0, 8), Out().Src(R(4)).FlagSrc(F(0))};
    CPassDriver d({{0, main}, {7, Called(7, {Out().Src(R(1))})}}, {{0, 1}}, 1, 40);
    const std::string before = DumpFunction(d, 0);
    SSpillHooks hooks;
    ASSERT_EQ(d.List()->SpillCodeCleanup(&hooks.owner, 2, 16), 1u);
    EXPECT_EQ(DumpFunction(d, 0), before);
}

TEST(CGen4LIRSpillCodeCleanupTest, FailuresAreReportedWithoutALeak)
{
    unsigned int eights = 0;
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CPassDriver d({Fill(4, 1, 3), Fill(5, 1, 3), Out().Src(R(4)).Src(R(5))}, 1, 40);
            SSpillHooks hooks;
            point.Arm();
            const RETVAL result = d.List()->SpillCodeCleanup(&hooks.owner, 2, 16);
            const bool fired = point.Disarm();
            ASSERT_TRUE(result == 1u || (fired && result == 8u)) << point.Step();
            eights += result == 8u ? 1 : 0;
            if (result == 8u)
            {
                // The reload the failing move was for is kept.
                EXPECT_NE(DumpInstructions(*Entry(d)).find("r5 <- r0, #0x3"), std::string::npos);
            }
        });
    EXPECT_GT(eights, 0u);
}
