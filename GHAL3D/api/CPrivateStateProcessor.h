// CPrivateStateProcessor.h: GHAL3D::CPrivateStateProcessor, the family-independent layer of the
// state processor: the back pointer to the context, the memory-pressure hooks and the per-family
// factory (core families 3, 4, 6 and 7 each have their own state processor), and the switching
// of the current state-processor context block.
#pragma once

#include "GHAL3D/CPublicStateProcessor.h"

namespace GHAL3D
{
class CContext;

class CPrivateStateProcessor : public CPublicStateProcessor
{
public:
    // The family's state processor for the context, by the object convention; 10 with out
    // null for a family without one, 2 for a null context.
    static RETVAL Create(CContext* context, CPrivateStateProcessor*& out);
    static void Delete(CPrivateStateProcessor*& p);

    explicit CPrivateStateProcessor(CContext* context) : m_pContext(context) {}
    ~CPrivateStateProcessor() override { m_pContext = nullptr; }

    // Give back what the state processor's services can free under memory pressure; true
    // when something was freed.
    virtual bool FreeSystemMemory() = 0;
    virtual bool FreeVideoMemory() = 0;

    // Makes the block current. A block (not null) then has API dirty flags 0 to 31 set and 32
    // to 63 clear, whatever it held; its vertex-buffer dirty mask is left alone. Null leaves no
    // block current and touches none.
    virtual void SetStateProcessorContext(const void* block);

    CContext* Context() const { return m_pContext; }
    // The current block, or null.
    SStateProcessorContext* StateProcessorContext() const { return m_pStateProcessorContext; }

private:
    CContext* m_pContext;
};
} // namespace GHAL3D
