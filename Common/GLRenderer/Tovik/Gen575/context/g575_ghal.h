// g575_ghal.h: bringing the hardware abstraction layer up for a context and taking it down.
//
// glrInitializeGHAL makes the context's G575GhalInterface, has the kernel fill the context's
// work-around table (context method 21; its result is not checked, so a refusal leaves the
// table zeroed: no work-around), creates the GHAL3D::CContext for PLATFORM {10, 7, 7} with the
// interface as its global data, then the data-buffer manager, the sampler-state cache and the
// surface-record map. glrDestroyGHAL takes all of it down in the reverse order.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "tSTD/Export.h"

// The PLATFORM, client type, driver model and memory-allocation hint of every context.
constexpr unsigned int kG575PlatformWord0 = 10;
constexpr unsigned int kG575PlatformWord1 = 7;
constexpr unsigned int kG575CoreFamily = 7;
constexpr unsigned int kG575ClientType = 2;
constexpr unsigned int kG575DriverModel = 1;
constexpr unsigned int kG575AllocationHint = 0;

extern "C"
{
    // The last context whose hardware abstraction was brought up; cleared when that context
    // goes away.
    GFX_EXPORT extern GLDContextRec* gCounterHack;

    // 1 when the hardware abstraction layer was brought up for the context, else 0.
    GFX_EXPORT uint32_t glrInitializeGHAL(GLDContextRec* ctx);
    // Takes down what glrInitializeGHAL made (also after a partial bring-up); returns 1.
    GFX_EXPORT uint32_t glrDestroyGHAL(GLDContextRec* ctx);
}

// The work of glrInitializeGHAL: 0 when everything was made, else the host error number that
// says why not: 10015 when the kernel refused a call made for it, 10016 when memory ran out,
// 10010 when the hardware abstraction layer does not support the device. What was made stays
// in the context for glrDestroyGHAL. A refusal of the layer is also reported on the console,
// with its result and, while the layer lacks an interface class of the family, that interface.
int32_t g575InitializeGHAL(GLDContextRec* ctx);

// The first interface, in the layer's creation order, that the layer cannot make for the core
// family because its class is not built: true with the interface's name ("primitive
// processor") and its class's name (null when the family has no class at all); false when every
// interface has its class.
bool g575MissingGHALInterface(unsigned int coreFamily, const char** interfaceName,
                              const char** className);
