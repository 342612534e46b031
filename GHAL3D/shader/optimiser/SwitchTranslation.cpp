// SwitchTranslation.cpp: every switch becomes a loop that runs once.
//
// The code generators take loops, ifs and breaks but no switch. Each switch gets two fresh
// temporaries, m (all ones while no case label of the switch will match the selector, so the
// default applies) and f (all ones once a label has matched or the code fell through into a
// label), and becomes
//     f = 0; m = -1; [m = (selector == c) ? 0 : m for every case c placed after the default]
//     loop; if (0 is zero)                                  <- the code before the first label
//     end if; f = (selector == v) ? -1 : f; if (f) [m = 0]   <- case v
//     end if; f = m  or  f = f | m; if (f)                   <- default
//     end if; loop end (0 is zero)                           <- end of switch
// The body's breaks stay and now leave the one-pass loop; fall-through keeps f set. The
// translated list is then walked once more to drop the if-blocks left empty by consecutive
// labels. Nested switches are translated by a nested call, each with its own registers and
// its own loop; the nesting of the calls is the nesting of the switches.
#include "GHAL3D/shader/CShaderCompiler.h"
#include "GHAL3D/shader/optimiser/ShaderPassSupport.h"

namespace GHAL3D
{
using namespace ShaderPass;

namespace
{
// Appends compare-and-select form 4 (unsigned) with comparison equal:
//   destination = (selector == value) ? chosen : destination (every channel).
RETVAL AppendSelect(CShaderInstructionList* out, const CShaderInstruction& switchInstruction,
                    unsigned int destination, uint32_t value, uint32_t chosen)
{
    CShaderInstruction built;
    Start(built, SHADER_OPCODE_UCMPSEL);
    SetComparison(built, SHADER_COMPARISON_EQ);
    SetTemporaryDestination(built, 0, destination, 0xF);
    built.CopySource(switchInstruction, 0, 0);
    SetImmediateSource(built, 1, value);
    SetImmediateSource(built, 2, chosen);
    SetTemporarySource(built, 3, destination, kSwizzleXYZW);
    return out->AddInstruction(built);
}

// The value of a case label: the first immediate of its source. 2 for a case whose source is
// not an immediate, which no translation can compare.
RETVAL ReadCaseValue(const CShaderInstructionList* in, unsigned int i, uint32_t& value)
{
    CShaderInstruction label;
    const RETVAL result = in->GetInstruction(i, label);
    if (!Succeeded(result))
    {
        return result;
    }
    if (label.GetSourceRegister(0).GetFile() != SHADER_REGISTER_FILE_IMMEDIATE)
    {
        return 2;
    }
    value = label.GetSourceImmediateValue(0, SHADER_CHANNEL_X);
    return 1;
}

// The head of the switch at `index`: both registers, their first values, the clearing of m
// for the cases after the default, the loop and the always-true block.
RETVAL TranslateHead(CShaderInstructionList* in, CShader* shader, unsigned int index,
                     CShaderInstructionList* out, const CShaderInstruction& switchInstruction,
                     unsigned int& m, unsigned int& f)
{
    RETVAL result = DeclareNewTemporary(shader, 0, m);
    if (Succeeded(result))
    {
        result = DeclareNewTemporary(shader, m + 1, f);
    }
    CShaderInstruction built;
    if (Succeeded(result))
    {
        result = AppendMoveImmediate(out, built, f, 0xF, 0);
    }
    if (Succeeded(result))
    {
        result = AppendMoveImmediate(out, built, m, 0xF, kAllOnes);
    }
    // The scan stops at the switch's own end, or at the end of the list.
    const unsigned int count = in->GetInstructionCount();
    unsigned int depth = 0;
    bool defaultMet = false;
    for (unsigned int i = index + 1; i < count && Succeeded(result); ++i)
    {
        const SHADER_OPCODE opcode = PeekOpcode(in, i);
        if (opcode == SHADER_OPCODE_SWITCH)
        {
            ++depth;
        }
        else if (opcode == SHADER_OPCODE_ENDSWITCH)
        {
            if (depth == 0)
            {
                break;
            }
            --depth;
        }
        else if (depth == 0 && opcode == SHADER_OPCODE_DEFAULT)
        {
            defaultMet = true;
        }
        else if (depth == 0 && opcode == SHADER_OPCODE_CASE && defaultMet)
        {
            uint32_t value = 0;
            result = ReadCaseValue(in, i, value);
            if (Succeeded(result))
            {
                result = AppendSelect(out, switchInstruction, m, value, 0);
            }
        }
    }
    if (Succeeded(result))
    {
        result = AppendBare(out, built, SHADER_OPCODE_DO);
    }
    if (Succeeded(result))
    {
        result = AppendTestImmediate(out, built, SHADER_OPCODE_IF, SHADER_CONDITIONAL_ZERO, 0);
    }
    return result;
}
} // namespace

RETVAL CShaderCompiler::ListSwitchTranslation(CShaderInstructionList* in, CShader* shader,
                                              unsigned int& index, CShaderInstructionList* out,
                                              bool& changed)
{
    const bool forSwitch = changed;
    const unsigned int count = in->GetInstructionCount();
    RETVAL result = 1;
    SHADER_OPCODE previous = SHADER_OPCODE_NONE;
    bool headDone = false;
    bool defaultMet = false;
    unsigned int m = 0;
    unsigned int f = 0;
    CShaderInstruction switchInstruction;
    CShaderInstruction built;
    for (; index < count && Succeeded(result); ++index)
    {
        const SHADER_OPCODE opcode = PeekOpcode(in, index);
        if (opcode == SHADER_OPCODE_SWITCH && (!forSwitch || headDone))
        {
            changed = true;
            bool inner = true;
            result = ListSwitchTranslation(in, shader, index, out, inner);
            previous = SHADER_OPCODE_ENDSWITCH;
            continue;
        }
        if (opcode == SHADER_OPCODE_SWITCH)
        {
            result = in->GetInstruction(index, switchInstruction);
            if (Succeeded(result))
            {
                result = TranslateHead(in, shader, index, out, switchInstruction, m, f);
            }
            headDone = true;
            previous = opcode;
            continue;
        }
        const bool isLabel = opcode == SHADER_OPCODE_CASE || opcode == SHADER_OPCODE_DEFAULT;
        if (isLabel || opcode == SHADER_OPCODE_ENDSWITCH)
        {
            // A label or end outside a switch is malformed.
            if (!headDone)
            {
                return 2;
            }
            result = AppendBare(out, built, SHADER_OPCODE_ENDIF);
        }
        if (opcode == SHADER_OPCODE_CASE)
        {
            uint32_t value = 0;
            if (Succeeded(result))
            {
                result = ReadCaseValue(in, index, value);
            }
            if (Succeeded(result))
            {
                result = AppendSelect(out, switchInstruction, f, value, kAllOnes);
            }
            if (Succeeded(result))
            {
                result = AppendTestTemporary(out, built, SHADER_OPCODE_IF,
                                             SHADER_CONDITIONAL_NONZERO, f);
            }
            if (Succeeded(result) && !defaultMet && PeekOpcode(in, index + 1) != SHADER_OPCODE_CASE)
            {
                result = AppendMoveImmediate(out, built, m, 0xF, 0);
            }
        }
        else if (opcode == SHADER_OPCODE_DEFAULT)
        {
            if (Succeeded(result))
            {
                if (previous == SHADER_OPCODE_SWITCH || previous == SHADER_OPCODE_BREAK)
                {
                    Start(built, SHADER_OPCODE_MOV);
                    SetTemporaryDestination(built, 0, f, 0xF);
                    SetTemporarySource(built, 0, m, kSwizzleXYZW);
                }
                else
                {
                    Start(built, SHADER_OPCODE_OR);
                    SetTemporaryDestination(built, 0, f, 0xF);
                    SetTemporarySource(built, 0, f, kSwizzleXYZW);
                    SetTemporarySource(built, 1, m, kSwizzleXYZW);
                }
                result = out->AddInstruction(built);
            }
            defaultMet = true;
            if (Succeeded(result))
            {
                result = AppendTestTemporary(out, built, SHADER_OPCODE_IF,
                                             SHADER_CONDITIONAL_NONZERO, f);
            }
        }
        else if (opcode == SHADER_OPCODE_ENDSWITCH)
        {
            if (Succeeded(result))
            {
                result = AppendTestImmediate(out, built, SHADER_OPCODE_ENDDOC,
                                             SHADER_CONDITIONAL_ZERO, 0);
            }
            return result;
        }
        else if (Succeeded(result))
        {
            result = CopyInstruction(in, index, out);
        }
        previous = opcode;
    }
    // A switch whose end never came is malformed.
    return Succeeded(result) && headDone ? 2 : result;
}

RETVAL CShaderCompiler::EmptyIfDeletion(CShaderInstructionList* in, CShaderInstructionList* out)
{
    RETVAL result = 1;
    const unsigned int count = in->GetInstructionCount();
    for (unsigned int i = 0; i < count && Succeeded(result); ++i)
    {
        if (PeekOpcode(in, i) == SHADER_OPCODE_IF && PeekOpcode(in, i + 1) == SHADER_OPCODE_ENDIF)
        {
            ++i;
            continue;
        }
        result = CopyInstruction(in, i, out);
    }
    return result;
}

RETVAL CShaderCompiler::FuncSwitchTranslation(CShader* shader, CShaderFunction* function)
{
    // Without any switch opcode there is nothing to translate (and no stray label to refuse).
    if (!ListHasOpcodeIn(function->GetInstructionList(), SHADER_OPCODE_SWITCH,
                         SHADER_OPCODE_ENDSWITCH))
    {
        return 1;
    }
    CShaderInstructionList* translated = nullptr;
    RETVAL result = CShaderInstructionList::Create(translated);
    if (!Succeeded(result))
    {
        return result;
    }
    unsigned int index = 0;
    bool changed = false;
    result =
        ListSwitchTranslation(function->GetInstructionList(), shader, index, translated, changed);
    if (!Succeeded(result) || !changed)
    {
        CShaderInstructionList::Delete(translated);
        return result;
    }
    // The empty if-blocks are dropped before the function's list is touched, so the list the
    // function ends with is made while its old one still exists: a changed function always
    // gets a list object of its own, and the old list goes exactly once.
    result = IndexList(translated);
    if (!Succeeded(result))
    {
        CShaderInstructionList::Delete(translated);
        return result;
    }
    CShaderInstructionList* pruned = nullptr;
    result = CShaderInstructionList::Create(pruned);
    if (Succeeded(result))
    {
        result = EmptyIfDeletion(translated, pruned);
    }
    if (Succeeded(result))
    {
        CShaderInstructionList::Delete(translated);
        return ReplaceFunctionList(function, pruned);
    }
    CShaderInstructionList::Delete(pruned);
    // Pruning failed: the translated list means the same, so the function takes it and the
    // failure is still reported.
    const RETVAL replaced = ReplaceFunctionList(function, translated);
    return Succeeded(replaced) ? result : replaced;
}

RETVAL CShaderCompiler::SwitchTranslation(CShader* shader)
{
    return ForEachFunctionFromLast(shader, [this, shader](CShaderFunction* f)
                                   { return FuncSwitchTranslation(shader, f); });
}
} // namespace GHAL3D
