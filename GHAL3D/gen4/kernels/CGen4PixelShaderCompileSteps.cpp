// CGen4PixelShaderCompileSteps.cpp: the real entries of the pixel program's compile steps.
#include "GHAL3D/gen4/kernels/CGen4PixelShaderCompileSteps.h"

#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderDecomposer.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"

namespace GHAL3D
{
// Lets the steps of a pixel compile be replaced as a set. Current() returns the object installed
// by the innermost live Scope, or the shared real one when none is installed, so callers that go
// straight to Real() bypass a scope. The real entries hand each call on to the program, the
// decomposer, the function list or the code generator context and return its result unchanged.
CGen4PixelShaderCompileSteps& CGen4PixelShaderCompileSteps::Real()
{
    static CGen4PixelShaderCompileSteps steps;
    return steps;
}

CGen4PixelShaderCompileSteps& CGen4PixelShaderCompileSteps::Current()
{
    return s_pCurrent != nullptr ? *s_pCurrent : Real();
}

// Only a pointer is kept, so steps must outlive the scope. The initialiser saves the previous
// pointer before the body overwrites it.
CGen4PixelShaderCompileSteps::Scope::Scope(CGen4PixelShaderCompileSteps& steps)
    : m_pPrevious(s_pCurrent)
{
    s_pCurrent = &steps;
}

CGen4PixelShaderCompileSteps::Scope::~Scope()
{
    // Puts back the previous pointer rather than null, so scopes can nest, provided they end in
    // reverse order of creation.
    s_pCurrent = m_pPrevious;
}

RETVAL CGen4PixelShaderCompileSteps::LoadShaderSymbolTable(CGen4PixelShaderKernelProgram& program,
                                                           CGen4PixelShaderSymbolTable& symbols)
{
    return program.LoadShaderSymbolTable(symbols);
}

RETVAL CGen4PixelShaderCompileSteps::CreateDecomposer(
    const void* globalData, PLATFORM platform, unsigned int executionSize,
    const CPixelShader* shader, const SGen4PixelShaderKernelProgramCacheKey* key,
    const CGen4PixelShaderSymbolTable* symbols, CGen4ShaderDecomposer*& out)
{
    // Create fills a pointer of the derived type, which the base pointer out cannot stand in for,
    // so a local carries it over.
    CGen4PixelShaderDecomposer* decomposer = nullptr;
    const RETVAL result = CGen4PixelShaderDecomposer::Create(globalData, platform, executionSize,
                                                             shader, key, symbols, decomposer);
    // Assigned on failure too; out then holds whatever Create left in the local, which starts as
    // null.
    out = decomposer;
    return result;
}

void CGen4PixelShaderCompileSteps::DeleteDecomposer(CGen4ShaderDecomposer*& decomposer)
{
    // The cast is unchecked, so the object must be a pixel decomposer such as CreateDecomposer
    // makes.
    CGen4PixelShaderDecomposer* pixel = static_cast<CGen4PixelShaderDecomposer*>(decomposer);
    CGen4PixelShaderDecomposer::Delete(pixel);
    // Delete was given the local copy, so the caller's pointer has to be cleared separately.
    decomposer = nullptr;
}

RETVAL CGen4PixelShaderCompileSteps::CreateKernelFunctionList(
    PLATFORM platform, const CShader* shader, const SKernelCompilerControls& controls,
    CGen4ShaderDecomposer* decomposer, CGen4KernelFunctionList*& out)
{
    return CGen4KernelFunctionList::Create(platform, shader, controls, decomposer, out);
}

RETVAL CGen4PixelShaderCompileSteps::VirtualRegistersToRegisters(
    CGen4KernelFunctionList& list, CGen4EURegisterAllocator* allocator, bool spillAllowed,
    CGen4ShaderDecomposer* decomposer, CGen4ShaderSymbolTable* symbols,
    const G4HDL::S3DKernelHardwareCapabilities& caps, unsigned int grfBudget,
    unsigned int granule, unsigned int flagColors, bool& spilled, unsigned int& registersUsed,
    unsigned int& flagRegistersUsed)
{
    // The caller learns of spilling and of the register counts through the last three arguments,
    // which are references, and not through the returned result.
    return list.VirtualRegistersToRegisters(allocator, spillAllowed, decomposer, symbols, caps,
                                            grfBudget, granule, flagColors, spilled,
                                            registersUsed, flagRegistersUsed);
}

RETVAL CGen4PixelShaderCompileSteps::Convert(CGen4KernelFunctionList& list,
                                             CGen4CodeGeneratorContext& context)
{
    return list.Convert(context);
}

RETVAL CGen4PixelShaderCompileSteps::ResolveLabels(CGen4CodeGeneratorContext& context)
{
    return context.ResolveLabels();
}

RETVAL CGen4PixelShaderCompileSteps::OptimizeDependencies(CGen4CodeGeneratorContext& context)
{
    return context.OptimizeDependencies();
}

RETVAL CGen4PixelShaderCompileSteps::LocalScheduling(CGen4CodeGeneratorContext& context,
                                                     const CShader* shader,
                                                     const SKernelCompilerControls& controls)
{
    return context.LocalScheduling(shader, controls);
}

RETVAL CGen4PixelShaderCompileSteps::InstructionCompaction(CGen4CodeGeneratorContext& context)
{
    return context.InstructionCompaction();
}
} // namespace GHAL3D
