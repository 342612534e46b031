// BuildCallGraph.cpp: the call graph of a shader's functions.
//
// Every run starts from scratch: the callers and callees of each function are read from its
// calls and conditional calls, the shader IR's analysis marks what the main function reaches
// (live), what lies on a cycle (recursive) and how deep the call chains go, and the call sites
// of every function are counted, from live callers only.
#include "GHAL3D/shader/CShaderCompiler.h"
#include "GHAL3D/shader/optimiser/ShaderPassSupport.h"

namespace GHAL3D
{
using namespace ShaderPass;

namespace
{
bool IsCall(SHADER_OPCODE opcode)
{
    return opcode == SHADER_OPCODE_CALL || opcode == SHADER_OPCODE_CALLC;
}

// Calls `onCall(callee)` for every call of the list that names a function of the shader.
template <class OnCall>
RETVAL ForEachCallee(CShader* shader, const CShaderInstructionList* list, OnCall&& onCall)
{
    CShaderInstruction call;
    const unsigned int count = list->GetInstructionCount();
    for (unsigned int i = 0; i < count; ++i)
    {
        if (!IsCall(PeekOpcode(list, i)))
        {
            continue;
        }
        RETVAL result = list->GetInstruction(i, call);
        if (!Succeeded(result))
        {
            return result;
        }
        CShaderFunction* callee = shader->GetFunctionByNumber(call.GetLabel());
        if (callee == nullptr)
        {
            continue;
        }
        result = onCall(callee);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}
} // namespace

RETVAL CShaderCompiler::FuncBuildCallGraph(CShader* shader, CShaderFunction* function)
{
    return ForEachCallee(shader, function->GetInstructionList(),
                         [function](CShaderFunction* callee)
                         {
                             const RETVAL result = function->AddCallee(callee);
                             return Succeeded(result) ? callee->AddCaller(function) : result;
                         });
}

RETVAL CShaderCompiler::FuncCountCallSites(CShader* shader, CShaderFunction* function)
{
    return ForEachCallee(shader, function->GetInstructionList(),
                         [](CShaderFunction* callee)
                         {
                             callee->AddCallSite();
                             return RETVAL(1);
                         });
}

RETVAL CShaderCompiler::BuildCallGraph(CShader* shader)
{
    const unsigned int count = shader->GetFunctionCount();
    CShaderFunction* main = shader->GetMainFunction();
    if (count == 0 || main == nullptr)
    {
        return 1;
    }
    for (unsigned int i = count; i-- > 0;)
    {
        if (CShaderFunction* function = shader->GetFunctionByIndex(i))
        {
            function->InitCallGraph();
        }
    }
    // A caller or callee that cannot be entered is a failure too: a graph with a call missing
    // would let the depth limiter and inlining decide wrongly.
    RETVAL result = ForEachFunctionFromLast(shader, [this, shader](CShaderFunction* f)
                                            { return FuncBuildCallGraph(shader, f); });

    unsigned int cycle = 0;
    unsigned int deepest = 0;
    bool hasRecursion = false;
    main->AnalyzeCallGraph(0, cycle, deepest, hasRecursion);

    const RETVAL counted = ForEachFunctionFromLast(shader,
                                                   [this, shader](CShaderFunction* f) {
                                                       return f->IsLive() && f->GetCalleeCount() > 0
                                                                  ? FuncCountCallSites(shader, f)
                                                                  : RETVAL(1);
                                                   });
    return Succeeded(result) ? counted : result;
}
} // namespace GHAL3D
