// Tests of the Align1 conversions of the channel-serial ALU instruction: the EU code of the
// moves, type conversions and simple unary and binary operations, read back through the
// decoder and disassembler (execution and mask controls, compression, predicates, the
// previous-value move, general and message-register destinations in one or two halves,
// replicated scalars, modifiers, immediates), the forms that answer 2 with nothing emitted,
// the stop at a failing append, and what the code computes on the EU interpreter.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRPassPrograms.h"

using namespace GHAL3D;
using gfxtest::CheckConversions;
using gfxtest::ConversionFixture;
using gfxtest::ConversionStage;
using lirtest::CS;
using lirtest::F;
using lirtest::R;

namespace
{
// A row holds a label, the instruction to convert, the value Convert has to return and the
// disassembled lines it has to leave, in order. The rows that expect 2 carry an empty list, so a
// refusal is also held to leaving no code behind.
typedef gfxtest::ConversionCase Case;
} // namespace

// Two rules shape the sixteen-channel rows. If the two destination registers follow each other the
// write is one compressed instruction; if they do not, as with m2 and m5, it becomes two
// eight-channel halves, the first reading r10 and r20, the second r11 and r21 under SecHalf. A
// replicated scalar does not advance with the half: r10.3<0;1,0> names a single component, so both
// halves read r10.3.
TEST(CGen4CSALUConvert, EmissionRulesAndSimpleConverters)
{
    ConversionFixture f(7, ConversionStage::Pixel);
    // A predicated write leaves the channels whose predicate fails as they were, so their previous
    // value has to be in the destination beforehand: an unpredicated mov from r50 to r40, then the
    // predicated operation over it. Were the copy predicated too, the failing channels would keep
    // whatever r40 held; were it last, it would wipe out the result. It drops out when the
    // previous value already sits in the destination register.
    const std::vector<Case> kCases = {
        {"sixteen channels into general registers: one compressed add",
         CS(59, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)),
         1,
         {"add (16) r40.0<1>:f r10.0<8;8,1>:f r20.0<8;8,1>:f { Align1, Compr }"}},
        {"adjacent message registers: one compressed add",
         CS(59, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)).MrfDst(2, 3),
         1,
         {"add (16) m2.0<1>:f r10.0<8;8,1>:f r20.0<8;8,1>:f { Align1, Compr }"}},
        {"split message registers: two halves, the second reading the second registers",
         CS(59, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)).MrfDst(2, 5),
         1,
         {"add (8) m2.0<1>:f r10.0<8;8,1>:f r20.0<8;8,1>:f { Align1 }",
          "add (8) m5.0<1>:f r11.0<8;8,1>:f r21.0<8;8,1>:f { Align1, SecHalf }"}},
        {"the second half, and NoCMask",
         CS(59).Dst(R(40)).Src(R(10)).Src(R(20)).SecondHalf().NoCMask(),
         1,
         {"add (8) r40.0<1>:f r10.0<8;8,1>:f r20.0<8;8,1>:f { Align1, SecHalf, NoCMask }"}},
        {"NoMask wins over NoCMask",
         CS(59).Dst(R(40)).Src(R(10)).Src(R(20)).NoCMask().NoMask(),
         1,
         {"add (8) r40.0<1>:f r10.0<8;8,1>:f r20.0<8;8,1>:f { Align1, NoMask }"}},
        {"a replicated scalar of component 3 in both halves",
         CS(59, 16).Dst(R(40, 2)).Src(R(10, 2).Scalar(3)).Src(R(20, 2)).MrfDst(2, 5),
         1,
         {"add (8) m2.0<1>:f r10.3<0;1,0>:f r20.0<8;8,1>:f { Align1 }",
          "add (8) m5.0<1>:f r10.3<0;1,0>:f r21.0<8;8,1>:f { Align1, SecHalf }"}},
        {"a predicated move: the previous value first, unpredicated",
         CS(6).FlagSrc(F(1)).Dst(R(40)).Src(R(10)).PredSrc(R(50)).Inverse(),
         1,
         {"mov (8) r40.0<1>:f r50.0<8;8,1>:f { Align1 }",
          "(-f0.1.xyzw ) mov (8) r40.0<1>:f r10.0<8;8,1>:f { Align1 }"}},
        {"a fraction of a negated source",
         CS(9).Dst(R(20)).Src(R(12)).Neg(0),
         1,
         {"frc (8) r20.0<1>:f -r12.0<8;8,1>:f { Align1 }"}},
        {"a predicated and: the previous value moved as F",
         CS(53, 16).FlagSrc(F(0)).Dst(R(30, 2)).Src(R(10, 2)).Src(R(20, 2)).PredSrc(R(50, 2)),
         1,
         {"mov (16) r30.0<1>:f r50.0<8;8,1>:f { Align1, Compr }",
          "(+f0.0.xyzw ) and (16) r30.0<1>:ud r10.0<8;8,1>:ud r20.0<8;8,1>:ud { Align1, Compr }"}},
        {"no move when the previous value is the destination's register",
         CS(53, 16).FlagSrc(F(0)).Dst(R(50, 2)).Src(R(10, 2)).Src(R(20, 2)).PredSrc(R(50, 2)),
         1,
         {"(+f0.0.xyzw ) and (16) r50.0<1>:ud r10.0<8;8,1>:ud r20.0<8;8,1>:ud { Align1, Compr }"}},
        {"a predicated not moves the previous value as UD",
         CS(23).FlagSrc(F(0)).Dst(R(30)).Src(R(10)).PredSrc(R(50)),
         1,
         {"mov (8) r30.0<1>:ud r50.0<8;8,1>:ud { Align1 }",
          "(+f0.0.xyzw ) not (8) r30.0<1>:ud r10.0<8;8,1>:ud { Align1 }"}},
        {"a predicated instruction without an appended source: no move",
         CS(6).FlagSrc(F(1)).Dst(R(40)).Src(R(10)),
         1,
         {"(+f0.1.xyzw ) mov (8) r40.0<1>:f r10.0<8;8,1>:f { Align1 }"}},
        {"a multiply by an immediate split over m4 and m7",
         CS(29, 16).Dst(R(40, 2)).Src(R(10, 2)).Imm(2.0f).MrfDst(4, 7),
         1,
         {"mul (8) m4.0<1>:f r10.0<8;8,1>:f 0x40000000:f { Align1 }",
          "mul (8) m7.0<1>:f r11.0<8;8,1>:f 0x40000000:f { Align1, SecHalf }"}},
        {"an add with a replicated scalar of component 2",
         CS(62, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2).Scalar(2)),
         1,
         {"add (16) r40.0<1>:d r10.0<8;8,1>:d r20.2<0;1,0>:d { Align1, Compr }"}},
        {"the shifts and the signed and unsigned multiplies by immediates",
         CS(55).Dst(R(40)).Src(R(10)).Src(R(11)),
         1,
         {"asr (8) r40.0<1>:d r10.0<8;8,1>:d r11.0<8;8,1>:d { Align1 }"}},
        {"a signed multiply by an immediate",
         CS(36).Dst(R(40)).Src(R(10)).Imm(-3),
         1,
         {"mul (8) r40.0<1>:d r10.0<8;8,1>:d 0xFFFFFFFD:d { Align1 }"}},
        {"round down, saturated, with an absolute source",
         CS(13).Dst(R(40)).Src(R(10)).Abs(0).Sat(),
         1,
         {"rndd.sat (8) r40.0<1>:f (abs)r10.0<8;8,1>:f { Align1 }"}},
        {"a move of an immediate",
         CS(0).Dst(R(40)).Imm(7u),
         1,
         {"mov (8) r40.0<1>:ud 0x00000007:ud { Align1 }"}},
        {"a saturated move of an immediate is F, the previous value first",
         CS(0, 16).FlagSrc(F(1)).Dst(R(40, 2)).Imm(1.0f).Sat().PredSrc(R(50, 2)),
         1,
         {"mov (16) r40.0<1>:f r50.0<8;8,1>:f { Align1, Compr }",
          "(+f0.1.xyzw ) mov.sat (16) r40.0<1>:f 0x3F800000:f { Align1, Compr }"}},
        {"float to integer",
         CS(1).Dst(R(40)).Src(R(10)).Neg(0),
         1,
         {"mov (8) r40.0<1>:d -r10.0<8;8,1>:f { Align1 }"}},
        {"unsigned to float",
         CS(4).Dst(R(40)).Src(R(10)),
         1,
         {"mov (8) r40.0<1>:f r10.0<8;8,1>:ud { Align1 }"}},
        {"a select into adjacent message registers: one compressed sel",
         CS(88, 16).FlagSrc(F(1)).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)).MrfDst(10, 11),
         1,
         {"(+f0.1.xyzw ) sel (16) m10.0<1>:f r10.0<8;8,1>:f r20.0<8;8,1>:f { Align1, Compr }"}},
        {"split message registers: two sels, both predicated",
         CS(88, 16).FlagSrc(F(1)).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)).MrfDst(10, 14).Inverse(),
         1,
         {"(-f0.1.xyzw ) sel (8) m10.0<1>:f r10.0<8;8,1>:f r20.0<8;8,1>:f { Align1 }",
          "(-f0.1.xyzw ) sel (8) m14.0<1>:f r11.0<8;8,1>:f r21.0<8;8,1>:f { Align1, SecHalf }"}},
        {"a saturated select of an immediate turns into F",
         CS(80).FlagSrc(F(0)).Dst(R(40)).Src(R(10)).Imm(0x3F000000u).Sat(),
         1,
         {"(+f0.0.xyzw ) sel.sat (8) r40.0<1>:f r10.0<8;8,1>:f 0x3F000000:f { Align1 }"}},
        {"a saturated select of two registers keeps D",
         CS(89).FlagSrc(F(0)).Dst(R(40)).Src(R(10)).Src(R(20)).Sat().SecondHalf(),
         1,
         {"(+f0.0.xyzw ) sel.sat (8) r40.0<1>:d r10.0<8;8,1>:d r20.0<8;8,1>:d { Align1, SecHalf }"}},
        {"a float multiply-add of two immediates: mul into acc0, then the add",
         CS(70, 16).Dst(R(40, 2)).Src(R(10, 2)).Imm(0x40000000u).Imm(0x3F800000u).Sat(),
         1,
         {"mul (16) acc0.0<1>:f r10.0<8;8,1>:f 0x40000000:f { Align1, Compr }",
          "add.sat (16) r40.0<1>:f acc0.0<8;8,1>:f 0x3F800000:f { Align1, Compr }"}},
        {"an integer multiply-add: mul and mach, never predicated or saturated, split halves",
         CS(75, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)).Imm(3u).MrfDst(2, 5).SecondHalf(),
         1,
         {"mul (16) acc0.0<1>:d r10.0<8;8,1>:d 0x00000003:d { Align1, Compr }",
          "mach (16) acc0.0<1>:d r10.0<8;8,1>:d 0x00000003:d { Align1, Compr }",
          "add (8) m2.0<1>:d acc0.0<8;8,1>:d r20.0<8;8,1>:d { Align1 }",
          "add (8) m5.0<1>:d acc1.0<8;8,1>:d r21.0<8;8,1>:d { Align1, SecHalf }"}},
        {"four channels are refused", CS(59, 4).Dst(R(40)).Src(R(10)).Src(R(20)), 2, {}},
        {"76 is not converted", CS(76).Dst(R(40)).Src(R(10)).Src(R(20)).Imm(1u), 2, {}},
        {"78 is not converted", CS(78).Dst(R(40)).Src(R(10)).Src(R(20)).Imm(1u), 2, {}},
    };
    // The expected text shows an immediate as its 32-bit pattern with the type behind it, so both
    // are held to: 2.0f reads 0x40000000:f, -3 reads 0xFFFFFFFD:d, and the pattern 0x3F000000 of
    // the saturated select must come out as :f, since the same bits under an integer type would be
    // clamped as an integer and not as 0.5.
    CheckConversions(f, kCases);
}

TEST(CGen4CSALUConvert, MultiplyAddsAndDotProductsThroughTheAccumulator)
{
    ConversionFixture f(7, ConversionStage::Pixel);
    // The word multiply-add picks the low word of each dword by its region. <8;8,2>:w steps two
    // words per channel, so channel 1 reads word 2, the low half of dword 1. For a replicated
    // component the dword index is doubled instead: component 3 starts at word 6, hence
    // r10.6<0;1,0>:w. Negation stays on the word source.
    const std::vector<Case> kCases = {
        {"a float multiply-add: mul into acc0, then the add; the previous value first",
         CS(82, 16).FlagSrc(F(0)).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)).Src(R(30, 2))
             .PredSrc(R(50, 2)).Sat().Neg(2),
         1,
         {"mov (16) r40.0<1>:f r50.0<8;8,1>:f { Align1, Compr }",
          "mul (16) acc0.0<1>:f r10.0<8;8,1>:f r20.0<8;8,1>:f { Align1, Compr }",
          "(+f0.0.xyzw ) add.sat (16) r40.0<1>:f acc0.0<8;8,1>:f -r30.0<8;8,1>:f { Align1, Compr }"}},
        {"a float multiply-add in the previous value's register: no move",
         CS(82).FlagSrc(F(1)).Dst(R(50)).Src(R(10)).Src(R(20)).Src(R(30)).PredSrc(R(50)),
         1,
         {"mul (8) acc0.0<1>:f r10.0<8;8,1>:f r20.0<8;8,1>:f { Align1 }",
          "(+f0.1.xyzw ) add (8) r50.0<1>:f acc0.0<8;8,1>:f r30.0<8;8,1>:f { Align1 }"}},
        {"a three-component dot product keeps each source's modifiers in pair order",
         CS(86).Dst(R(40)).Src(R(10)).Src(R(20)).Src(R(30)).Src(R(31)).Src(R(32)).Src(R(33))
             .Neg(0).Abs(3).Neg(5),
         1,
         {"mul (8) acc0.0<1>:f -r10.0<8;8,1>:f r20.0<8;8,1>:f { Align1 }",
          "mac (8) acc0.0<1>:f r30.0<8;8,1>:f (abs)r31.0<8;8,1>:f { Align1 }",
          "mac (8) r40.0<1>:f r32.0<8;8,1>:f -r33.0<8;8,1>:f { Align1 }"}},
        {"a predicated dot product: saturate and predicate on the last mac only",
         CS(87, 16).FlagSrc(F(0)).Dst(R(40, 2)).Src(R(10, 2)).Src(R(12, 2)).Src(R(14, 2))
             .Src(R(16, 2)).Src(R(18, 2)).Src(R(20, 2)).Src(R(22, 2)).Src(R(24, 2).Scalar(1))
             .PredSrc(R(40, 2)).Sat(),
         1,
         {"mul (16) acc0.0<1>:f r10.0<8;8,1>:f r12.0<8;8,1>:f { Align1, Compr }",
          "mac (16) acc0.0<1>:f r14.0<8;8,1>:f r16.0<8;8,1>:f { Align1, Compr }",
          "mac (16) acc0.0<1>:f r18.0<8;8,1>:f r20.0<8;8,1>:f { Align1, Compr }",
          "(+f0.0.xyzw ) mac.sat (16) r40.0<1>:f r22.0<8;8,1>:f r24.1<0;1,0>:f { Align1, Compr }"}},
        {"a dot product into split message registers: the chain ends in acc0, two moves",
         CS(87, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(12, 2)).Src(R(14, 2)).Src(R(16, 2))
             .Src(R(18, 2)).Src(R(20, 2)).Src(R(22, 2)).Src(R(24, 2)).MrfDst(20, 22).Sat(),
         1,
         {"mul (16) acc0.0<1>:f r10.0<8;8,1>:f r12.0<8;8,1>:f { Align1, Compr }",
          "mac (16) acc0.0<1>:f r14.0<8;8,1>:f r16.0<8;8,1>:f { Align1, Compr }",
          "mac (16) acc0.0<1>:f r18.0<8;8,1>:f r20.0<8;8,1>:f { Align1, Compr }",
          "mac (16) acc0.0<1>:f r22.0<8;8,1>:f r24.0<8;8,1>:f { Align1, Compr }",
          "mov.sat (8) m20.0<1>:f acc0.0<8;8,1>:f { Align1 }",
          "mov.sat (8) m22.0<1>:f acc1.0<8;8,1>:f { Align1, SecHalf }"}},
        {"a dot product into adjacent message registers: the last mac writes them",
         CS(86, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(12, 2)).Src(R(14, 2)).Src(R(16, 2))
             .Src(R(18, 2)).Src(R(20, 2)).MrfDst(20, 21),
         1,
         {"mul (16) acc0.0<1>:f r10.0<8;8,1>:f r12.0<8;8,1>:f { Align1, Compr }",
          "mac (16) acc0.0<1>:f r14.0<8;8,1>:f r16.0<8;8,1>:f { Align1, Compr }",
          "mac (16) m20.0<1>:f r18.0<8;8,1>:f r20.0<8;8,1>:f { Align1, Compr }"}},
        {"eight channels into a message register in the second half",
         CS(86).Dst(R(40)).Src(R(10)).Src(R(11)).Src(R(12)).Src(R(13)).Src(R(14)).Src(R(15))
             .MrfDst(4).SecondHalf(),
         1,
         {"mul (8) acc0.0<1>:f r10.0<8;8,1>:f r11.0<8;8,1>:f { Align1, SecHalf }",
          "mac (8) acc0.0<1>:f r12.0<8;8,1>:f r13.0<8;8,1>:f { Align1, SecHalf }",
          "mac (8) acc0.0<1>:f r14.0<8;8,1>:f r15.0<8;8,1>:f { Align1, SecHalf }",
          "mov (8) m4.0<1>:f acc0.0<8;8,1>:f { Align1, SecHalf }"}},
        {"an integer multiply-add: mul and mach unpredicated, the add predicated",
         CS(83, 16).FlagSrc(F(0)).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)).Src(R(30, 2))
             .PredSrc(R(40, 2)),
         1,
         {"mul (16) acc0.0<1>:d r10.0<8;8,1>:d r20.0<8;8,1>:d { Align1, Compr }",
          "mach (16) acc0.0<1>:d r10.0<8;8,1>:d r20.0<8;8,1>:d { Align1, Compr }",
          "(+f0.0.xyzw ) add (16) r40.0<1>:d acc0.0<8;8,1>:d r30.0<8;8,1>:d { Align1, Compr }"}},
        {"an unsigned multiply-add, the previous value moved as UD",
         CS(85).FlagSrc(F(0)).Dst(R(40)).Src(R(10)).Src(R(20)).Src(R(30)).PredSrc(R(50)),
         1,
         {"mov (8) r40.0<1>:ud r50.0<8;8,1>:ud { Align1 }",
          "mul (8) acc0.0<1>:ud r10.0<8;8,1>:ud r20.0<8;8,1>:ud { Align1 }",
          "mach (8) acc0.0<1>:ud r10.0<8;8,1>:ud r20.0<8;8,1>:ud { Align1 }",
          "(+f0.0.xyzw ) add (8) r40.0<1>:ud acc0.0<8;8,1>:ud r30.0<8;8,1>:ud { Align1 }"}},
        {"adjacent message registers: one add into m6",
         CS(83, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)).Src(R(30, 2)).MrfDst(6, 7),
         1,
         {"mul (16) acc0.0<1>:d r10.0<8;8,1>:d r20.0<8;8,1>:d { Align1, Compr }",
          "mach (16) acc0.0<1>:d r10.0<8;8,1>:d r20.0<8;8,1>:d { Align1, Compr }",
          "add (16) m6.0<1>:d acc0.0<8;8,1>:d r30.0<8;8,1>:d { Align1, Compr }"}},
        {"split message registers: acc0 and s2, then acc1 and the register after s2",
         CS(83, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)).Src(R(30, 2)).MrfDst(6, 9),
         1,
         {"mul (16) acc0.0<1>:d r10.0<8;8,1>:d r20.0<8;8,1>:d { Align1, Compr }",
          "mach (16) acc0.0<1>:d r10.0<8;8,1>:d r20.0<8;8,1>:d { Align1, Compr }",
          "add (8) m6.0<1>:d acc0.0<8;8,1>:d r30.0<8;8,1>:d { Align1 }",
          "add (8) m9.0<1>:d acc1.0<8;8,1>:d r31.0<8;8,1>:d { Align1, SecHalf }"}},
        {"an immediate addend of 0.5",
         CS(74).Dst(R(40)).Src(R(10)).Src(R(20)).Imm(0.5f).Sat(),
         1,
         {"mul (8) acc0.0<1>:f r10.0<8;8,1>:f r20.0<8;8,1>:f { Align1 }",
          "add.sat (8) r40.0<1>:f acc0.0<8;8,1>:f 0x3F000000:f { Align1 }"}},
        {"the word multiply-add reads the low words of source 0",
         CS(84, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)).Src(R(30, 2)).Neg(0),
         1,
         {"mul (16) acc0.0<1>:d -r10.0<8;8,2>:w r20.0<8;8,1>:d { Align1, Compr }",
          "add (16) r40.0<1>:d acc0.0<8;8,1>:d r30.0<8;8,1>:d { Align1, Compr }"}},
        {"a replicated word: the low word of its dword with the scalar region",
         CS(84).Dst(R(40)).Src(R(10).Scalar(3)).Src(R(20)).Src(R(30)),
         1,
         {"mul (8) acc0.0<1>:d r10.6<0;1,0>:w r20.0<8;8,1>:d { Align1 }",
          "add (8) r40.0<1>:d acc0.0<8;8,1>:d r30.0<8;8,1>:d { Align1 }"}},
    };
    // With split message registers the multiplying part still runs once, compressed, and leaves
    // channels 0 to 7 in acc0 and channels 8 to 15 in acc1. The closing step is then issued per
    // half, so the second one has to read acc1 along with the second register of the addend, r31
    // beside acc1 where the first half has r30 beside acc0.
    CheckConversions(f, kCases);
    // The float multiply-add is the same mul and add on every family: no three-source
    // instruction.
    for (const unsigned int family : {3u, 4u, 6u})
    {
        // Each family gets a fixture of its own, so the lines read back below come from this one
        // conversion.
        ConversionFixture other(family);
        EXPECT_EQ(other.Convert(CS(82).Dst(R(40)).Src(R(10)).Src(R(20)).Src(R(30))), 1u);
        EXPECT_EQ(other.Lines(),
                  (std::vector<std::string>{
                      "mul (8) acc0.0<1>:f r10.0<8;8,1>:f r20.0<8;8,1>:f { Align1 }",
                      "add (8) r40.0<1>:f acc0.0<8;8,1>:f r30.0<8;8,1>:f { Align1 }"}))
            << "family " << family;
    }
    // A predicated multiply-add with an immediate addend has no flag source to take the
    // predicate from.
    CGen4CSALUInstruction* in = nullptr;
    // The fifth argument asks for a predicated instruction. The builder used by the tables is
    // passed over here because the interest is in the bare object: it is predicated, yet it
    // reports no flag sources, and Convert has to notice that before it looks for one.
    ASSERT_EQ(CGen4CSALUInstruction::Create(PLATFORM{10, 7, 7}, GEN4_CSIL_OPCODE_FMAD_RI, 8, 1, true,
                                            in),
              1u);
    EXPECT_EQ(in->GetNumFlagSources(), 0u);
    // The stream still holds the table's last code, so it is restarted first; otherwise a count of
    // zero could not show that the refused conversion appended nothing.
    f.Restart();
    EXPECT_EQ(in->Convert(f.Target()), 2u);
    EXPECT_EQ(f.Count(), 0u);
    // Create hands back a plain pointer, not one of the counted references used elsewhere in the
    // tests, so the instruction has to be deleted by hand.
    CGen4CSALUInstruction::Delete(in);
}

// The full multiply leaves its low half in acc0 until the last mov fetches it, and the mach
// between writes the high half to destination 0. In the predicated form both previous-value copies
// come before the mul, as they write the same registers that the mach and the mov then overwrite
// in the enabled channels.
TEST(CGen4CSALUConvert, FullMultiplyRoundingsGradientsAndConversions)
{
    ConversionFixture f(7, ConversionStage::Pixel);
    // The region <4;4,0> gives one element to a whole row of four channels, which is how a 2x2
    // block shares its difference. With 1.5, -2.25, 3.0 and -0.5 in channels 0 to 3, the x form
    // gives all four -2.25 - 1.5 = -3.75 and the y form 1.5 - 3.0 = -1.5. A negated source swaps
    // the signs of the two operands, while an absolute one puts (abs) on both.
    const std::vector<Case> kCases = {
        {"a full multiply takes its width from the destinations, not the execution size",
         CS(63, 8).Dst(R(40, 2)).Dst(R(42, 2)).Src(R(10, 2)).Src(R(20, 2)).Sat(0).Sat(1),
         1,
         {"mul (16) acc0.0<1>:d r10.0<8;8,1>:d r20.0<8;8,1>:d { Align1, Compr }",
          "mach.sat (16) r40.0<1>:d r10.0<8;8,1>:d r20.0<8;8,1>:d { Align1, Compr }",
          "mov.sat (16) r42.0<1>:d acc0.0<8;8,1>:d { Align1, Compr }"}},
        {"a predicated full multiply in place: three predicated instructions",
         CS(64).FlagSrc(F(1)).Dst(R(40)).Dst(R(42)).Src(R(10)).Src(R(20)).PredSrc(R(40))
             .PredSrc(R(42)).Inverse(),
         1,
         {"(-f0.1.xyzw ) mul (8) acc0.0<1>:ud r10.0<8;8,1>:ud r20.0<8;8,1>:ud { Align1 }",
          "(-f0.1.xyzw ) mach (8) r40.0<1>:ud r10.0<8;8,1>:ud r20.0<8;8,1>:ud { Align1 }",
          "(-f0.1.xyzw ) mov (8) r42.0<1>:ud acc0.0<8;8,1>:ud { Align1 }"}},
        {"a predicated full multiply elsewhere: one previous-value copy per destination",
         CS(63).FlagSrc(F(0)).Dst(R(40)).Dst(R(42)).Src(R(10)).Src(R(20)).PredSrc(R(50))
             .PredSrc(R(51)),
         1,
         {"mov (8) r40.0<1>:d r50.0<8;8,1>:d { Align1 }",
          "mov (8) r42.0<1>:d r51.0<8;8,1>:d { Align1 }",
          "(+f0.0.xyzw ) mul (8) acc0.0<1>:d r10.0<8;8,1>:d r20.0<8;8,1>:d { Align1 }",
          "(+f0.0.xyzw ) mach (8) r40.0<1>:d r10.0<8;8,1>:d r20.0<8;8,1>:d { Align1 }",
          "(+f0.0.xyzw ) mov (8) r42.0<1>:d acc0.0<8;8,1>:d { Align1 }"}},
        {"rnde into flag 1 under the round-increment condition",
         CS(12).FlagDst(F(1)).Dst(R(40)).Src(R(10)).Neg(0).Sat(),
         1,
         {"rnde.r.f0.1 .sat (8) r40.0<1>:f -r10.0<8;8,1>:f { Align1 }"}},
        {"rndu into flag 0",
         CS(14, 16).FlagDst(F(0)).Dst(R(40, 2)).Src(R(10, 2)),
         1,
         {"rndu.r.f0.0 (16) r40.0<1>:f r10.0<8;8,1>:f { Align1, Compr }"}},
        {"rndz split over m2 and m4: both halves carry the condition and the flag",
         CS(15, 16).FlagDst(F(1)).Dst(R(40, 2)).Src(R(10, 2)).MrfDst(2, 4),
         1,
         {"rndz.r.f0.1 (8) m2.0<1>:f r10.0<8;8,1>:f { Align1 }",
          "rndz.r.f0.1 (8) m4.0<1>:f r11.0<8;8,1>:f { Align1, SecHalf }"}},
        {"a predicated rounding cannot carry both flags",
         CS(12).FlagSrc(F(0)).FlagDst(F(1)).Dst(R(40)).Src(R(10)).Src(R(40)), 2, {}},
        {"the difference along x: channel 1 less channel 0",
         CS(21, 16).Dst(R(40, 2)).Src(R(10, 2)),
         1,
         {"add (16) r40.0<1>:f r10.1<4;4,0>:f -r10.0<4;4,0>:f { Align1, Compr }"}},
        {"along x, negated and absolute",
         CS(21).Dst(R(40)).Src(R(10)).Neg(0).Abs(0),
         1,
         {"add (8) r40.0<1>:f -(abs)r10.1<4;4,0>:f (abs)r10.0<4;4,0>:f { Align1 }"}},
        {"along y: channel 0 less channel 2, predicated, the previous value first",
         CS(22).FlagSrc(F(0)).Dst(R(40)).Src(R(10)).PredSrc(R(50)),
         1,
         {"mov (8) r40.0<1>:f r50.0<8;8,1>:f { Align1 }",
          "(+f0.0.xyzw ) add (8) r40.0<1>:f -r10.2<4;4,0>:f r10.0<4;4,0>:f { Align1 }"}},
        {"along y, negated, split over m2 and m4",
         CS(22, 16).Dst(R(40, 2)).Src(R(10, 2)).Neg(0).MrfDst(2, 4),
         1,
         {"add (8) m2.0<1>:f r10.2<4;4,0>:f -r10.0<4;4,0>:f { Align1 }",
          "add (8) m4.0<1>:f r11.2<4;4,0>:f -r11.0<4;4,0>:f { Align1, SecHalf }"}},
        {"a replicated scalar has no difference",
         CS(21, 16).Dst(R(40, 2)).Src(R(10, 2).Scalar(3)),
         1,
         {"add (16) r40.0<1>:f r10.3<0;1,0>:f -r10.3<0;1,0>:f { Align1, Compr }"}},
        {"float to unsigned at sixteen channels, saturated",
         CS(3, 16).Dst(R(40, 2)).Src(R(10, 2)).Sat(),
         1,
         {"mov.sat (16) r40.0<1>:ud r10.0<8;8,1>:f { Align1, Compr }"}},
        {"integer to float into adjacent message registers",
         CS(2, 16).Dst(R(40, 2)).Src(R(10, 2)).MrfDst(2, 3),
         1,
         {"mov (16) m2.0<1>:f r10.0<8;8,1>:d { Align1, Compr }"}},
        {"integer to float split over m2 and m4",
         CS(2, 16).Dst(R(40, 2)).Src(R(10, 2)).MrfDst(2, 4),
         1,
         {"mov (8) m2.0<1>:f r10.0<8;8,1>:d { Align1 }",
          "mov (8) m4.0<1>:f r11.0<8;8,1>:d { Align1, SecHalf }"}},
    };
    // The .r condition of the roundings records in the destination flag which channels still need
    // an increment, so in a split write each half has to carry it: a second half without it would
    // leave channels 8 to 15 with old flag bits. The row with both a predicate on f0 and a result
    // in f1 is refused with 2, not converted halfway.
    CheckConversions(f, kCases);
}

TEST(CGen4CSALUConvert, GuardsBeforeAnythingIsEmitted)
{
    // A predicated immediate form has no flag source to take the predicate from.
    ConversionFixture f(7, ConversionStage::Pixel);
    // This object is made directly because the builder describes complete instructions, while the
    // point here is a predicate without the flag source that ought to supply it.
    CGen4CSALUInstruction* in = nullptr;
    ASSERT_EQ(CGen4CSALUInstruction::Create(PLATFORM{10, 7, 7}, GEN4_CSIL_OPCODE_FADD_I, 8, 1, true,
                                            in),
              1u);
    // The destination, the register source and the immediate are all filled in, so the flag source
    // is the one operand the instruction lacks when it is converted.
    in->SetRegDestination(0, 0, 40);
    in->SetRegSource(0, 0, 10);
    in->SetImmSourceValue(0, 1u);
    EXPECT_EQ(in->Convert(f.Target()), 2u);
    EXPECT_EQ(f.Count(), 0u);
    // A context without a stream.
    CGen4CSALUInstruction::Delete(in);
    // The same instruction shape converts to one line elsewhere in these tests, so the missing
    // stream accounts for the 2 that follows.
    lirtest::Ref<CGen4LIRInstruction> add =
        f.Make(CS(GEN4_CSIL_OPCODE_FADD).Dst(R(40)).Src(R(10)).Src(R(20)));
    f.Target().SetStream(nullptr);
    EXPECT_EQ(add->Convert(f.Target()), 2u);
    // The fixture's own stream goes back into its context before anything is counted, and the same
    // stream is lent to the bare contexts below.
    f.Target().SetStream(f.stream);
    EXPECT_EQ(f.Count(), 0u);
    // Contexts that never made their encoders: a family-7 one, and one of families 8 and 9,
    // for which no Align1 encoder exists, each with a stream to append to.
    gfxtest::FakeGhalInterface wa;
    // The capabilities stay those of family 7 while the family changes, so the three contexts
    // differ only in the family they report. The interface object is declared outside the loop
    // because the contexts are built on its global data and have to be gone before it is.
    for (const unsigned int family : {7u, 8u, 9u})
    {
        SCOPED_TRACE("family " + std::to_string(family));
        gfxtest::CTestConversionContext bare(wa.GlobalData(), gfxtest::KernelFamily(family),
                                             gfxtest::KernelCapsOf(7));
        // The context is acquired and given a stream, but no encoder is made for it, as the null
        // pointer checked next confirms. A converter that tested the stream alone would go on to
        // use that null encoder.
        bare.Acquire();
        bare.SetStream(f.stream);
        EXPECT_EQ(bare.Align1Encoder(), nullptr);
        // The four forms stand for differently built sequences: a single two-source instruction,
        // the full multiply with two destinations, the mul and mac chain of a dot product, and a
        // rounding that writes a flag. Each has to make the encoder check for itself or through a
        // shared path before its first append.
        const lirtest::Ins forms[] = {
            CS(GEN4_CSIL_OPCODE_FADD).Dst(R(40)).Src(R(10)).Src(R(20)),
            CS(63).Dst(R(40)).Dst(R(42)).Src(R(10)).Src(R(20)),
            CS(87).Dst(R(40)).Src(R(10)).Src(R(11)).Src(R(12)).Src(R(13)).Src(R(14)).Src(R(15))
                .Src(R(16)).Src(R(17)),
            CS(12).FlagDst(F(0)).Dst(R(40)).Src(R(10)),
        };
        for (const lirtest::Ins& d : forms)
        {
            lirtest::Ref<CGen4LIRInstruction> in = f.Make(d);
            EXPECT_EQ(in->Convert(bare), 2u) << "opcode " << d.opcode;
        }
        // The borrowed stream is taken back before the context leaves scope at the end of the
        // iteration; it belongs to the fixture and is read again after the loop.
        bare.SetStream(nullptr);
    }
    // A usable stream was in place during all twelve conversions, so an append made ahead of the
    // encoder check would have shown up in this count.
    EXPECT_EQ(f.Count(), 0u);
}

// A sequence that fails in the middle has to return the append's error at once. Going on after a
// failed step would leave code with a hole in it, such as an add reading an accumulator that no
// mul has written.
TEST(CGen4CSALUConvert, SequencesStopAtTheFailingAppend)
{
    // Each form with the number of instructions it emits.
    const std::vector<std::pair<lirtest::Ins, unsigned int>> kForms = {
        {CS(59, 16).FlagSrc(F(0)).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)).PredSrc(R(50, 2)), 2},
        {CS(29, 16).Dst(R(40, 2)).Src(R(10, 2)).Imm(2.0f).MrfDst(4, 7), 2},
        {CS(0).FlagSrc(F(1)).Dst(R(40)).Imm(3u).PredSrc(R(50)), 2},
        {CS(87, 16).FlagSrc(F(0)).Dst(R(40, 2)).Src(R(10, 2)).Src(R(12, 2)).Src(R(14, 2))
             .Src(R(16, 2)).Src(R(18, 2)).Src(R(20, 2)).Src(R(22, 2)).Src(R(24, 2))
             .PredSrc(R(50, 2)),
         5},
        {CS(86, 16).Dst(R(40, 2)).Src(R(10, 2)).Src(R(12, 2)).Src(R(14, 2)).Src(R(16, 2))
             .Src(R(18, 2)).Src(R(20, 2)).MrfDst(2, 5),
         5},
        {CS(83, 16).FlagSrc(F(0)).Dst(R(40, 2)).Src(R(10, 2)).Src(R(20, 2)).Src(R(30, 2))
             .PredSrc(R(50, 2)),
         4},
        {CS(63).FlagSrc(F(0)).Dst(R(40)).Dst(R(42)).Src(R(10)).Src(R(20)).PredSrc(R(50))
             .PredSrc(R(52)),
         5},
        {CS(15, 16).FlagDst(F(1)).Dst(R(40, 2)).Src(R(10, 2)).MrfDst(2, 4), 2},
        {CS(22).FlagSrc(F(0)).Dst(R(40)).Src(R(10)).PredSrc(R(50)), 2},
    };
    for (const auto& form : kForms)
    {
        // k picks which append of the sequence is the one that has to allocate, from the first to
        // the last, so each possible stopping point is visited once.
        for (unsigned int k = 1; k <= form.second; ++k)
        {
            const std::string what =
                "opcode " + std::to_string(form.first.opcode) + " append " + std::to_string(k);
            // The body is run again for one failing allocation after another, so everything it
            // touches is built inside it. A failed run leaves a full stream behind, and a fixture
            // shared between runs would start the next one from there.
            gfxtest::ForEachAllocationFailure(
                [&](gfxtest::AllocFailurePoint& p)
                {
                    ConversionFixture f;
                    // The stream has to grow when it already holds 256 instructions. Prefilling
                    // 256 - (k - 1) leaves room for k - 1 appends: for k = 3 it starts at 254, the
                    // appends bring it to 255 and 256, and the third is the one that needs memory.
                    f.Prefill(256 - (k - 1));
                    lirtest::Ref<CGen4LIRInstruction> in = f.Make(form.first);
                    // Arming comes after the prefill and after the instruction is made, so the
                    // allocations of the setup are not among those that fail and the failure falls
                    // inside Convert.
                    p.Arm();
                    const RETVAL result = in->Convert(*f.context);
                    // A true answer from Disarm means that the armed failure was hit. The
                    // conversion then has to report 8 with exactly the k - 1 appends that fitted,
                    // hence a total of 256 whatever k is: nothing is rolled back and nothing is
                    // added after the failure.
                    if (p.Disarm())
                    {
                        EXPECT_EQ(result, 8u) << what;
                        EXPECT_EQ(f.Count(), 256u) << what;
                    }
                    else
                    {
                        // When no failure was hit the whole sequence is present. The
                        // five-instruction dot product with k = 3 starts at 254 and ends at 259,
                        // past the point where the stream grew.
                        EXPECT_EQ(result, 1u) << what;
                        EXPECT_EQ(f.Count(), 256 - (k - 1) + form.second) << what;
                    }
                });
        }
    }
}

namespace
{
// Results are compared as bit patterns, so +0 and -0 count as different and a NaN can equal
// itself. The copy through memcpy is the defined way to read a float's bits in C++, where a
// pointer cast would break the aliasing rules. As an example, 1.5f gives 0x3FC00000.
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

// Sixteen channels of inputs (the eight-channel runs read the first eight).
const float kA[16] = {1.5f, -2.25f, 3.0f,  -0.5f, 1e30f, -7.75f, 0.3f,  2.5f,
                      -1.0f, 0.125f, 9.75f, 100.0f, -3.5f, 0.5f,  -0.1f, 7.0f};
// The pairs are chosen by channel. Channel 4 multiplies 1e30 by 1e10, and 1e40 is past the range
// of a float, so the product becomes infinity. Channel 0 adds up to 2.0, which saturation cuts to
// 1.0, while channel 3 gives -0.25, which it raises to 0.
const float kB[16] = {0.5f, 4.0f,  -3.0f, 0.25f, 1e10f, 2.0f, -0.7f, -2.5f,
                      8.0f, -0.5f, 1.25f, -6.0f, 0.0f,  3.0f, 2.0f,  -1.5f};
const int32_t kIA[16] = {0x7FFFFFFF, -5, 123456789, INT32_MIN, 65537, 3, -1, 1000,
                         7, -77, 1 << 30, 12, -123456, 5, 0, 31};
// Against the other operand these reach the edges of 32 bits. Channel 0 adds 1 to 0x7FFFFFFF and
// wraps. Channel 4 multiplies 65537 by 65535 to 2^32 - 1, the largest product with an empty high
// half. Used as shift counts, 33 and 35 are beyond 31 and act as 1 and 3, and -1 acts as 31.
const int32_t kIB[16] = {1, 7, 987654321, -1, 65535, 31, 33, -1000,
                         2, 3, 4, 5, -6, 35, 1, 0};
// The third source, r30 (r30-r31), of the multiply-adds and dot products.
const float kC[16] = {0.75f, -1.0f, 6.5f, 2.0f, 0.5f, -0.25f, 3.0f, -8.0f,
                      0.0f, 1.5f, -2.0f, 4.5f, 10.0f, -0.125f, 5.0f, 1.0f};
// The addends include INT32_MAX and both signs, so the sums of the integer multiply-adds carry
// past 32 bits in some channels and have to wrap.
const int32_t kIC[16] = {3, -4, 5, INT32_MAX, -1, 0, 77, 1 << 20,
                         -9, 11, -13, 15, 100000, -7, 2, 1};
// The low byte 0x6D enables channels 0, 2, 3, 5 and 6, the high byte 0xA5 channels 8, 10, 13 and
// 15. Each half has enabled and disabled channels, and the two patterns differ, so a second half
// that used the flag bits of the first would give wrong results.
const uint32_t kFlag = 0xA56D; // the channels whose predicate is true

// Gives the raw bits that r30 and r31 are loaded with, so that the register setup and the expected
// integer sums draw on the same numbers.
uint32_t Third(bool floats, unsigned int c)
{
    return floats ? B(kC[c]) : uint32_t(kIC[c]);
}
float Fc(unsigned int c)
{
    return kC[c];
}
// The top-left channel of channel c's 2x2 block.
unsigned int Block(unsigned int c)
{
    // Clearing the two low bits gives the first channel of the group of four: channel 6 gives 4,
    // so its x difference is taken between channels 5 and 4 and its y difference between 4 and 6.
    return c & ~3u;
}

struct SCSMeaning
{
    const char* what;
    // Chooses which input tables fill the registers. It follows the sources, not the result: float
    // to integer takes floats though it yields an integer, and integer to float takes integers.
    bool floats;
    // The instruction at n channels: destination r40, sources r10 and r20 (two registers
    // each at sixteen channels).
    std::function<lirtest::Ins(unsigned int n)> make;
    // Receives the whole arrays, not just the two values of channel c, because differences read
    // other channels of the block and a replicated scalar reads one fixed channel for all of them.
    // It returns the bits expected in the destination.
    std::function<uint32_t(const uint32_t* a, const uint32_t* b, unsigned int c)> value;
};

// Pairs each instruction with plain C++ that computes the same thing, so that the emitted code is
// checked by its effect and not by its text. The same table serves the runs in all destination
// forms and the comparison of reduced with sixteen-channel instructions.
std::vector<SCSMeaning> CSCases()
{
    // The outer lambda fixes the opcode and the inner one, kept in the table, fixes the width
    // later. The opcode is captured by value because the inner lambda outlives the call that made
    // it. Dividing the channels by 8 gives the registers per operand: 1 for eight channels, 2 for
    // sixteen.
    const auto two = [](unsigned int op)
    {
        return [op](unsigned int n)
        {
            const unsigned int s = n / 8;
            return CS(op, n).Dst(R(40, s)).Src(R(10, s)).Src(R(20, s));
        };
    };
    const auto one = [](unsigned int op)
    {
        return [op](unsigned int n)
        {
            const unsigned int s = n / 8;
            return CS(op, n).Dst(R(40, s)).Src(R(10, s));
        };
    };
    // The immediate is handed over as raw bits, so float callers pass the pattern of their value,
    // as in B(-1.5f), and signed callers the two's complement, as in uint32_t(-9).
    const auto withImm = [](unsigned int op, uint32_t imm)
    {
        return [op, imm](unsigned int n)
        {
            const unsigned int s = n / 8;
            return CS(op, n).Dst(R(40, s)).Src(R(10, s)).Imm(imm);
        };
    };
    const auto three = [](unsigned int op)
    {
        return [op](unsigned int n)
        {
            const unsigned int s = n / 8;
            return CS(op, n).Dst(R(40, s)).Src(R(10, s)).Src(R(20, s)).Src(R(30, s));
        };
    };
    typedef const uint32_t* P;
    return {
        {"float multiply-add of three registers", true, three(82),
         [](P a, P b, unsigned int c)
         {
             // The product is rounded to a float of its own before the addition, as the separate
             // mul and add do. A fused operation would round once and could differ in the last
             // bit, which the bitwise comparison would report.
             const float product = Fl(a[c]) * Fl(b[c]);
             return B(product + Fc(c));
         }},
        // The integer multiply-adds: the mach leaves the product's low half in acc0, as
        // above, so they too compute a * b + c modulo 2^32.
        {"signed multiply-add of three registers", false, three(83),
         [](P a, P b, unsigned int c) { return a[c] * b[c] + Third(false, c); }},
        {"unsigned multiply-add of three registers", false, three(85),
         [](P a, P b, unsigned int c) { return a[c] * b[c] + Third(false, c); }},
        {"multiply-add of the low word of source 0", false, three(84),
         [](P a, P b, unsigned int c)
         {
             // Only the low 16 bits of the source count, and they are sign-extended. In channel 4
             // the source 65537 is 0x00010001, so its word is 1 and the result is 1 * 65535 + (-1)
             // = 65534, where the full multiply-add would give a quite different value.
             const int32_t word = static_cast<int16_t>(a[c] & 0xFFFFu);
             return uint32_t(word) * b[c] + Third(false, c);
         }},
        {"float multiply-add of an immediate addend", true,
         [](unsigned int n)
         {
             const unsigned int s = n / 8;
             // In opcode 74 the two registers are multiplied and the immediate is the addend; in
             // opcode 73 further down the immediate is the multiplier and the second register the
             // addend.
             return CS(74, n).Dst(R(40, s)).Src(R(10, s)).Src(R(20, s)).Imm(B(0.75f));
         },
         [](P a, P b, unsigned int c)
         {
             const float product = Fl(a[c]) * Fl(b[c]);
             return B(product + 0.75f);
         }},
        {"three-component dot product with modifiers and a replicated scalar", true,
         [](unsigned int n)
         {
             const unsigned int s = n / 8;
             // The modifiers are given by source index, so Neg(3) falls on the second r10 and
             // Abs(4) on the second r20, both in later pairs. This catches a converter that loses
             // track of the index as it moves from one pair to the next.
             return CS(86, n)
                 .Dst(R(40, s))
                 .Src(R(10, s))
                 .Src(R(20, s))
                 .Src(R(30, s))
                 .Src(R(10, s))
                 .Src(R(20, s))
                 .Src(R(30, s).Scalar(6))
                 .Neg(3)
                 .Abs(4);
         },
         [](P a, P b, unsigned int c)
         {
             // The sum is built in the order of the mul and the two macs, because float addition
             // is not associative and another order could round differently. For channel 0: 1.5 *
             // 0.5 = 0.75, then 0.75 * -1.5 brings it to -0.375, and |0.5| * 3.0, with the
             // replicated component 6 of r30, to 1.125.
             float sum = Fl(a[c]) * Fl(b[c]);
             const float p1 = Fc(c) * -Fl(a[c]);
             sum = sum + p1;
             const float p2 = std::fabs(Fl(b[c])) * Fc(6);
             sum = sum + p2;
             return B(sum);
         }},
        {"four-component dot product", true,
         [](unsigned int n)
         {
             const unsigned int s = n / 8;
             return CS(87, n)
                 .Dst(R(40, s))
                 .Src(R(10, s))
                 .Src(R(20, s))
                 .Src(R(30, s))
                 .Src(R(20, s))
                 .Src(R(10, s))
                 .Src(R(30, s))
                 .Src(R(20, s))
                 .Src(R(20, s));
         },
         [](P a, P b, unsigned int c)
         {
             // Here again the order follows the accumulator. For channel 0 with 1.5, 0.5 and 0.75
             // the four products are 0.75, 0.375, 1.125 and 0.25, and the sum is 2.5.
             float sum = Fl(a[c]) * Fl(b[c]);
             const float p1 = Fc(c) * Fl(b[c]);
             sum = sum + p1;
             const float p2 = Fl(a[c]) * Fc(c);
             sum = sum + p2;
             const float p3 = Fl(b[c]) * Fl(b[c]);
             return B(sum + p3);
         }},
        {"difference along x", true, one(21),
         [](P a, P, unsigned int c) { return B(Fl(a[Block(c) + 1]) - Fl(a[Block(c)])); }},
        {"difference along y", true, one(22),
         [](P a, P, unsigned int c) { return B(Fl(a[Block(c)]) - Fl(a[Block(c) + 2])); }},
        {"difference along x of a negated source", true,
         [](unsigned int n)
         {
             const unsigned int s = n / 8;
             // Negating the source turns the x difference around, so the expected value is channel
             // 0 less channel 1 of the block: 1.5 - (-2.25) = 3.75 for the first block.
             return CS(21, n).Dst(R(40, s)).Src(R(10, s)).Neg(0);
         },
         [](P a, P, unsigned int c) { return B(Fl(a[Block(c)]) - Fl(a[Block(c) + 1])); }},
        {"difference along y of an absolute source", true,
         [](unsigned int n)
         {
             const unsigned int s = n / 8;
             // The absolute value applies to each operand before the subtraction, not to the
             // difference, so a result may still be negative: |1.5| - |3.0| = -1.5 in the first
             // block.
             return CS(22, n).Dst(R(40, s)).Src(R(10, s)).Abs(0);
         },
         [](P a, P, unsigned int c)
         { return B(std::fabs(Fl(a[Block(c)])) - std::fabs(Fl(a[Block(c) + 2]))); }},
        {"float add", true, two(59), [](P a, P b, unsigned int c) { return B(Fl(a[c]) + Fl(b[c])); }},
        {"float multiply, negated and absolute sources", true,
         [](unsigned int n)
         {
             const unsigned int s = n / 8;
             return CS(60, n).Dst(R(40, s)).Src(R(10, s)).Src(R(20, s)).Neg(0).Abs(1);
         },
         [](P a, P b, unsigned int c) { return B(-Fl(a[c]) * std::fabs(Fl(b[c]))); }},
        {"float add, saturated", true,
         [](unsigned int n)
         {
             const unsigned int s = n / 8;
             // Saturation of a float result clamps it to the range from 0 to 1: the 2.0 of channel
             // 0 becomes 1.0 and the -0.25 of channel 3 becomes 0.
             return CS(59, n).Dst(R(40, s)).Src(R(10, s)).Src(R(20, s)).Sat();
         },
         [](P a, P b, unsigned int c)
         { return B(std::fmin(std::fmax(Fl(a[c]) + Fl(b[c]), 0.0f), 1.0f)); }},
        {"a replicated scalar of component 5", true,
         [](unsigned int n)
         {
             const unsigned int s = n / 8;
             // Component 5 of r20 holds 2.0, and every channel adds it. At sixteen channels the
             // upper half also has to read r20.5; stepping on to r21.5 would pick up 3.0 instead.
             return CS(59, n).Dst(R(40, s)).Src(R(10, s)).Src(R(20, s).Scalar(5));
         },
         [](P a, P b, unsigned int c) { return B(Fl(a[c]) + Fl(b[5])); }},
        {"integer add wraps", false, two(62), [](P a, P b, unsigned int c) { return a[c] + b[c]; }},
        {"and", false, two(53), [](P a, P b, unsigned int c) { return a[c] & b[c]; }},
        {"or", false, two(54), [](P a, P b, unsigned int c) { return a[c] | b[c]; }},
        {"xor", false, two(58), [](P a, P b, unsigned int c) { return a[c] ^ b[c]; }},
        {"shift left", false, two(56), [](P a, P b, unsigned int c) { return a[c] << (b[c] & 31); }},
        {"logical shift right", false, two(57),
         [](P a, P b, unsigned int c) { return a[c] >> (b[c] & 31); }},
        {"arithmetic shift right", false, two(55),
         [](P a, P b, unsigned int c)
         { return static_cast<uint32_t>(static_cast<int32_t>(a[c]) >> (b[c] & 31)); }},
        {"not", false, one(23), [](P a, P, unsigned int c) { return ~a[c]; }},
        {"integer move", false, one(5), [](P a, P, unsigned int c) { return a[c]; }},
        {"fraction", true, one(9),
         [](P a, P, unsigned int c) { return B(Fl(a[c]) - std::floor(Fl(a[c]))); }},
        {"round down", true, one(13), [](P a, P, unsigned int c) { return B(std::floor(Fl(a[c]))); }},
        {"float to integer, toward zero, clamped", true, one(1),
         [](P a, P, unsigned int c)
         {
             // 1e30 in channel 4 does not fit an int32_t, and converting it in C++ would be
             // undefined, so the clamped value is given outright. No lower bound is tested because
             // the smallest input is -7.75, which truncates to -7.
             const float v = Fl(a[c]);
             return uint32_t(v >= 2147483648.0f ? INT32_MAX : int32_t(v));
         }},
        {"integer to float", false, one(2),
         [](P a, P, unsigned int c) { return B(float(static_cast<int32_t>(a[c]))); }},
        {"unsigned to float", false, one(4), [](P a, P, unsigned int c) { return B(float(a[c])); }},
        {"float to unsigned, clamped at zero", true, one(3),
         [](P a, P, unsigned int c)
         {
             // Both ends need care, since C++ leaves the conversion of an out-of-range value to an
             // unsigned type undefined: -2.25 in channel 1 has to give 0 and 1e30 in channel 4 has
             // to give 0xFFFFFFFF. What lies between is truncated, as 2.5 to 2.
             const float v = Fl(a[c]);
             return v <= 0.0f ? 0u : v >= 4294967296.0f ? 0xFFFFFFFFu : uint32_t(v);
         }},
        {"add of a float immediate", true, withImm(28, B(-1.5f)),
         [](P a, P, unsigned int c) { return B(Fl(a[c]) + -1.5f); }},
        {"multiply by a float immediate", true, withImm(29, B(3.0f)),
         [](P a, P, unsigned int c) { return B(Fl(a[c]) * 3.0f); }},
        {"and, or, xor with immediates", false, withImm(34, 0xF0F0F0F0u),
         [](P a, P, unsigned int c) { return a[c] ^ 0xF0F0F0F0u; }},
        {"signed add of an immediate", false, withImm(35, uint32_t(-9)),
         [](P a, P, unsigned int c) { return a[c] - 9u; }},
        {"signed multiply by an immediate wraps", false, withImm(36, uint32_t(-3)),
         [](P a, P, unsigned int c) { return a[c] * uint32_t(-3); }},
        {"unsigned multiply by an immediate wraps", false, withImm(37, 0x10001u),
         [](P a, P, unsigned int c) { return a[c] * 0x10001u; }},
        {"move of an immediate", false,
         [](unsigned int n) { return CS(0, n).Dst(R(40, n / 8)).Imm(0x12345678u); },
         [](P, P, unsigned int) { return 0x12345678u; }},
        {"float multiply-add of two immediates", true,
         [](unsigned int n)
         {
             const unsigned int s = n / 8;
             // The first immediate is the multiplier and the second the addend: channel 0 gives
             // 1.5 * 2.0 - 0.5 = 2.5. Swapped, they would give 1.5 * -0.5 + 2.0 = 1.25.
             return CS(70, n).Dst(R(40, s)).Src(R(10, s)).Imm(B(2.0f)).Imm(B(-0.5f));
         },
         [](P a, P, unsigned int c) { return B(Fl(a[c]) * 2.0f + -0.5f); }},
        // Under the interpreter's mach (high half to its destination, low half kept in the
        // accumulator, the accumulator written last) acc0 ends with the product's low half, so
        // the sequence computes a * imm + c modulo 2^32.
        {"signed multiply-add of two immediates", false,
         [](unsigned int n)
         {
             const unsigned int s = n / 8;
             // Unsigned arithmetic makes the wrap defined in C++, and it gives the same low 32
             // bits as signed arithmetic would. Channel 1 is -5 * -7 + 1000 = 1035.
             return CS(71, n).Dst(R(40, s)).Src(R(10, s)).Imm(uint32_t(-7)).Imm(1000u);
         },
         [](P a, P, unsigned int c) { return a[c] * uint32_t(-7) + 1000u; }},
        {"unsigned multiply-add of an immediate and a register", false,
         [](unsigned int n)
         {
             const unsigned int s = n / 8;
             // The multiplier needs more than 16 bits, so a converter that kept only its low word
             // would be noticed. Channel 5 gives 3 * 65539 + 31 = 196648.
             return CS(77, n).Dst(R(40, s)).Src(R(10, s)).Src(R(20, s)).Imm(0x10003u);
         },
         [](P a, P b, unsigned int c) { return a[c] * 0x10003u + b[c]; }},
        {"float multiply-add of an immediate and a register", true,
         [](unsigned int n)
         {
             const unsigned int s = n / 8;
             return CS(73, n).Dst(R(40, s)).Src(R(10, s)).Src(R(20, s)).Imm(B(-3.0f));
         },
         [](P a, P b, unsigned int c) { return B(Fl(a[c]) * -3.0f + Fl(b[c])); }},
        {"float select", true,
         [](unsigned int n)
         {
             const unsigned int s = n / 8;
             // A select chooses between its sources with the flag instead of suppressing a write,
             // so it brings its own flag source and each channel is written whatever its bit says.
             return CS(88, n).FlagSrc(F(0)).Dst(R(40, s)).Src(R(10, s)).Src(R(20, s));
         },
         [](P a, P b, unsigned int c) { return ((kFlag >> c) & 1) != 0 ? a[c] : b[c]; }},
        {"unsigned select of an immediate, inverted", false,
         [](unsigned int n)
         {
             const unsigned int s = n / 8;
             // Under the inverted predicate the register is taken where the bit is clear: channel
             // 0 has its bit set and gets the immediate 77, channel 1 has it clear and gets its
             // own source.
             return CS(81, n).FlagSrc(F(0)).Dst(R(40, s)).Src(R(10, s)).Imm(77u).Inverse();
         },
         [](P a, P, unsigned int c) { return ((kFlag >> c) & 1) == 0 ? a[c] : 77u; }},
    };
}

// Where the result goes.
enum class Form
{
    // The failure traces print a form as its number, starting from 0 here.
    Grf,
    Predicated, // general registers, on f0.0, the previous value in r50
    // Uses m2 and m3, which allows one compressed write at sixteen channels.
    MrfAdjacent,
    // Uses m2 and m5, so a sixteen-channel result has to be written in two halves.
    MrfSplit,
};
} // namespace

// Runs each table entry at both widths and in the destination forms that suit it, executes the
// emitted code on the interpreter and compares channel by channel. The flow is the same for each:
// describe, convert, load registers and flag, run, read back from where the form put the result.
TEST(CGen4CSALUConvert, WhatTheConversionsCompute)
{
    const Form kForms[] = {Form::Grf, Form::Predicated, Form::MrfAdjacent, Form::MrfSplit};
    for (const unsigned int n : {8u, 16u})
    {
        for (const Form form : kForms)
        {
            for (const SCSMeaning& m : CSCases())
            {
                SCOPED_TRACE(std::string(m.what) + " at " + std::to_string(n) + " channels, form " +
                             std::to_string(static_cast<int>(form)));
                ConversionFixture f(7, ConversionStage::Pixel);
                lirtest::Ins d = m.make(n);
                const unsigned int s = n / 8;
                const bool predicated = form == Form::Predicated;
                if (predicated)
                {
                    // The predicated form needs a place for one more flag source. The opcodes
                    // listed are the register-and-immediate operations, to which this test gives
                    // no predicate; the last condition finds the selects by the flag they already
                    // carry. These entries still run in the other three forms.
                    if (d.opcode == 28 || d.opcode == 29 || (d.opcode >= 32 && d.opcode <= 37) ||
                        (d.opcode >= 70 && d.opcode <= 78) || !d.flagSources.empty())
                    {
                        continue; // the immediate forms have no flag source, the selects theirs
                    }
                    // The previous value comes from r50, a register other than the destination, so
                    // the emitted code has to contain the copy for the disabled channels to come
                    // out right.
                    d.FlagSrc(F(0)).PredSrc(R(50, s));
                }
                const unsigned int m0 = 2;
                // At eight channels the second message register is not read back, because each
                // channel is then in the first half.
                const unsigned int m1 = form == Form::MrfSplit ? 5 : 3;
                if (form == Form::MrfAdjacent || form == Form::MrfSplit)
                {
                    d.MrfDst(m0, m1);
                }
                // A failed conversion ends the test at once, as there would be no complete code to
                // run.
                ASSERT_EQ(f.Convert(d), 1u);
                uint32_t a[16];
                uint32_t b[16];
                std::vector<uint32_t> old(16);
                for (unsigned int c = 0; c < 16; ++c)
                {
                    a[c] = m.floats ? B(kA[c]) : uint32_t(kIA[c]);
                    b[c] = m.floats ? B(kB[c]) : uint32_t(kIB[c]);
                    // Each channel has a previous value of its own, 0xA0000000 plus its number, so
                    // a copy from the wrong register or channel shows up as well as a missing one.
                    old[c] = 0xA0000000u + c;
                }
                gfxtest::CEUInterpreter eu(7);
                for (unsigned int r = 0; r < s; ++r)
                {
                    eu.SetGRF<uint32_t>(10 + r, 0, std::vector<uint32_t>(a + 8 * r, a + 8 * r + 8));
                    eu.SetGRF<uint32_t>(20 + r, 0, std::vector<uint32_t>(b + 8 * r, b + 8 * r + 8));
                    std::vector<uint32_t> third(8);
                    for (unsigned int k = 0; k < 8; ++k)
                    {
                        // The third source is loaded for every entry, whether or not it is read,
                        // which keeps the setup free of special cases. Index 8 * r + k maps lane k
                        // of register r to its channel, so lane 2 of r31 is channel 10.
                        third[k] = Third(m.floats, 8 * r + k);
                    }
                    eu.SetGRF<uint32_t>(30 + r, 0, third);
                    eu.SetGRF<uint32_t>(50 + r, 0,
                                        std::vector<uint32_t>(old.begin() + 8 * r,
                                                              old.begin() + 8 * r + 8));
                    // The destination starts with a pattern that is neither an input nor a
                    // previous value. A channel that the code did not write, or a predicated one
                    // that missed its copy, keeps this pattern and fails the comparison.
                    eu.SetGRF<uint32_t>(40 + r, 0, std::vector<uint32_t>(8, 0xDEAD0000u));
                }
                // The flag is set in every run but matters just to the predicated form and the
                // selects; other code has to give the same result whatever it contains.
                eu.SetFlag(0, kFlag);
                ASSERT_TRUE(f.Run(eu)) << ::testing::PrintToString(f.Lines());
                for (unsigned int c = 0; c < n; ++c)
                {
                    const unsigned int half = c / 8;
                    uint32_t got = 0;
                    if (form == Form::MrfAdjacent || form == Form::MrfSplit)
                    {
                        // A result sent to message registers is looked for there and not in r40,
                        // although the instruction still names r40 as its destination. Channel 10
                        // in the split form is lane 2 of m5.
                        got = eu.MRF<uint32_t>(half == 0 ? m0 : m1, c % 8);
                    }
                    else
                    {
                        got = eu.GRF<uint32_t>(40 + half, c % 8, 1)[0];
                    }
                    // In the predicated form a channel with a clear bit has to hold its previous
                    // value: bit 1 of the flag is clear, so channel 1 must read 0xA0000001, while
                    // channel 0 must hold the computed value.
                    const bool kept = predicated && ((kFlag >> c) & 1) == 0;
                    EXPECT_EQ(got, kept ? old[c] : m.value(a, b, c)) << "channel " << c;
                }
            }
        }
    }
}

// Narrowing an instruction from sixteen to eight channels drops half of its inputs, so it can keep
// the meaning just where all channels agree. That is why the registers are filled uniformly
// instead of with the tables used above.
TEST(CGen4CSALUConvert, ReducedInstructionsComputeWhatTheWideOnesDo)
{
    // On uniform inputs (every channel of r10-r11, r20-r21 and r30-r31 the same), the
    // eight-channel replacement gives every channel of r40 the value the sixteen-channel
    // original gives every channel of r40-r41 (which the table's value gives where the
    // instruction reads only r10 and r20, whose values it takes as arguments).
    for (const SCSMeaning& m : CSCases())
    {
        SCOPED_TRACE(m.what);
        if (!m.make(16).flagSources.empty())
        {
            // With the mixed flag used here a select would pick different sources in different
            // channels, and then the result is not uniform even though the inputs are.
            continue; // a select of a flag that is not uniform
        }
        lirtest::Ref<CGen4LIRInstruction> wide = lirtest::MakeOwned(m.make(16));
        ASSERT_NE(wide.get(), nullptr);
        lirtest::LIRList list;
        // The cast rests on the table containing just channel-serial ALU opcodes. The
        // sixteen-channel instruction is kept and converted as well, so both forms can be
        // compared.
        CGen4CSALUInstruction* reduced =
            static_cast<CGen4CSALUInstruction&>(*wide).ReduceInstructionToSimd8(list.get());
        ASSERT_NE(reduced, nullptr);
        // Channel 6 supplies the uniform values: 0.3 and -0.7 for the float entries, -1 and 33 for
        // the integer ones. The latter also exercise sign extension and a shift count above 31.
        const uint32_t a = m.floats ? B(kA[6]) : uint32_t(kIA[6]);
        const uint32_t b = m.floats ? B(kB[6]) : uint32_t(kIB[6]);
        const lirtest::Ins described = m.make(16);
        // Looks for a source that begins at r30. For those entries the expected value function
        // reads the third operand from its own table by channel, whereas the register here holds
        // element 6 in each lane, so the function would be right for channel 6 and not for the
        // rest.
        const bool third = std::any_of(described.regSources.begin(), described.regSources.end(),
                                       [](const lirtest::Reg& r) { return r.registers[0] == 30; });
        std::vector<uint32_t> results[2];
        // Index 0 has to be the sixteen-channel instruction, since the loop below reads a second
        // result register for that index alone.
        CGen4LIRInstruction* forms[2] = {wide.get(), reduced};
        for (unsigned int i = 0; i < 2; ++i)
        {
            // Both instructions get a stream and an interpreter of their own, so neither run can
            // lean on code, registers or an accumulator left by the other.
            ConversionFixture f(7, ConversionStage::Pixel);
            ASSERT_EQ(forms[i]->Convert(f.Target()), 1u);
            gfxtest::CEUInterpreter eu(7);
            for (unsigned int r = 0; r < 2; ++r)
            {
                // Both registers of each operand are filled even for the eight-channel run, which
                // keeps the two setups identical and leaves the instruction as the one difference.
                eu.SetGRF<uint32_t>(10 + r, 0, std::vector<uint32_t>(8, a));
                eu.SetGRF<uint32_t>(20 + r, 0, std::vector<uint32_t>(8, b));
                eu.SetGRF<uint32_t>(30 + r, 0, std::vector<uint32_t>(8, Third(m.floats, 6)));
                eu.SetGRF<uint32_t>(40 + r, 0, std::vector<uint32_t>(8, 0xDEAD0000u));
            }
            ASSERT_TRUE(f.Run(eu)) << ::testing::PrintToString(f.Lines());
            // The reduced form has its result in r40 alone, so its list has 8 entries; the list of
            // the sixteen-channel form is extended to 16 with r41.
            results[i] = eu.GRF<uint32_t>(40, 0, 8);
            if (i == 0)
            {
                const std::vector<uint32_t> upper = eu.GRF<uint32_t>(41, 0, 8);
                results[i].insert(results[i].end(), upper.begin(), upper.end());
            }
        }
        uint32_t as[16];
        uint32_t bs[16];
        // The value functions index whole arrays, so the uniform value is spread over all sixteen
        // entries; a difference then comes out as 0 and a replicated scalar equals any other
        // channel.
        std::fill(as, as + 16, a);
        std::fill(bs, bs + 16, b);
        for (unsigned int c = 0; c < 16; ++c)
        {
            // Where the third source is involved, the result is held against its own channel 0,
            // which still proves that it is uniform; its correctness there rests on the comparison
            // with the table in the preceding test.
            EXPECT_EQ(results[0][c], third ? results[0][0] : m.value(as, bs, c))
                << "wide, channel " << c;
        }
        for (unsigned int c = 0; c < 8; ++c)
        {
            EXPECT_EQ(results[1][c], results[0][c]) << "reduced, channel " << c;
        }
    }
}

TEST(CGen4CSALUConvert, RoundingsAndThePredicatedAddOfOneGiveTheRoundedValue)
{
    // The decomposer's sequence: the rounding into r40 setting f0.1, a move of 1.0 into r60,
    // and the add of r60 to r40 predicated on f0.1. Into message registers the rounding is
    // checked alone: what it writes plus 1.0 where it set the flag.
    const float kValues[16] = {2.5f,  -2.5f, 0.5f, -0.5f,  1.5f,        3.7f,       -3.7f, 0.0f,
                               1e30f, 7.0f,  -7.0f, -1.5f, 0.49999997f, 2.4999998f, 100.5f, -0.2f};
    // The functions give the finished rounding in plain C++. In the default rounding mode
    // nearbyint takes ties to the even neighbour, so 2.5 gives 2, 1.5 gives 2 and 0.5 gives 0.
    const struct
    {
        unsigned int opcode;
        float (*exact)(float);
    } kRoundings[] = {
        {12, [](float x) { return std::nearbyint(x); }},
        {14, [](float x) { return std::ceil(x); }},
        {15, [](float x) { return std::trunc(x); }},
    };
    for (const auto& rounding : kRoundings)
    {
        for (const unsigned int n : {8u, 16u})
        {
            for (const Form form : {Form::Grf, Form::MrfAdjacent, Form::MrfSplit})
            {
                SCOPED_TRACE("opcode " + std::to_string(rounding.opcode) + " at " +
                             std::to_string(n) + " channels, form " +
                             std::to_string(static_cast<int>(form)));
                const unsigned int s = n / 8;
                ConversionFixture f(7, ConversionStage::Pixel);
                // The rounding writes two results: an interim value in its destination and, in
                // f0.1, the channels where that value is one short.
                lirtest::Ins round = CS(rounding.opcode, n).FlagDst(F(1)).Dst(R(40, s)).Src(R(10, s));
                const unsigned int m1 = form == Form::MrfSplit ? 5 : 3;
                if (form != Form::Grf)
                {
                    round.MrfDst(2, m1);
                }
                ASSERT_EQ(f.Convert(round), 1u);
                if (form == Form::Grf)
                {
                    // Convert appends to what the stream already holds, so the three conversions
                    // form one program that is run in a single go. The order is binding: the
                    // rounding has to set f0.1 before the add tests it, and r60 has to hold 1.0
                    // before it is added.
                    ASSERT_EQ(f.Convert(CS(0, n).Dst(R(60, s)).Imm(1.0f)), 1u);
                    // Source, destination and previous value are all r40, so no copy is emitted
                    // and the channels without an increment simply keep what the rounding wrote.
                    ASSERT_EQ(f.Convert(CS(59, n)
                                            .FlagSrc(F(1))
                                            .Dst(R(40, s))
                                            .Src(R(40, s))
                                            .Src(R(60, s))
                                            .PredSrc(R(40, s))),
                              1u);
                }
                gfxtest::CEUInterpreter eu(7);
                for (unsigned int r = 0; r < s; ++r)
                {
                    eu.SetGRF<float>(10 + r, 0, std::vector<float>(kValues + 8 * r, kValues + 8 * r + 8));
                }
                // The flag starts with a mixed pattern, so a rounding that failed to write some of
                // its bits would leave increments in channels that need none, or lack them where
                // they are due.
                eu.SetFlag(1, 0x5A5A);
                ASSERT_TRUE(f.Run(eu)) << ::testing::PrintToString(f.Lines());
                for (unsigned int c = 0; c < n; ++c)
                {
                    // Comparing bits takes in the sign of zero: rounding -0.5 upward gives -0, so
                    // 0x80000000 is expected and a plain 0 would fail.
                    const uint32_t expected = B(rounding.exact(kValues[c]));
                    if (form == Form::Grf)
                    {
                        EXPECT_EQ(eu.GRF<uint32_t>(40 + c / 8, c % 8, 1)[0], expected)
                            << "channel " << c;
                        continue;
                    }
                    const float written = Fl(eu.MRF<uint32_t>(c < 8 ? 2 : m1, c % 8));
                    const bool increment = ((eu.Flag(1) >> c) & 1) != 0;
                    // The increment is applied here instead of by emitted code, using the flag as
                    // the program left it. For 3.7 rounded up, a written 3.0 with its bit set and
                    // a written 4.0 with its bit clear both lead to the expected 4.0.
                    EXPECT_EQ(B(increment ? written + 1.0f : written), expected) << "channel " << c;
                }
            }
        }
    }
}

TEST(CGen4CSALUConvert, TheFullMultiplyGivesBothHalvesOfTheProduct)
{
    // Destination 0 the high half, destination 1 the low half of the 64-bit product, signed
    // for 63 and unsigned for 64; predicated on f0.0 the other channels keep r50 and r52.
    for (const unsigned int opcode : {63u, 64u})
    {
        for (const unsigned int n : {8u, 16u})
        {
            for (const bool predicated : {false, true})
            {
                SCOPED_TRACE("opcode " + std::to_string(opcode) + " at " + std::to_string(n) +
                             (predicated ? " channels, predicated" : " channels"));
                const unsigned int s = n / 8;
                // The destinations begin at r40 and r44, far enough apart that two registers for
                // each do not overlap at sixteen channels.
                lirtest::Ins d =
                    CS(opcode, n).Dst(R(40, s)).Dst(R(44, s)).Src(R(10, s)).Src(R(20, s));
                if (predicated)
                {
                    // There is one previous value per destination, in the order of the
                    // destinations: r50 belongs to the high half and r52 to the low half.
                    d.FlagSrc(F(0)).PredSrc(R(50, s)).PredSrc(R(52, s));
                }
                ConversionFixture f(7, ConversionStage::Pixel);
                ASSERT_EQ(f.Convert(d), 1u);
                gfxtest::CEUInterpreter eu(7);
                for (unsigned int r = 0; r < s; ++r)
                {
                    eu.SetGRF<int32_t>(10 + r, 0, std::vector<int32_t>(kIA + 8 * r, kIA + 8 * r + 8));
                    eu.SetGRF<int32_t>(20 + r, 0, std::vector<int32_t>(kIB + 8 * r, kIB + 8 * r + 8));
                    // The two fill patterns differ between the destinations and between the
                    // registers of each, so copies that are swapped or that reuse the first
                    // register in the second half are told apart.
                    eu.SetGRF<uint32_t>(50 + r, 0, std::vector<uint32_t>(8, 0xA0000000u + r));
                    eu.SetGRF<uint32_t>(52 + r, 0, std::vector<uint32_t>(8, 0xB0000000u + r));
                }
                eu.SetFlag(0, kFlag);
                ASSERT_TRUE(f.Run(eu)) << ::testing::PrintToString(f.Lines());
                for (unsigned int c = 0; c < n; ++c)
                {
                    uint64_t product = 0;
                    if (opcode == 63)
                    {
                        // Both factors are widened before the multiplication, as a 32-bit product
                        // would already have lost the high half. For -1 * 33 the signed product is
                        // -33, with 0xFFFFFFFF above 0xFFFFFFDF.
                        product = uint64_t(int64_t(kIA[c]) * int64_t(kIB[c]));
                    }
                    else
                    {
                        // The detour through uint32_t prevents sign extension. The same channel
                        // now multiplies 0xFFFFFFFF by 33 and has 32 in the high half, while the
                        // low half 0xFFFFFFDF is the same as in the signed case.
                        product = uint64_t(uint32_t(kIA[c])) * uint64_t(uint32_t(kIB[c]));
                    }
                    const bool kept = predicated && ((kFlag >> c) & 1) == 0;
                    const unsigned int r = c / 8;
                    // A shift by 32 leaves the high half, which belongs to destination 0. A
                    // disabled channel in the upper register, such as channel 9, has to read
                    // 0xA0000001 here and 0xB0000001 below.
                    EXPECT_EQ(eu.GRF<uint32_t>(40 + r, c % 8, 1)[0],
                              kept ? 0xA0000000u + r : uint32_t(product >> 32))
                        << "high half, channel " << c;
                    EXPECT_EQ(eu.GRF<uint32_t>(44 + r, c % 8, 1)[0],
                              kept ? 0xB0000000u + r : uint32_t(product))
                        << "low half, channel " << c;
                }
            }
        }
    }
}

TEST(CGen4CSALUConvert, TheMachOfTheFullMultiplyWritesTheAccumulatorOnFamilies8And9)
{
    // On families 8 and 9 (the context's family; Create makes this opcode on family 7 only)
    // the mach asks for accumulator writes; family 7 never does. The code is otherwise the
    // same.
    for (const unsigned int family : {7u, 8u, 9u})
    {
        SCOPED_TRACE("family " + std::to_string(family));
        ConversionFixture f(family);
        lirtest::Ref<CGen4LIRInstruction> in =
            lirtest::MakeOwned(CS(64).Dst(R(40)).Dst(R(42)).Src(R(10)).Src(R(20)));
        ASSERT_NE(in.get(), nullptr);
        ASSERT_EQ(in->Convert(f.Target()), 1u);
        EXPECT_EQ(f.Lines(),
                  (std::vector<std::string>{
                      "mul (8) acc0.0<1>:ud r10.0<8;8,1>:ud r20.0<8;8,1>:ud { Align1 }",
                      "mach (8) r40.0<1>:ud r10.0<8;8,1>:ud r20.0<8;8,1>:ud { Align1 }",
                      "mov (8) r42.0<1>:ud acc0.0<8;8,1>:ud { Align1 }"}));
        // The expected lines are the same for all three families, so the text cannot tell whether
        // accumulator writes were asked for. The calls recorded by the context can: none for
        // family 7, and a single one for 8 and 9, which also shows that the mul and the mov do not
        // ask.
        EXPECT_EQ(f.context->emptySetterCalls,
                  family == 7 ? std::vector<std::string>{}
                              : std::vector<std::string>{"AccWrControl 1"});
    }
}

namespace
{
// The operands of an opcode converted by the Align1 converters, each `s` registers wide.
lirtest::Ins ShapeOf(unsigned int op, unsigned int n, unsigned int s)
{
    // Builds an operand list from the opcode number alone, for loops over all converted opcodes.
    // The branches below mirror the grouping of the numbers, so an opcode that changes its operand
    // count has to be moved here as well.
    lirtest::Ins d = CS(op, n);
    if (op == 12 || op == 14 || op == 15)
    {
        d.FlagDst(F(1));
    }
    if ((op >= 79 && op <= 81) || op >= 88)
    {
        d.FlagSrc(F(0));
    }
    d.Dst(R(40, s));
    if (op == 63 || op == 64)
    {
        d.Dst(R(44, s));
    }
    // Two register sources and no immediate is the starting point, which the plain binary
    // operations, the full multiplies and the register selects keep. Opcodes 73 to 78 change just
    // the immediate count and so have two registers and one immediate.
    unsigned int sources = 2;
    unsigned int immediates = 0;
    if (op == 0)
    {
        sources = 0;
        immediates = 1;
    }
    else if (op <= 23)
    {
        // Relies on opcode 0, the move of an immediate, having been handled before, since this
        // range would otherwise take it for a one-register operation.
        sources = 1;
    }
    else if (op <= 37 || (op >= 79 && op <= 81))
    {
        sources = 1;
        immediates = 1;
    }
    else if (op >= 70 && op <= 72)
    {
        sources = 1;
        immediates = 2;
    }
    else if (op >= 73 && op <= 78)
    {
        immediates = 1;
    }
    else if (op >= 82 && op <= 85)
    {
        sources = 3;
    }
    else if (op == 86 || op == 87)
    {
        // The sources of a dot product are counted one by one, not in pairs: three pairs make 6
        // and four pairs make 8.
        sources = op == 86 ? 6 : 8;
    }
    for (unsigned int i = 0; i < sources; ++i)
    {
        // Steps of two registers keep sources of up to two registers apart. Even the eighth source
        // of a dot product, at r24 and r25, stays clear of the destination at r40.
        d.Src(R(10 + 2 * i, s));
    }
    for (unsigned int i = 0; i < immediates; ++i)
    {
        // The immediates of one instruction differ in the last bit, so the two of a multiply-add
        // are not the same number.
        d.Imm(0x3F800000u + i);
    }
    return d;
}

// Opcodes 76 and 78 are absent because they are refused, and the math-box operations because their
// members have a test of their own. An opcode listed here has to convert at eight and at sixteen
// channels with the operands that ShapeOf gives it.
const unsigned int kConverted[] = {0,  1,  2,  3,  4,  5,  6,  9,  12, 13, 14, 15, 21, 22, 23,
                                   28, 29, 32, 33, 34, 35, 36, 37, 53, 54, 55, 56, 57, 58, 59,
                                   60, 62, 63, 64, 70, 71, 72, 73, 74, 75, 77, 79, 80, 81, 82,
                                   83, 84, 85, 86, 87, 88, 89, 90};

// Each line has to contain each of the given pieces. The search is for plain substrings, which is
// enough to keep the two mask controls apart, as NoMask does not occur within NoCMask.
bool EveryLineHas(const std::vector<std::string>& lines, const std::vector<std::string>& options)
{
    for (const std::string& line : lines)
    {
        for (const std::string& option : options)
        {
            if (line.find(option) == std::string::npos)
            {
                return false;
            }
        }
    }
    // With no lines the loops find nothing to object to, so an empty result is turned into a
    // failure here; otherwise a conversion that emitted nothing would pass.
    return !lines.empty();
}
} // namespace

TEST(CGen4CSALUConvert, TheEmissionConventionsHoldForEveryConverter)
{
    // Execution control and mask on every instruction of every sequence: eight channels in
    // the second half with NoCMask, eight with NoMask over NoCMask, sixteen compressed; four
    // channels refused before anything is emitted (the full multiply takes its width from its
    // registers, and four channels of one register are eight to it).
    ConversionFixture f(7, ConversionStage::Pixel);
    for (const unsigned int op : kConverted)
    {
        SCOPED_TRACE("opcode " + std::to_string(op));
        f.Restart();
        // Sequences of several instructions are the reason for looking at each line: a copy or a
        // mul that lacked SecHalf or the mask control would work on other channels than the
        // instruction that uses its result.
        EXPECT_EQ(f.Convert(ShapeOf(op, 8, 1).SecondHalf().NoCMask()), 1u);
        EXPECT_TRUE(EveryLineHas(f.Lines(), {"(8)", "SecHalf", "NoCMask"}))
            << ::testing::PrintToString(f.Lines());
        // Each conversion appends, so the stream is restarted before the next one; the lines of
        // the earlier conversion would otherwise be judged by the wrong expectations.
        f.Restart();
        EXPECT_EQ(f.Convert(ShapeOf(op, 8, 1).NoCMask().NoMask()), 1u);
        EXPECT_TRUE(EveryLineHas(f.Lines(), {"(8)", "NoMask"}));
        f.Restart();
        EXPECT_EQ(f.Convert(ShapeOf(op, 16, 2)), 1u);
        EXPECT_TRUE(EveryLineHas(f.Lines(), {"(16)", "Compr"}));
        f.Restart();
        if (op != 63 && op != 64)
        {
            // Just one register per operand is given, which is what four channels need at most, so
            // it is the execution size that leads to the refusal.
            EXPECT_EQ(f.Convert(ShapeOf(op, 4, 1)), 2u);
            EXPECT_EQ(f.Count(), 0u);
        }
    }
    // The full multiply refuses destinations of any other width.
    f.Restart();
    // Three registers per destination correspond to neither eight nor sixteen channels, and the
    // execution size of 16 must not be used in their place.
    EXPECT_EQ(f.Convert(ShapeOf(63, 16, 3)), 2u);
    EXPECT_EQ(f.Count(), 0u);
}

namespace
{
// Records what the dispatch hands to the math-box members.
class CMathProbe : public CGen4CSALUInstruction
{
public:
    // The platform, the width of eight channels and the missing predicate are fixed, so the opcode
    // is the one thing that can steer the dispatch.
    explicit CMathProbe(GEN4_CSIL_OPCODE op)
        : CGen4CSALUInstruction(PLATFORM{10, 7, 7}, op, 8, false)
    {
    }
    // Overrides the member that would emit the code and notes the function code instead. The 1 it
    // returns has to come back through Convert, which the test checks.
    RETVAL ConvertMathboxUnaryInstruction(G4HDL::EU_MATHBOX_FUNCTION function,
                                          CGen4CodeGeneratorContext&) const override
    {
        call = "unary " + std::to_string(unsigned(function));
        return 1;
    }
    RETVAL ConvertMathboxBinaryInstruction(G4HDL::EU_MATHBOX_FUNCTION function,
                                           G4HDL::EU_REGISTER_TYPE type,
                                           CGen4CodeGeneratorContext&) const override
    {
        // The function comes before the type in the text, so the signed quotient of opcode 65 is
        // noted as "binary 12 1" and the unsigned one of opcode 67 as "binary 12 0".
        call = "binary " + std::to_string(unsigned(function)) + " " + std::to_string(unsigned(type));
        return 1;
    }
    // Mutable because the overridden members are const and still have to leave their note.
    mutable std::string call;
};
} // namespace

TEST(CGen4CSALUConvert, TheMathBoxRowsReachTheirMembers)
{
    // Function codes 1 reciprocal, 2 logarithm, 3 exponent, 4 square root, 5 reciprocal
    // square root, 6 sine, 7 cosine, 10 power, 12 quotient, 13 remainder; types 7 F, 1 D,
    // 0 UD.
    const std::pair<unsigned int, const char*> kRows[] = {
        {7, "unary 7"},       {8, "unary 3"},       {10, "unary 2"},      {11, "unary 1"},
        {16, "unary 5"},      {17, "unary 6"},      {20, "unary 4"},      {61, "binary 10 7"},
        {65, "binary 12 1"},  {66, "binary 13 1"},  {67, "binary 12 0"},  {68, "binary 13 0"},
    };
    ConversionFixture f(7, ConversionStage::Pixel);
    for (const auto& row : kRows)
    {
        SCOPED_TRACE("opcode " + std::to_string(row.first));
        const GEN4_CSIL_OPCODE op = static_cast<GEN4_CSIL_OPCODE>(row.first);
        CMathProbe* probe = nullptr;
        // The probe is created through the factory call, with a lambda supplying the object of the
        // derived class; Convert is then reached on it as on an ordinary instruction.
        ASSERT_EQ(CreateForFamilies(PLATFORM{10, 7, 7}, 3, 7, probe,
                                    [=] { return new CMathProbe(op); }, 1u),
                  1u);
        EXPECT_EQ(probe->Convert(f.Target()), 1u);
        // The text is empty until one of the two members is called, so a dispatch that reached
        // neither would fail here even if Convert returned 1.
        EXPECT_EQ(probe->call, row.second);
        CGen4LIRInstruction::Delete(probe);
        // The class's own members convert the instruction.
        CGen4CSALUInstruction* plain = nullptr;
        ASSERT_EQ(CGen4CSALUInstruction::Create(PLATFORM{10, 7, 7}, op, 8, 1, false, plain), 1u);
        // The stream is not restarted between rows, so the count before the conversion is the
        // reference. What is tested is that something was added, not how much.
        const unsigned int before = f.Count();
        EXPECT_EQ(plain->Convert(f.Target()), 1u);
        EXPECT_GT(f.Count(), before);
        CGen4CSALUInstruction::Delete(plain);
    }
    // Opcodes 18 and 19 are left out of the probe table and are held just to converting with
    // success and emitting code through the class's own members.
    for (const unsigned int arc : {18u, 19u})
    {
        CGen4CSALUInstruction* plain = nullptr;
        ASSERT_EQ(CGen4CSALUInstruction::Create(PLATFORM{10, 7, 7},
                                                static_cast<GEN4_CSIL_OPCODE>(arc), 8, 1, false,
                                                plain),
                  1u);
        const unsigned int before = f.Count();
        EXPECT_EQ(plain->Convert(f.Target()), 1u) << arc;
        EXPECT_GT(f.Count(), before) << arc;
        CGen4CSALUInstruction::Delete(plain);
    }
}
