// CGen4LIRControlFlowGraphConstantFolding.cpp: the constant-folding pass: every instruction may
// replace itself with a cheaper one when sources hold values known at compile time. The rules
// belong to the instruction families (ConstantFolding, slot 51); the pass walks a graph's blocks
// in forward traversal order with one register-immediate map, in which the families record and
// find known immediates, and puts each replacement in its instruction's place: into the
// instruction list, into the block's node, and into the mapping table. One walk, no fixpoint:
// O(instructions) calls of the families' rules.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/passes/CGen4RegImmedMap.h"

namespace GHAL3D
{
RETVAL CGen4KernelFunctionList::ConstantFolding(CGen4SSAMappingTable* table)
{
    return ForEachFunctionFromTheLast(
        [table](CGen4KernelFunction& function)
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            return graph != nullptr ? graph->ConstantFolding(function.GetInstructionList(), table)
                                    : RETVAL(1);
        });
}

RETVAL CGen4LIRControlFlowGraph::ConstantFolding(CGen4LIRInstructionList* list,
                                                 CGen4SSAMappingTable* table)
{
    CGen4RegImmedMap* map = nullptr;
    if ((CGen4RegImmedMap::Create(map) & 1) == 0)
    {
        return 8; // the map or its table could not get memory
    }
    RETVAL result = 1;
    for (unsigned int i = 0; (result & 1) != 0 && i < GetNumForwardTraversalIds(); ++i)
    {
        CGen4LIRBasicBlock* block = GetBasicBlock(GetForwardTraversalId(i));
        result = block != nullptr ? block->ConstantFolding(list, table, map) : RETVAL(2);
    }
    CGen4RegImmedMap::Delete(map);
    return result;
}

RETVAL CGen4LIRBasicBlock::ConstantFolding(CGen4LIRInstructionList* list,
                                           CGen4SSAMappingTable* table, CGen4RegImmedMap* map)
{
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        CGen4LIRInstruction* in = *it;
        CGen4LIRInstruction* replacement = nullptr;
        RETVAL result = in->ConstantFolding(replacement, table, map);
        if ((result & 1) == 0)
        {
            CGen4LIRInstruction::Delete(replacement);
            return result;
        }
        if (replacement == nullptr)
        {
            continue;
        }
        result = list->AddInstruction(replacement); // releases it on failure
        if ((result & 1) == 0)
        {
            return result;
        }
        result = in->RemoveSSAMappings(table);
        if ((result & 1) != 0)
        {
            result = replacement->RestoreSSAMappings(table);
        }
        in->MarkDead();
        *it = replacement;
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    return 1;
}
} // namespace GHAL3D
