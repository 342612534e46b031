// Tests of the channel-parallel decomposer object: the class Create picks per render-core
// family and its failures, the queries forwarded to the owner and their answers without one,
// the operations that are not on this path (and the handlers still to come), the three ALU
// creation members and the restricted vector-float packer.
#include <cmath>
#include <limits>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/StageOwnerDecomposer.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using lirtest::CStageOwnerDecomposer;
namespace ir = gfxtest::ir;

namespace
{
typedef CGen4ChannelParallelShaderDecomposer CP;

// Both trailing members get the same value, so the CoreFamily that a test reads back equals the
// family it passed, for example 7 for Family(7).
PLATFORM Family(unsigned int family)
{
    return PLATFORM{10, family, family};
}

// Holds the single reference to a symbol table for one test. The tests declare it before any Made,
// so scope exit destroys the decomposer first and the table it points to afterwards.
struct Table
{
    CGen4ChannelParallelShaderSymbolTable* table = nullptr;
    explicit Table(unsigned int regSize = 1)
    {
        // A constructor can't use ASSERT_EQ, which returns from the enclosing function, so a
        // failed creation is only recorded here and the constructor runs on.
        EXPECT_EQ(
            CompleteCreate(new CGen4ChannelParallelShaderSymbolTable(regSize, 4, 4, 4, 0), table),
            1u);
    }
    ~Table() { CGen4ChannelParallelShaderSymbolTable::Delete(table); }
    // A copy would hold the same pointer and both destructors would delete it, so copying is ruled
    // out. Made does the same for its decomposer.
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
};

// The decomposer Create made, released at the end of the scope.
struct Made
{
    // Starts as null so that the destructor can run after a refused creation: Delete accepts a
    // null pointer, as DeleteOfNullLeavesNull checks.
    CP* d = nullptr;
    RETVAL result = 0;
    Made(unsigned int family, CGen4ShaderDecomposer* owner,
         const CGen4ChannelParallelShaderSymbolTable* table, unsigned int executionSize = 8)
    {
        // The result is kept and not checked, because some tests create a decomposer for a family
        // that must be refused and compare the code themselves.
        result = CP::Create(nullptr, Family(family), executionSize, owner, table, d);
    }
    ~Made() { CP::Delete(d); }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    // Passes the pointer through unchecked, so a test must assert that d is not null before it
    // uses the arrow.
    CP* operator->() const { return d; }
};
} // namespace

// Walks a table of families. 4 and 6 share one class, while 5, which lies between them, is refused
// like 2, 8 and 9, so the choice can't be written as a simple range.
TEST(CGen4ChannelParallelShaderDecomposer, CreatePicksTheClassOfTheFamily)
{
    Table t;
    CStageOwnerDecomposer owner;
    struct Case
    {
        unsigned int family;
        RETVAL result;
        // Null marks a refused family: the result must then be 2 and no object may come back.
        const std::type_info* type;
    } const cases[] = {
        {3, 1, &typeid(CGen4_0ChannelParallelShaderDecomposer)},
        {4, 1, &typeid(CGen4_5ChannelParallelShaderDecomposer)},
        {6, 1, &typeid(CGen4_5ChannelParallelShaderDecomposer)},
        {7, 1, &typeid(CGen5_75ChannelParallelShaderDecomposer)},
        {2, 2, nullptr},
        {5, 2, nullptr},
        {8, 2, nullptr},
        {9, 2, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("family " + std::to_string(c.family));
        // Size 4 differs from the default of 8 in Made, so the later check of GetExecutionSize
        // shows that the argument reached the object.
        Made m(c.family, &owner, t.table, 4);
        EXPECT_EQ(m.result, c.result);
        if (c.type == nullptr)
        {
            EXPECT_EQ(m.d, nullptr);
            continue;
        }
        ASSERT_NE(m.d, nullptr);
        // Applied to the object and not the pointer, typeid gives the class that was really
        // created. The match is exact, so a class derived from the expected one would fail. On a
        // null pointer typeid would throw, hence the assertion before it.
        EXPECT_EQ(typeid(*m.d), *c.type);
        EXPECT_EQ(m->GetRefCount(), 1u);
        EXPECT_EQ(m->Owner(), &owner);
        EXPECT_EQ(m->ChannelParallelSymbolTable(), t.table);
        EXPECT_EQ(m->SymbolTable(), t.table);
        EXPECT_EQ(m->GetExecutionSize(), 4u);
        EXPECT_EQ(m->Platform().CoreFamily, c.family);
        EXPECT_EQ(m->GetIfDepth(), 0u);
        EXPECT_EQ(m->GetLoopDepth(), 0u);
        EXPECT_TRUE(m->ForLoopStack().IsEmpty());
        EXPECT_TRUE(m->WhileLoopStack().IsEmpty());
    }
    // Neither the owner nor the table was referenced.
    EXPECT_EQ(t.table->GetRefCount(), 1u);
}

TEST(CGen4ChannelParallelShaderDecomposer, CreateWithoutMemoryGivesEightAndNothing)
{
    Table t;
    // The lambda runs once per allocation that can fail, plus a run in which none does. The table
    // is built outside it, so its allocations are not among the failing ones.
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            CP* d = nullptr;
            p.Arm();
            const RETVAL result = CP::Create(nullptr, Family(7), 8, nullptr, t.table, d);
            // Disarm tells whether an allocation failed in this run. It comes before the checks,
            // so that allocations made by the test framework while reporting can't be hit.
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
            // Runs on both branches: it frees the object of the successful run and is given null
            // in the others. Either way the pointer must be null afterwards.
            CP::Delete(d);
            EXPECT_EQ(d, nullptr);
        });
}

TEST(CGen4ChannelParallelShaderDecomposer, DeleteOfNullLeavesNull)
{
    CP* d = nullptr;
    CP::Delete(d);
    EXPECT_EQ(d, nullptr);
}

TEST(CGen4ChannelParallelShaderDecomposer, WithoutOwnerTheQueriesGiveTheirNeutralAnswers)
{
    Made m(7, nullptr, nullptr);
    ASSERT_NE(m.d, nullptr);
    EXPECT_EQ(m->GetShaderResourceType(3), 0u);
    EXPECT_FALSE(m->IsOutputRegisterIndexed(2));
    EXPECT_TRUE(m->DecomposingMainFunction());
    EXPECT_EQ(m->CurrentShaderFunctionNumber(), 0u);
    EXPECT_EQ(m->PushLoopLabels(), 2u);
    EXPECT_EQ(m->PopLoopLabels(), 2u);
    // An arbitrary start value: a refused GetFunctionLabel must leave the caller's variable as it
    // was.
    unsigned int label = 77;
    EXPECT_EQ(m->GetFunctionLabel(3, label), 2u);
    EXPECT_EQ(label, 77u);
    EXPECT_EQ(m->GetLoopLabel(), 0u);
    EXPECT_EQ(m->GetContinueLabel(), 0u);
    EXPECT_EQ(m->GetBreakLabel(), 0u);
    // Without an owner there is nowhere to count, so these calls are dropped and the totals below
    // stay 0. The depth tracking further down behaves alike.
    m->AddTemporaryScratchSpaceWrite();
    m->AddOutputScratchSpaceWrite();
    m->AddSpillFillScratchSpaceReadWrite();
    EXPECT_EQ(m->GetNumTemporaryScratchSpaceWrites(), 0u);
    EXPECT_EQ(m->GetNumOutputScratchSpaceWrites(), 0u);
    EXPECT_EQ(m->GetNumSpillFillScratchSpaceReadWrites(), 0u);
    m->TrackMaxIfDepth(3);
    m->TrackMaxLoopDepth(4);
    EXPECT_EQ(m->GetMaxIfDepth(), 0u);
    EXPECT_EQ(m->GetMaxLoopDepth(), 0u);
}

TEST(CGen4ChannelParallelShaderDecomposer, ForwardsEveryStageQueryToItsOwner)
{
    CStageOwnerDecomposer owner;
    // Labels are handed out upwards from 10: opening a loop takes 10, 11 and 12, so the function
    // label asked for next is 13.
    owner.Labels(10).InFunction(3).ResourceType(5, 7);
    owner.IndexedOutput(2).Counters(4, 5, 6);
    Made m(6, &owner, nullptr);
    ASSERT_NE(m.d, nullptr);

    EXPECT_EQ(m->GetShaderResourceType(5), 7u);
    EXPECT_EQ(m->GetShaderResourceType(4), 0u);
    EXPECT_TRUE(m->IsOutputRegisterIndexed(2));
    EXPECT_FALSE(m->IsOutputRegisterIndexed(3));
    EXPECT_FALSE(m->DecomposingMainFunction());
    EXPECT_EQ(m->CurrentShaderFunctionNumber(), 3u);

    // One label space: the loop the decomposer opens is the owner's.
    EXPECT_EQ(m->PushLoopLabels(), 1u);
    EXPECT_EQ(m->GetLoopLabel(), 10u);
    EXPECT_EQ(m->GetContinueLabel(), 11u);
    EXPECT_EQ(m->GetBreakLabel(), 12u);
    EXPECT_EQ(owner.GetLoopLabel(), 10u);
    unsigned int label = 0;
    EXPECT_EQ(m->GetFunctionLabel(4, label), 1u);
    EXPECT_EQ(label, 13u);
    EXPECT_EQ(m->PopLoopLabels(), 1u);
    EXPECT_EQ(owner.GetLoopLabel(), 0u);
    EXPECT_EQ(m->PopLoopLabels(), 2u); // the owner's answer with no loop open
    // The code 8 differs from the 2 given when there is no owner, which shows that the owner's own
    // result is returned and not replaced by a general failure code.
    owner.Fail("PushLoopLabels", 8);
    EXPECT_EQ(m->PushLoopLabels(), 8u);

    // One set of counters and depths.
    m->AddTemporaryScratchSpaceWrite();
    m->AddOutputScratchSpaceWrite();
    m->AddOutputScratchSpaceWrite();
    m->AddSpillFillScratchSpaceReadWrite();
    // The counters started at 4, 5 and 6. One temporary write, two output writes and one spill or
    // fill make them 5, 7 and 7, and the decomposer must read the same totals back.
    EXPECT_EQ(owner.GetNumTemporaryScratchSpaceWrites(), 5u);
    EXPECT_EQ(owner.GetNumOutputScratchSpaceWrites(), 7u);
    EXPECT_EQ(owner.GetNumSpillFillScratchSpaceReadWrites(), 7u);
    EXPECT_EQ(m->GetNumTemporaryScratchSpaceWrites(), 5u);
    EXPECT_EQ(m->GetNumOutputScratchSpaceWrites(), 7u);
    EXPECT_EQ(m->GetNumSpillFillScratchSpaceReadWrites(), 7u);
    m->TrackMaxIfDepth(2);
    m->TrackMaxIfDepth(1);
    m->TrackMaxLoopDepth(3);
    EXPECT_EQ(owner.GetMaxIfDepth(), 2u);
    EXPECT_EQ(m->GetMaxIfDepth(), 2u);
    EXPECT_EQ(m->GetMaxLoopDepth(), 3u);

    const std::vector<std::string> calls = {"PushLoopLabels", "GetFunctionLabel(4)",
                                            "PopLoopLabels", "PopLoopLabels", "PushLoopLabels"};
    EXPECT_EQ(owner.Calls(), calls);
}

TEST(CGen4ChannelParallelShaderDecomposer, OperationsNotOnThisPathGiveTwoAndEmitNothing)
{
    Table t;
    CStageOwnerDecomposer owner;
    // Labels start at 1, so a loop opened by mistake would have a label other than 0, and the
    // check at the end of each round would notice it.
    owner.Labels(1);
    // Must outlive the reference taken on the next line. One move serves for every handler, as
    // only the refusal and the empty list matter here.
    const ir::CIns in = ir::Mov(ir::DR(0), ir::R(1));
    const CShaderInstruction& i = in.Get();
    typedef RETVAL (CP::*Handler)(const CShaderInstruction&, CGen4LIRInstructionList*);
    const Handler always[] = {
        &CP::DecomposeSwitchFlowControlInstruction,  &CP::DecomposeCaseFlowControlInstruction,
        &CP::DecomposeDefaultFlowControlInstruction, &CP::DecomposeEndSwitchFlowControlInstruction,
        &CP::DecomposeSampleinfoInstruction,         &CP::DecomposeSampleposInstruction,
        &CP::DecomposeLdRawOrStructuredInstruction};
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE("family " + std::to_string(family));
        Made m(family, &owner, t.table);
        ASSERT_NE(m.d, nullptr);
        lirtest::LIRList list;
        EXPECT_EQ(m->PushOneJIPLabel(), 2u);
        EXPECT_EQ(m->PopOneJIPLabel(), 2u);
        EXPECT_EQ(m->PushOneBreakLabel(), 2u);
        EXPECT_EQ(m->PopOneBreakLabel(), 2u);
        for (Handler h : always)
        {
            // Made overloads only the plain arrow, so a call through a member pointer has to start
            // from the raw pointer d.
            EXPECT_EQ((m.d->*h)(i, list.get()), 2u);
        }
        // The nine flow-control creation members, which nothing on this path calls.
        EXPECT_EQ(m->CreateIf_FInstruction(SShaderSwizzle(), false, list.get()), 2u);
        EXPECT_EQ(m->CreateIf_UCMP_I_Instruction(SHADER_COMPARISON_EQ, SShaderSwizzle(), 1, 2,
                                                 list.get()),
                  2u);
        EXPECT_EQ(m->CreateElseInstruction(list.get()), 2u);
        EXPECT_EQ(m->CreateEndifInstruction(list.get()), 2u);
        EXPECT_EQ(m->CreateLoopInstruction(list.get()), 2u);
        EXPECT_EQ(m->CreateEndLoopInstruction(list.get()), 2u);
        EXPECT_EQ(m->CreateLoopBreakInstruction(list.get()), 2u);
        EXPECT_EQ(m->CreateLoopBreakOnFlagInstruction(list.get(), 0), 2u);
        EXPECT_EQ(m->CreateContinueInstruction(list.get()), 2u);
        // The resource query of the family classes, until built.
        EXPECT_EQ(m.d->DecomposeResinfoInstruction(i, list.get()), 2u);
        // One check covers all the calls above, since they share the list: a single instruction
        // added by any of them fails the round.
        EXPECT_EQ(list.size(), 0u);
        EXPECT_EQ(owner.GetLoopLabel(), 0u);
    }
}

TEST(CGen4ChannelParallelShaderDecomposer, CreatesMathAndMultiplyAddOnItsPlatform)
{
    Made m(4, nullptr, nullptr);
    ASSERT_NE(m.d, nullptr);
    lirtest::Ref<CGen4CPALUInstruction> math;
    ASSERT_EQ(m->CreateMathInstruction(GEN4_CPIL_OPCODE_FADD, 8, 1, true, math.out()), 1u);
    ASSERT_NE(math.get(), nullptr);
    EXPECT_EQ(math->GetOpcode(), GEN4_CPIL_OPCODE_FADD);
    EXPECT_EQ(math->GetPlatform().CoreFamily, 4u);
    EXPECT_EQ(math->GetExecutionSize(), 8u);
    EXPECT_EQ(math->GetNumRegSources(), 2u);
    EXPECT_EQ(math->GetNumFlagSources(), 1u); // the predicate

    lirtest::Ref<CGen4CPALUInstruction> fmad;
    // Asks for size 4 from a decomposer created with 8: the instruction takes its size from the
    // argument. Without a predicate it has no flag source, whereas the addition above has one.
    ASSERT_EQ(m->CreateFMADInstruction(4, 1, false, fmad.out()), 1u);
    ASSERT_NE(fmad.get(), nullptr);
    EXPECT_EQ(fmad->GetOpcode(), GEN4_CPIL_OPCODE_FMAD);
    EXPECT_EQ(fmad->GetExecutionSize(), 4u);
    EXPECT_EQ(fmad->GetNumRegSources(), 3u);
    EXPECT_EQ(fmad->GetNumFlagSources(), 0u);

    // The instruction's own refusal passes through.
    lirtest::Ref<CGen4CPALUInstruction> bad;
    EXPECT_EQ(m->CreateMathInstruction(static_cast<GEN4_CPIL_OPCODE>(86), 8, 1, false, bad.out()),
              2u);
    EXPECT_EQ(bad.get(), nullptr);

    // The move member creates nothing.
    CGen4CPALUInstruction* move = fmad.get();
    EXPECT_EQ(m->CreateMoveInstruction(GEN4_CPIL_OPCODE_FMOV, 8, 1, move), 1u);
    EXPECT_EQ(move, nullptr);
}

TEST(CGen4ChannelParallelShaderDecomposer, PacksRestrictedVectorFloats)
{
    Made m(7, nullptr, nullptr);
    ASSERT_NE(m.d, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float x, y, z, w;
        bool ok;
        // One byte per component, x lowest: the sign in bit 7, three exponent bits biased by 3,
        // then four fraction bits. In the first row 1.0 gives 0x30, -2.0 gives 0xC0, 0.5 gives
        // 0x20 and 0.0 gives 0x00, together 0x0020C030. 0.125 is refused because its byte would be
        // 0x00, which already means zero; 16 lies above the largest exponent, and 1.03125 needs a
        // fifth fraction bit.
        unsigned int word;
    } const cases[] = {
        {1.0f, -2.0f, 0.5f, 0.0f, true, 0x0020C030u},
        {-0.0f, 0.0f, 0.0f, 0.0f, true, 0x00000080u},
        // The ends of the range: 0.1328125 (e 0, m 1) and 15.5 (e 6, m 15), both signs.
        {0.1328125f, 15.5f, -15.5f, -0.1328125f, true, 0x81EF6F01u},
        {0.25f, 3.0f, 1.9375f, 0.1875f, true, 0x083F4810u},
        {0.125f, 1.0f, 1.0f, 1.0f, false, 0},
        {1.0f, 16.0f, 1.0f, 1.0f, false, 0},
        {1.0f, 1.0f, 1.03125f, 1.0f, false, 0},
        {1.0f, 1.0f, 1.0f, nan, false, 0},
        {inf, 1.0f, 1.0f, 1.0f, false, 0},
        {0.0625f, 1.0f, 1.0f, 1.0f, false, 0},
        {1e-30f, 1.0f, 1.0f, 1.0f, false, 0},
    };
    for (const Case& c : cases)
    {
        // Six decimals are printed, so the row with 1e-30 appears as 0.000000 in a failure
        // message.
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z) +
                     " " + std::to_string(c.w));
        // The marker must survive a refusal: one component that can't be encoded, in whichever
        // position, rejects all four and nothing is written.
        unsigned int word = 0xDEADBEEFu;
        EXPECT_EQ(m->MakeRestrictedVec4f(c.x, c.y, c.z, c.w, word), c.ok);
        EXPECT_EQ(word, c.ok ? c.word : 0xDEADBEEFu);
    }
}
