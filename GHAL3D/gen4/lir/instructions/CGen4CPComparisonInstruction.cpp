// CGen4CPComparisonInstruction.cpp: creation, layouts, fields and the value-numbering key of
// the channel-parallel comparison.
#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/lir/LIRInstructionCreate.h"

namespace GHAL3D
{
bool SGen4CPComparisonValueNumberingHashKey::operator==(
    const SGen4CPComparisonValueNumberingHashKey& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

CGen4CPComparisonInstruction::CGen4CPComparisonInstruction(PLATFORM platform,
                                                           GEN4_CPIL_OPCODE opcode,
                                                           unsigned int executionSize)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON, executionSize), m_Opcode(opcode),
      m_Platform(platform)
{
}

RETVAL CGen4CPComparisonInstruction::Create(PLATFORM platform, GEN4_CPIL_OPCODE opcode,
                                            unsigned int executionSize,
                                            CGen4CPComparisonInstruction*& out)
{
    return CreateForFamilies(
        platform, 3, 9, out,
        [=] { return new CGen4CPComparisonInstruction(platform, opcode, executionSize); });
}

RETVAL CGen4CPComparisonInstruction::Initialize()
{
    SOperandLayout layout;
    layout.flagDestinations = 1;
    switch (m_Opcode)
    {
    case GEN4_CPIL_OPCODE_FCMP_I:
    case GEN4_CPIL_OPCODE_VFCMP_I:
    case GEN4_CPIL_OPCODE_ICMP_I:
    case GEN4_CPIL_OPCODE_UCMP_I:
        layout.regSources = 1;
        layout.immediates = 1;
        break;
    case GEN4_CPIL_OPCODE_FCMP:
    case GEN4_CPIL_OPCODE_FCMPN:
    case GEN4_CPIL_OPCODE_ICMP:
    case GEN4_CPIL_OPCODE_UCMP:
        layout.regSources = 2;
        break;
    default:
        return 2;
    }
    return AllocateLayout(layout);
}

bool CGen4CPComparisonInstruction::SupportsWriteMasks() const
{
    return true;
}

bool CGen4CPComparisonInstruction::SupportsLocalValueNumbering() const
{
    return SupportsOperandHashKey<SGen4CPComparisonValueNumberingHashKey>(*this);
}

RETVAL CGen4CPComparisonInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    return CreateOperandHashKey<SGen4CPComparisonValueNumberingHashKey>(
        *this, GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON, key,
        [&](SGen4CPComparisonValueNumberingHashKey& own)
        {
            own.m_Opcode = m_Opcode;
            CopyComparisonFields(own);
        });
}
} // namespace GHAL3D
