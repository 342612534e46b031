// CGen4LIRControlFlowGraphMrfLayouts.cpp: the per-send part of message-register allocation
// (CGen4LIRControlFlowGraphMrfAllocation.cpp): whether a send may take values written through,
// and the layout of its payload by kind: which raw source slots go to which unit after the
// header, the header's units, the units charged against the write-through budget, and the
// saturate marks of a render-target write's slots.
#include <initializer_list>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4MrfAllocationState.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSWriteRTInstruction.h"

namespace GHAL3D
{
// Whether raw source slot k starts a flag source (flag sources are never bound).
bool MrfIsFlagSourceSlot(const CGen4LIRInstruction& in, unsigned int k)
{
    // Only the slot where a flag source begins matches, so a slot further inside a wider flag
    // source would give false.
    for (unsigned int i = 0; i < in.GetNumFlagSources(); ++i)
    {
        if (in.GetSourceOffset(i) == k)
        {
            return true;
        }
    }
    return false;
}

// The counterpart for destinations: true when a flag destination begins at raw destination slot k.
bool MrfIsFlagDestinationSlot(const CGen4LIRInstruction& in, unsigned int k)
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

namespace
{
typedef SGen4MrfAllocationState CState;

// A slot number that stands for no real slot. MrfLayoutSend passes it to UpdateSampleOffset to ask
// whether an opcode has a row at all.
constexpr unsigned int kNoLayout = 0xFFFFFFFFu;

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

// The extended-math sends of the two ALU families.
bool IsCSMath(const CGen4LIRInstruction& in)
{
    // The cast yields null for an instruction of another class, so callers that got true may
    // static_cast to this class.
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

// Records the unit and the saturate mark of raw slot k. The length becomes the highest slot set
// plus one, so setting slot 5 first gives 6, and a later slot 2 leaves it there. It never shrinks,
// so it builds on the value the caller passed in.
void SetSlot(CState& s, unsigned int k, unsigned int offset, bool saturate, SGen4MrfLayout& layout)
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
void LayoutRenderTargetWrite(const CGen4PSWriteRTInstruction& rt, CState& s, SGen4MrfLayout& layout)
{
    // Raw slots are numbered from the first register source, while units are numbered from the end
    // of the header, hence base + j on one side and plain j on the other.
    const unsigned int base = rt.GetNumRegSources() != 0 ? rt.GetSourceRegOffset(0) : 0;
    // j counts the raw slots laid out so far and o the register sources used up. They part as soon
    // as a source has more than one register, so each branch must advance both for the depths to
    // find their place.
    unsigned int j = 0, o = 0, d = 0;
    if (rt.HasDestinationStencilAntialiasAlpha())
    {
        SetSlot(s, base, 0, false, layout); // the stencil and alpha slot is never saturated
        j = o = 1;
    }
    // Each immediate source takes the place of one colour channel: with one immediate, three
    // channels remain. The test keeps the unsigned subtraction from wrapping.
    const unsigned int channels = rt.GetNumImmSources() < 4 ? 4 - rt.GetNumImmSources() : 0;
    const bool colorSaturate = rt.GetColorSaturate();
    if (!rt.HasColor())
    {
        // The gap equals the room that four channels take in the general colour branch: four units
        // at one register each, eight at two.
        d = rt.GetExecutionSize() == 8 ? 4 : 8;
    }
    else if (rt.IsClearPrimitive())
    {
        // A single source carries the whole colour here, and its registers go to consecutive units
        // without interleaving.
        for (unsigned int r = 0; o < rt.GetNumRegSources() && r < rt.GetSourceRegSize(o); ++r, ++j)
        {
            SetSlot(s, base + j, j, colorSaturate, layout);
        }
        ++o;
    }
    else if (rt.DualSourceBlending())
    {
        // Both colours lie one after the other, one slot for each channel, so four channels fill
        // eight consecutive units.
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
            // With two registers per channel, j is p + 2c + r, so j - c + 3r comes to p + c + 4r.
            // Without a prefix, channel 1 has raw slots 2 and 3, which go to units 1 and 5: all
            // first halves come before the second halves.
            for (unsigned int r = 0; r < size; ++r, ++j)
            {
                SetSlot(s, base + j, j - c + 3 * r, colorSaturate, layout);
            }
        }
    }
    const bool depths[2] = {rt.HasSourceDepth(), rt.HasDestinationDepth()};
    // Destination depth is passed on without saturation, whatever the instruction asks for source
    // depth.
    const bool depthSaturate[2] = {rt.GetDepthSaturate(), false};
    for (unsigned int i = 0; i < 2; ++i)
    {
        // An absent depth leaves o and j alone, so the other depth takes the next source and unit.
        // Without colour or prefix at execution size 8, one-register depths land in units 4 and 5.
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
    // The unit of slot j is j + c, and c carries over from call to call, so slots must be passed
    // in ascending order starting with c at 0. In this row, size 8 gives units 0, 6, 8, 10 and the
    // other sizes give 0, 1, 6, 7, 8, 9.
    if (IsOneOf(opcode, {100, 110, 115, 118, 129, 133, 136}))
    {
        c += eight ? (j >= 1 ? 1 : 0) + (j == 1 ? 4 : 0) : (j == 2 ? 4 : 0);
    }
    else if (IsOneOf(opcode, {101, 111, 116, 119, 130, 134}))
    {
        // The jump comes one value later than in the row above: units 0, 2, 6, 8 at size 8, and 0,
        // 1, 2, 3, 6, 7 otherwise.
        c += eight ? (j >= 1 ? 1 : 0) + (j == 2 ? 2 : 0) : (j == 4 ? 2 : 0);
    }
    else if (IsOneOf(opcode, {102, 112, 117, 120, 131, 135, 137, 138, 139}))
    {
        // No jump, just every second unit at size 8: 0, 2, 4, 6. Otherwise the units are
        // consecutive.
        c += eight && j >= 1 ? 1 : 0;
    }
    else if (IsOneOf(opcode, {107, 108, 109, 113, 114, 125, 126, 127, 128, 132}) ||
             (opcode >= 140 && opcode <= 157))
    {
    }
    else if (opcode == 121 || opcode == 123)
    {
        // Here c is set, not added to, and keeps its value for later slots: units 0, 3, 4, 5. The
        // next row likewise gives 0, 1, 3, 4.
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

// Whether write-through is permitted for the instruction; result 2 for a channel
// parallel sample of an unknown opcode.
bool MrfWriteThroughPermitted(const CGen4LIRInstruction& in, bool enabled, RETVAL& result)
{
    // From here on the flag is only ever cleared, so a false from the caller stays false.
    bool permitted = enabled;
    for (unsigned int i = 0; i < in.GetNumRegSources(); ++i)
    {
        // 0xE4 is the identity swizzle, two bits per channel with x reading x up to w reading w.
        // One source that replicates or reorders its channels rules out the whole instruction.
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
                // Source modifiers also rule it out, even on a math instruction.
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
                // The result is written only on failure and otherwise keeps the caller's value.
                // The returned flag may still be true in that case, so the result has to be tested
                // as well.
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
    // Other kinds, such as the URB and render-target writes, are judged by the swizzle and
    // replicate tests alone.
    default:
        break;
    }
    return permitted;
}

// The layout of a send by its kind; 2 for a layout the send does not fit.
RETVAL MrfLayoutSend(const CGen4LIRInstruction& in, unsigned int n, CState& s,
                     SGen4MrfLayout& layout, bool& permitted)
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
        // If the predicate sources outnumber the register sources, the unsigned difference above
        // has wrapped. The first test catches that before the value is used as a loop bound.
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
        // The header is one whole register. With u = 2 and n = 5, three units are charged as data;
        // an n no larger than the header charges none.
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
                // A source of one register still occupies two units when a register is two units
                // wide, so later sources move up by one. Three such sources in slots 0, 1, 2 go to
                // units 0, 2, 4.
                if (u == 2 && size == 1)
                {
                    ++a;
                }
            }
        }
        layout.header = u;
        layout.data = n > u ? n - u : 0;
        // The slots stay laid out for this form; only write-through is refused.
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
        // A failed cast gives opcode 0 and is rejected here too.
        if (opcode < 100 || opcode > 157)
        {
            return 2;
        }
        // The last raw source gets no unit. Writing the bound as j + 1 keeps it valid when there
        // are no raw sources.
        for (unsigned int j = 0; j + 1 < in.GetNumRawSources(); ++j)
        {
            if (MrfIsFlagSourceSlot(in, j))
            {
                continue;
            }
            if (!UpdateSampleOffset(opcode, eight, j, c))
            {
                return 2;
            }
            SetSlot(s, j, j + c, false, layout);
        }
        // Within 100 to 157, opcodes 103 to 106 have no row. The loop would miss them when it lays
        // out nothing, so this call checks the opcode alone; what it does to c no longer matters.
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
            // Instructions outside the math lists succeed with no slots set and the layout left as
            // the caller passed it.
            permitted = false;
            return 1;
        }
        const bool interleaved =
            serial && IsOneOf(static_cast<const CGen4CSALUInstruction&>(in).GetOpcode(),
                              {61, 65, 66, 67, 68});
        // Indexed by registers counted across all sources. Two sources of two registers, a0 a1 b0
        // b1, go to units 0, 2, 1, 3, so the payload reads a0 b0 a1 b1.
        static const unsigned int kInterleave[4] = {0, 2, 1, 3};
        unsigned int running = 0;
        const unsigned int sources = in.GetNumRegSources() - in.GetNumPredicateRegSources();
        // The second bound also stops the loop if the subtraction above has wrapped.
        for (unsigned int i = 0; i < sources && i < in.GetNumRegSources(); ++i)
        {
            const unsigned int size = in.GetSourceRegSize(i);
            for (unsigned int r = 0; r < size; ++r, ++running)
            {
                const unsigned int k = in.GetSourceRegOffset(i) + r;
                if (interleaved && size > 1)
                {
                    // Slots set before this failure stay set, so the state is not to be used after
                    // a result of 2.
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
        // Math charges all n units as data and leaves the header as the caller set it.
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
} // namespace GHAL3D
