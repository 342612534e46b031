// g575_bufferobject.cpp: buffer records, memory plug-ins and the kernel objects behind them.
#include "Common/GLRenderer/Tovik/Gen575/buffer/g575_bufferobject.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_cacheflush.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_kernelobject.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "tSTD/Alloc.h"

namespace
{
// Bit 7 of the group's device configuration word 0: the device reads process memory past the
// processor caches, so data the CPU wrote must be written back before the GPU reads it.
constexpr uint32_t kConfigFlushCaches = 0x80;

// The acquire load keeps later reads of the object from moving ahead of it. Callers compare the
// whole word with a single hold, so equality means that one use is all the word records.
uint32_t LoadUse(const sIOClientShared* object)
{
    return __atomic_load_n(&object->useWord, __ATOMIC_ACQUIRE);
}

// Flushes the context when anything but the plug-in's own use is on the object.
void FlushWhenShared(GLDContextRec* ctx, const GLDMemoryPluginRec* plugin)
{
    // Any value other than exactly one hold triggers the flush. For example, a handle written by
    // g575WriteKernelHandle adds a second hold, which makes the word 0x20000. A missing context,
    // plug-in or object means there is nothing to flush.
    if (ctx != nullptr && plugin != nullptr && plugin->object != nullptr &&
        LoadUse(plugin->object) != kGfxObjectHold)
    {
        gldFlush(ctx);
    }
}

// An out-of-line object that changes hands starts with no level staged or newer on the GPU.
void ForgetLevels(sIOClientShared* object)
{
    // This covers the level-0 words that Staged and NewerOnGpu test, so gldPageoffBuffer will wait
    // on such an object instead of asking for a page-off.
    std::memset(object->stagedLevels, 0, 4);
    std::memset(object->gpuLevels, 0, 8);
}

// Bit 0 of the 16-bit words at bytes 28 and 40 of the header: the CPU-side copy is current,
// and the GPU holds newer contents.
bool Staged(const sIOClientShared* object)
{
    return (__atomic_load_n(&object->stagedLevels[0], __ATOMIC_ACQUIRE) & 1u) != 0;
}
bool NewerOnGpu(const sIOClientShared* object)
{
    return (__atomic_load_n(&object->gpuLevels[0], __ATOMIC_ACQUIRE) & 1u) != 0;
}

// Share-group method 4 with the timestamp when the GPU has not passed it.
void WaitUnlessPassed(GLDSharedRec* shared, uint32_t timestamp)
{
    if (glrCheckTimeStampShared(shared, timestamp) == 0)
    {
        // Going through int32_t sign-extends the timestamp: 5 stays 5, but 0x80000000 is passed as
        // 0xFFFFFFFF80000000.
        const uint64_t scalar =
            static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(timestamp)));
        gfxKernelCallMethod(shared->connection, kGfxShareMethodWaitObject, &scalar, 1, nullptr, 0,
                            nullptr, nullptr, nullptr, nullptr);
    }
}

// The buffer's plug-in, made when it has none; null when it cannot be allocated. `old`
// receives the kernel object the plug-in had, which the caller lets go of.
GLDMemoryPluginRec* PluginFor(GLDBufferRec* buffer, sIOClientShared*& old)
{
    // Cleared first, so that a failed allocation and a brand-new plug-in both leave the caller
    // with no old object to drop.
    old = nullptr;
    if (buffer->plugin == nullptr)
    {
        buffer->plugin = static_cast<GLDMemoryPluginRec*>(
            gfxAllocMem(sizeof(GLDMemoryPluginRec), __FILE__, __LINE__));
        if (buffer->plugin == nullptr)
        {
            return nullptr;
        }
    }
    else
    {
        // From here the caller's pointer is the last record of the old object's use. It must reach
        // AttachObject, which drops that use.
        old = buffer->plugin->object;
    }
    // Emptied before the kernel is asked for a replacement, so a refused request leaves a plug-in
    // without an object instead of one pointing at an object whose use is gone. A fresh allocation
    // gets its first values here too.
    buffer->plugin->object = nullptr;
    buffer->plugin->value = 0;
    return buffer->plugin;
}

// Sends the buffer's description (method 5) and makes the new object the plug-in's; the old
// object loses the plug-in's use whatever the kernel answered. 1 or 0.
int AttachObject(GLDSharedRec* shared, GLDBufferRec* buffer, GLDMemoryPluginRec* plugin,
                 sIOClientShared* old, bool keepValue)
{
    sIOClientShared* created = nullptr;
    void* mapped = nullptr;
    const int ok = g575CreateKernelObject(shared, buffer->description, &created, &mapped);
    if (ok != 0)
    {
        plugin->object = created;
        __atomic_store_n(&created->driverStatus, static_cast<uint8_t>(1), __ATOMIC_RELEASE);
        // The out-of-line caller passes true and keeps the mapped address; the AGP caller passes
        // false and records 0.
        plugin->value = keepValue ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(mapped)) : 0;
    }
    // Placed outside the success branch because PluginFor has already detached the old object, so
    // no later call could find it to drop the use. `old` is null when the plug-in was new or
    // empty.
    g575DropKernelObjectHold(shared, old);
    return ok;
}

// Writes by byte offset from the start of the description, with memcpy so that alignment and
// aliasing do not matter. The offset is not checked; the furthest write in use is the eight bytes
// at 56, ending at 64.
void Put32(GfxKernelObjectDescription& description, size_t offset, uint32_t value)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&description) + offset, &value, sizeof(value));
}
void Put64(GfxKernelObjectDescription& description, size_t offset, uint64_t value)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&description) + offset, &value, sizeof(value));
}
// Both object kinds are described as one face and one level at one byte per pixel, so the callers'
// widths and pitches count bytes. The description is reused from call to call: a field that
// neither this function nor the caller sets keeps its earlier value.
void PutCommon(GfxKernelObjectDescription& description, uint32_t kind)
{
    description.kind = kind;
    description.faces = 1;
    description.levels = 1;
    description.firstLevel = 0;
    description.bytesPerPixel = 1;
    description.height = 1;
    description.depth = 1;
}
uint64_t AddressOf(const void* address)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address));
}
} // namespace

// No kernel object is made here; the zeroed record simply starts without a plug-in. The flags
// pointer is kept, not the word behind it, so the host's word must stay valid as long as the
// buffer is used.
extern "C" int32_t gldCreateBuffer(GLDSharedRec*, GLDBufferRec** out, uint64_t hostObject,
                                   uint32_t* hostFlags)
{
    if (out == nullptr)
    {
        return kGLDErrorNoMemory;
    }
    GLDBufferRec* buffer =
        static_cast<GLDBufferRec*>(gfxAllocMem(sizeof(GLDBufferRec), __FILE__, __LINE__));
    *out = buffer;
    if (buffer == nullptr)
    {
        return kGLDErrorNoMemory;
    }
    std::memset(buffer, 0, sizeof(*buffer));
    buffer->hostObject = hostObject;
    buffer->hostFlags = hostFlags;
    return 0;
}

extern "C" int32_t gldDestroyBuffer(GLDSharedRec* shared, GLDBufferRec* buffer)
{
    if (buffer != nullptr)
    {
        // The plug-in has to go first, because the record about to be freed holds the pointer to
        // it.
        gldReclaimBuffer(shared, buffer);
        gfxFreeMem(buffer, __FILE__, __LINE__);
    }
    return 0;
}

extern "C" void gldReclaimBuffer(GLDSharedRec* shared, GLDBufferRec* buffer)
{
    if (buffer != nullptr && buffer->plugin != nullptr)
    {
        gldDestroyMemoryPlugin(shared, buffer->plugin);
        // Clearing the pointer makes a second reclaim do nothing and lets PluginFor allocate a new
        // plug-in later.
        buffer->plugin = nullptr;
    }
}

extern "C" void gldUnbindBuffer(GLDContextRec* ctx, GLDBufferRec* buffer)
{
    if (buffer != nullptr)
    {
        FlushWhenShared(ctx, buffer->plugin);
    }
}

extern "C" void gldFlushMemoryPlugin(GLDContextRec* ctx, GLDMemoryPluginRec* plugin)
{
    FlushWhenShared(ctx, plugin);
}

extern "C" int32_t gldFlushBuffer(GLDSharedRec* shared, GLDBufferRec* buffer, void* data,
                                  uint32_t length)
{
    // The no-flush bit returns before the dirty bit is touched: a flags word of 3 stays 3, while 2
    // becomes 0.
    if (buffer == nullptr || buffer->hostFlags == nullptr ||
        (*buffer->hostFlags & kGLDBufferNoFlush) != 0)
    {
        return 0;
    }
    // The write-back is skipped without data or without the configuration bit, yet the dirty bit
    // is still cleared below.
    if (data != nullptr && shared != nullptr &&
        (shared->chipConfiguration & kConfigFlushCaches) != 0)
    {
        glrFlushMemory(nullptr, data, length);
    }
    *buffer->hostFlags &= ~kGLDBufferDirty;
    return 0;
}

extern "C" void gldGetMemoryPlugin(GLDSharedRec*, GLDBufferRec* buffer, GLDMemoryPluginRec** out)
{
    if (out == nullptr)
    {
        return;
    }
    *out = buffer == nullptr ? nullptr : buffer->plugin;
    if (buffer == nullptr || buffer->plugin == nullptr)
    {
        return;
    }
    // Ownership passes to the caller. If the pointer stayed, gldReclaimBuffer would later destroy
    // a plug-in that may already belong to another buffer.
    buffer->plugin = nullptr;
    sIOClientShared* object = (*out)->object;
    // The level marks are reset only when the plug-in's use is the sole one; an object with other
    // users keeps its marks.
    if (object != nullptr && object->kind == kGfxObjectOutOfLine &&
        LoadUse(object) == kGfxObjectHold)
    {
        ForgetLevels(object);
    }
}

extern "C" void gldSetMemoryPlugin(GLDSharedRec*, GLDBufferRec* buffer, GLDMemoryPluginRec* plugin)
{
    if (buffer == nullptr)
    {
        return;
    }
    // A plug-in the buffer already has is overwritten, not destroyed, so take it out with
    // gldGetMemoryPlugin first. Null is accepted and leaves the buffer with none.
    buffer->plugin = plugin;
    sIOClientShared* object = plugin == nullptr ? nullptr : plugin->object;
    if (object != nullptr)
    {
        __atomic_store_n(&object->driverStatus, static_cast<uint8_t>(1), __ATOMIC_RELEASE);
        // Unlike gldGetMemoryPlugin, this resets the marks without looking at the use word.
        if (object->kind == kGfxObjectOutOfLine)
        {
            ForgetLevels(object);
        }
    }
    // With the bit cleared, the next gldFlushBuffer does its work again. This happens for a null
    // plug-in as well.
    if (buffer->hostFlags != nullptr)
    {
        *buffer->hostFlags &= ~kGLDBufferNoFlush;
    }
}

extern "C" uint32_t gldTestMemoryPlugin(GLDSharedRec* shared, GLDMemoryPluginRec* plugin)
{
    if (plugin == nullptr || plugin->object == nullptr)
    {
        return 1;
    }
    return glrCheckSharedObject(shared, plugin->object);
}

extern "C" void gldDestroyMemoryPlugin(GLDSharedRec* shared, GLDMemoryPluginRec* plugin)
{
    if (plugin == nullptr)
    {
        return;
    }
    if (plugin->object != nullptr)
    {
        // One lock spans the wait and the drop, so no other holder of the lock can act on the
        // object between them. The result is handed to the unlock because the lock may be off.
        const bool locked = g575LockShared(shared);
        glrWaitSharedObject(shared, plugin->object);
        g575DropKernelObjectHold(shared, plugin->object);
        g575UnlockShared(shared, locked);
    }
    gfxFreeMem(plugin, __FILE__, __LINE__);
}

extern "C" void gldPageoffBuffer(GLDSharedRec* shared, uint64_t, GLDBufferRec* buffer)
{
    sIOClientShared* object = g575BufferObject(buffer);
    if (shared == nullptr || object == nullptr)
    {
        return;
    }
    const bool locked = g575LockShared(shared);
    // Both marks are sampled once, under the lock, and a page-off is due only when the GPU copy is
    // newer and the CPU-side copy is not current. GPU bit 1 with staged bit 0 gives true; GPU bit
    // 1 with staged bit 1 gives false.
    const bool pageOff = NewerOnGpu(object) && !Staged(object);
    if (object->kind == kGfxObjectOutOfLine)
    {
        if (pageOff)
        {
            // Its contents come back to the buffer's memory: nothing left to wait for.
            GfxPageOffRequest request;
            // Zeroed as a whole so that the fields not set here reach the kernel as zero.
            std::memset(&request, 0, sizeof(request));
            request.object = object->id;
            gfxKernelCallMethod(shared->connection, kGfxShareMethodPageOff, nullptr, 0, &request,
                                sizeof(request), nullptr, nullptr, nullptr, nullptr);
        }
        else
        {
            WaitUnlessPassed(shared, __atomic_load_n(&object->stagingTimestamp, __ATOMIC_ACQUIRE));
        }
    }
    else if (object->kind == kGfxObjectClientMemory)
    {
        if (pageOff)
        {
            // This kind lies over process memory, so no page-off request is sent; level 0 is
            // marked current and the wait below follows in either case. The atomic OR preserves
            // the word's other bits, and a repeated call finds the level staged.
            __atomic_or_fetch(&object->stagedLevels[0], static_cast<uint16_t>(1), __ATOMIC_SEQ_CST);
        }
        WaitUnlessPassed(shared, __atomic_load_n(&object->useTimestamp, __ATOMIC_ACQUIRE));
    }
    g575UnlockShared(shared, locked);
}

extern "C" int32_t gldBufferSubData(void)
{
    return 0;
}
extern "C" int32_t gldLoadBuffer(void)
{
    return 0;
}
extern "C" int32_t gldLoadHostBuffer(void)
{
    return 0;
}
extern "C" int32_t gldSyncBufferObject(void)
{
    return 0;
}
extern "C" int32_t gldModifyVertexArray(void)
{
    return 0;
}
extern "C" int32_t gldFlushVertexArray(void)
{
    return 0;
}
extern "C" void gldReclaimVertexArray(void) {}
extern "C" void gldUnbindVertexArray(void) {}
extern "C" int32_t glrLoadSysUniformBufferObjects(void)
{
    return 0;
}

extern "C" int glrGetKernelVertexObjectAGPRef(GLDSharedRec* shared, GLDBufferRec* buffer,
                                              const void* address, const void* address2,
                                              uint32_t size)
{
    if (buffer == nullptr)
    {
        return 0;
    }
    sIOClientShared* old = nullptr;
    GLDMemoryPluginRec* plugin = PluginFor(buffer, old);
    if (plugin == nullptr)
    {
        return 0;
    }
    GfxKernelObjectDescription& d = buffer->description;
    PutCommon(d, kGfxObjectClientMemory);
    // With one byte per pixel and a height of 1, a 4096-byte buffer is described as a single row:
    // width, client pitch and word40 are all 4096.
    d.width = size;
    d.pitch = 0;
    d.clientPitch = size;
    d.word40 = size; // bytes 44-47 keep what they held
    Put64(d, 48, AddressOf(address));
    Put64(d, 56, AddressOf(address2));
    return AttachObject(shared, buffer, plugin, old, false);
}

extern "C" int glrGetKernelVertexObjectOutOfLine(GLDSharedRec* shared, GLDBufferRec* buffer,
                                                 uint32_t a, uint32_t width, uint64_t address,
                                                 uint32_t height)
{
    if (buffer == nullptr)
    {
        return 0;
    }
    sIOClientShared* old = nullptr;
    GLDMemoryPluginRec* plugin = PluginFor(buffer, old);
    if (plugin == nullptr)
    {
        return 0;
    }
    GfxKernelObjectDescription& d = buffer->description;
    PutCommon(d, kGfxObjectOutOfLine);
    // The smaller dimension becomes the described width: width 256 and height 64 give d.width 64,
    // d.pitch 256 and d.clientPitch 64.
    d.width = width < height ? width : height;
    d.pitch = width;
    d.clientPitch = height;
    d.word40 = a;
    d.word44 = width;
    // Only bytes 48 to 51 are written; 52 to 55 keep what an earlier description left there.
    Put32(d, 48, height);
    Put64(d, 56, address);
    return AttachObject(shared, buffer, plugin, old, true);
}
