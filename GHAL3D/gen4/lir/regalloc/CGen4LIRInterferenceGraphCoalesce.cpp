// CGen4LIRInterferenceGraphCoalesce.cpp: merging one node of the interference graph into
// another for copy coalescing, and joining their classes.
#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"

namespace GHAL3D
{
// 1. Keep takes the pair bit with the representative of every neighbour of remove (from its
//    last record to its first; keep itself skipped), one more edge for each bit that was
//    clear.
// 2. With unionSizes or retainSizes the two nodes merge (kinds, records, sizes; remove is
//    cleared).
// 3. The root of remove's class goes below the root of keep's.
RETVAL CGen4LIRInterferenceGraph::Coalesce(unsigned int keep, unsigned int remove, bool unionSizes,
                                           bool retainSizes)
{
    CNode* kept = GetNode(keep);
    CNode* removed = GetNode(remove);
    if (kept == nullptr || removed == nullptr || keep == remove)
    {
        return 1;
    }
    for (unsigned int k = removed->GetNumAdjacencies(); k-- > 0;)
    {
        const unsigned int r = GetRepresentative(removed->GetNeighborFromAdjacency(k));
        if (r == keep)
        {
            continue;
        }
        bool added = false;
        if (!SetPair(keep, r, added))
        {
            return 8;
        }
        if (added)
        {
            kept->AddEdge();
        }
    }
    if ((unionSizes || retainSizes) && (kept->Coalesce(*removed, unionSizes, retainSizes) & 1) == 0)
    {
        return 8; // nothing merged: the two stay apart rather than lose remove's neighbours
    }
    CClass::Union(&m_pClasses[remove], &m_pClasses[keep]);
    return 1;
}
} // namespace GHAL3D
