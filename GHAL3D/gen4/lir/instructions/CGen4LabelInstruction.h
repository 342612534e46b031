// CGen4LabelInstruction.h: GHAL3D::CGen4LabelInstruction (instruction kind 23), a jump target.
// Its label number is immediate source 0, which the creator sets (SetImmSourceValue(0, n));
// the numbers come from the decomposer that makes the label. The control-flow graph starts a
// basic block at every label; converting one records the label at the current end of the EU
// instruction stream, where the label resolution later finds it.
#pragma once

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"

namespace GHAL3D
{
class CGen4LabelInstruction : public CGen4LIRInstruction
{
public:
    // Families 3 to 9 only (8 and out null otherwise, or when memory runs out).
    static RETVAL Create(PLATFORM platform, CGen4LabelInstruction*& out);
    static void Delete(CGen4LabelInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    // The label number (immediate source 0).
    unsigned int GetLabel() const { return GetImmSourceValue(0); }

    bool IsLabelInstruction() const override;
    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;
    // The kernel library's RecordLabel of the label number: 1, or 2 without a stream.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;
    // Slot 61: one immediate source; 8 without memory.
    RETVAL Initialize() override;

protected:
    CGen4LabelInstruction() : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_LABEL, 0) {}
};
} // namespace GHAL3D
