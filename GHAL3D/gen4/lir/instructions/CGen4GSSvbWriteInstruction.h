// CGen4GSSvbWriteInstruction.h: GHAL3D::CGen4GSSvbWriteInstruction (instruction kind 28), the
// streamed-vertex-buffer write with which a geometry thread writes one vertex of stream output:
// one data-port message per stream-output declaration entry.
//
// Opcode 2 (or 19, the form that copies the whole index register) with n sources: single
// geometry registers (half registers) taken in pairs, source 2k the register holding the
// destination index of entry k's buffer (channel x), source 2k + 1 the entry's data register,
// whose swizzle brings the entry's first written component into channel x. Pair k is sent
// through the binding-table entry of stream-output declaration surface k; an odd last source
// is ignored. No destinations. The three flags form the message-control field of the first
// message: the second flag bit 0, the first bit 1, the third bit 2. With n = 0 the write
// carries no vertex data, only its message control.
//
// Built so far: creation on core families 3-9, the layout and the fields. Conversion comes
// with the stage's own work (Convert answers 2).
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4StageILOpcode.h"

namespace GHAL3D
{
class CGen4GSSvbWriteInstruction : public CGen4LIRInstruction
{
public:
    // The write holding the caller's reference: 1; 8 (out null) for a core family outside
    // 3..9 or without memory; 2 (out null) for an opcode other than 2 and 19.
    static RETVAL Create(PLATFORM platform, GEN4_GSIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int sourceCount, bool controlBit1, bool controlBit0,
                         bool controlBit2, CGen4GSSvbWriteInstruction*& out);
    static void Delete(CGen4GSSvbWriteInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_GSIL_OPCODE GetOpcode() const { return m_Opcode; }
    unsigned int GetStreamVertexBufferIndex() const { return m_StreamVertexBufferIndex; }
    void SetStreamVertexBufferIndex(unsigned int index) { m_StreamVertexBufferIndex = index; }
    bool GetMessageControlBit0() const { return m_ControlBit0 != 0; }
    bool GetMessageControlBit1() const { return m_ControlBit1 != 0; }
    bool GetMessageControlBit2() const { return m_ControlBit2 != 0; }
    // The message-control field of the first message (bits 0-2).
    unsigned int GetMessageControl() const
    {
        return (m_ControlBit0 != 0 ? 1u : 0u) | (m_ControlBit1 != 0 ? 2u : 0u) |
               (m_ControlBit2 != 0 ? 4u : 0u);
    }
    // The entries written: half the sources.
    unsigned int GetNumEntries() const { return GetNumRegSources() / 2; }

    // True for opcodes 2 and 19.
    bool IsOutputInstruction() const override;

    using CGen4LIRInstruction::Initialize;
    // n register sources of one register each: 1; 2 for an opcode other than 2 and 19; 8
    // without memory. The message-register source count is n, or 1 for n = 0.
    virtual RETVAL Initialize(unsigned int sourceCount);

protected:
    CGen4GSSvbWriteInstruction(GEN4_GSIL_OPCODE opcode, unsigned int executionSize,
                               bool controlBit1, bool controlBit0, bool controlBit2);
    ~CGen4GSSvbWriteInstruction() override = default;

private:
    GEN4_GSIL_OPCODE m_Opcode;
    uint32_t m_StreamVertexBufferIndex = 0;
    uint8_t m_ControlBit1;
    uint8_t m_ControlBit0;
    uint8_t m_ControlBit2;
};
} // namespace GHAL3D
