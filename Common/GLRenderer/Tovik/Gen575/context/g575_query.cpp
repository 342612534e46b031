// g575_query.cpp: occlusion queries, the query buffer and its growth.
#include "Common/GLRenderer/Tovik/Gen575/context/g575_query.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "GHAL3D/CPublicCommandTransport.h"
#include "GHAL3D/CPublicQueryProcessor.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/CResource.h"
#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/allocator"
#include "Platform/Kernel/ContextRecords.h"
#include "Platform/Kernel/KernelConnection.h"
#include "Platform/Kernel/VirtualMemory.h"
#include "tSTD/Alloc.h"

namespace
{
// All 32 slots of a bitmap word are taken. Skipping such words also keeps __builtin_ctz from being
// given 0, for which its result is undefined.
constexpr uint32_t kFullWord = 0xFFFFFFFFu;

G575QueryHeader* HeaderOf(void* buffer)
{
    return static_cast<G575QueryHeader*>(buffer);
}

uint64_t AddressOf(const void* p)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

// The query's slot; null when the context has no buffer or the slot is not one of it.
G575QuerySlot* SlotOf(const GLDContextRec* ctx, const GLDHostQueryRec* query)
{
    // The range check matters because querySlots is 0 after g575DestroyQueryBuffer, while queries
    // may still hold slot numbers. Callers must handle null.
    if (ctx->queryBuffer == nullptr || query->slot >= ctx->querySlots)
    {
        return nullptr;
    }
    return reinterpret_cast<G575QuerySlot*>(static_cast<uint8_t*>(ctx->queryBuffer) +
                                            kG575QueryHeaderBytes +
                                            uint64_t{query->slot} * kG575QuerySlotBytes);
}

uint64_t Load(const uint64_t& word)
{
    // Acquire order keeps the counter reads that follow Complete from moving ahead of the sequence
    // reads that justify them.
    return __atomic_load_n(&word, __ATOMIC_ACQUIRE);
}
void Store(uint64_t& word, uint64_t value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELEASE);
}

// Both sequences the GPU writes have landed.
bool Complete(const G575QuerySlot* slot)
{
    // Begin and end are matched separately, since either write may still be on its way or may
    // never have been sent.
    return Load(slot->beginWritten) == Load(slot->beginExpected) &&
           Load(slot->endWritten) == Load(slot->endExpected);
}

uint32_t BitmapWord(const GLDContextRec* ctx, uint32_t index)
{
    return static_cast<const uint32_t*>(ctx->queryPointer)[index];
}
uint32_t& BitmapWordRef(GLDContextRec* ctx, uint32_t index)
{
    return static_cast<uint32_t*>(ctx->queryPointer)[index];
}

// Takes the first free slot; false when every slot is taken.
bool TakeSlot(GLDContextRec* ctx, uint32_t& slot)
{
    // Without a bitmap the loop does not run, and the false result makes gldCreateQuery grow the
    // buffer for the first time.
    for (uint32_t index = 0; ctx->queryPointer != nullptr && index < ctx->querySlots / 32; ++index)
    {
        const uint32_t word = BitmapWord(ctx, index);
        if (word != kFullWord)
        {
            // The lowest clear bit is the lowest set bit of ~word. With word 0x7 at index 1, bit
            // is 3 and the slot is 1 * 32 + 3 = 35.
            const uint32_t bit = static_cast<uint32_t>(__builtin_ctz(~word));
            BitmapWordRef(ctx, index) = word | (1u << bit);
            slot = index * 32 + bit;
            return true;
        }
    }
    return false;
}

int32_t ReleaseVisibility(GfxKernelConnection connection, uint64_t handle)
{
    return gfxKernelCallMethod(connection, kGfxContextMethodReleaseGPUVisible, nullptr, 0, &handle,
                               sizeof(handle), nullptr, nullptr, nullptr, nullptr);
}

// Objects go in the reverse order of their making in glrInitQueryBufferHeader, since the query
// buffer refers to the state and the state to the resource. The zero handle tells gldCreateQuery
// that they must be made again.
void DeleteLayerObjects(GLDContextRec* ctx)
{
    if (ctx->queryHandle != 0 && ctx->stateProcessor != nullptr)
    {
        ctx->stateProcessor->DeleteQueryBuffer(ctx->queryHandle);
    }
    ctx->queryHandle = 0;
    GHAL3D::CBufferState::Delete(ctx->hw.bufferState);
    GHAL3D::CBufferResource::Delete(ctx->hw.bufferResource);
}

// A buffer twice the size (4096 bytes the first time) and a slot bitmap to match, the old
// slots' bits kept. The bitmap is made first, so that a growth either happens whole or leaves
// the context as it was; false then.
bool GrowBuffer(GLDContextRec* ctx)
{
    const uint32_t size = ctx->querySize == 0 ? kG575QueryFirstBytes : ctx->querySize * 2;
    // Doubling 0x80000000 wraps to 0 in 32 bits, so a size that did not increase means the buffer
    // cannot grow further.
    if (size <= ctx->querySize)
    {
        return false;
    }
    const uint32_t slots = g575QuerySlotCount(size);
    // One bit per slot. The new bits start at 0, which is free.
    uint8_t* bitmap = static_cast<uint8_t*>(gfxAllocMem(slots / 8, __FILE__, __LINE__));
    if (bitmap == nullptr)
    {
        return false;
    }
    std::memset(bitmap, 0, slots / 8);
    if (ctx->queryPointer != nullptr)
    {
        // Slot numbers are indexes, so existing queries keep theirs across the growth as long as
        // their bits are carried over.
        std::memcpy(bitmap, ctx->queryPointer, ctx->querySlots / 8);
    }
    if (ctx->queryBuffer != nullptr)
    {
        // The GPU must not write the old buffer once its contents are copied.
        glrFinishQueryBuffer(ctx);
    }
    // Locals are passed so that a failed call leaves the context's buffer and size alone. The
    // callee doubles by the same rule as above, so the grown size matches the bitmap.
    void* buffer = ctx->queryBuffer;
    uint32_t grown = ctx->querySize;
    if (glkern_get_query_buffer(ctx->connection, &buffer, &grown) != 0)
    {
        gfxFreeMem(bitmap, __FILE__, __LINE__);
        return false;
    }
    ctx->queryBuffer = buffer;
    ctx->querySize = grown;
    gfxFreeMem(ctx->queryPointer, __FILE__, __LINE__);
    ctx->queryPointer = bitmap;
    ctx->querySlots = slots;
    // The larger buffer and bitmap are already in place here, even if this fails. When queryHandle
    // is left at 0, the next gldCreateQuery tries to build the layer's objects again before it
    // takes a slot.
    return glrInitQueryBufferHeader(ctx) != 0;
}

// Points the buffer state at a word of the query's slot and sends the counter write and the
// sequence there. A full command buffer is submitted and the send tried once more.
void Send(GLDContextRec* ctx, const GLDHostQueryRec* query, uint32_t word, uint64_t sequence)
{
    if (ctx->hw.bufferState != nullptr)
    {
        // The offset counts from the start of the buffer: the header, then the whole slots before
        // this one, then the byte offset of the counter within the slot.
        ctx->hw.bufferState->SetOffset(kG575QueryHeaderBytes + query->slot * kG575QuerySlotBytes +
                                       word);
    }
    if (ctx->stateProcessor != nullptr)
    {
        ctx->stateProcessor->SetQueryBuffer(GHAL3D::QUERY_TYPE_OCCLUSION, ctx->queryHandle);
    }
    GHAL3D::CPublicCommandTransport* transport = g575CommandTransport(ctx);
    if (transport == nullptr)
    {
        return;
    }
    // An unsupported send counts as done, because submitting and sending again would not change
    // the answer.
    const GHAL3D::RETVAL done = GHAL3D::RETVAL_SUCCESS | GHAL3D::RETVAL_UNSUPPORTED;
    const GHAL3D::RETVAL result = transport->SendOcclusionQuery(sequence);
    if ((result & done) == 0 && (result & GHAL3D::RETVAL_FLUSH) != 0)
    {
        // Submitting empties the command buffer and so makes room for the second send. There is no
        // third try, and glrGetQueryInfo copes with a sequence that never lands.
        g575SubmitPacketsToken(ctx, 1);
        transport->SendOcclusionQuery(sequence);
    }
}

void SetStatistics(GLDContextRec* ctx, bool enable)
{
    if (ctx->stateProcessor != nullptr)
    {
        ctx->stateProcessor->SetStatisticsEnable(enable);
    }
}

// Ends a query active under any target, as the dispatch update does.
void EndIfActive(GLDContextRec* ctx, GLDHostQueryRec* query, uint32_t below)
{
    // While a query is active its state is the target number, which is also its index in
    // activeQueries. States at or above the limit are left alone, so the array is not indexed with
    // them.
    const uint32_t target = query->state;
    if (target >= below)
    {
        return;
    }
    glrEndQuery(ctx, query, target);
    query->state = kGLDQueryInactive;
    GLDHostQueryRec*& active = ctx->hw.dispatch.activeQueries[target];
    // The entry is cleared only if it still names this query. gldDestroyQuery depends on this, as
    // it frees the query right afterwards.
    if (active == query)
    {
        active = nullptr;
    }
}
} // namespace

// Doubles the buffer, or makes the first one. Both in/out arguments change only on success, and on
// failure the old buffer remains valid and visible. The GPU must be done with the old buffer
// before the call, which GrowBuffer ensures by finishing the context.
int32_t glkern_get_query_buffer(GfxKernelConnection connection, void** buffer, uint32_t* size)
{
    const uint32_t oldSize = *size;
    void* const old = *buffer;
    const uint32_t newSize = oldSize == 0 ? kG575QueryFirstBytes : oldSize * 2;
    // The buffer must be null exactly when its size is 0, and the doubled size must not have
    // wrapped.
    if (newSize <= oldSize || (old == nullptr) != (oldSize == 0))
    {
        return kGfxKernelErrorBadArguments;
    }
    // Memory is made visible to the GPU in pages, so the buffer starts on a page boundary.
    void* memory = GHAL3D::CAllocator::AlignedAllocate(newSize, gfxMemoryPageSize());
    if (memory == nullptr)
    {
        return kGfxKernelErrorNoMemory;
    }
    std::memset(memory, 0, newSize);
    if (old != nullptr)
    {
        // This copies the old header along with the slots. Its fields describe the old buffer and
        // are all rewritten below.
        std::memcpy(memory, old, oldSize);
    }
    GfxGPUVisibleRequest request = {};
    request.address = AddressOf(memory);
    request.size = newSize;
    GfxGPUVisibleReply reply = {};
    size_t replySize = sizeof(reply);
    // The new buffer is made visible before the old one is given up, so a failure here costs
    // nothing but the new memory.
    int32_t result =
        gfxKernelCallMethod(connection, kGfxContextMethodMakeGPUVisible, nullptr, 0, &request,
                            sizeof(request), nullptr, nullptr, &reply, &replySize);
    if (result != kGfxKernelSuccess)
    {
        GHAL3D::CAllocator::AlignedDeallocate(memory);
        return result;
    }
    if (old != nullptr)
    {
        // The old buffer stays in use until it is no longer visible.
        result = ReleaseVisibility(connection, HeaderOf(old)->kernelHandle);
        if (result != kGfxKernelSuccess)
        {
            // The old buffer could not be released and stays the current one, so the new buffer's
            // visibility and memory are both undone.
            ReleaseVisibility(connection, reply.handle);
            GHAL3D::CAllocator::AlignedDeallocate(memory);
            return result;
        }
        GHAL3D::CAllocator::AlignedDeallocate(old);
    }
    G575QueryHeader* header = HeaderOf(memory);
    header->cpuAddress = AddressOf(memory);
    header->gpuAddress = reply.gpuAddress;
    header->kernelHandle = reply.handle;
    header->size = newSize;
    header->unused = 0;
    *buffer = memory;
    *size = newSize;
    return kGfxKernelSuccess;
}

// Builds the layer's view of the current buffer in three steps, each needing the one before: the
// resource from the kernel handle, the buffer state on it, and the query buffer handle from that
// state. Returns 1 when all exist, and 0 otherwise with whatever was made here deleted.
int glrInitQueryBufferHeader(GLDContextRec* ctx)
{
    if (ctx->queryBuffer == nullptr || HeaderOf(ctx->queryBuffer)->gpuAddress == 0)
    {
        return 0;
    }
    // Objects from before a growth hold the old handle, address and size, so they are dropped
    // first.
    DeleteLayerObjects(ctx);
    const G575QueryHeader* header = HeaderOf(ctx->queryBuffer);
    if (ctx->stateProcessor == nullptr ||
        GHAL3D::CBufferResource::Create(nullptr, static_cast<unsigned int>(header->kernelHandle),
                                        header->size, 0,
                                        ctx->hw.bufferResource) != GHAL3D::RETVAL_SUCCESS)
    {
        GHAL3D::CBufferResource::Delete(ctx->hw.bufferResource);
        return 0;
    }
    ctx->hw.bufferResource->SetGraphicsAddress(
        reinterpret_cast<void*>(static_cast<uintptr_t>(header->gpuAddress)));
    if (GHAL3D::CBufferState::Create(static_cast<GHAL3D::SURFACE_FORMAT>(0), 0, header->size,
                                     ctx->hw.bufferResource,
                                     ctx->hw.bufferState) != GHAL3D::RETVAL_SUCCESS)
    {
        DeleteLayerObjects(ctx);
        return 0;
    }
    ctx->queryHandle = ctx->stateProcessor->CreateQueryBuffer(ctx->hw.bufferState);
    if (ctx->queryHandle == 0)
    {
        DeleteLayerObjects(ctx);
        return 0;
    }
    return 1;
}

// Layer objects go first because they name the kernel handle. That handle is stored in the
// buffer's own header, so visibility is released before the memory is freed. With size and slots
// back at 0, a later gldCreateQuery starts again from the first size.
void g575DestroyQueryBuffer(GLDContextRec* ctx)
{
    if (ctx == nullptr)
    {
        return;
    }
    DeleteLayerObjects(ctx);
    if (ctx->queryBuffer != nullptr)
    {
        ReleaseVisibility(ctx->connection, HeaderOf(ctx->queryBuffer)->kernelHandle);
        GHAL3D::CAllocator::AlignedDeallocate(ctx->queryBuffer);
        ctx->queryBuffer = nullptr;
        ctx->querySize = 0;
    }
    gfxFreeMem(ctx->queryPointer, __FILE__, __LINE__);
    ctx->queryPointer = nullptr;
    ctx->querySlots = 0;
}

// There is no wait for a single query: this finishes all of the context's work.
void glrFinishQueryBuffer(GLDContextRec* ctx)
{
    gldFinish(ctx);
}

void glrSetQueryCounter(GLDHostQueryRec* query, uint32_t value)
{
    // Only zero has an effect: it makes gldGetQueryInfo answer 0 and available without looking at
    // the slot.
    if (value == 0)
    {
        query->target = kG575QueryNoResult;
    }
}

void glrBeginQuery(GLDContextRec* ctx, GLDHostQueryRec* query, uint32_t target)
{
    if (ctx == nullptr || query == nullptr)
    {
        return;
    }
    // Begins and ends draw from one counter, so the two halves of a query expect different values.
    // The first begin and end in a context starting at 0 expect 1 and 2.
    const uint32_t sequence = ++ctx->querySequence;
    G575QuerySlot* slot = SlotOf(ctx, query);
    if (slot != nullptr)
    {
        // Clearing the written word while setting a new expected one makes the slot incomplete
        // until the GPU writes this very sequence, so a reused slot cannot pass off an earlier
        // result.
        Store(slot->beginCounter, 0);
        Store(slot->beginWritten, 0);
        Store(slot->beginExpected, sequence);
    }
    SetStatistics(ctx, true);
    // Only target 0 sends a begin counter. For other targets statistics are on, but the query's
    // target field stays as it was, which after gldCreateQuery means no result.
    if (target != 0)
    {
        return;
    }
    query->target = kG575QuerySamplesPassed;
    Send(ctx, query, offsetof(G575QuerySlot, beginCounter), sequence);
}

void glrEndQuery(GLDContextRec* ctx, GLDHostQueryRec* query, uint32_t)
{
    if (ctx == nullptr || query == nullptr)
    {
        return;
    }
    const uint32_t sequence = ++ctx->querySequence;
    G575QuerySlot* slot = SlotOf(ctx, query);
    if (slot != nullptr)
    {
        Store(slot->endCounter, 0);
        Store(slot->endWritten, 0);
        Store(slot->endExpected, sequence);
    }
    // The end counter is sent before statistics are turned off, so that counting is still enabled
    // at that point of the command stream.
    Send(ctx, query, offsetof(G575QuerySlot, endCounter), sequence);
    SetStatistics(ctx, false);
}

int32_t glrGetQueryInfo(GLDContextRec* ctx, GLDHostQueryRec* query, uint32_t pname, uint32_t* out)
{
    const G575QuerySlot* slot = SlotOf(ctx, query);
    switch (pname)
    {
    case kG575QueryResult:
        if (slot == nullptr)
        {
            return 0;
        }
        // A result request blocks until the context is finished, if need be. The difference uses
        // the low 32 bits and survives a wrap: begin 0xFFFFFFF0 and end 0x100000010 give 0x10 -
        // 0xFFFFFFF0 = 0x20, or 32 samples.
        if (!Complete(slot))
        {
            glrFinishQueryBuffer(ctx);
        }
        // Sequences that did not land with all of the context's work done never will (a
        // target-0 query begun again under another target, no bound buffer): nothing counted.
        *out = Complete(slot) ? static_cast<uint32_t>(Load(slot->endCounter)) -
                                    static_cast<uint32_t>(Load(slot->beginCounter))
                              : 0;
        return 0;
    case kG575QueryResultAvailable:
        if (slot == nullptr || Complete(slot))
        {
            *out = 1;
            return 0;
        }
        // Flushing gets the pending writes to the GPU, so a caller that only polls for
        // availability is not left waiting on unsent commands.
        gldFlush(ctx);
        *out = 0;
        return 0;
    default:
        return kGLDErrorUnsupported;
    }
}

extern "C" int32_t gldCreateQuery(GLDContextRec* ctx, GLDHostQueryRec** out)
{
    if (out == nullptr)
    {
        return kGLDErrorNoMemory;
    }
    *out = nullptr;
    GLDHostQueryRec* query =
        static_cast<GLDHostQueryRec*>(gfxAllocMem(sizeof(GLDHostQueryRec), __FILE__, __LINE__));
    // Either failure ends here, so the record is freed too when it was allocated for a null
    // context.
    if (ctx == nullptr || query == nullptr)
    {
        gfxFreeMem(query, __FILE__, __LINE__);
        return kGLDErrorNoMemory;
    }
    // Until a begin under target 0 changes it, the query answers 0 and available.
    query->target = kG575QueryNoResult;
    query->state = kGLDQueryInactive;
    query->slot = 0;
    // The layer's objects of a buffer whose last growth could not make them.
    if (ctx->queryBuffer != nullptr && ctx->queryHandle == 0 && glrInitQueryBufferHeader(ctx) == 0)
    {
        gfxFreeMem(query, __FILE__, __LINE__);
        return kGLDErrorNoMemory;
    }
    // A full or missing bitmap leads to one growth, after which the added slots are free and the
    // search succeeds.
    while (!TakeSlot(ctx, query->slot))
    {
        if (!GrowBuffer(ctx))
        {
            gfxFreeMem(query, __FILE__, __LINE__);
            return kGLDErrorNoMemory;
        }
    }
    *out = query;
    return 0;
}

extern "C" int32_t gldDestroyQuery(GLDContextRec* ctx, GLDHostQueryRec* query)
{
    if (ctx == nullptr || query == nullptr)
    {
        return 0;
    }
    // The query is ended while its slot is still its own, since ending writes to that slot.
    EndIfActive(ctx, query, kGLDQueryTargets);
    if (ctx->queryPointer != nullptr && query->slot < ctx->querySlots)
    {
        // The inverse of TakeSlot: slot 35 clears bit 3 of word 1. The range check skips slots of
        // a buffer that has since been destroyed.
        BitmapWordRef(ctx, query->slot / 32) &= ~(1u << (query->slot % 32));
    }
    gfxFreeMem(query, __FILE__, __LINE__);
    return 0;
}

extern "C" int32_t gldModifyQuery(GLDContextRec* ctx, GLDHostQueryRec* query, uint32_t what,
                                  const uint32_t* values)
{
    if (ctx == nullptr || query == nullptr)
    {
        return kGLDErrorUnsupported;
    }
    // An active query is ended even when the request is then refused as unsupported.
    EndIfActive(ctx, query, kGLDQueryTargets);
    if (what != 0)
    {
        return kGLDErrorUnsupported;
    }
    // A missing value array counts as 0 and so marks the query as having no result.
    glrSetQueryCounter(query, values == nullptr ? 0 : values[0]);
    return 0;
}

extern "C" int32_t gldGetQueryInfo(GLDContextRec* ctx, GLDHostQueryRec* query, uint32_t pname,
                                   uint32_t* out)
{
    if (ctx == nullptr || query == nullptr || out == nullptr)
    {
        return kGLDErrorUnsupported;
    }
    // These answers need neither a slot nor the GPU, so nothing is flushed or waited for, and an
    // active query is not ended.
    if (query->target == kG575QueryNoResult)
    {
        switch (pname)
        {
        case kG575QueryResult:
            *out = 0;
            return 0;
        case kG575QueryResultAvailable:
            *out = 1;
            return 0;
        default:
            return kGLDErrorUnsupported;
        }
    }
    // A query active under target 4 is left running.
    EndIfActive(ctx, query, kGLDQueryTargets - 1);
    // If the query was just ended above, its end sequence is still outstanding, so this call
    // either waits for it or flushes and reports it as not yet available.
    return glrGetQueryInfo(ctx, query, pname, out);
}
