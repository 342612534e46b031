// g575_stateviewport.cpp: the viewport group of the hardware-state update (viewport, depth
// range, guard band) and the scissor group, with the window-rectangle helpers the primitive
// buffers and the clears share.
//
// The host's viewport and scissor box are in GL window coordinates (origin bottom left); with
// the configuration record's y-flip bit the window's rows are stored top-down and both are
// turned over. The scissor is clipped to the viewport while the guard-band clip configuration
// is in force (primitives then reach past the viewport and only the scissor stops them). The
// clamped scissor is kept in the context for the clears, the viewport transform for the
// program constants.
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_stategroups.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_updatestate.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/SStateProcessorCaps.h"

namespace
{
// Render-target mode-word bit: the drawable is rendered at twice its width and height.
constexpr uint32_t kModeDoubleSize = 0x4000000;
constexpr uint32_t kRenderTargets = 8;
// The guard band is centred on this point, 12 pixels narrower than the clipper's extent.
constexpr float kGuardBandCentre = 512.0f;
constexpr float kGuardBandMargin = 12.0f;

bool Doubled(const GLDContextRec* ctx)
{
    return (ctx->renderTarget.modeBits & kModeDoubleSize) != 0;
}

int32_t Twice(int32_t value)
{
    return static_cast<int32_t>(static_cast<float>(value) * 2.0f);
}

GHAL3D::SRectangle<unsigned int> Unsigned(const G575WindowRect& r)
{
    return {static_cast<unsigned int>(r.x0), static_cast<unsigned int>(r.x1),
            static_cast<unsigned int>(r.y0), static_cast<unsigned int>(r.y1)};
}

void SetScissors(GLDContextRec* ctx, const G575WindowRect& r)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const GHAL3D::SRectangle<unsigned int> rect = Unsigned(r);
    g575ForEachRenderTarget(ctx, false,
                            [&](uint32_t rt, bool) { sp->SetScissorRectangle(rt, rect); });
}
} // namespace

bool g575ConfigYFlip(const GLDContextRec* ctx)
{
    uint32_t config = 0;
    if (ctx->hostConfig != nullptr)
    {
        std::memcpy(&config, ctx->hostConfig->bytes, sizeof(config));
    }
    return (config & kGLDConfigYFlip) != 0;
}

bool g575TargetYFlip(const GLDContextRec* ctx)
{
    return ctx->drawFramebuffer == nullptr && g575ConfigYFlip(ctx);
}

G575WindowRect g575WindowBox(const int32_t box[4], bool flip, int32_t height)
{
    G575WindowRect r;
    r.x0 = box[0];
    r.x1 = box[0] + box[2] - 1;
    r.y0 = flip ? height - box[1] - box[3] : box[1];
    r.y1 = flip ? height - box[1] - 1 : box[1] + box[3] - 1;
    return r;
}

int32_t g575ClampToSize(int32_t value, int32_t size)
{
    if (value < 0)
    {
        return 0;
    }
    return value >= size ? size - 1 : value;
}

int32_t g575ClipFirstEdge(int32_t scissor, int32_t viewportFirst, int32_t viewportLast)
{
    if (scissor < viewportFirst)
    {
        return viewportFirst;
    }
    return scissor <= viewportLast + 1 ? scissor : viewportLast;
}

G575WindowRect g575ScissorInViewport(const int32_t viewportBox[4], bool flip, int32_t height,
                                     const G575WindowRect& clamped, bool scissor, bool doubled)
{
    G575WindowRect viewport = g575WindowBox(viewportBox, flip, height);
    viewport.x0 = viewport.x0 < 0 ? 0 : viewport.x0;
    viewport.x1 = viewport.x1 < 0 ? 0 : viewport.x1;
    viewport.y0 = viewport.y0 < 0 ? 0 : viewport.y0;
    viewport.y1 = viewport.y1 < 0 ? 0 : viewport.y1;
    G575WindowRect r = viewport;
    if (scissor)
    {
        r.x0 = g575ClipFirstEdge(clamped.x0, viewport.x0, viewport.x1);
        r.y0 = g575ClipFirstEdge(clamped.y0, viewport.y0, viewport.y1);
        r.x1 = clamped.x1 < viewport.x1 ? clamped.x1 : viewport.x1;
        r.y1 = clamped.y1 < viewport.y1 ? clamped.y1 : viewport.y1;
        if (doubled)
        {
            r.x1 *= 2;
            r.y1 *= 2;
        }
    }
    return r;
}

void g575SetDrawnScissorRectangles(GLDContextRec* ctx, const G575WindowRect& r)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const GHAL3D::SRectangle<unsigned int> rect = Unsigned(r);
    if (ctx->hw.dispatch.depthOnly != 0)
    {
        sp->SetScissorRectangle(0, rect);
        return;
    }
    const uint16_t* list = getCurrentDrawBuffers(ctx);
    for (uint32_t i = 0; i < kRenderTargets; ++i)
    {
        if (list != nullptr && list[i] != 0)
        {
            sp->SetScissorRectangle(i, rect);
        }
    }
}

void g575UpdateScissor(GLDContextRec* ctx)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const int32_t width = static_cast<int32_t>(ctx->window.width);
    const int32_t height = static_cast<int32_t>(ctx->window.height);
    const bool flip = g575TargetYFlip(ctx);
    const bool doubled = Doubled(ctx);
    const bool scissor = host->scissorEnable != 0;
    G575WindowRect clamped = g575WindowBox(host->scissorBox, flip, height);
    if (scissor)
    {
        clamped.x0 = g575ClampToSize(clamped.x0, width);
        clamped.x1 = g575ClampToSize(clamped.x1, width);
        clamped.y0 = g575ClampToSize(clamped.y0, height);
        clamped.y1 = g575ClampToSize(clamped.y1, height);
        // A doubled render target doubles the far edges only (the clears read the cache).
        int32_t* cache = ctx->hw.scissorCache;
        cache[0] = clamped.x0;
        cache[1] = doubled ? clamped.x1 * 2 : clamped.x1;
        cache[2] = clamped.y0;
        cache[3] = doubled ? clamped.y1 * 2 : clamped.y1;
    }
    if (ctx->hw.dispatch.clipConfiguration == 0)
    {
        sp->SetScissorRectangleEnable(scissor);
        if (scissor)
        {
            const int32_t* cache = ctx->hw.scissorCache;
            SetScissors(ctx, G575WindowRect{cache[0], cache[1], cache[2], cache[3]});
        }
        return;
    }
    const G575WindowRect r =
        g575ScissorInViewport(host->viewport, flip, height, clamped, scissor, doubled);
    sp->SetScissorRectangleEnable(true);
    SetScissors(ctx, r);
}

void g575UpdateViewport(GLDContextRec* ctx)
{
    const GLDHostStateRec* host = g575HostState(ctx);
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    const int32_t* box = host->viewport;
    const float* transform = host->viewportTransform; // x, y, z scale, x, y, z centre
    const int32_t drawableHeight = static_cast<int32_t>(ctx->window.height);
    int32_t x = box[0];
    int32_t width = box[2];
    int32_t y = box[1];
    int32_t height = -box[3]; // a negative height turns the y axis over
    if (g575TargetYFlip(ctx))
    {
        y = drawableHeight - box[1] - box[3];
        height = box[3];
    }
    GLDProgramConstantVectors& constants = ctx->programConstants;
    constants.viewportScale[0] = transform[0];
    constants.viewportScale[1] = transform[1];
    constants.viewportOffset[0] = transform[3];
    constants.viewportOffset[1] = transform[4];
    if (Doubled(ctx))
    {
        x = Twice(x);
        y = Twice(y);
        width = Twice(width);
        height = Twice(height);
        constants.viewportScale[0] *= 2.0f;
        constants.viewportScale[1] *= 2.0f;
        constants.viewportOffset[0] *= 2.0f;
        constants.viewportOffset[1] *= 2.0f;
    }
    GHAL3D::SViewport viewport;
    std::memset(&viewport, 0, sizeof(viewport));
    viewport.x = x;
    viewport.y = y;
    viewport.width = width;
    viewport.height = height;
    // The host's depth range is already in the transform: the state processor's range stays
    // 0 to 1.
    viewport.minimumDepth = transform[5] - transform[2];
    viewport.maximumDepth = transform[5] + transform[2];
    const GHAL3D::SRange<float> range = {0.0f, 1.0f};
    if (ctx->drawFramebuffer != nullptr && ctx->hw.dispatch.singleDrawBuffer != 0)
    {
        sp->SetViewport(0, viewport);
        sp->SetDepthRange(0, range);
    }
    else
    {
        const uint16_t* list = g575RenderTargetList(ctx);
        for (uint32_t i = 0; i < kRenderTargets; ++i)
        {
            if (list != nullptr && list[i] != 0)
            {
                sp->SetViewport(i, viewport);
                sp->SetDepthRange(i, range);
            }
        }
    }
    const float g = (sp->GetCaps().guardBandExtent - kGuardBandMargin) / 2.0f;
    sp->SetClipGuardBand(
        {kGuardBandCentre - g, kGuardBandCentre + g, kGuardBandCentre - g, kGuardBandCentre + g});
    g575UpdateScissor(ctx);
}
