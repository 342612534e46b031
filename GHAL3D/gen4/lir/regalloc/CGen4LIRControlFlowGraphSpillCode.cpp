// CGen4LIRControlFlowGraphSpillCode.cpp: spill code for the live ranges a colouring attempt
// left without a colour. Every register of a spilled register live range gets a virtual
// scratch register of its own: the decomposer stores the registers after every definition and
// loads them into fresh live ranges before every use. A spilled flag gets a register live
// range instead: a flag-to-register move after every definition and a register-to-flag move
// into a fresh flag before every use. Each use is filled on its own, so the next colouring
// attempt sees short live ranges only. In a block that may run with channels off (inside an
// if or a loop, in a subroutine, or in scalar code) the hooks are told so: a whole-register
// store there would overwrite the channels another branch stored in the same slot, and a
// whole-register load the channels another branch left in the registers it takes.
#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"

namespace GHAL3D
{
namespace
{
bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// A flag move of the spill code (opcode 21 or 22) over the registers of one flag's register
// live range, appended to the list and put into the block before the position. The
// instruction is released when it cannot be appended; when the block cannot take it, it stays
// in the list (which owns it) and the result is 8, so no spill or fill is lost unnoticed.
RETVAL PlaceFlagMove(GEN4_COMMONIL_OPCODE opcode, unsigned int flag, unsigned int firstRegister,
                     const SGen4LIRInstructionFlags& flags, CGen4LIRBasicBlock& block,
                     CGen4LIRBasicBlock::CIterator& position, CGen4ShaderDecomposer* decomposer,
                     CGen4ShaderSymbolTable* symbols, CGen4LIRInstructionList* list)
{
    const unsigned int regSize = symbols->GetRegSize();
    CGen4CommonDataMovementInstruction* move = nullptr;
    const RETVAL created = CGen4CommonDataMovementInstruction::Create(
        block.GetPlatform(), opcode, decomposer->GetExecutionSize(), regSize, move);
    if (!Succeeded(created))
    {
        return created;
    }
    for (unsigned int k = 0; k < regSize; ++k)
    {
        if (opcode == GEN4_COMMONIL_OPCODE_FLAGTOREG)
        {
            move->SetRegDestination(0, k, firstRegister + k);
        }
        else
        {
            move->SetRegSource(0, k, firstRegister + k);
        }
    }
    if (opcode == GEN4_COMMONIL_OPCODE_FLAGTOREG)
    {
        move->SetFlagSource(0, flag);
    }
    else
    {
        move->SetFlagDestination(0, flag);
    }
    move->SetFlags(flags);
    const RETVAL appended = list->AddInstruction(move);
    if (!Succeeded(appended))
    {
        return appended;
    }
    if (!block.GetInstructionList().Add(position, move))
    {
        return 8;
    }
    return appended;
}
} // namespace

RETVAL CGen4LIRBasicBlock::InsertSpill(CGen4LIRInterferenceGraph* graph, const CSlotArray& slots,
                                       const CSlotArray& flagRegisters, CIterator& position,
                                       unsigned int r, unsigned int count,
                                       CGen4ShaderDecomposer* decomposer,
                                       CGen4ShaderSymbolTable* symbols,
                                       CGen4LIRInstructionList* list, bool mainFunction)
{
    if (count == 0)
    {
        return 1;
    }
    // The store takes the flags of the instruction it goes before; after a block's last
    // instruction there is none, and the defining instruction's flags are taken instead.
    CIterator defining = position;
    --defining;
    const SGen4LIRInstructionFlags flags =
        position != m_Instructions.End() ? (*position)->GetFlags() : (*defining)->GetFlags();
    if (graph->IsRegNode(r))
    {
        return decomposer->InsertRegSpill(flags, list, position, m_Instructions, r, count,
                                          slots.GetElement(r),
                                          MayRunWithChannelsOff(mainFunction));
    }
    if (graph->IsFlagNode(r))
    {
        return PlaceFlagMove(GEN4_COMMONIL_OPCODE_FLAGTOREG, r, flagRegisters.GetElement(r), flags,
                             *this, position, decomposer, symbols, list);
    }
    return 2;
}

RETVAL CGen4LIRBasicBlock::InsertFill(CGen4LIRInterferenceGraph* graph, const CSlotArray& slots,
                                      const CSlotArray& flagRegisters, CIterator& position,
                                      unsigned int r, unsigned int count,
                                      CGen4ShaderDecomposer* decomposer,
                                      CGen4ShaderSymbolTable* symbols,
                                      CGen4LIRInstructionList* list, bool mainFunction)
{
    if (count == 0)
    {
        return 1;
    }
    CGen4LIRInstruction* user = *position;
    if (graph->IsRegNode(r))
    {
        const unsigned int m = symbols->AllocateLiveRange();
        for (unsigned int k = 1; k < count; ++k)
        {
            symbols->AllocateLiveRange();
        }
        const RETVAL result =
            decomposer->InsertRegFill(user->GetFlags(), list, position, m_Instructions, m, count,
                                      slots.GetElement(r), !MayRunWithChannelsOff(mainFunction));
        if (!Succeeded(result))
        {
            return result;
        }
        for (unsigned int i = 0; i < user->GetNumRegSources(); ++i)
        {
            if (user->GetSourceRegSize(i) != 0 && user->GetRegSource(i, 0) == r)
            {
                for (unsigned int k = 0; k < user->GetSourceRegSize(i); ++k)
                {
                    user->SetRegSource(i, k, m + k);
                }
            }
        }
        return result;
    }
    if (graph->IsFlagNode(r))
    {
        const unsigned int f = symbols->AllocateLiveRange();
        const RETVAL result =
            PlaceFlagMove(GEN4_COMMONIL_OPCODE_REGTOFLAG, f, flagRegisters.GetElement(r),
                          user->GetFlags(), *this, position, decomposer, symbols, list);
        if (!Succeeded(result))
        {
            return result;
        }
        for (unsigned int i = 0; i < user->GetNumFlagSources(); ++i)
        {
            if (user->GetFlagSource(i) == r)
            {
                user->SetFlagSource(i, f);
            }
        }
        return result;
    }
    return 2;
}

RETVAL CGen4LIRBasicBlock::SpillCode(const CSlotArray& slots, const CSlotArray& flagRegisters,
                                     const CLiveSet& spilled, CGen4LIRInterferenceGraph* graph,
                                     CGen4ShaderDecomposer* decomposer,
                                     CGen4ShaderSymbolTable* symbols,
                                     CGen4LIRInstructionList* list, bool mainFunction)
{
    RETVAL result = 1;
    CIterator it = m_Instructions.End();
    --it;
    while (it != m_Instructions.End() && Succeeded(result))
    {
        // The previous instruction is taken before anything is inserted around this one, so
        // the walk never visits spill code.
        CIterator previous = it;
        --previous;
        CGen4LIRInstruction* in = *it;
        if (!in->IsNullInstruction(nullptr))
        {
            for (unsigned int d = 0; d < in->GetNumRegDestinations() && Succeeded(result); ++d)
            {
                const unsigned int s = in->GetDestinationRegSize(d);
                const unsigned int r = s != 0 ? in->GetRegDestination(d, 0) : 0;
                if (s != 0 && spilled.IsSet(r))
                {
                    CIterator after = it;
                    ++after;
                    result = InsertSpill(graph, slots, flagRegisters, after, r, s, decomposer,
                                         symbols, list, mainFunction);
                }
            }
            for (unsigned int d = 0; d < in->GetNumFlagDestinations() && Succeeded(result); ++d)
            {
                const unsigned int r = in->GetFlagDestination(d);
                if (spilled.IsSet(r))
                {
                    CIterator after = it;
                    ++after;
                    result = InsertSpill(graph, slots, flagRegisters, after, r, 1, decomposer,
                                         symbols, list, mainFunction);
                }
            }
            for (unsigned int i = 0; i < in->GetNumRegSources() && Succeeded(result); ++i)
            {
                const unsigned int s = in->GetSourceRegSize(i);
                const unsigned int r = s != 0 ? in->GetRegSource(i, 0) : 0;
                if (s != 0 && spilled.IsSet(r))
                {
                    result = InsertFill(graph, slots, flagRegisters, it, r, s, decomposer, symbols,
                                        list, mainFunction);
                }
            }
            for (unsigned int i = 0; i < in->GetNumFlagSources() && Succeeded(result); ++i)
            {
                const unsigned int r = in->GetFlagSource(i);
                if (spilled.IsSet(r))
                {
                    result = InsertFill(graph, slots, flagRegisters, it, r, 1, decomposer, symbols,
                                        list, mainFunction);
                }
            }
        }
        it = previous;
    }
    return result;
}

RETVAL CGen4LIRControlFlowGraph::SpillCode(const CGen4LIRBasicBlock::CSlotArray& slots,
                                           const CGen4LIRBasicBlock::CSlotArray& flagRegisters,
                                           const CGen4LIRBasicBlock::CLiveSet& spilled,
                                           CGen4LIRInterferenceGraph* graph,
                                           CGen4ShaderDecomposer* decomposer,
                                           CGen4ShaderSymbolTable* symbols,
                                           CGen4LIRInstructionList* list, bool mainFunction)
{
    RETVAL result = 1;
    for (unsigned int b = GetNumBasicBlocks(); b-- > 0 && Succeeded(result);)
    {
        CGen4LIRBasicBlock* block = GetBasicBlock(b);
        if (block != nullptr)
        {
            result = block->SpillCode(slots, flagRegisters, spilled, graph, decomposer, symbols,
                                      list, mainFunction);
        }
    }
    return result;
}

RETVAL CGen4KernelFunctionList::SpillCode(CGen4ShaderDecomposer* decomposer,
                                          CGen4ShaderSymbolTable* symbols,
                                          CGen4LIRInterferenceGraph* graph,
                                          const tSTD::CSparseSet<CAllocator>& spilled)
{
    if (decomposer == nullptr || symbols == nullptr || graph == nullptr)
    {
        return 2;
    }
    const unsigned int n = symbols->GetNumLiveRanges();
    if (n == 0 || spilled.GetCount() == 0)
    {
        return 1;
    }
    CGen4LIRBasicBlock::CSlotArray slots, flagRegisters;
    CGen4LIRBasicBlock::CSizeArray sizes;
    slots.CreateArray(n);
    flagRegisters.CreateArray(n);
    sizes.CreateArray(n);
    if (slots.GetSize() != n || flagRegisters.GetSize() != n || sizes.GetSize() != n)
    {
        return 8;
    }
    RETVAL result = graph->CalculateSizes(0, n, spilled, spilled, sizes);
    for (unsigned int i = 0; i < n && Succeeded(result);)
    {
        const unsigned int s = sizes.GetElement(i);
        if (s == 0)
        {
            ++i;
            continue;
        }
        if (graph->IsRegNode(i))
        {
            for (unsigned int t = 0; t < s && i + t < n; ++t)
            {
                slots.SetElement(i + t, symbols->AllocateVirtualScratchRegister());
            }
        }
        else if (graph->IsFlagNode(i))
        {
            for (unsigned int t = 0; t < s && i + t < n; ++t)
            {
                flagRegisters.SetElement(i + t, symbols->AllocateLiveRange());
                for (unsigned int k = 1; k < symbols->GetRegSize(); ++k)
                {
                    symbols->AllocateLiveRange();
                }
            }
        }
        else
        {
            result = 2;
        }
        i += s;
    }
    if (!Succeeded(result))
    {
        return result;
    }
    return ForEachFunction(
        [&](CGen4KernelFunction& function)
        {
            CGen4LIRControlFlowGraph* cfg = function.GetControlFlowGraph();
            return cfg == nullptr ? RETVAL(1)
                                  : cfg->SpillCode(slots, flagRegisters, spilled, graph,
                                                   decomposer, symbols,
                                                   function.GetInstructionList(),
                                                   function.IsMainFunction());
        });
}
} // namespace GHAL3D
