// CGen4InitInstruction.h: GHAL3D::CGen4InitInstruction (instruction kind 22), a definition
// without code: it gives a register or a flag a defined value for the dataflow analyses. The
// dataflow inserts one at the head of a function's entry block for every virtual register live
// into it; the decomposers create them to define registers before the instructions that fill
// them in parts. Converting one emits nothing.
#pragma once

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"

namespace GHAL3D
{
enum GEN4_INITIL_OPCODE : uint32_t
{
    GEN4_INITIL_OPCODE_REGISTER = 0, // one register destination of the given size
    GEN4_INITIL_OPCODE_FLAG = 1,     // one flag destination
};

class CGen4InitInstruction : public CGen4LIRInstruction
{
public:
    // Families 3 to 9 only (8 and out null otherwise, or when memory runs out); 2 and out null
    // for an opcode other than 0 and 1. The creator then sets the destination.
    static RETVAL Create(PLATFORM platform, GEN4_INITIL_OPCODE opcode, unsigned int size,
                         CGen4InitInstruction*& out);
    static void Delete(CGen4InitInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_INITIL_OPCODE GetOpcode() const { return m_Opcode; }

    bool IsInitInstruction() const override;
    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;
    // 1, nothing emitted.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;

    // Slot 62: the destination of the opcode; 2 for another opcode, 8 without memory.
    using CGen4LIRInstruction::Initialize;
    virtual RETVAL Initialize(unsigned int size);

protected:
    explicit CGen4InitInstruction(GEN4_INITIL_OPCODE opcode)
        : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_INIT, 0), m_Opcode(opcode)
    {
    }

private:
    GEN4_INITIL_OPCODE m_Opcode;
};
} // namespace GHAL3D
