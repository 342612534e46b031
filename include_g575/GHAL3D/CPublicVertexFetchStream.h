// CPublicVertexFetchStream.h: GHAL3D::CPublicVertexFetchStream, the interface that copies client
// vertex and index data into GPU-visible streams.
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPublicVertexFetchStream : public tSTD::CObject<CAllocator>
{
public:
    ~CPublicVertexFetchStream() override = default;

    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
