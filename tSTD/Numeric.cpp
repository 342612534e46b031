// Numeric.cpp: float classes, the table-driven safe arithmetic and the float conversions.
#include "tSTD/Numeric.h"

#include <cmath>

namespace tSTD
{
namespace
{
// Result patterns of the safe-arithmetic tables.
constexpr uint32_t NI = 0xFF800000u; // negative infinity
constexpr uint32_t PI = 0x7F800000u; // positive infinity
constexpr uint32_t NZ = 0x80000000u; // negative zero
constexpr uint32_t PZ = 0x00000000u; // positive zero
constexpr uint32_t NN = 0x7FFFFFFFu; // the NaN every special case returns
// A marker, not a result: it must stay different from NN, because the callers compare the table
// entry with it before turning the entry into a float.
constexpr uint32_t CC = 0xFFFFFFFFu; // compute the ordinary operation

// Rows: class of a; columns: class of b; classes in the order -inf, -finite, -0, +0,
// +finite, +inf, NaN.
constexpr uint32_t kAddResults[49] = {
    NI, NI, NI, NI, NI, NN, NN, //
    NI, CC, CC, CC, CC, PI, NN, //
    NI, CC, NZ, PZ, CC, PI, NN, //
    NI, CC, PZ, PZ, CC, PI, NN, //
    NI, CC, CC, CC, CC, PI, NN, //
    NN, PI, PI, PI, PI, PI, NN, //
    NN, NN, NN, NN, NN, NN, NN, //
};

constexpr uint32_t kMultiplyResults[49] = {
    PI, PI, NN, NN, NI, NI, NN, //
    PI, CC, PZ, NZ, CC, NI, NN, //
    NN, PZ, PZ, NZ, NZ, NN, NN, //
    NN, NZ, NZ, PZ, PZ, NN, NN, //
    NI, CC, NZ, PZ, CC, PI, NN, //
    NI, NI, NN, NN, PI, PI, NN, //
    NN, NN, NN, NN, NN, NN, NN, //
};

// Not symmetric: the row is the dividend. Finite non-zero over a zero gives a signed infinity
// here, so the ordinary division never sees a zero divisor.
constexpr uint32_t kDivideResults[49] = {
    NN, PI, PI, NI, NI, NN, NN, //
    PZ, CC, PI, NI, CC, NZ, NN, //
    PZ, PZ, NN, NN, NZ, NZ, NN, //
    NZ, NZ, NN, NN, PZ, PZ, NN, //
    NZ, CC, NI, PI, CC, PZ, NN, //
    NN, NI, NI, PI, PI, NN, NN, //
    NN, NN, NN, NN, NN, NN, NN, //
};

inline uint32_t Entry(const uint32_t* table, float a, float b)
{
    // Row-major index: -inf (class 0) with +inf (class 5) reads entry 5, which is NaN in the
    // addition table.
    return table[7 * Float32GetClass(a) + Float32GetClass(b)];
}

template <unsigned int Bits> unsigned int ToUnorm(float f, float factor)
{
    if (std::isnan(f))
    {
        return 0;
    }
    const float x = f > 1.0f ? 1.0f : (f < 0.0f ? 0.0f : f);
    float v = x * factor;
    // Adding one half before truncation rounds to nearest: 0.5 with factor 255 gives 127.5, then
    // 128.
    v = v + 0.5f;
    return uint32_t(TruncateToInt64(v));
}

template <unsigned int Bits> unsigned int ToSnormSM(float f, float factor)
{
    // NaN has to leave here: its conversion would yield INT64_MIN, which cannot be negated below.
    if (std::isnan(f))
    {
        return 0;
    }
    const float x = f > 1.0f ? 1.0f : (f < -1.0f ? -1.0f : f);
    const float v = x * factor;
    // The half is added away from zero, so both signs round alike: -0.5 with factor 127 gives
    // -63.5, then -64, returned as 0xC0 for 8 bits.
    const int64_t r = v >= 0.0f ? TruncateToInt64(v + 0.5f) : TruncateToInt64(v - 0.5f);
    // Small negatives that round to 0 also take this path, so no negative zero is produced.
    if (r >= 0)
    {
        return uint32_t(r);
    }
    return uint32_t(-r) | (1u << (Bits - 1));
}
} // namespace

unsigned int Float32GetClass(float f)
{
    const uint32_t bits = FloatBits(f);
    const bool negative = (bits & 0x80000000u) != 0;
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 0xFF)
    {
        return mantissa != 0 ? 6 : (negative ? 0 : 5);
    }
    if (exponent == 0 && mantissa == 0)
    {
        return negative ? 2 : 3;
    }
    // Denormals land here too, as finite non-zero values.
    return negative ? 1 : 4;
}

float Float32SafeAdd(float a, float b)
{
    const uint32_t result = Entry(kAddResults, a, b);
    return result == CC ? a + b : BitsToFloat(result);
}

float Float32SafeSubtract(float a, float b)
{
    // Flipping the sign bit turns b into -b for zeros and infinities as well; a NaN stays a NaN,
    // so the addition table covers subtraction.
    return Float32SafeAdd(a, BitsToFloat(FloatBits(b) ^ 0x80000000u));
}

float Float32SafeMultiply(float a, float b)
{
    const uint32_t result = Entry(kMultiplyResults, a, b);
    return result == CC ? a * b : BitsToFloat(result);
}

float Float32SafeDivide(float a, float b)
{
    const uint32_t result = Entry(kDivideResults, a, b);
    return result == CC ? a / b : BitsToFloat(result);
}

unsigned short Float32ToFloat16(float f)
{
    const uint32_t bits = FloatBits(f);
    const uint32_t sign = (bits >> 31) << 15;
    const uint32_t e = (bits >> 23) & 0xFF;
    const uint32_t m = bits & 0x7FFFFF;
    const int exponent = int(e) - 127;
    // Zeros and single-precision denormals, which are far below the smallest half, become a signed
    // zero.
    if (e == 0)
    {
        return static_cast<unsigned short>(sign);
    }
    if (e == 255)
    {
        // NaN loses its sign, while infinity stays infinity and does not saturate.
        return static_cast<unsigned short>(m != 0 ? 0xFE00 : sign | 0x7C00);
    }
    if (exponent <= -25)
    {
        return static_cast<unsigned short>(sign);
    }
    if (exponent <= -15)
    {
        // Half denormals count units of 2^-24. The implicit leading one is restored at bit 22,
        // then shifted into place: 2^-15 gives 0x200 and 2^-24 gives 1.
        return static_cast<unsigned short>(sign |
                                           ((((m >> 1) | 0x400000u) >> (-15 - exponent)) >> 13));
    }
    if (exponent > 15)
    {
        return static_cast<unsigned short>(sign | 0x7BFF);
    }
    // Rebiases the exponent from 127 to 15 and drops 13 mantissa bits: 1.5 gives 0x3E00.
    return static_cast<unsigned short>(sign | (uint32_t(exponent + 15) << 10) | (m >> 13));
}

namespace
{
float FixedScaled(float value, unsigned int fractionBits, unsigned int roundingBits)
{
    // Half of 2^-roundingBits, added before scaling: 8 rounding bits give 1/512, which is half a
    // unit at 8 fraction bits. Zero rounding bits means plain truncation.
    const float offset = roundingBits == 0 ? 0.0f : std::ldexp(1.0f, -int(roundingBits)) * 0.5f;
    const float sum = value + offset;
    return std::ldexp(1.0f, int(fractionBits)) * sum;
}
} // namespace

template <>
unsigned int FloatToFixed<unsigned int>(float value, unsigned int, unsigned int fractionBits,
                                        unsigned int roundingBits)
{
    // Going through 64 bits keeps the low 32 bits of a negative: -1.0 with 8 fraction bits and no
    // rounding gives 0xFFFFFF00. NaN gives 0.
    return uint32_t(TruncateToInt64(FixedScaled(value, fractionBits, roundingBits)));
}

template <>
int FloatToFixed<int>(float value, unsigned int, unsigned int fractionBits,
                      unsigned int roundingBits)
{
    return TruncateToInt32(FixedScaled(value, fractionBits, roundingBits));
}

template <> unsigned int Float32ToUnorm<8>(float f)
{
    return ToUnorm<8>(f, 255.0f);
}
template <> unsigned int Float32ToUnorm<16>(float f)
{
    return ToUnorm<16>(f, 65535.0f);
}
template <> unsigned int Float32ToUnorm<24>(float f)
{
    // At this size neighbouring floats are 1 apart, so adding one half to 16777215 is a tie that
    // rounds to the even 16777216.
    return ToUnorm<24>(f, 16777215.0f);
}

template <> unsigned int Float32ToSnormSM<8>(float f)
{
    // The factor 2^7 - 1 keeps the magnitude within bits 0 to 6, leaving bit 7 for the sign.
    return ToSnormSM<8>(f, 127.0f);
}
template <> unsigned int Float32ToSnormSM<16>(float f)
{
    return ToSnormSM<16>(f, 32767.0f);
}
} // namespace tSTD
