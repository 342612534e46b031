// CGen4CSALUInstruction.h: GHAL3D::CGen4CSALUInstruction (instruction kind 12; kind 14 for the
// arc-cosine and arc-tangent opcodes 18 and 19), the channel-serial ALU instruction of the pixel
// path, and its value-numbering key GHAL3D::SGen4CSALUValueNumberingHashKey. One value is one
// channel of every pixel of the dispatch: one register at eight channels, two at sixteen.
//
// What is built so far is the part the passes need: the fields (opcode, predicated flag,
// predicate inverse, eight source negate and absolute marks, two destination saturate marks,
// the creating platform), creation with the family check, the operand layouts of the opcodes
// below, the SIMD-reduction answers and the reduction to eight channels, and the key. The
// other opcodes (1-4, 7, 9, 11-31, 33, 34, 37, 69-74, 76-78, 82-87; and the arc opcodes, whose
// layout comes with their emulation), their conversion and constant folding come with the
// channel-serial ALU family; until then Create refuses those opcodes (2) and the conversion and
// folding slots answer as the base does.
//
// Operand layouts (n registers per operand; p one flag source, the predicate, when predicated):
//   0 move of immediate 0                     p, 1 immediate, 1 destination
//   5 integer move (with source modifiers)    p, 1 source, 1 destination
//   6, 8, 10 move, exponent, logarithm (F)    p, 1 source, 1 destination
//   32, 35, 36 and, add, multiply with imm. 0 1 source, 1 immediate, 1 destination (no flag)
//   53-62, 65-68 two-source operations        p, 2 sources, 1 destination
//   63, 64 full multiply                      p, 2 sources, 2 destinations
//   75 source 0 x immediate 0 + source 1      2 sources, 1 immediate, 1 destination (no flag)
//   79-81 select source 0 or immediate 0      1 flag source, 1 source, 1 immediate, 1 dest.
//   88-90 select source 0 or source 1         1 flag source, 2 sources, 1 destination
// where the selects take source 0 in the channels whose flag is set.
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
class CGen4LIRInstructionList;

#pragma pack(push, 1)
// The key (kind 12 for both kinds): the header, the opcode, the predicated and inverse marks,
// the modifiers, then the operands (room for 2 immediates, 25 raw sources, 9 register and 2
// flag sources, 2 destinations).
struct SGen4CSALUValueNumberingHashKey : SGen4LIRValueNumberingHashKey
{
    uint32_t m_Opcode;
    uint8_t m_Predicated;
    uint8_t m_PredicateInverse;
    uint8_t m_SourceNegate[8];
    uint8_t m_SourceAbsolute[8];
    uint8_t m_DestinationSaturate[2];
    TGen4OperandHashKey<2, 25, 9, 2, 2> m_Operands;
    uint8_t m_Reserved[3];

    bool operator==(const SGen4CSALUValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(SGen4CSALUValueNumberingHashKey) == 210, "the CS ALU key is 210 bytes");

class CGen4CSALUInstruction : public CGen4LIRInstruction,
                              public TGen4SourceModifiers<8>,
                              public CGen4ResultModifiers
{
public:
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
    // The negate and absolute marks of sources 0-7, the saturate marks of destinations 0 and 1
    // and the predicate inverse are the shared fields' (TGen4InstructionFields.h).

    // The predicated flag given to Create.
    bool IsPredicateInstruction() const override;
    // Opcode 0.
    bool IsMoveImmediateInstruction() const override;
    // False for opcodes 18 and 19 and for a predicated instruction.
    bool IsSimdReducible() const override;
    bool IsSimdReducedSourceAcceptable() const override;
    // The base answer, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    // The key: 1; 8 without memory; 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;
    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;

    // The eight-channel form of a wider instruction with one register destination, appended
    // to the list and returned (the list owns it): the same opcode, unpredicated, with one
    // register per operand; its destination is the first register of this destination, each
    // register source reads its first register as a replicated scalar (of component 0, or of
    // the component this source already replicates), the immediates, flag sources, negate,
    // absolute and saturate marks and the inverse (of a select's flag) are this instruction's,
    // NoMask is set (and NoCMask cleared when NoMask was not set already) and its
    // SIMD-reduction state is 4. Null, with nothing appended and this instruction unchanged,
    // for an execution size of 8 or less, another number of register destinations, an opcode
    // or family the eight-channel form cannot have, or a failure. result, when given, tells a
    // failure apart: 8 when memory ran out, 1 otherwise.
    virtual CGen4CSALUInstruction* ReduceInstructionToSimd8(CGen4LIRInstructionList* list,
                                                            RETVAL* result = nullptr);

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
    PLATFORM m_Platform;
};
} // namespace GHAL3D
