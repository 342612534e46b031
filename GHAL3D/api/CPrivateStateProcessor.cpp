// CPrivateStateProcessor.cpp: the factory of the state processor and the switching of its
// current context block.
#include "GHAL3D/api/CPrivateStateProcessor.h"

#include "GHAL3D/SStateProcessorContext.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"

namespace GHAL3D
{
RETVAL CPrivateStateProcessor::Create(CContext* context, CPrivateStateProcessor*& out)
{
    return CreateContextInterface(&SInterfaceFactoryTable::stateProcessor, context, out);
}

void CPrivateStateProcessor::Delete(CPrivateStateProcessor*& p)
{
    DeleteObject(p);
}

void CPrivateStateProcessor::SetStateProcessorContext(const void* block)
{
    // The state processors hand their own, writable, software state contexts in.
    m_pStateProcessorContext = static_cast<SStateProcessorContext*>(const_cast<void*>(block));
    if (m_pStateProcessorContext != nullptr)
    {
        m_pStateProcessorContext->SetApiDirtyFlags(0x00000000FFFFFFFFull);
    }
}
} // namespace GHAL3D
