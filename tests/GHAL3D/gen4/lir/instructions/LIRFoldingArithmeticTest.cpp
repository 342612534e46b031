// The shared compile-time evaluation of the ALU folds: range-checked float-to-integer
// conversion, 64-bit integer division with its fixed results for a zero divisor, masked
// shifts, the safe float operations' NaN, uniformity and vector-float packing. Every case is
// also a check that the host has no undefined behaviour on these inputs (the sanitizer build
// stops on any).
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/LIRFoldingArithmetic.h"

using namespace GHAL3D::LIRFolding;

// The conversion truncates toward zero to 64 bits and keeps the low word, so 3.0e9, too large for
// a signed 32-bit integer, keeps its unsigned pattern and -1.5 becomes -1. NaN, the infinities and
// values beyond 64 bits give 0.
TEST(LIRFoldingArithmetic, ConversionsCheckTheRangeFirst)
{
    const struct
    {
        float in;
        uint32_t want;
    } cases[] = {
        {-1.5f, 0xFFFFFFFFu},
        {3.0e9f, 0xB2D05E00u},
        {-1.0f, 0xFFFFFFFFu},
        {2.75f, 2u},
        {-0.0f, 0u},
        {std::ldexp(1.0f, 62), 0u},        // 2^62: low 32 bits are zero
        {std::ldexp(1.0f, 62) * 1.5f, 0u}, // 3 x 2^61
        {std::ldexp(1.0f, 63), 0u},        // out of range
        {-std::ldexp(1.0f, 63), 0u},
        {INFINITY, 0u},
        {-INFINITY, 0u},
        {std::numeric_limits<float>::quiet_NaN(), 0u},
        {4294967296.0f + 8192.0f * 2, 16384u}, // 2^32 + 2^14
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FloatToInteger(Bits(c.in)), c.want) << c.in;
    }
    EXPECT_EQ(FloatToInteger(0xFFC00001u), 0u); // a negative NaN
}

TEST(LIRFoldingArithmetic, DivisionsInSixtyFourBits)
{
    // With a zero divisor the sign of the dividend picks the answer, for quotient and remainder
    // alike: all ones for zero or a positive dividend, 0 for a negative one.
    EXPECT_EQ(SignedDivide(7, 0), 0xFFFFFFFFu);
    EXPECT_EQ(SignedDivide(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(SignedDivide(static_cast<uint32_t>(-7), 0), 0u);
    EXPECT_EQ(SignedRemainder(7, 0), 0xFFFFFFFFu);
    EXPECT_EQ(SignedRemainder(static_cast<uint32_t>(-7), 0), 0u);
    // The quotient 2^31 overflows a signed 32-bit integer but fits in 64 bits; its low word is the
    // dividend again.
    EXPECT_EQ(SignedDivide(0x80000000u, 0xFFFFFFFFu), 0x80000000u);
    EXPECT_EQ(SignedRemainder(0x80000000u, 0xFFFFFFFFu), 0u);
    // Quotients truncate toward zero and the remainder takes the sign of the dividend: -7 = -3 * 2
    // - 1, and 7 = -3 * -2 + 1.
    EXPECT_EQ(SignedDivide(static_cast<uint32_t>(-7), 2), static_cast<uint32_t>(-3));
    EXPECT_EQ(SignedRemainder(static_cast<uint32_t>(-7), 2), static_cast<uint32_t>(-1));
    EXPECT_EQ(SignedRemainder(7, static_cast<uint32_t>(-2)), 1u);
    EXPECT_EQ(UnsignedDivide(7, 2), 3u);
    EXPECT_EQ(UnsignedRemainder(7, 2), 1u);
    EXPECT_EQ(UnsignedDivide(7, 0), 0xFFFFFFFFu);
    EXPECT_EQ(UnsignedRemainder(7, 0), 0xFFFFFFFFu);
    // As signed values this would be -1 / -2^31, which is 0.
    EXPECT_EQ(UnsignedDivide(0xFFFFFFFFu, 0x80000000u), 1u);
}

TEST(LIRFoldingArithmetic, ShiftsAndProducts)
{
    // Only the low five bits of the count matter: 33 shifts by 1 and 32 by 0.
    EXPECT_EQ(ShiftLeft(1, 33), 2u);
    EXPECT_EQ(ShiftLeft(1, 32), 1u);
    EXPECT_EQ(ShiftLeft(0xFFFFFFFFu, 31), 0x80000000u);
    EXPECT_EQ(ShiftRightLogical(0x80000000u, 31), 1u);
    EXPECT_EQ(ShiftRightArithmetic(0x80000000u, 31), 0xFFFFFFFFu);
    EXPECT_EQ(ShiftRightArithmetic(0x80000000u, 33), 0xC0000000u);
    EXPECT_EQ(ShiftRightArithmetic(0x40000000u, 30), 1u);
    EXPECT_EQ(ShiftRightArithmetic(0x80000000u, 0), 0x80000000u);
    EXPECT_EQ(MultiplyLow(0xFFFFFFFFu, 0xFFFFFFFFu), 1u);
    EXPECT_EQ(MultiplyLow(0x10000u, 0x10001u), 0x10000u);
    EXPECT_EQ(MultiplyHighSigned(0x80000000u, 0x80000000u), 0x40000000u);
    // The signed product is -2, whose high word is all ones; an unsigned multiply would give 1.
    EXPECT_EQ(MultiplyHighSigned(0xFFFFFFFFu, 2), 0xFFFFFFFFu);
    EXPECT_EQ(MultiplyHighUnsigned(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFEu);
}

TEST(LIRFoldingArithmetic, SafeFloatsUniformityAndPacking)
{
    const uint32_t inf = 0x7F800000u;
    // Invalid operations must give exactly this NaN pattern, whichever NaN the host's own
    // arithmetic produces.
    EXPECT_EQ(FloatMultiply(inf, 0), 0x7FFFFFFFu);
    EXPECT_EQ(FloatAdd(inf, 0xFF800000u), 0x7FFFFFFFu);
    EXPECT_EQ(FloatAdd(0x80000000u, 0x80000000u), 0x80000000u);
    EXPECT_EQ(FloatAdd(0x80000000u, 0u), 0u);
    EXPECT_EQ(FloatDivide(0x3F800000u, 0x80000000u), 0xFF800000u);
    EXPECT_EQ(FloatDivide(0u, 0u), 0x7FFFFFFFu);
    EXPECT_EQ(FloatMultiplyAdd(Bits(2.0f), Bits(3.0f), Bits(1.0f)), Bits(7.0f));
    // 2^127 x 4 overflows to infinity.
    EXPECT_EQ(FloatMultiply(0x7F000000u, Bits(4.0f)), inf);
    // Rounded after the product: (1 + 2^-12)^2 - 1 keeps no 2^-24 term.
    const float e = 1.0f + std::ldexp(1.0f, -12);
    // The exact square is 1 + 2^-11 + 2^-24. The last term is half a unit in the last place, and
    // the tie rounds to even, dropping it; a fused multiply-add would keep it.
    EXPECT_EQ(FloatMultiplyAdd(Bits(e), Bits(e), Bits(-1.0f)), Bits(std::ldexp(1.0f, -11)));
    EXPECT_EQ(FloatLog2(Bits(8.0f)), Bits(3.0f));
    // The fraction is measured from the floor: -1.25 - (-2) = 0.75.
    EXPECT_EQ(FloatFraction(Bits(-1.25f)), Bits(0.75f));
    EXPECT_TRUE(IsNaN(0x7FFFFFFFu));
    EXPECT_TRUE(IsNaN(0xFFC00000u));
    EXPECT_FALSE(IsNaN(inf));
    EXPECT_TRUE(IsZero(0x80000000u));

    const uint32_t values[4] = {5, 5, 9, 5};
    uint32_t u = 0;
    // Mask 0xB skips component 2, the only one that differs; an empty mask is not uniform.
    EXPECT_TRUE(Uniform(0xB, values, u));
    EXPECT_EQ(u, 5u);
    EXPECT_FALSE(Uniform(0xF, values, u));
    EXPECT_FALSE(Uniform(0, values, u));
    const uint32_t floats[4] = {Bits(1.0f), Bits(-2.0f), Bits(0.1f), Bits(15.5f)};
    uint32_t packed = 0;
    // Each selected component fills its own byte, here 0x30, 0xC0 and 0x6F, and the skipped one
    // leaves 0. With 0xF the call fails, as 0.1 has no exact packed form.
    EXPECT_TRUE(PackVectorFloat(0xB, floats, packed));
    EXPECT_EQ(packed, 0x6F00C030u);
    EXPECT_FALSE(PackVectorFloat(0xF, floats, packed));
    const uint32_t edges[4] = {Bits(0.125f), Bits(0.1328125f), Bits(16.0f), 0};
    // 0.125 would encode as byte 0x00, which means zero, so it is refused; the next step up,
    // 0.1328125, encodes as 0x01.
    EXPECT_FALSE(PackVectorFloat(0x1, edges, packed));
    EXPECT_TRUE(PackVectorFloat(0x2, edges, packed));
    EXPECT_EQ(packed, 0x0100u);
    EXPECT_FALSE(PackVectorFloat(0x4, edges, packed));
}
