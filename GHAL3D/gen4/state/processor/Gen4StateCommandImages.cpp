// Gen4StateCommandImages.cpp: the catalogue of the state command images.
#include "GHAL3D/gen4/state/processor/Gen4StateCommandImages.h"

#include "GHAL3D/gen4/state/processor/SGen4StateProcessorContext.h"

namespace GHAL3D
{
namespace
{
// Catalogues the command images held in the hardware state context, one row per image, so that
// code can work through them as data instead of naming each member. A row ties an image's place
// and size to the families that have it and the dirty flags that concern it. Some rows share a
// flag: 14 and 15, 16 and 17, and 23 and 24, so one raised flag can concern two images. This value
// marks the rows for every family, which are 1 to 25.
constexpr unsigned int kAll = GEN4_STATE_IMAGE_ALL_FAMILIES;
// Used by rows 26 and 27 alone. Row 27 describes an array: its flag count equals its image count,
// as in row 6, which leaves room for one flag per image. Rows 16 and 17 differ: each is a single
// image with kVertexBufferImageCount flags, so the number of flags can't be taken as the number of
// images.
constexpr unsigned int k467 = GEN4_STATE_IMAGE_FAMILIES_4_6_7;
// Used by rows 28 to 33. Rows 32 and 33 carry the same name and differ in number, offset and flag,
// so a search by name can't tell them apart; the number can. Row 30 is the one row with a second
// flag in the "also" column: the depth-buffer flag concerns it as well as its own.
constexpr unsigned int k7 = GEN4_STATE_IMAGE_FAMILY_7;
// Stands in two columns. As the first flag it appears in row 1 only, together with a flag count of
// 0, so no dirty flag leads to that image. In the "also" column it means there is no second flag.
// It is a marker, not a flag number, and has to be told apart from one before it is used as a bit
// position. The companion column has its own separate value for none.
constexpr unsigned int kNone = kGen4NoStateImageFlag;

// Gives a member's byte offset from the start of S3DStateContext, so one row serves any instance
// of that structure. An array named without a subscript gives its first element, and image i then
// lies i times the row's byte size further on: for the 16-byte chroma-key images, image 1 is at
// the offset plus 16. A subscript selects one element, as rows 32 and 33 do. Offsets follow a
// change of layout by themselves, but the byte sizes in the rows are literals and must be changed
// by hand along with the image types. The macro ignores the namespace around it, hence the #undef
// after the table.
#define GFX_IMAGE_AT(member) static_cast<unsigned int>(offsetof(G4HDL::S3DStateContext, member))
} // namespace

// clang-format off
const SGen4StateCommandImage g_cGen4StateCommandImages[kGen4StateCommandImageCount] = {
    // number, name, offset, count, bytes, families, first flag, flags, also, compared, companion
    {1, "SMIFlush", GFX_IMAGE_AT(Flush), 1, 4, kAll, kNone, 0, kNone, false,
     GEN4_STATE_IMAGE_COMPANION_NONE},
    {2, "SGfxPipelineSelect", GFX_IMAGE_AT(PipelineSelect), 1, 4, kAll,
     DIRECT_STATE_DIRTY_PIPELINE_SELECT, 1, kNone, true, GEN4_STATE_IMAGE_COMPANION_NONE},
    {3, "SGfxCommandStreamerUnit", GFX_IMAGE_AT(CommandStreamerUnit), 1, 8, kAll,
     DIRECT_STATE_DIRTY_COMMAND_STREAMER_URB, 1, kNone, true, GEN4_STATE_IMAGE_COMPANION_NONE},
    {4, "SGfxIndirectStateBaseAddress", GFX_IMAGE_AT(IndirectStateBaseAddress), 1, 32, kAll,
     DIRECT_STATE_DIRTY_STATE_BASE_ADDRESS, 1, kNone, false,
     GEN4_STATE_IMAGE_COMPANION_BASE_ADDRESS_PATCH_HEADER},
    {5, "SGfxSystemInstructionPointer", GFX_IMAGE_AT(SystemInstructionPointer), 1, 8, kAll,
     DIRECT_STATE_DIRTY_SYSTEM_INSTRUCTION_POINTER, 1, kNone, true,
     GEN4_STATE_IMAGE_COMPANION_NONE},
    {6, "S3DStateChromaKey", GFX_IMAGE_AT(ChromaKey), G4HDL::kChromaKeyImageCount, 16, kAll,
     DIRECT_STATE_DIRTY_CHROMA_KEY, G4HDL::kChromaKeyImageCount, kNone, true,
     GEN4_STATE_IMAGE_COMPANION_NONE},
    {7, "S3DStateConstantColor", GFX_IMAGE_AT(ConstantColor), 1, 20, kAll,
     DIRECT_STATE_DIRTY_CONSTANT_COLOR, 1, kNone, true, GEN4_STATE_IMAGE_COMPANION_NONE},
    {8, "S3DStateDepthBuffer", GFX_IMAGE_AT(DepthBuffer), 1, 24, kAll,
     DIRECT_STATE_DIRTY_DEPTH_BUFFER, 1, kNone, false,
     GEN4_STATE_IMAGE_COMPANION_DEPTH_BUFFER_PATCH_HEADER},
    {9, "S3DStateGlobalDepthOffsetClamp", GFX_IMAGE_AT(GlobalDepthOffsetClamp), 1, 8, kAll,
     DIRECT_STATE_DIRTY_GLOBAL_DEPTH_OFFSET_CLAMP, 1, kNone, true,
     GEN4_STATE_IMAGE_COMPANION_NONE},
    {10, "S3DStateLineStipple", GFX_IMAGE_AT(LineStipple), 1, 12, kAll,
     DIRECT_STATE_DIRTY_LINE_STIPPLE, 1, kNone, true, GEN4_STATE_IMAGE_COMPANION_NONE},
    {11, "S3DStatePolyStippleOffset", GFX_IMAGE_AT(PolyStippleOffset), 1, 8, kAll,
     DIRECT_STATE_DIRTY_POLYGON_STIPPLE_OFFSET, 1, kNone, true, GEN4_STATE_IMAGE_COMPANION_NONE},
    {12, "S3DStatePolyStipplePattern", GFX_IMAGE_AT(PolyStipplePattern), 1, 132, kAll,
     DIRECT_STATE_DIRTY_POLYGON_STIPPLE_PATTERN, 1, kNone, true, GEN4_STATE_IMAGE_COMPANION_NONE},
    {13, "S3DStateSamplerPaletteLoad", GFX_IMAGE_AT(SamplerPaletteLoad), 1, 68, kAll,
     DIRECT_STATE_DIRTY_SAMPLER_PALETTE_LOAD, 1, kNone, true, GEN4_STATE_IMAGE_COMPANION_NONE},
    {14, "S3DStateIndexBufferPatchHeader", GFX_IMAGE_AT(IndexBufferPatchHeader), 1, 12, kAll,
     DIRECT_STATE_DIRTY_INDEX_BUFFER, 1, kNone, true, GEN4_STATE_IMAGE_COMPANION_NONE},
    {15, "S3DStateIndexBuffer", GFX_IMAGE_AT(IndexBuffer), 1, 12, kAll,
     DIRECT_STATE_DIRTY_INDEX_BUFFER, 1, kNone, true,
     GEN4_STATE_IMAGE_COMPANION_INDEX_BUFFER_PATCH_RECORD},
    {16, "S3DStateVertexBuffersPatchHeader", GFX_IMAGE_AT(VertexBuffersPatchHeader), 1, 212, kAll,
     DIRECT_STATE_DIRTY_VERTEX_BUFFER, G4HDL::kVertexBufferImageCount, kNone, false,
     GEN4_STATE_IMAGE_COMPANION_NONE},
    {17, "S3DStateVertexBuffers", GFX_IMAGE_AT(VertexBuffers), 1, 276, kAll,
     DIRECT_STATE_DIRTY_VERTEX_BUFFER, G4HDL::kVertexBufferImageCount, kNone, false,
     GEN4_STATE_IMAGE_COMPANION_VERTEX_BUFFERS_PATCH_RECORD},
    {18, "S3DStateVertexElements", GFX_IMAGE_AT(VertexElements), 1, 148, kAll,
     DIRECT_STATE_DIRTY_VERTEX_ELEMENTS, 1, kNone, false, GEN4_STATE_IMAGE_COMPANION_NONE},
    {19, "S3DStateVertexFetchStatistics", GFX_IMAGE_AT(VertexFetchStatistics), 1, 4, kAll,
     DIRECT_STATE_DIRTY_VERTEX_FETCH_STATISTICS, 1, kNone, true, GEN4_STATE_IMAGE_COMPANION_NONE},
    {20, "S3DStateBindingTablePointers", GFX_IMAGE_AT(BindingTablePointers), 1, 24, kAll,
     DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS, 1, kNone, false,
     GEN4_STATE_IMAGE_COMPANION_BINDING_TABLE_PATCH_HEADER},
    {21, "S3DStateDrawingRectangle", GFX_IMAGE_AT(DrawingRectangle), 1, 16, kAll,
     DIRECT_STATE_DIRTY_DRAWING_RECTANGLE, 1, kNone, false,
     GEN4_STATE_IMAGE_COMPANION_DRAWING_RECTANGLE_TOKEN},
    {22, "S3DStatePipelinedPointers", GFX_IMAGE_AT(PipelinedPointers), 1, 28, kAll,
     DIRECT_STATE_DIRTY_PIPELINED_POINTERS, 1, kNone, true, GEN4_STATE_IMAGE_COMPANION_NONE},
    {23, "SGfxURBFence", GFX_IMAGE_AT(URBFence), 1, 12, kAll, DIRECT_STATE_DIRTY_URB_FENCE, 1,
     kNone, false, GEN4_STATE_IMAGE_COMPANION_URB_FENCE_PLACEMENT},
    {24, "S3DPrimitive", GFX_IMAGE_AT(Primitive), 1, 24, kAll, DIRECT_STATE_DIRTY_URB_FENCE, 1,
     kNone, false, GEN4_STATE_IMAGE_COMPANION_NONE},
    {25, "SGfxConstantBuffer", GFX_IMAGE_AT(ConstantBuffer), 1, 8, kAll,
     DIRECT_STATE_DIRTY_CONSTANT_BUFFER, 1, kNone, false, GEN4_STATE_IMAGE_COMPANION_NONE},
    {26, "S3DStateAALineParameters", GFX_IMAGE_AT(AALineParameters), 1, 12, k467,
     DIRECT_STATE_DIRTY_AA_LINE_PARAMETERS, 1, kNone, true, GEN4_STATE_IMAGE_COMPANION_NONE},
    {27, "S3DStateGsSvbIndex", GFX_IMAGE_AT(GsSvbIndex), G4HDL::kGsSvbIndexImageCount, 16, k467,
     DIRECT_STATE_DIRTY_GS_SVB_INDEX, G4HDL::kGsSvbIndexImageCount, kNone, false,
     GEN4_STATE_IMAGE_COMPANION_NONE},
    {28, "S3DStateStencilBuffer", GFX_IMAGE_AT(StencilBuffer), 1, 12, k7,
     DIRECT_STATE_DIRTY_STENCIL_BUFFER, 1, kNone, false,
     GEN4_STATE_IMAGE_COMPANION_STENCIL_BUFFER_PATCH_HEADER},
    {29, "S3DStateHierDepthBuffer", GFX_IMAGE_AT(HierDepthBuffer), 1, 12, k7,
     DIRECT_STATE_DIRTY_HIER_DEPTH_BUFFER, 1, kNone, false,
     GEN4_STATE_IMAGE_COMPANION_HIER_DEPTH_BUFFER_PATCH_HEADER},
    {30, "S3DStateClearParams", GFX_IMAGE_AT(ClearParams), 1, 8, k7,
     DIRECT_STATE_DIRTY_DEPTH_CLEAR_PARAMETERS, 1, DIRECT_STATE_DIRTY_DEPTH_BUFFER, true,
     GEN4_STATE_IMAGE_COMPANION_NONE},
    {31, "S3DStateMonofilterSize", GFX_IMAGE_AT(MonofilterSize), 1, 8, k7,
     DIRECT_STATE_DIRTY_MONOCHROME_FILTER_SIZE, 1, kNone, true, GEN4_STATE_IMAGE_COMPANION_NONE},
    {32, "SMILoadRegisterImmediate", GFX_IMAGE_AT(LoadRegisterImmediate[1]), 1, 12, k7,
     DIRECT_STATE_DIRTY_DEPTH_CLEAR, 1, kNone, false, GEN4_STATE_IMAGE_COMPANION_NONE},
    {33, "SMILoadRegisterImmediate", GFX_IMAGE_AT(LoadRegisterImmediate[2]), 1, 12, k7,
     DIRECT_STATE_DIRTY_EXCEPTION_CONTROL, 1, kNone, false, GEN4_STATE_IMAGE_COMPANION_NONE},
};
// clang-format on

#undef GFX_IMAGE_AT
} // namespace GHAL3D
