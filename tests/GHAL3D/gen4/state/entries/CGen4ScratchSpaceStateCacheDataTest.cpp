// Tests of the scratch-space entry: a block of threads x per-thread bytes at the scratch
// alignment, zero when placed and zero again when placed after a loss; one block per unit and
// size pair; any thread count is accepted, and a product beyond 32 bits is refused rather
// than wrapped into a block too small for its threads.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/entries/CGen4ScratchSpaceStateCacheData.h"
#include "support/Gen4StateCacheFixture.h"

using namespace GHAL3D;
using gfxtest::Gen4StateCacheHarness;

namespace
{
constexpr unsigned int kScratchRow = 22;

SGen4ScratchSpaceStateCacheKey Key(uint32_t threads, uint32_t size, GEN4_FIXED_FUNCTION_UNIT unit)
{
    return SGen4ScratchSpaceStateCacheKey{threads, size, unit};
}
} // namespace

TEST(CGen4ScratchSpaceStateCacheData, ABlockOfThreadsTimesSizeIsAlignedAndZeroAfterEveryPlacement)
{
    Gen4StateCacheHarness h;
    ASSERT_NE(h.Cache(), nullptr);
    unsigned int handle = 0;
    ASSERT_EQ(h.Lookup<kScratchRow>(Key(32, 1024, GEN4_FIXED_FUNCTION_UNIT_VS), handle), 1u);
    CGen4ScratchSpaceStateCacheData* entry = h.EntryOf<kScratchRow>(handle);
    EXPECT_EQ(entry->GetData(), nullptr);
    EXPECT_EQ(entry->GetDataSize(), 32768u);
    EXPECT_EQ(entry->GetIndirectStateSize(), 32768u);
    EXPECT_EQ(Gen4StateCacheHarness::RegionOffset(*entry) % 1024, 0u);
    EXPECT_EQ(Gen4StateCacheHarness::RegionCpuAddress(*entry) % 1024, 0u);
    EXPECT_EQ(Gen4StateCacheHarness::PlacedBytes(*entry), std::vector<uint8_t>(32768, 0));

    // The threads wrote into it; the heap loses its contents; placed again, it is zero again.
    std::memset(entry->GetIndirectState()->GetLinearAddress(), 0x77, 32768);
    h.LoseGeneralStateHeap();
    EXPECT_TRUE(entry->IsLost());
    unsigned int again = 0;
    ASSERT_EQ(h.Lookup<kScratchRow>(Key(32, 1024, GEN4_FIXED_FUNCTION_UNIT_VS), again), 1u);
    EXPECT_EQ(again, handle);
    EXPECT_FALSE(entry->IsLost());
    EXPECT_EQ(Gen4StateCacheHarness::PlacedBytes(*entry), std::vector<uint8_t>(32768, 0));
    EXPECT_EQ(Gen4StateCacheHarness::RegionOffset(*entry) % 1024, 0u);
}

TEST(CGen4ScratchSpaceStateCacheData, EachUnitAndSizePairHasABlockOfItsOwn)
{
    Gen4StateCacheHarness h;
    unsigned int vs = 0;
    unsigned int wm = 0;
    unsigned int swapped = 0;
    ASSERT_EQ(h.Lookup<kScratchRow>(Key(32, 1024, GEN4_FIXED_FUNCTION_UNIT_VS), vs), 1u);
    ASSERT_EQ(h.Lookup<kScratchRow>(Key(32, 1024, GEN4_FIXED_FUNCTION_UNIT_WM), wm), 1u);
    ASSERT_EQ(h.Lookup<kScratchRow>(Key(1024, 32, GEN4_FIXED_FUNCTION_UNIT_VS), swapped), 1u);
    EXPECT_NE(vs, wm);
    EXPECT_NE(vs, swapped);
    EXPECT_NE(h.EntryOf<kScratchRow>(vs)->GetIndirectState(),
              h.EntryOf<kScratchRow>(wm)->GetIndirectState());
    EXPECT_EQ(h.EntryOf<kScratchRow>(swapped)->GetIndirectStateSize(), 32768u);
    EXPECT_EQ(h.Heaps()->GetLiveList(INDIRECT_STATE_TYPE_GENERAL)->GetCount(), 3u);
}

TEST(CGen4ScratchSpaceStateCacheData, AnyThreadCountIsAcceptedButAProductBeyond32BitsIsRefused)
{
    Gen4StateCacheHarness h;
    const struct
    {
        uint32_t threads;
        uint32_t size;
        RETVAL result;
        unsigned int dataSize;
    } cases[] = {
        {0, 1024, 1, 0},
        {72, 2097152, 1, 150994944},
        {0xFFFF, 0x10000, 1, 0xFFFF0000u},
        {0x10000, 0x10000, 2, 0},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.threads);
        CGen4ScratchSpaceStateCacheData* entry = nullptr;
        EXPECT_EQ(CGen4ScratchSpaceStateCacheData::Create(
                      h.Cache(), Key(c.threads, c.size, GEN4_FIXED_FUNCTION_UNIT_CLIP), entry),
                  c.result);
        EXPECT_EQ(entry != nullptr, c.result == 1u);
        if (entry != nullptr)
        {
            EXPECT_EQ(entry->GetDataSize(), c.dataSize);
            EXPECT_TRUE(entry->IsLost());
            CGen4ScratchSpaceStateCacheData::Delete(entry);
        }
    }
    // A block of no bytes is the memory manager's to refuse.
    unsigned int handle = 0;
    EXPECT_EQ(h.Lookup<kScratchRow>(Key(0, 1024, GEN4_FIXED_FUNCTION_UNIT_SF), handle), 2u);
    EXPECT_NE(handle, 0u);
    EXPECT_TRUE(h.EntryOf<kScratchRow>(handle)->IsLost());
}
