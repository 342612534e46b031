// CGen4CSComparisonInstruction.cpp: creation, layouts, fields, answers and the value-numbering
// key of the channel-serial comparison.
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/lir/LIRInstructionCreate.h"

namespace GHAL3D
{
namespace
{
constexpr unsigned int kFirstDiscard = 42;
constexpr unsigned int kLast = 52;

// The layout of the opcode (see the header); false for one of another class.
bool LayoutOf(unsigned int op, unsigned int r, CGen4LIRInstruction::SOperandLayout& l)
{
    l.flagDestinations = 1;
    l.regSourceSizes[0] = r;
    l.regSourceSizes[1] = r;
    if (op >= 24 && op <= 27)
    {
        l.regSources = 1;
        l.immediates = 1;
    }
    else if (op >= 38 && op <= 41)
    {
        l.regSources = 2;
    }
    else if (op >= 42 && op <= 44)
    {
        l.regSources = 3;
        l.regSourceSizes[2] = 1;
    }
    else if (op >= 45 && op <= 47)
    {
        l.regSources = 2;
        l.regSourceSizes[1] = 1;
        l.immediates = 1;
    }
    else if (op == 48 || op == 50)
    {
        l.flagDestinations = 0;
        l.regSources = op == 48 ? 2 : 1;
        l.regSourceSizes[0] = 1;
        l.regSourceSizes[1] = 1;
    }
    else if (op == 49)
    {
        l.flagDestinations = 0;
        l.flagSources = 2;
        l.regSources = 1;
        l.regSourceSizes[0] = 1;
        l.regDestinations = 1;
    }
    else if (op == 51 || op == 52)
    {
        l.regSources = 3;
        l.regSourceSizes[1] = 1;
        l.regSourceSizes[2] = 1;
    }
    else
    {
        return false;
    }
    return true;
}
} // namespace

bool SGen4CSComparisonValueNumberingHashKey::operator==(
    const SGen4CSComparisonValueNumberingHashKey& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

CGen4CSComparisonInstruction::CGen4CSComparisonInstruction(PLATFORM platform,
                                                           GEN4_CSIL_OPCODE opcode,
                                                           unsigned int executionSize)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON, executionSize), m_Opcode(opcode),
      m_Platform(platform)
{
}

RETVAL CGen4CSComparisonInstruction::Create(PLATFORM platform, GEN4_CSIL_OPCODE opcode,
                                            unsigned int executionSize, unsigned int size,
                                            CGen4CSComparisonInstruction*& out)
{
    return CreateForFamilies(
        platform, 3, 9, out,
        [=] { return new CGen4CSComparisonInstruction(platform, opcode, executionSize); }, size);
}

RETVAL CGen4CSComparisonInstruction::Initialize(unsigned int size)
{
    SOperandLayout layout;
    if (!LayoutOf(m_Opcode, size, layout))
    {
        return 2;
    }
    return AllocateLayout(layout);
}

bool CGen4CSComparisonInstruction::IsOutputInstruction() const
{
    return m_Opcode >= kFirstDiscard && m_Opcode <= kLast;
}

bool CGen4CSComparisonInstruction::IsSimdReducedSourceAcceptable() const
{
    return !IsPredicateInstruction();
}

bool CGen4CSComparisonInstruction::SupportsLocalValueNumbering() const
{
    return SupportsOperandHashKey<SGen4CSComparisonValueNumberingHashKey>(*this);
}

RETVAL CGen4CSComparisonInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    return CreateOperandHashKey<SGen4CSComparisonValueNumberingHashKey>(
        *this, GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON, key,
        [&](SGen4CSComparisonValueNumberingHashKey& own)
        {
            own.m_Opcode = m_Opcode;
            own.m_PredicateInverse = m_PredicateInverse;
            CopyComparisonFields(own);
        });
}
} // namespace GHAL3D
