// CPublicResourceManager.h: GHAL3D::CPublicResourceManager, the public face of the resource
// manager, which tracks what the GPU has finished.
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPublicResourceManager : public tSTD::CObject<CAllocator>
{
public:
    ~CPublicResourceManager() override = default;

    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
