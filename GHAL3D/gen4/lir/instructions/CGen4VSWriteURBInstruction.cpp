// CGen4VSWriteURBInstruction.cpp: creation, layout and answers of the vertex URB write.
#include "GHAL3D/gen4/lir/instructions/CGen4VSWriteURBInstruction.h"

#include "GHAL3D/gen4/lir/LIRInstructionCreate.h"

namespace GHAL3D
{
CGen4VSWriteURBInstruction::CGen4VSWriteURBInstruction(GEN4_VSIL_OPCODE opcode,
                                                       unsigned int executionSize)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_VS_WRITE_URB, executionSize), m_Opcode(opcode)
{
}

RETVAL CGen4VSWriteURBInstruction::Create(PLATFORM platform, GEN4_VSIL_OPCODE opcode,
                                          unsigned int executionSize, unsigned int n,
                                          CGen4VSWriteURBInstruction*& out)
{
    return CreateForFamilies(
        platform, 3, 9, out, [=] { return new CGen4VSWriteURBInstruction(opcode, executionSize); },
        n);
}

RETVAL CGen4VSWriteURBInstruction::Initialize(unsigned int n)
{
    if (m_Opcode != GEN4_VSIL_OPCODE_WRITEURB || n > kMaxDataRegisters)
    {
        return 2;
    }
    m_DataRegisters = n;
    SOperandLayout layout;
    layout.regSources = n + 1;
    return AllocateLayout(layout);
}

bool CGen4VSWriteURBInstruction::IsOutputInstruction() const
{
    return true;
}

bool CGen4VSWriteURBInstruction::IsEndOfThreadInstruction() const
{
    return GetLastWrite();
}
} // namespace GHAL3D
