// g575_kernelobject.cpp: kernel-object creation, holds, waits and process-mapped GPU memory.
#include "Common/GLRenderer/Tovik/Gen575/context/g575_kernelobject.h"

#include <cstdio>
#include <cstring>

namespace
{
// Kernel method scalars are 64 bits wide, so a 32-bit timestamp is widened as a signed number: 5
// stays 5, while 0x80000000 becomes 0xFFFFFFFF80000000.
uint64_t SignExtended(uint32_t timestamp)
{
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(timestamp)));
}

// Creates the object and returns its shared header and mapped header; no hold is taken.
// `result` receives the kernel's result (0 when no call was made).
bool CallCreate(GLDSharedRec* shared, const GfxKernelObjectDescription& description,
                sIOClientShared*& header, void*& mappedHeader, int32_t* result = nullptr)
{
    // Cleared before the first exit, so a false return leaves both outputs null.
    header = nullptr;
    mappedHeader = nullptr;
    if (shared == nullptr)
    {
        return false;
    }
    GfxKernelObjectReply reply = {};
    size_t replySize = sizeof(reply);
    const int32_t called = gfxKernelCallMethod(shared->connection, kGfxShareMethodCreateObject,
                                               nullptr, 0, &description, sizeof(description),
                                               nullptr, nullptr, &reply, &replySize);
    if (result != nullptr)
    {
        *result = called;
    }
    // A successful call whose reply carries no shared address also counts as a failure; `result`
    // then still holds success.
    if (called != kGfxKernelSuccess || reply.shared == 0)
    {
        return false;
    }
    header = reinterpret_cast<sIOClientShared*>(static_cast<uintptr_t>(reply.shared));
    const uint32_t kind = description.kind;
    // For these three kinds the reply's mapped header is ignored and the output stays null.
    if (kind != kGfxObjectDrawableSurface && kind != kGfxObjectSharedSurface &&
        kind != kGfxObjectClientMemory)
    {
        mappedHeader = reinterpret_cast<void*>(static_cast<uintptr_t>(reply.mappedHeader));
    }
    return true;
}

// The atomic OR sets bit 0 and keeps the other status bits, even when another holder changes them
// at the same moment.
void MarkDriverObject(sIOClientShared* header)
{
    __atomic_or_fetch(&header->driverStatus, static_cast<uint8_t>(1), __ATOMIC_SEQ_CST);
}
} // namespace

int g575CreateKernelObject(GLDSharedRec* shared, const GfxKernelObjectDescription& description,
                           sIOClientShared** header, void** mappedHeader)
{
    sIOClientShared* created = nullptr;
    void* mapped = nullptr;
    const bool ok = CallCreate(shared, description, created, mapped);
    if (ok)
    {
        g575AtomicAdd32(&created->useWord, static_cast<int32_t>(kGfxObjectHold));
        MarkDriverObject(created);
    }
    // Written on failure too: a caller that passes a pointer gets null back, not its old value.
    if (header != nullptr)
    {
        *header = created;
    }
    if (mappedHeader != nullptr)
    {
        *mappedHeader = mapped;
    }
    return ok ? 1 : 0;
}

int32_t g575DropKernelObjectHold(GLDSharedRec* shared, sIOClientShared*& header)
{
    if (header == nullptr)
    {
        return kGfxKernelSuccess;
    }
    // The caller's pointer is cleared before anything can fail. After a refused release the hold
    // is already subtracted and the pointer null, so calling again with it does nothing and
    // returns success.
    sIOClientShared* object = header;
    header = nullptr;
    // The whole word is tested, not just the holds: 0x20000 leaves 0x10000 and 0x10001 leaves 1,
    // both without a release; only 0x10000 leaves 0 and goes on to the kernel.
    if (g575AtomicAdd32(&object->useWord, -static_cast<int32_t>(kGfxObjectHold)) != 0)
    {
        return kGfxKernelSuccess;
    }
    if (shared == nullptr)
    {
        return kGfxKernelErrorBadConnection;
    }
    const uint64_t id = object->id;
    return gfxKernelCallMethod(shared->connection, kGfxShareMethodReleaseObject, &id, 1, nullptr, 0,
                               nullptr, nullptr, nullptr, nullptr);
}

extern "C" void glrWaitSharedObject(GLDSharedRec* shared, const sIOClientShared* object)
{
    if (shared == nullptr || object == nullptr)
    {
        return;
    }
    const uint32_t* timestamp = g575ObjectTimestamp(object);
    if (timestamp == nullptr)
    {
        return;
    }
    // Read once, so the completion test and the wait use the same value even if the object is used
    // again in between.
    const uint32_t value = __atomic_load_n(timestamp, __ATOMIC_ACQUIRE);
    if (glrCheckTimeStampShared(shared, value) == 0)
    {
        const uint64_t scalar = SignExtended(value);
        gfxKernelCallMethod(shared->connection, kGfxShareMethodWaitObject, &scalar, 1, nullptr, 0,
                            nullptr, nullptr, nullptr, nullptr);
    }
}

GfxKernelObjectDescription g575TempTextureDescription(uint64_t address, uint64_t size)
{
    GfxKernelObjectDescription description;
    // The whole structure is handed to the kernel by size, so padding and fields not set below
    // must be zero as well.
    std::memset(&description, 0, sizeof(description));
    description.kind = kGfxObjectClientMemory;
    description.faces = 1;
    description.levels = 1;
    description.firstLevel = 0;
    description.bytesPerPixel = 1;
    // The cast keeps the low 32 bits only; g575CreateTempTexture rejects larger spans before it
    // calls this.
    description.word40 = static_cast<uint32_t>(size);
    // The mapping's address is stored twice, at byte 48 and in clientAddress.
    std::memcpy(reinterpret_cast<uint8_t*>(&description) + 48, &address, sizeof(address));
    description.clientAddress = address;
    return description;
}

int g575CreateTempTexture(GLDContextRec* ctx, uint64_t size, sIOClientShared** header,
                          uint64_t* objectId, GfxMemoryEntry* memoryEntry, uint64_t* address,
                          uint64_t* mappedSize, int32_t* kernelResult)
{
    // Set before the argument checks, so failures that never reach the kernel are not reported as
    // a refusal.
    if (kernelResult != nullptr)
    {
        *kernelResult = kGfxKernelSuccess;
    }
    if (header == nullptr || objectId == nullptr || memoryEntry == nullptr || address == nullptr ||
        mappedSize == nullptr)
    {
        return 0;
    }
    *header = nullptr;
    *objectId = 0;
    *memoryEntry = 0;
    *address = 0;
    *mappedSize = 0;
    if (ctx == nullptr || ctx->shared == nullptr || size == 0)
    {
        return 0;
    }
    // The description carries the byte span in 32 bits.
    const uint64_t page = gfxMemoryPageSize();
    // With 4096-byte pages, 5000 becomes 9095 / 4096 * 4096 = 8192. Sizes above 32 bits become 0
    // first, so the addition cannot wrap.
    const uint64_t rounded = size > UINT32_MAX ? 0 : (size + page - 1) / page * page;
    // Rounding up can itself leave the 32-bit range: 0xFFFFF001 rounds to 0x100000000 and is
    // rejected here.
    if (rounded == 0 || rounded > UINT32_MAX)
    {
        return 0;
    }

    const uint32_t readWrite = kGfxMemoryRead | kGfxMemoryWrite;
    GfxMemoryEntry entry = 0;
    // Entry, mapping and kernel object are made in that order, and each failure below undoes the
    // earlier steps in reverse.
    if (gfxMemoryCreateEntry(rounded, readWrite | kGfxMemoryWriteCombined, &entry) != 0)
    {
        return 0;
    }
    uint64_t mapped = 0;
    if (gfxMemoryMapEntry(entry, readWrite | kGfxMemoryNoInherit, &mapped) != 0)
    {
        gfxMemoryDestroyEntry(entry);
        return 0;
    }
    sIOClientShared* created = nullptr;
    void* unusedMapped = nullptr;
    if (!CallCreate(ctx->shared, g575TempTextureDescription(mapped, rounded), created, unusedMapped,
                    kernelResult))
    {
        std::printf("%s %d: failed\n", "g575CreateTempTexture", 143);
        gfxMemoryUnmap(mapped, rounded);
        gfxMemoryDestroyEntry(entry);
        return 0;
    }
    // Gets the same driver mark as in g575CreateKernelObject, but the use word is left as the
    // kernel set it.
    MarkDriverObject(created);
    *header = created;
    *objectId = created->id;
    *memoryEntry = entry;
    *address = mapped;
    *mappedSize = rounded;
    // The caller now owns the mapping and the memory entry too; g575DropKernelObjectHold releases
    // only the kernel object, so both must be given back separately.
    return 1;
}
