// g575_hardwarestate.h: the hardware-state part of a context: setting it up at creation (the
// hardware abstraction layer, the initial vertex layout, the translation's bookkeeping) and
// taking it down at destruction.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "tSTD/Export.h"

// The device identity word of the context: device 0x0575 of vendor 0x7E0C.
constexpr uint32_t kG575DeviceIdentity = 0x05757E0Cu;
// The draw-buffer word of a draw buffer that selects no slot.
constexpr uint32_t kG575NoDrawBuffer = 17;
// Bits of 255.999... (the largest float below 256 the colour conversions use).
constexpr uint32_t kG575ColorScaleBits = 0x437FFFBEu;
// Elements of a vertex layout at most: the position and one per attribute-mask bit 0-13.
constexpr uint32_t kG575MaxLayoutElements = 15;

// One vertex element of the state processor's vertex layout.
struct G575VertexElement
{
    uint32_t index;  // the state processor's element slot
    uint32_t usage;  // 1 position, 12 and 13 colours, 6, 7, 14, 16, 8 texture coordinates
    uint32_t format; // 5: four floats; 27: one packed word
    uint32_t offset; // bytes from the start of the vertex
    uint32_t step;   // bytes the element occupies
};

extern "C"
{
    // Sets up the hardware-state part of a context (see g575InitializeHardwareState).
    GFX_EXPORT void glrInitializeHardwareState(GLDContextRec* ctx,
                                               const GLDPixelFormatRec* pixelFormat);
    // Takes the hardware-state part down (also after a partial set-up). The context's
    // GhalInterface goes with it, unless the kernel still holds a page the interface handed
    // out: gldDestroyContext finishes it after the context connection is closed.
    GFX_EXPORT void glrDestroyHardwareState(GLDContextRec* ctx);
}

// Zero-fills the hardware-state part and sets it up: the trace event and hardware-state value
// of the kernel, the hardware abstraction layer, the initial render state and vertex layout.
// 0 on success, else the host error number of the failing step (10010, 10015 or 10016); what
// was made stays for glrDestroyHardwareState.
int32_t g575InitializeHardwareState(GLDContextRec* ctx, const GLDPixelFormatRec* pixelFormat);

// The vertex layout of an attribute mask: the position (element 0) at offset 0, then for mask
// bits 8 to 13 and then 0 to 7 one element each at the running offset. Fills `elements` (room
// for kG575MaxLayoutElements) and `count`; returns the vertex size in bytes.
uint32_t g575VertexLayout(uint16_t attributeMask, G575VertexElement* elements, uint32_t* count);

// Programs the initial vertex layout (SetGHALVertexFormat with the program-layout flag set, so
// every element the enabled-element mask names goes off first) and then window-space
// positions and the guard-band, viewport-XY and viewport-Z clip tests off. Nothing without a
// state processor.
void g575ProgramInitialVertexState(GLDContextRec* ctx);

// The layout bookkeeping shared by the three routines that program vertex elements (the
// immediate-mode layout, the array layout and the vertex program's layout):
// The state processor's vertex-element count (its capability record's; at most 32).
uint32_t g575VertexElementCount(const GLDContextRec* ctx);
// Disables the previous layout: every element below the state processor's element count whose
// bit is set in the enabled-element mask gets an all-zero element; then the mask and both
// vertex sizes are 0.
void g575DisableVertexLayout(GLDContextRec* ctx);
// Programs one enabled element of vertex buffer 0 (second word 0) and sets its bit in the
// enabled-element mask; an index at or above the element count is ignored.
void g575ProgramVertexElement(GLDContextRec* ctx, uint32_t index, uint32_t usage, uint32_t format,
                              uint32_t offset);
