// COpndInfo.cpp: decoding one operand slot of a native instruction into its register file,
// number, footprint and register range, and the footprint and range arithmetic.
#include "GHAL3D/gen4/isa/scheduler/COpndInfo.h"

#include "GHAL3D/gen4/isa/scheduler/CInstInfo.h"
#include "GHAL3D/gen4/isa/scheduler/SendMsgDescriptor.h"

namespace GHAL3D
{
namespace ISAScheduler
{
using namespace G4HDL;

namespace
{
// Source 2 is left out because the callers use the slot as the index of the source fields, which
// exist here for sources 0 and 1 only.
bool IsSourceSlot(OpndRegType slot)
{
    return slot == OPND_SRC0 || slot == OPND_SRC1;
}

// The source's channel select for channel c (Align16).
EU_CHANNEL SourceChannel(const SEUInstruction& instruction, unsigned int source, unsigned int c)
{
    const EUField xy = EUSourceField(EU_FIELD_SRC_SWIZZLE_XY, source);
    const EUField zw = EUSourceField(EU_FIELD_SRC_SWIZZLE_ZW, source);
    const uint32_t bits = c < 2 ? instruction.Get(xy) : instruction.Get(zw);
    // Each swizzle field packs two selects of two bits. Channel 3 reads the ZW field and shifts by
    // 2, taking its bits 2 and 3.
    return EU_CHANNEL((bits >> (2 * (c & 1))) & 3);
}

// The byte offset of a sub-register field: the 5-bit field in Align1, 16 or 0 in Align16.
uint32_t ByteOffset(const SEUInstruction& instruction, EUField subField, bool align16)
{
    const uint32_t sub = instruction.Get(subField);
    return align16 ? ((sub & 0x10) != 0 ? 16 : 0) : sub;
}

// The register-number, type and address-mode fields of source 0 or 1.
EUField SourceTypeField(unsigned int source)
{
    return source == 0 ? EU_FIELD_SRC0_REGISTER_TYPE : EU_FIELD_SRC1_REGISTER_TYPE;
}
EUField SourceFileField(unsigned int source)
{
    return source == 0 ? EU_FIELD_SRC0_REGISTER_FILE : EU_FIELD_SRC1_REGISTER_FILE;
}
} // namespace

// ----- COpndInfo helpers -----

uint32_t COpndInfo::ElementSize(uint32_t typeCode)
{
    // The result is never 0, which DecodeRegisterFields relies on when it divides by it.
    switch (typeCode)
    {
    case 2:
    case 3:
    case 6:
        return 2;
    case 4:
    case 5:
        return 1;
    default:
        return 4;
    }
}

// ----- CRegFootprint -----

const uint32_t CRegFootprint::sMasks[4] = {0x000F, 0x00F0, 0x0F00, 0xF000};

void CRegFootprint::Initialize(uint32_t mask, uint32_t reg)
{
    m_Mask = mask;
    m_RegNum = reg;
    m_InUse = 1;
}

// The low 16 bits of the mask cover register reg and the high 16 bits the register after it; the &
// and == operators depend on this layout. In Align16 a slot other than a source or the destination
// gets an empty mask.
void CRegFootprint::Initialize(const SEUInstruction& instruction, OpndRegType slot)
{
    uint32_t mask = 0;
    if (instruction.Get(EU_FIELD_ACCESS_MODE) == 0)
    {
        // Align1 operands are taken as covering whole registers. Size code 4 means 16 channels,
        // which reach into the second register, so both halves are set.
        mask = instruction.Get(EU_FIELD_EXECUTION_SIZE) == 4 ? 0xFFFFFFFFu : 0x0000FFFFu;
    }
    else if (slot == OPND_SRC0 || slot == OPND_SRC1 || slot == OPND_SRC2 || slot == OPND_DST)
    {
        // The destination write mask also decides which source channels count, since a channel
        // that is not written needs no input. With x and y enabled and a swizzle that selects z
        // for both, the source mask is 0x0F00.
        const uint32_t writeMask = instruction.Get(EU_FIELD_DST_WRITE_MASK);
        for (unsigned int c = 0; c < 4; ++c)
        {
            if ((writeMask & (1u << c)) == 0)
            {
                continue;
            }
            const EU_CHANNEL k =
                IsSourceSlot(slot) ? SourceChannel(instruction, slot, c) : EU_CHANNEL(c);
            mask |= GetMaskFromChannel(k);
        }
    }
    uint32_t reg = 0;
    if (IsSourceSlot(slot))
    {
        // The register behind an indirect operand is known only at run time, so its footprint is
        // filed under number 0.
        const bool indirect = instruction.Get(EUSourceField(EU_FIELD_SRC_ADDRESS_MODE, slot)) != 0;
        reg = indirect ? 0 : instruction.Get(EUSourceField(EU_FIELD_SRC_REGISTER_NUMBER, slot));
    }
    else if (slot == OPND_DST)
    {
        reg = instruction.Get(EU_FIELD_DST_ADDRESS_MODE) != 0
                  ? 0
                  : instruction.Get(EU_FIELD_DST_REGISTER_NUMBER_LOW7);
    }
    Initialize(mask, reg);
}

uint32_t CRegFootprint::GetMaskFromChannel(EU_CHANNEL channel)
{
    return unsigned(channel) < 4 ? sMasks[channel] : 0;
}

// Footprints on neighbouring registers can still meet, because a mask reaches one register
// further. Register 4 with 0xFFFFFFFF and register 5 with 0x0000FFFF give 0xFFFF, in the bit
// positions of the higher register. The register file is not compared.
uint32_t CRegFootprint::operator&(const CRegFootprint& other) const
{
    if (other.m_RegNum == m_RegNum)
    {
        return m_Mask & other.m_Mask;
    }
    // The sum is made in 64 bits so that the highest register number does not wrap and become a
    // neighbour of register 0.
    if (uint64_t(other.m_RegNum) + 1 == m_RegNum)
    {
        return (other.m_Mask >> 16) & m_Mask;
    }
    if (uint64_t(m_RegNum) + 1 == other.m_RegNum)
    {
        return (m_Mask >> 16) & other.m_Mask;
    }
    return 0;
}

// The same bytes can be described from two starting registers: register 4 with mask 0xFFFF0000
// equals register 5 with 0x0000FFFF. The tests for zero halves reject a footprint that covers
// anything beyond the shared register.
bool CRegFootprint::operator==(const CRegFootprint& other) const
{
    if (other.m_RegNum == m_RegNum)
    {
        return m_Mask == other.m_Mask;
    }
    if (uint64_t(other.m_RegNum) + 1 == m_RegNum)
    {
        return (m_Mask & 0xFFFF) == (other.m_Mask >> 16) && (m_Mask >> 16) == 0 &&
               (other.m_Mask & 0xFFFF) == 0;
    }
    if (uint64_t(m_RegNum) + 1 == other.m_RegNum)
    {
        return (other.m_Mask & 0xFFFF) == (m_Mask >> 16) && (other.m_Mask >> 16) == 0 &&
               (m_Mask & 0xFFFF) == 0;
    }
    return false;
}

// ----- CRegIterator -----

void CRegIterator::Initialize(RegisterType type, uint32_t first, uint32_t increment, uint32_t count)
{
    m_Type = type;
    m_Current = first;
    m_Increment = increment;
    m_Remaining = count;
    m_Initialized = 1;
}

// Walking consumes the range itself: ContainsRegister, the comparison and LastRegister then see
// only what is left, so walk a copy when the range is still needed. At the end reg is left
// untouched.
bool CRegIterator::GetNextRegister(uint32_t& reg)
{
    if (m_Remaining == 0)
    {
        return false;
    }
    reg = m_Current;
    m_Current += m_Increment;
    --m_Remaining;
    return true;
}

bool CRegIterator::ContainsRegister(uint32_t r) const
{
    if (m_Remaining == 0)
    {
        return false;
    }
    if (m_Increment == 1)
    {
        return r >= m_Current && uint64_t(r) < uint64_t(m_Current) + m_Remaining;
    }
    // This case has to come before the modulo below, which would otherwise divide by zero.
    if (m_Increment == 0)
    {
        return r == m_Current;
    }
    // The first test keeps the unsigned subtraction from wrapping. For start 2, step 4 and count 2
    // the members are 2 and 6; 10 is on the step, but 8 / 4 = 2 is not below the count.
    return r >= m_Current && (r - m_Current) % m_Increment == 0 &&
           (r - m_Current) / m_Increment < m_Remaining;
}

// This compares descriptions and not register sets: two single-register ranges with the same start
// but steps 1 and 4 are unequal, as are two empty ranges with different starts.
bool CRegIterator::operator==(const CRegIterator& other) const
{
    return m_Type == other.m_Type && m_Current == other.m_Current &&
           m_Increment == other.m_Increment && m_Remaining == other.m_Remaining;
}

uint64_t CRegIterator::LastRegister() const
{
    // The empty case is handled apart because m_Remaining - 1 would wrap.
    return m_Remaining == 0 ? m_Current
                            : uint64_t(m_Current) + uint64_t(m_Remaining - 1) * m_Increment;
}

bool CRegIterator::ClipTo(uint32_t limit)
{
    // An empty range fits wherever it starts.
    if (m_Remaining == 0 || LastRegister() < limit)
    {
        return true;
    }
    // A start at or past the limit leaves nothing, and testing it first keeps the subtraction
    // below from wrapping. Otherwise the members below the limit stay: start 126, step 1, count 4
    // and limit 128 give (127 - 126) / 1 + 1 = 2, registers 126 and 127.
    if (m_Current >= limit)
    {
        m_Remaining = 0;
    }
    else
    {
        // increment is not 0 here: a range of one repeated register below limit fits.
        m_Remaining = (limit - 1 - m_Current) / m_Increment + 1;
    }
    return false;
}

// ----- COpndInfo -----

void COpndInfo::Use(const CInstInfo* info, OpndRegType slot)
{
    *this = COpndInfo();
    // The record has just been reset, so returning here leaves the slot in its default state. The
    // instruction's alignment, execution size, flags and send descriptor must be decoded before
    // this call, since the slot is derived from them.
    if (slot == OPND_ACC_WRITE && !info->GetAccWrEnable())
    {
        return;
    }
    const SEUInstruction& instruction = *info->GetISAInstruction();
    const bool align16 = info->GetAlign() == 16;
    m_InUse = 1;
    m_Footprint.Initialize(instruction, slot);
    const SendMsgDescriptor* descriptor = info->GetMsgDesc();
    // Without a valid descriptor the send register masks keep their defaults, and the ranges built
    // later for the message and the response are empty.
    const bool validSend = info->IsSend() && descriptor != nullptr && descriptor->IsValid();

    if (IsSourceSlot(slot))
    {
        const unsigned int source = slot;
        // The register file has to be set before DecodeRegisterFields, which chooses its
        // interpretation of the number by it.
        m_RegFile = instruction.Get(SourceFileField(source));
        DecodeRegisterFields(
            instruction.Get(EUSourceField(EU_FIELD_SRC_REGISTER_NUMBER, source)),
            instruction.Get(EUSourceField(EU_FIELD_SRC_ADDRESS_MODE, source)) != 0,
            ByteOffset(instruction, EUSourceField(EU_FIELD_SRC_SUBREGISTER, source), align16),
            ElementSize(instruction.Get(SourceTypeField(source))));
    }
    else if (slot == OPND_SRC2)
    {
        // Outside the three-source format source 2 is a general register without fields.
        m_RegFile = EU_REGISTER_FILE_GRF;
    }
    else if (slot == OPND_DST)
    {
        m_RegFile = instruction.Get(EU_FIELD_DST_REGISTER_FILE);
        // Bit 7 of a register destination's number only selects the message-register step.
        const uint32_t number = m_RegFile == EU_REGISTER_FILE_ARF
                                    ? instruction.Get(EU_FIELD_DST_REGISTER_NUMBER)
                                    : instruction.Get(EU_FIELD_DST_REGISTER_NUMBER_LOW7);
        DecodeRegisterFields(number, instruction.Get(EU_FIELD_DST_ADDRESS_MODE) != 0,
                             ByteOffset(instruction, EU_FIELD_DST_SUBREGISTER, align16),
                             ElementSize(instruction.Get(EU_FIELD_DST_REGISTER_TYPE)));
        if (validSend)
        {
            m_SendRegMask = descriptor->GetFootprint().m_ResponseMask;
        }
    }
    else if (slot == OPND_MSG)
    {
        m_RegFile = EU_REGISTER_FILE_MRF;
        m_RegNum = info->PlatformGetMsgRegNum();
        if (validSend)
        {
            m_SendRegMask = descriptor->GetFootprint().m_MessageMask;
        }
    }
    else
    {
        // The implicit accumulator operands.
        m_RegFile = EU_REGISTER_FILE_ARF;
        m_ArchRegType = EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR;
    }
    // The range comes last because it is built from the file, number and architecture register
    // kind set above.
    InitializeRegIterator(slot, info);
}

void COpndInfo::DecodeRegisterFields(uint32_t number, bool addressMode, uint32_t byteOffset,
                                     uint32_t elementSize)
{
    if (m_RegFile == EU_REGISTER_FILE_IMM)
    {
        return; // an immediate names no register
    }
    m_Indirect = addressMode ? 1 : 0;
    if (m_RegFile == EU_REGISTER_FILE_ARF)
    {
        // The high four bits of an architecture register number select the kind and the low four
        // the register within it: 0x21 is register 1 of kind 0x20.
        m_ArchRegType = number & 0xF0;
    }
    // An indirect operand has no direct register number, so the number and sub-register keep their
    // defaults; the kind found above is still valid.
    if (addressMode)
    {
        return;
    }
    // Byte offset 16 is sub-register 4 for 4-byte elements and 8 for 2-byte ones.
    m_SubRegNum = byteOffset / elementSize;
    if (m_RegFile != EU_REGISTER_FILE_ARF)
    {
        m_RegNum = number;
    }
    else if (m_ArchRegType == EU_ARCHITECTURE_REGISTER_TYPE_FLAG)
    {
        m_RegNum = m_SubRegNum; // a flag is named by its sub-register
    }
    else
    {
        m_RegNum = number & 0x0F;
    }
}

void COpndInfo::InitializeRegIterator(OpndRegType slot, const CInstInfo* info)
{
    const SEUInstruction& instruction = *info->GetISAInstruction();
    // One register is counted for each 8 channels: 16 channels give 2, 32 give 4, and sizes below
    // 8 are raised to 1.
    uint32_t rows = info->GetExecSize() / 8;
    if (rows == 0)
    {
        rows = 1;
    }
    // With a vertical stride of 0 the source does not advance from row to row, so the second half
    // of a compressed instruction reads the same register again.
    if (info->IsCompressed() && info->GetAlign() == 1 && IsSourceSlot(slot) &&
        instruction.Get(EUSourceField(EU_FIELD_SRC_VERTICAL_STRIDE, slot)) == 0)
    {
        rows = 1;
    }
    uint32_t first = m_RegNum;
    RegisterType type = GRF;
    switch (m_RegFile)
    {
    case EU_REGISTER_FILE_GRF:
        type = GRF;
        break;
    case EU_REGISTER_FILE_MRF:
        type = MRF;
        break;
    case EU_REGISTER_FILE_IMM:
        // Callers skip immediates; the range stays uninitialised.
        m_RegisterType = IMM;
        return;
    default:
        if (m_ArchRegType == EU_ARCHITECTURE_REGISTER_TYPE_FLAG)
        {
            type = ARF_FLAG;
        }
        else if (m_ArchRegType == EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR)
        {
            type = ARF_ACC;
            // An explicit accumulator's range starts at the number of its kind and not at its own
            // index, so acc0 and acc1 start at the same place.
            first = EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR >> 4;
        }
        else
        {
            m_RegisterType = ARF_OTHER;
            // Each remaining kind is tracked as a single register named by its kind, whatever the
            // index. Kind 0 is the null register; its empty range keeps it from tying instructions
            // together.
            m_Range.Initialize(ARF_OTHER, m_ArchRegType >> 4, 0, m_ArchRegType == 0 ? 0 : 1);
            return;
        }
        break;
    }
    m_RegisterType = type;
    const SendMsgDescriptor* descriptor = info->GetMsgDesc();
    const bool valid = descriptor != nullptr && descriptor->IsValid();
    uint32_t increment = 1;
    uint32_t count = rows;
    // For the plane opcode source 0 is one register at every execution size, while source 1 takes
    // two for each 8 channels, so 4 at 16 channels.
    if (info->IsPlane() && slot == OPND_SRC0)
    {
        count = 1;
    }
    else if (info->IsPlane() && slot == OPND_SRC1)
    {
        count = rows * 2;
    }
    else if (slot == OPND_DST)
    {
        if (info->IsSend())
        {
            // A send writes as many registers as its response holds, whatever its execution size.
            count = valid ? descriptor->GetRspLength() : 0;
        }
        // In this mode the halves of a compressed write land four message registers apart: 16
        // channels starting at 2 write 2 and 6.
        if (m_RegFile == EU_REGISTER_FILE_MRF && instruction.Get(EU_FIELD_DST_COMPR4) != 0)
        {
            increment = 4;
        }
    }
    else if (slot == OPND_MSG)
    {
        count = info->IsSend() && valid ? descriptor->GetMsgLength() : 0;
    }
    else if (slot == OPND_ACC_WRITE || slot == OPND_ACC_READ)
    {
        // The implicit accumulator slots stay in use but have an empty range, so a register walk
        // over them yields nothing.
        first = 0;
        increment = 0;
        count = 0;
    }
    m_Range.Initialize(type, first, increment, count);
}

void COpndInfo::ADepRename(const CRegIterator& oldRange, const CRegIterator& newRange)
{
    // The operand keeps its distance from the start of the old range: with old start 10, new start
    // 40 and an operand at 12, it moves to 42. An operand starting below the old range also works,
    // since the unsigned wrap cancels in the sum. Only the range moves, which is why the callers
    // take the new number from it.
    const uint32_t offset = m_Range.GetCurrentReg() - oldRange.GetCurrentReg();
    m_Range.Initialize(GRF, newRange.GetCurrentReg() + offset, m_Range.GetIncrement(),
                       m_Range.GetRemaining());
}

bool COpndInfo::FitToCapacity()
{
    // Immediates and unused slots have no range to cut and count as fitting. A false result tells
    // the caller that registers were dropped from the range.
    if (!IsInUse() || !m_Range.IsInitialized() || m_RegisterType == IMM)
    {
        return true;
    }
    return m_Range.ClipTo(RegisterCapacity(m_RegisterType));
}
} // namespace ISAScheduler
} // namespace GHAL3D
