// CGen4VertexShaderKernelProgram.h: GHAL3D::CGen4VertexShaderKernelProgram, the vertex-shader
// kernel program as the state cache makes and reads it: Create compiles a vertex shader for
// the state of its cache key (SGen4VertexShaderKernelProgramCacheKey), and the vertex-shader
// unit state reads the facts of the kernel (the CGen4KernelProgram getters).
//
// Create picks the family class (CGen4_0VertexShaderKernelProgramNew for family 3,
// CGen4_5VertexShaderKernelProgramNew for families 4 and 6, CGen5_75VertexShaderKernelProgramNew
// for family 7) and runs the whole compile in Initialize. Without a vertex shader the program
// makes the pass-through kernel that forwards the vertex elements from the URB. The kernel runs
// at execution size 8 in the channel-parallel form: one payload GRF holds one input register.
//
// The compile reaches the rest of the compiler through the program's table of entry points
// (CGen4VertexShaderCompileSteps). Compiler is a test-only seam: null in every run but the
// suites that script kernel facts no small shader gives; while it is set, Create goes through
// it instead.
#pragma once

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"

namespace GHAL3D
{
class CGen4VertexShaderCodeGeneratorContext;
class CGen4VertexShaderCompileSteps;
class CGen4VertexShaderSymbolTable;
class CShaderDecl;
class CVertexShader;
struct SGen4VertexShaderKernelProgramCacheKey;
struct SKernelCompilerControls;

class CGen4VertexShaderKernelProgram : public CGen4KernelProgram
{
public:
    typedef RETVAL (*PFNCOMPILE)(const void* globalData, PLATFORM platform,
                                 const G4HDL::S3DKernelHardwareCapabilities& caps,
                                 const CVertexShader* shader,
                                 const SGen4VertexShaderKernelProgramCacheKey* key,
                                 CGen4VertexShaderKernelProgram*& out);
    static inline PFNCOMPILE Compiler = nullptr;

    // The compiled program of the family class with its first reference: 1; 8 (out null) for
    // a family without a vertex class or when the object cannot be allocated, and a failing
    // Initialize's word unchanged with the object released and out null.
    static RETVAL Create(const void* globalData, PLATFORM platform,
                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                         const CVertexShader* shader,
                         const SGen4VertexShaderKernelProgramCacheKey* key,
                         CGen4VertexShaderKernelProgram*& out);
    // Drops one reference (the program is destroyed at the last) and nulls p.
    static void Delete(CGen4VertexShaderKernelProgram*& p) { DeleteObject(p); }

    ~CGen4VertexShaderKernelProgram() override = default;

protected:
    // Abstract: only a family class (or a test's program of scripted facts) is ever made.
    CGen4VertexShaderKernelProgram(const void* globalData, PLATFORM platform,
                                   const G4HDL::S3DKernelHardwareCapabilities& caps)
        : CGen4KernelProgram(globalData, platform, caps)
    {
    }
};

class CGen4VertexShaderKernelProgramNew : public CGen4VertexShaderKernelProgram
{
public:
    // Execution size of every vertex kernel.
    static constexpr unsigned int kExecutionSize = 8;
    // Call depth taken for a main function with recursion, and the cap of a static depth.
    static constexpr unsigned int kMaxCallDepth = 32;
    // Constant registers the symbol table records.
    static constexpr unsigned int kRecordedConstants = 32;

    // Takes the compile-step table current now; the shader and the key stay the caller's.
    CGen4VertexShaderKernelProgramNew(const void* globalData, PLATFORM platform,
                                      const G4HDL::S3DKernelHardwareCapabilities& caps,
                                      const CVertexShader* shader,
                                      const SGen4VertexShaderKernelProgramCacheKey* key);
    // Deletes the code-generator context.
    ~CGen4VertexShaderKernelProgramNew() override;

    // The whole compile; every step stops at the first failing word, which is the result. The
    // context is left with no stream on every path.
    RETVAL Initialize() override;
    // The compile after the context exists: the compile itself, the binding-table and scratch
    // facts, the dependency bits, the scheduler and compaction.
    RETVAL Build();
    // One compile into the context's current stream with the given controls: symbol table,
    // decomposer, kernel function list, register allocation, emission and labels.
    RETVAL Compile(const SKernelCompilerControls& controls);

    // The symbol table of a compile, sized from the shader or, without one, from the key.
    RETVAL CreateVertexShaderSymbolTable(CGen4VertexShaderSymbolTable*& out) const;
    // Numbers the payload and the decomposer's registers and records the URB and constant
    // windows and the instruction-pointer stack; always 1.
    RETVAL LoadShaderSymbolTable(CGen4VertexShaderSymbolTable& symbols);
    // The family's hooks into the numbering: family 7 writes two more output registers (the
    // 4D position) and gives the 4D position a virtual register.
    virtual void UpdateOutputRegisterCount(unsigned int& count);
    virtual void URBHeader4DCoordinatesVirtRegAllocation(CGen4VertexShaderSymbolTable& symbols);

    void SetBindingTableEntryCount();
    void SetPerThreadScratchSpaceSize();

    // Binding-table indices, from the code-generator context (0 without one).
    unsigned int GetResourceBindingTableIndex(unsigned int resource) override;
    unsigned int GetConstantBufferBindingTableIndex(unsigned int buffer) override;

    const CVertexShader* GetShader() const { return m_pShader; }
    const SGen4VertexShaderKernelProgramCacheKey* GetKey() const { return m_pKey; }
    const CGen4VertexShaderCodeGeneratorContext* GetContext() const { return m_pContext; }
    CGen4VertexShaderCompileSteps& Steps() const { return *m_pSteps; }
    unsigned int GetScratchRegisterCount() const { return m_ScratchRegisterCount; }

protected:
    // Highest declared register plus 1, 0 when nothing is declared.
    static unsigned int DeclaredCount(const CShaderDecl* decl);
    // The main function's call depth: 32 when it recurses, else its static depth capped there;
    // 0 without a shader.
    unsigned int MainCallDepth() const;
    bool PointOrDepthFlag() const;
    // 1 + the highest vertex element the pass-through kernel reads, 0 when it reads none.
    unsigned int PassThroughInputCount() const;
    void LoadPassThroughSymbolTable(CGen4VertexShaderSymbolTable& symbols);
    void LoadShaderRegisters(CGen4VertexShaderSymbolTable& symbols);

    const CVertexShader* m_pShader;
    const SGen4VertexShaderKernelProgramCacheKey* m_pKey;
    CGen4VertexShaderCodeGeneratorContext* m_pContext = nullptr;
    unsigned int m_ScratchRegisterCount = 0;
    CGen4VertexShaderCompileSteps* m_pSteps;
};

// Family 3.
class CGen4_0VertexShaderKernelProgramNew : public CGen4VertexShaderKernelProgramNew
{
public:
    using CGen4VertexShaderKernelProgramNew::CGen4VertexShaderKernelProgramNew;
};

// Families 4 and 6.
class CGen4_5VertexShaderKernelProgramNew : public CGen4VertexShaderKernelProgramNew
{
public:
    using CGen4VertexShaderKernelProgramNew::CGen4VertexShaderKernelProgramNew;
};

// Family 7: the 4D position in the vertex header.
class CGen5_75VertexShaderKernelProgramNew : public CGen4VertexShaderKernelProgramNew
{
public:
    using CGen4VertexShaderKernelProgramNew::CGen4VertexShaderKernelProgramNew;
    void UpdateOutputRegisterCount(unsigned int& count) override;
    void URBHeader4DCoordinatesVirtRegAllocation(CGen4VertexShaderSymbolTable& symbols) override;
};
} // namespace GHAL3D
