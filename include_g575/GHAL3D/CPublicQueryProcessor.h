// CPublicQueryProcessor.h: GHAL3D::CPublicQueryProcessor, the interface of the query processor,
// which keeps the GPU query objects.
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPublicQueryProcessor : public tSTD::CObject<CAllocator>
{
public:
    ~CPublicQueryProcessor() override = default;

    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
