// CGen4LIRControlFlowGraphLiveness.cpp: liveness of registers and flags, per register between
// blocks and per channel inside a block, with the dead marks and the pruning the same walk
// does.
//
// Each block is walked backwards from its live-out set (the union of its successors' live-in
// sets, each without the phi sources that belong to another predecessor) with a register set L
// and four channel sets Lx..Lw (and F, Fx..Fw for the flags): an instruction none of whose
// destinations is live is marked dead and contributes nothing, which kills the chains that
// only feed it in the same walk; otherwise its destinations are killed and its sources become
// live in the channels they read. Calls join the functions: what is live after a call is
// live out of the callee's exit, the callee's kill set is not live before the call, and the
// callee's live-in is. Blocks repeat in backward traversal order until no live-in set changes,
// functions until no callee live-out and no called function's live-in set changes; every set
// only grows, so the iteration ends. A last round lets the instructions prune their sources.
// One walk of a block costs O(instructions * registers per instruction) set operations plus
// O(successors * n / 32) words for the live-out union.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/graph/LIRDataflowSets.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CSet CSet;
typedef CGen4LIRBasicBlock::SLivenessSets SLivenessSets;

constexpr uint32_t kAllChannels = 0x0F;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// Clears bit i without growing the set.
void Remove(CSet& set, unsigned int i)
{
    if (set.IsSet(i))
    {
        set.UnSet(i);
    }
}

// One live set and its four channel sets: registers, or flags.
struct SChannels
{
    CSet& all;
    CSet* channel;

    bool InAny(unsigned int r) const
    {
        return channel[0].IsSet(r) || channel[1].IsSet(r) || channel[2].IsSet(r) ||
               channel[3].IsSet(r);
    }
    // The channels c of the mask for which r is in channel set c.
    uint32_t LiveMask(unsigned int r) const
    {
        uint32_t mask = 0;
        for (unsigned int c = 0; c < 4; ++c)
        {
            if (channel[c].IsSet(r))
            {
                mask |= 1u << c;
            }
        }
        return mask;
    }
    void Kill(unsigned int r)
    {
        Remove(all, r);
        for (unsigned int c = 0; c < 4; ++c)
        {
            Remove(channel[c], r);
        }
    }
    // r becomes live in channel set c for every channel of the mask, each read through the
    // swizzle (component swizzle[c] for channel c); the whole set then follows. False when a
    // set cannot grow to hold r.
    bool Add(unsigned int r, uint32_t mask, SShaderSwizzle swizzle)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            if ((mask & (1u << c)) != 0 &&
                !channel[static_cast<unsigned int>(swizzle[int(c)])].Set(r))
            {
                return false;
            }
        }
        return Sync(r);
    }
    bool Sync(unsigned int r)
    {
        if (InAny(r))
        {
            return all.Set(r);
        }
        Remove(all, r);
        return true;
    }
    // The set operations on all five sets.
    bool UnionAll(const CSet& other)
    {
        bool ok = all.Union(other);
        for (unsigned int c = 0; c < 4; ++c)
        {
            ok = channel[c].Union(other) && ok;
        }
        return ok;
    }
    bool DifferenceAll(const CSet& other)
    {
        bool ok = all.Difference(other);
        for (unsigned int c = 0; c < 4; ++c)
        {
            ok = channel[c].Difference(other) && ok;
        }
        return ok;
    }
};

// The backward walk of one block's instructions; see the steps in CGen4LIRControlFlowGraph.h.
class CLivenessWalk
{
public:
    CLivenessWalk(SLivenessSets& sets, bool writeMaskLiveness, bool finalPass,
                  CGen4LIRControlFlowGraph* graph, bool& listChanged)
        : m_Reg{sets.reg, sets.regChannel}, m_Flag{sets.flag, sets.flagChannel},
          m_WriteMaskLiveness(writeMaskLiveness), m_FinalPass(finalPass), m_pGraph(graph),
          m_ListChanged(listChanged)
    {
        CGen4KernelFunction* function = graph != nullptr ? graph->GetFunction() : nullptr;
        CGen4KernelFunctionList* list = function != nullptr ? function->GetFunctionList() : nullptr;
        m_pFlagSet = list != nullptr ? &list->GetFlagSet() : nullptr;
    }

    RETVAL Step(CGen4LIRInstruction& in)
    {
        const uint32_t sourceMask = WriteMaskStep(in);
        if (!HasLiveDestination(in) && !in.IsFlowControlInstruction() &&
            !in.IsOutputInstruction() && !in.IsIndexedStoreLoadInstruction() &&
            !in.IsLabelInstruction() && !in.IsNopInstruction() &&
            in.GetNumRawMrfRegDestinations() == 0)
        {
            in.MarkDead();
            return 1;
        }
        if (m_FinalPass)
        {
            in.Prune(m_Reg.all, m_Flag.all);
        }
        else
        {
            in.FindPruneableSources(m_Reg.all, m_Flag.all);
        }
        Kill(in);
        CGen4KernelFunction* callee = nullptr;
        if (in.IsFunctionCallInstruction())
        {
            callee = m_pGraph != nullptr ? m_pGraph->FindCallee(in) : nullptr;
            if (callee == nullptr)
            {
                return 2;
            }
            const RETVAL result = CallLiveOut(*callee);
            if (!Succeeded(result))
            {
                return result;
            }
        }
        if (!AddSources(in, sourceMask))
        {
            return 8;
        }
        if (callee != nullptr && (!m_Reg.UnionAll(callee->GetRegLiveInSet()) ||
                                  !m_Flag.UnionAll(callee->GetFlagLiveInSet())))
        {
            return 8;
        }
        in.MarkLive();
        return 1;
    }

private:
    // Step 1: the liveness masks and predicate use masks, and the channels M in which the
    // ordinary sources are read.
    uint32_t WriteMaskStep(CGen4LIRInstruction& in) const
    {
        if (!m_WriteMaskLiveness || !in.SupportsWriteMasks() ||
            in.GetNumRawMrfRegDestinations() != 0)
        {
            return kAllChannels;
        }
        const bool predicated = in.IsPredicateInstruction();
        uint32_t mask = 0;
        for (unsigned int d = in.GetNumRegDestinations(); d-- > 0;)
        {
            uint32_t live = 0;
            for (unsigned int k = 0; k < in.GetDestinationRegSize(d); ++k)
            {
                live |= m_Reg.LiveMask(in.GetRegDestination(d, k));
            }
            in.SetRegDestinationLivenessMask(d, SShaderWriteMask(live));
            const uint32_t effective = in.GetRegDestinationWriteMask(d).m_value & kAllChannels;
            const uint32_t unwritten = predicated ? kAllChannels : (live & ~effective);
            mask |= effective;
            if (in.IsWriteMaskPredicateInstruction())
            {
                in.AddUnwrittenDestinationsAsSources();
                if (d < in.GetNumPredicateRegSources())
                {
                    in.SetPredicateRegUseMask(d, SShaderWriteMask(unwritten));
                }
            }
        }
        for (unsigned int d = in.GetNumFlagDestinations(); d-- > 0;)
        {
            const uint32_t live =
                in.GetDestinationFlagSize(d) != 0 ? m_Flag.LiveMask(in.GetFlagDestination(d)) : 0;
            in.SetFlagDestinationLivenessMask(d, SShaderWriteMask(live));
            const uint32_t effective = in.GetFlagDestinationWriteMask(d).m_value & kAllChannels;
            const uint32_t unwritten = predicated ? kAllChannels : (live & ~effective);
            mask |= effective;
            if (in.IsWriteMaskPredicateInstruction())
            {
                in.AddUnwrittenDestinationsAsSources();
                if (d < in.GetNumPredicateFlagSources())
                {
                    in.SetPredicateFlagUseMask(d, SShaderWriteMask(unwritten));
                }
            }
        }
        return in.IsSIMD() ? mask : kAllChannels;
    }

    // Step 2: a destination is live in a channel it writes; or, when its predicate source
    // carries another register's old value into it, in any channel.
    bool HasLiveDestination(const CGen4LIRInstruction& in) const
    {
        for (unsigned int d = 0; d < in.GetNumRegDestinations(); ++d)
        {
            const unsigned int size = in.GetDestinationRegSize(d);
            const uint32_t effective = in.GetRegDestinationWriteMask(d).m_value;
            for (unsigned int k = 0; k < size; ++k)
            {
                if ((m_Reg.LiveMask(in.GetRegDestination(d, k)) & effective) != 0)
                {
                    return true;
                }
            }
            if (size != 0 && d < in.GetNumPredicateRegSources() &&
                in.GetPredicateSourceRegSize(d) != 0 &&
                in.GetPredicateRegSource(d, 0) != in.GetRegDestination(d, 0) &&
                m_Reg.InAny(in.GetRegDestination(d, 0)))
            {
                return true;
            }
        }
        for (unsigned int d = 0; d < in.GetNumFlagDestinations(); ++d)
        {
            if (in.GetDestinationFlagSize(d) == 0)
            {
                continue;
            }
            const unsigned int flag = in.GetFlagDestination(d);
            if ((m_Flag.LiveMask(flag) & in.GetFlagDestinationWriteMask(d).m_value) != 0)
            {
                return true;
            }
            if (d < in.GetNumPredicateFlagSources() && in.GetPredicateSourceFlagSize(d) != 0 &&
                in.GetPredicateFlagSource(d) != flag && m_Flag.InAny(flag))
            {
                return true;
            }
        }
        return false;
    }

    // Step 5: every destination register and flag, whatever the masks.
    void Kill(const CGen4LIRInstruction& in)
    {
        for (unsigned int d = 0; d < in.GetNumRegDestinations(); ++d)
        {
            for (unsigned int k = 0; k < in.GetDestinationRegSize(d); ++k)
            {
                m_Reg.Kill(in.GetRegDestination(d, k));
            }
        }
        for (unsigned int d = 0; d < in.GetNumFlagDestinations(); ++d)
        {
            if (in.GetDestinationFlagSize(d) != 0)
            {
                m_Flag.Kill(in.GetFlagDestination(d));
            }
        }
    }

    // Step 6: what is live after the call is live out of the callee; what the callee always
    // writes is not live before the call.
    RETVAL CallLiveOut(CGen4KernelFunction& callee)
    {
        const unsigned int n = m_Reg.all.GetSize();
        CSet regOut(n);
        CSet flagOut(n);
        if (regOut.GetSize() != n || flagOut.GetSize() != n || !regOut.Union(m_Reg.all) ||
            !regOut.Union(callee.GetRegLiveOutSet()) || !flagOut.Union(m_Flag.all) ||
            !flagOut.Union(callee.GetFlagLiveOutSet()))
        {
            return 8;
        }
        if (regOut != callee.GetRegLiveOutSet() || flagOut != callee.GetFlagLiveOutSet())
        {
            if (!callee.GetRegLiveOutSet().Copy(regOut) ||
                !callee.GetFlagLiveOutSet().Copy(flagOut))
            {
                return 8;
            }
            m_ListChanged = true;
        }
        const CSet& kill = callee.GetKillSet();
        return m_Reg.DifferenceAll(kill) && m_Flag.DifferenceAll(kill) ? 1 : 8;
    }

    // Steps 7 to 10: the ordinary sources in the channels their swizzles read for M, the
    // predicate sources in their use masks, each unless the instruction can do without it.
    bool AddSources(const CGen4LIRInstruction& in, uint32_t mask)
    {
        const SShaderSwizzle identity;
        const unsigned int ordinary = in.GetNumRegSources() - in.GetNumPredicateRegSources();
        for (unsigned int i = ordinary; i-- > 0;)
        {
            for (unsigned int j = in.GetSourceRegSize(i); j-- > 0;)
            {
                if (!in.IsSourceRegPruneable(i, j) &&
                    !m_Reg.Add(in.GetRegSource(i, j), mask, in.GetRegSourceSwizzle(i)))
                {
                    return false;
                }
            }
        }
        for (unsigned int p = in.GetNumPredicateRegSources(); p-- > 0;)
        {
            const uint32_t use = in.GetPredicateRegUseMask(p).m_value;
            for (unsigned int j = in.GetPredicateSourceRegSize(p); j-- > 0;)
            {
                if (!in.IsSourceRegPruneable(ordinary + p, j) &&
                    !m_Reg.Add(in.GetPredicateRegSource(p, j), use, identity))
                {
                    return false;
                }
            }
        }
        const unsigned int ordinaryFlags = in.GetNumFlagSources() - in.GetNumPredicateFlagSources();
        for (unsigned int i = ordinaryFlags; i-- > 0;)
        {
            if (in.GetSourceFlagSize(i) == 0)
            {
                continue;
            }
            const unsigned int flag = in.GetFlagSource(i);
            if (!in.IsSourceFlagPruneable(i) && !m_Flag.Add(flag, mask, in.GetFlagSourceSwizzle(i)))
            {
                return false;
            }
            if (m_pFlagSet != nullptr && !m_pFlagSet->Set(flag))
            {
                return false;
            }
        }
        for (unsigned int p = in.GetNumPredicateFlagSources(); p-- > 0;)
        {
            if (in.GetPredicateSourceFlagSize(p) != 0 &&
                !in.IsSourceFlagPruneable(ordinaryFlags + p) &&
                !m_Flag.Add(in.GetPredicateFlagSource(p), in.GetPredicateFlagUseMask(p).m_value,
                            identity))
            {
                return false;
            }
        }
        return true;
    }

    SChannels m_Reg;
    SChannels m_Flag;
    bool m_WriteMaskLiveness;
    bool m_FinalPass;
    CGen4LIRControlFlowGraph* m_pGraph;
    CSet* m_pFlagSet;
    bool& m_ListChanged;
};
} // namespace

// ----- the list and the functions -----

bool CGen4LIRBasicBlock::SLivenessSets::Create(unsigned int n)
{
    bool ok = lirsets::MakeEmpty(reg, n);
    ok = lirsets::MakeEmpty(flag, n) && ok;
    ok = lirsets::MakeEmpty(successorReg, n) && ok;
    ok = lirsets::MakeEmpty(successorFlag, n) && ok;
    for (unsigned int c = 0; c < 4; ++c)
    {
        ok = lirsets::MakeEmpty(regChannel[c], n) && ok;
        ok = lirsets::MakeEmpty(flagChannel[c], n) && ok;
    }
    return ok;
}

RETVAL CGen4KernelFunctionList::ComputeLivenessSets(unsigned int n, bool writeMaskLiveness)
{
    if (!lirsets::MakeEmpty(m_FlagSet, n))
    {
        return 8;
    }
    CGen4LIRBasicBlock::SLivenessSets sets;
    if (!sets.Create(n))
    {
        return 8;
    }
    RETVAL result =
        ForEachFunction([](CGen4KernelFunction& function) { return function.ClearLivenessSets(); });
    bool changed = true;
    while (Succeeded(result))
    {
        // Until an iteration changes nothing, then once more with pruning.
        const bool finalPass = !changed;
        changed = false;
        result = ForEachFunction(
            [&](CGen4KernelFunction& function) -> RETVAL
            {
                CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
                return graph == nullptr
                           ? RETVAL(1)
                           : graph->ComputeLivenessSets(sets, n, writeMaskLiveness, finalPass,
                                                        function.IsMainFunction(), changed);
            });
        if (finalPass)
        {
            break;
        }
    }
    return result;
}

RETVAL CGen4KernelFunction::ClearLivenessSets()
{
    m_RegLiveIn.Create(0);
    m_FlagLiveIn.Create(0);
    m_RegLiveOut.Create(0);
    m_FlagLiveOut.Create(0);
    return m_pGraph != nullptr
               ? m_pGraph->ForEachBlockFromTheLast([](CGen4LIRBasicBlock& block)
                                                   { return block.ClearLivenessSets(); })
               : 1;
}

RETVAL CGen4KernelFunction::ResizeLivenessSets(unsigned int n)
{
    // At least n bits: sets that grew with an operand beyond the count keep their size.
    CSet* sets[] = {&m_RegLiveIn, &m_FlagLiveIn, &m_RegLiveOut, &m_FlagLiveOut};
    bool ok = true;
    for (CSet* set : sets)
    {
        ok = lirsets::Grow(*set, n) && ok;
    }
    return ok ? 1 : 8;
}

// ----- the graph -----

RETVAL CGen4LIRControlFlowGraph::ComputeLivenessSets(SLivenessSets& sets, unsigned int n,
                                                     bool writeMaskLiveness, bool finalPass,
                                                     bool mainFunction, bool& listChanged)
{
    if (m_pEntry == nullptr || m_pExit == nullptr)
    {
        return 2;
    }
    RETVAL result = m_pFunction != nullptr ? m_pFunction->ResizeLivenessSets(n) : 1;
    bool blockChanged = true;
    while (Succeeded(result) && blockChanged)
    {
        blockChanged = false;
        for (unsigned int j = 0; j < GetNumBackwardTraversalIds() && Succeeded(result); ++j)
        {
            CGen4LIRBasicBlock* block = GetBasicBlock(GetBackwardTraversalId(j));
            if (block != nullptr)
            {
                result =
                    block->ComputeLivenessSets(sets, writeMaskLiveness, finalPass, mainFunction,
                                               block == m_pExit, this, blockChanged, listChanged);
            }
        }
    }
    if (!Succeeded(result) || m_pFunction == nullptr)
    {
        return result;
    }
    // The function's live-in sets are the union over the iterations; they only grow, and an
    // entry block the walk never reached adds nothing.
    CSet& regIn = m_pFunction->GetRegLiveInSet();
    CSet& flagIn = m_pFunction->GetFlagLiveInSet();
    if (!lirsets::UnionChanges(regIn, m_pEntry->GetRegLiveInSet()) &&
        !lirsets::UnionChanges(flagIn, m_pEntry->GetFlagLiveInSet()))
    {
        return 1;
    }
    if (!regIn.Union(m_pEntry->GetRegLiveInSet()) || !flagIn.Union(m_pEntry->GetFlagLiveInSet()))
    {
        return 8;
    }
    if (!mainFunction)
    {
        listChanged = true;
    }
    return 1;
}

// ----- the blocks -----

RETVAL CGen4LIRBasicBlock::ClearLivenessSets()
{
    m_RegLiveIn.Create(0);
    m_FlagLiveIn.Create(0);
    m_RegLiveOut.Create(0);
    m_FlagLiveOut.Create(0);
    return 1;
}

RETVAL CGen4LIRBasicBlock::ComputeLivenessSets(SLivenessSets& sets, bool writeMaskLiveness,
                                               bool finalPass, bool mainFunction, bool exitBlock,
                                               CGen4LIRControlFlowGraph* graph, bool& blockChanged,
                                               bool& listChanged)
{
    const unsigned int n = sets.reg.GetSize();
    RETVAL result = 1;
    CSet* own[] = {&m_RegLiveIn, &m_FlagLiveIn, &m_RegLiveOut, &m_FlagLiveOut};
    for (CSet* set : own)
    {
        if (!lirsets::Grow(*set, n))
        {
            result = 8;
        }
    }

    // Live out: the successors' live-in sets, a phi source of another predecessor left out
    // unless it is also this predecessor's.
    CSet& live = sets.reg;
    CSet& flags = sets.flag;
    live.Clear();
    flags.Clear();
    CGen4KernelFunction* function = graph != nullptr ? graph->GetFunction() : nullptr;
    if (exitBlock && !mainFunction && function != nullptr &&
        (!live.Union(function->GetRegLiveOutSet()) || !flags.Union(function->GetFlagLiveOutSet())))
    {
        result = 8;
    }
    CSet& regs = sets.successorReg;
    CSet& flagsIn = sets.successorFlag;
    for (unsigned int s = 0; s < GetNumSuccessorBlocks(); ++s)
    {
        CGen4LIRBasicBlock* successor = GetSuccessorBlock(s);
        if (successor == nullptr)
        {
            continue;
        }
        if (!regs.Copy(successor->m_RegLiveIn) || !flagsIn.Copy(successor->m_FlagLiveIn))
        {
            result = 8;
            continue;
        }
        const unsigned int k = successor->GetPhiSourceOperandNumber(this);
        for (CIterator it = successor->m_Phis.Begin(); it != successor->m_Phis.End(); ++it)
        {
            const CGen4LIRInstruction& phi = **it;
            if (k >= phi.GetNumRawSources())
            {
                continue;
            }
            const unsigned int mine = phi.GetRawSource(k);
            for (unsigned int j = 0; j < phi.GetNumRawSources(); ++j)
            {
                if (phi.GetRawSource(j) != mine)
                {
                    Remove(regs, phi.GetRawSource(j));
                    Remove(flagsIn, phi.GetRawSource(j));
                }
            }
        }
        if (!live.Union(regs) || !flags.Union(flagsIn))
        {
            result = 8;
        }
    }
    if (Succeeded(result) && (!m_RegLiveOut.Copy(live) || !m_FlagLiveOut.Copy(flags)))
    {
        result = 8;
    }
    for (unsigned int c = 0; c < 4; ++c)
    {
        if (!sets.regChannel[c].Copy(live) || !sets.flagChannel[c].Copy(flags))
        {
            result = 8;
        }
    }

    CLivenessWalk walk(sets, writeMaskLiveness, finalPass, graph, listChanged);
    for (CIterator it = m_Instructions.End(); it != m_Instructions.Begin();)
    {
        --it;
        const RETVAL step = walk.Step(**it);
        if (!Succeeded(step))
        {
            return step;
        }
    }
    if (!Succeeded(result) || (m_RegLiveIn == live && m_FlagLiveIn == flags))
    {
        return result;
    }
    if (!m_RegLiveIn.Copy(live) || !m_FlagLiveIn.Copy(flags))
    {
        return 8;
    }
    blockChanged = true;
    return 1;
}
} // namespace GHAL3D
