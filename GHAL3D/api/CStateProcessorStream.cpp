// CStateProcessorStream.cpp: the state-processor stream's way to the resource manager.
#include "GHAL3D/api/CStateProcessorStream.h"

#include "GHAL3D/api/CPrivateStateProcessor.h"

namespace GHAL3D
{
CPrivateResourceManager* CStateProcessorStream::ResourceManager() const
{
    return m_pStateProcessor != nullptr ? m_pStateProcessor->ResourceManager() : nullptr;
}
} // namespace GHAL3D
