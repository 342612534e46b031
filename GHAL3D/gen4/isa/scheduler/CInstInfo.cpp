// CInstInfo.cpp: creating and decoding the scheduler's instruction information, the family
// operations, the process-wide operand map and the edge-latency rule.
#include "GHAL3D/gen4/isa/scheduler/CInstInfo.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/scheduler/CDependenceDAG.h"
#include "GHAL3D/gen4/isa/scheduler/CISPlatform.h"
#include "GHAL3D/gen4/isa/scheduler/SendMsgDescriptor.h"

namespace GHAL3D
{
namespace ISAScheduler
{
using namespace G4HDL;

// One row per opcode and one byte per operand slot, 1 where the opcode has that operand. The table
// is shared by all instruction informations.
uint8_t CInstInfo::s_OpndMap[CInstInfo::kOpcodeCount][kOperandSlotCount];
// Kept apart from the rows because an all-zero row is legitimate: NOP is known and has no
// operands, while an unlisted opcode is unknown.
uint8_t CInstInfo::s_OpndMapValid[CInstInfo::kOpcodeCount];
std::atomic<uint8_t> CInstInfo::s_OpndMapInitialized{0};
std::once_flag CInstInfo::s_OpndMapOnce;

namespace
{
// Flag words of the operand map rows.
constexpr uint32_t kDst = 1u << 0;
// Each flag is a separate bit, so a table row can OR them together and InitOpndMap can unpack them
// into slot bytes.
constexpr uint32_t kSrc0 = 1u << 1;
constexpr uint32_t kSrc1 = 1u << 2;
constexpr uint32_t kSrc2 = 1u << 3;
constexpr uint32_t kMsg = 1u << 4;
constexpr uint32_t kAccRead = 1u << 5;
constexpr uint32_t kAccWrite = 1u << 6;

// The channel counts of the execution-size codes 0 to 5.
constexpr uint32_t kExecSizes[6] = {1, 2, 4, 8, 16, 32};

// GetOperandInfo returns a reference, so its answer for a slot out of range must be an object that
// outlives the call.
const COpndInfo kUnusedOperand;
} // namespace

// Picks the class by core family. The constructors only store their arguments; the decoded fields
// are filled by Initialize.
RETVAL CInstInfo::Create(CISPoolAllocator& allocator, SEUInstruction* instruction,
                         CDependenceDAG& graph, CInstInfo*& out)
{
    const CISPlatform* platform = graph.GetPlatformData();
    // A graph without platform data counts as family 0, which matches neither branch below.
    const uint32_t family = platform != nullptr ? platform->GetFamily() : 0;
    CInstInfo* info = nullptr;
    if (family == 6)
    {
        info = new (allocator) CInstInfo(allocator, instruction, graph);
    }
    else if (family == 7)
    {
        info = new (allocator) CInstInfoGen5_75(allocator, instruction, graph);
    }
    // For a family other than 6 or 7 the pointer is still null here, and AdoptCreated has no
    // object to hand out.
    return AdoptCreated(info, out);
}

void CInstInfo::Delete(CInstInfo*& info)
{
    DeleteObject(info);
}

CInstInfo::CInstInfo(CISPoolAllocator& allocator, SEUInstruction* instruction,
                     CDependenceDAG& graph)
    : CISPooledObject(allocator), m_pInstruction(instruction), m_Graph(graph)
{
}

CInstInfo::~CInstInfo()
{
    SendMsgDescriptor::Delete(m_pMsgDesc);
}

// Takes over the caller's reference: the descriptor held so far is released and the new pointer is
// stored without adding a reference. A null descriptor just empties the field.
void CInstInfo::SetMsgDesc(SendMsgDescriptor* descriptor)
{
    SendMsgDescriptor::Delete(m_pMsgDesc);
    m_pMsgDesc = descriptor;
}

// Dereferences without a check, so the graph must keep its platform data for as long as this
// object is used. Create makes no object for a graph that has none.
const CISPlatform& CInstInfo::GetPlatform() const
{
    return *m_Graph.GetPlatformData();
}

const COpndInfo& CInstInfo::GetOperandInfo(OpndRegType slot) const
{
    return unsigned(slot) < kOperandSlotCount ? m_Operands[slot] : kUnusedOperand;
}

// Decodes the instruction in dependent steps: opcode, class flags, execution size, send message,
// then operands. An early return leaves the operand slots undecoded.
RETVAL CInstInfo::Initialize()
{
    PlatformInitOpndMap();
    // Called for its effect, not its result: it points the graph's decoder at this instruction.
    GetDecoder();
    // Must precede the Platform queries below, since those for send and flow control test m_Opcode
    // rather than the instruction bits.
    m_Opcode = Field(EU_FIELD_OPCODE);
    m_IsSend = PlatformIsSend() ? 1 : 0;
    m_IsMath = PlatformIsMath() ? 1 : 0;
    m_IsFlowControl = PlatformIsFlowControl() ? 1 : 0;
    m_IsCompressed = PlatformIsCompressed() ? 1 : 0;
    m_AccWrEnable = PlatformGetAccWrEnable() ? 1 : 0;
    if (!IsKnownOpcode(m_Opcode))
    {
        // Nothing says what it reads or writes.
        m_IsUnmodelled = 1;
    }

    const uint32_t sizeCode = Field(EU_FIELD_EXECUTION_SIZE);
    // Codes 6 and up have no entry in kExecSizes. The size of 0 stored here also makes
    // GetFlagRegIterator return an empty range.
    if (sizeCode >= 6)
    {
        m_ExecSize = 0;
        m_IsUnmodelled = 1;
        return 2;
    }
    // Code 3, for example, gives 8 channels.
    m_ExecSize = kExecSizes[sizeCode];
    m_Align = Field(EU_FIELD_ACCESS_MODE) == 0 ? 1 : 16;
    m_IsPredicated = Field(EU_FIELD_PREDICATE_CONTROL) != 0 ? 1 : 0;

    RETVAL result = 1;
    // In a send the conditional-modifier field carries the message register number, as
    // PlatformGetMsgRegNum reads it, so it must not be taken for a condition.
    if (!IsSend())
    {
        m_IsConditioned = Field(EU_FIELD_CONDITIONAL_MODIFIER) != 0 ? 1 : 0;
    }
    else
    {
        result = UpdateSendInfo();
    }
    // The low bit of a RETVAL marks success: 1 passes, while 2 and 8 return here.
    if ((result & 1) == 0)
    {
        return result;
    }

    for (unsigned int s = 0; s < kOperandSlotCount; ++s)
    {
        const OpndRegType slot = OpndRegType(s);
        if (!HasOperand(m_Opcode, slot))
        {
            continue;
        }
        m_Operands[s].Use(this, slot);
        if (!m_Operands[s].IsInUse())
        {
            continue;
        }
        // An immediate has no register to address, so the address-mode field says nothing about
        // indirection for it.
        if ((slot == OPND_SRC0 || slot == OPND_SRC1) &&
            Field(EUSourceField(EU_FIELD_SRC_ADDRESS_MODE, s)) != 0 &&
            m_Operands[s].GetRegisterType() != IMM)
        {
            m_IsIndirect = 1;
        }
        if (slot == OPND_DST && Field(EU_FIELD_DST_ADDRESS_MODE) != 0)
        {
            m_IsIndirect = 1;
        }
    }
    // Runs after the loop because it checks the operands that the loop has just decoded.
    FitOperandsToCapacity();
    return result;
}

// Builds the message descriptor and derives the send latency from it. A message that cannot be
// decoded marks the instruction indirect, and a shared function without a latency marks it
// unmodelled.
RETVAL CInstInfo::UpdateSendInfo()
{
    // A descriptor word of 0 counts as not yet supplied and is read from the instruction only if
    // source 1 is an immediate. Otherwise it stays 0.
    if (m_DescriptorWord == 0 && Field(EU_FIELD_SRC1_REGISTER_FILE) == EU_REGISTER_FILE_IMM)
    {
        m_DescriptorWord = Field(EU_FIELD_IMMEDIATE);
    }
    const RETVAL result = PlatformCreateSendDescriptor();
    if ((result & 1) != 0 && m_pMsgDesc != nullptr && m_pMsgDesc->IsValid())
    {
        const uint32_t function = m_pMsgDesc->GetFunction();
        uint32_t latency = 0;
        // With the Gen4 latency set, function 2 gives 200 cycles and function 5 gives 2. Functions
        // from 13 up have no entry, and m_SendLatency keeps its earlier value.
        if (GetPlatform().GetSendLatency(function, latency))
        {
            m_SendLatency = latency;
        }
        else
        {
            // A shared function the latency table has no entry for.
            m_IsUnmodelled = 1;
        }
        if (function == SendMsgDescriptor::kInvalidFunction)
        {
            m_IsIndirect = 1;
        }
    }
    else
    {
        m_IsIndirect = 1;
    }
    return result;
}

// An operand that does not fit the register capacities makes the whole instruction unmodelled
// instead of failing Initialize.
void CInstInfo::FitOperandsToCapacity()
{
    for (COpndInfo& operand : m_Operands)
    {
        if (!operand.FitToCapacity())
        {
            m_IsUnmodelled = 1;
        }
    }
}

// The decoder belongs to the graph and holds one instruction at a time. Each call retargets it, so
// a pointer obtained through another CInstInfo reads this instruction afterwards. The result is
// null when the graph has no decoder.
CGen4EUInstructionDecoder* CInstInfo::GetDecoder() const
{
    CGen4EUInstructionDecoder* decoder = m_Graph.GetDecoder();
    if (decoder != nullptr)
    {
        decoder->SetInstruction(m_pInstruction);
        // Follows SetInstruction so that the flag is set up for this instruction and not for the
        // previous one.
        decoder->InitializeTernaryFlag();
    }
    return decoder;
}

bool CInstInfo::IsTernary() const
{
    return HasOperand(m_Opcode, OPND_SRC2);
}

// The accumulator can be written in two ways: implicitly, through the slot the operand map gives
// the opcode, or explicitly, as the destination register.
bool CInstInfo::WritesAcc() const
{
    return m_Operands[OPND_ACC_WRITE].IsInUse() ||
           (m_Operands[OPND_DST].IsInUse() && m_Operands[OPND_DST].GetRegisterType() == ARF_ACC);
}

// The range is empty when the caller says the flag is unused or when the execution size was not
// decoded.
CRegIterator CInstInfo::GetFlagRegIterator(bool used) const
{
    if (!used || m_ExecSize == 0)
    {
        return CRegIterator(ARF_FLAG, 0, 0, 0);
    }
    const uint32_t flag = Field(EU_FIELD_FLAG_SUBREGISTER);
    // 32 channels need 32 flag bits, which is two 16-bit subregisters; up to 16 channels fit in
    // one.
    return m_ExecSize == 32 ? CRegIterator(ARF_FLAG, flag, 1, 2)
                            : CRegIterator(ARF_FLAG, flag, 0, 1);
}

// Latency of an edge that leaves this instruction, so this object describes the predecessor. For
// RAW and WAW a send is handled first, whatever the register kind; other instructions go by the
// kind.
uint32_t CInstInfo::GetEdgeLatency(EdgeType edge, RegisterType kind) const
{
    const CISPlatform& T = GetPlatform();
    switch (edge)
    {
    case EDGE_BARRIER:
        return 0;
    case EDGE_WAR:
        // The register kind matters here only as message register or not, and a send gets no
        // special treatment for WAR.
        return kind == MRF ? T[CISPlatform::WAR_MRF_LATENCY] : T[CISPlatform::WAR_LATENCY];
    case EDGE_RAW:
    case EDGE_WAW:
        break;
    default:
        return T[CISPlatform::DEFAULT_LATENCY];
    }
    if (IsSend())
    {
        const uint32_t fromSend = T[CISPlatform::SEND_RAW_LATENCY] + T[CISPlatform::SEND_RAW_EXTRA];
        // The larger value wins. With the Gen4 set the floor is 22 + 6 = 28, so a send with
        // latency 200 gives 200 and a data-port write with latency 2 gives 28.
        return m_SendLatency > fromSend ? m_SendLatency : fromSend;
    }
    switch (kind)
    {
    case GRF:
        return T[CISPlatform::GRF_LATENCY];
    case MRF:
        // Only for message registers do RAW and WAW have separate table entries.
        return edge == EDGE_RAW ? T[CISPlatform::RAW_MRF_LATENCY] : T[CISPlatform::WAW_MRF_LATENCY];
    case ARF_ACC:
        return T[CISPlatform::ACC_LATENCY];
    case ARF_FLAG:
        return T[CISPlatform::FLAG_LATENCY];
    case ARF_OTHER:
        return T[CISPlatform::ARF_LATENCY];
    default:
        // IMM, and a value that is no register kind.
        return T[CISPlatform::DEFAULT_LATENCY];
    }
}

// ----- family operations -----

uint32_t CInstInfo::PlatformGetMsgRegNum() const
{
    return Field(EU_FIELD_CONDITIONAL_MODIFIER);
}

void CInstInfo::PlatformInitOpndMap()
{
    EnsureOpndMap();
}

bool CInstInfo::PlatformIsSend() const
{
    return m_Opcode == EU_OPCODE_SEND;
}

bool CInstInfo::PlatformIsMath() const
{
    return false;
}

bool CInstInfo::PlatformIsFlowControl() const
{
    switch (m_Opcode)
    {
    case EU_OPCODE_JMPI:
    case EU_OPCODE_IF:
    case EU_OPCODE_IFF:
    case EU_OPCODE_ELSE:
    case EU_OPCODE_ENDIF:
    case EU_OPCODE_DO:
    case EU_OPCODE_WHILE:
    case EU_OPCODE_BREAK:
    case EU_OPCODE_CONT:
    case EU_OPCODE_HALT:
        return true;
    default:
        return false;
    }
}

bool CInstInfo::PlatformIsCompressed() const
{
    return Field(EU_FIELD_COMPRESSION_CONTROL) == EU_COMPRESSION_CONTROL_COMPRESSED;
}

bool CInstInfo::PlatformGetAccWrEnable() const
{
    return true;
}

// Passes null for the extended descriptor; the CInstInfoGen5_75 override builds one.
RETVAL CInstInfo::PlatformCreateSendDescriptor()
{
    SendMsgDescriptor* descriptor = nullptr;
    const RETVAL result =
        SendMsgDescriptor::Create(GetPoolAllocator(), m_DescriptorWord,
                                  Field(EU_FIELD_CONDITIONAL_MODIFIER), nullptr, descriptor);
    // Stored on failure too, so a descriptor from an earlier call is not left behind.
    // UpdateSendInfo therefore tests the pointer as well as the result.
    SetMsgDesc(descriptor);
    return result;
}

RETVAL CInstInfoGen5_75::PlatformCreateSendDescriptor()
{
    const CGen4EUInstructionDecoder* decoder = GetDecoder();
    // Without a decoder the function is read straight from its instruction field.
    const uint32_t function =
        decoder != nullptr ? decoder->GetSharedFunctionId() : Field(EU_FIELD_SHARED_FUNCTION_ID);
    // Packs the function into bits 0 to 3 and end-of-thread into bit 5: function 6 with
    // end-of-thread set gives 0x26.
    const uint16_t extended =
        uint16_t((GetISAInstruction()->Get(EU_FIELD_END_OF_THREAD) << 5) | (function & 0xF));
    SendMsgDescriptor* descriptor = nullptr;
    const RETVAL result = SendMsgDescriptor::Create(GetPoolAllocator(), GetDescriptorWord(),
                                                    PlatformGetMsgRegNum(), &extended, descriptor);
    SetMsgDesc(descriptor);
    return result;
}

// ----- the operand map -----

bool CInstInfo::HasOperand(uint32_t opcode, OpndRegType slot)
{
    // Makes sure the table is filled before it is read, so callers need no set-up call.
    // Out-of-range and unlisted opcodes yield false for every slot; IsKnownOpcode tells them from
    // opcodes without operands.
    EnsureOpndMap();
    return opcode < kOpcodeCount && unsigned(slot) < kOperandSlotCount &&
           s_OpndMap[opcode][slot] == 1;
}

bool CInstInfo::IsKnownOpcode(uint32_t opcode)
{
    EnsureOpndMap();
    return opcode < kOpcodeCount && s_OpndMapValid[opcode] != 0;
}

bool CInstInfo::IsOpndMapInitialized()
{
    // The acquire pairs with the release store at the end of FillOpndMap: a thread that reads 1
    // here also sees the finished rows.
    return s_OpndMapInitialized.load(std::memory_order_acquire) != 0;
}

// Overwrites the whole row and marks the opcode known, even when flags is 0. The opcode is not
// range-checked, so it must be below kOpcodeCount.
void CInstInfo::InitOpndMap(uint32_t opcode, uint32_t flags)
{
    uint8_t* row = s_OpndMap[opcode];
    row[OPND_DST] = (flags & kDst) != 0 ? 1 : 0;
    row[OPND_SRC0] = (flags & kSrc0) != 0 ? 1 : 0;
    row[OPND_SRC1] = (flags & kSrc1) != 0 ? 1 : 0;
    row[OPND_SRC2] = (flags & kSrc2) != 0 ? 1 : 0;
    row[OPND_MSG] = (flags & kMsg) != 0 ? 1 : 0;
    row[OPND_ACC_READ] = (flags & kAccRead) != 0 ? 1 : 0;
    row[OPND_ACC_WRITE] = (flags & kAccWrite) != 0 ? 1 : 0;
    s_OpndMapValid[opcode] = 1;
}

void CInstInfo::FillOpndMap()
{
    // Clearing everything first leaves an opcode that no row below covers marked unknown, and
    // Initialize then treats it as unmodelled.
    for (unsigned int opcode = 0; opcode < kOpcodeCount; ++opcode)
    {
        s_OpndMapValid[opcode] = 0;
        for (unsigned int s = 0; s < kOperandSlotCount; ++s)
        {
            s_OpndMap[opcode][s] = 0;
        }
    }
    struct SRow
    {
        uint32_t first;
        uint32_t last;
        uint32_t flags;
    };
    // Both ends of a range are included, so each opcode value between them gets the same operands.
    // JMPI has a row apart from the other flow-control opcodes because it has sources. Where
    // ranges overlap, the later row would win.
    static const SRow kRows[] = {
        {EU_OPCODE_ILLEGAL, EU_OPCODE_ILLEGAL, 0},
        {EU_OPCODE_MOV, EU_OPCODE_MOV, kSrc0 | kDst},
        {EU_OPCODE_SEL, EU_OPCODE_SEL, kSrc0 | kSrc1 | kDst},
        {EU_OPCODE_NOT, EU_OPCODE_NOT, kSrc0 | kDst},
        {EU_OPCODE_AND, EU_OPCODE_SHL, kSrc0 | kSrc1 | kDst},
        {EU_OPCODE_ASR, EU_OPCODE_ASR, kSrc0 | kSrc1 | kDst},
        {EU_OPCODE_CMP, EU_OPCODE_CMPN, kSrc0 | kSrc1 | kDst},
        {EU_OPCODE_JMPI, EU_OPCODE_JMPI, kSrc0 | kSrc1},
        {EU_OPCODE_IF, EU_OPCODE_HALT, 0},
        {EU_OPCODE_MSAVE, EU_OPCODE_POP, kSrc0 | kDst},
        {EU_OPCODE_WAIT, EU_OPCODE_WAIT, kSrc0},
        {EU_OPCODE_SEND, EU_OPCODE_SEND, kSrc0 | kDst | kMsg},
        {EU_OPCODE_ADD, EU_OPCODE_AVG, kSrc0 | kSrc1 | kDst | kAccWrite},
        {EU_OPCODE_FRC, EU_OPCODE_RNDZ, kSrc0 | kDst | kAccWrite},
        {EU_OPCODE_MAC, EU_OPCODE_MACH, kSrc0 | kSrc1 | kDst | kAccWrite | kAccRead},
        {EU_OPCODE_LZD, EU_OPCODE_LZD, kSrc0 | kDst | kAccWrite},
        {EU_OPCODE_SAD2, EU_OPCODE_SADA2, kSrc0 | kSrc1 | kDst | kAccWrite},
        {EU_OPCODE_DP4, EU_OPCODE_DP2, kSrc0 | kSrc1 | kDst | kAccWrite},
        {EU_OPCODE_LINE, EU_OPCODE_PLANE, kSrc0 | kSrc1 | kDst | kAccWrite},
        {EU_OPCODE_NENOP, EU_OPCODE_NOP, 0},
    };
    for (const SRow& row : kRows)
    {
        for (uint32_t opcode = row.first; opcode <= row.last; ++opcode)
        {
            InitOpndMap(opcode, row.flags);
        }
    }
    // Must stay the last step, since the flag announces that the rows are complete.
    s_OpndMapInitialized.store(1, std::memory_order_release);
}
} // namespace ISAScheduler
} // namespace GHAL3D
