// Tests of the sampler, sampler-array and default-colour getters of the Gen4 cache manager:
// an array key covering only the declared slots (a zero record between declared ones), no
// entry for a stage without shader or samplers or an empty binding, one sampler entry for one
// object in two stages, the monochrome size entering the key only for a monochrome sampler,
// stage values that never build, a full sampler cache ending an array after slot 0, default
// colours shared by equal colours and told apart bit for bit (signed zeros, NaNs), the records
// of NaN, infinite and out-of-range colours, revalidation after a heap loss, allocation
// failure.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CSamplerState.h"
#include "GHAL3D/gen4/state/entries/SGen4DefaultColorRecord.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "support/AllocFailure.h"
#include "support/Gen4RecordLookupFixture.h"
#include "support/Gen4StateCacheFixture.h"

using namespace GHAL3D;
using gfxtest::RecordLookupHarness;
using gfxtest::RecordLookupProbe;

namespace
{
// Drives the three lookups that feed one another: a sampler array key holds sampler handles, and a
// sampler key holds a default-colour handle. Cache row 8 holds the samplers, row 9 the arrays and
// row 10 the colours. Each test creates shaders and sampler objects, writes bindings into the
// context, sets the dirty bits of the stages concerned and then calls a getter. It judges the
// result by the handle, the entry counts, the placed bytes and the working keys, which hold what
// the latest lookup left there.
constexpr SHADER_TYPE kVertex = static_cast<SHADER_TYPE>(0);
constexpr SHADER_TYPE kPixel = static_cast<SHADER_TYPE>(4);
constexpr unsigned int VSB = RecordLookupProbe::kVertexShaderSamplerBit;
constexpr unsigned int GSB = RecordLookupProbe::kGeometryShaderSamplerBit;
constexpr unsigned int PSB = RecordLookupProbe::kPixelShaderSamplerBit;

// Copies the bit pattern instead of converting the number, so a NaN keeps its payload: 0x7FC00000
// and 0x7FC00001 give two NaNs that differ in one bit.
float Bits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// GoogleTest constructs the fixture anew for each test, so entry counts and handles do not carry
// over from one test to the next.
class SamplerLookup : public ::testing::Test
{
protected:
    CGen4PrivateStateProcessor& SP() const { return *h.StateProcessor(); }
    RecordLookupProbe& P() const { return h.Probe(); }

    // A registered shader of the class declaring the sampler slots, bound in its stage.
    template <class Shader, class Register, class Set>
    unsigned int BindShader(std::initializer_list<unsigned int> samplers, Register create,
                            Set set) const
    {
        Shader* shader = nullptr;
        EXPECT_EQ(Shader::Create(SHADER_VERSION_1, shader), 1u);
        for (unsigned int slot : samplers)
        {
            // Slots are declared before registration, because the local shader object is released
            // straight afterwards and only the handle is used from then on.
            shader->DeclareSampler(slot);
        }
        const unsigned int handle = (SP().*create)(shader);
        Shader::Delete(shader);
        EXPECT_TRUE((SP().*set)(handle));
        return handle;
    }
    unsigned int BindPixelShader(std::initializer_list<unsigned int> samplers) const
    {
        return BindShader<CPixelShader>(samplers, &CGen4PrivateStateProcessor::CreatePixelShader,
                                        &CGen4PrivateStateProcessor::SetPixelShader);
    }
    unsigned int BindVertexShader(std::initializer_list<unsigned int> samplers) const
    {
        return BindShader<CVertexShader>(samplers, &CGen4PrivateStateProcessor::CreateVertexShader,
                                         &CGen4PrivateStateProcessor::SetVertexShader);
    }
    // A registered sampler state with the border colour and map filters.
    unsigned int MakeSampler(SColor border = {0, 0, 0, 0}, unsigned int minFilter = 1,
                             unsigned int magFilter = 1) const
    {
        // Each call registers an object of its own, even for equal arguments. Tests rely on this
        // to tell sharing by colour from sharing by object.
        CSamplerState* sampler = nullptr;
        EXPECT_EQ(CSamplerState::Create(static_cast<SAMPLER_STATE_TYPE>(0), sampler), 1u);
        sampler->SetBorderColor(border);
        sampler->SetMinFilterType(static_cast<SAMPLER_MAPFILTER_TYPE>(minFilter));
        sampler->SetMagFilterType(static_cast<SAMPLER_MAPFILTER_TYPE>(magFilter));
        const unsigned int handle = SP().CreateSamplerState(sampler);
        DeleteObject(sampler);
        // Handle 0 counts as an empty binding in the lookups, so a sampler that came back as 0
        // would make later expectations meaningless.
        EXPECT_NE(handle, 0u);
        return handle;
    }
    void Bind(unsigned int sampler, SHADER_TYPE stage, unsigned int slot) const
    {
        // A plain store into the context, which sets no dirty bit by itself; the tests set the
        // bits through h.Dirty.
        h.Ctx().Public.samplerStates[stage][slot] = sampler;
    }
    // Returned by value, so a test can keep the key as a snapshot while later lookups overwrite
    // the working key.
    SGen4SamplerArrayStateCacheKey ArrayKey() const { return P().Working<9>(); }
    SGen4SamplerStateCacheKey SamplerKey() const { return P().Working<8>(); }

    RecordLookupHarness h;
};

TEST_F(SamplerLookup, TheArrayCoversTheDeclaredSlotsWithZeroRecordsBetween)
{
    // The count follows the highest declared slot: slots 0 and 2 give 2 + 1 = 3 records, with slot
    // 1 as a gap.
    BindPixelShader({0, 2});
    Bind(MakeSampler(), kPixel, 0);
    Bind(MakeSampler({1, 0, 0, 1}), kPixel, 2);
    Bind(MakeSampler({0, 1, 0, 1}), kPixel, 5); // not declared: not in the key
    h.Dirty({PSB});
    unsigned int handle = 0;
    ASSERT_EQ(h.Settled([&] { return P().GetSamplerArrayState(kPixel, handle); }), 1u);
    ASSERT_NE(handle, 0u);
    const SGen4SamplerArrayStateCacheKey key = ArrayKey();
    EXPECT_EQ(key.Count, 3u);
    EXPECT_NE(key.Handle[0], 0u);
    EXPECT_EQ(key.Handle[1], 0u);
    EXPECT_NE(key.Handle[2], 0u);
    // The range includes slot 5, which has a sampler bound but is not declared by the shader.
    for (unsigned int i = 3; i < 16; ++i)
    {
        EXPECT_EQ(key.Handle[i], 0u) << i;
    }
    // Three sampler objects are bound but only two have entries: the one in slot 5 was never
    // looked up.
    EXPECT_EQ(h.Count<8>(), 2u);
    const auto* array = h.EntryOf<9>(handle);
    const std::vector<uint8_t> placed = gfxtest::Gen4StateCacheHarness::PlacedBytes(*array);
    // Three records of 16 bytes each; the undeclared slot 1 takes its full place, so slot 2 starts
    // at byte 32.
    ASSERT_EQ(placed.size(), 48u);
    EXPECT_EQ(std::vector<uint8_t>(placed.begin() + 16, placed.begin() + 32),
              std::vector<uint8_t>(16, 0));
    // The array holds the bytes of the sampler's record, not a reference to its entry, so it must
    // be rebuilt whenever a sampler record changes.
    const uint8_t* first = static_cast<const uint8_t*>(h.EntryOf<8>(key.Handle[0])->GetData());
    EXPECT_EQ(std::vector<uint8_t>(placed.begin(), placed.begin() + 16),
              std::vector<uint8_t>(first, first + 16));
}

TEST_F(SamplerLookup, NoShaderNoDeclaredSamplerOrAnEmptyBindingNeedNoEntry)
{
    Bind(MakeSampler(), kPixel, 0);
    h.Dirty({PSB, VSB, GSB});
    // Starts nonzero, so that the 0 expected below proves that the getter wrote the handle and did
    // not just leave it alone.
    unsigned int handle = 7;
    EXPECT_EQ(P().GetSamplerArrayState(kPixel, handle), 1u); // no pixel shader
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(ArrayKey().Count, 0u);
    BindPixelShader({});
    handle = 7;
    EXPECT_EQ(P().GetSamplerArrayState(kPixel, handle), 1u); // nothing declared
    EXPECT_EQ(handle, 0u);
    // Covers both calls above: neither may leave a sampler, array or colour entry behind, although
    // a valid sampler is bound in slot 0.
    EXPECT_EQ(h.Count<8>() + h.Count<9>() + h.Count<10>(), 0u);

    // A declared slot with an empty binding counts in the array but has no sampler entry.
    BindPixelShader({0, 1});
    // Both 0 and 0xFFFFFFFF have to be taken as "nothing bound".
    for (uint32_t empty : {0u, 0xFFFFFFFFu})
    {
        Bind(empty, kPixel, 0);
        Bind(MakeSampler(), kPixel, 1);
        unsigned int sampler = 9;
        EXPECT_EQ(P().GetSamplerState(kPixel, 0, sampler), 1u);
        EXPECT_EQ(sampler, 0u);
        ASSERT_EQ(h.Settled([&] { return P().GetSamplerArrayState(kPixel, handle); }), 1u);
        const SGen4SamplerArrayStateCacheKey key = ArrayKey();
        // The empty slot 0 still takes its place, so the sampler of slot 1 stays at index 1 and
        // does not move down.
        EXPECT_EQ(key.Count, 2u);
        EXPECT_EQ(key.Handle[0], 0u);
        EXPECT_NE(key.Handle[1], 0u);
    }
}

// The two bindings differ in stage and in slot number (0 and 5), so equal handles show that
// neither is part of the sampler key.
TEST_F(SamplerLookup, OneObjectInTwoStagesIsOneSamplerEntry)
{
    BindVertexShader({0});
    BindPixelShader({5});
    const unsigned int sampler = MakeSampler({0.5f, 0.5f, 0.5f, 1.0f});
    Bind(sampler, kVertex, 0);
    Bind(sampler, kPixel, 5);
    h.Dirty({VSB, PSB});
    unsigned int vertex = 0;
    unsigned int pixel = 0;
    ASSERT_EQ(h.Settled([&] { return P().GetSamplerState(kVertex, 0, vertex); }), 1u);
    ASSERT_EQ(h.Settled([&] { return P().GetSamplerState(kPixel, 5, pixel); }), 1u);
    EXPECT_NE(vertex, 0u);
    EXPECT_EQ(vertex, pixel);
    EXPECT_EQ(h.Count<8>(), 1u);
    EXPECT_EQ(h.Count<10>(), 1u);
    EXPECT_EQ(uint32_t(SamplerKey().SamplerStateHandle), sampler);
}

TEST_F(SamplerLookup, TheMonochromeSizeEntersTheKeyOnlyWhenBothFiltersAreMonochrome)
{
    BindPixelShader({0});
    // Filter type 5 is the monochrome one. The first object uses it for both filters, the second
    // only for minification.
    const unsigned int monochrome = MakeSampler({0, 0, 0, 0}, 5, 5);
    const unsigned int half = MakeSampler({0, 0, 0, 0}, 5, 1);
    h.Dirty({PSB});
    // Between calls with the same object only the filter size changes, so a different handle can
    // come only from the size having entered the key.
    auto lookup = [&](unsigned int sampler, unsigned int width, unsigned int height)
    {
        Bind(sampler, kPixel, 0);
        h.Ctx().Gen4.MonochromeFilterWidth = width;
        h.Ctx().Gen4.MonochromeFilterHeight = height;
        unsigned int handle = 0;
        EXPECT_EQ(h.Settled([&] { return P().GetSamplerState(kPixel, 0, handle); }), 1u);
        return handle;
    };
    const unsigned int a = lookup(monochrome, 2, 3);
    EXPECT_EQ(uint32_t(SamplerKey().MonochromeFilterWidth), 2u);
    EXPECT_EQ(uint32_t(SamplerKey().MonochromeFilterHeight), 3u);
    EXPECT_NE(lookup(monochrome, 4, 3), a);
    // Going back to 2 by 3 must find the first entry again, which also shows that the 4 by 3
    // lookup did not replace it.
    EXPECT_EQ(lookup(monochrome, 2, 3), a);
    const unsigned int b = lookup(half, 2, 3);
    EXPECT_EQ(uint32_t(SamplerKey().MonochromeFilterWidth), 0u);
    EXPECT_EQ(uint32_t(SamplerKey().MonochromeFilterHeight), 0u);
    // With only one monochrome filter the size is kept as 0 by 0, so 2 by 3 and 6 by 7 lead to the
    // same entry.
    EXPECT_EQ(lookup(half, 6, 7), b);
    EXPECT_EQ(SamplerKey().Flag, 0u);
}

TEST_F(SamplerLookup, AStageWithoutSamplersNeverBuilds)
{
    BindPixelShader({0});
    Bind(MakeSampler(), kPixel, 0);
    // Stage 1 gets a real sampler, so its zero handle cannot be put down to an empty binding.
    Bind(MakeSampler(), static_cast<SHADER_TYPE>(1), 0);
    // With every bit set, a zero handle cannot come from the lookup being skipped as up to date.
    h.Ctx().Gen4.BindPipelineDirtyFlags = ~uint64_t(0);
    for (unsigned int stage : {1u, 2u, 5u, 6u})
    {
        unsigned int array = 0;
        unsigned int sampler = 0;
        EXPECT_EQ(P().GetSamplerArrayState(static_cast<SHADER_TYPE>(stage), array), 1u);
        EXPECT_EQ(P().GetSamplerState(static_cast<SHADER_TYPE>(stage), 0, sampler), 1u);
        EXPECT_EQ(array + sampler, 0u);
    }
    // The pixel stage has both a shader and a sampler, so a stage value wrongly treated as the
    // pixel stage would show up here as an entry.
    EXPECT_EQ(h.Count<8>() + h.Count<9>() + h.Count<10>(), 0u);
}

TEST_F(SamplerLookup, AFullSamplerCacheEndsTheArrayAfterSlotZero)
{
    BindPixelShader({0, 1, 2});
    // The size enters the key only for a monochrome sampler, so this one object can fill the whole
    // cache by changing the width alone.
    const unsigned int monochrome = MakeSampler({0, 0, 0, 0}, 5, 5);
    const unsigned int second = MakeSampler({0, 0, 1, 0});
    const unsigned int third = MakeSampler({0, 1, 1, 0});
    Bind(monochrome, kPixel, 0);
    h.Dirty({PSB});
    // 4096 keys that differ in the monochrome size.
    for (unsigned int n = 0; h.Count<8>() < 4096; ++n)
    {
        h.Ctx().Gen4.MonochromeFilterWidth = n;
        unsigned int handle = 0;
        ASSERT_EQ(h.Settled([&] { return P().GetSamplerState(kPixel, 0, handle); }), 1u) << n;
    }
    // Width 1 was cached during the fill, so slot 0 is a hit and needs no free entry; the first
    // new key is that of slot 1.
    h.Ctx().Gen4.MonochromeFilterWidth = 1;
    Bind(second, kPixel, 1);
    Bind(third, kPixel, 2);
    unsigned int handle = 5;
    // 0x20004 is RETVAL_STATE_CACHE_FULL. The sampler's failure is passed on unchanged by the
    // array getter, which also resets the handle.
    EXPECT_EQ(h.Settled([&] { return P().GetSamplerArrayState(kPixel, handle); }), 0x20004u);
    EXPECT_EQ(handle, 0u);
    // Slot 0 was found, slot 1 refused, slot 2 not looked up.
    const SGen4SamplerArrayStateCacheKey key = ArrayKey();
    EXPECT_NE(key.Handle[0], 0u);
    EXPECT_EQ(key.Handle[1], 0u);
    EXPECT_EQ(key.Handle[2], 0u);
    // The working sampler key still names the object of slot 1, which shows that the loop stopped
    // before it reached slot 2.
    EXPECT_EQ(uint32_t(SamplerKey().SamplerStateHandle), second);
    EXPECT_EQ(h.Count<9>(), 0u);
}

TEST_F(SamplerLookup, DefaultColoursAreSharedByEqualColoursAndToldApartBitForBit)
{
    const unsigned int a = MakeSampler({0.25f, 0.5f, 0.75f, 1.0f});
    const unsigned int b = MakeSampler({0.25f, 0.5f, 0.75f, 1.0f});
    const unsigned int positive = MakeSampler({0.0f, 0.0f, 0.0f, 0.0f});
    // As floats, -0.0 equals 0.0 and a NaN is unequal even to itself. Comparing floats would merge
    // these zeros and never find a cached NaN again, so the key has to be compared by its bits.
    const unsigned int negative = MakeSampler({-0.0f, 0.0f, 0.0f, 0.0f});
    const unsigned int quiet = MakeSampler({Bits(0x7FC00000u), 0, 0, 0});
    const unsigned int payload = MakeSampler({Bits(0x7FC00001u), 0, 0, 0});
    // The geometry shader bit alone is enough here, as a default colour is looked up by sampler
    // object and not by stage.
    h.Dirty({GSB});
    auto colour = [&](unsigned int sampler)
    {
        unsigned int handle = 0;
        EXPECT_EQ(h.Settled([&] { return P().GetDefaultColor(sampler, handle); }), 1u);
        EXPECT_NE(handle, 0u);
        return handle;
    };
    EXPECT_EQ(colour(a), colour(b));
    EXPECT_NE(colour(positive), colour(negative));
    EXPECT_NE(colour(quiet), colour(payload));
    // Six objects give five entries: one shared by a and b, and one each for positive, negative,
    // quiet and payload.
    EXPECT_EQ(h.Count<10>(), 5u);
    // A new border colour of one object gives a second entry.
    const unsigned int before = colour(a);
    // Changes the registered object in place under the same handle, so the next lookup has to read
    // the colour from the object again.
    SP().GetSamplerState(a)->SetBorderColor(SColor{1, 1, 1, 1});
    EXPECT_NE(colour(a), before);
    // The old entry must survive unchanged, since b still uses that colour.
    EXPECT_EQ(colour(b), before);

    // No object: handle 0, 1 and a zeroed working key.
    for (unsigned int missing : {0xFFFFFFFFu, 4000u})
    {
        unsigned int handle = 3;
        // Fills the working key with leftovers, so that finding it zeroed below shows the getter
        // cleared it.
        P().Working<10>().Color = SColor{1, 2, 3, 4};
        EXPECT_EQ(P().GetDefaultColor(missing, handle), 1u);
        EXPECT_EQ(handle, 0u);
        const SGen4DefaultColorStateCacheKey zero{};
        EXPECT_TRUE(P().Working<10>() == zero);
    }
    // All three sampler bits clear: only the entry under the handle is looked at.
    h.Dirty({});
    // The handle of another colour is passed in on purpose: a real lookup of this sampler would
    // replace it, while checking only the existing entry keeps it.
    unsigned int kept = before;
    EXPECT_EQ(P().GetDefaultColor(positive, kept), 1u);
    EXPECT_EQ(kept, before);
    unsigned int none = 0;
    EXPECT_EQ(P().GetDefaultColor(positive, none), 1u);
    EXPECT_EQ(none, 0u);
}

TEST(SamplerLookupRecords, NaNInfiniteAndOutOfRangeColoursFollowTheConversions)
{
    RecordLookupHarness h(7);
    CSamplerState* sampler = nullptr;
    ASSERT_EQ(CSamplerState::Create(static_cast<SAMPLER_STATE_TYPE>(0), sampler), 1u);
    const float inf = std::numeric_limits<float>::infinity();
    const SColor colour = {Bits(0x7FC00001u), inf, -inf, 2.0f};
    sampler->SetBorderColor(colour);
    const unsigned int object = h.StateProcessor()->CreateSamplerState(sampler);
    DeleteObject(sampler);
    h.Dirty({RecordLookupProbe::kPixelShaderSamplerBit});
    unsigned int handle = 0;
    ASSERT_EQ(h.Settled([&] { return h.Probe().GetDefaultColor(object, handle); }), 1u);
    // By hand: a NaN channel is 0 in the normalised forms and 0xFE00 as a half; +inf and 2.0
    // clamp to 1; -inf clamps to the lower bound (0 unsigned, -1 signed: sign and magnitude).
    SGen5_75DefaultColorRecord expected{};
    const uint8_t unorm8[4] = {0, 255, 0, 255};
    // The half form keeps infinities and does not clamp: 2.0 is exponent 1 plus bias 15 = 16,
    // shifted left by 10, which is 0x4000.
    const uint16_t half[4] = {0xFE00, 0x7C00, 0xFC00, 0x4000};
    const uint16_t unorm16[4] = {0, 65535, 0, 65535};
    // In sign and magnitude -1 is the sign bit plus the full magnitude, 0x8000 | 0x7FFF = 0xFFFF;
    // two's complement would give 0x8001.
    const uint16_t snorm16[4] = {0, 0x7FFF, 0xFFFF, 0x7FFF};
    const uint8_t snorm8[4] = {0, 0x7F, 0xFF, 0x7F};
    std::memcpy(expected.Unorm8, unorm8, 4);
    // The float form takes the channels as they are, without clamping and with the NaN payload
    // intact.
    std::memcpy(expected.Float32, &colour, 16);
    std::memcpy(expected.Float16, half, 8);
    std::memcpy(expected.Unorm16, unorm16, 8);
    std::memcpy(expected.Snorm16, snorm16, 8);
    std::memcpy(expected.Snorm8, snorm8, 4);
    const std::vector<uint8_t> placed =
        gfxtest::Gen4StateCacheHarness::PlacedBytes(*h.EntryOf<10>(handle));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&expected);
    EXPECT_EQ(placed, std::vector<uint8_t>(bytes, bytes + sizeof(expected)));
}

TEST_F(SamplerLookup, AfterAHeapLossRevalidationRebuildsSamplersBeforeTheArray)
{
    BindPixelShader({0});
    Bind(MakeSampler({0.5f, 0.5f, 0.5f, 0.5f}), kPixel, 0);
    h.Dirty({PSB});
    unsigned int handle = 0;
    ASSERT_EQ(h.Settled([&] { return P().GetSamplerArrayState(kPixel, handle); }), 1u);
    // Remembered before the loss, so that the same sampler entry can be checked afterwards.
    const unsigned int sampler = ArrayKey().Handle[0];
    h.LoseGeneralStateHeap();
    // With no dirty bits no new key is built, so the lookup can only restore the entries under the
    // existing handles.
    h.Dirty({});
    ASSERT_TRUE(h.EntryOf<8>(sampler)->IsLost());
    ASSERT_TRUE(h.EntryOf<9>(handle)->IsLost());
    const unsigned int kept = handle;
    ASSERT_EQ(h.Settled([&] { return P().GetSamplerArrayState(kPixel, handle); }), 1u);
    // The handle stays the same because the entry is rebuilt in place and not replaced by a new
    // one.
    EXPECT_EQ(handle, kept);
    EXPECT_FALSE(h.EntryOf<8>(sampler)->IsLost());
    EXPECT_FALSE(h.EntryOf<9>(handle)->IsLost());
    // The array holds the rebuilt record, which points at the colour's new place.
    const auto* colourEntry = h.EntryOf<10>(uint32_t(SamplerKey().DefaultColorHandle));
    ASSERT_NE(colourEntry, nullptr);
    EXPECT_FALSE(colourEntry->IsLost());
    const std::vector<uint8_t> placed =
        gfxtest::Gen4StateCacheHarness::PlacedBytes(*h.EntryOf<9>(handle));
    ASSERT_EQ(placed.size(), 16u);
    uint32_t dw2 = 0;
    std::memcpy(&dw2, placed.data() + 8, 4);
    // The third dword of a sampler record holds the colour's heap offset in its upper bits. The
    // low five are masked off, so 0x1243 would compare as 0x1240. A match needs the order colour,
    // sampler, array, since each level takes in the result of the one before.
    EXPECT_EQ(dw2 & ~0x1Fu, uint32_t(gfxtest::Gen4StateCacheHarness::RegionOffset(*colourEntry)));
}

TEST(SamplerLookupAllocation, EveryFailureLeavesTheCachesConsistentAndLeaksNothing)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            RecordLookupHarness h;
            CGen4PrivateStateProcessor& sp = *h.StateProcessor();
            CPixelShader* shader = nullptr;
            ASSERT_EQ(CPixelShader::Create(SHADER_VERSION_1, shader), 1u);
            shader->DeclareSampler(0);
            shader->DeclareSampler(1);
            const unsigned int ps = sp.CreatePixelShader(shader);
            CPixelShader::Delete(shader);
            ASSERT_TRUE(sp.SetPixelShader(ps));
            for (unsigned int slot = 0; slot < 2; ++slot)
            {
                CSamplerState* sampler = nullptr;
                ASSERT_EQ(CSamplerState::Create(static_cast<SAMPLER_STATE_TYPE>(0), sampler), 1u);
                // The border colours differ in red, 0 for slot 0 and 1 for slot 1, so a complete
                // lookup makes two colour entries.
                sampler->SetBorderColor(SColor{float(slot), 0, 0, 1});
                h.Ctx().Public.samplerStates[SHADER_TYPE_PIXEL][slot] =
                    sp.CreateSamplerState(sampler);
                DeleteObject(sampler);
            }
            h.Dirty({RecordLookupProbe::kPixelShaderSamplerBit});
            unsigned int handle = 0;
            // Armed only after all the setup, so that the failure hits an allocation of the lookup
            // and not the creation of shaders or samplers.
            point.Arm();
            const RETVAL result = h.Probe().GetSamplerArrayState(kPixel, handle);
            // Disarm tells whether the failure took place. If it did, the lookup must report it; a
            // pass without one must produce the complete set of entries.
            if (point.Disarm())
            {
                EXPECT_FALSE(Succeeded(result));
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_NE(handle, 0u);
                EXPECT_EQ(h.Count<8>(), 2u);
                EXPECT_EQ(h.Count<10>(), 2u);
            }
        });
}
} // namespace
