// FrameKernels.h: the kernels the state cache of a context's hardware abstraction layer placed
// in its general-state heap, disassembled with the driver's own EU disassembler (--kernels).
//
// Each kernel is headed by its kind (vertex, geometry, clipper, setup, pixel, system routine),
// its cache handle, its key as the cache compares it (the key's words in hex, runs of zero
// words folded), its size as placed and the heap address the unit records start it at; then
// one line per instruction with its offset (compacted instructions expanded). The zero tail the
// cache puts behind every kernel's instructions is counted in the size and not listed.
#pragma once

#include <string>
#include <vector>

#include "Platform/Host/HostInterface.h"

namespace gfxhost
{
// The listing of every kernel placed for the context, one string per line (no line ends); the
// first line counts them. A context without a layer of the Gen4 families lists none and says
// why.
std::vector<std::string> FrameKernelListing(const GLDContextRec* ctx);

// "00000001 00000000 × 5 00000802": the words in hex, a run of three or more zero words
// folded into "00000000 × N".
std::string KeyWordsText(const uint32_t* words, size_t count);
} // namespace gfxhost
