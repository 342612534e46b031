// Tests of the conditional-call translation and of the call-depth limiter: their form, their
// thresholds, that they keep what a shader does (and bound what a runaway recursion does), and
// the guard for a counter register that cannot be had.
#include <gtest/gtest.h>

#include "support/shader/ShaderListing.h"
#include "support/shader/ShaderPassFixture.h"

using namespace gfxtest;
using namespace gfxtest::ir;

namespace
{
// main calls 1, 1 calls 2, ..., n - 1 calls n: a static call chain of n levels.
Program CallChain(unsigned int n)
{
    Program p = {Call(1), Mov(DOut(0), R(0)), Ret()};
    for (unsigned int k = 1; k <= n; ++k)
    {
        p.push_back(Label(k));
        p.push_back(IAdd(DR(0, 0x1), R(0).X(), ImmI(1)));
        if (k < n)
        {
            p.push_back(Call(k + 1));
        }
        p.push_back(Ret());
    }
    return p;
}

TEST(CallCndTranslation, AConditionalCallBecomesAnIfAroundACall)
{
    SSplitShader s({CallC(SHADER_CONDITIONAL_ZERO, In(2).Y(), 3), Mov(DOut(0), R(1)), Ret(),
                    Label(3), CallC(SHADER_CONDITIONAL_NONZERO, In(2).X(), 4), Ret(), Label(4),
                    Add(DR(1), R(1), ImmF(1)), Ret()});
    const std::vector<SEvalResult> before = RunAll(s.shader(), StandardInputs());
    const CShaderInstructionList* untouched = s.function(2)->GetInstructionList();
    ASSERT_EQ(s.compiler->CallCndTranslation(s.shader()), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"if_z v2.yyyy", "call @3", "endif", "mov o0, r1", "ret"}));
    EXPECT_EQ(s.Function(1), (Lines{"label @3", "if_nz v2.xxxx", "call @4", "endif", "ret"}));
    EXPECT_EQ(s.function(2)->GetInstructionList(), untouched);
    EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), StandardInputs())));
}

TEST(CallDepthLimiter, AChainOf31LevelsIsLeftAlone)
{
    SSplitShader s(CallChain(31));
    ASSERT_EQ(s.function(0)->MaxStaticCallDepth(), 31u);
    const unsigned int declared = s.shader()->GetTemporaryRegisterDeclarations()->GetCount();
    const CShaderInstructionList* main = s.function(0)->GetInstructionList();
    ASSERT_EQ(s.compiler->CallDepthLimiter(s.shader()), 1u);
    EXPECT_EQ(s.function(0)->GetInstructionList(), main);
    EXPECT_EQ(s.shader()->GetTemporaryRegisterDeclarations()->GetCount(), declared);
}

TEST(CallDepthLimiter, AChainOf32LevelsBracketsEveryCall)
{
    SSplitShader s(CallChain(32));
    ASSERT_EQ(s.function(0)->MaxStaticCallDepth(), 32u);
    const std::vector<SEvalResult> before = RunAll(s.shader(), StandardInputs());
    const CShaderInstructionList* last = s.function(32)->GetInstructionList();
    ASSERT_EQ(s.compiler->CallDepthLimiter(s.shader()), 1u);
    // r0 is the program's; the counter is the first free temporary, r1.
    EXPECT_EQ(s.Function(0),
              (Lines{"mov r1.x, l(0)", "iadd r1.x, r1.xxxx, l(1)", "if_icmp_le r1.xxxx, l(32)",
                     "call @1", "endif", "iadd r1.x, r1.xxxx, l(-1)", "mov o0, r0", "ret"}));
    EXPECT_EQ(s.Function(5), (Lines{"label @5", "iadd r0.x, r0.xxxx, l(1)",
                                    "iadd r1.x, r1.xxxx, l(1)", "if_icmp_le r1.xxxx, l(32)",
                                    "call @6", "endif", "iadd r1.x, r1.xxxx, l(-1)", "ret"}));
    // The function without calls keeps its list.
    EXPECT_EQ(s.function(32)->GetInstructionList(), last);
    EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), StandardInputs())));
}

TEST(CallDepthLimiter, RecursionBelowTheMainFunctionKeepsItsShallowRuns)
{
    // 1 calls itself while r0.x < v0.y (1 to 6 levels), counting the levels into o0.
    SSplitShader s({Call(1), Mov(DOut(0), R(0)), Ret(), Label(1),
                    IAdd(DR(0, 0x1), R(0).X(), ImmI(1)),
                    IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_LT, R(0).X(), In(0).Y()),
                    Call(1), EndIf(), Ret()});
    ASSERT_TRUE(s.function(0)->HasRecursion());
    const std::vector<SEvalResult> before = RunAll(s.shader(), StandardInputs());
    ASSERT_EQ(s.compiler->CallDepthLimiter(s.shader()), 1u);
    EXPECT_EQ(s.Function(1)[4], "if_icmp_le r1.xxxx, l(32)");
    EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), StandardInputs())));
}

TEST(CallDepthLimiter, AllowsThirtyTwoActiveCalls)
{
    // An endless recursion: after the limiter the 33rd nested call is skipped.
    SSplitShader s(
        {Call(1), Ret(), Label(1), IAdd(DOut(0, 0x1), Out(0).X(), ImmI(1)), Call(1), Ret()});
    EXPECT_FALSE(CShaderEvaluator().Run(s.shader()).ok);
    ASSERT_EQ(s.compiler->CallDepthLimiter(s.shader()), 1u);
    const SEvalResult r = CShaderEvaluator().Run(s.shader());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Output(0).I(0), 32);
}

TEST(CallDepthLimiter, LeavesConditionalCallsUnguarded)
{
    // Recursion through a conditional call that was not translated.
    SSplitShader s({Call(1), Ret(), Label(1), CallC(SHADER_CONDITIONAL_ZERO, In(0).X(), 1), Ret()});
    ASSERT_EQ(s.compiler->CallDepthLimiter(s.shader()), 1u);
    EXPECT_EQ(s.Function(1), (Lines{"label @1", "callc_z v0.xxxx @1", "ret"}));
    EXPECT_EQ(s.Function(0)[0], "mov r0.x, l(0)");
}

TEST(CallDepthLimiter, FailsWhenNoTemporaryIsLeftForTheCounter)
{
    SSplitShader s(CallChain(32));
    s.shader()->DeclareTemporaryRegisters(CShader::kTemporaryRegisters);
    const CShaderInstructionList* main = s.function(0)->GetInstructionList();
    EXPECT_EQ(s.compiler->CallDepthLimiter(s.shader()), 2u);
    EXPECT_EQ(s.function(0)->GetInstructionList(), main);
}
} // namespace
