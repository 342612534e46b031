// CGen4PhiInstruction.cpp: creation, operand layout and predicates of the phi instruction.
#include "GHAL3D/gen4/lir/instructions/CGen4PhiInstruction.h"

#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"

namespace GHAL3D
{
// Builds phi instructions whose operand shape depends on the opcode. Create clears the out
// pointer, refuses core families outside 3 to 9, then hands a new instruction and the source count
// to the shared completion helper. Initialize turns a source count into register or flag operands,
// and the predicates answer true for both kinds.
RETVAL CGen4PhiInstruction::Create(PLATFORM platform, GEN4_SSAIL_OPCODE opcode,
                                   unsigned int sources, unsigned int virtualRegister,
                                   CGen4PhiInstruction*& out)
{
    out = nullptr;
    if (!IsCoreFamilyIn(platform, 3, 9))
    {
        return 8;
    }
    return CompleteInstructionCreate(new CGen4PhiInstruction(opcode, virtualRegister), out,
                                     sources);
}

RETVAL CGen4PhiInstruction::Initialize(unsigned int sources)
{
    switch (m_Opcode)
    {
    case GEN4_SSAIL_OPCODE_REGISTER_PHI:
        SetNumRegSources(sources);
        SetNumRegDestinations(1);
        break;
    case GEN4_SSAIL_OPCODE_FLAG_PHI:
        SetNumFlagSources(sources);
        SetNumFlagDestinations(1);
        break;
    default:
        return 2;
    }
    const RETVAL sizes = AllocateSizeArrays();
    // Bit 0 of a RETVAL marks success, so 2 and 8 both fail this test and go back unchanged.
    if ((sizes & 1) == 0)
    {
        return sizes;
    }
    // Only register operands get sizes, written between the two allocations: three sources give
    // sizes 1, 1, 1 and a destination of size 1.
    if (m_Opcode == GEN4_SSAIL_OPCODE_REGISTER_PHI)
    {
        for (unsigned int i = 0; i < sources; ++i)
        {
            SetSourceRegSize(i, 1);
        }
        SetDestinationRegSize(0, 1);
    }
    return AllocateOperandArrays();
}

bool CGen4PhiInstruction::IsSimdReducible() const
{
    return true;
}

bool CGen4PhiInstruction::IsSimdReducedSourceAcceptable() const
{
    return true;
}

bool CGen4PhiInstruction::IsPhiInstruction() const
{
    return true;
}

void CGen4PhiInstruction::PrintCFG(CText&) const {}

void CGen4PhiInstruction::Print(CRegisterSets*) const {}
} // namespace GHAL3D
