// CPrivateClearProcessor.h: GHAL3D::CPrivateClearProcessor, the family-independent layer of the
// clear processor: the back pointer to the context and the per-family factory (core families 3, 4
// and 6 the Gen4 clear processor, 7 the family-7 one).
#pragma once

#include "GHAL3D/CPublicClearProcessor.h"

namespace GHAL3D
{
class CContext;

class CPrivateClearProcessor : public CPublicClearProcessor
{
public:
    // The family's clear processor for the context, by the object convention; 8 with out null
    // for a family without one, 2 for a null context.
    static RETVAL Create(CContext* context, CPrivateClearProcessor*& out);
    static void Delete(CPrivateClearProcessor*& p);

    explicit CPrivateClearProcessor(CContext* context) : m_pContext(context) {}
    ~CPrivateClearProcessor() override { m_pContext = nullptr; }

    CContext* Context() const { return m_pContext; }

private:
    CContext* m_pContext;
};
} // namespace GHAL3D
