// Tests of the pixel ALU instruction: the Align1 EU code of every opcode read back through the
// decoder (general and message-register forms, SIMD8 and SIMD16, the family-8/9 branches on
// the family-7 encoders with the recorded accumulator-write and function controls), the forms
// answering 2 with nothing emitted, the stop at a failing append, what the code computes on
// the EU interpreter against the test's own computation and the LIR evaluator, the key and the
// live-range answer.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4PSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::ConversionFixture;
using gfxtest::ConversionStage;
using lirtest::F;
using lirtest::Ins;
using lirtest::R;

namespace
{
// A case holds its name, the instruction description, the expected result of Convert and the
// expected listing, one string per emitted instruction.
typedef gfxtest::ConversionCase Case;

// The opcode is passed as its plain number, 0 to 22 in these tests, and the execution size is 8
// channels unless a case says otherwise.
Ins PS(unsigned int op, unsigned int n = 8)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_PS_ALU, op, n);
}

// Converts each case, made on family 7, into the fixture's context (the test context of
// families 8 and 9 included) on a new kernel, and compares result and listing.
void Check(ConversionFixture& f, const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        // Without the restart the listing would still hold the instructions of the previous case
        // and the comparison of lines below would fail.
        f.Restart();
        lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(c.d);
        // A fatal assertion in a helper returns from the helper alone: the remaining cases of this
        // call are skipped, but the calling test goes on.
        ASSERT_NE(in.get(), nullptr) << c.what;
        EXPECT_EQ(in->Convert(f.Target()), c.result) << c.what;
        // The listing is compared even when the expected result is 2. Such cases carry an empty
        // list, so a conversion that emitted something before giving up would be noticed.
        EXPECT_EQ(f.Lines(), c.lines) << c.what;
    }
}
} // namespace

// Expected family-7 code for each opcode from 0 to 22. At 16 channels a general or adjacent
// message destination can take one compressed instruction, which writes two consecutive registers.
// Split message registers such as m4 and m8 are not consecutive, so the work becomes two
// instructions of 8, the second marked SecHalf and reading the upper half of its sources.
TEST(CGen4PSALUConvert, Listings)
{
    // The fixture is reused by the whole table, which works because Check restarts it before each
    // case.
    ConversionFixture f(7, ConversionStage::Pixel);
    // The :v immediates hold one signed nibble per element, lowest first. The word form of x uses
    // 0x10101010, giving 0,1,0,1; the word form of y uses 0x11001100, giving 0,0,1,1. In the float
    // forms the same offsets sit in the even nibbles: 0x01000100 gives 0,1,0,1 and 0x01010000
    // gives 0,0,1,1. The region <2;4,0> repeats one position word for four channels, then steps
    // two words to the next subspan. Multi-step forms depend on instruction order: each mac uses
    // the accumulator left by the instruction before it.
    Check(f, {
                 {"SIMD32 header copy R0",
                  PS(0).Dst(R(40)).Src(R(1)).Src(R(2)),
                  1,
                  {"mov (8) r40.0<1>:ud r2.0<8;8,1>:ud { Align1, NoMask }",
                   "mov (1) r40.0<1>:ud r1.0<0;1,0>:ud { Align1, NoMask }"}},
                 {"SIMD32 header copy R1",
                  PS(1).Dst(R(40)).Src(R(1)).Src(R(2)),
                  1,
                  {"mov (8) r40.0<1>:ud r1.0<8;8,1>:ud { Align1, NoMask }",
                   "mov (2) r40.6<1>:ud r2.6<2;2,1>:ud { Align1, NoMask }"}},
                 {"UWX at 8 still adds 16 words",
                  PS(2).Dst(R(40)).Src(R(1)),
                  1,
                  {"add (16) r40.0<1>:uw r1.4<2;4,0>:uw 0x10101010:v { Align1 }"}},
                 {"UWY",
                  PS(3, 16).Dst(R(40)).Src(R(1)),
                  1,
                  {"add (16) r40.0<1>:uw r1.5<2;4,0>:uw 0x11001100:v { Align1 }"}},
                 {"FX at 16: elements 4 and 8, NoMask",
                  PS(4, 16).Dst(R(40, 2)).Src(R(1)),
                  1,
                  {"add (8) r40.0<1>:f r1.4<2;4,0>:uw 0x01000100:v { Align1, NoMask }",
                   "add (8) r41.0<1>:f r1.8<2;4,0>:uw 0x01000100:v { Align1, NoMask }"}},
                 {"FX into m60 and m64",
                  PS(4, 16).Dst(R(40, 2)).Src(R(1)).MrfDst(60, 64),
                  1,
                  {"add (8) m60.0<1>:f r1.4<2;4,0>:uw 0x01000100:v { Align1, NoMask }",
                   "add (8) m64.0<1>:f r1.8<2;4,0>:uw 0x01000100:v { Align1, NoMask }"}},
                 {"FY at 8: one add",
                  PS(5).Dst(R(40)).Src(R(1)),
                  1,
                  {"add (8) r40.0<1>:f r1.5<2;4,0>:uw 0x01010000:v { Align1, NoMask }"}},
                 {"FDELTAX at 16: one compressed add",
                  PS(6, 16).Dst(R(40, 2)).Src(R(20)).Src(R(1)),
                  1,
                  {"add (16) r40.0<1>:f r20.0<8;8,1>:uw -r1.0<0;1,0>:f { Align1, Compr }"}},
                 {"FDELTAX into adjacent message registers",
                  PS(6, 16).Dst(R(40, 2)).Src(R(20)).Src(R(1)).MrfDst(4, 5),
                  1,
                  {"add (16) m4.0<1>:f r20.0<8;8,1>:uw -r1.0<0;1,0>:f { Align1, Compr }"}},
                 {"FDELTAX into split message registers: the high words",
                  PS(6, 16).Dst(R(40, 2)).Src(R(20)).Src(R(1)).MrfDst(4, 8),
                  1,
                  {"add (8) m4.0<1>:f r20.0<8;8,1>:uw -r1.0<0;1,0>:f { Align1 }",
                   "add (8) m8.0<1>:f r20.8<8;8,1>:uw -r1.0<0;1,0>:f { Align1, SecHalf }"}},
                 {"FDELTAY reads origin element 1",
                  PS(7).Dst(R(40)).Src(R(20)).Src(R(1)),
                  1,
                  {"add (8) r40.0<1>:f r20.0<8;8,1>:uw -r1.1<0;1,0>:f { Align1 }"}},
                 {"FDELTAXY at 16: d0, d2, d1, d3",
                  PS(8, 16).Dst(R(40, 4)).Src(R(20)).Src(R(21)).Src(R(1)),
                  1,
                  {"add (8) r40.0<1>:f r20.0<8;8,1>:uw -r1.0<0;1,0>:f { Align1 }",
                   "add (8) r42.0<1>:f r20.8<8;8,1>:uw -r1.0<0;1,0>:f { Align1, SecHalf }",
                   "add (8) r41.0<1>:f r21.0<8;8,1>:uw -r1.1<0;1,0>:f { Align1 }",
                   "add (8) r43.0<1>:f r21.8<8;8,1>:uw -r1.1<0;1,0>:f { Align1, SecHalf }"}},
                 {"FDELTAXY at 8",
                  PS(8).Dst(R(40, 2)).Src(R(20)).Src(R(21)).Src(R(1)),
                  1,
                  {"add (8) r40.0<1>:f r20.0<8;8,1>:uw -r1.0<0;1,0>:f { Align1 }",
                   "add (8) r41.0<1>:f r21.0<8;8,1>:uw -r1.1<0;1,0>:f { Align1 }"}},
                 {"FWMULTIPLE at 16: four multiplies",
                  PS(9, 16).Dst(R(40, 4)).Src(R(10, 2)).Src(R(12, 2)).Src(R(14, 2)),
                  1,
                  {"mul (8) r40.0<1>:f r10.0<8;8,1>:f r14.0<8;8,1>:f { Align1 }",
                   "mul (8) r42.0<1>:f r11.0<8;8,1>:f r15.0<8;8,1>:f { Align1, SecHalf }",
                   "mul (8) r41.0<1>:f r12.0<8;8,1>:f r14.0<8;8,1>:f { Align1 }",
                   "mul (8) r43.0<1>:f r13.0<8;8,1>:f r15.0<8;8,1>:f { Align1, SecHalf }"}},
                 {"FWMULTIPLE at 8",
                  PS(9).Dst(R(40, 2)).Src(R(10)).Src(R(12)).Src(R(14)),
                  1,
                  {"mul (8) r40.0<1>:f r10.0<8;8,1>:f r14.0<8;8,1>:f { Align1 }",
                   "mul (8) r41.0<1>:f r12.0<8;8,1>:f r14.0<8;8,1>:f { Align1 }"}},
                 {"plane interpolation at 16",
                  PS(10, 16).Dst(R(40, 2)).Src(R(3)).Src(R(20, 4)),
                  1,
                  {"plane (16) r40.0<1>:f r3.0<0;1,0>:f r20.0<8;8,1>:f { Align1, Compr }"}},
                 {"plane interpolation of the second plane",
                  PS(11).Dst(R(40)).Src(R(3)).Src(R(20, 2)),
                  1,
                  {"plane (8) r40.0<1>:f r3.4<0;1,0>:f r20.0<8;8,1>:f { Align1 }"}},
                 {"plane interpolation into adjacent message registers",
                  PS(10, 16).Dst(R(40, 2)).Src(R(3)).Src(R(20, 4)).MrfDst(4, 5),
                  1,
                  {"plane (16) m4.0<1>:f r3.0<0;1,0>:f r20.0<8;8,1>:f { Align1, Compr }"}},
                 {"plane interpolation into split message registers",
                  PS(10, 16).Dst(R(40, 2)).Src(R(3)).Src(R(20, 4)).MrfDst(4, 8),
                  1,
                  {"plane (8) m4.0<1>:f r3.0<0;1,0>:f r20.0<8;8,1>:f { Align1 }",
                   "plane (8) m8.0<1>:f r3.0<0;1,0>:f r22.0<8;8,1>:f { Align1, SecHalf }"}},
                 {"barycentric coordinates at 8",
                  PS(12).Dst(R(40, 2)).Src(R(3)).Src(R(20, 2)),
                  1,
                  {"plane (8) r40.0<1>:f r3.0<0;1,0>:f r20.0<8;8,1>:f { Align1 }",
                   "plane (8) r41.0<1>:f r3.4<0;1,0>:f r20.0<8;8,1>:f { Align1 }"}},
                 {"barycentric coordinates at 16",
                  PS(12, 16).Dst(R(40, 4)).Src(R(3)).Src(R(20, 4)),
                  1,
                  {"plane (8) r40.0<1>:f r3.0<0;1,0>:f r20.0<8;8,1>:f { Align1 }",
                   "plane (8) r41.0<1>:f r3.4<0;1,0>:f r20.0<8;8,1>:f { Align1 }",
                   "plane (8) r42.0<1>:f r3.0<0;1,0>:f r22.0<8;8,1>:f { Align1 }",
                   "plane (8) r43.0<1>:f r3.4<0;1,0>:f r22.0<8;8,1>:f { Align1 }"}},
                 {"barycentric coordinates into adjacent message registers",
                  PS(12).Dst(R(40, 2)).Src(R(3)).Src(R(20, 2)).MrfDst(4, 5),
                  1,
                  {"plane (8) m4.0<1>:f r3.0<0;1,0>:f r20.0<8;8,1>:f { Align1 }",
                   "plane (8) m5.0<1>:f r3.4<0;1,0>:f r20.0<8;8,1>:f { Align1 }"}},
                 {"line interpolation at 16",
                  PS(13, 16).Dst(R(40, 2)).Src(R(20, 2)).Src(R(22, 2)).Src(R(3)),
                  1,
                  {"line (16) null.0<1>:f r3.0<0;1,0>:f r20.0<8;8,1>:f { Align1, Compr }",
                   "mac (16) r40.0<1>:f r3.1<0;1,0>:f r22.0<8;8,1>:f { Align1, Compr }"}},
                 {"line interpolation into m60 and m61: compressed mac",
                  PS(13, 16).Dst(R(40, 2)).Src(R(20, 2)).Src(R(22, 2)).Src(R(3)).MrfDst(60, 61),
                  1,
                  {"line (16) null.0<1>:f r3.0<0;1,0>:f r20.0<8;8,1>:f { Align1, Compr }",
                   "mac (16) m60.0<1>:f r3.1<0;1,0>:f r22.0<8;8,1>:f { Align1, Compr }"}},
                 {"line interpolation of the second plane into m60 and m64: two macs",
                  PS(14, 16).Dst(R(40, 2)).Src(R(20, 2)).Src(R(22, 2)).Src(R(3)).MrfDst(60, 64),
                  1,
                  {"line (16) null.0<1>:f r3.4<0;1,0>:f r20.0<8;8,1>:f { Align1, Compr }",
                   "mac (8) m60.0<1>:f r3.5<0;1,0>:f r22.0<8;8,1>:f { Align1 }",
                   "mac (8) m64.0<1>:f r3.5<0;1,0>:f r23.0<8;8,1>:f { Align1, SecHalf }"}},
                 {"front facing into flag 1",
                  PS(19, 16).FlagDst(F(1)).Src(R(1)),
                  1,
                  {"cmp.ge.f0.1 (16) null.0<1>:d r1.6<0;1,0>:d 0x00000000:d { Align1, Compr }"}},
                 {"FTOUD of replicated component 3 into split message registers",
                  PS(22, 16).Dst(R(40, 2)).Src(R(10, 2).Scalar(3)).MrfDst(4, 8),
                  1,
                  {"mov (8) m4.0<1>:ud r10.3<0;1,0>:f { Align1 }",
                   "mov (8) m8.0<1>:ud r10.3<0;1,0>:f { Align1, SecHalf }"}},
                 {"FTOUD at 16",
                  PS(22, 16).Dst(R(40, 2)).Src(R(10, 2)),
                  1,
                  {"mov (16) r40.0<1>:ud r10.0<8;8,1>:f { Align1, Compr }"}},
                 {"linear fog",
                  PS(15, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(3)),
                  1,
                  {"add (16) acc0.0<1>:f r3.4<0;1,0>:f 0x00000000:f { Align1, Compr }",
                   "mac.sat (16) r40.0<1>:f (abs)r10.0<8;8,1>:f -r3.5<0;1,0>:f { Align1, Compr }"}},
                 {"exponential fog at 16: two math-box sends",
                  PS(16, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(3)).MrfSrc(0, 2),
                  1,
                  {"mul (16) m2.0<1>:f (abs)r10.0<8;8,1>:f -r3.6<0;1,0>:f { Align1, Compr }",
                   "send (8) r40.0<1>:f m2 null 0x01 0x02100053 { Align1 }",
                   "send (8) r41.0<1>:f m3 null 0x01 0x02100053 { Align1, SecHalf }"}},
                 {"squared exponential fog at 8",
                  PS(17).Dst(R(40)).Src(R(10)).Src(R(3)).MrfSrc(0, 2),
                  1,
                  {"mul (8) r40.0<1>:f (abs)r10.0<8;8,1>:f r3.7<0;1,0>:f { Align1 }",
                   "mul (8) m2.0<1>:f r40.0<8;8,1>:f -r40.0<8;8,1>:f { Align1 }",
                   "send (8) r40.0<1>:f m2 null 0x01 0x02100053 { Align1 }"}},
                 {"fog blend into general registers",
                  PS(18, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(12, 2)).Src(R(3)),
                  1,
                  {"mul (16) null.0<1>:f r10.0<8;8,1>:f r12.0<8;8,1>:f { Align1, Compr }",
                   "mac (16) null.0<1>:f -r3.0<0;1,0>:f r12.0<8;8,1>:f { Align1, Compr }",
                   "add (16) r40.0<1>:f acc0.0<8;8,1>:f r3.0<0;1,0>:f { Align1, Compr }"}},
                 {"fog blend into adjacent message registers: one add",
                  PS(18, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(12, 2)).Src(R(3)).MrfDst(4, 5),
                  1,
                  {"mul (16) null.0<1>:f r10.0<8;8,1>:f r12.0<8;8,1>:f { Align1, Compr }",
                   "mac (16) null.0<1>:f -r3.0<0;1,0>:f r12.0<8;8,1>:f { Align1, Compr }",
                   "add (16) m4.0<1>:f acc0.0<8;8,1>:f r3.0<0;1,0>:f { Align1, Compr }"}},
                 {"fog blend into split message registers: acc0 and acc1",
                  PS(18, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(12, 2)).Src(R(3)).MrfDst(4, 8),
                  1,
                  {"mul (16) null.0<1>:f r10.0<8;8,1>:f r12.0<8;8,1>:f { Align1, Compr }",
                   "mac (16) null.0<1>:f -r3.0<0;1,0>:f r12.0<8;8,1>:f { Align1, Compr }",
                   "add (8) m4.0<1>:f acc0.0<8;8,1>:f r3.0<0;1,0>:f { Align1 }",
                   "add (8) m8.0<1>:f acc1.0<8;8,1>:f r3.0<0;1,0>:f { Align1, SecHalf }"}},
                 {"antialias alpha of 4-bit coverage",
                  PS(20, 16).Dst(R(40, 2)).Dst(R(42)).Src(R(2)).Src(R(1)).Imm(0u),
                  1,
                  {"mov (16) r40.0<1>:uw r2.24<1;2,0>:ub { Align1, NoMask }",
                   "and (8) r42.0<2>:uw r40.0<16;8,2>:uw 0x000F:uw { Align1, NoMask }",
                   "shr (8) r42.1<2>:uw r40.1<16;8,2>:uw 0x0004:uw { Align1, NoMask }",
                   "mul (16) r40.0<1>:f r42.0<8;8,1>:uw 0x3D888889:f { Align1, Compr }",
                   "and (1) r1.6<1>:ud r1.6<0;1,0>:ud 0xFBFFFFFF:ud { Align1, NoMask }"}},
                 {"antialias alpha of 8-bit coverage",
                  PS(21).Dst(R(40)).Dst(R(42)).Src(R(2)).Src(R(1)).Imm(0u),
                  1,
                  {"mov (8) r42.0<1>:uw r2.16<16;16,1>:ub { Align1, NoMask }",
                   "mul (8) r40.0<1>:f r42.0<8;8,1>:uw 0x3B808081:f { Align1 }",
                   "and (1) r1.6<1>:ud r1.6<0;1,0>:ud 0xFBFFFFFF:ud { Align1, NoMask }"}},
             });
}

TEST(CGen4PSALUConvert, LaterFamilyBranches)
{
    // Both families must produce the same listing, so one table serves the two rounds and the
    // trace names the family of a mismatch.
    for (const unsigned int family : {8u, 9u})
    {
        SCOPED_TRACE(family);
        // The second argument is left out here. A family-8 fixture takes the test context in place
        // of the pixel stage used for family 7.
        ConversionFixture f(family);
        // The position offsets differ from family 7: the words are first moved to floats in the
        // destination, then the negated origin is added in place, so each single add becomes a mov
        // and add pair. The exponential forms no longer go through message registers and sends;
        // they work in r40 and end in a math instruction, which the decoder lists as unknown.
        // Front facing tests word 0 of the header instead of dword 6. Line interpolation and fog
        // blend keep their family-7 listings.
        Check(f, {
                     {"FDELTAX at 16: one compressed add",
                      PS(6, 16).Dst(R(40, 2)).Src(R(20)).Src(R(1)),
                      1,
                      {"mov (16) r40.0<1>:f r20.0<8;8,1>:uw { Align1, Compr }",
                       "add (16) r40.0<1>:f r40.0<8;8,1>:f -r1.0<0;1,0>:f { Align1, Compr }"}},
                     {"FDELTAY reads origin element 1",
                      PS(7).Dst(R(40)).Src(R(20)).Src(R(1)),
                      1,
                      {"mov (8) r40.0<1>:f r20.0<8;8,1>:uw { Align1 }",
                       "add (8) r40.0<1>:f r40.0<8;8,1>:f -r1.1<0;1,0>:f { Align1 }"}},
                     {"FDELTAXY at 16: d0, d2, d1, d3",
                      PS(8, 16).Dst(R(40, 4)).Src(R(20)).Src(R(21)).Src(R(1)),
                      1,
                      {"mov (8) r40.0<1>:f r20.0<8;8,1>:uw { Align1 }",
                       "add (8) r40.0<1>:f r40.0<8;8,1>:f -r1.0<0;1,0>:f { Align1 }",
                       "mov (8) r42.0<1>:f r20.8<8;8,1>:uw { Align1, SecHalf }",
                       "add (8) r42.0<1>:f r42.0<8;8,1>:f -r1.0<0;1,0>:f { Align1, SecHalf }",
                       "mov (8) r41.0<1>:f r21.0<8;8,1>:uw { Align1 }",
                       "add (8) r41.0<1>:f r41.0<8;8,1>:f -r1.1<0;1,0>:f { Align1 }",
                       "mov (8) r43.0<1>:f r21.8<8;8,1>:uw { Align1, SecHalf }",
                       "add (8) r43.0<1>:f r43.0<8;8,1>:f -r1.1<0;1,0>:f { Align1, SecHalf }"}},
                     {"FDELTAXY at 8",
                      PS(8).Dst(R(40, 2)).Src(R(20)).Src(R(21)).Src(R(1)),
                      1,
                      {"mov (8) r40.0<1>:f r20.0<8;8,1>:uw { Align1 }",
                       "add (8) r40.0<1>:f r40.0<8;8,1>:f -r1.0<0;1,0>:f { Align1 }",
                       "mov (8) r41.0<1>:f r21.0<8;8,1>:uw { Align1 }",
                       "add (8) r41.0<1>:f r41.0<8;8,1>:f -r1.1<0;1,0>:f { Align1 }"}},
                     {"line interpolation at 16",
                      PS(13, 16).Dst(R(40, 2)).Src(R(20, 2)).Src(R(22, 2)).Src(R(3)),
                      1,
                      {"line (16) null.0<1>:f r3.0<0;1,0>:f r20.0<8;8,1>:f { Align1, Compr }",
                       "mac (16) r40.0<1>:f r3.1<0;1,0>:f r22.0<8;8,1>:f { Align1, Compr }"}},
                     {"line interpolation into m60 and m61: compressed mac",
                      PS(13, 16).Dst(R(40, 2)).Src(R(20, 2)).Src(R(22, 2)).Src(R(3)).MrfDst(60, 61),
                      1,
                      {"line (16) null.0<1>:f r3.0<0;1,0>:f r20.0<8;8,1>:f { Align1, Compr }",
                       "mac (16) m60.0<1>:f r3.1<0;1,0>:f r22.0<8;8,1>:f { Align1, Compr }"}},
                     {"line interpolation of the second plane into m60 and m64: two macs",
                      PS(14, 16).Dst(R(40, 2)).Src(R(20, 2)).Src(R(22, 2)).Src(R(3)).MrfDst(60, 64),
                      1,
                      {"line (16) null.0<1>:f r3.4<0;1,0>:f r20.0<8;8,1>:f { Align1, Compr }",
                       "mac (8) m60.0<1>:f r3.5<0;1,0>:f r22.0<8;8,1>:f { Align1 }",
                       "mac (8) m64.0<1>:f r3.5<0;1,0>:f r23.0<8;8,1>:f { Align1, SecHalf }"}},
                     {"front facing into flag 1",
                      PS(19, 16).FlagDst(F(1)).Src(R(1)),
                      1,
                      {"cmp.ge.f0.1 (16) null.0<1>:w r1.0<0;1,0>:w 0x0000:w { Align1, Compr }"}},
                     {"exponential fog at 16: two math-box sends",
                      PS(16, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(3)).MrfSrc(0, 2),
                      1,
                      {"mul (16) r40.0<1>:f r10.0<8;8,1>:f -r3.6<0;1,0>:f { Align1, Compr }",
                       "*** UNKNOWN INSTRUCTION, opcode = 56"}},
                     {"squared exponential fog at 8",
                      PS(17).Dst(R(40)).Src(R(10)).Src(R(3)).MrfSrc(0, 2),
                      1,
                      {"mul (8) r40.0<1>:f r10.0<8;8,1>:f r3.7<0;1,0>:f { Align1 }",
                       "mul (8) r40.0<1>:f r40.0<8;8,1>:f -r40.0<8;8,1>:f { Align1 }",
                       "*** UNKNOWN INSTRUCTION, opcode = 56"}},
                     {"fog blend into general registers",
                      PS(18, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(12, 2)).Src(R(3)),
                      1,
                      {"mul (16) null.0<1>:f r10.0<8;8,1>:f r12.0<8;8,1>:f { Align1, Compr }",
                       "mac (16) null.0<1>:f -r3.0<0;1,0>:f r12.0<8;8,1>:f { Align1, Compr }",
                       "add (16) r40.0<1>:f acc0.0<8;8,1>:f r3.0<0;1,0>:f { Align1, Compr }"}},
                     {"fog blend into adjacent message registers: one add",
                      PS(18, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(12, 2)).Src(R(3)).MrfDst(4, 5),
                      1,
                      {"mul (16) null.0<1>:f r10.0<8;8,1>:f r12.0<8;8,1>:f { Align1, Compr }",
                       "mac (16) null.0<1>:f -r3.0<0;1,0>:f r12.0<8;8,1>:f { Align1, Compr }",
                       "add (16) m4.0<1>:f acc0.0<8;8,1>:f r3.0<0;1,0>:f { Align1, Compr }"}},
                     {"fog blend into split message registers: acc0 and acc1",
                      PS(18, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(12, 2)).Src(R(3)).MrfDst(4, 8),
                      1,
                      {"mul (16) null.0<1>:f r10.0<8;8,1>:f r12.0<8;8,1>:f { Align1, Compr }",
                       "mac (16) null.0<1>:f -r3.0<0;1,0>:f r12.0<8;8,1>:f { Align1, Compr }",
                       "add (8) m4.0<1>:f acc0.0<8;8,1>:f r3.0<0;1,0>:f { Align1 }",
                       "add (8) m8.0<1>:f acc1.0<8;8,1>:f r3.0<0;1,0>:f { Align1, SecHalf }"}},
                 });
        // Line interpolation and the fog blend ask for accumulator writes, the exponential
        // forms for the exponent function of the math instruction (opcode 56).
        const struct
        {
            // The instruction to convert, paired with the control calls the context is expected to
            // record during that one conversion.
            Ins d;
            // Line interpolation records one accumulator write, for the line instruction whose
            // result the mac picks up. The fog blend records two, since both its mul and its mac
            // leave their result in the accumulator. Linear fog records none; in its family-7
            // listing the add names acc0 as its destination outright.
            std::vector<std::string> calls;
        } recorded[] = {
            {PS(13, 16).Dst(R(40, 2)).Src(R(20, 2)).Src(R(22, 2)).Src(R(3)), {"AccWrControl 1"}},
            {PS(18).Dst(R(40)).Src(R(10)).Src(R(12)).Src(R(3)),
             {"AccWrControl 1", "AccWrControl 1"}},
            {PS(16, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(3)), {"FunctionControl 3"}},
            {PS(17).Dst(R(40)).Src(R(10)).Src(R(3)), {"FunctionControl 3"}},
            {PS(15).Dst(R(40)).Src(R(10)).Src(R(3)), {}},
        };
        for (const auto& r : recorded)
        {
            f.Restart();
            // The recorded calls belong to the context, so they are emptied here to leave just
            // those of the conversion below.
            f.context->emptySetterCalls.clear();
            lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(r.d);
            ASSERT_EQ(in->Convert(f.Target()), 1u);
            // The whole list is compared, so a missing call, an extra one or a wrong value would
            // each show.
            EXPECT_EQ(f.context->emptySetterCalls, r.calls) << r.d.opcode;
        }
        // The math instruction: opcode 56 at the execution size, compressed at 16, saturated,
        // destination 0 from destination 0.
        for (const unsigned int n : {8u, 16u})
        {
            f.Restart();
            lirtest::Ref<CGen4LIRInstruction> in =
                lirtest::MakeOwned(PS(17, n).Dst(R(40, n / 8)).Src(R(10, n / 8)).Src(R(3)));
            ASSERT_EQ(in->Convert(f.Target()), 1u);
            const std::vector<SEUInstruction> code = gfxtest::Instructions(*f.stream);
            // The two multiplies come first and the math instruction last. This must be a fatal
            // check, as code[2] is read next.
            ASSERT_EQ(code.size(), 3u);
            const SEUInstruction& math = code[2];
            EXPECT_EQ(math.Get(EU_FIELD_OPCODE), 56u);
            // The field holds the base-2 logarithm of the channel count: 8 channels give 3 and 16
            // give 4.
            EXPECT_EQ(math.Get(EU_FIELD_EXECUTION_SIZE), n == 16 ? 4u : 3u);
            // At 16 channels one compressed instruction covers both destination registers, where
            // the family-7 form needs a send for each.
            EXPECT_EQ(math.Get(EU_FIELD_COMPRESSION_CONTROL), n == 16 ? 2u : 0u);
            EXPECT_EQ(math.Get(EU_FIELD_SATURATE), 1u);
            EXPECT_EQ(math.Get(EU_FIELD_DST_REGISTER_NUMBER_LOW7), 40u);
            // Source and destination are both r40: the multiplies left the exponent there and the
            // result replaces it.
            EXPECT_EQ(math.Get(EU_FIELD_SRC_REGISTER_NUMBER), 40u);
        }
    }
}

TEST(CGen4PSALUConvert, MathBoxDescriptorOfTheEarlierFamilies)
{
    // Family 4 uses the same multiply into m2 and the same two sends as family 7 for this fog
    // form. The table pins the part that differs, the operands at the end of the send: one
    // descriptor here, against two numbers on family 7.
    ConversionFixture f(4, ConversionStage::Pixel);
    Check(f, {{"exponential fog at 16 on family 4",
               PS(16, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(3)).MrfSrc(0, 2),
               1,
               {"mul (16) m2.0<1>:f (abs)r10.0<8;8,1>:f -r3.6<0;1,0>:f { Align1, Compr }",
                "send (8) r40.0<1>:f m2 null 0x01110053 { Align1 }",
                "send (8) r41.0<1>:f m3 null 0x01110053 { Align1, SecHalf }"}}});
}

TEST(CGen4PSALUConvert, FormsThatAreRefused)
{
    // A fully set up pixel fixture is used on purpose, so that each refusal in the two tables
    // comes from the shape of the instruction and not from a lacking encoder or stream.
    ConversionFixture f(7, ConversionStage::Pixel);
    std::vector<Case> cases;
    // The replicate check of opcodes 0-7, 13, 14 and 19.
    const Ins replicated[] = {
        PS(0).Dst(R(40)).Src(R(1).Scalar(0)).Src(R(2)),
        PS(1).Dst(R(40)).Src(R(1)).Src(R(2).Scalar(1)),
        PS(2).Dst(R(40)).Src(R(1).Scalar(0)),
        PS(3).Dst(R(40)).Src(R(1).Scalar(0)),
        PS(4).Dst(R(40)).Src(R(1).Scalar(0)),
        PS(5).Dst(R(40)).Src(R(1).Scalar(0)),
        PS(6).Dst(R(40)).Src(R(20)).Src(R(1).Scalar(0)),
        PS(7).Dst(R(40)).Src(R(20).Scalar(0)).Src(R(1)),
        PS(13).Dst(R(40)).Src(R(20)).Src(R(22).Scalar(0)).Src(R(3)),
        PS(14).Dst(R(40)).Src(R(20)).Src(R(22)).Src(R(3).Scalar(0)),
        PS(19).FlagDst(F(0)).Src(R(1).Scalar(0)),
        PS(20).Dst(R(40)).Dst(R(42)).Src(R(2).Scalar(0)).Src(R(1)).Imm(0u),
        PS(21).Dst(R(40)).Dst(R(42)).Src(R(2)).Src(R(1).Scalar(0)).Imm(0u),
    };
    // Opcodes 20 and 21 are in the list too, with the coverage source or the header source
    // replicated. Opcode 22 is not, as float to unsigned accepts a replicated source and the
    // listings test covers it.
    for (const Ins& d : replicated)
    {
        // The instruction itself can be made, so the refusal belongs to Convert: result 2 and an
        // empty listing.
        cases.push_back({"a replicated source", d, 2, {}});
    }
    // Most of these are one step away from a form the listings test accepts. FWMULTIPLE at 16
    // works from r10 but not from r11. Barycentric coordinates at 8 go into m4 and m5 but not into
    // m4 and m8, and at 16 into no message registers. Other entries use 4 or 32 channels where the
    // forms handle 8 and 16.
    const std::vector<Case> others = {
        {"FDELTAX at 4 channels", PS(6, 4).Dst(R(40)).Src(R(20)).Src(R(1)), 2, {}},
        {"FDELTAXY into message registers",
         PS(8).Dst(R(40, 2)).Src(R(20)).Src(R(21)).Src(R(1)).MrfDst(4, 5),
         2,
         {}},
        {"FDELTAXY at 4 channels", PS(8, 4).Dst(R(40, 2)).Src(R(20)).Src(R(21)).Src(R(1)), 2, {}},
        {"FWMULTIPLE at 16 from an odd register",
         PS(9, 16).Dst(R(40, 4)).Src(R(11, 2)).Src(R(13, 2)).Src(R(15, 2)),
         2,
         {}},
        {"FWMULTIPLE at 16 into message registers",
         PS(9, 16).Dst(R(40, 4)).Src(R(10, 2)).Src(R(12, 2)).Src(R(14, 2)).MrfDst(4, 5),
         2,
         {}},
        // Sizes that would leave the result unwritten are refused as the other forms.
        {"FWMULTIPLE at 4 channels",
         PS(9, 4).Dst(R(40, 2)).Src(R(10)).Src(R(12)).Src(R(14)),
         2,
         {}},
        {"plane interpolation at 4 channels", PS(10, 4).Dst(R(40)).Src(R(3)).Src(R(20, 2)), 2, {}},
        {"plane interpolation into message registers at 4 channels",
         PS(10, 4).Dst(R(40)).Src(R(3)).Src(R(20, 2)).MrfDst(4, 5),
         2,
         {}},
        {"barycentric coordinates into split message registers",
         PS(12).Dst(R(40, 2)).Src(R(3)).Src(R(20, 2)).MrfDst(4, 8),
         2,
         {}},
        {"barycentric coordinates at 16 into message registers",
         PS(12, 16).Dst(R(40, 4)).Src(R(3)).Src(R(20, 4)).MrfDst(4, 5),
         2,
         {}},
        {"line interpolation at 4 channels",
         PS(13, 4).Dst(R(40)).Src(R(20)).Src(R(22)).Src(R(3)),
         2,
         {}},
        {"front facing at 32 channels", PS(19, 32).FlagDst(F(1)).Src(R(1)), 2, {}},
        {"FTOUD at 4 channels", PS(22, 4).Dst(R(40)).Src(R(10)), 2, {}},
        {"linear fog at 4 channels", PS(15, 4).Dst(R(40)).Src(R(10)).Src(R(3)), 2, {}},
        {"exponential fog at 32 channels", PS(16, 32).Dst(R(40, 4)).Src(R(10, 4)).Src(R(3)), 2, {}},
        {"fog blend at 4 channels", PS(18, 4).Dst(R(40)).Src(R(10)).Src(R(12)).Src(R(3)), 2, {}},
        {"antialias alpha at 4 channels",
         PS(20, 4).Dst(R(40)).Dst(R(42)).Src(R(2)).Src(R(1)).Imm(0u),
         2,
         {}},
    };
    // The two tables are joined so that one Check call runs them on the same fixture, the
    // replicated sources first.
    cases.insert(cases.end(), others.begin(), others.end());
    Check(f, cases);

    // Contexts without an Align1 encoder (never initialised; families 8 and 9 have none), or
    // without a descriptor library for the math box, or without a stream: 2, nothing emitted.
    gfxtest::FakeGhalInterface wa;
    // All three families are tried because families 8 and 9 take other branches in the converter,
    // and each of those also has to notice the absent encoder.
    for (const unsigned int family : {7u, 8u, 9u})
    {
        // The capabilities stay those of family 7 while the family changes, so the family is the
        // only thing that differs between the rounds.
        gfxtest::CTestConversionContext bare(wa.GlobalData(), gfxtest::KernelFamily(family),
                                             gfxtest::KernelCapsOf(7));
        bare.Acquire();
        // A stream is attached here, which rules it out as the reason for the refusals that
        // follow.
        bare.SetStream(f.stream);
        // The opcodes are picked to reach different conversion paths: header copy, position,
        // plane, linear and exponential fog, blend, front facing, antialias alpha and float to
        // unsigned.
        for (const unsigned int op : {0u, 4u, 10u, 15u, 16u, 18u, 19u, 20u, 22u})
        {
            // Each opcode needs its own operands, or the instruction could not be built in the
            // first place. The last branch serves 15 and 16, which share the sources depth and fog
            // constants; the message register it names is of use to 16, whose multiply writes
            // there.
            const Ins d = op == 20   ? PS(20).Dst(R(40)).Dst(R(42)).Src(R(2)).Src(R(1)).Imm(0u)
                          : op == 19 ? PS(19).FlagDst(F(0)).Src(R(1))
                          : op == 0  ? PS(0).Dst(R(40)).Src(R(1)).Src(R(2))
                          : op == 4  ? PS(4).Dst(R(40)).Src(R(1))
                          : op == 10 ? PS(10).Dst(R(40)).Src(R(3)).Src(R(20, 2))
                          : op == 18 ? PS(18).Dst(R(40)).Src(R(10)).Src(R(12)).Src(R(3))
                          : op == 22 ? PS(22).Dst(R(40)).Src(R(10))
                                     : PS(op).Dst(R(40)).Src(R(10)).Src(R(3)).MrfSrc(0, 2);
            lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(d);
            EXPECT_EQ(in->Convert(bare), 2u) << "family " << family << " opcode " << op;
        }
        // The stream was borrowed from the fixture, so it is detached again before this context
        // goes out of scope.
        bare.SetStream(nullptr);
    }
    f.Restart();
    // Here the encoder is present and only the stream is taken away, the opposite of the bare
    // contexts above.
    f.Target().SetStream(nullptr);
    lirtest::Ref<CGen4LIRInstruction> fog =
        lirtest::MakeOwned(PS(15).Dst(R(40)).Src(R(10)).Src(R(3)));
    EXPECT_EQ(fog->Convert(f.Target()), 2u);
    f.Restart();
    EXPECT_EQ(f.Count(), 0u);
}

TEST(CGen4PSALUConvert, AFailingAppendEndsTheConversion)
{
    // The k-th append needs a new stream segment, which an allocation failure refuses: the
    // instructions before it stay, nothing follows it, and its result is the converter's.
    const std::pair<Ins, unsigned int> forms[] = {
        {PS(8, 16).Dst(R(40, 4)).Src(R(20)).Src(R(21)).Src(R(1)), 4},
        {PS(16, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(3)).MrfSrc(0, 2), 3},
        {PS(20, 16).Dst(R(40, 2)).Dst(R(42)).Src(R(2)).Src(R(1)).Imm(0u), 5},
    };
    // The three forms append through different routes: plain adds, sends to the math box, and a
    // mixture of moves, logic and multiply.
    for (const auto& form : forms)
    {
        // k names the append that is to fail and runs over each instruction of the form, so the
        // first and the last are covered as well as those between.
        for (unsigned int k = 1; k <= form.second; ++k)
        {
            const std::string what =
                "opcode " + std::to_string(form.first.opcode) + " append " + std::to_string(k);
            // The lambda runs once for each failure point and ends with a round in which nothing
            // fails, which is the one that reaches the else branch.
            gfxtest::ForEachAllocationFailure(
                [&](gfxtest::AllocFailurePoint& p)
                {
                    // The fixture is made anew in each round, because a failed conversion leaves
                    // part of its code in the stream.
                    ConversionFixture f(7, ConversionStage::Pixel);
                    // A segment holds 256 instructions. For k = 3 the stream starts with 254, the
                    // first two appends fill it to 256 and the third is the one that needs memory.
                    // For k = 1 it starts full.
                    f.Prefill(256 - (k - 1));
                    // Fixture, prefill and instruction are all made before arming, so the failure
                    // can only strike inside Convert.
                    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(form.first);
                    p.Arm();
                    const RETVAL result = in->Convert(f.Target());
                    if (p.Disarm())
                    {
                        EXPECT_EQ(result, 8u) << what;
                        // The count is 256 for whichever k: the k - 1 instructions that fitted
                        // remain, and none was added after the failing one.
                        EXPECT_EQ(f.Count(), 256u) << what;
                    }
                    else
                    {
                        EXPECT_EQ(result, 1u) << what;
                        // With memory available the full form is added. For FDELTAXY and k = 3
                        // that is 254 + 4 = 258.
                        EXPECT_EQ(f.Count(), 256 - (k - 1) + form.second) << what;
                    }
                });
        }
    }
}

namespace
{
// Gives the bit pattern of a float. Copying the bytes is the defined way to do this in C++, and
// comparing patterns later makes the checks exact to the last bit.
uint32_t B(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// The reverse of B: reads a 32-bit pattern back as a float.
float Fl(uint32_t u)
{
    float f = 0;
    std::memcpy(&f, &u, 4);
    return f;
}

// The payload the meaning cases read, the same registers for the EU and the evaluator:
//   r1  header: origin (4, 6) in dwords 0-1, subspans (10, 20), (12, 20), (10, 22), (12, 22) in
//       dwords 2-5, dword 6 front facing (bit 31 clear) with bit 26 set, dword 7 = 7
//   r2  coverage bytes 16-31 (and a second header for the SIMD32 copies)
//   r3  a setup register of two planes: 2 x + 3 y + 10, -x + 4 y + 100
//   r4  fog constants: colour 0.5, 0.25, 0.75, 0; linear 1 and 0.125; exp 0.5, exp2 0.25
//   r10-r15 three values of 16 channels; r16-r19 x and y of 16 pixels as floats
//   r20-r23 barycentric pairs; r24, r25 x and y of 16 pixels as words
const float kA[16] = {-3.5f, -2, -1, -0.5f, 0, 0.5f, 1, 2, 3, 4, 5, 6, 7, 8, -8, 0.25f};
// One fixed set of register contents that both executions start from. The expected values in
// Meanings are computed from it as well, so changing a register here changes all three sides
// together, except for the literal values at the end of the interpreter test.
struct SPayload
{
    // The braces zero the registers. The constructor needs that: the coverage bytes and the
    // position words are put in with or-assignments.
    std::array<std::array<uint32_t, 8>, 26> regs{};

    SPayload()
    {
        // The origin is stored as floats, while each subspan is one dword with x in the low half
        // and y in the high half: 10 | (20 << 16) is the pixel (10, 20). Dword 6 is 0x04000005, so
        // that clearing bit 26 leaves 5 and shows the neighbouring bits were kept.
        regs[1] = {B(4.0f),           B(6.0f),           10u | (20u << 16), 12u | (20u << 16),
                   10u | (22u << 16), 12u | (22u << 16), 0x04000005u,       7u};
        for (unsigned int b = 0; b < 32; ++b)
        {
            // For bytes 16 to 23 the term b - 24 wraps as an unsigned number, and the mask brings
            // the result back into a byte. Byte 24 is 0xA3, byte 25 is 0xA3 + 0x1D = 0xC0, and
            // byte 16 is 0xA3 - 8 * 0x1D, which gives 0xBB. Bytes below 16 just hold their index.
            const uint32_t byte = b >= 16 ? (0xA3u + 0x1Du * (b - 24)) & 0xFFu : b;
            // Byte b goes to dword b / 4 at bit 8 * (b % 4), lowest byte first. Byte 25 lands in
            // dword 6, bits 8 to 15.
            regs[2][b / 4] |= byte << (8 * (b % 4));
        }
        // Each plane takes four components: the x factor, the y factor, one that is not used, and
        // the constant. The unused one is 99, so code reading the wrong component gives a result
        // that is visibly off.
        regs[3] = {B(2), B(3), B(99), B(10), B(-1), B(4), B(99), B(100)};
        // Here the fog constants have a register of their own, apart from the planes in r3. The
        // colour has a different value in each component, which makes a blend with the wrong
        // component show.
        regs[4] = {B(0.5f), B(0.25f), B(0.75f), 0, B(1), B(0.125f), B(0.5f), B(0.25f)};
        for (unsigned int c = 0; c < 16; ++c)
        {
            // A value of 16 channels spans two registers: channel 11 is lane 3 of the second one.
            regs[10 + c / 8][c % 8] = B(kA[c]);
            // Steps of 1/16 from 0 to 0.9375 are exact in binary, so the fog factors bring in no
            // rounding of their own.
            regs[12 + c / 8][c % 8] = B(0.0625f * c);
            // The factors repeat as 0.5, 1, 2. Channels 0 and 8 hold 0.5 and 2, so mixing up the
            // two halves of a 16-channel multiply changes the result.
            regs[14 + c / 8][c % 8] = B(c % 3 == 0 ? 0.5f : float(c % 3));
            regs[16 + c / 8][c % 8] = B(float(X(c)));
            regs[18 + c / 8][c % 8] = B(float(Y(c)));
            // Barycentric pairs: u, v of pixels 0-7, then of 8-15.
            regs[20 + 2 * (c / 8)][c % 8] = B(0.25f * c);
            // The pair is laid out by halves: u of pixels 0 to 7 in r20 and v in r21, then r22 and
            // r23 for pixels 8 to 15. Pixel 9 is therefore lane 1 of r22 and r23.
            regs[21 + 2 * (c / 8)][c % 8] = B(1.0f - 0.125f * c);
            const unsigned int w = c / 2;
            // Two pixels share a dword. Pixel 5 goes to dword 2, in the high half, so 16 words
            // fill exactly one register.
            regs[24][w] |= X(c) << (16 * (c % 2));
            regs[25][w] |= Y(c) << (16 * (c % 2));
        }
    }
    // Pixel c of the four subspans: upper-left, upper-right, lower-left, lower-right.
    static uint32_t X(unsigned int c) { return (c / 4 % 2 == 0 ? 10u : 12u) + c % 2; }
    // The upper two subspans start at row 20 and the lower two at 22, and inside a subspan pixels
    // 2 and 3 are one row down. Pixel 6 is at x = 12, y = 20 + 2 / 2 = 21.
    static uint32_t Y(unsigned int c) { return (c / 8 == 0 ? 20u : 22u) + (c % 4) / 2; }
    float Float(unsigned int reg, unsigned int lane) const { return Fl(regs[reg][lane]); }
};

// Where a case's results lie, and how many per channel: a value of S registers, an
// interleaved pair (x and y of pixels 0-7, then of 8-15), the words of one register, whole
// registers compared dword by dword, or a flag.
enum class Shape
{
    Value,
    Pair,
    Words,
    Whole,
    Flag,
};

// One row of the meaning test: how to build the instruction for a given width, where its result is
// found, and a separate C++ computation of what that result should be.
struct SMeaning
{
    const char* what;
    std::function<Ins(unsigned int n)> make;
    // Decides which registers are read back, and how many channels are compared.
    Shape shape;
    // The test's own result of channel c (part p of a pair; dword c of a whole register).
    std::function<uint32_t(const SPayload&, unsigned int c, unsigned int p)> own;
    // Marks forms that can also write message registers. The test then repeats the case with such
    // destinations.
    bool mrfForms = false;
    // Which component of the fog colour the blend reads. It is set on each instruction, and is 0
    // in the rows where it has no meaning.
    unsigned int fogComponent = 0;
    // Set for results that cannot be expected to match bit for bit, such as exponentials, or sums
    // formed in another order than the test's own. They are compared through Near.
    bool approximate = false;
};

// p is the first component of the plane, 0 or 4; component p + 2 is skipped. For x = 10 and y = 20
// the first plane gives 20 + 60 + 10 = 90 and the second gives -10 + 80 + 100 = 170.
float Plane(const SPayload& s, unsigned int p, float x, float y)
{
    return s.Float(3, p) * x + s.Float(3, p + 1) * y + s.Float(3, p + 3);
}

std::vector<SMeaning> Meanings()
{
    // Number of registers a 32-bit value takes at n channels: 1 at 8 and 2 at 16. The rows capture
    // this helper by copy, because their functions are called after Meanings has returned.
    auto S = [](unsigned int n) { return n / 8; };
    // The last row replicates component 4 of r14, which holds 1.0, so each channel must give 1.
    // Reading the channels one by one would give 0 in channel 0, where the value is 0.5. The row
    // before it converts values below 1, so truncation has to yield 0 in each channel.
    return {
        {"SIMD32 header copy R0", [](unsigned int) { return PS(0).Dst(R(40)).Src(R(1)).Src(R(2)); },
         Shape::Whole,
         [](const SPayload& s, unsigned int c, unsigned int)
         { return c == 0 ? s.regs[1][0] : s.regs[2][c]; }},
        {"SIMD32 header copy R1", [](unsigned int) { return PS(1).Dst(R(40)).Src(R(1)).Src(R(2)); },
         Shape::Whole,
         [](const SPayload& s, unsigned int c, unsigned int)
         { return c >= 6 ? s.regs[2][c] : s.regs[1][c]; }},
        {"x as words", [](unsigned int n) { return PS(2, n).Dst(R(40)).Src(R(1)); }, Shape::Words,
         [](const SPayload&, unsigned int c, unsigned int) { return SPayload::X(c); }},
        {"y as words", [](unsigned int n) { return PS(3, n).Dst(R(40)).Src(R(1)); }, Shape::Words,
         [](const SPayload&, unsigned int c, unsigned int) { return SPayload::Y(c); }},
        {"x as floats", [=](unsigned int n) { return PS(4, n).Dst(R(40, S(n))).Src(R(1)); },
         Shape::Value,
         [](const SPayload&, unsigned int c, unsigned int) { return B(float(SPayload::X(c))); },
         true},
        {"y as floats", [=](unsigned int n) { return PS(5, n).Dst(R(40, S(n))).Src(R(1)); },
         Shape::Value,
         [](const SPayload&, unsigned int c, unsigned int) { return B(float(SPayload::Y(c))); },
         true},
        {"x from the origin",
         [=](unsigned int n) { return PS(6, n).Dst(R(40, S(n))).Src(R(24)).Src(R(1)); },
         Shape::Value,
         [](const SPayload&, unsigned int c, unsigned int)
         { return B(float(SPayload::X(c)) - 4.0f); },
         true},
        {"y from the origin",
         [=](unsigned int n) { return PS(7, n).Dst(R(40, S(n))).Src(R(25)).Src(R(1)); },
         Shape::Value,
         [](const SPayload&, unsigned int c, unsigned int)
         { return B(float(SPayload::Y(c)) - 6.0f); },
         true},
        {"both axes from the origin",
         [=](unsigned int n)
         { return PS(8, n).Dst(R(40, 2 * S(n))).Src(R(24)).Src(R(25)).Src(R(1)); },
         Shape::Pair,
         [](const SPayload&, unsigned int c, unsigned int p)
         { return B(p == 0 ? float(SPayload::X(c)) - 4.0f : float(SPayload::Y(c)) - 6.0f); }},
        {"the W multiply",
         [=](unsigned int n) {
             // The destination is twice as wide as a source, since both products are stored,
             // interleaved by halves. The third source is the factor common to the two.
             return PS(9, n)
                 .Dst(R(40, 2 * S(n)))
                 .Src(R(10, S(n)))
                 .Src(R(12, S(n)))
                 .Src(R(14, S(n)));
         },
         Shape::Pair,
         [](const SPayload& s, unsigned int c, unsigned int p)
         { return B(s.Float((p == 0 ? 10 : 12) + c / 8, c % 8) * s.Float(14 + c / 8, c % 8)); }},
        {"plane interpolation of the first plane",
         [=](unsigned int n) { return PS(10, n).Dst(R(40, S(n))).Src(R(3)).Src(R(20, 2 * S(n))); },
         Shape::Value,
         [](const SPayload& s, unsigned int c, unsigned int) {
             // u comes from the even register of the pair and v from the odd one, both at the same
             // lane. Channel 9 reads lane 1 of r22 and r23.
             return B(
                 Plane(s, 0, s.Float(20 + 2 * (c / 8), c % 8), s.Float(21 + 2 * (c / 8), c % 8)));
         },
         true},
        {"plane interpolation of the second plane",
         [=](unsigned int n) { return PS(11, n).Dst(R(40, S(n))).Src(R(3)).Src(R(20, 2 * S(n))); },
         Shape::Value,
         [](const SPayload& s, unsigned int c, unsigned int) {
             // The same inputs are used as for the first plane; only the start component 4
             // differs, so a result from the wrong plane cannot pass.
             return B(
                 Plane(s, 4, s.Float(20 + 2 * (c / 8), c % 8), s.Float(21 + 2 * (c / 8), c % 8)));
         },
         true},
        {"barycentric coordinates",
         [=](unsigned int n)
         { return PS(12, n).Dst(R(40, 2 * S(n))).Src(R(3)).Src(R(20, 2 * S(n))); },
         Shape::Pair,
         [](const SPayload& s, unsigned int c, unsigned int p) {
             // Part p chooses the plane: component 0 for the first coordinate and 4 for the
             // second, both evaluated at the same u and v.
             return B(Plane(s, 4 * p, s.Float(20 + 2 * (c / 8), c % 8),
                            s.Float(21 + 2 * (c / 8), c % 8)));
         }},
        {"line interpolation of the first plane",
         [=](unsigned int n)
         { return PS(13, n).Dst(R(40, S(n))).Src(R(16, S(n))).Src(R(18, S(n))).Src(R(3)); },
         Shape::Value,
         [](const SPayload& s, unsigned int c, unsigned int)
         { return B(Plane(s, 0, float(SPayload::X(c)), float(SPayload::Y(c)))); },
         true},
        {"line interpolation of the second plane",
         [=](unsigned int n)
         { return PS(14, n).Dst(R(40, S(n))).Src(R(16, S(n))).Src(R(18, S(n))).Src(R(3)); },
         Shape::Value,
         [](const SPayload& s, unsigned int c, unsigned int)
         { return B(Plane(s, 4, float(SPayload::X(c)), float(SPayload::Y(c)))); },
         true},
        {"linear fog: saturate(c4 - |z| c5)",
         [=](unsigned int n) { return PS(15, n).Dst(R(40, S(n))).Src(R(10, S(n))).Src(R(4)); },
         Shape::Value,
         [](const SPayload&, unsigned int c, unsigned int)
         { return B(std::min(1.0f, std::max(0.0f, 1.0f - std::fabs(kA[c]) * 0.125f))); }},
        {"exponential fog: 2^-(|z| c6)",
         [=](unsigned int n)
         { return PS(16, n).Dst(R(40, S(n))).Src(R(10, S(n))).Src(R(4)).MrfSrc(0, 2); },
         Shape::Value,
         [](const SPayload&, unsigned int c, unsigned int)
         { return B(std::exp2(-(std::fabs(kA[c]) * 0.5f))); },
         false, 0, true},
        {"squared exponential fog: 2^-((z c7)^2)",
         [=](unsigned int n)
         { return PS(17, n).Dst(R(40, S(n))).Src(R(10, S(n))).Src(R(4)).MrfSrc(0, 2); },
         Shape::Value,
         [](const SPayload&, unsigned int c, unsigned int)
         {
             // Squaring removes the sign, so no absolute value is needed here. Channel 14 has z =
             // -8: t = -2 and the result is 2^-4 = 0.0625.
             const float t = kA[c] * 0.25f;
             return B(std::exp2(-(t * t)));
         },
         false, 0, true},
        {"fog blend of fog component 2",
         [=](unsigned int n)
         { return PS(18, n).Dst(R(40, S(n))).Src(R(10, S(n))).Src(R(12, S(n))).Src(R(4)); },
         Shape::Value,
         [](const SPayload&, unsigned int c, unsigned int)
         {
             // Channel 8 has f = 0.5 and colour 3: 1.5 + 0.5 * 0.75 = 1.875. The emitted code
             // instead sums colour * f, minus fog * f, plus fog, which rounds differently, hence
             // the approximate comparison.
             const float f = 0.0625f * c;
             return B(kA[c] * f + (1.0f - f) * 0.75f);
         },
         true, 2, true},
        {"front facing", [](unsigned int n) { return PS(19, n).FlagDst(F(1)).Src(R(1)); },
         Shape::Flag, [](const SPayload&, unsigned int, unsigned int) { return 1u; }},
        {"antialias alpha of 4-bit coverage",
         [=](unsigned int n)
         { return PS(20, n).Dst(R(40, S(n))).Dst(R(44)).Src(R(2)).Src(R(1)).Imm(0u); },
         Shape::Value,
         [](const SPayload& s, unsigned int c, unsigned int)
         {
             // Each byte from byte 24 on serves two pixels. Channel 9 takes byte 4 of that group,
             // which is the lowest byte of dword 7.
             const uint32_t byte = (s.regs[2][6 + c / 8] >> (8 * ((c / 2) % 4))) & 0xFFu;
             // Even channels use the low nibble and odd ones the high nibble. The factor is the
             // float nearest to 1/15, written as the same bit pattern as in the listing so that
             // the product matches exactly.
             return B(float((byte >> (4 * (c % 2))) & 0xFu) * Fl(0x3D888889u));
         }},
        {"antialias alpha of 8-bit coverage",
         [=](unsigned int n)
         { return PS(21, n).Dst(R(40, S(n))).Dst(R(44)).Src(R(2)).Src(R(1)).Imm(0u); },
         Shape::Value,
         [](const SPayload& s, unsigned int c, unsigned int)
         {
             // With 8-bit coverage each pixel has a byte of its own, starting at byte 16. Channel
             // 5 reads byte 21, which is byte 1 of dword 5.
             const uint32_t byte = (s.regs[2][4 + c / 4] >> (8 * (c % 4))) & 0xFFu;
             // This factor is the float nearest to 1/255, so a full byte of 255 maps to about 1.
             return B(float(byte) * Fl(0x3B808081u));
         }},
        {"float to unsigned",
         [=](unsigned int n) { return PS(22, n).Dst(R(40, S(n))).Src(R(12, S(n))); }, Shape::Value,
         [](const SPayload&, unsigned int c, unsigned int) { return uint32_t(0.0625f * c); }, true},
        {"float to unsigned of a replicated component",
         [=](unsigned int n) { return PS(22, n).Dst(R(40, S(n))).Src(R(14, S(n)).Scalar(4)); },
         Shape::Value, [](const SPayload&, unsigned int, unsigned int) { return 1u; }, true},
    };
}

// The tolerance is relative for expected values above 1 in size and a fixed 1e-6 below that, so
// results near 0 are not held to an impossible precision. The second argument is the expected one.
// A NaN fails the comparison.
bool Near(uint32_t a, uint32_t b)
{
    return std::fabs(Fl(a) - Fl(b)) <= 1e-6f * std::max(1.0f, std::fabs(Fl(b)));
}
} // namespace

// Each instruction gets its result in three ways: its converted code run on the interpreter, the
// instruction itself run by the evaluator, and the test's own formula. Comparing both runs with
// the formula tells whether a mistake lies in the conversion or in the meaning given to the
// instruction.
TEST(CGen4PSALUConvert, WhatTheConversionsCompute)
{
    const SPayload payload;
    for (const unsigned int n : {8u, 16u})
    {
        for (const SMeaning& m : Meanings())
        {
            // Form 0 writes general registers, 1 the adjacent message registers m4 and m5, and 2
            // the split pair m4 and m8.
            for (const unsigned int mrf : {0u, 1u, 2u})
            {
                // At 8 channels the second message register is not used, so the split form would
                // repeat form 1.
                if (mrf != 0 && (!m.mrfForms || (mrf == 2 && n == 8)))
                {
                    continue;
                }
                SCOPED_TRACE(std::string(m.what) + " at " + std::to_string(n) + ", form " +
                             std::to_string(mrf));
                const unsigned int m0 = 4;
                const unsigned int m1 = mrf == 2 ? 8 : 5;
                Ins d = m.make(n);
                if (mrf != 0)
                {
                    d.MrfDst(m0, m1);
                }
                lirtest::BuiltGraph g;
                // The list makes the instruction and keeps it, and the same object is later
                // converted and evaluated.
                CGen4LIRInstruction* in = g.list.Add(d);
                ASSERT_NE(in, nullptr);
                // This has to come before Convert, which reads the component to choose the element
                // of the fog register.
                static_cast<CGen4PSALUInstruction*>(in)->SetFogComponent(m.fogComponent);
                ConversionFixture f(7, ConversionStage::Pixel);
                // On failure the listing so far is printed, which shows how far the conversion
                // came.
                ASSERT_EQ(in->Convert(f.Target()), 1u) << ::testing::PrintToString(f.Lines());
                gfxtest::CEUInterpreter eu(7);
                lirtest::CLIREvaluator e(n);
                // Both machines get the same registers before either runs. The payload covers r0
                // to r25, below the destinations that begin at r40.
                for (unsigned int r = 0; r < payload.regs.size(); ++r)
                {
                    eu.SetGRF<uint32_t>(
                        r, 0,
                        std::vector<uint32_t>(payload.regs[r].begin(), payload.regs[r].end()));
                    e.SetRegister(r, payload.regs[r]);
                }
                ASSERT_TRUE(f.Run(eu)) << ::testing::PrintToString(f.Lines());
                // The graph is built after the conversion and is needed by the evaluator alone.
                g.Build();
                ASSERT_EQ(g.result, 1u);
                ASSERT_TRUE(e.Run(*g.graph)) << e.Error();
                // Word results are checked over 16 channels even at n = 8, because those opcodes
                // add 16 words at either size. Whole registers are compared as 8 dwords whatever
                // the width.
                const unsigned int channels = m.shape == Shape::Whole   ? 8
                                              : m.shape == Shape::Words ? 16
                                                                        : n;
                for (unsigned int c = 0; c < channels; ++c)
                {
                    for (unsigned int p = 0; p < (m.shape == Shape::Pair ? 2u : 1u); ++p)
                    {
                        const uint32_t own = m.own(payload, c, p);
                        uint32_t got = 0;
                        uint32_t evaluated = 0;
                        switch (m.shape)
                        {
                        case Shape::Value:
                            // In the message forms channels 0 to 7 are in m4 and the rest in m5 or
                            // m8, so the second register cannot be computed from the first.
                            got = mrf != 0 ? eu.MRF<uint32_t>(c < 8 ? m0 : m1, c % 8)
                                           : eu.GRF<uint32_t>(40 + c / 8, c % 8);
                            // The evaluator is read at r40 in each form: the message registers are
                            // a matter of where the emitted code writes, while the instruction
                            // still names r40 as its destination.
                            evaluated = e.Lane(40 + c / 8, c % 8);
                            break;
                        case Shape::Pair:
                            // Pairs alternate by register: channel 9 of part 1 is in r43, lane 1,
                            // as 40 + 2 * 1 + 1 = 43.
                            got = eu.GRF<uint32_t>(40 + 2 * (c / 8) + p, c % 8);
                            evaluated = e.Lane(40 + 2 * (c / 8) + p, c % 8);
                            break;
                        case Shape::Words:
                            got = eu.GRF<uint16_t>(40, c);
                            // The evaluator works in dword lanes, so a word is cut out of one:
                            // word 5 is the high half of lane 2.
                            evaluated = (e.Lane(40, c / 2) >> (16 * (c % 2))) & 0xFFFFu;
                            break;
                        case Shape::Whole:
                            got = eu.GRF<uint32_t>(40, c);
                            evaluated = e.Lane(40, c);
                            break;
                        case Shape::Flag:
                            // The destination is flag 1, with one bit for each channel.
                            got = (eu.Flag(1) >> c) & 1;
                            evaluated = (e.Flag(1) >> c) & 1;
                            break;
                        }
                        if (m.approximate)
                        {
                            EXPECT_TRUE(Near(got, own)) << c << ": " << Fl(got) << " " << Fl(own);
                            EXPECT_TRUE(Near(evaluated, own))
                                << c << ": " << Fl(evaluated) << " " << Fl(own);
                        }
                        else
                        {
                            // Both sides are bit patterns here, so even a zero of the wrong sign
                            // counts as a difference.
                            EXPECT_EQ(got, own) << "channel " << c << " part " << p;
                            EXPECT_EQ(evaluated, own) << "channel " << c << " part " << p;
                        }
                    }
                }
                // A check with fixed numbers, so that a mistake shared by the payload and the
                // row's formula cannot hide. The nibbles of 0xA3 are 3 in the low half and 10 in
                // the high half.
                if (d.opcode == 20)
                {
                    // Coverage byte 0xA3: 3/15 for the first pixel, 10/15 for the second.
                    const uint32_t first =
                        mrf != 0 ? eu.MRF<uint32_t>(m0, 0) : eu.GRF<uint32_t>(40, 0);
                    const uint32_t second =
                        mrf != 0 ? eu.MRF<uint32_t>(m0, 1) : eu.GRF<uint32_t>(40, 1);
                    EXPECT_EQ(first, B(3.0f * Fl(0x3D888889u)));
                    EXPECT_EQ(second, B(10.0f * Fl(0x3D888889u)));
                }
                if (d.opcode == 20 || d.opcode == 21)
                {
                    // Bit 26 of dword 6 of the payload register goes, in place.
                    EXPECT_EQ(eu.GRF<uint32_t>(1, 6), 0x00000005u);
                    // The evaluator has to show the same side effect on r1, a register the
                    // instruction otherwise just reads: 0x04000005 becomes 5.
                    EXPECT_EQ(e.Lane(1, 6), 0x00000005u);
                }
            }
        }
    }
}

namespace
{
// Reads four bytes at a byte offset. The offsets used below, such as 29 and 33, are not multiples
// of 4, so the bytes are copied instead of read through a cast pointer. The caller must keep at +
// 4 within the key.
uint32_t Word(const std::string& key, size_t at)
{
    uint32_t w = 0;
    std::memcpy(&w, key.data() + at, 4);
    return w;
}

// Returns the key of an instruction as raw bytes, so that tests can compare whole keys and look at
// single offsets. The key is freed before returning; the string is a copy.
std::string KeyBytes(const Ins& d, unsigned int fog = 0)
{
    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(d);
    // The component is stored in the instruction, so it must be set before the key is made from
    // it.
    static_cast<CGen4PSALUInstruction&>(*in).SetFogComponent(fog);
    SGen4LIRValueNumberingHashKey* key = nullptr;
    EXPECT_EQ(in->CreateHashKey(key), 1u);
    std::string bytes;
    // If no key was made the string stays empty, and the size check in the caller reports it.
    if (key != nullptr)
    {
        // The length is that of the pixel ALU key, since the base type through which the pointer
        // is held does not give the full size.
        bytes.assign(reinterpret_cast<const char*>(key), sizeof(SGen4PSALUValueNumberingHashKey));
    }
    SGen4LIRValueNumberingHashKey::Delete(key);
    return bytes;
}
} // namespace

TEST(CGen4PSALUInstruction, TheKeyAndTheLiveRanges)
{
    const Ins blend = PS(18, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(12, 2)).Src(R(4));
    const std::string key = KeyBytes(blend, 2);
    // The size is fixed first: a change in the key's layout fails here, before the offsets below
    // read something else.
    ASSERT_EQ(key.size(), 164u);
    EXPECT_EQ(Word(key, 0), 20u);
    // The opcode, 18 for the fog blend, is found at byte 29.
    EXPECT_EQ(Word(key, 29), 18u);
    EXPECT_EQ(Word(key, 33), 2u | (16u << 8));
    EXPECT_EQ(Word(key, 41), 10u);
    // Source registers are listed one after another, not by operand: 10, 11, 12, 13 and then 4, so
    // the third source is entry 4.
    EXPECT_EQ(Word(key, 41 + 4 * 4), 4u);
    EXPECT_EQ(Word(key, 137 + 4), 2u);
    // Another destination, equal key; another fog component or source, another key.
    EXPECT_EQ(KeyBytes(PS(18, 16).Dst(R(60, 2)).Src(R(10, 2)).Src(R(12, 2)).Src(R(4)), 2), key);
    // The same instruction blended with another colour component computes something else, so
    // sharing a key would let one result replace the other wrongly.
    EXPECT_NE(KeyBytes(blend, 3), key);
    EXPECT_NE(KeyBytes(PS(18, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(14, 2)).Src(R(4)), 2), key);
    // An eight-channel position does not stand for a sixteen-channel one of the same source.
    EXPECT_NE(KeyBytes(PS(4, 8).Dst(R(40, 2)).Src(R(1)).Size(2)),
              KeyBytes(PS(4, 16).Dst(R(40, 2)).Src(R(1))));
    // The immediate of the antialias alpha is in the key; float to unsigned has none.
    const std::string alpha = KeyBytes(PS(20).Dst(R(40)).Dst(R(42)).Src(R(2)).Src(R(1)).Imm(7u));
    EXPECT_EQ(Word(alpha, 37), 7u);
    // Byte 161 tells whether the first source is replicated. It is 0 here and 1 for the conversion
    // with Scalar(3) below.
    EXPECT_EQ(alpha[161], 0);
    const std::string ftoud = KeyBytes(PS(22).Dst(R(40)).Src(R(10).Scalar(3)));
    EXPECT_EQ(Word(ftoud, 37), 0u);
    EXPECT_EQ(ftoud[161], 1);
    // The replicated component itself is kept apart from that mark, at byte 149.
    EXPECT_EQ(Word(ftoud, 149), 3u);
    // Compare orders by the first differing byte.
    SGen4PSALUValueNumberingHashKey* a = nullptr;
    SGen4PSALUValueNumberingHashKey* b = nullptr;
    ASSERT_EQ(SGen4PSALUValueNumberingHashKey::Create(a), 1u);
    ASSERT_EQ(SGen4PSALUValueNumberingHashKey::Create(b), 1u);
    // Two fresh keys are equal, which holds only if Create gives each compared byte a fixed value.
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(a->Compare(*b), 0);
    b->m_FogComponent = 1;
    // One changed field must order the keys the same way from both sides: a before b, and b after
    // a.
    EXPECT_LT(a->Compare(*b), 0);
    EXPECT_GT(b->Compare(*a), 0);
    SGen4LIRValueNumberingHashKey::Delete(a);
    SGen4LIRValueNumberingHashKey::Delete(b);

    // The live ranges: false only for plain front facing and antialias alphas.
    const struct
    {
        Ins d;
        // The expected answer of ExtendSourceLiveRanges.
        bool extends;
    } kRanges[] = {
        {PS(19).FlagDst(F(0)).Src(R(1)), false},
        {PS(20).Dst(R(40)).Dst(R(42)).Src(R(2)).Src(R(1)).Imm(0u), false},
        {PS(21).Dst(R(40)).Dst(R(42)).Src(R(2)).Src(R(1)).Imm(0u), false},
        {PS(21).Dst(R(40)).Dst(R(42)).Src(R(2).Scalar(1)).Src(R(1)).Imm(0u), true},
        {PS(22).Dst(R(40)).Src(R(10)), true},
        {PS(2).Dst(R(40)).Src(R(1)), true},
    };
    // Opcode 21 appears twice: with plain sources the answer is false, and replicating the
    // coverage source alone turns it to true.
    for (const auto& r : kRanges)
    {
        EXPECT_EQ(lirtest::MakeOwned(r.d)->ExtendSourceLiveRanges(), r.extends) << r.d.opcode;
    }
}

TEST(CGen4PSALUInstruction, CreationAndKeysUnderAllocationFailures)
{
    // These opcodes have different operand shapes, including a flag destination for 19 and two
    // destinations with an immediate for 20, so Create allocates along different paths.
    for (const unsigned int op : {0u, 9u, 16u, 19u, 20u, 22u})
    {
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                CGen4PSALUInstruction* in = nullptr;
                p.Arm();
                const RETVAL result = CGen4PSALUInstruction::Create(
                    lirtest::DefaultPlatform(), GEN4_PSIL_OPCODE(op), 16, 2, in);
                // The result must agree with what happened: 8 and a null pointer if an allocation
                // failed, otherwise 1.
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(in, nullptr);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                }
                CGen4PSALUInstruction::Delete(in);
            });
    }
    // The instruction is made once, outside the failing rounds, so that only the allocations of
    // CreateHashKey are put to the test.
    lirtest::Ref<CGen4LIRInstruction> in =
        lirtest::MakeOwned(PS(18, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(12, 2)).Src(R(4)));
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            SGen4LIRValueNumberingHashKey* key = nullptr;
            p.Arm();
            const RETVAL result = in->CreateHashKey(key);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                // A failure part of the way must not hand out a half-made key.
                EXPECT_EQ(key, nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
            }
            SGen4LIRValueNumberingHashKey::Delete(key);
        });
    // Families outside 3-7 make nothing.
    for (const unsigned int family : {2u, 8u, 9u})
    {
        // The dummy value shows that a refused Create resets the pointer. Result 8 is the code an
        // allocation failure gives too, so the caller cannot tell the two apart by the number. It
        // is also why the conversion tests for families 8 and 9 use instructions made on family 7.
        CGen4PSALUInstruction* ps = reinterpret_cast<CGen4PSALUInstruction*>(1);
        EXPECT_EQ(
            CGen4PSALUInstruction::Create(gfxtest::KernelFamily(family), GEN4_PSIL_FX, 8, 1, ps),
            8u);
        EXPECT_EQ(ps, nullptr);
    }
}

TEST(CGen4PSALUConvert, TheLaterFamilyFormsRunOnTheInterpreter)
{
    // The family-8/9 offsets and front facing use family-7 instructions only: they compute
    // what the family-7 forms do.
    const SPayload payload;
    for (const unsigned int n : {8u, 16u})
    {
        // The exponential forms are absent, since on the later families they end in the math
        // instruction with opcode 56, which is not a family-7 instruction.
        const Ins forms[] = {
            PS(6, n).Dst(R(40, n / 8)).Src(R(24)).Src(R(1)),
            PS(7, n).Dst(R(40, n / 8)).Src(R(25)).Src(R(1)),
            PS(8, n).Dst(R(40, n / 4)).Src(R(24)).Src(R(25)).Src(R(1)),
            PS(19, n).FlagDst(F(1)).Src(R(1)),
        };
        for (const Ins& d : forms)
        {
            SCOPED_TRACE("opcode " + std::to_string(d.opcode) + " at " + std::to_string(n));
            // Entry 0 receives the family-7 result and entry 1 the family-8 one, to be compared
            // after both rounds.
            std::vector<uint32_t> results[2];
            for (const unsigned int family : {7u, 8u})
            {
                ConversionFixture f(family,
                                    family == 7 ? ConversionStage::Pixel : ConversionStage::Test);
                lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(d);
                ASSERT_EQ(in->Convert(f.Target()), 1u);
                // The interpreter is a family-7 one in both rounds, so any difference comes from
                // the emitted code.
                gfxtest::CEUInterpreter eu(7);
                for (unsigned int r = 0; r < payload.regs.size(); ++r)
                {
                    eu.SetGRF<uint32_t>(
                        r, 0,
                        std::vector<uint32_t>(payload.regs[r].begin(), payload.regs[r].end()));
                }
                ASSERT_TRUE(f.Run(eu)) << ::testing::PrintToString(f.Lines());
                std::vector<uint32_t>& out = results[family == 7 ? 0 : 1];
                if (d.opcode == 19)
                {
                    // Only the n low bits belong to channels that ran; the rest of the flag is
                    // masked off. At 8 channels the mask is 0xFF.
                    out.push_back(eu.Flag(1) & ((1u << n) - 1));
                }
                else
                {
                    // The number of registers is taken from the instruction itself: opcode 8 at 16
                    // channels writes four of them, r40 to r43.
                    for (unsigned int r = 0; r < d.regDestinations[0].registers.size(); ++r)
                    {
                        const std::vector<uint32_t> lanes = eu.GRF<uint32_t>(40 + r, 0, 8);
                        out.insert(out.end(), lanes.begin(), lanes.end());
                    }
                }
            }
            EXPECT_EQ(results[1], results[0]);
            if (d.opcode == 19)
            {
                // Equal results could both be wrong, so the flag is also checked against its known
                // value. Family 7 tests the sign of dword 6 and family 8 that of word 0, the low
                // half of the float 4.0, which is 0. Both count as front facing, so each channel's
                // bit is set.
                EXPECT_EQ(results[0][0], (1u << n) - 1);
            }
        }
    }
}
