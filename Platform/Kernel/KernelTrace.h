// KernelTrace.h: the kernel's trace facility, as the driver sees it: an event is a code and
// four 64-bit arguments, and the facility answers with a result (0 when it took the event).
//
// The entry has C linkage and default visibility: the process that hosts the plug-in provides
// it, and the plug-in binds to it when it is loaded.
#pragma once

#include <cstdint>

#include "Platform/Kernel/KernelConnection.h"

// Event codes the driver emits.
enum : uint32_t
{
    kGfxTraceHardwareStateInit = 0x6129060, // a context's hardware state is set up
    kGfxTraceNewCommandBuffer = 0x6129064,  // (buffer id, usable bytes, shader ids gathered)
    kGfxTraceShaderIds = 0x6120010,         // (context id, buffer id, two shader ids)
};

// The event's name ("new command buffer"); null for a code the driver does not emit.
inline const char* GfxTraceEventName(uint32_t code)
{
    switch (code)
    {
    case kGfxTraceHardwareStateInit:
        return "hardware-state initialisation";
    case kGfxTraceNewCommandBuffer:
        return "new command buffer";
    case kGfxTraceShaderIds:
        return "shader ids";
    default:
        return nullptr;
    }
}

extern "C"
{
    GFX_KERNEL_API int32_t gfxKernelTraceEvent(uint32_t code, uint64_t argument0,
                                               uint64_t argument1, uint64_t argument2,
                                               uint64_t argument3);
}
