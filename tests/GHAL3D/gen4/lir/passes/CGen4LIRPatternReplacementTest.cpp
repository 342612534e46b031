// Tests of pattern replacement on SSA programs of the mini driver: the power patterns of both
// families (through copies and past instructions that write none of the channels read), the
// select of a mask ANDed with a constant, the bypass of a mask's comparison with 0, and every
// case that must be left alone (modifiers, swizzles, saturate and predicates in the chain, an
// inverted mask move, a previous value that is not 0, another comparison), each run on the
// evaluator before and after the pass; the meaning of the pass programs and allocation failure.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
constexpr unsigned int NE = SHADER_COMPARISON_NE;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// The program in SSA form through the pass: its instructions block after block afterwards,
// and its outputs on the pass inputs before and after.
struct SReplaced
{
    std::string lines;
    std::string before;
    std::string after;
};

SReplaced Replace(const std::vector<Ins>& main, unsigned int executionSize = 8,
                  void (*adjust)(CPassDriver&) = nullptr)
{
    SReplaced r;
    CPassDriver d(main, 4, 40, executionSize);
    d.AddUnwrittenDestinationsAsSources();
    if (d.ToSSA() != 1)
    {
        ADD_FAILURE() << "no SSA form";
        return r;
    }
    if (adjust != nullptr)
    {
        adjust(d);
    }
    r.before = Meaning(d);
    EXPECT_EQ(r.before.find("stopped"), std::string::npos) << r.before;
    EXPECT_EQ(d.List()->PatternMatchReplace(d.Table()), 1u);
    r.after = Meaning(d);
    EXPECT_EQ(CheckSSAForm(d), "");
    const CGen4LIRControlFlowGraph& graph = *d.Graph(0);
    for (unsigned int b = 0; b < graph.GetNumBasicBlocks(); ++b)
    {
        r.lines += DumpInstructions(*graph.GetBasicBlock(b));
    }
    return r;
}

Ins Log(unsigned int d, const Reg& x)
{
    return CP(GEN4_CPIL_OPCODE_FLOG2).Dst(R(d)).Src(x);
}
Ins Mul(const Reg& d, const Reg& a, const Reg& b)
{
    return CP(GEN4_CPIL_OPCODE_FMUL).Dst(d).Src(a).Src(b);
}
Ins Exp(const Reg& d, const Reg& a)
{
    return CP(GEN4_CPIL_OPCODE_FEXP2).Dst(d).Src(a);
}
} // namespace

TEST(CGen4LIRPatternReplacement, ChannelParallelPower)
{
    // x's swizzle and absolute value, y's negation, the exponent's saturate go to the power;
    // the logarithm and the product stay for the liveness computation to remove.
    SReplaced r = Replace({Log(10, R(0).Swizzle("yxzw")).Abs(0), Mul(R(11), R(10), R(1)).Neg(1),
                           Exp(R(12), R(11)).Sat(), Out().Src(R(12))});
    EXPECT_EQ(r.lines, "FLOG2 (8) r4 <- |r0.yxzw| {MrfSrc(1)}\nFMUL (8) r5 <- r4, -r1\n"
                       "FPOW (8) r6 <- |r0.yxzw|, -r1 {Sat0, MrfSrc(2)}\nOUT (8) <- r6\n");
    EXPECT_EQ(r.after, r.before);
    // The exponent's predicate (with its previous value) and flags go to the power too.
    r = Replace({CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(20)).Src(R(2)).Imm(0u), Log(10, R(0)),
                 Mul(R(11), R(10), R(1)), Exp(R(12), R(11)).FlagSrc(F(20).Swizzle("y")).NoMask(),
                 Out().Src(R(12))});
    EXPECT_NE(r.lines.find("FPOW (8) r8 <- f5.yyyy, r0, r1, pred r4.xyzw {NoMask, MrfSrc(2)}"),
              std::string::npos)
        << r.lines;
    EXPECT_EQ(r.after, r.before);
    // Through a copy (kept by a graph of several blocks), and past an instruction that writes
    // none of the channels read (its previous value is the product).
    r = Replace({Log(10, R(0)), Mul(R(11), R(10), R(1)), Copy(13, 11),
                 CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(13).Mask("w")).Src(R(2)),
                 Exp(R(12).Mask("xyz"), R(13)), Out().Src(R(12)), If(), EndIf()});
    EXPECT_NE(r.lines.find("FPOW (8) r"), std::string::npos) << r.lines;
    EXPECT_EQ(r.after, r.before);
    // The same exponent reading w as well: the move writes a channel read, no match.
    r = Replace({Log(10, R(0)), Mul(R(11), R(10), R(1)),
                 CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(11).Mask("w")).Src(R(2)), Exp(R(12), R(11)),
                 Out().Src(R(12))});
    EXPECT_EQ(r.lines.find("FPOW"), std::string::npos) << r.lines;
    EXPECT_EQ(r.after, r.before);
}

TEST(CGen4LIRPatternReplacement, ChannelParallelPowerRefusals)
{
    struct Case
    {
        const char* what;
        std::vector<Ins> lir;
    };
    const Case cases[] = {
        {"exp2(-(log2 x * y))",
         {Log(10, R(0)), Mul(R(11), R(10), R(1)), Exp(R(12), R(11)).Neg(0), Out().Src(R(12))}},
        {"exp2(|log2 x * y|)",
         {Log(10, R(0)), Mul(R(11), R(10), R(1)), Exp(R(12), R(11)).Abs(0), Out().Src(R(12))}},
        {"a logarithm of x only, read as xxxx",
         {CP(GEN4_CPIL_OPCODE_FLOG2).Dst(R(13).Mask("x")).Src(R(0)),
          Mul(R(11), R(13).Swizzle("x"), R(1)), Exp(R(12), R(11)), Out().Src(R(12))}},
        {"a product read through a swizzle",
         {Log(10, R(0)), Mul(R(11), R(10), R(1)), Exp(R(12), R(11).Swizzle("yxwz")),
          Out().Src(R(12))}},
        {"a negated logarithm in the product",
         {Log(10, R(0)), Mul(R(11), R(10), R(1)).Neg(0), Exp(R(12), R(11)), Out().Src(R(12))}},
        {"a saturated logarithm",
         {Log(10, R(0)).Sat(), Mul(R(11), R(10), R(1)), Exp(R(12), R(11)), Out().Src(R(12))}},
        {"a saturated product",
         {Log(10, R(0)), Mul(R(11), R(10), R(1)).Sat(), Exp(R(12), R(11)), Out().Src(R(12))}},
        {"a predicated product",
         {CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(20)).Src(R(2)).Imm(0u), Log(10, R(0)),
          Mul(R(11), R(10), R(1)).FlagSrc(F(20)), Exp(R(12), R(11)), Out().Src(R(12))}},
        {"a product of something else",
         {CP(GEN4_CPIL_OPCODE_FSQRT).Dst(R(10)).Src(R(0)), Mul(R(11), R(10), R(1)),
          Exp(R(12), R(11)), Out().Src(R(12))}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        const SReplaced r = Replace(k.lir);
        EXPECT_EQ(r.lines.find("FPOW"), std::string::npos) << r.lines;
        EXPECT_EQ(r.after, r.before);
    }
}

TEST(CGen4LIRPatternReplacement, ChannelSerialPower)
{
    const unsigned int e = 16;
    SReplaced r = Replace({CS(GEN4_CSIL_OPCODE_FLOG2, e).Dst(R(10, 2)).Src(R(0, 2)),
                           CS(GEN4_CSIL_OPCODE_FMUL, e).Dst(R(12, 2)).Src(R(10, 2)).Src(R(2, 2)),
                           CS(GEN4_CSIL_OPCODE_FEXP2, e).Dst(R(14, 2)).Src(R(12, 2)),
                           // The product's first operand is no logarithm: left alone.
                           CS(GEN4_CSIL_OPCODE_FMUL, e).Dst(R(16, 2)).Src(R(0, 2)).Src(R(2, 2)),
                           CS(GEN4_CSIL_OPCODE_FEXP2, e).Dst(R(18, 2)).Src(R(16, 2)),
                           // Negated: left alone.
                           CS(GEN4_CSIL_OPCODE_FEXP2, e).Dst(R(20, 2)).Src(R(12, 2)).Neg(0),
                           OutAt(e).Src(R(14, 2)).Src(R(18, 2)).Src(R(20, 2))},
                          e);
    EXPECT_EQ(r.lines, "FLOG2 (16) r[4,5] <- r[0,1] {MrfSrc(2)}\nFMUL (16) r[6,7] <- r[4,5], r[2,3]\n"
                       "FPOW (16) r[8,9] <- r[0,1], r[2,3] {MrfSrc(4)}\nFMUL (16) r[10,11] <- r[0,1], r[2,3]\n"
                       "FEXP2 (16) r[12,13] <- r[10,11] {MrfSrc(2)}\nFEXP2 (16) r[14,15] <- -r[6,7] {MrfSrc(2)}\n"
                       "OUT (16) <- r[8,9], r[12,13], r[14,15]\n");
    EXPECT_EQ(r.after, r.before);
}

TEST(CGen4LIRPatternReplacement, ChannelSerialSelect)
{
    // r = 0, (f) r = all ones; r AND 7 becomes the select of 7 where f is set, of r's 0
    // elsewhere.
    const Ins mask = CSCmp(GEN4_CSIL_OPCODE_ICMP_I, NE).FlagDst(F(10)).Src(R(2)).Imm(0u);
    const Ins zero = CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(11)).Imm(0u);
    const Ins ones = CS(GEN4_CSIL_OPCODE_MOV_I).FlagSrc(F(10)).Dst(R(11)).Imm(kAllOnes);
    SReplaced r =
        Replace({mask, zero, ones, CS(GEN4_CSIL_OPCODE_AND_I).Dst(R(12)).Src(R(11)).Imm(7u),
                 Out().Src(R(12))});
    EXPECT_EQ(r.lines, "ICMP_I (8) f4 <- r2, #0x0 {ne}\nMOV_I (8) r5 <- #0x0\n"
                       "MOV_I (8) r6 <- f4, pred r5.xyzw, #0xFFFFFFFF\n"
                       "USEL_I (8) r7 <- f4, r5, #0x7 {Inverse}\nOUT (8) <- r7\n");
    EXPECT_EQ(r.after, r.before);
    // The AND of two registers, the second a move of an immediate.
    r = Replace({mask, zero, ones, CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(13)).Imm(9u),
                 CS(GEN4_CSIL_OPCODE_AND).Dst(R(12)).Src(R(11)).Src(R(13)), Out().Src(R(12))});
    EXPECT_NE(r.lines.find("USEL_I (8) r8 <- f4, r5, #0x9 {Inverse}"), std::string::npos)
        << r.lines;
    EXPECT_EQ(r.after, r.before);
    struct Case
    {
        const char* what;
        std::vector<Ins> lir;
    };
    const Case refused[] = {
        {"the second register set by a predicated move",
         {mask, zero, ones, CS(GEN4_CSIL_OPCODE_MOV_I).FlagSrc(F(10)).Dst(R(13)).Imm(9u),
          CS(GEN4_CSIL_OPCODE_AND).Dst(R(12)).Src(R(11)).Src(R(13)), Out().Src(R(12))}},
        {"a mask move on !f",
         {mask, zero, CS(GEN4_CSIL_OPCODE_MOV_I).FlagSrc(F(10)).Dst(R(11)).Imm(kAllOnes).Inverse(),
          CS(GEN4_CSIL_OPCODE_AND_I).Dst(R(12)).Src(R(11)).Imm(7u), Out().Src(R(12))}},
        {"a previous value that is no move of 0",
         {mask, CS(GEN4_CSIL_OPCODE_FMOV).Dst(R(11)).Src(R(0)), ones,
          CS(GEN4_CSIL_OPCODE_AND_I).Dst(R(12)).Src(R(11)).Imm(7u), Out().Src(R(12))}},
        {"a move of something else than all ones",
         {mask, zero, CS(GEN4_CSIL_OPCODE_MOV_I).FlagSrc(F(10)).Dst(R(11)).Imm(3u),
          CS(GEN4_CSIL_OPCODE_AND_I).Dst(R(12)).Src(R(11)).Imm(7u), Out().Src(R(12))}},
    };
    for (const Case& k : refused)
    {
        SCOPED_TRACE(k.what);
        const SReplaced s = Replace(k.lir);
        EXPECT_EQ(s.lines.find("USEL"), std::string::npos) << s.lines;
        EXPECT_EQ(s.after, s.before);
    }
}

TEST(CGen4LIRPatternReplacement, ComparisonsOfAMaskWithZero)
{
    // Channel-parallel: the predicated move's first user reads f19 in place of the compare's
    // result; the compare stays.
    const Ins mask = CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(19)).Src(R(2)).Imm(0u);
    const Ins zero = CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(18)).Imm(0u);
    const Ins ones = CP(GEN4_CPIL_OPCODE_MOV_I).FlagSrc(F(19)).Dst(R(18)).Imm(kAllOnes);
    const Ins test = CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(20)).Src(R(18)).Imm(0u);
    const Ins user = CP(GEN4_CPIL_OPCODE_FMOV).FlagSrc(F(20)).Dst(R(21)).Src(R(1));
    SReplaced r = Replace({mask, zero, ones, test, user, Out().Src(R(21))});
    EXPECT_EQ(r.lines, "INIT (0) r4\nICMP_I (8) f5 <- r2, #0x0 {ne}\nMOV_I (8) r6 <- #0x0\n"
                       "MOV_I (8) r7 <- f5, pred r6.xyzw, #0xFFFFFFFF\n"
                       "ICMP_I (8) f8 <- r7, #0x0 {ne}\nFMOV (8) r9 <- f5, r1, pred r4.xyzw\n"
                       "OUT (8) <- r9\n");
    EXPECT_EQ(r.after, r.before);
    // Channel-serial, with the result read in the user's second flag source: that operand,
    // and only that one, reads f.
    r = Replace(
        {CSCmp(GEN4_CSIL_OPCODE_ICMP_I, NE).FlagDst(F(10)).Src(R(2)).Imm(0u),
         CS(GEN4_CSIL_OPCODE_MOV_I).Dst(R(11)).Imm(0u),
         CS(GEN4_CSIL_OPCODE_MOV_I).FlagSrc(F(10)).Dst(R(11)).Imm(kAllOnes),
         CSCmp(GEN4_CSIL_OPCODE_ICMP_I, SHADER_COMPARISON_GT).FlagDst(F(12)).Src(R(3)).Imm(2u),
         CSCmp(GEN4_CSIL_OPCODE_UCMP_I, NE).FlagDst(F(13)).Src(R(11)).Imm(0u),
         Out().FlagSrc(F(12)).FlagSrc(F(13)).Src(R(0))});
    EXPECT_NE(r.lines.find("OUT (8) <- f7, f4, r0"), std::string::npos) << r.lines;
    EXPECT_EQ(r.after, r.before);
}

// A comparison that writes only channels x and y of its flag, channels z and w keeping an
// older comparison's: a first user that reads the flag in place but only in x and y (its
// write mask) reads f in place of the result, and the meaning holds; a first user that reads
// all four channels keeps the result, since f's z and w are not what the older comparison
// left there (on the pass inputs they differ in vertex 0's w).
TEST(CGen4LIRPatternReplacement, ComparisonsWritingSomeChannelsRedirectReadersOfThoseOnly)
{
    const Ins old = CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_GT)
                        .FlagDst(F(20))
                        .Src(R(3))
                        .Imm(2u);
    const Ins mask = CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(19)).Src(R(2)).Imm(0u);
    const Ins zero = CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(18)).Imm(0u);
    const Ins ones = CP(GEN4_CPIL_OPCODE_MOV_I).FlagSrc(F(19)).Dst(R(18)).Imm(kAllOnes);
    const Ins test =
        CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(20).Mask("xy")).Src(R(18)).Imm(0u);
    const Ins some = CP(GEN4_CPIL_OPCODE_FMOV).FlagSrc(F(20)).Dst(R(21).Mask("xy")).Src(R(1));
    const Ins all = CP(GEN4_CPIL_OPCODE_FMOV).FlagSrc(F(20)).Dst(R(22)).Src(R(1));
    // The reader of x and y first: it reads f19's value (f7), the other reader the result.
    SReplaced r = Replace({old, mask, zero, ones, test, some, all, Out().Src(R(21)).Src(R(22))});
    EXPECT_NE(r.lines.find("FMOV (8) r11.xy <- f7, r1"), std::string::npos) << r.lines;
    EXPECT_NE(r.lines.find("FMOV (8) r12 <- f10, r1"), std::string::npos) << r.lines;
    EXPECT_EQ(r.after, r.before);
    // The reader of all four channels first: nothing changes.
    r = Replace({old, mask, zero, ones, test, all, some, Out().Src(R(21)).Src(R(22))});
    EXPECT_NE(r.lines.find("FMOV (8) r11 <- f10, r1"), std::string::npos) << r.lines;
    EXPECT_EQ(r.lines.find("<- f7, r1"), std::string::npos) << r.lines;
    EXPECT_EQ(r.after, r.before);
}

TEST(CGen4LIRPatternReplacement, ComparisonsLeftAlone)
{
    const Ins mask = CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(19)).Src(R(2)).Imm(0u);
    const Ins zero = CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(18)).Imm(0u);
    const Ins ones = CP(GEN4_CPIL_OPCODE_MOV_I).FlagSrc(F(19)).Dst(R(18)).Imm(kAllOnes);
    const Ins user = CP(GEN4_CPIL_OPCODE_FMOV).FlagSrc(F(20)).Dst(R(21)).Src(R(1));
    struct Case
    {
        const char* what;
        std::vector<Ins> lir;
    };
    const Case cases[] = {
        {"another opcode",
         {mask, zero, ones, CPCmp(GEN4_CPIL_OPCODE_UCMP_I, NE).FlagDst(F(20)).Src(R(18)).Imm(0u),
          user, Out().Src(R(21))}},
        {"another comparison",
         {mask, zero, ones,
          CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_GT).FlagDst(F(20)).Src(R(18)).Imm(0u),
          user, Out().Src(R(21))}},
        {"a non-zero immediate",
         {mask, zero, ones, CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(20)).Src(R(18)).Imm(1u),
          user, Out().Src(R(21))}},
        {"a mask move on !f",
         {mask, zero, CP(GEN4_CPIL_OPCODE_MOV_I).FlagSrc(F(19)).Dst(R(18)).Imm(kAllOnes).Inverse(),
          CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(20)).Src(R(18)).Imm(0u), user,
          Out().Src(R(21))}},
        {"a mask move testing one channel of its flag",
         {mask, zero,
          CP(GEN4_CPIL_OPCODE_MOV_I).FlagSrc(F(19).Swizzle("y")).Dst(R(18)).Imm(kAllOnes),
          CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(20)).Src(R(18)).Imm(0u), user,
          Out().Src(R(21))}},
        {"a previous value that is no move of 0",
         {mask, CP(GEN4_CPIL_OPCODE_FMOV).Dst(R(18)).Src(R(0)), ones,
          CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(20)).Src(R(18)).Imm(0u), user,
          Out().Src(R(21))}},
        {"a compare reading the mask through a swizzle the flag cannot take",
         {mask, zero, ones,
          CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(20)).Src(R(18).Swizzle("yxzw")).Imm(0u),
          user, Out().Src(R(21))}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        const SReplaced r = Replace(k.lir);
        EXPECT_NE(r.lines.find("FMOV (8) r9 <- f8, r1"), std::string::npos) << r.lines;
        EXPECT_EQ(r.after, r.before);
    }
    // With f register 0, nothing changes.
    const SReplaced r = Replace(
        {mask, zero, ones, CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(20)).Src(R(18)).Imm(0u),
         user, Out().Src(R(21))},
        8,
        [](CPassDriver& d)
        {
            // The mask move tests register 0.
            auto& block = d.Graph(0)->GetBasicBlock(0)->GetInstructionList();
            for (auto it = block.Begin(); it != block.End(); ++it)
            {
                if ((*it)->IsMoveImmediateInstruction() && (*it)->IsPredicateInstruction())
                {
                    (*it)->SetFlagSource(0, 0);
                }
            }
            d.List()->RefreshSSAMappingTable(d.Table());
        });
    EXPECT_NE(r.lines.find("MOV_I (8) r7 <- f0, pred r6.xyzw"), std::string::npos) << r.lines;
    EXPECT_NE(r.lines.find("FMOV (8) r9 <- f8, r1"), std::string::npos) << r.lines;
}

TEST(CGen4LIRPatternReplacement, KeepsMeaningAndFailsCleanly)
{
    const auto run = [](CPassDriver& d) { return d.List()->PatternMatchReplace(d.Table()); };
    // Both straight-line programs and the if/else hold patterns.
    EXPECT_EQ(ExpectPassKeepsMeaning("pattern replacement", run, MAPPINGS_KEPT), 3u);
    ExpectPassFailsCleanly(run);
}
