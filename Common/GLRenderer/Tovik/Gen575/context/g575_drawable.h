// g575_drawable.h: attaching a context to a drawable (a window, a full-screen display or a
// pixel buffer) and letting go of it.
//
// Attaching binds the drawable's surface to the context's kernel connection (context method
// 11), learns its size, adapts the window mode bits to the surface's colour format when the
// kernel refuses the context's own, sizes the accumulation buffer and updates the render-target
// description the state translation draws into. A full-screen display without a surface of
// its own is driven through the display's display-surface connection, opened by the first such
// drawable of any context and closed with the last: the drawable records that it holds a use of
// that connection and for which display, and letting go of it gives back exactly that use.
// Every failure after a record was accepted lets go of the current drawable and tells the
// kernel the context has no surface (context method 0 with zeros).
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "tSTD/Export.h"

// Drawable kinds of gldAttachDrawable.
enum : uint32_t
{
    kG575DrawableDetach = 0,
    kG575DrawableOffScreen = 53, // refused
    kG575DrawableFullScreen = 54,
    kG575DrawableWindow = 80,
    kG575DrawablePixelBuffer = 90,
    kG575DrawableOverride = 91, // the render-target description override
};

// Results of gldAttachDrawable besides the host error numbers.
enum : int32_t
{
    kG575AttachSame = 0,     // the same drawable, same size
    kG575AttachDetached = 1, // no drawable any more
    kG575AttachOther = 2,    // another drawable
    kG575AttachResized = 3,  // the same drawable, a new size
};

// Bytes of an accumulation buffer of the kind for a drawable of the size: the width rounded up
// to a multiple of 8, times the height, times 4 (kind 1) or 8 (kind 2); 0 for no kind. Computed
// in 64 bits; false when the size does not fit the buffer's 32-bit size word.
bool g575AccumBufferBytes(uint8_t accumKind, uint32_t width, uint32_t height, uint32_t* bytes);

extern "C"
{
    // Attaches a drawable of the kind with its record (GLDDrawableRec; GLDRenderTargetOverrideRec
    // for kind 91) and, for a pixel buffer, the extra word whose bits 15-8 and 7-0 become the
    // drawable words. Returns 0, 2 or 3 (see above), 10016 (attached, but the kernel reports the
    // surface unusable or the accumulation buffer could not be had), 1 (detached), 10005 (not
    // attached: a refused kind 53, a kernel or host refusal, a display index outside the
    // machine or the context's device, a missing record, which changes nothing), 10010 (a kind
    // the driver does not know) or 10014 (no context).
    GFX_EXPORT int32_t gldAttachDrawable(GLDContextRec* ctx, uint32_t kind, void* drawable,
                                         uint32_t extra);
    // Forgets the current drawable and gives back its display-connection use, if it holds one.
    GFX_EXPORT void glrReleaseDrawable(GLDContextRec* ctx);
    // Every mode is accepted: returns 1.
    GFX_EXPORT uint32_t glrSanitizeWindowModeBits(uint32_t* modeBits);
    // Nothing to do when the host's drawable changes.
    GFX_EXPORT void glrDrawableChanged(GLDContextRec* ctx);
}
