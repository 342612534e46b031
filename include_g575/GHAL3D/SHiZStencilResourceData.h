// SHiZStencilResourceData.h: GHAL3D::SHiZStencilResourceData, the per-layer depth-buffer table
// a surface resource may carry (CSurfaceResource::GetHizStencilResourceData).
//
// For each mip level of the resource, the depth buffers (surface-state handles) that render into
// each of its array layers, and whether those depth buffers keep their stencil in separate
// stencil buffers. The family-7 clear processor reads it to copy depth and stencil layer by
// layer from the buffers that hold them; the resource does not own it.
#pragma once

#include <cstdint>

namespace GHAL3D
{
struct SHiZStencilResourceData
{
    // No depth buffer renders into the layer.
    static constexpr uint32_t kNoDepthBuffer = 0xFFFFFFFFu;

    // One array per mip level of the resource (GetLODs), each with one handle per array layer
    // (GetArrayLevels); a null array has no depth buffer in any layer of its level.
    uint32_t** levelLayers;
    // Nonzero: the layers' depth buffers keep their stencil in separate stencil buffers.
    uint8_t separateStencil;

    // The handle of the layer at the level of a resource of `levels` mip levels and `layers`
    // array layers; kNoDepthBuffer outside them or without an array.
    uint32_t DepthBufferOf(unsigned int level, unsigned int layer, unsigned int levels,
                           unsigned int layers) const
    {
        if (levelLayers == nullptr || level >= levels || layer >= layers ||
            levelLayers[level] == nullptr)
        {
            return kNoDepthBuffer;
        }
        return levelLayers[level][layer];
    }
};
} // namespace GHAL3D
