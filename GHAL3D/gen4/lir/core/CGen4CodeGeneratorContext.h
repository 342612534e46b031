// CGen4CodeGeneratorContext.h: GHAL3D::CGen4CodeGeneratorContext, where the EU code of a
// compiled kernel goes, and its three stage classes for pixel, vertex and geometry shaders.
//
// The context is a kernel library (instruction stream, encoders, message descriptors, labels,
// jump resolution, dependency bits, compaction) that also knows the kernel being compiled:
//   - slots 4 to 11 answer the converters' stage questions: binding-table indices of
//     resources, constant buffers and colour buffers, the return type of a resource, where an
//     allocated register lives, and facts about the pixel shader's inputs. The plain class,
//     without a shader, serves the system-instruction kernel and answers neutrally;
//   - the execution size the kernel is compiled for, and whether a function's if stack or loop
//     stack can overflow;
//   - the stream with the kernel kind for the scheduler (Gen4ISACodeSchedulerMode), and the
//     basic-block boundaries of the emitted code: one list for kinds 1 to 5, one each for the
//     16- and 32-pixel kernels, so that one context can hold the three pixel widths at once;
//   - forwards to the kernel library that are allowed only while a stream is set (2 without).
//
// A boundary is the index, in 16-byte native instructions from the start of the stream, of
// the last instruction of a basic block; the lists are kept in ascending order, with
// 0xFFFFFFFF (an empty first block) reading as "before the first instruction".
//
// One compile: Create, SetStream(stream, kind) and SetCompiledExecutionSize, the emission
// walk (ResetBBBoundaries, every instruction's Convert through AddInstruction and the slot
// queries, AddBBBoundary after each block), ResolveLabels (which keeps the boundaries current
// when it inserts long jumps, through UpdateBBBoundaries), OptimizeDependencies,
// LocalScheduling (which consumes the boundary list), compaction, Delete.
#pragma once

#include "G4HDL/S3DHardwareCapabilities.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/gen4/isa/CGen4KernelLibrary.h"
#include "GHAL3D/gen4/isa/Gen4ISACodeSchedulerMode.h"
#include "tSTD/CArray.h"

namespace GHAL3D
{
class CGeometryShader;
class CPixelShader;
class CShader;
struct SKernelCompilerControls;
class CStreamOutput;
class CVertexShader;

class CGen4CodeGeneratorContext : public CGen4KernelLibrary
{
public:
    typedef tSTD::CArray<unsigned int, CAllocator> CBoundaryList;

    // Entries each boundary list is constructed with (zero, and replaced by the emission walk's
    // reset before anything reads them).
    static constexpr unsigned int kInitialBoundaryEntries = 16;

    // The plain context, holding the caller's reference: 1, 8 without memory, or the first
    // failure of the kernel library's Initialize (out is then null).
    static RETVAL Create(const void* globalData, PLATFORM platform,
                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                         CGen4CodeGeneratorContext*& out);
    // Drops the caller's reference (destroying the context at the last one) and nulls the
    // pointer; nothing for null.
    template <class T> static void Delete(T*& context) { DeleteObject(context); }

    // A kernel library with labels and no stream, and every own field at its initial value.
    CGen4CodeGeneratorContext(const void* globalData, PLATFORM platform,
                              const G4HDL::S3DKernelHardwareCapabilities& caps);
    ~CGen4CodeGeneratorContext() override;

    // Slot 3: the kernel library's Reset, then both stack flags false. The boundary lists, the
    // stream selection and the execution size are kept.
    void Reset() override;

    // ----- slots 4 to 11 (the plain context's answers) -----

    // 0.
    virtual unsigned int GetResourceBindingTableIndex(unsigned int resource) const;
    virtual unsigned int GetConstantBufferBindingTableIndex(unsigned int buffer) const;
    virtual unsigned int GetColorBufferBindingTableIndex(unsigned int buffer) const;
    virtual unsigned int GetResourceReturnType(unsigned int resource) const;
    // r and 0: a register is a whole GRF.
    virtual unsigned int GetPhysicalRegister(unsigned int reg) const;
    virtual unsigned int GetPhysicalSubRegister(unsigned int reg) const;
    // false and 0.
    virtual bool IsInputRegisterIndexed(unsigned int input) const;
    virtual unsigned int GetMaxDeclaredInputRegister() const;

    // ----- stream and kernel kind -----

    // The stream (null detaches it), with kind 0 and no boundary list.
    void SetStream(CKernelStream* stream);
    // The stream and kind; the boundary list of the kind: the first for kinds 1 to 5, the
    // second for 6, the third for 7, none for any other kind.
    void SetStream(CKernelStream* stream, Gen4ISACodeSchedulerMode mode);
    CKernelStream* GetStream() const { return GetOutputStream(); }
    Gen4ISACodeSchedulerMode GetSchedulerMode() const { return m_SchedulerMode; }
    // The boundary list of the current kind, or null.
    CBoundaryList* GetBBBoundaries() const { return m_pCurrentBoundaries; }
    // The instruction index most recently recorded as a boundary (0 after a reset).
    unsigned int GetLastBBBoundary() const { return m_LastBoundary; }

    void SetCompiledExecutionSize(unsigned int size) { m_CompiledExecutionSize = size; }
    unsigned int GetCompiledExecutionSize() const { return m_CompiledExecutionSize; }
    void SetFuncIStackOverflow(bool on) { m_FuncIStackOverflow = on; }
    bool FuncIStackCanOverflow() const { return m_FuncIStackOverflow; }
    void SetFuncLStackOverflow(bool on) { m_FuncLStackOverflow = on; }
    bool FuncLStackCanOverflow() const { return m_FuncLStackOverflow; }

    // ----- forwards that need a stream (2, with nothing emitted, without one) -----

    // The one sink of EU code for every Convert: the kernel library's AddInstruction of the
    // 16-byte image.
    RETVAL AddInstruction(const G4HDL::SEUInstruction* instruction);
    RETVAL OptimizeDependencies();
    // The kernel library's system-routine requests for one 16-byte instruction size.
    RETVAL AddIStackOverflow(bool inFunction);
    RETVAL AddIStackUnderflow(bool inFunction);
    RETVAL AddLStackOverflow(bool inFunction);
    RETVAL AddLStackUnderflow(bool inFunction);
    RETVAL AddILStackOverflow(bool inFunction);
    RETVAL AddILStackUnderflow(bool inFunction);
    // The kernel library's label resolution, with this context told of inserted instructions.
    RETVAL ResolveLabels();

    // ----- basic-block boundaries -----

    // Closes a block: records the index of the last instruction emitted so far (0xFFFFFFFF
    // while the stream is empty) unless it is the last one recorded since the reset, so a
    // block that emitted nothing adds no boundary (and a first block of the one instruction 0
    // records 0). 1 (also without a current list), or 8 when the list cannot grow; the index
    // counts as recorded either way.
    RETVAL AddBBBoundary();
    // Empties the current list, freeing its storage, and sets the last recorded boundary to 0,
    // with nothing recorded since.
    void ResetBBBoundaries();
    // Told that an instruction was inserted at instruction index `index` (the two instructions
    // of a long jump, which label resolution puts right after their branch): every boundary at
    // or after the index moves one on, and the last boundary below it is followed by itself
    // plus one ({3, 9, 12} with index 7 gives {3, 4, 10, 13}). Behind a branch that ends its
    // block the inserted instruction thus becomes a block of its own; for an instruction
    // appended after the last boundary this appends that boundary plus one. Nothing without a
    // current list or with an empty one. Always 1: a boundary that cannot be stored is lost.
    RETVAL UpdateBBBoundaries(unsigned int index);

    // ----- scheduling (CGen4CodeGeneratorContextScheduling.cpp) -----

    // Reorders the instructions of every basic block of the kernel in the current stream
    // with the ISA scheduler, when it is enabled for the context's core family and the
    // controls (byte 1 bit 0x20) and the current boundary list holds a boundary; bit 0x40
    // asks for renaming. The shader (may be null) gives its instruction count to the dumps.
    // The result of the scheduler (1, 8 when memory runs out, the failure of graph
    // construction or list scheduling), or 1 when it does not run; the kernel changes only on
    // success. In every case the boundary list is reset afterwards (ResetBBBoundaries).
    RETVAL LocalScheduling(const CShader* shader, const SKernelCompilerControls& controls);

private:
    // One of the kernel library's system-routine requests, for one 16-byte instruction size.
    RETVAL ForwardRequest(RETVAL (CGen4KernelLibrary::*request)(unsigned int, bool),
                          bool inFunction);

    unsigned int m_CompiledExecutionSize = 0;
    bool m_FuncIStackOverflow = false;
    bool m_FuncLStackOverflow = false;
    CBoundaryList m_Boundaries1;
    CBoundaryList m_Boundaries2;
    CBoundaryList m_Boundaries3;
    CBoundaryList* m_pCurrentBoundaries = nullptr;
    unsigned int m_LastBoundary = 0;
    // Whether a boundary was recorded since the last reset.
    bool m_BoundaryRecorded = false;
    Gen4ISACodeSchedulerMode m_SchedulerMode = GEN4_ISA_SCHEDULER_MODE_NONE;
};

// What the three stage contexts share: the shader (borrowed: the context never frees it) and
// the binding-table base B, the number of entries before the shader's own: its resources
// 0 .. R-1 at B + i, then its constant buffers 0 .. C-1 at B + R + i, and the return types of
// its resources.
class CGen4ShaderCodeGeneratorContext : public CGen4CodeGeneratorContext
{
public:
    CGen4ShaderCodeGeneratorContext(const void* globalData, PLATFORM platform,
                                    const G4HDL::S3DKernelHardwareCapabilities& caps,
                                    const CShader* shader, unsigned int bindingTableBase);

    // B + i, B + R + i; the return type of the shader's resource i (0 without a record).
    unsigned int GetResourceBindingTableIndex(unsigned int resource) const override;
    unsigned int GetConstantBufferBindingTableIndex(unsigned int buffer) const override;
    unsigned int GetResourceReturnType(unsigned int resource) const override;

    unsigned int GetBindingTableBase() const { return m_BindingTableBase; }

protected:
    // B + R + C: the first entry after the constant buffers.
    unsigned int EntryAfterConstantBuffers() const;
    const CShader* Shader() const { return m_pShader; }

private:
    const CShader* m_pShader;
    unsigned int m_BindingTableBase;
};

// Binding table of a pixel shader: the shared layout, then the colour buffers.
class CGen4PixelShaderCodeGeneratorContext : public CGen4ShaderCodeGeneratorContext
{
public:
    static RETVAL Create(const void* globalData, PLATFORM platform,
                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                         const CPixelShader* shader, unsigned int bindingTableBase,
                         CGen4PixelShaderCodeGeneratorContext*& out);

    CGen4PixelShaderCodeGeneratorContext(const void* globalData, PLATFORM platform,
                                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                                         const CPixelShader* shader, unsigned int bindingTableBase);

    // B + R + C + i.
    unsigned int GetColorBufferBindingTableIndex(unsigned int buffer) const override;
    // From the shader's input declarations: false, and 0, without a shader or a record.
    bool IsInputRegisterIndexed(unsigned int input) const override;
    unsigned int GetMaxDeclaredInputRegister() const override;

    const CPixelShader* GetShader() const;
};

// Binding table of a vertex shader: the shared layout alone.
class CGen4VertexShaderCodeGeneratorContext : public CGen4ShaderCodeGeneratorContext
{
public:
    static RETVAL Create(const void* globalData, PLATFORM platform,
                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                         const CVertexShader* shader, unsigned int bindingTableBase,
                         CGen4VertexShaderCodeGeneratorContext*& out);

    CGen4VertexShaderCodeGeneratorContext(const void* globalData, PLATFORM platform,
                                          const G4HDL::S3DKernelHardwareCapabilities& caps,
                                          const CVertexShader* shader,
                                          unsigned int bindingTableBase);

    const CVertexShader* GetShader() const;
};

// Binding table of a geometry shader: the shared layout, then with a stream output its
// statistics entry, one buffer-index entry per declared slot and one entry per surface state,
// then the primitive id. Every index passes through the work-around rule W. Registers are half
// registers: register r lives in GRF r >> 1, an odd r in its upper half (dword 4).
class CGen4GeometryShaderCodeGeneratorContext : public CGen4ShaderCodeGeneratorContext
{
public:
    static RETVAL Create(const void* globalData, PLATFORM platform,
                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                         const CGeometryShader* shader, const CStreamOutput* streamOutput,
                         unsigned int bindingTableBase,
                         CGen4GeometryShaderCodeGeneratorContext*& out);

    // The stream output (which may be null) is borrowed like the shader.
    CGen4GeometryShaderCodeGeneratorContext(const void* globalData, PLATFORM platform,
                                            const G4HDL::S3DKernelHardwareCapabilities& caps,
                                            const CGeometryShader* shader,
                                            const CStreamOutput* streamOutput,
                                            unsigned int bindingTableBase);

    // W(B + i), W(B + R + i).
    unsigned int GetResourceBindingTableIndex(unsigned int resource) const override;
    unsigned int GetConstantBufferBindingTableIndex(unsigned int buffer) const override;
    // r >> 1 and (r & 1) * 4.
    unsigned int GetPhysicalRegister(unsigned int reg) const override;
    unsigned int GetPhysicalSubRegister(unsigned int reg) const override;

    // With S the stream output's declared slots and N its surface states (0 without one):
    // W(B + R + C), W(B + R + C + 1 + i), W(B + R + C + 1 + S + i).
    unsigned int GetStreamOutputStatisticsBindingTableIndex() const;
    unsigned int GetStreamBufferIndexBindingTableIndex(unsigned int buffer) const;
    unsigned int GetStreamOutputDeclarationBindingTableIndex(unsigned int declaration) const;
    // With a stream output W(B + R + C + S + N + 1); without, W(B + R + C + 1) under
    // work-around byte 27 bit 0x8, else W(B + R + C).
    unsigned int GetPrimitiveIDBindingTableIndex() const;

    // The rule W: under work-around byte 38 bit 0x8 an index j becomes j + j / 15 + 1 (every
    // 16th entry and the first are skipped), otherwise it stays.
    unsigned int ApplyBindingTableWorkAround(unsigned int index) const;

    const CGeometryShader* GetShader() const;
    const CStreamOutput* GetStreamOutput() const { return m_pStreamOutput; }

private:
    const CStreamOutput* m_pStreamOutput;
};
} // namespace GHAL3D
