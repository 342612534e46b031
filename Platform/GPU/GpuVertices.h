// GpuVertices.h: the stand-in GPU's vertex fetch: one vertex of the vertex elements, read from
// the vertex buffers in the elements' formats and stored as their component controls say.
// Private to Platform/GPU.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/GPU/GpuMachine.h"

namespace PlatformGPU
{
// Components of a vertex-element format the GPU models (the 32-bit float formats); 0 for the
// others.
uint32_t VertexFormatComponents(uint32_t format);

// Builds vertex `index` of instance `instance` into `out` (`outDwords` dwords, zeroed first)
// from `count` elements (two dwords each) over `buffers`. False, with the reason, for a format
// or control the GPU does not model, a buffer not set, a read past its buffer or a store past
// `out`.
bool FetchVertex(const VertexBuffer* buffers, const uint32_t* elements, uint32_t count,
                 uint32_t index, uint32_t instance, uint32_t* out, uint32_t outDwords,
                 std::string& error);
} // namespace PlatformGPU
