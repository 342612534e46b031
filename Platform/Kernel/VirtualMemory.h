// VirtualMemory.h: the platform's virtual-memory service, as the driver sees it: the page size,
// named memory entries, and mapping an entry into the process.
//
// A memory entry is a handle on a run of pages that the kernel graphics driver can reference
// (the driver describes the mapped range to it as client memory); the process sees the pages
// once the entry is mapped. Destroying an entry does not undo its mappings, which live until
// they are unmapped. Every operation returns 0 for success and a non-zero result otherwise,
// and a refused operation changes nothing.
//
// The entries have C linkage and default visibility: the process that hosts the plug-in
// provides them, and the plug-in binds to them when it is loaded.
#pragma once

#include <cstdint>

#include "Platform/Kernel/KernelConnection.h"

// A memory-entry handle; 0 is never a valid entry.
typedef uint32_t GfxMemoryEntry;

// Protection and sharing flags of entries and mappings.
enum : uint32_t
{
    kGfxMemoryRead = 1,
    kGfxMemoryWrite = 2,
    kGfxMemoryWriteCombined = 4, // a hint for the GPU's caching; the pages read back as usual
    kGfxMemoryNoInherit = 8,     // mapping: child processes do not get the pages
};

enum : int32_t
{
    kGfxMemoryErrorBadArguments = 0x2E0, // size 0 or not whole pages, null output, bad flags
    kGfxMemoryErrorNoEntry = 0x2E1,      // unknown or destroyed entry
    kGfxMemoryErrorNoMemory = 0x2E2,     // the system could not provide the pages
    kGfxMemoryErrorNotMapped = 0x2E3,    // unmap: no mapping of that address and size
};

extern "C"
{
    // Bytes per page.
    GFX_KERNEL_API uint64_t gfxMemoryPageSize(void);

    // Creates an entry of `size` bytes (whole pages), zero-filled.
    GFX_KERNEL_API int32_t gfxMemoryCreateEntry(uint64_t size, uint32_t flags,
                                                GfxMemoryEntry* entry);

    // Maps the whole entry anywhere in the process; its page-aligned address comes back.
    GFX_KERNEL_API int32_t gfxMemoryMapEntry(GfxMemoryEntry entry, uint32_t flags,
                                             uint64_t* address);

    // Unmaps a mapping made by gfxMemoryMapEntry; `size` is the entry's size.
    GFX_KERNEL_API int32_t gfxMemoryUnmap(uint64_t address, uint64_t size);

    // Destroys an entry; its mappings stay until they are unmapped.
    GFX_KERNEL_API int32_t gfxMemoryDestroyEntry(GfxMemoryEntry entry);
}
