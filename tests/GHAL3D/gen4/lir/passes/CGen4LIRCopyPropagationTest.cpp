// Tests of SSA copy propagation: chains, phis, outputs and narrow instructions in graphs of one
// and of several blocks, flag copies, copies of phi web values left in place, copies that move
// more than their registers (a replicated source at sixteen channels) left alone, a map that
// loops, the meaning of the pass programs and allocation failure.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
// The graph's copy propagation after its dominance: the pass's result.
RETVAL Propagate(BuiltGraph& b)
{
    EXPECT_EQ(b.result, 1u);
    EXPECT_EQ(b.graph->ComputeDominance(), 1u);
    return b.graph->SSACopyPropagation(b.list.get());
}
} // namespace

TEST(CGen4LIRCopyPropagation, ChainsAndFlagCopies)
{
    BuiltGraph b{
        Copy(11, 10),
        Copy(12, 11),
        CP(GEN4_CPIL_OPCODE_FADD).Dst(R(13)).Src(R(12)).Src(R(14)),
        Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT, GEN4_COMMONIL_OPCODE_COPYFLAG, 8)
            .FlagDst(F(21))
            .FlagSrc(F(20)),
        CP(GEN4_CPIL_OPCODE_FMOV).FlagSrc(F(21)).Dst(R(15)).Src(R(13)),
    };
    ASSERT_EQ(Propagate(b), 1u);
    EXPECT_EQ(b.list.Dump(), "COPYREG (8) r11 <- r10\n"
                             "COPYREG (8) r12 <- r10\n"
                             "FADD (8) r13 <- r10, r14\n"
                             "COPYFLAG (8) f21 <- f20\n"
                             "FMOV (8) r15 <- f20, r13\n");
}

TEST(CGen4LIRCopyPropagation, OutputsAndNarrowInstructionsOnlyInOneBlock)
{
    const std::vector<Ins> body = {Copy(11, 10), Out().Src(R(11)),
                                   CP(GEN4_CPIL_OPCODE_FMOV, 4).Dst(R(12)).Src(R(11)),
                                   CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(13)).Src(R(11))};
    BuiltGraph one(body);
    ASSERT_EQ(Propagate(one), 1u);
    EXPECT_EQ(one.list.Dump(), "COPYREG (8) r11 <- r10\nOUT (8) <- r10\nFMOV (4) r12 <- r10\n"
                               "FMOV (8) r13 <- r10\n");
    std::vector<Ins> split = body;
    split.push_back(If());
    split.push_back(EndIf());
    BuiltGraph two(split);
    ASSERT_EQ(Propagate(two), 1u);
    EXPECT_EQ(two.list.Dump(), "COPYREG (8) r11 <- r10\nOUT (8) <- r11\nFMOV (4) r12 <- r11\n"
                               "FMOV (8) r13 <- r10\nIF_F (8) <- f0\nENDIF (8)\n");
}

TEST(CGen4LIRCopyPropagation, PhisKeepReadingTheCopy)
{
    // The then part copies r10 into r12: the join's phi keeps reading the copy.
    CPassDriver d({CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(10)).Src(R(1)), If(), Copy(12, 10), Else(),
                   CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(12)).Src(R(1)), EndIf(), Out().Src(R(12))},
                  4, 16);
    ASSERT_EQ(d.ToSSA(), 1u);
    ASSERT_EQ(d.List()->SSACopyPropagation(), 1u);
    EXPECT_EQ(DumpFunction(d, 0),
              "entry B0, exit B3\n"
              "B0 (fwd 1, bwd 4) -> B1, B2\n  INITFLAG (0) f4\n  FMOV (8) r5 <- r1\n"
              "  IF_F (8) <- f4\n"
              "B1 (fwd 2, bwd 3, if 1/1) <- B0 -> B2, B3\n  COPYREG (8) r6 <- r5\n  ELSE (8)\n"
              "B2 (fwd 3, bwd 2, if 1/1) <- B0, B1 -> B3\n  FMOV (8) r7 <- r1\n  ENDIF (8)\n"
              "B3 (fwd 4, bwd 1) <- B2, B1 phis: 1\n  PHI (0) r8 <- r7, r6 {PhiOf(12)}\n"
              "  OUT (8) <- r8\n");
}

TEST(CGen4LIRCopyPropagation, CopiesOfPhiWebValuesStay)
{
    // In the loop, r11 copies the counter before it steps and r14 a value no phi reads; both
    // are read after the loop. The reader of r14 reads r13; the reader of r11 keeps reading
    // the copy, since the counter's phi value would be live there with the stepped counter,
    // and a phi web is one live range.
    CPassDriver d({CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(10)).Imm(0u), Loop(), Label(1), Copy(11, 10),
                   CP(GEN4_CPIL_OPCODE_FMUL).Dst(R(13)).Src(R(10)).Src(R(1)), Copy(14, 13),
                   CP(GEN4_CPIL_OPCODE_FADD).Dst(R(10)).Src(R(10)).Src(R(1)),
                   CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE)
                       .FlagDst(F(26))
                       .Src(R(10))
                       .Imm(0u),
                   FlowF(GEN4_COMMONIL_OPCODE_BREAK_F, 26, "xyzw", 8, 2), EndLoop(1), Label(2),
                   CP(GEN4_CPIL_OPCODE_FADD).Dst(R(12)).Src(R(11)).Src(R(14)), Out().Src(R(12))},
                  4, 32);
    d.AddUnwrittenDestinationsAsSources();
    ASSERT_EQ(d.ToSSA(), 1u);
    ASSERT_EQ(d.List()->SSACopyPropagation(), 1u);
    // r5 is the counter's phi value, r6 its copy, r7 the product and r8 its copy.
    const std::string dump = DumpFunction(d, 0);
    EXPECT_NE(dump.find("  COPYREG (8) r6 <- r5\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  FADD (8) r11 <- r6, r7\n"), std::string::npos) << dump;
}

TEST(CGen4LIRCopyPropagation, ReplicatedCopiesAreNotPropagated)
{
    // SIMD reduction's copy: one register replicated into the two registers of a sixteen-
    // channel value. Its readers must keep reading the copy: r10 alone has no register for
    // channels 8-15, and r[10,21] would not be a value.
    BuiltGraph b{
        CS(GEN4_CSIL_OPCODE_FMOV, 8).Dst(R(10)).Src(R(0)),
        Copy(20, 10, 2, 16),
        CS(GEN4_CSIL_OPCODE_FADD, 16).Dst(R(22, 2)).Src(R(20, 2)).Src(R(2, 2)),
        OutAt(16).Src(R(22, 2)),
        If(),
        EndIf(),
    };
    ASSERT_EQ(b.result, 1u);
    b.list[1]->ConvertSourceToReplicateScalar(0, 10, 0);
    CLIREvaluator e(16);
    SetPassInputs(e, 16, 0);
    ASSERT_TRUE(e.Run(*b.graph)) << e.Error();
    const std::string before = e.OutputText();
    ASSERT_EQ(Propagate(b), 1u);
    EXPECT_EQ(DumpInstruction(*b.list[2]), "FADD (16) r[22,23] <- r[20,21], r[2,3]");
    ASSERT_TRUE(e.Run(*b.graph)) << e.Error();
    EXPECT_EQ(e.OutputText(), before);
    // What recording the copy register for register would have left behind.
    b.list[2]->SetRegSource(0, 0, 10);
    ASSERT_TRUE(e.Run(*b.graph)) << e.Error();
    EXPECT_NE(e.OutputText(), before);
    // A copy with fewer sources than destinations in any other way is left as well.
    BuiltGraph c{Copy(20, 10, 2, 16), CS(GEN4_CSIL_OPCODE_FMOV, 16).Dst(R(22, 2)).Src(R(20, 2))};
    ASSERT_EQ(c.result, 1u);
    c.list[0]->SetSourceComponent(0, 1);
    ASSERT_EQ(Propagate(c), 1u);
    EXPECT_EQ(DumpInstruction(*c.list[1]), "FMOV (16) r[22,23] <- r[20,21]");
}

TEST(CGen4LIRCopyPropagation, AMapThatLoopsStillResolves)
{
    CGen4LIRBasicBlock::CReplacementMap map(CGen4LIRBasicBlock::kReplacementMapBuckets);
    ASSERT_TRUE(map.Add(5, 6));
    ASSERT_TRUE(map.Add(6, 5));
    ASSERT_TRUE(map.Add(7, 7));
    const unsigned int five = CGen4LIRBasicBlock::ResolveReplacement(&map, 5);
    EXPECT_TRUE(five == 5 || five == 6);
    EXPECT_EQ(CGen4LIRBasicBlock::ResolveReplacement(&map, 7), 7u);
    EXPECT_EQ(CGen4LIRBasicBlock::ResolveReplacement(&map, 9), 9u);
}

TEST(CGen4LIRCopyPropagation, KeepsMeaningAndFailsCleanly)
{
    // The copies SSA construction does not fold (graphs of several blocks): those of the pass
    // programs, in the loop and across the call, copy phi web values and stay; a copy of a
    // value no phi reads, read on both sides of an if, is propagated.
    const auto propagate = [](CPassDriver& d) { return d.List()->SSACopyPropagation(); };
    ExpectPassKeepsMeaning("copy propagation", propagate, MAPPINGS_REFRESHED);
    const std::vector<SPassProgram> ifElse = {
        {"a copy read on both sides of an if",
         {{0,
           {CP(GEN4_CPIL_OPCODE_FMUL).Dst(R(10)).Src(R(1)).Src(R(2)), Copy(11, 10), If(),
            CP(GEN4_CPIL_OPCODE_FADD).Dst(R(12)).Src(R(11)).Src(R(1)), Else(),
            CP(GEN4_CPIL_OPCODE_FMUL).Dst(R(12)).Src(R(11)).Src(R(3)), EndIf(),
            Out().Src(R(12))}}},
         {},
         8}};
    EXPECT_EQ(ExpectPassKeepsMeaning("copy propagation", propagate, MAPPINGS_REFRESHED, ifElse),
              1u);
    ExpectPassFailsCleanly(propagate);
}
