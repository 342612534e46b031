// CGen4GSURBInstruction.h: GHAL3D::CGen4GSURBInstruction (instruction kind 29), the URB message
// of a geometry thread: the URB write of an output vertex (opcode 0) and the fixed-function
// synchronisation (opcode 1).
//
// Opcode 0 with sourceCount n: sources 0 to n - 2 are single geometry registers (half
// registers, sent two per hardware register), the last source is the message-header register
// pair. The message is (n >> 1) + 1 hardware registers long; each destination is a register
// pair (the response, the new URB handle when allocate is set). Opcode 1: the header pair is
// the only source. The URB offset counts 256-bit rows of the entry; the four flags go to the
// descriptor (complete bit 15, used bit 14, allocate bit 13, end of thread bit 31).
//
// Built so far: creation on core families 3-9, the layout and the fields. Conversion comes
// with the stage's own work (Convert answers 2).
#pragma once

#include <cstdint>

#include "G4HDL/EUMessageTypes.h"
#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4StageILOpcode.h"

namespace GHAL3D
{
class CGen4GSURBInstruction : public CGen4LIRInstruction
{
public:
    // The most hardware registers one message carries (a four-bit length field).
    static constexpr unsigned int kMaxMessageLength = 15;

    // The message holding the caller's reference: 1; 8 (out null) for a core family outside
    // 3..9 or without memory; 2 (out null) for an opcode other than 0 and 1, a write without
    // its header source or longer than 15 registers, a synchronisation with other than the
    // header source, or more than one destination.
    static RETVAL Create(PLATFORM platform, GEN4_GSIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int sourceCount, unsigned int destinationCount,
                         unsigned int urbOffset, bool endOfThread, bool complete, bool used,
                         bool allocate, G4HDL::EU_URB_SWIZZLE_CONTROL swizzle,
                         CGen4GSURBInstruction*& out);
    static void Delete(CGen4GSURBInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_GSIL_OPCODE GetOpcode() const { return m_Opcode; }
    unsigned int GetURBOffset() const { return m_URBOffset; }
    void SetURBOffset(unsigned int offset) { m_URBOffset = offset; }
    bool GetComplete() const { return m_Complete != 0; }
    void SetComplete(bool on) { m_Complete = on ? 1 : 0; }
    bool GetUsed() const { return m_Used != 0; }
    void SetUsed(bool on) { m_Used = on ? 1 : 0; }
    bool GetAllocate() const { return m_Allocate != 0; }
    void SetAllocate(bool on) { m_Allocate = on ? 1 : 0; }
    bool GetEndOfThread() const { return m_EndOfThread != 0; }
    void SetEndOfThread(bool on) { m_EndOfThread = on ? 1 : 0; }
    G4HDL::EU_URB_SWIZZLE_CONTROL GetSwizzleControl() const { return m_Swizzle; }
    void SetSwizzleControl(G4HDL::EU_URB_SWIZZLE_CONTROL swizzle) { m_Swizzle = swizzle; }
    // The hardware registers of the message: (sources >> 1) + 1 for a write, 1 for a
    // synchronisation; the predicate sources the passes append do not count.
    unsigned int GetMessageLength() const;

    // True.
    bool IsOutputInstruction() const override;
    // The end-of-thread flag.
    bool IsEndOfThreadInstruction() const override;

    using CGen4LIRInstruction::Initialize;
    // The layout of the counts and the message-register need (sourceCount + 1 half
    // registers): 1; 2 for counts the opcode cannot take; 8 without memory.
    virtual RETVAL Initialize(unsigned int sourceCount, unsigned int destinationCount);

protected:
    CGen4GSURBInstruction(GEN4_GSIL_OPCODE opcode, unsigned int executionSize);
    ~CGen4GSURBInstruction() override = default;

private:
    GEN4_GSIL_OPCODE m_Opcode;
    uint32_t m_URBOffset = 0;
    G4HDL::EU_URB_SWIZZLE_CONTROL m_Swizzle{};
    uint8_t m_EndOfThread = 0;
    uint8_t m_Complete = 0;
    uint8_t m_Used = 0;
    uint8_t m_Allocate = 0;
};
} // namespace GHAL3D
