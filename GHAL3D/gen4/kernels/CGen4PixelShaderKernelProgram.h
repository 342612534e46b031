// CGen4PixelShaderKernelProgram.h: GHAL3D::CGen4PixelShaderKernelProgram, the pixel-shader
// kernel program: one pixel shader with one pixel kernel key compiled for up to three dispatch
// widths (8, 16 and 32 pixels), linked into the program's output stream, and the facts the
// windower unit state, the setup kernel's key and the binding tables read from it.
//
// Create picks the family class (CGen4_0PixelShaderKernelProgram for families 3, 4 and 6,
// CGen5_75PixelShaderKernelProgram for family 7) and runs the whole compile in Initialize:
// SIMD16 without spilling, SIMD32 on families 3, 4 and 6 after SIMD16, SIMD8 with spilling
// when no wider width was built; then the dependency bits, the scheduler and compaction of
// every built width, and Link. The compile reaches the rest of the compiler through the
// program's table of entry points (CGen4PixelShaderCompileSteps).
//
// Compiler is a test-only seam: null in every run but the suites that script kernel facts no
// small shader gives; while it is set, Create goes through it instead.
#pragma once

#include <cstdint>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"
#include "tSTD/CStream.h"

namespace GHAL3D
{
enum BARYCENTRIC_INTERPOLATION_MODE : uint32_t;
class CGen4PixelShaderCodeGeneratorContext;
class CGen4PixelShaderCompileSteps;
class CGen4PixelShaderSymbolTable;
class CPixelShader;
class CShaderDecl;
class CShaderInstruction;
struct SGen4PixelShaderKernelProgramCacheKey;
struct SKernelCompilerControls;

class CGen4PixelShaderKernelProgram : public CGen4KernelProgram
{
public:
    typedef RETVAL (*PFNCOMPILE)(const void* globalData, PLATFORM platform,
                                 const G4HDL::S3DKernelHardwareCapabilities& caps,
                                 const CPixelShader* shader,
                                 const SGen4PixelShaderKernelProgramCacheKey* key,
                                 CGen4PixelShaderKernelProgram*& out);
    static inline PFNCOMPILE Compiler = nullptr;

    // The compiled program of the family class with its first reference: 1; 0xA (out null)
    // for a family without a pixel class, 8 when the object cannot be allocated, and a failing
    // Initialize's word unchanged with the object released and out null.
    static RETVAL Create(const void* globalData, PLATFORM platform,
                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                         const CPixelShader* shader,
                         const SGen4PixelShaderKernelProgramCacheKey* key,
                         CGen4PixelShaderKernelProgram*& out);
    // Drops one reference (the program is destroyed at the last) and nulls p.
    static void Delete(CGen4PixelShaderKernelProgram*& p) { DeleteObject(p); }

    // Takes the compile-step table current now; the shader and the key stay the caller's.
    CGen4PixelShaderKernelProgram(const void* globalData, PLATFORM platform,
                                  const G4HDL::S3DKernelHardwareCapabilities& caps,
                                  const CPixelShader* shader = nullptr,
                                  const SGen4PixelShaderKernelProgramCacheKey* key = nullptr);
    ~CGen4PixelShaderKernelProgram() override;

    // The whole compile (every step stops at the first failing word, which is the result);
    // the context is left with no stream, mode 0 and no boundary list on every path.
    RETVAL Initialize() override;
    // Success, nothing done; the family classes place the width kernels.
    virtual RETVAL Link();

    // The width compiles; each answers success when the width is not built.
    RETVAL Compile8(bool allowSpilling);
    RETVAL Compile16(bool allowSpilling);
    RETVAL Compile32(bool allowSpilling);
    // One width through the chain into the context's current stream: symbol table, payload,
    // decomposer, kernel function list, register allocation, emission and label resolution.
    // spilled reports that allocation needed spill code; without permission nothing is then
    // emitted and the result is success.
    RETVAL Compile(const SKernelCompilerControls& controls, bool allowSpilling,
                   unsigned int executionSize, unsigned int payloadHalves,
                   unsigned int registersPerValue, bool& spilled, unsigned int& grfCount,
                   unsigned int& scratchRegisters);
    // Whether one main-function instruction lets SIMD16 be built, keeping the if and loop
    // counters of the scan.
    bool CheckInstructionFor16PixelDispatch(const CShaderInstruction& instruction,
                                            unsigned int& ifDepth, unsigned int& loopDepth) const;
    // Indexed inputs whose highest register fits the address register (at most 16 of them).
    bool CanUseAddressRegisterForIndirectInputs() const;

    // Numbers the payload and the decomposer's registers of one width's symbol table and
    // records the payload facts (constant and setup read windows, payload start, depth
    // coefficient offset); always 1.
    RETVAL LoadShaderSymbolTable(CGen4PixelShaderSymbolTable& symbols);
    // The first GRF of the dispatch payload for 1 or 2 payload halves, counted in registers
    // of one half, from the key's payload items and the program's use of source depth.
    unsigned int GetDispatchGRFStartRegister(unsigned int payloadHalves) const;

    // The windower's depth facts of the shader and key: computes depth, kills pixel and uses
    // source depth, as Initialize derives them before the first width is compiled.
    void SetWindowerStateDescriptorQueries();
    // The shader's flags under the computed-depth work-around (false while it is set).
    static bool ComputesDepth(const void* globalData, const CPixelShader& shader);
    static bool KillsPixel(const void* globalData, const CPixelShader& shader);

    // Binding-table indices, from the code-generator context (0 without one).
    unsigned int GetResourceBindingTableIndex(unsigned int resource) override;
    unsigned int GetConstantBufferBindingTableIndex(unsigned int buffer) override;
    unsigned int GetColorBufferBindingTableIndex(unsigned int buffer) const override;

    const CGen4PixelShaderCodeGeneratorContext* GetContext() const { return m_pContext; }
    CGen4PixelShaderCompileSteps& Steps() const { return *m_pSteps; }

    bool GetFogEnabled() const { return m_FogEnabled; }
    unsigned int GetFogSourceIndex() const { return m_FogSourceIndex; }
    BARYCENTRIC_INTERPOLATION_MODE GetBarycentricInterpolationMode() const
    {
        return m_BarycentricInterpolationMode;
    }
    // The dispatch widths the compiler produced programs for, each program's offset from the
    // kernel's start and its register count; a program of its own register count (the
    // general count not 0) is one program for every width the windower dispatches.
    bool CompiledFor8PixelDispatch() const { return m_CompiledFor8; }
    bool CompiledFor16PixelDispatch() const { return m_CompiledFor16; }
    bool CompiledFor32PixelDispatch() const { return m_CompiledFor32; }
    unsigned int GetSIMD8ProgramOffset() const { return m_SIMD8ProgramOffset; }
    unsigned int GetSIMD16ProgramOffset() const { return m_SIMD16ProgramOffset; }
    unsigned int GetSIMD32ProgramOffset() const { return m_SIMD32ProgramOffset; }
    unsigned int GetSIMD8GRFRegisterCount() const { return m_SIMD8GRFRegisterCount; }
    unsigned int GetSIMD16GRFRegisterCount() const { return m_SIMD16GRFRegisterCount; }
    unsigned int GetSIMD32GRFRegisterCount() const { return m_SIMD32GRFRegisterCount; }
    // Depth facts of the windower record: the kernel writes depth, reads the source depth,
    // and the URB row its depth coefficients are read from.
    bool ComputesDepth() const { return m_ComputesDepth; }
    bool KillsPixel() const { return m_KillsPixel; }
    bool UsesSourceDepth() const { return m_UsesSourceDepth; }
    unsigned int GetDepthCoefficientURBReadOffset() const
    {
        return m_DepthCoefficientURBReadOffset;
    }

protected:
    typedef tSTD::CStream<CAllocator> CKernelStream;
    // The deepest call nesting the flow-control stacks are sized for.
    static constexpr unsigned int kMaxCallDepth = 32;
    // Highest declared register plus 1, 0 when nothing is declared.
    static unsigned int DeclaredCount(const CShaderDecl* decl);
    // The main function's call depth: kMaxCallDepth when it recurses, else its static depth
    // capped there.
    unsigned int MainCallDepth() const;
    // The width kernels (8, 16, 32) and their streams, in that order.
    CKernelStream*& StreamOf(unsigned int width);
    bool CompiledFor(unsigned int width) const;
    // Deletes the three width streams.
    void DeleteWidthStreams();
    // Appends one width's kernel to the program, zero-padded to the alignment (0: none), and
    // records its placed size: 1, or 8 when the bytes cannot be had.
    RETVAL AppendWidth(unsigned int width, unsigned int alignment, unsigned int& placed);
    // Constant buffers, the system-routine entry, resources and colour buffers (at least one).
    void SetBindingTableEntryCount();
    // The largest scratch of the widths in bytes, aligned as the hardware takes it.
    void SetPerThreadScratchSpaceSize();

    const CPixelShader* m_pShader;
    const SGen4PixelShaderKernelProgramCacheKey* m_pKey;
    CGen4PixelShaderCompileSteps* m_pSteps;
    CGen4PixelShaderCodeGeneratorContext* m_pContext = nullptr;
    CKernelStream* m_pSIMD32Kernel = nullptr;
    CKernelStream* m_pSIMD16Kernel = nullptr;
    CKernelStream* m_pSIMD8Kernel = nullptr;
    bool m_KillsPixel = false;
    // Scratch of the widths, in registers of 32 bytes.
    unsigned int m_SIMD8ScratchSize = 0;
    unsigned int m_SIMD16ScratchSize = 0;
    unsigned int m_SIMD32ScratchSize = 0;
    // Placed sizes of SIMD8, SIMD16 and SIMD32 in the linked program.
    unsigned int m_PlacedSize[3] = {0, 0, 0};
    bool m_FogEnabled = false;
    unsigned int m_FogSourceIndex = 0;
    BARYCENTRIC_INTERPOLATION_MODE m_BarycentricInterpolationMode =
        static_cast<BARYCENTRIC_INTERPOLATION_MODE>(0);
    bool m_CompiledFor8 = false;
    bool m_CompiledFor16 = false;
    bool m_CompiledFor32 = false;
    unsigned int m_SIMD8ProgramOffset = 0;
    unsigned int m_SIMD16ProgramOffset = 0;
    unsigned int m_SIMD32ProgramOffset = 0;
    unsigned int m_SIMD8GRFRegisterCount = 0;
    unsigned int m_SIMD16GRFRegisterCount = 0;
    unsigned int m_SIMD32GRFRegisterCount = 0;
    bool m_ComputesDepth = false;
    bool m_UsesSourceDepth = false;
    unsigned int m_DepthCoefficientURBReadOffset = 0;
};

// Families 3, 4 and 6: a jump table in front when two widths are built.
class CGen4_0PixelShaderKernelProgram : public CGen4PixelShaderKernelProgram
{
public:
    using CGen4PixelShaderKernelProgram::CGen4PixelShaderKernelProgram;
    RETVAL Initialize() override;
    RETVAL Link() override;
    // The two entries in front of SIMD16 when SIMD8 or SIMD32 is built with it (nothing
    // otherwise): a jmpi to SIMD8, or a nop, then a jmpi to SIMD32, or a nop.
    RETVAL InsertJumpTable();

private:
    RETVAL JumpTableEntry(bool jump, unsigned int distance);
};

// Family 7: the width kernels one after another at aligned offsets.
class CGen5_75PixelShaderKernelProgram : public CGen4PixelShaderKernelProgram
{
public:
    using CGen4PixelShaderKernelProgram::CGen4PixelShaderKernelProgram;
    RETVAL Initialize() override;
    RETVAL Link() override;
};
} // namespace GHAL3D
