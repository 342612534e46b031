// g575_shaderunary.cpp: the cases of the move and simple unary host opcodes: MOV, ABS, CEI,
// FRC, FLR, FWD, SSG, NOT, SQT, RSQ with INVERSESQRT, RCP, RAD and DEG.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadertranslation.h"

using namespace GHAL3D;

namespace
{
// These are the bit patterns of single-precision values, since g575Immediate is handed a raw
// 32-bit word and not a float. 0x3F800000 is 1.0f and 0xBF800000 is the same word with the sign
// bit set, -1.0f.
constexpr uint32_t kOne = 0x3F800000u;
constexpr uint32_t kMinusOne = 0xBF800000u;
constexpr uint32_t kZero = 0;
// pi / 180 and 180 / pi in single precision.
constexpr uint32_t kDegreesToRadians = 0x3C8EFA35u;
// About 57.29578. g575CaseUnary multiplies by it for DEG, so 3.14159 becomes about 180; RAD uses
// the reciprocal, about 0.0174533.
constexpr uint32_t kRadiansToDegrees = 0x42652EE1u;
} // namespace

bool g575CaseMove(G575Translation& t)
{
    // A matrix destination moves each of its registers; the destination swizzle is folded
    // into the source instead of a staging move.
    const G575PPDestinationWord d = t.instruction.Destination();
    // A destination with a single column takes one move; otherwise the loop emits one move for
    // each of Components() registers.
    const uint32_t n = d.Columns() > 1 ? d.Components() : 1;
    for (uint32_t i = 0; i < n; ++i)
    {
        shdrDestinationRegister destination;
        shdrSourceRegister source;
        // The chain stops at the first failure, so g575Emit is reached only with both operands
        // built. Destination and source get the same index i, which keeps the registers of the two
        // matrices paired. If register 2 fails, the moves for 0 and 1 have already been emitted
        // and the false result covers the whole instruction.
        if (!g575HostDestination(t, destination, i) ||
            !g575HostSource(t, source, 0, i, 0, kG575OperandDestinationSwizzle) ||
            !g575Emit(t, g575Opcode(SHADER_OPCODE_MOV), &destination, {&source}))
        {
            return false;
        }
    }
    return true;
}

// Reduces each opcode to a host opcode, source modifier flags and an optional constant, then emits
// exactly one instruction from them at the end. A new case only has to set these variables, as
// long as one instruction is enough.
bool g575CaseUnary(G575Translation& t)
{
    // MOV is the starting value because ABS needs no arithmetic: it is a move whose source carries
    // the absolute modifier.
    SHADER_OPCODE opcode = SHADER_OPCODE_MOV;
    uint32_t flags = 0;
    uint32_t constant = 0;
    bool withConstant = false;
    switch (t.instruction.Opcode().Opcode())
    {
    case kG575PPOpABS:
        flags = kG575OperandAbsolute;
        break;
    case kG575PPOpFRC:
        opcode = SHADER_OPCODE_FFRC;
        break;
    case kG575PPOpFLR:
        opcode = SHADER_OPCODE_FRNDD;
        break;
    case kG575PPOpNOT:
        // 1 - x.
        opcode = SHADER_OPCODE_FADD;
        // The negated source plus the constant gives -x + 1, so 0.25 becomes 0.75 in one addition.
        flags = kG575OperandNegate;
        constant = kOne;
        withConstant = true;
        break;
    case kG575PPOpSQT:
        opcode = SHADER_OPCODE_FSQRT;
        break;
    case kG575PPOpRSQ:
    case kG575PPOpINVERSESQRT:
        // No absolute value: the source is used as it stands.
        opcode = SHADER_OPCODE_FRSQ;
        break;
    case kG575PPOpRCP:
        opcode = SHADER_OPCODE_FRCP;
        break;
    case kG575PPOpRAD:
        opcode = SHADER_OPCODE_FMUL;
        constant = kDegreesToRadians;
        withConstant = true;
        break;
    case kG575PPOpDEG:
        opcode = SHADER_OPCODE_FMUL;
        constant = kRadiansToDegrees;
        withConstant = true;
        break;
    default:
        // An opcode outside the list is refused before any operand is built or instruction
        // emitted.
        return false;
    }
    shdrDestinationRegister result;
    shdrSourceRegister source;
    shdrSourceRegister immediate;
    if (!g575ResultRegister(t, result) || !g575HostSource(t, source, 0, 0, 0, flags))
    {
        return false;
    }
    if (!withConstant)
    {
        return g575Emit(t, g575Opcode(opcode), &result, {&source});
    }
    // The constant is the second operand of both FADD and FMUL. The flags were applied to the
    // source alone, so the negation for NOT does not reach the constant.
    g575Immediate(immediate, constant);
    return g575Emit(t, g575Opcode(opcode), &result, {&source, &immediate});
}

// For x = 1.25 the first instruction stores floor(-1.25) = -2 in t1 and the second moves -t1 = 2
// to the result.
bool g575CaseCeiling(G575Translation& t)
{
    // ceil(x) = -floor(-x).
    uint32_t t1 = 0;
    if (!g575Scratch(t, t1))
    {
        return false;
    }
    shdrDestinationRegister temporary;
    shdrDestinationRegister result;
    shdrSourceRegister source;
    g575TemporaryDestination(temporary, t1, false);
    if (!g575HostSource(t, source, 0, 0, 0, kG575OperandNegate) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FRNDD), &temporary, {&source}))
    {
        return false;
    }
    // The source variable is reused: from here it names t1 and no longer the instruction's
    // operand, and its negation is the outer minus of the formula.
    initSourceRegisterUsingTemporary(source, t1, 0, kG575OperandNegate);
    if (!g575ResultRegister(t, result) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_MOV), &result, {&source}))
    {
        return false;
    }
    // The scratch register is given back only after the last instruction that reads it has been
    // emitted.
    g575Release(t, t1);
    return true;
}

// The result is written by the last instruction alone. Both derivatives read the same source, so
// writing one of them straight to a result register that is also the source would spoil the other.
bool g575CaseDerivativeWidth(G575Translation& t)
{
    // |ddx(x)| + |ddy(x)|.
    uint32_t t1 = 0;
    uint32_t t2 = 0;
    if (!g575Scratch(t, t1) || !g575Scratch(t, t2))
    {
        return false;
    }
    shdrDestinationRegister destination;
    shdrSourceRegister source;
    shdrSourceRegister second;
    if (!g575HostSource(t, source, 0))
    {
        return false;
    }
    g575TemporaryDestination(destination, t1, false);
    if (!g575Emit(t, g575Opcode(SHADER_OPCODE_FDDX), &destination, {&source}))
    {
        return false;
    }
    g575TemporaryDestination(destination, t2, false);
    if (!g575Emit(t, g575Opcode(SHADER_OPCODE_FDDY), &destination, {&source}))
    {
        return false;
    }
    // The absolute values are source modifiers on the addition, so they cost no instructions of
    // their own: derivatives of -0.5 and 0.25 add up to 0.75.
    initSourceRegisterUsingTemporary(source, t1, 0, kG575OperandAbsolute);
    initSourceRegisterUsingTemporary(second, t2, 0, kG575OperandAbsolute);
    if (!g575ResultRegister(t, destination) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FADD), &destination, {&source, &second}))
    {
        return false;
    }
    g575Release(t, t2);
    g575Release(t, t1);
    return true;
}

// For x = -3 the first select leaves -1 in t1, and the second finds 3 < 0 false and keeps it. For
// x = 5 t1 is 0, and -5 < 0 picks 1.
bool g575CaseSign(G575Translation& t)
{
    // t1 = x < 0 ? -1 : 0; R = -x < 0 ? 1 : t1. Both zeros give 0.
    uint32_t t1 = 0;
    if (!g575Scratch(t, t1))
    {
        return false;
    }
    shdrDestinationRegister destination;
    shdrSourceRegister source;
    shdrSourceRegister zero;
    shdrSourceRegister taken;
    shdrSourceRegister otherwise;
    g575Immediate(zero, kZero);
    g575TemporaryDestination(destination, t1, false);
    g575Immediate(taken, kMinusOne);
    g575Immediate(otherwise, kZero);
    if (!g575HostSource(t, source, 0) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FCMPSEL, SHADER_COMPARISON_LT), &destination,
                  {&source, &zero, &taken, &otherwise}))
    {
        return false;
    }
    // The two value operands are refilled for the second select, while zero serves both
    // comparisons unchanged.
    g575Immediate(taken, kOne);
    initSourceRegisterUsingTemporary(otherwise, t1, 0, 0);
    // The source is built a second time, now negated, so that x > 0 can be tested with the same
    // less-than comparison. It is read after t1 was written, which is why the first select must
    // not go to the result register.
    if (!g575HostSource(t, source, 0, 0, 0, kG575OperandNegate) ||
        !g575ResultRegister(t, destination) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FCMPSEL, SHADER_COMPARISON_LT), &destination,
                  {&source, &zero, &taken, &otherwise}))
    {
        return false;
    }
    g575Release(t, t1);
    return true;
}
