// SharedSurface.h: the stand-in for the platform's shared-surface binding: one plane of a
// surface shared between processes is made usable by an accelerator before the GPU renders to
// it or samples it.
//
// The entry has C linkage and default visibility: the process that hosts the plug-in provides
// it, and the plug-in binds to it when it is loaded. The stand-in has nothing to bind: it
// records every call and succeeds.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Host/HostLinearizer.h"

extern "C"
{
    // Binds plane `plane` of the shared surface `surface` to the accelerator service; 0 when
    // the surface is usable by the GPU afterwards.
    GFX_HOST_API int32_t gfxHostBindSharedSurface(uint64_t surface, uint32_t plane,
                                                  uint32_t accelerator);
}

namespace PlatformHost
{
struct SharedSurfaceBind
{
    uint64_t surface;
    uint32_t plane;
    uint32_t accelerator;
};

// Every bind since the last reset, in order.
std::vector<SharedSurfaceBind> SharedSurfaceBinds();
void ResetSharedSurfaceBinds();
} // namespace PlatformHost
