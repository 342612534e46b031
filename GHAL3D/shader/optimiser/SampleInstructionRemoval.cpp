// SampleInstructionRemoval.cpp: every sample of a shader's undivided instruction list becomes
// a move of 0.5 into the sample's destination. No caller and no pass order uses it; it works
// before the shader is split into functions.
#include "GHAL3D/shader/CShaderCompiler.h"
#include "GHAL3D/shader/optimiser/ShaderPassSupport.h"

namespace GHAL3D
{
using namespace ShaderPass;

RETVAL CShaderCompiler::SampleInstructionRemoval(CShader* shader)
{
    const CShaderInstructionList* in = shader->GetInstructionList();
    if (in == nullptr)
    {
        return 1;
    }
    CShaderInstructionList* out = nullptr;
    RETVAL result = CShaderInstructionList::Create(out);
    if (!Succeeded(result))
    {
        return result;
    }
    const float half = 0.5f;
    uint32_t halfBits = 0;
    static_assert(sizeof(half) == sizeof(halfBits), "a float is one word");
    __builtin_memcpy(&halfBits, &half, sizeof(halfBits));

    bool replaced = false;
    CShaderInstruction sample;
    CShaderInstruction move;
    const unsigned int count = in->GetInstructionCount();
    for (unsigned int i = 0; i < count && Succeeded(result); ++i)
    {
        if (!PeekHeader(in, i).IsSample())
        {
            result = CopyInstruction(in, i, out);
            continue;
        }
        result = in->GetInstruction(i, sample);
        if (Succeeded(result))
        {
            Start(move, SHADER_OPCODE_MOV);
            move.CopyDestination(sample, 0, 0);
            SetImmediateSource(move, 0, halfBits);
            result = out->AddInstruction(move);
            replaced = true;
        }
    }
    if (Succeeded(result) && replaced)
    {
        result = IndexList(out);
        if (Succeeded(result))
        {
            shader->RemoveInstructionList();
            shader->SetInstructionList(out);
            return result;
        }
    }
    CShaderInstructionList::Delete(out);
    return result;
}
} // namespace GHAL3D
