// CGen4StateProcessorCacheFixedFunctionKeys.cpp: the keys of the two fixed-function kernels,
// the setup (strips-and-fans) kernel and the clipper kernel, built from the current context,
// the bound shaders' declarations and, for the setup key, the pixel-shader kernel chosen just
// before it.
#include "GHAL3D/CContext.h"
#include "GHAL3D/gen4/kernels/ConvertGeometryType.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShader.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace GHAL3D
{
namespace
{
typedef SGen4SetupKernelProgramCacheKey CSetupKey;
typedef SGen4ClipperKernelProgramCacheKey CClipperKey;

// BuildClipperKernelProgramKey compares this with the platform's CoreFamily. A state processor
// without an owning context counts as family 0, so it never matches.
constexpr unsigned int kFamilyWith4DNDC = 7;
// Attribute and binding values the keys can hold.
constexpr unsigned int kAttributeBound = 34;
// Both fill-mode values are compared after the context's field has been cut to its low two bits,
// so they must stay within 0 to 3.
constexpr unsigned int kPointFill = 2;
constexpr unsigned int kWireframeFill = 1;

// The output declaration of the shader a handle names; null for 0, all ones or no shader.
template <class Shader> const CShaderOutputDecl* OutputsOf(const Shader* shader)
{
    // Passing null through lets callers nest the shader lookup directly in this call and test
    // once, on the declaration, for both a missing shader and a shader without declarations.
    return shader != nullptr ? shader->GetOutputRegisterDeclarations() : nullptr;
}

// The highest vertex-element index the vertex-element derivation fed.
unsigned int HighestVertexElement(const SStateProcessorContext& api)
{
    // Both keys fall back on this index when no shader output declaration describes the vertices,
    // so they agree on how far the vertex elements reach.
    return GetLastFedVertexElementIndex(api);
}
} // namespace

// Fills the key in four steps: render state, attribute remapping, what the previous stage writes,
// and what the pixel shader reads. Entries for disabled or undeclared registers are skipped rather
// than cleared, so they keep whatever the key held on entry. The pixel-shader kernel must already
// be chosen for the current binding, because the fog and barycentric fields are copied from it at
// the end.
void CGen4StateProcessorCache::BuildSetupKernelProgramKey(const SGen4StateProcessorContext& context,
                                                          CSetupKey& key) const
{
    // A state processor with a setup kernel of its own needs no key.
    if (context.Gen4.SetupKernelPresent != 0)
    {
        // Nothing has been written at this point, so the key goes back to the caller exactly as it
        // came in.
        return;
    }
    const CGen4PrivateStateProcessor* sp = Gen4StateProcessor();
    const SStateProcessorContext& api = context.Public;
    const SGen4ApiState& gen4 = context.Gen4;
    CSetupKey::SNonOrthogonalState& state = key.NonOrthogonalState;

    // Point, line or triangle setup; a triangle drawn in points or lines is set up as such.
    const unsigned int front = api.frontfaceFillMode & 3;
    const unsigned int back = api.backfaceFillMode & 3;
    unsigned int geometry = 0;
    // The class comes from the topology that reaches the clipper, as the state processor reports
    // it, and not directly from the draw call's own topology.
    switch (ConvertGeometryType(sp->GetClipperPrimitiveTopology()))
    {
    case GEOMETRY_CLASS_POINT:
        geometry = 0;
        break;
    case GEOMETRY_CLASS_LINE:
        geometry = 1;
        break;
    case GEOMETRY_CLASS_TRIANGLE:
        // Point fill on either face wins over wireframe on the other. With front 1 and back 2 the
        // result is 0, points; with front 1 and back 0 it is 1, lines; only when neither face is 1
        // or 2 does it stay 2, triangles.
        geometry = front == kPointFill || back == kPointFill           ? 0
                   : front != kWireframeFill && back != kWireframeFill ? 2
                                                                       : 1;
        break;
    // Any class other than point, line or triangle is set up as a triangle, whatever the fill
    // modes are.
    default:
        geometry = 2;
        break;
    }
    state.SetPrimitiveGeometry(static_cast<GEOMETRY_TYPE>(geometry));
    state.SetFrontfaceFillMode(static_cast<RENDERSTATE_FILL_MODE>(front));
    state.SetBackfaceFillMode(static_cast<RENDERSTATE_FILL_MODE>(back));
    // The three default modes go into the key because the pixel-shader inputs further down are
    // stored with their declared mode, even when that mode is the default one. Changing a default
    // therefore changes the key.
    state.SetDefaultColorInterpolationMode(
        static_cast<SHADER_INTERPOLATION_MODE>(gen4.DefaultColorInterpolationMode));
    state.SetDefaultFogInterpolationMode(
        static_cast<SHADER_INTERPOLATION_MODE>(gen4.DefaultFogInterpolationMode));
    state.SetDefaultTextureCoordinateInterpolationMode(
        static_cast<SHADER_INTERPOLATION_MODE>(gen4.DefaultTextureCoordinateInterpolationMode));
    // Comparing with 0 reduces the flags to true or false, so two contexts holding different
    // nonzero values still give the same key.
    state.SetDefaultPrimaryColorOverrideEnable(gen4.DefaultPrimaryColorOverrideEnable != 0);
    state.SetDefaultSecondaryColorOverrideEnable(gen4.DefaultSecondaryColorOverrideEnable != 0);
    state.SetTwoSidedColorEnable(gen4.TwoSidedColorEnable != 0);
    state.SetTextureCoordinateBindingEnable(api.textureCoordinateBindingEnable);
    state.SetVertexElementBindingEnable(api.vertexElementBindingEnable);

    // Point sprites: a coordinate drawn as a sprite carries the origin mode the context holds
    // for it; the others keep origin 0.
    for (unsigned int i = 0; i < CSetupKey::MAX_TEXTURE_COORDINATES; ++i)
    {
        const bool sprite = gen4.PointSpriteEnables[i] != 0;
        state.SetTextureCoordinatePointSpriteEnable(i, sprite);
        // The origin mode is stored only for enabled sprites, so a leftover origin mode on a
        // coordinate that is not a sprite cannot make two otherwise equal keys differ.
        if (sprite)
        {
            state.SetTextureCoordinatePointSpriteOriginMode(
                i, static_cast<RENDERSTATE_POINTSPRITE_ORIGIN_MODE>(
                       context.Tail.PointSpriteOriginModes[i]));
        }
    }

    // The attribute remapping: element bindings, then texture-coordinate bindings over them.
    if (api.vertexElementBindingEnable)
    {
        for (unsigned int i = 0; i < kVertexElementBindingCount; ++i)
        {
            state.SetBindingTable(i, api.vertexElementBindings[i]);
        }
    }
    // This must run after the element bindings. Both loops write the same table from entry 0, so
    // when both bindings are enabled the texture-coordinate values replace the first
    // kGen4TextureCoordinateCount entries and the element bindings survive only beyond them.
    if (api.textureCoordinateBindingEnable)
    {
        for (unsigned int i = 0; i < kGen4TextureCoordinateCount; ++i)
        {
            state.SetBindingTable(i, gen4.TextureCoordinateBinding[i]);
        }
    }

    // What the previous stage writes.
    const unsigned int vertexShader = api.shaders[SHADER_TYPE_VERTEX];
    const unsigned int geometryShader = api.shaders[SHADER_TYPE_GEOMETRY];
    CSetupKey::SPreUnitOutput& pre = key.PreUnitOutput;
    // Vertex elements describe the input only when neither shader is bound. A bound shader without
    // a usable declaration does not fall back to them here; the output part of the key is then
    // left untouched.
    if (vertexShader == 0 && geometryShader == 0)
    {
        const unsigned int highest = HighestVertexElement(api);
        pre.SetMaxIndex(highest);
        // The second condition does not change during the loop: a highest index of 34 or more, all
        // ones included, skips the loop entirely, which keeps i inside the attribute range. The
        // end is read back from the key, so the loop covers what the key really stored.
        for (unsigned int i = 0; i <= pre.GetMaxIndex() && highest < kAttributeBound; ++i)
        {
            const SVertexElement& element = api.vertexElements[i];
            if (!element.Enable)
            {
                continue;
            }
            SURBElementDeclExt& out = pre.Elements[i];
            out.SetEnable(true);
            for (unsigned int c = SHADER_CHANNEL_X; c <= SHADER_CHANNEL_W; ++c)
            {
                // A vertex element has one usage and one usage index, so all four channels get the
                // same pair. Shader outputs, handled below, can differ from channel to channel.
                out.SetUsage(static_cast<SHADER_CHANNEL>(c), element.Usage);
                out.SetUsageIndex(static_cast<SHADER_CHANNEL>(c), element.UsageIndex);
            }
        }
    }
    else
    {
        // The geometry shader runs after the vertex shader, so when both are bound its outputs are
        // the ones that reach setup.
        const CShaderOutputDecl* outputs = geometryShader != 0
                                               ? OutputsOf(sp->GetGeometryShader(geometryShader))
                                               : OutputsOf(sp->GetVertexShader(vertexShader));
        // The bound check comes before any write, so a declaration that reaches register 34 or
        // beyond leaves both the maximum index and the elements alone.
        if (outputs != nullptr && outputs->GetMaxNumber() < kAttributeBound)
        {
            pre.SetMaxIndex(outputs->GetMaxNumber());
            for (unsigned int r = 0; r <= pre.GetMaxIndex(); ++r)
            {
                if (!outputs->IsDeclared(r))
                {
                    continue;
                }
                SURBElementDeclExt& out = pre.Elements[r];
                out.SetEnable(true);
                for (unsigned int c = SHADER_CHANNEL_X; c <= SHADER_CHANNEL_W; ++c)
                {
                    const SHADER_CHANNEL channel = static_cast<SHADER_CHANNEL>(c);
                    out.SetUsage(channel, outputs->GetUsage(r, channel));
                    out.SetUsageIndex(channel, outputs->GetUsageIndex(r, channel));
                }
            }
        }
    }

    // What the pixel shader reads, and how it interpolates it.
    const CPixelShader* pixelShader = sp->GetPixelShader(api.shaders[SHADER_TYPE_PIXEL]);
    const CShaderInputDecl* inputs =
        pixelShader != nullptr ? pixelShader->GetInputRegisterDeclarations() : nullptr;
    CSetupKey::SPostUnitInput& post = key.PostUnitInput;
    // Same pattern as for the outputs, with the key's own limit for inputs: r stays below
    // MAX_POST_UNIT_ELEMENTS.
    if (inputs != nullptr && inputs->GetMaxNumber() < CSetupKey::MAX_POST_UNIT_ELEMENTS)
    {
        post.SetMaxIndex(inputs->GetMaxNumber());
        for (unsigned int r = 0; r <= post.GetMaxIndex(); ++r)
        {
            if (!inputs->IsDeclared(r))
            {
                continue;
            }
            SURBElementDeclExt& in = post.Elements[r];
            const SHADER_MASK mask = inputs->GetMask(r);
            // Inputs are enabled channel by channel from the declaration mask, unlike the outputs
            // above, which are enabled as whole registers. A register declared with only X and Y
            // gives true, true, false, false.
            in.SetEnable((mask & SHADER_MASK_X) != 0, (mask & SHADER_MASK_Y) != 0,
                         (mask & SHADER_MASK_Z) != 0, (mask & SHADER_MASK_W) != 0);
            // The declared mode is stored as it is. The clipper key, in contrast, replaces the
            // default mode with the context's default for that usage.
            in.SetInterpolationMode(inputs->GetInterpolationMode(r));
            for (unsigned int c = SHADER_CHANNEL_X; c <= SHADER_CHANNEL_W; ++c)
            {
                const SHADER_CHANNEL channel = static_cast<SHADER_CHANNEL>(c);
                in.SetUsage(channel, inputs->GetUsage(r, channel));
                in.SetUsageIndex(channel, inputs->GetUsageIndex(r, channel));
            }
        }
    }

    // What the pixel-shader kernel chosen for this binding took from its own key.
    if (context.Gen4.UnitEnables[GEN4_UNIT_ENABLE_WM_BOUND] != 0)
    {
        // If no pixel-shader kernel has been chosen, the fog and barycentric fields keep the
        // values they had on entry.
        if (const CGen4PixelShaderKernelProgram* kernel = PixelShaderKernelProgram())
        {
            state.SetFogEnabled(kernel->GetFogEnabled());
            state.SetFogSourceIndex(kernel->GetFogSourceIndex());
            state.SetBarycentricSecondIndex(0);
            state.SetBarycentricInterpolationMode(kernel->GetBarycentricInterpolationMode());
        }
    }
}

// Builds the clipper key in three stages: render state, then a map from each attribute to the
// pixel-shader input that receives it, then one packed descriptor per present attribute. The map
// has to be complete before the descriptors, since it decides whether an attribute is interpolated
// or copied.
void CGen4StateProcessorCache::BuildClipperKernelProgramKey(
    const SGen4StateProcessorContext& context, CClipperKey& key) const
{
    const CGen4PrivateStateProcessor* sp = Gen4StateProcessor();
    const SStateProcessorContext& api = context.Public;
    const SGen4ApiState& gen4 = context.Gen4;
    CClipperKey::SNonOrthogonalState& state = key.NonOrthogonalState;

    const CContext* owner = sp->Context();
    const unsigned int family = owner != nullptr ? owner->Platform().CoreFamily : 0;
    // All three conditions must hold: family 7, a vertex shader bound or a geometry shader needed,
    // and the pixel pipe needed.
    state.SetHas4DNDC(family == kFamilyWith4DNDC &&
                      (gen4.UnitEnables[GEN4_UNIT_ENABLE_VS_BOUND] != 0 ||
                       gen4.UnitEnables[GEN4_UNIT_ENABLE_GS_NEEDED] != 0) &&
                      gen4.UnitEnables[GEN4_UNIT_ENABLE_PIXEL_PIPE_NEEDED] != 0);
    state.SetPrimitiveTopology(sp->GetClipperPrimitiveTopology());
    state.SetVertexPositionSpace(static_cast<VERTEXSTATE_POSITION_SPACE>(gen4.VertexPositionSpace));
    state.SetFrontfaceFillMode(api.frontfaceFillMode);
    state.SetBackfaceFillMode(api.backfaceFillMode);
    state.SetCullMode(api.cullMode);
    state.SetFrontWindingOrder(api.frontWinding);
    state.SetGlobalDepthOffsetEnable(gen4.GlobalDepthOffsetEnable != 0);
    state.SetClipGBEnable(gen4.ClipGuardBandTestEnable != 0);
    state.SetClipZEnable(gen4.ClipViewportZTestEnable != 0);
    // Written as a constant, so this field never tells two clipper keys apart.
    state.SetWA800MHz(false);

    // The vertices' attributes come from the last shader before the clipper, else from the
    // vertex elements; the pixel shader's inputs say which it reads.
    const unsigned int geometryShader = api.shaders[SHADER_TYPE_GEOMETRY];
    const unsigned int vertexShader = api.shaders[SHADER_TYPE_VERTEX];
    // Null here, whether from no shader or from a shader without declarations, switches the
    // descriptor loop below to the vertex elements.
    const CShaderOutputDecl* outputs =
        geometryShader != 0 ? OutputsOf(sp->GetGeometryShader(geometryShader))
        : vertexShader != 0 ? OutputsOf(sp->GetVertexShader(vertexShader))
                            : nullptr;
    const unsigned int pixelHandle = api.shaders[SHADER_TYPE_PIXEL];
    const CPixelShader* pixelShader =
        IsHandleEnabled(pixelHandle) ? sp->GetPixelShader(pixelHandle) : nullptr;
    const CShaderInputDecl* inputs =
        pixelShader != nullptr ? pixelShader->GetInputRegisterDeclarations() : nullptr;
    // Without a pixel shader or its declarations this is false for every register, so all
    // attributes take the unread branches below.
    auto reads = [inputs](unsigned int r) { return inputs != nullptr && inputs->IsDeclared(r); };

    // The pixel-shader input register that receives each attribute.
    unsigned int receiver[kAttributeBound];
    for (unsigned int i = 0; i < kAttributeBound; ++i)
    {
        receiver[i] = i;
        if (api.vertexElementBindingEnable)
        {
            bool bound = false;
            bool declared = false;
            // Several entries may name the same attribute, and the search stops at the first whose
            // register the pixel shader declares. If entries 0 and 2 both hold 3 and only register
            // 2 is declared, entry 0 is tried and passed over, and receiver[3] becomes 2.
            for (unsigned int j = 0; j < kVertexElementBindingCount && !declared; ++j)
            {
                if (api.vertexElementBindings[j] != i)
                {
                    continue;
                }
                bound = true;
                receiver[i] = j;
                declared = reads(j);
            }
            if (!bound)
            {
                receiver[i] = i;
            }
            else if (!declared)
            {
                // The last entry with the value.
                for (unsigned int j = 0; j < kVertexElementBindingCount; ++j)
                {
                    if (api.vertexElementBindings[j] == i)
                    {
                        receiver[i] = j;
                    }
                }
            }
        }
        else if (api.textureCoordinateBindingEnable && outputs != nullptr && inputs != nullptr &&
                 i <= outputs->GetMaxNumber() && outputs->IsDeclared(i) &&
                 outputs->GetUsage(i, SHADER_CHANNEL_X) == SHADER_USAGE_TEXTURE_COORDINATE)
        {
            // The match goes through the binding table by usage index. If the output has texture
            // coordinate 5 and TextureCoordinateBinding[2] is 5, the attribute goes to the first
            // declared input register that carries texture coordinate 2. Without a match the
            // receiver stays i.
            const unsigned int wanted = outputs->GetUsageIndex(i, SHADER_CHANNEL_X);
            bool found = false;
            for (unsigned int j = 0; j <= inputs->GetMaxNumber() && !found; ++j)
            {
                const unsigned int index = inputs->GetUsageIndex(j, SHADER_CHANNEL_X);
                // The order of these tests matters: index must be checked against the table size
                // before it is used to read TextureCoordinateBinding.
                if (inputs->IsDeclared(j) &&
                    inputs->GetUsage(j, SHADER_CHANNEL_X) == SHADER_USAGE_TEXTURE_COORDINATE &&
                    index < kGen4TextureCoordinateCount &&
                    gen4.TextureCoordinateBinding[index] == wanted)
                {
                    receiver[i] = j;
                    found = true;
                }
            }
        }
    }

    // One descriptor per present attribute, packed from descriptor 0. An absent attribute
    // still writes its usages into the next descriptor, which the next present one replaces.
    CClipperKey::SVertexElements& elements = key.VertexElements;
    const unsigned int last =
        outputs != nullptr ? outputs->GetMaxNumber() : HighestVertexElement(api);
    // Counts the present attributes and is also the next free descriptor. With attributes 0 and 2
    // present and 1 absent, attribute 0 fills descriptor 0, attribute 1 leaves k at 1, and
    // attribute 2 fills descriptor 1, giving a count of 2.
    unsigned int k = 0;
    for (unsigned int i = 0; i <= last && i < kAttributeBound && k < kAttributeBound; ++i)
    {
        CClipperKey::SVertexElementDescriptor& descriptor = elements.Elements[k];
        for (unsigned int c = SHADER_CHANNEL_X; c <= SHADER_CHANNEL_W; ++c)
        {
            const SHADER_CHANNEL channel = static_cast<SHADER_CHANNEL>(c);
            descriptor.SetUsage(channel, outputs != nullptr ? outputs->GetUsage(i, channel)
                                                            : api.vertexElements[i].Usage);
        }
        const bool present =
            outputs != nullptr ? outputs->IsDeclared(i) : api.vertexElements[i].Enable;
        if (!present)
        {
            continue;
        }
        // The X channel's usage stands for the whole attribute in the choices below, even though
        // each channel's usage was stored separately.
        const SHADER_USAGE usage = descriptor.GetUsage(SHADER_CHANNEL_X);
        // A true result also means that inputs is not null, which the next line relies on.
        if (reads(receiver[i]))
        {
            uint32_t mode = inputs->GetInterpolationMode(receiver[i]);
            // The default mode is resolved here by usage, so the descriptor holds the mode in
            // effect. A usage outside these three groups, such as position, keeps the default
            // value.
            if (mode == SHADER_INTERPOLATION_MODE_DEFAULT)
            {
                if (usage == SHADER_USAGE_TEXTURE_COORDINATE)
                {
                    mode = gen4.DefaultTextureCoordinateInterpolationMode;
                }
                else if (usage == SHADER_USAGE_COLOR || usage == SHADER_USAGE_SECONDARY_COLOR)
                {
                    mode = gen4.DefaultColorInterpolationMode;
                }
                else if (usage == SHADER_USAGE_FOG_COORDINATE || usage == SHADER_USAGE_FOG)
                {
                    mode = gen4.DefaultFogInterpolationMode;
                }
            }
            descriptor.SetOutputType(CClipperKey::CLIPPER_OUTPUT_TYPE_INTERPOLATE);
            descriptor.SetInterpolationMode(static_cast<SHADER_INTERPOLATION_MODE>(mode));
        }
        else if (usage == SHADER_USAGE_POSITION || usage == SHADER_USAGE_SECONDARY_COLOR ||
                 usage == SHADER_USAGE_FOG_COORDINATE || usage == SHADER_USAGE_FOG ||
                 usage == SHADER_USAGE_CLIP_DISTANCE)
        {
            // The clipper itself needs these interpolated.
            descriptor.SetOutputType(CClipperKey::CLIPPER_OUTPUT_TYPE_INTERPOLATE);
            descriptor.SetInterpolationMode(SHADER_INTERPOLATION_MODE_SMOOTH);
        }
        else
        {
            // Reached by attributes that the pixel shader does not read and that are not in the
            // list above. An unread SHADER_USAGE_COLOR ends here, while an unread
            // SHADER_USAGE_SECONDARY_COLOR is interpolated.
            descriptor.SetOutputType(CClipperKey::CLIPPER_OUTPUT_TYPE_COPY);
            descriptor.SetInterpolationMode(SHADER_INTERPOLATION_MODE_CONSTANT);
        }
        ++k;
    }
    // The count is the number of present attributes, not the highest index plus one, and is 0 when
    // none is present.
    elements.SetCount(k);
}
} // namespace GHAL3D
