// Gen4IndirectStateFixture.h: gfxtest::Gen4IndirectStateHarness, a real Gen4 state processor
// (Gen4StateProcessorHarness) on the real Gen4 resource manager, whose cache double makes the
// real Gen4 indirect-state memory manager as the family's cache does in its Initialize; and
// gfxtest::ManagingStateCache, that cache double.
//
// The harness plays the GPU and the command transport around the manager: SubmitBatch does
// what a flush does to the tags (the batch being recorded is handed over, a new one starts),
// Complete writes a tag into the tag page as the GPU does. The manager is the
// CGen4IndirectStateMemoryManagerProbe of the factory row, the real class with its per-kind
// heap field reachable (to put a heap in place that cannot be locked).
#pragma once

#include "GHAL3D/api/CIndirectState.h"
#include "GHAL3D/api/CIndirectStateHeap.h"
#include "GHAL3D/api/CIndirectStateHeapAllocator.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/gen4/state/CGen4IndirectStateMemoryManager.h"
#include "GHAL3D/gen4/state/CGen4PrivateResourceManager.h"
#include "support/Gen4StateProcessorFixture.h"

namespace gfxtest
{
// The cache double that also makes the indirect-state memory manager of its family row.
class ManagingStateCache : public StateCacheDouble
{
public:
    explicit ManagingStateCache(GHAL3D::CPrivateStateProcessor* stateProcessor)
        : StateCacheDouble(stateProcessor)
    {
    }
    GHAL3D::RETVAL Initialize() override
    {
        const GHAL3D::RETVAL result = StateCacheDouble::Initialize();
        if (!GHAL3D::Succeeded(result))
        {
            return result;
        }
        return GHAL3D::CIndirectStateMemoryManager::Create(this, IndirectStateMemoryManagerField());
    }
};

// The real manager with the heap field of a kind reachable.
class CGen4IndirectStateMemoryManagerProbe : public GHAL3D::CGen4IndirectStateMemoryManager
{
public:
    explicit CGen4IndirectStateMemoryManagerProbe(GHAL3D::CStateProcessorCache* cache)
        : GHAL3D::CGen4IndirectStateMemoryManager(cache)
    {
    }
    GHAL3D::CIndirectStateHeap*& HeapField(GHAL3D::INDIRECT_STATE_TYPE type)
    {
        return m_pHeaps[type];
    }
};

class Gen4IndirectStateHarness : public Gen4StateProcessorHarness
{
public:
    explicit Gen4IndirectStateHarness(unsigned int family = 7, unsigned int driverModel = 1)
        : Gen4StateProcessorHarness(family, driverModel)
    {
        using namespace GHAL3D;
        Table().resourceManager = DefaultInterfaceFactoryTable().resourceManager;
        Table().stateProcessorCache =
            EveryFamilyRow<ManagingStateCache, CStateProcessorCache, CPrivateStateProcessor>(
                "ManagingStateCache");
        Table().indirectStateMemoryManager =
            EveryFamilyRow<CGen4IndirectStateMemoryManagerProbe, CIndirectStateMemoryManager,
                           CStateProcessorCache>("CGen4IndirectStateMemoryManagerProbe");
    }

    CGen4IndirectStateMemoryManagerProbe* Manager() const
    {
        return static_cast<CGen4IndirectStateMemoryManagerProbe*>(
            Cache().IndirectStateMemoryManager());
    }
    GHAL3D::CGen4PrivateResourceManager* Resources() const
    {
        return static_cast<GHAL3D::CGen4PrivateResourceManager*>(Context()->ResourceManager());
    }
    GHAL3D::SGen4StateProcessorContext* Current() const
    {
        return StateProcessor()->CurrentSWStateContext();
    }

    // The batch being recorded is submitted: it keeps its tag, and the next batch gets the next
    // one.
    void SubmitBatch()
    {
        Resources()->UpdateTagValues(++m_MemoryTag);
        Resources()->UpdatePipelineTag();
    }
    // The GPU has passed the tag.
    void Complete(GHAL3D::PIPETAG tag)
    {
        GHAL3D::STagPage* page =
            static_cast<GHAL3D::STagPage*>(Resources()->GetResourceTracker()->GetLinearAddress());
        __atomic_store_n(&page->lastCompletedTag, tag, __ATOMIC_RELEASE);
    }
    GHAL3D::PIPETAG CurrentTag() const { return Resources()->GetPipelineTag(); }

    // A state of the kind, size and alignment placed by the manager; null (and a test failure)
    // when the manager refused.
    GHAL3D::CIndirectState* Place(GHAL3D::INDIRECT_STATE_TYPE type, unsigned int size,
                                  unsigned int alignment = 64)
    {
        GHAL3D::CIndirectState* state = nullptr;
        EXPECT_EQ(Manager()->Allocate(type, size, alignment, state), 1u);
        return state;
    }

private:
    GHAL3D::GMMTAG m_MemoryTag = 0;
};
} // namespace gfxtest
