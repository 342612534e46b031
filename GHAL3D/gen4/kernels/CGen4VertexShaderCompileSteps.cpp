// CGen4VertexShaderCompileSteps.cpp: the real entries of the vertex program's compile steps.
#include "GHAL3D/gen4/kernels/CGen4VertexShaderCompileSteps.h"

#include "GHAL3D/gen4/decomposer/stages/CGen4VertexShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"

namespace GHAL3D
{
CGen4VertexShaderCompileSteps& CGen4VertexShaderCompileSteps::Real()
{
    static CGen4VertexShaderCompileSteps steps;
    return steps;
}

CGen4VertexShaderCompileSteps& CGen4VertexShaderCompileSteps::Current()
{
    return s_pCurrent != nullptr ? *s_pCurrent : Real();
}

CGen4VertexShaderCompileSteps::Scope::Scope(CGen4VertexShaderCompileSteps& steps)
    : m_pPrevious(s_pCurrent)
{
    s_pCurrent = &steps;
}

CGen4VertexShaderCompileSteps::Scope::~Scope()
{
    s_pCurrent = m_pPrevious;
}

RETVAL CGen4VertexShaderCompileSteps::CreateDecomposer(
    const void* globalData, PLATFORM platform, unsigned int executionSize,
    const CVertexShader* shader, const SGen4VertexShaderKernelProgramCacheKey* key,
    const CGen4VertexShaderSymbolTable* symbols, CGen4ShaderDecomposer*& out)
{
    CGen4VertexShaderDecomposer* decomposer = nullptr;
    const RETVAL result = CGen4VertexShaderDecomposer::Create(globalData, platform, executionSize,
                                                              shader, key, symbols, decomposer);
    out = decomposer;
    return result;
}

void CGen4VertexShaderCompileSteps::DeleteDecomposer(CGen4ShaderDecomposer*& decomposer)
{
    CGen4VertexShaderDecomposer* vertex = static_cast<CGen4VertexShaderDecomposer*>(decomposer);
    CGen4VertexShaderDecomposer::Delete(vertex);
    decomposer = nullptr;
}

RETVAL CGen4VertexShaderCompileSteps::CreateKernelFunctionList(
    PLATFORM platform, const CShader* shader, const SKernelCompilerControls& controls,
    CGen4ShaderDecomposer* decomposer, CGen4KernelFunctionList*& out)
{
    return CGen4KernelFunctionList::Create(platform, shader, controls, decomposer, out);
}

RETVAL CGen4VertexShaderCompileSteps::VirtualRegistersToRegisters(
    CGen4KernelFunctionList& list, CGen4EURegisterAllocator* allocator, bool spillAllowed,
    CGen4ShaderDecomposer* decomposer, CGen4ShaderSymbolTable* symbols,
    const G4HDL::S3DKernelHardwareCapabilities& caps, unsigned int grfBudget, unsigned int granule,
    unsigned int flagColors, bool& spilled, unsigned int& registersUsed,
    unsigned int& flagRegistersUsed)
{
    return list.VirtualRegistersToRegisters(allocator, spillAllowed, decomposer, symbols, caps,
                                            grfBudget, granule, flagColors, spilled, registersUsed,
                                            flagRegistersUsed);
}

RETVAL CGen4VertexShaderCompileSteps::Convert(CGen4KernelFunctionList& list,
                                                CGen4CodeGeneratorContext& context)
{
    return list.Convert(context);
}

RETVAL CGen4VertexShaderCompileSteps::ResolveLabels(CGen4CodeGeneratorContext& context)
{
    return context.ResolveLabels();
}

RETVAL CGen4VertexShaderCompileSteps::OptimizeDependencies(CGen4CodeGeneratorContext& context)
{
    return context.OptimizeDependencies();
}

RETVAL CGen4VertexShaderCompileSteps::LocalScheduling(CGen4CodeGeneratorContext& context,
                                                        const CShader* shader,
                                                        const SKernelCompilerControls& controls)
{
    return context.LocalScheduling(shader, controls);
}

RETVAL CGen4VertexShaderCompileSteps::InstructionCompaction(CGen4CodeGeneratorContext& context)
{
    return context.InstructionCompaction();
}
} // namespace GHAL3D
