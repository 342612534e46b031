// CPrivatePrimitiveProcessor.h: GHAL3D::CPrivatePrimitiveProcessor, the family-independent
// layer of the primitive processor: the back pointer to the context, the refusal of indirect
// draws and the per-family factory.
//
// Core families 3, 4, 6 and 7 get the Gen4 primitive processor; the context makes one and the
// clear processor a second one of its own.
#pragma once

#include "GHAL3D/CPublicPrimitiveProcessor.h"

namespace GHAL3D
{
class CContext;

class CPrivatePrimitiveProcessor : public CPublicPrimitiveProcessor
{
public:
    // The family's primitive processor for the context, by the object convention; 2 with out
    // null for a family without one (and for a null context).
    static RETVAL Create(CContext* context, CPrivatePrimitiveProcessor*& out);
    static void Delete(CPrivatePrimitiveProcessor*& p);

    explicit CPrivatePrimitiveProcessor(CContext* context) : m_pContext(context) {}
    ~CPrivatePrimitiveProcessor() override { m_pContext = nullptr; }

    // Indirect draws are not supported: 0, nothing written, the pointer left where it was.
    RETVAL SendPrimitiveIndirect(unsigned char*& position, CBufferResource* arguments,
                                 bool instanced, unsigned int value0, unsigned int value1,
                                 unsigned int value2, unsigned int value3,
                                 unsigned int value4) override;
    unsigned int GetPrimitiveIndirectSize() const override { return 0; }

    RETVAL Initialize() override { return CPublicPrimitiveProcessor::Initialize(); }

    CContext* Context() const { return m_pContext; }

private:
    CContext* m_pContext;
};
} // namespace GHAL3D
