// g575_texstate.h: texture-state declarations of the front end.
//
// __GFXallocator is the stateless allocator class of the front end's own container
// instances (its sampler-state hash table with its bucket array and free-index queue).
#pragma once

#include <cstddef>

#include "tSTD/Alloc.h"

class __GFXallocator
{
public:
    static void* Malloc(size_t size) { return gfxAllocMem(size, "g575_texstate.h", __LINE__); }
    static void Free(void* pointer)
    {
        if (pointer != nullptr)
        {
            gfxFreeMem(pointer, "g575_texstate.h", __LINE__);
        }
    }
    static void* Allocate(size_t size) { return Malloc(size); }
    static void Deallocate(void* pointer) { Free(pointer); }
};
