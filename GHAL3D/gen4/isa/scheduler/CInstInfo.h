// CInstInfo.h: GHAL3D::ISAScheduler::CInstInfo, the scheduler's decoded view of one native EU
// instruction, and CInstInfoGen5_75, its variant for render-core family 7.
//
// For every instruction of a block the scheduler builds one CInstInfo: up to seven operand
// records (COpndInfo, indexed by OpndRegType) and the instruction-wide facts its decisions rest
// on (send, math, flow control, compressed, predicated, conditioned, accumulator write enable,
// indirect addressing, execution size, alignment) and, for a send, its decoded message
// descriptor. Which slots an opcode has comes from the process-wide operand map, one row of
// seven bytes per opcode, filled exactly once in the process (std::call_once) by the first
// Initialize and only read afterwards, so compiles on several threads may start at once.
// Where the families differ the virtual Platform operations answer: CInstInfo serves family 6
// (the earlier descriptor layout), CInstInfoGen5_75 family 7 (the later layout, the shared
// function from the instruction). The three-source format is not decoded: no decoder reports
// it and no family selects a variant for it, so neither exists here.
//
// An instruction is marked as one the scheduler cannot model (IsUnmodelled) when decoding it
// would index past a fixed table: an execution-size code of 6 or 7, a register range that runs
// past the graph's capacity for its kind (128 general, 32 message, 16 architecture registers,
// 4 flags; the range is cut at the capacity), a valid send to a shared function without a
// latency entry (13 to 15), or an opcode the operand map does not know (it decodes with no
// operands). The graph keeps a block holding such an instruction in program order.
//
// Field reads are plain bit extractions of the 16 bytes; the graph's decoder is asked only for
// the family-7 shared function. Renaming writes register numbers back into the instruction.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "G4HDL/Platform.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/scheduler/COpndInfo.h"
#include "GHAL3D/gen4/isa/scheduler/ISSchedulerTypes.h"

namespace GHAL3D
{
class CGen4EUInstructionDecoder;

namespace ISAScheduler
{
class CDependenceDAG;
class CISPlatform;
class SendMsgDescriptor;

class CInstInfo : public CISPooledObject
{
public:
    static constexpr unsigned int kOpcodeCount = 128;

    // Family 6 makes a CInstInfo, family 7 a CInstInfoGen5_75, from the allocator; any other
    // family or no memory gives 8 and null. The new object holds the caller's reference and
    // has decoded nothing yet.
    static RETVAL Create(CISPoolAllocator& allocator, G4HDL::SEUInstruction* instruction,
                         CDependenceDAG& graph, CInstInfo*& out);
    // Releases one reference (destroying the object and its descriptor reference at the last)
    // and nulls the pointer; nothing for null.
    static void Delete(CInstInfo*& info);

    ~CInstInfo() override;

    // Decodes the instruction: 1; 2 for an execution-size code of 6 or 7 (size 0, no operand
    // in use); for a send, 8 when its descriptor cannot be allocated (marked indirect, no
    // operand in use).
    RETVAL Initialize();
    // The send's descriptor word when source 1 is a0.0 rather than an immediate; read only by
    // the Initialize that follows.
    void ResolveSendA0Indirect(uint32_t descriptor) { m_DescriptorWord = descriptor; }

    bool IsIndirect() const { return m_IsIndirect != 0; }
    bool IsCompressed() const { return m_IsCompressed != 0; }
    bool IsPredicated() const { return m_IsPredicated != 0; }
    bool IsConditioned() const { return m_IsConditioned != 0; }
    bool GetAccWrEnable() const { return m_AccWrEnable != 0; }
    bool IsSend() const { return m_IsSend != 0; }
    bool IsMath() const { return m_IsMath != 0; }
    bool IsFlowControl() const { return m_IsFlowControl != 0; }
    bool IsUnmodelled() const { return m_IsUnmodelled != 0; }
    uint32_t GetOpcode() const { return m_Opcode; }
    uint32_t GetExecSize() const { return m_ExecSize; }
    uint32_t GetAlign() const { return m_Align; }
    uint32_t GetDescriptorWord() const { return m_DescriptorWord; }
    uint32_t GetSendLatency() const { return m_SendLatency; }
    SendMsgDescriptor* GetMsgDesc() const { return m_pMsgDesc; }
    G4HDL::SEUInstruction* GetISAInstruction() const { return m_pInstruction; }
    const COpndInfo* GetOperands() const { return m_Operands; }
    // The record of a slot; a value past the slots gives an unused record.
    const COpndInfo& GetOperandInfo(OpndRegType slot) const;
    CDependenceDAG& GetGraph() const { return m_Graph; }
    const CISPlatform& GetPlatform() const;

    bool IsPlane() const { return m_Opcode == G4HDL::EU_OPCODE_PLANE; }
    // The opcode's map row has the source-2 entry.
    bool IsTernary() const;
    // The accumulator is written, implicitly or as the destination.
    bool WritesAcc() const;

    CRegIterator GetPredRegIterator() const { return GetFlagRegIterator(IsPredicated()); }
    CRegIterator GetCondRegIterator() const { return GetFlagRegIterator(IsConditioned()); }
    // The flag registers the instruction uses when used is true: {ARF_FLAG, f, 0, 1}, at 32
    // channels {ARF_FLAG, f, 1, 2}, f the flag sub-register; {ARF_FLAG, 0, 0, 0} otherwise.
    CRegIterator GetFlagRegIterator(bool used) const;

    // The graph's decoder, pointed at this instruction.
    CGen4EUInstructionDecoder* GetDecoder() const;

    // The latency of an edge whose earlier end is this instruction.
    uint32_t GetEdgeLatency(EdgeType edge, RegisterType kind) const;

    // ----- anti-dependence analysis and renaming (R: the range to be replaced) -----

    // Whether the GRF destination equals R (partial stays) or shares a register with it
    // (partial set).
    bool ADepAnalyzeDestination(const CRegIterator& R, bool& partial) const;
    // The same over sources 0 to 2: hit[s] tells which matched; a partial match sets partial
    // and ends the walk (later hit entries are not written).
    bool ADepAnalyzeSource(const CRegIterator& R, bool& partial, bool hit[3]) const;
    // Whether B shares a register with A; partial when not whole, or when whole and some
    // register of B lies outside A.
    static bool ADepAnalyzeRegOverlap(const CRegIterator& A, CRegIterator B, bool whole,
                                      bool& partial);
    // Whether the destination write covers its whole range: never when predicated, always
    // for a send, otherwise when count * 32 <= element size * execution size.
    bool DoesFullDstOverwrite() const;
    // Move the destination (or source s) from oldRange to newRange and write the new first
    // register into the instruction's register-number field; 1, or 0 for a slot without such
    // a field (the range is moved all the same).
    RETVAL ADepRenameDst(const CRegIterator& oldRange, const CRegIterator& newRange);
    RETVAL ADepRenameSrc(OpndRegType slot, const CRegIterator& oldRange,
                         const CRegIterator& newRange);

    // The send part of Initialize, with the same result.
    RETVAL UpdateSendInfo();

    // ----- the process-wide operand map (read-only outside its filling) -----

    // Whether the opcode has the slot (opcodes past 127 have none); the map is filled first
    // when no instruction has been initialised yet.
    static bool HasOperand(uint32_t opcode, OpndRegType slot);
    // Whether the filling family knows the opcode (the map filled first, as above).
    static bool IsKnownOpcode(uint32_t opcode);
    // Whether the map has been filled, without filling it.
    static bool IsOpndMapInitialized();

protected:
    CInstInfo(CISPoolAllocator& allocator, G4HDL::SEUInstruction* instruction,
              CDependenceDAG& graph);

    // Instruction bits 24 to 27: the first message register of a send.
    virtual uint32_t PlatformGetMsgRegNum() const;
    // Fills the operand map once in the process.
    virtual void PlatformInitOpndMap();
    virtual bool PlatformIsSend() const;
    virtual bool PlatformIsMath() const;
    virtual bool PlatformIsFlowControl() const;
    virtual bool PlatformIsCompressed() const;
    virtual bool PlatformGetAccWrEnable() const;
    // The earlier descriptor layout; 1, or 8 when the descriptor cannot be allocated.
    virtual RETVAL PlatformCreateSendDescriptor();

    uint32_t Field(G4HDL::EUField field) const { return m_pInstruction->Get(field); }
    // Stores a new descriptor (with its one reference) in the object, releasing one stored
    // before.
    void SetMsgDesc(SendMsgDescriptor* descriptor);

private:
    friend class COpndInfo;

    // The rows of families 6 and 7, set inside the one filling of the map.
    static void FillOpndMap();
    // Fills the map unless it is filled; afterwards every thread sees it whole.
    static void EnsureOpndMap() { std::call_once(s_OpndMapOnce, &CInstInfo::FillOpndMap); }
    // Sets an opcode's row from a flag word (bit 0 destination, 1 source 0, 2 source 1,
    // 3 source 2, 4 message, 5 accumulator read, 6 accumulator write) and marks it known.
    static void InitOpndMap(uint32_t opcode, uint32_t flags);

    // Cuts every operand range at its kind's capacity, marking the instruction when one
    // reached past it.
    void FitOperandsToCapacity();

    static uint8_t s_OpndMap[kOpcodeCount][kOperandSlotCount];
    static uint8_t s_OpndMapValid[kOpcodeCount];
    static std::atomic<uint8_t> s_OpndMapInitialized;
    static std::once_flag s_OpndMapOnce;

    G4HDL::SEUInstruction* m_pInstruction;
    SendMsgDescriptor* m_pMsgDesc = nullptr;
    CDependenceDAG& m_Graph;
    uint32_t m_Opcode = 0;
    uint32_t m_ExecSize = 0;
    uint32_t m_Align = 0;
    uint32_t m_DescriptorWord = 0;
    uint32_t m_SendLatency = 0;
    COpndInfo m_Operands[kOperandSlotCount];
    uint8_t m_IsIndirect = 0;
    uint8_t m_IsCompressed = 0;
    uint8_t m_IsPredicated = 0;
    uint8_t m_IsConditioned = 0;
    uint8_t m_AccWrEnable = 0;
    uint8_t m_IsSend = 0;
    uint8_t m_IsMath = 0;
    uint8_t m_IsFlowControl = 0;
    uint8_t m_IsUnmodelled = 0;
};

class CInstInfoGen5_75 : public CInstInfo
{
public:
    CInstInfoGen5_75(CISPoolAllocator& allocator, G4HDL::SEUInstruction* instruction,
                     CDependenceDAG& graph)
        : CInstInfo(allocator, instruction, graph)
    {
    }

protected:
    // The later layout, the shared function and end of thread from the instruction.
    RETVAL PlatformCreateSendDescriptor() override;
};
} // namespace ISAScheduler
} // namespace GHAL3D
