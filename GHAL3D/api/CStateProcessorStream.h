// CStateProcessorStream.h: GHAL3D::CStateProcessorStream, the base of the state processor's
// stream, which writes binding tables, surface states and per-draw constant data for the family's
// state processor. The family's state processor creates it and deletes it again; the private
// state processor reports memory pressure through it.
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPrivateResourceManager;
class CPrivateStateProcessor;

class CStateProcessorStream : public tSTD::CObject<CAllocator>
{
public:
    explicit CStateProcessorStream(CPrivateStateProcessor* stateProcessor)
        : m_pStateProcessor(stateProcessor)
    {
    }
    ~CStateProcessorStream() override { m_pStateProcessor = nullptr; }

    // ----- virtual operations, in slot order -----

    // Give back what the stream can free; true when something was freed.
    virtual bool FreeSystemMemory() = 0;
    virtual bool FreeVideoMemory() = 0;
    // Does nothing.
    virtual void DebugPrint() const {}
    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }
    // Hands back the general-state block the binding being prepared does not use, so that a
    // heap without a free block gets room for the retry. This base holds none: 0.
    virtual RETVAL FreeGeneralStateMemory() { return 0; }
    // Pipeline binding's fetches: the constant block with the command-streamer URB and
    // constant-buffer images, and the binding tables with their pointers image; the activity
    // marks of the blocks the draw uses. This base writes nothing: 1 each.
    virtual RETVAL GetCommandStreamerUnitState() { return RETVAL_SUCCESS; }
    virtual RETVAL GetBindingTablePointers() { return RETVAL_SUCCESS; }
    virtual void SetIndirectStateInactive() {}
    virtual RETVAL SetIndirectStateActive() { return RETVAL_SUCCESS; }

    CPrivateStateProcessor* StateProcessor() const { return m_pStateProcessor; }
    // The resource manager of the state processor's context; null without either.
    CPrivateResourceManager* ResourceManager() const;

private:
    CPrivateStateProcessor* m_pStateProcessor;
};
} // namespace GHAL3D
