// CGen4CPComparisonInstruction.cpp: creation, layouts, fields, constant folding and the
// value-numbering key of the channel-parallel comparison.
#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"

#include <cstring>

#include "G4HDL/EUValueHelpers.h"
#include "GHAL3D/gen4/lir/instructions/LIRHashKeyCreation.h"
#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"
#include "GHAL3D/gen4/lir/instructions/Gen4ComparisonConditionalModifier.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
typedef SGen4CPComparisonValueNumberingHashKey CKey;

// The key has fixed arrays and CreateHashKey fills them by operand count, so an instruction that
// fails this test would write past their ends.
bool FitsKey(const CGen4LIRInstruction& in)
{
    return in.GetNumImmSources() <= CKey::kImmediates &&
           in.GetNumRawSources() <= CKey::kRawSources &&
           in.GetNumRegSources() <= CKey::kRegSources &&
           in.GetNumFlagSources() <= CKey::kFlagSources;
}

// Copies the bits instead of converting the number: 0x3F800000 gives 1.0f, not 1065353216.0f. The
// memcpy also avoids reading an integer through a float pointer, which the language leaves
// undefined.
float AsFloat(unsigned int bits)
{
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
} // namespace

// Comparing raw memory works only because the struct is packed, without padding bytes, and starts
// zero-filled. A field added to the key must keep both properties, or equal comparisons could get
// unequal keys.
bool SGen4CPComparisonValueNumberingHashKey::operator==(
    const SGen4CPComparisonValueNumberingHashKey& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

// Gives a consistent order, not a numeric one: on a little-endian host the low byte of a 32-bit
// field is compared first.
int SGen4CPComparisonValueNumberingHashKey::Compare(
    const SGen4CPComparisonValueNumberingHashKey& other) const
{
    return std::memcmp(this, &other, sizeof(*this));
}

// Stores the opcode and platform only; the operand slots come from Initialize.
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
    // The constructor is protected, so the object is made in a lambda written inside the class,
    // which has the access that the shared helper lacks.
    return CreateForFamilies(
        platform, 3, 9, out,
        [=] { return new CGen4CPComparisonInstruction(platform, opcode, executionSize); });
}

RETVAL CGen4CPComparisonInstruction::Initialize()
{
    SOperandLayout layout;
    layout.flagDestinations = 1;
    // Predicate flag sources are not part of the layout; a creator adds them one at a time
    // afterwards, as ConstantFolding does. An opcode outside these lists is refused before
    // anything is allocated.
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
    // The same size test guards CreateHashKey, so an instruction that answers true here is not
    // refused a key for its operand counts.
    return FitsKey(*this) && CGen4LIRInstruction::SupportsLocalValueNumbering();
}

// own is the typed pointer to the key handed back through key. Slots beyond the operand counts are
// not written and keep their zero fill, so they compare equal between instructions of the same
// shape.
RETVAL CGen4CPComparisonInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    CKey* own = nullptr;
    const RETVAL made = CreateOwnHashKey(*this, FitsKey(*this), key, own);
    if ((made & 1) == 0)
    {
        return made;
    }
    own->m_Opcode = m_Opcode;
    if (GetNumFlagDestinations() != 0)
    {
        own->m_DestinationMask = GetFlagDestinationWriteMask(0).m_value;
    }
    if (GetNumPredicateFlagSources() != 0)
    {
        own->m_PredicateUseMask = GetPredicateFlagUseMask(0).m_value;
    }
    for (unsigned int i = 0; i < GetNumFlagSources(); ++i)
    {
        own->m_FlagSourceSwizzles[i] = GetFlagSourceSwizzle(i).m_value;
    }
    CopyComparisonFields(*own);
    for (unsigned int i = 0; i < GetNumImmSources(); ++i)
    {
        own->m_ImmSourceValues[i] = GetImmSourceValue(i);
    }
    for (unsigned int k = 0; k < GetNumRawSources(); ++k)
    {
        own->m_RawSources[k] = GetRawSource(k);
    }
    for (unsigned int i = 0; i < GetNumRegSources(); ++i)
    {
        own->m_SourceSizes[i] = GetSourceRegSize(i);
        own->m_SourceComponents[i] = GetSourceComponent(i);
        own->m_ReplicateVector[i] = GetReplicateSourceVector(i) ? 1 : 0;
        own->m_RegSourceSwizzles[i] = GetRegSourceSwizzle(i).m_value;
    }
    return 1;
}

// Looks for exactly one known source in a register compare and rebuilds the compare around it as
// an immediate. replacement is set only on the last step, so an early return leaves it null.
RETVAL CGen4CPComparisonInstruction::ConstantFolding(CGen4LIRInstruction*& replacement,
                                                     CGen4SSAMappingTable*, CGen4RegImmedMap* map)
{
    replacement = nullptr;
    const unsigned int mask =
        GetNumFlagDestinations() != 0 ? GetFlagDestinationWriteMask(0).m_value & 0xF : 0;
    // The type tells the look-up how to read the register's contents. The one-register immediate
    // forms pass this switch too, but cannot change: their single source is either unknown or the
    // whole count, and both end at the test after the loop.
    EU_REGISTER_TYPE type = EU_REGISTER_TYPE_F;
    switch (m_Opcode)
    {
    case GEN4_CPIL_OPCODE_FCMP_I:
    case GEN4_CPIL_OPCODE_FCMP:
    case GEN4_CPIL_OPCODE_FCMPN:
        type = EU_REGISTER_TYPE_F;
        break;
    case GEN4_CPIL_OPCODE_ICMP_I:
    case GEN4_CPIL_OPCODE_ICMP:
        type = EU_REGISTER_TYPE_D;
        break;
    case GEN4_CPIL_OPCODE_UCMP_I:
    case GEN4_CPIL_OPCODE_UCMP:
        type = EU_REGISTER_TYPE_UD;
        break;
    default:
        return 1;
    }
    // Register sources that serve as predicates are not compared, so they are left out of the
    // count.
    const unsigned int n = GetNumRegSources() - GetNumPredicateRegSources();
    if (mask == 0 || n == 0)
    {
        return 1;
    }
    // Per source, whether every masked component is known, and the values.
    bool immediate[2] = {false, false};
    unsigned int values[2][4] = {};
    unsigned int known = 0;
    for (unsigned int s = 0; s < n && s < 2; ++s)
    {
        const unsigned int swizzle = GetRegSourceSwizzle(s).m_value;
        bool all = true;
        // Only channels written to the flag matter, and the first unknown one ends the search for
        // this source.
        for (unsigned int c = 0; c < 4 && all; ++c)
        {
            if (((mask >> c) & 1) == 0)
            {
                continue;
            }
            // The swizzle holds two bits per channel. With 0xE4 channel 2 reads (0xE4 >> 4) & 3 =
            // 2, its own component; with 0x00 all channels read component 0, so one known
            // component is enough.
            const EU_CHANNEL channel =
                static_cast<EU_CHANNEL>(g_cConvertSwizzle[(swizzle >> (2 * c)) & 3]);
            bool found = false;
            // The absolute and negate marks go into the look-up because the new instruction sets
            // marks only for the remaining register, not for the immediate.
            const RETVAL looked = FindImmediate(s, channel, type, GetSourceAbsolute(s),
                                                GetSourceNegate(s), map, found, values[s][c]);
            if ((looked & 1) == 0)
            {
                return looked;
            }
            all = found;
        }
        immediate[s] = all;
        known += all ? 1 : 0;
    }
    // Past this point one source is known and the other is not. With both known there would be no
    // register left to compare, and the instruction stays as it is.
    if (known == 0 || known == n)
    {
        return 1;
    }
    const unsigned int imm = immediate[0] ? 0 : 1;
    const unsigned int other = 1 - imm;
    // One value in every masked component, or four restricted floats.
    bool uniform = true;
    unsigned int scalar = 0;
    bool first = true;
    for (unsigned int c = 0; c < 4; ++c)
    {
        if (((mask >> c) & 1) == 0)
        {
            continue;
        }
        if (first)
        {
            scalar = values[imm][c];
            first = false;
        }
        // Values are compared as bits, so +0.0 and -0.0 are not uniform. The mask is not zero, so
        // scalar has been set by the time the loop ends.
        uniform = uniform && values[imm][c] == scalar;
    }
    unsigned int target = 0;
    unsigned int packed = 0;
    if (uniform)
    {
        // A target of 0 means that no immediate form exists. The cmpn opcode ends up with it here,
        // as do integer compares whose values differ by channel.
        target = m_Opcode == GEN4_CPIL_OPCODE_FCMP   ? 23u
                 : m_Opcode == GEN4_CPIL_OPCODE_ICMP ? 26u
                 : m_Opcode == GEN4_CPIL_OPCODE_UCMP ? 27u
                                                     : 0u;
    }
    else if (m_Opcode == GEN4_CPIL_OPCODE_FCMP)
    {
        float f[4];
        for (unsigned int c = 0; c < 4; ++c)
        {
            // Unwritten channels get 0.0 so that leftover values cannot spoil the packing: 1.0 and
            // 2.0 under an xy mask are packed as (1, 2, 0, 0).
            f[c] = ((mask >> c) & 1) != 0 ? AsFloat(values[imm][c]) : 0.0f;
        }
        target = MakeRestrictedVec4f(f[0], f[1], f[2], f[3], packed) ? 24u : 0u;
    }
    if (target == 0)
    {
        return 1;
    }
    CGen4CPComparisonInstruction* made = nullptr;
    const RETVAL created =
        Create(m_Platform, static_cast<GEN4_CPIL_OPCODE>(target), GetExecutionSize(), made);
    if ((created & 1) == 0)
    {
        return created;
    }
    // The remaining register moves to source 0, whichever side it was on, and takes its swizzle
    // and marks along.
    made->SetRegSource(0, 0, GetRegSource(other, 0));
    made->SetRegSourceSwizzle(0, GetRegSourceSwizzle(other));
    made->SetSourceNegate(0, GetSourceNegate(other));
    made->SetSourceAbsolute(0, GetSourceAbsolute(other));
    if (GetReplicateSourceVector(other))
    {
        made->SetReplicateSourceVector(0, true);
        made->SetSourceComponent(0, GetSourceComponent(other));
    }
    made->SetImmSourceValue(0, uniform ? scalar : packed);
    made->SetFlagDestination(0, GetFlagDestination(0));
    made->SetFlagDestinationWriteMask(0, SShaderWriteMask(mask));
    // The immediate is always the second operand of the new compare, so swapping sides must turn
    // the condition round: 2.0 < x becomes x > 2.0.
    made->SetComparison(imm == 0 ? MirroredComparison(GetComparison()) : GetComparison());
    made->SetFlags(GetFlags());
    // The predicate flags carry the flag's previous value for the components that the compare
    // leaves alone, so they have to follow it into the replacement. If one cannot be added, the
    // half-built instruction is deleted and the original stays in use.
    for (unsigned int p = 0; p < GetNumPredicateFlagSources(); ++p)
    {
        if (!made->AddPredicateFlagSource())
        {
            Delete(made);
            return 2;
        }
        made->SetPredicateFlagSource(p, GetPredicateFlagSource(p));
        made->SetPredicateFlagUseMask(p, GetPredicateFlagUseMask(p));
    }
    replacement = made;
    return 1;
}
} // namespace GHAL3D
