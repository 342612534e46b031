// Tests of inline substitution under its three policies: everything inlined and recursion
// refused (1), nothing (0), and the budget rule (any other value) with its listed example;
// subroutines that may still be called keep their returns and conditional calls; the size
// limit past which calls stay calls; the same behaviour before and after.
#include <gtest/gtest.h>

#include "support/shader/ShaderListing.h"
#include "support/shader/ShaderPassFixture.h"

using namespace gfxtest;
using namespace gfxtest::ir;

namespace
{
CIns Put(float value)
{
    return Add(DOut(0, 0x1), Out(0).X(), ImmF(value));
}

// The compiler's passes up to inlining, as the pass order runs them.
void PrepareForInlining(SSplitShader& s)
{
    ASSERT_EQ(s.compiler->CallCndTranslation(s.shader()), 1u);
    ASSERT_EQ(s.compiler->EarlyReturnRemoval(s.shader()), 1u);
    ASSERT_EQ(s.compiler->CallDepthLimiter(s.shader()), 1u);
}

bool HasCall(const Lines& lines)
{
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& l) { return l.rfind("call", 0) == 0; });
}

const Program kNested = {
    Call(1),
    Put(1000),
    Call(2),
    Ret(),
    Label(1),
    Put(1),
    Call(2),
    Call(3),
    Ret(),
    Label(2),
    RetC(SHADER_CONDITIONAL_NONZERO, In(2).X()),
    Put(10),
    Ret(),
    Label(3),
    Put(100),
    Call(2),
    Ret(),
};

TEST(InlineSubstitution, EveryCallOfTheMainFunctionIsInlinedUnderPolicyOne)
{
    CInlinePolicy policy(1);
    SSplitShader s(kNested);
    PrepareForInlining(s);
    const std::vector<SEvalResult> before = RunAll(s.shader(), StandardInputs());
    ASSERT_EQ(s.compiler->InlineSubstitution(s.shader(), 512, 4), 1u);
    const Lines main = s.Function(0);
    EXPECT_FALSE(HasCall(main)) << ListingText(s.function(0)->GetInstructionList());
    // The final return of the main function goes; labels and returns of bodies are not copied.
    EXPECT_EQ(std::count(main.begin(), main.end(), "ret"), 0);
    EXPECT_EQ(std::count_if(main.begin(), main.end(),
                            [](const std::string& l) { return l.rfind("label", 0) == 0; }),
              0);
    // Every subroutine is dead at the rebuilt call graph, and keeps its return.
    for (unsigned int i = 1; i < 4; ++i)
    {
        EXPECT_FALSE(s.function(i)->IsLive());
        EXPECT_EQ(s.Function(i).back(), "ret");
    }
    EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), StandardInputs())));
}

TEST(InlineSubstitution, RecursionReachableFromTheMainFunctionIsRefusedUnderPolicyOne)
{
    CInlinePolicy policy(1);
    SSplitShader s({Call(1), Ret(), Label(1), CallC(SHADER_CONDITIONAL_ZERO, In(0).X(), 1), Ret()});
    const CShaderInstructionList* main = s.function(0)->GetInstructionList();
    EXPECT_EQ(s.compiler->InlineSubstitution(s.shader(), 512, 4), 2u);
    EXPECT_EQ(s.function(0)->GetInstructionList(), main);
    // Recursion only among dead functions does not matter.
    SSplitShader dead({Put(1), Ret(), Label(1), Call(1), Ret()});
    EXPECT_EQ(dead.compiler->InlineSubstitution(dead.shader(), 512, 4), 1u);
}

TEST(InlineSubstitution, PolicyZeroChangesNothing)
{
    CInlinePolicy policy(0);
    SSplitShader s(kNested);
    PrepareForInlining(s);
    std::vector<const CShaderInstructionList*> lists;
    for (unsigned int i = 0; i < 4; ++i)
    {
        lists.push_back(s.function(i)->GetInstructionList());
    }
    ASSERT_EQ(s.compiler->InlineSubstitution(s.shader(), 512, 4), 1u);
    for (unsigned int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(s.function(i)->GetInstructionList(), lists[i]) << "function " << i;
    }
}

TEST(InlineSubstitution, TheBudgetPolicyInlinesSingleCallSitesFirst)
{
    CInlinePolicy policy(2);
    // 1 has one call site, 2 has three.
    SSplitShader s({Call(1), Call(2), Call(2), Ret(), Label(1), Put(1), Call(2), Ret(), Label(2),
                    Put(10), Ret()});
    PrepareForInlining(s);
    const std::vector<SEvalResult> before = RunAll(s.shader(), StandardInputs());
    // A budget too small for 2 leaves its calls, and 2 keeps its return.
    ASSERT_EQ(s.compiler->InlineSubstitution(s.shader(), 4, 4), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"fadd o0.x, o0.xxxx, l(1f)", "call @2", "call @2", "call @2"}));
    EXPECT_EQ(s.Function(2), (Lines{"label @2", "fadd o0.x, o0.xxxx, l(10f)", "ret"}));
    EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), StandardInputs())));
}

// main with `mainSize` instructions (its calls to 1 included, and the return) and a function 1
// of 20 instructions (label and return included) called `sites` times.
Program BudgetShader(unsigned int mainSize, unsigned int sites)
{
    Program p;
    for (unsigned int k = 0; k < sites; ++k)
    {
        p.push_back(Call(1));
    }
    while (p.size() + 1 < mainSize)
    {
        p.push_back(Put(1));
    }
    p.push_back(Ret());
    p.push_back(Label(1));
    for (unsigned int k = 0; k < 18; ++k)
    {
        p.push_back(Put(2));
    }
    p.push_back(Ret());
    return p;
}

TEST(InlineSubstitution, TheBudgetRuleFollowsTheListedExample)
{
    CInlinePolicy policy(2);
    // Total 380 + 20 = 400 before; three call sites; budget 512, call cost 4:
    // 416 after the first site, 432 after the second, and as one site is left, count 3, 428.
    SSplitShader s(BudgetShader(380, 3));
    ASSERT_EQ(s.function(1)->GetNumCallSites(), 3u);
    CShaderCompiler::CCountArray sizes, counts;
    CShaderCompiler::CFlagSet chosen;
    sizes.CreateArray(2);
    counts.CreateArray(2);
    ASSERT_TRUE(chosen.Create(2));
    chosen.Clear();
    sizes.SetElement(1, 20);
    int64_t total = 400;
    s.compiler->ChooseInlineCounts(s.shader(), 512, 4, sizes, counts, chosen, total);
    EXPECT_EQ(counts.GetElement(1), 3u);
    EXPECT_EQ(total, 428);
    EXPECT_TRUE(chosen.IsSet(1));

    // With budget 430 the second site no longer fits (416 + 20 > 430): one site.
    counts.SetElement(1, 0);
    chosen.Clear();
    total = 400;
    s.compiler->ChooseInlineCounts(s.shader(), 430, 4, sizes, counts, chosen, total);
    EXPECT_EQ(counts.GetElement(1), 1u);
    EXPECT_EQ(total, 416);

    // The whole pass: every site inlined, main without calls.
    const std::vector<SEvalResult> before = RunAll(s.shader(), StandardInputs());
    ASSERT_EQ(s.compiler->InlineSubstitution(s.shader(), 512, 4), 1u);
    EXPECT_FALSE(HasCall(s.Function(0)));
    EXPECT_EQ(s.Function(0).size(), 376u + 3u * 18u);
    EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), StandardInputs())));
}

TEST(InlineSubstitution, TheBudgetPolicyInlinesOnlyTheCountedSites)
{
    CInlinePolicy policy(2);
    SSplitShader s(BudgetShader(380, 3));
    ASSERT_EQ(s.compiler->InlineSubstitution(s.shader(), 430, 4), 1u);
    const Lines main = s.Function(0);
    EXPECT_EQ(std::count(main.begin(), main.end(), "call @1"), 2);
    EXPECT_EQ(s.Function(1).back(), "ret");
}

TEST(InlineSubstitution, NothingIsInlinedOnceTheTotalReachesTheBudget)
{
    CInlinePolicy policy(2);
    SSplitShader s(BudgetShader(500, 3));
    const CShaderInstructionList* main = s.function(0)->GetInstructionList();
    ASSERT_EQ(s.compiler->InlineSubstitution(s.shader(), 512, 4), 1u);
    EXPECT_EQ(s.function(0)->GetInstructionList(), main);
}

TEST(InlineSubstitution, ConditionalCallsAndEarlyReturnsStayWhereTheyWere)
{
    CInlinePolicy policy(1);
    // The conditional call is not translated and 2 keeps its early return: neither is inlined.
    SSplitShader s({CallC(SHADER_CONDITIONAL_NONZERO, In(2).X(), 1), Call(2), Put(1), Ret(),
                    Label(1), Put(10), Ret(), Label(2), RetC(SHADER_CONDITIONAL_ZERO, In(2).Y()),
                    Put(100), Ret()});
    const std::vector<SEvalResult> before = RunAll(s.shader(), StandardInputs());
    ASSERT_EQ(s.compiler->InlineSubstitution(s.shader(), 512, 4), 1u);
    EXPECT_EQ(s.Function(0),
              (Lines{"callc_nz v2.xxxx @1", "call @2", "fadd o0.x, o0.xxxx, l(1f)", "ret"}));
    EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), StandardInputs())));
}

TEST(InlineSubstitution, ARebuiltSubroutineStillCalledKeepsItsReturnAndConditionalCalls)
{
    CInlinePolicy policy(2);
    // 1 is called twice and stays a call; it gets 2's body (one call site) in the first sweep.
    SSplitShader s({Call(1), Call(1), Ret(), Label(1), Put(1), Call(2),
                    CallC(SHADER_CONDITIONAL_NONZERO, In(2).X(), 3), Ret(), Label(2), Put(10),
                    Ret(), Label(3), Put(100), Ret()});
    const std::vector<SEvalResult> before = RunAll(s.shader(), StandardInputs());
    ASSERT_EQ(s.compiler->InlineSubstitution(s.shader(), 4, 4), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"call @1", "call @1", "ret"}));
    EXPECT_EQ(s.Function(1), (Lines{"label @1", "fadd o0.x, o0.xxxx, l(1f)",
                                    "fadd o0.x, o0.xxxx, l(10f)", "callc_nz v2.xxxx @3", "ret"}));
    EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), StandardInputs())));
}

TEST(InlineSubstitution, ASweepOverADiamondChainRebuildsEachFunctionOnce)
{
    CInlinePolicy policy(2);
    // 40 levels of diamonds: 2^40 call paths. The children of each diamond have one call site
    // and go into its top; the tops, called from both children, stay calls.
    Program p = {Call(1), Ret()};
    for (unsigned int level = 0; level < 40; ++level)
    {
        const unsigned int top = 1 + 3 * level;
        p.insert(p.end(), {Label(top), Call(top + 1), Call(top + 2), Ret(), Label(top + 1), Put(1),
                           Call(top + 3), Ret(), Label(top + 2), Put(2), Call(top + 3), Ret()});
    }
    p.insert(p.end(), {Label(121), Ret()});
    SSplitShader s(p);
    CShaderCompiler::CCountArray counts;
    ASSERT_EQ(s.compiler->InlineSubstitutionPass(s.shader(), false, counts), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"fadd o0.x, o0.xxxx, l(1f)", "call @4",
                                    "fadd o0.x, o0.xxxx, l(2f)", "call @4"}));
    EXPECT_EQ(s.Function(118), (Lines{"label @118", "fadd o0.x, o0.xxxx, l(1f)", "call @121",
                                      "fadd o0.x, o0.xxxx, l(2f)", "call @121", "ret"}));
}

TEST(InlineSubstitution, ADiamondChainIsInlinedOnlyWithinTheSizeLimit)
{
    CInlinePolicy policy(1);
    // Main and functions 1 to 9 each call the next function twice; function 10 adds 1.0 to
    // o0.x 64 times. Fully inlined, main would hold 64 x 2^10 = 65536 adds.
    constexpr unsigned int kLevels = 10;
    constexpr unsigned int kLeafAdds = 64;
    Program p = {Call(1), Call(1), Ret()};
    for (unsigned int f = 1; f < kLevels; ++f)
    {
        p.insert(p.end(), {Label(f), Call(f + 1), Call(f + 1), Ret()});
    }
    p.push_back(Label(kLevels));
    p.insert(p.end(), kLeafAdds, Put(1));
    p.push_back(Ret());
    SSplitShader s(p);
    PrepareForInlining(s);
    // One invocation: the program reads no input.
    const std::vector<CShaderEvaluator> input = {StandardInputs()[0]};
    const std::vector<SEvalResult> before = RunAll(s.shader(), input);
    ASSERT_TRUE(before[0].ok);
    EXPECT_EQ(before[0].Output(0).F(0), 65536.0f);

    ASSERT_EQ(s.compiler->InlineSubstitution(s.shader(), CShaderCompiler::kInlineBudget,
                                             CShaderCompiler::kInlineCallCost),
              1u);
    for (unsigned int f = 0; f <= kLevels; ++f)
    {
        EXPECT_LE(s.function(f)->GetInstructionList()->GetInstructionCount(),
                  CShaderCompiler::kInlineSizeLimit)
            << "function " << f;
    }
    // Below the limit every call goes: function 4 holds 4096 adds between its label and
    // return. Function 3 takes one copy of them (1 + 4096 + 2 instructions fit), not a second
    // (4097 + 4096 + 1 do not): that call stays, and so on up to the main function.
    EXPECT_EQ(s.function(4)->GetInstructionList()->GetInstructionCount(), 4098u);
    EXPECT_FALSE(HasCall(s.Function(4)));
    for (unsigned int f = 0; f < 4; ++f)
    {
        EXPECT_TRUE(HasCall(s.Function(f))) << "function " << f;
        EXPECT_TRUE(s.function(f + 1)->IsLive()) << "function " << f + 1;
    }
    EXPECT_EQ(s.Function(3).back(), "ret") << "a function still called keeps its return";
    EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), input)));
}
} // namespace
