// SVertexElement.h: GHAL3D::SVertexElement, one vertex attribute as the API describes it: what
// it is, where it lies (vertex buffer and byte offset) and the format it is read in. The
// state-processor context block holds 34 of them; the state processors build the hardware
// vertex-element states from them.
//
// A packed 21-byte record, compared field by field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/SurfaceFormat.h"

namespace GHAL3D
{
// Its values are given with the shader declarations.
enum SHADER_USAGE : uint32_t;

struct __attribute__((packed)) SVertexElement
{
    SHADER_USAGE usage;
    uint32_t usageIndex;
    SURFACE_FORMAT format;
    uint32_t vertexBufferIndex;
    uint32_t offset; // bytes into the vertex
    bool enable;

    bool operator==(const SVertexElement& other) const
    {
        return usage == other.usage && usageIndex == other.usageIndex && format == other.format &&
               vertexBufferIndex == other.vertexBufferIndex && offset == other.offset &&
               enable == other.enable;
    }
    bool operator!=(const SVertexElement& other) const { return !(*this == other); }
};
static_assert(sizeof(SVertexElement) == 21, "vertex element record");
static_assert(offsetof(SVertexElement, format) == 8, "");
static_assert(offsetof(SVertexElement, offset) == 16, "");
static_assert(offsetof(SVertexElement, enable) == 20, "");
} // namespace GHAL3D
