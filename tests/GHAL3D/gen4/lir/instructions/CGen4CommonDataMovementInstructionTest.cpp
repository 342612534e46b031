// Tests of the data-movement instruction apart from its conversion: creation and the operand
// layout of all 28 opcodes in eight- and four-channel code, the kind answers the passes ask,
// the live-range rule, the read cache under the work-arounds, the SIMD8 reduction of a copy,
// when a copy is a null instruction, the value-numbering key and its capacities, the
// constant-buffer load keys, and creation, keys and reduction under allocation failure.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/passes/SGen4ConstantBufferLoadKey.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"

using namespace GHAL3D;
using gfxtest::DM;
using lirtest::F;
using lirtest::R;
using lirtest::Ref;

namespace
{
typedef CGen4CommonDataMovementInstruction CDM;
typedef SGen4CommonDataMovementValueNumberingHashKey CKey;

const PLATFORM kFamily7 = {10, 7, 7};

PLATFORM Family(unsigned int family)
{
    return PLATFORM{10, 7, family};
}

Ref<CDM> Make(unsigned int opcode, unsigned int executionSize, unsigned int a, unsigned int b = 0,
              unsigned int c = 0)
{
    Ref<CDM> in;
    EXPECT_EQ(CDM::Create(kFamily7, static_cast<GEN4_COMMONIL_OPCODE>(opcode), executionSize, a, b,
                          c, in.out()),
              1u)
        << "opcode " << opcode;
    return in;
}

CDM& AsDM(CGen4LIRInstruction& in)
{
    return static_cast<CDM&>(in);
}

// The bytes of a key.
std::vector<uint8_t> Bytes(const CKey* key)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(key);
    return std::vector<uint8_t>(p, p + sizeof(CKey));
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, &bytes[offset], sizeof(word));
    return word;
}

// The key of an instruction, as bytes; empty when none was made.
std::vector<uint8_t> KeyOf(const CGen4LIRInstruction& in)
{
    SGen4LIRValueNumberingHashKey* key = nullptr;
    EXPECT_EQ(in.CreateHashKey(key), 1u);
    if (key == nullptr)
    {
        return {};
    }
    std::vector<uint8_t> bytes = Bytes(static_cast<CKey*>(key));
    SGen4LIRValueNumberingHashKey::Delete(key);
    return bytes;
}
} // namespace

TEST(CGen4CommonDataMovementInstruction, LayoutOfEveryOpcode)
{
    // With a = 3 (b = 2 and c = 2 for the lookup table and the indirect load): the counts,
    // the register-source sizes, the destination size, the message-register sources and the
    // scratch register count of each opcode, in eight- and in four-channel code.
    struct Row
    {
        unsigned int opcode, executionSize;
        unsigned int rs, fs, rd, fd, imm;
        std::vector<unsigned int> sources;
        unsigned int destination, mrf, scratch;
    };
    const Row kRows[] = {
        {0, 8, 1, 0, 1, 0, 1, {1}, 3, 4, 0},
        {0, 4, 1, 0, 1, 0, 1, {2}, 3, 4, 0},
        {1, 8, 2, 0, 1, 0, 1, {1, 3}, 3, 4, 0},
        {1, 4, 2, 0, 1, 0, 1, {2, 1}, 3, 4, 0},
        {2, 8, 1, 0, 1, 0, 2, {1}, 3, 4, 0},
        {2, 4, 1, 0, 1, 0, 2, {2}, 3, 4, 0},
        {3, 8, 2, 0, 1, 0, 2, {1, 1}, 3, 2, 0},
        {3, 4, 2, 0, 1, 0, 2, {2, 1}, 3, 4, 0},
        {4, 8, 1, 0, 1, 0, 1, {1}, 3, 1, 0},
        {4, 4, 1, 0, 1, 0, 1, {2}, 3, 2, 0},
        {5, 8, 2, 0, 1, 0, 1, {1, 3}, 3, 4, 0},
        {5, 4, 2, 0, 1, 0, 1, {2, 1}, 3, 4, 0},
        {6, 8, 1, 0, 1, 0, 1, {1}, 3, 4, 0},
        {6, 4, 1, 0, 1, 0, 1, {2}, 3, 4, 0},
        {7, 8, 2, 0, 1, 0, 1, {1, 3}, 3, 4, 0},
        {7, 4, 2, 0, 1, 0, 1, {2, 1}, 3, 4, 0},
        {8, 8, 1, 0, 1, 0, 1, {1}, 3, 4, 0},
        {8, 4, 1, 0, 1, 0, 1, {2}, 3, 4, 0},
        {9, 8, 2, 0, 1, 0, 1, {1, 1}, 3, 2, 0},
        {9, 4, 2, 0, 1, 0, 1, {2, 1}, 3, 4, 0},
        {10, 8, 1, 0, 1, 0, 1, {1}, 3, 1, 0},
        {10, 4, 1, 0, 1, 0, 1, {2}, 3, 2, 0},
        {11, 8, 1, 0, 1, 0, 1, {1}, 3, 1, 0},
        {11, 4, 1, 0, 1, 0, 1, {2}, 3, 2, 0},
        {12, 8, 2, 0, 1, 0, 0, {1, 1}, 3, 1, 0},
        {12, 4, 2, 0, 1, 0, 0, {2, 1}, 3, 2, 0},
        {13, 8, 3, 0, 0, 0, 1, {1, 3, 3}, 0, 7, 3},
        {13, 4, 3, 0, 0, 0, 1, {2, 1, 1}, 0, 6, 1},
        {14, 8, 2, 0, 0, 0, 1, {1, 3}, 0, 4, 3},
        {14, 4, 2, 0, 0, 0, 1, {2, 3}, 0, 5, 3},
        {15, 8, 3, 0, 0, 0, 1, {1, 3, 3}, 0, 7, 3},
        {15, 4, 3, 0, 0, 0, 1, {2, 1, 1}, 0, 6, 1},
        {16, 8, 2, 0, 0, 0, 1, {1, 3}, 0, 2, 3},
        {16, 4, 2, 0, 0, 0, 1, {2, 3}, 0, 2, 1},
        {17, 8, 2, 0, 0, 0, 1, {1, 3}, 0, 4, 3},
        {17, 4, 2, 0, 0, 0, 1, {2, 3}, 0, 5, 3},
        {18, 8, 3, 0, 0, 0, 0, {1, 3, 3}, 0, 4, 3},
        {18, 4, 3, 0, 0, 0, 0, {2, 3, 3}, 0, 5, 3},
        {19, 8, 1, 0, 1, 0, 0, {3}, 3, 0, 0},
        {19, 4, 1, 0, 1, 0, 0, {3}, 3, 0, 0},
        {20, 8, 0, 1, 0, 1, 0, {}, 0, 0, 0},
        {21, 8, 0, 1, 1, 0, 0, {}, 3, 0, 0},
        {22, 8, 1, 0, 0, 1, 0, {3}, 0, 0, 0},
        {23, 8, 0, 0, 1, 0, 0, {}, 3, 0, 0},
        {24, 8, 1, 0, 1, 0, 0, {1}, 3, 0, 0},
        {25, 8, 1, 0, 1, 0, 0, {1}, 3, 0, 0},
        {26, 8, 5, 0, 1, 0, 0, {1, 6, 3, 1, 1}, 1, 0, 0},
        {26, 4, 5, 0, 1, 0, 0, {1, 6, 3, 1, 1}, 1, 0, 0},
        {27, 8, 2, 0, 1, 0, 0, {1, 1}, 6, 0, 0},
    };
    bool seen[CGen4CommonDataMovementInstruction::kOpcodeCount] = {};
    for (const Row& row : kRows)
    {
        seen[row.opcode] = true;
        const Ref<CDM> in = Make(row.opcode, row.executionSize, 3, 2, 2);
        ASSERT_NE(in.get(), nullptr);
        const std::string what =
            "opcode " + std::to_string(row.opcode) + " E " + std::to_string(row.executionSize);
        EXPECT_EQ(in->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT);
        EXPECT_EQ(in->GetOpcode(), row.opcode) << what;
        EXPECT_EQ(in->GetExecutionSize(), row.executionSize) << what;
        EXPECT_EQ(in->GetNumRegSources(), row.rs) << what;
        EXPECT_EQ(in->GetNumFlagSources(), row.fs) << what;
        EXPECT_EQ(in->GetNumRegDestinations(), row.rd) << what;
        EXPECT_EQ(in->GetNumFlagDestinations(), row.fd) << what;
        EXPECT_EQ(in->GetNumImmSources(), row.imm) << what;
        std::vector<unsigned int> sources;
        unsigned int raw = row.fs;
        for (unsigned int i = 0; i < in->GetNumRegSources(); ++i)
        {
            sources.push_back(in->GetSourceRegSize(i));
            raw += in->GetSourceRegSize(i);
        }
        EXPECT_EQ(sources, row.sources) << what;
        EXPECT_EQ(in->GetNumRawSources(), raw) << what;
        EXPECT_EQ(in->GetNumRawDestinations(), row.destination * row.rd + row.fd) << what;
        if (row.rd != 0)
        {
            EXPECT_EQ(in->GetDestinationRegSize(0), row.destination) << what;
        }
        for (unsigned int i = 0; i < row.fs; ++i)
        {
            EXPECT_EQ(in->GetSourceFlagSize(i), 1u) << what;
        }
        for (unsigned int i = 0; i < row.fd; ++i)
        {
            EXPECT_EQ(in->GetDestinationFlagSize(i), 1u) << what;
        }
        EXPECT_EQ(in->GetNumMrfRegSources(), row.mrf) << what;
        EXPECT_EQ(in->GetScratchRegisterCount(), row.scratch) << what;
        // The own fields after construction.
        EXPECT_EQ(in->GetConstantBufferIndex(), 0u);
        EXPECT_FALSE(in->GetInPixelShader());
        EXPECT_EQ(in->GetChannelMask(), 0xFFu);
        EXPECT_EQ(in->GetNumTemporaryScratchSpaceWrites(), 0u);
        EXPECT_EQ(in->GetNumOutputScratchSpaceWrites(), 0u);
        EXPECT_EQ(in->GetNumSpillFillScratchSpaceReadWrites(), 0u);
        EXPECT_EQ(in->GetDataPortWriteSharedFunctionID(), 5u);
    }
    for (unsigned int opcode = 0; opcode < CGen4CommonDataMovementInstruction::kOpcodeCount;
         ++opcode)
    {
        EXPECT_TRUE(seen[opcode]) << "opcode " << opcode << " has no row";
    }

    // The spill always reads two message registers, whatever its size.
    for (unsigned int a : {1u, 5u})
    {
        EXPECT_EQ(Make(16, 8, a)->GetNumMrfRegSources(), 2u);
        EXPECT_EQ(Make(16, 16, a)->GetScratchRegisterCount(), a);
    }
}

TEST(CGen4CommonDataMovementInstruction, CreationChecksFamilyOpcodeAndSizes)
{
    for (unsigned int family : {2u, 9u, 0u})
    {
        CDM* in = reinterpret_cast<CDM*>(uintptr_t(1));
        EXPECT_EQ(CDM::Create(Family(family), GEN4_COMMONIL_OPCODE_COPYREG, 8, 1, in), 8u);
        EXPECT_EQ(in, nullptr);
    }
    for (unsigned int family : {3u, 8u})
    {
        CDM* in = nullptr;
        EXPECT_EQ(CDM::Create(Family(family), GEN4_COMMONIL_OPCODE_COPYREG, 8, 1, in), 1u);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->GetRefCount(), 1u);
        CDM::Delete(in);
        EXPECT_EQ(in, nullptr);
    }
    // Opcodes of the other common classes, and sizes that overflow the counts.
    const int64_t before = tSTD::AllocTest::Outstanding();
    for (unsigned int opcode : {28u, 31u, 54u})
    {
        CDM* in = reinterpret_cast<CDM*>(uintptr_t(1));
        EXPECT_EQ(CDM::Create(kFamily7, static_cast<GEN4_COMMONIL_OPCODE>(opcode), 8, 1, in), 2u);
        EXPECT_EQ(in, nullptr);
    }
    CDM* in = nullptr;
    EXPECT_EQ(CDM::Create(kFamily7, GEN4_COMMONIL_OPCODE_LOOKUPTABLE, 8, 0x10000, 1, 0x10000, in),
              2u);
    EXPECT_EQ(CDM::Create(kFamily7, GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG, 8, 0x80000000u, in),
              2u);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);

    // The constructor alone allocates nothing.
    CDM* bare = new CDM(GEN4_COMMONIL_OPCODE_IRAMP_I, 16);
    bare->Acquire();
    EXPECT_EQ(bare->GetOpcode(), GEN4_COMMONIL_OPCODE_IRAMP_I);
    EXPECT_EQ(bare->GetExecutionSize(), 16u);
    EXPECT_EQ(bare->GetNumRawSources(), 0u);
    EXPECT_EQ(bare->GetChannelMask(), 0xFFu);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before + 1);
    CDM::Delete(bare);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}

TEST(CGen4CommonDataMovementInstruction, CreationUnderAllocationFailure)
{
    // The object, the size block and the operand block; COPYFLAG has no register operand
    // but flag operands in both blocks.
    for (unsigned int opcode : {19u, 20u, 26u})
    {
        const uint64_t failures = gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                CDM* in = reinterpret_cast<CDM*>(uintptr_t(1));
                p.Arm();
                const RETVAL result = CDM::Create(
                    kFamily7, static_cast<GEN4_COMMONIL_OPCODE>(opcode), 8, 2, 3, 1, in);
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(in, nullptr);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                    CDM::Delete(in);
                }
            });
        EXPECT_EQ(failures, 3u) << "opcode " << opcode;
    }
}

TEST(CGen4CommonDataMovementInstruction, KindAnswers)
{
    // The opcodes for which each slot answers true.
    struct Slot
    {
        const char* name;
        bool (CGen4LIRInstruction::*ask)() const;
        std::vector<unsigned int> opcodes;
    };
    const Slot kSlots[] = {
        {"IsOutputInstruction",
         &CGen4LIRInstruction::IsOutputInstruction,
         {13, 14, 15, 16, 17, 18}},
        {"IsReadScratchRegInstruction",
         &CGen4LIRInstruction::IsReadScratchRegInstruction,
         {6, 7, 8, 9, 10, 11, 12}},
        {"IsSimdReducible", &CGen4LIRInstruction::IsSimdReducible, {19}},
        {"IsCopyInstruction", &CGen4LIRInstruction::IsCopyInstruction, {19, 20}},
        {"IsIndexedInputLookupTableInstruction",
         &CGen4LIRInstruction::IsIndexedInputLookupTableInstruction,
         {27}},
        {"IsLoadIndirectInstruction", &CGen4LIRInstruction::IsLoadIndirectInstruction, {26}},
        {"IsRegSpillFillInstruction", &CGen4LIRInstruction::IsRegSpillFillInstruction, {10, 16}},
        {"IsFlagSpillFillInstruction", &CGen4LIRInstruction::IsFlagSpillFillInstruction, {21, 22}},
        {"IsConstantBufferLoadInstruction",
         &CGen4LIRInstruction::IsConstantBufferLoadInstruction,
         {3, 4}},
        {"IsIndirectConstantBufferLoadInstruction",
         &CGen4LIRInstruction::IsIndirectConstantBufferLoadInstruction,
         {3, 5}},
        {"IsReplicateComponentInstruction",
         &CGen4LIRInstruction::IsReplicateComponentInstruction,
         {24}},
        {"IsReplicateVectorInstruction", &CGen4LIRInstruction::IsReplicateVectorInstruction, {25}},
        // Slots the class leaves to the base.
        {"IsPredicateInstruction", &CGen4LIRInstruction::IsPredicateInstruction, {}},
        {"IsSplitInstruction", &CGen4LIRInstruction::IsSplitInstruction, {}},
        {"IsMoveImmediateInstruction", &CGen4LIRInstruction::IsMoveImmediateInstruction, {}},
        {"IsFlowControlInstruction", &CGen4LIRInstruction::IsFlowControlInstruction, {}},
    };
    for (unsigned int opcode = 0; opcode < CGen4CommonDataMovementInstruction::kOpcodeCount;
         ++opcode)
    {
        const Ref<CDM> in = Make(opcode, 8, 1, 1, 1);
        for (const Slot& slot : kSlots)
        {
            bool expected = false;
            for (unsigned int o : slot.opcodes)
            {
                expected = expected || o == opcode;
            }
            EXPECT_EQ(((*in).*slot.ask)(), expected) << slot.name << " of opcode " << opcode;
        }
    }
}

TEST(CGen4CommonDataMovementInstruction, SimdReducedSourceAcceptable)
{
    // A dual constant load never; a copy only without a uniform region of its own; any other
    // instruction when it is not predicated.
    EXPECT_FALSE(Make(3, 8, 1)->IsSimdReducedSourceAcceptable());
    for (unsigned int opcode : {19u, 20u})
    {
        Ref<CDM> copy = Make(opcode, 8, 1);
        for (uint32_t scalar : {0u, 0xFFFFFFFFu})
        {
            copy->SetScalar(scalar);
            EXPECT_TRUE(copy->IsSimdReducedSourceAcceptable()) << opcode << " " << scalar;
        }
        copy->SetScalar(5);
        EXPECT_FALSE(copy->IsSimdReducedSourceAcceptable()) << opcode;
    }
    Ref<CDM> ramp = Make(23, 8, 1);
    ramp->SetScalar(5);
    EXPECT_TRUE(ramp->IsSimdReducedSourceAcceptable());
}

TEST(CGen4CommonDataMovementInstruction, SourcesOutliveTheDestinations)
{
    // Always for the loads and reads whose message is built while the result arrives, and for
    // the replications; never for the copies.
    for (unsigned int opcode : {1u, 3u, 5u, 6u, 7u, 9u, 24u, 25u})
    {
        EXPECT_TRUE(Make(opcode, 8, 1)->ExtendSourceLiveRanges()) << opcode;
    }
    // A copy of a two-register source, and a flag copy, do not.
    EXPECT_FALSE(
        lirtest::MakeOwned(DM(19, 16).Dst(R(10, 2)).Src(R(4, 2)))->ExtendSourceLiveRanges());
    EXPECT_FALSE(
        lirtest::MakeOwned(DM(19, 8).Dst(R(10)).Src(R(4).Scalar(1)))->ExtendSourceLiveRanges());
    EXPECT_FALSE(
        lirtest::MakeOwned(DM(20, 1).FlagDst(F(0)).FlagSrc(F(1)))->ExtendSourceLiveRanges());
    // Every other opcode: the base test.
    EXPECT_FALSE(
        lirtest::MakeOwned(DM(0, 8).Dst(R(10)).Src(R(0)).Imm(1u))->ExtendSourceLiveRanges());
    EXPECT_TRUE(
        lirtest::MakeOwned(DM(0, 4).Dst(R(10)).Src(R(0, 2)).Imm(1u))->ExtendSourceLiveRanges())
        << "a two-register header";
    EXPECT_TRUE(lirtest::MakeOwned(DM(0, 8).Dst(R(10)).Src(R(0).Scalar(0)).Imm(1u))
                    ->ExtendSourceLiveRanges())
        << "a replicated header";
    // The old value a predicate source keeps alive must not share a register with the new one
    // where the instruction writes channels the predicate source is read in.
    EXPECT_FALSE(lirtest::MakeOwned(DM(23, 8).Dst(R(10).Mask("xy")).PredSrc(R(10).Mask("zw")))
                     ->ExtendSourceLiveRanges());
    EXPECT_TRUE(lirtest::MakeOwned(DM(23, 8).Dst(R(10).Mask("xy")).PredSrc(R(10).Mask("yz")))
                    ->ExtendSourceLiveRanges());
    EXPECT_TRUE(lirtest::MakeOwned(DM(21, 8).Dst(R(10)).FlagSrc(F(0)).PredFlagSrc(F(1).Mask("x")))
                    ->ExtendSourceLiveRanges());
}

TEST(CGen4CommonDataMovementInstruction, ReadCacheUnderTheWorkArounds)
{
    struct Case
    {
        bool wa15, wa36;
        unsigned int scratch, block, other;
    };
    // Scratch reads always 1; block constant loads 1 under byte 15, else 3; scattered and
    // dual constant loads 1 under byte 15, else 2 under byte 36, else 3.
    const Case kCases[] = {
        {false, false, 1, 3, 3},
        {true, false, 1, 1, 1},
        {false, true, 1, 3, 2},
        {true, true, 1, 1, 1},
    };
    for (const Case& c : kCases)
    {
        gfxtest::ConversionFixture f;
        f.wa.Set(15, 0x4, c.wa15).Set(36, 0x4, c.wa36);
        // Neighbouring bits change nothing.
        f.wa.Set(15, 0x1).Set(36, 0x8);
        for (unsigned int opcode = 0; opcode < CGen4CommonDataMovementInstruction::kOpcodeCount;
             ++opcode)
        {
            unsigned int expected = 0;
            if (opcode >= 6 && opcode <= 12)
            {
                expected = c.scratch;
            }
            else if (opcode == 4 || opcode == 5)
            {
                expected = c.block;
            }
            else if (opcode <= 3)
            {
                expected = c.other;
            }
            EXPECT_EQ(unsigned(Make(opcode, 8, 1)->GetDataPortReadTargetCache(*f.context)),
                      expected)
                << "opcode " << opcode << " wa15 " << c.wa15 << " wa36 " << c.wa36;
        }
    }
}

TEST(CGen4CommonDataMovementInstruction, ReductionToEightChannels)
{
    lirtest::LIRList list;
    CGen4LIRInstruction* wide =
        list.Add(DM(19, 16).Dst(R(10, 2)).Src(R(4, 2).Swizzle("y")).NoCMask().SecondHalf());
    ASSERT_NE(wide, nullptr);
    wide->SetScalar(7);
    const std::string before = list.Dump();
    CDM* reduced = AsDM(*wide).ReduceInstructionToSimd8(kFamily7, list.get());
    ASSERT_NE(reduced, nullptr);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], reduced);
    // Channel 0 of the source replicated into the first destination register, NoMask in
    // place of NoCMask; the wide copy is untouched.
    EXPECT_EQ(lirtest::DumpInstruction(*reduced),
              "COPYREG (8) r10 <- scalar(r4.x) {SecondHalf, NoMask, Scalar(0x7), Simd(4)}");
    EXPECT_EQ(reduced->GetSourceRegSize(0), 1u);
    EXPECT_EQ(reduced->GetDestinationRegSize(0), 1u);
    EXPECT_EQ(lirtest::DumpInstruction(*wide) + "\n", before);

    // A copy reading from a component on: the reduced copy replicates that component.
    CGen4LIRInstruction* shifted =
        list.Add(DM(19, 16).Dst(R(20, 2)).Src(R(6, 2).Vector(2)).NoMask());
    CDM* second = AsDM(*shifted).ReduceInstructionToSimd8(kFamily7, list.get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(lirtest::DumpInstruction(*second),
              "COPYREG (8) r20 <- scalar(r6.z) {NoMask, Simd(4)}");

    // Nothing for eight channels or fewer, another family, another opcode.
    const unsigned int count = list.size();
    CGen4LIRInstruction* narrow = list.Add(DM(19, 8).Dst(R(30)).Src(R(8)));
    EXPECT_EQ(AsDM(*narrow).ReduceInstructionToSimd8(kFamily7, list.get()), nullptr);
    EXPECT_EQ(AsDM(*wide).ReduceInstructionToSimd8(Family(9), list.get()), nullptr);
    CGen4LIRInstruction* replicate = list.Add(DM(24, 16).Dst(R(32, 2)).Src(R(9)));
    EXPECT_EQ(AsDM(*replicate).ReduceInstructionToSimd8(kFamily7, list.get()), nullptr);
    EXPECT_EQ(AsDM(*wide).ReduceInstructionToSimd8(kFamily7, nullptr), nullptr);
    EXPECT_EQ(list.size(), count + 2);
}

TEST(CGen4CommonDataMovementInstruction, ReductionUnderAllocationFailure)
{
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            lirtest::LIRList list;
            // Fill the list's first 32 entries so that the append must grow the array.
            CGen4LIRInstruction* wide = list.Add(DM(19, 16).Dst(R(10, 2)).Src(R(4, 2)));
            for (unsigned int i = 1; i < 32; ++i)
            {
                list.Add(DM(23, 8).Dst(R(40 + i)));
            }
            p.Arm();
            CDM* reduced = AsDM(*wide).ReduceInstructionToSimd8(kFamily7, list.get());
            if (p.Disarm())
            {
                EXPECT_EQ(reduced, nullptr);
                EXPECT_EQ(list.size(), 32u);
            }
            else
            {
                ASSERT_NE(reduced, nullptr);
                EXPECT_EQ(list.size(), 33u);
            }
        });
    EXPECT_EQ(failures, 4u) << "the object, its two blocks and the list's growth";
}

TEST(CGen4CommonDataMovementInstruction, CopiesAreNullOnlyWhenTheyMoveNothing)
{
    struct Case
    {
        const char* what;
        lirtest::Ins d;
        bool null;
    };
    const Case kCases[] = {
        {"same registers", DM(19, 16).Dst(R(10, 2)).Src(R(10, 2)), true},
        {"same flag", DM(20, 1).FlagDst(F(1)).FlagSrc(F(1)), true},
        {"second register differs", DM(19, 16).Dst(R(10, 2)).Src(R({10, 12})), false},
        {"replicated scalar", DM(19, 8).Dst(R(10)).Src(R(10).Scalar(0)), false},
        {"replicated vector", DM(19, 8).Dst(R(10)).Src(R(10).Vector(0)), false},
        {"other flag", DM(20, 1).FlagDst(F(1)).FlagSrc(F(0)), false},
        {"not a copy", DM(24, 8).Dst(R(10)).Src(R(10)), false},
    };
    for (const Case& c : kCases)
    {
        const Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(c.d);
        EXPECT_EQ(in->IsNullInstruction(nullptr), c.null) << c.what;
    }
    // A reduced copy reads one register for two: never null, even on its own registers.
    Ref<CDM> reduced = Make(19, 16, 2);
    reduced->SetRegDestination(0, 0, 4);
    reduced->SetRegDestination(0, 1, 5);
    reduced->ConvertSourceToReplicateScalar(0, 4, 0);
    EXPECT_EQ(reduced->GetNumRawSources(), 1u);
    EXPECT_FALSE(reduced->IsNullInstruction(nullptr));
}

TEST(CGen4CommonDataMovementInstruction, ValueNumberingKey)
{
    Ref<CGen4LIRInstruction> load = lirtest::MakeOwned(
        DM(5, 8).Dst(R(10, 2)).Src(R(0).Scalar(3)).Src(R(7, 2).Swizzle("y")).Imm(0x1234u).NoMask());
    CDM& dm = AsDM(*load);
    dm.SetConstantBufferIndex(6);
    dm.SetNumTemporaryScratchSpaceWrites(2);
    dm.SetNumOutputScratchSpaceWrites(3);
    dm.SetNumSpillFillScratchSpaceReadWrites(4);
    const std::vector<uint8_t> key = KeyOf(*load);
    ASSERT_EQ(key.size(), 849u);
    // Header: kind, counts, flags.
    EXPECT_EQ(WordAt(key, 0), 0u);
    EXPECT_EQ(WordAt(key, 4), 1u);  // immediates
    EXPECT_EQ(WordAt(key, 8), 2u);  // sources
    EXPECT_EQ(WordAt(key, 12), 3u); // raw sources
    EXPECT_EQ(WordAt(key, 16), 2u); // raw destinations
    EXPECT_EQ(key[28], 0x08);
    // Own fields: opcode, buffer, scratch count, the three write counts.
    EXPECT_EQ(WordAt(key, 29), 5u);
    EXPECT_EQ(WordAt(key, 33), 6u);
    EXPECT_EQ(WordAt(key, 37), 0u);
    EXPECT_EQ(WordAt(key, 41), 2u);
    EXPECT_EQ(WordAt(key, 45), 3u);
    EXPECT_EQ(WordAt(key, 49), 4u);
    // Immediates (two slots), raw sources (71), per register source its size, component,
    // marks and swizzle.
    EXPECT_EQ(WordAt(key, 53), 0x1234u);
    EXPECT_EQ(WordAt(key, 57), 0u);
    EXPECT_EQ(WordAt(key, 61), 0u);
    EXPECT_EQ(WordAt(key, 65), 7u);
    EXPECT_EQ(WordAt(key, 69), 8u);
    EXPECT_EQ(WordAt(key, 73), 0u);
    EXPECT_EQ(WordAt(key, 345), 1u);
    EXPECT_EQ(WordAt(key, 349), 2u);
    EXPECT_EQ(WordAt(key, 489), 3u); // component of source 0
    EXPECT_EQ(WordAt(key, 493), 0u);
    EXPECT_EQ(key[633], 1); // source 0 replicated scalar
    EXPECT_EQ(key[634], 0);
    EXPECT_EQ(key[669], 0); // vector marks
    EXPECT_EQ(WordAt(key, 705), 0xE4u);
    EXPECT_EQ(WordAt(key, 709), 0x55u);
    EXPECT_EQ(WordAt(key, 713), 0u);
    // The destination registers and the execution size are not in it: only the operation
    // and what it reads.
    size_t nonZero = 0;
    for (size_t i = 717; i < key.size(); ++i)
    {
        nonZero += key[i] != 0;
    }
    EXPECT_EQ(nonZero, 0u);

    // Two loads that differ only in the channel mask or the pixel-shader form have equal
    // keys; a different write count or buffer makes them differ.
    auto loadKey = [](unsigned int buffer, uint8_t mask, bool pixel, unsigned int writes)
    {
        Ref<CGen4LIRInstruction> in =
            lirtest::MakeOwned(DM(3, 8).Dst(R(10)).Src(R(0)).Src(R(7)).Imm(2u).Imm(3u));
        AsDM(*in).SetConstantBufferIndex(buffer);
        AsDM(*in).SetChannelMask(mask);
        AsDM(*in).SetInPixelShader(pixel);
        AsDM(*in).SetNumTemporaryScratchSpaceWrites(writes);
        return KeyOf(*in);
    };
    EXPECT_EQ(loadKey(1, 0xFF, false, 0), loadKey(1, 0x3, true, 0));
    EXPECT_NE(loadKey(1, 0xFF, false, 0), loadKey(1, 0xFF, false, 1));
    EXPECT_NE(loadKey(1, 0xFF, false, 0), loadKey(2, 0xFF, false, 0));

    SGen4LIRValueNumberingHashKey* a = nullptr;
    SGen4LIRValueNumberingHashKey* b = nullptr;
    ASSERT_EQ(load->CreateHashKey(a), 1u);
    ASSERT_EQ(load->CreateHashKey(b), 1u);
    EXPECT_EQ(a->GetType(), GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT);
    EXPECT_TRUE(*static_cast<CKey*>(a) == *static_cast<CKey*>(b));
    EXPECT_EQ(static_cast<CKey*>(a)->Compare(*static_cast<CKey*>(b)), 0);
    static_cast<CKey*>(b)->m_RawSources[70] = 1;
    EXPECT_FALSE(*static_cast<CKey*>(a) == *static_cast<CKey*>(b));
    EXPECT_LT(static_cast<CKey*>(a)->Compare(*static_cast<CKey*>(b)), 0);
    SGen4LIRValueNumberingHashKey::Delete(a);
    SGen4LIRValueNumberingHashKey::Delete(b);
}

TEST(CGen4CommonDataMovementInstruction, KeyCapacitiesAreChecked)
{
    struct Case
    {
        const char* what;
        unsigned int opcode, a, b, c;
        unsigned int immediates; // 0: as made
        bool fits;
    };
    const Case kCases[] = {
        {"36 register sources", 27, 1, 36, 1, 0, true},
        {"37 register sources", 27, 1, 37, 1, 0, false},
        // The indirect load reads 1 + c * a + a + b raw registers from b + 3 sources.
        {"71 raw sources", 26, 20, 10, 2, 0, true},
        {"72 raw sources", 26, 20, 11, 2, 0, false},
        {"three immediates", 2, 1, 0, 0, 3, false},
    };
    for (const Case& c : kCases)
    {
        Ref<CDM> in = Make(c.opcode, 8, c.a, c.b, c.c);
        if (c.immediates != 0)
        {
            in->SetNumImmSources(c.immediates);
        }
        SGen4LIRValueNumberingHashKey* key = reinterpret_cast<SGen4LIRValueNumberingHashKey*>(1);
        EXPECT_EQ(in->FitsHashKey(), c.fits) << c.what;
        if (c.fits)
        {
            EXPECT_EQ(in->CreateHashKey(key), 1u) << c.what;
            EXPECT_NE(key, nullptr);
            SGen4LIRValueNumberingHashKey::Delete(key);
        }
        else
        {
            EXPECT_EQ(in->CreateHashKey(key), 2u) << c.what;
            EXPECT_EQ(key, nullptr) << c.what;
            // An instruction without a key is not value-numbered at all.
            EXPECT_FALSE(in->SupportsLocalValueNumbering()) << c.what;
            EXPECT_FALSE(in->SupportsGlobalValueNumbering()) << c.what;
        }
    }
    // Within the capacities the base answer stands: a ramp is numbered, a copy is not.
    EXPECT_TRUE(Make(23, 8, 1)->SupportsLocalValueNumbering());
    EXPECT_FALSE(Make(19, 8, 1)->SupportsLocalValueNumbering());
}

TEST(CGen4CommonDataMovementInstruction, KeyUnderAllocationFailure)
{
    const Ref<CDM> in = Make(23, 8, 2);
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            SGen4LIRValueNumberingHashKey* key = nullptr;
            p.Arm();
            const RETVAL result = in->CreateHashKey(key);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(key, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                SGen4LIRValueNumberingHashKey::Delete(key);
            }
        });
    EXPECT_EQ(failures, 1u);
}

TEST(CGen4CommonDataMovementInstruction, ConstantBufferLoadKeyOfAnImmediateLoad)
{
    uint32_t counts[8] = {};
    SGen4ConstantBufferLoadKey key = {};
    key.m_pSlotCounts = counts;
    key.m_SlotMask = 0x3;
    key.m_FirstRegister = key.m_FirstSlot = 9;
    key.m_Materialised = key.m_RegisterIndexed = 1;
    key.m_IndexRegister = 9;
    Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(DM(4, 8).Dst(R(10, 2)).Src(R(0)).Imm(13u));
    AsDM(*in).SetConstantBufferIndex(2);
    ASSERT_EQ(AsDM(*in).CreateConstantBufferLoadKey(8, &key), 1u);
    EXPECT_EQ(+key.m_ConstantBuffer, 2u);
    EXPECT_EQ(+key.m_Offset, 13);
    EXPECT_EQ(+key.m_BlockNumber, 1);
    EXPECT_EQ(+key.m_SlotMask, 0x20u) << "slot 5, assigned";
    EXPECT_EQ(counts[5], 1u);
    EXPECT_EQ(+key.m_FirstRegister, 0u);
    EXPECT_EQ(+key.m_FirstSlot, 0u);
    EXPECT_EQ(+key.m_Materialised, 0);
    EXPECT_EQ(+key.m_RegisterIndexed, 0);
    EXPECT_EQ(+key.m_IndexRegister, 0u);
    EXPECT_EQ(+key.m_IndexSwizzle, 0xE4u);

    // The offset is unsigned here.
    Ref<CGen4LIRInstruction> high =
        lirtest::MakeOwned(DM(4, 8).Dst(R(10)).Src(R(0)).Imm(0xFFFFFFFFu));
    ASSERT_EQ(AsDM(*high).CreateConstantBufferLoadKey(8, &key), 1u);
    EXPECT_EQ(uint32_t(+key.m_BlockNumber), 0x1FFFFFFFu);
    EXPECT_EQ(+key.m_SlotMask, 0x80u);

    // A window of 0 or wider than the mask, or no key: refused, the key untouched.
    const SGen4ConstantBufferLoadKey copy = key;
    EXPECT_EQ(AsDM(*in).CreateConstantBufferLoadKey(0, &key), 2u);
    EXPECT_EQ(AsDM(*in).CreateConstantBufferLoadKey(33, &key), 2u);
    EXPECT_EQ(AsDM(*in).CreateConstantBufferLoadKey(8, nullptr), 2u);
    EXPECT_EQ(std::memcmp(&copy, &key, sizeof(key)), 0);
}

TEST(CGen4CommonDataMovementInstruction, ConstantBufferLoadKeyOfARegisterIndexedLoad)
{
    struct Case
    {
        int offset;
        unsigned int executionSize, registers;
        int block;
        uint32_t mask;
    };
    // Window of 8: a negative offset lands one block lower, so that block * 8 + slot is the
    // offset minus 1; the run of slots, one per register (per two half registers), stops at
    // the window's end.
    const Case kCases[] = {
        {6, 8, 4, 0, 0xC0},   // slots 6, 7
        {9, 8, 1, 1, 0x02},   // slot 1
        {-1, 8, 1, -1, 0x40}, // slot 6
        {-2, 8, 2, -1, 0x60}, // slots 5, 6
        {-9, 8, 1, -2, 0x40}, // -16 + 6 = -10
        {-8, 8, 1, -2, 0x80}, // -16 + 7 = -9
        {2, 4, 4, 0, 0x0C},   // two vec4 slots from four half registers
        {INT32_MIN, 8, 1, -268435457, 0x80},
    };
    for (const Case& c : kCases)
    {
        uint32_t counts[8] = {};
        SGen4ConstantBufferLoadKey key = {};
        key.m_pSlotCounts = counts;
        Ref<CGen4LIRInstruction> in =
            lirtest::MakeOwned(DM(3, c.executionSize)
                                   .Dst(R(10, c.registers))
                                   .Src(R(0, c.executionSize == 4 ? 2 : 1))
                                   .Src(R(7))
                                   .Imm(c.offset)
                                   .Imm(0u));
        AsDM(*in).SetConstantBufferIndex(1);
        ASSERT_EQ(AsDM(*in).CreateConstantBufferLoadKey(8, 7, SShaderSwizzle(0x55), &key), 1u);
        EXPECT_EQ(+key.m_Offset, c.offset);
        EXPECT_EQ(+key.m_BlockNumber, c.block) << c.offset;
        EXPECT_EQ(+key.m_SlotMask, c.mask) << c.offset;
        for (unsigned int s = 0; s < 8; ++s)
        {
            EXPECT_EQ(counts[s], (c.mask >> s) & 1) << c.offset << " slot " << s;
        }
        EXPECT_EQ(+key.m_ConstantBuffer, 1u);
        EXPECT_EQ(+key.m_RegisterIndexed, 1);
        EXPECT_EQ(+key.m_IndexRegister, 7u);
        EXPECT_EQ(+key.m_IndexSwizzle, 0x55u);
        EXPECT_EQ(+key.m_Materialised, 0);
    }
    // The run is ORed into the mask a merged block already holds.
    uint32_t counts[4] = {};
    SGen4ConstantBufferLoadKey key = {};
    key.m_pSlotCounts = counts;
    key.m_SlotMask = 0x1;
    Ref<CGen4LIRInstruction> in =
        lirtest::MakeOwned(DM(3, 8).Dst(R(10)).Src(R(0)).Src(R(7)).Imm(2u).Imm(0u));
    ASSERT_EQ(AsDM(*in).CreateConstantBufferLoadKey(4, 7, SShaderSwizzle(0xE4), &key), 1u);
    EXPECT_EQ(+key.m_SlotMask, 0x5u);
    EXPECT_EQ(AsDM(*in).CreateConstantBufferLoadKey(0, 7, SShaderSwizzle(0xE4), &key), 2u);
}

TEST(CGen4CommonDataMovementInstruction, DumpNamesTheOpcodeAndMarks)
{
    Ref<CGen4LIRInstruction> in =
        lirtest::MakeOwned(DM(3, 8).Dst(R(10)).Src(R(0)).Src(R(7).Swizzle("y")).Imm(2u).Imm(3u));
    AsDM(*in).SetConstantBufferIndex(3);
    AsDM(*in).SetInPixelShader(true);
    AsDM(*in).SetChannelMask(0x3);
    EXPECT_EQ(lirtest::DumpInstruction(*in), "LOADDUALCONSTANT (8) r10 <- r0, r7.yyyy, #0x2, #0x3 "
                                             "{CB3, Pixel, Channels(0x3), MrfSrc(2)}");
}
