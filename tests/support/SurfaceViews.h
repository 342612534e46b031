// SurfaceViews.h: gfxtest::RegisterView, a 2D view of a new 64 by 32 surface registered with a
// context's state processor, for the tests that bind render targets and depth buffers of a
// context made by the front end.
#pragma once

#include "GHAL3D/CContext.h"
#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"

namespace gfxtest
{
// The view's handle (0 when anything is refused). The resource carries patchRecord as the
// patch record the front end keeps on it (none when null); the record must outlive the view.
inline unsigned int RegisterView(GHAL3D::CContext* hal, unsigned int format,
                                 const void* patchRecord = nullptr)
{
    using namespace GHAL3D;
    CSurface2DResource* resource = nullptr;
    if (CSurface2DResource::Create(reinterpret_cast<void*>(0x100000), 0, 256,
                                   RESOURCE_ALLOCATION_TYPE_SURFACE,
                                   RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, 64, 32, 1, 1, 1,
                                   RESOURCE_SAMPLE_PATTERN_DEFAULT, 0, resource) != RETVAL_SUCCESS)
    {
        return 0;
    }
    resource->SetKernelAllocation(patchRecord);
    CSurface2DState* state = nullptr;
    const RETVAL made = CSurface2DState::Create(static_cast<SURFACE_FORMAT>(format), 0, 64, 32, 0,
                                                0, 0, 0, 0, 0, resource, state);
    CSurface2DResource::Delete(resource);
    if (made != RETVAL_SUCCESS)
    {
        return 0;
    }
    const unsigned int handle = hal->StateProcessor()->CreateSurfaceState(state);
    CSurface2DState::Delete(state);
    return handle;
}
} // namespace gfxtest
