// CGen4LIRControlFlowGraphCoalesce.cpp: one coalescing pass over a block: the live ranges
// that an instruction connects are merged when the interference graph allows it, in the
// coalescing classes (which the renaming then applies to the operands) and in the graph.
//
// What is merged, and which live range survives:
//   - a copy (or, in a program of one block, also a split): raw source k with raw destination
//     k, for every k, when no pair already shares a class or interferes; the destination's
//     class survives when it is a payload register, otherwise the source's. A copy left moving
//     nothing leaves the block;
//   - a predicated or partly written instruction: every register destination with its
//     predicate source (the value whose channels it keeps), componentwise, by the same rule,
//     and every flag destination with its predicate flag source (the source survives);
//   - a split (a wide source into parts) or a join (parts into a wide destination): when the
//     wide side is its own group leader, no payload register, and no larger than the operand
//     (or already laid out consecutively); a split by the copy rule, a join with the
//     destination surviving; a split only when no part may hold another value than its
//     source register where both are live (PartsMayDiffer);
//   - an in-place write (IsCoalescableInstruction): each run of destination registers that
//     GetRegisterCoalesceMapping maps onto a whole source operand, the destination surviving,
//     through an end-of-thread instruction only when the program has at most one.
// Two distinct payload registers are never merged, so that each keeps its own number; an
// in-place write is never merged with a source that is still live after it (they interfere),
// since the write would destroy the value the later readers need; and a copy leaves its block
// only when it moves nothing any more.
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CLiveRangeSets CLiveRangeSets;
typedef CGen4LIRBasicBlock::SSplitPairs SSplitPairs;
typedef CGen4LIRInterferenceGraph CGraph;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// The part an instruction plays in this pass.
enum ERole
{
    ROLE_NONE,
    ROLE_COPY,
    ROLE_SPLIT,
    ROLE_JOIN,
    ROLE_PREDICATE,
    ROLE_IN_PLACE,
};

ERole RoleOf(const CGen4LIRInstruction& in, bool copies, bool splits, bool joins, bool inPlace)
{
    if (copies && in.IsCopyInstruction())
    {
        return ROLE_COPY;
    }
    if (splits && in.IsSplitInstruction())
    {
        return ROLE_SPLIT;
    }
    if (joins && in.IsJoinInstruction())
    {
        return ROLE_JOIN;
    }
    if (copies && (in.IsPredicateInstruction() || in.IsWriteMaskPredicateInstruction()))
    {
        return ROLE_PREDICATE;
    }
    if (inPlace && in.IsCoalescableInstruction())
    {
        return ROLE_IN_PLACE;
    }
    return ROLE_NONE;
}

// The checks and merges of one instruction.
class CMerge
{
public:
    CMerge(const CGen4LIRInstruction& in, CLiveRangeSets* sets, CGraph& graph, unsigned int payload,
           bool& changed, SSplitPairs* pairs)
        : m_In(in), m_pSets(sets), m_Graph(graph), m_Payload(payload), m_Changed(changed),
          m_pPairs(pairs)
    {
    }

    unsigned int Rep(unsigned int r) const { return m_pSets[r].Find()->GetValue(); }
    bool IsPayload(unsigned int id) const { return id < m_Payload; }
    // Already one class, or interfering.
    bool Conflicts(unsigned int s, unsigned int d) const
    {
        return s == d || m_Graph.Interferes(s, d);
    }
    // Two ids that are distinct payload registers.
    bool BothPayload(unsigned int s, unsigned int d) const
    {
        return s != d && IsPayload(s) && IsPayload(d);
    }

    // The root of from's class goes below the root of into's, and the graph merges the two
    // nodes; changed is raised only when two live ranges really became one. 1, or 8 when the
    // graph cannot store the merge (the classes then stay apart).
    RETVAL Join(unsigned int from, unsigned int into)
    {
        CLiveRangeSets* a = m_pSets[from].Find();
        CLiveRangeSets* b = m_pSets[into].Find();
        if (a == b)
        {
            return 1;
        }
        const unsigned int keep = b->GetValue();
        const unsigned int remove = a->GetValue();
        if (keep != remove)
        {
            const RETVAL result = m_Graph.CoalesceAndUnionSizes(keep, remove);
            if (!Succeeded(result))
            {
                return result;
            }
            m_Changed = true;
            if (m_pPairs != nullptr && keep < m_pPairs->marks.GetSize())
            {
                m_pPairs->marks.SetElement(keep, m_pPairs->marks.GetElement(keep) |
                                                     SSplitPairs::kMarkMerged);
            }
        }
        a->SetParent(b);
        return 1;
    }
    // A payload destination survives, otherwise the source.
    RETVAL JoinByCopyRule(unsigned int source, unsigned int destination)
    {
        return IsPayload(Rep(destination)) ? Join(source, destination) : Join(destination, source);
    }

    // ----- checks: conflict and compatible as the merge rules need them -----

    void CheckCopy(bool& conflict, bool& compatible) const
    {
        for (unsigned int k = m_In.GetNumRawDestinations(); k-- > 0;)
        {
            if (k >= m_In.GetNumRawSources())
            {
                conflict = true;
                break;
            }
            const unsigned int s = Rep(m_In.GetRawSource(k));
            const unsigned int d = Rep(m_In.GetRawDestination(k));
            if (BothPayload(s, d))
            {
                compatible = false;
            }
            if (Conflicts(s, d))
            {
                conflict = true;
                break;
            }
        }
        if (m_In.GetNumRawSources() >= 2 && IsPayload(m_In.GetRawSource(0)))
        {
            compatible = false;
        }
    }

    void CheckPredicate(bool& conflict, bool& compatible) const
    {
        const unsigned int predicates = m_In.GetNumPredicateRegSources();
        for (unsigned int i = predicates; i-- > 0;)
        {
            for (unsigned int j = i; j-- > 0;)
            {
                if (m_In.GetPredicateSourceRegSize(i) != 0 &&
                    m_In.GetPredicateSourceRegSize(j) != 0 &&
                    m_In.GetPredicateRegSource(i, 0) == m_In.GetPredicateRegSource(j, 0))
                {
                    conflict = true;
                }
            }
        }
        for (unsigned int r = m_In.GetNumRegDestinations(); r-- > 0;)
        {
            const unsigned int size = m_In.GetDestinationRegSize(r);
            if ((r < predicates ? m_In.GetPredicateSourceRegSize(r) : 0) != size)
            {
                compatible = false;
                continue;
            }
            for (unsigned int c = size; c-- > 0;)
            {
                const unsigned int s = Rep(m_In.GetPredicateRegSource(r, c));
                const unsigned int d = Rep(m_In.GetRegDestination(r, c));
                if (BothPayload(s, d))
                {
                    compatible = false;
                }
                if (Conflicts(s, d))
                {
                    conflict = true;
                    break;
                }
            }
        }
        const unsigned int flagPredicates = m_In.GetNumPredicateFlagSources();
        for (unsigned int f = m_In.GetNumFlagDestinations(); f-- > 0;)
        {
            const unsigned int size = m_In.GetDestinationFlagSize(f);
            if ((f < flagPredicates ? m_In.GetPredicateSourceFlagSize(f) : 0) != size)
            {
                compatible = false;
                continue;
            }
            if (size != 0 &&
                Conflicts(Rep(m_In.GetPredicateFlagSource(f)), Rep(m_In.GetFlagDestination(f))))
            {
                conflict = true;
            }
        }
    }

    // The wide side of a split (its destinations) or a join (its sources): each operand
    // passes when its group is a node of its own leadership, no payload register, and no
    // larger than the operand; operand 0 also passes when the whole wide value's ids already
    // stand consecutively in the raw registers.
    bool CheckWide(bool split) const
    {
        const unsigned int narrow =
            split ? (m_In.GetNumRegSources() != 0 ? m_In.GetSourceRegSize(0) : 0)
                  : (m_In.GetNumRegDestinations() != 0 ? m_In.GetDestinationRegSize(0) : 0);
        const unsigned int operands =
            split ? m_In.GetNumRegDestinations() : m_In.GetNumRegSources();
        bool compatible = true;
        for (unsigned int r = operands; r-- > 0;)
        {
            const unsigned int size =
                split ? m_In.GetDestinationRegSize(r) : m_In.GetSourceRegSize(r);
            if (size == 0)
            {
                continue;
            }
            const unsigned int id =
                Rep(split ? m_In.GetRegDestination(r, 0) : m_In.GetRegSource(r, 0));
            const unsigned int largest = m_Graph.GetMaxSupportedNodeSize(id);
            const bool own = m_Graph.IsNode(id) && m_Graph.IsLeaderNode(id) && !IsPayload(id);
            if (own && largest <= size)
            {
                continue;
            }
            if (own && r == 0 && narrow == largest)
            {
                const unsigned int raw =
                    split ? m_In.GetNumRawDestinations() : m_In.GetNumRawSources();
                for (unsigned int k = largest; k-- > 0;)
                {
                    const unsigned int x =
                        k < raw ? (split ? m_In.GetRawDestination(k) : m_In.GetRawSource(k)) : 0;
                    if (k >= raw || Rep(x) != id + k)
                    {
                        compatible = false;
                        break;
                    }
                }
                continue;
            }
            return false;
        }
        return compatible;
    }

    // A split merges raw source k with raw destination k. The two always interfere, the
    // source registers being kept live through the split's writes, and may also interfere
    // elsewhere: a part that a phi web joins with other values (one of them a copy of another
    // value, say) can be live while the source register holds something else. A pair that
    // interferes merges only when graph building found the two live at once nowhere but at
    // this write (so the part holds the register's value wherever both are live) and no merge
    // has grown either class since; otherwise, and without the pairs, the split stays.
    bool PartsMayDiffer() const
    {
        for (unsigned int k = m_In.GetNumRawDestinations(); k-- > 0;)
        {
            if (k >= m_In.GetNumRawSources())
            {
                continue;
            }
            const unsigned int s = Rep(m_In.GetRawSource(k));
            const unsigned int d = Rep(m_In.GetRawDestination(k));
            if (s == d || !m_Graph.Interferes(s, d))
            {
                continue;
            }
            bool merges = false;
            if (m_pPairs != nullptr && s < m_pPairs->marks.GetSize() &&
                d < m_pPairs->marks.GetSize() && m_pPairs->marks.GetElement(s) == 0 &&
                m_pPairs->marks.GetElement(d) == 0)
            {
                for (unsigned int j = 0; j < SSplitPairs::kSlots; ++j)
                {
                    const unsigned int slot = d * SSplitPairs::kSlots + j;
                    if (m_pPairs->partner.GetElement(slot) == s)
                    {
                        merges = m_pPairs->apart.GetElement(slot) == 0;
                        break;
                    }
                }
            }
            if (!merges)
            {
                return true;
            }
        }
        return false;
    }

    // ----- merges -----

    RETVAL MergeCopy()
    {
        for (unsigned int k = m_In.GetNumRawDestinations(); k-- > 0;)
        {
            if (k >= m_In.GetNumRawSources())
            {
                continue;
            }
            const RETVAL result = JoinByCopyRule(m_In.GetRawSource(k), m_In.GetRawDestination(k));
            if (!Succeeded(result))
            {
                return result;
            }
        }
        return 1;
    }

    RETVAL MergePredicate()
    {
        for (unsigned int r = m_In.GetNumRegDestinations(); r-- > 0;)
        {
            for (unsigned int c = m_In.GetPredicateSourceRegSize(r); c-- > 0;)
            {
                const RETVAL result =
                    JoinByCopyRule(m_In.GetPredicateRegSource(r, c), m_In.GetRegDestination(r, c));
                if (!Succeeded(result))
                {
                    return result;
                }
            }
        }
        for (unsigned int f = m_In.GetNumFlagDestinations(); f-- > 0;)
        {
            if (m_In.GetDestinationFlagSize(f) == 0)
            {
                continue;
            }
            const RETVAL result = Join(m_In.GetFlagDestination(f), m_In.GetPredicateFlagSource(f));
            if (!Succeeded(result))
            {
                return result;
            }
        }
        return 1;
    }

    RETVAL MergeJoin()
    {
        for (unsigned int k = m_In.GetNumRawDestinations(); k-- > 0;)
        {
            if (k >= m_In.GetNumRawSources())
            {
                continue;
            }
            const RETVAL result = Join(m_In.GetRawSource(k), m_In.GetRawDestination(k));
            if (!Succeeded(result))
            {
                return result;
            }
        }
        return 1;
    }

    // Each register destination from the first to the last: a run of registers from u that
    // maps component by component onto a whole register source o (component 0 first) is
    // merged into the destination when o is its own group's leader, no payload register, the
    // run covers o's largest size, and no register of o interferes with its destination.
    RETVAL MergeInPlace(bool endOfThreadAllowed)
    {
        if (m_In.GetNumRegDestinations() == 0 ||
            (!endOfThreadAllowed && m_In.IsEndOfThreadInstruction()))
        {
            return 1;
        }
        for (unsigned int r = 0; r < m_In.GetNumRegDestinations(); ++r)
        {
            const unsigned int size = m_In.GetDestinationRegSize(r);
            unsigned int u = 0;
            while (u < size)
            {
                unsigned int o = 0;
                unsigned int component = 0;
                if (!m_In.GetRegisterCoalesceMapping(r, u, o, component) || component != 0 ||
                    o >= m_In.GetNumRegSources())
                {
                    ++u;
                    continue;
                }
                const unsigned int sourceSize = m_In.GetSourceRegSize(o);
                if (sourceSize == 0 || u + sourceSize > size)
                {
                    ++u;
                    continue;
                }
                bool ok = true;
                for (unsigned int v = 0; ok && v < sourceSize; ++v)
                {
                    unsigned int o2 = 0;
                    unsigned int c2 = 0;
                    ok = m_In.GetRegisterCoalesceMapping(r, u + v, o2, c2) && o2 == o && c2 == v;
                    const unsigned int s = Rep(m_In.GetRegSource(o, v));
                    const unsigned int d = Rep(m_In.GetRegDestination(r, u + v));
                    ok = ok && (s == d || !m_Graph.Interferes(s, d));
                }
                const unsigned int first = Rep(m_In.GetRegSource(o, 0));
                ok =
                    ok && m_Graph.IsNode(first) && m_Graph.IsLeaderNode(first) && !IsPayload(first);
                if (!ok || sourceSize < m_Graph.GetMaxSupportedNodeSize(first))
                {
                    ++u;
                    continue;
                }
                for (unsigned int v = 0; v < sourceSize; ++v)
                {
                    const RETVAL result =
                        Join(m_In.GetRegSource(o, v), m_In.GetRegDestination(r, u + v));
                    if (!Succeeded(result))
                    {
                        return result;
                    }
                }
                u += sourceSize;
            }
        }
        return 1;
    }

private:
    const CGen4LIRInstruction& m_In;
    CLiveRangeSets* m_pSets;
    CGraph& m_Graph;
    unsigned int m_Payload;
    bool& m_Changed;
    SSplitPairs* m_pPairs;
};
} // namespace

RETVAL CGen4LIRBasicBlock::Coalesce(bool copies, bool splits, bool joins, bool inPlace,
                                    bool endOfThreadAllowed, CGen4ShaderSymbolTable* symbols,
                                    CLiveRangeSets* sets, CGen4LIRInterferenceGraph* interference,
                                    bool& changed, SSplitPairs* pairs)
{
    const unsigned int payload = symbols->GetNumPayloadGRFRegisters();
    for (CIterator it = m_Instructions.End(); it != m_Instructions.Begin();)
    {
        --it;
        const CGen4LIRInstruction* in = *it;
        const ERole role = in != nullptr ? RoleOf(*in, copies, splits, joins, inPlace) : ROLE_NONE;
        if (role == ROLE_NONE)
        {
            continue;
        }
        CMerge merge(*in, sets, *interference, payload, changed, pairs);
        bool conflict = false;
        bool compatible = true;
        switch (role)
        {
        case ROLE_COPY:
            merge.CheckCopy(conflict, compatible);
            break;
        case ROLE_PREDICATE:
            merge.CheckPredicate(conflict, compatible);
            break;
        case ROLE_SPLIT:
        case ROLE_JOIN:
            compatible = merge.CheckWide(role == ROLE_SPLIT);
            conflict = role == ROLE_SPLIT && merge.PartsMayDiffer();
            break;
        default:
            break;
        }
        const bool null = in->IsNullInstruction(sets);
        if ((conflict && !null) || !compatible)
        {
            continue;
        }
        if (!null)
        {
            RETVAL result = 1;
            switch (role)
            {
            case ROLE_COPY:
            case ROLE_SPLIT:
                result = merge.MergeCopy();
                break;
            case ROLE_PREDICATE:
                result = merge.MergePredicate();
                break;
            case ROLE_JOIN:
                result = merge.MergeJoin();
                break;
            default:
                result = merge.MergeInPlace(endOfThreadAllowed);
                break;
            }
            if (!Succeeded(result))
            {
                return result;
            }
        }
        // A copy that moves nothing now leaves the block, its list node going back to the
        // block's pool. A copy taken as an in-place write may have merged only part of its
        // registers, or none: it stays unless all its pairs now share their classes.
        if (in->IsCopyInstruction() && (null || in->IsNullInstruction(sets)))
        {
            CIterator position = it;
            ++it;
            m_Instructions.Remove(position);
        }
    }
    return 1;
}

void CGen4LIRBasicBlock::RecordSplitPairs(CLiveRangeSets* sets, SSplitPairs& pairs)
{
    const unsigned int n = pairs.marks.GetSize();
    auto link = [&](unsigned int a, unsigned int b)
    {
        for (unsigned int j = 0; j < SSplitPairs::kSlots; ++j)
        {
            const unsigned int slot = a * SSplitPairs::kSlots + j;
            const uint32_t old = pairs.partner.GetElement(slot);
            if (old == b)
            {
                return;
            }
            if (old == SSplitPairs::kNoPartner)
            {
                pairs.partner.SetElement(slot, b);
                return;
            }
        }
        pairs.marks.SetElement(a, pairs.marks.GetElement(a) | SSplitPairs::kMarkMany);
    };
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        const CGen4LIRInstruction* in = *it;
        if (in == nullptr || !in->IsSplitInstruction() || in->IsNullInstruction(sets))
        {
            continue;
        }
        for (unsigned int k = in->GetNumRawDestinations(); k-- > 0;)
        {
            if (k >= in->GetNumRawSources())
            {
                continue;
            }
            const unsigned int s = sets[in->GetRawSource(k)].Find()->GetValue();
            const unsigned int d = sets[in->GetRawDestination(k)].Find()->GetValue();
            if (s != d && s < n && d < n)
            {
                link(s, d);
                link(d, s);
            }
        }
    }
}
} // namespace GHAL3D
