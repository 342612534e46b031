// CGen4LIRInterferenceGraphColor.cpp: one colouring attempt of the graph-colouring register
// allocator, an optimistic simplify/select. Simplify pushes the live ranges whose estimated
// pressure (degree + size) fits the colour count, lowering their neighbours' degrees; when
// none fits, the one of smallest degree among those of finite spill cost is pushed (the one
// of lowest pressure when all are infinite), never ranked by cost. Select pops them and gives
// each the first free base colour: live ranges of several registers take consecutive colours,
// even sizes at even colours; end-of-thread payloads are pinned to the top colours; the first
// try of a register live range leaves the reserved top colours free, and when it finds
// nothing, already coloured neighbours are moved aside (compaction, tried until it fails once)
// before the live range is given up as spilled.
//
// Colours used is raised for every colour written: the ones select gives, the neighbours
// compaction moves and the pinned payloads, so the register count the kernel declares covers
// every register it names. The reserve is clamped below the register count.
//
// Cost: simplify is O(nodes + adjacencies) with sparse sets; each ColorNode is
// O(adjacencies of the live range + limit); compaction sorts the neighbours (insertion sort,
// O(k^2) for k neighbours) and probes each moved one.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRInterferenceGraph::CColorArray CColorArray;
typedef CGen4LIRInterferenceGraph::CColorSet CColorSet;
typedef tSTD::CArray<unsigned int, CAllocator> CIdArray;

unsigned int ColorOf(const CColorArray& colors, unsigned int id, unsigned int none)
{
    return colors.IsValidIndex(id) ? colors.GetElement(id) : none;
}

bool Marked(const CColorSet& set, unsigned int i)
{
    return i < set.GetSize() && set.IsSet(i);
}

void RaiseTo(unsigned int* colorsUsed, unsigned int value)
{
    if (colorsUsed != nullptr && value > *colorsUsed)
    {
        *colorsUsed = value;
    }
}
} // namespace

unsigned int CGen4LIRInterferenceGraph::MinimizingSelectHeuristic(unsigned int id,
                                                                  const CCostArray&,
                                                                  const CMarkArray& infinite) const
{
    return IsInfiniteSpillCost(id, infinite) ? 0xFFFFFFFFu : GetDegree(id);
}

unsigned int CGen4LIRInterferenceGraph::ColorNode(unsigned int id, unsigned int limit,
                                                  unsigned int size, unsigned int alignment,
                                                  CColorSet& scratch, CColorArray& colors,
                                                  unsigned int start, bool probe) const
{
    scratch.Clear();
    if (size > limit)
    {
        return limit;
    }
    for (unsigned int o = size; o-- > 0;)
    {
        const unsigned int r = id + o;
        const int64_t sr = GetMaxSupportedNodeSize(r);
        for (unsigned int k = GetNumAdjacencies(r); k-- > 0;)
        {
            const unsigned int n = GetNeighborFromAdjacency(r, k);
            const unsigned int c = ColorOf(colors, n, limit);
            if (c == limit)
            {
                continue;
            }
            const int64_t ns = GetNeighborSizeFromAdjacency(r, k);
            const int64_t co = int64_t(c) - int64_t(o);
            const int64_t lo = co > sr - 1 ? co - sr + 1 : 0;
            int64_t hi = co + ns;
            hi = hi < 0 ? 0 : (hi > int64_t(limit) ? int64_t(limit) : hi);
            for (int64_t b = lo; b < hi; ++b)
            {
                scratch.Set(static_cast<unsigned int>(b)); // grows past the set's length
            }
        }
    }
    const unsigned int last = limit - size; // the highest base colour
    const unsigned int step = alignment == 0 ? 1 : alignment;
    unsigned int found = limit;
    for (unsigned int b = start; b <= last && found == limit; ++b)
    {
        if (b % step == 0 && !Marked(scratch, b))
        {
            found = b;
        }
    }
    for (unsigned int b = 0; b < start && b <= last && found == limit; ++b)
    {
        if (b % step == 0 && !Marked(scratch, b))
        {
            found = b;
        }
    }
    if (found == limit || probe)
    {
        return found;
    }
    for (unsigned int t = size; t-- > 0;)
    {
        colors.SetElement(id + t, found + t);
    }
    return found;
}

unsigned int CGen4LIRInterferenceGraph::CompactAssignedColors(
    unsigned int id, unsigned int size, CColorArray& colors, const CColorSet& forbidden,
    unsigned int limit, const CGen4ShaderSymbolTable* symbols) const
{
    const unsigned int payload = symbols != nullptr ? symbols->GetNumPayloadGRFRegisters() : 0;
    // The coloured neighbours, sorted by colour (larger size first among equal colours,
    // otherwise in collection order), each once.
    CIdArray sorted;
    unsigned int count = 0;
    for (unsigned int o = 0; o < size; ++o)
    {
        for (unsigned int k = 0; k < GetNumAdjacencies(id + o); ++k)
        {
            const unsigned int n = GetNeighborFromAdjacency(id + o, k);
            if (ColorOf(colors, n, limit) == limit)
            {
                continue;
            }
            if (!sorted.SetElement(count, n))
            {
                return limit;
            }
            ++count;
        }
    }
    auto before = [&](unsigned int a, unsigned int b)
    {
        const unsigned int ca = ColorOf(colors, a, limit), cb = ColorOf(colors, b, limit);
        return ca < cb || (ca == cb && GetMaxSupportedNodeSize(a) > GetMaxSupportedNodeSize(b));
    };
    for (unsigned int i = 1; i < count; ++i)
    {
        const unsigned int v = sorted.GetElement(i);
        unsigned int j = i;
        for (; j > 0 && before(v, sorted.GetElement(j - 1)); --j)
        {
            sorted.SetElement(j, sorted.GetElement(j - 1));
        }
        sorted.SetElement(j, v);
    }
    unsigned int unique = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        if (unique == 0 || sorted.GetElement(unique - 1) != sorted.GetElement(i))
        {
            sorted.SetElement(unique++, sorted.GetElement(i));
        }
    }
    count = unique;

    // The group G, front first, and the new colours of its members.
    CIdArray group, moved;
    unsigned int groupCount = 0;
    CColorSet probeSet;
    if (!probeSet.Create(limit) || probeSet.GetSize() != limit)
    {
        return limit;
    }
    auto pushFront = [&](unsigned int v)
    {
        if (!group.SetElement(groupCount, 0))
        {
            return false;
        }
        for (unsigned int i = groupCount; i > 0; --i)
        {
            group.SetElement(i, group.GetElement(i - 1));
        }
        group.SetElement(0, v);
        ++groupCount;
        return true;
    };
    auto leaderOf = [&](unsigned int w)
    {
        unsigned int l = w;
        while (l > 0 && !IsLeaderNode(l))
        {
            --l;
        }
        return l;
    };
    unsigned int p = 0;
    while (p < count)
    {
        const unsigned int u = sorted.GetElement(p++);
        const unsigned int cu = ColorOf(colors, u, limit);
        const unsigned int su = GetMaxSupportedNodeSize(u);
        unsigned int end = limit;
        if (u < payload)
        {
            while (p < count && ColorOf(colors, sorted.GetElement(p), limit) < cu + su)
            {
                ++p;
            }
            end = p < count ? ColorOf(colors, sorted.GetElement(p), limit) : limit;
        }
        else
        {
            if (!pushFront(u))
            {
                return limit;
            }
            while (p < count)
            {
                const unsigned int v = sorted.GetElement(p);
                bool stop = ColorOf(colors, v, limit) >= cu + su || v < payload;
                for (unsigned int g = 0; g < groupCount && !stop; ++g)
                {
                    stop = group.GetElement(g) == v || Interferes(group.GetElement(g), v);
                }
                if (stop)
                {
                    end = ColorOf(colors, v, limit);
                    break;
                }
                if (!pushFront(v))
                {
                    return limit;
                }
                ++p;
            }
            // The window: the free colours just below u, then u's colours up to the end.
            unsigned int gap = 0;
            while (gap < cu && !Marked(forbidden, cu - 1 - gap))
            {
                ++gap;
            }
            const unsigned int parity = (size & 1u) != 0 ? 0 : (cu - gap) % 2;
            bool fits = int64_t(gap) + int64_t(end) - int64_t(cu) >= int64_t(size + parity);
            for (unsigned int g = 0; g < groupCount && fits; ++g)
            {
                const unsigned int w = group.GetElement(g);
                const unsigned int lw = leaderOf(w);
                const unsigned int off = w - lw;
                const unsigned int start = end >= off ? end - off : 0;
                const unsigned int c = ColorNode(lw, limit, GetMaxSupportedNodeSize(lw),
                                                 GetAlignment(lw), probeSet, colors, start, true);
                if (c == limit)
                {
                    fits = false;
                    break;
                }
                const unsigned int fresh = c + off;
                if (fresh < end && fresh + GetMaxSupportedNodeSize(w) > cu)
                {
                    fits = false;
                    break;
                }
                if (!moved.SetElement(g, fresh))
                {
                    return limit;
                }
            }
            if (fits)
            {
                for (unsigned int g = 0; g < groupCount; ++g)
                {
                    const unsigned int w = group.GetElement(g);
                    const unsigned int lw = leaderOf(w);
                    const unsigned int base = moved.GetElement(g) - (w - lw);
                    for (unsigned int t = 0; t < GetMaxSupportedNodeSize(lw); ++t)
                    {
                        colors.SetElement(lw + t, base + t);
                    }
                }
                return cu;
            }
        }
        // Members reaching beyond the window's end stay for the next window.
        unsigned int kept = 0;
        for (unsigned int g = 0; g < groupCount; ++g)
        {
            const unsigned int w = group.GetElement(g);
            if (ColorOf(colors, w, limit) + GetMaxSupportedNodeSize(w) > end)
            {
                group.SetElement(kept++, w);
            }
        }
        groupCount = kept;
    }
    return limit;
}

namespace
{
// Above this many members of high that fit after one removal, high is scanned whole instead of
// ordering them one by one.
constexpr unsigned int kOrderedRisingLimit = 32;
} // namespace

RETVAL CGen4KernelFunctionList::SimplifySelect(
    CGen4ShaderSymbolTable* symbols, unsigned int registerColors, unsigned int flagColors,
    const CCostArray& costs, const CInfiniteCostArray& infinite, const CPayloadList& endOfThread,
    CColorArray& colors, tSTD::CSparseSet<CAllocator>& spilled, bool& registerSpilled,
    bool& flagSpilled, CGen4LIRInterferenceGraph* graph, unsigned int* colorsUsed,
    bool rotatingStart, unsigned int reservedColors)
{
    if (symbols == nullptr || graph == nullptr)
    {
        return 2;
    }
    const unsigned int nodes = graph->GetNumLiveRanges();
    const unsigned int payload = symbols->GetNumPayloadGRFRegisters();
    RETVAL result = graph->CalculateNodeDegrees();
    if ((result & 1) == 0)
    {
        return result;
    }
    tSTD::CSparseSet<CAllocator> colourable, high, rising;
    if (!colourable.Create(nodes) || !high.Create(nodes) || !rising.Create(nodes) ||
        colourable.GetUniverse() != nodes || high.GetUniverse() != nodes ||
        rising.GetUniverse() != nodes)
    {
        return 8;
    }
    auto fits = [&](unsigned int x)
    {
        const unsigned int pressure = graph->GetEstimatedPressure(x);
        return graph->IsRegNode(x) ? pressure <= registerColors : pressure <= flagColors;
    };
    for (unsigned int x = nodes; x-- > 0;)
    {
        if (x < payload || !graph->IsLeaderNode(x))
        {
            continue;
        }
        if (!graph->IsRegNode(x) && !graph->IsFlagNode(x))
        {
            result = 2;
            continue;
        }
        (fits(x) ? colourable : high).Set(x);
    }

    // Simplify.
    CIdArray registerStack, flagStack;
    unsigned int registerDepth = 0, flagDepth = 0;
    while (result == 1)
    {
        while (colourable.GetCount() != 0 && result == 1)
        {
            const unsigned int x = colourable.GetElement(0);
            colourable.UnSet(x);
            if (graph->IsRegNode(x))
            {
                if (!registerStack.SetElement(registerDepth++, x))
                {
                    result = 8;
                }
            }
            else if (graph->IsFlagNode(x))
            {
                if (!flagStack.SetElement(flagDepth++, x))
                {
                    result = 8;
                }
            }
            else
            {
                result = 2;
                break;
            }
            for (unsigned int o = graph->GetMaxSupportedNodeSize(x); o-- > 0;)
            {
                graph->RemoveInterferences(x + o);
            }
            // Every member of high failed to fit before x left, and only the neighbours of
            // x's ids had their degrees relaxed: those that fit now move to colourable, in
            // the order a scan of high from its last position down moves them. Removing one
            // moves high's last member (already passed) into its place, so the positions of
            // those still to move stay as they were.
            rising.Clear();
            bool scan = false;
            for (unsigned int o = graph->GetMaxSupportedNodeSize(x); o-- > 0 && !scan;)
            {
                const CGen4LIRInterferenceGraphNode* node = graph->GetNode(x + o);
                for (unsigned int k = node != nullptr ? node->GetNumAdjacencies() : 0; k-- > 0;)
                {
                    const unsigned int m = node->GetNeighborFromAdjacency(k);
                    if (high.IsSet(m) && !rising.IsSet(m) && fits(m))
                    {
                        rising.Set(m); // m < nodes: inside the universe
                        if (rising.GetCount() > kOrderedRisingLimit)
                        {
                            scan = true;
                            break;
                        }
                    }
                }
            }
            if (scan)
            {
                for (unsigned int i = high.GetCount(); i-- > 0;)
                {
                    const unsigned int m = high.GetElement(i);
                    if (fits(m))
                    {
                        high.UnSet(m);
                        colourable.Set(m);
                    }
                }
                continue;
            }
            while (rising.GetCount() != 0)
            {
                unsigned int last = rising.GetElement(0);
                for (unsigned int r = 1; r < rising.GetCount(); ++r)
                {
                    const unsigned int m = rising.GetElement(r);
                    if (high.GetPosition(m) > high.GetPosition(last))
                    {
                        last = m;
                    }
                }
                rising.UnSet(last);
                high.UnSet(last);
                colourable.Set(last);
            }
        }
        if (result != 1 || high.GetCount() == 0)
        {
            break;
        }
        const unsigned int x0 = high.GetElement(0);
        unsigned int lowestPressure = graph->GetEstimatedPressure(x0), pressureNode = x0;
        unsigned int lowestHeuristic = graph->MinimizingSelectHeuristic(x0, costs, infinite);
        unsigned int heuristicNode = x0;
        for (unsigned int i = high.GetCount(); i-- > 0;)
        {
            const unsigned int m = high.GetElement(i);
            if (graph->GetEstimatedPressure(m) < lowestPressure)
            {
                lowestPressure = graph->GetEstimatedPressure(m);
                pressureNode = m;
            }
            const unsigned int h = graph->MinimizingSelectHeuristic(m, costs, infinite);
            if (h < lowestHeuristic)
            {
                lowestHeuristic = h;
                heuristicNode = m;
            }
        }
        const unsigned int candidate =
            lowestHeuristic != 0xFFFFFFFFu ? heuristicNode : pressureNode;
        high.UnSet(candidate);
        colourable.Set(candidate);
    }
    if (result != 1)
    {
        return result;
    }

    // Select.
    const unsigned int none = registerColors > flagColors ? registerColors : flagColors;
    CColorSet scratch;
    if (!scratch.Create(none) || scratch.GetSize() != none)
    {
        return 8;
    }
    for (unsigned int i = nodes; i-- > 0;)
    {
        if (!colors.SetElement(i, i < payload ? i : none))
        {
            return 8;
        }
    }
    for (unsigned int e = 0; e < endOfThread.GetSize(); ++e)
    {
        const unsigned int first = endOfThread.GetElement(e);
        const unsigned int s = graph->GetMaxSupportedNodeSize(first);
        if (s == 0 || s > none)
        {
            continue;
        }
        for (unsigned int t = 0; t < s; ++t)
        {
            colors.SetElement(first + t, none - s + t);
        }
        RaiseTo(colorsUsed, none);
    }
    // The reserve leaves at least one colour to the first try.
    const unsigned int reserve =
        registerColors == 0
            ? 0
            : (reservedColors < registerColors ? reservedColors : registerColors - 1);
    const unsigned int firstLimit = registerColors - reserve;
    unsigned int start = 0;
    bool compaction = true;
    while (registerDepth != 0)
    {
        const unsigned int x = registerStack.GetElement(--registerDepth);
        if (ColorOf(colors, x, none) != none)
        {
            continue;
        }
        const unsigned int s = graph->GetMaxSupportedNodeSize(x);
        const unsigned int a = graph->GetAlignment(x);
        unsigned int c = graph->ColorNode(x, firstLimit, s, a, scratch, colors, start, false);
        bool colored = c != firstLimit;
        if (!colored && compaction)
        {
            const unsigned int r =
                graph->CompactAssignedColors(x, s, colors, scratch, registerColors, symbols);
            if (r < registerColors)
            {
                c = graph->ColorNode(x, registerColors, s, a, scratch, colors, r, false);
                colored = c != registerColors;
            }
            else
            {
                compaction = false;
            }
        }
        if (!colored)
        {
            registerSpilled = true;
            for (unsigned int t = 0; t < s; ++t)
            {
                spilled.Set(x + t);
            }
            continue;
        }
        RaiseTo(colorsUsed, ColorOf(colors, x, none) + s);
        if (rotatingStart && firstLimit != 0)
        {
            start = (ColorOf(colors, x, none) + s) % firstLimit;
        }
    }
    while (flagDepth != 0)
    {
        const unsigned int x = flagStack.GetElement(--flagDepth);
        if (ColorOf(colors, x, none) != none)
        {
            continue;
        }
        const unsigned int s = graph->GetMaxSupportedNodeSize(x);
        if (graph->ColorNode(x, flagColors, s, 1, scratch, colors, 0, false) == flagColors)
        {
            flagSpilled = true;
            spilled.Set(x);
            continue;
        }
        RaiseTo(colorsUsed, ColorOf(colors, x, none) + s);
    }
    // Compaction may have moved register live ranges above every colour counted so far: each
    // coloured register live range counts with its whole size (payload registers keep their
    // own numbers, which the register count covers anyway).
    for (unsigned int i = payload; i < nodes; ++i)
    {
        if (graph->IsLeaderNode(i) && graph->IsRegNode(i) && ColorOf(colors, i, none) != none)
        {
            RaiseTo(colorsUsed, ColorOf(colors, i, none) + graph->GetMaxSupportedNodeSize(i));
        }
    }
    return 1;
}
} // namespace GHAL3D
