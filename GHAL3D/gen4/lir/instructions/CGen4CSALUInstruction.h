// CGen4CSALUInstruction.h: GHAL3D::CGen4CSALUInstruction (instruction kind 12; kind 14 for the
// arc-cosine and arc-tangent opcodes 18 and 19), the channel-serial ALU instruction of the pixel
// path: one value is one channel of every pixel of the dispatch, one register (eight channels)
// or two (sixteen).
//
// What is built so far is the part the graph passes need: the fields (opcode, predicated flag,
// predicate inverse, eight source negate and absolute marks, two destination saturate marks,
// the creating platform), creation with the family check, and the operand layout of the
// move-immediate (opcode 0), which SSA construction creates to define a value as 0: one
// immediate source and one register destination of the register count, and the predicate flag
// as flag source 0 when the instruction is predicated. The layouts of the other opcodes, their
// conversion, constant folding, SIMD reduction and the value-numbering key come with the
// channel-serial ALU family; until then Initialize refuses those opcodes (2) and the
// conversion, key and folding slots answer as the base does.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/CGen4LIRInstruction.h"

namespace GHAL3D
{
// The channel-serial ALU opcodes run from 0 to 90; the family names them. Only the move of
// immediate source 0 into the destination has a layout yet.
enum GEN4_CSIL_OPCODE : uint32_t
{
    GEN4_CSIL_OPCODE_MOV_I = 0,
};

class CGen4CSALUInstruction : public CGen4LIRInstruction
{
public:
    static constexpr unsigned int kNumSourceModifiers = 8;
    static constexpr unsigned int kNumDestinationModifiers = 2;

    // The instruction of the opcode, each operand `size` registers wide, holding the caller's
    // reference: 1; 8 (out null) for a core family outside 3..7 (3..9 for opcodes 18 and 19)
    // or without memory; Initialize's failure (out null, the instruction released) otherwise.
    static RETVAL Create(PLATFORM platform, GEN4_CSIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int size, bool predicated, CGen4CSALUInstruction*& out);
    static void Delete(CGen4CSALUInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_CSIL_OPCODE GetOpcode() const { return m_Opcode; }
    PLATFORM GetPlatform() const { return m_Platform; }

    // Source modifiers for sources 0..7 and saturate for destinations 0 and 1; a setter
    // ignores another index, a getter answers false for it.
    bool GetSourceNegate(unsigned int i) const;
    void SetSourceNegate(unsigned int i, bool on);
    bool GetSourceAbsolute(unsigned int i) const;
    void SetSourceAbsolute(unsigned int i, bool on);
    bool GetDestinationSaturate(unsigned int i) const;
    void SetDestinationSaturate(unsigned int i, bool on);
    bool GetPredicateInverse() const { return m_PredicateInverse != 0; }
    void SetPredicateInverse(bool on) { m_PredicateInverse = on ? 1 : 0; }

    // The predicated flag given to Create.
    bool IsPredicateInstruction() const override;
    // Opcode 0.
    bool IsMoveImmediateInstruction() const override;
    // False for opcodes 18 and 19 and for a predicated instruction.
    bool IsSimdReducible() const override;
    bool IsSimdReducedSourceAcceptable() const override;
    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;

    // The operands of the opcode, each `size` registers: 1; 2 for an opcode without a layout
    // yet; 8 without memory.
    using CGen4LIRInstruction::Initialize;
    virtual RETVAL Initialize(unsigned int size);

protected:
    CGen4CSALUInstruction(PLATFORM platform, GEN4_CSIL_OPCODE opcode, unsigned int executionSize,
                          bool predicated);

private:
    GEN4_CSIL_OPCODE m_Opcode;
    uint8_t m_Predicated;
    uint8_t m_PredicateInverse = 0;
    uint8_t m_SourceNegate[kNumSourceModifiers] = {};
    uint8_t m_SourceAbsolute[kNumSourceModifiers] = {};
    uint8_t m_DestinationSaturate[kNumDestinationModifiers] = {};
    PLATFORM m_Platform;
};
} // namespace GHAL3D
