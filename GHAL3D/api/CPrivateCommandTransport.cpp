// CPrivateCommandTransport.cpp: the command transport's factory and its ownership of the
// command processor.
#include "GHAL3D/api/CPrivateCommandTransport.h"

#include "GHAL3D/api/CCommandProcessor.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"

namespace GHAL3D
{
RETVAL CPrivateCommandTransport::Create(CContext* context, CPrivateCommandTransport*& out)
{
    return CreateContextInterface(&SInterfaceFactoryTable::commandTransport, context, out);
}

void CPrivateCommandTransport::Delete(CPrivateCommandTransport*& p)
{
    DeleteObject(p);
}

CPrivateCommandTransport::~CPrivateCommandTransport()
{
    m_pContext = nullptr;
    CCommandProcessor::Delete(m_pCommandProcessor);
}
} // namespace GHAL3D
