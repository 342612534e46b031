// CPublicStateProcessor.h: GHAL3D::CPublicStateProcessor, the interface through which the front end
// gives render state to the hardware abstraction layer.
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPublicStateProcessor : public tSTD::CObject<CAllocator>
{
public:
    ~CPublicStateProcessor() override = default;

    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
