// CGen4LIRControlFlowGraphReordering.cpp: instruction reordering, a local schedule on the LIR
// that needs no dependence graph. Inside each block, samples, constant-buffer loads, joins,
// second-kind channel-serial ALU instructions and splits move up to just after the definition
// of their last source (never above a label or a phi), so that they start as early as their
// inputs allow, while the register sources of the loads met stay below half the GRF budget;
// and before a pixel-shader render-target write the producers of its sources sink to just
// before it when nothing in between reads their results. Per register the pass keeps the
// block index of its definition (0: available from the block's start; kUnavailable: not
// available in the block), and one set of the registers the instructions passed have read,
// never cleared, so that reads in blocks visited before also stop a sinking move.
// Cost: O(instructions + live-in words) per block plus O(block) per move.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CIterator CIterator;
typedef CGen4LIRBasicBlock::CPositionArray CPositionArray;

constexpr unsigned int kUnavailable = 0xFFFFFFFFu;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

bool HasFlagOperands(const CGen4LIRInstruction& in)
{
    return in.GetNumFlagDestinations() != 0 || in.GetNumFlagSources() != 0 ||
           in.GetNumPredicateFlagSources() != 0;
}

// A register outside the array counts as available from the block's start.
unsigned int PositionOf(const CPositionArray& positions, unsigned int r)
{
    return positions.GetElement(r);
}

// The definitions and reads of the instruction at the position: 1, or 8 when a table cannot
// grow.
RETVAL Record(const CGen4LIRInstruction& in, unsigned int position, CPositionArray& positions,
              CGen4LIRBasicBlock::CSet& reads)
{
    for (unsigned int j = 0; j < in.GetNumRawDestinations(); ++j)
    {
        if (!positions.SetElement(in.GetRawDestination(j), position))
        {
            return 8;
        }
    }
    for (unsigned int j = 0; j < in.GetNumRawSources(); ++j)
    {
        if (!reads.Set(in.GetRawSource(j)))
        {
            return 8;
        }
    }
    return 1;
}

// Sets the entry of every register below the count that is live into the block (a register
// or a flag) to the value, walking the live-in sets by words.
void MarkLiveIn(CGen4LIRBasicBlock& block, unsigned int registerCount, CPositionArray& positions,
                unsigned int value)
{
    const CGen4LIRBasicBlock::CSet& regs = block.GetRegLiveInSet();
    const CGen4LIRBasicBlock::CSet& flags = block.GetFlagLiveInSet();
    // Bits beyond a set's size read 0.
    const unsigned int regWords = regs.GetWordCount();
    const unsigned int flagWords = flags.GetWordCount();
    const unsigned int words = regWords > flagWords ? regWords : flagWords;
    for (unsigned int w = 0; w < words && w * 32 < registerCount; ++w)
    {
        uint32_t bits =
            (w < regWords ? regs.GetWords()[w] : 0) | (w < flagWords ? flags.GetWords()[w] : 0);
        while (bits != 0)
        {
            const unsigned int bit = static_cast<unsigned int>(__builtin_ctz(bits));
            bits &= bits - 1;
            const unsigned int r = w * 32 + bit;
            if (r < registerCount)
            {
                positions.SetElement(r, value);
            }
        }
    }
}

CIterator At(CGen4LIRBasicBlock::CInstructionList& list, unsigned int index)
{
    CIterator it = list.Begin();
    for (unsigned int i = 0; i < index && it != list.End(); ++i)
    {
        ++it;
    }
    return it;
}
} // namespace

// ----- the list and the graph -----

RETVAL CGen4KernelFunctionList::ReorderInstructions(unsigned int registerCount,
                                                    unsigned int executionSize,
                                                    unsigned int grfBudget,
                                                    CGen4ShaderSymbolTable* symbols)
{
    return ForEachFunction(
        [=](CGen4KernelFunction& function)
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            return graph != nullptr
                       ? graph->ReorderInstructions(registerCount, executionSize, grfBudget,
                                                    symbols, function.GetInstructionList())
                       : RETVAL(1);
        });
}

RETVAL CGen4LIRControlFlowGraph::ReorderInstructions(unsigned int registerCount,
                                                     unsigned int /*executionSize*/,
                                                     unsigned int grfBudget,
                                                     CGen4ShaderSymbolTable* symbols,
                                                     CGen4LIRInstructionList* list)
{
    const unsigned int budget = grfBudget / 2;
    CPositionArray positions(registerCount);
    CGen4LIRBasicBlock::CSet reads(registerCount);
    if (positions.GetSize() != registerCount || reads.GetSize() != registerCount)
    {
        return 8;
    }
    if (m_pEntry == nullptr)
    {
        return 1;
    }
    // Pre-order over the dominator tree, the children from the last to the first.
    tSTD::CStack<CGen4LIRBasicBlock*, CAllocator> pending;
    if (!pending.Push(m_pEntry))
    {
        return 8;
    }
    // Between blocks every entry reads kUnavailable; a block then makes its live-in registers
    // available from its start, and afterwards only what it wrote is put back: its live-in
    // registers, its instructions' destinations (the only entries Record writes; reordering
    // keeps the block's instructions in the block) and the entries the array grew by. A
    // block so costs its live-in words and its instructions, not the register count.
    for (unsigned int r = 0; r < registerCount; ++r)
    {
        positions.SetElement(r, kUnavailable);
    }
    RETVAL result = 1;
    while (Succeeded(result) && !pending.IsEmpty())
    {
        CGen4LIRBasicBlock* block = pending.Pop();
        const unsigned int before = positions.GetSize();
        MarkLiveIn(*block, registerCount, positions, 0);
        result = block->ReorderInstructions(budget, positions, reads, symbols, list);
        MarkLiveIn(*block, registerCount, positions, kUnavailable);
        CGen4LIRBasicBlock::CInstructionList& instructions = block->GetInstructionList();
        for (CIterator it = instructions.Begin(); it != instructions.End(); ++it)
        {
            const CGen4LIRInstruction* in = *it;
            for (unsigned int j = 0; in != nullptr && j < in->GetNumRawDestinations(); ++j)
            {
                const unsigned int r = in->GetRawDestination(j);
                if (r < positions.GetSize())
                {
                    positions.SetElement(r, kUnavailable);
                }
            }
        }
        for (unsigned int r = before; r < positions.GetSize(); ++r)
        {
            positions.SetElement(r, kUnavailable);
        }
        for (unsigned int j = 0; j < block->GetNumDominatorTreeBlocks() && Succeeded(result); ++j)
        {
            result = pending.Push(block->GetDominatorTreeBlock(j)) ? RETVAL(1) : RETVAL(8);
        }
    }
    return result;
}

// ----- the block -----

RETVAL CGen4LIRBasicBlock::ReorderInstructions(unsigned int budget, CPositionArray& positions,
                                               CSet& reads, CGen4ShaderSymbolTable* /*symbols*/,
                                               CGen4LIRInstructionList* /*list*/)
{
    unsigned int barrier = 0;
    unsigned int loaded = 0;
    unsigned int idx = 0;
    RETVAL result = 1;
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End() && Succeeded(result);
         ++idx)
    {
        CGen4LIRInstruction* in = *it;
        if (in == nullptr)
        {
            return 2;
        }
        const unsigned int kind = in->GetLIRInstructionType();
        const bool load = kind == GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE ||
                          kind == GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE ||
                          in->IsConstantBufferLoadInstruction();
        bool candidate = false;
        if (loaded < budget && !HasFlagOperands(*in) &&
            (load || kind == GEN4_LIR_INSTRUCTION_TYPE_CS_ALU2 || in->IsJoinInstruction()))
        {
            candidate = true;
            if (load)
            {
                for (unsigned int s = 0; s < in->GetNumRegSources(); ++s)
                {
                    loaded += in->GetSourceRegSize(s);
                }
            }
        }
        const bool moveUp = candidate || in->IsSplitInstruction();
        CIterator next = it;
        ++next;
        if (in->IsLabelInstruction() || in->IsPhiInstruction())
        {
            // Nothing moves above a label, nor in among the phis at the block's head.
            barrier = idx;
        }
        else if (moveUp)
        {
            unsigned int target = barrier;
            for (unsigned int j = 0; j < in->GetNumRawSources(); ++j)
            {
                const unsigned int p = PositionOf(positions, in->GetRawSource(j));
                target = p > target ? p : target;
            }
            if (idx > 0 && target < idx)
            {
                CIterator after = At(m_Instructions, target);
                ++after;
                if (!m_Instructions.Add(after, in))
                {
                    return 8;
                }
                m_Instructions.Remove(it);
                // The stretch from the target on moved down by one, the instruction first.
                CIterator walk = At(m_Instructions, target);
                for (unsigned int p = target; p <= idx && Succeeded(result); ++p, ++walk)
                {
                    result = Record(**walk, p, positions, reads);
                }
                it = next;
                continue;
            }
        }
        else if (kind == GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT)
        {
            result = SinkRenderTargetProducers(it, idx, barrier, positions, reads);
        }
        if (Succeeded(result))
        {
            result = Record(*in, idx, positions, reads);
        }
        it = next;
    }
    return result;
}

RETVAL CGen4LIRBasicBlock::SinkRenderTargetProducers(const CIterator& write, unsigned int idx,
                                                     unsigned int barrier,
                                                     CPositionArray& positions, CSet& reads)
{
    const CGen4LIRInstruction& in = **write;
    for (unsigned int s = in.GetNumRegSources(); s-- > 0;)
    {
        unsigned int p = 0;
        for (unsigned int k = 0; k < in.GetSourceRegSize(s); ++k)
        {
            const unsigned int q = PositionOf(positions, in.GetRegSource(s, k));
            p = q > p ? q : p;
        }
        // A producer above the last label stays there.
        if (idx == 0 || p >= idx - 1 || p < barrier)
        {
            continue;
        }
        CIterator producer = At(m_Instructions, p);
        CGen4LIRInstruction* d = *producer;
        if (d == nullptr)
        {
            return 2;
        }
        bool sinks = d->GetNumRegDestinations() != 0 && !HasFlagOperands(*d) &&
                     !d->IsJoinInstruction() && !d->IsSplitInstruction() &&
                     !d->IsSyncInstruction() && !d->IsLabelInstruction() && !d->IsPhiInstruction();
        for (unsigned int j = 0; j < d->GetNumRawDestinations() && sinks; ++j)
        {
            sinks = !reads.IsSet(d->GetRawDestination(j));
        }
        if (!sinks)
        {
            continue;
        }
        if (!m_Instructions.Add(write, d))
        {
            return 8;
        }
        m_Instructions.Remove(producer);
        // The positions and reads from the block's start up to the write.
        CIterator walk = m_Instructions.Begin();
        for (unsigned int q = 0; walk != write; ++q, ++walk)
        {
            const RETVAL result = Record(**walk, q, positions, reads);
            if (!Succeeded(result))
            {
                return result;
            }
        }
    }
    return 1;
}
} // namespace GHAL3D
