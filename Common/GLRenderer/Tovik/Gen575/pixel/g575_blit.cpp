// g575_blit.cpp: glrBlitFramebuffer.
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_blit.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_commandbuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_copypixels.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebufferobject.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_stategroups.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Platform/Kernel/PatchTokens.h"

namespace
{
constexpr uint32_t kMaskColour = 0x4000;
constexpr uint32_t kMaskDepth = 0x100;
constexpr uint32_t kMaskStencil = 0x400;
constexpr uint32_t kCopyStencil = 0x1802;
constexpr uint32_t kColorAttachment0 = 0x8CE0;
// The patch header at its widest, the token and nineteen words.
constexpr uint32_t kRecordBytes = 152;
// The kernel's select of a buffer the drawable lacks, and of every framebuffer attachment.
constexpr uint32_t kSelectNone = 17;

// One surface of a blit record.
struct Surface
{
    uint32_t id;
    uint32_t select;
    uint32_t face;
    uint32_t level;
    uint32_t slice;
};

// The window buffer a colour setting names (the destination also takes GL_FRONT_AND_BACK).
uint32_t WindowColour(uint32_t setting, uint32_t mode, bool destination)
{
    const bool stereo = (mode & 0x10) != 0;
    const bool doubled = (mode & 0x400) != 0;
    const uint32_t aux = mode & 0x300;
    switch (setting)
    {
    case 0x400:
    case 0x404:
    case 0x406:
        return 1;
    case 0x408:
        return destination ? 1 : kSelectNone;
    case 0x401:
    case 0x407:
        return stereo ? 3 : kSelectNone;
    case 0x402:
    case 0x405:
        return doubled ? 0 : kSelectNone;
    case 0x403:
        return stereo && doubled ? 2 : kSelectNone;
    case 0x409:
        return aux >= 0x100 ? 7 : kSelectNone;
    case 0x40A:
        return aux >= 0x200 ? 8 : kSelectNone;
    default:
        return kSelectNone;
    }
}

// The reference of a framebuffer attachment; false when the attachment is missing.
bool Attached(const GLDHostFramebufferObjectRec* fbo, uint32_t index, Surface& s)
{
    const GLDTextureRec* texture = fbo->attachments != nullptr && index < kGLDAttachmentPoints
                                       ? fbo->attachments->attachments[index]
                                       : nullptr;
    if (texture == nullptr || texture->host == nullptr || fbo->hostRecord == nullptr)
    {
        return false;
    }
    const GLDHostFramebufferRec& fb = *fbo->hostRecord;
    s = Surface{texture->kernelObject != nullptr ? texture->kernelObject->id : 0, kSelectNone,
                fb.Face(index), fb.Level(index) - texture->host->firstLevel, fb.Slice(index)};
    return true;
}

// The source and destination of a part; false when a bound framebuffer lacks the attachment.
bool Surfaces(GLDContextRec* ctx, const GLDHostStateRec* host, bool colour, Surface& source,
              Surface& destination)
{
    // The window's buffers follow the window's mode; while a framebuffer object is bound for
    // drawing the render-target description holds the object's mode word instead.
    const uint32_t mode =
        ctx->drawFramebuffer != nullptr ? ctx->modeBits : ctx->renderTarget.modeBits;
    const uint32_t windowDepth = (mode & 0x300) < 0x100          ? 4
                                 : (ctx->modeBits & 0x2000) != 0 ? 10
                                                                 : kSelectNone;
    const GLDHostFramebufferObjectRec* read = g575ReadFramebuffer(ctx);
    if (read == nullptr)
    {
        g575SubmitUnlessEmpty(ctx);
        source =
            Surface{0, colour ? WindowColour(host->readBuffer, mode, false) : windowDepth, 0, 0, 0};
    }
    else
    {
        uint32_t index = kGLDDepthAttachment;
        if (colour)
        {
            const uint16_t setting = read->hostRecord != nullptr ? read->hostRecord->readBuffer : 0;
            index = setting == 0 ? 0 : static_cast<uint32_t>(setting) - kColorAttachment0;
        }
        if (!Attached(read, index, source))
        {
            return false;
        }
    }
    const GLDHostFramebufferObjectRec* draw = g575DrawFramebuffer(ctx);
    if (draw == nullptr)
    {
        destination = Surface{
            0, colour ? WindowColour(host->drawBuffers[0], mode, true) : windowDepth, 0, 0, 0};
        return true;
    }
    if (!colour)
    {
        return Attached(draw, kGLDDepthAttachment, destination);
    }
    const uint32_t index =
        draw->attachments != nullptr && draw->hostRecord != nullptr
            ? g575ChosenColorAttachment(*draw->attachments, draw->hostRecord->drawBuffers[0])
            : kG575NoAttachment;
    if (index == kG575NoAttachment)
    {
        destination = Surface{0, kSelectNone, 0, 0, 0};
        return true;
    }
    return Attached(draw, index, destination);
}

// Queues one blit record; false when no command-buffer space could be had.
bool Queue(GLDContextRec* ctx, const Surface& source, const Surface& destination, uint32_t filter,
           const int32_t (&rectangles)[8])
{
    uint64_t end = 0;
    unsigned char* p = g575BeginPatchRecord(ctx, kRecordBytes, kGfxTokenBlit, &end);
    if (p == nullptr)
    {
        return false;
    }
    for (const Surface* s : {&source, &destination})
    {
        for (uint32_t word : {s->id, s->select, s->face, s->level, s->slice})
        {
            p = g575PutWord(p, word);
        }
    }
    p = g575PutWord(p, filter);
    for (int32_t c : rectangles)
    {
        p = g575PutWord(p, static_cast<uint32_t>(c));
    }
    g575EndPatchRecord(ctx, p, end);
    ctx->hw.forcedDirty |= kG575CommandSpaceTag;
    return true;
}

// The scissor test applies to a blit's destination, and the blit record carries no scissor:
// the rectangles are cut to the box here, axis by axis (rectangle words i and i + 2 of the
// source, i + 4 and i + 6 of the destination). A cut destination edge t takes the source edge
// the mapping gives it, s0 + (t - d0) (s1 - s0) / (d1 - d0); the axis is cut only when that lies
// on a whole source pixel (always for an unscaled copy), since the record holds whole
// coordinates. False when the box leaves nothing of the destination.
bool CutToScissor(const int32_t box[4], int32_t (&r)[8])
{
    for (uint32_t axis = 0; axis < 2; ++axis)
    {
        const int64_t s0 = r[axis], s1 = r[axis + 2], d0 = r[axis + 4], d1 = r[axis + 6];
        const int64_t lo = d0 < d1 ? d0 : d1;
        const int64_t hi = d0 < d1 ? d1 : d0;
        const int64_t boxLo = box[axis];
        const int64_t boxHi = boxLo + box[axis + 2];
        const int64_t cutLo = lo > boxLo ? lo : boxLo;
        const int64_t cutHi = hi < boxHi ? hi : boxHi;
        if (cutLo >= cutHi)
        {
            return false;
        }
        const int64_t t0 = d0 < d1 ? cutLo : cutHi; // the new d0 and d1, in their order
        const int64_t t1 = d0 < d1 ? cutHi : cutLo;
        const int64_t span = d1 - d0;
        const int64_t n0 = (t0 - d0) * (s1 - s0);
        const int64_t n1 = (t1 - d0) * (s1 - s0);
        if (n0 % span != 0 || n1 % span != 0)
        {
            continue; // not on whole source pixels: left uncut
        }
        r[axis] = static_cast<int32_t>(s0 + n0 / span);
        r[axis + 2] = static_cast<int32_t>(s0 + n1 / span);
        r[axis + 4] = static_cast<int32_t>(t0);
        r[axis + 6] = static_cast<int32_t>(t1);
    }
    return true;
}
} // namespace

extern "C" int32_t glrBlitFramebuffer(GLDContextRec* ctx, int32_t srcX0, int32_t srcY0,
                                      int32_t srcX1, int32_t srcY1, int32_t dstX0, int32_t dstY0,
                                      int32_t dstX1, int32_t dstY1, uint32_t mask, uint32_t filter)
{
    const GLDHostStateRec* host = ctx != nullptr ? g575HostState(ctx) : nullptr;
    if (host == nullptr)
    {
        return 1;
    }
    // The kernel counts a surface's rows as they lie in memory, the first row first; GL counts
    // them from the bottom. On a window whose rows are turned top-down (the y-flip bit, as the
    // viewport and the scissor turn theirs) a row edge y lies at the drawable height less y:
    // the window's side of the blit names its edges so. A framebuffer object's rows are not
    // turned.
    int32_t rectangles[8] = {srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1};
    const bool colourOrDepth = (mask & (kMaskColour | kMaskDepth)) != 0;
    if (colourOrDepth && host->scissorEnable != 0 && srcX0 != srcX1 && srcY0 != srcY1 &&
        dstX0 != dstX1 && dstY0 != dstY1 && !CutToScissor(host->scissorBox, rectangles))
    {
        mask &= ~(kMaskColour | kMaskDepth); // the box leaves nothing to copy
    }
    if (g575ConfigYFlip(ctx))
    {
        const int64_t height = ctx->window.height;
        for (const bool source : {true, false})
        {
            const bool window =
                (source ? g575ReadFramebuffer(ctx) : g575DrawFramebuffer(ctx)) == nullptr;
            for (uint32_t i = source ? 1 : 5; window && i < (source ? 4u : 8u); i += 2)
            {
                rectangles[i] = static_cast<int32_t>(height - rectangles[i]);
            }
        }
    }
    for (const bool colour : {true, false})
    {
        if ((mask & (colour ? kMaskColour : kMaskDepth)) == 0)
        {
            continue;
        }
        Surface source = {};
        Surface destination = {};
        if (!Surfaces(ctx, host, colour, source, destination) ||
            !Queue(ctx, source, destination, filter, rectangles))
        {
            return 1;
        }
    }
    // Stencil goes through copy pixels: the source rectangle's size drawn at the window origin,
    // unscaled (the destination rectangle is not used).
    if ((mask & kMaskStencil) != 0)
    {
        GLDVertex origin;
        std::memset(&origin, 0, sizeof(origin));
        origin.position[3] = 1.0f;
        glrCopyPixels(ctx, &origin, srcX0, srcY0, static_cast<int32_t>(int64_t{srcX1} - srcX0),
                      static_cast<int32_t>(int64_t{srcY1} - srcY0), kCopyStencil);
    }
    return 1;
}
