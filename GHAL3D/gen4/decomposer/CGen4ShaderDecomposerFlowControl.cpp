// CGen4ShaderDecomposerFlowControl.cpp: the simple structured flow control of the decomposer
// base (else, end if, loops, continue, break, call, function start and return) as LIR labels,
// flow-control and function instructions.
//
// A loop becomes
//     LOOP; label L (the top of the body) ... label C; ENDLOOP to L; label B
// with L, C and B the loop, continue and break labels the loop pushed, so that a continue
// (CONTINUE to C) lands on the loop end and a break (BREAK to B) behind it; the control-flow
// graph finds the loop head at label L and the back edge at the ENDLOOP.
#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"

#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFunctionInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4LabelInstruction.h"
#include "GHAL3D/shader/CShaderInstruction.h"

namespace GHAL3D
{
namespace
{
// The IP-stack registers a CALL or RET names: source i is location + i below the stack size,
// the stack's last register beyond it, the location itself for an empty stack.
void SetIPStackSources(CGen4LIRInstruction& instruction, const CGen4ShaderSymbolTable* symbols)
{
    const unsigned int size = symbols != nullptr ? symbols->GetIPStackSize() : 0;
    const unsigned int location = symbols != nullptr ? symbols->GetIPStackLocation() : 0;
    for (unsigned int i = 0; i < instruction.GetNumRegSources(); ++i)
    {
        const unsigned int offset = i < size ? i : (size == 0 ? 0 : size - 1);
        instruction.SetRegSource(i, 0, location + offset);
    }
}
} // namespace

unsigned int CGen4ShaderDecomposer::RegisterSize() const
{
    return m_pSymbolTable != nullptr ? m_pSymbolTable->GetRegSize() : 1;
}

RETVAL CGen4ShaderDecomposer::AppendLabel(unsigned int label, CGen4LIRInstructionList* list)
{
    CGen4LabelInstruction* instruction = nullptr;
    const RETVAL result = CGen4LabelInstruction::Create(m_Platform, instruction);
    if ((result & 1) == 0)
    {
        return result;
    }
    instruction->SetImmSourceValue(0, label);
    return list->AddInstruction(instruction);
}

RETVAL CGen4ShaderDecomposer::AppendFlowControl(unsigned int opcode, bool hasLabel,
                                                unsigned int label, CGen4LIRInstructionList* list)
{
    CGen4CommonFlowControlInstruction* instruction = nullptr;
    const RETVAL result = CGen4CommonFlowControlInstruction::Create(
        m_Platform, static_cast<GEN4_COMMONIL_OPCODE>(opcode), m_ExecutionSize, RegisterSize(),
        instruction);
    if ((result & 1) == 0)
    {
        return result;
    }
    if (hasLabel)
    {
        instruction->SetImmSourceValue(0, label);
    }
    return list->AddInstruction(instruction);
}

RETVAL CGen4ShaderDecomposer::AppendFunction(unsigned int opcode, unsigned int initialisation,
                                             unsigned int function, bool hasLabel,
                                             unsigned int label, CGen4LIRInstructionList* list)
{
    CGen4LIRFunctionInstruction* instruction = nullptr;
    const RETVAL result = CGen4CommonFunctionInstruction::Create(
        m_Platform, static_cast<GEN4_COMMONIL_OPCODE>(opcode), m_ExecutionSize, initialisation,
        function, instruction);
    if ((result & 1) == 0)
    {
        return result;
    }
    SetIPStackSources(*instruction, m_pSymbolTable);
    if (hasLabel)
    {
        instruction->SetImmSourceValue(0, label);
    }
    return list->AddInstruction(instruction);
}

RETVAL
CGen4ShaderDecomposer::DecomposeSimpleFlowControlInstruction(const CShaderInstruction& instruction,
                                                             CGen4LIRInstructionList* list)
{
    const unsigned int function = instruction.GetLabel();
    RETVAL result = 1;
    switch (instruction.GetHeader().GetOpcode())
    {
    case SHADER_OPCODE_ELSE:
        return AppendFlowControl(GEN4_COMMONIL_OPCODE_ELSE, false, 0, list);
    case SHADER_OPCODE_ENDIF:
        return AppendFlowControl(GEN4_COMMONIL_OPCODE_ENDIF, false, 0, list);
    case SHADER_OPCODE_LOOP:
    case SHADER_OPCODE_DO:
        result = PushLoopLabels();
        if ((result & 1) != 0)
        {
            result = AppendFlowControl(GEN4_COMMONIL_OPCODE_LOOP, false, 0, list);
        }
        if ((result & 1) != 0)
        {
            result = AppendLabel(GetLoopLabel(), list);
        }
        return result;
    case SHADER_OPCODE_ENDLOOP:
        result = AppendLabel(GetContinueLabel(), list);
        if ((result & 1) != 0)
        {
            result = AppendFlowControl(GEN4_COMMONIL_OPCODE_ENDLOOP, true, GetLoopLabel(), list);
        }
        if ((result & 1) != 0)
        {
            result = AppendLabel(GetBreakLabel(), list);
        }
        // The loop's labels stay open after a failure: nothing after it runs.
        return (result & 1) != 0 ? PopLoopLabels() : result;
    case SHADER_OPCODE_CONTINUE:
        return AppendFlowControl(GEN4_COMMONIL_OPCODE_CONTINUE, true, GetContinueLabel(), list);
    case SHADER_OPCODE_BREAK:
        return AppendFlowControl(GEN4_COMMONIL_OPCODE_BREAK, true, GetBreakLabel(), list);
    case SHADER_OPCODE_CALL:
    {
        unsigned int label = 0;
        result = GetFunctionLabel(function, label);
        if ((result & 1) == 0)
        {
            return result;
        }
        return AppendFunction(GEN4_COMMONIL_OPCODE_CALL, 1, function, true, label, list);
    }
    case SHADER_OPCODE_LABEL:
    {
        if (DecomposingMainFunction())
        {
            return 1;
        }
        unsigned int label = 0;
        result = GetFunctionLabel(function, label);
        if ((result & 1) != 0)
        {
            result = AppendLabel(label, list);
        }
        if ((result & 1) != 0)
        {
            result =
                AppendFunction(GEN4_COMMONIL_OPCODE_FUNC, RegisterSize(), function, false, 0, list);
        }
        return result;
    }
    case SHADER_OPCODE_RET:
        if (DecomposingMainFunction())
        {
            return 1;
        }
        return AppendFunction(GEN4_COMMONIL_OPCODE_RET, 1, function, false, 0, list);
    default:
        return 1;
    }
}
} // namespace GHAL3D
