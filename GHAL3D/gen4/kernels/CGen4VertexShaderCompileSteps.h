// CGen4VertexShaderCompileSteps.h: GHAL3D::CGen4VertexShaderCompileSteps, the entry points
// through which a vertex-shader kernel program reaches the rest of the compiler: the vertex
// decomposer, the kernel function list, register allocation, emission, label resolution, the
// dependency bits, the scheduler and compaction.
//
// Each member forwards to the real operation. A program takes the table that is current when
// it is constructed (Real() unless a test put another one in place with Scope), so a test can
// script a compile and record every call.
#pragma once

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/RETVAL.h"

namespace GHAL3D
{
class CGen4CodeGeneratorContext;
class CGen4EURegisterAllocator;
class CGen4KernelFunctionList;
class CGen4ShaderDecomposer;
class CGen4ShaderSymbolTable;
class CGen4VertexShaderSymbolTable;
class CShader;
class CVertexShader;
struct SGen4VertexShaderKernelProgramCacheKey;
struct SKernelCompilerControls;

class CGen4VertexShaderCompileSteps
{
public:
    // The instance that forwards every call unchanged.
    static CGen4VertexShaderCompileSteps& Real();
    // The table programs constructed now take.
    static CGen4VertexShaderCompileSteps& Current();

    // While it lives, programs constructed take the given table.
    class Scope
    {
    public:
        explicit Scope(CGen4VertexShaderCompileSteps& steps);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CGen4VertexShaderCompileSteps* m_pPrevious;
    };

    virtual ~CGen4VertexShaderCompileSteps() = default;

    // The vertex decomposer of the family (out null on failure; the shader is null for the
    // kernel without one) and its release.
    virtual RETVAL CreateDecomposer(const void* globalData, PLATFORM platform,
                                    unsigned int executionSize, const CVertexShader* shader,
                                    const SGen4VertexShaderKernelProgramCacheKey* key,
                                    const CGen4VertexShaderSymbolTable* symbols,
                                    CGen4ShaderDecomposer*& out);
    virtual void DeleteDecomposer(CGen4ShaderDecomposer*& decomposer);
    // Every function decomposed into LIR with its graph (out null on failure).
    virtual RETVAL CreateKernelFunctionList(PLATFORM platform, const CShader* shader,
                                            const SKernelCompilerControls& controls,
                                            CGen4ShaderDecomposer* decomposer,
                                            CGen4KernelFunctionList*& out);
    // Register allocation of the back-end driver.
    virtual RETVAL VirtualRegistersToRegisters(
        CGen4KernelFunctionList& list, CGen4EURegisterAllocator* allocator, bool spillAllowed,
        CGen4ShaderDecomposer* decomposer, CGen4ShaderSymbolTable* symbols,
        const G4HDL::S3DKernelHardwareCapabilities& caps, unsigned int grfBudget,
        unsigned int granule, unsigned int flagColors, bool& spilled, unsigned int& registersUsed,
        unsigned int& flagRegistersUsed);
    // Emission into the context's stream, then label resolution.
    virtual RETVAL Convert(CGen4KernelFunctionList& list, CGen4CodeGeneratorContext& context);
    virtual RETVAL ResolveLabels(CGen4CodeGeneratorContext& context);
    // The finishing steps over the context's current stream.
    virtual RETVAL OptimizeDependencies(CGen4CodeGeneratorContext& context);
    virtual RETVAL LocalScheduling(CGen4CodeGeneratorContext& context, const CShader* shader,
                                   const SKernelCompilerControls& controls);
    virtual RETVAL InstructionCompaction(CGen4CodeGeneratorContext& context);

private:
    static inline CGen4VertexShaderCompileSteps* s_pCurrent = nullptr;
};
} // namespace GHAL3D
