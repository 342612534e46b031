// CGen4CPComparisonInstruction.h: GHAL3D::CGen4CPComparisonInstruction (instruction kind 9),
// the channel-parallel comparison of the vertex and geometry paths, and its value-numbering key
// GHAL3D::SGen4CPComparisonValueNumberingHashKey.
//
// A comparison compares, channel by channel, register source 0 with an immediate (opcodes 23
// and 24 float, 24 with a vector of four restricted floats, 26 signed, 27 unsigned) or with
// register source 1 (43 float, 44 its cmpn form, 45 signed, 46 unsigned) and writes the result
// into its one flag destination, in the channels of that destination's write mask. The
// condition is a SHADER_COMPARISON (5, not equal, after creation); sources 0-2 carry negate and
// absolute marks. Every register source is one register; a creator may add predicate flag
// sources (the flag's previous value) after creation.
//
// Built so far: creation on core families 3-9 with those layouts, the fields, write masks and
// the key. Conversion and constant folding come with the family's own work (Convert answers 2,
// ConstantFolding folds nothing, as the base does).
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/TGen4InstructionFields.h"
#include "GHAL3D/gen4/lir/instructions/TGen4OperandHashKey.h"
#include "GHAL3D/shader/SShaderToken.h"

namespace GHAL3D
{
#pragma pack(push, 1)
// The key: the header, the opcode, the comparison, the modifiers and the workaround mark, then
// the operands (room for 1 immediate, 20 raw sources, 3 register and 2 flag sources, 1
// destination).
struct SGen4CPComparisonValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    uint32_t m_Opcode;
    uint32_t m_Comparison;
    uint8_t m_SourceNegate[3];
    uint8_t m_SourceAbsolute[3];
    uint8_t m_InfinityWorkaroundEnable;
    TGen4OperandHashKey<1, 20, 3, 2, 1> m_Operands;

    bool operator==(const SGen4CPComparisonValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(SGen4CPComparisonValueNumberingHashKey) == 149,
              "the CP comparison key is 149 bytes");

class CGen4CPComparisonInstruction : public CGen4LIRInstruction, public CGen4ComparisonFields
{
public:
    // The comparison of the opcode holding the caller's reference: 1; 8 (out null) for a core
    // family outside 3..9 or without memory; 2 (out null) for an opcode of another class.
    static RETVAL Create(PLATFORM platform, GEN4_CPIL_OPCODE opcode, unsigned int executionSize,
                         CGen4CPComparisonInstruction*& out);
    static void Delete(CGen4CPComparisonInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_CPIL_OPCODE GetOpcode() const { return m_Opcode; }
    PLATFORM GetPlatform() const { return m_Platform; }
    // The comparison, the marks of sources 0-2 and the infinity workaround are the shared
    // fields' (TGen4InstructionFields.h).

    // True: the flag destination has a write mask.
    bool SupportsWriteMasks() const override;
    // The base answer, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    // The key: 1; 8 without memory; 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;
    // The layout of the opcode: 1; 2 for an opcode of another class; 8 without memory.
    RETVAL Initialize() override;

protected:
    CGen4CPComparisonInstruction(PLATFORM platform, GEN4_CPIL_OPCODE opcode,
                                 unsigned int executionSize);
    ~CGen4CPComparisonInstruction() override = default;

private:
    GEN4_CPIL_OPCODE m_Opcode;
    PLATFORM m_Platform;
};
} // namespace GHAL3D
