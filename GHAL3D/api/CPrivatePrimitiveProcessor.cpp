// CPrivatePrimitiveProcessor.cpp: the primitive processor's factory and its refusal of
// indirect draws.
#include "GHAL3D/api/CPrivatePrimitiveProcessor.h"

#include "GHAL3D/api/InterfaceFactoryTable.h"

namespace GHAL3D
{
// Makes the primitive processor through its entry in the interface factory table and answers
// indirect draws with a fixed failure.
RETVAL CPrivatePrimitiveProcessor::Create(CContext* context, CPrivatePrimitiveProcessor*& out)
{
    return CreateContextInterface(&SInterfaceFactoryTable::primitiveProcessor, context, out);
}

void CPrivatePrimitiveProcessor::Delete(CPrivatePrimitiveProcessor*& p)
{
    DeleteObject(p);
}

RETVAL CPrivatePrimitiveProcessor::SendPrimitiveIndirect(unsigned char*&, CBufferResource*, bool,
                                                         unsigned int, unsigned int, unsigned int,
                                                         unsigned int, unsigned int)
{
    // No argument is read. The position is passed by reference, so a caller that carries on after
    // this result still writes at the same place.
    return RETVAL_FAILED;
}
} // namespace GHAL3D
