// g575_cacheflush.h: writing the processor caches back over memory the GPU is about to read.
//
// Every line from the address rounded down to the line size up to address + length
// (exclusive) is flushed from all cache levels, then a full memory fence orders the flush
// before what follows. The line size is that of the platform's processor-capability word.
#pragma once

#include <cstddef>

struct GLDContextRec;

// The first argument is not read.
void glrFlushMemory(void* ignored, const void* address, size_t length);
void glrFlushMemoryForIn(GLDContextRec* ctx, const void* address, size_t length);
