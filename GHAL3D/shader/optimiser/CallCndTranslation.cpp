// CallCndTranslation.cpp: conditional calls become an if around a plain call.
//
// No code generator takes a conditional call (92), so each one is replaced by an if testing
// the call's source with the call's conditional (81), the call (91) with the same label, and
// the end of the if (83). A list without conditional calls is left as it is.
#include "GHAL3D/shader/CShaderCompiler.h"
#include "GHAL3D/shader/optimiser/ShaderPassSupport.h"

namespace GHAL3D
{
using namespace ShaderPass;

RETVAL CShaderCompiler::ListCallCndTranslation(CShaderInstructionList* in, CShader*,
                                               CShaderInstructionList* out, bool& changed)
{
    if (!ListHasOpcode(in, SHADER_OPCODE_CALLC))
    {
        return 1;
    }
    changed = true;
    RETVAL result = 1;
    CShaderInstruction call;
    CShaderInstruction built;
    const unsigned int count = in->GetInstructionCount();
    for (unsigned int i = 0; i < count && Succeeded(result); ++i)
    {
        if (PeekOpcode(in, i) != SHADER_OPCODE_CALLC)
        {
            result = CopyInstruction(in, i, out);
            continue;
        }
        result = in->GetInstruction(i, call);
        if (Succeeded(result))
        {
            Start(built, SHADER_OPCODE_IF);
            SetConditional(built, call.GetHeader().GetConditional());
            built.CopySource(call, 0, 0);
            result = out->AddInstruction(built);
        }
        if (Succeeded(result))
        {
            Start(built, SHADER_OPCODE_CALL);
            built.SetLabel(call.GetLabel());
            result = out->AddInstruction(built);
        }
        if (Succeeded(result))
        {
            result = AppendBare(out, built, SHADER_OPCODE_ENDIF);
        }
    }
    return result;
}

RETVAL CShaderCompiler::FuncCallCndTranslation(CShader* shader, CShaderFunction* function)
{
    return RebuildFunctionList(
        function,
        [](const CShaderInstructionList* list) { return ListHasOpcode(list, SHADER_OPCODE_CALLC); },
        [this, shader](CShaderInstructionList* in, CShaderInstructionList* out, bool& changed)
        { return ListCallCndTranslation(in, shader, out, changed); });
}

RETVAL CShaderCompiler::CallCndTranslation(CShader* shader)
{
    return ForEachFunctionFromLast(shader, [this, shader](CShaderFunction* f)
                                   { return FuncCallCndTranslation(shader, f); });
}
} // namespace GHAL3D
