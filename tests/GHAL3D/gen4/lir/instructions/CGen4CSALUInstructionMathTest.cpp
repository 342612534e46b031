// Tests of the channel-serial math-box messages and arc functions: the EU code of each form
// read back through the decoder (one message per eight pixels, replicated scalars, the
// previous-value move, the payload moves and payload-ready bits, descriptors per family, the
// dependency work-around), the forms that answer 2 with nothing emitted, the stop at a failing
// append, and what the code computes on the EU interpreter in the pixel context at eight and
// sixteen channels, against the host's functions and the LIR evaluator.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/AllocFailure.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using gfxtest::ConversionFixture;
using gfxtest::ConversionStage;
using lirtest::CS;
using lirtest::F;
using lirtest::Ins;
using lirtest::R;

namespace
{
// Copies the bytes with memcpy, since reading a float through a uint32_t pointer would break the
// aliasing rules. The interpreter, the evaluator and the exact comparisons all work on such raw
// bits: B(1.0f) is 0x3F800000.
uint32_t B(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// Inverse of B, used where a result read back as raw bits has to be compared within a tolerance or
// handed to a host function.
float Fl(uint32_t u)
{
    float f = 0;
    std::memcpy(&f, &u, 4);
    return f;
}

// Converts the description with message register m and the payload-ready bits.
RETVAL ConvertAt(ConversionFixture& f, const Ins& d, unsigned int m, unsigned int ready = 0)
{
    lirtest::Ref<CGen4LIRInstruction> in = f.Make(d);
    // A description that yields no instruction answers 0, which differs from both the 1 and the 2
    // the tests expect, so a failed construction shows up as a mismatch instead of a null
    // dereference.
    if (in.get() == nullptr)
    {
        return 0;
    }
    // Destination 0 of the message registers is the base m of the payload. With m = 3 a
    // one-operand message uses m3, then m4 for the second half; a two-operand message uses m3 and
    // m4, then m5 and m6.
    in->SetMrfRegDestination(0, m);
    // Bit k says that payload piece k is already in its message register. Pieces are counted by
    // operand first and half second: at sixteen channels with two operands, bits 0 and 1 are
    // operand 0 (m3, m5) and bits 2 and 3 are operand 1 (m4, m6). At eight channels operand 1 is
    // therefore bit 1.
    for (unsigned int k = 0; k < 4; ++k)
    {
        in->SetUseMrfAsRawSource(k, ((ready >> k) & 1) != 0);
    }
    return in->Convert(f.Target());
}

// One conversion with its expected decoded text. The last two fields default to no payload in
// place and work-around 14 off, so a case names them just when it depends on them; wa14 can be
// given only after ready, as the aggregates are filled by position.
struct SListing
{
    const char* what;
    Ins d;
    std::vector<std::string> lines;
    unsigned int ready = 0;
    bool wa14 = false;
};

// Builds a new fixture per case, so that no instruction or work-around setting carries over, and
// compares the complete listing. An extra or missing instruction thus fails as well as a wrong
// one.
void CheckListings(unsigned int family, const std::vector<SListing>& cases)
{
    for (const SListing& c : cases)
    {
        SCOPED_TRACE(c.what);
        ConversionFixture f(family, ConversionStage::Pixel);
        f.wa.Set(14, 0x80, c.wa14);
        // The other work-around bit never adds a move here.
        f.wa.Set(16, 0x04);
        // The base message register is fixed at 3 here, which is where the m3 to m6 in the
        // expected lines come from.
        EXPECT_EQ(ConvertAt(f, c.d, 3, c.ready), 1u);
        EXPECT_EQ(f.Lines(), c.lines);
    }
}
} // namespace

TEST(CGen4CSALUMath, MessagesOnFamily7)
{
    // Reading the descriptors: the low four bits select the function (1 for opcode 11, 4 for 20, A
    // for 61), 0x10 marks signed integers, and 0x60 is what partial precision and saturate add
    // together, hence 0x64 for opcode 20. The leading digits change from 0x021 to 0x041 when the
    // payload grows from one register to two. A source printed as null means operand 0 is already
    // in the message register; operand 1 in place shows as a missing payload move.
    const std::vector<SListing> kCases = {
        {"an eight-channel reciprocal: one send from m3",
         CS(11).Dst(R(40)).Src(R(10)),
         {"send (8) r40.0<1>:f m3 r10.0<8;8,1>:f 0x01 0x02100001 { Align1 }"}},
        {"the second half, NoCMask, partial precision and saturate in the descriptor only",
         CS(20).Dst(R(40)).Src(R(10)).Neg(0).Abs(0).SecondHalf().NoCMask().PartialPrecision().Sat(),
         {"send (8) r40.0<1>:f m3 -(abs)r10.0<8;8,1>:f 0x01 0x02100064 { Align1, SecHalf, NoCMask "
          "}"}},
        {"sixteen channels: two messages, m3 and m4, r40 and r41, the halves' compression",
         CS(11, 16).Dst(R(40, 2)).Src(R(10, 2)),
         {"send (8) r40.0<1>:f m3 r10.0<8;8,1>:f 0x01 0x02100001 { Align1 }",
          "send (8) r41.0<1>:f m4 r11.0<8;8,1>:f 0x01 0x02100001 { Align1, SecHalf }"}},
        {"a replicated scalar feeds both halves",
         CS(7, 16).Dst(R(40, 2)).Src(R(10, 2).Scalar(3)),
         {"send (8) r40.0<1>:f m3 r10.3<0;1,0>:f 0x01 0x02100007 { Align1 }",
          "send (8) r41.0<1>:f m4 r10.3<0;1,0>:f 0x01 0x02100007 { Align1, SecHalf }"}},
        {"operand 0 of the second half in place",
         CS(16, 16).Dst(R(40, 2)).Src(R(10, 2)),
         {"send (8) r40.0<1>:f m3 r10.0<8;8,1>:f 0x01 0x02100005 { Align1 }",
          "send (8) r41.0<1>:f m4 null 0x01 0x02100005 { Align1, SecHalf }"},
         2},
        {"predicated: the previous-value move comes first, also from the same register",
         CS(11).Dst(R(40)).Src(R(10)).FlagSrc(F(1)).PredSrc(R(40)).Inverse(),
         {"mov (8) r40.0<1>:f r40.0<8;8,1>:f { Align1 }",
          "(-f0.1.xyzw ) send (8) r40.0<1>:f m3 r10.0<8;8,1>:f 0x01 0x02100001 { Align1 }"}},
        {"a sixteen-channel power: one compressed move, then payload and send per half",
         CS(61, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)).FlagSrc(F(0)).PredSrc(R(30, 2)),
         {"mov (16) r40.0<1>:f r30.0<8;8,1>:f { Align1, Compr }",
          "(+f0.0.xyzw ) mov (8) m4.0<1>:f r20.0<8;8,1>:f { Align1 }",
          "(+f0.0.xyzw ) send (8) r40.0<1>:f m3 r10.0<8;8,1>:f 0x01 0x0410000A { Align1 }",
          "(+f0.0.xyzw ) mov (8) m6.0<1>:f r21.0<8;8,1>:f { Align1, SecHalf }",
          "(+f0.0.xyzw ) send (8) r41.0<1>:f m5 r11.0<8;8,1>:f 0x01 0x0410000A { Align1, "
          "SecHalf }"}},
        {"a signed quotient: integer bit, D operands",
         CS(65).Dst(R(40)).Src(R(10)).Src(R(20).Scalar(2)),
         {"mov (8) m4.0<1>:d r20.2<0;1,0>:d { Align1 }",
          "send (8) r40.0<1>:d m3 r10.0<8;8,1>:d 0x01 0x0410001C { Align1 }"}},
        {"an unsigned remainder at sixteen channels, payload bits 0 (m3) and 3 (m6) set",
         CS(68, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)),
         {"mov (8) m4.0<1>:ud r20.0<8;8,1>:ud { Align1 }",
          "send (8) r40.0<1>:ud m3 null 0x01 0x0410000D { Align1 }",
          "send (8) r41.0<1>:ud m5 r11.0<8;8,1>:ud 0x01 0x0410000D { Align1, SecHalf }"},
         0x9},
        {"payload bits 1 (m5) and 2 (m4) set",
         CS(67, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)),
         {"send (8) r40.0<1>:ud m3 r10.0<8;8,1>:ud 0x01 0x0410000C { Align1 }",
          "mov (8) m6.0<1>:ud r21.0<8;8,1>:ud { Align1, SecHalf }",
          "send (8) r41.0<1>:ud m5 null 0x01 0x0410000C { Align1, SecHalf }"},
         0x6},
        {"an eight-channel power with operand 1 in place (bit 1)",
         CS(61).Dst(R(40)).Src(R(10)).Src(R(20)),
         {"send (8) r40.0<1>:f m3 r10.0<8;8,1>:f 0x01 0x0410000A { Align1 }"},
         0x2},
        {"work-around 14/0x80: no-clear on the previous-value move from another register",
         CS(11).Dst(R(40)).Src(R(10)).FlagSrc(F(0)).PredSrc(R(30)),
         {"mov (8) r40.0<1>:f r30.0<8;8,1>:f { Align1, NoDDClr }",
          "(+f0.0.xyzw ) send (8) r40.0<1>:f m3 r10.0<8;8,1>:f 0x01 0x02100001 { Align1 }"},
         0,
         true},
        {"work-around 14/0x80 with operand 0 in D's register: no no-clear",
         CS(11).Dst(R(40)).Src(R(40)).FlagSrc(F(0)).PredSrc(R(30)),
         {"mov (8) r40.0<1>:f r30.0<8;8,1>:f { Align1 }",
          "(+f0.0.xyzw ) send (8) r40.0<1>:f m3 r40.0<8;8,1>:f 0x01 0x02100001 { Align1 }"},
         0,
         true},
        {"work-around 14/0x80 with operand 0 in place: no-clear",
         CS(11).Dst(R(40)).Src(R(40)).FlagSrc(F(0)).PredSrc(R(30)),
         {"mov (8) r40.0<1>:f r30.0<8;8,1>:f { Align1, NoDDClr }",
          "(+f0.0.xyzw ) send (8) r40.0<1>:f m3 null 0x01 0x02100001 { Align1 }"},
         1,
         true},
    };
    // These listings hold for family 7, where a send prints an extra 0x01 field before its
    // descriptor; the next test covers the families that print the descriptor alone.
    CheckListings(7, kCases);
}

TEST(CGen4CSALUMath, DescriptorsOfTheFirstForm)
{
    // On these families the descriptor has another layout but keeps the function in the low bits:
    // 0x01110001 and 0x0121001D end in the same 01 and 1D as on family 7. One unary and one binary
    // message show both payload lengths, 0x0111 for one register and 0x0121 for two.
    for (unsigned int family : {3u, 4u, 6u})
    {
        SCOPED_TRACE("family " + std::to_string(family));
        CheckListings(family, {{"reciprocal",
                                CS(11).Dst(R(40)).Src(R(10)),
                                {"send (8) r40.0<1>:f m3 r10.0<8;8,1>:f 0x01110001 { Align1 }"}},
                               {"signed remainder",
                                CS(66).Dst(R(40)).Src(R(10)).Src(R(20)),
                                {"mov (8) m4.0<1>:d r20.0<8;8,1>:d { Align1 }",
                                 "send (8) r40.0<1>:d m3 r10.0<8;8,1>:d 0x0121001D { Align1 }"}}});
    }
}

namespace
{
// The arc sequences of x = r10 into D = r40, work registers W0-W7 = r41-r48, flag f0.1, on
// family 7.
const std::vector<std::string> kAtanListing = {
    "mov (8) r47.0<1>:f (abs)r10.0<8;8,1>:f { Align1 }",
    "cmp.g.f0.1 (8) null.0<1>:f r47.0<8;8,1>:f 0x3F800000:f { Align1 }",
    "(+f0.1.xyzw ) send (8) r47.0<1>:f m3 r47.0<8;8,1>:f 0x01 0x02100001 { Align1 }",
    "mul (8) r41.0<1>:f r47.0<8;8,1>:f r47.0<8;8,1>:f { Align1 }",
    "mov (8) acc0.0<1>:f 0x3B0495A6:f { Align1 }",
    "mac (8) r42.0<1>:f r47.0<8;8,1>:f 0xB8FE9126:f { Align1 }",
    "mov (8) acc0.0<1>:f 0x3F8F8FEF:f { Align1 }",
    "mac (8) r44.0<1>:f r47.0<8;8,1>:f 0x3ECAB1F7:f { Align1 }",
    "mul (8) r43.0<1>:f r41.0<8;8,1>:f r41.0<8;8,1>:f { Align1 }",
    "mov (8) acc0.0<1>:f 0x3E3AF35E:f { Align1 }",
    "mac (8) acc0.0<1>:f r47.0<8;8,1>:f 0xBC745BF2:f { Align1 }",
    "mac (8) r45.0<1>:f r42.0<8;8,1>:f r41.0<8;8,1>:f { Align1 }",
    "mov (8) acc0.0<1>:f 0x3F800000:f { Align1 }",
    "mac (8) acc0.0<1>:f r47.0<8;8,1>:f 0x3F230D0F:f { Align1 }",
    "mac (8) acc0.0<1>:f r44.0<8;8,1>:f r41.0<8;8,1>:f { Align1 }",
    "mac (8) r46.0<1>:f r45.0<8;8,1>:f r43.0<8;8,1>:f { Align1 }",
    "send (8) r46.0<1>:f m3 r46.0<8;8,1>:f 0x01 0x02100001 { Align1 }",
    "mov (8) acc0.0<1>:f 0x3F230DD8:f { Align1 }",
    "mac (8) r42.0<1>:f r47.0<8;8,1>:f 0x3F49BA2C:f { Align1 }",
    "mov (8) acc0.0<1>:f 0x283424DC:f { Align1 }",
    "mac (8) acc0.0<1>:f r47.0<8;8,1>:f 0x3F800000:f { Align1 }",
    "mac (8) acc0.0<1>:f r42.0<8;8,1>:f r41.0<8;8,1>:f { Align1 }",
    "mac (8) r45.0<1>:f r43.0<8;8,1>:f 0x3E3E2718:f { Align1 }",
    "mul (8) r40.0<1>:f r45.0<8;8,1>:f r46.0<8;8,1>:f { Align1 }",
    "add (8) r47.0<1>:f -r40.0<8;8,1>:f 0x3FC90FDB:f { Align1 }",
    "(+f0.1.xyzw ) mov (8) r40.0<1>:f r47.0<8;8,1>:f { Align1 }",
    "cmp.le.f0.1 (8) null.0<1>:f r10.0<8;8,1>:f 0x00000000:f { Align1 }",
    "(+f0.1.xyzw ) mov (8) r40.0<1>:f -r40.0<8;8,1>:f { Align1 }",
};
// With t = 1 - |x|, r47 holds a polynomial close to 2t and r46 becomes 1/sqrt(2t) by two messages,
// so their product approximates acos(|x|). Channels outside the range test get 0, and those with x
// <= 0 end as pi minus the result. For x = -0.5: t = 0.5, r47 is about 1.0472, r46 is 1, and pi -
// 1.0472 gives 2.0944. Both tests share f0.1, so the sign flag is parked in r45 while the range
// test uses it; those two one-channel moves need NoMask, or they would be lost when channel 0 is
// off.
const std::vector<std::string> kAcosListing = {
    "cmp.le.f0.1 (8) null.0<1>:f r10.0<8;8,1>:f 0x00000000:f { Align1 }",
    "mov (1) r45.0<1>:uw f0.1<0;1,0>:uw { Align1, NoMask }",
    "cmp.l.f0.1 (8) null.0<1>:f (abs)r10.0<8;8,1>:f 0x3F7FFFDE:f { Align1 }",
    "(+f0.1.xyzw ) add (8) r48.0<1>:f -(abs)r10.0<8;8,1>:f 0x3F800000:f { Align1 }",
    "(+f0.1.xyzw ) mul (8) r41.0<1>:f r48.0<8;8,1>:f r48.0<8;8,1>:f { Align1 }",
    "(+f0.1.xyzw ) mov (8) acc0.0<1>:f 0x3E27D82F:f { Align1 }",
    "(+f0.1.xyzw ) mac (8) r42.0<1>:f r48.0<8;8,1>:f 0x3D433119:f { Align1 }",
    "(+f0.1.xyzw ) mul (8) r43.0<1>:f r41.0<8;8,1>:f r41.0<8;8,1>:f { Align1 }",
    "(+f0.1.xyzw ) mov (8) acc0.0<1>:f 0xBBB4C349:f { Align1 }",
    "(+f0.1.xyzw ) mac (8) r44.0<1>:f r48.0<8;8,1>:f 0x3C7761A7:f { Align1 }",
    "(+f0.1.xyzw ) mov (8) acc0.0<1>:f 0xB6F2E8FA:f { Align1 }",
    "(+f0.1.xyzw ) mac (8) acc0.0<1>:f r48.0<8;8,1>:f 0x400004C7:f { Align1 }",
    "(+f0.1.xyzw ) mac (8) acc0.0<1>:f r42.0<8;8,1>:f r41.0<8;8,1>:f { Align1 }",
    "(+f0.1.xyzw ) mac (8) r47.0<1>:f r44.0<8;8,1>:f r43.0<8;8,1>:f { Align1 }",
    "(+f0.1.xyzw ) mul (8) r46.0<1>:f r48.0<8;8,1>:f 0x40000000:f { Align1 }",
    "(+f0.1.xyzw ) send (8) r46.0<1>:f m3 r46.0<8;8,1>:f 0x01 0x02100004 { Align1 }",
    "(+f0.1.xyzw ) send (8) r46.0<1>:f m3 r46.0<8;8,1>:f 0x01 0x02100001 { Align1 }",
    "(+f0.1.xyzw ) mul (8) r40.0<1>:f r47.0<8;8,1>:f r46.0<8;8,1>:f { Align1 }",
    "(-f0.1.xyzw ) mov (8) r40.0<1>:f 0x00000000:f { Align1 }",
    "mov (1) f0.1<1>:uw r45.0<0;1,0>:uw { Align1, NoMask }",
    "(+f0.1.xyzw ) add (8) r40.0<1>:f -r40.0<8;8,1>:f 0x40490FDA:f { Align1 }",
};
// Saturation of an arc function is a separate move of D onto itself after the last step. Clamping
// earlier would spoil the sign correction: acos(-0.5) reaches 2.0944 only after the subtraction
// from pi, and then clamps to 1.
const char kSaturateD[] = "mov.sat (8) r40.0<1>:f r40.0<8;8,1>:f { Align1 }";

// Derives the listings of families 3, 4 and 6 from those of family 7, so the long sequences are
// written down once. Just the text of the sends changes; the arithmetic around them is expected to
// be identical.
std::vector<std::string> FirstForm(std::vector<std::string> lines)
{
    for (std::string& line : lines)
    {
        for (const char* d : {"0x02100004", "0x02100001"})
        {
            // The search text includes the 0x01 field, so the replacement drops that field
            // together with the old descriptor. "0x01 0x02100004" becomes "0x01110004".
            const std::string from = std::string("0x01 ") + d;
            const size_t at = line.find(from);
            if (at != std::string::npos)
            {
                // Index 9 is the last digit of the ten-character descriptor text, which tells the
                // square root (4) from the reciprocal (1). Each line holds at most one send, so
                // replacing the first match is enough.
                line.replace(at, from.size(), d[9] == '4' ? "0x01110004" : "0x01110001");
            }
        }
    }
    return lines;
}
} // namespace

TEST(CGen4CSALUMath, ArcSequences)
{
    // Saturation adds its move at the very end and leaves the preceding 21 instructions as they
    // are, so the expected text is the plain listing plus one line.
    std::vector<std::string> acosSaturated = kAcosListing;
    acosSaturated.push_back(kSaturateD);
    // The instruction's predicate and controls do not take part.
    CheckListings(
        7, {
               {"arc tangent", CS(19).Dst(R(40, 8)).FlagDst(F(1)).Src(R(10)), kAtanListing},
               {"arc cosine, saturated", CS(18).Dst(R(40, 10)).FlagDst(F(1)).Src(R(10)).Sat(),
                acosSaturated},
               {"arc cosine, predicated, NoMask, second half",
                CS(18).Dst(R(40, 10)).FlagDst(F(1)).Src(R(10)).FlagSrc(F(0)).NoMask().SecondHalf(),
                kAcosListing},
           });
    // The same two descriptions as on family 7, with nothing but the sends rewritten by FirstForm.
    for (unsigned int family : {3u, 4u, 6u})
    {
        SCOPED_TRACE("family " + std::to_string(family));
        CheckListings(family, {{"arc tangent", CS(19).Dst(R(40, 8)).FlagDst(F(1)).Src(R(10)),
                                FirstForm(kAtanListing)},
                               {"arc cosine", CS(18).Dst(R(40, 10)).FlagDst(F(1)).Src(R(10)),
                                FirstForm(kAcosListing)}});
    }
    // Sixteen channels: two passes, the second reading r11 and writing r41, with the same
    // work registers (r42-r49) and flag; the second runs on the second half of the pixels,
    // its multiply-adds through accumulator 1.
    ConversionFixture f(7, ConversionStage::Pixel);
    // The number of passes follows from the source's two registers: the description itself keeps
    // the default execution size. The destination takes ten registers, two for the result and
    // eight for the work values, which moves the work registers up by one compared with the
    // listing above (r47 there is r48 here).
    ASSERT_EQ(ConvertAt(f, CS(19).Dst(R(40, 10)).FlagDst(F(0)).Src(R(10, 2)).Neg(0), 3), 1u);
    const std::vector<std::string> lines = f.Lines();
    // Twice the 28 instructions of one pass; line i of the first pass has its counterpart at i +
    // 28, as the pairs 0 and 28, 4 and 32, 26 and 54 below show.
    ASSERT_EQ(lines.size(), 56u);
    EXPECT_EQ(lines[0], "mov (8) r48.0<1>:f (abs)r10.0<8;8,1>:f { Align1 }");
    EXPECT_EQ(lines[4], "mov (8) acc0.0<1>:f 0x3B0495A6:f { Align1 }");
    EXPECT_EQ(lines[28], "mov (8) r48.0<1>:f (abs)r11.0<8;8,1>:f { Align1, SecHalf }");
    EXPECT_EQ(lines[32], "mov (8) acc1.0<1>:f 0x3B0495A6:f { Align1, SecHalf }");
    EXPECT_EQ(lines[26], "cmp.le.f0.0 (8) null.0<1>:f -r10.0<8;8,1>:f 0x00000000:f { Align1 }");
    EXPECT_EQ(lines[54],
              "cmp.le.f0.0 (8) null.0<1>:f -r11.0<8;8,1>:f 0x00000000:f { Align1, SecHalf }");
    EXPECT_EQ(lines[55], "(+f0.0.xyzw ) mov (8) r41.0<1>:f -r41.0<8;8,1>:f { Align1, SecHalf }");
    EXPECT_EQ(lines[30], "(+f0.0.xyzw ) send (8) r48.0<1>:f m3 r48.0<8;8,1>:f 0x01 0x02100001 "
                         "{ Align1, SecHalf }");
    // A source of no registers: success, nothing emitted.
    for (const unsigned int op : {18u, 19u})
    {
        // Created directly through the class, because the instruction must stay without operands;
        // Create hands back a raw pointer that this loop has to release with Delete.
        CGen4CSALUInstruction* empty = nullptr;
        ASSERT_EQ(CGen4CSALUInstruction::Create(
                      PLATFORM{10, 7, 7}, static_cast<GEN4_CSIL_OPCODE>(op), 8, 0, false, empty),
                  1u);
        // Empties the stream, which still holds the 56 instructions of the conversion above, so
        // that the count of 0 speaks for this instruction alone.
        f.Restart();
        EXPECT_EQ(empty->Convert(f.Target()), 1u) << op;
        EXPECT_EQ(f.Count(), 0u) << op;
        CGen4CSALUInstruction::Delete(empty);
    }
}

TEST(CGen4CSALUMath, AnswersTwoWithNothingEmitted)
{
    // One description per conversion path: a one-operand message, a two-operand message and both
    // arc functions. The refusals below have to hold on each of these paths.
    const Ins forms[] = {
        CS(11).Dst(R(40)).Src(R(10)),
        CS(61).Dst(R(40)).Src(R(10)).Src(R(20)),
        CS(18).Dst(R(40, 10)).FlagDst(F(0)).Src(R(10)),
        CS(19).Dst(R(40, 8)).FlagDst(F(0)).Src(R(10)),
    };
    for (const Ins& d : forms)
    {
        SCOPED_TRACE("opcode " + std::to_string(d.opcode));
        // Families 8 and 9 (their stand-in has family-7 encoders and descriptors).
        for (unsigned int family : {8u, 9u})
        {
            ConversionFixture later(family);
            // Made without the fixture's factory and without message registers; the answer must be
            // 2 before either would matter.
            lirtest::Ref<CGen4LIRInstruction> made = lirtest::MakeOwned(d);
            EXPECT_EQ(made->Convert(later.Target()), 2u);
            EXPECT_EQ(later.Count(), 0u);
        }
        ConversionFixture f(7, ConversionStage::Pixel);
        // With no stream to append to, conversion must refuse and not dereference the null
        // pointer. The count is not read here, as there is no stream to ask.
        f.Target().SetStream(nullptr);
        EXPECT_EQ(ConvertAt(f, d, 3), 2u);
        // A context built by hand from the family-7 data and merely acquired: no stage or stream
        // is set up on it. This also must answer 2, although the family is one that converts.
        gfxtest::FakeGhalInterface wa;
        gfxtest::CTestConversionContext bare(wa.GlobalData(), gfxtest::KernelFamily(7),
                                             gfxtest::KernelCapsOf(7));
        bare.Acquire();
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(d);
        EXPECT_EQ(in->Convert(bare), 2u);
    }
    // Execution sizes other than 8 and 16.
    ConversionFixture f(7, ConversionStage::Pixel);
    // Four channels would be less than one message and 32 more than two. Both calls share one
    // fixture, so the single count after them proves that neither emitted anything.
    EXPECT_EQ(ConvertAt(f, CS(11, 4).Dst(R(40)).Src(R(10)), 3), 2u);
    EXPECT_EQ(ConvertAt(f, CS(65, 32).Dst(R(40, 4)).Src(R(10, 4)).Src(R(20, 4)), 3), 2u);
    EXPECT_EQ(f.Count(), 0u);
}

TEST(CGen4CSALUMath, ConversionsStopAtTheFailingAppend)
{
    // The second member is the number of instructions the form emits when nothing fails. Five is
    // one compressed previous-value move plus a payload move and a send per half; 22 is the arc
    // cosine's 21 plus the saturating move; 56 is two arc tangent passes of 28. If a sequence
    // changes length, these counts must change with it.
    const std::vector<std::pair<Ins, unsigned int>> kForms = {
        {CS(61, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)).FlagSrc(F(0)).PredSrc(R(30, 2)), 5},
        {CS(18).Dst(R(40, 10)).FlagDst(F(0)).Src(R(10)).Sat(), 22},
        {CS(19).Dst(R(40, 10)).FlagDst(F(1)).Src(R(10, 2)), 56},
    };
    for (const auto& form : kForms)
    {
        // k is the append that is made to need memory, so each position in the sequence gets its
        // turn as the failing one.
        for (unsigned int k = 1; k <= form.second; ++k)
        {
            const std::string what =
                "opcode " + std::to_string(form.first.opcode) + " append " + std::to_string(k);
            gfxtest::ForEachAllocationFailure(
                [&](gfxtest::AllocFailurePoint& p)
                {
                    ConversionFixture f(7, ConversionStage::Pixel);
                    // Leaves room for k - 1 more instructions below 256, so the k-th append is the
                    // first that has to grow the stream. For k = 3 the stream starts at 254, two
                    // appends fit, and the third needs an allocation.
                    f.Prefill(256 - (k - 1));
                    lirtest::Ref<CGen4LIRInstruction> in = f.Make(form.first);
                    // Set by hand and not through ConvertAt, because the failure point must be
                    // armed between the creation of the instruction and its conversion.
                    in->SetMrfRegDestination(0, 3);
                    // Armed as late as possible: allocations made by the fixture, the prefill and
                    // the instruction must not be counted as those of Convert.
                    p.Arm();
                    const RETVAL result = in->Convert(f.Target());
                    // Disarm tells whether an armed failure was hit. The callback runs repeatedly
                    // with different failure points, so both outcomes are legitimate and each has
                    // its own expectations.
                    if (p.Disarm())
                    {
                        EXPECT_EQ(result, 8u) << what;
                        // The k - 1 instructions appended before the failure stay in the stream,
                        // which is then exactly full, and nothing follows them. A converter that
                        // ignored the failed append and went on would not answer 8.
                        EXPECT_EQ(f.Count(), 256u) << what;
                    }
                    else
                    {
                        EXPECT_EQ(result, 1u) << what;
                        // Without a failure the complete sequence follows the prefill. For the
                        // five-instruction power and k = 3 that is 254 + 5 = 259.
                        EXPECT_EQ(f.Count(), 256 - (k - 1) + form.second) << what;
                    }
                });
        }
    }
}

namespace
{
// Sets a value of n channels in registers r (and r + 1).
void SetValue(gfxtest::CEUInterpreter& eu, unsigned int r, const std::vector<uint32_t>& v,
              unsigned int n)
{
    // Takes the first eight channels from v. For n above 8 the second register reads elements 8 to
    // 15, so v must then hold sixteen values, which is why callers pad shorter inputs.
    eu.SetGRF<uint32_t>(r, 0, std::vector<uint32_t>(v.begin(), v.begin() + std::min(8u, n)));
    if (n > 8)
    {
        eu.SetGRF<uint32_t>(r + 1, 0, std::vector<uint32_t>(v.begin() + 8, v.begin() + 16));
    }
}

// Counterpart of SetValue: eight values for n = 8, or sixteen in channel order when register r + 1
// holds channels 8 to 15.
std::vector<uint32_t> GetValue(const gfxtest::CEUInterpreter& eu, unsigned int r, unsigned int n)
{
    std::vector<uint32_t> out = eu.GRF<uint32_t>(r, 0, 8);
    if (n > 8)
    {
        const std::vector<uint32_t> high = eu.GRF<uint32_t>(r + 1, 0, 8);
        out.insert(out.end(), high.begin(), high.end());
    }
    return out;
}

// The LIR evaluator's result of the instruction writing register 40 (n channels, from
// registers 10 and 20).
std::vector<uint32_t> Evaluate(const Ins& d, const std::vector<uint32_t>& a,
                               const std::vector<uint32_t>& b, unsigned int n)
{
    // A graph of this single instruction, run by an evaluator that is independent of the generated
    // code, so a mistake in the converter's instruction choice does not cancel out.
    lirtest::BuiltGraph g{d};
    lirtest::CLIREvaluator e(n);
    // Fills one register per eight channels. Both inputs are loaded regardless of the operand
    // count, so callers must pass a b of full length even for one-operand functions, where
    // register 20 is simply not read.
    for (unsigned int r = 0; r * 8 < n; ++r)
    {
        lirtest::CLIREvaluator::CRegister ra{};
        lirtest::CLIREvaluator::CRegister rb{};
        for (unsigned int c = 0; c < 8; ++c)
        {
            ra[c] = a[8 * r + c];
            rb[c] = b[8 * r + c];
        }
        e.SetRegister(10 + r, ra);
        e.SetRegister(20 + r, rb);
    }
    // EXPECT and not ASSERT, because the fatal form returns without a value and does not compile
    // in a function that returns one. Execution goes on, and the evaluator's error text is part of
    // the message.
    EXPECT_TRUE(e.Run(*g.graph)) << e.Error();
    std::vector<uint32_t> out;
    for (unsigned int c = 0; c < n; ++c)
    {
        // Channel c is lane c % 8 of register 40 + c / 8; channel 11 is lane 3 of register 41.
        out.push_back(e.Lane(40 + c / 8, c % 8));
    }
    return out;
}

// Integers must match bit for bit and ignore the tolerance. For floats the tolerance is relative
// above magnitude 1 and absolute below: at 1e-6 a wanted 100 allows 1e-4, a wanted 0.01 still
// allows 1e-6. A NaN result fails, since a comparison with NaN is false.
bool Close(uint32_t got, uint32_t want, bool floats, double tolerance)
{
    if (!floats)
    {
        return got == want;
    }
    const double g = Fl(got);
    const double w = Fl(want);
    return std::fabs(g - w) <= tolerance * std::fmax(1.0, std::fabs(w));
}

// An opcode with the host function that defines its result. value works on raw bits so that float
// and integer functions share one signature; floats picks the operand sets and the way of
// comparing, binary says whether source 1 is added to the instruction.
struct SFunction
{
    unsigned int opcode;
    bool binary;
    bool floats;
    std::function<uint32_t(uint32_t, uint32_t)> value;
};
} // namespace

TEST(CGen4CSALUMath, EveryMessageOnTheInterpreter)
{
    std::vector<uint32_t> positive;
    std::vector<uint32_t> exponents;
    std::vector<uint32_t> divisors;
    std::vector<uint32_t> dividends;
    std::vector<uint32_t> udivisors;
    std::vector<uint32_t> udividends;
    for (int c = 0; c < 16; ++c)
    {
        // Runs from 0.25 to 26.5 and so stays above zero, as the logarithm, the reciprocal, the
        // square roots and the power with a fractional exponent all require.
        positive.push_back(B(0.25f + 1.75f * float(c)));
        exponents.push_back(B(float(c % 5) - 2.0f + 0.5f));
        // Odd values of both signs: 1, -3, 3, -5, 5 and so on. Zero and -1 do not occur, so
        // neither a division by zero nor the overflow of the smallest integer by -1 can arise on
        // the host.
        divisors.push_back(uint32_t(c % 2 == 0 ? c + 1 : -(c + 2)));
        // The signs follow a period of three against the divisors' two, so the sign combinations
        // mix. Channel 1 divides 982 by -3 for quotient -327, remainder 1; channel 3 divides -3007
        // by -5 for quotient 601, remainder -2. This pins truncation toward zero and a remainder
        // with the sign of the dividend.
        dividends.push_back(uint32_t(c % 3 == 0 ? -1000 * c - 7 : 977 * c + 5));
        udivisors.push_back(uint32_t(3 * c + 1));
        // Dividends near the top of the range have the sign bit set, so code that divided them as
        // signed numbers would give different quotients. Channel 1 is 4294843838 by 4: quotient
        // 1073710959, remainder 2.
        udividends.push_back(0xFFFFFFFFu - uint32_t(123457 * c));
    }
    // Wraps a one-operand host function in the two-operand signature, ignoring the second
    // argument. The parameter type float (*)(float) also selects the float overload of names such
    // as std::log2.
    const auto f1 = [](float (*fn)(float))
    { return [fn](uint32_t a, uint32_t) { return B(fn(Fl(a))); }; };
    const std::vector<SFunction> kFunctions = {
        {11, false, true, [](uint32_t a, uint32_t) { return B(1.0f / Fl(a)); }},
        {10, false, true, f1(std::log2)},
        {8, false, true, f1(std::exp2)},
        {20, false, true, f1(std::sqrt)},
        {16, false, true, [](uint32_t a, uint32_t) { return B(1.0f / std::sqrt(Fl(a))); }},
        {17, false, true, f1(std::sin)},
        {7, false, true, f1(std::cos)},
        {61, true, true, [](uint32_t a, uint32_t b) { return B(std::pow(Fl(a), Fl(b))); }},
        // Source 0 is the divisor, source 1 the dividend.
        {65, true, false, [](uint32_t a, uint32_t b) { return uint32_t(int32_t(b) / int32_t(a)); }},
        {66, true, false, [](uint32_t a, uint32_t b) { return uint32_t(int32_t(b) % int32_t(a)); }},
        {67, true, false, [](uint32_t a, uint32_t b) { return b / a; }},
        {68, true, false, [](uint32_t a, uint32_t b) { return b % a; }},
    };
    for (const SFunction& fn : kFunctions)
    {
        const bool udiv = fn.opcode == 67 || fn.opcode == 68;
        // Chooses source 0 by operand type; the matching choice of source 1 follows. For the
        // integer functions source 0 must be a divisor set, as it is the divisor and may not
        // contain zero.
        const std::vector<uint32_t>& a = fn.floats ? positive : udiv ? udivisors : divisors;
        const std::vector<uint32_t>& b = fn.floats ? exponents : udiv ? udividends : dividends;
        for (const unsigned int n : {8u, 16u})
        {
            const unsigned int r = n / 8;
            Ins d = CS(fn.opcode, n).Dst(R(40, r)).Src(R(10, r));
            if (fn.binary)
            {
                d.Src(R(20, r));
            }
            // Computed once per function and size: the evaluator works on the instruction's
            // meaning, which does not depend on whether the payload is already in place.
            const std::vector<uint32_t> evaluated = Evaluate(d, a, b, n);
            for (const bool ready : {false, true})
            {
                SCOPED_TRACE("opcode " + std::to_string(fn.opcode) + " at " + std::to_string(n) +
                             (ready ? ", payload in place" : ""));
                ConversionFixture f(7, ConversionStage::Pixel);
                // One bit per payload register, all set: 1 for a one-operand message at eight
                // channels, 3 for one operand at sixteen or two at eight, 0xF for two operands at
                // sixteen.
                const unsigned int bits = ready ? (1u << (fn.binary ? 2 * r : r)) - 1 : 0;
                ASSERT_EQ(ConvertAt(f, d, 3, bits), 1u);
                gfxtest::CEUInterpreter eu(7);
                if (ready)
                {
                    // The payload registers in order: operand 0 then 1 of each half.
                    for (unsigned int h = 0; h < r; ++h)
                    {
                        // The operands of a half are adjacent, so half h of a two-operand message
                        // starts at m3 + 2h: m3 and m4 for the first half, m5 and m6 for the
                        // second. With one operand the halves lie side by side in m3 and m4.
                        const unsigned int m = fn.binary ? 3 + 2 * h : 3 + h;
                        eu.SetMRF<uint32_t>(
                            m, 0, std::vector<uint32_t>(a.begin() + 8 * h, a.begin() + 8 * h + 8));
                        if (fn.binary)
                        {
                            eu.SetMRF<uint32_t>(
                                m + 1, 0,
                                std::vector<uint32_t>(b.begin() + 8 * h, b.begin() + 8 * h + 8));
                        }
                    }
                    // The general registers get 3.0 in place of the operands. Code that copied
                    // from them into the payload in spite of the ready bits would compute with the
                    // wrong inputs and fail the comparison.
                    SetValue(eu, 10, std::vector<uint32_t>(16, 0x40400000u), n);
                    SetValue(eu, 20, std::vector<uint32_t>(16, 0x40400000u), n);
                }
                else
                {
                    SetValue(eu, 10, a, n);
                    SetValue(eu, 20, b, n);
                }
                ASSERT_TRUE(f.Run(eu)) << ::testing::PrintToString(f.Lines());
                const std::vector<uint32_t> got = GetValue(eu, 40, n);
                for (unsigned int c = 0; c < n; ++c)
                {
                    // The host function is the reference for the value itself; the evaluator below
                    // is compared separately, with twice the tolerance, so a failure shows which
                    // of the two the generated code disagrees with.
                    EXPECT_TRUE(Close(got[c], fn.value(a[c], b[c]), fn.floats, 1e-6))
                        << "channel " << c << ": " << got[c];
                    EXPECT_TRUE(Close(got[c], evaluated[c], fn.floats, 2e-6))
                        << "channel " << c << " against the evaluator";
                }
            }
        }
    }
}

TEST(CGen4CSALUMath, APredicatedMessageKeepsThePreviousValue)
{
    // Sixteen channels, f0.0 = 0x5A5A: the pixels whose bit is clear keep the value of r30.
    ConversionFixture f(7, ConversionStage::Pixel);
    ASSERT_EQ(
        ConvertAt(f, CS(11, 16).Dst(R(40, 2)).Src(R(10, 2)).FlagSrc(F(0)).PredSrc(R(30, 2)), 3),
        1u);
    gfxtest::CEUInterpreter eu(7);
    std::vector<uint32_t> x;
    std::vector<uint32_t> old;
    for (unsigned int c = 0; c < 16; ++c)
    {
        x.push_back(B(float(c + 1)));
        // A distinct bit pattern per channel, so a value kept in the wrong lane is noticed, not
        // just one that was overwritten.
        old.push_back(0xA0000000u + c);
    }
    SetValue(eu, 10, x, 16);
    SetValue(eu, 30, old, 16);
    // 0x5A has bits 1, 3, 4 and 6 set and is repeated for the second half. Channel 1 therefore
    // gets 1/2, while channel 0 keeps 0xA0000000 from r30.
    eu.SetFlag(0, 0x5A5A);
    ASSERT_TRUE(f.Run(eu));
    const std::vector<uint32_t> got = GetValue(eu, 40, 16);
    for (unsigned int c = 0; c < 16; ++c)
    {
        // Kept channels are compared as bits, which shows that the previous-value move passes the
        // pattern through unchanged.
        EXPECT_EQ(got[c], ((0x5A5A >> c) & 1) != 0 ? B(1.0f / float(c + 1)) : old[c]) << c;
    }
}

namespace
{
// Runs the arc function on x at n channels (8 or 16) with the dispatch mask: the results.
std::vector<float> RunArc(unsigned int opcode, const std::vector<float>& x, unsigned int n,
                          bool saturate = false, bool negate = false, uint16_t dispatch = 0xFFFF)
{
    // The opcode is built at execution size 8 for both values of n: the number of source
    // registers, n / 8, decides whether one or two passes are generated.
    ConversionFixture f(7, ConversionStage::Pixel);
    // The arc tangent of one register has eight destination registers, else ten.
    Ins d =
        CS(opcode, 8).Dst(R(40, opcode == 19 && n == 8 ? 8 : 10)).FlagDst(F(1)).Src(R(10, n / 8));
    if (saturate)
    {
        d.Sat();
    }
    if (negate)
    {
        d.Neg(0);
    }
    // Non-fatal on purpose, as this function returns a value; a refused conversion is reported
    // here and the interpreter then runs whatever the stream contains.
    EXPECT_EQ(ConvertAt(f, d, 3), 1u);
    gfxtest::CEUInterpreter eu(7);
    std::vector<uint32_t> bits;
    for (float v : x)
    {
        bits.push_back(B(v));
    }
    // SetValue reads sixteen elements when n is 16, so the list is padded with zeros to that size.
    bits.resize(16, 0);
    SetValue(eu, 10, bits, n);
    eu.SetDispatchMask(dispatch);
    EXPECT_TRUE(f.Run(eu)) << ::testing::PrintToString(f.Lines());
    std::vector<float> out;
    for (uint32_t v : GetValue(eu, 40, n))
    {
        out.push_back(Fl(v));
    }
    return out;
}

// Splits x into runs of n channels. The last run is padded with zeros and the final resize cuts
// the padding's results off: eight inputs at sixteen channels make one run with sixteen results,
// of which eight are returned.
std::vector<float> RunArcAll(unsigned int opcode, const std::vector<float>& x, unsigned int n,
                             bool saturate = false)
{
    std::vector<float> out;
    for (size_t at = 0; at < x.size(); at += n)
    {
        std::vector<float> part(x.begin() + at, x.begin() + std::min(x.size(), at + n));
        part.resize(n, 0.0f);
        const std::vector<float> r = RunArc(opcode, part, n, saturate);
        out.insert(out.end(), r.begin(), r.end());
    }
    out.resize(x.size());
    return out;
}
} // namespace

TEST(CGen4CSALUMath, ArcEdgeCasesOnTheInterpreter)
{
    for (const unsigned int n : {8u, 16u})
    {
        SCOPED_TRACE(std::to_string(n) + " channels");
        // 0x3F7FFFDE is about 0.999998. 1.0, 0.9999985 and 1.5 fail the test |x| < 0.999998 and
        // give exactly 0; -1.0 and -1.5 give pi minus that 0. 0.999997 still passes, and there the
        // polynomial's constant term of about -7.2e-6 outweighs 2t of about 6e-6, so the expected
        // result is slightly negative.
        const std::vector<float> acos =
            RunArcAll(18, {1.0f, -1.0f, 0.999997f, 0.0f, 1.5f, -1.5f, 0.9999985f, -0.5f}, n);
        EXPECT_EQ(B(acos[0]), 0u);
        EXPECT_EQ(B(acos[1]), 0x40490FDAu);
        EXPECT_NEAR(acos[2], -0.00052f, 0.0001f);
        EXPECT_NEAR(acos[3], 1.570803f, 2e-6f);
        EXPECT_EQ(B(acos[4]), 0u);
        EXPECT_EQ(B(acos[5]), 0x40490FDAu);
        EXPECT_EQ(B(acos[6]), 0u);
        EXPECT_NEAR(acos[7], std::acos(-0.5f), 3.3e-5f);
        const std::vector<float> atan =
            RunArcAll(19, {0.0f, 1.0f, 1e6f, -1e6f, -0.5f, 3.0f, INFINITY, -INFINITY}, n);
        // The numerator starts from the constant 0x283424DC, about 1e-14, which is what remains at
        // x = 0. As the sign test is "less or equal", zero counts as negative and the result comes
        // out with the sign bit set, 0xA83424DC.
        EXPECT_EQ(B(atan[0]), 0xA83424DCu) << "-1e-14";
        // The reciprocal branch needs a magnitude above 1, so 1.0 itself still goes through the
        // direct one.
        EXPECT_NEAR(atan[1], 0.785399f, 1e-6f);
        EXPECT_NEAR(atan[2], 1.5707953f, 2e-6f);
        EXPECT_NEAR(atan[3], -1.5707953f, 2e-6f);
        EXPECT_NEAR(atan[4], std::atan(-0.5f), 2e-6f);
        EXPECT_NEAR(atan[5], std::atan(3.0f), 2e-6f);
        EXPECT_NEAR(atan[6], 1.5707964f, 2e-6f) << "an infinity goes through the reciprocal";
        EXPECT_NEAR(atan[7], -1.5707964f, 2e-6f);
        // atan(-0.5) and the tiny negative result for 0 clamp to 0, atan(2) = 1.107 clamps to 1,
        // and atan(0.5) = 0.464 passes unchanged.
        const std::vector<float> sat = RunArcAll(19, {-0.5f, 2.0f, 0.5f, 0.0f}, n, true);
        EXPECT_EQ(sat[0], 0.0f);
        EXPECT_EQ(sat[1], 1.0f);
        EXPECT_NEAR(sat[2], std::atan(0.5f), 2e-6f);
        EXPECT_EQ(sat[3], 0.0f);
        // acos(-1) and acos(0.5) = 1.047 are above 1 and clamp; acos(0.9) = 0.451 lies inside the
        // range and must survive the extra move.
        const std::vector<float> acosSat = RunArcAll(18, {-1.0f, 0.5f, 0.9f, 1.0f}, n, true);
        EXPECT_EQ(acosSat[0], 1.0f);
        EXPECT_EQ(acosSat[1], 1.0f);
        EXPECT_NEAR(acosSat[2], std::acos(0.9f), 3.3e-5f);
        EXPECT_EQ(acosSat[3], 0.0f);
    }
    // A negated source gives the functions of -x: only the sign tests see the modifier.
    const std::vector<float> x = {0.5f, -0.25f, 2.0f, -3.0f, 0.9f, -0.1f, 0.0f, 1.0f};
    const std::vector<float> atanNeg = RunArc(19, x, 8, false, true);
    const std::vector<float> acosNeg = RunArc(18, x, 8, false, true);
    for (unsigned int c = 0; c < 8; ++c)
    {
        // std::atan of the negated input is the reference, so this fails if the modifier is
        // dropped and also if it is applied twice.
        EXPECT_NEAR(atanNeg[c], std::atan(-x[c]), 2e-6f) << c;
        // Beyond 1 in magnitude: 0 for a positive argument, pi for a negative one.
        const float want =
            std::fabs(x[c]) > 1.0f ? (-x[c] < 0.0f ? Fl(0x40490FDAu) : 0.0f) : std::acos(-x[c]);
        // std::acos is not defined beyond 1, hence the explicit values: x = 2 asks for acos(-2)
        // and gets pi, x = -3 asks for acos(3) and gets 0.
        EXPECT_NEAR(acosNeg[c], want, 3.3e-5f) << c;
    }
    // The sign flag survives the range test also when channel 0 does not run.
    const std::vector<float> masked =
        RunArc(18, {0.5f, -0.5f, -0.25f, 0.25f, -0.9f, 0.9f, -0.1f, 0.1f}, 8, false, false, 0xFE);
    // The mask 0xFE turns off channel 0, which a one-channel move depends on unless it ignores the
    // mask. Losing the saved flag would give channels 1, 2 and 4 the result for +|x|. Channel 0 is
    // not checked, as nothing defines its destination.
    EXPECT_NEAR(masked[1], std::acos(-0.5f), 3.3e-5f);
    EXPECT_NEAR(masked[2], std::acos(-0.25f), 3.3e-5f);
    EXPECT_NEAR(masked[3], std::acos(0.25f), 3.3e-5f);
    EXPECT_NEAR(masked[4], std::acos(-0.9f), 3.3e-5f);
    EXPECT_NEAR(masked[5], std::acos(0.9f), 3.3e-5f);
}

// At sixteen channels each pass serves its own half of the pixels: with pixels 0-3 and 12-15
// off, pixels 4-11 get their results (8-11 although 0-3 are off) and the pixels that are off
// keep their destination (12-15 although 4-7 run).
TEST(CGen4CSALUMath, ArcsAtSixteenChannelsServeEveryEnabledPixel)
{
    constexpr uint16_t kDispatch = 0x0FF0;
    std::vector<float> x;
    for (unsigned int c = 0; c < 16; ++c)
    {
        // From -8/9 to 7/9, inside the domain of both functions and with both signs, so one
        // tolerance serves the whole range.
        x.push_back(float(int(c) - 8) / 9.0f);
    }
    for (const unsigned int opcode : {18u, 19u})
    {
        SCOPED_TRACE(opcode);
        ConversionFixture f(7, ConversionStage::Pixel);
        // Two source registers make two passes from a description of execution size 8; the second
        // must run on the enables of pixels 8 to 15 and not on those of 0 to 7.
        ASSERT_EQ(ConvertAt(f, CS(opcode, 8).Dst(R(40, 10)).FlagDst(F(1)).Src(R(10, 2)), 3), 1u);
        gfxtest::CEUInterpreter eu(7);
        std::vector<uint32_t> bits;
        std::vector<uint32_t> marks;
        for (unsigned int c = 0; c < 16; ++c)
        {
            bits.push_back(B(x[c]));
            marks.push_back(0xDD000000u + c);
        }
        SetValue(eu, 10, bits, 16);
        // The marks go into the destination before the run, so a write to a disabled pixel
        // destroys a recognizable value.
        SetValue(eu, 40, marks, 16);
        eu.SetDispatchMask(kDispatch);
        ASSERT_TRUE(f.Run(eu)) << ::testing::PrintToString(f.Lines());
        const std::vector<uint32_t> got = GetValue(eu, 40, 16);
        for (unsigned int c = 0; c < 16; ++c)
        {
            if (((kDispatch >> c) & 1) == 0)
            {
                EXPECT_EQ(got[c], marks[c]) << "pixel " << c;
                continue;
            }
            const float want = opcode == 18 ? std::acos(x[c]) : std::atan(x[c]);
            // The bound is that of the arc cosine, the coarser of the two approximations; the arc
            // tangent meets 2e-6 in the sweep below.
            EXPECT_NEAR(Fl(got[c]), want, 3.3e-5f) << "pixel " << c;
        }
    }
}

TEST(CGen4CSALUMath, ArcSweepAgainstTheHostAndTheEvaluator)
{
    std::vector<float> x;
    // 286 values from -1.0 to 0.995 in steps of 0.007.
    for (int i = -1000; i <= 1000; i += 7)
    {
        x.push_back(float(i) / 1000.0f);
    }
    // Magnitudes above 1 send the arc tangent through its reciprocal branch. The arc cosine is not
    // compared for them here; its results out of range are covered by the edge cases.
    for (float v : {1.001f, 2.0f, 10.0f, 123.456f, -3.5f, -77.0f, 1e20f})
    {
        x.push_back(v);
    }
    // Evaluates one value by filling the channels with it and reading lane 0. The vector doubles
    // as source 1, which Evaluate wants filled although the arc functions have a single operand.
    const auto evaluate = [&](unsigned int opcode, float v)
    {
        const std::vector<uint32_t> a(16, B(v));
        return Fl(Evaluate(CS(opcode).Dst(R(40, opcode == 19 ? 8 : 10)).FlagDst(F(1)).Src(R(10)), a,
                           a, 8)[0]);
    };
    for (const unsigned int n : {8u, 16u})
    {
        SCOPED_TRACE(std::to_string(n) + " channels");
        const std::vector<float> acos = RunArcAll(18, x, n);
        const std::vector<float> atan = RunArcAll(19, x, n);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const float v = x[i];
            EXPECT_NEAR(atan[i], std::atan(v), 2e-6f) << v;
            // The arc cosine's error grows toward magnitude 1, so the bound widens from 3.3e-5 to
            // 1.6e-4 above 0.99, and beyond 0.999 nothing is compared.
            if (std::fabs(v) <= 0.99f)
            {
                EXPECT_NEAR(acos[i], std::acos(v), 3.3e-5f) << v;
            }
            else if (std::fabs(v) <= 0.999f)
            {
                EXPECT_NEAR(acos[i], std::acos(v), 1.6e-4f) << v;
            }
            // The evaluator is consulted for one value in sixteen and at eight channels, since a
            // graph is built and run per value. Index 288 is 10.0, so the reciprocal branch is
            // among those compared.
            if (n == 16 || i % 16 != 0)
            {
                continue;
            }
            EXPECT_NEAR(atan[i], evaluate(19, v), 2e-6f) << v;
            // The same limit as against the host, leaving out index 0, which is -1.0, and the
            // values above 1.
            if (std::fabs(v) <= 0.99f)
            {
                EXPECT_NEAR(acos[i], evaluate(18, v), 3.3e-5f) << v;
            }
        }
    }
}
