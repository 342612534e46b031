// CGen4GeometryShaderDecomposer.h: GHAL3D::CGen4GeometryShaderDecomposer, the stage decomposer
// that turns one geometry shader of the shader IR into the LIR of one geometry kernel, and its
// render-core family classes GHAL3D::CGen4_0GeometryShaderDecomposer (family 3),
// GHAL3D::CGen4_5GeometryShaderDecomposer (families 4 and 6) and
// GHAL3D::CGen5_75GeometryShaderDecomposer (family 7, derived from the geometry class itself).
//
// The geometry kernel program creates one object per compile (execution size 4: every value is
// one four-channel register of one vertex), hands it to the kernel function list and deletes
// it when the compile ends. The object owns a channel-parallel decomposer, created by
// Initialize with this object as its owner, to which it hands every IR instruction that is not
// an emit or a cut; it answers the stage questions that decomposer forwards (labels, scratch
// counters, resource types, indexed outputs, the current function) and adds what only the
// geometry stage has.
//
// Families 3 to 6 write each output vertex to the URB when it is emitted, so Decompose reads
// ahead from every emit and cut, with a mirror of the flow-control nesting, to tell the emit
// whether the primitive ends after this vertex (cut follows) or continues (emit follows), and
// sets the pending-check and deferred-completion flags where flow control lies in between.
// Family 7 buffers its vertices and routes emits and cuts without looking ahead.
//
// A geometry kernel's main function is laid out as prolog, the function's instructions,
// epilog; a payload pass-through kernel replaces the instructions and the epilog by the
// copy-shader sequence, which passes the payload on as one vertex.
//
// Files by role: the object, its life cycle, the stage questions and the register staging
// (this class's .cpp); the function layout, the look-ahead, the flow-control mirror and the
// static primitive count (...Function.cpp); the output vertex header and the primitive ID
// (...Header.cpp). The emit and cut, the URB writes, the prolog and epilog, stream output, the
// streamed-vertex-buffer indices, the statistics and the family-7 buffering answer 2 and
// emit nothing in this class until their own files land beside these.
#pragma once

#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4StageLabels.h"
#include "tSTD/CBitSet.h"
#include "tSTD/CHashTable.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
class CGen4ChannelParallelShaderDecomposer;
class CGen4GeometryShaderSymbolTable;
class CGeometryShader;
class CStreamOutput;
struct SGen4GeometryShaderKernelProgramCacheKey;
struct SGen6GeometryShaderKernelProgramCacheKey;

class CGen4GeometryShaderDecomposer : public CGen4ShaderDecomposer
{
public:
    typedef tSTD::CStack<unsigned int, CAllocator> CLabelStack;

    static constexpr unsigned int kMaxClipCullRegisters = 2;

    // URB-write flags.
    static constexpr unsigned int kUrbComplete = 0x1;
    static constexpr unsigned int kUrbUsed = 0x2;
    static constexpr unsigned int kUrbAllocate = 0x4;
    static constexpr unsigned int kUrbEndOfThread = 0x8;
    // Primitive-info word: PrimEnd, PrimStart, the hardware primitive type in bits 2 to 6.
    static constexpr unsigned int kPrimEnd = 0x1;
    static constexpr unsigned int kPrimStart = 0x2;
    static constexpr unsigned int kPrimitiveTypeShift = 2;
    static constexpr unsigned int kPrimitiveInfoMask = 0x7F;

    // Work-around bytes and bits of the vertex header's position forms.
    static constexpr unsigned int kPositionWaByte = 17;
    static constexpr unsigned char kNegativeWClipFlagWaMask = 0x08; // form C
    static constexpr unsigned char kNegativeWZeroWaMask = 0x10;     // form B
    static constexpr unsigned int kPositionAddWaByte = 18;
    static constexpr unsigned char kPositionAddWaMask = 0x04;

    // The live flow-control mirror (families 3 to 6) and the copy taken at the last emit or
    // cut (which keeps no else-seen).
    struct SFlowState
    {
        unsigned int ifDepth = 0;
        unsigned int loopDepth = 0;
        bool breakSeen = false;
        bool continueSeen = false;
        bool callSeen = false;
        bool inSubroutine = false;
        bool elseSeen = false;
    };

    // The class of the render-core family (the third platform word): 3 the 4.0 class, 4 and 6
    // the 4.5 class, 7 the 5.75 class; any other family gives 2 with out null. 8 (out null)
    // when the object cannot be allocated. Initialize(executionSize) runs with out holding the
    // object; when it fails the object (its channel-parallel decomposer with it) is released
    // and its result returned with out null. Shader, stream output, key and table stay the
    // kernel program's.
    static RETVAL Create(const void* globalData, PLATFORM platform, unsigned int executionSize,
                         const CGeometryShader* shader, const CStreamOutput* streamOutput,
                         const SGen4GeometryShaderKernelProgramCacheKey* key,
                         const CGen4GeometryShaderSymbolTable* symbolTable, bool payloadPassThrough,
                         bool getupFromGeometryShader, CGen4GeometryShaderDecomposer*& out);
    // The newer families' key: 2 with out null, nothing allocated.
    static RETVAL Create(const void* globalData, PLATFORM platform, unsigned int executionSize,
                         const CGeometryShader* shader, const CStreamOutput* streamOutput,
                         const SGen6GeometryShaderKernelProgramCacheKey* key,
                         const CGen4GeometryShaderSymbolTable* symbolTable, bool payloadPassThrough,
                         bool getupFromGeometryShader, bool third,
                         CGen4GeometryShaderDecomposer*& out);
    // Drops one reference (destroying the object, and its channel-parallel decomposer, at the
    // last) and nulls the pointer; nothing for null.
    static void Delete(CGen4GeometryShaderDecomposer*& decomposer) { DeleteObject(decomposer); }

    // ----- what the object holds -----
    const CGeometryShader* GeometryShader() const { return m_pGeometryShader; }
    const CStreamOutput* GetStreamOutput() const { return m_pStreamOutput; }
    const SGen4GeometryShaderKernelProgramCacheKey* Key() const { return m_pKey; }
    const CGen4GeometryShaderSymbolTable* GeometrySymbolTable() const
    {
        return m_pGeometrySymbolTable;
    }
    CGen4ChannelParallelShaderDecomposer* ChannelParallelDecomposer() const
    {
        return m_pChannelParallelDecomposer;
    }
    const CShaderFunction* CurrentFunction() const { return m_pCurrentFunction; }
    unsigned int GetUrbWriteFlags() const { return m_UrbWriteFlags; }
    // The flags the next URB write's final message carries (bits 0-3).
    void SetUrbWriteFlags(unsigned int flags) { m_UrbWriteFlags = flags & 0xFu; }
    unsigned int GetPrimitiveInfo() const { return m_PrimitiveInfo; }
    unsigned int GetVerticesPerPrimitive() const { return m_VerticesPerPrimitive; }
    unsigned int GetNumPrimitives() const { return m_NumPrimitives; }
    unsigned int GetEmittedVertexCount() const { return m_EmittedVertexCount; }
    unsigned int GetStripVertexCount() const { return m_StripVertexCount; }
    bool HasFlowControl() const { return m_HasFlowControl; }
    bool GetPendingCheck() const { return m_PendingCheck; }
    bool GetDeferredCompletion() const { return m_DeferredCompletion; }
    bool GetRasterizationEnable() const { return m_RasterizationEnable; }
    bool GetPrimitiveIdWorkaround() const { return m_PrimitiveIdWorkaround; }
    bool GetPassThroughPrimitiveId() const { return m_PassThroughPrimitiveId; }
    bool GetPayloadPassThrough() const { return m_PayloadPassThrough; }
    bool GetGetupFromGeometryShader() const { return m_GetupFromGeometryShader; }
    const SFlowState& LiveFlowState() const { return m_Live; }
    const SFlowState& SavedFlowState() const { return m_Saved; }
    // The clip and cull distance outputs CreateVertexHeader recorded.
    unsigned int GetNumClipCullRegisters() const { return m_NumClipCull; }
    unsigned int GetClipCullRegister(unsigned int i) const
    {
        return i < kMaxClipCullRegisters ? m_ClipCullRegister[i] : 0;
    }
    unsigned int GetClipCullMask(unsigned int i) const
    {
        return i < kMaxClipCullRegisters ? m_ClipCullMask[i] : 0;
    }

    // ----- stage questions from the shader's declarations -----
    unsigned int GetShaderResourceType(unsigned int resource) const override;
    bool IsOutputRegisterIndexed(unsigned int reg) const override;
    // With functions, whether the current one is the shader's first; without, whether no
    // function is current.
    bool DecomposingMainFunction() const override;
    // The current function's number; 0 with none.
    unsigned int CurrentShaderFunctionNumber() const override;
    unsigned int GetMaxInputAttribute() const override;

    // ----- labels: one counter from 0 for loop and function labels, no cap -----
    // Three new labels (loop l, continue l + 1, break l + 2): 1; 8 (nothing pushed, the
    // counter advanced) without memory.
    RETVAL PushLoopLabels() override;
    // 1; 2 with no loop open.
    RETVAL PopLoopLabels() override;
    // The function's label, a new one the first time: 1; 8 when the table cannot take it (the
    // number is used up all the same).
    RETVAL GetFunctionLabel(unsigned int function, unsigned int& label) override;
    unsigned int GetLoopLabel() const override;
    unsigned int GetContinueLabel() const override;
    unsigned int GetBreakLabel() const override;

    // ----- scratch counters; the depth maxima stay 0 (the kernel program reads neither) -----
    unsigned int GetNumTemporaryScratchSpaceWrites() const override;
    unsigned int GetNumOutputScratchSpaceWrites() const override;
    unsigned int GetNumSpillFillScratchSpaceReadWrites() const override;
    void AddTemporaryScratchSpaceWrite() override;
    void AddOutputScratchSpaceWrite() override;
    void AddSpillFillScratchSpaceReadWrite() override;
    void TrackMaxIfDepth(unsigned int depth) override;
    void TrackMaxLoopDepth(unsigned int depth) override;

    // ----- the function layout (...Function.cpp) -----
    // Lays out one function: it becomes the current function; for the main function the
    // has-flow-control decision, the static primitive count (getup mode; its failure ends
    // here), the prolog; then the body (every instruction through Decompose, none when the
    // maximum vertex count is 0 or below the vertices per primitive) or, in the pass-through
    // kernel's main function, the copy-shader sequence; the epilog (main function, no
    // pass-through, not already emitted); finally every LIR instruction of the list gets its
    // unwritten destinations as sources, its payload-header optimisation and its intermediate
    // destinations. The first failure, else 1.
    RETVAL DecomposeFunction(CShaderFunction* function, CGen4LIRInstructionList* list) override;
    // Passed to the channel-parallel decomposer unchanged (2 without one).
    RETVAL InsertRegSpill(const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
                          CInstructionOrder::CIterator& position, CInstructionOrder& order,
                          unsigned int firstRegister, unsigned int registerCount,
                          unsigned int scratchLocation, bool divergent = false) override;
    RETVAL InsertRegFill(const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
                         CInstructionOrder::CIterator& position, CInstructionOrder& order,
                         unsigned int firstRegister, unsigned int registerCount,
                         unsigned int scratchLocation, bool unused) override;
    using CGen4ShaderDecomposer::Initialize;
    // Instruction `index` of the list: an emit or cut to the stage's handlers with the flags
    // of the look-ahead, anything else to the channel-parallel decomposer (followed by the
    // flow-control mirror). 2 for an index at or past the end of the list (nothing read), or
    // without a channel-parallel decomposer; a failed read of this or of a later instruction
    // the look-ahead scans is returned. After a cut or emit-then-cut the strip count is 0.
    RETVAL Decompose(unsigned int index, CShaderInstructionList* instructions,
                     CGen4LIRInstructionList* list) override;

    // ----- the added operations, in virtual-table order -----
    // 0xFFFFFFFF (no post-increment) on families 3 to 6.
    virtual unsigned int GetSVBIPostIncrementStepValue() const;
    // The base's Initialize, the channel-parallel decomposer with this object as owner, the
    // URB-write flags (complete, used, allocate), the primitive-info word (PrimStart, the
    // output topology's type, PrimEnd for points), the vertices per primitive, the key's
    // flags, the flow-control state cleared and has-flow-control set for a shader of several
    // functions. 2 for an output topology outside the table (the channel-parallel decomposer
    // stays and goes with the object); the first failure otherwise. The argument is not used.
    virtual RETVAL Initialize(unsigned int executionSize);
    virtual RETVAL AddEpilog(CGen4LIRInstructionList* list);
    virtual RETVAL AddProlog(CGen4LIRInstructionList* list);
    // The header registers of the vertex being emitted (...Header.cpp): with an application
    // shader the render-target array index (clamped to 0..2047), the viewport index, the clip
    // flags of up to two clip/cull distance registers (2 for a third), the position's x, y, z
    // times 1/w and 1/w in one of three forms by the work-around table, then the family-7
    // position copy; without one (the key's geometry-shader handle 0 or 0xFFFFFFFF) the header
    // of input vertex e - 1 for the e-th emitted vertex. The first failure.
    virtual RETVAL CreateVertexHeader(CGen4LIRInstructionList* list, unsigned int position);
    virtual RETVAL DecomposeCutInstruction(const CShaderInstruction& instruction,
                                           CGen4LIRInstructionList* list);
    // cutFollows: the primitive ends after this vertex; emitFollows: the next vertex continues
    // the strip.
    virtual RETVAL DecomposeEmitInstruction(bool cutFollows, bool emitFollows,
                                            const CShaderInstruction& instruction,
                                            CGen4LIRInstructionList* list);
    // Whether an emit or cut of the list lies under flow control (an if, loop, subroutine, or
    // after a call, break or continue): false at once for a shader without flow control.
    virtual bool DetermineHasFlowControl(CShaderInstructionList* instructions);
    // The flow-control mirror's step for one instruction: depths up and down (never below 0)
    // and the seen flags; changes only its arguments.
    virtual void FlowControlDecode(const CShaderInstruction& instruction, unsigned int& ifDepth,
                                   unsigned int& loopDepth, bool& breakSeen, bool& callSeen,
                                   bool& continueSeen, bool& inSubroutine, bool& elseSeen) const;
    virtual RETVAL OutputClipCullDistance(CGen4LIRInstructionList* list);
    virtual RETVAL OutputRenderTargetArrayIndex(unsigned int reg, unsigned int channel,
                                                CGen4LIRInstructionList* list);
    virtual RETVAL ReadStatistics(CGen4LIRInstructionList* list);
    virtual RETVAL ReadSVBI(CGen4LIRInstructionList* list);
    virtual RETVAL StreamOutput(CGen4LIRInstructionList* list);
    virtual RETVAL StreamOutputBufferWrite(unsigned int vertex, unsigned int buffer, bool a, bool b,
                                           bool c, CGen4LIRInstructionList* list);
    virtual RETVAL UrbWrite(bool last, CGen4LIRInstructionList* list);
    virtual RETVAL WriteSVBI(bool last, CGen4LIRInstructionList* list);
    // Families 3 to 6: nothing, 1.
    virtual RETVAL Initialize4DNDCSpacePosition(CGen4LIRInstructionList* list);
    virtual RETVAL Copy4DNDCSpacePosition(CGen4LIRInstructionList* list);
    virtual RETVAL Copy4DNDCSpacePosition(CGen4LIRInstructionList* list, unsigned int position);
    // Writes the primitive-info word into the vertex's URB entry (a slot of its own here, so
    // that the layout tests can see it).
    virtual RETVAL WriteUrbPrimitiveInfo(CGen4LIRInstructionList* list);

    // ----- non-virtual members -----
    // Stages IR register `index` of `file` (2 input, 3 output) in S(k, ...): one copy, or for
    // an indexed output the join, scratch read and split of its scratch copy. 2 for another
    // file, and for a staging slot k the table does not hold (at or past its scratch-source
    // count: every accessor would name register 0, the message header); the first failing
    // creation or append otherwise.
    RETVAL LoadRegister(CGen4LIRInstructionList* list, SHADER_REGISTER_FILE file,
                        unsigned int index, unsigned int k);
    // The primitive count of a static list: a strip one per vertex from the V-th on, a list
    // one per complete group of V between cuts. 2 (count 0) for an emit or cut inside an if,
    // loop or switch and for constructs left open; a failed read ends the scan with its
    // result; 8 when the construct stack cannot grow.
    RETVAL CalculateNumPrimitives(CShaderInstructionList* instructions);
    // The copy-shader sequence: stream-output write of the payload vertex, primitive-info word
    // PrimStart | PrimEnd | points, its URB write, URB flags complete | used | end of thread,
    // the URB write. The list argument is not used.
    RETVAL CreateCopyShader(CShaderInstructionList* instructions, CGen4LIRInstructionList* list);
    RETVAL OutputViewportArrayIndex(unsigned int reg, unsigned int channel,
                                    CGen4LIRInstructionList* list);
    // InverseW() (and its next register) <- 1 / w of the position.
    RETVAL InverseW(CGen4LIRInstructionList* list, unsigned int position);
    // PrimitiveId() from the input vertices by the input primitive; 2 above 4.
    RETVAL OutputPrimitiveID(CGen4LIRInstructionList* list);
    // The primitive ID + 1 into the primitive-ID buffer (the line-strip-adjacency work-around):
    // 2 with nothing emitted when that work-around is off.
    RETVAL WritePrimitiveID(bool write, CGen4LIRInstructionList* list);

    // ----- URB writes and primitive info (...Urb.cpp) -----
    // The run-time primitive-info word in Control().x: the type code into bits 2-6, PrimStart
    // (bit 1) and PrimEnd (bit 0) set or cleared; Control().w set to 1 (no written vertex
    // awaits completion) or 0. The first failure.
    RETVAL SetPrimType(unsigned int type, CGen4LIRInstructionList* list);
    RETVAL SetPrimStart(bool set, CGen4LIRInstructionList* list);
    RETVAL SetPrimEnd(bool set, CGen4LIRInstructionList* list);
    RETVAL SetUrbWriteComplete(bool value, CGen4LIRInstructionList* list);
    // Whether a URB write of this decomposition has already ended the thread at compile time.
    bool GetThreadEnded() const { return m_ThreadEnded; }

    // ----- the emit and cut (...Emit.cpp) -----
    // Whether the emit has already laid down the epilog (family 7, at the maximum count).
    bool GetEpilogEmitted() const { return m_EpilogEmitted; }
    // The first declared output whose four channels are the position, with found set; 0 with
    // found clear when there is none.
    unsigned int PositionOutput(bool& found) const;

    // ----- stream output, the streamed-vertex-buffer indices and the statistics
    // (...StreamOutput.cpp) -----
    // The declarations' output registers moved into the newest buffered vertex of the strip
    // (the older ones moving one place down), each register staged once: 2 without a stream
    // output or for a register the buffered-vertex table does not hold; the first failure.
    RETVAL StoreVertexData(CGen4LIRInstructionList* list);
    // The 64-bit count of complete primitives in the statistics pair's second register
    // (channels x, y): nothing without a geometry shader, or without flow control before the
    // strip holds a primitive.
    RETVAL IncrementPrimitiveCount(CGen4LIRInstructionList* list);
    // The statistics pair written back through the statistics surface (a response pair in
    // D(0, 0), D(0, 1) when asked).
    RETVAL WriteStatistics(bool withResponse, CGen4LIRInstructionList* list);
    // The stream-output entries that name an output register.
    unsigned int GetWrittenEntryCount() const;

protected:
    // The vertex write of both forms: data from the buffered vertex by output register, or
    // (compacted, family 7) by the register's place among the declared outputs. 2 for a
    // written-entry count that is neither 0 nor GetWrittenEntryCount().
    RETVAL StreamOutputVertexWrite(bool compacted, unsigned int vertex,
                                   unsigned int writtenEntryCount, bool flag1, bool flag2,
                                   bool flag3, CGen4LIRInstructionList* list);
    unsigned int StreamOutputDataPosition(unsigned int reg, bool compacted) const;
    // One primitive's room check, writes and counters: with `counters` the statistics (families
    // 3 to 6), else NumSOPrimsWritten() (family 7); the first vertex write carries firstFlags as
    // its first two flags, the later ones laterFlags, every one flag3.
    RETVAL StreamOutputPrimitive(bool counters, bool firstFlags, bool laterFlags, bool flag3,
                                 CGen4LIRInstructionList* list);
    // The index messages of every declared buffer: the reads into the index pairs, the writes
    // from them (with the header pair joined around each write when asked).
    RETVAL ReadSVBIMessages(CGen4LIRInstructionList* list);
    RETVAL WriteSVBIMessages(bool withResponse, bool joinHeader, bool perThread,
                             CGen4LIRInstructionList* list);

protected:
    // Stores the shader, stream output, key, table and the two flags; no channel-parallel
    // decomposer, no current function, the label counter at 0, everything else empty or 0.
    CGen4GeometryShaderDecomposer(const void* globalData, PLATFORM platform,
                                  unsigned int executionSize, const CGeometryShader* shader,
                                  const CStreamOutput* streamOutput,
                                  const SGen4GeometryShaderKernelProgramCacheKey* key,
                                  const CGen4GeometryShaderSymbolTable* symbolTable,
                                  bool payloadPassThrough, bool getupFromGeometryShader);
    // Releases the channel-parallel decomposer, then the table and stacks.
    ~CGen4GeometryShaderDecomposer() override;

    // The shared finish of Create: out holds the object while Initialize runs.
    static RETVAL CompleteGeometryCreate(CGen4GeometryShaderDecomposer* object,
                                         unsigned int executionSize,
                                         CGen4GeometryShaderDecomposer*& out);
    static bool IsEmitOrCut(unsigned int opcode) { return opcode >= 134 && opcode <= 136; }
    static bool IsStripTopology(unsigned int topology) { return topology == 4 || topology == 12; }
    // The geometry shader's output topology and maximum output vertex count (0 without one).
    unsigned int OutputTopology() const;
    unsigned int MaxOutputVertexCount() const;

    // One instruction of a common opcode appended to the list (creation helpers of the header
    // file's sequences).
    RETVAL AppendCopy(unsigned int destination, unsigned int source, CGen4LIRInstructionList* list);
    RETVAL AppendJoin(unsigned int first, unsigned int parts, unsigned int executionSize,
                      CGen4LIRInstructionList* list);
    RETVAL AppendSplit(unsigned int first, unsigned int parts, unsigned int executionSize,
                       CGen4LIRInstructionList* list);
    // The emit's stream-output step: every distinct streamed register staged, the buffered
    // vertices moved down, the staged ones stored as the newest, then StreamOutput. 2 for a
    // register past the buffered table.
    RETVAL BufferStreamOutputVertex(CGen4LIRInstructionList* list);
    // The emit's run-time end of thread (has-flow-control): once Control().y reaches the
    // maximum count, PrimEnd, the primitive info and the header-only write that ends the
    // thread. The URB-write flags of before are restored whatever the result.
    RETVAL RunTimeEndOfThread(CGen4LIRInstructionList* list);

    // ----- state the emit, cut, URB and buffering work shares -----
    CGen4ChannelParallelShaderDecomposer* m_pChannelParallelDecomposer = nullptr;
    unsigned int m_UrbWriteFlags = 0;
    unsigned int m_PrimitiveInfo = 0;
    SFlowState m_Live;
    SFlowState m_Saved;
    bool m_HasFlowControl = false;
    bool m_PendingCheck = false;
    bool m_DeferredCompletion = false;
    bool m_RasterizationEnable = false;
    bool m_PrimitiveIdWorkaround = false;
    bool m_PassThroughPrimitiveId = false;
    unsigned int m_EmittedVertexCount = 0;
    unsigned int m_UrbVertexCursor = 0;
    unsigned int m_UrbHeaderCursor = 0;
    unsigned int m_VerticesPerPrimitive = 0;
    unsigned int m_StripVertexCount = 0;
    unsigned int m_NumPrimitives = 0;
    unsigned int m_NumClipCull = 0;
    unsigned int m_ClipCullRegister[kMaxClipCullRegisters] = {};
    unsigned int m_ClipCullMask[kMaxClipCullRegisters] = {};
    bool m_EpilogEmitted = false;
    // Set by the URB write whose final message ends the thread (the emit's last-vertex form),
    // read by the epilog, which otherwise ends the thread itself.
    bool m_ThreadEnded = false;

private:
    // The look-ahead of Decompose from the emit or cut at `index` (families 3 to 6).
    RETVAL DecomposeEmitOrCut(unsigned int index, const CShaderInstruction& instruction,
                              CShaderInstructionList* instructions, CGen4LIRInstructionList* list);
    // The position part of CreateVertexHeader in the form the work-around table picks.
    RETVAL VertexHeaderPosition(CGen4LIRInstructionList* list);
    // PrimitiveId() <- the greater of registers a and b.
    RETVAL GreaterPrimitiveId(unsigned int a, unsigned int b, CGen4LIRInstructionList* list);

    const CGeometryShader* m_pGeometryShader;
    const CStreamOutput* m_pStreamOutput;
    const SGen4GeometryShaderKernelProgramCacheKey* m_pKey;
    const CGen4GeometryShaderSymbolTable* m_pGeometrySymbolTable;
    CShaderFunction* m_pCurrentFunction = nullptr;
    CGen4StageLabels m_Labels{0};
    unsigned int m_TemporaryScratchWrites = 0;
    unsigned int m_OutputScratchWrites = 0;
    unsigned int m_SpillFillScratchReadWrites = 0;
    bool m_PayloadPassThrough;
    bool m_GetupFromGeometryShader;
};

// Render-core family 3.
class CGen4_0GeometryShaderDecomposer : public CGen4GeometryShaderDecomposer
{
public:
    using CGen4GeometryShaderDecomposer::CGen4GeometryShaderDecomposer;
    using CGen4GeometryShaderDecomposer::Initialize;
    RETVAL Initialize(unsigned int executionSize) override;

protected:
    ~CGen4_0GeometryShaderDecomposer() override = default;
};

// Render-core families 4 and 6: the thread payload may carry the streamed-vertex-buffer
// indices.
class CGen4_5GeometryShaderDecomposer : public CGen4GeometryShaderDecomposer
{
public:
    CGen4_5GeometryShaderDecomposer(const void* globalData, PLATFORM platform,
                                    unsigned int executionSize, const CGeometryShader* shader,
                                    const CStreamOutput* streamOutput,
                                    const SGen4GeometryShaderKernelProgramCacheKey* key,
                                    const CGen4GeometryShaderSymbolTable* symbolTable,
                                    bool payloadPassThrough, bool getupFromGeometryShader);
    using CGen4GeometryShaderDecomposer::Initialize;
    RETVAL Initialize(unsigned int executionSize) override;
    RETVAL ReadSVBI(CGen4LIRInstructionList* list) override;
    RETVAL StreamOutput(CGen4LIRInstructionList* list) override;

    // Whether the payload the geometry unit delivers carries the indices (the same rule by
    // which the kernel program asks for them).
    bool GetSVBIPayloadEnable() const { return m_SVBIPayloadEnable; }

protected:
    ~CGen4_5GeometryShaderDecomposer() override = default;

private:
    bool m_SVBIPayloadEnable = false;
};

// Render-core family 7: output vertices are buffered and written at the end.
class CGen5_75GeometryShaderDecomposer : public CGen4GeometryShaderDecomposer
{
public:
    using CGen4GeometryShaderDecomposer::CGen4GeometryShaderDecomposer;

    // The emit and cut without look-ahead: an emit (false, false), an emit-then-cut (true,
    // false) and a cut; anything else to the channel-parallel decomposer. 2 for an index past
    // the list. The strip count is 0 after a cut or emit-then-cut.
    RETVAL Decompose(unsigned int index, CShaderInstructionList* instructions,
                     CGen4LIRInstructionList* list) override;
    using CGen4GeometryShaderDecomposer::Initialize;
    // The geometry Initialize, then, whatever its result, the static cut set resized to the
    // maximum output vertex count and the family-7 counters reset; the geometry result, or 8
    // when the cut set cannot be resized.
    RETVAL Initialize(unsigned int executionSize) override;
    RETVAL AddEpilog(CGen4LIRInstructionList* list) override;
    RETVAL AddProlog(CGen4LIRInstructionList* list) override;
    RETVAL DecomposeCutInstruction(const CShaderInstruction& instruction,
                                   CGen4LIRInstructionList* list) override;
    RETVAL DecomposeEmitInstruction(bool cutFollows, bool emitFollows,
                                    const CShaderInstruction& instruction,
                                    CGen4LIRInstructionList* list) override;
    RETVAL ReadStatistics(CGen4LIRInstructionList* list) override;
    RETVAL ReadSVBI(CGen4LIRInstructionList* list) override;
    RETVAL StreamOutput(CGen4LIRInstructionList* list) override;
    RETVAL StreamOutputBufferWrite(unsigned int vertex, unsigned int buffer, bool a, bool b, bool c,
                                   CGen4LIRInstructionList* list) override;
    RETVAL UrbWrite(bool last, CGen4LIRInstructionList* list) override;
    RETVAL WriteSVBI(bool last, CGen4LIRInstructionList* list) override;
    // VertexURBHeader4DCoordinates() <- 0.
    RETVAL Initialize4DNDCSpacePosition(CGen4LIRInstructionList* list) override;
    // VertexURBHeader4DCoordinates() <- the input vertex header's 4D row (third register).
    RETVAL Copy4DNDCSpacePosition(CGen4LIRInstructionList* list) override;
    // VertexURBHeader4DCoordinates() <- the position output.
    RETVAL Copy4DNDCSpacePosition(CGen4LIRInstructionList* list, unsigned int position) override;
    virtual RETVAL StoreOutputVertices(CGen4LIRInstructionList* list);
    virtual RETVAL FFSync(CGen4LIRInstructionList* list);
    virtual RETVAL SetNumSOPrimsWritten(CGen4LIRInstructionList* list);

    const tSTD::CBitSet<CAllocator>& StaticCutSet() const { return m_StaticCutSet; }
    bool UsesScratchBuffering() const { return m_ScratchBuffering; }
    unsigned int GetStaticPrimitiveCount() const { return m_StaticPrimitiveCount; }

    // ----- stream output and the indices (...StreamOutput.cpp) -----
    // Vertices per primitive times the static primitive count in the post-increment mode (the
    // vertices every thread adds to each buffer's index), else 0xFFFFFFFF.
    unsigned int GetSVBIPostIncrementStepValue() const override;
    // Set by the prolog: the unit advances the indices itself and the payload delivers them.
    bool GetSVBIPostIncrementMode() const { return m_SVBIPostIncrementMode; }
    void SetSVBIPostIncrementMode(bool on) { m_SVBIPostIncrementMode = on; }

protected:
    void SetStaticPrimitiveCount(unsigned int count) { m_StaticPrimitiveCount = count; }

private:
    bool m_SVBIPostIncrementMode = false;

public:
    // ----- thread synchronisation, vertex buffering and the epilog (...Sync.cpp,
    // ...Buffering.cpp, ...Epilog7.cpp) -----
    // Whether the shader addresses its vertex buffer at run time: the has-flow-control flag
    // the decomposer will set for it (more than one function, or an emit or cut under flow
    // control in its main function). The geometry kernel program lays the register buffer out
    // as consecutive registers, or in scratch, whenever this holds.
    static bool AddressesBufferedVerticesAtRunTime(const CGeometryShader* shader);
    // Set by FFSync when it did not allocate the URB handle; cleared at the end of the epilog.
    bool GetNoAllocation() const { return m_NoAllocation; }
    unsigned int GetVertexCursor() const { return m_VertexCursor; }
    unsigned int GetHeaderCursor() const { return m_HeaderCursor; }
    // The prolog's registers of buffering and run-time bookkeeping (AddProlog after the
    // geometry prolog): the run-time cut set, the bit positions and the primitive counter with
    // flow control, the stream-output counter, and the register buffer's slots and offsets
    // when the vertices are buffered in registers.
    RETVAL InitializeBufferingRegisters(CGen4LIRInstructionList* list);
    // The has-flow-control flag, the scratch flag, or a bound stream output.
    bool IsBufferingVerticesRequired() const;
    // Record `vertex` back into S(0), S(1), ... and, when buffering is required, the newest
    // column of the primitive window. In the run-time modes the vertex is OutputCounter().x.
    RETVAL ReadBufferedVertex(unsigned int vertex, CGen4LIRInstructionList* list);
    // The per-register steps of the four storage modes. A destination the table does not hold
    // (a slot, an S value or a window entry past its count, which would name register 0, the
    // message header) gives 2 with nothing appended; so does a static scratch store before the
    // first emit (no vertex to place).
    RETVAL StoreOutputVertexNCFGRFs(CGen4LIRInstructionList* list, unsigned int data);
    RETVAL StoreOutputVertexCFGRFs(CGen4LIRInstructionList* list, unsigned int data,
                                   unsigned int blockSize, unsigned int blockRegisterCount,
                                   unsigned int element);
    RETVAL ReadBufferedVertexCFGRFs(CGen4LIRInstructionList* list, unsigned int blockSize,
                                    unsigned int blockRegisterCount, unsigned int& index,
                                    unsigned int element);
    RETVAL StoreOutputVertexNCFScratchSpace(CGen4LIRInstructionList* list, unsigned int data,
                                            unsigned int& position);
    RETVAL StoreOutputVertexCFScratchSpace(CGen4LIRInstructionList* list, unsigned int data);
    RETVAL ReadBufferedVertexNCFScratchSpace(CGen4LIRInstructionList* list, unsigned int& offset,
                                             unsigned int& index);
    RETVAL ReadBufferedVertexCFScratchSpace(CGen4LIRInstructionList* list, unsigned int& index);
    // D(0,0) += 16.
    RETVAL UpdateOffset(CGen4LIRInstructionList* list);

protected:
    // Frees the cut set's storage, then the geometry part.
    ~CGen5_75GeometryShaderDecomposer() override;

private:
    // The family-7 epilog's walks and closing (...Epilog7.cpp).
    RETVAL StaticWalk(CGen4LIRInstructionList* list, bool& threadEnded);
    RETVAL RunTimeWalk(CGen4LIRInstructionList* list);
    RETVAL CloseEpilog(CGen4LIRInstructionList* list, bool threadEnded);
    // The register record and the window of ReadBufferedVertex (...Buffering.cpp).
    RETVAL ReadRecord(unsigned int vertex, CGen4LIRInstructionList* list);
    RETVAL ShiftWindow(CGen4LIRInstructionList* list);
    // One STOREOUTPUTDATA of `data` (store) or LOADOUTPUTDATA into `data` over the header
    // block (headers) or the vertex block at its offset register.
    RETVAL OutputData(CGen4LIRInstructionList* list, bool store, bool headers, unsigned int data,
                      unsigned int blockSize, unsigned int blockRegisterCount,
                      unsigned int element);
    // Output registers, the record stride and the staging of the declared outputs.
    unsigned int DeclaredOutputs() const;
    unsigned int RecordStride() const;

protected:
    tSTD::CBitSet<CAllocator> m_StaticCutSet;
    unsigned int m_StaticPrimitiveCount = 0;
    unsigned int m_VertexCursor = 0;
    unsigned int m_HeaderCursor = 0;
    bool m_ScratchBuffering = false;
    bool m_NoAllocation = false;
};
} // namespace GHAL3D
