// CPrivateQueryProcessor.cpp: the factory of the query processor.
#include "GHAL3D/api/CPrivateQueryProcessor.h"

#include "GHAL3D/api/InterfaceFactoryTable.h"

namespace GHAL3D
{
RETVAL CPrivateQueryProcessor::Create(CContext* context, CPrivateQueryProcessor*& out)
{
    return CreateContextInterface(&SInterfaceFactoryTable::queryProcessor, context, out);
}

void CPrivateQueryProcessor::Delete(CPrivateQueryProcessor*& p)
{
    DeleteObject(p);
}
} // namespace GHAL3D
