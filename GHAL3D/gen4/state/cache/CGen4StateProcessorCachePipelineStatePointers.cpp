// CGen4StateProcessorCachePipelineStatePointers.cpp: the pipeline of a draw: the six unit
// records found or created into the working pipeline key, the pipeline entry of that key,
// its attachment to the API objects it was built from, its place in the least-recently-used
// queue and the pipelined-pointers record it gives the current context.
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

namespace GHAL3D
{
RETVAL CGen4StateProcessorCache::GetPipelineStatePointers()
{
    m_CurrentPipelineHandle = 0;
    CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    Cache<kPipelineStatePointersRow>* cache = GetCache<kPipelineStatePointersRow>();
    if (stateProcessor == nullptr || stateProcessor->Gen4StateProcessorContext() == nullptr ||
        cache == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    SGen4PipelineStatePointersStateCacheKey& key = WorkingKey<kPipelineStatePointersRow>();
    RETVAL result = GetScratchSpaceSize();
    const bool units =
        Succeeded(result) &&
        Succeeded(result = GetColorCalculatorUnitState(key.ColorCalculatorUnitStateHandle)) &&
        Succeeded(result = GetWindowerUnitState(key.WindowerUnitStateHandle)) &&
        Succeeded(result = GetStripsFansUnitState(key.StripsFansUnitStateHandle)) &&
        Succeeded(result = GetClipperUnitState(key.ClipperUnitStateHandle)) &&
        Succeeded(result = GetGeometryShaderUnitState(key.GeometryShaderUnitStateHandle)) &&
        Succeeded(result = GetVertexShaderUnitState(key.VertexShaderUnitStateHandle));
    if (units)
    {
        result = FindOrAddData<kPipelineStatePointersRow>(key, m_CurrentPipelineHandle);
    }
    if (units && Succeeded(result))
    {
        const unsigned int pipeline = m_CurrentPipelineHandle;
        auto* entry = cache->GetData(pipeline);
        if (entry != nullptr && !entry->IsAttached())
        {
            result = AttachPipelineToState(pipeline);
            if (!Succeeded(result))
            {
                // Unrecorded again; the entry stays for the next binding to attach.
                DetachPipelineFromState(pipeline);
            }
            else
            {
                entry->Attach();
            }
        }
        if (entry != nullptr && Succeeded(result))
        {
            UpdateLeastRecentlyUsedQueue(pipeline, m_LeastRecentlyUsedQueue, entry);
            stateProcessor->SetPipelinedStatePointersCommand(RecordOf(entry->GetData()));
            result = RETVAL_SUCCESS;
        }
    }
    FreeMemoryFor(result);
    return result;
}

RETVAL CGen4StateProcessorCache::SetPipelineStatePointersActive()
{
    if (m_CurrentPipelineHandle == 0)
    {
        return RETVAL_SUCCESS;
    }
    Cache<kPipelineStatePointersRow>* cache = GetCache<kPipelineStatePointersRow>();
    auto* pipeline = cache != nullptr ? cache->GetData(m_CurrentPipelineHandle) : nullptr;
    if (pipeline != nullptr)
    {
        pipeline->SetIndirectStateActive();
        pipeline->SetTimeStamp(++m_UseCounter);
    }
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
