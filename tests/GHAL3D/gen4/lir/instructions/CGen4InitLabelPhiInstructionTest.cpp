// Tests of the init, label and phi instructions: operand shapes, predicates, the families they
// accept, conversion (init emits nothing, a label records its position, a phi has none) and
// creation under allocation failure.
#include <gtest/gtest.h>

#include "../../isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/lir/instructions/CGen4InitInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4LabelInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PhiInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRControlFamilies.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
// The third value is the family, the one the loop in OpcodesAndFamiliesRefused varies. Since 7
// lies inside the accepted range of 3 to 9, a refusal in a test using this constant has a cause
// other than the family.
const PLATFORM kFamily7 = {10, 7, 7};
} // namespace

TEST(CGen4InitLabelPhiInstruction, Shapes)
{
    // Each made by its family's Create with the counts the description implies (the init's
    // destination size, the phi's number of sources).
    struct Case
    {
        const char* what;
        Ins made;
        GEN4_LIR_INSTRUCTION_TYPE kind;
        unsigned int regSources, flagSources, immediates, regDestinations, flagDestinations;
        unsigned int rawSources, rawDestinations;
    };
    // The last two columns count registers or flags, not operands: the init of R(10, 2) has one
    // destination operand but two raw destinations. The label's immediate appears in the
    // immediates column and adds nothing to the raw sources.
    const Case cases[] = {
        {"register init of 2",
         Ins(GEN4_LIR_INSTRUCTION_TYPE_INIT, GEN4_INITIL_OPCODE_REGISTER, 0).Dst(R(10, 2)),
         GEN4_LIR_INSTRUCTION_TYPE_INIT, 0, 0, 0, 1, 0, 0, 2},
        {"flag init", Ins(GEN4_LIR_INSTRUCTION_TYPE_INIT, GEN4_INITIL_OPCODE_FLAG, 0).FlagDst(F(1)),
         GEN4_LIR_INSTRUCTION_TYPE_INIT, 0, 0, 0, 0, 1, 0, 1},
        {"label", Label(7), GEN4_LIR_INSTRUCTION_TYPE_LABEL, 0, 0, 1, 0, 0, 0, 0},
        {"register phi of 3",
         Ins(GEN4_LIR_INSTRUCTION_TYPE_PHI, GEN4_SSAIL_OPCODE_REGISTER_PHI, 0)
             .Dst(R(30))
             .Src(R(31))
             .Src(R(32))
             .Src(R(33)),
         GEN4_LIR_INSTRUCTION_TYPE_PHI, 3, 0, 0, 1, 0, 3, 1},
        {"flag phi of 2",
         Ins(GEN4_LIR_INSTRUCTION_TYPE_PHI, GEN4_SSAIL_OPCODE_FLAG_PHI, 0)
             .FlagDst(F(0))
             .FlagSrc(F(0))
             .FlagSrc(F(1)),
         GEN4_LIR_INSTRUCTION_TYPE_PHI, 0, 2, 0, 0, 1, 2, 1},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        Ref<CGen4LIRInstruction> in = MakeOwned(k.made);
        ASSERT_NE(in.get(), nullptr);
        // The new instruction starts with one reference, the one the Ref holds, so nothing else
        // keeps it alive once the loop body ends.
        EXPECT_EQ(in->GetRefCount(), 1u);
        EXPECT_EQ(in->GetLIRInstructionType(), k.kind);
        EXPECT_EQ(in->GetExecutionSize(), 0u);
        EXPECT_EQ(in->GetNumRegSources(), k.regSources);
        EXPECT_EQ(in->GetNumFlagSources(), k.flagSources);
        EXPECT_EQ(in->GetNumImmSources(), k.immediates);
        EXPECT_EQ(in->GetNumRegDestinations(), k.regDestinations);
        EXPECT_EQ(in->GetNumFlagDestinations(), k.flagDestinations);
        EXPECT_EQ(in->GetNumRawSources(), k.rawSources);
        EXPECT_EQ(in->GetNumRawDestinations(), k.rawDestinations);
        for (unsigned int i = 0; i < k.regSources; ++i)
        {
            EXPECT_EQ(in->GetSourceRegSize(i), 1u);
        }
        for (unsigned int i = 0; i < k.flagSources; ++i)
        {
            EXPECT_EQ(in->GetSourceFlagSize(i), 1u);
        }
        const bool init = k.kind == GEN4_LIR_INSTRUCTION_TYPE_INIT;
        const bool label = k.kind == GEN4_LIR_INSTRUCTION_TYPE_LABEL;
        const bool phi = k.kind == GEN4_LIR_INSTRUCTION_TYPE_PHI;
        EXPECT_EQ(in->IsInitInstruction(), init);
        EXPECT_EQ(in->IsLabelInstruction(), label);
        EXPECT_EQ(in->IsPhiInstruction(), phi);
        // Of the three kinds the phi alone may be narrowed, both as an instruction and in its
        // sources.
        EXPECT_EQ(in->IsSimdReducible(), phi);
        EXPECT_EQ(in->IsSimdReducedSourceAcceptable(), phi);
        EXPECT_FALSE(in->IsFlowControlInstruction());
        EXPECT_FALSE(in->SupportsLocalValueNumbering());
    }

    CGen4PhiInstruction* phi = nullptr;
    // The arguments after the opcode are the number of sources and the virtual register the phi
    // stands for, so 41 has to come back unchanged from GetPhiVirtualRegister.
    ASSERT_EQ(CGen4PhiInstruction::Create(kFamily7, GEN4_SSAIL_OPCODE_FLAG_PHI, 2, 41, phi), 1u);
    EXPECT_EQ(phi->GetPhiVirtualRegister(), 41u);
    EXPECT_EQ(phi->GetOpcode(), GEN4_SSAIL_OPCODE_FLAG_PHI);
    CGen4PhiInstruction::Delete(phi);
    // Delete takes the pointer by reference and clears it, which lets later tests reuse one
    // variable for several Create calls.
    EXPECT_EQ(phi, nullptr);
    CGen4InitInstruction* init = nullptr;
    ASSERT_EQ(CGen4InitInstruction::Create(kFamily7, GEN4_INITIL_OPCODE_REGISTER, 2, init), 1u);
    // The 2 handed to Create is the size of destination 0 in registers, not a number of
    // destinations.
    EXPECT_EQ(init->GetDestinationRegSize(0), 2u);
    CGen4InitInstruction::Delete(init);
}

TEST(CGen4InitLabelPhiInstruction, OpcodesAndFamiliesRefused)
{
    // The pointer starts as a non-null dummy, so the null check after the call proves that a
    // refused Create clears its output rather than leaving it alone.
    CGen4InitInstruction* init = reinterpret_cast<CGen4InitInstruction*>(uintptr_t(1));
    EXPECT_EQ(CGen4InitInstruction::Create(kFamily7, static_cast<GEN4_INITIL_OPCODE>(2), 1, init),
              2u);
    EXPECT_EQ(init, nullptr);
    CGen4PhiInstruction* phi = reinterpret_cast<CGen4PhiInstruction*>(uintptr_t(1));
    EXPECT_EQ(CGen4PhiInstruction::Create(kFamily7, static_cast<GEN4_SSAIL_OPCODE>(2), 2, 5, phi),
              2u);
    EXPECT_EQ(phi, nullptr);

    // Families 3 to 9 are taken, others give 8.
    for (unsigned int family = 0; family <= 11; ++family)
    {
        SCOPED_TRACE(family);
        const PLATFORM platform = {10, 7, family};
        const RETVAL expected = family >= 3 && family <= 9 ? 1u : 8u;
        CGen4LabelInstruction* label = nullptr;
        EXPECT_EQ(CGen4LabelInstruction::Create(platform, label), expected);
        // A refused family leaves the pointer null, and the Delete that follows is then called on
        // null. The cleanup here and in the allocation test relies on that being accepted.
        EXPECT_EQ(label != nullptr, expected == 1);
        CGen4LabelInstruction::Delete(label);
        EXPECT_EQ(CGen4InitInstruction::Create(platform, GEN4_INITIL_OPCODE_REGISTER, 1, init),
                  expected);
        CGen4InitInstruction::Delete(init);
        EXPECT_EQ(CGen4PhiInstruction::Create(platform, GEN4_SSAIL_OPCODE_REGISTER_PHI, 2, 5, phi),
                  expected);
        CGen4PhiInstruction::Delete(phi);
    }
}

TEST(CGen4InitLabelPhiInstruction, Conversion)
{
    gfxtest::ContextFixture f;
    f.Add(gfxtest::Mov());
    f.Add(gfxtest::Mov());
    // The list order matters below: index 0 is the init, 1 the label and 2 the phi.
    LIRList list{Ins(GEN4_LIR_INSTRUCTION_TYPE_INIT, GEN4_INITIL_OPCODE_REGISTER, 0).Dst(R(10, 2)),
                 Label(7),
                 Ins(GEN4_LIR_INSTRUCTION_TYPE_PHI, GEN4_SSAIL_OPCODE_REGISTER_PHI, 0)
                     .PhiOf(12)
                     .Dst(R(30))
                     .Src(R(31))
                     .Src(R(32))};
    EXPECT_EQ(list.Dump(), "INIT (0) r[10,11]\n"
                           "LABEL (0) <- #0x7\n"
                           "PHI (0) r30 <- r31, r32 {PhiOf(12)}\n");
    EXPECT_EQ(list[0]->Convert(*f.library), 1u);
    EXPECT_EQ(f.Count(), 2u) << "an init emits nothing";
    EXPECT_EQ(list[1]->Convert(*f.library), 1u);
    // Two instructions of 16 bytes each are in the stream, so its end is at 2 * 16 = 32. The init
    // converted before the label must not have moved it.
    EXPECT_EQ(f.library->LabelOffset(7), 32u) << "the label marks the end of the stream";
    EXPECT_EQ(f.Count(), 2u);
    EXPECT_EQ(list[2]->Convert(*f.library), 2u) << "a phi cannot be converted";
    EXPECT_EQ(f.Count(), 2u);

    f.library->SetStream(nullptr);
    EXPECT_EQ(list[1]->Convert(*f.library), 2u) << "no stream to record a label in";
    // The init still succeeds without a stream, because it has nothing to append.
    EXPECT_EQ(list[0]->Convert(*f.library), 1u);
}

TEST(CGen4InitLabelPhiInstruction, CreateUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CGen4InitInstruction* init = nullptr;
            CGen4LabelInstruction* label = nullptr;
            CGen4PhiInstruction* phi = nullptr;
            p.Arm();
            RETVAL result =
                CGen4InitInstruction::Create(kFamily7, GEN4_INITIL_OPCODE_REGISTER, 2, init);
            // Each Create runs only if the one before it succeeded. The phi comes last, so it
            // stays null whichever of the three calls met the failure.
            if (result == 1)
            {
                result = CGen4LabelInstruction::Create(kFamily7, label);
            }
            if (result == 1)
            {
                result =
                    CGen4PhiInstruction::Create(kFamily7, GEN4_SSAIL_OPCODE_FLAG_PHI, 4, 9, phi);
            }
            // Disarm tells whether the failure took place in this round. Without one the whole
            // chain must have succeeded, with result 1.
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(phi, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
            }
            // Objects made before the failure still exist and have to be freed here, while the
            // pointers never filled are still null.
            CGen4InitInstruction::Delete(init);
            CGen4LabelInstruction::Delete(label);
            CGen4PhiInstruction::Delete(phi);
        });
}
