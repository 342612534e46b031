// CStateProcessorCache.h: GHAL3D::CStateProcessorCache, the base of a state processor's
// cache manager: the two objects every cache manager and cache entry reaches through it (the
// private state processor it serves and the indirect-state memory manager that holds the
// hardware records in GPU memory), and the interface through which the private state processor
// reports memory pressure and the creation and deletion of every shader, sampler state, stream
// output and surface state it registers, so that the cache can prepare and drop the hardware
// records built from them.
//
// The family's state processor creates its cache and deletes it again; the private state
// processor only calls it. A Create hook answers bit 0 set when the cache accepted the object
// registered under the handle; a refusal makes the state processor unregister the object. A
// Delete hook drops the cache's records of the handle.
//
// The derived manager creates the indirect-state memory manager in its Initialize, with
// CIndirectStateMemoryManager::Create on itself into IndirectStateMemoryManagerField(); this
// base releases it when the cache goes.
#pragma once

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "GHAL3D/api/CIndirectStateMemoryManager.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPrivateStateProcessor;
class CGen4KernelProgram;

class CStateProcessorCache : public tSTD::CObject<CAllocator>
{
public:
    explicit CStateProcessorCache(CPrivateStateProcessor* stateProcessor)
        : m_pStateProcessor(stateProcessor)
    {
    }
    ~CStateProcessorCache() override { CIndirectStateMemoryManager::Delete(m_pIndirectState); }
    CStateProcessorCache(const CStateProcessorCache&) = delete;
    CStateProcessorCache& operator=(const CStateProcessorCache&) = delete;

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

    // The kernel program each unit runs in the current pipeline, as the last kernel-program
    // lookup chose it (the program its kernel-program cache entry holds); null for a unit that
    // runs none. This base keeps no kernel programs and answers null; the family's cache
    // manager answers from its entries.
    virtual const CGen4KernelProgram* VertexShaderKernelProgram() const { return nullptr; }
    virtual const CGen4KernelProgram* GeometryShaderKernelProgram() const { return nullptr; }
    virtual const CGen4KernelProgram* ClipperKernelProgram() const { return nullptr; }
    virtual const CGen4KernelProgram* SetupKernelProgram() const { return nullptr; }
    virtual const CGen4KernelProgram* PixelShaderKernelProgram() const { return nullptr; }

    // The surface-state handle of the system routine's scratch buffer, which binding tables
    // point at when a kernel may raise the system routine; 0 when the routine needs none. This
    // base keeps none: 1 with handle 0.
    virtual RETVAL GetSystemInstructionResource(unsigned int& handle)
    {
        handle = 0;
        return RETVAL_SUCCESS;
    }
    // Frees the records of the least recently used pipeline, so that a heap without a free
    // block gets room for the retry. This base keeps no pipelines.
    virtual void FreeLeastRecentlyUsedPipeline() {}

    // ----- ordinary members -----

    // The owner, given to the constructor; never null for a cache of a state processor.
    CPrivateStateProcessor* StateProcessor() const { return m_pStateProcessor; }
    // Null until the derived manager's Initialize has made it.
    CIndirectStateMemoryManager* IndirectStateMemoryManager() const { return m_pIndirectState; }

protected:
    // The field the derived manager's Initialize creates the manager into.
    CIndirectStateMemoryManager*& IndirectStateMemoryManagerField() { return m_pIndirectState; }

private:
    CPrivateStateProcessor* m_pStateProcessor;
    CIndirectStateMemoryManager* m_pIndirectState = nullptr;
};
} // namespace GHAL3D
