// Tests of how an entry places its record in the general-state heap through the Gen4
// indirect-state memory manager: the alignment of the region, the bytes (zeros for no
// record), the manager's failure words passed through, a region that cannot hold the bytes,
// placing again after the heap lost its contents, writing further bytes into a region, the
// address the GPU sees under each driver model, and activation.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/entries/CGen4StateCacheData.h"
#include "support/Gen4StateCacheFixture.h"

using namespace GHAL3D;

namespace
{
struct Key4
{
    unsigned int w;
    GFX_STATE_CACHE_KEY_EQUALITY(Key4)
};

// An entry of the Gen4 layer that places what the test gives it, at the alignment of a
// capability word.
class PlacingEntry final : public CGen4StateCacheData<Key4, void*>
{
public:
    PlacingEntry(CStateProcessorCache* cache, unsigned int alignmentWord)
        : CGen4StateCacheData(cache, Key4{1})
    {
        PlaceInGeneralStateHeap(alignmentWord);
    }
    RETVAL Allocate() override { return RETVAL_SUCCESS; }
    RETVAL Reallocate() override { return RETVAL_SUCCESS; }
    RETVAL Initialize() override { return RETVAL_SUCCESS; }
    RETVAL Reinitialize() override { return RETVAL_SUCCESS; }
    RETVAL DebugIndirectState(const void*) override { return RETVAL_SUCCESS; }
    unsigned int Alignment() const { return m_Alignment; }
};

std::vector<uint8_t> Pattern(unsigned int size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (unsigned int i = 0; i < size; ++i)
    {
        bytes[i] = static_cast<uint8_t>(seed + 7 * i);
    }
    return bytes;
}

// Owns a PlacingEntry with one reference, for the harness's cache manager.
struct Placing
{
    Placing(gfxtest::Gen4StateCacheHarness& h, unsigned int word)
        : entry(new PlacingEntry(h.Cache(), word))
    {
        entry->Acquire();
    }
    ~Placing() { entry->Release(); }
    Placing(const Placing&) = delete;
    Placing& operator=(const Placing&) = delete;
    PlacingEntry* operator->() const { return entry; }
    PlacingEntry* entry;
};
} // namespace

TEST(CPublicStateCacheDataPlacement, RegionsComeAtTheKindsAlignmentWithTheRecordsBytes)
{
    gfxtest::Gen4StateCacheHarness h;
    ASSERT_NE(h.Cache(), nullptr);
    const struct
    {
        unsigned int word;
        unsigned int alignment;
        unsigned int size;
    } kinds[] = {
        {G4HDL::HWCAPS_VIEWPORT_STATE_ALIGNMENT, 32, 16},
        {G4HDL::HWCAPS_CC_UNIT_STATE_ALIGNMENT, 64, 32},
        {G4HDL::HWCAPS_DEFAULT_COLOR_ALIGNMENT, 32, 48},
        {G4HDL::HWCAPS_SCRATCH_SPACE_ALIGNMENT, 1024, 100},
        {G4HDL::HWCAPS_KERNEL + G4HDL::KERNELCAPS_KERNEL_ALIGNMENT, 64, 200},
    };
    // Each placement after a small one that pushes the heap off every boundary.
    Placing pad(h, G4HDL::HWCAPS_VIEWPORT_STATE_ALIGNMENT);
    ASSERT_EQ(pad->CreateIndirectState(nullptr, 4), 1u);
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.alignment);
        Placing entry(h, kind.word);
        EXPECT_EQ(entry->Alignment(), kind.alignment);
        EXPECT_EQ(entry->GetIndirectStateSize(), 0u);
        const std::vector<uint8_t> bytes = Pattern(kind.size, 3);
        ASSERT_EQ(entry->CreateIndirectState(bytes.data(), kind.size), 1u);
        EXPECT_EQ(entry->GetIndirectStateType(), INDIRECT_STATE_TYPE_GENERAL);
        EXPECT_EQ(gfxtest::Gen4StateCacheHarness::RegionOffset(*entry.entry) % kind.alignment, 0u);
        EXPECT_EQ(gfxtest::Gen4StateCacheHarness::RegionCpuAddress(*entry.entry) % kind.alignment,
                  0u);
        EXPECT_EQ(entry->GetIndirectStateSize(), kind.size);
        EXPECT_EQ(gfxtest::Gen4StateCacheHarness::PlacedBytes(*entry.entry), bytes);
        EXPECT_FALSE(entry->IsLost());
    }
}

TEST(CPublicStateCacheDataPlacement, NoRecordPlacesZerosAndAValidRegionIsWrittenAgainFromItsStart)
{
    gfxtest::Gen4StateCacheHarness h;
    Placing entry(h, G4HDL::HWCAPS_VIEWPORT_STATE_ALIGNMENT);
    const std::vector<uint8_t> bytes = Pattern(64, 0x80);
    ASSERT_EQ(entry->CreateIndirectState(bytes.data(), 64), 1u);
    const CIndirectState* region = entry->GetIndirectState();
    // The same region, rewritten with zeros.
    ASSERT_EQ(entry->RecreateIndirectState(nullptr, 64), 1u);
    EXPECT_EQ(entry->GetIndirectState(), region);
    EXPECT_EQ(gfxtest::Gen4StateCacheHarness::PlacedBytes(*entry.entry),
              std::vector<uint8_t>(64, 0));
    // A new region in place of the old: the garbage the old one held does not show.
    std::memset(static_cast<uint8_t*>(region->GetLinearAddress()), 0xEE, 64);
    ASSERT_EQ(entry->CreateIndirectState(nullptr, 64), 1u);
    EXPECT_EQ(gfxtest::Gen4StateCacheHarness::PlacedBytes(*entry.entry),
              std::vector<uint8_t>(64, 0));
    EXPECT_EQ(h.Heaps()->GetLiveList(INDIRECT_STATE_TYPE_GENERAL)->GetCount(), 1u);
}

TEST(CPublicStateCacheDataPlacement, TheManagersFailureWordsComeBackUnchangedAndLeaveTheEntryLost)
{
    gfxtest::Gen4StateCacheHarness h(7, 1, true);
    for (RETVAL word : {0x0u, 0x2u, 0x4u, 0x8u, 0x10000u, 0x10014u, 0xFFFFFFFEu})
    {
        SCOPED_TRACE(word);
        Placing entry(h, G4HDL::HWCAPS_VIEWPORT_STATE_ALIGNMENT);
        h.Script().allocateResult = word;
        EXPECT_EQ(entry->CreateIndirectState(nullptr, 32), word);
        EXPECT_EQ(entry->GetIndirectState(), nullptr);
        EXPECT_TRUE(entry->IsLost());
        // The next placement succeeds.
        h.Script().allocateResult = 1;
        EXPECT_EQ(entry->RecreateIndirectState(nullptr, 32), 1u);
        EXPECT_FALSE(entry->IsLost());
    }
    // A size or alignment of 0 is the manager's to refuse, with 2.
    Placing unaligned(h, G4HDL::HWCAPS_WORD_COUNT);
    EXPECT_EQ(unaligned->CreateIndirectState(nullptr, 32), 2u);
    EXPECT_EQ(unaligned->GetIndirectState(), nullptr);
}

TEST(CPublicStateCacheDataPlacement, ARegionThatCannotHoldTheBytesGives10000AndGoesBack)
{
    gfxtest::Gen4StateCacheHarness h(7, 1, true);
    Placing entry(h, G4HDL::HWCAPS_VIEWPORT_STATE_ALIGNMENT);
    h.Script().shortfall = 8;
    EXPECT_EQ(entry->CreateIndirectState(nullptr, 64), 0x10000u);
    EXPECT_EQ(entry->GetIndirectState(), nullptr);
    EXPECT_TRUE(entry->IsLost());
    EXPECT_EQ(h.Heaps()->GetLiveList(INDIRECT_STATE_TYPE_GENERAL)->GetCount(), 0u);
    h.Script().shortfall = 0;
    EXPECT_EQ(entry->RecreateIndirectState(nullptr, 64), 1u);
    EXPECT_FALSE(entry->IsLost());
}

TEST(CPublicStateCacheDataPlacement, AfterTheHeapLostItsContentsTheEntryIsPlacedAgainInANewRegion)
{
    gfxtest::Gen4StateCacheHarness h(7, 1, true);
    Placing entry(h, G4HDL::HWCAPS_VIEWPORT_STATE_ALIGNMENT);
    const std::vector<uint8_t> bytes = Pattern(96, 1);
    ASSERT_EQ(entry->CreateIndirectState(bytes.data(), 96), 1u);
    // A valid region stays with the entry.
    entry->Deallocate();
    ASSERT_NE(entry->GetIndirectState(), nullptr);

    h.LoseGeneralStateHeap();
    EXPECT_TRUE(entry->IsLost());
    EXPECT_EQ(gfxtest::Gen4StateCacheHarness::PlacedBytes(*entry.entry), std::vector<uint8_t>());
    // The manager cannot make the new region: its word, and the entry is still lost.
    h.Script().reallocateResult = 0x10000;
    EXPECT_EQ(entry->RecreateIndirectState(bytes.data(), 96), 0x10000u);
    EXPECT_TRUE(entry->IsLost());
    EXPECT_NE(entry->GetIndirectState(), nullptr);
    h.Script().reallocateResult = 1;
    EXPECT_EQ(entry->RecreateIndirectState(bytes.data(), 96), 1u);
    EXPECT_FALSE(entry->IsLost());
    EXPECT_EQ(h.Script().reallocations, 2u);
    EXPECT_EQ(gfxtest::Gen4StateCacheHarness::PlacedBytes(*entry.entry), bytes);
    EXPECT_EQ(gfxtest::Gen4StateCacheHarness::RegionOffset(*entry.entry) % 32, 0u);

    // Lost again and given back: the entry has no region and is lost until placed anew.
    h.LoseGeneralStateHeap();
    entry->Deallocate();
    EXPECT_EQ(entry->GetIndirectState(), nullptr);
    EXPECT_TRUE(entry->IsLost());
    EXPECT_EQ(entry->RecreateIndirectState(bytes.data(), 96), 1u);
    EXPECT_EQ(gfxtest::Gen4StateCacheHarness::PlacedBytes(*entry.entry), bytes);
}

TEST(CPublicStateCacheDataPlacement, FurtherBytesGoIntoTheRegionTheEntryHolds)
{
    gfxtest::Gen4StateCacheHarness h;
    Placing entry(h, G4HDL::HWCAPS_VIEWPORT_STATE_ALIGNMENT);
    EXPECT_EQ(entry->UpdateIndirectState(nullptr, 8), 2u);
    const std::vector<uint8_t> first = Pattern(32, 9);
    ASSERT_EQ(entry->CreateIndirectState(first.data(), 32), 1u);
    // The region holds exactly 32 bytes: nothing more fits.
    const std::vector<uint8_t> second = Pattern(32, 50);
    EXPECT_EQ(entry->UpdateIndirectState(second.data(), 32), 0x10000u);
    EXPECT_EQ(gfxtest::Gen4StateCacheHarness::PlacedBytes(*entry.entry), first);
    // A region of 64 bytes, emptied, takes the two records one behind the other.
    ASSERT_EQ(entry->CreateIndirectState(nullptr, 64), 1u);
    entry->GetIndirectState()->PutAllSpace();
    ASSERT_EQ(entry->UpdateIndirectState(first.data(), 32), 1u);
    EXPECT_EQ(entry->UpdateIndirectState(second.data(), 32), 1u);
    std::vector<uint8_t> both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(gfxtest::Gen4StateCacheHarness::PlacedBytes(*entry.entry), both);
}

TEST(CPublicStateCacheDataPlacement, TheGPUSeesTheRegionsAddressUnderDriverModelsOneAndThreeOnly)
{
    for (unsigned int model : {0u, 1u, 2u, 3u})
    {
        SCOPED_TRACE(model);
        gfxtest::Gen4StateCacheHarness h(7, model);
        ASSERT_NE(h.Cache(), nullptr);
        Placing entry(h, G4HDL::HWCAPS_VIEWPORT_STATE_ALIGNMENT);
        EXPECT_EQ(entry->GetIndirectStatePointer(), nullptr);
        ASSERT_EQ(entry->CreateIndirectState(nullptr, 32), 1u);
        const bool seen = model == 1 || model == 3;
        EXPECT_EQ(entry->GetIndirectStatePointer(),
                  seen ? entry->GetIndirectState()->GetGraphicsAddress() : nullptr);
        if (seen)
        {
            EXPECT_NE(entry->GetIndirectStatePointer(), nullptr);
        }
    }
}

TEST(CPublicStateCacheDataPlacement, ActivationMarksThePlacedRegionOnce)
{
    gfxtest::Gen4StateCacheHarness h;
    Placing entry(h, G4HDL::HWCAPS_VIEWPORT_STATE_ALIGNMENT);
    const auto* active = h.Heaps()->GetActiveStack(INDIRECT_STATE_TYPE_GENERAL);
    ASSERT_NE(active, nullptr);
    entry->SetIndirectStateActive();
    EXPECT_EQ(active->GetSize(), 0u);
    ASSERT_EQ(entry->CreateIndirectState(nullptr, 32), 1u);
    entry->SetIndirectStateActive();
    entry->SetIndirectStateActive();
    EXPECT_EQ(active->GetSize(), 1u);
    EXPECT_TRUE(entry->GetIndirectState()->IsOnDependencyList());
}
