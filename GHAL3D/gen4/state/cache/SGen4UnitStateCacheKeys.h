// SGen4UnitStateCacheKeys.h: the keys of the six unit-state caches (vertex shader, geometry
// shader, clipper, strips and fans, windower, colour calculator).
//
// A key holds what makes one unit record differ from another: the handles of the entries the
// record points at (kernel program, scratch block, sampler array or viewport array), the
// record's descriptor dwords with every field another entry supplies cleared, and the counts
// and flags that the record's builder writes into the remaining fields (URB allocation,
// constant-buffer region, thread count, statistics and the windower's derived flags). So equal
// state gives one record, whatever the pointers of the referenced entries are.
//
// The keys are packed byte layouts; some are not a multiple of four bytes long, and the
// windower key holds words at offsets that are not multiples of four. The hash code folds the
// whole words only; trailing bytes count in the equality alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"

namespace GHAL3D
{
#pragma pack(push, 1)
struct SGen4VertexShaderUnitStateCacheKey
{
    uint32_t KernelHandle;
    uint32_t ScratchSpaceHandle;
    uint32_t SamplerArrayHandle;
    uint32_t DescriptorDW4;
    uint32_t URBEntryCount;
    uint32_t URBEntryAllocationSize;
    uint32_t ConstantBufferStart;
    uint32_t ConstantBufferLength;
    uint32_t ThreadCount;

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4VertexShaderUnitStateCacheKey)
};

struct SGen4GeometryShaderUnitStateCacheKey
{
    uint32_t KernelHandle;
    uint32_t ScratchSpaceHandle;
    uint32_t SamplerArrayHandle;
    uint32_t DescriptorDW4;
    uint32_t URBEntryCount;
    uint32_t URBEntryAllocationSize;
    uint32_t ConstantBufferStart;
    uint32_t ConstantBufferLength;
    uint32_t ThreadCount;
    uint8_t SetupKernelFlag;
    uint8_t PixelPath;

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4GeometryShaderUnitStateCacheKey)
};

struct SGen4ClipperUnitStateCacheKey
{
    uint32_t KernelHandle;
    uint32_t ScratchSpaceHandle;
    uint32_t ViewportArrayHandle;
    uint32_t DescriptorDW4;
    uint32_t DescriptorDW5;
    uint32_t DescriptorDW7;
    uint32_t DescriptorDW8;
    uint32_t DescriptorDW9;
    uint32_t DescriptorDW10;
    uint32_t URBEntryCount;
    uint32_t URBEntryAllocationSize;
    uint32_t ConstantBufferStart;
    uint32_t ConstantBufferLength;
    uint32_t ThreadCount;
    uint8_t SetupKernelFlag;
    // 0: the record takes the clip mode of the clipper kernel.
    uint8_t ClipModeOverride;
    // Statistics mode bits 6 (clipper) and 4 (geometry output counted by the clipper).
    uint8_t ClipperStatisticsFlag;
    uint8_t GeometryOutputStatisticsFlag;

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4ClipperUnitStateCacheKey)
};

struct SGen4StripsFansUnitStateCacheKey
{
    uint32_t KernelHandle;
    uint32_t ScratchSpaceHandle;
    uint32_t ViewportArrayHandle;
    uint32_t DescriptorDW4;
    uint32_t DescriptorDW5;
    uint32_t DescriptorDW6;
    uint32_t DescriptorDW7;
    uint32_t URBEntryCount;
    uint32_t URBEntryAllocationSize;
    uint32_t ConstantBufferStart;
    uint32_t ConstantBufferLength;
    uint32_t VertexURBEntryReadOffset;
    uint32_t ThreadCount;
    uint8_t StatisticsFlag;
    uint8_t SetupKernelFlag;

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4StripsFansUnitStateCacheKey)
};

struct SGen4WindowerUnitStateCacheKey
{
    uint32_t KernelHandle;
    uint32_t ScratchSpaceHandle;
    uint32_t SamplerArrayHandle;
    uint32_t DescriptorDW4;
    uint32_t DescriptorDW5;
    uint32_t DescriptorDW6;
    uint32_t DescriptorDW7;
    uint8_t KillsPixel;
    uint8_t ThreadDispatch;
    uint32_t ConstantBufferStart;
    uint32_t ConstantBufferLength;
    uint32_t ThreadCount;
    uint8_t StatisticsFlag;
    uint8_t DepthBufferResolveEnable;
    uint32_t DepthBufferResolveType;

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4WindowerUnitStateCacheKey)
};

struct SGen4ColorCalculatorUnitStateCacheKey
{
    uint32_t ViewportArrayHandle;
    // Descriptor dwords 0 to 3, 5 (statistics enable cleared), 6 and 7; dword 4 is the viewport
    // pointer.
    uint32_t DescriptorDW0;
    uint32_t DescriptorDW1;
    uint32_t DescriptorDW2;
    uint32_t DescriptorDW3;
    uint32_t DescriptorDW5;
    uint32_t DescriptorDW6;
    uint32_t DescriptorDW7;
    uint8_t StatisticsFlag;

    GFX_STATE_CACHE_KEY_EQUALITY(SGen4ColorCalculatorUnitStateCacheKey)
};
#pragma pack(pop)

static_assert(sizeof(SGen4VertexShaderUnitStateCacheKey) == 36, "vertex-shader unit key");
static_assert(offsetof(SGen4VertexShaderUnitStateCacheKey, DescriptorDW4) == 12, "");
static_assert(offsetof(SGen4VertexShaderUnitStateCacheKey, URBEntryCount) == 16, "");
static_assert(offsetof(SGen4VertexShaderUnitStateCacheKey, ConstantBufferStart) == 24, "");
static_assert(offsetof(SGen4VertexShaderUnitStateCacheKey, ThreadCount) == 32, "");

static_assert(sizeof(SGen4GeometryShaderUnitStateCacheKey) == 38, "geometry-shader unit key");
static_assert(offsetof(SGen4GeometryShaderUnitStateCacheKey, DescriptorDW4) == 12, "");
static_assert(offsetof(SGen4GeometryShaderUnitStateCacheKey, ThreadCount) == 32, "");
static_assert(offsetof(SGen4GeometryShaderUnitStateCacheKey, SetupKernelFlag) == 36, "");
static_assert(offsetof(SGen4GeometryShaderUnitStateCacheKey, PixelPath) == 37, "");

static_assert(sizeof(SGen4ClipperUnitStateCacheKey) == 60, "clipper unit key");
static_assert(offsetof(SGen4ClipperUnitStateCacheKey, ViewportArrayHandle) == 8, "");
static_assert(offsetof(SGen4ClipperUnitStateCacheKey, DescriptorDW7) == 20, "");
static_assert(offsetof(SGen4ClipperUnitStateCacheKey, DescriptorDW10) == 32, "");
static_assert(offsetof(SGen4ClipperUnitStateCacheKey, URBEntryCount) == 36, "");
static_assert(offsetof(SGen4ClipperUnitStateCacheKey, ConstantBufferStart) == 44, "");
static_assert(offsetof(SGen4ClipperUnitStateCacheKey, ThreadCount) == 52, "");
static_assert(offsetof(SGen4ClipperUnitStateCacheKey, SetupKernelFlag) == 56, "");
static_assert(offsetof(SGen4ClipperUnitStateCacheKey, ClipModeOverride) == 57, "");
static_assert(offsetof(SGen4ClipperUnitStateCacheKey, ClipperStatisticsFlag) == 58, "");
static_assert(offsetof(SGen4ClipperUnitStateCacheKey, GeometryOutputStatisticsFlag) == 59, "");

static_assert(sizeof(SGen4StripsFansUnitStateCacheKey) == 54, "strips-and-fans unit key");
static_assert(offsetof(SGen4StripsFansUnitStateCacheKey, ViewportArrayHandle) == 8, "");
static_assert(offsetof(SGen4StripsFansUnitStateCacheKey, DescriptorDW7) == 24, "");
static_assert(offsetof(SGen4StripsFansUnitStateCacheKey, URBEntryCount) == 28, "");
static_assert(offsetof(SGen4StripsFansUnitStateCacheKey, ConstantBufferStart) == 36, "");
static_assert(offsetof(SGen4StripsFansUnitStateCacheKey, VertexURBEntryReadOffset) == 44, "");
static_assert(offsetof(SGen4StripsFansUnitStateCacheKey, ThreadCount) == 48, "");
static_assert(offsetof(SGen4StripsFansUnitStateCacheKey, StatisticsFlag) == 52, "");
static_assert(offsetof(SGen4StripsFansUnitStateCacheKey, SetupKernelFlag) == 53, "");

static_assert(sizeof(SGen4WindowerUnitStateCacheKey) == 48, "windower unit key");
static_assert(offsetof(SGen4WindowerUnitStateCacheKey, SamplerArrayHandle) == 8, "");
static_assert(offsetof(SGen4WindowerUnitStateCacheKey, DescriptorDW7) == 24, "");
static_assert(offsetof(SGen4WindowerUnitStateCacheKey, KillsPixel) == 28, "");
static_assert(offsetof(SGen4WindowerUnitStateCacheKey, ThreadDispatch) == 29, "");
static_assert(offsetof(SGen4WindowerUnitStateCacheKey, ConstantBufferStart) == 30, "");
static_assert(offsetof(SGen4WindowerUnitStateCacheKey, ConstantBufferLength) == 34, "");
static_assert(offsetof(SGen4WindowerUnitStateCacheKey, ThreadCount) == 38, "");
static_assert(offsetof(SGen4WindowerUnitStateCacheKey, StatisticsFlag) == 42, "");
static_assert(offsetof(SGen4WindowerUnitStateCacheKey, DepthBufferResolveEnable) == 43, "");
static_assert(offsetof(SGen4WindowerUnitStateCacheKey, DepthBufferResolveType) == 44, "");

static_assert(sizeof(SGen4ColorCalculatorUnitStateCacheKey) == 33, "colour-calculator unit key");
static_assert(offsetof(SGen4ColorCalculatorUnitStateCacheKey, DescriptorDW0) == 4, "");
static_assert(offsetof(SGen4ColorCalculatorUnitStateCacheKey, DescriptorDW5) == 20, "");
static_assert(offsetof(SGen4ColorCalculatorUnitStateCacheKey, DescriptorDW7) == 28, "");
static_assert(offsetof(SGen4ColorCalculatorUnitStateCacheKey, StatisticsFlag) == 32, "");
} // namespace GHAL3D
