// CPublicClearProcessor.h: GHAL3D::CPublicClearProcessor, the interface of the clear processor,
// which clears and copies depth, stencil and colour surfaces by drawing.
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPublicClearProcessor : public tSTD::CObject<CAllocator>
{
public:
    ~CPublicClearProcessor() override = default;

    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
