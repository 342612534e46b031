// LIRFoldingArithmetic.h: the compile-time evaluation that the constant folding of the ALU
// instruction families shares, on raw 32-bit channel values.
//
// Floats are IEEE-754 single precision, rounded to nearest even. Sums, products and quotients
// go through the container library's safe operations, so every NaN they make is the pattern
// 0x7FFFFFFF whatever the operands; the transcendental functions are the host's
// single-precision library functions, so their last bit is the library's. The sources that
// fold are compiled without fast-math and with floating-point contraction off, so that a
// product followed by a sum is rounded twice, as the EU rounds it.
//
// Nothing here has undefined behaviour on the host for any input: float-to-integer
// conversions check the range first, integer division works in 64 bits with the results
// fixed for a zero divisor, shift counts are masked with 31 before shifting, and the
// arithmetic shift fills the sign by hand.
#pragma once

#include <cstdint>

namespace GHAL3D
{
namespace LIRFolding
{
// The float of a 32-bit pattern and back, copied byte by byte.
float AsFloat(uint32_t bits);
uint32_t Bits(float value);

// The safe operations of the container library on patterns.
uint32_t FloatAdd(uint32_t a, uint32_t b);
uint32_t FloatMultiply(uint32_t a, uint32_t b);
uint32_t FloatDivide(uint32_t a, uint32_t b);
// a x b + c, rounded after the product and after the sum.
uint32_t FloatMultiplyAdd(uint32_t a, uint32_t b, uint32_t c);

// The host's single-precision functions on patterns. Exp2 is powf(2, v); Log2 is log10f(v)
// divided by log10f(2) in single precision; Fraction is v - floorf(v).
uint32_t FloatPower(uint32_t a, uint32_t b);
uint32_t FloatExp2(uint32_t v);
uint32_t FloatLog2(uint32_t v);
uint32_t FloatFraction(uint32_t v);
uint32_t FloatArcCosine(uint32_t v);
uint32_t FloatArcTangent(uint32_t v);
uint32_t FloatSquareRoot(uint32_t v);
uint32_t FloatCosine(uint32_t v);
uint32_t FloatSine(uint32_t v);
uint32_t FloatFloor(uint32_t v);
uint32_t FloatCeiling(uint32_t v);

// Sign-independent tests of a pattern.
bool IsNaN(uint32_t v);
bool IsZero(uint32_t v); // +0.0 or -0.0

// The float truncated toward zero to a 64-bit signed integer, its low 32 bits kept; NaN and
// magnitudes of 2^63 or more (infinities among them) give 0. A negative value gives its
// two's-complement pattern, so the one conversion serves the signed and unsigned forms.
uint32_t FloatToInteger(uint32_t v);

// The quotient and remainder of dividend / divisor. Signed: computed in 64 bits and cut to 32
// (0x80000000 / -1 gives 0x80000000 and remainder 0; the remainder has the sign of the
// dividend); a zero divisor gives 0xFFFFFFFF for a dividend of 0 or more and 0 for a negative
// one. Unsigned: a zero divisor gives 0xFFFFFFFF.
uint32_t SignedDivide(uint32_t dividend, uint32_t divisor);
uint32_t SignedRemainder(uint32_t dividend, uint32_t divisor);
uint32_t UnsignedDivide(uint32_t dividend, uint32_t divisor);
uint32_t UnsignedRemainder(uint32_t dividend, uint32_t divisor);

// Shifts by (count AND 31); the arithmetic form fills with the sign bit.
uint32_t ShiftLeft(uint32_t a, uint32_t count);
uint32_t ShiftRightLogical(uint32_t a, uint32_t count);
uint32_t ShiftRightArithmetic(uint32_t a, uint32_t count);
// The low 32 bits of the product (the same for signed and unsigned operands), and the high
// 32 bits of the signed and of the unsigned 64-bit product.
uint32_t MultiplyLow(uint32_t a, uint32_t b);
uint32_t MultiplyHighSigned(uint32_t a, uint32_t b);
uint32_t MultiplyHighUnsigned(uint32_t a, uint32_t b);

// Whether every channel of the mask holds one pattern: that of the lowest channel in value;
// false for an empty mask.
bool Uniform(uint32_t mask, const uint32_t* values, uint32_t& value);
// The four values (channels outside the mask as +0.0) as one vector-float immediate, x in
// bits 0-7: false when one of them has no restricted-float form.
bool PackVectorFloat(uint32_t mask, const uint32_t* values, uint32_t& packed);
} // namespace LIRFolding
} // namespace GHAL3D
