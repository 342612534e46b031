// g575_query.h: occlusion queries, counted by the GPU writing its depth (samples-passed)
// counter into the context's query buffer.
//
// The query buffer is page-aligned process memory the kernel makes GPU-visible (context method
// 17): a 32-byte header (its own CPU address, the GPU address, the kernel's handle and the size)
// and from byte 32 slots of 48 bytes, six 64-bit words each: begin counter, begin sequence
// written by the GPU, begin sequence expected, end counter, end sequence written, end sequence
// expected. A query takes one slot for its life. Beginning and ending a query each write a
// counter and a sequence number into its slot through the command transport; a result is ready
// once both written sequences equal the expected ones, and is the difference of the counters.
//
// The buffer starts at 4096 bytes (64 slots) and doubles when every slot is taken (after the
// GPU has finished with it), keeping its contents, so slots survive growth. The doubled buffer
// is made visible before the old one's visibility is released: a growth that fails leaves the
// old buffer in use. Every wait ends: a result whose sequences have not landed after one
// finish reports 0, and a send that finds the command buffer full retries once after
// submitting it, then gives up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "tSTD/Export.h"

constexpr uint32_t kG575QueryHeaderBytes = 32;
constexpr uint32_t kG575QuerySlotBytes = 48;
constexpr uint32_t kG575QueryFirstBytes = 4096;
constexpr uint32_t kG575QueryNoResult = 0xFFFFFFFFu;    // target word: nothing to report
constexpr uint32_t kG575QuerySamplesPassed = 0x8914u;   // target word after a target-0 begin
constexpr uint32_t kG575QueryResult = 0x8866u;          // pname
constexpr uint32_t kG575QueryResultAvailable = 0x8867u; // pname

// One slot of the query buffer.
struct G575QuerySlot
{
    uint64_t beginCounter;
    uint64_t beginWritten;
    uint64_t beginExpected;
    uint64_t endCounter;
    uint64_t endWritten;
    uint64_t endExpected;
};
static_assert(sizeof(G575QuerySlot) == 48, "query slot is 48 bytes");
static_assert(offsetof(G575QuerySlot, endCounter) == 24, "");

// The header of the query buffer.
struct G575QueryHeader
{
    uint64_t cpuAddress;
    uint64_t gpuAddress;
    uint64_t kernelHandle;
    uint32_t size;
    uint32_t unused;
};
static_assert(sizeof(G575QueryHeader) == 32, "query buffer header is 32 bytes");

// Slots of a buffer of `size` bytes: as many 48-byte slots as fit after the header, rounded
// down to a multiple of 32.
inline uint32_t g575QuerySlotCount(uint32_t size)
{
    return size < kG575QueryHeaderBytes ? 0 : ((size - kG575QueryHeaderBytes) / 48) & ~31u;
}

extern "C"
{
    // A query in the first free slot, growing the buffer when every slot is taken: 0, or 10016
    // with *out null when no buffer (or no larger one) can be obtained.
    GFX_EXPORT int32_t gldCreateQuery(GLDContextRec* ctx, GLDHostQueryRec** out);
    // Ends the query if active, frees its slot and the record; 0.
    GFX_EXPORT int32_t gldDestroyQuery(GLDContextRec* ctx, GLDHostQueryRec* query);
    // Ends the query if active; `what` 0 sets the counter from values[0] (0: nothing to report
    // until the query is begun again); 0, or 10010 for any other `what`.
    GFX_EXPORT int32_t gldModifyQuery(GLDContextRec* ctx, GLDHostQueryRec* query, uint32_t what,
                                      const uint32_t* values);
    // The result (0x8866) or whether it is available (0x8867); 0, or 10010 for other pnames.
    GFX_EXPORT int32_t gldGetQueryInfo(GLDContextRec* ctx, GLDHostQueryRec* query, uint32_t pname,
                                       uint32_t* out);
}

// Begin and end a query under a target (only target 0 is counted); called by the dispatch
// update's queries loader and the entries above.
void glrBeginQuery(GLDContextRec* ctx, GLDHostQueryRec* query, uint32_t target);
void glrEndQuery(GLDContextRec* ctx, GLDHostQueryRec* query, uint32_t target);
int32_t glrGetQueryInfo(GLDContextRec* ctx, GLDHostQueryRec* query, uint32_t pname, uint32_t* out);
void glrSetQueryCounter(GLDHostQueryRec* query, uint32_t value);
// Waits for all of the context's GPU work.
void glrFinishQueryBuffer(GLDContextRec* ctx);
// The first buffer (size 0) or one twice the size carrying the old contents, made GPU-visible
// with its header written; the old one's visibility is released and its memory freed only once
// the new one is visible. 0 with the new address and size, else non-zero with nothing changed.
int32_t glkern_get_query_buffer(GfxKernelConnection connection, void** buffer, uint32_t* size);
// Makes the layer's buffer resource, buffer state and query-buffer handle for the buffer,
// deleting the previous ones; 1, or 0 (with none) when any cannot be made.
int glrInitQueryBufferHeader(GLDContextRec* ctx);
// Context teardown: releases the buffer's visibility, frees it and its slot bitmap and deletes
// the layer's objects.
void g575DestroyQueryBuffer(GLDContextRec* ctx);
