// CGen4PixelShaderDecomposerEpilog.cpp: the end of a pixel kernel's main function: the fog
// factor, then for each render target written (in the order written) line anti-aliasing, the
// alpha test and fog, the loads of the colour and depth outputs, and the render-target write
// messages, the last of which ends the thread; and the family classes' opcode tables.
//
// The write form comes from the key (colour, source depth, destination depth, stencil or
// antialias alpha, clear, dual source); the operands filled are exactly those the chosen form
// carries, as the write instruction reports them, so key bits the form has no room for are never
// written past its operands. A kernel whose writes would not end the thread with its last one,
// and a colour clear with no colour input to take the clear colour from, answer 2.
#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderDecomposer.h"

#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderEmit.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSWriteRTInstruction.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderDecl.h"

namespace GHAL3D
{
using namespace pixelemit;

// clang-format off
const GEN4_PSIL_OPCODE CGen4_0PixelShaderDecomposer::g_cWriteRTOpcodeTable[16] = {
    GEN4_PSIL_OPCODE(23), GEN4_PSIL_OPCODE(24), GEN4_PSIL_OPCODE(25), GEN4_PSIL_OPCODE(26),
    GEN4_PSIL_OPCODE(27), GEN4_PSIL_OPCODE(29), GEN4_PSIL_OPCODE(30), GEN4_PSIL_OPCODE(31),
    GEN4_PSIL_OPCODE(32), GEN4_PSIL_OPCODE(33), GEN4_PSIL_OPCODE(34), GEN4_PSIL_OPCODE(35),
    GEN4_PSIL_OPCODE(36), GEN4_PSIL_OPCODE(37), GEN4_PSIL_OPCODE(38), GEN4_PSIL_OPCODE(39)};
// Indexed by 4 * stencil + 2 * colour + source depth. There is no place for a destination depth or
// a second colour, so a clear that asks for either is refused before the lookup.
const GEN4_PSIL_OPCODE CGen4_0PixelShaderDecomposer::g_cClearWriteRTOpcodeTable[8] = {
    GEN4_PSIL_OPCODE(40), GEN4_PSIL_OPCODE(41), GEN4_PSIL_OPCODE(42), GEN4_PSIL_OPCODE(43),
    GEN4_PSIL_OPCODE(44), GEN4_PSIL_OPCODE(45), GEN4_PSIL_OPCODE(46), GEN4_PSIL_OPCODE(47)};
// Indexed by 4 * stencil + 2 * source depth + destination depth, with no colour bit.
const GEN4_PSIL_OPCODE CGen4_0PixelShaderDecomposer::g_cDualSourceBlendingWriteRTOpcodeTable[8] = {
    GEN4_PSIL_OPCODE(48), GEN4_PSIL_OPCODE(49), GEN4_PSIL_OPCODE(50), GEN4_PSIL_OPCODE(51),
    GEN4_PSIL_OPCODE(52), GEN4_PSIL_OPCODE(53), GEN4_PSIL_OPCODE(54), GEN4_PSIL_OPCODE(55)};

// This table differs from the 4_0 one just in entries 4 to 7 and 12 to 15, the forms whose colour
// bit is set. The two tables must keep the same index layout because one lookup serves both.
const GEN4_PSIL_OPCODE CGen4_5PixelShaderDecomposer::g_cWriteRTOpcodeTable[16] = {
    GEN4_PSIL_OPCODE(23), GEN4_PSIL_OPCODE(24), GEN4_PSIL_OPCODE(25), GEN4_PSIL_OPCODE(26),
    GEN4_PSIL_OPCODE(56), GEN4_PSIL_OPCODE(58), GEN4_PSIL_OPCODE(59), GEN4_PSIL_OPCODE(60),
    GEN4_PSIL_OPCODE(32), GEN4_PSIL_OPCODE(33), GEN4_PSIL_OPCODE(34), GEN4_PSIL_OPCODE(35),
    GEN4_PSIL_OPCODE(61), GEN4_PSIL_OPCODE(62), GEN4_PSIL_OPCODE(63), GEN4_PSIL_OPCODE(64)};
const GEN4_PSIL_OPCODE CGen4_5PixelShaderDecomposer::g_cClearWriteRTOpcodeTable[8] = {
    GEN4_PSIL_OPCODE(40), GEN4_PSIL_OPCODE(41), GEN4_PSIL_OPCODE(42), GEN4_PSIL_OPCODE(43),
    GEN4_PSIL_OPCODE(44), GEN4_PSIL_OPCODE(45), GEN4_PSIL_OPCODE(46), GEN4_PSIL_OPCODE(47)};
const GEN4_PSIL_OPCODE CGen4_5PixelShaderDecomposer::g_cDualSourceBlendingWriteRTOpcodeTable[8] = {
    GEN4_PSIL_OPCODE(48), GEN4_PSIL_OPCODE(49), GEN4_PSIL_OPCODE(50), GEN4_PSIL_OPCODE(51),
    GEN4_PSIL_OPCODE(52), GEN4_PSIL_OPCODE(53), GEN4_PSIL_OPCODE(54), GEN4_PSIL_OPCODE(55)};
// clang-format on

RETVAL CGen4PixelShaderDecomposer::AddEpilog(CGen4LIRInstructionList*)
{
    // The table-less overload has no opcodes to work with, so a family class must override it.
    return kUnsupported;
}

RETVAL CGen4_0PixelShaderDecomposer::AddEpilog(CGen4LIRInstructionList* list)
{
    // The override hides the base overloads, so the qualified name is needed to reach the one that
    // takes tables. The unqualified table names resolve to this class's own.
    return CGen4PixelShaderDecomposer::AddEpilog(g_cWriteRTOpcodeTable, g_cClearWriteRTOpcodeTable,
                                                 g_cDualSourceBlendingWriteRTOpcodeTable, list);
}

RETVAL CGen4_5PixelShaderDecomposer::AddEpilog(CGen4LIRInstructionList* list)
{
    return CGen4PixelShaderDecomposer::AddEpilog(g_cWriteRTOpcodeTable, g_cClearWriteRTOpcodeTable,
                                                 g_cDualSourceBlendingWriteRTOpcodeTable, list);
}

namespace
{
// Gives a loop bound over register numbers, not the number of declarations: with registers 0 and 2
// declared it gives 3, so callers also visit the gap at 1. Null or empty declarations give 0,
// which keeps callers' loops from touching a null pointer.
unsigned int DeclaredCount(const CShaderDecl* decl)
{
    return decl != nullptr && decl->GetCount() != 0 ? decl->GetMaxNumber() + 1 : 0;
}

// The parts of one write form, read from a write instruction of that form.
struct SForm
{
    bool stencilAlpha = false;
    bool color = false;
    bool clear = false;
    bool sourceDepth = false;
    bool destinationDepth = false;

    // Copies the answers out as plain flags, so the form stays valid after the instruction it was
    // read from is deleted.
    explicit SForm(const CGen4PSWriteRTInstruction& in)
        : stencilAlpha(in.HasDestinationStencilAntialiasAlpha()), color(in.HasColor()),
          clear(in.IsClearPrimitive()), sourceDepth(in.HasSourceDepth()),
          destinationDepth(in.HasDestinationDepth())
    {
    }
};
} // namespace

// Shared body for the families: it picks one opcode from the key, learns that form's operands from
// a throwaway instruction, then emits the per-target code and the writes. The tables must hold 16,
// 8 and 8 entries, as the index sums below reach 15, 7 and 7.
RETVAL CGen4PixelShaderDecomposer::AddEpilog(const GEN4_PSIL_OPCODE* writeTable,
                                             const GEN4_PSIL_OPCODE* clearTable,
                                             const GEN4_PSIL_OPCODE* dualSourceTable,
                                             CGen4LIRInstructionList* list)
{
    const CGen4PixelShaderSymbolTable* t = m_pPixelSymbolTable;
    const CPixelShader* shader = m_pPixelShader;
    if (t == nullptr || shader == nullptr || m_pKey == nullptr || list == nullptr ||
        writeTable == nullptr || clearTable == nullptr || dualSourceTable == nullptr)
    {
        return kUnsupported;
    }
    const SGen4PixelShaderKernelProgramCacheKey::SNonOrthogonalState& state =
        m_pKey->NonOrthogonalState;
    const PLATFORM pf = Platform();
    const unsigned int e = GetExecutionSize();
    const unsigned int passes = t->GetNumPasses();
    const unsigned int R = t->GetRegSize();

    // 1.-3. The colour count, the depth output and the two colours of dual-source blending.
    unsigned int n = state.GetColorWriteEnable() || state.GetAlphaTestEnable()
                         ? shader->GetRenderTargetCount()
                         : 0;
    const CShaderOutputDecl* outputs = shader->GetOutputRegisterDeclarations();
    const unsigned int outputCount = DeclaredCount(outputs);
    unsigned int depthRegister = 0;
    unsigned int depthChannel = 0;
    unsigned int firstColor = 0;
    unsigned int secondColor = 0;
    // Finds which register and channel hold the depth and which registers hold colours 0 and 1. A
    // usage that is not declared leaves its register at 0, and a later match replaces an earlier
    // one.
    for (unsigned int r = 0; r < outputCount; ++r)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            const SHADER_CHANNEL channel = static_cast<SHADER_CHANNEL>(c);
            const SHADER_USAGE usage = outputs->GetUsage(r, channel);
            if (usage == SHADER_USAGE_DEPTH)
            {
                depthRegister = r;
                depthChannel = c;
            }
            else if (usage == SHADER_USAGE_COLOR)
            {
                const unsigned int index = outputs->GetUsageIndex(r, channel);
                if (index == 0)
                {
                    firstColor = r;
                }
                else if (index == 1)
                {
                    secondColor = r;
                }
            }
        }
    }
    const bool dualSource = state.GetDualSourceBlendingEnabled();
    if (dualSource && n > 0)
    {
        // Both colours go out in one write, so a single target is counted. A count of 0 stays 0.
        n = 1;
    }
    // 4. The write form.
    const unsigned int b1 = state.GetSourceDepthToRenderTarget() ? 1 : 0;
    const unsigned int b2 = state.GetDestinationDepthPresent() ? 1 : 0;
    const unsigned int b3 = state.GetDestinationStencilPresent() ? 1 : 0;
    const unsigned int b5 = state.GetAntialiasAlphaToRenderTarget() ? 1 : 0;
    // The colour bit follows n, which is 0 when neither colour writes nor the alpha test is
    // enabled; the writes then take a form without colour.
    const unsigned int C = n > 0 ? 1 : 0;
    GEN4_PSIL_OPCODE opcode;
    if (state.GetIsClearPrimitive())
    {
        if (b2 != 0 || dualSource)
        {
            return kUnsupported;
        }
        // With stencil and colour but no source depth the index is 4 + 2 + 0 = 6, which is opcode
        // 46 in both families.
        opcode = clearTable[4 * b3 + 2 * C + b1];
    }
    else if (dualSource)
    {
        // Source and destination depth without stencil give 2 + 1 = 3, opcode 51. The antialias
        // alpha bit does not take part here.
        opcode = dualSourceTable[4 * b3 + 2 * b1 + b2];
    }
    else
    {
        // Stencil and antialias alpha share one operand and so one index bit. Antialias alpha,
        // colour and destination depth give 8 + 4 + 0 + 1 = 13, which is opcode 37 for 4_0 and 62
        // for 4_5.
        opcode = writeTable[8 * (b3 | b5) + 4 * C + 2 * b1 + b2];
    }
    // The form's parts, from a write of that form.
    CGen4PSWriteRTInstruction* probe = nullptr;
    // This instruction is never added to the list; it exists to be asked which operands the opcode
    // carries, and is deleted once the flags are copied.
    RETVAL result = CGen4PSWriteRTInstruction::Create(pf, opcode, e, R, probe);
    if (Failed(result))
    {
        return result;
    }
    const SForm form(*probe);
    CGen4PSWriteRTInstruction::Delete(probe);
    // The clear colour comes from the colour input's setup registers.
    unsigned int colorInput = 0;
    bool hasColorInput = false;
    if (form.color && form.clear)
    {
        const CShaderInputDecl* inputs = shader->GetInputRegisterDeclarations();
        // Looks for a declared input with a non-empty mask whose X channel is a colour. There is
        // no early exit, so the highest-numbered match below 32 is kept.
        for (unsigned int r = 0; r < DeclaredCount(inputs) && r < 32; ++r)
        {
            if (inputs->IsDeclared(r) && inputs->GetMask(r) != 0 &&
                inputs->GetUsage(r, SHADER_CHANNEL_X) == SHADER_USAGE_COLOR)
            {
                colorInput = r;
                hasColorInput = true;
            }
        }
        if (!hasColorInput)
        {
            return kUnsupported;
        }
    }
    // Decides whether source depth is taken from the shader's own depth output or from the
    // interpolated depth. The loads, splits and writes must agree on it.
    const bool depth = ComputesDepth(shader);

    // 5. The fog factor.
    result = ComputeFogFactor(list, depthRegister, depthChannel);

    // 6. The writes.
    unsigned int w = 0;
    // Set once a write marked as the last has been emitted; pastEnd records any write emitted
    // after that. Both are judged at the end of the method.
    bool ended = false;
    bool pastEnd = false;
    // Fills the write's register operands; `reg(k)` picks register k of a value of R registers
    // (all of them) or of one half (register j only).
    auto fill = [&](CGen4PSWriteRTInstruction& in, unsigned int p, bool perHalf, unsigned int j)
    {
        const unsigned int size = perHalf ? 1 : R;
        auto value = [&](unsigned int i, auto reg)
        {
            // For a half write, size is 1, so the operand's register 0 receives register j of the
            // value. Otherwise registers 0 to R - 1 are copied in order.
            for (unsigned int k = 0; k < size; ++k)
            {
                in.SetRegSource(i, k, reg(perHalf ? j : k));
            }
        };
        // Running operand index. The order is fixed: stencil and alpha, colour, source depth,
        // destination depth, then the two payload headers. Each part present must advance it, or
        // the later operands land in the wrong place.
        unsigned int i = 0;
        if (form.stencilAlpha)
        {
            in.SetRegSource(i++, 0, t->AntialiasAlphaDestinationStencil(p));
        }
        if (form.color && form.clear)
        {
            // The clear colour is one operand made of two registers whatever R is, so the index
            // advances once for both.
            in.SetRegSource(i, 0, t->InputInterpolant(colorInput, 0));
            in.SetRegSource(i, 1, t->InputInterpolant(colorInput, 2));
            ++i;
        }
        else if (form.color)
        {
            // The colour operands the form carries: all but the depths and the two headers.
            const unsigned int last = in.GetNumRegSources() - 2 - (form.sourceDepth ? 1 : 0) -
                                      (form.destinationDepth ? 1 : 0);
            // Visits slots 0 and 2, the first and second colour; slot 1 is kept for depth. With a
            // stencil operand, four colours, a source depth and two headers there are 8 sources,
            // so last is 8 - 2 - 1 = 5: operands 1 to 4 are filled and slot 2 is not reached.
            for (unsigned int slot = 0; slot < 3 && i < last; slot += 2)
            {
                for (unsigned int c = 0; c < 4 && i < last; ++c)
                {
                    value(i++, [&](unsigned int k) { return t->S(slot, c, p, k); });
                }
            }
        }
        if (form.sourceDepth)
        {
            // S(1, 0) is where the depth load before the write puts the shader's computed depth.
            value(i++, [&](unsigned int k)
                  { return depth ? t->S(1, 0, p, k) : t->InterpolatedDepth(p, k); });
        }
        if (form.destinationDepth)
        {
            value(i++, [&](unsigned int k) { return t->DestinationDepth(p, k); });
        }
        in.SetRegSource(i++, 0, t->PayloadR0(p));
        in.SetRegSource(i++, 0, t->PayloadR1(p));
    };
    auto write = [&](unsigned int rt, unsigned int p, bool perHalf, unsigned int j) -> RETVAL
    {
        return Emit<CGen4PSWriteRTInstruction>(
            list,
            [&](CGen4PSWriteRTInstruction*& out)
            { return CGen4PSWriteRTInstruction::Create(pf, opcode, e, perHalf ? 1 : R, out); },
            [&](CGen4PSWriteRTInstruction& in)
            {
                fill(in, p, perHalf, j);
                // Buffers are numbered in the order written, not by output register: if just
                // registers 0 and 2 are active, register 2 goes to buffer 1.
                in.SetColorBufferIndex(w);
                const bool lastPass = p + 1 == passes;
                if (perHalf)
                {
                    in.SetPixelScoreboardClear(true);
                    // Just the final half may end the thread, and then only in the final pass.
                    // With R = 2 and two passes, the fourth write is the one marked last.
                    if (j + 1 == R)
                    {
                        if (R != 1)
                        {
                            // A value of one register has no second half, so the flag is left
                            // alone when R is 1.
                            in.SetSecondHalf(true);
                        }
                        in.SetLastWrite(lastPass);
                    }
                }
                else if (n == 0 || w + 1 == n)
                {
                    // Reached for the final target, or when no colour is written. Each pass of
                    // that target clears the scoreboard, but only its final pass ends the thread:
                    // with n = 2 and two passes, that is w = 1, p = 1.
                    in.SetPixelScoreboardClear(true);
                    in.SetLastWrite(lastPass);
                }
                in.SetColorSaturate(shader->GetOutputSaturate(rt));
                if (depth)
                {
                    in.SetDepthSaturate(shader->GetOutputSaturate(depthRegister));
                }
                // Tested before ended is updated, so the ending write does not count as coming
                // after itself.
                pastEnd = pastEnd || ended;
                ended = ended || in.GetLastWrite();
            });
    };
    // A failed fog factor keeps this loop from running, and its error is returned at the bottom.
    for (unsigned int rt = 0; rt < outputCount && !Failed(result); ++rt)
    {
        if (!shader->GetRenderTargetActive(rt))
        {
            // When colours are written, an inactive target needs nothing. When none are, one
            // register must still be handled, since a write is what ends the thread.
            if (n > 0)
            {
                continue;
            }
            bool handle = rt == 0;
            if (depth)
            {
                // With a computed depth and no colour, the register that holds the depth stands in
                // for register 0.
                handle = false;
                for (unsigned int c = 0; c < 4; ++c)
                {
                    handle = handle || outputs->GetUsage(rt, static_cast<SHADER_CHANNEL>(c)) ==
                                           SHADER_USAGE_DEPTH;
                }
            }
            if (!handle)
            {
                continue;
            }
        }
        // Antialiasing and the alpha test take the write index w, while fog takes the output
        // register rt; the two differ once an inactive target has been skipped.
        result = LineAntiAliasing(list, w);
        if (!Failed(result))
        {
            result = AlphaTest(list, w);
        }
        if (!Failed(result))
        {
            result = ApplyFog(list, rt);
        }
        // Colours go to slot 0, where the fill step reads them. For dual source the register comes
        // from the usage index scan, not from rt.
        for (unsigned int c = 0; c < 4 && n > 0 && !Failed(result); ++c)
        {
            const SHADER_CHANNEL channel = static_cast<SHADER_CHANNEL>(c);
            result = LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, dualSource ? firstColor : rt,
                                  channel, 0, channel);
        }
        // The second colour goes to slot 2, leaving slot 1 to the depth.
        for (unsigned int c = 0; c < 4 && n > 0 && dualSource && !Failed(result); ++c)
        {
            const SHADER_CHANNEL channel = static_cast<SHADER_CHANNEL>(c);
            result =
                LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, secondColor, channel, 2, channel);
        }
        // Depth is loaded only if the key sends it and the shader computes it; otherwise the write
        // uses the interpolated depth, which needs no load here.
        if (!Failed(result) && b1 != 0 && depth)
        {
            result = LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, depthRegister,
                                  static_cast<SHADER_CHANNEL>(depthChannel), 1, SHADER_CHANNEL_X);
        }
        if (Failed(result))
        {
            break;
        }
        if (!dualSource)
        {
            result = ForEachPass(passes, [&](unsigned int p) { return write(rt, p, false, 0); });
            // The write lambda reads w by reference, so it may advance only after all passes of
            // this target are emitted.
            ++w;
            continue;
        }
        // Dual-source blending: each value split into its one-register halves, then one write
        // per half; only one render target is written.
        for (unsigned int p = 0; p < passes && !Failed(result); ++p)
        {
            // A value of one register is already the size a half write takes.
            if (R != 1)
            {
                // Emits one split with a single source of R registers and R destinations of one
                // register each. Source and destination name the same registers, so the half
                // writes can go on using the same symbols.
                auto split = [&](auto reg) -> RETVAL
                {
                    return Emit<CGen4CommonSplitInstruction>(
                        list,
                        [&](CGen4CommonSplitInstruction*& out) {
                            return CGen4CommonSplitInstruction::Create(
                                pf, GEN4_COMMONIL_OPCODE_SPLITREG, e, R, 1, out);
                        },
                        [&](CGen4CommonSplitInstruction& in)
                        {
                            for (unsigned int k = 0; k < R; ++k)
                            {
                                in.SetRegSource(0, k, reg(k));
                                in.SetRegDestination(k, 0, reg(k));
                            }
                        });
                };
                if (form.stencilAlpha)
                {
                    // This operand is a single register, so the picker ignores k and names the
                    // same one each time.
                    result =
                        split([&](unsigned int) { return t->AntialiasAlphaDestinationStencil(p); });
                }
                for (unsigned int slot = 0; slot < 3 && !Failed(result); slot += 2)
                {
                    for (unsigned int c = 0; c < 4 && !Failed(result); ++c)
                    {
                        result = split([&](unsigned int k) { return t->S(slot, c, p, k); });
                    }
                }
                if (!Failed(result) && form.sourceDepth)
                {
                    result =
                        split([&](unsigned int k)
                              { return depth ? t->S(1, 0, p, k) : t->InterpolatedDepth(p, k); });
                }
                if (!Failed(result) && form.destinationDepth)
                {
                    result = split([&](unsigned int k) { return t->DestinationDepth(p, k); });
                }
            }
            // Halves go out in ascending order because the one with j + 1 == R carries the
            // second-half and last-write marks.
            for (unsigned int j = 0; j < R && !Failed(result); ++j)
            {
                result = write(rt, p, true, j);
            }
        }
        break;
    }
    // 7. A kernel must end its thread with its last write.
    if (!Failed(result) && (!ended || pastEnd))
    {
        // Also the answer when the shader declares no outputs: the loop then emits no write, and
        // ended stays false.
        return kUnsupported;
    }
    return result;
}
} // namespace GHAL3D
