// Tests of conditional-expression simplification: the branches and switch code it removes
// and those it must keep (writes, calls, loops, untracked switches, float comparisons of ±0
// and NaN), what it does to the lists of a shader, the same behaviour before and after on a
// table of programs, and clean failures without memory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GHAL3D/shader/CShaderConditionalExpressionSimplifier.h"
#include "support/shader/ShaderListing.h"
#include "support/shader/ShaderPassChecks.h"
#include "support/shader/ShaderPassFixture.h"

using namespace gfxtest;
using namespace gfxtest::ir;

namespace
{
// Adds value to o0.x instead of overwriting it, so o0.x ends as the sum of the Put calls that ran.
// With distinct powers of two the sum names the branches taken: 5 means Put(1) and Put(4) ran and
// Put(2) did not.
CIns Put(float value)
{
    return Add(DOut(0, 0x1), Out(0).X(), ImmF(value));
}

// if (t == v) and if (t != v) on integers, if (t == v) on floats.
CIns IfEq(const SOperand& t, int32_t v)
{
    return IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_EQ, t, ImmI(v));
}
CIns IfNe(const SOperand& t, int32_t v)
{
    return IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_NE, t, ImmI(v));
}
CIns IfFEq(const SOperand& t, const SOperand& v)
{
    return IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_EQ, t, v);
}

// Single-channel operands, which the listings print with the channel repeated, as in r0.xxxx. The
// tests and the writes between them must name the same channel for a fact to be confirmed or
// dropped.
const SOperand kR0x = R(0).X();
const SOperand kR1x = R(1).X();

// Runs the pass over all functions of s with the compiler's own simplifier and hands back its
// result: the tests expect 1 for success and 2 for failure. The shader is changed in place, so
// listings, list pointers and runs to compare with must be taken before this call. It is also
// passed as the pass to the shared checks at the end.
RETVAL Simplify(SSplitShader& s)
{
    return s.compiler->ConditionalExpressionSimplification(s.shader(), s.compiler->GetSimplifier());
}

// The listing of the main function after the pass.
Lines Simplified(const Program& program)
{
    SSplitShader s(program);
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot stand
    // in a function that returns Lines.
    EXPECT_EQ(Simplify(s), 1u);
    return s.Function(0);
}

// The listing of the main function as built.
Lines Unchanged(const Program& program)
{
    // Built the same way as in Simplified but without running the pass, so comparing the two
    // listings shows whether the pass altered the main function.
    SSplitShader s(program);
    return s.Function(0);
}

TEST(ConditionalExpressionSimplification, AnIfTheEnclosingIfDecidesLosesTheBranchNotTaken)
{
    // Inside the outer if r0.x is known to be 1, so the repeated test is true: its if, else and
    // endif go together with Put(2), and Put(1) stays in line. The outer if remains, since nothing
    // is known about the value loaded from v0.
    EXPECT_EQ(Simplified({Mov(DR(0), In(0)), IfEq(kR0x, 1), IfEq(kR0x, 1), Put(1), Else(), Put(2),
                          EndIf(), EndIf(), Ret()}),
              (Lines{"mov r0, v0", "if_icmp_eq r0.xxxx, l(1)", "fadd o0.x, o0.xxxx, l(1f)", "endif",
                     "ret"}));
    // Known to be 1, r0.x cannot equal 2, so this time the else branch survives and Put(2) takes
    // the place of the whole inner if.
    EXPECT_EQ(Simplified({Mov(DR(0), In(0)), IfEq(kR0x, 1), IfEq(kR0x, 2), Put(1), Else(), Put(2),
                          EndIf(), EndIf(), Ret()}),
              (Lines{"mov r0, v0", "if_icmp_eq r0.xxxx, l(1)", "fadd o0.x, o0.xxxx, l(2f)", "endif",
                     "ret"}));
    // A fact that the channel differs from 1 decides a test for 1.
    EXPECT_EQ(Simplified({Mov(DR(0), In(0)), IfNe(kR0x, 1), IfEq(kR0x, 1), Put(1), EndIf(), Put(2),
                          EndIf(), Ret()}),
              (Lines{"mov r0, v0", "if_icmp_ne r0.xxxx, l(1)", "fadd o0.x, o0.xxxx, l(2f)", "endif",
                     "ret"}));
}

TEST(ConditionalExpressionSimplification, NestedConstructsInsideARemovedBranchGoWithIt)
{
    // The test for 3 is false under r0.x == 1. The first Else and EndIf belong to the nested r1.x
    // test, so the removal has to count nesting to find its own Else. Stopping at the first one
    // would leave Put(2) and the loop behind, where only Put(4) may remain.
    EXPECT_EQ(Simplified({Mov(DR(0), In(0)), IfEq(kR0x, 1), IfEq(kR0x, 3), IfEq(kR1x, 1), Put(1),
                          Else(), Put(2), EndIf(), Loop(), Break(), EndLoop(), Else(), Put(4),
                          EndIf(), EndIf(), Ret()}),
              (Lines{"mov r0, v0", "if_icmp_eq r0.xxxx, l(1)", "fadd o0.x, o0.xxxx, l(4f)", "endif",
                     "ret"}));
}

TEST(ConditionalExpressionSimplification, WritesAndCallsEndWhatIsKnown)
{
    // The write replaces r0.x with v0.y after the outer test, so the value 1 no longer holds and
    // the second test has to run.
    const Program writes = {Mov(DR(0), In(0)), IfEq(kR0x, 1), Mov(DR(0, 0x1), In(0).Y()),
                            IfEq(kR0x, 1),     Put(1),        EndIf(),
                            EndIf(),           Ret()};
    EXPECT_EQ(Simplified(writes), Unchanged(writes));
    // Function 1 only returns and writes nothing, yet the call still ends the fact: the pass does
    // not rely on what the called function does.
    const Program calls = {Mov(DR(0), In(0)), IfEq(kR0x, 1), Call(1), IfEq(kR0x, 1), Put(1),
                           EndIf(),           EndIf(),       Ret(),   Label(1),      Ret()};
    EXPECT_EQ(Simplified(calls), Unchanged(calls));
    // A write to another channel leaves the fact.
    EXPECT_EQ(Simplified({Mov(DR(0), In(0)), IfEq(kR0x, 1), Mov(DR(0, 0x2), In(0).X()),
                          IfEq(kR0x, 1), Put(1), EndIf(), EndIf(), Ret()}),
              (Lines{"mov r0, v0", "if_icmp_eq r0.xxxx, l(1)", "mov r0.y, v0.xxxx",
                     "fadd o0.x, o0.xxxx, l(1f)", "endif", "ret"}));
}

TEST(ConditionalExpressionSimplification, LoopsHideOuterFactsAndForgetWhatTheyWrite)
{
    // This loop never writes r0.x, but the outer fact is still not used inside it, so the inner
    // test stays.
    const Program inside = {Mov(DR(0), In(0)), IfEq(kR0x, 1), Loop(),    IfEq(kR0x, 1), Put(1),
                            EndIf(),           Break(),       EndLoop(), EndIf(),       Ret()};
    EXPECT_EQ(Simplified(inside), Unchanged(inside));
    // Entering with r0.x == 1, the loop body raises it to 2 before the break. If the outer fact
    // outlived the loop, the last test would be dropped and Put(1) would run wrongly.
    const Program after = {
        Mov(DR(0), In(0)), IfEq(kR0x, 1), Loop(),        IAdd(DR(0, 0x1), kR0x, ImmI(1)),
        Break(),           EndLoop(),     IfEq(kR0x, 1), Put(1),
        EndIf(),           EndIf(),       Ret()};
    EXPECT_EQ(Simplified(after), Unchanged(after));
}

TEST(ConditionalExpressionSimplification, ATestAgainstZeroDecidesIntegerZeroTests)
{
    EXPECT_EQ(Simplified({Mov(DR(0), In(0)), If(SHADER_CONDITIONAL_NONZERO, kR0x), IfEq(kR0x, 0),
                          Put(1), EndIf(), Put(2), EndIf(), Ret()}),
              (Lines{"mov r0, v0", "if_nz r0.xxxx", "fadd o0.x, o0.xxxx, l(2f)", "endif", "ret"}));
    // Comparisons other than equal and not equal decide nothing and state nothing.
    const Program ordered = {Mov(DR(0), In(0)),
                             IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_GT, kR0x, ImmI(1)),
                             IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_GT, kR0x, ImmI(1)),
                             IfEq(kR0x, 1),
                             Put(1),
                             EndIf(),
                             EndIf(),
                             EndIf(),
                             Ret()};
    // Neither the repeated greater-than test nor the equality test, which cannot hold once r0.x >
    // 1, is removed.
    EXPECT_EQ(Simplified(ordered), Unchanged(ordered));
}

TEST(ConditionalExpressionSimplification, AKnownSelectorRemovesTheCasesThatCannotMatch)
{
    // With r1.x known to be 2, the section of case 1 goes, label and break included. The switch
    // itself, the matching case and the default section stay, although the default is not reached
    // for this value.
    EXPECT_EQ(Simplified({Mov(DR(1), In(0)), IfEq(kR1x, 2), Switch(kR1x), Case(1), Put(1), Break(),
                          Case(2), Put(2), Break(), Default(), Put(3), Break(), EndSwitch(),
                          EndIf(), Ret()}),
              (Lines{"mov r1, v0", "if_icmp_eq r1.xxxx, l(2)", "switch r1.xxxx", "case l(2)",
                     "fadd o0.x, o0.xxxx, l(2f)", "break", "default", "fadd o0.x, o0.xxxx, l(3f)",
                     "break", "endswitch", "endif", "ret"}));
}

TEST(ConditionalExpressionSimplification, ALabelStatesTheSelectorInItsSectionUntilAFallThrough)
{
    // In the section of case 1 the selector is 1, so the first test is dropped and Put(1) stays.
    // That section has no break, so case 2 is entered with r1.x being 1 or 2, and neither of its
    // tests can be decided.
    EXPECT_EQ(Simplified({Mov(DR(1), In(0)), Switch(kR1x), Case(1), IfEq(kR1x, 1), Put(1), EndIf(),
                          Case(2), IfEq(kR1x, 1), Put(2), EndIf(), IfEq(kR1x, 2), Put(4), EndIf(),
                          Break(), EndSwitch(), Ret()}),
              (Lines{"mov r1, v0", "switch r1.xxxx", "case l(1)", "fadd o0.x, o0.xxxx, l(1f)",
                     "case l(2)", "if_icmp_eq r1.xxxx, l(1)", "fadd o0.x, o0.xxxx, l(2f)", "endif",
                     "if_icmp_eq r1.xxxx, l(2)", "fadd o0.x, o0.xxxx, l(4f)", "endif", "break",
                     "endswitch", "ret"}));
}

TEST(ConditionalExpressionSimplification, CodeAfterASectionBreakIsRemovedOnlyForTrackedSwitches)
{
    // Unreachable code before the first label and after a section's break.
    EXPECT_EQ(Simplified({Mov(DR(1), In(0)), Switch(kR1x), Put(9), Case(1), Put(1), Break(), Put(8),
                          Default(), Put(2), EndSwitch(), Ret()}),
              (Lines{"mov r1, v0", "switch r1.xxxx", "case l(1)", "fadd o0.x, o0.xxxx, l(1f)",
                     "break", "default", "fadd o0.x, o0.xxxx, l(2f)", "endswitch", "ret"}));
    // Differs from the program above only in the selector, R(1) in place of the single channel
    // kR1x. That is enough to keep the unreachable Put(9) and Put(8).
    const Program untracked = {
        Mov(DR(1), In(0)), Switch(R(1)), Put(9),      Case(1), Put(1), Break(), Put(8),
        Default(),         Put(2),       EndSwitch(), Ret()};
    EXPECT_EQ(Simplified(untracked), Unchanged(untracked));
    // A break of a loop or of an if inside the section does not end it.
    const Program inner = {
        Mov(DR(1), In(0)), Switch(kR1x), Case(1),   If(SHADER_CONDITIONAL_ZERO, In(2).X()),
        Break(),           EndIf(),      Loop(),    Break(),
        EndLoop(),         Put(1),       Default(), Put(2),
        EndSwitch(),       Ret()};
    // The first break runs only when v2.x is zero and the second leaves just the loop, so Put(1)
    // can still be reached and must stay.
    EXPECT_EQ(Simplified(inner), Unchanged(inner));
}

TEST(ConditionalExpressionSimplification, FloatZeroAndNaNAreNotDecidedByTheirBits)
{
    // Given as raw bits, so that the same pattern can be used in the float comparisons and in the
    // integer test for 0x7FC00000.
    const SOperand nan = ImmU(0x7FC00000u);
    const std::vector<Program> kept = {
        // x == +0.0 holds for x = -0.0 too.
        {Mov(DR(0), In(1)), IfFEq(kR0x, ImmF(0.0f)), IfFEq(kR0x, ImmF(-0.0f)), Put(1), Else(),
         Put(2), EndIf(), EndIf(), Ret()},
        {Mov(DR(0), In(1)), IfFEq(kR0x, ImmF(0.0f)), IfEq(kR0x, int32_t(0x80000000u)), Put(1),
         EndIf(), EndIf(), Ret()},
        // Bits 0 are +0.0, which equals -0.0 as a float.
        {Mov(DR(0), In(1)), IfEq(kR0x, 0), IfFEq(kR0x, ImmF(-0.0f)), Put(1), Else(), Put(2),
         EndIf(), EndIf(), Ret()},
        {Mov(DR(0), In(1)), If(SHADER_CONDITIONAL_NONZERO, kR0x), IfFEq(kR0x, ImmF(0.0f)), Put(1),
         EndIf(), EndIf(), Ret()},
        // x != NaN always holds; it says nothing about x's bits.
        {Mov(DR(0), In(1)), IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_NE, kR0x, nan),
         IfEq(kR0x, 0x7FC00000), Put(1), EndIf(), IfFEq(kR0x, nan), Put(2), EndIf(), EndIf(),
         Ret()},
    };
    // Makes one evaluator per word, with the word as raw bits in v1.x. Passing bits rather than
    // floats keeps -0 and NaN exact. The programs copy v1 to r0 before testing it.
    auto inputs = [](std::initializer_list<uint32_t> xs)
    {
        std::vector<CShaderEvaluator> table;
        for (uint32_t x : xs)
        {
            CShaderEvaluator e;
            e.SetInput(1, SEvalVec4::Words(x, 0, 0, 0));
            table.push_back(e);
        }
        return table;
    };
    const auto table = inputs({0x00000000u, 0x80000000u, 0x7FC00000u, 0x3F800000u});
    // The outputs of o0.x for +0, -0, NaN and 1.0, computed by hand.
    const float expected[][4] = {
        {1, 1, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    // Rows of expected are programs and columns are inputs. Row 1, for example, is {0, 1, 0, 0}:
    // both zeros pass the float test against 0.0, but only -0 has the bits 0x80000000 that the
    // inner integer test wants. In the last row only NaN gives 1, since the integer test matches
    // its bits, while the float test x == NaN never holds and Put(2) never runs.
    for (size_t p = 0; p < kept.size(); ++p)
    {
        SSplitShader s(kept[p]);
        // The listing and the runs are taken first, because the pass works on this same shader.
        const Lines before = s.Function(0);
        const auto runs = RunAll(s.shader(), table);
        for (size_t i = 0; i < runs.size(); ++i)
        {
            // Checking against hand-computed values ties the runs before the pass to the float
            // rules; comparing before with after alone would not notice a program that was wrong
            // both times.
            EXPECT_EQ(runs[i].Output(0).F(0), expected[p][i]) << "program " << p << " input " << i;
        }
        ASSERT_EQ(Simplify(s), 1u);
        // Stricter than equal behaviour on four inputs: no instruction may have been removed at
        // all.
        EXPECT_EQ(s.Function(0), before) << "program " << p;
        EXPECT_TRUE(SameBehaviour(runs, RunAll(s.shader(), table)));
    }
    // Ordinary float values are decided.
    EXPECT_EQ(Simplified({Mov(DR(0), In(1)), IfFEq(kR0x, ImmF(1.0f)), IfFEq(kR0x, ImmF(1.0f)),
                          Put(1), Else(), Put(2), EndIf(), IfFEq(kR0x, ImmF(-2.0f)), Put(4),
                          EndIf(), EndIf(), Ret()}),
              (Lines{"mov r0, v1", "if_fcmp_eq r0.xxxx, l(1f)", "fadd o0.x, o0.xxxx, l(1f)",
                     "endif", "ret"}));
}

TEST(ConditionalExpressionSimplification, EachFunctionIsSimplifiedOnItsOwn)
{
    // Function 1 is only called where r0.x is 1, but that fact does not cross the call. Its outer
    // test stays and only its own repeated test is dropped. The main function has nothing to
    // remove and keeps its list.
    SSplitShader s({Mov(DR(0), In(0)), IfEq(kR0x, 1), Call(1), EndIf(), Ret(), Label(1),
                    IfEq(kR0x, 1), IfEq(kR0x, 1), Put(1), EndIf(), EndIf(), Ret()});
    const CShaderInstructionList* main = s.function(0)->GetInstructionList();
    ASSERT_EQ(Simplify(s), 1u);
    EXPECT_EQ(s.function(0)->GetInstructionList(), main);
    EXPECT_EQ(s.Function(1), (Lines{"label @1", "if_icmp_eq r0.xxxx, l(1)",
                                    "fadd o0.x, o0.xxxx, l(1f)", "endif", "ret"}));
}

TEST(ConditionalExpressionSimplification, OnlyListsWithRemovalsAreReplaced)
{
    SSplitShader s({Mov(DR(0), In(0)), IfEq(kR0x, 1), IfEq(kR0x, 1), Put(1), EndIf(), EndIf(),
                    Ret(), Label(1), IfEq(kR0x, 1), Put(2), EndIf(), Ret()});
    // List addresses, not listings, are compared here, since a rebuilt list with equal contents
    // would print the same. The main function has a repeated test to remove; function 1 has a
    // single if and nothing to remove.
    const CShaderInstructionList* main = s.function(0)->GetInstructionList();
    const CShaderInstructionList* sub = s.function(1)->GetInstructionList();
    ASSERT_EQ(Simplify(s), 1u);
    EXPECT_EQ(s.function(1)->GetInstructionList(), sub);
    ASSERT_NE(s.function(0)->GetInstructionList(), main);
    // The new list is indexed: every instruction decodes by position.
    EXPECT_EQ(s.function(0)->GetInstructionList()->GetInstructionCount(), 5u);
    // Printing the function decodes the new list's instructions through to the last.
    EXPECT_EQ(s.Function(0).back(), "ret");

    // A function without instructions stays as it is.
    CShaderFunction* empty = nullptr;
    ASSERT_EQ(CShaderFunction::Create(false, 0, 7, empty), 1u);
    const CShaderInstructionList* list = empty->GetInstructionList();
    // Calls the step for one function directly, because this function was created on its own and
    // is not part of the shader in s. An empty list counts as success, not as a failure.
    EXPECT_EQ(
        s.compiler->FuncConditionalExpressionSimplification(empty, s.compiler->GetSimplifier()),
        1u);
    EXPECT_EQ(empty->GetInstructionList(), list);
    // The test created this function outside a shader, so it has to delete it itself.
    CShaderFunction::Delete(empty);
}

TEST(ConditionalExpressionSimplification, UnbalancedFunctionsAreLeftAlone)
{
    // Three EndIf for two ifs. The repeated test could otherwise be removed, but the unbalanced
    // function keeps its list and the pass still reports success.
    const Program extraEnd = {Mov(DR(0), In(0)), IfEq(kR0x, 1), IfEq(kR0x, 1), Put(1),
                              EndIf(),           EndIf(),       EndIf(),       Ret()};
    SSplitShader s(extraEnd);
    const CShaderInstructionList* main = s.function(0)->GetInstructionList();
    ASSERT_EQ(Simplify(s), 1u);
    EXPECT_EQ(s.function(0)->GetInstructionList(), main);

    // A loop end without its start leaves no super-scope for what follows.
    SSplitShader t({EndLoop(), Mov(DR(0), In(0)), IfEq(kR0x, 1), Put(1), EndIf(), Ret()});
    // Unlike the surplus endif above, this one makes the pass report failure.
    EXPECT_EQ(Simplify(t), 2u);
}

TEST(ConditionalExpressionSimplification, EveryFunctionIsWalkedFromTheLastAndTheFirstFailureStops)
{
    // A function without an if or a switch is walked too: a surplus loop end followed by an
    // instruction fails there.
    SSplitShader plain({EndLoop(), Mov(DR(0), In(0)), Ret()});
    EXPECT_EQ(Simplify(plain), 2u);

    // The subroutine (the last function) fails first; the main function is not reached and
    // keeps its list, though the pass would have removed its inner if.
    const Program known = {IfEq(kR0x, 1), IfEq(kR0x, 1), Put(1), EndIf(), EndIf()};
    // The known block is placed after Call(1), because a call ends the facts; within the block the
    // outer if states the fact anew. The main function could therefore be simplified if the walk
    // got that far.
    Program failingLast = {Mov(DR(0), In(0)), Call(1)};
    failingLast.insert(failingLast.end(), known.begin(), known.end());
    const Program tail = {Ret(), Label(1), EndLoop(), Put(2), Ret()};
    failingLast.insert(failingLast.end(), tail.begin(), tail.end());
    SSplitShader s(failingLast);
    // Taken before the pass to show that the failure in the subroutine stops the walk before the
    // main function is touched.
    const Lines main = s.Function(0);
    EXPECT_EQ(Simplify(s), 2u);
    EXPECT_EQ(s.Function(0), main);

    // The main function fails after the subroutine was simplified, which keeps its new list.
    Program failingFirst = {EndLoop(), Mov(DR(0), In(0)), Call(1), Ret(), Label(1)};
    failingFirst.insert(failingFirst.end(), known.begin(), known.end());
    failingFirst.push_back(Ret());
    SSplitShader t(failingFirst);
    // A failure does not undo finished work: function 1 was walked first and stays simplified
    // although the whole pass returns 2.
    EXPECT_EQ(Simplify(t), 2u);
    EXPECT_EQ(t.Function(1), (Lines{"label @1", "if_icmp_eq r0.xxxx, l(1)",
                                    "fadd o0.x, o0.xxxx, l(1f)", "endif", "ret"}));
}

TEST(ConditionalExpressionSimplification, TheCompilerRunsItWithItsOwnSimplifier)
{
    SSplitShader s(
        {Mov(DR(0), In(0)), IfEq(kR0x, 1), IfEq(kR0x, 1), Put(1), EndIf(), EndIf(), Ret()},
        EPrepared::PreCompiled);
    SShaderCompilerControls controls = g_cInitShaderCompilerControls;
    // Assigned rather than added to the defaults, so this is the only pass flag set and the
    // listing below shows its effect.
    controls.m_passFlags = SHADER_COMPILER_PASS_CONDITIONAL_EXPRESSION_SIMPLIFICATION;
    ASSERT_EQ(s.compiler->Compile(s.shader(), controls), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"mov r0, v0", "if_icmp_eq r0.xxxx, l(1)",
                                    "fadd o0.x, o0.xxxx, l(1f)", "endif", "ret"}));
    // The pass does not fall back on the compiler's own simplifier when given none; it fails with
    // 2.
    EXPECT_EQ(s.compiler->ConditionalExpressionSimplification(s.shader(), nullptr), 2u);
}

// Programs the pass changes, each run on the standard inputs before and after.
const std::vector<Program>& Programs()
{
    // Built on the first call, after kR0x and kR1x are initialised, and kept so that the returned
    // reference stays valid. The order matters, because FailsCleanlyWithoutMemory picks programs
    // by index. In the loop program, for example, r0.x == 1 gives two rounds of 1 + 2 before r2.x
    // reaches 3 and breaks, then Put(4), so o0.x ends at 10.
    static const std::vector<Program> programs = {
        // nested known ifs with else branches
        {Mov(DR(0), In(0)), IfEq(kR0x, 1), Put(1), IfEq(kR0x, 1), Put(2), Else(), Put(4), EndIf(),
         IfNe(kR0x, 1), Put(8), Else(), Put(16), EndIf(), Else(), IfEq(kR0x, 1), Put(32), EndIf(),
         EndIf(), Ret()},
        // writes between the tests
        {Mov(DR(0), In(0)), IfEq(kR0x, 2), Mov(DR(0, 0x2), In(1).X()), IfEq(kR0x, 2), Put(1),
         EndIf(), IAdd(DR(0, 0x1), kR0x, ImmI(1)), IfEq(kR0x, 2), Put(2), EndIf(), IfEq(kR0x, 3),
         Put(4), EndIf(), EndIf(), Ret()},
        // switches under a known selector and with fall-through
        {Mov(DR(1), In(0)), IfEq(kR1x, 2), Switch(kR1x),  Case(1),     Put(1),        Break(),
         Case(2),           Put(2),        Break(),       Default(),   Put(4),        Break(),
         EndSwitch(),       EndIf(),       Switch(kR1x),  Case(1),     IfEq(kR1x, 1), Put(8),
         EndIf(),           Case(3),       IfEq(kR1x, 3), Put(16),     EndIf(),       Break(),
         Put(99),           Default(),     Put(32),       EndSwitch(), Ret()},
        // loops inside a known branch
        {Mov(DR(0), In(0)),
         Mov(DR(2), ImmI(0)),
         IfEq(kR0x, 1),
         Loop(),
         IAdd(DR(2, 0x1), R(2).X(), ImmI(1)),
         IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_GE, R(2).X(), ImmI(3)),
         Break(),
         EndIf(),
         IfEq(kR0x, 1),
         Put(1),
         IfEq(kR0x, 1),
         Put(2),
         EndIf(),
         EndIf(),
         EndLoop(),
         IfEq(kR0x, 1),
         Put(4),
         EndIf(),
         EndIf(),
         Ret()},
        // tests against zero on flags
        {Mov(DR(0), In(2)), If(SHADER_CONDITIONAL_NONZERO, kR0x), IfEq(kR0x, 0), Put(1), EndIf(),
         If(SHADER_CONDITIONAL_ZERO, kR0x), Put(2), Else(), Put(4), EndIf(), EndIf(),
         If(SHADER_CONDITIONAL_ZERO, R(0).Y()), IfNe(R(0).Y(), 0), Put(8), EndIf(), Put(16),
         EndIf(), Ret()},
        // calls end the facts; each function on its own
        {Mov(DR(0), In(0)),
         IfEq(kR0x, 1),
         Call(1),
         IfEq(kR0x, 1),
         Put(1),
         EndIf(),
         EndIf(),
         IfEq(kR0x, 3),
         IfEq(kR0x, 3),
         Put(2),
         EndIf(),
         EndIf(),
         Ret(),
         Label(1),
         IAdd(DR(0, 0x1), kR0x, ImmI(1)),
         IfEq(kR0x, 2),
         IfNe(kR0x, 2),
         Put(4),
         EndIf(),
         EndIf(),
         Ret()},
        // floats with ordinary values (v1.x = i - 2.5)
        {Mov(DR(0), In(1)), IfFEq(kR0x, ImmF(-0.5f)), IfFEq(kR0x, ImmF(-0.5f)), Put(1), Else(),
         Put(2), EndIf(), IfFEq(kR0x, ImmF(1.5f)), Put(4), EndIf(), EndIf(), Ret()},
    };
    return programs;
}

TEST(ConditionalExpressionSimplification, ProgramsBehaveAsBefore)
{
    // Simplify is passed as a function, so the shared check runs the same pass as the listing
    // tests above.
    ExpectProgramsBehaveAsBefore(Programs(), Simplify, StandardInputs());
}

TEST(ConditionalExpressionSimplification, FailsCleanlyWithoutMemory)
{
    // Index 2 is the program with the switches and index 3 the one with a loop inside a known
    // branch, so the failure check covers both kinds of construct.
    ExpectPassFailsCleanly(Programs()[2], Simplify);
    ExpectPassFailsCleanly(Programs()[3], Simplify);
}
} // namespace
