// CContext.cpp: creation of the context's eight interfaces in order, their deletion in
// destructor order, and the memory-pressure hooks.
#include "GHAL3D/CContext.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/api/CPrivateClearProcessor.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivateConstantBufferStream.h"
#include "GHAL3D/api/CPrivatePrimitiveProcessor.h"
#include "GHAL3D/api/CPrivateQueryProcessor.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/api/CPrivateVertexFetchStream.h"

namespace GHAL3D
{
// Owns the eight interfaces of a context: the constructor only stores its arguments, Initialize
// makes the interfaces one after another, and the destructor deletes them. A failed step stops the
// chain, and the interfaces made before it stay in their members until the destructor runs. The
// memory-pressure hooks pass the request to the three interfaces that offer it, and need an
// earlier successful Initialize because they use those pointers unchecked.
RETVAL CContext::Create(void* globalData, PLATFORM platform, GHAL3D_CLIENT_TYPE clientType,
                        GHAL3D_DRIVER_MODEL_TYPE driverModel, MEMORY_ALLOCATION_HINT hint,
                        CContext*& out)
{
    return CompleteCreate(new CContext(globalData, platform, clientType, driverModel, hint), out);
}

void CContext::Delete(CContext*& p)
{
    DeleteObject(p);
}

CContext::CContext(void* globalData, PLATFORM platform, GHAL3D_CLIENT_TYPE clientType,
                   GHAL3D_DRIVER_MODEL_TYPE driverModel, MEMORY_ALLOCATION_HINT hint)
    : m_pGlobalData(globalData), m_Platform(platform), m_ClientType(clientType),
      m_DriverModel(driverModel), m_MemoryAllocationHint(hint)
{
}

// The order is fixed here and is not the exact reverse of creation: the query processor, made
// fourth, goes last, after the command transport.
CContext::~CContext()
{
    CPrivateClearProcessor::Delete(m_pClearProcessor);
    CPrivateVertexFetchStream::Delete(m_pVertexFetchStream);
    CPrivateConstantBufferStream::Delete(m_pConstantBufferStream);
    CPrivateStateProcessor::Delete(m_pStateProcessor);
    CPrivatePrimitiveProcessor::Delete(m_pPrimitiveProcessor);
    CPrivateResourceManager::Delete(m_pResourceManager);
    CPrivateCommandTransport::Delete(m_pCommandTransport);
    CPrivateQueryProcessor::Delete(m_pQueryProcessor);
    m_pGlobalData = nullptr;
}

RETVAL CContext::Initialize()
{
    // One interface already present is enough to refuse, since creating it again would overwrite
    // the only pointer to it. The same test refuses a second attempt after a chain that stopped
    // halfway.
    if (m_pStateProcessor != nullptr || m_pPrimitiveProcessor != nullptr ||
        m_pResourceManager != nullptr || m_pCommandTransport != nullptr ||
        m_pVertexFetchStream != nullptr || m_pClearProcessor != nullptr ||
        m_pQueryProcessor != nullptr || m_pConstantBufferStream != nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    RETVAL result = CPrivatePrimitiveProcessor::Create(this, m_pPrimitiveProcessor);
    // Each later step runs only while the result is still a success, so the value returned at the
    // end is that of the first step that failed.
    if (Succeeded(result))
    {
        result = CPrivateResourceManager::Create(this, m_pResourceManager);
    }
    if (Succeeded(result))
    {
        result = CPrivateCommandTransport::Create(this, m_pCommandTransport);
    }
    if (Succeeded(result))
    {
        result = CPrivateQueryProcessor::Create(this, m_pQueryProcessor);
    }
    if (Succeeded(result))
    {
        result = CPrivateStateProcessor::Create(this, m_pStateProcessor);
    }
    if (Succeeded(result))
    {
        result = CPrivateVertexFetchStream::Create(this, m_pVertexFetchStream);
    }
    if (Succeeded(result))
    {
        result = CPrivateClearProcessor::Create(this, m_pClearProcessor);
    }
    if (Succeeded(result))
    {
        result = CPrivateConstantBufferStream::Create(this, m_pConstantBufferStream);
    }
    return result;
}

bool CContext::FreeVideoMemory()
{
    // All three calls are made before the results are combined; written directly into the ||
    // expression, the first true would skip the remaining interfaces and leave their memory
    // unreleased.
    const bool stateProcessor = m_pStateProcessor->FreeVideoMemory();
    const bool vertexFetch = m_pVertexFetchStream->FreeVideoMemory();
    const bool constantBuffer = m_pConstantBufferStream->FreeVideoMemory();
    return vertexFetch || constantBuffer || stateProcessor;
}

bool CContext::FreeSystemMemory()
{
    const bool stateProcessor = m_pStateProcessor->FreeSystemMemory();
    const bool vertexFetch = m_pVertexFetchStream->FreeSystemMemory();
    const bool constantBuffer = m_pConstantBufferStream->FreeSystemMemory();
    return vertexFetch || constantBuffer || stateProcessor;
}

unsigned int CContext::ReadRegistry(const char*, unsigned int defaultValue) const
{
    // The name is ignored, so every setting has the default its caller passes.
    return defaultValue;
}
} // namespace GHAL3D
