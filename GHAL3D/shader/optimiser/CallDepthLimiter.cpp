// CallDepthLimiter.cpp: a run-time bound on nested calls for deep or recursive call graphs.
//
// When the main function has recursion below it, or its longest static call chain reaches 32,
// one fresh temporary becomes a counter of the active calls: the main function sets it to 0 at
// its start, and every call (91) is bracketed as
//     counter.x = counter.x + 1; if (counter.x <= 32) call; end if; counter.x = counter.x - 1
// so a call that would be the 33rd active one is skipped. Subroutines do not reset the
// counter; conditional calls are not guarded (the conditional-call translation has turned them
// into plain calls when it ran). Lists without calls are left as they are.
#include "GHAL3D/shader/CShaderCompiler.h"
#include "GHAL3D/shader/optimiser/ShaderPassSupport.h"

namespace GHAL3D
{
using namespace ShaderPass;

namespace
{
constexpr uint32_t kMaskX = 0x1;

RETVAL AppendCounterStep(CShaderInstructionList* out, CShaderInstruction& built,
                         unsigned int counter, uint32_t step)
{
    Start(built, SHADER_OPCODE_IADD);
    SetTemporaryDestination(built, 0, counter, kMaskX);
    SetTemporarySource(built, 0, counter, kSwizzleXXXX);
    SetImmediateSource(built, 1, step);
    return out->AddInstruction(built);
}
} // namespace

RETVAL CShaderCompiler::ListCallDepthLimiter(bool isMainFunction, unsigned int counter,
                                             CShaderInstructionList* in, CShader*,
                                             CShaderInstructionList* out, bool& changed)
{
    if (!ListHasOpcode(in, SHADER_OPCODE_CALL))
    {
        return 1;
    }
    changed = true;
    CShaderInstruction built;
    RETVAL result = 1;
    if (isMainFunction)
    {
        result = AppendMoveImmediate(out, built, counter, kMaskX, 0);
    }
    const unsigned int count = in->GetInstructionCount();
    for (unsigned int i = 0; i < count && Succeeded(result); ++i)
    {
        if (PeekOpcode(in, i) != SHADER_OPCODE_CALL)
        {
            result = CopyInstruction(in, i, out);
            continue;
        }
        result = AppendCounterStep(out, built, counter, 1);
        if (Succeeded(result))
        {
            Start(built, SHADER_OPCODE_IF_ICMP);
            SetComparison(built, SHADER_COMPARISON_LE);
            SetTemporarySource(built, 0, counter, kSwizzleXXXX);
            SetImmediateSource(built, 1, kCallDepthLimit);
            result = out->AddInstruction(built);
        }
        if (Succeeded(result))
        {
            result = CopyInstruction(in, i, out);
        }
        if (Succeeded(result))
        {
            result = AppendBare(out, built, SHADER_OPCODE_ENDIF);
        }
        if (Succeeded(result))
        {
            result = AppendCounterStep(out, built, counter, kAllOnes);
        }
    }
    return result;
}

RETVAL CShaderCompiler::FuncCallDepthLimiter(unsigned int counter, CShader* shader,
                                             CShaderFunction* function)
{
    return RebuildFunctionList(
        function,
        [](const CShaderInstructionList* list) { return ListHasOpcode(list, SHADER_OPCODE_CALL); },
        [this, counter, shader, function](CShaderInstructionList* in, CShaderInstructionList* out,
                                          bool& changed) {
            return ListCallDepthLimiter(function->IsMainFunction(), counter, in, shader, out,
                                        changed);
        });
}

RETVAL CShaderCompiler::CallDepthLimiter(CShader* shader)
{
    CShaderFunction* main = shader->GetMainFunction();
    if (main == nullptr || (!main->HasRecursion() && main->MaxStaticCallDepth() < kCallDepthLimit))
    {
        return 1;
    }
    unsigned int counter = 0;
    RETVAL result = DeclareNewTemporary(shader, 0, counter);
    if (Succeeded(result))
    {
        result = FuncCallDepthLimiter(counter, shader, main);
    }
    for (unsigned int i = shader->GetFunctionCount(); i-- > 1 && Succeeded(result);)
    {
        if (CShaderFunction* function = shader->GetFunctionByIndex(i))
        {
            result = FuncCallDepthLimiter(counter, shader, function);
        }
    }
    return result;
}
} // namespace GHAL3D
