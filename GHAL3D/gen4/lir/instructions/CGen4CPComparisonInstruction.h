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
// A compare converts (CGen4CPComparisonInstructionConvert.cpp) to one Align16 cmp (cmpn for 44)
// on the flag in the masked components, after a move of the flag word when its predicate flag
// source names the other subregister; a float register compare with the infinity workaround
// makes two equal infinities compare equal in four instructions. Constant folding turns a
// register compare one of whose sources holds a known immediate in every masked component
// into the scalar immediate form, or (float, values that are not all equal) the vector form.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/TGen4InstructionFields.h"
#include "GHAL3D/shader/SShaderToken.h"

namespace GHAL3D
{
class CGen4CodeGeneratorContext;
class CGen4RegImmedMap;
class CGen4SSAMappingTable;

#pragma pack(push, 1)
// The key: the header, the opcode, the comparison, the destination's effective mask, the use
// mask of the first predicate flag source, the flag source swizzles, the modifiers and the
// workaround mark, then the operands: the immediate, the raw sources (flag sources first) and,
// per register source, its size, component, replicate-vector mark and swizzle. The flag
// subregister written, the execution size and the platform are left out. The room (1
// immediate, 5 raw sources, 5 register and 2 flag sources) covers every creator's instruction;
// an instruction with more gets no key.
struct SGen4CPComparisonValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    static constexpr unsigned int kImmediates = 1;
    static constexpr unsigned int kRawSources = 5;
    static constexpr unsigned int kRegSources = 5;
    static constexpr unsigned int kFlagSources = 2;

    uint32_t m_Opcode;
    uint32_t m_Comparison;
    uint32_t m_DestinationMask;
    uint32_t m_PredicateUseMask;
    uint32_t m_FlagSourceSwizzles[kFlagSources];
    uint8_t m_SourceNegate[3];
    uint8_t m_SourceAbsolute[3];
    uint8_t m_InfinityWorkaroundEnable;
    uint32_t m_ImmSourceValues[kImmediates];
    uint32_t m_RawSources[kRawSources];
    uint32_t m_SourceSizes[kRegSources];
    uint32_t m_SourceComponents[kRegSources];
    uint8_t m_ReplicateVector[kRegSources];
    uint32_t m_RegSourceSwizzles[kRegSources];

    // A zero-filled key of kind 9: 1, or 8 with key null.
    static RETVAL Create(SGen4CPComparisonValueNumberingHashKey*& key)
    {
        return SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON, key);
    }
    // Byte for byte over the whole key; Compare orders as unsigned bytes from the first.
    bool operator==(const SGen4CPComparisonValueNumberingHashKey& other) const;
    int Compare(const SGen4CPComparisonValueNumberingHashKey& other) const;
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
    // The base answer, and false for an instruction whose operands do not fit its key (the
    // base global answer follows it).
    bool SupportsLocalValueNumbering() const override;
    // The key: 1; 8 without memory; 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;
    // A register compare (43, 45, 46) with a source known in every component of the
    // destination's effective mask becomes the scalar immediate form (23, 26, 27) when those
    // values are one, or for 43 the vector form (24) when the four components (0.0 outside
    // the mask) pack as restricted floats; the comparison is mirrored when the immediate was
    // source 0: 1 with the replacement (or none). 44 never folds. A failing look-up or
    // creation is returned, replacement null.
    RETVAL ConstantFolding(CGen4LIRInstruction*& replacement, CGen4SSAMappingTable* table,
                           CGen4RegImmedMap* map) override;
    // The EU code of the opcode: 1, the first failing append's result, or 2 with nothing
    // emitted for an opcode, comparison or context the converter does not serve (a context
    // without an Align16 or Align1 encoder or a stream among them).
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;
    RETVAL ConvertImmediateComparisonInstruction(G4HDL::EU_REGISTER_TYPE type, bool vector,
                                                 CGen4CodeGeneratorContext& context) const;
    RETVAL ConvertComparisonInstruction(G4HDL::EU_OPCODE op, G4HDL::EU_REGISTER_TYPE type,
                                        CGen4CodeGeneratorContext& context) const;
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
