// CPrivateStateProcessor.cpp: the factory of the state processor.
#include "GHAL3D/api/CPrivateStateProcessor.h"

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
} // namespace GHAL3D
