// CStateProcessorCache.h: GHAL3D::CStateProcessorCache, the interface of a state processor's
// cache manager: the private state processor reports memory pressure through it, and the
// creation and deletion of every shader, sampler state, stream output and surface state it
// registers, so that the cache can prepare and drop the hardware records built from them.
//
// The family's state processor creates its cache and deletes it again; the private state
// processor only calls it. A Create hook answers bit 0 set when the cache accepted the object
// registered under the handle; a refusal makes the state processor unregister the object. A
// Delete hook drops the cache's records of the handle.
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPrivateStateProcessor;

class CStateProcessorCache : public tSTD::CObject<CAllocator>
{
public:
    explicit CStateProcessorCache(CPrivateStateProcessor* stateProcessor)
        : m_pStateProcessor(stateProcessor)
    {
    }
    ~CStateProcessorCache() override { m_pStateProcessor = nullptr; }

    // ----- virtual operations, in slot order -----

    // Give back what the cache can free; true when something was freed.
    virtual bool FreeSystemMemory() = 0;
    virtual bool FreeVideoMemory() = 0;
    // Does nothing.
    virtual void DebugPrint() const {}
    virtual RETVAL CreateVertexShader(unsigned int handle) = 0;
    virtual void DeleteVertexShader(unsigned int handle) = 0;
    virtual RETVAL CreateGeometryShader(unsigned int handle) = 0;
    virtual void DeleteGeometryShader(unsigned int handle) = 0;
    virtual RETVAL CreatePixelShader(unsigned int handle) = 0;
    virtual void DeletePixelShader(unsigned int handle) = 0;
    virtual RETVAL CreateSamplerState(unsigned int handle) = 0;
    virtual void DeleteSamplerState(unsigned int handle) = 0;
    virtual RETVAL CreateStreamOutput(unsigned int handle) = 0;
    virtual void DeleteStreamOutput(unsigned int handle) = 0;
    virtual RETVAL CreateSurfaceState(unsigned int handle) = 0;
    virtual void DeleteSurfaceState(unsigned int handle) = 0;
    // Returns 1; an override calls it first and stops when it fails.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }

    // The private state processor the cache serves.
    CPrivateStateProcessor* StateProcessor() const { return m_pStateProcessor; }

private:
    CPrivateStateProcessor* m_pStateProcessor;
};
} // namespace GHAL3D
