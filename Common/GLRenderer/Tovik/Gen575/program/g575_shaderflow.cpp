// g575_shaderflow.cpp: the cases of the host flow-control opcodes (CAL, RET, BRK, CONT, IF,
// ELSE, ENDIF, REP, ENDREP, WHILE, ENDWHILE), of discard (KIL), the screen-space derivatives
// (DDX, DDY), the address-register load (ARL) and the fixed vertex transform (FTR).
//
// The host's flow structure is passed through one to one: each flow-control instruction
// becomes exactly one IR flow-control instruction in the same place, so the IR keeps the
// host's nesting. A call names its subroutine by the label the driver puts before the target
// instruction; REP's counted loop holds its counter temporary until the matching ENDREP.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shader.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadertranslation.h"

using namespace GHAL3D;

namespace
{
constexpr uint32_t kZero = 0;
constexpr uint32_t kWriteX = 1;
constexpr uint32_t kWriteY = 2;
// Channel y in every channel.
constexpr uint32_t kSwizzleYYYY = 0x55;

// The flow-control instruction without operands that a host opcode becomes.
SHADER_OPCODE PlainFlowOpcode(uint32_t host)
{
    switch (host)
    {
    case kG575PPOpRET:
        return SHADER_OPCODE_RET;
    case kG575PPOpBRK:
        return SHADER_OPCODE_BREAK;
    case kG575PPOpCONT:
        return SHADER_OPCODE_CONTINUE;
    case kG575PPOpELSE:
        return SHADER_OPCODE_ELSE;
    case kG575PPOpENDIF:
        return SHADER_OPCODE_ENDIF;
    case kG575PPOpWHILE:
        return SHADER_OPCODE_LOOP;
    case kG575PPOpENDWHILE:
        return SHADER_OPCODE_ENDLOOP;
    default:
        return SHADER_OPCODE_NONE;
    }
}
} // namespace

bool g575CaseFlowControl(G575Translation& t)
{
    const uint32_t host = t.instruction.Opcode().Opcode();
    if (host != kG575PPOpIF)
    {
        return g575Emit(t, g575Opcode(PlainFlowOpcode(host)), nullptr, {});
    }
    // IF: the block runs when S0's tested channel is not zero.
    SShaderOpcodeToken opcode = g575Opcode(SHADER_OPCODE_IF);
    opcode.SetConditional(SHADER_CONDITIONAL_NONZERO);
    shdrSourceRegister condition;
    return g575HostSource(t, condition, 0) && g575Emit(t, opcode, nullptr, {&condition});
}

bool g575CaseCall(G575Translation& t)
{
    // The driver puts a label before every call target that is an instruction of the
    // program; any other target (0, or past the last instruction) has no subroutine.
    const uint32_t target = t.instruction.Opcode().BranchTarget();
    if (target == 0 || target > t.info->program->reader->InstructionCount())
    {
        return G575_MALFORMED("call target outside the program");
    }
    shdrSourceRegister number;
    g575Immediate(number, target);
    if (!initInstruction1(t.ir, g575Opcode(SHADER_OPCODE_CALL), nullptr, number))
    {
        return false;
    }
    // The optimiser and the stages find the called function by the label.
    t.ir.SetLabel(target);
    return (t.shader->AddInstruction(t.ir) & 1u) != 0;
}

bool g575CaseRepeat(G575Translation& t)
{
    // The counter counts in channel x from 0 by 1 while below the repeat count, converted to
    // an integer in channel y; the temporary stays taken until the loop's ENDREP.
    uint32_t counter = 0;
    if (t.repeatDepth >= kG575ScratchTemporaries || !g575Scratch(t, counter))
    {
        return false;
    }
    t.repeatCounters[t.repeatDepth++] = counter;
    shdrDestinationRegister destination;
    shdrSourceRegister count;
    g575TemporaryDestination(destination, counter, false);
    destination.token.SetWriteMask(SShaderWriteMask(kWriteY));
    if (!g575HostSource(t, count, 0, 0, 0, kG575OperandReplicate) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_FTOI), &destination, {&count}))
    {
        return false;
    }
    shdrSourceRegister start;
    shdrSourceRegister limit;
    shdrSourceRegister step;
    g575Immediate(start, kZero);
    initSourceRegisterUsingTemporary(limit, counter, kSwizzleYYYY, kG575OperandSwizzle);
    g575Immediate(step, 1);
    destination.token.SetWriteMask(SShaderWriteMask(kWriteX));
    return g575Emit(t, g575Opcode(SHADER_OPCODE_FOR), &destination, {&start, &limit, &step});
}

bool g575CaseEndRepeat(G575Translation& t)
{
    if (!g575Emit(t, g575Opcode(SHADER_OPCODE_ENDFOR), nullptr, {}))
    {
        return false;
    }
    if (t.repeatDepth > 0)
    {
        g575Release(t, t.repeatCounters[--t.repeatDepth]);
    }
    return true;
}

bool g575CaseDiscard(G575Translation& t)
{
    // Discard where S0.x < 0, then where each later component letter that selects another
    // channel than x's is below 0.
    G575PPSourceWord word;
    if (!g575HostSourceWord(t, 0, word))
    {
        return false;
    }
    shdrSourceRegister zero;
    g575Immediate(zero, kZero);
    const SShaderOpcodeToken opcode = g575Opcode(SHADER_OPCODE_DISCARD_FCMP, SHADER_COMPARISON_LT);
    for (uint32_t c = 0; c < 4; ++c)
    {
        if (c > 0 && word.SwizzleChannel(c) == word.SwizzleChannel(0))
        {
            continue;
        }
        shdrSourceRegister component;
        if (!g575HostSource(t, component, 0, 0, c, kG575OperandReplicate) ||
            !g575Emit(t, opcode, nullptr, {&component, &zero}))
        {
            return false;
        }
    }
    return true;
}

bool g575CaseDerivative(G575Translation& t)
{
    const SHADER_OPCODE opcode =
        t.instruction.Opcode().Opcode() == kG575PPOpDDX ? SHADER_OPCODE_FDDX : SHADER_OPCODE_FDDY;
    shdrDestinationRegister result;
    shdrSourceRegister source;
    return g575ResultRegister(t, result) && g575HostSource(t, source, 0) &&
           g575Emit(t, g575Opcode(opcode), &result, {&source});
}

bool g575CaseAddressLoad(G575Translation& t)
{
    // The address register's temporary receives S0 as an integer.
    shdrDestinationRegister result;
    shdrSourceRegister source;
    return g575ResultRegister(t, result) && g575HostSource(t, source, 0) &&
           g575Emit(t, g575Opcode(SHADER_OPCODE_FTOI), &result, {&source});
}

bool g575CaseFixedTransform(G575Translation& t)
{
    // Each channel k of a temporary is the dot product of row k of the modelview-projection
    // matrix with S1; the rows are read where the constant table placed them.
    const int32_t firstRow = t.info->program->firstRowRecord[0];
    uint32_t temporary = 0;
    shdrSourceRegister vector;
    if (firstRow < 0 || !g575Scratch(t, temporary) || !g575HostSource(t, vector, 1))
    {
        return firstRow < 0 ? G575_MALFORMED("no transform rows") : false;
    }
    for (uint32_t k = 0; k < 4; ++k)
    {
        shdrDestinationRegister channel;
        shdrSourceRegister row;
        g575TemporaryDestination(channel, temporary, false);
        channel.token.SetWriteMask(SShaderWriteMask(1u << k));
        if (!initSourceRegisterFromConstant(row, t.info, int64_t(firstRow) + k) ||
            !g575Emit(t, g575Opcode(SHADER_OPCODE_FDP4), &channel, {&row, &vector}))
        {
            return false;
        }
    }
    shdrDestinationRegister result;
    shdrSourceRegister transformed;
    initSourceRegisterUsingTemporary(transformed, temporary, 0, 0);
    if (!g575ResultRegister(t, result) ||
        !g575Emit(t, g575Opcode(SHADER_OPCODE_MOV), &result, {&transformed}))
    {
        return false;
    }
    g575Release(t, temporary);
    return true;
}
