// Tests of the LIR test fixtures the later LIR tests rely on: channel letters, instructions
// and lists built from descriptions, the dump line of every operand form and mark, and the
// failure a description reports when it does not match the instruction's shape.
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRFamilies.h"

using namespace GHAL3D;
using lirtest::Empty;
using lirtest::F;
using lirtest::Ins;
using lirtest::R;

// A mask has one bit per channel with x lowest, so "zw" is 4 + 8 = 0xC. A swizzle has two bits per
// channel, the first letter lowest, and the last letter fills the missing places: "xy" is 0 + (1
// << 2) + (1 << 4) + (1 << 6) = 0x54.
TEST(LIRTestFixtures, ChannelLetters)
{
    EXPECT_EQ(lirtest::MaskOf("xy"), 0x3u);
    EXPECT_EQ(lirtest::MaskOf("zw"), 0xCu);
    EXPECT_EQ(lirtest::MaskOf("_"), 0u);
    EXPECT_EQ(lirtest::SwizzleOf("xyzw"), 0xE4u);
    EXPECT_EQ(lirtest::SwizzleOf("yyyy"), 0x55u);
    EXPECT_EQ(lirtest::SwizzleOf("y"), 0x55u);
    EXPECT_EQ(lirtest::SwizzleOf("xy"), 0x54u) << "x then y repeated: x y y y";
    EXPECT_EQ(lirtest::SwizzleOf("wzyx"), 0x1Bu);
    EXPECT_EQ(lirtest::ChannelsOf(0x5), "xz");
    EXPECT_EQ(lirtest::ChannelsOf(0), "_");
    EXPECT_EQ(lirtest::SelectorsOf(0x1B), "wzyx");
    // The helpers report bad letters through gtest itself. The macro demands exactly one non-fatal
    // failure whose text contains the given words.
    EXPECT_NONFATAL_FAILURE(lirtest::MaskOf("xq"), "not a channel letter");
    EXPECT_NONFATAL_FAILURE(lirtest::SwizzleOf("xyzwx"), "one to four channels");
}

TEST(LIRTestFixtures, ListsDumpOneLinePerInstruction)
{
    lirtest::LIRList list;
    // R(4, 2) means two registers in a row from r4, while R({20, 37}) names them one by one. Float
    // immediates are kept as their bits, so 1.0f dumps as 0x3F800000, and an opcode without a name
    // dumps as "op" and its number.
    list.Add(Ins(7, 8).Dst(R(10).Mask("xy")).FlagSrc(F(1)).Src(R(4, 2).Swizzle("y")).Imm(1.0f));
    list.Add(Ins(2, 16).Name("MAD").NoMask().SecondHalf().Dst(R({20, 37})).Src(R(5).Vector(3)));
    list.Add(Ins(3, 1).FlagDst(F(2).Live("x")).Src(Empty()).Imm(-1).Dead());
    list.Add(Ins(4, 8).Dst(R(30, 4)).Src(R(6)).MrfDst(3, 5).PartialPrecision().NoCMask());
    list.Add(Ins(9, 0));
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list.Dump(), "op7 (8) r10.xy <- f1, r[4,5].yyyy, #0x3F800000\n"
                           "MAD (16) r[20,37] <- vector(r5.w) {SecondHalf, NoMask}\n"
                           "op3 (1) f2(live:x) <- -, #0xFFFFFFFF {Dead}\n"
                           "op4 (8) r[30,31,32,33] <- r6 {PartialPrecision, NoCMask, "
                           "MrfDst(m3,m5)}\n"
                           "op9 (0)\n");
    // The first index picks the destination operand, the second the register within it: 20 is at 0
    // and 37 at 1.
    EXPECT_EQ(list[1]->GetRegDestination(0, 1), 37u);
    // An index equal to the size gives null.
    EXPECT_EQ(list[5], nullptr);

    // The pass marks, in their order.
    CGen4LIRInstruction& in = *list[4];
    in.SetGen6SampleInst();
    in.SetNumMrfRegSources(2);
    in.SetUseMrfAsRawSource(0, true);
    // Bit 33 does not fit in 32 bits, so the expected 0x200000001 (bits 33 and 0) shows that the
    // mask is kept and printed at full width.
    in.SetUseMrfAsRawSource(33, true);
    in.SetScalar(0xFFFFFFFFu);
    in.SetSimdReducible(4);
    in.SetId(12);
    in.SetInstructionIndex(3);
    EXPECT_EQ(lirtest::DumpInstruction(in), "op9 (0) {Gen6Sample, MrfSrc(2), MrfRaw(0x200000001), "
                                            "Scalar(0xFFFFFFFF), Simd(4), Id(12), Index(3)}");
    // The dump lists the indices that are set, so 0 and 2 stay out of LastSsa(1,3).
    list[3]->SetLastSsaAssign(1, true);
    list[3]->SetLastSsaAssign(3, true);
    EXPECT_EQ(lirtest::DumpInstruction(*list[3]),
              "op4 (8) r[30,31,32,33] <- r6 {PartialPrecision, NoCMask, MrfDst(m3,m5), "
              "LastSsa(1,3)}");

    // The initialiser form.
    lirtest::LIRList two({Ins(1, 4).Dst(R(1)), Ins(2, 4).Src(R(1).Scalar(0))});
    EXPECT_EQ(two.Dump(), "op1 (4) r1\nop2 (4) <- scalar(r1.x)\n");
}

TEST(LIRTestFixtures, KindsWithoutAFamilyAreTestInstructions)
{
    EXPECT_EQ(lirtest::FindFamily(lirtest::kTestKind), nullptr);
    // This kind has no family to build it either, so the generic test instruction stands in for
    // it, but it must still report the kind that was asked for.
    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(
        Ins(GEN4_LIR_INSTRUCTION_TYPE_FLOW_CONTROL_WITH_LABELS, 11, 4).Dst(R(2)));
    ASSERT_NE(in.get(), nullptr);
    EXPECT_EQ(in->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_FLOW_CONTROL_WITH_LABELS);
    EXPECT_EQ(lirtest::DumpInstruction(*in), "op11 (4) r2");
}

TEST(LIRTestFixtures, DescriptionsThatDoNotMatchTheShapeFail)
{
    // An instruction with one register source of size 2, filled from descriptions that
    // disagree with it.
    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(Ins(1, 8).Dst(R(3)).Src(R(4, 2)));
    ASSERT_NE(in.get(), nullptr);
    // Fill cannot change the shape of an existing instruction; on a mismatch it reports a failure
    // and returns false. Should it return true, the inner EXPECT_FALSE would add a second failure
    // and the outer macro, which allows one, would fail.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(lirtest::Fill(Ins(1, 8).Dst(R(3)), *in)),
                            "register sources described 0, the class made 1");
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(lirtest::Fill(Ins(1, 8).Dst(R(3)).Src(R(4)), *in)),
                            "register source size described 1, the class made 2");
    // The refused descriptions leave the instruction usable: a matching one still replaces r3 by
    // r8 and r[4,5] by r[6,7].
    EXPECT_TRUE(lirtest::Fill(Ins(1, 8).Dst(R(8)).Src(R(6, 2)), *in));
    EXPECT_EQ(lirtest::DumpInstruction(*in), "op1 (8) r8 <- r[6,7]");
    // More predicate sources than destinations leave no room.
    CGen4LIRInstruction* made = nullptr;
    // The single destination gives room for one predicate source, so the second one, index 1, is
    // the one reported. Make then returns 2 and hands back no instruction.
    EXPECT_NONFATAL_FAILURE(
        EXPECT_EQ(lirtest::Make(Ins(1, 8).Dst(R(3)).PredSrc(R(3)).PredSrc(R(3)), made), 2u),
        "no room for predicate register source 1");
    EXPECT_EQ(made, nullptr);
}
