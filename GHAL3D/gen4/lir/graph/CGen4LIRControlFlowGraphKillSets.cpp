// CGen4LIRControlFlowGraphKillSets.cpp: kill sets, the registers and flags written on every
// path from a function's entry to the end of a block, calls included; and for a called
// function the registers every call of it certainly writes (its exit block's kill set).
//
// A block's kill set is the intersection of its predecessors' kill sets plus what the block
// writes itself, a call adding its callee's kill set. Blocks are visited in forward traversal
// order until nothing changes; functions (all but the main function, whose kill sets nothing
// reads) until no function kill set changes. Each function's blocks start every such round
// from sets not yet computed (which constrain no intersection), so a loop head is bounded only
// by what its latch writes with the callees' current kill sets; function kill sets only grow,
// so the iteration ends. Each round costs O(blocks * n / 32) word operations plus the
// instructions' destinations.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/graph/LIRDataflowSets.h"

namespace GHAL3D
{
namespace
{
bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}
} // namespace

// ----- the list and the functions -----

RETVAL CGen4KernelFunctionList::ComputeKillSets(unsigned int n)
{
    CSet scratch(n);
    if (scratch.GetSize() != n)
    {
        return 8;
    }
    RETVAL result =
        ForEachFunction([](CGen4KernelFunction& function)
                        { return function.IsMainFunction() ? 1 : function.ClearKillSets(); });
    bool changed = true;
    while (Succeeded(result) && changed)
    {
        changed = false;
        result = ForEachFunction(
            [&](CGen4KernelFunction& function) -> RETVAL
            {
                CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
                if (function.IsMainFunction() || graph == nullptr)
                {
                    return 1;
                }
                return graph->ComputeKillSets(scratch, n, changed);
            });
    }
    return result;
}

RETVAL CGen4KernelFunction::ClearKillSets()
{
    m_Kill.Create(0);
    return m_pGraph != nullptr
               ? m_pGraph->ForEachBlockFromTheLast([](CGen4LIRBasicBlock& block)
                                                   { return block.ClearKillSets(); })
               : 1;
}

RETVAL CGen4KernelFunction::ResizeKillSets(unsigned int n)
{
    return lirsets::Grow(m_Kill, n) ? 1 : 8;
}

// ----- the graph -----

RETVAL CGen4LIRControlFlowGraph::ComputeKillSets(CSet& scratch, unsigned int n, bool& listChanged)
{
    if (m_pFunction == nullptr || m_pExit == nullptr)
    {
        return 2;
    }
    RETVAL result = m_pFunction->ResizeKillSets(n);
    // Every round over the blocks starts from sets not yet computed, which constrain nothing:
    // a latch's set left from an earlier round, computed while a callee's kill set was still
    // smaller, would otherwise hold the loop head below what every path writes.
    ForEachBlockFromTheLast([](CGen4LIRBasicBlock& block) { return block.ClearKillSets(); });
    bool blockChanged = true;
    bool unused = false;
    while (Succeeded(result) && blockChanged)
    {
        blockChanged = false;
        for (unsigned int j = 0; j < GetNumForwardTraversalIds() && Succeeded(result); ++j)
        {
            CGen4LIRBasicBlock* block = GetBasicBlock(GetForwardTraversalId(j));
            if (block != nullptr)
            {
                result = block->ComputeKillSets(scratch, this, blockChanged, unused);
            }
        }
    }
    if (!Succeeded(result))
    {
        return result;
    }
    // The function's kill set only grows: an exit block the walk never reached (with no bits)
    // adds nothing and changes nothing.
    CSet& exit = m_pExit->GetKillSet();
    CSet& kill = m_pFunction->GetKillSet();
    if (!lirsets::UnionChanges(kill, exit))
    {
        return 1;
    }
    if (!kill.Union(exit))
    {
        return 8;
    }
    listChanged = true;
    return 1;
}

// ----- the blocks -----

RETVAL CGen4LIRBasicBlock::ClearKillSets()
{
    m_Kill.Create(0);
    return 1;
}

RETVAL CGen4LIRBasicBlock::ComputeKillSets(CSet& scratch, CGen4LIRControlFlowGraph* graph,
                                           bool& changed, bool&)
{
    // The block's own set takes the working set's size only when it is stored, so that a loop
    // back to the block itself is, in the first round, as unconstraining as any other latch
    // not yet computed.
    if (GetNumPredecessorBlocks() == 0)
    {
        scratch.Clear();
    }
    else
    {
        lirsets::Fill(scratch);
        for (unsigned int i = GetNumPredecessorBlocks(); i-- > 0;)
        {
            const CGen4LIRBasicBlock* predecessor = GetPredecessorBlock(i);
            if (predecessor != nullptr && !lirsets::ConstrainWords(scratch, predecessor->m_Kill))
            {
                return 8;
            }
        }
    }
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        const CGen4LIRInstruction& instruction = **it;
        for (unsigned int k = 0; k < instruction.GetNumRawDestinations(); ++k)
        {
            if (!scratch.Set(instruction.GetRawDestination(k)))
            {
                return 8;
            }
        }
        if (instruction.IsFunctionCallInstruction())
        {
            const CGen4KernelFunction* callee =
                graph != nullptr ? graph->FindCallee(instruction) : nullptr;
            if (callee == nullptr)
            {
                return 2;
            }
            if (!scratch.Union(callee->GetKillSet()))
            {
                return 8;
            }
        }
    }
    if (m_Kill == scratch)
    {
        return 1;
    }
    if (!m_Kill.Copy(scratch))
    {
        return 8;
    }
    changed = true;
    return 1;
}
} // namespace GHAL3D
