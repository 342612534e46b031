// Tests of the channel-parallel comparison's Align16 EU code: the listings of the compares
// (compression by form, cmpn, the vector immediate, masks, swizzles, half registers), the flag
// pre-move, the infinity workaround, the forms that answer 2 with nothing emitted (contexts
// without an encoder or a stream among them); and the flags every compare writes on the EU
// interpreter for comparisons 1 to 6 over ordinary values, both zeros, infinities and NaN,
// with and without the workaround, against the comparison worked out here and the flags the
// LIR evaluator writes, in the components of the destination's mask.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using gfxtest::CheckConversions;
using gfxtest::ConversionFixture;
using gfxtest::ConversionStage;
using lirtest::CPCmp;
using lirtest::F;
using lirtest::Ins;
using lirtest::R;

namespace
{
// Checks what CGen4CPComparisonInstruction::Convert emits, first as text and then by what the
// emitted code computes. The listing tests compare whole instruction lines for given descriptions,
// including the four-step infinity workaround and the refusals that answer 2. The interpreter test
// runs the converted code and compares the destination flag with two independent answers, the one
// from Holds and the one from the LIR evaluator. A ConversionFixture collects the emitted code in
// a stream, and Restart has to come between conversions whose listings are checked separately.
typedef gfxtest::ConversionCase Case;

// Copies the bits with memcpy, which keeps the sign of zero and the infinity and NaN patterns and
// avoids the undefined behaviour of a pointer cast.
uint32_t B(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

float Fl(uint32_t u)
{
    float f = 0;
    std::memcpy(&f, &u, 4);
    return f;
}

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const uint32_t kFloats[8] = {B(1.5f), B(-2.0f), B(0.0f), B(-0.0f),
                             B(kInf), B(-kInf), B(kNaN), B(1.5f)};
// Several patterns change order with signedness: 0xFFFFFFFF is -1 as kD and the largest value as
// kUD. The 1 occurs twice for the same reason as 1.5 above.
const uint32_t kIntegers[8] = {0u, 1u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 7u, 0xFFFFFFF9u, 1u};

// Selects how the same 32 bits are read, both in Holds and in the choice of the value list.
enum EType
{
    kF,
    kD,
    kUD
};

// Works out the expected flag without using the code under test. Comparisons 1 to 6 mean greater,
// equal, greater or equal, less, not equal, and less or equal; callers stay within that range,
// since the default branch takes whatever is left.
bool Holds(uint32_t a, uint32_t b, EType type, unsigned int comparison, bool cmpn)
{
    if (type == kF)
    {
        const float x = Fl(a);
        const float y = Fl(b);
        // Only a NaN in the second operand makes cmpn true. A NaN in the first alone goes on to
        // the ordinary operators, where 'not equal' is the single one that holds.
        if (cmpn && std::isnan(y))
        {
            return true;
        }
        switch (comparison)
        {
        case 1:
            return x > y;
        case 2:
            return x == y;
        case 3:
            return x >= y;
        case 4:
            return x < y;
        case 5:
            return x != y;
        default:
            return x <= y;
        }
    }
    // Widening to 64 bits lets one switch serve both integer types. 0xFFFFFFFF becomes -1 for kD
    // and 4294967295 for kUD, so 'greater than 1' is false for the first and true for the second.
    const int64_t x = type == kD ? int64_t(int32_t(a)) : int64_t(a);
    const int64_t y = type == kD ? int64_t(int32_t(b)) : int64_t(b);
    switch (comparison)
    {
    case 1:
        return x > y;
    case 2:
        return x == y;
    case 3:
        return x >= y;
    case 4:
        return x < y;
    case 5:
        return x != y;
    default:
        return x <= y;
    }
}
} // namespace

TEST(CGen4CPComparisonConvert, Listings)
{
    ConversionFixture f(7, ConversionStage::Vertex);
    // An entry holds a description, the instruction, the expected result and the exact lines. The
    // destination flag number appears as f0.0 or f0.1, but its component mask leaves no trace in
    // the text, so the masks are only tested by running the code further down.
    const std::vector<Case> kCases = {
        {"a register compare in the second half: SecHalf",
         CPCmp(43, 1)
             .FlagDst(F(1).Mask("xy"))
             .Src(R(10).Swizzle("yxwz"))
             .Src(R(20))
             .Neg(1)
             .SecondHalf(),
         1,
         {"cmp.g.f0.1 (8) null.0:f r10.0<4>.yxwz:f -r20.0<4>.xyzw:f { Align16, SecHalf }"}},
        {"an immediate compare with the same flag: no compression",
         CPCmp(23, 2).FlagDst(F(0)).Src(R(10)).Imm(1.0f).SecondHalf(),
         1,
         {"cmp.z.f0.0 (8) null.0:f r10.0<4>.xyzw:f 0x3F800000:f { Align16 }"}},
        {"cmpn for 44, a replicated vector, NoMask",
         CPCmp(44, 3).FlagDst(F(0)).Src(R(10).Vector(4)).Src(R(20)).NoMask(),
         1,
         {"cmpn.ge.f0.0 (8) null.0:f r10.4<0>.xyzw:f r20.0<4>.xyzw:f { Align16, NoMask }"}},
        {"the vector immediate",
         CPCmp(24, 4).FlagDst(F(0)).Src(R(10)).Imm(0x00204030u),
         1,
         {"cmp.l.f0.0 (8) null.0:f r10.0<4>.xyzw:f 0x00204030:vf { Align16 }"}},
        {"signed and unsigned immediates",
         CPCmp(26, 6).FlagDst(F(0)).Src(R(10)).Imm(-3),
         1,
         {"cmp.le.f0.0 (8) null.0:d r10.0<4>.xyzw:d 0xFFFFFFFD:d { Align16 }"}},
        {"the unsigned compare",
         CPCmp(46, 5).FlagDst(F(0)).Src(R(10)).Src(R(20)),
         1,
         {"cmp.nz.f0.0 (8) null.0:ud r10.0<4>.xyzw:ud r20.0<4>.xyzw:ud { Align16 }"}},
        {"the predicate's flag is the other one: the pre-move first",
         CPCmp(45, 1).FlagDst(F(1).Mask("x")).Src(R(10)).Src(R(20)).PredFlagSrc(F(0).Mask("yzw")),
         1,
         {"mov (1) f0.1<1>:uw f0.0<0;1,0>:uw { Align1, NoMask }",
          "cmp.g.f0.1 (8) null.0:d r10.0<4>.xyzw:d r20.0<4>.xyzw:d { Align16 }"}},
        {"the predicate's flag is the destination's: no pre-move",
         CPCmp(27, 1).FlagDst(F(1).Mask("x")).Src(R(10)).Imm(3u).PredFlagSrc(F(1).Mask("yzw")),
         1,
         {"cmp.g.f0.1 (8) null.0:ud r10.0<4>.xyzw:ud 0x00000003:ud { Align16 }"}},
        {"comparison 7: 2, nothing", CPCmp(43, 7).FlagDst(F(0)).Src(R(10)).Src(R(20)), 2, {}},
        {"comparison 7 of an immediate compare: 2",
         CPCmp(23, 7).FlagDst(F(0)).Src(R(10)).Imm(1.0f),
         2,
         {}},
    };
    CheckConversions(f, kCases);
    // Half registers in a geometry context: register 21 is the upper half of r10.
    ConversionFixture g(7, ConversionStage::Geometry);
    // Raw registers count halves here: 21 is 2 * 10 + 1 and prints as r10.4, while 6 is 2 * 3 and
    // prints as r3.0.
    CheckConversions(g, {{"half registers",
                          CPCmp(43, 1, 4).FlagDst(F(0)).Src(R(21)).Src(R(6)),
                          1,
                          {"cmp.g.f0.0 (4) null.0:f r10.4<4>.xyzw:f r3.0<4>.xyzw:f { Align16 }"}}});
}

TEST(CGen4CPComparisonConvert, WorkaroundListings)
{
    ConversionFixture f(7, ConversionStage::Vertex);
    // Not equal and equal need opposite predicates in the later steps, so both are listed.
    for (unsigned int comparison : {5u, 2u})
    {
        f.Restart();
        lirtest::Ref<CGen4LIRInstruction> in = f.Make(
            CPCmp(43, comparison).FlagDst(F(1).Mask("xyz")).Src(R(10).Swizzle("y")).Src(R(20)));
        // The workaround is a property of the instruction object, so it has to be switched on
        // before Convert.
        static_cast<CGen4CPComparisonInstruction&>(*in).SetInfinityWorkaroundEnable(true);
        ASSERT_EQ(in->Convert(f.Target()), 1u);
        // Not equal: nz in steps 1 and 3, the and and step 3 where the flag is clear;
        // equal: z, and step 4 inverted. Source 0's swizzle is left out.
        const std::vector<std::string> ne = {
            "cmp.nz.f0.1 (8) null.0:ud r10.0<4>.xyzw:ud r20.0<4>.xyzw:ud { Align16 }",
            "(-f0.1.xyzw ) and (8) acc0.0.xyz:ud r10.0<4>.xyzw:ud 0x7FFFFFFF:ud { Align16 }",
            "(-f0.1.xyzw ) cmp.nz.f0.1 (8) null.0:ud acc0.0<4>.xyzw:ud 0x7F800000:ud { Align16 }",
            "(+f0.1.xyzw ) cmp.nz.f0.1 (8) null.0:f r10.0<4>.xyzw:f r20.0<4>.xyzw:f { Align16 }"};
        // Step 1 compares raw bits. Where they match, the sign is cleared and the rest compared
        // with 0x7F800000, so the flag stays set only for identical infinities: 0xFF800000 becomes
        // 0x7F800000 and matches. Step 4 runs the float compare in the channels whose flag is
        // clear, which leaves the infinity result alone and gives NaN and the two zeros their
        // float meaning.
        const std::vector<std::string> eq = {
            "cmp.z.f0.1 (8) null.0:ud r10.0<4>.xyzw:ud r20.0<4>.xyzw:ud { Align16 }",
            "(+f0.1.xyzw ) and (8) acc0.0.xyz:ud r10.0<4>.xyzw:ud 0x7FFFFFFF:ud { Align16 }",
            "(+f0.1.xyzw ) cmp.z.f0.1 (8) null.0:ud acc0.0<4>.xyzw:ud 0x7F800000:ud { Align16 }",
            "(-f0.1.xyzw ) cmp.z.f0.1 (8) null.0:f r10.0<4>.xyzw:f r20.0<4>.xyzw:f { Align16 }"};
        EXPECT_EQ(f.Lines(), comparison == 5 ? ne : eq);
    }
}

TEST(CGen4CPComparisonConvert, ContextsWithoutAnEncoderOrStreamGetNothing)
{
    // The third instruction would need a flag pre-move, so it also shows that the refusal comes
    // before that move is emitted.
    const std::vector<Ins> all = {
        CPCmp(43, 1).FlagDst(F(0)).Src(R(10)).Src(R(20)),
        CPCmp(23, 1).FlagDst(F(0)).Src(R(10)).Imm(1.0f),
        CPCmp(45, 1).FlagDst(F(1)).Src(R(10)).Src(R(20)).PredFlagSrc(F(0).Mask("yzw")),
    };
    ConversionFixture f(7, ConversionStage::Vertex);
    gfxtest::FakeGhalInterface wa;
    for (const unsigned int family : {8u, 9u})
    {
        gfxtest::CTestConversionContext bare(wa.GlobalData(), gfxtest::KernelFamily(family),
                                             gfxtest::KernelCapsOf(7));
        bare.Acquire();
        bare.SetStream(f.stream);
        // Confirms the precondition: without this check a context that did have an encoder would
        // make the loop test something else.
        ASSERT_EQ(bare.Align16Encoder(), nullptr);
        for (const Ins& d : all)
        {
            EXPECT_EQ(f.Make(d)->Convert(bare), 2u) << d.opcode;
        }
        // The stream is borrowed from the fixture, so it is detached before this context goes out
        // of scope.
        bare.SetStream(nullptr);
    }
    // The second half turns the situation round: the fixture's own context, which converts these
    // forms elsewhere, now has no stream.
    f.Target().SetStream(nullptr);
    for (const Ins& d : all)
    {
        EXPECT_EQ(f.Convert(d), 2u) << d.opcode;
    }
    f.Target().SetStream(f.stream);
    // Nothing restarts the stream in between, so one instruction emitted by any of the conversions
    // above would show in this count.
    EXPECT_EQ(f.Count(), 0u);
}

TEST(CGen4CPComparisonConvert, CompareFlagsOnTheInterpreter)
{
    struct SForm
    {
        unsigned int opcode;
        EType type;
        bool immediate;
        bool cmpn;
        bool workaround;
        const char* mask;
        const char* swizzle; // of source 1
    };
    // The partial masks and uneven swizzles make a mixed-up component visible. Immediate forms
    // leave the swizzle empty because they have no second register.
    const SForm kForms[] = {
        {43, kF, false, false, false, "xyzw", "xyzw"},
        {43, kF, false, false, true, "xyzw", "xyzw"},
        {43, kF, false, false, true, "xzw", "xyzw"},
        {43, kF, false, false, false, "yw", "wzyx"},
        {44, kF, false, true, false, "xyzw", "xyzw"},
        {45, kD, false, false, false, "xyzw", "yxwz"},
        {46, kUD, false, false, false, "xyz", "xyzw"},
        {23, kF, true, false, false, "xyzw", ""},
        {26, kD, true, false, false, "xyzw", ""},
        {27, kUD, true, false, false, "xw", ""},
    };
    ConversionFixture f(7, ConversionStage::Vertex);
    for (const SForm& form : kForms)
    {
        const uint32_t* values = form.type == kF ? kFloats : kIntegers;
        const uint32_t mask = lirtest::MaskOf(form.mask);
        for (unsigned int comparison = 1; comparison <= 6; ++comparison)
        {
            // The workaround is exercised only for the comparisons in which equality matters: 2,
            // 3, 5 and 6.
            if (form.workaround && (comparison == 1 || comparison == 4))
            {
                continue;
            }
            for (unsigned int shift = 0; shift < 8; ++shift)
            {
                SCOPED_TRACE(::testing::Message()
                             << "opcode " << form.opcode << " workaround " << form.workaround
                             << " mask " << form.mask << " comparison " << comparison << " shift "
                             << shift);
                std::vector<uint32_t> a(8), b(8);
                for (unsigned int c = 0; c < 8; ++c)
                {
                    a[c] = values[c];
                    // Rotating the second operand through eight shifts pairs each listed value
                    // with each other one and with itself.
                    b[c] = values[(c + shift) % 8];
                }
                // An immediate is shared by the eight channels, so here the shift picks one value
                // instead of rotating a register.
                const uint32_t immediate = values[shift];
                Ins d = CPCmp(form.opcode, comparison).FlagDst(F(1).Mask(form.mask)).Src(R(10));
                if (form.immediate)
                {
                    d.Imm(immediate);
                }
                else
                {
                    d.Src(R(20).Swizzle(form.swizzle));
                }
                f.Restart();
                lirtest::Ref<CGen4LIRInstruction> in = f.Make(d);
                ASSERT_NE(in.get(), nullptr);
                static_cast<CGen4CPComparisonInstruction&>(*in).SetInfinityWorkaroundEnable(
                    form.workaround);
                ASSERT_EQ(in->Convert(f.Target()), 1u);
                gfxtest::CEUInterpreter eu(7);
                eu.SetGRF<uint32_t>(10, 0, a);
                eu.SetGRF<uint32_t>(20, 0, b);
                ASSERT_TRUE(f.Run(eu)) << ::testing::PrintToString(f.Lines());
                const unsigned int selectors =
                    lirtest::SwizzleOf(form.immediate ? "xyzw" : form.swizzle);
                uint32_t expected = 0;
                uint32_t checked = 0;
                for (unsigned int c = 0; c < 8; ++c)
                {
                    // Channels 0 to 3 and 4 to 7 are two groups of x, y, z, w, so the low two bits
                    // of the channel select the mask bit. For mask yw the checked channels are 1,
                    // 3, 5 and 7, or 0xAA.
                    if (((mask >> (c & 3)) & 1) == 0)
                    {
                        continue;
                    }
                    checked |= 1u << c;
                    // The swizzle picks a component within the channel's own group of four. With
                    // wzyx, channel 5 has selector (0x1B >> 2) & 3 = 2 and reads b[4 + 2].
                    const uint32_t other = form.immediate
                                               ? immediate
                                               : b[(c & ~3u) + ((selectors >> (2 * (c & 3))) & 3)];
                    expected |= Holds(a[c], other, form.type, comparison, form.cmpn) ? 1u << c : 0;
                }
                // Flag bits outside the destination mask are left out, as no value is expected of
                // them.
                EXPECT_EQ(eu.Flag(1) & checked, expected) << ::testing::PrintToString(f.Lines());
                // The evaluator on the same registers.
                lirtest::BuiltGraph g{d};
                ASSERT_EQ(g.result, 1u);
                // The graph holds a second instruction built from the same description, so the
                // setting made on the converted one has to be repeated.
                static_cast<CGen4CPComparisonInstruction*>(g.list[0])->SetInfinityWorkaroundEnable(
                    form.workaround);
                lirtest::CLIREvaluator e(8);
                lirtest::CLIREvaluator::CRegister ra{}, rb{};
                for (unsigned int l = 0; l < 8; ++l)
                {
                    ra[l] = a[l];
                    rb[l] = b[l];
                }
                e.SetRegister(10, ra);
                e.SetRegister(20, rb);
                ASSERT_TRUE(e.Run(*g.graph)) << e.Error();
                EXPECT_EQ(e.Flag(1) & checked, expected);
            }
        }
    }
}
