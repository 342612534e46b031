// CPrivateStateProcessor.h: GHAL3D::CPrivateStateProcessor, the family-independent layer of the
// state processor: the back pointer to the context, the three services the family's state
// processor creates for it (the shader compiler, the state-processor cache and the
// state-processor stream), the per-family factory (core families 3, 4, 6 and 7 each have their
// own state processor), the memory-pressure hooks and the switching of the current
// state-processor context block.
//
// The services tie the handle tables to the rest of the layer: a shader becomes usable only
// when the compiler compiled it and the cache accepted it, and a sampler state, surface state
// or stream output only when the cache accepted it; what either refuses is unregistered again
// at once (its Create answers 0, the caller keeps its own reference). The cache is told when
// a registered object goes: after the handle is freed for the shaders and stream outputs,
// before for the sampler and surface states. A state processor missing a service refuses
// every object that service would have to accept.
//
// The family's state processor creates the services in its Initialize (compiler, cache, stream)
// and deletes them in its Finalize (compiler, stream, cache), nulling the fields, before this
// class's Finalize runs; Create and Delete run Finalize, so a half-built processor is finalised
// too.
#pragma once

#include "GHAL3D/CPublicStateProcessor.h"

namespace GHAL3D
{
class CContext;
class CCommandProcessor;
class CPrivate2DResource;
class CPrivateResourceManager;
class CShaderCompiler;
class CStateProcessorCache;
class CStateProcessorStream;

class CPrivateStateProcessor : public CPublicStateProcessor
{
public:
    // The family's state processor for the context: 10 with out null for a family without
    // one, 2 for a null context or a family whose class is not linked in, 8 when storage
    // runs out; otherwise the result of its Initialize, and a failed one is finalised and
    // destroyed with out null.
    static RETVAL Create(CContext* context, CPrivateStateProcessor*& out);
    // Finalize, then the caller's reference is dropped; p is nulled. Nothing for null.
    static void Delete(CPrivateStateProcessor*& p);

    explicit CPrivateStateProcessor(CContext* context) : m_pContext(context) {}
    ~CPrivateStateProcessor() override = default;

    // ----- overrides of the public state processor -----

    // The public Create, then the compiler (every pass on, loop-unrolling limit 64) and the
    // cache: the handle, or 0 with the shader unregistered when either refused (a shader the
    // compiler refused never reaches the cache).
    unsigned int CreateVertexShader(CVertexShader* shader) override;
    // The public Delete, then the cache; an unregistered handle is ignored.
    void DeleteVertexShader(unsigned int handle) override;
    unsigned int CreateGeometryShader(CGeometryShader* shader) override;
    void DeleteGeometryShader(unsigned int handle) override;
    unsigned int CreatePixelShader(CPixelShader* shader) override;
    void DeletePixelShader(unsigned int handle) override;
    // The public Create, then the cache: the handle, or 0 with the state unregistered.
    unsigned int CreateSamplerState(CSamplerState* state) override;
    // A sampler state changed since it was last bound (active and dirty) has its cache record
    // dropped and made again, and a slot that holds its handle already is cleared first, so
    // the public Set raises the sampler dirty flag again; false when the cache refuses the new
    // record. The state is activated in every case. A stage or slot out of range is refused
    // (false) before anything is read.
    bool SetSamplerState(unsigned int handle, SHADER_TYPE stage, unsigned int slot) override;
    // The cache, then the public Delete; an unregistered handle is ignored.
    void DeleteSamplerState(unsigned int handle) override;
    unsigned int CreateSurfaceState(CSurfaceState* state) override;
    void DeleteSurfaceState(unsigned int handle) override;
    unsigned int CreateStreamOutput(CStreamOutput* streamOutput) override;
    // The public Delete, then the cache; an unregistered handle is ignored.
    void DeleteStreamOutput(unsigned int handle) override;
    // Does nothing.
    void DebugPrint() const override {}
    // The public Initialize (the handle tables), result unchanged.
    RETVAL Initialize() override;
    // Clears the context pointer, then the public Finalize.
    void Finalize() override;

    // ----- operations of this layer, in slot order -----

    // The cache's hook, then the stream's (both always): true when the stream freed
    // something, else the cache's answer.
    virtual bool FreeSystemMemory();
    virtual bool FreeVideoMemory();
    // Does nothing: 1.
    virtual RETVAL Present() { return RETVAL_SUCCESS; }
    // Resets the indirect-state heaps and marks all state for sending again.
    virtual RETVAL ResetIndirectState() = 0;
    // Marks all state of the current software state context for sending again.
    virtual RETVAL ResetDirtyFlags() = 0;
    // Makes the block current. A block (not null) then has API dirty flags 0 to 31 set and 32
    // to 63 clear, whatever it held; its vertex-buffer dirty mask is left alone. Null leaves no
    // block current and touches none. 1.
    virtual RETVAL SetStateProcessorContext(const void* block);
    // The handle of the current software state context.
    virtual unsigned int GetCurrentSWStateHandle() const = 0;
    // The number of threads that may write stream output at once.
    virtual unsigned int GetMaxNumOfThreadsWritingToSO() const = 0;

    // ----- hierarchical depth and separate stencil (family 7) -----
    //
    // What the family-7 clear processor asks of the state processor for its fast depth clears
    // and resolves. A state processor without hierarchical-depth (HiZ) or separate-stencil
    // records keeps none: the getters answer null and the switches change nothing here.

    // The HiZ record, respectively the separate-stencil record, kept for a depth-buffer
    // surface-state handle; null for a handle without one.
    virtual CPrivate2DResource* GetHiZBufferResource(unsigned int) const { return nullptr; }
    virtual CPrivate2DResource* GetSeparateStencilBufferResource(unsigned int) const
    {
        return nullptr;
    }
    // The fast depth clear of the next draw on or off (current software state context).
    virtual void SetDepthBufferClearEnable(bool) {}
    // The depth clear value, in the form of the depth buffer's format.
    virtual void SetDepthBufferClearValue(float, unsigned int) {}
    // The windower's fast coverage of whole 4 by 4 pixel blocks on or off.
    virtual void SetWindowerFastSuperspanCoverageEnable(bool) {}
    // Whether the next draw is a depth-buffer resolve, and which kind (1 depth, 2 HiZ).
    virtual void SetDepthBufferResolveEnable(bool) {}
    virtual void SetDepthBufferResolveType(DEPTH_BUFFER_RESOLVE_TYPE) {}

    // ----- ordinary members -----

    CContext* Context() const { return m_pContext; }
    CShaderCompiler* GetShaderCompiler() const { return m_pShaderCompiler; }
    CStateProcessorCache* StateProcessorCache() const { return m_pStateProcessorCache; }
    CStateProcessorStream* StateProcessorStream() const { return m_pStateProcessorStream; }
    // The current block, or null.
    SStateProcessorContext* StateProcessorContext() const { return m_pStateProcessorContext; }
    // The context's resource manager, and its command transport's command processor; null
    // without a context (after Finalize) or without them.
    CPrivateResourceManager* ResourceManager() const;
    CCommandProcessor* CommandProcessor() const;
    // The resource of the surface state registered under the handle; null for 0xFFFFFFFF, a
    // handle beyond the table and an empty slot.
    CSurfaceResource* GetSurfaceStateResource(unsigned int handle) const;
    // 0; writes none of its outputs.
    RETVAL GetCubeRenderOffset(const CSurfaceCubeResource* resource, SURFACE_CUBE_FACE_ENABLES face,
                               unsigned int level, unsigned int arrayLevel, unsigned int& offset,
                               unsigned int& x, unsigned int& y) const;

protected:
    // The services, created and deleted by the family's state processor.
    CShaderCompiler* m_pShaderCompiler = nullptr;
    CStateProcessorCache* m_pStateProcessorCache = nullptr;
    CStateProcessorStream* m_pStateProcessorStream = nullptr;

private:
    CContext* m_pContext;
};
} // namespace GHAL3D
