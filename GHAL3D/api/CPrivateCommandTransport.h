// CPrivateCommandTransport.h: GHAL3D::CPrivateCommandTransport, the family-independent layer
// of the command transport: the back pointer to the context and the command processor it owns.
//
// The transport serves every core family with this one class. Its Initialize makes the
// command processor of the context's family (CCommandProcessor::Create) into the field below,
// through which the resource manager, the query processors and the state processors write
// their pipeline-control and memory commands; its destructor deletes it.
#pragma once

#include "GHAL3D/CPublicCommandTransport.h"

namespace GHAL3D
{
class CContext;
class CCommandProcessor;

class CPrivateCommandTransport : public CPublicCommandTransport
{
public:
    // The context's transport by the object convention (no core-family test); 2 with out null
    // for a null context.
    static RETVAL Create(CContext* context, CPrivateCommandTransport*& out);
    static void Delete(CPrivateCommandTransport*& p);

    explicit CPrivateCommandTransport(CContext* context) : m_pContext(context) {}
    // Deletes the command processor.
    ~CPrivateCommandTransport() override;

    CContext* Context() const { return m_pContext; }
    CCommandProcessor* CommandProcessor() const { return m_pCommandProcessor; }

protected:
    CContext* m_pContext;
    CCommandProcessor* m_pCommandProcessor = nullptr; // owned
};
} // namespace GHAL3D
