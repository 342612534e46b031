// CGen4CPALUInstruction.h: GHAL3D::CGen4CPALUInstruction (instruction kind 8), the
// channel-parallel ALU instruction of the vertex and geometry paths, and its value-numbering
// key GHAL3D::SGen4CPALUValueNumberingHashKey.
//
// One instruction computes one operation on four-component vectors: each register operand is
// one register holding the x, y, z, w channels of every vertex of the dispatch (two vertices
// at eight channels), read through a swizzle and written through a write mask, with negate and
// absolute modifiers on sources 0-3, saturate on destinations 0 and 1 and an optional predicate
// (flag source 0, which the inverse mark turns around).
//
// What is built so far is what the passes need: the fields, creation on core families 3-7 with
// the operand layout of every opcode (below), the modifiers, the questions the passes ask and
// the key. Conversion to EU code and constant folding come with the family's own work; until
// then Convert answers 2 and ConstantFolding folds nothing, as the base does.
//
// Operand layouts (n the register size given to Create; p one flag source when predicated):
//   0, 1 moves of an immediate            1 immediate, p, destination of n registers
//   2-7, 22 conversions, moves, not       p, 1 source, 1 destination
//   8-12, 19-21, 67 math and fraction     p, 1 source, destination of n registers
//   13, 14 arc cosine, arc tangent        p, 1 source, 1 flag destination, destination of 10
//   15-18 rounding                        1 source, 1 flag destination, 1 destination
//   28-31, 34, 35, 38-42 with immediate   1 immediate, p, 1 source, 1 destination
//   36, 37 multiply by an immediate       1 immediate, p, 1 source, 2 destinations
//   47-54, 56-59, 66 two sources          p, 2 sources, 1 destination
//   55, 62-65 power, divisions            p, 2 sources, destination of n registers
//   60, 61 full multiply                  p, 2 sources, 2 destinations
//   68-70 multiply-add of immediates      2 immediates, p, 1 source, 1 destination
//   71-76 multiply-add with an immediate  1 immediate, p, 2 sources, 1 destination
//   77-79 select with an immediate        1 immediate, 1 flag source, 1 source, 1 destination
//   80-82 multiply-add                    p, 3 sources, 1 destination
//   83-85 select                          1 flag source, 2 sources, 1 destination
// Every other size is one register. The comparison values (23-27, 43-46), 32, 33 and values
// above 85 belong to no layout: Create answers 2.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/TGen4InstructionFields.h"
#include "GHAL3D/gen4/lir/instructions/TGen4OperandHashKey.h"

namespace GHAL3D
{
#pragma pack(push, 1)
// The key: the header, the opcode, the predicated and inverse marks, the modifiers, then the
// operands (room for 2 immediates, 18 raw sources, 5 register and 2 flag sources, 2
// destinations).
struct SGen4CPALUValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    uint32_t m_Opcode;
    uint8_t m_Predicated;
    uint8_t m_PredicateInverse;
    uint8_t m_SourceNegate[4];
    uint8_t m_SourceAbsolute[4];
    uint8_t m_DestinationSaturate[2];
    TGen4OperandHashKey<2, 18, 5, 2, 2> m_Operands;
    uint8_t m_Reserved[3];

    bool operator==(const SGen4CPALUValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(SGen4CPALUValueNumberingHashKey) == 158, "the CP ALU key is 158 bytes");

class CGen4CPALUInstruction : public CGen4LIRInstruction,
                              public TGen4SourceModifiers<4>,
                              public CGen4ResultModifiers
{
public:
    // The instruction of the opcode holding the caller's reference: 1; 8 (out null) for a core
    // family outside 3..7 or without memory; 2 (out null) for an opcode without a layout.
    static RETVAL Create(PLATFORM platform, GEN4_CPIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int size, bool predicated, CGen4CPALUInstruction*& out);
    static void Delete(CGen4CPALUInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_CPIL_OPCODE GetOpcode() const { return m_Opcode; }
    PLATFORM GetPlatform() const { return m_Platform; }
    // The negate and absolute marks of sources 0-3, the saturate marks of destinations 0 and 1
    // and the predicate inverse are the shared fields' (TGen4InstructionFields.h).

    // Opcodes 0 and 1.
    bool IsMoveImmediateInstruction() const override;
    // The predicated flag given to Create.
    bool IsPredicateInstruction() const override;
    // True: every register operand has a write mask.
    bool SupportsWriteMasks() const override;
    // Whether each channel of the result depends only on the same channel of the sources:
    // false for the dot products (57-59) and the sine-cosine pair (67).
    bool IsSIMD() const override;
    // The base answer, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    // The key: 1; 8 without memory; 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;

    using CGen4LIRInstruction::Initialize;
    // The layout of the opcode with destination size n: 1; 2 for an opcode without a layout;
    // 8 without memory.
    virtual RETVAL Initialize(unsigned int size);

protected:
    CGen4CPALUInstruction(PLATFORM platform, GEN4_CPIL_OPCODE opcode, unsigned int executionSize,
                          bool predicated);
    ~CGen4CPALUInstruction() override = default;

private:
    GEN4_CPIL_OPCODE m_Opcode;
    uint8_t m_Predicated;
    PLATFORM m_Platform;
};
} // namespace GHAL3D
