// SendMsgDescriptor.cpp: decoding a send's message descriptor in the earlier and the later
// layout, and the operand interference tests.
#include "GHAL3D/gen4/isa/scheduler/SendMsgDescriptor.h"

#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/gen4/isa/scheduler/CInstInfo.h"
#include "GHAL3D/gen4/isa/scheduler/COpndInfo.h"

namespace GHAL3D
{
namespace ISAScheduler
{
namespace
{
uint32_t Bits(uint32_t word, unsigned int hi, unsigned int lo)
{
    // The field width hi - lo + 1 must stay below 32, because 1u << 32 is undefined. Bits(word,
    // 23, 20) shifts right by 20 and masks with 0xF.
    return (word >> lo) & ((1u << (hi - lo + 1)) - 1u);
}

// Bits 0 to n - 1.
uint32_t LowBits(uint32_t n)
{
    return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
}

// The kind's code of the block starting at first (RAW 1, WAR 7, WAW 13) plus offset; DEP_NONE
// for a value that is no kind.
DepCode KindCode(RetDepType kind, uint32_t offset)
{
    // The offset is added to the kind's first code, so RAW with kIndirect gives 1 + 4 = 5,
    // DEP_RAW_INDIRECT, and WAW with kCompressed gives 13 + 1 = 14, DEP_WAW_COMPR.
    switch (kind)
    {
    case RETDEP_RAW:
        return DepCode(DEP_RAW + offset);
    case RETDEP_WAR:
        return DepCode(DEP_WAR + offset);
    case RETDEP_WAW:
        return DepCode(DEP_WAW + offset);
    default:
        return DEP_NONE;
    }
}

// Offsets inside a kind's block of six codes. They must stay in step with the numbering of
// DepCode; offset 3 is the slot without a name.
constexpr uint32_t kPlain = 0;
constexpr uint32_t kCompressed = 1;
constexpr uint32_t kAccumulator = 2;
constexpr uint32_t kIndirect = 4;
constexpr uint32_t kSend = 5;

// v << shift kept to 32 bits; 0 once the shift reaches past the word.
uint32_t ShiftLeft(uint32_t v, uint32_t shift)
{
    return shift >= 32 ? 0 : v << shift;
}

bool IsNullOrAccumulator(const COpndInfo& o)
{
    return o.GetArchRegType() == G4HDL::EU_ARCHITECTURE_REGISTER_TYPE_NULL ||
           o.GetArchRegType() == G4HDL::EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR;
}

const SendMsgDescriptor* DescriptorOf(const CInstInfo* info)
{
    return info != nullptr ? info->GetMsgDesc() : nullptr;
}

bool IsValidDescriptor(const SendMsgDescriptor* descriptor)
{
    return descriptor != nullptr && descriptor->IsValid();
}
} // namespace

RETVAL SendMsgDescriptor::Create(CISPoolAllocator& allocator, uint32_t word,
                                 uint32_t firstMessageRegister, const uint16_t* extended,
                                 SendMsgDescriptor*& out)
{
    return AdoptCreated(
        new (allocator) SendMsgDescriptor(allocator, word, firstMessageRegister, extended), out);
}

void SendMsgDescriptor::Delete(SendMsgDescriptor*& descriptor)
{
    DeleteObject(descriptor);
}

SendMsgDescriptor::SendMsgDescriptor(CISPoolAllocator& allocator, uint32_t word,
                                     uint32_t firstMessageRegister, const uint16_t* extended)
    : CISPooledObject(allocator)
{
    // A zero word keeps the member defaults, so both masks stay empty and DoInterfereSend answers
    // DEP_SEND_INVALID for this send.
    if (word == 0)
    {
        return;
    }
    if (extended == nullptr)
    {
        m_EndOfThread = Bits(word, 31, 31) != 0 ? 1 : 0;
        m_Function = Bits(word, 27, 24);
        m_ResponseLength = Bits(word, 19, 16);
        m_MessageLength = Bits(word, 23, 20);
    }
    else
    {
        // An extended word of 0x26 gives end of thread (0x26 >> 5 is 1) and function 6, so bit 0
        // of the descriptor word then decides the FF sync.
        m_EndOfThread = (*extended >> 5) != 0 ? 1 : 0;
        m_Function = *extended & 0xF;
        m_FFSync = m_Function == 6 && (word & 1) != 0 ? 1 : 0;
        m_ResponseLength = Bits(word, 24, 20);
        m_MessageLength = Bits(word, 28, 25);
    }
    m_Footprint.m_ResponseMask = LowBits(m_ResponseLength);
    for (uint32_t m = firstMessageRegister; m < firstMessageRegister + m_MessageLength; ++m)
    {
        // Register numbers wrap at 32: a payload of 4 starting at register 30 sets bits 30, 31, 0
        // and 1, which is 0xC0000003.
        m_Footprint.m_MessageMask |= 1u << (m % 32);
    }
    m_Valid = 1;
}

DepCode DoInterfere(const COpndInfo& a, const COpndInfo& b, RetDepType kind, bool compressed)
{
    if (a.GetRegFile() != b.GetRegFile())
    {
        return DEP_NONE;
    }
    const bool arf = a.GetRegFile() == G4HDL::EU_REGISTER_FILE_ARF;
    if (arf && (IsNullOrAccumulator(a) || IsNullOrAccumulator(b)))
    {
        return DEP_NONE;
    }
    // This comes before the footprint test, so an indirect operand conflicts with whatever else
    // remains in its file, even when the footprints look disjoint.
    if (a.IsIndirect() || b.IsIndirect())
    {
        return KindCode(kind, kIndirect);
    }
    if (arf && a.GetArchRegType() != b.GetArchRegType())
    {
        return DEP_NONE;
    }
    if ((a.GetFootprint() & b.GetFootprint()) == 0)
    {
        return DEP_NONE;
    }
    // The compressed flag only selects the code reported; the overlap itself was decided by the
    // footprints alone.
    return KindCode(kind, compressed ? kCompressed : kPlain);
}

DepCode DoInterfereAcc(const COpndInfo& a, const COpndInfo& b, RetDepType kind)
{
    const uint32_t acc = G4HDL::EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR;
    // Covers the pairs that DoInterfere dismisses with DEP_NONE, so a caller needs both tests to
    // see accumulator dependences.
    if (a.GetRegFile() != G4HDL::EU_REGISTER_FILE_ARF ||
        b.GetRegFile() != G4HDL::EU_REGISTER_FILE_ARF || a.GetArchRegType() != acc ||
        b.GetArchRegType() != acc)
    {
        return DEP_NONE;
    }
    if ((a.GetFootprint() & b.GetFootprint()) == 0)
    {
        return DEP_NONE;
    }
    return KindCode(kind, kAccumulator);
}

DepCode DoInterfereSend(const CInstInfo* send, const CInstInfo* otherSend, const COpndInfo& a,
                        const COpndInfo& b, RetDepType kind, bool compressed)
{
    if (a.GetRegFile() != b.GetRegFile() || a.GetRegFile() == G4HDL::EU_REGISTER_FILE_ARF)
    {
        return DEP_NONE;
    }
    if (!a.IsIndirResolved() || !b.IsIndirResolved())
    {
        return KindCode(kind, kIndirect);
    }
    const SendMsgDescriptor* descriptor = DescriptorOf(send);
    if (!IsValidDescriptor(descriptor))
    {
        return DEP_SEND_INVALID;
    }
    const uint32_t distance = b.GetRegNum() - a.GetRegNum();
    if (otherSend != nullptr)
    {
        const SendMsgDescriptor* other = DescriptorOf(otherSend);
        if (!IsValidDescriptor(other))
        {
            return DEP_SEND_INVALID;
        }
        if (a.GetRegFile() == G4HDL::EU_REGISTER_FILE_GRF)
        {
            // Response masks count from their own destination, so b's is moved up by the distance
            // first. With a at r10 and length 4 (0xF), and b at r12 and length 2 (0x3 << 2 = 0xC),
            // r12 and r13 are shared.
            if (distance > 31 || (descriptor->GetFootprint().m_ResponseMask &
                                  ShiftLeft(other->GetFootprint().m_ResponseMask, distance)) == 0)
            {
                return DEP_NONE;
            }
            CRegFootprint onA;
            onA.Initialize(b.GetFootprint().GetFootprint(), a.GetRegNum());
            return (a.GetFootprint() & onA) == 0 ? DEP_NONE : DEP_SEND_GRF;
        }
        if (a.GetRegFile() == G4HDL::EU_REGISTER_FILE_MRF)
        {
            // Message masks are built from absolute register numbers, so they compare directly
            // without a shift.
            return (descriptor->GetFootprint().m_MessageMask &
                    other->GetFootprint().m_MessageMask) != 0
                       ? DEP_SEND_MRF
                       : DEP_NONE;
        }
        return DEP_NONE;
    }
    const uint32_t n = compressed ? 3 : 1;
    if (a.GetRegFile() == G4HDL::EU_REGISTER_FILE_MRF)
    {
        // A compressed b at message register 4 becomes 3 << 4 = 0x30, covering registers 4 and 5.
        return (descriptor->GetFootprint().m_MessageMask & ShiftLeft(n, b.GetRegNum())) != 0
                   ? DEP_SEND_MRF
                   : DEP_NONE;
    }
    if (a.GetRegFile() == G4HDL::EU_REGISTER_FILE_GRF)
    {
        // With a response of 4 registers at r10 (0xF) and a compressed b at r13, 0xF >> 3 leaves 1
        // and the two overlap; at r14 the shift leaves 0 and they do not.
        if (distance > 9 || ((descriptor->GetFootprint().m_ResponseMask >> distance) & n) == 0)
        {
            return DEP_NONE;
        }
        // WAW has no send code of its own: 13 + 5 would be 18, which is DEP_SEND_MRF. RAW and WAR
        // give 6 and 12.
        return kind == RETDEP_WAW ? DEP_SEND_GRF : KindCode(kind, kSend);
    }
    return DEP_NONE;
}
} // namespace ISAScheduler
} // namespace GHAL3D
