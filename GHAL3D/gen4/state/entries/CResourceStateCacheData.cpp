// CResourceStateCacheData.cpp: the resource entry's buffer, its constant-buffer state and
// its surface-state handle.
#include "GHAL3D/gen4/state/entries/CResourceStateCacheData.h"

#include <cstring>

#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"

namespace GHAL3D
{
namespace
{
// The buffer kind of the private resource manager.
constexpr PRIVATE_RESOURCE_TYPE kBufferResource = static_cast<PRIVATE_RESOURCE_TYPE>(1);
// Bytes of one constant-buffer element: four 32-bit components.
constexpr unsigned int kElementShift = 4;
} // namespace

CResourceStateCacheData::~CResourceStateCacheData()
{
    CPrivateStateProcessor* stateProcessor =
        m_pStateProcessorCache != nullptr ? m_pStateProcessorCache->StateProcessor() : nullptr;
    if (m_Data != 0 && stateProcessor != nullptr)
    {
        stateProcessor->DeleteSurfaceState(m_Data);
    }
    m_Data = 0;
    if (m_pConstantBufferState != nullptr)
    {
        // The state wraps the entry's own buffer, which holds the entry's reference.
        CPrivateResource* buffer =
            static_cast<CPrivateResource*>(m_pConstantBufferState->GetResource());
        CPrivateResource::Delete(buffer);
        CConstantBufferState::Delete(m_pConstantBufferState);
    }
}

RETVAL CResourceStateCacheData::Initialize()
{
    const unsigned int size = m_Key.Size;
    if (size == 0)
    {
        return RETVAL_SUCCESS;
    }
    CPrivateStateProcessor* stateProcessor =
        m_pStateProcessorCache != nullptr ? m_pStateProcessorCache->StateProcessor() : nullptr;
    if (stateProcessor == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    CPrivateResource* buffer = nullptr;
    const RETVAL made = CPrivateResource::Create(stateProcessor->ResourceManager(), kBufferResource,
                                                 size, 0, buffer, false);
    if (!Succeeded(made))
    {
        return made;
    }
    // A buffer without an address to clear would reach the GPU with stale contents.
    void* address = buffer->Lock(kLockWrite);
    if (address == nullptr)
    {
        CPrivateResource::Delete(buffer);
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    std::memset(address, 0, size);
    buffer->Unlock();

    const RETVAL wrapped =
        CConstantBufferState::Create(0, size >> kElementShift, buffer, m_pConstantBufferState);
    if (!Succeeded(wrapped))
    {
        CPrivateResource::Delete(buffer);
        return wrapped;
    }
    m_Data = stateProcessor->CreateSurfaceState(m_pConstantBufferState);
    if (m_Data == 0)
    {
        return (wrapped & ~RETVAL_SUCCESS) | RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
    buffer->Activate();
    return wrapped;
}
} // namespace GHAL3D
