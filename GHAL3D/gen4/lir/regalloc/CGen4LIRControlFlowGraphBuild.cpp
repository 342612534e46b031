// CGen4LIRControlFlowGraphBuild.cpp: building the interference graph of one colouring cycle,
// and the iteration of graph building and coalescing around it (BuildCoalesce).
//
// Every register or flag number read from an instruction or a set is mapped to its
// representative, the number at the root of its set in the coalescing classes (a live-range
// id); the live sets and the graph only ever see representatives. An operand of k registers
// names the ids rep(first register) .. rep(first register) + k - 1.
//
// Build walks a block backwards from its live-out sets, as liveness does: a definition
// interferes with everything live after it (a copy's sources excepted, a copy being free to
// share its source's register), sources that must outlive the write are made live before the
// destinations are, and a call's callee-defined registers interfere with what is live across
// the call. The counting pass marks the nodes with their kinds and sizes and sets and counts
// the pair bits; the record pass, into the storage the graph's Reset reserved, records weighted
// adjacencies, keeping the point-size array (the size of every live group at the current
// point) up to date as the live sets change.
//
// BuildCoalesce: one counting pass, then record passes, each followed by the coalescing passes
// still pending (copies A, splits B, joins and in-place writes C, in that order), until a pass
// merges nothing. A pass stays pending only while its last run really joined two live ranges,
// and every such join removes one class, so the iteration ends. Cost per record pass: per block
// one read per id to clear the point sizes, O(n / 32) words for the live-out sets and
// O(live log live) for the first point sizes, plus O(live) per definition for its edges.
#include <algorithm>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CLiveRangeSets CLiveRangeSets;
typedef CGen4LIRBasicBlock::CLiveSet CLiveSet;
typedef CGen4LIRBasicBlock::CSizeArray CSizeArray;
typedef CGen4LIRBasicBlock::CSet CSet;
typedef CGen4LIRInterferenceGraph CGraph;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// The live sets, point sizes and graph of one block's walk. Ids at or beyond the graph's
// count have no node: operands naming them take no part, so that neither the live sets nor
// the matrix grow.
class CBuildWalk
{
public:
    CBuildWalk(bool counting, CLiveRangeSets* sets, CLiveSet& registers, CLiveSet& flags,
               CSizeArray& sizes, CGraph& graph)
        : m_Counting(counting), m_pSets(sets), m_Registers(registers), m_Flags(flags),
          m_Sizes(sizes), m_Graph(graph), m_Count(graph.GetNumLiveRanges())
    {
    }

    bool Counting() const { return m_Counting; }
    CLiveSet& Registers() { return m_Registers; }
    CLiveSet& Flags() { return m_Flags; }
    CSizeArray& Sizes() { return m_Sizes; }
    CGraph& Graph() { return m_Graph; }
    unsigned int Count() const { return m_Count; }

    unsigned int Rep(unsigned int r) const { return m_pSets[r].Find()->GetValue(); }
    bool Inside(unsigned int id, unsigned int size) const { return uint64_t(id) + size <= m_Count; }

    // One id live (the point sizes are left to a later CalculateSizes).
    void AddRegisterId(unsigned int id)
    {
        if (Inside(id, 1))
        {
            m_Registers.Set(id);
        }
    }
    void AddFlagId(unsigned int id)
    {
        if (Inside(id, 1))
        {
            m_Flags.Set(id);
        }
    }

    // A register operand's ids (first = the representative of its first register) become
    // live or dead, a flag live or dead; the record pass updates the point sizes.
    RETVAL AddRegisters(unsigned int first, unsigned int size)
    {
        if (size == 0 || !Inside(first, size))
        {
            return 1;
        }
        for (unsigned int j = 0; j < size; ++j)
        {
            m_Registers.Set(first + j);
        }
        return m_Counting ? 1
                          : m_Graph.UpdateSizes(first, size, size, m_Registers, m_Flags, m_Sizes);
    }
    RETVAL RemoveRegisters(unsigned int first, unsigned int size)
    {
        if (size == 0 || !Inside(first, size))
        {
            return 1;
        }
        for (unsigned int j = 0; j < size; ++j)
        {
            m_Registers.UnSet(first + j);
        }
        return m_Counting ? 1 : m_Graph.UpdateSizes(first, 0, size, m_Registers, m_Flags, m_Sizes);
    }
    RETVAL AddFlag(unsigned int id)
    {
        if (!Inside(id, 1))
        {
            return 1;
        }
        m_Flags.Set(id);
        return m_Counting ? 1 : m_Graph.UpdateSizes(id, 1, 1, m_Registers, m_Flags, m_Sizes);
    }
    RETVAL RemoveFlag(unsigned int id)
    {
        if (!Inside(id, 1))
        {
            return 1;
        }
        m_Flags.UnSet(id);
        return m_Counting ? 1 : m_Graph.UpdateSizes(id, 0, 1, m_Registers, m_Flags, m_Sizes);
    }

    // An edge between x and d at this point.
    RETVAL Edge(unsigned int x, unsigned int d)
    {
        if (!Inside(x, 1) || !Inside(d, 1))
        {
            return 1;
        }
        return m_Counting ? m_Graph.AddInterferenceEdge(x, d)
                          : m_Graph.AddInterferenceAdjacency(m_Sizes, x, d, false);
    }
    // An edge between every member of the live set and d; with useNodeSize d's size is its
    // node's largest (a callee-defined register), and a node of size 0 gets none.
    RETVAL Edges(const CLiveSet& live, unsigned int d, bool useNodeSize)
    {
        if (!Inside(d, 1))
        {
            return 1;
        }
        return m_Counting ? m_Graph.AddInterferenceEdges(live, d)
                          : m_Graph.AddInterferenceAdjacencies(m_Sizes, live, d, useNodeSize);
    }

    RETVAL CalculateSizes()
    {
        return m_Graph.CalculateSizes(0, m_Count, m_Registers, m_Flags, m_Sizes);
    }

    // CalculateSizes over point sizes that all read 0: only live ids can get an entry, so
    // the scan visits the live ids in ascending order, skipping those inside a group just
    // written, rather than every id. Without storage for the order, the whole scan.
    RETVAL CalculateSizesFromZero()
    {
        const unsigned int regs = m_Registers.GetCount();
        const unsigned int total = regs + m_Flags.GetCount();
        if (total == 0)
        {
            return 1;
        }
        unsigned int* ids =
            static_cast<unsigned int*>(CAllocator::Allocate(size_t(total) * sizeof(unsigned int)));
        if (ids == nullptr)
        {
            return CalculateSizes();
        }
        for (unsigned int k = 0; k < total; ++k)
        {
            ids[k] = k < regs ? m_Registers.GetElement(k) : m_Flags.GetElement(k - regs);
        }
        std::sort(ids, ids + total);
        RETVAL result = 1;
        unsigned int next = 0;
        for (unsigned int k = 0; k < total && (result & 1) != 0; ++k)
        {
            const unsigned int id = ids[k];
            if (id < next)
            {
                continue; // a duplicate, or inside the group written last
            }
            result = m_Graph.CalculateSizes(id, id + 1, m_Registers, m_Flags, m_Sizes);
            const unsigned int written = m_Sizes.GetElement(id);
            next = id + (written != 0 ? written : 1);
        }
        CAllocator::Deallocate(ids);
        return result;
    }

private:
    bool m_Counting;
    CLiveRangeSets* m_pSets;
    CLiveSet& m_Registers;
    CLiveSet& m_Flags;
    CSizeArray& m_Sizes;
    CGraph& m_Graph;
    unsigned int m_Count;
};

// Operand loops: from the last operand to the first, register operands of size 0 skipped.
// op(rep of the first register, size) for the register sources (all, or without the
// predicate sources), destinations; op(rep) for the flag ones. The first failure ends a loop.
template <class Op>
RETVAL ForRegSources(const CGen4LIRInstruction& in, const CBuildWalk& w, bool predicates, Op op)
{
    const unsigned int count =
        in.GetNumRegSources() - (predicates ? 0 : in.GetNumPredicateRegSources());
    for (unsigned int i = count; i-- > 0;)
    {
        const unsigned int size = in.GetSourceRegSize(i);
        if (size == 0)
        {
            continue;
        }
        const RETVAL result = op(w.Rep(in.GetRegSource(i, 0)), size);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}

template <class Op>
RETVAL ForFlagSources(const CGen4LIRInstruction& in, const CBuildWalk& w, bool predicates, Op op)
{
    const unsigned int count =
        in.GetNumFlagSources() - (predicates ? 0 : in.GetNumPredicateFlagSources());
    for (unsigned int i = count; i-- > 0;)
    {
        if (in.GetSourceFlagSize(i) == 0)
        {
            continue;
        }
        const RETVAL result = op(w.Rep(in.GetFlagSource(i)));
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}

template <class Op>
RETVAL ForRegDestinations(const CGen4LIRInstruction& in, const CBuildWalk& w, Op op)
{
    for (unsigned int i = in.GetNumRegDestinations(); i-- > 0;)
    {
        const unsigned int size = in.GetDestinationRegSize(i);
        if (size == 0)
        {
            continue;
        }
        const RETVAL result = op(w.Rep(in.GetRegDestination(i, 0)), size);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}

template <class Op>
RETVAL ForFlagDestinations(const CGen4LIRInstruction& in, const CBuildWalk& w, Op op)
{
    for (unsigned int i = in.GetNumFlagDestinations(); i-- > 0;)
    {
        if (in.GetDestinationFlagSize(i) == 0)
        {
            continue;
        }
        const RETVAL result = op(w.Rep(in.GetFlagDestination(i)));
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}

typedef CGen4LIRBasicBlock::SSplitPairs SSplitPairs;

// The pair of a and b marked apart in both ids' slots (nothing when they are no pair).
void MarkApart(SSplitPairs& pairs, unsigned int a, unsigned int b)
{
    for (const unsigned int x : {a, b})
    {
        const unsigned int y = x == a ? b : a;
        for (unsigned int j = 0; j < SSplitPairs::kSlots; ++j)
        {
            const unsigned int slot = x * SSplitPairs::kSlots + j;
            if (pairs.partner.GetElement(slot) == y)
            {
                pairs.apart.SetElement(slot, 1);
            }
        }
    }
}

// id is defined (or made to interfere with everything live) while a split partner of it is
// live: the two are apart, unless this is the split writing id from that very register.
void MeetPartner(SSplitPairs* pairs, const CBuildWalk& w, const CLiveSet& live, unsigned int id,
                 const CGen4LIRInstruction* split)
{
    if (pairs == nullptr || id >= pairs->marks.GetSize())
    {
        return;
    }
    for (unsigned int j = 0; j < SSplitPairs::kSlots; ++j)
    {
        const uint32_t partner = pairs->partner.GetElement(id * SSplitPairs::kSlots + j);
        if (partner >= pairs->marks.GetSize() || !live.IsSet(partner))
        {
            continue;
        }
        bool own = false;
        if (split != nullptr && split->IsSplitInstruction())
        {
            for (unsigned int k = split->GetNumRawDestinations(); k-- > 0 && !own;)
            {
                own = k < split->GetNumRawSources() && w.Rep(split->GetRawDestination(k)) == id &&
                      w.Rep(split->GetRawSource(k)) == partner;
            }
        }
        if (!own)
        {
            MarkApart(*pairs, id, partner);
        }
    }
}

// An edge between two ids: a split pair among them is apart.
void MeetPair(SSplitPairs* pairs, unsigned int a, unsigned int b)
{
    if (pairs != nullptr && a < pairs->marks.GetSize() && b < pairs->marks.GetSize())
    {
        MarkApart(*pairs, a, b);
    }
}

// Step 4 of a block's walk for one instruction (see Build).
RETVAL WalkInstruction(const CGen4LIRInstruction& in, CBuildWalk& w,
                       const CGen4LIRControlFlowGraph* graph, const CSet& liveOut,
                       SSplitPairs* pairs)
{
    RETVAL result = 1;
    auto addRegisters = [&w](unsigned int id, unsigned int size)
    { return w.AddRegisters(id, size); };
    auto removeRegisters = [&w](unsigned int id, unsigned int size)
    { return w.RemoveRegisters(id, size); };
    auto addFlag = [&w](unsigned int id) { return w.AddFlag(id); };
    auto removeFlag = [&w](unsigned int id) { return w.RemoveFlag(id); };
    auto ok = [&result](RETVAL r)
    {
        result = r;
        return Succeeded(r);
    };

    // Node marking, counting pass only.
    if (w.Counting())
    {
        CGraph& g = w.Graph();
        auto markRegister = [&g](unsigned int id, unsigned int size)
        {
            g.AddRegNode(id, static_cast<unsigned char>(size > 255 ? 255 : size));
            return RETVAL(1);
        };
        auto markFlag = [&g](unsigned int id)
        {
            g.AddFlagNode(id);
            return RETVAL(1);
        };
        ForRegSources(in, w, true, markRegister);
        ForRegDestinations(in, w, markRegister);
        ForFlagSources(in, w, true, markFlag);
        ForFlagDestinations(in, w, markFlag);
    }

    // Sources that must outlive the write.
    if (in.ExtendSourceLiveRanges())
    {
        if (!ok(ForRegSources(in, w, false, addRegisters)) ||
            !ok(ForFlagSources(in, w, false, addFlag)))
        {
            return result;
        }
    }
    else if (in.HasPartialWrites())
    {
        // A source that is the destination's old value (the first predicate source of an
        // instruction with one register destination) is left to the predicate sources.
        const unsigned int predicates = in.GetNumPredicateRegSources();
        const bool skipOld = in.GetNumRegDestinations() == 1 && predicates != 0 &&
                             in.GetPredicateSourceRegSize(0) != 0;
        const unsigned int old = skipOld ? w.Rep(in.GetPredicateRegSource(0, 0)) : 0;
        if (!ok(ForRegSources(in, w, false,
                              [&](unsigned int id, unsigned int size) {
                                  return skipOld && id == old ? RETVAL(1)
                                                              : w.AddRegisters(id, size);
                              })))
        {
            return result;
        }
    }

    // A copy's sources do not interfere with its destinations.
    if (in.IsCopyInstruction())
    {
        if (!ok(ForRegSources(in, w, true, removeRegisters)) ||
            !ok(ForFlagSources(in, w, true, removeFlag)))
        {
            return result;
        }
    }

    if (!ok(ForRegDestinations(in, w, addRegisters)) || !ok(ForFlagDestinations(in, w, addFlag)))
    {
        return result;
    }

    // Edges of the definitions, and of the registers a call's callee defines.
    if (!ok(ForRegDestinations(in, w,
                               [&](unsigned int id, unsigned int)
                               {
                                   MeetPartner(pairs, w, w.Registers(), id, &in);
                                   return w.Edges(w.Registers(), id, false);
                               })) ||
        !ok(ForFlagDestinations(in, w,
                                [&w](unsigned int id) { return w.Edges(w.Flags(), id, false); })))
    {
        return result;
    }
    CGen4KernelFunction* callee = nullptr;
    if (in.IsFunctionCallInstruction() && graph != nullptr)
    {
        callee = graph->FindCallee(in);
    }
    const CSet* flagRegisters = nullptr;
    if (callee != nullptr && graph->GetFunction() != nullptr &&
        graph->GetFunction()->GetFunctionList() != nullptr)
    {
        flagRegisters = &graph->GetFunction()->GetFunctionList()->GetFlagSet();
    }
    if (callee != nullptr)
    {
        const CSet& defined = callee->GetDynamicDefsSet();
        for (unsigned int r = 0; r < liveOut.GetSize(); ++r)
        {
            if (!defined.IsSet(r))
            {
                continue;
            }
            const bool flag = flagRegisters != nullptr && flagRegisters->IsSet(r);
            if (!flag)
            {
                MeetPartner(pairs, w, w.Registers(), w.Rep(r), nullptr);
            }
            if (!ok(w.Edges(flag ? w.Flags() : w.Registers(), w.Rep(r), true)))
            {
                return result;
            }
        }
    }

    if (!ok(ForRegDestinations(in, w, removeRegisters)) ||
        !ok(ForFlagDestinations(in, w, removeFlag)))
    {
        return result;
    }
    if (!ok(ForRegSources(in, w, true, addRegisters)) || !ok(ForFlagSources(in, w, true, addFlag)))
    {
        return result;
    }

    // What the callee reads is live before the call.
    if (callee != nullptr)
    {
        const CSet& registersIn = callee->GetRegLiveInSet();
        const CSet& flagsIn = callee->GetFlagLiveInSet();
        for (unsigned int r = 0; r < liveOut.GetSize(); ++r)
        {
            if (registersIn.IsSet(r))
            {
                w.AddRegisterId(w.Rep(r));
            }
            else if (flagsIn.IsSet(r))
            {
                w.AddFlagId(w.Rep(r));
            }
        }
        if (!w.Counting() && !ok(w.CalculateSizes()))
        {
            return result;
        }
    }

    // The predicate sources of a predicated write hold values that all survive it.
    if (in.IsPredicateInstruction() || in.IsWriteMaskPredicateInstruction())
    {
        const unsigned int registers = in.GetNumPredicateRegSources();
        for (unsigned int i = registers; i-- > 0;)
        {
            for (unsigned int j = i; j-- > 0;)
            {
                if (in.GetPredicateSourceRegSize(i) == 0 || in.GetPredicateSourceRegSize(j) == 0)
                {
                    continue;
                }
                MeetPair(pairs, w.Rep(in.GetPredicateRegSource(i, 0)),
                         w.Rep(in.GetPredicateRegSource(j, 0)));
                if (!ok(w.Edge(w.Rep(in.GetPredicateRegSource(i, 0)),
                               w.Rep(in.GetPredicateRegSource(j, 0)))))
                {
                    return result;
                }
            }
        }
        const unsigned int flags = in.GetNumPredicateFlagSources();
        for (unsigned int i = flags; i-- > 0;)
        {
            for (unsigned int j = i; j-- > 0;)
            {
                if (in.GetPredicateSourceFlagSize(i) != 0 &&
                    in.GetPredicateSourceFlagSize(j) != 0 &&
                    !ok(w.Edge(w.Rep(in.GetPredicateFlagSource(i)),
                               w.Rep(in.GetPredicateFlagSource(j)))))
                {
                    return result;
                }
            }
        }
    }
    return 1;
}

// Every two registers live into the main function interfere (flags do not): the counting pass
// marks them with their sizes at that point and counts the pairs, the record pass records
// every ordered pair.
RETVAL EntryEdges(CBuildWalk& w, SSplitPairs* pairs)
{
    CLiveSet& live = w.Registers();
    CGraph& g = w.Graph();
    if (w.Counting())
    {
        const RETVAL result = w.CalculateSizes();
        if (!Succeeded(result))
        {
            return result;
        }
        for (unsigned int i = live.GetCount(); i-- > 0;)
        {
            const unsigned int x = live.GetElement(i);
            const unsigned int size = w.Sizes().GetElement(x);
            if (size != 0)
            {
                g.AddRegNode(x, static_cast<unsigned char>(size));
            }
        }
    }
    for (unsigned int i = live.GetCount(); i-- > 0;)
    {
        for (unsigned int j = w.Counting() ? i : live.GetCount(); j-- > 0;)
        {
            const unsigned int x = live.GetElement(i);
            const unsigned int y = live.GetElement(j);
            if (x == y)
            {
                continue;
            }
            MeetPair(pairs, x, y);
            const RETVAL result = w.Edge(x, y);
            if (!Succeeded(result))
            {
                return result;
            }
        }
    }
    return 1;
}
// Puts back to 0 every point size the walk of the block may have written: a size is only
// ever written non-zero at an id that is live at that point, and an id is live in the walk
// only when it is live out of the block, an operand of one of its instructions (with the
// ids of the operand's whole size) or live into a callee it calls. The entries of those ids
// are cleared, all of them when the block calls a function. 1, or 8 when an entry cannot be
// stored (it lies within the array, so it never needs to grow).
RETVAL ClearSizes(CBuildWalk& w, const CSet& regsOut, const CSet& flagsOut,
                  CGen4LIRBasicBlock::CInstructionList& instructions)
{
    CSizeArray& sizes = w.Sizes();
    const unsigned int count = w.Count() < sizes.GetSize() ? w.Count() : sizes.GetSize();
    bool ok = true;
    auto clear = [&](unsigned int id, unsigned int size)
    {
        for (unsigned int j = 0; j < size && uint64_t(id) + j < count; ++j)
        {
            if (sizes.GetElement(id + j) != 0)
            {
                ok = sizes.SetElement(id + j, 0) && ok;
            }
        }
        return RETVAL(1);
    };
    auto clearOne = [&](unsigned int id) { return clear(id, 1); };
    bool calls = false;
    for (CGen4LIRBasicBlock::CInstructionList::CIterator it = instructions.Begin();
         it != instructions.End() && !calls; ++it)
    {
        const CGen4LIRInstruction* in = *it;
        if (in == nullptr)
        {
            continue;
        }
        calls = in->IsFunctionCallInstruction();
        ForRegSources(*in, w, true, clear);
        ForRegDestinations(*in, w, clear);
        ForFlagSources(*in, w, true, clearOne);
        ForFlagDestinations(*in, w, clearOne);
    }
    if (calls)
    {
        clear(0, count);
        return ok ? 1 : 8;
    }
    for (const CSet* out : {&regsOut, &flagsOut})
    {
        const uint32_t* words = out->GetWords();
        for (uint32_t word = 0; word < out->GetWordCount(); ++word)
        {
            for (uint32_t bits = words[word]; bits != 0; bits &= bits - 1)
            {
                const unsigned int r = word * 32 + static_cast<unsigned int>(__builtin_ctz(bits));
                if (r < regsOut.GetSize())
                {
                    clear(w.Rep(r), 1);
                }
            }
        }
    }
    return ok ? 1 : 8;
}
} // namespace

// ----- one block -----

RETVAL CGen4LIRBasicBlock::Build(bool entry, bool, bool counting, CGen4LIRControlFlowGraph* graph,
                                 CLiveRangeSets* sets, CLiveSet& registers, CLiveSet& flags,
                                 CSizeArray& sizes, unsigned int& endOfThreadCount,
                                 CGen4LIRInterferenceGraph* interference, SSplitPairs* pairs)
{
    registers.Clear();
    flags.Clear();
    endOfThreadCount = 0;
    CBuildWalk w(counting, sets, registers, flags, sizes, *interference);

    // What is live out of the block (a register, else a flag), from the highest number down;
    // whole words of the two sets are skipped when neither has a bit in them.
    const unsigned int liveOutSize = m_RegLiveOut.GetSize();
    const uint32_t* regWords = m_RegLiveOut.GetWords();
    const uint32_t* flagWords = m_FlagLiveOut.GetWords();
    const uint32_t flagWordCount = m_FlagLiveOut.GetWordCount();
    for (uint32_t word = m_RegLiveOut.GetWordCount(); word-- > 0;)
    {
        const uint32_t regBits = regWords[word]; // bits beyond the size read 0
        uint32_t flagBits = word < flagWordCount ? flagWords[word] : 0;
        const unsigned int inWord = liveOutSize - word * 32;
        if (inWord < 32)
        {
            flagBits &= (1u << inWord) - 1; // only numbers below the register set's size
        }
        for (uint32_t bits = regBits | flagBits; bits != 0;)
        {
            const unsigned int bit = 31u - static_cast<unsigned int>(__builtin_clz(bits));
            bits &= ~(1u << bit);
            const unsigned int r = word * 32 + bit;
            if ((regBits & (1u << bit)) != 0)
            {
                w.AddRegisterId(w.Rep(r));
            }
            else
            {
                w.AddFlagId(w.Rep(r));
            }
        }
    }
    RETVAL result = 1;
    if (!counting)
    {
        // Every point size reads 0 here (see ClearSizes).
        result = w.CalculateSizesFromZero();
        if (!Succeeded(result))
        {
            return result;
        }
    }

    for (CIterator it = m_Instructions.End(); it != m_Instructions.Begin();)
    {
        --it;
        const CGen4LIRInstruction* in = *it;
        if (in == nullptr || in->IsNullInstruction(sets))
        {
            continue; // a copy, split or join whose registers already share their classes
        }
        if (in->IsEndOfThreadInstruction())
        {
            ++endOfThreadCount;
        }
        result = WalkInstruction(*in, w, graph, m_RegLiveOut, pairs);
        if (!Succeeded(result))
        {
            return result;
        }
    }

    const CGen4KernelFunction* function = graph != nullptr ? graph->GetFunction() : nullptr;
    if (entry && function != nullptr && function->IsMainFunction())
    {
        result = EntryEdges(w, pairs);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return ClearSizes(w, m_RegLiveOut, m_FlagLiveOut, m_Instructions);
}

// ----- the list -----

RETVAL CGen4KernelFunctionList::BuildCoalesce(CGen4ShaderSymbolTable* symbols, CLiveRangeSets* sets,
                                              CGen4LIRInterferenceGraph* interference)
{
    if (symbols == nullptr || sets == nullptr || interference == nullptr)
    {
        return 2;
    }
    const unsigned int n = interference->GetNumLiveRanges();
    CLiveSet registers;
    CLiveSet flags;
    CSizeArray sizes;
    registers.Create(n);
    flags.Create(n);
    sizes.CreateArray(n);
    if (registers.GetUniverse() != n || flags.GetUniverse() != n || sizes.GetSize() != n)
    {
        return 8;
    }

    bool copies = (m_Controls.Byte0 & SKernelCompilerControls::COALESCING_FIRST) != 0;
    bool splits = (m_Controls.Byte1 & SKernelCompilerControls::COALESCING_SECOND) != 0;
    bool joins = (m_Controls.Byte1 & SKernelCompilerControls::COALESCING_THIRD) != 0;

    // The pairs of the splits' parts and source registers, recorded afresh before each record
    // pass and marked by it. Without storage for them such splits stay.
    typedef CGen4LIRBasicBlock::SSplitPairs SPairs;
    SPairs splitPairs;
    const uint64_t slots = uint64_t(n) * SPairs::kSlots;
    if (slots <= 0xFFFFFFF0u)
    {
        splitPairs.partner.CreateArray(static_cast<unsigned int>(slots));
        splitPairs.apart.CreateArray(static_cast<unsigned int>(slots));
        splitPairs.marks.CreateArray(n);
    }
    SPairs* pairs = slots <= 0xFFFFFFF0u && splitPairs.partner.GetSize() == slots &&
                            splitPairs.apart.GetSize() == slots && splitPairs.marks.GetSize() == n
                        ? &splitPairs
                        : nullptr;
    auto recordPairs = [&]
    {
        if (pairs == nullptr)
        {
            return;
        }
        for (unsigned int i = 0; i < splitPairs.partner.GetSize(); ++i)
        {
            splitPairs.partner.SetElement(i, SPairs::kNoPartner);
            splitPairs.apart.SetElement(i, 0);
        }
        for (unsigned int id = 0; id < n; ++id)
        {
            splitPairs.marks.SetElement(id, 0);
        }
        ForEachFunction(
            [&](CGen4KernelFunction& function)
            {
                CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
                return graph == nullptr ? RETVAL(1)
                                        : graph->ForEachBlockFromTheLast(
                                              [&](CGen4LIRBasicBlock& block)
                                              {
                                                  block.RecordSplitPairs(sets, splitPairs);
                                                  return RETVAL(1);
                                              });
            });
    };
    // Build on every block of every function (highest block first), summing the
    // end-of-thread instructions met.
    unsigned int total = 0;
    auto build = [&](bool counting)
    {
        total = 0;
        return ForEachFunction(
            [&](CGen4KernelFunction& function)
            {
                CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
                if (graph == nullptr)
                {
                    return RETVAL(1);
                }
                return graph->ForEachBlockFromTheLast(
                    [&](CGen4LIRBasicBlock& block)
                    {
                        unsigned int count = 0;
                        const RETVAL result = block.Build(
                            &block == graph->GetEntryNode(), &block == graph->GetExitNode(),
                            counting, graph, sets, registers, flags, sizes, count, interference,
                            counting ? nullptr : pairs);
                        total += count;
                        return result;
                    });
            });
    };
    // One coalescing pass over every block.
    auto coalesce = [&](bool c, bool s, bool j, bool inPlace, bool endOfThread, bool& changed)
    {
        return ForEachFunction(
            [&](CGen4KernelFunction& function)
            {
                CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
                if (graph == nullptr)
                {
                    return RETVAL(1);
                }
                return graph->ForEachBlockFromTheLast(
                    [&](CGen4LIRBasicBlock& block)
                    {
                        return block.Coalesce(c, s, j, inPlace, endOfThread, symbols, sets,
                                              interference, changed, pairs);
                    });
            });
    };

    RETVAL result = build(true);
    if (!Succeeded(result))
    {
        return result;
    }
    bool endOfThread = total < 2; // at most one end-of-thread instruction in the program

    // Leader ids: the other ids of a group name the group's first id.
    for (unsigned int i = 0; i < n;)
    {
        const unsigned int size = interference->GetMaxSupportedNodeSize(i);
        if (size == 0)
        {
            ++i;
            continue;
        }
        for (unsigned int j = i; j < i + size && j < n; ++j)
        {
            interference->SetNodeLeaderId(j, i);
        }
        i += size;
    }

    // One function of one block: splits go with the copies.
    unsigned int functions = 0;
    CGen4LIRControlFlowGraph* only = nullptr;
    ForEachFunction(
        [&](CGen4KernelFunction& function)
        {
            ++functions;
            only = function.GetControlFlowGraph();
            return RETVAL(1);
        });
    const bool oneBlock = functions == 1 && only != nullptr && only->GetNumBasicBlocks() == 1 &&
                          only->GetBasicBlock(0) == only->GetEntryNode();

    do
    {
        result = interference->Reset();
        if (!Succeeded(result))
        {
            return result;
        }
        recordPairs();
        result = build(false);
        if (!Succeeded(result))
        {
            return result;
        }
        if (total > 1)
        {
            endOfThread = false;
        }
        if (oneBlock)
        {
            if (copies)
            {
                copies = false;
                result = coalesce(true, true, false, false, false, copies);
                if (!Succeeded(result))
                {
                    return result;
                }
                if (copies)
                {
                    continue;
                }
            }
            if (joins)
            {
                joins = false;
                result = coalesce(false, false, true, true, endOfThread, joins);
            }
        }
        else
        {
            if (copies)
            {
                copies = false;
                result = coalesce(true, false, false, false, false, copies);
            }
            if (Succeeded(result) && !copies && splits)
            {
                splits = false;
                result = coalesce(false, true, false, false, false, splits);
            }
            if (Succeeded(result) && !splits && joins)
            {
                joins = false;
                result = coalesce(false, false, true, true, endOfThread, joins);
            }
        }
        if (!Succeeded(result))
        {
            return result;
        }
    } while (copies || (splits && !oneBlock) || joins);
    return 1;
}
} // namespace GHAL3D
