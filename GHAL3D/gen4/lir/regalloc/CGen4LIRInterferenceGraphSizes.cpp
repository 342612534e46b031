// CGen4LIRInterferenceGraphSizes.cpp: the point-size array of graph building: at the first id
// of every live group the group's size, at the group's other ids and at ids that are not live
// 0, recomputed from the live sets as the builder walks a block.
#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"

namespace GHAL3D
{
namespace
{
// sizes[id] = value and sizes[id+1 .. id+count-1] = 0, growing the array as needed.
bool WriteGroup(tSTD::CArray<unsigned char, CAllocator>& sizes, unsigned int id, unsigned int value,
                unsigned int count)
{
    if (!sizes.SetElement(id, static_cast<unsigned char>(value)))
    {
        return false;
    }
    for (unsigned int j = 1; j < count; ++j)
    {
        if (!sizes.SetElement(id + j, 0))
        {
            return false;
        }
    }
    return true;
}
} // namespace

// For the ids i from first while i < last:
//   1. i in neither set: sizes[i] = 0; next i + 1;
//   2. i a live register with s the largest size of its node: when i + 1 is live too and
//      s > 1, count the consecutive live registers from i, at most s; otherwise 1 (without
//      the support check below when s = 0);
//   3. i only a live flag: 1;
//   the count then falls until the node supports it;
//   4. a count equal to sizes[i]: nothing written, next i + sizes[i]; a count of 0: nothing
//      written, next behind the current entry; otherwise the group is written and the next
//      id is i + count. The scan always moves on by at least one id.
RETVAL CGen4LIRInterferenceGraph::CalculateSizes(unsigned int first, unsigned int last,
                                                 const CLiveSet& regs, const CLiveSet& flags,
                                                 CSizeArray& sizes) const
{
    unsigned int i = first;
    while (i < last)
    {
        const bool reg = regs.IsSet(i);
        if (!reg && !flags.IsSet(i))
        {
            // An entry inside the array that already reads 0 needs no store.
            if ((i >= sizes.GetSize() || sizes.GetElement(i) != 0) && !sizes.SetElement(i, 0))
            {
                return 8;
            }
            ++i;
            continue;
        }
        unsigned int count = 1;
        bool check = true;
        if (reg)
        {
            const unsigned int size = GetMaxSupportedNodeSize(i);
            if (size > 1 && regs.IsSet(i + 1))
            {
                while (count < size && regs.IsSet(i + count))
                {
                    ++count;
                }
            }
            else if (size == 0)
            {
                check = false;
            }
        }
        while (check && count > 0 && !IsSupportedNodeSize(i, count))
        {
            --count;
        }
        const unsigned int current = sizes.GetElement(i);
        if (count == current || count == 0)
        {
            i += current != 0 ? current : 1;
            continue;
        }
        if (!WriteGroup(sizes, i, count, count))
        {
            return 8;
        }
        i += count;
    }
    return 1;
}

// When id is the leader of its node's group and size its largest size, the group's entries
// are written directly; otherwise the group that holds id (from the nearest leader at or
// below it) is recomputed, or id alone when there is none.
RETVAL CGen4LIRInterferenceGraph::UpdateSizes(unsigned int id, unsigned int value,
                                              unsigned int size, const CLiveSet& regs,
                                              const CLiveSet& flags, CSizeArray& sizes) const
{
    const CNode* node = GetNode(id);
    if (node != nullptr && node->GetLeaderId() == id && size == node->GetMaxSupportedNodeSize())
    {
        return WriteGroup(sizes, id, value, size) ? 1 : 8;
    }
    if (m_NumLiveRanges != 0)
    {
        for (unsigned int j = id < m_NumLiveRanges ? id + 1 : m_NumLiveRanges; j-- > 0;)
        {
            const CNode* leader = GetNode(j);
            if (leader != nullptr && leader->GetLeaderId() == j)
            {
                return CalculateSizes(j, j + leader->GetMaxSupportedNodeSize(), regs, flags, sizes);
            }
        }
    }
    return CalculateSizes(id, id + 1, regs, flags, sizes);
}
} // namespace GHAL3D
