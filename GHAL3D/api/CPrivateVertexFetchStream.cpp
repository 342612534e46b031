// CPrivateVertexFetchStream.cpp: the factory of the vertex-fetch stream.
#include "GHAL3D/api/CPrivateVertexFetchStream.h"

#include "GHAL3D/api/InterfaceFactoryTable.h"

namespace GHAL3D
{
RETVAL CPrivateVertexFetchStream::Create(CContext* context, CPrivateVertexFetchStream*& out)
{
    return CreateContextInterface(&SInterfaceFactoryTable::vertexFetchStream, context, out);
}

void CPrivateVertexFetchStream::Delete(CPrivateVertexFetchStream*& p)
{
    DeleteObject(p);
}
} // namespace GHAL3D
