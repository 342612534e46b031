// g575_context.cpp: context creation, reclaim and destruction, and the window-mode bits.
#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"

#include <pthread.h>

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_commandbuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_config.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_drawable.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_error.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_ghal.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_ghalinterface.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_hardwarestate.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_pixelformat.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "Platform/Kernel/ContextRecords.h"
#include "Platform/Kernel/Processor.h"
#include "tSTD/Alloc.h"

namespace
{
// Pixel-format bits read here.
enum : uint32_t
{
    // The values repeat because the kKind bits are tested against kindFlags and the kBuffer bits
    // against bufferModes: 0x2 is full screen in the first word and stereo in the second, so a
    // constant must not be used with the other word.
    kKindFullScreen = 0x2,
    kKindBackingStore = 0x8,
    kKindAuxDepthStencil = 0x800,
    kBufferStereo = 0x2,
    kBufferDouble = 0x8,
};

// Window-mode bits set here.
enum : uint32_t
{
    // The lowest bit here is 0x10: the low four bits of the word hold the colour number that
    // g575WindowModeBits adds, so no flag may be placed there.
    kModeStereo = 0x10,
    kModeDepth = 0x40,
    kModeStencil = 0x80,
    kModeOneAux = 0x100,
    kModeTwoAux = 0x200,
    kModeDouble = 0x400,
    kModeSingle = 0x800,
    kModeSampleBuffers = 0x1000,
    kModeAuxDepthStencil = 0x2000,
    kModeBackingStore = 0x800000,
};

// Bytes of the fence page one fence-slot byte stands for.
constexpr uint64_t kFenceBytesPerSlot = 32;
// Byte of the host configuration record that says which configuration the chip has.
constexpr size_t kHostConfigChipKind = 116;

// The lowest display of the mask below the library's display count.
uint32_t DisplayIndex(uint32_t displayMask)
{
    // Stops at the first set bit, so mask 0x6 with three displays gives 1. A result of 0 means
    // either display 0 or no match; gldCreateContext has already rejected masks that are empty or
    // reach beyond the group's device.
    for (uint32_t index = 0; index < glr_io_data.displayCount && index < kGLDMaxDisplays; ++index)
    {
        if ((displayMask & (1u << index)) != 0)
        {
            return index;
        }
    }
    return 0;
}

// Takes the context out of its group's list of live contexts (nothing when it is not in it);
// the caller holds the group's mutex when the group locks.
void UnlinkFromGroup(GLDContextRec* ctx, GLDSharedRec* shared)
{
    // A null back link means the context is either the head of the list or not in it at all;
    // comparing it with the group's head tells the two apart.
    if (ctx->groupPrevious != nullptr)
    {
        ctx->groupPrevious->groupNext = ctx->groupNext;
    }
    else if (shared != nullptr && shared->contexts == ctx)
    {
        shared->contexts = ctx->groupNext;
    }
    if (ctx->groupNext != nullptr)
    {
        ctx->groupNext->groupPrevious = ctx->groupPrevious;
    }
    // With both links cleared and the head moved on, a second call for the same context finds
    // nothing to change.
    ctx->groupNext = nullptr;
    ctx->groupPrevious = nullptr;
}

// Takes down what creation made, after the record's connection was opened: the hardware state,
// the connection (which ends its mappings, its command buffer and its link) and what the
// GhalInterface still held, then the record.
void UndoContext(GLDContextRec* ctx)
{
    // The hardware state goes first, while the connection and the GhalInterface it was built on
    // still exist. The caller must already have taken the context out of its group, because the
    // record is freed at the end.
    glrDestroyHardwareState(ctx);
    gfxHostPixelReleaseProcessor(&ctx->pixelProcessor);
    gfxKernelClose(ctx->connection);
    if (ctx->hw.ghalInterface != nullptr)
    {
        ctx->hw.ghalInterface->ReleaseLeftovers(false);
        G575GhalInterface::Delete(ctx->hw.ghalInterface);
    }
    gfxFreeMem(ctx->accumBuffer, __FILE__, __LINE__);
    gfxFreeMem(ctx->fenceSlots, __FILE__, __LINE__);
    gfxFreeMem(ctx->queryPointer, __FILE__, __LINE__);
    // The global must not keep pointing at a record that is about to be freed.
    if (gCounterHack == ctx)
    {
        gCounterHack = nullptr;
    }
    gfxFreeMem(ctx, __FILE__, __LINE__);
}

// Opens the connection, takes the first command buffer and maps the two context pages; a
// refused command buffer ends the client. 0 or 10015, with the connection closed on failure.
int32_t OpenKernelContext(GLDContextRec* ctx, uint32_t service)
{
    if (gfxKernelOpen(service, kGfxConnectionContext, &ctx->connection) != kGfxKernelSuccess)
    {
        ctx->connection = 0;
        return kGLDErrorKernelConnection;
    }
    // No result is checked here because a refusal does not come back from this call.
    ctx->commandBufferHeader = g575NextCommandBuffer(ctx);

    uint64_t address = 0;
    uint64_t size = 0;
    if (gfxKernelMapMemory(ctx->connection, kGfxContextMemorySharedPage, &address, &size) !=
        kGfxKernelSuccess)
    {
        // The caller frees just the record when this function fails, so each failure after the
        // open has to close the connection itself.
        gfxKernelClose(ctx->connection);
        return kGLDErrorKernelConnection;
    }
    // Copied out at once, since the second mapping reuses the same two local variables.
    ctx->sharedPage = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
    ctx->sharedPageSize = size;
    if (gfxKernelMapMemory(ctx->connection, kGfxContextMemoryFencePage, &address, &size) !=
        kGfxKernelSuccess)
    {
        gfxKernelClose(ctx->connection);
        return kGLDErrorKernelConnection;
    }
    ctx->fencePage = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
    ctx->fencePageSize = size;
    return 0;
}

// Links the connection to the share group, counts the context and puts it at the head of the
// group's list of live contexts, under the group's mutex whatever its locking flag says. 0 or
// 10015.
int32_t JoinShareGroup(GLDContextRec* ctx, GLDSharedRec* shared)
{
    // The flag cannot decide here: the group starts locking with its second context, and this step
    // is the one that raises the count.
    pthread_mutex_lock(&shared->mutex);
    if (gfxKernelLink(ctx->connection, shared->connection) != kGfxKernelSuccess)
    {
        pthread_mutex_unlock(&shared->mutex);
        return kGLDErrorKernelConnection;
    }
    // Counting and listing wait until the link has succeeded, so a refused link leaves the group
    // as it was.
    g575SharedAddContext(shared);
    ctx->groupPrevious = nullptr;
    ctx->groupNext = shared->contexts;
    if (shared->contexts != nullptr)
    {
        shared->contexts->groupPrevious = ctx;
    }
    shared->contexts = ctx;
    pthread_mutex_unlock(&shared->mutex);
    return 0;
}

// Relies on the caller having checked shared and its device for null. It must run before the
// buffer mask is computed and the window description is copied, because both read fields set here.
void SetCreationFields(GLDContextRec* ctx, const GLDPixelFormatRec& format, GLDSharedRec* shared,
                       void* hostContext, void* hostState)
{
    ctx->cacheLineSize = g575CacheLineSize(gfxProcessorCapabilities());
    ctx->pixelProcessor.defaultData = gfxHostPixelDefaultProcessor();
    ctx->doubleBuffered = (format.bufferModes & kBufferDouble) != 0 ? 1 : 0;
    ctx->swapRevert = 0;
    ctx->parameter701 = 0;
    ctx->shared = shared;
    ctx->hostContext = hostContext;
    // Stays null until gldCreateContext has filled the host's record; it is set there as the last
    // field.
    ctx->hostConfig = nullptr;
    ctx->hostState = hostState;
    ctx->flags[0] = 0;
    ctx->flags[1] = 1;
    ctx->flags[2] = 1;
    ctx->backingStore = (format.kindFlags & kKindBackingStore) != 0 ? 1 : 0;
    ctx->chipConfiguration = shared->chipConfiguration;
    ctx->memoryWord = shared->device->configuration[kG575ConfigMemory2];

    ctx->window.word25 = 25;
    ctx->window.word50 = 50;
    ctx->accumKind = g575AccumKind(format.accumModes);
    ctx->windowKindFlag = 1;
    ctx->parameter203 = 1;
    ctx->polygonSettingsKind = 3;
}
} // namespace

GLDHostStateRec* g575HostState(const GLDContextRec* ctx)
{
    return static_cast<GLDHostStateRec*>(ctx->hostState);
}

GLDHostFramebufferObjectRec* g575DrawFramebuffer(const GLDContextRec* ctx)
{
    return static_cast<GLDHostFramebufferObjectRec*>(ctx->drawFramebuffer);
}

GLDHostFramebufferObjectRec* g575ReadFramebuffer(const GLDContextRec* ctx)
{
    return static_cast<GLDHostFramebufferObjectRec*>(ctx->readFramebuffer);
}

GHAL3D::CPublicCommandTransport* g575CommandTransport(const GLDContextRec* ctx)
{
    // Accepts a null context, unlike the accessors above, which read through the pointer directly.
    return ctx == nullptr ? nullptr : ctx->commandTransport;
}

const uint16_t* getCurrentDrawBuffers(GLDContextRec* ctx)
{
    const GLDHostFramebufferObjectRec* object = g575DrawFramebuffer(ctx);
    // A loaded framebuffer object decides the answer even when it has no host record: the result
    // is then null, not the window's list.
    if (object != nullptr)
    {
        return object->hostRecord == nullptr ? nullptr : object->hostRecord->drawBuffers;
    }
    const GLDHostStateRec* host = g575HostState(ctx);
    return host == nullptr ? nullptr : host->drawBuffers;
}

uint8_t g575CacheLineSize(uint32_t capabilities)
{
    // The 64-byte bit is tested first and wins if both are set; with neither, the size is 32.
    if ((capabilities & kGfxProcessorCacheLine64) != 0)
    {
        return 64;
    }
    return (capabilities & kGfxProcessorCacheLine128) != 0 ? 128 : 32;
}

uint8_t g575AccumKind(uint32_t accumModes)
{
    // Compares the whole word instead of testing bits, so a word with both modes set (0x808000)
    // yields no accumulation kind.
    if (accumModes == 0x8000u)
    {
        return kG575AccumRGBA8;
    }
    return accumModes == 0x800000u ? kG575AccumRGBA16 : kG575AccumNone;
}

uint32_t g575BufferMask(uint32_t modeBits, uint8_t accumKind)
{
    // Colour is present whatever the format. With depth and stencil bits (0xC0) and an
    // accumulation kind, the mask becomes 0x4000 + 0x100 + 0x400 + 0x200 = 0x4700.
    uint32_t mask = 0x4000;
    if ((modeBits & kModeDepth) != 0)
    {
        mask |= 0x100;
    }
    if ((modeBits & kModeStencil) != 0)
    {
        mask |= 0x400;
    }
    if (accumKind != kG575AccumNone)
    {
        mask |= 0x200;
    }
    return mask;
}

extern "C" void glrSetWindowModeBits(uint32_t* modeBits, const GLDPixelFormatRec* format)
{
    if (modeBits == nullptr || format == nullptr)
    {
        return;
    }
    // The depth choice is a two-bit number in bits 24 and 25, matched on the whole depthModes
    // word. Bits are only or-ed in, so the caller's word must have both clear: 0x1000000 left from
    // one format and 0x2000000 from another would read as the default case.
    switch (format->depthModes)
    {
    case 0x400:
        *modeBits |= 0x1000000;
        break;
    case 0x1000:
        *modeBits |= 0x2000000;
        break;
    case 1:
        break;
    default:
        *modeBits |= 0x3000000;
        break;
    }
    // Needs exactly four samples; a format with another count gets just the general sample-buffers
    // bit from g575WindowModeBits.
    if (format->sampleBuffers > 0 && format->samples == 4)
    {
        *modeBits |= 0x4000000;
    }
}

uint32_t g575WindowModeBits(const GLDPixelFormatRec& format)
{
    // For example, a double-buffered format with colour 0x8000, depth 0x1000, stencil 1 and
    // nothing else gives 0x400 + 4 + 0x40 + 0x2000000 = 0x2000444.
    uint32_t bits = 0;
    if ((format.kindFlags & kKindAuxDepthStencil) != 0)
    {
        bits = kModeAuxDepthStencil;
    }
    if ((format.bufferModes & kBufferDouble) != 0)
    {
        bits |= kModeDouble;
    }
    else if ((format.kindFlags & kKindFullScreen) == 0)
    {
        bits |= kModeSingle;
    }
    if ((format.bufferModes & kBufferStereo) != 0)
    {
        bits |= kModeStereo;
    }
    const uint32_t colors = format.colorModes;
    // At most one number is added, and the low four bits are still zero, so += cannot carry into
    // the flags. Ranges are tried from the lowest bits up, so the lowest matching range wins: bits
    // 6-13 give 3, bits 14-19 give 4, bits 20-25 give 0xB. A word with just bits 2-5 set adds
    // nothing.
    if ((colors & 0xFFFFFCu) != 0)
    {
        if ((colors & 0x3FC0u) != 0)
        {
            bits += 3;
        }
        else if ((colors & 0xFC000u) != 0)
        {
            bits += 4;
        }
        else if ((colors & 0x3F00000u) != 0)
        {
            bits += 0xB;
        }
    }
    else if ((colors & 0x3F000000u) != 0)
    {
        // Bits 2-23 are known to be clear here, so this mask can match only through bits 24 and
        // 25. Bits 26 and 27 give 0xD, and bits 28 or 29 alone leave the number at 0.
        if ((colors & 0x3F00000u) != 0)
        {
            bits += 0xC;
        }
        else if ((colors & 0xC000000u) != 0)
        {
            bits += 0xD;
        }
    }
    // The value 1 stands for no depth, as in glrSetWindowModeBits. Any other value counts as
    // depth, 0 included, which sets this bit here and takes the default case there.
    if (format.depthModes != 1)
    {
        bits |= kModeDepth;
    }
    if (format.stencilModes != 1)
    {
        bits |= kModeStencil;
    }
    // Counts other than 1 and 2 set no auxiliary bit.
    if (format.auxBuffers == 1)
    {
        bits |= kModeOneAux;
    }
    else if (format.auxBuffers == 2)
    {
        bits |= kModeTwoAux;
    }
    if (format.sampleBuffers > 0)
    {
        bits |= kModeSampleBuffers;
    }
    if ((format.kindFlags & kKindBackingStore) != 0)
    {
        bits |= kModeBackingStore;
    }
    glrSetWindowModeBits(&bits, &format);
    return bits;
}

extern "C" int32_t gldCreateContext(GLDContextRec** out, const GLDPixelFormatRec* pixelFormat,
                                    GLDSharedRec* shared, GLDHostConfigRec* hostConfig,
                                    void* hostContext, void* hostState)
{
    if (out == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    *out = nullptr;
    const int32_t valid = glrValidatePixelFormat(pixelFormat);
    if (valid != 0)
    {
        return valid;
    }
    if (shared == nullptr || shared->device == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    const GLDPixelFormatRec& format = *pixelFormat;
    const uint32_t deviceMask = shared->device->displayMask;
    // The format's displays must be a non-empty subset of the device's. With device mask 0x3, a
    // format mask of 0x1 passes, 0x4 fails the first test and 0x5 fails the second.
    if ((format.displayMask & deviceMask) == 0 || (format.displayMask & ~deviceMask) != 0)
    {
        return kGLDErrorNoDevice;
    }

    GLDContextRec* ctx =
        static_cast<GLDContextRec*>(gfxAllocMem(sizeof(GLDContextRec), __FILE__, __LINE__));
    if (ctx == nullptr)
    {
        return kGLDErrorNoMemory;
    }
    // Every field of the record has its creation value; those not named below start at 0.
    std::memset(ctx, 0, sizeof(*ctx));
    ctx->displayIndex = DisplayIndex(format.displayMask);
    int32_t result = OpenKernelContext(ctx, shared->device->service);
    if (result != 0)
    {
        // The connection is already closed, or was never opened, so the record is all that is left
        // to free.
        gfxFreeMem(ctx, __FILE__, __LINE__);
        return result;
    }
    // The fence-slot array is made before the context joins its group, so that joining is the
    // last step before the hardware state that can fail.
    const uint64_t slots = ctx->fencePageSize / kFenceBytesPerSlot;
    // A 4096-byte fence page gives 128 slots. An empty page still asks for one byte, so that a
    // null result can be taken as out of memory.
    ctx->fenceSlots =
        static_cast<uint8_t*>(gfxAllocMem(slots == 0 ? 1 : slots, __FILE__, __LINE__));
    if (ctx->fenceSlots == nullptr)
    {
        gfxKernelClose(ctx->connection);
        gfxFreeMem(ctx, __FILE__, __LINE__);
        return kGLDErrorNoMemory;
    }
    std::memset(ctx->fenceSlots, 0, slots == 0 ? 1 : slots);
    result = JoinShareGroup(ctx, shared);
    if (result != 0)
    {
        // UndoContext is not used here because no hardware state exists yet; the three things made
        // so far are released by hand.
        gfxKernelClose(ctx->connection);
        gfxFreeMem(ctx->fenceSlots, __FILE__, __LINE__);
        gfxFreeMem(ctx, __FILE__, __LINE__);
        return result;
    }

    SetCreationFields(ctx, format, shared, hostContext, hostState);
    // The order matters: the buffer mask reads these mode bits and the accumulation kind that
    // SetCreationFields stored.
    ctx->modeBits = g575WindowModeBits(format);
    ctx->bufferMask = g575BufferMask(ctx->modeBits, ctx->accumKind);
    ctx->renderTarget.modeBits = ctx->modeBits;
    ctx->renderTarget.bufferMask = ctx->bufferMask;
    // Copies the first 24 bytes of the window description, from width to word50; the two result
    // words after them are left out.
    std::memcpy(ctx->renderTarget.window, &ctx->window, sizeof(ctx->renderTarget.window));

    result = g575InitializeHardwareState(ctx, pixelFormat);
    if (result != 0)
    {
        // The context has been visible to the group since JoinShareGroup, so it leaves the list
        // under the mutex before its memory is freed; otherwise a neighbour's links would point at
        // a freed record.
        pthread_mutex_lock(&shared->mutex);
        UnlinkFromGroup(ctx, shared);
        pthread_mutex_unlock(&shared->mutex);
        UndoContext(ctx);
        return result;
    }

    if (hostConfig != nullptr)
    {
        // Bit 1 of the configuration word selects 1, otherwise 3. The value is copied as bytes
        // because the host's record is addressed by byte offset.
        const uint32_t chipKind = (ctx->chipConfiguration & 0x2u) != 0 ? 1 : 3;
        std::memcpy(hostConfig->bytes + kHostConfigChipKind, &chipKind, sizeof(chipKind));
        glrSetConfigData(ctx, hostConfig, pixelFormat);
        ctx->hostConfig = hostConfig;
    }
    *out = ctx;
    return 0;
}

extern "C" void gldReclaimContext(GLDContextRec* ctx)
{
    if (ctx == nullptr)
    {
        return;
    }
    // Runs while the connection is open and before the kernel is told to reclaim.
    glrReclaimHardwareContextResources(ctx);
    // A refusal changes nothing the context relies on.
    gfxKernelCallMethod(ctx->connection, kGfxContextMethodReclaim, nullptr, 0, nullptr, 0, nullptr,
                        nullptr, nullptr, nullptr);
}

extern "C" int32_t gldDestroyContext(GLDContextRec* ctx)
{
    if (ctx == nullptr)
    {
        return 0;
    }
    GLDSharedRec* shared = ctx->shared;
    // The result records whether the mutex was really taken, and the matching unlock needs it. The
    // list change, the release of the bindings and the walk over the programs all happen inside
    // this one locked section.
    const bool locked = g575LockShared(shared);
    UnlinkFromGroup(ctx, shared);
    // The stages' bindings first, so that deleting the context's entries destroys their caches
    // (with the shader handles, through this context's state processor).
    g575ReleaseStageBindings(ctx);
    // Walks every program of the group, not just the ones this context has bound, so that none
    // keeps an entry for a context whose record is about to be freed.
    for (GLDPipelineProgramRec* program = shared == nullptr ? nullptr : shared->programs;
         program != nullptr; program = program->next)
    {
        glrCleanContextFromProgram(ctx, program);
    }
    g575UnlockShared(shared, locked);

    // Comes before UndoContext, which closes the connection and frees the record that holds the
    // drawable's fields.
    glrReleaseDrawable(ctx);
    UndoContext(ctx);
    return 0;
}
