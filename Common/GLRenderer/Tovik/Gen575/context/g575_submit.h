// g575_submit.h: command-buffer space for the front end's own commands, submission of the
// current buffer, and the host's flush, finish and swap entries on top of it.
//
// Space comes from the context's command transport in whole 64-byte units. When the buffer is
// full it is submitted (closed with an end token and exchanged for the next through the
// GhalInterface) and the whole GPU state is sent again before the request is retried; a request
// that does not fit even a fresh buffer gets nothing. After every submission the token chain
// starts afresh in the new buffer and the next state sync sends everything. End types: 1
// flush, 2 swap, 3 swap-flush and finish.
//
// The state sync (glrQuorlSyncState), which every primitive and every fresh buffer needs, binds
// the pipeline and writes the state the GPU lacks into the buffer.
//
// Binding: BindPipeline's result asks for a flush (4), for system memory (8) or video memory
// (16) to be freed before it is tried again; each remedy is tried at most three times, and the
// binding stops as soon as it is bound or cannot be bound with no remedy applied. State: only
// what changed is synced, unless the command buffer was replaced (forced-dirty bit 31) or a
// flush was asked for, when the whole state is sent; state that does not fit the current
// buffer goes into a fresh one, once, and a send that does not fit even there fails. The size
// a sync or send reserves is an upper bound: what it does not write goes back to the
// transport. A failed sync writes nothing and keeps the forced-dirty word (so the next one sends
// everything); the primitive it was for is dropped (g575_primitive.h).
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "tSTD/Export.h"

namespace GHAL3D
{
class CPublicCommandTransport;
}

// The forced-dirty word of a context whose whole GPU state must be sent again.
constexpr uint32_t kG575ForceAllState = 0x80000000u;

enum : uint32_t
{
    kG575EndFlush = 1,
    kG575EndSwap = 2,
    kG575EndSwapFlush = 3,
};

// Reserves `size` bytes (rounded up to a multiple of 64) of command-buffer space: 1 with the
// range [*start, *end), else 0 with both untouched: the buffer is full and `noFlush` forbids
// submitting it, or the request does not fit a fresh buffer. *start is the transport's starting
// guess. The caller writes into the range and then commits through the transport (PutSpace
// with the bytes it did not use).
int g575GetCommandBufferSpaceInByte(GLDContextRec* ctx, uint32_t size, bool noFlush,
                                    uint64_t* start, uint64_t* end);
// Binds the pipeline and writes the state the GPU needs, the whole state with sendAll: 1, or 0
// when it could not (nothing written then).
int glrQuorlSyncState(GLDContextRec* ctx, bool sendAll);
// Records the front end writes beside the state processor's commands (copies, reads, blits):
// g575BeginPatchRecord reserves `bytes` of command-buffer space (which may submit the buffer)
// and writes the patch header and linked token of the type; null when no space could be had.
// The record's words follow (g575PutWord of g575_commandbuffer.h), and g575EndPatchRecord gives
// back the unused space.
unsigned char* g575BeginPatchRecord(GLDContextRec* ctx, uint32_t bytes, uint8_t type,
                                    uint64_t* end);
void g575EndPatchRecord(GLDContextRec* ctx, unsigned char* position, uint64_t end);
// Submits the current buffer with the end type, restarts the token chain, makes the next sync
// send the whole state, and switches a double-buffered window to its front buffer when the
// kernel says the client presents it itself.
void g575SubmitPacketsToken(GLDContextRec* ctx, uint32_t endType);
// Submits the current buffer with a flush end unless it holds no commands.
void g575SubmitUnlessEmpty(GLDContextRec* ctx);
// Context method 0: the drawable's surface, the mode word given and the drawable words (the
// notice that the drawable's buffers changed hands, such as its front buffer being drawn).
void g575NotifyDrawable(GLDContextRec* ctx, uint32_t mode);
// Writes one flush command (0x02000002, 0).
void g575SendFlush(GLDContextRec* ctx);
// Submits with the end type, then presents a full-screen or window drawable through the host's
// present callback when the new buffer's flags say the client presents it itself: the
// callback's result, else 0.
int32_t g575SwapFlush(GLDContextRec* ctx, uint32_t endType);

extern "C"
{
    // Submit (end type 1) when the buffer holds commands; nothing else. Return 0 (null: 10014
    // for gldFlush, nothing for the other).
    GFX_EXPORT int32_t gldFlush(GLDContextRec* ctx);
    GFX_EXPORT void glrReclaimHardwareContextResources(GLDContextRec* ctx);
    // Submits when the buffer holds commands, then waits until the GPU is idle (context method
    // 6): the kernel's result (10014 for a null context).
    GFX_EXPORT int32_t gldFinish(GLDContextRec* ctx);
    // The swap functions of render dispatch slots 27-29 (10014 for a null context):
    // swap (end type 2), swap-flush (3), swap-finish (3, then wait idle: the kernel's result),
    // and the swap that first leaves front-buffer rendering when it was switched on.
    GFX_EXPORT int32_t glrSwapSwap(GLDContextRec* ctx);
    GFX_EXPORT int32_t glrSwapFlush(GLDContextRec* ctx);
    GFX_EXPORT int32_t glrSwapFinish(GLDContextRec* ctx);
    GFX_EXPORT int32_t glrSwapSwapRevert(GLDContextRec* ctx);
}
