// CGen4VSALUInstruction.h: GHAL3D::CGen4VSALUInstruction (instruction kind 18), the vertex-stage
// ALU instruction, and its value-numbering key GHAL3D::SGen4VSALUValueNumberingHashKey. It has
// one operation, opcode 0, which turns a floating-point point size (the channel the x selector
// of its source's swizzle names) into the fixed-point form the vertex header holds; one
// register source and one register destination of one register each.
//
// Conversion writes Align16 EU code through the context's encoder: the accumulator loaded
// with 0.5, a mac of the size times 8 into the destination as an unsigned integer (families
// up to 7; later families mac into a float and convert with a move), then a shift left by 8.
// The result holds the size with three fraction bits from bit 8 on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4StageILOpcode.h"

namespace GHAL3D
{
#pragma pack(push, 1)
// The key after the 29-byte header: the opcode, the raw source registers, then per register
// source its size, component, replicate-vector flag and swizzle; entries beyond the
// instruction's counts stay zero and the whole 67 bytes are compared. An instruction whose
// operands do not fit gets no key and is left out of value numbering.
struct SGen4VSALUValueNumberingHashKeyFields
{
    static constexpr unsigned int kRawSources = 2;
    static constexpr unsigned int kRegSources = 2;

    uint32_t m_Opcode;
    uint32_t m_RawSources[kRawSources];
    uint32_t m_RegSourceSizes[kRegSources];
    uint32_t m_RegSourceComponents[kRegSources];
    uint8_t m_RegSourceReplicateVector[kRegSources];
    uint32_t m_RegSourceSwizzles[kRegSources];
};

struct SGen4VSALUValueNumberingHashKey : SGen4LIRValueNumberingHashKey,
                                         SGen4VSALUValueNumberingHashKeyFields
{
    // A zero-filled key of kind 18: 1, or 8 with key null.
    static RETVAL Create(SGen4VSALUValueNumberingHashKey*& key);
    // Whether the instruction's operands fit the key (no immediates, at most 2 raw and 2
    // register sources).
    static bool Fits(const CGen4LIRInstruction& in);
    // Bytewise over the whole key.
    bool operator==(const SGen4LIRValueNumberingHashKey& other) const;
    int Compare(const SGen4LIRValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(SGen4VSALUValueNumberingHashKey) == 67, "the VS ALU key is 67 bytes");
constexpr size_t kVSALUKeyFieldsAt = sizeof(SGen4LIRValueNumberingHashKey);
static_assert(kVSALUKeyFieldsAt == 29, "the fields follow the 29-byte header");
static_assert(kVSALUKeyFieldsAt + offsetof(SGen4VSALUValueNumberingHashKeyFields, m_Opcode) == 29,
              "byte 29");
static_assert(kVSALUKeyFieldsAt + offsetof(SGen4VSALUValueNumberingHashKeyFields, m_RawSources) ==
                  33,
              "byte 33");
static_assert(kVSALUKeyFieldsAt +
                      offsetof(SGen4VSALUValueNumberingHashKeyFields, m_RegSourceSizes) ==
                  41,
              "byte 41");
static_assert(kVSALUKeyFieldsAt +
                      offsetof(SGen4VSALUValueNumberingHashKeyFields, m_RegSourceComponents) ==
                  49,
              "byte 49");
static_assert(kVSALUKeyFieldsAt +
                      offsetof(SGen4VSALUValueNumberingHashKeyFields, m_RegSourceReplicateVector) ==
                  57,
              "byte 57");
static_assert(kVSALUKeyFieldsAt +
                      offsetof(SGen4VSALUValueNumberingHashKeyFields, m_RegSourceSwizzles) ==
                  59,
              "byte 59");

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

    // The base answers, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    bool SupportsGlobalValueNumbering() const override;
    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;
    // The point-size conversion; 2 with nothing emitted for another opcode.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;
    // The key: 1; 8 without memory; 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;
    // One register source and one register destination: 1; 2 for another opcode; 8.
    RETVAL Initialize() override;

    // The converter: 2 with nothing emitted without an Align16 encoder or a stream, else the
    // result of the first failing append or of the last one.
    RETVAL Convert_POINTSIZEFLOATTOFIXED(CGen4CodeGeneratorContext& context) const;

protected:
    CGen4VSALUInstruction(GEN4_VSIL_OPCODE opcode, unsigned int executionSize);
    ~CGen4VSALUInstruction() override = default;

private:
    GEN4_VSIL_OPCODE m_Opcode;
};
} // namespace GHAL3D
