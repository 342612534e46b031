// Tests of the channel-serial flow control: the one- and two-source forms, the For and While
// loops of the 4.0 and 4.5 families by what they emit and by the trip counts they give on the
// LIR evaluator, the simple forms on this path, and every allocation failure.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "support/AllocFailure.h"
#include "support/lir/ChannelSerialScene.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using gfxtest::SEvalVec4;
using lirtest::CChannelSerialBinder;
using lirtest::EPixelShape;
namespace ir = gfxtest::ir;

namespace
{
typedef CGen4ChannelSerialShaderDecomposer CS;
typedef std::vector<std::string> Names;

// The scene of the family (labels from 10), with the body markers of the loop tests.
struct Flow : lirtest::SChannelSerialScene
{
    Flow(unsigned int family, EPixelShape shape) : SChannelSerialScene(family, {shape, 8, 8, 8, {}})
    {
    }

    // The index counts from the start of the list in append order, so code that checks a later
    // call adds the size noted before it, as before + 7 does. There is no range check here.
    const CGen4LIRInstruction& At(unsigned int i) const { return *g.list[i]; }
    // The body's marker: count := count + 1 in the running channels (registers 5000 on).
    void Count(unsigned int reg = 5000)
    {
        // Source and destination are the same register, so a channel adds 1 for each time it runs
        // the marker while enabled. The tests compare absolute counts, which needs the register to
        // read zero before the first pass.
        g.list.Add(lirtest::CS(GEN4_CSIL_OPCODE_ADD_I, b.ExecutionSize())
                       .Dst(lirtest::R(reg, R()))
                       .Src(lirtest::R(reg, R()))
                       .Imm(1u));
    }
    // Temporary n's component a := itself + value (pass 0), as a body computes it.
    void AddToTemporary(unsigned int n, unsigned int a, uint32_t value)
    {
        // The register is looked up through the scene's table, so the body changes the same
        // storage that the decomposed loop test reads. Only pass 0 is touched, which is enough for
        // the 8- and 16-channel scenes that use it.
        const unsigned int first = b.Table()->Temporary(n, a, 0, 0);
        g.list.Add(lirtest::CS(GEN4_CSIL_OPCODE_ADD_I, b.ExecutionSize())
                       .Dst(lirtest::R(first, R()))
                       .Src(lirtest::R(first, R()))
                       .Imm(value));
    }
    uint32_t Counted(const lirtest::CLIREvaluator& e, unsigned int x, unsigned int reg = 5000) const
    {
        // Eight 32-bit lanes fit in one register, so at 16 channels pixel 11 is read from reg + 1,
        // lane 3. A 16-channel counter therefore takes two registers, and a second marker must
        // start at least two higher, as 5002 does after 5000.
        return e.Lane(reg + (x % b.ExecutionSize()) / 8, x % 8);
    }
};

CShaderInstruction For(const ir::SDestination& counter, const ir::SOperand& start,
                       const ir::SOperand& limit, const ir::SOperand& step)
{
    // The source order is fixed as start, limit, step. The destination's write mask chooses how
    // many components are stepped and tested: 0x1 is x alone, 0x5 is x and z.
    return ir::CIns(SHADER_OPCODE_FOR).D(counter).S(start).S(limit).S(step).Get();
}

CShaderInstruction Bare(SHADER_OPCODE opcode)
{
    return ir::CIns(opcode).Get();
}

CShaderInstruction Conditional(SHADER_OPCODE opcode, const ir::SOperand& source,
                               SHADER_CONDITIONAL conditional)
{
    return ir::CIns(opcode).S(source).Cond(conditional).Get();
}

bool IsNoCMask(const CGen4LIRInstruction& in)
{
    return in.GetFlags().GetNoCMask();
}
} // namespace

// Runs the emitted loop instead of looking at its instructions, so the 4.0 and 4.5 forms are held
// to the same trip counts and final counter although they place the step and the test differently.
TEST(CGen4ChannelSerialFlowControl, ForRunsTheTripCountsAHandCountGives)
{
    // counter r5.x from -(r2.x) = -3 while below r2.y, step r2.z = 1: pixel x's limit is
    // 2 - x mod 7, so it runs 5, 4, 3, 2, 1, 0, 0 times (none where the start is not below
    // the limit), and the counter ends at the limit, or at the start when nothing ran.
    for (unsigned int family : {3u, 4u, 7u})
    {
        // Both widths matter because at 16 channels the counters and the temporaries spill into a
        // second register, while at 8 channels they stay in one.
        for (EPixelShape shape : {EPixelShape::SIMD8, EPixelShape::SIMD16})
        {
            Flow f(family, shape);
            ASSERT_NE(f.cs, nullptr);
            SCOPED_TRACE("family " + std::to_string(family) + ", " +
                         std::to_string(f.b.ExecutionSize()) + " channels");
            // The instruction is kept in a variable because the end call needs it again: ENDFOR
            // itself carries no operands, and the counter, limit and step come from the opening
            // For.
            const CShaderInstruction loop =
                For(ir::DR(5, 0x1), ir::R(2).X().Neg(), ir::R(2).Y(), ir::R(2).Z());
            // A result of 1 is success. Elsewhere in these tests 2 is a refused instruction and 8
            // a failed allocation, so the low bit alone tells whether to go on.
            ASSERT_EQ(f.cs->DecomposeForFlowControlInstruction(loop, f.g.list.get()), 1u);
            f.Count();
            ASSERT_EQ(f.cs->DecomposeEndForFlowControlInstruction(Bare(SHADER_OPCODE_ENDFOR), loop,
                                                                  f.g.list.get()),
                      1u);
            // The graph is built only after the loop is closed, since the end call emits the loop
            // end and the labels around it.
            f.g.Build();
            ASSERT_EQ(f.g.result, 1u);
            std::vector<gfxtest::CShaderEvaluator> pixels(f.b.Pixels());
            for (unsigned int x = 0; x < f.b.Pixels(); ++x)
            {
                // Negative limits are stored as two's complement words. Pixel 4 has limit -2 and
                // start -3, so it runs once and ends at -2; pixel 5 has limit -3 and never enters;
                // pixel 6 has limit -4 and keeps the start, -3.
                pixels[x].SetTemporary(2, SEvalVec4::Words(3, uint32_t(2 - int(x % 7)), 1));
            }
            lirtest::CLIREvaluator e(f.b.ExecutionSize());
            // The step limit bounds the evaluation, so a loop whose exit test is wrong cannot run
            // on without end.
            e.SetStepLimit(100000);
            f.b.Bind(CChannelSerialBinder::Pointers(pixels), e);
            ASSERT_TRUE(e.Run(*f.g.graph)) << e.Error();
            for (unsigned int x = 0; x < f.b.Pixels(); ++x)
            {
                const int limit = 2 - int(x % 7);
                // With a step of 1 the trip count is limit - start, that is limit + 3, cut off at
                // 0 for pixels that never enter. Pixel 0 gives 2 + 3 = 5.
                EXPECT_EQ(f.Counted(e, x), uint32_t(std::max(0, limit + 3))) << "pixel " << x;
                EXPECT_EQ(f.b.Temporary(e, 5, x).bits[0], uint32_t(std::max(limit, -3)))
                    << "pixel " << x;
            }
            EXPECT_EQ(f.owner.GetLoopLabel(), 0u); // the loop's labels are popped again
        }
    }
}

// Mixes channels that continue, break, do both or do neither in one run, so a channel mask
// restored at the wrong place shows up as a wrong count in a neighbouring pixel.
TEST(CGen4ChannelSerialFlowControl, WhileBreakAndContinueRunTheHandCountedTrips)
{
    //   while (r3.x != 0) { c1++; r3.x--; if (r4.y) continue; c2++; if (r4.x) break; }
    // with r3.x = x mod 4, r4.y = x / 4 mod 2, r4.x = x / 8 mod 2 over sixteen pixels.
    for (unsigned int family : {3u, 6u, 7u})
    {
        SCOPED_TRACE("family " + std::to_string(family));
        Flow f(family, EPixelShape::SIMD16);
        ASSERT_NE(f.cs, nullptr);
        const CShaderInstruction loop =
            Conditional(SHADER_OPCODE_WHILE, ir::R(3).X(), SHADER_CONDITIONAL_NONZERO);
        lirtest::LIRList& l = f.g.list;
        ASSERT_EQ(f.cs->DecomposeWhileFlowControlInstruction(loop, l.get()), 1u);
        f.Count(5000);
        // Adding 0xFFFFFFFF wraps to a subtraction of 1. It stands before the continue so that
        // continuing pixels still count down; after it, their r3.x would never reach zero.
        f.AddToTemporary(3, 0, 0xFFFFFFFFu);
        ASSERT_EQ(
            f.cs->DecomposeUnaryFlowControlInstruction(
                Conditional(SHADER_OPCODE_CONTINUEC, ir::R(4).Y(), SHADER_CONDITIONAL_NONZERO),
                l.get()),
            1u);
        // This second marker is reached only by pixels that did not continue in this pass, so the
        // difference between the two counters shows what the continue skipped.
        f.Count(5002);
        ASSERT_EQ(f.cs->DecomposeUnaryFlowControlInstruction(
                      Conditional(SHADER_OPCODE_BREAKC, ir::R(4).X(), SHADER_CONDITIONAL_NONZERO),
                      l.get()),
                  1u);
        ASSERT_EQ(f.cs->DecomposeEndWhileFlowControlInstruction(Bare(SHADER_OPCODE_ENDWHILE), loop,
                                                                l.get()),
                  1u);
        f.g.Build();
        ASSERT_EQ(f.g.result, 1u);
        std::vector<gfxtest::CShaderEvaluator> pixels(16);
        for (unsigned int x = 0; x < 16; ++x)
        {
            pixels[x].SetTemporary(3, SEvalVec4::Words(x % 4));
            // The x component drives the break and the y component the continue. Together with x
            // mod 4 in r3.x, the sixteen pixels cover every combination of trip count 0 to 3,
            // break and continue once.
            pixels[x].SetTemporary(4, SEvalVec4::Words((x / 8) % 2, (x / 4) % 2));
        }
        lirtest::CLIREvaluator e(16);
        e.SetStepLimit(100000);
        f.b.Bind(CChannelSerialBinder::Pointers(pixels), e);
        ASSERT_TRUE(e.Run(*f.g.graph)) << e.Error();
        for (unsigned int x = 0; x < 16; ++x)
        {
            const unsigned int n = x % 4;
            const bool continues = (x / 4) % 2 != 0;
            const bool breaks = (x / 8) % 2 != 0;
            // The continue comes before the break, so a pixel with both set never reaches the
            // break. Pixel 15 has n = 3 and both set: c1 is 3 and c2 is 0. Pixel 11 has n = 3 and
            // only the break: both counts are 1. Pixel 3 has neither: both are 3.
            const unsigned int c1 = n == 0 ? 0 : (continues || !breaks ? n : 1);
            const unsigned int c2 = n == 0 || continues ? 0 : (breaks ? 1 : n);
            EXPECT_EQ(f.Counted(e, x, 5000), c1) << "pixel " << x;
            EXPECT_EQ(f.Counted(e, x, 5002), c2) << "pixel " << x;
        }
    }
}

TEST(CGen4ChannelSerialFlowControl, TheFamilyLoopForms)
{
    // 4.0 For over x and z: the start one step below, the step and the test at the top, the
    // z test deciding the break.
    {
        Flow f(3, EPixelShape::SIMD16);
        // Mask 0x5 selects x and z, so the steps that work per component appear in pairs in the
        // list below.
        const CShaderInstruction loop =
            For(ir::DR(5, 0x5), ir::R(2).X(), ir::R(2).Y(), ir::R(2).Z());
        ASSERT_EQ(f.cs->DecomposeForFlowControlInstruction(loop, f.g.list.get()), 1u);
        // The first ADD pair lies before LOOP and the second after it. With start 0 and step 1 the
        // counter is set to -1, and the add at the top makes it 0 before the first test, so the
        // start value itself is tested and used.
        EXPECT_EQ(f.NamesFrom(),
                  (Names{"COPYREG", "COPYREG", "ADD", "ADD", "COPYREG", "COPYREG", "LOOP", "LABEL",
                         "COPYREG", "COPYREG", "COPYREG", "COPYREG", "ADD", "ADD", "COPYREG",
                         "COPYREG", "ICMP", "ICMP", "BREAK_F"}));
        const auto& add = static_cast<const CGen4CSALUInstruction&>(f.At(2));
        EXPECT_TRUE(add.GetSourceNegate(1)); // start - step
        // Index 17 is the second ICMP of the pair, the one for component 2. Nothing stands between
        // it and the BREAK_F, so its position is part of what is checked.
        const auto& last = static_cast<const CGen4CSComparisonInstruction&>(f.At(17));
        EXPECT_EQ(last.GetRegSource(0, 0), f.b.Table()->D(0, 2, 0, 0)); // z decides
        EXPECT_EQ(last.GetComparison(), SHADER_COMPARISON_LT);
        // The comparison asks whether the loop goes on, counter below limit, so the break must be
        // taken on the inverse of that flag.
        EXPECT_TRUE(
            static_cast<const CGen4CommonFlowControlInstruction&>(f.At(18)).GetPredicateInverse());
        const unsigned int before = f.g.list.size();
        ASSERT_EQ(f.cs->DecomposeEndForFlowControlInstruction(Bare(SHADER_OPCODE_ENDFOR), loop,
                                                              f.g.list.get()),
                  1u);
        // The 4.0 end has no step and no test of its own, because the jump back leads to the add
        // and compare at the top.
        EXPECT_EQ(f.NamesFrom(before), (Names{"LABEL", "ENDLOOP", "LABEL"}));
    }
    // 4.5 For: a copy of a plain start, an integer move of a negated one (a float move would
    // turn 5 into 0x80000005), the entry test before the loop label, the end's instructions
    // with the no-channel-mask bit.
    for (bool negated : {false, true})
    {
        Flow f(7, EPixelShape::SIMD16);
        // Both kinds of start go through the same checks, and only the instruction that loads the
        // counter may differ: COPYREG for the plain one, MOV for the negated one.
        const ir::SOperand start = negated ? ir::R(2).X().Neg() : ir::R(2).X();
        const CShaderInstruction loop = For(ir::DR(5, 0x1), start, ir::R(2).Y(), ir::R(2).Z());
        ASSERT_EQ(f.cs->DecomposeForFlowControlInstruction(loop, f.g.list.get()), 1u);
        EXPECT_EQ(f.NamesFrom(), (Names{"COPYREG", "COPYREG", negated ? "MOV" : "COPYREG",
                                        "COPYREG", "ICMP", "LOOP", "BREAK_F", "LABEL"}));
        if (negated)
        {
            const auto& move = static_cast<const CGen4CSALUInstruction&>(f.At(2));
            // The opcode is checked as well as the name because the integer type is the point:
            // negating 5 as an integer gives 0xFFFFFFFB, while flipping a float sign bit gives
            // another value.
            EXPECT_EQ(move.GetOpcode(), GEN4_CSIL_OPCODE_MOV);
            EXPECT_TRUE(move.GetSourceNegate(0));
        }
        // The entry test has to see the start with its own modifier. With r2.x = 3 and a negated
        // start, the test must compare -3, the same value the counter receives, or a loop could be
        // entered or skipped wrongly.
        EXPECT_EQ(static_cast<const CGen4CSComparisonInstruction&>(f.At(4)).GetSourceNegate(0),
                  negated);
        const unsigned int before = f.g.list.size();
        ASSERT_EQ(f.cs->DecomposeEndForFlowControlInstruction(Bare(SHADER_OPCODE_ENDFOR), loop,
                                                              f.g.list.get()),
                  1u);
        // Here the step and the repeated test stand at the end, after the first label, so a pass
        // that has finished its body adds the step, compares and then decides at ENDLOOP_F.
        EXPECT_EQ(f.NamesFrom(before), (Names{"LABEL", "COPYREG", "COPYREG", "COPYREG", "ADD",
                                              "COPYREG", "ICMP", "ENDLOOP_F", "LABEL"}));
        // The range covers the six instructions between the first label and ENDLOOP_F, from the
        // first COPYREG to the ICMP. The labels and the loop end itself are left out.
        for (unsigned int i = before + 1; i < before + 7; ++i)
        {
            EXPECT_TRUE(IsNoCMask(f.At(i))) << lirtest::DumpInstruction(f.At(i));
        }
        // The loop end repeats while the comparison holds, so it uses the flag as it is, unlike
        // the 4.0 BREAK_F, which leaves on the inverse.
        EXPECT_FALSE(static_cast<const CGen4CommonFlowControlInstruction&>(f.At(before + 7))
                         .GetPredicateInverse());
    }
    // While: the 4.0 family compares every pass, the 4.5 family pass 0 before the loop and
    // again, without the channel mask, at its end.
    for (unsigned int family : {3u, 7u})
    {
        // Thirty-two pixels are handled as two passes of sixteen channels, which makes the
        // difference between comparing every pass and comparing pass 0 visible in the number of
        // ICMP_I.
        Flow f(family, EPixelShape::SIMD32);
        const CShaderInstruction loop =
            Conditional(SHADER_OPCODE_WHILE, ir::R(3).Z(), SHADER_CONDITIONAL_ZERO);
        ASSERT_EQ(f.cs->DecomposeWhileFlowControlInstruction(loop, f.g.list.get()), 1u);
        const unsigned int before = f.g.list.size();
        ASSERT_EQ(f.cs->DecomposeEndWhileFlowControlInstruction(Bare(SHADER_OPCODE_ENDWHILE), loop,
                                                                f.g.list.get()),
                  1u);
        if (family == 3)
        {
            EXPECT_EQ(f.NamesFrom(), (Names{"LOOP", "LABEL", "COPYREG", "COPYREG", "ICMP_I",
                                            "ICMP_I", "BREAK_F", "LABEL", "ENDLOOP", "LABEL"}));
            // Each pass's comparison writes a flag of its own. Index 5 is the comparison of pass
            // 1, so its result must land in F(0, 1) and not overwrite that of pass 0.
            EXPECT_EQ(f.At(5).GetFlagDestination(0), f.b.Table()->F(0, 1));
        }
        else
        {
            EXPECT_EQ(f.NamesFrom(),
                      (Names{"COPYREG", "COPYREG", "ICMP_I", "LOOP", "BREAK_F", "LABEL", "LABEL",
                             "COPYREG", "COPYREG", "ICMP_I", "ENDLOOP_F", "LABEL"}));
            // The end call emits LABEL, two COPYREG and then the ICMP_I, so before + 3 is the
            // repeated test.
            EXPECT_TRUE(IsNoCMask(f.At(before + 3)));
        }
        // The first comparison sits at index 4 in the 4.0 form, after LOOP and LABEL, and at index
        // 2 in the 4.5 form, where the entry test precedes LOOP.
        const auto& test =
            static_cast<const CGen4CSComparisonInstruction&>(f.At(family == 3 ? 4 : 2));
        // A While on zero compares for equality directly. The one-source IF instead compares for
        // not equal and puts the zero case into the predicate's inverse.
        EXPECT_EQ(test.GetComparison(), SHADER_COMPARISON_EQ);
        EXPECT_EQ(test.GetRegSource(0, 0), f.b.Table()->S(0, 2, 0, 0));
    }
}

TEST(CGen4ChannelSerialFlowControl, OneAndTwoSourceForms)
{
    // IF on the predicate with two passes: a flag copy per pass, one IF_F on F(0, 0).
    {
        Flow f(7, EPixelShape::SIMD32);
        ASSERT_EQ(f.cs->DecomposeUnaryFlowControlInstruction(
                      Conditional(SHADER_OPCODE_IF, ir::Pred(0).Y(), SHADER_CONDITIONAL_NONZERO),
                      f.g.list.get()),
                  1u);
        EXPECT_EQ(f.NamesFrom(), (Names{"COPYFLAG", "COPYFLAG", "IF_F"}));
        // The arguments pick component 1, from the Y swizzle, and pass 1, so the second copy reads
        // the predicate of the second half of the pixels.
        EXPECT_EQ(f.At(1).GetFlagSource(0), f.b.Table()->Predicate(0, 1, 1));
        EXPECT_EQ(f.At(1).GetFlagDestination(0), f.b.Table()->F(0, 1));
        EXPECT_EQ(f.At(2).GetFlagSource(0), f.b.Table()->F(0, 0));
    }
    // On a temporary: a not-equal test against 0, inverted for conditional 1; 0 and 3 refused
    // with nothing emitted.
    for (SHADER_CONDITIONAL conditional : {SHADER_CONDITIONAL_ZERO, SHADER_CONDITIONAL_NONZERO})
    {
        Flow f(7, EPixelShape::SIMD16);
        ASSERT_EQ(
            f.cs->DecomposeUnaryFlowControlInstruction(
                Conditional(SHADER_OPCODE_IF, ir::R(1).W().Neg(), conditional), f.g.list.get()),
            1u);
        EXPECT_EQ(f.NamesFrom(), (Names{"COPYREG", "ICMP_I", "IF_F"}));
        const auto& test = static_cast<const CGen4CSComparisonInstruction&>(f.At(1));
        EXPECT_EQ(test.GetComparison(), SHADER_COMPARISON_NE);
        EXPECT_TRUE(test.GetSourceNegate(0));
        // The comparison is the same for both conditionals; only this bit separates them. For a
        // zero source the not-equal flag is clear, and the inverse lets the IF be entered.
        EXPECT_EQ(
            static_cast<const CGen4CommonFlowControlInstruction&>(f.At(2)).GetPredicateInverse(),
            conditional == SHADER_CONDITIONAL_ZERO);
    }
    for (SHADER_CONDITIONAL conditional : {SHADER_CONDITIONAL_NONE, SHADER_CONDITIONAL_3})
    {
        Flow f(7, EPixelShape::SIMD16);
        EXPECT_EQ(f.cs->DecomposeUnaryFlowControlInstruction(
                      Conditional(SHADER_OPCODE_IF, ir::R(1), conditional), f.g.list.get()),
                  2u);
        // The conditional is checked before the source is loaded, so a refusal here leaves the
        // list empty.
        EXPECT_EQ(f.g.list.size(), 0u);
    }
    // The tested loop end repeats while the test fails: conditional 2 gives the inverse.
    {
        Flow f(7, EPixelShape::SIMD16);
        // The tested loop end takes its labels from the owner's loop stack. No loop was opened in
        // this scene, so a pair is pushed by hand; the end call pops it, which the later check for
        // label 0 confirms.
        ASSERT_EQ(f.cs->PushLoopLabels(), 1u);
        ASSERT_EQ(f.cs->DecomposeUnaryFlowControlInstruction(
                      Conditional(SHADER_OPCODE_ENDDOC, ir::R(1), SHADER_CONDITIONAL_NONZERO),
                      f.g.list.get()),
                  1u);
        // The condition is computed before the first label, and ENDLOOP_F lies between the two
        // labels.
        EXPECT_EQ(f.NamesFrom(), (Names{"COPYREG", "ICMP_I", "LABEL", "ENDLOOP_F", "LABEL"}));
        EXPECT_TRUE(
            static_cast<const CGen4CommonFlowControlInstruction&>(f.At(3)).GetPredicateInverse());
        EXPECT_EQ(f.owner.GetLoopLabel(), 0u);
        // 95 is refused after its condition code.
        const unsigned int before = f.g.list.size();
        // A refusal does not always mean an untouched list: here the source copy and the
        // comparison are already appended when the opcode is turned down.
        EXPECT_EQ(f.cs->DecomposeUnaryFlowControlInstruction(
                      Conditional(SHADER_OPCODE_RETC, ir::R(1), SHADER_CONDITIONAL_NONZERO),
                      f.g.list.get()),
                  2u);
        EXPECT_EQ(f.NamesFrom(before), (Names{"COPYREG", "ICMP_I"}));
    }
    // Two sources: the comparison of the opcode's type with the instruction's condition; the
    // signed IF leaves a single modifier to the integer workaround; the others always keep it.
    struct Case
    {
        SHADER_OPCODE opcode;
        const char* compare;
        const char* flow;
        // True when the negation of source 0 must still be on the comparison itself, false when it
        // must have been taken off before the comparison reads the source.
        bool modifierKept;
    } const cases[] = {
        {SHADER_OPCODE_IF_FCMP, "FCMP", "IF_F", true},
        {SHADER_OPCODE_IF_ICMP, "ICMP", "IF_F", false},
        {SHADER_OPCODE_IF_UCMP, "UCMP", "IF_F", true},
        {SHADER_OPCODE_BREAK_FCMP, "FCMP", "BREAK_F", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.compare + std::string(" ") + c.flow);
        Flow f(7, EPixelShape::SIMD16);
        f.ghal.Set(19, 2); // the integer-source workaround on
        // BREAK_FCMP needs an open loop to leave. The pair is pushed for the IF cases too, so all
        // four run through the same code.
        ASSERT_EQ(f.cs->PushLoopLabels(), 1u);
        const CShaderInstruction in =
            ir::CIns(c.opcode).S(ir::R(1).Neg()).S(ir::R(2)).Cmp(SHADER_COMPARISON_GE).Get();
        ASSERT_EQ(f.cs->DecomposeBinaryFlowControlInstruction(in, f.g.list.get()), 1u);
        const Names names = f.NamesFrom();
        // The checks below index from the end, because the workaround may add instructions before
        // the comparison. The size must be known first: names.size() - 2 is unsigned and would
        // wrap on a shorter list.
        ASSERT_GE(names.size(), 3u);
        EXPECT_EQ(names[names.size() - 2], c.compare);
        EXPECT_EQ(names.back(), c.flow);
        const auto& test =
            static_cast<const CGen4CSComparisonInstruction&>(f.At(f.g.list.size() - 2));
        EXPECT_EQ(test.GetComparison(), SHADER_COMPARISON_GE);
        EXPECT_EQ(test.GetSourceNegate(0), c.modifierKept);
        // With two sources the condition is already in the comparison, GE here, so the flow
        // instruction takes the flag uninverted.
        EXPECT_FALSE(
            static_cast<const CGen4CommonFlowControlInstruction&>(f.At(f.g.list.size() - 1))
                .GetPredicateInverse());
    }
    {
        Flow f(7, EPixelShape::SIMD16);
        EXPECT_EQ(f.cs->DecomposeBinaryFlowControlInstruction(
                      ir::CIns(SHADER_OPCODE_IF).S(ir::R(1)).S(ir::R(2)).Get(), f.g.list.get()),
                  2u);
        // A plain IF names no comparison type for two sources. It is refused only after both
        // sources have been loaded, so the two copies stay in the list.
        EXPECT_EQ(f.NamesFrom(), (Names{"COPYREG", "COPYREG"}));
    }
}

TEST(CGen4ChannelSerialFlowControl, IfBlocksRunWhereTheTestHolds)
{
    // if (r1.x != r2.x as floats) c1++; else c2++; and an IF on r3.y being zero around c3++.
    Flow f(7, EPixelShape::SIMD16);
    ASSERT_EQ(f.cs->DecomposeBinaryFlowControlInstruction(ir::CIns(SHADER_OPCODE_IF_FCMP)
                                                              .S(ir::R(1).X())
                                                              .S(ir::R(2).X())
                                                              .Cmp(SHADER_COMPARISON_LT)
                                                              .Get(),
                                                          f.g.list.get()),
              1u);
    // Each block has its own counter, two registers apart, so a channel that ran both branches or
    // neither is told from one that ran the right branch.
    f.Count(5000);
    ASSERT_EQ(f.cs->DecomposeSimpleFlowControlInstruction(Bare(SHADER_OPCODE_ELSE), f.g.list.get()),
              1u);
    f.Count(5002);
    ASSERT_EQ(
        f.cs->DecomposeSimpleFlowControlInstruction(Bare(SHADER_OPCODE_ENDIF), f.g.list.get()), 1u);
    // This IF follows the first ENDIF, so channels from both branches must be running again.
    // Pixels 3 and 9 took different branches before and must both enter here.
    ASSERT_EQ(
        f.cs->DecomposeUnaryFlowControlInstruction(
            Conditional(SHADER_OPCODE_IF, ir::R(3).Y(), SHADER_CONDITIONAL_ZERO), f.g.list.get()),
        1u);
    f.Count(5004);
    ASSERT_EQ(
        f.cs->DecomposeSimpleFlowControlInstruction(Bare(SHADER_OPCODE_ENDIF), f.g.list.get()), 1u);
    f.g.Build();
    ASSERT_EQ(f.g.result, 1u);
    std::vector<gfxtest::CShaderEvaluator> pixels(16);
    for (unsigned int x = 0; x < 16; ++x)
    {
        pixels[x].SetTemporary(1, SEvalVec4::Floats(float(x), 0, 0, 0));
        // 7.5 lies between two pixel values, so equality never arises: pixels 0 to 7 are below it
        // and take the first branch, 8 to 15 the ELSE. The split also falls on the border between
        // the counter's two registers.
        pixels[x].SetTemporary(2, SEvalVec4::Floats(7.5f, 0, 0, 0));
        pixels[x].SetTemporary(3, SEvalVec4::Words(0, x % 3));
    }
    lirtest::CLIREvaluator e(16);
    f.b.Bind(CChannelSerialBinder::Pointers(pixels), e);
    ASSERT_TRUE(e.Run(*f.g.graph)) << e.Error();
    for (unsigned int x = 0; x < 16; ++x)
    {
        EXPECT_EQ(f.Counted(e, x, 5000), x < 8 ? 1u : 0u) << x;
        EXPECT_EQ(f.Counted(e, x, 5002), x < 8 ? 0u : 1u) << x;
        EXPECT_EQ(f.Counted(e, x, 5004), x % 3 == 0 ? 1u : 0u) << x;
    }
}

TEST(CGen4ChannelSerialFlowControl, SimpleFormsOnThisPath)
{
    // CALL always; a function's label, FUNC and RET only outside the main function.
    for (bool inMain : {true, false})
    {
        Flow f(7, EPixelShape::SIMD16);
        if (!inMain)
        {
            // The function number matches the label given to the instructions below.
            f.owner.InFunction(3);
        }
        for (SHADER_OPCODE opcode : {SHADER_OPCODE_CALL, SHADER_OPCODE_LABEL, SHADER_OPCODE_RET})
        {
            ASSERT_EQ(f.cs->DecomposeSimpleFlowControlInstruction(ir::CIns(opcode).Label(3).Get(),
                                                                  f.g.list.get()),
                      1u);
        }
        // In the main function LABEL and RET still return 1 but append nothing, so success alone
        // does not prove that something was emitted. Outside it, the LABEL opcode yields two
        // instructions, LABEL and FUNC.
        EXPECT_EQ(f.NamesFrom(),
                  inMain ? (Names{"CALL"}) : (Names{"CALL", "LABEL", "FUNC", "RET"}));
    }
}

TEST(CGen4ChannelSerialFlowControl, EveryAllocationFailureKeepsWhatWasAppended)
{
    struct Case
    {
        const char* name;
        unsigned int family;
        int kind; // 0 unary, 1 binary, 2 For then EndFor, 3 While then EndWhile
        CShaderInstruction instruction;
    } const cases[] = {
        {"if on a temporary", 7, 0,
         Conditional(SHADER_OPCODE_IF, ir::R(1), SHADER_CONDITIONAL_ZERO)},
        {"if on the predicate", 7, 0,
         Conditional(SHADER_OPCODE_IF, ir::Pred(0), SHADER_CONDITIONAL_ZERO)},
        {"tested loop end", 7, 0,
         Conditional(SHADER_OPCODE_ENDDOC, ir::R(1), SHADER_CONDITIONAL_ZERO)},
        {"break by comparison", 7, 1,
         ir::CIns(SHADER_OPCODE_BREAK_FCMP)
             .S(ir::R(1))
             .S(ir::R(2))
             .Cmp(SHADER_COMPARISON_EQ)
             .Get()},
        {"4.0 For", 3, 2, For(ir::DR(5, 0x3), ir::R(2).X(), ir::R(2).Y(), ir::R(2).Z())},
        {"4.5 For", 7, 2, For(ir::DR(5, 0x3), ir::R(2).X().Neg(), ir::R(2).Y(), ir::R(2).Z())},
        {"4.0 While", 3, 3, Conditional(SHADER_OPCODE_WHILE, ir::R(3), SHADER_CONDITIONAL_ZERO)},
        {"4.5 While", 7, 3, Conditional(SHADER_OPCODE_WHILE, ir::R(3), SHADER_CONDITIONAL_ZERO)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every kind runs as a pair of calls and stops at the first one without the low bit,
        // returning that result unchanged. The label push is part of the run, so its own
        // allocations can be made to fail as well.
        auto run = [&](Flow& f)
        {
            switch (c.kind)
            {
            case 0:
            {
                // The tested loop end and the break need loop labels; the IF cases get them too
                // and do not use them.
                const RETVAL pushed = f.cs->PushLoopLabels();
                return (pushed & 1) != 0 ? f.cs->DecomposeUnaryFlowControlInstruction(
                                               c.instruction, f.g.list.get())
                                         : pushed;
            }
            case 1:
            {
                const RETVAL pushed = f.cs->PushLoopLabels();
                return (pushed & 1) != 0 ? f.cs->DecomposeBinaryFlowControlInstruction(
                                               c.instruction, f.g.list.get())
                                         : pushed;
            }
            case 2:
            {
                const RETVAL opened =
                    f.cs->DecomposeForFlowControlInstruction(c.instruction, f.g.list.get());
                // The end call is made only when the loop was opened, since it relies on what the
                // opening call left on the loop stack.
                return (opened & 1) != 0
                           ? f.cs->DecomposeEndForFlowControlInstruction(
                                 Bare(SHADER_OPCODE_ENDFOR), c.instruction, f.g.list.get())
                           : opened;
            }
            default:
            {
                const RETVAL opened =
                    f.cs->DecomposeWhileFlowControlInstruction(c.instruction, f.g.list.get());
                return (opened & 1) != 0
                           ? f.cs->DecomposeEndWhileFlowControlInstruction(
                                 Bare(SHADER_OPCODE_ENDWHILE), c.instruction, f.g.list.get())
                           : opened;
            }
            }
        };
        Names full;
        {
            // A run without failures gives the reference list. The 32-pixel shape adds the second
            // pass, and with it more places where an allocation can fail.
            Flow f(c.family, EPixelShape::SIMD32);
            ASSERT_EQ(run(f), 1u);
            full = f.NamesFrom();
        }
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                Flow f(c.family, EPixelShape::SIMD32);
                ASSERT_NE(f.cs, nullptr);
                // Arming comes after the scene is built, so only allocations made by the
                // decomposer's calls can fail and not those of the setup.
                p.Arm();
                const RETVAL result = run(f);
                const bool failed = p.Disarm();
                // Disarm tells whether the failure was really hit. If the run needed fewer
                // allocations than the chosen point, it must succeed like the reference run.
                EXPECT_EQ(result, failed ? 8u : 1u);
                // The names are read after Disarm, which keeps the strings made by the test itself
                // out of the armed span.
                const Names got = f.NamesFrom();
                // std::equal reads as many entries of full as got has, so a longer list must stop
                // the check here.
                ASSERT_LE(got.size(), full.size());
                // What remains must be a prefix of the reference list: nothing appended is taken
                // back and nothing follows the point of failure. If the 4.5 While fails after four
                // of its twelve instructions, exactly the first four names are expected.
                EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin()));
            });
    }
}
