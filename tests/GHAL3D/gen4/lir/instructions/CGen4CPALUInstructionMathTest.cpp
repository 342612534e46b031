// Tests of the channel-parallel math-box messages and arc functions: the EU code of each form
// read back through the decoder (descriptors per family, the payload move, payload-ready
// operands, the work-around moves under each combination of their two bits), the forms that
// answer 2 with nothing emitted, the stop at a failing append, and what the code computes on
// the EU interpreter in the vertex and the geometry context, against the host's functions and
// the LIR evaluator.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/AllocFailure.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using gfxtest::ConversionFixture;
using gfxtest::ConversionStage;
using lirtest::CP;
using lirtest::F;
using lirtest::Ins;
using lirtest::R;

namespace
{
// Converts math-box messages and arc functions and checks them in two ways: the disassembled lines
// against listings, and the values computed on an EU interpreter against the host's functions and
// the LIR evaluator. ConvertAt sets the message register and the payload-ready bits, which has to
// happen before Convert. The listing tests hand tables of SListing to CheckListings. The numeric
// tests take a row of kContexts, place operands with SetReg, run the fixture's code and read
// results with GetReg. Register values travel as 32-bit patterns, with B and Fl converting from
// and to float.
uint32_t B(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// The inverse of B: 0x40400000 gives 3.0f. Copying the bytes keeps the bit pattern and stays
// within the aliasing rules, which a pointer cast would break.
float Fl(uint32_t u)
{
    float f = 0;
    std::memcpy(&f, &u, 4);
    return f;
}

// Converts the description with message register m (raw) and the payload-ready bits.
RETVAL ConvertAt(ConversionFixture& f, const Ins& d, unsigned int m, unsigned int ready = 0)
{
    lirtest::Ref<CGen4LIRInstruction> in = f.Make(d);
    if (in.get() == nullptr)
    {
        // The callers expect 1 or 2, so 0 turns a failed build into a failed check instead of a
        // null dereference below.
        return 0;
    }
    // The number is passed on unmapped: 3 stands for m3 in the vertex context, while the geometry
    // context halves it and needs 6 for the same register.
    in->SetMrfRegDestination(0, m);
    for (unsigned int k = 0; k < 4; ++k)
    {
        // Bit k says that operand k already lies in its message register: 1 marks operand 0, 2
        // marks operand 1 and 3 marks both. The clear bits are written as well.
        in->SetUseMrfAsRawSource(k, ((ready >> k) & 1) != 0);
    }
    return in->Convert(f.Target());
}

// One expected listing: the instruction, its complete lines in emission order and the conditions
// it is converted under. The defaults let a row stop after the lines; aggregate initialisation of
// a struct with such defaults needs C++14.
struct SListing
{
    const char* what;
    Ins d;
    std::vector<std::string> lines;
    unsigned int ready = 0;
    bool wa14 = false;
    bool wa16 = false;
};

// Each row gets a new fixture, so the work-around bits of one row cannot reach the next. The bits
// are written, set or clear, before the conversion runs. The first message register is fixed at 3,
// which is why the listings say m3, and m4 for a second operand.
void CheckListings(unsigned int family, const std::vector<SListing>& cases)
{
    for (const SListing& c : cases)
    {
        SCOPED_TRACE(c.what);
        ConversionFixture f(family);
        f.wa.Set(14, 0x80, c.wa14);
        f.wa.Set(16, 0x04, c.wa16);
        EXPECT_EQ(ConvertAt(f, c.d, 3, c.ready), 1u);
        EXPECT_EQ(f.Lines(), c.lines);
    }
}

// What a family-7 send prints after its source for a reciprocal: the math box as shared function
// 0x01, then the descriptor.
const char kRcp7[] = "0x01 0x02100001";
} // namespace

TEST(CGen4CPALUMath, MessagesAndDescriptorsOnFamily7)
{
    // The descriptors can be checked against one another. The reciprocal's 0x0210 stands for one
    // payload and one response register; a second response register makes it 0x0220 and a second
    // payload register 0x0410. The low digits hold the function: partial precision and saturate
    // turn the exponent's 0x03 into 0x63, and a signed quotient has 0x1C where the unsigned one
    // has 0x0C. An operand in place costs nothing: operand 0 becomes a null source, and operand 1
    // loses its move into m4.
    const std::vector<SListing> kCases = {
        {"a reciprocal: the send moves source 0 into m3 itself",
         CP(12).Dst(R(10)).Src(R(4)),
         {std::string("send (8) r10.0.xyzw:f m3 r4.0<4>.xyzw:f ") + kRcp7 + " { Align16 }"}},
        {"a square root, source 0 swizzled, replicated, negated",
         CP(21).Dst(R(10).Mask("xy")).Src(R(4).Swizzle("yyxx").Vector(0)).Neg(0),
         {"send (8) r10.0.xy:f m3 -r4.0<0>.yyxx:f 0x01 0x02100004 { Align16 }"}},
        {"sine and cosine: response length 2",
         CP(67).Dst(R(10, 2)).Src(R(4)),
         {"send (8) r10.0.xyzw:f m3 r4.0<4>.xyzw:f 0x01 0x02200008 { Align16 }"}},
        {"operand 0 in place: a null source 0",
         CP(11).Dst(R(10)).Src(R(4)),
         {"send (8) r10.0.xyzw:f m3 null 0x01 0x02100002 { Align16 }"},
         1},
        {"partial precision and saturate reach only the descriptor",
         CP(9).Dst(R(10)).Src(R(4)).Sat().PartialPrecision(),
         {"send (8) r10.0.xyzw:f m3 r4.0<4>.xyzw:f 0x01 0x02100063 { Align16 }"}},
        {"predicated on f0.1.x, with the controls",
         CP(19).Dst(R(10)).Src(R(4)).FlagSrc(F(1).Swizzle("x")).NoMask().SecondHalf(),
         {"(+f0.1.x ) send (8) r10.0.xyzw:f m3 r4.0<4>.xyzw:f 0x01 0x02100005 { Align16, SecHalf, "
          "NoMask }"}},
        {"a power: operand 1 into m4 first",
         CP(55).Dst(R(10)).Src(R(4)).Src(R(5).Swizzle("wzyx")).Abs(1),
         {"mov (8) m4.0.xyzw:f (abs)r5.0<4>.wzyx:f { Align16 }",
          "send (8) r10.0.xyzw:f m3 r4.0<4>.xyzw:f 0x01 0x0410000A { Align16 }"}},
        {"a signed quotient sets the integer bit and types the send D",
         CP(62).Dst(R(10)).Src(R(4)).Src(R(5)),
         {"mov (8) m4.0.xyzw:d r5.0<4>.xyzw:d { Align16 }",
          "send (8) r10.0.xyzw:d m3 r4.0<4>.xyzw:d 0x01 0x0410001C { Align16 }"}},
        {"an unsigned remainder does not; operand 1 in place, predicated",
         CP(65).Dst(R(10)).Src(R(4)).Src(R(5)).FlagSrc(F(0)),
         {"(+f0.0.xyzw ) send (8) r10.0.xyzw:ud m3 r4.0<4>.xyzw:ud 0x01 0x0410000D { Align16 }"},
         2},
        {"both operands in place",
         CP(64).Dst(R(10)).Src(R(4)).Src(R(5)),
         {"send (8) r10.0.xyzw:ud m3 null 0x01 0x0410000C { Align16 }"},
         3},
        {"the partial-write copy comes first",
         CP(12).Dst(R(10).Mask("x")).Src(R(4)).PredSrc(R(20).Mask("yzw")),
         {"mov (8) r10.0.yzw:f r20.0<4>.xyzw:f { Align16 }",
          std::string("send (8) r10.0.x:f m3 r4.0<4>.xyzw:f ") + kRcp7 + " { Align16 }"}},
    };
    CheckListings(7, kCases);
}

// The lengths sit elsewhere in this form: 0x0111 is one payload and one response register, 0x0112
// has two response registers and 0x0121 two payload registers. The low digits agree with family 7,
// such as 8 for sine and cosine.
TEST(CGen4CPALUMath, DescriptorsOfTheFirstForm)
{
    // Families 3, 4 and 6 carry the math-box target in the descriptor; the encoder has no
    // shared-function field.
    for (unsigned int family : {3u, 4u, 6u})
    {
        SCOPED_TRACE("family " + std::to_string(family));
        const std::vector<SListing> kCases = {
            {"reciprocal",
             CP(12).Dst(R(10)).Src(R(4)),
             {"send (8) r10.0.xyzw:f m3 r4.0<4>.xyzw:f 0x01110001 { Align16 }"}},
            {"square root",
             CP(21).Dst(R(10)).Src(R(4)),
             {"send (8) r10.0.xyzw:f m3 r4.0<4>.xyzw:f 0x01110004 { Align16 }"}},
            {"sine and cosine",
             CP(67).Dst(R(10, 2)).Src(R(4)),
             {"send (8) r10.0.xyzw:f m3 r4.0<4>.xyzw:f 0x01120008 { Align16 }"}},
            {"signed remainder",
             CP(63).Dst(R(10)).Src(R(4)).Src(R(5)),
             {"mov (8) m4.0.xyzw:d r5.0<4>.xyzw:d { Align16 }",
              "send (8) r10.0.xyzw:d m3 r4.0<4>.xyzw:d 0x0121001D { Align16 }"}},
        };
        CheckListings(family, kCases);
    }
}

// The two bits act at different ends. 14/0x80 puts a read of the destination's last register in
// front of a two-register or binary message, or a no-clear on the partial-write copy. 16/0x04 puts
// a read of that register after the send. The reads are moves into null, so they touch the
// register without changing a value.
TEST(CGen4CPALUMath, WorkAroundBitsInEveryCombination)
{
    // One-register destination written in part, a two-register one (sine and cosine) written
    // in part, a power written in part, and a partial-write copy whose source is elsewhere.
    const Ins unary = CP(12).Dst(R(10).Mask("x")).Src(R(4));
    const Ins sincos = CP(67).Dst(R(10, 2).Mask("xy")).Src(R(4));
    const Ins power = CP(55).Dst(R(10).Mask("x")).Src(R(4)).Src(R(5));
    const Ins copied = CP(12).Dst(R(10).Mask("x")).Src(R(4)).PredSrc(R(20).Mask("yzw"));
    const std::string rcp = "send (8) r10.0.x:f m3 r4.0<4>.xyzw:f 0x01 0x02100001 { Align16 }";
    const std::string sc = "send (8) r10.0.xy:f m3 r4.0<4>.xyzw:f 0x01 0x02200008 { Align16 }";
    const std::string pow = "send (8) r10.0.x:f m3 r4.0<4>.xyzw:f 0x01 0x0410000A { Align16 }";
    const std::string payload = "mov (8) m4.0.xyzw:f r5.0<4>.xyzw:f { Align16 }";
    // Bit 0 of the counter is 14/0x80 and bit 1 is 16/0x04, so 3 sets both.
    for (unsigned int combination = 0; combination < 4; ++combination)
    {
        const bool wa14 = (combination & 1) != 0;
        const bool wa16 = (combination & 2) != 0;
        SCOPED_TRACE(::testing::Message() << "14/0x80 " << wa14 << ", 16/0x04 " << wa16);
        // Takes the lines by value and appends the closing read of register r when 16/0x04 is set,
        // so the expected listings below state only what comes before it.
        const auto trailing = [&](unsigned int r, std::vector<std::string> lines)
        {
            if (wa16)
            {
                lines.push_back("mov (8) null.0:ud r" + std::to_string(r) +
                                ".0<4>.xyzw:ud { Align16 }");
            }
            return lines;
        };
        std::vector<std::string> sincosLines;
        if (wa14)
        {
            // r11 is the second register of the pair that starts at r10. With both bits set the
            // listing becomes this read, the send and the same read again.
            sincosLines.push_back("mov (8) null.0:ud r11.0<4>.xyzw:ud { Align16 }");
        }
        sincosLines.push_back(sc);
        std::vector<std::string> powerLines;
        if (wa14)
        {
            // The read of r10 comes before the payload move and not just before the send, so the
            // order is read, payload, send.
            powerLines.push_back("mov (8) null.0:ud r10.0<4>.xyzw:ud { Align16 }");
        }
        powerLines.push_back(payload);
        powerLines.push_back(pow);
        // Here the copy itself writes r10 first and carries the control, and no separate read of
        // r10 is expected in front of the send.
        const std::string copy = std::string("mov (8) r10.0.yzw:f r20.0<4>.xyzw:f { Align16") +
                                 (wa14 ? ", NoDDClr }" : " }");
        SListing cases[] = {
            {"one register in part: no move before the unary send", unary, trailing(10, {rcp})},
            {"two registers in part: the move reads the last; the trailing one the second", sincos,
             trailing(11, sincosLines)},
            {"the binary member always moves before", power, trailing(10, powerLines)},
            {"the copy of a source elsewhere gets no-clear", copied, trailing(10, {copy, rcp})},
        };
        // The four rows share this round's bits, so they are filled in here and not in the table.
        for (SListing& c : cases)
        {
            c.wa14 = wa14;
            c.wa16 = wa16;
        }
        CheckListings(7, std::vector<SListing>(std::begin(cases), std::end(cases)));
    }
    // With the copy's source in the destination's register and operand 0 there too, no
    // no-clear; with operand 0 in place, no-clear again.
    ConversionFixture f;
    f.wa.Set(14, 0x80);
    // The copy reads r20, while the send reads r10, the register that the copy has just written in
    // part. A no-clear leaves the dependency on r10 standing, so it is expected only when the send
    // does not read r10. With operand 0 in place the send's source is null and the control comes
    // back.
    const Ins same = CP(12).Dst(R(10).Mask("x")).Src(R(10)).PredSrc(R(20).Mask("yzw"));
    ASSERT_EQ(ConvertAt(f, same, 3), 1u);
    EXPECT_EQ(f.Lines()[0], "mov (8) r10.0.yzw:f r20.0<4>.xyzw:f { Align16 }");
    f.Restart();
    ASSERT_EQ(ConvertAt(f, same, 3, 1), 1u);
    EXPECT_EQ(f.Lines()[0], "mov (8) r10.0.yzw:f r20.0<4>.xyzw:f { Align16, NoDDClr }");
}

TEST(CGen4CPALUMath, HalfRegistersMapTheMessageRegister)
{
    // In the geometry context LIR register r is half r & 1 of GRF r >> 1, and so is the first
    // message register of the payload: raw 6 is m3, for the arc functions' messages too.
    ConversionFixture f(7, ConversionStage::Geometry);
    // Register 21 is r10.4, 9 is r4.4 and 11 is r5.4. The second operand goes to m4, a whole
    // message register after m3 and not half of one.
    ASSERT_EQ(ConvertAt(f, CP(55, 4).Dst(R(21)).Src(R(9)).Src(R(11)), 6), 1u);
    EXPECT_EQ(f.Lines(),
              (std::vector<std::string>{
                  "mov (4) m4.0.xyzw:f r5.4<4>.xyzw:f { Align16 }",
                  "send (4) r10.4.xyzw:f m3 r4.4<4>.xyzw:f 0x01 0x0410000A { Align16 }"}));
    f.Restart();
    // The arc tangent sends two reciprocals, first that of its argument, under a predicate, and
    // later that of its denominator.
    ASSERT_EQ(ConvertAt(f, CP(14, 4).Dst(R(40, 10)).FlagDst(F(0)).Src(R(9)), 6), 1u);
    unsigned int sends = 0;
    for (const std::string& line : f.Lines())
    {
        // A plain send starts its line, while a predicated one follows the closing bracket of the
        // predicate; both have to be counted.
        if (line.rfind("send", 0) == 0 || line.find(") send") != std::string::npos)
        {
            ++sends;
            EXPECT_NE(line.find(" m3 "), std::string::npos) << line;
        }
    }
    // Without this count the loop would also accept a listing that holds no send at all.
    EXPECT_EQ(sends, 2u);
}

// Four forms stand for the four routes: a unary message, a binary message, the arc cosine and the
// arc tangent. Each meets an unserved family, a null stream and a context without encoders. The
// arc functions emit many instructions before their first send, so they have to refuse up front
// and not when they reach it.
TEST(CGen4CPALUMath, AnswersTwoWithNothingEmitted)
{
    const Ins forms[] = {
        CP(12).Dst(R(10)).Src(R(4)),
        CP(55).Dst(R(10)).Src(R(4)).Src(R(5)),
        CP(13).Dst(R(40, 10)).FlagDst(F(0)).Src(R(4)),
        CP(14).Dst(R(40, 10)).FlagDst(F(0)).Src(R(4)),
    };
    for (const Ins& d : forms)
    {
        SCOPED_TRACE("opcode " + std::to_string(d.opcode));
        // A family the math-box send does not serve (the family-8 stand-in has family-7
        // encoders and descriptors).
        ConversionFixture later(8);
        lirtest::Ref<CGen4LIRInstruction> made = lirtest::MakeOwned(d);
        EXPECT_EQ(made->Convert(later.Target()), 2u);
        EXPECT_EQ(later.Count(), 0u);
        // No stream.
        ConversionFixture f;
        f.context->SetStream(nullptr);
        EXPECT_EQ(ConvertAt(f, d, 3), 2u);
        // No encoders or descriptor library: a context that was never initialised.
        gfxtest::FakeGhalInterface wa;
        gfxtest::CTestConversionContext bare(wa.GlobalData(), gfxtest::KernelFamily(7),
                                             gfxtest::KernelCapsOf(7));
        bare.Acquire();
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(d);
        EXPECT_EQ(in->Convert(bare), 2u);
    }
}

TEST(CGen4CPALUMath, ConversionsStopAtTheFailingAppend)
{
    // Each form with the work-around bits set and the number of instructions it emits.
    const std::vector<std::pair<Ins, unsigned int>> kForms = {
        {CP(55).Dst(R(10).Mask("x")).Src(R(4)).Src(R(5)), 4},
        {CP(67).Dst(R(10, 2).Mask("x")).Src(R(4)), 3},
        {CP(13).Dst(R(40, 10)).FlagDst(F(0)).Src(R(4)).Sat(), 22},
        {CP(14).Dst(R(40, 10)).FlagDst(F(1)).Src(R(4)), 28},
    };
    // With both bits set the power takes 4 instructions (read, payload move, send, read) and the
    // sine and cosine 3. The arc cosine takes its 21 and the saturating move, the arc tangent 28;
    // the work-around bits add nothing to these two.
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
                    f.wa.Set(14, 0x80);
                    f.wa.Set(16, 0x04);
                    // Places the k-th append at entry 256, where the stream needs memory. For the
                    // arc tangent and k = 28 it starts with 229 entries, so 27 instructions fit
                    // and the last one has to allocate.
                    f.Prefill(256 - (k - 1));
                    lirtest::Ref<CGen4LIRInstruction> in = f.Make(form.first);
                    // Convert is called directly here, so the message register that ConvertAt
                    // would set has to be set by hand.
                    in->SetMrfRegDestination(0, 3);
                    // Armed last, so that building the fixture and the instruction cannot use up
                    // the failure meant for Convert.
                    p.Arm();
                    const RETVAL result = in->Convert(*f.context);
                    if (p.Disarm())
                    {
                        EXPECT_EQ(result, 8u) << what;
                        // The k - 1 instructions before the failure stay in the stream and nothing
                        // follows them, so a form that carried on after a failed append would be
                        // found out.
                        EXPECT_EQ(f.Count(), 256u) << what;
                    }
                    else
                    {
                        EXPECT_EQ(result, 1u) << what;
                        EXPECT_EQ(f.Count(), 256 - (k - 1) + form.second) << what;
                    }
                });
        }
    }
}

namespace
{
// The arc sequences of x = r4 into D = r40, temporaries T0-T7 = r41-r48, flag f0.1, on family
// 7 (the sends name the math box, 0x01).
const std::vector<std::string> kAcosListing = {
    "cmp.le.f0.1 (8) null.0:f r4.0<4>.xyzw:f 0x00000000:f { Align16 }",
    "mov (1) r45.0<1>:uw f0.1<0;1,0>:uw { Align1, NoMask }",
    "cmp.l.f0.1 (8) null.0:f (abs)r4.0<4>.xyzw:f 0x3F7FFFDE:f { Align16 }",
    "(+f0.1.xyzw ) add (8) r48.0.xyzw:f -(abs)r4.0<4>.xyzw:f 0x3F800000:f { Align16 }",
    "(+f0.1.xyzw ) mul (8) r41.0.xyzw:f r48.0<4>.xyzw:f r48.0<4>.xyzw:f { Align16 }",
    "(+f0.1.xyzw ) mov (8) acc0.0.xyzw:f 0x3E27D82F:f { Align16 }",
    "(+f0.1.xyzw ) mac (8) r42.0.xyzw:f r48.0<4>.xyzw:f 0x3D433119:f { Align16 }",
    "(+f0.1.xyzw ) mul (8) r43.0.xyzw:f r41.0<4>.xyzw:f r41.0<4>.xyzw:f { Align16 }",
    "(+f0.1.xyzw ) mov (8) acc0.0.xyzw:f 0xBBB4C349:f { Align16 }",
    "(+f0.1.xyzw ) mac (8) r44.0.xyzw:f r48.0<4>.xyzw:f 0x3C7761A7:f { Align16 }",
    "(+f0.1.xyzw ) mov (8) acc0.0.xyzw:f 0xB6F2E8FA:f { Align16 }",
    "(+f0.1.xyzw ) mac (8) acc0.0.xyzw:f r48.0<4>.xyzw:f 0x400004C7:f { Align16 }",
    "(+f0.1.xyzw ) mac (8) acc0.0.xyzw:f r42.0<4>.xyzw:f r41.0<4>.xyzw:f { Align16 }",
    "(+f0.1.xyzw ) mac (8) r42.0.xyzw:f r44.0<4>.xyzw:f r43.0<4>.xyzw:f { Align16 }",
    "(+f0.1.xyzw ) mul (8) r46.0.xyzw:f r48.0<4>.xyzw:f 0x40000000:f { Align16 }",
    "(+f0.1.xyzw ) send (8) r46.0.xyzw:f m3 r46.0<4>.xyzw:f 0x01 0x02100004 { Align16 }",
    "(+f0.1.xyzw ) send (8) r46.0.xyzw:f m3 r46.0<4>.xyzw:f 0x01 0x02100001 { Align16 }",
    "(+f0.1.xyzw ) mul (8) r40.0.xyzw:f r42.0<4>.xyzw:f r46.0<4>.xyzw:f { Align16 }",
    "(-f0.1.xyzw ) mov (8) r40.0.xyzw:f 0x00000000:f { Align16 }",
    "mov (1) f0.1<1>:uw r45.0<0;1,0>:uw { Align1, NoMask }",
    "(+f0.1.xyzw ) add (8) r40.0.xyzw:f -r40.0<4>.xyzw:f 0x40490FDA:f { Align16 }",
};
// r47 takes t = |x|, or 1/|x| above 1, so t stays within 0 to 1. The result is a quotient of two
// polynomials in t, with t squared in r41 and its square in r43. A mac adds its product to acc0,
// so each chain starts with a mov of its constant. f0.1 is used twice: it keeps |x| > 1 until pi/2
// minus the quotient has replaced the quotient, and only then does the sign test overwrite it.
const std::vector<std::string> kAtanListing = {
    "mov (8) r47.0.xyzw:f (abs)r4.0<4>.xyzw:f { Align16 }",
    "cmp.g.f0.1 (8) null.0:f r47.0<4>.xyzw:f 0x3F800000:f { Align16 }",
    "(+f0.1.xyzw ) send (8) r47.0.xyzw:f m3 r47.0<4>.xyzw:f 0x01 0x02100001 { Align16 }",
    "mul (8) r41.0.xyzw:f r47.0<4>.xyzw:f r47.0<4>.xyzw:f { Align16 }",
    "mov (8) acc0.0.xyzw:f 0x3B0495A6:f { Align16 }",
    "mac (8) r42.0.xyzw:f r47.0<4>.xyzw:f 0xB8FE9126:f { Align16 }",
    "mov (8) acc0.0.xyzw:f 0x3F8F8FEF:f { Align16 }",
    "mac (8) r44.0.xyzw:f r47.0<4>.xyzw:f 0x3ECAB1F7:f { Align16 }",
    "mul (8) r43.0.xyzw:f r41.0<4>.xyzw:f r41.0<4>.xyzw:f { Align16 }",
    "mov (8) acc0.0.xyzw:f 0x3E3AF35E:f { Align16 }",
    "mac (8) acc0.0.xyzw:f r47.0<4>.xyzw:f 0xBC745BF2:f { Align16 }",
    "mac (8) r42.0.xyzw:f r42.0<4>.xyzw:f r41.0<4>.xyzw:f { Align16 }",
    "mov (8) acc0.0.xyzw:f 0x3F800000:f { Align16 }",
    "mac (8) acc0.0.xyzw:f r47.0<4>.xyzw:f 0x3F230D0F:f { Align16 }",
    "mac (8) acc0.0.xyzw:f r44.0<4>.xyzw:f r41.0<4>.xyzw:f { Align16 }",
    "mac (8) r46.0.xyzw:f r42.0<4>.xyzw:f r43.0<4>.xyzw:f { Align16 }",
    "send (8) r46.0.xyzw:f m3 r46.0<4>.xyzw:f 0x01 0x02100001 { Align16 }",
    "mov (8) acc0.0.xyzw:f 0x3F230DD8:f { Align16 }",
    "mac (8) r42.0.xyzw:f r47.0<4>.xyzw:f 0x3F49BA2C:f { Align16 }",
    "mov (8) acc0.0.xyzw:f 0x283424DC:f { Align16 }",
    "mac (8) acc0.0.xyzw:f r47.0<4>.xyzw:f 0x3F800000:f { Align16 }",
    "mac (8) acc0.0.xyzw:f r42.0<4>.xyzw:f r41.0<4>.xyzw:f { Align16 }",
    "mac (8) r44.0.xyzw:f r43.0<4>.xyzw:f 0x3E3E2718:f { Align16 }",
    "mul (8) r40.0.xyzw:f r44.0<4>.xyzw:f r46.0<4>.xyzw:f { Align16 }",
    "add (8) r47.0.xyzw:f -r40.0<4>.xyzw:f 0x3FC90FDB:f { Align16 }",
    "(+f0.1.xyzw ) mov (8) r40.0.xyzw:f r47.0<4>.xyzw:f { Align16 }",
    "cmp.le.f0.1 (8) null.0:f r4.0<4>.xyzw:f 0x00000000:f { Align16 }",
    "(+f0.1.xyzw ) mov (8) r40.0.xyzw:f -r40.0<4>.xyzw:f { Align16 }",
};
// Saturation is a separate last move of D onto itself. Clamping before the sign is applied would
// be wrong: for x = -0.5 the arc tangent would clamp 0.46, leave it as it is and then negate it,
// where the clamped result has to be 0.
const char kSaturateD[] = "mov.sat (8) r40.0.xyzw:f r40.0<4>.xyzw:f { Align16 }";

// The listing on the first descriptor form: the sends carry the target in the descriptor.
std::vector<std::string> FirstForm(std::vector<std::string> lines)
{
    for (std::string& line : lines)
    {
        for (const char* descriptor : {"0x02100004", "0x02100001"})
        {
            // The search text includes the shared function in front, because the first form prints
            // one number where family 7 prints two.
            const std::string from = std::string("0x01 ") + descriptor;
            const size_t at = line.find(from);
            if (at != std::string::npos)
            {
                // Character 9 is the last digit of the descriptor: 4 for the square root, 1 for
                // the reciprocal.
                line.replace(at, from.size(), descriptor[9] == '4' ? "0x01110004" : "0x01110001");
            }
        }
    }
    return lines;
}
} // namespace

// The arc cosine needs its flag twice as well, so it saves x <= 0 into r45 before testing |x|
// against 0x3F7FFFDE, about 0.999998. Below that bound it works on u = 1 - |x| and multiplies a
// polynomial in u by the reciprocal of the square root of 2u; the bound keeps u away from 0. The
// other channels get 0 from the inverted move. Then the saved flag is restored, and channels with
// x <= 0 take pi minus the result.
TEST(CGen4CPALUMath, ArcSequences)
{
    std::vector<std::string> saturated = kAcosListing;
    saturated.push_back(kSaturateD);
    std::vector<std::string> atanSaturated = kAtanListing;
    atanSaturated.push_back(kSaturateD);
    const std::vector<SListing> kCases = {
        {"arc cosine", CP(13).Dst(R(40, 10)).FlagDst(F(1)).Src(R(4)), kAcosListing},
        {"arc cosine, saturated", CP(13).Dst(R(40, 10)).FlagDst(F(1)).Src(R(4)).Sat(), saturated},
        {"arc tangent", CP(14).Dst(R(40, 10)).FlagDst(F(1)).Src(R(4)), kAtanListing},
        {"arc tangent, saturated", CP(14).Dst(R(40, 10)).FlagDst(F(1)).Src(R(4)).Sat(),
         atanSaturated},
        // Neither the write mask nor the predicate takes part, nor the work-around bits.
        {"arc cosine written in part, predicated",
         CP(13).Dst(R(40, 10).Mask("x")).FlagDst(F(1)).Src(R(4)).FlagSrc(F(0)), kAcosListing, 0,
         true, true},
        {"arc tangent written in part, predicated",
         CP(14).Dst(R(40, 10).Mask("xz")).FlagDst(F(1)).Src(R(4)).FlagSrc(F(0)).Inverse(),
         kAtanListing, 0, true, true},
    };
    CheckListings(7, kCases);
    // Only the sends differ on these families, so the family-7 listings are rewritten and serve
    // again.
    for (unsigned int family : {3u, 4u, 6u})
    {
        SCOPED_TRACE("family " + std::to_string(family));
        CheckListings(family, {{"arc cosine", CP(13).Dst(R(40, 10)).FlagDst(F(1)).Src(R(4)),
                                FirstForm(kAcosListing)},
                               {"arc tangent", CP(14).Dst(R(40, 10)).FlagDst(F(1)).Src(R(4)),
                                FirstForm(kAtanListing)}});
    }
    // x is read as every converter reads source 0: its swizzle, component and replicate
    // stride; the instruction's modifiers reach only the sign tests.
    ConversionFixture f;
    ASSERT_EQ(
        ConvertAt(f, CP(14).Dst(R(40, 10)).FlagDst(F(0)).Src(R(4).Swizzle("yyyy").Vector(0)).Neg(0),
                  3),
        1u);
    const std::vector<std::string> lines = f.Lines();
    EXPECT_EQ(lines[0], "mov (8) r47.0.xyzw:f (abs)r4.0<0>.yyyy:f { Align16 }");
    // Entry 26 is the sign test, the last but one of the 28 lines. The negation shows here and not
    // in entry 0, where the absolute value cancels it. F(0) in the description also moves the flag
    // from f0.1 to f0.0.
    EXPECT_EQ(lines[26], "cmp.le.f0.0 (8) null.0:f -r4.0<0>.yyyy:f 0x00000000:f { Align16 }");
}

namespace
{
// One context of the runs: its channels, the LIR registers of destination 0 (two for the
// sine and cosine), of sources 0 and 1 and of the arc functions' ten registers, the raw first
// message register, and whether a register is half a GRF.
struct SContext
{
    const char* name;
    ConversionStage stage;
    unsigned int channels;
    bool half;
    unsigned int d0, d1, s0, s1, arc, m;
};

// In the vertex row LIR numbers are GRF numbers. In the geometry row d0 and d1 are 21 and 23, not
// 21 and 22, because the two response registers are the consecutive GRFs r10 and r11, and the
// results lie in the upper half of each.
const SContext kContexts[] = {
    {"vertex", ConversionStage::Vertex, 8, false, 10, 11, 4, 5, 40, 3},
    // Odd registers: the upper halves of r10, r11, r4, r5; the arc registers 40-49 are the
    // halves of r20-r24; raw 6 is m3.
    {"geometry", ConversionStage::Geometry, 4, true, 21, 23, 9, 11, 40, 6},
};

// Turns a LIR register into the place the interpreter knows. In the geometry context 21 gives GRF
// 10 and dword 4, and 40 gives GRF 20 and dword 0.
void Place(const SContext& k, unsigned int r, unsigned int& grf, unsigned int& dword)
{
    grf = k.half ? r >> 1 : r;
    dword = k.half ? (r & 1) * 4 : 0;
}

// Writes one value per channel and ignores the rest, so the eight-value tables serve the
// four-channel context too. The vector must hold at least as many values as the context has
// channels.
void SetReg(gfxtest::CEUInterpreter& eu, const SContext& k, unsigned int r,
            const std::vector<uint32_t>& values)
{
    unsigned int grf = 0;
    unsigned int dword = 0;
    Place(k, r, grf, dword);
    eu.SetGRF<uint32_t>(grf, dword,
                        std::vector<uint32_t>(values.begin(), values.begin() + k.channels));
}

// Reads from the place SetReg would write, and returns as many values as the context has channels.
std::vector<uint32_t> GetReg(const gfxtest::CEUInterpreter& eu, const SContext& k, unsigned int r)
{
    unsigned int grf = 0;
    unsigned int dword = 0;
    Place(k, r, grf, dword);
    return eu.GRF<uint32_t>(grf, dword, k.channels);
}

// The LIR evaluator's result of the instruction in LIR registers 10 (and 11), from sources
// in 4 and 5, at eight channels.
std::vector<std::vector<uint32_t>> Evaluate(const Ins& d, const std::vector<uint32_t>& a,
                                            const std::vector<uint32_t>& b, bool two)
{
    // The graph holds just this instruction. Registers 4, 5, 10 and 11 are fixed here, so the
    // description must use them whatever context the EU code runs in.
    lirtest::BuiltGraph g{d};
    lirtest::CLIREvaluator e(8);
    lirtest::CLIREvaluator::CRegister ra{};
    lirtest::CLIREvaluator::CRegister rb{};
    // Eight values are read from both vectors even for a unary function, so b may not be shorter.
    for (unsigned int c = 0; c < 8; ++c)
    {
        ra[c] = a[c];
        rb[c] = b[c];
    }
    e.SetRegister(4, ra);
    e.SetRegister(5, rb);
    EXPECT_TRUE(e.Run(*g.graph)) << e.Error();
    std::vector<std::vector<uint32_t>> out(two ? 2 : 1);
    for (unsigned int r = 0; r < out.size(); ++r)
    {
        for (unsigned int c = 0; c < 8; ++c)
        {
            out[r].push_back(e.Lane(10 + r, c));
        }
    }
    return out;
}

// Integers must match exactly. The float tolerance is absolute up to a magnitude of 1 and relative
// above it: 1e-6 allows 1e-6 around 0.5 but 1e-4 around 100. A NaN on either side fails, since the
// comparison is then false.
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

// The reference for one opcode. value takes the bits of sources 0 and 1 and the index of the
// result register, which matters to opcode 67 alone: 0 is the sine, 1 the cosine.
struct SFunction
{
    unsigned int opcode;
    bool binary;
    bool floats;
    std::function<uint32_t(uint32_t, uint32_t, unsigned int response)> value;
};

// The parameter's type picks the float overload when a name such as std::sqrt is passed.
uint32_t F1(float (*f)(float), uint32_t a)
{
    return B(f(Fl(a)));
}
} // namespace

TEST(CGen4CPALUMath, EveryMessageOnTheInterpreter)
{
    const auto fl = [](float x) { return B(x); };
    // All positive, since these values also go to the logarithm, the roots and the power with
    // fractional exponents.
    const std::vector<uint32_t> kPositive = {fl(0.5f),   fl(2.0f), fl(3.75f), fl(10.0f),
                                             fl(0.125f), fl(1.5f), fl(7.0f),  fl(100.0f)};
    const std::vector<uint32_t> kExponents = {fl(2.0f), fl(0.5f),  fl(-1.0f), fl(3.0f),
                                              fl(1.5f), fl(-2.0f), fl(0.25f), fl(1.0f)};
    // Source 0 is the divisor, source 1 the dividend.
    const std::vector<uint32_t> kDivisors = {3, uint32_t(-7), 2, 5, uint32_t(-1), 100,
                                             9, uint32_t(-4)};
    const std::vector<uint32_t> kDividends = {
        10, 45, uint32_t(-9), 7, 12345, uint32_t(-100000), 81, uint32_t(-17)};
    // 0xFFFFFFFF and 0x80000000 have the top bit set, so dividing them as signed numbers would
    // give other results.
    const std::vector<uint32_t> kUDividends = {10,    45,     0xFFFFFFFFu, 7,
                                               12345, 100000, 81,          0x80000000u};
    // a is the divisor and b the dividend, the order of the sources. C++ truncates towards zero
    // and gives the remainder the dividend's sign: -9 by 2 is -4, remainder -1. The tables hold no
    // zero divisor.
    const auto sdiv = [](uint32_t a, uint32_t b, bool rem)
    {
        const int32_t x = int32_t(b);
        const int32_t y = int32_t(a);
        return uint32_t(rem ? x % y : x / y);
    };
    const std::vector<SFunction> kFunctions = {
        {12, false, true, [](uint32_t a, uint32_t, unsigned int) { return B(1.0f / Fl(a)); }},
        {11, false, true, [](uint32_t a, uint32_t, unsigned int) { return F1(std::log2, a); }},
        {9, false, true, [](uint32_t a, uint32_t, unsigned int) { return F1(std::exp2, a); }},
        {21, false, true, [](uint32_t a, uint32_t, unsigned int) { return F1(std::sqrt, a); }},
        {19, false, true,
         [](uint32_t a, uint32_t, unsigned int) { return B(1.0f / std::sqrt(Fl(a))); }},
        {20, false, true, [](uint32_t a, uint32_t, unsigned int) { return F1(std::sin, a); }},
        {8, false, true, [](uint32_t a, uint32_t, unsigned int) { return F1(std::cos, a); }},
        {67, false, true,
         [](uint32_t a, uint32_t, unsigned int r)
         { return r == 0 ? F1(std::sin, a) : F1(std::cos, a); }},
        {55, true, true,
         [](uint32_t a, uint32_t b, unsigned int) { return B(std::pow(Fl(a), Fl(b))); }},
        {62, true, false, [=](uint32_t a, uint32_t b, unsigned int) { return sdiv(a, b, false); }},
        {63, true, false, [=](uint32_t a, uint32_t b, unsigned int) { return sdiv(a, b, true); }},
        {64, true, false, [](uint32_t a, uint32_t b, unsigned int) { return b / a; }},
        {65, true, false, [](uint32_t a, uint32_t b, unsigned int) { return b % a; }},
    };
    for (const SFunction& fn : kFunctions)
    {
        const bool two = fn.opcode == 67;
        const bool unsignedDivision = fn.opcode == 64 || fn.opcode == 65;
        const std::vector<uint32_t>& a = fn.floats ? kPositive : kDivisors;
        const std::vector<uint32_t>& b = fn.floats          ? kExponents
                                         : unsignedDivision ? kUDividends
                                                            : kDividends;
        std::vector<uint32_t> ua = a;
        if (unsignedDivision)
        {
            // The signed divisors will not do here: read as unsigned, -7 is 0xFFFFFFF9, and 45
            // divided by it is just 0.
            ua = {3, 7, 2, 5, 1, 100, 9, 0xFFFF};
        }
        // Builds the same instruction for the evaluator's registers and for those of either
        // context, so that both sides compute one description.
        const auto make =
            [&](unsigned int n, unsigned int d0, unsigned int d1, unsigned int s0, unsigned int s1)
        {
            Ins d = CP(fn.opcode, n).Dst(two ? R({d0, d1}) : R(d0)).Src(R(s0));
            if (fn.binary)
            {
                d.Src(R(s1));
            }
            return d;
        };
        // The LIR evaluator on the same instruction.
        const std::vector<std::vector<uint32_t>> evaluated =
            Evaluate(make(8, 10, 11, 4, 5), ua, b, two);
        for (const SContext& k : kContexts)
        {
            for (const bool ready : {false, true})
            {
                SCOPED_TRACE(std::string(k.name) + " opcode " + std::to_string(fn.opcode) +
                             (ready ? ", payload in place" : ""));
                ConversionFixture f(7, k.stage);
                // A binary message has both operands in place, a unary one only operand 0.
                const unsigned int readyBits = ready ? (fn.binary ? 3u : 1u) : 0u;
                ASSERT_EQ(ConvertAt(f, make(k.channels, k.d0, k.d1, k.s0, k.s1), k.m, readyBits),
                          1u);
                gfxtest::CEUInterpreter eu(7);
                // The interpreter is addressed by whole message registers, so the geometry
                // context's raw 6 becomes 3 here.
                const unsigned int m = k.half ? k.m >> 1 : k.m;
                if (ready)
                {
                    // The operands sit in m and m + 1; the sources hold something else.
                    eu.SetMRF<uint32_t>(m, 0,
                                        std::vector<uint32_t>(ua.begin(), ua.begin() + k.channels));
                    eu.SetMRF<uint32_t>(m + 1, 0,
                                        std::vector<uint32_t>(b.begin(), b.begin() + k.channels));
                    // 0x40400000 is 3.0f, which is not among the positive inputs. A conversion
                    // that still read its sources would therefore compute from the wrong operand.
                    SetReg(eu, k, k.s0, std::vector<uint32_t>(8, 0x40400000u));
                    SetReg(eu, k, k.s1, std::vector<uint32_t>(8, 0x40400000u));
                }
                else
                {
                    SetReg(eu, k, k.s0, ua);
                    SetReg(eu, k, k.s1, b);
                }
                ASSERT_TRUE(f.Run(eu)) << ::testing::PrintToString(f.Lines());
                for (unsigned int r = 0; r < (two ? 2u : 1u); ++r)
                {
                    const std::vector<uint32_t> got = GetReg(eu, k, r == 0 ? k.d0 : k.d1);
                    for (unsigned int c = 0; c < k.channels; ++c)
                    {
                        // In the geometry context only the first four entries of the tables take
                        // part.
                        const uint32_t want = fn.value(ua[c], b[c], r);
                        EXPECT_TRUE(Close(got[c], want, fn.floats, 1e-6))
                            << "register " << r << " channel " << c << ": " << got[c] << " for "
                            << want;
                        // The tolerance is twice that of the host check, since both the evaluator
                        // and the interpreter may be off from the exact value.
                        EXPECT_TRUE(Close(got[c], evaluated[r][c], fn.floats, 2e-6))
                            << "register " << r << " channel " << c << " against the evaluator";
                    }
                }
            }
        }
    }
}

namespace
{
// Runs the arc function of opcode 13 or 14 on x (one value per channel) in the context, with
// the given source swizzle: the results.
std::vector<float> RunArc(const SContext& k, unsigned int opcode, const std::vector<float>& x,
                          bool saturate = false, const char* swizzle = nullptr,
                          unsigned int flag = 1)
{
    ConversionFixture f(7, k.stage);
    lirtest::Reg source = R(k.s0);
    if (swizzle != nullptr)
    {
        source.Swizzle(swizzle);
    }
    // The destination spans ten registers: the result in the first, and the sequence's temporaries
    // behind it.
    Ins d = CP(opcode, k.channels).Dst(R(k.arc, 10)).FlagDst(F(flag)).Src(source);
    if (saturate)
    {
        d.Sat();
    }
    // An EXPECT, because an ASSERT can only be used in a function that returns void. A failure is
    // therefore recorded and the run goes on.
    EXPECT_EQ(ConvertAt(f, d, k.m), 1u);
    gfxtest::CEUInterpreter eu(7);
    std::vector<uint32_t> bits;
    for (float v : x)
    {
        bits.push_back(B(v));
    }
    // Pads to eight values, so that SetReg finds enough of them in either context.
    bits.resize(8, 0);
    SetReg(eu, k, k.s0, bits);
    std::vector<float> out;
    EXPECT_TRUE(f.Run(eu)) << ::testing::PrintToString(f.Lines());
    for (uint32_t v : GetReg(eu, k, k.arc))
    {
        out.push_back(Fl(v));
    }
    return out;
}

// Runs the values through the context in groups of its channel count.
std::vector<float> RunArcAll(const SContext& k, unsigned int opcode, const std::vector<float>& x,
                             bool saturate = false)
{
    std::vector<float> out;
    for (size_t at = 0; at < x.size(); at += k.channels)
    {
        std::vector<float> part(x.begin() + at, x.begin() + std::min(x.size(), at + k.channels));
        // Fills the last group with zeros. The sweep's 292 values make 37 groups of eight, and the
        // last of these holds four real values.
        part.resize(k.channels, 0.0f);
        const std::vector<float> r = RunArc(k, opcode, part, saturate);
        out.insert(out.end(), r.begin(), r.end());
    }
    // Drops the results of the padding, so that entry i belongs to x[i] again.
    out.resize(x.size());
    return out;
}
} // namespace

TEST(CGen4CPALUMath, ArcEdgeCasesOnTheInterpreter)
{
    for (const SContext& k : kContexts)
    {
        SCOPED_TRACE(k.name);
        // Arc cosine: at and beyond the bound 0 or pi (one unit below the float nearest pi);
        // 0.999997 below the bound comes out slightly negative; 0 takes the x <= 0 branch.
        const std::vector<float> acos =
            RunArcAll(k, 13, {1.0f, -1.0f, 0.999997f, 0.0f, 1.5f, -1.5f, 0.9999985f, -0.5f});
        // 1.0 is not below the bound, so the inverted move writes an exact 0 and the sign test
        // leaves it alone. For -1.0 the same 0 is then subtracted from the constant for pi, which
        // is why both can be compared bit by bit.
        EXPECT_EQ(B(acos[0]), 0u);
        EXPECT_EQ(B(acos[1]), 0x40490FDAu);
        // Here u is about 2.98e-6. The polynomial's constant, about -7.24e-6, outweighs 2u at
        // about 5.96e-6 and leaves -1.28e-6; divided by the root of 2u, 0.00244, this is -0.00052.
        EXPECT_NEAR(acos[2], -0.00052f, 0.0001f);
        EXPECT_NEAR(acos[3], 1.5708031f, 2e-6f);
        EXPECT_EQ(B(acos[4]), 0u);
        EXPECT_EQ(B(acos[5]), 0x40490FDAu);
        EXPECT_EQ(B(acos[6]), 0u) << "above the bound";
        EXPECT_NEAR(acos[7], std::acos(-0.5f), 3.3e-5f);
        // Arc tangent: 0 gives the numerator's constant negated; 1 takes no reciprocal;
        // large arguments pi/2 - atan(1/x), negated for negative x.
        const std::vector<float> atan =
            RunArcAll(k, 14, {0.0f, 1.0f, 1e6f, -1e6f, -0.5f, 3.0f, -1.0f, 1e30f});
        // At 0 the numerator is its constant 0x283424DC and the denominator is 1. The sign test is
        // x <= 0 and takes 0 in, so the constant comes out with its sign bit set.
        EXPECT_EQ(B(atan[0]), 0xA83424DCu) << "-9.99999982e-15";
        EXPECT_NEAR(atan[1], 0.785399f, 1e-6f);
        EXPECT_NEAR(atan[2], 1.5707953f, 2e-6f);
        EXPECT_NEAR(atan[3], -1.5707953f, 2e-6f);
        EXPECT_NEAR(atan[4], std::atan(-0.5f), 2e-6f);
        EXPECT_NEAR(atan[5], std::atan(3.0f), 2e-6f);
        EXPECT_NEAR(atan[6], -0.785399f, 1e-6f);
        EXPECT_NEAR(atan[7], 1.5707964f, 2e-6f);
        // Saturate clamps to [0, 1].
        const std::vector<float> sat = RunArcAll(k, 14, {-0.5f, 2.0f, 0.5f, 0.0f}, true);
        // The arc tangent of -0.5 is -0.46 and clamps to 0, and that of 2.0 is 1.11 and clamps to
        // 1. The tiny negative result for 0.0 ends at 0 as well.
        EXPECT_EQ(sat[0], 0.0f);
        EXPECT_EQ(sat[1], 1.0f);
        EXPECT_NEAR(sat[2], std::atan(0.5f), 2e-6f);
        EXPECT_EQ(sat[3], 0.0f);
        const std::vector<float> acosSat = RunArcAll(k, 13, {-1.0f, 0.5f, 0.9f, 1.0f}, true);
        EXPECT_EQ(acosSat[0], 1.0f);
        EXPECT_EQ(acosSat[1], 1.0f);
        EXPECT_NEAR(acosSat[2], std::acos(0.9f), 3.3e-5f);
        EXPECT_EQ(acosSat[3], 0.0f);
        // The source swizzle picks x per group of four channels; flag f0.0 serves as well.
        const std::vector<float> swizzled =
            RunArc(k, 14, {0.25f, -2.0f, 0.5f, 4.0f, 0.1f, 0.2f, 0.3f, 0.4f}, false, "yyyy", 0);
        for (unsigned int c = 0; c < k.channels; ++c)
        {
            // Channels 0 to 3 read channel 1, which holds -2.0, and channels 4 to 7 read channel
            // 5, which holds 0.2. The geometry context has the first group only.
            EXPECT_NEAR(swizzled[c], std::atan(c < 4 ? -2.0f : 0.2f), 2e-6f) << c;
        }
    }
}

TEST(CGen4CPALUMath, ArcSweepAgainstTheHostAndTheEvaluator)
{
    std::vector<float> x;
    // Steps of 7 from -1000 give 286 values from -1.0 to 0.995. They pass from -0.006 to 0.001
    // without touching 0, which the edge cases cover.
    for (int i = -1000; i <= 1000; i += 7)
    {
        x.push_back(float(i) / 1000.0f);
    }
    // These lie outside the arc cosine's domain and are checked for the arc tangent only.
    for (float v : {1.001f, 2.0f, 10.0f, 123.456f, -3.5f, -77.0f})
    {
        x.push_back(v);
    }
    // The evaluator computes the C library's functions.
    const auto evaluate = [&](unsigned int opcode, float v)
    {
        // The value fills all eight lanes and the answer is taken from lane 0 of register 10.
        const std::vector<uint32_t> a(8, B(v));
        return Fl(Evaluate(CP(opcode).Dst(R(10, 10)).FlagDst(F(1)).Src(R(4)), a, a, false)[0][0]);
    };
    for (const SContext& k : kContexts)
    {
        SCOPED_TRACE(k.name);
        const std::vector<float> acos = RunArcAll(k, 13, x);
        const std::vector<float> atan = RunArcAll(k, 14, x);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const float v = x[i];
            EXPECT_NEAR(atan[i], std::atan(v), 2e-6f) << v;
            // The arc cosine's error grows towards 1, because the polynomial's error is divided by
            // the root of 2u: about 0.14 at 0.99 and 0.045 at 0.999. Hence the wider second band,
            // and no check above it.
            if (std::fabs(v) <= 0.99f)
            {
                EXPECT_NEAR(acos[i], std::acos(v), 3.3e-5f) << v;
            }
            else if (std::fabs(v) <= 0.999f)
            {
                EXPECT_NEAR(acos[i], std::acos(v), 1.6e-4f) << v;
            }
            // The evaluator is consulted in the vertex context for every sixteenth value, 19 of
            // the 292; the host comparison above covers the rest in both contexts.
            if (k.half || i % 16 != 0)
            {
                continue;
            }
            EXPECT_NEAR(atan[i], evaluate(14, v), 2e-6f) << v;
            if (std::fabs(v) <= 0.99f)
            {
                EXPECT_NEAR(acos[i], evaluate(13, v), 3.3e-5f) << v;
            }
        }
    }
}
