// CGen4CPALUInstruction.cpp: creation, operand layouts, modifiers, the questions the passes ask
// and the value-numbering key of the channel-parallel ALU instruction.
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/lir/LIRInstructionCreate.h"

namespace GHAL3D
{
namespace
{
bool In(unsigned int op, unsigned int first, unsigned int last)
{
    return op >= first && op <= last;
}

// The layout of the opcode (see the header); false for an opcode without one.
bool LayoutOf(unsigned int op, unsigned int n, bool predicated,
              CGen4LIRInstruction::SOperandLayout& l)
{
    const unsigned int p = predicated ? 1 : 0;
    l.flagSources = p;
    l.regDestinations = 1;
    if (op <= 1)
    {
        l.immediates = 1;
        l.regDestinationSizes[0] = n;
    }
    else if (In(op, 2, 7) || op == 22)
    {
        l.regSources = 1;
    }
    else if (In(op, 8, 12) || In(op, 19, 21) || op == 67)
    {
        l.regSources = 1;
        l.regDestinationSizes[0] = n;
    }
    else if (op == 13 || op == 14)
    {
        l.regSources = 1;
        l.flagDestinations = 1;
        l.regDestinationSizes[0] = 10;
    }
    else if (In(op, 15, 18))
    {
        l.flagSources = 0;
        l.regSources = 1;
        l.flagDestinations = 1;
    }
    else if (In(op, 28, 31) || op == 34 || op == 35 || In(op, 38, 42))
    {
        l.immediates = 1;
        l.regSources = 1;
    }
    else if (op == 36 || op == 37)
    {
        l.immediates = 1;
        l.regSources = 1;
        l.regDestinations = 2;
    }
    else if (In(op, 47, 54) || In(op, 56, 59) || op == 66)
    {
        l.regSources = 2;
    }
    else if (op == 55 || In(op, 62, 65))
    {
        l.regSources = 2;
        l.regDestinationSizes[0] = n;
    }
    else if (op == 60 || op == 61)
    {
        l.regSources = 2;
        l.regDestinations = 2;
    }
    else if (In(op, 68, 70))
    {
        l.immediates = 2;
        l.regSources = 1;
    }
    else if (In(op, 71, 76))
    {
        l.immediates = 1;
        l.regSources = 2;
    }
    else if (In(op, 77, 79))
    {
        l.immediates = 1;
        l.flagSources = 1;
        l.regSources = 1;
    }
    else if (In(op, 80, 82))
    {
        l.regSources = 3;
    }
    else if (In(op, 83, 85))
    {
        l.flagSources = 1;
        l.regSources = 2;
    }
    else
    {
        return false;
    }
    return true;
}
} // namespace

bool SGen4CPALUValueNumberingHashKey::operator==(const SGen4CPALUValueNumberingHashKey& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

CGen4CPALUInstruction::CGen4CPALUInstruction(PLATFORM platform, GEN4_CPIL_OPCODE opcode,
                                             unsigned int executionSize, bool predicated)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_CP_ALU, executionSize), m_Opcode(opcode),
      m_Predicated(predicated ? 1 : 0), m_Platform(platform)
{
}

RETVAL CGen4CPALUInstruction::Create(PLATFORM platform, GEN4_CPIL_OPCODE opcode,
                                     unsigned int executionSize, unsigned int size, bool predicated,
                                     CGen4CPALUInstruction*& out)
{
    return CreateForFamilies(
        platform, 3, 7, out,
        [=] { return new CGen4CPALUInstruction(platform, opcode, executionSize, predicated); },
        size);
}

RETVAL CGen4CPALUInstruction::Initialize(unsigned int size)
{
    SOperandLayout layout;
    if (!LayoutOf(m_Opcode, size, m_Predicated != 0, layout))
    {
        return 2;
    }
    const RETVAL result = AllocateLayout(layout);
    // The extended-math operations send their operands to the math box: every register
    // source slot (predicates are added later) is a payload unit.
    static const unsigned int kMath[] = {8, 9, 11, 12, 19, 20, 21, 55, 62, 63, 64, 65, 67};
    for (unsigned int op : kMath)
    {
        if ((result & 1) != 0 && m_Opcode == op)
        {
            AutoSetNumMrfRegSources();
        }
    }
    return result;
}

bool CGen4CPALUInstruction::IsMoveImmediateInstruction() const
{
    return m_Opcode == GEN4_CPIL_OPCODE_MOV_I || m_Opcode == GEN4_CPIL_OPCODE_VFMOV_I;
}

bool CGen4CPALUInstruction::IsPredicateInstruction() const
{
    return m_Predicated != 0;
}

bool CGen4CPALUInstruction::SupportsWriteMasks() const
{
    return true;
}

bool CGen4CPALUInstruction::IsSIMD() const
{
    return !In(m_Opcode, GEN4_CPIL_OPCODE_FDP2, GEN4_CPIL_OPCODE_FDP4) &&
           m_Opcode != GEN4_CPIL_OPCODE_FSINCOS;
}

bool CGen4CPALUInstruction::SupportsLocalValueNumbering() const
{
    return SupportsOperandHashKey<SGen4CPALUValueNumberingHashKey>(*this);
}

RETVAL CGen4CPALUInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    return CreateOperandHashKey<SGen4CPALUValueNumberingHashKey>(
        *this, GEN4_LIR_INSTRUCTION_TYPE_CP_ALU, key,
        [&](SGen4CPALUValueNumberingHashKey& own)
        {
            own.m_Opcode = m_Opcode;
            own.m_Predicated = m_Predicated;
            CopySourceModifiers(own.m_SourceNegate, own.m_SourceAbsolute);
            CopyResultModifiers(own.m_DestinationSaturate, &own.m_PredicateInverse);
        });
}
} // namespace GHAL3D
