// GpuVertices.h: the stand-in GPU's vertex fetch (one vertex of the vertex elements, read from
// the vertex buffers in the elements' formats and stored as their component controls say; an
// indexed draw's vertices by the indices of its index buffer) and the vertex unit's thread.
// Private to Platform/GPU.
//
// The vertex thread. The GPU runs the vertex unit's kernel once per two vertices, after the
// fetch has filled their VS URB entries: the driver's vertex kernels run at execution size 8
// with the first vertex in channels 0-3 and the second in channels 4-7 of every register (a
// primitive's odd last vertex runs alone, channels 0-3). Its payload, as the VS record's
// dword 3 describes it (bits 30:25 constant URB read length, 23:18 its offset, 16:11 vertex
// URB read length, 9:4 its offset, 3:0 the URB payload start register):
//   - r0, the thread header: dword 0 the URB handle of the first vertex's entry, dword 4 that
//     of the second (0 when alone), the rest zero; the URB write header the kernel sends with
//     a copy of r0 names both entries the same way;
//   - from the payload start register, the constant read: constant read length units of 32
//     bytes of the command streamer's URB entry (the constant buffer) from the constant
//     read-offset unit, one a register;
//   - after them, the vertex read: read length units of 32 bytes of each entry from the
//     read-offset unit, one register per 16 bytes, the first vertex's in the low half and the
//     second's in the high half of the register;
//   - every other register zero; the dispatch mask enables channels 0-7 (0-3 alone).
// The thread's URB messages reach the VS region: an interleaved write (swizzle 1) stores the
// halves of its registers into the two entries, a plain one into the entry of dword 0.
// A payload over r0 or past the last register is not modelled, nor a constant read without a
// constant buffer.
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
// from `count` elements (two dwords each) over `buffers`, element e into dwords 4e to 4e + 3
// (the elements of core family 7 name no destination). A buffer of instance data (dword 0
// bit 26) is read at element startInstance + instance / its step rate (dword 3; 0 never
// advances), every other buffer at `index`. False, with the reason, for a format or control
// the GPU does not model, a buffer not set, a read past its buffer, a store past `out` or a
// valid element after an invalid one.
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

// Runs the vertex unit's kernel (`bytes` bytes of core family `eu`'s) for the vertices of VS
// entries `first` and `second` (kNoUrbHandle: the first alone), with the payload VS record
// dword 3 describes, the scratch space of its dword 2 (UnitFunctions) and the constants of CS
// entry `constants` (kNoUrbHandle: no constant buffer); false, with the reason, when the
// payload is one the GPU does not model or the thread fails or does not end.
bool RunVertexThread(gfxtest::CEUInterpreter& eu, Urb& urb, uint32_t recordDw2, uint32_t recordDw3,
                     const void* kernel, size_t bytes, uint32_t first, uint32_t second,
                     uint32_t constants, std::string& error);
} // namespace PlatformGPU
