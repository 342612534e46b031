// g575_texstate.h: texture-state declarations of the front end.
//
// __GFXallocator is the stateless allocator class of the front end's own container
// instances (its sampler-state hash table with its bucket array and free-index queue).
// __GFXSamplerStateKey is the key of a context's sampler-state cache, G575SamplerCache the
// cache, and G575SurfaceRecordMap the context's ordered map from a 64-bit serial to the
// surface-state record of a texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tSTD/Alloc.h"
#include "tSTD/CBinaryTree.h"
#include "tSTD/CHashTable.h"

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

// The sampling parameters of a texture, reduced to 18 words compared and hashed whole.
struct __GFXSamplerStateKey
{
    uint32_t minFilter;      // 0 point, 1 linear, 2 anisotropic
    uint32_t magFilter;      // 0 point, 1 linear, 2 anisotropic
    uint32_t mipFilter;      // 0 none, 1 nearest level, 2 linear between levels
    uint32_t address[3];     // s, t, r: 0 repeat, 1 mirrored repeat, 2 clamp, 3 clamp to border
    uint32_t borderColor[4]; // raw float images: red, green, blue, alpha
    uint32_t lodBias;        // float
    uint32_t minLod;         // float
    uint32_t maxLod;         // float
    uint32_t baseLevel;      // (base level - first resident level) * 2
    uint32_t maxAnisotropy;
    uint32_t compareFunction; // 1 when comparison is off
    uint32_t dataTypeFlag;
    uint32_t mode;

    bool operator==(const __GFXSamplerStateKey& other) const
    {
        return std::memcmp(this, &other, sizeof(*this)) == 0;
    }
};
static_assert(sizeof(__GFXSamplerStateKey) == 72, "sampler-state key is 18 words");
static_assert(offsetof(__GFXSamplerStateKey, borderColor) == 24, "");
static_assert(offsetof(__GFXSamplerStateKey, lodBias) == 40, "");
static_assert(offsetof(__GFXSamplerStateKey, mode) == 68, "");

// One cached sampler state (its handle and use bookkeeping), and one surface-state record of
// a texture; both are defined with the texture-state update.
struct GHALSamplerStateInfo;
struct GHALSurfaceStateInfo;

// Bucket hint of a context's sampler-state cache.
constexpr unsigned int kG575SamplerCacheBuckets = 97;

typedef tSTD::CHashTable<__GFXSamplerStateKey, GHALSamplerStateInfo*, __GFXallocator>
    G575SamplerCache;
typedef tSTD::CBinaryTree<uint64_t, GHALSurfaceStateInfo*, __GFXallocator> G575SurfaceRecordMap;
