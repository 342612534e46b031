// Tests of the sampler-state and sampler-array entries of the Gen4 state cache: the fields of
// the 16-byte sampler record, the default-colour pointer under each driver model, staleness
// after a heap change, the references an entry takes and gives back, and the arrays built
// from the sampler entries' handles. The entries live in a real family-7 state processor's
// cache manager over the test indirect-state memory manager.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CSamplerState.h"
#include "support/AllocFailure.h"
#include "support/KernelSelectionFixture.h"

using namespace GHAL3D;

namespace
{
// Checks how sampler records, the colour records they point to and the arrays built from them
// depend on one another. Control runs one way: a test registers a sampler state, adds an entry
// keyed by its handle and, where needed, a colour's, then adds an array keyed by sampler entry
// handles. Each later entry copies data from the earlier ones and holds a reference on them, so
// reference counts and 32-bit words are read back to follow the chain. After a heap loss the
// lookups must run in the same order, colour, sampler, array, or a later one would copy a stale
// address.
class SamplerEntries : public gfxtest::KernelSelectionFixture
{
protected:
    // Driver model 1 is the default, under which the records carry real addresses. The derived
    // fixture passes 0 to get zero pointers instead.
    explicit SamplerEntries(unsigned int driverModel = 1) : KernelSelectionFixture(7, driverModel)
    {
    }

    // A registered sampler state, edited first.
    template <class Edit> unsigned int Sampler(Edit edit)
    {
        CSamplerState* sampler = nullptr;
        EXPECT_EQ(CSamplerState::Create(static_cast<SAMPLER_STATE_TYPE>(0), sampler), 1u);
        edit(*sampler);
        const unsigned int handle = SP().CreateSamplerState(sampler);
        // Gives up only the creator's reference. The state processor keeps the sampler reachable
        // under the handle, which the cache entries use to find it.
        DeleteObject(sampler);
        EXPECT_NE(handle, 0u);
        return handle;
    }
    unsigned int Sampler()
    {
        return Sampler([](CSamplerState&) {});
    }
    // Row selects the sub-cache: 8 holds sampler records, 9 sampler arrays and 10 default colours.
    // Because callers name Row explicitly, they can write the key as a braced list.
    template <unsigned int Row>
    RETVAL Add(const CGen4StateProcessorCache::Key<Row>& key, unsigned int& handle)
    {
        return gfxtest::AddToCache<Row>(*cache, key, handle);
    }
    // A lookup does more than answer: it also places or rebuilds an entry that was lost. That
    // makes this the step that repairs entries after a heap change, and the entries a record
    // points to must be looked up before the record itself.
    template <unsigned int Row> RETVAL Find(const CGen4StateProcessorCache::Key<Row>& key)
    {
        auto* rowCache = cache->GetCache<Row>();
        unsigned int handle = 0;
        return rowCache->FindData(key, rowCache->ComputeHashCode(key), handle);
    }
    // Only red varies, so two calls with the same red build equal keys.
    unsigned int DefaultColor(float red)
    {
        unsigned int handle = 0;
        EXPECT_EQ(Add<10>(SGen4DefaultColorStateCacheKey{SColor{red, 0, 0, 1}}, handle), 1u);
        return handle;
    }
    // The record of a new sampler entry for the key.
    std::vector<uint32_t> Record(const SGen4SamplerStateCacheKey& key)
    {
        unsigned int handle = 0;
        // An ASSERT cannot be used in a function that returns a value, so failure is reported here
        // and then signalled by an empty vector. Callers check for size 4 before they index the
        // result.
        EXPECT_EQ(Add<8>(key, handle), 1u);
        const CGen4SamplerStateCacheData* entry = cache->SamplerStateCache()->GetData(handle);
        if (entry == nullptr || entry->GetData() == nullptr)
        {
            return {};
        }
        const uint32_t* dw = static_cast<const uint32_t*>(entry->GetData());
        return std::vector<uint32_t>(dw, dw + 4);
    }
    // Extracts bits hi to lo, both included, shifted down to bit 0. For 13 and 3 the mask is (2 <<
    // 10) - 1 = 0x7FF, eleven bits. Starting from 2 rather than 1 keeps the shift below 32 even
    // for the full range 31 to 0, where the unsigned value wraps to 0 and the mask becomes all
    // ones.
    static uint32_t Bits(uint32_t dword, unsigned int hi, unsigned int lo)
    {
        return (dword >> lo) & ((2u << (hi - lo)) - 1u);
    }
    // The downcast is unchecked and relies on the fixture having given the cache the test memory
    // manager. Tests need that type to reach reallocateAnew.
    gfxtest::TestIndirectStateMemoryManager& Manager() const
    {
        return *static_cast<gfxtest::TestIndirectStateMemoryManager*>(
            cache->IndirectStateMemoryManager());
    }
};

// One edit of a sampler and the bits it must produce. The edits are plain function pointers, so
// the lambdas in the table must not capture anything.
struct FieldCase
{
    const char* name;
    void (*edit)(CSamplerState&);
    // Index of the 32-bit word in the record, 0 to 3, then the highest and lowest bit of the
    // field, both included.
    unsigned int dword, hi, lo;
    // The field value after shifting down to bit 0, not the value in its place in the word.
    uint32_t expected;
};

// Family 7: the initial image is 0x90024000, 0, 0, 0.
TEST_F(SamplerEntries, RecordFieldsEncodeTheSamplerWithinTheCapabilityRanges)
{
    // LOD values are fixed point with six fraction bits: 13.0 gives 13 * 64 = 832 and 0.5 gives
    // 32. The bias is signed in eleven bits, so -16 gives -1024, stored as 0x400, while 15.999999
    // is cut to 1023. A value past its range (LOD 13.5, bias 16, anisotropy 0 or 17, base mip 14)
    // leaves the field at 0 instead of being clamped. In the bit 31 case, the initial bits 31 to
    // 27 are 0x12, and clearing the top one leaves 0x2.
    const FieldCase cases[] = {
        {"min LOD 13.0", [](CSamplerState& s) { s.SetMinLOD(13.0f); }, 1, 31, 22, 832},
        {"min LOD 13.5", [](CSamplerState& s) { s.SetMinLOD(13.5f); }, 1, 31, 22, 0},
        {"max LOD 0.5", [](CSamplerState& s) { s.SetMaxLOD(0.5f); }, 1, 21, 12, 32},
        {"bias -16", [](CSamplerState& s) { s.SetMipMapLODBias(-16.0f); }, 0, 13, 3, 0x400},
        {"bias 15.999999", [](CSamplerState& s) { s.SetMipMapLODBias(15.999999f); }, 0, 13, 3,
         1023},
        {"bias 16", [](CSamplerState& s) { s.SetMipMapLODBias(16.0f); }, 0, 13, 3, 0},
        {"anisotropy 1", [](CSamplerState& s) { s.SetMaxAnisotropy(1); }, 3, 21, 19, 0},
        {"anisotropy 2", [](CSamplerState& s) { s.SetMaxAnisotropy(2); }, 3, 21, 19, 0},
        {"anisotropy 15", [](CSamplerState& s) { s.SetMaxAnisotropy(15); }, 3, 21, 19, 7},
        {"anisotropy 16", [](CSamplerState& s) { s.SetMaxAnisotropy(16); }, 3, 21, 19, 7},
        {"anisotropy 0", [](CSamplerState& s) { s.SetMaxAnisotropy(0); }, 3, 21, 19, 0},
        {"anisotropy 17", [](CSamplerState& s) { s.SetMaxAnisotropy(17); }, 3, 21, 19, 0},
        {"base mip 13", [](CSamplerState& s) { s.SetBaseMipLevel(13); }, 0, 26, 22, 13},
        {"base mip 14", [](CSamplerState& s) { s.SetBaseMipLevel(14); }, 0, 26, 22, 0},
        {"linear min filter",
         [](CSamplerState& s) { s.SetMinFilterType(SAMPLER_MAPFILTER_LINEAR); }, 0, 16, 14, 1},
        {"min filter enables",
         [](CSamplerState& s) { s.SetMinFilterType(SAMPLER_MAPFILTER_LINEAR); }, 3, 18, 13, 0x15},
        {"chroma key",
         [](CSamplerState& s)
         {
             s.SetChromaKeyEnable(true);
             s.SetChromaKeyIndex(6);
         },
         3, 25, 23, 0x6},
        {"bit 31 cleared, bit 28 kept", [](CSamplerState&) {}, 0, 31, 27, 0x2},
        {"DW1 bit 9 set", [](CSamplerState&) {}, 1, 9, 9, 1},
    };
    for (const FieldCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case registers its own sampler, so edits do not add up and each key is new. The
        // trailing 3 and 4 are monochrome filter sizes; they would land in bits 31 to 26 of the
        // last word, which none of the cases reads.
        const std::vector<uint32_t> dw = Record({Sampler(c.edit), 0, 0, 3, 4});
        ASSERT_EQ(dw.size(), 4u);
        EXPECT_EQ(Bits(dw[c.dword], c.hi, c.lo), c.expected);
    }
}

// The sizes come from the key but the filters from the sampler state, so both sources must agree
// before bits 31 to 26 are written.
TEST_F(SamplerEntries, TheMonochromeFilterSizeOnlyForTheMonochromeFilterPair)
{
    auto monochrome = [](CSamplerState& s)
    {
        s.SetMinFilterType(static_cast<SAMPLER_MAPFILTER_TYPE>(5));
        s.SetMagFilterType(static_cast<SAMPLER_MAPFILTER_TYPE>(5));
    };
    std::vector<uint32_t> dw = Record({Sampler(monochrome), 0, 0, 3, 7});
    ASSERT_EQ(dw.size(), 4u);
    EXPECT_EQ(Bits(dw[3], 28, 26), 3u);
    EXPECT_EQ(Bits(dw[3], 31, 29), 7u);
    EXPECT_EQ(Bits(dw[0], 16, 14), 6u) << "map-filter code of the monochrome filter";
    // Both sizes are out of range here. An unchecked 8 placed at bit 26 would spill into bit 29,
    // the lowest bit of the other size, so the check covers both fields together.
    dw = Record({Sampler(monochrome), 0, 0, 8, 0});
    EXPECT_EQ(Bits(dw[3], 31, 26), 0u) << "sizes outside 1 to 7 keep the initial bits";
    // Valid sizes with the default filters: the filter pair alone decides that they are ignored.
    dw = Record({Sampler(), 0, 0, 3, 7});
    EXPECT_EQ(Bits(dw[3], 31, 26), 0u);
}

TEST_F(SamplerEntries, TheDefaultColourPointerIsTheColourRecordsPlaceAndHeldByReference)
{
    const unsigned int colour = DefaultColor(0.5f);
    const CGen4DefaultColorStateCacheData* record =
        cache->DefaultColorStateCache()->GetData(colour);
    ASSERT_NE(record->GetIndirectStatePointer(), nullptr);
    // The record has one 32-bit word for the address, so the comparison is made on the low 32 bits
    // of the pointer.
    const uint32_t address =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record->GetIndirectStatePointer()));
    unsigned int handle = 0;
    ASSERT_EQ(Add<8>({Sampler(), colour, 0, 0, 0}, handle), 1u);
    const CGen4SamplerStateCacheData* entry = cache->SamplerStateCache()->GetData(handle);
    EXPECT_EQ(static_cast<const uint32_t*>(entry->GetData())[2], address);
    EXPECT_EQ(entry->GetDefaultColor(), record);
    // One reference belongs to the colour's own cache and one to the sampler entry.
    EXPECT_EQ(record->GetRefCount(), 2u);
    EXPECT_FALSE(entry->IsLost());

    // Without a colour handle DW2 stays 0 and no colour is referenced.
    ASSERT_EQ(Add<8>({Sampler(), 0, 0, 0, 0}, handle), 1u);
    EXPECT_EQ(
        static_cast<const uint32_t*>(cache->SamplerStateCache()->GetData(handle)->GetData())[2],
        0u);
    // Still 2, because the first sampler entry remains cached and keeps its reference.
    EXPECT_EQ(record->GetRefCount(), 2u);
}

TEST_F(SamplerEntries, AnEntryThatStoppedEarlyHoldsNoColour)
{
    const unsigned int colour = DefaultColor(0.25f);
    const CGen4DefaultColorStateCacheData* record =
        cache->DefaultColorStateCache()->GetData(colour);
    unsigned int handle = 0;
    // No sampler state under the handle, or no colour entry under the colour handle: 2.
    EXPECT_EQ(Add<8>({0x7777, colour, 0, 0, 0}, handle), 2u);
    EXPECT_EQ(Add<8>({Sampler(), colour + 50, 0, 0, 0}, handle), 2u);
    EXPECT_EQ(cache->SamplerStateCache()->GetEntryCount(), 0u);
    // The colour is still cached with its single reference, so the first attempt failed before
    // acquiring it. Had it been acquired and released, the release rule would have removed it from
    // its cache.
    EXPECT_EQ(record->GetRefCount(), 1u);
}

TEST_F(SamplerEntries, AHeapChangeMakesTheRecordStaleAndItIsRebuiltOnce)
{
    const SGen4DefaultColorStateCacheKey colourKey{SColor{1, 0, 0, 1}};
    unsigned int colour = 0;
    ASSERT_EQ(Add<10>(colourKey, colour), 1u);
    const SGen4SamplerStateCacheKey key{Sampler(), colour, 0, 0, 0};
    unsigned int handle = 0;
    ASSERT_EQ(Add<8>(key, handle), 1u);
    const CGen4SamplerStateCacheData* entry = cache->SamplerStateCache()->GetData(handle);
    const CGen4DefaultColorStateCacheData* record =
        cache->DefaultColorStateCache()->GetData(colour);
    // Taken before the loss, to show later that the rebuild recorded a different heap allocation.
    const unsigned long long count = entry->GetHeapAllocationNumber();

    Manager().reallocateAnew = true;
    ASSERT_EQ(Manager().SetIndirectStateLost(INDIRECT_STATE_TYPE_GENERAL), 1u);
    EXPECT_TRUE(entry->IsLost());
    // The colour is placed anew first (as the cache looks it up first), then the sampler.
    ASSERT_EQ(Find<10>(colourKey), 1u);
    // Read again after the lookup, since the colour may have a new place. The entry objects
    // themselves survive the loss, so record and entry stay valid pointers.
    const void* moved = record->GetIndirectStatePointer();
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(Find<8>(key), 1u);
    EXPECT_FALSE(entry->IsLost());
    EXPECT_NE(entry->GetHeapAllocationNumber(), count);
    EXPECT_EQ(static_cast<const uint32_t*>(entry->GetData())[2],
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(moved)));
    // A second lookup finds the entry already current and must leave it so.
    EXPECT_EQ(Find<8>(key), 1u);
    EXPECT_FALSE(entry->IsLost());
    EXPECT_EQ(record->GetRefCount(), 2u) << "a rebuild takes no new reference";
}

TEST_F(SamplerEntries, KeysDifferingInTheLastByteAreTwoEntries)
{
    const unsigned int sampler = Sampler();
    unsigned int first = 0, second = 0;
    ASSERT_EQ(Add<8>({sampler, 0, 0, 0, 0}, first), 1u);
    // On a little-endian platform 0x01000000 differs from 0 only in its last byte. Hashing or
    // comparing one byte too few would merge the two keys.
    ASSERT_EQ(Add<8>({sampler, 0, 0, 0, 0x01000000u}, second), 1u);
    EXPECT_NE(first, second);
}

TEST_F(SamplerEntries, EveryAllocationFailureOfASamplerEntryLeavesNothing)
{
    // Made once outside the loop, so registering the sampler is not among the allocations that are
    // made to fail.
    const unsigned int sampler = Sampler();
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            // Each step gets an empty cache of its own, so an entry left by one step cannot
            // satisfy the next without allocating.
            gfxtest::KernelSelectionProbe* fresh = nullptr;
            ASSERT_EQ(gfxtest::KernelSelectionProbe::Make(h.StateProcessor(), fresh), 1u);
            unsigned int colour = 0, handle = 0;
            ASSERT_EQ(gfxtest::AddToCache<10>(*fresh, {SColor{1, 1, 0, 1}}, colour), 1u);
            // Armed only after the colour is in place: the failure can strike only while the
            // sampler entry is added.
            p.Arm();
            const RETVAL result =
                gfxtest::AddToCache<8>(*fresh, {sampler, colour, 0, 0, 0}, handle);
            const bool fired = p.Disarm();
            // 8 is the out-of-memory result. A step in which no failure fired must succeed.
            EXPECT_EQ(result, fired ? 8u : 1u);
            // A failed entry gives the colour back by the release rule: the colour then leaves
            // its cache, which alone still holds it.
            const CGen4DefaultColorStateCacheData* held =
                fresh->DefaultColorStateCache()->GetData(colour);
            if (Succeeded(result))
            {
                ASSERT_NE(held, nullptr);
                EXPECT_EQ(held->GetRefCount(), 2u);
            }
            else if (held != nullptr)
            {
                // Reached when the failure came before the entry took its colour reference. If it
                // came later, the colour is already gone and held is null.
                EXPECT_EQ(held->GetRefCount(), 1u);
            }
            DeleteObject(fresh);
        });
}

class SamplerEntriesWithoutGraphicsAddresses : public SamplerEntries
{
protected:
    SamplerEntriesWithoutGraphicsAddresses() : SamplerEntries(0) {}
};

// The colour handle is valid and the entry succeeds, so the zero comes from the driver model and
// not from a missing colour.
TEST_F(SamplerEntriesWithoutGraphicsAddresses, TheDefaultColourPointerIsZero)
{
    const unsigned int colour = DefaultColor(0.5f);
    unsigned int handle = 0;
    ASSERT_EQ(Add<8>({Sampler(), colour, 0, 0, 0}, handle), 1u);
    EXPECT_EQ(
        static_cast<const uint32_t*>(cache->SamplerStateCache()->GetData(handle)->GetData())[2],
        0u);
}

// ----- sampler arrays -----

TEST_F(SamplerEntries, AnArrayCopiesTheRecordsOfItsSlotsAndReferencesThem)
{
    unsigned int h0 = 0, h2 = 0;
    // The different LODs make the two records distinguishable: their min LOD fields hold 64 and
    // 128. Without that, the comparison with the swapped array below could not tell the orders
    // apart.
    ASSERT_EQ(Add<8>({Sampler([](CSamplerState& s) { s.SetMinLOD(1.0f); }), 0, 0, 0, 0}, h0), 1u);
    ASSERT_EQ(Add<8>({Sampler([](CSamplerState& s) { s.SetMinLOD(2.0f); }), 0, 0, 0, 0}, h2), 1u);
    const CGen4SamplerStateCacheData* s0 = cache->SamplerStateCache()->GetData(h0);
    const CGen4SamplerStateCacheData* s2 = cache->SamplerStateCache()->GetData(h2);

    unsigned int array = 0;
    ASSERT_EQ(Add<9>({3, {h0, 0, h2}}, array), 1u);
    const CGen4SamplerArrayStateCacheData* entry = cache->SamplerArrayStateCache()->GetData(array);
    // Three slots of 16 bytes. The empty middle slot still takes its 16 bytes, filled with zeros,
    // so h2 keeps its slot number.
    ASSERT_EQ(entry->GetDataSize(), 48u);
    const unsigned char* bytes = static_cast<const unsigned char*>(entry->GetData());
    EXPECT_EQ(std::memcmp(bytes, s0->GetData(), 16), 0);
    EXPECT_EQ(std::vector<unsigned char>(bytes + 16, bytes + 32),
              std::vector<unsigned char>(16, 0));
    EXPECT_EQ(std::memcmp(bytes + 32, s2->GetData(), 16), 0);
    EXPECT_EQ(s0->GetRefCount(), 2u);
    EXPECT_EQ(s2->GetRefCount(), 2u);
    // Placed in the general-state heap at the sampler alignment.
    ASSERT_NE(entry->GetIndirectState(), nullptr);
    EXPECT_EQ(entry->GetIndirectStateSize(), 48u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(entry->GetIndirectStatePointer()) % 32, 0u);
    // The entry keeps its own copy of the bytes beside the one in the heap, and both must match.
    EXPECT_EQ(std::memcmp(entry->GetIndirectState()->GetLinearAddress(), bytes, 48), 0);

    // The same handles in another order are another array.
    unsigned int swapped = 0;
    // This array takes references of its own, so the counts of 2 had to be checked before it.
    ASSERT_EQ(Add<9>({3, {h2, 0, h0}}, swapped), 1u);
    EXPECT_NE(swapped, array);
    EXPECT_NE(std::memcmp(cache->SamplerArrayStateCache()->GetData(swapped)->GetData(), bytes, 48),
              0);
}

TEST_F(SamplerEntries, AnEmptyArrayReferencesNothing)
{
    unsigned int h0 = 0;
    ASSERT_EQ(Add<8>({Sampler(), 0, 0, 0, 0}, h0), 1u);
    unsigned int array = 0;
    // The count governs, not the handles listed after it: h0 is in the key but is neither copied
    // nor referenced.
    ASSERT_EQ(Add<9>({0, {h0}}, array), 1u);
    EXPECT_EQ(cache->SamplerArrayStateCache()->GetData(array)->GetDataSize(), 0u);
    EXPECT_EQ(cache->SamplerStateCache()->GetData(h0)->GetRefCount(), 1u);
    // A handle that names no sampler entry: 2, and the references taken are given back by
    // the release rule, which frees h0 from its cache, the only other holder.
    EXPECT_EQ(Add<9>({2, {h0, h0 + 9}}, array), 2u);
    // Before this attempt h0 was also held by its cache alone and stayed. It is the act of
    // releasing it that removes it, not a count of 1 in itself.
    EXPECT_EQ(cache->SamplerStateCache()->GetData(h0), nullptr);
}

TEST_F(SamplerEntries, FreeingAnArrayFreesTheSamplersAndColoursOnlyItHeld)
{
    const unsigned int colour = DefaultColor(0.5f);
    unsigned int h0 = 0, h1 = 0;
    ASSERT_EQ(Add<8>({Sampler(), colour, 0, 0, 0}, h0), 1u);
    ASSERT_EQ(Add<8>({Sampler(), 0, 0, 0, 0}, h1), 1u);
    unsigned int array = 0;
    // h1 now has two references, from its cache and this array; the next array makes it three.
    ASSERT_EQ(Add<9>({2, {h0, h1}}, array), 1u);
    unsigned int other = 0;
    ASSERT_EQ(Add<9>({1, {h1}}, other), 1u);
    // Freeing the first array ends h0, which only it used, and through it the colour; h1 is
    // still named by the other array.
    cache->SamplerArrayStateCache()->FreeData(array);
    EXPECT_EQ(cache->SamplerStateCache()->GetData(h0), nullptr);
    EXPECT_EQ(cache->DefaultColorStateCache()->GetEntryCount(), 0u);
    ASSERT_NE(cache->SamplerStateCache()->GetData(h1), nullptr);
    // Three references less the one the freed array gave back: the cache and the other array
    // remain.
    EXPECT_EQ(cache->SamplerStateCache()->GetData(h1)->GetRefCount(), 2u);
    cache->SamplerArrayStateCache()->FreeData(other);
    EXPECT_EQ(cache->SamplerStateCache()->GetEntryCount(), 0u);
}

// Staleness has to pass through two levels here, since the array holds a copy of the colour's
// address taken from the sampler record.
TEST_F(SamplerEntries, AfterAHeapChangeTheArrayIsPlacedAgainWithTheRebuiltRecords)
{
    const SGen4DefaultColorStateCacheKey colourKey{SColor{0, 1, 0, 1}};
    unsigned int colour = 0;
    ASSERT_EQ(Add<10>(colourKey, colour), 1u);
    const SGen4SamplerStateCacheKey samplerKey{Sampler(), colour, 0, 0, 0};
    unsigned int h0 = 0;
    ASSERT_EQ(Add<8>(samplerKey, h0), 1u);
    const SGen4SamplerArrayStateCacheKey arrayKey{1, {h0}};
    unsigned int array = 0;
    ASSERT_EQ(Add<9>(arrayKey, array), 1u);
    const CGen4SamplerArrayStateCacheData* entry = cache->SamplerArrayStateCache()->GetData(array);

    Manager().reallocateAnew = true;
    ASSERT_EQ(Manager().SetIndirectStateLost(INDIRECT_STATE_TYPE_GENERAL), 1u);
    EXPECT_TRUE(entry->IsLost());
    // The order follows the copying: the colour gets its place, the sampler writes that address,
    // and the array copies the sampler's record. Looking up the array first would copy the old
    // address.
    ASSERT_EQ(Find<10>(colourKey), 1u);
    ASSERT_EQ(Find<8>(samplerKey), 1u);
    ASSERT_EQ(Find<9>(arrayKey), 1u);
    EXPECT_FALSE(entry->IsLost());
    const uint32_t colourAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(
        cache->DefaultColorStateCache()->GetData(colour)->GetIndirectStatePointer()));
    // The array has one slot, so word 2 of its data is word 2 of the sampler record, the colour
    // pointer. The heap copy is checked as well, because refreshing only the entry's own bytes
    // would leave the placed array stale.
    EXPECT_EQ(static_cast<const uint32_t*>(entry->GetData())[2], colourAddress);
    EXPECT_EQ(static_cast<const uint32_t*>(entry->GetIndirectState()->GetLinearAddress())[2],
              colourAddress);
}
} // namespace
