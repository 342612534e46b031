// SendMsgDescriptor.h: GHAL3D::ISAScheduler::SendMsgDescriptor, the scheduler's decoded form
// of a send's 32-bit message descriptor, and the three operand interference tests DoInterfere,
// DoInterfereAcc and DoInterfereSend with their dependence codes.
//
// A send's payload lies in consecutive message registers and its response arrives in
// consecutive general registers from the destination; the descriptor tells how many of each,
// which shared function and whether the thread ends. Two layouts:
//   earlier (family 6): 19:16 response length, 23:20 message length, 27:24 shared function,
//     31 end of thread;
//   later (family 7): 24:20 response length, 28:25 message length; the shared function and
//     end of thread come from the instruction as an extended word (bits 3:0 function, any bit
//     from 5 up end of thread), and a URB message (function 6) with bit 0 set is an FF sync.
// Both build two 32-bit register masks: the message mask (bit m mod 32 for every message
// register m of the payload) and the response mask (bit i for response register i).
//
// The tests compare two decoded operands (COpndInfo) for one kind of dependence and answer a
// dependence code; they read only their arguments.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/isa/scheduler/ISSchedulerTypes.h"

namespace GHAL3D
{
namespace ISAScheduler
{
class CInstInfo;
class COpndInfo;

class SendMsgDescriptor : public CISPooledObject
{
public:
    struct SSendFootprint
    {
        uint32_t m_MessageMask = 0;
        uint32_t m_ResponseMask = 0;
        SSendFootprint() = default;
    };

    // A descriptor with the caller's reference; 8 (null) when the memory cannot be had.
    static RETVAL Create(CISPoolAllocator& allocator, uint32_t word, uint32_t firstMessageRegister,
                         const uint16_t* extended, SendMsgDescriptor*& out);
    // Releases one reference (destroying at the last) and nulls the pointer.
    static void Delete(SendMsgDescriptor*& descriptor);

    // Not valid with function 12 and lengths 0xFFFFFFFF for a word of 0; otherwise the word
    // in the earlier layout (extended null) or the later layout.
    SendMsgDescriptor(CISPoolAllocator& allocator, uint32_t word, uint32_t firstMessageRegister,
                      const uint16_t* extended);
    ~SendMsgDescriptor() override = default;

    bool IsValid() const { return m_Valid != 0; }
    bool IsEOT() const { return m_EndOfThread != 0; }
    bool IsFFSync() const { return m_FFSync != 0; }
    uint32_t GetFunction() const { return m_Function; }
    uint32_t GetRspLength() const { return m_ResponseLength; }
    uint32_t GetMsgLength() const { return m_MessageLength; }
    const SSendFootprint& GetFootprint() const { return m_Footprint; }
    // Limits of the hardware; the decoding does not clamp to them.
    static uint32_t MaxResponseLength() { return 8; }
    static uint32_t MaxMessageLength() { return 15; }

    // The function a descriptor that is not valid reports.
    static constexpr uint32_t kInvalidFunction = 12;

private:
    uint8_t m_Valid = 0;
    uint8_t m_EndOfThread = 0;
    uint8_t m_FFSync = 0;
    uint32_t m_Function = kInvalidFunction;
    uint32_t m_ResponseLength = 0xFFFFFFFFu;
    uint32_t m_MessageLength = 0xFFFFFFFFu;
    SSendFootprint m_Footprint;
};

// The kind of dependence a test looks for (not the numbering of EdgeType).
enum RetDepType : uint32_t
{
    RETDEP_RAW = 1,
    RETDEP_WAW = 2,
    RETDEP_WAR = 3,
};

// The answer of a test. Each kind owns six codes (plain, compressed, accumulator, one never
// returned, indirect, send), followed by the three send-specific codes.
enum DepCode : uint32_t
{
    DEP_NONE = 0,
    DEP_RAW = 1,
    DEP_RAW_COMPR = 2,
    DEP_RAW_ACC = 3,
    DEP_RAW_INDIRECT = 5,
    DEP_RAW_SEND = 6,
    DEP_WAR = 7,
    DEP_WAR_COMPR = 8,
    DEP_WAR_ACC = 9,
    DEP_WAR_INDIRECT = 11,
    DEP_WAR_SEND = 12,
    DEP_WAW = 13,
    DEP_WAW_COMPR = 14,
    DEP_WAW_ACC = 15,
    DEP_WAW_INDIRECT = 17,
    DEP_SEND_MRF = 18,    // message registers of a send overlap the other operand's
    DEP_SEND_GRF = 19,    // response registers of two sends overlap, or a WAW over a response
    DEP_SEND_INVALID = 20 // a send whose descriptor is not valid
};

// Register-footprint test of two operands of the same file (not the null register or the
// accumulator); an indirect operand answers the kind's indirect code.
DepCode DoInterfere(const COpndInfo& a, const COpndInfo& b, RetDepType kind, bool compressed);
// Accumulator test: both operands the accumulator with overlapping footprints.
DepCode DoInterfereAcc(const COpndInfo& a, const COpndInfo& b, RetDepType kind);
// Send test: a is an operand of send (its destination or message slot), b an operand of the
// other instruction, otherSend that instruction when it is a send too; compressed tells that
// b covers its register and the next.
DepCode DoInterfereSend(const CInstInfo* send, const CInstInfo* otherSend, const COpndInfo& a,
                        const COpndInfo& b, RetDepType kind, bool compressed);
} // namespace ISAScheduler
} // namespace GHAL3D
