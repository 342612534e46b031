// CGen4KernelFunctionList.cpp: creation of the kernel function list and its functions
// (decomposition and graph construction), function look-up, the emission walk and
// destruction.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"

#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"
#include "GHAL3D/shader/CShader.h"
#include "GHAL3D/shader/CShaderFunction.h"

namespace GHAL3D
{
namespace
{
// Builds the kernel functions of a shader and walks them for the later passes. A list gets one
// function per live shader function, or a single one without shader code when there is no shader.
// Each function owns an instruction list, which the decomposer fills, and a control flow graph
// built from that list. Convert and ResetInstructionId hand their work to those graphs. Results
// carry success in bit 0, which the helper here tests: 1 passes, 2 and 8 fail.
bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}
} // namespace

// ----- CGen4KernelFunction -----

RETVAL CGen4KernelFunction::Create(PLATFORM platform, CGen4KernelFunctionList* list,
                                   CShaderFunction* shaderFunction,
                                   CGen4ShaderDecomposer* decomposer, CGen4KernelFunction*& out)
{
    return CompleteInstructionCreate(new CGen4KernelFunction(platform, list, shaderFunction), out,
                                     decomposer);
}

CGen4KernelFunction::~CGen4KernelFunction()
{
    CGen4LIRInstructionList::Delete(m_pInstructions);
    CGen4LIRControlFlowGraph::Delete(m_pGraph);
    DeleteCanonicalExitNameMap();
}

// The steps depend on each other: the decomposer needs the list to write into, and the graph is
// built from the filled list. A failure returns at once and leaves what was already made to the
// destructor.
RETVAL CGen4KernelFunction::Initialize(CGen4ShaderDecomposer* decomposer)
{
    if (decomposer == nullptr)
    {
        return 2;
    }
    RETVAL result = CGen4LIRInstructionList::Create(m_pInstructions);
    if (!Succeeded(result))
    {
        return result;
    }
    result = CGen4LIRControlFlowGraph::Create(m_Platform, this, m_pGraph);
    if (!Succeeded(result))
    {
        return result;
    }
    result = m_pShaderFunction != nullptr
                 ? decomposer->DecomposeFunction(m_pShaderFunction, m_pInstructions)
                 : decomposer->DecomposeNull(m_pInstructions);
    // Printing comes before the result is tested, so the instructions of a failed decomposition
    // are printed too.
    m_pInstructions->Print();
    if (!Succeeded(result))
    {
        return result;
    }
    result = m_pGraph->Build(m_pInstructions, decomposer->UsesIPBasedFlowControl());
    m_pGraph->Print();
    return result;
}

// A function without shader code counts as the main function, being the only one in its list.
bool CGen4KernelFunction::IsMainFunction() const
{
    return m_pShaderFunction == nullptr || m_pShaderFunction->IsMainFunction();
}

bool CGen4KernelFunction::IsRecursive() const
{
    return m_pShaderFunction != nullptr && m_pShaderFunction->IsRecursive();
}

unsigned int CGen4KernelFunction::GetNumCallSites() const
{
    return m_pShaderFunction != nullptr ? m_pShaderFunction->GetNumCallSites() : 0;
}

void CGen4KernelFunction::SetInstructionIndexes(unsigned int* indexes)
{
    if (m_pGraph != nullptr)
    {
        m_pGraph->SetInstructionIndexes(indexes);
    }
}

// ----- CGen4KernelFunctionList -----

RETVAL CGen4KernelFunctionList::Create(PLATFORM platform, const CShader* shader,
                                       const SKernelCompilerControls& controls,
                                       CGen4ShaderDecomposer* decomposer,
                                       CGen4KernelFunctionList*& out)
{
    return CompleteInstructionCreate(new CGen4KernelFunctionList(platform, controls), out, shader,
                                     decomposer);
}

CGen4KernelFunctionList::~CGen4KernelFunctionList()
{
    // Counting down with the decrement inside the test ends cleanly at 0 with an unsigned index: a
    // size of 3 visits 2, 1, 0.
    for (unsigned int i = m_Functions.GetSize(); i-- > 0;)
    {
        CGen4KernelFunction* function = m_Functions.GetElement(i);
        CGen4KernelFunction::Delete(function);
        m_Functions.SetElement(i, nullptr);
    }
}

RETVAL CGen4KernelFunctionList::AddFunction(unsigned int index, CShaderFunction* shaderFunction,
                                            CGen4ShaderDecomposer* decomposer)
{
    CGen4KernelFunction* function = nullptr;
    const RETVAL result =
        CGen4KernelFunction::Create(m_Platform, this, shaderFunction, decomposer, function);
    if (!Succeeded(result))
    {
        return result;
    }
    if (!m_Functions.SetElement(index, function))
    {
        // The list did not take the function, so nothing else would delete it.
        CGen4KernelFunction::Delete(function);
        return 8;
    }
    return 1;
}

RETVAL CGen4KernelFunctionList::Initialize(const CShader* shader, CGen4ShaderDecomposer* decomposer)
{
    // Stored before any function is made, because each function receives a pointer to this list
    // while it is being created.
    m_pShader = shader;
    if (shader == nullptr)
    {
        return AddFunction(0, nullptr, decomposer);
    }
    const unsigned int count = shader->GetFunctionCount();
    for (unsigned int i = 0; i < count; ++i)
    {
        CShaderFunction* shaderFunction = shader->GetFunctionByIndex(i);
        if (shaderFunction == nullptr || !shaderFunction->IsLive())
        {
            // A function that is not live leaves its slot unfilled and the others keep their
            // shader index: with functions 0 and 2 live, slots 0 and 2 are used. Code that walks
            // the slots must therefore expect null.
            continue;
        }
        const RETVAL result = AddFunction(i, shaderFunction, decomposer);
        if (!Succeeded(result))
        {
            // Functions added before the failure stay in the list, whose destructor deletes them.
            return result;
        }
    }
    return 1;
}

// Searches by function number, which need not equal the slot index, and returns the first match.
// Slot 0 is left out, so its function is not found this way; null means no match.
CGen4KernelFunction* CGen4KernelFunctionList::GetFunctionByNumber(unsigned int number) const
{
    const unsigned int count = m_Functions.GetSize();
    for (unsigned int i = 1; i < count; ++i)
    {
        CGen4KernelFunction* function = m_Functions.GetElement(i);
        if (function != nullptr && function->GetShaderFunction() != nullptr &&
            function->GetShaderFunction()->GetFunctionNumber() == number)
        {
            return function;
        }
    }
    return nullptr;
}

RETVAL CGen4KernelFunctionList::Convert(CGen4CodeGeneratorContext& context) const
{
    // Boundaries left from an earlier conversion must go first, since LocalScheduling reads them
    // from the context and would take them for part of this stream.
    context.ResetBBBoundaries();
    return ForEachFunction(
        [&context](CGen4KernelFunction& function)
        {
            const CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            return graph != nullptr ? graph->Convert(context) : RETVAL(1);
        });
}

RETVAL CGen4KernelFunctionList::ResetInstructionId()
{
    return ForEachFunction(
        [](CGen4KernelFunction& function)
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            // A function without a graph has nothing to renumber and counts as a success.
            return graph != nullptr ? graph->ResetInstructionId() : RETVAL(1);
        });
}
} // namespace GHAL3D
