// CGen4LIRControlFlowGraphSpillCosts.cpp: spill costs of the live ranges, once per colouring
// cycle, over the LIR in live-range numbers with liveness recomputed. Each block is walked
// from its end to its top with the live registers and flags: a use whose register is not live
// below it is a pressure drop (its value dies there). Every group of uses between a pressure
// drop (or the block's top) and the one below counts one reload R; every definition, and
// every value live into the function, one store W; the cost is 2 R + 2 W. A live range is
// marked infinite, so that colouring never picks it to spill, when spilling it cannot lower
// the pressure: spill and fill code's own values, dead definitions, and definitions whose
// uses all come before the next pressure drop without the value spanning one. The walk also
// measures the highest number of live registers.
//
// Cost: O(operands + live-out sets) per block; the used-since-the-last-drop sets are sparse,
// so emptying them is constant time.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/regalloc/Gen4SpillForms.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CCostArray CCostArray;
typedef CGen4LIRBasicBlock::CInfiniteCostArray CInfiniteCostArray;
typedef CGen4LIRBasicBlock::CLiveSet CLiveSet;

void SetInfinite(CInfiniteCostArray& infinite, unsigned int r)
{
    infinite.SetElement(r, true); // grows as needed; a failed growth leaves the range finite
}

void Add(CCostArray& counts, unsigned int r, float amount)
{
    if (counts.IsValidIndex(r))
    {
        counts.SetElement(r, counts.GetElement(r) + amount);
    }
}

// One reload for every member used since the last drop (the last member first), each then
// spanned, and the set emptied.
void CountReloads(CLiveSet& used, CCostArray& reloads, CGen4LIRBasicBlock::CSet* spanned)
{
    for (unsigned int i = used.GetCount(); i-- > 0;)
    {
        const unsigned int m = used.GetElement(i);
        Add(reloads, m, 1.0f);
        if (spanned != nullptr)
        {
            spanned->Set(m);
        }
    }
    used.Clear();
}
} // namespace

RETVAL CGen4KernelFunctionList::SpillCosts(CCostArray& costs, CInfiniteCostArray& infinite,
                                           unsigned int* maxPressure)
{
    return ForEachFunction(
        [&](CGen4KernelFunction& function)
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            return graph == nullptr ? RETVAL(1) : graph->SpillCosts(costs, infinite, maxPressure);
        });
}

RETVAL CGen4LIRControlFlowGraph::SpillCosts(CCostArray& costs, CInfiniteCostArray& infinite,
                                            unsigned int* maxPressure)
{
    const unsigned int n = costs.GetSize();
    CCostArray reloads, stores;
    CLiveSet liveRegisters, liveFlags, usedRegisters, usedFlags;
    CSet spanned;
    reloads.CreateArray(n);
    stores.CreateArray(n);
    if (reloads.GetSize() != n || stores.GetSize() != n || !liveRegisters.Create(n) ||
        !liveFlags.Create(n) || !usedRegisters.Create(n) || !usedFlags.Create(n) ||
        !spanned.Create(n) || spanned.GetSize() != n)
    {
        return 8;
    }
    for (unsigned int i = 0; i < n; ++i)
    {
        reloads.SetElement(i, 0.0f);
        stores.SetElement(i, 0.0f);
    }
    const bool mainFunction = GetFunction() != nullptr && GetFunction()->IsMainFunction();
    const RETVAL result = ForEachBlockFromTheLast(
        [&](CGen4LIRBasicBlock& block)
        {
            return block.SpillCosts(&block == GetEntryNode(), &block == GetExitNode(), mainFunction,
                                    infinite, reloads, stores, liveRegisters, liveFlags,
                                    usedRegisters, usedFlags, spanned, maxPressure);
        });
    if ((result & 1) == 0)
    {
        return result;
    }
    for (unsigned int i = n; i-- > 0;)
    {
        costs.SetElement(i, costs.GetElement(i) +
                                (2.0f * reloads.GetElement(i) + 2.0f * stores.GetElement(i)));
    }
    return 1;
}

RETVAL CGen4LIRBasicBlock::SpillCosts(bool entry, bool exit, bool mainFunction,
                                      CInfiniteCostArray& infinite, CCostArray& reloads,
                                      CCostArray& stores, CLiveSet& liveRegisters,
                                      CLiveSet& liveFlags, CLiveSet& usedRegisters,
                                      CLiveSet& usedFlags, CSet& spanned, unsigned int* maxPressure)
{
    // The pressure copy holds every live range the work sets do, so that no Set on the way
    // needs memory.
    CSet pressure;
    const unsigned int universe = liveRegisters.GetUniverse() > m_RegLiveOut.GetSize()
                                      ? liveRegisters.GetUniverse()
                                      : m_RegLiveOut.GetSize();
    if (!pressure.Copy(m_RegLiveOut) || !pressure.Create(universe) ||
        pressure.GetSize() != universe)
    {
        return 8;
    }
    liveRegisters.Clear();
    liveFlags.Clear();
    usedRegisters.Clear();
    usedFlags.Clear();
    spanned.Clear();
    unsigned int counter = 0;
    if (!(exit && mainFunction))
    {
        const unsigned int highest = m_RegLiveOut.GetSize() > m_FlagLiveOut.GetSize()
                                         ? m_RegLiveOut.GetSize()
                                         : m_FlagLiveOut.GetSize();
        // From the highest number down, word by word, words empty in both sets skipped (bits
        // beyond a set's size read 0).
        const uint32_t* regWords = m_RegLiveOut.GetWords();
        const uint32_t* flagWords = m_FlagLiveOut.GetWords();
        const uint32_t regWordCount = m_RegLiveOut.GetWordCount();
        const uint32_t flagWordCount = m_FlagLiveOut.GetWordCount();
        for (uint32_t word = (highest + 31) / 32; word-- > 0;)
        {
            const uint32_t regBits = word < regWordCount ? regWords[word] : 0;
            const uint32_t flagBits = word < flagWordCount ? flagWords[word] : 0;
            for (uint32_t bits = regBits | flagBits; bits != 0;)
            {
                const unsigned int bit = 31u - static_cast<unsigned int>(__builtin_clz(bits));
                bits &= ~(1u << bit);
                const unsigned int r = word * 32 + bit;
                if ((regBits & (1u << bit)) != 0)
                {
                    liveRegisters.Set(r);
                    spanned.Set(r);
                    ++counter;
                }
                else
                {
                    liveFlags.Set(r);
                    spanned.Set(r);
                }
            }
        }
    }
    for (CIterator it = m_Instructions.End(); it != m_Instructions.Begin();)
    {
        --it;
        CGen4LIRInstruction* in = *it;
        if (in == nullptr || in->IsNullInstruction(nullptr))
        {
            continue;
        }
        // Values of earlier spill and fill code are never spilled again: also those of the
        // running-channel spills and the scattered fills of blocks that run with channels off.
        if (IsRunningChannelSpill(*in))
        {
            for (unsigned int k = 0; k < in->GetNumRawSources(); ++k)
            {
                SetInfinite(infinite, in->GetRawSource(k));
            }
        }
        else if (in->GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT &&
                 static_cast<const CGen4CommonDataMovementInstruction*>(in)->GetOpcode() ==
                     GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I)
        {
            for (unsigned int k = 0; k < in->GetNumRawDestinations(); ++k)
            {
                SetInfinite(infinite, in->GetRawDestination(k));
            }
        }
        else if (in->IsRegSpillFillInstruction() || in->IsFlagSpillFillInstruction())
        {
            const GEN4_COMMONIL_OPCODE opcode =
                static_cast<const CGen4CommonDataMovementInstruction*>(in)->GetOpcode();
            if (in->IsRegSpillFillInstruction() &&
                opcode == GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_SPILL_I)
            {
                for (unsigned int k = 0; k < in->GetNumRawSources(); ++k)
                {
                    SetInfinite(infinite, in->GetRawSource(k));
                }
            }
            else if (in->IsRegSpillFillInstruction() &&
                     opcode == GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_FILL_I)
            {
                for (unsigned int k = 0; k < in->GetNumRawDestinations(); ++k)
                {
                    SetInfinite(infinite, in->GetRawDestination(k));
                }
            }
            else if (in->IsFlagSpillFillInstruction() && opcode == GEN4_COMMONIL_OPCODE_FLAGTOREG &&
                     in->GetNumFlagSources() != 0)
            {
                SetInfinite(infinite, in->GetFlagSource(0));
            }
            else if (in->IsFlagSpillFillInstruction() && opcode == GEN4_COMMONIL_OPCODE_REGTOFLAG &&
                     in->GetNumFlagDestinations() != 0)
            {
                SetInfinite(infinite, in->GetFlagDestination(0));
            }
        }
        if (in->IsLabelInstruction())
        {
            break;
        }
        for (unsigned int d = in->GetNumRegDestinations(); d-- > 0;)
        {
            for (unsigned int k = in->GetDestinationRegSize(d); k-- > 0;)
            {
                const unsigned int r = in->GetRegDestination(d, k);
                if ((usedRegisters.IsSet(r) && !spanned.IsSet(r)) || !liveRegisters.IsSet(r))
                {
                    SetInfinite(infinite, r);
                }
                Add(stores, r, 1.0f);
                if (maxPressure != nullptr && pressure.IsSet(r))
                {
                    pressure.UnSet(r);
                    --counter;
                }
            }
        }
        for (unsigned int d = in->GetNumFlagDestinations(); d-- > 0;)
        {
            const unsigned int r = in->GetFlagDestination(d);
            if ((usedFlags.IsSet(r) && !spanned.IsSet(r)) || !liveFlags.IsSet(r))
            {
                SetInfinite(infinite, r);
            }
            Add(stores, r, 1.0f);
        }
        bool registerDrop = false;
        for (unsigned int s = in->GetNumRegSources(); s-- > 0;)
        {
            for (unsigned int k = in->GetSourceRegSize(s); k-- > 0;)
            {
                const unsigned int r = in->GetRegSource(s, k);
                if (!liveRegisters.IsSet(r))
                {
                    registerDrop = true;
                }
                if (maxPressure != nullptr)
                {
                    if (!pressure.IsSet(r) && pressure.Set(r))
                    {
                        ++counter;
                    }
                    if (counter > *maxPressure)
                    {
                        *maxPressure = counter;
                    }
                }
            }
        }
        bool flagDrop = false;
        for (unsigned int s = in->GetNumFlagSources(); s-- > 0;)
        {
            if (!liveFlags.IsSet(in->GetFlagSource(s)))
            {
                flagDrop = true;
            }
        }
        if (registerDrop)
        {
            CountReloads(usedRegisters, reloads, &spanned);
        }
        if (flagDrop)
        {
            CountReloads(usedFlags, reloads, &spanned);
        }
        for (unsigned int d = 0; d < in->GetNumRegDestinations(); ++d)
        {
            for (unsigned int k = 0; k < in->GetDestinationRegSize(d); ++k)
            {
                usedRegisters.UnSet(in->GetRegDestination(d, k));
                liveRegisters.UnSet(in->GetRegDestination(d, k));
            }
        }
        for (unsigned int d = 0; d < in->GetNumFlagDestinations(); ++d)
        {
            usedFlags.UnSet(in->GetFlagDestination(d));
            liveFlags.UnSet(in->GetFlagDestination(d));
        }
        for (unsigned int s = 0; s < in->GetNumRegSources(); ++s)
        {
            for (unsigned int k = 0; k < in->GetSourceRegSize(s); ++k)
            {
                liveRegisters.Set(in->GetRegSource(s, k));
                usedRegisters.Set(in->GetRegSource(s, k));
            }
        }
        for (unsigned int s = 0; s < in->GetNumFlagSources(); ++s)
        {
            liveFlags.Set(in->GetFlagSource(s));
            usedFlags.Set(in->GetFlagSource(s));
        }
    }
    CountReloads(usedRegisters, reloads, nullptr);
    CountReloads(usedFlags, reloads, nullptr);
    if (entry)
    {
        for (unsigned int i = 0; i < liveRegisters.GetCount(); ++i)
        {
            Add(stores, liveRegisters.GetElement(i), 1.0f);
        }
        for (unsigned int i = 0; i < liveFlags.GetCount(); ++i)
        {
            Add(stores, liveFlags.GetElement(i), 1.0f);
        }
    }
    return 1;
}
} // namespace GHAL3D
