// CGen4CSComparisonInstruction.cpp: creation, layouts, fields, answers, constant folding and
// the value-numbering key of the channel-serial comparison.
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/lir/instructions/LIRHashKeyCreation.h"
#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"
#include "GHAL3D/gen4/lir/instructions/Gen4ComparisonConditionalModifier.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// Opcodes 42 to 52 form one unbroken run of pixel-mask changing forms, so IsOutputInstruction can
// test a plain range; a form added outside it would not count as output.
constexpr unsigned int kFirstDiscard = 42;
constexpr unsigned int kLast = 52;

// The layout of the opcode (see the header); false for one of another class.
bool LayoutOf(unsigned int op, unsigned int r, CGen4LIRInstruction::SOperandLayout& l)
{
    // These are the defaults of the compare forms, and the branches below override what differs.
    // They are written before the opcode is known to be valid, so after a false return the layout
    // is partly filled and must not be used.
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
        // The kill forms compare nothing: the sizes are forced to one register, so the caller's r
        // has no effect for 48 to 50.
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

typedef SGen4CSComparisonValueNumberingHashKey CKey;

bool FitsKey(const CGen4LIRInstruction& in)
{
    // For example, opcode 42 with three-register values has 3 + 3 + 1 = 7 raw sources and fits;
    // with four registers it has 9, over the 8 allowed.
    return in.GetNumImmSources() <= CKey::kImmediates &&
           in.GetNumRawSources() <= CKey::kRawSources && in.GetNumRegSources() <= CKey::kRegSources;
}

// The type a fold looks the compared values up as; false for the kill forms (48-50).
bool FoldType(unsigned int op, EU_REGISTER_TYPE& type)
{
    // The immediate forms and the alpha tests have a type here but no entry in ImmediateForm.
    // Their look-ups still run in ConstantFolding, and a failing one is returned, though they
    // never yield a replacement.
    switch (op)
    {
    case 24:
    case 25:
    case 38:
    case 39:
    case 42:
    case 45:
    case 52:
        type = EU_REGISTER_TYPE_F;
        return true;
    case 26:
    case 40:
    case 43:
    case 46:
        type = EU_REGISTER_TYPE_D;
        return true;
    case 27:
    case 41:
    case 44:
    case 47:
    case 51:
        type = EU_REGISTER_TYPE_UD;
        return true;
    default:
        return false;
    }
}

// The immediate form of a register compare; 0 for an opcode that has none.
unsigned int ImmediateForm(unsigned int op)
{
    switch (op)
    {
    case 38:
        return 24;
    case 39:
        return 25;
    case 40:
        return 26;
    case 41:
        return 27;
    case 42:
        return 45;
    case 43:
        return 46;
    case 44:
        return 47;
    default:
        return 0;
    }
}
} // namespace

bool SGen4CSComparisonValueNumberingHashKey::operator==(
    const SGen4CSComparisonValueNumberingHashKey& other) const
{
    // Comparing raw bytes works because the key is packed and starts zero-filled: there is no
    // padding, and operand slots an instruction does not use stay equal. A new field must keep to
    // this.
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

int SGen4CSComparisonValueNumberingHashKey::Compare(
    const SGen4CSComparisonValueNumberingHashKey& other) const
{
    // The result serves as a consistent order, not a numeric one: on a little-endian host a field
    // holding 256 sorts before one holding 1.
    return std::memcmp(this, &other, sizeof(*this));
}

// The opcode is stored unchecked; Initialize is what rejects one without a layout.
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
    // The opcode is tested first, so an unknown one allocates nothing.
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

bool CGen4CSComparisonInstruction::ExtendSourceLiveRanges() const
{
    return m_Opcode == GEN4_CSIL_OPCODE_DISCARD_KILLPIX_PREDICATED ||
           CGen4LIRInstruction::ExtendSourceLiveRanges();
}

bool CGen4CSComparisonInstruction::SupportsLocalValueNumbering() const
{
    return FitsKey(*this) && CGen4LIRInstruction::SupportsLocalValueNumbering();
}

RETVAL CGen4CSComparisonInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    CKey* own = nullptr;
    const RETVAL made = CreateOwnHashKey(*this, FitsKey(*this), key, own);
    // Success is bit 0 of the result: 1 passes, while 2 and 8 both have it clear.
    if ((made & 1) == 0)
    {
        return made;
    }
    own->m_Opcode = m_Opcode;
    own->m_PredicateInverse = m_PredicateInverse;
    CopyComparisonFields(*own);
    for (unsigned int i = 0; i < GetNumImmSources(); ++i)
    {
        own->m_ImmSourceValues[i] = GetImmSourceValue(i);
    }
    // The raw list is flat, so the sizes stored below are needed to tell where one source ends:
    // four registers split 1 + 3 and 2 + 2 would otherwise look alike.
    for (unsigned int k = 0; k < GetNumRawSources(); ++k)
    {
        own->m_RawSources[k] = GetRawSource(k);
    }
    for (unsigned int i = 0; i < GetNumRegSources(); ++i)
    {
        own->m_SourceSizes[i] = GetSourceRegSize(i);
        own->m_SourceComponents[i] = GetSourceComponent(i);
        own->m_ReplicateScalar[i] = GetReplicateSourceScalar(i) ? 1 : 0;
    }
    return 1;
}

RETVAL CGen4CSComparisonInstruction::ConstantFolding(CGen4LIRInstruction*& replacement,
                                                     CGen4SSAMappingTable*, CGen4RegImmedMap* map)
{
    // Cleared first, so each early return leaves the caller with no replacement; a result of 1
    // with null means that nothing was folded.
    replacement = nullptr;
    EU_REGISTER_TYPE type = EU_REGISTER_TYPE_F;
    if (GetNumPredicateRegSources() != 0 || !FoldType(m_Opcode, type) || GetNumRegSources() == 0)
    {
        return 1;
    }
    // The look-ups of every register source, in order; the first failure ends the fold.
    constexpr unsigned int kMaxSources = CGen4LIRInstruction::kMaxLayoutOperands;
    // Entries start as false, so found[2] reads as not found for a compare with only two sources.
    bool found[kMaxSources] = {};
    unsigned int value[kMaxSources] = {};
    const unsigned int sources =
        GetNumRegSources() < kMaxSources ? GetNumRegSources() : kMaxSources;
    for (unsigned int i = 0; i < sources; ++i)
    {
        // The source's own marks go into the look-up because the replacement's immediate carries
        // none; only the sources that stay get their marks copied below.
        const RETVAL looked = FindImmediate(i, type, GetSourceAbsolute(i), GetSourceNegate(i), map,
                                            found[i], value[i]);
        if ((looked & 1) == 0)
        {
            return looked;
        }
    }
    const unsigned int target = ImmediateForm(m_Opcode);
    const bool discard = m_Opcode >= GEN4_CSIL_OPCODE_DISCARD_FCMP;
    // Equal found marks mean that neither or both compared sources are known, and neither case
    // folds. Opcode 39 passes only with source 1 known, so its comparison is never mirrored.
    if (target == 0 || sources < 2 || found[0] == found[1] || (discard && found[2]) ||
        (m_Opcode == GEN4_CSIL_OPCODE_FCMPN && !found[1]))
    {
        return 1;
    }
    // Exactly one of the two is known at this point, so found[0] alone decides which.
    const unsigned int immediate = found[0] ? 0 : 1;
    unsigned int size = 0;
    // The widest source sets the size, even if it is the one being replaced. With a known source 0
    // of two registers and a source 1 of one, the replacement is created with two and trimmed
    // below.
    for (unsigned int i = 0; i < GetNumRegSources(); ++i)
    {
        size = GetSourceRegSize(i) > size ? GetSourceRegSize(i) : size;
    }
    CGen4CSComparisonInstruction* made = nullptr;
    const RETVAL created =
        Create(m_Platform, static_cast<GEN4_CSIL_OPCODE>(target), GetExecutionSize(), size, made);
    if ((created & 1) == 0)
    {
        return created;
    }
    // The sources that stay, in order, into the replacement's register sources.
    unsigned int j = 0;
    // Here i walks the old sources and j the new ones. For opcode 42 with source 0 known, source 1
    // becomes source 0 and the pixel mask moves from 2 to 1.
    for (unsigned int i = 0; i < sources && j < made->GetNumRegSources(); ++i)
    {
        if (i == immediate)
        {
            continue;
        }
        const unsigned int registers = GetSourceRegSize(i);
        // A replicated scalar is described by its first register and component alone, so its other
        // registers are not copied.
        if (GetReplicateSourceScalar(i) && registers > 0)
        {
            made->ConvertSourceToReplicateScalar(j, GetRegSource(i, 0), GetSourceComponent(i));
        }
        else
        {
            for (unsigned int k = 0; k < registers && k < made->GetSourceRegSize(j); ++k)
            {
                made->SetRegSource(j, k, GetRegSource(i, k));
            }
            // Surplus registers are removed at the same offset each time; the loop ends as the
            // source shrinks to the width of the old one.
            while (made->GetSourceRegSize(j) > registers)
            {
                made->RemoveRawSource(made->GetSourceRegOffset(j) + registers);
            }
        }
        made->SetSourceNegate(j, GetSourceNegate(i));
        made->SetSourceAbsolute(j, GetSourceAbsolute(i));
        ++j;
    }
    made->SetImmSourceValue(0, value[immediate]);
    // The same flag is written as before, so its readers need no change.
    made->SetFlagDestination(0, GetFlagDestination(0));
    for (unsigned int f = 0; f < GetNumFlagSources() && f < made->GetNumFlagSources(); ++f)
    {
        made->SetFlagSource(f, GetFlagSource(f));
    }
    // Swapping the operands reverses an ordering: 2.0 less than x, with 2.0 in source 0, becomes x
    // greater than 2.0.
    made->SetComparison(immediate == 0 ? MirroredComparison(GetComparison()) : GetComparison());
    made->SetFlags(GetFlags());
    made->SetPredicateInverse(GetPredicateInverse());
    // Handed out only once fully filled in; the caller takes over the reference obtained from
    // Create.
    replacement = made;
    return 1;
}
} // namespace GHAL3D
