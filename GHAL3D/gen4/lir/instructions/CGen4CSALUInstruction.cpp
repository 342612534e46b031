// CGen4CSALUInstruction.cpp: creation, operand layouts, modifiers, the answers the passes ask,
// the reduction to eight channels and the value-numbering key of the channel-serial ALU
// instruction.
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"

#include <algorithm>
#include <cstring>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/LIRHashKeyCreation.h"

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

// The layout of the opcode (see the header), every register operand n registers unless it
// says otherwise; false for a value this class refuses.
bool LayoutOf(unsigned int op, unsigned int n, bool predicated,
              CGen4LIRInstruction::SOperandLayout& l)
{
    const unsigned int p = predicated ? 1 : 0;
    // Every slot gets width n, even those the opcode will not use; the counts set below say which
    // slots are in use, and only the arc sequences replace a width.
    for (unsigned int i = 0; i < CGen4LIRInstruction::kMaxLayoutOperands; ++i)
    {
        l.regSourceSizes[i] = n;
        l.regDestinationSizes[i] = n;
    }
    l.flagSources = p;
    l.regDestinations = 1;
    // The exact opcodes are tested before the ranges because the roundings (12, 14, 15) and the
    // arc sequences (18, 19) also lie inside 1-23 and would otherwise get a plain unary layout
    // without a flag destination.
    if (op == GEN4_CSIL_OPCODE_MOV_I)
    {
        l.immediates = 1;
    }
    else if (op == GEN4_CSIL_OPCODE_FRNDE || op == GEN4_CSIL_OPCODE_FRNDU ||
             op == GEN4_CSIL_OPCODE_FRNDZ)
    {
        // A predicated rounding reads the destination's previous value as a second source.
        l.regSources = 1 + p;
        l.flagDestinations = 1;
    }
    else if (op == GEN4_CSIL_OPCODE_FACOS || op == GEN4_CSIL_OPCODE_FATAN)
    {
        // The result in the first n registers, the sequence's scratch after them.
        l.regSources = 1;
        l.flagDestinations = 1;
        // The && binds before the ?:, so only an arc tangent at n = 1 gets 8 registers; at n = 2
        // it gets 10, and the arc cosine gets 10 at either width.
        l.regDestinationSizes[0] = op == GEN4_CSIL_OPCODE_FATAN && n == 1 ? 8 : 10;
    }
    else if (In(op, 1, 23))
    {
        l.regSources = 1;
    }
    else if (In(op, 28, 29) || In(op, 32, 37))
    {
        // These forms have no flag source, so the predicated argument leaves no trace in the
        // layout; m_Predicated can therefore be set while the layout has no flag source, which
        // insertMovI checks for.
        l.flagSources = 0;
        l.regSources = 1;
        l.immediates = 1;
    }
    else if (In(op, 53, 68))
    {
        l.regSources = 2;
        l.regDestinations = In(op, 63, 64) ? 2 : 1;
    }
    else if (In(op, 70, 72))
    {
        l.flagSources = 0;
        l.regSources = 1;
        l.immediates = 2;
    }
    else if (In(op, 73, 78))
    {
        l.flagSources = 0;
        l.regSources = 2;
        l.immediates = 1;
    }
    else if (In(op, 79, 81))
    {
        // A select needs its flag to choose between the operands, so it has one flag source even
        // when predicated is false.
        l.flagSources = 1;
        l.regSources = 1;
        l.immediates = 1;
    }
    else if (In(op, 82, 85))
    {
        l.regSources = 3;
    }
    else if (op == GEN4_CSIL_OPCODE_FDP3 || op == GEN4_CSIL_OPCODE_FDP4)
    {
        l.regSources = op == GEN4_CSIL_OPCODE_FDP3 ? 6 : 8;
    }
    else if (In(op, 88, 90))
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

RETVAL SGen4CSALUValueNumberingHashKey::Create(SGen4CSALUValueNumberingHashKey*& key)
{
    // Arc instructions are of kind CS_ALU2, but their keys use this kind as well; m_Opcode in the
    // key is what separates them from the rest.
    return SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_CS_ALU, key);
}

bool SGen4CSALUValueNumberingHashKey::Fits(const CGen4LIRInstruction& in)
{
    return in.GetNumImmSources() <= kImmediates && in.GetNumRawSources() <= kRawSources &&
           in.GetNumRegSources() <= kRegSources;
}

bool SGen4CSALUValueNumberingHashKey::operator==(const SGen4LIRValueNumberingHashKey& other) const
{
    return Compare(other) == 0;
}

int SGen4CSALUValueNumberingHashKey::Compare(const SGen4LIRValueNumberingHashKey& other) const
{
    // The struct is packed, so no padding bytes can disturb the result. Integers are compared as
    // raw memory, so on a little-endian machine the order is consistent but not numeric: 256 (00
    // 01 00 00) sorts before 1 (01 00 00 00). other must be a full key of this type, since 210
    // bytes are read from it.
    return std::memcmp(this, &other, sizeof(*this));
}

CGen4CSALUInstruction::CGen4CSALUInstruction(PLATFORM platform, GEN4_CSIL_OPCODE opcode,
                                             unsigned int executionSize, bool predicated)
    : CGen4LIRInstruction(IsArcOpcode(opcode) ? GEN4_LIR_INSTRUCTION_TYPE_CS_ALU2
                                              : GEN4_LIR_INSTRUCTION_TYPE_CS_ALU,
                          executionSize),
      m_Opcode(opcode), m_Predicated(predicated ? 1 : 0), m_Platform(platform), m_ArityClass(0)
{
    // This has to run after the initializer list because it reads m_Opcode. The virtual
    // IsMoveImmediateInstruction it reaches resolves to this class's version while the constructor
    // runs.
    m_ArityClass = op2opType();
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
    static const unsigned int kMath[] = {7, 8, 10, 11, 16, 17, 18, 19, 20, 61, 65, 66, 67, 68};
    for (unsigned int op : kMath)
    {
        if ((result & 1) != 0 && m_Opcode == op)
        {
            AutoSetNumMrfRegSources();
        }
    }
    return result;
}

bool CGen4CSALUInstruction::isUnary() const
{
    // 69 counts as unary here although LayoutOf refuses it; likewise 30, 31, 91-96 and 183 have an
    // arity without a layout, so an arity does not prove that an instruction can be created.
    return In(m_Opcode, 1, 23) || m_Opcode == 69;
}

bool CGen4CSALUInstruction::isBinary() const
{
    return In(m_Opcode, 28, 37) || In(m_Opcode, 53, 68) || m_Opcode == 88 || In(m_Opcode, 91, 96);
}

bool CGen4CSALUInstruction::isTernary() const
{
    return In(m_Opcode, 70, 85) || In(m_Opcode, 88, 90) || m_Opcode == 183;
}

unsigned int CGen4CSALUInstruction::op2opType() const
{
    if (IsMoveImmediateInstruction())
    {
        return 0;
    }
    if (isUnary())
    {
        return 1;
    }
    // Binary has to be asked before ternary: 88 satisfies both tests and gets class 2 here, while
    // 89 and 90 get 3. The dot products, 86 and 87, satisfy none and get 4.
    if (isBinary())
    {
        return 2;
    }
    return isTernary() ? 3 : 4;
}

RETVAL CGen4CSALUInstruction::GetImmOpcode(GEN4_CSIL_OPCODE& out) const
{
    // Each pair is a two-source opcode and its immediate form. The predicate is not looked at, and
    // every form but 79 has a layout without a flag source, so a caller must rule out predicated
    // instructions itself. The selects 89 and 90 have no entry and end in 2.
    static const unsigned int kForms[][2] = {{53, 32}, {54, 33}, {58, 34}, {59, 28}, {60, 29},
                                             {62, 35}, {63, 36}, {64, 37}, {88, 79}};
    for (const auto& form : kForms)
    {
        if (form[0] == m_Opcode)
        {
            out = static_cast<GEN4_CSIL_OPCODE>(form[1]);
            return 1;
        }
    }
    return 2;
}

RETVAL CGen4CSALUInstruction::insertMovI(CGen4LIRInstruction*& out, unsigned int value,
                                         unsigned int destination, unsigned int size,
                                         unsigned int executionSize) const
{
    out = nullptr;
    if (destination >= GetNumRegDestinations())
    {
        return 2;
    }
    CGen4CSALUInstruction* move = nullptr;
    const RETVAL created =
        Create(m_Platform, GEN4_CSIL_OPCODE_MOV_I, executionSize, size, m_Predicated != 0, move);
    // A RETVAL counts as success when its lowest bit is set: 1 passes, 2 and 8 fail.
    if ((created & 1) == 0)
    {
        return created;
    }
    // Only registers that exist on both sides are copied. For an arc cosine with size 2 the
    // minimum of 2 and 10 is 2, so the move writes the result registers and leaves the scratch
    // ones out.
    const unsigned int registers = std::min(size, GetDestinationRegSize(destination));
    for (unsigned int k = 0; k < registers; ++k)
    {
        move->SetRegDestination(0, k, GetRegDestination(destination, k));
    }
    move->SetImmSourceValue(0, value);
    // The predicated flag alone does not prove a flag source, since the immediate forms drop it,
    // so the count is tested before slot 0 is read.
    if (m_Predicated != 0 && GetNumFlagSources() > 0)
    {
        move->SetFlagSource(0, GetFlagSource(0));
    }
    move->SetPredicateInverse(GetPredicateInverse());
    move->SetDestinationSaturate(0, GetDestinationSaturate(destination));
    move->SetFlags(GetFlags());
    move->SetScalar(GetScalar());
    move->SetSimdReducible(GetSimdReducible());
    out = move;
    return created;
}

RETVAL CGen4CSALUInstruction::insertRegMov(CGen4LIRInstruction*& out, unsigned int source,
                                           bool negate) const
{
    out = nullptr;
    if (source >= GetNumRegSources() || GetNumRegDestinations() == 0)
    {
        return 1;
    }
    // Two negations cancel: a source already marked negated with negate true gives false, and just
    // one of the two being true gives true.
    const bool negated = GetSourceNegate(source) != negate;
    const bool absolute = GetSourceAbsolute(source);
    const bool saturate = GetDestinationSaturate(0);
    const bool scalar = GetReplicateSourceScalar(source);
    const unsigned int n = GetDestinationRegSize(0);
    CGen4LIRInstruction* made = nullptr;
    RETVAL created = 1;
    if (m_Predicated == 0 && !GetPredicateInverse() && !negated && !absolute && !saturate &&
        !scalar)
    {
        CGen4CommonDataMovementInstruction* copy = nullptr;
        created = CGen4CommonDataMovementInstruction::Create(
            m_Platform, GEN4_COMMONIL_OPCODE_COPYREG, GetExecutionSize(), n, copy);
        made = copy;
    }
    else
    {
        CGen4CSALUInstruction* move = nullptr;
        created = Create(m_Platform, GEN4_CSIL_OPCODE_FMOV, GetExecutionSize(), n,
                         m_Predicated != 0, move);
        if ((created & 1) != 0)
        {
            move->SetSourceNegate(0, negated);
            move->SetSourceAbsolute(0, absolute);
            move->SetPredicateInverse(GetPredicateInverse());
            move->SetDestinationSaturate(0, saturate);
            if (scalar)
            {
                move->SetReplicateSourceScalar(0, true);
                move->SetSourceComponent(0, GetSourceComponent(source));
            }
            for (unsigned int i = 0; i < std::min(move->GetNumFlagSources(), GetNumFlagSources());
                 ++i)
            {
                move->SetFlagSource(i, GetFlagSource(i));
            }
        }
        made = move;
    }
    if ((created & 1) == 0)
    {
        return created;
    }
    for (unsigned int k = 0; k < std::min(n, made->GetDestinationRegSize(0)); ++k)
    {
        made->SetRegDestination(0, k, GetRegDestination(0, k));
    }
    // The source can be narrower than the move: a one-register replicated scalar with n = 2 gives
    // min(1, 2) = 1, so GetRegSource is never asked for a register the source lacks.
    for (unsigned int k = 0; k < std::min(GetSourceRegSize(source), made->GetSourceRegSize(0)); ++k)
    {
        made->SetRegSource(0, k, GetRegSource(source, k));
    }
    made->SetFlags(GetFlags());
    made->SetScalar(GetScalar());
    made->SetSimdReducible(GetSimdReducible());
    out = made;
    return created;
}

bool CGen4CSALUInstruction::ExtendSourceLiveRanges() const
{
    return CGen4LIRInstruction::ExtendSourceLiveRanges() || IsArcOpcode(m_Opcode) ||
           m_Opcode == GEN4_CSIL_OPCODE_GRADIENT_X || m_Opcode == GEN4_CSIL_OPCODE_GRADIENT_Y;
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
    return SGen4CSALUValueNumberingHashKey::Fits(*this) &&
           CGen4LIRInstruction::SupportsLocalValueNumbering();
}

bool CGen4CSALUInstruction::SupportsGlobalValueNumbering() const
{
    return SGen4CSALUValueNumberingHashKey::Fits(*this) &&
           CGen4LIRInstruction::SupportsGlobalValueNumbering();
}

RETVAL CGen4CSALUInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    SGen4CSALUValueNumberingHashKey* own = nullptr;
    // own may only be used once the success test below has passed. The outcome of Fits goes in as
    // an argument, and the copy loops further down rely on it to stay inside the key's arrays.
    const RETVAL header =
        CreateOwnHashKey(*this, SGen4CSALUValueNumberingHashKey::Fits(*this), key, own);
    if ((header & 1) == 0)
    {
        return header;
    }
    own->m_Opcode = m_Opcode;
    own->m_Predicated = m_Predicated;
    // The modifiers belong in the key because they change the result: a + b and a + (-b) read the
    // same registers and differ only in these marks.
    CopySourceModifiers(own->m_SourceNegate, own->m_SourceAbsolute);
    CopyResultModifiers(own->m_DestinationSaturate, &own->m_PredicateInverse);
    for (unsigned int k = 0; k < GetNumImmSources(); ++k)
    {
        own->m_ImmSourceValues[k] = GetImmSourceValue(k);
    }
    for (unsigned int k = 0; k < GetNumRawSources(); ++k)
    {
        own->m_RawSources[k] = GetRawSource(k);
    }
    for (unsigned int i = 0; i < GetNumRegSources(); ++i)
    {
        own->m_RegSourceSizes[i] = GetSourceRegSize(i);
        own->m_RegSourceComponents[i] = GetSourceComponent(i);
        own->m_RegSourceReplicateScalar[i] = GetReplicateSourceScalar(i) ? 1 : 0;
    }
    return header;
}

RETVAL CGen4CSALUInstruction::UpdateHashKeyRawSource(SGen4LIRValueNumberingHashKey* key,
                                                     unsigned int index, unsigned int value) const
{
    // The kind is checked before the cast, since m_RawSources belongs to this key type. The index
    // must be below both limits: with 2 raw sources recorded, index 2 is refused although the
    // array has 17 entries, because entries past the count take part in the bytewise comparison
    // and must stay zero.
    if (key == nullptr || key->GetType() != GEN4_LIR_INSTRUCTION_TYPE_CS_ALU ||
        index >= SGen4CSALUValueNumberingHashKey::kRawSources || index >= key->m_NumRawSources)
    {
        return 2;
    }
    static_cast<SGen4CSALUValueNumberingHashKey*>(key)->m_RawSources[index] = value;
    return 1;
}

CGen4CSALUInstruction*
CGen4CSALUInstruction::ReduceInstructionToSimd8(CGen4LIRInstructionList* list, RETVAL* result)
{
    if (result != nullptr)
    {
        *result = 1;
    }
    // A flag destination would be written over eight channels only.
    if (GetExecutionSize() <= 8 || GetNumRegDestinations() != 1 || GetNumFlagDestinations() != 0 ||
        list == nullptr || GetDestinationRegSize(0) == 0)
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
    // Comparing counts catches what the new layout cannot hold: a predicated two-source add has 1
    // flag source against 0 here and is dropped, while a select has 1 on both sides and goes on.
    if (reduced->GetNumRegSources() != GetNumRegSources() ||
        reduced->GetNumFlagSources() != GetNumFlagSources() ||
        reduced->GetNumImmSources() != GetNumImmSources())
    {
        // A predicate source or another flag source this instruction gained has no place in
        // the eight-channel layout.
        Delete(reduced);
        return nullptr;
    }
    // The instruction joins the list before its operands are filled in, and the list owns it from
    // here. No step after the success test returns early, so a caller never receives one half
    // filled.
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
    // Each cast selects one base class, so the assignment copies just that group of modifier
    // fields and leaves the kind, opcode, platform and operands of reduced as they were created.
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
        // Register 0 of each source is known to exist because sources of size 0 were turned away
        // above. A source replicating component 3 stays on 3; one that does not replicate is read
        // from channel 0.
        reduced->ConvertSourceToReplicateScalar(i, GetRegSource(i, 0), component);
    }
    for (unsigned int i = 0; i < GetNumFlagSources(); ++i)
    {
        reduced->SetFlagSource(i, GetFlagSource(i));
    }
    SGen4LIRInstructionFlags flags = GetFlags();
    // The reduced result stands for all channels, so it has to be written even where the execution
    // mask switches channels off, which NoMask ensures. flags is a local copy, so this instruction
    // keeps its own. An instruction that had NoMask already also keeps its NoCMask as it was.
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
