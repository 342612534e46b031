// CGen4LIRControlFlowGraphLiveRanges.cpp: live-range construction for register allocation.
// Renumber joins every phi's destination with its sources in the union-find forest of the
// values and takes the phis out of their blocks; the marked member of each resulting set then
// gives the set its live-range number, in increasing value order, so the payload registers
// (never joined under a virtual value) keep numbers 0 .. P-1. RenameWithLiveRanges rewrites
// every raw operand and every dataflow set of the blocks and functions from value numbers to
// live-range numbers, collecting the first payload unit of each end-of-thread send.
//
// Cost: Renumber is O(values + phi sources) finds with path halving, plus a search of the
// block's list for each phi (phis stand at the front); the renaming is one find per raw
// operand and per member of every set.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/graph/LIRDataflowSets.h"

namespace GHAL3D
{
namespace
{
typedef CGen4KernelFunctionList::CLiveRangeSets CLiveRangeSets;
typedef CGen4LIRBasicBlock::CSet CSet;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// The number carried by the root of r's set.
unsigned int LiveRangeOf(CLiveRangeSets* sets, unsigned int r)
{
    return sets[r].Find()->GetValue();
}
} // namespace

// ----- Renumber -----

RETVAL CGen4KernelFunctionList::Renumber(CGen4ShaderSymbolTable* symbols, CLiveRangeSets* sets)
{
    if (symbols == nullptr || sets == nullptr)
    {
        return 2;
    }
    const unsigned int values = symbols->GetNumValues();
    CSet marks;
    if (!marks.Create(values) || marks.GetSize() != values)
    {
        return 8;
    }
    lirsets::Fill(marks);
    for (unsigned int i = 0; i < values; ++i)
    {
        sets[i].Find()->SetValue(i);
    }
    const RETVAL result = ForEachFunction(
        [&](CGen4KernelFunction& function)
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            return graph != nullptr ? graph->Renumber(symbols, sets, marks) : RETVAL(1);
        });
    if (!Succeeded(result))
    {
        return result;
    }
    for (unsigned int i = 0; i < values; ++i)
    {
        if (marks.IsSet(i))
        {
            sets[i].Find()->SetValue(symbols->AllocateLiveRange());
        }
    }
    return 1;
}

RETVAL CGen4LIRControlFlowGraph::Renumber(CGen4ShaderSymbolTable* symbols, CLiveRangeSets* sets,
                                          CSet& marks)
{
    return ForEachBlockFromTheLast([&](CGen4LIRBasicBlock& block)
                                   { return block.Renumber(symbols, sets, marks); });
}

// For each phi, each source s from the last to the first joins the phi's destination d:
//   - already one set: nothing;
//   - s's set is a payload register's: d's set goes under it (its mark cleared), so the
//     payload register represents the whole range; when d's set is already another payload
//     register's the two registers would be merged, which would leave one of them without its
//     own number: the block fails with 2 instead (as for a phi naming no value of the
//     symbol table);
//   - d's set marked: s's set goes under it and loses its mark;
//   - otherwise d's set goes under s's.
RETVAL CGen4LIRBasicBlock::Renumber(CGen4ShaderSymbolTable* symbols, CLiveRangeSets* sets,
                                    CSet& marks)
{
    const unsigned int payload = symbols->GetNumPayloadGRFRegisters();
    const unsigned int values = symbols->GetNumValues();
    CIterator p = m_Phis.Begin();
    while (p != m_Phis.End())
    {
        CIterator next = p;
        ++next;
        CGen4LIRInstruction* phi = *p;
        if (phi == nullptr || !phi->IsPhiInstruction())
        {
            p = next;
            continue;
        }
        const unsigned int d = phi->GetRawDestination(0);
        for (unsigned int k = phi->GetNumRawSources(); k-- > 0;)
        {
            if (d >= values || phi->GetRawSource(k) >= values)
            {
                return 2; // not a value of this compile
            }
            CLiveRangeSets* rootD = sets[d].Find();
            CLiveRangeSets* rootS = sets[phi->GetRawSource(k)].Find();
            const unsigned int rd = rootD->GetValue();
            const unsigned int rs = rootS->GetValue();
            if (rd == rs)
            {
                continue;
            }
            if (rs < payload)
            {
                if (rd < payload)
                {
                    return 2; // two distinct payload registers are never one live range
                }
                marks.UnSet(rd);
                rootD->SetParent(rootS);
            }
            else if (marks.IsSet(rd))
            {
                marks.UnSet(rs);
                rootS->SetParent(rootD);
            }
            else
            {
                rootD->SetParent(rootS);
            }
        }
        for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
        {
            if (*it == phi)
            {
                m_Instructions.Remove(it);
                break;
            }
        }
        m_Phis.Remove(p);
        p = next;
    }
    return 1;
}

// ----- RenameWithLiveRanges -----

RETVAL CGen4KernelFunctionList::RenameWithLiveRanges(unsigned int liveRangeCount,
                                                     CLiveRangeSets* sets,
                                                     CPayloadList& endOfThreadPayloads)
{
    if (sets == nullptr)
    {
        return 2;
    }
    CSet scratch;
    if (!scratch.Create(liveRangeCount) || scratch.GetSize() != liveRangeCount)
    {
        return 8;
    }
    return ForEachFunction(
        [&](CGen4KernelFunction& function) {
            return function.RenameWithLiveRanges(liveRangeCount, sets, scratch,
                                                 endOfThreadPayloads);
        });
}

RETVAL CGen4KernelFunction::RenameWithLiveRanges(unsigned int liveRangeCount, CLiveRangeSets* sets,
                                                 CSet& scratch, CPayloadList& endOfThreadPayloads)
{
    RETVAL result = 1;
    if (m_pGraph != nullptr)
    {
        result = m_pGraph->RenameWithLiveRanges(liveRangeCount, sets, scratch, endOfThreadPayloads);
    }
    // The sets are renamed whatever the graph gave; the graph's failure comes first.
    CSet* const functionSets[] = {&m_Kill,        &m_StaticDefs,  &m_StaticUses,
                                  &m_DynamicDefs, &m_DynamicUses, &m_RegLiveIn,
                                  &m_FlagLiveIn,  &m_RegLiveOut,  &m_FlagLiveOut};
    RETVAL sets8 = 1;
    for (CSet* set : functionSets)
    {
        if (!Succeeded(RenameSetWithLiveRanges(sets, *set, scratch)))
        {
            sets8 = 8;
        }
    }
    return Succeeded(result) ? sets8 : result;
}

RETVAL CGen4KernelFunction::RenameSetWithLiveRanges(CLiveRangeSets* sets, CSet& set, CSet& scratch)
{
    if (set.GetSize() == 0)
    {
        return 1;
    }
    scratch.Clear();
    RETVAL result = 1;
    // Word by word, empty words skipped (bits beyond the size read 0).
    const uint32_t* words = set.GetWords();
    for (uint32_t word = set.GetWordCount(); word-- > 0;)
    {
        for (uint32_t bits = words[word]; bits != 0;)
        {
            const unsigned int bit = 31u - static_cast<unsigned int>(__builtin_clz(bits));
            bits &= ~(1u << bit);
            if (!scratch.Set(LiveRangeOf(sets, word * 32 + bit)))
            {
                result = 8;
            }
        }
    }
    return set.Copy(scratch) ? result : 8;
}

RETVAL CGen4LIRControlFlowGraph::RenameWithLiveRanges(unsigned int, CLiveRangeSets* sets,
                                                      CSet& scratch,
                                                      CPayloadList& endOfThreadPayloads)
{
    return ForEachBlockFromTheLast(
        [&](CGen4LIRBasicBlock& block)
        { return block.RenameWithLiveRanges(sets, scratch, this, endOfThreadPayloads); });
}

RETVAL CGen4LIRBasicBlock::RenameWithLiveRanges(CLiveRangeSets* sets, CSet& scratch,
                                                CGen4LIRControlFlowGraph*,
                                                CPayloadList& endOfThreadPayloads)
{
    RETVAL result = 1;
    for (CIterator it = m_Instructions.End(); it != m_Instructions.Begin();)
    {
        --it;
        CGen4LIRInstruction* instruction = *it;
        if (instruction == nullptr)
        {
            continue;
        }
        for (unsigned int k = 0; k < instruction->GetNumRawDestinations(); ++k)
        {
            instruction->SetRawDestination(k, LiveRangeOf(sets, instruction->GetRawDestination(k)));
        }
        for (unsigned int k = 0; k < instruction->GetNumRawSources(); ++k)
        {
            instruction->SetRawSource(k, LiveRangeOf(sets, instruction->GetRawSource(k)));
        }
        if (instruction->IsEndOfThreadInstruction() &&
            !endOfThreadPayloads.SetElement(endOfThreadPayloads.GetSize(),
                                            instruction->GetSendPayloadFirstRegIndex()))
        {
            result = 8; // the renaming goes on; the failure is reported at the end
        }
    }
    CSet* const blockSets[] = {&m_RegLiveIn, &m_FlagLiveIn, &m_RegLiveOut, &m_FlagLiveOut,
                               &m_Kill,      &m_Defs,       &m_Uses};
    for (CSet* set : blockSets)
    {
        if (!Succeeded(CGen4KernelFunction::RenameSetWithLiveRanges(sets, *set, scratch)))
        {
            result = 8;
        }
    }
    return result;
}
} // namespace GHAL3D
