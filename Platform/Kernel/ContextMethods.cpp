// ContextMethods.cpp: handlers of the context connection's methods carried out so far: the
// parameters the kernel keeps, the waits on the simulated GPU timeline, reclaim, vertex buffers,
// the command-buffer exchange, GPU-visible process memory, the work-around table and the
// hardware-state value.
#include <algorithm>
#include <cstring>

#include "Platform/Kernel/KernelMethods.h"

namespace PlatformKernel
{
// Method 0: sets the context's drawable surface and mode (four zeros: no surface). The kernel
// keeps the four scalars.
int32_t ContextSetDrawable(KernelState&, Connection& connection, const MethodCall& call)
{
    for (uint32_t i = 0; i < 4; ++i)
    {
        connection.drawable[i] = call.in[i];
    }
    return kGfxKernelSuccess;
}

// Methods 1, 2, 8, 9, 10, 14 and 15: the rectangle, the integer pair and the parameters the
// host sets through the driver. The kernel keeps the scalars of the last call of each.
int32_t ContextKeepParameter(KernelState&, Connection& connection, const MethodCall& call)
{
    connection.parameters[call.method].assign(call.in, call.in + call.inCount);
    return kGfxKernelSuccess;
}

namespace
{
// The plane of the drawable's memory a read-back's buffer select names: 0 the back colour
// buffer, 1 the front one, 4 depth and stencil; no other buffer has memory in the stand-in.
bool ReadBackPlane(uint32_t select, SurfacePlane& plane)
{
    switch (select)
    {
    case 0:
        plane = SurfacePlane::BackColour;
        return true;
    case 1:
        plane = SurfacePlane::FrontColour;
        return true;
    case 4:
        plane = SurfacePlane::Depth;
        return true;
    default:
        return false;
    }
}
// The 32-bit depth planes read back as the words the driver reads them as: depth in bits 31-8
// (24 bits, unsigned normalised), stencil in bits 7-0. The GPU's 24-bit depth with stencil
// (depth code 3) keeps depth in bits 23-0 and stencil in bits 31-24; its 32-bit float depth
// (code 2) has no stencil.
void ToDepthStencilWords(uint32_t depthCode, unsigned char* words, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
    {
        uint32_t word = 0;
        std::memcpy(&word, words + 4 * i, 4);
        if (depthCode == 3)
        {
            word = word << 8 | word >> 24;
        }
        else if (depthCode == 2)
        {
            float depth = 0;
            std::memcpy(&depth, &word, 4);
            const double clamped = depth > 0.0f ? (depth < 1.0f ? depth : 1.0f) : 0.0;
            word = static_cast<uint32_t>(clamped * 16777215.0 + 0.5) << 8;
        }
        std::memcpy(words + 4 * i, &word, 4);
    }
}
} // namespace

// Method 5: writes `height` rows of `rowBytes` bytes at the destination. When the connection's
// attached surface has memory, the kernel first lets the GPU finish everything issued, then
// copies the named plane's bytes as they lie in memory: row r of the destination is the
// plane's row y + r (row 0 the first in memory), from column x on; the bytes the plane does not
// hold (past its width or height) read as 0, and a buffer the surface has no memory for is
// refused. A 32-bit depth plane's words are turned into the depth-and-stencil words the driver
// reads (ToDepthStencilWords); a 16-bit one is copied as it is. A connection without such memory
// reads the simulated drawable: byte b of row r is GfxReadBackPatternByte(select, x, y + r, b). A
// buffer the drawable never has (select 17, or outside 0-11) is refused, as is an empty
// destination.
int32_t ContextReadBack(KernelState& kernel, Connection& connection, const MethodCall& call)
{
    GfxReadBackRequest request;
    std::memcpy(&request, call.inStruct, sizeof(request));
    if (request.select > 11 || request.destination == 0)
    {
        return kGfxKernelErrorBadArguments;
    }
    unsigned char* rows =
        reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(request.destination));
    Service& service = *connection.service;
    auto store = service.surfaceMemory.find(connection.attachedSurface);
    if (connection.attachedSurface != 0 && store != service.surfaceMemory.end())
    {
        SurfacePlane which = SurfacePlane::BackColour;
        if (!ReadBackPlane(request.select, which) ||
            store->second.planes[static_cast<size_t>(which)].bytes == nullptr)
        {
            return kGfxKernelErrorBadArguments;
        }
        service.CompleteUpTo(service.gpu.issued);
        kernel.RetireCompleted();
        const SurfaceMemory& plane = store->second.planes[static_cast<size_t>(which)];
        const uint64_t left = static_cast<uint64_t>(request.x) * plane.bytesPerPixel;
        const uint64_t span = static_cast<uint64_t>(plane.width) * plane.bytesPerPixel;
        const uint64_t copied = left < span ? std::min<uint64_t>(span - left, request.rowBytes) : 0;
        for (uint32_t r = 0; r < request.height; ++r)
        {
            unsigned char* row = rows + static_cast<size_t>(r) * request.rowBytes;
            const uint64_t y = static_cast<uint64_t>(request.y) + r;
            const uint64_t inside = y < plane.height ? copied : 0;
            if (inside != 0)
            {
                std::memcpy(row, plane.bytes + y * plane.pitch + left, inside);
            }
            std::memset(row + inside, 0, request.rowBytes - inside);
            if (which == SurfacePlane::Depth && plane.bytesPerPixel == 4)
            {
                ToDepthStencilWords(plane.formatCode, row, inside / 4);
            }
        }
        return kGfxKernelSuccess;
    }
    for (uint32_t r = 0; r < request.height; ++r)
    {
        unsigned char* row = rows + static_cast<size_t>(r) * request.rowBytes;
        for (uint32_t b = 0; b < request.rowBytes; ++b)
        {
            row[b] = GfxReadBackPatternByte(request.select, request.x, request.y + r, b);
        }
    }
    return kGfxKernelSuccess;
}

// Method 6: returns when the GPU is idle: everything issued completes.
int32_t ContextWaitIdle(KernelState&, Connection& connection, const MethodCall&)
{
    connection.service->CompleteUpTo(connection.service->gpu.issued);
    return kGfxKernelSuccess;
}

// Method 11: attaches a drawable. A queued reply goes first; otherwise the surface must be
// known to the service and, when a colour format is asked for, be of that format; the surface
// gets its memory at its first attach.
int32_t ContextAttachDrawable(KernelState& state, Connection& connection, const MethodCall& call)
{
    Service& service = *connection.service;
    GfxAttachReply reply = {};
    if (!service.attachReplies.empty())
    {
        reply = service.attachReplies.front();
        service.attachReplies.pop_front();
        std::memcpy(call.outStruct, &reply, sizeof(reply));
        return kGfxKernelSuccess;
    }
    GfxAttachRequest request;
    std::memcpy(&request, call.inStruct, sizeof(request));
    auto found = service.surfaces.find(request.surfaceId);
    if (found == service.surfaces.end())
    {
        return kGfxKernelErrorNoSurface;
    }
    const SurfaceWords& words = found->second;
    if (request.format != kGfxAnySurfaceFormat && request.format != (words.words[0] & 0xF))
    {
        return kGfxKernelErrorWrongFormat;
    }
    connection.attachedSurface = request.surfaceId;
    state.AttachSurfaceMemory(service, request.surfaceId);
    reply.chipConfiguration = static_cast<uint32_t>(service.config.configuration[0]);
    reply.memoryWord = static_cast<uint32_t>(service.config.configuration[2]);
    reply.width = static_cast<uint32_t>(words.words[1]);
    reply.height = static_cast<uint32_t>(words.words[2]);
    reply.status = kGfxAttachStatusUsable;
    std::memcpy(call.outStruct, &reply, sizeof(reply));
    return kGfxKernelSuccess;
}

// Display-surface method 7: sets the full-screen display mode; nothing to keep.
int32_t DisplayFullScreenMode(KernelState&, Connection&, const MethodCall&)
{
    return kGfxKernelSuccess;
}

// Method 7: returns when the GPU has passed the timestamp (the scalar, sign-extended from 32
// bits; its low 32 bits count).
int32_t ContextWaitTimestamp(KernelState&, Connection& connection, const MethodCall& call)
{
    connection.service->CompleteUpTo(static_cast<uint32_t>(call.in[0]));
    return kGfxKernelSuccess;
}

// Method 12: the context gives back what it can; the stand-in keeps nothing to reclaim.
int32_t ContextReclaim(KernelState&, Connection&, const MethodCall&)
{
    return kGfxKernelSuccess;
}

// Method 13: hands out a vertex buffer of the service's size at its offset past a 64-byte
// boundary (fresh and zeroed, or once the connection keeps its last few, the oldest one's memory
// again when it has that size), names it in word 9 of the context shared page, and keeps the
// connection's last few.
int32_t ContextNewVertexBuffer(KernelState&, Connection& connection, const MethodCall& call)
{
    Service& service = *connection.service;
    if (service.config.vertexBufferAtZero)
    {
        GfxVertexBufferReply none = {service.config.vertexBufferBytes, 0};
        std::memcpy(call.outStruct, &none, sizeof(none));
        return kGfxKernelSuccess;
    }
    VertexBuffer buffer;
    buffer.id = service.nextVertexBufferId++;
    if (buffer.id == 0)
    {
        buffer.id = service.nextVertexBufferId++;
    }
    buffer.offset = service.config.vertexBufferOffset;
    buffer.size = service.config.vertexBufferBytes;
    const uint64_t bytes = uint64_t{buffer.offset} + buffer.size;
    if (connection.vertexBuffers.size() >= kVertexBuffersKept &&
        connection.vertexBuffers.front().pages->Size() == bytes)
    {
        // The oldest buffer's memory again, with what it holds, as memory a kernel reuses does.
        buffer.pages = std::move(connection.vertexBuffers.front().pages);
        connection.vertexBuffers.pop_front();
    }
    else
    {
        buffer.pages.reset(new KernelPages(bytes));
    }
    for (const Mapping& mapping : connection.mappings)
    {
        if (mapping.type == kGfxContextMemorySharedPage &&
            mapping.pages->Size() >= kGfxSharedPageMinimumBytes)
        {
            std::memcpy(mapping.pages->Data() + kGfxSharedPageVertexBufferId, &buffer.id,
                        sizeof(buffer.id));
        }
    }
    GfxVertexBufferReply reply;
    reply.size = buffer.size;
    reply.address =
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(buffer.pages->Data() + buffer.offset));
    std::memcpy(call.outStruct, &reply, sizeof(reply));
    connection.vertexBuffers.push_back(std::move(buffer));
    while (connection.vertexBuffers.size() > kVertexBuffersKept)
    {
        connection.vertexBuffers.pop_front();
    }
    return kGfxKernelSuccess;
}

// Method 16: takes back the connection's current command buffer (none on the first call) and
// hands out a fresh zeroed one with its word count, flags and identifier in the header. The
// scalar must be 0.
int32_t ContextNextCommandBuffer(KernelState& kernel, Connection& connection,
                                 const MethodCall& call)
{
    if (call.in[0] != 0)
    {
        return kGfxKernelErrorBadArguments;
    }
    kernel.TakeBackCommandBuffer(connection);
    Service& service = *connection.service;
    const uint32_t bytes = service.config.commandBufferBytes;
    // The buffer taken back the time before (the kernel keeps a copy of each) is handed out
    // again when it has the service's size, so a connection alternates between two; it is
    // filled afresh either way.
    std::unique_ptr<KernelPages> buffer = std::move(connection.spareCommandBuffer);
    connection.spareCommandBuffer = std::move(connection.commandBuffer);
    if (buffer == nullptr || buffer->Size() != bytes)
    {
        buffer.reset(new KernelPages(bytes));
    }
    std::memset(buffer->Data(), 0, kGfxCommandBufferHeaderBytes);
    const uint32_t words = (bytes - kGfxCommandBufferHeaderBytes) / 4;
    uint32_t id = 0;
    if (service.nextIdChosen)
    {
        id = service.chosenCommandBufferId;
        service.nextIdChosen = false;
    }
    else
    {
        id = service.nextCommandBufferId++;
        if (id == 0)
        {
            id = service.nextCommandBufferId++;
        }
    }
    std::memset(buffer->Data() + kGfxCommandBufferHeaderBytes, service.commandBufferFill,
                bytes - kGfxCommandBufferHeaderBytes);
    std::memcpy(buffer->Data() + kGfxCommandBufferWordCount, &words, sizeof(words));
    buffer->Data()[kGfxCommandBufferFlags] = service.commandBufferFlags;
    std::memcpy(buffer->Data() + kGfxCommandBufferId, &id, sizeof(id));
    connection.commandBuffer = std::move(buffer);
    ++connection.commandBuffersHandedOut;

    GfxCommandBufferReply reply = {};
    reply.header =
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(connection.commandBuffer->Data()));
    std::memcpy(call.outStruct, &reply, sizeof(reply));
    return kGfxKernelSuccess;
}

// Method 17: makes process memory GPU-visible: page-aligned, whole pages, the last word 0.
// The range gets the next handle of the kernel and the next GPU addresses of the service.
int32_t ContextMakeGPUVisible(KernelState& kernel, Connection& connection, const MethodCall& call)
{
    GfxGPUVisibleRequest request;
    std::memcpy(&request, call.inStruct, sizeof(request));
    if (request.address == 0 || request.address % kPageSize != 0 || request.size == 0 ||
        request.size % kPageSize != 0 || request.zero != 0)
    {
        return kGfxKernelErrorBadArguments;
    }
    VisibleRange range;
    range.cpuAddress = request.address;
    range.size = request.size;
    range.gpuAddress = connection.service->nextGpuAddress;
    connection.service->nextGpuAddress += request.size;
    const uint64_t handle = kernel.nextVisibleHandle++;
    connection.visible[handle] = range;

    GfxGPUVisibleReply reply;
    reply.handle = handle;
    reply.gpuAddress = range.gpuAddress;
    std::memcpy(call.outStruct, &reply, sizeof(reply));
    return kGfxKernelSuccess;
}

// Method 18: ends the visibility of a range of this connection (its handle, as a u64).
int32_t ContextReleaseGPUVisible(KernelState&, Connection& connection, const MethodCall& call)
{
    uint64_t handle = 0;
    std::memcpy(&handle, call.inStruct, sizeof(handle));
    if (connection.visible.erase(handle) == 0)
    {
        return kGfxKernelErrorNoObject;
    }
    return kGfxKernelSuccess;
}

// Method 21: the service's work-around table, each byte masked by the request's.
int32_t ContextWorkaroundTable(KernelState&, Connection& connection, const MethodCall& call)
{
    for (uint32_t i = 0; i < kGfxWorkaroundTableBytes; ++i)
    {
        call.outStruct[i] = connection.service->config.workarounds[i] & call.inStruct[i];
    }
    return kGfxKernelSuccess;
}

// Method 25: the service's hardware-state value.
int32_t ContextHardwareStateValue(KernelState&, Connection& connection, const MethodCall& call)
{
    call.out[0] = connection.service->config.hardwareStateValue;
    return kGfxKernelSuccess;
}
} // namespace PlatformKernel
