// Tests of the channel-serial ALU instruction as far as it is built: the families and kinds
// Create accepts, the operand layouts of the opcodes the passes name (and the refusal of the
// others), the modifiers and their index bounds, the answers the passes ask, the reduction to
// eight channels, and creation under allocation failure.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
PLATFORM Family(unsigned int f)
{
    return PLATFORM{10, 7, f};
}
} // namespace

TEST(CGen4CSALUInstruction, FamiliesKindsAndLayouts)
{
    struct Case
    {
        unsigned int family;
        unsigned int opcode;
        bool predicated;
        RETVAL result;
        GEN4_LIR_INSTRUCTION_TYPE kind;
        // flag sources, register sources, immediates, register destinations
        unsigned int shape[4];
    };
    const Case cases[] = {
        {3, 0, false, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {0, 0, 1, 1}},
        {7, 0, true, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {1, 0, 1, 1}},
        {2, 0, false, 8, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {}},
        {8, 0, false, 8, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {}},
        {7, 5, true, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {1, 1, 0, 1}},
        {7, 6, true, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {1, 1, 0, 1}},
        {7, 8, false, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {0, 1, 0, 1}},
        {7, 10, false, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {0, 1, 0, 1}},
        // The immediate forms never carry a flag source.
        {7, 32, true, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {0, 1, 1, 1}},
        {7, 35, true, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {0, 1, 1, 1}},
        {7, 36, false, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {0, 1, 1, 1}},
        {7, 75, true, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {0, 2, 1, 1}},
        {7, 53, true, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {1, 2, 0, 1}},
        {7, 61, false, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {0, 2, 0, 1}},
        {7, 64, false, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {0, 2, 0, 2}},
        // The selects always have their flag source.
        {7, 81, false, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {1, 1, 1, 1}},
        {7, 90, false, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {1, 2, 0, 1}},
        // No layout yet; the arc opcodes accept families up to 9.
        {7, 1, false, 2, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {}},
        {7, 40, false, 2, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {}},
        {7, 91, false, 2, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, {}},
        {9, 18, false, 2, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU2, {}},
        {10, 19, false, 8, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU2, {}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE("family " + std::to_string(k.family) + " opcode " + std::to_string(k.opcode));
        CGen4CSALUInstruction* in = nullptr;
        EXPECT_EQ(CGen4CSALUInstruction::Create(Family(k.family), GEN4_CSIL_OPCODE(k.opcode), 16, 2,
                                                k.predicated, in),
                  k.result);
        if (k.result != 1)
        {
            EXPECT_EQ(in, nullptr);
            continue;
        }
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->GetRefCount(), 1u);
        EXPECT_EQ(in->GetLIRInstructionType(), k.kind);
        EXPECT_EQ(in->GetOpcode(), k.opcode);
        EXPECT_EQ(in->GetPlatform().CoreFamily, k.family);
        EXPECT_EQ(in->GetExecutionSize(), 16u);
        EXPECT_EQ(in->GetNumFlagSources(), k.shape[0]);
        EXPECT_EQ(in->GetNumRegSources(), k.shape[1]);
        EXPECT_EQ(in->GetNumImmSources(), k.shape[2]);
        EXPECT_EQ(in->GetNumRegDestinations(), k.shape[3]);
        for (unsigned int i = 0; i < in->GetNumRegSources(); ++i)
        {
            EXPECT_EQ(in->GetSourceRegSize(i), 2u);
        }
        for (unsigned int d = 0; d < in->GetNumRegDestinations(); ++d)
        {
            EXPECT_EQ(in->GetDestinationRegSize(d), 2u);
        }
        EXPECT_EQ(in->IsMoveImmediateInstruction(), k.opcode == 0);
        EXPECT_EQ(in->IsPredicateInstruction(), k.predicated);
        EXPECT_EQ(in->IsSimdReducible(), !k.predicated);
        EXPECT_EQ(in->IsSimdReducedSourceAcceptable(), !k.predicated);
        CGen4CSALUInstruction::Delete(in);
        EXPECT_EQ(in, nullptr);
    }
}

TEST(CGen4CSALUInstruction, ModifiersAndTheDump)
{
    CGen4CSALUInstruction* in = nullptr;
    ASSERT_EQ(CGen4CSALUInstruction::Create(Family(7), GEN4_CSIL_OPCODE_MOV_I, 8, 1, false, in),
              1u);
    for (unsigned int i = 0; i < 10; ++i)
    {
        EXPECT_FALSE(in->GetSourceNegate(i));
        EXPECT_FALSE(in->GetSourceAbsolute(i));
    }
    in->SetSourceNegate(7, true);
    in->SetSourceNegate(8, true); // ignored
    in->SetSourceAbsolute(0, true);
    in->SetDestinationSaturate(1, true);
    in->SetDestinationSaturate(2, true); // ignored
    in->SetPredicateInverse(true);
    EXPECT_TRUE(in->GetSourceNegate(7));
    EXPECT_FALSE(in->GetSourceNegate(8));
    EXPECT_TRUE(in->GetSourceAbsolute(0));
    EXPECT_FALSE(in->GetDestinationSaturate(0));
    EXPECT_TRUE(in->GetDestinationSaturate(1));
    EXPECT_FALSE(in->GetDestinationSaturate(2));
    EXPECT_TRUE(in->GetPredicateInverse());
    in->SetRawDestination(0, 30);
    in->SetImmSourceValue(0, 5u);
    EXPECT_EQ(DumpInstruction(*in), "MOV_I (8) r30 <- #0x5 {Sat1, Inverse}");
    CGen4CSALUInstruction::Delete(in);
    // The builder makes them from descriptions, modifiers included.
    Ref<CGen4LIRInstruction> made =
        MakeOwned(CS(GEN4_CSIL_OPCODE_MOV_I).FlagSrc(F(3)).Dst(R(12)).Imm(0u));
    ASSERT_NE(made.get(), nullptr);
    EXPECT_EQ(DumpInstruction(*made), "MOV_I (8) r12 <- f3, #0x0");
    EXPECT_TRUE(made->IsPredicateInstruction());
    Ref<CGen4LIRInstruction> select = MakeOwned(CS(GEN4_CSIL_OPCODE_USEL, 16)
                                                    .FlagSrc(F(3))
                                                    .Dst(R(12, 2))
                                                    .Src(R(4, 2))
                                                    .Src(R(6, 2))
                                                    .Neg(1)
                                                    .Abs(0)
                                                    .Inverse());
    ASSERT_NE(select.get(), nullptr);
    EXPECT_EQ(DumpInstruction(*select), "USEL (16) r[12,13] <- f3, |r[4,5]|, -r[6,7] {Inverse}");
    EXPECT_FALSE(select->IsPredicateInstruction());
}

TEST(CGen4CSALUInstruction, ReductionToEightChannels)
{
    LIRList list;
    Ref<CGen4LIRInstruction> add = MakeOwned(
        CS(GEN4_CSIL_OPCODE_FADD, 16).Dst(R(30, 2)).Src(R(10, 2)).Src(R(20, 2)).Neg(1).Sat());
    CGen4CSALUInstruction& wide = static_cast<CGen4CSALUInstruction&>(*add);
    CGen4CSALUInstruction* reduced = wide.ReduceInstructionToSimd8(list.get());
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], reduced);
    EXPECT_EQ(DumpInstruction(*reduced),
              "FADD (8) r30 <- scalar(r10.x), -scalar(r20.x) {NoMask, Sat0, Simd(4)}");
    // A source that replicates a component already keeps it; NoCMask gives way to NoMask, and
    // a flag byte with both keeps both.
    Ref<CGen4LIRInstruction> scaled =
        MakeOwned(CS(GEN4_CSIL_OPCODE_MUL_I, 16).Dst(R(32, 2)).Src(R(10, 2)).Imm(3).NoCMask());
    scaled->ConvertSourceToReplicateScalar(0, 11, 5);
    CGen4CSALUInstruction* three =
        static_cast<CGen4CSALUInstruction&>(*scaled).ReduceInstructionToSimd8(list.get());
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(DumpInstruction(*three), "MUL_I (8) r32 <- scalar(r11.5), #0x3 {NoMask, Simd(4)}");
    Ref<CGen4LIRInstruction> both =
        MakeOwned(CS(GEN4_CSIL_OPCODE_FMOV, 16).Dst(R(34, 2)).Src(R(10, 2)).NoCMask().NoMask());
    CGen4CSALUInstruction* kept =
        static_cast<CGen4CSALUInstruction&>(*both).ReduceInstructionToSimd8(list.get());
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->GetNoCMask());
    EXPECT_TRUE(kept->GetNoMask());
    // A select keeps its flag and the inverse that turns it around.
    Ref<CGen4LIRInstruction> select = MakeOwned(CS(GEN4_CSIL_OPCODE_USEL, 16)
                                                    .FlagSrc(F(3))
                                                    .Dst(R(44, 2))
                                                    .Src(R(4, 2))
                                                    .Src(R(6, 2))
                                                    .Inverse());
    CGen4CSALUInstruction* chosen =
        static_cast<CGen4CSALUInstruction&>(*select).ReduceInstructionToSimd8(list.get());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(DumpInstruction(*chosen),
              "USEL (8) r44 <- f3, scalar(r4.x), scalar(r6.x) {NoMask, Inverse, Simd(4)}");
    // Nothing for eight channels already, or two destinations.
    Ref<CGen4LIRInstruction> narrow = MakeOwned(CS(GEN4_CSIL_OPCODE_FMOV, 8).Dst(R(36)).Src(R(10)));
    EXPECT_EQ(static_cast<CGen4CSALUInstruction&>(*narrow).ReduceInstructionToSimd8(list.get()),
              nullptr);
    Ref<CGen4LIRInstruction> full = MakeOwned(
        CS(GEN4_CSIL_OPCODE_UINTMUL, 16).Dst(R(40, 2)).Dst(R(42, 2)).Src(R(10, 2)).Src(R(20, 2)));
    EXPECT_EQ(static_cast<CGen4CSALUInstruction&>(*full).ReduceInstructionToSimd8(list.get()),
              nullptr);
    EXPECT_EQ(list.size(), 4u);
    // The wide instruction is left as it was.
    EXPECT_EQ(DumpInstruction(wide), "FADD (16) r[30,31] <- r[10,11], -r[20,21] {Sat0}");
}

TEST(CGen4CSALUInstruction, UnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CGen4CSALUInstruction* in = nullptr;
            p.Arm();
            const RETVAL result =
                CGen4CSALUInstruction::Create(Family(7), GEN4_CSIL_OPCODE_MOV_I, 8, 1, true, in);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(in, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                CGen4CSALUInstruction::Delete(in);
            }
        });
}
