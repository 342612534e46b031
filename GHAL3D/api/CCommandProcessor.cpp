// CCommandProcessor.cpp: the command processor's factory and the command these families lack.
#include "GHAL3D/api/CCommandProcessor.h"

#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"

namespace GHAL3D
{
// Picks the command processor class through the active factory table, keyed by the core family of
// the transport's context.
RETVAL CCommandProcessor::Create(CPrivateCommandTransport* transport, CCommandProcessor*& out)
{
    out = nullptr;
    if (transport == nullptr || transport->Context() == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    return CreateForFamily(ActiveInterfaceFactoryTable().commandProcessor,
                           transport->Context()->Platform().CoreFamily, transport, out);
}

void CCommandProcessor::Delete(CCommandProcessor*& p)
{
    DeleteObject(p);
}

RETVAL CCommandProcessor::SendLoadRegisterFromMemory(unsigned char*&, const void*, unsigned int)
{
    // Reports success with the position untouched, which agrees with the size of 0 that
    // GetLoadRegisterFromMemorySize answers, so space reserved by size stays exact.
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
