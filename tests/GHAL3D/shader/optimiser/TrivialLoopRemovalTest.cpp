// Tests of trivial loop removal: the loops it flattens and the ones it copies, what it does
// with loops nested before and after the break, behaviour kept on the evaluator, malformed
// lists and allocation failures.
#include <gtest/gtest.h>

#include "support/shader/LoopFixture.h"
#include "support/shader/ShaderListing.h"

using namespace gfxtest;
using namespace gfxtest::ir;

namespace
{
CIns Put(float value)
{
    return Add(DOut(0, 0x1), Out(0).X(), ImmF(value));
}

std::string P(float value)
{
    std::string text = "fadd o0.x, o0.xxxx, l(" + std::to_string(int(value)) + "f)";
    return text;
}

// Always leaves: input 2 channel w is 1 for every standard input.
CIns LeaveOnce()
{
    return BreakC(SHADER_CONDITIONAL_NONZERO, In(2).W());
}

CIns ForStart()
{
    return Op(SHADER_OPCODE_FOR, {DR(3, 0x1)}, {ImmI(0), ImmI(2), ImmI(1)});
}

// Runs the pass on the program; the flattened listing of the main function, with the
// evaluator's runs before and after compared.
Lines Flatten(const Program& program)
{
    SSplitShader s(program);
    const auto before = RunAll(s.shader(), StandardInputs());
    EXPECT_EQ(s.compiler->TrivialLoopRemoval(s.shader()), 1u);
    EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), StandardInputs())));
    return s.Function(0);
}

TEST(TrivialLoopRemoval, KeepsTheBodyInFrontOfTheBreak)
{
    EXPECT_EQ(Flatten({Loop(), Put(1), Break(), Put(2), EndLoop(), Ret()}), (Lines{P(1), "ret"}));
}

TEST(TrivialLoopRemoval, CopiesLoopsWithAnotherWayOutFirst)
{
    const std::vector<std::pair<const char*, Program>> kept = {
        {"a conditional break first",
         {Loop(), Put(1), LeaveOnce(), Put(2), Break(), Put(3), EndLoop(), Ret()}},
        {"a break inside an if first",
         {Loop(), If(SHADER_CONDITIONAL_NONZERO, In(2).X()), Break(), EndIf(), Put(1), Break(),
          EndLoop(), Ret()}},
        {"a continue before the break",
         {Loop(), Put(1), If(SHADER_CONDITIONAL_ZERO, In(2).W()), Continue(), EndIf(), Break(),
          EndLoop(), Ret()}},
        {"a continue inside a for before the break",
         {Loop(), ForStart(), ir::Test(SHADER_OPCODE_CONTINUEC, SHADER_CONDITIONAL_ZERO, In(2).W()),
          Put(1), Bare(SHADER_OPCODE_ENDFOR), Break(), EndLoop(), Ret()}},
        {"no break at all", {Loop(), Put(1), LeaveOnce(), EndLoop(), Ret()}},
    };
    for (const auto& [what, program] : kept)
    {
        SSplitShader s(program);
        const CShaderInstructionList* list = s.function(0)->GetInstructionList();
        ASSERT_EQ(s.compiler->TrivialLoopRemoval(s.shader()), 1u) << what;
        EXPECT_EQ(s.function(0)->GetInstructionList(), list) << what;
        bool changed = true;
        CShaderInstructionList* out = nullptr;
        ASSERT_EQ(CShaderInstructionList::Create(out), 1u);
        EXPECT_EQ(
            s.compiler->ListTrivialLoopRemoval(s.function(0)->GetInstructionList(), out, changed),
            1u);
        EXPECT_FALSE(changed) << what;
        EXPECT_EQ(out->GetTokenStream().GetUsedSpace(), 0u) << what;
        CShaderInstructionList::Delete(out);
    }
}

TEST(TrivialLoopRemoval, BreaksInsideOtherConstructsBelongToThem)
{
    // The for's break changes nothing; the later top-level break makes the loop trivial.
    EXPECT_EQ(Flatten({Loop(), ForStart(), Put(1), Break(), Bare(SHADER_OPCODE_ENDFOR), Put(2),
                       Break(), Put(3), EndLoop(), Ret()}),
              (Lines{"for r3.x, l(0), l(2), l(1)", P(1), "break", "endfor", P(2), "ret"}));
    // So does a conditional break inside a switch.
    EXPECT_EQ(
        Flatten({Loop(), Switch(In(0).X()), Case(1), LeaveOnce(), Put(1), EndSwitch(), Break(),
                 EndLoop(), Ret()}),
        (Lines{"switch v0.xxxx", "case l(1)", "breakc_nz v2.wwww", P(1), "endswitch", "ret"}));
}

TEST(TrivialLoopRemoval, NestedLoops)
{
    // A loop before the break is copied; one after it goes with the rest.
    EXPECT_EQ(Flatten({Loop(), Put(1), Loop(), Put(4), LeaveOnce(), EndLoop(), Break(), Put(2),
                       EndLoop(), Ret()}),
              (Lines{P(1), "loop", P(4), "breakc_nz v2.wwww", "endloop", "ret"}));
    EXPECT_EQ(Flatten({Loop(), Put(1), Break(), Loop(), Put(4), LeaveOnce(), EndLoop(), EndLoop(),
                       Ret()}),
              (Lines{P(1), "ret"}));
    // A trivial loop inside a loop that stays is flattened inside it; a trivial loop dropped
    // after a break does not disturb the loops that follow.
    EXPECT_EQ(Flatten({Loop(),    Loop(), Put(1),  Break(),     EndLoop(), LeaveOnce(), EndLoop(),
                       Loop(),    Put(2), Break(), Loop(),      Put(3),    Break(),     EndLoop(),
                       EndLoop(), Loop(), Put(5),  LeaveOnce(), EndLoop(), Ret()}),
              (Lines{"loop", P(1), "breakc_nz v2.wwww", "endloop", P(2), "loop", P(5),
                     "breakc_nz v2.wwww", "endloop", "ret"}));
}

TEST(TrivialLoopRemoval, EveryFunctionIsFlattened)
{
    SSplitShader s({Call(1), Loop(), Put(1), Break(), EndLoop(), Ret(), Label(1), Loop(), Put(10),
                    Break(), EndLoop(), Ret()});
    const auto before = RunAll(s.shader(), StandardInputs());
    ASSERT_EQ(s.compiler->TrivialLoopRemoval(s.shader()), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"call @1", P(1), "ret"}));
    EXPECT_EQ(s.Function(1), (Lines{"label @1", P(10), "ret"}));
    EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), StandardInputs())));
}

TEST(TrivialLoopRemoval, ALoopEndWithoutItsStartFails)
{
    SSplitShader s({Loop(), Put(1), Break(), EndLoop(), EndLoop(), Ret()});
    const CShaderInstructionList* list = s.function(0)->GetInstructionList();
    EXPECT_EQ(s.compiler->TrivialLoopRemoval(s.shader()), 2u);
    EXPECT_EQ(s.function(0)->GetInstructionList(), list);
    // Without any loop start there is nothing to flatten.
    SSplitShader stray({Put(1), EndLoop(), Ret()});
    EXPECT_EQ(stray.compiler->TrivialLoopRemoval(stray.shader()), 1u);
}

TEST(TrivialLoopRemoval, FailsCleanlyWithoutMemory)
{
    const Program p = {Call(1),   Loop(),  Put(1),  Loop(),    Put(2), Break(),
                       EndLoop(), Break(), Put(3),  EndLoop(), Ret(),  Label(1),
                       Loop(),    Put(10), Break(), EndLoop(), Ret()};
    ExpectLoopPassFailsCleanly(p, [](SSplitShader& s)
                               { return s.compiler->TrivialLoopRemoval(s.shader()); });
}
} // namespace
