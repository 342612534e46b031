// ShareGroupMethods.cpp: handlers of the share-group connection's methods: the device's
// configuration and status page, drawable surfaces, waits on the GPU timeline, and the kernel
// objects the group owns.
#include <cstring>

#include "Platform/Kernel/KernelMethods.h"

namespace PlatformKernel
{
namespace
{
// The largest area a mapped object may ask for after its fixed header; a description asking
// for more is refused as the kernel would refuse to pin that much.
constexpr uint64_t kMaxMappedArea = 256ull << 20;

uint64_t AddressOf(const void* pointer)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

bool KnownKind(uint32_t kind)
{
    return kind == kGfxObjectDrawableSurface || kind == kGfxObjectSharedSurface ||
           kind == kGfxObjectClientMemory || kind == kGfxObjectStandard ||
           kind == kGfxObjectOutOfLine;
}
} // namespace

// Method 0: the group may be used. Nothing to set up yet.
int32_t ShareGroupStart(KernelState&, Connection&, const MethodCall&)
{
    return kGfxKernelSuccess;
}

// Method 1: the service's five device-configuration words.
int32_t ShareGroupDeviceConfiguration(KernelState&, Connection& connection, const MethodCall& call)
{
    for (uint32_t i = 0; i < call.outCount; ++i)
    {
        call.out[i] = connection.service->config.configuration[i];
    }
    return kGfxKernelSuccess;
}

// Method 2 (and context method 4): the three words of a drawable surface of the service, by
// identifier (low 32 bits of the scalar).
int32_t ShareGroupSurfaceFormat(KernelState&, Connection& connection, const MethodCall& call)
{
    const auto& surfaces = connection.service->surfaces;
    auto found = surfaces.find(static_cast<uint32_t>(call.in[0]));
    if (found == surfaces.end())
    {
        return kGfxKernelErrorNoSurface;
    }
    for (uint32_t i = 0; i < 3; ++i)
    {
        call.out[i] = found->second.words[i];
    }
    return kGfxKernelSuccess;
}

// Method 4: returns when the GPU has passed the timestamp (low 32 bits of the scalar): the
// simulated GPU completes its work up to it.
int32_t ShareGroupWaitTimestamp(KernelState&, Connection& connection, const MethodCall& call)
{
    connection.service->CompleteUpTo(static_cast<uint32_t>(call.in[0]));
    return kGfxKernelSuccess;
}

// Method 5: creates a kernel object from its 76-byte description. The object gets a zeroed
// shared header holding its id and kind, and for kinds 8 and 9 a zeroed mapped header of the
// fixed size plus the area the description asks for. Client memory (kind 6) must name its
// pixels: a non-zero address and byte span.
int32_t ShareGroupCreateObject(KernelState& kernel, Connection& connection, const MethodCall& call)
{
    GfxKernelObjectDescription description;
    std::memcpy(&description, call.inStruct, sizeof(description));
    if (!KnownKind(description.kind) || description.faces > 6)
    {
        return kGfxKernelErrorBadArguments;
    }
    if (description.kind == kGfxObjectClientMemory &&
        (description.word40 == 0 || description.clientAddress == 0))
    {
        return kGfxKernelErrorBadArguments;
    }
    const bool mapped =
        description.kind == kGfxObjectStandard || description.kind == kGfxObjectOutOfLine;
    if (mapped && description.word40 > kMaxMappedArea)
    {
        return kGfxKernelErrorNoMemory;
    }
    uint32_t id = kernel.nextObject++;
    if (id == 0)
    {
        id = kernel.nextObject++;
    }
    KernelObject& object = kernel.objects[id];
    object.id = id;
    object.owner = connection.id;
    object.description = description;
    object.shared.reset(new KernelPages(sizeof(sIOClientShared)));
    sIOClientShared* shared = reinterpret_cast<sIOClientShared*>(object.shared->Data());
    shared->id = id;
    shared->kind = static_cast<uint8_t>(description.kind);
    if (mapped)
    {
        object.mapped.reset(new KernelPages(kGfxMappedHeaderFixedBytes + description.word40));
    }
    GfxKernelObjectReply reply = {};
    reply.mappedHeader = mapped ? AddressOf(object.mapped->Data()) : 0;
    reply.shared = AddressOf(shared);
    std::memcpy(call.outStruct, &reply, sizeof(reply));
    return kGfxKernelSuccess;
}

// Method 6: releases an object of this connection (id in the low 32 bits of the scalar).
int32_t ShareGroupReleaseObject(KernelState& kernel, Connection& connection, const MethodCall& call)
{
    const uint32_t id = static_cast<uint32_t>(call.in[0]);
    if (kernel.FindObject(id, connection.id) == nullptr)
    {
        return kGfxKernelErrorNoObject;
    }
    kernel.objects.erase(id);
    return kGfxKernelSuccess;
}

// Method 7: brings one level of an object back into its CPU-side copy: a standard object's GPU
// copy of the level is copied into its staging data, the level's GPU bit is cleared and its
// staged bit set.
int32_t ShareGroupPageOff(KernelState& kernel, Connection& connection, const MethodCall& call)
{
    GfxPageOffRequest request;
    std::memcpy(&request, call.inStruct, sizeof(request));
    KernelObject* object = kernel.FindObject(request.object, connection.id);
    if (object == nullptr)
    {
        return kGfxKernelErrorNoObject;
    }
    const uint32_t face = request.faceLevel >> 16;
    const uint32_t level = request.faceLevel & 0xFFFF;
    if (face >= 6 || level >= 16)
    {
        return kGfxKernelErrorBadArguments;
    }
    if (object->description.kind == kGfxObjectStandard && !object->gpuCopy.empty())
    {
        CopyObjectLevel(*object, face, level, true);
    }
    sIOClientShared* shared = reinterpret_cast<sIOClientShared*>(object->shared->Data());
    const uint16_t bit = static_cast<uint16_t>(1u << level);
    shared->gpuLevels[face] = static_cast<uint16_t>(shared->gpuLevels[face] & ~bit);
    shared->stagedLevels[face] = static_cast<uint16_t>(shared->stagedLevels[face] | bit);
    return kGfxKernelSuccess;
}

// Method 8: the process address of the service's device status page, as a u64. The page
// belongs to the service, not the connection: it stays valid after the connection closes.
int32_t ShareGroupStatusPage(KernelState&, Connection& connection, const MethodCall& call)
{
    const uint64_t address = AddressOf(connection.service->statusPage->Data());
    std::memcpy(call.outStruct, &address, sizeof(address));
    return kGfxKernelSuccess;
}
} // namespace PlatformKernel
