// CGen4VSWriteURBInstruction.h: GHAL3D::CGen4VSWriteURBInstruction (instruction kind 19), the
// URB write message of a vertex thread: it sends the message header and n data registers, one
// four-dword slot pair of both vertices each, to the vertex's URB entry, the last one also
// ending the thread.
//
// Opcode 1 (WRITEURB) with n from 0 to 14 has n + 1 register sources of one register each: the
// n data registers first, then the message header. The URB offset counts the slot pairs
// before the first data register; the last-write mark ends the thread.
//
// It has no destination and no value-numbering key of its own (it is an output instruction,
// which value numbering leaves alone). Its message registers are the header and the n data
// registers (a need of n + 1). Conversion writes Align16 EU code: a move of each data register
// not already in place into the message register after the header, the move of the header,
// then the URB write send (shared function 6), which ends the thread on the last write.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4StageILOpcode.h"

namespace GHAL3D
{
class CGen4VSWriteURBInstruction : public CGen4LIRInstruction
{
public:
    // The most data registers one message carries.
    static constexpr unsigned int kMaxDataRegisters = 14;

    // The write of n data registers holding the caller's reference: 1; 8 (out null) for a core
    // family outside 3..9 or without memory; 2 (out null) for an opcode other than 1 or n
    // above 14.
    static RETVAL Create(PLATFORM platform, GEN4_VSIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int n, CGen4VSWriteURBInstruction*& out);
    static void Delete(CGen4VSWriteURBInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_VSIL_OPCODE GetOpcode() const { return m_Opcode; }
    // The data registers the message carries (its sources but the header).
    unsigned int GetNumDataRegisters() const { return m_DataRegisters; }
    unsigned int GetURBOffset() const { return m_URBOffset; }
    void SetURBOffset(unsigned int offset) { m_URBOffset = offset; }
    bool GetLastWrite() const { return m_LastWrite != 0; }
    void SetLastWrite(bool on) { m_LastWrite = on ? 1 : 0; }

    // True.
    bool IsOutputInstruction() const override;
    // The last-write mark.
    bool IsEndOfThreadInstruction() const override;

    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;
    // The URB write; 2 with nothing emitted for another opcode.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;

    using CGen4LIRInstruction::Initialize;
    // n + 1 register sources of one register and a message-register need of n + 1: 1; 2 for
    // another opcode or n; 8 without memory.
    virtual RETVAL Initialize(unsigned int n);

    // The converter: 2 with nothing emitted for an execution size other than 8 or a context
    // without an Align16 encoder, a stream or a descriptor library; else the result of the
    // first failing append or of the last one.
    RETVAL Convert_WRITEURB(CGen4CodeGeneratorContext& context) const;

protected:
    CGen4VSWriteURBInstruction(GEN4_VSIL_OPCODE opcode, unsigned int executionSize);
    ~CGen4VSWriteURBInstruction() override = default;

private:
    GEN4_VSIL_OPCODE m_Opcode;
    uint32_t m_DataRegisters = 0;
    uint32_t m_URBOffset = 0;
    uint8_t m_LastWrite = 0;
};
} // namespace GHAL3D
