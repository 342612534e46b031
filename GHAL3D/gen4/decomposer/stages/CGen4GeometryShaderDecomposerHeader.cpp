// CGen4GeometryShaderDecomposerHeader.cpp: the vertex header every emitted geometry vertex
// carries ahead of its outputs (render-target and viewport array indices, the clip flags of
// the clip and cull distances, the position in normalised device coordinates with 1/w, on
// family 7 the position itself), 1/w, and the primitive ID: its value from the input vertices
// and the primitive-ID buffer of the line-strip-adjacency work-around, which holds ID + 1 so
// that 0 means "nothing written for this primitive".
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryLIRSequence.h"

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/lir/core/CGen4GeometryShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4InitInstruction.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CShaderDecl.h"

namespace GHAL3D
{
namespace
{
// Appends the LIR that fills a geometry vertex's header, and the LIR that obtains or stores the
// primitive ID, to the caller's list. With an application shader, CreateVertexHeader scans the
// output declarations, writes array indices and clip flags into the low header row, then the
// projected position into the high row. The steps share S(0, 0), D(0, 0) and flag F(0) as scratch,
// so a value left there lasts until the next step reuses it. The position step also reads the
// register that InverseW fills, so that sequence has to come earlier. Status travels as RETVAL: 1
// is returned for success, 2 for a refused request.
constexpr RETVAL kUnsupported = 2;
constexpr unsigned int kMaxRenderTargetArrayIndex = 2047;
// Keeps the low five bits of channel z of the thread header, where OutputPrimitiveID looks for the
// primitive topology.
constexpr unsigned int kThreadHeaderTopologyMask = 31;
constexpr unsigned int kAdjacentStripTopology = 13;
// Bit 7 of channel w in the low header row, the same channel that takes the clip and cull bits.
constexpr unsigned int kNegativeWClipFlag = 0x80;
// A swizzle holds two bits per channel, so 0xAA (10 10 10 10) reads z into all four channels and
// 0xFF reads w into all four.
constexpr unsigned int kSwizzleZ = 0xAA;
constexpr unsigned int kSwizzleW = 0xFF;

} // namespace
using geometry::CSequence;
using geometry::Replicate;
using geometry::Succeeded;
using geometry::SwizzleOf;

// ----- the vertex header -----

RETVAL CGen4GeometryShaderDecomposer::CreateVertexHeader(CGen4LIRInstructionList* list,
                                                         unsigned int position)
{
    // Checked here because VertexHeaderPosition and the array index methods dereference the symbol
    // table without a test of their own.
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    const unsigned int handle = m_pKey != nullptr ? m_pKey->GeometryShaderHandle : 0;
    if (handle == 0 || handle == 0xFFFFFFFFu)
    {
        // A kernel without an application shader passes the input vertex's header on.
        CSequence s(Platform(), GetExecutionSize(), *t, list);
        // The emit must already be counted when this runs: a count of 1 reads input vertex 0,
        // while a count of 0 would wrap around to a huge unsigned index.
        const unsigned int header = t->VertexShaderVertexHeader(m_EmittedVertexCount - 1);
        s.Copy(t->VertexURBHeaderLO(), header);
        s.Copy(t->VertexURBHeaderHI(), header + 1);
        s.Set(Copy4DNDCSpacePosition(list));
        return s.Result();
    }

    RETVAL result = 1;
    // The clip and cull table is rebuilt on each call, so that registers gathered for an earlier
    // vertex are not counted again. VertexHeaderPosition reads this count too, which is why the
    // scan has to finish first.
    m_NumClipCull = 0;
    const CShaderOutputDecl* outputs =
        m_pGeometryShader != nullptr ? m_pGeometryShader->GetOutputRegisterDeclarations() : nullptr;
    // The bound is the highest declared register plus one, not the number of declarations. With
    // registers 0, 1 and 5 declared it is 6, and the loop skips 2 to 4 as undeclared. Without
    // declarations it is 0 and the loop does not run.
    const unsigned int last =
        outputs != nullptr && outputs->GetCount() != 0 ? outputs->GetMaxNumber() + 1 : 0;
    for (unsigned int r = 0; r < last && Succeeded(result); ++r)
    {
        if (!outputs->IsDeclared(r))
        {
            continue;
        }
        // The next free slot is cleared before the channels are scanned because the mask is built
        // up with OR. A register without distances leaves the slot free for the next one. The
        // bound keeps this from writing past the table once it is full.
        if (m_NumClipCull < kMaxClipCullRegisters)
        {
            m_ClipCullRegister[m_NumClipCull] = 0;
            m_ClipCullMask[m_NumClipCull] = 0;
        }
        bool matched = false;
        for (unsigned int c = 0; c < 4 && Succeeded(result); ++c)
        {
            switch (outputs->GetUsage(r, static_cast<SHADER_CHANNEL>(c)))
            {
            case SHADER_USAGE_CLIP_DISTANCE:
            case SHADER_USAGE_CULL_DISTANCE:
                if (m_NumClipCull < kMaxClipCullRegisters)
                {
                    // Slots are packed in register order, whatever the register numbers are. If
                    // register 1 has distances in x and y and register 3 has one in x, slot 0
                    // holds register 1 with mask 0x3 and slot 1 holds register 3 with mask 0x1.
                    m_ClipCullRegister[m_NumClipCull] = r;
                    m_ClipCullMask[m_NumClipCull] |= 1u << c;
                    matched = true;
                }
                else
                {
                    // A further register with distances refuses the whole vertex instead of
                    // silently dropping its clip flags.
                    result = kUnsupported;
                }
                break;
            case SHADER_USAGE_RENDER_TARGET_ARRAY_INDEX:
                result = OutputRenderTargetArrayIndex(r, c, list);
                break;
            case SHADER_USAGE_VIEWPORT_ARRAY_INDEX:
                result = OutputViewportArrayIndex(r, c, list);
                break;
            default:
                break;
            }
        }
        // The slot is claimed once per register, after all four channels, so several distances in
        // one register share one slot.
        if (matched)
        {
            ++m_NumClipCull;
        }
    }
    // Runs before the position step because it overwrites channel w of the low row, which would
    // erase the negative-w mark that VertexHeaderPosition may add. Without distances, w keeps the
    // 0 that AddProlog gave it, or whatever the position step last left there.
    if (Succeeded(result) && m_NumClipCull != 0)
    {
        result = OutputClipCullDistance(list);
    }
    if (Succeeded(result))
    {
        // The position is loaded after the other outputs since they are staged in S(0, 0) as well.
        // VertexHeaderPosition takes it from there without loading it itself.
        result = LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, position, 0);
    }
    if (Succeeded(result))
    {
        result = VertexHeaderPosition(list);
    }
    if (Succeeded(result))
    {
        result = Copy4DNDCSpacePosition(list, position);
    }
    return result;
}

// Writes position.xyz * (1/w) and 1/w into the high header row, with two optional treatments for a
// negative w. It expects the position in S(0, 0), 1/w in the InverseW register and m_NumClipCull
// already final. For position (2, 4, 1, 4), 1/w is 0.25 and the row becomes (0.5, 1, 0.25, 0.25).
RETVAL CGen4GeometryShaderDecomposer::VertexHeaderPosition(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable& t = *GeometrySymbolTable();
    CSequence s(Platform(), GetExecutionSize(), t, list);
    // Two work-around bits choose how a negative w is handled, and formC wins if both are set.
    // formB zeroes xyz but still stores 1/w; formC zeroes the whole row and also sets bit 7 in the
    // low row. With w = -2, formB gives (0, 0, 0, -0.5) and formC gives (0, 0, 0, 0). With neither
    // bit set, no compare is emitted and the remaining steps run unpredicated.
    const bool formC = GhalWaBit(GlobalData(), kPositionWaByte, kNegativeWClipFlagWaMask);
    const bool formB = !formC && GhalWaBit(GlobalData(), kPositionWaByte, kNegativeWZeroWaMask);
    const bool addZero = GhalWaBit(GlobalData(), kPositionAddWaByte, kPositionAddWaMask);
    const unsigned int position = t.S(0, 0);
    const unsigned int lo = t.VertexURBHeaderLO();
    const unsigned int hi = t.VertexURBHeaderHI();
    const bool negativeW = formB || formC;

    if (negativeW)
    {
        // F(0) <- position < 0.0, read through w by the predicated steps.
        CGen4CPComparisonInstruction* less =
            s.Compare(GEN4_CPIL_OPCODE_FCMP_I, SHADER_COMPARISON_LT, GetExecutionSize());
        if (less != nullptr)
        {
            less->SetRegSource(0, 0, position);
            less->SetImmSourceValue(0, 0.0f);
        }
        s.Append(less);
    }
    // Adds 0.0 to the staged copy in place, which under IEEE rules turns -0.0 into +0.0. It comes
    // before the multiply so that the projected position is built from the adjusted value.
    if (addZero)
    {
        CGen4CPALUInstruction* add = s.Alu(GEN4_CPIL_OPCODE_FADD_I);
        if (add != nullptr)
        {
            add->SetRegDestination(0, 0, position);
            add->SetRegSource(0, 0, position);
            add->SetImmSourceValue(0, 0.0f);
        }
        s.Append(add);
    }
    if (formC)
    {
        // Predicated on F(0). The OR keeps the clip and cull bits that OutputClipCullDistance has
        // already placed in this channel.
        CGen4CPALUInstruction* mark = s.Alu(GEN4_CPIL_OPCODE_OR_I, 1, true);
        if (mark != nullptr)
        {
            mark->SetRegDestination(0, 0, lo);
            mark->SetRegDestinationWriteMask(0, SShaderWriteMask(0x8));
            mark->SetRegSource(0, 0, lo);
            mark->SetImmSourceValue(0, kNegativeWClipFlag);
        }
        s.Append(mark);
    }
    if (negativeW)
    {
        CGen4CPALUInstruction* zero = s.Alu(GEN4_CPIL_OPCODE_MOV_I, 1, true);
        if (zero != nullptr)
        {
            zero->SetRegDestination(0, 0, hi);
            // formB leaves channel w out because the move of 1/w below is unpredicated in that
            // form; formC clears w here and then skips that move for a negative w.
            zero->SetRegDestinationWriteMask(0, SShaderWriteMask(formC ? 0xF : 0x7));
            zero->SetImmSourceValue(0, 0u);
        }
        s.Append(zero);
    }
    // Removes the mark when w is not negative. It is needed when there are no distances, since
    // nothing else rewrites the channel per vertex and a mark from an earlier vertex would stay.
    // With distances, OutputClipCullDistance has just replaced the channel.
    if (formC && m_NumClipCull == 0)
    {
        CGen4CPALUInstruction* clear = s.Alu(GEN4_CPIL_OPCODE_AND_I, 1, true, true);
        if (clear != nullptr)
        {
            clear->SetRegDestination(0, 0, lo);
            clear->SetRegDestinationWriteMask(0, SShaderWriteMask(0x8));
            clear->SetRegSource(0, 0, lo);
            clear->SetImmSourceValue(0, static_cast<int>(~kNegativeWClipFlag));
        }
        s.Append(clear);
    }
    // When negative w is treated specially, this runs under the inverted flag, so vertices zeroed
    // above keep their zeros. The write mask leaves w to the next instruction.
    CGen4CPALUInstruction* multiply = s.Alu(GEN4_CPIL_OPCODE_FMUL, 1, negativeW, negativeW);
    if (multiply != nullptr)
    {
        multiply->SetRegDestination(0, 0, hi);
        multiply->SetRegDestinationWriteMask(0, SShaderWriteMask(0x7));
        multiply->SetRegSource(0, 0, position);
        multiply->SetRegSource(1, 0, t.InverseW());
        multiply->SetRegSourceSwizzle(1, SwizzleOf(kSwizzleW));
    }
    s.Append(multiply);
    // Predicated in formC alone: there a negative-w vertex must keep the 0 written above, while in
    // formB it still receives its real 1/w.
    CGen4CPALUInstruction* w = s.Alu(GEN4_CPIL_OPCODE_FMOV, 1, formC, formC);
    if (w != nullptr)
    {
        w->SetRegDestination(0, 0, hi);
        w->SetRegDestinationWriteMask(0, SShaderWriteMask(0x8));
        w->SetRegSource(0, 0, t.InverseW());
    }
    s.Append(w);
    return s.Result();
}

// Clamps the index with two compare-and-select pairs and stores it in channel y of the low header
// row. An index of -5 becomes 0 in the first pair, 3000 passes it and becomes 2047 in the second,
// and 7 passes both unchanged.
RETVAL CGen4GeometryShaderDecomposer::OutputRenderTargetArrayIndex(unsigned int reg,
                                                                   unsigned int channel,
                                                                   CGen4LIRInstructionList* list)
{
    RETVAL result = LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, reg, 0);
    if (!Succeeded(result))
    {
        return result;
    }
    const CGen4GeometryShaderSymbolTable& t = *GeometrySymbolTable();
    CSequence s(Platform(), GetExecutionSize(), t, list);
    // Clamped to 0 .. 2047: negative indices become 0, larger ones 2047.
    CGen4CPComparisonInstruction* low =
        s.Compare(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_GE, GetExecutionSize());
    if (low != nullptr)
    {
        // The compare is signed, so a negative index is caught here. Read as unsigned it would
        // look huge and end up as 2047 rather than 0.
        low->SetRegSource(0, 0, t.S(0, 0));
        low->SetRegSourceSwizzle(0, Replicate(channel));
        low->SetImmSourceValue(0, 0);
    }
    s.Append(low);
    CGen4CPALUInstruction* select = s.Alu(GEN4_CPIL_OPCODE_SEL_I);
    if (select != nullptr)
    {
        // Takes the index where the flag is set and the immediate 0 elsewhere. The replicated
        // swizzle spreads the declared channel over D(0, 0), so the later steps need not know
        // which channel the shader used.
        select->SetFlagSource(0, t.F(0));
        select->SetRegDestination(0, 0, t.D(0, 0));
        select->SetRegSource(0, 0, t.S(0, 0));
        select->SetRegSourceSwizzle(0, Replicate(channel));
        select->SetImmSourceValue(0, 0);
    }
    s.Append(select);
    CGen4CPComparisonInstruction* high =
        s.Compare(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_LE, GetExecutionSize());
    if (high != nullptr)
    {
        // Tests the result of the first select, not the original index. It reuses F(0), so it must
        // follow the select that consumes the earlier flag.
        high->SetRegSource(0, 0, t.D(0, 0));
        high->SetImmSourceValue(0, kMaxRenderTargetArrayIndex);
    }
    s.Append(high);
    CGen4CPALUInstruction* clamp = s.Alu(GEN4_CPIL_OPCODE_SEL_I);
    if (clamp != nullptr)
    {
        clamp->SetFlagSource(0, t.F(0));
        clamp->SetRegDestination(0, 0, t.VertexURBHeaderLO());
        // Channel y alone is written, which leaves the viewport index in z and the clip flags in w
        // untouched.
        clamp->SetRegDestinationWriteMask(0, SShaderWriteMask(0x2));
        clamp->SetRegSource(0, 0, t.D(0, 0));
        clamp->SetImmSourceValue(0, kMaxRenderTargetArrayIndex);
    }
    s.Append(clamp);
    return s.Result();
}

// Moves the index into channel z of the low header row; the replicated swizzle lets the shader
// declare it in any of the four channels.
RETVAL CGen4GeometryShaderDecomposer::OutputViewportArrayIndex(unsigned int reg,
                                                               unsigned int channel,
                                                               CGen4LIRInstructionList* list)
{
    RETVAL result = LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, reg, 0);
    if (!Succeeded(result))
    {
        return result;
    }
    const CGen4GeometryShaderSymbolTable& t = *GeometrySymbolTable();
    CSequence s(Platform(), GetExecutionSize(), t, list);
    // The viewport index is passed on unclamped.
    CGen4CPALUInstruction* move = s.Alu(GEN4_CPIL_OPCODE_MOV);
    if (move != nullptr)
    {
        move->SetRegDestination(0, 0, t.VertexURBHeaderLO());
        move->SetRegDestinationWriteMask(0, SShaderWriteMask(0x4));
        move->SetRegSource(0, 0, t.S(0, 0));
        move->SetRegSourceSwizzle(0, Replicate(channel));
    }
    s.Append(move);
    return s.Result();
}

// Builds one bit per declared distance, set where the distance is negative, and stores the bits in
// channel w of the low header row. It works from the registers and masks that CreateVertexHeader
// collected. Up to two registers are compared together, giving eight flag bits.
RETVAL CGen4GeometryShaderDecomposer::OutputClipCullDistance(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* table = GeometrySymbolTable();
    if (list == nullptr || table == nullptr)
    {
        return kUnsupported;
    }
    const unsigned int count =
        m_NumClipCull < kMaxClipCullRegisters ? m_NumClipCull : kMaxClipCullRegisters;
    RETVAL result = 1;
    for (unsigned int i = 0; i < count && Succeeded(result); ++i)
    {
        result = LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, m_ClipCullRegister[i], i);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    const CGen4GeometryShaderSymbolTable& t = *table;
    CSequence s(Platform(), GetExecutionSize(), t, list);
    // The distances sit where LoadRegister staged them: register i in S(i, 0). A single
    // register is paired with a defined second half.
    const unsigned int first = t.S(0, 0);
    const unsigned int second = t.S(1, 0);
    // With one register, S(1, 0) has not been loaded, yet the 8-wide compare reads both halves.
    // The init gives it a definition, and the four bits it produces are dropped by the mask below.
    if (count == 1 && s.Ok())
    {
        CGen4InitInstruction* init = nullptr;
        s.Set(CGen4InitInstruction::Create(Platform(), GEN4_INITIL_OPCODE_REGISTER, 1, init));
        if (init != nullptr)
        {
            init->SetRegDestination(0, 0, second);
        }
        s.Append(init);
    }
    // Places the two staged registers side by side in D(0, 0) and D(0, 1), so that one compare
    // covers all eight distances.
    s.Join(first, second, t.D(0, 0), t.D(0, 1));
    // One flag bit per distance: bits 0-3 register 0, bits 4-7 register 1; set where the
    // distance is at least 0.
    CGen4GSALUInstruction* compare = s.Gs(GEN4_GSIL_CMPN_GE_IMM, 8, 2);
    if (compare != nullptr)
    {
        compare->SetFlagDestination(0, t.F(0));
        compare->SetRegSource(0, 0, t.D(0, 0));
        compare->SetRegSource(0, 1, t.D(0, 1));
        compare->SetImmSourceValue(0, 0.0f);
    }
    s.Append(compare);
    // Ends the pairing, because the following steps use D(0, 0) alone, now as the place for the
    // flag bits.
    s.Split(t.D(0, 0), t.D(0, 1));
    CGen4GSALUInstruction* flags = s.Gs(GEN4_GSIL_FLAGTOREG, GetExecutionSize(), 1);
    if (flags != nullptr)
    {
        flags->SetFlagSource(0, t.F(0));
        flags->SetRegDestination(0, 0, t.D(0, 0));
    }
    s.Append(flags);
    // The compare marks distances that pass, while the header wants those that fail, so the bits
    // are inverted. This also sets bits for channels that hold no distance, which the AND below
    // removes.
    CGen4CPALUInstruction* invert = s.Alu(GEN4_CPIL_OPCODE_NOT);
    if (invert != nullptr)
    {
        invert->SetRegDestination(0, 0, t.D(0, 0));
        invert->SetRegSource(0, 0, t.D(0, 0));
    }
    s.Append(invert);
    unsigned int mask = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        // Each register takes four bits. Masks 0x3 and 0x1 combine to 0x3 | (0x1 << 4) = 0x13. If
        // x of the first register is negative and the other two distances are positive, the
        // compare gives 0x12 in those bits, and inverting and masking leaves 0x01.
        mask |= m_ClipCullMask[i] << (4 * i);
    }
    CGen4GSALUInstruction* keep = s.Gs(GEN4_GSIL_AND_IMM, GetExecutionSize(), 1);
    if (keep != nullptr)
    {
        keep->SetRegDestination(0, 0, t.VertexURBHeaderLO());
        keep->SetRegDestinationWriteMask(0, SShaderWriteMask(0x8));
        keep->SetRegSource(0, 0, t.D(0, 0));
        // The flag bits are read from channel x and land in channel w through the write mask.
        keep->SetRegSourceSwizzle(0, Replicate(0));
        keep->SetImmSourceValue(0, mask);
    }
    s.Append(keep);
    return s.Result();
}

// Computes 1/w of the given output register into the register pair that VertexHeaderPosition later
// reads. It loads the position into S(0, 0), replacing what was staged there.
RETVAL CGen4GeometryShaderDecomposer::InverseW(CGen4LIRInstructionList* list, unsigned int position)
{
    RETVAL result = LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, position, 0);
    if (!Succeeded(result))
    {
        return result;
    }
    const CGen4GeometryShaderSymbolTable& t = *GeometrySymbolTable();
    CSequence s(Platform(), GetExecutionSize(), t, list);
    const unsigned int w = t.InverseW();
    // The reciprocal writes two registers, so InverseW and the one after it are joined into a pair
    // first and split again afterwards for single use.
    s.Join(w, w + 1, w, w + 1);
    CGen4CPALUInstruction* reciprocal = s.Alu(GEN4_CPIL_OPCODE_FRCP, 2);
    if (reciprocal != nullptr)
    {
        reciprocal->SetRegDestination(0, 0, w);
        reciprocal->SetRegDestination(0, 1, w + 1);
        reciprocal->SetRegSource(0, 0, t.S(0, 0));
        // Reads w in all channels, and the destination has no write mask, so 1/w is available in
        // any channel of the result.
        reciprocal->SetRegSourceSwizzle(0, SwizzleOf(kSwizzleW));
    }
    s.Append(reciprocal);
    s.Split(w, w + 1);
    return s.Result();
}

// ----- families 3 to 6 keep no 4D position; family 7 writes it twice -----

RETVAL CGen4GeometryShaderDecomposer::Initialize4DNDCSpacePosition(CGen4LIRInstructionList*)
{
    // Reports success without emitting anything, so AddProlog can call it without testing the
    // family.
    return 1;
}

// Does nothing and succeeds, so the header copy of a kernel without an application shader stops at
// its two rows.
RETVAL CGen4GeometryShaderDecomposer::Copy4DNDCSpacePosition(CGen4LIRInstructionList*)
{
    return 1;
}

RETVAL CGen4GeometryShaderDecomposer::Copy4DNDCSpacePosition(CGen4LIRInstructionList*, unsigned int)
{
    return 1;
}

// Emits the clear of the extra 4D row; AddProlog calls it right after clearing the low and high
// rows, so that all header rows start at 0.
RETVAL CGen5_75GeometryShaderDecomposer::Initialize4DNDCSpacePosition(CGen4LIRInstructionList* list)
{
    if (list == nullptr || GeometrySymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    const CGen4GeometryShaderSymbolTable& t = *GeometrySymbolTable();
    CSequence s(Platform(), GetExecutionSize(), t, list);
    CGen4CPALUInstruction* zero = s.Alu(GEN4_CPIL_OPCODE_MOV_I);
    if (zero != nullptr)
    {
        zero->SetRegDestination(0, 0, t.VertexURBHeader4DCoordinates());
        zero->SetImmSourceValue(0, 0u);
    }
    s.Append(zero);
    return s.Result();
}

RETVAL CGen5_75GeometryShaderDecomposer::Copy4DNDCSpacePosition(CGen4LIRInstructionList* list)
{
    if (list == nullptr || GeometrySymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    const CGen4GeometryShaderSymbolTable& t = *GeometrySymbolTable();
    // The vertex stage wrote its 4D position into the third row of its header.
    return AppendCopy(t.VertexURBHeader4DCoordinates(),
                      t.VertexShaderVertexHeader(m_EmittedVertexCount - 1) + 2, list);
}

// Copies the shader's position output, undivided, into the 4D row. It loads the register again
// instead of relying on S(0, 0), because VertexHeaderPosition may have added 0.0 to the staged
// copy in place.
RETVAL CGen5_75GeometryShaderDecomposer::Copy4DNDCSpacePosition(CGen4LIRInstructionList* list,
                                                                unsigned int position)
{
    const RETVAL result = LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, position, 0);
    if (!Succeeded(result))
    {
        return result;
    }
    const CGen4GeometryShaderSymbolTable& t = *GeometrySymbolTable();
    return AppendCopy(t.VertexURBHeader4DCoordinates(), t.S(0, 0), list);
}

// ----- the primitive ID -----

RETVAL CGen4GeometryShaderDecomposer::GreaterPrimitiveId(unsigned int a, unsigned int b,
                                                         CGen4LIRInstructionList* list)
{
    // Emits PrimitiveId = a >= b ? a : b. With IDs 7 and 9 the flag is clear and the select takes
    // 9; equal IDs give the same value either way.
    const CGen4GeometryShaderSymbolTable& t = *GeometrySymbolTable();
    CSequence s(Platform(), GetExecutionSize(), t, list);
    CGen4CPComparisonInstruction* compare =
        s.Compare(GEN4_CPIL_OPCODE_ICMP, SHADER_COMPARISON_GE, GetExecutionSize());
    if (compare != nullptr)
    {
        compare->SetRegSource(0, 0, a);
        compare->SetRegSource(1, 0, b);
    }
    s.Append(compare);
    CGen4CPALUInstruction* select = s.Alu(GEN4_CPIL_OPCODE_SEL);
    if (select != nullptr)
    {
        select->SetFlagSource(0, t.F(0));
        select->SetRegDestination(0, 0, t.PrimitiveId());
        select->SetRegSource(0, 0, a);
        select->SetRegSource(1, 0, b);
    }
    s.Append(select);
    return s.Result();
}

// Chooses which input vertex supplies the primitive ID and emits the copy into PrimitiveId.
// AddProlog must call it before clearing channel z of the payload, because the topology test below
// reads that channel.
RETVAL CGen4GeometryShaderDecomposer::OutputPrimitiveID(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* table = GeometrySymbolTable();
    if (list == nullptr || table == nullptr || m_pGeometryShader == nullptr)
    {
        return kUnsupported;
    }
    const CGen4GeometryShaderSymbolTable& t = *table;
    CSequence s(Platform(), GetExecutionSize(), t, list);
    // By the InputVertices table of the prolog, cases 0 to 4 have 1, 2, 3, 4 and 6 vertices.
    // Values 5 and 6 have a vertex count there but are refused here.
    switch (static_cast<unsigned int>(m_pGeometryShader->GetInputPrimitive()))
    {
    case 0:
        s.Copy(t.PrimitiveId(), t.InputPrimitiveId(0));
        break;
    case 1:
        s.Copy(t.PrimitiveId(), t.InputPrimitiveId(1));
        break;
    case 2:
        // Takes the larger ID of vertices 1 and 2, so no topology test is needed. Returning
        // directly is fine because nothing has been appended through s yet.
        if (m_PassThroughPrimitiveId)
        {
            return GreaterPrimitiveId(t.InputPrimitiveId(1), t.InputPrimitiveId(2), list);
        }
        else
        {
            // The thread header's primitive topology picks the provoking vertex.
            const unsigned int header =
                m_GetupFromGeometryShader ? t.GetupFromGeometryShaderPayloadR0() : t.PayloadR0();
            CGen4GSALUInstruction* topology = s.Gs(GEN4_GSIL_AND_IMM, GetExecutionSize(), 2);
            if (topology != nullptr)
            {
                // Isolates the topology in D(0, 0). A header value of 0x6D, for example, gives
                // 0x6D & 31 = 13, which matches the strip constant and selects vertex 1; any other
                // topology selects vertex 2.
                topology->SetRegDestination(0, 0, t.D(0, 0));
                topology->SetRegDestination(0, 1, t.D(0, 1));
                topology->SetRegSource(0, 0, header);
                topology->SetRegSource(0, 1, header + 1);
                topology->SetRegSourceSwizzle(0, SwizzleOf(kSwizzleZ));
                topology->SetImmSourceValue(0, kThreadHeaderTopologyMask);
            }
            s.Append(topology);
            s.Split(t.D(0, 0), t.D(0, 1));
            CGen4CPComparisonInstruction* strip =
                s.Compare(GEN4_CPIL_OPCODE_UCMP_I, SHADER_COMPARISON_EQ, GetExecutionSize());
            if (strip != nullptr)
            {
                strip->SetRegSource(0, 0, t.D(0, 0));
                strip->SetImmSourceValue(0, kAdjacentStripTopology);
            }
            s.Append(strip);
            s.If();
            s.Copy(t.PrimitiveId(), t.InputPrimitiveId(1));
            s.Flow(GEN4_COMMONIL_OPCODE_ELSE);
            s.Copy(t.PrimitiveId(), t.InputPrimitiveId(2));
            s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
        }
        break;
    case 3:
        if (!m_PrimitiveIdWorkaround)
        {
            s.Copy(t.PrimitiveId(), t.InputPrimitiveId(2));
        }
        else
        {
            // 0 means nothing was written for this primitive; otherwise the buffer holds the
            // ID written for it.
            CGen4CPComparisonInstruction* none =
                s.Compare(GEN4_CPIL_OPCODE_UCMP_I, SHADER_COMPARISON_EQ, GetExecutionSize());
            // The value tested is the ID that arrives with vertex 2. If it is 0, it is copied as
            // it stands and the branch with the buffer read is not taken.
            if (none != nullptr)
            {
                none->SetRegSource(0, 0, t.InputPrimitiveId(2));
                none->SetImmSourceValue(0, 0u);
            }
            s.Append(none);
            s.If();
            s.Copy(t.PrimitiveId(), t.InputPrimitiveId(2));
            s.Flow(GEN4_COMMONIL_OPCODE_ELSE);
            CGen4GSALUInstruction* read = s.Gs(GEN4_GSIL_READ_PRIMITIVE_ID, 8, 2);
            if (read != nullptr)
            {
                // The read returns a register pair, so PrimitiveId and the register after it are
                // both overwritten, then split so that PrimitiveId can be used alone.
                read->SetRegDestination(0, 0, t.PrimitiveId());
                read->SetRegDestination(0, 1, t.PrimitiveId() + 1);
                read->SetRegSource(0, 0, t.PayloadR0());
                read->SetRegSource(0, 1, t.PayloadR0() + 1);
            }
            s.Append(read);
            s.Split(t.PrimitiveId(), t.PrimitiveId() + 1);
            s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
        }
        break;
    case 4:
        return GreaterPrimitiveId(t.InputPrimitiveId(2), t.InputPrimitiveId(4), list);
    default:
        return kUnsupported;
    }
    return s.Result();
}

// Stores PrimitiveId + 1 in the work-around buffer, so an ID of 0 is stored as 1. PrimitiveId must
// already be filled by OutputPrimitiveID. Without the work-around the call is refused.
RETVAL CGen4GeometryShaderDecomposer::WritePrimitiveID(bool write, CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* table = GeometrySymbolTable();
    if (!m_PrimitiveIdWorkaround || list == nullptr || table == nullptr)
    {
        return kUnsupported;
    }
    const CGen4GeometryShaderSymbolTable& t = *table;
    CSequence s(Platform(), GetExecutionSize(), t, list);
    CGen4CPALUInstruction* plusOne = s.Alu(GEN4_CPIL_OPCODE_UADD_I);
    if (plusOne != nullptr)
    {
        plusOne->SetRegDestination(0, 0, t.D(0, 0));
        plusOne->SetRegDestinationWriteMask(0, SShaderWriteMask(0x1));
        plusOne->SetRegSource(0, 0, t.PrimitiveId());
        plusOne->SetImmSourceValue(0, 1u);
    }
    s.Append(plusOne);
    s.Join(t.D(0, 0), t.D(0, 1), t.D(0, 0), t.D(0, 1));
    // The store is emitted for either value of write. The parameter decides whether the
    // instruction has two destination registers or none, and so must agree with the destinations
    // set below.
    CGen4GSALUInstruction* store = s.Gs(GEN4_GSIL_WRITE_PRIMITIVE_ID, 8, write ? 2 : 0);
    if (store != nullptr)
    {
        store->SetRegSource(0, 0, t.PayloadR0());
        store->SetRegSource(0, 1, t.PayloadR0() + 1);
        store->SetRegSource(1, 0, t.D(0, 0));
        store->SetRegSource(1, 1, t.D(0, 1));
        if (write)
        {
            store->SetRegDestination(0, 0, t.D(0, 0));
            store->SetRegDestination(0, 1, t.D(0, 1));
        }
    }
    s.Append(store);
    s.Split(t.D(0, 0), t.D(0, 1));
    return s.Result();
}
} // namespace GHAL3D
