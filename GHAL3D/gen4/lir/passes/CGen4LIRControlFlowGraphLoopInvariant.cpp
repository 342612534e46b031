// CGen4LIRControlFlowGraphLoopInvariant.cpp: loop-invariant code motion on the SSA form.
//
// Loops are the structured LOOP ... ENDLOOP pairs; walking the blocks from the last to the
// first pairs every LOOP block with the nearest unpaired ENDLOOP block after it, so that an
// inner loop is found before the loop enclosing it. A loop's body blocks are the blocks of its
// depth that a walk of the dominator tree from the loop's head reaches (nested loops are
// walked through, not collected), in an order in which every definition comes before its
// uses. An instruction is invariant when it reads only values defined outside the loop or by
// instructions already found invariant; it is hoisted to just before the LOOP instruction with
// new destination values, and a COPYREG at its old place copies them to the registers it
// wrote, so nothing else changes. Every hoisted value is live through the whole loop, so the
// motion stops at a limit of register pressure: the highest pressure of the loops raised to a
// multiple of the register granule, at most the GRF budget. An instruction hoisted out of an
// inner loop lands in the inner loop's header, a body block of the enclosing loop, which may
// hoist it again without a second copy.
//
// Instructions are known by their ids (1 to the mapping table's instruction count); the sets
// indexed by id grow for the ids of the copies made on the way. Cost: per loop, its body's
// instructions times their sources, plus the walk of its header for the LOOP instruction.
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/passes/LoopElement.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
namespace
{
typedef CGen4LIRBasicBlock::CIterator CIterator;
typedef CGen4LIRBasicBlock::CSet CSet;
typedef tSTD::CArray<LoopElement*, CAllocator> CLoopArray;
typedef tSTD::CStack<CGen4LIRBasicBlock*, CAllocator> CBlockStack;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

bool IsDataMovement(const CGen4LIRInstruction& in, unsigned int first, unsigned int last)
{
    if (in.GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT)
    {
        return false;
    }
    const unsigned int opcode =
        static_cast<const CGen4CommonDataMovementInstruction&>(in).GetOpcode();
    return opcode >= first && opcode <= last;
}

bool IsScratchWrite(const CGen4LIRInstruction& in)
{
    return IsDataMovement(in, GEN4_COMMONIL_OPCODE_WRITESCATTEREDSCRATCHREG,
                          GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I);
}

bool IsScratchRead(const CGen4LIRInstruction& in)
{
    return IsDataMovement(in, GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I,
                          GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG) ||
           IsDataMovement(in, GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_I,
                          GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_I);
}

bool IsLoopStart(const CGen4LIRInstruction& in)
{
    return in.GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_COMMON_FLOW_CONTROL &&
           static_cast<const CGen4CommonFlowControlInstruction&>(in).GetOpcode() ==
               GEN4_COMMONIL_OPCODE_LOOP;
}

// Whether the instruction can never move out of a loop, whatever it reads. An instruction
// without a register destination (or never numbered) computes nothing a copy could stand in
// for.
bool NeverInvariant(const CGen4LIRInstruction& in, bool writesScratch)
{
    return in.GetId() == 0 || in.GetNumRegDestinations() == 0 || in.IsPredicateInstruction() ||
           in.GetFlags().GetPartialPrecisionEnable() || in.IsLabelInstruction() ||
           in.IsCopyInstruction() || in.IsOutputInstruction() || in.IsFlowControlInstruction() ||
           in.IsPhiInstruction() || in.IsFunctionCallInstruction() ||
           in.GetNumFlagDestinations() != 0 || in.IsMoveImmediateInstruction() ||
           (writesScratch && IsScratchRead(in));
}

void ReleaseLoops(CLoopArray& loops)
{
    for (unsigned int i = 0; i < loops.GetSize(); ++i)
    {
        LoopElement* loop = loops.GetElement(i);
        LoopElement::Delete(loop);
        loops.SetElement(i, nullptr);
    }
}

bool Contains(LoopElement::CBlockList& blocks, const CGen4LIRBasicBlock* block)
{
    for (LoopElement::CBlockList::CIterator it = blocks.Begin(); it != blocks.End(); ++it)
    {
        if (*it == block)
        {
            return true;
        }
    }
    return false;
}

// The loop of the LOOP block B, paired with the end block on top of the stack: its header,
// depth and body blocks. 1; 2 without an end block or a body block; 10 without memory.
RETVAL DiscoverLoop(CGen4LIRBasicBlock* b, CBlockStack& ends, CSet& seen, LoopElement*& out)
{
    out = nullptr;
    seen.Clear();
    LoopElement* loop = nullptr;
    RETVAL result = LoopElement::Create(loop);
    if (!Succeeded(result))
    {
        return result;
    }
    if (ends.IsEmpty())
    {
        LoopElement::Delete(loop);
        return 2;
    }
    CGen4LIRBasicBlock* e = ends.Pop();
    loop->m_pHeader = b;
    loop->m_Depth = e->GetLoopDepth();
    const unsigned int d = loop->m_Depth;
    CGen4LIRBasicBlock* c = nullptr;
    for (unsigned int j = 0; j < b->GetNumDominatorTreeBlocks() && c == nullptr; ++j)
    {
        CGen4LIRBasicBlock* child = b->GetDominatorTreeBlock(j);
        c = child != nullptr && child->GetLoopDepth() == d ? child : nullptr;
    }
    if (c == nullptr)
    {
        LoopElement::Delete(loop);
        return 2;
    }
    CBlockStack walk;
    if (!loop->m_pBlocks->Add(loop->m_pBlocks->End(), c) || !walk.Push(c))
    {
        LoopElement::Delete(loop);
        return 10;
    }
    while (Succeeded(result) && !walk.IsEmpty())
    {
        CGen4LIRBasicBlock* x = walk.Pop();
        if (x->GetLoopDepth() == d && !Contains(*loop->m_pBlocks, x) &&
            !loop->m_pBlocks->Add(loop->m_pBlocks->End(), x))
        {
            result = 10;
        }
        if (!seen.Set(x->GetId()))
        {
            result = 10;
        }
        for (unsigned int j = 0; x != e && j < x->GetNumDominatorTreeBlocks() && Succeeded(result);
             ++j)
        {
            CGen4LIRBasicBlock* y = x->GetDominatorTreeBlock(j);
            if (y != nullptr && y->GetLoopDepth() >= d && !seen.IsSet(y->GetId()) &&
                !walk.Push(y))
            {
                result = 10;
            }
        }
    }
    if (!Succeeded(result))
    {
        LoopElement::Delete(loop);
        return result;
    }
    out = loop;
    return 1;
}

// One entry of the motion's stack: an instruction with its block and node.
struct SPending
{
    CGen4LIRInstruction* instruction;
    CGen4LIRBasicBlock* block;
    CIterator position;
};

// The block and node of the definition of value r, as the mapping table records them.
bool DefinitionPlace(const CGen4SSAMappingTable& ssa, unsigned int r, SPending& place)
{
    const CGen4SSAMappingTable::CDefMapping* mapping = ssa.GetDefMapping();
    const SRegInstMapping* record = mapping != nullptr ? mapping->GetElement(r) : nullptr;
    if (record == nullptr || record->m_pInstruction == nullptr || record->m_pBlock == nullptr)
    {
        return false;
    }
    place.instruction = record->m_pInstruction;
    place.block = record->m_pBlock;
    place.position = record->m_Position;
    return true;
}
} // namespace

// ----- the list and the graph -----

RETVAL CGen4KernelFunctionList::LoopInvariantCodeMotion(CGen4ShaderSymbolTable* symbols,
                                                        CGen4SSAMappingTable* ssa,
                                                        unsigned int granule,
                                                        unsigned int budget)
{
    return ForEachFunction(
        [=](CGen4KernelFunction& function)
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            return graph != nullptr
                       ? graph->LoopInvariantCodeMotion(function.GetInstructionList(), symbols,
                                                        ssa, granule, budget)
                       : RETVAL(1);
        });
}

unsigned int CGen4LIRControlFlowGraph::LoopPressureLimit(unsigned int maxPressure,
                                                         unsigned int granule,
                                                         unsigned int budget)
{
    const unsigned int limit = ((maxPressure - 1) / granule + 1) * granule;
    return limit > budget ? budget : limit;
}

RETVAL CGen4LIRControlFlowGraph::LoopInvariantCodeMotion(CGen4LIRInstructionList* list,
                                                         CGen4ShaderSymbolTable* symbols,
                                                         CGen4SSAMappingTable* ssa,
                                                         unsigned int granule,
                                                         unsigned int budget)
{
    if (granule == 0 || list == nullptr || symbols == nullptr || ssa == nullptr)
    {
        return 2;
    }
    // 1. The working containers.
    const unsigned int instructions = ssa->GetNumInstructions();
    const unsigned int values = symbols->GetNumValues();
    CSet invariant(instructions);
    CSet moved(instructions);
    CSet copies(instructions);
    CRegisterMap newRegister(values);
    tSTD::CArray<unsigned int, CAllocator> pressures(1);
    CSet seen(GetNumBasicBlocks());
    CLoopArray loops;
    CBlockStack ends;
    if (invariant.GetSize() != instructions || moved.GetSize() != instructions ||
        copies.GetSize() != instructions || newRegister.GetSize() != values ||
        pressures.GetSize() != 1 || seen.GetSize() != GetNumBasicBlocks())
    {
        return 10;
    }

    // 2. Loop discovery, from the last block to the first.
    RETVAL result = 1;
    for (unsigned int i = GetNumBasicBlocks(); i-- > 0 && Succeeded(result);)
    {
        CGen4LIRBasicBlock* b = GetBasicBlock(i);
        if (b == nullptr || b->GetNumInstructions() == 0)
        {
            continue;
        }
        if (b->HasEndLoopInstruction())
        {
            result = ends.Push(b) ? RETVAL(1) : RETVAL(10);
        }
        else if (b->HasLoopInstruction())
        {
            LoopElement* loop = nullptr;
            result = DiscoverLoop(b, ends, seen, loop);
            if (Succeeded(result) && !loops.SetElement(loops.GetSize(), loop))
            {
                LoopElement::Delete(loop);
                result = 10;
            }
        }
    }

    // 3. The pressure of every loop, and 4. the limit.
    unsigned int highest = 0;
    for (unsigned int i = 0; i < loops.GetSize() && Succeeded(result); ++i)
    {
        const unsigned int p = ComputeMaxRegisterUse(loops.GetElement(i)->m_pBlocks, symbols,
                                                     result);
        if (Succeeded(result) && !pressures.SetElement(i, p))
        {
            result = 10;
        }
        highest = p > highest ? p : highest;
    }
    const unsigned int limit = LoopPressureLimit(highest, granule, budget);

    // 5. The loops, inner loops first.
    for (unsigned int i = 0; i < loops.GetSize() && Succeeded(result); ++i)
    {
        LoopElement* loop = loops.GetElement(i);
        // a. A nested loop that writes scratch marks the loops enclosing it.
        for (unsigned int j = i; j-- > 0 && loops.GetElement(j)->m_Depth > loop->m_Depth &&
                                 loop->m_WritesScratch == 0;)
        {
            loop->m_WritesScratch = loops.GetElement(j)->m_WritesScratch;
        }
        // b. A loop at the limit, or around a loop that writes scratch, is left alone.
        const unsigned int p = pressures.GetElement(i);
        if (p >= limit || loop->m_WritesScratch != 0)
        {
            continue;
        }
        // c. Does the loop itself write scratch?
        for (LoopElement::CBlockList::CIterator b = loop->m_pBlocks->Begin();
             b != loop->m_pBlocks->End() && loop->m_WritesScratch == 0; ++b)
        {
            CGen4LIRBasicBlock::CInstructionList& body = (*b)->GetInstructionList();
            for (CIterator it = body.Begin(); it != body.End(); ++it)
            {
                if (*it != nullptr && IsScratchWrite(**it))
                {
                    loop->m_WritesScratch = 1;
                    break;
                }
            }
        }
        // d. Classification, and e. motion.
        bool found = false;
        result = FindLoopInvariantCode(loop, invariant, found, symbols, ssa);
        if (Succeeded(result) && found)
        {
            unsigned int pressure = p;
            result = MoveLoopInvariantCode(loop, copies, moved, newRegister, invariant, limit,
                                           pressure, list, symbols, ssa);
        }
        // f.
        invariant.Clear();
    }

    // 6.
    ReleaseLoops(loops);
    return result;
}

unsigned int CGen4LIRControlFlowGraph::ComputeMaxRegisterUse(CLoopBlockList* blocks,
                                                             CGen4ShaderSymbolTable* /*symbols*/,
                                                             RETVAL& result)
{
    unsigned int highest = 0;
    CSet live;
    for (CLoopBlockList::CIterator b = blocks->Begin(); b != blocks->End(); ++b)
    {
        CGen4LIRBasicBlock& block = **b;
        if (!live.Copy(block.GetRegLiveOutSet()))
        {
            result = 10;
            return highest;
        }
        unsigned int count = 0;
        for (unsigned int r = 0; r < live.GetSize(); ++r)
        {
            count += live.IsSet(r) ? 1 : 0;
        }
        unsigned int most = count;
        CGen4LIRBasicBlock::CInstructionList& instructions = block.GetInstructionList();
        for (CIterator it = instructions.End(); it != instructions.Begin();)
        {
            --it;
            const CGen4LIRInstruction& in = **it;
            if (in.IsPhiInstruction())
            {
                ++count;
            }
            else
            {
                for (unsigned int k = 0; k < in.GetNumRawDestinations(); ++k)
                {
                    const unsigned int r = in.GetRawDestination(k);
                    if (live.IsSet(r))
                    {
                        live.UnSet(r);
                        --count;
                    }
                }
                for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
                {
                    const unsigned int r = in.GetRawSource(k);
                    if (!live.IsSet(r))
                    {
                        if (!live.Set(r))
                        {
                            result = 10;
                            return highest;
                        }
                        ++count;
                    }
                }
            }
            most = count > most ? count : most;
        }
        highest = most > highest ? most : highest;
    }
    return highest;
}

RETVAL CGen4LIRControlFlowGraph::ComputeLoopInvariant(CSet& invariant, CSet& visited,
                                                      bool writesScratch,
                                                      CGen4LIRInstruction* inst,
                                                      unsigned int depth, bool& isInvariant,
                                                      CGen4ShaderSymbolTable* symbols,
                                                      CGen4SSAMappingTable* ssa)
{
    isInvariant = true;
    const unsigned int id = inst->GetId();
    if (NeverInvariant(*inst, writesScratch))
    {
        isInvariant = false;
        return id == 0 || visited.Set(id) ? RETVAL(1) : RETVAL(10);
    }
    bool missing = false;
    for (unsigned int k = 0; k < inst->GetNumRawSources() && isInvariant; ++k)
    {
        const unsigned int r = inst->GetRawSource(k);
        CGen4LIRInstruction* d = ssa->GetRegDefInstMapping(r);
        if (d == nullptr)
        {
            // A payload register is written before the kernel starts.
            missing = missing || r >= symbols->GetNumPayloadGRFRegisters();
            continue;
        }
        const CGen4LIRBasicBlock* block = ssa->GetBasicBlock(r);
        if (block != nullptr && block->GetLoopDepth() < depth)
        {
            continue; // defined outside the loop
        }
        if (visited.IsSet(d->GetId()))
        {
            isInvariant = invariant.IsSet(d->GetId());
            continue;
        }
        // Not classified for this loop: a phi of the loop, or a value of a nested loop (or of
        // a block the mapping places nowhere). Either changes from one iteration to the next.
        if (d->IsPhiInstruction() && d->GetId() != 0 && !visited.Set(d->GetId()))
        {
            return 10;
        }
        isInvariant = false;
    }
    if (missing)
    {
        isInvariant = false;
        return 2;
    }
    if (isInvariant && !invariant.Set(id))
    {
        return 10;
    }
    return visited.Set(id) ? RETVAL(1) : RETVAL(10);
}

RETVAL CGen4LIRControlFlowGraph::FindLoopInvariantCode(LoopElement* loop, CSet& invariant,
                                                       bool& found,
                                                       CGen4ShaderSymbolTable* symbols,
                                                       CGen4SSAMappingTable* ssa)
{
    found = false;
    const unsigned int instructions = ssa->GetNumInstructions();
    CSet visited(instructions);
    if (visited.GetSize() != instructions)
    {
        return 10;
    }
    RETVAL result = 1;
    for (LoopElement::CBlockList::CIterator b = loop->m_pBlocks->Begin();
         b != loop->m_pBlocks->End() && Succeeded(result); ++b)
    {
        CGen4LIRBasicBlock::CInstructionList& body = (*b)->GetInstructionList();
        for (CIterator it = body.Begin(); it != body.End() && Succeeded(result); ++it)
        {
            CGen4LIRInstruction* in = *it;
            if (in == nullptr || (in->GetId() != 0 && visited.IsSet(in->GetId())))
            {
                continue;
            }
            bool isInvariant = false;
            result = ComputeLoopInvariant(invariant, visited, loop->m_WritesScratch != 0, in,
                                          (*b)->GetLoopDepth(), isInvariant, symbols, ssa);
            found = found || (Succeeded(result) && isInvariant);
        }
    }
    return result;
}

RETVAL CGen4LIRControlFlowGraph::MoveLoopInvariantCode(LoopElement* loop, CSet& copies,
                                                       CSet& moved, CRegisterMap& newRegister,
                                                       CSet& invariant, unsigned int limit,
                                                       unsigned int& pressure,
                                                       CGen4LIRInstructionList* list,
                                                       CGen4ShaderSymbolTable* symbols,
                                                       CGen4SSAMappingTable* ssa)
{
    const unsigned int instructions = ssa->GetNumInstructions();
    CSet done(instructions);
    if (done.GetSize() != instructions)
    {
        return 10;
    }
    CGen4LIRBasicBlock* header = loop->m_pHeader;
    CGen4LIRBasicBlock::CInstructionList& head = header->GetInstructionList();
    CIterator loopPosition = head.End();
    for (CIterator it = head.End(); it != head.Begin();)
    {
        --it;
        if (*it != nullptr && IsLoopStart(**it))
        {
            loopPosition = it;
            break;
        }
    }
    if (loopPosition == head.End())
    {
        return 2;
    }
    RETVAL result = 1;
    for (LoopElement::CBlockList::CIterator b = loop->m_pBlocks->Begin();
         b != loop->m_pBlocks->End() && Succeeded(result); ++b)
    {
        result = (*b)->MoveLoopInvariantCode(header, loopPosition, done, copies, moved,
                                             newRegister, invariant, limit, pressure, list,
                                             symbols, ssa);
    }
    return result;
}

// ----- the body blocks -----

RETVAL CGen4LIRBasicBlock::MoveLoopInvariantCode(
    CGen4LIRBasicBlock* header, CIterator& loopPosition, CSet& done, CSet& copies, CSet& moved,
    CRegisterTable& newRegister, CSet& invariant, unsigned int limit, unsigned int& pressure,
    CGen4LIRInstructionList* list, CGen4ShaderSymbolTable* symbols, CGen4SSAMappingTable* ssa)
{
    RETVAL result = 1;
    CIterator cursor = m_Instructions.Begin();
    while (Succeeded(result) && cursor != m_Instructions.End())
    {
        const CGen4LIRInstruction* in = *cursor;
        const unsigned int id = in != nullptr ? in->GetId() : 0;
        if (pressure < limit && id != 0 && invariant.IsSet(id) && !done.IsSet(id))
        {
            result = MoveLoopInvariant(cursor, header, loopPosition, done, copies, moved,
                                       newRegister, invariant, limit, pressure, list, symbols,
                                       ssa);
        }
        else
        {
            ++cursor;
        }
    }
    return result;
}

RETVAL CGen4LIRBasicBlock::MoveLoopInvariant(
    CIterator& cursor, CGen4LIRBasicBlock* header, CIterator& loopPosition, CSet& done,
    CSet& copies, CSet& moved, CRegisterTable& newRegister, CSet& invariant, unsigned int limit,
    unsigned int& pressure, CGen4LIRInstructionList* list, CGen4ShaderSymbolTable* symbols,
    CGen4SSAMappingTable* ssa)
{
    const unsigned int payload = symbols->GetNumPayloadGRFRegisters();
    // The cursor goes on to what follows the instruction at it, whatever becomes of it.
    CIterator next = cursor;
    ++next;
    tSTD::CStack<SPending, CAllocator> stack;
    if (!stack.Push(SPending{*cursor, this, cursor}))
    {
        cursor = next;
        return 8;
    }
    RETVAL result = 1;
    while (Succeeded(result) && !stack.IsEmpty())
    {
        const SPending top = stack.Top();
        CGen4LIRInstruction* t = top.instruction;
        // 1. Operands: an invariant definition not yet hoisted goes first; a rejected one
        // rejects t.
        bool waits = false;
        bool rejected = false;
        for (unsigned int k = 0; k < t->GetNumRawSources() && !rejected; ++k)
        {
            const unsigned int r = t->GetRawSource(k);
            if (r < payload)
            {
                continue;
            }
            CGen4LIRInstruction* d = ssa->GetRegDefInstMapping(r);
            if (d == nullptr)
            {
                result = 2;
                continue;
            }
            const unsigned int id = d->GetId();
            if (copies.IsSet(id) || !invariant.IsSet(id))
            {
                continue;
            }
            if (done.IsSet(id))
            {
                rejected = true;
                continue;
            }
            SPending place;
            if (!DefinitionPlace(*ssa, r, place) || place.instruction != d)
            {
                rejected = true; // nowhere to take it from
                continue;
            }
            if (!stack.Push(place))
            {
                result = 8;
            }
            waits = true;
        }
        if (!Succeeded(result))
        {
            break;
        }
        if (rejected)
        {
            if (!done.Set(t->GetId()))
            {
                result = 10;
            }
            stack.Pop();
            continue;
        }
        // 2.
        if (waits)
        {
            continue;
        }
        // 3. t is ready.
        CGen4LIRBasicBlock* from = top.block;
        const CIterator old = top.position;
        bool linked = false;
        if (moved.IsSet(t->GetId()))
        {
            // Hoisted out of an inner loop before: it moves on alone.
            if (!header->GetInstructionList().Add(loopPosition, t))
            {
                result = 8;
                break;
            }
            linked = true;
            CIterator at = loopPosition;
            --at;
            for (unsigned int d = 0; d < t->GetNumRegDestinations() && Succeeded(result); ++d)
            {
                for (unsigned int k = 0; k < t->GetDestinationRegSize(d) && Succeeded(result);
                     ++k)
                {
                    result = ssa->SetRegDefInstMapping(t->GetRegDestination(d, k), t, at, header);
                }
            }
        }
        else
        {
            unsigned int cost = 0;
            for (unsigned int d = 0; d < t->GetNumRegDestinations(); ++d)
            {
                cost += t->GetDestinationRegSize(d);
            }
            if (pressure + cost > limit)
            {
                if (!done.Set(t->GetId()))
                {
                    result = 10;
                }
                stack.Pop();
                continue;
            }
            if (!header->GetInstructionList().Add(loopPosition, t))
            {
                result = 8;
                break;
            }
            linked = true;
            CIterator at = loopPosition;
            --at;
            const bool noMask = t->GetFlags().GetNoMask();
            CIterator after = old;
            for (unsigned int d = 0; d < t->GetNumRegDestinations() && Succeeded(result); ++d)
            {
                const unsigned int size = t->GetDestinationRegSize(d);
                CGen4CommonDataMovementInstruction* copy = nullptr;
                result = CGen4CommonDataMovementInstruction::Create(
                    from->GetPlatform(), GEN4_COMMONIL_OPCODE_COPYREG, t->GetExecutionSize(),
                    size, copy);
                if (!Succeeded(result))
                {
                    break;
                }
                for (unsigned int k = 0; k < size && Succeeded(result); ++k)
                {
                    const unsigned int former = t->GetRegDestination(d, k);
                    const unsigned int n = symbols->AllocateValue();
                    copy->SetRegSource(0, k, n);
                    copy->SetRegDestination(0, k, former);
                    t->SetRegDestination(d, k, n);
                    result = ssa->SetRegDefInstMapping(n, t, at, header);
                    if (Succeeded(result) && !newRegister.SetElement(former, n))
                    {
                        result = 10;
                    }
                }
                SGen4LIRInstructionFlags flags = t->GetFlags();
                if (!t->GetFlags().GetNoCMask())
                {
                    flags.SetNoMask(false);
                }
                copy->SetFlags(flags);
                if (!Succeeded(result))
                {
                    CGen4LIRInstruction::Delete(copy);
                    break;
                }
                // The list releases the copy when it cannot take it.
                result = list->AddInstruction(copy);
                if (!Succeeded(result))
                {
                    break;
                }
                CIterator following = after;
                ++following;
                if (!from->m_Instructions.Add(following, copy))
                {
                    result = 8;
                    break;
                }
                ++after;
                for (unsigned int k = 0; k < size && Succeeded(result); ++k)
                {
                    result = ssa->SetRegDefInstMapping(copy->GetRegDestination(0, k), copy, after,
                                                       from);
                }
                if (Succeeded(result) && !copies.Set(copy->GetId()))
                {
                    result = 10;
                }
            }
            if (Succeeded(result))
            {
                if (!noMask)
                {
                    t->GetFlags().SetNoCMask(false);
                }
                pressure += cost;
            }
        }
        if (!Succeeded(result))
        {
            // The move stops here; an instruction already in the header leaves the body.
            if (linked)
            {
                from->m_Instructions.Remove(old);
            }
            break;
        }
        // Sources hoisted before t read the new values directly.
        for (unsigned int k = 0; k < t->GetNumRawSources(); ++k)
        {
            const unsigned int r = t->GetRawSource(k);
            const CGen4LIRInstruction* d = r >= payload ? ssa->GetRegDefInstMapping(r) : nullptr;
            if (d != nullptr && copies.IsSet(d->GetId()))
            {
                t->SetRawSource(k, newRegister.GetElement(r));
            }
        }
        from->m_Instructions.Remove(old);
        stack.Pop();
        if (!moved.Set(t->GetId()) || !invariant.UnSet(t->GetId()) || !done.Set(t->GetId()))
        {
            result = 10;
        }
    }
    cursor = next;
    return result;
}
} // namespace GHAL3D
