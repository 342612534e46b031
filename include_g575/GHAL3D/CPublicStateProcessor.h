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

    // Whether the GPU counts pipeline statistics; the family's state processor stores and
    // applies it. This layer keeps no statistics state and answers 2.
    virtual RETVAL SetStatisticsEnable(bool) { return RETVAL_UNSUPPORTED; }

    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
