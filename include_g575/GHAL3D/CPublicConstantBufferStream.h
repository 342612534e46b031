// CPublicConstantBufferStream.h: GHAL3D::CPublicConstantBufferStream, the interface that copies
// shader constants into GPU-visible streams.
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPublicConstantBufferStream : public tSTD::CObject<CAllocator>
{
public:
    ~CPublicConstantBufferStream() override = default;

    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
