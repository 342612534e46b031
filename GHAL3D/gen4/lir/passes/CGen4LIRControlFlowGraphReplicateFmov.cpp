// CGen4LIRControlFlowGraphReplicateFmov.cpp: two passes that fold register moves into the
// instructions around them by rewriting operands only; the moves they fold lose their readers
// and leave with the next dead-instruction removal.
//
// Replicate folding: a reader of a replicate's destination (one component broadcast, or one
// vector repeated) reads the replicate's source as a replicated operand instead, so the
// broadcast happens in the reader's operand region. The replicates of every function are
// found before any reader is rewritten, so a reader in another function of the list is
// rewritten too. Two linear walks with direct-indexed tables.
//
// Float-move folding: when the result of a channel-serial instruction is read only by
// saturating float moves, the instruction saturates itself and the moves' readers read it
// directly. The gather walks every block from the exit over the post-dominator tree (so that
// a move seen is one of the last readers of its register) and the rewrite walks the dominator
// tree from the entry (so that a fold is seen before the readers it redirects). Readers that
// are not such moves are collected over the whole graph first: the gather's own "read later"
// marks are cleared by a register's definition and never see the readers of the blocks the
// walk reaches after that definition (the branches of an if, after the block before it), so on
// their own they could let a move in one branch saturate a value another path reads
// unsaturated. Two linear walks plus one over the graph.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CRegisterTable CRegisterTable;
typedef CGen4LIRBasicBlock::CInstructionTable CInstructionTable;
typedef CGen4LIRBasicBlock::CSet CSet;
typedef CGen4LIRBasicBlock::CIterator CIterator;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

bool IsSet(const CSet& set, unsigned int r)
{
    return r < set.GetSize() && set.IsSet(r);
}

// Whether the instruction is a float move that only saturates its source: channel-serial,
// opcode 6, unpredicated, with neither modifier on its source and the saturate modifier on
// its destination, writing no message register.
bool IsFmovCandidate(const CGen4LIRInstruction& in)
{
    if (in.IsPredicateInstruction() ||
        in.GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_CS_ALU)
    {
        return false;
    }
    const CGen4CSALUInstruction& move = static_cast<const CGen4CSALUInstruction&>(in);
    return move.GetOpcode() == GEN4_CSIL_OPCODE_FMOV && !move.GetSourceAbsolute(0) &&
           !move.GetSourceNegate(0) && move.GetDestinationSaturate(0) &&
           in.GetNumRawMrfRegDestinations() == 0;
}

// Whether the instruction may take a float move's saturation: channel-serial, unpredicated,
// not itself a float move.
bool CanAbsorbFmov(const CGen4LIRInstruction& in)
{
    return !in.IsPredicateInstruction() &&
           in.GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_CS_ALU &&
           static_cast<const CGen4CSALUInstruction&>(in).GetOpcode() != GEN4_CSIL_OPCODE_FMOV;
}

// The registers read by instructions that are not candidate moves, and the old values that
// candidate moves keep in their predicate sources: 1, or 8 when the set cannot grow.
RETVAL CollectOtherReaders(const CGen4LIRBasicBlock& block, CSet& readers)
{
    CIterator end = const_cast<CGen4LIRBasicBlock&>(block).GetInstructionList().End();
    for (CIterator it = const_cast<CGen4LIRBasicBlock&>(block).GetInstructionList().Begin();
         it != end; ++it)
    {
        const CGen4LIRInstruction& in = **it;
        if (IsFmovCandidate(in))
        {
            for (unsigned int j = 0; j < in.GetNumPredicateRegSources(); ++j)
            {
                for (unsigned int k = 0; k < in.GetPredicateSourceRegSize(j); ++k)
                {
                    if (!readers.Set(in.GetPredicateRegSource(j, k)))
                    {
                        return 8;
                    }
                }
            }
            continue;
        }
        for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
        {
            if (!in.GetRawSourceIsFlagReg(k) && !readers.Set(in.GetRawSource(k)))
            {
                return 8;
            }
        }
    }
    return 1;
}
} // namespace

// ----- replicate folding -----

RETVAL CGen4KernelFunctionList::OptimizeReplicateInstructions(unsigned int valueCount)
{
    CRegisterTable source(valueCount);
    CRegisterTable component(valueCount);
    CSet componentSet(valueCount);
    CSet vectorSet(valueCount);
    if (source.GetSize() != valueCount || component.GetSize() != valueCount ||
        componentSet.GetSize() != valueCount || vectorSet.GetSize() != valueCount)
    {
        return 8;
    }
    RETVAL result = ForEachFunction(
        [&](CGen4KernelFunction& function)
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            return graph != nullptr ? graph->FindReplicateInstructions(source, component,
                                                                       componentSet, vectorSet)
                                    : RETVAL(1);
        });
    if (Succeeded(result))
    {
        result = ForEachFunction(
            [&](CGen4KernelFunction& function)
            {
                CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
                return graph != nullptr ? graph->RemapReplicateInstructions(source, component,
                                                                            componentSet, vectorSet)
                                        : RETVAL(1);
            });
    }
    return result;
}

RETVAL CGen4LIRControlFlowGraph::FindReplicateInstructions(CRegisterTable& source,
                                                           CRegisterTable& component,
                                                           CSet& componentSet, CSet& vectorSet)
{
    return ForEachBlock(
        [&](CGen4LIRBasicBlock& block)
        { return block.FindReplicateInstructions(source, component, componentSet, vectorSet); });
}

RETVAL CGen4LIRControlFlowGraph::RemapReplicateInstructions(const CRegisterTable& source,
                                                            const CRegisterTable& component,
                                                            const CSet& componentSet,
                                                            const CSet& vectorSet)
{
    return ForEachBlock(
        [&](CGen4LIRBasicBlock& block)
        { return block.RemapReplicateInstructions(source, component, componentSet, vectorSet); });
}

RETVAL CGen4LIRBasicBlock::FindReplicateInstructions(CRegisterTable& source,
                                                     CRegisterTable& component, CSet& componentSet,
                                                     CSet& vectorSet)
{
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        const CGen4LIRInstruction& in = **it;
        const bool scalar = in.IsReplicateComponentInstruction();
        if ((!scalar && !in.IsReplicateVectorInstruction()) || in.GetNumRawSources() == 0)
        {
            continue;
        }
        const unsigned int s = in.GetRawSource(0);
        const unsigned int c = in.GetSourceComponent(0);
        for (unsigned int i = 0; i < in.GetNumRawDestinations(); ++i)
        {
            const unsigned int r = in.GetRawDestination(i);
            // The register is marked only once both of its entries hold.
            if (source.SetElement(r, s) && component.SetElement(r, c))
            {
                (scalar ? componentSet : vectorSet).Set(r);
            }
        }
    }
    return 1;
}

RETVAL CGen4LIRBasicBlock::RemapReplicateInstructions(const CRegisterTable& source,
                                                      const CRegisterTable& component,
                                                      const CSet& componentSet,
                                                      const CSet& vectorSet)
{
    RETVAL result = 1;
    for (CIterator it = m_Instructions.Begin(); Succeeded(result) && it != m_Instructions.End();
         ++it)
    {
        CGen4LIRInstruction& in = **it;
        if (in.IsReplicateComponentInstruction() || in.IsReplicateVectorInstruction() ||
            in.IsCopyInstruction() || in.IsSplitInstruction() || in.IsJoinInstruction() ||
            in.IsSyncInstruction() || in.IsNopInstruction() || in.IsPhiInstruction() ||
            in.IsIndexedInputLookupTableInstruction() || in.IsLoadIndirectInstruction())
        {
            continue;
        }
        bool readsMessageRegisters = false;
        for (unsigned int k = 0; k < in.GetNumMrfRegSources() && !readsMessageRegisters; ++k)
        {
            readsMessageRegisters = in.GetUseMrfAsRawSource(k);
        }
        if (readsMessageRegisters)
        {
            continue;
        }
        const unsigned int sources = in.GetNumRegSources() - in.GetNumPredicateRegSources();
        for (unsigned int s = 0; s < sources && Succeeded(result); ++s)
        {
            if (in.GetSourceRegSize(s) == 0 || !in.SupportsReplicateSource())
            {
                continue;
            }
            const unsigned int r = in.GetRegSource(s, 0);
            const unsigned int from = source.GetElement(r);
            const unsigned int c = component.GetElement(r);
            if (IsSet(componentSet, r))
            {
                result = in.ConvertSourceToReplicateScalar(s, from, c);
            }
            if (Succeeded(result) && IsSet(vectorSet, r))
            {
                result = in.ConvertSourceToReplicateVector(s, from, c);
            }
        }
    }
    return result;
}

// ----- float-move folding -----

RETVAL CGen4KernelFunctionList::OptimizeFmov(unsigned int valueCount)
{
    return ForEachFunction(
        [valueCount](CGen4KernelFunction& function)
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            return graph != nullptr ? graph->OptimizeFmov(valueCount, function.GetInstructionList())
                                    : RETVAL(1);
        });
}

RETVAL CGen4LIRControlFlowGraph::OptimizeFmov(unsigned int valueCount,
                                              CGen4LIRInstructionList* list)
{
    CInstructionTable fmovs(valueCount);
    CSet readLater(valueCount);
    CSet readElsewhere(valueCount);
    if (fmovs.GetSize() != valueCount || readLater.GetSize() != valueCount ||
        readElsewhere.GetSize() != valueCount)
    {
        return 8;
    }
    RETVAL result = 1;
    for (unsigned int b = 0; Succeeded(result) && b < GetNumBasicBlocks(); ++b)
    {
        const CGen4LIRBasicBlock* block = GetBasicBlock(b);
        result = block != nullptr ? CollectOtherReaders(*block, readElsewhere) : RETVAL(1);
    }
    auto none = [](CGen4LIRBasicBlock*) -> RETVAL { return 1; };
    if (Succeeded(result))
    {
        result = WalkTree(
            m_pExit, true,
            [&](CGen4LIRBasicBlock* block)
            { return block->GatherFmov(list, fmovs, readLater, readElsewhere); },
            none);
    }
    if (Succeeded(result))
    {
        result = WalkTree(
            m_pEntry, false,
            [&](CGen4LIRBasicBlock* block) { return block->OptimizeFmov(list, fmovs); }, none);
    }
    return result;
}

RETVAL CGen4LIRBasicBlock::GatherFmov(CGen4LIRInstructionList*, CInstructionTable& fmovs,
                                      CSet& readLater, const CSet& readElsewhere)
{
    for (CIterator it = m_Instructions.End(); it != m_Instructions.Begin();)
    {
        --it;
        CGen4LIRInstruction* in = *it;
        const bool candidate = IsFmovCandidate(*in);
        for (unsigned int k = in->GetNumRawSources(); k-- > 0;)
        {
            if (in->GetRawSourceIsFlagReg(k))
            {
                continue;
            }
            const unsigned int r = in->GetRawSource(k);
            if (!candidate)
            {
                fmovs.SetElement(r, nullptr);
            }
            else if (!IsSet(readLater, r))
            {
                // A failed write leaves the register without a move to absorb it.
                fmovs.SetElement(r, IsSet(readElsewhere, r) ? nullptr : in);
            }
        }
        for (unsigned int k = 0; k < in->GetNumRawDestinations(); ++k)
        {
            if (!in->GetRawDestinationIsFlagReg(k))
            {
                readLater.UnSet(in->GetRawDestination(k));
            }
        }
        for (unsigned int k = 0; k < in->GetNumRawSources(); ++k)
        {
            // A register the set cannot hold counts as read by something else already.
            if (!in->GetRawSourceIsFlagReg(k) && !readLater.Set(in->GetRawSource(k)))
            {
                fmovs.SetElement(in->GetRawSource(k), nullptr);
            }
        }
    }
    return 1;
}

RETVAL CGen4LIRBasicBlock::OptimizeFmov(CGen4LIRInstructionList*, CInstructionTable& fmovs)
{
    for (CIterator it = m_Instructions.Begin(); it != m_Instructions.End(); ++it)
    {
        CGen4LIRInstruction* in = *it;
        if (CanAbsorbFmov(*in))
        {
            bool absorbed = true;
            for (unsigned int d = 0; d < in->GetNumRegDestinations() && absorbed; ++d)
            {
                for (unsigned int k = 0; k < in->GetDestinationRegSize(d) && absorbed; ++k)
                {
                    absorbed = fmovs.GetElement(in->GetRegDestination(d, k)) != nullptr;
                }
            }
            for (unsigned int d = absorbed ? in->GetNumRegDestinations() : 0; d-- > 0;)
            {
                for (unsigned int k = in->GetDestinationRegSize(d); k-- > 0;)
                {
                    const unsigned int r = in->GetRegDestination(d, k);
                    CGen4LIRInstruction* move = fmovs.GetElement(r);
                    if (move == nullptr || move->GetDestinationRegSize(0) == 0)
                    {
                        continue;
                    }
                    const unsigned int last = move->GetDestinationRegSize(0) - 1;
                    const unsigned int t = move->GetRegDestination(0, k < last ? k : last);
                    fmovs.SetElement(t, move);
                    fmovs.SetElement(r, nullptr);
                    static_cast<CGen4CSALUInstruction*>(in)->SetDestinationSaturate(0, true);
                }
            }
        }
        for (unsigned int s = in->GetNumRegSources(); s-- > 0;)
        {
            for (unsigned int k = in->GetSourceRegSize(s); k-- > 0;)
            {
                const unsigned int r = in->GetRegSource(s, k);
                const CGen4LIRInstruction* move = fmovs.GetElement(r);
                if (move == nullptr)
                {
                    continue;
                }
                for (unsigned int m = move->GetDestinationRegSize(0); m-- > 0;)
                {
                    if (move->GetRegDestination(0, m) == r)
                    {
                        if (m < move->GetSourceRegSize(0))
                        {
                            in->SetRegSource(s, k, move->GetRegSource(0, m));
                        }
                        break;
                    }
                }
            }
        }
    }
    return 1;
}
} // namespace GHAL3D
