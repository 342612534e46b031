// g575_cacheflush.cpp: the processor-cache flush over a range.
#include "Common/GLRenderer/Tovik/Gen575/context/g575_cacheflush.h"

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Platform/Kernel/Processor.h"

void glrFlushMemory(void*, const void* address, size_t length)
{
    const uintptr_t line = g575CacheLineSize(gfxProcessorCapabilities());
    const uintptr_t start = reinterpret_cast<uintptr_t>(address);
    // The mask needs a power-of-two line size. With 64-byte lines, address 0x1010 and length 0x40,
    // the loop flushes 0x1000 and 0x1040 and stops at 0x1080, since the range ends at 0x1050.
    for (uintptr_t at = start & ~(line - 1); at < start + length; at += line)
    {
        gfxFlushCacheLine(reinterpret_cast<const void*>(at));
    }
    gfxMemoryFence();
}

void glrFlushMemoryForIn(GLDContextRec*, const void* address, size_t length)
{
    glrFlushMemory(nullptr, address, length);
}
