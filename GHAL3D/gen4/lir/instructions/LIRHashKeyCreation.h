// The first steps every instruction class takes when it makes its own value-numbering key:
// refuse operands the key cannot hold, make the key, fill the header common to all keys.
#pragma once

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"

namespace GHAL3D
{

// 2 when `fits` is false (nothing made); otherwise the key's or the header's failure word, or
// success. `key` and `own` point at the new key whenever one was made, so the caller's key
// is released by whoever took it even when the header failed.
template <class TKey>
RETVAL CreateOwnHashKey(const CGen4LIRInstruction& instruction, bool fits,
                        SGen4LIRValueNumberingHashKey*& key, TKey*& own)
{
    key = nullptr;
    own = nullptr;
    if (!fits)
    {
        return 2;
    }
    const RETVAL created = TKey::Create(own);
    key = own;
    if ((created & 1) == 0)
    {
        return created;
    }
    return instruction.CGen4LIRInstruction::CreateHashKey(key);
}

// Writes the operand entries of a key laid out as the geometry ALU and data-container keys
// are: the effective mask of each register destination, the use mask of each predicate
// register source, the immediates, the raw sources, and the size and swizzle of each real
// register source (those before the predicate ones). The instruction fits the key.
template <class TKey> void FillMaskedOperandEntries(const CGen4LIRInstruction& in, TKey& own)
{
    for (unsigned int i = 0; i < in.GetNumRegDestinations(); ++i)
    {
        own.m_DestinationMasks[i] = in.GetRegDestinationWriteMask(i).m_value;
    }
    for (unsigned int i = 0; i < in.GetNumPredicateRegSources(); ++i)
    {
        own.m_PredicateUseMasks[i] = in.GetPredicateRegUseMask(i).m_value;
    }
    for (unsigned int i = 0; i < in.GetNumImmSources(); ++i)
    {
        own.m_ImmSourceValues[i] = in.GetImmSourceValue(i);
    }
    for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
    {
        own.m_RawSources[k] = in.GetRawSource(k);
    }
    const unsigned int real = in.GetNumRegSources() - in.GetNumPredicateRegSources();
    for (unsigned int i = 0; i < real; ++i)
    {
        own.m_RegSourceSizes[i] = in.GetSourceRegSize(i);
        own.m_RegSourceSwizzles[i] = in.GetRegSourceSwizzle(i).m_value;
    }
}

} // namespace GHAL3D
