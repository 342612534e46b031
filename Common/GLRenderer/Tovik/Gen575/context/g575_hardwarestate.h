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
