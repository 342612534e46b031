// SStateProcessorCaps.h: the capability record of the state processor.
//
// The Gen4 state processor keeps this 197-byte packed record and fills it when it is
// constructed: shader-kind and feature flags, per-stage slot counts, unit limits copied from
// the hardware capability tables, vertex buffers and elements, four signed ranges, the
// guard-band extent and three float ranges. The front end copies it whole when it fills the
// host's configuration record, and reads the vertex-element count at context creation. Values
// in the comments are those the family-7 state processor gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace GHAL3D
{
struct __attribute__((packed)) SStateProcessorCaps
{
    uint8_t vertexShaders;            // 1
    uint8_t hullShaders;              // 0
    uint8_t domainShaders;            // 0
    uint8_t geometryShaders;          // 1
    uint8_t pixelShaders;             // 1
    uint8_t computeShaders;           // 0
    uint8_t flowControl;              // 1
    uint8_t predication;              // 1
    uint8_t flag8;                    // 1
    uint32_t constantBufferSlots;     // 16
    uint32_t word13;                  // 1024
    uint32_t shaderConstantRegisters; // 32
    // Unit limits copied from the hardware capabilities: 4, 3, 256, 16, 32, 31, 8 (colour
    // buffers), 16, 16, 256, 8192, 0, 512, 8192, 8192, 512, 2048, 2048, 2048, 8192, 8192, 0,
    // 67108863.
    uint32_t unitLimits[23];
    uint32_t kernelCapsWord0;      // 8
    uint32_t maxVertexBuffers;     // 17
    uint32_t maxVertexElements;    // 18
    uint32_t word125;              // 16
    uint32_t streamOutputBuffers;  // 4
    int64_t ranges[4];             // -8192, 8191, -8192, 8191
    float guardBandExtent;         // 16384.0
    float range169[2];             // 0.0, 7.5
    float pointWidthRange[2];      // 0.125, 255.875
    float range185[2];             // -16.0, 15.999999
    uint32_t highestShaderVersion; // 1
};
static_assert(sizeof(SStateProcessorCaps) == 197, "state-processor capability record");
static_assert(offsetof(SStateProcessorCaps, constantBufferSlots) == 9, "");
static_assert(offsetof(SStateProcessorCaps, unitLimits) == 21, "");
static_assert(offsetof(SStateProcessorCaps, kernelCapsWord0) == 113, "");
static_assert(offsetof(SStateProcessorCaps, maxVertexElements) == 0x79, "");
static_assert(offsetof(SStateProcessorCaps, ranges) == 133, "");
static_assert(offsetof(SStateProcessorCaps, guardBandExtent) == 165, "");
static_assert(offsetof(SStateProcessorCaps, range169) == 0xA9, "");
static_assert(offsetof(SStateProcessorCaps, pointWidthRange) == 0xB1, "");
static_assert(offsetof(SStateProcessorCaps, highestShaderVersion) == 193, "");

// Indices into unitLimits of the limits the public state processor's setters read: the
// colour buffers, and the sampler and surface (binding-table) slots per shader stage.
enum : unsigned int
{
    kCapsColorBuffers = 6, // 8
    kCapsSamplerSlots = 7, // 16
    kCapsSurfaceSlots = 9, // 256
};

// What one surface format supports: six byte flags. The state processor fills the first
// three from the hardware surface capabilities and sets the other three to 0; the public
// state processor only keeps and returns the records.
struct SSurfaceFormatCaps
{
    uint8_t flags[6];
};
static_assert(sizeof(SSurfaceFormatCaps) == 6, "six byte flags");

// Byte offsets of the 32-bit words the front end reads by position.
enum : size_t
{
    kCapsWord35 = 0x35, // 16 (unitLimits[8])
    kCapsWord49 = 0x49, // 8192 (unitLimits[13])
    kCapsWord4D = 0x4D, // 8192 (unitLimits[14])
    kCapsWord55 = 0x55, // 2048 (unitLimits[16])
    kCapsWord61 = 0x61, // 8192 (unitLimits[19])
    kCapsWordA9 = 0xA9, // 0.0
    kCapsWordAD = 0xAD, // 7.5
    kCapsWordB1 = 0xB1, // 0.125
    kCapsWordB5 = 0xB5, // 255.875
};

// The u32 at byte `offset` of the record.
inline uint32_t CapsWord(const SStateProcessorCaps& caps, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(&caps) + offset, sizeof(word));
    return word;
}
} // namespace GHAL3D
