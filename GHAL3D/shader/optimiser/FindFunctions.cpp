// FindFunctions.cpp: the split of a shader's instruction list into functions.
//
// The main function takes every instruction up to the first function label; each label starts
// the next function, numbered by the label, and the end-of-program instruction ends the last
// one. A return at the top level of a function (outside every loop and condition) ends what is
// kept of it: the instructions after it up to the next label can never run and are dropped.
// Functions get consecutive indices in the order of their labels. The functions are entered in
// the shader only as a whole: when one step fails the shader keeps no function at all.
#include "GHAL3D/shader/CShaderCompiler.h"
#include "GHAL3D/shader/optimiser/ShaderPassSupport.h"

namespace GHAL3D
{
using namespace ShaderPass;

namespace
{
// Indexes the function's list, enters it in the shader and drops the local reference.
RETVAL FinishFunction(CShader* shader, CShaderFunction*& function)
{
    RETVAL result = IndexList(function->GetInstructionList());
    if (Succeeded(result))
    {
        result = shader->AddFunction(function);
    }
    CShaderFunction::Delete(function);
    return result;
}
} // namespace

RETVAL CShaderCompiler::FindFunctions(CShader* shader)
{
    // A shader is split once; a second split would clash with the functions it has.
    if (shader->GetFunctionCount() != 0)
    {
        return 2;
    }
    CShaderFunction* current = nullptr;
    RETVAL result = CShaderFunction::Create(true, 0, 0, current);
    if (!Succeeded(result))
    {
        return result;
    }
    const CShaderInstructionList* list = shader->GetInstructionList();
    const unsigned int count = list != nullptr ? list->GetInstructionCount() : 0;
    if (count == 0)
    {
        CShaderFunction::Delete(current);
        return result;
    }

    unsigned int nextIndex = 1;
    unsigned int loopDepth = 0;
    unsigned int conditionDepth = 0;
    bool adding = true;
    CShaderInstruction label;
    for (unsigned int i = 0; i < count && Succeeded(result); ++i)
    {
        const SHADER_OPCODE opcode = PeekOpcode(list, i);
        TrackConditionNesting(opcode, loopDepth, conditionDepth);
        if (opcode == SHADER_OPCODE_LABEL || opcode == SHADER_OPCODE_END)
        {
            result = FinishFunction(shader, current);
            loopDepth = 0;
            conditionDepth = 0;
            adding = true;
            if (!Succeeded(result) || opcode == SHADER_OPCODE_END)
            {
                // Nothing after the end of the program belongs to a function.
                break;
            }
            result = list->GetInstruction(i, label);
            if (Succeeded(result))
            {
                result = CShaderFunction::Create(false, nextIndex++, label.GetLabel(), current);
            }
            if (!Succeeded(result))
            {
                break;
            }
        }
        if (!adding)
        {
            continue;
        }
        result = CopyInstruction(list, i, current->GetInstructionList());
        if (opcode == SHADER_OPCODE_RET && loopDepth == 0 && conditionDepth == 0)
        {
            adding = false;
        }
    }
    // A list without an end-of-program instruction still ends its last function.
    if (Succeeded(result) && current != nullptr)
    {
        result = FinishFunction(shader, current);
    }
    CShaderFunction::Delete(current);
    if (!Succeeded(result))
    {
        shader->RemoveFunctions();
    }
    return result;
}
} // namespace GHAL3D
