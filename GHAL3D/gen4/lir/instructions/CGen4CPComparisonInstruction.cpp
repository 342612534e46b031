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
    return CreateForFamilies(platform, 3, 9, out,
                             [=] {
                                 return new CGen4CPComparisonInstruction(platform, opcode,
                                                                         executionSize);
                             });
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

void CGen4CPComparisonInstruction::SetComparison(SHADER_COMPARISON comparison)
{
    if (comparison != SHADER_COMPARISON_NONE)
    {
        m_Comparison = comparison;
    }
}

bool CGen4CPComparisonInstruction::SupportsWriteMasks() const
{
    return true;
}

bool CGen4CPComparisonInstruction::SupportsLocalValueNumbering() const
{
    return decltype(SGen4CPComparisonValueNumberingHashKey::m_Operands)::Fits(*this) &&
           CGen4LIRInstruction::SupportsLocalValueNumbering();
}

RETVAL CGen4CPComparisonInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    SGen4CPComparisonValueNumberingHashKey* own = nullptr;
    const RETVAL result =
        CreateOperandHashKey(*this, GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON, key, own);
    if ((result & 1) == 0)
    {
        return result;
    }
    own->m_Opcode = m_Opcode;
    own->m_Comparison = m_Comparison;
    std::memcpy(own->m_SourceNegate, m_SourceNegate.Bytes(), kNumSourceModifiers);
    std::memcpy(own->m_SourceAbsolute, m_SourceAbsolute.Bytes(), kNumSourceModifiers);
    own->m_InfinityWorkaroundEnable = m_InfinityWorkaroundEnable;
    return 1;
}
} // namespace GHAL3D
