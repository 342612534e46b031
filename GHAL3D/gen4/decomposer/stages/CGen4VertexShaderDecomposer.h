// CGen4VertexShaderDecomposer.h: GHAL3D::CGen4VertexShaderDecomposer, the stage decomposer that
// turns one vertex shader of the shader IR into the LIR of one vertex kernel, and its
// render-core family classes GHAL3D::CGen4_0VertexShaderDecomposer (family 3),
// GHAL3D::CGen4_5VertexShaderDecomposer (families 4 and 6) and
// GHAL3D::CGen5_75VertexShaderDecomposer (family 7, whose URB entry header also carries the
// 4D position).
//
// A vertex thread works on two vertices: every LIR instruction has execution size 8 and every
// value is one register holding one four-channel attribute of both vertices. The vertex kernel
// program creates one object per compile, hands it to the kernel function list (which calls
// DecomposeFunction per shader function, the main one first, or DecomposeNull once when no
// shader is bound) and deletes it when the compile ends. The object owns a channel-parallel
// decomposer, created by Initialize with this object as its owner, to which it hands every IR
// instruction; it answers every stage question that decomposer forwards (labels, scratch
// counters, deepest nesting, resource types, indexed outputs, the main function) for the whole
// kernel, and adds what only a vertex kernel has: the prolog that gives temporaries and outputs
// (0, 0, 0, 1) and mirrors indexed inputs into scratch, the URB entry header and the URB writes
// that end the thread.
//
// A vertex kernel's LIR is laid out as prolog (main function only), the function's
// instructions, epilog (main function only: header, staging of the outputs, URB writes); then
// every instruction is given its unwritten destinations as sources, its payload header
// optimised and its intermediate destinations named.
//
// Files by role: the object, its life cycle, the function layout, the routing of instructions
// and the answers to the stage questions (this class's .cpp); the prolog and the register loads
// and stores, with the default depth (...Prolog.cpp); the URB entry header (...Header.cpp); the
// URB writes and the kernel without a shader (...Epilog.cpp). The vertex operations are
// declared here in their virtual-table order.
#pragma once

#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4StageLabels.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "tSTD/CHashTable.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
class CGen4ChannelParallelShaderDecomposer;
class CGen4VertexShaderSymbolTable;
class CGen4VSWriteURBInstruction;
class CVertexShader;
struct SGen4VertexShaderKernelProgramCacheKey;

class CGen4VertexShaderDecomposer : public CGen4ShaderDecomposer
{
public:

    // The vector (0, 0, 0, 1) of the prolog as four restricted floats.
    static constexpr unsigned int kInitialValueWord = 0x30000000;
    // Workaround bytes and bits of the header and the URB writes.
    static constexpr unsigned int kPositionFormWaByte = 17;
    static constexpr unsigned char kPositionFormCWaMask = 0x08;
    static constexpr unsigned char kPositionFormBWaMask = 0x10;
    static constexpr unsigned int kPositionAddZeroWaByte = 18;
    static constexpr unsigned char kPositionAddZeroWaMask = 0x04;
    static constexpr unsigned int kShortURBWriteWaByte = 36;
    static constexpr unsigned char kShortURBWriteWaMask = 0x02;
    // Data registers of one URB write: the message limit, and the limit under the workaround.
    static constexpr unsigned int kURBWriteLimit = 14;
    static constexpr unsigned int kShortURBWriteLimit = 9;
    // Header dword 3 bit set where the position's w is negative (position form C).
    static constexpr unsigned int kNegativeWBit = 0x80;

    // The class of the render-core family (the third platform word): 3 the 4.0 class, 4 and 6
    // the 4.5 class, 7 the 5.75 class; any other family gives 2 with out null. 8 (out null)
    // when the object cannot be allocated; a failing Initialize releases the object again and
    // its result is returned with out null. The shader (null for the kernel without one), the
    // key and the table stay the kernel program's.
    static RETVAL Create(const void* globalData, PLATFORM platform, unsigned int executionSize,
                         const CVertexShader* shader,
                         const SGen4VertexShaderKernelProgramCacheKey* key,
                         const CGen4VertexShaderSymbolTable* symbolTable,
                         CGen4VertexShaderDecomposer*& out);
    // Deletes the channel-parallel decomposer, drops one reference (destroying the object at
    // the last) and nulls the pointer; nothing for null.
    static void Delete(CGen4VertexShaderDecomposer*& decomposer);

    const CVertexShader* VertexShader() const { return m_pVertexShader; }
    const SGen4VertexShaderKernelProgramCacheKey* Key() const { return m_pKey; }
    const CGen4VertexShaderSymbolTable* VertexSymbolTable() const { return m_pVertexSymbolTable; }
    CGen4ChannelParallelShaderDecomposer* ChannelParallelDecomposer() const
    {
        return m_pChannelParallelDecomposer;
    }
    const CShaderFunction* CurrentFunction() const { return m_pCurrentFunction; }

    // ----- shader queries: 0 and false without a shader -----
    // The type of the declared resource (the low 4 bits of its record); 0 beyond them.
    unsigned int GetShaderResourceType(unsigned int resource) const override;
    bool IsOutputRegisterIndexed(unsigned int reg) const override;

    // ----- the function being decomposed -----
    // True without a shader; else whether the current function is the shader's first one
    // (null while the shader has no function, so a null current function counts then).
    bool DecomposingMainFunction() const override;
    // The current function's number; 0 before the first.
    unsigned int CurrentShaderFunctionNumber() const override;

    // ----- labels: one counter from 0 for the loop, continue, break and function labels -----
    // Takes three new labels as the loop, continue and break labels of a new innermost loop:
    // 1; 8 (the labels used up, nothing left pushed) when a stack cannot grow.
    RETVAL PushLoopLabels() override;
    // Pops the innermost loop's labels: 1; 2 (nothing popped) when a stack is empty.
    RETVAL PopLoopLabels() override;
    // The function's label, a new one the first time: 1; 8 when the table cannot take the new
    // entry (the label number is used up all the same, `label` holds it).
    RETVAL GetFunctionLabel(unsigned int function, unsigned int& label) override;
    // The innermost loop's labels; 0 with none open.
    unsigned int GetLoopLabel() const override;
    unsigned int GetContinueLabel() const override;
    unsigned int GetBreakLabel() const override;

    // ----- scratch counters and depth maxima -----
    unsigned int GetNumTemporaryScratchSpaceWrites() const override;
    unsigned int GetNumOutputScratchSpaceWrites() const override;
    unsigned int GetNumSpillFillScratchSpaceReadWrites() const override;
    void AddTemporaryScratchSpaceWrite() override;
    void AddOutputScratchSpaceWrite() override;
    void AddSpillFillScratchSpaceReadWrite() override;
    unsigned int GetMaxIfDepth() const override;
    unsigned int GetMaxLoopDepth() const override;
    void TrackMaxIfDepth(unsigned int depth) override;
    void TrackMaxLoopDepth(unsigned int depth) override;

    // Lays out one function: it becomes the current function; for the main function the
    // prolog; every instruction of the function through Decompose, stopping at the first
    // failure; when all succeeded, the epilog (main function only) and then, for every LIR
    // instruction of the list, its unwritten destinations as sources, its payload header
    // optimisation and its intermediate destination registers. The first failure, else the
    // last result.
    RETVAL DecomposeFunction(CShaderFunction* function, CGen4LIRInstructionList* list) override;
    // The kernel without a shader (...Epilog.cpp): the delivered header, its point width
    // clamped and its depth replaced when the key asks, written back by one URB write.
    RETVAL DecomposeNull(CGen4LIRInstructionList* list) override;
    // Passed to the channel-parallel decomposer unchanged (2 without one).
    RETVAL InsertRegSpill(const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
                          CInstructionOrder::CIterator& position, CInstructionOrder& order,
                          unsigned int firstRegister, unsigned int registerCount,
                          unsigned int scratchLocation, bool divergent = false) override;
    RETVAL InsertRegFill(const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
                         CInstructionOrder::CIterator& position, CInstructionOrder& order,
                         unsigned int firstRegister, unsigned int registerCount,
                         unsigned int scratchLocation, bool everyChannel) override;
    // The base's, then the channel-parallel decomposer of the family with this object as
    // owner: 1, or the first failure (8 also when the function-label table has no buckets).
    RETVAL Initialize() override;
    // Checks that instruction `index` of the list reads (an index at or past the end is not
    // read) and hands the same arguments to the channel-parallel decomposer: its result, the
    // read's failure, or 2 without a channel-parallel decomposer.
    RETVAL Decompose(unsigned int index, CShaderInstructionList* instructions,
                     CGen4LIRInstructionList* list) override;

    // ----- the added operations, in virtual-table order -----
    // The first LIR of the main function (...Prolog.cpp): (0, 0, 0, 1) into D(0, 0), copied
    // into every declared temporary and output (and into the scratch copy of an indexed output,
    // counted as an output scratch write); every indexed input mirrored to scratch (only when
    // the inputs have indexing); the call stack when the table has one. 2 with nothing emitted
    // when a declared temporary or output has no register in the table.
    virtual RETVAL AddProlog(CGen4LIRInstructionList* list);
    // The last LIR of the main function (...Epilog.cpp): the header, the outputs staged in
    // S(i, 0), the URB writes, the last ending the thread. 2 when there is nothing to write,
    // and (before anything is emitted) when a declared output has no staging register.
    virtual RETVAL AddEpilog(CGen4LIRInstructionList* list);
    // The URB entry header from the shader's position, point-size and distance outputs
    // (...Header.cpp).
    virtual RETVAL CreateVertexHeader(CGen4LIRInstructionList* list);
    // Channel c of register `reg` of `file` as the point width into header dword 3; clamped to
    // the point-width constants' range only when the kernel program supplies them (the key's
    // default-depth-override or clamp-point-width bit).
    virtual RETVAL PointSizeVertexHeader(CGen4LIRInstructionList* list, SHADER_REGISTER_FILE file,
                                         unsigned int reg, SHADER_CHANNEL c);
    // One header bit per clip or cull distance component that is not >= 0.
    virtual RETVAL ClipCullDistanceVertexHeader(CGen4LIRInstructionList* list);
    // The delivered header's z := the default depth x its w (1/w) (...Prolog.cpp).
    virtual RETVAL DefaultDepthNull(CGen4LIRInstructionList* list);
    // The z of register `reg` of `file` := the default depth (...Prolog.cpp).
    virtual RETVAL DefaultDepth(CGen4LIRInstructionList* list, SHADER_REGISTER_FILE file,
                                unsigned int reg);
    // The header's position in normalised device coordinates (or as it is in screen space),
    // in the form the workaround table chooses.
    virtual RETVAL PositionVertexHeader(CGen4LIRInstructionList* list, SHADER_REGISTER_FILE file,
                                        unsigned int reg);
    // Input (file 2) or output (file 3) register `reg` into S(s, 0) (...Prolog.cpp): a copy,
    // or a scratch read for an indexed output. 2 with nothing emitted for another file or a
    // staging row the table does not hold (it would name the thread header).
    virtual RETVAL LoadRegister(CGen4LIRInstructionList* list, SHADER_REGISTER_FILE file,
                                unsigned int reg, unsigned int s);
    // D(d, 0) into input (file 2) or output (file 3) register `reg`, and into its scratch copy
    // when it is indexed (...Prolog.cpp). 2 with nothing emitted for another file or a
    // register the table does not hold.
    virtual RETVAL StoreRegister(CGen4LIRInstructionList* list, unsigned int d,
                                 SHADER_REGISTER_FILE file, unsigned int reg);
    // The 4D position register: cleared (initialise) or the position from S(0, 0). 1 with
    // nothing emitted in this class.
    virtual RETVAL SetVUEHeader4DNDCSpacePosition(CGen4LIRInstructionList* list, bool initialise);
    // The 4D position register as the message's data sources `index` and index + 1, index
    // advanced by 2. Nothing in this class.
    virtual void Copy4DNDCSpacePosition(CGen4VSWriteURBInstruction* message, unsigned int& index);
    // The registers the 4D position adds to the entry (2), added to count. Nothing in this
    // class.
    virtual void UpdateNumWritesWith4DNDCSpacePosition(unsigned int& count);

    // The data-register limit of one URB write: 9 under the workaround, else 14.
    unsigned int URBWriteLimit() const;
    // Whether the workaround table has the bit (false without a table).
    bool WaBit(unsigned int byte, unsigned char mask) const;

protected:
    // Stores the shader, the key and the table; no channel-parallel decomposer, no current
    // function, the label counter at 0, everything else empty or 0.
    CGen4VertexShaderDecomposer(const void* globalData, PLATFORM platform,
                                unsigned int executionSize, const CVertexShader* shader,
                                const SGen4VertexShaderKernelProgramCacheKey* key,
                                const CGen4VertexShaderSymbolTable* symbolTable);
    // Deletes the channel-parallel decomposer (if Delete has not already).
    ~CGen4VertexShaderDecomposer() override;

    // One channel-parallel instruction of the decomposer's platform and execution size, its
    // operands set by `fill`, appended: the creation's or the append's result.
    template <class Fill>
    RETVAL EmitALU(CGen4LIRInstructionList* list, unsigned int opcode, bool predicated,
                   Fill&& fill);
    template <class Fill>
    RETVAL EmitCompare(CGen4LIRInstructionList* list, unsigned int opcode, Fill&& fill);
    template <class Fill>
    RETVAL EmitData(CGen4LIRInstructionList* list, unsigned int opcode, Fill&& fill);
    // COPYREG destination <- source.
    RETVAL Copy(CGen4LIRInstructionList* list, unsigned int destination, unsigned int source);
    // REPLICATEVECTOR S(1, 0) <- PointWidthConstants.
    RETVAL ReplicatePointWidthConstants(CGen4LIRInstructionList* list);
    // One URB write of n data registers, its sources set by `fill`, at `offset`.
    template <class Fill>
    RETVAL EmitURBWrite(CGen4LIRInstructionList* list, unsigned int n, unsigned int offset,
                        bool last, Fill&& fill);

    // The owned channel-parallel decomposer (one reference); null until Initialize.
    CGen4ChannelParallelShaderDecomposer* m_pChannelParallelDecomposer = nullptr;

private:
    const CVertexShader* m_pVertexShader;
    const SGen4VertexShaderKernelProgramCacheKey* m_pKey;
    const CGen4VertexShaderSymbolTable* m_pVertexSymbolTable;
    CShaderFunction* m_pCurrentFunction = nullptr;
    CGen4StageLabels m_Labels{0};
    unsigned int m_TemporaryScratchWrites = 0;
    unsigned int m_OutputScratchWrites = 0;
    unsigned int m_SpillFillScratchReadWrites = 0;
    unsigned int m_MaxIfDepth = 0;
    unsigned int m_MaxLoopDepth = 0;
};

// Render-core family 3.
class CGen4_0VertexShaderDecomposer : public CGen4VertexShaderDecomposer
{
public:
    CGen4_0VertexShaderDecomposer(const void* globalData, PLATFORM platform,
                                  unsigned int executionSize, const CVertexShader* shader,
                                  const SGen4VertexShaderKernelProgramCacheKey* key,
                                  const CGen4VertexShaderSymbolTable* symbolTable)
        : CGen4VertexShaderDecomposer(globalData, platform, executionSize, shader, key, symbolTable)
    {
    }
    RETVAL Initialize() override;

protected:
    ~CGen4_0VertexShaderDecomposer() override = default;
};

// Render-core families 4 and 6.
class CGen4_5VertexShaderDecomposer : public CGen4VertexShaderDecomposer
{
public:
    CGen4_5VertexShaderDecomposer(const void* globalData, PLATFORM platform,
                                  unsigned int executionSize, const CVertexShader* shader,
                                  const SGen4VertexShaderKernelProgramCacheKey* key,
                                  const CGen4VertexShaderSymbolTable* symbolTable)
        : CGen4VertexShaderDecomposer(globalData, platform, executionSize, shader, key, symbolTable)
    {
    }
    RETVAL Initialize() override;

protected:
    ~CGen4_5VertexShaderDecomposer() override = default;
};

// Render-core family 7: the URB entry header also holds the 4D position, twice, after the two
// header registers (...Header.cpp, ...Epilog.cpp).
class CGen5_75VertexShaderDecomposer : public CGen4VertexShaderDecomposer
{
public:
    CGen5_75VertexShaderDecomposer(const void* globalData, PLATFORM platform,
                                   unsigned int executionSize, const CVertexShader* shader,
                                   const SGen4VertexShaderKernelProgramCacheKey* key,
                                   const CGen4VertexShaderSymbolTable* symbolTable)
        : CGen4VertexShaderDecomposer(globalData, platform, executionSize, shader, key, symbolTable)
    {
    }
    RETVAL Initialize() override;
    // The 4D register cleared first, then the header of the base class.
    RETVAL CreateVertexHeader(CGen4LIRInstructionList* list) override;
    // MOVI 4D <- 0 (initialise) or COPYREG 4D <- S(0, 0).
    RETVAL SetVUEHeader4DNDCSpacePosition(CGen4LIRInstructionList* list, bool initialise) override;
    void Copy4DNDCSpacePosition(CGen4VSWriteURBInstruction* message, unsigned int& index) override;
    void UpdateNumWritesWith4DNDCSpacePosition(unsigned int& count) override;

protected:
    ~CGen5_75VertexShaderDecomposer() override = default;
};
} // namespace GHAL3D
