// Tests of the pixel stage decomposer object: the class Create picks per render-core family
// with the channel-serial decomposer it creates, the failures of creation and the newer key's
// refusal, teardown, and the answers it gives the channel-serial decomposer: sampler states
// from the key, resource types and indexed registers from the declarations, the label space,
// the counters and maxima, the kill flag, the spill and fill forwarders and the depth-output
// rule.
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/keys/SGen6PixelShaderKernelProgramCacheKey.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/ChannelSerialProbe.h"
#include "support/lir/StageSymbolTables.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using lirtest::EPixelShape;
using lirtest::SPixelSymbolTable;
namespace ir = gfxtest::ir;

namespace
{
typedef CGen4PixelShaderDecomposer PS;

// Both family fields get the same number; the family test reads it back as CoreFamily from the
// channel-serial decomposer.
PLATFORM Family(unsigned int family)
{
    return PLATFORM{10, family, family};
}

// The decomposer Create made, released at the end of the scope.
struct Made
{
    // Starts null and stays null when Create refuses, so a test must check d before it uses the
    // arrow operator.
    PS* d = nullptr;
    RETVAL result = 0;
    Made(unsigned int family, const CPixelShader* shader,
         const SGen4PixelShaderKernelProgramCacheKey* key, const SPixelSymbolTable& t,
         const void* globalData = nullptr)
    {
        // The execution size comes from the symbol table's shape, so the two always agree. The
        // SIMD32 shape passes 16 here, which is why the family test expects 16 and not 32.
        result =
            PS::Create(globalData, Family(family), t.shape.executionSize, shader, key, t.table, d);
    }
    // Also runs after a failed creation, which works because Delete accepts a null pointer.
    ~Made() { PS::Delete(d); }
    // A copy would hold the same pointer without a reference of its own, and both destructors
    // would then release it.
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    PS* operator->() const { return d; }
};

// Despite the name this is a real key, value-initialised, not a null pointer. Tests that need
// sampler states set them on their own copy.
SGen4PixelShaderKernelProgramCacheKey NoKey()
{
    SGen4PixelShaderKernelProgramCacheKey key{};
    return key;
}
} // namespace

// Walks a table of families, accepted and refused, and compares exact dynamic types, so a base or
// sibling class in place of the expected one fails.
TEST(CGen4PixelShaderDecomposer, CreatePicksTheClassesOfTheFamily)
{
    ir::SBuiltPixelShader s({ir::Mov(ir::DOut(0), ir::In(0))}, ir::SPixelDecls().Output(0));
    SPixelSymbolTable t(EPixelShape::SIMD32);
    const SGen4PixelShaderKernelProgramCacheKey key = NoKey();
    gfxtest::FakeGhalInterface ghal;
    // Result 1 is success and 2 is refusal; a null pixel entry marks a refused family. Families 4,
    // 6 and 7 share one pixel class, but 7 gets a different channel-serial class, so the two
    // choices must be checked separately.
    struct Case
    {
        unsigned int family;
        RETVAL result;
        const std::type_info* pixel;
        const std::type_info* channelSerial;
    } const cases[] = {
        {3, 1, &typeid(CGen4_0PixelShaderDecomposer),
         &typeid(CGen4_0ChannelSerialShaderDecomposer)},
        {4, 1, &typeid(CGen4_5PixelShaderDecomposer),
         &typeid(CGen4_5ChannelSerialShaderDecomposer)},
        {6, 1, &typeid(CGen4_5PixelShaderDecomposer),
         &typeid(CGen4_5ChannelSerialShaderDecomposer)},
        {7, 1, &typeid(CGen4_5PixelShaderDecomposer),
         &typeid(CGen5_75ChannelSerialShaderDecomposer)},
        {2, 2, nullptr, nullptr},
        {5, 2, nullptr, nullptr},
        {8, 2, nullptr, nullptr},
        {9, 2, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("family " + std::to_string(c.family));
        // Scoped to one pass of the loop, so each decomposer is gone before the next is made and
        // before the reference counts at the end are read.
        Made m(c.family, s.shader, &key, t, ghal.GlobalData());
        EXPECT_EQ(m.result, c.result);
        if (c.pixel == nullptr)
        {
            EXPECT_EQ(m.d, nullptr);
            continue;
        }
        ASSERT_NE(m.d, nullptr);
        EXPECT_EQ(typeid(*m.d), *c.pixel);
        EXPECT_EQ(m->GetRefCount(), 1u);
        EXPECT_EQ(m->PixelShader(), s.shader);
        EXPECT_EQ(m->PixelSymbolTable(), t.table);
        EXPECT_EQ(m->SymbolTable(), t.table);
        EXPECT_EQ(m->GetExecutionSize(), 16u);
        EXPECT_EQ(m->CurrentFunction(), nullptr);
        EXPECT_FALSE(m->KillsPixel());
        // Starts null so that the two checks below prove both ways the key comes back: as the
        // return value and through the argument.
        const SGen4PixelShaderKernelProgramCacheKey* k = nullptr;
        EXPECT_EQ(m->GetCacheKey(k), &key);
        EXPECT_EQ(k, &key);

        // The child: the family's class, with this object as owner and the same values.
        const CGen4ChannelSerialShaderDecomposer* cs = m->ChannelSerialDecomposer();
        ASSERT_NE(cs, nullptr);
        EXPECT_EQ(typeid(*cs), *c.channelSerial);
        EXPECT_EQ(cs->GetRefCount(), 1u);
        EXPECT_EQ(cs->Owner(), m.d);
        EXPECT_EQ(cs->ChannelSerialSymbolTable(), t.table);
        EXPECT_EQ(cs->GlobalData(), ghal.GlobalData());
        EXPECT_EQ(cs->Platform().CoreFamily, c.family);
        EXPECT_EQ(cs->GetExecutionSize(), 16u);
        EXPECT_EQ(cs->GetIfDepth(), 0u);
        EXPECT_EQ(cs->GetLoopDepth(), 0u);
    }
    // With every decomposer destroyed, the symbol table and the shader are back at the single
    // reference their fixtures hold. A reference taken but not given back would show here as 2 or
    // more.
    EXPECT_EQ(t.table->GetRefCount(), 1u);
    EXPECT_EQ(s.shader->GetRefCount(), 1u);
}

TEST(CGen4PixelShaderDecomposer, CreateWithoutMemoryGivesEightAndLeavesNothing)
{
    ir::SBuiltPixelShader s({ir::Mov(ir::DOut(0), ir::In(0))}, ir::SPixelDecls().Output(0));
    SPixelSymbolTable t(EPixelShape::SIMD16);
    const SGen4PixelShaderKernelProgramCacheKey key = NoKey();
    // Just the families that Create accepts; a refused one would give 2 whatever the allocator
    // does.
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE("family " + std::to_string(family));
        // The object, the function-label table's buckets and the channel-serial decomposer
        // all allocate; each failing one gives 8, and a failed child takes its parent along.
        // (The bucket array's spare free-index queue is optional: without it the table works.)
        unsigned int refused = 0;
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                PS* d = nullptr;
                // Armed right before Create and disarmed right after it, so that allocations made
                // by the test's own checks are not the ones that fail.
                p.Arm();
                const RETVAL result =
                    PS::Create(nullptr, Family(family), 16, s.shader, &key, t.table, d);
                const bool fired = p.Disarm();
                // Both conditions are needed. A failure can fire on the optional queue and
                // creation still succeed, and such a run belongs in the other branch, where the
                // object must work fully.
                if (fired && result == 8u)
                {
                    ++refused;
                    EXPECT_EQ(d, nullptr);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                    ASSERT_NE(d, nullptr);
                    EXPECT_NE(d->ChannelSerialDecomposer(), nullptr);
                    unsigned int label = 0;
                    // Uses the function-label table once, to show that it can store an entry even
                    // when its optional queue could not be allocated.
                    EXPECT_EQ(d->GetFunctionLabel(2, label), 1u);
                }
                // Reached on both paths: it frees the object after a success and does nothing
                // after a failure, where d is null.
                PS::Delete(d);
                EXPECT_EQ(d, nullptr);
            });
        // Four allocations are fatal for each family. A change that adds or removes a required
        // allocation during creation has to change this number too.
        EXPECT_EQ(refused, 4u);
    }
}

TEST(CGen4PixelShaderDecomposer, TheNewerKeyIsRefusedWithoutAllocating)
{
    SPixelSymbolTable t(EPixelShape::SIMD16);
    SGen6PixelShaderKernelProgramCacheKey key{};
    const uint64_t allocations = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            // A deliberately bogus non-null value, never dereferenced. It makes the null check
            // below prove that Create clears the output even when it refuses.
            PS* d = reinterpret_cast<PS*>(&key);
            p.Arm();
            // The type of the key pointer selects the behaviour here. Family 7 with a null shader
            // is accepted with the older key further down, so the 2 can come from nothing but the
            // key.
            EXPECT_EQ(PS::Create(nullptr, Family(7), 16, nullptr, &key, t.table, d), 2u);
            p.Disarm();
            EXPECT_EQ(d, nullptr);
        });
    // The helper counted no allocation during the armed call, so the refusal comes before any
    // object is built.
    EXPECT_EQ(allocations, 0u);

    // No object holds the newer key.
    const SGen4PixelShaderKernelProgramCacheKey older = NoKey();
    Made m(7, nullptr, &older, t);
    ASSERT_NE(m.d, nullptr);
    // Starts non-null so that the last check shows GetCacheKey overwriting it with null, not just
    // leaving it alone.
    const SGen6PixelShaderKernelProgramCacheKey* newer = &key;
    EXPECT_EQ(m->GetCacheKey(newer), nullptr);
    EXPECT_EQ(newer, nullptr);
}

TEST(CGen4PixelShaderDecomposer, DeleteReleasesTheChildThenTheObject)
{
    // Delete takes the pointer by reference and must accept one that is already null.
    PS* none = nullptr;
    PS::Delete(none);
    EXPECT_EQ(none, nullptr);

    SPixelSymbolTable t(EPixelShape::SIMD16);
    const SGen4PixelShaderKernelProgramCacheKey key = NoKey();
    PS* d = nullptr;
    ASSERT_EQ(PS::Create(nullptr, Family(7), 16, nullptr, &key, t.table, d), 1u);
    CGen4ChannelSerialShaderDecomposer* child = d->ChannelSerialDecomposer();
    // The extra references raise both counts from 1 to 2, so both objects outlive Delete and can
    // be inspected afterwards.
    child->Acquire();
    d->Acquire();
    // Delete nulls the pointer it is given, so a second copy is needed to reach the parent
    // afterwards.
    PS* second = d;
    PS::Delete(d);
    EXPECT_EQ(d, nullptr);
    // The child lost the parent's reference at once; the parent lives on in its second one.
    EXPECT_EQ(child->GetRefCount(), 1u);
    // The parent must forget the child when it releases it. If it kept the pointer, its own
    // destruction below could release the child a second time.
    EXPECT_EQ(second->ChannelSerialDecomposer(), nullptr);
    // Drops the parent's last reference; the child stays valid through the test's own reference
    // until the next line.
    second->Release();
    child->Release();
}

TEST(CGen4PixelShaderDecomposer, SamplerStatesComeFromTheKey)
{
    SPixelSymbolTable t(EPixelShape::SIMD16);
    SGen4PixelShaderKernelProgramCacheKey key = NoKey();
    // A reference into the key itself, so the writes made further down, after creation, change the
    // key the decomposer was given.
    SGen4PixelShaderKernelProgramCacheKey::SNonOrthogonalState& state = key.NonOrthogonalState;
    state.SetColorSpaceConversionEnable(3, true);
    state.SetColorSpaceConversionMode(3, static_cast<SAMPLER_COLOR_SPACE_CONVERSION_MODE>(1));
    state.SetChromaKeyEnable(5, true);
    state.SetChromaKeyMode(5, static_cast<SAMPLER_CHROMAKEY_MODE>(2));
    // Sampler 15 is the highest one the key answers for, so it tests the upper end of the packed
    // fields.
    state.SetChromaKeyMode(15, static_cast<SAMPLER_CHROMAKEY_MODE>(3));
    state.SetForceSampleInstruction(15, true);
    Made m(7, nullptr, &key, t);
    ASSERT_NE(m.d, nullptr);
    EXPECT_TRUE(m->GetSamplerColorSpaceConversionEnable(3));
    // Neighbours of the samplers that were set are read as well, so a field at the wrong offset or
    // of the wrong width shows up.
    EXPECT_FALSE(m->GetSamplerColorSpaceConversionEnable(2));
    EXPECT_EQ(m->GetSamplerColorSpaceConversionMode(3), 1u);
    EXPECT_EQ(m->GetSamplerColorSpaceConversionMode(4), 0u);
    EXPECT_TRUE(m->GetSamplerChromaKeyEnable(5));
    EXPECT_EQ(m->GetSamplerChromaKeyMode(5), 2u);
    EXPECT_EQ(m->GetSamplerChromaKeyMode(4), 0u);
    EXPECT_EQ(m->GetSamplerChromaKeyMode(15), 3u);
    EXPECT_TRUE(m->GetForceSampleInstruction(15));
    EXPECT_FALSE(m->GetForceSampleInstruction(14));

    // Every bit set: a sampler of 16 or more still answers 0.
    for (uint32_t& w : state.Word)
    {
        w = 0xFFFFFFFFu;
    }
    // With every bit set, a read that wrapped round or ran into another field would give a nonzero
    // answer. The zeros therefore show that the sampler number is checked against 16 first.
    for (unsigned int sampler : {16u, 17u, 31u, 0xFFFFFFFFu})
    {
        EXPECT_FALSE(m->GetSamplerColorSpaceConversionEnable(sampler));
        EXPECT_EQ(m->GetSamplerColorSpaceConversionMode(sampler), 0u);
        EXPECT_FALSE(m->GetSamplerChromaKeyEnable(sampler));
        EXPECT_EQ(m->GetSamplerChromaKeyMode(sampler), 0u);
        EXPECT_FALSE(m->GetForceSampleInstruction(sampler));
    }
    // The channel-serial decomposer asks its owner.
    EXPECT_EQ(m->ChannelSerialDecomposer()->GetSamplerChromaKeyMode(9), 3u);
}

TEST(CGen4PixelShaderDecomposer, DeclarationsAnswerResourceTypesAndIndexing)
{
    // Slots 2 and 7 are declared with a gap between them, and inputs 2 to 3 and output 1 are
    // indexed, so the queries below can probe inside, between and beyond the declarations.
    ir::SBuiltPixelShader s({ir::Mov(ir::DOut(0), ir::In(0))},
                            ir::SPixelDecls()
                                .Output(0)
                                .Output(1)
                                .Resource(2, SHADER_RESOURCE_TYPE_TEXTURE_1D)
                                .Resource(7, SHADER_RESOURCE_TYPE_BUFFER)
                                .IndexedInputs(2, 3)
                                .IndexedOutputs(1, 1));
    SPixelSymbolTable t(EPixelShape::SIMD16);
    const SGen4PixelShaderKernelProgramCacheKey key = NoKey();
    Made m(7, s.shader, &key, t);
    ASSERT_NE(m.d, nullptr);
    // A declaration below the highest one keeps its type; an undeclared slot and one past the
    // declarations answer 0.
    EXPECT_EQ(m->GetShaderResourceType(2), unsigned(SHADER_RESOURCE_TYPE_TEXTURE_1D));
    EXPECT_EQ(m->GetShaderResourceType(7), unsigned(SHADER_RESOURCE_TYPE_BUFFER));
    EXPECT_EQ(m->GetShaderResourceType(4), 0u);
    EXPECT_EQ(m->GetShaderResourceType(500), 0u);

    EXPECT_FALSE(m->IsInputRegisterIndexed(1));
    EXPECT_TRUE(m->IsInputRegisterIndexed(2));
    EXPECT_TRUE(m->IsInputRegisterIndexed(3));
    EXPECT_FALSE(m->IsInputRegisterIndexed(40));
    // The maximum is a register number and the next value is a count: the range 2 to 3 gives 3 and
    // 2.
    EXPECT_EQ(m->GetMaxIndexedInputRegisterNum(), 3u);
    EXPECT_EQ(m->GetNumIndexedInputRegisters(), 2u);
    EXPECT_FALSE(m->IsOutputRegisterIndexed(0));
    EXPECT_TRUE(m->IsOutputRegisterIndexed(1));
    EXPECT_FALSE(m->IsOutputRegisterIndexed(12));
    // The channel-serial decomposer holds no declarations for this query in the test; the answer
    // matches its owner's.
    EXPECT_TRUE(m->ChannelSerialDecomposer()->IsOutputRegisterIndexed(1));

    // Without a shader every query answers 0 or false.
    Made bare(7, nullptr, &key, t);
    ASSERT_NE(bare.d, nullptr);
    EXPECT_EQ(bare->GetShaderResourceType(2), 0u);
    EXPECT_FALSE(bare->IsInputRegisterIndexed(2));
    EXPECT_FALSE(bare->IsOutputRegisterIndexed(1));
    EXPECT_EQ(bare->GetMaxIndexedInputRegisterNum(), 0u);
}

// The SIMD8 exception has a limit: it holds while the highest indexed input is at most 15, and
// from 16 on the inputs go to scratch as well. The SIMD16 and SIMD32 shapes answer true even when
// no input is indexed.
TEST(CGen4PixelShaderDecomposer, IndexedInputsLiveInScratchExceptInTheSimd8Shape)
{
    const SGen4PixelShaderKernelProgramCacheKey key = NoKey();
    struct Case
    {
        EPixelShape shape;
        int highestIndexed; // -1: no indexed input
        bool scratch;
    } const cases[] = {
        {EPixelShape::SIMD16, -1, true}, {EPixelShape::SIMD32, -1, true},
        {EPixelShape::SIMD16, 3, true},  {EPixelShape::SIMD8, -1, false},
        {EPixelShape::SIMD8, 15, false}, {EPixelShape::SIMD8, 16, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(int(c.shape)) + " " + std::to_string(c.highestIndexed));
        ir::SPixelDecls decls;
        if (c.highestIndexed >= 0)
        {
            // First and last register are the same, so one register is declared and it is also the
            // highest.
            decls.IndexedInputs(unsigned(c.highestIndexed), unsigned(c.highestIndexed));
        }
        ir::SBuiltPixelShader s({ir::Mov(ir::DOut(0), ir::In(0))}, decls.Output(0));
        SPixelSymbolTable t(c.shape);
        Made m(7, s.shader, &key, t);
        ASSERT_NE(m.d, nullptr);
        EXPECT_EQ(m->UsesScratchSpaceIndirectInputs(), c.scratch);
    }
}

// One counter, starting at 1, numbers both loops and functions, so 0 can mean that there is no
// label. A push takes three numbers in a row for loop, continue and break, and a new function
// takes one.
TEST(CGen4PixelShaderDecomposer, LabelsComeFromOneCounter)
{
    SPixelSymbolTable t(EPixelShape::SIMD16);
    const SGen4PixelShaderKernelProgramCacheKey key = NoKey();
    Made m(7, nullptr, &key, t);
    ASSERT_NE(m.d, nullptr);
    EXPECT_EQ(m->GetLoopLabel(), 0u);
    // Popping with nothing pushed is refused with 2 and must leave the getters at 0.
    EXPECT_EQ(m->PopLoopLabels(), 2u);
    EXPECT_EQ(m->GetLoopLabel(), 0u);
    EXPECT_EQ(m->GetContinueLabel(), 0u);
    EXPECT_EQ(m->GetBreakLabel(), 0u);

    EXPECT_EQ(m->PushLoopLabels(), 1u);
    EXPECT_EQ(m->GetLoopLabel(), 1u);
    EXPECT_EQ(m->GetContinueLabel(), 2u);
    EXPECT_EQ(m->GetBreakLabel(), 3u);
    unsigned int label = 0;
    // The push used 1, 2 and 3, so function 9 gets 4, and the nested loop further down gets 5, 6
    // and 7.
    EXPECT_EQ(m->GetFunctionLabel(9, label), 1u);
    EXPECT_EQ(label, 4u);
    // The same function again: the same label, the counter untouched.
    EXPECT_EQ(m->GetFunctionLabel(9, label), 1u);
    EXPECT_EQ(label, 4u);
    EXPECT_EQ(m->PushLoopLabels(), 1u);
    EXPECT_EQ(m->GetLoopLabel(), 5u);
    EXPECT_EQ(m->GetBreakLabel(), 7u);
    // Popping uncovers the outer loop's labels but does not return numbers to the counter, so no
    // label is handed out twice.
    EXPECT_EQ(m->PopLoopLabels(), 1u);
    EXPECT_EQ(m->GetLoopLabel(), 1u);
    EXPECT_EQ(m->GetContinueLabel(), 2u);
    EXPECT_EQ(m->PopLoopLabels(), 1u);
    EXPECT_EQ(m->PopLoopLabels(), 2u);

    // The channel-serial decomposer shares the space; the jump labels are not kept.
    CGen4ChannelSerialShaderDecomposer* cs = m->ChannelSerialDecomposer();
    // Function 9 was named through the parent; getting 4 here as well shows that there is one
    // table, not one for each decomposer.
    EXPECT_EQ(cs->GetFunctionLabel(9, label), 1u);
    EXPECT_EQ(label, 4u);
    // The single jump and break label calls all answer 2, and the getters keep their empty values.
    EXPECT_EQ(m->PushOneJIPLabel(), 2u);
    EXPECT_EQ(m->PopOneJIPLabel(), 2u);
    EXPECT_EQ(m->PushOneBreakLabel(), 2u);
    EXPECT_EQ(m->PopOneBreakLabel(), 2u);
    EXPECT_EQ(m->GetJIPLabel(), 0u);
    EXPECT_FALSE(m->NoJIPLabel());
}

// The last usable label is 32766. A loop needs its whole group of three below 32767, so the two
// blocks approach the limit from starting points one apart: in the first the last group just fits,
// in the second it misses by one.
TEST(CGen4PixelShaderDecomposer, LabelsEndAtFifteenBits)
{
    SPixelSymbolTable t(EPixelShape::SIMD16);
    const SGen4PixelShaderKernelProgramCacheKey key = NoKey();
    {
        // 1 + 3 x 10921 = 32764: the last three labels still fit.
        Made m(7, nullptr, &key, t);
        ASSERT_NE(m.d, nullptr);
        for (unsigned int i = 0; i < 10921; ++i)
        {
            ASSERT_EQ(m->PushLoopLabels(), 1u);
            // Popping at once keeps the stacks shallow while the counter still climbs by three
            // each round.
            ASSERT_EQ(m->PopLoopLabels(), 1u);
        }
        EXPECT_EQ(m->PushLoopLabels(), 1u);
        EXPECT_EQ(m->GetLoopLabel(), 32764u);
        EXPECT_EQ(m->GetBreakLabel(), 32766u);
        // The counter stands at 32767: a new function gets it, fails and is not recorded.
        unsigned int label = 0;
        EXPECT_EQ(m->GetFunctionLabel(3, label), 2u);
        EXPECT_EQ(label, 32767u);
        // Had the failed call recorded function 3, this would find it and succeed. It takes a
        // fresh number instead, because the counter moves on even when the call fails.
        EXPECT_EQ(m->GetFunctionLabel(3, label), 2u);
        EXPECT_EQ(label, 32768u);
    }
    {
        // 2 + 3 x 10921 = 32765: three more labels would pass the limit.
        Made m(7, nullptr, &key, t);
        ASSERT_NE(m.d, nullptr);
        unsigned int label = 0;
        // Takes label 1, which shifts every later loop group up by one.
        ASSERT_EQ(m->GetFunctionLabel(0, label), 1u);
        for (unsigned int i = 0; i < 10921; ++i)
        {
            ASSERT_EQ(m->PushLoopLabels(), 1u);
            ASSERT_EQ(m->PopLoopLabels(), 1u);
        }
        EXPECT_EQ(m->PushLoopLabels(), 2u);
        // The refused push stored nothing, so there is no current loop and the pop below has
        // nothing to remove.
        EXPECT_EQ(m->GetLoopLabel(), 0u);
        EXPECT_EQ(m->PopLoopLabels(), 2u);
    }
}

TEST(CGen4PixelShaderDecomposer, LabelStorageThatCannotGrowGivesEight)
{
    SPixelSymbolTable t(EPixelShape::SIMD16);
    const SGen4PixelShaderKernelProgramCacheKey key = NoKey();
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            // Created before the failure is armed, so just the growth of the label storage is
            // under test, not creation.
            Made m(7, nullptr, &key, t);
            ASSERT_NE(m.d, nullptr);
            unsigned int label = 0;
            p.Arm();
            const RETVAL pushed = m->PushLoopLabels();
            const RETVAL named = m->GetFunctionLabel(4, label);
            if (p.Disarm())
            {
                // Either call may be the one that meets the failure, but one of them has to report
                // it; a swallowed failure would leave later labels missing.
                EXPECT_TRUE(pushed == 8u || named == 8u);
                // A failed push leaves the three stacks in step.
                if (pushed == 8u)
                {
                    EXPECT_EQ(m->GetLoopLabel(), 0u);
                    EXPECT_EQ(m->GetContinueLabel(), 0u);
                    EXPECT_EQ(m->GetBreakLabel(), 0u);
                    EXPECT_EQ(m->PopLoopLabels(), 2u);
                }
            }
            else
            {
                EXPECT_EQ(pushed, 1u);
                EXPECT_EQ(named, 1u);
                // The successful push used 1 to 3, so the function gets 4.
                EXPECT_EQ(label, 4u);
            }
        });
}

TEST(CGen4PixelShaderDecomposer, CountersMaximaAndTheKillFlag)
{
    ir::SBuiltPixelShader s({ir::Mov(ir::DOut(0), ir::In(0))}, ir::SPixelDecls().Output(0));
    SPixelSymbolTable t(EPixelShape::SIMD16);
    const SGen4PixelShaderKernelProgramCacheKey key = NoKey();
    Made m(7, s.shader, &key, t);
    ASSERT_NE(m.d, nullptr);
    EXPECT_EQ(m->GetNumTemporaryScratchSpaceWrites(), 0u);
    EXPECT_EQ(m->GetNumOutputScratchSpaceWrites(), 0u);
    EXPECT_EQ(m->GetNumSpillFillScratchSpaceReadWrites(), 0u);
    EXPECT_EQ(m->GetMaxIfDepth(), 0u);
    EXPECT_EQ(m->GetMaxLoopDepth(), 0u);
    // The three counters end at different totals, 1, 2 and 3, so a call that raised the wrong one
    // would be noticed.
    m->AddTemporaryScratchSpaceWrite();
    m->AddOutputScratchSpaceWrite();
    m->AddOutputScratchSpaceWrite();
    // Counted through the channel-serial decomposer but read from the parent: this one and the two
    // below make 3.
    m->ChannelSerialDecomposer()->AddSpillFillScratchSpaceReadWrite();
    m->AddSpillFillScratchSpaceReadWrite();
    m->AddSpillFillScratchSpaceReadWrite();
    EXPECT_EQ(m->GetNumTemporaryScratchSpaceWrites(), 1u);
    EXPECT_EQ(m->GetNumOutputScratchSpaceWrites(), 2u);
    EXPECT_EQ(m->GetNumSpillFillScratchSpaceReadWrites(), 3u);
    m->TrackMaxIfDepth(2);
    // The smaller depth comes after the larger one, so a tracker that merely stored the latest
    // value would fail.
    m->TrackMaxIfDepth(1);
    m->TrackMaxLoopDepth(4);
    m->TrackMaxLoopDepth(3);
    EXPECT_EQ(m->GetMaxIfDepth(), 2u);
    EXPECT_EQ(m->GetMaxLoopDepth(), 4u);

    // Set through the child and seen on the parent, so the flag lives in one place.
    EXPECT_EQ(m->ChannelSerialDecomposer()->SetKillsPixel(), 1u);
    EXPECT_TRUE(m->KillsPixel());
    Made bare(7, nullptr, &key, t);
    ASSERT_NE(bare.d, nullptr);
    // Without a shader the request is refused with 2 and the flag stays clear.
    EXPECT_EQ(bare->SetKillsPixel(), 2u);
    EXPECT_FALSE(bare->KillsPixel());
}

TEST(CGen4PixelShaderDecomposer, SpillsAndFillsGoToTheChannelSerialDecomposer)
{
    SPixelSymbolTable t(EPixelShape::SIMD16);
    const SGen4PixelShaderKernelProgramCacheKey key = NoKey();
    // Receives the log of the calls, so it is declared before the decomposer and still exists when
    // Delete runs at the end.
    lirtest::SProbeScript probe;
    PS* d = nullptr;
    // Made always goes through the ordinary Create, so this test uses the probe's own one and has
    // to delete the object itself.
    ASSERT_EQ(
        lirtest::CPixelProbe::Create(nullptr, Family(7), 16, nullptr, &key, t.table, probe, d), 1u);
    CGen4ShaderDecomposer::CInstructionOrder order;
    // The order is empty, so its end is the one valid position to pass.
    CGen4ShaderDecomposer::CInstructionOrder::CIterator position = order.End();
    const SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    EXPECT_EQ(d->InsertRegSpill(flags, nullptr, position, order, 40, 2, 9), 1u);
    EXPECT_EQ(d->InsertRegFill(flags, nullptr, position, order, 41, 3, 12, true), 1u);
    // Compares the whole log: each call must arrive once, in this order, with its numbers
    // unchanged. The 1 at the end of the fill is the true passed above.
    EXPECT_EQ(probe.log, (lirtest::CProbeLog{"Spill(40,2,9)", "Fill(41,3,12,1)"}));
    PS::Delete(d);
}

TEST(CGen4PixelShaderDecomposer, ADepthOutputCountsUnlessTheWorkaroundIsSet)
{
    ir::SBuiltPixelShader depth({ir::Mov(ir::DOut(1), ir::In(0))},
                                ir::SPixelDecls().Output(1, SHADER_USAGE_DEPTH));
    ir::SBuiltPixelShader colour({ir::Mov(ir::DOut(0), ir::In(0))}, ir::SPixelDecls().Output(0));
    // Confirms that the shader itself reports a depth output, so a false answer from the
    // decomposer later on must come from the workaround byte.
    ASSERT_TRUE(depth.shader->ComputesDepth());
    SPixelSymbolTable t(EPixelShape::SIMD16);
    const SGen4PixelShaderKernelProgramCacheKey key = NoKey();
    gfxtest::FakeGhalInterface ghal;
    Made m(7, depth.shader, &key, t, ghal.GlobalData());
    ASSERT_NE(m.d, nullptr);
    EXPECT_TRUE(m->ComputesDepth(depth.shader));
    // The answer follows the shader passed in, not the one the decomposer was created with, which
    // does write depth.
    EXPECT_FALSE(m->ComputesDepth(colour.shader));
    EXPECT_FALSE(m->ComputesDepth(nullptr));
    // Changed after creation, and the next answer follows it, so the byte is read at each call and
    // not remembered.
    ghal.Set(PS::kComputedDepthWaByte, 0x04);
    EXPECT_FALSE(m->ComputesDepth(depth.shader));
    ghal.Set(PS::kComputedDepthWaByte, 0x04, false);
    // 0xFB is every bit of the byte except 0x04. With that bit cleared and the other seven set,
    // the answer must still be true, so no other bit of the byte matters.
    ghal.Set(PS::kComputedDepthWaByte, 0xFB);
    EXPECT_TRUE(m->ComputesDepth(depth.shader));
}
