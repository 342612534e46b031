// CGen4CommonFunctionInstruction.h: GHAL3D::CGen4LIRFunctionInstruction, the questions a
// function instruction answers, and GHAL3D::CGen4CommonFunctionInstruction, the one concrete
// class (instruction kind 4): the calls between the shader functions compiled into one kernel.
//
// A call keeps its return address on a software stack in general registers, the IP stack: the
// stack pointer is the word at register P, dword s of the register file (P and s the context's
// physical register and sub-register of the symbol table's IP stack location L). It holds a
// byte address in the register file (register * 32 + byte), as register-indirect addressing
// uses it; entries are one dword each, the stack grows upward and the pointer names the next
// free entry, so an empty stack points at the dword after the pointer's own.
//
//   SETIPSTACK  mov (1) SP:uw 32*P + 4*s + 4:ud                    (once, in the prolog)
//   CALL        mov (1) a0.7:uw SP:uw                             (the free entry)
//               add (1) SP:w SP:w 4:w                             (push)
//               add (1) [a0.7]:ud ip:ud 32:ud                     (return address: past the jmpi)
//               jmpi (1) ip:d ip:d L:d                            (to the callee's label)
//   FUNC        the if-stack and loop-stack overflow handling of the function body, when the
//               context says those stacks can overflow; nothing otherwise
//   RET         the matching underflow handling, then
//               add (1) a0.7:w SP:w -4:w                          (the top entry)
//               add (1) SP:w SP:w -4:w                            (pop)
//               mov (1) ip:d [a0.7]:ud                            (return)
// Every instruction is Align1, one channel, no mask; L is immediate source 0, which the label
// resolution turns into the jump distance.
//
// Operands: SETIPSTACK has one register source (the stack location L, size 1) and one
// immediate (the same register number); CALL and RET have 5 register sources of size 1 (10
// when the execution size is 4) and one immediate (CALL: the callee's label; RET: not read);
// the decomposer makes source k register L + k for k below the stack size N, and L + N - 1
// beyond, so that every stack register is used by every call and return. Conversion reads only
// register source 0. FUNC has no operand.
#pragma once

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"

namespace GHAL3D
{
class CGen4LIRFunctionInstruction : public CGen4LIRInstruction
{
public:
    // Slot 62: the shader function number the instruction names (for CALL the callee); 0 for
    // SETIPSTACK.
    virtual unsigned int GetLabel() const = 0;
    // Slots 63 and 64.
    virtual bool IsFunctionStartInstruction() const = 0;
    virtual bool IsFunctionReturnInstruction() const = 0;
    // Slot 65: the operands of the opcode.
    using CGen4LIRInstruction::Initialize;
    virtual RETVAL Initialize(unsigned int argument) = 0;
    bool IsFunctionCallInstruction() const override = 0;

protected:
    CGen4LIRFunctionInstruction(GEN4_LIR_INSTRUCTION_TYPE kind, unsigned int executionSize)
        : CGen4LIRInstruction(kind, executionSize)
    {
    }
};

class CGen4CommonFunctionInstruction : public CGen4LIRFunctionInstruction
{
public:
    // Register sources of CALL and RET: 10 at execution size 4, else 5.
    static constexpr unsigned int kIPStackSourcesSimd4x2 = 10;
    static constexpr unsigned int kIPStackSources = 5;

    // Families 3 to 7 only (8 and out null otherwise, or when memory runs out); the argument
    // is accepted and not used; an opcode outside 51 .. 54 gives 2 and out null.
    static RETVAL Create(PLATFORM platform, GEN4_COMMONIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int argument, unsigned int label,
                         CGen4LIRFunctionInstruction*& out);
    static void Delete(CGen4LIRFunctionInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_COMMONIL_OPCODE GetOpcode() const { return m_Opcode; }

    unsigned int GetLabel() const override;
    bool IsFunctionStartInstruction() const override;
    bool IsFunctionReturnInstruction() const override;
    RETVAL Initialize(unsigned int argument) override;
    // All four opcodes: the dataflow never removes them.
    bool IsOutputInstruction() const override;
    bool IsFunctionInstruction() const override;
    // CALL only.
    bool IsFunctionCallInstruction() const override;
    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;

    // The sequence of the opcode (see the header comment); 2, with nothing emitted, for
    // another opcode or a context without a stream (FUNC with neither stack flag set needs no
    // stream: it emits nothing and returns 1). The first failing step ends the sequence with
    // its result; otherwise the result of the last step.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;

    RETVAL Convert_SETIPSTACK(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_CALL(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_FUNC(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_RET(CGen4CodeGeneratorContext& context) const;

protected:
    CGen4CommonFunctionInstruction(GEN4_COMMONIL_OPCODE opcode, unsigned int executionSize,
                                   unsigned int label)
        : CGen4LIRFunctionInstruction(GEN4_LIR_INSTRUCTION_TYPE_COMMON_FUNCTION, executionSize),
          m_Label(label), m_Opcode(opcode)
    {
    }

private:
    // The stack pointer's register and dword, from register source 0.
    void StackPointer(const CGen4CodeGeneratorContext& context, unsigned int& reg,
                      unsigned int& dword) const;

    unsigned int m_Label;
    GEN4_COMMONIL_OPCODE m_Opcode;
};
} // namespace GHAL3D
