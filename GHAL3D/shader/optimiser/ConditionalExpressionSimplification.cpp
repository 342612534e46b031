// ConditionalExpressionSimplification.cpp: removal of the branches whose condition the
// enclosing conditions already decide, and of switch code that cannot be reached.
//
// Each function is walked once with the compiler's simplifier, reset for it, which answers
// for every instruction whether it stays; the kept instructions are copied unchanged, so the
// only change a function can undergo is the removal of instructions. Every function is walked,
// from the last down, and the first failure stops the pass: flow control the simplifier
// refuses (a loop end without its loop, followed by more code) fails the pass also in a
// function without an if or a switch. A function whose flow control does not balance is left
// as it is: what the simplifier learnt from it cannot be trusted.
#include "GHAL3D/shader/CShaderCompiler.h"
#include "GHAL3D/shader/CShaderConditionalExpressionSimplifier.h"
#include "GHAL3D/shader/optimiser/ShaderPassSupport.h"

namespace GHAL3D
{
using namespace ShaderPass;

RETVAL CShaderCompiler::ListConditionalExpressionSimplification(
    CShaderInstructionList* in, CShaderInstructionList* out,
    CShaderConditionalExpressionSimplifier* simplifier, bool& changed)
{
    RETVAL result = 1;
    bool removed = false;
    CShaderInstruction instruction;
    const unsigned int count = in->GetInstructionCount();
    for (unsigned int i = 0; i < count && Succeeded(result); ++i)
    {
        bool drop = false;
        result = in->GetInstruction(i, instruction);
        if (Succeeded(result))
        {
            result = simplifier->Evaluate(instruction, drop);
        }
        if (Succeeded(result))
        {
            removed = removed || drop;
            result = drop ? RETVAL(1) : CopyInstruction(in, i, out);
        }
    }
    changed = Succeeded(result) && removed && simplifier->IsBalanced();
    return result;
}

RETVAL CShaderCompiler::FuncConditionalExpressionSimplification(
    CShaderFunction* function, CShaderConditionalExpressionSimplifier* simplifier)
{
    if (function->GetInstructionList() == nullptr)
    {
        return 1;
    }
    const RETVAL result = simplifier->Reset();
    if (!Succeeded(result))
    {
        simplifier->Clear();
        return result;
    }
    const RETVAL rebuilt = RebuildFunctionList(
        function,
        [this, simplifier](CShaderInstructionList* in, CShaderInstructionList* out, bool& changed)
        { return ListConditionalExpressionSimplification(in, out, simplifier, changed); });
    simplifier->Clear();
    return rebuilt;
}

RETVAL
CShaderCompiler::ConditionalExpressionSimplification(
    CShader* shader, CShaderConditionalExpressionSimplifier* simplifier)
{
    if (simplifier == nullptr)
    {
        return 2;
    }
    return ForEachFunctionFromLast(
        shader, [this, simplifier](CShaderFunction* f)
        { return FuncConditionalExpressionSimplification(f, simplifier); });
}
} // namespace GHAL3D
