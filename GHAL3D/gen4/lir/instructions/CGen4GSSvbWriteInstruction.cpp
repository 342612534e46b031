// CGen4GSSvbWriteInstruction.cpp: creation, layout and answers of the streamed-vertex-buffer
// write.
#include "GHAL3D/gen4/lir/instructions/CGen4GSSvbWriteInstruction.h"

#include "GHAL3D/gen4/lir/LIRInstructionCreate.h"

namespace GHAL3D
{
namespace
{
bool IsSvbWrite(unsigned int opcode)
{
    return opcode == GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE ||
           opcode == GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE_WITH_BTP;
}
} // namespace

CGen4GSSvbWriteInstruction::CGen4GSSvbWriteInstruction(GEN4_GSIL_OPCODE opcode,
                                                       unsigned int executionSize, bool controlBit1,
                                                       bool controlBit0, bool controlBit2)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE, executionSize), m_Opcode(opcode),
      m_ControlBit1(controlBit1 ? 1 : 0), m_ControlBit0(controlBit0 ? 1 : 0),
      m_ControlBit2(controlBit2 ? 1 : 0)
{
}

RETVAL CGen4GSSvbWriteInstruction::Create(PLATFORM platform, GEN4_GSIL_OPCODE opcode,
                                          unsigned int executionSize, unsigned int sourceCount,
                                          bool controlBit1, bool controlBit0, bool controlBit2,
                                          CGen4GSSvbWriteInstruction*& out)
{
    return CreateForFamilies(
        platform, 3, 9, out,
        [=]
        {
            return new CGen4GSSvbWriteInstruction(opcode, executionSize, controlBit1, controlBit0,
                                                  controlBit2);
        },
        sourceCount);
}

RETVAL CGen4GSSvbWriteInstruction::Initialize(unsigned int sourceCount)
{
    if (!IsSvbWrite(m_Opcode))
    {
        return 2;
    }
    SOperandLayout layout;
    layout.regSources = sourceCount;
    const RETVAL result = AllocateLayout(layout);
    if ((result & 1) == 0)
    {
        return result;
    }
    SetNumMrfRegSources(sourceCount != 0 ? sourceCount : 1);
    return result;
}

bool CGen4GSSvbWriteInstruction::IsOutputInstruction() const
{
    return IsSvbWrite(m_Opcode);
}
} // namespace GHAL3D
