// CGen4GeometryShaderCompileSteps.cpp: the real entries of the geometry program's compile steps.
#include "GHAL3D/gen4/kernels/CGen4GeometryShaderCompileSteps.h"

#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/kernels/CGen4GeometryShaderKernelProgram.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"

namespace GHAL3D
{
CGen4GeometryShaderCompileSteps& CGen4GeometryShaderCompileSteps::Real()
{
    // The function-local static is built on the first call and lives until the program ends, so
    // the reference can be kept.
    static CGen4GeometryShaderCompileSteps steps;
    return steps;
}

CGen4GeometryShaderCompileSteps& CGen4GeometryShaderCompileSteps::Current()
{
    // Without a live Scope the pointer is null and the forwarding table is used, so ordinary
    // compiles need no set-up.
    return s_pCurrent != nullptr ? *s_pCurrent : Real();
}

// The old pointer is saved in the initializer list, before the body replaces it. Only the address
// of the given table is kept, so the table must outlive the scope. The pointer is one plain static
// shared by all threads, so no scope may open or close while another thread calls Current().
CGen4GeometryShaderCompileSteps::Scope::Scope(CGen4GeometryShaderCompileSteps& steps)
    : m_pPrevious(s_pCurrent)
{
    s_pCurrent = &steps;
}

CGen4GeometryShaderCompileSteps::Scope::~Scope()
{
    // Scopes nest if they end in reverse order: with B opened inside A, closing B brings A back,
    // and closing A brings back what preceded it, null at the outermost level.
    s_pCurrent = m_pPrevious;
}

RETVAL CGen4GeometryShaderCompileSteps::CreateDecomposer(
    const void* globalData, PLATFORM platform, unsigned int executionSize,
    const CGeometryShader* shader, const CStreamOutput* streamOutput,
    const SGen4GeometryShaderKernelProgramCacheKey* key,
    const CGen4GeometryShaderSymbolTable* symbols, bool payloadPassThrough,
    bool getupFromGeometryShader, CGen4ShaderDecomposer*& out)
{
    // The decomposer's Create leaves its out null on every failure (it releases what it made),
    // so the program owns a decomposer exactly when this answers success.
    out = nullptr;
    // Create takes a reference to the derived pointer type, which the base-typed out cannot bind
    // to, hence this local. It is converted to the base type only after success.
    CGen4GeometryShaderDecomposer* decomposer = nullptr;
    const RETVAL result = CGen4GeometryShaderDecomposer::Create(
        globalData, platform, executionSize, shader, streamOutput, key, symbols,
        payloadPassThrough, getupFromGeometryShader, decomposer);
    if (!Succeeded(result))
    {
        // The failure path releases through the local and leaves out null, so the caller receives
        // nothing to delete.
        CGen4GeometryShaderDecomposer::Delete(decomposer);
        return result;
    }
    out = decomposer;
    return result;
}

void CGen4GeometryShaderCompileSteps::DeleteDecomposer(CGen4ShaderDecomposer*& decomposer)
{
    CGen4ShaderDecomposer::Delete(decomposer);
}

uint32_t CGen4GeometryShaderCompileSteps::SVBIPostIncrementStepValue(
    const CGen4ShaderDecomposer& decomposer)
{
    // Only a geometry decomposer is ever made by CreateDecomposer; families 3 to 6 answer
    // no post-increment, family 7 the stream output's step.
    const auto* geometry = dynamic_cast<const CGen4GeometryShaderDecomposer*>(&decomposer);
    if (geometry == nullptr)
    {
        return CGen4GeometryShaderKernelProgram::NO_SVBI_POST_INCREMENT;
    }
    return geometry->GetSVBIPostIncrementStepValue();
}

RETVAL CGen4GeometryShaderCompileSteps::CreateKernelFunctionList(
    PLATFORM platform, const CShader* shader, const SKernelCompilerControls& controls,
    CGen4ShaderDecomposer* decomposer, CGen4KernelFunctionList*& out)
{
    return CGen4KernelFunctionList::Create(platform, shader, controls, decomposer, out);
}

RETVAL CGen4GeometryShaderCompileSteps::VirtualRegistersToRegisters(
    CGen4KernelFunctionList& list, CGen4EURegisterAllocator* allocator, bool spillAllowed,
    CGen4ShaderDecomposer* decomposer, CGen4ShaderSymbolTable* symbols,
    const G4HDL::S3DKernelHardwareCapabilities& caps, unsigned int grfBudget, unsigned int granule,
    unsigned int flagColors, bool& spilled, unsigned int& registersUsed,
    unsigned int& flagRegistersUsed)
{
    // The return value tells whether the call succeeded. Whether it spilled and how many registers
    // it used come back separately through the last three references, which the caller must
    // supply.
    return list.VirtualRegistersToRegisters(allocator, spillAllowed, decomposer, symbols, caps,
                                            grfBudget, granule, flagColors, spilled, registersUsed,
                                            flagRegistersUsed);
}

RETVAL CGen4GeometryShaderCompileSteps::Convert(CGen4KernelFunctionList& list,
                                                CGen4CodeGeneratorContext& context)
{
    // The list is the source and the context the destination. The later steps receive only the
    // context, so they depend on this one having filled it.
    return list.Convert(context);
}

RETVAL CGen4GeometryShaderCompileSteps::ResolveLabels(CGen4CodeGeneratorContext& context)
{
    return context.ResolveLabels();
}

RETVAL CGen4GeometryShaderCompileSteps::OptimizeDependencies(CGen4CodeGeneratorContext& context)
{
    return context.OptimizeDependencies();
}

RETVAL CGen4GeometryShaderCompileSteps::LocalScheduling(CGen4CodeGeneratorContext& context,
                                                        const CShader* shader,
                                                        const SKernelCompilerControls& controls)
{
    // Unlike its neighbours, this step also takes the shader and the compiler controls, and passes
    // both on unchanged.
    return context.LocalScheduling(shader, controls);
}

RETVAL CGen4GeometryShaderCompileSteps::InstructionCompaction(CGen4CodeGeneratorContext& context)
{
    return context.InstructionCompaction();
}
} // namespace GHAL3D
