// CPrivateClearProcessor.cpp: the factory of the clear processor.
#include "GHAL3D/api/CPrivateClearProcessor.h"

#include "GHAL3D/api/InterfaceFactoryTable.h"

namespace GHAL3D
{
RETVAL CPrivateClearProcessor::Create(CContext* context, CPrivateClearProcessor*& out)
{
    return CreateContextInterface(&SInterfaceFactoryTable::clearProcessor, context, out);
}

void CPrivateClearProcessor::Delete(CPrivateClearProcessor*& p)
{
    DeleteObject(p);
}
} // namespace GHAL3D
