// g575_shadertrigonometry.cpp: the cases of the trigonometric host opcodes: SCS, SIN and COS as
// one IR instruction each; TAN, ASN, ACS and ATN (one or two sources) expanded into basic
// arithmetic: a range reduction, then a rational approximation.
//
// The expansions have no branches: flags (1.0 or 0.0 per channel, from compare-select) blend
// the alternatives with multiply-adds, so each costs a fixed number of IR instructions (TAN 11,
// ASN 26, ACS 28, ATN 19 and 35). ASN, ACS and ATN share one arctangent core of fourteen
// instructions for an argument u >= 0: with z = min(u, 1/u) it approximates atan z by
// z (A1 + A2 z^2) / (1 + A3 z^2 + A4 z^4) and, when u > 1, takes pi/2 - atan(1/u).
#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadermath.h"

using namespace GHAL3D;

namespace
{
constexpr uint32_t kInversePi = 0x3EA2F983u;
constexpr uint32_t kHalf = 0x3F000000u;
constexpr uint32_t kPi = 0x40490FDBu;
constexpr uint32_t kMinusPi = 0xC0490FDBu;
constexpr uint32_t kTwoPi = 0x40C90FDBu;
constexpr uint32_t kHalfPi = 0x3FC90FDBu;
constexpr uint32_t kMinusHalfPi = 0xBFC90FDBu;
// tan y ~ y (1 + T1 y^2) / (1 + T2 y^2 + T3 y^4) on [-pi/2, pi/2).
constexpr uint32_t kT1 = 0xBDC5113Fu;
constexpr uint32_t kT2 = 0xBEDBEF8Du;
constexpr uint32_t kT3 = 0x3C21B5B2u;
// atan z ~ z (A1 + A2 z^2) / (1 + A3 z^2 + A4 z^4) on [0, 1].
constexpr uint32_t kA1 = 0x3F7FFAA0u;
constexpr uint32_t kA2 = 0x3ED40D4Eu;
constexpr uint32_t kA3 = 0x3F3F0DC7u;
constexpr uint32_t kA4 = 0x3D5DDC1Eu;
// Moves a zero away from zero before a reciprocal.
constexpr uint32_t kEpsilon = 0x22F79678u;
constexpr uint32_t kOne = 0x3F800000u;
constexpr uint32_t kTwo = 0x40000000u;
constexpr uint32_t kMinusTwo = 0xC0000000u;
constexpr uint32_t kZero = 0;

// The source records of one expansion: host operands, temporaries and constants.
using Src = shdrSourceRegister;

Src T(uint32_t t, uint32_t flags = 0)
{
    return g575TemporarySource(t, flags);
}

Src K(uint32_t bits)
{
    return g575Constant(bits);
}

bool Op1(G575Translation& t, SHADER_OPCODE opcode, const shdrDestinationRegister& d, const Src& a)
{
    return g575Emit(t, g575Opcode(opcode), &d, {&a});
}

bool Op2(G575Translation& t, SHADER_OPCODE opcode, const shdrDestinationRegister& d, const Src& a,
         const Src& b)
{
    return g575Emit(t, g575Opcode(opcode), &d, {&a, &b});
}

bool Op3(G575Translation& t, SHADER_OPCODE opcode, const shdrDestinationRegister& d, const Src& a,
         const Src& b, const Src& c)
{
    return g575Emit(t, g575Opcode(opcode), &d, {&a, &b, &c});
}

// d = (a CMP b) ? 1.0 : 0.0 per channel.
bool Flag(G575Translation& t, SHADER_COMPARISON comparison, uint32_t d, const Src& a, const Src& b)
{
    const shdrDestinationRegister flag = g575TemporaryMask(d);
    const Src one = K(kOne);
    const Src zero = K(kZero);
    return g575Emit(t, g575Opcode(SHADER_OPCODE_FCMPSEL, comparison), &flag, {&a, &b, &one, &zero});
}

// Where the arctangent core keeps its values (a value may overwrite one no longer needed).
struct CoreRegisters
{
    uint32_t u, b, a, z, z2, z3, z4, n, n2, d, p, e, result;
};

// atan(u) for u >= 0 in u's temporary, b = (1 < u) ? 1 : 0: fourteen instructions.
bool ArcTangentCore(G575Translation& t, const CoreRegisters& r)
{
    const auto D = [](uint32_t reg) { return g575TemporaryMask(reg); };
    return Op1(t, SHADER_OPCODE_FRCP, D(r.a), T(r.u)) &&
           Op2(t, SHADER_OPCODE_FADD, D(r.a), T(r.a), T(r.u, kG575OperandNegate)) &&
           Op3(t, SHADER_OPCODE_FMAD, D(r.z), T(r.b), T(r.a), T(r.u)) &&
           Op2(t, SHADER_OPCODE_FMUL, D(r.z2), T(r.z), T(r.z)) &&
           Op2(t, SHADER_OPCODE_FMUL, D(r.z3), T(r.z2), T(r.z)) &&
           Op2(t, SHADER_OPCODE_FMUL, D(r.z4), T(r.z2), T(r.z2)) &&
           Op2(t, SHADER_OPCODE_FMUL, D(r.n), K(kA1), T(r.z)) &&
           Op3(t, SHADER_OPCODE_FMAD, D(r.n2), K(kA2), T(r.z3), T(r.n)) &&
           Op3(t, SHADER_OPCODE_FMAD, D(r.d), K(kA3), T(r.z2), K(kOne)) &&
           Op3(t, SHADER_OPCODE_FMAD, D(r.d), K(kA4), T(r.z4), T(r.d)) &&
           Op1(t, SHADER_OPCODE_FRCP, D(r.d), T(r.d)) &&
           Op2(t, SHADER_OPCODE_FMUL, D(r.p), T(r.n2), T(r.d)) &&
           Op3(t, SHADER_OPCODE_FMAD, D(r.e), K(kTwo), T(r.p, kG575OperandNegate), K(kHalfPi)) &&
           Op3(t, SHADER_OPCODE_FMAD, D(r.result), T(r.b), T(r.e), T(r.p));
}

// The core of ASN, ACS and one-source ATN on u = t3 with the flag in `flag`: its values in t3,
// t4 (a, z3), t2 (z2, d, e) and t5 (z4); t1 to t5 are tt[0] to tt[4].
CoreRegisters ThreeFourCore(const uint32_t* tt, uint32_t flag)
{
    const uint32_t t2 = tt[1];
    const uint32_t t3 = tt[2];
    const uint32_t t4 = tt[3];
    const uint32_t t5 = tt[4];
    return {t3, flag, t4, t3, t2, t4, t5, t3, t3, t2, t3, t2, t3};
}

// Arc sine of S0 into t3 (ASN steps 1 to 24, with ACS's epsilon step on request), the sign
// flag in t1. Seven scratch temporaries tt[0] to tt[6].
bool ArcSine(G575Translation& t, const uint32_t* tt, bool epsilon)
{
    const uint32_t t1 = tt[0];
    const uint32_t t2 = tt[1];
    const uint32_t t3 = tt[2];
    const uint32_t t6 = tt[5];
    const uint32_t t7 = tt[6];
    Src s0;
    if (!g575HostSource(t, s0, 0))
    {
        return false;
    }
    const auto D = [](uint32_t reg) { return g575TemporaryMask(reg); };
    // asin x = sign(x) atan(|x| / sqrt(1 - x^2)), pi/2 where 1 - x^2 <= 0.
    if (!Flag(t, SHADER_COMPARISON_LT, t1, s0, K(kZero)) ||
        !Op2(t, SHADER_OPCODE_FMUL, D(t2), s0, s0) ||
        !Op2(t, SHADER_OPCODE_FADD, D(t2), K(kOne), T(t2, kG575OperandNegate)) ||
        !Flag(t, SHADER_COMPARISON_GE, t6, K(kZero), T(t2)) ||
        !Op1(t, SHADER_OPCODE_FRSQ, D(t2), T(t2)) ||
        !Op2(t, SHADER_OPCODE_FMUL, D(t3), s0, T(t2)) ||
        !Op1(t, SHADER_OPCODE_MOV, D(t3), T(t3, kG575OperandAbsolute)))
    {
        return false;
    }
    if (epsilon && !Op2(t, SHADER_OPCODE_FADD, D(t3), T(t3), K(kEpsilon)))
    {
        return false;
    }
    return Flag(t, SHADER_COMPARISON_LT, t7, K(kOne), T(t3)) &&
           ArcTangentCore(t, ThreeFourCore(tt, t7)) &&
           Op2(t, SHADER_OPCODE_FADD, D(t2), K(kHalfPi), T(t3, kG575OperandNegate)) &&
           Op3(t, SHADER_OPCODE_FMAD, D(t3), T(t6), T(t2), T(t3)) &&
           Op3(t, SHADER_OPCODE_FMAD, D(t1), T(t1), K(kMinusTwo), K(kOne));
}

// One-source arc tangent: atan |S0| with the sign of S0.
bool ArcTangent1(G575Translation& t)
{
    uint32_t tt[6];
    Src s0;
    shdrDestinationRegister result;
    if (!g575ScratchEach(t, tt, 6) || !g575HostSource(t, s0, 0))
    {
        return false;
    }
    const uint32_t t1 = tt[0];
    const uint32_t t3 = tt[2];
    const uint32_t t6 = tt[5];
    const auto D = [](uint32_t reg) { return g575TemporaryMask(reg); };
    Src magnitude = s0;
    magnitude.token.SetAbsoluteEnable(true);
    if (!Flag(t, SHADER_COMPARISON_LT, t1, s0, K(kZero)) ||
        !Op1(t, SHADER_OPCODE_MOV, D(t3), magnitude) ||
        !Flag(t, SHADER_COMPARISON_LT, t6, K(kOne), T(t3)) ||
        !ArcTangentCore(t, ThreeFourCore(tt, t6)) ||
        !Op3(t, SHADER_OPCODE_FMAD, D(t1), T(t1), K(kMinusTwo), K(kOne)) ||
        !g575ResultRegister(t, result) || !Op2(t, SHADER_OPCODE_FMUL, result, T(t3), T(t1)))
    {
        return false;
    }
    g575ReleaseEach(t, tt, 6);
    return true;
}

// Two-source arc tangent of y = S0 over x = S1, in (-pi, pi].
bool ArcTangent2(G575Translation& t)
{
    uint32_t tt[9];
    Src y;
    Src x;
    shdrDestinationRegister result;
    if (!g575ScratchEach(t, tt, 9) || !g575HostSource(t, y, 0) || !g575HostSource(t, x, 1))
    {
        return false;
    }
    const uint32_t t1 = tt[0];
    const uint32_t t2 = tt[1];
    const uint32_t t3 = tt[2];
    const uint32_t t4 = tt[3];
    const uint32_t t5 = tt[4];
    const uint32_t t6 = tt[5];
    const uint32_t t7 = tt[6];
    const uint32_t t8 = tt[7];
    const uint32_t t9 = tt[8];
    const auto D = [](uint32_t reg) { return g575TemporaryMask(reg); };
    Src xMagnitude = x;
    xMagnitude.token.SetAbsoluteEnable(true);
    // The core's values: t1 (u, z, n, d, e, result), t2 (a, z2, p), t3 (z3, n), t4 (z4).
    const CoreRegisters core = {t1, t9, t2, t1, t2, t3, t4, t1, t3, t1, t2, t1, t1};
    if (!Flag(t, SHADER_COMPARISON_GE, t1, y, K(kZero)) ||
        !Op3(t, SHADER_OPCODE_FMAD, D(t1), T(t1), K(kTwoPi), K(kMinusPi)) ||
        !Flag(t, SHADER_COMPARISON_LT, t2, x, K(kZero)) ||
        // The quadrant correction: +-pi when x < 0, else 0.
        !Op2(t, SHADER_OPCODE_FMUL, D(t5), T(t1), T(t2)) ||
        !Op1(t, SHADER_OPCODE_MOV, D(t1), xMagnitude) ||
        !Flag(t, SHADER_COMPARISON_GE, t6, T(t1, kG575OperandNegate), K(kZero)) ||
        !Flag(t, SHADER_COMPARISON_LT, t1, y, K(kZero)) ||
        !Op3(t, SHADER_OPCODE_FMAD, D(t7), T(t1), K(kMinusPi), K(kHalfPi)) ||
        !Op3(t, SHADER_OPCODE_FMAD, D(t2), T(t6), K(kEpsilon), x) ||
        !Op1(t, SHADER_OPCODE_FRCP, D(t1), T(t2)) || !Op2(t, SHADER_OPCODE_FMUL, D(t1), y, T(t1)) ||
        !Flag(t, SHADER_COMPARISON_LT, t8, T(t1), K(kZero)) ||
        !Op1(t, SHADER_OPCODE_MOV, D(t1), T(t1, kG575OperandAbsolute)) ||
        !Flag(t, SHADER_COMPARISON_LT, t9, K(kOne), T(t1)) ||
        !Flag(t, SHADER_COMPARISON_GE, t2, T(t1, kG575OperandNegate), K(kZero)) ||
        !Op3(t, SHADER_OPCODE_FMAD, D(t1), T(t2), K(kEpsilon), T(t1)) || !ArcTangentCore(t, core) ||
        !Op3(t, SHADER_OPCODE_FMAD, D(t3), T(t8), K(kMinusTwo), K(kOne)) ||
        !Op2(t, SHADER_OPCODE_FMUL, D(t1), T(t1), T(t3)) ||
        !Op2(t, SHADER_OPCODE_FADD, D(t1), T(t1), T(t5)) ||
        !Op2(t, SHADER_OPCODE_FADD, D(t2), T(t7), T(t1, kG575OperandNegate)) ||
        // +-pi/2 when x is zero.
        !g575ResultRegister(t, result) || !Op3(t, SHADER_OPCODE_FMAD, result, T(t6), T(t2), T(t1)))
    {
        return false;
    }
    g575ReleaseEach(t, tt, 9);
    return true;
}
} // namespace

bool g575CaseTrigonometric(G575Translation& t)
{
    SHADER_OPCODE opcode = SHADER_OPCODE_FSIN;
    switch (t.instruction.Opcode().Opcode())
    {
    case kG575PPOpSCS:
        opcode = SHADER_OPCODE_FSINCOS;
        break;
    case kG575PPOpCOS:
        opcode = SHADER_OPCODE_FCOS;
        break;
    default:
        break;
    }
    shdrDestinationRegister result;
    Src s0;
    return g575ResultRegister(t, result) && g575HostSource(t, s0, 0) && Op1(t, opcode, result, s0);
}

bool g575CaseTangent(G575Translation& t)
{
    // y = frac(x / pi + 1/2) pi - pi/2, then tan y ~ y (1 + T1 y^2) / (1 + T2 y^2 + T3 y^4).
    uint32_t tt[4];
    Src s0;
    shdrDestinationRegister result;
    if (!g575ScratchEach(t, tt, 4) || !g575HostSource(t, s0, 0))
    {
        return false;
    }
    const uint32_t t1 = tt[0];
    const uint32_t t2 = tt[1];
    const uint32_t t3 = tt[2];
    const uint32_t t4 = tt[3];
    const auto D = [](uint32_t reg) { return g575TemporaryMask(reg); };
    if (!Op3(t, SHADER_OPCODE_FMAD, D(t1), s0, K(kInversePi), K(kHalf)) ||
        !Op1(t, SHADER_OPCODE_FFRC, D(t1), T(t1)) ||
        !Op3(t, SHADER_OPCODE_FMAD, D(t1), T(t1), K(kPi), K(kMinusHalfPi)) ||
        !Op2(t, SHADER_OPCODE_FMUL, D(t2), T(t1), T(t1)) ||
        !Op2(t, SHADER_OPCODE_FMUL, D(t3), T(t2), T(t1)) ||
        !Op2(t, SHADER_OPCODE_FMUL, D(t4), T(t2), T(t2)) ||
        !Op3(t, SHADER_OPCODE_FMAD, D(t1), K(kT1), T(t3), T(t1)) ||
        !Op3(t, SHADER_OPCODE_FMAD, D(t3), K(kT2), T(t2), K(kOne)) ||
        !Op3(t, SHADER_OPCODE_FMAD, D(t2), K(kT3), T(t4), T(t3)) ||
        !Op1(t, SHADER_OPCODE_FRCP, D(t2), T(t2)) || !g575ResultRegister(t, result) ||
        !Op2(t, SHADER_OPCODE_FMUL, result, T(t1), T(t2)))
    {
        return false;
    }
    g575ReleaseEach(t, tt, 4);
    return true;
}

bool g575CaseArcSine(G575Translation& t)
{
    uint32_t tt[7];
    shdrDestinationRegister result;
    if (!g575ScratchEach(t, tt, 7) || !ArcSine(t, tt, false) || !g575ResultRegister(t, result) ||
        !Op2(t, SHADER_OPCODE_FMUL, result, T(tt[2]), T(tt[0])))
    {
        return false;
    }
    g575ReleaseEach(t, tt, 7);
    return true;
}

bool g575CaseArcCosine(G575Translation& t)
{
    // acos x = pi/2 - asin x.
    uint32_t tt[7];
    shdrDestinationRegister result;
    if (!g575ScratchEach(t, tt, 7) || !ArcSine(t, tt, true) ||
        !Op2(t, SHADER_OPCODE_FMUL, g575TemporaryMask(tt[0]), T(tt[2]), T(tt[0])) ||
        !g575ResultRegister(t, result) ||
        !Op2(t, SHADER_OPCODE_FADD, result, K(kHalfPi), T(tt[0], kG575OperandNegate)))
    {
        return false;
    }
    g575ReleaseEach(t, tt, 7);
    return true;
}

bool g575CaseArcTangent(G575Translation& t)
{
    // The two forms differ only in the operand-count bits of the opcode word.
    return t.instruction.Opcode().WordsAfterDestination() == 1 ? ArcTangent1(t) : ArcTangent2(t);
}
