// Tests of the conditional-expression simplifier's facts, scopes and super-scopes: the truth
// table of a stored fact against a question (float comparisons of ±0 and NaN included), the
// facts a write or a call removes, the facts each instruction states, the hiding of facts
// behind a loop, the reset, and clean failures without memory.
#include <gtest/gtest.h>

#include "GHAL3D/shader/CShaderConditionalExpressionSimplifier.h"
#include "support/AllocFailure.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using namespace gfxtest;
using namespace gfxtest::ir;

namespace
{
using CSimplifier = CShaderConditionalExpressionSimplifier;

// The tests build up from one scope to whole programs. Fact makes both the stored facts and the
// questions; SScope puts facts into a single scope and asks it, and SSimplifier holds a complete
// simplifier for one test. Above those, CreateExpressionRecord is checked for the fact it draws
// from one instruction, and Drops feeds instruction sequences to Evaluate to see which ones it
// finds superfluous. Results are 1 for success, 2 for refusal and 8 for lack of memory.
constexpr uint32_t kX = 0;
constexpr uint32_t kY = 1;
constexpr uint32_t kZ = 2;
constexpr uint32_t kW = 3;
constexpr uint32_t kEq = SHADER_COMPARISON_EQ;
constexpr uint32_t kNe = SHADER_COMPARISON_NE;
// The two zeros are equal as floats but differ in their bits, and a NaN is unequal even to itself.
// These are the values for which a float comparison and a bit comparison disagree.
constexpr uint32_t kPlusZero = 0x00000000u;
constexpr uint32_t kMinusZero = 0x80000000u;
constexpr uint32_t kQuietNaN = 0x7FC00000u;

// looseFloat 0 makes the record a statement about the bits of the channel. 1 marks a float
// comparison whose outcome does not settle the bits.
SSCESExpressionRecord Fact(uint32_t reg, uint32_t channel, uint32_t comparison, uint32_t value,
                           uint32_t looseFloat = 0)
{
    return SSCESExpressionRecord{reg, channel, comparison, value, looseFloat};
}

// Copies the fact into a record from the simplifier's own allocator, because whoever receives the
// record frees it. The caller must not free it after handing it on.
SSCESExpressionRecord* Owned(const SSCESExpressionRecord& fact)
{
    SSCESExpressionRecord* record = CSimplifier::AllocateRecord();
    EXPECT_NE(record, nullptr);
    *record = fact;
    return record;
}

// A scope holding the facts, released at the end of the test.
struct SScope
{
    CSCESScope* scope = nullptr;
    explicit SScope(std::initializer_list<SSCESExpressionRecord> facts)
    {
        EXPECT_EQ(CSCESScope::Create(scope), 1u);
        for (const SSCESExpressionRecord& fact : facts)
        {
            // Facts go in one by one in list order, each as a copy of its own, so the same list
            // can fill several scopes.
            EXPECT_EQ(scope->AddExpression(Owned(fact)), 1u);
        }
    }
    ~SScope() { CSCESScope::Delete(scope); }

    // "true", "false" or "open" for the question.
    std::string Ask(const SSCESExpressionRecord& query) const
    {
        bool value = false;
        // value means something only when the fact is known, so it is read only then.
        return scope->IsExpressionKnown(&query, value) ? (value ? "true" : "false") : "open";
    }
};

struct SSimplifier
{
    CSimplifier* simplifier = nullptr;
    SSimplifier() { EXPECT_EQ(CSimplifier::Create(simplifier), 1u); }
    ~SSimplifier() { CSimplifier::Delete(simplifier); }
    CSimplifier* operator->() const { return simplifier; }
};

TEST(SCESScope, AnswersByTheTruthTableOfItsFirstDecidingFact)
{
    const SScope equal({Fact(3, kY, kEq, 1)});
    // r3.y == 1 fixes the whole value, so a question about any number has an answer: == 0 is false
    // and != 0 is true. Another channel or register stays open.
    EXPECT_EQ(equal.Ask(Fact(3, kY, kEq, 1)), "true");
    EXPECT_EQ(equal.Ask(Fact(3, kY, kEq, 0)), "false");
    EXPECT_EQ(equal.Ask(Fact(3, kY, kNe, 0)), "true");
    EXPECT_EQ(equal.Ask(Fact(3, kY, kNe, 1)), "false");
    EXPECT_EQ(equal.Ask(Fact(3, kX, kEq, 1)), "open");
    EXPECT_EQ(equal.Ask(Fact(4, kY, kEq, 1)), "open");
    EXPECT_EQ(equal.Ask(Fact(3, kY, 0, 1)), "open") << "a selector record asks nothing";

    const SScope differs({Fact(3, kY, kNe, 5)});
    // r3.y != 5 rules out a single value. Whether it is 7 stays open, and only questions about 5
    // are decided.
    EXPECT_EQ(differs.Ask(Fact(3, kY, kEq, 7)), "open");
    EXPECT_EQ(differs.Ask(Fact(3, kY, kNe, 7)), "open");
    EXPECT_EQ(differs.Ask(Fact(3, kY, kEq, 5)), "false");
    EXPECT_EQ(differs.Ask(Fact(3, kY, kNe, 5)), "true");

    // The search goes on past facts that do not decide; selector records state nothing.
    const SScope both({Fact(3, kY, 0, 0), Fact(3, kY, kNe, 5), Fact(3, kY, kEq, 7)});
    // For == 7 the selector record is passed over, != 5 decides nothing, and == 7 answers true.
    // For == 5 the search already ends at != 5, with false.
    EXPECT_EQ(both.Ask(Fact(3, kY, kEq, 7)), "true");
    EXPECT_EQ(both.Ask(Fact(3, kY, kEq, 5)), "false");
}

TEST(SCESScope, FloatComparisonsOfZeroAndNaNAreAnsweredOnlyByTheSameTest)
{
    // x == +0.0 as floats also holds for -0.0, so it says nothing about the bits, and nothing
    // about x == -0.0 as a bit question either.
    const SScope plusZero({Fact(3, kX, kEq, kPlusZero, 1)});
    EXPECT_EQ(plusZero.Ask(Fact(3, kX, kEq, kMinusZero, 1)), "open");
    EXPECT_EQ(plusZero.Ask(Fact(3, kX, kNe, kMinusZero, 1)), "open");
    EXPECT_EQ(plusZero.Ask(Fact(3, kX, kEq, kPlusZero)), "open");
    EXPECT_EQ(plusZero.Ask(Fact(3, kX, kEq, kMinusZero)), "open");
    // Only the same float test, with the same value, is answered by this fact; its negation gets
    // the opposite answer.
    EXPECT_EQ(plusZero.Ask(Fact(3, kX, kEq, kPlusZero, 1)), "true");
    EXPECT_EQ(plusZero.Ask(Fact(3, kX, kNe, kPlusZero, 1)), "false");

    // Known bits 0 (an integer test) do not answer the float question x == -0.0.
    const SScope bitsZero({Fact(3, kX, kEq, kPlusZero)});
    EXPECT_EQ(bitsZero.Ask(Fact(3, kX, kEq, kMinusZero, 1)), "open");
    // As bits, 0x00000000 and 0x80000000 differ, so the same value asked as a bit question is
    // decided.
    EXPECT_EQ(bitsZero.Ask(Fact(3, kX, kEq, kMinusZero)), "false");

    // x != NaN always holds as floats: it says nothing about the bits, nor about x == NaN.
    const SScope notNaN({Fact(3, kX, kNe, kQuietNaN, 1)});
    EXPECT_EQ(notNaN.Ask(Fact(3, kX, kEq, kQuietNaN)), "open");
    EXPECT_EQ(notNaN.Ask(Fact(3, kX, kEq, kQuietNaN, 1)), "open");
    // Even the identical test stays open here, whereas the == +0.0 fact above answers its own
    // repetition.
    EXPECT_EQ(notNaN.Ask(Fact(3, kX, kNe, kQuietNaN, 1)), "open");
}

TEST(SCESScope, AWriteRemovesTheFactsOfTheChannelsItWrites)
{
    // Five facts, four of them on the channels of temporary 3. Each block below fills a new scope
    // from this list, because removing facts changes the scope.
    auto facts = {Fact(3, kX, kEq, 1), Fact(3, kY, kEq, 1), Fact(3, kZ, kEq, 1),
                  Fact(3, kW, kEq, 1), Fact(4, kX, kEq, 1)};
    {
        SScope s(facts);
        // Mask 0x5 has bits 0 and 2 set, which are x and z. Two of the five facts go and three
        // remain.
        EXPECT_EQ(s.scope->RemoveExpressions(Mov(DR(3, 0x5), In(0)).Get()), 1u);
        EXPECT_EQ(s.Ask(Fact(3, kX, kEq, 1)), "open");
        EXPECT_EQ(s.Ask(Fact(3, kZ, kEq, 1)), "open");
        EXPECT_EQ(s.Ask(Fact(3, kY, kEq, 1)), "true");
        EXPECT_EQ(s.Ask(Fact(3, kW, kEq, 1)), "true");
        EXPECT_EQ(s.Ask(Fact(4, kX, kEq, 1)), "true");
        EXPECT_EQ(s.scope->GetExpressionCount(), 3u);
    }
    {
        // An element of indexed array 3 is not temporary 3; an output is no temporary.
        SScope s(facts);
        s.scope->RemoveExpressions(Mov(DIndexed(3, 0), In(0)).Get());
        // Temporary 3 only supplies the index here: it is read, not written, so its facts stay.
        s.scope->RemoveExpressions(
            Mov(DR(7).IndexedBy(SHADER_REGISTER_FILE_TEMP, 3, 0), In(0)).Get());
        s.scope->RemoveExpressions(Mov(DOut(3), In(0)).Get());
        EXPECT_EQ(s.scope->GetExpressionCount(), 5u);
    }
    {
        // Both destinations of a two-result instruction count.
        SScope s(facts);
        // Mask 0x1 on r4 takes its x fact and mask 0x8 on r3 its w fact: 5 - 2 = 3 remain.
        s.scope->RemoveExpressions(
            Op(SHADER_OPCODE_FSINCOS2, {DR(4, 0x1), DR(3, 0x8)}, {In(0)}).Get());
        EXPECT_EQ(s.Ask(Fact(4, kX, kEq, 1)), "open");
        EXPECT_EQ(s.Ask(Fact(3, kW, kEq, 1)), "open");
        EXPECT_EQ(s.scope->GetExpressionCount(), 3u);
    }
    // A conditional call may not be taken, but it has to be treated as if it were.
    for (const CIns& call : {Call(1), CallC(SHADER_CONDITIONAL_ZERO, In(0).X(), 1)})
    {
        SScope s(facts);
        s.scope->RemoveExpressions(call.Get());
        EXPECT_EQ(s.scope->GetExpressionCount(), 0u) << "a call may write any temporary";
    }
}

TEST(SCESSuperScope, AsksItsScopesOutermostFirstAndFreesWhatItCannotHold)
{
    CSCESSuperScope* superScope = nullptr;
    ASSERT_EQ(CSCESSuperScope::Create(superScope), 1u);
    EXPECT_EQ(superScope->TopScope(), nullptr);
    EXPECT_EQ(superScope->AddExpression(Owned(Fact(1, kX, kEq, 1))), 2u) << "no scope: freed";
    // Popping when there is no scope is allowed and changes nothing.
    superScope->PopScope();

    ASSERT_EQ(superScope->PushScope(), 1u);
    ASSERT_EQ(superScope->AddExpression(Owned(Fact(1, kX, kEq, 1))), 1u);
    ASSERT_EQ(superScope->PushScope(), 1u);
    ASSERT_EQ(superScope->AddExpression(Owned(Fact(1, kX, kEq, 2))), 1u);
    // Starts as true so that the expected false can only come from the call.
    bool value = true;
    // The outer fact == 1 makes == 2 false, while the inner fact == 2 would make it true, so the
    // answer shows which scope was asked first.
    const SSCESExpressionRecord query = Fact(1, kX, kEq, 2);
    ASSERT_TRUE(superScope->IsExpressionKnown(&query, value));
    EXPECT_FALSE(value) << "the outer scope answers first";
    superScope->PopScope();
    EXPECT_EQ(superScope->GetScopeCount(), 1u);
    // One scope with its fact is still inside; Delete takes it along and clears the pointer.
    CSCESSuperScope::Delete(superScope);
    EXPECT_EQ(superScope, nullptr);
}

TEST(ConditionalExpressionSimplifier, StatesTheFactsOfConditionsAndLabels)
{
    // A result of 1 expects exactly the given fact. A result of 2 expects no record, and then the
    // fact is left empty and is not compared.
    struct SCase
    {
        const char* what;
        CIns instruction;
        RETVAL result;
        SSCESExpressionRecord fact;
    };
    const SOperand t = R(3).Y();
    // Values are stored as bits: 2.0f becomes 0x40000000, -1 becomes 0xFFFFFFFF, and the four-word
    // immediate gives its first word, 7. Float tests against -0.0, a denormal or a NaN are marked
    // loose, while 2.0f has a single bit pattern and is not. The rows with result 2 do not compare
    // one plain temporary channel with an immediate for equality, so they state no fact.
    const SCase cases[] = {
        {"float equal", IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_EQ, t, ImmF(2)), 1,
         Fact(3, kY, kEq, 0x40000000u)},
        {"integer differs", IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_NE, t, ImmI(-1)), 1,
         Fact(3, kY, kNe, 0xFFFFFFFFu)},
        {"word, four-word immediate",
         IfCmp(SHADER_OPCODE_IF_UCMP, SHADER_COMPARISON_EQ, t, ImmU4(7, 8, 9, 10)), 1,
         Fact(3, kY, kEq, 7)},
        {"float -0.0", IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_EQ, t, ImmF(-0.0f)), 1,
         Fact(3, kY, kEq, kMinusZero, 1)},
        {"float denormal", IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_NE, t, ImmU(1)), 1,
         Fact(3, kY, kNe, 1, 1)},
        {"float NaN", IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_NE, t, ImmU(kQuietNaN)), 1,
         Fact(3, kY, kNe, kQuietNaN, 1)},
        {"integer zero", IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_EQ, t, ImmI(0)), 1,
         Fact(3, kY, kEq, 0)},
        {"test for zero", If(SHADER_CONDITIONAL_ZERO, t), 1, Fact(3, kY, kEq, 0)},
        {"test for non-zero", If(SHADER_CONDITIONAL_NONZERO, t), 1, Fact(3, kY, kNe, 0)},
        {"switch", Switch(R(5).W()), 1, Fact(5, kW, 0, 0)},
        {"greater", IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_GT, t, ImmF(2)), 2, {}},
        {"negated", IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_EQ, t.Neg(), ImmI(2)), 2, {}},
        {"absolute", If(SHADER_CONDITIONAL_ZERO, t.Abs()), 2, {}},
        {"two channels",
         IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_EQ, R(3).Swizzle(0x44), ImmI(2)),
         2,
         {}},
        {"indexed",
         IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_EQ, Indexed(3, 1).Y(), ImmI(2)),
         2,
         {}},
        {"register operand",
         IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_EQ, t, R(4).X()),
         2,
         {}},
        {"input", If(SHADER_CONDITIONAL_ZERO, In(0).X()), 2, {}},
        {"switch on a vector", Switch(R(5)), 2, {}},
        {"case without a tracked switch", Case(3), 2, {}},
        {"move", Mov(DR(0), t), 2, {}},
    };
    for (const SCase& c : cases)
    {
        SSimplifier s;
        SSCESExpressionRecord* record = nullptr;
        EXPECT_EQ(s->CreateExpressionRecord(c.instruction.Get(), record), c.result) << c.what;
        if (c.result != 1)
        {
            // A refusal must leave the pointer null, so there is nothing to free.
            EXPECT_EQ(record, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_register, c.fact.m_register) << c.what;
        EXPECT_EQ(record->m_channel, c.fact.m_channel) << c.what;
        EXPECT_EQ(record->m_comparison, c.fact.m_comparison) << c.what;
        EXPECT_EQ(record->m_value, c.fact.m_value) << c.what;
        EXPECT_EQ(record->m_looseFloat, c.fact.m_looseFloat) << c.what;
        // A record from CreateExpressionRecord belongs to the caller until it is added to a scope.
        CSimplifier::FreeRecord(record);
    }
}

// Runs the instructions through Evaluate and returns which ones it drops ("k" kept, "d"
// dropped).
std::string Drops(CSimplifier* simplifier, const Program& program)
{
    std::string marks;
    for (const CIns& in : program)
    {
        bool drop = false;
        EXPECT_EQ(simplifier->Evaluate(in.Get(), drop), 1u);
        marks += drop ? 'd' : 'k';
    }
    return marks;
}

TEST(ConditionalExpressionSimplifier, ALabelOfATrackedSwitchStatesTheSelectorValue)
{
    SSimplifier s;
    // Both instructions are kept, and the switch on r5.z is tracked from here on. That is what
    // lets a bare label be turned into a fact.
    ASSERT_EQ(Drops(s.simplifier, {Switch(R(5).Z()), Case(9)}), "kk");
    SSCESExpressionRecord* record = nullptr;
    // The label gives only the 4; register and channel come from the tracked switch, so the fact
    // reads r5.z == 4.
    ASSERT_EQ(s->CreateExpressionRecord(Case(4).Get(), record), 1u);
    EXPECT_EQ(record->m_register, 5u);
    EXPECT_EQ(record->m_channel, kZ);
    EXPECT_EQ(record->m_comparison, kEq);
    EXPECT_EQ(record->m_value, 4u);
    CSimplifier::FreeRecord(record);
    // The label's operand is a register here, not an immediate, so no value can be stated.
    EXPECT_EQ(s->CreateExpressionRecord(Bare(SHADER_OPCODE_CASE).S(R(1)).Get(), record), 2u);
}

TEST(ConditionalExpressionSimplifier, FactsOutsideALoopAreHiddenInsideIt)
{
    SSimplifier s;
    const CIns known = IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_EQ, R(0).X(), ImmI(1));
    // if (r0.x == 1) loop if (r0.x == 1) ... : the inner if is not decided.
    EXPECT_EQ(Drops(s.simplifier, {known, Loop(), known}), "kkk");
    // One super-scope from the start and one that the loop pushed; the second is what hides the
    // outer fact.
    EXPECT_EQ(s->GetSuperScopeCount(), 2u);
    // After the loop (which did not write r0.x) the fact answers again.
    EXPECT_EQ(Drops(s.simplifier, {EndIf(), EndLoop(), known}), "kkd");
}

TEST(ConditionalExpressionSimplifier, ResetFreesWhatAFunctionLeftOpen)
{
    SSimplifier s;
    const CIns known = IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_EQ, R(0).X(), ImmI(1));
    // Leaves two switches, a loop and several ifs open, as a function that ends too early would.
    Drops(s.simplifier,
          {known, Switch(R(1).X()), Case(2), Loop(), Switch(R(2).Y()), Case(1), known, known});
    EXPECT_EQ(s->GetTrackedSwitchCount(), 2u);
    EXPECT_EQ(s->GetSuperScopeCount(), 2u);
    ASSERT_EQ(s->Reset(), 1u);
    // Reset does not leave the simplifier bare: one super-scope without scopes remains, ready for
    // the next function.
    EXPECT_EQ(s->GetSuperScopeCount(), 1u);
    EXPECT_EQ(s->TopSuperScope()->GetScopeCount(), 0u);
    EXPECT_EQ(s->TopScope(), nullptr);
    EXPECT_EQ(s->GetTrackedSwitchCount(), 0u);
    EXPECT_EQ(s->GetIfDepth() + s->GetLoopDepth() + s->GetSwitchDepth(), 0u);
    EXPECT_FALSE(s->IsDroppingForIf() || s->IsDroppingForSwitch());
    EXPECT_TRUE(s->IsBalanced());
    // Without a super-scope there is nowhere to put a fact or a scope.
    s->PopSuperScope();
    s->PopSuperScope();
    EXPECT_EQ(s->PushScope(), 2u);
    SSCESExpressionRecord* record = Owned(Fact(1, kX, kEq, 1));
    // The record is taken over even on refusal: it is freed and the pointer comes back null, so
    // the caller must not free it again.
    EXPECT_EQ(s->AddExpressionRecord(record), 2u);
    EXPECT_EQ(record, nullptr);
    bool value = false;
    const SSCESExpressionRecord query = Fact(1, kX, kEq, 1);
    EXPECT_FALSE(s->IsExpressionKnown(&query, value));
}

TEST(ConditionalExpressionSimplifier, ALoopEndWithoutItsStartLeavesNoSuperScope)
{
    SSimplifier s;
    bool drop = false;
    // The loop end pops the only super-scope there is. The call itself still returns 1; the damage
    // shows in IsBalanced and in the next Evaluate, which returns 2.
    ASSERT_EQ(s->Evaluate(EndLoop().Get(), drop), 1u);
    EXPECT_FALSE(s->IsBalanced());
    drop = false;
    EXPECT_EQ(s->Evaluate(Mov(DR(0), In(0)).Get(), drop), 2u);
    // Reset makes the simplifier usable again after the failed call.
    EXPECT_EQ(s->Reset(), 1u);
}

TEST(ConditionalExpressionSimplifier, ClosingWhatWasNeverOpenedIsUnbalanced)
{
    for (const CIns& closing : {EndIf(), Else(), EndSwitch()})
    {
        SSimplifier s;
        // The IF after the stray closing matters: for EndIf the depth would go to -1 and back to
        // 0, so a look at the final depth alone would call this balanced.
        Drops(s.simplifier,
              {closing, IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_EQ, R(0).X(), ImmI(1))});
        EXPECT_FALSE(s->IsBalanced());
    }
    SSimplifier s;
    Drops(s.simplifier, {Loop(), Switch(R(0).X()), Default(), EndSwitch(), EndLoop()});
    EXPECT_TRUE(s->IsBalanced());
    // Continues with the balanced simplifier, so the open if is the only reason for the changed
    // answer.
    Drops(s.simplifier, {IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_EQ, R(0).X(), ImmI(1))});
    EXPECT_FALSE(s->IsBalanced()) << "left open";
}

TEST(ConditionalExpressionSimplifier, FailsCleanlyWithoutMemory)
{
    // Mixes nested if, switch and loop, and repeats the first condition after the loop, so that
    // failures can strike while facts, scopes, super-scopes and tracked switches are being stored,
    // and also around an if that is already decided.
    const Program program = {IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_EQ, R(0).X(), ImmI(1)),
                             Switch(R(0).X()),
                             Case(1),
                             Loop(),
                             If(SHADER_CONDITIONAL_ZERO, R(1).X()),
                             Break(),
                             EndIf(),
                             Break(),
                             EndLoop(),
                             IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_EQ, R(0).X(), ImmI(1)),
                             Else(),
                             EndIf(),
                             Break(),
                             Case(2),
                             Default(),
                             EndSwitch(),
                             EndIf()};
    const uint64_t failures = ForEachAllocationFailure(
        [&](AllocFailurePoint& point)
        {
            CSimplifier* simplifier = nullptr;
            // Armed before Create, so creation can fail too; the pointer may then be null, which
            // the cleanup below allows for.
            point.Arm();
            RETVAL result = CSimplifier::Create(simplifier);
            // Stops at the first error, so result holds the code of the instruction that failed.
            for (size_t i = 0; i < program.size() && result == 1; ++i)
            {
                bool drop = false;
                result = simplifier->Evaluate(program[i].Get(), drop);
            }
            if (result == 1)
            {
                result = simplifier->Reset();
            }
            // Disarmed before the cleanup, so the Reset there has memory to work with.
            const bool fired = point.Disarm();
            // An error must come from a failed allocation and carry code 8. The reverse is not
            // demanded: a failure may strike and the run still end with 1.
            if (result != 1)
            {
                EXPECT_TRUE(fired);
                EXPECT_EQ(result, 8u);
            }
            if (simplifier != nullptr)
            {
                EXPECT_EQ(simplifier->Reset(), 1u) << "a failed simplifier resets";
            }
            CSimplifier::Delete(simplifier);
        });
    // Guards against an empty test: if the allocations were no longer intercepted, the checks
    // above would pass without trying anything.
    EXPECT_GT(failures, 5u);
}
} // namespace
