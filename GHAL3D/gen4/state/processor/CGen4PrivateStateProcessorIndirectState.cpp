// CGen4PrivateStateProcessorIndirectState.cpp: the derivations pipeline binding runs on the
// dirty words of the current context: which derivation steps the API changes call for (bits 0
// to 13 of the bind-pipeline flags), which fixed-function units run a program, and what the
// last-sent image records of the unit descriptors.
//
// Every rule is a bit test on the dirty words, so a draw without changes costs a few tests.
#include <cstring>

#include "GHAL3D/gen4/kernels/ConvertGeometryType.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace GHAL3D
{
namespace
{
// The widening to 64 bits comes before the shift, so positions 32 to 63 work too; n must stay
// below 64.
constexpr uint64_t Bit(unsigned int n)
{
    return uint64_t(1) << n;
}
// Bits first to last, inclusive.
constexpr uint64_t Bits(unsigned int first, unsigned int last)
{
    // A 64-bit range would need Bit(64), an undefined shift, so it takes the all-ones branch.
    // Otherwise Bits(8, 10) gives (Bit(3) - 1) << 8 = 0x700. Keep first <= last: an inverted range
    // wraps the unsigned difference and selects everything from first upwards.
    return (last - first >= 63 ? ~uint64_t(0) : (Bit(last - first + 1) - 1)) << first;
}

// The bind-pipeline steps this derivation raises.
enum BIND_STEP : unsigned int
{
    // These are bit positions, not masks, so each goes through Bit() before it is merged.
    // Positions 4 to 7 are not raised here.
    kBindVertexElements = 0,
    kBindVertexBuffers = 1,
    kBindIndexBuffer = 2,
    kBindDepthBuffer = 3,
    kBindScissors = 8,
    kBindClipperExtents = 9,
    kBindPointWidth = 10,
    kBindColorCalculator = 11,
    kBindStreamOutput = 12,
    kBindStatistics = 13,
};

// Shared by the early exit and the vertex buffer rule, which must test the same range; a bit known
// only to the rule could be lost at the exit.
constexpr uint64_t kVertexBufferCommands = Bits(DIRECT_STATE_DIRTY_VERTEX_BUFFER, 29);
constexpr uint64_t kDepthAndDrawingRectangleCommands =
    Bit(DIRECT_STATE_DIRTY_DEPTH_BUFFER) | Bit(DIRECT_STATE_DIRTY_DRAWING_RECTANGLE);

// Fill modes as the public part stores them.
constexpr unsigned int kFillWireframe = 1;
constexpr unsigned int kFillPoint = 2;
// The clipper image's guard-band and viewport test enables (dword 5 bits 26 and 27).
constexpr uint32_t kClipperTests = (1u << 26) | (1u << 27);

// A null shader, a shader without a declaration table and an empty table all count as declaring no
// constants.
bool DeclaresConstants(const CShader* shader)
{
    const CShaderDecl* constants =
        shader != nullptr ? shader->GetConstantRegisterDeclarations() : nullptr;
    return constants != nullptr && constants->GetCount() > 0;
}
} // namespace

// Reads the dirty words without clearing them and collects the steps in a local word.
// ValidateNonorthogonalState has to run first, because it stores the primitive class that the
// point width rule compares and may drop the topology flag from the API word.
void CGen4PrivateStateProcessor::SetBindPipelineNonorthogonalStateDirtyFlags()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    const SGen4StateProcessorContext* lastSent = LastSentSWStateContext();
    if (context == nullptr || lastSent == nullptr)
    {
        return;
    }
    SGen4StateProcessorContext& c = *context;
    const uint64_t g = c.Public.GetApiDirtyFlags();
    const uint64_t a = c.Gen4.Gen4DirtyFlags;
    const uint64_t i = c.GetIndirectStateDirtyFlags();
    const uint64_t d = c.GetDirectStateDirtyFlags(0);
    // 1.
    if (g == 0 && a == 0 && i == 0 &&
        (d & (kVertexBufferCommands | kDepthAndDrawingRectangleCommands)) == 0)
    {
        // Leaving here keeps steps that are already pending. A rule added below that tests another
        // direct-state bit needs that bit in this condition as well.
        return;
    }
    // 2.
    const auto any = [](uint64_t word, uint64_t bits) { return (word & bits) != 0; };
    uint64_t b = 0;
    if (any(g, Bit(API_DIRTY_VERTEX_ELEMENTS) | Bit(API_DIRTY_VERTEX_SHADER) |
                   Bit(API_DIRTY_GEOMETRY_SHADER)))
    {
        b |= Bit(kBindVertexElements);
    }
    if (any(g, Bit(API_DIRTY_VERTEX_BUFFER_STATES) |
                   Bits(API_DIRTY_VERTEX_BUFFERS, API_DIRTY_VERTEX_BUFFER_ADDRESS_OFFSETS)) ||
        any(d, kVertexBufferCommands))
    {
        b |= Bit(kBindVertexBuffers);
    }
    if (any(g, Bit(API_DIRTY_INDEX_BUFFER_STATE) |
                   Bits(API_DIRTY_INDEX_BUFFER, API_DIRTY_INDEX_CUT_ENABLE)))
    {
        b |= Bit(kBindIndexBuffer);
    }
    if (any(g, Bit(API_DIRTY_DEPTH_BUFFER) | Bit(API_DIRTY_PIXEL_SHADER)) ||
        any(d, Bit(DIRECT_STATE_DIRTY_DEPTH_BUFFER)) ||
        any(a, Bits(GEN4_DIRTY_STENCIL_TEST_ENABLE, GEN4_DIRTY_ALPHA_TEST_ENABLE) |
                   Bit(GEN4_DIRTY_STATISTICS_ENABLE)))
    {
        b |= Bit(kBindDepthBuffer);
    }
    // The range spans 16 consecutive flags, one per viewport, so a change to a single viewport is
    // enough to raise the one scissor step.
    if (any(g, Bit(API_DIRTY_PIXEL_SHADER)) || any(a, Bit(GEN4_DIRTY_SCISSOR)) ||
        any(i, Bits(INDIRECT_STATE_DIRTY_STRIPS_FANS_VIEWPORT,
                    INDIRECT_STATE_DIRTY_STRIPS_FANS_VIEWPORT + 15)))
    {
        b |= Bit(kBindScissors);
    }
    if (any(a, Bits(GEN4_DIRTY_CLIP_GUARD_BAND, GEN4_DIRTY_VERTEX_POSITION_SPACE) |
                   Bit(GEN4_DIRTY_SCISSOR)))
    {
        b |= Bit(kBindClipperExtents);
    }
    // The one rule that compares a value with the last-sent context instead of testing bits alone.
    // Going from solid to point fill on triangles turns the class from triangle into point, which
    // raises the step although no fill mode flag is tested here.
    if (GetEffectivePrimitiveClass() != lastSent->Gen4.PointSizeSource ||
        any(g, Bit(API_DIRTY_VERTEX_SHADER) | Bit(API_DIRTY_VERTEX_ELEMENTS)) ||
        any(a, Bit(GEN4_DIRTY_DEFAULT_POINT_WIDTH_OVERRIDE)))
    {
        b |= Bit(kBindPointWidth);
    }
    // The colour calculator also follows the colour buffers: whether they have alpha (the
    // blend factors) and whether they hold floats (the alpha reference).
    if (any(g, Bit(API_DIRTY_PIXEL_SHADER) | Bit(API_DIRTY_PIXEL_SAMPLERS) |
                   Bit(API_DIRTY_COLOR_BUFFERS)) ||
        any(a, Bits(GEN4_DIRTY_ALPHA_REFERENCE, GEN4_DIRTY_DEPTH_TEST_FUNCTION) |
                   Bit(GEN4_DIRTY_COLOR_BLEND_ENABLE) |
                   Bit(GEN4_DIRTY_RENDER_TARGET_WRITE_ENABLES) |
                   Bit(GEN4_DIRTY_DEPTH_TEST_ENABLE)) ||
        any(i, Bit(INDIRECT_STATE_DIRTY_COLOR_CALCULATOR) |
                   Bits(INDIRECT_STATE_DIRTY_COLOR_CALCULATOR_VIEWPORT,
                        INDIRECT_STATE_DIRTY_COLOR_CALCULATOR_VIEWPORT + 15)))
    {
        b |= Bit(kBindColorCalculator);
    }
    if (any(g, Bit(API_DIRTY_GEOMETRY_SHADER) |
                   Bits(API_DIRTY_STREAM_OUTPUT, API_DIRTY_STREAM_OUTPUT_BUFFER_OFFSETS)))
    {
        b |= Bit(kBindStreamOutput);
    }
    if (any(a, Bit(GEN4_DIRTY_STATISTICS_ENABLE) | Bit(GEN4_DIRTY_STATISTICS_MODE)))
    {
        b |= Bit(kBindStatistics);
    }
    // Merged by OR, so that steps raised earlier and not yet carried out survive; a plain
    // assignment would drop them.
    c.Gen4.BindPipelineDirtyFlags = c.Gen4.BindPipelineDirtyFlags | b;
}

// Recomputes the unit enables of the current context from the bound shaders, the topology, the
// fill modes and the clipper image as it stands at the call. SyncIndirectState later records them
// as last sent.
void CGen4PrivateStateProcessor::ValidateIndirectState()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return;
    }
    SGen4StateProcessorContext& c = *context;
    // With all three words zero the enables from the previous derivation stay in force.
    // Direct-state flags are not consulted.
    if (c.Public.GetApiDirtyFlags() == 0 && c.Gen4.Gen4DirtyFlags == 0 &&
        c.GetIndirectStateDirtyFlags() == 0)
    {
        return;
    }
    const SStateProcessorContext& api = c.Public;
    const CPixelShader* pixel = GetPixelShader(api.shaders[SHADER_TYPE_PIXEL]);
    const CVertexShader* vertex = GetVertexShader(api.shaders[SHADER_TYPE_VERTEX]);
    // The class comes from the topology after conversion: without a geometry shader or stream
    // output, a quad list arrives here as a polygon and a line loop as a line strip.
    const unsigned int k = ConvertGeometryType(GetClipperPrimitiveTopology());
    const unsigned int front = api.frontfaceFillMode;
    const unsigned int back = api.backfaceFillMode;
    // One face in point fill is enough to make triangles count as points, the same test that
    // ValidateNonorthogonalState uses for its effective class.
    const bool pointGeometry =
        k == GEOMETRY_CLASS_POINT ||
        (k == GEOMETRY_CLASS_TRIANGLE && (front == kFillPoint || back == kFillPoint));
    const bool depthOverride = c.Gen4.DefaultDepthOverrideEnable != 0;
    const bool widthFromElements =
        VertexElementsSupplyPointSize(api) && c.Gen4.DefaultPointWidthOverrideEnable == 0;
    const bool work = IsRasterizationEnabled();
    const bool clipperTests = (c.Hardware.ClipperUnit.DW[5] & kClipperTests) != 0;
    // Without a vertex shader the test enables alone do not call for a clipper program.
    const bool testedVertices = clipperTests && vertex != nullptr;

    // 4. The clipper runs a program for unfilled triangles, and for tested vertices.
    bool clipper = false;
    if (work && (k == GEOMETRY_CLASS_POINT || k == GEOMETRY_CLASS_LINE))
    {
        clipper = testedVertices;
    }
    else if (work && k == GEOMETRY_CLASS_TRIANGLE)
    {
        // Only the front fill mode counts here, unlike pointGeometry above.
        // ValidateNonorthogonalState repeats this condition to decide whether a topology change
        // matters, so the two must change together.
        clipper = front == kFillWireframe || front == kFillPoint || testedVertices;
    }

    // 6. Whether any unit reads constants, the first rule that applies deciding.
    const auto setupProgram = [&]() -> bool
    {
        // a and b: the pixel kernel reads the input position, constants or fog, or runs an
        // alpha test that a second colour source or several render targets move into it.
        if (PixelShaderReadsConstants(c))
        {
            return true;
        }
        if (HasSetupConstantURBBuffer())
        {
            return true; // c
        }
        // The lambda captures clipper by reference, so its value has to be final before the call
        // further down.
        if (clipper)
        {
            return true; // d
        }
        if (!depthOverride &&
            (vertex == nullptr || (work && k <= GEOMETRY_CLASS_TRIANGLE && clipperTests)))
        {
            // A false here is final and the later rules are not tried. For example, solid
            // triangles with no vertex shader and no depth override end with false.
            return pointGeometry && widthFromElements; // e
        }
        // A null vertex shader gets this far only with the depth override on, since rule e has
        // answered the other case.
        if ((vertex != nullptr && DeclaresConstants(vertex)) || depthOverride)
        {
            return true; // f
        }
        if (!pointGeometry)
        {
            return false; // g
        }
        // Reached only for point geometry with a bound vertex shader that declares no constants,
        // and with the depth override off.
        return PointSizeFromVertices(c); // h
    };

    uint8_t* e = c.Gen4.UnitEnables;
    // 1 to 3.
    e[GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED] =
        vertex != nullptr || depthOverride || (pointGeometry && widthFromElements);
    // Kept apart from the kernel enable: with no shader bound but the depth override on, the
    // kernel is needed (1) while bound stays 0.
    e[GEN4_UNIT_ENABLE_VS_BOUND] = vertex != nullptr;
    // Uses the raw API topology, because the clipper topology may already have line loops (9) and
    // quads (17, 18) folded away. ValidateNonorthogonalState compares its own need for a geometry
    // kernel with the last-sent copy of this enable.
    const unsigned int topology = api.primitiveTopology;
    e[GEN4_UNIT_ENABLE_GS_NEEDED] = IsGeometryShaderBound(c) || IsStreamOutputBound(c) ||
                                    topology == 9 || topology == 17 || topology == 18;
    // 4, 5 and 7.
    e[GEN4_UNIT_ENABLE_CLIP_NEEDED] = clipper;
    e[GEN4_UNIT_ENABLE_SF_NEEDED] = work;
    e[GEN4_UNIT_ENABLE_WM_BOUND] = pixel != nullptr;
    e[GEN4_UNIT_ENABLE_CS_CONSTANTS_NEEDED] = setupProgram();
    e[GEN4_UNIT_ENABLE_PIXEL_PIPE_NEEDED] = work;
    // 8.
    c.Gen4.ColorBuffersWithoutAlpha = HasNoAlphaColorBuffer() ? 1 : 0;
}

// Call this once the unit images are final and the indirect dirty word has no further readers, as
// the word is cleared at the end.
void CGen4PrivateStateProcessor::SyncIndirectState()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    SGen4StateProcessorContext* lastSent = LastSentSWStateContext();
    if (context == nullptr || lastSent == nullptr)
    {
        return;
    }
    SGen4StateProcessorContext& c = *context;
    // 1.
    SGen4ApiState& sent = lastSent->Gen4;
    for (unsigned int u = 0; u < GEN4_UNIT_ENABLE_COUNT; ++u)
    {
        // The last-sent entry for the bound vertex shader is left untouched by this loop.
        if (u != GEN4_UNIT_ENABLE_VS_BOUND)
        {
            sent.UnitEnables[u] = c.Gen4.UnitEnables[u];
        }
    }
    std::memcpy(sent.URBRegionRows, c.Gen4.URBRegionRows, sizeof(sent.URBRegionRows));
    sent.DepthTestEnable = c.Gen4.DepthTestEnable;
    sent.ColorBuffersWithoutAlpha = c.Gen4.ColorBuffersWithoutAlpha;
    // 2.
    if (c.GetIndirectStateDirtyFlags() == 0)
    {
        // The enables, URB rows and depth values above are recorded even when no unit image
        // changed.
        return;
    }
    // 3. A unit whose URB entries, their size or (GS, CLIP) its thread bit changed gets its
    // URB reallocation request in the fence image (dword 0 bits 8 to 11).
    G4HDL::S3DStateContext& hw = c.Hardware;
    G4HDL::S3DStateContext& l = lastSent->Hardware;
    // Selects bits 11 to 17 and 19 to 23 of dword 4. The strips and fans mask is one bit wider in
    // both fields, covering 11 to 24 without a gap.
    constexpr uint32_t kUnitURB = (0x7Fu << 11) | (0x1Fu << 19);
    constexpr uint32_t kUnitURBShared = kUnitURB | (1u << 25);
    constexpr uint32_t kStripsFansURB = (0xFFu << 11) | (0x3Fu << 19);
    // Takes both versions of dword 4 before the copies below overwrite the last-sent images; built
    // after them, the pairs would be equal and no reallocation would be requested.
    const struct
    {
        INDIRECT_STATE_DIRTY_FLAG flag;
        uint32_t now, sent, mask;
        unsigned int reallocateBit;
    } kUnits[] = {
        {INDIRECT_STATE_DIRTY_VERTEX_SHADER, hw.VertexShaderUnit.DW[4], l.VertexShaderUnit.DW[4],
         kUnitURB, 8},
        {INDIRECT_STATE_DIRTY_GEOMETRY_SHADER, hw.GeometryShaderUnit.DW[4],
         l.GeometryShaderUnit.DW[4], kUnitURBShared, 9},
        {INDIRECT_STATE_DIRTY_CLIPPER, hw.ClipperUnit.DW[4], l.ClipperUnit.DW[4], kUnitURBShared,
         10},
        {INDIRECT_STATE_DIRTY_STRIPS_FANS, hw.StripsFansUnit.DW[4], l.StripsFansUnit.DW[4],
         kStripsFansURB, 11},
    };
    for (const auto& unit : kUnits)
    {
        // If the vertex shader's masked value goes from 0x800 to 0x1000, fence bit 8 (0x100) is
        // set. A change outside the mask requests nothing, and neither does a unit whose dirty
        // flag is clear.
        if (c.IsIndirectStateDirty(unit.flag) && (unit.now & unit.mask) != (unit.sent & unit.mask))
        {
            hw.URBFence.DW[0] |= 1u << unit.reallocateBit;
            // Marks the fence command dirty along with its image, so the request bit does not sit
            // in an image that nothing flags as changed.
            c.SetDirectStateDirty(DIRECT_STATE_DIRTY_URB_FENCE);
        }
    }
    if (c.IsIndirectStateDirty(INDIRECT_STATE_DIRTY_VERTEX_SHADER))
    {
        l.VertexShaderUnit = hw.VertexShaderUnit;
    }
    if (c.IsIndirectStateDirty(INDIRECT_STATE_DIRTY_GEOMETRY_SHADER))
    {
        l.GeometryShaderUnit = hw.GeometryShaderUnit;
    }
    if (c.IsIndirectStateDirty(INDIRECT_STATE_DIRTY_CLIPPER))
    {
        l.ClipperUnit = hw.ClipperUnit;
    }
    if (c.IsIndirectStateDirty(INDIRECT_STATE_DIRTY_STRIPS_FANS))
    {
        l.StripsFansUnit = hw.StripsFansUnit;
    }
    // The windower and the colour calculator have no row in the table above, so their images are
    // recorded without any fence request.
    if (c.IsIndirectStateDirty(INDIRECT_STATE_DIRTY_WINDOWER))
    {
        l.WindowerUnit = hw.WindowerUnit;
    }
    if (c.IsIndirectStateDirty(INDIRECT_STATE_DIRTY_COLOR_CALCULATOR))
    {
        l.ColorCalculatorUnit = hw.ColorCalculatorUnit;
    }
    // 4.
    c.SetIndirectStateDirtyFlags(0);
}
} // namespace GHAL3D
