// Tests of the entry base's region rules: an entry that places nothing is never lost, one
// without a region always is, a placed region is lost with its heap's contents; activating,
// giving back a lost region and the destructor's return of the region to the indirect-state
// memory manager (the test family manager of support/IndirectStateDoubles.h).
#include <gtest/gtest.h>

#include "GHAL3D/CContext.h"
#include "support/CStandInStateCacheData.h"
#include "support/FakeGhalInterface.h"
#include "support/HalDoubles.h"
#include "support/IndirectStateDoubles.h"

using namespace GHAL3D;

namespace
{
struct Key4
{
    unsigned int w;
    GFX_STATE_CACHE_KEY_EQUALITY(Key4)
};

// An entry that places a 64-byte record in the general-state heap when told to.
class PlacingEntry : public CStandInStateCacheData<Key4>
{
public:
    PlacingEntry(CStateProcessorCache* cache, bool indirect)
        : CStandInStateCacheData<Key4>(cache, Key4{1})
    {
        m_IsIndirectState = indirect;
        m_IndirectStateType = indirect ? INDIRECT_STATE_TYPE_GENERAL : kNoHeap;
        m_Alignment = 64;
    }
    RETVAL Place()
    {
        return StateProcessorCache()->IndirectStateMemoryManager()->Allocate(
            m_IndirectStateType, 64, m_Alignment, m_pIndirectState);
    }
};

struct CPublicStateCacheDataTest : ::testing::Test
{
    CPublicStateCacheDataTest()
    {
        gfxtest::UseTestIndirectStateManager(doubles);
        EXPECT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), 7, context.p), 1u);
        cache = new gfxtest::TestStateProcessorCache(context->StateProcessor());
        cache->Acquire();
        EXPECT_EQ(cache->MakeManager(), 1u);
        manager = static_cast<gfxtest::TestIndirectStateMemoryManager*>(
            cache->IndirectStateMemoryManager());
    }
    ~CPublicStateCacheDataTest() override { cache->Release(); }
    unsigned int Live() const
    {
        return manager->GetLiveList(INDIRECT_STATE_TYPE_GENERAL)->GetCount();
    }

    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    gfxtest::OwnedContext context;
    gfxtest::TestStateProcessorCache* cache = nullptr;
    gfxtest::TestIndirectStateMemoryManager* manager = nullptr;
};
} // namespace

TEST_F(CPublicStateCacheDataTest, AnEntryThatPlacesNothingIsNeverLostAndIgnoresRegionOperations)
{
    PlacingEntry entry(cache, false);
    EXPECT_EQ(entry.StateProcessorCache(), cache);
    EXPECT_FALSE(entry.IsIndirectState());
    EXPECT_EQ(entry.GetIndirectStateType(), 0xFFFFFFFFu);
    EXPECT_FALSE(entry.IsLost());
    entry.SetIndirectStateActive();
    entry.Deallocate();
    EXPECT_EQ(entry.GetIndirectState(), nullptr);
    EXPECT_FALSE(entry.IsAttached());
    entry.Attach();
    EXPECT_TRUE(entry.IsAttached());
    EXPECT_EQ(entry.GetTimeStamp(), 0u);
    EXPECT_EQ(entry.GetHashCode(), 0u);
}

TEST_F(CPublicStateCacheDataTest, AnIndirectEntryIsLostWithoutARegionAndWhenItsHeapLosesIt)
{
    PlacingEntry* entry = new PlacingEntry(cache, true);
    entry->Acquire();
    EXPECT_TRUE(entry->IsLost());
    ASSERT_EQ(entry->Place(), 1u);
    EXPECT_FALSE(entry->IsLost());
    EXPECT_EQ(Live(), 1u);
    // A valid region stays with the entry.
    entry->Deallocate();
    EXPECT_NE(entry->GetIndirectState(), nullptr);
    entry->SetIndirectStateActive();
    EXPECT_TRUE(entry->GetIndirectState()->IsOnDependencyList());

    manager->SetIndirectStateLost(INDIRECT_STATE_TYPE_GENERAL);
    EXPECT_TRUE(entry->IsLost());
    entry->Deallocate();
    EXPECT_EQ(entry->GetIndirectState(), nullptr);
    EXPECT_TRUE(entry->IsLost());
    entry->Release();
}

TEST_F(CPublicStateCacheDataTest, TheDestructorGivesThePlacedRegionBack)
{
    PlacingEntry* entry = new PlacingEntry(cache, true);
    entry->Acquire();
    ASSERT_EQ(entry->Place(), 1u);
    EXPECT_EQ(Live(), 1u);
    entry->Release();
    EXPECT_EQ(Live(), 0u);
}
