// CShaderCompiler.cpp: the controls, the inline policy, and the operations of the compiler base
// that are not passes: compilation hooks, the shared nesting rule and the size estimate.
#include "GHAL3D/shader/CShaderCompiler.h"

#include "GHAL3D/shader/CShader.h"

namespace GHAL3D
{
// 0xFF sets all eight pass bits. The values are positional and must follow the field order of the
// packed structure.
const SShaderCompilerControls g_cInitShaderCompilerControls = {0xFF, 0x01, {0, 0, 0},
                                                               64,   16,   {0, 0, 0, 0, 0}};

uint32_t g_CompilerInlineFunctionPolicy = 1;

RETVAL CShaderCompiler::Compile(CShader*, const SShaderCompilerControls&)
{
    return 1;
}

RETVAL CShaderCompiler::Initialize()
{
    return 1;
}

RETVAL CShaderCompiler::PreCompile(CShader* shader)
{
    const RETVAL result = shader->PreCompile();
    // The listing is printed only for a shader that passed, and the returned word is the one from
    // the shader's own PreCompile. `shader` must not be null.
    if ((result & 1) != 0)
    {
        shader->Print();
    }
    return result;
}

RETVAL CShaderCompiler::PostCompile(CShader* shader)
{
    return shader->PostCompile();
}

// The caller owns both depths and starts them at zero. Loop, if, endif, endloop gives
// loop/condition depths 1/0, 1/1, 1/0, 0/0. An end without a start wraps the unsigned depth to a
// non-zero value. CShader::ParseInstruction groups the same opcodes, so a new one belongs in both.
RETVAL CShaderCompiler::TrackConditionNesting(SHADER_OPCODE opcode, unsigned int& loopDepth,
                                              unsigned int& conditionDepth) const
{
    switch (opcode)
    {
    case SHADER_OPCODE_LOOP:
    case SHADER_OPCODE_WHILE:
    case SHADER_OPCODE_DO:
    case SHADER_OPCODE_FOR:
        ++loopDepth;
        break;
    case SHADER_OPCODE_ENDLOOP:
    case SHADER_OPCODE_ENDWHILE:
    case SHADER_OPCODE_ENDDOC:
    case SHADER_OPCODE_ENDFOR:
        --loopDepth;
        break;
    case SHADER_OPCODE_IF_FCMP:
    case SHADER_OPCODE_IF_ICMP:
    case SHADER_OPCODE_IF_UCMP:
    case SHADER_OPCODE_IF:
    case SHADER_OPCODE_SWITCH:
        ++conditionDepth;
        break;
    case SHADER_OPCODE_ENDIF:
    case SHADER_OPCODE_ENDSWITCH:
        --conditionDepth;
        break;
    default:
        break;
    }
    return 1;
}

unsigned int CShaderCompiler::CompiledFunctionSizeEstimator(CShaderFunction* function) const
{
    const CShaderInstructionList* list = function->GetInstructionList();
    // A function without a list counts as size 0. Calls count as one instruction each; the bodies
    // they reach are not added.
    return list != nullptr ? list->GetInstructionCount() : 0;
}
} // namespace GHAL3D
