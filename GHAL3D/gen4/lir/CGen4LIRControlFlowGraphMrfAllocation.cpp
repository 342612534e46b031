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
#include <initializer_list>

#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/lir/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/SGen4MrfAllocationState.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSWriteRTInstruction.h"
#include "G4HDL/S3DHardwareCapabilities.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
namespace
{
typedef SGen4MrfAllocationState CState;

constexpr unsigned int kNoLayout = 0xFFFFFFFFu;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

unsigned int AlignUp(unsigned int value, unsigned int alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

bool IsOneOf(unsigned int value, std::initializer_list<unsigned int> values)
{
    for (unsigned int v : values)
    {
        if (v == value)
        {
            return true;
        }
    }
    return false;
}

// Whether raw source slot k starts a flag source (flag sources are never bound).
bool IsFlagSourceSlot(const CGen4LIRInstruction& in, unsigned int k)
{
    for (unsigned int i = 0; i < in.GetNumFlagSources(); ++i)
    {
        if (in.GetSourceOffset(i) == k)
        {
            return true;
        }
    }
    return false;
}

bool IsFlagDestinationSlot(const CGen4LIRInstruction& in, unsigned int k)
{
    for (unsigned int i = 0; i < in.GetNumFlagDestinations(); ++i)
    {
        if (in.GetDestinationOffset(i) == k)
        {
            return true;
        }
    }
    return false;
}

// The extended-math sends of the two ALU families.
bool IsCSMath(const CGen4LIRInstruction& in)
{
    const CGen4CSALUInstruction* alu = dynamic_cast<const CGen4CSALUInstruction*>(&in);
    return alu != nullptr && !in.IsGen6MathInst() &&
           IsOneOf(alu->GetOpcode(), {7, 8, 10, 11, 16, 17, 20, 61, 65, 66, 67, 68});
}

bool IsCPMath(const CGen4LIRInstruction& in)
{
    const CGen4CPALUInstruction* alu = dynamic_cast<const CGen4CPALUInstruction*>(&in);
    return alu != nullptr && !in.IsGen6MathInst() &&
           IsOneOf(alu->GetOpcode(), {8, 9, 11, 12, 19, 20, 21, 55, 62, 63, 64, 65, 67});
}

// The send's payload layout: the slot offsets and saturate flags written, the layout length L,
// the header H and the data count DC, and whether write-through stays permitted.
struct SLayout
{
    unsigned int length = 0;
    unsigned int header = 0;
    unsigned int data = 0;
};

void SetSlot(CState& s, unsigned int k, unsigned int offset, bool saturate, SLayout& layout)
{
    s.slotOffsets.SetElement(k, offset);
    s.slotSaturate.SetElement(k, saturate);
    if (k + 1 > layout.length)
    {
        layout.length = k + 1;
    }
}

// The render-target write: prefix slots, colour channels (half r of channel c at p + c + 4r),
// then the depths after a gap d when there is no colour.
void LayoutRenderTargetWrite(const CGen4PSWriteRTInstruction& rt, CState& s, SLayout& layout)
{
    const unsigned int base = rt.GetNumRegSources() != 0 ? rt.GetSourceRegOffset(0) : 0;
    unsigned int j = 0, o = 0, d = 0;
    if (rt.HasDestinationStencilAntialiasAlpha())
    {
        SetSlot(s, base, 0, false, layout); // the stencil and alpha slot is never saturated
        j = o = 1;
    }
    const unsigned int channels = rt.GetNumImmSources() < 4 ? 4 - rt.GetNumImmSources() : 0;
    const bool colorSaturate = rt.GetColorSaturate();
    if (!rt.HasColor())
    {
        d = rt.GetExecutionSize() == 8 ? 4 : 8;
    }
    else if (rt.IsClearPrimitive())
    {
        for (unsigned int r = 0; o < rt.GetNumRegSources() && r < rt.GetSourceRegSize(o); ++r, ++j)
        {
            SetSlot(s, base + j, j, colorSaturate, layout);
        }
        ++o;
    }
    else if (rt.DualSourceBlending())
    {
        for (unsigned int c = 0; c < 2 * channels; ++c, ++o, ++j)
        {
            SetSlot(s, base + j, j, colorSaturate, layout);
        }
    }
    else
    {
        for (unsigned int c = 0; c < channels && o < rt.GetNumRegSources(); ++c, ++o)
        {
            const unsigned int size = rt.GetSourceRegSize(o);
            if (size < 2)
            {
                SetSlot(s, base + j, j, colorSaturate, layout);
                ++j;
                continue;
            }
            for (unsigned int r = 0; r < size; ++r, ++j)
            {
                SetSlot(s, base + j, j - c + 3 * r, colorSaturate, layout);
            }
        }
    }
    const bool depths[2] = {rt.HasSourceDepth(), rt.HasDestinationDepth()};
    const bool depthSaturate[2] = {rt.GetDepthSaturate(), false};
    for (unsigned int i = 0; i < 2; ++i)
    {
        if (!depths[i] || o >= rt.GetNumRegSources())
        {
            continue;
        }
        for (unsigned int r = 0; r < rt.GetSourceRegSize(o); ++r, ++j)
        {
            SetSlot(s, base + j, j + d, depthSaturate[i], layout);
        }
        ++o;
    }
}

// The channel-serial sample's offset rule at laid-out slot j: false for an opcode in no row.
bool UpdateSampleOffset(unsigned int opcode, bool eight, unsigned int j, unsigned int& c)
{
    if (IsOneOf(opcode, {100, 110, 115, 118, 129, 133, 136}))
    {
        c += eight ? (j >= 1 ? 1 : 0) + (j == 1 ? 4 : 0) : (j == 2 ? 4 : 0);
    }
    else if (IsOneOf(opcode, {101, 111, 116, 119, 130, 134}))
    {
        c += eight ? (j >= 1 ? 1 : 0) + (j == 2 ? 2 : 0) : (j == 4 ? 2 : 0);
    }
    else if (IsOneOf(opcode, {102, 112, 117, 120, 131, 135, 137, 138, 139}))
    {
        c += eight && j >= 1 ? 1 : 0;
    }
    else if (IsOneOf(opcode, {107, 108, 109, 113, 114, 125, 126, 127, 128, 132}) ||
             (opcode >= 140 && opcode <= 157))
    {
    }
    else if (opcode == 121 || opcode == 123)
    {
        c = j == 1 ? 2 : c;
    }
    else if (opcode == 122 || opcode == 124)
    {
        c = j == 2 ? 1 : c;
    }
    else
    {
        return false;
    }
    return true;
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

// Every pending binding dropped (registers in increasing order), the budget K, the allocator's
// next unit R, and only the reserved units in use.
static void ResetMrfBindings(CGen4LIRBasicBlock& block, CState& state,
                             CGen4EURegisterAllocator* allocator)
{
    for (unsigned int r = 0; r < state.bound.GetSize(); ++r)
    {
        if (state.bound.IsSet(r))
        {
            block.ClearAllocatedMrfRegisterAndInstruction(r, state);
        }
    }
    state.freeBudget = state.capacity;
    allocator->SetNextMRFRegister(state.reserved);
    state.inUse.Clear();
    for (unsigned int u = 0; u < state.reserved && u < state.totalUnits; ++u)
    {
        state.inUse.Set(u);
    }
}

// ----- the block -----

namespace
{
// Step A: whether write-through is permitted for the instruction; result 2 for a channel
// parallel sample of an unknown opcode.
bool WriteThroughPermitted(const CGen4LIRInstruction& in, bool enabled, RETVAL& result)
{
    bool permitted = enabled;
    for (unsigned int i = 0; i < in.GetNumRegSources(); ++i)
    {
        if (in.GetReplicateSourceScalar(i) || in.GetReplicateSourceVector(i) ||
            (in.GetRegSourceSwizzle(i).m_value & 0xFF) != 0xE4)
        {
            permitted = false;
        }
    }
    switch (in.GetLIRInstructionType())
    {
    case GEN4_LIR_INSTRUCTION_TYPE_CS_ALU:
        if (IsCSMath(in))
        {
            const CGen4CSALUInstruction& alu = static_cast<const CGen4CSALUInstruction&>(in);
            for (unsigned int i = 0; i < in.GetNumRegSources(); ++i)
            {
                if (alu.GetSourceNegate(i) || alu.GetSourceAbsolute(i))
                {
                    permitted = false;
                }
            }
        }
        else
        {
            permitted = false;
        }
        break;
    case GEN4_LIR_INSTRUCTION_TYPE_CP_ALU:
        permitted = false;
        break;
    case GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE:
        if (const auto* sample = dynamic_cast<const CGen4CPSampleInstruction*>(&in))
        {
            const unsigned int op = sample->GetOpcode();
            if (sample->GetAddressNegate() || sample->GetAddressAbsolute())
            {
                permitted = false;
            }
            if ((op >= 97 && op <= 102) || op == 113 || op == 114)
            {
                permitted = false;
            }
            else if (!((op >= 92 && op <= 96) || (op >= 103 && op <= 112)))
            {
                result = 2;
            }
        }
        else
        {
            result = 2; // a sample of no known opcode
        }
        break;
    case GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE:
        if (const auto* sample = dynamic_cast<const CGen4CSSampleInstruction*>(&in))
        {
            if (sample->GetAddressNegate() || sample->GetAddressAbsolute())
            {
                permitted = false;
            }
        }
        break;
    default:
        break;
    }
    return permitted;
}

// Step B: the layout of a send by its kind; 2 for a layout the send does not fit.
RETVAL LayoutSend(const CGen4LIRInstruction& in, unsigned int n, CState& s, SLayout& layout,
                  bool& permitted)
{
    const unsigned int u = s.unitsPerRegister;
    switch (in.GetLIRInstructionType())
    {
    case GEN4_LIR_INSTRUCTION_TYPE_VS_WRITE_URB:
    case GEN4_LIR_INSTRUCTION_TYPE_GS_URB:
    {
        // Every source but the last non-predicate one; a write without a data source has no
        // payload to lay out.
        const unsigned int sources = in.GetNumRegSources() - in.GetNumPredicateRegSources();
        if (in.GetNumRegSources() < in.GetNumPredicateRegSources() || sources == 0)
        {
            return 2;
        }
        for (unsigned int i = 0; i + 1 < sources; ++i)
        {
            for (unsigned int r = 0; r < in.GetSourceRegSize(i); ++r)
            {
                const unsigned int k = in.GetSourceRegOffset(i) + r;
                SetSlot(s, k, k, false, layout);
            }
        }
        layout.header = u;
        layout.data = n > u ? n - u : 0;
        return 1;
    }
    case GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE:
    {
        const auto* sample = dynamic_cast<const CGen4CPSampleInstruction*>(&in);
        const unsigned int sources = sample != nullptr && sample->GetOpcode() == 96 ? 3 : 1;
        unsigned int a = 0;
        for (unsigned int i = 0; i < sources && i < in.GetNumRegSources(); ++i)
        {
            const unsigned int size = in.GetSourceRegSize(i);
            for (unsigned int r = 0; r < size; ++r)
            {
                const unsigned int k = in.GetSourceRegOffset(i) + r;
                SetSlot(s, k, k + a, false, layout);
                if (u == 2 && size == 1)
                {
                    ++a;
                }
            }
        }
        layout.header = u;
        layout.data = n > u ? n - u : 0;
        if (in.IsGen6SampleInst())
        {
            permitted = false;
        }
        return 1;
    }
    case GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT:
        if (const auto* rt = dynamic_cast<const CGen4PSWriteRTInstruction*>(&in))
        {
            LayoutRenderTargetWrite(*rt, s, layout);
        }
        layout.header = in.IsHeaderRequired() ? 2 : 0;
        layout.data = n > layout.header ? n - layout.header : 0;
        return 1;
    case GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE:
    {
        const auto* sample = dynamic_cast<const CGen4CSSampleInstruction*>(&in);
        const unsigned int opcode =
            sample != nullptr ? static_cast<unsigned int>(sample->GetOpcode()) : 0u;
        const bool eight = in.GetExecutionSize() == 8;
        unsigned int c = 0;
        if (opcode < 100 || opcode > 157)
        {
            return 2;
        }
        for (unsigned int j = 0; j + 1 < in.GetNumRawSources(); ++j)
        {
            if (IsFlagSourceSlot(in, j))
            {
                continue;
            }
            if (!UpdateSampleOffset(opcode, eight, j, c))
            {
                return 2;
            }
            SetSlot(s, j, j + c, false, layout);
        }
        if (!UpdateSampleOffset(opcode, eight, kNoLayout, c))
        {
            return 2; // an opcode in no row, even without slots to lay out
        }
        layout.header = 1;
        layout.data = n > 1 ? n - 1 : 0;
        return 1;
    }
    case GEN4_LIR_INSTRUCTION_TYPE_CS_ALU:
    case GEN4_LIR_INSTRUCTION_TYPE_CP_ALU:
    {
        const bool serial = in.GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_CS_ALU;
        if (!(serial ? IsCSMath(in) : IsCPMath(in)))
        {
            permitted = false;
            return 1;
        }
        const bool interleaved =
            serial && IsOneOf(static_cast<const CGen4CSALUInstruction&>(in).GetOpcode(),
                              {61, 65, 66, 67, 68});
        static const unsigned int kInterleave[4] = {0, 2, 1, 3};
        unsigned int running = 0;
        const unsigned int sources = in.GetNumRegSources() - in.GetNumPredicateRegSources();
        for (unsigned int i = 0; i < sources && i < in.GetNumRegSources(); ++i)
        {
            const unsigned int size = in.GetSourceRegSize(i);
            for (unsigned int r = 0; r < size; ++r, ++running)
            {
                const unsigned int k = in.GetSourceRegOffset(i) + r;
                if (interleaved && size > 1)
                {
                    if (running >= 4)
                    {
                        return 2; // beyond the interleaving table
                    }
                    SetSlot(s, k, kInterleave[running], false, layout);
                }
                else
                {
                    SetSlot(s, k, k, false, layout);
                }
            }
        }
        layout.data = n;
        if (!serial)
        {
            permitted = false;
        }
        return 1;
    }
    default:
        permitted = false;
        return 1;
    }
}
} // namespace

// Step C: the first unit of a payload of n units, or 2 when it cannot fit at all.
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
        // A.
        bool permitted = WriteThroughPermitted(in, writeThrough, result);
        // B and C.
        const unsigned int n = in.GetNumMrfRegSources();
        SLayout layout;
        bool placed = false;
        unsigned int first = 0;
        if (n != 0 && Succeeded(result) && in.GetSendPayloadFirstRegIndex() == 0)
        {
            result = LayoutSend(in, n, s, layout, permitted);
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
                layout = SLayout();
            }
        }
        // D.
        if (placed)
        {
            excluded.Clear();
            for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
            {
                if (IsFlagSourceSlot(in, k))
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
                        if (!IsFlagSourceSlot(in, k) && !IsFlagSourceSlot(in, m) &&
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
                    if (IsFlagSourceSlot(in, k) || excluded.IsSet(k))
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
        // E.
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
                    if (IsFlagDestinationSlot(in, d))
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
                        if (IsFlagDestinationSlot(in, d) || !s.bound.IsSet(r))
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
                    if (!IsFlagDestinationSlot(in, d))
                    {
                        ClearAllocatedMrfRegister(in.GetRawDestination(d), s);
                    }
                }
                for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
                {
                    if (!IsFlagSourceSlot(in, k))
                    {
                        ClearAllocatedMrfRegisterAndInstruction(in.GetRawSource(k), s);
                    }
                }
            }
        }
        // F.
        if (in.IsPredicateInstruction() || in.IsWriteMaskPredicateInstruction() || placed)
        {
            for (unsigned int d = 0; d < in.GetNumRawDestinations(); ++d)
            {
                if (!IsFlagDestinationSlot(in, d))
                {
                    ClearAllocatedMrfRegisterAndInstruction(in.GetRawDestination(d), s);
                }
            }
        }
        if (layout.data == 0)
        {
            for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
            {
                if (!IsFlagSourceSlot(in, k))
                {
                    ClearAllocatedMrfRegisterAndInstruction(in.GetRawSource(k), s);
                }
            }
            for (unsigned int d = 0; d < in.GetNumRawDestinations(); ++d)
            {
                if (!IsFlagDestinationSlot(in, d))
                {
                    ClearAllocatedMrfRegister(in.GetRawDestination(d), s);
                }
            }
        }
        for (unsigned int d = 0; d < in.GetNumRawDestinations(); ++d)
        {
            if (!IsFlagDestinationSlot(in, d))
            {
                s.readLater.UnSet(in.GetRawDestination(d));
            }
        }
        for (unsigned int k = 0; k < in.GetNumRawSources(); ++k)
        {
            if (!IsFlagSourceSlot(in, k))
            {
                s.readLater.Set(in.GetRawSource(k));
            }
        }
    }

    // End of the block: the bindings left come from other blocks.
    for (unsigned int r = 0; r < s.bound.GetSize(); ++r)
    {
        if (s.bound.IsSet(r))
        {
            ClearAllocatedMrfRegisterAndInstruction(r, s);
        }
    }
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
