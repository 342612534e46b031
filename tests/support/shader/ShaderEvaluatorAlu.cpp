// ShaderEvaluatorAlu.cpp: the arithmetic opcodes of the reference evaluator, computed in
// single precision (floats), two's-complement words (signed, wrapping) or plain words.
#include "support/shader/ShaderEvaluatorAlu.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace gfxtest
{
namespace evaluator
{
using namespace GHAL3D;

// Reinterprets the word rather than converting it: 0x3F800000 gives 1.0f, not 1065353216. The copy
// through memcpy is the defined way to do this, since reading a uint32_t through a float pointer
// breaks the aliasing rules.
float AsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The inverse of AsFloat. It keeps the sign of a zero, so -0.0f comes back as 0x80000000 and
// differs bitwise from +0.0f.
uint32_t AsBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Reduces the two words to one ordering under the type class, then tests that ordering against the
// comparison. The type decides the answer: 0xFFFFFFFF against 1 is below as signed and above as
// unsigned. An unknown comparison returns false with error set and leaves holds as it was, so
// callers must check the return value before using holds.
bool Compare(SHADER_OPCODE_TYPE type, SHADER_COMPARISON comparison, uint32_t a, uint32_t b,
             bool& holds, std::string& error)
{
    int order = 0; // -1 below, 0 equal, 1 above, 2 unordered
    if (type == SHADER_OPCODE_TYPE_FLOAT)
    {
        const float x = AsFloat(a);
        const float y = AsFloat(b);
        // A NaN on either side gets its own order, 2, because none of the three ordinary orders
        // may hold for it. Of the comparisons below only NE then holds, even for a NaN against
        // itself. The two zeros compare equal although their bits differ.
        order = std::isnan(x) || std::isnan(y) ? 2 : x < y ? -1 : x > y ? 1 : 0;
    }
    else if (type == SHADER_OPCODE_TYPE_INT)
    {
        const int32_t x = static_cast<int32_t>(a);
        const int32_t y = static_cast<int32_t>(b);
        order = x < y ? -1 : x > y ? 1 : 0;
    }
    else
    {
        // Every type class other than float and signed integer ends here and is compared as plain
        // words.
        order = a < b ? -1 : a > b ? 1 : 0;
    }
    switch (comparison)
    {
    case SHADER_COMPARISON_GT:
        holds = order == 1;
        return true;
    case SHADER_COMPARISON_EQ:
        holds = order == 0;
        return true;
    case SHADER_COMPARISON_GE:
        // Listed as two equalities instead of order >= 0, which would let the unordered value 2
        // through and make a NaN pass.
        holds = order == 1 || order == 0;
        return true;
    case SHADER_COMPARISON_LT:
        holds = order == -1;
        return true;
    case SHADER_COMPARISON_NE:
        holds = order != 0;
        return true;
    case SHADER_COMPARISON_LE:
        holds = order == -1 || order == 0;
        return true;
    default:
        error = "comparison " + std::to_string(unsigned(comparison));
        return false;
    }
}

// Tests the raw word, never its float value, so -0.0f (0x80000000) counts as non-zero. As in
// Compare, a false return means an unknown conditional, with error set and holds untouched.
bool PassesConditional(SHADER_CONDITIONAL conditional, uint32_t word, bool& holds,
                       std::string& error)
{
    if (conditional == SHADER_CONDITIONAL_ZERO)
    {
        holds = word == 0;
        return true;
    }
    if (conditional == SHADER_CONDITIONAL_NONZERO)
    {
        holds = word != 0;
        return true;
    }
    error = "conditional " + std::to_string(unsigned(conditional));
    return false;
}

namespace
{
// Applies op to each channel of the first three sources, read as floats. It reads all three
// whatever the opcode's operand count, so the array must hold at least three values; an op with
// fewer operands ignores the rest.
template <class Op> SEvalVec4 PerChannelFloat(const SEvalVec4* s, Op op)
{
    SEvalVec4 r;
    for (unsigned int c = 0; c < 4; ++c)
    {
        r.bits[c] = AsBits(op(s[0].F(c), s[1].F(c), s[2].F(c)));
    }
    return r;
}

// The same scheme on raw words, with no float in between, so bit patterns reach op unchanged. The
// conversions between float and integer use it too, because only one side of them is a float.
template <class Op> SEvalVec4 PerChannelWord(const SEvalVec4* s, Op op)
{
    SEvalVec4 r;
    for (unsigned int c = 0; c < 4; ++c)
    {
        r.bits[c] = op(s[0].bits[c], s[1].bits[c], s[2].bits[c]);
    }
    return r;
}

SEvalVec4 Replicate(float value)
{
    return SEvalVec4::Floats(value, value, value, value);
}

// Adds the products of the first n channels in order from x. The order is part of the result,
// since each float addition rounds. Starting from +0 means that a sum of negative zeros comes out
// as +0.
float Dot(const SEvalVec4& a, const SEvalVec4& b, unsigned int n)
{
    float sum = 0;
    for (unsigned int c = 0; c < n; ++c)
    {
        sum += a.F(c) * b.F(c);
    }
    return sum;
}

// The maximum keeps a where a >= b and the minimum where a < b, so equal values (the two
// zeros among them) give a for the maximum and b for the minimum; a NaN loses to a number.
float Maximum(float a, float b)
{
    // Only b needs a NaN test: if a is the NaN, a >= b is false and b is returned anyway. If both
    // are NaN, the result is a.
    return a >= b || std::isnan(b) ? a : b;
}

float Minimum(float a, float b)
{
    return a < b || std::isnan(b) ? a : b;
}

int32_t SignedOf(uint32_t w)
{
    return static_cast<int32_t>(w);
}

// Truncates toward zero (-1.9 gives -1) and saturates at the ends of the signed range, with NaN
// giving 0. The range checks must come before the cast, because casting an out-of-range float to
// an integer is undefined in C++.
uint32_t FloatToInt(float f)
{
    if (std::isnan(f))
    {
        return 0;
    }
    // The bound is 2^31 because 2^31 - 1 has no exact float; the largest float below the bound is
    // 2147483520, which still fits. The lower check is a strict < since -2^31 itself is a valid
    // int32_t.
    if (f >= 2147483648.0f)
    {
        return 0x7FFFFFFFu;
    }
    if (f < -2147483648.0f)
    {
        return 0x80000000u;
    }
    return static_cast<uint32_t>(static_cast<int32_t>(f));
}

// The unsigned counterpart: negative values and NaN give 0, values from 2^32 up give all ones, and
// the rest truncate, so 3.9 gives 3.
uint32_t FloatToUnsigned(float f)
{
    if (std::isnan(f) || f <= 0)
    {
        return 0;
    }
    if (f >= 4294967296.0f)
    {
        return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(f);
}
} // namespace

// Computes all four channels without looking at a write mask or predicate. src must hold four
// readable values and dst two writable ones, and they must not overlap: FSINCOS2, for one, reads
// src again after writing dst[0]. Done means the result is in dst, Failed comes with error set,
// and Unknown means the opcode is not handled here.
EAluResult EvaluateAlu(const CShaderInstruction& instruction, const SEvalVec4* src, SEvalVec4* dst,
                       const CShaderEvaluator::FTexelLoad& texelLoad, std::string& error)
{
    const SShaderOpcodeToken& header = instruction.GetHeader();
    const SHADER_OPCODE op = header.GetOpcode();
    SEvalVec4& r = dst[0];
    switch (op)
    {
    case SHADER_OPCODE_MOV:
    case SHADER_OPCODE_IMOV:
        // Copies the words whole, so an integer or a NaN pattern passes through a float move
        // intact.
        r = src[0];
        return EAluResult::Done;
    case SHADER_OPCODE_FCMPSEL:
    case SHADER_OPCODE_ICMPSEL:
    case SHADER_OPCODE_UCMPSEL:
        for (unsigned int c = 0; c < 4; ++c)
        {
            bool holds = false;
            // The float, signed and unsigned forms share this code; the type class of source 0 in
            // the header picks the ordering. Sources 2 and 3 are only selected between, as bits,
            // and a NaN in the comparison selects source 3 for everything but NE.
            if (!Compare(header.GetOpcodeType(0), header.GetComparison(), src[0].bits[c],
                         src[1].bits[c], holds, error))
            {
                return EAluResult::Failed;
            }
            r.bits[c] = holds ? src[2].bits[c] : src[3].bits[c];
        }
        return EAluResult::Done;
    case SHADER_OPCODE_MOVCND:
        for (unsigned int c = 0; c < 4; ++c)
        {
            bool holds = false;
            if (!PassesConditional(header.GetConditional(), src[0].bits[c], holds, error))
            {
                return EAluResult::Failed;
            }
            r.bits[c] = holds ? src[1].bits[c] : src[2].bits[c];
        }
        return EAluResult::Done;
    case SHADER_OPCODE_MOVSWZ:
        for (unsigned int c = 0; c < 4; ++c)
        {
            // Channel c comes from channel c of source c, so sources (1,2,3,4), (5,6,7,8),
            // (9,10,11,12) and (13,14,15,16) give (1,6,11,16).
            r.bits[c] = src[c].bits[c];
        }
        return EAluResult::Done;
    case SHADER_OPCODE_FCMP:
    case SHADER_OPCODE_ICMP:
    case SHADER_OPCODE_UCMP:
        for (unsigned int c = 0; c < 4; ++c)
        {
            bool holds = false;
            if (!Compare(header.GetOpcodeType(0), header.GetComparison(), src[0].bits[c],
                         src[1].bits[c], holds, error))
            {
                return EAluResult::Failed;
            }
            // The result is a bit mask, not 1.0 or 1, so AND with a value keeps or clears that
            // value whole.
            r.bits[c] = holds ? 0xFFFFFFFFu : 0u;
        }
        return EAluResult::Done;

    // ----- float -----
    case SHADER_OPCODE_FADD:
        r = PerChannelFloat(src, [](float a, float b, float) { return a + b; });
        return EAluResult::Done;
    case SHADER_OPCODE_FMUL:
        r = PerChannelFloat(src, [](float a, float b, float) { return a * b; });
        return EAluResult::Done;
    case SHADER_OPCODE_FMAD:
        r = PerChannelFloat(src, [](float a, float b, float c) { return a * b + c; });
        return EAluResult::Done;
    case SHADER_OPCODE_FDIV:
        // A zero divisor is no error here: IEEE arithmetic gives an infinity, or NaN for 0/0,
        // whereas integer division by zero fails the run.
        r = PerChannelFloat(src, [](float a, float b, float) { return a / b; });
        return EAluResult::Done;
    case SHADER_OPCODE_FMAX:
        r = PerChannelFloat(src, [](float a, float b, float) { return Maximum(a, b); });
        return EAluResult::Done;
    case SHADER_OPCODE_FMIN:
        r = PerChannelFloat(src, [](float a, float b, float) { return Minimum(a, b); });
        return EAluResult::Done;
    case SHADER_OPCODE_CLAMP:
        // min(max(a, lo), hi): the upper bound wins when the bounds cross.
        r = PerChannelFloat(src, [](float a, float lo, float hi)
                            { return Minimum(Maximum(a, lo), hi); });
        return EAluResult::Done;
    case SHADER_OPCODE_FLERP:
        // Host order: src0 * src1 + (1 - src0) * src2.
        r = PerChannelFloat(src, [](float t, float a, float b) { return t * a + (1 - t) * b; });
        return EAluResult::Done;
    case SHADER_OPCODE_FPOW:
        r = PerChannelFloat(src, [](float a, float b, float) { return std::pow(a, b); });
        return EAluResult::Done;
    case SHADER_OPCODE_FDP2:
    case SHADER_OPCODE_FDP3:
    case SHADER_OPCODE_FDP4:
        // The channel count comes from the opcode's distance to FDP2, so the three opcodes must
        // stay consecutive in the enumeration: FDP4 is 2 + 2 = 4 channels. The normalisations
        // below depend on FNRM2 to FNRM4 in the same way.
        r = Replicate(Dot(src[0], src[1], 2 + (op - SHADER_OPCODE_FDP2)));
        return EAluResult::Done;
    case SHADER_OPCODE_FDPH:
        // Source 0 is taken as if its w were 1, so its actual w is never read.
        r = Replicate(Dot(src[0], src[1], 3) + src[1].F(3));
        return EAluResult::Done;
    case SHADER_OPCODE_FCRS:
        r = SEvalVec4::Floats(src[0].F(1) * src[1].F(2) - src[0].F(2) * src[1].F(1),
                              src[0].F(2) * src[1].F(0) - src[0].F(0) * src[1].F(2),
                              src[0].F(0) * src[1].F(1) - src[0].F(1) * src[1].F(0), 1.0f);
        return EAluResult::Done;
    case SHADER_OPCODE_FNRM2:
    case SHADER_OPCODE_FNRM3:
    case SHADER_OPCODE_FNRM4:
    {
        // The length uses only the first two, three or four channels, but the scale is applied to
        // all four: FNRM2 of (3,4,5,0) has scale 0.2 and gives about (0.6,0.8,1,0). A zero vector
        // gives an infinite scale and so NaN channels.
        const float scale = 1.0f / std::sqrt(Dot(src[0], src[0], 2 + (op - SHADER_OPCODE_FNRM2)));
        r = PerChannelFloat(src, [scale](float a, float, float) { return a * scale; });
        return EAluResult::Done;
    }
    case SHADER_OPCODE_FSINCOS:
        // This form reads only channel x and packs the cosine into x and the sine into y. FSINCOS2
        // below works on every channel and has the opposite order, sine in destination 0 and
        // cosine in destination 1.
        r = SEvalVec4::Floats(std::cos(src[0].F(0)), std::sin(src[0].F(0)), 0, 0);
        return EAluResult::Done;
    case SHADER_OPCODE_FSINCOS2:
        dst[0] = PerChannelFloat(src, [](float a, float, float) { return std::sin(a); });
        dst[1] = PerChannelFloat(src, [](float a, float, float) { return std::cos(a); });
        return EAluResult::Done;
    case SHADER_OPCODE_FACOS:
    case SHADER_OPCODE_FASIN:
    case SHADER_OPCODE_FATAN:
    case SHADER_OPCODE_FCOS:
    case SHADER_OPCODE_FSIN:
    case SHADER_OPCODE_FTAN:
    case SHADER_OPCODE_FEXP2:
    case SHADER_OPCODE_FEXP:
    case SHADER_OPCODE_FLOG2:
    case SHADER_OPCODE_FLOG:
    case SHADER_OPCODE_FFRC:
    case SHADER_OPCODE_FRCP:
    case SHADER_OPCODE_FRSQ:
    case SHADER_OPCODE_FSQRT:
    case SHADER_OPCODE_FRNDE:
    case SHADER_OPCODE_FRNDD:
    case SHADER_OPCODE_FRNDU:
    case SHADER_OPCODE_FRNDZ:
    case SHADER_OPCODE_FSGN:
        // The inner switch must name each opcode of the case list above except FSGN. One added to
        // the list alone would fall into the default and silently be computed as a sign.
        r = PerChannelFloat(src,
                            [op](float a, float, float) -> float
                            {
                                switch (op)
                                {
                                case SHADER_OPCODE_FACOS:
                                    return std::acos(a);
                                case SHADER_OPCODE_FASIN:
                                    return std::asin(a);
                                case SHADER_OPCODE_FATAN:
                                    return std::atan(a);
                                case SHADER_OPCODE_FCOS:
                                    return std::cos(a);
                                case SHADER_OPCODE_FSIN:
                                    return std::sin(a);
                                case SHADER_OPCODE_FTAN:
                                    return std::tan(a);
                                case SHADER_OPCODE_FEXP2:
                                    return std::exp2(a);
                                case SHADER_OPCODE_FEXP:
                                    // Goes through exp2 with a rounded factor, so an input of 1
                                    // gives about 2.71828 but the last bits may differ from
                                    // std::exp. FLOG below is built the same way on log2.
                                    return std::exp2(a * 1.442695f);
                                case SHADER_OPCODE_FLOG2:
                                    return std::log2(a);
                                case SHADER_OPCODE_FLOG:
                                    return std::log2(a) * 0.6931472f;
                                case SHADER_OPCODE_FFRC:
                                    // Measured from the floor, so the fraction of a negative value
                                    // is positive: -0.25 gives -0.25 - (-1) = 0.75.
                                    return a - std::floor(a);
                                case SHADER_OPCODE_FRCP:
                                    return 1.0f / a;
                                case SHADER_OPCODE_FRSQ:
                                    return 1.0f / std::sqrt(a);
                                case SHADER_OPCODE_FSQRT:
                                    return std::sqrt(a);
                                case SHADER_OPCODE_FRNDE:
                                    // nearbyint follows the host's rounding mode. In the default
                                    // mode ties go to the even neighbour: 2.5 gives 2 and 3.5
                                    // gives 4.
                                    return std::nearbyint(a);
                                case SHADER_OPCODE_FRNDD:
                                    return std::floor(a);
                                case SHADER_OPCODE_FRNDU:
                                    return std::ceil(a);
                                case SHADER_OPCODE_FRNDZ:
                                    return std::trunc(a);
                                default: // FSGN
                                    // Both zeros and NaN fail the two tests and give +0.
                                    return a > 0 ? 1.0f : a < 0 ? -1.0f : 0.0f;
                                }
                            });
        return EAluResult::Done;

    // ----- integer -----
    case SHADER_OPCODE_IADD:
        // Added as unsigned words because signed overflow is undefined in C++, while unsigned
        // wraps to the same two's-complement bits: 0x7FFFFFFF + 1 gives 0x80000000.
        r = PerChannelWord(src, [](uint32_t a, uint32_t b, uint32_t) { return a + b; });
        return EAluResult::Done;
    case SHADER_OPCODE_IMAD:
    case SHADER_OPCODE_UMAD:
        // One expression serves both opcodes, since the low 32 bits of a product and sum do not
        // depend on signedness.
        r = PerChannelWord(src, [](uint32_t a, uint32_t b, uint32_t c) { return a * b + c; });
        return EAluResult::Done;
    case SHADER_OPCODE_IMAX:
        r = PerChannelWord(src, [](uint32_t a, uint32_t b, uint32_t)
                           { return SignedOf(a) > SignedOf(b) ? a : b; });
        return EAluResult::Done;
    case SHADER_OPCODE_IMIN:
        r = PerChannelWord(src, [](uint32_t a, uint32_t b, uint32_t)
                           { return SignedOf(a) < SignedOf(b) ? a : b; });
        return EAluResult::Done;
    case SHADER_OPCODE_UMAX:
        r = PerChannelWord(src, [](uint32_t a, uint32_t b, uint32_t) { return a > b ? a : b; });
        return EAluResult::Done;
    case SHADER_OPCODE_UMIN:
        r = PerChannelWord(src, [](uint32_t a, uint32_t b, uint32_t) { return a < b ? a : b; });
        return EAluResult::Done;
    case SHADER_OPCODE_IDIV:
    case SHADER_OPCODE_UDIV:
        for (unsigned int c = 0; c < 4; ++c)
        {
            const uint32_t a = src[0].bits[c];
            const uint32_t b = src[1].bits[c];
            // Both cases are undefined in C++ and could trap on the host: a zero divisor, and the
            // lowest integer divided by -1, whose quotient 2^31 does not fit. A single such
            // channel fails the whole instruction, and dst may already hold the channels before
            // it.
            if (b == 0 || (op == SHADER_OPCODE_IDIV && a == 0x80000000u && b == 0xFFFFFFFFu))
            {
                error = "integer division without a defined result";
                return EAluResult::Failed;
            }
            if (op == SHADER_OPCODE_IDIV)
            {
                // Quotient to destination 0, remainder to destination 1. Signed division truncates
                // toward zero and the remainder takes the sign of the dividend: -7 by 2 gives -3
                // and -1.
                dst[0].bits[c] = static_cast<uint32_t>(SignedOf(a) / SignedOf(b));
                dst[1].bits[c] = static_cast<uint32_t>(SignedOf(a) % SignedOf(b));
            }
            else
            {
                dst[0].bits[c] = a / b;
                dst[1].bits[c] = a % b;
            }
        }
        return EAluResult::Done;
    case SHADER_OPCODE_IMUL:
    case SHADER_OPCODE_UMUL:
        // The 64-bit product: destination 0 its high 32 bits, destination 1 its low 32 bits.
        for (unsigned int c = 0; c < 4; ++c)
        {
            const uint32_t a = src[0].bits[c];
            const uint32_t b = src[1].bits[c];
            // The operands are widened before multiplying, with sign extension for IMUL only. For
            // 0xFFFFFFFE times 3 the low word is 0xFFFFFFFA either way, but the high word is
            // 0xFFFFFFFF signed (-6) and 2 unsigned.
            const uint64_t product =
                op == SHADER_OPCODE_IMUL
                    ? static_cast<uint64_t>(int64_t(SignedOf(a)) * int64_t(SignedOf(b)))
                    : uint64_t(a) * b;
            dst[0].bits[c] = static_cast<uint32_t>(product >> 32);
            dst[1].bits[c] = static_cast<uint32_t>(product);
        }
        return EAluResult::Done;
    case SHADER_OPCODE_FTOI:
        r = PerChannelWord(src,
                           [](uint32_t a, uint32_t, uint32_t) { return FloatToInt(AsFloat(a)); });
        return EAluResult::Done;
    case SHADER_OPCODE_FTOU:
        r = PerChannelWord(src, [](uint32_t a, uint32_t, uint32_t)
                           { return FloatToUnsigned(AsFloat(a)); });
        return EAluResult::Done;
    case SHADER_OPCODE_ITOF:
        // Large values round to the nearest float in the default mode, so 16777217 becomes
        // 16777216. The signed reading matters: 0xFFFFFFFF gives -1 here and 4294967296 under
        // UTOF.
        r = PerChannelWord(src, [](uint32_t a, uint32_t, uint32_t)
                           { return AsBits(static_cast<float>(SignedOf(a))); });
        return EAluResult::Done;
    case SHADER_OPCODE_UTOF:
        r = PerChannelWord(src, [](uint32_t a, uint32_t, uint32_t)
                           { return AsBits(static_cast<float>(a)); });
        return EAluResult::Done;
    case SHADER_OPCODE_AND:
        r = PerChannelWord(src, [](uint32_t a, uint32_t b, uint32_t) { return a & b; });
        return EAluResult::Done;
    case SHADER_OPCODE_OR:
        r = PerChannelWord(src, [](uint32_t a, uint32_t b, uint32_t) { return a | b; });
        return EAluResult::Done;
    case SHADER_OPCODE_XOR:
        r = PerChannelWord(src, [](uint32_t a, uint32_t b, uint32_t) { return a ^ b; });
        return EAluResult::Done;
    case SHADER_OPCODE_NOT:
        r = PerChannelWord(src, [](uint32_t a, uint32_t, uint32_t) { return ~a; });
        return EAluResult::Done;
    case SHADER_OPCODE_SHL:
        // Only the low five bits of the count are used, so a count of 33 shifts by 1. Without the
        // mask a count of 32 or more would be undefined in C++.
        r = PerChannelWord(src, [](uint32_t a, uint32_t b, uint32_t) { return a << (b & 31); });
        return EAluResult::Done;
    case SHADER_OPCODE_USHR:
        r = PerChannelWord(src, [](uint32_t a, uint32_t b, uint32_t) { return a >> (b & 31); });
        return EAluResult::Done;
    case SHADER_OPCODE_ISHR:
        r = PerChannelWord(src, [](uint32_t a, uint32_t b, uint32_t)
                           { return static_cast<uint32_t>(SignedOf(a) >> (b & 31)); });
        return EAluResult::Done;

    // ----- texel load -----
    case SHADER_OPCODE_LD:
        // Calling an empty std::function throws, so the unset case is turned into a failed run
        // first.
        if (!texelLoad)
        {
            error = "texel load without a texture";
            return EAluResult::Failed;
        }
        // Source 1 is the resource; the evaluator hands its number in channel x.
        r = texelLoad(src[1].bits[0], src[0].I(0), src[0].I(1), src[0].I(2), src[0].I(3));
        return EAluResult::Done;
    default:
        // Neither error nor dst is touched here, so the caller can tell an opcode this function
        // does not handle from one that failed.
        return EAluResult::Unknown;
    }
}
} // namespace evaluator
} // namespace gfxtest
