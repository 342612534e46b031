// Tests of the viewport getters of the Gen4 cache manager: the viewport count of an array (a
// bound geometry shader, the vertex-header element for the colour calculator and strips and
// fans only), shared elements and arrays for equal viewports, a scissor-only change, a full
// element cache that ends an array lookup (leaving the previous handle and working key as they
// were), revalidation with a clear bit, a lost array placed again, allocation failure.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocFailure.h"
#include "support/Gen4RecordLookupFixture.h"
#include "support/Gen4StateCacheFixture.h"

using namespace GHAL3D;
using gfxtest::RecordLookupHarness;
using gfxtest::RecordLookupProbe;

namespace
{
// A set bit makes the matching getter rebuild its array from the hardware words; with the bit
// clear the getter only revalidates the handle it is given.
constexpr unsigned int CC = RecordLookupProbe::kColorCalculatorViewportBit;
constexpr unsigned int SF = RecordLookupProbe::kStripsFansViewportBit;
constexpr unsigned int CLIP = RecordLookupProbe::kClipperViewportBit;

// Copies the raw object bytes, so a comparison with placed data is bit-exact and not a float
// comparison.
template <class T> std::vector<uint8_t> BytesOf(const T& value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(p, p + sizeof(T));
}

// googletest builds a new fixture for each test, so every test here starts with its own harness
// and cache counts of zero.
class ViewportLookup : public ::testing::Test
{
protected:
    // Writes only the viewport words and sets no dirty bit; a test must also have the kind's bit
    // set before a getter takes notice. The slot must be below 16.
    void DepthRange(unsigned int slot, float minimum, float maximum) const
    {
        const float words[2] = {minimum, maximum};
        // memcpy keeps the exact float bits, which matters for the test that tells 0.0 from -0.0.
        std::memcpy(h.Ctx().Hardware.ColorCalculatorViewport[slot].DW, words, sizeof(words));
    }
    void Scissor(unsigned int slot, uint32_t minimum, uint32_t maximum) const
    {
        // Only words 6 and 7 change, so two strips-and-fans records can differ in the scissor
        // alone.
        h.Ctx().Hardware.StripsFansViewport[slot].DW[6] = minimum;
        h.Ctx().Hardware.StripsFansViewport[slot].DW[7] = maximum;
    }
    // Every slot of every kind different from the others.
    void DistinctSlots() const
    {
        for (unsigned int i = 0; i < 16; ++i)
        {
            // The maximum runs from 0.5 in slot 0 to about 0.65 in slot 15, so no two depth ranges
            // match.
            DepthRange(i, 0.0f, 0.5f + 0.01f * float(i));
            Scissor(i, 0, i + 1);
            // Adding one keeps slot 0 nonzero as well: slot 0 gets 1 and slot 15 gets 16.
            h.Ctx().Hardware.ClipperViewport[i].DW[1] = i + 1;
        }
    }
    RecordLookupProbe& P() const { return h.Probe(); }
    // The three array getters: their words, the handles in out.
    void AllArrays(unsigned int (&out)[3], RETVAL (&results)[3]) const
    {
        // The index order (0 colour calculator, 1 strips and fans, 2 clipper) is the one
        // Count(kind) uses. The handles go in as well as out, since a getter may leave the
        // caller's value alone.
        results[0] = P().GetColorCalculatorViewportArrayState(out[0]);
        results[1] = P().GetStripsFansViewportArrayState(out[1]);
        results[2] = P().GetClipperViewportArrayState(out[2]);
    }
    // Reads the count from the working key of the array caches 16, 14 and 12. Their element caches
    // are numbered one lower: 15, 13 and 11.
    unsigned int Count(unsigned int kind) const
    {
        return kind == 0 ? P().Working<16>().Count
                         : (kind == 1 ? P().Working<14>().Count : P().Working<12>().Count);
    }

    RecordLookupHarness h;
};

TEST_F(ViewportLookup, OneViewportWithoutGeometryShaderOrVertexHeader)
{
    DistinctSlots();
    h.Dirty({CC, SF, CLIP});
    // Starting from zero lets the later nonzero checks prove that each getter wrote a handle.
    unsigned int handles[3] = {};
    RETVAL results[3] = {};
    AllArrays(handles, results);
    for (unsigned int kind = 0; kind < 3; ++kind)
    {
        EXPECT_EQ(results[kind], 1u) << kind;
        EXPECT_NE(handles[kind], 0u) << kind;
        EXPECT_EQ(Count(kind), 1u) << kind;
    }
    const SGen4ViewportArrayStateCacheKeyData cc = P().Working<16>();
    EXPECT_NE(uint32_t(cc.Handle[0]), 0u);
    // Slots past the count must be zero in the key; a leftover handle there would make equal
    // arrays look different.
    for (unsigned int i = 1; i < 16; ++i)
    {
        const uint32_t sf = P().Working<14>().Handle[i];
        const uint32_t clip = P().Working<12>().Handle[i];
        EXPECT_EQ(uint32_t(cc.Handle[i]), 0u) << i;
        EXPECT_EQ(sf, 0u) << i;
        EXPECT_EQ(clip, 0u) << i;
    }
    // The array record is one element record long: slot 0's words.
    const auto* array = h.EntryOf<16>(handles[0]);
    EXPECT_EQ(gfxtest::Gen4StateCacheHarness::PlacedBytes(*array),
              BytesOf(h.Ctx().Hardware.ColorCalculatorViewport[0]));
    // With one viewport the array size is the size of one element record: 32 bytes for strips and
    // fans, 16 for the clipper.
    EXPECT_EQ(h.EntryOf<14>(handles[1])->GetDataSize(), 32u);
    EXPECT_EQ(h.EntryOf<12>(handles[2])->GetDataSize(), 16u);
}

TEST_F(ViewportLookup, TheCountFollowsTheGeometryShaderAndForTwoKindsTheVertexHeader)
{
    DistinctSlots();
    struct Case
    {
        // Both 0 and 0xFFFFFFFF count as no geometry shader; 7 stands for a bound one and gives 16
        // viewports for all three kinds.
        uint32_t geometryShader;
        uint8_t vertexHeader;
        unsigned int cc, sf, clip;
    } const cases[] = {
        {0, 0, 1, 1, 1},   {0xFFFFFFFFu, 0, 1, 1, 1},   {7, 0, 16, 16, 16},
        {0, 1, 16, 16, 1}, {0xFFFFFFFFu, 1, 16, 16, 1}, {7, 1, 16, 16, 16},
    };
    for (const Case& c : cases)
    {
        // The cast to int prints the header byte as a number; a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(testing::Message()
                     << "geometry " << c.geometryShader << " header " << int(c.vertexHeader));
        h.Ctx().Public.shaders[SHADER_TYPE_GEOMETRY] = c.geometryShader;
        h.Ctx().Public.vertexElementResultBytes[3] = c.vertexHeader;
        // The harness is shared by all cases, so arrays from earlier rounds are still cached and a
        // later case may find one instead of making it.
        h.Dirty({CC, SF, CLIP});
        unsigned int handles[3] = {};
        RETVAL results[3] = {};
        AllArrays(handles, results);
        const unsigned int expected[3] = {c.cc, c.sf, c.clip};
        for (unsigned int kind = 0; kind < 3; ++kind)
        {
            EXPECT_EQ(results[kind], 1u) << kind;
            EXPECT_EQ(Count(kind), expected[kind]) << kind;
        }
        // Distinct slots give distinct element handles in every counted slot.
        const uint32_t last = P().Working<14>().Handle[c.sf - 1];
        EXPECT_NE(last, 0u);
        // The size scales with the count: 32 bytes for one viewport, 32 * 16 = 512 for sixteen.
        EXPECT_EQ(h.EntryOf<14>(handles[1])->GetDataSize(), 32u * c.sf);
    }
}

TEST_F(ViewportLookup, EqualViewportsShareOneElementAndSixteenOfThemOneArray)
{
    for (unsigned int i = 0; i < 16; ++i)
    {
        DepthRange(i, 0.25f, 0.75f);
    }
    h.Ctx().Public.shaders[SHADER_TYPE_GEOMETRY] = 3;
    h.Dirty({CC});
    unsigned int handle = 0;
    ASSERT_EQ(P().GetColorCalculatorViewportArrayState(handle), 1u);
    const SGen4ViewportArrayStateCacheKeyData key = P().Working<16>();
    EXPECT_EQ(uint32_t(key.Count), 16u);
    for (unsigned int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(uint32_t(key.Handle[i]), uint32_t(key.Handle[0])) << i;
    }
    // Sixteen slot lookups made one element, because the first inserts it and the other fifteen
    // find it.
    EXPECT_EQ(h.Count<15>(), 1u);
    EXPECT_EQ(h.Count<16>(), 1u);
    // The same state again finds the same array.
    unsigned int again = 0;
    // The bit set above is still in force, so this call does a full lookup; that is how a handle
    // starting at zero receives the cached one.
    ASSERT_EQ(P().GetColorCalculatorViewportArrayState(again), 1u);
    EXPECT_EQ(again, handle);
    EXPECT_EQ(h.Count<16>(), 1u);
    // 0.0 and -0.0 are different records.
    DepthRange(0, -0.0f, 0.75f);
    // The two zeros compare equal as floats, so separate handles below show that element keys are
    // compared by their bits.
    DepthRange(1, 0.0f, 0.75f);
    unsigned int signs = 0;
    ASSERT_EQ(P().GetColorCalculatorViewportArrayState(signs), 1u);
    const SGen4ViewportArrayStateCacheKeyData signed_ = P().Working<16>();
    EXPECT_NE(uint32_t(signed_.Handle[0]), uint32_t(signed_.Handle[1]));
    EXPECT_NE(signs, handle);
}

TEST_F(ViewportLookup, AScissorOnlyChangeMakesANewStripsFansElementAndArrayOnly)
{
    DistinctSlots();
    h.Dirty({CC, SF, CLIP});
    unsigned int before[3] = {};
    RETVAL results[3] = {};
    AllArrays(before, results);
    // Element counts are taken before the change so that the growth of each cache can be checked
    // separately.
    const unsigned int elements[3] = {h.Count<15>(), h.Count<13>(), h.Count<11>()};
    Scissor(0, 0x00020002u, 0x00400040u);
    // The handles start as the previous ones. All three bits are still set, so each kind is looked
    // up again, and unchanged words must lead back to the same entry.
    unsigned int after[3] = {before[0], before[1], before[2]};
    AllArrays(after, results);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(h.Count<15>(), elements[0]);
    EXPECT_EQ(h.Count<13>(), elements[1] + 1);
    EXPECT_EQ(h.Count<11>(), elements[2]);
    // The array made before the scissor change stays cached beside the new one.
    EXPECT_EQ(h.Count<14>(), 2u);
    EXPECT_EQ(h.Count<16>(), 1u);
    EXPECT_EQ(h.Count<12>(), 1u);
}

TEST_F(ViewportLookup, AFullElementCacheEndsTheArrayAtTheNewSlotAndKeepsThePreviousArray)
{
    // Slots 0 to 2 and 4 hold ranges already cached; slot 3's is new; 128 elements cached.
    h.Ctx().Public.shaders[SHADER_TYPE_GEOMETRY] = 3;
    // Sixteen equal ranges use just one element, which leaves 127 places for the loop below to
    // fill.
    for (unsigned int i = 0; i < 16; ++i)
    {
        DepthRange(i, 0.0f, 0.5f);
    }
    h.Dirty({CC});
    unsigned int previous = 0;
    ASSERT_EQ(P().GetColorCalculatorViewportArrayState(previous), 1u);
    const SGen4ViewportArrayStateCacheKeyData previousKey = P().Working<16>();
    // Runs until the cache holds 128 elements. The maxima reach only 0.127, so none repeats the
    // 0.5 already cached. The single-viewport getter is used, so no further arrays are made.
    for (unsigned int n = 1; h.Count<15>() < 128; ++n)
    {
        DepthRange(0, 0.0f, 0.001f * float(n));
        unsigned int element = 0;
        ASSERT_EQ(P().GetColorCalculatorViewportState(0, element), 1u);
    }
    // Repeats the products of the filling loop, so the bits match the cached keys; a maximum that
    // differed in its last bit would miss.
    DepthRange(0, 0.0f, 0.001f * 1.0f);
    DepthRange(1, 0.0f, 0.001f * 2.0f);
    DepthRange(2, 0.0f, 0.001f * 3.0f);
    DepthRange(3, 0.0f, 0.9f); // new
    DepthRange(4, 0.0f, 0.001f * 4.0f);
    const SGen4ColorCalculatorViewportStateCacheKey slot2 = {0.0f, 0.001f * 3.0f};
    unsigned int handle = previous;
    // Slots 0 to 2 are found, slot 3 misses, and the full element cache refuses the insertion. The
    // array getter passes that result on.
    EXPECT_EQ(P().GetColorCalculatorViewportArrayState(handle), 0x20004u);
    // Slot 4 was not looked up: the element working key is still slot 2's.
    EXPECT_TRUE(P().Working<15>() == slot2);
    // The previous array and the key naming its elements stay.
    EXPECT_EQ(handle, previous);
    // Compares the count and all sixteen handles at once, so handles already found for slots 0 to
    // 2 must not have leaked into the working key.
    EXPECT_EQ(std::memcmp(&P().Working<16>(), &previousKey, sizeof(previousKey)), 0);
    EXPECT_EQ(h.Count<16>(), 1u);
}

TEST_F(ViewportLookup, AClearBitOnlyRevalidatesAndALostArrayIsPlacedAgain)
{
    DistinctSlots();
    h.Ctx().Public.shaders[SHADER_TYPE_GEOMETRY] = 3;
    unsigned int none = 0;
    h.Dirty({});
    // A clear bit and a zero handle leave nothing to revalidate: the call succeeds, and no element
    // or array is made.
    EXPECT_EQ(P().GetStripsFansViewportArrayState(none), 1u);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(h.Count<13>() + h.Count<14>(), 0u);

    h.Dirty({SF});
    unsigned int handle = 0;
    ASSERT_EQ(P().GetStripsFansViewportArrayState(handle), 1u);
    const auto* array = h.EntryOf<14>(handle);
    std::vector<uint8_t> expected;
    for (unsigned int i = 0; i < 16; ++i)
    {
        const std::vector<uint8_t> element = BytesOf(h.Ctx().Hardware.StripsFansViewport[i]);
        // Element records follow each other in slot order without gaps, 16 * 32 = 512 bytes in
        // all.
        expected.insert(expected.end(), element.begin(), element.end());
    }
    EXPECT_EQ(gfxtest::Gen4StateCacheHarness::PlacedBytes(*array), expected);

    // A changed viewport with the bit clear is not looked at.
    Scissor(5, 0, 999);
    h.Dirty({});
    const unsigned int kept = handle;
    EXPECT_EQ(P().GetStripsFansViewportArrayState(handle), 1u);
    EXPECT_EQ(handle, kept);
    EXPECT_EQ(h.Count<14>(), 1u);

    // Lost: placed again by revalidation, with the element records copied anew.
    h.LoseGeneralStateHeap();
    // The entry pointer is kept across the loss, so the checks below show that the same entry is
    // placed again, not replaced by a new one.
    ASSERT_TRUE(array->IsLost());
    EXPECT_EQ(P().GetStripsFansViewportArrayState(handle), 1u);
    EXPECT_EQ(handle, kept);
    EXPECT_FALSE(array->IsLost());
    // Slot 5 of the context now holds 999, yet the old bytes are expected: the copy comes from the
    // cached element records, not from the hardware words.
    EXPECT_EQ(gfxtest::Gen4StateCacheHarness::PlacedBytes(*array), expected);

    // Lost again: placed again by a rebuild that finds the same key.
    Scissor(5, 0, 6);
    // Slot 5 is back at its first maximum, 5 + 1 = 6, so the rebuild arrives at the same sixteen
    // element handles and the same array key.
    h.LoseGeneralStateHeap();
    h.Dirty({SF});
    EXPECT_EQ(P().GetStripsFansViewportArrayState(handle), 1u);
    EXPECT_EQ(handle, kept);
    EXPECT_FALSE(array->IsLost());
    EXPECT_EQ(gfxtest::Gen4StateCacheHarness::PlacedBytes(*array), expected);
}

TEST(ViewportLookupAllocation, EveryFailureKeepsTheCachesConsistentAndLeaksNothing)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            // The body runs once per failure point, so it builds its own harness; state left by an
            // earlier run would change which allocations happen.
            RecordLookupHarness h;
            h.Ctx().Public.shaders[SHADER_TYPE_GEOMETRY] = 3;
            for (unsigned int i = 0; i < 16; ++i)
            {
                // Different words in every slot force sixteen element insertions, each with
                // allocations that can fail.
                h.Ctx().Hardware.ClipperViewport[i].DW[0] = i;
            }
            h.Dirty({CLIP});
            unsigned int handle = 0;
            // Armed only after the setup, so that failures hit the getter and not the harness.
            point.Arm();
            const RETVAL result = h.Probe().GetClipperViewportArrayState(handle);
            // Disarm tells whether the failure took place; if not, the getter ran to its end and
            // must have succeeded.
            if (point.Disarm())
            {
                EXPECT_FALSE(Succeeded(result));
                // A failure at any step, even after some elements were cached, must leave the
                // caller's handle at zero.
                EXPECT_EQ(handle, 0u);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_NE(handle, 0u);
                EXPECT_EQ(h.Count<11>(), 16u);
            }
        });
}
} // namespace
