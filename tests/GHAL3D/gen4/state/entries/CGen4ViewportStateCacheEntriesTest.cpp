// Tests of the single-viewport and viewport-array entries in the Gen4 cache manager's caches:
// a single viewport's record is its key, it is never placed and 0.0 and -0.0 make two entries;
// an array references the entries its handles name once per slot, copies their records side
// by side (zero for handle 0), places the array at the viewport alignment and places the same
// bytes again after a loss; its result words for missing handles and missing memory per class;
// its destruction returns every reference and frees the single viewports nothing else names;
// activation; and creation under allocation failure.
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/entries/CGen4SingleViewportStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4ViewportArrayStateCacheData.h"
#include "support/AllocFailure.h"
#include "support/Gen4StateCacheFixture.h"

using namespace GHAL3D;
using gfxtest::Gen4StateCacheHarness;

namespace
{
template <class T> std::vector<uint8_t> BytesOf(const T& value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(p, p + sizeof(T));
}

SGen4ClipperViewportStateCacheKey Clipper(float extent)
{
    return SGen4ClipperViewportStateCacheKey{-extent, extent, -extent, extent};
}
SGen4StripsFansViewportStateCacheKey StripsFans(float width, uint16_t scissor)
{
    return SGen4StripsFansViewportStateCacheKey{width * 0.5f, -width * 0.5f, 0.5f, width * 0.5f,
                                                width * 0.5f, 0.5f,          0,    0,
                                                scissor,      scissor};
}
SGen4ColorCalculatorViewportStateCacheKey Depth(float minimum, float maximum)
{
    return SGen4ColorCalculatorViewportStateCacheKey{minimum, maximum};
}

// An array key of count viewports naming the handles (the rest 0).
template <class Key> Key ArrayKey(uint32_t count, std::vector<uint32_t> handles)
{
    Key key{};
    key.Count = count;
    for (size_t i = 0; i < handles.size(); ++i)
    {
        key.Handle[i] = handles[i];
    }
    return key;
}

// Rows: 11/12 clipper, 13/14 strips and fans, 15/16 colour calculator.
template <unsigned int SingleRow, unsigned int ArrayRow> struct Kind
{
    static constexpr unsigned int kSingle = SingleRow;
    static constexpr unsigned int kArray = ArrayRow;
};
} // namespace

TEST(CGen4ViewportStateCacheEntries, ASingleViewportsRecordIsItsKeyAndIsNeverPlaced)
{
    Gen4StateCacheHarness h;
    ASSERT_NE(h.Cache(), nullptr);
    auto check = [&](auto row, const auto& key, unsigned int size)
    {
        constexpr unsigned int Row = decltype(row)::value;
        unsigned int handle = 0;
        ASSERT_EQ(h.Lookup<Row>(key, handle), 1u);
        ASSERT_NE(handle, 0u);
        const auto* entry = h.EntryOf<Row>(handle);
        EXPECT_EQ(entry->GetRefCount(), 1u);
        EXPECT_EQ(entry->GetDataSize(), size);
        const uint8_t* record = static_cast<const uint8_t*>(entry->GetData());
        EXPECT_EQ(std::vector<uint8_t>(record, record + size), BytesOf(key));
        EXPECT_FALSE(entry->IsIndirectState());
        EXPECT_EQ(entry->GetIndirectState(), nullptr);
        EXPECT_FALSE(entry->IsLost());
        EXPECT_EQ(h.EntryOf<Row>(handle)->Reallocate(), 1u);
        EXPECT_EQ(entry->GetIndirectState(), nullptr);
        EXPECT_EQ(h.EntryOf<Row>(handle)->DebugIndirectState(record), 1u);
        // The same record again is the same entry.
        unsigned int again = 0;
        EXPECT_EQ(h.Lookup<Row>(key, again), 1u);
        EXPECT_EQ(again, handle);
    };
    check(std::integral_constant<unsigned int, 11>(), Clipper(1.5f), 16);
    check(std::integral_constant<unsigned int, 13>(), StripsFans(640.0f, 479), 32);
    check(std::integral_constant<unsigned int, 15>(), Depth(0.25f, 0.75f), 8);
    EXPECT_EQ(h.Heaps()->GetLiveList(INDIRECT_STATE_TYPE_GENERAL)->GetCount(), 0u);

    // Keys compare as words: a signed zero or another NaN makes another entry.
    unsigned int positive = 0;
    unsigned int negative = 0;
    ASSERT_EQ(h.Lookup<15>(Depth(0.0f, 1.0f), positive), 1u);
    ASSERT_EQ(h.Lookup<15>(Depth(-0.0f, 1.0f), negative), 1u);
    EXPECT_NE(positive, negative);
    uint32_t nanBits[2] = {0x7FC00000u, 0x7FC00001u};
    SGen4ColorCalculatorViewportStateCacheKey nan1{};
    SGen4ColorCalculatorViewportStateCacheKey nan2{};
    std::memcpy(&nan1.MinimumDepth, &nanBits[0], 4);
    std::memcpy(&nan2.MinimumDepth, &nanBits[1], 4);
    unsigned int first = 0;
    unsigned int second = 0;
    ASSERT_EQ(h.Lookup<15>(nan1, first), 1u);
    ASSERT_EQ(h.Lookup<15>(nan2, second), 1u);
    EXPECT_NE(first, second);
    EXPECT_EQ(h.Cache()->ColorCalculatorViewportStateCache()->GetEntryCount(), 5u);
}

TEST(CGen4ViewportStateCacheEntries, AnArrayCopiesTheRecordsItsHandlesNameAndPlacesThem)
{
    Gen4StateCacheHarness h;
    unsigned int a = 0;
    unsigned int b = 0;
    ASSERT_EQ(h.Lookup<13>(StripsFans(100.0f, 99), a), 1u);
    ASSERT_EQ(h.Lookup<13>(StripsFans(200.0f, 199), b), 1u);
    // Viewport 0 alone.
    unsigned int one = 0;
    ASSERT_EQ(h.Lookup<14>(ArrayKey<SGen4StripsFansViewportArrayStateCacheKey>(1, {a}), one), 1u);
    const auto* single = h.EntryOf<14>(one);
    EXPECT_EQ(single->GetDataSize(), 32u);
    EXPECT_EQ(Gen4StateCacheHarness::PlacedBytes(*single), BytesOf(StripsFans(100.0f, 99)));
    EXPECT_EQ(Gen4StateCacheHarness::RegionOffset(*single) % 32, 0u);
    EXPECT_FALSE(single->IsLost());
    EXPECT_EQ(single->GetViewport(0), h.EntryOf<13>(a));
    EXPECT_NE(single->GetIndirectStatePointer(), nullptr);

    // Sixteen slots: b, a zero handle, a, then b again: each element its entry's record.
    auto key = ArrayKey<SGen4StripsFansViewportArrayStateCacheKey>(16, {b, 0, a});
    for (unsigned int i = 3; i < 16; ++i)
    {
        key.Handle[i] = b;
    }
    unsigned int many = 0;
    ASSERT_EQ(h.Lookup<14>(key, many), 1u);
    EXPECT_NE(many, one);
    const auto* array = h.EntryOf<14>(many);
    EXPECT_EQ(array->GetDataSize(), 16u * 32u);
    std::vector<uint8_t> expected;
    for (unsigned int i = 0; i < 16; ++i)
    {
        const std::vector<uint8_t> element = i == 1   ? std::vector<uint8_t>(32, 0)
                                             : i == 2 ? BytesOf(StripsFans(100.0f, 99))
                                                      : BytesOf(StripsFans(200.0f, 199));
        expected.insert(expected.end(), element.begin(), element.end());
    }
    EXPECT_EQ(Gen4StateCacheHarness::PlacedBytes(*array), expected);
    EXPECT_EQ(array->GetViewport(1), nullptr);
    // b: the cache and 14 slots; a: the cache and one slot of each array.
    EXPECT_EQ(h.EntryOf<13>(b)->GetRefCount(), 15u);
    EXPECT_EQ(h.EntryOf<13>(a)->GetRefCount(), 3u);

    // The same handles with another count are another array.
    unsigned int sixteenOfA = 0;
    auto allA = ArrayKey<SGen4StripsFansViewportArrayStateCacheKey>(16, {a});
    ASSERT_EQ(h.Lookup<14>(allA, sixteenOfA), 1u);
    EXPECT_NE(sixteenOfA, one);
}

TEST(CGen4ViewportStateCacheEntries,
     AfterALossTheArrayPlacesItsOwnCopyAgainWithoutReadingTheViewports)
{
    Gen4StateCacheHarness h;
    unsigned int v = 0;
    ASSERT_EQ(h.Lookup<11>(Clipper(2.0f), v), 1u);
    unsigned int handle = 0;
    ASSERT_EQ(h.Lookup<12>(ArrayKey<SGen4ClipperViewportArrayStateCacheKey>(16, {v, v}), handle),
              1u);
    auto* array = h.EntryOf<12>(handle);
    const std::vector<uint8_t> placed = Gen4StateCacheHarness::PlacedBytes(*array);
    ASSERT_EQ(placed.size(), 16u * 16u);
    // The viewport's record changes behind the array's back: the array keeps its copy.
    std::memset(const_cast<void*>(h.EntryOf<11>(v)->GetData()), 0x5A, 16);
    h.LoseGeneralStateHeap();
    EXPECT_TRUE(array->IsLost());
    unsigned int again = 0;
    EXPECT_EQ(h.Lookup<12>(ArrayKey<SGen4ClipperViewportArrayStateCacheKey>(16, {v, v}), again),
              1u);
    EXPECT_EQ(again, handle);
    EXPECT_FALSE(array->IsLost());
    EXPECT_EQ(Gen4StateCacheHarness::PlacedBytes(*array), placed);
    EXPECT_EQ(Gen4StateCacheHarness::RegionOffset(*array) % 32, 0u);
}

TEST(CGen4ViewportStateCacheEntries, ActivatingAnArrayActivatesItsRegion)
{
    Gen4StateCacheHarness h;
    unsigned int v = 0;
    ASSERT_EQ(h.Lookup<15>(Depth(0.0f, 1.0f), v), 1u);
    unsigned int handle = 0;
    ASSERT_EQ(
        h.Lookup<16>(ArrayKey<SGen4ColorCalculatorViewportArrayStateCacheKey>(1, {v}), handle), 1u);
    const auto* array = h.EntryOf<16>(handle);
    array->SetIndirectStateActive();
    EXPECT_TRUE(array->GetIndirectState()->IsOnDependencyList());
    EXPECT_EQ(h.Heaps()->GetActiveStack(INDIRECT_STATE_TYPE_GENERAL)->GetSize(), 1u);
}

TEST(CGen4ViewportStateCacheEntries, DestroyingAnArrayReturnsEveryReferenceAndFreesUnnamedViewports)
{
    Gen4StateCacheHarness h;
    unsigned int shared = 0;
    unsigned int own = 0;
    ASSERT_EQ(h.Lookup<11>(Clipper(1.0f), shared), 1u);
    ASSERT_EQ(h.Lookup<11>(Clipper(3.0f), own), 1u);
    auto sixteen = ArrayKey<SGen4ClipperViewportArrayStateCacheKey>(16, {});
    for (uint32_t& slot : sixteen.Handle)
    {
        slot = shared;
    }
    unsigned int allShared = 0;
    unsigned int ownOnly = 0;
    unsigned int mixed = 0;
    ASSERT_EQ(h.Lookup<12>(sixteen, allShared), 1u);
    ASSERT_EQ(h.Lookup<12>(ArrayKey<SGen4ClipperViewportArrayStateCacheKey>(1, {own}), ownOnly),
              1u);
    ASSERT_EQ(
        h.Lookup<12>(ArrayKey<SGen4ClipperViewportArrayStateCacheKey>(16, {shared, own}), mixed),
        1u);
    EXPECT_EQ(h.EntryOf<11>(shared)->GetRefCount(), 18u);
    EXPECT_EQ(h.EntryOf<11>(own)->GetRefCount(), 3u);
    auto* viewports = h.Cache()->ClipperViewportStateCache();
    auto* arrays = h.Cache()->ClipperViewportArrayStateCache();
    // Sixteen references go; another array still names the viewport.
    arrays->FreeData(allShared);
    EXPECT_EQ(viewports->GetData(shared)->GetRefCount(), 2u);
    // The last array naming it goes: only the cache held it, so it leaves the cache.
    arrays->FreeData(mixed);
    EXPECT_EQ(viewports->GetData(shared), nullptr);
    EXPECT_EQ(viewports->GetData(own)->GetRefCount(), 2u);
    arrays->FreeData(ownOnly);
    EXPECT_EQ(arrays->GetEntryCount(), 0u);
    EXPECT_EQ(viewports->GetEntryCount(), 0u);
    EXPECT_EQ(h.Heaps()->GetLiveList(INDIRECT_STATE_TYPE_GENERAL)->GetCount(), 0u);
}

TEST(CGen4ViewportStateCacheEntries, MissingHandlesAndMissingMemoryGiveEachClassesWord)
{
    const unsigned int missing = 100;
    // A handle naming no entry: 2; without memory for the entry 8, and without memory for the
    // record copy 10 (8 for the colour calculator). Nothing is listed, and the references the
    // failed array took are back: a viewport it named that only its cache holds then leaves
    // the cache, as at any array's end.
    const std::set<RETVAL> expected[3] = {{2, 8, 10}, {2, 8, 10}, {2, 8}};
    std::set<RETVAL> seen[3];
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            Gen4StateCacheHarness h;
            unsigned int clip = 0;
            unsigned int sf = 0;
            unsigned int cc = 0;
            ASSERT_EQ(h.Lookup<11>(Clipper(1.0f), clip), 1u);
            ASSERT_EQ(h.Lookup<13>(StripsFans(8.0f, 7), sf), 1u);
            ASSERT_EQ(h.Lookup<15>(Depth(0.0f, 1.0f), cc), 1u);
            unsigned int handles[3] = {7, 7, 7};
            p.Arm();
            seen[0].insert(h.Lookup<12>(
                ArrayKey<SGen4ClipperViewportArrayStateCacheKey>(2, {clip, missing}), handles[0]));
            seen[1].insert(h.Lookup<14>(
                ArrayKey<SGen4StripsFansViewportArrayStateCacheKey>(2, {sf, missing}), handles[1]));
            seen[2].insert(h.Lookup<16>(
                ArrayKey<SGen4ColorCalculatorViewportArrayStateCacheKey>(2, {cc, missing}),
                handles[2]));
            p.Disarm();
            for (unsigned int handle : handles)
            {
                EXPECT_EQ(handle, 0u);
            }
            EXPECT_EQ(h.Cache()->ClipperViewportArrayStateCache()->GetEntryCount(), 0u);
            EXPECT_EQ(h.Cache()->StripsFansViewportArrayStateCache()->GetEntryCount(), 0u);
            EXPECT_EQ(h.Cache()->ColorCalculatorViewportArrayStateCache()->GetEntryCount(), 0u);
            for (const CPublicStateCacheData* viewport :
                 {static_cast<const CPublicStateCacheData*>(h.EntryOf<11>(clip)),
                  static_cast<const CPublicStateCacheData*>(h.EntryOf<13>(sf)),
                  static_cast<const CPublicStateCacheData*>(h.EntryOf<15>(cc))})
            {
                EXPECT_TRUE(viewport == nullptr || viewport->GetRefCount() == 1u);
            }
        });
    for (unsigned int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(seen[k], expected[k]) << k;
    }
    Gen4StateCacheHarness h;
    unsigned int clip = 0;
    ASSERT_EQ(h.Lookup<11>(Clipper(1.0f), clip), 1u);

    // Straight through Create: the word with all its bits and no entry.
    CGen4ClipperViewportArrayStateCacheData* entry =
        reinterpret_cast<CGen4ClipperViewportArrayStateCacheData*>(1);
    EXPECT_EQ(CGen4ClipperViewportArrayStateCacheData::Create(
                  h.Cache(), ArrayKey<SGen4ClipperViewportArrayStateCacheKey>(1, {missing}), entry),
              2u);
    EXPECT_EQ(entry, nullptr);
    // A count beyond the key's sixteen handles is refused before anything is named.
    EXPECT_EQ(CGen4ClipperViewportArrayStateCacheData::Create(
                  h.Cache(), ArrayKey<SGen4ClipperViewportArrayStateCacheKey>(17, {clip}), entry),
              2u);
    EXPECT_EQ(h.EntryOf<11>(clip)->GetRefCount(), 1u);
}

TEST(CGen4ViewportStateCacheEntries, UnderAllocationFailureALookupGivesEightAndLeavesNothingBehind)
{
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            Gen4StateCacheHarness h;
            unsigned int v = 0;
            ASSERT_EQ(h.Lookup<13>(StripsFans(4.0f, 3), v), 1u);
            unsigned int single = 0;
            unsigned int array = 0;
            p.Arm();
            const RETVAL r1 = h.Lookup<13>(StripsFans(6.0f, 5), single);
            const RETVAL r2 = h.Lookup<14>(
                ArrayKey<SGen4StripsFansViewportArrayStateCacheKey>(16, {v, v}), array);
            const bool failed = p.Disarm();
            for (RETVAL r : {r1, r2})
            {
                EXPECT_TRUE(r == 1u || (failed && r == 8u)) << r;
            }
            EXPECT_EQ(single != 0, r1 == 1u);
            if (array != 0 && r2 != 1u)
            {
                // Made but not placed: listed, lost, and placed by the next lookup.
                EXPECT_TRUE(h.EntryOf<14>(array)->IsLost());
                unsigned int again = 0;
                EXPECT_EQ(
                    h.Lookup<14>(ArrayKey<SGen4StripsFansViewportArrayStateCacheKey>(16, {v, v}),
                                 again),
                    1u);
                EXPECT_EQ(again, array);
                EXPECT_FALSE(h.EntryOf<14>(array)->IsLost());
            }
            if (array != 0)
            {
                EXPECT_EQ(h.EntryOf<13>(v)->GetRefCount(), 3u);
                h.Cache()->StripsFansViewportArrayStateCache()->FreeData(array);
            }
            // The viewport ends with the last array that named it, unless nothing did.
            EXPECT_TRUE(h.EntryOf<13>(v) == nullptr || h.EntryOf<13>(v)->GetRefCount() == 1u);
            EXPECT_EQ(h.Cache()->StripsFansViewportArrayStateCache()->GetEntryCount(), 0u);
            EXPECT_EQ(h.Heaps()->GetLiveList(INDIRECT_STATE_TYPE_GENERAL)->GetCount(), 0u);
        });
}
