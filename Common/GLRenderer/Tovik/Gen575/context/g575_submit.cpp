// g575_submit.cpp: command-buffer space, the state sync, submission, flush, finish and the swap
// functions.
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_commandbuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_device.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_error.h"
#include "GHAL3D/CContext.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"

namespace
{
// Results of the transport's GetSpace.
constexpr GHAL3D::RETVAL kSpaceGranted = 0x1;
constexpr GHAL3D::RETVAL kSpaceNever = 0x2;
// May come together with the granted or never bit, so it is tested before them.
constexpr GHAL3D::RETVAL kSpaceFlushFirst = 0x4;

constexpr uint32_t kSpaceUnit = 64;
// The flush command and its second word.
constexpr uint32_t kFlushCommand = 0x02000002;

// Mode bits of the front-buffer switch.
constexpr uint32_t kModeWindowSurface = 0x20;
constexpr uint32_t kModeFrontBuffer = 0x800;
// Holds kModeFrontBuffer plus bit 23, so the tests for kModeFrontBuffer work for both forms.
constexpr uint32_t kModeFrontBufferOld = 0x800800; // for hosts of parameter 701 up to 4
constexpr uint32_t kModeDrawableMask = 0xFF803FC0;
// Equals kModeDrawableMask without kModeFrontBuffer (0xFF8037C0), so a revert notice cannot carry
// the front-buffer bit.
constexpr uint32_t kModeRevertMask = ~0x7FC83Fu;
constexpr uint8_t kParameter701Old = 4;

// Drawable kinds that the kernel may present.
constexpr uint32_t kKindFullScreen = 54;
constexpr uint32_t kKindWindow = 80;

// Header flags bit 1: the client presents its drawable itself.
constexpr uint8_t kFlagClientPresents = 0x2;

// Bits of BindPipeline's result.
constexpr GHAL3D::RETVAL kBound = 0x1;
constexpr GHAL3D::RETVAL kCannotBind = 0x2;
constexpr GHAL3D::RETVAL kFlushFirst = 0x4;
constexpr GHAL3D::RETVAL kFreeSystemMemory = 0x8;
constexpr GHAL3D::RETVAL kFreeVideoMemory = 0x10;
constexpr uint32_t kG575InvalidOperation = 0x502; // GL_INVALID_OPERATION
constexpr uint32_t kG575OutOfMemory = 0x505;      // GL_OUT_OF_MEMORY
// Rounds of one remedy the binding tries at most.
constexpr unsigned int kRemedyAttempts = 3;

// The flags belong to the current command buffer's header, so the answer can change with each
// submission. Without a header the answer is no.
bool ClientPresents(const GLDContextRec* ctx)
{
    return ctx->commandBufferHeader != nullptr &&
           (ctx->commandBufferHeader[kGfxCommandBufferFlags] & kFlagClientPresents) != 0;
}

uint32_t SurfaceId(const GLDContextRec* ctx)
{
    return ctx->drawable == nullptr ? 0
                                    : static_cast<const GLDDrawableRec*>(ctx->drawable)->surfaceId;
}

// Without a transport nothing can be pending, so the flush entries do nothing then.
bool HoldsCommands(const GLDContextRec* ctx)
{
    const GHAL3D::CPublicCommandTransport* transport = g575CommandTransport(ctx);
    return transport != nullptr && !transport->IsCmdBufEmpty();
}

// Covers only work already submitted, so callers submit the current buffer first.
int32_t WaitIdle(GLDContextRec* ctx)
{
    return gfxKernelCallMethod(ctx->connection, kGfxContextMethodWaitIdle, nullptr, 0, nullptr, 0,
                               nullptr, nullptr, nullptr, nullptr);
}

// The binding loop; its last result. A flush asked for makes the state sync send everything.
GHAL3D::RETVAL Bind(GLDContextRec* ctx, bool& sendAll)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    unsigned int flushes = 0;
    unsigned int systemAttempts = 0;
    unsigned int videoAttempts = 0;
    for (;;)
    {
        const GHAL3D::RETVAL r = sp->BindPipeline();
        // Set when something was done this round that could change the next BindPipeline result.
        bool remedy = false;
        if ((r & kFlushFirst) != 0)
        {
            gldFlush(ctx);
            // sendAll is the caller's variable: the flush may have replaced the buffer, and Sync
            // must then send the whole state instead of the changes.
            sendAll = true;
            remedy = true;
            ++flushes;
        }
        if ((r & kFreeSystemMemory) != 0)
        {
            // The call stands left of the ||, so memory is freed even when a flush already counted
            // as a remedy. The attempt is counted whether or not anything was freed.
            remedy = ctx->hw.ghal->FreeSystemMemory() || remedy;
            ++systemAttempts;
        }
        if ((r & kFreeVideoMemory) != 0)
        {
            remedy = ctx->hw.ghal->FreeVideoMemory() || remedy;
            ++videoAttempts;
        }
        // A verdict is final only if no remedy ran in the same round. A result of 0x5 (bound,
        // flush first) flushes and binds again, since the binding was made before the flush.
        if ((r & (kBound | kCannotBind)) != 0 && !remedy)
        {
            return r;
        }
        // Bounds the loop. A pipeline that asks for a flush every time is bound three times and
        // flushed three times, and then the third result goes back as it is.
        if (flushes >= kRemedyAttempts || systemAttempts >= kRemedyAttempts ||
            videoAttempts >= kRemedyAttempts)
        {
            return r;
        }
        // With no verdict and no remedy another round would change nothing. A video-memory request
        // is the exception: it is tried again even when nothing was freed, up to the limit, while
        // a system-memory request that freed nothing stops here.
        if ((r & (kBound | kCannotBind | kFreeVideoMemory)) == 0 && !remedy)
        {
            return r;
        }
    }
}

// Reserves the state's bytes without flushing, lets `write` fill them and gives back what it
// did not write; false when the current buffer cannot take them.
template <class Write> bool WriteState(GLDContextRec* ctx, unsigned int size, Write write)
{
    uint64_t start = 0;
    uint64_t end = 0;
    // Flushing is forbidden because the reservation would otherwise submit the buffer and call the
    // state sync again from inside itself. Sync decides what to do when the space is missing.
    if (g575GetCommandBufferSpaceInByte(ctx, size, true, &start, &end) == 0)
    {
        return false;
    }
    unsigned char* position = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(start));
    // The writer takes the pointer by reference and advances it; how far it moved is what was
    // used.
    write(position);
    const uint64_t at = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(position));
    // The remainder is counted from the rounded end. A size of 100 reserves 128 bytes, so a writer
    // that used 72 gives back 56.
    g575CommandTransport(ctx)->PutSpace(static_cast<unsigned int>(at < end ? end - at : 0));
    return true;
}

// `retried` marks the second pass after a flush and limits the recursion to one level.
int Sync(GLDContextRec* ctx, bool sendAll, bool retried)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    if (sp == nullptr || ctx->hw.ghal == nullptr || g575CommandTransport(ctx) == nullptr)
    {
        return 0;
    }
    if ((Bind(ctx, sendAll) & kBound) == 0)
    {
        // A program whose kernel cannot be made draws nothing: the stage and the word are kept
        // for the host (integer parameter kG575ParameterKernelFailure), and the draw is an
        // invalid operation, or out of memory when the compiler only ran out of it (the
        // binding's remedies freed what they could).
        const GHAL3D::CPublicStateProcessor::SKernelFailure failure = sp->GetKernelFailure();
        // A word of 0 means the binding failed for another reason, and then no GL error is raised.
        if (failure.word != 0)
        {
            ctx->hw.kernelFailure[0] = failure.stage;
            ctx->hw.kernelFailure[1] = failure.word;
            // The cannot-bind bit outweighs the memory bits: a word of 0x8 gives out of memory,
            // while 0xA gives an invalid operation.
            const bool memory = (failure.word & kCannotBind) == 0 &&
                                (failure.word & (kFreeSystemMemory | kFreeVideoMemory)) != 0;
            glrSetError(ctx, memory ? kG575OutOfMemory : kG575InvalidOperation);
        }
        return 0;
    }
    // A successful binding clears the record, so the host does not read the failure of an earlier
    // draw.
    ctx->hw.kernelFailure[0] = 0;
    ctx->hw.kernelFailure[1] = 0;
    uint32_t& forced = ctx->hw.forcedDirty;
    bool written = false;
    // sendAll may have been turned on by Bind just above, so this test must come after the
    // binding.
    if (!sendAll && (forced & kG575ForceAllState) == 0)
    {
        sp->ValidateState();
        // The forced bits are handed over before the dirty test, so that they count in its answer.
        if (forced != 0)
        {
            sp->ForceDirtyState(forced);
        }
        if (!sp->IsStateDirty())
        {
            forced = 0;
            return 1;
        }
        written = WriteState(ctx, sp->GetSyncStateSize(),
                             [&](unsigned char*& position) { sp->SyncState(position); });
    }
    else
    {
        written = WriteState(ctx, sp->GetSendStateSize(),
                             [&](unsigned char*& position) { sp->SendState(position); });
    }
    // The forced word is cleared only once the state is in the buffer; clearing it earlier would
    // lose the request when the space is missing.
    if (written)
    {
        forced = 0;
        return 1;
    }
    if (retried)
    {
        return 0; // the whole state does not fit even a fresh buffer
    }
    // The state goes whole into a fresh buffer. Should that fail too, the next sync sends the
    // whole state again, and then also what the forced-dirty word asked for.
    const uint32_t kept = forced;
    // The submission overwrites the forced-dirty word with kG575ForceAllState, so the old bits had
    // to be saved before it.
    gldFlush(ctx);
    const int result = Sync(ctx, true, true);
    if (result == 0)
    {
        forced |= kept | kG575ForceAllState;
    }
    return result;
}
} // namespace

int glrQuorlSyncState(GLDContextRec* ctx, bool sendAll)
{
    // The entry starts with no retry used, so one flush and second attempt remain.
    return ctx == nullptr ? 0 : Sync(ctx, sendAll, false);
}

void g575NotifyDrawable(GLDContextRec* ctx, uint32_t mode)
{
    // Without a drawable the surface id sent is 0. The kernel's result is not passed on.
    const uint64_t words[4] = {SurfaceId(ctx), mode, ctx->drawableWords[0], ctx->drawableWords[1]};
    gfxKernelCallMethod(ctx->connection, kGfxContextMethodSetDrawable, words, 4, nullptr, 0,
                        nullptr, nullptr, nullptr, nullptr);
}

int g575GetCommandBufferSpaceInByte(GLDContextRec* ctx, uint32_t size, bool noFlush,
                                    uint64_t* start, uint64_t* end)
{
    GHAL3D::CPublicCommandTransport* transport = g575CommandTransport(ctx);
    // Computed in 64 bits so that rounding cannot wrap: 8 becomes 64 and 65 becomes 128, while
    // 0xFFFFFFFF becomes 0x100000000 and is refused below.
    const uint64_t rounded = (uint64_t{size} + kSpaceUnit - 1) / kSpaceUnit * kSpaceUnit;
    if (transport == nullptr || start == nullptr || end == nullptr || rounded > UINT32_MAX)
    {
        return 0;
    }
    const unsigned int bytes = static_cast<unsigned int>(rounded);
    unsigned char* position = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(*start));
    bool submitted = false;
    GHAL3D::RETVAL result = 0;
    for (;;)
    {
        result = transport->GetSpace(bytes, position);
        if ((result & kSpaceFlushFirst) == 0)
        {
            if ((result & (kSpaceGranted | kSpaceNever)) != 0)
            {
                break;
            }
            // Neither granted nor refused: ask again.
            continue;
        }
        // Gives the whole request back before anything else, so that the transport has no
        // reservation open when the buffer is submitted or the caller is turned away.
        transport->PutSpace(bytes);
        if (noFlush)
        {
            return 0;
        }
        if (submitted)
        {
            // A fresh buffer with the whole state in it has no room for the request: no
            // buffer ever will.
            return 0;
        }
        // The order matters: the fresh buffer gets the whole state first, and the caller's
        // commands are reserved behind it. The sync reserves with noFlush, so it does not come
        // back into this branch.
        g575SubmitPacketsToken(ctx, kG575EndFlush);
        // A failed sync leaves the forced-dirty word set, so the next sync sends everything.
        glrQuorlSyncState(ctx, true);
        submitted = true;
        if ((result & (kSpaceGranted | kSpaceNever)) != 0)
        {
            break;
        }
    }
    if ((result & kSpaceNever) != 0 || (result & kSpaceGranted) == 0)
    {
        return 0;
    }
    *start = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(position));
    *end = *start + rounded;
    // The end reflects the rounded size, so callers must work out their unused bytes from *end and
    // not from the size they asked for.
    return 1;
}

// On success the caller holds an open reservation and must close it with g575EndPatchRecord. On
// null nothing is reserved and there is nothing to end.
unsigned char* g575BeginPatchRecord(GLDContextRec* ctx, uint32_t bytes, uint8_t type, uint64_t* end)
{
    uint64_t start = 0;
    if (g575CommandTransport(ctx) == nullptr ||
        g575GetCommandBufferSpaceInByte(ctx, bytes, false, &start, end) == 0)
    {
        return nullptr;
    }
    unsigned char* p = g575BeginPatchHeader(reinterpret_cast<unsigned char*>(start));
    return g575LinkToken(ctx, p, type);
}

void g575EndPatchRecord(GLDContextRec* ctx, unsigned char* position, uint64_t end)
{
    // The position must not lie beyond the end: the difference is unsigned and would wrap to a
    // huge count of unused bytes.
    g575CommandTransport(ctx)->PutSpace(static_cast<unsigned int>(
        end - static_cast<uint64_t>(reinterpret_cast<uintptr_t>(position))));
}

void g575SubmitPacketsToken(GLDContextRec* ctx, uint32_t endType)
{
    GHAL3D::CPublicCommandTransport* transport = g575CommandTransport(ctx);
    if (transport == nullptr)
    {
        return;
    }
    transport->FlushCommandBuffer(GHAL3D::g_cInitFlushType, static_cast<unsigned char>(endType));
    // Must follow the flush, because the token chain has to start in the buffer that replaced the
    // submitted one.
    g575InitPackets(ctx);
    ctx->hw.forcedDirty = kG575ForceAllState;

    const uint32_t mode = ctx->renderTarget.modeBits;
    // The front-buffer bit must still be off, so the switch and its notice happen once and not at
    // every submission. A swap end is left out, as is drawing to a framebuffer object.
    // ClientPresents is asked after the flush and so sees the new buffer's header.
    if (ctx->doubleBuffered != 0 && ctx->drawable != nullptr && ctx->drawableKind == kKindWindow &&
        (mode & kModeWindowSurface) != 0 && (mode & kModeFrontBuffer) == 0 &&
        endType != kG575EndSwap && ctx->drawFramebuffer == nullptr && ClientPresents(ctx))
    {
        ctx->modeBits |=
            ctx->parameter701 <= kParameter701Old ? kModeFrontBufferOld : kModeFrontBuffer;
        // Both copies must agree: the test above reads the render target's copy, and without this
        // line the next submission would send the notice again.
        ctx->renderTarget.modeBits = ctx->modeBits;
        g575NotifyDrawable(ctx, ctx->modeBits & kModeDrawableMask);
    }
}

void g575SendFlush(GLDContextRec* ctx)
{
    uint64_t start = 0;
    uint64_t end = 0;
    // Eight bytes reserve a full 64-byte unit, of which 56 go back below. When no space can be had
    // the flush command is dropped silently.
    if (g575GetCommandBufferSpaceInByte(ctx, 8, false, &start, &end) == 0)
    {
        return;
    }
    unsigned char* p = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(start));
    const uint32_t words[2] = {kFlushCommand, 0};
    std::memcpy(p, words, sizeof(words));
    g575CommandTransport(ctx)->PutSpace(static_cast<unsigned int>(end - (start + sizeof(words))));
}

int32_t g575SwapFlush(GLDContextRec* ctx, uint32_t endType)
{
    // Submits even an empty buffer, unlike gldFlush, because the end type itself has to reach the
    // transport. The tests below then read the flags of the new buffer.
    g575SubmitPacketsToken(ctx, endType);
    if (!ClientPresents(ctx) || ctx->drawable == nullptr ||
        (ctx->drawableKind != kKindFullScreen && ctx->drawableKind != kKindWindow) ||
        glr_io_data.presentCallback == nullptr)
    {
        return 0;
    }
    const GLDDrawableRec* drawable = static_cast<const GLDDrawableRec*>(ctx->drawable);
    // Only windows can present a part: a full-screen drawable passes a null rectangle and height 0
    // even when the rectangle is enabled.
    const bool rectangle = ctx->drawableKind == kKindWindow && ctx->rectangleEnable != 0;
    return glr_io_data.presentCallback(drawable->firstWord, drawable->secondWord,
                                       drawable->surfaceId, rectangle ? ctx->rectangle : nullptr,
                                       rectangle ? ctx->window.height : 0,
                                       ctx->parameter222 != 0 ? 1 : 0);
}

extern "C" int32_t gldFlush(GLDContextRec* ctx)
{
    if (ctx == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    glrReclaimHardwareContextResources(ctx);
    return 0;
}

extern "C" void glrReclaimHardwareContextResources(GLDContextRec* ctx)
{
    if (ctx != nullptr && HoldsCommands(ctx))
    {
        g575SubmitPacketsToken(ctx, kG575EndFlush);
    }
}

extern "C" int32_t gldFinish(GLDContextRec* ctx)
{
    if (ctx == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    // Submitting comes first; commands still in the buffer would otherwise not be covered by the
    // wait.
    glrReclaimHardwareContextResources(ctx);
    return WaitIdle(ctx);
}

extern "C" int32_t glrSwapSwap(GLDContextRec* ctx)
{
    return ctx == nullptr ? kGLDErrorMissingRecord : g575SwapFlush(ctx, kG575EndSwap);
}

extern "C" int32_t glrSwapFlush(GLDContextRec* ctx)
{
    return ctx == nullptr ? kGLDErrorMissingRecord : g575SwapFlush(ctx, kG575EndSwapFlush);
}

extern "C" int32_t glrSwapFinish(GLDContextRec* ctx)
{
    if (ctx == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    // The present callback's result is dropped here; the caller gets the result of the wait.
    g575SwapFlush(ctx, kG575EndSwapFlush);
    return WaitIdle(ctx);
}

extern "C" int32_t glrSwapSwapRevert(GLDContextRec* ctx)
{
    if (ctx == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    // All three must hold: front-buffer mode is on, the first draw buffer is not 1 and a revert is
    // requested. Otherwise this is a plain swap.
    if ((ctx->renderTarget.modeBits & kModeFrontBuffer) != 0 && ctx->hw.drawBuffers[0] != 1 &&
        ctx->swapRevert != 0)
    {
        // Commands recorded for the front buffer are submitted before the mode changes. The bit is
        // still set at that point, so the submission does not switch again.
        glrReclaimHardwareContextResources(ctx);
        ctx->modeBits &= ~kModeFrontBuffer;
        ctx->renderTarget.modeBits = ctx->modeBits;
        g575NotifyDrawable(ctx, ctx->modeBits & kModeRevertMask);
        // The request is used up here, so later swaps skip this block until it is set again. The
        // swap that follows cannot turn the front-buffer mode back on, because its end type is
        // excluded from the switch.
        ctx->swapRevert = 0;
    }
    return glrSwapSwap(ctx);
}

void g575SubmitUnlessEmpty(GLDContextRec* ctx)
{
    // Does the work of glrReclaimHardwareContextResources without the null test, so it is for
    // callers that already hold a context.
    if (HoldsCommands(ctx))
    {
        g575SubmitPacketsToken(ctx, kG575EndFlush);
    }
}
