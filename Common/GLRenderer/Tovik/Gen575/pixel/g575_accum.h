// g575_accum.h: the accumulation buffer's operations (render-table slot 0) and its clear.
//
// The buffer is process memory owned by the context, not a GPU surface: signed fixed-point
// colour, four channels R, G, B, A per pixel, 8 bits each (kind 1, a channel a stands for
// a / 127) or 16 bits each (kind 2, a / 32767); rows of P = (drawable width + 7) & ~7 pixels,
// row 0 the bottom row. Every operation runs on the processor in fixed point: accumulate and
// load read the drawable back (glrReadPixels), return converts into the drawable's layout and
// draws it (glrDrawImage); multiply and add touch only the buffer. Sums and products wrap at
// the channel's width.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "tSTD/Export.h"

// The operations of glrAccum.
enum : uint32_t
{
    kG575Accum = 0x100,
    kG575AccumLoad = 0x101,
    kG575AccumReturn = 0x102,
    kG575AccumMult = 0x103,
    kG575AccumAdd = 0x104,
};

// The rectangle an operation covers, in buffer pixels: [left, right) x [bottom, top).
struct G575AccumRect
{
    uint32_t left;
    uint32_t bottom;
    uint32_t right;
    uint32_t top;
};

// The operation rectangle: the host's scissor box clipped to the buffer when the scissor test
// is on, else the whole buffer (padding columns included); false when it is empty.
bool g575AccumRect(const GLDContextRec* ctx, const GLDHostStateRec* host, G575AccumRect* rect);
// Return's conversion of the rectangle into `image` (P x H pixels in the drawable's layout,
// 4 bytes a pixel when the window mode's low two bits are 0, else 2).
void g575AccumReturnImage(const GLDContextRec* ctx, float value, const G575AccumRect& rect,
                          void* image);

// Fills the operation rectangle with the host's accumulation clear colour; called by clears.
void glrAccumClear(GLDContextRec* ctx, const GLDHostStateRec* host);

extern "C"
{
    // Performs the accumulation operation `op` with `value`; nothing without a buffer or for
    // an unknown operation.
    GFX_EXPORT void glrAccum(GLDContextRec* ctx, uint32_t op, float value);
}
