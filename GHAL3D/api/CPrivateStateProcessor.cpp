// CPrivateStateProcessor.cpp: the factory of the state processor, the compiler and cache
// notifications of its handle tables, the memory-pressure hooks and the switching of its current
// context block.
#include "GHAL3D/api/CPrivateStateProcessor.h"

#include "GHAL3D/CContext.h"
#include "GHAL3D/SStateProcessorContext.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CStateProcessorStream.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"
#include "GHAL3D/shader/CShaderCompiler.h"

namespace GHAL3D
{
RETVAL CPrivateStateProcessor::Create(CContext* context, CPrivateStateProcessor*& out)
{
    return CreateContextInterface<true>(&SInterfaceFactoryTable::stateProcessor, context, out);
}

// Finalize is called here, while the object is still whole, and needs the null check because it is
// a member call.
void CPrivateStateProcessor::Delete(CPrivateStateProcessor*& p)
{
    if (p != nullptr)
    {
        p->Finalize();
    }
    DeleteObject(p);
}

RETVAL CPrivateStateProcessor::Initialize()
{
    return CPublicStateProcessor::Initialize();
}

void CPrivateStateProcessor::Finalize()
{
    // Cleared before the base class finalizes, so from this point on ResourceManager and
    // CommandProcessor answer null, even to code that runs during the base class's own Finalize.
    m_pContext = nullptr;
    CPublicStateProcessor::Finalize();
}

// ----- registration with the compiler and the cache -----

namespace
{
// The compiler's answer for the shader (every pass on, loop-unrolling limit 64); 2 without a
// compiler.
RETVAL CompileShader(CShaderCompiler* compiler, CShader* shader)
{
    return compiler != nullptr ? compiler->Compile(shader, g_cInitShaderCompilerControls)
                               : RETVAL_UNSUPPORTED;
}

// The cache's answer to one of its Create hooks; 2 without a cache.
RETVAL TellCache(CStateProcessorCache* cache, RETVAL (CStateProcessorCache::*hook)(unsigned int),
                 unsigned int handle)
{
    return cache != nullptr ? (cache->*hook)(handle) : RETVAL_UNSUPPORTED;
}

// The handle a public Create gave (0: it refused), kept when the compiler (a shader only) and
// then the cache accept the object; otherwise the object is unregistered again and 0 returned.
template <class Unregister>
unsigned int Admit(unsigned int handle, CShaderCompiler* compiler, CShader* shader,
                   CStateProcessorCache* cache,
                   RETVAL (CStateProcessorCache::*create)(unsigned int), Unregister unregister)
{
    // By now the public Create has already run, as an argument of this call, so the object is
    // registered before it is compiled or shown to the cache. If compiling fails for handle 5, the
    // cache never hears of 5, the handle is unregistered and the caller gets 0.
    if (handle == 0)
    {
        return 0;
    }
    // Samplers, surfaces and stream outputs pass a null shader and skip this step, so they can be
    // admitted without a compiler.
    RETVAL result = shader != nullptr ? CompileShader(compiler, shader) : RETVAL_SUCCESS;
    if (Succeeded(result))
    {
        result = TellCache(cache, create, handle);
    }
    if (Succeeded(result))
    {
        return handle;
    }
    // Calls the public Delete directly and not this class's override, which would also send the
    // cache a Delete hook for a handle it did not accept.
    unregister(handle);
    return 0;
}

// One of the cache's Delete hooks, when there is a cache.
void TellCacheGone(CStateProcessorCache* cache, void (CStateProcessorCache::*hook)(unsigned int),
                   unsigned int handle)
{
    if (cache != nullptr)
    {
        (cache->*hook)(handle);
    }
}
} // namespace

// Returns a usable handle only when the public table, the compiler and the cache have all accepted
// the shader. The lambda names the base class explicitly, so that undoing the registration
// bypasses the override below.
unsigned int CPrivateStateProcessor::CreateVertexShader(CVertexShader* shader)
{
    return Admit(CPublicStateProcessor::CreateVertexShader(shader), m_pShaderCompiler, shader,
                 m_pStateProcessorCache, &CStateProcessorCache::CreateVertexShader,
                 [this](unsigned int h) { CPublicStateProcessor::DeleteVertexShader(h); });
}

unsigned int CPrivateStateProcessor::CreateGeometryShader(CGeometryShader* shader)
{
    return Admit(CPublicStateProcessor::CreateGeometryShader(shader), m_pShaderCompiler, shader,
                 m_pStateProcessorCache, &CStateProcessorCache::CreateGeometryShader,
                 [this](unsigned int h) { CPublicStateProcessor::DeleteGeometryShader(h); });
}

unsigned int CPrivateStateProcessor::CreatePixelShader(CPixelShader* shader)
{
    return Admit(CPublicStateProcessor::CreatePixelShader(shader), m_pShaderCompiler, shader,
                 m_pStateProcessorCache, &CStateProcessorCache::CreatePixelShader,
                 [this](unsigned int h) { CPublicStateProcessor::DeletePixelShader(h); });
}

// The two null arguments leave out the compile step, so only the public table and the cache
// decide.
unsigned int CPrivateStateProcessor::CreateSamplerState(CSamplerState* state)
{
    return Admit(CPublicStateProcessor::CreateSamplerState(state), nullptr, nullptr,
                 m_pStateProcessorCache, &CStateProcessorCache::CreateSamplerState,
                 [this](unsigned int h) { CPublicStateProcessor::DeleteSamplerState(h); });
}

unsigned int CPrivateStateProcessor::CreateSurfaceState(CSurfaceState* state)
{
    return Admit(CPublicStateProcessor::CreateSurfaceState(state), nullptr, nullptr,
                 m_pStateProcessorCache, &CStateProcessorCache::CreateSurfaceState,
                 [this](unsigned int h) { CPublicStateProcessor::DeleteSurfaceState(h); });
}

unsigned int CPrivateStateProcessor::CreateStreamOutput(CStreamOutput* streamOutput)
{
    return Admit(CPublicStateProcessor::CreateStreamOutput(streamOutput), nullptr, nullptr,
                 m_pStateProcessorCache, &CStateProcessorCache::CreateStreamOutput,
                 [this](unsigned int h) { CPublicStateProcessor::DeleteStreamOutput(h); });
}

// The lookup comes first, so a handle without a shader is ignored and the cache is not told about
// it. The cache hears of the deletion after the public Delete has run, so its hook must not count
// on finding the shader by this handle.
void CPrivateStateProcessor::DeleteVertexShader(unsigned int handle)
{
    if (GetVertexShader(handle) != nullptr)
    {
        CPublicStateProcessor::DeleteVertexShader(handle);
        TellCacheGone(m_pStateProcessorCache, &CStateProcessorCache::DeleteVertexShader, handle);
    }
}

void CPrivateStateProcessor::DeleteGeometryShader(unsigned int handle)
{
    if (GetGeometryShader(handle) != nullptr)
    {
        CPublicStateProcessor::DeleteGeometryShader(handle);
        TellCacheGone(m_pStateProcessorCache, &CStateProcessorCache::DeleteGeometryShader, handle);
    }
}

void CPrivateStateProcessor::DeletePixelShader(unsigned int handle)
{
    if (GetPixelShader(handle) != nullptr)
    {
        CPublicStateProcessor::DeletePixelShader(handle);
        TellCacheGone(m_pStateProcessorCache, &CStateProcessorCache::DeletePixelShader, handle);
    }
}

void CPrivateStateProcessor::DeleteStreamOutput(unsigned int handle)
{
    if (GetStreamOutput(handle) != nullptr)
    {
        CPublicStateProcessor::DeleteStreamOutput(handle);
        TellCacheGone(m_pStateProcessorCache, &CStateProcessorCache::DeleteStreamOutput, handle);
    }
}

// Here the order is the reverse of the shader deletes: the cache is told first, while the handle
// still leads to the sampler state, and the public table lets go of it afterwards.
// DeleteSurfaceState does the same.
void CPrivateStateProcessor::DeleteSamplerState(unsigned int handle)
{
    if (GetSamplerState(handle) != nullptr)
    {
        TellCacheGone(m_pStateProcessorCache, &CStateProcessorCache::DeleteSamplerState, handle);
        CPublicStateProcessor::DeleteSamplerState(handle);
    }
}

void CPrivateStateProcessor::DeleteSurfaceState(unsigned int handle)
{
    if (GetSurfaceState(handle) != nullptr)
    {
        TellCacheGone(m_pStateProcessorCache, &CStateProcessorCache::DeleteSurfaceState, handle);
        CPublicStateProcessor::DeleteSurfaceState(handle);
    }
}

// ----- sampler binding -----

bool CPrivateStateProcessor::SetSamplerState(unsigned int handle, SHADER_TYPE stage,
                                             unsigned int slot)
{
    // The public setter's own limits, checked before the block is read.
    const unsigned int slots = m_Caps.unitLimits[kCapsSamplerSlots] < kSamplerSlotCount
                                   ? m_Caps.unitLimits[kCapsSamplerSlots]
                                   : kSamplerSlotCount;
    // Stage and slot index the block's sampler table further down, and the cache may be told to
    // rebuild a record before the public setter runs. Checking here keeps a refused call free of
    // side effects. With a unit limit of 8 below kSamplerSlotCount, slot 7 is the last one
    // accepted.
    if (stage >= kShaderStageCount || slot >= slots)
    {
        return false;
    }
    // Handle 0 has no state to prepare and goes straight to the public setter, as does a handle
    // that finds no sampler; in both cases that setter's answer is returned.
    CSamplerState* state = handle != 0 ? GetSamplerState(handle) : nullptr;
    if (state != nullptr)
    {
        // Both conditions are needed: a state that is not yet active, or has not changed, is only
        // activated and keeps its cache record.
        if (state->IsActive() && state->IsDirty())
        {
            // Changed since it was last bound: the cache's record is stale.
            TellCacheGone(m_pStateProcessorCache, &CStateProcessorCache::DeleteSamplerState,
                          handle);
            // The record is deleted and created again under the same handle, so the handle the
            // application holds stays valid while the contents behind it are renewed.
            const RETVAL result = TellCache(m_pStateProcessorCache,
                                            &CStateProcessorCache::CreateSamplerState, handle);
            SStateProcessorContext* block = m_pStateProcessorContext;
            // The handle has not changed although its contents have. Setting the slot to 0 makes
            // the stored value differ from the handle, so the public setter at the end meets a new
            // binding and not a repeated one.
            if (block != nullptr && block->samplerStates[stage][slot] == handle)
            {
                block->samplerStates[stage][slot] = 0;
            }
            state->Activate();
            // Tested only after Activate, so the state is activated even when the cache refuses.
            // The public setter is not reached then, and a slot that held this handle stays at 0.
            if (!Succeeded(result))
            {
                return false;
            }
        }
        else
        {
            state->Activate();
        }
    }
    return CPublicStateProcessor::SetSamplerState(handle, stage, slot);
}

// ----- memory pressure -----

bool CPrivateStateProcessor::FreeSystemMemory()
{
    // Each answer goes into its own variable, so both helpers are asked to free memory. Calling
    // them inside the final || would skip the second as soon as the first had freed something.
    const bool cache =
        m_pStateProcessorCache != nullptr && m_pStateProcessorCache->FreeSystemMemory();
    const bool stream =
        m_pStateProcessorStream != nullptr && m_pStateProcessorStream->FreeSystemMemory();
    return stream || cache;
}

bool CPrivateStateProcessor::FreeVideoMemory()
{
    // As in FreeSystemMemory, both helpers are asked before the answers are combined; true means
    // at least one of them reported success.
    const bool cache =
        m_pStateProcessorCache != nullptr && m_pStateProcessorCache->FreeVideoMemory();
    const bool stream =
        m_pStateProcessorStream != nullptr && m_pStateProcessorStream->FreeVideoMemory();
    return stream || cache;
}

// ----- the current block -----

RETVAL CPrivateStateProcessor::SetStateProcessorContext(const void* block)
{
    // The state processors hand their own, writable, software state contexts in.
    m_pStateProcessorContext = static_cast<SStateProcessorContext*>(const_cast<void*>(block));
    // Null is accepted and leaves no current block; SetSamplerState checks for that before it
    // touches the sampler table. Any other block gets its low 32 API dirty flags set, even when it
    // was already the current one, so a redundant call is not free.
    if (m_pStateProcessorContext != nullptr)
    {
        m_pStateProcessorContext->SetApiDirtyFlags(0x00000000FFFFFFFFull);
    }
    return RETVAL_SUCCESS;
}

// ----- accessors -----

CPrivateResourceManager* CPrivateStateProcessor::ResourceManager() const
{
    // Null once Finalize has cleared the context, so callers must be ready for it.
    return m_pContext != nullptr ? m_pContext->ResourceManager() : nullptr;
}

// Tests the context and its command transport in turn, because either may be absent; the processor
// itself is handed on as the transport reports it.
CCommandProcessor* CPrivateStateProcessor::CommandProcessor() const
{
    if (m_pContext == nullptr || m_pContext->CommandTransport() == nullptr)
    {
        return nullptr;
    }
    return m_pContext->CommandTransport()->CommandProcessor();
}

CSurfaceResource* CPrivateStateProcessor::GetSurfaceStateResource(unsigned int handle) const
{
    // A handle that finds no surface state gives null, so callers need not look the handle up
    // themselves first.
    const CSurfaceState* state = GetSurfaceState(handle);
    return state != nullptr ? state->GetResource() : nullptr;
}

// This implementation refuses every request and leaves the three output references unwritten, so a
// caller has to check the result before it reads them.
RETVAL CPrivateStateProcessor::GetCubeRenderOffset(const CSurfaceCubeResource*,
                                                   SURFACE_CUBE_FACE_ENABLES, unsigned int,
                                                   unsigned int, unsigned int&, unsigned int&,
                                                   unsigned int&) const
{
    return RETVAL_FAILED;
}
} // namespace GHAL3D
