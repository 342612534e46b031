// ShaderPassSupport.h: what the optimiser passes share: reading opcodes and copying
// instructions without decoding them, the rebuild of a function's list that installs the new
// list only when it changed, the choice of a fresh temporary register, and builders of the
// instructions the passes write.
//
// The passes copy most instructions unchanged, so an unchanged instruction travels as its raw
// token bytes; only the instructions a pass inspects or writes are decoded or encoded.
#pragma once

#include <cstdint>

#include "GHAL3D/shader/CShader.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"

namespace GHAL3D
{
namespace ShaderPass
{
inline bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// The whole opcode token of instruction i, read without decoding the rest (zero beyond the
// list). Every recorded position starts a decoded instruction, so its token is there.
inline SShaderOpcodeToken PeekHeader(const CShaderInstructionList* list, unsigned int i)
{
    const void* position = list->GetInstructionPosition(i);
    SShaderOpcodeToken header = g_cInitShaderOpcodeToken;
    if (position != nullptr)
    {
        __builtin_memcpy(&header.m_value, position, sizeof(header.m_value));
    }
    return header;
}

// The opcode of instruction i; NONE beyond the list.
inline SHADER_OPCODE PeekOpcode(const CShaderInstructionList* list, unsigned int i)
{
    return PeekHeader(list, i).GetOpcode();
}
// Whether any instruction of the list has the opcode, or one from first to last.
bool ListHasOpcode(const CShaderInstructionList* list, SHADER_OPCODE opcode);
bool ListHasOpcodeIn(const CShaderInstructionList* list, SHADER_OPCODE first, SHADER_OPCODE last);

// Appends instruction i of `in` to `out` as its raw bytes: 1, or 8 without memory.
RETVAL CopyInstruction(const CShaderInstructionList* in, unsigned int i,
                       CShaderInstructionList* out);

// Builds the position table of a freshly written list. A list into which nothing was written
// has no instructions and needs no table (indexing it would be refused).
RETVAL IndexList(CShaderInstructionList* list);

// Puts a rebuilt list in place of the function's list. The new list is indexed first, so a
// failure leaves the function with its old list (and releases the new one).
RETVAL ReplaceFunctionList(CShaderFunction* function, CShaderInstructionList*& list);

// The rebuild every per-function pass shares: a new list, the list step from the old list
// into it, and the replacement only when the step succeeded and reported a change.
template <class Step> RETVAL RebuildFunctionList(CShaderFunction* function, Step&& step)
{
    CShaderInstructionList* list = nullptr;
    RETVAL result = CShaderInstructionList::Create(list);
    if (!Succeeded(result))
    {
        return result;
    }
    bool changed = false;
    result = step(function->GetInstructionList(), list, changed);
    if (Succeeded(result) && changed)
    {
        return ReplaceFunctionList(function, list);
    }
    CShaderInstructionList::Delete(list);
    return result;
}

// The same, when `mayChange(list)` says the step can have anything to do; otherwise the
// function is left as it is without making a list.
template <class MayChange, class Step>
RETVAL RebuildFunctionList(CShaderFunction* function, MayChange&& mayChange, Step&& step)
{
    if (!mayChange(function->GetInstructionList()))
    {
        return 1;
    }
    return RebuildFunctionList(function, step);
}

// The list step of a pass that edits instructions in place: every instruction of `in` is
// decoded and handed to `rewrite(instruction, rewritten)`; one it rewrote is appended
// re-encoded, any other as its raw bytes. `changed` is set when one was rewritten.
template <class Rewrite>
RETVAL RewriteInstructions(const CShaderInstructionList* in, CShaderInstructionList* out,
                           bool& changed, Rewrite&& rewrite)
{
    RETVAL result = 1;
    CShaderInstruction instruction;
    const unsigned int count = in->GetInstructionCount();
    for (unsigned int i = 0; i < count && Succeeded(result); ++i)
    {
        result = in->GetInstruction(i, instruction);
        bool rewritten = false;
        if (Succeeded(result))
        {
            result = rewrite(instruction, rewritten);
        }
        if (Succeeded(result))
        {
            changed = changed || rewritten;
            result = rewritten ? out->AddInstruction(instruction) : CopyInstruction(in, i, out);
        }
    }
    return result;
}

// Runs `perFunction` on every function from the last index down to 0 while it succeeds. A
// shader without functions yields 1.
template <class PerFunction>
RETVAL ForEachFunctionFromLast(CShader* shader, PerFunction&& perFunction)
{
    RETVAL result = g_cInitRetVal;
    for (unsigned int i = shader->GetFunctionCount(); i-- > 0 && Succeeded(result);)
    {
        CShaderFunction* function = shader->GetFunctionByIndex(i);
        if (function != nullptr)
        {
            result = perFunction(function);
        }
    }
    return result;
}

// Chooses and declares a temporary register no one uses: the lowest undeclared number at or
// above `start`. 2 when every number is taken (or the declaration does not hold), so a pass
// never writes into a register the shader already uses.
RETVAL DeclareNewTemporary(CShader* shader, unsigned int start, unsigned int& reg);

// ----- instruction builders -----

// Resets the instruction and gives it the opcode.
void Start(CShaderInstruction& instruction, SHADER_OPCODE opcode);
void SetComparison(CShaderInstruction& instruction, SHADER_COMPARISON comparison);
void SetConditional(CShaderInstruction& instruction, SHADER_CONDITIONAL conditional);
// Destination d: temporary `reg` with the write mask.
void SetTemporaryDestination(CShaderInstruction& instruction, unsigned int d, unsigned int reg,
                             uint32_t mask);
// Source s: temporary `reg` read with the swizzle.
void SetTemporarySource(CShaderInstruction& instruction, unsigned int s, unsigned int reg,
                        uint32_t swizzle);
// Source s: one 32-bit immediate, read by every channel.
void SetImmediateSource(CShaderInstruction& instruction, unsigned int s, uint32_t value);

// Swizzles the passes read with.
inline constexpr uint32_t kSwizzleXXXX = 0x00;
inline constexpr uint32_t kSwizzleXYZW = 0xE4;
inline constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

// Starts `instruction` as an opcode without operands and appends it.
RETVAL AppendBare(CShaderInstructionList* out, CShaderInstruction& instruction,
                  SHADER_OPCODE opcode);
// Appends move (1) reg.mask <- immediate value.
RETVAL AppendMoveImmediate(CShaderInstructionList* out, CShaderInstruction& instruction,
                           unsigned int reg, uint32_t mask, uint32_t value);
// Appends a flow instruction testing one source (81 if, 89 break) with the conditional on
// temporary reg.xxxx.
RETVAL AppendTestTemporary(CShaderInstructionList* out, CShaderInstruction& instruction,
                           SHADER_OPCODE opcode, SHADER_CONDITIONAL conditional, unsigned int reg);
// Appends a flow instruction (81, 89, 103) with the conditional on the immediate value.
RETVAL AppendTestImmediate(CShaderInstructionList* out, CShaderInstruction& instruction,
                           SHADER_OPCODE opcode, SHADER_CONDITIONAL conditional, uint32_t value);
} // namespace ShaderPass
} // namespace GHAL3D
