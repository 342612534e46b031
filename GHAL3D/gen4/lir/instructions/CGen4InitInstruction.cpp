// CGen4InitInstruction.cpp: creation and operand layout of the init instruction.
#include "GHAL3D/gen4/lir/instructions/CGen4InitInstruction.h"

#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"

namespace GHAL3D
{
RETVAL CGen4InitInstruction::Create(PLATFORM platform, GEN4_INITIL_OPCODE opcode, unsigned int size,
                                    CGen4InitInstruction*& out)
{
    out = nullptr;
    if (!IsCoreFamilyIn(platform, 3, 9))
    {
        return 8;
    }
    return CompleteInstructionCreate(new CGen4InitInstruction(opcode), out, size);
}

// The order matters: the destination count is set first, the size arrays are allocated from the
// counts, the register size is stored, and only then are the operand arrays allocated.
RETVAL CGen4InitInstruction::Initialize(unsigned int size)
{
    switch (m_Opcode)
    {
    case GEN4_INITIL_OPCODE_REGISTER:
        SetNumRegDestinations(1);
        break;
    case GEN4_INITIL_OPCODE_FLAG:
        SetNumFlagDestinations(1);
        break;
    default:
        return 2;
    }
    const RETVAL sizes = AllocateSizeArrays();
    // Bit 0 of a RETVAL marks success, so 1 goes on while 2 or 8 is handed back unchanged.
    if ((sizes & 1) == 0)
    {
        return sizes;
    }
    // Only a register destination has a size to store; for a flag, the size argument is ignored.
    if (m_Opcode == GEN4_INITIL_OPCODE_REGISTER)
    {
        SetDestinationRegSize(0, size);
    }
    return AllocateOperandArrays();
}

bool CGen4InitInstruction::IsInitInstruction() const
{
    return true;
}

void CGen4InitInstruction::PrintCFG(CText&) const {}

void CGen4InitInstruction::Print(CRegisterSets*) const {}

// Reports success without touching the context, so the definition adds no code to the stream.
RETVAL CGen4InitInstruction::Convert(CGen4CodeGeneratorContext&) const
{
    return 1;
}
} // namespace GHAL3D
