// LIRFoldingArithmetic.cpp: the shared compile-time evaluation of the ALU folds.
#include "GHAL3D/gen4/lir/instructions/LIRFoldingArithmetic.h"

#include <cmath>
#include <cstring>

#include "G4HDL/EUValueHelpers.h"
#include "tSTD/Numeric.h"

namespace GHAL3D
{
namespace LIRFolding
{
float AsFloat(uint32_t bits)
{
    float value = 0.0f;
    // Copying the bytes gives the float with this exact pattern, 0x3F800000 becoming 1.0f; a
    // numeric cast would convert the integer's value instead.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t FloatAdd(uint32_t a, uint32_t b)
{
    return Bits(tSTD::Float32SafeAdd(AsFloat(a), AsFloat(b)));
}

uint32_t FloatMultiply(uint32_t a, uint32_t b)
{
    return Bits(tSTD::Float32SafeMultiply(AsFloat(a), AsFloat(b)));
}

uint32_t FloatDivide(uint32_t a, uint32_t b)
{
    return Bits(tSTD::Float32SafeDivide(AsFloat(a), AsFloat(b)));
}

uint32_t FloatMultiplyAdd(uint32_t a, uint32_t b, uint32_t c)
{
    return FloatAdd(FloatMultiply(a, b), c);
}

uint32_t FloatPower(uint32_t a, uint32_t b)
{
    return Bits(powf(AsFloat(a), AsFloat(b)));
}

uint32_t FloatExp2(uint32_t v)
{
    return Bits(powf(2.0f, AsFloat(v)));
}

uint32_t FloatLog2(uint32_t v)
{
    const float numerator = log10f(AsFloat(v));
    const float denominator = log10f(2.0f);
    // For v = 8.0 this is about 0.90309 / 0.30103, so 3 to within the last bit. Either zero gives
    // minus infinity and a negative value gives NaN.
    return Bits(numerator / denominator);
}

uint32_t FloatFraction(uint32_t v)
{
    const float f = AsFloat(v);
    // Flooring goes down, not toward zero: -1.25 has whole part -2 and fraction 0.75. A tiny
    // negative such as -1e-10 rounds up to exactly 1.0, and an infinity gives NaN.
    const float whole = floorf(f);
    return Bits(f - whole);
}

uint32_t FloatArcCosine(uint32_t v)
{
    return Bits(acosf(AsFloat(v)));
}

uint32_t FloatArcTangent(uint32_t v)
{
    return Bits(atanf(AsFloat(v)));
}

uint32_t FloatSquareRoot(uint32_t v)
{
    return Bits(sqrtf(AsFloat(v)));
}

uint32_t FloatCosine(uint32_t v)
{
    return Bits(cosf(AsFloat(v)));
}

uint32_t FloatSine(uint32_t v)
{
    return Bits(sinf(AsFloat(v)));
}

uint32_t FloatFloor(uint32_t v)
{
    return Bits(floorf(AsFloat(v)));
}

uint32_t FloatCeiling(uint32_t v)
{
    return Bits(ceilf(AsFloat(v)));
}

bool IsNaN(uint32_t v)
{
    // An infinity has the same all-ones exponent but a zero mantissa, so the second test keeps it
    // out.
    return (v & 0x7F800000u) == 0x7F800000u && (v & 0x007FFFFFu) != 0;
}

bool IsZero(uint32_t v)
{
    return (v & 0x7FFFFFFFu) == 0;
}

uint32_t FloatToInteger(uint32_t v)
{
    // 2^63 is the first magnitude a 64-bit signed integer cannot hold; below it the
    // conversion is exact truncation.
    const uint32_t magnitudeBits = v & 0x7FFFFFFFu;
    // With the sign cleared, patterns order as their magnitudes do, so an integer compare is
    // enough. 0x5F000000 has exponent field 190, and 190 - 127 = 63.
    if (IsNaN(v) || magnitudeBits >= 0x5F000000u)
    {
        return 0;
    }
    const int64_t whole = static_cast<int64_t>(AsFloat(v));
    // 3000000000.0 gives 0xB2D05E00, -1.5 gives 0xFFFFFFFF, and 2^32 wraps to 0 rather than
    // saturating.
    return static_cast<uint32_t>(static_cast<uint64_t>(whole));
}

namespace
{
int64_t Signed(uint32_t v)
{
    // Subtracting 2^32 maps the upper half to negatives: 0xFFFFFFFF becomes -1.
    return (v & 0x80000000u) != 0 ? static_cast<int64_t>(v) - 0x100000000ll
                                  : static_cast<int64_t>(v);
}

uint32_t Low32(int64_t v)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(v));
}
} // namespace

uint32_t SignedDivide(uint32_t dividend, uint32_t divisor)
{
    if (divisor == 0)
    {
        return Signed(dividend) >= 0 ? 0xFFFFFFFFu : 0u;
    }
    // Widening first keeps the most negative dividend over -1 from overflowing. -7 / 2 truncates
    // to -3, returned as 0xFFFFFFFD.
    return Low32(Signed(dividend) / Signed(divisor));
}

uint32_t SignedRemainder(uint32_t dividend, uint32_t divisor)
{
    if (divisor == 0)
    {
        return Signed(dividend) >= 0 ? 0xFFFFFFFFu : 0u;
    }
    return Low32(Signed(dividend) % Signed(divisor));
}

uint32_t UnsignedDivide(uint32_t dividend, uint32_t divisor)
{
    return divisor == 0 ? 0xFFFFFFFFu : dividend / divisor;
}

uint32_t UnsignedRemainder(uint32_t dividend, uint32_t divisor)
{
    return divisor == 0 ? 0xFFFFFFFFu : dividend % divisor;
}

uint32_t ShiftLeft(uint32_t a, uint32_t count)
{
    // A shift by 32 or more is undefined in C++; with the mask, 32 leaves the value unchanged and
    // 33 shifts by 1.
    return a << (count & 31u);
}

uint32_t ShiftRightLogical(uint32_t a, uint32_t count)
{
    return a >> (count & 31u);
}

uint32_t ShiftRightArithmetic(uint32_t a, uint32_t count)
{
    const uint32_t n = count & 31u;
    const uint32_t shifted = a >> n;
    // For 0x80000000 and n = 4, shifted is 0x08000000 and fill is 0xF0000000, together 0xF8000000.
    // With n = 0 the fill is 0.
    const uint32_t fill = (a & 0x80000000u) != 0 ? ~(0xFFFFFFFFu >> n) : 0u;
    return shifted | fill;
}

uint32_t MultiplyLow(uint32_t a, uint32_t b)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(a) * b);
}

uint32_t MultiplyHighSigned(uint32_t a, uint32_t b)
{
    // |a x b| <= 2^62: the product fits a 64-bit signed integer.
    const int64_t product = Signed(a) * Signed(b);
    // For -1 x 1 the high half is 0xFFFFFFFF, where the unsigned form gives 0.
    return static_cast<uint32_t>(static_cast<uint64_t>(product) >> 32);
}

uint32_t MultiplyHighUnsigned(uint32_t a, uint32_t b)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(a) * b) >> 32);
}

bool Uniform(uint32_t mask, const uint32_t* values, uint32_t& value)
{
    bool any = false;
    uint32_t first = 0;
    for (unsigned int c = 0; c < 4; ++c)
    {
        if (((mask >> c) & 1) == 0)
        {
            continue;
        }
        if (!any)
        {
            any = true;
            first = values[c];
        }
        else if (values[c] != first)
        {
            return false;
        }
    }
    // On every false return the caller's value stays untouched.
    if (any)
    {
        value = first;
    }
    return any;
}

bool PackVectorFloat(uint32_t mask, const uint32_t* values, uint32_t& packed)
{
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (unsigned int c = 0; c < 4; ++c)
    {
        if (((mask >> c) & 1) != 0)
        {
            // Channels outside the mask are never read from the input, so their contents cannot
            // make the packing fail.
            v[c] = AsFloat(values[c]);
        }
    }
    unsigned int out = 0;
    // Packing into a local leaves the caller's result unchanged on failure.
    if (!G4HDL::MakeRestrictedVec4f(v[0], v[1], v[2], v[3], out))
    {
        return false;
    }
    packed = out;
    return true;
}
} // namespace LIRFolding
} // namespace GHAL3D
