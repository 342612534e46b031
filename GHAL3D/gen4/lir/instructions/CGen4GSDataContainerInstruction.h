// CGen4GSDataContainerInstruction.h: GHAL3D::CGen4GSDataContainerInstruction (instruction kind
// 27), with which a geometry-stage kernel keeps data in a block of its own registers and
// addresses it at run time, and its value-numbering key
// GHAL3D::CGen4GSDataContainerValueNumberingHashKey. s is the operand size given to Create, in
// half registers:
//   17 set a bit     bit index (s), bit set (8), bit-mask table (s) -> bit set (8)
//   18 test a bit    bit index (s), bit set (8), bit-mask table (s) -> result (s)
//   20 store         data (1), byte offset (1), container (s), 1 immediate; no destination
//   21 load          container (s), byte offset (1), 1 immediate -> result (1)
// The store and the load are indexed stores and loads.
//
// Built so far: creation (every core family) with those layouts, the indexed store-load answer
// and the key. Conversion comes with the stage's own work (Convert answers 2).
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
// The key: the header and the opcode, then the operands (room for 1 immediate, 73 raw
// sources, 5 register and 1 flag source, 1 destination).
struct CGen4GSDataContainerValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    uint32_t m_Opcode;
    TGen4OperandHashKey<1, 73, 5, 1, 1> m_Operands;
    uint8_t m_Reserved[1];

    bool operator==(const CGen4GSDataContainerValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(CGen4GSDataContainerValueNumberingHashKey) == 357,
              "the GS data container key is 357 bytes");

class CGen4GSDataContainerInstruction : public CGen4LIRInstruction
{
public:
    static constexpr unsigned int kBitSetRegisters = 8;

    // The instruction of the opcode holding the caller's reference: 1; 8 (out null) without
    // memory; 2 (out null) for an opcode other than 17, 18, 20 and 21.
    static RETVAL Create(PLATFORM platform, GEN4_GSIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int size, CGen4GSDataContainerInstruction*& out);
    static void Delete(CGen4GSDataContainerInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_GSIL_OPCODE GetOpcode() const { return m_Opcode; }

    // The store and the load (20, 21).
    bool IsIndexedStoreLoadInstruction() const override;
    // The base answer, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    // The key: 1; 8 without memory; 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;

    using CGen4LIRInstruction::Initialize;
    // The layout of the opcode: 1; 2 for another opcode; 8 without memory.
    virtual RETVAL Initialize(unsigned int size);

protected:
    CGen4GSDataContainerInstruction(GEN4_GSIL_OPCODE opcode, unsigned int executionSize);
    ~CGen4GSDataContainerInstruction() override = default;

private:
    GEN4_GSIL_OPCODE m_Opcode;
};
} // namespace GHAL3D
