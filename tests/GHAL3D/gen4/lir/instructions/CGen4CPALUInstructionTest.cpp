// Tests of the channel-parallel ALU instruction as far as it is built: the families Create
// accepts, the operand layouts by opcode group (the flag sources of predicated forms and
// selects, the register size of the move, math and power destinations, the flag destinations of
// the emulated and rounding forms), the refused opcodes, the modifiers and the answers the
// passes ask.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"

using namespace GHAL3D;

TEST(CGen4CPALUInstruction, FamiliesAndLayouts)
{
    struct Case
    {
        unsigned int family;
        unsigned int opcode;
        unsigned int size;
        bool predicated;
        RETVAL result;
        // flag sources, register sources, immediates, flag destinations, register destinations,
        // size of register destination 0
        unsigned int shape[6];
    };
    const Case cases[] = {
        {2, 53, 1, false, 8, {}},
        {8, 53, 1, false, 8, {}},
        {5, 53, 1, false, 1, {0, 2, 0, 0, 1, 1}},
        {7, 53, 1, true, 1, {1, 2, 0, 0, 1, 1}},
        {7, 7, 1, false, 1, {0, 1, 0, 0, 1, 1}},
        {7, 0, 3, true, 1, {1, 0, 1, 0, 1, 3}},
        {7, 9, 2, false, 1, {0, 1, 0, 0, 1, 2}},
        {7, 10, 2, false, 1, {0, 1, 0, 0, 1, 2}},
        {7, 13, 1, false, 1, {0, 1, 0, 1, 1, 10}},
        // Rounding: a flag destination, and no flag source even when created predicated.
        {7, 16, 1, true, 1, {0, 1, 0, 1, 1, 1}},
        {7, 30, 1, true, 1, {1, 1, 1, 0, 1, 1}},
        {7, 36, 1, false, 1, {0, 1, 1, 0, 2, 1}},
        {7, 55, 2, false, 1, {0, 2, 0, 0, 1, 2}},
        {7, 60, 1, false, 1, {0, 2, 0, 0, 2, 1}},
        {7, 68, 1, false, 1, {0, 1, 2, 0, 1, 1}},
        {7, 74, 1, false, 1, {0, 2, 1, 0, 1, 1}},
        {7, 78, 1, false, 1, {1, 1, 1, 0, 1, 1}},
        {7, 81, 1, true, 1, {1, 3, 0, 0, 1, 1}},
        {7, 84, 1, false, 1, {1, 2, 0, 0, 1, 1}},
        // The comparisons and two unused values belong to no layout.
        {7, 23, 1, false, 2, {}},
        {7, 33, 1, false, 2, {}},
        {7, 45, 1, false, 2, {}},
        {7, 86, 1, false, 2, {}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE("family " + std::to_string(k.family) + " opcode " + std::to_string(k.opcode));
        CGen4CPALUInstruction* in = nullptr;
        EXPECT_EQ(CGen4CPALUInstruction::Create(PLATFORM{10, 7, k.family},
                                                GEN4_CPIL_OPCODE(k.opcode), 8, k.size, k.predicated,
                                                in),
                  k.result);
        if (k.result != 1)
        {
            EXPECT_EQ(in, nullptr);
            continue;
        }
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_CP_ALU);
        EXPECT_EQ(in->GetOpcode(), k.opcode);
        EXPECT_EQ(in->GetNumFlagSources(), k.shape[0]);
        EXPECT_EQ(in->GetNumRegSources(), k.shape[1]);
        EXPECT_EQ(in->GetNumImmSources(), k.shape[2]);
        EXPECT_EQ(in->GetNumFlagDestinations(), k.shape[3]);
        EXPECT_EQ(in->GetNumRegDestinations(), k.shape[4]);
        EXPECT_EQ(in->GetDestinationRegSize(0), k.shape[5]);
        EXPECT_EQ(in->IsPredicateInstruction(), k.predicated);
        EXPECT_EQ(in->IsMoveImmediateInstruction(), k.opcode <= 1);
        EXPECT_TRUE(in->SupportsWriteMasks());
        CGen4CPALUInstruction::Delete(in);
    }
}

TEST(CGen4CPALUInstruction, ModifiersAndChannels)
{
    lirtest::Ref<CGen4LIRInstruction> made =
        lirtest::MakeOwned(lirtest::Ins(GEN4_LIR_INSTRUCTION_TYPE_CP_ALU, GEN4_CPIL_OPCODE_FMAD, 8)
                               .Dst(lirtest::R(12).Mask("xy"))
                               .Src(lirtest::R(4).Swizzle("x"))
                               .Src(lirtest::R(5))
                               .Src(lirtest::R(6))
                               .Neg(2)
                               .Abs(0)
                               .Sat());
    ASSERT_NE(made.get(), nullptr);
    EXPECT_EQ(lirtest::DumpInstruction(*made), "FMAD (8) r12.xy <- |r4.xxxx|, r5, -r6 {Sat0}");
    CGen4CPALUInstruction& in = static_cast<CGen4CPALUInstruction&>(*made);
    EXPECT_TRUE(in.GetSourceAbsolute(0));
    EXPECT_TRUE(in.GetSourceNegate(2));
    EXPECT_FALSE(in.GetSourceNegate(4));
    in.SetSourceNegate(4, true); // ignored
    EXPECT_FALSE(in.GetSourceNegate(4));
    EXPECT_FALSE(in.GetDestinationSaturate(2));
    EXPECT_TRUE(in.IsSIMD());
    for (unsigned int op : {57u, 58u, 59u, 67u})
    {
        CGen4CPALUInstruction* other = nullptr;
        ASSERT_EQ(CGen4CPALUInstruction::Create(PLATFORM{10, 7, 7}, GEN4_CPIL_OPCODE(op), 8, 1,
                                                false, other),
                  1u);
        EXPECT_FALSE(other->IsSIMD()) << op;
        CGen4CPALUInstruction::Delete(other);
    }
}

TEST(CGen4CPALUInstruction, UnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CGen4CPALUInstruction* in = nullptr;
            p.Arm();
            const RETVAL result = CGen4CPALUInstruction::Create(
                PLATFORM{10, 7, 7}, GEN4_CPIL_OPCODE_FADD, 8, 1, true, in);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(in, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                CGen4CPALUInstruction::Delete(in);
            }
        });
}
