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
// Conversion (CGen4PSALUInstructionConvert.cpp for the payload, position, interpolation,
// derivative and conversion opcodes, CGen4PSALUInstructionFog.cpp for fog and antialiasing
// alpha) writes Align1 EU code through the context's encoder.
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
// The key: the header, the opcode and the fog component (with the execution size in its
// second byte), then one immediate, 24 raw sources and per register source (3) its size,
// component and replicate-scalar flag; entries beyond the instruction's counts stay zero and
// the whole 164 bytes are compared. An instruction
// whose operands do not fit gets no key and is left out of value numbering.
struct SGen4PSALUValueNumberingHashKeyFields
{
    static constexpr unsigned int kImmediates = 1;
    static constexpr unsigned int kRawSources = 24;
    static constexpr unsigned int kRegSources = 3;

    uint32_t m_Opcode;
    uint32_t m_FogComponent;
    uint32_t m_ImmSourceValues[kImmediates];
    uint32_t m_RawSources[kRawSources];
    uint32_t m_RegSourceSizes[kRegSources];
    uint32_t m_RegSourceComponents[kRegSources];
    uint8_t m_RegSourceReplicateScalar[kRegSources];
};

struct SGen4PSALUValueNumberingHashKey : SGen4LIRValueNumberingHashKey,
                                         SGen4PSALUValueNumberingHashKeyFields
{
    // A zero-filled key of kind 20: 1, or 8 with key null.
    static RETVAL Create(SGen4PSALUValueNumberingHashKey*& key);
    // Whether the instruction's operands fit the key.
    static bool Fits(const CGen4LIRInstruction& in);
    // Bytewise over the whole key.
    bool operator==(const SGen4LIRValueNumberingHashKey& other) const;
    int Compare(const SGen4LIRValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(SGen4PSALUValueNumberingHashKey) == 164, "the PS ALU key is 164 bytes");
constexpr size_t kPSALUKeyFieldsAt = sizeof(SGen4LIRValueNumberingHashKey);
static_assert(kPSALUKeyFieldsAt + sizeof(SGen4PSALUValueNumberingHashKeyFields) == 164,
              "the fields follow the 29-byte header");
static_assert(kPSALUKeyFieldsAt + offsetof(SGen4PSALUValueNumberingHashKeyFields, m_Opcode) == 29,
              "byte 29");
static_assert(kPSALUKeyFieldsAt + offsetof(SGen4PSALUValueNumberingHashKeyFields, m_FogComponent) ==
                  33,
              "byte 33");
static_assert(kPSALUKeyFieldsAt +
                      offsetof(SGen4PSALUValueNumberingHashKeyFields, m_ImmSourceValues) ==
                  37,
              "byte 37");
static_assert(kPSALUKeyFieldsAt + offsetof(SGen4PSALUValueNumberingHashKeyFields, m_RawSources) ==
                  41,
              "byte 41");
static_assert(kPSALUKeyFieldsAt +
                      offsetof(SGen4PSALUValueNumberingHashKeyFields, m_RegSourceSizes) ==
                  137,
              "byte 137");
static_assert(kPSALUKeyFieldsAt +
                      offsetof(SGen4PSALUValueNumberingHashKeyFields, m_RegSourceComponents) ==
                  149,
              "byte 149");
static_assert(kPSALUKeyFieldsAt +
                      offsetof(SGen4PSALUValueNumberingHashKeyFields, m_RegSourceReplicateScalar) ==
                  161,
              "byte 161");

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

    // The base answers, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    bool SupportsGlobalValueNumbering() const override;
    // The key: 1; 8 without memory; 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;
    // The base rule, else true for every opcode but the front-facing flag and the two
    // antialiasing alphas.
    bool ExtendSourceLiveRanges() const override;
    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;
    // The EU code of the opcode: its converter's result; 2 for an opcode above 22.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;

    // The converters. Each answers 2 with nothing emitted for a form it does not handle (and
    // for a context without an Align1 encoder, stream or, for a message, descriptor library),
    // else the result of the first failing append or of the last one.
    RETVAL Convert_SIMD32PAYLOADR0(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_SIMD32PAYLOADR1(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_UWX(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_UWY(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_FX(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_FY(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_FDELTAX(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_FDELTAY(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_FDELTAXY(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_FWMULTIPLE(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_FBARYCENTRICINTERPOLATE(CGen4CodeGeneratorContext& context,
                                           unsigned int plane) const;
    RETVAL Convert_FBARYCENTRICCOORDINATE(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_FLINEARINTERPOLATE(CGen4CodeGeneratorContext& context, unsigned int plane) const;
    RETVAL Convert_FRONTFACING(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_FTOUD(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_PIXELFOGLINEAR(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_PIXELFOGEXP(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_Gen6PIXELFOGEXP(CGen4CodeGeneratorContext& context, GFXCORE_FAMILY family) const;
    RETVAL Convert_PIXELFOGEXP2(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_Gen6PIXELFOGEXP2(CGen4CodeGeneratorContext& context,
                                    GFXCORE_FAMILY family) const;
    RETVAL Convert_APPLYFOG(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_FANTIALIASALPHA(bool eightBit, CGen4CodeGeneratorContext& context) const;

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
