// Gen4IndirectStateFixture.h: gfxtest::Gen4IndirectStateHarness, a real Gen4 state processor
// (Gen4StateProcessorHarness) on the real Gen4 resource manager, whose cache double makes the
// real Gen4 indirect-state memory manager as the family's cache does in its Initialize; and
// gfxtest::ManagingStateCache, that cache double.
//
// The harness plays the GPU and the command transport around the manager: SubmitBatch does
// what a flush does to the tags (the batch being recorded is handed over, a new one starts),
// Complete writes a tag into the tag page as the GPU does. The manager is the
// CGen4IndirectStateMemoryManagerProbe of the factory row, the real class with its per-kind
// heap field reachable (to put a heap in place that cannot be locked). Gen4IndirectStateTest is
// the test fixture with a harness of family 7 and driver model 1.
#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CIndirectState.h"
#include "GHAL3D/api/CIndirectStateHeap.h"
#include "GHAL3D/api/CIndirectStateHeapAllocator.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/gen4/state/cache/CGen4IndirectStateMemoryManager.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateResourceManager.h"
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

    // Deallocate on a copy of the pointer (it nulls the reference it is given).
    void Release(GHAL3D::CIndirectState* state)
    {
        GHAL3D::CIndirectState* reference = state;
        Manager()->Deallocate(reference);
    }
    // Makes the state active in a binding, then ends the binding: the state is stamped with
    // the current tag.
    void UseInBinding(GHAL3D::CIndirectState* state)
    {
        Manager()->SetActive(state);
        Manager()->SetIndirectStateInactive();
    }
    // The kind's allocation list, newest first, and the busy list of a tag.
    std::vector<GHAL3D::CIndirectState*> Live(GHAL3D::INDIRECT_STATE_TYPE type) const
    {
        return Elements(Manager()->GetLiveList(type));
    }
    std::vector<GHAL3D::CIndirectState*> Busy(GHAL3D::INDIRECT_STATE_TYPE type,
                                              GHAL3D::PIPETAG tag) const
    {
        GHAL3D::CIndirectState::CStateList* list = nullptr;
        return Manager()->GetBusyTree(type)->Find(tag, list)
                   ? Elements(list)
                   : std::vector<GHAL3D::CIndirectState*>();
    }

    // The marks of the current software state context that the manager sets: the
    // bind-pipeline dirty flags, and the flush image's invalidate bit with its command dirty
    // flag.
    static constexpr unsigned int kFlushDirtyFlag = 42;
    void ClearMarks()
    {
        GHAL3D::SGen4StateProcessorContext* c = Current();
        c->Gen4.BindPipelineDirtyFlags = 0;
        c->Hardware.Flush.DW[0] &= ~2u;
        c->Hardware.DirectStateDirtyFlags[kFlushDirtyFlag / 32] &= ~(1u << (kFlushDirtyFlag % 32));
    }
    uint64_t BindFlags() const { return Current()->Gen4.BindPipelineDirtyFlags; }
    bool FlushMarked() const
    {
        return (Current()->Hardware.Flush.DW[0] & 2u) != 0 &&
               Current()->IsDirectStateDirty(kFlushDirtyFlag);
    }

private:
    static std::vector<GHAL3D::CIndirectState*> Elements(GHAL3D::CIndirectState::CStateList* list)
    {
        std::vector<GHAL3D::CIndirectState*> states;
        for (GHAL3D::CIndirectState::CIterator p = list->Begin(); p != list->End(); ++p)
        {
            states.push_back(*p);
        }
        return states;
    }

    GHAL3D::GMMTAG m_MemoryTag = 0;
};

// A test with a harness of family 7 and driver model 1 made in SetUp; Make replaces it, with
// the heaps' memory mapped a number of bytes past a page when given.
class Gen4IndirectStateTest : public ::testing::Test
{
protected:
    void SetUp() override { Make(7, 1); }
    void TearDown() override
    {
        if (h)
        {
            EXPECT_EQ(h->ghal.BadReleases(), 0u);
        }
    }
    // The harnesses' factory-table scopes nest: the old one goes before the new one is made.
    void Make(unsigned int family, unsigned int model, unsigned int heapHostOffset = 0)
    {
        h.reset();
        h.reset(new Gen4IndirectStateHarness(family, model));
        h->ghal.SetHeapHostOffset(heapHostOffset);
        ASSERT_EQ(h->Create(), 1u);
        m = h->Manager();
        ASSERT_NE(m, nullptr);
    }

    std::unique_ptr<Gen4IndirectStateHarness> h;
    CGen4IndirectStateMemoryManagerProbe* m = nullptr;
};
} // namespace gfxtest
