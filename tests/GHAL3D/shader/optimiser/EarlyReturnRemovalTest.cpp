// Tests of early-return removal: the listed forms, the return flag for returns inside loops
// (and switches), functions left alone, the same behaviour before and after on a table of
// programs, and the guard for a flag register that cannot be had.
#include <gtest/gtest.h>

#include "support/shader/ShaderListing.h"
#include "support/shader/ShaderPassFixture.h"

using namespace gfxtest;
using namespace gfxtest::ir;

namespace
{
// Adds `value` to o0.x, reading the output back, so the sum in o0.x tells which of a program's
// Puts ran. In the first program of the table below, a nonzero v2.x adds 1 and returns, while zero
// adds 2 and then 3, 5 in all.
CIns Put(float value)
{
    return Add(DOut(0, 0x1), Out(0).X(), ImmF(value));
}

// The subroutine has a branch, but its one return is its last instruction, so there is nothing to
// turn into a break. The list pointers are taken before the pass, and finding the same ones after
// it shows that neither list was replaced.
TEST(EarlyReturnRemoval, AFunctionReturningOnlyAtItsEndIsLeftAlone)
{
    SSplitShader s(
        {Call(1), Ret(), Label(1), If(SHADER_CONDITIONAL_ZERO, In(2).X()), Put(1), EndIf(), Ret()});
    const CShaderInstructionList* main = s.function(0)->GetInstructionList();
    const CShaderInstructionList* sub = s.function(1)->GetInstructionList();
    ASSERT_EQ(s.compiler->EarlyReturnRemoval(s.shader()), 1u);
    EXPECT_EQ(s.function(0)->GetInstructionList(), main);
    EXPECT_EQ(s.function(1)->GetInstructionList(), sub);
}

// The body goes into a do loop that ends after one pass, so a break acts as a jump to its end. The
// single ret stays behind the loop, where both the break and the normal path arrive. No flag is
// needed, as the return is in no loop of its own.
TEST(EarlyReturnRemoval, AReturnInsideAnIfBecomesABreakOutOfAOnePassLoop)
{
    SSplitShader s({If(SHADER_CONDITIONAL_NONZERO, In(2).X()), Ret(), EndIf(), Put(1), Ret()});
    ASSERT_EQ(s.compiler->EarlyReturnRemoval(s.shader()), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"do", "if_nz v2.xxxx", "break", "endif",
                                    "fadd o0.x, o0.xxxx, l(1f)", "enddoc_z l(0)", "ret"}));
}

// The condition moves unchanged from the return to the break, so no if is built around it. The
// label stays ahead of the do, as the function is entered there.
TEST(EarlyReturnRemoval, AConditionalReturnBecomesAConditionalBreak)
{
    SSplitShader s(
        {Call(4), Ret(), Label(4), RetC(SHADER_CONDITIONAL_ZERO, In(2).Y()), Put(1), Ret()});
    ASSERT_EQ(s.compiler->EarlyReturnRemoval(s.shader()), 1u);
    EXPECT_EQ(s.Function(1), (Lines{"label @4", "do", "breakc_z v2.yyyy",
                                    "fadd o0.x, o0.xxxx, l(1f)", "enddoc_z l(0)", "ret"}));
}

// A break leaves just the inner loop, so r0.x carries the news to the check after endloop. For a
// conditional return the flag has to be set before the breakc, which would otherwise skip it;
// icmpsel_ne keeps the old flag when the condition fails. With v2.x = 0 and v2.y = 5 the flag
// becomes 1, the outer loop is left too and o0.x gains 1, not 3. The program's own break leaves
// the flag at 0, so Put(2) still runs.
TEST(EarlyReturnRemoval, AReturnInsideALoopSetsTheFlagAndEveryLoopEndPassesItOn)
{
    SSplitShader s(
        {Call(2), Ret(), Label(2), Loop(), Put(1), If(SHADER_CONDITIONAL_NONZERO, In(2).X()), Ret(),
         EndIf(), RetC(SHADER_CONDITIONAL_NONZERO, In(2).Y()), Break(), EndLoop(), Put(2), Ret()});
    ASSERT_EQ(s.compiler->EarlyReturnRemoval(s.shader()), 1u);
    // The flag is r0, the first free temporary.
    EXPECT_EQ(s.Function(1),
              (Lines{"label @2", "mov r0.x, l(0)", "do", "loop", "fadd o0.x, o0.xxxx, l(1f)",
                     "if_nz v2.xxxx", "mov r0.x, l(1)", "break", "endif",
                     "icmpsel_ne r0.x, v2.yyyy, l(0), l(1), r0.xxxx", "breakc_nz v2.yyyy", "break",
                     "endloop", "breakc_nz r0.xxxx", "fadd o0.x, o0.xxxx, l(2f)", "enddoc_z l(0)",
                     "ret"}));
}

// With no label in front, the clearing of the flag is the very first instruction. The return on
// zero selects with icmpsel_eq: v2.x = 0 gives 1, other values keep the flag.
TEST(EarlyReturnRemoval, TheMainFunctionSetsItsFlagBeforeItsLoop)
{
    SSplitShader s(
        {Loop(), RetC(SHADER_CONDITIONAL_ZERO, In(2).X()), Break(), EndLoop(), Put(1), Ret()});
    ASSERT_EQ(s.compiler->EarlyReturnRemoval(s.shader()), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"mov r0.x, l(0)", "do", "loop",
                                    "icmpsel_eq r0.x, v2.xxxx, l(0), l(1), r0.xxxx",
                                    "breakc_z v2.xxxx", "break", "endloop", "breakc_nz r0.xxxx",
                                    "fadd o0.x, o0.xxxx, l(1f)", "enddoc_z l(0)", "ret"}));
}

TEST(EarlyReturnRemoval, EachListWithAReturnInALoopGetsItsOwnFlag)
{
    SSplitShader s({Loop(), Ret(), EndLoop(), Ret(), Label(1), Loop(), Ret(), EndLoop(), Ret()});
    ASSERT_EQ(s.compiler->EarlyReturnRemoval(s.shader()), 1u);
    // The functions are taken from the last one down.
    EXPECT_EQ(s.Function(1)[1], "mov r0.x, l(0)");
    // The main function comes second and gets r1. With one shared register, a callee's early
    // return would leave a 1 that its caller could take for its own.
    EXPECT_EQ(s.Function(0)[0], "mov r1.x, l(0)");
}

// A break inside a switch leaves just the switch, so the flag is needed here as in a loop. With
// v0.x = 1 nothing is added; other values add 1 and 2.
TEST(EarlyReturnRemoval, AReturnInsideASwitchAlsoLeavesTheFunction)
{
    SSplitShader s(
        {Switch(In(0).X()), Case(1), Ret(), Default(), Put(1), EndSwitch(), Put(2), Ret()});
    const std::vector<SEvalResult> before = RunAll(s.shader(), StandardInputs());
    ASSERT_EQ(s.compiler->EarlyReturnRemoval(s.shader()), 1u);
    const Lines f = s.Function(0);
    const auto end = std::find(f.begin(), f.end(), "endswitch");
    // Ends the test if the line is absent, since the next check reads the element after `end`.
    ASSERT_NE(end, f.end());
    EXPECT_EQ(*(end + 1), "breakc_nz r0.xxxx");
    EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), StandardInputs())));
}

TEST(EarlyReturnRemoval, FailsWhenNoTemporaryIsLeftForTheFlag)
{
    SSplitShader s({Loop(), Ret(), EndLoop(), Ret()});
    // Takes up all the temporaries. The program returns inside a loop because that form needs a
    // flag; the pass then gives 2 instead of 1 and leaves the list in place.
    s.shader()->DeclareTemporaryRegisters(CShader::kTemporaryRegisters);
    const CShaderInstructionList* list = s.function(0)->GetInstructionList();
    EXPECT_EQ(s.compiler->EarlyReturnRemoval(s.shader()), 2u);
    EXPECT_EQ(s.function(0)->GetInstructionList(), list);
}

class EarlyReturnMeaning : public ::testing::TestWithParam<Program>
{
};

TEST_P(EarlyReturnMeaning, KeepsWhatTheShaderDoes)
{
    SSplitShader s(GetParam());
    // Run ahead of the pass, which changes this same shader.
    const std::vector<SEvalResult> before = RunAll(s.shader(), StandardInputs());
    ASSERT_EQ(s.compiler->EarlyReturnRemoval(s.shader()), 1u);
    for (unsigned int i = 0; i < s.shader()->GetFunctionCount(); ++i)
    {
        // Every function now ends with its only return.
        const Lines f = s.Function(i);
        EXPECT_LE(std::count(f.begin(), f.end(), "ret"), 1);
    }
    EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), StandardInputs())));
}

// In the third program Put(100) follows the call, so it shows that a return in the subroutine ends
// the subroutine alone. In the last one, v0.x = 2 has to leave both switch and loop and adds
// nothing, 3 adds 1 + 4, and other values add 2 + 4.
INSTANTIATE_TEST_SUITE_P(
    Programs, EarlyReturnMeaning,
    ::testing::Values(Program{If(SHADER_CONDITIONAL_NONZERO, In(2).X()), Put(1), Ret(), Else(),
                              Put(2), EndIf(), Put(3), Ret()},
                      Program{RetC(SHADER_CONDITIONAL_NONZERO, In(2).Y()), Put(1), Ret()},
                      // returns from two nested loops, a for loop and a do loop
                      Program{
                          Call(1),
                          Put(100),
                          Ret(),
                          Label(1),
                          Mov(DR(0), ImmI(0)),
                          Loop(),
                          IAdd(DR(0, 0x1), R(0).X(), ImmI(1)),
                          Loop(),
                          Put(1),
                          IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_GE, R(0).X(), In(0).Y()),
                          Ret(),
                          EndIf(),
                          Break(),
                          EndLoop(),
                          Op(SHADER_OPCODE_FOR, {DR(1, 0x1)}, {ImmI(0), In(0).X(), ImmI(1)}),
                          Put(2),
                          RetC(SHADER_CONDITIONAL_NONZERO, In(2).Z()),
                          Bare(SHADER_OPCODE_ENDFOR),
                          Do(),
                          Put(3),
                          EndDoC(SHADER_CONDITIONAL_ZERO, ImmU(0)),
                          EndLoop(),
                          Ret()},
                      // a return inside a switch inside a loop
                      Program{Loop(), Switch(In(0).X()), Case(2), Ret(), Case(3), Put(1), Break(),
                              Default(), Put(2), EndSwitch(), Break(), EndLoop(), Put(4), Ret()}));
} // namespace
