// g575_databuffer.cpp: the data-buffer manager: the vertex buffer, the constant and scratch
// rings and their lists, and the completion test of timestamps.
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_kernelobject.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "GHAL3D/CPublicCommandTransport.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/CResource.h"
#include "GHAL3D/CSurfaceState.h"
#include "Platform/Kernel/ContextRecords.h"
#include "tSTD/Alloc.h"

namespace
{
// Binding points of the resources made here.
constexpr GHAL3D::RESOURCE_BINDING kVertexBufferBinding = 0x4000;
constexpr GHAL3D::RESOURCE_BINDING kConstantBufferBinding = 0xFC0;
// The vertex buffer's base is rounded up to this.
constexpr uintptr_t kVertexBaseAlignment = 16;

// The pointer refers to the record inside the manager and is set by g575InitDataBufferManager,
// which has to run before any other function here.
G575VertexBufferRecord& Record(DataBufferManager* m)
{
    return *m->current;
}

// Bytes a buffer of the record holds from its base: (end - base).
uint32_t Capacity(const G575VertexBufferRecord& record)
{
    return record.base == nullptr ? 0 : static_cast<uint32_t>(record.end - record.base);
}

// The whole word must lie within the page: offset 8 needs a size of at least 12. With no page, or
// too small a one, the write is silently skipped.
void WriteSharedWord(GLDContextRec* ctx, uint32_t offset, uint32_t value)
{
    if (ctx->sharedPage != nullptr && ctx->sharedPageSize >= offset + sizeof(value))
    {
        std::memcpy(ctx->sharedPage + offset, &value, sizeof(value));
    }
}

// Gives 0 when the word lies outside the page, so a caller cannot tell that case from a stored 0.
uint32_t ReadSharedWord(const GLDContextRec* ctx, uint32_t offset)
{
    uint32_t value = 0;
    if (ctx->sharedPage != nullptr && ctx->sharedPageSize >= offset + sizeof(value))
    {
        std::memcpy(&value, ctx->sharedPage + offset, sizeof(value));
    }
    return value;
}


// Waits for the last command buffer that used the list's kernel object.
void WaitForLastUse(GLDContextRec* ctx, const MemoryBufferList* list)
{
    if (list->object == nullptr)
    {
        return;
    }
    // Loaded once, so that the test and the wait concern the same timestamp even if another user
    // of the object changes it in between.
    const uint32_t timestamp = __atomic_load_n(&list->object->useTimestamp, __ATOMIC_ACQUIRE);
    if (glrCheckTimeStamp(ctx, timestamp) == 0)
    {
        g575WaitTimestamp(ctx, timestamp);
    }
}

// The state processor's view of the record's (new) buffer: a resource over the kernel's buffer
// and a vertex-buffer surface state of the vertex size, which replace the old ones. The old
// resource goes in every case; true when the new surface state was registered.
bool MakeVertexBufferObjects(GLDContextRec* ctx, G575VertexBufferRecord& record)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    GHAL3D::CVertexBufferResource* resource = nullptr;
    if (sp == nullptr ||
        !GHAL3D::Succeeded(GHAL3D::CVertexBufferResource::Create(
            nullptr, record.kernelId, record.size, kVertexBufferBinding, resource)))
    {
        return false;
    }
    bool made = false;
    GHAL3D::CVertexBufferState* state = nullptr;
    if (GHAL3D::Succeeded(
            GHAL3D::CVertexBufferState::Create(record.vertexSize, 0, record.size, resource, state)))
    {
        // The old surface state is dropped only once its replacement can be described, and before
        // the resource under it is deleted below.
        if (record.stateHandle != 0)
        {
            sp->DeleteSurfaceState(record.stateHandle);
        }
        record.stateHandle = sp->CreateSurfaceState(state);
        // The state object only describes the surface for registration; from here on the record
        // holds just the handle.
        GHAL3D::CVertexBufferState::Delete(state);
        made = record.stateHandle != 0;
    }
    GHAL3D::CVertexBufferResource::Delete(record.resource);
    resource->SetKernelAllocation(nullptr);
    record.resource = resource;
    return made;
}

// The constant-buffer resource of slice i (which takes a new patch record) and its surface
// state, in place of any the slice had: true when the slice has a surface state now.
bool MakeConstantSliceObjects(GLDContextRec* ctx, MemoryBufferList* list, uint32_t i)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    MemoryBufferItem& slice = list->slices[i];
    // The record is allocated first, so running out of memory leaves the slice's present objects
    // untouched. It belongs to this function until SetKernelAllocation attaches it to the
    // resource, which is why the early exits free it by hand.
    G575SlicePatchRecord* record = static_cast<G575SlicePatchRecord*>(
        gfxAllocMem(sizeof(G575SlicePatchRecord), __FILE__, __LINE__));
    if (sp == nullptr || record == nullptr)
    {
        gfxFreeMem(record, __FILE__, __LINE__);
        return false;
    }
    // The resource spans the object of the whole list, so the slice's own start is carried by this
    // record: with 256-byte slices, slice 3 would have 768 here.
    record->offset = slice.offset;
    record->zero = 0;
    record->object = list->object;
    GHAL3D::CConstantBufferResource* resource = nullptr;
    if (!GHAL3D::Succeeded(GHAL3D::CConstantBufferResource::Create(
            nullptr, list->objectId, list->totalSize, kConstantBufferBinding, resource)))
    {
        gfxFreeMem(record, __FILE__, __LINE__);
        return false;
    }
    GHAL3D::CConstantBufferState* state = nullptr;
    if (GHAL3D::Succeeded(
            GHAL3D::CConstantBufferState::Create(0, kG575ConstantSliceBytes, resource, state)))
    {
        if (slice.stateHandle != 0)
        {
            sp->DeleteSurfaceState(slice.stateHandle);
        }
        slice.stateHandle = sp->CreateSurfaceState(state);
        GHAL3D::CConstantBufferState::Delete(state);
    }
    if (slice.resource != nullptr)
    {
        // The record is fetched before its resource is deleted, since the resource holds the only
        // pointer to it. Deleting the resource does not replace the free that follows.
        void* old = const_cast<void*>(slice.resource->GetKernelAllocation());
        GHAL3D::CConstantBufferResource::Delete(slice.resource);
        gfxFreeMem(old, __FILE__, __LINE__);
    }
    resource->SetKernelAllocation(record);
    slice.resource = resource;
    return slice.stateHandle != 0;
}

// A new list of the ring's kind with every slice's size, offset and address, or null.
MemoryBufferList* MakeList(GLDContextRec* ctx, uint32_t sliceSize)
{
    MemoryBufferList* list =
        static_cast<MemoryBufferList*>(gfxAllocMem(sizeof(MemoryBufferList), __FILE__, __LINE__));
    if (list == nullptr)
    {
        return nullptr;
    }
    // Zeroing matters beyond the counters: ReleaseListObject takes zero ids and addresses to mean
    // there is nothing to release.
    std::memset(list, 0, sizeof(*list));
    // A failing initialisation has already given back whatever it acquired, so only the list
    // structure is left to free.
    if (InitMemoryBufferList(ctx, list, kG575RingSlices, sliceSize) == 0)
    {
        gfxFreeMem(list, __FILE__, __LINE__);
        return nullptr;
    }
    for (uint32_t i = 0; i < list->count; ++i)
    {
        MemoryBufferItem& slice = list->slices[i];
        slice.size = sliceSize;
        slice.offset = i * sliceSize;
        slice.cpu = list->cpu + slice.offset;
    }
    return list;
}

// Releases the list's kernel object, when its hold was the last, and its mapping; a refused
// release is tried once more, and when the kernel still refuses, the memory it describes stays
// mapped.
void ReleaseListObject(GLDContextRec* ctx, MemoryBufferList* list)
{
    bool keepMapping = false;
    // The hold is a fixed amount added to the use word, and zero after the subtraction means
    // nobody else uses the object. With other users left, only this list's hold goes and the
    // kernel object lives on, but the mapping below is still removed.
    if (list->objectId != 0 && list->object != nullptr &&
        g575AtomicAdd32(&list->object->useWord, -static_cast<int32_t>(kGfxObjectHold)) == 0)
    {
        const uint64_t id = list->objectId;
        int32_t result = kGfxKernelSuccess;
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            // The release goes through the connection of the share group, not the context's own,
            // which serves the timestamp waits and vertex buffers.
            result = gfxKernelCallMethod(ctx->shared->connection, kGfxShareMethodReleaseObject, &id,
                                         1, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
            if (result == kGfxKernelSuccess)
            {
                break;
            }
        }
        keepMapping = result != kGfxKernelSuccess;
    }
    // The fields are cleared whatever the outcome, so a second call finds nothing to release or
    // unmap.
    list->object = nullptr;
    list->objectId = 0;
    if (!keepMapping && list->mappedAddress != 0)
    {
        gfxMemoryUnmap(list->mappedAddress, list->mappedSize);
        gfxMemoryDestroyEntry(list->memoryEntry);
    }
    list->mappedAddress = 0;
    list->mappedSize = 0;
    list->memoryEntry = 0;
    list->cpu = nullptr;
}
} // namespace

// Blocks in the kernel until the timestamp is reached. The 32-bit value is widened with its sign:
// 0x80000000 is passed as 0xFFFFFFFF80000000, while 5 stays 5.
void g575WaitTimestamp(GLDContextRec* ctx, uint32_t timestamp)
{
    // The result is not needed: what waited goes on either way, as the GPU is past the
    // timestamp or the kernel says it cannot tell.
    const uint64_t scalar =
        static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(timestamp)));
    gfxKernelCallMethod(ctx->connection, kGfxContextMethodWaitTimestamp, &scalar, 1, nullptr, 0,
                        nullptr, nullptr, nullptr, nullptr);
}

// Nonzero means the timestamp has passed. A null context counts as passed, so that nothing waits
// on it.
uint32_t glrCheckTimeStamp(const GLDContextRec* ctx, uint32_t timestamp)
{
    return ctx == nullptr ? 1 : glrCheckTimeStampShared(ctx->shared, timestamp);
}

int g575InitDataBufferManager(GLDContextRec*, DataBufferManager* m, void*)
{
    if (m == nullptr)
    {
        return 0;
    }
    std::memset(m, 0, sizeof(*m));
    // Points into the manager itself, so a manager copied or moved as plain bytes would still
    // refer to the old one.
    m->current = &m->vertexBuffer;
    // No list exists yet. Both rings step on before they fill an empty entry, so the first list
    // made goes into entry 1 and entry 0 is filled when the ring comes round.
    m->constantIndex = 0;
    m->scratchIndex = 0;
    return 1;
}

// ----- vertex space -----

uint32_t g575GetVertexSizeInBytes(const GLDContextRec* ctx)
{
    // The secondary size counts only while the primary one is 0; 0 from both means there is no
    // layout, and g575GetVertexBuffer then refuses the request.
    return ctx->hw.vertexSize != 0 ? ctx->hw.vertexSize : ctx->hw.secondaryVertexSize;
}

uint32_t GetVertexBufferAvailableSpace(const DataBufferManager* m)
{
    const G575VertexBufferRecord& record = *m->current;
    const uint32_t capacity = Capacity(record);
    // The comparison keeps the unsigned subtraction from wrapping: rounding the offset up to a new
    // vertex size can carry it past the end.
    return record.writeOffset >= capacity ? 0 : capacity - record.writeOffset;
}

uint8_t* GetVertexLocationPointer(const DataBufferManager* m)
{
    const G575VertexBufferRecord& record = *m->current;
    return record.base == nullptr ? nullptr : record.base + record.writeOffset;
}

uint32_t GetVertexLocationOffset(const DataBufferManager* m)
{
    return m->current->writeOffset;
}

// Only reports the current write position. It neither checks the space nor binds anything, so
// g575GetVertexBuffer must have succeeded before.
void* GetOffsetIntoDataBuffer(DataBufferManager* m, GLDContextRec*, unsigned int,
                              unsigned int* offset)
{
    if (offset != nullptr)
    {
        *offset = GetVertexLocationOffset(m);
    }
    return GetVertexLocationPointer(m);
}

// Call this after writing `count` vertices. Offset and index advance together, which keeps
// writeOffset equal to firstVertex times vertexSize. The shared page gets the offset in 32-bit
// words: three 32-byte vertices from the start give offset 96 and the word 24.
void UpdateVertexLocationOffset(DataBufferManager* m, GLDContextRec* ctx, unsigned int count)
{
    G575VertexBufferRecord& record = Record(m);
    record.writeOffset += count * record.vertexSize;
    record.firstVertex += count;
    WriteSharedWord(ctx, kGfxSharedPageVertexWriteOffset, record.writeOffset / 4);
}

int GetNewVertexBufferFromKernel(DataBufferManager* m, GLDContextRec* ctx, unsigned int vs)
{
    G575VertexBufferRecord& record = Record(m);
    // A new vertex buffer always starts with a new command buffer.
    g575SubmitUnlessEmpty(ctx);
    GfxVertexBufferReply reply = {};
    size_t replySize = sizeof(reply);
    const int32_t result =
        gfxKernelCallMethod(ctx->connection, kGfxContextMethodNewVertexBuffer, nullptr, 0, nullptr,
                            0, nullptr, nullptr, &reply, &replySize);
    // Reset before the reply is examined, so a failure cannot leave positions or objects that
    // belong to the previous buffer.
    record.writeOffset = 0;
    record.firstVertex = 0;
    record.objectsCurrent = 0;
    if (result != kGfxKernelSuccess || reply.address == 0 ||
        reply.size < kG575VertexBufferReserve || vs == 0)
    {
        // No usable buffer: nothing is handed out until the kernel gives one.
        record.base = nullptr;
        // With base and end null the capacity is 0, and the vertex size of 0 makes the next
        // g575GetVertexBuffer ask the kernel again.
        record.end = nullptr;
        record.size = 0;
        record.vertexSize = 0;
        return 0;
    }
    record.size = reply.size - kG575VertexBufferReserve;
    const uintptr_t address = static_cast<uintptr_t>(reply.address);
    // Rounds up to the alignment: 0x1008 becomes 0x1010, and 0x1010 stays as it is.
    record.base = reinterpret_cast<uint8_t*>((address + kVertexBaseAlignment - 1) &
                                             ~(kVertexBaseAlignment - 1));
    // Read after the call, because the word has to describe the buffer just handed out; the
    // resource made later is built over this id.
    record.kernelId = ReadSharedWord(ctx, kGfxSharedPageVertexBufferId);
    // Keeps whole groups of the minimum vertex count. If that minimum were 4, 1000 bytes of
    // 32-byte vertices would hold 31, cut to 28, and the end would lie 896 bytes past the base.
    const uint64_t vertices = record.size / vs / kG575MinimumVertices * kG575MinimumVertices;
    record.end = record.base + vertices * vs;
    record.vertexSize = vs;
    return 1;
}

// Finds room for n vertices of the current layout, binds the buffer and returns the write
// position. Nothing is reserved: until UpdateVertexLocationOffset runs, another request can get
// the same place. A request may submit the pending commands, since a new buffer begins a new
// command buffer.
void* g575GetVertexBuffer(DataBufferManager* m, GLDContextRec* ctx, unsigned int n,
                          unsigned int* offset)
{
    if (m == nullptr || ctx == nullptr || ctx->stateProcessor == nullptr)
    {
        return nullptr;
    }
    const uint32_t vs = g575GetVertexSizeInBytes(ctx);
    if (vs == 0)
    {
        return nullptr;
    }
    G575VertexBufferRecord& record = Record(m);
    // At least the minimum count is asked for, and the product is taken in 64 bits so that a huge
    // n cannot wrap to a small need.
    const uint64_t need = uint64_t{n < kG575MinimumVertices ? kG575MinimumVertices : n} * vs;
    if (record.vertexSize == 0 || need > GetVertexBufferAvailableSpace(m))
    {
        if (GetNewVertexBufferFromKernel(m, ctx, vs) == 0)
        {
            return nullptr;
        }
    }
    else if (vs != record.vertexSize)
    {
        // The layout changed within the buffer: the next vertex starts at the first multiple
        // of the new size at or after the write offset.
        record.firstVertex = (record.writeOffset + vs - 1) / vs;
        // At offset 100 with 32-byte vertices the index is (100 + 31) / 32 = 4 and the offset
        // becomes 128, so the 28 bytes between stay unused. Vertices are addressed by index times
        // stride, hence the whole multiple.
        record.writeOffset = record.firstVertex * vs;
        // Asked again because the rounding may have used up the room that the first test found.
        if (need > GetVertexBufferAvailableSpace(m))
        {
            if (GetNewVertexBufferFromKernel(m, ctx, vs) == 0)
            {
                return nullptr;
            }
        }
        else
        {
            record.vertexSize = vs;
            // The stride is part of the surface state, so the same memory needs new objects for
            // the new layout.
            record.objectsCurrent = 0;
        }
    }
    if (record.objectsCurrent == 0)
    {
        if (!MakeVertexBufferObjects(ctx, record))
        {
            // Without its own surface state the buffer cannot be drawn from: the next request
            // starts over with a new buffer.
            record.vertexSize = 0;
            return nullptr;
        }
        record.objectsCurrent = 1;
    }
    // The new buffer's capacity is unknown until the kernel has answered, so a request larger than
    // a whole buffer is only caught here.
    if (need > GetVertexBufferAvailableSpace(m))
    {
        return nullptr; // not even a fresh buffer holds the request
    }
    // Bound on every success, not just for new objects: glrClear, for one, has switched to another
    // state context before it asks.
    ctx->stateProcessor->SetVertexBufferState(record.stateHandle, 0);
    if (offset != nullptr)
    {
        *offset = record.writeOffset;
    }
    return record.base + record.writeOffset;
}

// Counts the vertices a whole buffer holds in the current layout, not those still free, so it does
// not shrink as vertices are written. Without a buffer or a layout it is 0.
uint32_t g575GetVertexBufferCapacity(const DataBufferManager* m, GLDContextRec* ctx)
{
    const uint32_t vs = ctx == nullptr ? 0 : g575GetVertexSizeInBytes(ctx);
    if (m == nullptr || vs == 0 || m->current->base == nullptr)
    {
        return 0;
    }
    return m->current->size / vs / kG575MinimumVertices * kG575MinimumVertices;
}

// ----- constant space -----

int g575GetConstantBuffer(DataBufferManager* m, GLDContextRec* ctx, uint64_t, unsigned int size,
                          uint64_t* address, unsigned int* stateHandle)
{
    // Each request takes a whole slice, however small its size, so the size serves only for this
    // limit.
    if (m == nullptr || ctx == nullptr || size > kG575ConstantSliceBytes)
    {
        return 0;
    }
    MemoryBufferList* list = m->constants[m->constantIndex];
    // The cursor names the slice handed out last. With 4 slices a list serves cursors 0 to 3, and
    // the request after 3 moves on to the next list.
    if (list == nullptr || list->cursor >= list->count - 1)
    {
        m->constantIndex = (m->constantIndex + 1) % static_cast<int32_t>(kG575RingLists);
        list = m->constants[m->constantIndex];
        if (list == nullptr)
        {
            list = MakeList(ctx, kG575ConstantSliceBytes);
            if (list == nullptr)
            {
                return 0;
            }
            for (uint32_t i = 0; i < list->count; ++i)
            {
                MakeConstantSliceObjects(ctx, list, i);
            }
            m->constants[m->constantIndex] = list;
        }
        // The whole list is about to be reused, and rewriting it earlier would change constants
        // that the GPU may still be reading.
        WaitForLastUse(ctx, list);
        // The first slice is handed out by this same request, unlike in the scratch ring, where
        // the cursor is stepped after the reset.
        list->cursor = 0;
    }
    else
    {
        ++list->cursor;
    }
    MemoryBufferItem& slice = list->slices[list->cursor];
    // A slice whose surface state could not be made gets another chance now.
    if (slice.stateHandle == 0 && !MakeConstantSliceObjects(ctx, list, list->cursor))
    {
        return 0;
    }
    if (address != nullptr)
    {
        *address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(slice.cpu));
    }
    if (stateHandle != nullptr)
    {
        *stateHandle = slice.stateHandle;
    }
    return 1;
}

// ----- scratch space -----

int GetScratchBufferList(GLDContextRec* ctx, DataBufferManager* m, MemoryBufferList*)
{
    int32_t next = m->scratchIndex + 1;
    if (next >= static_cast<int32_t>(kG575RingLists))
    {
        // Coming round to the first list means reusing memory that commands not yet submitted may
        // refer to, so those are sent before the wait below.
        g575SubmitUnlessEmpty(ctx);
        next = 0;
    }
    m->scratchIndex = next;
    MemoryBufferList* list = m->scratch[next];
    if (list == nullptr)
    {
        list = MakeList(ctx, kG575ScratchSliceBytes);
        if (list == nullptr)
        {
            return 0;
        }
        m->scratch[next] = list;
    }
    WaitForLastUse(ctx, list);
    return 1;
}

// Keeps the current list while a slice follows the cursor. Because GetNextMemoryBufferItem steps
// before it hands out, a list of 4 slices serves 1, 2 and 3, and then the next list is taken.
MemoryBufferList* GetNewScratchBufferList(DataBufferManager* m, GLDContextRec* ctx)
{
    MemoryBufferList* current = m->scratch[m->scratchIndex];
    if (current != nullptr && current->cursor < current->count - 1)
    {
        return current;
    }
    if (GetScratchBufferList(ctx, m, current) == 0)
    {
        return nullptr;
    }
    MemoryBufferList* list = m->scratch[m->scratchIndex];
    list->cursor = 0;
    return list;
}

MemoryBufferItem* GetNextMemoryBufferItem(GLDContextRec* ctx, MemoryBufferList* list,
                                          unsigned int size)
{
    // Also accepts the null list that GetNewScratchBufferList returns on failure, so its callers
    // need no check of their own.
    if (list == nullptr || size > list->sliceSize)
    {
        return nullptr;
    }
    ++list->cursor;
    if (list->cursor >= list->count)
    {
        g575SubmitUnlessEmpty(ctx);
        list->cursor = 0;
    }
    // Done before the slice is returned, because the caller will write to it at once. The wait
    // covers the object of the whole list, not just this slice.
    FinishMemoryBuffer(ctx, list);
    return &list->slices[list->cursor];
}

void FinishMemoryBuffer(GLDContextRec* ctx, MemoryBufferList* list)
{
    if (list->object == nullptr)
    {
        return;
    }
    // Users besides the list itself: their commands go to the GPU first.
    if (__atomic_load_n(&list->object->useWord, __ATOMIC_ACQUIRE) != kGfxObjectHold)
    {
        // The list's own hold accounts for exactly kGfxObjectHold. Each slice given out by
        // GetOffsetIntoScratchBuffer adds another, so as long as such a hold stands, this branch
        // is taken.
        gldFlush(ctx);
    }
    WaitForLastUse(ctx, list);
}

// More than a query: when the current list is used up it advances the ring, which may allocate,
// submit commands and wait for the GPU.
uint32_t GetScratchItemSize(DataBufferManager* m, GLDContextRec* ctx)
{
    const MemoryBufferList* list = m == nullptr ? nullptr : GetNewScratchBufferList(m, ctx);
    return list == nullptr ? 0 : list->sliceSize;
}

void* GetOffsetIntoScratchBuffer(DataBufferManager* m, GLDContextRec* ctx, unsigned int size,
                                 unsigned int* offset)
{
    if (offset != nullptr)
    {
        *offset = 0;
    }
    MemoryBufferList* list = m == nullptr ? nullptr : GetNewScratchBufferList(m, ctx);
    MemoryBufferItem* slice = GetNextMemoryBufferItem(ctx, list, size);
    if (slice == nullptr)
    {
        return nullptr;
    }
    // Marks the object as used on behalf of the caller, on top of the list's hold. While it
    // stands, ReleaseListObject does not see the list as the last user and leaves the kernel
    // object alive.
    g575AtomicAdd32(&list->object->useWord, static_cast<int32_t>(kGfxObjectHold));
    if (offset != nullptr)
    {
        *offset = slice->offset;
    }
    return slice->cpu;
}

// Names the object of the current list. Ask after GetOffsetIntoScratchBuffer, which may have moved
// to another list; a handle read earlier would not match the returned offset.
uint32_t GetKernelHandleForScratchBuffer(const DataBufferManager* m)
{
    const MemoryBufferList* list = m == nullptr ? nullptr : m->scratch[m->scratchIndex];
    return list == nullptr ? 0 : list->objectId;
}

int SetScratchBufferPitch(GLDContextRec*, unsigned int, unsigned int)
{
    return 0;
}

// ----- ring lists -----

int InitMemoryBufferList(GLDContextRec* ctx, MemoryBufferList* list, uint32_t count,
                         uint32_t sliceSize)
{
    list->count = count;
    list->sliceSize = sliceSize;
    // The extra bytes lie behind the last slice and belong to none of them.
    list->totalSize = count * sliceSize + kG575RingListExtraBytes;
    sIOClientShared* object = nullptr;
    uint64_t id = 0;
    GfxMemoryEntry entry = 0;
    uint64_t address = 0;
    uint64_t mapped = 0;
    if (g575CreateTempTexture(ctx, list->totalSize, &object, &id, &entry, &address, &mapped) == 0)
    {
        return 0;
    }
    // The list's hold is taken at once, so that the failure path below can give it back through
    // ReleaseListObject, which subtracts the same amount.
    g575AtomicAdd32(&object->useWord, static_cast<int32_t>(kGfxObjectHold));
    list->objectId = static_cast<uint32_t>(id);
    list->object = object;
    list->cpu = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
    list->memoryEntry = entry;
    list->mappedAddress = address;
    list->mappedSize = mapped;
    list->slices = static_cast<MemoryBufferItem*>(
        gfxAllocMem(sizeof(MemoryBufferItem) * count, __FILE__, __LINE__));
    if (list->slices == nullptr)
    {
        ReleaseListObject(ctx, list);
        return 0;
    }
    std::memset(list->slices, 0, sizeof(MemoryBufferItem) * count);
    list->cursor = 0;
    return 1;
}

// Frees the memory only. The surface states and resources of constant slices must be gone before,
// because the slice array holding their handles is freed here. Null counts as success.
int FreeMemoryBufferList(GLDContextRec* ctx, MemoryBufferList* list)
{
    if (list == nullptr)
    {
        return 1;
    }
    ReleaseListObject(ctx, list);
    gfxFreeMem(list->slices, __FILE__, __LINE__);
    gfxFreeMem(list, __FILE__, __LINE__);
    return 1;
}

// Releases everything the manager refers to, but not the manager itself. It has to run while the
// state processor and the kernel connection still exist: without a state processor, the surface
// state handles are dropped and not deleted.
void g575FreeDataBufferManager(GLDContextRec* ctx, DataBufferManager* m)
{
    if (ctx == nullptr || m == nullptr)
    {
        return;
    }
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    for (MemoryBufferList*& list : m->constants)
    {
        if (list == nullptr)
        {
            continue;
        }
        for (uint32_t i = 0; i < list->count; ++i)
        {
            MemoryBufferItem& slice = list->slices[i];
            if (slice.resource != nullptr)
            {
                // As in MakeConstantSliceObjects, the patch record is taken out before the
                // resource that points to it is deleted, and is then freed separately.
                void* record = const_cast<void*>(slice.resource->GetKernelAllocation());
                GHAL3D::CConstantBufferResource::Delete(slice.resource);
                gfxFreeMem(record, __FILE__, __LINE__);
            }
            if (slice.stateHandle != 0 && sp != nullptr)
            {
                sp->DeleteSurfaceState(slice.stateHandle);
            }
            slice.stateHandle = 0;
        }
        FreeMemoryBufferList(ctx, list);
        list = nullptr;
    }
    for (MemoryBufferList*& list : m->scratch)
    {
        // Scratch slices never get a resource or surface state of their own, so freeing the list
        // is enough; entries the ring has not reached are null and accepted.
        FreeMemoryBufferList(ctx, list);
        list = nullptr;
    }
    G575VertexBufferRecord& record = Record(m);
    if (record.stateHandle != 0 && sp != nullptr)
    {
        sp->DeleteSurfaceState(record.stateHandle);
    }
    record.stateHandle = 0;
    GHAL3D::CVertexBufferResource::Delete(record.resource);
}
