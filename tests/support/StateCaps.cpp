// StateCaps.cpp: the family-7 capability record, field by field in record order.
#include "support/StateCaps.h"

#include <cstring>

namespace gfxtest
{
// Builds a fixed capability record on the stack and returns it by value, so a caller may change
// its copy without affecting another test.
GHAL3D::SStateProcessorCaps FamilySevenStateCaps()
{
    GHAL3D::SStateProcessorCaps caps;
    // Clears the whole record first, so a field that gets no value below reads as zero instead of
    // leftover stack contents.
    std::memset(&caps, 0, sizeof(caps));
    caps.vertexShaders = 1;
    caps.hullShaders = 0;
    caps.domainShaders = 0;
    caps.geometryShaders = 1;
    caps.pixelShaders = 1;
    caps.computeShaders = 0;
    caps.flowControl = 1;
    caps.predication = 1;
    caps.flag8 = 1;
    caps.constantBufferSlots = 16;
    caps.word13 = 1024;
    caps.shaderConstantRegisters = 32;
    const uint32_t limits[23] = {4,    3,    256,  16,   32,   31,   8,       16,
                                 16,   256,  8192, 0,    512,  8192, 8192,    512,
                                 2048, 2048, 2048, 8192, 8192, 0,    67108863};
    // The copy length comes from the source array, 23 words or 92 bytes, so unitLimits must be at
    // least that large.
    std::memcpy(caps.unitLimits, limits, sizeof(limits));
    caps.kernelCapsWord0 = 8;
    caps.maxVertexBuffers = 17;
    caps.maxVertexElements = 18;
    caps.word125 = 16;
    caps.streamOutputBuffers = 4;
    const int64_t ranges[4] = {-8192, 8191, -8192, 8191};
    std::memcpy(caps.ranges, ranges, sizeof(ranges));
    caps.guardBandExtent = 16384.0f;
    const float range169[2] = {0.0f, 7.5f};
    const float pointWidth[2] = {0.125f, 255.875f};
    // As an IEEE single these bits are the largest value below 16.0 (0x41800000), so range185
    // stops just short of 16.
    uint32_t topBits = 0x417FFFFF;
    float top = 0;
    std::memcpy(&top, &topBits, sizeof(top));
    const float range185[2] = {-16.0f, top};
    std::memcpy(caps.range169, range169, sizeof(range169));
    std::memcpy(caps.pointWidthRange, pointWidth, sizeof(pointWidth));
    std::memcpy(caps.range185, range185, sizeof(range185));
    caps.highestShaderVersion = 1;
    return caps;
}
} // namespace gfxtest
