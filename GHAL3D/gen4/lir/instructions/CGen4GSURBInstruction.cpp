// CGen4GSURBInstruction.cpp: creation, layout and answers of the geometry URB message.
#include "GHAL3D/gen4/lir/instructions/CGen4GSURBInstruction.h"

#include "GHAL3D/gen4/lir/LIRInstructionCreate.h"

namespace GHAL3D
{
CGen4GSURBInstruction::CGen4GSURBInstruction(GEN4_GSIL_OPCODE opcode, unsigned int executionSize)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_GS_URB, executionSize), m_Opcode(opcode)
{
}

RETVAL CGen4GSURBInstruction::Create(PLATFORM platform, GEN4_GSIL_OPCODE opcode,
                                     unsigned int executionSize, unsigned int sourceCount,
                                     unsigned int destinationCount, unsigned int urbOffset,
                                     bool endOfThread, bool complete, bool used, bool allocate,
                                     G4HDL::EU_URB_SWIZZLE_CONTROL swizzle,
                                     CGen4GSURBInstruction*& out)
{
    const RETVAL result = CreateForFamilies(
        platform, 3, 9, out, [=] { return new CGen4GSURBInstruction(opcode, executionSize); },
        sourceCount, destinationCount);
    if (out != nullptr)
    {
        out->SetURBOffset(urbOffset);
        out->SetEndOfThread(endOfThread);
        out->SetComplete(complete);
        out->SetUsed(used);
        out->SetAllocate(allocate);
        out->SetSwizzleControl(swizzle);
    }
    return result;
}

RETVAL CGen4GSURBInstruction::Initialize(unsigned int sourceCount, unsigned int destinationCount)
{
    const bool write = m_Opcode == GEN4_GSIL_URB_WRITE;
    if ((!write && m_Opcode != GEN4_GSIL_FF_SYNC) || sourceCount == 0 || destinationCount > 1 ||
        (write && (sourceCount >> 1) + 1 > kMaxMessageLength) || (!write && sourceCount != 1))
    {
        return 2;
    }
    SOperandLayout layout;
    layout.regSources = sourceCount;
    layout.lastRegSourceSize = 2;
    layout.regDestinations = destinationCount;
    layout.regDestinationSizes[0] = 2;
    const RETVAL result = AllocateLayout(layout);
    if ((result & 1) != 0)
    {
        // The message in half registers: the data halves and the header pair.
        SetNumMrfRegSources(sourceCount + 1);
    }
    return result;
}

unsigned int CGen4GSURBInstruction::GetMessageLength() const
{
    // The predicate register sources the passes append (the destination's previous value) are
    // not part of the message.
    const unsigned int sources = GetNumRegSources() - GetNumPredicateRegSources();
    return m_Opcode == GEN4_GSIL_URB_WRITE ? (sources >> 1) + 1 : 1;
}

bool CGen4GSURBInstruction::IsOutputInstruction() const
{
    return true;
}

bool CGen4GSURBInstruction::IsEndOfThreadInstruction() const
{
    return GetEndOfThread();
}
} // namespace GHAL3D
