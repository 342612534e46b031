// Gen4StreamOutputLimits.h: the arithmetic shared by the stream-output paths of the Gen4 state
// processors and their state stream: how many elements still fit into a stream-output buffer,
// and whether a resource's pipeline tag belongs to the batch still being recorded.
//
// The counters read back from the stream-vertex-buffer-index buffers are written by the GPU, so
// every sum of bytes is formed in 64 bits: no counter can wrap the subtraction into a limit
// past the end of the buffer, and a buffer already filled (or overfilled) takes nothing.
#pragma once

#include <cstdint>

#include "GHAL3D/PipelineTag.h"
#include "GHAL3D/api/CPrivateResourceManager.h"

namespace GHAL3D
{
// The elements of `elementSize` bytes that fit into `size` bytes behind `used` bytes; 0 when
// the element size is 0 or nothing is left.
inline uint32_t StreamOutputRemainingElements(uint64_t size, uint64_t used, uint32_t elementSize)
{
    if (elementSize == 0 || used >= size)
    {
        return 0;
    }
    return static_cast<uint32_t>((size - used) / elementSize);
}

// The elements of `stride` bytes a buffer of `size` bytes still takes behind `offset` bytes and
// `count` earlier elements of `pitch` bytes.
inline uint32_t StreamOutputAppendLimit(uint32_t size, uint32_t offset, uint32_t count,
                                        uint32_t pitch, uint32_t stride)
{
    return StreamOutputRemainingElements(size, uint64_t(offset) + uint64_t(count) * pitch, stride);
}

// Whether work stamped with `tag` is in the batch being recorded: past the last submitted tag
// and not past the current one (unsigned 64-bit distances from the submitted tag), and not
// yet completed. Such work cannot be waited for; the caller must flush first.
inline bool IsTagPendingInBatch(const CPrivateResourceManager* manager, PIPETAG tag)
{
    if (manager == nullptr)
    {
        return false;
    }
    const PIPETAG submitted = manager->GetDispatchTag();
    const PIPETAG current = manager->GetPipelineTag();
    return tag != submitted && tag - submitted <= current - submitted &&
           !manager->IsTagComplete(tag);
}
} // namespace GHAL3D
