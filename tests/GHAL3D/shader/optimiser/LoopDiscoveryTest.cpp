// Tests of loop discovery: the canonical head and each way of missing it (only the heads that
// leave the loop once the variable reaches the end are canonical), the body's flags and exits,
// continues inside switches, trivial loops, calls and writes ending the variables of enclosing
// loops, nesting and ordinals, and malformed lists.
#include <gtest/gtest.h>

#include "support/shader/LoopFixture.h"

using namespace gfxtest;
using namespace gfxtest::ir;

namespace
{
// A filler that reads and writes only output 0. It touches no temporary, so putting it in a body
// neither steps nor ends a loop variable, and what a test observes comes from the other
// instructions.
CIns Put(float value)
{
    return Add(DOut(0, 0x1), Out(0).X(), ImmF(value));
}

// The result always goes to r1.x, the channel that the break in Head tests. The variable r0.x is
// the first operand and the end the second, so GE reads as "r0.x has reached the end".
CIns CmpT(SHADER_COMPARISON kind, const SOperand& end)
{
    return Cmp(SHADER_OPCODE_ICMP, kind, DR(1, 0x1), {R(0).X(), end});
}

// An integer add of an immediate to the channel it reads, which is the form that discovery accepts
// as a step.
CIns StepT()
{
    return IAdd(DR(0, 0x1), R(0).X(), ImmI(1));
}

// mov r0.x, l(0); loop; icmp_<kind> r1.x, r0.x, <end>; breakc_<leave> r1.x; r0.x += 1; endloop
Program Head(SHADER_COMPARISON kind, SHADER_CONDITIONAL leave, const SOperand& end = ImmI(10))
{
    // The tests rely on these positions: the move is at 0, the loop at 1, the compare at 2, the
    // break at 3, the step at 4 and the loop end at 5. An instruction added in between shifts
    // every index they expect.
    return {Mov(DR(0, 0x1), ImmI(0)),
            Loop(),
            CmpT(kind, end),
            BreakC(leave, R(1).X()),
            StepT(),
            EndLoop(),
            Ret()};
}

TEST(LoopDiscovery, TheCanonicalHeadsDefineThePrimaryVariable)
{
    // Both pairs express the same exit. GE gives non-zero once r0.x is 10, and LT gives zero at
    // that same moment, so either way the passes run with 0 to 9.
    const std::pair<SHADER_COMPARISON, SHADER_CONDITIONAL> heads[] = {
        {SHADER_COMPARISON_GE, SHADER_CONDITIONAL_NONZERO},
        {SHADER_COMPARISON_LT, SHADER_CONDITIONAL_ZERO},
    };
    for (const auto& [kind, leave] : heads)
    {
        SSplitShader s(Head(kind, leave));
        SLoopRecords loops(s, 0);
        ASSERT_EQ(loops.result, 1u);
        ASSERT_EQ(loops.size(), 1u);
        const CShaderLoopInformation* loop = loops[0];
        EXPECT_EQ(loop->GetStartInstructionIndex(), 1u);
        EXPECT_EQ(loop->GetEndInstructionIndex(), 5u);
        ASSERT_TRUE(loop->IsPrimaryIVPresent());
        const CShaderLoopInductionVar* iv = loop->GetPrimaryIV();
        EXPECT_EQ(iv->GetIndex(), 0u);
        EXPECT_EQ(iv->GetChannel(), SHADER_CHANNEL_X);
        EXPECT_TRUE(iv->IsIntType());
        EXPECT_EQ(iv->GetStartAsInt(), 0);
        EXPECT_EQ(iv->GetEndAsInt(), 10);
        EXPECT_EQ(iv->GetStepAsInt(), 1);
        EXPECT_EQ(iv->GetStepInstructionIndex(), 4u); // start + 3
        EXPECT_TRUE(loop->GetIsBreakCanonical());
        EXPECT_EQ(loop->GetBreakInstructionIndex(), 3u); // start + 2
        // The canonical break is reported through its own accessors and does not count as a break
        // in the body.
        EXPECT_FALSE(loop->GetHasBreak());
        ASSERT_TRUE(loop->GetHasConstantIterationCount());
        // From 0 to 10 by 1 the body is passed ten times; the eleventh arrival at the head sees 10
        // and leaves.
        EXPECT_EQ(loop->GetConstantIterationCount(), 10u);
    }
}

TEST(LoopDiscovery, HeadsThatLeaveBeforeTheEndOrDoNotFormAreNotCanonical)
{
    // This stays the GE compare of a canonical head, so the predicate is the only thing that can
    // disqualify it. A predicated compare may not run, which would leave an old value in r1.x for
    // the break to test.
    CIns predicated = CmpT(SHADER_COMPARISON_GE, ImmI(10));
    {
        // The change has to land in the instruction held by predicated itself, because the case
        // list below is built from that object.
        CShaderInstruction& in = const_cast<CShaderInstruction&>(predicated.Get());
        in.GetHeader().SetPredicateEnable(true);
        in.SetPredicateRegister(Register(SHADER_REGISTER_FILE_PREDICATE, 0).token);
    }
    // Shared by the cases that spell out their list, so that each of them differs from the
    // canonical head in one other place.
    const CIns geBreak = BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X());
    // With an end of 10, GT and LE leave only at 11, one pass late, while EQ and NE leave only on
    // an exact hit, which a larger step could jump over. The later cases break the link between
    // move, compare and break: a compare that writes r0.x destroys the variable, and an end held
    // in r5 is no immediate, constant register or constant buffer element.
    const std::vector<std::pair<const char*, Program>> cases = {
        // ge with break when zero leaves at once; lt with break when non-zero leaves as soon as
        // the variable is below the end
        {"ge, break when zero", Head(SHADER_COMPARISON_GE, SHADER_CONDITIONAL_ZERO)},
        {"lt, break when non-zero", Head(SHADER_COMPARISON_LT, SHADER_CONDITIONAL_NONZERO)},
        {"gt", Head(SHADER_COMPARISON_GT, SHADER_CONDITIONAL_NONZERO)},
        {"eq", Head(SHADER_COMPARISON_EQ, SHADER_CONDITIONAL_NONZERO)},
        {"ne", Head(SHADER_COMPARISON_NE, SHADER_CONDITIONAL_ZERO)},
        {"le", Head(SHADER_COMPARISON_LE, SHADER_CONDITIONAL_ZERO)},
        {"an instruction between the move and the loop",
         {Mov(DR(0, 0x1), ImmI(0)), Put(1), Loop(), CmpT(SHADER_COMPARISON_GE, ImmI(10)), geBreak,
          StepT(), EndLoop(), Ret()}},
        {"a compare writing two channels",
         {Mov(DR(0, 0x1), ImmI(0)), Loop(),
          Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_GE, DR(1, 0x3), {R(0).X(), ImmI(10)}), geBreak,
          StepT(), EndLoop(), Ret()}},
        {"a break on another channel",
         {Mov(DR(0, 0x1), ImmI(0)), Loop(), CmpT(SHADER_COMPARISON_GE, ImmI(10)),
          BreakC(SHADER_CONDITIONAL_NONZERO, R(1).Y()), StepT(), EndLoop(), Ret()}},
        {"a predicated compare",
         {Mov(DR(0, 0x1), ImmI(0)), Loop(), predicated, geBreak, StepT(), EndLoop(), Ret()}},
        {"a compare writing the variable's own channel",
         {Mov(DR(0, 0x1), ImmI(0)), Loop(),
          Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_GE, DR(0, 0x1), {R(0).X(), ImmI(10)}),
          BreakC(SHADER_CONDITIONAL_NONZERO, R(0).X()), StepT(), EndLoop(), Ret()}},
        {"a compare against a register",
         Head(SHADER_COMPARISON_GE, SHADER_CONDITIONAL_NONZERO, R(5).X())},
    };
    // Missing the canonical form is not an error. Discovery still succeeds and records the loop;
    // it only withholds the primary variable, the count and the canonical break.
    for (const auto& [what, program] : cases)
    {
        SSplitShader s(program);
        SLoopRecords loops(s, 0);
        ASSERT_EQ(loops.result, 1u) << what;
        ASSERT_EQ(loops.size(), 1u) << what;
        EXPECT_FALSE(loops[0]->IsPrimaryIVPresent()) << what;
        EXPECT_FALSE(loops[0]->GetHasConstantIterationCount()) << what;
        EXPECT_FALSE(loops[0]->GetIsBreakCanonical()) << what;
    }
}

TEST(LoopDiscovery, HeadDetails)
{
    // A four-value start: the variable starts at the compared channel's value.
    {
        // The compare reads r0.z, so channel z of the four-value move gives the start. The
        // distance 10 - 3 = 7 over the step 2 rounds up to four passes, and the head leaves when
        // it sees 11.
        SSplitShader s(
            {Mov(DR(0), ImmI4(1, 2, 3, 4)), Loop(),
             Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_GE, DR(1, 0x1), {R(0).Z(), ImmI(10)}),
             BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X()), IAdd(DR(0, 0x4), R(0).Z(), ImmI(2)),
             EndLoop(), Ret()});
        SLoopRecords loops(s, 0);
        ASSERT_TRUE(loops[0]->IsPrimaryIVPresent());
        EXPECT_EQ(loops[0]->GetPrimaryIV()->GetChannel(), SHADER_CHANNEL_Z);
        EXPECT_EQ(loops[0]->GetPrimaryIV()->GetStartAsInt(), 3);
        EXPECT_EQ(loops[0]->GetConstantIterationCount(), 4u); // 3, 5, 7, 9
    }
    // Ends from a constant buffer or a constant register: a valid primary, no count.
    for (const SOperand& end : {CB(2, 6).X(), C(4).Y()})
    {
        SSplitShader s(Head(SHADER_COMPARISON_GE, SHADER_CONDITIONAL_NONZERO, end));
        SLoopRecords loops(s, 0);
        ASSERT_TRUE(loops[0]->IsPrimaryIVPresent());
        const CShaderLoopInductionVar* iv = loops[0]->GetPrimaryIV();
        // The end keeps the file and number of the operand it came from, so a user of the record
        // can still find the value when the shader runs.
        EXPECT_EQ(iv->GetEnd().GetFile(), end.token.GetFile());
        EXPECT_EQ(iv->GetEnd().GetNumber(), end.token.GetNumber());
        // Only a constant buffer end has an offset to check, here element 6. For the constant
        // register the expression yields 6 by itself, so the line then passes without testing
        // anything.
        EXPECT_EQ(iv->IsEndConstantBuffer() ? iv->GetEndBufferOffset() : 6, 6);
        // The value behind such an end is not in the instruction list, so there is no distance to
        // divide by the step.
        EXPECT_FALSE(loops[0]->GetHasConstantIterationCount());
    }
    // A float head.
    {
        // The passes see 0, 0.25, 0.5 and 0.75. At 1 the LT compare gives zero and the break
        // leaves, which makes four.
        SSplitShader s(
            {Mov(DR(0, 0x1), ImmF(0)), Loop(),
             Cmp(SHADER_OPCODE_FCMP, SHADER_COMPARISON_LT, DR(1, 0x1), {R(0).X(), ImmF(1)}),
             BreakC(SHADER_CONDITIONAL_ZERO, R(1).X()), Add(DR(0, 0x1), R(0).X(), ImmF(0.25f)),
             EndLoop(), Ret()});
        SLoopRecords loops(s, 0);
        ASSERT_TRUE(loops[0]->IsPrimaryIVPresent());
        EXPECT_TRUE(loops[0]->GetPrimaryIV()->IsFloatType());
        EXPECT_EQ(loops[0]->GetConstantIterationCount(), 4u);
    }
}

TEST(LoopDiscovery, WritesOutsideTheRecognisedStepEndThePrimary)
{
    // The canonical head up to its break, at indices 0 to 3. Each body below is appended at index
    // 4, so whatever ends the primary must come from the body.
    const CIns head[] = {Mov(DR(0, 0x1), ImmI(0)), Loop(), CmpT(SHADER_COMPARISON_GE, ImmI(10)),
                         BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X())};
    // A step inside an if may be skipped on some passes, and a second add is not taken as a step,
    // so it counts as an ordinary write to r0.x. The last body writes only r5 before a normal
    // step, which shows that the opcode alone ends the variable without any write to it.
    const std::vector<std::pair<const char*, Program>> bodies = {
        {"a write inside an if",
         {If(SHADER_CONDITIONAL_NONZERO, In(2).X()), Mov(DR(0, 0x1), ImmI(3)), EndIf(), StepT()}},
        {"a second add", {StepT(), StepT()}},
        {"an add inside an if", {If(SHADER_CONDITIONAL_NONZERO, In(2).X()), StepT(), EndIf()}},
        {"an opcode that ends every variable",
         {Op(SHADER_OPCODE_FOP25, {DR(5)}, {R(5), R(5), R(5)}), StepT()}},
    };
    for (const auto& [what, body] : bodies)
    {
        Program p(std::begin(head), std::end(head));
        p.insert(p.end(), body.begin(), body.end());
        p.push_back(EndLoop());
        p.push_back(Ret());
        SSplitShader s(p);
        SLoopRecords loops(s, 0);
        ASSERT_EQ(loops.result, 1u) << what;
        EXPECT_FALSE(loops[0]->IsPrimaryIVPresent()) << what;
        // The count was derived from the primary variable, so it must not outlive it.
        EXPECT_FALSE(loops[0]->GetHasConstantIterationCount()) << what;
    }
}

TEST(LoopDiscovery, ExitsAndConstructsInTheBody)
{
    // A break inside an if: flow control, a break, every variable ended.
    {
        // The break at index 5 can leave while r0.x is still below 10 and before the step at index
        // 7. Ten passes are therefore no longer certain, although the head itself is canonical.
        SSplitShader s({Mov(DR(0, 0x1), ImmI(0)), Loop(), CmpT(SHADER_COMPARISON_GE, ImmI(10)),
                        BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X()),
                        If(SHADER_CONDITIONAL_NONZERO, In(2).X()), Break(), EndIf(), StepT(),
                        EndLoop(), Ret()});
        SLoopRecords loops(s, 0);
        EXPECT_TRUE(loops[0]->GetHasFlowControl());
        EXPECT_TRUE(loops[0]->GetHasBreak());
        EXPECT_FALSE(loops[0]->GetIsTrivial());
        EXPECT_FALSE(loops[0]->IsPrimaryIVPresent());
    }
    // A break inside a for loop belongs to it: only the for sets flow control.
    {
        // The break at index 5 leaves only the for, so the step after it still runs on every pass
        // and the count of 10 holds. A for also gets no loop record, which is why it does not show
        // up as a sub-loop.
        SSplitShader s({Mov(DR(0, 0x1), ImmI(0)), Loop(), CmpT(SHADER_COMPARISON_GE, ImmI(10)),
                        BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X()),
                        Op(SHADER_OPCODE_FOR, {DR(3, 0x1)}, {ImmI(0), ImmI(3), ImmI(1)}), Break(),
                        Bare(SHADER_OPCODE_ENDFOR), StepT(), EndLoop(), Ret()});
        SLoopRecords loops(s, 0);
        EXPECT_TRUE(loops[0]->GetHasFlowControl());
        EXPECT_FALSE(loops[0]->GetHasBreak());
        EXPECT_FALSE(loops[0]->GetHasSubLoops());
        EXPECT_TRUE(loops[0]->IsPrimaryIVPresent());
        EXPECT_EQ(loops[0]->GetConstantIterationCount(), 10u);
    }
    // A continue inside a switch goes on with the loop around the switch: an exit of the loop.
    {
        // The step stands before the switch and so runs on every pass. The primary therefore ends
        // because of the continue itself and not because a step was skipped.
        SSplitShader s({Mov(DR(0, 0x1), ImmI(0)), Loop(), CmpT(SHADER_COMPARISON_GE, ImmI(10)),
                        BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X()), StepT(), Switch(In(0).X()),
                        Case(1), Continue(), EndSwitch(), Put(1), EndLoop(), Ret()});
        SLoopRecords loops(s, 0);
        EXPECT_TRUE(loops[0]->GetHasContinue());
        EXPECT_FALSE(loops[0]->IsPrimaryIVPresent());
    }
    // A continue inside a while belongs to the while.
    {
        // The counterpart of the switch case: the continue sits at the same place, but a while
        // takes it for itself, so the outer loop keeps its variable and reports no continue.
        SSplitShader s({Mov(DR(0, 0x1), ImmI(0)), Loop(), CmpT(SHADER_COMPARISON_GE, ImmI(10)),
                        BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X()), StepT(),
                        Op(SHADER_OPCODE_WHILE, {}, {ImmI(0)}), Continue(),
                        Bare(SHADER_OPCODE_ENDWHILE), EndLoop(), Ret()});
        SLoopRecords loops(s, 0);
        EXPECT_FALSE(loops[0]->GetHasContinue());
        EXPECT_TRUE(loops[0]->IsPrimaryIVPresent());
    }
    // A top-level break after a canonical head replaces it and ends the primary.
    {
        // The break at index 5 ends the first pass that gets past the head, so a count taken from
        // the head would be wrong. The loop is still not trivial, because the conditional break at
        // index 3 is an earlier way out.
        SSplitShader s({Mov(DR(0, 0x1), ImmI(0)), Loop(), CmpT(SHADER_COMPARISON_GE, ImmI(10)),
                        BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X()), StepT(), Break(), EndLoop(),
                        Ret()});
        SLoopRecords loops(s, 0);
        EXPECT_FALSE(loops[0]->GetIsBreakCanonical());
        EXPECT_TRUE(loops[0]->GetIsBreakUnconditional());
        EXPECT_EQ(loops[0]->GetBreakInstructionIndex(), 5u);
        EXPECT_FALSE(loops[0]->IsPrimaryIVPresent());
        EXPECT_FALSE(loops[0]->GetIsTrivial());
    }
}

TEST(LoopDiscovery, TrivialLoops)
{
    // The first way out is a top-level break: trivial; a second break keeps the first index.
    {
        // Index 2 is the first break. Everything after it is never reached, so the second break at
        // index 4 must not replace it.
        SSplitShader s({Loop(), Put(1), Break(), Put(2), Break(), EndLoop(), Ret()});
        SLoopRecords loops(s, 0);
        EXPECT_TRUE(loops[0]->GetIsTrivial());
        EXPECT_TRUE(loops[0]->GetIsBreakUnconditional());
        EXPECT_EQ(loops[0]->GetBreakInstructionIndex(), 2u);
    }
    // Every list has an unconditional top-level break, but something before it can leave the loop
    // or start the next pass, so the break is not certain to be reached on the first pass. Test
    // needs its ir:: prefix because a TEST body is a member of a class derived from testing::Test,
    // whose name would be found first.
    const std::vector<std::pair<const char*, Program>> notTrivial = {
        {"a conditional break first",
         {Loop(), BreakC(SHADER_CONDITIONAL_ZERO, In(2).X()), Put(1), Break(), EndLoop(), Ret()}},
        {"a break inside an if first",
         {Loop(), If(SHADER_CONDITIONAL_ZERO, In(2).X()), Break(), EndIf(), Break(), EndLoop(),
          Ret()}},
        {"a continue first",
         {Loop(), ir::Test(SHADER_OPCODE_CONTINUEC, SHADER_CONDITIONAL_ZERO, In(2).X()), Break(),
          EndLoop(), Ret()}},
        {"a continue inside a switch first",
         {Loop(), Switch(In(0).X()), Case(1), Continue(), EndSwitch(), Break(), EndLoop(), Ret()}},
    };
    for (const auto& [what, program] : notTrivial)
    {
        SSplitShader s(program);
        SLoopRecords loops(s, 0);
        ASSERT_EQ(loops.result, 1u) << what;
        EXPECT_FALSE(loops[0]->GetIsTrivial()) << what;
    }
}

TEST(LoopDiscovery, CallsAndWritesReachTheEnclosingLoops)
{
    // A call two loops deep: calls and ended variables on all three, full definition sets.
    SSplitShader s({Mov(DR(0, 0x1), ImmI(0)), Loop(), CmpT(SHADER_COMPARISON_GE, ImmI(10)),
                    BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X()), Loop(), Loop(), Call(1), Break(),
                    EndLoop(), Break(), EndLoop(), StepT(), EndLoop(), Ret(), Label(1), Ret()});
    // The loops start at indices 1, 4 and 5 and the call is at 6, in the innermost one. The
    // records come in the order of their start, so an enclosing loop stands before the loops
    // inside it.
    SLoopRecords loops(s, 0);
    ASSERT_EQ(loops.result, 1u);
    ASSERT_EQ(loops.size(), 3u);
    EXPECT_EQ(loops[0]->GetStartInstructionIndex(), 1u);
    EXPECT_EQ(loops[1]->GetStartInstructionIndex(), 4u);
    EXPECT_EQ(loops[2]->GetStartInstructionIndex(), 5u);
    EXPECT_TRUE(loops[0]->GetHasSubLoops());
    EXPECT_TRUE(loops[1]->GetHasSubLoops());
    EXPECT_FALSE(loops[2]->GetHasSubLoops());
    for (unsigned int k = 0; k < 3; ++k)
    {
        EXPECT_TRUE(loops[k]->GetHasCalls()) << k;
        EXPECT_FALSE(loops[k]->IsPrimaryIVPresent()) << k;
        // No instruction writes r1.w. It counts as written only because a call is taken to write
        // every temporary, and that has to reach all three loops.
        EXPECT_FALSE(loops[k]->IsLoopInvariant(1, SHADER_CHANNEL_W)) << k;
    }

    // A write in an inner loop ends the outer loop's variable.
    SSplitShader w({Mov(DR(0, 0x1), ImmI(0)), Loop(), CmpT(SHADER_COMPARISON_GE, ImmI(10)),
                    BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X()), StepT(), Loop(),
                    Mov(DR(0, 0x1), ImmI(0)), Break(), EndLoop(), EndLoop(), Ret()});
    // The outer loop steps r0.x to 1 at index 4 and the inner loop sets it back to 0 at index 6,
    // so the head never sees 10. Keeping the primary would claim ten passes for a loop that does
    // not end.
    SLoopRecords written(w, 0);
    EXPECT_FALSE(written[0]->IsPrimaryIVPresent());
    EXPECT_FALSE(written[0]->IsLoopInvariant(0, SHADER_CHANNEL_X));
}

TEST(LoopDiscovery, MalformedListsFailWithUnsupported)
{
    // The first two lists have a loop end with no open loop to close. The next two close the loop
    // while a construct begun inside it is still open, so counting loops alone would not notice
    // them. The last runs out of instructions with the loop still open.
    const std::vector<std::pair<const char*, Program>> cases = {
        {"a loop end without loops", {Put(1), EndLoop(), Ret()}},
        {"a loop end after the loops", {Loop(), Break(), EndLoop(), EndLoop(), Ret()}},
        {"a loop end with an if left open",
         {Loop(), If(SHADER_CONDITIONAL_ZERO, In(2).X()), Break(), EndLoop(), EndIf(), Ret()}},
        {"a loop end with a for left open",
         {Loop(), Op(SHADER_OPCODE_FOR, {DR(3, 0x1)}, {ImmI(0), ImmI(3), ImmI(1)}), Break(),
          EndLoop(), Bare(SHADER_OPCODE_ENDFOR), Ret()}},
        {"a loop without its end", {Loop(), Break(), Ret()}},
    };
    for (const auto& [what, program] : cases)
    {
        SSplitShader s(program, EPrepared::Split);
        SLoopRecords loops(s, 0);
        // Success is 1 in the other tests; 2 is the failure code for a list that cannot be
        // processed.
        EXPECT_EQ(loops.result, 2u) << what;
    }
    // A list without loops is well formed, so it succeeds with no records and is kept apart from
    // the failures above.
    SSplitShader none({Put(1), Ret()});
    SLoopRecords empty(none, 0);
    EXPECT_EQ(empty.result, 1u);
    EXPECT_EQ(empty.size(), 0u);
}
} // namespace
