// KernelConnection.h: the kernel graphics driver's connection service, as the driver sees it.
//
// A connection of a kind (share group, context, display surface) is opened to an accelerator
// service; numbered methods are called on it with up to a fixed number of 64-bit scalars and
// one structure in each direction; memory of a numbered type can be mapped into the process;
// a context connection is linked to its share-group connection; the connection is closed.
// Every operation returns 0 for success and a non-zero kernel result otherwise, and a refused
// operation changes nothing (no output is written).
//
// The entries have C linkage and default visibility: the process that hosts the plug-in
// provides them, and the plug-in binds to them when it is loaded.
#pragma once

#include <cstddef>
#include <cstdint>

#define GFX_KERNEL_API __attribute__((visibility("default")))

// A connection handle; 0 is never a valid connection.
typedef uint32_t GfxKernelConnection;

// Connection kinds.
enum : uint32_t
{
    kGfxConnectionDisplaySurface = 0,
    kGfxConnectionContext = 1,
    kGfxConnectionShareGroup = 4,
};

// Kernel results. 0 is success; the driver treats any other value as failure.
enum : int32_t
{
    kGfxKernelSuccess = 0,
    kGfxKernelErrorNoService = 0x2C0,     // open: no accelerator service with that handle
    kGfxKernelErrorBadKind = 0x2C1,       // open: no such connection kind
    kGfxKernelErrorBadConnection = 0x2C2, // unknown or already closed connection
    kGfxKernelErrorBadMethod = 0x2C3,     // no method of that number for the connection's kind
    kGfxKernelErrorBadArguments =
        0x2C4,                       // scalar counts or structure sizes differ from the method's
    kGfxKernelErrorNotBuilt = 0x2C5, // a known method this kernel does not carry out yet
    kGfxKernelErrorBadMemoryType = 0x2C6, // no memory of that type for the connection's kind
    kGfxKernelErrorNoMemory = 0x2C7,      // the kernel could not allocate
    kGfxKernelErrorBadLink = 0x2C8,       // link: not a context and a share group of one service
    kGfxKernelErrorNotMapped = 0x2C9,     // unmap: no such mapping on the connection
    kGfxKernelErrorNoObject = 0x2CA,      // no kernel object of that id on the connection
    kGfxKernelErrorNoSurface = 0x2CB,     // no drawable surface of that identifier
    kGfxKernelErrorWrongFormat = 0x2CC,   // attach: the surface has another colour format
};

// The kernel result in a few words ("out of memory"), for messages that print the number; null
// for success and for a value the kernel never returns.
inline const char* GfxKernelResultName(int32_t result)
{
    switch (result)
    {
    case kGfxKernelErrorNoService:
        return "no such service";
    case kGfxKernelErrorBadKind:
        return "no such connection kind";
    case kGfxKernelErrorBadConnection:
        return "no such connection";
    case kGfxKernelErrorBadMethod:
        return "no such method";
    case kGfxKernelErrorBadArguments:
        return "bad arguments";
    case kGfxKernelErrorNotBuilt:
        return "method not carried out";
    case kGfxKernelErrorBadMemoryType:
        return "no such memory type";
    case kGfxKernelErrorNoMemory:
        return "out of memory";
    case kGfxKernelErrorBadLink:
        return "bad link";
    case kGfxKernelErrorNotMapped:
        return "not mapped";
    case kGfxKernelErrorNoObject:
        return "no such object";
    case kGfxKernelErrorNoSurface:
        return "no such surface";
    case kGfxKernelErrorWrongFormat:
        return "wrong colour format";
    default:
        return nullptr;
    }
}

// Share-group connection methods.
enum : uint32_t
{
    kGfxShareMethodStart = 0,               // -> : the group may be used
    kGfxShareMethodDeviceConfiguration = 1, // -> 5 sc: the five device-configuration words
    kGfxShareMethodSurfaceFormat = 2,       // 1 sc -> 3 sc: surface format word of a drawable
    kGfxShareMethodWaitObject = 4,          // 1 sc -> : wait for an object's timestamp
    kGfxShareMethodCreateObject = 5,        // 76 B -> 20 B: create a kernel object
    kGfxShareMethodReleaseObject = 6,       // 1 sc -> : release a kernel object
    kGfxShareMethodPageOff = 7,             // 24 B -> : page an object off
    kGfxShareMethodStatusPage = 8,          // -> 8 B: address of the device status page
};

// Context connection methods.
enum : uint32_t
{
    kGfxContextMethodSetDrawable = 0,         // 4 sc: drawable surface and mode
    kGfxContextMethodRectangle = 1,           // 4 sc
    kGfxContextMethodIntegerPair = 2,         // 2 sc
    kGfxContextMethodSurfaceInfo = 4,         // 1 sc -> 3 sc: surface format and size
    kGfxContextMethodReadBack = 5,            // 32 B
    kGfxContextMethodWaitIdle = 6,            //
    kGfxContextMethodWaitTimestamp = 7,       // 1 sc
    kGfxContextMethodParameter8 = 8,          // 1 sc
    kGfxContextMethodTextureParameter = 9,    // 1 sc
    kGfxContextMethodParameter10 = 10,        // 1 sc
    kGfxContextMethodAttachDrawable = 11,     // 40 B -> 40 B
    kGfxContextMethodReclaim = 12,            //
    kGfxContextMethodNewVertexBuffer = 13,    // -> 12 B
    kGfxContextMethodParameter14 = 14,        // 2 sc
    kGfxContextMethodParameter15 = 15,        // 1 sc
    kGfxContextMethodNextCommandBuffer = 16,  // 1 sc (0) -> 24 B
    kGfxContextMethodMakeGPUVisible = 17,     // 16 B -> 16 B
    kGfxContextMethodReleaseGPUVisible = 18,  // 8 B
    kGfxContextMethodWorkaroundTable = 21,    // 58 B -> 58 B
    kGfxContextMethodHardwareStateValue = 25, // -> 1 sc
};

// Display-surface connection methods.
enum : uint32_t
{
    kGfxDisplayMethodFullScreenMode = 7, // 2 sc
};

// Mapped memory types of a context connection.
enum : uint32_t
{
    kGfxContextMemorySharedPage = 1,
    kGfxContextMemoryFencePage = 2,
};

// Byte offset of the completed-timestamp word (u32) in the device status page.
enum : uint32_t
{
    kGfxStatusPageCompletedTimestamp = 128,
};

extern "C"
{
    // Opens a connection of `kind` to the accelerator service `service`.
    GFX_KERNEL_API int32_t gfxKernelOpen(uint32_t service, uint32_t kind,
                                         GfxKernelConnection* connection);

    // Closes the connection, its mappings and its links.
    GFX_KERNEL_API int32_t gfxKernelClose(GfxKernelConnection connection);

    // Calls `method`. `inCount` scalars and `inSize` structure bytes go in; `*outCount`
    // (null: 0) and `*outSize` (null: 0) give the room for results and must equal the method's
    // counts; on success they are set to the counts written.
    GFX_KERNEL_API int32_t gfxKernelCallMethod(GfxKernelConnection connection, uint32_t method,
                                               const uint64_t* in, uint32_t inCount,
                                               const void* inStruct, size_t inSize, uint64_t* out,
                                               uint32_t* outCount, void* outStruct,
                                               size_t* outSize);

    // Maps the connection's memory of `type`; its address and size in bytes come back.
    GFX_KERNEL_API int32_t gfxKernelMapMemory(GfxKernelConnection connection, uint32_t type,
                                              uint64_t* address, uint64_t* size);

    // Unmaps memory mapped by gfxKernelMapMemory.
    GFX_KERNEL_API int32_t gfxKernelUnmapMemory(GfxKernelConnection connection, uint32_t type,
                                                uint64_t address);

    // Links a context connection to the share-group connection it works under.
    GFX_KERNEL_API int32_t gfxKernelLink(GfxKernelConnection context,
                                         GfxKernelConnection shareGroup);
}
