// CGen4LIRControlFlowGraphRegisters.cpp: renaming with registers, the register allocator's last
// change to the LIR. After a colouring in which every live range found a colour, every raw
// operand (one entry per register of a multi-register operand, flags included) is rewritten
// from its live-range number to the live range's colour: a GRF number for register live
// ranges, a flag register number for flag live ranges, its own number for a payload register.
// The dataflow sets of the blocks and functions, computed over live-range numbers, mean
// nothing afterwards and are emptied.
//
// A live range the colour array does not hold is a failure (2): writing some fixed register
// in its place, register 0 say, would overwrite the payload header without a word.
//
// Cost: one array lookup per raw operand.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CColorArray CColorArray;

// The colour of live range r into out; false when the array does not hold r.
bool ColorOf(const CColorArray& colors, unsigned int r, unsigned int& out)
{
    if (!colors.IsValidIndex(r))
    {
        return false;
    }
    out = colors.GetElement(r);
    return true;
}
} // namespace

RETVAL CGen4KernelFunctionList::RenameWithRegisters(CColorArray& colors)
{
    return ForEachFunction([&](CGen4KernelFunction& function)
                           { return function.RenameWithRegisters(colors); });
}

RETVAL CGen4KernelFunction::RenameWithRegisters(CColorArray& colors)
{
    RETVAL result = 1;
    if (m_pGraph != nullptr)
    {
        result = m_pGraph->RenameWithRegisters(colors);
    }
    CSet* const functionSets[] = {&m_Kill,        &m_StaticDefs,  &m_StaticUses,
                                  &m_DynamicDefs, &m_DynamicUses, &m_RegLiveIn,
                                  &m_FlagLiveIn,  &m_RegLiveOut,  &m_FlagLiveOut};
    for (CSet* set : functionSets)
    {
        set->Create(0); // shrinking to no bits frees the words and cannot fail
    }
    return result;
}

RETVAL CGen4LIRControlFlowGraph::RenameWithRegisters(CColorArray& colors)
{
    return ForEachBlockFromTheLast([&](CGen4LIRBasicBlock& block)
                                   { return block.RenameWithRegisters(colors); });
}

RETVAL CGen4LIRBasicBlock::RenameWithRegisters(CColorArray& colors)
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
        unsigned int color = 0;
        for (unsigned int k = instruction->GetNumRawDestinations(); k-- > 0;)
        {
            if (ColorOf(colors, instruction->GetRawDestination(k), color))
            {
                instruction->SetRawDestination(k, color);
            }
            else
            {
                result = 2;
            }
        }
        for (unsigned int k = instruction->GetNumRawSources(); k-- > 0;)
        {
            if (ColorOf(colors, instruction->GetRawSource(k), color))
            {
                instruction->SetRawSource(k, color);
            }
            else
            {
                result = 2;
            }
        }
    }
    CSet* const blockSets[] = {&m_RegLiveIn, &m_FlagLiveIn, &m_RegLiveOut, &m_FlagLiveOut,
                               &m_Kill,      &m_Defs,       &m_Uses};
    for (CSet* set : blockSets)
    {
        set->Create(0);
    }
    return result;
}

RETVAL
CGen4LIRBasicBlock::AllocateIntermediateDestinationRegisters(CGen4LIRInstruction* instruction,
                                                             CGen4ShaderSymbolTable* symbols)
{
    if (instruction == nullptr || symbols == nullptr)
    {
        return 1;
    }
    for (unsigned int d = 0; d < instruction->GetNumRegDestinations(); ++d)
    {
        const unsigned int size = instruction->GetDestinationRegSize(d);
        if (!instruction->IsDestinationRegIntermediate(d) || size == 0)
        {
            continue;
        }
        for (unsigned int k = 0; k < size; ++k)
        {
            instruction->SetRawDestination(instruction->GetDestinationRegOffset(d) + k,
                                           symbols->AllocateValue());
        }
    }
    return 1;
}
} // namespace GHAL3D
