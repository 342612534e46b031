// Tests of replicate and float-move folding: the readers that read a replicate's source
// replicated and those left alone, a reader in another function, the float moves that fold and
// those that never do, folds across blocks in a graph that ends in a loop, meaning, and
// allocation failure.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRUniformPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
constexpr unsigned int GT = SHADER_COMPARISON_GT;

RETVAL Replicates(CPassDriver& d)
{
    return d.List()->OptimizeReplicateInstructions(d.Symbols()->GetNumValues());
}

RETVAL Fmovs(CPassDriver& d)
{
    return d.List()->OptimizeFmov(d.Symbols()->GetNumValues());
}

// The main function's instructions after the pass, on the program in SSA form (payload 0-7).
std::vector<std::string> After(RETVAL (*pass)(CPassDriver&), std::vector<Ins> lir,
                               unsigned int e = 8)
{
    CPassDriver d(std::move(lir), 8, 40, e);
    EXPECT_EQ(d.ToSSA(), 1u);
    EXPECT_EQ(pass(d), 1u);
    return Lines(d);
}

// The main function's instructions after replicate folding, on the program as decomposed
// (folding needs no SSA form; a copy stays a copy).
std::vector<std::string> Replicated(std::vector<Ins> lir, unsigned int e)
{
    CPassDriver d(std::move(lir), 8, 40, e);
    EXPECT_EQ(d.Created(), 1u);
    EXPECT_EQ(d.List()->OptimizeReplicateInstructions(d.RegisterCount()), 1u);
    return Lines(d);
}

// The sum r8 = r0 + r1, the move, and an output of what the move wrote.
std::vector<std::string> MoveOfASum(Ins move)
{
    return After(Fmovs, {CS(GEN4_CSIL_OPCODE_FADD).Dst(R(8)).Src(R(0)).Src(R(1)),
                         CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT).FlagDst(F(12)).Src(R(1)).Imm(0u),
                         move.Dst(R(9)).Src(R(8)), Out().Src(R(9))});
}
} // namespace

TEST(CGen4LIRReplicateFolding, ReadersReadTheReplicatesSource)
{
    // A sum reading a two-register value whose first register a replicate wrote: one register,
    // the replicate's source replicated with its component. A copy reads the replicate as it
    // was, and so the replicate stays.
    EXPECT_EQ(
        Replicated(
            {DM(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, 16).Dst(R(8, 2)).Src(R(4).Component(2)),
             CS(GEN4_CSIL_OPCODE_FADD, 16).Dst(R(10, 2)).Src(R(8, 2)).Src(R(0, 2)),
             Copy(12, 8, 2, 16), OutAt(16).Src(R(10, 2)).Src(R(12, 2))},
            16),
        (std::vector<std::string>{
            "REPLICATECOMPONENT (16) r[8,9] <- r4 {Component(2)}",
            "FADD (16) r[10,11] <- scalar(r4.z), r[0,1]",
            "COPYREG (16) r[12,13] <- r[8,9]",
            "OUT (16) <- r[10,11], r[12,13]",
        }));
    // A replicated vector; a predicate source, which carries the channels a partial write
    // leaves alone, and a phi (of the replicate and the init of the path without it) are left
    // alone.
    EXPECT_EQ(
        After(Replicates,
              {DM(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, 8).Dst(R(8)).Src(R(4).Component(1)),
               DM(GEN4_COMMONIL_OPCODE_REPLICATEVECTOR, 8).Dst(R(9)).Src(R(5).Component(4)),
               CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(8)).Src(R(9)),
               CP(GEN4_CPIL_OPCODE_FADD)
                   .Dst(R(11).Mask("x"))
                   .Src(R(1))
                   .Src(R(2))
                   .PredSrc(R(8).Mask("yzw")),
               CPCmp(GEN4_CPIL_OPCODE_FCMP_I, GT).FlagDst(F(12)).Src(R(1)).Imm(0u),
               FlowF(GEN4_COMMONIL_OPCODE_IF_F, 12, "xyzw"),
               DM(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, 8).Dst(R(13)).Src(R(6).Component(3)),
               Flow(GEN4_COMMONIL_OPCODE_ENDIF),
               CP(GEN4_CPIL_OPCODE_FADD).Dst(R(14)).Src(R(13)).Src(R(1)),
               Out().Src(R(10)).Src(R(11)).Src(R(14))}),
        (std::vector<std::string>{
            "INIT (0) r8",
            "REPLICATECOMPONENT (8) r9 <- r4 {Component(1)}",
            "REPLICATEVECTOR (8) r10 <- r5 {Component(4)}",
            "FADD (8) r11 <- scalar(r4.y), vector(r5.4)",
            "FADD (8) r12.x <- r1, r2, pred r9.yzw",
            "FCMP_I (8) f13 <- r1, #0x0 {gt}",
            "IF_F (8) <- f13",
            "REPLICATECOMPONENT (8) r14 <- r6 {Component(3)}",
            "ENDIF (8)",
            "PHI (0) r15 <- r14, r8 {PhiOf(13)}",
            "FADD (8) r16 <- r15, r1",
            "OUT (8) <- r11, r12, r16",
        }));
}

TEST(CGen4LIRReplicateFolding, InstructionsThatMoveTheirDataWholeAreLeftAlone)
{
    // Scratch writes (one per form) and REGTOFLAG read their data register with no region or
    // component: folded, each channel would store its own lanes of the replicate's source.
    // The sum beside them still reads the source replicated.
    const std::vector<std::string> lines = Replicated(
        {DM(GEN4_COMMONIL_OPCODE_REPLICATEVECTOR, 8).Dst(R(8)).Src(R(4).Component(4)),
         DM(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I, 8).Src(R(0)).Src(R(8)).Imm(2u),
         DM(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG, 8).Src(R(0)).Src(R(8)).Src(R(1)),
         DM(GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG_I, 8).Src(R(0)).Src(R(8)).Imm(3u),
         DM(GEN4_COMMONIL_OPCODE_WRITESCATTEREDSCRATCHREG, 8).Src(R(0)).Src(R(1)).Src(R(8)).Imm(3u),
         DM(GEN4_COMMONIL_OPCODE_REGTOFLAG, 8).FlagDst(F(12)).Src(R(8)),
         CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(8)).Src(R(1)), Out().Src(R(10))},
        8);
    for (const std::string& line : lines)
    {
        if (line.find("SCRATCHREG") != std::string::npos ||
            line.find("REGTOFLAG") != std::string::npos)
        {
            EXPECT_EQ(line.find("vector("), std::string::npos) << line;
            EXPECT_NE(line.find("r8"), std::string::npos) << line;
        }
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "FADD (8) r10 <- vector(r4.4), r1"),
              lines.end())
        << ::testing::PrintToString(lines);
}

TEST(CGen4LIRReplicateFolding, AReaderInAnotherFunction)
{
    // Function 7 replicates; main, after calling it, reads the replicate's register directly
    // (here set by hand: SSA construction hands values out of a function through a copy).
    CPassDriver d(
        {{0,
          {CallOf(7), CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(8)).Src(R(1)), Out().Src(R(10))}},
         {7,
          Called(
              7,
              {DM(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, 8).Dst(R(8)).Src(R(4).Component(1))})}},
        {{0, 1}}, 8, 40);
    ASSERT_EQ(d.ToSSA(), 1u);
    CGen4LIRInstruction* sum = nullptr;
    unsigned int replicated = 0;
    for (unsigned int f = 0; f < 2; ++f)
    {
        auto& instructions = d.Graph(f)->GetBasicBlock(0)->GetInstructionList();
        for (auto it = instructions.Begin(); it != instructions.End(); ++it)
        {
            sum = (*it)->IsOutputInstruction() || f != 0 || (*it)->GetNumRegSources() != 2 ? sum
                                                                                           : *it;
            replicated = (*it)->IsReplicateComponentInstruction() ? (*it)->GetRegDestination(0, 0)
                                                                  : replicated;
        }
    }
    ASSERT_NE(sum, nullptr);
    ASSERT_NE(replicated, 0u);
    sum->SetRegSource(0, 0, replicated);
    ASSERT_EQ(Replicates(d), 1u);
    EXPECT_EQ(DumpInstruction(*sum), "FADD (8) r10 <- scalar(r4.y), r1");
}

TEST(CGen4LIRFmovFolding, FoldsIntoTheSum)
{
    // The sum saturates itself and the output reads it (the unread comparison went with SSA
    // construction's dataflow step).
    EXPECT_EQ(MoveOfASum(CS(GEN4_CSIL_OPCODE_FMOV).Sat()), (std::vector<std::string>{
                                                               "FADD (8) r8 <- r0, r1 {Sat0}",
                                                               "FMOV (8) r9 <- r8 {Sat0}",
                                                               "OUT (8) <- r8",
                                                           }));
}

TEST(CGen4LIRFmovFolding, MovesThatNeverFold)
{
    const struct
    {
        const char* name;
        Ins move;
    } moves[] = {
        {"negated", CS(GEN4_CSIL_OPCODE_FMOV).Sat().Neg(0)},
        {"absolute", CS(GEN4_CSIL_OPCODE_FMOV).Sat().Abs(0)},
        {"not saturating", CS(GEN4_CSIL_OPCODE_FMOV)},
        {"predicated", CS(GEN4_CSIL_OPCODE_FMOV).Sat().FlagSrc(F(12))},
        {"to a message register", CS(GEN4_CSIL_OPCODE_FMOV).Sat().MrfDst(3)},
        {"another operation", CS(GEN4_CSIL_OPCODE_FEXP2).Sat()},
    };
    for (const auto& m : moves)
    {
        SCOPED_TRACE(m.name);
        const std::vector<std::string> lines = MoveOfASum(m.move);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), "FADD (8) r8 <- r0, r1");
        EXPECT_EQ(lines.back().compare(0, 3, "OUT"), 0);
        EXPECT_NE(lines.back(), "OUT (8) <- r8");
    }
}

TEST(CGen4LIRFmovFolding, WhatTheMoveCannotFoldInto)
{
    // Another reader of the sum in the block; a sixteen-channel sum of which the move reads
    // only the first register; a predicated sum; a channel-parallel sum.
    const std::vector<std::vector<Ins>> programs = {
        {CS(GEN4_CSIL_OPCODE_FADD).Dst(R(8)).Src(R(0)).Src(R(1)), Fmov(9, 8, 8),
         CS(GEN4_CSIL_OPCODE_FMUL).Dst(R(10)).Src(R(8)).Src(R(1)), Out().Src(R(9)).Src(R(10))},
        {CS(GEN4_CSIL_OPCODE_FADD, 16).Dst(R(8, 2)).Src(R(0, 2)).Src(R(2, 2)), Fmov(10, 8, 8),
         Out().Src(R(10))},
        {CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT).FlagDst(F(12)).Src(R(1)).Imm(0u),
         CS(GEN4_CSIL_OPCODE_FADD).FlagSrc(F(12)).Dst(R(8)).Src(R(0)).Src(R(1)), Fmov(9, 8, 8),
         Out().Src(R(9))},
        {CP(GEN4_CPIL_OPCODE_FADD).Dst(R(8)).Src(R(0)).Src(R(1)), Fmov(9, 8, 8), Out().Src(R(9))},
    };
    for (const std::vector<Ins>& lir : programs)
    {
        CPassDriver d(lir, 8, 40);
        ASSERT_EQ(d.ToSSA(), 1u);
        const std::vector<std::string> before = Lines(d);
        ASSERT_EQ(Fmovs(d), 1u);
        EXPECT_EQ(Lines(d), before);
    }
}

TEST(CGen4LIRFmovFolding, TwoMovesOfOneRegisterAndASumThatSaturatesAlready)
{
    // The later move is the one recorded: its reader reads the sum, now saturating; the
    // earlier one reads the saturated sum, which is the same value.
    EXPECT_EQ(After(Fmovs, {CS(GEN4_CSIL_OPCODE_FADD).Dst(R(8)).Src(R(0)).Src(R(1)), Fmov(9, 8, 8),
                            Fmov(10, 8, 8), Out().Src(R(9)).Src(R(10))}),
              (std::vector<std::string>{
                  "FADD (8) r8 <- r0, r1 {Sat0}",
                  "FMOV (8) r9 <- r8 {Sat0}",
                  "FMOV (8) r10 <- r8 {Sat0}",
                  "OUT (8) <- r9, r8",
              }));
    EXPECT_EQ(After(Fmovs, {CS(GEN4_CSIL_OPCODE_FADD).Dst(R(8)).Src(R(0)).Src(R(1)).Sat(),
                            Fmov(9, 8, 8), Out().Src(R(9))}),
              (std::vector<std::string>{
                  "FADD (8) r8 <- r0, r1 {Sat0}",
                  "FMOV (8) r9 <- r8 {Sat0}",
                  "OUT (8) <- r8",
              }));
}

TEST(CGen4LIRFmovFolding, EveryBlockOfAGraphThatEndsInALoop)
{
    // The last block holds the loop end. The move in the first block folds; the move in the
    // then part does not, as the join reads its source unsaturated; nor does the move in the
    // loop, as the block before it reads its source unsaturated.
    std::vector<SPassProgram> programs;
    for (const SPassProgram& program : UniformPassPrograms())
    {
        if (std::string(program.name).find("saturating moves") == 0)
        {
            programs.push_back(program);
        }
    }
    ASSERT_EQ(programs.size(), 1u);
    std::unique_ptr<CPassDriver> d = MakeDriver(programs[0]);
    ASSERT_EQ(d->ToSSA(), 1u);
    ASSERT_TRUE(
        d->Graph(0)->GetBasicBlock(d->Graph(0)->GetNumBasicBlocks() - 1)->HasEndLoopInstruction());
    ASSERT_EQ(Fmovs(*d), 1u);
    EXPECT_EQ(Lines(*d, "FADD"), (std::vector<std::string>{
                                     "FADD (8) r8 <- r0, r1 {Sat0}",
                                     "FADD (8) r11 <- r1, r1",
                                     "FADD (8) r16 <- r10, r15",
                                 }));
    EXPECT_EQ(Lines(*d, "FMUL"), (std::vector<std::string>{
                                     "FMUL (8) r10 <- r0, r1",
                                     "FMUL (8) r17 <- r11, r1",
                                 }));
    EXPECT_EQ(Lines(*d, "OUT"), std::vector<std::string>{"OUT (8) <- r8, r16, r17, r22, r21"});
}

TEST(CGen4LIRReplicateFmov, NothingToFold)
{
    const std::vector<Ins> plain = {CS(GEN4_CSIL_OPCODE_FADD).Dst(R(8)).Src(R(0)).Src(R(1)),
                                    Copy(9, 8), Out().Src(R(9))};
    for (RETVAL (*pass)(CPassDriver&) : {Replicates, Fmovs})
    {
        CPassDriver d(plain, 8, 40);
        ASSERT_EQ(d.ToSSA(), 1u);
        const std::string before = DumpFunction(d, 0);
        EXPECT_EQ(pass(d), 1u);
        EXPECT_EQ(DumpFunction(d, 0), before);
    }
}

TEST(CGen4LIRReplicateFmov, KeepsMeaning)
{
    // Neither pass updates the mapping table; the next dataflow step refreshes it.
    EXPECT_GE(ExpectPassKeepsMeaning("replicate folding", Replicates, MAPPINGS_REFRESHED,
                                     UniformPassPrograms()),
              3u);
    EXPECT_GE(ExpectPassKeepsMeaning("float-move folding", Fmovs, MAPPINGS_REFRESHED,
                                     UniformPassPrograms()),
              1u);
}

TEST(CGen4LIRReplicateFmov, AllocationFailure)
{
    ExpectPassFailsCleanly(Replicates, UniformPassPrograms());
    ExpectPassFailsCleanly(Fmovs, UniformPassPrograms());
}
