// CGen4CSSampleInstructionKey.cpp: the value-numbering keys of the channel-serial sampler
// message and the rule for numbering it globally.
#include <cstring>

#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"

namespace GHAL3D
{
namespace
{
// The three-way comparison of two keys of one size by their first differing byte.
int CompareBytes(const void* a, const void* b, std::size_t size)
{
    const int c = std::memcmp(a, b, size);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The key stores its operands in fixed-size arrays. SupportsLocalValueNumbering and CreateHashKey
// both ask this one test, so an instruction that is offered for numbering does not fail later for
// lack of room.
bool FitsKey(const CGen4LIRInstruction& in)
{
    using Key = SGen4CSSampleValueNumberingHashKey;
    return in.GetNumImmSources() <= Key::kMaxImmediates &&
           in.GetNumRawSources() <= Key::kMaxRawSources &&
           in.GetNumRegSources() <= Key::kMaxRegSources;
}
} // namespace

RETVAL SGen4CSSampleValueNumberingHashKey::Create(SGen4CSSampleValueNumberingHashKey*& key)
{
    return SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE, key);
}

bool SGen4CSSampleValueNumberingHashKey::operator==(
    const SGen4CSSampleValueNumberingHashKey& other) const
{
    // Equality covers the whole object, padding and unused array entries included, so two keys
    // match only if those bytes agree too.
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

bool SGen4CSSampleValueNumberingHashKey::operator==(
    const SGen4LIRValueNumberingHashKey& other) const
{
    // The other key is read for the full size of this type through a base reference, so it must be
    // a key of the same kind.
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

int SGen4CSSampleValueNumberingHashKey::Compare(const SGen4LIRValueNumberingHashKey& other) const
{
    return CompareBytes(this, &other, sizeof(*this));
}

RETVAL SGen6CSSampleValueNumberingHashKey::Create(SGen6CSSampleValueNumberingHashKey*& key)
{
    return SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE, key);
}

bool SGen6CSSampleValueNumberingHashKey::operator==(
    const SGen4LIRValueNumberingHashKey& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

int SGen6CSSampleValueNumberingHashKey::Compare(const SGen4LIRValueNumberingHashKey& other) const
{
    return CompareBytes(this, &other, sizeof(*this));
}

bool CGen4CSSampleInstruction::SupportsLocalValueNumbering() const
{
    return FitsKey(*this) && CGen4LIRInstruction::SupportsLocalValueNumbering();
}

bool CGen4CSSampleInstruction::SupportsGlobalValueNumbering() const
{
    // With one register per channel the destination keeps the registers of channels the mask has
    // disabled, so a partial mask such as 0x07 is refused. With two, the destination holds just
    // the enabled channels and the same mask is accepted.
    return SupportsLocalValueNumbering() && !IsWriteMaskPredicateInstruction() &&
           !IsMoveImmediateInstruction() && GetNumFlagDestinations() == 0 &&
           (m_WriteMask == 0x0F || m_RegistersPerChannel != 1);
}

RETVAL CGen4CSSampleInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    key = nullptr;
    if (!FitsKey(*this))
    {
        return 2;
    }
    SGen4CSSampleValueNumberingHashKey* own = nullptr;
    const RETVAL created = SGen4CSSampleValueNumberingHashKey::Create(own);
    // The base call below receives the object through key, while own keeps the typed pointer for
    // the fields added afterwards.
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
    own->m_RegistersPerChannel = m_RegistersPerChannel;
    CopySampleFields(*own);
    own->m_WriteMask = m_WriteMask;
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
        // The raw registers are a flat list, so the sizes are needed to tell sources split 2 + 1
        // from sources split 1 + 2 over the same three registers.
        own->m_RegSourceSizes[i] = GetSourceRegSize(i);
        own->m_RegSourceComponents[i] = GetSourceComponent(i);
        own->m_RegSourceReplicateScalar[i] = GetReplicateSourceScalar(i) ? 1 : 0;
    }
    return 1;
}
} // namespace GHAL3D
