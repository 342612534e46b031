// Alloc.h: the driver's allocation hooks: gfxAllocMem and gfxFreeMem, under every allocator
// class, and gfxSystemAlloc, gfxSystemRealloc and gfxSystemFree, the C allocator and system
// heap of the few records that are not made through an allocator class (the program
// translator's label nodes, the program listing's text).
//
// In release builds they are the C library's malloc, realloc and free; gfxAllocMem and
// gfxFreeMem ignore their file and line arguments. Test builds (GFX_ALLOC_TEST_HOOKS) also
// count the calls of both families together, and the blocks outstanding in either, and can
// make a chosen call of either fail, so every failure path of every allocating operation can
// be exercised.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tSTD/Export.h"

extern "C"
{
    GFX_EXPORT void* gfxAllocMem(uint64_t size, const char* file, uint32_t line);
    GFX_EXPORT void gfxFreeMem(void* pointer, const char* file, uint32_t line);
}

// gfxAllocMem for a block that reads as zero, counted and failed as gfxAllocMem is: the C
// library's calloc, which hands a large block's fresh pages over as they come from the
// system, already zero, so that only the pages the owner then writes are ever touched. The
// block goes back through gfxFreeMem.
void* gfxAllocZeroedMem(uint64_t size, const char* file, uint32_t line);

// The C allocator and system heap. A block of these three is never given to gfxFreeMem, nor a
// block of gfxAllocMem to these. A size of 0 is served as 1 byte, so null always means that
// memory ran out.
void* gfxSystemAlloc(uint64_t size);
// Moves the block to one of `size` bytes, keeping its contents; null (for a null block: an
// allocation) when memory runs out, the block then staying as it was.
void* gfxSystemRealloc(void* pointer, uint64_t size);
// Frees the block; nothing for null.
void gfxSystemFree(void* pointer);

#if GFX_ALLOC_TEST_HOOKS
namespace tSTD
{
namespace AllocTest
{
// Makes the n-th allocating call from now (gfxAllocMem, gfxSystemAlloc or gfxSystemRealloc)
// return null (1 = the next call); 0 disarms. Only one call fails; later calls succeed again.
void FailNth(uint64_t n);
// Disarms a pending failure; returns whether the armed failure fired.
bool Disarm();
// Whether the failure armed by the last FailNth has fired.
bool FailureInjected();
// Allocating calls since the process started.
uint64_t Calls();
// Blocks returned by gfxAllocMem, gfxSystemAlloc or gfxSystemRealloc (of a null block) and
// not yet freed.
int64_t Outstanding();
} // namespace AllocTest
} // namespace tSTD
#endif
