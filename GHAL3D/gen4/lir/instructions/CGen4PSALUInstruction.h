// CGen4PSALUInstruction.h: GHAL3D::CGen4PSALUInstruction (instruction kind 20), the pixel-stage
// ALU instruction (payload copies, pixel positions, interpolation, fog, the front-facing flag,
// antialiasing alpha and a float to unsigned conversion), and its value-numbering key
// GHAL3D::SGen4PSALUValueNumberingHashKey.
//
// Operand layouts (S the size given to Create; sources, then destinations, sizes in registers):
//   0, 1    1, 1 -> 1              10, 11   1, 2S -> S              19      1 -> 1 flag
//   2, 3    1 -> 1                 12       1, 2S -> 2S             20, 21  1, 1, 1 immediate
//   4, 5    1 -> S                 13, 14   S, S, 1 -> S                    -> S, 1
//   6, 7    1, 1 -> S              15-17    S, 1 -> S               22      S -> S
//   8       1, 1, 1 -> S           18       S, S, 1 -> S
//   9       S, S, S -> 2S
// Opcodes above 22 have no layout (23-64 are the render-target write forms).
//
// Built so far: creation on core families 3-7 with those layouts, the fog component and the key.
// Conversion comes with the stage's own work (Convert answers 2).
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
// The key: the header, the opcode and the fog component, then the operands (room for 1
// immediate, 23 raw sources, 5 register and 1 flag source, 2 destinations).
struct SGen4PSALUValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    uint32_t m_Opcode;
    uint32_t m_FogComponent;
    TGen4OperandHashKey<1, 23, 5, 1, 2> m_Operands;
    uint8_t m_Reserved[3];

    bool operator==(const SGen4PSALUValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(SGen4PSALUValueNumberingHashKey) == 164, "the PS ALU key is 164 bytes");

class CGen4PSALUInstruction : public CGen4LIRInstruction
{
public:
    // The instruction of the opcode holding the caller's reference: 1; 8 (out null) for a core
    // family outside 3..7 or without memory; 2 (out null) for an opcode above 22.
    static RETVAL Create(PLATFORM platform, GEN4_PSIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int size, CGen4PSALUInstruction*& out);
    static void Delete(CGen4PSALUInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_PSIL_OPCODE GetOpcode() const { return m_Opcode; }
    // The channel (0-3) the fog converters read; 4 and above leave it unchanged.
    unsigned int GetFogComponent() const { return m_FogComponent; }
    void SetFogComponent(unsigned int component);

    // The base answer, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    // The key: 1; 8 without memory; 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;

    using CGen4LIRInstruction::Initialize;
    // The layout of the opcode: 1; 2 for an opcode above 22; 8 without memory.
    virtual RETVAL Initialize(unsigned int size);

protected:
    CGen4PSALUInstruction(GEN4_PSIL_OPCODE opcode, unsigned int executionSize);
    ~CGen4PSALUInstruction() override = default;

private:
    GEN4_PSIL_OPCODE m_Opcode;
    uint32_t m_FogComponent = 0;
};
} // namespace GHAL3D
