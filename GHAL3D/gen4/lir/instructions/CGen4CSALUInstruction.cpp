// CGen4CSALUInstruction.cpp: creation, operand layout, modifiers and predicates of the
// channel-serial ALU instruction.
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"

#include "GHAL3D/gen4/lir/LIRInstructionCreate.h"

namespace GHAL3D
{
namespace
{
// The arc-cosine and arc-tangent sequences: their own kind, and two more families.
bool IsArcOpcode(GEN4_CSIL_OPCODE opcode)
{
    return opcode == 18 || opcode == 19;
}
} // namespace

CGen4CSALUInstruction::CGen4CSALUInstruction(PLATFORM platform, GEN4_CSIL_OPCODE opcode,
                                             unsigned int executionSize, bool predicated)
    : CGen4LIRInstruction(IsArcOpcode(opcode) ? GEN4_LIR_INSTRUCTION_TYPE_CS_ALU2
                                              : GEN4_LIR_INSTRUCTION_TYPE_CS_ALU,
                          executionSize),
      m_Opcode(opcode), m_Predicated(predicated ? 1 : 0), m_Platform(platform)
{
}

RETVAL CGen4CSALUInstruction::Create(PLATFORM platform, GEN4_CSIL_OPCODE opcode,
                                     unsigned int executionSize, unsigned int size, bool predicated,
                                     CGen4CSALUInstruction*& out)
{
    return CreateForFamilies(
        platform, 3, IsArcOpcode(opcode) ? 9 : 7, out,
        [=] { return new CGen4CSALUInstruction(platform, opcode, executionSize, predicated); },
        size);
}

RETVAL CGen4CSALUInstruction::Initialize(unsigned int size)
{
    if (m_Opcode != GEN4_CSIL_OPCODE_MOV_I)
    {
        return 2;
    }
    SetNumFlagSources(m_Predicated != 0 ? 1 : 0);
    SetNumRegDestinations(1);
    const RETVAL sizes = AllocateSizeArrays();
    if ((sizes & 1) == 0)
    {
        return sizes;
    }
    SetDestinationRegSize(0, size);
    SetNumImmSources(1);
    return AllocateOperandArrays();
}

bool CGen4CSALUInstruction::GetSourceNegate(unsigned int i) const
{
    return i < kNumSourceModifiers && m_SourceNegate[i] != 0;
}

void CGen4CSALUInstruction::SetSourceNegate(unsigned int i, bool on)
{
    if (i < kNumSourceModifiers)
    {
        m_SourceNegate[i] = on ? 1 : 0;
    }
}

bool CGen4CSALUInstruction::GetSourceAbsolute(unsigned int i) const
{
    return i < kNumSourceModifiers && m_SourceAbsolute[i] != 0;
}

void CGen4CSALUInstruction::SetSourceAbsolute(unsigned int i, bool on)
{
    if (i < kNumSourceModifiers)
    {
        m_SourceAbsolute[i] = on ? 1 : 0;
    }
}

bool CGen4CSALUInstruction::GetDestinationSaturate(unsigned int i) const
{
    return i < kNumDestinationModifiers && m_DestinationSaturate[i] != 0;
}

void CGen4CSALUInstruction::SetDestinationSaturate(unsigned int i, bool on)
{
    if (i < kNumDestinationModifiers)
    {
        m_DestinationSaturate[i] = on ? 1 : 0;
    }
}

bool CGen4CSALUInstruction::IsPredicateInstruction() const
{
    return m_Predicated != 0;
}

bool CGen4CSALUInstruction::IsMoveImmediateInstruction() const
{
    return m_Opcode == GEN4_CSIL_OPCODE_MOV_I;
}

bool CGen4CSALUInstruction::IsSimdReducible() const
{
    return !IsArcOpcode(m_Opcode) && m_Predicated == 0;
}

bool CGen4CSALUInstruction::IsSimdReducedSourceAcceptable() const
{
    return IsSimdReducible();
}

void CGen4CSALUInstruction::PrintCFG(CText&) const {}

void CGen4CSALUInstruction::Print(CRegisterSets*) const {}
} // namespace GHAL3D
