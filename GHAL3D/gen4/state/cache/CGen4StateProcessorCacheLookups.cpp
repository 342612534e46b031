// CGen4StateProcessorCacheLookups.cpp: what the record getters of the Gen4 cache manager
// share: the dirty test of their bind-pipeline bits, the shader a stage binds, and the memory
// a failed lookup frees before the binding is retried.
#include "GHAL3D/api/CStateProcessorStream.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace GHAL3D
{
bool CGen4StateProcessorCache::IsBindPipelineDirty(unsigned int bit) const
{
    const SGen4StateProcessorContext* context = CurrentContext();
    // The range test comes before the shift, since shifting a 64-bit value by 64 or more is
    // undefined. Without a context the bit reads as clean.
    return context != nullptr && bit < 64 &&
           (context->Gen4.BindPipelineDirtyFlags & (uint64_t(1) << bit)) != 0;
}

void CGen4StateProcessorCache::FreeMemoryFor(RETVAL result)
{
    // The code is read as a set of bits, and either one is enough. The 0x20000 bit alone frees
    // pipelines; RETVAL_HEAP_FULL frees general-state memory as well.
    if ((result & (RETVAL_HEAP_FULL | 0x20000u)) == 0)
    {
        return;
    }
    // Frees roughly the oldest quarter by age: with the oldest stamp at 100 and the counter at 200
    // the threshold is 125, so stamps 100 to 124 go. It may free nothing, and its result is
    // ignored.
    FreeLeastRecentlyUsedPipeline();
    const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    CStateProcessorStream* stream =
        stateProcessor != nullptr ? stateProcessor->StateProcessorStream() : nullptr;
    if ((result & RETVAL_HEAP_FULL) != 0 && stream != nullptr)
    {
        stream->FreeGeneralStateMemory();
    }
}

const CShader* CGen4StateProcessorCache::BoundShader(SHADER_TYPE stage) const
{
    const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    const SGen4StateProcessorContext* context = CurrentContext();
    // The stage is checked here because it indexes the shader array below.
    if (stateProcessor == nullptr || context == nullptr || stage >= kShaderStageCount)
    {
        return nullptr;
    }
    const unsigned int handle = context->Public.shaders[stage];
    if (!IsHandleEnabled(handle))
    {
        return nullptr;
    }
    // Each getter's pointer converts to the common CShader base, which needs the full shader class
    // definitions included above.
    switch (stage)
    {
    case SHADER_TYPE_VERTEX:
        return stateProcessor->GetVertexShader(handle);
    case SHADER_TYPE_GEOMETRY:
        return stateProcessor->GetGeometryShader(handle);
    case SHADER_TYPE_PIXEL:
        return stateProcessor->GetPixelShader(handle);
    default:
        return nullptr;
    }
}
} // namespace GHAL3D
