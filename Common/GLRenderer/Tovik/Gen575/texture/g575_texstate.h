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

// One cached sampler state (C allocator): the state processor's handle, and an in-use byte and
// use count, both 0 when the record is made.
struct GHALSamplerStateInfo
{
    uint32_t handle;
    uint8_t inUse;
    uint32_t useCount;
};
static_assert(sizeof(GHALSamplerStateInfo) == 12, "sampler-state record is 12 bytes");
static_assert(offsetof(GHALSamplerStateInfo, useCount) == 8, "");

// The surface-state record of a texture or render target (g575_framebuffer.h).
struct GHALSurfaceStateInfo;
struct GLDContextRec;
struct GLDTextureRec;

// Bucket hint of a context's sampler-state cache.
constexpr unsigned int kG575SamplerCacheBuckets = 97;

typedef tSTD::CHashTable<__GFXSamplerStateKey, GHALSamplerStateInfo*, __GFXallocator>
    G575SamplerCache;
typedef tSTD::CBinaryTree<uint64_t, GHALSurfaceStateInfo*, __GFXallocator> G575SurfaceRecordMap;

// Surface records beyond which the collection starts, and the map entries it visits per call.
constexpr size_t kG575SurfaceRecordsKept = 1000;
constexpr uint32_t kG575SurfaceRecordsVisited = 64;

// Reduces the texture's sampling parameters to `key` (zeroed first, so that no byte is left
// unset): filters, address modes, border colour, the level-of-detail limits and `lodBias`, the
// anisotropy, the compare function and the two extra words.
void g575GenerateSamplerKey(__GFXSamplerStateKey* key, GLDTextureRec* texture, float lodBias,
                            unsigned int dataTypeFlag, unsigned int mode);
// The cached sampler state of the key: found, or made from the key, registered with the state
// processor and added. Null when it could not be made or kept (nothing is then left behind).
GHALSamplerStateInfo* g575SamplerStateForKey(GLDContextRec* ctx, const __GFXSamplerStateKey& key);

// Hands the state processor a sampler and a surface state for each stage that samples from
// each unit of `unitMask` (bit u: unit u), or null states for a unit without a texture.
void g575UpdateTextureState(GLDContextRec* ctx, unsigned int unitMask);
// Frees, oldest first, surface records no unit uses, once more than kG575SurfaceRecordsKept
// exist; visits at most kG575SurfaceRecordsVisited map entries per call.
void g575GhalTexStateGarbageCollect(GLDContextRec* ctx);
// Gives back a surface record's surface state (when the state processor is still there), its
// resource with the client record attached to it, and the record itself.
void g575FreeSurfaceRecord(GLDContextRec* ctx, GHALSurfaceStateInfo* record);
