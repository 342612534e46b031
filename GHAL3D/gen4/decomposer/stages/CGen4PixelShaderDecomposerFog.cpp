// CGen4PixelShaderDecomposerFog.cpp: the fixed-function steps the render-target write epilog
// runs on the final colour: the fog factor and the fog blend, the alpha test of MRT and
// dual-source kernels, and the coverage of anti-aliased lines multiplied into the alpha.
//
// The objects of this class serve render-core families 3 to 7 only; the forms for families 8
// and 9 would read the newer key, which no object holds, so they answer 2.
#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderDecomposer.h"

#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderEmit.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CPixelShader.h"

namespace GHAL3D
{
using namespace pixelemit;

namespace
{
// These are pixel-shader instruction numbers. The fog and conversion ones are handed to PSALU as
// plain integers, while the two antialias ones are cast to GEN4_PSIL_OPCODE, because
// MultiplyAntialiasAlpha takes that type.
constexpr unsigned int kPSFogLinear = 15;
constexpr unsigned int kPSFogExp = 16;
constexpr unsigned int kPSFogExp2 = 17;
constexpr unsigned int kPSApplyFog = 18;
constexpr unsigned int kPSAntialiasAlpha4Bit = 20;
constexpr unsigned int kPSAntialiasAlpha8Bit = 21;
constexpr unsigned int kPSFloatToUnsigned = 22;
// IEEE single-precision bit patterns, 255.0 here and 0.5 below, kept as integers because
// SetImmSourceValue is given raw bits. Writing 255u instead would put a tiny denormal into the
// float multiply-add of AlphaTest.
constexpr uint32_t k255 = 0x437F0000u;
constexpr uint32_t kHalf = 0x3F000000u;

bool NewerFamily(PLATFORM platform)
{
    // Only 8 and 9 count as newer. Any other family number goes down the ordinary path, so a
    // further family has to be added here to be refused.
    return platform.CoreFamily == 8 || platform.CoreFamily == 9;
}

// A saturating float move of R registers per pass, the destination and source of each register
// given by `to` and `from`.
template <class To, class From>
RETVAL Clamp(CGen4LIRInstructionList* list, PLATFORM pf, unsigned int e, unsigned int R, To&& to,
             From&& from)
{
    // `to` and `from` may name the same register, and callers use that to clamp a value in place.
    // One instruction covers the R registers of a single pass, so callers wrap this in
    // ForEachPass.
    return CSALU(list, pf, e, GEN4_CSIL_OPCODE_FMOV, R,
                 [&](CGen4CSALUInstruction& in)
                 {
                     for (unsigned int k = 0; k < R; ++k)
                     {
                         in.SetRegDestination(0, k, to(k));
                         in.SetRegSource(0, k, from(k));
                     }
                     // Saturation is what makes this move a clamp: the result is limited to 0..1.
                     // Without it the instruction would be a plain copy.
                     in.SetDestinationSaturate(0, true);
                 });
}
} // namespace

// Emits one fog instruction per pass that leaves the factor in the Fog registers, where ApplyFog
// later reads it, so this has to be emitted first. The depth register and channel matter only when
// the fog source is 0 and the shader computes its own depth. Returns 1 when there is nothing to
// emit and kUnsupported when the key or the family cannot be handled.
RETVAL CGen4PixelShaderDecomposer::ComputeFogFactor(CGen4LIRInstructionList* list,
                                                    unsigned int depthRegister,
                                                    unsigned int depthChannel)
{
    const CGen4PixelShaderSymbolTable* t = m_pPixelSymbolTable;
    // This test precedes the fog enable, so families 8 and 9 get kUnsupported even when fog is
    // off.
    if (NewerFamily(Platform()) || t == nullptr || m_pKey == nullptr)
    {
        return kUnsupported;
    }
    const SGen4PixelShaderKernelProgramCacheKey::SNonOrthogonalState& state =
        m_pKey->NonOrthogonalState;
    const unsigned int function = static_cast<unsigned int>(state.GetFogFunction());
    const unsigned int source = static_cast<unsigned int>(state.GetFogSource());
    // Function 0 asks for no computed factor. ApplyFog looks at the enable alone, so in that case
    // it still blends, with whatever the Fog registers already hold.
    if (!state.GetFogEnable() || function == 0 || t->GetNumPasses() == 0)
    {
        return 1;
    }
    // Sources 0 to 2 are handled by the selection below. Source 3 must be turned away here, or it
    // would fall through to the depth case meant for source 0.
    if (source == 3)
    {
        return kUnsupported;
    }
    // 1 selects the exponential form and 2 the squared exponential. Any other value that gets here
    // is treated as linear, 0 having returned above.
    const unsigned int opcode = function == 1   ? kPSFogExp
                                : function == 2 ? kPSFogExp2
                                                : kPSFogLinear;
    // Looked up once, outside the lambda, since it depends on the shader and not on the pass.
    const bool depth = ComputesDepth(m_pPixelShader);
    const unsigned int R = t->GetRegSize();
    return ForEachPass(
        t->GetNumPasses(),
        [&](unsigned int p)
        {
            return PSALU(list, Platform(), GetExecutionSize(), opcode, R,
                         [&](CGen4LIRInstruction& in)
                         {
                             for (unsigned int k = 0; k < R; ++k)
                             {
                                 in.SetRegDestination(0, k, t->Fog(p, k));
                                 // Source 1 takes the pixel's W. Source 2 takes the Fog registers
                                 // themselves, so the incoming coordinate is overwritten by the
                                 // factor made from it and is gone afterwards. Source 0 takes
                                 // depth: the shader's own output if it writes one, otherwise the
                                 // interpolated value.
                                 in.SetRegSource(0, k,
                                                 source == 1   ? t->PixelW(p, k)
                                                 : source == 2 ? t->Fog(p, k)
                                                 : depth
                                                     ? t->Output(depthRegister, depthChannel, p, k)
                                                     : t->InterpolatedDepth(p, k));
                             }
                             // The constants are a single register shared by all passes, hence
                             // index 0 outside the loop over k.
                             in.SetRegSource(1, 0, t->FogConstants());
                         });
        });
}

// Blends the fog into the colour of output `reg`. The clamped factor is made once in D(0, 1) and
// then each colour channel is loaded into S(0, 0), blended into D(0, 0) and stored back. The
// factor must stay intact through all three rounds, so nothing in the loop may use D(0, 1) as a
// temporary.
RETVAL CGen4PixelShaderDecomposer::ApplyFog(CGen4LIRInstructionList* list, unsigned int reg)
{
    const CGen4PixelShaderSymbolTable* t = m_pPixelSymbolTable;
    if (NewerFamily(Platform()) || t == nullptr || m_pKey == nullptr)
    {
        return kUnsupported;
    }
    if (!m_pKey->NonOrthogonalState.GetFogEnable())
    {
        return 1;
    }
    const PLATFORM pf = Platform();
    const unsigned int e = GetExecutionSize();
    const unsigned int passes = t->GetNumPasses();
    const unsigned int R = t->GetRegSize();
    // Without a pixel shader object the output counts as not saturated and the colour is blended
    // as it stands.
    const bool saturate = m_pPixelShader != nullptr && m_pPixelShader->GetOutputSaturate(reg);
    // The factor is clamped into a separate register, so the Fog registers keep their unclamped
    // value. A linear factor can leave 0..1 when the coordinate lies outside the fog range, and
    // blending with it would extrapolate past the fog colour or the pixel colour.
    RETVAL result =
        ForEachPass(passes,
                    [&](unsigned int p)
                    {
                        return Clamp(
                            list, pf, e, R, [&](unsigned int k) { return t->D(0, 1, p, k); },
                            [&](unsigned int k) { return t->Fog(p, k); });
                    });
    // The colour channels only: the alpha is never fogged.
    for (unsigned int c = 0; c < 3 && !Failed(result); ++c)
    {
        const SHADER_CHANNEL channel = static_cast<SHADER_CHANNEL>(c);
        // Going through LoadRegister rather than reading Output directly lets this work for
        // indexed outputs too, which have to be fetched from scratch memory first.
        result = LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, reg, channel, 0, SHADER_CHANNEL_X);
        if (!Failed(result))
        {
            result = ForEachPass(
                passes,
                [&](unsigned int p)
                {
                    RETVAL r = 1;
                    // The clamp has to come before the blend. With a colour of 2.0 and a factor of
                    // 0.5, blending first would give 1.0 plus half the fog colour, where clamping
                    // first gives 0.5 plus half the fog colour.
                    if (saturate)
                    {
                        r = Clamp(
                            list, pf, e, R, [&](unsigned int k) { return t->S(0, 0, p, k); },
                            [&](unsigned int k) { return t->S(0, 0, p, k); });
                    }
                    // r starts as 1, which is not a failure, so an output without saturation
                    // passes straight on to the blend.
                    if (Failed(r))
                    {
                        return r;
                    }
                    return PSALU(list, pf, e, kPSApplyFog, R,
                                 [&](CGen4PSALUInstruction& in)
                                 {
                                     for (unsigned int k = 0; k < R; ++k)
                                     {
                                         in.SetRegDestination(0, k, t->D(0, 0, p, k));
                                         in.SetRegSource(0, k, t->S(0, 0, p, k));
                                         in.SetRegSource(1, k, t->D(0, 1, p, k));
                                     }
                                     in.SetRegSource(2, 0, t->FogConstants());
                                     // The registers are the same in every round of the loop, so
                                     // this component number is the only thing in the instruction
                                     // that tells red, green and blue apart.
                                     in.SetFogComponent(c);
                                 });
                });
        }
        if (!Failed(result))
        {
            // Takes the blended value from D(0, 0) and puts it back in the output the channel was
            // loaded from.
            result =
                StoreRegister(list, 0, SHADER_CHANNEL_X, SHADER_REGISTER_FILE_OUTPUT, reg, channel);
        }
    }
    return result;
}

// Emits instructions that discard pixels by the alpha of output 0. The float format compares the
// clamped alpha directly; other formats first scale it to an integer. D(0, 0) to D(0, 2) and the
// flag F(0, p) are overwritten, while the output itself is only read.
RETVAL CGen4PixelShaderDecomposer::AlphaTest(CGen4LIRInstructionList* list, unsigned int writeIndex)
{
    const CGen4PixelShaderSymbolTable* t = m_pPixelSymbolTable;
    if (t == nullptr || m_pKey == nullptr)
    {
        return kUnsupported;
    }
    const SGen4PixelShaderKernelProgramCacheKey::SNonOrthogonalState& state =
        m_pKey->NonOrthogonalState;
    // The test is emitted with render-target write 0 only, so a kernel with several writes does
    // not repeat it. Kernels with neither dual-source blending nor MRT get nothing here.
    if (!state.GetAlphaTestEnable() || writeIndex != 0 ||
        (!state.GetDualSourceBlendingEnabled() && !state.GetMrtEnable()))
    {
        return 1;
    }
    const unsigned int function = static_cast<unsigned int>(state.GetAlphaTestFunction());
    // Function 0 needs no test, so no pixel is discarded and no register is touched.
    if (function == 0)
    {
        return 1;
    }
    const PLATFORM pf = Platform();
    const unsigned int e = GetExecutionSize();
    const unsigned int passes = t->GetNumPasses();
    const unsigned int R = t->GetRegSize();
    // Function 1 lets no pixel pass. The alpha value is irrelevant, so it is neither loaded nor
    // compared, and the kill needs only the payload header.
    if (function == 1)
    {
        return ForEachPass(passes,
                           [&](unsigned int p)
                           {
                               return Comparison(list, pf, e, GEN4_CSIL_OPCODE_DISCARD_KILLALL, R,
                                                 [&](CGen4CSComparisonInstruction& in)
                                                 { in.SetRegSource(0, 0, t->PayloadR0(p)); });
                           });
    }
    // Functions 2 to 7: less, equal, less or equal, greater, not equal, greater or equal.
    static const SHADER_COMPARISON kComparisons[8] = {
        SHADER_COMPARISON_LT, SHADER_COMPARISON_LT, SHADER_COMPARISON_LT, SHADER_COMPARISON_EQ,
        SHADER_COMPARISON_LE, SHADER_COMPARISON_GT, SHADER_COMPARISON_NE, SHADER_COMPARISON_GE};
    // Functions 0 and 1 have returned already, so the first two table entries are only fillers
    // that keep the index equal to the function number. The mask keeps the index within the eight
    // entries. Function 5, for example, gives GT.
    const SHADER_COMPARISON comparison = kComparisons[function & 7];
    // Clamped into a temporary so that the alpha later written to the target is unchanged. The
    // clamp also bounds the integer form: alpha in 0..1 becomes 0.5 to 255.5 after scaling.
    RETVAL result =
        ForEachPass(passes,
                    [&](unsigned int p)
                    {
                        return Clamp(
                            list, pf, e, R, [&](unsigned int k) { return t->D(0, 0, p, k); },
                            [&](unsigned int k) { return t->Output(0, 3, p, k); });
                    });
    const bool floatFormat = static_cast<unsigned int>(state.GetAlphaTestFormat()) == 1;
    // The D channel holding the value to compare: 0 for the clamped float, 2 for the converted
    // integer.
    unsigned int tested = 0;
    if (!Failed(result) && !floatFormat)
    {
        // alpha x 255 + 0.5 as an unsigned integer, compared on the scale 0..255.
        result = ForEachPass(passes,
                             [&](unsigned int p)
                             {
                                 // Multiplies by the first immediate and adds the second. An alpha
                                 // of 0.5 gives 0.5 x 255 + 0.5 = 128.0, which converts to 128.
                                 return CSALU(list, pf, e, GEN4_CSIL_OPCODE_FMAD_II, R,
                                              [&](CGen4LIRInstruction& in)
                                              {
                                                  for (unsigned int k = 0; k < R; ++k)
                                                  {
                                                      in.SetRegDestination(0, k, t->D(0, 1, p, k));
                                                      in.SetRegSource(0, k, t->D(0, 0, p, k));
                                                  }
                                                  in.SetImmSourceValue(0, k255);
                                                  in.SetImmSourceValue(1, kHalf);
                                              });
                             });
        if (!Failed(result))
        {
            result =
                ForEachPass(passes,
                            [&](unsigned int p)
                            {
                                // The conversion is a separate instruction because the
                                // multiply-add result is still a float, whereas the comparison
                                // chosen for this format works on unsigned integers.
                                return PSALU(list, pf, e, kPSFloatToUnsigned, R,
                                             [&](CGen4LIRInstruction& in)
                                             {
                                                 for (unsigned int k = 0; k < R; ++k)
                                                 {
                                                     in.SetRegDestination(0, k, t->D(0, 2, p, k));
                                                     in.SetRegSource(0, k, t->D(0, 1, p, k));
                                                 }
                                             });
                            });
        }
        tested = 2;
    }
    if (!Failed(result))
    {
        result =
            ForEachPass(passes,
                        [&](unsigned int p)
                        {
                            // The opcode must match the type left in D(0, tested): float for
                            // channel 0, unsigned integer for channel 2. Mixing them would compare
                            // float bits as an integer or the reverse.
                            return Comparison(list, pf, e,
                                              floatFormat ? GEN4_CSIL_OPCODE_DISCARD_FALPHATEST
                                                          : GEN4_CSIL_OPCODE_DISCARD_UDALPHATEST,
                                              R,
                                              [&](CGen4CSComparisonInstruction& in)
                                              {
                                                  in.SetFlagDestination(0, t->F(0, p));
                                                  for (unsigned int k = 0; k < R; ++k)
                                                  {
                                                      in.SetRegSource(0, k, t->D(0, tested, p, k));
                                                  }
                                                  // The other operand comes from the fog constants
                                                  // register, so alpha testing depends on that
                                                  // register being supplied even in a kernel without
                                                  // fog.
                                                  in.SetRegSource(1, 0, t->FogConstants());
                                                  in.SetRegSource(2, 0, t->PayloadR0(p));
                                                  in.SetComparison(comparison);
                                              });
                        });
    }
    return result;
}

// The base class has no line coverage of its own. The two versions at the end, for CGen4_0 and
// CGen4_5, check the key and call MultiplyAntialiasAlpha with their own opcode.
RETVAL CGen4PixelShaderDecomposer::LineAntiAliasing(CGen4LIRInstructionList*, unsigned int)
{
    return kUnsupported;
}

// Works in two steps: `opcode` turns payload data into a coverage value in D(0, 0), then the alpha
// of output 0 is multiplied by it in place. Callers have already checked the key and that there is
// at least one pass.
RETVAL CGen4PixelShaderDecomposer::MultiplyAntialiasAlpha(CGen4LIRInstructionList* list,
                                                          unsigned int writeIndex,
                                                          GEN4_PSIL_OPCODE opcode)
{
    const CGen4PixelShaderSymbolTable* t = m_pPixelSymbolTable;
    if (t == nullptr)
    {
        return kUnsupported;
    }
    const PLATFORM pf = Platform();
    const unsigned int e = GetExecutionSize();
    const unsigned int passes = t->GetNumPasses();
    const unsigned int R = t->GetRegSize();
    const bool saturate =
        m_pPixelShader != nullptr && m_pPixelShader->GetOutputSaturate(writeIndex);
    RETVAL result = ForEachPass(
        passes,
        [&](unsigned int p)
        {
            RETVAL r = 1;
            if (saturate)
            {
                // Clamped in place before the multiply. An alpha of 2.0 with coverage 0.5 must
                // give 0.5; clamping only after the multiply would leave 1.0 and lose the line's
                // soft edge.
                r = Clamp(
                    list, pf, e, R, [&](unsigned int k) { return t->Output(0, 3, p, k); },
                    [&](unsigned int k) { return t->Output(0, 3, p, k); });
            }
            if (Failed(r))
            {
                return r;
            }
            return PSALU(list, pf, e, opcode, R,
                         [&](CGen4LIRInstruction& in)
                         {
                             for (unsigned int k = 0; k < R; ++k)
                             {
                                 in.SetRegDestination(0, k, t->D(0, 0, p, k));
                             }
                             // A second destination of one register, so D(0, 1) is overwritten as
                             // well and cannot carry a value across this call.
                             in.SetRegDestination(1, 0, t->D(0, 1, p, 0));
                             in.SetRegSource(0, 0, t->AntialiasAlphaDestinationStencil(p));
                             in.SetRegSource(1, 0, t->PayloadR1(p));
                             in.SetImmSourceValue(0, 0u);
                         });
        });
    // Stop here on failure, since the multiply would otherwise read a D(0, 0) that no instruction
    // has filled.
    if (Failed(result))
    {
        return result;
    }
    return ForEachPass(passes,
                       [&](unsigned int p)
                       {
                           // Source and destination are the same output registers, so emitting
                           // this sequence twice would apply the coverage twice.
                           return CSALU(list, pf, e, GEN4_CSIL_OPCODE_FMUL, R,
                                        [&](CGen4LIRInstruction& in)
                                        {
                                            for (unsigned int k = 0; k < R; ++k)
                                            {
                                                in.SetRegDestination(0, k, t->Output(0, 3, p, k));
                                                in.SetRegSource(0, k, t->Output(0, 3, p, k));
                                                in.SetRegSource(1, k, t->D(0, 0, p, k));
                                            }
                                        });
                       });
}

RETVAL CGen4_0PixelShaderDecomposer::LineAntiAliasing(CGen4LIRInstructionList* list,
                                                      unsigned int writeIndex)
{
    // As in the fog steps, an unsupported family or absent key is reported before asking whether
    // there is any work.
    if (NewerFamily(Platform()) || Key() == nullptr)
    {
        return kUnsupported;
    }
    const SGen4PixelShaderKernelProgramCacheKey::SNonOrthogonalState& state =
        Key()->NonOrthogonalState;
    // All conditions must hold: dual-source blending, coverage present, and the
    // alpha-to-render-target bit set. That last bit is tested the opposite way in the CGen4_5
    // version. The pass count is checked here because MultiplyAntialiasAlpha does not check it.
    if (!state.GetDualSourceBlendingEnabled() || !state.GetAntialiasAlphaPresent() ||
        !state.GetAntialiasAlphaToRenderTarget() || PixelSymbolTable() == nullptr ||
        PixelSymbolTable()->GetNumPasses() == 0)
    {
        return 1;
    }
    return MultiplyAntialiasAlpha(list, writeIndex,
                                  static_cast<GEN4_PSIL_OPCODE>(kPSAntialiasAlpha4Bit));
}

// Differs from the CGen4_0 version in two places: it uses the 8-bit opcode, and it emits only when
// the alpha-to-render-target bit is clear.
RETVAL CGen4_5PixelShaderDecomposer::LineAntiAliasing(CGen4LIRInstructionList* list,
                                                      unsigned int writeIndex)
{
    if (NewerFamily(Platform()) || Key() == nullptr)
    {
        return kUnsupported;
    }
    const SGen4PixelShaderKernelProgramCacheKey::SNonOrthogonalState& state =
        Key()->NonOrthogonalState;
    if (!state.GetDualSourceBlendingEnabled() || !state.GetAntialiasAlphaPresent() ||
        state.GetAntialiasAlphaToRenderTarget() || PixelSymbolTable() == nullptr ||
        PixelSymbolTable()->GetNumPasses() == 0)
    {
        return 1;
    }
    return MultiplyAntialiasAlpha(list, writeIndex,
                                  static_cast<GEN4_PSIL_OPCODE>(kPSAntialiasAlpha8Bit));
}
} // namespace GHAL3D
