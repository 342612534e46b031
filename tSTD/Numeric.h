// Numeric.h: minimum, maximum and clamping, bit scans and alignment arithmetic, range
// checks, the wrap-safe pipeline-tag test, division that never traps, single-precision
// arithmetic with fixed results for infinities, zeros and NaN (constant folding), and the
// float conversions behind hardware words (half floats, fixed point, normalised integers).
//
// Conversions never run into undefined float-to-integer behaviour: where the processor's
// truncating conversion would report "indefinite" (NaN, out of range), the result is the
// value it reports, 0x80000000 for 32 bits and 0x8000000000000000 for 64.
#pragma once

#include <cstdint>
#include <cstring>

namespace tSTD
{
// Minimum and maximum: the integer forms use < , the float forms <=, so a NaN operand
// yields b.
template <class T> inline T Min(T a, T b)
{
    return a < b ? a : b;
}
template <> inline float Min<float>(float a, float b)
{
    return a <= b ? a : b;
}
template <class T> inline T Max(T a, T b)
{
    return b < a ? a : b;
}
template <> inline float Max<float>(float a, float b)
{
    return b <= a ? a : b;
}

// Upper bound first, then lower bound; a NaN x stays NaN.
template <class T> inline T Clamp(T x, T low, T high)
{
    const T t = high < x ? high : x;
    return low > t ? low : t;
}
template <class T> inline T ClampMax(T x, T high)
{
    return high < x ? high : x;
}
template <class T> inline T ClampMin(T x, T low)
{
    return low > x ? low : x;
}

// 31 minus the index of the highest set bit (the count of zero bits above it); 0 for 0.
inline unsigned int bsr(unsigned int x)
{
    return x == 0 ? 0 : unsigned(__builtin_clz(x));
}
// Index of the lowest set bit; 0 for 0.
inline unsigned int bsf(unsigned int x)
{
    return x == 0 ? 0 : unsigned(__builtin_ctz(x));
}

// True for 0 as well.
inline bool IsPowerOfTwo(unsigned int x)
{
    return (x & (x - 1)) == 0;
}
inline bool IsDivisableByFour(unsigned int x)
{
    return x != 0 && (x & 3) == 0;
}
// x rounded up to a multiple of a power-of-two alignment.
inline unsigned int Round(unsigned int x, unsigned int alignment)
{
    return (x + alignment - 1) & (0u - alignment);
}
// alignment must not be 0.
inline bool IsAligned(unsigned int x, unsigned int alignment)
{
    return x % alignment == 0;
}
inline bool IsAligned(const void* p, unsigned int alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}
// Bytes from x up to the next multiple of alignment; 0 for alignment 0 or an aligned x.
inline unsigned int GetAlignmentOffset(unsigned int x, unsigned int alignment)
{
    return alignment == 0 || x % alignment == 0 ? 0 : alignment - x % alignment;
}
inline unsigned int GetAlignmentOffset(const void* p, unsigned int alignment)
{
    const uintptr_t x = reinterpret_cast<uintptr_t>(p);
    return alignment == 0 || x % alignment == 0 ? 0 : unsigned(alignment - x % alignment);
}

// Truncating conversions with the processor's "indefinite" result for NaN and values out of
// range, never undefined behaviour.
inline int64_t TruncateToInt64(float f)
{
    if (!(f >= -9223372036854775808.0f && f < 9223372036854775808.0f))
    {
        return INT64_MIN;
    }
    return int64_t(f);
}
inline int32_t TruncateToInt32(float f)
{
    if (!(f >= -2147483648.0f && f < 2147483648.0f))
    {
        return INT32_MIN;
    }
    return int32_t(f);
}

// (float) n * f truncated toward zero, taken as 64 bits and cut to 32.
inline unsigned int Scale(float f, unsigned int n)
{
    return uint32_t(TruncateToInt64(float(n) * f));
}
inline float Normalize(float x, float low, float high)
{
    return (x - low) / (high - low);
}
inline float Lerp(float a, float b, float t)
{
    return (1.0f - t) * a + t * b;
}

// low <= value <= high; for floats a NaN value passes and a NaN bound is ignored.
template <class T> inline bool CheckLimits(T value, T low, T high)
{
    return !(value < low) && !(value > high);
}

// Whether the GPU has passed tag, given the last completed and the last submitted tag:
// tag is completed itself, or lies outside (completed, submitted] in wrap-around order.
template <class T> inline bool IsTagComplete(T completed, T submitted, T tag)
{
    return tag == completed || T(tag - completed) > T(submitted - completed);
}

// Division by zero gives 0xFFFFFFFF.
inline unsigned int Unsigned32SafeDivideQuotient(unsigned int a, unsigned int b)
{
    return b == 0 ? 0xFFFFFFFFu : a / b;
}
inline unsigned int Unsigned32SafeDivideRemainder(unsigned int a, unsigned int b)
{
    return b == 0 ? 0xFFFFFFFFu : a % b;
}
// Division by zero gives the largest 64-bit value for a dividend >= 0, the most negative
// otherwise; the most negative dividend over -1 gives itself (quotient) and 0 (remainder).
inline long Signed32SafeDivideQuotient(long a, long b)
{
    if (b == 0)
    {
        return a >= 0 ? INT64_MAX : INT64_MIN;
    }
    if (b == -1)
    {
        return long(0ul - uint64_t(a));
    }
    return a / b;
}
inline long Signed32SafeDivideRemainder(long a, long b)
{
    if (b == 0)
    {
        return a >= 0 ? INT64_MAX : INT64_MIN;
    }
    if (b == -1)
    {
        return 0;
    }
    return a % b;
}

// Class of a float: 0 -inf, 1 negative finite non-zero, 2 -0, 3 +0, 4 positive finite
// non-zero, 5 +inf, 6 NaN of either sign.
unsigned int Float32GetClass(float f);

// IEEE results for the special classes from fixed tables (NaN is the pattern 0x7FFFFFFF),
// the ordinary operation otherwise.
float Float32SafeAdd(float a, float b);
float Float32SafeSubtract(float a, float b);
float Float32SafeMultiply(float a, float b);
float Float32SafeDivide(float a, float b);

// Half-precision pattern, truncating; NaN gives 0xFE00, magnitudes beyond the half range
// saturate to 0x7BFF (65504) with their sign.
unsigned short Float32ToFloat16(float f);

// 2^fractionBits * (value + half a unit at roundingBits fraction bits), truncated; the
// integer-bit count does not limit the result.
template <class T>
T FloatToFixed(float value, unsigned int integerBits, unsigned int fractionBits,
               unsigned int roundingBits);
template <>
unsigned int FloatToFixed<unsigned int>(float value, unsigned int integerBits,
                                        unsigned int fractionBits, unsigned int roundingBits);
template <>
int FloatToFixed<int>(float value, unsigned int integerBits, unsigned int fractionBits,
                      unsigned int roundingBits);

// N-bit unsigned normalised value of f clamped to [0, 1], rounded, not clamped after
// rounding (N = 24 turns 1.0 into 2^24; callers storing N bits clamp). NaN gives 0.
template <unsigned int N> unsigned int Float32ToUnorm(float f);
template <> unsigned int Float32ToUnorm<8>(float f);
template <> unsigned int Float32ToUnorm<16>(float f);
template <> unsigned int Float32ToUnorm<24>(float f);

// N-bit signed normalised value of f clamped to [-1, 1] in sign-and-magnitude form: the
// sign in bit N - 1 over the magnitude. NaN and -0.0 give 0.
template <unsigned int N> unsigned int Float32ToSnormSM(float f);
template <> unsigned int Float32ToSnormSM<8>(float f);
template <> unsigned int Float32ToSnormSM<16>(float f);

inline uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}
inline float BitsToFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
} // namespace tSTD
