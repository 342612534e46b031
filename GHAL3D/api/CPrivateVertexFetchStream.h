// CPrivateVertexFetchStream.h: GHAL3D::CPrivateVertexFetchStream, the family-independent layer of
// the vertex-fetch stream: the back pointer to the context, the memory-pressure hooks and the
// factory (one class for every core family).
#pragma once

#include "GHAL3D/CPublicVertexFetchStream.h"

namespace GHAL3D
{
class CContext;

class CPrivateVertexFetchStream : public CPublicVertexFetchStream
{
public:
    // The context's vertex-fetch stream by the object convention (no core-family test); 2
    // with out null for a null context.
    static RETVAL Create(CContext* context, CPrivateVertexFetchStream*& out);
    static void Delete(CPrivateVertexFetchStream*& p);

    explicit CPrivateVertexFetchStream(CContext* context) : m_pContext(context) {}
    ~CPrivateVertexFetchStream() override { m_pContext = nullptr; }

    // Retire the resources of the streams that are not bound; true when any was retired.
    virtual bool FreeSystemMemory() = 0;
    virtual bool FreeVideoMemory() = 0;

    CContext* Context() const { return m_pContext; }

private:
    CContext* m_pContext;
};
} // namespace GHAL3D
