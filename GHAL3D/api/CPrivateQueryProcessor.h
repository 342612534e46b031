// CPrivateQueryProcessor.h: GHAL3D::CPrivateQueryProcessor, the family-independent layer of the
// query processor: the back pointer to the context and the per-family factory (core families 3 and
// 4 the Gen4 query processor, 5 and 6 the Gen5 one, 7 the family-7 one).
#pragma once

#include "GHAL3D/CPublicQueryProcessor.h"

namespace GHAL3D
{
class CContext;

class CPrivateQueryProcessor : public CPublicQueryProcessor
{
public:
    // The family's query processor for the context, by the object convention; 2 with out null
    // for a family without one (and for a null context).
    static RETVAL Create(CContext* context, CPrivateQueryProcessor*& out);
    static void Delete(CPrivateQueryProcessor*& p);

    explicit CPrivateQueryProcessor(CContext* context) : m_pContext(context) {}
    ~CPrivateQueryProcessor() override { m_pContext = nullptr; }

    CContext* Context() const { return m_pContext; }

private:
    CContext* m_pContext;
};
} // namespace GHAL3D
