// CGen4PixelShaderKernelProgramPayload.cpp: the register numbering of one width's compile.
//
// The payload registers come first, in the order the windower delivers them: the thread
// header, the pixel data of each payload half (pixel positions, interpolated source depth,
// antialias alpha or stencil, destination depth), padding up to the payload start, the
// constants (two constant registers per payload register), the setup data of the position,
// the barycentric parameters, the clip distances and the inputs, and the flow-control stack.
// The virtual registers of the channel-serial decomposer follow, in a fixed order.
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"

#include <algorithm>

#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CShaderFunction.h"

namespace GHAL3D
{
namespace
{
// Equals the word Create and the other steps report on success; LoadShaderSymbolTable has no
// failing path and returns nothing else.
constexpr RETVAL kSuccess = 1;

// Bytes of one flow-control stack entry.
constexpr unsigned int kIPStackEntryBytes = 4;

// The key a program without one reads: nothing present, no position input.
SGen4PixelShaderKernelProgramCacheKey NoKey()
{
    SGen4PixelShaderKernelProgramCacheKey key = {};
    // The zeroed key alone would not do: the input scan in LoadShaderSymbolTable takes a register
    // without a usage as the position when its number equals this index, so an index of 0 would
    // turn an ordinary input 0 into the position.
    key.PreUnitOutput.SetPositionIndex(SGen4PixelShaderKernelProgramCacheKey::NO_POSITION_INPUT);
    return key;
}

// The input registers that can carry setup data.
constexpr unsigned int kInputRegisters = 32;

// Accepts a null declaration, so callers can probe a register file the shader does not declare at
// all.
bool Declared(const CShaderDecl* decl, unsigned int r)
{
    return decl != nullptr && decl->IsDeclared(r);
}
} // namespace

// The count test comes before GetMaxNumber, so the highest number is asked for only when one
// exists. The result is a loop bound, not a tally: with only register 5 declared it is 6, and
// loops up to it must still test each register with Declared.
unsigned int CGen4PixelShaderKernelProgram::DeclaredCount(const CShaderDecl* decl)
{
    return decl != nullptr && decl->GetCount() != 0 ? decl->GetMaxNumber() + 1 : 0;
}

// A missing shader or main function gives 0, for which LoadShaderSymbolTable reserves no stack.
// Recursion has no static bound, so it takes the full kMaxCallDepth.
unsigned int CGen4PixelShaderKernelProgram::MainCallDepth() const
{
    const CShaderFunction* main = m_pShader != nullptr ? m_pShader->GetMainFunction() : nullptr;
    if (main == nullptr)
    {
        return 0;
    }
    return main->HasRecursion() ? kMaxCallDepth
                                : std::min(main->MaxStaticCallDepth(), kMaxCallDepth);
}

// Must count the same optional items under the same conditions as the payload part of
// LoadShaderSymbolTable; if one changes alone, the dispatch start no longer agrees with the
// registers the kernel reads. It depends on m_UsesSourceDepth, which has to be settled before the
// call.
unsigned int
CGen4PixelShaderKernelProgram::GetDispatchGRFStartRegister(unsigned int payloadHalves) const
{
    const unsigned int n = std::max(payloadHalves, 1u);
    const SGen4PixelShaderKernelProgramCacheKey::SNonOrthogonalState* state =
        m_pKey != nullptr ? &m_pKey->NonOrthogonalState : nullptr;
    // Per half: the pixel data, then the optional interpolated depth, antialias alpha or
    // stencil, and destination depth.
    unsigned int perHalf = 1;
    if (m_UsesSourceDepth || (state != nullptr && state->GetSourceDepthPresent()))
    {
        perHalf += 2;
    }
    // Antialias alpha and stencil share one register, so either flag, or both, adds 1.
    if (state != nullptr &&
        (state->GetAntialiasAlphaPresent() || state->GetDestinationStencilPresent()))
    {
        perHalf += 1;
    }
    if (state != nullptr && state->GetDestinationDepthPresent())
    {
        perHalf += 2;
    }
    // The header counts once, the rest once per half. The sum is rounded up to a multiple of 2 * n
    // and then divided by n. Two halves with source depth: 1 + 2 * 3 = 7, rounded to 8, gives 4;
    // one half with nothing optional: 1 + 1 = 2 gives 2. The rounding makes the division exact and
    // the result even.
    const unsigned int registers = 1 + n * perHalf;
    const unsigned int unit = 2 * n;
    return (registers + unit - 1) / unit * unit / n;
}

// The order of the allocation calls is the register layout, so moving one renumbers everything
// after it. A null key is replaced by the empty one, but a shader must be present, and the symbol
// table needs at least one pass because the padding loop divides by the pass count.
RETVAL CGen4PixelShaderKernelProgram::LoadShaderSymbolTable(CGen4PixelShaderSymbolTable& t)
{
    static const SGen4PixelShaderKernelProgramCacheKey kNoKey = NoKey();
    const SGen4PixelShaderKernelProgramCacheKey& key = m_pKey != nullptr ? *m_pKey : kNoKey;
    const SGen4PixelShaderKernelProgramCacheKey::SNonOrthogonalState& state =
        key.NonOrthogonalState;
    const unsigned int passes = t.GetNumPasses();
    const unsigned int regSize = t.GetRegSize();

    // The thread header and the pixel data of each payload half.
    t.SetPayloadR0(0, t.AllocatePayloadGRFRegister());
    // The same test as in GetDispatchGRFStartRegister: either the shader's own use or the key's
    // flag brings in the two depth registers.
    const bool sourceDepth = m_UsesSourceDepth || state.GetSourceDepthPresent();
    for (unsigned int pass = 0; pass < passes; ++pass)
    {
        t.SetPayloadR1(pass, t.AllocatePayloadGRFRegister());
        if (sourceDepth)
        {
            t.SetInterpolatedDepth(pass, 0, t.AllocatePayloadGRFRegister());
            t.SetInterpolatedDepth(pass, 1, t.AllocatePayloadGRFRegister());
        }
        if (state.GetAntialiasAlphaPresent() || state.GetDestinationStencilPresent())
        {
            t.SetAntialiasAlphaDestinationStencil(pass, t.AllocatePayloadGRFRegister());
        }
        if (state.GetDestinationDepthPresent())
        {
            t.SetDestinationDepth(pass, 0, t.AllocatePayloadGRFRegister());
            t.SetDestinationDepth(pass, 1, t.AllocatePayloadGRFRegister());
        }
    }
    // These registers are taken only to move the count on and are recorded nowhere. Two passes
    // with source depth stand at 7 here and are padded to 8, which is twice the 4 that
    // GetDispatchGRFStartRegister gives for two halves.
    while (t.GetNumPayloadGRFRegisters() % (2 * passes) != 0)
    {
        t.AllocatePayloadGRFRegister();
    }
    m_URBPayloadStartRegister = t.GetNumPayloadGRFRegisters();

    // Constants: the render-target constants when the shader reads its position, the fog
    // constants when something is read already or fog or alpha test needs them; a register
    // not read moves the window's start instead.
    unsigned int readOffset = 0;
    // The constants are read as one contiguous window. While readLength is 0, an unneeded row is
    // skipped by raising readOffset; once a row has been read, each later one up to the last
    // needed must be read too, wanted or not.
    unsigned int readLength = 0;
    if (m_pShader->DeclaresInputPosition())
    {
        ++readLength;
        t.SetRenderTargetConstants(t.AllocatePayloadGRFRegister());
    }
    else
    {
        ++readOffset;
    }
    // The first condition keeps the window contiguous: after the render-target row, the fog row
    // cannot be left out even if nothing uses it.
    if (readLength != 0 || state.GetFogEnable() ||
        (state.GetAlphaTestEnable() &&
         (state.GetDualSourceBlendingEnabled() || state.GetMrtEnable())))
    {
        ++readLength;
        t.SetFogConstants(t.AllocatePayloadGRFRegister());
    }
    else
    {
        ++readOffset;
    }
    const CShaderDecl* constants = m_pShader->GetConstantRegisterDeclarations();
    const unsigned int constantCount = DeclaredCount(constants);
    unsigned int pair = 0;
    // Skipping is possible only while the window is still empty. With neither special row read and
    // only constants 4 and 6 declared, readOffset goes from 2 to 4 here, and the next loop reads
    // pairs 4 and 6, so readLength becomes 2.
    if (readLength == 0)
    {
        // Leading pairs of which neither register is declared are not read.
        while (pair < constantCount && !Declared(constants, pair) && !Declared(constants, pair + 1))
        {
            ++readOffset;
            pair += 2;
        }
    }
    // Undeclared pairs in the middle still take a payload register, since the window has no holes.
    // Both constants of a pair map to the same register.
    for (; pair < constantCount; pair += 2)
    {
        ++readLength;
        const unsigned int r = t.AllocatePayloadGRFRegister();
        t.SetConstantRegister(pair, r);
        t.SetConstantRegister(pair + 1, r);
    }
    // An empty window has no meaningful start, so the skipped rows counted so far are dropped.
    if (readLength == 0)
    {
        readOffset = 0;
    }
    m_ConstantURBEntryReadOffset = readOffset;
    m_ConstantURBEntryReadLength = readLength;

    // Setup data: the position, the barycentric parameters, the clip distances, the inputs.
    m_URBEntryReadOffset = 1;
    // Marks where the setup data begins, directly behind the constants; the read length below is
    // measured from here.
    const unsigned int setupStart = t.GetNumPayloadGRFRegisters();
    const unsigned int position = t.AllocatePayloadGRFRegister();
    for (unsigned int i = 0; i < 4; ++i)
    {
        t.SetPositionInterpolant(i, position);
    }
    if (key.PreUnitOutput.GetBarycentricInterpolationMode() != 0)
    {
        for (unsigned int half = 0; half < 2; ++half)
        {
            const unsigned int r = t.AllocatePayloadGRFRegister();
            t.SetBarycentricInterpolant(2 * half, r);
            t.SetBarycentricInterpolant(2 * half + 1, r);
        }
    }
    // Limited to what the symbol table can record, even if the key asks for more.
    const unsigned int clipRegisters =
        std::min(key.PreUnitOutput.GetNumClipDistanceRegs(), t.GetMaxClipDistanceInputs());
    for (unsigned int r = 0; r < clipRegisters; ++r)
    {
        for (unsigned int half = 0; half < 2; ++half)
        {
            const unsigned int p = t.AllocatePayloadGRFRegister();
            t.SetClipDistanceInterpolant(r, 2 * half, p);
            t.SetClipDistanceInterpolant(r, 2 * half + 1, p);
        }
    }
    const CShaderInputDecl* inputs = m_pShader->GetInputRegisterDeclarations();
    // Registers are visited in ascending order and each interpolated one takes the next two
    // payload registers, so the order of this loop decides where each input's setup data is
    // expected.
    for (unsigned int r = 0; r < kInputRegisters; ++r)
    {
        bool interpolated = false;
        if (Declared(inputs, r))
        {
            bool isPosition = false;
            bool isClipDistance = false;
            unsigned int clipIndex = 0;
            const unsigned int mask = inputs->GetMask(r);
            for (unsigned int c = 0; c < 4; ++c)
            {
                if ((mask & (1u << c)) == 0)
                {
                    continue;
                }
                const SHADER_CHANNEL channel = static_cast<SHADER_CHANNEL>(c);
                const SHADER_USAGE usage = inputs->GetUsage(r, channel);
                if (usage == SHADER_USAGE_CLIP_DISTANCE)
                {
                    isClipDistance = true;
                    clipIndex = inputs->GetUsageIndex(r, channel);
                }
                // A register without a usage counts as the position when the key names its number;
                // this is where NO_POSITION_INPUT matters.
                if (usage == SHADER_USAGE_POSITION ||
                    (usage == SHADER_USAGE_NONE && r == key.PreUnitOutput.GetPositionIndex()))
                {
                    isPosition = true;
                }
            }
            // Position and clip distance inputs reuse the registers set up above and take none of
            // their own. If a register carries both usages, the position wins. A clip index above
            // 1 falls back to 0.
            if (isPosition || isClipDistance)
            {
                const unsigned int index = clipIndex > 1 ? 0 : clipIndex;
                for (unsigned int i = 0; i < 4; ++i)
                {
                    t.SetInputInterpolant(r, i,
                                          isPosition ? t.PositionInterpolant(i)
                                                     : t.ClipDistanceInterpolant(index, i));
                }
            }
            else
            {
                interpolated = true;
            }
        }
        else
        {
            // The fog coordinate is delivered whether or not the shader reads it.
            interpolated = state.GetFogEnable() && r == key.PreUnitOutput.GetFogSourceIndex();
        }
        if (interpolated)
        {
            // Four interpolants in two registers: 0 and 1 in the first, 2 and 3 in the second.
            for (unsigned int half = 0; half < 2; ++half)
            {
                const unsigned int p = t.AllocatePayloadGRFRegister();
                t.SetInputInterpolant(r, 2 * half, p);
                t.SetInputInterpolant(r, 2 * half + 1, p);
            }
        }
    }
    // Covers everything since setupStart. The position, the barycentric parameters and two
    // ordinary inputs make 1 + 2 + 4 = 7 registers.
    m_URBEntryReadLength = t.GetNumPayloadGRFRegisters() - setupStart;
    // Turns the position's register number back into a URB row by taking off the payload and the
    // constants in front of it. With the payload start at 4, two constant registers and the
    // position in register 6, this is 6 - 2 - 4 + 1 = 1. It relies on m_URBPayloadStartRegister
    // and both read offsets being set already.
    m_DepthCoefficientURBReadOffset = t.PositionInterpolant(2) - m_ConstantURBEntryReadLength -
                                      m_URBPayloadStartRegister + m_URBEntryReadOffset;

    // The flow-control stack: one entry per call level and one more, in whole registers.
    const unsigned int callDepth = MainCallDepth();
    // The lower bound of 1 keeps the division below valid if the register size were under one
    // entry.
    const unsigned int entriesPerRegister =
        std::max(m_KernelCaps.GetWord(G4HDL::KERNELCAPS_REGISTER_SIZE) / kIPStackEntryBytes, 1u);
    // Rounds callDepth + 1 entries up to whole registers. With 8 entries per register, depth 7
    // needs 1 register and depth 8 needs 2; depth 0 needs none.
    const unsigned int stackSize =
        callDepth != 0 ? (callDepth + 1 + entriesPerRegister - 1) / entriesPerRegister : 0;
    t.SetIPStackSize(stackSize);
    if (stackSize != 0)
    {
        t.SetIPStackLocation(t.AllocatePayloadGRFRegister());
        // Only the first register is recorded as the location; the others are reserved right
        // behind it so that nothing else is numbered there.
        for (unsigned int i = 1; i < stackSize; ++i)
        {
            t.AllocatePayloadGRFRegister();
        }
    }

    // Virtual registers of the decomposer.
    auto pairOf = [&t](auto set)
    {
        // Both numbers are drawn before either is stored, so the two elements of a pair come from
        // successive allocations.
        const unsigned int first = t.AllocateVirtualRegister();
        const unsigned int second = t.AllocateVirtualRegister();
        set(0, first);
        set(1, second);
    };
    // Starts at 1 because pass 0 uses the real header in the payload; the other passes get a
    // virtual register in its place.
    for (unsigned int pass = 1; pass < passes; ++pass)
    {
        t.SetPayloadR0(pass, t.AllocateVirtualRegister());
    }
    typedef void (CGen4PixelShaderSymbolTable::*PFNSETPAIR)(unsigned int, unsigned int,
                                                            unsigned int);
    static const PFNSETPAIR kPixelPairs[] = {
        &CGen4PixelShaderSymbolTable::SetPixelDeltaX, &CGen4PixelShaderSymbolTable::SetPixelDeltaY,
        &CGen4PixelShaderSymbolTable::SetPixelInvW, &CGen4PixelShaderSymbolTable::SetPixelW,
        &CGen4PixelShaderSymbolTable::SetFog};
    // The table's order fixes the numbering: all passes of one quantity come before the next
    // quantity.
    for (PFNSETPAIR set : kPixelPairs)
    {
        for (unsigned int pass = 0; pass < passes; ++pass)
        {
            pairOf([&](unsigned int i, unsigned int r) { (t.*set)(pass, i, r); });
        }
    }
    // Pairs are taken whatever regSize is, giving 9 * 4 * 2 = 72 virtual registers per pass.
    for (unsigned int i = 0; i < 9; ++i)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            for (unsigned int pass = 0; pass < passes; ++pass)
            {
                pairOf([&](unsigned int k, unsigned int r) { t.SetS(i, c, pass, k, r); });
            }
        }
    }
    for (unsigned int i = 0; i < 2; ++i)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            for (unsigned int pass = 0; pass < passes; ++pass)
            {
                pairOf([&](unsigned int k, unsigned int r) { t.SetD(i, c, pass, k, r); });
            }
        }
    }
    for (unsigned int i = 0; i < 2; ++i)
    {
        for (unsigned int pass = 0; pass < passes; ++pass)
        {
            t.SetF(i, pass, t.AllocateVirtualRegister());
        }
    }
    for (unsigned int pass = 0; pass < passes; ++pass)
    {
        // Unlike the pairs above, this takes exactly regSize registers per pass.
        for (unsigned int k = 0; k < regSize; ++k)
        {
            t.SetT(0, pass, k, t.AllocateVirtualRegister());
        }
    }

    // Indexed inputs: through the address register for a small SIMD8 range, else in scratch.
    if (inputs != nullptr && inputs->HasIndexing())
    {
        const unsigned int highest = inputs->GetMaxIndexedInputRegisterNum();
        // A highest register of 15 still fits, 16 does not. More than one pass or register per
        // value also leads to scratch.
        if (passes == 1 && regSize == 1 && highest + 1 <= 16)
        {
            for (unsigned int i = 0; i < 2; ++i)
            {
                t.SetInputLookupTable(i, 0, 0, t.AllocateVirtualRegister());
            }
        }
        else
        {
            // Every number from 0 to the highest gets space, declared or not, which keeps the
            // blocks equally spaced for an index known only at run time. A highest register of 5
            // with two passes and regSize 1 takes 6 * 8 = 48 scratch registers.
            for (unsigned int r = 0; r <= highest; ++r)
            {
                for (unsigned int s = 0; s < 4 * passes * regSize; ++s)
                {
                    t.AllocateIndexedInputScratchRegister();
                }
            }
        }
    }

    // The shader's own registers, four channels by pass by register of the value.
    auto perChannel = [&](unsigned int reg, auto set)
    {
        // The register of the value is the innermost loop, so the parts of one channel in one pass
        // are allocated one after another.
        for (unsigned int c = 0; c < 4; ++c)
        {
            for (unsigned int pass = 0; pass < passes; ++pass)
            {
                for (unsigned int k = 0; k < regSize; ++k)
                {
                    set(reg, c, pass, k, t.AllocateVirtualRegister());
                }
            }
        }
    };
    for (unsigned int r = 0; r < DeclaredCount(inputs); ++r)
    {
        if (Declared(inputs, r))
        {
            perChannel(r, [&](unsigned int a, unsigned int c, unsigned int h, unsigned int k,
                              unsigned int v) { t.SetInput(a, c, h, k, v); });
        }
    }
    const CShaderDecl* temporaries = m_pShader->GetTemporaryRegisterDeclarations();
    for (unsigned int r = 0; r < DeclaredCount(temporaries); ++r)
    {
        if (Declared(temporaries, r))
        {
            perChannel(r, [&](unsigned int a, unsigned int c, unsigned int h, unsigned int k,
                              unsigned int v) { t.SetTemporary(a, c, h, k, v); });
        }
    }
    const CShaderOutputDecl* outputs = m_pShader->GetOutputRegisterDeclarations();
    for (unsigned int r = 0; r < DeclaredCount(outputs); ++r)
    {
        // The scratch is taken before the Declared test, so gaps in the numbering keep their
        // block, while virtual registers go to declared outputs only. A null declaration gives a
        // loop count of 0 and is not dereferenced.
        if (outputs->HasIndexing())
        {
            for (unsigned int s = 0; s < 4 * passes * regSize; ++s)
            {
                t.AllocateIndexedOutputScratchRegister();
            }
        }
        if (Declared(outputs, r))
        {
            perChannel(r, [&](unsigned int a, unsigned int c, unsigned int h, unsigned int k,
                              unsigned int v) { t.SetOutput(a, c, h, k, v); });
        }
    }

    // One predicate per channel and pass, independent of regSize.
    for (unsigned int c = 0; c < 4; ++c)
    {
        for (unsigned int pass = 0; pass < passes; ++pass)
        {
            t.SetPredicate(0, c, pass, t.AllocateVirtualRegister());
        }
    }
    static const PFNSETPAIR kQuads[] = {
        &CGen4PixelShaderSymbolTable::SetPixelDeltaXY,
        &CGen4PixelShaderSymbolTable::SetInterleavedNonPerspectiveB0B1,
        &CGen4PixelShaderSymbolTable::SetInterleavedPerspectiveB0B1};
    for (PFNSETPAIR set : kQuads)
    {
        for (unsigned int pass = 0; pass < passes; ++pass)
        {
            for (unsigned int i = 0; i < 4; ++i)
            {
                (t.*set)(pass, i, t.AllocateVirtualRegister());
            }
        }
    }

    // Indexed temporary arrays live in scratch, four channels by pass by register each.
    const CShaderIndexedTemporaryArrayDecl* arrays =
        m_pShader->GetIndexedTemporaryArrayDeclarations();
    for (unsigned int a = 0; a < DeclaredCount(arrays); ++a)
    {
        if (Declared(arrays, a))
        {
            // An array of 10 elements with two passes and regSize 1 takes 10 * 2 * 1 * 4 = 80
            // scratch registers. The size recorded next is in elements, without those factors.
            const unsigned int size = arrays->GetSize(a);
            t.AllocateIndexedTemporaryScratchRegisters(size * passes * regSize * 4);
            t.SetIndexedTemporaryArraySize(a, size);
        }
    }
    return kSuccess;
}
} // namespace GHAL3D
