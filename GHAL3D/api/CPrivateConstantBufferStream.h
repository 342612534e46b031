// CPrivateConstantBufferStream.h: GHAL3D::CPrivateConstantBufferStream, the family-independent
// layer of the constant-buffer stream: the back pointer to the context, the memory-pressure hooks
// and the factory (one class for every core family).
#pragma once

#include "GHAL3D/CPublicConstantBufferStream.h"

namespace GHAL3D
{
class CContext;

class CPrivateConstantBufferStream : public CPublicConstantBufferStream
{
public:
    // The context's constant-buffer stream by the object convention (no core-family test); 2
    // with out null for a null context.
    static RETVAL Create(CContext* context, CPrivateConstantBufferStream*& out);
    static void Delete(CPrivateConstantBufferStream*& p);

    explicit CPrivateConstantBufferStream(CContext* context) : m_pContext(context) {}
    ~CPrivateConstantBufferStream() override { m_pContext = nullptr; }

    // Retire the resources of the streams that are not bound; true when any was retired.
    virtual bool FreeSystemMemory() = 0;
    virtual bool FreeVideoMemory() = 0;

    CContext* Context() const { return m_pContext; }

private:
    CContext* m_pContext;
};
} // namespace GHAL3D
