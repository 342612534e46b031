// g575_drawable.cpp: gldAttachDrawable and letting go of a drawable.
#include "Common/GLRenderer/Tovik/Gen575/context/g575_drawable.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/device/g575_device.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"
#include "Platform/Kernel/ContextRecords.h"
#include "tSTD/Alloc.h"

namespace
{
// Window mode bits read and changed here.
constexpr uint32_t kModeColorFormat = 0xF;
// Together with kModeDouble this makes AttachFullScreen set kModeFullScreenDouble.
constexpr uint32_t kModeStereo = 0x10;
constexpr uint32_t kModeWindowSurface = 0x20;
// Cleared before each window, pixel-buffer or full-screen attach, because kModeHostMask would
// otherwise pass bits left from an earlier attach to the host's callback.
constexpr uint32_t kModeKernelBits = 0x7F0000; // bits 16-22
constexpr uint32_t kModeDouble = 0x400;
constexpr uint32_t kModeFullScreenDouble = 0x8000;
constexpr uint32_t kModeBuffersWithFormat = 0x33C0; // depth, stencil, aux, samples, aux depth
// Shares no bit with kModeHostMask. The colour format is left out, since it travels in a request
// field of its own.
constexpr uint32_t kModeRequestMask = 0xFF803FC0;
constexpr uint32_t kModeHostMask = 0x7F803F;

// Host configuration record: bit 1 of its first word (a window-system drawable) and byte 46
// (the kernel's mode bit 0x10).
constexpr uint32_t kConfigWindowBit = 0x2;
constexpr size_t kConfigModeByte = 46;

// The display-surface connection's user count is a byte.
constexpr uint8_t kMaxDisplayUsers = 0xFF;

// What one attach of a kind holds so far: a display-connection use counted for the new
// drawable, which a failure gives back and success hands to the drawable.
struct PendingUse
{
    bool held = false;
    // Means something only while held is true.
    uint32_t display = 0;
};

// Sends four zero words and ignores the result, so letting go of a drawable cannot fail here.
void TellNoSurface(GLDContextRec* ctx)
{
    const uint64_t zeros[4] = {0, 0, 0, 0};
    gfxKernelCallMethod(ctx->connection, kGfxContextMethodSetDrawable, zeros, 4, nullptr, 0,
                        nullptr, nullptr, nullptr, nullptr);
}

// Counts one user less of a display's connection, closing it with the last.
void DropDisplayUse(uint32_t display)
{
    // The count is an unsigned byte, so taking one from zero would wrap to 255 and keep the
    // connection open.
    if (display >= kGLDMaxDisplays || glr_io_data.displayConnectionUsers[display] == 0)
    {
        return;
    }
    if (--glr_io_data.displayConnectionUsers[display] == 0 &&
        glr_io_data.displayConnections[display] != 0)
    {
        gfxKernelClose(glr_io_data.displayConnections[display]);
        // Zero marks the display as unconnected, which makes the next full-screen attach open a
        // new connection.
        glr_io_data.displayConnections[display] = 0;
    }
}

// Step 9 of an attach: lets go of the current drawable, gives back what this attach counted,
// tells the kernel the context has no surface.
int32_t Fail(GLDContextRec* ctx, const PendingUse& pending)
{
    // The old drawable and the failed attach may each hold a use of the same display. With a count
    // of 2, this release takes it to 1 and the pending drop below takes it to 0 and closes the
    // connection once.
    glrReleaseDrawable(ctx);
    if (pending.held)
    {
        DropDisplayUse(pending.display);
    }
    TellNoSurface(ctx);
    return kGLDErrorAttachFailed;
}

// Needs a non-null hostConfig, which SetConfigWindowBit checks first. The bytes are copied because
// the record is a byte array, not an aligned word.
uint32_t ConfigWord(const GLDContextRec* ctx)
{
    uint32_t word = 0;
    std::memcpy(&word, ctx->hostConfig->bytes, sizeof(word));
    return word;
}

void SetConfigWindowBit(GLDContextRec* ctx, bool on)
{
    if (ctx->hostConfig == nullptr)
    {
        return;
    }
    const uint32_t word =
        on ? ConfigWord(ctx) | kConfigWindowBit : ConfigWord(ctx) & ~kConfigWindowBit;
    std::memcpy(ctx->hostConfig->bytes, &word, sizeof(word));
}

uint8_t DisplayFlag(uint32_t display)
{
    return glr_io_data.displayFlags == nullptr || display >= kGLDMaxDisplays
               ? 0
               : glr_io_data.displayFlags[display];
}

// The host's surface-attach callback for the drawable: true when it bound the surface.
bool AttachSurface(GLDContextRec* ctx, GLDDrawableRec* drawable)
{
    // The callback gets the address of surfaceId and may change it, so callers read the id only
    // after this returns. It also uses ctx->displayIndex, which a full-screen attach must
    // therefore set beforehand.
    return glr_io_data.surfaceAttachCallback != nullptr &&
           glr_io_data.surfaceAttachCallback(drawable->firstWord, drawable->secondWord,
                                             &drawable->surfaceId, ctx->modeBits & kModeHostMask,
                                             g575DisplayService(ctx->displayIndex)) == 0;
}

// Context method 11: true with the reply.
bool SendAttach(GLDContextRec* ctx, uint32_t surfaceId, uint32_t format, uint32_t wordA,
                uint32_t wordB, GfxAttachReply& reply)
{
    GfxAttachRequest request = {};
    request.surfaceId = surfaceId;
    request.modeBits = ctx->modeBits & kModeRequestMask;
    request.format = format;
    request.drawableWords[0] = wordA;
    request.drawableWords[1] = wordB;
    request.parameter306 = ctx->parameter306;
    request.parameter298Set = ctx->parameter298Set;
    std::memcpy(request.parameter298, ctx->parameter298, sizeof(request.parameter298));
    // Cleared on each call so that a second attempt starts without values from the first.
    reply = GfxAttachReply();
    size_t replySize = sizeof(reply);
    return gfxKernelCallMethod(ctx->connection, kGfxContextMethodAttachDrawable, nullptr, 0,
                               &request, sizeof(request), nullptr, nullptr, &reply,
                               &replySize) == kGfxKernelSuccess;
}

// The colour format code of a surface (context method 4); false when the kernel refuses.
bool SurfaceFormat(GLDContextRec* ctx, uint32_t surfaceId, uint32_t& format)
{
    const uint64_t in = surfaceId;
    uint64_t out[3] = {};
    uint32_t outCount = 3;
    if (gfxKernelCallMethod(ctx->connection, kGfxContextMethodSurfaceInfo, &in, 1, nullptr, 0, out,
                            &outCount, nullptr, nullptr) != kGfxKernelSuccess)
    {
        return false;
    }
    // Only the low four bits count: a first word of 0x25 gives format 5.
    format = static_cast<uint32_t>(out[0]) & kModeColorFormat;
    return true;
}

// Step 3: a window or pixel buffer, tried twice, the second time with any format. True with the
// reply; the kernel's mode update is applied.
bool AttachWindowOrBuffer(GLDContextRec* ctx, uint32_t kind, GLDDrawableRec* drawable,
                          uint32_t wordA, uint32_t wordB, GfxAttachReply& reply)
{
    // The first attempt asks for the context's own format; only the second asks for
    // kGfxAnySurfaceFormat.
    uint32_t format = ctx->modeBits & kModeColorFormat;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        ctx->modeBits = (ctx->modeBits | kModeWindowSurface) & ~kModeKernelBits;
        ctx->windowKindFlag = kind == kG575DrawableWindow ? 1 : 0;
        // A window gets its surface from the host's callback, again on the second attempt, whereas
        // a pixel buffer must already carry a surface id. Without a surface the kernel is not
        // asked.
        bool attached =
            kind == kG575DrawableWindow ? AttachSurface(ctx, drawable) : drawable->surfaceId != 0;
        attached = attached && SendAttach(ctx, drawable->surfaceId, format, wordA, wordB, reply);
        if (attached)
        {
            ctx->chipConfiguration = reply.chipConfiguration;
            ctx->memoryWord = reply.memoryWord;
            // Only bits inside kGfxAttachModeMask are taken from the reply; the others keep the
            // context's values.
            ctx->modeBits =
                (ctx->modeBits & ~kGfxAttachModeMask) | (reply.modeUpdate & kGfxAttachModeMask);
            if (ctx->hostConfig != nullptr)
            {
                ctx->hostConfig->bytes[kConfigModeByte] =
                    (reply.modeUpdate & kGfxAttachModeConfigBit) != 0 ? 1 : 0;
            }
            return true;
        }
        if (attempt == 1)
        {
            return false;
        }
        uint32_t surface = 0;
        // When the query fails or the formats already agree, the mode bits stay as they are and
        // the second attempt still goes ahead.
        if (SurfaceFormat(ctx, drawable->surfaceId, surface) && surface != format)
        {
            // The kernel wants the surface's own format: only a context without buffers that
            // depend on the format can take it.
            if ((ctx->modeBits & kModeBuffersWithFormat) != 0)
            {
                return false;
            }
            // Keeps the context's format equal to the surface's: mode bits 0x425 with surface
            // format 3 become 0x423.
            ctx->modeBits = (ctx->modeBits & ~kModeColorFormat) | surface;
            // With a framebuffer bound, renderTarget does not describe the window, so its format
            // is left alone.
            if (ctx->drawFramebuffer == nullptr)
            {
                ctx->renderTarget.modeBits =
                    (ctx->renderTarget.modeBits & ~kModeColorFormat) | surface;
            }
        }
        format = kGfxAnySurfaceFormat;
    }
    return false;
}

// Step 4: a full-screen display. True with the reply; `pending` tells whether a use of the
// display's connection was counted for the new drawable.
bool AttachFullScreen(GLDContextRec* ctx, GLDDrawableRec* drawable, GfxAttachReply& reply,
                      PendingUse& pending)
{
    const uint32_t display = drawable->displayIndex;
    const uint32_t deviceMask = ctx->shared != nullptr && ctx->shared->device != nullptr
                                    ? ctx->shared->device->displayMask
                                    : 0;
    // The range tests come before the shift and before the per-display arrays are indexed. Display
    // 2 needs bit 0x4 in the device's mask; without a device the mask is 0 and no display is
    // accepted.
    if (display >= kGLDMaxDisplays || display >= glr_io_data.displayCount ||
        (deviceMask & (1u << display)) == 0)
    {
        return false;
    }
    ctx->displayIndex = display;
    ctx->modeBits &= ~(kModeWindowSurface | kModeKernelBits);
    // Mode bits 0x410 become 0x8410. Bit 0x8000 lies inside kModeHostMask while kModeDouble does
    // not, so this is how the combination reaches the calls that use that mask.
    if ((ctx->modeBits & (kModeDouble | kModeStereo)) == (kModeDouble | kModeStereo))
    {
        ctx->modeBits |= kModeFullScreenDouble;
    }
    ctx->windowKindFlag = 1;
    uint32_t surfaceId = drawable->surfaceId;
    if (surfaceId != 0)
    {
        // A drawable with a surface id is bound through the host's callback and counts no display
        // use, so pending stays empty.
        ctx->modeBits |= kModeWindowSurface;
        if (!AttachSurface(ctx, drawable))
        {
            return false;
        }
        surfaceId = drawable->surfaceId;
    }
    else
    {
        // One more use would wrap the byte to 0 and make a connection in use look unused. Tested
        // before opening, so a refusal leaves nothing to undo.
        if (glr_io_data.displayConnectionUsers[display] == kMaxDisplayUsers)
        {
            return false;
        }
        // Drawables on the same display share one connection, opened by the first of them.
        if (glr_io_data.displayConnections[display] == 0)
        {
            GfxKernelConnection connection = 0;
            if (gfxKernelOpen(g575DisplayService(display), kGfxConnectionDisplaySurface,
                              &connection) != kGfxKernelSuccess)
            {
                return false;
            }
            glr_io_data.displayConnections[display] = connection;
        }
        // Counted before the mode call, so if that call or the later attach request fails, the
        // caller's Fail gives the use back through pending.
        ++glr_io_data.displayConnectionUsers[display];
        pending.held = true;
        pending.display = display;
        const uint64_t mode[2] = {DisplayFlag(display), ctx->modeBits & kModeHostMask};
        if (gfxKernelCallMethod(glr_io_data.displayConnections[display],
                                kGfxDisplayMethodFullScreenMode, mode, 2, nullptr, 0, nullptr,
                                nullptr, nullptr, nullptr) != kGfxKernelSuccess)
        {
            return false;
        }
        // Widened before the complement, so the upper bits are all ones: flag 0 gives 0xFFFFFFFF
        // and flag 1 gives 0xFFFFFFFE.
        surfaceId = ~static_cast<uint32_t>(DisplayFlag(display));
    }
    if (!SendAttach(ctx, surfaceId, kGfxAnySurfaceFormat, 0, 0, reply))
    {
        return false;
    }
    ctx->chipConfiguration = reply.chipConfiguration;
    ctx->memoryWord = reply.memoryWord;
    return true;
}

// Step 6: the accumulation buffer for the drawable's size; false when it could not be had
// (the context is then left without one).
bool SizeAccumBuffer(GLDContextRec* ctx)
{
    if (ctx->accumKind == kG575AccumNone)
    {
        return true;
    }
    uint32_t bytes = 0;
    const bool fits =
        g575AccumBufferBytes(ctx->accumKind, ctx->window.width, ctx->window.height, &bytes);
    // Compares bytes, not dimensions: at 4 bytes a pixel, 800x600 and 600x800 both need 1,920,000,
    // so the buffer and its contents are kept.
    if (fits && bytes == ctx->accumBufferSize && (bytes == 0 || ctx->accumBuffer != nullptr))
    {
        return true;
    }
    gfxFreeMem(ctx->accumBuffer, __FILE__, __LINE__);
    // Pointer and size are reset together, so each early return below leaves a consistent "no
    // buffer" state.
    ctx->accumBuffer = nullptr;
    ctx->accumBufferSize = 0;
    if (!fits)
    {
        return false;
    }
    if (bytes == 0)
    {
        return true;
    }
    ctx->accumBuffer = gfxAllocMem(bytes, __FILE__, __LINE__);
    if (ctx->accumBuffer == nullptr)
    {
        return false;
    }
    // A new buffer holds zeros: a return before any clear draws black, never stale memory.
    std::memset(ctx->accumBuffer, 0, bytes);
    ctx->accumBufferSize = bytes;
    return true;
}

// Must run before SizeAccumBuffer, which works from the width and height stored here.
void StoreSize(GLDContextRec* ctx, const GfxAttachReply& reply)
{
    ctx->window.width = reply.width;
    ctx->window.height = reply.height;
    ctx->window.results[0] = reply.results[0];
    ctx->window.results[1] = reply.results[1];
}

void SetRenderTargetFromWindow(GLDContextRec* ctx)
{
    ctx->renderTarget.modeBits = ctx->modeBits;
    ctx->renderTarget.bufferMask = ctx->bufferMask;
    // Copies the leading bytes of ctx->window, so its layout must match the array, with width and
    // height in the first two elements as Override writes them.
    std::memcpy(ctx->renderTarget.window, &ctx->window, sizeof(ctx->renderTarget.window));
}

// Step 8: the render-target description override.
int32_t Override(GLDContextRec* ctx, const void* record)
{
    // A null record ends an override by describing the window again. Neither path touches the
    // attached drawable or calls the kernel.
    if (record == nullptr)
    {
        SetRenderTargetFromWindow(ctx);
        SetConfigWindowBit(ctx, ctx->windowKindFlag == 1);
        return 0;
    }
    const GLDRenderTargetOverrideRec& override =
        *static_cast<const GLDRenderTargetOverrideRec*>(record);
    uint16_t width = 0;
    uint16_t height = 0;
    // Without a host object the size stays 0x0.
    if (override.hostObject != nullptr)
    {
        const uint8_t* object = static_cast<const uint8_t*>(override.hostObject);
        std::memcpy(&width, object + kGLDOverrideObjectWidth, sizeof(width));
        std::memcpy(&height, object + kGLDOverrideObjectHeight, sizeof(height));
    }
    ctx->renderTarget.modeBits = override.modeWord;
    ctx->renderTarget.bufferMask = override.bufferMask;
    std::memset(ctx->renderTarget.window, 0, sizeof(ctx->renderTarget.window));
    ctx->renderTarget.window[0] = width;
    ctx->renderTarget.window[1] = height;
    SetConfigWindowBit(ctx, false);
    return 0;
}

bool HostFramebufferBound(const GLDContextRec* ctx)
{
    return ctx->hostState != nullptr &&
           static_cast<const GLDHostStateRec*>(ctx->hostState)->drawFramebuffer != nullptr;
}
} // namespace

// Rounds the width up to a multiple of 8: 801x600 at 4 bytes a pixel is 808 * 600 * 4 = 1,939,200.
// An accumulation kind other than the two named gives 0 bytes and succeeds.
bool g575AccumBufferBytes(uint8_t accumKind, uint32_t width, uint32_t height, uint32_t* bytes)
{
    const uint64_t pixel = accumKind == kG575AccumRGBA8 ? 4 : accumKind == kG575AccumRGBA16 ? 8 : 0;
    // Computed in 64 bits so that a size beyond 32 bits is refused instead of wrapped: 32768x32768
    // at 8 bytes is 2^33.
    const uint64_t total = (uint64_t{width} + 7) / 8 * 8 * height * pixel;
    if (total > UINT32_MAX)
    {
        *bytes = 0;
        return false;
    }
    *bytes = static_cast<uint32_t>(total);
    return true;
}

// Returns an attach result or an error code. Some errors still leave the new drawable attached:
// kGLDErrorNoMemory is returned after it has been recorded.
extern "C" int32_t gldAttachDrawable(GLDContextRec* ctx, uint32_t kind, void* record,
                                     uint32_t extra)
{
    if (ctx == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    const PendingUse none;
    switch (kind)
    {
    case kG575DrawableDetach:
        if (record != nullptr)
        {
            // A detach with a record is reported as a failure, yet the current drawable is let go
            // all the same.
            return Fail(ctx, none);
        }
        glrReleaseDrawable(ctx);
        TellNoSurface(ctx);
        return kG575AttachDetached;
    case kG575DrawableOffScreen:
        return Fail(ctx, none);
    case kG575DrawableOverride:
        return Override(ctx, record);
    case kG575DrawableFullScreen:
    case kG575DrawableWindow:
    case kG575DrawablePixelBuffer:
        if (record == nullptr)
        {
            // Returns without Fail, so the current drawable stays attached.
            return kGLDErrorAttachFailed;
        }
        break;
    default:
        glrReleaseDrawable(ctx);
        TellNoSurface(ctx);
        return kGLDErrorUnsupported;
    }

    GLDDrawableRec* drawable = static_cast<GLDDrawableRec*>(record);
    // Only pixel buffers use extra: 0x0302 gives wordA 3 and wordB 2.
    const uint32_t wordA = kind == kG575DrawablePixelBuffer ? (extra >> 8) & 0xFF : 0;
    const uint32_t wordB = kind == kG575DrawablePixelBuffer ? extra & 0xFF : 0;
    GfxAttachReply reply = {};
    PendingUse pending;
    const bool attached = kind == kG575DrawableFullScreen
                              ? AttachFullScreen(ctx, drawable, reply, pending)
                              : AttachWindowOrBuffer(ctx, kind, drawable, wordA, wordB, reply);
    if (!attached)
    {
        return Fail(ctx, pending);
    }

    int32_t result = 0;
    if ((reply.status & kGfxAttachStatusUsable) == 0)
    {
        StoreSize(ctx, reply);
        result = kGLDErrorNoMemory;
    }
    else if (record != ctx->drawable)
    {
        StoreSize(ctx, reply);
        result = kG575AttachOther;
    }
    else if (reply.width == ctx->window.width && reply.height == ctx->window.height)
    {
        result = kG575AttachSame;
    }
    else
    {
        StoreSize(ctx, reply);
        result = kG575AttachResized;
    }
    // Replaces whatever result was chosen above, but the attach still completes.
    if (!SizeAccumBuffer(ctx))
    {
        result = kGLDErrorNoMemory;
    }

    // Runs after the new use is counted, so reattaching on the same display takes the count 1, 2,
    // 1 and keeps the connection open. It must also come after the comparison with ctx->drawable
    // and before the fields below, which it reads and clears.
    glrReleaseDrawable(ctx);
    ctx->drawable = record;
    ctx->drawableKind = kind;
    ctx->drawableWords[0] = wordA;
    ctx->drawableWords[1] = wordB;
    // Ownership of the counted use passes to the drawable here; glrReleaseDrawable gives it back.
    ctx->drawableHoldsDisplay = pending.held ? 1 : 0;
    ctx->drawableDisplay = pending.display;
    // While the host has a framebuffer bound, the render target and the configuration's window bit
    // keep describing that framebuffer.
    if (HostFramebufferBound(ctx))
    {
        return result;
    }
    SetRenderTargetFromWindow(ctx);
    ctx->windowFlag0 = ctx->windowKindFlag;
    SetConfigWindowBit(ctx, ctx->windowKindFlag == 1);
    return result;
}

// A repeated call does nothing, because the first one clears ctx->drawable. The kernel is not
// told; callers that end with no surface call TellNoSurface themselves.
extern "C" void glrReleaseDrawable(GLDContextRec* ctx)
{
    if (ctx == nullptr || ctx->drawable == nullptr)
    {
        return;
    }
    ctx->drawable = nullptr;
    ctx->drawableWords[0] = 0;
    ctx->drawableWords[1] = 0;
    if (ctx->drawableHoldsDisplay != 0)
    {
        // Cleared along with the drop so that one counted use is given back only once.
        ctx->drawableHoldsDisplay = 0;
        DropDisplayUse(ctx->drawableDisplay);
    }
}

// Leaves the mode bits untouched and returns 1 for any argument.
extern "C" uint32_t glrSanitizeWindowModeBits(uint32_t*)
{
    return 1;
}

extern "C" void glrDrawableChanged(GLDContextRec*) {}
