// CGen4GeometryShaderKernelProgram.h: GHAL3D::CGen4GeometryShaderKernelProgram, the
// geometry-shader kernel program as the state cache makes and reads it: Create compiles the
// geometry stage for the state of its cache key (SGen4GeometryShaderKernelProgramCacheKey), and
// the geometry-shader unit state, the URB partitioning, the constant-buffer regions and the
// binding tables read the facts of the kernel.
//
// Create picks the family class (CGen4_0GeometryShaderKernelProgram for family 3,
// CGen4_5GeometryShaderKernelProgram for families 4 and 6, CGen5_75GeometryShaderKernelProgram
// for family 7) and runs the whole compile in Initialize. Without an application geometry
// shader the program first writes one of its own in the shader IR (a pass-through shader when
// a stream output is bound or the key asks for one, else a primitive-conversion shader when
// the drawn topology is not the clipper's) and owns it. The kernel runs at execution size 4 in
// the channel-parallel form and counts its registers in half-GRF units: the register
// allocator gets twice the GRF budget and granule, and the count it answers is halved. Family 7
// may compile twice: when the first pass spills, the buffered output vertices move from
// registers to scratch and the kernel is compiled again from an empty stream.
//
// The compile reaches the rest of the compiler through the program's table of entry points
// (CGen4GeometryShaderCompileSteps). Compiler is a test-only seam: null in every run but the
// suites that script kernel facts no small shader gives; while it is set, Create goes through
// it instead.
#pragma once

#include <cstdint>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"

namespace GHAL3D
{
class CGen4GeometryShaderCodeGeneratorContext;
class CGen4GeometryShaderCompileSteps;
class CGen4GeometryShaderSymbolTable;
class CGeometryShader;
class CPixelShader;
class CShaderDecl;
class CShaderInputDecl;
class CStreamOutput;
class CVertexShader;
struct SGen4GeometryShaderKernelProgramCacheKey;
struct SKernelCompilerControls;

class CGen4GeometryShaderKernelProgram : public CGen4KernelProgram
{
public:
    // The post-increment value of a kernel that does not advance the streamed-vertex-buffer
    // index.
    static constexpr uint32_t NO_SVBI_POST_INCREMENT = 0xFFFFFFFF;
    // Family 7 buffers the output vertices in registers while they and their headers take at
    // most this many.
    static constexpr unsigned int kMaxBufferedOutputRegisters = 64;

    typedef RETVAL (*PFNCOMPILE)(const void* globalData, PLATFORM platform, bool getupMode,
                                 const G4HDL::S3DKernelHardwareCapabilities& caps,
                                 const CVertexShader* vertexShader,
                                 const CGeometryShader* geometryShader,
                                 const CStreamOutput* streamOutput, const CPixelShader* pixelShader,
                                 const SGen4GeometryShaderKernelProgramCacheKey* key,
                                 CGen4GeometryShaderKernelProgram*& out);
    static inline PFNCOMPILE Compiler = nullptr;

    // The compiled program of the family class with its first reference: 1; 8 (out null) for a
    // family without a geometry class or when the object cannot be allocated, and a failing
    // Initialize's word unchanged with the object released and out null (2 when no kernel is
    // needed).
    static RETVAL Create(const void* globalData, PLATFORM platform, bool getupMode,
                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                         const CVertexShader* vertexShader, const CGeometryShader* geometryShader,
                         const CStreamOutput* streamOutput, const CPixelShader* pixelShader,
                         const SGen4GeometryShaderKernelProgramCacheKey* key,
                         CGen4GeometryShaderKernelProgram*& out);
    // Drops one reference (the program is destroyed at the last) and nulls p.
    static void Delete(CGen4GeometryShaderKernelProgram*& p) { DeleteObject(p); }

    // Takes the compile-step table current now; the shaders and the key stay the caller's.
    CGen4GeometryShaderKernelProgram(const void* globalData, PLATFORM platform,
                                     const G4HDL::S3DKernelHardwareCapabilities& caps,
                                     bool getupMode = false,
                                     const CVertexShader* vertexShader = nullptr,
                                     const CGeometryShader* geometryShader = nullptr,
                                     const CStreamOutput* streamOutput = nullptr,
                                     const CPixelShader* pixelShader = nullptr,
                                     const SGen4GeometryShaderKernelProgramCacheKey* key = nullptr);
    // Deletes the context, then the synthesised shader.
    ~CGen4GeometryShaderKernelProgram() override;

    // The whole compile; every step stops at the first failing word, which is the result. The
    // context is left with no stream on every path.
    RETVAL Initialize() override;
    // The compile after the context exists: the compile itself, the binding-table and scratch
    // facts, the dependency bits, the scheduler and compaction.
    RETVAL Build();

    // One compile into the context's current stream (family 7: up to two).
    virtual RETVAL Compile(const SKernelCompilerControls& controls);
    // The symbol table of a compile, sized from the shader (out null on failure).
    virtual RETVAL CreateGeometryShaderSymbolTable(CGen4GeometryShaderSymbolTable*& out);
    // Numbers the payload and the decomposer's registers in half-GRF units and records the
    // URB and constant windows; 1, or 2 for an input primitive without a vertex count.
    virtual RETVAL LoadShaderSymbolTable(CGen4GeometryShaderSymbolTable& symbols);
    // The family's hooks into the numbering.
    virtual void
    AllocatePayloadRegistersForControlFlowGSShaders(CGen4GeometryShaderSymbolTable& symbols);
    virtual void SetSVBIPayloadEnable();
    virtual void AllocateMaxSVBIRegisters(CGen4GeometryShaderSymbolTable& symbols);
    virtual void Add4DNDCSpacePosition(CGen4GeometryShaderSymbolTable& symbols,
                                       unsigned int& count);
    virtual void UpdateURBAllocationSize();
    virtual void URBHeader4DCoordinatesVirtRegAllocation(CGen4GeometryShaderSymbolTable& symbols);

    // The synthesised shaders; each stores the shader in the program (replacing none: it is
    // built once) and answers the optimiser's word, 2 for a topology it does not serve.
    RETVAL CreatePassThroughGeometryShader();
    RETVAL CreatePrimitiveConversionGeometryShaderFromVertexShader();
    RETVAL CreatePrimitiveConversionGeometryShaderFromVertexElements();
    RETVAL CreatePrimitiveConversionGeometryShader();
    // Whether the pixel shader interpolates input register reg constantly (its own mode, or
    // the default mode of the key for colours and texture coordinates).
    bool IsInterpolationModeConstant(unsigned int reg, const CShaderInputDecl* inputs) const;

    // Discard adjacency, input vertex count, reorder enable and the SVBI payload.
    void SetGeometryShaderStateDescriptorQueries();
    void SetBindingTableEntryCount();
    void SetPerThreadScratchSpaceSize();

    // Binding-table indices, from the code-generator context (0 without one).
    unsigned int GetResourceBindingTableIndex(unsigned int resource) override;
    unsigned int GetConstantBufferBindingTableIndex(unsigned int buffer) override;
    unsigned int GetStreamOutputDeclarationBindingTableIndex(unsigned int i) const override;
    unsigned int GetStreamBufferIndexBindingTableIndex(unsigned int i) const override;
    unsigned int GetStreamOutputStatisticsBindingTableIndex() const override;
    unsigned int GetPrimitiveIDBindingTableIndex() const;

    // The application's geometry shader, or the synthesised one without it.
    const CGeometryShader* GeometryShader() const;
    const CGeometryShader* GetSynthesisedShader() const { return m_pSynthesisedShader; }
    const CGen4GeometryShaderCodeGeneratorContext* GetContext() const { return m_pContext; }
    CGen4GeometryShaderCompileSteps& Steps() const { return *m_pSteps; }

    bool GetDiscardAdjacency() const { return m_DiscardAdjacency; }
    bool GetReorderEnable() const { return m_ReorderEnable; }
    bool GetSVBIPayloadEnable() const { return m_SVBIPayloadEnable; }
    uint32_t GetSVBIPostIncrementValue() const { return m_SVBIPostIncrementValue; }
    unsigned int GetInputVertexCount() const { return m_InputVertexCount; }
    unsigned int GetScratchRegisterCount() const { return m_ScratchRegisterCount; }
    bool IsGetupFeeding() const { return m_GetupFeeding; }
    bool IsGetupMode() const { return m_GetupMode; }
    // How many compiles the last Compile ran (family 7: 2 after a spill).
    unsigned int GetCompilePasses() const { return m_CompilePasses; }

protected:
    // Highest declared register plus 1, 0 when nothing is declared.
    static unsigned int DeclaredCount(const CShaderDecl* decl);
    // The main function's call depth: 32 when it recurses, else its static depth capped there.
    unsigned int MainCallDepth() const;
    // Whether the decomposer will keep its emit bookkeeping at run time: more than one
    // function, or an emit or cut under flow control. Buffered output vertices are then
    // addressed through a register, so they must lie in consecutive units or in scratch.
    bool HasFlowControlOutput() const;
    // The maximum output vertex count M and the output register count O.
    unsigned int MaxOutputVertices() const;
    unsigned int OutputRegisters() const;
    bool BufferedOutputFits() const;
    // One compile through the chain; spilled reports that register allocation spilled.
    RETVAL CompileOnce(const SKernelCompilerControls& controls, bool& spilled);
    // The indexed temporary arrays' sizes and scratch, families 3 to 7.
    void AllocateIndexedTemporaryArrays(CGen4GeometryShaderSymbolTable& symbols);
    // The frame every synthesised shader shares: creation, the table look-up is the caller's.
    RETVAL BeginSynthesisedShader();
    RETVAL FinishSynthesisedShader();
    RETVAL CreatePrimitiveConversion(bool fromVertexShader);

    const CVertexShader* m_pVertexShader;
    const CGeometryShader* m_pGeometryShader;
    const CStreamOutput* m_pStreamOutput;
    const CPixelShader* m_pPixelShader;
    const SGen4GeometryShaderKernelProgramCacheKey* m_pKey;
    CGen4GeometryShaderCompileSteps* m_pSteps;
    CGen4GeometryShaderCodeGeneratorContext* m_pContext = nullptr;
    bool m_DiscardAdjacency = false;
    bool m_ReorderEnable = false;
    bool m_SVBIPayloadEnable = false;
    uint32_t m_SVBIPostIncrementValue = NO_SVBI_POST_INCREMENT;
    unsigned int m_InputVertexCount = 0;
    unsigned int m_ScratchRegisterCount = 0;
    CGeometryShader* m_pSynthesisedShader = nullptr;
    bool m_GetupFeeding = false;
    bool m_GetupMode;
    unsigned int m_CompilePasses = 0;
    // The buffered-output limit flag the next symbol table starts with (family 7: set for the
    // second pass).
    bool m_BufferedOutputLimitExceeded = false;
};

// Family 3: no SVBI payload.
class CGen4_0GeometryShaderKernelProgram : public CGen4GeometryShaderKernelProgram
{
public:
    using CGen4GeometryShaderKernelProgram::CGen4GeometryShaderKernelProgram;
    RETVAL LoadShaderSymbolTable(CGen4GeometryShaderSymbolTable& symbols) override;
};

// Families 4 and 6: the SVBI payload with a stream output.
class CGen4_5GeometryShaderKernelProgram : public CGen4GeometryShaderKernelProgram
{
public:
    using CGen4GeometryShaderKernelProgram::CGen4GeometryShaderKernelProgram;
    void AllocatePayloadRegistersForControlFlowGSShaders(
        CGen4GeometryShaderSymbolTable& symbols) override;
    RETVAL LoadShaderSymbolTable(CGen4GeometryShaderSymbolTable& symbols) override;
    void SetSVBIPayloadEnable() override;
};

// Family 7: buffered output vertices, the 4D NDC position and up to two compiles.
class CGen5_75GeometryShaderKernelProgram : public CGen4GeometryShaderKernelProgram
{
public:
    using CGen4GeometryShaderKernelProgram::CGen4GeometryShaderKernelProgram;
    void AllocatePayloadRegistersForControlFlowGSShaders(
        CGen4GeometryShaderSymbolTable& symbols) override;
    RETVAL Compile(const SKernelCompilerControls& controls) override;
    RETVAL LoadShaderSymbolTable(CGen4GeometryShaderSymbolTable& symbols) override;
    RETVAL CreateGeometryShaderSymbolTable(CGen4GeometryShaderSymbolTable*& out) override;
    void SetSVBIPayloadEnable() override;
    void AllocateMaxSVBIRegisters(CGen4GeometryShaderSymbolTable& symbols) override;
    void Add4DNDCSpacePosition(CGen4GeometryShaderSymbolTable& symbols,
                               unsigned int& count) override;
    void UpdateURBAllocationSize() override;
    void URBHeader4DCoordinatesVirtRegAllocation(CGen4GeometryShaderSymbolTable& symbols) override;
    // Whether the buffered output vertices may lie in payload registers.
    bool IsControlFlowGRFsUsageEnabled() const;
};
} // namespace GHAL3D
