// LIREvaluatorALU.cpp: what the channel-parallel and channel-serial ALU opcodes and the
// comparisons compute, channel by channel, as their opcode tables name them.
#include <climits>
#include <cmath>
#include <cstring>

#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "Platform/GPU/EURoundIncrement.h"
#include "support/lir/LIREvaluator.h"

using namespace GHAL3D;

namespace lirtest
{
// An ALU operation: what it computes (EOperation below), the type of its sources (for their
// modifiers) and of its result (for saturate), and which operands (register sources, then
// immediates) it takes in which order.
struct SLIREvaluatorOperation
{
    // Holds an EOperation value as an int, because the enumeration is declared after this struct.
    int op;
    // F, D or U below. RunALU casts it to EType to apply absolute and negate to the register
    // sources, so the two numberings must stay in step.
    int source;
    // RunALU compares this with F and saturates only float results.
    int result;
    // order[j] is the index, in the array of registers followed by immediates, of the value that
    // Compute sees as a[j].
    unsigned char order[3];
};

namespace
{
// The operations; their operands are the register sources (modified) and then the
// immediates, as `order` picks them.
enum EOperation
{
    // The tables return this for an opcode they do not list, and RunCPALU and RunCSALU turn it
    // into a failure before RunALU is reached.
    OP_NONE,
    OP_MOV,
    OP_VFMOV,
    OP_FTOI,
    OP_ITOF,
    OP_FTOU,
    OP_UTOF,
    OP_NOT,
    OP_FCOS,
    OP_FSIN,
    OP_FEXP2,
    OP_FLOG2,
    OP_FRCP,
    OP_FRSQ,
    OP_FSQRT,
    OP_FFRC,
    OP_FADD,
    OP_VFADD,
    OP_FMUL,
    OP_VFMUL,
    OP_FPOW,
    OP_ADD,
    OP_MUL,
    OP_AND,
    OP_OR,
    OP_XOR,
    OP_ASR,
    OP_SHL,
    OP_SHR,
    OP_FMAD,
    OP_MAD,
    OP_SEL,
    OP_FDP2,
    OP_FDP3,
    OP_FDP4,
    OP_FACOS,
    OP_FATAN,
    OP_FSINCOS,
    OP_IDIV,
    OP_IREM,
    OP_UDIV,
    OP_UREM,
};

typedef SLIREvaluatorOperation SOperation;

// These three are cast to EType where modifiers are applied and also select the type in Compare,
// so their values cannot be changed here alone.
constexpr int F = 0;
constexpr int D = 1;
constexpr int U = 2;

// The default order passes the operands through unchanged. Operations with fewer than three
// operands may leave the later entries at their defaults, since RunALU fills unused slots with
// zero and Compute does not read them.
SOperation Op(EOperation op, int source, int result, unsigned char a = 0, unsigned char b = 1,
              unsigned char c = 2)
{
    return SOperation{op, source, result, {a, b, c}};
}

// The channel-parallel ALU opcodes the evaluator knows.
// clang-format off
SOperation CPOperation(unsigned int opcode)
{
    // The roundings and the full multiplies have no entry here, because RunCPALU handles them
    // before it consults this table.
    switch (opcode)
    {
    case GEN4_CPIL_OPCODE_MOV_I: return Op(OP_MOV, U, U);
    case GEN4_CPIL_OPCODE_VFMOV_I: return Op(OP_VFMOV, F, F);
    case GEN4_CPIL_OPCODE_FTOI: return Op(OP_FTOI, F, D);
    case GEN4_CPIL_OPCODE_ITOF: return Op(OP_ITOF, D, F);
    case GEN4_CPIL_OPCODE_FTOU: return Op(OP_FTOU, F, U);
    case GEN4_CPIL_OPCODE_UTOF: return Op(OP_UTOF, U, F);
    case GEN4_CPIL_OPCODE_MOV: return Op(OP_MOV, D, D);
    case GEN4_CPIL_OPCODE_FMOV: return Op(OP_MOV, F, F);
    case GEN4_CPIL_OPCODE_FCOS: return Op(OP_FCOS, F, F);
    case GEN4_CPIL_OPCODE_FEXP2: return Op(OP_FEXP2, F, F);
    case GEN4_CPIL_OPCODE_FFRC: return Op(OP_FFRC, F, F);
    case GEN4_CPIL_OPCODE_FLOG2: return Op(OP_FLOG2, F, F);
    case GEN4_CPIL_OPCODE_FRCP: return Op(OP_FRCP, F, F);
    case GEN4_CPIL_OPCODE_FRSQ: return Op(OP_FRSQ, F, F);
    case GEN4_CPIL_OPCODE_FSIN: return Op(OP_FSIN, F, F);
    case GEN4_CPIL_OPCODE_FSQRT: return Op(OP_FSQRT, F, F);
    case GEN4_CPIL_OPCODE_NOT: return Op(OP_NOT, U, U);
    case GEN4_CPIL_OPCODE_FADD_I: return Op(OP_FADD, F, F);
    case GEN4_CPIL_OPCODE_VFADD_I: return Op(OP_VFADD, F, F);
    case GEN4_CPIL_OPCODE_FMUL_I: return Op(OP_FMUL, F, F);
    case GEN4_CPIL_OPCODE_VFMUL_I: return Op(OP_VFMUL, F, F);
    case GEN4_CPIL_OPCODE_ADD_I: return Op(OP_ADD, D, D);
    case GEN4_CPIL_OPCODE_UADD_I: return Op(OP_ADD, U, U);
    case GEN4_CPIL_OPCODE_MUL_I: return Op(OP_MUL, D, D);
    case GEN4_CPIL_OPCODE_UMUL_I: return Op(OP_MUL, U, U);
    case GEN4_CPIL_OPCODE_OR_I: return Op(OP_OR, U, U);
    case GEN4_CPIL_OPCODE_AND_I: return Op(OP_AND, U, U);
    case GEN4_CPIL_OPCODE_XOR_I: return Op(OP_XOR, U, U);
    case GEN4_CPIL_OPCODE_AND: return Op(OP_AND, U, U);
    case GEN4_CPIL_OPCODE_OR: return Op(OP_OR, U, U);
    case GEN4_CPIL_OPCODE_ASR: return Op(OP_ASR, D, D);
    case GEN4_CPIL_OPCODE_SHL: return Op(OP_SHL, U, U);
    case GEN4_CPIL_OPCODE_SHR: return Op(OP_SHR, U, U);
    case GEN4_CPIL_OPCODE_XOR: return Op(OP_XOR, U, U);
    case GEN4_CPIL_OPCODE_FADD: return Op(OP_FADD, F, F);
    case GEN4_CPIL_OPCODE_FMUL: return Op(OP_FMUL, F, F);
    case GEN4_CPIL_OPCODE_FPOW: return Op(OP_FPOW, F, F);
    case GEN4_CPIL_OPCODE_ADD: return Op(OP_ADD, D, D);
    case GEN4_CPIL_OPCODE_FDP2: return Op(OP_FDP2, F, F);
    case GEN4_CPIL_OPCODE_FDP3: return Op(OP_FDP3, F, F);
    case GEN4_CPIL_OPCODE_FDP4: return Op(OP_FDP4, F, F);
    case GEN4_CPIL_OPCODE_UMUL: return Op(OP_MUL, U, U);
    case GEN4_CPIL_OPCODE_FMAD_II: return Op(OP_FMAD, F, F);
    case GEN4_CPIL_OPCODE_MAD_II: return Op(OP_MAD, D, D);
    case GEN4_CPIL_OPCODE_UMAD_II: return Op(OP_MAD, U, U);
    // The operands arrive as r0, r1, imm, so this order gives r0 * imm + r1. With r0 = 2, r1 = 5
    // and imm = 3 the result is 2 * 3 + 5 = 11; the default order would give 2 * 5 + 3 = 13.
    case GEN4_CPIL_OPCODE_FMAD_IR: return Op(OP_FMAD, F, F, 0, 2, 1);
    case GEN4_CPIL_OPCODE_MAD_IR: return Op(OP_MAD, D, D, 0, 2, 1);
    case GEN4_CPIL_OPCODE_UMAD_IR: return Op(OP_MAD, U, U, 0, 2, 1);
    // Registers come before immediates, so with two registers the default order already multiplies
    // them and adds the immediate.
    case GEN4_CPIL_OPCODE_FMAD_RI: return Op(OP_FMAD, F, F);
    case GEN4_CPIL_OPCODE_MAD_RI: return Op(OP_MAD, D, D);
    case GEN4_CPIL_OPCODE_UMAD_RI: return Op(OP_MAD, U, U);
    case GEN4_CPIL_OPCODE_FSEL_I: return Op(OP_SEL, F, F);
    case GEN4_CPIL_OPCODE_SEL_I: return Op(OP_SEL, D, D);
    case GEN4_CPIL_OPCODE_USEL_I: return Op(OP_SEL, U, U);
    case GEN4_CPIL_OPCODE_FMAD: return Op(OP_FMAD, F, F);
    case GEN4_CPIL_OPCODE_MAD: return Op(OP_MAD, D, D);
    case GEN4_CPIL_OPCODE_UMAD: return Op(OP_MAD, U, U);
    case GEN4_CPIL_OPCODE_FSEL: return Op(OP_SEL, F, F);
    case GEN4_CPIL_OPCODE_SEL: return Op(OP_SEL, D, D);
    case GEN4_CPIL_OPCODE_USEL: return Op(OP_SEL, U, U);
    case GEN4_CPIL_OPCODE_FACOS: return Op(OP_FACOS, F, F);
    case GEN4_CPIL_OPCODE_FATAN: return Op(OP_FATAN, F, F);
    case GEN4_CPIL_OPCODE_FSINCOS: return Op(OP_FSINCOS, F, F);
    // The dividend is source 1 and the divisor source 0, hence the swapped order. With source 0 =
    // 3 and source 1 = 17, IDIV gives 5 and IREM gives 2.
    case GEN4_CPIL_OPCODE_IDIV: return Op(OP_IDIV, D, D, 1, 0);
    case GEN4_CPIL_OPCODE_IREM: return Op(OP_IREM, D, D, 1, 0);
    case GEN4_CPIL_OPCODE_UDIV: return Op(OP_UDIV, U, U, 1, 0);
    case GEN4_CPIL_OPCODE_UREM: return Op(OP_UREM, U, U, 1, 0);
    // The two types are only fillers here; callers test op first and go no further.
    default: return Op(OP_NONE, U, U);
    }
}

// clang-format on
// The channel-serial ALU opcodes the evaluator knows.
// clang-format off
SOperation CSOperation(unsigned int opcode)
{
    // This table is not a copy of the channel-parallel one: it has no vector-float, dot product or
    // FSINCOS entries, for example. RunCSALU consults it only for instructions that
    // RunChannelSerialALU did not take.
    switch (opcode)
    {
    case GEN4_CSIL_OPCODE_MOV_I: return Op(OP_MOV, U, U);
    case GEN4_CSIL_OPCODE_FTOI: return Op(OP_FTOI, F, D);
    case GEN4_CSIL_OPCODE_ITOF: return Op(OP_ITOF, D, F);
    case GEN4_CSIL_OPCODE_FTOU: return Op(OP_FTOU, F, U);
    case GEN4_CSIL_OPCODE_UTOF: return Op(OP_UTOF, U, F);
    case GEN4_CSIL_OPCODE_FCOS: return Op(OP_FCOS, F, F);
    case GEN4_CSIL_OPCODE_FFRC: return Op(OP_FFRC, F, F);
    case GEN4_CSIL_OPCODE_FRCP: return Op(OP_FRCP, F, F);
    case GEN4_CSIL_OPCODE_FRSQ: return Op(OP_FRSQ, F, F);
    case GEN4_CSIL_OPCODE_FSIN: return Op(OP_FSIN, F, F);
    case GEN4_CSIL_OPCODE_FSQRT: return Op(OP_FSQRT, F, F);
    case GEN4_CSIL_OPCODE_NOT: return Op(OP_NOT, U, U);
    case GEN4_CSIL_OPCODE_FADD_I: return Op(OP_FADD, F, F);
    case GEN4_CSIL_OPCODE_FMUL_I: return Op(OP_FMUL, F, F);
    case GEN4_CSIL_OPCODE_FMAD: return Op(OP_FMAD, F, F);
    case GEN4_CSIL_OPCODE_MAD: return Op(OP_MAD, D, D);
    case GEN4_CSIL_OPCODE_UMAD: return Op(OP_MAD, U, U);
    // The divisions divide source 1 by source 0.
    case GEN4_CSIL_OPCODE_IDIV: return Op(OP_IDIV, D, D, 1, 0);
    case GEN4_CSIL_OPCODE_IREM: return Op(OP_IREM, D, D, 1, 0);
    case GEN4_CSIL_OPCODE_UDIV: return Op(OP_UDIV, U, U, 1, 0);
    case GEN4_CSIL_OPCODE_UREM: return Op(OP_UREM, U, U, 1, 0);
    case GEN4_CSIL_OPCODE_MOV: return Op(OP_MOV, D, D);
    case GEN4_CSIL_OPCODE_FMOV: return Op(OP_MOV, F, F);
    case GEN4_CSIL_OPCODE_FEXP2: return Op(OP_FEXP2, F, F);
    case GEN4_CSIL_OPCODE_FLOG2: return Op(OP_FLOG2, F, F);
    case GEN4_CSIL_OPCODE_FACOS: return Op(OP_FACOS, F, F);
    case GEN4_CSIL_OPCODE_FATAN: return Op(OP_FATAN, F, F);
    case GEN4_CSIL_OPCODE_AND_I: return Op(OP_AND, U, U);
    case GEN4_CSIL_OPCODE_ADD_I: return Op(OP_ADD, D, D);
    case GEN4_CSIL_OPCODE_MUL_I: return Op(OP_MUL, D, D);
    // As in the channel-parallel table, the immediate is the second factor and the second register
    // the addend.
    case GEN4_CSIL_OPCODE_MAD_IR: return Op(OP_MAD, D, D, 0, 2, 1);
    case GEN4_CSIL_OPCODE_AND: return Op(OP_AND, U, U);
    case GEN4_CSIL_OPCODE_OR: return Op(OP_OR, U, U);
    case GEN4_CSIL_OPCODE_ASR: return Op(OP_ASR, D, D);
    case GEN4_CSIL_OPCODE_SHL: return Op(OP_SHL, U, U);
    case GEN4_CSIL_OPCODE_SHR: return Op(OP_SHR, U, U);
    case GEN4_CSIL_OPCODE_XOR: return Op(OP_XOR, U, U);
    case GEN4_CSIL_OPCODE_FADD: return Op(OP_FADD, F, F);
    case GEN4_CSIL_OPCODE_FMUL: return Op(OP_FMUL, F, F);
    case GEN4_CSIL_OPCODE_FPOW: return Op(OP_FPOW, F, F);
    case GEN4_CSIL_OPCODE_ADD: return Op(OP_ADD, D, D);
    case GEN4_CSIL_OPCODE_FSEL_I: return Op(OP_SEL, F, F);
    case GEN4_CSIL_OPCODE_SEL_I: return Op(OP_SEL, D, D);
    case GEN4_CSIL_OPCODE_USEL_I: return Op(OP_SEL, U, U);
    case GEN4_CSIL_OPCODE_FSEL: return Op(OP_SEL, F, F);
    case GEN4_CSIL_OPCODE_SEL: return Op(OP_SEL, D, D);
    case GEN4_CSIL_OPCODE_USEL: return Op(OP_SEL, U, U);
    default: return Op(OP_NONE, U, U);
    }
}

// clang-format on
float AsFloat(uint32_t bits)
{
    // Copying the bytes keeps the bit pattern and is well defined, whereas reading the integer
    // through a float pointer would break the aliasing rules.
    float f = 0;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

uint32_t Bits(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// Byte c of a packed vector of restricted floats: sign in bit 7, exponent - 124 in bits 4-6,
// the top four mantissa bits in bits 0-3; 0x00 and 0x80 are the zeros.
uint32_t VectorFloat(uint32_t packed, unsigned int c)
{
    // c must be 0 to 3, since a larger value would shift by 32 bits or more. Compute and
    // RunComparison pass the channel number & 3.
    const uint32_t b = (packed >> (8 * c)) & 0xFF;
    // The zeros need their own case: the general formula would turn 0x00 into exponent 124 with no
    // mantissa, which is 0.125.
    if ((b & 0x7F) == 0)
    {
        // Moves the sign from bit 7 to bit 31, so 0x80 becomes negative zero.
        return (b & 0x80) << 24;
    }
    // For byte 0x48 the exponent field is 4 + 124 = 128 and the mantissa 8 / 16, which gives
    // 0x40400000, or 3.0. Byte 0x30 gives exponent 127 and so 1.0.
    return ((b & 0x80) << 24) | ((((b >> 4) & 7) + 124) << 23) | ((b & 0xF) << 19);
}

uint32_t FloatToInt(uint32_t bits, bool unsignedResult)
{
    const float f = AsFloat(bits);
    // A NaN fails each range test below and would reach the cast, which is undefined for it, so it
    // is dealt with first.
    if (std::isnan(f))
    {
        return 0;
    }
    if (unsignedResult)
    {
        // Out-of-range values are clamped before the cast, which is defined only if the truncated
        // value fits. So -1.5 gives 0, 3.9 gives 3 and 4294967296.0 gives 0xFFFFFFFF.
        return f <= 0.0f ? 0 : f >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(f);
    }
    // The upper bound is 2147483648.0 with >=, because INT32_MAX has no exact float
    // representation. Values strictly between the bounds truncate toward zero, so -2.7 gives -2.
    const int32_t i = f <= -2147483648.0f  ? INT32_MIN
                      : f >= 2147483648.0f ? INT32_MAX
                                           : static_cast<int32_t>(f);
    return static_cast<uint32_t>(i);
}

// The signed quotient (toward zero) or remainder (the dividend's sign). Where the division has
// no defined result: by zero the quotient is all ones and the remainder the dividend; the
// most negative value by -1 gives itself and 0.
uint32_t SignedDivide(uint32_t a, uint32_t b, bool remainder)
{
    if (b == 0)
    {
        return remainder ? a : 0xFFFFFFFFu;
    }
    // This test must come before the division: the quotient 2147483648 does not fit in int32_t,
    // and the overflow is undefined in C++.
    if (a == 0x80000000u && b == 0xFFFFFFFFu)
    {
        return remainder ? 0 : a;
    }
    const int32_t x = static_cast<int32_t>(a);
    const int32_t y = static_cast<int32_t>(b);
    // C++ truncates the quotient, so -7 by 2 gives -3 with remainder -1.
    return static_cast<uint32_t>(remainder ? x % y : x / y);
}

// clang-format off
uint32_t Compute(int op, const uint32_t* a, unsigned int c, bool flag)
{
    // The operands in a are already modified and ordered. The channel c matters only to the
    // vector-float operations, and flag only to OP_SEL.
    switch (op)
    {
    case OP_MOV: return a[0];
    // The four packed values repeat over each group of four channels, so channel 6 takes byte 2.
    case OP_VFMOV: return VectorFloat(a[0], c & 3);
    case OP_FTOI: return FloatToInt(a[0], false);
    // The cast to int32_t makes the sign count: 0xFFFFFFFF becomes -1.0 here, while OP_UTOF rounds
    // it to 4294967296.0.
    case OP_ITOF: return Bits(static_cast<float>(static_cast<int32_t>(a[0])));
    case OP_FTOU: return FloatToInt(a[0], true);
    case OP_UTOF: return Bits(static_cast<float>(a[0]));
    case OP_NOT: return ~a[0];
    case OP_FCOS: return Bits(std::cos(AsFloat(a[0])));
    case OP_FSIN: return Bits(std::sin(AsFloat(a[0])));
    case OP_FEXP2: return Bits(std::exp2(AsFloat(a[0])));
    case OP_FLOG2: return Bits(std::log2(AsFloat(a[0])));
    // With IEEE floats a zero source does not fail but gives an infinity with the sign of the
    // zero.
    case OP_FRCP: return Bits(1.0f / AsFloat(a[0]));
    case OP_FRSQ: return Bits(1.0f / std::sqrt(AsFloat(a[0])));
    case OP_FSQRT: return Bits(std::sqrt(AsFloat(a[0])));
    // Subtracting the floor, not the truncated value, keeps the fraction of a negative source
    // non-negative: -0.25 gives 0.75.
    case OP_FFRC: return Bits(AsFloat(a[0]) - std::floor(AsFloat(a[0])));
    case OP_FADD: return Bits(AsFloat(a[0]) + AsFloat(a[1]));
    case OP_VFADD: return Bits(AsFloat(a[0]) + AsFloat(VectorFloat(a[1], c & 3)));
    case OP_FMUL: return Bits(AsFloat(a[0]) * AsFloat(a[1]));
    case OP_VFMUL: return Bits(AsFloat(a[0]) * AsFloat(VectorFloat(a[1], c & 3)));
    case OP_FPOW:
    {
        // 2^(y * log2 x), as the exponent of the product of the logarithm computes it.
        const float product = std::log2(AsFloat(a[0])) * AsFloat(a[1]);
        // This differs from std::pow at the edges: a negative x gives NaN even for a whole y, and
        // x = 0 with y = 0 gives NaN, as minus infinity times zero does.
        return Bits(std::exp2(product));
    }
    // Unsigned arithmetic wraps modulo 2^32 and yields the same bits as two's complement, so one
    // operation serves both the D and the U opcodes.
    case OP_ADD: return a[0] + a[1];
    // Keeps the low 32 bits, which do not depend on signedness; RunCPFullMultiply produces the
    // high half as well.
    case OP_MUL: return a[0] * a[1];
    case OP_AND: return a[0] & a[1];
    case OP_OR: return a[0] | a[1];
    case OP_XOR: return a[0] ^ a[1];
    // The cast makes the shift copy the sign bit: 0x80000000 by 4 gives 0xF8000000. The count is
    // taken modulo 32, so 33 shifts by 1; C++ leaves larger counts undefined.
    case OP_ASR: return static_cast<uint32_t>(static_cast<int32_t>(a[0]) >> (a[1] & 31));
    case OP_SHL: return a[0] << (a[1] & 31);
    case OP_SHR: return a[0] >> (a[1] & 31);
    case OP_FMAD:
    {
        // The multiplication and the addition are written as two separate float steps, not as a
        // fused std::fma, which can differ in the last bit.
        const float product = AsFloat(a[0]) * AsFloat(a[1]);
        return Bits(product + AsFloat(a[2]));
    }
    case OP_MAD: return a[0] * a[1] + a[2];
    case OP_SEL: return flag ? a[0] : a[1];
    case OP_FACOS: return Bits(std::acos(AsFloat(a[0])));
    case OP_FATAN: return Bits(std::atan(AsFloat(a[0])));
    // The sine; RunALU gives the second half of the destination's parts the cosine.
    case OP_FSINCOS: return Bits(std::sin(AsFloat(a[0])));
    case OP_IDIV:
    case OP_IREM: return SignedDivide(a[0], a[1], op == OP_IREM);
    // Division by zero follows SignedDivide: the quotient is all ones and the remainder, below, is
    // the dividend.
    case OP_UDIV: return a[1] == 0 ? 0xFFFFFFFFu : a[0] / a[1];
    case OP_UREM: return a[1] == 0 ? a[0] : a[0] % a[1];
    // The dot products have no case above because they need several channels; RunALU must send
    // them to Dot, or they would yield 0 here.
    default: return 0;
    }
}

// clang-format on
template <class V> bool CompareAs(V x, V y, unsigned int condition)
{
    // For floats, a NaN on either side makes each condition false except NE, which it makes true.
    switch (condition)
    {
    case SHADER_COMPARISON_GT:
        return x > y;
    case SHADER_COMPARISON_EQ:
        return x == y;
    case SHADER_COMPARISON_GE:
        return x >= y;
    case SHADER_COMPARISON_LT:
        return x < y;
    case SHADER_COMPARISON_NE:
        return x != y;
    // Stands for SHADER_COMPARISON_LE but also catches any other value, so callers have to reject
    // invalid conditions beforehand, as RunComparison does.
    default:
        return x <= y;
    }
}

bool Compare(uint32_t a, uint32_t b, int type, unsigned int condition)
{
    if (type == F)
    {
        return CompareAs(AsFloat(a), AsFloat(b), condition);
    }
    // Both sides are widened to 64 bits, by sign for D and with zeros for U. So 0xFFFFFFFF is less
    // than 0 as D (-1) but greater than 0 as U (4294967295).
    return type == D ? CompareAs(int64_t(int32_t(a)), int64_t(int32_t(b)), condition)
                     : CompareAs(int64_t(a), int64_t(b), condition);
}
} // namespace

namespace
{
// A result held back until the sources of all enabled channels have been read. Writing at once
// could change a source that a later channel still has to read when the registers overlap.
struct SWrite
{
    // In RunALU this is the part of the destination; in RunCPFullMultiply it is the index of the
    // destination.
    unsigned int part;
    unsigned int channel;
    uint32_t value;
};
} // namespace

bool CLIREvaluator::RunCPALU(const CGen4LIRInstruction& in)
{
    const unsigned int opcode = static_cast<const CGen4CPALUInstruction&>(in).GetOpcode();
    // These opcodes leave the common path because they have a second result, a flag or another
    // register, and RunALU writes only destination 0.
    switch (opcode)
    {
    case GEN4_CPIL_OPCODE_FRNDD:
    case GEN4_CPIL_OPCODE_FRNDE:
    case GEN4_CPIL_OPCODE_FRNDZ:
    case GEN4_CPIL_OPCODE_FRNDU:
        return RunCPRounding(in, opcode);
    case GEN4_CPIL_OPCODE_INTMUL:
    case GEN4_CPIL_OPCODE_INTMUL_I:
        return RunCPFullMultiply(in, true);
    case GEN4_CPIL_OPCODE_UINTMUL:
    case GEN4_CPIL_OPCODE_UINTMUL_I:
        return RunCPFullMultiply(in, false);
    default:
        break;
    }
    const SOperation op = CPOperation(opcode);
    return op.op == OP_NONE ? Fail(in, "a channel-parallel ALU opcode it does not know")
                            : RunALU(in, PARALLEL, op);
}

// Rounds source 0 per channel and yields two results: the rounded value in the register
// destination and, in the flag destination, whether RoundWithIncrement reported an increment.
bool CLIREvaluator::RunCPRounding(const CGen4LIRInstruction& in, unsigned int opcode)
{
    // Checked up front, because the code below uses flag destination 0 and register destination 0
    // without asking again.
    if (in.GetNumFlagDestinations() != 1 || in.GetNumRegDestinations() != 1)
    {
        return Fail(in, "a rounding without its flag destination");
    }
    const gfxtest::EURounding rounding = opcode == GEN4_CPIL_OPCODE_FRNDD   ? gfxtest::EU_ROUND_DOWN
                                         : opcode == GEN4_CPIL_OPCODE_FRNDE ? gfxtest::EU_ROUND_EVEN
                                         : opcode == GEN4_CPIL_OPCODE_FRNDZ
                                             ? gfxtest::EU_ROUND_TO_ZERO
                                             : gfxtest::EU_ROUND_UP;
    const SModifiers mods = ModifiersOf(in);
    const uint32_t channels = Channels(in);
    std::vector<SWrite> writes;
    uint32_t increments = 0;
    for (unsigned int c = 0; c < kMaxChannels; ++c)
    {
        // Bit c of the mask stands for channel c; a disabled channel is neither read nor queued
        // for writing.
        if (((channels >> c) & 1) == 0)
        {
            continue;
        }
        uint32_t a = 0;
        if (!ReadSource(in, PARALLEL, 0, 0, c, a))
        {
            return false;
        }
        // Bit 0 of each modifier mask belongs to source 0. The modifiers go on before rounding,
        // since the direction depends on the sign: rounding down gives 1 for 1.5 but -2 for -1.5.
        a = Modify(a, TYPE_F, (mods.absolute & 1) != 0, (mods.negate & 1) != 0);
        const gfxtest::SRoundIncrement r = gfxtest::RoundWithIncrement(rounding, AsFloat(a));
        uint32_t value = Bits(r.Value);
        if ((mods.saturate & 1) != 0)
        {
            value = Saturate(value);
        }
        writes.push_back(SWrite{0, c, value});
        // One bit per channel, kept until the flags are written after the reads.
        increments |= r.Increment ? 1u << c : 0;
    }
    // The runners here share one order: read the sources, call this, then write the results. What
    // the writes store therefore comes last and stands.
    CopyPredicateSources(in);
    // The four mask bits stand for the positions within a group of four channels: a mask of 0x1
    // lets only channels 0, 4, 8 and so on update their flag. The register write does not depend
    // on it.
    const uint32_t mask = in.GetFlagDestinationWriteMask(0).m_value;
    for (const SWrite& w : writes)
    {
        if (!WriteDestination(in, PARALLEL, 0, w.part, w.channel, w.value))
        {
            return false;
        }
        if (((mask >> (w.channel & 3)) & 1) != 0)
        {
            // The flag is written for a false result too, so a channel without an increment has
            // its flag cleared.
            WriteFlag(in.GetFlagDestination(0), w.channel, ((increments >> w.channel) & 1) != 0);
        }
    }
    return true;
}

// Forms the 64-bit product of two 32-bit values per channel and splits it over two destinations.
// Saturate is not applied to either half.
bool CLIREvaluator::RunCPFullMultiply(const CGen4LIRInstruction& in, bool isSigned)
{
    if (in.GetNumRegDestinations() != 2)
    {
        return Fail(in, "a full multiply without its two destinations");
    }
    const SModifiers mods = ModifiersOf(in);
    const uint32_t channels = Channels(in);
    const EType type = isSigned ? TYPE_D : TYPE_U;
    std::vector<SWrite> writes;
    for (unsigned int c = 0; c < kMaxChannels; ++c)
    {
        if (((channels >> c) & 1) == 0)
        {
            continue;
        }
        uint32_t a = 0;
        uint32_t b = 0;
        if (!ReadSource(in, PARALLEL, 0, 0, c, a))
        {
            return false;
        }
        // An immediate takes the place of source 1 and is used as it stands; bit 1 of the modifier
        // masks applies only when a register is read.
        if (in.GetNumImmSources() != 0)
        {
            b = in.GetImmSourceValue(0);
        }
        else if (!ReadSource(in, PARALLEL, 1, 0, c, b))
        {
            return false;
        }
        else
        {
            b = Modify(b, type, (mods.absolute & 2) != 0, (mods.negate & 2) != 0);
        }
        a = Modify(a, type, (mods.absolute & 1) != 0, (mods.negate & 1) != 0);
        // Both factors are widened first, so the product cannot overflow. For 0xFFFFFFFE times 3
        // the low half is 0xFFFFFFFA either way, but the high half is 0xFFFFFFFF signed (-2 * 3 =
        // -6) and 2 unsigned.
        const uint64_t product =
            isSigned ? uint64_t(int64_t(int32_t(a)) * int64_t(int32_t(b))) : uint64_t(a) * b;
        // The write's part names the destination: 0 the high half, 1 the low half.
        writes.push_back(SWrite{0, c, uint32_t(product >> 32)});
        writes.push_back(SWrite{1, c, uint32_t(product)});
    }
    CopyPredicateSources(in);
    for (const SWrite& w : writes)
    {
        // Here w.part goes in as the destination index and the part is fixed at 0, unlike in
        // RunCPRounding and RunALU.
        if (!WriteDestination(in, PARALLEL, w.part, 0, w.channel, w.value))
        {
            return false;
        }
    }
    return true;
}

bool CLIREvaluator::RunCSALU(const CGen4LIRInstruction& in)
{
    bool done = false;
    // A true return means the instruction has been handled, and done then carries its success or
    // failure. Only otherwise is the opcode looked up in the table.
    if (RunChannelSerialALU(in, done))
    {
        return done;
    }
    const SOperation op = CSOperation(static_cast<const CGen4CSALUInstruction&>(in).GetOpcode());
    return op.op == OP_NONE ? Fail(in, "a channel-serial ALU opcode it does not know")
                            : RunALU(in, SERIAL, op);
}

bool CLIREvaluator::Dot(const CGen4LIRInstruction& in, const SOperation& op, unsigned int p,
                        unsigned int c, uint32_t& value)
{
    // The sum over the first n channels of the channel's group of four.
    const SModifiers mods = ModifiersOf(in);
    const unsigned int n = op.op == OP_FDP2 ? 2 : op.op == OP_FDP3 ? 3 : 4;
    float sum = 0.0f;
    for (unsigned int j = 0; j < n; ++j)
    {
        uint32_t a = 0;
        uint32_t b = 0;
        // Rounds the channel down to the start of its group: for c = 6 the reads begin at channel
        // 4, so FDP3 uses channels 4, 5 and 6. The channels of a group get the same sum, and a
        // channel is read here even if it is disabled itself.
        const unsigned int at = (c & ~3u) + j;
        if (!ReadSource(in, PARALLEL, 0, p, at, a) || !ReadSource(in, PARALLEL, 1, p, at, b))
        {
            return false;
        }
        a = Modify(a, TYPE_F, (mods.absolute & 1) != 0, (mods.negate & 1) != 0);
        b = Modify(b, TYPE_F, (mods.absolute & 2) != 0, (mods.negate & 2) != 0);
        const float term = AsFloat(a) * AsFloat(b);
        // Terms are added in channel order, with a float result at each step; another order could
        // round differently.
        sum = sum + term;
    }
    value = Bits(sum);
    return true;
}

// The common path for table operations: for each part and enabled channel it gathers operands,
// computes and queues the result, then writes the queue. A failed read returns before any
// destination has been written.
bool CLIREvaluator::RunALU(const CGen4LIRInstruction& in, EMode mode, const SOperation& op)
{
    const SModifiers mods = ModifiersOf(in);
    const uint32_t channels = Channels(in);
    // The register sources include those used for predication, which are not operands. The loop
    // below reads indices from 0 up, so it relies on the predicate sources coming last.
    const unsigned int sources = in.GetNumRegSources() - in.GetNumPredicateRegSources();
    // The limit of three matches the operands array below, which registers and immediates share.
    if (in.GetNumRegDestinations() == 0 || sources + in.GetNumImmSources() > 3)
    {
        return Fail(in, "an operand shape it does not know");
    }
    const bool dot = op.op == OP_FDP2 || op.op == OP_FDP3 || op.op == OP_FDP4;
    std::vector<SWrite> writes;
    const unsigned int parts = Parts(in, 0);
    for (unsigned int p = 0; p < parts; ++p)
    {
        for (unsigned int c = 0; c < kMaxChannels; ++c)
        {
            if (((channels >> c) & 1) == 0)
            {
                continue;
            }
            uint32_t value = 0;
            if (dot)
            {
                if (!Dot(in, op, p, c, value))
                {
                    return false;
                }
            }
            else
            {
                // Slots without an operand stay zero, so picking them through order is harmless.
                uint32_t operands[3] = {0, 0, 0};
                for (unsigned int i = 0; i < sources; ++i)
                {
                    if (!ReadSource(in, mode, i, p, c, operands[i]))
                    {
                        return false;
                    }
                    // Bit i of each mask belongs to register source i.
                    operands[i] =
                        Modify(operands[i], static_cast<EType>(op.source),
                               ((mods.absolute >> i) & 1) != 0, ((mods.negate >> i) & 1) != 0);
                }
                for (unsigned int j = 0; j < in.GetNumImmSources(); ++j)
                {
                    // Immediates follow the registers directly and get no modifiers.
                    operands[sources + j] = in.GetImmSourceValue(j);
                }
                const uint32_t ordered[3] = {operands[op.order[0]], operands[op.order[1]],
                                             operands[op.order[2]]};
                // The flag is looked up only for a select, thanks to the short circuit; other
                // operations need not have one.
                const bool flag = op.op == OP_SEL && FlagBit(in, 0, c, mods.inverse);
                // With four parts, parts 0 and 1 get the sine and parts 2 and 3 the cosine. With a
                // single part 2 * 0 >= 1 is false, so only the sine is produced.
                value = op.op == OP_FSINCOS && 2 * p >= parts ? Bits(std::cos(AsFloat(ordered[0])))
                                                              : Compute(op.op, ordered, c, flag);
            }
            // An integer result is left alone even if the saturate bit is set, since its bits are
            // not a float.
            if ((mods.saturate & 1) != 0 && op.result == F)
            {
                value = Saturate(value);
            }
            writes.push_back(SWrite{p, c, value});
        }
    }
    CopyPredicateSources(in);
    for (const SWrite& w : writes)
    {
        if (!WriteDestination(in, mode, 0, w.part, w.channel, w.value))
        {
            return false;
        }
    }
    return true;
}

// Maps the opcode to a type and its special forms, compares the enabled channels, and writes one
// flag per channel. No register destination is written here.
bool CLIREvaluator::RunComparison(const CGen4LIRInstruction& in, EMode mode, unsigned int)
{
    // The type of the compared values and whether the second is a vector-float immediate.
    int type = -1;
    bool vector = false;
    // The cmpn forms: the condition holds where the second value is a NaN.
    bool nanHolds = false;
    SHADER_COMPARISON condition = SHADER_COMPARISON_NONE;
    if (mode == PARALLEL)
    {
        const CGen4CPComparisonInstruction& c =
            static_cast<const CGen4CPComparisonInstruction&>(in);
        condition = c.GetComparison();
        switch (c.GetOpcode())
        {
        case GEN4_CPIL_OPCODE_FCMP_I:
        case GEN4_CPIL_OPCODE_FCMP:
            type = F;
            break;
        case GEN4_CPIL_OPCODE_VFCMP_I:
            type = F;
            vector = true;
            break;
        case GEN4_CPIL_OPCODE_FCMPN:
            type = F;
            nanHolds = true;
            break;
        case GEN4_CPIL_OPCODE_ICMP_I:
        case GEN4_CPIL_OPCODE_ICMP:
            type = D;
            break;
        case GEN4_CPIL_OPCODE_UCMP_I:
        case GEN4_CPIL_OPCODE_UCMP:
            type = U;
            break;
        default:
            break;
        }
    }
    else
    {
        const CGen4CSComparisonInstruction& c =
            static_cast<const CGen4CSComparisonInstruction&>(in);
        condition = c.GetComparison();
        switch (c.GetOpcode())
        {
        case GEN4_CSIL_OPCODE_FCMP_I:
        case GEN4_CSIL_OPCODE_FCMP:
            type = F;
            break;
        case GEN4_CSIL_OPCODE_FCMPN_I:
        case GEN4_CSIL_OPCODE_FCMPN:
            type = F;
            nanHolds = true;
            break;
        case GEN4_CSIL_OPCODE_ICMP_I:
        case GEN4_CSIL_OPCODE_ICMP:
            type = D;
            break;
        case GEN4_CSIL_OPCODE_UCMP_I:
        case GEN4_CSIL_OPCODE_UCMP:
            type = U;
            break;
        default:
            break;
        }
    }
    // A type still at -1 means neither switch knew the opcode. The range test relies on LE being
    // the highest condition, and it keeps other values out of the default case in CompareAs.
    if (type < 0 || condition == SHADER_COMPARISON_NONE || condition > SHADER_COMPARISON_LE ||
        in.GetNumFlagDestinations() != 1)
    {
        return Fail(in, "a comparison it does not know");
    }
    const SModifiers mods = ModifiersOf(in);
    const uint32_t channels = Channels(in);
    const bool immediate = in.GetNumImmSources() != 0;
    // Only the parallel form carries a write mask; 0x0F lets each position of the group through
    // for the serial form.
    const uint32_t mask = mode == PARALLEL ? in.GetFlagDestinationWriteMask(0).m_value : 0x0F;
    uint32_t results = 0;
    for (unsigned int c = 0; c < kMaxChannels; ++c)
    {
        if (((channels >> c) & 1) == 0)
        {
            continue;
        }
        uint32_t a = 0;
        uint32_t b = 0;
        // Source 1 is read only when there is no immediate to take its place.
        if (!ReadSource(in, mode, 0, 0, c, a) || (!immediate && !ReadSource(in, mode, 1, 0, c, b)))
        {
            return false;
        }
        a = Modify(a, static_cast<EType>(type), (mods.absolute & 1) != 0, (mods.negate & 1) != 0);
        if (immediate)
        {
            // A vector-float immediate gives each channel of a group its own byte; a plain
            // immediate is the same for each channel. Modifiers are not applied to either.
            b = vector ? VectorFloat(in.GetImmSourceValue(0), c & 3) : in.GetImmSourceValue(0);
        }
        else
        {
            b = Modify(b, static_cast<EType>(type), (mods.absolute & 2) != 0,
                       (mods.negate & 2) != 0);
        }
        // Only a NaN in b makes the cmpn forms hold. With b = NaN and LT the comparison is false
        // but the result true; with a = NaN and b = 1.0 it stays false.
        const bool holds = Compare(a, b, type, condition) || (nanHolds && std::isnan(AsFloat(b)));
        results |= holds ? 1u << c : 0;
    }
    CopyPredicateSources(in);
    // Flags are written only after the comparisons are done, so a flag changed here cannot affect
    // an earlier read.
    for (unsigned int c = 0; c < kMaxChannels; ++c)
    {
        // A channel must be enabled and its position in the group must be in the mask; otherwise
        // its flag is not written by this loop.
        if (((channels >> c) & 1) != 0 && ((mask >> (c & 3)) & 1) != 0)
        {
            WriteFlag(in.GetFlagDestination(0), c, ((results >> c) & 1) != 0);
        }
    }
    return true;
}
// Gives code outside this translation unit access to the file-local Compare. The type uses the
// numbering of F, D and U above, with anything but F and D treated as unsigned, and the condition
// is not checked.
bool CLIREvaluator::CompareWords(uint32_t a, uint32_t b, int type, unsigned int condition)
{
    return Compare(a, b, type, condition);
}
} // namespace lirtest
