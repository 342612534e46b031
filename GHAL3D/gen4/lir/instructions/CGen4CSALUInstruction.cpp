// CGen4CSALUInstruction.cpp: creation, operand layouts, modifiers, the answers the passes ask,
// the reduction to eight channels and the value-numbering key of the channel-serial ALU
// instruction.
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/lir/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/LIRInstructionCreate.h"

namespace GHAL3D
{
namespace
{
constexpr unsigned int kReducedState = 4;

// The arc-cosine and arc-tangent sequences: their own kind, and two more families.
bool IsArcOpcode(GEN4_CSIL_OPCODE opcode)
{
    return opcode == GEN4_CSIL_OPCODE_FACOS || opcode == GEN4_CSIL_OPCODE_FATAN;
}

bool In(unsigned int op, unsigned int first, unsigned int last)
{
    return op >= first && op <= last;
}

// The layout of the opcode (see the header), every operand n registers; false for an opcode
// without one yet.
bool LayoutOf(unsigned int op, unsigned int n, bool predicated,
              CGen4LIRInstruction::SOperandLayout& l)
{
    l.flagSources = predicated ? 1 : 0;
    l.regDestinations = 1;
    if (op == GEN4_CSIL_OPCODE_MOV_I)
    {
        l.immediates = 1;
    }
    else if (op == GEN4_CSIL_OPCODE_MOV || op == GEN4_CSIL_OPCODE_FMOV ||
             op == GEN4_CSIL_OPCODE_FEXP2 || op == GEN4_CSIL_OPCODE_FLOG2)
    {
        l.regSources = 1;
    }
    else if (op == GEN4_CSIL_OPCODE_AND_I || op == GEN4_CSIL_OPCODE_ADD_I ||
             op == GEN4_CSIL_OPCODE_MUL_I)
    {
        l.flagSources = 0;
        l.regSources = 1;
        l.immediates = 1;
    }
    else if (In(op, GEN4_CSIL_OPCODE_AND, GEN4_CSIL_OPCODE_UREM))
    {
        l.regSources = 2;
        if (op == GEN4_CSIL_OPCODE_INTMUL || op == GEN4_CSIL_OPCODE_UINTMUL)
        {
            l.regDestinations = 2;
        }
    }
    else if (op == GEN4_CSIL_OPCODE_MAD_I)
    {
        l.flagSources = 0;
        l.regSources = 2;
        l.immediates = 1;
    }
    else if (In(op, GEN4_CSIL_OPCODE_FSEL_I, GEN4_CSIL_OPCODE_USEL_I))
    {
        l.flagSources = 1;
        l.regSources = 1;
        l.immediates = 1;
    }
    else if (In(op, GEN4_CSIL_OPCODE_FSEL, GEN4_CSIL_OPCODE_USEL))
    {
        l.flagSources = 1;
        l.regSources = 2;
    }
    else
    {
        return false;
    }
    for (unsigned int i = 0; i < CGen4LIRInstruction::kMaxLayoutOperands; ++i)
    {
        l.regSourceSizes[i] = n;
        l.regDestinationSizes[i] = n;
    }
    return true;
}
} // namespace

bool SGen4CSALUValueNumberingHashKey::operator==(const SGen4CSALUValueNumberingHashKey& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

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
    SOperandLayout layout;
    if (!LayoutOf(m_Opcode, size, m_Predicated != 0, layout))
    {
        return 2;
    }
    const RETVAL result = AllocateLayout(layout);
    // The extended-math operations send their operands to the math box: every register
    // source slot (predicates are added later) is a payload unit.
    static const unsigned int kMath[] = {7, 8, 10, 11, 16, 17, 20, 61, 65, 66, 67, 68};
    for (unsigned int op : kMath)
    {
        if ((result & 1) != 0 && m_Opcode == op)
        {
            AutoSetNumMrfRegSources();
        }
    }
    return result;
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

bool CGen4CSALUInstruction::SupportsLocalValueNumbering() const
{
    return SupportsOperandHashKey<SGen4CSALUValueNumberingHashKey>(*this);
}

RETVAL CGen4CSALUInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    return CreateOperandHashKey<SGen4CSALUValueNumberingHashKey>(
        *this, GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, key,
        [&](SGen4CSALUValueNumberingHashKey& own)
        {
            own.m_Opcode = m_Opcode;
            own.m_Predicated = m_Predicated;
            CopySourceModifiers(own.m_SourceNegate, own.m_SourceAbsolute);
            CopyResultModifiers(own.m_DestinationSaturate, &own.m_PredicateInverse);
        });
}

CGen4CSALUInstruction*
CGen4CSALUInstruction::ReduceInstructionToSimd8(CGen4LIRInstructionList* list, RETVAL* result)
{
    if (result != nullptr)
    {
        *result = 1;
    }
    if (GetExecutionSize() <= 8 || GetNumRegDestinations() != 1 || list == nullptr ||
        GetDestinationRegSize(0) == 0)
    {
        return nullptr;
    }
    for (unsigned int i = 0; i < GetNumRegSources(); ++i)
    {
        if (GetSourceRegSize(i) == 0)
        {
            return nullptr; // an emptied operand has no register to replicate
        }
    }
    CGen4CSALUInstruction* reduced = nullptr;
    const RETVAL created = Create(m_Platform, m_Opcode, 8, 1, false, reduced);
    if ((created & 1) == 0)
    {
        // This instruction's family and opcode were accepted, so only memory can be missing.
        if (result != nullptr)
        {
            *result = created;
        }
        return nullptr;
    }
    if (reduced->GetNumRegSources() != GetNumRegSources() ||
        reduced->GetNumFlagSources() != GetNumFlagSources() ||
        reduced->GetNumImmSources() != GetNumImmSources())
    {
        // A predicate source or another flag source this instruction gained has no place in
        // the eight-channel layout.
        Delete(reduced);
        return nullptr;
    }
    const RETVAL added = list->AddInstruction(reduced);
    if ((added & 1) == 0)
    {
        if (result != nullptr)
        {
            *result = added;
        }
        return nullptr; // the list released it
    }
    reduced->SetRegDestination(0, 0, GetRegDestination(0, 0));
    static_cast<TGen4SourceModifiers<8>&>(*reduced) = *this;
    static_cast<CGen4ResultModifiers&>(*reduced) = *this;
    for (unsigned int i = 0; i < GetNumImmSources(); ++i)
    {
        reduced->SetImmSourceValue(i, GetImmSourceValue(i));
    }
    for (unsigned int i = 0; i < GetNumRegSources(); ++i)
    {
        // A source that replicates one component already keeps reading that component; any
        // other uniform source holds its value in channel 0.
        const unsigned int component = GetReplicateSourceScalar(i) ? GetSourceComponent(i) : 0;
        reduced->ConvertSourceToReplicateScalar(i, GetRegSource(i, 0), component);
    }
    for (unsigned int i = 0; i < GetNumFlagSources(); ++i)
    {
        reduced->SetFlagSource(i, GetFlagSource(i));
    }
    SGen4LIRInstructionFlags flags = GetFlags();
    if (!flags.GetNoMask())
    {
        flags.SetNoMask(true);
        flags.SetNoCMask(false);
    }
    reduced->SetFlags(flags);
    reduced->SetSimdReducible(kReducedState);
    return reduced;
}

void CGen4CSALUInstruction::PrintCFG(CText&) const {}

void CGen4CSALUInstruction::Print(CRegisterSets*) const {}
} // namespace GHAL3D
