// CGen4StateProcessorCachePipelines.cpp: the Gen4 cache manager's pipelines: recording them
// against the API objects they were built from, the delete hooks that free the pipelines and
// kernel programs of a deleted object, least-recently-used eviction, and marking the records
// of a binding in use.
//
// Cost: the pipelines of an API object, and the objects of a pipeline, are found by a walk of
// that object's or pipeline's own set, never by a scan of the pipeline cache; only freeing the
// kernels of a deleted shader and the sweeps of unreferenced kernels scan a whole cache.
#include "GHAL3D/api/CIndirectStateMemoryManager.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateResourceManager.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "GHAL3D/shader/CShader.h"
#include "GHAL3D/shader/CShaderDecl.h"

namespace GHAL3D
{
namespace
{
// The eviction sweep of a kernel cache, which runs only when the cache evicts when full and
// has released an entry.
template <class Cache> void SweepUnusedKernels(Cache* cache)
{
    if (cache != nullptr)
    {
        cache->FreeUnusedData();
    }
}

// The stages whose sampler slots a pipeline is recorded against, in the order they are
// attached.
const SHADER_TYPE kSamplerStages[] = {SHADER_TYPE_VERTEX, SHADER_TYPE_GEOMETRY, SHADER_TYPE_PIXEL};
} // namespace

SGen4StateProcessorContext* CGen4StateProcessorCache::CurrentContext() const
{
    const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    return stateProcessor != nullptr ? stateProcessor->CurrentSWStateContext() : nullptr;
}

void CGen4StateProcessorCache::ForgetCurrentPipeline(unsigned int pipeline)
{
    if (pipeline != m_CurrentPipelineHandle)
    {
        return;
    }
    m_CurrentPipelineHandle = 0;
    if (SGen4StateProcessorContext* context = CurrentContext())
    {
        context->Gen4.BindPipelineDirtyFlags =
            context->Gen4.BindPipelineDirtyFlags | kPipelineRebuildDirtyFlags;
    }
}

// ----- recording pipelines against API objects -----

RETVAL CGen4StateProcessorCache::AttachPipelineToSamplers(unsigned int pipeline,
                                                          const CShader* shader, unsigned int stage)
{
    const CShaderDecl* samplers = shader->GetSamplerDeclarations();
    const SGen4StateProcessorContext* context = CurrentContext();
    if (samplers == nullptr || context == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    for (unsigned int slot = 0; slot < kSamplerSlotCount; ++slot)
    {
        if (!samplers->IsDeclared(slot))
        {
            continue;
        }
        const RETVAL result =
            AttachCacheHandleToStateHandle(pipeline, m_CacheArrays[GEN4_STATE_OBJECT_SAMPLER_STATE],
                                           context->Public.samplerStates[stage][slot],
                                           m_StateArrays[GEN4_STATE_OBJECT_SAMPLER_STATE]);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return RETVAL_SUCCESS;
}

RETVAL CGen4StateProcessorCache::AttachPipelineToState(unsigned int pipeline)
{
    const SGen4StateProcessorContext* context = CurrentContext();
    if (context == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    const SStateProcessorContext& bound = context->Public;
    const struct
    {
        GEN4_STATE_OBJECT_KIND kind;
        unsigned int handle;
    } objects[] = {
        {GEN4_STATE_OBJECT_VERTEX_SHADER, bound.shaders[SHADER_TYPE_VERTEX]},
        {GEN4_STATE_OBJECT_GEOMETRY_SHADER, bound.shaders[SHADER_TYPE_GEOMETRY]},
        {GEN4_STATE_OBJECT_PIXEL_SHADER, bound.shaders[SHADER_TYPE_PIXEL]},
        {GEN4_STATE_OBJECT_STREAM_OUTPUT, bound.streamOutput},
    };
    for (const auto& object : objects)
    {
        const RETVAL result = AttachCacheHandleToStateHandle(
            pipeline, m_CacheArrays[object.kind], object.handle, m_StateArrays[object.kind]);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    // The samplers each bound shader declares; a shader that is not registered (not bound, or
    // bound by a handle the state processor does not know) adds none.
    for (SHADER_TYPE stage : kSamplerStages)
    {
        const CShader* shader = BoundShader(stage);
        if (shader == nullptr)
        {
            continue;
        }
        const RETVAL result = AttachPipelineToSamplers(pipeline, shader, stage);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return RETVAL_SUCCESS;
}

void CGen4StateProcessorCache::DetachPipelineFromState(unsigned int pipeline)
{
    for (unsigned int kind = 0; kind < GEN4_STATE_OBJECT_KIND_COUNT; ++kind)
    {
        DetachCacheHandleFromStateArray(pipeline, m_CacheArrays[kind], m_StateArrays[kind]);
    }
}

// ----- freeing what an API object's deletion leaves without use -----

void CGen4StateProcessorCache::DetachStateFromPipeline(unsigned int apiHandle,
                                                       CHandleSetArray& cacheArray,
                                                       CHandleSetArray& stateArray)
{
    CHandleSet* pipelines = stateArray.GetElement(apiHandle);
    if (pipelines == nullptr)
    {
        return;
    }
    Cache<kPipelineStatePointersRow>* cache = GetCache<kPipelineStatePointersRow>();
    unsigned int pipeline = 0;
    while (pipelines->RemoveSmallest(pipeline))
    {
        auto* entry = cache != nullptr ? cache->GetData(pipeline) : nullptr;
        if (entry != nullptr)
        {
            DetachCacheHandleFromStateArray(pipeline, cacheArray, stateArray);
            const CLeastRecentlyUsedQueue::CIterator position = entry->GetIterator();
            if (position.GetNode() != nullptr && position != m_LeastRecentlyUsedQueue.End())
            {
                m_LeastRecentlyUsedQueue.Remove(position);
            }
            entry->SetIterator(CLeastRecentlyUsedQueue::CIterator());
            cache->FreeData(pipeline);
        }
        ForgetCurrentPipeline(pipeline);
    }
    stateArray.SetElement(apiHandle, nullptr);
    pipelines->Release();
}

template <unsigned int Row>
void CGen4StateProcessorCache::DeleteShader(GEN4_STATE_OBJECT_KIND kind, unsigned int shaderHandle)
{
    DetachStateFromPipeline(shaderHandle, m_CacheArrays[kind], m_StateArrays[kind]);
    Cache<Row>* cache = GetCache<Row>();
    if (cache == nullptr)
    {
        return;
    }
    // Whatever their reference counts: an entry another entry still holds leaves the cache
    // now and ends when that entry lets go of it.
    const unsigned int handles = cache->GetEntryTable().GetSize();
    for (unsigned int handle = 0; handle < handles; ++handle)
    {
        const auto* entry = cache->GetData(handle);
        // The key names the shader: for a geometry-shader kernel behind its vertex elements.
        if (entry != nullptr && entry->GetKey().GetShaderHandle() == shaderHandle)
        {
            cache->FreeData(handle);
        }
    }
}

void CGen4StateProcessorCache::DeleteVertexShader(unsigned int handle)
{
    DeleteShader<17>(GEN4_STATE_OBJECT_VERTEX_SHADER, handle);
}

void CGen4StateProcessorCache::DeleteGeometryShader(unsigned int handle)
{
    DeleteShader<18>(GEN4_STATE_OBJECT_GEOMETRY_SHADER, handle);
    // Setup kernels built behind the freed geometry kernels may now be held by nothing else.
    SweepUnusedKernels(SetupKernelProgramCache());
}

void CGen4StateProcessorCache::DeletePixelShader(unsigned int handle)
{
    DeleteShader<21>(GEN4_STATE_OBJECT_PIXEL_SHADER, handle);
}

void CGen4StateProcessorCache::DeleteSamplerState(unsigned int handle)
{
    DetachStateFromPipeline(handle, m_CacheArrays[GEN4_STATE_OBJECT_SAMPLER_STATE],
                            m_StateArrays[GEN4_STATE_OBJECT_SAMPLER_STATE]);
}

void CGen4StateProcessorCache::DeleteStreamOutput(unsigned int handle)
{
    DetachStateFromPipeline(handle, m_CacheArrays[GEN4_STATE_OBJECT_STREAM_OUTPUT],
                            m_StateArrays[GEN4_STATE_OBJECT_STREAM_OUTPUT]);
    SweepUnusedKernels(GeometryShaderKernelProgramCache());
    SweepUnusedKernels(SetupKernelProgramCache());
}

// ----- least-recently-used eviction -----

unsigned int CGen4StateProcessorCache::FreeLeastRecentlyUsedPipeline()
{
    Cache<kPipelineStatePointersRow>* cache = GetCache<kPipelineStatePointersRow>();
    if (cache == nullptr)
    {
        return 0;
    }
    bool freed = false;
    bool first = true;
    unsigned long long threshold = 0;
    const unsigned long long counter = m_UseCounter;
    while (!m_LeastRecentlyUsedQueue.IsEmpty())
    {
        CLeastRecentlyUsedQueue::CIterator tail = m_LeastRecentlyUsedQueue.End();
        --tail;
        const unsigned int pipeline = *tail;
        auto* entry = pipeline != 0 ? cache->GetData(pipeline) : nullptr;
        if (entry == nullptr)
        {
            break;
        }
        const unsigned long long stamp = entry->GetTimeStamp();
        if (first)
        {
            threshold = stamp + (counter - stamp) / 4;
            first = false;
        }
        // Wrap-safe: the entry is at or past the threshold.
        if (stamp == threshold || threshold - stamp > counter - stamp)
        {
            break;
        }
        DetachPipelineFromState(pipeline);
        m_LeastRecentlyUsedQueue.Pop();
        entry->SetIterator(CLeastRecentlyUsedQueue::CIterator());
        cache->FreeData(pipeline);
        ForgetCurrentPipeline(pipeline);
        freed = true;
    }
    return freed ? 1u : 0u;
}

bool CGen4StateProcessorCache::FreeSystemMemory()
{
    return (FreeLeastRecentlyUsedPipeline() & 0xFF) != 0;
}

// ----- the records of a binding -----

RETVAL CGen4StateProcessorCache::SetIndirectStateActive()
{
    SetPipelineStatePointersActive();
    return SetSystemInstructionStateActive();
}

RETVAL CGen4StateProcessorCache::SetIndirectStateInactive()
{
    CIndirectStateMemoryManager* manager = IndirectStateMemoryManager();
    return manager != nullptr ? manager->SetIndirectStateInactive() : RETVAL_SUCCESS;
}
} // namespace GHAL3D
