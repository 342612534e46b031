// g575_shadercache.h: the translated variants of host programs and their caches: one
// ShaderInfoRec per translation, the ShaderInfoCacheRec that maps a 64-bit variant key to the
// variants of one program in one context, the context variant entries that keep a program's
// caches of at most four contexts (most recently used first), and the variant key.
//
// Ownership: a program's variant entry holds one reference on its cache, a context binding
// (g575_program.h) another; the release that brings the count to 0 destroys the cache, which
// deletes its variants' shader handles through the state processor of the context it is
// released with and frees the variants.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "GHAL3D/allocator"
#include "tSTD/CBinaryTree.h"
#include "tSTD/Export.h"

struct GLDPipelineProgramRec;
struct G575ConstantBinding;

// A program keeps the variant entries of at most this many contexts.
constexpr uint32_t kG575MaxCachedContexts = 4;

// Variant statuses.
enum : uint8_t
{
    kG575VariantNew = 0,
    kG575VariantTranslated = 1,
    kG575VariantFailed = 2, // being translated, or the translation failed
};

// Deletes a variant's shader handle through the context's public state processor: the
// pixel-shader deletion for a nonzero stage, the vertex-shader deletion otherwise. Nothing
// for handle 0 or a context without a state processor.
void g575DeleteShader(GLDContextRec* ctx, uint32_t stage, uint32_t handle);

// One translated variant; created zero-filled with only the program set.
struct ShaderInfoRec
{
    GLDPipelineProgramRec* program;
    uint64_t key;          // the variant key it was translated for
    uint32_t shaderHandle; // the state processor's handle; 0 = none
    uint8_t status;        // kG575Variant*
    uint16_t constantRecordCount;
    uint16_t constantRegisterCount;
    uint16_t constantBufferEntries; // 16-byte slots of the constant buffer, at most 512
    uint16_t vertexOutputMask;
    uint16_t fogOption; // fragment: 0 none, 1 exponential, 2 squared exponential, 3 linear
    uint32_t nativeInstructions;
    uint32_t nativeTemporaries;
    uint32_t nativeParameters;
    uint32_t nativeAttributes;
    uint32_t nativeAddressRegisters;
    uint32_t textureInstructions;
    uint32_t textureIndirections;
    G575ConstantBinding* constantTable; // constant binding records; owned (gfxAllocMem)
    uint8_t* shadowUnits;               // one byte per shadow-sampling unit; owned (gfxAllocMem)
    uint32_t shaderId;
};

// The variants of one cache in unsigned key order. An unbalanced tree: a cache holds the few
// state combinations one context has drawn a program with.
typedef tSTD::CBinaryTree<uint64_t, ShaderInfoRec*, GHAL3D::CAllocator> G575VariantMap;

// The variants of one program in one context and stage.
struct ShaderInfoCacheRec
{
    ShaderInfoRec* current; // chosen by the last lookup; null after a clear
    G575VariantMap* variants;
    uint32_t refCount; // starts at 0
    uint32_t stage;    // the host program's stage byte at creation: 0 vertex, else fragment
};

// A program's entry for one context, linked in the program's variant-cache list.
struct GLDCachedProgramRec
{
    GLDContextRec* context;
    GLDCachedProgramRec* next;
    GLDCachedProgramRec* previous;
    uint32_t stamps[3];        // code, parameter, state stamp last seen; 0 when created
    ShaderInfoCacheRec* cache; // null until the first translation in the context
};

// The context's variant entry of the program, moved to (or created at) the head of the
// program's list; creating a fifth entry deletes the least recently used one. Null when the
// entry cannot be allocated (the list is then unchanged).
GLDCachedProgramRec* glrGetCachedProgram(GLDContextRec* ctx, GLDPipelineProgramRec* program);
// Unlinks the entry, releases its cache with the entry's context and frees it.
void glrDeleteCachedProgram(GLDPipelineProgramRec* program, GLDCachedProgramRec* entry);

// A new empty cache (reference count 0); null when memory is exhausted.
ShaderInfoCacheRec* createShaderCache(GLDContextRec* ctx, uint32_t stage);
// Deletes every variant in key order, each shader handle through the context's state
// processor; the cache stays, empty, with no current variant.
void clearShaderCache(GLDContextRec* ctx, ShaderInfoCacheRec* cache);
// Clears the cache, then frees its map and the cache.
void destroyShaderCache(GLDContextRec* ctx, ShaderInfoCacheRec* cache);
// A new zero-filled variant of the program; null when memory is exhausted.
ShaderInfoRec* createShader(GLDPipelineProgramRec* program);
// Frees the variant's constant binding table and shadow-unit list, then the variant.
void freeShader(ShaderInfoRec* variant);

// The variant of a key; null when the cache has none.
ShaderInfoRec* g575FindVariant(const ShaderInfoCacheRec* cache, uint64_t key);
// Files the variant under its key; false when the key is taken or memory is exhausted.
bool g575InsertVariant(ShaderInfoCacheRec* cache, uint64_t key, ShaderInfoRec* variant);

// What the variant keys are built from.
struct G575VariantKeyState
{
    uint32_t clipPlaneEnables; // the host state's user clip-plane enable bits (planes 0-5)
    uint32_t fallback;         // the context's program fallback word
    bool framebufferObject;    // a framebuffer object is bound to the context
    bool colorClamp[2];        // the host's first and second colour-clamp flags
    bool groupKind2;           // the context's group-kind-2 flag
    bool programPointSize;     // the host's program point-size flag
    uint32_t textureClampMask; // units 0-15 whose coordinates the shader clamps
    uint32_t drawBufferMask;   // 9 bits
    bool pointSprite;          // the host's point-sprite enable
    uint8_t coordinateReplace; // the host's per-unit point-sprite coordinate-replace bits
};

uint64_t g575VertexVariantKey(const G575VariantKeyState& state);
uint64_t g575FragmentVariantKey(const G575VariantKeyState& state);

extern "C"
{
    // Counts one more reference on the cache.
    GFX_EXPORT void glrRetainVendCtxPipeProg(GLDContextRec* ctx, ShaderInfoCacheRec* cache);
    // Drops one reference; the last destroys the cache with the context's state processor.
    GFX_EXPORT void glrReleaseVendCtxPipeProg(GLDContextRec* ctx, ShaderInfoCacheRec* cache);
}
