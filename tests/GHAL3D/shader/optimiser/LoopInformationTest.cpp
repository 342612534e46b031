// Tests of the loop records and their induction variables: the exit accessors, the definition
// set, the constant iteration count (with the loops whose count cannot be known), the
// recognition of steps and copies, the start search in front of the loop, the bounds of
// dependent variables, and creation without memory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/AllocFailure.h"
#include "support/shader/LoopFixture.h"
#include "tSTD/Numeric.h"

using namespace gfxtest;
using namespace gfxtest::ir;

namespace
{
// A record for eight temporaries, deleted at the end of the scope.
struct SRecord
{
    // Owned by this struct. It starts as null and is filled in by Create through the reference
    // parameter.
    CShaderLoopInformation* loop = nullptr;
    // The 8 is the number of temporaries and sets the size of the definition set, so tests must
    // stay within r0 to r7 to have their writes recorded. The check is an EXPECT because the
    // ASSERT macros return from the function, which a constructor does not allow.
    SRecord() { EXPECT_EQ(CShaderLoopInformation::Create(8, loop), 1u); }
    // With a valid primary variable r0.x of the type.
    explicit SRecord(SHADER_OPCODE_TYPE type) : SRecord()
    {
        // This fills in the primary that every record already holds and adds no second variable,
        // so the list still has one entry. The type is set separately because it decides which
        // kind of add may step the variable.
        loop->SetPrimaryIV(0, SHADER_CHANNEL_X);
        loop->GetPrimaryIV()->SetType(type);
    }
    ~SRecord() { CShaderLoopInformation::Delete(loop); }
    CShaderLoopInformation* operator->() const { return loop; }
};

TEST(ShaderLoopInformation, StartsWithAnInvalidPrimaryAndNothingKnown)
{
    SRecord r;
    // 0xFFFFFFFF stands for "no instruction" here and, further down, for "no register". Index 0
    // cannot serve for that, since it is a real position.
    EXPECT_EQ(r->GetStartInstructionIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(r->GetEndInstructionIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(r->GetBreakInstructionIndex(), 0xFFFFFFFFu);
    EXPECT_FALSE(r->GetHasConstantIterationCount());
    ASSERT_NE(r->GetPrimaryIV(), nullptr);
    EXPECT_FALSE(r->IsPrimaryIVPresent());
    EXPECT_EQ(r->GetPrimaryIV()->GetIndex(), 0xFFFFFFFFu);
    EXPECT_FALSE(r->GetPrimaryIV()->IsStartSet());
    EXPECT_FALSE(r->GetPrimaryIV()->IsEndSet());
    // The one entry is the primary itself, which exists from creation but stays invalid until it
    // is set. GetPrimaryIV therefore gives a pointer even when no primary is present, and callers
    // must ask IsPrimaryIVPresent.
    EXPECT_EQ(r->GetInductionVariables().GetCount(), 1u);
    // Eight temporaries with four channels each give 32 entries.
    EXPECT_EQ(r->GetLoopDefSet().GetSize(), 32u);
}

TEST(ShaderLoopInformation, TheEarliestUnconditionalBreakWinsOverEveryOther)
{
    SRecord a;
    // Adding 9 after 5 changes nothing, while adding 3 replaces 5. The smallest index wins,
    // whatever the order of the calls.
    a->AddUnconditionalBreakInstructionIndex(5);
    a->AddUnconditionalBreakInstructionIndex(9);
    EXPECT_EQ(a->GetBreakInstructionIndex(), 5u);
    a->AddUnconditionalBreakInstructionIndex(3);
    EXPECT_EQ(a->GetBreakInstructionIndex(), 3u);

    SRecord b;
    // Between the two kinds, position does not matter: the unconditional break at 9 displaces the
    // canonical one at 2 although it comes later in the loop. The record then stays unconditional.
    b->AddCanonicalBreakInstructionIndex(2);
    EXPECT_TRUE(b->GetIsBreakCanonical());
    b->AddUnconditionalBreakInstructionIndex(9);
    EXPECT_FALSE(b->GetIsBreakCanonical());
    EXPECT_TRUE(b->GetIsBreakUnconditional());
    EXPECT_EQ(b->GetBreakInstructionIndex(), 9u);
    b->AddCanonicalBreakInstructionIndex(4); // ignored after an unconditional break
    EXPECT_FALSE(b->GetIsBreakCanonical());
    EXPECT_EQ(b->GetBreakInstructionIndex(), 9u);
}

TEST(ShaderLoopInformation, TheDefinitionSetRecordsWrittenChannelsAndCallsWriteEverything)
{
    SRecord r;
    // The mask 0x5 names x and z, so y of the same register stays invariant. The set works by
    // channel and not by whole register.
    EXPECT_TRUE(r->UpdateLoopDefSet(Instructions({IAdd(DR(2, 0x5), R(2).X(), ImmI(1))})[0]));
    EXPECT_FALSE(r->IsLoopInvariant(2, SHADER_CHANNEL_X));
    EXPECT_TRUE(r->IsLoopInvariant(2, SHADER_CHANNEL_Y));
    EXPECT_FALSE(r->IsLoopInvariant(2, SHADER_CHANNEL_Z));
    EXPECT_TRUE(r->UpdateLoopDefSet(Instructions({Mov(DOut(3), R(2))})[0])); // not a temporary
    EXPECT_TRUE(r->IsLoopInvariant(3, SHADER_CHANNEL_X));
    EXPECT_TRUE(r->IsLoopInvariant(100, SHADER_CHANNEL_W)); // beyond the set
    EXPECT_TRUE(r->UpdateLoopDefSet(Instructions({Call(1)})[0]));
    // Only r2 was written by name so far. After the call every channel of all eight temporaries
    // must count as written, because the callee's writes are not known here.
    for (uint32_t reg = 0; reg < 8; ++reg)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            EXPECT_FALSE(r->IsLoopInvariant(reg, static_cast<SHADER_CHANNEL>(c)));
        }
    }
}

TEST(ShaderLoopInformation, InvalidationEndsOnlyTheNamedChannels)
{
    SRecord r;
    CShaderLoopInductionVar* x = nullptr;
    CShaderLoopInductionVar* z = nullptr;
    ASSERT_EQ(r->CreateInductionVariable(4, SHADER_CHANNEL_X, x), 1u);
    ASSERT_EQ(r->CreateInductionVariable(4, SHADER_CHANNEL_Z, z), 1u);
    // The primary is in another register, so the masked invalidation of r4 below must leave it
    // alone and only InvalidateAllIVs may end it.
    r->SetPrimaryIV(0, SHADER_CHANNEL_Y);
    EXPECT_EQ(r->FindInductionVariable(4, SHADER_CHANNEL_Z), z);
    EXPECT_EQ(r->FindInductionVariable(4, SHADER_CHANNEL_Y), nullptr);
    // Mask 0x4 is channel z alone. Invalidation marks the variable and does not free it, which is
    // why the pointers x and z can still be read afterwards.
    r->InvalidateIV(4, SShaderWriteMask(0x4));
    EXPECT_TRUE(x->IsValid());
    EXPECT_FALSE(z->IsValid());
    r->InvalidateAllIVs();
    EXPECT_FALSE(x->IsValid());
    EXPECT_FALSE(r->IsPrimaryIVPresent());
}

// ----- the iteration count -----

struct SCountCase
{
    // The label that a failing check prints to identify its case.
    const char* what;
    SHADER_OPCODE_TYPE type;
    // Start, end and step are raw 32-bit patterns that the type tells how to read, so one table
    // serves integer, dword and float loops.
    uint32_t start;
    uint32_t end;
    uint32_t step;
    // When this is false the count field is only a placeholder and is not compared.
    bool known;
    uint32_t count;
};

// Gives the bit pattern of a signed value for the table: -5 becomes 0xFFFFFFFB, since the
// conversion to unsigned works modulo 2 to the power of 32.
uint32_t I(int32_t v)
{
    return static_cast<uint32_t>(v);
}

TEST(ShaderLoopInformation, DerivesTheIterationCountOrNoneWhenItCannotBeKnown)
{
    // A distance or quotient with NaN in it is NaN again, so no number of passes follows from it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // From 0 to 10 by 3 the passes see 0, 3, 6 and 9, which is four; with the end at 9 the head
    // already leaves at 9, which is three. A start beyond the end is a known count of 0, not an
    // unknown one. The dword case by 5 passes with 0xFFFFFFF0, 0xFFFFFFF5 and 0xFFFFFFFA and then
    // hits the end exactly, whereas a step of 16 jumps from 0xFFFFFFF0 to 0 and never meets it.
    const SCountCase cases[] = {
        {"int 0..10 by 3", SHADER_OPCODE_TYPE_INT, 0, 10, 3, true, 4},
        {"int 0..9 by 3", SHADER_OPCODE_TYPE_INT, 0, 9, 3, true, 3},
        {"int 10..0 by 1", SHADER_OPCODE_TYPE_INT, 10, 0, 1, true, 0},
        {"int step 0", SHADER_OPCODE_TYPE_INT, 0, 10, 0, false, 0},
        {"int step -1", SHADER_OPCODE_TYPE_INT, 0, 10, I(-1), false, 0},
        {"int -5..5 by 2", SHADER_OPCODE_TYPE_INT, I(-5), 5, 2, true, 5},
        {"int ends on the type's limit", SHADER_OPCODE_TYPE_INT, 0x7FFFFFF0, 0x7FFFFFFF, 15, true,
         1},
        // 0x20A61A1E + 2 steps passes 0x7FFFFFFF: the head sees a negative value and goes on.
        {"int step wraps past the end", SHADER_OPCODE_TYPE_INT, 0x20A61A1E, 0x7204F89A, 0x3132D8FA,
         false, 0},
        {"dword 0xFFFFFFF0..0xFFFFFFFF by 5", SHADER_OPCODE_TYPE_UINT, 0xFFFFFFF0, 0xFFFFFFFF, 5,
         true, 3},
        {"dword step 0", SHADER_OPCODE_TYPE_UINT, 0, 10, 0, false, 0},
        {"dword 0xFFFFFFF0..0xFFFFFFFF by 16 wraps to 0", SHADER_OPCODE_TYPE_UINT, 0xFFFFFFF0,
         0xFFFFFFFF, 16, false, 0},
        {"float 0..1 by 0.25", SHADER_OPCODE_TYPE_FLOAT, tSTD::FloatBits(0), tSTD::FloatBits(1),
         tSTD::FloatBits(0.25f), true, 4},
        {"float 0..1 by 0.3", SHADER_OPCODE_TYPE_FLOAT, tSTD::FloatBits(0), tSTD::FloatBits(1),
         tSTD::FloatBits(0.3f), true, 4},
        {"float 0..1e10 by 1", SHADER_OPCODE_TYPE_FLOAT, tSTD::FloatBits(0), tSTD::FloatBits(1e10f),
         tSTD::FloatBits(1), false, 0},
        {"float step 0", SHADER_OPCODE_TYPE_FLOAT, tSTD::FloatBits(0), tSTD::FloatBits(1),
         tSTD::FloatBits(0), false, 0},
        {"float NaN start", SHADER_OPCODE_TYPE_FLOAT, tSTD::FloatBits(nan), tSTD::FloatBits(1),
         tSTD::FloatBits(1), false, 0},
        {"float NaN step", SHADER_OPCODE_TYPE_FLOAT, tSTD::FloatBits(0), tSTD::FloatBits(1),
         tSTD::FloatBits(nan), false, 0},
        {"float 2..1 by 1", SHADER_OPCODE_TYPE_FLOAT, tSTD::FloatBits(2), tSTD::FloatBits(1),
         tSTD::FloatBits(1), true, 0},
        // The count is the quotient of the distance by the step, rounded up, for any count
        // below 0xFFFF0000: it takes no longer to find for a long loop than for a short one.
        {"float 0..100000 by 1", SHADER_OPCODE_TYPE_FLOAT, tSTD::FloatBits(0),
         tSTD::FloatBits(100000.0f), tSTD::FloatBits(1), true, 100000},
        {"float 0..4e9 by 1", SHADER_OPCODE_TYPE_FLOAT, tSTD::FloatBits(0), tSTD::FloatBits(4.0e9f),
         tSTD::FloatBits(1), true, 4000000000u},
        {"float 0..0xFFFF0000 - 256 by 1", SHADER_OPCODE_TYPE_FLOAT, tSTD::FloatBits(0),
         tSTD::FloatBits(4294901504.0f), tSTD::FloatBits(1), true, 4294901504u},
        {"float 0..0xFFFF0000 by 1", SHADER_OPCODE_TYPE_FLOAT, tSTD::FloatBits(0),
         tSTD::FloatBits(4294901760.0f), tSTD::FloatBits(1), false, 0},
        // The distance 0.3f in single precision over the step 0.1f in double precision is
        // 3.0000000745: four passes.
        {"float 0..0.3 by 0.1", SHADER_OPCODE_TYPE_FLOAT, tSTD::FloatBits(0), tSTD::FloatBits(0.3f),
         tSTD::FloatBits(0.1f), true, 4},
        // The distance 8 by 5: two passes.
        {"float 1e8..1e8+8 by 5", SHADER_OPCODE_TYPE_FLOAT, tSTD::FloatBits(1e8f),
         tSTD::FloatBits(100000008.0f), tSTD::FloatBits(5), true, 2},
        {"float -inf..0 by 1", SHADER_OPCODE_TYPE_FLOAT,
         tSTD::FloatBits(-std::numeric_limits<float>::infinity()), tSTD::FloatBits(0),
         tSTD::FloatBits(1), false, 0},
        {"no type", SHADER_OPCODE_TYPE_NONE, 0, 10, 1, false, 0},
    };
    for (const SCountCase& c : cases)
    {
        // Everything else that a count depends on is supplied here: a typed primary, immediate
        // bounds, one step and a canonical break. Only the numbers of the case can then decide
        // whether a count is known.
        SRecord r(c.type);
        CShaderLoopInductionVar* iv = r->GetPrimaryIV();
        iv->SetStartAsImmed(c.start);
        iv->SetEndAsImmed(c.end);
        iv->AddStepInstructionIndex(3);
        iv->SetStepAsImmed(c.step);
        r->AddCanonicalBreakInstructionIndex(2);
        r->DeriveIterationCount();
        EXPECT_EQ(r->GetHasConstantIterationCount(), c.known) << c.what;
        if (c.known)
        {
            EXPECT_EQ(r->GetConstantIterationCount(), c.count) << c.what;
        }
    }
}

TEST(ShaderLoopInformation, NoCountWithoutAStepACanonicalBreakOrImmediateBounds)
{
    // Builds a loop from 0 to 10 by 1, where each flag set to false takes away one thing the
    // derivation needs.
    auto derive = [](bool step, bool canonical, bool immediateEnd)
    {
        SRecord r(SHADER_OPCODE_TYPE_INT);
        CShaderLoopInductionVar* iv = r->GetPrimaryIV();
        iv->SetStartAsImmed(0);
        if (immediateEnd)
        {
            iv->SetEndAsImmed(10);
        }
        else
        {
            // The content of a constant register is not known from the record, so this end is set
            // but gives no number to compute with.
            iv->SetEndAsConstantRegister(Register(SHADER_REGISTER_FILE_CONSTANT, 2).token);
        }
        if (step)
        {
            iv->AddStepInstructionIndex(3);
            iv->SetStepAsImmed(1);
        }
        if (canonical)
        {
            r->AddCanonicalBreakInstructionIndex(2);
        }
        r->DeriveIterationCount();
        return r->GetHasConstantIterationCount();
    };
    // The control case. It shows that the setup does yield a count when complete, so each of the
    // three failures below comes from the one part left out.
    EXPECT_TRUE(derive(true, true, true));
    EXPECT_FALSE(derive(false, true, true));
    EXPECT_FALSE(derive(true, false, true));
    EXPECT_FALSE(derive(true, true, false));
}

// ----- steps and copies -----

// Runs CheckForIV on the instruction at body index i and then records its writes, as loop
// discovery does.
RETVAL Check(CShaderLoopInformation* r, const CIns& ins, uint32_t i, uint32_t& reg, uint32_t& mask)
{
    // CheckForIV takes a pointer to a non-const instruction, while ins is const, so it works on a
    // copy.
    CShaderInstruction instruction = ins.Get();
    // Starts with all four channels set, so an empty mask afterwards proves that CheckForIV
    // cleared it.
    SShaderWriteMask m(0xF);
    const RETVAL result = r->CheckForIV(&instruction, i, reg, m);
    mask = m.m_value & 0xF;
    // The writes must be recorded after the check. CheckForIV turns away a copy into a channel
    // that the body has already written, so recording first would make the instruction's own write
    // look like an earlier one.
    r->UpdateLoopDefSet(instruction);
    return result;
}

TEST(ShaderLoopInformation, ThePrimaryTakesItsFirstStepOnly)
{
    SRecord r(SHADER_OPCODE_TYPE_INT);
    uint32_t reg = 0;
    uint32_t mask = 0;
    // On return, reg and mask name the channels that the instruction steps or defines as a
    // variable. Register 0xFFFFFFFF with an empty mask means that it is no step and no copy.
    ASSERT_EQ(Check(r.loop, IAdd(DR(0, 0x1), R(0).X(), ImmI(2)), 3, reg, mask), 1u);
    EXPECT_EQ(reg, 0u);
    EXPECT_EQ(mask, 0x1u);
    // The second add is turned down without an error. The step stays 2 at index 3, and no further
    // variable is made for the same channel.
    ASSERT_EQ(Check(r.loop, IAdd(DR(0, 0x1), R(0).X(), ImmI(5)), 5, reg, mask), 1u);
    EXPECT_EQ(reg, 0xFFFFFFFFu);
    EXPECT_EQ(mask, 0u);
    const CShaderLoopInductionVar* iv = r->GetPrimaryIV();
    EXPECT_EQ(iv->GetStepInstructionCount(), 1u);
    EXPECT_EQ(iv->GetStepInstructionIndex(), 3u);
    EXPECT_EQ(iv->GetStepAsInt(), 2);
    EXPECT_EQ(r->GetInductionVariables().GetCount(), 1u);
}

TEST(ShaderLoopInformation, AnAddStepsOnlyAPrimaryOfItsOwnKindByAnImmediate)
{
    struct SCase
    {
        const char* what;
        SHADER_OPCODE_TYPE type;
        CIns add;
    };
    // Each case spoils one condition for a step. The add must match the variable's type, read the
    // channel it writes, and add an immediate, since a register's value is not in the instruction.
    // Saturation clamps the result to the range 0 to 1, so the variable would stop advancing by
    // the step.
    const SCase cases[] = {
        {"an integer add on a float variable", SHADER_OPCODE_TYPE_FLOAT,
         IAdd(DR(0, 0x1), R(0).X(), ImmU(0x3F800000))},
        {"a float add on an int variable", SHADER_OPCODE_TYPE_INT,
         Add(DR(0, 0x1), R(0).X(), ImmF(1))},
        {"a register step", SHADER_OPCODE_TYPE_INT, IAdd(DR(0, 0x1), R(0).X(), R(3).X())},
        {"a saturated destination", SHADER_OPCODE_TYPE_FLOAT,
         Add(DR(0, 0x1).Saturate(), R(0).X(), ImmF(1))},
        {"another register", SHADER_OPCODE_TYPE_INT, IAdd(DR(0, 0x1), R(2).X(), ImmI(1))},
    };
    for (const SCase& c : cases)
    {
        SRecord r(c.type);
        uint32_t reg = 0;
        uint32_t mask = 0;
        // The call itself succeeds in every case; "not a step" shows only in the empty mask and in
        // the step count of 0.
        ASSERT_EQ(Check(r.loop, c.add, 3, reg, mask), 1u) << c.what;
        EXPECT_EQ(mask, 0u) << c.what;
        EXPECT_EQ(r->GetPrimaryIV()->GetStepInstructionCount(), 0u) << c.what;
    }
    // A dword variable is stepped by the integer add.
    SRecord r(SHADER_OPCODE_TYPE_UINT);
    uint32_t reg = 0;
    uint32_t mask = 0;
    // Adding 32-bit integers gives the same bits for signed and unsigned values, so one opcode
    // serves both types.
    ASSERT_EQ(Check(r.loop, IAdd(DR(0, 0x1), R(0).X(), ImmU(7)), 3, reg, mask), 1u);
    EXPECT_EQ(mask, 0x1u);
    EXPECT_EQ(r->GetPrimaryIV()->GetStepAsDword(), 7u);
}

TEST(ShaderLoopInformation, NewVariablesFromStepsAndCopies)
{
    SRecord r;
    // No type is given, as this primary only takes its place in the list; the instructions below
    // all work on other registers.
    r->SetPrimaryIV(0, SHADER_CHANNEL_X);
    uint32_t reg = 0;
    uint32_t mask = 0;
    // xy written from x: recorded for x only, the step picked by channel from four values.
    ASSERT_EQ(Check(r.loop, IAdd(DR(2, 0x3), R(2).X(), ImmI4(6, 7, 8, 9)), 4, reg, mask), 1u);
    EXPECT_EQ(reg, 2u);
    // The add also writes r2.y, but from r2.x, so y does not advance from its own last value and
    // cannot be a variable.
    EXPECT_EQ(mask, 0x1u);
    const CShaderLoopInductionVar* x = r->FindInductionVariable(2, SHADER_CHANNEL_X);
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->IsIntType());
    // The variable is in channel x, so its step is the first of the four values.
    EXPECT_EQ(x->GetStepAsInt(), 6);
    EXPECT_EQ(x->GetStepInstructionIndex(), 4u);
    EXPECT_EQ(r->FindInductionVariable(2, SHADER_CHANNEL_Y), nullptr);

    // Nothing announced r5.y before: an add of an immediate to its own channel is enough to create
    // a variable. The opcode gives it its type, here float.
    ASSERT_EQ(Check(r.loop, Add(DR(5, 0x2), R(5).Y(), ImmF(0.5f)), 5, reg, mask), 1u);
    CShaderLoopInductionVar* y = r->FindInductionVariable(5, SHADER_CHANNEL_Y);
    ASSERT_NE(y, nullptr);
    EXPECT_TRUE(y->IsFloatType());

    // r3.x was written earlier in the body: only z becomes a copy of r5.y.
    ASSERT_EQ(Check(r.loop, Mov(DR(3, 0x1), ImmF(0)), 6, reg, mask), 1u);
    // The mask 0x5 asks for x and z, but the move at index 6 has already put r3.x into the
    // definition set. Only z is left, hence the mask 0x4.
    ASSERT_EQ(Check(r.loop, Mov(DR(3, 0x5), R(5).Y()), 7, reg, mask), 1u);
    EXPECT_EQ(reg, 3u);
    EXPECT_EQ(mask, 0x4u);
    const CShaderLoopInductionVar* z = r->FindInductionVariable(3, SHADER_CHANNEL_Z);
    ASSERT_NE(z, nullptr);
    // A copy keeps a link to the variable it was read from and takes over its type. As it has no
    // add of its own, the index of the move is recorded as its step instruction.
    EXPECT_EQ(z->GetParentIV(), y);
    EXPECT_TRUE(z->IsFloatType());
    EXPECT_EQ(z->GetStepInstructionIndex(), 7u);
    EXPECT_EQ(r->FindInductionVariable(3, SHADER_CHANNEL_X), nullptr);

    // x and z copied from a valid y: two dependent variables.
    ASSERT_EQ(Check(r.loop, Mov(DR(6, 0x5), R(5).Y()), 8, reg, mask), 1u);
    EXPECT_EQ(mask, 0x5u);
    EXPECT_EQ(r->FindInductionVariable(6, SHADER_CHANNEL_X)->GetParentIV(), y);
    EXPECT_EQ(r->FindInductionVariable(6, SHADER_CHANNEL_Z)->GetParentIV(), y);

    // A copy of an invalid variable makes nothing.
    y->SetValid(false);
    ASSERT_EQ(Check(r.loop, Mov(DR(7, 0x1), R(5).Y()), 9, reg, mask), 1u);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(r->FindInductionVariable(7, SHADER_CHANNEL_X), nullptr);
    // The six are the primary, r2.x, r5.y, r3.z, r6.x and r6.z. The invalid r5.y still counts,
    // because marking a variable invalid does not take it off the list.
    EXPECT_EQ(r->GetInductionVariables().GetCount(), 6u);
}

TEST(ShaderLoopInformation, APredicatedInstructionRecordsNothing)
{
    SRecord r(SHADER_OPCODE_TYPE_INT);
    // Apart from the predicate this add would be a valid first step of the primary. It may not run
    // on every pass, so it must not be recorded as one.
    CShaderInstruction add = IAdd(DR(0, 0x1), R(0).X(), ImmI(1)).Get();
    add.GetHeader().SetPredicateEnable(true);
    uint32_t reg = 0;
    SShaderWriteMask mask(0xF);
    // Called directly and not through Check, because Check takes a CIns and the predicate was set
    // on the bare instruction.
    ASSERT_EQ(r->CheckForIV(&add, 3, reg, mask), 1u);
    EXPECT_EQ(reg, 0xFFFFFFFFu);
    EXPECT_EQ(mask.m_value & 0xF, 0u);
    EXPECT_EQ(r->GetPrimaryIV()->GetStepInstructionCount(), 0u);
}

// ----- starts and bounds -----

// The start FindStartValueForIV finds for r2 in channel `channel` in front of a loop at
// `loopIndex` of the program.
struct SStart
{
    // When this stays false the other members say nothing about a start, so tests look at it
    // first.
    bool set = false;
    SShaderSourceRegisterToken token;
    uint32_t value = 0;
    int64_t offset = 0;
};

// The results are copied into a plain struct because the shader and the record they are read from
// are destroyed when this function returns.
SStart FindStart(const Program& program, uint32_t loopIndex, SHADER_CHANNEL channel)
{
    SSplitShader s(program);
    SRecord r;
    // The search walks backwards from this index, so it must be set before FindStartValueForIV is
    // called.
    r->SetStartInstructionIndex(loopIndex);
    CShaderLoopInductionVar* v = nullptr;
    EXPECT_EQ(r->CreateInductionVariable(2, channel, v), 1u);
    r->FindStartValueForIV(v, s.function(0)->GetInstructionList());
    SStart start;
    start.set = v->IsStartSet();
    start.token = v->GetStart();
    start.value = v->GetStartAsDword();
    start.offset = v->GetStartBufferOffset();
    return start;
}

TEST(ShaderLoopInformation, TheStartComesFromTheMovesDirectlyInFrontOfTheLoop)
{
    // The search begins at index 1, passes over the move to r3 because it defines another
    // register, and finds r2.x at index 0 with the value 7.
    const SStart stepped =
        FindStart({Mov(DR(2, 0x1), ImmI(7)), Mov(DR(3, 0x1), ImmI(9)), Loop(), EndLoop(), Ret()}, 2,
                  SHADER_CHANNEL_X);
    EXPECT_TRUE(stepped.set);
    EXPECT_EQ(stepped.token.GetFile(), SHADER_REGISTER_FILE_IMMEDIATE);
    EXPECT_EQ(stepped.token.GetNumber(), 1u);
    EXPECT_EQ(stepped.value, 7u);

    // One move defines all four channels; the variable is in z and therefore takes the third
    // value.
    const SStart fourValues =
        FindStart({Mov(DR(2), ImmI4(1, 2, 3, 4)), Loop(), EndLoop(), Ret()}, 1, SHADER_CHANNEL_Z);
    EXPECT_EQ(fourValues.value, 3u);

    // For a constant buffer the token's number is the buffer, here 1, and the element 4 is kept
    // apart as the offset.
    const SStart buffer =
        FindStart({Mov(DR(2, 0x1), CB(1, 4).Y()), Loop(), EndLoop(), Ret()}, 1, SHADER_CHANNEL_X);
    EXPECT_EQ(buffer.token.GetFile(), SHADER_REGISTER_FILE_CONSTANT_BUFFER);
    EXPECT_EQ(buffer.token.GetNumber(), 1u);
    EXPECT_EQ(buffer.offset, 4);

    const SStart constant =
        FindStart({Mov(DR(2, 0x1), C(3).X()), Loop(), EndLoop(), Ret()}, 1, SHADER_CHANNEL_X);
    EXPECT_EQ(constant.token.GetFile(), SHADER_REGISTER_FILE_CONSTANT);
    EXPECT_EQ(constant.token.GetNumber(), 3u);
}

TEST(ShaderLoopInformation, TheStartSearchStopsAtAnythingButAMove)
{
    // The search trusts only an unbroken run of moves, so the add stops it even though it writes
    // r4 and not r2. A loop at index 0 has nothing in front of it, and the search must end there
    // instead of counting an unsigned index down past zero. The last three lists do have a move to
    // r2.x, but its source is not one that can be stored as a start.
    const std::vector<std::pair<Program, uint32_t>> none = {
        // an add between the move and the loop
        {{Mov(DR(2, 0x1), ImmI(7)), IAdd(DR(4, 0x1), R(4).X(), ImmI(1)), Loop(), EndLoop(), Ret()},
         2},
        // the start of the list
        {{Mov(DR(3, 0x1), ImmI(7)), Loop(), EndLoop(), Ret()}, 1},
        // a loop at index 0
        {{Loop(), EndLoop(), Ret()}, 0},
        // a saturated defining move
        {{Mov(DR(2, 0x1).Saturate(), ImmF(7)), Loop(), EndLoop(), Ret()}, 1},
        // a constant-buffer element read with a swizzle that is not replicated
        {{Mov(DR(2, 0x1), CB(1, 4)), Loop(), EndLoop(), Ret()}, 1},
        // a register of another file
        {{Mov(DR(2, 0x1), In(0).X()), Loop(), EndLoop(), Ret()}, 1},
    };
    for (const auto& [program, loopIndex] : none)
    {
        EXPECT_FALSE(FindStart(program, loopIndex, SHADER_CHANNEL_X).set) << loopIndex;
    }
}

TEST(ShaderLoopInformation, TheLoopEndFinishesStartsEndsAndDependentBounds)
{
    // The order inside the body matters here. The copy of the primary at 5 comes before the step
    // at 11, while the copy of r2.x at 7 comes after the step at 6, so the two copies finish on
    // different sides of a step.
    SSplitShader s({
        Mov(DR(2, 0x1), ImmI(5)),
        Mov(DR(0, 0x1), ImmI(0)),
        Loop(), // 2
        Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_GE, DR(1, 0x1), {R(0).X(), ImmI(4)}),
        BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X()),
        Mov(DR(3, 0x1), R(0).X()),           // 5: a copy of the primary before its step
        IAdd(DR(2, 0x1), R(2).X(), ImmI(3)), // 6: a second variable, 5 by 3
        Mov(DR(4, 0x2), R(2).X()),           // 7: a copy after that step
        IAdd(DR(5, 0x1), R(5).X(), ImmI(1)), // 8: a variable ended below
        Mov(DR(6, 0x1), R(5).X()),           // 9: its copy, ended with it
        Mov(DR(5, 0x1), ImmI(0)),            // 10
        IAdd(DR(0, 0x1), R(0).X(), ImmI(1)), // 11: the primary's step
        Mov(DOut(0), R(3).X()),
        EndLoop(),
        Ret(),
    });
    SLoopRecords loops(s, 0);
    ASSERT_EQ(loops.result, 1u);
    ASSERT_EQ(loops.size(), 1u);
    CShaderLoopInformation* loop = loops[0];
    EXPECT_EQ(loop->GetConstantIterationCount(), 4u);
    // The four are the primary, r3.x, r2.x and r4.y. The variables r5.x and r6.x were created
    // during the walk but are dropped at the loop end, because they had become invalid.
    EXPECT_EQ(loop->GetInductionVariables().GetCount(), 4u);

    const CShaderLoopInductionVar* copyOfPrimary = loop->FindInductionVariable(3, SHADER_CHANNEL_X);
    ASSERT_NE(copyOfPrimary, nullptr);
    EXPECT_EQ(copyOfPrimary->GetParentIV(), loop->GetPrimaryIV());
    EXPECT_TRUE(copyOfPrimary->IsIntType());
    // The copy takes the step of its parent, since it advances by the same amount from pass to
    // pass.
    EXPECT_EQ(copyOfPrimary->GetStepAsInt(), 1);
    ASSERT_TRUE(copyOfPrimary->IsEndImmedConst());
    // The passes copy 0, 1, 2 and 3, and the step to 4 comes only afterwards. The last value in
    // r3.x is therefore 4 - 1 = 3.
    EXPECT_EQ(copyOfPrimary->GetEndAsInt(), 3); // the primary's end less one step

    const CShaderLoopInductionVar* second = loop->FindInductionVariable(2, SHADER_CHANNEL_X);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->IsStartImmedConst());
    // Found by the start search, which goes back from the loop at index 2, passes the move to r0
    // and reaches the move at index 0.
    EXPECT_EQ(second->GetStartAsInt(), 5);
    ASSERT_TRUE(second->IsEndImmedConst());
    // This variable has no compare of its own. Its end is worked out from the primary's count: 5 +
    // 4 * 3 = 17.
    EXPECT_EQ(second->GetEndAsInt(), 17); // 4 passes of 3 from 5

    const CShaderLoopInductionVar* copyOfSecond = loop->FindInductionVariable(4, SHADER_CHANNEL_Y);
    ASSERT_NE(copyOfSecond, nullptr);
    EXPECT_EQ(copyOfSecond->GetParentIV(), second);
    EXPECT_EQ(copyOfSecond->GetEndAsInt(), 17); // the copy sees the stepped value
    // No move in front of the loop writes r4.y, so its start stays open even though its end is
    // known.
    EXPECT_FALSE(copyOfSecond->IsStartSet());

    // The move at 10 writes r5.x after its add at 8, which ends that variable, and the copy in
    // r6.x cannot stay without its parent. Both are gone from the list, not just marked invalid.
    EXPECT_EQ(loop->FindInductionVariable(5, SHADER_CHANNEL_X), nullptr);
    EXPECT_EQ(loop->FindInductionVariable(6, SHADER_CHANNEL_X), nullptr);
}

TEST(ShaderLoopInformation, CreationFailsCleanlyWithoutMemory)
{
    // The body runs repeatedly with the failure placed at different allocations, so it has to cope
    // with Create failing, with CreateInductionVariable failing and with both succeeding.
    ForEachAllocationFailure(
        [](AllocFailurePoint& point)
        {
            CShaderLoopInformation* record = nullptr;
            // Armed just before the first call under test and disarmed before the checks, so that
            // allocations made by the test framework cannot use up the failure.
            point.Arm();
            RETVAL result = CShaderLoopInformation::Create(40, record);
            CShaderLoopInductionVar* v = nullptr;
            if (result == 1)
            {
                // Only reached with a complete record, since after a failed Create there is
                // nothing to call it on.
                result = record->CreateInductionVariable(3, SHADER_CHANNEL_Y, v);
            }
            const bool fired = point.Disarm();
            if (result != 1)
            {
                // A failure is acceptable only if the injected one has happened; any other cause
                // is an error.
                EXPECT_TRUE(fired);
                // 8 is the result of both calls when memory runs out, and the variable pointer
                // must then still be null.
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(v, nullptr);
            }
            else
            {
                // 40 temporaries with four channels give 160 entries, and the list holds the
                // primary and the new r3.y.
                EXPECT_EQ(record->GetLoopDefSet().GetSize(), 160u);
                EXPECT_EQ(record->GetInductionVariables().GetCount(), 2u);
            }
            // Runs on every path, so Delete has to cope with what a failed Create leaves behind as
            // well as with a full record. It takes the pointer by reference and sets it to null.
            CShaderLoopInformation::Delete(record);
            EXPECT_EQ(record, nullptr);
        });
}
} // namespace
