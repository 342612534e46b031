// CGen4LIRControlFlowGraphCopyPropagation.cpp: SSA copy propagation: the readers of a copy's
// destination read its source instead, so that nothing reads the copy any more and the next
// liveness computation removes it. The blocks are walked in dominator-tree pre-order with one
// replacement map for the graph (a copy dominates every reader of its destination), so one
// walk sees every copy before its readers; O(instructions * sources) look-ups.
//
// Only a copy that moves register k to register k is recorded: as many raw sources as raw
// destinations, no replicated source and no component offset (the reduced copies of SIMD
// reduction read one register replicated into two: recording them would leave readers with
// operands whose registers are not consecutive), and no predicate source (the destination then
// also keeps an older value).
//
// Nor is a copy of a value a phi reads or writes: the phi web that joins the value with the
// phi's other operands becomes one live range, and a reader moved from the copy to the value
// could keep the value live where another value of the web is (a copy of a loop's counter,
// taken before the counter steps and read after the loop). The copy then splits the web; copy
// coalescing joins the two again when they do not interfere.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"

namespace GHAL3D
{
namespace
{
constexpr unsigned int kSingleBlockExecutionSize = 8;

} // namespace

RETVAL CGen4KernelFunctionList::SSACopyPropagation()
{
    return ForEachFunction(
        [](CGen4KernelFunction& function)
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            return graph != nullptr ? graph->SSACopyPropagation(function.GetInstructionList())
                                    : RETVAL(1);
        });
}

RETVAL CGen4LIRControlFlowGraph::DominatorTreePreorder(CBlockArray& order) const
{
    tSTD::CStack<CGen4LIRBasicBlock*, CAllocator> stack;
    const RETVAL result = ComputePreorderDominance(stack);
    if ((result & 1) == 0)
    {
        return result;
    }
    // The stack's top is the last block visited.
    const unsigned int first = order.GetSize();
    const unsigned int count = stack.GetCount();
    for (unsigned int i = count; i-- > 0;)
    {
        if (!order.SetElement(first + i, stack.Pop()))
        {
            return 8;
        }
    }
    return 1;
}

namespace
{
// op(r) for every raw operand r of every phi of the graph.
template <class Op> void ForEachPhiOperand(const CGen4LIRControlFlowGraph& graph, Op op)
{
    for (unsigned int b = 0; b < graph.GetNumBasicBlocks(); ++b)
    {
        CGen4LIRBasicBlock::CInstructionList& phis = graph.GetBasicBlock(b)->GetPhiList();
        for (CGen4LIRBasicBlock::CIterator it = phis.Begin(); it != phis.End(); ++it)
        {
            const CGen4LIRInstruction& phi = **it;
            for (unsigned int k = 0; k < phi.GetNumRawDestinations(); ++k)
            {
                op(phi.GetRawDestination(k));
            }
            for (unsigned int k = 0; k < phi.GetNumRawSources(); ++k)
            {
                op(phi.GetRawSource(k));
            }
        }
    }
}
} // namespace

RETVAL CGen4LIRControlFlowGraph::PhiWebValues(CGen4LIRBasicBlock::CSet& webs) const
{
    // A called function's entry phis read its callers' values: the phis of every function.
    const CGen4KernelFunctionList* functions =
        m_pFunction != nullptr ? m_pFunction->GetFunctionList() : nullptr;
    auto each = [this, functions](auto op)
    {
        if (functions == nullptr)
        {
            ForEachPhiOperand(*this, op);
            return;
        }
        functions->ForEachFunction(
            [&op](CGen4KernelFunction& function)
            {
                const CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
                if (graph != nullptr)
                {
                    ForEachPhiOperand(*graph, op);
                }
                return RETVAL(1);
            });
    };
    unsigned int size = 0;
    each([&size](unsigned int r) { size = r >= size ? r + 1 : size; });
    if (!webs.Create(size) || webs.GetSize() != size)
    {
        return 8;
    }
    webs.Clear();
    each([&webs](unsigned int r) { webs.Set(r); });
    return 1;
}

RETVAL CGen4LIRControlFlowGraph::SSACopyPropagation(CGen4LIRInstructionList* list)
{
    // About a bucket per instruction (up to the table's largest size): look-ups stay short
    // however many copies a large shader makes.
    unsigned int buckets = CGen4LIRBasicBlock::kReplacementMapBuckets;
    for (unsigned int b = 0; b < GetNumBasicBlocks(); ++b)
    {
        buckets += GetBasicBlock(b)->GetNumInstructions();
    }
    CGen4LIRBasicBlock::CReplacementMap* map = new CGen4LIRBasicBlock::CReplacementMap(buckets);
    if (map == nullptr || map->GetBucketCount() == 0)
    {
        tSTD::SafeDelete(map);
        return 8;
    }
    CGen4LIRBasicBlock::CSet webs;
    RETVAL result = PhiWebValues(webs);
    CBlockArray order;
    if ((result & 1) != 0)
    {
        result = DominatorTreePreorder(order);
    }
    const bool singleBlock = GetNumBasicBlocks() == 1;
    for (unsigned int i = 0; (result & 1) != 0 && i < order.GetSize(); ++i)
    {
        result = order.GetElement(i)->SSACopyPropagation(map, webs, list, singleBlock);
    }
    tSTD::SafeDelete(map);
    return result;
}

RETVAL CGen4LIRBasicBlock::SSACopyPropagation(CReplacementMap* map, const CSet& webs,
                                              CGen4LIRInstructionList*, bool singleBlock)
{
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        const RETVAL result = SSACopyPropagation(map, webs, *it, singleBlock);
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    return 1;
}

bool CGen4LIRBasicBlock::IsPlainCopy(const CGen4LIRInstruction& copy)
{
    if (!copy.IsCopyInstruction() || copy.GetNumRawSources() != copy.GetNumRawDestinations() ||
        copy.GetNumPredicateRegSources() != 0 || copy.GetNumPredicateFlagSources() != 0)
    {
        return false;
    }
    for (unsigned int i = 0; i < copy.GetNumRegSources(); ++i)
    {
        if (copy.GetReplicateSourceScalar(i) || copy.GetReplicateSourceVector(i) ||
            copy.GetSourceComponent(i) != 0)
        {
            return false;
        }
    }
    return true;
}

unsigned int CGen4LIRBasicBlock::ResolveReplacement(const CReplacementMap* map, unsigned int r)
{
    // SSA chains end; the bound only guards against a map that loops.
    for (unsigned int steps = map->GetCount(); steps-- > 0;)
    {
        unsigned int next = 0;
        if (!map->Get(r, next) || next == r)
        {
            break;
        }
        r = next;
    }
    return r;
}

RETVAL CGen4LIRBasicBlock::SSACopyPropagation(CReplacementMap* map, const CSet& webs,
                                              CGen4LIRInstruction* in, bool singleBlock)
{
    if (in->IsCopyInstruction())
    {
        const bool plain = IsPlainCopy(*in);
        for (unsigned int k = 0; k < in->GetNumRawSources(); ++k)
        {
            const unsigned int source = ResolveReplacement(map, in->GetRawSource(k));
            in->SetRawSource(k, source);
            if (plain && in->GetRawDestination(k) != source && !webs.IsSet(source) &&
                !map->Add(in->GetRawDestination(k), source))
            {
                return 8;
            }
        }
        return 1;
    }
    if (in->IsPhiInstruction())
    {
        return 1;
    }
    if ((in->IsOutputInstruction() || in->GetExecutionSize() < kSingleBlockExecutionSize) &&
        !singleBlock)
    {
        return 1;
    }
    for (unsigned int k = 0; k < in->GetNumRawSources(); ++k)
    {
        const unsigned int source = ResolveReplacement(map, in->GetRawSource(k));
        if (source != in->GetRawSource(k))
        {
            in->SetRawSource(k, source);
        }
    }
    return 1;
}
} // namespace GHAL3D
