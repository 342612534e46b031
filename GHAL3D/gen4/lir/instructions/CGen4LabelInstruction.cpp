// CGen4LabelInstruction.cpp: creation, operand layout and conversion of the label instruction.
#include "GHAL3D/gen4/lir/instructions/CGen4LabelInstruction.h"

#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"

namespace GHAL3D
{
RETVAL CGen4LabelInstruction::Create(PLATFORM platform, CGen4LabelInstruction*& out)
{
    out = nullptr;
    // The family is checked before anything is allocated, so a refusal leaves out null and nothing
    // to free.
    if (!IsCoreFamilyIn(platform, 3, 9))
    {
        return 8;
    }
    return CompleteInstructionCreate(new CGen4LabelInstruction(), out);
}

RETVAL CGen4LabelInstruction::Initialize()
{
    // The single immediate source is the only operand, and its count must be set before the arrays
    // are allocated.
    SetNumImmSources(1);
    const RETVAL sizes = AllocateSizeArrays();
    if ((sizes & 1) == 0)
    {
        return sizes;
    }
    return AllocateOperandArrays();
}

bool CGen4LabelInstruction::IsLabelInstruction() const
{
    return true;
}

void CGen4LabelInstruction::PrintCFG(CText&) const {}

void CGen4LabelInstruction::Print(CRegisterSets*) const {}

RETVAL CGen4LabelInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    // No instruction is appended here; the context records the label, and its result is returned
    // unchanged so that a failure reaches the caller.
    return context.RecordLabel(GetLabel());
}
} // namespace GHAL3D
