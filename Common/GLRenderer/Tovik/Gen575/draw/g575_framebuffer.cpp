// g575_framebuffer.cpp: the window-system framebuffer binding (slot selection, the render-target
// surfaces of the slots, the front-buffer notice) and ClipRectangle.
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"

#include <cstdlib>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_stategroups.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "GHAL3D/CPublicCommandTransport.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/CResource.h"
#include "GHAL3D/CSurfaceState.h"

namespace
{
// Render-target mode word.
constexpr uint32_t kModeColorFormat = 0xF;
constexpr uint32_t kModeStereo = 0x10;
constexpr uint32_t kModeWindowSurface = 0x20;
constexpr uint32_t kModeOneAux = 0x100;
constexpr uint32_t kModeTwoAux = 0x200;
// These two bits are compared as a number rather than tested as flags, so a mode holding 0x200
// passes both the kModeOneAux and the kModeTwoAux comparison, while 0x100 passes only the first.
constexpr uint32_t kModeAuxMask = 0x300;
constexpr uint32_t kModeDouble = 0x400;
constexpr uint32_t kModeFrontBuffer = 0x800;
// Window mode bits.
constexpr uint32_t kWindowFrontBuffer = 0x800800;
constexpr uint32_t kWindowAuxDepth = 0x2000;
constexpr uint32_t kWindowKindShift = 20;
constexpr uint32_t kWindowKindMask = 0x7;
constexpr uint32_t kWindowKindSixFaces = 3;
// Both bits of kWindowFrontBuffer (0x800000 and 0x800) lie inside this mask, so the front-buffer
// mark survives into the word MarkFrontBuffer sends.
constexpr uint32_t kModeDrawableMask = 0xFF803FC0;
// The configuration record's byte saying the 8-bit colour format may be written as sRGB.
constexpr size_t kConfigSRGBCapable = 49;

constexpr uint32_t kSlots = kG575TextureSlots;
constexpr uint32_t kDrawBuffers = 8;

constexpr uint16_t kGLAux0 = 0x409;
constexpr uint16_t kGLAux1 = 0x40A;
constexpr uint32_t kFormatBGRA8 = 0x58;
constexpr uint32_t kFormatBGRA8SRGB = 0x59;
// Every binding of a render target: colour, depth, and the shader and copy bindings.
constexpr GHAL3D::RESOURCE_BINDING kRenderTargetBindings = 63;

// Maps the colour code in the low four mode bits to a surface format. A code without a case gives
// 0, which g575BindLogicalFramebuffer takes as "no colour buffer" and unbinds.
uint32_t ColorFormat(const GLDContextRec* ctx, const GLDHostStateRec* host)
{
    uint32_t format = 0;
    switch (ctx->renderTarget.modeBits & kModeColorFormat)
    {
    case 3:
        format = 0x6E;
        break;
    case 4:
        format = kFormatBGRA8;
        break;
    case 5:
        format = 0x6C;
        break;
    case 12:
        format = 0x28;
        break;
    case 13:
        format = 5;
        break;
    default:
        break;
    }
    const bool srgbCapable =
        ctx->hostConfig != nullptr && ctx->hostConfig->bytes[kConfigSRGBCapable] != 0;
    // The sRGB variant replaces only the 8-bit format, and only when the host has sRGB writes on
    // and the configuration allows them; a missing configuration record counts as not capable.
    // Since the format is part of a slot's reuse key, toggling the host's switch makes SlotSurface
    // build a new surface at the next binding.
    if (format == kFormatBGRA8 && host->framebufferSRGB != 0 && srgbCapable)
    {
        format = kFormatBGRA8SRGB;
    }
    return format;
}

// Kind 0 gives format 0, which leaves the depth buffer unbound. The index is not checked here, so
// the kind has to stay within 0 to 3.
uint32_t DepthFormat(const GLDContextRec* ctx)
{
    static const uint32_t kFormats[4] = {0, 0x40, 0x1B, 0x25};
    return kFormats[g575DepthBufferKind(ctx)];
}

// The first rendering into the front buffer of a double-buffered window: the kernel learns
// that the drawable now has front-buffer contents (the notice of the swap path), once.
void MarkFrontBuffer(GLDContextRec* ctx)
{
    const uint32_t mode = ctx->renderTarget.modeBits;
    // Leaves unless the target is double-buffered, is a window surface and has not been marked
    // yet.
    if ((mode & kModeDouble) == 0 || (mode & kModeWindowSurface) == 0 ||
        (mode & kModeFrontBuffer) != 0)
    {
        return;
    }
    glrReclaimHardwareContextResources(ctx);
    // Both mode words take the mark before the notice goes out: the notice is built from the
    // context's word, and the render target's word is the one the test above reads, so without it
    // every later binding would notify again.
    ctx->modeBits |= kWindowFrontBuffer;
    ctx->renderTarget.modeBits |= kWindowFrontBuffer;
    g575NotifyDrawable(ctx, ctx->modeBits & kModeDrawableMask);
    ctx->hw.frontBufferWritten = 1;
}

// The surface-state handle of slot s for a render target of the size and format, made anew
// unless the slot holds one of them already; 0 when it could not be made.
uint32_t SlotSurface(GLDContextRec* ctx, uint32_t s, uint32_t width, uint32_t height,
                     uint32_t format)
{
    GLDContextHardwareState& hw = ctx->hw;
    // A zero handle never matches, so a slot whose surface could not be made is tried again at the
    // next binding even though its size and format were already recorded.
    if (hw.surfaceStates[s] != 0 && hw.surfacePairs[s][0] == width &&
        hw.surfacePairs[s][1] == height && hw.surfaceWords[s] == format)
    {
        return hw.surfaceStates[s];
    }
    hw.surfacePairs[s][0] = width;
    hw.surfacePairs[s][1] = height;
    hw.surfaceWords[s] = format;
    RenderTargetPatchHeaderData* patch = static_cast<RenderTargetPatchHeaderData*>(
        std::calloc(1, sizeof(RenderTargetPatchHeaderData)));
    GHALSurfaceStateInfo info;
    // The zero fill matters when the patch allocation fails: creation is then skipped, and the
    // null resource and zero handle are what the slot receives below.
    std::memset(&info, 0, sizeof(info));
    if (patch != nullptr)
    {
        patch->firstWord = s;
        CreateGHALRenderTargetSurface(ctx, static_cast<uint16_t>(s), width, height,
                                      static_cast<GHAL3D::SURFACE_FORMAT>(format), &info, patch);
        // A null resource means the patch was never attached, so it is still owned here. Otherwise
        // the resource carries it and g575ReleaseRenderTargetResource frees it later.
        if (info.resource == nullptr)
        {
            std::free(patch);
        }
    }
    // The replacement already exists at this point; the slot's old surface state goes first, then
    // the old resource with its patch record, before the new pointer overwrites the slot.
    if (hw.surfaceStates[s] != 0)
    {
        ctx->stateProcessor->DeleteSurfaceState(hw.surfaceStates[s]);
    }
    hw.surfaceStates[s] = info.surfaceStateHandle;
    g575ReleaseRenderTargetResource(hw.surfaceResources[s]);
    // A render target's resource is the 2D one CreateGHALRenderTargetSurface made.
    hw.surfaceResources[s] = static_cast<GHAL3D::CSurface2DResource*>(info.resource);
    return info.surfaceStateHandle;
}
} // namespace

uint32_t g575DepthSlot(const GLDContextRec* ctx)
{
    return ctx->hw.drawBufferMore[0];
}

void SelectGLColorBuffer(GLDContextRec* ctx, unsigned int drawBuffer)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    if (host == nullptr || drawBuffer >= kDrawBuffers)
    {
        return;
    }
    const uint32_t mode = ctx->renderTarget.modeBits;
    const bool stereo = (mode & kModeStereo) != 0;
    const bool doubled = (mode & kModeDouble) != 0;
    const uint32_t aux = mode & kModeAuxMask;
    // A reference to the stored slot, so each "keeps the slot" branch below leaves the result of
    // the previous selection in place.
    uint32_t& slot = ctx->hw.drawBuffers[drawBuffer];
    switch (host->drawBuffers[drawBuffer])
    {
    case 0:
        break;
    case 0x400:
    case 0x404:
    case 0x406:
    case 0x408:
        slot = kG575SlotFrontLeft;
        break;
    case 0x401:
    case 0x407:
        slot = stereo ? kG575SlotFrontRight : slot;
        break;
    case 0x402:
    case 0x405:
        // For example, mode 0x400 (double, not stereo) sends 0x402 to the back-left slot, while
        // 0x403 in the same mode also needs stereo and changes nothing.
        slot = doubled ? kG575SlotBackLeft : slot;
        break;
    case 0x403:
        slot = doubled && stereo ? kG575SlotBackRight : slot;
        break;
    case 0x409:
        slot = aux >= kModeOneAux ? kG575SlotAux0 : slot;
        break;
    case 0x40A:
        slot = aux >= kModeTwoAux ? kG575SlotAux1 : slot;
        break;
    case 0x40B:
        slot = aux >= kModeTwoAux ? kG575SlotAux2 : slot;
        break;
    default:
        // Any value not listed above falls back to a left buffer, chosen by the context's backing
        // store.
        slot = ctx->backingStore == 1 ? kG575SlotBackLeft : kG575SlotFrontLeft;
        break;
    }
}

void SelectGLDepthBuffer(GLDContextRec* ctx)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    if (host == nullptr)
    {
        return;
    }
    const uint32_t aux = ctx->renderTarget.modeBits & kModeAuxMask;
    const bool auxDepth = (ctx->modeBits & kWindowAuxDepth) != 0;
    uint32_t& slot = ctx->hw.drawBufferMore[0];
    // Only draw buffer 0 decides the depth slot. An auxiliary buffer brings its own depth slot
    // only if the mode has that buffer and the window has auxiliary depth; otherwise the earlier
    // slot stays.
    switch (host->drawBuffers[0])
    {
    case kGLAux0:
        slot = aux >= kModeOneAux && auxDepth ? kG575SlotAux0Depth : slot;
        break;
    case kGLAux1:
        slot = aux >= kModeTwoAux && auxDepth ? kG575SlotAux1Depth : slot;
        break;
    default:
        slot = kG575SlotDepth;
        break;
    }
}

void CreateGHALRenderTargetSurface(GLDContextRec* ctx, uint16_t id, unsigned int width,
                                   unsigned int height, GHAL3D::SURFACE_FORMAT format,
                                   GHALSurfaceStateInfo* info, RenderTargetPatchHeaderData* patch)
{
    info->storageHandle = id;
    info->layoutWords[0] = width;
    info->layoutWords[1] = height;
    info->width = width;
    info->height = height;
    info->depth = 1;
    info->faceCount = 1;
    info->firstLevel = 0;
    info->lastLevel = 0;
    info->levelCount = 1;
    info->surfaceFormat = format;
    // Preset to the failure values, so the early return below reports failure without further
    // work.
    info->surfaceStateHandle = 0;
    info->resource = nullptr;
    GHAL3D::CSurface2DResource* resource = nullptr;
    if (GHAL3D::CSurface2DResource::Create(nullptr, id, 0, GHAL3D::RESOURCE_ALLOCATION_TYPE_SURFACE,
                                           GHAL3D::RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, width,
                                           height, 1, 1, 1, GHAL3D::RESOURCE_SAMPLE_PATTERN_DEFAULT,
                                           kRenderTargetBindings,
                                           resource) != GHAL3D::RETVAL_SUCCESS ||
        resource == nullptr)
    {
        GHAL3D::CSurface2DResource::Delete(resource);
        return;
    }
    resource->SetYInverted(true);
    GHAL3D::CSurface2DState* state = nullptr;
    if (GHAL3D::CSurface2DState::Create(format, 0, width, height, 0, 0, 0, 0, 0, 0, resource,
                                        state) == GHAL3D::RETVAL_SUCCESS &&
        state != nullptr)
    {
        // When this step is not reached the handle stays 0, yet the resource is still returned, so
        // callers must check the two results separately.
        info->surfaceStateHandle = ctx->stateProcessor->CreateSurfaceState(state);
    }
    // The state object is only needed to obtain the handle; the handle is what the slot keeps and
    // later gives to DeleteSurfaceState.
    GHAL3D::CSurface2DState::Delete(state);
    // From here the resource holds the patch, even if the surface state failed, and the caller
    // must no longer free it.
    resource->SetKernelAllocation(patch);
    info->resource = resource;
}

void g575ReleaseRenderTargetResource(GHAL3D::CSurface2DResource*& resource)
{
    if (resource == nullptr)
    {
        return;
    }
    // The patch pointer is reachable only through the resource, so it is freed before the resource
    // is deleted. It must come from the C allocator, as SlotSurface's calloc does.
    std::free(const_cast<void*>(resource->GetKernelAllocation()));
    resource->SetKernelAllocation(nullptr);
    GHAL3D::CSurface2DResource::Delete(resource);
}

void g575ReleaseWindowSlots(GLDContextRec* ctx)
{
    GLDContextHardwareState& hw = ctx->hw;
    for (uint32_t s = 0; s < kSlots; ++s)
    {
        if (hw.surfaceStates[s] != 0 && ctx->stateProcessor != nullptr)
        {
            ctx->stateProcessor->DeleteSurfaceState(hw.surfaceStates[s]);
        }
        // The handle is cleared even without a state processor to delete it through, so
        // SlotSurface cannot reuse it. The selected slot numbers in hw.drawBuffers are left alone.
        hw.surfaceStates[s] = 0;
        g575ReleaseRenderTargetResource(hw.surfaceResources[s]);
        hw.surfacePairs[s][0] = 0;
        hw.surfacePairs[s][1] = 0;
        hw.surfaceWords[s] = 0;
    }
}

void g575BindLogicalFramebuffer(GLDContextRec* ctx)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    if (host == nullptr || sp == nullptr)
    {
        return;
    }
    uint32_t width = ctx->window.width;
    uint32_t height = ctx->window.height;
    if (((ctx->modeBits >> kWindowKindShift) & kWindowKindMask) == kWindowKindSixFaces)
    {
        // The six faces share one surface, so a height of 256 becomes 1536.
        height *= 6;
    }
    // A surface is at least one pixel each way; the drawing rectangle takes its size.
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    bool bound = false;
    for (uint32_t i = 0; i < kDrawBuffers; ++i)
    {
        if (host->drawBuffers[i] == 0)
        {
            // Binding 0 clears this index, so a surface from an earlier binding does not stay
            // attached to it.
            sp->SetColorBufferState(0, i);
            continue;
        }
        const uint32_t format = ColorFormat(ctx, host);
        // The selection must run before the slot is read, because it writes the entry read on the
        // next line.
        SelectGLColorBuffer(ctx, i);
        const uint32_t s = ctx->hw.drawBuffers[i];
        if (s == kG575SlotFrontLeft)
        {
            MarkFrontBuffer(ctx);
        }
        if (format == 0 || s >= kSlots)
        {
            sp->SetColorBufferState(0, i);
            continue;
        }
        // Two draw buffers that select the same slot get the same handle, since the second call
        // finds size and format unchanged. A failed surface passes 0 here.
        sp->SetColorBufferState(SlotSurface(ctx, s, width, height, format), i);
        bound = true;
    }
    const uint32_t depthFormat = DepthFormat(ctx);
    // Must precede g575DepthSlot, which only returns what this call stored.
    SelectGLDepthBuffer(ctx);
    const uint32_t s = g575DepthSlot(ctx);
    if (depthFormat == 0 || s >= kSlots)
    {
        sp->SetDepthBufferState(0);
    }
    else
    {
        sp->SetDepthBufferState(SlotSurface(ctx, s, width, height, depthFormat));
        bound = true;
    }
    // With neither colour nor depth bound, the previous drawing rectangle stays. An 800 x 600
    // surface gives {0, 799, 0, 599}.
    if (bound)
    {
        sp->SetDrawingRectangle(WholeSurfaceDrawingRectangle(width, height));
    }
}

bool ClipRectangle(GHAL3D::SRectangle<int>& out, int x, int y, int width, int height, int maxWidth,
                   int maxHeight)
{
    // Takes 64-bit values so that x + width and y + height cannot overflow before they are
    // clamped.
    auto clamp = [](int64_t value, int maximum)
    {
        const int64_t low = value < 0 ? 0 : value;
        return static_cast<int>(low > maximum ? maximum : low);
    };
    out.left = clamp(x, maxWidth);
    // With x = -10, width = 50 and maxWidth = 30, left becomes 0 and the sum 40 is cut to 30.
    out.right = clamp(int64_t{x} + width, maxWidth);
    out.top = clamp(y, maxHeight);
    out.bottom = clamp(int64_t{y} + height, maxHeight);
    const int64_t w = out.right - out.left;
    const int64_t h = out.bottom - out.top;
    // The absolute values make a rectangle with a negative width or height count as covering area,
    // although its edges stay in swapped order in `out`.
    return static_cast<uint32_t>((w < 0 ? -w : w) * (h < 0 ? -h : h)) != 0;
}
