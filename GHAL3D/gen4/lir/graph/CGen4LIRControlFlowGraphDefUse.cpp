// CGen4LIRControlFlowGraphDefUse.cpp: def/use sets, every register a block, a function, or a
// function with everything it calls writes or reads; and the init instructions that give every
// virtual register live into the main function a definition at its entry.
//
// A block's sets hold its instructions' raw destinations and raw sources, and for a call the
// callee's dynamic sets. A function's static sets are the union of its blocks'; its dynamic
// sets add its callees' dynamic sets, closed over the call graph by repeating until no
// function's dynamic set changes (each round O(functions * callees * n / 32) words); the blocks
// are then computed again so that their calls carry the callees' final sets.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/graph/LIRDataflowSets.h"
#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"
#include "GHAL3D/gen4/lir/instructions/CGen4InitInstruction.h"
#include "GHAL3D/shader/CShaderFunction.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CSet CSet;

// The low bit of a RETVAL carries success, so 1 passes while 8 and 2, the failure values returned
// in these methods, both have it clear.
bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// An init of register (or flag) r at the very front of the block, owned by the list; r leaves
// the live-in set and enters the defs set.
RETVAL InsertInit(CGen4LIRBasicBlock& block, CGen4LIRInstructionList& list,
                  GEN4_INITIL_OPCODE opcode, unsigned int r, CSet& liveIn)
{
    CGen4InitInstruction* init = nullptr;
    RETVAL result = CGen4InitInstruction::Create(block.GetPlatform(), opcode, 1, init);
    if (!Succeeded(result))
    {
        return result;
    }
    result = AppendDefinition(list, init, opcode == GEN4_INITIL_OPCODE_FLAG, r);
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4LIRBasicBlock::CInstructionList& instructions = block.GetInstructionList();
    if (!instructions.Add(instructions.Begin(), init))
    {
        return 8;
    }
    // Done only after the insertion has succeeded, so a failure before this point leaves r marked
    // live-in with no definition recorded for it. The caller's loop runs over this same set by
    // index, so clearing the current bit does not disturb it.
    liveIn.UnSet(r);
    return block.GetDefsSet().Set(r) ? 1 : 8;
}
} // namespace

// ----- the list and the functions -----

RETVAL CGen4KernelFunctionList::ComputeDefUseSets(unsigned int n)
{
    // Every function needs its own sets before the rounds below start, because a round reads the
    // dynamic sets of callees that may come anywhere in the list.
    RETVAL result = ForEachFunctionFromTheLast([n](CGen4KernelFunction& function)
                                               { return function.ComputeStaticDefUseSets(n); });
    if (!Succeeded(result))
    {
        return result;
    }
    CSet defs(n);
    CSet uses(n);
    // A constructor returns no status, so a set that could not be built for n registers is
    // recognised by its size.
    if (defs.GetSize() != n || uses.GetSize() != n)
    {
        return 8;
    }
    bool changed = true;
    // The rounds end even for recursive calls: a dynamic set only gains bits here and has at most
    // n of them. If A calls B, B calls C and they are visited in that order, round one gives A the
    // sets of B and B those of C, round two brings C's registers to A through B, and round three
    // finds no change and stops.
    while (Succeeded(result) && changed)
    {
        changed = false;
        result = ForEachFunctionFromTheLast(
            [&](CGen4KernelFunction& function) -> RETVAL
            {
                // Snapshot taken before the callees are merged; comparing against it afterwards is
                // what detects growth, since the merge itself reports only success or failure.
                if (!defs.Copy(function.GetDynamicDefsSet()) ||
                    !uses.Copy(function.GetDynamicUsesSet()))
                {
                    return 8;
                }
                const RETVAL added = function.AddCalleeDefUseSets();
                if (defs != function.GetDynamicDefsSet() || uses != function.GetDynamicUsesSet())
                {
                    changed = true;
                }
                return added;
            });
    }
    if (!Succeeded(result))
    {
        return result;
    }
    // Only the block sets are refreshed here. Blocks with calls were first filled while the
    // callees' dynamic sets could still be incomplete.
    return ForEachFunctionFromTheLast([n](CGen4KernelFunction& function)
                                      { return function.UpdateBlockDefUseSets(n); });
}

// Needs the live-in sets of the entry block and its defs set to be ready, as the insertion reads
// the former and adds to the latter. A missing main function or graph counts as success with
// nothing to insert.
RETVAL CGen4KernelFunctionList::InsertInitInstructions(unsigned int firstRegister,
                                                       unsigned int firstFlag)
{
    CGen4KernelFunction* main = GetMainFunction();
    CGen4LIRControlFlowGraph* graph = main != nullptr ? main->GetControlFlowGraph() : nullptr;
    return graph != nullptr
               ? graph->InsertInitInstructions(main->GetInstructionList(), firstRegister, firstFlag)
               : 1;
}

RETVAL CGen4KernelFunction::ComputeStaticDefUseSets(unsigned int n)
{
    CSet* sets[] = {&m_StaticDefs, &m_StaticUses, &m_DynamicDefs, &m_DynamicUses};
    bool ok = true;
    for (CSet* set : sets)
    {
        // MakeEmpty stands before the && so that all four sets are reset even after one of them
        // has failed.
        ok = lirsets::MakeEmpty(*set, n) && ok;
    }
    if (!ok)
    {
        return 8;
    }
    if (m_pGraph != nullptr)
    {
        RETVAL result = m_pGraph->ComputeDefUseSets(n);
        if (Succeeded(result))
        {
            result = m_pGraph->AddDefUseSets(m_StaticDefs, m_StaticUses);
        }
        if (!Succeeded(result))
        {
            return result;
        }
    }
    // The dynamic sets start as copies of the static ones, the seed that AddCalleeDefUseSets then
    // grows. A function without a graph gets empty sets of size n.
    return m_DynamicDefs.Copy(m_StaticDefs) && m_DynamicUses.Copy(m_StaticUses) ? 1 : 8;
}

// Merges one level of calls only; deeper levels arrive through the repeated rounds of the list. A
// function that calls itself merges its sets with themselves, which changes nothing.
RETVAL CGen4KernelFunction::AddCalleeDefUseSets()
{
    if (m_pShaderFunction == nullptr || m_pList == nullptr)
    {
        return 1;
    }
    for (unsigned int i = m_pShaderFunction->GetCalleeCount(); i-- > 0;)
    {
        const CShaderFunction* shaderCallee = m_pShaderFunction->GetCallee(i);
        CGen4KernelFunction* callee =
            shaderCallee != nullptr
                ? m_pList->GetFunctionByNumber(shaderCallee->GetFunctionNumber())
                : nullptr;
        // A callee that cannot be found is skipped here without an error, whereas a block holding
        // a call with no resolvable callee fails with 2.
        if (callee != nullptr && (!m_DynamicDefs.Union(callee->m_DynamicDefs) ||
                                  !m_DynamicUses.Union(callee->m_DynamicUses)))
        {
            return 8;
        }
    }
    return 1;
}

RETVAL CGen4KernelFunction::UpdateBlockDefUseSets(unsigned int n)
{
    return m_pGraph != nullptr ? m_pGraph->ComputeDefUseSets(n) : 1;
}

// ----- the graph -----

RETVAL CGen4LIRControlFlowGraph::ComputeDefUseSets(unsigned int n)
{
    // The graph passes itself along because a block needs it to find the callee of a call
    // instruction.
    return ForEachBlockFromTheLast([this, n](CGen4LIRBasicBlock& block)
                                   { return block.ComputeDefUseSets(this, n); });
}

RETVAL CGen4LIRControlFlowGraph::AddDefUseSets(CSet& defs, CSet& uses)
{
    return ForEachBlockFromTheLast([&defs, &uses](CGen4LIRBasicBlock& block)
                                   { return block.AddDefUseSets(defs, uses); });
}

RETVAL CGen4LIRControlFlowGraph::InsertInitInstructions(CGen4LIRInstructionList* list,
                                                        unsigned int firstRegister,
                                                        unsigned int firstFlag)
{
    return m_pEntry != nullptr ? m_pEntry->InsertInitInstructions(list, firstRegister, firstFlag)
                               : 1;
}

// ----- the blocks -----

RETVAL CGen4LIRBasicBlock::ComputeDefUseSets(CGen4LIRControlFlowGraph* graph, unsigned int n)
{
    // A failure with 8 is remembered rather than returned, so the remaining instructions are still
    // recorded.
    RETVAL result = 1;
    if (!lirsets::MakeEmpty(m_Defs, n))
    {
        // Drops the old contents, so that registers from an earlier computation do not mix with
        // the new ones.
        m_Defs.Clear();
        result = 8;
    }
    if (!lirsets::MakeEmpty(m_Uses, n))
    {
        m_Uses.Clear();
        result = 8;
    }
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        const CGen4LIRInstruction& instruction = **it;
        for (unsigned int k = 0; k < instruction.GetNumRawDestinations(); ++k)
        {
            if (!m_Defs.Set(instruction.GetRawDestination(k)))
            {
                result = 8;
            }
        }
        // Sources are recorded whether or not the block wrote the register earlier. A block that
        // writes r5 and then reads it has 5 in both sets, so the uses set must not be read as the
        // registers needed on entry.
        for (unsigned int k = 0; k < instruction.GetNumRawSources(); ++k)
        {
            if (!m_Uses.Set(instruction.GetRawSource(k)))
            {
                result = 8;
            }
        }
        if (instruction.IsFunctionCallInstruction())
        {
            CGen4KernelFunction* callee =
                graph != nullptr ? graph->FindCallee(instruction) : nullptr;
            if (callee == nullptr)
            {
                // Unlike the other failures this one ends the walk at once, leaving later
                // instructions out of the sets, and it replaces an 8 noted earlier.
                return 2;
            }
            if (!m_Defs.Union(callee->GetDynamicDefsSet()) ||
                !m_Uses.Union(callee->GetDynamicUsesSet()))
            {
                result = 8;
            }
        }
    }
    return result;
}

RETVAL CGen4LIRBasicBlock::AddDefUseSets(CSet& defs, CSet& uses)
{
    return defs.Union(m_Defs) && uses.Union(m_Uses) ? 1 : 8;
}

RETVAL CGen4LIRBasicBlock::InsertInitInstructions(CGen4LIRInstructionList* list,
                                                  unsigned int firstRegister,
                                                  unsigned int firstFlag)
{
    if (list == nullptr)
    {
        return 2;
    }
    RETVAL result = 1;
    // The comparison sees r before the decrement, so the body covers size - 1 down to
    // firstRegister: with size 10 and firstRegister 8 it runs for 9 and 8. As each init goes to
    // the front, they end up in ascending order, 8 before 9. Live-in registers below firstRegister
    // get no init and stay in the set.
    for (unsigned int r = m_RegLiveIn.GetSize(); r-- > firstRegister && Succeeded(result);)
    {
        if (m_RegLiveIn.IsSet(r))
        {
            result = InsertInit(*this, *list, GEN4_INITIL_OPCODE_REGISTER, r, m_RegLiveIn);
        }
    }
    // Flags have their own set and lower bound. Running second, this loop puts the flag inits
    // ahead of the register inits, and it does nothing if a register init failed.
    for (unsigned int f = m_FlagLiveIn.GetSize(); f-- > firstFlag && Succeeded(result);)
    {
        if (m_FlagLiveIn.IsSet(f))
        {
            result = InsertInit(*this, *list, GEN4_INITIL_OPCODE_FLAG, f, m_FlagLiveIn);
        }
    }
    return result;
}
} // namespace GHAL3D
