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
// Built so far: creation on core families 3-7 with those layouts, the fields and the key.
// Conversion, pruning of dead result channels and constant folding come with the family's own
// work (Convert answers 2, ConstantFolding folds nothing, as the base does).
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/TGen4InstructionFields.h"
#include "GHAL3D/gen4/lir/instructions/TGen4OperandHashKey.h"

namespace GHAL3D
{
#pragma pack(push, 1)
// The key: the header, the opcode and registers per channel, the four modifiers, the resource
// and sampler, the texel offsets and the write mask, then the operands (room for 2 immediates,
// 34 raw sources, 11 register and 1 flag source, 1 destination).
struct SGen4CSSampleValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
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
    TGen4OperandHashKey<2, 34, 11, 1, 1> m_Operands;

    bool operator==(const SGen4CSSampleValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(SGen4CSSampleValueNumberingHashKey) == 272, "the CS sample key is 272 bytes");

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
};
} // namespace GHAL3D
