// Tests of the LIR instruction base: construction, the two operand blocks and their
// defaults, offsets and raw counts of mixed flag and register operands, the accessors that
// check their index, the effective write mask, the predicate sources, raw-source removal,
// reference-counted deletion, and creation under allocation failure.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRTestInstruction.h"

using namespace GHAL3D;
using lirtest::CTestInstruction;
using lirtest::F;
using lirtest::Ins;
using lirtest::R;
using lirtest::Ref;
using lirtest::STestShape;

namespace
{
STestShape Shape(unsigned int flagSources, std::vector<unsigned int> regSources,
                 unsigned int flagDestinations, std::vector<unsigned int> regDestinations,
                 unsigned int immediates = 0)
{
    STestShape shape;
    shape.flagSources = flagSources;
    shape.regSources = static_cast<unsigned int>(regSources.size());
    shape.flagDestinations = flagDestinations;
    shape.regDestinations = static_cast<unsigned int>(regDestinations.size());
    shape.immediates = immediates;
    for (size_t i = 0; i < regSources.size(); ++i)
    {
        shape.regSourceSizes[i] = regSources[i];
    }
    for (size_t i = 0; i < regDestinations.size(); ++i)
    {
        shape.regDestinationSizes[i] = regDestinations[i];
    }
    return shape;
}

Ref<CTestInstruction> Create(const STestShape& shape, unsigned int executionSize = 8)
{
    Ref<CTestInstruction> in;
    EXPECT_EQ(CTestInstruction::Create(lirtest::kTestKind, 1, executionSize, shape, in.out()), 1u);
    return in;
}

// Blocks gfxAllocMem has handed out and not taken back.
int64_t Outstanding()
{
    return tSTD::AllocTest::Outstanding();
}
} // namespace

TEST(CGen4LIRInstruction, ConstructionSetsNothingButKindAndExecutionSize)
{
    Ref<CTestInstruction> in(CTestInstruction::New(GEN4_LIR_INSTRUCTION_TYPE_PS_ALU, 16));
    ASSERT_NE(in.get(), nullptr);
    EXPECT_EQ(in->GetRefCount(), 1u);
    EXPECT_EQ(in->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_PS_ALU);
    EXPECT_EQ(in->GetExecutionSize(), 16u);
    const unsigned int counts[] = {
        in->GetNumImmSources(),
        in->GetNumRawSources(),
        in->GetNumRawDestinations(),
        in->GetNumPredicateRegSources(),
        in->GetNumPredicateFlagSources(),
        in->GetNumRegSources(),
        in->GetNumFlagSources(),
        in->GetNumRegDestinations(),
        in->GetNumFlagDestinations(),
        in->GetNumRawMrfRegDestinations(),
        in->GetNumMrfRegSources(),
        in->GetSimdReducible(),
        in->GetInstructionIndex(),
        in->GetScalar(),
        in->GetId(),
        in->GetRawMrfRegDestination(0),
        in->GetRawMrfRegDestination(1),
    };
    for (unsigned int c : counts)
    {
        EXPECT_EQ(c, 0u);
    }
    EXPECT_EQ(in->GetFlags(), g_cInitGen4LIRInstructionFlags);
    EXPECT_TRUE(in->IsLive());
    EXPECT_FALSE(in->IsGen6SampleInst());
    EXPECT_FALSE(in->GetUseMrfAsRawSource(0));
}

TEST(CGen4LIRInstruction, NoOperandsAllocateNothing)
{
    // Both steps on a bare instruction: 1 each, and not one allocation to fail.
    Ref<CTestInstruction> in(CTestInstruction::New(lirtest::kTestKind, 1));
    ASSERT_NE(in.get(), nullptr);
    EXPECT_EQ(gfxtest::ForEachAllocationFailure(
                  [&](gfxtest::AllocFailurePoint& p)
                  {
                      p.Arm();
                      EXPECT_EQ(in->AllocateSizeArrays(), 1u);
                      EXPECT_EQ(in->AllocateOperandArrays(), 1u);
                  }),
              0u);
    // Made through Create: only the object itself is allocated, and Delete gives it back.
    const int64_t before = Outstanding();
    CTestInstruction* made = nullptr;
    ASSERT_EQ(CTestInstruction::Create(lirtest::kTestKind, 1, 1, STestShape(), made), 1u);
    EXPECT_EQ(Outstanding(), before + 1);
    CTestInstruction::Delete(made);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(Outstanding(), before);
}

TEST(CGen4LIRInstruction, MixedFlagAndRegisterOperandsGetTheirOffsets)
{
    struct Case
    {
        const char* what;
        STestShape shape;
        std::vector<unsigned int> sourceOffsets;      // by entry
        std::vector<unsigned int> destinationOffsets; // by entry
        unsigned int rawSources;
        unsigned int rawDestinations;
    };
    const Case cases[] = {
        // Three flags (offsets 0, 1, 2), then sizes 2 and 1 at 3 and 5.
        {"three flags, sizes 2 and 1", Shape(3, {2, 1}, 0, {}), {0, 1, 2, 3, 5}, {}, 6, 0},
        // An empty register source keeps its place and starts where the next one does.
        {"an empty source between", Shape(1, {2, 0, 1}, 0, {}), {0, 1, 3, 3}, {}, 4, 0},
        // Flag destinations first, then the register destinations.
        {"two flag destinations, a register pair", Shape(0, {1}, 2, {2}), {0}, {0, 1, 2}, 1, 4},
        {"destinations only", Shape(0, {}, 0, {4, 1}), {}, {0, 4}, 0, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Ref<CTestInstruction> in = Create(c.shape);
        ASSERT_NE(in.get(), nullptr);
        for (unsigned int e = 0; e < c.sourceOffsets.size(); ++e)
        {
            EXPECT_EQ(in->GetSourceOffset(e), c.sourceOffsets[e]) << "source entry " << e;
        }
        for (unsigned int e = 0; e < c.destinationOffsets.size(); ++e)
        {
            EXPECT_EQ(in->GetDestinationOffset(e), c.destinationOffsets[e]) << "dest entry " << e;
        }
        EXPECT_EQ(in->GetNumRawSources(), c.rawSources);
        EXPECT_EQ(in->GetNumRawDestinations(), c.rawDestinations);
        // The raw source array has room for the raw destinations as well: every slot of it
        // can be written (the sanitizer would catch one past the block).
        for (unsigned int k = 0; k < c.rawSources + c.rawDestinations; ++k)
        {
            in->SetRawSource(k, 100 + k);
        }
        for (unsigned int k = 0; k < c.rawSources + c.rawDestinations; ++k)
        {
            EXPECT_EQ(in->GetRawSource(k), 100 + k);
        }
    }

    // The register accessors address through the offsets: register source 1 of the first
    // case is raw source 5, flag source 2 raw source 2.
    Ref<CTestInstruction> in = Create(Shape(3, {2, 1}, 0, {}));
    in->SetRegSource(0, 1, 41);
    in->SetRegSource(1, 0, 50);
    in->SetFlagSource(2, 9);
    EXPECT_EQ(in->GetRawSource(4), 41u);
    EXPECT_EQ(in->GetRawSource(5), 50u);
    EXPECT_EQ(in->GetRawSource(2), 9u);
    EXPECT_EQ(in->GetSourceRegOffset(1), 5u);
    EXPECT_EQ(in->GetSourceFlagOffset(2), 2u);
    EXPECT_TRUE(in->GetRawSourceIsFlagReg(2));
    EXPECT_FALSE(in->GetRawSourceIsFlagReg(3));
}

TEST(CGen4LIRInstruction, DefaultsAfterAllocation)
{
    // Two flag and two register destinations (D = 8 entries), three flag and two register
    // sources (S = 9 entries), two immediates.
    Ref<CTestInstruction> in = Create(Shape(3, {2, 1}, 2, {1, 3}, 2));
    for (unsigned int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(in->GetSourceFlagSize(i), 1u);
        EXPECT_EQ(in->GetFlagSourceSwizzle(i).m_value, 0xE4u);
        EXPECT_EQ(in->GetFlagSource(i), 0u);
    }
    for (unsigned int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(in->GetRegSourceSwizzle(i).m_value, 0xE4u);
        EXPECT_EQ(in->GetSourceComponent(i), 0u);
        EXPECT_FALSE(in->GetReplicateSourceScalar(i));
        EXPECT_FALSE(in->GetReplicateSourceVector(i));
        EXPECT_EQ(in->GetDestinationFlagSize(i), 1u);
        EXPECT_EQ(in->GetFlagDestinationWriteMask(i).m_value, 0x0Fu);
        EXPECT_EQ(in->GetRegDestinationWriteMask(i).m_value, 0x0Fu);
        EXPECT_EQ(in->GetImmSourceValue(i), 0u);
    }
    // Every write and liveness mask of all D entries, the spare ones (predicate use masks)
    // included.
    for (unsigned int e = 0; e < 8; ++e)
    {
        EXPECT_EQ(in->GetDestinationWriteMaskOnly(e).m_value, 0x0Fu) << e;
        EXPECT_EQ(in->GetDestinationLivenessMask(e).m_value, 0x0Fu) << e;
    }
    for (unsigned int k = 0; k < in->GetNumRawDestinations(); ++k)
    {
        EXPECT_EQ(in->GetRawDestination(k), 0u);
        EXPECT_FALSE(in->IsLastSsaAssign(k));
    }
    EXPECT_EQ(in->GetNumRawDestinations(), 6u);
    EXPECT_EQ(in->GetNumRawSources(), 6u);
}

TEST(CGen4LIRInstruction, EffectiveWriteMaskIsWriteAndLiveness)
{
    Ref<CTestInstruction> in = Create(Shape(0, {1}, 1, {1}));
    in->SetRegDestinationLivenessMask(0, SShaderWriteMask(0x03));
    EXPECT_EQ(in->GetRegDestinationWriteMask(0).m_value, 0x03u);
    in->SetRegDestinationWriteMask(0, SShaderWriteMask(0x06));
    EXPECT_EQ(in->GetRegDestinationWriteMask(0).m_value, 0x02u);
    in->SetFlagDestinationWriteMask(0, SShaderWriteMask(0x09));
    in->SetFlagDestinationLivenessMask(0, SShaderWriteMask(0x0C));
    EXPECT_EQ(in->GetFlagDestinationWriteMask(0).m_value, 0x08u);
    EXPECT_EQ(in->GetRegDestinationWriteMask(0).m_value, 0x02u) << "entries kept apart";
}

TEST(CGen4LIRInstruction, MessageRegisterAccessorsCheckTheirIndex)
{
    Ref<CTestInstruction> in = Create(Shape(0, {2}, 0, {4}));
    in->SetUseMrfAsDestination(true);
    EXPECT_EQ(in->GetNumRawMrfRegDestinations(), 4u);
    EXPECT_TRUE(in->GetUseMrfAsDestination());
    in->SetUseMrfAsDestination(false);
    EXPECT_EQ(in->GetNumRawMrfRegDestinations(), 0u);
    EXPECT_FALSE(in->GetUseMrfAsDestination());

    in->SetMrfRegDestination(0, 3);
    in->SetMrfRegDestination(1, 7);
    in->SetMrfRegDestination(2, 9); // ignored
    EXPECT_EQ(in->GetRawMrfRegDestination(0), 3u);
    EXPECT_EQ(in->GetRawMrfRegDestination(1), 7u);
    EXPECT_EQ(in->GetRawMrfRegDestination(2), 0u);
    EXPECT_EQ(in->GetRawMrfRegSource(2), 5u) << "first MRF destination + k";
    EXPECT_EQ(in->GetSendPayloadFirstRegIndex(), 3u);

    in->SetUseMrfAsRawSource(63, true);
    in->SetUseMrfAsRawSource(70, true); // ignored
    EXPECT_TRUE(in->GetUseMrfAsRawSource(63));
    EXPECT_FALSE(in->GetUseMrfAsRawSource(70));
    EXPECT_FALSE(in->GetUseMrfAsRawSource(64));
    in->SetUseMrfAsRawSource(63, false);
    EXPECT_FALSE(in->GetUseMrfAsRawSource(63));

    in->AutoSetNumMrfRegSources();
    EXPECT_EQ(in->GetNumMrfRegSources(), 2u) << "raw sources less flag sources";
    in->ClearNumMrfRegSources();
    EXPECT_EQ(in->GetNumMrfRegSources(), 0u);
}

TEST(CGen4LIRInstruction, FlagsAndFieldAccessors)
{
    Ref<CTestInstruction> in = Create(Shape(0, {}, 0, {1}, 3));
    in->SetNoMask(true);
    in->SetSecondHalf(true);
    EXPECT_EQ(in->GetFlags().m_value, 0x0Au);
    in->SetNoMask(false);
    in->SetNoCMask(true);
    in->SetPartialPrecisionEnable(true);
    EXPECT_EQ(in->GetFlags().m_value, 0x07u);
    in->SetFlags(g_cInitGen4LIRInstructionFlagsNoMask);
    EXPECT_TRUE(in->GetNoMask());
    EXPECT_FALSE(in->GetSecondHalf());
    in->GetFlags().SetSecondHalf(true); // through the reference
    EXPECT_TRUE(in->GetSecondHalf());

    in->SetImmSourceValue(0, 1.0f);
    in->SetImmSourceValue(1, -2);
    in->SetImmSourceValue(2, 0xDEADBEEFu);
    EXPECT_EQ(in->GetImmSourceValue(0), 0x3F800000u);
    EXPECT_EQ(in->GetImmSourceValue(1), 0xFFFFFFFEu);
    EXPECT_EQ(in->GetImmSourceValue(2), 0xDEADBEEFu);

    in->MarkDead();
    EXPECT_TRUE(in->IsDead());
    in->MarkLive();
    EXPECT_TRUE(in->IsLive());
    in->SetGen6SampleInst();
    EXPECT_TRUE(in->IsGen6SampleInst());
    in->SetId(4);
    in->ResetInstructionId();
    EXPECT_EQ(in->GetId(), 0u);
    in->SetLastSsaAssign(0, true);
    EXPECT_TRUE(in->IsLastSsaAssign(0));
}

TEST(CGen4LIRInstruction, AddPredicateFlagSourceKeepsTheRegisterSources)
{
    // One flag source and two register sources; two destinations leave room for two
    // predicate sources.
    Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(Ins(3, 8)
                                                         .FlagDst(F(40))
                                                         .Dst(R(30, 2))
                                                         .FlagSrc(F(7))
                                                         .Src(R(10, 2).Swizzle("yyyy"))
                                                         .Src(R(20).Scalar(2)));
    ASSERT_NE(in.get(), nullptr);
    ASSERT_TRUE(in->AddPredicateFlagSource());
    in->SetPredicateFlagSource(0, 40);
    EXPECT_EQ(in->GetNumFlagSources(), 2u);
    EXPECT_EQ(in->GetNumPredicateFlagSources(), 1u);
    EXPECT_EQ(in->GetNumRawSources(), 5u);
    EXPECT_EQ(in->GetFlagSource(0), 7u) << "the first flag source stays first";
    EXPECT_EQ(in->GetFlagSource(1), 40u);
    EXPECT_EQ(in->GetPredicateFlagSource(0), 40u);
    EXPECT_EQ(in->GetSourceRegOffset(0), 2u);
    EXPECT_EQ(in->GetSourceRegOffset(1), 4u);
    EXPECT_EQ(lirtest::DumpInstruction(*in),
              "op3 (8) f40, r[30,31] <- f7, pred f40.xyzw, r[10,11].yyyy, scalar(r20.z)");

    // A predicate register source of the destination's size, after the register sources.
    ASSERT_TRUE(in->AddPredicateRegSource(2));
    in->SetPredicateRegSource(0, 0, 30);
    in->SetPredicateRegSource(0, 1, 31);
    in->SetPredicateRegUseMask(0, SShaderWriteMask(0x0C));
    EXPECT_EQ(in->GetNumRegSources(), 3u);
    EXPECT_EQ(in->GetPredicateSource(0), 2u);
    EXPECT_EQ(in->GetPredicateSourceRegSize(0), 2u);
    EXPECT_EQ(in->GetSourceRegOffset(2), 5u);
    EXPECT_EQ(in->GetNumRawSources(), 7u) << "all the raw room: 5 + the 2 destinations";
    EXPECT_EQ(lirtest::DumpInstruction(*in), "op3 (8) f40, r[30,31] <- f7, pred f40.xyzw, "
                                             "r[10,11].yyyy, scalar(r20.z), pred r[30,31].zw");

    // The room is used up: no entry and no raw register is left.
    EXPECT_FALSE(in->AddPredicateRegSource(1));
    EXPECT_FALSE(in->AddPredicateFlagSource());
    EXPECT_EQ(in->GetNumRawSources(), 7u);

    // Without operand arrays neither adds anything.
    Ref<CTestInstruction> bare(CTestInstruction::New(lirtest::kTestKind, 1));
    EXPECT_FALSE(bare->AddPredicateFlagSource());
    EXPECT_FALSE(bare->AddPredicateRegSource(1));
    EXPECT_EQ(bare->GetNumFlagSources(), 0u);
}

TEST(CGen4LIRInstruction, RemoveRawSource)
{
    // Two register sources of size 2 (offsets 0 and 2): removing raw source 3 leaves the
    // second with size 1 at offset 2 and three raw sources.
    Ref<CGen4LIRInstruction> in =
        lirtest::MakeOwned(Ins(1, 8).Dst(R(9)).Src(R({10, 11})).Src(R({12, 13})));
    in->RemoveRawSource(3);
    EXPECT_EQ(in->GetNumRawSources(), 3u);
    EXPECT_EQ(in->GetSourceRegSize(1), 1u);
    EXPECT_EQ(in->GetSourceRegOffset(1), 2u);
    EXPECT_EQ(lirtest::DumpInstruction(*in), "op1 (8) r9 <- r[10,11], r12");
    // Removing raw source 0 shrinks the first and moves the second down.
    in->RemoveRawSource(0);
    EXPECT_EQ(lirtest::DumpInstruction(*in), "op1 (8) r9 <- r11, r12");
    EXPECT_EQ(in->GetSourceRegOffset(1), 1u);
    // An index outside the raw count changes nothing; emptied entries keep their places.
    in->RemoveRawSource(2);
    in->RemoveRawSource(1);
    in->RemoveRawSource(0);
    EXPECT_EQ(in->GetNumRegSources(), 2u);
    EXPECT_EQ(lirtest::DumpInstruction(*in), "op1 (8) r9 <- -, -");
    in->RemoveRawSource(0);
    EXPECT_EQ(in->GetNumRawSources(), 0u);
}

TEST(CGen4LIRInstruction, DeleteWithSharedReferences)
{
    CGen4LIRInstruction* none = nullptr;
    CGen4LIRInstruction::Delete(none);
    EXPECT_EQ(none, nullptr);

    const int64_t before = Outstanding();
    CTestInstruction* in = nullptr;
    ASSERT_EQ(CTestInstruction::Create(lirtest::kTestKind, 1, 8, Shape(1, {2}, 0, {1}, 1), in), 1u);
    EXPECT_EQ(Outstanding(), before + 3) << "the object, the size block, the operand block";
    CTestInstruction* other = in;
    other->Acquire();
    CTestInstruction::Delete(in);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(other->GetRefCount(), 1u) << "alive for the other holder";
    EXPECT_EQ(other->GetNumRawSources(), 3u);
    CTestInstruction::Delete(other);
    EXPECT_EQ(Outstanding(), before) << "both blocks and the object freed";
}

TEST(CGen4LIRInstruction, CreationUnderAllocationFailure)
{
    // Allocations: the object, then one block for each part that is not empty.
    const struct
    {
        STestShape shape;
        uint64_t allocations;
    } cases[] = {
        {Shape(0, {}, 0, {}), 1},  {Shape(0, {}, 0, {}, 2), 2},      {Shape(2, {}, 0, {}), 3},
        {Shape(0, {}, 0, {0}), 2}, {Shape(3, {2, 1}, 1, {2}, 1), 3},
    };
    for (const auto& c : cases)
    {
        const uint64_t failures = gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                CTestInstruction* in = reinterpret_cast<CTestInstruction*>(uintptr_t(1));
                p.Arm();
                const RETVAL result =
                    CTestInstruction::Create(lirtest::kTestKind, 1, 8, c.shape, in);
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(in, nullptr);
                }
                else
                {
                    ASSERT_EQ(result, 1u);
                    EXPECT_EQ(in->GetRefCount(), 1u);
                }
                CTestInstruction::Delete(in);
            });
        EXPECT_EQ(failures, c.allocations);
    }
}
