// Tests of scalar detection and SIMD reduction: the meet rule, the regions of uniform and
// divergent flow control, payload registers, deep nesting, the iteration limit, loops left on
// a divergent condition, the eight-channel forms of copies and ALU instructions with their
// readers and phis, the flag rule, a verification that fails, the meaning of the uniform-value
// programs and allocation failure.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRUniformPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
constexpr unsigned int GT = SHADER_COMPARISON_GT;
constexpr unsigned int GE = SHADER_COMPARISON_GE;
constexpr unsigned int kBottom = CGen4LIRBasicBlock::kNotUniform;

typedef CGen4LIRBasicBlock::CDominatorList CList;

void Fill(CList& list, std::initializer_list<unsigned int> ids)
{
    for (unsigned int id : ids)
    {
        ASSERT_TRUE(list.SetElement(list.GetSize(), id));
    }
}

Ins FAdd(unsigned int destination, unsigned int a, unsigned int b, unsigned int e = 8)
{
    const unsigned int w = e / 8;
    return CS(GEN4_CSIL_OPCODE_FADD, e).Dst(R(destination, w)).Src(R(a, w)).Src(R(b, w));
}

Ins MovI(unsigned int destination, uint32_t value, unsigned int e = 8)
{
    return CS(GEN4_CSIL_OPCODE_MOV_I, e).Dst(R(destination, e / 8)).Imm(value);
}

RETVAL Detect(CPassDriver& d)
{
    return d.List()->DetectScalars(d.Table(), d.Symbols());
}

RETVAL DetectAndReduce(CPassDriver& d)
{
    RETVAL result = Detect(d);
    if (result == 1)
    {
        result = d.List()->DoSimdReduction(d.Table());
    }
    // The next dataflow step removes what the rewrite marked dead.
    return result == 1 ? d.List()->RemoveDeadInstructions() : result;
}
} // namespace

TEST(CGen4LIRScalarDetection, Meet)
{
    CList list;
    Fill(list, {7, 5, 2, 0});
    EXPECT_EQ(CGen4LIRBasicBlock::meet(5, 5, list), 5u);
    EXPECT_EQ(CGen4LIRBasicBlock::meet(2, 5, list), 5u);
    EXPECT_EQ(CGen4LIRBasicBlock::meet(5, 2, list), 5u);
    EXPECT_EQ(CGen4LIRBasicBlock::meet(0, 7, list), 7u);
    EXPECT_EQ(CGen4LIRBasicBlock::meet(2, 9, list), kBottom);
    CList empty;
    EXPECT_EQ(CGen4LIRBasicBlock::meet(2, 5, empty), kBottom);
    EXPECT_EQ(CGen4LIRBasicBlock::meet(3, 3, empty), 3u);
}

TEST(CGen4LIRScalarDetection, RegionsOfUniformAndDivergentFlow)
{
    // r1 differs from channel to channel, r4 is a constant register, r0 the thread header.
    CPassDriver d({MovI(8, 1), FAdd(9, 8, 1), FAdd(10, 8, 4), FAdd(11, 8, 0),
                   CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT).FlagDst(F(12)).Src(R(1)).Imm(0u),
                   FlowF(GEN4_COMMONIL_OPCODE_IF_F, 12, "xyzw"), FAdd(13, 8, 10), Else(),
                   MovI(13, 2), EndIf(), FAdd(14, 10, 8),
                   Out().Src(R(9)).Src(R(11)).Src(R(13)).Src(R(14))},
                  8, 16);
    d.Symbols()->SetConstantRegister(0, 4);
    ASSERT_EQ(d.ToSSA(), 1u);
    ASSERT_EQ(Detect(d), 1u);
    // Uniform values are candidates (Simd(1)); in the two sides of the divergent if they are
    // uniform in their own block's region only; the join keeps the entry's region.
    EXPECT_EQ(DumpFunction(d, 0), "entry B0, exit B3\n"
                                  "B0 (fwd 1, bwd 4) -> B1, B2\n"
                                  "  MOV_I (8) r8 <- #0x1 {Simd(1)}\n"
                                  "  FADD (8) r9 <- r8, r1 {Scalar(0xFFFFFFFF)}\n"
                                  "  FADD (8) r10 <- r8, r4 {Simd(1)}\n"
                                  "  FADD (8) r11 <- r8, r0 {Simd(1)}\n"
                                  "  FCMP_I (8) f12 <- r1, #0x0 {gt, Scalar(0xFFFFFFFF)}\n"
                                  "  IF_F (8) <- f12 {Scalar(0xFFFFFFFF)}\n"
                                  "B1 (fwd 2, bwd 3, if 1/1) <- B0 -> B2, B3\n"
                                  "  FADD (8) r13 <- r8, r10 {Scalar(0x1)}\n"
                                  "  ELSE (8) {Scalar(0x1)}\n"
                                  "B2 (fwd 3, bwd 2, if 1/1) <- B0, B1 -> B3\n"
                                  "  MOV_I (8) r14 <- #0x2 {Scalar(0x2)}\n"
                                  "  ENDIF (8) {Scalar(0x2)}\n"
                                  "B3 (fwd 4, bwd 1) <- B2, B1 phis: 1\n"
                                  "  PHI (0) r15 <- r14, r13 {PhiOf(13), Scalar(0xFFFFFFFF)}\n"
                                  "  FADD (8) r16 <- r10, r8 {Simd(1)}\n"
                                  "  OUT (8) <- r9, r11, r15, r16 {Scalar(0xFFFFFFFF)}\n");
    // The payload step left the payload registers without a definition.
    for (unsigned int n = 1; n < 8; ++n)
    {
        EXPECT_EQ(d.Table()->GetRegDefInstMapping(n), nullptr);
    }
}

TEST(CGen4LIRScalarDetection, BlocksNestedTooDeeplyStartRegions)
{
    // Uniform ifs nested `depth` deep around one sum of uniform values: the block below the
    // twelfth if returns not-uniform, so the then part of a thirteenth starts its own region.
    for (unsigned int depth : {12u, 13u})
    {
        SCOPED_TRACE(depth);
        std::vector<Ins> lir{MovI(8, 1),
                             CSCmp(GEN4_CSIL_OPCODE_ICMP_I, GT).FlagDst(F(9)).Src(R(8)).Imm(0u)};
        for (unsigned int i = 0; i < depth; ++i)
        {
            lir.push_back(FlowF(GEN4_COMMONIL_OPCODE_IF_F, 9, "xyzw"));
        }
        lir.push_back(FAdd(10, 8, 8));
        for (unsigned int i = 0; i < depth; ++i)
        {
            lir.push_back(EndIf());
        }
        lir.push_back(Out().Src(R(10)).Src(R(1)));
        CPassDriver d(lir, 8, 16);
        ASSERT_EQ(d.ToSSA(), 1u);
        ASSERT_EQ(Detect(d), 1u);
        const std::vector<std::string> sum = Lines(d, "FADD");
        ASSERT_EQ(sum.size(), 1u);
        EXPECT_EQ(sum[0], depth == 12 ? "FADD (8) r11 <- r9, r9 {Simd(1)}"
                                      : "FADD (8) r11 <- r9, r9 {Scalar(0xD)}");
    }
}

TEST(CGen4LIRScalarDetection, TheTwelfthIterationFails)
{
    // A loop that hands a value read from the varying r1 down a chain of copies. The sum of
    // r1 is not uniform from the payload step on; each iteration carries that one link down
    // the chain (the loop head's phi of a value and the copy that reads it), so a chain of n
    // links changes last in iteration n (counted from 0): ten links settle in the eleventh
    // iteration, eleven reach the twelfth.
    for (unsigned int length : {10u, 11u})
    {
        SCOPED_TRACE(length);
        std::vector<Ins> lir{MovI(8, 0), MovI(9, 1)};
        for (unsigned int k = 0; k <= length; ++k)
        {
            lir.push_back(MovI(20 + k, 0));
        }
        lir.push_back(Loop());
        lir.push_back(Label(1));
        for (unsigned int k = 0; k < length; ++k)
        {
            lir.push_back(Copy(20 + k, 21 + k));
        }
        lir.push_back(FAdd(20 + length, 1, 1));
        lir.push_back(CS(GEN4_CSIL_OPCODE_ADD).Dst(R(8)).Src(R(8)).Src(R(9)));
        lir.push_back(CSCmp(GEN4_CSIL_OPCODE_ICMP_I, GE).FlagDst(F(10)).Src(R(8)).Imm(4u));
        lir.push_back(FlowF(GEN4_COMMONIL_OPCODE_BREAK_F, 10, "xyzw", 8, 2));
        lir.push_back(EndLoop(1));
        lir.push_back(Label(2));
        lir.push_back(Out().Src(R(20)).Src(R(1)));
        CPassDriver d(lir, 8, 40);
        ASSERT_EQ(d.ToSSA(), 1u);
        EXPECT_EQ(Detect(d), length == 10 ? 1u : 0u);
    }
}

TEST(CGen4LIRScalarDetection, ALoopLeftOnADivergentConditionIsARegionOfItsOwn)
{
    // The count of a loop every channel leaves together is uniform over the thread; the count
    // of one the channels leave at different iterations is not, in the loop or after it.
    for (unsigned int limit : {4u, 1u})
    {
        SCOPED_TRACE(limit == 4 ? "uniform" : "divergent");
        CPassDriver d({MovI(8, 0), MovI(9, 1), Loop(), Label(1),
                       CS(GEN4_CSIL_OPCODE_ADD).Dst(R(8)).Src(R(8)).Src(R(9)),
                       CSCmp(GEN4_CSIL_OPCODE_ICMP, GE).FlagDst(F(10)).Src(R(8)).Src(R(limit)),
                       FlowF(GEN4_COMMONIL_OPCODE_BREAK_F, 10, "xyzw", 8, 2), EndLoop(1), Label(2),
                       Copy(11, 8), FAdd(12, 11, 1), Out().Src(R(12))},
                      8, 16);
        d.Symbols()->SetConstantRegister(0, 4);
        ASSERT_EQ(d.ToSSA(), 1u);
        ASSERT_EQ(Detect(d), 1u);
        const std::vector<std::string> count = Lines(d, "ADD");
        const std::vector<std::string> after = Lines(d, "COPYREG");
        ASSERT_EQ(count.size(), 1u);
        ASSERT_EQ(after.size(), 1u);
        if (limit == 4)
        {
            EXPECT_EQ(count[0], "ADD (8) r11 <- r10, r9 {Simd(1)}");
            EXPECT_EQ(after[0], "COPYREG (8) r13 <- r11 {Simd(1)}");
        }
        else
        {
            // The head, B1, is a region of its own.
            EXPECT_EQ(count[0], "ADD (8) r11 <- r10, r9 {Scalar(0x1)}");
            EXPECT_EQ(after[0], "COPYREG (8) r13 <- r11 {Scalar(0x1)}");
        }
    }
}

TEST(CGen4LIRScalarDetection, NoMaskOnEveryThreadUniformInstruction)
{
    CPassDriver d({MovI(8, 1), FAdd(9, 8, 1), FAdd(10, 8, 8), Out().Src(R(9)).Src(R(10))}, 8, 16);
    ASSERT_EQ(d.ToSSA(), 1u);
    ASSERT_EQ(Detect(d), 1u);
    ASSERT_EQ(d.Graph(0)->MarkScalarInstructionsNomask(), 1u);
    EXPECT_EQ(Lines(d), (std::vector<std::string>{
                            "MOV_I (8) r8 <- #0x1 {NoMask, Simd(1)}",
                            "FADD (8) r9 <- r8, r1 {Scalar(0xFFFFFFFF)}",
                            "FADD (8) r10 <- r8, r8 {NoMask, Simd(1)}",
                            "OUT (8) <- r9, r10 {Scalar(0xFFFFFFFF)}",
                        }));
}

TEST(CGen4LIRScalarDetection, EmptyGraphs)
{
    BuiltGraph b;
    b.Build();
    ASSERT_EQ(b.result, 1u);
    CGen4SSAMappingTable* table = nullptr;
    ASSERT_EQ(CGen4SSAMappingTable::Create(table), 1u);
    CGen4ShaderSymbolTable symbols(1, 0, 0, 0, 0);
    ASSERT_EQ(symbols.Initialize(), 1u);
    EXPECT_EQ(b.graph->DetectScalars(table, &symbols), 1u);
    EXPECT_EQ(b.graph->DoSimdReduction(table, b.list.get()), 1u);
    CGen4SSAMappingTable::Delete(table);
}

TEST(CGen4LIRSimdReduction, SixteenChannelCopiesAndTheirReaders)
{
    // A copy of a constant register: eight channels replicating channel 0, no channel mask,
    // state 4; its reader reads channel 0 of it replicated. The if keeps SSA construction
    // from folding the copy away.
    CPassDriver d({Copy(8, 4, 2, 16), FAdd(10, 8, 0, 16), OutAt(16).Src(R(10, 2)),
                   CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT, 16).FlagDst(F(12)).Src(R(4, 2)).Imm(0u),
                   FlowF(GEN4_COMMONIL_OPCODE_IF_F, 12, "xyzw", 16),
                   Flow(GEN4_COMMONIL_OPCODE_ENDIF, 16)},
                  8, 16, 16);
    d.Symbols()->SetConstantRegister(0, 4);
    d.Symbols()->SetConstantRegister(1, 5);
    ASSERT_EQ(d.ToSSA(), 1u);
    ASSERT_EQ(DetectAndReduce(d), 1u);
    EXPECT_EQ(Lines(d, "COPYREG"),
              std::vector<std::string>{"COPYREG (8) r8 <- scalar(r4.x) {NoMask, Simd(4)}"});
    EXPECT_EQ(Lines(d, "FADD"),
              std::vector<std::string>{"FADD (16) r[10,11] <- scalar(r8.x), r[0,1] "
                                       "{Scalar(0xFFFFFFFF), Simd(2)}"});
}

TEST(CGen4LIRSimdReduction, PhisOfReducedValuesAreReduced)
{
    // Both sides of a uniform if compute reducible values: the join's phi of the first
    // registers becomes reduced and is read replicated; the phi of the second registers,
    // which nothing writes any more, goes.
    CPassDriver d({MovI(8, FloatBits(2.0f), 16),
                   CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT, 16).FlagDst(F(10)).Src(R(8, 2)).Imm(0u),
                   FlowF(GEN4_COMMONIL_OPCODE_IF_F, 10, "xyzw", 16), Copy(11, 8, 2, 16),
                   Flow(GEN4_COMMONIL_OPCODE_ELSE, 16), FAdd(11, 8, 8, 16),
                   Flow(GEN4_COMMONIL_OPCODE_ENDIF, 16), FAdd(13, 11, 0, 16),
                   OutAt(16).Src(R(13, 2))},
                  8, 16, 16);
    ASSERT_EQ(d.ToSSA(), 1u);
    ASSERT_EQ(DetectAndReduce(d), 1u);
    EXPECT_EQ(Lines(d, "PHI"), std::vector<std::string>{"PHI (0) r15 <- scalar(r13.x), "
                                                        "scalar(r11.x) {PhiOf(11), Simd(4)}"});
    EXPECT_EQ(Lines(d, "FADD"),
              (std::vector<std::string>{
                  "FADD (8) r13 <- scalar(r8.x), scalar(r8.x) {NoMask, Simd(4)}",
                  "FADD (16) r[17,18] <- scalar(r15.x), r[0,1] {Scalar(0xFFFFFFFF), Simd(2)}"}));
}

TEST(CGen4LIRSimdReduction, WhatReadsAFlagOrANonReducibleValueStaysWide)
{
    // A select on a uniform flag: the comparison that writes the flag runs at sixteen
    // channels under the channel mask, so eight channels without the mask would read bits
    // it never wrote. A uniform if whose other side is not reducible (a replicate): its phi
    // would merge a reduced value with a wide one, and so stays wide with both sides.
    CPassDriver d(
        {MovI(8, FloatBits(2.0f), 16),
         CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT, 16).FlagDst(F(10)).Src(R(8, 2)).Imm(0u),
         CS(GEN4_CSIL_OPCODE_FSEL, 16).FlagSrc(F(10)).Dst(R(11, 2)).Src(R(8, 2)).Src(R(4, 2)),
         FAdd(13, 11, 0, 16), FlowF(GEN4_COMMONIL_OPCODE_IF_F, 10, "xyzw", 16), Copy(15, 8, 2, 16),
         Flow(GEN4_COMMONIL_OPCODE_ELSE, 16),
         Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT,
             GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, 16)
             .Dst(R(15, 2))
             .Src(R(6)),
         Flow(GEN4_COMMONIL_OPCODE_ENDIF, 16), FAdd(17, 15, 0, 16),
         OutAt(16).Src(R(13, 2)).Src(R(17, 2))},
        8, 16, 16);
    for (unsigned int i = 0; i < 4; ++i)
    {
        d.Symbols()->SetConstantRegister(i, 4 + i);
    }
    ASSERT_EQ(d.ToSSA(), 1u);
    ASSERT_EQ(DetectAndReduce(d), 1u);
    EXPECT_EQ(Lines(d, "MOV_I"),
              std::vector<std::string>{"MOV_I (16) r[8,9] <- #0x40000000 {Simd(2)}"});
    EXPECT_EQ(Lines(d, "FSEL"),
              std::vector<std::string>{"FSEL (16) r[11,12] <- f10, r[8,9], r[4,5] {Simd(1)}"});
    EXPECT_EQ(Lines(d, "COPYREG"),
              std::vector<std::string>{"COPYREG (16) r[15,16] <- r[8,9] {Simd(2)}"});
    EXPECT_EQ(Lines(d, "PHI").size(), 2u);
}

TEST(CGen4LIRSimdReduction, AVerificationThatFailsRewritesNothing)
{
    // The instruction in the then part that cannot read a reduced value (a predicated move)
    // reads a value whose number is above its own destination's, so the walk looks for its
    // definition in the later blocks, and it stands in an earlier one.
    BuiltGraph b{
        Copy(30, 2, 2, 16),
        CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT, 16).FlagDst(F(20)).Src(R(2, 2)).Imm(0u),
        FlowF(GEN4_COMMONIL_OPCODE_IF_F, 20, "xyzw", 16),
        CS(GEN4_CSIL_OPCODE_FMOV, 16).FlagSrc(F(20)).Dst(R(10, 2)).Src(R(30, 2)),
        Flow(GEN4_COMMONIL_OPCODE_ENDIF, 16),
        OutAt(16).Src(R(10, 2)),
    };
    ASSERT_EQ(b.result, 1u);
    CGen4SSAMappingTable* table = nullptr;
    ASSERT_EQ(CGen4SSAMappingTable::Create(table), 1u);
    for (unsigned int i = 0; i < b.list.size(); ++i)
    {
        ASSERT_EQ(b.list[i]->RestoreSSAMappings(table), 1u);
    }
    b.list[0]->SetSimdReducible(1);
    const std::string before = b.list.Dump();
    EXPECT_EQ(b.graph->DoSimdReduction(table, b.list.get()), 0u);
    EXPECT_EQ(b.list.size(), 6u);
    EXPECT_EQ(DumpInstruction(*b.list[0]), "COPYREG (16) r[30,31] <- r[2,3] {Simd(3)}");
    CGen4SSAMappingTable::Delete(table);
}

TEST(CGen4LIRSimdReduction, KeepsMeaningAtEightSixteenAndThirtyTwoChannels)
{
    // The rewrite changes the programs at sixteen and thirty-two channels; at eight there is
    // nothing to reduce.
    EXPECT_GE(ExpectPassKeepsMeaning("SIMD reduction", DetectAndReduce, MAPPINGS_KEPT,
                                     UniformPassPrograms()),
              4u);
}

TEST(CGen4LIRScalarDetection, AllocationFailure)
{
    ExpectPassFailsCleanly(Detect, UniformPassPrograms());
    ExpectPassFailsCleanly([](CPassDriver& d) { return d.List()->DoSimdReduction(d.Table()); },
                           UniformPassPrograms(), Detect);
}
