// Processor.h: the platform's processor-capability word, as the driver sees it.
//
// Two bits give the processor's cache-line size: 64 bytes with kGfxProcessorCacheLine64, else
// 128 bytes with kGfxProcessorCacheLine128, else 32 bytes. gfxFlushCacheLine writes the line
// that holds the address back from every cache level; gfxMemoryFence orders every memory access
// before it against every one after it. The entry has C linkage and default
// visibility: the process that hosts the plug-in provides it.
#pragma once

#include <cstdint>

#include "Platform/Kernel/KernelConnection.h"

enum : uint32_t
{
    kGfxProcessorCacheLine64 = 0x20,
    kGfxProcessorCacheLine128 = 0x40,
};

extern "C"
{
    GFX_KERNEL_API uint32_t gfxProcessorCapabilities(void);
    GFX_KERNEL_API void gfxFlushCacheLine(const void* address);
    GFX_KERNEL_API void gfxMemoryFence(void);
}
