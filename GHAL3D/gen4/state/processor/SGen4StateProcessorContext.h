// SGen4StateProcessorContext.h: GHAL3D::SGen4StateProcessorContext, the 12,288-byte software
// state context of the Gen4 state processors, the Gen4 API block inside it, and the bit numbers
// and reset values of its five dirty-flag groups.
//
// A context holds everything the state processor keeps for one software-state handle: what the
// API set, the byte-exact image of every hardware command and unit record derived from it, and
// the dirty flags that tell pipeline binding, validation and state sending what changed. The
// state processor keeps three by role: the current context (written by the setters), the
// default context (handle 0, the source of default command images) and the last-sent image
// (what the GPU last received). Contexts are zero-filled when allocated and copied whole.
//
// Layout, in bytes from the start (no implicit padding anywhere; the offsets are checked
// below):
//       0  Public: the generation-independent part (SStateProcessorContext), with the generic
//          dirty flags, the vertex-buffer dirty mask and the dirty-block pointer
//    6128  Gen4: the Gen4 API block, byte-packed, fields in the order of SGen4ApiState
//    9612  Hardware: the command and unit-record images (G4HDL::S3DStateContext), ending with
//          the direct-state dirty flags (two 64-bit words) and the indirect-state dirty flags
//          (one 64-bit word)
//   12104  Tail: depth-buffer resolve type, depth-buffer resolve enable, 128-bpp clear enable,
//          pipeline-flush request, point-sprite origin modes
//   12127  zero to the end
//
// Dirty-flag groups (a set bit means changed since last consumed); bit n is bit n % 8 of byte
// n / 8 of its group:
//   - generic: the 64 API dirty flags of the public part (API_DIRTY_FLAG);
//   - Gen4 API: Gen4.Gen4DirtyFlags, set by the Gen4 setters (GEN4_DIRTY_FLAG);
//   - bind pipeline: Gen4.BindPipelineDirtyFlags, reset to g_cInitGen4BindPipelineDirtyFlags;
//     bytes 0 and 1 name derivation steps of pipeline binding, bytes 4 to 7 the indirect state
//     that must be fetched again;
//   - direct state: one bit per command image (DIRECT_STATE_DIRTY_FLAG), plus a second word
//     that is kept 0;
//   - indirect state: one bit per unit record in byte 0, then 16-bit per-viewport masks of the
//     clipper, strips-and-fans and colour-calculator viewports (INDIRECT_STATE_DIRTY_FLAG).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "G4HDL/S3DStateContext.h"
#include "GHAL3D/SRectangle.h"
#include "GHAL3D/SStateProcessorContext.h"
#include "GHAL3D/SViewport.h"

namespace GHAL3D
{
constexpr unsigned int kGen4StateProcessorContextSize = 12288;

// Array sizes of the Gen4 API block.
constexpr unsigned int kGen4ScissorRectangleCount = 16;
constexpr unsigned int kGen4ShaderConstantRegisterCount = 32;
constexpr unsigned int kGen4TextureBlendStageCount = 8;
constexpr unsigned int kGen4TextureCoordinateCount = 16;
constexpr unsigned int kGen4RenderTargetCount = 8;
constexpr unsigned int kGen4ViewportCount = 16;
constexpr unsigned int kGen4UnitCount = 5; // VS, GS, CLIP, SF, CS

// Entries of SGen4ApiState::SystemRoutineRequests: the units whose kernels may overflow their
// mask stacks and so need the system routine.
enum GEN4_SYSTEM_ROUTINE_REQUEST : unsigned int
{
    GEN4_SYSTEM_ROUTINE_REQUEST_VERTEX_SHADER = 0,
    GEN4_SYSTEM_ROUTINE_REQUEST_GEOMETRY_SHADER = 1,
    GEN4_SYSTEM_ROUTINE_REQUEST_WINDOWER = 2,
    GEN4_SYSTEM_ROUTINE_REQUEST_COUNT = 3,
};

// Rows of SGen4ApiState::URBRegionRows and SGen4ApiState::URBAllocation.
enum GEN4_URB_UNIT : unsigned int
{
    GEN4_URB_UNIT_VS = 0,
    GEN4_URB_UNIT_GS = 1,
    GEN4_URB_UNIT_CLIP = 2,
    GEN4_URB_UNIT_SF = 3,
    GEN4_URB_UNIT_CS = 4,
};

// Columns of SGen4ApiState::URBAllocation.
enum GEN4_URB_ALLOCATION : unsigned int
{
    GEN4_URB_ALLOCATION_ENTRIES = 0,
    GEN4_URB_ALLOCATION_ENTRY_SIZE = 1,
    GEN4_URB_ALLOCATION_THREADS = 2,
    GEN4_URB_ALLOCATION_FIELD_COUNT = 3,
};

// Entries of SGen4ApiState::UnitEnables, derived by pipeline binding.
enum GEN4_UNIT_ENABLE : unsigned int
{
    GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED = 0,
    GEN4_UNIT_ENABLE_VS_BOUND = 1,
    GEN4_UNIT_ENABLE_GS_NEEDED = 2,
    GEN4_UNIT_ENABLE_CLIP_NEEDED = 3,
    GEN4_UNIT_ENABLE_SF_NEEDED = 4,
    GEN4_UNIT_ENABLE_WM_BOUND = 5,
    GEN4_UNIT_ENABLE_CS_CONSTANTS_NEEDED = 6,
    GEN4_UNIT_ENABLE_PIXEL_PIPE_NEEDED = 7,
    GEN4_UNIT_ENABLE_COUNT = 8,
};

// Components of a guard band or clipper viewport extent, in SRectangle order.
enum GEN4_EXTENT : unsigned int
{
    GEN4_EXTENT_X_MIN = 0,
    GEN4_EXTENT_X_MAX = 1,
    GEN4_EXTENT_Y_MIN = 2,
    GEN4_EXTENT_Y_MAX = 3,
};

// The Gen4 API block: values the Gen4 setters store for later derivation, and flags that
// pipeline binding derives. Byte-packed, fields in this order.
struct __attribute__((packed)) SGen4ApiState
{
    uint32_t DefaultColorInterpolationMode;             // 0
    uint32_t DefaultFogInterpolationMode;               // 3
    uint32_t DefaultTextureCoordinateInterpolationMode; // 0
    float DefaultDepth;                                 // 0.0
    uint8_t DefaultDepthOverrideEnable;
    float DefaultPointWidth;
    uint8_t DefaultPointWidthOverrideEnable;
    float DefaultPrimaryColor[4]; // 1, 1, 1, 1
    uint8_t DefaultPrimaryColorOverrideEnable;
    float DefaultSecondaryColor[4]; // 1, 1, 1, 1
    uint8_t DefaultSecondaryColorOverrideEnable;
    float FogColor[4];
    uint8_t FogEnable;
    uint32_t FogFunction;
    uint32_t FogSource;
    float FogLinearStart;
    float FogLinearEnd;
    float FogDensity;
    float AlphaReferenceValue;
    uint32_t AlphaTestFunction;
    uint32_t ColorBlendFunction;
    uint32_t ColorBlendSourceFactor;
    uint32_t ColorBlendDestinationFactor; // 1
    uint32_t IndependentAlphaBlendFunction;
    uint32_t IndependentAlphaBlendSourceFactor; // 1
    uint32_t IndependentAlphaBlendDestinationFactor;
    uint8_t IndependentAlphaBlendEnable;
    uint8_t ColorBuffersWithoutAlpha;
    uint8_t ColorWriteEnable; // 1
    uint8_t TwoSidedColorEnable;
    SRectangle<unsigned int> ScissorRectangles[kGen4ScissorRectangleCount];
    uint8_t ScissorRectangleEnable;
    float VertexShaderConstantRegisters[kGen4ShaderConstantRegisterCount][4];
    float GeometryShaderConstantRegisters[kGen4ShaderConstantRegisterCount][4];
    float PixelShaderConstantRegisters[kGen4ShaderConstantRegisterCount][4];
    float TextureBlendGlobalConstant[4];
    float TextureBlendStageConstants[kGen4TextureBlendStageCount][4];
    uint32_t TextureCoordinateBinding[kGen4TextureCoordinateCount]; // entry i is i
    uint32_t TextureCoordinateWrapShortestEnables[kGen4TextureCoordinateCount];
    uint8_t PointSpriteEnables[kGen4TextureCoordinateCount];
    uint8_t ColorBlendEnables[kGen4RenderTargetCount];
    // Red, green, blue, alpha per render target; all 1.
    uint8_t RenderTargetComponentWriteEnables[kGen4RenderTargetCount][4];
    uint8_t ChromaKeyKill;
    uint32_t MonochromeFilterWidth;  // the capability record's default (1)
    uint32_t MonochromeFilterHeight; // the capability record's default (1)
    uint64_t Gen4DirtyFlags;         // GEN4_DIRTY_FLAG bits; all set when installed
    uint64_t BindPipelineDirtyFlags; // g_cInitGen4BindPipelineDirtyFlags
    uint8_t SystemRoutineRequests[GEN4_SYSTEM_ROUTINE_REQUEST_COUNT];
    uint32_t URBRegionRows[kGen4UnitCount];
    uint32_t ConstantBufferSizeLowerBound; // 0 (family 7: 1)
    uint32_t ConstantBufferSizeUpperBound; // 1312
    uint32_t URBAllocation[kGen4UnitCount][GEN4_URB_ALLOCATION_FIELD_COUNT];
    uint8_t UnitEnables[GEN4_UNIT_ENABLE_COUNT];
    uint32_t PointSizeSource; // effective primitive class: 0 point, 1 line, 2 triangle, 3 other
    float GuardBand[kGen4ViewportCount][4];              // -1, 1, -1, 1
    float ClipperViewportExtents[kGen4ViewportCount][4]; // -1, 1, -1, 1
    SViewport Viewports[kGen4ViewportCount];
    uint8_t PipelinedDepthCacheFlushEnable;
    uint8_t PipelinedRenderCacheFlushEnable;
    uint8_t SetupKernelPresent;
    uint8_t ClipToggle;
    uint8_t ClipViewportXYTestEnable;
    uint8_t ClipViewportZTestEnable;
    uint8_t ClipGuardBandTestEnable;
    uint32_t VertexPositionSpace; // 1
    uint8_t StencilTestEnable;
    uint8_t StencilWriteEnable;
    uint8_t DepthTestEnable;
    uint8_t DepthWriteEnable;
    uint8_t AlphaTestEnable;
    uint32_t DepthTestFunction;
    uint32_t AlphaTestFormat; // 0 normalised, 1 float
    uint8_t EarlyDepthTestEnable;
    uint8_t StatisticsEnable;
    uint32_t StatisticsMode; // g_cInitStatisticsMode
    uint8_t LineAntialiasingEnable;
    uint8_t LineStippleEnable;
    float LineWidth;
    uint8_t PointWidthFromState; // 1
    uint8_t GlobalDepthOffsetEnable;
    float GlobalDepthOffsetConstant;
    float GlobalDepthOffsetScale;
    float GlobalDepthOffsetClamp;
};

static_assert(sizeof(SGen4ApiState) == 3484, "Gen4 API block");
static_assert(offsetof(SGen4ApiState, DefaultDepthOverrideEnable) == 16, "");
static_assert(offsetof(SGen4ApiState, DefaultPrimaryColor) == 22, "");
static_assert(offsetof(SGen4ApiState, FogColor) == 56, "");
static_assert(offsetof(SGen4ApiState, FogFunction) == 73, "");
static_assert(offsetof(SGen4ApiState, AlphaReferenceValue) == 93, "");
static_assert(offsetof(SGen4ApiState, ColorBlendDestinationFactor) == 109, "");
static_assert(offsetof(SGen4ApiState, IndependentAlphaBlendSourceFactor) == 117, "");
static_assert(offsetof(SGen4ApiState, ColorWriteEnable) == 127, "");
static_assert(offsetof(SGen4ApiState, ScissorRectangles) == 129, "");
static_assert(offsetof(SGen4ApiState, VertexShaderConstantRegisters) == 386, "");
static_assert(offsetof(SGen4ApiState, PixelShaderConstantRegisters) == 1410, "");
static_assert(offsetof(SGen4ApiState, TextureCoordinateBinding) == 2066, "");
static_assert(offsetof(SGen4ApiState, RenderTargetComponentWriteEnables) == 2218, "");
static_assert(offsetof(SGen4ApiState, MonochromeFilterWidth) == 2251, "");
static_assert(offsetof(SGen4ApiState, Gen4DirtyFlags) == 2259, "");
static_assert(offsetof(SGen4ApiState, BindPipelineDirtyFlags) == 2267, "");
static_assert(offsetof(SGen4ApiState, SystemRoutineRequests) == 2275, "");
static_assert(offsetof(SGen4ApiState, ConstantBufferSizeLowerBound) == 2298, "");
static_assert(offsetof(SGen4ApiState, URBAllocation) == 2306, "");
static_assert(offsetof(SGen4ApiState, UnitEnables) == 2366, "");
static_assert(offsetof(SGen4ApiState, GuardBand) == 2378, "");
static_assert(offsetof(SGen4ApiState, ClipperViewportExtents) == 2634, "");
static_assert(offsetof(SGen4ApiState, Viewports) == 2890, "");
static_assert(offsetof(SGen4ApiState, ClipToggle) == 3437, "");
static_assert(offsetof(SGen4ApiState, VertexPositionSpace) == 3441, "");
static_assert(offsetof(SGen4ApiState, DepthTestFunction) == 3450, "");
static_assert(offsetof(SGen4ApiState, StatisticsMode) == 3460, "");
static_assert(offsetof(SGen4ApiState, LineWidth) == 3466, "");
static_assert(offsetof(SGen4ApiState, PointWidthFromState) == 3470, "");
static_assert(offsetof(SGen4ApiState, GlobalDepthOffsetClamp) == 3480, "");

// The short tail after the hardware images; read by the family-7 operations.
struct __attribute__((packed)) SGen4StateTail
{
    uint32_t DepthBufferResolveType;   // 1
    uint8_t DepthBufferResolveEnable;  // 0
    uint8_t Clear128BitPerPixelEnable; // 0
    // Raised by a unit setter whose change needs the pipeline flushed; cleared by every sync.
    uint8_t PipelineFlushRequired; // 0
    // The point-sprite origin mode of each texture-coordinate slot (a
    // RENDERSTATE_POINTSPRITE_ORIGIN_MODE).
    uint8_t PointSpriteOriginModes[16];
};
static_assert(sizeof(SGen4StateTail) == 23, "Gen4 tail");

// Bits of the Gen4 API dirty flags and the setters that raise them.
enum GEN4_DIRTY_FLAG : unsigned int
{
    GEN4_DIRTY_COLOR_INTERPOLATION = 0,
    GEN4_DIRTY_FOG_INTERPOLATION = 1,
    GEN4_DIRTY_TEXTURE_COORDINATE_INTERPOLATION = 2,
    GEN4_DIRTY_DEFAULT_DEPTH = 3,
    GEN4_DIRTY_DEFAULT_POINT_WIDTH = 4,
    GEN4_DIRTY_DEFAULT_PRIMARY_COLOR = 5,
    GEN4_DIRTY_DEFAULT_SECONDARY_COLOR = 6,
    GEN4_DIRTY_DEFAULT_DEPTH_OVERRIDE = 7,
    GEN4_DIRTY_DEFAULT_POINT_WIDTH_OVERRIDE = 8,
    GEN4_DIRTY_DEFAULT_PRIMARY_COLOR_OVERRIDE = 9,
    GEN4_DIRTY_DEFAULT_SECONDARY_COLOR_OVERRIDE = 10,
    GEN4_DIRTY_FOG_COLOR = 11,
    GEN4_DIRTY_FOG_ENABLE = 12,
    GEN4_DIRTY_FOG_FUNCTION = 13,
    GEN4_DIRTY_FOG_SOURCE = 14,
    GEN4_DIRTY_FOG_LINEAR_CONSTANTS = 15,
    GEN4_DIRTY_FOG_DENSITY = 16,
    GEN4_DIRTY_ALPHA_REFERENCE = 17,
    GEN4_DIRTY_ALPHA_TEST_FUNCTION = 18,
    GEN4_DIRTY_BLEND_FUNCTION = 19,
    GEN4_DIRTY_BLEND_SOURCE_FACTOR = 20,
    GEN4_DIRTY_BLEND_DESTINATION_FACTOR = 21,
    GEN4_DIRTY_INDEPENDENT_ALPHA_FUNCTION = 22,
    GEN4_DIRTY_INDEPENDENT_ALPHA_SOURCE_FACTOR = 23,
    GEN4_DIRTY_INDEPENDENT_ALPHA_DESTINATION_FACTOR = 24,
    GEN4_DIRTY_INDEPENDENT_ALPHA_ENABLE = 25,
    GEN4_DIRTY_COLOR_WRITE_ENABLE = 26,
    GEN4_DIRTY_TWO_SIDED_COLOR = 27,
    GEN4_DIRTY_DEPTH_TEST_FUNCTION = 28,
    GEN4_DIRTY_STATISTICS_ENABLE = 29,
    GEN4_DIRTY_STATISTICS_MODE = 30,
    GEN4_DIRTY_SCISSOR = 32, // enable or rectangle
    GEN4_DIRTY_VERTEX_SHADER_CONSTANTS = 33,
    GEN4_DIRTY_GEOMETRY_SHADER_CONSTANTS = 34,
    GEN4_DIRTY_PIXEL_SHADER_CONSTANTS = 35,
    GEN4_DIRTY_TEXTURE_BLEND_GLOBAL_CONSTANT = 36,
    GEN4_DIRTY_TEXTURE_BLEND_STAGE_CONSTANTS = 37,
    GEN4_DIRTY_TEXTURE_COORDINATE_BINDING = 38, // binding or its enable
    GEN4_DIRTY_TEXTURE_COORDINATE_WRAP_SHORTEST = 39,
    GEN4_DIRTY_POINT_SPRITE_ENABLE = 40,
    GEN4_DIRTY_POINT_SPRITE_ORIGIN = 41,
    GEN4_DIRTY_COLOR_BLEND_ENABLE = 42,
    GEN4_DIRTY_RENDER_TARGET_WRITE_ENABLES = 43,
    GEN4_DIRTY_MONOCHROME_FILTER = 45,
    GEN4_DIRTY_SETUP_KERNEL_PRESENCE = 46, // always clear
    GEN4_DIRTY_CLIP_GUARD_BAND = 49,
    GEN4_DIRTY_CLIP_TESTS = 50,
    GEN4_DIRTY_VERTEX_POSITION_SPACE = 51,
    GEN4_DIRTY_STENCIL_TEST_ENABLE = 52,
    GEN4_DIRTY_STENCIL_WRITE_ENABLE = 53,
    GEN4_DIRTY_DEPTH_TEST_ENABLE = 54,
    GEN4_DIRTY_DEPTH_WRITE_ENABLE = 55, // family 7 also: depth-buffer resolve enable
    GEN4_DIRTY_ALPHA_TEST_ENABLE = 56,
    GEN4_DIRTY_EARLY_DEPTH_TEST = 57,
    GEN4_DIRTY_LINE_ANTIALIASING = 58,
    GEN4_DIRTY_LINE_STIPPLE = 59,
    GEN4_DIRTY_LINE_WIDTH = 60,
    GEN4_DIRTY_GLOBAL_DEPTH_OFFSET_ENABLE = 61,
    GEN4_DIRTY_GLOBAL_DEPTH_OFFSET_VALUES = 62, // scale, constant or clamp
};

// Bits of the direct-state dirty flags (one per command image) that the setters and pipeline
// binding use.
enum DIRECT_STATE_DIRTY_FLAG : unsigned int
{
    DIRECT_STATE_DIRTY_CHROMA_KEY = 0, // chroma key i is bit i, 0 to 3
    DIRECT_STATE_DIRTY_CONSTANT_COLOR = 4,
    DIRECT_STATE_DIRTY_DEPTH_BUFFER = 5,
    DIRECT_STATE_DIRTY_DRAWING_RECTANGLE = 6,
    DIRECT_STATE_DIRTY_GLOBAL_DEPTH_OFFSET_CLAMP = 7,
    DIRECT_STATE_DIRTY_LINE_STIPPLE = 8,
    DIRECT_STATE_DIRTY_POLYGON_STIPPLE_OFFSET = 9,
    DIRECT_STATE_DIRTY_POLYGON_STIPPLE_PATTERN = 10,
    DIRECT_STATE_DIRTY_SAMPLER_PALETTE_LOAD = 11,
    DIRECT_STATE_DIRTY_INDEX_BUFFER = 12,
    DIRECT_STATE_DIRTY_VERTEX_BUFFER = 13,      // vertex buffer i is bit 13 + i, 0 to 16
    DIRECT_STATE_DIRTY_AA_LINE_PARAMETERS = 30, // families 4, 6 and 7
    DIRECT_STATE_DIRTY_VERTEX_ELEMENTS = 32,
    DIRECT_STATE_DIRTY_VERTEX_FETCH_STATISTICS = 33,
    DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS = 34,
    DIRECT_STATE_DIRTY_PIPELINED_POINTERS = 35,
    DIRECT_STATE_DIRTY_PIPELINE_SELECT = 36,
    DIRECT_STATE_DIRTY_URB_FENCE = 37,
    DIRECT_STATE_DIRTY_COMMAND_STREAMER_URB = 38,
    DIRECT_STATE_DIRTY_CONSTANT_BUFFER = 39,
    DIRECT_STATE_DIRTY_STATE_BASE_ADDRESS = 40,
    DIRECT_STATE_DIRTY_SYSTEM_INSTRUCTION_POINTER = 41,
    DIRECT_STATE_DIRTY_PIPE_CONTROL_FLUSH = 42,
    DIRECT_STATE_DIRTY_GS_SVB_INDEX = 43,      // stream vertex-buffer index slot s is bit 43 + s
    DIRECT_STATE_DIRTY_STENCIL_BUFFER = 47,    // family 7
    DIRECT_STATE_DIRTY_HIER_DEPTH_BUFFER = 48, // family 7
    DIRECT_STATE_DIRTY_DEPTH_CLEAR_PARAMETERS = 49, // family 7
    DIRECT_STATE_DIRTY_MONOCHROME_FILTER_SIZE = 50, // family 7
    DIRECT_STATE_DIRTY_DEPTH_CLEAR = 51,            // family 7: depth clear and fast clear
    DIRECT_STATE_DIRTY_EXCEPTION_CONTROL = 52,      // family 7: the register load
};

// Bits of the indirect-state dirty flags.
enum INDIRECT_STATE_DIRTY_FLAG : unsigned int
{
    INDIRECT_STATE_DIRTY_VERTEX_SHADER = 0,
    INDIRECT_STATE_DIRTY_GEOMETRY_SHADER = 1,
    INDIRECT_STATE_DIRTY_CLIPPER = 2,
    INDIRECT_STATE_DIRTY_STRIPS_FANS = 3,
    INDIRECT_STATE_DIRTY_WINDOWER = 4,
    INDIRECT_STATE_DIRTY_COLOR_CALCULATOR = 5,
    INDIRECT_STATE_DIRTY_CLIPPER_VIEWPORT = 16,          // viewport i is bit 16 + i
    INDIRECT_STATE_DIRTY_STRIPS_FANS_VIEWPORT = 32,      // viewport i is bit 32 + i
    INDIRECT_STATE_DIRTY_COLOR_CALCULATOR_VIEWPORT = 48, // viewport i is bit 48 + i
};

// Reset value of the bind-pipeline dirty flags: byte 0 = 0x1F, byte 1 = 0x3F, bytes 4 to 6 =
// 0xFF, byte 7 = 0x0F.
constexpr uint64_t g_cInitGen4BindPipelineDirtyFlags = 0x0FFFFFFF00003F1Full;
// Initial statistics mode of a context: every statistic counted.
constexpr uint32_t g_cInitStatisticsMode = 511;
// Initial upper bound of the constant-buffer size.
constexpr uint32_t g_cInitGen4ConstantBufferSizeUpperBound = 1312;

struct SGen4StateProcessorContext
{
    SStateProcessorContext Public;
    SGen4ApiState Gen4;
    G4HDL::S3DStateContext Hardware;
    SGen4StateTail Tail;
    uint8_t Reserved[kGen4StateProcessorContextSize - sizeof(SStateProcessorContext) -
                     sizeof(SGen4ApiState) - sizeof(G4HDL::S3DStateContext) -
                     sizeof(SGen4StateTail)];

    // Word w (0 or 1) of the direct-state dirty flags.
    uint64_t GetDirectStateDirtyFlags(unsigned int w) const
    {
        return Word(Hardware.DirectStateDirtyFlags, w);
    }
    void SetDirectStateDirtyFlags(unsigned int w, uint64_t word)
    {
        SetWord(Hardware.DirectStateDirtyFlags, w, word);
    }
    uint64_t GetIndirectStateDirtyFlags() const
    {
        return Word(Hardware.IndirectStateDirtyFlags, 0);
    }
    void SetIndirectStateDirtyFlags(uint64_t word)
    {
        SetWord(Hardware.IndirectStateDirtyFlags, 0, word);
    }
    // Bit n of the direct-state flags (both words, n below 128).
    void SetDirectStateDirty(unsigned int n)
    {
        if (n < 128)
        {
            Hardware.DirectStateDirtyFlags[n / 32] |= 1u << (n % 32);
        }
    }
    bool IsDirectStateDirty(unsigned int n) const
    {
        return n < 128 && (Hardware.DirectStateDirtyFlags[n / 32] & (1u << (n % 32))) != 0;
    }
    void SetIndirectStateDirty(unsigned int n)
    {
        if (n < 64)
        {
            Hardware.IndirectStateDirtyFlags[n / 32] |= 1u << (n % 32);
        }
    }
    bool IsIndirectStateDirty(unsigned int n) const
    {
        return n < 64 && (Hardware.IndirectStateDirtyFlags[n / 32] & (1u << (n % 32))) != 0;
    }
    void SetGen4Dirty(unsigned int n)
    {
        if (n < 64)
        {
            Gen4.Gen4DirtyFlags = Gen4.Gen4DirtyFlags | (uint64_t(1) << n);
        }
    }
    bool IsGen4Dirty(unsigned int n) const
    {
        return n < 64 && (Gen4.Gen4DirtyFlags & (uint64_t(1) << n)) != 0;
    }
    // Where the dirty-block pointer of the public part points: the direct-state flags.
    uint8_t* DirectStateDirtyBlock()
    {
        return reinterpret_cast<uint8_t*>(Hardware.DirectStateDirtyFlags);
    }

private:
    static uint64_t Word(const uint32_t* dwords, unsigned int w)
    {
        return uint64_t(dwords[2 * w]) | uint64_t(dwords[2 * w + 1]) << 32;
    }
    static void SetWord(uint32_t* dwords, unsigned int w, uint64_t word)
    {
        dwords[2 * w] = static_cast<uint32_t>(word);
        dwords[2 * w + 1] = static_cast<uint32_t>(word >> 32);
    }
};

static_assert(std::is_standard_layout<SGen4StateProcessorContext>::value &&
                  std::is_trivially_copyable<SGen4StateProcessorContext>::value,
              "contexts are zero-filled and copied whole");
static_assert(sizeof(SGen4StateProcessorContext) == kGen4StateProcessorContextSize,
              "a software state context is 12,288 bytes");
static_assert(offsetof(SGen4StateProcessorContext, Public) == 0, "public part first");
static_assert(offsetof(SGen4StateProcessorContext, Gen4) == 6128, "Gen4 API block");
static_assert(offsetof(SGen4StateProcessorContext, Hardware) == 9612, "hardware images");
static_assert(offsetof(SGen4StateProcessorContext, Tail) == 12104, "Gen4 tail");
static_assert(offsetof(SGen4StateProcessorContext, Reserved) == 12127, "zero to the end");
static_assert(offsetof(SGen4StateProcessorContext, Hardware) % alignof(G4HDL::S3DStateContext) == 0,
              "the hardware images keep their alignment");
static_assert(offsetof(SGen4StateProcessorContext, Hardware) +
                      offsetof(G4HDL::S3DStateContext, DirectStateDirtyFlags) ==
                  12080,
              "direct-state dirty flags");
static_assert(offsetof(SGen4StateProcessorContext, Hardware) +
                      offsetof(G4HDL::S3DStateContext, IndirectStateDirtyFlags) ==
                  12096,
              "indirect-state dirty flags");
} // namespace GHAL3D
