// Tests of the numeric utilities: min/max/clamp with NaN, bit scans and alignment, tag
// completion with wrap-around, safe division, the safe-arithmetic tables against IEEE,
// half floats, fixed point and normalised integers.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "tSTD/Numeric.h"

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Comparing patterns tells -0.0f from 0.0f and lets a NaN be matched, neither of which a float
// comparison can do.
uint32_t Bits(float f)
{
    return tSTD::FloatBits(f);
}
} // namespace

TEST(NumericTest, MinMaxClamp)
{
    EXPECT_EQ(tSTD::Min<unsigned short>(3, 2), 2);
    EXPECT_EQ(tSTD::Min(-3, 2), -3);
    EXPECT_EQ(tSTD::Max<unsigned char>(3, 200), 200);
    EXPECT_EQ(tSTD::Max(5l, -5l), 5l);
    // A NaN operand yields b.
    EXPECT_EQ(tSTD::Min(kNaN, 1.0f), 1.0f);
    // Here b is the NaN itself, so swapping the arguments changes the result.
    EXPECT_TRUE(std::isnan(tSTD::Min(1.0f, kNaN)));
    EXPECT_EQ(tSTD::Max(kNaN, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(tSTD::Max(1.0f, kNaN)));
    // Min of equal floats of different zero sign: a (a <= b).
    EXPECT_EQ(Bits(tSTD::Min(-0.0f, 0.0f)), 0x80000000u);

    EXPECT_EQ(tSTD::Clamp(5u, 1u, 3u), 3u);
    EXPECT_EQ(tSTD::Clamp(0u, 1u, 3u), 1u);
    EXPECT_EQ(tSTD::Clamp(2.5f, 0.0f, 1.0f), 1.0f);
    // Clamping does not remove a NaN; a caller that needs a number in range has to test for it
    // first.
    EXPECT_TRUE(std::isnan(tSTD::Clamp(kNaN, 0.0f, 1.0f)));
    EXPECT_EQ(tSTD::ClampMax(9u, 4u), 4u);
    EXPECT_EQ(tSTD::ClampMin(-2.0f, 0.0f), 0.0f);
    EXPECT_TRUE(std::isnan(tSTD::ClampMin(kNaN, 0.0f)));
}

TEST(NumericTest, BitsAndAlignment)
{
    // The count runs from the top bit: 1 has 31 zeros above it, so the index of the highest set
    // bit is 31 minus the result. Zero gives 0, the same as 0x80000000, so callers must tell the
    // two apart themselves.
    EXPECT_EQ(tSTD::bsr(1), 31u);
    EXPECT_EQ(tSTD::bsr(0x40000000u), 1u);
    EXPECT_EQ(tSTD::bsr(0), 0u);
    EXPECT_EQ(tSTD::bsr(0x80000000u), 0u);
    EXPECT_EQ(tSTD::bsf(8), 3u);
    EXPECT_EQ(tSTD::bsf(1), 0u);
    // The same answer as for 1: zero has no set bit to report.
    EXPECT_EQ(tSTD::bsf(0), 0u);
    EXPECT_EQ(tSTD::bsf(0x80000000u), 31u);

    // Zero passes the power-of-two test but fails the divisible-by-four test below, so neither
    // treats it as arithmetic would.
    EXPECT_TRUE(tSTD::IsPowerOfTwo(0));
    EXPECT_TRUE(tSTD::IsPowerOfTwo(64));
    EXPECT_FALSE(tSTD::IsPowerOfTwo(12));
    EXPECT_FALSE(tSTD::IsDivisableByFour(0));
    EXPECT_TRUE(tSTD::IsDivisableByFour(12));
    EXPECT_FALSE(tSTD::IsDivisableByFour(6));

    // Rounds up to a multiple, and a value that is one already stays put.
    EXPECT_EQ(tSTD::Round(13, 8), 16u);
    EXPECT_EQ(tSTD::Round(16, 8), 16u);
    EXPECT_EQ(tSTD::Round(0, 64), 0u);
    EXPECT_TRUE(tSTD::IsAligned(24u, 8));
    // The pointers are made from numbers and serve as addresses only, never read through.
    EXPECT_FALSE(tSTD::IsAligned(reinterpret_cast<const void*>(0x1004), 8));
    // The distance up to the next multiple, not the remainder: 16 - 13 = 3.
    EXPECT_EQ(tSTD::GetAlignmentOffset(13u, 8), 3u);
    EXPECT_EQ(tSTD::GetAlignmentOffset(16u, 8), 0u);
    // An alignment of 0 yields 0.
    EXPECT_EQ(tSTD::GetAlignmentOffset(13u, 0), 0u);
    // The alignment need not be a power of two: 0x1001 is 4097, and the next multiple of 3 is
    // 4098.
    EXPECT_EQ(tSTD::GetAlignmentOffset(reinterpret_cast<const void*>(0x1001), 3), 1u);

    // 0.5 * 7 = 3.5, truncated.
    EXPECT_EQ(tSTD::Scale(0.5f, 7), 3u);
    EXPECT_EQ(tSTD::Scale(kNaN, 7), 0u) << "indefinite: low 32 bits of 2^63";
    EXPECT_FLOAT_EQ(tSTD::Normalize(3.0f, 1.0f, 5.0f), 0.5f);
    EXPECT_FLOAT_EQ(tSTD::Lerp(2.0f, 4.0f, 0.25f), 2.5f);
}

TEST(NumericTest, CheckLimits)
{
    // Both limits belong to the range.
    EXPECT_TRUE(tSTD::CheckLimits(3u, 1u, 3u));
    EXPECT_FALSE(tSTD::CheckLimits(4u, 1u, 3u));
    EXPECT_FALSE(tSTD::CheckLimits(-5l, -4l, 3l));
    // Comparisons with a NaN are false, so a NaN value is not found outside the limits.
    EXPECT_TRUE(tSTD::CheckLimits(kNaN, 0.0f, 1.0f));
    EXPECT_TRUE(tSTD::CheckLimits(0.5f, kNaN, 1.0f));
    // A NaN limit switches off its own side only: 2 still exceeds the upper limit of 1.
    EXPECT_FALSE(tSTD::CheckLimits(2.0f, kNaN, 1.0f));
}

TEST(NumericTest, TagCompletion)
{
    using Tag = unsigned long long;
    struct Case
    {
        Tag completed;
        Tag submitted;
        Tag tag;
        bool complete;
    };
    const Tag wrap = 0ull - 16; // 16 below the 64-bit wrap point
    // A tag is pending only when it lies after completed and no later than submitted; others count
    // as complete, even 21, which is past the last submitted tag. Across the wrap the pending
    // window is 32 tags long: 5 lies 21 past completed and is pending, 32 lies 48 past it and is
    // complete.
    const Case cases[] = {
        {10, 20, 10, true},   {10, 20, 21, true},   {10, 20, 5, true},
        {10, 20, 11, false},  {10, 20, 20, false},  {wrap, 16, 0ull - 8, false},
        {wrap, 16, 5, false}, {wrap, 16, 32, true}, {wrap, 16, wrap - 1, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(tSTD::IsTagComplete<Tag>(c.completed, c.submitted, c.tag), c.complete)
            << c.completed << " " << c.submitted << " " << c.tag;
    }
}

TEST(NumericTest, SafeDivision)
{
    EXPECT_EQ(tSTD::Unsigned32SafeDivideQuotient(7, 2), 3u);
    EXPECT_EQ(tSTD::Unsigned32SafeDivideRemainder(7, 2), 1u);
    // A zero divisor gives all ones for quotient and remainder alike, instead of trapping.
    EXPECT_EQ(tSTD::Unsigned32SafeDivideQuotient(7, 0), 0xFFFFFFFFu);
    EXPECT_EQ(tSTD::Unsigned32SafeDivideRemainder(7, 0), 0xFFFFFFFFu);

    // The limits follow the width of long on the platform, whatever the 32 in the function names
    // suggests.
    const long lmax = std::numeric_limits<long>::max();
    const long lmin = std::numeric_limits<long>::min();
    // Division truncates toward zero and the remainder takes the dividend's sign: -3 * 2 - 1 = -7.
    EXPECT_EQ(tSTD::Signed32SafeDivideQuotient(-7, 2), -3);
    EXPECT_EQ(tSTD::Signed32SafeDivideRemainder(-7, 2), -1);
    // With a zero divisor the dividend's sign picks the result: the lowest value for a negative
    // one, the highest for zero or a positive one.
    EXPECT_EQ(tSTD::Signed32SafeDivideQuotient(-7, 0), lmin);
    EXPECT_EQ(tSTD::Signed32SafeDivideRemainder(-7, 0), lmin);
    EXPECT_EQ(tSTD::Signed32SafeDivideQuotient(0, 0), lmax);
    EXPECT_EQ(tSTD::Signed32SafeDivideRemainder(7, 0), lmax);
    // The one quotient that traps in hardware returns a value.
    EXPECT_EQ(tSTD::Signed32SafeDivideQuotient(lmin, -1), lmin);
    EXPECT_EQ(tSTD::Signed32SafeDivideRemainder(lmin, -1), 0);
    EXPECT_EQ(tSTD::Signed32SafeDivideQuotient(9, -1), -9);
}

TEST(NumericTest, FloatClasses)
{
    // The pattern 1 is the smallest positive denormal, 2^-149.
    const float denormal = tSTD::BitsToFloat(1);
    // Classes 0 to 5 rise with the value, and the two zeros are kept apart. Denormals share a
    // class with the other finite numbers of their sign, and a NaN is 6 with either sign.
    const struct
    {
        float f;
        unsigned int cls;
    } cases[] = {{-kInf, 0},    {-2.0f, 1}, {-denormal, 1}, {-0.0f, 2}, {0.0f, 3},
                 {denormal, 4}, {3.0f, 4},  {kInf, 5},      {kNaN, 6},  {-kNaN, 6}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(tSTD::Float32GetClass(c.f), c.cls) << c.f;
    }
}

// Every pair of class representatives: the safe operations agree with IEEE arithmetic
// (a NaN result as the pattern 0x7FFFFFFF).
TEST(NumericTest, SafeArithmeticMatchesIeee)
{
    // Seven values give 49 pairs for each operation, among them the invalid ones such as infinity
    // minus infinity, zero times infinity and zero by zero.
    const float values[] = {-kInf, -2.5f, -0.0f, 0.0f, 1.5f, kInf, kNaN};
    struct Op
    {
        const char* name;
        float (*safe)(float, float);
        float (*ieee)(float, float);
    };
    const Op ops[] = {
        {"add", tSTD::Float32SafeAdd, [](float a, float b) { return a + b; }},
        {"subtract", tSTD::Float32SafeSubtract, [](float a, float b) { return a - b; }},
        {"multiply", tSTD::Float32SafeMultiply, [](float a, float b) { return a * b; }},
        {"divide", tSTD::Float32SafeDivide, [](float a, float b) { return a / b; }},
    };
    for (const Op& op : ops)
    {
        for (float a : values)
        {
            for (float b : values)
            {
                const float expected = op.ieee(a, b);
                // The sign and payload of a computed NaN depend on the processor, so any NaN maps
                // to one pattern. Other results are compared bit by bit, which also checks the
                // sign of a zero.
                const uint32_t want = std::isnan(expected) ? 0x7FFFFFFFu : Bits(expected);
                EXPECT_EQ(Bits(op.safe(a, b)), want) << op.name << "(" << a << ", " << b << ")";
            }
        }
    }
    EXPECT_EQ(Bits(tSTD::Float32SafeDivide(1.0f, 0.0f)), 0x7F800000u);
    EXPECT_EQ(Bits(tSTD::Float32SafeDivide(0.0f, 0.0f)), 0x7FFFFFFFu);
    EXPECT_EQ(Bits(tSTD::Float32SafeMultiply(-0.0f, 3.0f)), 0x80000000u);
    EXPECT_EQ(Bits(tSTD::Float32SafeSubtract(kInf, kInf)), 0x7FFFFFFFu);
    EXPECT_EQ(tSTD::Float32SafeAdd(1.0f, 2.0f), 3.0f);
}

TEST(NumericTest, HalfFloats)
{
    // Finite values too large for a half stop at 0x7BFF, which is 65504, and only a real infinity
    // gives 0x7C00. 65520 is the halfway point where rounding to nearest would already give
    // infinity. Below 2^-24, the smallest half denormal, only the sign is left. Both NaN signs
    // give 0xFE00.
    const struct
    {
        float f;
        unsigned short half;
    } cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65504.0f, 0x7BFF},
        {65520.0f, 0x7BFF},
        {1.0e10f, 0x7BFF},
        {-1.0e10f, 0xFBFF},
        {1.0e-8f, 0x0000},
        {-1.0e-8f, 0x8000},
        {-0.0f, 0x8000},
        {kInf, 0x7C00},
        {-kInf, 0xFC00},
        {kNaN, 0xFE00},
        {-kNaN, 0xFE00},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -15), 0x0200},
        {std::ldexp(1.0f, -14), 0x0400},
        {1.0009765625f, 0x3C01},
        {1.00097f, 0x3C00}, // truncation, no rounding
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(tSTD::Float32ToFloat16(c.f), c.half) << c.f;
    }
}

TEST(NumericTest, FixedPoint)
{
    // The arguments after the value are integer bits, fraction bits and the rounding position,
    // where 0 means truncation: 1.5 * 16 = 24, and 1.56 * 16 = 24.96 also gives 24.
    EXPECT_EQ(tSTD::FloatToFixed<unsigned int>(1.5f, 4, 4, 0), 24u);
    EXPECT_EQ(tSTD::FloatToFixed<unsigned int>(1.56f, 4, 4, 0), 24u);
    // Rounding at 4 fraction bits adds half a unit, 1/32, before the scale.
    EXPECT_EQ(tSTD::FloatToFixed<unsigned int>(1.56f, 4, 4, 4), 25u);
    EXPECT_EQ(tSTD::FloatToFixed<int>(-1.5f, 4, 4, 0), -24);
    // The integer-bit count does not limit the result.
    EXPECT_EQ(tSTD::FloatToFixed<unsigned int>(100.0f, 2, 8, 0), 25600u);
    // Through a 64-bit truncation: a negative value wraps in the low 32 bits.
    EXPECT_EQ(tSTD::FloatToFixed<unsigned int>(-1.0f, 4, 4, 0), 0xFFFFFFF0u);
    // Values the processor's conversion calls indefinite.
    EXPECT_EQ(tSTD::FloatToFixed<int>(kNaN, 4, 4, 0), std::numeric_limits<int>::min());
    // 1.0e10 * 16 does not fit an int, so it ends in the same value as a NaN.
    EXPECT_EQ(tSTD::FloatToFixed<int>(1.0e10f, 4, 4, 0), std::numeric_limits<int>::min());
    // The unsigned form takes the low half of the 64-bit indefinite value 2^63, which is 0.
    EXPECT_EQ(tSTD::FloatToFixed<unsigned int>(kInf, 4, 4, 0), 0u);
}

TEST(NumericTest, NormalisedIntegers)
{
    // Rounds to nearest: 0.5 * 255 = 127.5 becomes 128, where truncation would give 127.
    EXPECT_EQ(tSTD::Float32ToUnorm<8>(0.5f), 128u);
    EXPECT_EQ(tSTD::Float32ToUnorm<8>(2.0f), 255u);
    EXPECT_EQ(tSTD::Float32ToUnorm<8>(-1.0f), 0u);
    EXPECT_EQ(tSTD::Float32ToUnorm<8>(kNaN), 0u);
    EXPECT_EQ(tSTD::Float32ToUnorm<8>(-kInf), 0u);
    EXPECT_EQ(tSTD::Float32ToUnorm<16>(1.0f), 65535u);
    EXPECT_EQ(tSTD::Float32ToUnorm<16>(kInf), 65535u);
    // 16777215 plus one half has no float of its own and rounds to the even neighbour 2^24, one
    // more than 24 bits can hold. Callers that pack the result into 24 bits must allow for that.
    EXPECT_EQ(tSTD::Float32ToUnorm<24>(1.0f), 16777216u) << "2^24: not clamped";
    EXPECT_EQ(tSTD::Float32ToUnorm<24>(0.0f), 0u);

    // Sign and magnitude, not two's complement: 0.5 * 127 = 63.5 rounds to 64, and the sign bit
    // makes it 0x80 + 0x40 = 0xC0. In the same way -1 is 0xFF, not 0x81.
    EXPECT_EQ(tSTD::Float32ToSnormSM<8>(-0.5f), 0xC0u);
    EXPECT_EQ(tSTD::Float32ToSnormSM<8>(0.5f), 64u);
    EXPECT_EQ(tSTD::Float32ToSnormSM<8>(-1.0f), 0xFFu);
    EXPECT_EQ(tSTD::Float32ToSnormSM<8>(-3.0f), 0xFFu);
    EXPECT_EQ(tSTD::Float32ToSnormSM<8>(1.0f), 127u);
    // A negative zero does not set the sign bit.
    EXPECT_EQ(tSTD::Float32ToSnormSM<8>(-0.0f), 0u);
    EXPECT_EQ(tSTD::Float32ToSnormSM<8>(kNaN), 0u);
    EXPECT_EQ(tSTD::Float32ToSnormSM<16>(-1.0f), 0xFFFFu);
    EXPECT_EQ(tSTD::Float32ToSnormSM<16>(kInf), 32767u);
}
