// CGen4CPSampleInstructionKey.cpp: the value-numbering key of the channel-parallel sampler
// message.
#include <cstring>

#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"

namespace GHAL3D
{
namespace
{
// The key's arrays have fixed room, so this test must pass before CreateHashKey copies operands
// into them; a count equal to its limit still fits.
bool FitsKey(const CGen4LIRInstruction& in)
{
    using Key = SGen4CPSampleValueNumberingHashKey;
    return in.GetNumImmSources() <= Key::kMaxImmediates &&
           in.GetNumRawSources() <= Key::kMaxRawSources &&
           in.GetNumRegSources() <= Key::kMaxRegSources;
}
} // namespace

RETVAL SGen4CPSampleValueNumberingHashKey::Create(SGen4CPSampleValueNumberingHashKey*& key)
{
    return SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE, key);
}

bool SGen4CPSampleValueNumberingHashKey::operator==(
    const SGen4CPSampleValueNumberingHashKey& other) const
{
    // The whole object is compared, unused array entries included, so two keys match only if the
    // entries past their counts hold the same bytes too.
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

bool SGen4CPSampleValueNumberingHashKey::operator==(
    const SGen4LIRValueNumberingHashKey& other) const
{
    // other is read for the full size of this struct, past its declared base type, so it must
    // refer to a key of this same type.
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

int SGen4CPSampleValueNumberingHashKey::Compare(const SGen4LIRValueNumberingHashKey& other) const
{
    const int c = std::memcmp(this, &other, sizeof(*this));
    // memcmp promises only the sign of its result; this narrows it to exactly -1, 0 or 1.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool CGen4CPSampleInstruction::SupportsLocalValueNumbering() const
{
    return FitsKey(*this) && CGen4LIRInstruction::SupportsLocalValueNumbering();
}

RETVAL CGen4CPSampleInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    key = nullptr;
    if (!FitsKey(*this))
    {
        return 2;
    }
    SGen4CPSampleValueNumberingHashKey* own = nullptr;
    const RETVAL created = SGen4CPSampleValueNumberingHashKey::Create(own);
    // key and own name one object from here on: the base call gets it through key and the copies
    // below write through own, so own must still be that object when the base call succeeds.
    key = own;
    if ((created & 1) == 0)
    {
        return created;
    }
    const RETVAL header = CGen4LIRInstruction::CreateHashKey(key);
    if ((header & 1) == 0)
    {
        return header;
    }
    own->m_Opcode = m_Opcode;
    CopySampleFields(*own);
    own->m_ReturnChannelMask = m_ReturnChannelMask;
    for (unsigned int k = 0; k < GetNumRawSources(); ++k)
    {
        own->m_RawSources[k] = GetRawSource(k);
    }
    for (unsigned int i = 0; i < GetNumRegSources(); ++i)
    {
        own->m_RegSourceSizes[i] = GetSourceRegSize(i);
        own->m_RegSourceComponents[i] = GetSourceComponent(i);
        own->m_RegSourceReplicateVector[i] = GetReplicateSourceVector(i) ? 1 : 0;
        own->m_RegSourceSwizzles[i] = GetRegSourceSwizzle(i).m_value;
    }
    for (unsigned int i = 0; i < GetNumImmSources(); ++i)
    {
        own->m_ImmSourceValues[i] = GetImmSourceValue(i);
    }
    return 1;
}
} // namespace GHAL3D
