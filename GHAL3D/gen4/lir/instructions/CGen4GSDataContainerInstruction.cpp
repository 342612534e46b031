// CGen4GSDataContainerInstruction.cpp: creation, layouts, answers and the value-numbering key
// of the geometry data container instruction.
#include "GHAL3D/gen4/lir/instructions/CGen4GSDataContainerInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/lir/LIRInstructionCreate.h"

namespace GHAL3D
{
bool CGen4GSDataContainerValueNumberingHashKey::operator==(
    const CGen4GSDataContainerValueNumberingHashKey& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

CGen4GSDataContainerInstruction::CGen4GSDataContainerInstruction(GEN4_GSIL_OPCODE opcode,
                                                                 unsigned int executionSize)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_GS_DATA_CONTAINER, executionSize),
      m_Opcode(opcode)
{
}

RETVAL CGen4GSDataContainerInstruction::Create(PLATFORM, GEN4_GSIL_OPCODE opcode,
                                               unsigned int executionSize, unsigned int size,
                                               CGen4GSDataContainerInstruction*& out)
{
    return CompleteInstructionCreate(new CGen4GSDataContainerInstruction(opcode, executionSize),
                                     out, size);
}

RETVAL CGen4GSDataContainerInstruction::Initialize(unsigned int size)
{
    SOperandLayout layout;
    switch (m_Opcode)
    {
    case GEN4_GSIL_SETBITSET:
    case GEN4_GSIL_GETBITSET:
        layout.regSources = 3;
        layout.regSourceSizes[0] = size;
        layout.regSourceSizes[1] = kBitSetRegisters;
        layout.regSourceSizes[2] = size;
        layout.regDestinations = 1;
        layout.regDestinationSizes[0] = m_Opcode == GEN4_GSIL_SETBITSET ? kBitSetRegisters : size;
        break;
    case GEN4_GSIL_STOREOUTPUTDATA:
        layout.regSources = 3;
        layout.regSourceSizes[2] = size;
        layout.immediates = 1;
        break;
    case GEN4_GSIL_LOADOUTPUTDATA:
        layout.regSources = 2;
        layout.regSourceSizes[0] = size;
        layout.immediates = 1;
        layout.regDestinations = 1;
        break;
    default:
        return 2;
    }
    return AllocateLayout(layout);
}

bool CGen4GSDataContainerInstruction::IsIndexedStoreLoadInstruction() const
{
    return m_Opcode == GEN4_GSIL_STOREOUTPUTDATA || m_Opcode == GEN4_GSIL_LOADOUTPUTDATA;
}

bool CGen4GSDataContainerInstruction::SupportsLocalValueNumbering() const
{
    return SupportsOperandHashKey<CGen4GSDataContainerValueNumberingHashKey>(*this);
}

RETVAL CGen4GSDataContainerInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    return CreateOperandHashKey<CGen4GSDataContainerValueNumberingHashKey>(
        *this, GEN4_LIR_INSTRUCTION_TYPE_GS_DATA_CONTAINER, key,
        [&](CGen4GSDataContainerValueNumberingHashKey& own) { own.m_Opcode = m_Opcode; });
}
} // namespace GHAL3D
