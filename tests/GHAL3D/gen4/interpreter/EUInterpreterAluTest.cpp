// Tests of the interpreter's data-processing instructions on hand-made images: moves and
// conversions between every register type, saturation, source modifiers, logic, shifts,
// arithmetic, rounding, compares (cmp and cmpn), selects, the accumulator of mac, immediates of
// every type (packed integer and float vectors included) and the Align16 dot products. Expected
// register contents are worked out by hand.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "EUTestKernel.h"
#include "G4HDL/EUValueHelpers.h"

using namespace G4HDL;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
// A NaN is unequal even to itself, so it serves only as an input. The expectations compare what it
// was turned into, such as 0 or a channel mask.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// r3 and r4 as most cases read them.
void CommonInputs(CEUInterpreter& eu)
{
    // The values alternate in sign, so a lost negation or absolute value changes the result, and
    // they are exact in binary, so the sums and products below can be compared with plain
    // equality.
    eu.SetGRF<float>(3, 0, {1.0f, -2.0f, 3.5f, -4.0f, 5.0f, -6.0f, 7.25f, -8.0f});
    eu.SetGRF<float>(4, 0, {0.5f, 0.5f, 2.0f, 2.0f, -1.0f, -1.0f, 0.0f, 0.0f});
}

// Each entry holds a name, a lambda that emits the instructions, one that fills the registers
// before the run and one that checks them afterwards. The lambdas capture nothing, so a case
// cannot hand state to the next one through them.
const SKernelCase kAluCases[] = {
    {"mov of floats", [](CTestKernel& k) { k.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F)); },
     CommonInputs,
     [](const CEUInterpreter& eu) {
         EXPECT_EQ(eu.GRF<float>(2, 0, 8),
                   V({1.0f, -2.0f, 3.5f, -4.0f, 5.0f, -6.0f, 7.25f, -8.0f}));
     }},
    {"add with a negated source",
     [](CTestKernel& k) { k.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), R(4, F).Neg()); }, CommonInputs,
     [](const CEUInterpreter& eu) {
         // Channel 1 is -2 - 0.5 = -2.5, and channel 5 is -6 + 1 = -5, where the modifier turns a
         // negative source positive.
         EXPECT_EQ(eu.GRF<float>(2, 0, 8),
                   V({0.5f, -2.5f, 1.5f, -6.0f, 6.0f, -5.0f, 7.25f, -8.0f}));
     }},
    {"mul of an absolute value by an immediate",
     [](CTestKernel& k) { k.Op(EU_OPCODE_MUL, 8, R(2, F), R(3, F).Absolute(), Imm(2.0f)); },
     CommonInputs,
     [](const CEUInterpreter& eu) {
         EXPECT_EQ(eu.GRF<float>(2, 0, 8), V({2.0f, 4.0f, 7.0f, 8.0f, 10.0f, 12.0f, 14.5f, 16.0f}));
     }},
    {"negated absolute value",
     [](CTestKernel& k)
     {
         // The absolute value is taken first and the sign flipped after it, so the result is never
         // positive: 1 gives -1 and -2 gives -2. The other order would give +1 and +2.
         k.Op(EU_OPCODE_MOV, 4, R(2, F), R(3, F).Absolute().Neg());
         k.Op(EU_OPCODE_MOV, 4, R(5, D), R(6, D).Absolute().Neg());
     },
     [](CEUInterpreter& eu)
     {
         CommonInputs(eu);
         eu.SetGRF<int32_t>(6, 0, {3, -3, 0, -7});
     },
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<float>(2, 0, 4), V({-1.0f, -2.0f, -3.5f, -4.0f}));
         // The same rule for integers: 3 and -3 both give -3, and 0 stays 0.
         EXPECT_EQ(eu.GRF<int32_t>(5, 0, 4), V({-3, -3, 0, -7}));
     }},
    {"mac adds the accumulator",
     [](CTestKernel& k) { k.Op(EU_OPCODE_MAC, 4, R(2, F), R(3, F), R(4, F)); },
     [](CEUInterpreter& eu)
     {
         CommonInputs(eu);
         // Architecture register 0x20 is the accumulator, the hidden third operand of mac. It has
         // to be loaded before the run because this kernel has no instruction that does so.
         eu.SetARF<float>(0x20, 0, {10.0f, 20.0f, 30.0f, 40.0f});
     },
     [](const CEUInterpreter& eu) {
         // Channel 0 is 1 * 0.5 + 10 = 10.5, and channel 3 is -4 * 2 + 40 = 32.
         EXPECT_EQ(eu.GRF<float>(2, 0, 4), V({10.5f, 19.0f, 37.0f, 32.0f}));
     }},
    {"mul and mac into the accumulator",
     [](CTestKernel& k)
     {
         // The accumulator is named as the destination here. The next case shows that mul loads it
         // even when another register is named.
         k.Op(EU_OPCODE_MUL, 4, A(0x20, F), R(3, F), R(4, F));
         k.Op(EU_OPCODE_MAC, 4, R(2, F), R(3, F), Imm(1.0f));
     },
     CommonInputs,
     [](const CEUInterpreter& eu)
     {
         // acc = {0.5, -1, 7, -8}; + r3 * 1
         EXPECT_EQ(eu.GRF<float>(2, 0, 4), V({1.5f, -3.0f, 10.5f, -12.0f}));
     }},
    {"add, mul and mac load the accumulator whatever their destination; mov does not",
     [](CTestKernel& k)
     {
         // Register 0x00 is the null register: the product is dropped there, and the accumulator
         // is the only place that keeps it for the mac.
         k.Op(EU_OPCODE_MUL, 4, A(0x00, F), R(3, F), R(4, F));
         k.Op(EU_OPCODE_MAC, 4, R(2, F), R(3, F), Imm(1.0f));
         // Replaces the accumulator with r3 + 1 = {2, -1, 4.5, -3}. The mac after it adds 2 * r4 =
         // {1, 1, 4, 4}, which gives the r6 checked below.
         k.Op(EU_OPCODE_ADD, 4, R(5, F), R(3, F), Imm(1.0f));
         k.Op(EU_OPCODE_MAC, 4, R(6, F), R(4, F), Imm(2.0f));
         // If this mov loaded the accumulator, r8 would come out as r4, {0.5, 0.5, 2, 2}, instead
         // of repeating r6.
         k.Op(EU_OPCODE_MOV, 4, R(7, F), R(4, F));
         // Multiplying by 0 makes mac a plain read of the accumulator, which shows what the mov
         // before it left there.
         k.Op(EU_OPCODE_MAC, 4, R(8, F), R(3, F), Imm(0.0f));
     },
     CommonInputs,
     [](const CEUInterpreter& eu)
     {
         // acc = r3 * r4 = {0.5, -1, 7, -8}; r2 = acc + r3, and acc = r2.
         EXPECT_EQ(eu.GRF<float>(2, 0, 4), V({1.5f, -3.0f, 10.5f, -12.0f}));
         // acc = r5 = r3 + 1; r6 = acc + 2 * r4, and acc = r6; the mov leaves it.
         EXPECT_EQ(eu.GRF<float>(6, 0, 4), V({3.0f, 0.0f, 8.5f, 1.0f}));
         EXPECT_EQ(eu.GRF<float>(8, 0, 4), V({3.0f, 0.0f, 8.5f, 1.0f}));
         EXPECT_EQ(eu.ARF<float>(0x20, 0), 3.0f);
     }},
    {"a float mac into an unsigned destination adds the float accumulator and keeps the sum",
     [](CTestKernel& k)
     {
         // A mov does load the accumulator when that is its explicit destination.
         k.Op(EU_OPCODE_MOV, 4, A(0x20, F), Imm(0.5f));
         k.Op(EU_OPCODE_MAC, 4, R(2, UD), R(3, F), Imm(8.0f));
         // The factor 0 copies the accumulator out. r6 therefore matches r2 whether the
         // accumulator holds whole or fractional sums, and the direct reads of register 0x20 below
         // settle which.
         k.Op(EU_OPCODE_MAC, 4, R(6, UD), R(3, F), Imm(0.0f));
     },
     CommonInputs,
     [](const CEUInterpreter& eu)
     {
         // r3 = {1, -2, 3.5, -4}: r3 * 8 + 0.5 truncated (negative to 0), and the
         // accumulator holds the float sums the second mac adds to.
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 4), V({8u, 0u, 28u, 0u}));
         EXPECT_EQ(eu.GRF<uint32_t>(6, 0, 4), V({8u, 0u, 28u, 0u}));
         // 3.5 * 8 + 0.5 = 28.5 keeps its fraction although r2 received 28. Likewise the next
         // channel keeps -31.5 although r2 received 0.
         EXPECT_EQ(eu.ARF<float>(0x20, 2), 28.5f);
         EXPECT_EQ(eu.ARF<float>(0x20, 3), -31.5f);
     }},
    {"saturated float",
     [](CTestKernel& k) { k.Op(EU_OPCODE_MOV, 4, R(2, F), R(5, F)).SetDstSaturate(true); },
     [](CEUInterpreter& eu) {
         eu.SetGRF<float>(5, 0, {-0.5f, 0.25f, 1.5f, kNaN});
     },
     [](const CEUInterpreter& eu) {
         // Saturation limits a float to the range 0 to 1: -0.5 becomes 0, 1.5 becomes 1, 0.25
         // passes unchanged, and a NaN becomes 0.
         EXPECT_EQ(eu.GRF<float>(2, 0, 4), V({0.0f, 0.25f, 1.0f, 0.0f}));
     }},
    {"a saturated negative zero or tiny negative is +0.0, bit for bit",
     [](CTestKernel& k) { k.Op(EU_OPCODE_MOV, 4, R(2, F), R(5, F)).SetDstSaturate(true); },
     [](CEUInterpreter& eu) {
         eu.SetGRF<float>(5, 0, {-0.0f, -1e-30f, 0.0f, -0.0f});
     },
     [](const CEUInterpreter& eu) {
         // Read back as integers, because a float comparison takes -0.0 and +0.0 as equal and
         // would miss a sign bit that was left set.
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 4), V({0u, 0u, 0u, 0u}));
     }},
    {"float to integers rounds toward zero and clamps",
     [](CTestKernel& k)
     {
         // These three moves have no saturate flag. The clamping belongs to the conversion from
         // float itself, unlike the narrowing of integers further down.
         k.Op(EU_OPCODE_MOV, 4, R(2, UD), R(5, F));
         k.Op(EU_OPCODE_MOV, 4, R(6, D), R(5, F));
         k.Op(EU_OPCODE_MOV, 4, R(7, W), R(5, F));
     },
     [](CEUInterpreter& eu) {
         // 5e9 lies above the range of each destination type, -1.7 lies below that of the unsigned
         // one, and the NaN has no integer value at all.
         eu.SetGRF<float>(5, 0, {1.7f, -1.7f, 5e9f, kNaN});
     },
     [](const CEUInterpreter& eu)
     {
         // -1.7 clamps to 0 for the unsigned type, while the signed ones truncate it to -1. 5e9
         // gives the largest value of each type, and the NaN gives 0 in all three.
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 4), V<uint32_t>({1, 0, 4294967295u, 0}));
         EXPECT_EQ(eu.GRF<int32_t>(6, 0, 4), V({1, -1, 2147483647, 0}));
         EXPECT_EQ(eu.GRF<int16_t>(7, 0, 4), V<int16_t>({1, -1, 32767, 0}));
     }},
    {"integers to floats",
     [](CTestKernel& k)
     {
         k.Op(EU_OPCODE_MOV, 4, R(2, F), R(5, D));
         // Reads the same bits as the line above, now as unsigned: the -1 in channel 3 becomes
         // 4294967295.
         k.Op(EU_OPCODE_MOV, 4, R(6, F), R(5, UD));
     },
     [](CEUInterpreter& eu) {
         eu.SetGRF<int32_t>(5, 0, {-3, 7, 0, -1});
     },
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<float>(2, 0, 4), V({-3.0f, 7.0f, 0.0f, -1.0f}));
         // A float cannot hold 4294967295 exactly. Both the converted value and this literal round
         // to 2^32, so they compare equal.
         EXPECT_EQ(eu.GRF<float>(6, 3), 4294967295.0f);
     }},
    {"narrowing keeps the low bits, saturation clamps",
     [](CTestKernel& k)
     {
         k.Op(EU_OPCODE_MOV, 4, R(2, UW), R(5, UD));
         // The saturate flag is the only difference from the line above: 70000 is 0x11170, which
         // gives 0x1170 = 4464 without it and 0xFFFF with it.
         k.Op(EU_OPCODE_MOV, 4, R(6, UW), R(5, UD)).SetDstSaturate(true);
         k.Op(EU_OPCODE_MOV, 4, R(7, B), R(5, UD));
     },
     [](CEUInterpreter& eu) {
         eu.SetGRF<uint32_t>(5, 0, {0x12345, 70000, 5, 0xFFFFFFFF});
     },
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<uint16_t>(2, 0, 4), V<uint16_t>({0x2345, 4464, 5, 0xFFFF}));
         EXPECT_EQ(eu.GRF<uint16_t>(6, 0, 4), V<uint16_t>({0xFFFF, 0xFFFF, 5, 0xFFFF}));
         // The signed byte keeps the low eight bits: 0x12345 gives 0x45, 70000 gives 0x70, and the
         // all-ones value reads as -1.
         EXPECT_EQ(eu.GRF<int8_t>(7, 0, 4), V<int8_t>({0x45, 0x70, 5, -1}));
     }},
    {"saturated add of words",
     [](CTestKernel& k)
     { k.Op(EU_OPCODE_ADD, 4, R(2, UW), R(5, W), Imm(0xFFFFFFFF, W)).SetDstSaturate(true); },
     [](CEUInterpreter& eu) {
         // The immediate is typed as a word, so its low 16 bits count as -1. That makes the sums
         // -1, 4, -4 and 99.
         eu.SetGRF<int16_t>(5, 0, {0, 5, -3, 100});
     },
     [](const CEUInterpreter& eu) {
         // The limits are those of the unsigned destination and not of the signed sources, so both
         // -1 and -4 end as 0.
         EXPECT_EQ(eu.GRF<uint16_t>(2, 0, 4), V<uint16_t>({0, 4, 0, 99}));
     }},
    {"byte sources",
     [](CTestKernel& k)
     {
         // The pair differs only in the source type. Byte 0xFF is sign-extended to -1 here and
         // zero-extended to 255 by the next line; 0x80 gives -128 and 128.
         k.Op(EU_OPCODE_MOV, 4, R(2, D), R(5, B));
         k.Op(EU_OPCODE_MOV, 4, R(6, D), R(5, UB));
     },
     [](CEUInterpreter& eu) {
         eu.SetGRF<uint8_t>(5, 0, {0xFF, 0x7F, 0x80, 0x01});
     },
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<int32_t>(2, 0, 4), V({-1, 127, -128, 1}));
         EXPECT_EQ(eu.GRF<int32_t>(6, 0, 4), V({255, 127, 128, 1}));
     }},
    {"and, or, xor, not",
     [](CTestKernel& k)
     {
         k.Op(EU_OPCODE_AND, 4, R(2, UD), R(5, UD), ImmUD(0x0FF0));
         k.Op(EU_OPCODE_OR, 4, R(6, UD), R(5, UD), ImmUD(0x000F));
         // The immediate covers only the low 16 bits, so xor leaves the upper half as it was,
         // whereas the not below flips all 32 bits.
         k.Op(EU_OPCODE_XOR, 4, R(7, UD), R(5, UD), ImmUD(0xFFFF));
         k.Op(EU_OPCODE_NOT, 4, R(8, UD), R(5, UD));
     },
     [](CEUInterpreter& eu) {
         eu.SetGRF<uint32_t>(5, 0, {0xF0F0, 0xFF00, 0x1234, 0});
     },
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 4), V<uint32_t>({0x00F0, 0x0F00, 0x0230, 0}));
         EXPECT_EQ(eu.GRF<uint32_t>(6, 0, 4), V<uint32_t>({0xF0FF, 0xFF0F, 0x123F, 0xF}));
         EXPECT_EQ(eu.GRF<uint32_t>(7, 0, 4), V<uint32_t>({0x0F0F, 0x00FF, 0xEDCB, 0xFFFF}));
         EXPECT_EQ(eu.GRF<uint32_t>(8, 0, 4),
                   V<uint32_t>({0xFFFF0F0F, 0xFFFF00FF, 0xFFFFEDCB, 0xFFFFFFFF}));
     }},
    {"shifts",
     [](CTestKernel& k)
     {
         // shr shifts in zeros even though its source is typed as signed: -16 is 0xFFFFFFF0 and
         // becomes 0x3FFFFFFC. asr on the same source copies the sign bit and gives -4.
         k.Op(EU_OPCODE_SHR, 4, R(2, UD), R(5, D), ImmUD(2));
         k.Op(EU_OPCODE_ASR, 4, R(6, D), R(5, D), ImmUD(2));
         k.Op(EU_OPCODE_SHL, 4, R(7, UD), R(5, D), ImmUD(4));
     },
     [](CEUInterpreter& eu) {
         eu.SetGRF<int32_t>(5, 0, {-16, 16, 1, 0x40000000});
     },
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 4), V<uint32_t>({0x3FFFFFFC, 4, 0, 0x10000000}));
         EXPECT_EQ(eu.GRF<int32_t>(6, 0, 4), V({-4, 4, 0, 0x10000000}));
         // Bits shifted out at the top are lost: 0x40000000 << 4 leaves 0.
         EXPECT_EQ(eu.GRF<uint32_t>(7, 0, 4), V<uint32_t>({0xFFFFFF00, 256, 16, 0}));
     }},
    {"avg and lzd",
     [](CTestKernel& k)
     {
         k.Op(EU_OPCODE_AVG, 4, R(2, UD), R(5, UD), R(6, UD));
         k.Op(EU_OPCODE_LZD, 4, R(7, UD), R(5, UD));
     },
     [](CEUInterpreter& eu)
     {
         eu.SetGRF<uint32_t>(5, 0, {1, 2, 0, 0x80000000});
         eu.SetGRF<uint32_t>(6, 0, {2, 2, 0, 0x80000000});
     },
     [](const CEUInterpreter& eu)
     {
         // avg rounds a half up, so 1 and 2 give 2. Averaging 0x80000000 with itself needs a
         // 33-bit sum, and a sum cut to 32 bits would give 0 instead.
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 4), V<uint32_t>({2, 2, 0, 0x80000000}));
         // The number of leading zeros is 31 for the value 1 and 0 when the top bit is set. A zero
         // input gives the full width, 32.
         EXPECT_EQ(eu.GRF<uint32_t>(7, 0, 4), V<uint32_t>({31, 30, 32, 0}));
     }},
    {"rounding",
     [](CTestKernel& k)
     {
         k.Op(EU_OPCODE_RNDD, 4, R(2, F), R(5, F));
         k.Op(EU_OPCODE_RNDU, 4, R(6, F), R(5, F));
         k.Op(EU_OPCODE_RNDE, 4, R(7, F), R(5, F));
         k.Op(EU_OPCODE_RNDZ, 4, R(8, F), R(5, F));
         k.Op(EU_OPCODE_FRC, 4, R(9, F), R(5, F));
     },
     [](CEUInterpreter& eu) {
         eu.SetGRF<float>(5, 0, {1.5f, -1.5f, 2.5f, -0.25f});
     },
     [](const CEUInterpreter& eu)
     {
         // Rounding down goes toward minus infinity and not toward zero, so -1.5 gives -2 and
         // -0.25 gives -1.
         EXPECT_EQ(eu.GRF<float>(2, 0, 4), V({1.0f, -2.0f, 2.0f, -1.0f}));
         EXPECT_EQ(eu.GRF<float>(6, 0, 4), V({2.0f, -1.0f, 3.0f, 0.0f}));
         // Ties go to the even neighbour: 1.5 and 2.5 both give 2, and -1.5 gives -2.
         EXPECT_EQ(eu.GRF<float>(7, 0, 4), V({2.0f, -2.0f, 2.0f, 0.0f}));
         EXPECT_EQ(eu.GRF<float>(8, 0, 4), V({1.0f, -1.0f, 2.0f, 0.0f}));
         // The fraction is x minus its rounding down, so it is never negative here: -0.25 - (-1) =
         // 0.75.
         EXPECT_EQ(eu.GRF<float>(9, 0, 4), V({0.5f, 0.5f, 0.5f, 0.75f}));
     }},
    {"rounding under the round-increment condition, then the predicated add that completes it",
     [](CTestKernel& k)
     {
         auto& rnde = k.Op(EU_OPCODE_RNDE, 4, R(2, F), R(5, F));
         rnde.SetConditionalModifier(EU_CONDITIONAL_MODIFIER_R);
         // The flags go to register 1 because the rndu below writes flag register 0. Sharing one
         // would destroy the bits that the predicated add still needs.
         rnde.SetFlagRegisterNumber(1);
         k.Op(EU_OPCODE_RNDU, 4, R(6, F), R(5, F))
             .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_R);
         // Copies the four channels without a predicate first. The add then rewrites only the
         // flagged ones, so the others keep their rounded value.
         k.Op(EU_OPCODE_MOV, 4, R(7, F), R(2, F));
         auto& add = k.Op(EU_OPCODE_ADD, 4, R(7, F), R(2, F), Imm(1.0f));
         // Only channels whose flag bit is set get the extra 1.0. Here that is channel 0, where 1
         // + 1 completes 1.5 to 2.
         add.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
         add.SetFlagRegisterNumber(1);
     },
     [](CEUInterpreter& eu) {
         eu.SetGRF<float>(5, 0, {1.5f, -1.5f, 2.5f, -0.25f});
     },
     [](const CEUInterpreter& eu)
     {
         // rnde: exact 2, -2, 2, -0; rounded down 1, -2, 2, -1. Where the exact value lies
         // above the rounding down, and is no zero, the flag asks for 1.0 more.
         EXPECT_EQ(eu.GRF<float>(2, 0, 4), V({1.0f, -2.0f, 2.0f, -0.0f}));
         // Only 1.5 needs the increment, since its even neighbour 2 lies above 1. For -1.5 and 2.5
         // the rounding down is already the answer, and -0.25 is excluded because its result is a
         // zero.
         EXPECT_EQ(eu.Flag(1) & 0xF, 0x1);
         // The comparison above cannot tell -0.0 from 0.0, so the sign bit is tested separately.
         EXPECT_TRUE(std::signbit(eu.GRF<float>(2, 3)));
         // rndu: exact 2, -1, 3, -0.
         EXPECT_EQ(eu.GRF<float>(6, 0, 4), V({1.0f, -2.0f, 2.0f, -0.0f}));
         // rndu has to step up in channels 0 to 2, from 1, -2 and 2 to 2, -1 and 3, hence 0x7.
         // Channel 3 is written as -0 directly and needs no flag.
         EXPECT_EQ(eu.Flag(0) & 0xF, 0x7);
         // The completed rnde, the sign of its zero kept.
         EXPECT_EQ(eu.GRF<float>(7, 0, 4), V({2.0f, -2.0f, 2.0f, -0.0f}));
         EXPECT_TRUE(std::signbit(eu.GRF<float>(7, 3)));
     }},
    {"mach: the high half to the destination, the low half kept in the accumulator",
     [](CTestKernel& k)
     {
         k.Op(EU_OPCODE_MUL, 4, A(0x20, D), R(3, D), R(4, D));
         k.Op(EU_OPCODE_MACH, 4, R(2, D), R(3, D), R(4, D));
         // The low half has to be copied out before the next mach replaces the accumulator.
         k.Op(EU_OPCODE_MOV, 4, R(8, UD), A(0x20, UD));
         // No mul of r7 comes first, so this result has to come from the instruction's own sources
         // and not from what the accumulator held before.
         k.Op(EU_OPCODE_MACH, 4, R(6, UD), R(7, UD), R(7, UD));
         k.Op(EU_OPCODE_MOV, 4, R(9, UD), A(0x20, UD));
         // Into the accumulator itself: the low half is written last.
         k.Op(EU_OPCODE_MACH, 4, A(0x20, D), R(3, D), R(4, D));
         k.Op(EU_OPCODE_MOV, 4, R(10, UD), A(0x20, UD));
     },
     [](CEUInterpreter& eu)
     {
         eu.SetGRF<int32_t>(3, 0, {-3, 0x7FFFFFFF, 65536, -1});
         eu.SetGRF<int32_t>(4, 0, {5, 0x7FFFFFFF, 65536, -1});
         eu.SetGRF<uint32_t>(7, 0, {0xFFFFFFFFu, 2u, 0x80000000u, 3u});
     },
     [](const CEUInterpreter& eu)
     {
         // -15, 0x3FFFFFFF00000001, 2^32, 1.
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 4), V({0xFFFFFFFFu, 0x3FFFFFFFu, 1u, 0u}));
         // Channel 0 is -15: its high half in r2 is all ones, and its low half here is 0xFFFFFFF1.
         // Channel 2 is 2^32, with 1 in the high half and 0 in the low one.
         EXPECT_EQ(eu.GRF<uint32_t>(8, 0, 4), V({0xFFFFFFF1u, 1u, 0u, 1u}));
         // Unsigned squares: 0xFFFFFFFE00000001, 4, 2^62, 9.
         EXPECT_EQ(eu.GRF<uint32_t>(6, 0, 4), V({0xFFFFFFFEu, 0u, 0x40000000u, 0u}));
         EXPECT_EQ(eu.GRF<uint32_t>(9, 0, 4), V({1u, 4u, 0u, 9u}));
         EXPECT_EQ(eu.GRF<uint32_t>(10, 0, 4), V({0xFFFFFFF1u, 1u, 0u, 1u}));
     }},
    {"cmp sets all bits of a true channel and its flag",
     [](CTestKernel& k)
     {
         k.Op(EU_OPCODE_CMP, 8, R(2, UD), R(3, F), Imm(0.0f))
             .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_L);
         // Only two channels are executed, so just two flag bits and two words of r5 may change.
         k.Op(EU_OPCODE_CMP, 2, R(5, UW), R(6, UD), ImmUD(7))
             .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_Z);
     },
     [](CEUInterpreter& eu)
     {
         CommonInputs(eu);
         eu.SetGRF<uint32_t>(6, 0, {7, 8});
         // The third word lies outside the two executed channels and must keep 0x2222. The first
         // two start as 0x1111, so a false result has to be written as 0 and not merely skipped.
         eu.SetGRF<uint16_t>(5, 0, {0x1111, 0x1111, 0x2222});
     },
     [](const CEUInterpreter& eu)
     {
         const uint32_t t = 0xFFFFFFFF;
         // A true channel is filled with ones over the width of the destination type, 32 bits here
         // and 16 bits in the word compare below.
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 8), V<uint32_t>({0, t, 0, t, 0, t, 0, t}));
         EXPECT_EQ(eu.GRF<uint16_t>(5, 0, 3), V<uint16_t>({0xFFFF, 0, 0x2222}));
         // The first compare leaves 10101010. The second finds 7 equal to 7 and 8 unequal, so the
         // low two bits become 01 and the other six stay.
         EXPECT_EQ(eu.Flag(0), 0xA9u) << "0xAA, then bits 0-1 from the second compare";
     }},
    {"cmpn: a NaN in source 1 makes every condition hold; a NaN in source 0 alone is unordered",
     [](CTestKernel& k)
     {
         const EU_CONDITIONAL_MODIFIER modifiers[] = {
             EU_CONDITIONAL_MODIFIER_Z,  EU_CONDITIONAL_MODIFIER_NZ, EU_CONDITIONAL_MODIFIER_G,
             EU_CONDITIONAL_MODIFIER_GE, EU_CONDITIONAL_MODIFIER_L,  EU_CONDITIONAL_MODIFIER_LE};
         // One register per modifier, r20 to r25, and a cmp .ge into r26.
         for (unsigned int m = 0; m < 6; ++m)
         {
             k.Op(EU_OPCODE_CMPN, 8, R(20 + m, UD), R(3, F), R(4, F))
                 .SetConditionalModifier(modifiers[m]);
         }
         k.Op(EU_OPCODE_CMP, 8, R(26, UD), R(3, F), R(4, F))
             .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_GE);
     },
     [](CEUInterpreter& eu)
     {
         // Channels: a NaN b 1; a 1 b NaN; both NaN; 1 2; 2 1; 1 1; -0 +0; inf inf.
         const float inf = std::numeric_limits<float>::infinity();
         // Channel 0 has a NaN only in source 0, channel 1 only in source 1, and channel 2 in
         // both. The rest are ordinary orderings, a pair of zeros with opposite signs and a pair
         // of infinities.
         eu.SetGRF<float>(3, 0, {kNaN, 1, kNaN, 1, 2, 1, -0.0f, inf});
         eu.SetGRF<float>(4, 0, {1, kNaN, kNaN, 2, 1, 1, 0.0f, inf});
     },
     [](const CEUInterpreter& eu)
     {
         const uint32_t t = 0xFFFFFFFF;
         // z, nz, g, ge, l, le: channels 1 and 2 hold for each; channel 0 only for nz.
         EXPECT_EQ(eu.GRF<uint32_t>(20, 0, 8), V<uint32_t>({0, t, t, 0, 0, t, t, t}));
         // In channel 0 the NaN is unequal to 1, so nz holds there by the ordinary unordered rule.
         // Channel 6 does not hold because -0 equals +0.
         EXPECT_EQ(eu.GRF<uint32_t>(21, 0, 8), V<uint32_t>({t, t, t, t, t, 0, 0, 0}));
         EXPECT_EQ(eu.GRF<uint32_t>(22, 0, 8), V<uint32_t>({0, t, t, 0, t, 0, 0, 0}));
         EXPECT_EQ(eu.GRF<uint32_t>(23, 0, 8), V<uint32_t>({0, t, t, 0, t, t, t, t}));
         EXPECT_EQ(eu.GRF<uint32_t>(24, 0, 8), V<uint32_t>({0, t, t, t, 0, 0, 0, 0}));
         EXPECT_EQ(eu.GRF<uint32_t>(25, 0, 8), V<uint32_t>({0, t, t, t, 0, t, t, t}));
         // cmp keeps NaN unordered in either source.
         EXPECT_EQ(eu.GRF<uint32_t>(26, 0, 8), V<uint32_t>({0, 0, 0, 0, t, t, t, t}));
         // The seven compares all write flag register 0, so only the last one can be seen:
         // channels 4 to 7 hold, which is 0xF0.
         EXPECT_EQ(eu.Flag(0), 0xF0u) << "the flag of the last compare";
     }},
    {"sel by predicate",
     [](CTestKernel& k)
     {
         k.Op(EU_OPCODE_SEL, 4, R(2, UD), R(5, UD), R(6, UD))
             .SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
     },
     [](CEUInterpreter& eu)
     {
         eu.SetFlag(0, 0x5);
         eu.SetGRF<uint32_t>(5, 0, {1, 2, 3, 4});
         eu.SetGRF<uint32_t>(6, 0, {10, 20, 30, 40});
     },
     [](const CEUInterpreter& eu) {
         // The flag value 0x5 has bits 0 and 2 set: those channels take the first source, the
         // other two the second.
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 4), V<uint32_t>({1, 20, 3, 40}));
     }},
    {"sel.l and sel.ge are minimum and maximum",
     [](CTestKernel& k)
     {
         // With a conditional modifier and no predicate, sel compares its sources itself and keeps
         // the first where the condition holds, otherwise the second.
         k.Op(EU_OPCODE_SEL, 4, R(2, F), R(3, F), R(4, F))
             .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_L);
         k.Op(EU_OPCODE_SEL, 4, R(6, F), R(3, F), R(4, F))
             .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_GE);
     },
     [](CEUInterpreter& eu)
     {
         CommonInputs(eu);
         // The comparisons would yield 0xA for l and 0x5 for ge in the four channels. Neither
         // matches the low bits of 0x3C, so a stray flag write would be seen.
         eu.SetFlag(0, 0x3C);
     },
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<float>(2, 0, 4), V({0.5f, -2.0f, 2.0f, -4.0f}));
         EXPECT_EQ(eu.GRF<float>(6, 0, 4), V({1.0f, 0.5f, 3.5f, 2.0f}));
         EXPECT_EQ(eu.Flag(0), 0x3Cu) << "a minimum or maximum writes no flag";
     }},
    {"immediates of every scalar type",
     [](CTestKernel& k)
     {
         // The word immediate 0xFFFF counts as -1 and is sign-extended to the wider addition, so
         // 10 becomes 9 and not 65545.
         k.Op(EU_OPCODE_ADD, 1, R(2, D), R(5, D), Imm(0xFFFF, W));
         k.Op(EU_OPCODE_MOV, 1, R(6, UD), ImmUD(0xABCD1234));
         k.Op(EU_OPCODE_MOV, 1, R(7, F), Imm(2.5f));
         k.Op(EU_OPCODE_MOV, 1, R(8, D), ImmD(-7));
         k.Op(EU_OPCODE_MOV, 1, R(9, UD), Imm(0xABCDFFFE, UW)); // the low word counts
         // Low bits 0xFFFE as in the line above, but the signed type makes it -2 where the
         // unsigned one gives 65534.
         k.Op(EU_OPCODE_MOV, 1, R(10, D), Imm(0xFFFE, W));
     },
     [](CEUInterpreter& eu) { eu.SetGRF<int32_t>(5, 0, {10}); },
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<int32_t>(2, 0), 9);
         EXPECT_EQ(eu.GRF<uint32_t>(6, 0), 0xABCD1234u);
         EXPECT_EQ(eu.GRF<float>(7, 0), 2.5f);
         EXPECT_EQ(eu.GRF<int32_t>(8, 0), -7);
         EXPECT_EQ(eu.GRF<uint32_t>(9, 0), 0xFFFEu);
         EXPECT_EQ(eu.GRF<int32_t>(10, 0), -2);
     }},
    {"packed integer vectors index nibbles by destination word",
     [](CTestKernel& k)
     {
         // The eight nibbles are indexed by the destination's offset in words, so a 32-bit channel
         // n takes nibble 2n. In 0x30000 the 3 is nibble 4 and therefore lands in channel 2.
         k.Op(EU_OPCODE_MOV, 4, R(2, UD), Imm(0x30000, EU_REGISTER_TYPE_V));
         k.Op(EU_OPCODE_MOV, 8, R(3, UW), Imm(0x76543210, EU_REGISTER_TYPE_V));
         // Nibbles are signed four-bit numbers. From the lowest, the even ones are 1, F, 1, F,
         // which become 1, -1, 1, -1 and are then converted to float.
         k.Op(EU_OPCODE_MOV, 4, R(4, F), Imm(0xFF01FF01, EU_REGISTER_TYPE_V));
         k.Op(EU_OPCODE_MOV, 4, R(5, D), Imm(0x01000001, EU_REGISTER_TYPE_V));
     },
     [](CEUInterpreter&) {},
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 4), V<uint32_t>({0, 0, 3, 0}));
         EXPECT_EQ(eu.GRF<uint16_t>(3, 0, 8), V<uint16_t>({0, 1, 2, 3, 4, 5, 6, 7}));
         EXPECT_EQ(eu.GRF<float>(4, 0, 4), V({1.0f, -1.0f, 1.0f, -1.0f}));
         EXPECT_EQ(eu.GRF<int32_t>(5, 0, 4), V({1, 0, 0, 1}));
     }},
    {"packed float vector",
     [](CTestKernel& k)
     {
         unsigned int vf = 0;
         // Four floats share one 32-bit immediate, a byte each, so only certain values can be
         // encoded. The call reports whether these could, and the case stops if not, because vf
         // would then not hold them.
         ASSERT_TRUE(MakeRestrictedVec4f(1.0f, 2.0f, 0.5f, -1.5f, vf));
         k.Op(EU_OPCODE_MOV, 4, R(2, F), Imm(vf, EU_REGISTER_TYPE_VF));
         k.Op(EU_OPCODE_ADD, 4, R(6, F), R(5, F), Imm(vf, EU_REGISTER_TYPE_VF));
     },
     [](CEUInterpreter& eu) {
         eu.SetGRF<float>(5, 0, {1.0f, 1.0f, 1.0f, 1.0f});
     },
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<float>(2, 0, 4), V({1.0f, 2.0f, 0.5f, -1.5f}));
         // Each channel adds its own element of the vector to 1, for example 1 - 1.5 = -0.5 in the
         // last. This covers the vector as a second source, where the mov above has it as the only
         // one.
         EXPECT_EQ(eu.GRF<float>(6, 0, 4), V({2.0f, 3.0f, 1.5f, -0.5f}));
     }},
    {"packed integer vectors repeat every 16 bytes of the destination",
     [](CTestKernel& k)
     {
         // Sixteen words fill 32 bytes, but the immediate has nibbles for only eight words, so the
         // ninth channel starts again at nibble 0.
         k.Op(EU_OPCODE_MOV, 16, R(2, UW), Imm(0x76543210, EU_REGISTER_TYPE_V));
         // The region has rows of four channels with a step of 0 inside a row and 2 between rows:
         // four channels read word 4, the next four read word 6. The even nibbles of the immediate
         // are 0, 1, 0, 1.
         k.Op(EU_OPCODE_ADD, 8, R(3, F), R(4, UW, 4).Region(2, 4, 0),
              Imm(0x01000100, EU_REGISTER_TYPE_V));
     },
     [](CEUInterpreter& eu) {
         eu.SetGRF<uint16_t>(4, 4, {10, 0, 20, 0});
     },
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<uint16_t>(2, 0, 16),
                   V<uint16_t>({0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7}));
         // Floats take the even nibbles, again from byte 16 on.
         EXPECT_EQ(eu.GRF<float>(3, 0, 8), V<float>({10, 11, 10, 11, 20, 21, 20, 21}));
     }},
    {"a compressed word source goes on with its region",
     [](CTestKernel& k)
     {
         // Sixteen floats fill r2 and r3, while sixteen words fit into r4 alone. The second half
         // must go on at word 8 of r4. Stepping a whole register, as for float sources, would read
         // r5 instead.
         k.Op(EU_OPCODE_ADD, 16, R(2, F), R(4, UW), R(5, F).Region(0, 1, 0).Neg())
             .SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED);
     },
     [](CEUInterpreter& eu)
     {
         eu.SetGRF<uint16_t>(4, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
         eu.SetGRF<float>(5, 0, {0.5f});
     },
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<float>(2, 0, 8),
                   V<float>({-0.5f, 0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f}));
         // Channel 8 is 8 - 0.5 = 7.5. The scalar region of r5 gives the same 0.5 to both halves.
         EXPECT_EQ(eu.GRF<float>(3, 0, 8),
                   V<float>({7.5f, 8.5f, 9.5f, 10.5f, 11.5f, 12.5f, 13.5f, 14.5f}));
     }},
    {"plane and line load the accumulator that mac adds to",
     [](CTestKernel& k)
     {
         // plane: p0 x + p1 y + p3, x and y in register pairs (two pairs compressed).
         k.Op(EU_OPCODE_PLANE, 8, R(2, F), R(5, F).Region(0, 1, 0), R(6, F));
         // In the compressed form the halves are stored one after the other: r10 and r11 are x and
         // y of channels 0 to 7, r12 and r13 those of channels 8 to 15.
         k.Op(EU_OPCODE_PLANE, 16, R(8, F), R(5, F, 4).Region(0, 1, 0), R(10, F))
             .SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED);
         // line then mac: p0 x + p3, then + p1 y.
         k.Op(EU_OPCODE_LINE, 8, Null(F), R(5, F).Region(0, 1, 0), R(6, F));
         k.Op(EU_OPCODE_MAC, 8, R(14, F), R(5, F, 1).Region(0, 1, 0), R(7, F));
         // Unlike plane, this pair takes the sixteen x values from r16 and r17 and the sixteen y
         // values from r18 and r19, so x and y are not interleaved by half.
         k.Op(EU_OPCODE_LINE, 16, Null(F), R(5, F, 4).Region(0, 1, 0), R(16, F))
             .SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED);
         k.Op(EU_OPCODE_MAC, 16, R(20, F), R(5, F, 5).Region(0, 1, 0), R(18, F))
             .SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED);
     },
     [](CEUInterpreter& eu)
     {
         // The 99 in the third place of each coefficient group belongs to no term of the formula,
         // so using it by mistake would throw the results far off.
         eu.SetGRF<float>(5, 0, {2, 3, 99, 10, -1, 4, 99, 100});
         eu.SetGRF<float>(6, 0, {0, 1, 2, 3, 4, 5, 6, 7});
         eu.SetGRF<float>(7, 0, {1, 1, 1, 1, 2, 2, 2, 2});
         eu.SetGRF<float>(10, 0, {0, 1, 2, 3, 4, 5, 6, 7});
         eu.SetGRF<float>(11, 0, {0, 0, 0, 0, 1, 1, 1, 1});
         eu.SetGRF<float>(12, 0, {8, 9, 10, 11, 12, 13, 14, 15});
         eu.SetGRF<float>(13, 0, {2, 2, 2, 2, 3, 3, 3, 3});
         eu.SetGRF<float>(16, 0, {0, 1, 2, 3, 4, 5, 6, 7});
         eu.SetGRF<float>(17, 0, {8, 9, 10, 11, 12, 13, 14, 15});
         eu.SetGRF<float>(18, 0, {1, 1, 1, 1, 1, 1, 1, 1});
         eu.SetGRF<float>(19, 0, {2, 2, 2, 2, 2, 2, 2, 2});
     },
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<float>(2, 0, 8), V<float>({13, 15, 17, 19, 24, 26, 28, 30}));
         EXPECT_EQ(eu.GRF<float>(8, 0, 8), V<float>({100, 99, 98, 97, 100, 99, 98, 97}));
         EXPECT_EQ(eu.GRF<float>(9, 0, 8), V<float>({100, 99, 98, 97, 100, 99, 98, 97}));
         // Equal to r2, because line followed by mac computes the same sum as a single plane from
         // the same inputs.
         EXPECT_EQ(eu.GRF<float>(14, 0, 8), V<float>({13, 15, 17, 19, 24, 26, 28, 30}));
         // Channel 0 is -1 * 0 + 100 + 4 * 1 = 104. Channel 8, in the next register, is -8 + 100 +
         // 4 * 2 = 100.
         EXPECT_EQ(eu.GRF<float>(20, 0, 8), V<float>({104, 103, 102, 101, 100, 99, 98, 97}));
         EXPECT_EQ(eu.GRF<float>(21, 0, 8), V<float>({100, 99, 98, 97, 96, 95, 94, 93}));
         // The accumulator holds the last mac's result.
         EXPECT_EQ(eu.ARF<float>(0x21, 7), 93.0f);
     }},
    {"dot products",
     [](CTestKernel& k)
     {
         k.Op16(EU_OPCODE_DP4, 8, R(2, F), R(3, F), R(4, F));
         k.Op16(EU_OPCODE_DPH, 4, R(5, F), R(3, F), R(4, F));
         k.Op16(EU_OPCODE_DP3, 4, R(6, F), R(3, F), R(4, F));
         // The mask 0x9 enables x and w only, so y and z keep the zeros they had before.
         k.Op16(EU_OPCODE_DP2, 4, R(7, F).Mask(0x9), R(3, F), R(4, F));
     },
     [](CEUInterpreter& eu)
     {
         eu.SetGRF<float>(3, 0, {1, 2, 3, 4, 5, 6, 7, 8});
         eu.SetGRF<float>(4, 0, {1, 1, 1, 1, 2, 2, 2, 2});
     },
     [](const CEUInterpreter& eu)
     {
         // Each group of four channels forms its own sum and replicates it: 1 + 2 + 3 + 4 = 10,
         // and (5 + 6 + 7 + 8) * 2 = 52.
         EXPECT_EQ(eu.GRF<float>(2, 0, 8), V<float>({10, 10, 10, 10, 52, 52, 52, 52}));
         // dph takes the fourth component of the first source as 1: 1 + 2 + 3 + 1 = 7. The 4
         // stored there is not used, otherwise the result would equal the 10 of dp4.
         EXPECT_EQ(eu.GRF<float>(5, 0, 4), V<float>({7, 7, 7, 7}));
         EXPECT_EQ(eu.GRF<float>(6, 0, 4), V<float>({6, 6, 6, 6}));
         EXPECT_EQ(eu.GRF<float>(7, 0, 4), V<float>({3, 0, 0, 3}));
     }},
};
} // namespace

TEST(EUInterpreterAlu, Operations)
{
    // The whole table runs as one test, so a new case needs only a new entry in it.
    RunKernelCases(7, kAluCases);
}

TEST(EUInterpreterAlu, SourcesAreReadBeforeTheDestinationIsWritten)
{
    // mov (8) r5.1<1>:ud r5.0<8;8,1>:ud shifts the register up by one element.
    CTestKernel k(7);
    // Source and destination overlap by seven elements. Copying one element at a time would spread
    // the first value, 1, over the whole destination.
    k.Op(EU_OPCODE_MOV, 8, R(5, UD, 1), R(5, UD, 0));
    CEUInterpreter eu(7);
    eu.SetGRF<uint32_t>(5, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    // The eighth channel is written past the end of r5, into the first element of r6. The 9 put
    // there must be replaced by 8.
    eu.SetGRF<uint32_t>(6, 0, {9});
    ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
    // Nine elements are read to cover both registers: r5.0 lies before the destination and keeps
    // its 1, then the eight old values follow, shifted by one.
    EXPECT_EQ(eu.GRF<uint32_t>(5, 0, 9), V<uint32_t>({1, 1, 2, 3, 4, 5, 6, 7, 8}));
}
