// Tests of the channel-serial ALU instruction as far as it is built: the families and kinds
// Create accepts, the move-immediate's operands (with and without the predicate flag), the
// opcodes without a layout yet, the modifiers and their index bounds, the answers the passes
// ask, and creation under allocation failure.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"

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
    };
    const Case cases[] = {
        {3, 0, false, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU},
        {7, 0, true, 1, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU},
        {2, 0, false, 8, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU},
        {8, 0, false, 8, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU},
        // No layout yet for the other opcodes; the arc opcodes accept families up to 9.
        {7, 6, false, 2, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU},
        {9, 18, false, 2, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU2},
        {10, 19, false, 8, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU2},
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
        EXPECT_EQ(in->GetOpcode(), GEN4_CSIL_OPCODE_MOV_I);
        EXPECT_EQ(in->GetPlatform().CoreFamily, k.family);
        EXPECT_EQ(in->GetExecutionSize(), 16u);
        // One immediate source and a register destination of the size; the predicate flag
        // as flag source 0 when predicated.
        EXPECT_EQ(in->GetNumImmSources(), 1u);
        EXPECT_EQ(in->GetNumRegSources(), 0u);
        EXPECT_EQ(in->GetNumFlagSources(), k.predicated ? 1u : 0u);
        EXPECT_EQ(in->GetNumRegDestinations(), 1u);
        EXPECT_EQ(in->GetDestinationRegSize(0), 2u);
        EXPECT_EQ(in->GetNumRawDestinations(), 2u);
        EXPECT_TRUE(in->IsMoveImmediateInstruction());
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
    // The builder makes one from a description.
    Ref<CGen4LIRInstruction> made =
        MakeOwned(Ins(GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, GEN4_CSIL_OPCODE_MOV_I, 8)
                      .FlagSrc(F(3))
                      .Dst(R(12))
                      .Imm(0u));
    ASSERT_NE(made.get(), nullptr);
    EXPECT_EQ(DumpInstruction(*made), "MOV_I (8) r12 <- f3, #0x0");
    EXPECT_TRUE(made->IsPredicateInstruction());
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
