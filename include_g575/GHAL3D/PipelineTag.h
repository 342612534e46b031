// PipelineTag.h: the two tag words of the hardware abstraction layer.
//
// PIPETAG stamps GPU work: the resource manager hands out rising 64-bit values, the GPU stores
// each one into the tag page once the work before it is done, and tags are compared modulo
// 2^64. GMMTAG is the 32-bit tag the kernel driver gives a submitted command buffer; it is only
// stamped on the resources the buffer used.
#pragma once

#include <cstdint>

namespace GHAL3D
{
typedef uint64_t PIPETAG;
typedef uint32_t GMMTAG;
} // namespace GHAL3D
