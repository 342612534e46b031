// Tests of loop unrolling: the listed forms, one table of counted loops (int, dword and float
// variables, counts 0, 1 and at the limit, counts that cannot be known, heads that are not
// canonical) run on the evaluator before and after, the loops left alone, relative addressing
// in the copies, trivial loops, malformed record sets, the pass order, and allocation failures.
#include <gtest/gtest.h>

#include "support/shader/LoopFixture.h"
#include "support/shader/ShaderListing.h"

using namespace gfxtest;
using namespace gfxtest::ir;

namespace
{
// Bound on the length of the unrolled result: the table below unrolls a body of 8 with 8 passes
// (64) and leaves one of 8 with 9 passes (72). The limit itself is still accepted.
constexpr unsigned int kLimit = 64;

// Adds to o0.x instead of overwriting it, so the final output is a sum over every pass that ran. A
// lost, extra or doubled copy changes the sum, and tests with several of these use values such as
// 1, 10, 100 and 1000 to tell them apart.
CIns Put(float value)
{
    return Add(DOut(0, 0x1), Out(0).X(), ImmF(value));
}

// Always leaves: input 2 channel w is 1 for every standard input.
CIns LeaveOnce()
{
    return BreakC(SHADER_CONDITIONAL_NONZERO, In(2).W());
}

// Compare at the head of a counted loop on r0.x, with its result in r1.x for IBreak. With the
// default kind the loop leaves once r0.x >= end, so a start of 0 and an end of 3 give the passes
// 0, 1 and 2.
CIns IHead(int32_t end, SHADER_COMPARISON kind = SHADER_COMPARISON_GE)
{
    return Cmp(SHADER_OPCODE_ICMP, kind, DR(1, 0x1), {R(0).X(), ImmI(end)});
}

// Reads the r1.x that IHead wrote, so it has to follow IHead. Leaving on non-zero fits the default
// compare; unrolling drops this instruction from each copy but keeps the compare, whose write to
// r1.x stays visible.
CIns IBreak()
{
    return BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X());
}

CIns IStep(int32_t step = 1)
{
    return IAdd(DR(0, 0x1), R(0).X(), ImmI(step));
}

// Makes the operand relative to r0.x, the loop variable: CB(0, 5) becomes cb0[5 + r0.x]. The last
// two arguments are the register number and the channel, so (2, 0) would give r2.x and (0, 1)
// would give r0.y.
SOperand ByT(const SOperand& o)
{
    return o.IndexedBy(SHADER_REGISTER_FILE_TEMP, 0, 0);
}

// Unrolls the shader's loops, expecting success and the same behaviour on the loop inputs.
void Unroll(SSplitShader& s)
{
    // The reference results have to be taken first, because the pass rewrites this same shader and
    // the loop can't be run afterwards.
    const auto before = RunAll(s.shader(), LoopInputs());
    EXPECT_EQ(s.compiler->LoopUnrolling(s.shader(), kLimit), 1u);
    EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), LoopInputs())));
}

// The main function's listing after unrolling the program's loops; with `evaluate` the
// behaviour on the loop inputs is compared as well.
Lines Unrolled(const Program& program, bool evaluate = true)
{
    // Each listing starts from a freshly built shader, so one expectation can't see what an
    // earlier one unrolled.
    SSplitShader s(program);
    if (evaluate)
    {
        Unroll(s);
    }
    else
    {
        // Without evaluation just the pass result is checked here, and the caller's comparison of
        // the listing carries the test.
        EXPECT_EQ(s.compiler->LoopUnrolling(s.shader(), kLimit), 1u);
    }
    return s.Function(0);
}

// The copies see r0.x as 0, 1 and 2, so cb0[5 + r0.x] becomes cb0[5], cb0[6] and cb0[7]. Three
// passes leave four compares: the last is the one that ended the loop, and it must stay so that
// r1.x finishes with the same value as before.
TEST(LoopUnrolling, UnrollsTheListedLoopWithFixedElements)
{
    const std::string cmp = "icmp_ge r1.x, r0.xxxx, l(3)";
    const std::string step = "iadd r0.x, r0.xxxx, l(1)";
    EXPECT_EQ(Unrolled({Mov(DR(0, 0x1), ImmI(0)), Loop(), IHead(3), IBreak(),
                        Mov(DR(2), ByT(CB(0, 5))), IStep(), EndLoop(), Ret()}),
              (Lines{"mov r0.x, l(0)", cmp, "mov r2, cb0[5]", step, cmp, "mov r2, cb0[6]", step,
                     cmp, "mov r2, cb0[7]", step, cmp, "ret"}));
    // After the step, each copy reads the stepped value.
    EXPECT_EQ(Unrolled({Mov(DR(0, 0x1), ImmI(0)), Loop(), IHead(3), IBreak(), IStep(),
                        Mov(DR(2), ByT(CB(0, 5))), EndLoop(), Ret()}),
              (Lines{"mov r0.x, l(0)", cmp, step, "mov r2, cb0[6]", cmp, step, "mov r2, cb0[7]",
                     cmp, step, "mov r2, cb0[8]", cmp, "ret"}));
}

// 10 >= 0 already holds at the first compare, so the count is 0 and no body is copied. The loop
// would still have written r1.x once before leaving, which is why one compare remains.
TEST(LoopUnrolling, ALoopThatNeverRunsKeepsItsCompare)
{
    EXPECT_EQ(Unrolled({Mov(DR(0, 0x1), ImmI(10)), Loop(), IHead(0), IBreak(), Put(1), IStep(),
                        EndLoop(), Ret()}),
              (Lines{"mov r0.x, l(10)", "icmp_ge r1.x, r0.xxxx, l(0)", "ret"}));
}

// ----- one table, run on the evaluator before and after -----

struct SRow
{
    const char* what;
    // Describes the loop to build: kind of variable, start, end and step, plus optional changes to
    // the head, the step opcode, the padding or the indexing.
    SCountedLoop loop;
    // Whether the pass replaces the loop under kLimit. This is separate from the count: a loop
    // with a known count of 9 stays when its copies would exceed the limit.
    bool unrolled;
    int64_t count;        // the record's count, -1 for none
    bool evaluate = true; // false: the loop does not end within the evaluator's steps
};

TEST(LoopUnrolling, UnrolledLoopsComputeWhatTheLoopsComputed)
{
    // Some counts by hand: 0..10 by 3 passes with 0, 3, 6 and 9, so 4; -5..5 by 2 passes with -5,
    // -3, -1, 1 and 3, so 5. In the wrapping int row the second step gives 0x830BCC12, negative as
    // a signed value, so the loop goes on below its end and has no count. In the float row up to
    // 1e10 the variable stalls at 16777216, where adding 1 no longer changes a float, so it can't
    // be evaluated.
    const SRow rows[] = {
        {"int, count 0 (start at the end)", SCountedLoop::Int(3, 3, 1).Indexed(), true, 0},
        {"int, count 0 (start above the end)", SCountedLoop::Int(10, 0, 1), true, 0},
        {"int, count 1", SCountedLoop::Int(0, 1, 1).Indexed(), true, 1},
        {"int, 0..10 by 3", SCountedLoop::Int(0, 10, 3).Indexed(), true, 4},
        {"int, -5..5 by 2", SCountedLoop::Int(-5, 5, 2).Indexed(), true, 5},
        {"int, lt with break when zero",
         SCountedLoop::Int(0, 3, 1).Head(SHADER_COMPARISON_LT, SHADER_CONDITIONAL_ZERO), true, 3},
        {"int, 8 x 8 at the limit", SCountedLoop::Int(0, 8, 1).Padding(5), true, 8},
        {"int, 8 x 9 above the limit", SCountedLoop::Int(0, 9, 1).Padding(5), false, 9},
        {"int, 4 x 16 at the limit", SCountedLoop::Int(0, 16, 1), true, 16},
        {"int, 4 x 17 above the limit", SCountedLoop::Int(0, 17, 1), false, 17},
        {"int, the last step wraps below the end",
         SCountedLoop::Int(0x20A61A1E, 0x7204F89A, 0x3132D8FA), false, -1},
        {"dword, 0xFFFFFFF0..0xFFFFFFFF by 5",
         SCountedLoop::Dword(0xFFFFFFF0, 0xFFFFFFFF, 5).Indexed(), true, 3},
        {"dword, 2..7 by 2", SCountedLoop::Dword(2, 7, 2).Indexed(), true, 3},
        {"dword, count 1 at the limit", SCountedLoop::Dword(0, 1, 1).Padding(61), true, 1},
        {"dword, the step wraps past the end",
         SCountedLoop::Dword(0xFFFFFFF0, 0xFFFFFFF8, 0x80000001), false, -1},
        {"float, 0..1 by 0.25", SCountedLoop::Float(0, 1, 0.25f), true, 4},
        {"float, 0..1 by 0.3", SCountedLoop::Float(0, 1, 0.3f), true, 4},
        // The counts of the distance over the step; the running sums round to pass three
        // times (0.1 + 0.1 + 0.1 is 0.3f) and once (1e8 + 5 is 1e8 + 8), so they stay loops.
        {"float, 0..0.3 by 0.1", SCountedLoop::Float(0, 0.3f, 0.1f), false, 4},
        {"float, 1e8..1e8+8 by 5", SCountedLoop::Float(1e8f, 100000008.0f, 5), false, 2},
        {"float, 0..100000 by 1: above the limit", SCountedLoop::Float(0, 100000.0f, 1), false,
         100000, false},
        {"float, count 0", SCountedLoop::Float(2, 1, 1), true, 0},
        {"float, 16 passes at the limit", SCountedLoop::Float(0, 4, 0.25f), true, 16},
        {"float, lt with break when zero",
         SCountedLoop::Float(0, 1, 0.5f).Head(SHADER_COMPARISON_LT, SHADER_CONDITIONAL_ZERO), true,
         2},
        {"float, 0..1e10 by 1: no count", SCountedLoop::Float(0, 1e10f, 1), false, -1, false},
        {"float compare stepped by an integer add",
         SCountedLoop::Float(0, 10, 1).StepBy(SHADER_OPCODE_IADD), false, -1},
        // Heads that leave before the variable reaches the end stay loops.
        {"ge with break when zero",
         SCountedLoop::Int(0, 3, 1).Head(SHADER_COMPARISON_GE, SHADER_CONDITIONAL_ZERO), false, -1},
        {"lt with break when non-zero",
         SCountedLoop::Int(0, 3, 1).Head(SHADER_COMPARISON_LT, SHADER_CONDITIONAL_NONZERO), false,
         -1},
        {"gt", SCountedLoop::Int(0, 3, 1).Head(SHADER_COMPARISON_GT, SHADER_CONDITIONAL_NONZERO),
         false, -1},
        {"le", SCountedLoop::Int(0, 3, 1).Head(SHADER_COMPARISON_LE, SHADER_CONDITIONAL_ZERO),
         false, -1},
        {"eq", SCountedLoop::Int(0, 3, 1).Head(SHADER_COMPARISON_EQ, SHADER_CONDITIONAL_NONZERO),
         false, -1},
        {"ne", SCountedLoop::Int(0, 3, 1).Head(SHADER_COMPARISON_NE, SHADER_CONDITIONAL_ZERO),
         false, -1},
    };
    for (const SRow& row : rows)
    {
        // Names the row in every failure message of this pass of the table.
        SCOPED_TRACE(row.what);
        SSplitShader s(CountedLoop(row.loop));
        {
            // The records are read in a block of their own, which ends before the pass runs. They
            // show what discovery found, apart from what the pass then decides to do with it.
            SLoopRecords loops(s, 0);
            ASSERT_EQ(loops.result, 1u);
            ASSERT_EQ(loops.size(), 1u);
            EXPECT_EQ(loops[0]->GetHasConstantIterationCount(), row.count >= 0);
            // -1 stands for no count, so the number is compared just for rows that expect one;
            // cast to unsigned it would be a huge value.
            if (row.count >= 0)
            {
                EXPECT_EQ(loops[0]->GetConstantIterationCount(), uint64_t(row.count));
            }
        }
        // Stays empty for rows that can't be evaluated; the comparison at the end is guarded by
        // the same flag.
        std::vector<SEvalResult> before;
        if (row.evaluate)
        {
            before = RunAll(s.shader(), LoopInputs());
        }
        // The address of the list object serves as the test for "left alone": a function whose
        // loop stays must keep this very object.
        const CShaderInstructionList* list = s.function(0)->GetInstructionList();
        // Declining to unroll is a success too, so 1 is expected for both kinds of row.
        ASSERT_EQ(s.compiler->LoopUnrolling(s.shader(), kLimit), 1u);
        const CShaderInstructionList* now = s.function(0)->GetInstructionList();
        if (row.unrolled)
        {
            EXPECT_EQ(CountOpcode(now, SHADER_OPCODE_LOOP), 0u);
            EXPECT_EQ(CountOpcode(now, SHADER_OPCODE_BREAKC), 0u);
            // Each copy is the body without its break, hence BodyLength() - 1. The 4 instructions
            // outside the copies include the closing compare. A body of 4 with 16 passes gives 16
            // * 3 + 4 = 52.
            EXPECT_EQ(now->GetInstructionCount(),
                      uint64_t(row.count) * (row.loop.BodyLength() - 1) + 4);
        }
        else
        {
            // Same object, not just equal contents: the pass must not swap in a copy of a list it
            // did not change.
            EXPECT_EQ(now, list);
        }
        if (row.evaluate)
        {
            // On a mismatch the listing after the pass is printed, since the behaviour alone would
            // not show which copy went wrong.
            EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), LoopInputs())))
                << ListingText(now);
        }
    }
}

// ----- loops left as loops, constructs copied -----

TEST(LoopUnrolling, LeavesLoopsWithSubLoopsCallsAndExits)
{
    // Each body is put into a loop from 0 to 3 that would otherwise be unrolled, so the body alone
    // is what keeps the loop.
    const std::vector<std::pair<const char*, Program>> bodies = {
        {"a loop inside", {Loop(), Put(1), LeaveOnce(), EndLoop()}},
        {"a call", {Call(1)}},
        {"a break", {If(SHADER_CONDITIONAL_NONZERO, In(2).X()), Break(), EndIf()}},
        {"a continue", {ir::Test(SHADER_OPCODE_CONTINUEC, SHADER_CONDITIONAL_NONZERO, In(2).Y())}},
        {"a continue inside a switch", {Switch(In(0).X()), Case(1), Continue(), EndSwitch()}},
        {"an opcode ending every variable", {Op(SHADER_OPCODE_FOP25, {DR(5)}, {R(5), R(5), R(5)})}},
    };
    for (const auto& [what, body] : bodies)
    {
        Program p = {Mov(DR(0, 0x1), ImmI(0)), Loop(), IHead(3), IBreak()};
        p.insert(p.end(), body.begin(), body.end());
        // The subroutine at label 1 is the target of the "a call" body. The other bodies get it as
        // well, uncalled, so that all programs share one shape.
        p.insert(p.end(), {IStep(), EndLoop(), Ret(), Label(1), Put(5), Ret()});
        SSplitShader s(p);
        const CShaderInstructionList* list = s.function(0)->GetInstructionList();
        ASSERT_EQ(s.compiler->LoopUnrolling(s.shader(), kLimit), 1u) << what;
        EXPECT_EQ(s.function(0)->GetInstructionList(), list) << what;
    }
    // Ends from a constant buffer or a constant register have no count.
    for (const SOperand& end : {CB(0, 3).X(), C(2).X()})
    {
        // The head, break and step are the usual ones; just the end comes from a register whose
        // value the instructions do not give, so no count can be worked out.
        SSplitShader s({Mov(DR(0, 0x1), ImmI(0)), Loop(),
                        Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_GE, DR(1, 0x1), {R(0).X(), end}),
                        IBreak(), IStep(), EndLoop(), Ret()});
        const CShaderInstructionList* list = s.function(0)->GetInstructionList();
        ASSERT_EQ(s.compiler->LoopUnrolling(s.shader(), kLimit), 1u);
        EXPECT_EQ(s.function(0)->GetInstructionList(), list);
    }
}

// A break inside the for, the switch or the while leaves that construct and not the loop around
// it, so these don't prevent unrolling, unlike the break under an if in the test above. The switch
// reads r0.x, which is 0, 1 and 2: the default adds 100 twice and case 1 adds 10 once, so a copy
// that ran with the wrong value would change the sum.
TEST(LoopUnrollingConstructs, ForWhileAndSwitchInsideAreCopiedWithEachBody)
{
    SSplitShader s({Mov(DR(0, 0x1), ImmI(0)),
                    Loop(),
                    IHead(3),
                    IBreak(),
                    Op(SHADER_OPCODE_FOR, {DR(3, 0x1)}, {ImmI(0), In(0).Y(), ImmI(1)}),
                    Put(1),
                    Break(),
                    Bare(SHADER_OPCODE_ENDFOR),
                    Switch(R(0).X()),
                    Case(1),
                    Put(10),
                    Break(),
                    Default(),
                    Put(100),
                    EndSwitch(),
                    Op(SHADER_OPCODE_WHILE, {}, {In(2).X()}),
                    Put(1000),
                    Break(),
                    Bare(SHADER_OPCODE_ENDWHILE),
                    IStep(),
                    EndLoop(),
                    Ret()});
    Unroll(s);
    const CShaderInstructionList* list = s.function(0)->GetInstructionList();
    EXPECT_EQ(CountOpcode(list, SHADER_OPCODE_LOOP), 0u);
    // One construct per copied body, and the loop makes three passes.
    EXPECT_EQ(CountOpcode(list, SHADER_OPCODE_FOR), 3u);
    EXPECT_EQ(CountOpcode(list, SHADER_OPCODE_SWITCH), 3u);
    EXPECT_EQ(CountOpcode(list, SHADER_OPCODE_WHILE), 3u);
}

// The outer loop compares r4.x with an input, so it has no constant count and stays. The loop
// before it (0 to 2) and the one inside it (1 to 3) both make two passes and are unrolled, the
// inner one within the body of the loop that is kept.
TEST(LoopUnrollingConstructs, OnlyTheCurrentMarkedLoopIsUnrolled)
{
    // Two marked loops in one function, one inside a loop that stays.
    SSplitShader s(
        {Mov(DR(0, 0x1), ImmI(0)),
         Loop(),
         IHead(2),
         IBreak(),
         Put(1),
         IStep(),
         EndLoop(),
         Mov(DR(4, 0x1), ImmI(0)),
         Loop(),
         Mov(DR(0, 0x1), ImmI(1)),
         Loop(),
         IHead(3),
         IBreak(),
         Put(10),
         IStep(),
         EndLoop(),
         IAdd(DR(4, 0x1), R(4).X(), ImmI(1)),
         Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_GE, DR(5, 0x1), {R(4).X(), In(0).Y()}),
         BreakC(SHADER_CONDITIONAL_NONZERO, R(5).X()),
         EndLoop(),
         Ret()});
    Unroll(s);
    const CShaderInstructionList* list = s.function(0)->GetInstructionList();
    EXPECT_EQ(CountOpcode(list, SHADER_OPCODE_LOOP), 1u);
    EXPECT_EQ(CountOpcode(list, SHADER_OPCODE_ENDLOOP), 1u);
    // Each unrolled loop of two passes leaves two compares from its copies and a closing one, so 3
    // and 3; the loop that stays has its single one.
    EXPECT_EQ(CountOpcode(list, SHADER_OPCODE_ICMP), 3u + 3u + 1u);
}

// ----- relative addressing -----

TEST(LoopUnrollingAddressing, AddsTheCopysValueToTheSourcesOwnOffset)
{
    // Start 4, step 3: the copies see 4, 7; [r0.x + 2] becomes [6] and [9].
    const std::string cmp = "icmp_ge r1.x, r0.xxxx, l(10)";
    const std::string step = "iadd r0.x, r0.xxxx, l(3)";
    // The next value, 10, meets the end, so there are two copies and then the closing compare.
    EXPECT_EQ(
        Unrolled({Mov(DR(0, 0x1), ImmI(4)), Loop(), IHead(10), IBreak(),
                  IAdd(DOut(0, 0x1), Out(0).X(), ByT(CB(0, 2)).X()), IStep(3), EndLoop(), Ret()}),
        (Lines{"mov r0.x, l(4)", cmp, "iadd o0.x, o0.xxxx, cb0[6].xxxx", step, cmp,
               "iadd o0.x, o0.xxxx, cb0[9].xxxx", step, cmp, "ret"}));
}

// The loop runs from 2 to 3, a single pass with r0.x at 2, so each rewritten index [0 + r0.x]
// reads [2] and each other operand must come out unchanged.
TEST(LoopUnrollingAddressing, RewritesTemporaryInputAndBufferFilesOnly)
{
    // An input, an indexed temporary array, a constant buffer; an index of another register,
    // an index with its own offset, and an index on another channel stay.
    SOperand indexWithOffset = ByT(CB(0, 1));
    // With its own offset the index is no longer r0.x but an element of an indexed temporary
    // array, listed as x0[5].x. The loop variable says nothing about that value, so the operand
    // has to stay relative.
    indexWithOffset.indirectRegister.SetIndirectOffsetEnable(true);
    indexWithOffset.indirectRegisterOffset = 5;
    const std::string cmp = "icmp_ge r1.x, r0.xxxx, l(3)";
    // The last argument turns the evaluation off, so this test rests on the listing alone.
    EXPECT_EQ(
        Unrolled({Mov(DR(0, 0x1), ImmI(2)), Loop(), IHead(3), IBreak(), Mov(DR(2), ByT(In(0))),
                  Mov(DR(3), ByT(Indexed(1, 0))), Mov(DR(4), ByT(CB(1, 0))),
                  Mov(DR(5), CB(1, 0).IndexedBy(SHADER_REGISTER_FILE_TEMP, 2, 0)),
                  Mov(DR(6), indexWithOffset),
                  Mov(DR(7), CB(1, 0).IndexedBy(SHADER_REGISTER_FILE_TEMP, 0, 1)), IStep(),
                  EndLoop(), Ret()},
                 false),
        (Lines{"mov r0.x, l(2)", cmp, "mov r2, v0[2]", "mov r3, x1[2]", "mov r4, cb1[2]",
               "mov r5, cb1[0 + r2.x]", "mov r6, cb0[1 + x0[5].x]", "mov r7, cb1[0 + r0.y]",
               "iadd r0.x, r0.xxxx, l(1)", cmp, "ret"}));
}

// The variable takes 0 and 0.5 and leaves at 1, so there are two copies. The operand keeps its
// relative index, which still works because every step is kept and r0.x holds the right value in
// each copy.
TEST(LoopUnrollingAddressing, FloatLoopsAreUnrolledWithoutRewriting)
{
    const std::string cmp = "fcmp_ge r1.x, r0.xxxx, l(1f)";
    const std::string step = "fadd r0.x, r0.xxxx, l(0.5f)";
    EXPECT_EQ(
        Unrolled({Mov(DR(0, 0x1), ImmF(0)), Loop(),
                  Cmp(SHADER_OPCODE_FCMP, SHADER_COMPARISON_GE, DR(1, 0x1), {R(0).X(), ImmF(1)}),
                  IBreak(), Mov(DR(2), ByT(CB(0, 5))), Add(DR(0, 0x1), R(0).X(), ImmF(0.5f)),
                  EndLoop(), Ret()}),
        (Lines{"mov r0.x, l(0)", cmp, "mov r2, cb0[5 + r0.x]", step, cmp, "mov r2, cb0[5 + r0.x]",
               step, cmp, "ret"}));
}

// ----- trivial loops -----

TEST(LoopUnrollingTrivial, KeepsTheBodyInFrontOfTheBreak)
{
    // The break is unconditional and stands directly in the loop, so the body runs once and
    // nothing after the break is reached, the nested loop included. Just the part in front of the
    // break is left, without the loop around it.
    EXPECT_EQ(Unrolled({Loop(), Put(1), Break(), Put(2), Loop(), Put(3), LeaveOnce(), EndLoop(),
                        EndLoop(), Ret()}),
              (Lines{"fadd o0.x, o0.xxxx, l(1f)", "ret"}));
}

// The last loop leaves through a conditional break, so it is neither trivial nor counted and must
// stay. If it were matched with the record of the skipped nested loop, it would be taken for a
// trivial one and flattened.
TEST(LoopUnrollingTrivial, LoopsAfterASkippedOneKeepTheirOwnRecords)
{
    // The trivial loop skips a trivial loop nested after its break; the loop that follows is
    // matched with its own record and kept whole.
    EXPECT_EQ(Unrolled({Loop(), Put(1), Break(), Loop(), Put(2), Break(), EndLoop(), EndLoop(),
                        Loop(), Put(3), LeaveOnce(), EndLoop(), Ret()}),
              (Lines{"fadd o0.x, o0.xxxx, l(1f)", "loop", "fadd o0.x, o0.xxxx, l(3f)",
                     "breakc_nz v2.wwww", "endloop", "ret"}));
}

// The outer loop ends in a break at its own level, so its front part is kept once and Put(9) is
// dropped. That front part holds a loop from 0 to 2, which has to be unrolled in the same walk:
// two copies and a closing compare.
TEST(LoopUnrollingTrivial, AMarkedLoopInsideIsUnrolledInTheFlattenedBody)
{
    EXPECT_EQ(Unrolled({Loop(), Mov(DR(0, 0x1), ImmI(0)), Loop(), IHead(2), IBreak(), Put(1),
                        IStep(), EndLoop(), Break(), Put(9), EndLoop(), Ret()}),
              (Lines{"mov r0.x, l(0)", "icmp_ge r1.x, r0.xxxx, l(2)", "fadd o0.x, o0.xxxx, l(1f)",
                     "iadd r0.x, r0.xxxx, l(1)", "icmp_ge r1.x, r0.xxxx, l(2)",
                     "fadd o0.x, o0.xxxx, l(1f)", "iadd r0.x, r0.xxxx, l(1)",
                     "icmp_ge r1.x, r0.xxxx, l(2)", "ret"}));
}

// ----- malformed records, functions, the pass order -----

TEST(LoopUnrolling, TheCopyRefusesLoopsWithoutRecords)
{
    SSplitShader s({Loop(), Put(1), LeaveOnce(), EndLoop(), Ret()});
    // An empty record array, although the list has a loop: the copy has no record to match it with
    // and must answer 2.
    CShaderCompiler::CLoopArray none;
    CShaderInstructionList* out = nullptr;
    ASSERT_EQ(CShaderInstructionList::Create(out), 1u);
    EXPECT_EQ(s.compiler->ListLoopUnrolling(s.function(0)->GetInstructionList(), out, &none), 2u);
    // The output list belongs to the caller and is deleted here even after a refusal; the next
    // part creates a new one in the same pointer.
    CShaderInstructionList::Delete(out);

    // An end of a loop that was never opened.
    SSplitShader stray({Put(1), EndLoop(), Ret()});
    ASSERT_EQ(CShaderInstructionList::Create(out), 1u);
    EXPECT_EQ(
        stray.compiler->ListLoopUnrolling(stray.function(0)->GetInstructionList(), out, &none), 2u);
    CShaderInstructionList::Delete(out);
    // The pass reports discovery's refusal and leaves the list.
    const CShaderInstructionList* list = stray.function(0)->GetInstructionList();
    EXPECT_EQ(stray.compiler->LoopUnrolling(stray.shader(), kLimit), 2u);
    // A refused pass must not have replaced anything, so the function still holds the same list
    // object.
    EXPECT_EQ(stray.function(0)->GetInstructionList(), list);
}

// Both functions have a counted loop, two passes in the main one and three (1, 2 and 3) in the
// subroutine. The subroutine sets r0.x itself, so its count does not depend on its caller.
TEST(LoopUnrolling, EveryFunctionIsUnrolledAndThePassOrderRunsIt)
{
    const Program p = {Mov(DR(0, 0x1), ImmI(0)),
                       Loop(),
                       IHead(2),
                       IBreak(),
                       Put(1),
                       IStep(),
                       EndLoop(),
                       Call(1),
                       Ret(),
                       Label(1),
                       Mov(DR(0, 0x1), ImmI(1)),
                       Loop(),
                       IHead(4),
                       IBreak(),
                       Put(10),
                       IStep(),
                       EndLoop(),
                       Ret()};
    SSplitShader s(p);
    Unroll(s);
    EXPECT_EQ(CountOpcode(s.function(0)->GetInstructionList(), SHADER_OPCODE_LOOP), 0u);
    EXPECT_EQ(CountOpcode(s.function(1)->GetInstructionList(), SHADER_OPCODE_LOOP), 0u);

    // The same program goes through the whole compilation this time, to show that the default
    // controls reach the unrolling pass. It needs a shader of its own, since the first one has no
    // loops left.
    SSplitShader compiled(p, EPrepared::PreCompiled);
    const auto original = RunAll(compiled.shader(), StandardInputs());
    ASSERT_EQ(compiled.compiler->Compile(compiled.shader(), g_cInitShaderCompilerControls), 1u);
    EXPECT_EQ(CountOpcode(compiled.function(0)->GetInstructionList(), SHADER_OPCODE_LOOP), 0u);
    EXPECT_TRUE(SameBehaviour(original, RunAll(compiled.shader(), StandardInputs())));
}

TEST(LoopUnrolling, FailsCleanlyWithoutMemory)
{
    // A marked loop with relative addressing in a subroutine, a trivial loop in the main.
    const Program p = {Call(1),
                       Loop(),
                       Put(1),
                       Break(),
                       Put(2),
                       EndLoop(),
                       Ret(),
                       Label(1),
                       Mov(DR(0, 0x1), ImmI(0)),
                       Loop(),
                       IHead(3),
                       IBreak(),
                       IAdd(DOut(1, 0x1), Out(1).X(), ByT(CB(0, 1)).Y()),
                       IStep(),
                       EndLoop(),
                       Ret()};
    // The lambda hands over the pass with its limit; the fixture runs it on the program while
    // allocations fail. The program needs both kinds of rewriting, copying a counted loop and
    // flattening a trivial one, in different functions.
    ExpectLoopPassFailsCleanly(p, [](SSplitShader& s)
                               { return s.compiler->LoopUnrolling(s.shader(), kLimit); });
}
} // namespace
