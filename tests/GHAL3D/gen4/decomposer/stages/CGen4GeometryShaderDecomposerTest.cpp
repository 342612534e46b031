// Tests of the geometry stage decomposer object: the class per render-core family, the
// initial primitive-info word and vertices per primitive of every output topology, the
// has-flow-control start, the family-4/6 streamed-vertex-buffer payload rule, labels,
// counters and depth maxima, the register staging (with its refusal of slots the table cannot
// stage), and creation under failing allocations.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDump.h"
#include "support/lir/StageSymbolTables.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;
namespace gsreg = lirtest::gsreg;

namespace
{
typedef CGen4GeometryShaderDecomposer GS;

// The number goes into both the second and the third member, so the tests built on this helper do
// not tell which of the two Create selects on.
PLATFORM Family(unsigned int family)
{
    return PLATFORM{10, family, family};
}

// Holds the pointer that Create fills through its reference parameter and deletes it at scope end,
// so an ASSERT that leaves the test early still frees the decomposer. When Create refuses, the
// destructor passes a null pointer to Delete. Do not copy it: both copies would delete the same
// object.
struct SCreated
{
    GS* d = nullptr;
    ~SCreated() { GS::Delete(d); }
    GS* operator->() const { return d; }
};
} // namespace

TEST(CGen4GeometryShaderDecomposer, CreateChoosesTheClassOfTheFamily)
{
    ir::SBuiltGeometryShader s({ir::Bare(SHADER_OPCODE_EMIT)});
    lirtest::SGeometrySymbolTable t;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    for (unsigned int family : {3u, 4u, 5u, 6u, 7u, 8u})
    {
        SCOPED_TRACE(family);
        // Declared inside the loop, so each family's decomposer is deleted before the next one is
        // created and d starts null every time.
        SCreated c;
        // Return values in these tests: 1 is success, 2 is a refused request, and 8 is what the
        // allocation test below expects when memory runs out.
        const RETVAL result = GS::Create(nullptr, Family(family), 4, s.shader, nullptr, &key,
                                         t.table, false, false, c.d);
        // Families 5 and 8 lie between and beyond the supported ones. They must be refused with
        // the pointer still null, and the loop moves on because the checks below need an object.
        if (family == 5 || family == 8)
        {
            EXPECT_EQ(result, 2u);
            EXPECT_EQ(c.d, nullptr);
            continue;
        }
        ASSERT_EQ(result, 1u);
        ASSERT_NE(c.d, nullptr);
        // Comparing each cast with the family checks both directions: family 6, for example, must
        // be the second class and neither of the other two.
        EXPECT_EQ(dynamic_cast<CGen4_0GeometryShaderDecomposer*>(c.d) != nullptr, family == 3);
        EXPECT_EQ(dynamic_cast<CGen4_5GeometryShaderDecomposer*>(c.d) != nullptr,
                  family == 4 || family == 6);
        EXPECT_EQ(dynamic_cast<CGen5_75GeometryShaderDecomposer*>(c.d) != nullptr, family == 7);
        ASSERT_NE(c->ChannelParallelDecomposer(), nullptr);
        // The link runs both ways: the channel-parallel object has to point back to the very
        // decomposer that holds it.
        EXPECT_EQ(c->ChannelParallelDecomposer()->Owner(), c.d);
        EXPECT_EQ(c->GetUrbWriteFlags(), 7u);
        EXPECT_EQ(c->GetSVBIPostIncrementStepValue(), 0xFFFFFFFFu);
    }
    // The newer key is refused.
    GS* d = reinterpret_cast<GS*>(&key);
    // d starts as a non-null address that is never dereferenced, so the null check afterwards
    // proves that Create itself cleared it. The cast on the null key only selects the overload,
    // which also takes one more bool.
    EXPECT_EQ(GS::Create(nullptr, Family(7), 4, s.shader, nullptr,
                         static_cast<const SGen6GeometryShaderKernelProgramCacheKey*>(nullptr),
                         t.table, false, false, false, d),
              2u);
    EXPECT_EQ(d, nullptr);
}

TEST(CGen4GeometryShaderDecomposer, TheOutputTopologySetsThePrimitiveInfoWord)
{
    struct SCase
    {
        unsigned int topology;
        RETVAL result;
        unsigned int info;
        unsigned int vertices;
    };
    // Columns are topology, expected result, primitive-info word and vertices per primitive.
    // Topologies 20 and 21 share the word 0x3E. In the last three rows the zeros are placeholders:
    // Create answers 2, no object exists, and the two values are not compared.
    const SCase cases[] = {{0, 1, 0x07, 1},  {2, 1, 0x0A, 2},  {4, 1, 0x0E, 2},  {10, 1, 0x12, 3},
                           {12, 1, 0x16, 3}, {19, 1, 0x3A, 3}, {20, 1, 0x3E, 3}, {21, 1, 0x3E, 3},
                           {1, 2, 0, 0},     {3, 2, 0, 0},     {13, 2, 0, 0}};
    lirtest::SGeometrySymbolTable t;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.topology);
        ir::SBuiltGeometryShader s({}, ir::SGeometryDecls().Topology(c.topology));
        // One family for each of the three classes, because the topology table has to give the
        // same answer whichever class is created.
        for (unsigned int family : {3u, 6u, 7u})
        {
            SCreated d;
            EXPECT_EQ(GS::Create(nullptr, Family(family), 4, s.shader, nullptr, &key, t.table,
                                 false, false, d.d),
                      c.result);
            // The pointer must agree with the result in both directions: set on 1, null on 2.
            EXPECT_EQ(d.d != nullptr, c.result == 1u);
            if (d.d != nullptr)
            {
                EXPECT_EQ(d->GetPrimitiveInfo(), c.info);
                EXPECT_EQ(d->GetVerticesPerPrimitive(), c.vertices);
            }
        }
    }
}

TEST(CGen4GeometryShaderDecomposer, InitializeCopiesTheKeyFlagsAndCountsFunctions)
{
    lirtest::SGeometrySymbolTable t;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    key.NonOrthogonalState.SetRasterizationEnable(true);
    key.NonOrthogonalState.SetPassThroughPrimitiveIdEnable(true);
    // The first shader has no function besides main; the second calls function 1 and declares it.
    // That difference alone separates the flow-control expectations below.
    ir::SBuiltGeometryShader one({ir::Bare(SHADER_OPCODE_EMIT)});
    ir::SBuiltGeometryShader two({ir::Call(1), ir::Bare(SHADER_OPCODE_EMIT)},
                                 ir::SGeometryDecls().Function({ir::Label(1), ir::Ret()}));
    SCreated a, b;
    // The two trailing bools are passed as false, true here and as true, false for b. The getters
    // checked below would therefore expose the two being swapped.
    ASSERT_EQ(
        GS::Create(nullptr, Family(6), 4, one.shader, nullptr, &key, t.table, false, true, a.d),
        1u);
    ASSERT_EQ(
        GS::Create(nullptr, Family(6), 4, two.shader, nullptr, &key, t.table, true, false, b.d),
        1u);
    // Nothing has been decomposed yet, so these values come from creation alone: a declared
    // function is enough to start with flow control set.
    EXPECT_FALSE(a->HasFlowControl());
    EXPECT_TRUE(b->HasFlowControl());
    EXPECT_TRUE(a->GetRasterizationEnable());
    // The workaround flag is expected to stay off here, where Create receives a null first
    // argument.
    EXPECT_FALSE(a->GetPrimitiveIdWorkaround());
    EXPECT_TRUE(a->GetPassThroughPrimitiveId());
    EXPECT_TRUE(a->GetGetupFromGeometryShader());
    EXPECT_FALSE(a->GetPayloadPassThrough());
    EXPECT_TRUE(b->GetPayloadPassThrough());
    // With functions the main one is the shader's first.
    EXPECT_FALSE(b->DecomposingMainFunction());
}

// Expects the payload only with a stream output and without the getup flag; when the workaround is
// on, the output topology and the input primitive decide as well.
TEST(CGen4GeometryShaderDecomposer, TheFamily46PayloadCarriesTheIndicesByTheOneRule)
{
    lirtest::SGeometrySymbolTable t;
    ir::SBuiltStreamOutput so;
    struct SCase
    {
        bool wa;
        bool getup;
        bool streamOutput;
        unsigned int topology;
        unsigned int input;
        bool enabled;
    };
    // Rows two to four each change one flag of the first row, and each change alone turns the
    // payload off. Rows five and six differ only in the input primitive, 6 against 3, which flips
    // the answer under the workaround. The last row shows that the getup flag still blocks it
    // there.
    const SCase cases[] = {
        {false, false, true, 3, 1, true},   {false, true, true, 3, 1, false},
        {false, false, false, 3, 1, false}, {true, false, true, 3, 1, false},
        {true, false, true, 8, 6, false},   {true, false, true, 8, 3, true},
        {true, false, true, 4, 1, true},    {true, true, true, 4, 0, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.wa << c.getup << c.streamOutput << " " << c.topology << " " << c.input);
        // Declared before d, so it is destroyed after it and the global data handed to Create
        // outlives the decomposer.
        gfxtest::FakeGhalInterface ghal;
        ghal.Set(20, 0x04, c.wa);
        ir::SBuiltGeometryShader s({}, ir::SGeometryDecls().Input(c.input));
        SGen4GeometryShaderKernelProgramCacheKey key{};
        // The topology under test comes from the key, while the input primitive comes from the
        // shader declaration above, so the rule has to combine both sources.
        key.NonOrthogonalState.SetPrimitiveTopology(
            static_cast<PRIMITIVE_TOPOLOGY_TYPE>(c.topology));
        SCreated d;
        ASSERT_EQ(GS::Create(ghal.GlobalData(), Family(6), 4, s.shader,
                             c.streamOutput ? so.streamOutput : nullptr, &key, t.table, false,
                             c.getup, d.d),
                  1u);
        auto* family46 = dynamic_cast<CGen4_5GeometryShaderDecomposer*>(d.d);
        ASSERT_NE(family46, nullptr);
        EXPECT_EQ(family46->GetSVBIPayloadEnable(), c.enabled);
    }
}

// Loop labels and function labels come from one running counter, which the geometry and
// channel-parallel objects share. The expected numbers therefore depend on the exact order of the
// calls below.
TEST(CGen4GeometryShaderDecomposer, LabelsCountersAndDepths)
{
    ir::SBuiltGeometryShader s({});
    lirtest::SGeometrySymbolTable t;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    SCreated d;
    ASSERT_EQ(
        GS::Create(nullptr, Family(4), 4, s.shader, nullptr, &key, t.table, false, false, d.d), 1u);
    // Popping with no loop open is refused with 2, and the loop label then reads 0.
    EXPECT_EQ(d->PopLoopLabels(), 2u);
    EXPECT_EQ(d->GetLoopLabel(), 0u);
    // A push takes three consecutive labels: loop 0, continue 1, break 2. The loop label also
    // reads 0 with no loop open, so the continue and break labels are what show that the push
    // worked.
    EXPECT_EQ(d->PushLoopLabels(), 1u);
    EXPECT_EQ(d->GetLoopLabel(), 0u);
    EXPECT_EQ(d->GetContinueLabel(), 1u);
    EXPECT_EQ(d->GetBreakLabel(), 2u);
    // Starts at a value no call here hands out, so a label that was not written would show.
    // Function 4 gets 3, the next free number, and gets 3 again when asked twice; function 5 then
    // gets 4.
    unsigned int label = 99;
    EXPECT_EQ(d->GetFunctionLabel(4, label), 1u);
    EXPECT_EQ(label, 3u);
    EXPECT_EQ(d->GetFunctionLabel(4, label), 1u);
    EXPECT_EQ(label, 3u);
    EXPECT_EQ(d->GetFunctionLabel(5, label), 1u);
    EXPECT_EQ(label, 4u);
    EXPECT_EQ(d->PopLoopLabels(), 1u);
    // With the only loop popped, the break label falls back to 0.
    EXPECT_EQ(d->GetBreakLabel(), 0u);

    // The channel-parallel decomposer reaches the same counters and labels.
    CGen4ChannelParallelShaderDecomposer* cp = d->ChannelParallelDecomposer();
    cp->AddOutputScratchSpaceWrite();
    d->AddOutputScratchSpaceWrite();
    d->AddTemporaryScratchSpaceWrite();
    cp->AddSpillFillScratchSpaceReadWrite();
    // One write was added through each object, so a total of 2 shows a single shared counter
    // rather than two separate ones.
    EXPECT_EQ(d->GetNumOutputScratchSpaceWrites(), 2u);
    EXPECT_EQ(d->GetNumTemporaryScratchSpaceWrites(), 1u);
    EXPECT_EQ(d->GetNumSpillFillScratchSpaceReadWrites(), 1u);
    EXPECT_EQ(cp->PushLoopLabels(), 1u);
    // Labels 0 to 4 are taken by the first loop and the two functions. Popping that loop did not
    // give its labels back, so the new loop starts at 5.
    EXPECT_EQ(d->GetLoopLabel(), 5u);
    // The geometry kernel program reads no depth maximum: they stay 0.
    cp->TrackMaxIfDepth(5);
    d->TrackMaxLoopDepth(3);
    EXPECT_EQ(d->GetMaxIfDepth(), 0u);
    EXPECT_EQ(d->GetMaxLoopDepth(), 0u);
}

// LoadRegister takes the file, the register number and the staging slot, and appends the
// instructions that bring the register into that slot.
TEST(CGen4GeometryShaderDecomposer, LoadRegisterStagesInputsOutputsAndIndexedOutputs)
{
    // Output 1 is read directly, while output 3 belongs to the indexed range and so takes the
    // scratch path tested in the second block.
    ir::SBuiltGeometryShader s({}, ir::SGeometryDecls().Output(1).Output(3).IndexedOutputs(3, 4));
    lirtest::SGeometryShape shape;
    // Four staging slots make 0 to 3 the valid range: slot 3 is used below as the last good one
    // and slot 4 as the first refused one.
    shape.stagingSlots = 4;
    lirtest::SGeometrySymbolTable t(shape);
    SGen4GeometryShaderKernelProgramCacheKey key{};
    SCreated d;
    ASSERT_EQ(
        GS::Create(nullptr, Family(6), 4, s.shader, nullptr, &key, t.table, false, false, d.d), 1u);
    {
        lirtest::LIRList lir;
        EXPECT_EQ(d->LoadRegister(lir.get(), SHADER_REGISTER_FILE_INPUT, 2, 1), 1u);
        EXPECT_EQ(d->LoadRegister(lir.get(), SHADER_REGISTER_FILE_OUTPUT, 1, 3), 1u);
        // A plain input or output costs one instruction each, from the register straight to the
        // first register of the slot.
        ASSERT_EQ(lir.size(), 2u);
        EXPECT_EQ(lir[0]->GetRegSource(0, 0), gsreg::Input(2));
        EXPECT_EQ(lir[0]->GetRegDestination(0, 0), gsreg::S(1, 0));
        EXPECT_EQ(lir[1]->GetRegSource(0, 0), gsreg::Output(1));
        EXPECT_EQ(lir[1]->GetRegDestination(0, 0), gsreg::S(3, 0));
        EXPECT_EQ(lir[0]->GetExecutionSize(), 4u);
    }
    {
        // The indexed output is read back from the output scratch area: join, read, split
        // (the split at execution size 8).
        d->AddOutputScratchSpaceWrite();
        lirtest::LIRList lir;
        EXPECT_EQ(d->LoadRegister(lir.get(), SHADER_REGISTER_FILE_OUTPUT, 3, 2), 1u);
        ASSERT_EQ(lir.size(), 3u);
        EXPECT_EQ(lir[0]->GetExecutionSize(), 4u);
        // The join reads both registers of slot 2 before the read overwrites them as its
        // destinations.
        EXPECT_EQ(lir[0]->GetRegSource(0, 0), gsreg::S(2, 0));
        EXPECT_EQ(lir[0]->GetRegSource(1, 0), gsreg::S(2, 1));
        EXPECT_EQ(lir[1]->GetRegSource(0, 0), gsreg::kPayloadR0);
        EXPECT_EQ(lir[1]->GetRegSource(0, 1), gsreg::kPayloadR0 + 1);
        EXPECT_EQ(lir[1]->GetRegDestination(0, 0), gsreg::S(2, 0));
        EXPECT_EQ(lir[1]->GetRegDestination(0, 1), gsreg::S(2, 1));
        // The scratch position is the output register number, 3, added to the base that the symbol
        // table reports.
        EXPECT_EQ(lir[1]->GetImmSourceValue(0), 3u + t->GetOutputScratchBase());
        EXPECT_EQ(lir[2]->GetExecutionSize(), 8u);
        EXPECT_EQ(lir[2]->GetRegDestination(1, 0), gsreg::S(2, 1));
    }
    {
        // Another file, or a slot past the table's staging slots (register 0 would be written),
        // appends nothing and answers 2.
        lirtest::LIRList lir;
        EXPECT_EQ(d->LoadRegister(lir.get(), SHADER_REGISTER_FILE_TEMP, 0, 0), 2u);
        EXPECT_EQ(d->LoadRegister(lir.get(), SHADER_REGISTER_FILE_OUTPUT, 1, 4), 2u);
        EXPECT_EQ(d->LoadRegister(lir.get(), SHADER_REGISTER_FILE_INPUT, 0, 40), 2u);
        // The count is checked after all three refusals, so none of them may leave a partly built
        // sequence in the list.
        EXPECT_EQ(lir.size(), 0u);
    }
}

// Repeats creation with an allocation failing at successive points. Each run must end either in a
// clean refusal with a null pointer or in the result the shader would normally give.
TEST(CGen4GeometryShaderDecomposer, CreateAndInitializeUnderFailingAllocationsLeakNothing)
{
    ir::SBuiltGeometryShader s({}, ir::SGeometryDecls().MaxVertices(100));
    // Topology 1 is refused even when memory is plentiful, so this shader exercises the clean-up
    // of a creation that fails for another reason.
    ir::SBuiltGeometryShader bad({}, ir::SGeometryDecls().Topology(1).MaxVertices(100));
    lirtest::SGeometrySymbolTable t;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    for (unsigned int family : {3u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        for (const CGeometryShader* shader : {s.shader, bad.shader})
        {
            unsigned int refused = 0;
            gfxtest::ForEachAllocationFailure(
                [&](gfxtest::AllocFailurePoint& p)
                {
                    GS* d = nullptr;
                    p.Arm();
                    const RETVAL result = GS::Create(nullptr, Family(family), 4, shader, nullptr,
                                                     &key, t.table, false, false, d);
                    // Disarmed straight after Create, before any check runs, so that allocations
                    // made by the test's own assertions stay outside the armed stretch.
                    const bool fired = p.Disarm();
                    // Both conditions are needed: a failure can fire without Create answering 8,
                    // and such a run must then meet the normal expectations of the branches below.
                    if (fired && result == 8u)
                    {
                        ++refused;
                        EXPECT_EQ(d, nullptr);
                    }
                    else if (shader == bad.shader)
                    {
                        // Family 7 sizes its cut set even when the topology is refused.
                        EXPECT_EQ(result, 2u);
                        EXPECT_EQ(d, nullptr);
                    }
                    else
                    {
                        EXPECT_EQ(result, 1u);
                        ASSERT_NE(d, nullptr);
                        unsigned int label = 0;
                        // Asking for a label exercises the finished object, so a success result
                        // with a half-built label table would not pass unnoticed.
                        EXPECT_EQ(d->GetFunctionLabel(2, label), 1u);
                        auto* f7 = dynamic_cast<CGen5_75GeometryShaderDecomposer*>(d);
                        if (f7 != nullptr)
                        {
                            // The cast is null for families 3 and 6; for family 7 the size must
                            // equal the 100 vertices the shader declares.
                            EXPECT_EQ(f7->StaticCutSet().GetSize(), 100u);
                        }
                    }
                    // Runs for refused creations too, where d is already null. Delete takes the
                    // pointer by reference and clears it.
                    GS::Delete(d);
                    EXPECT_EQ(d, nullptr);
                });
            // Guards against an empty pass: for each family and shader at least two allocation
            // failures must really have surfaced as 8.
            EXPECT_GE(refused, 2u);
        }
    }
}

TEST(CGen4GeometryShaderDecomposer, ItOwnsItsChannelParallelDecomposer)
{
    // A loop and a call in the main function, the callee beside it: the channel-parallel code
    // draws its labels from the geometry decomposer, sees its current function and indexed
    // outputs, and its spills are counted there.
    ir::SBuiltGeometryShader s(
        {ir::Loop(), ir::Mov(ir::DOut(1), ir::In(0)),
         ir::BreakC(SHADER_CONDITIONAL_ZERO, ir::R(0).X()), ir::EndLoop(), ir::Call(1)},
        ir::SGeometryDecls().Output(1).Output(3).IndexedOutputs(3, 4).Function(
            {ir::Label(1), ir::Mov(ir::DR(1), ir::R(0)), ir::Ret()}));
    lirtest::SGeometrySymbolTable t;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    SCreated d;
    ASSERT_EQ(
        GS::Create(nullptr, Family(6), 4, s.shader, nullptr, &key, t.table, false, false, d.d), 1u);
    CGen4ChannelParallelShaderDecomposer* cp = d->ChannelParallelDecomposer();
    EXPECT_TRUE(cp->IsOutputRegisterIndexed(3));
    EXPECT_FALSE(cp->IsOutputRegisterIndexed(1));

    lirtest::LIRList main, callee;
    CShaderInstructionList* body = s.main->GetInstructionList();
    // Stops before the last instruction of the body. Writing i + 1 < count rather than subtracting
    // 1 keeps an empty list from wrapping the unsigned count. The order matters, since each step
    // builds on the flow state left by earlier ones.
    for (unsigned int i = 0; i + 1 < body->GetInstructionCount(); ++i)
    {
        ASSERT_EQ(d->Decompose(i, body, main.get()), 1u) << i;
    }
    // The loop took labels 0, 1, 2 and the call the function label 3.
    unsigned int label = 0;
    // Decomposing the call already reserved a label for function 1, so this lookup returns the
    // existing 3 instead of drawing a new one.
    EXPECT_EQ(d->GetFunctionLabel(1, label), 1u);
    EXPECT_EQ(label, 3u);
    // The loop end brought the depth back to 0, whereas the record of the call persists after it.
    EXPECT_EQ(d->LiveFlowState().loopDepth, 0u);
    EXPECT_TRUE(d->LiveFlowState().callSeen);

    // No prolog or epilog slot runs for it.
    ASSERT_EQ(d->DecomposeFunction(s.Function(1), callee.get()), 1u);
    // The function was decomposed through d, yet the question is put to cp: its view of the
    // current function has to follow the geometry decomposer.
    EXPECT_FALSE(cp->DecomposingMainFunction());
    EXPECT_EQ(cp->CurrentShaderFunctionNumber(), 1u);
    EXPECT_GT(callee.size(), 0u);

    // The spill code reaches the channel-parallel hooks through the geometry decomposer.
    lirtest::LIRList spills;
    // A lone label serves as the anchor: the order list needs one existing instruction so that
    // there is a position to insert at.
    spills.Add(lirtest::Label(1));
    CGen4ShaderDecomposer::CInstructionOrder order;
    order.Add(order.End(), spills[0]);
    CGen4ShaderDecomposer::CInstructionOrder::CIterator position = order.Begin();
    SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    EXPECT_EQ(d->InsertRegSpill(flags, spills.get(), position, order, 20, 2, 5), 1u);
    EXPECT_EQ(d->InsertRegFill(flags, spills.get(), position, order, 20, 2, 5, false), 1u);
    // The anchor plus one instruction for the spill and one for the fill makes three; both also
    // count as scratch accesses, hence the 2 below.
    EXPECT_EQ(spills.size(), 3u);
    EXPECT_EQ(d->GetNumSpillFillScratchSpaceReadWrites(), 2u);
}

TEST(CGen4GeometryShaderDecomposer, Family7SizesItsCutSetEvenWhenInitializeFails)
{
    ir::SBuiltGeometryShader s({}, ir::SGeometryDecls().MaxVertices(20));
    lirtest::SGeometryShape shape;
    shape.scratchBuffering = true;
    lirtest::SGeometrySymbolTable t(shape);
    SGen4GeometryShaderKernelProgramCacheKey key{};
    SCreated d;
    ASSERT_EQ(
        GS::Create(nullptr, Family(7), 4, s.shader, nullptr, &key, t.table, false, false, d.d), 1u);
    auto* f7 = dynamic_cast<CGen5_75GeometryShaderDecomposer*>(d.d);
    ASSERT_NE(f7, nullptr);
    EXPECT_EQ(f7->StaticCutSet().GetSize(), 20u);
    EXPECT_TRUE(f7->UsesScratchBuffering());
    // A topology outside the table fails the geometry part; the cut set follows the count.
    s.shader->DeclareOutputTopology(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(1));
    // 70 is larger than the 20 used at creation, so the size check after the failing call can only
    // pass if the set was sized again.
    s.shader->DeclareMaxOutputVertexCount(70);
    // Initialize runs a second time on a live object. It reports 2, but the object stays usable:
    // its cut set and its channel-parallel decomposer are still checked afterwards.
    EXPECT_EQ(d->Initialize(4), 2u);
    EXPECT_EQ(f7->StaticCutSet().GetSize(), 70u);
    EXPECT_NE(d->ChannelParallelDecomposer(), nullptr);
}

// Feeds single instructions to FlowControlDecode and watches the nesting state. The depths and
// flags live in the caller's variables, passed by reference, so they carry over from one decode
// call to the next.
TEST(CGen4GeometryShaderDecomposer, FlowControlDecodeMirrorsTheNesting)
{
    ir::SBuiltGeometryShader s({});
    lirtest::SGeometrySymbolTable t;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    SCreated d;
    ASSERT_EQ(
        GS::Create(nullptr, Family(6), 4, s.shader, nullptr, &key, t.table, false, false, d.d), 1u);
    unsigned int ifDepth = 0, loopDepth = 0;
    bool breakSeen = false, callSeen = false, continueSeen = false, inSubroutine = false,
         elseSeen = false;
    auto decode = [&](const ir::CIns& in)
    {
        d->FlowControlDecode(in.Get(), ifDepth, loopDepth, breakSeen, callSeen, continueSeen,
                             inSubroutine, elseSeen);
    };
    // An unbalanced end never wraps a depth round.
    decode(ir::EndIf());
    decode(ir::EndLoop());
    EXPECT_EQ(ifDepth, 0u);
    EXPECT_EQ(loopDepth, 0u);
    decode(ir::Loop());
    // Opens an if inside the loop, so both depths stand at 1 when the break and continue are
    // decoded.
    decode(ir::IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_GT, ir::R(0).X(), ir::ImmF(1)));
    decode(ir::Break());
    decode(ir::Continue());
    EXPECT_EQ(ifDepth, 1u);
    EXPECT_EQ(loopDepth, 1u);
    EXPECT_TRUE(breakSeen && continueSeen);
    // An else deeper than the last emit's if depth (0) is not this branch's.
    decode(ir::Else());
    EXPECT_FALSE(elseSeen);
    // Closing the if brings its depth from 1 to 0, level with the last emit's depth, so the same
    // else instruction now counts.
    decode(ir::EndIf());
    decode(ir::Else());
    EXPECT_TRUE(elseSeen);
    // Ending the outermost loop also clears the break and continue flags, which had stayed set
    // since they were decoded inside it.
    decode(ir::EndLoop());
    EXPECT_EQ(loopDepth, 0u);
    EXPECT_FALSE(breakSeen || continueSeen);
    // The call sets callSeen and the label marks the start of a subroutine; the return below ends
    // that state again.
    decode(ir::Call(2));
    decode(ir::Label(2));
    EXPECT_TRUE(callSeen && inSubroutine);
    decode(ir::Ret());
    EXPECT_FALSE(inSubroutine);
}
