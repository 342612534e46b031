// g575_purge.cpp: purge, unpurge and release tokens, and the purgeability entries.
#include "Common/GLRenderer/Tovik/Gen575/context/g575_purge.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/buffer/g575_bufferobject.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_commandbuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_fence.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_kernelobject.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_objectsync.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texturebacking.h"
#include "GHAL3D/CPublicCommandTransport.h"
#include "Platform/Kernel/PatchTokens.h"
#include "tSTD/Alloc.h"

namespace
{
// These three values are the second payload word of a purge token. glrPurgeSysTexture picks one
// from the object's kind and the caller's flag.
constexpr uint32_t kPurgeModeStandard = 17;
constexpr uint32_t kPurgeModeClientMemory = 16;
constexpr uint32_t kPurgeModeOutOfLine = 1;
// Any of these bits means that texture contents still have to be loaded. gldObjectPurgeable then
// refuses to purge, and gldObjectUnpurgeable asks the host for a reload without writing a token.
constexpr uint8_t kDirtyLoad =
    kG575TextureDirtyStorage | kG575TextureDirtyAllLevels | kG575TextureDirtySomeLevels;

// Writes a token and its payload words into the patch-token chain; false (nothing written)
// when the command buffer has no room.
bool WriteToken(GLDContextRec* ctx, uint8_t type, const uint32_t* words, uint32_t count)
{
    uint64_t start = 0;
    uint64_t end = 0;
    // The size is one header word plus the payload, so a token with two payload words asks for 4 +
    // 4 * 2 = 12 bytes.
    if (g575GetCommandBufferSpaceInByte(ctx, 4 + 4 * count, false, &start, &end) == 0)
    {
        return false;
    }
    unsigned char* p = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(start));
    p = g575LinkToken(ctx, p, type);
    std::memcpy(p, words, 4 * count);
    p += 4 * count;
    // The reserved range may be longer than the token, so the bytes from p to end go back to the
    // transport.
    g575CommandTransport(ctx)->PutSpace(
        static_cast<unsigned int>(end - static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))));
    return true;
}

// Hands the driver's hold on the object to the kernel with a release token; when no token can
// be written the hold is dropped here instead. The holder's pointer is cleared either way.
void ReleaseObject(GLDContextRec* ctx, sIOClientShared*& object)
{
    // The id is copied out first because the token names the object by id, and the pointer is gone
    // once the hold has been handed over.
    const uint32_t words[2] = {object->id, 0};
    if (WriteToken(ctx, kGfxTokenReleaseTexture, words, 2))
    {
        // The kernel now owns the hold and drops it when it processes the token. Only the pointer
        // is cleared, since dropping the hold here as well would count it twice.
        object = nullptr;
        return;
    }
    g575DropKernelObjectHold(ctx->shared, object);
}

// A token naming the object, with the use it carries: false when none could be written.
bool WriteCountedToken(GLDContextRec* ctx, sIOClientShared* object, uint8_t type,
                       const uint32_t* words, uint32_t count)
{
    // The use is taken before the token can reach the kernel, which drops it.
    g575AtomicAdd32(&object->useWord, static_cast<int32_t>(kGfxObjectHold));
    if (WriteToken(ctx, type, words, count))
    {
        return true;
    }
    // No token went out, so the kernel will never drop this use. Left in place, it would keep the
    // use word above the driver's hold and make the object look busy for good.
    g575AtomicAdd32(&object->useWord, -static_cast<int32_t>(kGfxObjectHold));
    return false;
}

// List links are stored as 64-bit integers and turned back into pointers here.
G575OrphanNode* Node(uint64_t address)
{
    return reinterpret_cast<G575OrphanNode*>(static_cast<uintptr_t>(address));
}

// Releases the texture's storage for good: its units in this context, its object and every
// orphaned one.
uint32_t ReleaseTexture(GLDContextRec* ctx, GLDTextureRec* texture)
{
    // Units are searched only when the use word exceeds the driver's own hold. At exactly that
    // hold nothing else uses the object and the loop is skipped.
    if (__atomic_load_n(&texture->kernelObject->useWord, __ATOMIC_ACQUIRE) > kGfxObjectHold)
    {
        GLDTextureRec** slots = ctx->hw.dispatch.unitTextures;
        for (uint32_t unit = 0; unit < kG575TextureUnits; ++unit)
        {
            if (slots[unit] == texture)
            {
                glrReleaseCurrentTexture(ctx, unit);
                slots[unit] = nullptr;
            }
        }
    }
    // The pointer is passed by reference, so texture->kernelObject is null from here on, whether
    // or not a token could be written.
    ReleaseObject(ctx, texture->kernelObject);
    texture->mappedHeader = 0;
    // The loop below reads through orphanHead at once, so a list that was never set up must first
    // get its end node.
    if (texture->orphanHead == 0)
    {
        g575InitOrphanList(texture);
    }
    // The list ends in a node whose next is 0. That node carries no object to release and stays in
    // place, so the list is empty but still usable afterwards.
    for (G575OrphanNode* node = Node(texture->orphanHead); node->next != 0;
         node = Node(texture->orphanHead))
    {
        // The node is unlinked before it is freed. The successor's link holds the address of the
        // word that points to it, which is now orphanHead itself.
        texture->orphanHead = node->next;
        Node(node->next)->link =
            static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&texture->orphanHead));
        ReleaseObject(ctx, node->object);
        gfxFreeMem(node, __FILE__, __LINE__);
    }
    // The bits are assigned, not added, so earlier dirty state is replaced. A later
    // gldObjectPurgeable then answers retained, and gldObjectUnpurgeable answers undefined with a
    // reload.
    texture->dirty = kG575TextureDirtyStorage | kG575TextureDirtyAllLevels;
    return kG575PurgeReleased;
}

uint8_t PurgeStatus(const sIOClientShared* object)
{
    return __atomic_load_n(&object->purgeStatus, __ATOMIC_ACQUIRE);
}
// Null is accepted because a texture released for good is dirty and has no kernel object when
// gldObjectUnpurgeable gets here.
void ClearPurgeStatus(sIOClientShared* object)
{
    if (object != nullptr)
    {
        __atomic_store_n(&object->purgeStatus, static_cast<uint8_t>(0), __ATOMIC_RELEASE);
    }
}

// The first word of the host's buffer record (0 without one).
uint32_t HostFirstWord(const GLDBufferRec* buffer)
{
    const uint32_t* record =
        reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(buffer->hostObject));
    return record == nullptr ? 0 : *record;
}
uint32_t HostFlags(const GLDBufferRec* buffer)
{
    return buffer->hostFlags == nullptr ? 0 : *buffer->hostFlags;
}
// Either bit keeps a buffer away from the purge hooks: gldObjectPurgeable answers from the host's
// record, and gldObjectUnpurgeable clears the status and asks for a reload.
constexpr uint32_t kBufferHostStorage = kGLDBufferNoFlush | 0x4;
} // namespace

extern "C" uint32_t glrPurgeSysBufferObject(void)
{
    return kG575PurgeRetained;
}

extern "C" uint32_t glrUnpurgeSysBufferObject(void)
{
    return kG575PurgeRetained;
}

extern "C" uint32_t glrPurgeSysTexture(GLDContextRec* ctx, GLDTextureRec* texture, uint32_t option,
                                       uint32_t flag)
{
    if (ctx == nullptr || texture == nullptr || texture->kernelObject == nullptr)
    {
        return kG575PurgeRetained;
    }
    // Release is tested before the kind, so it applies to objects of every kind, while the
    // volatile path below takes just three.
    if (option == kG575PurgeReleased)
    {
        return ReleaseTexture(ctx, texture);
    }
    sIOClientShared* object = texture->kernelObject;
    uint32_t mode = 0;
    // The flag matters for two kinds. An out-of-line object gets mode 1 with it and 17 without,
    // and client memory is purged, with mode 16, only when it is 0.
    switch (object->kind)
    {
    case kGfxObjectStandard:
        mode = kPurgeModeStandard;
        break;
    case kGfxObjectOutOfLine:
        mode = flag != 0 ? kPurgeModeOutOfLine : kPurgeModeStandard;
        break;
    case kGfxObjectClientMemory:
        if (flag != 0)
        {
            return kG575PurgeRetained;
        }
        mode = kPurgeModeClientMemory;
        break;
    default:
        return kG575PurgeRetained;
    }
    const uint32_t words[2] = {object->id, mode};
    // Without room for the token the kernel never hears of the purge, so the storage is reported
    // as retained.
    return WriteCountedToken(ctx, object, kGfxTokenPurgeTexture, words, 2) ? kG575PurgeVolatile
                                                                           : kG575PurgeRetained;
}

extern "C" uint32_t glrUnpurgeSysTexture(GLDContextRec* ctx, GLDTextureRec* texture,
                                         uint32_t option)
{
    if (ctx == nullptr || texture == nullptr || texture->kernelObject == nullptr)
    {
        return kG575PurgeRetained;
    }
    sIOClientShared* object = texture->kernelObject;
    const uint32_t kind = object->kind;
    if (kind != kGfxObjectStandard && kind != kGfxObjectOutOfLine && kind != kGfxObjectClientMemory)
    {
        return kG575PurgeRetained;
    }
    const uint32_t words[1] = {object->id};
    WriteCountedToken(ctx, object, kGfxTokenUnpurgeTexture, words, 1);
    // The caller does not want the old contents, so the answer is undefined without a submit or a
    // look at the status. Standard storage is also marked dirty so that it is loaded again.
    if (option != kG575PurgeRetained)
    {
        if (kind == kGfxObjectStandard)
        {
            texture->dirty |= kG575TextureDirtyStorage | kG575TextureDirtyAllLevels;
        }
        return kG575PurgeUndefined;
    }
    // The kernel applies the tokens when it takes the buffer: only then is the status current.
    GHAL3D::CPublicCommandTransport* transport = g575CommandTransport(ctx);
    if (transport != nullptr && !transport->IsCmdBufEmpty())
    {
        g575SubmitPacketsToken(ctx, 1);
    }
    const uint8_t status = PurgeStatus(object);
    // Discarded standard storage must be rebuilt, hence the dirty bits. If only the undefined bit
    // is set, the answer below is also undefined but the texture is not marked.
    if (kind == kGfxObjectStandard && (status & kGfxPurgeStatusDiscarded) != 0)
    {
        texture->dirty |= kG575TextureDirtyStorage | kG575TextureDirtyAllLevels;
        return kG575PurgeUndefined;
    }
    return (status & (kGfxPurgeStatusUndefined | kGfxPurgeStatusDiscarded)) != 0
               ? kG575PurgeUndefined
               : kG575PurgeRetained;
}

extern "C" uint32_t gldObjectPurgeable(GLDContextRec* ctx, uint32_t kind, void* object,
                                       uint32_t option, uint32_t flag)
{
    if (object == nullptr)
    {
        return kG575PurgeRetained;
    }
    if (kind == kGLDObjectTexture)
    {
        GLDTextureRec* texture = static_cast<GLDTextureRec*>(object);
        // Contents still waiting to be loaded are not purged, whether or not a kernel object
        // exists. A texture with neither pending loads nor an object counts as released already.
        const bool dirty = (texture->dirty & kDirtyLoad) != 0;
        if (texture->kernelObject == nullptr)
        {
            return dirty ? kG575PurgeRetained : kG575PurgeReleased;
        }
        return dirty ? kG575PurgeRetained : glrPurgeSysTexture(ctx, texture, option, flag);
    }
    if (kind == kGLDObjectBuffer)
    {
        const GLDBufferRec* buffer = static_cast<const GLDBufferRec*>(object);
        // A nonzero first word in the host's record makes each answer below retained, except that
        // the last path does not look at it.
        const bool held = HostFirstWord(buffer) != 0;
        if (g575BufferObject(buffer) == nullptr)
        {
            return held ? kG575PurgeRetained : kG575PurgeReleased;
        }
        if ((HostFlags(buffer) & kBufferHostStorage) != 0)
        {
            return held ? kG575PurgeRetained : kG575PurgeUndefined;
        }
        return glrPurgeSysBufferObject();
    }
    return kG575PurgeRetained;
}

extern "C" uint32_t gldObjectUnpurgeable(GLDContextRec* ctx, uint32_t kind, void* object,
                                         uint32_t option, uint32_t* needsReload)
{
    uint32_t reload = 0;
    uint32_t state = kG575PurgeRetained;
    if (object != nullptr && kind == kGLDObjectTexture)
    {
        GLDTextureRec* texture = static_cast<GLDTextureRec*>(object);
        // Dirty is tested before the missing object because a released texture is both. The stale
        // status byte is cleared so that it does not describe contents about to be replaced.
        if ((texture->dirty & kDirtyLoad) != 0)
        {
            ClearPurgeStatus(texture->kernelObject);
            reload = 1;
            state = kG575PurgeUndefined;
        }
        else if (texture->kernelObject == nullptr)
        {
            reload = 1;
            state = kG575PurgeUndefined;
        }
        else
        {
            const bool standard = texture->kernelObject->kind == kGfxObjectStandard;
            state = glrUnpurgeSysTexture(ctx, texture, option);
            // Only standard storage is loaded again by the host. An out-of-line object whose
            // contents were discarded gives undefined with reload 0.
            reload = standard && state != kG575PurgeRetained ? 1 : 0;
        }
    }
    else if (object != nullptr && kind == kGLDObjectBuffer)
    {
        GLDBufferRec* buffer = static_cast<GLDBufferRec*>(object);
        if ((HostFlags(buffer) & kBufferHostStorage) == 0)
        {
            // Buffer objects are never standard storage: nothing to load again.
            state = glrUnpurgeSysBufferObject();
        }
        else
        {
            ClearPurgeStatus(g575BufferObject(buffer));
            reload = 1;
            state = kG575PurgeUndefined;
        }
    }
    if (needsReload != nullptr)
    {
        *needsReload = reload;
    }
    return state;
}

extern "C" int32_t gldFlushObject(GLDContextRec* ctx, uint32_t kind, uint32_t mode, void* object)
{
    const sIOClientShared* kernelObject = nullptr;
    if (kind == kGLDObjectTexture)
    {
        kernelObject =
            object == nullptr ? nullptr : static_cast<GLDTextureRec*>(object)->kernelObject;
    }
    else if (kind == kGLDObjectBuffer)
    {
        kernelObject = g575BufferObject(static_cast<const GLDBufferRec*>(object));
    }
    else
    {
        return kGLDErrorUnsupported;
    }
    // A texture or buffer without a kernel object has nothing to flush and still succeeds. Other
    // kinds have already returned the unsupported error.
    if (kernelObject != nullptr && ctx != nullptr)
    {
        glrFlushSysObject(ctx, kernelObject, mode);
    }
    return 0;
}

extern "C" int32_t gldSyncTexture(void)
{
    return 0;
}
