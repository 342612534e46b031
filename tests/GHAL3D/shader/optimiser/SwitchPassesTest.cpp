// Tests of trivial switch removal and switch translation: the listed forms, the switches each
// leaves alone, malformed switches, the guard for registers that cannot be had, and the same
// behaviour before and after on a table of switch programs.
#include <gtest/gtest.h>

#include "support/shader/ShaderListing.h"
#include "support/shader/ShaderPassFixture.h"

using namespace gfxtest;
using namespace gfxtest::ir;

namespace
{
// Selector shared by the switches under test, channel x of input 0. It lists as v0.xxxx in the
// expected text.
const SOperand kSelector = In(0).X();

// Adds value to o0.x instead of overwriting it, so the final sum shows which bodies ran. A case
// with Put(1) that falls into a default with Put(2) ends 3 higher, while the default alone ends 2
// higher.
CIns Put(float value)
{
    return Add(DOut(0, 0x1), Out(0).X(), ImmF(value));
}

// ----- trivial switch removal -----

TEST(TrivialSwitchRemoval, ADefaultOnlySwitchBecomesItsBody)
{
    // The one trailing break belongs to the switch, so it has to go together with it. Left behind,
    // it would have nothing to leave.
    SSplitShader s({Switch(kSelector), Default(), Put(1), Break(), EndSwitch(), Ret()});
    ASSERT_EQ(s.compiler->TrivialSwitchRemoval(s.shader()), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"fadd o0.x, o0.xxxx, l(1f)", "ret"}));
}

// With one label and no default, the body runs only on a match, so the label value moves into an
// unsigned compare: selector 5 enters the if, any other value skips to endif.
TEST(TrivialSwitchRemoval, ACaseOnlySwitchBecomesAnIf)
{
    SSplitShader s({Switch(kSelector), Case(5), Put(1), Break(), EndSwitch(), Ret()});
    ASSERT_EQ(s.compiler->TrivialSwitchRemoval(s.shader()), 1u);
    EXPECT_EQ(s.Function(0),
              (Lines{"if_ucmp_eq v0.xxxx, l(5)", "fadd o0.x, o0.xxxx, l(1f)", "endif", "ret"}));
}

// An empty switch still succeeds: the compare value is 0 when no label supplies one, and the
// resulting if has an empty body.
TEST(TrivialSwitchRemoval, ASwitchWithoutLabelsBecomesATestForZero)
{
    SSplitShader s({Switch(kSelector), EndSwitch(), Ret()});
    ASSERT_EQ(s.compiler->TrivialSwitchRemoval(s.shader()), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"if_ucmp_eq v0.xxxx, l(0)", "endif", "ret"}));
}

// A second label, or a break before the end of the body, cannot be expressed by one if or by the
// bare body. The pass must leave such switches as they are and still report success.
TEST(TrivialSwitchRemoval, KeepsSwitchesWithAnotherWayOut)
{
    const std::vector<Program> kept = {
        // two labels
        {Switch(kSelector), Case(1), Put(1), Break(), Default(), Put(2), EndSwitch(), Ret()},
        // a break inside an if at the switch's own level
        {Switch(kSelector), Default(), If(SHADER_CONDITIONAL_ZERO, In(2).X()), Break(), EndIf(),
         Put(1), EndSwitch(), Ret()},
        // a conditional break at the switch's own level
        {Switch(kSelector), Case(2), BreakC(SHADER_CONDITIONAL_ZERO, In(2).X()), Put(1),
         EndSwitch(), Ret()},
    };
    for (const Program& p : kept)
    {
        SSplitShader s(p);
        const CShaderInstructionList* list = s.function(0)->GetInstructionList();
        ASSERT_EQ(s.compiler->TrivialSwitchRemoval(s.shader()), 1u);
        // Comparing the pointer, not the text, shows that an unchanged function keeps its own list
        // object instead of receiving an equal copy.
        EXPECT_EQ(s.function(0)->GetInstructionList(), list);
    }
}

// Only the break at the outer switch's own level is dropped. Removing the loop's break as well
// would leave a loop with no exit.
TEST(TrivialSwitchRemoval, BreaksOfNestedLoopsAndNestedSwitchesStay)
{
    // The outer switch is trivial; its loop's break and the inner switch (two labels) stay.
    SSplitShader s({Switch(kSelector), Default(), Loop(), Break(), EndLoop(), Switch(In(0).Y()),
                    Case(1), Put(1), Break(), Case(2), Put(2), EndSwitch(), Break(), EndSwitch(),
                    Ret()});
    ASSERT_EQ(s.compiler->TrivialSwitchRemoval(s.shader()), 1u);
    EXPECT_EQ(s.Function(0), (Lines{"loop", "break", "endloop", "switch v0.yyyy", "case l(1)",
                                    "fadd o0.x, o0.xxxx, l(1f)", "break", "case l(2)",
                                    "fadd o0.x, o0.xxxx, l(2f)", "endswitch", "ret"}));
}

// Status 2 means failure. The first program has a register as its case label where the other tests
// have an immediate. In the second, the first switch could be removed on its own, but the
// unmatched endswitch after it fails the whole pass and the function keeps its old list.
TEST(TrivialSwitchRemoval, RefusesMalformedSwitches)
{
    SSplitShader register_case(
        {Switch(kSelector), Op(SHADER_OPCODE_CASE, {}, {R(0)}), Put(1), EndSwitch(), Ret()});
    EXPECT_EQ(register_case.compiler->TrivialSwitchRemoval(register_case.shader()), 2u);
    SSplitShader stray_end({Switch(kSelector), Default(), EndSwitch(), EndSwitch(), Ret()});
    const CShaderInstructionList* list = stray_end.function(0)->GetInstructionList();
    EXPECT_EQ(stray_end.compiler->TrivialSwitchRemoval(stray_end.shader()), 2u);
    EXPECT_EQ(stray_end.function(0)->GetInstructionList(), list);
}

// ----- switch translation -----

TEST(SwitchTranslation, TranslatesTheListedExample)
{
    // In the listing, r0 starts at -1 and means that no case has been entered; r1 starts at 0 and
    // means that the current body should run. For selector 2 the first compare leaves r1 at 0, the
    // second sets it to -1, r0 is cleared, 2 is added and the break leaves the do. For selector 7
    // both compares keep 0, so the copy from r0 makes r1 -1 and the default adds 3.
    SSplitShader s({Switch(kSelector), Case(1), Put(1), Break(), Case(2), Put(2), Break(),
                    Default(), Put(3), Break(), EndSwitch(), Ret()});
    CShaderInstructionList* translated = nullptr;
    ASSERT_EQ(CShaderInstructionList::Create(translated), 1u);
    unsigned int index = 0;
    bool changed = false;
    // Calling the list step directly shows its raw output before pruning. It writes to a separate
    // list and leaves the function's own list in place, so the whole pass can run on the same
    // shader below.
    ASSERT_EQ(s.compiler->ListSwitchTranslation(s.function(0)->GetInstructionList(), s.shader(),
                                                index, translated, changed),
              1u);
    ASSERT_TRUE(changed);
    ASSERT_EQ(translated->FindInstructionPointers(), 1u);
    // m is r0 and f is r1: the program uses no temporary.
    const Lines expected = {
        "mov r1, l(0)",
        "mov r0, l(-1)",
        "do",
        "if_z l(0)",
        "endif",
        "ucmpsel_eq r1, v0.xxxx, l(1), l(-1), r1",
        "if_nz r1.xxxx",
        "mov r0, l(0)",
        "fadd o0.x, o0.xxxx, l(1f)",
        "break",
        "endif",
        "ucmpsel_eq r1, v0.xxxx, l(2), l(-1), r1",
        "if_nz r1.xxxx",
        "mov r0, l(0)",
        "fadd o0.x, o0.xxxx, l(2f)",
        "break",
        "endif",
        "mov r1, r0",
        "if_nz r1.xxxx",
        "fadd o0.x, o0.xxxx, l(3f)",
        "break",
        "endif",
        "enddoc_z l(0)",
        "ret",
    };
    EXPECT_EQ(Listing(translated), expected);
    // The test created this list and never hands it to the shader, so it deletes it here.
    CShaderInstructionList::Delete(translated);

    // The pass then drops the leading always-true block.
    ASSERT_EQ(s.compiler->SwitchTranslation(s.shader()), 1u);
    Lines pruned = expected;
    // Erases entries 3 and 4, the "if_z l(0)" and its "endif", which enclose nothing because no
    // instruction comes before the first label.
    pruned.erase(pruned.begin() + 3, pruned.begin() + 5);
    // r0 and r1 were taken by the list step above; the pass chose r2 and r3.
    for (std::string& line : pruned)
    {
        // The new names r2 and r3 are never searched for, so neither replacement can disturb the
        // other, and the inner search cannot find its own result again.
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"r1", "r3"},
                                       std::pair<std::string, std::string>{"r0", "r2"}})
        {
            for (size_t at = line.find(from); at != std::string::npos; at = line.find(from, at))
            {
                line.replace(at, from.size(), to);
            }
        }
    }
    EXPECT_EQ(s.Function(0), pruned);
}

// Both compares come before the single if, and each passes r1 through when its label does not
// match. For selector 1 the first sets -1 and the second, comparing with 2, keeps it, so the
// shared body runs once.
TEST(SwitchTranslation, ConsecutiveLabelsShareOneBlock)
{
    SSplitShader s({Switch(kSelector), Case(1), Case(2), Put(7), Break(), EndSwitch(), Ret()});
    ASSERT_EQ(s.compiler->SwitchTranslation(s.shader()), 1u);
    EXPECT_EQ(
        s.Function(0),
        (Lines{"mov r1, l(0)", "mov r0, l(-1)", "do", "ucmpsel_eq r1, v0.xxxx, l(1), l(-1), r1",
               "ucmpsel_eq r1, v0.xxxx, l(2), l(-1), r1", "if_nz r1.xxxx", "mov r0, l(0)",
               "fadd o0.x, o0.xxxx, l(7f)", "break", "endif", "enddoc_z l(0)", "ret"}));
}

// A default placed first runs before the later labels are compared, so the head must check them in
// advance. Selector 3 clears r0 there, the default is skipped and only 4 is added. Selector 9
// leaves r0 at -1, so the default adds 1 and 2 and then falls through to add 4.
TEST(SwitchTranslation, ACaseAfterTheDefaultClearsTheDefaultFlagInTheHead)
{
    SSplitShader s({Switch(kSelector), Default(), Put(1), Put(2), Case(3), Put(4), Break(),
                    EndSwitch(), Ret()});
    ASSERT_EQ(s.compiler->SwitchTranslation(s.shader()), 1u);
    const Lines f = s.Function(0);
    // Stops the test before f[2] and f[3] are read from a listing that is too short.
    ASSERT_GE(f.size(), 4u);
    EXPECT_EQ(f[2], "ucmpsel_eq r0, v0.xxxx, l(3), l(0), r0");
    EXPECT_EQ(f[3], "do");
    // Right after the switch the default takes f from m.
    EXPECT_NE(std::find(f.begin(), f.end(), "mov r1, r0"), f.end());
}

// Control can reach this default by falling through or by matching nothing. For selector 1, r1 is
// -1 and r0 is 0 after the case body; a plain copy would clear r1 and lose the fall-through, while
// the or keeps it. For selector 5 the -1 comes from r0.
TEST(SwitchTranslation, FallThroughIntoTheDefaultMergesTheFlags)
{
    SSplitShader s({Switch(kSelector), Case(1), Put(1), Default(), Put(2), EndSwitch(), Ret()});
    ASSERT_EQ(s.compiler->SwitchTranslation(s.shader()), 1u);
    const Lines f = s.Function(0);
    EXPECT_NE(std::find(f.begin(), f.end(), "or r1, r1, r0"), f.end());
}

// The outer flags must outlive the inner switch, so the inner one uses its own pair, seen here as
// r3 being cleared. With a do loop for each switch, the inner break leaves only the inner loop and
// Put(3) still runs.
TEST(SwitchTranslation, NestedSwitchesGetTheirOwnRegistersAndLoops)
{
    SSplitShader s({Switch(kSelector), Case(1), Switch(In(0).Y()), Case(2), Put(1), Break(),
                    Default(), Put(2), EndSwitch(), Put(3), Break(), Default(), Put(4), EndSwitch(),
                    Ret()});
    ASSERT_EQ(s.compiler->SwitchTranslation(s.shader()), 1u);
    const Lines f = s.Function(0);
    EXPECT_EQ(std::count(f.begin(), f.end(), "do"), 2);
    EXPECT_EQ(std::count(f.begin(), f.end(), "enddoc_z l(0)"), 2);
    EXPECT_NE(std::find(f.begin(), f.end(), "mov r3, l(0)"), f.end());
    // Searching backwards from position 0 can match only at the start of a line, so this counts
    // switch instructions and not endswitch.
    EXPECT_EQ(std::count_if(f.begin(), f.end(),
                            [](const std::string& l) { return l.rfind("switch", 0) == 0; }),
              0);
}

// Covers a switch that is never closed and a case label outside any switch. Both return 2, and the
// unclosed one also shows that the function's list is not replaced.
TEST(SwitchTranslation, RefusesMalformedSwitches)
{
    SSplitShader no_end({Switch(kSelector), Case(1), Put(1), Ret()});
    const CShaderInstructionList* list = no_end.function(0)->GetInstructionList();
    EXPECT_EQ(no_end.compiler->SwitchTranslation(no_end.shader()), 2u);
    EXPECT_EQ(no_end.function(0)->GetInstructionList(), list);
    SSplitShader stray({Put(1), Case(1), Ret()});
    EXPECT_EQ(stray.compiler->SwitchTranslation(stray.shader()), 2u);
}

TEST(SwitchTranslation, FailsWhenNoTemporaryIsLeft)
{
    // A translated switch needs two temporaries, so one free register must fail just as none does.
    // The list pointer must stay the same in both cases.
    for (unsigned int left : {0u, 1u})
    {
        SSplitShader s({Switch(kSelector), Default(), Put(1), EndSwitch(), Ret()});
        const unsigned int n = CShader::kTemporaryRegisters;
        s.shader()->DeclareTemporaryRegisters(n - left);
        const CShaderInstructionList* list = s.function(0)->GetInstructionList();
        EXPECT_EQ(s.compiler->SwitchTranslation(s.shader()), 2u) << left << " left";
        EXPECT_EQ(s.function(0)->GetInstructionList(), list);
    }
}

// ----- meaning -----

class SwitchMeaning : public ::testing::TestWithParam<Program>
{
};

// Round 0 runs removal alone, round 1 translation alone, and round 2 removal followed by
// translation, so translation also meets switches that removal has already reduced.
TEST_P(SwitchMeaning, EachPassAndBothInTurnKeepWhatTheShaderDoes)
{
    for (int passes = 0; passes < 3; ++passes)
    {
        SSplitShader s(GetParam());
        // Must run before the passes, because they change this same shader in place.
        const std::vector<SEvalResult> before = RunAll(s.shader(), StandardInputs());
        if (passes != 1)
        {
            ASSERT_EQ(s.compiler->TrivialSwitchRemoval(s.shader()), 1u);
        }
        if (passes != 0)
        {
            ASSERT_EQ(s.compiler->SwitchTranslation(s.shader()), 1u);
        }
        EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), StandardInputs())))
            << "passes " << passes << "\n"
            << ListingText(s.function(0)->GetInstructionList());
    }
}

// The added values make different paths visible. In the second program selector 1 or 2 gives 7 + 9
// = 16, selector 4 gives 8 + 9 = 17 and others give 9. In the last one the counter passes 1, 2 and
// 3 to the switch, adding 1 + 100 + 1 = 102. That needs the switch's break not to leave the outer
// loop, and the flags to be set again on each turn, or the default would be lost after case 2.
INSTANTIATE_TEST_SUITE_P(
    Programs, SwitchMeaning,
    ::testing::Values(Program{Switch(kSelector), Case(1), Put(1), Break(), Case(2), Put(2), Break(),
                              Default(), Put(3), Break(), EndSwitch(), Ret()},
                      Program{Switch(kSelector), Case(1), Case(2), Put(7), Break(), Case(4), Put(8),
                              EndSwitch(), Put(9), Ret()},
                      Program{Switch(kSelector), Default(), Put(1), Case(3), Put(4), Break(),
                              Case(2), Put(5), EndSwitch(), Ret()},
                      Program{Switch(kSelector), Case(1), Put(1), Default(), Put(2), Case(5),
                              Put(3), EndSwitch(), Ret()},
                      Program{Switch(kSelector), Default(), Put(1), Break(), EndSwitch(), Ret()},
                      Program{Switch(kSelector), Case(3), Put(1), Break(), EndSwitch(), Ret()},
                      // a break in an if, a loop inside a case, a nested switch
                      Program{Switch(kSelector),
                              Case(0),
                              If(SHADER_CONDITIONAL_NONZERO, In(2).Y()),
                              Break(),
                              EndIf(),
                              Put(1),
                              Case(1),
                              Loop(),
                              Put(2),
                              Break(),
                              EndLoop(),
                              Break(),
                              Case(2),
                              Switch(In(0).Y()),
                              Case(3),
                              Put(10),
                              Break(),
                              Default(),
                              Put(20),
                              EndSwitch(),
                              Put(30),
                              Break(),
                              Default(),
                              Switch(In(0).W()),
                              Default(),
                              Put(40),
                              Break(),
                              EndSwitch(),
                              EndSwitch(),
                              Ret()},
                      // a switch inside a loop
                      Program{Mov(DR(0), ImmI(0)), Loop(), IAdd(DR(0, 0x1), R(0).X(), ImmI(1)),
                              IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_GT, R(0).X(), ImmI(3)),
                              Break(), EndIf(), Switch(R(0).X()), Case(2), Put(100), Break(),
                              Default(), Put(1), EndSwitch(), EndLoop(), Ret()}));
} // namespace
