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
// The compares convert to one cmp (or cmpn for 25 and 39) on the flag, SIMD8 or one compressed
// SIMD16 instruction; a float register compare with the infinity workaround makes two equal
// infinities compare equal in four or five instructions. The discards, kill-pixel forms and
// alpha tests (CGen4CSComparisonInstructionDiscard.cpp) clear pixels of the pixel-mask word in
// place through a flag word. Constant folding turns a register compare one of whose compared
// sources holds a known immediate into the immediate form (38-44 to 24-27 and 45-47).
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/TGen4InstructionFields.h"
#include "GHAL3D/shader/SShaderToken.h"

namespace GHAL3D
{
class CGen4CodeGeneratorContext;
class CGen4RegImmedMap;
class CGen4SSAMappingTable;

#pragma pack(push, 1)
// The key: the header, the opcode, the inverse mark, the comparison, the modifiers and the
// workaround mark, then the operands: the immediate, the raw sources (flag sources first) and,
// per register source, its size, component and replicate-scalar mark. Destinations, the
// execution size and the platform are left out. The room (1 immediate, 8 raw sources, 5
// register sources) covers every opcode for compared values of up to three registers; an
// instruction with more gets no key.
struct SGen4CSComparisonValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    static constexpr unsigned int kImmediates = 1;
    static constexpr unsigned int kRawSources = 8;
    static constexpr unsigned int kRegSources = 5;

    uint32_t m_Opcode;
    uint8_t m_PredicateInverse;
    uint32_t m_Comparison;
    uint8_t m_SourceNegate[3];
    uint8_t m_SourceAbsolute[3];
    uint8_t m_InfinityWorkaroundEnable;
    uint32_t m_ImmSourceValues[kImmediates];
    uint32_t m_RawSources[kRawSources];
    uint32_t m_SourceSizes[kRegSources];
    uint32_t m_SourceComponents[kRegSources];
    uint8_t m_ReplicateScalar[kRegSources];

    // A zero-filled key of kind 13: 1, or 8 with key null.
    static RETVAL Create(SGen4CSComparisonValueNumberingHashKey*& key)
    {
        return SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON, key);
    }
    // Byte for byte over the whole key; Compare orders as unsigned bytes from the first.
    bool operator==(const SGen4CSComparisonValueNumberingHashKey& other) const;
    int Compare(const SGen4CSComparisonValueNumberingHashKey& other) const;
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
    // True for 49, whose first instruction writes its destination before its last reads the
    // pixel mask; the base rule for the others.
    bool ExtendSourceLiveRanges() const override;
    // The base answer, and false for an instruction whose operands do not fit its key (the
    // base global answer follows it).
    bool SupportsLocalValueNumbering() const override;
    // The key: 1; 8 without memory; 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;
    // A register compare (38-44) with a known immediate in exactly one compared source (39:
    // source 1 only; 42-44: none in the pixel mask) becomes the immediate form with the other
    // source, the comparison mirrored when the immediate was source 0: 1 with the replacement
    // (or none). No fold with a predicate register source. A failing look-up (a negated
    // unsigned source among them) or creation is returned, replacement null.
    RETVAL ConstantFolding(CGen4LIRInstruction*& replacement, CGen4SSAMappingTable* table,
                           CGen4RegImmedMap* map) override;
    // The EU code of the opcode: 1, the first failing append's result, or 2 with nothing
    // emitted for an opcode, execution size, comparison or context the converter does not
    // serve (a context without an Align1 encoder or a stream among them).
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;

    using CGen4LIRInstruction::Initialize;
    // The layout of the opcode: 1; 2 for an opcode of another class; 8 without memory.
    virtual RETVAL Initialize(unsigned int size);

    // The compares (CGen4CSComparisonInstructionConvert.cpp).
    RETVAL ConvertImmediateComparisonInstruction(G4HDL::EU_REGISTER_TYPE type,
                                                 CGen4CodeGeneratorContext& context) const;
    RETVAL ConvertComparisonInstruction(G4HDL::EU_OPCODE op, G4HDL::EU_REGISTER_TYPE type,
                                        CGen4CodeGeneratorContext& context) const;
    // The discards, kill-pixel forms and alpha tests (CGen4CSComparisonInstructionDiscard.cpp).
    RETVAL ConvertDiscardComparisonInstruction(G4HDL::EU_REGISTER_TYPE type,
                                               CGen4CodeGeneratorContext& context) const;
    RETVAL ConvertDiscardImmediateComparisonInstruction(G4HDL::EU_REGISTER_TYPE type,
                                                        CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_DISCARD_KILLPIX(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_DISCARD_KILLPIX_PREDICATED(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_DISCARD_KILLALL(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_DISCARD_UDALPHATEST(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_DISCARD_FALPHATEST(CGen4CodeGeneratorContext& context) const;
    // The word of the pixel-mask register the discards and kills (42-50) change: 14 on core
    // families 8 and 9, else 0.
    static unsigned int GetPixelMaskSubreg(const CGen4CodeGeneratorContext& context);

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
