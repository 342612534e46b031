// CGen4StateProcessorCachePixelShaderKey.cpp: the key of the pixel-shader kernel, built from the
// bound pixel shader, the shader before it (the geometry shader when one is bound, else the
// vertex shader), the pixel-stage samplers and the current context's render state.
//
// Loops over the registers of a declaration run from 0 to its highest declared number and skip
// the registers it does not declare.
#include "GHAL3D/CResource.h"
#include "GHAL3D/CSamplerState.h"
#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShader.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace GHAL3D
{
namespace
{
// Turns the bound pixel-stage state into the key under which a pixel-shader kernel is looked up.
// One builder fills the key in numbered steps: flags and modes go into NonOrthogonalState,
// register positions and clip masks into PreUnitOutput. The steps are not independent, since later
// ones read back flags and default modes that earlier ones stored, so their order matters. The
// helpers above it walk register declarations, search them or the vertex elements for a usage, and
// sort interpolation modes for the final barycentric step.
typedef SGen4PixelShaderKernelProgramCacheKey CPixelKey;

// The topology of the clear primitive.
constexpr unsigned int kClearTopology = 21;
// Fog function 0 takes the fog value from a shader output; source 2 the fog coordinate.
constexpr unsigned int kFogSourceCoordinate = 2;
// The sample instructions with an explicit bias or level of detail.
constexpr unsigned int kSampleWithBias = 108;
constexpr unsigned int kSampleWithLevel = 110;
// The chroma-key modes that kill pixels (and so enter the key).
constexpr unsigned int kChromaKeyModeLimit = 2;
// Attributes the setup unit can deliver, and the budget below which the barycentric path is
// taken where the hardware has it.
constexpr unsigned int kMaxAttributes = 32;
constexpr unsigned int kBarycentricAttributeBudget = 30;
// The declared registers of a set, in ascending order.
template <class Visit> void ForEachDeclared(const CShaderDecl* decl, Visit visit)
{
    // A null declaration is treated like an empty one, so callers can pass the result of a missing
    // shader directly. The empty case leaves before the loop because its bound is inclusive: with
    // a highest number of 0, register 0 would still be tested.
    if (decl == nullptr || decl->GetCount() == 0)
    {
        return;
    }
    for (unsigned int r = 0; r <= decl->GetMaxNumber(); ++r)
    {
        if (decl->IsDeclared(r))
        {
            visit(r);
        }
    }
}

// The channel of the first declared register (lowest register, then lowest channel) that
// carries the usage; false when none does.
template <class Decl> bool FindUsageChannel(const Decl* decl, SHADER_USAGE usage, unsigned int& c)
{
    // The flag is shared with the lambda because ForEachDeclared has no early exit. Once a match
    // is found, the remaining registers are still visited, but their channel loop ends at once.
    // The output channel is written on a match and otherwise keeps the caller's value, which lets
    // callers chain two searches on one variable.
    bool found = false;
    ForEachDeclared(decl,
                    [&](unsigned int r)
                    {
                        for (unsigned int ch = SHADER_CHANNEL_X; ch <= SHADER_CHANNEL_W && !found;
                             ++ch)
                        {
                            if (decl->GetUsage(r, static_cast<SHADER_CHANNEL>(ch)) == usage)
                            {
                                found = true;
                                c = ch;
                            }
                        }
                    });
    return found;
}

// A bound vertex element, 0 to the highest fed index, carries the usage.
bool VertexElementHasUsage(const SStateProcessorContext& api, SHADER_USAGE usage)
{
    const unsigned int highest = GetLastFedVertexElementIndex(api);
    // The highest index is itself included, and the second condition keeps the loop inside the
    // element array whatever index comes back.
    for (unsigned int i = 0; i <= highest && i < kVertexElementCount; ++i)
    {
        if (api.vertexElements[i].Enable && api.vertexElements[i].Usage == usage)
        {
            return true;
        }
    }
    return false;
}

// What the barycentric path makes of an interpolation mode: bit 1 for the perspective modes,
// bit 0 for the linear ones, nothing for constant; false for a mode it cannot place.
bool ClassifyInterpolation(uint32_t mode, uint32_t& modes, bool& any)
{
    // Bits are or-ed into the caller's mask, so calls for several inputs accumulate: modes 4 and 5
    // together give 2 | 1 = 3. Constant is accepted without touching the mask or the any flag, so
    // the caller can tell "constants only" from a real barycentric need. A rejected mode also
    // leaves both unchanged.
    switch (mode)
    {
    case 2:
        return true;
    case 3:
    case 4:
        modes |= 2;
        any = true;
        return true;
    case 5:
    case 6:
        modes |= 1;
        any = true;
        return true;
    default:
        return false;
    }
}
} // namespace

// Returns RETVAL_UNSUPPORTED in three cases: no pixel shader, more attributes than the setup unit
// delivers, or an interpolation mode that cannot be placed. The key is not cleared here, and
// several fields, such as the chroma-key settings of a slot, are written only when they apply, so
// elsewhere the values the caller put in remain. A failure can come after most of the key is
// filled, so the return value must be checked before the key is used.
RETVAL CGen4StateProcessorCache::BuildPixelShaderKernelProgramKey(
    const SGen4StateProcessorContext& context, CPixelKey& key) const
{
    const CGen4PrivateStateProcessor* sp = Gen4StateProcessor();
    const SStateProcessorContext& api = context.Public;
    const SGen4ApiState& gen4 = context.Gen4;
    const CPixelShader* pixelShader = sp->GetPixelShader(api.shaders[SHADER_TYPE_PIXEL]);
    if (pixelShader == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const CShaderInputDecl* inputs = pixelShader->GetInputRegisterDeclarations();
    const CShaderDecl* samplers = pixelShader->GetSamplerDeclarations();
    const unsigned int geometryHandle = api.shaders[SHADER_TYPE_GEOMETRY];
    const CGeometryShader* geometryShader =
        IsHandleEnabled(geometryHandle) ? sp->GetGeometryShader(geometryHandle) : nullptr;
    const CShader* previous = geometryShader;
    // The test is on the handle, not on the pointer. An enabled geometry handle that yields no
    // object leaves the previous stage null instead of falling back to the vertex shader, and the
    // steps below then work without output declarations.
    if (!IsHandleEnabled(geometryHandle))
    {
        previous = sp->GetVertexShader(api.shaders[SHADER_TYPE_VERTEX]);
    }
    const CShaderOutputDecl* outputs =
        previous != nullptr ? previous->GetOutputRegisterDeclarations() : nullptr;
    const bool computesDepth = ComputesDepth(pixelShader);
    const bool fogEnabled = gen4.FogEnable != 0;
    const bool alphaTest = gen4.AlphaTestEnable != 0;
    const bool colorWrite = gen4.ColorWriteEnable != 0;
    CPixelKey::SNonOrthogonalState& state = key.NonOrthogonalState;
    CPixelKey::SPreUnitOutput& layout = key.PreUnitOutput;

    // 1. The shader.
    key.PixelShaderHandle = api.shaders[SHADER_TYPE_PIXEL];

    // 2. The position input needs depth; its Y direction follows the first render target.
    bool depthNeeded = false;
    if (pixelShader->DeclaresInputPosition())
    {
        depthNeeded = true;
        // The first active render target decides the Y direction and the loop stops there, so
        // later targets have no say. With no active target the flag is not written at all.
        for (unsigned int target = 0; target < CPixelShader::kOutputRegisters; ++target)
        {
            if (!pixelShader->GetRenderTargetActive(target))
            {
                continue;
            }
            // The usage index selects the colour buffer, which need not have the same number as
            // the output register. The modulo keeps the lookup inside the buffer array.
            const unsigned int buffer =
                api.colorBuffers[pixelShader->GetRenderTargetUsageIndex(target) %
                                 kColorBufferCount];
            const CSurfaceState* surface =
                IsHandleEnabled(buffer) ? sp->GetSurfaceState(buffer) : nullptr;
            const CSurfaceResource* resource =
                surface != nullptr && surface->GetSurfaceType() == SURFACE_TYPE_2D
                    ? surface->GetResource()
                    : nullptr;
            // A disabled buffer, a surface that is not 2D or a resource of another type all end up
            // as not inverted. The resource type is tested before the cast, which is valid only
            // for a 2D surface resource.
            state.SetYInvertedEnable(
                resource != nullptr && resource->GetResourceType() == RESOURCE_TYPE_SURFACE_2D &&
                static_cast<const CSurface2DResource*>(resource)->GetYInverted());
            break;
        }
    }
    // Fog with a non-zero function and source 0 also needs the source depth, unless the shader
    // computes a depth of its own.
    if (fogEnabled && gen4.FogFunction != 0 && gen4.FogSource == 0 && !computesDepth)
    {
        depthNeeded = true;
    }

    // 3. Depth and stencil, through the IZ table.
    const bool killsPixel = KillsPixel(pixelShader) || alphaTest || gen4.ChromaKeyKill != 0;
    // Seven yes/no conditions form an index from 0 to 127. For example, alpha test, depth write
    // and depth test on with the rest off give 1 + 4 + 8 = 13. The bit positions must match the
    // layout of the IZ table.
    const unsigned int izIndex =
        (killsPixel ? 1u : 0u) | (computesDepth ? 2u : 0u) |
        (sp->GetDepthBufferWriteEnable() ? 4u : 0u) | (gen4.DepthTestEnable ? 8u : 0u) |
        (sp->GetStencilBufferWriteEnable() ? 16u : 0u) | (gen4.StencilTestEnable ? 32u : 0u) |
        (gen4.EarlyDepthTestEnable ? 64u : 0u);
    const uint8_t iz = sp->IzTable().Entry[izIndex];
    // The table may ask for source depth by itself, and step 2 may ask for it on behalf of the
    // position input or fog. Either is enough.
    state.SetSourceDepthPresent((iz & 0x04) != 0 || depthNeeded);
    state.SetSourceDepthToRenderTarget((iz & 0x08) != 0);
    state.SetDestinationDepthPresent((iz & 0x10) != 0);
    state.SetDestinationStencilPresent((iz & 0x20) != 0);
    // With statistics on, a pixel-killing setup whose table entry has both low bits clear gets
    // extra payload. This block only switches flags on, so it must follow the table decode, which
    // would otherwise overwrite them.
    if (gen4.StatisticsEnable != 0 && (iz & 0x03) == 0 && (izIndex & 1) != 0)
    {
        state.SetSourceDepthToRenderTarget(true);
        if (!computesDepth)
        {
            state.SetSourceDepthPresent(true);
        }
        if (gen4.StencilTestEnable != 0)
        {
            state.SetDestinationStencilPresent(true);
        }
    }

    // 4. Chroma keying and colour-space conversion of the declared samplers.
    auto boundSampler = [&](unsigned int slot) -> const CSamplerState*
    {
        // An out-of-range slot is reported as having no sampler. Callers write per-slot key fields
        // only after getting a sampler back, so this one check bounds both the read of the handle
        // array and those writes.
        if (slot >= CPixelKey::MAX_SAMPLERS)
        {
            return nullptr;
        }
        const unsigned int handle = api.samplerStates[SHADER_TYPE_PIXEL][slot];
        return IsHandleEnabled(handle) ? sp->GetSamplerState(handle) : nullptr;
    };
    ForEachDeclared(
        samplers,
        [&](unsigned int slot)
        {
            const CSamplerState* sampler = boundSampler(slot);
            if (sampler == nullptr)
            {
                return;
            }
            // Modes at or above the limit leave the slot's chroma-key fields alone, so a sampler
            // using one of them does not make a separate kernel.
            if (sampler->GetChromaKeyEnable() && sampler->GetChromaKeyMode() < kChromaKeyModeLimit)
            {
                state.SetChromaKeyEnable(slot, true);
                state.SetChromaKeyMode(slot, sampler->GetChromaKeyMode());
            }
            if (sampler->GetColorSpaceConversionEnable())
            {
                state.SetColorSpaceConversionEnable(slot, true);
                state.SetColorSpaceConversionMode(slot, sampler->GetColorSpaceConversionMode());
            }
        });

    // 5. Sampling with an explicit bias or level needs the sample instruction, unless the
    // sampler's mip range makes the level irrelevant.
    const unsigned int instructions = pixelShader->GetInstructionCount();
    if (pixelShader->HasSamplelOrSamplebInstruction() && instructions > 0)
    {
        CShaderInstruction instruction;
        for (unsigned int n = 0; n < instructions; ++n)
        {
            // An instruction that cannot be fetched is skipped and does not fail the whole key.
            if (!Succeeded(pixelShader->GetInstruction(n, instruction)))
            {
                continue;
            }
            const unsigned int opcode = instruction.GetHeader().GetOpcode();
            if (opcode != kSampleWithBias && opcode != kSampleWithLevel)
            {
                continue;
            }
            for (unsigned int s = 0; s < CShaderInstruction::kMaxSources; ++s)
            {
                const SShaderSourceRegisterToken& operand = instruction.GetSourceRegister(s);
                if (operand.GetFile() != SHADER_REGISTER_FILE_SAMPLER)
                {
                    continue;
                }
                const unsigned int slot = operand.GetNumber();
                const CSamplerState* sampler = samplers != nullptr && samplers->IsDeclared(slot)
                                                   ? boundSampler(slot)
                                                   : nullptr;
                // The flag is set when the level cannot matter: the maximum LOD is 0, it equals
                // the minimum, or the mip filter is 0. A sampler with LOD range 0 to 4 and a
                // non-zero mip filter is not flagged, while the range 4 to 4 is. An undeclared or
                // unbound slot is not flagged either.
                if (sampler != nullptr && !(sampler->GetMaxLOD() != 0.0f &&
                                            sampler->GetMaxLOD() != sampler->GetMinLOD() &&
                                            sampler->GetMipFilterType() != 0))
                {
                    state.SetForceSampleInstruction(slot, true);
                }
                // The first sampler operand settles the instruction, so its remaining sources are
                // not examined.
                break;
            }
        }
    }

    // 6. Fog, colour writes and multiple render targets.
    state.SetFogEnable(fogEnabled);
    state.SetColorWriteEnable(colorWrite);
    // This result is read again in step 10, as is the dual-source flag of step 7, so both must be
    // stored before the alpha-test decision.
    state.SetMrtEnable((colorWrite || alphaTest) && pixelShader->GetRenderTargetCount() >= 2);

    // 7. Dual-source blending, from the colour-calculator record.
    const uint32_t* cc = context.Hardware.ColorCalculatorUnit.DW;
    // Blending is read from the packed hardware record and not from the API state, so that record
    // must already reflect the current blend state when the key is built.
    const bool blending = (cc[3] & (1u << 12)) != 0;
    const bool independentAlpha = (cc[3] & (1u << 13)) != 0;
    // Each factor is a five-bit field: the colour factors sit in bits 24 to 28 and 19 to 23 of
    // word 6, the alpha factors in bits 7 to 11 and 2 to 6 of word 5.
    const bool colorSecondSource = IsSecondSourceBlendFactorCode((cc[6] >> 24) & 0x1F) ||
                                   IsSecondSourceBlendFactorCode((cc[6] >> 19) & 0x1F);
    const bool alphaSecondSource = IsSecondSourceBlendFactorCode((cc[5] >> 7) & 0x1F) ||
                                   IsSecondSourceBlendFactorCode((cc[5] >> 2) & 0x1F);
    // A second-source alpha factor counts only with independent alpha blending on, and nothing
    // counts while blending is off.
    state.SetDualSourceBlendingEnabled(
        blending && (colorSecondSource || (independentAlpha && alphaSecondSource)));

    // 8. Anti-aliased lines.
    const bool lines = sp->GetEffectivePrimitiveClass() == 1 ||
                       (api.frontfaceFillMode == 1 && api.backfaceFillMode == 1);
    // Lines come either from the primitive class or from both faces being filled in mode 1. One
    // face in that mode is not enough.
    const bool antialiased = lines && gen4.LineWidth > 0.0f && gen4.LineAntialiasingEnable != 0;
    state.SetAntialiasAlphaPresent(antialiased);
    // The antialiasing alpha is still delivered with dual-source blending but is not sent on to
    // the render target. This reads the flag stored in step 7.
    state.SetAntialiasAlphaToRenderTarget(antialiased && !state.GetDualSourceBlendingEnabled());

    // 9. The clear primitive.
    const unsigned int topology =
        geometryShader != nullptr ? geometryShader->GetOutputTopology() : api.primitiveTopology;
    state.SetIsClearPrimitive(topology == kClearTopology);

    // 10. The kernel runs the alpha test itself only where the colour calculator cannot.
    state.SetAlphaTestEnable(
        alphaTest && (!colorWrite || state.GetDualSourceBlendingEnabled() || state.GetMrtEnable()));
    // Function and format are stored whenever the alpha test is on, even if the kernel enable just
    // written is false. That happens with colour writes on, a single target and no dual-source
    // blending.
    if (alphaTest)
    {
        state.SetAlphaTestFunction(
            static_cast<RENDERSTATE_COMPARE_FUNCTION>(gen4.AlphaTestFunction));
        state.SetAlphaTestFormat(static_cast<RENDERSTATE_ALPHATEST_FORMAT>(gen4.AlphaTestFormat));
    }

    // 11. The fog function and source.
    if (fogEnabled)
    {
        state.SetFogFunction(static_cast<RENDERSTATE_FOG_FUNCTION>(gen4.FogFunction));
        // With function 0 the fog value comes from a shader output, so the source setting has no
        // meaning and is kept out of the key.
        if (gen4.FogFunction != 0)
        {
            state.SetFogSource(static_cast<RENDERSTATE_FOG_SOURCE>(gen4.FogSource));
        }
    }

    // 12. The default interpolation modes the shader relies on.
    if (pixelShader->UsesDefaultColorInterpolation())
    {
        // Each default mode is stored only if the shader relies on it, so changing an unused
        // default does not change the key here. Step 17 reads these stored values back to resolve
        // inputs declared with the default mode, so they must be in place before it.
        state.SetDefaultColorInterpolationMode(
            static_cast<SHADER_INTERPOLATION_MODE>(gen4.DefaultColorInterpolationMode));
    }
    if (pixelShader->UsesDefaultFogInterpolation())
    {
        state.SetDefaultFogInterpolationMode(
            static_cast<SHADER_INTERPOLATION_MODE>(gen4.DefaultFogInterpolationMode));
    }
    if (pixelShader->UsesDefaultTextureCoordinateInterpolation())
    {
        state.SetDefaultTextureCoordinateInterpolationMode(
            static_cast<SHADER_INTERPOLATION_MODE>(gen4.DefaultTextureCoordinateInterpolationMode));
    }

    // 13. The position input: the last register with a position channel.
    layout.SetPositionIndex(CPixelKey::NO_POSITION_INPUT);
    ForEachDeclared(inputs,
                    [&](unsigned int r)
                    {
                        const SHADER_MASK mask = inputs->GetMask(r);
                        for (unsigned int c = SHADER_CHANNEL_X; c <= SHADER_CHANNEL_W; ++c)
                        {
                            if ((mask & (1u << c)) != 0 &&
                                inputs->GetUsage(r, static_cast<SHADER_CHANNEL>(c)) ==
                                    SHADER_USAGE_POSITION)
                            {
                                // Each match overwrites the one before, so with position channels
                                // in registers 1 and 3 the index ends as 3. Without a match the
                                // NO_POSITION_INPUT marker set above stays.
                                layout.SetPositionIndex(r);
                            }
                        }
                    });

    // 14. Where the fog value comes from: a register of its own past the shader's inputs.
    if (fogEnabled)
    {
        unsigned int channel = 0;
        bool placed = true;
        // Fog computed from a source other than the fog coordinate needs no interpolated register,
        // so no index or channel is stored.
        if (gen4.FogFunction != 0 && gen4.FogSource != kFogSourceCoordinate)
        {
            placed = false; // index and channel stay 0
        }
        else if (gen4.FogFunction != 0)
        {
            // The shader's own inputs are searched first, then the previous stage's outputs. A
            // bound vertex element with the usage is the last resort and implies channel 0.
            if (!FindUsageChannel(inputs, SHADER_USAGE_FOG_COORDINATE, channel) &&
                !FindUsageChannel(outputs, SHADER_USAGE_FOG_COORDINATE, channel))
            {
                channel = 0;
                if (!VertexElementHasUsage(api, SHADER_USAGE_FOG_COORDINATE))
                {
                    // No stage supplies a fog coordinate, so the enable stored in step 6 is
                    // withdrawn. From here on the stored flag, not the local fogEnabled, says
                    // whether fog is active, and step 17 tests the stored one.
                    state.SetFogEnable(false);
                    placed = false;
                }
            }
        }
        else if (!FindUsageChannel(inputs, SHADER_USAGE_FOG, channel) &&
                 !FindUsageChannel(outputs, SHADER_USAGE_FOG, channel))
        {
            // Unlike a missing fog coordinate, a missing fog output does not switch fog off: the
            // channel becomes 3 when no vertex element carries the usage.
            channel = VertexElementHasUsage(api, SHADER_USAGE_FOG) ? 0 : 3;
        }
        if (placed)
        {
            layout.SetFogSourceIndex(inputs != nullptr ? inputs->GetNextUndeclared(0) : 0);
            layout.SetFogSourceChannel(static_cast<SHADER_CHANNEL>(channel));
            // The default fog mode is stored here even if the shader does not rely on it, because
            // the added fog register is interpolated with it in step 17.
            state.SetDefaultFogInterpolationMode(
                static_cast<SHADER_INTERPOLATION_MODE>(gen4.DefaultFogInterpolationMode));
        }
    }

    // 15. Clip distances written by the previous stage.
    unsigned int clipRegisters = 0;
    // Masks are packed by order of discovery, not by register number. If output registers 1 and 4
    // carry clip distances in channels 0 and 1 and in channel 0, entries 0 and 1 receive the masks
    // 3 and 1, and the count becomes 2. Registers without a clip distance take no entry.
    if (previous != nullptr && previous->DeclaresOutputClipCullDistance())
    {
        ForEachDeclared(outputs,
                        [&](unsigned int r)
                        {
                            const SHADER_MASK declared = outputs->GetMask(r);
                            uint32_t mask = 0;
                            for (unsigned int c = SHADER_CHANNEL_X; c <= SHADER_CHANNEL_W; ++c)
                            {
                                if ((declared & (1u << c)) != 0 &&
                                    outputs->GetUsage(r, static_cast<SHADER_CHANNEL>(c)) ==
                                        SHADER_USAGE_CLIP_DISTANCE)
                                {
                                    mask |= 1u << c;
                                }
                            }
                            if (mask != 0)
                            {
                                layout.SetClipDistanceMask(clipRegisters,
                                                           static_cast<SHADER_MASK>(mask));
                                ++clipRegisters;
                            }
                        });
    }
    layout.SetNumClipDistanceRegs(clipRegisters);

    // 16. The attribute budget.
    const unsigned int attributes = clipRegisters + (inputs != nullptr ? inputs->GetCount() : 0);
    // The budget counts clip-distance registers together with declared inputs. Two clip registers
    // and 27 inputs make 29, which allows the barycentric path on hardware that has it; one more
    // input makes 30 and rules it out.
    const bool barycentric = (sp->HwCaps().Kernel.GetWord(G4HDL::KERNELCAPS_FEATURES) &
                              G4HDL::KERNELCAPS_FEATURE_BARYCENTRIC) != 0 &&
                             attributes < kBarycentricAttributeBudget;
    if (!barycentric)
    {
        // Without barycentrics the key is complete at this point, and its barycentric mode is left
        // unwritten. Totals up to 32 succeed and 33 fails.
        return attributes > kMaxAttributes ? RETVAL_UNSUPPORTED : RETVAL_SUCCESS;
    }

    // 17. The barycentric modes the inputs need.
    uint32_t modes = 0;
    bool any = false;
    bool supported = true;
    ForEachDeclared(inputs,
                    [&](unsigned int r)
                    {
                        const SHADER_MASK mask = inputs->GetMask(r);
                        for (unsigned int c = SHADER_CHANNEL_X; c <= SHADER_CHANNEL_W; ++c)
                        {
                            const SHADER_USAGE usage =
                                inputs->GetUsage(r, static_cast<SHADER_CHANNEL>(c));
                            // Channels the register does not declare are ignored, as are position
                            // and usage 20, so they neither request a barycentric mode nor make
                            // the shader unsupported.
                            if ((mask & (1u << c)) == 0 || usage == SHADER_USAGE_POSITION ||
                                usage == SHADER_USAGE_20)
                            {
                                continue;
                            }
                            uint32_t mode = inputs->GetInterpolationMode(r) & 0xF;
                            // A default mode has to be replaced by a concrete one before
                            // classification, and the usage decides which default applies. Usages
                            // without a default of their own become constant and request nothing.
                            if (mode == SHADER_INTERPOLATION_MODE_DEFAULT)
                            {
                                switch (usage)
                                {
                                case SHADER_USAGE_TEXTURE_COORDINATE:
                                    mode = state.GetDefaultTextureCoordinateInterpolationMode();
                                    break;
                                case SHADER_USAGE_COLOR:
                                    mode = state.GetDefaultColorInterpolationMode();
                                    break;
                                case SHADER_USAGE_SECONDARY_COLOR:
                                    // The W channel of the secondary colour follows the fog
                                    // default while the other channels follow the colour default,
                                    // so one register can request two different barycentric modes.
                                    mode = c == SHADER_CHANNEL_W
                                               ? state.GetDefaultFogInterpolationMode()
                                               : state.GetDefaultColorInterpolationMode();
                                    break;
                                case SHADER_USAGE_FOG:
                                    mode = state.GetDefaultFogInterpolationMode();
                                    break;
                                default:
                                    mode = SHADER_INTERPOLATION_MODE_CONSTANT;
                                    break;
                                }
                            }
                            // The classification stands on the left of the && so that it runs for
                            // every channel that gets here, even after a failure. One unsupported
                            // mode keeps the result false for good.
                            supported = ClassifyInterpolation(mode, modes, any) && supported;
                        }
                    });
    // These are the two cases in which fog reads a register, so that register's interpolation must
    // be covered as well. If the shader does not declare it, the default stored in step 14 is
    // used.
    if (state.GetFogEnable() && (gen4.FogFunction == 0 || gen4.FogSource == kFogSourceCoordinate))
    {
        const unsigned int fogRegister = layout.GetFogSourceIndex();
        const uint32_t mode = inputs != nullptr && inputs->IsDeclared(fogRegister)
                                  ? inputs->GetInterpolationMode(fogRegister)
                                  : state.GetDefaultFogInterpolationMode();
        supported = ClassifyInterpolation(mode, modes, any) && supported;
    }
    if (!supported)
    {
        return RETVAL_UNSUPPORTED;
    }
    // At least one mode is always requested. Constant inputs alone give 1, clip registers add the
    // perspective bit so that the same inputs give 2, and linear inputs with clip registers give 1
    // | 2 = 3.
    layout.SetBarycentricInterpolationMode(static_cast<BARYCENTRIC_INTERPOLATION_MODE>(
        clipRegisters != 0 ? (modes | 2) : (any ? modes : 1)));
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
