// Gen4StateCacheFixture.h: gfxtest::Gen4StateCacheHarness, the Gen4 cache manager as its
// entries see it: a real Gen4 state processor of a chosen family and driver model (the
// harness of Gen4StateProcessorFixture.h) whose cache is the real CGen4StateProcessorCache
// with its Gen4 indirect-state memory manager, made through the built-in factory rows; and
// gfxtest::PlacementScriptedManager, that manager with answers a test can script.
//
// The harness finds or creates entries as the manager's getters do (Lookup: FindData, then
// AddData on a miss), reads the bytes an entry placed in the general-state heap, and makes
// the heap lose its contents. The scripted manager answers Allocate or Reallocate with a
// chosen word (nothing allocated) and can hand out regions a number of bytes smaller than
// asked for; with nothing scripted it is the family's manager.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/gen4/state/cache/CGen4IndirectStateMemoryManager.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/Gen4StreamFixture.h"

namespace gfxtest
{
// The stream tests' scripted manager, whose answers also hold until changed: every Allocate
// or Reallocate answers the set word without placing anything while it is not 1, and regions
// can come a number of bytes smaller than asked for.
class PlacementScriptedManager : public ScriptedIndirectStateManager
{
public:
    explicit PlacementScriptedManager(GHAL3D::CStateProcessorCache* cache)
        : ScriptedIndirectStateManager(cache)
    {
    }

    GHAL3D::RETVAL allocateResult = GHAL3D::RETVAL_SUCCESS;
    GHAL3D::RETVAL reallocateResult = GHAL3D::RETVAL_SUCCESS;
    // Regions this many bytes smaller than asked for.
    unsigned int shortfall = 0;
    unsigned int reallocations = 0;

    GHAL3D::RETVAL Allocate(GHAL3D::INDIRECT_STATE_TYPE type, unsigned int size,
                            unsigned int alignment, GHAL3D::CIndirectState*& state) override
    {
        if (allocateResult != GHAL3D::RETVAL_SUCCESS)
        {
            ++allocations[type];
            state = nullptr;
            return allocateResult;
        }
        return ScriptedIndirectStateManager::Allocate(
            type, size > shortfall ? size - shortfall : size, alignment, state);
    }
    GHAL3D::RETVAL Reallocate(GHAL3D::CIndirectState*& state) override
    {
        ++reallocations;
        if (reallocateResult != GHAL3D::RETVAL_SUCCESS)
        {
            return reallocateResult;
        }
        return ScriptedIndirectStateManager::Reallocate(state);
    }
};

class Gen4StateCacheHarness : public Gen4StateProcessorHarness
{
public:
    typedef GHAL3D::CGen4StateProcessorCache Manager;
    template <unsigned int Row> using Key = typename GHAL3D::SGen4StateCacheRow<Row>::Key;
    template <unsigned int Row> using Entry = typename GHAL3D::SGen4StateCacheRow<Row>::Data;

    // A context of the family and driver model whose state processor has the real cache;
    // with scripted, its memory manager is a ScriptedIndirectStateManager.
    explicit Gen4StateCacheHarness(unsigned int family = 7, unsigned int driverModel = 1,
                                   bool scripted = false)
        : Gen4StateProcessorHarness(family, driverModel)
    {
        using namespace GHAL3D;
        Table().stateProcessorCache = DefaultInterfaceFactoryTable().stateProcessorCache;
        if (scripted)
        {
            for (unsigned int f : {3u, 4u, 6u, 7u})
            {
                Table().indirectStateMemoryManager.families[f].construct =
                    &ConstructInterface<PlacementScriptedManager, CIndirectStateMemoryManager,
                                        CStateProcessorCache>;
            }
        }
        EXPECT_EQ(Create(), 1u);
    }

    Manager* Cache() const
    {
        return StateProcessor() == nullptr
                   ? nullptr
                   : dynamic_cast<Manager*>(StateProcessor()->StateProcessorCache());
    }
    GHAL3D::CGen4IndirectStateMemoryManager* Heaps() const
    {
        return static_cast<GHAL3D::CGen4IndirectStateMemoryManager*>(
            Cache()->IndirectStateMemoryManager());
    }
    // The scripted manager (the harness must have been made with scripted).
    PlacementScriptedManager& Script() const
    {
        return *static_cast<PlacementScriptedManager*>(Heaps());
    }

    // Finds the key in the row's cache, else creates its entry: the lookup's word, the handle
    // in handle.
    template <unsigned int Row> GHAL3D::RETVAL Lookup(const Key<Row>& key, unsigned int& handle)
    {
        auto* cache = Cache()->template GetCache<Row>();
        const unsigned int code = cache->ComputeHashCode(key);
        const GHAL3D::RETVAL found = cache->FindData(key, code, handle);
        if (handle != 0)
        {
            return found;
        }
        return cache->AddData(key, code, handle);
    }
    template <unsigned int Row> Entry<Row>* EntryOf(unsigned int handle) const
    {
        return Cache()->template GetCache<Row>()->GetData(handle);
    }

    // The general-state heap loses its contents, as after a reset.
    void LoseGeneralStateHeap() const
    {
        Heaps()->SetIndirectStateLost(GHAL3D::INDIRECT_STATE_TYPE_GENERAL);
    }

    // The bytes the entry's region holds from its start, as many as the region used.
    static std::vector<uint8_t> PlacedBytes(const GHAL3D::CPublicStateCacheData& entry)
    {
        const GHAL3D::CIndirectState* region = entry.GetIndirectState();
        if (region == nullptr || region->IsLost())
        {
            return {};
        }
        const uint8_t* start = static_cast<const uint8_t*>(region->GetLinearAddress());
        return std::vector<uint8_t>(start, start + region->GetUsedSpace());
    }
    // The offset of the region in its heap (its graphics address), and its CPU address.
    static uint64_t RegionOffset(const GHAL3D::CPublicStateCacheData& entry)
    {
        return reinterpret_cast<uintptr_t>(entry.GetIndirectState()->GetGraphicsAddress());
    }
    static uintptr_t RegionCpuAddress(const GHAL3D::CPublicStateCacheData& entry)
    {
        return reinterpret_cast<uintptr_t>(entry.GetIndirectState()->GetLinearAddress());
    }
};
} // namespace gfxtest
