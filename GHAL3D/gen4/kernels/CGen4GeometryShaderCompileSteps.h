// CGen4GeometryShaderCompileSteps.h: GHAL3D::CGen4GeometryShaderCompileSteps, the entry points
// through which a geometry-shader kernel program reaches the rest of the compiler: the
// geometry decomposer and its post-increment answer, the kernel function list, register
// allocation, emission, label resolution, the dependency bits, the scheduler and compaction.
//
// Each member forwards to the real operation. A program takes the table that is current when
// it is constructed (Real() unless a test put another one in place with Scope), so a test can
// script a whole compile (a register count and a spill answer per call, a scripted decomposer,
// canned instructions) and record every call with its stream and mode.
//
// The geometry decomposer is reached only through CreateDecomposer, DeleteDecomposer and
// SVBIPostIncrementStepValue. Until the geometry stage decomposer is part of the driver the
// real CreateDecomposer answers 2 (the stage cannot be compiled) with nothing allocated.
#pragma once

#include <cstdint>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/RETVAL.h"

namespace GHAL3D
{
class CGen4CodeGeneratorContext;
class CGen4EURegisterAllocator;
class CGen4GeometryShaderSymbolTable;
class CGen4KernelFunctionList;
class CGen4ShaderDecomposer;
class CGen4ShaderSymbolTable;
class CGeometryShader;
class CShader;
class CStreamOutput;
struct SGen4GeometryShaderKernelProgramCacheKey;
struct SKernelCompilerControls;

class CGen4GeometryShaderCompileSteps
{
public:
    // The instance that forwards every call unchanged.
    static CGen4GeometryShaderCompileSteps& Real();
    // The table programs constructed now take.
    static CGen4GeometryShaderCompileSteps& Current();

    // While it lives, programs constructed take the given table.
    class Scope
    {
    public:
        explicit Scope(CGen4GeometryShaderCompileSteps& steps);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CGen4GeometryShaderCompileSteps* m_pPrevious;
    };

    virtual ~CGen4GeometryShaderCompileSteps() = default;

    // The geometry decomposer of the family (out null on failure), its release, and the
    // streamed-vertex-buffer index step it found while decomposing.
    virtual RETVAL CreateDecomposer(const void* globalData, PLATFORM platform,
                                    unsigned int executionSize, const CGeometryShader* shader,
                                    const CStreamOutput* streamOutput,
                                    const SGen4GeometryShaderKernelProgramCacheKey* key,
                                    const CGen4GeometryShaderSymbolTable* symbols,
                                    bool getupFeeding, bool getupMode, CGen4ShaderDecomposer*& out);
    virtual void DeleteDecomposer(CGen4ShaderDecomposer*& decomposer);
    virtual uint32_t SVBIPostIncrementStepValue(const CGen4ShaderDecomposer& decomposer);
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
    static inline CGen4GeometryShaderCompileSteps* s_pCurrent = nullptr;
};
} // namespace GHAL3D
