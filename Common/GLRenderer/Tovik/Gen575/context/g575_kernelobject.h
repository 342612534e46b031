// g575_kernelobject.h: kernel objects: creating one from its description, holding and
// dropping holds on its shared use word, waiting for its last GPU use, and the process-mapped
// GPU memory of g575CreateTempTexture.
//
// Holding rule: each holder adds 0x10000 to the object's use word and subtracts it when done;
// the holder whose subtraction leaves 0 releases the object (share-group method 6). The word
// changes only by 32-bit atomic adds, since the kernel and every context of the share group
// change it too.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Platform/Kernel/KernelObjects.h"
#include "Platform/Kernel/VirtualMemory.h"

// Adds `delta` to a word shared with the kernel, atomically; returns the new value.
inline uint32_t g575AtomicAdd32(uint32_t* word, int32_t delta)
{
    return __atomic_add_fetch(word, static_cast<uint32_t>(delta), __ATOMIC_SEQ_CST);
}

// Creates an object from its description through the group's connection (method 5); on
// success takes the creator's hold, marks the object as the driver's (driver-status bit 0)
// and returns 1 with the shared header and the mapped header (null for kinds 1, 2 and 6).
// Returns 0 and leaves both outputs null when the kernel refuses.
int g575CreateKernelObject(GLDSharedRec* shared, const GfxKernelObjectDescription& description,
                           sIOClientShared** header, void** mappedHeader);

// Drops one hold on the object and clears the holder's pointer. When no hold is left the
// object is released with method 6; returns that call's result (0 when no call was needed).
int32_t g575DropKernelObjectHold(GLDSharedRec* shared, sIOClientShared*& header);

extern "C"
{
    // Waits until the GPU no longer uses the object's CPU-side memory: kind 6 waits for its
    // use timestamp, kinds 2 and 9 for its staging timestamp (share-group method 4, only when
    // the timestamp has not completed); other kinds never wait.
    GFX_EXPORT void glrWaitSharedObject(GLDSharedRec* shared, const sIOClientShared* object);
}

// Makes `size` bytes (rounded up to whole pages) of process memory the GPU can use: a
// write-combined memory entry mapped into the process and described to the kernel as a kind-6
// object of the context's share group. Returns 1 with the shared header, the object id, the
// memory entry, the mapped address and the mapped size; 0 with every output cleared and
// nothing left behind otherwise. No hold is taken: callers add their own 0x10000. A size of 0,
// or one whose pages the 32-bit byte span of the description cannot hold, makes nothing.
// `kernelResult`, when given, receives the result of share-group method 5 (0 when the call was
// not made or succeeded), so a caller can tell a kernel refusal from a memory failure.
int g575CreateTempTexture(GLDContextRec* ctx, uint64_t size, sIOClientShared** header,
                          uint64_t* objectId, GfxMemoryEntry* memoryEntry, uint64_t* address,
                          uint64_t* mappedSize, int32_t* kernelResult = nullptr);

// The description g575CreateTempTexture gives the kernel for a mapping.
GfxKernelObjectDescription g575TempTextureDescription(uint64_t address, uint64_t size);
