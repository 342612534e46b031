// GpuVertices.h: the stand-in GPU's vertex fetch (one vertex of the vertex elements, read from
// the vertex buffers in the elements' formats and stored as their component controls say; an
// indexed draw's vertices by the indices of its index buffer) and the vertex unit's thread.
// Private to Platform/GPU.
//
// The vertex thread. The GPU runs the vertex unit's kernel once per vertex, after the fetch
// has filled the vertex's VS URB entry. Its payload, as the VS record's dword 3 describes it
// (bits 30:25 constant URB read length, 23:18 its offset, 16:11 vertex URB read length, 9:4
// its offset, 3:0 the URB payload start register):
//   - r0, the thread header: dword 0 the URB handle of the vertex's entry (the handle word of
//     a URB message header, which the kernel sends with a copy of r0), the rest zero;
//   - from the payload start register, the vertex read: read length rows of the entry (two
//     32-byte registers a row) from the read offset row, in order;
//   - every other register zero; the dispatch mask enables all eight channels.
// The thread's URB messages reach the VS region: its writes land in the entry their header
// names. Constant URB reads are not modelled, nor is a payload over r0 or past the last
// register.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/GPU/EUInterpreter.h"
#include "Platform/GPU/GpuMachine.h"
#include "Platform/GPU/GpuUrb.h"

namespace PlatformGPU
{
// Components of a vertex-element format the GPU models (the 32-bit float formats); 0 for the
// others.
uint32_t VertexFormatComponents(uint32_t format);

// Builds vertex `index` of instance `instance` (counted from 0, the value the instance-index
// control stores) of a draw from `startInstance` into `out` (`outDwords` dwords, zeroed first)
// from `count` elements (two dwords each) over `buffers`. A buffer of instance data (dword 0
// bit 26) is read at element startInstance + instance / its step rate (dword 3; 0 never
// advances), every other buffer at `index`. False, with the reason, for a format or control
// the GPU does not model, a buffer not set, a read past its buffer or a store past `out`.
bool FetchVertex(const VertexBuffer* buffers, const uint32_t* elements, uint32_t count,
                 uint32_t index, uint32_t instance, uint32_t startInstance, uint32_t* out,
                 uint32_t outDwords, std::string& error);

// The handle FetchVertices gives a cut index: the primitive restarts there.
constexpr uint32_t kCutVertex = 0xFFFFFFFFu;

// Index `position` of the index buffer in its format (bytes, 16 or 32 bits, little-endian);
// `cut` when the cut index is enabled and the index is all ones. False, with the reason, for
// an index past the buffer's end.
bool ReadIndex(const IndexBuffer& buffer, uint32_t position, uint32_t& index, bool& cut,
               std::string& error);

// Runs the vertex unit's kernel (`bytes` bytes of core family `eu`'s) for the vertex of VS
// entry `handle`, with the payload VS record dword 3 describes; false, with the reason, when
// the payload is one the GPU does not model or the thread fails or does not end.
bool RunVertexThread(gfxtest::CEUInterpreter& eu, Urb& urb, uint32_t recordDw3, const void* kernel,
                     size_t bytes, uint32_t handle, std::string& error);
} // namespace PlatformGPU
