// g575_dispatch.cpp: gldInitDispatch, gldUpdateDispatch with its loaders, and the choice of the
// finish, flush and swap functions.
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_dispatch.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_clear.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_fence.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebufferobject.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_accum.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_blit.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_bitmap.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_copypixels.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_drawpixels.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_readpixels.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texstate.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primbuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_query.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primgroup.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_programload.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_render.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_stubs.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureupload.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_updatestate.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_vertexformat.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_zerotexture.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "Platform/Host/SharedSurface.h"

namespace
{
// Fallback-word bits.
constexpr uint32_t kFallbackRequestBits = 0x100020; // mirror the host's fallback request
// The two request bits fall on different sides of kFallbackHost: 0x20 alone keeps the draw on the
// GPU with host-processed vertices, while 0x100000 lies inside 0xFF0000 and sends the whole draw
// to the host.
constexpr uint32_t kFallbackTextureLoad = 0x200000; // a bound texture could not be loaded
constexpr uint32_t kFallbackAll = 0xFFFFFF;
// kFallbackTextureLoad (0x200000) is part of this mask, so a single texture that fails to load
// moves the whole draw to the host.
constexpr uint32_t kFallbackHost = 0xFF0000; // the whole draw stays on the host

// Render-target mode-word bits that choose the swap functions.
constexpr uint32_t kModeWindow = 0x20;
constexpr uint32_t kModeDouble = 0x400;
constexpr uint32_t kModeSingle = 0x800;
// Window mode bits of a depth buffer.
constexpr uint32_t kModeDepthKind = 0x3000000;

// GL internal formats of depth textures.
constexpr uint16_t kDepthComponent = 0x1902;
constexpr uint16_t kDepthStencil = 0x84F9;

// The cast drops the function's signature and the compiler no longer checks it against the slot,
// so whoever adds an entry must make sure by hand that the function is the one the slot's caller
// expects.
template <class F> GLRRenderFunc Slot(F function)
{
    return reinterpret_cast<GLRRenderFunc>(function);
}
template <class F> GLRSwapFunc Swap(F function)
{
    return reinterpret_cast<GLRSwapFunc>(function);
}

GLRRenderFunc Noop()
{
    return Slot(&glrTovikRenderNoop);
}

// Slots 6-15 and 20-22: the immediate-mode renderers.
void InstallRenderers(GLDRenderDispatchTable* table)
{
    const GLRRenderFunc renderers[] = {
        Slot(&glrTovikRenderPoints),      Slot(&glrTovikRenderLines),
        Slot(&glrTovikRenderLineStrip),   Slot(&glrTovikRenderLineLoop),
        Slot(&glrTovikRenderPolygon),     Slot(&glrTovikRenderTriangles),
        Slot(&glrTovikRenderTriangleFan), Slot(&glrTovikRenderTriangleStrip),
        Slot(&glrTovikRenderQuads),       Slot(&glrTovikRenderQuadStrip),
    };
    // The array order is the slot order: entry 0 goes to kGLDSlotPoints (6) and entry 5,
    // triangles, to slot 11. Reordering either side alone would make a primitive draw as another
    // kind.
    for (uint32_t i = 0; i < 10; ++i)
    {
        table->render[kGLDSlotPoints + i] = renderers[i];
    }
    table->render[20] = Slot(&glrTovikRenderPointsPtr);
    table->render[21] = Slot(&glrTovikRenderLinesPtr);
    table->render[22] = Slot(&glrTovikRenderPolygonPtr);
}

// Has to cover the same slots as InstallRenderers, with both range ends included. A slot left out
// here would keep the immediate-mode renderer of the previous set after a switch to hardware
// vertices or to the host.
void InstallNoopRenderers(GLDRenderDispatchTable* table)
{
    for (uint32_t slot = kGLDSlotPoints; slot <= kGLDSlotQuadStrip; ++slot)
    {
        table->render[slot] = Noop();
    }
    for (uint32_t slot = kGLDSlotPointsPtr; slot <= kGLDSlotPolygonPtr; ++slot)
    {
        table->render[slot] = Noop();
    }
}

// Only these three pixel slots depend on the renderer set. Accum, clear and read-pixels are
// installed once by gldInitDispatch and stay in place when ChooseRenderers switches sets.
void InstallPixelFunctions(GLDRenderDispatchTable* table, bool real)
{
    table->render[kGLDSlotDrawPixels] = real ? Slot(&glrDrawPixels) : Noop();
    table->render[kGLDSlotCopyPixels] = real ? Slot(&glrCopyPixels) : Noop();
    table->render[kGLDSlotBitmap] = real ? Slot(&glrRenderBitmap) : Noop();
}

// The result of a fallback word before the update's other bits: 5, 4 or 0.
uint32_t RendererResult(uint32_t fallback)
{
    // Bits above the low 24 are ignored. For example 0 gives 5, 0x20 gives 4 and 0x200020 gives 0,
    // because one host bit outweighs the others.
    if ((fallback & kFallbackAll) == 0)
    {
        return kG575UpdateHardwareVertices;
    }
    return (fallback & kFallbackHost) != 0 ? 0u : uint32_t{kG575UpdateHostVertices};
}

// Goes with bit 0x1000000 of change word 3, as SecondStamp goes with 0x400000 and BothStamps with
// 0x1400000. The stamp is taken from the shared record's stateStamp, which is why the callers run
// inside the lock that gldUpdateDispatch takes.
uint32_t FirstStamp(GLDContextRec* ctx)
{
    return ctx->stateStamps[0] = g575DrawStamp(ctx->shared->stateStamp);
}

uint32_t SecondStamp(GLDContextRec* ctx)
{
    return ctx->stateStamps[1] = g575DrawStamp(ctx->shared->stateStamp);
}

void BothStamps(GLDContextRec* ctx)
{
    FirstStamp(ctx);
    SecondStamp(ctx);
}

// Binds one plane of a shared-surface texture to the context's accelerator.
void BindSharedSurface(const GLDContextRec* ctx, const GLDTextureRec* texture)
{
    const GLDHostTextureRec* host = texture == nullptr ? nullptr : texture->host;
    // A null texture and one without a host record are both passed over, so callers can hand in
    // empty attachment points and empty texture units without testing them first.
    if (host != nullptr && (host->flags & kGLDTextureSharedSurface) != 0)
    {
        gfxHostBindSharedSurface(host->sharedSurface, host->planes[0],
                                 g575DisplayService(ctx->displayIndex));
    }
}

// Whether the framebuffer object the host bound can be drawn or read by the driver.
bool UsableFramebuffer(GLDContextRec* ctx, GLDHostFramebufferObjectRec* object, bool draw)
{
    // A nonzero status rules the object out before any load is tried. After that, an object with
    // driverLoad set is usable only if its load succeeds, and one without it only if it is not
    // marked software.
    if (object == nullptr || object->status != 0)
    {
        return false;
    }
    if (object->driverLoad != 0)
    {
        return draw ? glrLoadVendorFramebuffer(ctx, object->driverRecord) != 0
                    : glrLoadVendorReadFramebuffer(ctx, object->driverRecord) != 0;
    }
    return object->software == 0;
}

// The active slot is cleared only when it still holds this query. The caller can end a query on a
// target other than the one it is working on, and another query's entry must survive that.
void EndQuery(GLDContextRec* ctx, GLDHostQueryRec* query, uint32_t target)
{
    glrEndQuery(ctx, query, target);
    query->state = kGLDQueryInactive;
    GLDHostQueryRec*& active = ctx->hw.dispatch.activeQueries[target];
    if (active == query)
    {
        active = nullptr;
    }
}

// Step 6's per-unit bookkeeping of the bound textures; true when the fallback changed.
bool UpdateTextureUnits(GLDContextRec* ctx, GLDHostStateRec* host, uint32_t* w3, uint32_t units)
{
    G575DispatchState& d = ctx->hw.dispatch;
    // Each unit has a four-bit target number. OR-ing in the inverted enable mask turns the number
    // of a disabled unit into 15, which glrLoadCurrentTextures takes as out of range and answers
    // with no texture.
    glrLoadCurrentTextures(ctx, units, host->textureTargets | ~host->textureEnableMask);
    uint32_t& fallback = ctx->hw.fallback;
    const uint32_t before = fallback;
    // The test looks at the failures of all units, not just those in this update: if unit 5 failed
    // earlier and only unit 0 changed now, the bit stays set until unit 5 is loaded again or loses
    // its texture.
    fallback = d.textureLoadFailures != 0 ? fallback | kFallbackTextureLoad
                                          : fallback & ~kFallbackTextureLoad;
    const bool changed = fallback != before;
    if (changed)
    {
        *w3 |= 0x1000000u;
    }
    // Work is done on a copy so that the comparison after the loop sees the net change. Units
    // outside the update keep their bits, and the stamps are renewed once at most, however many
    // units differ.
    uint32_t flags = d.unitTextureFlags;
    for (uint32_t u = 0; u < kG575TextureUnits; ++u)
    {
        if ((units & (1u << u)) == 0)
        {
            continue;
        }
        const GLDTextureRec* texture = d.unitTextures[u];
        if (texture == nullptr)
        {
            flags &= ~(1u << u);
            continue;
        }
        flags = texture->clampLinear != 0 ? flags | (1u << u) : flags & ~(1u << u);
        // The stored pair is compared first, so binding a rectangle texture of the same size again
        // does not raise the change bit. That bit, 0x8000000, is not among those that make Update
        // reload programs; it only travels on to glrUpdateHardwareState.
        if (texture->rectangle != 0 && (d.unitPairs[u][0] != texture->inverseWidth ||
                                        d.unitPairs[u][1] != texture->inverseHeight))
        {
            d.unitPairs[u][0] = texture->inverseWidth;
            d.unitPairs[u][1] = texture->inverseHeight;
            *w3 |= 0x8000000u;
        }
        const GLDHostTextureRec* record = texture->host;
        if (record != nullptr &&
            (record->internalFormat == kDepthComponent || record->internalFormat == kDepthStencil))
        {
            g575SetDepthTextureModeConstants(ctx, record->depthTextureMode, static_cast<int>(u));
            // Entry 1 is the value last reported and entry 0 the present one. Copying 0 over 1
            // makes one change raise the bit once, even when several units hold depth textures.
            if (d.depthTextureModes[0] != d.depthTextureModes[1])
            {
                d.depthTextureModes[1] = d.depthTextureModes[0];
                *w3 |= 0x8000000u;
            }
        }
    }
    if (flags != d.unitTextureFlags)
    {
        d.unitTextureFlags = flags;
        *w3 |= 0x1400000u;
        BothStamps(ctx);
    }
    return changed;
}

// Step 8: the colour outputs the draw-buffer list draws.
void UpdateColorOutputs(GLDContextRec* ctx, uint32_t* w3)
{
    G575DispatchState& d = ctx->hw.dispatch;
    // A null list counts as eight empty entries. With entries 0 and 2 set the mask becomes 1 | 4 =
    // 5.
    const uint16_t* list = getCurrentDrawBuffers(ctx);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 8; ++i)
    {
        if (list != nullptr && list[i] != 0)
        {
            mask |= 1u << i;
        }
    }
    d.depthOnly = 0;
    // With no colour output the mask still gets a nonzero value: 1 together with depthOnly when a
    // depth or stencil buffer exists, otherwise 0x100, a bit beyond the eight real outputs. A
    // framebuffer object is judged by its attachments, the window by its mode bits.
    if (mask == 0)
    {
        const GLDHostFramebufferObjectRec* object = g575DrawFramebuffer(ctx);
        bool depthOrStencil = false;
        if (object != nullptr)
        {
            const GLDAttachmentTableRec* table = object->attachments;
            depthOrStencil =
                table != nullptr && (table->attachments[kGLDDepthAttachment] != nullptr ||
                                     table->attachments[kGLDStencilAttachment] != nullptr);
        }
        else
        {
            depthOrStencil = (ctx->modeBits & kModeDepthKind) != 0;
        }
        mask = depthOrStencil ? 1u : 0x100u;
        d.depthOnly = depthOrStencil ? 1 : 0;
    }
    if (mask != d.colorOutputs)
    {
        d.colorOutputs = mask;
        *w3 |= 0x1000000u;
        FirstStamp(ctx);
    }
}

// Step 15: the renderer set of the fallback word and its slots.
void ChooseRenderers(GLDContextRec* ctx, GLDRenderDispatchTable* table, uint32_t* w0,
                     uint32_t& result)
{
    G575DispatchState& d = ctx->hw.dispatch;
    GLDContextHardwareState& hw = ctx->hw;
    // The slots are rewritten only when the set differs from rendererSet, but the result bits,
    // hardwareVertex and the wanted attribute mask are set on every call, since the result starts
    // at 0 in each update and the bound vertex variant can change without a change of set.
    const uint32_t f = hw.fallback & kFallbackAll;
    if (f == 0)
    {
        d.hardwareVertex = 1;
        result |= kG575UpdateHardwareVertices;
        hw.wantedAttributeMask = 0;
        if (d.rendererSet != kG575RendererHardwareVertices)
        {
            *w0 |= (d.rendererSet == kG575RendererHost ? 0x400001u : 0u) | 0x800000u;
            d.rendererSet = kG575RendererHardwareVertices;
            InstallNoopRenderers(table);
            InstallPixelFunctions(table, true);
        }
        return;
    }
    d.hardwareVertex = 0;
    // Tested before the remaining case because a word can hold host bits and lower bits together,
    // and the host bits decide. The result loses the bits of both other outcomes, 5 and 4, while
    // flags such as kG575UpdateArrayRebuilt stay.
    if ((f & kFallbackHost) != 0)
    {
        hw.wantedAttributeMask = 0;
        result &= ~kG575UpdateHardwareVertices;
        if (d.rendererSet != kG575RendererHost)
        {
            *w0 |= 0xC00001u;
            d.rendererSet = kG575RendererHost;
            InstallPixelFunctions(table, false);
            InstallNoopRenderers(table);
        }
        return;
    }
    // Sets bit 4 and clears bit 1, so this path reports 4 where the hardware path reports 5. It
    // must agree with RendererResult, which gives the same answer when the table is first built.
    result = (result | kG575UpdateHostVertices) & ~1u;
    const ShaderInfoRec* variant = ctx->boundVertexVariant;
    // The host supplies the vertices here, so the attributes wanted are the outputs of the bound
    // vertex variant; without a variant none are asked for.
    hw.wantedAttributeMask = variant == nullptr ? 0 : variant->vertexOutputMask;
    if (d.rendererSet != kG575RendererHostVertices)
    {
        *w0 |= (d.rendererSet == kG575RendererHost ? 0x400001u : 0u) | 0x800000u;
        d.rendererSet = kG575RendererHostVertices;
        InstallRenderers(table);
        InstallPixelFunctions(table, true);
    }
}

// The steps pass work forward through the change words: an early step raises bits in words 0, 1
// and 3 that later steps test, and glrUpdateHardwareState finally gets all of them. Moving a step
// behind the test that reads its bits would delay or lose its effect. The caller holds the shared
// lock and has checked the pointers; the host state can still be null, and the steps that need it
// are then skipped.
uint32_t Update(GLDContextRec* ctx, GLDRenderDispatchTable* table, GLDHostChangeRec* changes)
{
    G575DispatchState& d = ctx->hw.dispatch;
    uint32_t* w = changes->words;
    GLDHostStateRec* host = g575HostState(ctx);
    uint32_t result = 0;
    bool fallbackChanged = false;

    g575GhalTexStateGarbageCollect(ctx);
    uint32_t& fallback = ctx->hw.fallback;
    // Only the two request bits are copied, so a texture-load failure recorded in the same word is
    // kept. If the word is 0x200000 and the request 0x20, the result is 0x200020.
    if ((w[3] & 0x80000000u) != 0 &&
        (fallback & kFallbackRequestBits) != (ctx->fallbackRequest & kFallbackRequestBits))
    {
        fallback =
            (fallback & ~kFallbackRequestBits) | (ctx->fallbackRequest & kFallbackRequestBits);
        w[3] |= 0x10000000u;
        fallbackChanged = true;
    }
    if ((w[3] & 0x8000u) != 0)
    {
        glrLoadCurrentQueries(ctx);
    }
    // Read before the loader runs, because the loader overwrites the pointer. The later comparison
    // looks for a move between window and object; replacing one loaded object by another does not
    // count.
    const bool drawLoadedBefore = ctx->drawFramebuffer != nullptr;
    if ((w[0] & 0x40000000u) != 0)
    {
        glrLoadCurrentFramebuffer(ctx);
        // The host has an object bound but the loader left the context's pointer null, so the
        // object was refused. The result tells the host, as the context itself now looks as if the
        // window were bound.
        if (host != nullptr && host->drawFramebuffer != nullptr && ctx->drawFramebuffer == nullptr)
        {
            result |= kG575UpdateDrawObjectNotLoaded;
        }
    }
    if ((w[0] & 0x80000000u) != 0)
    {
        glrLoadCurrentReadFramebuffer(ctx);
        if (host != nullptr && host->readFramebuffer != nullptr && ctx->readFramebuffer == nullptr)
        {
            result |= kG575UpdateReadObjectNotLoaded;
        }
    }
    if ((w[0] & 0xC0000000u) != 0)
    {
        const GLDHostFramebufferObjectRec* draw = g575DrawFramebuffer(ctx);
        if (draw != nullptr && draw->hostRecord != nullptr)
        {
            // The row number of the last line: a height of 480 gives 479. It is compared with the
            // stored value so that objects of equal height raise no change.
            const float flip = static_cast<float>(draw->hostRecord->height) - 1.0f;
            if (flip != d.yFlipHeight)
            {
                d.yFlipHeight = flip;
                w[3] |= 0x8000000u;
            }
        }
        if ((ctx->drawFramebuffer != nullptr) != drawLoadedBefore)
        {
            w[3] |= 0x1000000u;
            FirstStamp(ctx);
        }
    }
    if ((w[1] & 0xFFFFu) != 0 && host != nullptr)
    {
        // The call stands on the left of the || on purpose: with the operands swapped, an earlier
        // fallback change would short-circuit it and the textures would not be loaded.
        fallbackChanged = UpdateTextureUnits(ctx, host, &w[3], w[1] & 0xFFFFu) || fallbackChanged;
    }
    if ((w[3] & 0x20000000u) != 0 && host != nullptr)
    {
        ctx->stateProcessor->SetTwoSidedColorEnable(host->twoSidedColor != 0);
    }
    if ((w[0] & 0x40000080u) != 0)
    {
        UpdateColorOutputs(ctx, &w[3]);
    }
    if ((w[2] & 0x3F000000u) != 0 && host != nullptr && host->mirroredValue != d.mirroredValue)
    {
        d.mirroredValue = host->mirroredValue;
        w[3] |= 0x1400000u;
        BothStamps(ctx);
    }
    if ((w[3] & 0x20000000u) != 0 && d.antialiasedPoints != 0)
    {
        w[3] |= 0x1400000u;
        BothStamps(ctx);
    }
    if ((w[3] & 0x1000u) != 0)
    {
        w[3] |= 0x400000u;
        SecondStamp(ctx);
    }
    if ((w[0] & 0x400000u) != 0)
    {
        w[3] |= 0x1000000u;
        FirstStamp(ctx);
    }
    // Runs after the request bits and the textures, the two sources of fallbackChanged. When the
    // groups change, bit 31 of word 1 is raised for the test just below, which also acts when the
    // host set that bit itself.
    if ((w[0] & 0xC00000u) != 0 || fallbackChanged)
    {
        if (g575UpdatePrimitiveGroups(ctx) != 0)
        {
            w[1] |= 0x80000000u;
            result |= kG575UpdateRoutingChanged;
        }
    }
    if ((w[1] & 0x80000000u) != 0)
    {
        g575ChoosePrimitiveGroup(ctx);
    }
    // Comes after the steps above because they raise bits of this mask: 0x1000000 and 0x400000
    // with the stamps, 0x10000000 with the fallback request. The vertex descriptor is brought up
    // to date from the program before the array descriptor is derived from it, so the calls cannot
    // be swapped.
    if ((w[3] & 0x91C00000u) != 0)
    {
        glrLoadCurrentPipelinePrograms(ctx, changes);
        glrUpdateVertexDescriptorFromVertexProgram(ctx);
        result |= d.programResult | kG575UpdateArrayRebuilt;
        // The result bits are handed over once: without the reset, every later program load would
        // report them to the host again.
        d.programResult = 0;
        d.vertexArrayValid = 0;
        updateArrayDescriptorFromVertexDescriptor(ctx);
    }
    else if ((w[3] & 0x100000u) != 0)
    {
        d.vertexArrayValid = 0;
        updateArrayDescriptorFromVertexDescriptor(ctx);
        result |= kG575UpdateArrayRebuilt;
    }
    // Placed after the program load so that the fallback word and the bound vertex variant are
    // read as that load left them.
    ChooseRenderers(ctx, table, &w[0], result);
    // The wanted mask counts as applied only while the vertex layout is current; otherwise the old
    // applied mask stays, and the two still differ.
    if (ctx->hw.vertexLayoutCurrent != 0)
    {
        ctx->hw.appliedAttributeMask = ctx->hw.wantedAttributeMask;
    }
    glrUpdateHardwareState(ctx, w, 1);
    if ((w[0] & 0x80u) != 0)
    {
        glrUpdateSwapFlushFinishFuncs(ctx, static_cast<int>(ctx->hw.drawBuffers[0]), table);
    }
    return result;
}
} // namespace

void glrLoadCurrentQueries(GLDContextRec* ctx)
{
    GLDHostStateRec* host = g575HostState(ctx);
    if (host == nullptr)
    {
        return;
    }
    GLDHostQueryRec** active = ctx->hw.dispatch.activeQueries;
    // Moving a query works in either direction. If it ran on target 2 and the host now lists it at
    // 0, pass 0 ends it on 2, clears that entry and begins it on 0. If it moved from 0 to 2, pass
    // 0 has already ended it, and pass 2 finds it inactive and just begins it.
    for (uint32_t t = 0; t < kGLDQueryTargets; ++t)
    {
        GLDHostQueryRec* query = host->currentQueries[t];
        if (query == active[t])
        {
            continue;
        }
        // A query the host moved here from another target ends there first.
        if (query != nullptr && query->state < kGLDQueryTargets)
        {
            EndQuery(ctx, query, query->state);
        }
        // The old query of a target ends before the new one begins, so a target has one running
        // query at most. When the host lists none, this is the only step taken and the entry stays
        // null.
        if (active[t] != nullptr)
        {
            EndQuery(ctx, active[t], t);
        }
        if (query != nullptr)
        {
            glrBeginQuery(ctx, query, t);
            query->state = t;
            active[t] = query;
        }
    }
}

void glrLoadCurrentFramebuffer(GLDContextRec* ctx)
{
    GLDHostStateRec* host = g575HostState(ctx);
    GLDHostFramebufferObjectRec* object = host == nullptr ? nullptr : host->drawFramebuffer;
    G575DispatchState& d = ctx->hw.dispatch;
    if (UsableFramebuffer(ctx, object, true))
    {
        ctx->drawFramebuffer = object;
        GLDRenderTargetDescription& target = ctx->renderTarget;
        // An object without a driver record, or without a host record for its size, is still
        // accepted; the fields that would come from it become 0 rather than keeping the window's
        // values.
        const GLDFramebufferRec* record = object->driverRecord;
        target.modeBits = record == nullptr ? 0 : record->modeWord;
        target.bufferMask = record == nullptr ? 0 : record->clearMask;
        target.window[0] = object->hostRecord == nullptr ? 0 : object->hostRecord->width;
        target.window[1] = object->hostRecord == nullptr ? 0 : object->hostRecord->height;
        std::memset(&target.window[2], 0, 4 * sizeof(uint32_t));
        if (object->attachments != nullptr)
        {
            for (const GLDTextureRec* attachment : object->attachments->attachments)
            {
                BindSharedSurface(ctx, attachment);
            }
        }
        d.windowYFlip = 0;
        return;
    }
    // Remembered before the pointer is cleared. The window rectangle and the flip are refreshed on
    // every call without a usable object, but the release runs only on the step from object to
    // window.
    const bool wasLoaded = ctx->drawFramebuffer != nullptr;
    ctx->drawFramebuffer = nullptr;
    uint32_t config = 0;
    if (ctx->hostConfig != nullptr)
    {
        // Copied instead of read through a cast pointer because the configuration is a byte array,
        // which need not be aligned for a 32-bit read. Without a configuration the word is 0 and
        // the window is not flipped.
        std::memcpy(&config, ctx->hostConfig->bytes, sizeof(config));
    }
    d.windowYFlip = (config & kGLDConfigYFlip) != 0 ? 1 : 0;
    std::memcpy(ctx->renderTarget.window, &ctx->window, sizeof(ctx->renderTarget.window));
    if (wasLoaded)
    {
        // The object's mode word and clear mask leave with it: the window's own come back, or
        // the swap, the depth buffer's kind and the clears would still follow the object's.
        ctx->renderTarget.modeBits = ctx->modeBits;
        ctx->renderTarget.bufferMask = ctx->bufferMask;
        glrReleaseCurrentFramebuffer(ctx);
    }
}

void glrLoadCurrentReadFramebuffer(GLDContextRec* ctx)
{
    GLDHostStateRec* host = g575HostState(ctx);
    GLDHostFramebufferObjectRec* object = host == nullptr ? nullptr : host->readFramebuffer;
    if (UsableFramebuffer(ctx, object, false))
    {
        ctx->readFramebuffer = object;
        return;
    }
    // Same order as for drawing: the context stops naming the object before the release is called,
    // and a call with no object loaded before releases nothing.
    const bool wasLoaded = ctx->readFramebuffer != nullptr;
    ctx->readFramebuffer = nullptr;
    if (wasLoaded)
    {
        glrReleaseCurrentReadFramebuffer(ctx);
    }
}

void glrLoadCurrentTextures(GLDContextRec* ctx, unsigned int units, uint64_t targets)
{
    G575DispatchState& d = ctx->hw.dispatch;
    const GLDHostStateRec* host = g575HostState(ctx);
    // Clears the old verdict for the units about to be tried, so a unit that loads now drops its
    // failure. Units not selected keep theirs.
    d.textureLoadFailures &= ~units;
    for (uint32_t u = 0; u < kG575TextureUnits; ++u)
    {
        if ((units & (1u << u)) == 0)
        {
            continue;
        }
        // Unit 3 has its target in bits 12 to 15. The number then picks the object from a flat
        // array with kGLDTextureTargets entries per unit, so the range test also keeps the index
        // inside the unit's own row.
        const uint32_t target = static_cast<uint32_t>(targets >> (4 * u)) & 0xFu;
        if (target >= kGLDTextureTargets || host == nullptr)
        {
            d.unitTextures[u] = nullptr;
            continue;
        }
        const GLDHostTextureObjectRec* object = host->textures[u * kGLDTextureTargets + target];
        GLDTextureRec* texture = object == nullptr ? nullptr : object->driverRecord;
        if (texture == nullptr || object->complete == 0)
        {
            const GLDHostTextureRec* record = texture == nullptr ? nullptr : texture->host;
            const bool depth = record != nullptr && (record->internalFormat == kDepthComponent ||
                                                     record->internalFormat == kDepthStencil);
            // A missing or incomplete texture is replaced by a shared one of the same target. The
            // depth variant is chosen by the bound texture's own format; when nothing is bound the
            // colour one is used.
            texture = g575SharedZeroTexture(ctx, target, depth);
        }
        // A load is tried only for a texture marked as needing it. Failure leaves the unit empty
        // and sets its bit, which UpdateTextureUnits turns into a host fallback; an empty unit
        // without the bit does not cause one.
        if (texture != nullptr && (texture->dirty & kG575TextureNeedsLoad) != 0 &&
            glrLoadSysTexture(ctx, texture) == 0)
        {
            d.textureLoadFailures |= 1u << u;
            d.unitTextures[u] = nullptr;
            continue;
        }
        BindSharedSurface(ctx, texture);
        d.unitTextures[u] = texture;
    }
}

// The finish, flush and swap entries are chosen afresh from the mode word and the first draw
// buffer, starting from the plain functions. A bound framebuffer object comes first and makes swap
// do nothing. As an example, mode 0xC20 with index 1 gives glrSwapFinish, glrSwapFlush and
// glrSwapSwap, while 0x420 keeps all three defaults.
void glrUpdateSwapFlushFinishFuncs(GLDContextRec* ctx, int index, GLDRenderDispatchTable* table)
{
    GLRSwapFunc finish = &gldFinish;
    GLRSwapFunc flush = &gldFlush;
    GLRSwapFunc swap = &glrSwapSwap;
    const uint32_t mode = ctx->renderTarget.modeBits;
    const bool leftOrBack = index == 1 || index == 3;
    if (ctx->drawFramebuffer != nullptr)
    {
        swap = Swap(&glrNoop);
    }
    else if ((mode & kModeWindow) == 0)
    {
        swap = (mode & kModeDouble) != 0 ? &glrSwapSwap : Swap(&glrNoop);
    }
    else if ((mode & kModeDouble) == 0)
    {
        if (leftOrBack)
        {
            finish = &glrSwapFinish;
            flush = &glrSwapFlush;
        }
        // With no second buffer to exchange, swap does what the presenting flush does, whichever
        // buffer is being drawn to.
        swap = &glrSwapFlush;
    }
    else if ((mode & kModeSingle) != 0)
    {
        if (leftOrBack)
        {
            finish = &glrSwapFinish;
            flush = &glrSwapFlush;
        }
        else if ((index == 0 || index == 2) && ctx->swapRevert != 0)
        {
            // This is a real flush made while choosing, not an entry being installed, so each call
            // that reaches this branch has that side effect in addition to filling the table.
            glrSwapFlush(ctx);
            swap = &glrSwapSwapRevert;
        }
    }
    table->finish = finish;
    table->flush = flush;
    table->swap = swap;
}

extern "C" uint32_t gldInitDispatch(GLDContextRec* ctx, GLDRenderDispatchTable* table, void* out)
{
    if (ctx == nullptr || table == nullptr)
    {
        return 0;
    }
    // The output is optional, and receives as many bytes as the render target's window rectangle
    // has; the caller's buffer must be at least that large.
    if (out != nullptr)
    {
        std::memcpy(out, &ctx->window, sizeof(ctx->renderTarget.window));
    }
    // Cleared first, so a slot that nothing below fills is null instead of holding leftover bytes.
    std::memset(table, 0, sizeof(*table));
    table->render[kGLDSlotAccum] = Slot(&glrAccum);
    table->render[kGLDSlotClear] = Slot(&glrClear);
    table->render[kGLDSlotReadPixels] = Slot(&glrReadPixels);
    InstallPixelFunctions(table, true);
    // The table starts with the host-vertex set, the real pixel functions plus the immediate-mode
    // renderers, even if the returned result says hardware vertices. ChooseRenderers swaps the
    // slots in a later update.
    InstallRenderers(table);
    table->render[kGLDSlotBeginPrimitiveBuffer] = Slot(&glrTovikBeginPrimitiveBuffer);
    table->render[kGLDSlotEndPrimitiveBuffer] = Slot(&glrTovikEndPrimitiveBuffer);
    table->setFence = Slot(&glrSetFence);
    table->vertexArray = Slot(&glrNoopRenderVertexArray);
    table->blit = Slot(&glrBlitFramebuffer);
    glrUpdateSwapFlushFinishFuncs(ctx, static_cast<int>(ctx->hw.drawBuffers[0]), table);
    GLDHostStateRec* host = g575HostState(ctx);
    if (host != nullptr)
    {
        host->dispatchRecord.vertexTables[0] = ctx->hw.vertexScratch[0];
        host->dispatchRecord.vertexTables[1] = ctx->hw.vertexScratch[1];
    }
    const uint32_t result = RendererResult(ctx->hw.fallback);
    ctx->hw.dispatch.hardwareVertex = result == kG575UpdateHardwareVertices ? 1 : 0;
    return result;
}

extern "C" uint32_t gldUpdateDispatch(GLDContextRec* ctx, GLDRenderDispatchTable* table,
                                      GLDHostChangeRec* changes)
{
    // Tested before the lock is taken, so this early return has nothing to unlock. The 0 it
    // returns carries no flags and equals the answer for a draw left to the host.
    if (ctx == nullptr || table == nullptr || changes == nullptr || ctx->stateProcessor == nullptr)
    {
        return 0;
    }
    // Stores the caller's pointer, not a copy, and does not clear it on return, so it is
    // meaningful only as long as the host keeps that record alive.
    ctx->hw.dispatch.changes = changes;
    // The lock spans the whole update because the stamps come from the shared record. Its return
    // value must reach g575UnlockShared unchanged, so a new early exit belongs inside Update, not
    // between these calls.
    const bool locked = g575LockShared(ctx->shared);
    const uint32_t result = Update(ctx, table, changes);
    g575UnlockShared(ctx->shared, locked);
    return result;
}
