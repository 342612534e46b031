// g575_framebufferobject.h: framebuffer objects: the driver's record of one, the check whether
// the driver can render into it (the vendor load), the draw bind that makes its attachments the
// state processor's render targets, the read bind that names its read attachments to the
// kernel, and the releases of both.
//
// Attachments are textures whose kernel objects become the render targets: each render target
// is a 2D resource over the attachment's storage, carrying a patch record {0, face, level
// relative to the texture's first level, slice, kernel object} from which the kernel places the
// attached image. The draw bind takes the render target's width and height from face 0's level
// image record at the texture's first level (the whole surface, whose height a one-face texture
// multiplies by its depth and a cube map turns into its six-face block); the same size gives the
// drawing rectangle.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "tSTD/Export.h"

struct GLDFramebufferRec;

extern "C"
{
    // Makes the driver's zero-filled record of a framebuffer object holding the two host
    // records: 0, or 10016 with a null record when it cannot be allocated (10014 for a null
    // output).
    GFX_EXPORT int32_t gldCreateFramebuffer(GLDContextRec* ctx, GLDFramebufferRec** record,
                                            const GLDHostFramebufferRec* host,
                                            GLDAttachmentTableRec* attachments);
    // Frees the record; returns 0.
    GFX_EXPORT int32_t gldDestroyFramebuffer(GLDContextRec* ctx, GLDFramebufferRec* record);
    // Releases the record's framebuffer object where it is current for drawing or reading.
    GFX_EXPORT void gldUnbindFramebuffer(GLDContextRec* ctx, GLDFramebufferRec* record);
    // The kernel's buffer selector of a window-system read buffer under a render-target mode
    // word (0x10 stereo, 0x400 double-buffered, 0x300 the auxiliary buffers).
    GFX_EXPORT uint32_t glrReadBuffer(uint32_t buffer, uint32_t modeWord);
}

// 1 when the driver can render into the framebuffer object (its attachments are loaded and its
// mode word and clear mask set), else 0: with byte 81 of the attachment table set, or left as
// it was for an unsupported colour format.
// The colour attachment (0-7) a draw or read buffer setting names, 0 naming the first present
// one; kG575NoAttachment when it names none.
constexpr uint32_t kG575NoAttachment = 0xFFFFFFFFu;
uint32_t g575ChosenColorAttachment(const GLDAttachmentTableRec& table, uint16_t buffer);

int glrLoadVendorFramebuffer(GLDContextRec* ctx, GLDFramebufferRec* framebuffer);
int glrLoadVendorReadFramebuffer(GLDContextRec* ctx, GLDFramebufferRec* framebuffer);
// Step 4 of the hardware-state update: the current draw framebuffer object's attachments become
// the colour and depth render targets.
void g575BindDrawFramebufferObject(GLDContextRec* ctx);
// Step 5: the current read framebuffer object's colour source and depth (or stencil)
// attachment are named to the kernel in one record.
void g575BindReadFramebufferObject(GLDContextRec* ctx);
// Submits what the buffer holds, lets go of every render target of the draw framebuffer object
// and tells the kernel.
void glrReleaseCurrentFramebuffer(GLDContextRec* ctx);
// Lets go of the framebuffer object's render targets without telling the state processor or the
// kernel (the context goes).
void g575ReleaseFramebufferSlots(GLDContextRec* ctx);
// Tells the kernel the read framebuffer object is no longer read.
void glrReleaseCurrentReadFramebuffer(GLDContextRec* ctx);
