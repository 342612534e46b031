// Gen4ContextFields.cpp: the named fields of a Gen4 software state context and their
// comparison.
#include "support/Gen4ContextFields.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace gfxtest
{
using namespace GHAL3D;

namespace
{
// One named run of bytes in the context. ChangedFields compares contexts through these entries
// alone, so it needs no knowledge of a member's type: the offset and size say which bytes to
// compare, and the name is what it reports.
struct SField
{
    // Points at a string literal built by the macros below, so it stays valid for the whole
    // program and the entry owns nothing.
    const char* name;
    size_t offset; // in the context
    // The whole member in bytes. An array member is therefore one entry, and a change to any
    // element reports the array's name once, without an index.
    size_t size;
};

// The offset is a sum of two steps: where the section starts in the context, then where the member
// lies in the section's own type. That holds only while the type named in the second step is the
// type of the section member in the first. The size is taken from the type, so no object is
// needed. A member that is renamed or removed stops the table from compiling rather than leaving a
// stale offset.
#define PUBLIC_FIELD(m)                                                                            \
    {                                                                                              \
        "Public." #m,                                                                              \
            offsetof(SGen4StateProcessorContext, Public) + offsetof(SStateProcessorContext, m),    \
            sizeof(SStateProcessorContext::m)                                                      \
    }
// The prefix keeps apart members that share a name in two sections: GlobalDepthOffsetClamp is
// listed as both "Gen4.GlobalDepthOffsetClamp" and "Hardware.GlobalDepthOffsetClamp".
// DirtyFlagsOnlyGained matches on these full strings, prefix included.
#define GEN4_FIELD(m)                                                                              \
    {                                                                                              \
        "Gen4." #m, offsetof(SGen4StateProcessorContext, Gen4) + offsetof(SGen4ApiState, m),       \
            sizeof(SGen4ApiState::m)                                                               \
    }
// Offsets here are relative to the hardware image, then moved by the start of Hardware, so that
// the entries of every section share one scale and can be walked in a single pass.
#define HARDWARE_FIELD(m)                                                                          \
    {                                                                                              \
        "Hardware." #m,                                                                            \
            offsetof(SGen4StateProcessorContext, Hardware) + offsetof(G4HDL::S3DStateContext, m),  \
            sizeof(G4HDL::S3DStateContext::m)                                                      \
    }
// The last section with named members. Reserved has no macro of its own, so a change there is
// reported by Unnamed as an offset from the start of Reserved.
#define TAIL_FIELD(m)                                                                              \
    {                                                                                              \
        "Tail." #m, offsetof(SGen4StateProcessorContext, Tail) + offsetof(SGen4StateTail, m),      \
            sizeof(SGen4StateTail::m)                                                              \
    }

// The table is built on the first call and kept, so the returned reference stays valid for later
// callers.
const std::vector<SField>& Fields()
{
    // Entries must stand in ascending offset order, across sections as well as within them,
    // because ChangedFields walks the table with a cursor that waits at the first entry starting
    // beyond the current byte. An entry placed after one with a higher offset would be reached
    // late: its changed bytes would first be reported as unnamed ones, and then again under its
    // name. A new member belongs at the place it has in its struct. One left out is still noticed,
    // but only byte by byte as section plus offset.
    static const std::vector<SField> fields = {
        PUBLIC_FIELD(textureBlendState),
        PUBLIC_FIELD(shaders),
        PUBLIC_FIELD(samplerStates),
        PUBLIC_FIELD(shaderResources),
        PUBLIC_FIELD(colorBuffers),
        PUBLIC_FIELD(depthBuffer),
        PUBLIC_FIELD(constantBuffers),
        PUBLIC_FIELD(vertexBufferStates),
        PUBLIC_FIELD(indexBufferState),
        PUBLIC_FIELD(queryBuffers),
        PUBLIC_FIELD(streamOutput),
        PUBLIC_FIELD(streamOutputBuffers),
        PUBLIC_FIELD(streamOutputStatisticsBuffer),
        PUBLIC_FIELD(streamOutputBufferIndexBuffers),
        PUBLIC_FIELD(vertexBufferIndexBuffer),
        PUBLIC_FIELD(primitiveIdBuffer),
        PUBLIC_FIELD(blendState),
        PUBLIC_FIELD(depthStencilState),
        PUBLIC_FIELD(rasterState),
        PUBLIC_FIELD(blendStateData),
        PUBLIC_FIELD(depthStencilStateData),
        PUBLIC_FIELD(primitiveTopology),
        PUBLIC_FIELD(frontWinding),
        PUBLIC_FIELD(frontfaceFillMode),
        PUBLIC_FIELD(backfaceFillMode),
        PUBLIC_FIELD(cullMode),
        PUBLIC_FIELD(pointWidthMin),
        PUBLIC_FIELD(pointWidthMax),
        PUBLIC_FIELD(vertexElements),
        PUBLIC_FIELD(vertexElementResultWords),
        PUBLIC_FIELD(vertexElementResultBytes),
        PUBLIC_FIELD(indexBuffer),
        PUBLIC_FIELD(indexFormat),
        PUBLIC_FIELD(indexBufferAddressOffset),
        PUBLIC_FIELD(indexCutEnable),
        PUBLIC_FIELD(vertexBuffers),
        PUBLIC_FIELD(vertexBufferPitches),
        PUBLIC_FIELD(vertexBufferAddressOffsets),
        PUBLIC_FIELD(vertexCacheInvalidate),
        PUBLIC_FIELD(streamOutputBufferOffsets),
        PUBLIC_FIELD(textureCoordinateBindingEnable),
        PUBLIC_FIELD(vertexElementBindingEnable),
        PUBLIC_FIELD(vertexElementBindings),
        PUBLIC_FIELD(apiDirtyFlags),
        PUBLIC_FIELD(vertexBufferDirtyMask),
        PUBLIC_FIELD(operationMode),
        PUBLIC_FIELD(hardwareDirtyFlags),
        GEN4_FIELD(DefaultColorInterpolationMode),
        GEN4_FIELD(DefaultFogInterpolationMode),
        GEN4_FIELD(DefaultTextureCoordinateInterpolationMode),
        GEN4_FIELD(DefaultDepth),
        GEN4_FIELD(DefaultDepthOverrideEnable),
        GEN4_FIELD(DefaultPointWidth),
        GEN4_FIELD(DefaultPointWidthOverrideEnable),
        GEN4_FIELD(DefaultPrimaryColor),
        GEN4_FIELD(DefaultPrimaryColorOverrideEnable),
        GEN4_FIELD(DefaultSecondaryColor),
        GEN4_FIELD(DefaultSecondaryColorOverrideEnable),
        GEN4_FIELD(FogColor),
        GEN4_FIELD(FogEnable),
        GEN4_FIELD(FogFunction),
        GEN4_FIELD(FogSource),
        GEN4_FIELD(FogLinearStart),
        GEN4_FIELD(FogLinearEnd),
        GEN4_FIELD(FogDensity),
        GEN4_FIELD(AlphaReferenceValue),
        GEN4_FIELD(AlphaTestFunction),
        GEN4_FIELD(ColorBlendFunction),
        GEN4_FIELD(ColorBlendSourceFactor),
        GEN4_FIELD(ColorBlendDestinationFactor),
        GEN4_FIELD(IndependentAlphaBlendFunction),
        GEN4_FIELD(IndependentAlphaBlendSourceFactor),
        GEN4_FIELD(IndependentAlphaBlendDestinationFactor),
        GEN4_FIELD(IndependentAlphaBlendEnable),
        GEN4_FIELD(ColorBuffersWithoutAlpha),
        GEN4_FIELD(ColorWriteEnable),
        GEN4_FIELD(TwoSidedColorEnable),
        GEN4_FIELD(ScissorRectangleEnable),
        GEN4_FIELD(VertexShaderConstantRegisters),
        GEN4_FIELD(GeometryShaderConstantRegisters),
        GEN4_FIELD(PixelShaderConstantRegisters),
        GEN4_FIELD(TextureBlendGlobalConstant),
        GEN4_FIELD(TextureBlendStageConstants),
        GEN4_FIELD(TextureCoordinateBinding),
        GEN4_FIELD(TextureCoordinateWrapShortestEnables),
        GEN4_FIELD(PointSpriteEnables),
        GEN4_FIELD(ColorBlendEnables),
        GEN4_FIELD(RenderTargetComponentWriteEnables),
        GEN4_FIELD(ChromaKeyKill),
        GEN4_FIELD(MonochromeFilterWidth),
        GEN4_FIELD(MonochromeFilterHeight),
        GEN4_FIELD(Gen4DirtyFlags),
        GEN4_FIELD(BindPipelineDirtyFlags),
        GEN4_FIELD(SystemRoutineRequests),
        GEN4_FIELD(URBRegionRows),
        GEN4_FIELD(ConstantBufferSizeLowerBound),
        GEN4_FIELD(ConstantBufferSizeUpperBound),
        GEN4_FIELD(URBAllocation),
        GEN4_FIELD(UnitEnables),
        GEN4_FIELD(PointSizeSource),
        GEN4_FIELD(GuardBand),
        GEN4_FIELD(ClipperViewportExtents),
        GEN4_FIELD(Viewports),
        GEN4_FIELD(PipelinedDepthCacheFlushEnable),
        GEN4_FIELD(PipelinedRenderCacheFlushEnable),
        GEN4_FIELD(SetupKernelPresent),
        GEN4_FIELD(ClipToggle),
        GEN4_FIELD(ClipViewportXYTestEnable),
        GEN4_FIELD(ClipViewportZTestEnable),
        GEN4_FIELD(ClipGuardBandTestEnable),
        GEN4_FIELD(VertexPositionSpace),
        GEN4_FIELD(StencilTestEnable),
        GEN4_FIELD(StencilWriteEnable),
        GEN4_FIELD(DepthTestEnable),
        GEN4_FIELD(DepthWriteEnable),
        GEN4_FIELD(AlphaTestEnable),
        GEN4_FIELD(DepthTestFunction),
        GEN4_FIELD(AlphaTestFormat),
        GEN4_FIELD(EarlyDepthTestEnable),
        GEN4_FIELD(StatisticsEnable),
        GEN4_FIELD(StatisticsMode),
        GEN4_FIELD(LineAntialiasingEnable),
        GEN4_FIELD(LineStippleEnable),
        GEN4_FIELD(LineWidth),
        GEN4_FIELD(PointWidthFromState),
        GEN4_FIELD(GlobalDepthOffsetEnable),
        GEN4_FIELD(GlobalDepthOffsetConstant),
        GEN4_FIELD(GlobalDepthOffsetScale),
        GEN4_FIELD(GlobalDepthOffsetClamp),
        HARDWARE_FIELD(IndexBufferPatchHeader),
        HARDWARE_FIELD(VertexBuffersPatchHeader),
        HARDWARE_FIELD(Flush),
        HARDWARE_FIELD(PipelineSelect),
        HARDWARE_FIELD(CommandStreamerUnit),
        HARDWARE_FIELD(IndirectStateBaseAddress),
        HARDWARE_FIELD(SystemInstructionPointer),
        HARDWARE_FIELD(LoadRegisterImmediate),
        HARDWARE_FIELD(AALineParameters),
        HARDWARE_FIELD(ChromaKey),
        HARDWARE_FIELD(ConstantColor),
        HARDWARE_FIELD(DepthBuffer),
        HARDWARE_FIELD(DrawingRectangle),
        HARDWARE_FIELD(GlobalDepthOffsetClamp),
        HARDWARE_FIELD(GsSvbIndex),
        HARDWARE_FIELD(StencilBuffer),
        HARDWARE_FIELD(HierDepthBuffer),
        HARDWARE_FIELD(ClearParams),
        HARDWARE_FIELD(MonofilterSize),
        HARDWARE_FIELD(LineStipple),
        HARDWARE_FIELD(PolyStippleOffset),
        HARDWARE_FIELD(PolyStipplePattern),
        HARDWARE_FIELD(SamplerPaletteLoad),
        HARDWARE_FIELD(IndexBuffer),
        HARDWARE_FIELD(VertexBuffers),
        HARDWARE_FIELD(VertexElements),
        HARDWARE_FIELD(VertexFetchStatistics),
        HARDWARE_FIELD(BindingTablePointers),
        HARDWARE_FIELD(PipelinedPointers),
        HARDWARE_FIELD(URBFence),
        HARDWARE_FIELD(ConstantBuffer),
        HARDWARE_FIELD(Primitive),
        HARDWARE_FIELD(VertexShaderUnit),
        HARDWARE_FIELD(GeometryShaderUnit),
        HARDWARE_FIELD(ClipperUnit),
        HARDWARE_FIELD(ClipperViewport),
        HARDWARE_FIELD(StripsFansUnit),
        HARDWARE_FIELD(StripsFansViewport),
        HARDWARE_FIELD(WindowerUnit),
        HARDWARE_FIELD(ColorCalculatorUnit),
        HARDWARE_FIELD(ColorCalculatorViewport),
        HARDWARE_FIELD(SamplerState),
        HARDWARE_FIELD(SurfaceState),
        HARDWARE_FIELD(BindingTableState),
        HARDWARE_FIELD(DirectStateDirtyFlags),
        HARDWARE_FIELD(IndirectStateDirtyFlags),
        TAIL_FIELD(DepthBufferResolveType),
        TAIL_FIELD(DepthBufferResolveEnable),
        TAIL_FIELD(Clear128BitPerPixelEnable),
        TAIL_FIELD(PipelineFlushRequired),
        TAIL_FIELD(PointSpriteOriginModes),
    };
    return fields;
}
#undef PUBLIC_FIELD
#undef GEN4_FIELD
#undef HARDWARE_FIELD
#undef TAIL_FIELD

// The section of an offset outside every named field.
std::string Unnamed(size_t offset)
{
    // A start position for each part of the context, used only to turn a raw offset into something
    // readable.
    struct SSection
    {
        const char* name;
        size_t offset;
    };
    // Kept in ascending order of offset, since the search below takes the last entry that
    // qualifies.
    const SSection sections[] = {
        {"Public", offsetof(SGen4StateProcessorContext, Public)},
        {"Gen4", offsetof(SGen4StateProcessorContext, Gen4)},
        {"Hardware", offsetof(SGen4StateProcessorContext, Hardware)},
        {"Tail", offsetof(SGen4StateProcessorContext, Tail)},
        {"Reserved", offsetof(SGen4StateProcessorContext, Reserved)},
    };
    // The fallback is the first section, so the pointer is valid even before the loop has matched
    // anything.
    const SSection* in = &sections[0];
    for (const SSection& section : sections)
    {
        // Later matches replace earlier ones, which leaves the section with the greatest start not
        // beyond the offset. Padding between two sections is thus counted to the one before it.
        if (section.offset <= offset)
        {
            in = &section;
        }
    }
    // Ample room: the longest section name, "+0x" and sixteen hexadecimal digits take 27
    // characters and a terminator.
    char text[64];
    // The number is relative to the section, in hexadecimal. A byte 20 past the start of Tail
    // gives "Tail+0x14".
    std::snprintf(text, sizeof text, "%s+0x%zx", in->name, offset - in->offset);
    // The characters are copied into the returned string, so the local buffer may go out of scope.
    return text;
}
} // namespace

std::vector<std::string> ChangedFields(const SGen4StateProcessorContext& before,
                                       const SGen4StateProcessorContext& after)
{
    const unsigned char* a = reinterpret_cast<const unsigned char*>(&before);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&after);
    // One flag for each byte of the context, telling whether a table entry covers it.
    std::vector<bool> named(sizeof(SGen4StateProcessorContext), false);
    std::vector<std::string> changed;
    // The first table entry not yet handled. It only moves forward, so each field is compared
    // once, when the walk reaches its start.
    size_t next = 0;
    const std::vector<SField>& fields = Fields();
    for (size_t offset = 0; offset < sizeof(SGen4StateProcessorContext); ++offset)
    {
        // The fields in context order: every field that starts here or before is marked.
        while (next < fields.size() && fields[next].offset <= offset)
        {
            const SField& field = fields[next++];
            for (size_t i = 0; i < field.size; ++i)
            {
                // All of the field's bytes are marked at once, changed or not, before the walk
                // gets to them. This keeps the check for unnamed bytes from reporting a changed
                // field a second time.
                named[field.offset + i] = true;
            }
            if (std::memcmp(a + field.offset, b + field.offset, field.size) != 0)
            {
                changed.push_back(field.name);
            }
        }
        // Reached after the fields starting at this offset have been marked. Each differing byte
        // outside the table makes its own entry, so an unlisted four-byte value that changes in
        // every byte adds four strings.
        if (!named[offset] && a[offset] != b[offset])
        {
            changed.push_back(Unnamed(offset));
        }
    }
    return changed;
}

// Whether every bit set in `before` is set in `after` too.
static bool OnlyGainedBits(const void* before, const void* after, size_t size)
{
    const unsigned char* a = static_cast<const unsigned char*>(before);
    const unsigned char* b = static_cast<const unsigned char*>(after);
    for (size_t i = 0; i < size; ++i)
    {
        // A bit survives the mask if it was set before and is clear now. With 0x05 before, 0x07
        // after leaves 0 and passes, while 0x06 after leaves 0x01 and fails. Equal bytes pass too.
        if ((a[i] & ~b[i]) != 0)
        {
            return false;
        }
    }
    return true;
}

// Takes a name as ChangedFields returns it and tells whether that dirty-flag field kept all of its
// earlier bits. The names come from the member names through the macros, so renaming a member
// means changing the literal here as well; otherwise the field falls through to the final false.
bool DirtyFlagsOnlyGained(const std::string& field, const SGen4StateProcessorContext& before,
                          const SGen4StateProcessorContext& after)
{
    if (field == "Public.apiDirtyFlags")
    {
        // The contexts are references to the full type, so sizeof gives the size of the whole
        // member and all of its flag words are checked.
        return OnlyGainedBits(before.Public.apiDirtyFlags, after.Public.apiDirtyFlags,
                              sizeof(before.Public.apiDirtyFlags));
    }
    if (field == "Public.vertexBufferDirtyMask")
    {
        return OnlyGainedBits(&before.Public.vertexBufferDirtyMask,
                              &after.Public.vertexBufferDirtyMask, sizeof(uint64_t));
    }
    // These two are single 64-bit words, so the same test is done on values instead of bytes: 0x1
    // becoming 0x3 passes, 0x3 becoming 0x1 does not.
    if (field == "Gen4.Gen4DirtyFlags" || field == "Gen4.BindPipelineDirtyFlags")
    {
        const bool gen4 = field == "Gen4.Gen4DirtyFlags";
        const uint64_t a = gen4 ? before.Gen4.Gen4DirtyFlags : before.Gen4.BindPipelineDirtyFlags;
        const uint64_t b = gen4 ? after.Gen4.Gen4DirtyFlags : after.Gen4.BindPipelineDirtyFlags;
        return (a & ~b) == 0;
    }
    if (field == "Hardware.DirectStateDirtyFlags")
    {
        return OnlyGainedBits(before.Hardware.DirectStateDirtyFlags,
                              after.Hardware.DirectStateDirtyFlags,
                              sizeof(before.Hardware.DirectStateDirtyFlags));
    }
    if (field == "Hardware.IndirectStateDirtyFlags")
    {
        return OnlyGainedBits(before.Hardware.IndirectStateDirtyFlags,
                              after.Hardware.IndirectStateDirtyFlags,
                              sizeof(before.Hardware.IndirectStateDirtyFlags));
    }
    // Every other name ends here, including the section-plus-offset strings of Unnamed and
    // Public.hardwareDirtyFlags. The answer is false even if the field did not change, so false
    // does not by itself mean that a bit was lost.
    return false;
}

} // namespace gfxtest
