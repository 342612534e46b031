// MemCopy.h: the block copies between process memory and write-combined GPU mappings
// (command and constant buffers, heaps, surfaces), rectangle copies, prefetch and cache
// helpers, and the minimum/maximum scans of index buffers.
//
// SSE2 is the baseline of x86-64 and the copies use it: 16-byte blocks with aligned stores.
// The general copy keeps copies below 8 MiB in the caches and streams larger ones past
// them with non-temporal stores; the write-combining copies always stream. The only instructions
// beyond SSE2 are the SSE4.1 streaming loads of the copies out of write-combined memory, chosen by
// the caller's CPU_INSTRUCTION_LEVEL and taken only when the processor reports SSE4.1. Builds for
// other processors get plain C library copies with the same results. None of the copies issues a
// store fence: a caller that needs its non-temporal stores ordered before later work fences itself.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tSTD
{
// Instruction-set level of the processor, as the caller knows it. Only the threshold
// CPU_INSTRUCTION_LEVEL_SSE4_1 (streaming loads from write-combined memory) changes what
// a copy does.
enum CPU_INSTRUCTION_LEVEL : uint32_t
{
    CPU_INSTRUCTION_LEVEL_UNKNOWN = 0,
    CPU_INSTRUCTION_LEVEL_MMX = 1,
    CPU_INSTRUCTION_LEVEL_SSE = 2,
    CPU_INSTRUCTION_LEVEL_SSE2 = 3,
    CPU_INSTRUCTION_LEVEL_SSE3 = 4,
    CPU_INSTRUCTION_LEVEL_SSSE3 = 5,
    CPU_INSTRUCTION_LEVEL_SSE4_1 = 6,
    CPU_INSTRUCTION_LEVEL_SSE4_2 = 7,
};

// General copy of non-overlapping ranges. Below 8 MiB: aligned cached stores from the
// destination's first 16-byte boundary, edges by overlapping unaligned stores. From 8 MiB:
// prefetch, 16-byte blocks (non-temporal stores when the destination is 16-byte aligned),
// tail by the C library.
void FastMemCopy(void* destination, const void* source, unsigned long size);
// Copy into write-combined memory: head up to the destination's next 16-byte boundary,
// then every full 16-byte block with non-temporal stores, then the tail.
void FastMemCopyWC(void* destination, const void* source, unsigned long size);
// Copy out of write-combined memory; at CPU_INSTRUCTION_LEVEL_SSE4_1 and above, 64-byte
// blocks read with streaming loads from a 64-byte aligned source.
void FastMemCopyFromWC(void* destination, const void* source, unsigned long size,
                       CPU_INSTRUCTION_LEVEL level);

// Rectangle copies: rows of width bytes, each pointer advanced by its pitch per row.
void FastCpuBlt(void* destination, unsigned int destinationPitch, const void* source,
                unsigned int sourcePitch, unsigned int width, unsigned int rows);
void FastCpuBltFromUSWC(void* destination, unsigned int destinationPitch, const void* source,
                        unsigned int sourcePitch, unsigned int width, unsigned int rows,
                        CPU_INSTRUCTION_LEVEL level);

// Block loops over count 16-byte blocks, chosen by the 16-byte alignment of both pointers.
// Names give the store, then the load: movaps/movdqa/movntdq need an aligned address.
void FastMemCopy_SSE(void* destination, const void* source, unsigned long blocks);
void FastMemCopy_SSE2(void* destination, const void* source, unsigned long blocks);
void FastMemCopy_SSE_movaps_movaps(void* destination, const void* source, unsigned long blocks);
void FastMemCopy_SSE_movaps_movups(void* destination, const void* source, unsigned long blocks);
void FastMemCopy_SSE_movups_movaps(void* destination, const void* source, unsigned long blocks);
void FastMemCopy_SSE_movups_movups(void* destination, const void* source, unsigned long blocks);
void FastMemCopy_SSE2_movntdq_movdqa(void* destination, const void* source, unsigned long blocks);
void FastMemCopy_SSE2_movntdq_movdqu(void* destination, const void* source, unsigned long blocks);
void FastMemCopy_SSE2_movdqu_movdqa(void* destination, const void* source, unsigned long blocks);
void FastMemCopy_SSE2_movdqu_movdqu(void* destination, const void* source, unsigned long blocks);
// count 8-byte units, four per step, then the rest one by one.
void FastMemCopy_MMX(void* destination, const void* source, unsigned long units);
// One 64-byte block from a 64-byte aligned write-combined source, read with streaming
// loads; the first needs a 16-byte aligned destination.
void FastBlockCopyFromUSWC_SSE4_1_movntdqa_movdqa(void* destination, const void* source);
void FastBlockCopyFromUSWC_SSE4_1_movntdqa_movdqu(void* destination, const void* source);

// Non-temporal prefetch of every 32-byte step, (size / 32) + 1 steps.
void PrefetchBuffer(const void* address, unsigned long size);
void Prefetch(const void* address);
// Writes back and invalidates the cache line holding the address.
void CachelineFlush(const void* address);

void* SafeMemCopy(void* destination, const void* source, size_t size);
void* SafeMemSet(void* destination, int value, size_t size);
int SafeMemCompare(const void* a, const void* b, size_t size);

// Exact unsigned minimum and maximum of the size / 4 (size / 2) values of the buffer, which
// need not be aligned. An empty buffer gives the minimum 0xFFFFFFFF (0xFFFF) and maximum 0.
void FindDWordBufferMinMax(const void* buffer, unsigned int size, unsigned int& minimum,
                           unsigned int& maximum);
void FindWordBufferMinMax(const void* buffer, unsigned int size, unsigned short& minimum,
                          unsigned short& maximum);

// Restricts the copies to SSE2 (true) or lets them use the wider registers and streaming
// loads the processor reports (false, the default): for tests of both paths and for
// comparisons. Not thread-safe; set it while no copy runs.
void UseBaselineInstructionsOnly(bool baselineOnly);

// How a write-combining copy splits its range: head bytes by the C library, then blocks of
// blockSize bytes, then tail bytes by the C library. The copies above follow these.
struct SCopySplit
{
    unsigned long head;
    unsigned long blocks;
    unsigned long blockSize;
    unsigned long tail;
};
SCopySplit GetCopySplitToWC(const void* destination, unsigned long size);
SCopySplit GetCopySplitFromWC(const void* source, unsigned long size, CPU_INSTRUCTION_LEVEL level);
} // namespace tSTD
