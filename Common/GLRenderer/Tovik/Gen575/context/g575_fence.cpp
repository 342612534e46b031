// g575_fence.cpp: fences in the fence page, and the object entries.
#include "Common/GLRenderer/Tovik/Gen575/context/g575_fence.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/buffer/g575_bufferobject.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_commandbuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_kernelobject.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_objectsync.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "GHAL3D/CPublicCommandTransport.h"
#include "Platform/Kernel/KernelConnection.h"
#include "tSTD/Alloc.h"

namespace
{
constexpr uint64_t kSlotBytes = 8;
constexpr uint32_t kSlotsPerWord = 32;
constexpr uint32_t kFenceCommandBytes = 32;
constexpr uint32_t kFullWord = 0xFFFFFFFFu;

// Bitmap words that cover the page's slots, and the bitmap's allocation (twice their bytes).
uint64_t BitmapWords(uint64_t pageSize)
{
    return pageSize / kSlotBytes / kSlotsPerWord;
}
uint64_t BitmapBytes(uint64_t pageSize)
{
    return BitmapWords(pageSize) * 4 * 2;
}

uint32_t BitmapWord(const GLDContextRec* ctx, uint64_t index)
{
    uint32_t word = 0;
    std::memcpy(&word, ctx->fenceSlots + index * 4, 4);
    return word;
}
void SetBitmapWord(GLDContextRec* ctx, uint64_t index, uint32_t word)
{
    std::memcpy(ctx->fenceSlots + index * 4, &word, 4);
}

// Words 0 and 1 of a slot; the kernel writes both.
uint32_t* SlotWords(const GLDContextRec* ctx, uint32_t slot)
{
    return reinterpret_cast<uint32_t*>(ctx->fencePage + uint64_t{slot} * kSlotBytes);
}
uint32_t LoadWord(const uint32_t* word)
{
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}
void StoreWord(uint32_t* word, uint32_t value)
{
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

// The first free slot and its bitmap word, or false when every slot is taken.
bool FindFreeSlot(const GLDContextRec* ctx, uint64_t& index, uint32_t& bit)
{
    const uint64_t words = BitmapWords(ctx->fencePageSize);
    for (index = 0; index < words; ++index)
    {
        const uint32_t word = BitmapWord(ctx, index);
        if (word != kFullWord)
        {
            bit = static_cast<uint32_t>(__builtin_ctz(~word));
            return true;
        }
    }
    return false;
}

// Maps the fence page again, which the kernel answers with a page of twice the size carrying
// the old slots, and grows the bitmap to match. False when the mapping fails, the page did not
// grow (searching again would find nothing), or the larger bitmap cannot be allocated; the
// context keeps a page and bitmap that agree either way.
bool GrowFencePage(GLDContextRec* ctx)
{
    uint64_t address = 0;
    uint64_t size = 0;
    if (gfxKernelMapMemory(ctx->connection, kGfxContextMemoryFencePage, &address, &size) !=
        kGfxKernelSuccess)
    {
        return false;
    }
    // The old page may be gone: the new one holds its slots at the same offsets.
    ctx->fencePage = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
    if (size <= ctx->fencePageSize)
    {
        return false;
    }
    const uint64_t oldBytes = BitmapBytes(ctx->fencePageSize);
    const uint64_t newBytes = BitmapBytes(size);
    uint8_t* grown = static_cast<uint8_t*>(gfxAllocMem(newBytes, __FILE__, __LINE__));
    if (grown == nullptr)
    {
        return false;
    }
    std::memcpy(grown, ctx->fenceSlots, oldBytes);
    std::memset(grown + oldBytes, 0, newBytes - oldBytes);
    gfxFreeMem(ctx->fenceSlots, __FILE__, __LINE__);
    ctx->fenceSlots = grown;
    ctx->fencePageSize = size;
    return true;
}

GLDFenceRec* AsFence(void* object)
{
    return static_cast<GLDFenceRec*>(object);
}
// The kernel object of a texture or buffer object; null for other kinds and objects without
// storage.
const sIOClientShared* KernelObjectOf(uint32_t kind, void* object)
{
    if (object == nullptr)
    {
        return nullptr;
    }
    return kind == kGLDObjectTexture ? static_cast<GLDTextureRec*>(object)->kernelObject
                                     : g575BufferObject(static_cast<GLDBufferRec*>(object));
}

uint32_t TestFence(GLDContextRec* ctx, GLDFenceRec* fence)
{
    if (fence->done != 0)
    {
        return 1;
    }
    uint32_t* words = SlotWords(ctx, fence->slot);
    if (LoadWord(&words[1]) != 0)
    {
        gldFlush(ctx);
    }
    fence->done = static_cast<uint8_t>(glrCheckTimeStamp(ctx, LoadWord(&words[0])));
    return fence->done;
}
} // namespace

extern "C" int32_t gldCreateFence(GLDContextRec* ctx, GLDFenceRec** out)
{
    *out = nullptr;
    GLDFenceRec* fence =
        static_cast<GLDFenceRec*>(gfxAllocMem(sizeof(GLDFenceRec), __FILE__, __LINE__));
    if (fence == nullptr)
    {
        return kGLDErrorNoMemory;
    }
    uint64_t index = 0;
    uint32_t bit = 0;
    while (!FindFreeSlot(ctx, index, bit))
    {
        if (!GrowFencePage(ctx))
        {
            gfxFreeMem(fence, __FILE__, __LINE__);
            return kGLDErrorNoMemory;
        }
    }
    SetBitmapWord(ctx, index, BitmapWord(ctx, index) | (1u << bit));
    fence->slot = static_cast<uint32_t>(index * kSlotsPerWord + bit);
    fence->done = 1;
    // A timestamp already passed, so that the slot of a fence never set reads as passed.
    uint32_t* words = SlotWords(ctx, fence->slot);
    StoreWord(&words[0], g575CompletedTimestamp(ctx->shared));
    StoreWord(&words[1], 0);
    *out = fence;
    return 0;
}

extern "C" int32_t gldDestroyFence(GLDContextRec* ctx, GLDFenceRec* fence)
{
    if (fence == nullptr)
    {
        return 0;
    }
    const uint64_t index = fence->slot / kSlotsPerWord;
    SetBitmapWord(ctx, index, BitmapWord(ctx, index) & ~(1u << (fence->slot % kSlotsPerWord)));
    gfxFreeMem(fence, __FILE__, __LINE__);
    return 0;
}

extern "C" void glrSetFence(GLDContextRec* ctx, GLDFenceRec* fence)
{
    fence->done = 0;
    uint32_t* words = SlotWords(ctx, fence->slot);
    StoreWord(&words[1], 1);
    uint64_t start = 0;
    uint64_t end = 0;
    if (g575GetCommandBufferSpaceInByte(ctx, kFenceCommandBytes, false, &start, &end) == 0)
    {
        // No command buffer takes the fence: nothing is pending, and the slot keeps the
        // timestamp it had.
        StoreWord(&words[1], 0);
        return;
    }
    unsigned char* p = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(start));
    std::memset(p, 0, kFenceCommandBytes);
    g575LinkToken(ctx, p + 8, kGfxTokenFence);
    std::memcpy(p + 12, &fence->slot, 4);
    g575CommandTransport(ctx)->PutSpace(
        static_cast<unsigned int>(end - (start + kFenceCommandBytes)));
}

extern "C" uint32_t gldTestObject(GLDContextRec* ctx, uint32_t kind, void* object)
{
    switch (kind)
    {
    case kGLDObjectFence:
        return TestFence(ctx, AsFence(object));
    case kGLDObjectTexture:
    case kGLDObjectBuffer:
    {
        const sIOClientShared* kernelObject = KernelObjectOf(kind, object);
        return kernelObject == nullptr ? 1 : glrTestSysObject(ctx, kernelObject);
    }
    default:
        return 0;
    }
}

extern "C" int32_t gldFinishObject(GLDContextRec* ctx, uint32_t kind, void* object)
{
    switch (kind)
    {
    case kGLDObjectFence:
    {
        GLDFenceRec* fence = AsFence(object);
        if (TestFence(ctx, fence) == 0)
        {
            g575WaitTimestamp(ctx, LoadWord(&SlotWords(ctx, fence->slot)[0]));
            fence->done = 1;
        }
        return 0;
    }
    case kGLDObjectTexture:
    case kGLDObjectBuffer:
    {
        const sIOClientShared* kernelObject = KernelObjectOf(kind, object);
        if (kernelObject != nullptr)
        {
            glrFinishSysObject(ctx, kernelObject);
        }
        return 0;
    }
    default:
        return kGLDErrorUnsupported;
    }
}

extern "C" int32_t gldWaitObject(GLDSharedRec* shared, uint32_t kind, void* object)
{
    if (kind != kGLDObjectTexture && kind != kGLDObjectBuffer)
    {
        return kGLDErrorUnsupported;
    }
    const sIOClientShared* kernelObject = KernelObjectOf(kind, object);
    if (kernelObject != nullptr)
    {
        glrWaitSharedObject(shared, kernelObject);
    }
    return 0;
}
