// g575_shadercache.cpp: variants, their caches, the per-context variant entries of a program
// and the variant keys.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "tSTD/Alloc.h"

void g575DeleteShader(GLDContextRec* ctx, uint32_t stage, uint32_t handle)
{
    if (handle == 0 || ctx == nullptr || ctx->stateProcessor == nullptr)
    {
        return;
    }
    if (stage != 0)
    {
        ctx->stateProcessor->DeletePixelShader(handle);
    }
    else
    {
        ctx->stateProcessor->DeleteVertexShader(handle);
    }
}

ShaderInfoRec* createShader(GLDPipelineProgramRec* program)
{
    ShaderInfoRec* variant =
        static_cast<ShaderInfoRec*>(gfxAllocMem(sizeof(ShaderInfoRec), __FILE__, __LINE__));
    if (variant != nullptr)
    {
        std::memset(variant, 0, sizeof(*variant));
        variant->program = program;
    }
    return variant;
}

void freeShader(ShaderInfoRec* variant)
{
    if (variant == nullptr)
    {
        return;
    }
    if (variant->constantTable != nullptr)
    {
        gfxFreeMem(variant->constantTable, __FILE__, __LINE__);
    }
    if (variant->shadowUnits != nullptr)
    {
        gfxFreeMem(variant->shadowUnits, __FILE__, __LINE__);
    }
    gfxFreeMem(variant, __FILE__, __LINE__);
}

ShaderInfoCacheRec* createShaderCache(GLDContextRec*, uint32_t stage)
{
    ShaderInfoCacheRec* cache = static_cast<ShaderInfoCacheRec*>(
        gfxAllocMem(sizeof(ShaderInfoCacheRec), __FILE__, __LINE__));
    if (cache == nullptr)
    {
        return nullptr;
    }
    G575VariantMap* variants = new G575VariantMap;
    if (variants == nullptr)
    {
        gfxFreeMem(cache, __FILE__, __LINE__);
        return nullptr;
    }
    cache->current = nullptr;
    cache->variants = variants;
    cache->refCount = 0;
    cache->stage = stage;
    return cache;
}

void clearShaderCache(GLDContextRec* ctx, ShaderInfoCacheRec* cache)
{
    if (cache == nullptr)
    {
        return;
    }
    if (cache->variants != nullptr)
    {
        ShaderInfoRec* variant = nullptr;
        while (cache->variants->RemoveSmallest(variant))
        {
            if (variant != nullptr)
            {
                g575DeleteShader(ctx, cache->stage, variant->shaderHandle);
                freeShader(variant);
            }
        }
    }
    cache->current = nullptr;
}

void destroyShaderCache(GLDContextRec* ctx, ShaderInfoCacheRec* cache)
{
    if (cache == nullptr)
    {
        return;
    }
    clearShaderCache(ctx, cache);
    delete cache->variants;
    gfxFreeMem(cache, __FILE__, __LINE__);
}

ShaderInfoRec* g575FindVariant(const ShaderInfoCacheRec* cache, uint64_t key)
{
    ShaderInfoRec* variant = nullptr;
    if (cache == nullptr || cache->variants == nullptr || !cache->variants->Find(key, variant))
    {
        return nullptr;
    }
    return variant;
}

bool g575InsertVariant(ShaderInfoCacheRec* cache, uint64_t key, ShaderInfoRec* variant)
{
    if (cache == nullptr || cache->variants == nullptr || variant == nullptr ||
        g575FindVariant(cache, key) != nullptr)
    {
        return false;
    }
    return cache->variants->Insert(key, variant);
}

extern "C" void glrRetainVendCtxPipeProg(GLDContextRec*, ShaderInfoCacheRec* cache)
{
    if (cache != nullptr)
    {
        ++cache->refCount;
    }
}

extern "C" void glrReleaseVendCtxPipeProg(GLDContextRec* ctx, ShaderInfoCacheRec* cache)
{
    // A release without a reference would wrap the count and never destroy the cache.
    if (cache == nullptr || cache->refCount == 0)
    {
        return;
    }
    if (--cache->refCount == 0)
    {
        destroyShaderCache(ctx, cache);
    }
}

namespace
{
void Unlink(GLDPipelineProgramRec* program, GLDCachedProgramRec* entry)
{
    if (entry->previous != nullptr)
    {
        entry->previous->next = entry->next;
    }
    else
    {
        program->cacheHead = entry->next;
    }
    if (entry->next != nullptr)
    {
        entry->next->previous = entry->previous;
    }
    else
    {
        program->cacheTail = entry->previous;
    }
    entry->next = nullptr;
    entry->previous = nullptr;
}

void LinkAtHead(GLDPipelineProgramRec* program, GLDCachedProgramRec* entry)
{
    entry->previous = nullptr;
    entry->next = program->cacheHead;
    if (program->cacheHead != nullptr)
    {
        program->cacheHead->previous = entry;
    }
    else
    {
        program->cacheTail = entry;
    }
    program->cacheHead = entry;
}
} // namespace

GLDCachedProgramRec* glrGetCachedProgram(GLDContextRec* ctx, GLDPipelineProgramRec* program)
{
    if (program == nullptr)
    {
        return nullptr;
    }
    for (GLDCachedProgramRec* entry = program->cacheHead; entry != nullptr; entry = entry->next)
    {
        if (entry->context == ctx)
        {
            if (entry != program->cacheHead)
            {
                Unlink(program, entry);
                LinkAtHead(program, entry);
            }
            return entry;
        }
    }
    GLDCachedProgramRec* entry = static_cast<GLDCachedProgramRec*>(
        gfxAllocMem(sizeof(GLDCachedProgramRec), __FILE__, __LINE__));
    if (entry == nullptr)
    {
        return nullptr;
    }
    std::memset(entry, 0, sizeof(*entry));
    entry->context = ctx;
    LinkAtHead(program, entry);
    ++program->cacheCount;
    if (program->cacheCount > kG575MaxCachedContexts)
    {
        glrDeleteCachedProgram(program, program->cacheTail);
    }
    return entry;
}

void glrDeleteCachedProgram(GLDPipelineProgramRec* program, GLDCachedProgramRec* entry)
{
    if (program == nullptr || entry == nullptr)
    {
        return;
    }
    Unlink(program, entry);
    --program->cacheCount;
    if (entry->cache != nullptr)
    {
        glrReleaseVendCtxPipeProg(entry->context, entry->cache);
    }
    gfxFreeMem(entry, __FILE__, __LINE__);
}

namespace
{
// The bits both stages share: clip planes (none while the fallback word's bits 0-23 say the
// stage falls back), the point-group bits and the texture-clamp mask.
uint64_t CommonKey(const G575VariantKeyState& s)
{
    uint64_t key = 0;
    if ((s.fallback & 0x00FFFFFFu) == 0)
    {
        key |= s.clipPlaneEnables & 0x3Fu;
    }
    if (s.groupKind2)
    {
        key |= uint64_t(1) << 9;
        if (s.programPointSize)
        {
            key |= uint64_t(1) << 10;
        }
    }
    key |= uint64_t(s.textureClampMask & 0xFFFFu) << 11;
    return key;
}
} // namespace

uint64_t g575VertexVariantKey(const G575VariantKeyState& s)
{
    uint64_t key = CommonKey(s);
    key |= s.colorClamp[0] ? uint64_t(1) << 7 : 0;
    key |= s.colorClamp[1] ? uint64_t(1) << 8 : 0;
    return key;
}

uint64_t g575FragmentVariantKey(const G575VariantKeyState& s)
{
    uint64_t key = CommonKey(s);
    key |= s.framebufferObject ? uint64_t(1) << 6 : 0;
    key |= uint64_t(s.drawBufferMask & 0x1FFu) << 32;
    if (s.pointSprite)
    {
        key |= uint64_t(s.coordinateReplace) << 41;
    }
    return key;
}
