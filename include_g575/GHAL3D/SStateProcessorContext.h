// SStateProcessorContext.h: GHAL3D::SStateProcessorContext, the generation-independent part of
// a software state context: what the public state processor's Set operations were asked for,
// by handle and by value, and the API dirty flags that tell the state processors what changed
// since they last looked.
//
// The state processors embed the block at the start of every software state context (12,288
// bytes, zero-filled when allocated), give it its initial values with
// CPublicStateProcessor::InitializeStateContext and make one block current with
// CPrivateStateProcessor::SetStateProcessorContext.
//
// Handle fields name an entry of the public state processor's handle table of their kind:
// 0 means nothing bound, kRefusedHandle that the last Set named a handle that was refused.
// Per-stage arrays are indexed by SHADER_TYPE (0 vertex, 1 hull, 2 domain, 3 geometry,
// 4 pixel, 5 compute). The block holds one reference on each resource in indexBuffer and
// vertexBuffers; the state processors drop them when they destroy the context.
//
// Layout: natural, fields in the order below; the block is copied whole by the state
// processors, never read by byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "GHAL3D/CBlendState.h"
#include "GHAL3D/CDepthStencilState.h"
#include "GHAL3D/RenderStateTypes.h"
#include "GHAL3D/SurfaceFormat.h"
#include "GHAL3D/shader/SURBElementDecl.h"

namespace GHAL3D
{
class CBufferResource;

// Interpreted by the state processors only.
enum OPERATION_MODE : uint32_t;

// Sizes of the block's arrays.
constexpr unsigned int kShaderStageCount = 6;
constexpr unsigned int kSamplerSlotCount = 16;
constexpr unsigned int kShaderResourceSlotCount = 128;
constexpr unsigned int kColorBufferCount = 8;
constexpr unsigned int kConstantBufferSlotCount = 16;
constexpr unsigned int kVertexBufferCount = 33;
constexpr unsigned int kQueryBufferCount = 6; // one per QUERY_TYPE
constexpr unsigned int kStreamOutputBufferCount = 4;
constexpr unsigned int kVertexElementCount = 34;
constexpr unsigned int kVertexElementBindingCount = 32;
constexpr unsigned int kApiDirtyFlagCount = 64;

// The handle stored for a binding whose handle was refused; never handed out.
constexpr uint32_t kRefusedHandle = 0xFFFFFFFFu;

// Bit numbers of the API dirty flags and what sets them. Samplers, shader resources and
// constant buffers of the hull, domain and compute stages have no flag. Flags 22, 25 and 38 are
// set by the state processors' own setters; every other flag by the public Set operation named.
enum API_DIRTY_FLAG : unsigned int
{
    API_DIRTY_NONE = 0,
    API_DIRTY_VERTEX_SHADER = 1,                  // SetVertexShader
    API_DIRTY_HULL_SHADER = 2,                    // SetHullShader
    API_DIRTY_DOMAIN_SHADER = 3,                  // SetDomainShader
    API_DIRTY_GEOMETRY_SHADER = 4,                // SetGeometryShader
    API_DIRTY_PIXEL_SHADER = 5,                   // SetPixelShader
    API_DIRTY_COMPUTE_SHADER = 6,                 // SetComputeShader
    API_DIRTY_VERTEX_SAMPLERS = 7,                // SetSamplerState, stage 0
    API_DIRTY_GEOMETRY_SAMPLERS = 8,              // SetSamplerState, stage 3
    API_DIRTY_PIXEL_SAMPLERS = 9,                 // SetSamplerState, stage 4
    API_DIRTY_VERTEX_SHADER_RESOURCES = 10,       // SetSurfaceState, stage 0
    API_DIRTY_GEOMETRY_SHADER_RESOURCES = 11,     // SetSurfaceState, stage 3
    API_DIRTY_PIXEL_SHADER_RESOURCES = 12,        // SetSurfaceState, stage 4
    API_DIRTY_COLOR_BUFFERS = 13,                 // SetColorBufferState
    API_DIRTY_DEPTH_BUFFER = 14,                  // SetDepthBufferState
    API_DIRTY_VERTEX_CONSTANT_BUFFERS = 15,       // SetConstantBufferState, stage 0
    API_DIRTY_GEOMETRY_CONSTANT_BUFFERS = 16,     // SetConstantBufferState, stage 3
    API_DIRTY_PIXEL_CONSTANT_BUFFERS = 17,        // SetConstantBufferState, stage 4
    API_DIRTY_VERTEX_BUFFER_STATES = 18,          // SetVertexBufferState
    API_DIRTY_INDEX_BUFFER_STATE = 19,            // SetIndexBufferState
    API_DIRTY_QUERY_BUFFERS = 20,                 // SetQueryBuffer
    API_DIRTY_PRIMITIVE_TOPOLOGY = 21,            // SetPrimitiveTopology
    API_DIRTY_FRONT_WINDING = 22,                 // SetFrontWindingMode
    API_DIRTY_FRONTFACE_FILL_MODE = 23,           // SetFrontfaceFillMode
    API_DIRTY_BACKFACE_FILL_MODE = 24,            // SetBackfaceFillMode
    API_DIRTY_CULL_MODE = 25,                     // SetCullMode
    API_DIRTY_POINT_WIDTH = 26,                   // SetPointWidthMin, SetPointWidthMax
    API_DIRTY_VERTEX_ELEMENTS = 27,               // SetVertexElement
    API_DIRTY_INDEX_BUFFER = 28,                  // SetIndexBuffer
    API_DIRTY_INDEX_FORMAT = 29,                  // SetIndexBufferFormat
    API_DIRTY_INDEX_BUFFER_ADDRESS_OFFSET = 30,   // SetIndexBufferAddressOffset
    API_DIRTY_INDEX_CUT_ENABLE = 31,              // SetIndexBufferCutEnable
    API_DIRTY_VERTEX_BUFFERS = 32,                // SetVertexBuffer
    API_DIRTY_VERTEX_BUFFER_PITCHES = 33,         // SetVertexBufferPitch
    API_DIRTY_VERTEX_BUFFER_ADDRESS_OFFSETS = 34, // SetVertexBufferAddressOffset
    API_DIRTY_STREAM_OUTPUT = 35,                 // SetStreamOutput
    API_DIRTY_STREAM_OUTPUT_BUFFERS = 36,         // SetStreamOutputBufferState
    API_DIRTY_STREAM_OUTPUT_BUFFER_OFFSETS = 37,  // SetStreamOutputBufferOffset
    API_DIRTY_VERTEX_ELEMENT_BINDINGS = 38,       // SetVertexElementBinding(Enable)
    API_DIRTY_BLEND_STATE = 39,                   // SetBlendState
    API_DIRTY_DEPTH_STENCIL_STATE = 40,           // SetDepthStencilState
    API_DIRTY_RASTER_STATE = 41,                  // SetRasterState
    API_DIRTY_OPERATION_MODE = 45,                // SetOperationMode
};

struct SStateProcessorContext
{
    uint32_t textureBlendState;
    uint32_t shaders[kShaderStageCount];
    uint32_t samplerStates[kShaderStageCount][kSamplerSlotCount];
    uint32_t shaderResources[kShaderStageCount][kShaderResourceSlotCount];
    uint32_t colorBuffers[kColorBufferCount];
    uint32_t depthBuffer;
    uint32_t constantBuffers[kShaderStageCount][kConstantBufferSlotCount];
    uint32_t vertexBufferStates[kVertexBufferCount];
    uint32_t indexBufferState;
    uint32_t queryBuffers[kQueryBufferCount]; // indexed by QUERY_TYPE
    uint32_t streamOutput;
    uint32_t streamOutputBuffers[kStreamOutputBufferCount];
    // A surface-state handle the state processors may set when they initialise and read when
    // they write stream-output and geometry-shader queries.
    uint32_t streamOutputStatisticsBuffer;
    // Per stream-output buffer, the index buffer that counts what the buffer received. Not
    // written by InitializeStateContext.
    uint32_t streamOutputBufferIndexBuffers[kStreamOutputBufferCount];
    // The index buffer of the vertex buffer last bound by SetVertexBuffer, for auto-drawn
    // primitives.
    uint32_t vertexBufferIndexBuffer;
    // A surface-state handle the state processors set when they initialise.
    uint32_t primitiveIdBuffer;
    uint32_t blendState;
    uint32_t depthStencilState;
    uint32_t rasterState;

    SBlendStateStateData blendStateData;
    SDepthStencilStateData depthStencilStateData;
    PRIMITIVE_TOPOLOGY_TYPE primitiveTopology;
    RENDERSTATE_FRONT_WINDING frontWinding; // 1 initially
    RENDERSTATE_FILL_MODE frontfaceFillMode;
    RENDERSTATE_FILL_MODE backfaceFillMode;
    RENDERSTATE_CULL_MODE cullMode; // 1 (none) initially
    float pointWidthMin;            // the capability record's range initially
    float pointWidthMax;
    SVertexElement vertexElements[kVertexElementCount];
    // Written and read only by the state processors' vertex-element validation;
    // InitializeStateContext zeroes the words and the first two bytes.
    uint32_t vertexElementResultWords[4];
    uint8_t vertexElementResultBytes[4];

    CBufferResource* indexBuffer; // one reference held
    SURFACE_FORMAT indexFormat;
    uint32_t indexBufferAddressOffset;
    bool indexCutEnable;
    CBufferResource* vertexBuffers[kVertexBufferCount]; // one reference held by each
    uint32_t vertexBufferPitches[kVertexBufferCount];
    uint32_t vertexBufferAddressOffsets[kVertexBufferCount];
    bool vertexCacheInvalidate;
    uint32_t streamOutputBufferOffsets[kStreamOutputBufferCount];
    bool textureCoordinateBindingEnable;
    bool vertexElementBindingEnable;
    uint32_t vertexElementBindings[kVertexElementBindingCount]; // entry i is i initially

    // Flag n is bit n % 8 of byte n / 8. Not written by InitializeStateContext.
    uint8_t apiDirtyFlags[kApiDirtyFlagCount / 8];
    // Bit i: anything about vertex buffer i changed. Not written by InitializeStateContext.
    uint64_t vertexBufferDirtyMask;
    OPERATION_MODE operationMode;
    // The state processors' own 16 bytes of dirty flags in the same software state context;
    // null until they construct the context.
    uint8_t* hardwareDirtyFlags;

    // Flags past the 64 are ignored by the setters and read as clear.
    void SetApiDirty(unsigned int flag)
    {
        if (flag < kApiDirtyFlagCount)
        {
            apiDirtyFlags[flag / 8] = static_cast<uint8_t>(apiDirtyFlags[flag / 8] | FlagBit(flag));
        }
    }
    void ClearApiDirty(unsigned int flag)
    {
        if (flag < kApiDirtyFlagCount)
        {
            apiDirtyFlags[flag / 8] =
                static_cast<uint8_t>(apiDirtyFlags[flag / 8] & ~FlagBit(flag));
        }
    }
    bool IsApiDirty(unsigned int flag) const
    {
        return flag < kApiDirtyFlagCount && (apiDirtyFlags[flag / 8] & FlagBit(flag)) != 0;
    }
    // All 64 flags as one word, flag n in bit n.
    uint64_t GetApiDirtyFlags() const
    {
        uint64_t word = 0;
        for (unsigned int k = 0; k < kApiDirtyFlagCount / 8; ++k)
        {
            word |= static_cast<uint64_t>(apiDirtyFlags[k]) << (8 * k);
        }
        return word;
    }
    void SetApiDirtyFlags(uint64_t word)
    {
        for (unsigned int k = 0; k < kApiDirtyFlagCount / 8; ++k)
        {
            apiDirtyFlags[k] = static_cast<uint8_t>(word >> (8 * k));
        }
    }

private:
    static unsigned int FlagBit(unsigned int flag) { return 1u << (flag % 8); }
};
static_assert(std::is_standard_layout<SStateProcessorContext>::value &&
                  std::is_trivially_copyable<SStateProcessorContext>::value,
              "the block is zero-filled and copied whole");
static_assert(sizeof(SStateProcessorContext) < 12288,
              "the block leads a 12,288-byte software state context");
} // namespace GHAL3D
