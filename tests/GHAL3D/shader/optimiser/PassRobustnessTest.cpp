// Tests that hold for every pass: a function it has nothing to do in keeps its list object, and
// when memory runs out at any allocation the pass fails with 8 and leaves a shader that does
// what it did before (no leak on any path).
#include <gtest/gtest.h>

#include <functional>

#include "support/shader/ShaderListing.h"
#include "support/shader/ShaderPassFixture.h"

using namespace gfxtest;
using namespace gfxtest::ir;

namespace
{
using FPass = std::function<RETVAL(CShaderCompiler*, CShader*)>;

// One row of the parameterised tests: a pass, a program that gives it work, and the inline policy
// to run it under.
struct SPassCase
{
    // Printed in failure messages and, with every other character than letters and digits
    // replaced, used as the test's name.
    const char* name;
    // Wraps the member call, so passes with extra arguments, such as the budget and cost of
    // InlineSubstitution, have the same signature as the rest.
    FPass pass;
    Program program; // a program the pass changes
    // Put in force through a CInlinePolicy object for the length of a test. The two
    // InlineSubstitution rows share one program and differ just in this value.
    uint32_t policy;
};

// Accumulates in o0.x, so the output shows which parts of a program ran and how often.
CIns Put(float value)
{
    return Add(DOut(0, 0x1), Out(0).X(), ImmF(value));
}

// The table is a local static, built on the first call, so it is ready when the suite is
// instantiated whatever the order of initialisation. Each program must make its pass replace the
// list of the main function, which FailsCleanlyWithoutMemory checks.
const std::vector<SPassCase>& Cases()
{
    static const std::vector<SPassCase> cases = {
        {"CallCndTranslation",
         [](CShaderCompiler* c, CShader* s) { return c->CallCndTranslation(s); },
         {CallC(SHADER_CONDITIONAL_NONZERO, In(2).X(), 1), Ret(), Label(1),
          CallC(SHADER_CONDITIONAL_ZERO, In(2).Y(), 2), Put(1), Ret(), Label(2), Put(10), Ret()},
         1},
        {"TrivialSwitchRemoval",
         [](CShaderCompiler* c, CShader* s) { return c->TrivialSwitchRemoval(s); },
         {Call(1), Switch(In(0).X()), Case(2), Put(1), Break(), EndSwitch(), Ret(), Label(1),
          Switch(In(0).Y()), Default(), Put(10), EndSwitch(), Ret()},
         1},
        {"SwitchTranslation",
         [](CShaderCompiler* c, CShader* s) { return c->SwitchTranslation(s); },
         {Call(1), Switch(In(0).X()), Case(2), Case(3), Put(1), Break(), Default(), Put(2),
          EndSwitch(), Ret(), Label(1), Switch(In(0).Y()), Case(1), Put(10), Case(4), Put(20),
          EndSwitch(), Ret()},
         1},
        {"EarlyReturnRemoval",
         [](CShaderCompiler* c, CShader* s) { return c->EarlyReturnRemoval(s); },
         {Call(1), RetC(SHADER_CONDITIONAL_ZERO, In(2).X()), Put(1), Ret(), Label(1), Loop(),
          Put(10), RetC(SHADER_CONDITIONAL_NONZERO, In(2).Y()), Break(), EndLoop(), Ret()},
         1},
        {"CallDepthLimiter",
         [](CShaderCompiler* c, CShader* s) { return c->CallDepthLimiter(s); },
         {Call(1), Ret(), Label(1), IAdd(DR(0, 0x1), R(0).X(), ImmI(1)),
          IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_LT, R(0).X(), In(0).Y()), Call(1), Call(2),
          EndIf(), Ret(), Label(2), IAdd(DOut(0, 0x1), Out(0).X(), R(0).X()), Ret()},
         1},
        {"InlineSubstitution, every call",
         [](CShaderCompiler* c, CShader* s) { return c->InlineSubstitution(s, 512, 4); },
         {Call(1), Call(2), Call(1), Ret(), Label(1), Put(1), Call(2), Ret(), Label(2), Put(10),
          Ret()},
         1},
        {"InlineSubstitution, budget",
         [](CShaderCompiler* c, CShader* s) { return c->InlineSubstitution(s, 512, 4); },
         {Call(1), Call(2), Call(1), Ret(), Label(1), Put(1), Call(2), Ret(), Label(2), Put(10),
          Ret()},
         2},
    };
    return cases;
}

class EveryPass : public ::testing::TestWithParam<SPassCase>
{
};

TEST_P(EveryPass, FailsCleanlyWithoutMemory)
{
    const SPassCase& c = GetParam();
    CInlinePolicy policy(c.policy);
    // Set anew by each run, so it ends with the answer of the last one: a failed run resets it to
    // false, and a final success that replaced the main list leaves it true.
    bool changedOnce = false;
    const uint64_t failures = ExpectCleanFailures(
        c.program, EPrepared::Split,
        [&](SSplitShader& s)
        {
            // Read inside the lambda because each run is handed its own shader.
            const CShaderInstructionList* main = s.function(0)->GetInstructionList();
            const RETVAL result = c.pass(s.compiler, s.shader());
            changedOnce = result == 1 && s.function(0)->GetInstructionList() != main;
            return result;
        });
    // Shows that an allocation really failed at least once; otherwise the test would pass without
    // trying anything.
    EXPECT_GT(failures, 0u) << c.name;
    EXPECT_TRUE(changedOnce) << c.name << " did not change the main function";
}

TEST_P(EveryPass, KeepsTheListsItHasNothingToDoIn)
{
    const SPassCase& c = GetParam();
    CInlinePolicy policy(c.policy);
    // No conditional call, switch, early return or call; a loop and an if for the nesting.
    SSplitShader s({Loop(), Put(1), BreakC(SHADER_CONDITIONAL_ZERO, In(2).X()), EndLoop(),
                    If(SHADER_CONDITIONAL_NONZERO, In(2).Y()), Put(2), EndIf(), Ret(), Label(1),
                    Put(3), Ret()});
    // Remembered as addresses: a pass with nothing to do must leave the same objects in place, not
    // equal copies.
    const CShaderInstructionList* lists[] = {s.function(0)->GetInstructionList(),
                                             s.function(1)->GetInstructionList()};
    ASSERT_EQ(c.pass(s.compiler, s.shader()), 1u) << c.name;
    EXPECT_EQ(s.function(0)->GetInstructionList(), lists[0]) << c.name;
    EXPECT_EQ(s.function(1)->GetInstructionList(), lists[1]) << c.name;
}

// Test names may hold letters, digits and underscores, so "InlineSubstitution, budget" becomes
// "InlineSubstitution__budget". Names have to stay distinct after this replacement.
INSTANTIATE_TEST_SUITE_P(Passes, EveryPass, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SPassCase>& info)
                         {
                             std::string name = info.param.name;
                             for (char& ch : name)
                             {
                                 // The cast is needed because std::isalnum is undefined for
                                 // negative values, which a plain char can have.
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });
} // namespace
