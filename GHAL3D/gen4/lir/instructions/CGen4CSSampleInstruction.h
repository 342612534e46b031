// CGen4CSSampleInstruction.h: GHAL3D::CGen4CSSampleInstruction (instruction kind 15), the
// channel-serial sampler message of the pixel path (samples in their several forms, texel
// loads, resource-information queries), and its value-numbering key
// GHAL3D::SGen4CSSampleValueNumberingHashKey.
//
// Register sources are the message operands, each of the operand size given to Create (one
// register per eight channels), then the one-register header. The one register destination
// holds four result channels x, y, z, w of `registers per channel` registers each (five parts
// for the kill-pixel forms 126-128 and 149-151). Registers per channel is 2 for 100-102,
// 110-112, 115-120 and 129-139, else the operand size. Opcodes 100-102 and 133-135 carry the
// level of detail as immediate 0, 136 the level of detail and the coordinate as immediates 0
// and 1. Opcodes 103-106 and the values outside 100-157 have no layout.
//
// Pruning narrows the write mask (and, with two registers per channel, the destination) to the
// live channels; folding turns a known level of detail (and a texel load's known coordinate)
// into immediates of the immediate forms 100-102 and 133-136.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/TGen4InstructionFields.h"

namespace GHAL3D
{
#pragma pack(push, 1)
// The key: the header, the opcode and registers per channel, the four modifiers, the resource
// and sampler, the texel offsets and the write mask, then the immediate values (room for 2),
// the raw source registers (22) and per register source (11) its size, component and
// replicate-scalar mark. Destinations and the platform are left out. An instruction with more
// operands than the room is never keyed.
struct SGen4CSSampleValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    static constexpr unsigned int kMaxImmediates = 2;
    static constexpr unsigned int kMaxRawSources = 22;
    static constexpr unsigned int kMaxRegSources = 11;

    uint32_t m_Opcode;
    uint32_t m_RegistersPerChannel;
    uint8_t m_AddressNegate;
    uint8_t m_AddressAbsolute;
    uint8_t m_ReferenceNegate;
    uint8_t m_ReferenceAbsolute;
    uint32_t m_ResourceIndex;
    uint32_t m_SamplerIndex;
    int64_t m_Offsets[3];
    uint32_t m_WriteMask;
    uint32_t m_ImmSourceValues[kMaxImmediates];
    uint32_t m_RawSources[kMaxRawSources];
    uint32_t m_RegSourceSizes[kMaxRegSources];
    uint32_t m_RegSourceComponents[kMaxRegSources];
    uint8_t m_RegSourceReplicateScalar[kMaxRegSources];

    // A zero-filled key of kind 15: 1, or 8 with key null.
    static RETVAL Create(SGen4CSSampleValueNumberingHashKey*& key);
    // Byte for byte over the whole key.
    bool operator==(const SGen4CSSampleValueNumberingHashKey& other) const;
    bool operator==(const SGen4LIRValueNumberingHashKey& other) const;
    // The three-way comparison of the first differing byte.
    int Compare(const SGen4LIRValueNumberingHashKey& other) const;
};

// A shorter key of the same kind that nothing fills: the header, the opcode, registers per
// channel, the modifiers, the indexes and the write mask.
struct SGen6CSSampleValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    uint32_t m_Opcode;
    uint32_t m_RegistersPerChannel;
    uint8_t m_Modifiers[4];
    uint32_t m_ResourceIndex;
    uint32_t m_SamplerIndex;
    uint32_t m_WriteMask;

    static RETVAL Create(SGen6CSSampleValueNumberingHashKey*& key);
    bool operator==(const SGen4LIRValueNumberingHashKey& other) const;
    int Compare(const SGen4LIRValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(SGen4LIRValueNumberingHashKey) == 29, "the common key header is 29 bytes");
static_assert(sizeof(SGen4CSSampleValueNumberingHashKey) == 272, "the CS sample key is 272 bytes");
static_assert(sizeof(SGen6CSSampleValueNumberingHashKey) == 53, "the Gen6 CS sample key");

class CGen4CSSampleInstruction : public CGen4LIRInstruction, public CGen4SampleMessageFields
{
public:
    // The message of the opcode holding the caller's reference: 1; 8 (out null) for a core
    // family outside 3..7 or without memory; 2 (out null) for an opcode without a layout.
    static RETVAL Create(PLATFORM platform, GEN4_CSIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int size, CGen4CSSampleInstruction*& out);
    static void Delete(CGen4CSSampleInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_CSIL_OPCODE GetOpcode() const { return m_Opcode; }
    PLATFORM GetPlatform() const { return m_Platform; }
    unsigned int GetRegistersPerChannel() const { return m_RegistersPerChannel; }
    // The resource and sampler indexes, the address and reference modifiers and the texel
    // offsets are the shared fields' (TGen4InstructionFields.h).
    // The result channels x, y, z, w in bits 0-3 (15 after creation).
    uint32_t GetWriteMask() const { return m_WriteMask; }
    void SetWriteMask(uint32_t mask) { m_WriteMask = mask; }

    // True.
    bool IsSampleInstruction() const override;
    // The base answer, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    // The key: 1; 8 without memory; 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;

    using CGen4LIRInstruction::Initialize;
    // The layout of the opcode: 1; 2 for an opcode without one; 8 without memory.
    virtual RETVAL Initialize(unsigned int size);

protected:
    CGen4CSSampleInstruction(PLATFORM platform, GEN4_CSIL_OPCODE opcode,
                             unsigned int executionSize);
    ~CGen4CSSampleInstruction() override = default;

private:
    GEN4_CSIL_OPCODE m_Opcode;
    uint32_t m_RegistersPerChannel = 0;
    uint32_t m_WriteMask = 0x0F;
    PLATFORM m_Platform;

    // ----- value numbering, pruning and folding (CGen4CSSampleInstructionShape.cpp,
    // CGen4CSSampleInstructionKey.cpp, CGen4CSSampleInstructionFolding.cpp) -----
public:
    // Local value numbering, no write-mask predicate, no immediate move, no flag destination,
    // and either all four channels written or two registers per channel.
    bool SupportsGlobalValueNumbering() const override;
    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;
    // Clears the channels whose destination registers are all dead from the write mask; with
    // two registers per channel their registers leave the destination too. Nothing when no
    // channel or every channel is dead.
    void Prune(const CRegisterSet& registers, const CRegisterSet& flags) override;
    // The immediate form of 115-117 (100-102) and 129-131 (133-135, or 136 when the coordinate
    // of 129 is known too) when the level of detail is known: 1 with replacement the new
    // instruction or null; a failing look-up's or creation's result with replacement null.
    RETVAL ConstantFolding(CGen4LIRInstruction*& replacement, CGen4SSAMappingTable* table,
                           CGen4RegImmedMap* map) override;

    // ----- conversion into sampler messages (CGen4CSSampleInstructionConvert.cpp) -----
    // The payload moves, the header when offsets or disabled channels need it, the send and
    // the response guard of the opcode's message: the last append's result; 2 (nothing
    // emitted) for an opcode without a message, a size the message does not take, a context
    // without encoder or descriptor library, or a core family the message form does not serve.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;
    RETVAL Convert_SAMPLEn(unsigned int n, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_SAMPLEn_L(unsigned int n, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_SAMPLEn_B(unsigned int n, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_SAMPLEn_C(unsigned int n, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_SAMPLEn_xC(unsigned int n, unsigned int type,
                              CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_SAMPLEn_G(unsigned int n, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_SAMPLEn_KILLPIX(unsigned int n, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_LOADn(unsigned int n, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_RESINFO(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_Gen6SAMPLEn(unsigned int n, unsigned int r, unsigned int e,
                               CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_Gen6SAMPLEn_KILLPIX(unsigned int n, CGen4CodeGeneratorContext& context) const;
};
} // namespace GHAL3D
