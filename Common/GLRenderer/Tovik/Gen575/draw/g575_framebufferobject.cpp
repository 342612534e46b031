// g575_framebufferobject.cpp: framebuffer-object records, the vendor load, the draw and read
// binds and their releases, and glrReadBuffer.
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebufferobject.h"

#include <cstdlib>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_commandbuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_glenums.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_textureupload.h"
#include "GHAL3D/CPublicCommandTransport.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/CResource.h"
#include "GHAL3D/SStateProcessorCaps.h"

using namespace g575gl;

namespace
{
// The value of GL_COLOR_ATTACHMENT0. The eight colour names follow one another from here, so
// subtracting it from a buffer name gives the attachment's index.
constexpr uint32_t kColorAttachment0 = 0x8CE0;
constexpr uint32_t kColorAttachments = 8;
// These three have the values of GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT and
// GL_STENCIL_BUFFER_BIT, so the clear mask built from them can be compared with a glClear mask.
constexpr uint32_t kClearColor = 0x4000;
constexpr uint32_t kClearDepth = 0x100;
constexpr uint32_t kClearStencil = 0x400;
// A mode word keeps the colour code in its low four bits and the depth code in bits 24 and 25.
// glrLoadVendorFramebuffer packs both and SurfaceFormat takes them apart, so the two must change
// together.
constexpr uint32_t kDepthCodeShift = 24;
constexpr uint32_t kFormatBGRA8 = 88;
constexpr uint32_t kFormatBGRA8SRGB = 89;
// The read-bind record: the patch header at its widest (two words and the padding to the next
// 64-byte boundary), the token, the count word, word 1, and at most two object ids.
constexpr uint32_t kReadBindBytes = 84 + 8;

constexpr uint32_t kNone = kG575NoAttachment;

uint32_t ChosenColor(const GLDAttachmentTableRec& table, uint16_t buffer)
{
    return g575ChosenColorAttachment(table, buffer);
}

const GLDHostTextureLevelRec& LevelRecord(const GLDHostTextureRec& host, uint32_t face,
                                          uint32_t level)
{
    // The records lie face after face, kGLDTextureLevels to a face: face 2, level 3 is entry 2 *
    // kGLDTextureLevels + 3. The indices are used as given, so callers replace an out-of-range
    // face with 0 first.
    return host.levels[kGLDTextureLevels * face + level];
}

// The place of an attachment's face, level and slice inside its texture's surface: a cube
// map's faces are placed by face, a three-dimensional texture's slices by slice.
void AttachmentOffset(const GLDHostFramebufferRec& fb, const GLDTextureRec& texture, uint32_t a,
                      uint32_t* x, uint32_t* y)
{
    const GLDHostTextureRec& host = *texture.host;
    // An attachment whose face is out of range is placed as face 0, which keeps the level lookup
    // below inside the array.
    const uint32_t face = fb.Face(a) < kGLDTextureFaces ? fb.Face(a) : 0;
    const GLDHostTextureLevelRec& level0 = LevelRecord(host, face, 0);
    // The host counts levels from the texture's level 0, the surface from its first level: level 3
    // of a texture whose first level is 1 is level 2 here.
    const uint32_t level = fb.Level(a) - host.firstLevel;
    const bool cube = host.faceCount >= 2;
    glrLevelOffsetXY(level0.width, level0.height, level0.depth, false, cube, face, level,
                     cube ? face : fb.Slice(a), x, y);
}

// The colour format code of a sized internal format; 0 for one the driver cannot render into.
uint32_t ColorCode(uint32_t format, bool& srgb)
{
    // Set before the switch, so that each path leaves the caller a definite answer, the
    // unsupported formats included.
    srgb = false;
    switch (format)
    {
    case kRgb8:
    case kRgba8:
        return 4;
    case kSrgb8:
    case kSrgb8Alpha8:
        srgb = true;
        return 4;
    case kRgb5A1:
        return 3;
    case kRgb5:
        return 5;
    case kRgba16F:
    case kRgb16F:
        return 12;
    case kRgba32F:
    case kRgb32F:
        return 13;
    default:
        return 0;
    }
}

uint32_t SurfaceFormat(const GLDContextRec* ctx, bool depth)
{
    // The format comes from the context's current mode bits and not from the attachment, so the
    // colour attachments of one bind all get the same format. The mode bits must therefore be up
    // to date before the draw bind runs.
    const uint32_t mode = ctx->renderTarget.modeBits;
    if (depth)
    {
        static const uint32_t kDepthFormats[4] = {0, 64, 27, 37};
        // The mask keeps the index within the four entries: mode 0x03000004 gives depth code 3 and
        // so format 37.
        return kDepthFormats[(mode >> kDepthCodeShift) & 3];
    }
    switch (mode & 0xF)
    {
    case 3:
        return 110;
    case 4:
    {
        const GLDHostStateRec* host = g575HostState(ctx);
        const GLDHostFramebufferObjectRec* object = g575DrawFramebuffer(ctx);
        // sRGB encoding needs both halves: the host has sRGB writes switched on, and the vendor
        // load found an sRGB format and set the table's flag. If either is missing, the same
        // storage is rendered as plain BGRA8.
        const bool srgb = host != nullptr && host->srgbWrite != 0 && object != nullptr &&
                          object->attachments != nullptr && object->attachments->srgb != 0;
        return srgb ? kFormatBGRA8SRGB : kFormatBGRA8;
    }
    case 5:
        return 108;
    case 12:
        return 40;
    case 13:
        return 5;
    default:
        return 0;
    }
}

// Makes the render target of attachment `a`; its surface-state handle and resource (0 and null
// when it could not be made), and its width and height.
void MakeRenderTarget(GLDContextRec* ctx, const GLDHostFramebufferRec& fb, GLDTextureRec& texture,
                      uint32_t a, uint32_t format, uint32_t& handle,
                      GHAL3D::CSurface2DResource*& resource, uint32_t& width, uint32_t& height)
{
    const GLDHostTextureRec& host = *texture.host;
    // Marks the texture as rendered to. g575BindReadFramebufferObject looks at this mark to raise
    // a read-after-write hazard, and clears it. It is set even if the render target cannot be made
    // below.
    texture.renderTarget = 1;
    const sIOClientShared* object = texture.kernelObject;
    const uint32_t id = object != nullptr ? object->id : 0;
    const GLDHostTextureLevelRec& base = LevelRecord(host, 0, host.firstLevel);
    width = base.width;
    height = base.height;
    if (host.faceCount < 2)
    {
        // A texture with fewer than two faces has its slices stacked downwards in one surface: 64
        // rows and a depth of 8 make 512 rows.
        height *= LevelRecord(host, fb.Face(a) < kGLDTextureFaces ? fb.Face(a) : 0, 0).depth;
    }
    else
    {
        glrComputeCubeWidthHeight(&width, &height, host.faceCount, false);
    }
    // Cleared before the first early return, so that a failure hands the caller an empty pair.
    // Width and height are already set by then and stay valid for the caller.
    handle = 0;
    resource = nullptr;
    // Zero-filled because the fields not assigned below have to read as 0.
    auto* patch = static_cast<RenderTargetPatchHeaderData*>(
        std::calloc(1, sizeof(RenderTargetPatchHeaderData)));
    if (patch == nullptr)
    {
        return;
    }
    patch->face = fb.Face(a);
    patch->level = fb.Level(a) - host.firstLevel;
    patch->slice = fb.Slice(a);
    patch->kernelObject = object;
    GHALSurfaceStateInfo info;
    std::memset(&info, 0, sizeof(info));
    CreateGHALRenderTargetSurface(ctx, static_cast<uint16_t>(id), width, height,
                                  static_cast<GHAL3D::SURFACE_FORMAT>(format), &info, patch);
    if (info.resource == nullptr)
    {
        // With no resource made, nothing else holds the patch record, so it is freed here. On
        // success it must stay allocated: it goes with the resource when the slot is released.
        std::free(patch);
        return;
    }
    // The handle can be 0 although there is a resource. The pair is still passed on, so that the
    // slot owns the resource and a later release finds it.
    handle = info.surfaceStateHandle;
    resource = static_cast<GHAL3D::CSurface2DResource*>(info.resource);
}

// Puts a new render target in a slot, letting go of the one it held.
void Replace(GLDContextRec* ctx, uint32_t& slotHandle, GHAL3D::CSurface2DResource*& slotResource,
             uint32_t handle, GHAL3D::CSurface2DResource* resource)
{
    // The old handle is deleted before it is overwritten, as the slot is the place that remembers
    // it. Handle 0 means an empty slot. Without a state processor the handle is just forgotten,
    // which lets g575ReleaseFramebufferSlots run at teardown.
    if (slotHandle != 0 && ctx->stateProcessor != nullptr)
    {
        ctx->stateProcessor->DeleteSurfaceState(slotHandle);
    }
    slotHandle = handle;
    g575ReleaseRenderTargetResource(slotResource);
    slotResource = resource;
}

// Lets go of a slot's render target: its surface state, patch record and resource.
void Release(GLDContextRec* ctx, uint32_t& slotHandle, GHAL3D::CSurface2DResource*& slotResource)
{
    Replace(ctx, slotHandle, slotResource, 0, nullptr);
}

// Links a token with no payload in a reservation of its own.
void LinkBareToken(GLDContextRec* ctx, uint8_t type)
{
    uint64_t start = 0;
    uint64_t end = 0;
    // The transport is tested before space is asked for, since PutSpace below needs it. If there
    // is no transport or no space, the token is dropped and the caller is not told.
    if (g575CommandTransport(ctx) == nullptr ||
        g575GetCommandBufferSpaceInByte(ctx, 4, false, &start, &end) == 0)
    {
        return;
    }
    unsigned char* p = g575LinkToken(ctx, reinterpret_cast<unsigned char*>(start), type);
    // Gives back the unused tail, from the byte after the token to the end of the reservation.
    g575CommandTransport(ctx)->PutSpace(
        static_cast<unsigned int>(end - static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))));
}

const GLDFramebufferRec* Record(const GLDHostFramebufferObjectRec* object)
{
    // A record counts only when both of its host records are there, so the bind functions test the
    // result once and then use host and attachments freely.
    const GLDFramebufferRec* record = object != nullptr ? object->driverRecord : nullptr;
    return record != nullptr && record->host != nullptr && record->attachments != nullptr ? record
                                                                                          : nullptr;
}
} // namespace

// The new record borrows host and attachments: gldDestroyFramebuffer frees the record alone, so
// both must outlive it. The mode word and clear mask stay 0 until glrLoadVendorFramebuffer
// succeeds.
extern "C" int32_t gldCreateFramebuffer(GLDContextRec*, GLDFramebufferRec** record,
                                        const GLDHostFramebufferRec* host,
                                        GLDAttachmentTableRec* attachments)
{
    if (record == nullptr)
    {
        return kGLDErrorMissingRecord;
    }
    *record = static_cast<GLDFramebufferRec*>(std::calloc(1, sizeof(GLDFramebufferRec)));
    if (*record == nullptr)
    {
        return kGLDErrorNoMemory;
    }
    (*record)->host = host;
    (*record)->attachments = attachments;
    return 0;
}

// A null record is harmless, as std::free ignores it. Bindings are not looked at here; taking a
// current record out of the context is the work of gldUnbindFramebuffer.
extern "C" int32_t gldDestroyFramebuffer(GLDContextRec*, GLDFramebufferRec* record)
{
    std::free(record);
    return 0;
}

extern "C" void gldUnbindFramebuffer(GLDContextRec* ctx, GLDFramebufferRec* record)
{
    if (ctx == nullptr || record == nullptr)
    {
        return;
    }
    // Draw and read are tested one after the other, not as alternatives, because one record can be
    // current for both.
    const GLDHostFramebufferObjectRec* draw = g575DrawFramebuffer(ctx);
    if (draw != nullptr && draw->driverRecord == record)
    {
        // The release runs while the framebuffer is still bound, as it flushes the commands drawn
        // with it. The pointer is cleared afterwards.
        glrReleaseCurrentFramebuffer(ctx);
        ctx->drawFramebuffer = nullptr;
    }
    const GLDHostFramebufferObjectRec* read = g575ReadFramebuffer(ctx);
    if (read != nullptr && read->driverRecord == record)
    {
        glrReleaseCurrentReadFramebuffer(ctx);
        ctx->readFramebuffer = nullptr;
    }
}

extern "C" uint32_t glrReadBuffer(uint32_t buffer, uint32_t modeWord)
{
    const bool stereo = (modeWord & 0x10) != 0;
    const bool doubled = (modeWord & 0x400) != 0;
    // Bits 8 and 9 hold the number of auxiliary buffers, compared in place: 0x200 means two, so
    // the first two names give 7 and 8 and the third gives the fallback.
    const uint32_t aux = modeWord & 0x300;
    // Where a requested buffer does not exist, reading falls back to the back buffer (0) if there
    // is one, else to the front buffer (1).
    const uint32_t fallback = doubled ? 0 : 1;
    switch (buffer)
    {
    case 0x400: // GL_FRONT_LEFT
    case 0x404: // GL_FRONT
    case 0x406: // GL_LEFT
        return 1;
    case 0x401: // GL_FRONT_RIGHT
    case 0x407: // GL_RIGHT
        return stereo ? 3 : 1;
    case 0x403: // GL_BACK_RIGHT
        // With mode 0x410 (double-buffered stereo) this gives 2, with 0x400 the single back buffer
        // 0, and with 0x10 the front buffer 1.
        return doubled ? (stereo ? 2 : 0) : 1;
    case 0x409:
        return aux >= 0x100 ? 7 : fallback;
    case 0x40A:
        return aux >= 0x200 ? 8 : fallback;
    case 0x40B:
        return aux >= 0x300 ? 9 : fallback;
    // GL_BACK_LEFT and GL_BACK end here as well, since the fallback is already the buffer they
    // name.
    default:
        return fallback;
    }
}

// Runs the checks from cheap to detailed: size, loading of the textures, compressed images,
// offsets, colour format. The mode word and clear mask are written at the very end, so a failed
// load leaves the former values in the record.
int glrLoadVendorFramebuffer(GLDContextRec* ctx, GLDFramebufferRec* framebuffer)
{
    if (ctx == nullptr || framebuffer == nullptr || framebuffer->host == nullptr ||
        framebuffer->attachments == nullptr)
    {
        return 0;
    }
    const GLDHostFramebufferRec& fb = *framebuffer->host;
    GLDAttachmentTableRec& table = *framebuffer->attachments;
    // Cleared ahead of the checks, so a load that fails also uses up the reload request and leaves
    // the sRGB flag at 0.
    table.reload = 0;
    table.srgb = 0;
    auto unsupported = [&]
    {
        table.unsupported = 1;
        return 0;
    };
    // Without caps both limits are 0, so a framebuffer with a nonzero width or height is turned
    // down.
    const uint32_t maxWidth =
        ctx->stateCaps != nullptr ? GHAL3D::CapsWord(*ctx->stateCaps, GHAL3D::kCapsWord49) : 0;
    const uint32_t maxHeight =
        ctx->stateCaps != nullptr ? GHAL3D::CapsWord(*ctx->stateCaps, GHAL3D::kCapsWord4D) : 0;
    if (fb.width > maxWidth || fb.height > maxHeight || fb.cannotRender != 0)
    {
        return unsupported();
    }
    uint32_t lastColor = kNone;
    for (uint32_t a = 0; a < kGLDAttachmentPoints; ++a)
    {
        GLDTextureRec* texture = table.attachments[a];
        if (texture == nullptr)
        {
            continue;
        }
        // Once this loop is through, each attachment present is loaded and has a host record. The
        // code below relies on that and follows the host pointers without testing them.
        if (texture->host == nullptr || glrLoadSysTexture(ctx, texture) == 0)
        {
            return unsupported();
        }
        // Ends up as the highest colour attachment present: with 0 and 2 attached it is 2. Depth
        // and stencil do not change it.
        lastColor = a < kColorAttachments ? a : lastColor;
    }
    const GLDTextureRec* depth = table.attachments[kGLDDepthAttachment];
    // Block-compressed images cannot be rendered into.
    if ((lastColor != kNone && LevelRecord(*table.attachments[lastColor]->host, 0, 0).type == 0) ||
        (depth != nullptr && LevelRecord(*depth->host, 0, 0).type == 0))
    {
        return unsupported();
    }

    // Colour and depth must lie at offsets the hardware can pair.
    const uint32_t c = ChosenColor(table, fb.drawBuffers[0]);
    const GLDTextureRec* color = c != kNone ? table.attachments[c] : nullptr;
    if (color != nullptr && depth != nullptr)
    {
        uint32_t cx = 0, cy = 0, dx = 0, dy = 0;
        AttachmentOffset(fb, *color, c, &cx, &cy);
        AttachmentOffset(fb, *depth, kGLDDepthAttachment, &dx, &dy);
        // Accepted are equal offsets, a depth image at (0, 0), and differing offsets whose rows
        // are both multiples of 4. Colour at (0, 64) goes with depth at (0, 68), but not with
        // depth at (0, 66), because 66 % 4 is 2.
        if ((cx != dx || cy != dy) && (dx != 0 || dy != 0) && (cy % 4 != 0 || dy % 4 != 0))
        {
            return unsupported();
        }
    }

    uint32_t mode = 0;
    uint32_t mask = 0;
    // Buffer 0 asks for the first colour attachment present, whatever the draw buffers name. The
    // mode word and the colour clear bit describe that one, and its table entry cannot be null.
    const uint32_t first = ChosenColor(table, 0);
    if (first != kNone)
    {
        bool srgb = false;
        mode = ColorCode(table.attachments[first]->host->internalFormat, srgb);
        if (mode == 0)
        {
            return 0;
        }
        // Kept in the table because the format code 4 is shared by plain and sRGB images;
        // SurfaceFormat reads the flag to tell them apart.
        table.srgb = srgb ? 1 : 0;
        mask |= kClearColor;
    }
    uint32_t depthCode = 0;
    if (depth != nullptr)
    {
        mask |= kClearDepth;
        switch (depth->host->internalFormat)
        {
        case kDepthComponent16:
            depthCode = 1;
            break;
        case kDepthComponent24:
        case kDepth24Stencil8:
            depthCode = 3;
            break;
        case kDepthComponent32:
            depthCode = 2;
            break;
        default:
            break;
        }
    }
    const GLDTextureRec* stencil = table.attachments[kGLDStencilAttachment];
    if (stencil != nullptr)
    {
        mask |= kClearStencil;
        // A packed image attached for stencil alone still needs a depth code, because the draw
        // bind uses the stencil attachment as the depth buffer when no depth is attached.
        if (stencil->host->internalFormat == kDepth24Stencil8)
        {
            depthCode = 3;
        }
    }
    // An RGBA8 image with a 24-bit depth image gives mode 4 | 3 << 24 = 0x03000004 and mask 0x4000
    // | 0x100 = 0x4100.
    framebuffer->modeWord = mode | depthCode << kDepthCodeShift;
    framebuffer->clearMask = mask;
    table.unsupported = 0;
    return 1;
}

// Reading has to pass the same checks as drawing, and it writes the same fields of the record.
int glrLoadVendorReadFramebuffer(GLDContextRec* ctx, GLDFramebufferRec* framebuffer)
{
    return glrLoadVendorFramebuffer(ctx, framebuffer);
}

void g575BindDrawFramebufferObject(GLDContextRec* ctx)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    // Record has vouched for host and attachments. If it gives null, the render targets already
    // set stay as they are.
    const GLDFramebufferRec* record = Record(g575DrawFramebuffer(ctx));
    if (sp == nullptr || record == nullptr)
    {
        return;
    }
    const GLDHostFramebufferRec& fb = *record->host;
    const GLDAttachmentTableRec& table = *record->attachments;
    GLDContextHardwareState& hw = ctx->hw;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t lastFormat = 0;
    for (uint32_t i = 0; i < kColorAttachments; ++i)
    {
        // A draw buffer of 0 means no output here, whereas ChosenColor takes 0 as the first
        // attachment present. The test must come first, or an unused output would write to that
        // attachment.
        const uint32_t a = fb.drawBuffers[i] == 0 ? kNone : ChosenColor(table, fb.drawBuffers[i]);
        GLDTextureRec* texture = a != kNone ? table.attachments[a] : nullptr;
        if (texture == nullptr || texture->host == nullptr)
        {
            // Unbinds the colour buffer in the state processor alone. A render target the slot
            // still holds stays there until Replace or one of the release functions lets it go.
            sp->SetColorBufferState(0, i);
            continue;
        }
        lastFormat = SurfaceFormat(ctx, false);
        uint32_t handle = 0;
        GHAL3D::CSurface2DResource* resource = nullptr;
        MakeRenderTarget(ctx, fb, *texture, a, lastFormat, handle, resource, width, height);
        // The slot takes ownership of the new pair. If the render target could not be made, handle
        // and resource are empty and the colour buffer is set to 0.
        Replace(ctx, hw.framebufferSurfaceStates[i], hw.framebufferResources[i], handle, resource);
        sp->SetColorBufferState(handle, i);
    }
    uint32_t a = kGLDDepthAttachment;
    GLDTextureRec* texture = table.attachments[a];
    if (texture == nullptr)
    {
        // There is one depth-stencil render target, so stencil stands in when no depth is
        // attached. With both attached, the depth attachment is the one bound.
        a = kGLDStencilAttachment;
        texture = table.attachments[a];
    }
    if (texture == nullptr || texture->host == nullptr)
    {
        sp->SetDepthBufferState(0);
    }
    else
    {
        lastFormat = SurfaceFormat(ctx, true);
        uint32_t handle = 0;
        GHAL3D::CSurface2DResource* resource = nullptr;
        MakeRenderTarget(ctx, fb, *texture, a, lastFormat, handle, resource, width, height);
        Replace(ctx, hw.framebufferExtraSurfaceState, hw.framebufferExtraResource, handle,
                resource);
        sp->SetDepthBufferState(handle);
    }
    // Stays 0 when no attachment was bound, and then width and height say nothing and the drawing
    // rectangle is left alone. Otherwise the size is that of the attachment made last, which is
    // depth or stencil if there is one.
    if (lastFormat != 0)
    {
        sp->SetDrawingRectangle(WholeSurfaceDrawingRectangle(width, height));
    }
}

void g575BindReadFramebufferObject(GLDContextRec* ctx)
{
    const GLDFramebufferRec* record = Record(g575ReadFramebuffer(ctx));
    GHAL3D::CPublicCommandTransport* transport = g575CommandTransport(ctx);
    if (record == nullptr || transport == nullptr || ctx->stateProcessor == nullptr)
    {
        return;
    }
    const GLDAttachmentTableRec& table = *record->attachments;
    const uint32_t c = ChosenColor(table, record->host->readBuffer);
    GLDTextureRec* color = c != kNone ? table.attachments[c] : nullptr;
    GLDTextureRec* depth = table.attachments[kGLDDepthAttachment];
    if (depth == nullptr)
    {
        depth = table.attachments[kGLDStencilAttachment];
    }
    // One reservation holds the whole record, so that it never spans two command buffers and
    // its count word is written before the space is given back.
    uint64_t start = 0;
    uint64_t end = 0;
    if (g575GetCommandBufferSpaceInByte(ctx, kReadBindBytes, false, &start, &end) == 0)
    {
        return;
    }
    unsigned char* p = g575BeginPatchHeader(reinterpret_cast<unsigned char*>(start));
    p = g575LinkToken(ctx, p, kGfxTokenBindReadFramebuffer);
    // Remembers where the count word goes. Its value depends on which attachments turn up, so a 0
    // holds the place until the ids are written.
    unsigned char* count = p;
    uint32_t word = 0;
    std::memcpy(p, &word, sizeof(word));
    p += 4;
    word = 1;
    std::memcpy(p, &word, sizeof(word));
    p += 4;
    for (GLDTextureRec* texture : {color, depth})
    {
        if (texture == nullptr)
        {
            continue;
        }
        if (texture->renderTarget != 0)
        {
            // The texture was rendered to since its last read bind, so the state processor is told
            // before it is read. Clearing the mark keeps later read binds from repeating this
            // until MakeRenderTarget sets it again.
            ctx->stateProcessor->SetReadAfterWriteHazard();
            texture->renderTarget = 0;
        }
        p = g575WriteKernelHandle(p, texture->kernelObject);
    }
    // The low half says which sources follow, 2 for colour and 1 for depth or stencil; the high
    // half counts the object ids. Both together give 0x00020003, colour alone 0x00010002. The ids
    // stand in the same order, colour first.
    word = color != nullptr && depth != nullptr ? 3u | 2u << 16
           : color != nullptr                   ? 2u | 1u << 16
           : depth != nullptr                   ? 1u | 1u << 16
                                                : 0u;
    std::memcpy(count, &word, sizeof(word));
    transport->PutSpace(
        static_cast<unsigned int>(end - static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))));
    ctx->hw.forcedDirty |= kG575CommandSpaceTag;
}

void glrReleaseCurrentFramebuffer(GLDContextRec* ctx)
{
    GHAL3D::CPublicStateProcessor* sp = ctx->stateProcessor;
    // Without a state processor nothing is released, and the slots keep their contents for
    // g575ReleaseFramebufferSlots.
    if (sp == nullptr)
    {
        return;
    }
    // The flush comes first because commands still in the buffer were written for the render
    // targets that are dropped below.
    gldFlush(ctx);
    GLDContextHardwareState& hw = ctx->hw;
    for (uint32_t i = 0; i < kColorAttachments; ++i)
    {
        // A resource whose surface state could not be made goes too.
        if (hw.framebufferSurfaceStates[i] != 0 || hw.framebufferResources[i] != nullptr)
        {
            Release(ctx, hw.framebufferSurfaceStates[i], hw.framebufferResources[i]);
            sp->SetColorBufferState(0, i);
        }
    }
    if (hw.framebufferExtraSurfaceState != 0 || hw.framebufferExtraResource != nullptr)
    {
        Release(ctx, hw.framebufferExtraSurfaceState, hw.framebufferExtraResource);
        sp->SetDepthBufferState(0);
    }
    // Sent last, after the slots are empty, and also when no slot held anything.
    LinkBareToken(ctx, kGfxTokenReleaseDrawFramebuffer);
}

// Needs no test for empty slots or a missing state processor, as Replace handles both. Unlike
// glrReleaseCurrentFramebuffer it neither flushes nor links a token.
void g575ReleaseFramebufferSlots(GLDContextRec* ctx)
{
    GLDContextHardwareState& hw = ctx->hw;
    for (uint32_t i = 0; i < kColorAttachments; ++i)
    {
        Release(ctx, hw.framebufferSurfaceStates[i], hw.framebufferResources[i]);
    }
    Release(ctx, hw.framebufferExtraSurfaceState, hw.framebufferExtraResource);
}

// The read bind makes no surface states and fills no slots, so the token is all there is to a
// release.
void glrReleaseCurrentReadFramebuffer(GLDContextRec* ctx)
{
    LinkBareToken(ctx, kGfxTokenReleaseReadFramebuffer);
}

// For buffer 0 the index returned has a texture behind it. For a named buffer only the range is
// checked, so the attachment can be empty and callers test the table entry for null.
uint32_t g575ChosenColorAttachment(const GLDAttachmentTableRec& table, uint16_t buffer)
{
    if (buffer == 0)
    {
        for (uint32_t i = 0; i < kColorAttachments; ++i)
        {
            if (table.attachments[i] != nullptr)
            {
                return i;
            }
        }
        return kG575NoAttachment;
    }
    // One unsigned comparison covers both ends: 0x8CE2 gives 2, 0x8CE8 gives 8 and is refused, and
    // a name below 0x8CE0 wraps round to a huge number and is refused too.
    const uint32_t i = static_cast<uint32_t>(buffer) - kColorAttachment0;
    return i < kColorAttachments ? i : kG575NoAttachment;
}
