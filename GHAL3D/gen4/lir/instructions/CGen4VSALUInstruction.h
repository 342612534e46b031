// CGen4VSALUInstruction.h: GHAL3D::CGen4VSALUInstruction (instruction kind 18), the vertex-stage
// ALU instruction, and its value-numbering key GHAL3D::SGen4VSALUValueNumberingHashKey. It has
// one operation, opcode 0, which turns a floating-point point size (channel x of its source)
// into the fixed-point form the vertex header holds; one register source and one register
// destination of one register each.
//
// Built so far: creation on core families 3-9, the layout and the key. Conversion comes with
// the stage's own work (Convert answers 2).
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4StageILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/TGen4OperandHashKey.h"

namespace GHAL3D
{
#pragma pack(push, 1)
// The key: the header, the opcode, then the operands (room for 1 immediate, 3 raw sources, 2
// register and 1 flag source, 1 destination).
struct SGen4VSALUValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    uint32_t m_Opcode;
    TGen4OperandHashKey<1, 3, 2, 1, 1> m_Operands;
    uint8_t m_Reserved[3];

    bool operator==(const SGen4VSALUValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(SGen4VSALUValueNumberingHashKey) == 67, "the VS ALU key is 67 bytes");

class CGen4VSALUInstruction : public CGen4LIRInstruction
{
public:
    // The instruction holding the caller's reference: 1; 8 (out null) for a core family
    // outside 3..9 or without memory; 2 (out null) for an opcode other than 0.
    static RETVAL Create(PLATFORM platform, GEN4_VSIL_OPCODE opcode, unsigned int executionSize,
                         CGen4VSALUInstruction*& out);
    static void Delete(CGen4VSALUInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_VSIL_OPCODE GetOpcode() const { return m_Opcode; }

    // The base answer, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    // The key: 1; 8 without memory; 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;
    // One register source and one register destination: 1; 2 for another opcode; 8.
    RETVAL Initialize() override;

protected:
    CGen4VSALUInstruction(GEN4_VSIL_OPCODE opcode, unsigned int executionSize);
    ~CGen4VSALUInstruction() override = default;

private:
    GEN4_VSIL_OPCODE m_Opcode;
};
} // namespace GHAL3D
