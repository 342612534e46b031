// CGen4PrivateStateProcessorIndirectDirtyFlags.cpp: whether the setup and vertex kernels read
// constants from the command streamer's URB entries, and the rows that decide which indirect
// state pipeline binding fetches again (Gen4IndirectDirtyRules.h).
#include "GHAL3D/gen4/kernels/ConvertGeometryType.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/processor/Gen4IndirectDirtyRules.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace GHAL3D
{
namespace
{
// Names flags of a 64-bit word by byte number and mask within that byte, so the rows below can use
// bytes 0 to 7 instead of long literals.
constexpr uint64_t F(unsigned int byte, unsigned int mask)
{
    return Gen4FlagBits(byte, mask);
}

// VSK also fills the gate-unit column of the ALWAYS and STOP rows, where it has no effect because
// those gates do not look at a unit.
constexpr GEN4_UNIT_ENABLE VSK = GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED;
constexpr GEN4_UNIT_ENABLE GS = GEN4_UNIT_ENABLE_GS_NEEDED;
constexpr GEN4_UNIT_ENABLE CLIP = GEN4_UNIT_ENABLE_CLIP_NEEDED;
constexpr GEN4_UNIT_ENABLE SF = GEN4_UNIT_ENABLE_SF_NEEDED;
constexpr GEN4_UNIT_ENABLE WM = GEN4_UNIT_ENABLE_WM_BOUND;
constexpr GEN4_UNIT_ENABLE CS = GEN4_UNIT_ENABLE_CS_CONSTANTS_NEEDED;

// The gates as the pass at the end evaluates them: ALWAYS is open, CHANGED needs the unit's enable
// to differ from the last sent context, STEADY needs it on in both, HOLDS needs it on now, and
// UNCHANGED needs it equal in both, on or off.
constexpr GEN4_DIRTY_RULE_GATE ALWAYS = GEN4_DIRTY_RULE_ALWAYS;
constexpr GEN4_DIRTY_RULE_GATE CHANGED = GEN4_DIRTY_RULE_CHANGED;
constexpr GEN4_DIRTY_RULE_GATE STEADY = GEN4_DIRTY_RULE_STEADY;
constexpr GEN4_DIRTY_RULE_GATE HOLDS = GEN4_DIRTY_RULE_HOLDS;
constexpr GEN4_DIRTY_RULE_GATE UNCHANGED = GEN4_DIRTY_RULE_UNCHANGED;

constexpr uint64_t kAll = ~uint64_t(0);
// This event is raised in every pass, so a CHANGED row that lists it fires as soon as its gate
// opens, whatever flags are set.
constexpr uint16_t ANY = GEN4_DIRTY_EVENT_ALWAYS;
constexpr uint16_t SFVP = GEN4_DIRTY_EVENT_SF_VIEWPORTS;
constexpr uint16_t CCVP = GEN4_DIRTY_EVENT_CC_VIEWPORTS;

// The windower's kernel and record inputs (rule 4, first row).
constexpr uint64_t kWindowerG = F(0, 0x7F) | F(3, 0x08) | F(2, 0xA0) | F(3, 0x01) | F(1, 0x02);
// Masks for the same byte add up, so F(2, 0x01) and F(2, 0xB4) together select 0xB5 of byte 2.
// This mask is tested against Gen4DirtyFlags, while kWindowerG is tested against the API flags.
constexpr uint64_t kWindowerA = F(0, 0x07) | F(1, 0xF8) | F(2, 0x01) | F(2, 0xB4) | F(3, 0x07) |
                                F(5, 0x14) | F(6, 0xF0) | F(3, 0x10) | F(7, 0x03) | F(3, 0x20) |
                                F(7, 0x14);
// The geometry-shader kernel when the topology is converted (rule 9, last row).
constexpr uint64_t kConvertedTopologyG = F(2, 0x20) | F(0, 0x20);
} // namespace

// The columns are rule number, gate, gate unit, required facts, the masks for the API, Gen4,
// pipeline-binding and indirect-state flags, the events, and last the binding flags to set. Row
// order matters, because one row can trigger a later one: the first row of rule 2 sets F(0, 0x10),
// which the unit-record rows of rules 5, 7 and 11 list as a trigger. Moving such a row above its
// source would hide the flag from it in that pass.
const SGen4IndirectDirtyRule g_cGen4IndirectDirtyRules[] = {
    // 1. Nothing changed: nothing to do.
    {1, GEN4_DIRTY_RULE_STOP, VSK, 0, kAll, kAll, F(0, 0x01) | F(1, 0x0E), kAll, 0, 0},
    // 2. URB partition and constants.
    {2, ALWAYS, VSK, 0, F(0, 0x32) | F(2, 0x20), F(1, 0x30), F(0, 0x01), 0,
     GEN4_DIRTY_EVENT_CHANGED_CLIP | GEN4_DIRTY_EVENT_CHANGED_CS, F(0, 0x10)},
    {2, CHANGED, CS, 0, 0, 0, 0, 0, ANY, F(6, 0x3E)},
    {2, STEADY, CS, GEN4_DIRTY_FACT_VS_KERNEL, F(0, 0x02), 0, 0, 0, 0, F(6, 0x02)},
    {2, STEADY, CS, GEN4_DIRTY_FACT_GS, F(0, 0x10) | F(4, 0x08), 0, 0, 0, 0, F(6, 0x04)},
    {2, STEADY, CS, GEN4_DIRTY_FACT_WM, F(0, 0x20), 0, 0, 0, 0, F(6, 0x20)},
    // 3. Colour calculator.
    {3, ALWAYS, VSK, 0, F(0, 0x20), 0, 0, 0, CCVP, F(6, 0x01)},
    {3, ALWAYS, VSK, 0, 0, 0, F(6, 0x01) | F(1, 0x08), F(0, 0x20), 0, F(5, 0x80)},
    // 4. Windower.
    {4, CHANGED, WM, 0, 0, 0, 0, 0, ANY, F(5, 0x80) | F(5, 0x20) | F(5, 0x40) | F(7, 0x08)},
    {4, CHANGED, WM, GEN4_DIRTY_FACT_PIXEL_CONSTANTS, 0, 0, 0, 0, ANY, F(6, 0x20)},
    {4, STEADY, WM, 0, kWindowerG, kWindowerA, 0, 0, 0, F(5, 0x20) | F(6, 0x20)},
    {4, STEADY, WM, 0, F(0, 0x20) | F(1, 0x02), F(5, 0x20), 0, 0, 0, F(5, 0x40)},
    {4, STEADY, WM, 0, F(0, 0x20) | F(1, 0x10) | F(2, 0x02) | F(1, 0x20), F(5, 0x0C) | F(3, 0x04),
     0, 0, 0, F(7, 0x08)},
    {4, STEADY, WM, GEN4_DIRTY_FACT_NO_ALPHA_BUFFERS, F(1, 0x20), 0, 0, 0, 0, F(1, 0x08)},
    // 5. Windower unit record.
    {5, ALWAYS, VSK, 0, 0, F(3, 0x10), F(5, 0x60) | F(0, 0x10) | F(6, 0x3E), F(0, 0x10), 0,
     F(5, 0x10)},
    // 6. Strips and fans.
    {6, CHANGED, SF, 0, 0, 0, 0, 0, ANY, F(5, 0x04) | F(5, 0x08)},
    {6, CHANGED, SF, GEN4_DIRTY_FACT_PIXEL_SHADER | GEN4_DIRTY_FACT_SETUP_CONSTANTS, 0, 0, 0, 0,
     ANY, F(6, 0x10)},
    {6, STEADY, SF, 0, F(0, 0x7F) | F(3, 0x08) | F(2, 0xE0) | F(3, 0x03) | F(4, 0x40),
     F(0, 0x07) | F(1, 0x06) | F(4, 0xC0) | F(5, 0x03), F(5, 0x20), 0, 0, F(5, 0x04) | F(6, 0x10)},
    {6, STEADY, SF, 0, F(0, 0x20), 0, 0, 0, SFVP, F(5, 0x08)},
    // 7. Strips-and-fans unit record.
    {7, ALWAYS, VSK, 0, 0, 0, F(5, 0x0C) | F(0, 0x10) | F(6, 0x3E), F(0, 0x08), 0, F(5, 0x02)},
    // 8. Clipper.
    {8, CHANGED, CLIP, 0, 0, 0, 0, 0, ANY, F(4, 0x80) | F(5, 0x01) | F(4, 0x40)},
    {8, CHANGED, CLIP, GEN4_DIRTY_FACT_CLIP, 0, 0, 0, 0, ANY, F(6, 0x08)},
    {8, STEADY, CLIP, 0, F(0, 0x7F) | F(3, 0x08) | F(2, 0xE0) | F(3, 0x03),
     F(0, 0x07) | F(6, 0x0C) | F(7, 0x20), 0, 0, 0, F(4, 0x80) | F(6, 0x08)},
    {8, STEADY, CLIP, 0, F(0, 0x20), F(6, 0x08), 0, 0, CCVP, F(5, 0x01)},
    {8, STEADY, CLIP, 0, 0, 0, F(4, 0x80) | F(5, 0x01) | F(0, 0x10) | F(6, 0x3E), F(0, 0x04), 0,
     F(4, 0x40)},
    {8, UNCHANGED, CLIP, 0, F(0, 0x20), F(6, 0x50), 0, 0, 0, F(4, 0x40)},
    // 9. Geometry shader.
    {9, CHANGED, GS, 0, 0, 0, 0, 0, ANY,
     F(4, 0x10) | F(6, 0x04) | F(4, 0x20) | F(4, 0x08) | F(7, 0x01)},
    {9, STEADY, GS, 0, F(0, 0x10) | F(4, 0x08), 0, 0, 0, 0, F(4, 0x10) | F(6, 0x04)},
    {9, STEADY, GS, 0, 0, 0, 0, 0, GEN4_DIRTY_EVENT_CHANGED_PP, F(4, 0x10)},
    {9, STEADY, GS, GEN4_DIRTY_FACT_STREAM_OUTPUT_ONLY, F(0, 0x02), 0, 0, 0, 0, F(4, 0x10)},
    {9, STEADY, GS, 0, F(0, 0x10) | F(1, 0x01), F(5, 0x20), 0, 0, 0, F(4, 0x20)},
    {9, STEADY, GS, 0, F(0, 0x10) | F(1, 0x08) | F(2, 0x01) | F(4, 0x38), 0, 0, 0, 0, F(7, 0x01)},
    {9, STEADY, GS, 0, 0, 0, F(4, 0x30) | F(0, 0x10) | F(6, 0x3E), F(0, 0x02), 0, F(4, 0x08)},
    {9, STEADY, GS, GEN4_DIRTY_FACT_TOPOLOGY_CONVERTED, kConvertedTopologyG, F(0, 0x07), 0, 0,
     GEN4_DIRTY_EVENT_CHANGED_VSK, F(4, 0x10)},
    {9, STEADY, GS, GEN4_DIRTY_FACT_TOPOLOGY_CONVERTED | GEN4_DIRTY_FACT_VS_KERNEL, F(0, 0x02), 0,
     0, 0, 0, F(4, 0x10)},
    {9, STEADY, GS, GEN4_DIRTY_FACT_TOPOLOGY_CONVERTED | GEN4_DIRTY_FACT_NO_VS_KERNEL, F(3, 0x08),
     0, 0, 0, 0, F(4, 0x10)},
    // 10. Vertex shader.
    {10, CHANGED, VSK, 0, 0, 0, 0, 0, ANY, F(4, 0x02) | F(4, 0x04) | F(6, 0x80)},
    {10, CHANGED, VSK, GEN4_DIRTY_FACT_VERTEX_CONSTANTS, 0, 0, 0, 0, ANY, F(6, 0x02)},
    {10, STEADY, VSK, 0, F(0, 0x02) | F(3, 0x08) | F(2, 0xA0) | F(3, 0x01), F(0, 0x80) | F(1, 0x01),
     F(1, 0x04), 0, 0, F(4, 0x02) | F(6, 0x02)},
    {10, STEADY, VSK, 0, F(0, 0x82), F(5, 0x20), 0, 0, 0, F(4, 0x04)},
    {10, STEADY, VSK, 0, F(0, 0x02) | F(1, 0x84), 0, 0, 0, 0, F(6, 0x80)},
    // 11. Vertex-shader unit record.
    {11, ALWAYS, VSK, 0, F(3, 0x08) | F(0, 0x20), 0, F(4, 0x06) | F(0, 0x10) | F(6, 0x3E),
     F(0, 0x01), 0, F(4, 0x01)},
    // 12. System routine.
    {12, ALWAYS, VSK, 0, F(0, 0x7F), 0, 0, 0, 0, F(6, 0x40)},
    // 13. Depth, stencil and statistics reach the clipper, strips-and-fans, windower and
    // colour-calculator records.
    {13, ALWAYS, VSK, 0, 0, F(3, 0x20) | F(6, 0x50), 0, 0, GEN4_DIRTY_EVENT_CHANGED_WM,
     F(4, 0x40) | F(5, 0x02) | F(5, 0x10) | F(5, 0x80)},
    // 14. Constant changes.
    {14, HOLDS, CS, GEN4_DIRTY_FACT_VS_KERNEL, F(3, 0x04), F(4, 0x02) | F(0, 0x08), 0, 0, 0,
     F(6, 0x02)},
    {14, HOLDS, CS, GEN4_DIRTY_FACT_GS, F(4, 0x30), F(4, 0x04), 0, 0, 0, F(6, 0x04)},
    {14, HOLDS, CS, GEN4_DIRTY_FACT_CLIP, 0, F(7, 0x40), F(1, 0x02), 0, SFVP, F(6, 0x08)},
    {14, HOLDS, CS, GEN4_DIRTY_FACT_SF, 0, F(0, 0x60), 0, 0, 0, F(6, 0x10)},
    {14, HOLDS, CS, GEN4_DIRTY_FACT_WM, F(1, 0x20), F(4, 0x08) | F(1, 0x88) | F(2, 0x03), 0, 0, 0,
     F(6, 0x20)},
};
// Derived from the array, so a new row is picked up by the loop without a second edit.
const unsigned int g_cGen4IndirectDirtyRuleCount =
    sizeof(g_cGen4IndirectDirtyRules) / sizeof(g_cGen4IndirectDirtyRules[0]);

namespace
{
// Channels of one register can carry different usages, so a match in one of the four is enough.
bool DeclaresInputUsage(const CShaderInputDecl& inputs, unsigned int reg, SHADER_USAGE usage)
{
    for (unsigned int c = 0; c < 4; ++c)
    {
        if (inputs.GetUsage(reg, static_cast<SHADER_CHANNEL>(c)) == usage)
        {
            return true;
        }
    }
    return false;
}

// A null declaration counts as no match, and undeclared registers are skipped before their
// channels are read. GetLimit() is an exclusive bound.
bool DeclaresOutputUsage(const CShaderOutputDecl* outputs, SHADER_USAGE usage)
{
    if (outputs == nullptr)
    {
        return false;
    }
    for (unsigned int reg = 0; reg < outputs->GetLimit(); ++reg)
    {
        if (!outputs->IsDeclared(reg))
        {
            continue;
        }
        for (unsigned int c = 0; c < 4; ++c)
        {
            if (outputs->GetUsage(reg, static_cast<SHADER_CHANNEL>(c)) == usage)
            {
                return true;
            }
        }
    }
    return false;
}

// A null shader, a shader without constant declarations and an empty declaration list all answer
// false, so callers can pass a lookup result unchecked.
bool DeclaresConstants(const CShader* shader)
{
    const CShaderDecl* constants =
        shader != nullptr ? shader->GetConstantRegisterDeclarations() : nullptr;
    return constants != nullptr && constants->GetCount() > 0;
}

// API blend factors whose hardware code reads the second colour source.
bool IsSecondSourceFactor(uint32_t apiFactor)
{
    // The range test comes first because it protects the table index; a factor past the table
    // counts as not reading the second source.
    return apiFactor < kConvertBlendFactorRows &&
           IsSecondSourceBlendFactorCode(g_cConvertBlendFactor[apiFactor]);
}
} // namespace

// Looks for a pixel-shader input whose colour has to come from the default colours, either because
// an override is on or because the preceding stage does not supply it. The first such register
// settles the answer. Without a pixel shader or input declarations the answer is false.
bool CGen4PrivateStateProcessor::SetupReadsDefaultColors(const SGen4StateProcessorContext& c) const
{
    const CPixelShader* pixel = GetPixelShader(c.Public.shaders[SHADER_TYPE_PIXEL]);
    const CShaderInputDecl* inputs =
        pixel != nullptr ? pixel->GetInputRegisterDeclarations() : nullptr;
    if (inputs == nullptr)
    {
        return false;
    }
    // 2. The stage before the setup unit.
    const CShader* previous = GetGeometryShader(c.Public.shaders[SHADER_TYPE_GEOMETRY]);
    // A geometry shader hides the vertex shader, since its outputs are what reaches the setup
    // unit. With neither bound, previous stays null and the vertex elements are examined instead.
    if (previous == nullptr)
    {
        previous = GetVertexShader(c.Public.shaders[SHADER_TYPE_VERTEX]);
    }
    const CShaderOutputDecl* outputs =
        previous != nullptr ? previous->GetOutputRegisterDeclarations() : nullptr;
    for (unsigned int u = 0; u < inputs->GetLimit(); ++u)
    {
        if (!inputs->IsDeclared(u))
        {
            continue;
        }
        // Both usages are worked out per register because its channels may hold both, and each has
        // its own override.
        const bool primary = DeclaresInputUsage(*inputs, u, SHADER_USAGE_COLOR);
        const bool secondary = DeclaresInputUsage(*inputs, u, SHADER_USAGE_SECONDARY_COLOR);
        // 3. A default colour replaces what the vertices carry.
        if ((primary && c.Gen4.DefaultPrimaryColorOverrideEnable != 0) ||
            (secondary && c.Gen4.DefaultSecondaryColorOverrideEnable != 0))
        {
            return true;
        }
        if (!primary && !secondary)
        {
            continue;
        }
        // 4. No stage writes the colour. Vertex elements are indexed 0 to 33: a register past
        // them has no element and reads as not enabled.
        if (previous != nullptr)
        {
            // Stages are matched by register number, not by usage: a colour input in register 2 is
            // unsupplied when the previous stage declares registers 0 and 1 alone. A stage without
            // output declarations supplies nothing.
            if (outputs == nullptr || !outputs->IsDeclared(u))
            {
                return true;
            }
        }
        else if (u > kLastVertexElementRecord || !c.Public.vertexElements[u].Enable)
        {
            return true;
        }
    }
    return false;
}

bool CGen4PrivateStateProcessor::HasSetupConstantURBBuffer() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    return context != nullptr && SetupReadsDefaultColors(*context);
}

// Answers true when the vertex shader declares constants or the default depth override is on.
// Failing both, the answer depends on whether points are drawn with a size taken from the
// vertices. The dirty pass below uses it as the fact for vertex constants.
bool CGen4PrivateStateProcessor::HasVertexShaderConstantURBBuffer() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return false;
    }
    const SGen4StateProcessorContext& c = *context;
    const CVertexShader* vertex = GetVertexShader(c.Public.shaders[SHADER_TYPE_VERTEX]);
    const GEOMETRY_CLASS k = ConvertGeometryType(GetClipperPrimitiveTopology());
    // A triangle topology joins the point class when either face has fill mode 2, so the
    // point-size test covers it as well.
    const bool pointClass = k == GEOMETRY_CLASS_POINT ||
                            (k == GEOMETRY_CLASS_TRIANGLE &&
                             (c.Public.frontfaceFillMode == 2 || c.Public.backfaceFillMode == 2));
    // 1. The fixed vertex kernel runs only for points that carry their size.
    if (vertex == nullptr && c.Gen4.DefaultDepthOverrideEnable == 0)
    {
        return pointClass && PointSizeFromVertices(c);
    }
    // 2 and 3.
    if (DeclaresConstants(vertex) || c.Gen4.DefaultDepthOverrideEnable != 0)
    {
        return true;
    }
    // 4 and 5.
    return pointClass && PointSizeFromVertices(c);
}

bool CGen4PrivateStateProcessor::PointSizeFromVertices(const SGen4StateProcessorContext& c) const
{
    // The default width override wins over sizes in the vertices, so it is tested before the
    // vertex elements and the vertex shader's outputs.
    if (c.Gen4.DefaultPointWidthOverrideEnable != 0)
    {
        return false;
    }
    const CVertexShader* vertex = GetVertexShader(c.Public.shaders[SHADER_TYPE_VERTEX]);
    return VertexElementsSupplyPointSize(c.Public) ||
           (vertex != nullptr &&
            DeclaresOutputUsage(vertex->GetOutputRegisterDeclarations(), SHADER_USAGE_POINT_SIZE));
}

// Input position, declared constants or fog settle the answer at once. Otherwise constants are
// needed just when alpha test is on together with second-source blending or more than one render
// target. With alpha test on and blending off, two targets give true and one gives false.
bool CGen4PrivateStateProcessor::PixelShaderReadsConstants(
    const SGen4StateProcessorContext& c) const
{
    const CPixelShader* pixel = GetPixelShader(c.Public.shaders[SHADER_TYPE_PIXEL]);
    if (pixel == nullptr)
    {
        return false;
    }
    if (pixel->DeclaresInputPosition() || DeclaresConstants(pixel) || c.Gen4.FogEnable != 0)
    {
        return true;
    }
    if (c.Gen4.AlphaTestEnable == 0)
    {
        return false;
    }
    // The blend enables as the colour-calculator record holds them (dword 3 bits 12 and 13).
    const uint32_t blend = c.Hardware.ColorCalculatorUnit.DW[3];
    bool secondSource = false;
    // Each enable bit guards its own pair of factors, so factors left over in the context while
    // that blend is off do not count. The bits come from the hardware record, so that record must
    // be up to date before this is called.
    if ((blend & (1u << 12)) != 0)
    {
        secondSource = IsSecondSourceFactor(c.Gen4.ColorBlendSourceFactor) ||
                       IsSecondSourceFactor(c.Gen4.ColorBlendDestinationFactor);
    }
    if ((blend & (1u << 13)) != 0)
    {
        secondSource = secondSource ||
                       IsSecondSourceFactor(c.Gen4.IndependentAlphaBlendSourceFactor) ||
                       IsSecondSourceFactor(c.Gen4.IndependentAlphaBlendDestinationFactor);
    }
    return secondSource || pixel->GetRenderTargetCount() > 1;
}

// Walks the rule table once and adds to BindPipelineDirtyFlags the indirect state to fetch again.
// It compares the current context with the last sent one, so it must run before the two are made
// equal; if either is missing, the flags stay as they are.
void CGen4PrivateStateProcessor::SetBindPipelineIndirectStateDirtyFlags()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    const SGen4StateProcessorContext* lastSent = LastSentSWStateContext();
    if (context == nullptr || lastSent == nullptr)
    {
        return;
    }
    SGen4StateProcessorContext& c = *context;
    // These three words are read once and stay fixed for the pass; the binding flags in b are the
    // ones that grow as rows apply.
    const uint64_t g = c.Public.GetApiDirtyFlags();
    const uint64_t a = c.Gen4.Gen4DirtyFlags;
    const uint64_t i = c.GetIndirectStateDirtyFlags();
    const auto holds = [&](GEN4_UNIT_ENABLE u) { return c.Gen4.UnitEnables[u] != 0; };
    // Both sides are reduced to on or off first, so going from one nonzero value to another is not
    // a change.
    const auto changed = [&](GEN4_UNIT_ENABLE u)
    { return (c.Gen4.UnitEnables[u] != 0) != (lastSent->Gen4.UnitEnables[u] != 0); };

    uint16_t events = GEN4_DIRTY_EVENT_ALWAYS;
    // The shift brings the first viewport flag to bit 0 and 0xFFFF keeps sixteen flags from there,
    // so one changed viewport is enough to raise the event.
    events |= ((i >> INDIRECT_STATE_DIRTY_STRIPS_FANS_VIEWPORT) & 0xFFFF) != 0 ? SFVP : 0;
    events |= ((i >> INDIRECT_STATE_DIRTY_COLOR_CALCULATOR_VIEWPORT) & 0xFFFF) != 0 ? CCVP : 0;
    events |= changed(VSK) ? GEN4_DIRTY_EVENT_CHANGED_VSK : 0;
    events |= changed(CLIP) ? GEN4_DIRTY_EVENT_CHANGED_CLIP : 0;
    events |= changed(WM) ? GEN4_DIRTY_EVENT_CHANGED_WM : 0;
    events |= changed(CS) ? GEN4_DIRTY_EVENT_CHANGED_CS : 0;
    events |= changed(GEN4_UNIT_ENABLE_PIXEL_PIPE_NEEDED) ? GEN4_DIRTY_EVENT_CHANGED_PP : 0;

    // Facts the rows may require, worked out only when a row asks for them.
    const auto fact = [&](uint16_t f)
    {
        // Expects a single fact bit. An unknown bit answers false, so a row that requires a fact
        // without a case here is blocked.
        switch (f)
        {
        case GEN4_DIRTY_FACT_VS_KERNEL:
            return holds(VSK);
        case GEN4_DIRTY_FACT_NO_VS_KERNEL:
            return !holds(VSK);
        case GEN4_DIRTY_FACT_GS:
            return holds(GS);
        case GEN4_DIRTY_FACT_CLIP:
            return holds(CLIP);
        case GEN4_DIRTY_FACT_SF:
            return holds(SF);
        case GEN4_DIRTY_FACT_WM:
            return holds(WM);
        case GEN4_DIRTY_FACT_PIXEL_SHADER:
            return GetPixelShader(c.Public.shaders[SHADER_TYPE_PIXEL]) != nullptr;
        case GEN4_DIRTY_FACT_PIXEL_CONSTANTS:
            return PixelShaderReadsConstants(c);
        case GEN4_DIRTY_FACT_SETUP_CONSTANTS:
            return SetupReadsDefaultColors(c);
        case GEN4_DIRTY_FACT_VERTEX_CONSTANTS:
            return HasVertexShaderConstantURBBuffer();
        case GEN4_DIRTY_FACT_NO_ALPHA_BUFFERS:
            // Looking at both contexts makes the fact hold also when the last such buffer has just
            // been replaced, so the state that depended on it is redone.
            return c.Gen4.ColorBuffersWithoutAlpha != 0 ||
                   lastSent->Gen4.ColorBuffersWithoutAlpha != 0;
        case GEN4_DIRTY_FACT_STREAM_OUTPUT_ONLY:
            return !IsGeometryShaderBound(c) && IsStreamOutputBound(c);
        case GEN4_DIRTY_FACT_TOPOLOGY_CONVERTED:
            // The clipper's topology differing from the API's is taken as the sign that the
            // topology was converted.
            return static_cast<unsigned int>(GetClipperPrimitiveTopology()) !=
                   c.Public.primitiveTopology;
        default:
            return false;
        }
    };

    // Flags already pending take part as triggers and are kept, since the pass adds bits and
    // clears none.
    uint64_t b = c.Gen4.BindPipelineDirtyFlags;
    for (unsigned int r = 0; r < g_cGen4IndirectDirtyRuleCount; ++r)
    {
        const SGen4IndirectDirtyRule& row = g_cGen4IndirectDirtyRules[r];
        // One hit in one column is enough, and each mask is tested against its own word. Because b
        // is read afresh for each row, flags set by earlier rows count here.
        const bool fires = (g & row.G) != 0 || (a & row.A) != 0 || (b & row.B) != 0 ||
                           (i & row.I) != 0 || (events & row.Events) != 0;
        if (row.Gate == GEN4_DIRTY_RULE_STOP)
        {
            // The first row's masks cover the API, Gen4 and indirect-state words completely plus a
            // few binding flags; with none of them set, the remaining rows are skipped.
            if (!fires)
            {
                break;
            }
            continue;
        }
        bool open = true;
        switch (row.Gate)
        {
        case GEN4_DIRTY_RULE_CHANGED:
            // Opens when a unit is switched off as well as on, since the test is for a difference
            // in either direction.
            open = changed(row.GateUnit);
            break;
        case GEN4_DIRTY_RULE_STEADY:
            // Excluding a change keeps these rows apart from the CHANGED rows, which handle a unit
            // just switched on.
            open = holds(row.GateUnit) && !changed(row.GateUnit);
            break;
        case GEN4_DIRTY_RULE_HOLDS:
            open = holds(row.GateUnit);
            break;
        case GEN4_DIRTY_RULE_UNCHANGED:
            // Unlike STEADY, this gate is also open while the unit is off in both contexts.
            open = !changed(row.GateUnit);
            break;
        default:
            break;
        }
        // Facts are left until the gate and triggers have passed, because some of them walk shader
        // declarations.
        if (!open || !fires)
        {
            continue;
        }
        bool required = true;
        // Visits the sixteen fact bits in turn; casting the shifted value back to 16 bits turns
        // 0x8000 << 1 into 0, which ends the loop. Every fact the row names has to hold, and a row
        // naming none passes without a call to fact.
        for (uint16_t f = 1; f != 0 && required; f = static_cast<uint16_t>(f << 1))
        {
            required = (row.Facts & f) == 0 || fact(f);
        }
        if (required)
        {
            // Merging at once lets later rows react in the same pass: F(0, 0x10) from rule 2 makes
            // rule 5 set F(5, 0x10).
            b |= row.Set;
        }
    }
    // Stored once after the loop, so an early stop writes the pending flags back unchanged.
    c.Gen4.BindPipelineDirtyFlags = b;
}
} // namespace GHAL3D
