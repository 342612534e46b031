// CGen4PrivateStateProcessorBindPipeline.cpp: pipeline binding, run before every draw.
//
// The dirty flags decide which steps run: the derivations named by bytes 0 and 1 of the
// bind-pipeline flags, the unit enables, the indirect state named by bytes 4 to 7 (through the
// state cache and the state stream), the exception-control register and the copy into the
// last-sent image. A step that fails ends the chain with its result; the flags stay as they
// are and nothing reaches the last-sent image, so the next call repeats the failed step and
// everything after it.
#include <cstring>

#include "GHAL3D/api/CStateProcessorStream.h"
#include "GHAL3D/gen4/kernels/ConvertGeometryType.h"
#include "GHAL3D/gen4/state/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/CStateProcessorCache.h"
#include "GHAL3D/gen4/state/Gen4IndirectDirtyRules.h"
#include "GHAL3D/gen4/state/Gen4VertexInput.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace GHAL3D
{
namespace
{
// Places an 8-bit mask in the given byte of a 64-bit flag word, counting from the low end, so F(1,
// 0x08) is bit 11. The same notation serves the API, Gen4, direct, indirect and bind-pipeline
// words, whose bits are unrelated: check which word a mask is tested against before moving it.
constexpr uint64_t F(unsigned int byte, unsigned int mask)
{
    return Gen4FlagBits(byte, mask);
}

// Strips-and-fans record: the scissor-rectangle enable (dword 6 bit 1) and the point-width
// source (dword 7 bit 11).
constexpr unsigned int kStripsFansScissorDword = 6;
constexpr uint32_t kStripsFansScissorEnable = 1u << 1;
constexpr unsigned int kStripsFansPointWidthDword = 7;
constexpr uint32_t kStripsFansPointWidthFromState = 1u << 11;
// Clipper record dword 5: guard-band test, viewport XY test, vertex position space.
constexpr unsigned int kClipperTestDword = 5;
constexpr uint32_t kClipperGuardBandTest = 1u << 26;
constexpr uint32_t kClipperZTest = 1u << 27;
constexpr uint32_t kClipperXYTest = 1u << 28;
constexpr uint32_t kClipperVertexPositionSpace = 1u << 29;
// The exception-control register load (the third load image) and its two values.
constexpr unsigned int kExceptionControlLoad = 2;
constexpr uint32_t kExceptionControlSystemRoutine = 0xF000D000u;
constexpr uint32_t kExceptionControlNone = 0xF0000000u;

// Looks at bit 0 alone, so a result carrying further bits beside it still counts as success, while
// 2 and 8 count as failures.
bool Succeeded1(RETVAL r)
{
    return (r & RETVAL_SUCCESS) != 0;
}

// A value clamped into the 16 bits of a scissor field.
uint32_t ScissorField(int64_t value)
{
    // Without the clamp an x value above 16 bits would spill into the y half when the two are
    // packed into one dword. The 64-bit parameter lets large unsigned edges saturate instead of
    // turning negative: -5 gives 0 and 70000 gives 65535.
    return static_cast<uint32_t>(value < 0 ? 0 : value > 0xFFFF ? 0xFFFF : value);
}

// Whether the URB fields of a unit record's dword 4 differ.
bool URBFieldsDiffer(uint32_t now, uint32_t sent, uint32_t mask)
{
    // Compares under the mask only, so a change elsewhere in dword 4 does not ask for a URB
    // reallocation.
    return (now & mask) != (sent & mask);
}
} // namespace

// `r` carries the first failure through the whole method. Steps that can fail are guarded by
// Succeeded1 and skipped after it, but the unit enables, the indirect dirty flags and the
// exception control are worked out regardless. A missing context returns before anything is
// changed.
RETVAL CGen4PrivateStateProcessor::BindPipeline()
{
    // Three images take part: the current context is edited, the last-sent one is compared against
    // to find real changes and is updated only at the end, and the default one is the template
    // from which command images are restarted.
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    SGen4StateProcessorContext* lastSent = LastSentSWStateContext();
    const SGen4StateProcessorContext* defaults = DefaultSWStateContext();
    if (context == nullptr || lastSent == nullptr || defaults == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    SGen4StateProcessorContext& c = *context;
    SStateProcessorContext& api = c.Public;
    G4HDL::S3DStateContext& hw = c.Hardware;
    RETVAL r = RETVAL_SUCCESS;

    // 1.
    ValidateNonorthogonalState();

    const CPixelShader* pixel = GetPixelShader(api.shaders[SHADER_TYPE_PIXEL]);
    const CVertexShader* vertex = GetVertexShader(api.shaders[SHADER_TYPE_VERTEX]);
    // Pixels can matter without a pixel shader: a depth-only draw with the depth test on still
    // counts. This decides the scissor rectangles, the clipper and the windower-side enables
    // below, so all of them must use the same value.
    const bool pixelWork = pixel != nullptr || c.Gen4.DepthTestEnable != 0 ||
                           c.Gen4.StencilTestEnable != 0 || c.Tail.DepthBufferResolveEnable != 0;

    // Whether the colour buffers lack alpha is worked out before the derivations, so that the
    // colour calculator's blend factors follow a colour-buffer change on the bind that makes it.
    if (api.GetApiDirtyFlags() != 0 || c.Gen4.Gen4DirtyFlags != 0 ||
        c.GetIndirectStateDirtyFlags() != 0)
    {
        c.Gen4.ColorBuffersWithoutAlpha = ColorBuffersLackAlpha(c) ? 1 : 0;
    }

    // 2. Derivation of bytes 0 and 1.
    {
        const uint64_t g = api.GetApiDirtyFlags();
        const uint64_t a = c.Gen4.Gen4DirtyFlags;
        const uint64_t i = c.GetIndirectStateDirtyFlags();
        const uint64_t direct = c.GetDirectStateDirtyFlags(0);
        // A run of 17 consecutive direct-state flags beginning at the first vertex-buffer flag; (1
        // << 17) - 1 is 0x1FFFF before the shift.
        const uint64_t vertexBufferBits = ((uint64_t(1) << 17) - 1)
                                          << DIRECT_STATE_DIRTY_VERTEX_BUFFER;
        // When none of these words is dirty, no new step is added, but steps left over from an
        // earlier failed bind remain in the flags and still run.
        if (g != 0 || a != 0 || i != 0 || (direct & (vertexBufferBits | F(0, 0x60))) != 0)
        {
            // The viewport flags are consecutive, one for each of 16 viewports, so a shift and a
            // 16-bit mask isolate them; any one set reruns the step for all viewports.
            const uint64_t sfViewports = (i >> INDIRECT_STATE_DIRTY_STRIPS_FANS_VIEWPORT) & 0xFFFF;
            const uint64_t ccViewports =
                (i >> INDIRECT_STATE_DIRTY_COLOR_CALCULATOR_VIEWPORT) & 0xFFFF;
            // Each bit gathered here selects one derivation of step 3. In byte 0, bits 0 to 3 are
            // vertex elements, vertex buffers, index buffer and depth buffer. In byte 1, bits 0 to
            // 5 are the strips-and-fans viewports, the clipper, the point width, the colour
            // calculator, stream output and statistics. A new dependency belongs in the condition
            // of the step that reads the state.
            uint64_t b = 0;
            b |= (g & (F(3, 0x08) | F(0, 0x02) | F(0, 0x10))) != 0 ? F(0, 0x01) : 0;
            b |= (g & (F(2, 0x04) | F(4, 0x07))) != 0 || (direct & vertexBufferBits) != 0
                     ? F(0, 0x02)
                     : 0;
            b |= (g & (F(2, 0x08) | F(3, 0xF0))) != 0 ? F(0, 0x04) : 0;
            b |= (g & (F(1, 0x40) | F(0, 0x20))) != 0 || (direct & F(0, 0x20)) != 0 ||
                         (a & (F(6, 0xF0) | F(7, 0x01) | F(3, 0x20) | F(5, 0x10))) != 0
                     ? F(0, 0x08)
                     : 0;
            b |= (a & (F(6, 0x0E) | F(4, 0x01))) != 0 ? F(1, 0x02) : 0;
            b |=
                (g & F(0, 0x20)) != 0 || (a & F(4, 0x01)) != 0 || sfViewports != 0 ? F(1, 0x01) : 0;
            // The effective primitive class has no flag of its own here, so it is compared with
            // the one last sent. A change from triangles to points therefore reruns the
            // point-width step even if no listed flag is set.
            b |= GetEffectivePrimitiveClass() != lastSent->Gen4.PointSizeSource ||
                         (g & (F(0, 0x02) | F(3, 0x08))) != 0 || (a & F(1, 0x01)) != 0
                     ? F(1, 0x04)
                     : 0;
            b |= (g & (F(0, 0x20) | F(1, 0x02))) != 0 ||
                         (a & (F(3, 0x1F) | F(2, 0xFE) | F(5, 0x04) | F(6, 0x40) | F(5, 0x18))) !=
                             0 ||
                         (i & F(0, 0x20)) != 0 || ccViewports != 0
                     ? F(1, 0x08)
                     : 0;
            // The colour calculator reads the colour buffers too: whether they have an alpha
            // channel (the blend factors) and whether they hold floats (the alpha test).
            b |= (g & F(1, 0x20)) != 0 ? F(1, 0x08) : 0; // colour buffers
            b |= (g & (F(0, 0x10) | F(4, 0x38))) != 0 ? F(1, 0x10) : 0;
            b |= (a & F(3, 0x60)) != 0 ? F(1, 0x20) : 0;
            // Joined with the old bits rather than assigned: after a failed bind these still name
            // work that has not reached the last-sent image.
            c.Gen4.BindPipelineDirtyFlags = c.Gen4.BindPipelineDirtyFlags | b;
        }
    }

    // 3. The derivations the flags of bytes 0 and 1 name, in order.
    const uint64_t steps = c.Gen4.BindPipelineDirtyFlags;
    // All derivations test this one snapshot, so a bind-pipeline bit raised by one of them does
    // not start another in the same pass; it is seen when the flags are read again for the
    // indirect fetch.
    if ((steps & F(0, 0x01)) != 0)
    {
        r = SetVertexElementState();
    }
    if ((steps & F(0, 0x02)) != 0 && Succeeded1(r))
    {
        r = BindVertexBuffers(c, *defaults, *lastSent);
    }
    if ((steps & F(0, 0x04)) != 0 && Succeeded1(r))
    {
        r = BindIndexBuffer(c, *defaults);
    }
    if ((steps & F(0, 0x08)) != 0 && Succeeded1(r))
    {
        r = SetDepthBufferState();
    }
    if ((steps & F(1, 0x01)) != 0 && Succeeded1(r))
    {
        for (unsigned int v = 0; v < kGen4ViewportCount; ++v)
        {
            uint32_t* dw = hw.StripsFansViewport[v].DW;
            // Minimum above maximum makes an empty rectangle, which stays in place when there is
            // no pixel work. It packs to 0x00010001 and 0.
            uint32_t xMin = 1, yMin = 1, xMax = 0, yMax = 0;
            if (pixelWork && c.Gen4.ScissorRectangleEnable != 0)
            {
                SRectangle<unsigned int> s;
                std::memcpy(&s, &c.Gen4.ScissorRectangles[v], sizeof(s));
                xMin = ScissorField(s.left);
                yMin = ScissorField(s.top);
                xMax = ScissorField(s.right);
                yMax = ScissorField(s.bottom);
            }
            else if (pixelWork)
            {
                // The viewport's own rectangle, held to the 16 bits of the fields: an origin
                // left of or above the surface starts at 0.
                SViewport vp;
                std::memcpy(&vp, &c.Gen4.Viewports[v], sizeof(vp));
                xMin = ScissorField(vp.x);
                yMin = ScissorField(vp.y);
                // The maximum is inclusive, hence the -1, and the sum is formed in 64 bits so that
                // origin plus width cannot wrap. With x = -10 and width = 100, xMin is clamped to
                // 0 and xMax is 89.
                xMax = ScissorField(vp.x + int64_t(vp.width) - 1);
                yMax = ScissorField(vp.y + int64_t(vp.height) - 1);
            }
            // x goes in the low half and y in the high half: a minimum of (10, 20) becomes
            // 0x0014000A. Both halves have already been held to 16 bits.
            dw[6] = xMin | yMin << 16;
            dw[7] = xMax | yMax << 16;
            c.SetIndirectStateDirty(INDIRECT_STATE_DIRTY_STRIPS_FANS_VIEWPORT + v);
        }
        // The enable is set even when the API's scissor test is off, because dwords 6 and 7 then
        // hold the viewport's own rectangle or the empty one, and these must still limit drawing.
        hw.StripsFansUnit.DW[kStripsFansScissorDword] |= kStripsFansScissorEnable;
        c.SetIndirectStateDirty(INDIRECT_STATE_DIRTY_STRIPS_FANS);
    }
    if ((steps & F(1, 0x02)) != 0 && Succeeded1(r))
    {
        uint32_t& tests = hw.ClipperUnit.DW[kClipperTestDword];
        const unsigned int topology = api.primitiveTopology;
        // For these three topologies the viewport XY test is forced off, whatever the context asks
        // for.
        const bool strip = topology == 12 || topology == 13 || topology == 14;
        const bool xy = !strip && c.Gen4.ClipViewportXYTestEnable != 0;
        tests = xy ? tests | kClipperXYTest : tests & ~kClipperXYTest;
        // The record is flagged only if the XY bit differs from what was last sent, so rerunning
        // the step with the same outcome does not cause the clipper entry to be fetched again.
        if ((tests & kClipperXYTest) !=
            (lastSent->Hardware.ClipperUnit.DW[kClipperTestDword] & kClipperXYTest))
        {
            c.SetIndirectStateDirty(INDIRECT_STATE_DIRTY_CLIPPER);
        }
        // With the guard-band test off, viewport 0 alone gets the plain -1 to 1 box; the other
        // viewport records and the stored extents keep their earlier contents.
        if ((tests & kClipperGuardBandTest) == 0)
        {
            const float unit[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
            std::memcpy(hw.ClipperViewport[0].DW, unit, sizeof(unit));
        }
        else
        {
            // Dword 1 holds the minimum corner and dword 2 the maximum, x in the low half and y in
            // the high half. w and h are half the differences: 0 to 640 in x gives w = 320.
            const uint32_t* rect = hw.DrawingRectangle.DW;
            const float w = float(int((rect[2] & 0xFFFF)) - int(rect[1] & 0xFFFF)) * 0.5f;
            const float h = float(int(rect[2] >> 16) - int(rect[1] >> 16)) * 0.5f;
            for (unsigned int v = 0; v < kGen4ViewportCount; ++v)
            {
                float guard[4];
                std::memcpy(guard, c.Gen4.GuardBand[v], sizeof(guard));
                // Rescales the guard band from drawing-rectangle units so that 0 maps to -1, w to
                // 0 and 2w to 1. With w = 320, a right edge of 1600 becomes (1600 - 320) / 320 =
                // 4. A rectangle of zero width or height would divide by zero, so its guard values
                // are taken unscaled.
                float extents[4];
                extents[0] = w != 0.0f ? (guard[0] - w) / w : guard[0];
                extents[1] = w != 0.0f ? (guard[1] - w) / w : guard[1];
                extents[2] = h != 0.0f ? (guard[2] - h) / h : guard[2];
                extents[3] = h != 0.0f ? (guard[3] - h) / h : guard[3];
                std::memcpy(c.Gen4.ClipperViewportExtents[v], extents, sizeof(extents));
                // The clipper tests positions in the space its record names, so the guard band
                // must be given in that same space: unscaled when the position-space bit is set,
                // rescaled otherwise. The rescaled extents are kept in the context in both cases.
                const float* source = (tests & kClipperVertexPositionSpace) != 0 ? guard : extents;
                std::memcpy(hw.ClipperViewport[v].DW, source, 4 * sizeof(float));
            }
        }
    }
    if ((steps & F(1, 0x04)) != 0 && Succeeded1(r))
    {
        // Points alone can take their width from the vertices; lines and triangles always get the
        // state's width. PointWidthFromState and bit 11 of dword 7 must agree, so both are set
        // from this one value.
        const bool fromVertices =
            GetEffectivePrimitiveClass() == GEOMETRY_CLASS_POINT && PointSizeFromVertices(c);
        c.Gen4.PointWidthFromState = fromVertices ? 0 : 1;
        uint32_t& dw7 = hw.StripsFansUnit.DW[kStripsFansPointWidthDword];
        dw7 = fromVertices ? dw7 & ~kStripsFansPointWidthFromState
                           : dw7 | kStripsFansPointWidthFromState;
    }
    if ((steps & F(1, 0x08)) != 0 && Succeeded1(r))
    {
        // Returns no result, so it cannot stop the chain. It relies on ColorBuffersWithoutAlpha
        // having been refreshed above.
        BindColorCalculator(c);
    }
    if ((steps & F(1, 0x10)) != 0 && Succeeded1(r))
    {
        r = SetStreamOutputBufferState();
    }
    if ((steps & F(1, 0x20)) != 0 && Succeeded1(r))
    {
        r = SetStatisticsState();
    }

    // 4. Unit enables.
    if (api.GetApiDirtyFlags() != 0 || c.Gen4.Gen4DirtyFlags != 0 ||
        c.GetIndirectStateDirtyFlags() != 0)
    {
        // This is the topology as the clipper sees it, which need not be the API's; the
        // geometry-shader enable below uses the API topology instead. If no flag is dirty, the
        // enables keep their values from the earlier bind.
        const unsigned int t = GetClipperPrimitiveTopology();
        const GEOMETRY_CLASS k = ConvertGeometryType(PRIMITIVE_TOPOLOGY_TYPE(t));
        const unsigned int front = api.frontfaceFillMode;
        const unsigned int back = api.backfaceFillMode;
        // Triangles count as points when either face has fill mode 2, since their corners then
        // need a point size as well.
        const bool points = k == GEOMETRY_CLASS_POINT ||
                            (k == GEOMETRY_CLASS_TRIANGLE && (front == 2 || back == 2));
        const bool tests =
            (hw.ClipperUnit.DW[kClipperTestDword] & (kClipperGuardBandTest | kClipperZTest)) != 0;
        bool clip = false;
        if (pixelWork)
        {
            if (k == GEOMETRY_CLASS_POINT || k == GEOMETRY_CLASS_LINE ||
                (k == GEOMETRY_CLASS_TRIANGLE && front == 0))
            {
                // For points, lines and triangles with front fill mode 0, the clipper is needed
                // only if one of its two tests is on and a vertex shader is bound. Triangles with
                // another front fill mode take the branch below and need it unconditionally.
                clip = tests && vertex != nullptr;
            }
            else if (k == GEOMETRY_CLASS_TRIANGLE)
            {
                clip = true;
            }
        }
        const unsigned int apiTopology = api.primitiveTopology;
        uint8_t* e = c.Gen4.UnitEnables;
        // Needed and bound are separate: a vertex-shader kernel can be needed with no shader
        // bound, for the default depth override or for point sizes supplied by the vertex elements
        // and not overridden.
        e[GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED] = vertex != nullptr ||
                                               c.Gen4.DefaultDepthOverrideEnable != 0 ||
                                               (points && VertexElementsSupplyPointSize(api) &&
                                                c.Gen4.DefaultPointWidthOverrideEnable == 0);
        e[GEN4_UNIT_ENABLE_VS_BOUND] = vertex != nullptr;
        // Topologies 9, 17 and 18 need the geometry-shader unit even with no geometry shader and
        // no stream output bound.
        e[GEN4_UNIT_ENABLE_GS_NEEDED] = IsGeometryShaderBound(c) || IsStreamOutputBound(c) ||
                                        apiTopology == 9 || apiTopology == 17 || apiTopology == 18;
        e[GEN4_UNIT_ENABLE_CLIP_NEEDED] = clip;
        e[GEN4_UNIT_ENABLE_SF_NEEDED] = pixelWork;
        e[GEN4_UNIT_ENABLE_WM_BOUND] = pixel != nullptr;
        e[GEN4_UNIT_ENABLE_PIXEL_PIPE_NEEDED] = pixelWork;
        // Includes `clip`, so it has to come after the clipper decision.
        e[GEN4_UNIT_ENABLE_CS_CONSTANTS_NEEDED] = PixelShaderReadsConstants(c) ||
                                                  HasSetupConstantURBBuffer() || clip ||
                                                  HasVertexShaderConstantURBBuffer();
    }

    // 5.
    SetBindPipelineIndirectStateDirtyFlags();

    // 6. Indirect fetch.
    CStateProcessorCache* cache = StateProcessorCache();
    CStateProcessorStream* stream = StateProcessorStream();
    // Read afresh, since `steps` was taken before the derivations and before step 5, and the fetch
    // has to see the flags as they stand now.
    const uint64_t b = c.Gen4.BindPipelineDirtyFlags;
    bool skipToExceptionControl = false;
    // An earlier failure is kept rather than replaced by this one. With no flags set, a missing
    // cache or stream does not matter, as there is nothing to fetch.
    if (b != 0 && (cache == nullptr || stream == nullptr) && Succeeded1(r))
    {
        // Nothing can fetch the indirect state: the pipeline cannot be bound.
        r = RETVAL_UNSUPPORTED;
    }
    else if (b != 0 && cache != nullptr && stream != nullptr)
    {
        if ((b & (F(4, 0x92) | F(5, 0x24))) != 0 && Succeeded1(r))
        {
            // Kernel programs are fetched ahead of the unit states because the unit records hold
            // the places of their kernels.
            r = cache->GetKernelPrograms();
        }
        if ((b & F(0, 0x10)) != 0 && Succeeded1(r))
        {
            r = SetUnifiedReturnBufferState();
        }
        // Bytes 4 to 7. If they are empty, no command image is rebuilt and the active and inactive
        // marking is skipped too.
        const uint64_t indirect = b & 0xFFFFFFFF00000000ull;
        if (indirect != 0)
        {
            if ((b & (F(6, 0x7F) | F(4, 0xFF) | F(5, 0xFF))) != 0)
            {
                if ((b & (F(4, 0xFF) | F(5, 0xFF) | F(6, 0x01))) != 0 && Succeeded1(r))
                {
                    // The image is restarted from the default before the fetch, so that nothing
                    // from the previous bind lingers in it. The groups below follow the same
                    // pattern: restore the template, flag the direct state, then fetch.
                    hw.PipelinedPointers = defaults->Hardware.PipelinedPointers;
                    c.SetDirectStateDirty(DIRECT_STATE_DIRTY_PIPELINED_POINTERS);
                    r = cache->GetPipelineStatePointers();
                }
                if ((b & F(6, 0x3E)) != 0 && Succeeded1(r))
                {
                    // One stream call serves both the command streamer and the constant buffer
                    // images, so both are reset and flagged together.
                    hw.CommandStreamerUnit = defaults->Hardware.CommandStreamerUnit;
                    hw.ConstantBuffer = defaults->Hardware.ConstantBuffer;
                    c.SetDirectStateDirty(DIRECT_STATE_DIRTY_COMMAND_STREAMER_URB);
                    c.SetDirectStateDirty(DIRECT_STATE_DIRTY_CONSTANT_BUFFER);
                    r = stream->GetCommandStreamerUnitState();
                }
                if ((b & F(6, 0x40)) != 0 && Succeeded1(r))
                {
                    hw.SystemInstructionPointer = defaults->Hardware.SystemInstructionPointer;
                    c.SetDirectStateDirty(DIRECT_STATE_DIRTY_SYSTEM_INSTRUCTION_POINTER);
                    r = cache->GetSystemInstructionState();
                }
            }
            if ((b & (F(6, 0x80) | F(7, 0x0F))) != 0)
            {
                if (!Succeeded1(r))
                {
                    skipToExceptionControl = true;
                }
                else
                {
                    hw.BindingTablePointers = defaults->Hardware.BindingTablePointers;
                    c.SetDirectStateDirty(DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS);
                    r = stream->GetBindingTablePointers();
                }
            }
            if (!skipToExceptionControl && Succeeded1(r))
            {
                // Runs for any indirect work, after all fetches have succeeded. The cache goes
                // first, and if activating its state fails the stream is left untouched.
                cache->SetIndirectStateInactive();
                r = cache->SetIndirectStateActive();
                if (Succeeded1(r))
                {
                    stream->SetIndirectStateInactive();
                    r = stream->SetIndirectStateActive();
                }
            }
        }
    }

    // 7. Exception control.
    {
        const uint32_t value = HasSystemInstructionKernelProgram() ? kExceptionControlSystemRoutine
                                                                   : kExceptionControlNone;
        hw.LoadRegisterImmediate[kExceptionControlLoad].DW[2] = value;
        // Compared with the last-sent value so that the register load is flagged only when the
        // presence of a system instruction kernel program has changed the value.
        if (lastSent->Hardware.LoadRegisterImmediate[kExceptionControlLoad].DW[2] != value)
        {
            c.SetDirectStateDirty(DIRECT_STATE_DIRTY_EXCEPTION_CONTROL);
        }
    }

    // 8. What the GPU will receive becomes the last-sent image.
    if (c.Gen4.BindPipelineDirtyFlags != 0 && Succeeded1(r))
    {
        SGen4ApiState& sent = lastSent->Gen4;
        for (unsigned int u = 0; u < GEN4_UNIT_ENABLE_COUNT; ++u)
        {
            // The bound flag of the vertex shader is the one enable not carried over; the
            // last-sent entry keeps its old value.
            if (u != GEN4_UNIT_ENABLE_VS_BOUND)
            {
                sent.UnitEnables[u] = c.Gen4.UnitEnables[u];
            }
        }
        std::memcpy(sent.URBRegionRows, c.Gen4.URBRegionRows, sizeof(sent.URBRegionRows));
        sent.DepthTestEnable = c.Gen4.DepthTestEnable;
        sent.ColorBuffersWithoutAlpha = c.Gen4.ColorBuffersWithoutAlpha;

        if (c.GetIndirectStateDirtyFlags() != 0)
        {
            G4HDL::S3DStateContext& l = lastSent->Hardware;
            // Unit records use bits 17:11 and 23:19 of dword 4, the shared variant adds bit 25,
            // and strips and fans has fields one bit wider, 18:11 and 24:19. Using the narrow mask
            // there would miss a change in its top bits.
            constexpr uint32_t kUnitURB = (0x7Fu << 11) | (0x1Fu << 19);
            constexpr uint32_t kUnitURBShared = kUnitURB | (1u << 25);
            constexpr uint32_t kStripsFansURB = (0xFFu << 11) | (0x3Fu << 19);
            struct SRecordURB
            {
                INDIRECT_STATE_DIRTY_FLAG flag;
                uint32_t now, sent, mask, reallocate;
            };
            // The table copies the old and new dwords by value, and must be filled before the
            // record copies below overwrite the last-sent side; afterwards every comparison would
            // find them equal.
            const SRecordURB records[] = {
                {INDIRECT_STATE_DIRTY_VERTEX_SHADER, hw.VertexShaderUnit.DW[4],
                 l.VertexShaderUnit.DW[4], kUnitURB, 0x01},
                {INDIRECT_STATE_DIRTY_GEOMETRY_SHADER, hw.GeometryShaderUnit.DW[4],
                 l.GeometryShaderUnit.DW[4], kUnitURBShared, 0x02},
                {INDIRECT_STATE_DIRTY_CLIPPER, hw.ClipperUnit.DW[4], l.ClipperUnit.DW[4],
                 kUnitURBShared, 0x04},
                {INDIRECT_STATE_DIRTY_STRIPS_FANS, hw.StripsFansUnit.DW[4], l.StripsFansUnit.DW[4],
                 kStripsFansURB, 0x08},
            };
            for (const SRecordURB& record : records)
            {
                if (c.IsIndirectStateDirty(record.flag) &&
                    URBFieldsDiffer(record.now, record.sent, record.mask))
                {
                    // Byte 1 of the fence image's first dword holds the reallocation requests.
                    hw.URBFence.DW[0] |= record.reallocate << 8;
                    // Requests are joined into the fence image, so several units can ask at once:
                    // the vertex shader (0x01) and the clipper (0x04) together add 0x500 to dword
                    // 0.
                    c.SetDirectStateDirty(DIRECT_STATE_DIRTY_URB_FENCE);
                }
            }
            // Records are copied only when flagged. One that differs without its flag stays
            // different from the last-sent image, which therefore keeps describing what was really
            // sent.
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
            if (c.IsIndirectStateDirty(INDIRECT_STATE_DIRTY_WINDOWER))
            {
                l.WindowerUnit = hw.WindowerUnit;
            }
            if (c.IsIndirectStateDirty(INDIRECT_STATE_DIRTY_COLOR_CALCULATOR))
            {
                l.ColorCalculatorUnit = hw.ColorCalculatorUnit;
            }
            // Cleared only after the URB comparison and all six copies, which read these flags.
            c.SetIndirectStateDirtyFlags(0);
        }
        SyncNonorthogonalState();
        c.Gen4.BindPipelineDirtyFlags = 0;
    }
    // 9.
    return r;
}

// Ends a successful bind: it records the remaining state that later binds compare against and
// drops the API and Gen4 dirty flags. Calling it after a failed bind would lose the changes those
// flags stand for. Direct-state flags are not touched here.
void CGen4PrivateStateProcessor::SyncNonorthogonalState()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    SGen4StateProcessorContext* lastSent = LastSentSWStateContext();
    if (context == nullptr || lastSent == nullptr)
    {
        return;
    }
    lastSent->Public.primitiveTopology = context->Public.primitiveTopology;
    lastSent->Gen4.PointSizeSource = context->Gen4.PointSizeSource;
    // Must be tested before the Gen4 flags are cleared below, otherwise the write enables would
    // never be copied.
    if (context->IsGen4Dirty(GEN4_DIRTY_RENDER_TARGET_WRITE_ENABLES))
    {
        std::memcpy(lastSent->Gen4.RenderTargetComponentWriteEnables,
                    context->Gen4.RenderTargetComponentWriteEnables,
                    sizeof(lastSent->Gen4.RenderTargetComponentWriteEnables));
    }
    // With these two words at zero, a following bind with no state change and no other dirty flags
    // skips the derivation and the unit enables.
    context->Public.SetApiDirtyFlags(0);
    context->Gen4.Gen4DirtyFlags = 0;
}
} // namespace GHAL3D
