// CGen4LIRControlFlowGraphValueNumbering.cpp: value numbering: an instruction that recomputes
// a value an instruction dominating it computed already becomes register copies of that value
// (or, writing only a flag, disappears), and later readers read the first value.
//
// The blocks are walked in dominator-tree pre-order (the entry first, children from the last
// stored to the first); each opens a scope of the key table, closed again once the walk has
// left the block's subtree, so a key is seen exactly in the blocks its block dominates. Each
// instruction's sources are first rewritten through the replacement map (copy propagation's
// per-instruction rule), then its key is looked up. O(instructions) key look-ups and scope
// operations, plus one pass over the graph when flag-only instructions were removed.
//
// A found value v stands for the first instruction's destination block: its k-th destination
// register is v + k. Only instructions whose destination registers are consecutive enter the
// table, so that this holds for every value found. A removed flag-only instruction leaves no
// copy behind; the readers the source rewriting does not reach (phis, and outputs and narrow
// instructions in graphs of several blocks) are pointed at the first flag at the end.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/passes/CGen4LIRValueNumberingHashTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"

namespace GHAL3D
{
namespace
{
bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// The first raw register of the first register destination, or of the first destination for
// an instruction without register destinations.
unsigned int ValueNumberOf(const CGen4LIRInstruction& in)
{
    const unsigned int raw = in.GetNumRegDestinations() != 0 ? in.GetDestinationRegOffset(0)
                                                             : in.GetDestinationOffset(0);
    return in.GetRawDestination(raw);
}

// Whether the raw destinations, register destinations in order, are r, r + 1, ...
bool HasConsecutiveDestinations(const CGen4LIRInstruction& in)
{
    if (in.GetNumRegDestinations() == 0)
    {
        return true;
    }
    const unsigned int first = in.GetDestinationRegOffset(0);
    const unsigned int value = in.GetRawDestination(first);
    for (unsigned int k = first; k < in.GetNumRawDestinations(); ++k)
    {
        if (in.GetRawDestination(k) != value + (k - first))
        {
            return false;
        }
    }
    return true;
}

// I is a move of an immediate whose next instruction is a predicated move of an immediate that
// keeps I's destination as its previous value (a mask built from a flag): I stays as it is.
bool IsMaskMoveStart(const CGen4LIRInstruction& in, const CGen4LIRInstruction* next)
{
    if (!in.IsMoveImmediateInstruction() || next == nullptr ||
        !next->IsMoveImmediateInstruction() || !next->IsPredicateInstruction() ||
        next->GetNumPredicateRegSources() == 0 || in.GetNumRegDestinations() == 0)
    {
        return false;
    }
    const unsigned int predicate = next->GetNumRegSources() - next->GetNumPredicateRegSources();
    return next->GetSourceRegSize(predicate) != 0 &&
           in.GetRawDestination(in.GetDestinationRegOffset(0)) == next->GetRegSource(predicate, 0);
}

} // namespace

RETVAL CGen4KernelFunctionList::ValueNumbering(unsigned int executionSize, bool& changed)
{
    return ForEachFunction(
        [executionSize, &changed](CGen4KernelFunction& function)
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            return graph != nullptr ? graph->ValueNumbering(executionSize,
                                                            function.GetInstructionList(), changed)
                                    : RETVAL(1);
        });
}

RETVAL CGen4LIRControlFlowGraph::ValueNumbering(unsigned int executionSize,
                                                CGen4LIRInstructionList* list, bool& changed)
{
    // About a bucket per instruction (up to the table's largest size): look-ups stay short
    // however many copies a large shader makes.
    unsigned int buckets = CGen4LIRBasicBlock::kReplacementMapBuckets;
    for (unsigned int b = 0; b < GetNumBasicBlocks(); ++b)
    {
        buckets += GetBasicBlock(b)->GetNumInstructions();
    }
    CGen4LIRBasicBlock::CReplacementMap* map = new CGen4LIRBasicBlock::CReplacementMap(buckets);
    CGen4LIRValueNumberingHashTable* table = nullptr;
    RETVAL result = map != nullptr && map->GetBucketCount() != 0 ? RETVAL(1) : RETVAL(8);
    if (Succeeded(result))
    {
        // The keys of one kind are at most the instructions; half as many buckets keeps
        // chains short without a large table for each of the thirteen kinds.
        result = CGen4LIRValueNumberingHashTable::Create(table, buckets / 2);
    }
    // Copies of phi web values stay, as in copy propagation.
    CGen4LIRBasicBlock::CSet webs;
    if (Succeeded(result))
    {
        result = PhiWebValues(webs);
    }
    CBlockArray order;
    if (Succeeded(result))
    {
        result = DominatorTreePreorder(order);
    }
    // The blocks whose scopes are open, the entry first.
    tSTD::CStack<CGen4LIRBasicBlock*, CAllocator> path;
    const bool singleBlock = GetNumBasicBlocks() == 1;
    for (unsigned int i = 0; Succeeded(result) && i < order.GetSize(); ++i)
    {
        CGen4LIRBasicBlock* block = order.GetElement(i);
        // Leave the subtrees finished before this block: back up to its dominator.
        while (!path.IsEmpty() && path.Top() != block->GetImmediateDominator())
        {
            table->DeleteScope();
            path.Pop();
        }
        result = table->NewScope();
        if (Succeeded(result) && !path.Push(block))
        {
            table->DeleteScope();
            result = 8;
        }
        if (Succeeded(result))
        {
            result =
                block->ValueNumbering(executionSize, table, map, webs, list, singleBlock, changed);
        }
    }
    CGen4LIRValueNumberingHashTable::Delete(table);

    // A removed flag-only instruction leaves its flag undefined: the readers whose sources
    // the walk did not rewrite read the flag that replaces it (a flag replaced by a copy's
    // source may be read either way).
    for (unsigned int b = 0; Succeeded(result) && b < GetNumBasicBlocks(); ++b)
    {
        CGen4LIRBasicBlock::CInstructionList& instructions = GetBasicBlock(b)->GetInstructionList();
        for (auto it = instructions.Begin(); it != instructions.End(); ++it)
        {
            CGen4LIRInstruction& in = **it;
            for (unsigned int f = 0; f < in.GetNumFlagSources(); ++f)
            {
                if (in.GetSourceFlagSize(f) != 0)
                {
                    in.SetFlagSource(
                        f, CGen4LIRBasicBlock::ResolveReplacement(map, in.GetFlagSource(f)));
                }
            }
        }
    }
    tSTD::SafeDelete(map);
    return result;
}

RETVAL CGen4LIRBasicBlock::ValueNumbering(unsigned int executionSize,
                                          CGen4LIRValueNumberingHashTable* table,
                                          CReplacementMap* map, const CSet& webs,
                                          CGen4LIRInstructionList* list, bool singleBlock,
                                          bool& changed)
{
    (void)executionSize;
    // 1. Values flowing into this block's phis are not reused here or below: gathered first,
    // so that the table's records are walked once for the block rather than once per phi
    // source (one by one when the set cannot be made). Either way the same records go, and
    // each equal-key group of a table loses its newest entries, as many as records went.
    unsigned int highestPhiSource = 0;
    bool anyPhiSource = false;
    for (CIterator it = m_Phis.Begin(); it != m_Phis.End(); ++it)
    {
        for (unsigned int k = (*it)->GetNumRawSources(); k-- > 0;)
        {
            const unsigned int value = (*it)->GetRawSource(k);
            highestPhiSource = anyPhiSource && highestPhiSource > value ? highestPhiSource : value;
            anyPhiSource = true;
        }
    }
    tSTD::CBitSet<CAllocator> phiSources;
    const bool phisGathered = anyPhiSource && highestPhiSource != 0xFFFFFFFFu &&
                              phiSources.Create(highestPhiSource + 1) &&
                              phiSources.GetSize() == highestPhiSource + 1;
    for (CIterator it = m_Phis.Begin(); anyPhiSource && it != m_Phis.End(); ++it)
    {
        for (unsigned int k = (*it)->GetNumRawSources(); k-- > 0;)
        {
            if (phisGathered)
            {
                phiSources.Set((*it)->GetRawSource(k));
            }
            else
            {
                table->RemoveByValueNumber((*it)->GetRawSource(k));
            }
        }
    }
    if (phisGathered)
    {
        table->RemoveByValueNumbers(phiSources);
    }

    // 2. The instructions in order.
    RETVAL result = 1;
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        CGen4LIRInstruction& in = **it;
        result = SSACopyPropagation(map, webs, &in, singleBlock);
        if (!Succeeded(result))
        {
            break;
        }
        CIterator next = it;
        ++next;
        if (IsMaskMoveStart(in, next != m_Instructions.End() ? *next : nullptr) ||
            !in.SupportsLocalValueNumbering() || in.GetNumRawDestinations() == 0)
        {
            continue;
        }
        SGen4LIRValueNumberingHashKey* key = nullptr;
        result = in.CreateHashKey(key);
        if (!Succeeded(result))
        {
            SGen4LIRValueNumberingHashKey::Delete(key);
            break;
        }
        unsigned int v = 0;
        if (!table->Get(key, v))
        {
            if (!HasConsecutiveDestinations(in))
            {
                SGen4LIRValueNumberingHashKey::Delete(key);
                continue;
            }
            result = table->Add(key, ValueNumberOf(in));
            if (!Succeeded(result))
            {
                break;
            }
            continue;
        }
        changed = true;
        SGen4LIRValueNumberingHashKey::Delete(key);
        if (in.GetNumRegDestinations() == 0)
        {
            // Only a flag: later readers take the first flag through the map.
            if (!map->Add(ValueNumberOf(in), v))
            {
                result = 8;
                break;
            }
            in.MarkDead();
            continue;
        }
        for (unsigned int d = 0; d < in.GetNumRegDestinations() && Succeeded(result); ++d)
        {
            const unsigned int size = in.GetDestinationRegSize(d);
            CGen4CommonDataMovementInstruction* copy = nullptr;
            // The copy runs where the instruction ran: its execution size and flags.
            result = CGen4CommonDataMovementInstruction::Create(
                m_Platform, GEN4_COMMONIL_OPCODE_COPYREG, in.GetExecutionSize(), size, copy);
            if (!Succeeded(result))
            {
                break;
            }
            copy->SetFlags(in.GetFlags());
            for (unsigned int j = 0; j < size; ++j, ++v)
            {
                const unsigned int r = in.GetRegDestination(d, j);
                if (!map->Add(r, v))
                {
                    result = 8;
                    break;
                }
                copy->SetRegDestination(0, j, r);
                copy->SetRegSource(0, j, v);
            }
            if (!Succeeded(result))
            {
                CGen4LIRInstruction::Delete(copy);
                break;
            }
            result = list->AddInstruction(copy);
            if (Succeeded(result))
            {
                result = AddInstructionAfter(it, copy);
            }
            if (Succeeded(result))
            {
                ++it;
            }
        }
        in.MarkDead();
        if (!Succeeded(result))
        {
            break;
        }
    }

    // 3. Local-only values leave the table: gathered first, so that the table is walked once
    // and not once per value (one by one when the set cannot be made); dead instructions
    // leave the block.
    auto isLocal = [](const CGen4LIRInstruction& in)
    {
        return in.SupportsLocalValueNumbering() && !in.SupportsGlobalValueNumbering() &&
               in.GetNumRawDestinations() != 0;
    };
    unsigned int highest = 0;
    bool any = false;
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        if (isLocal(**it))
        {
            const unsigned int value = ValueNumberOf(**it);
            highest = any && highest > value ? highest : value;
            any = true;
        }
    }
    tSTD::CBitSet<CAllocator> local;
    const bool gathered = any && highest != 0xFFFFFFFFu && local.Create(highest + 1) &&
                          local.GetSize() == highest + 1;
    for (CIterator it = m_Instructions.Begin(); any && it != m_Instructions.End(); ++it)
    {
        if (isLocal(**it))
        {
            if (gathered)
            {
                local.Set(ValueNumberOf(**it));
            }
            else
            {
                table->RemoveByValueNumber(ValueNumberOf(**it));
            }
        }
    }
    if (gathered)
    {
        table->RemoveByValueNumbers(local);
    }
    CIterator it = m_Instructions.Begin();
    while (it != m_Instructions.End())
    {
        CIterator next = it;
        ++next;
        if ((*it)->IsDead())
        {
            RemoveInstruction(it);
        }
        it = next;
    }
    return result;
}
} // namespace GHAL3D
