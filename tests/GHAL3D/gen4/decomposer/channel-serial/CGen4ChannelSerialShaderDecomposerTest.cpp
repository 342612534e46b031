// Tests of the channel-serial decomposer object: the class Create picks per render-core family
// and its failures, the queries forwarded to the owner and their answers without one, the
// operations that are not on this path, and the two ALU creation members.
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/StageOwnerDecomposer.h"
#include "support/lir/StageSymbolTables.h"

using namespace GHAL3D;
using lirtest::CStageOwnerDecomposer;
using lirtest::EPixelShape;
using lirtest::SPixelSymbolTable;

namespace
{
typedef CGen4ChannelSerialShaderDecomposer CS;

// The one family number fills both the second and the third field of PLATFORM; the tests read it
// back as Platform().CoreFamily.
PLATFORM Family(unsigned int family)
{
    return PLATFORM{10, family, family};
}

// The decomposer Create made, released at the end of the scope.
struct Made
{
    // Null from the start, so a failed Create leaves the destructor a null pointer to pass on,
    // which Delete accepts.
    CS* d = nullptr;
    RETVAL result = 0;
    // The constructor only records the result and asserts nothing, so cases where Create must fail
    // can use it too. Declare the table and the owner before a Made: locals are destroyed in
    // reverse order, so the decomposer goes while both still exist.
    Made(unsigned int family, CGen4ShaderDecomposer* owner,
         const CGen4ChannelSerialShaderSymbolTable* table, unsigned int executionSize = 16)
    {
        result = CS::Create(nullptr, Family(family), executionSize, owner, table, d);
    }
    ~Made() { CS::Delete(d); }
    // A copy would hold the same pointer, and both destructors would then delete the one
    // decomposer.
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    // There is no null check here, so each test asserts that d is not null, or skips the case,
    // before using the arrow.
    CS* operator->() const { return d; }
};
} // namespace

TEST(CGen4ChannelSerialShaderDecomposer, CreatePicksTheClassOfTheFamily)
{
    SPixelSymbolTable t(EPixelShape::SIMD16);
    CStageOwnerDecomposer owner;
    // Families 4 and 6 share a class, while 3 and 7 have their own. The rejected numbers lie on
    // both sides of that range and, with 5, inside it. A null type marks a row where Create must
    // fail.
    struct Case
    {
        unsigned int family;
        RETVAL result;
        const std::type_info* type;
    } const cases[] = {
        {3, 1, &typeid(CGen4_0ChannelSerialShaderDecomposer)},
        {4, 1, &typeid(CGen4_5ChannelSerialShaderDecomposer)},
        {6, 1, &typeid(CGen4_5ChannelSerialShaderDecomposer)},
        {7, 1, &typeid(CGen5_75ChannelSerialShaderDecomposer)},
        {2, 2, nullptr},
        {5, 2, nullptr},
        {8, 2, nullptr},
        {9, 2, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("family " + std::to_string(c.family));
        Made m(c.family, &owner, t.table);
        EXPECT_EQ(m.result, c.result);
        if (c.type == nullptr)
        {
            EXPECT_EQ(m.d, nullptr);
            continue;
        }
        ASSERT_NE(m.d, nullptr);
        // typeid of the dereferenced pointer gives the dynamic type and is compared exactly, so a
        // class derived from the expected one would not pass. The null check has to come first,
        // because typeid throws on a dereferenced null pointer.
        EXPECT_EQ(typeid(*m.d), *c.type);
        // The one reference is the one Made gives up in its destructor.
        EXPECT_EQ(m->GetRefCount(), 1u);
        EXPECT_EQ(m->Owner(), &owner);
        EXPECT_EQ(m->ChannelSerialSymbolTable(), t.table);
        EXPECT_EQ(m->SymbolTable(), t.table);
        EXPECT_EQ(m->GetExecutionSize(), 16u);
        EXPECT_EQ(m->Platform().CoreFamily, c.family);
        EXPECT_EQ(m->GetIfDepth(), 0u);
        EXPECT_EQ(m->GetLoopDepth(), 0u);
        EXPECT_TRUE(m->ForLoopStack().IsEmpty());
        EXPECT_TRUE(m->WhileLoopStack().IsEmpty());
    }
    // Neither the owner nor the table was referenced.
    EXPECT_EQ(t.table->GetRefCount(), 1u);
}

TEST(CGen4ChannelSerialShaderDecomposer, CreateWithoutMemoryGivesEightAndNothing)
{
    SPixelSymbolTable t(EPixelShape::SIMD32);
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE("family " + std::to_string(family));
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                // Declared inside the lambda, so each run starts from null and a pointer left by
                // an earlier run cannot hide a failure.
                CS* d = nullptr;
                // Armed only around Create: the symbol table is already built, so its allocations
                // are not among those made to fail.
                p.Arm();
                const RETVAL result = CS::Create(nullptr, Family(family), 16, nullptr, t.table, d);
                // Disarm tells whether an allocation really failed during this run, and that picks
                // the expected outcome. With a failure it is 8 and a null pointer, without one it
                // is 1 and an object.
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(d, nullptr);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                    ASSERT_NE(d, nullptr);
                }
                // Runs after either outcome; Delete takes the pointer by reference and sets it to
                // null.
                CS::Delete(d);
                EXPECT_EQ(d, nullptr);
            });
    }
}

TEST(CGen4ChannelSerialShaderDecomposer, DeleteOfNullLeavesNull)
{
    CS* d = nullptr;
    CS::Delete(d);
    EXPECT_EQ(d, nullptr);
}

TEST(CGen4ChannelSerialShaderDecomposer, StageQuestionsGoToTheOwner)
{
    SPixelSymbolTable t(EPixelShape::SIMD16);
    CStageOwnerDecomposer owner;
    owner.Labels(40).ResourceType(3, 5);
    // The two modes differ, 1 and 3, so an answer taken from the wrong one shows up. Sampler 1
    // stays unset, which proves that the index is passed on.
    owner.Sampler(2, {true, 1, true, 3, true}).IndexedInput(6).IndexedInput(9);
    owner.ScratchIndirectInputs(true).IndexedOutput(4).InFunction(7);
    Made m(7, &owner, t.table);
    ASSERT_NE(m.d, nullptr);

    EXPECT_TRUE(m->GetSamplerColorSpaceConversionEnable(2));
    EXPECT_EQ(m->GetSamplerColorSpaceConversionMode(2), 1u);
    EXPECT_TRUE(m->GetSamplerChromaKeyEnable(2));
    EXPECT_EQ(m->GetSamplerChromaKeyMode(2), 3u);
    EXPECT_TRUE(m->GetForceSampleInstruction(2));
    EXPECT_FALSE(m->GetForceSampleInstruction(1));
    EXPECT_EQ(m->GetShaderResourceType(3), 5u);
    EXPECT_TRUE(m->IsOutputRegisterIndexed(4));
    EXPECT_FALSE(m->IsOutputRegisterIndexed(3));
    EXPECT_TRUE(m->IsInputRegisterIndexed(9));
    EXPECT_FALSE(m->IsInputRegisterIndexed(7));
    // With inputs 6 and 9 marked, the maximum is a register number, 9, while the count is 2; the
    // registers between them, such as 7, are not counted.
    EXPECT_EQ(m->GetMaxIndexedInputRegisterNum(), 9u);
    EXPECT_EQ(m->GetNumIndexedInputRegisters(), 2u);
    EXPECT_TRUE(m->UsesScratchSpaceIndirectInputs());
    EXPECT_FALSE(m->DecomposingMainFunction());
    EXPECT_EQ(m->CurrentShaderFunctionNumber(), 7u);

    // The labels are read between push and pop, while the loop is open. Counting starts at 40, so
    // loop, continue and break get 40, 41 and 42.
    EXPECT_EQ(m->PushLoopLabels(), 1u);
    EXPECT_EQ(m->GetLoopLabel(), 40u);
    EXPECT_EQ(m->GetContinueLabel(), 41u);
    EXPECT_EQ(m->GetBreakLabel(), 42u);
    EXPECT_EQ(m->PopLoopLabels(), 1u);
    unsigned int label = 0;
    EXPECT_EQ(m->GetFunctionLabel(3, label), 1u);
    // Even after the pop, the function's label differs from the three the loop used.
    EXPECT_EQ(label, 43u);

    // The output counter is raised twice and the others once, so an output write counted elsewhere
    // would be noticed.
    m->AddTemporaryScratchSpaceWrite();
    m->AddOutputScratchSpaceWrite();
    m->AddOutputScratchSpaceWrite();
    m->AddSpillFillScratchSpaceReadWrite();
    EXPECT_EQ(owner.GetNumTemporaryScratchSpaceWrites(), 1u);
    EXPECT_EQ(m->GetNumOutputScratchSpaceWrites(), 2u);
    EXPECT_EQ(m->GetNumSpillFillScratchSpaceReadWrites(), 1u);
    m->TrackMaxIfDepth(3);
    m->TrackMaxLoopDepth(2);
    // A smaller depth after a larger one must not lower the maximum, so 3 stays.
    m->TrackMaxIfDepth(1);
    EXPECT_EQ(owner.GetMaxIfDepth(), 3u);
    EXPECT_EQ(m->GetMaxLoopDepth(), 2u);
    EXPECT_EQ(m->SetKillsPixel(), 1u);
    EXPECT_EQ(owner.KillsPixelCalls(), 1u);
}

TEST(CGen4ChannelSerialShaderDecomposer, WithoutAnOwnerQueriesAreNeutralAndLabelsFail)
{
    SPixelSymbolTable t(EPixelShape::SIMD16);
    Made m(7, nullptr, t.table);
    ASSERT_NE(m.d, nullptr);
    EXPECT_FALSE(m->GetSamplerColorSpaceConversionEnable(0));
    EXPECT_EQ(m->GetSamplerColorSpaceConversionMode(0), 0u);
    EXPECT_FALSE(m->GetSamplerChromaKeyEnable(0));
    EXPECT_EQ(m->GetSamplerChromaKeyMode(0), 0u);
    EXPECT_FALSE(m->GetForceSampleInstruction(0));
    EXPECT_EQ(m->GetShaderResourceType(0), 0u);
    EXPECT_FALSE(m->IsOutputRegisterIndexed(0));
    EXPECT_FALSE(m->IsInputRegisterIndexed(0));
    EXPECT_EQ(m->GetMaxIndexedInputRegisterNum(), 0u);
    EXPECT_EQ(m->GetNumIndexedInputRegisters(), 0u);
    EXPECT_FALSE(m->UsesScratchSpaceIndirectInputs());
    // The neutral answer here is true, not false: without an owner the code counts as the main
    // function, number 0.
    EXPECT_TRUE(m->DecomposingMainFunction());
    EXPECT_EQ(m->CurrentShaderFunctionNumber(), 0u);
    // A loop or call without a label space fails rather than naming label 0.
    EXPECT_EQ(m->PushLoopLabels(), 2u);
    EXPECT_EQ(m->PopLoopLabels(), 2u);
    // 99 is a marker: a failed call must leave the caller's variable untouched.
    unsigned int label = 99;
    EXPECT_EQ(m->GetFunctionLabel(1, label), 2u);
    EXPECT_EQ(label, 99u);
    EXPECT_EQ(m->SetKillsPixel(), 2u);
    // These getters return the label itself and no status, so only the result of PushLoopLabels
    // tells a caller that there is no label.
    EXPECT_EQ(m->GetLoopLabel(), 0u);
    EXPECT_EQ(m->GetContinueLabel(), 0u);
    EXPECT_EQ(m->GetBreakLabel(), 0u);
    // These calls return nothing and have no owner to count in; the zeros below show that the
    // decomposer keeps no count of its own.
    m->AddTemporaryScratchSpaceWrite();
    m->AddOutputScratchSpaceWrite();
    m->AddSpillFillScratchSpaceReadWrite();
    m->TrackMaxIfDepth(4);
    m->TrackMaxLoopDepth(4);
    EXPECT_EQ(m->GetNumTemporaryScratchSpaceWrites(), 0u);
    EXPECT_EQ(m->GetNumOutputScratchSpaceWrites(), 0u);
    EXPECT_EQ(m->GetNumSpillFillScratchSpaceReadWrites(), 0u);
    EXPECT_EQ(m->GetMaxIfDepth(), 0u);
    EXPECT_EQ(m->GetMaxLoopDepth(), 0u);
}

TEST(CGen4ChannelSerialShaderDecomposer, JumpLabelsAreNotOnThisPath)
{
    SPixelSymbolTable t(EPixelShape::SIMD16);
    CStageOwnerDecomposer owner;
    // The owner has labels to give, so the failures below do not come from a missing label space.
    owner.Labels(5);
    Made m(4, &owner, t.table);
    ASSERT_NE(m.d, nullptr);
    EXPECT_EQ(m->PushOneJIPLabel(), 2u);
    EXPECT_EQ(m->PopOneJIPLabel(), 2u);
    EXPECT_EQ(m->PushOneBreakLabel(), 2u);
    EXPECT_EQ(m->PopOneBreakLabel(), 2u);
    EXPECT_EQ(m->GetJIPLabel(), 0u);
    // False even though the label is 0, so this answer does not reveal that jump labels are
    // unavailable.
    EXPECT_FALSE(m->NoJIPLabel());
    // The refusals come from the decomposer itself; the owner was never asked.
    EXPECT_TRUE(owner.Calls().empty());
    EXPECT_EQ(m->Initialize(), 1u);
}

TEST(CGen4ChannelSerialShaderDecomposer, MathCreatesTheAluInstructionAndMoveCreatesNothing)
{
    SPixelSymbolTable t(EPixelShape::SIMD16);
    // No owner is needed to create an instruction.
    Made m(7, nullptr, t.table);
    ASSERT_NE(m.d, nullptr);

    CGen4CSALUInstruction* math = nullptr;
    EXPECT_EQ(m->CreateMathInstruction(GEN4_CSIL_OPCODE_FMOV, 16, 2, false, math), 1u);
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(math->GetOpcode(), GEN4_CSIL_OPCODE_FMOV);
    EXPECT_EQ(math->GetExecutionSize(), 16u);
    // The single reference belongs to the caller, which releases it at the end of the test.
    EXPECT_EQ(math->GetRefCount(), 1u);

    // The move leaves the pointer as its caller set it, null or not.
    CGen4CSALUInstruction* move = nullptr;
    // Success does not mean an instruction exists here, so a caller must not use the pointer on
    // the strength of the result alone.
    EXPECT_EQ(m->CreateMoveInstruction(GEN4_CSIL_OPCODE_FMOV, 16, 2, move), 1u);
    EXPECT_EQ(move, nullptr);
    CGen4CSALUInstruction* kept = math;
    EXPECT_EQ(m->CreateMoveInstruction(GEN4_CSIL_OPCODE_FMOV, 16, 2, kept), 1u);
    EXPECT_EQ(kept, math);
    // kept points to the same instruction and holds no reference of its own, so one Delete is
    // enough.
    CGen4CSALUInstruction::Delete(math);
}
