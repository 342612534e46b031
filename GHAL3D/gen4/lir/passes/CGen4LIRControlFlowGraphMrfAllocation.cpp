// CGen4LIRControlFlowGraphMrfAllocation.cpp: message-register allocation, on the SSA form after
// the optimisation passes. Every send (an instruction whose payload needs message-register
// units, GetNumMrfRegSources() not 0) gets the first unit of its payload from the shared EU
// register allocator; with write-through enabled, a value computed only to be sent is written
// by its producer straight into its payload unit, and the send no longer moves it.
//
// The blocks are walked in post-dominator-tree pre-order from the exit, each from its last
// instruction to its first, so a send is met before the producers of its payload. Placing a
// send binds every payload register that may be written through to its unit; a producer met
// later with all its destinations bound (and none live out of the block) writes them into the
// units. Anything that reads a bound register in between (a value that must stay in a general
// register), or writes it only in part, drops the binding. Placement is local to a block:
// every block starts with only the reserved units in use, and ends with every binding dropped.
//
// Reserved units: 0 to R-1, R = 3u while spilling may still insert spill and fill messages
// (their payload sits at unit u), else u. A payload that does not fit between u and the total
// T is an error (2): placing it at u as if it fitted would run past the last message register.
// The layouts bound their slot tables: a render-target write's stencil-and-alpha slot carries
// saturate false, an extended-math send whose interleaved operands run past the four-entry
// offset table and a URB write without a data source are errors (2).
//
// Cost: per instruction O(operands); a placement scans at most T units forward and T^2 for the
// wrap-around search (T is at most a few dozen); dropping every binding walks the register
// numbers, which happens at most once per send.
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4MrfAllocationState.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSALUInstruction.h"
#include "G4HDL/S3DHardwareCapabilities.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
namespace
{
typedef SGen4MrfAllocationState CState;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

unsigned int AlignUp(unsigned int value, unsigned int alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

// ----- the function list and the graph -----

RETVAL CGen4KernelFunctionList::AllocateMrfRegisters(
    bool writeThrough, bool spillAllowed, bool spilled, CGen4EURegisterAllocator* allocator,
    unsigned int registerCount, unsigned int executionSize,
    const G4HDL::S3DKernelHardwareCapabilities& caps)
{
    return ForEachFunction(
        [&](CGen4KernelFunction& function)
        {
            CGen4LIRControlFlowGraph* graph = function.GetControlFlowGraph();
            return graph == nullptr
                       ? RETVAL(1)
                       : graph->AllocateMrfRegisters(writeThrough, spillAllowed, spilled, allocator,
                                                     registerCount, executionSize, caps);
        });
}

RETVAL CGen4LIRControlFlowGraph::AllocateMrfRegisters(
    bool writeThrough, bool spillAllowed, bool spilled, CGen4EURegisterAllocator* allocator,
    unsigned int registerCount, unsigned int executionSize,
    const G4HDL::S3DKernelHardwareCapabilities& caps)
{
    if (allocator == nullptr)
    {
        return 2;
    }
    CState state;
    state.unitsPerRegister = executionSize == 4 ? 2 : 1;
    state.totalUnits = caps.GetWord(4) * state.unitsPerRegister;
    allocator->SetNextMRFRegister(state.unitsPerRegister);
    if (!state.Create(state.totalUnits, registerCount))
    {
        return 8;
    }
    if (m_pExit == nullptr)
    {
        return 1;
    }
    // Pre-order over the post-dominator tree, children from the last index to the first.
    tSTD::CStack<CGen4LIRBasicBlock*, CAllocator> pending;
    if (!pending.Push(m_pExit))
    {
        return 8;
    }
    RETVAL result = 1;
    while (!pending.IsEmpty())
    {
        CGen4LIRBasicBlock* block = pending.Top();
        pending.Pop();
        result = block->AllocateMrfRegisters(writeThrough, spillAllowed, spilled, allocator,
                                             registerCount, state);
        if (!Succeeded(result))
        {
            break;
        }
        for (unsigned int i = 0; i < block->GetNumReverseDominatorTreeBlocks(); ++i)
        {
            CGen4LIRBasicBlock* child = block->GetReverseDominatorTreeBlock(i);
            if (child != nullptr && !pending.Push(child))
            {
                return 8;
            }
        }
    }
    return result;
}

// ----- bindings -----

void CGen4LIRBasicBlock::ClearAllocatedMrfRegister(unsigned int reg, CState& state)
{
    if (!state.bound.IsSet(reg))
    {
        return;
    }
    const unsigned int unit = state.units.GetElement(reg);
    if (unit < state.inUse.GetSize())
    {
        state.inUse.UnSet(unit);
    }
    ++state.freeBudget;
    state.bound.UnSet(reg);
}

void CGen4LIRBasicBlock::ClearAllocatedMrfRegisterAndInstruction(unsigned int reg, CState& state)
{
    if (!state.bound.IsSet(reg))
    {
        return;
    }
    const unsigned int slot = state.slots.GetElement(reg);
    CGen4LIRInstruction* send = state.sends.GetElement(reg);
    if (slot < 64 && send != nullptr)
    {
        send->SetUseMrfAsRawSource(slot, false);
    }
    ClearAllocatedMrfRegister(reg, state);
}

// Every pending binding dropped, registers in increasing order. The bound set is read a word
// at a time, so that a block pays for the words of the set and the bindings it holds, not for
// a test of every register number.
static void DropMrfBindings(CGen4LIRBasicBlock& block, CState& state)
{
    const uint32_t* words = state.bound.GetWords();
    for (unsigned int w = 0; w < state.bound.GetWordCount(); ++w)
    {
        // A copy: dropping a binding clears its bit in the set's own word.
        for (uint32_t bits = words[w]; bits != 0; bits &= bits - 1)
        {
            const unsigned int r = w * 32 + static_cast<unsigned int>(__builtin_ctz(bits));
            block.ClearAllocatedMrfRegisterAndInstruction(r, state);
        }
    }
}

// Every pending binding dropped (registers in increasing order), the budget K, the allocator's
// next unit R, and only the reserved units in use.
static void ResetMrfBindings(CGen4LIRBasicBlock& block, CState& state,
                             CGen4EURegisterAllocator* allocator)
{
    DropMrfBindings(block, state);
    state.freeBudget = state.capacity;
    allocator->SetNextMRFRegister(state.reserved);
    state.inUse.Clear();
    for (unsigned int u = 0; u < state.reserved && u < state.totalUnits; ++u)
    {
        state.inUse.Set(u);
    }
}

// ----- the block -----

// The first unit of a payload of n units, or 2 when it cannot fit at all.
RETVAL CGen4LIRBasicBlock::PlaceMrfPayload(unsigned int n, CState& s,
                                           CGen4EURegisterAllocator* allocator, unsigned int& first,
                                           bool& permitted)
{
    const unsigned int u = s.unitsPerRegister, T = s.totalUnits, R = s.reserved;
    if (n > s.capacity)
    {
        if (n > T - u || T < u)
        {
            return 2; // it would run past the last message register
        }
        first = u; // into the units reserved for spill messages, which it still fits
        ResetMrfBindings(*this, s, allocator);
        permitted = false;
        return 1;
    }
    if (s.freeBudget < n)
    {
        ResetMrfBindings(*this, s, allocator);
    }
    auto allocate = [&]()
    {
        first = allocator->AllocateMRFRegisters(n);
        const unsigned int next = allocator->GetMRFRegisterCount();
        if (next >= T || next < R)
        {
            allocator->SetNextMRFRegister(R);
        }
    };
    // Forward from the allocator's next unit.
    unsigned int start = AlignUp(allocator->GetMRFRegisterCount(), u);
    if (start >= T)
    {
        start = R;
    }
    allocator->SetNextMRFRegister(start);
    unsigned int run = 0;
    for (unsigned int unit = start; unit < T; ++unit)
    {
        if (s.inUse.IsSet(unit))
        {
            start = AlignUp(unit + 1, u);
            if (start >= T)
            {
                break;
            }
            allocator->SetNextMRFRegister(start);
            unit = start - 1;
            run = 0;
            continue;
        }
        if (++run == n)
        {
            allocate();
            return 1;
        }
    }
    // Wrap around: from the lowest free unit.
    unsigned int from = 0;
    while (true)
    {
        while (from < T && s.inUse.IsSet(from))
        {
            ++from;
        }
        start = AlignUp(from, u);
        unsigned int free = 0;
        while (start + free < T && !s.inUse.IsSet(start + free))
        {
            ++free;
        }
        if (free >= n)
        {
            first = start;
            allocator->SetNextMRFRegister(start + n >= T ? R : start + n);
            return 1;
        }
        if (start >= s.capacity || start >= T)
        {
            ResetMrfBindings(*this, s, allocator);
            allocate();
            return 1;
        }
        from = start + 1;
    }
}

RETVAL CGen4LIRBasicBlock::AllocateMrfRegisters(bool writeThrough, bool spillAllowed, bool spilled,
                                                CGen4EURegisterAllocator* allocator,
                                                unsigned int registerCount, CState& s)
{
    (void)registerCount; // the state's sets are sized to it
    const unsigned int u = s.unitsPerRegister, T = s.totalUnits;
    s.reserved = spillAllowed && !spilled ? 3 * u : u;
    s.capacity = T > s.reserved ? T - s.reserved : 0;
    s.freeBudget = s.capacity;
    allocator->SetMinMRFRegister(s.reserved);
    allocator->SetNextMRFRegister(s.reserved);
    s.inUse.Clear();
    for (unsigned int unit = 0; unit < s.reserved && unit < T; ++unit)
    {
        s.inUse.Set(unit);
    }

    RETVAL result = 1;
    tSTD::CBitSet<CAllocator> excluded;
    if (!excluded.Create(T))
    {
        result = 8;
    }
    for (CIterator it = m_Instructions.End(); Succeeded(result) && it != m_Instructions.Begin();)
    {
        --it;
        CGen4LIRInstruction& in = **it;
        // Whether the instruction, as a send, may take values written through.
        bool permitted = MrfWriteThroughPermitted(in, writeThrough, result);
        // A send: its layout and its first unit.
        const unsigned int n = in.GetNumMrfRegSources();
        SGen4MrfLayout layout;
        bool placed = false;
        unsigned int first = 0;
        if (n != 0 && Succeeded(result) && in.GetSendPayloadFirstRegIndex() == 0)
        {
            result = MrfLayoutSend(in, n, s, layout, permitted);
            if (Succeeded(result))
            {
                result = PlaceMrfPayload(n, s, allocator, first, permitted);
            }
            if (Succeeded(result))
            {
                in.SetMrfRegDestination(0, first);
                placed = true;
            }
            else
            {
                layout = SGen4MrfLayout();
            }
        }
        // Its payload registers bound to their units, where they may be written through.
        if (placed)
        {
            excluded.Clear();
            for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
            {
                if (MrfIsFlagSourceSlot(in, k))
                {
                    continue;
                }
                const unsigned int r = in.GetRawSource(k);
                ClearAllocatedMrfRegisterAndInstruction(r, s);
                if (s.readLater.IsSet(r))
                {
                    excluded.Set(k);
                }
            }
            if (permitted)
            {
                for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
                {
                    for (unsigned int m = k + 1; m < in.GetNumRawSources(); ++m)
                    {
                        if (!MrfIsFlagSourceSlot(in, k) && !MrfIsFlagSourceSlot(in, m) &&
                            in.GetRawSource(k) == in.GetRawSource(m))
                        {
                            excluded.Set(k);
                            excluded.Set(m);
                        }
                    }
                }
                s.freeBudget = s.freeBudget > layout.data ? s.freeBudget - layout.data : 0;
                for (unsigned int k = 0; k < layout.length && k < in.GetNumRawSources(); ++k)
                {
                    if (MrfIsFlagSourceSlot(in, k) || excluded.IsSet(k))
                    {
                        continue;
                    }
                    const unsigned int unit = first + layout.header + s.slotOffsets.GetElement(k);
                    const unsigned int r = in.GetRawSource(k);
                    if (unit >= T || r >= s.bound.GetSize())
                    {
                        continue; // outside the message registers, or no register number
                    }
                    s.inUse.Set(unit);
                    s.units.SetElement(r, unit);
                    s.slots.SetElement(r, k);
                    s.sends.SetElement(r, &in);
                    s.saturates.SetElement(r, s.slotSaturate.GetElement(k));
                    s.bound.Set(r);
                }
            }
        }
        // Any other instruction: a producer whose destinations are all bound writes them
        // into their units.
        if (n == 0 && !in.IsCopyInstruction() && !in.IsJoinInstruction() &&
            !in.IsSplitInstruction() && !in.IsSyncInstruction() && !in.IsPhiInstruction() &&
            !in.IsPredicateInstruction() && !in.IsWriteMaskPredicateInstruction() &&
            !in.IsFlowControlInstruction() && !in.IsIndexedInputLookupTableInstruction() &&
            in.GetNumFlagDestinations() == 0)
        {
            if (in.GetUseMrfAsDestination())
            {
                // Units the instruction already writes are free above it (units outside the
                // message registers were never marked).
                for (unsigned int i = 0; i < (in.GetExecutionSize() == 16 ? 2u : 1u); ++i)
                {
                    if (in.GetRawMrfRegDestination(i) < T)
                    {
                        s.inUse.UnSet(in.GetRawMrfRegDestination(i));
                    }
                }
            }
            else
            {
                const auto* pixel = dynamic_cast<const CGen4PSALUInstruction*>(&in);
                bool candidate = in.GetNumRawDestinations() != 0 && !in.IsGen6MathInst() &&
                                 !(in.GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_PS_ALU &&
                                   pixel != nullptr && pixel->GetOpcode() == 109);
                for (unsigned int d = 0; d < in.GetNumRawDestinations(); ++d)
                {
                    if (MrfIsFlagDestinationSlot(in, d))
                    {
                        continue;
                    }
                    const unsigned int r = in.GetRawDestination(d);
                    if (GetRegLiveOutSet().IsSet(r) || !s.bound.IsSet(r))
                    {
                        candidate = false;
                    }
                    else if (!candidate)
                    {
                        ClearAllocatedMrfRegister(r, s);
                    }
                    else
                    {
                        const CGen4LIRInstruction* send = s.sends.GetElement(r);
                        if (send != nullptr &&
                            send->GetLIRInstructionType() ==
                                GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT &&
                            s.saturates.GetElement(r))
                        {
                            if (auto* alu = dynamic_cast<CGen4CSALUInstruction*>(&in))
                            {
                                alu->SetDestinationSaturate(0, true);
                            }
                            else
                            {
                                candidate = false;
                            }
                        }
                    }
                }
                if (candidate)
                {
                    in.SetUseMrfAsDestination(true);
                    for (unsigned int d = 0; d < in.GetNumRawDestinations(); ++d)
                    {
                        const unsigned int r = in.GetRawDestination(d);
                        if (MrfIsFlagDestinationSlot(in, d) || !s.bound.IsSet(r))
                        {
                            continue;
                        }
                        if (d < 3)
                        {
                            in.SetMrfRegDestination(d, s.units.GetElement(r));
                        }
                        s.sends.GetElement(r)->SetUseMrfAsRawSource(s.slots.GetElement(r), true);
                    }
                }
                else
                {
                    in.SetUseMrfAsDestination(false);
                }
                for (unsigned int d = 0; d < in.GetNumRawDestinations(); ++d)
                {
                    if (!MrfIsFlagDestinationSlot(in, d))
                    {
                        ClearAllocatedMrfRegister(in.GetRawDestination(d), s);
                    }
                }
                for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
                {
                    if (!MrfIsFlagSourceSlot(in, k))
                    {
                        ClearAllocatedMrfRegisterAndInstruction(in.GetRawSource(k), s);
                    }
                }
            }
        }
        // Every instruction: predicated and message writes, and readers, drop bindings.
        if (in.IsPredicateInstruction() || in.IsWriteMaskPredicateInstruction() || placed)
        {
            for (unsigned int d = 0; d < in.GetNumRawDestinations(); ++d)
            {
                if (!MrfIsFlagDestinationSlot(in, d))
                {
                    ClearAllocatedMrfRegisterAndInstruction(in.GetRawDestination(d), s);
                }
            }
        }
        if (layout.data == 0)
        {
            for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
            {
                if (!MrfIsFlagSourceSlot(in, k))
                {
                    ClearAllocatedMrfRegisterAndInstruction(in.GetRawSource(k), s);
                }
            }
            for (unsigned int d = 0; d < in.GetNumRawDestinations(); ++d)
            {
                if (!MrfIsFlagDestinationSlot(in, d))
                {
                    ClearAllocatedMrfRegister(in.GetRawDestination(d), s);
                }
            }
        }
        for (unsigned int d = 0; d < in.GetNumRawDestinations(); ++d)
        {
            if (!MrfIsFlagDestinationSlot(in, d))
            {
                s.readLater.UnSet(in.GetRawDestination(d));
            }
        }
        for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
        {
            if (!MrfIsFlagSourceSlot(in, k))
            {
                s.readLater.Set(in.GetRawSource(k));
            }
        }
    }

    // End of the block: the bindings left come from other blocks.
    DropMrfBindings(*this, s);
    if (writeThrough && Succeeded(result))
    {
        for (CIterator it = m_Instructions.End(); it != m_Instructions.Begin();)
        {
            --it;
            CGen4LIRInstruction& in = **it;
            if (in.GetUseMrfAsDestination())
            {
                for (unsigned int d = in.GetNumRawDestinations(); d-- > 0;)
                {
                    in.RemoveRawDestination(d);
                }
            }
            for (unsigned int k = in.GetNumRawSources() < 64 ? in.GetNumRawSources() : 64; k-- > 0;)
            {
                if (in.GetUseMrfAsRawSource(k))
                {
                    in.RemoveRawSource(k);
                }
            }
        }
    }
    s.inUse.Clear();
    s.readLater.Clear();
    s.freeBudget = s.capacity;
    allocator->SetMinMRFRegister(u);
    return result;
}
} // namespace GHAL3D
