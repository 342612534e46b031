// CGen4StateProcessorCacheSamplers.cpp: the sampler records of the vertex-shader, geometry-shader
// and windower units and the default colours they point at.
//
// A stage's unit record points at an array of sampler records, one per sampler slot up to the
// highest one its shader declares. A sampler record is keyed by the sampler-state object bound at
// its slot (by handle, not by settings: settings that change make the state processor free what was
// built from the object), the default-colour entry of the object's border colour and, for a
// monochrome sampler, the monochrome filter size; an array by the count and the sampler handles.
// The default colours are keyed by the border colour's words. The three stages share one working
// key per cache; each getter writes the handles it finds straight into the working key of the level
// above.
#include <cstring>

#include "GHAL3D/CSamplerState.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "GHAL3D/shader/CShader.h"
#include "GHAL3D/shader/CShaderDecl.h"

namespace GHAL3D
{
namespace
{
// The map filter of the monochrome filter.
constexpr unsigned int kMonochromeMapFilter = 5;

// The bind-pipeline bit of a stage's samplers; false for a stage without samplers.
bool SamplerBitOf(SHADER_TYPE stage, unsigned int& bit)
{
    switch (stage)
    {
    case SHADER_TYPE_VERTEX:
        bit = CGen4StateProcessorCache::kVertexShaderSamplerBit;
        return true;
    case SHADER_TYPE_GEOMETRY:
        bit = CGen4StateProcessorCache::kGeometryShaderSamplerBit;
        return true;
    case SHADER_TYPE_PIXEL:
        bit = CGen4StateProcessorCache::kPixelShaderSamplerBit;
        return true;
    default:
        return false;
    }
}
} // namespace

RETVAL CGen4StateProcessorCache::GetDefaultColor(unsigned int samplerState, unsigned int& handle)
{
    if (!IsBindPipelineDirty(kVertexShaderSamplerBit) &&
        !IsBindPipelineDirty(kGeometryShaderSamplerBit) &&
        !IsBindPipelineDirty(kPixelShaderSamplerBit))
    {
        return RevalidateData<10>(handle);
    }
    handle = 0;
    SGen4DefaultColorStateCacheKey& key = WorkingKey<10>();
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessor();
    const CSamplerState* sampler = stateProcessor != nullptr && samplerState != 0xFFFFFFFFu
                                       ? stateProcessor->GetSamplerState(samplerState)
                                       : nullptr;
    if (sampler == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    // The colour's words as they are: -0.0 and 0.0, or NaNs of different bits, differ.
    std::memcpy(static_cast<void*>(&key.Color), sampler->GetBorderColor(), sizeof(key.Color));
    return FindOrAddData<10>(key, handle);
}

RETVAL CGen4StateProcessorCache::GetSamplerState(SHADER_TYPE stage, unsigned int slot,
                                                 unsigned int& handle)
{
    SGen4SamplerStateCacheKey& key = WorkingKey<8>();
    unsigned int bit = 0;
    if (!SamplerBitOf(stage, bit) || !IsBindPipelineDirty(bit))
    {
        // The entry's own key: the working key holds the last build of any slot or stage.
        const Cache<8>* cache = SamplerStateCache();
        const CGen4SamplerStateCacheData* entry =
            cache != nullptr && handle != 0 ? cache->GetData(handle) : nullptr;
        if (entry == nullptr || !IsHandleEnabled(entry->GetKey().SamplerStateHandle))
        {
            return RETVAL_SUCCESS;
        }
        unsigned int colourHandle = entry->GetKey().DefaultColorHandle;
        const RETVAL colour = GetDefaultColor(entry->GetKey().SamplerStateHandle, colourHandle);
        if (!Succeeded(colour))
        {
            return colour;
        }
        return RevalidateData<8>(handle);
    }
    handle = 0;
    key.Flag = 0;
    const SGen4StateProcessorContext* context = CurrentContext();
    if (BoundShader(stage) == nullptr || context == nullptr || slot >= kSamplerSlotCount)
    {
        key.SamplerStateHandle = 0;
        return RETVAL_SUCCESS;
    }
    key.SamplerStateHandle = context->Public.samplerStates[stage][slot];
    if (!IsHandleEnabled(key.SamplerStateHandle))
    {
        return RETVAL_SUCCESS;
    }
    const CSamplerState* sampler = Gen4StateProcessor()->GetSamplerState(key.SamplerStateHandle);
    const bool monochrome = sampler != nullptr &&
                            sampler->GetMinFilterType() == kMonochromeMapFilter &&
                            sampler->GetMagFilterType() == kMonochromeMapFilter;
    key.MonochromeFilterWidth = monochrome ? context->Gen4.MonochromeFilterWidth : 0;
    key.MonochromeFilterHeight = monochrome ? context->Gen4.MonochromeFilterHeight : 0;
    // The key is packed: the handle is passed through an aligned copy.
    unsigned int colourHandle = key.DefaultColorHandle;
    const RETVAL colour = GetDefaultColor(key.SamplerStateHandle, colourHandle);
    key.DefaultColorHandle = colourHandle;
    if (!Succeeded(colour))
    {
        return colour;
    }
    return FindOrAddData<8>(key, handle);
}

RETVAL CGen4StateProcessorCache::GetSamplerArrayState(SHADER_TYPE stage, unsigned int& handle)
{
    SGen4SamplerArrayStateCacheKey& key = WorkingKey<9>();
    unsigned int bit = 0;
    if (!SamplerBitOf(stage, bit) || !IsBindPipelineDirty(bit))
    {
        // The entry's own key, not the working key, which holds the last build of any stage.
        const Cache<9>* cache = SamplerArrayStateCache();
        const CGen4SamplerArrayStateCacheData* entry =
            cache != nullptr && handle != 0 ? cache->GetData(handle) : nullptr;
        if (entry == nullptr)
        {
            return RETVAL_SUCCESS;
        }
        const SGen4SamplerArrayStateCacheKey& named = entry->GetKey();
        // The sampler records first, so that an array placed again copies rebuilt ones.
        for (unsigned int slot = 0; slot < named.Count && slot < kGen4SamplerArrayCapacity; ++slot)
        {
            unsigned int sampler = named.Handle[slot];
            if (sampler == 0)
            {
                continue;
            }
            const RETVAL result = GetSamplerState(stage, slot, sampler);
            if (!Succeeded(result))
            {
                return result;
            }
        }
        return RevalidateData<9>(handle);
    }
    handle = 0;
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    const CShader* shader = BoundShader(stage);
    const CShaderDecl* declared = shader != nullptr ? shader->GetSamplerDeclarations() : nullptr;
    if (declared == nullptr || declared->GetCount() == 0)
    {
        return RETVAL_SUCCESS;
    }
    // Only the declared slots up to the highest one count; a higher number than the array holds
    // would name slots the key does not have.
    const unsigned int highest = declared->GetMaxNumber();
    if (highest >= kGen4SamplerArrayCapacity)
    {
        return RETVAL_UNSUPPORTED;
    }
    key.Count = highest + 1;
    for (unsigned int slot = 0; slot < key.Count; ++slot)
    {
        if (!declared->IsDeclared(slot))
        {
            continue;
        }
        const RETVAL result = GetSamplerState(stage, slot, key.Handle[slot]);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return FindOrAddData<9>(key, handle);
}
} // namespace GHAL3D
