// CGen4LIRGraphSSAMapping.cpp: the graph classes' part in the SSA mapping table: the checks
// that compare the table with the instructions (block, graph and kernel function), and the
// kernel function list's rebuilding of the table from the instructions.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CInstructionList CInstructionList;

// Calls op(block) for every block of every function of the list, the functions from the last
// index to the first and the blocks in index order; the first result without bit 0 ends the
// walk and is returned.
template <class Op>
RETVAL ForEachBlockFromTheLastFunction(const CGen4KernelFunctionList& list, Op op)
{
    for (unsigned int f = list.GetFunctionCount(); f-- > 0;)
    {
        const CGen4KernelFunction* function = list.GetFunctionByIndex(f);
        const CGen4LIRControlFlowGraph* graph =
            function != nullptr ? function->GetControlFlowGraph() : nullptr;
        if (graph == nullptr)
        {
            continue;
        }
        for (unsigned int b = 0; b < graph->GetNumBasicBlocks(); ++b)
        {
            CGen4LIRBasicBlock* block = graph->GetBasicBlock(b);
            const RETVAL result = block != nullptr ? op(*block) : 1;
            if ((result & 1) == 0)
            {
                return result;
            }
        }
    }
    return 1;
}
} // namespace

// ----- the checks -----

bool CGen4LIRBasicBlock::ValidateRegDefMapping(const CGen4SSAMappingTable* table,
                                               const CGen4LIRInstruction* instruction, bool) const
{
    if (table == nullptr || instruction == nullptr)
    {
        return false;
    }
    const bool valid = instruction->ForEachDestinationRegister(
                           [table, instruction](unsigned int reg) -> RETVAL {
                               return table->GetRegDefInstMapping(reg) == instruction ? 1 : 0;
                           }) == 1;
    if (!valid)
    {
        instruction->Print(nullptr);
    }
    return valid;
}

bool CGen4LIRBasicBlock::ValidateRegUseMapping(const CGen4SSAMappingTable* table,
                                               const CGen4LIRInstruction* instruction, bool) const
{
    if (table == nullptr || instruction == nullptr)
    {
        return false;
    }
    return instruction->ForEachSourceRegister(
               [table, instruction](unsigned int reg) -> RETVAL
               { return table->FindRegUseInstMapping(reg, instruction) ? 1 : 0; }) == 1;
}

bool CGen4LIRBasicBlock::ValidateRegisterDependency(const CGen4SSAMappingTable* table,
                                                    bool print) const
{
    CInstructionList& list = const_cast<CInstructionList&>(m_Instructions);
    for (CIterator it = list.Begin(); it != list.End(); ++it)
    {
        if (!ValidateRegDefMapping(table, *it, print) || !ValidateRegUseMapping(table, *it, print))
        {
            return false;
        }
    }
    return true;
}

bool CGen4LIRControlFlowGraph::ValidateRegisterDependency(const CGen4SSAMappingTable* table,
                                                          bool print) const
{
    for (unsigned int i = 0; i < GetNumBasicBlocks(); ++i)
    {
        const CGen4LIRBasicBlock* block = GetBasicBlock(i);
        if (block != nullptr && !block->ValidateRegisterDependency(table, print))
        {
            return false;
        }
    }
    return true;
}

bool CGen4KernelFunction::ValidateRegisterDependency(const CGen4SSAMappingTable* table,
                                                     bool print) const
{
    return m_pGraph == nullptr || m_pGraph->ValidateRegisterDependency(table, print);
}

bool CGen4KernelFunctionList::ValidateRegisterDependency(const CGen4SSAMappingTable*, bool) const
{
    return true;
}

// ----- rebuilding the table -----

void CGen4KernelFunctionList::RefreshSSAMappingTable(CGen4SSAMappingTable* table) const
{
    if (table == nullptr)
    {
        return;
    }
    table->ResetRegDefInstMapping();
    table->ResetRegUseInstMapping();
    ForEachBlockFromTheLastFunction(
        *this,
        [table](CGen4LIRBasicBlock& block) -> RETVAL
        {
            CInstructionList& list = block.GetInstructionList();
            for (CGen4LIRBasicBlock::CIterator it = list.Begin(); it != list.End(); ++it)
            {
                CGen4LIRInstruction* instruction = *it;
                for (unsigned int k = 0; k < instruction->GetNumRawSources(); ++k)
                {
                    // The lists were emptied and every instruction comes once.
                    table->AddRegUseInstMappingInSweep(instruction->GetRawSource(k), instruction);
                }
                for (unsigned int k = 0; k < instruction->GetNumRawDestinations(); ++k)
                {
                    table->SetRegDefInstMapping(instruction->GetRawDestination(k), instruction);
                }
            }
            return 1;
        });
}

RETVAL CGen4KernelFunctionList::RefreshSSARegDefMappingTable(unsigned int n,
                                                             CGen4SSAMappingTable* table) const
{
    if (table == nullptr)
    {
        return 2;
    }
    const RETVAL result = table->ClearRegDefInstMapping(n);
    if ((result & 1) == 0)
    {
        return result;
    }
    return ForEachBlockFromTheLastFunction(
        *this,
        [table](CGen4LIRBasicBlock& block) -> RETVAL
        {
            CInstructionList& list = block.GetInstructionList();
            for (CGen4LIRBasicBlock::CIterator it = list.Begin(); it != list.End(); ++it)
            {
                CGen4LIRInstruction* instruction = *it;
                for (unsigned int k = 0; k < instruction->GetNumRawDestinations(); ++k)
                {
                    const RETVAL step = table->SetRegDefInstMapping(
                        instruction->GetRawDestination(k), instruction, it, &block);
                    if ((step & 1) == 0)
                    {
                        return step;
                    }
                }
            }
            return 1;
        });
}
} // namespace GHAL3D
