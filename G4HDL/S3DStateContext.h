// S3DStateContext.h: G4HDL::S3DStateContext, the block of hardware command and unit-record
// images inside every software state context of the Gen4 state processors, its image types,
// and InitializeContext, which gives a new block its power-on defaults.
//
// Each image is kept in the format the GPU reads, so a state change edits a few bits of an
// image and a submission copies whole images into the command buffer. The images are dword
// arrays (DW[0] is the command header where the image is a command); the meaning of their bit
// fields belongs to the state processors that edit them. Every member is a whole number of
// dwords, so the block has no padding and every offset below is fixed.
//
// Layout, in bytes from the start of the block:
//      0  index-buffer patch record (12) and vertex-buffers patch record (212): written by the
//         state processors only, never by InitializeContext
//    224  flush, pipeline select, command-streamer unit, indirect-state base address (eight
//         dwords; the Gen4_0 to Gen5_5 command uses six), system-instruction pointer, three
//         register loads, antialiased-line parameters, four chroma keys, constant colour,
//         depth buffer, drawing rectangle, global depth offset clamp, four stream-output index
//         records, stencil buffer, hierarchical depth buffer, clear parameters, monofilter
//         size, line stipple, polygon stipple offset and pattern, sampler palette load, index
//         buffer, vertex buffers, vertex elements, vertex-fetch statistics, binding table
//         pointers, pipelined pointers, URB fence, constant buffer, primitive
//   1320  unit records: vertex shader, geometry shader, clipper with 16 clip viewports,
//         strips and fans with 16 viewports, windower, colour calculator with 16 viewports,
//         then one sampler record, one surface record and one binding-table entry
//   2468  direct-state dirty flags (two 64-bit words) and indirect-state dirty flags (one
//         64-bit word), little-endian: flag n is bit n % 8 of byte n / 8
//   2492  end
// InitializeContext writes viewport 0 of each viewport array; viewports 1 to 15 are left as
// they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "G4HDL/Platform.h"

namespace G4HDL
{
// Commands and records, in the GPU's format.
struct SMIFlush
{
    uint32_t DW[1];
};
struct SGfxPipelineSelect
{
    uint32_t DW[1];
};
struct SGfxCommandStreamerUnit
{
    uint32_t DW[2];
};
// Always sent as eight dwords; families 3, 4 and 6 declare six and leave the last two zero.
struct SGfxIndirectStateBaseAddress
{
    uint32_t DW[8];
};
struct SGfxSystemInstructionPointer
{
    uint32_t DW[2];
};
// Header, register, value.
struct SMILoadRegisterImmediate
{
    uint32_t DW[3];
};
struct S3DStateAALineParameters
{
    uint32_t DW[3];
};
struct S3DStateChromaKey
{
    uint32_t DW[4];
};
struct S3DStateConstantColor
{
    uint32_t DW[5];
};
struct S3DStateDepthBuffer
{
    uint32_t DW[6];
};
struct S3DStateDrawingRectangle
{
    uint32_t DW[4];
};
struct S3DStateGlobalDepthOffsetClamp
{
    uint32_t DW[2];
};
struct S3DStateGsSvbIndex
{
    uint32_t DW[4];
};
struct S3DStateStencilBuffer
{
    uint32_t DW[3];
};
struct S3DStateHierDepthBuffer
{
    uint32_t DW[3];
};
struct S3DStateClearParams
{
    uint32_t DW[2];
};
struct S3DStateMonofilterSize
{
    uint32_t DW[2];
};
struct S3DStateLineStipple
{
    uint32_t DW[3];
};
struct S3DStatePolyStippleOffset
{
    uint32_t DW[2];
};
struct S3DStatePolyStipplePattern
{
    uint32_t Header;
    uint32_t Pattern[32];
};
struct S3DStateSamplerPaletteLoad
{
    uint32_t Header;
    uint32_t Palette[16];
};
struct S3DStateIndexBuffer
{
    uint32_t DW[3];
};

constexpr unsigned int kVertexBufferImageCount = 17;
constexpr unsigned int kVertexElementImageCount = 18;
constexpr unsigned int kChromaKeyImageCount = 4;
constexpr unsigned int kGsSvbIndexImageCount = 4;
constexpr unsigned int kLoadRegisterImageCount = 3;
constexpr unsigned int kViewportImageCount = 16;

struct S3DStateVertexBuffersHeader
{
    uint32_t DW[1];
};
struct S3DStateVertexBufferState
{
    struct _HW
    {
        uint32_t DW[4];
    };
};
struct S3DStateVertexBuffers
{
    S3DStateVertexBuffersHeader Header;
    S3DStateVertexBufferState::_HW Buffer[kVertexBufferImageCount];
};
struct S3DStateVertexElementsHeader
{
    uint32_t DW[1];
};
struct S3DStateVertexElementState
{
    uint32_t DW[2];
};
// What a vertex element state stores in one component of the row it delivers (a 3-bit field
// per component of the element state's second dword).
enum GFX3DSTATE_VFCOMPONENT_CONTROL : uint32_t
{
    GFX3DSTATE_VFCOMPONENT_SOURCE = 1,       // the source component
    GFX3DSTATE_VFCOMPONENT_ZERO = 2,         // 0
    GFX3DSTATE_VFCOMPONENT_ONE = 3,          // 1.0
    GFX3DSTATE_VFCOMPONENT_VERTEX_ID = 5,    // the vertex's index
    GFX3DSTATE_VFCOMPONENT_INSTANCE_ID = 6,  // the instance's index
    GFX3DSTATE_VFCOMPONENT_PRIMITIVE_ID = 7, // the primitive's index
};
struct S3DStateVertexElements
{
    S3DStateVertexElementsHeader Header;
    S3DStateVertexElementState Element[kVertexElementImageCount];
};
struct S3DStateVertexFetchStatistics
{
    uint32_t DW[1];
};
struct S3DStateBindingTablePointers
{
    uint32_t DW[6];
};
struct S3DStatePipelinedPointers
{
    uint32_t DW[7];
};
struct SGfxURBFence
{
    uint32_t DW[3];
};
struct SGfxConstantBuffer
{
    uint32_t DW[2];
};
struct S3DPrimitive
{
    uint32_t DW[6];
};

// Patch records the kernel driver relocates; their contents are the front end's.
struct S3DStateIndexBufferPatchHeader
{
    uint32_t DW[3];
};
struct S3DStateVertexBuffersPatchElementHeader
{
    uint32_t Token;
    uint32_t Count;
};
struct S3DStateVertexBuffersPatchElement
{
    uint32_t DW[3];
};
struct S3DStateVertexBuffersPatchHeader
{
    S3DStateVertexBuffersPatchElementHeader Header;
    S3DStateVertexBuffersPatchElement Element[kVertexBufferImageCount];
};

// Fixed-function unit records and their viewports.
struct S3DStateVertexShaderUnit
{
    uint32_t DW[7];
};
struct S3DStateGeometryShaderUnit
{
    uint32_t DW[7];
};
struct S3DStateClipperUnit
{
    uint32_t DW[11];
};
struct S3DStateClipperViewport
{
    uint32_t DW[4];
};
struct S3DStateStripsFansUnit
{
    uint32_t DW[8];
};
struct S3DStateStripsFansViewport
{
    uint32_t DW[8];
};
struct S3DStateWindowerUnit
{
    uint32_t DW[11];
};
struct S3DStateColorCalculatorUnit
{
    uint32_t DW[8];
};
struct S3DStateColorCalculatorViewport
{
    uint32_t DW[2];
};
struct S3DStateSamplerState
{
    uint32_t DW[4];
};
// The surface type of a surface-state record (DW0 bits 31:29).
enum GFX3DSTATE_SURFACETYPE : uint32_t
{
    GFX3DSTATE_SURFACETYPE_1D = 0,
    GFX3DSTATE_SURFACETYPE_2D = 1,
    GFX3DSTATE_SURFACETYPE_3D = 2,
    GFX3DSTATE_SURFACETYPE_CUBE = 3,
    GFX3DSTATE_SURFACETYPE_BUFFER = 4,
    GFX3DSTATE_SURFACETYPE_NULL = 7,
};
struct S3DStateSurfaceState
{
    uint32_t DW[6];
};
struct SBindingTableState
{
    uint32_t DW[1];
};

struct S3DStateContext
{
    // Leading block: never touched by InitializeContext.
    S3DStateIndexBufferPatchHeader IndexBufferPatchHeader;
    S3DStateVertexBuffersPatchHeader VertexBuffersPatchHeader;

    SMIFlush Flush;
    SGfxPipelineSelect PipelineSelect;
    SGfxCommandStreamerUnit CommandStreamerUnit;
    SGfxIndirectStateBaseAddress IndirectStateBaseAddress;
    SGfxSystemInstructionPointer SystemInstructionPointer;
    SMILoadRegisterImmediate LoadRegisterImmediate[kLoadRegisterImageCount];
    S3DStateAALineParameters AALineParameters;
    S3DStateChromaKey ChromaKey[kChromaKeyImageCount];
    S3DStateConstantColor ConstantColor;
    S3DStateDepthBuffer DepthBuffer;
    S3DStateDrawingRectangle DrawingRectangle;
    S3DStateGlobalDepthOffsetClamp GlobalDepthOffsetClamp;
    S3DStateGsSvbIndex GsSvbIndex[kGsSvbIndexImageCount];
    S3DStateStencilBuffer StencilBuffer;
    S3DStateHierDepthBuffer HierDepthBuffer;
    S3DStateClearParams ClearParams;
    S3DStateMonofilterSize MonofilterSize;
    S3DStateLineStipple LineStipple;
    S3DStatePolyStippleOffset PolyStippleOffset;
    S3DStatePolyStipplePattern PolyStipplePattern;
    S3DStateSamplerPaletteLoad SamplerPaletteLoad;
    S3DStateIndexBuffer IndexBuffer;
    S3DStateVertexBuffers VertexBuffers;
    S3DStateVertexElements VertexElements;
    S3DStateVertexFetchStatistics VertexFetchStatistics;
    S3DStateBindingTablePointers BindingTablePointers;
    S3DStatePipelinedPointers PipelinedPointers;
    SGfxURBFence URBFence;
    SGfxConstantBuffer ConstantBuffer;
    S3DPrimitive Primitive;

    S3DStateVertexShaderUnit VertexShaderUnit;
    S3DStateGeometryShaderUnit GeometryShaderUnit;
    S3DStateClipperUnit ClipperUnit;
    S3DStateClipperViewport ClipperViewport[kViewportImageCount];
    S3DStateStripsFansUnit StripsFansUnit;
    S3DStateStripsFansViewport StripsFansViewport[kViewportImageCount];
    S3DStateWindowerUnit WindowerUnit;
    S3DStateColorCalculatorUnit ColorCalculatorUnit;
    S3DStateColorCalculatorViewport ColorCalculatorViewport[kViewportImageCount];
    S3DStateSamplerState SamplerState;
    S3DStateSurfaceState SurfaceState;
    SBindingTableState BindingTableState;

    // One bit per command image (two 64-bit words), then one bit per unit record (one word).
    uint32_t DirectStateDirtyFlags[4];
    uint32_t IndirectStateDirtyFlags[2];
};

// Sizes the state processors copy by (command bytes on the wire).
static_assert(sizeof(SMIFlush) == 4 && sizeof(SGfxPipelineSelect) == 4, "one-dword commands");
static_assert(sizeof(SGfxCommandStreamerUnit) == 8 && sizeof(SGfxSystemInstructionPointer) == 8,
              "two-dword commands");
static_assert(sizeof(SGfxIndirectStateBaseAddress) == 32, "state base address");
static_assert(sizeof(SMILoadRegisterImmediate) == 12 && sizeof(S3DStateAALineParameters) == 12,
              "three-dword commands");
static_assert(sizeof(S3DStateChromaKey) == 16 && sizeof(S3DStateDrawingRectangle) == 16 &&
                  sizeof(S3DStateGsSvbIndex) == 16 && sizeof(S3DStateVertexBufferState::_HW) == 16,
              "four-dword commands");
static_assert(sizeof(S3DStateConstantColor) == 20, "constant colour");
static_assert(sizeof(S3DStateDepthBuffer) == 24 && sizeof(S3DStateBindingTablePointers) == 24 &&
                  sizeof(S3DPrimitive) == 24,
              "six-dword commands");
static_assert(sizeof(S3DStatePipelinedPointers) == 28, "pipelined pointers");
static_assert(sizeof(S3DStatePolyStipplePattern) == 132, "stipple pattern");
static_assert(sizeof(S3DStateSamplerPaletteLoad) == 68, "palette load");
static_assert(sizeof(S3DStateVertexBuffers) == 276, "vertex buffers");
static_assert(sizeof(S3DStateVertexElements) == 148, "vertex elements");
static_assert(sizeof(S3DStateVertexBuffersPatchHeader) == 212, "vertex-buffers patch record");
static_assert(sizeof(S3DStateIndexBufferPatchHeader) == 12, "index-buffer patch record");
static_assert(sizeof(SGfxURBFence) == 12 && sizeof(S3DStateIndexBuffer) == 12 &&
                  sizeof(S3DStateStencilBuffer) == 12 && sizeof(S3DStateHierDepthBuffer) == 12 &&
                  sizeof(S3DStateLineStipple) == 12,
              "three-dword images");
static_assert(sizeof(SGfxConstantBuffer) == 8 && sizeof(S3DStateClearParams) == 8 &&
                  sizeof(S3DStateMonofilterSize) == 8 &&
                  sizeof(S3DStateGlobalDepthOffsetClamp) == 8 &&
                  sizeof(S3DStatePolyStippleOffset) == 8 && sizeof(S3DStateVertexElementState) == 8,
              "two-dword images");
static_assert(sizeof(S3DStateClipperUnit) == 44 && sizeof(S3DStateWindowerUnit) == 44 &&
                  sizeof(S3DStateStripsFansUnit) == 32 &&
                  sizeof(S3DStateColorCalculatorUnit) == 32 &&
                  sizeof(S3DStateVertexShaderUnit) == 28 &&
                  sizeof(S3DStateGeometryShaderUnit) == 28,
              "unit records");

// The block, image by image.
static_assert(offsetof(S3DStateContext, VertexBuffersPatchHeader) == 12, "layout");
static_assert(offsetof(S3DStateContext, Flush) == 224, "layout: first image");
static_assert(offsetof(S3DStateContext, PipelineSelect) == 228, "layout");
static_assert(offsetof(S3DStateContext, CommandStreamerUnit) == 232, "layout");
static_assert(offsetof(S3DStateContext, IndirectStateBaseAddress) == 240, "layout");
static_assert(offsetof(S3DStateContext, SystemInstructionPointer) == 272, "layout");
static_assert(offsetof(S3DStateContext, LoadRegisterImmediate) == 280, "layout");
static_assert(offsetof(S3DStateContext, AALineParameters) == 316, "layout");
static_assert(offsetof(S3DStateContext, ChromaKey) == 328, "layout");
static_assert(offsetof(S3DStateContext, ConstantColor) == 392, "layout");
static_assert(offsetof(S3DStateContext, DepthBuffer) == 412, "layout");
static_assert(offsetof(S3DStateContext, DrawingRectangle) == 436, "layout");
static_assert(offsetof(S3DStateContext, GlobalDepthOffsetClamp) == 452, "layout");
static_assert(offsetof(S3DStateContext, GsSvbIndex) == 460, "layout");
static_assert(offsetof(S3DStateContext, StencilBuffer) == 524, "layout");
static_assert(offsetof(S3DStateContext, HierDepthBuffer) == 536, "layout");
static_assert(offsetof(S3DStateContext, ClearParams) == 548, "layout");
static_assert(offsetof(S3DStateContext, MonofilterSize) == 556, "layout");
static_assert(offsetof(S3DStateContext, LineStipple) == 564, "layout");
static_assert(offsetof(S3DStateContext, PolyStippleOffset) == 576, "layout");
static_assert(offsetof(S3DStateContext, PolyStipplePattern) == 584, "layout");
static_assert(offsetof(S3DStateContext, SamplerPaletteLoad) == 716, "layout");
static_assert(offsetof(S3DStateContext, IndexBuffer) == 784, "layout");
static_assert(offsetof(S3DStateContext, VertexBuffers) == 796, "layout");
static_assert(offsetof(S3DStateContext, VertexElements) == 1072, "layout");
static_assert(offsetof(S3DStateContext, VertexFetchStatistics) == 1220, "layout");
static_assert(offsetof(S3DStateContext, BindingTablePointers) == 1224, "layout");
static_assert(offsetof(S3DStateContext, PipelinedPointers) == 1248, "layout");
static_assert(offsetof(S3DStateContext, URBFence) == 1276, "layout");
static_assert(offsetof(S3DStateContext, ConstantBuffer) == 1288, "layout");
static_assert(offsetof(S3DStateContext, Primitive) == 1296, "layout");
static_assert(offsetof(S3DStateContext, VertexShaderUnit) == 1320, "layout: unit records");
static_assert(offsetof(S3DStateContext, GeometryShaderUnit) == 1348, "layout");
static_assert(offsetof(S3DStateContext, ClipperUnit) == 1376, "layout");
static_assert(offsetof(S3DStateContext, ClipperViewport) == 1420, "layout");
static_assert(offsetof(S3DStateContext, StripsFansUnit) == 1676, "layout");
static_assert(offsetof(S3DStateContext, StripsFansViewport) == 1708, "layout");
static_assert(offsetof(S3DStateContext, WindowerUnit) == 2220, "layout");
static_assert(offsetof(S3DStateContext, ColorCalculatorUnit) == 2264, "layout");
static_assert(offsetof(S3DStateContext, ColorCalculatorViewport) == 2296, "layout");
static_assert(offsetof(S3DStateContext, SamplerState) == 2424, "layout");
static_assert(offsetof(S3DStateContext, SurfaceState) == 2440, "layout");
static_assert(offsetof(S3DStateContext, BindingTableState) == 2464, "layout");
static_assert(offsetof(S3DStateContext, DirectStateDirtyFlags) == 2468, "layout: dirty flags");
static_assert(offsetof(S3DStateContext, IndirectStateDirtyFlags) == 2484, "layout");
static_assert(sizeof(S3DStateContext) == 2492, "the whole block");

// Fills the block with the defaults of the generation (the third PLATFORM word: 3 Gen4_0,
// 4 Gen4_5, 6 Gen5_5, 7 Gen5_75) and the driver model (the base-address, depth-buffer,
// index-buffer, binding-table, constant-buffer and surface images and the register numbers
// of the register loads only under driver models 1 and 3). Work-around bits are read from the
// global data (the front end's GhalInterface; null reads as no work-around). Any other
// generation gets the images common to all generations and nothing of a generation's own.
// Fields the defaults do not cover keep their contents; a null block is ignored.
void InitializeContext(const void* globalData, PLATFORM platform,
                       GHAL3D::GHAL3D_DRIVER_MODEL_TYPE driverModel, S3DStateContext* context);

// The generation's own part of InitializeContext (the images and words whose defaults differ
// between generations, and on Gen4_0 the work-arounds of its unit records); 0.
unsigned int InitializeContextGen4_0(const void* globalData, PLATFORM platform,
                                     GHAL3D::GHAL3D_DRIVER_MODEL_TYPE driverModel,
                                     S3DStateContext* context);
unsigned int InitializeContextGen4_5(const void* globalData, PLATFORM platform,
                                     GHAL3D::GHAL3D_DRIVER_MODEL_TYPE driverModel,
                                     S3DStateContext* context);
unsigned int InitializeContextGen5_5(const void* globalData, PLATFORM platform,
                                     GHAL3D::GHAL3D_DRIVER_MODEL_TYPE driverModel,
                                     S3DStateContext* context);
unsigned int InitializeContextGen5_75(const void* globalData, PLATFORM platform,
                                      GHAL3D::GHAL3D_DRIVER_MODEL_TYPE driverModel,
                                      S3DStateContext* context);
} // namespace G4HDL
