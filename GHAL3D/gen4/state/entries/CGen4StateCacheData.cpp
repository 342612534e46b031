// CGen4StateCacheData.cpp: the Gen4 entry layer's way to the Gen4 cache manager and state
// processor.
#include "GHAL3D/gen4/state/entries/CGen4StateCacheData.h"

#include "GHAL3D/CContext.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

namespace GHAL3D
{
// Leads from the generic cache manager an entry holds to the Gen4 manager, its state processor,
// and that processor's capabilities and context. The casts are checked at run time and give null
// for an object of another type. The capability and kernel-input lookups go through
// Gen4StateProcessorOf and turn its null into 0 or false, so callers need no test of their own
// first.
CGen4StateProcessorCache* Gen4StateProcessorCacheOf(CStateProcessorCache* cache)
{
    return dynamic_cast<CGen4StateProcessorCache*>(cache);
}

CGen4PrivateStateProcessor* Gen4StateProcessorOf(const CStateProcessorCache* cache)
{
    // dynamic_cast passes a null pointer through, but the StateProcessor call needs an object,
    // hence the test here and none in the function above.
    return cache != nullptr ? dynamic_cast<CGen4PrivateStateProcessor*>(cache->StateProcessor())
                            : nullptr;
}

unsigned int Gen4HwCapsWordOf(const CStateProcessorCache* cache, unsigned int word)
{
    const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessorOf(cache);
    return stateProcessor != nullptr ? stateProcessor->HwCaps().GetWord(word) : 0;
}

unsigned long long GeneralStateHeapAllocationCountOf(const CStateProcessorCache* cache)
{
    const CIndirectStateMemoryManager* manager =
        cache != nullptr ? cache->IndirectStateMemoryManager() : nullptr;
    return manager != nullptr ? manager->GetHeapAllocationCount(INDIRECT_STATE_TYPE_GENERAL) : 0;
}

bool Gen4KernelProgramInputsOf(const CStateProcessorCache* cache, SGen4KernelProgramInputs& inputs)
{
    const CGen4PrivateStateProcessor* stateProcessor = Gen4StateProcessorOf(cache);
    const CContext* context = stateProcessor != nullptr ? stateProcessor->Context() : nullptr;
    if (context == nullptr)
    {
        return false;
    }
    // Caps points into the record HwCaps refers to and copies nothing, so the inputs are usable
    // only while that record lives.
    inputs = SGen4KernelProgramInputs{context->GlobalData(), context->Platform(),
                                      &stateProcessor->HwCaps().Kernel};
    return true;
}
} // namespace GHAL3D
