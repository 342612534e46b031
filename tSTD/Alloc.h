// Alloc.h: the driver's single pair of allocation hooks, gfxAllocMem and gfxFreeMem.
//
// Every allocator class ends in these two functions. In release builds they are the C
// library's malloc and free and ignore their file and line arguments. Test builds
// (GFX_ALLOC_TEST_HOOKS) also count calls and outstanding blocks and can make a chosen call
// fail, so every failure path of every allocating operation can be exercised.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tSTD/Export.h"

extern "C"
{
    GFX_EXPORT void* gfxAllocMem(uint64_t size, const char* file, uint32_t line);
    GFX_EXPORT void gfxFreeMem(void* pointer, const char* file, uint32_t line);
}

#if GFX_ALLOC_TEST_HOOKS
namespace tSTD
{
namespace AllocTest
{
// Makes the n-th gfxAllocMem call from now return null (1 = the next call); 0 disarms.
// Only one call fails; later calls succeed again.
void FailNth(uint64_t n);
// Disarms a pending failure; returns whether the armed failure fired.
bool Disarm();
// Whether the failure armed by the last FailNth has fired.
bool FailureInjected();
// gfxAllocMem calls since the process started.
uint64_t Calls();
// Blocks returned by gfxAllocMem and not yet given back to gfxFreeMem.
int64_t Outstanding();
} // namespace AllocTest
} // namespace tSTD
#endif
