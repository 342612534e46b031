// Tests of the comparison and sample instructions as far as they are built: the families and
// layouts by opcode, the refused opcodes, the condition and the modifiers, the output answers
// of the channel-serial discards, the channel-parallel sample's load-buffer and resource
// answers and its merged load, the channel-serial sample's registers per channel.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
// Only the third field of the platform varies between the tests. Create answers 8 for a family its
// class does not take: below, 2 for the channel-parallel comparison and 8 for the channel-serial
// sample.
PLATFORM Family(unsigned int f)
{
    return PLATFORM{10, 7, f};
}

} // namespace

// In these tests a Create result of 1 comes with an instruction that has to be deleted, 2 means
// the opcode was refused and 8 that the family was. The table rows are checked with EXPECT, so one
// wrong opcode does not hide the rows after it, and the streamed opcode names the row that failed.
TEST(CGen4ComparisonInstructions, LayoutsConditionsAndAnswers)
{
    struct Case
    {
        unsigned int opcode;
        // Compared as a whole string. In the serial table the source sizes follow the size passed
        // to Create: opcode 24 reads 0/1/1 in the parallel table but 0/2/1 in the serial one, made
        // with size 2.
        const char* shape; // "" for refused
    };
    const Case parallel[] = {{23, "0/1/1 -> 1/"},
                             {24, "0/1/1 -> 1/"},
                             {27, "0/1/1 -> 1/"},
                             {43, "0/1,1/0 -> 1/"},
                             {46, "0/1,1/0 -> 1/"},
                             {25, ""},
                             {28, ""},
                             {47, ""}};
    for (const Case& k : parallel)
    {
        CGen4CPComparisonInstruction* in = nullptr;
        const RETVAL result =
            CGen4CPComparisonInstruction::Create(Family(9), GEN4_CPIL_OPCODE(k.opcode), 8, in);
        // The first character alone picks the expected result: row 23 has a shape and wants 1, row
        // 25 is empty and wants 2.
        EXPECT_EQ(result, *k.shape != '\0' ? 1u : 2u) << k.opcode;
        if (in != nullptr)
        {
            EXPECT_EQ(OperandShape(*in), k.shape) << k.opcode;
            // No condition has been set yet, so this reads the one a new instruction starts with.
            EXPECT_EQ(in->GetComparison(), SHADER_COMPARISON_NE);
            EXPECT_TRUE(in->SupportsWriteMasks());
            CGen4CPComparisonInstruction::Delete(in);
        }
    }
    CGen4CPComparisonInstruction* none = nullptr;
    EXPECT_EQ(CGen4CPComparisonInstruction::Create(Family(2), GEN4_CPIL_OPCODE_FCMP, 8, none), 8u);
    const Case serial[] = {{24, "0/2/1 -> 1/"},
                           {27, "0/2/1 -> 1/"},
                           {38, "0/2,2/0 -> 1/"},
                           {42, "0/2,2,1/0 -> 1/"},
                           {46, "0/2,1/1 -> 1/"},
                           {48, "0/1,1/0 -> 0/"},
                           {49, "2/1/0 -> 0/1"},
                           {50, "0/1/0 -> 0/"},
                           {52, "0/2,1,1/0 -> 1/"},
                           {30, ""},
                           {53, ""}};
    for (const Case& k : serial)
    {
        CGen4CSComparisonInstruction* in = nullptr;
        // Opcodes 48 to 50 are made with size 1 although the execution size is 16, the other rows
        // with 2. Row 48 therefore expects sources 1,1 where row 38 expects 2,2.
        const unsigned int size = k.opcode >= 48 && k.opcode <= 50 ? 1 : 2;
        const RETVAL result = CGen4CSComparisonInstruction::Create(
            Family(9), GEN4_CSIL_OPCODE(k.opcode), 16, size, in);
        EXPECT_EQ(result, *k.shape != '\0' ? 1u : 2u) << k.opcode;
        if (in != nullptr)
        {
            EXPECT_EQ(OperandShape(*in), k.shape) << k.opcode;
            // Of the accepted rows, 24, 27 and 38 must answer false and those from 42 up true. The
            // bound is tied to this table, so a new row has to fall on the right side of it.
            EXPECT_EQ(in->IsOutputInstruction(), k.opcode >= 42) << k.opcode;
            EXPECT_TRUE(in->IsSimdReducedSourceAcceptable());
            CGen4CSComparisonInstruction::Delete(in);
        }
    }
    // The Ref owns this instruction, so it needs no Delete, unlike those from Create. Neg(1)
    // counts the sources from zero and lands on r5, which the dump shows as -r5.
    Ref<CGen4LIRInstruction> c =
        MakeOwned(Ins(GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON, GEN4_CSIL_OPCODE_FCMP, 8)
                      .FlagDst(F(9))
                      .Src(R(4))
                      .Src(R(5))
                      .Compare(SHADER_COMPARISON_GE)
                      .Neg(1));
    CGen4CSComparisonInstruction& cs = static_cast<CGen4CSComparisonInstruction&>(*c);
    EXPECT_EQ(DumpInstruction(cs), "FCMP (8) f9 <- r4, -r5 {ge}");
    cs.SetComparison(SHADER_COMPARISON_NONE); // keeps the condition
    EXPECT_EQ(cs.GetComparison(), SHADER_COMPARISON_GE);
    // Index 3 lies past the two sources given above, and the query must still answer false.
    EXPECT_FALSE(cs.GetSourceNegate(3));
}

TEST(CGen4SampleInstructions, LayoutsAndAnswers)
{
    struct Case
    {
        unsigned int opcode;
        const char* shape;
        // This need cannot be read off the shape. Rows 92 and 105 equal the sum of their source
        // sizes (1 + 2 = 3, 1 + 1 + 2 = 4), but row 98 has the same sources as row 105 and needs
        // 6.
        unsigned int mrf;
    };
    const Case parallel[] = {
        {92, "0/1,2/0 -> 0/2", 3},
        {96, "0/1,1,1,2/0 -> 0/2", 5},
        {98, "0/1,1,2/0 -> 0/8", 6},
        {99, "0/1,2/0 -> 0/2", 3},
        {100, "0/1,2/0 -> 0/2", 3},
        {101, "0/1,2/0 -> 0/2", 3},
        {102, "0/1,1/4 -> 0/8", 4},
        {103, "0/1,2/0 -> 0/2", 3},
        {105, "0/1,1,2/0 -> 0/2", 4},
        {94, "", 0},
        {97, "", 0},
        {109, "", 0},
    };
    for (const Case& k : parallel)
    {
        CGen4CPSampleInstruction* in = nullptr;
        const RETVAL result =
            CGen4CPSampleInstruction::Create(Family(8), GEN4_CPIL_OPCODE(k.opcode), 4, 2, in);
        EXPECT_EQ(result, *k.shape != '\0' ? 1u : 2u) << k.opcode;
        if (in != nullptr)
        {
            EXPECT_EQ(OperandShape(*in), k.shape) << k.opcode;
            EXPECT_EQ(in->GetNumMrfRegSources(), k.mrf) << k.opcode;
            // Row 99 has the same shape and need as rows 92 and 103 but must answer false, so the
            // answer hangs on the opcode and not on the operands.
            EXPECT_EQ(in->IsCPLoadBufferInstruction(), k.opcode == 92 || k.opcode == 103);
            CGen4CPSampleInstruction::Delete(in);
        }
    }
    CGen4CPSampleInstruction* load = nullptr;
    ASSERT_EQ(CGen4CPSampleInstruction::Create(Family(7), GEN4_CPIL_OPCODE_LOAD, 8, 1, load), 1u);
    // 255 is the last index kept, and the 256 after it must leave it standing. The sampler index
    // was never set validly, so it still reads 0.
    load->SetResourceIndex(255);
    load->SetResourceIndex(256); // ignored
    load->SetSamplerIndex(16);   // ignored
    load->SetAddressNegate(true);
    EXPECT_EQ(load->GetResourceIndex(), 255u);
    EXPECT_EQ(load->GetSamplerIndex(), 0u);
    EXPECT_TRUE(load->GetAddressNegate());
    EXPECT_FALSE(load->GetAddressAbsolute());
    // Being of the sample class does not make an instruction a sample: this load answers false,
    // while the accepted channel-serial rows below answer true.
    EXPECT_FALSE(load->IsSampleInstruction());
    CGen4CPSampleInstruction::Delete(load);
    // The message fields of a sample with reference hold what was set.
    CGen4CPSampleInstruction* compare = nullptr;
    ASSERT_EQ(
        CGen4CPSampleInstruction::Create(Family(7), GEN4_CPIL_OPCODE_SAMPLE_C_SIMD8, 8, 1, compare),
        1u);
    EXPECT_EQ(compare->GetOpcode(), GEN4_CPIL_OPCODE_SAMPLE_C_SIMD8);
    compare->SetSamplerIndex(15);
    compare->SetResourceIndex(3);
    // -8 and 7 are the two ends of a signed four-bit range, so a lost sign or a field one bit too
    // narrow would show when they are read back.
    compare->SetAddressOffsetImmediate(-8, 7, -1);
    compare->SetAddressAbsolute(true);
    compare->SetReferenceNegate(true);
    compare->SetReferenceAbsolute(true);
    EXPECT_EQ(compare->GetSamplerIndex(), 15u);
    EXPECT_EQ(compare->GetResourceIndex(), 3u);
    EXPECT_EQ(compare->GetAddressOffset(0), -8);
    EXPECT_EQ(compare->GetAddressOffset(1), 7);
    EXPECT_EQ(compare->GetAddressOffset(2), -1);
    // For the address only the absolute flag was set, for the reference both, so a flag stored in
    // the wrong place would show here. The load above covers the reverse case, negate without
    // absolute.
    EXPECT_FALSE(compare->GetAddressNegate());
    EXPECT_TRUE(compare->GetAddressAbsolute());
    EXPECT_TRUE(compare->GetReferenceNegate());
    EXPECT_TRUE(compare->GetReferenceAbsolute());
    CGen4CPSampleInstruction::Delete(compare);

    // These rows use sixteen channels and size 2. Row 114 needs the sum of its sources, nine of 2
    // and one of 1, which is 19; row 110 needs 9 although its sources add up to 5.
    const Case serial[] = {
        {100, "0/2,1/1 -> 0/8", 9},
        {107, "0/2,1/0 -> 0/8", 3},
        {110, "0/2,2,1/0 -> 0/8", 9},
        {114, "0/2,2,2,2,2,2,2,2,2,1/0 -> 0/8", 19},
        {121, "0/2,2,2,1/0 -> 0/8", 6},
        {127, "0/2,2,1/0 -> 0/10", 5},
        {136, "0/1/2 -> 0/8", 9},
        {139, "0/2,1/0 -> 0/8", 5},
        {148, "0/2,2,2,2,2,2,2,2,2,2,1/0 -> 0/8", 21},
        {103, "", 0},
        {158, "", 0},
    };
    for (const Case& k : serial)
    {
        CGen4CSSampleInstruction* in = nullptr;
        const RETVAL result =
            CGen4CSSampleInstruction::Create(Family(7), GEN4_CSIL_OPCODE(k.opcode), 16, 2, in);
        EXPECT_EQ(result, *k.shape != '\0' ? 1u : 2u) << k.opcode;
        if (in != nullptr)
        {
            EXPECT_EQ(OperandShape(*in), k.shape) << k.opcode;
            EXPECT_EQ(in->GetNumMrfRegSources(), k.mrf) << k.opcode;
            EXPECT_TRUE(in->IsSampleInstruction());
            EXPECT_EQ(in->GetWriteMask(), 0x0Fu);
            CGen4CSSampleInstruction::Delete(in);
        }
    }
    CGen4CSSampleInstruction* eight = nullptr;
    // Opcode, channels and size are the same in both calls, so the family alone turns 8 into 1.
    // ASSERT ends the test before the pointer is used if the second call fails.
    ASSERT_EQ(CGen4CSSampleInstruction::Create(Family(8), GEN4_CSIL_OPCODE_SAMPLE1, 8, 1, eight),
              8u);
    ASSERT_EQ(CGen4CSSampleInstruction::Create(Family(7), GEN4_CSIL_OPCODE_SAMPLE1, 8, 1, eight),
              1u);
    EXPECT_EQ(eight->GetRegistersPerChannel(), 1u);
    // Four channels of one register each make 4. With two registers per channel the same product
    // gives the 8 that row 107 expects.
    EXPECT_EQ(eight->GetDestinationRegSize(0), 4u);
    CGen4CSSampleInstruction::Delete(eight);
}
