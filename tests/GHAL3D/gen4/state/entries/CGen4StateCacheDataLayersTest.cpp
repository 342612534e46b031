// Tests of the unit-state and viewport entry layers: Allocate places exactly the data size
// the entry's Initialize set, whatever the key's size; a viewport entry that places nothing
// reports success and has no region; Reallocate brings the record up to date first and a
// failing Reinitialize stops it with its word, the region untouched; the entries reach the
// Gen4 cache manager and state processor through the Gen4 layer.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/entries/CGen4FixedFunctionUnitStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4ViewportStateCacheData.h"
#include "support/Gen4StateCacheFixture.h"

using namespace GHAL3D;

namespace
{
// A key of 33 bytes, as the colour-calculator unit's.
struct Key33
{
    uint8_t bytes[33];
    GFX_STATE_CACHE_KEY_EQUALITY(Key33)
};

// What a test entry of either layer answers and has done.
struct Script
{
    RETVAL reinitialize = RETVAL_SUCCESS;
    unsigned int reinitializations = 0;
    uint8_t fill = 0x11;
};

// An entry of the layer whose record copy (size bytes of the script's fill) Initialize makes
// and whose Reinitialize answers what the script says, changing the record's bytes first.
template <class Layer> class LayerEntry final : public Layer
{
public:
    LayerEntry(CStateProcessorCache* cache, Script& script, unsigned int size, bool placed)
        : Layer(cache, Key33{}), m_Script(script), m_Size(size)
    {
        if (placed)
        {
            this->PlaceInGeneralStateHeap(G4HDL::HWCAPS_CC_UNIT_STATE_ALIGNMENT);
        }
        this->Acquire();
    }
    ~LayerEntry() override { CAllocator::Free(this->m_Data); }

    RETVAL Initialize() override
    {
        this->m_DataSize = m_Size;
        this->m_Data = CAllocator::Malloc(m_Size);
        __builtin_memset(this->m_Data, m_Script.fill, m_Size);
        return RETVAL_SUCCESS;
    }
    RETVAL Reinitialize() override
    {
        ++m_Script.reinitializations;
        __builtin_memset(this->m_Data, ++m_Script.fill, m_Size);
        return m_Script.reinitialize;
    }
    RETVAL DebugIndirectState(const void*) override { return RETVAL_SUCCESS; }

private:
    Script& m_Script;
    unsigned int m_Size;
};

class UnitStateLayer : public CGen4FixedFunctionUnitStateCacheData<Key33>
{
public:
    UnitStateLayer(CStateProcessorCache* cache, const Key33& key)
        : CGen4FixedFunctionUnitStateCacheData(cache, key)
    {
    }
    const CGen4KernelProgram* GetProgram() const override { return nullptr; }

protected:
    // The test entry builds its record itself (Initialize and Reinitialize above).
    unsigned int RecordSize() const override { return 0; }
    RETVAL Build(SBuild&) override { return RETVAL_SUCCESS; }
};
typedef CGen4ViewportStateCacheData<Key33> ViewportLayer;

template <class Layer> void ExpectTheLayersPlacement()
{
    gfxtest::Gen4StateCacheHarness h(7, 1, true);
    ASSERT_NE(h.Cache(), nullptr);
    Script script;
    auto* entry = new LayerEntry<Layer>(h.Cache(), script, 40, true);
    ASSERT_EQ(entry->Initialize(), 1u);
    EXPECT_EQ(entry->StateProcessorCache(), h.Cache());
    EXPECT_EQ(static_cast<CPrivateStateProcessor*>(entry->Gen4StateProcessor()),
              static_cast<CPrivateStateProcessor*>(h.StateProcessor()));
    EXPECT_TRUE(entry->IsLost());
    // Exactly the data size, not the key's 33 bytes.
    ASSERT_EQ(entry->Allocate(), 1u);
    EXPECT_EQ(entry->GetIndirectStateSize(), 40u);
    EXPECT_EQ(gfxtest::Gen4StateCacheHarness::PlacedBytes(*entry), std::vector<uint8_t>(40, 0x11));
    EXPECT_EQ(gfxtest::Gen4StateCacheHarness::RegionOffset(*entry) % 64, 0u);
    EXPECT_EQ(script.reinitializations, 0u);

    // After a loss: the record is brought up to date, then placed again.
    h.LoseGeneralStateHeap();
    ASSERT_TRUE(entry->IsLost());
    EXPECT_EQ(entry->Reallocate(), 1u);
    EXPECT_EQ(script.reinitializations, 1u);
    EXPECT_FALSE(entry->IsLost());
    EXPECT_EQ(gfxtest::Gen4StateCacheHarness::PlacedBytes(*entry), std::vector<uint8_t>(40, 0x12));

    // A failing Reinitialize stops it with its word, every bit, and the manager is not asked.
    h.LoseGeneralStateHeap();
    const unsigned int reallocations = h.Script().reallocations;
    const CIndirectState* region = entry->GetIndirectState();
    for (RETVAL word : {0x0u, 0x2u, 0x8u, 0x10014u})
    {
        script.reinitialize = word;
        EXPECT_EQ(entry->Reallocate(), word);
    }
    EXPECT_EQ(h.Script().reallocations, reallocations);
    EXPECT_EQ(entry->GetIndirectState(), region);
    EXPECT_TRUE(entry->IsLost());
    // A placement failure comes back unchanged.
    script.reinitialize = 1;
    h.Script().reallocateResult = 0x10000;
    EXPECT_EQ(entry->Reallocate(), 0x10000u);
    h.Script().reallocateResult = 1;
    EXPECT_EQ(entry->Reallocate(), 1u);
    entry->Release();
}
} // namespace

TEST(CGen4StateCacheDataLayers, AUnitStateEntryPlacesItsRecordAndPlacesItAgainAfterReinitialize)
{
    ExpectTheLayersPlacement<UnitStateLayer>();
}

TEST(CGen4StateCacheDataLayers,
     APlacedViewportEntryPlacesItsRecordAndPlacesItAgainAfterReinitialize)
{
    ExpectTheLayersPlacement<ViewportLayer>();
}

TEST(CGen4StateCacheDataLayers, AViewportEntryThatPlacesNothingOnlyReportsSuccessAndReinitializes)
{
    gfxtest::Gen4StateCacheHarness h(7, 1, true);
    Script script;
    auto* entry = new LayerEntry<ViewportLayer>(h.Cache(), script, 16, false);
    ASSERT_EQ(entry->Initialize(), 1u);
    EXPECT_FALSE(entry->IsIndirectState());
    EXPECT_EQ(entry->Allocate(), 1u);
    EXPECT_EQ(entry->GetIndirectState(), nullptr);
    EXPECT_FALSE(entry->IsLost());
    EXPECT_EQ(entry->Reallocate(), 1u);
    script.reinitialize = 0x12;
    EXPECT_EQ(entry->Reallocate(), 0x12u);
    EXPECT_EQ(script.reinitializations, 2u);
    EXPECT_EQ(h.Script().allocations[INDIRECT_STATE_TYPE_GENERAL], 0u);
    EXPECT_EQ(h.Script().reallocations, 0u);
    entry->Release();
}
