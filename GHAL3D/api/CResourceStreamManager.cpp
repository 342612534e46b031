// CResourceStreamManager.cpp: pieces of a resource stream, and the retirement of full resources
// to deferred deletion.
#include "GHAL3D/api/CResourceStreamManager.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "tSTD/MemCopy.h"

namespace GHAL3D
{
RESOURCE_BINDING CResourceStreamManager::BindingOf(PRIVATE_RESOURCE_TYPE type)
{
    switch (type)
    {
    case PRIVATE_RESOURCE_TYPE_GPU_WRITTEN:
        return RESOURCE_BINDING_QUERY_BUFFER;
    case PRIVATE_RESOURCE_TYPE_VERTEX_STREAM:
        return RESOURCE_BINDING_VERTEX_BUFFER;
    case PRIVATE_RESOURCE_TYPE_INDEX_STREAM:
        return RESOURCE_BINDING_INDEX_BUFFER;
    case PRIVATE_RESOURCE_TYPE_CONSTANT_STREAM:
    {
        RESOURCE_BINDING binding = 0;
        for (RESOURCE_BINDING stage : RESOURCE_BINDING_CONSTANT_BUFFER_TYPES)
        {
            binding |= stage;
        }
        return binding;
    }
    default:
        return 0;
    }
}

RETVAL CResourceStreamManager::Create(PRIVATE_RESOURCE_TYPE type, unsigned int size,
                                      CPrivateResourceManager* manager,
                                      CResourceStreamManager*& out)
{
    return CompleteCreate(new CResourceStreamManager(type, size, manager), out);
}

void CResourceStreamManager::Delete(CResourceStreamManager*& p)
{
    DeleteObject(p);
}

CResourceStreamManager::~CResourceStreamManager()
{
    tSTD::SafeDelete(m_pLinearAllocator);
    if (m_pCurrentResource != nullptr)
    {
        m_pCurrentResource->Unlock();
    }
    CPrivateResource::Delete(m_pCurrentResource);
    m_pResourceManager = nullptr;
}

RETVAL CResourceStreamManager::Initialize()
{
    if (m_pLinearAllocator != nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    m_pLinearAllocator =
        new tSTD::CLinearAllocator<CAllocator>(reinterpret_cast<void*>(kStreamBase), m_StreamSize);
    return m_pLinearAllocator != nullptr ? RETVAL_SUCCESS : RETVAL_OUT_OF_SYSTEM_MEMORY;
}

bool CResourceStreamManager::Retire()
{
    // The deferred list takes over the stream's reference; the GPU may still read the resource
    // until the next command-buffer exchange.
    if (m_pCurrentResource == nullptr || m_pResourceManager == nullptr ||
        !m_pResourceManager->DeferDelete(m_pCurrentResource))
    {
        return false;
    }
    m_pCurrentResource->Unlock();
    m_pCurrentResource = nullptr;
    m_pLinearAllocator->PutAllSpace();
    return true;
}

RETVAL CResourceStreamManager::Allocate(unsigned int size, unsigned int alignment,
                                        CPrivateResource*& resource, unsigned int& offset)
{
    resource = nullptr;
    offset = 0;
    if (m_pLinearAllocator == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    for (;;)
    {
        if (m_pCurrentResource == nullptr)
        {
            const RETVAL result =
                CPrivateResource::Create(m_pResourceManager, m_Type, m_StreamSize,
                                         BindingOf(m_Type), m_pCurrentResource, false);
            if (!Succeeded(result))
            {
                return result;
            }
            if (m_pCurrentResource->Lock(kLockWrite) == nullptr)
            {
                // Nothing was handed out of it: it goes at once, and the next piece tries anew.
                CPrivateResource::Delete(m_pCurrentResource);
                return RETVAL_UNSUPPORTED;
            }
            m_pLinearAllocator->PutAllSpace();
        }
        void* address = m_pLinearAllocator->GetSpaceAligned(size, alignment);
        if (address != nullptr)
        {
            offset = static_cast<unsigned int>(reinterpret_cast<uintptr_t>(address) - kStreamBase);
            resource = m_pCurrentResource;
            return RETVAL_SUCCESS;
        }
        if (m_pLinearAllocator->GetUsedSpace() == 0)
        {
            // Not even an empty resource holds it: another one would not either.
            return RETVAL_LINEAR_HEAP_FULL;
        }
        if (!Retire())
        {
            return RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
    }
}

RETVAL CResourceStreamManager::AllocateCopy(unsigned int size, unsigned int alignment,
                                            const void* data, unsigned char** cpu,
                                            CPrivateResource*& resource, unsigned int& offset)
{
    const RETVAL result = Allocate(size, alignment, resource, offset);
    if (!Succeeded(result))
    {
        return result;
    }
    unsigned char* linear = static_cast<unsigned char*>(resource->GetLinearAddress());
    if (linear == nullptr)
    {
        return (result & ~RETVAL_SUCCESS) | RETVAL_UNSUPPORTED;
    }
    unsigned char* position = linear + offset;
    if (data != nullptr)
    {
        tSTD::FastMemCopyWC(position, data, size);
    }
    if (cpu != nullptr)
    {
        *cpu = position;
    }
    return result;
}

RETVAL CResourceStreamManager::ResizeStream(unsigned int size)
{
    if (m_pCurrentResource != nullptr && !Retire())
    {
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    m_StreamSize = size;
    if (m_pLinearAllocator != nullptr)
    {
        m_pLinearAllocator->SetSize(size);
    }
    return RETVAL_SUCCESS;
}

bool CResourceStreamManager::FreeStream()
{
    return m_pCurrentResource != nullptr && Retire();
}

unsigned int CResourceStreamManager::GetCurrentAvailableSize() const
{
    return m_pLinearAllocator != nullptr ? m_pLinearAllocator->GetAvailableSpace() : 0;
}
} // namespace GHAL3D
