// CPrivateConstantBufferStream.cpp: the factory of the constant-buffer stream.
#include "GHAL3D/api/CPrivateConstantBufferStream.h"

#include "GHAL3D/api/InterfaceFactoryTable.h"

namespace GHAL3D
{
RETVAL CPrivateConstantBufferStream::Create(CContext* context, CPrivateConstantBufferStream*& out)
{
    return CreateContextInterface(&SInterfaceFactoryTable::constantBufferStream, context, out);
}

void CPrivateConstantBufferStream::Delete(CPrivateConstantBufferStream*& p)
{
    DeleteObject(p);
}
} // namespace GHAL3D
