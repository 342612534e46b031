// CGen4LIRControlFlowGraphDeadInstructions.cpp: dead-instruction removal: every instruction
// carrying the dead mark (set by the liveness computation, by SSA renaming's copy folding and
// by constant folding) is unlinked from its block, a phi from the block's phi list as well.
// Nothing is decided here and nothing is destroyed: the instructions stay owned by their
// function's instruction list and keep the mark. One walk per block, O(instructions), plus a
// search of the phi list for each dead phi.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"

namespace GHAL3D
{
RETVAL CGen4KernelFunctionList::RemoveDeadInstructions()
{
    return ForEachFunction(
        [](CGen4KernelFunction& function)
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            return graph != nullptr ? graph->RemoveDeadInstructions() : RETVAL(1);
        });
}

RETVAL CGen4LIRControlFlowGraph::RemoveDeadInstructions()
{
    return ForEachBlockFromTheLast([](CGen4LIRBasicBlock& block)
                                   { return block.RemoveDeadInstructions(); });
}

RETVAL CGen4LIRBasicBlock::RemoveDeadInstructions()
{
    CIterator it = m_Instructions.Begin();
    while (it != m_Instructions.End())
    {
        CIterator next = it;
        ++next;
        if (*it != nullptr && (*it)->IsDead())
        {
            RemoveInstruction(it);
        }
        it = next;
    }
    return 1;
}
} // namespace GHAL3D
