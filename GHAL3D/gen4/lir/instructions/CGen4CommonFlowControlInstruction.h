// CGen4CommonFlowControlInstruction.h: GHAL3D::CGen4LIRFlowControlInstruction, the questions a
// structured flow-control instruction answers for the control-flow graph, and
// GHAL3D::CGen4CommonFlowControlInstruction, the one concrete class (instruction kind 3).
//
// The LIR keeps the shader's control flow structured: conditional blocks (IF_F, ELSE, ENDIF),
// loops (LOOP, ENDLOOP, ENDLOOP_F) and the jumps out of and back into a loop (BREAK, BREAK_F,
// CONTINUE, CONTINUE_F). The graph cuts basic blocks at them and derives its edges from the
// predicates below; the dataflow never removes them; each converts into exactly one EU
// flow-control instruction, whose jump the kernel library's label resolution fills in later.
//
// Operands (no register operand at all):
//   - the _F forms have one flag source (entry 0): its raw register is the flag (0 or 1 after
//     allocation) and its swizzle picks the channel the predicate tests (all four selectors
//     equal: that channel alone; otherwise all channels);
//   - ENDLOOP, ENDLOOP_F, BREAK, BREAK_F, CONTINUE and CONTINUE_F have one immediate source, the
//     label number the jump goes to (the loop's label, its break label or its continue label);
//   - IF_F has only its flag source, ELSE, ENDIF and LOOP have no operand.
#pragma once

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"

namespace GHAL3D
{
class CGen4LIRFlowControlInstruction : public CGen4LIRInstruction
{
public:
    // Slots 62 to 69: the structure the instruction opens, closes or jumps out of.
    virtual bool IsIfStartInstruction() const = 0;
    virtual bool IsElseInstruction() const = 0;
    virtual bool IsIfEndInstruction() const = 0;
    virtual bool IsLoopStartInstruction() const = 0;
    virtual bool IsLoopEndInstruction() const = 0;
    virtual bool IsBreakInstruction() const = 0;
    virtual bool IsContinueInstruction() const = 0;
    virtual bool IsCaseInstruction() const = 0;
    // Slot 70: the number of labels an instruction with explicit jump targets names; 0 (no
    // class of this build names any).
    virtual unsigned int GetNumDestinationLabels() const;

protected:
    CGen4LIRFlowControlInstruction(GEN4_LIR_INSTRUCTION_TYPE kind, unsigned int executionSize)
        : CGen4LIRInstruction(kind, executionSize)
    {
    }
};

class CGen4CommonFlowControlInstruction : public CGen4LIRFlowControlInstruction
{
public:
    // Families 3 to 7 only (8 and out null otherwise, or when memory runs out). The argument
    // is accepted and not used (the decomposers pass the register size); an opcode outside
    // 31, 37 .. 45 gives 2 and out null.
    static RETVAL Create(PLATFORM platform, GEN4_COMMONIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int argument, CGen4CommonFlowControlInstruction*& out);
    static void Delete(CGen4CommonFlowControlInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_COMMONIL_OPCODE GetOpcode() const { return m_Opcode; }
    bool GetPredicateInverse() const { return m_PredicateInverse; }
    // Inverts the flag predicate of the _F forms.
    void SetPredicateInverse(bool inverse) { m_PredicateInverse = inverse; }

    bool IsFlowControlInstruction() const override;
    bool IsIfStartInstruction() const override;
    bool IsElseInstruction() const override;
    bool IsIfEndInstruction() const override;
    bool IsLoopStartInstruction() const override;
    // ENDLOOP and ENDLOOP_F.
    bool IsLoopEndInstruction() const override;
    // BREAK and BREAK_F.
    bool IsBreakInstruction() const override;
    // CONTINUE and CONTINUE_F.
    bool IsContinueInstruction() const override;
    // false.
    bool IsCaseInstruction() const override;
    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;

    // Emits the one EU instruction of the opcode through the context (the table below); 2,
    // with nothing emitted, for an opcode without a conversion or a context without a stream;
    // otherwise the result of the context's AddInstruction.
    //
    //   opcode       EU      encoder  channels  predicate  dst    src0          src1
    //   IF_F         if      Align16  E         flag       ip:d   ip:d          imm:d 0
    //   ELSE         else    Align1   E         -          ip:d   ip:d<0;1,0>   imm:d 0
    //   ENDIF        endif   Align1   E         -          null:d null:d<0;1,0> imm:d 0
    //   LOOP         do      Align1   E         -          null:d null:d        null:d
    //   ENDLOOP      while   Align1   E         -          ip:d   ip:d<0;1,0>   imm:d L
    //   CONTINUE     cont    Align1   16        -          ip:d   ip:d<0;1,0>   imm:d L
    //   CONTINUE_F   cont    Align16  E         flag       ip:d   ip:d          imm:d L
    //   BREAK        break   Align1   16        -          ip:d   ip:d<0;1,0>   imm:d L
    //   BREAK_F      break   Align16  E         flag       ip:d   ip:d          imm:d L
    //   ENDLOOP_F    while   Align16  E         flag       ip:d   ip:d          imm:d L
    //
    // E is the execution size when it is one the encoders know (1, 2, 4, 8, 16, 32); otherwise
    // the encoder's initial one stays. L is the label of immediate source 0. The do's sources
    // keep the region the encoder picks for E; the Align16 source 0 has vertical stride 0 and
    // the identity swizzle. Mask, compression and dependency control stay 0.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;

    // The conversion of each opcode, whatever the instruction's own opcode is.
    RETVAL Convert_IF_F(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_ELSE(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_ENDIF(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_LOOP(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_ENDLOOP(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_ENDLOOP_F(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_BREAK(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_BREAK_F(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_CONTINUE(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_CONTINUE_F(CGen4CodeGeneratorContext& context) const;

    // Slot 71: the operands of the opcode (see the header comment); 2 for an opcode the class
    // does not make, with nothing allocated; 8 when memory runs out.
    using CGen4LIRInstruction::Initialize;
    virtual RETVAL Initialize(unsigned int argument);

protected:
    CGen4CommonFlowControlInstruction(GEN4_COMMONIL_OPCODE opcode, unsigned int executionSize)
        : CGen4LIRFlowControlInstruction(GEN4_LIR_INSTRUCTION_TYPE_COMMON_FLOW_CONTROL,
                                         executionSize),
          m_Opcode(opcode)
    {
    }

private:
    // The shared steps of the four kinds of conversion.
    RETVAL ConvertAlign1(CGen4CodeGeneratorContext& context, unsigned int euOpcode,
                         unsigned int channels, unsigned int reg, unsigned int target) const;
    RETVAL ConvertAlign16Predicated(CGen4CodeGeneratorContext& context, unsigned int euOpcode,
                                    unsigned int target) const;
    // The label an immediate source carries, or 0 without one.
    unsigned int Label() const;

    GEN4_COMMONIL_OPCODE m_Opcode;
    bool m_PredicateInverse = false;
};
} // namespace GHAL3D
