// CGen4CPSampleInstruction.h: GHAL3D::CGen4CPSampleInstruction (instruction kind 10), the
// channel-parallel sampler message of the vertex and geometry paths (samples, texel and buffer
// loads, resource-information queries, and the merged buffer load the load-buffer merging pass
// builds), and its value-numbering key GHAL3D::SGen4CPSampleValueNumberingHashKey.
//
// Register sources are the message operands, the header last; the one register destination
// receives the response. R is the register size given to Create:
//   92 load, 103 load (newer form)            coordinate, header (R); destination R
//   93 sample with level of detail            coordinate, header (R); destination R
//   95, 107 sample with reference             coordinate, reference, header (R); destination R
//   96, 106 sample with gradients             coordinate, gradient, gradient, header (R); R
//   98 eight-channel sample with reference    coordinate, reference, header (R); destination 4R
//   99-101, 108 resource information          level of detail, header (R); destination R
//   102 merged buffer load                    element index, header (1), 4 immediates (the
//                                             element offsets of its loads); destination 4R
//   104 sample with level of detail           coordinate, level of detail, header (R); R
//   105 sample with gradients                 coordinate, gradient, header (R); R
// Every other operand is one register; 94, 97 and the values outside 92-108 have no layout.
// The message-register need (GetNumMrfRegSources) is the total of the source sizes, 6 for 98
// and 4 for 102.
//
// Opcodes 92 and 103 are the buffer loads (IsCPLoadBufferInstruction). Component p of response
// register c of a merged load is channel c of the load at element index + immediate p.
//
// Built so far: creation on core families 3-9 with those layouts, the fields, the load-buffer
// answer and the key. Conversion comes with the family's own work (Convert answers 2).
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/TGen4InstructionFields.h"

namespace GHAL3D
{
#pragma pack(push, 1)
// The key: the header, the opcode, the four modifiers, the resource and sampler, the texel
// offsets and the return channels, then per raw source its register (room for 9) and per
// register source (9) its size, component, replicate-vector mark and swizzle, and last the
// immediate values (4): the element offsets of a merged load are what tells two merged loads
// of one base register apart. The destination is left out. An instruction with more operands
// than the room is never keyed.
struct SGen4CPSampleValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    static constexpr unsigned int kMaxRawSources = 9;
    static constexpr unsigned int kMaxRegSources = 9;
    static constexpr unsigned int kMaxImmediates = 4;

    uint32_t m_Opcode;
    uint8_t m_AddressNegate;
    uint8_t m_AddressAbsolute;
    uint8_t m_ReferenceNegate;
    uint8_t m_ReferenceAbsolute;
    uint32_t m_ResourceIndex;
    uint32_t m_SamplerIndex;
    int64_t m_Offsets[3];
    uint32_t m_ReturnChannelMask;
    uint32_t m_RawSources[kMaxRawSources];
    uint32_t m_RegSourceSizes[kMaxRegSources];
    uint32_t m_RegSourceComponents[kMaxRegSources];
    uint8_t m_RegSourceReplicateVector[kMaxRegSources];
    uint32_t m_RegSourceSwizzles[kMaxRegSources];
    uint32_t m_ImmSourceValues[kMaxImmediates];

    // A zero-filled key of kind 10: 1, or 8 with key null.
    static RETVAL Create(SGen4CPSampleValueNumberingHashKey*& key);
    bool operator==(const SGen4CPSampleValueNumberingHashKey& other) const;
    bool operator==(const SGen4LIRValueNumberingHashKey& other) const;
    // The three-way comparison of the first differing byte.
    int Compare(const SGen4LIRValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(SGen4CPSampleValueNumberingHashKey) == 242, "the CP sample key is 242 bytes");

class CGen4CPSampleInstruction : public CGen4LIRInstruction, public CGen4SampleMessageFields
{
public:
    // The message of the opcode holding the caller's reference: 1; 8 (out null) for a core
    // family outside 3..9 or without memory; 2 (out null) for an opcode without a layout.
    static RETVAL Create(PLATFORM platform, GEN4_CPIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int registerSize, CGen4CPSampleInstruction*& out);
    static void Delete(CGen4CPSampleInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_CPIL_OPCODE GetOpcode() const { return m_Opcode; }
    // The resource and sampler indexes, the address and reference modifiers and the texel
    // offsets are the shared fields' (TGen4InstructionFields.h).
    uint32_t GetReturnChannelMask() const { return m_ReturnChannelMask; }

    // Opcodes 92 and 103.
    bool IsCPLoadBufferInstruction() const override;
    // The base answer, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    // The key: 1; 8 without memory; 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;

    using CGen4LIRInstruction::Initialize;
    // The layout of the opcode: 1; 2 for an opcode without one; 8 without memory.
    virtual RETVAL Initialize(unsigned int registerSize);

protected:
    CGen4CPSampleInstruction(GEN4_CPIL_OPCODE opcode, unsigned int executionSize);
    ~CGen4CPSampleInstruction() override = default;

private:
    GEN4_CPIL_OPCODE m_Opcode;
    uint32_t m_ReturnChannelMask = 0x0F;

    // ----- conversion into sampler messages (CGen4CPSampleInstructionConvert.cpp) -----
public:
    // The Align16 payload moves, header and send of the opcode's message, and the response
    // guard a workaround asks for: the last append's result; 2 (nothing emitted) for an
    // opcode without a message, a bad return type, a context without encoder or descriptor
    // library, or a core family the message form does not serve.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;
    RETVAL Convert_SAMPLE_x(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_SAMPLE_x_SIMD8(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_RESINFO(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_Gen6SAMPLEn(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_Load_SIMD8(CGen4CodeGeneratorContext& context) const;
};
} // namespace GHAL3D
