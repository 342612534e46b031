// CGen4ShaderDecomposer.h: GHAL3D::CGen4ShaderDecomposer, the interface of every decomposer of
// the shader compiler: the objects that turn shader IR instructions into LIR instructions. The
// channel-parallel and channel-serial instruction decomposers and the vertex, geometry and
// pixel stage decomposers derive from it; the rest of the compiler sees only this interface:
// the LIR kernel functions ask it to decompose a shader function or an empty kernel, the
// register allocator's spill code asks it for spill and fill instructions, the pixel kernel
// program reads the deepest if and loop nesting, and the back end reads the execution size.
//
// The base holds what every decomposer shares (symbol table, global data, platform, execution
// size), gives every virtual operation a neutral default (queries answer 0, false or 7, the
// label, kill and spill operations answer 2 for "not supported here"), and translates the
// simple structured flow-control opcodes, which both instruction decomposers use unchanged.
// The label numbers it hands to LIR labels, flow-control and function instructions come from
// the label operations, which a stage decomposer keeps for the whole kernel.
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/allocator"
#include "GHAL3D/shader/SShaderToken.h"
#include "tSTD/CLinkedList.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CGen4LIRInstruction;
class CGen4LIRInstructionList;
class CGen4ShaderSymbolTable;
class CShaderFunction;
class CShaderInstruction;
class CShaderInstructionList;
struct SGen4LIRInstructionFlags;

// Alignment of a data-port message offset (0 block, 1 dword, ...).
enum DATA_PORT_MESSAGE_ALIGN : unsigned int;

class CGen4ShaderDecomposer : public tSTD::CObject<CAllocator>
{
public:
    typedef tSTD::CLinkedList<CGen4LIRInstruction*, CAllocator> CInstructionOrder;

    // Workaround byte and bit of the integer-source modifiers.
    static constexpr unsigned int kIntegerSourceWaByte = 19;
    static constexpr unsigned char kIntegerSourceWaMask = 0x02;

    // Stores the four fields; the symbol table and the global data stay the kernel program's.
    CGen4ShaderDecomposer(const void* globalData, PLATFORM platform, unsigned int executionSize,
                          const CGen4ShaderSymbolTable* symbolTable)
        : m_pSymbolTable(symbolTable), m_pGlobalData(globalData), m_Platform(platform),
          m_ExecutionSize(executionSize)
    {
    }
    ~CGen4ShaderDecomposer() override = default;

    template <class T> static void Delete(T*& decomposer) { DeleteObject(decomposer); }

    // ----- sampler and resource queries: false, 0 or 7 -----
    virtual bool GetSamplerColorSpaceConversionEnable(unsigned int sampler) const;
    virtual unsigned int GetSamplerColorSpaceConversionMode(unsigned int sampler) const;
    virtual bool GetSamplerChromaKeyEnable(unsigned int sampler) const;
    virtual unsigned int GetSamplerChromaKeyMode(unsigned int sampler) const;
    virtual bool GetForceSampleInstruction(unsigned int sampler) const;
    // The resource type of a declared resource; 0 when none is declared.
    virtual unsigned int GetShaderResourceType(unsigned int resource) const;
    virtual unsigned int GetShaderUAVType(unsigned int uav) const;
    virtual unsigned int GetShaderTGSMType(unsigned int tgsm) const;
    virtual unsigned int GetShaderResourceReturnType(unsigned int resource) const;
    virtual unsigned int GetShaderUAVReturnType(unsigned int uav) const;
    virtual unsigned int GetShaderTGSMReturnType(unsigned int tgsm) const;
    virtual unsigned int GetShaderResourceStride(unsigned int resource,
                                                 SHADER_REGISTER_FILE file) const;
    virtual unsigned int GetTGSMRegisterByteOffset(unsigned int tgsm) const;

    // ----- indexed registers: none -----
    virtual bool IsOutputRegisterIndexed(unsigned int reg) const;
    virtual bool IsInputRegisterIndexed(unsigned int reg) const;
    virtual unsigned int GetMaxIndexedInputRegisterNum() const;
    virtual unsigned int GetNumIndexedInputRegisters() const;
    virtual bool UsesScratchSpaceIndirectInputs() const;

    // ----- the function being decomposed: the main one, number 0 -----
    virtual bool DecomposingMainFunction() const;
    virtual unsigned int CurrentShaderFunctionNumber() const;

    // ----- labels: the operations answer 2, the label getters 0 -----
    // Opens a loop: three new labels become the current loop, continue and break labels.
    virtual RETVAL PushLoopLabels();
    virtual RETVAL PopLoopLabels();
    virtual RETVAL PushOneJIPLabel();
    virtual RETVAL PopOneJIPLabel();
    virtual RETVAL PushOneBreakLabel();
    virtual RETVAL PopOneBreakLabel();
    // The label of a shader function (a new one the first time it is asked for); label is
    // left untouched on failure.
    virtual RETVAL GetFunctionLabel(unsigned int function, unsigned int& label);
    virtual unsigned int GetLoopLabel() const;
    virtual unsigned int GetContinueLabel() const;
    virtual unsigned int GetBreakLabel() const;
    virtual unsigned int GetJIPLabel() const;
    virtual bool NoJIPLabel() const;
    // Whether flow control jumps by instruction pointer rather than structurally; false (no
    // decomposer overrides it).
    virtual bool UsesIPBasedFlowControl() const;

    // ----- scratch-write counters (part of the value-numbering key of scratch reads) -----
    virtual unsigned int GetNumTemporaryScratchSpaceWrites() const;
    virtual unsigned int GetNumOutputScratchSpaceWrites() const;
    virtual unsigned int GetNumSpillFillScratchSpaceReadWrites() const;
    virtual void AddTemporaryScratchSpaceWrite();
    virtual void AddOutputScratchSpaceWrite();
    virtual void AddSpillFillScratchSpaceReadWrite();

    // ----- nesting depths -----
    virtual unsigned int GetMaxIfDepth() const;
    virtual unsigned int GetMaxLoopDepth() const;
    virtual void TrackMaxIfDepth(unsigned int depth);
    virtual void TrackMaxLoopDepth(unsigned int depth);

    // Appends the LIR of one shader function to the list (a stage decomposer adds its prolog
    // and epilog): 1, nothing appended.
    virtual RETVAL DecomposeFunction(CShaderFunction* function, CGen4LIRInstructionList* list);
    // Appends the LIR of a kernel without a shader function: 1, nothing appended.
    virtual RETVAL DecomposeNull(CGen4LIRInstructionList* list);
    virtual unsigned int GetMaxInputAttribute() const;
    virtual RETVAL SetKillsPixel();

    // Appends the LIR of one simple structured flow-control instruction:
    //   82 else          ELSE
    //   83 end if        ENDIF
    //   84, 102 loop     PushLoopLabels; LOOP; label GetLoopLabel (the top of the body)
    //   85 end loop      label GetContinueLabel; ENDLOOP to GetLoopLabel; label GetBreakLabel;
    //                    PopLoopLabels, whose result is returned
    //   86 continue      CONTINUE to GetContinueLabel
    //   88 break         BREAK to GetBreakLabel
    //   91 call          CALL of function F (the IR label field) to GetFunctionLabel(F), with
    //                    the IP-stack sources
    //   93 function      (not in the main function) label GetFunctionLabel(F); FUNC of F
    //   94 return        (not in the main function) RET of F, with the IP-stack sources
    // Every other opcode appends nothing and succeeds. IP-stack source i is register
    // location + i while i is below the stack size, and the stack's last register beyond (the
    // location itself for an empty stack). The first failing step (a creation, an append or a
    // label operation) ends the instruction with its result; a failing GetFunctionLabel too,
    // so no instruction ever names a label that was not handed out.
    virtual RETVAL DecomposeSimpleFlowControlInstruction(const CShaderInstruction& instruction,
                                                         CGen4LIRInstructionList* list);

    // Spill and fill code for the register allocator (flags copied into the new instruction,
    // the kernel function's list, the position the instruction goes before, the order being
    // rewritten, first register, register count, scratch location; the spill's bool: the
    // block may run with channels disabled (in an if, a loop, a subroutine or scalar code),
    // the fill's: the block runs every channel): 2.
    virtual RETVAL InsertRegSpill(const SGen4LIRInstructionFlags& flags,
                                  CGen4LIRInstructionList* list,
                                  CInstructionOrder::CIterator& position, CInstructionOrder& order,
                                  unsigned int firstRegister, unsigned int registerCount,
                                  unsigned int scratchLocation, bool divergent = false);
    virtual RETVAL InsertRegFill(const SGen4LIRInstructionFlags& flags,
                                 CGen4LIRInstructionList* list,
                                 CInstructionOrder::CIterator& position, CInstructionOrder& order,
                                 unsigned int firstRegister, unsigned int registerCount,
                                 unsigned int scratchLocation, bool unused);
    // 1.
    virtual RETVAL Initialize();
    // Appends the LIR of instruction `index` of the list: 1, nothing appended.
    virtual RETVAL Decompose(unsigned int index, CShaderInstructionList* instructions,
                             CGen4LIRInstructionList* list);

    // ----- the four construction values and the two platform queries -----
    // The SIMD width of the instructions the decomposer creates.
    unsigned int GetExecutionSize() const { return m_ExecutionSize; }
    const void* GlobalData() const { return m_pGlobalData; }
    PLATFORM Platform() const { return m_Platform; }
    const CGen4ShaderSymbolTable* SymbolTable() const { return m_pSymbolTable; }

    // Units of a data-port message offset: on render-core families 8 and 9, 16 for alignment
    // 0, 4 for alignment 1 and 1 for any other; 1 on every other family.
    unsigned int GetDataPortMessageUnitSize(DATA_PORT_MESSAGE_ALIGN align) const;
    // Whether the negate or absolute modifier of source `source` must be left off the
    // instruction that reads it: the opcode is an integer one (3, 52 to 57, 66, 76, 79, 131),
    // the integer-source workaround is set, and exactly one of the two modifiers is.
    bool IsIntegerSourceWorkaroundRequired(const CShaderInstruction& instruction,
                                           unsigned int source) const;

protected:
    // The spill and fill both stages make: one block scratch write of registers first ..
    // first + count - 1 (opcode 16), or one scratch read into them (`fillOpcode`, 6 or 10)
    // recording the spill/fill count, each counted with AddSpillFillScratchSpaceReadWrite at
    // its creation whether or not that succeeds. Header source 0 is registers header ..
    // header + headerParts - 1 (as far as source 0 reaches), immediate 0 the location, the
    // send payload's first message register 2 at execution size 4 and 1 otherwise, the flags
    // the caller's. The instruction is appended to the list (its owner, which releases one it
    // cannot take) and put into the order before `position`, which keeps designating its
    // element; a failed insertion leaves it in the list and answers 8, a null list 2.
    RETVAL AppendRegSpill(const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
                          CInstructionOrder::CIterator& position, CInstructionOrder& order,
                          unsigned int firstRegister, unsigned int registerCount,
                          unsigned int scratchLocation, unsigned int header,
                          unsigned int headerParts, bool runningChannels = false);
    RETVAL AppendRegFill(unsigned int fillOpcode, const SGen4LIRInstructionFlags& flags,
                         CGen4LIRInstructionList* list, CInstructionOrder::CIterator& position,
                         CInstructionOrder& order, unsigned int firstRegister,
                         unsigned int registerCount, unsigned int scratchLocation,
                         unsigned int header, unsigned int headerParts);

private:
    CGen4ShaderDecomposer(const CGen4ShaderDecomposer&) = delete;
    CGen4ShaderDecomposer& operator=(const CGen4ShaderDecomposer&) = delete;

    // The steps of the flow-control translation (the label and plain flow-control steps are
    // shared with the stage decomposers' own flow control, below).
    RETVAL AppendFunction(unsigned int opcode, unsigned int initialisation, unsigned int function,
                          bool hasLabel, unsigned int label, CGen4LIRInstructionList* list);
    unsigned int RegisterSize() const;

    const CGen4ShaderSymbolTable* m_pSymbolTable;
    const void* m_pGlobalData;
    PLATFORM m_Platform;
    unsigned int m_ExecutionSize;

protected:
    // A label instruction of the label; a flow-control instruction of the opcode at this
    // decomposer's execution size, to `label` when hasLabel. Appended to the list: 1, or the
    // creation's or the append's failure.
    RETVAL AppendLabel(unsigned int label, CGen4LIRInstructionList* list);
    RETVAL AppendFlowControl(unsigned int opcode, bool hasLabel, unsigned int label,
                             CGen4LIRInstructionList* list);
};
} // namespace GHAL3D
