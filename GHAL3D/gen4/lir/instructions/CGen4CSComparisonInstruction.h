// CGen4CSComparisonInstruction.h: GHAL3D::CGen4CSComparisonInstruction (instruction kind 13),
// the channel-serial comparison of the pixel path, with the discards, kill-pixel operations and
// alpha tests built on it, and its value-numbering key
// GHAL3D::SGen4CSComparisonValueNumberingHashKey.
//
// A comparison compares, channel by channel, register source 0 with an immediate (24 and its
// cmpn form 25 float, 26 signed, 27 unsigned) or with register source 1 (38, 39 float, 40
// signed, 41 unsigned) into its flag destination. The discards (42-47), kill-pixel forms
// (48-50) and alpha tests (51, 52) change the pixel mask in place and are output instructions.
// The condition is a SHADER_COMPARISON (5, not equal, after creation); sources 0-2 carry negate
// and absolute marks.
//
// Operand layouts (R the register count given to Create; masks are one register):
//   24-27        value (R), 1 immediate; 1 flag destination
//   38-41        a (R), b (R); 1 flag destination
//   42-44        a (R), b (R), pixel mask; 1 flag destination
//   45-47        a (R), pixel mask, 1 immediate; 1 flag destination
//   48           pixel mask, keep mask; no destination
//   49           2 flag sources, pixel mask; 1 register destination
//   50           pixel mask; no destination
//   51, 52       alpha (R), reference, pixel mask; 1 flag destination
//
// Built so far: creation on core families 3-9 with those layouts, the fields, the output and
// SIMD-reduction answers and the key. Conversion and constant folding come with the family's
// own work (Convert answers 2, ConstantFolding folds nothing, as the base does).
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/TGen4InstructionFields.h"
#include "GHAL3D/gen4/lir/instructions/TGen4OperandHashKey.h"
#include "GHAL3D/shader/SShaderToken.h"

namespace GHAL3D
{
#pragma pack(push, 1)
// The key: the header, the opcode, the inverse mark, the comparison, the modifiers and the
// workaround mark, then the operands (room for 1 immediate, 12 raw sources, 4 register and 3
// flag sources, 2 destinations).
struct SGen4CSComparisonValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    uint32_t m_Opcode;
    uint8_t m_PredicateInverse;
    uint32_t m_Comparison;
    uint8_t m_SourceNegate[3];
    uint8_t m_SourceAbsolute[3];
    uint8_t m_InfinityWorkaroundEnable;
    TGen4OperandHashKey<1, 12, 4, 3, 2> m_Operands;
    uint8_t m_Reserved[1];

    bool operator==(const SGen4CSComparisonValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(SGen4CSComparisonValueNumberingHashKey) == 126,
              "the CS comparison key is 126 bytes");

class CGen4CSComparisonInstruction : public CGen4LIRInstruction, public CGen4ComparisonFields
{
public:
    // The instruction of the opcode, compared values `size` registers wide, holding the
    // caller's reference: 1; 8 (out null) for a core family outside 3..9 or without memory; 2
    // (out null) for an opcode of another class.
    static RETVAL Create(PLATFORM platform, GEN4_CSIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int size, CGen4CSComparisonInstruction*& out);
    static void Delete(CGen4CSComparisonInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_CSIL_OPCODE GetOpcode() const { return m_Opcode; }
    PLATFORM GetPlatform() const { return m_Platform; }
    bool GetPredicateInverse() const { return m_PredicateInverse != 0; }
    void SetPredicateInverse(bool on) { m_PredicateInverse = on ? 1 : 0; }
    // The comparison, the marks of sources 0-2 and the infinity workaround are the shared
    // fields' (TGen4InstructionFields.h).

    // The discards, kill-pixel forms and alpha tests (42-52).
    bool IsOutputInstruction() const override;
    // True: a comparison is never predicated.
    bool IsSimdReducedSourceAcceptable() const override;
    // The base answer, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    // The key: 1; 8 without memory; 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;

    using CGen4LIRInstruction::Initialize;
    // The layout of the opcode: 1; 2 for an opcode of another class; 8 without memory.
    virtual RETVAL Initialize(unsigned int size);

protected:
    CGen4CSComparisonInstruction(PLATFORM platform, GEN4_CSIL_OPCODE opcode,
                                 unsigned int executionSize);
    ~CGen4CSComparisonInstruction() override = default;

private:
    GEN4_CSIL_OPCODE m_Opcode;
    uint8_t m_PredicateInverse = 0;
    PLATFORM m_Platform;
};
} // namespace GHAL3D
