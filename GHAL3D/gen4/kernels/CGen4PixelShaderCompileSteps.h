// CGen4PixelShaderCompileSteps.h: GHAL3D::CGen4PixelShaderCompileSteps, the entry points
// through which a pixel-shader kernel program reaches the rest of the compiler: the pixel
// decomposer, the kernel function list, register allocation, emission, label resolution, the
// dependency bits, the scheduler and compaction, and the payload layout.
//
// Each member forwards to the real operation. A program takes the table that is current when
// it is constructed (Real() unless a test put another one in place with Scope), so a test can
// script the answers of a whole compile (a register count and a spill answer per call, a
// scripted decomposer, canned instructions) and record every call with its stream and mode.
#pragma once

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/RETVAL.h"

namespace GHAL3D
{
class CGen4CodeGeneratorContext;
class CGen4EURegisterAllocator;
class CGen4KernelFunctionList;
class CGen4PixelShaderKernelProgram;
class CGen4PixelShaderSymbolTable;
class CGen4ShaderDecomposer;
class CGen4ShaderSymbolTable;
class CPixelShader;
class CShader;
struct SGen4PixelShaderKernelProgramCacheKey;
struct SKernelCompilerControls;

class CGen4PixelShaderCompileSteps
{
public:
    // The instance that forwards every call unchanged.
    static CGen4PixelShaderCompileSteps& Real();
    // The table programs constructed now take.
    static CGen4PixelShaderCompileSteps& Current();

    // While it lives, programs constructed take the given table.
    class Scope
    {
    public:
        explicit Scope(CGen4PixelShaderCompileSteps& steps);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CGen4PixelShaderCompileSteps* m_pPrevious;
    };

    virtual ~CGen4PixelShaderCompileSteps() = default;

    // The payload registers of one width (the program's LoadShaderSymbolTable).
    virtual RETVAL LoadShaderSymbolTable(CGen4PixelShaderKernelProgram& program,
                                         CGen4PixelShaderSymbolTable& symbols);
    // The pixel decomposer of the family, and its release (out null on failure).
    virtual RETVAL CreateDecomposer(const void* globalData, PLATFORM platform,
                                    unsigned int executionSize, const CPixelShader* shader,
                                    const SGen4PixelShaderKernelProgramCacheKey* key,
                                    const CGen4PixelShaderSymbolTable* symbols,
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
    static inline CGen4PixelShaderCompileSteps* s_pCurrent = nullptr;
};
} // namespace GHAL3D
