// CGen4LIRControlFlowGraphRenaming.cpp: the renaming step of SSA construction: every definition
// of a function gets a value of its own and every use the value that reaches it.
//
// One name stack per register number, indexed directly; the top is the register's current
// name (an empty stack names 0). The dominator tree is walked from the entry with explicit
// stacks (no recursion): entering a block renames it, pushing at most one name per register
// (a later definition in the block replaces the top) and recording the register in the block's
// pushed set, so leaving the block pops exactly what it pushed. Each block also fills its
// successors' phi sources with the names current at its end. Definitions that a called
// function's exit must leave in a fixed value (its canonical exit names) are found first: for
// each such register the first definition met taking the blocks from the end of the
// dominator-tree pre-order, each from its end, which is the exit copy placed before the return.
// Cost: O(instructions * registers per instruction) stack operations, plus O(n) per block for
// its pushed set and O(n) per call for the callee's exit names.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/graph/LIRDataflowSets.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PhiInstruction.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CSet CSet;
typedef CGen4LIRBasicBlock::CNameStack CNameStack;
typedef CGen4KernelFunction::CNameMap CNameMap;

constexpr unsigned int kNoName = 0xFFFFFFFFu;
constexpr uint32_t kAllChannels = 0x0F;
constexpr uint32_t kIdentity = 0xE4;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// A copy whose destination may simply take its source's name: every register moved whole,
// channel for channel, with nothing kept of the destination's old value (no predicate, no
// partial write mask, no predicate source), no swizzle and no replicated source, raw source k
// going to raw destination k.
bool IsFoldableCopy(const CGen4LIRInstruction& copy)
{
    if (!copy.IsCopyInstruction() || copy.IsPredicateInstruction() ||
        copy.GetNumPredicateRegSources() != 0 || copy.GetNumPredicateFlagSources() != 0 ||
        copy.GetNumRawSources() != copy.GetNumRawDestinations())
    {
        return false;
    }
    for (unsigned int d = 0; d < copy.GetNumRegDestinations(); ++d)
    {
        if ((copy.GetRegDestinationWriteMask(d).m_value & kAllChannels) != kAllChannels)
        {
            return false;
        }
    }
    for (unsigned int d = 0; d < copy.GetNumFlagDestinations(); ++d)
    {
        if ((copy.GetFlagDestinationWriteMask(d).m_value & kAllChannels) != kAllChannels)
        {
            return false;
        }
    }
    for (unsigned int i = 0; i < copy.GetNumRegSources(); ++i)
    {
        if ((copy.GetRegSourceSwizzle(i).m_value & 0xFF) != kIdentity ||
            copy.GetReplicateSourceScalar(i) || copy.GetReplicateSourceVector(i))
        {
            return false;
        }
    }
    for (unsigned int i = 0; i < copy.GetNumFlagSources(); ++i)
    {
        if ((copy.GetFlagSourceSwizzle(i).m_value & 0xFF) != kIdentity)
        {
            return false;
        }
    }
    return true;
}

// The phi virtual register of a phi of the phi class; kNoName for anything else.
unsigned int PhiRegister(const CGen4LIRInstruction& phi)
{
    return phi.GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_PHI
               ? static_cast<const CGen4PhiInstruction&>(phi).GetPhiVirtualRegister()
               : kNoName;
}

// The name stacks of one function and the pushed set of the block being renamed.
class CNames
{
public:
    CNames(CNameStack* stacks, unsigned int n, CSet& pushed)
        : m_pStacks(stacks), m_N(n), m_Pushed(pushed)
    {
    }

    unsigned int Count() const { return m_N; }
    bool IsNamed(unsigned int r) const { return !m_pStacks[r].IsEmpty(); }
    unsigned int Current(unsigned int r) const { return m_pStacks[r].Top(); }
    // r is now called w: the block's earlier name of r (if any) is replaced. False without
    // memory.
    bool Name(unsigned int r, unsigned int w)
    {
        if (m_Pushed.IsSet(r))
        {
            m_pStacks[r].Pop();
        }
        if (!m_pStacks[r].Push(w))
        {
            m_Pushed.UnSet(r);
            return false;
        }
        m_Pushed.Set(r);
        return true;
    }

private:
    CNameStack* m_pStacks;
    unsigned int m_N;
    CSet& m_Pushed;
};
} // namespace

// ----- the graph -----

RETVAL CGen4LIRControlFlowGraph::RenameWithValues(unsigned int executionSize, unsigned int n,
                                                  CGen4ShaderSymbolTable* symbols,
                                                  CGen4LIRInstructionList* list,
                                                  CGen4SSAMappingTable* table, bool copyFolding)
{
    if (m_pEntry == nullptr || symbols == nullptr || table == nullptr)
    {
        return 2;
    }
    CNameStack* stacks = new CNameStack[n];
    if (stacks == nullptr)
    {
        return 8;
    }
    // A register live into the function starts named by itself.
    RETVAL result = 1;
    for (unsigned int r = 0; r < n && Succeeded(result); ++r)
    {
        if ((m_pEntry->GetRegLiveInSet().IsSet(r) || m_pEntry->GetFlagLiveInSet().IsSet(r)) &&
            !stacks[r].Push(r))
        {
            result = 8;
        }
    }
    // The definitions that give the canonical exit names.
    if (Succeeded(result) && m_pFunction != nullptr && m_pFunction->GetNumCallSites() != 0)
    {
        const CNameMap* exitNames = m_pFunction->GetCanonicalExitNameMap();
        CSet done(n);
        tSTD::CStack<CGen4LIRBasicBlock*, CAllocator> order;
        result = done.GetSize() == n ? ComputePreorderDominance(order) : 8;
        for (unsigned int r = 0; r < n; ++r)
        {
            if (exitNames == nullptr || exitNames->GetElement(r) == kNoName)
            {
                done.Set(r);
            }
        }
        while (Succeeded(result) && !order.IsEmpty())
        {
            result = order.Pop()->FindLastSsaAssignments(this, n, done);
        }
    }

    // The dominator tree from the entry: each block, the number of its children still to
    // enter (taken from the last stored to the first), and the registers it pushed.
    tSTD::CStack<CGen4LIRBasicBlock*, CAllocator> path;
    tSTD::CStack<unsigned int, CAllocator> remaining;
    tSTD::CStack<CSet*, CAllocator> pushedSets;
    auto enter = [&](CGen4LIRBasicBlock* block) -> RETVAL
    {
        // The block's pushed set: without memory for it (or for its n bits) the walk ends out
        // of memory, so that the caller frees memory and tries again.
        CSet* pushed = new CSet(n);
        if (pushed == nullptr || pushed->GetSize() != n)
        {
            tSTD::SafeDelete(pushed);
            return 8;
        }
        if (!pushedSets.Push(pushed))
        {
            tSTD::SafeDelete(pushed);
            return 8;
        }
        if (!path.Push(block))
        {
            return 8;
        }
        if (!remaining.Push(block->GetNumDominatorTreeBlocks()))
        {
            return 8;
        }
        return block->RenameWithValues(executionSize, n, stacks, symbols, this, *pushed, list,
                                       table, copyFolding);
    };
    if (Succeeded(result))
    {
        result = enter(m_pEntry);
    }
    while (Succeeded(result) && !path.IsEmpty())
    {
        const unsigned int count = remaining.Pop();
        if (count != 0)
        {
            if (!remaining.Push(count - 1))
            {
                result = 8;
                break;
            }
            CGen4LIRBasicBlock* child = path.Top()->GetDominatorTreeBlock(count - 1);
            result = child != nullptr ? enter(child) : 1;
            continue;
        }
        CSet* pushed = pushedSets.Pop();
        path.Pop();
        lirsets::ForEachBitDown(*pushed,
                                [stacks](unsigned int r) -> RETVAL
                                {
                                    stacks[r].Pop();
                                    return 1;
                                });
        tSTD::SafeDelete(pushed);
    }
    while (!pushedSets.IsEmpty())
    {
        CSet* pushed = pushedSets.Pop();
        tSTD::SafeDelete(pushed);
    }
    delete[] stacks;
    return result;
}

// ----- the blocks -----

RETVAL CGen4LIRBasicBlock::RenameWithValues(unsigned int executionSize, unsigned int n,
                                            CNameStack* stacks, CGen4ShaderSymbolTable* symbols,
                                            CGen4LIRControlFlowGraph* graph, CSet& pushed,
                                            CGen4LIRInstructionList* list,
                                            CGen4SSAMappingTable* table, bool copyFolding)
{
    CNames names(stacks, n, pushed);
    auto current = [&names](unsigned int r) { return names.IsNamed(r) ? names.Current(r) : 0u; };
    CGen4KernelFunction* function = graph != nullptr ? graph->GetFunction() : nullptr;
    const CNameMap* exitNames = function != nullptr ? function->GetCanonicalExitNameMap() : nullptr;

    RETVAL result = 1;
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        CGen4LIRInstruction& instruction = **it;

        // A call hands the current names to the callee's entry phis (a register without a
        // name yet is first defined as 0 here) and continues with the callee's exit names.
        if (instruction.IsFunctionCallInstruction())
        {
            CGen4KernelFunction* callee =
                graph != nullptr ? graph->FindCallee(instruction) : nullptr;
            CGen4LIRControlFlowGraph* calleeGraph =
                callee != nullptr ? callee->GetControlFlowGraph() : nullptr;
            if (calleeGraph == nullptr || calleeGraph->GetEntryNode() == nullptr)
            {
                return 2;
            }
            const unsigned int site = callee->GetCalleeCounter();
            callee->IncrementCalleeCounter();
            CInstructionList& phis = calleeGraph->GetEntryNode()->GetPhiList();
            for (CIterator p = phis.Begin(); p != phis.End(); ++p)
            {
                CGen4LIRInstruction& phi = **p;
                const unsigned int v = PhiRegister(phi);
                // More calls than the shader function counted call sites: no source is left.
                if (v >= n || site >= phi.GetNumRawSources())
                {
                    return 2;
                }
                if (!names.IsNamed(v))
                {
                    CGen4LIRInstruction* definition = nullptr;
                    const unsigned int value = symbols->AllocateValue();
                    result = AddDefInstruction(list, value, it, executionSize, definition);
                    if (Succeeded(result))
                    {
                        result = table->SetRegDefInstMapping(value, definition);
                    }
                    if (!Succeeded(result))
                    {
                        return result;
                    }
                    if (!names.Name(v, value))
                    {
                        return 8;
                    }
                }
                phi.SetRawSource(site, names.Current(v));
                result = table->AddRegUseInstMapping(names.Current(v), &phi);
                if (!Succeeded(result))
                {
                    return result;
                }
            }
            const CNameMap* calleeNames = callee->GetCanonicalExitNameMap();
            for (unsigned int r = 0; calleeNames != nullptr && r < n; ++r)
            {
                const unsigned int name = calleeNames->GetElement(r);
                if (name != kNoName && !names.Name(r, name))
                {
                    return 8;
                }
            }
        }

        // Sources take the current names; a phi's come from its predecessors.
        if (!instruction.IsPhiInstruction())
        {
            for (unsigned int j = 0; j < instruction.GetNumRawSources(); ++j)
            {
                const unsigned int r = instruction.GetRawSource(j);
                if (r >= n)
                {
                    return 2;
                }
                const unsigned int name = current(r);
                instruction.SetRawSource(j, name);
                // Each instruction is renamed once, its sources in one go.
                result = table->AddRegUseInstMappingInSweep(name, &instruction);
                if (!Succeeded(result))
                {
                    return result;
                }
            }
        }

        // Destinations get new values; a folded copy's destination takes its source's name.
        const bool fold = copyFolding && IsFoldableCopy(instruction);
        for (unsigned int j = 0; j < instruction.GetNumRawDestinations(); ++j)
        {
            const unsigned int d = instruction.GetRawDestination(j);
            if (d >= n)
            {
                return 2;
            }
            if (fold)
            {
                const unsigned int source = instruction.GetRawSource(j);
                if (!names.Name(d, source))
                {
                    return 8;
                }
                instruction.MarkDead();
                table->RemoveRegUseInstMapping(source, &instruction);
                continue;
            }
            unsigned int value = kNoName;
            if (instruction.IsLastSsaAssign(j))
            {
                instruction.SetLastSsaAssign(j, false);
                value = exitNames != nullptr ? exitNames->GetElement(d) : kNoName;
            }
            if (value == kNoName)
            {
                value = symbols->AllocateValue();
            }
            instruction.SetRawDestination(j, value);
            if (!names.Name(d, value))
            {
                return 8;
            }
            result = table->SetRegDefInstMapping(value, &instruction);
            if (!Succeeded(result))
            {
                return result;
            }
        }
    }
    if (copyFolding)
    {
        RemoveDeadInstructions();
    }

    // The successors' phis take, for this predecessor, the names current at the block's end.
    for (unsigned int s = GetNumSuccessorBlocks(); s-- > 0;)
    {
        CGen4LIRBasicBlock* successor = GetSuccessorBlock(s);
        if (successor == nullptr)
        {
            continue;
        }
        // Every source of this predecessor: a block with two edges to one successor (a
        // branch whose jump and fall-through meet) stands at two of its positions.
        const unsigned int last = successor->GetPhiSourceOperandNumber(this);
        for (CIterator p = successor->m_Phis.Begin(); p != successor->m_Phis.End(); ++p)
        {
            CGen4LIRInstruction& phi = **p;
            const unsigned int v = PhiRegister(phi);
            if (v >= n || last >= phi.GetNumRawSources())
            {
                return 2;
            }
            const unsigned int name = current(v);
            for (unsigned int k = 0; k <= last; ++k)
            {
                if (successor->GetPredecessorBlock(k) == this || k == last)
                {
                    phi.SetRawSource(k, name);
                }
            }
            result = table->AddRegUseInstMapping(name, &phi);
            if (!Succeeded(result))
            {
                return result;
            }
        }
    }

    CSet* sets[] = {&m_RegLiveIn, &m_FlagLiveIn, &m_RegLiveOut, &m_FlagLiveOut,
                    &m_Kill,      &m_Defs,       &m_Uses};
    for (CSet* set : sets)
    {
        set->Create(0);
    }
    return 1;
}
} // namespace GHAL3D
