// CPublicCommandTransport.h: GHAL3D::CPublicCommandTransport, the interface through which every GPU
// command reaches a command buffer.
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPublicCommandTransport : public tSTD::CObject<CAllocator>
{
public:
    ~CPublicCommandTransport() override = default;

    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
