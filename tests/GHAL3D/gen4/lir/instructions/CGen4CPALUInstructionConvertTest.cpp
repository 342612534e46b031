// Tests of the Align16 conversions of the channel-parallel ALU instruction: the EU code each
// opcode group emits, read back through the decoder and disassembler (operand types,
// swizzles, write masks, regions, predicates, saturate, the partial-write copy, message
// registers, half registers), the forms that answer 2 with nothing emitted, and the stop at a
// failing append.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using gfxtest::CheckConversions;
using gfxtest::ConversionFixture;
using lirtest::CP;
using lirtest::F;
using lirtest::R;

namespace
{
// Converts one described instruction at a time and compares the result code and the disassembled
// EU lines with a table row. A row holds a name, the instruction, the expected code and the lines
// in emission order, and CheckConversions takes a whole table with one fixture. The codes met here
// are 1 for a conversion, 2 for a refusal with nothing emitted and 8 for a failed append. The
// tests outside the tables change the surroundings instead: half registers, a null stream, a
// context without encoders, a nearly full stream, an encoder that records calls.
typedef gfxtest::ConversionCase Case;
} // namespace

TEST(CGen4CPALUConvert, SimpleImmediateConversionAndRounding)
{
    ConversionFixture f;
    // A mask prints on the destination and a swizzle on a source; without them both print as xyzw.
    // Vector(0) turns a source's printed stride from 4 into 0. Neg and Abs take a source index, so
    // Neg(1) with Abs(0) gives (abs)r4 and -r5. Immediates print as raw bits: 1.5f is 0x3FC00000
    // and -3 is 0xFFFFFFFD. PredSrc names the register that holds the channels outside the
    // destination mask, and costs a copy unless it is the destination's own register.
    const std::vector<Case> kCases = {
        {"the add of mixed swizzles under a mask",
         CP(53).Dst(R(10).Mask("xz")).Src(R(4).Swizzle("xxyy")).Src(R(5).Swizzle("wzyx")),
         1,
         {"add (8) r10.0.xz:f r4.0<4>.xxyy:f r5.0<4>.wzyx:f { Align16 }"}},
        {"predicated on one replicated channel, inverted",
         CP(53).Dst(R(10)).Src(R(4)).Src(R(5)).FlagSrc(F(1).Swizzle("y")).Inverse(),
         1,
         {"(-f0.1.y ) add (8) r10.0.xyzw:f r4.0<4>.xyzw:f r5.0<4>.xyzw:f { Align16 }"}},
        {"predicated channel by channel",
         CP(53).Dst(R(10)).Src(R(4)).Src(R(5)).FlagSrc(F(0)),
         1,
         {"(+f0.0.xyzw ) add (8) r10.0.xyzw:f r4.0<4>.xyzw:f r5.0<4>.xyzw:f { Align16 }"}},
        {"the liveness mask takes w away",
         CP(53).Dst(R(10).Live("xyz")).Src(R(4)).Src(R(5)),
         1,
         {"add (8) r10.0.xyz:f r4.0<4>.xyzw:f r5.0<4>.xyzw:f { Align16 }"}},
        {"a replicated vector, modifiers and saturate",
         CP(53).Dst(R(10)).Src(R(4).Vector(0)).Src(R(5)).Neg(1).Abs(0).Sat(),
         1,
         {"add.sat (8) r10.0.xyzw:f (abs)r4.0<0>.xyzw:f -r5.0<4>.xyzw:f { Align16 }"}},
        {"controls from the flags",
         CP(54, 4).Dst(R(10)).Src(R(4)).Src(R(5)).NoMask().SecondHalf(),
         1,
         {"mul (4) r10.0.xyzw:f r4.0<4>.xyzw:f r5.0<4>.xyzw:f { Align16, SecHalf, NoMask }"}},
        {"a saturated move of an immediate is a float move",
         CP(0).Dst(R(10)).Imm(1.0f).Sat(),
         1,
         {"mov.sat (8) r10.0.xyzw:f 0x3F800000:f { Align16 }"}},
        {"a move of an immediate",
         CP(0).Dst(R(10)).Imm(7u),
         1,
         {"mov (8) r10.0.xyzw:ud 0x00000007:ud { Align16 }"}},
        {"a move of a vector-float immediate",
         CP(1).Dst(R(10)).Imm(0x30201000u),
         1,
         {"mov (8) r10.0.xyzw:f 0x30201000:vf { Align16 }"}},
        {"the previous value in another register comes first",
         CP(53).Dst(R(10).Mask("x")).Src(R(4)).Src(R(5)).PredSrc(R(20).Mask("yzw")),
         1,
         {"mov (8) r10.0.yzw:ud r20.0<4>.xyzw:ud { Align16 }",
          "add (8) r10.0.x:f r4.0<4>.xyzw:f r5.0<4>.xyzw:f { Align16 }"}},
        {"the previous value in the destination's register",
         CP(53).Dst(R(10).Mask("x")).Src(R(4)).Src(R(5)).PredSrc(R(10).Mask("yzw")),
         1,
         {"add (8) r10.0.x:f r4.0<4>.xyzw:f r5.0<4>.xyzw:f { Align16 }"}},
        {"a message-register destination drops the predicate",
         CP(53).Dst(R(10)).Src(R(4)).Src(R(5)).FlagSrc(F(0)).MrfDst(6),
         1,
         {"add (8) m6.0.xyzw:f r4.0<4>.xyzw:f r5.0<4>.xyzw:f { Align16 }"}},
        {"the unsigned multiply of the low halves",
         CP(66).Dst(R(10)).Src(R(4)).Src(R(5)),
         1,
         {"mul (8) r10.0.xyzw:ud r4.0<4>.xyzw:ud r5.0<4>.xyzw:ud { Align16 }"}},
        {"not, and a shift",
         CP(22).Dst(R(10)).Src(R(4)),
         1,
         {"not (8) r10.0.xyzw:ud r4.0<4>.xyzw:ud { Align16 }"}},
        {"an arithmetic shift",
         CP(49).Dst(R(10)).Src(R(4)).Src(R(5)),
         1,
         {"asr (8) r10.0.xyzw:d r4.0<4>.xyzw:d r5.0<4>.xyzw:d { Align16 }"}},
        {"a dot product",
         CP(58).Dst(R(10).Mask("x")).Src(R(4)).Src(R(5)),
         1,
         {"dp3 (8) r10.0.x:f r4.0<4>.xyzw:f r5.0<4>.xyzw:f { Align16 }"}},
        {"an add of a vector-float immediate",
         CP(29).Dst(R(10)).Src(R(4)).Imm(0x30201000u),
         1,
         {"add (8) r10.0.xyzw:f r4.0<4>.xyzw:f 0x30201000:vf { Align16 }"}},
        {"an add of a float immediate",
         CP(28).Dst(R(10)).Src(R(4)).Imm(1.5f),
         1,
         {"add (8) r10.0.xyzw:f r4.0<4>.xyzw:f 0x3FC00000:f { Align16 }"}},
        {"an unsigned add of an immediate",
         CP(35).Dst(R(10)).Src(R(4)).Imm(3u),
         1,
         {"add (8) r10.0.xyzw:ud r4.0<4>.xyzw:ud 0x00000003:ud { Align16 }"}},
        {"a signed multiply by an immediate",
         CP(38).Dst(R(10)).Src(R(4)).Imm(-3),
         1,
         {"mul (8) r10.0.xyzw:d r4.0<4>.xyzw:d 0xFFFFFFFD:d { Align16 }"}},
        {"float to integer keeps the source modifiers",
         CP(2).Dst(R(10)).Src(R(4)).Neg(0).Abs(0),
         1,
         {"mov (8) r10.0.xyzw:d -(abs)r4.0<4>.xyzw:f { Align16 }"}},
        {"unsigned to float",
         CP(5).Dst(R(10)).Src(R(4)),
         1,
         {"mov (8) r10.0.xyzw:f r4.0<4>.xyzw:ud { Align16 }"}},
        {"rounding sets the increment flag",
         CP(16).Dst(R(10)).Src(R(4)).FlagDst(F(1)),
         1,
         {"rnde.r.f0.1 (8) r10.0.xyzw:f r4.0<4>.xyzw:f { Align16 }"}},
        {"a rounding into a message register sets no flag",
         CP(15).Dst(R(10)).Src(R(4)).FlagDst(F(1)).MrfDst(6),
         1,
         {"rndd (8) m6.0.xyzw:f r4.0<4>.xyzw:f { Align16 }"}},
        {"a rounding of sixteen channels", CP(17, 16).Dst(R(10)).Src(R(4)).FlagDst(F(0)), 2, {}},
        {"a register-multiplier integer multiply-add has no converter",
         CP(74).Dst(R(10)).Src(R(4)).Src(R(5)).Imm(1),
         2,
         {}},
        {"nor does its unsigned form", CP(76).Dst(R(10)).Src(R(4)).Src(R(5)).Imm(1u), 2, {}},
        {"an execution size the field cannot hold",
         CP(53, 3).Dst(R(10)).Src(R(4)).Src(R(5)),
         2,
         {}},
    };
    // The refusing rows pair code 2 with an empty list: a conversion has to find out that it
    // cannot be done before its first append.
    CheckConversions(f, kCases);

    // A rounding created predicated has no flag source to predicate on.
    lirtest::Ref<CGen4CPALUInstruction> rounding;
    // Created through the class itself and not from a CP description, with execution size 8,
    // predication on and no flag operand set afterwards. This is an ASSERT because the lines below
    // dereference rounding, which a failed Create may leave unset.
    ASSERT_EQ(CGen4CPALUInstruction::Create(gfxtest::KernelFamily(7), GEN4_CPIL_OPCODE_FRNDU, 8, 1,
                                            true, rounding.out()),
              1u);
    f.Restart();
    EXPECT_EQ(rounding->Convert(*f.context), 2u);
    EXPECT_EQ(f.Count(), 0u);
}

// Covers the groups that need several EU instructions joined by the accumulator. A multiply-add is
// a mul into acc0 and an add of acc0 and the addend, with a mach to null between them in the
// integer forms. A full multiply is a mul into acc0, a mach into destination 0 and a mov of acc0
// into destination 1. The order cannot change, since the later instructions use what the earlier
// ones left in acc0.
TEST(CGen4CPALUConvert, SelectsMultiplyAddsAndFullMultiplies)
{
    ConversionFixture f;
    // The opcode decides what an immediate is, not its place in the description: 71 lists r4, r5
    // and 2.0f but multiplies r4 by 2.0f and adds r5, while 72 lists the same shape and adds its
    // immediate to r4 times r5. In the predicated rows the mul into acc0 stays unpredicated and
    // the writes to the real destinations carry the flag. Sat(1) names destination 1, so saturate
    // lands on the closing mov and not on the mach.
    const std::vector<Case> kCases = {
        {"a select on f0.1 wwww, inverted, keeps its source order",
         CP(84).Dst(R(10)).Src(R(4)).Src(R(5)).FlagSrc(F(1).Swizzle("w")).Inverse(),
         1,
         {"(-f0.1.w ) sel (8) r10.0.xyzw:d r4.0<4>.xyzw:d r5.0<4>.xyzw:d { Align16 }"}},
        {"a select of an immediate into a message register keeps its predicate",
         CP(77).Dst(R(10)).Src(R(4)).Imm(2.0f).FlagSrc(F(0)).MrfDst(6),
         1,
         {"(+f0.0.xyzw ) sel (8) m6.0.xyzw:f r4.0<4>.xyzw:f 0x40000000:f { Align16 }"}},
        {"a float multiply-add: saturate and predicate on the add only",
         CP(80)
             .Dst(R(10))
             .Src(R(4))
             .Src(R(5))
             .Src(R(6).Vector(0))
             .Neg(2)
             .Abs(0)
             .Sat()
             .FlagSrc(F(0)),
         1,
         {"mul (8) acc0.0.xyzw:f (abs)r4.0<4>.xyzw:f r5.0<4>.xyzw:f { Align16 }",
          "(+f0.0.xyzw ) add.sat (8) r10.0.xyzw:f acc0.0<4>.xyzw:f -r6.0<0>.xyzw:f { Align16 }"}},
        {"an integer multiply-add with the mach",
         CP(81).Dst(R(10)).Src(R(4).Vector(0)).Src(R(5)).Src(R(6)),
         1,
         {"mul (8) acc0.0.xyzw:d r4.0<0>.xyzw:d r5.0<4>.xyzw:d { Align16 }",
          "mach (8) null.0:d r4.0<0>.xyzw:d r5.0<4>.xyzw:d { Align16 }",
          "add (8) r10.0.xyzw:d acc0.0<4>.xyzw:d r6.0<4>.xyzw:d { Align16 }"}},
        {"a predicated multiply-add into a message register keeps its predicate",
         CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(6)).FlagSrc(F(1)).MrfDst(6),
         1,
         {"mul (8) acc0.0.xyzw:f r4.0<4>.xyzw:f r5.0<4>.xyzw:f { Align16 }",
          "(+f0.1.xyzw ) add (8) m6.0.xyzw:f acc0.0<4>.xyzw:f r6.0<4>.xyzw:f { Align16 }"}},
        {"two immediates, one in each instruction",
         CP(70).Dst(R(10)).Src(R(4)).Imm(3u).Imm(4u),
         1,
         {"mul (8) acc0.0.xyzw:ud r4.0<4>.xyzw:ud 0x00000003:ud { Align16 }",
          "mach (8) null.0:ud r4.0<4>.xyzw:ud 0x00000003:ud { Align16 }",
          "add (8) r10.0.xyzw:ud acc0.0<4>.xyzw:ud 0x00000004:ud { Align16 }"}},
        {"an immediate multiplier and a register addend",
         CP(71).Dst(R(10)).Src(R(4)).Src(R(5)).Imm(2.0f),
         1,
         {"mul (8) acc0.0.xyzw:f r4.0<4>.xyzw:f 0x40000000:f { Align16 }",
          "add (8) r10.0.xyzw:f acc0.0<4>.xyzw:f r5.0<4>.xyzw:f { Align16 }"}},
        {"a register multiplier and an immediate addend",
         CP(72).Dst(R(10)).Src(R(4)).Src(R(5)).Imm(4.0f),
         1,
         {"mul (8) acc0.0.xyzw:f r4.0<4>.xyzw:f r5.0<4>.xyzw:f { Align16 }",
          "add (8) r10.0.xyzw:f acc0.0<4>.xyzw:f 0x40800000:f { Align16 }"}},
        {"immediate forms refuse sixteen channels",
         CP(68, 16).Dst(R(10)).Src(R(4)).Imm(1.0f).Imm(2.0f),
         2,
         {}},
        {"the register form converts them",
         CP(80, 16).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(6)),
         1,
         {"mul (16) acc0.0.xyzw:f r4.0<4>.xyzw:f r5.0<4>.xyzw:f { Align16 }",
          "add (16) r10.0.xyzw:f acc0.0<4>.xyzw:f r6.0<4>.xyzw:f { Align16 }"}},
        {"the full multiply: predicate on the mach and the move",
         CP(60).Dst(R(10)).Dst(R(11)).Src(R(4).Swizzle("wzyx")).Src(R(5)).FlagSrc(F(0)).Sat(1),
         1,
         {"mul (8) acc0.0.xyzw:d r4.0<4>.wzyx:d r5.0<4>.xyzw:d { Align16 }",
          "(+f0.0.xyzw ) mach (8) r10.0.xyzw:d r4.0<4>.wzyx:d r5.0<4>.xyzw:d { Align16 }",
          "(+f0.0.xyzw ) mov.sat (8) r11.0.xyzw:d acc0.0<4>.xyzw:d { Align16 }"}},
        {"the full multiply by an immediate ignores the message register",
         CP(37).Dst(R(10)).Dst(R(11)).Src(R(4)).Imm(5u).MrfDst(6, 7),
         1,
         {"mul (8) acc0.0.xyzw:ud r4.0<4>.xyzw:ud 0x00000005:ud { Align16 }",
          "mach (8) r10.0.xyzw:ud r4.0<4>.xyzw:ud 0x00000005:ud { Align16 }",
          "mov (8) r11.0.xyzw:ud acc0.0<4>.xyzw:ud { Align16 }"}},
        {"two previous values",
         CP(61, 4)
             .Dst(R(10).Mask("x"))
             .Dst(R(12).Mask("y"))
             .Src(R(4))
             .Src(R(5))
             .PredSrc(R(20).Mask("yzw"))
             .PredSrc(R(30).Mask("xzw")),
         1,
         {"mov (4) r10.0.yzw:ud r20.0<4>.xyzw:ud { Align16 }",
          "mov (4) r12.0.xzw:ud r30.0<4>.xyzw:ud { Align16 }",
          "mul (4) acc0.0.xyzw:ud r4.0<4>.xyzw:ud r5.0<4>.xyzw:ud { Align16 }",
          "mach (4) r10.0.x:ud r4.0<4>.xyzw:ud r5.0<4>.xyzw:ud { Align16 }",
          "mov (4) r12.0.y:ud acc0.0<4>.xyzw:ud { Align16 }"}},
        {"every execution size is a full multiply's",
         CP(61, 16).Dst(R(10)).Dst(R(11)).Src(R(4)).Src(R(5)),
         1,
         {"mul (16) acc0.0.xyzw:ud r4.0<4>.xyzw:ud r5.0<4>.xyzw:ud { Align16 }",
          "mach (16) r10.0.xyzw:ud r4.0<4>.xyzw:ud r5.0<4>.xyzw:ud { Align16 }",
          "mov (16) r11.0.xyzw:ud acc0.0<4>.xyzw:ud { Align16 }"}},
    };
    // With two previous values both copies precede the mul: r20 fills r10.yzw and r30 fills
    // r12.xzw, then the mach writes r10.x and the mov writes r12.y. Selects and multiply-adds keep
    // their predicate on a message-register destination, unlike the plain add in the test above.
    CheckConversions(f, kCases);
}

TEST(CGen4CPALUConvert, HalfRegistersNoStreamAndNoEncoder)
{
    ConversionFixture f;
    // LIR register n now means half n & 1 of GRF n >> 1, the upper half starting at dword 4.
    // Sources are mapped like destinations: 4 becomes r2.0 and 9 becomes r4.4.
    f.context->halfRegisters = true;
    const std::vector<Case> kCases = {
        {"LIR register 7 is the upper half of r3",
         CP(53).Dst(R(7)).Src(R(4)).Src(R(9).Swizzle("x")),
         1,
         {"add (8) r3.4.xyzw:f r2.0<4>.xyzw:f r4.4<4>.xxxx:f { Align16 }"}},
    };
    CheckConversions(f, kCases);

    // Without a stream nothing is emitted, not even the partial-write copy.
    f.Restart();
    f.context->SetStream(nullptr);
    // With a stream this instruction takes two appends, the copy from r20 and the add, so it would
    // also show a refusal that comes only after the copy.
    EXPECT_EQ(f.Convert(CP(53).Dst(R(10).Mask("x")).Src(R(4)).Src(R(5)).PredSrc(R(20).Mask("yzw"))),
              2u);
    EXPECT_EQ(f.Count(), 0u);

    // A context of a family without an Align16 encoder.
    gfxtest::FakeGhalInterface wa;
    // wa is declared before bare, so it is destroyed after the context that was built from its
    // global data.
    gfxtest::CTestConversionContext bare(wa.GlobalData(), gfxtest::KernelFamily(7),
                                         gfxtest::KernelCapsOf(7));
    bare.Acquire();
    lirtest::Ref<CGen4LIRInstruction> add =
        lirtest::MakeOwned(CP(53).Dst(R(10)).Src(R(4)).Src(R(5)));
    EXPECT_EQ(add->Convert(bare), 2u);
}

// Makes the stream run out of room at each append of a form in turn and fails the allocation
// there. Convert has to answer 8 and stop, leaving the instructions appended so far in the stream.
TEST(CGen4CPALUConvert, SequencesStopAtTheFailingAppend)
{
    // Each form with the number of instructions it emits.
    const std::vector<std::pair<lirtest::Ins, unsigned int>> kForms = {
        {CP(53).Dst(R(10).Mask("x")).Src(R(4)).Src(R(5)).PredSrc(R(20).Mask("yzw")), 2},
        {CP(81).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(6)), 3},
        {CP(60).Dst(R(10).Mask("x")).Dst(R(11)).Src(R(4)).Src(R(5)).PredSrc(R(20).Mask("y")), 4},
    };
    // The counts follow from the sequences: copy and add make 2, mul, mach and add make 3, and
    // copy, mul, mach and mov make 4.
    for (const auto& form : kForms)
    {
        for (unsigned int k = 1; k <= form.second; ++k)
        {
            const std::string what =
                "opcode " + std::to_string(form.first.opcode) + " append " + std::to_string(k);
            gfxtest::ForEachAllocationFailure(
                [&](gfxtest::AllocFailurePoint& p)
                {
                    ConversionFixture f;
                    // Leaves k - 1 places below entry 256, where the stream has to allocate again.
                    // For opcode 81 and k = 3 it starts with 254 entries, so the mul and the mach
                    // still fit and the add is the append that needs memory.
                    f.Prefill(256 - (k - 1));
                    lirtest::Ref<CGen4LIRInstruction> in = f.Make(form.first);
                    // Armed after the fixture, the prefill and the instruction exist, so a failure
                    // can only hit Convert. Disarming comes before the checks, which may allocate
                    // for their own messages.
                    p.Arm();
                    const RETVAL result = in->Convert(*f.context);
                    // True means that an allocation was made to fail during Convert; otherwise the
                    // whole form must have been emitted.
                    if (p.Disarm())
                    {
                        EXPECT_EQ(result, 8u) << what;
                        EXPECT_EQ(f.Count(), 256u) << what;
                    }
                    else
                    {
                        EXPECT_EQ(result, 1u) << what;
                        // For opcode 53 and k = 2 this is 255 entries plus the copy and the add,
                        // 257.
                        EXPECT_EQ(f.Count(), 256 - (k - 1) + form.second) << what;
                    }
                });
        }
    }
}

// Calls an empty setter first and finds the call in the record, then converts and expects an empty
// record. Without the first half an empty record could also mean that nothing is ever recorded.
TEST(CGen4CPALUConvert, NoConverterAsksForTheLaterGenerationsFields)
{
    // The recording encoder sees the empty setters' calls, on family 7 and on the family-8
    // stand-in.
    for (unsigned int family : {7u, 8u})
    {
        ConversionFixture f(family);
        f.context->Align16Encoder()->SetFunctionControl(G4HDL::EU_MATHBOX_FUNCTION_EXP);
        EXPECT_EQ(f.context->emptySetterCalls, std::vector<std::string>{"FunctionControl 3"});
    }
    // None of these conversions makes one (the class serves families 3 to 7).
    ConversionFixture f;
    // A float multiply-add, a full multiply and a rounding that sets a flag. This f is not the
    // loop's fixture, so the setter calls made there are not in its record.
    for (const lirtest::Ins& d : {CP(80).Dst(R(10)).Src(R(4)).Src(R(5)).Src(R(6)),
                                  CP(60).Dst(R(10)).Dst(R(11)).Src(R(4)).Src(R(5)),
                                  CP(16).Dst(R(10)).Src(R(4)).FlagDst(F(0))})
    {
        // A refused conversion would leave the record empty too, so the result has to be checked
        // as well.
        EXPECT_EQ(f.Convert(d), 1u);
    }
    EXPECT_TRUE(f.context->emptySetterCalls.empty());
}
