// g575_bufferobject.h: the driver's record of a host buffer object, GLDBufferRec, and the
// memory plug-in that wraps the kernel object through which the GPU reaches a buffer's memory.
//
// The host keeps a buffer's data itself. When the GPU must read it, the host asks for a kernel
// object over the memory (an AGP reference, kind 6, over process memory, or an out-of-line
// object, kind 9); the object lives in a memory plug-in, which the host may move from one
// buffer to another (gldGetMemoryPlugin, gldSetMemoryPlugin). The plug-in holds one use
// (0x10000) of the object's use word; a replaced or destroyed object is released (share-group
// method 6) when its last use goes. The share-group lock (when on) guards the paging and the
// destruction of kernel objects, which other contexts of the group may be using.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Platform/Kernel/KernelObjects.h"
#include "tSTD/Export.h"

// Bits of the host's flags word of a buffer.
enum : uint32_t
{
    kGLDBufferNoFlush = 0x1, // the driver need not flush this buffer's data
    kGLDBufferDirty = 0x2,   // data written and not yet flushed
};

// A memory plug-in (16 bytes): the kernel object's shared header (null = none) and, for an
// out-of-line object, the 64-bit value of the create reply (its mapped header's address).
struct GLDMemoryPluginRec
{
    sIOClientShared* object;
    uint64_t value;
};
static_assert(sizeof(GLDMemoryPluginRec) == 16, "memory plug-in is 16 bytes");

// The driver's record of a buffer object, allocated zeroed by gldCreateBuffer and owned by the
// host until gldDestroyBuffer.
struct GLDBufferRec
{
    uint64_t hostObject; // stored at creation, not read by the driver
    uint32_t* hostFlags; // the host's flags word of the buffer (kGLDBuffer*)
    GLDMemoryPluginRec* plugin;
    GfxKernelObjectDescription description; // the last description sent for the buffer
    uint32_t tail;
};
static_assert(sizeof(GLDBufferRec) == 104, "buffer record layout");
static_assert(offsetof(GLDBufferRec, hostFlags) == 8, "");
static_assert(offsetof(GLDBufferRec, plugin) == 16, "");
static_assert(offsetof(GLDBufferRec, description) == 24, "");

// A buffer's kernel object; null without a plug-in or object.
inline sIOClientShared* g575BufferObject(const GLDBufferRec* buffer)
{
    return buffer == nullptr || buffer->plugin == nullptr ? nullptr : buffer->plugin->object;
}

extern "C"
{
    // A zeroed record holding the host's two pointers: 0, or 10016 with *out null when it
    // cannot be allocated.
    GFX_EXPORT int32_t gldCreateBuffer(GLDSharedRec* shared, GLDBufferRec** out,
                                       uint64_t hostObject, uint32_t* hostFlags);
    // gldReclaimBuffer, then frees the record; 0.
    GFX_EXPORT int32_t gldDestroyBuffer(GLDSharedRec* shared, GLDBufferRec* buffer);
    // Destroys the buffer's memory plug-in, if any, and forgets it.
    GFX_EXPORT void gldReclaimBuffer(GLDSharedRec* shared, GLDBufferRec* buffer);
    // Flush the context when the buffer's (or plug-in's) kernel object has users besides the
    // plug-in, so that queued GPU work naming it reaches the kernel.
    GFX_EXPORT void gldUnbindBuffer(GLDContextRec* ctx, GLDBufferRec* buffer);
    GFX_EXPORT void gldFlushMemoryPlugin(GLDContextRec* ctx, GLDMemoryPluginRec* plugin);
    // Unless the buffer needs no flush: writes the processor caches back over the data (when
    // given and the group's device asks for it), then clears the dirty bit; 0.
    GFX_EXPORT int32_t gldFlushBuffer(GLDSharedRec* shared, GLDBufferRec* buffer, void* data,
                                      uint32_t length);
    // Moves the buffer's plug-in to *out; the buffer has none afterwards.
    GFX_EXPORT void gldGetMemoryPlugin(GLDSharedRec* shared, GLDBufferRec* buffer,
                                       GLDMemoryPluginRec** out);
    // Makes the plug-in the buffer's (marking its object the driver's) and clears the
    // buffer's no-flush bit.
    GFX_EXPORT void gldSetMemoryPlugin(GLDSharedRec* shared, GLDBufferRec* buffer,
                                       GLDMemoryPluginRec* plugin);
    // 1 when the plug-in has no kernel object or the GPU is done with it, else 0.
    GFX_EXPORT uint32_t gldTestMemoryPlugin(GLDSharedRec* shared, GLDMemoryPluginRec* plugin);
    // Waits for the GPU to finish with the kernel object, drops the plug-in's use (releasing
    // the object when it was the last) and frees the plug-in.
    GFX_EXPORT void gldDestroyMemoryPlugin(GLDSharedRec* shared, GLDMemoryPluginRec* plugin);
    // Pages the buffer's kernel object off, or waits for the GPU's use of it (see the source).
    GFX_EXPORT void gldPageoffBuffer(GLDSharedRec* shared, uint64_t unused, GLDBufferRec* buffer);

    // Entries with nothing to do.
    GFX_EXPORT int32_t gldBufferSubData(void);
    GFX_EXPORT int32_t gldLoadBuffer(void);
    GFX_EXPORT int32_t gldLoadHostBuffer(void);
    GFX_EXPORT int32_t gldSyncBufferObject(void);
    GFX_EXPORT int32_t gldModifyVertexArray(void);
    GFX_EXPORT int32_t gldFlushVertexArray(void);
    GFX_EXPORT void gldReclaimVertexArray(void);
    GFX_EXPORT void gldUnbindVertexArray(void);
    GFX_EXPORT int32_t glrLoadSysUniformBufferObjects(void); // no uniform buffer objects

    // A kind-6 kernel object over `size` bytes of process memory at `address` (and `address2`,
    // the client address the kernel reads), made the buffer's plug-in object: 1, or 0 when the
    // plug-in cannot be allocated or the kernel refuses. Any object the plug-in had before
    // loses the plug-in's use either way.
    GFX_EXPORT int glrGetKernelVertexObjectAGPRef(GLDSharedRec* shared, GLDBufferRec* buffer,
                                                  const void* address, const void* address2,
                                                  uint32_t size);
    // The same for an out-of-line object (kind 9) of `width` x `height` at `address`, with `a`
    // bytes after its mapped header; the reply's mapped-header address is kept in the plug-in.
    GFX_EXPORT int glrGetKernelVertexObjectOutOfLine(GLDSharedRec* shared, GLDBufferRec* buffer,
                                                     uint32_t a, uint32_t width, uint64_t address,
                                                     uint32_t height);
}
