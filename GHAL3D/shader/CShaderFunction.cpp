// CShaderFunction.cpp: creation, destruction and the caller and callee arrays of a shader
// function. The call-graph analysis is in CShaderFunctionCallGraph.cpp.
#include "GHAL3D/shader/CShaderFunction.h"

#include "GHAL3D/ObjectLifetime.h"

namespace GHAL3D
{
RETVAL CShaderFunction::Create(bool isMainFunction, unsigned int functionIndex,
                               unsigned int functionNumber, CShaderFunction*& out)
{
    return CompleteCreate(new CShaderFunction(isMainFunction, functionIndex, functionNumber), out);
}

void CShaderFunction::Delete(CShaderFunction*& function)
{
    DeleteObject(function);
}

RETVAL CShaderFunction::Initialize()
{
    return CShaderInstructionList::Create(m_instructionList);
}

CShaderFunction::~CShaderFunction()
{
    // The arrays point to functions without holding references on them.
    CShaderInstructionList::Delete(m_instructionList);
}

RETVAL CShaderFunction::AddFunction(CShaderFunction* function, CFunctionArray& functions)
{
    // A null element would stand for "no function" in every reader of the arrays.
    if (function == nullptr)
    {
        return 2;
    }
    const unsigned int count = functions.GetSize();
    for (unsigned int i = 0; i < count; ++i)
    {
        if (functions.GetElement(i) == function)
        {
            return 1;
        }
    }
    return functions.SetElement(count, function) ? 1 : 8;
}

void CShaderFunction::InitCallGraph()
{
    m_isRecursive = false;
    m_hasRecursion = false;
    m_isLive = false;
    m_callSites = 0;
    m_maxStaticCallDepth = 0;
    m_callPathMark = 0;
    m_callers.Delete();
    m_callees.Delete();
}

void CShaderFunction::Print(tSTD::CString<CAllocator>&) const {}
} // namespace GHAL3D
