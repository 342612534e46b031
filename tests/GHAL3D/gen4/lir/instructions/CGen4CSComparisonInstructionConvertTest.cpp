// Tests of the channel-serial comparison's EU code: the listings of the compares, the infinity
// workaround, the discards, kill-pixel forms and alpha tests, the forms that answer 2 with
// nothing emitted (a context without an encoder among them); and what the code computes on the
// EU interpreter: the flags of every compare for comparisons 1 to 6 over ordinary values, both
// zeros, infinities and NaN, with and without the workaround, at eight and sixteen channels,
// against the comparison worked out here and the LIR evaluator's flags; and the pixel-mask
// word each discard, kill and alpha test leaves, on core family 7 and, through the family-8
// conversion context, in word 14.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using gfxtest::CheckConversions;
using gfxtest::ConversionFixture;
using gfxtest::ConversionStage;
using lirtest::CSCmp;
using lirtest::F;
using lirtest::Ins;
using lirtest::R;

namespace
{
typedef gfxtest::ConversionCase Case;

// Copies the bytes instead of converting the value, so -0.0f stays 0x80000000 and differs from
// 0.0f, and 1.5f becomes 0x3FC00000. The registers are filled with these patterns.
uint32_t B(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// The inverse of B: Holds uses it to get back the float whose bits a lane carries, NaN and the
// sign of zero included.
float Fl(uint32_t u)
{
    float f = 0;
    std::memcpy(&f, &u, 4);
    return f;
}

// The tables below store these two as bits, because the equal and ordered compares treat them
// differently from ordinary numbers: NaN is unequal even to itself, while an infinity equals
// itself.
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The values compared: ordinary ones, both zeros, both infinities and NaN (floats), or the
// integer edges.
const uint32_t kFloats[8] = {B(1.5f), B(-2.0f), B(0.0f), B(-0.0f),
                             B(kInf), B(-kInf), B(kNaN), B(1.5f)};
// 1 stands at indices 1 and 7, as 1.5f stands at 0 and 7 among the floats, so equal operands also
// turn up at a shift other than zero. 0xFFFFFFFF against 1 tells the integer types apart: it is
// less when signed and greater when unsigned.
const uint32_t kIntegers[8] = {0u, 1u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 7u, 0xFFFFFFF9u, 1u};

// How the 32 bits of an operand are read. The tests also choose the value table by it: kF takes
// kFloats, the two integer types take kIntegers.
enum EType
{
    kF,
    kD,
    kUD
};

// Whether a `comparison` b holds, as a shader means it; cmpn: also where b is a NaN.
bool Holds(uint32_t a, uint32_t b, EType type, unsigned int comparison, bool cmpn = false)
{
    if (type == kF)
    {
        const float x = Fl(a);
        const float y = Fl(b);
        // Only a NaN in b forces the answer; a NaN in a alone still goes through the switch. With
        // comparison 3, 1.5 against NaN holds under cmpn, while NaN against 1.5 does not.
        if (cmpn && std::isnan(y))
        {
            return true;
        }
        // The C++ operators supply the shader rules here: with a NaN on either side only != is
        // true, and 0.0 equals -0.0. The default serves comparison 6, so a caller must stay within
        // 1 to 6; 7 would silently be worked out as less or equal.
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
    // and 4294967295 for kUD, so "greater than 1" is false for the first and true for the second.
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

// Channel c's values in run `shift`: every pair of the eight values over the eight shifts (the
// second half of a sixteen-channel run one shift further on).
uint32_t A(const uint32_t* values, unsigned int c)
{
    // Source 0 does not depend on the shift, and channels 8 to 15 repeat channels 0 to 7: channel
    // 9 holds values[1]. Only source 1 moves from run to run.
    return values[c % 8];
}
uint32_t Bv(const uint32_t* values, unsigned int c, unsigned int shift)
{
    // The c / 8 term makes the two halves of a sixteen-channel run compare different pairs. At
    // shift 2, channel 1 gets values[3] and channel 9 gets values[(9 + 2 + 1) % 8], which is
    // values[4], so a compare that used the first half's data twice would give wrong flags.
    return values[(c + shift + c / 8) % 8];
}

// Builds the lanes of the r-th register of an operand: r = 1 covers channels 8 to 15. `second`
// picks Bv for source 1 over A for source 0, and the shift matters only then.
std::vector<uint32_t> Register(const uint32_t* values, unsigned int r, unsigned int shift,
                               bool second)
{
    std::vector<uint32_t> lanes(8);
    for (unsigned int l = 0; l < 8; ++l)
    {
        const unsigned int c = 8 * r + l;
        lanes[l] = second ? Bv(values, c, shift) : A(values, c);
    }
    return lanes;
}
} // namespace

TEST(CGen4CSComparisonConvert, CompareListings)
{
    ConversionFixture f(7, ConversionStage::Pixel);
    // Each row holds a title, the instruction, the answer expected of Convert and the exact lines
    // expected. CSCmp takes the opcode, the comparison and the channel count, eight when left out.
    // Comparisons 1 to 6 come out as g, z, ge, l, nz and le; the opcode settles the type, cmp
    // against cmpn, and whether source 1 is an immediate. Rows that answer 2 must list no lines.
    const std::vector<Case> kCases = {
        {"a SIMD16 register compare is one compressed cmp",
         CSCmp(38, 1, 16).FlagDst(F(1)).Src(R(10, 2)).Src(R(20, 2)),
         1,
         {"cmp.g.f0.1 (16) null.0<1>:f r10.0<8;8,1>:f r20.0<8;8,1>:f { Align1, Compr }"}},
        {"SIMD8, negate and absolute, a replicated scalar of component 3, NoMask",
         CSCmp(40, 4).FlagDst(F(0)).Src(R(10)).Src(R(20).Scalar(3)).Neg(0).Abs(1).NoMask(),
         1,
         {"cmp.l.f0.0 (8) null.0<1>:d -r10.0<8;8,1>:d (abs)r20.3<0;1,0>:d { Align1, NoMask }"}},
        {"cmpn for 39",
         CSCmp(39, 3).FlagDst(F(0)).Src(R(10)).Src(R(20)),
         1,
         {"cmpn.ge.f0.0 (8) null.0<1>:f r10.0<8;8,1>:f r20.0<8;8,1>:f { Align1 }"}},
        {"an immediate compare: cmp for 24",
         CSCmp(24, 2).FlagDst(F(1)).Src(R(10)).Imm(2.0f),
         1,
         {"cmp.z.f0.1 (8) null.0<1>:f r10.0<8;8,1>:f 0x40000000:f { Align1 }"}},
        {"cmpn for 25, NoCMask",
         CSCmp(25, 6).FlagDst(F(0)).Src(R(10)).Imm(2.0f).NoCMask(),
         1,
         {"cmpn.le.f0.0 (8) null.0<1>:f r10.0<8;8,1>:f 0x40000000:f { Align1, NoCMask }"}},
        {"an unsigned immediate compare",
         CSCmp(27, 5, 16).FlagDst(F(0)).Src(R(10, 2)).Imm(7u),
         1,
         {"cmp.nz.f0.0 (16) null.0<1>:ud r10.0<8;8,1>:ud 0x00000007:ud { Align1, Compr }"}},
        {"four channels: 2, nothing", CSCmp(38, 1, 4).FlagDst(F(0)).Src(R(10)).Src(R(20)), 2, {}},
        {"comparison 7: 2, nothing", CSCmp(41, 7).FlagDst(F(0)).Src(R(10)).Src(R(20)), 2, {}},
        {"comparison 7 of an immediate compare: 2",
         CSCmp(26, 7).FlagDst(F(0)).Src(R(10)).Imm(1),
         2,
         {}},
    };
    CheckConversions(f, kCases);
}

TEST(CGen4CSComparisonConvert, WorkaroundAndDiscardListings)
{
    ConversionFixture f(7, ConversionStage::Pixel);
    // A discard's flag marks the pixels that stay, so the condition is reversed: less becomes ge.
    // The flag is preset because channels that do not run leave their bits alone; starting at
    // 0xFFFF, they stay 1 and the final and spares those pixels. Greater on floats cannot simply
    // become le, since a NaN fails both and would be discarded. It compares with g on a flag of
    // 0x0000 and then inverts the word, which again leaves idle channels at 1. Equal can use nz
    // directly, as nz holds for NaN.
    const std::vector<Case> kCases = {
        {"not equal with the workaround: five, the last a SIMD1 not of the flag word",
         CSCmp(38, 5, 16).FlagDst(F(1)).Src(R(10, 2)).Src(R(20, 2)),
         1,
         {"cmp.z.f0.1 (16) null.0<1>:ud r10.0<8;8,1>:ud r20.0<8;8,1>:ud { Align1, Compr }",
          "(+f0.1.xyzw ) and (16) acc0.0<1>:ud r10.0<8;8,1>:ud 0x7FFFFFFF:ud { Align1, Compr }",
          "(+f0.1.xyzw ) cmp.z.f0.1 (16) null.0<1>:ud acc0.0<8;8,1>:ud 0x7F800000:ud { Align1, "
          "Compr }",
          "(-f0.1.xyzw ) cmp.z.f0.1 (16) null.0<1>:f r10.0<8;8,1>:f r20.0<8;8,1>:f { Align1, Compr "
          "}",
          "not (1) f0.1<1>:uw f0.1<0;1,0>:uw { Align1, NoMask }"}},
        {"a float discard of greater: g on the cleared flag, its not, then the mask word",
         CSCmp(42, 1, 16).FlagDst(F(1)).Src(R(10, 2)).Src(R(20, 2)).Src(R(2)),
         1,
         {"mov (1) f0.1<1>:uw 0x0000:uw { Align1, NoMask }",
          "cmp.g.f0.1 (16) null.0<1>:f r10.0<8;8,1>:f r20.0<8;8,1>:f { Align1, Compr }",
          "not (1) f0.1<1>:uw f0.1<0;1,0>:uw { Align1, NoMask }",
          "and (1) r2.0<1>:uw f0.1<0;1,0>:uw r2.0<0;1,0>:uw { Align1, NoMask }"}},
        {"a float discard of equal: nz on the preset flag, then the mask word",
         CSCmp(45, 2).FlagDst(F(0)).Src(R(10)).Src(R(2)).Imm(1.0f),
         1,
         {"mov (1) f0.0<1>:uw 0xFFFF:uw { Align1, NoMask }",
          "cmp.nz.f0.0 (8) null.0<1>:f r10.0<8;8,1>:f 0x3F800000:f { Align1 }",
          "and (1) r2.0<1>:uw f0.0<0;1,0>:uw r2.0<0;1,0>:uw { Align1, NoMask }"}},
        {"a signed discard of not equal: z",
         CSCmp(43, 5).FlagDst(F(0)).Src(R(10)).Src(R(20)).Src(R(2)),
         1,
         {"mov (1) f0.0<1>:uw 0xFFFF:uw { Align1, NoMask }",
          "cmp.z.f0.0 (8) null.0<1>:d r10.0<8;8,1>:d r20.0<8;8,1>:d { Align1 }",
          "and (1) r2.0<1>:uw f0.0<0;1,0>:uw r2.0<0;1,0>:uw { Align1, NoMask }"}},
        {"an immediate discard of less: ge",
         CSCmp(47, 4).FlagDst(F(0)).Src(R(10)).Src(R(2)).Imm(9u),
         1,
         {"mov (1) f0.0<1>:uw 0xFFFF:uw { Align1, NoMask }",
          "cmp.ge.f0.0 (8) null.0<1>:ud r10.0<8;8,1>:ud 0x00000009:ud { Align1 }",
          "and (1) r2.0<1>:uw f0.0<0;1,0>:uw r2.0<0;1,0>:uw { Align1, NoMask }"}},
        {"a discard of comparison 7: 2",
         CSCmp(42, 7).FlagDst(F(0)).Src(R(10)).Src(R(20)).Src(R(2)),
         2,
         {}},
        {"a discard of four channels: 2",
         CSCmp(45, 1, 4).FlagDst(F(0)).Src(R(10)).Src(R(2)).Imm(1.0f),
         2,
         {}},
        {"kill from a keep mask, first half",
         CSCmp(48, 0).Src(R(2)).Src(R(3)),
         1,
         {"or (1) r3.0<1>:uw r3.0<0;1,0>:uw 0xFF00:uw { Align1, NoMask }",
          "and (1) r2.0<1>:uw r2.0<0;1,0>:uw r3.0<0;1,0>:uw { Align1, NoMask }"}},
        {"kill from a keep mask, second half",
         CSCmp(48, 0).Src(R(2)).Src(R(3)).SecondHalf(),
         1,
         {"shl (1) r3.0<1>:uw r3.0<0;1,0>:uw 0x0008:uw { Align1, NoMask }",
          "or (1) r3.0<1>:uw r3.0<0;1,0>:uw 0x00FF:uw { Align1, NoMask }",
          "and (1) r2.0<1>:uw r2.0<0;1,0>:uw r3.0<0;1,0>:uw { Align1, NoMask }"}},
        {"kill from a predicate",
         CSCmp(49, 0).FlagSrc(F(0)).FlagSrc(F(1)).Dst(R(5)).Src(R(2)),
         1,
         {"not (1) r5.0<1>:uw f0.1<0;1,0>:uw { Align1, NoMask }",
          "or (1) r5.0<1>:uw f0.0<0;1,0>:uw r5.0<0;1,0>:uw { Align1, NoMask }",
          "and (1) r2.0<1>:uw r5.0<0;1,0>:uw r2.0<0;1,0>:uw { Align1, NoMask }"}},
        {"kill from an inverted predicate",
         CSCmp(49, 0).FlagSrc(F(0)).FlagSrc(F(1)).Dst(R(5)).Src(R(2)).Inverse(),
         1,
         {"mov (1) r5.0<1>:uw f0.1<0;1,0>:uw { Align1, NoMask }",
          "or (1) r5.0<1>:uw f0.0<0;1,0>:uw r5.0<0;1,0>:uw { Align1, NoMask }",
          "and (1) r2.0<1>:uw r5.0<0;1,0>:uw r2.0<0;1,0>:uw { Align1, NoMask }"}},
        {"kill all",
         CSCmp(50, 0).Src(R(2)),
         1,
         {"mov (1) r2.0<1>:uw 0x0000:uw { Align1, NoMask }"}},
        {"an unsigned alpha test of greater at SIMD8: g, uncompressed",
         CSCmp(51, 1).FlagDst(F(0)).Src(R(10)).Src(R(12)).Src(R(2)),
         1,
         {"mov (1) f0.0<1>:uw 0xFFFF:uw { Align1, NoMask }",
          "cmp.g.f0.0 (8) null.0<1>:ud r10.0<8;8,1>:ud r12.3<0;1,0>:ud { Align1 }",
          "and (1) r2.0<1>:uw f0.0<0;1,0>:uw r2.0<0;1,0>:uw { Align1, NoMask }"}},
        {"a float alpha test at SIMD8: one compressed SIMD16 compare",
         CSCmp(52, 1).FlagDst(F(1)).Src(R(10)).Src(R(12)).Src(R(2)),
         1,
         {"mov (1) f0.1<1>:uw 0xFFFF:uw { Align1, NoMask }",
          "cmp.g.f0.1 (16) null.0<1>:f r10.0<8;8,1>:f r12.3<0;1,0>:f { Align1, Compr }",
          "and (1) r2.0<1>:uw f0.1<0;1,0>:uw r2.0<0;1,0>:uw { Align1, NoMask }"}},
        {"a float alpha test of comparison 7: 2",
         CSCmp(52, 7).FlagDst(F(0)).Src(R(10)).Src(R(12)).Src(R(2)),
         2,
         {}},
    };
    // The loop is written out here because the workaround has to be switched on in the instruction
    // object between Make and Convert.
    for (const Case& c : kCases)
    {
        // The expected lines are compared as a whole, so each case must start from an empty
        // listing.
        f.Restart();
        lirtest::Ref<CGen4LIRInstruction> in = f.Make(c.d);
        ASSERT_NE(in.get(), nullptr) << c.what;
        // The one opcode 38 row is the not-equal compare. The switch makes it expand to integer
        // equality, sign removal, a test for infinity, a float compare of the remaining channels
        // and a final not; the discards and kills are converted without it.
        if (c.d.opcode == 38)
        {
            static_cast<CGen4CSComparisonInstruction&>(*in).SetInfinityWorkaroundEnable(true);
        }
        EXPECT_EQ(in->Convert(f.Target()), c.result) << c.what;
        EXPECT_EQ(f.Lines(), c.lines) << c.what;
    }
}

TEST(CGen4CSComparisonConvert, EqualWithTheWorkaroundIsFourInstructions)
{
    ConversionFixture f(7, ConversionStage::Pixel);
    // Source 0 is component 2 of r10 replicated to all eight channels, so the integer and, which
    // also reads it, writes that one value to every channel it is enabled for.
    lirtest::Ref<CGen4LIRInstruction> in =
        f.Make(CSCmp(38, 2).FlagDst(F(0)).Src(R(10).Scalar(2)).Src(R(20)));
    static_cast<CGen4CSComparisonInstruction&>(*in).SetInfinityWorkaroundEnable(true);
    ASSERT_EQ(in->Convert(f.Target()), 1u);
    // The accumulator is read with the default region although source 0 is a scalar: the and
    // writes it only where the flag is set, which need not include channel 0.
    EXPECT_EQ(f.Lines(),
              (std::vector<std::string>{
                  "cmp.z.f0.0 (8) null.0<1>:ud r10.2<0;1,0>:ud r20.0<8;8,1>:ud { Align1 }",
                  "(+f0.0.xyzw ) and (8) acc0.0<1>:ud r10.2<0;1,0>:ud 0x7FFFFFFF:ud { Align1 }",
                  "(+f0.0.xyzw ) cmp.z.f0.0 (8) null.0<1>:ud acc0.0<8;8,1>:ud 0x7F800000:ud { "
                  "Align1 }",
                  "(-f0.0.xyzw ) cmp.z.f0.0 (8) null.0<1>:f r10.2<0;1,0>:f r20.0<8;8,1>:f { Align1 "
                  "}"}));
    // After the first three steps the flag marks exactly the channels holding the same
    // infinity as the scalar, channel 0 (which differs) included.
    gfxtest::CEUInterpreter eu(7);
    // Load takes the instructions just listed, so the flags checked below come from the same code
    // as the text above.
    ASSERT_TRUE(eu.Load(gfxtest::Instructions(*f.stream))) << eu.Error();
    // Only component 2 is read by the scalar region. The two zeros before it differ from infinity,
    // so reading component 0 or 1 by mistake would change the flags.
    eu.SetGRF<float>(10, 0, {0.0f, 0.0f, kInf});
    // Channels 1, 2, 5 and 7 hold the scalar's +infinity, giving 0x02 + 0x04 + 0x20 + 0x80 = 0xA6.
    // Channel 4 holds -infinity, whose sign bit already makes the integer compare of the first
    // step fail.
    eu.SetGRF<float>(20, 0, {1.0f, kInf, kInf, 2.0f, -kInf, kInf, kNaN, kInf});
    // Fills the accumulator with a pattern that is not infinity. The and skips channel 0, so that
    // lane keeps 0x12345678; if the third instruction read lane 0 for every channel, it would
    // clear the flags of channels 1, 2, 5 and 7.
    eu.SetARF<uint32_t>(0x20, 0, std::vector<uint32_t>(8, 0x12345678u));
    // Stops after the third of the four instructions, where the step limit is the expected
    // outcome, to see the flag before the float compare touches it.
    ASSERT_EQ(eu.Run(3), gfxtest::EU_RUN_STEP_LIMIT) << eu.Error();
    EXPECT_EQ(eu.Flag(0) & 0xFF, 0xA6u);
    // The last instruction runs only where the flag is clear, on channels 0, 3, 4 and 6. 1.0, 2.0,
    // -infinity and NaN all differ from +infinity as floats, so the flag stays 0xA6.
    ASSERT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(eu.Flag(0) & 0xFF, 0xA6u);
}

TEST(CGen4CSComparisonConvert, ContextsWithoutAnEncoderOrStreamGetNothing)
{
    // The real pixel context of family 8 has no Align1 encoder; a context without a stream
    // cannot take code. Every converter answers 2 before emitting.
    const std::vector<Ins> all = {
        CSCmp(38, 1).FlagDst(F(0)).Src(R(10)).Src(R(20)),
        CSCmp(24, 1).FlagDst(F(0)).Src(R(10)).Imm(1.0f),
        CSCmp(42, 1).FlagDst(F(0)).Src(R(10)).Src(R(20)).Src(R(2)),
        CSCmp(45, 1).FlagDst(F(0)).Src(R(10)).Src(R(2)).Imm(1.0f),
        CSCmp(48, 0).Src(R(2)).Src(R(3)),
        CSCmp(49, 0).FlagSrc(F(0)).FlagSrc(F(1)).Dst(R(5)).Src(R(2)),
        CSCmp(50, 0).Src(R(2)),
        CSCmp(51, 1).FlagDst(F(0)).Src(R(10)).Src(R(12)).Src(R(2)),
        CSCmp(52, 1).FlagDst(F(0)).Src(R(10)).Src(R(12)).Src(R(2)),
    };
    // Supplies both the instructions and the stream for the two halves of the test: first contexts
    // with a stream but no encoder, then this family 7 context with its stream taken away.
    ConversionFixture f(7, ConversionStage::Pixel);
    gfxtest::FakeGhalInterface wa;
    for (const unsigned int family : {8u, 9u})
    {
        // A context of the family that never made its encoders, with a stream to append to.
        gfxtest::CTestConversionContext bare(wa.GlobalData(), gfxtest::KernelFamily(family),
                                             gfxtest::KernelCapsOf(7));
        bare.Acquire();
        bare.SetStream(f.stream);
        // Makes sure the missing encoder is what the loop below meets; with an encoder present the
        // answers of 2 would prove something else.
        ASSERT_EQ(bare.Align1Encoder(), nullptr);
        for (const Ins& d : all)
        {
            SCOPED_TRACE(d.opcode);
            // Converts into `bare`, not into the fixture's own target, though the instruction is
            // made by the fixture.
            EXPECT_EQ(f.Make(d)->Convert(bare), 2u);
        }
        // The stream is only lent by the fixture, which goes on using it, so it is detached before
        // `bare` goes out of scope.
        bare.SetStream(nullptr);
    }
    // The other half: this context can encode for family 7, as the listing tests show, so here the
    // missing stream alone must lead to the answer 2.
    f.Target().SetStream(nullptr);
    for (const Ins& d : all)
    {
        EXPECT_EQ(f.Convert(d), 2u) << d.opcode;
    }
    // The stream comes back before the count. The bare contexts appended to this same stream, so
    // zero also shows that no converter emitted part of its code before answering 2.
    f.Target().SetStream(f.stream);
    EXPECT_EQ(f.Count(), 0u);
}

namespace
{
// One kind of compare for the interpreter test. The fields steer both sides: opcode, immediate,
// workaround and scalar shape the instruction, while type and cmpn tell Holds what to expect, so
// they have to agree with the opcode.
struct SCompareForm
{
    unsigned int opcode;
    EType type;
    bool immediate;
    bool cmpn;
    bool workaround;
    bool scalar; // source 1 a replicated scalar of component 5
};

// Registers by number, each its eight lanes.
typedef std::vector<std::pair<unsigned int, std::vector<uint32_t>>> CPlaced;

// Writes whole registers as raw bits. EvaluatorFlags reads the same list, so the EU code and the
// LIR evaluator start from identical operands.
void Place(gfxtest::CEUInterpreter& eu, const CPlaced& placed)
{
    for (const auto& p : placed)
    {
        eu.SetGRF<uint32_t>(p.first, 0, p.second);
    }
}

// The flags the LIR evaluator writes for the instruction, from the same registers.
uint32_t EvaluatorFlags(const Ins& d, unsigned int n, uint32_t running, const CPlaced& placed,
                        bool workaround)
{
    lirtest::BuiltGraph b{d};
    // EXPECT with an explicit return is used because gtest's ASSERT macros need a void function.
    // The 0 returned on failure only lets the caller go on; the failure is already recorded.
    EXPECT_EQ(b.result, 1u);
    if (b.result != 1u)
    {
        return 0;
    }
    if (workaround)
    {
        // The graph builds its own instruction from the description, so the workaround set on the
        // caller's converted instruction does not reach it and has to be set again here.
        static_cast<CGen4CSComparisonInstruction*>(b.list[0])->SetInfinityWorkaroundEnable(true);
    }
    lirtest::CLIREvaluator e(n);
    e.SetExecutionMask(running);
    for (const auto& p : placed)
    {
        lirtest::CLIREvaluator::CRegister lanes{};
        for (unsigned int l = 0; l < 8; ++l)
        {
            lanes[l] = p.second[l];
        }
        e.SetRegister(p.first, lanes);
    }
    EXPECT_TRUE(e.Run(*b.graph)) << e.Error();
    // Flag 1 is read because the caller builds every compare with F(1) as its destination.
    return e.Flag(1);
}
} // namespace

TEST(CGen4CSComparisonConvert, CompareFlagsOnTheInterpreter)
{
    // Immediate forms leave the scalar column false, as they have no second register to replicate.
    // The workaround appears only with opcode 38, once with a full register and once with a scalar
    // as source 1.
    const SCompareForm kForms[] = {
        {38, kF, false, false, false, false},  {38, kF, false, false, true, false},
        {38, kF, false, false, true, true},    {38, kF, false, false, false, true},
        {39, kF, false, true, false, false},   {40, kD, false, false, false, false},
        {41, kUD, false, false, false, false}, {24, kF, true, false, false, false},
        {25, kF, true, true, false, false},    {26, kD, true, false, false, false},
        {27, kUD, true, false, false, false},
    };
    ConversionFixture f(7, ConversionStage::Pixel);
    for (const SCompareForm& form : kForms)
    {
        const uint32_t* values = form.type == kF ? kFloats : kIntegers;
        for (unsigned int n : {8u, 16u})
        {
            const unsigned int regs = n / 8;
            // Channel 0 off in some runs: the workaround's last step must still complement
            // the whole flag word.
            for (uint32_t dispatch : {0xFFFFu, 0xFF7Eu})
            {
                for (unsigned int comparison = 1; comparison <= 6; ++comparison)
                {
                    // The workaround serves equal, not equal, greater or equal and less or
                    // equal only (its creator sets it for no other).
                    if (form.workaround && (comparison == 1 || comparison == 4))
                    {
                        continue;
                    }
                    // Eight shifts over eight channels pair every value with every other and with
                    // itself, so each comparison meets NaN against NaN, 0.0 against -0.0 and
                    // infinity against infinity.
                    for (unsigned int shift = 0; shift < 8; ++shift)
                    {
                        SCOPED_TRACE(::testing::Message()
                                     << "opcode " << form.opcode << " workaround "
                                     << form.workaround << " scalar " << form.scalar << " n " << n
                                     << " dispatch " << dispatch << " comparison " << comparison
                                     << " shift " << shift);
                        Ins d = CSCmp(form.opcode, comparison, n).FlagDst(F(1)).Src(R(10, regs));
                        CPlaced placed;
                        for (unsigned int r = 0; r < regs; ++r)
                        {
                            placed.push_back({10 + r, Register(values, r, shift, false)});
                        }
                        // An immediate is the same for all channels, so the shift picks it
                        // directly: over the eight runs each table value serves once as source 1
                        // against all of source 0.
                        const uint32_t immediate = values[shift];
                        if (form.immediate)
                        {
                            d.Imm(immediate);
                        }
                        else
                        {
                            d.Src(form.scalar ? R(20, regs).Scalar(5) : R(20, regs));
                            // A scalar needs only r20, and its component 5 is values[(5 + shift) %
                            // 8]; at shift 7 that is values[4], +infinity. The registers of source
                            // 0 were placed first, so source 1 begins at placed[regs], which the
                            // expected values below rely on.
                            for (unsigned int r = 0; r < (form.scalar ? 1 : regs); ++r)
                            {
                                placed.push_back({20 + r, Register(values, r, shift, true)});
                            }
                        }
                        f.Restart();
                        lirtest::Ref<CGen4LIRInstruction> in = f.Make(d);
                        ASSERT_NE(in.get(), nullptr);
                        static_cast<CGen4CSComparisonInstruction&>(*in).SetInfinityWorkaroundEnable(
                            form.workaround);
                        ASSERT_EQ(in->Convert(f.Target()), 1u);
                        gfxtest::CEUInterpreter eu(7);
                        eu.SetDispatchMask(uint16_t(dispatch));
                        // Puts a mixed pattern in the flag beforehand, so that a compare that
                        // fails to write a running channel's bit does not pass by finding a
                        // uniform value there.
                        eu.SetFlag(1, 0x5A5A);
                        Place(eu, placed);
                        ASSERT_TRUE(f.Run(eu)) << ::testing::PrintToString(f.Lines());
                        uint32_t expected = 0;
                        for (unsigned int c = 0; c < n; ++c)
                        {
                            const uint32_t a = placed[c / 8].second[c % 8];
                            const uint32_t b = form.immediate ? immediate
                                               : form.scalar  ? placed[regs].second[5]
                                                              : placed[regs + c / 8].second[c % 8];
                            // Collects one bit for each channel, running or not; the masks in the
                            // checks drop the idle ones. The workaround has no part in the
                            // expected value, as it must not change the result of a compare.
                            expected |= Holds(a, b, form.type, comparison, form.cmpn) ? 1u << c : 0;
                        }
                        // Limits the check to channels that exist and run: at eight channels
                        // 0xFF7E becomes 0x7E. Other flag bits may keep the old pattern or be
                        // inverted by the workaround's closing not, so they are not compared.
                        const uint32_t running = dispatch & ((1u << n) - 1);
                        EXPECT_EQ(eu.Flag(1) & running, expected & running)
                            << ::testing::PrintToString(f.Lines());
                        // The evaluator is held to the same independently computed flags, so an
                        // error shared by the converter and the evaluator would still show.
                        EXPECT_EQ(EvaluatorFlags(d, n, running, placed, form.workaround) & running,
                                  expected & running);
                    }
                }
            }
        }
    }
}

namespace
{
// Bits 0, 5, 11 and 14 are clear, the rest set. The checks can therefore see both a pixel wrongly
// removed and one that was already dead coming back.
constexpr uint16_t kMaskWord = 0xB7DE;
constexpr uint16_t kOtherWord = 0x1234;

// The pixel-mask register r2: word `word` the mask, every other word kOtherWord.
void SetMaskRegister(gfxtest::CEUInterpreter& eu, unsigned int word)
{
    // A different value in the other fifteen words reveals code that reads or writes the mask at
    // the wrong place in r2.
    std::vector<uint16_t> words(16, kOtherWord);
    words[word] = kMaskWord;
    eu.SetGRF<uint16_t>(2, 0, words);
}

// Checks r2 after a run: word `word` holds `expected`, the others are unchanged.
void ExpectMask(const gfxtest::CEUInterpreter& eu, unsigned int word, uint16_t expected)
{
    const std::vector<uint16_t> words = eu.GRF<uint16_t>(2, 0, 16);
    // All sixteen words are checked, so a write wider than one word fails even when the mask
    // itself is right.
    for (unsigned int w = 0; w < 16; ++w)
    {
        EXPECT_EQ(words[w], w == word ? expected : kOtherWord) << "word " << w;
    }
}
} // namespace

TEST(CGen4CSComparisonConvert, DiscardsLeaveTheSurvivingPixels)
{
    struct SForm
    {
        unsigned int opcode;
        EType type;
        bool immediate;
    };
    const SForm kForms[] = {{42, kF, false}, {43, kD, false}, {44, kUD, false},
                            {45, kF, true},  {46, kD, true},  {47, kUD, true}};
    for (unsigned int family : {7u, 8u, 9u})
    {
        // Family 7 uses the pixel context; 8 and 9 go through the Test stage, since their real
        // contexts have no Align1 encoder and would answer 2.
        ConversionFixture f(family, family == 7 ? ConversionStage::Pixel : ConversionStage::Test);
        const unsigned int word = family == 7 ? 0 : 14;
        for (const SForm& form : kForms)
        {
            const uint32_t* values = form.type == kF ? kFloats : kIntegers;
            for (unsigned int n : {8u, 16u})
            {
                const unsigned int regs = n / 8;
                // 0x3CF5 leaves channels 1, 3, 8, 9, 14 and 15 idle. Their pixels must keep their
                // mask bits even where the comparison holds.
                for (uint32_t dispatch : {0xFFFFu, 0x3CF5u})
                {
                    for (unsigned int comparison = 1; comparison <= 6; ++comparison)
                    {
                        // Shifts 0, 3 and 6 are enough here. As immediates they give 1.5, -0.0 and
                        // NaN, or 0, 0x80000000 and 0xFFFFFFF9.
                        for (unsigned int shift = 0; shift < 8; shift += 3)
                        {
                            SCOPED_TRACE(::testing::Message()
                                         << "family " << family << " opcode " << form.opcode
                                         << " n " << n << " dispatch " << dispatch << " comparison "
                                         << comparison << " shift " << shift);
                            Ins d =
                                CSCmp(form.opcode, comparison, n).FlagDst(F(1)).Src(R(10, regs));
                            const uint32_t immediate = values[shift];
                            if (form.immediate)
                            {
                                // The operand order differs between the forms: the mask register
                                // r2 comes before an immediate but after a second source register.
                                d.Src(R(2)).Imm(immediate);
                            }
                            else
                            {
                                d.Src(R(20, regs)).Src(R(2));
                            }
                            f.Restart();
                            ASSERT_EQ(f.Convert(d), 1u);
                            // The interpreter stays at family 7 whichever context made the code;
                            // only the mask's word in r2 changes with the family.
                            gfxtest::CEUInterpreter eu(7);
                            eu.SetDispatchMask(uint16_t(dispatch));
                            SetMaskRegister(eu, word);
                            uint16_t expected = kMaskWord;
                            for (unsigned int r = 0; r < regs; ++r)
                            {
                                eu.SetGRF<uint32_t>(10 + r, 0, Register(values, r, shift, false));
                                eu.SetGRF<uint32_t>(20 + r, 0, Register(values, r, shift, true));
                            }
                            for (unsigned int c = 0; c < n; ++c)
                            {
                                const uint32_t b =
                                    form.immediate ? immediate : Bv(values, c, shift);
                                // Only a running channel whose comparison holds loses its pixel.
                                // For a float register discard of equal at eight channels, shift 0
                                // and full dispatch, every channel equals itself except NaN in
                                // channel 6, so only bit 6 of the low byte can stay and 0xB7DE
                                // becomes 0xB740.
                                if (((dispatch >> c) & 1) != 0 &&
                                    Holds(A(values, c), b, form.type, comparison))
                                {
                                    expected = uint16_t(expected & ~(1u << c));
                                }
                            }
                            ASSERT_TRUE(f.Run(eu)) << ::testing::PrintToString(f.Lines());
                            ExpectMask(eu, word, expected);
                        }
                    }
                }
            }
        }
    }
}

TEST(CGen4CSComparisonConvert, KillsAndAlphaTestsLeaveTheSurvivingPixels)
{
    for (unsigned int family : {7u, 8u})
    {
        ConversionFixture f(family, family == 7 ? ConversionStage::Pixel : ConversionStage::Test);
        const unsigned int word = family == 7 ? 0 : 14;
        SCOPED_TRACE("family " + std::to_string(family));
        // Kill from a keep mask, each half.
        for (bool second : {false, true})
        {
            Ins d = CSCmp(48, 0).Src(R(2)).Src(R(3));
            if (second)
            {
                d.SecondHalf();
            }
            f.Restart();
            ASSERT_EQ(f.Convert(d), 1u);
            gfxtest::CEUInterpreter eu(7);
            SetMaskRegister(eu, word);
            // The keep mask covers eight pixels. For the first half it widens to 0xFFA5 and the
            // mask becomes 0xB784; for the second it moves up to 0xA5FF and the mask becomes
            // 0xA5DE. The ones filled in protect the other half.
            eu.SetGRF<uint16_t>(3, 0, {0x00A5});
            ASSERT_TRUE(f.Run(eu));
            ExpectMask(eu, word, uint16_t(kMaskWord & (second ? 0xA5FF : 0xFFA5)));
        }
        // Kill from a predicate, each form: the pixels whose bit of flag source 1 is clear
        // (set, with the inverse) or whose bit of flag source 0 is set stay.
        for (bool inverse : {false, true})
        {
            Ins d = CSCmp(49, 0).FlagSrc(F(0)).FlagSrc(F(1)).Dst(R(5)).Src(R(2));
            if (inverse)
            {
                d.Inverse();
            }
            f.Restart();
            ASSERT_EQ(f.Convert(d), 1u);
            gfxtest::CEUInterpreter eu(7);
            SetMaskRegister(eu, word);
            // The two patterns together cover all four combinations of the flag bits within each
            // group of four pixels.
            eu.SetFlag(0, 0x0F0F);
            eu.SetFlag(1, 0x3333);
            ASSERT_TRUE(f.Run(eu));
            // The plain form keeps 0xCCCC | 0x0F0F = 0xCFCF, the inverse 0x3333 | 0x0F0F = 0x3F3F.
            // The complement is taken as an int, so the cast is needed to cut it back to sixteen
            // bits.
            const uint16_t keep = uint16_t((inverse ? 0x3333 : ~0x3333) | 0x0F0F);
            ExpectMask(eu, word, uint16_t(kMaskWord & keep));
            // The destination r5 holds the combined keep word before it is applied to r2, so
            // checking it separates an error in the predicate logic from one in the mask update.
            EXPECT_EQ(eu.GRF<uint16_t>(5, 0), keep);
        }
        // Kill all.
        f.Restart();
        ASSERT_EQ(f.Convert(CSCmp(50, 0).Src(R(2))), 1u);
        {
            gfxtest::CEUInterpreter eu(7);
            SetMaskRegister(eu, word);
            ASSERT_TRUE(f.Run(eu));
            ExpectMask(eu, word, 0);
        }
        // The alpha tests against element 3 of the reference register, always in word 0.
        for (unsigned int op : {51u, 52u})
        {
            const EType type = op == 51 ? kUD : kF;
            const uint32_t* values = op == 51 ? kIntegers : kFloats;
            for (unsigned int n : {8u, 16u})
            {
                for (unsigned int comparison = 1; comparison <= 6; ++comparison)
                {
                    SCOPED_TRACE(::testing::Message()
                                 << "opcode " << op << " n " << n << " comparison " << comparison);
                    f.Restart();
                    ASSERT_EQ(f.Convert(CSCmp(op, comparison, n)
                                            .FlagDst(F(0))
                                            .Src(R(10, n / 8))
                                            .Src(R(12))
                                            .Src(R(2))),
                              1u);
                    gfxtest::CEUInterpreter eu(7);
                    // The float test emits a sixteen-channel compare even at eight channels. With
                    // the upper half not dispatched, those flag bits keep their preset ones and
                    // pixels 8 to 15 stay as they were.
                    const uint32_t dispatch = n == 8 ? 0x00FF : 0xFFFF;
                    eu.SetDispatchMask(uint16_t(dispatch));
                    SetMaskRegister(eu, 0);
                    eu.SetGRF<uint32_t>(10, 0, Register(values, 0, 0, false));
                    // Filled at eight channels too, because the compressed float compare names r10
                    // and r11 as its source in either case.
                    eu.SetGRF<uint32_t>(11, 0, Register(values, 1, 0, false));
                    // The reference is 0.0 for floats and 0xFFFFFFFF for the unsigned test.
                    // Nothing is greater than the latter, so unsigned greater at eight channels
                    // removes the whole low byte and leaves 0xB700.
                    const uint32_t reference = values[2];
                    eu.SetGRF<uint32_t>(12, 0, {0, 0, 0, reference});
                    uint16_t expected = kMaskWord;
                    for (unsigned int c = 0; c < n; ++c)
                    {
                        // The opposite sense to a discard: a pixel stays when the comparison
                        // holds. A NaN alpha therefore loses its pixel for every comparison but
                        // not equal.
                        if (!Holds(A(values, c), reference, type, comparison))
                        {
                            expected = uint16_t(expected & ~(1u << c));
                        }
                    }
                    ASSERT_TRUE(f.Run(eu)) << ::testing::PrintToString(f.Lines());
                    ExpectMask(eu, 0, expected);
                }
            }
        }
    }
}
