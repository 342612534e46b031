// LIRDataflowSets.h: the word-wise bit-set steps the dataflow and SSA passes share beyond what
// tSTD::CBitSet offers itself (which has union, difference, copy and comparison): filling a set
// with ones, the two intersections, and the register-count checks of the list-level
// operations. Every step keeps the bits at and beyond a set's size 0, as the set requires.
#pragma once

#include <cstdint>

#include "GHAL3D/allocator"
#include "tSTD/CBitSet.h"

namespace GHAL3D
{
namespace lirsets
{
typedef tSTD::CBitSet<CAllocator> CSet;

// Every bit below the size set.
inline void Fill(CSet& set)
{
    const uint32_t words = set.GetWordCount();
    if (words == 0)
    {
        return;
    }
    uint32_t* w = set.GetWords();
    for (uint32_t i = 0; i < words; ++i)
    {
        w[i] = 0xFFFFFFFFu;
    }
    const unsigned int tail = set.GetSize() % 32;
    if (tail != 0)
    {
        w[words - 1] = (1u << tail) - 1;
    }
}

// set := set & other over the words other has: a shorter other constrains only its own words
// and leaves the rest of set as it is (an other of no bits constrains nothing). A larger other
// grows set first. False, set unchanged, when it cannot grow.
inline bool ConstrainWords(CSet& set, const CSet& other)
{
    if (other.GetSize() > set.GetSize() && !set.Create(other.GetSize()))
    {
        return false;
    }
    const uint32_t words = other.GetWordCount();
    uint32_t* w = set.GetWords();
    const uint32_t* o = other.GetWords();
    for (uint32_t i = 0; i < words; ++i)
    {
        w[i] &= o[i];
    }
    return true;
}

// set := set & other: a bit beyond other's size is not in other. The size of set stays.
inline void Intersect(CSet& set, const CSet& other)
{
    const uint32_t words = set.GetWordCount();
    const uint32_t common = other.GetWordCount() < words ? other.GetWordCount() : words;
    uint32_t* w = set.GetWords();
    const uint32_t* o = other.GetWords();
    for (uint32_t i = 0; i < words; ++i)
    {
        w[i] = i < common ? (w[i] & o[i]) : 0;
    }
}

// Whether into |= from would change into: from is larger, or has a bit into lacks.
inline bool UnionChanges(const CSet& into, const CSet& from)
{
    if (from.GetSize() > into.GetSize())
    {
        return true;
    }
    const uint32_t* f = from.GetWords();
    const uint32_t* t = into.GetWords();
    for (uint32_t i = from.GetWordCount(); i-- > 0;)
    {
        if ((f[i] & ~t[i]) != 0)
        {
            return true;
        }
    }
    return false;
}

// Whether no bit is set.
inline bool IsEmpty(const CSet& set)
{
    const uint32_t* w = set.GetWords();
    for (uint32_t i = set.GetWordCount(); i-- > 0;)
    {
        if (w[i] != 0)
        {
            return false;
        }
    }
    return true;
}

// Calls op(i) for every set bit i from the highest down, a word at a time; the first result
// without bit 0 ends the walk and is returned, 1 otherwise. op may change the set: each word is
// read once, when the walk reaches it.
template <class Op> unsigned int ForEachBitDown(const CSet& set, Op op)
{
    for (uint32_t w = set.GetWordCount(); w-- > 0;)
    {
        uint32_t bits = set.GetWords()[w];
        while (bits != 0)
        {
            const unsigned int b = 31u - static_cast<unsigned int>(__builtin_clz(bits));
            bits &= ~(1u << b);
            const unsigned int result = op(w * 32 + b);
            if ((result & 1) == 0)
            {
                return result;
            }
        }
    }
    return 1;
}

// Gives a set that is kept from one round to the next at least n bits, keeping its bits:
// whether it has them. A set that grew beyond n (an operand naming a register beyond the
// register count grows the working sets) is not cut back, so that it compares equal with the
// working set it was copied from and the iteration ends.
inline bool Grow(CSet& set, unsigned int n)
{
    return set.GetSize() >= n || set.Create(n);
}

// An empty set of n bits, for a set computed afresh: whether it has them.
inline bool MakeEmpty(CSet& set, unsigned int n)
{
    if (set.GetSize() != n && !set.Create(n))
    {
        return false;
    }
    set.Clear();
    return true;
}
} // namespace lirsets
} // namespace GHAL3D
