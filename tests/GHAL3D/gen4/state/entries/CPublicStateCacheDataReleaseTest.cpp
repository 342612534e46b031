// Tests of the release rule, as one table: what giving back a reference does to the entry it
// named, by the count it leaves, the kind of cache that lists the entry (one that evicts, as
// the kernel caches do, or one that never does), whether that cache is full, whether the
// shader a kernel was compiled from is gone, and what the cache's slot holds by then: the
// entry, nothing (the deleted-shader sweep freed it while it was still held) or a new entry
// under the reused handle. The entries place a region, and the heap loses its contents
// before the release, so a kernel that stays cached shows that its lost region went back.
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/entries/CGen4StateCacheData.h"
#include "GHAL3D/gen4/state/cache/CStateCache.h"
#include "support/Gen4StateCacheFixture.h"

using namespace GHAL3D;

namespace
{
struct Key4
{
    unsigned int w;
    GFX_STATE_CACHE_KEY_EQUALITY(Key4)
};

// A placed entry whose shader a test can delete; it logs its key word when it ends.
class NamedEntry final : public CGen4StateCacheData<Key4, void*>
{
public:
    static inline std::vector<unsigned int>* s_pDestroyed = nullptr;

    GFX_STATE_CACHE_ENTRY_LIFETIME(NamedEntry, Key4)

    NamedEntry(CStateProcessorCache* cache, const Key4& key) : CGen4StateCacheData(cache, key)
    {
        PlaceInGeneralStateHeap(G4HDL::HWCAPS_VIEWPORT_STATE_ALIGNMENT);
    }
    ~NamedEntry() override
    {
        if (s_pDestroyed != nullptr)
        {
            s_pDestroyed->push_back(m_Key.w);
        }
    }
    RETVAL Allocate() override { return CreateIndirectState(nullptr, 32); }
    RETVAL Reallocate() override { return RecreateIndirectState(nullptr, 32); }
    RETVAL Initialize() override { return RETVAL_SUCCESS; }
    RETVAL Reinitialize() override { return RETVAL_SUCCESS; }
    RETVAL DebugIndirectState(const void*) override { return RETVAL_SUCCESS; }
    bool IsSourceDeleted() const override { return sourceDeleted; }

    bool sourceDeleted = false;
};

typedef CStateCache<Key4, NamedEntry> NamedCache;

// The rule's two halves, as an entry that names others uses them.
struct Holder : CPublicStateCacheData
{
    using CPublicStateCacheData::AcquireEntry;
    using CPublicStateCacheData::ReleaseEntry;
};

enum class Slot
{
    Holds,  // the cache still lists the entry under its handle
    Swept,  // the cache freed it while it was held
    Reused, // freed, and the handle now names a new entry
};

struct ReleaseCase
{
    const char* name;
    bool evicting;
    bool full;
    bool sourceDeleted;
    unsigned int holders; // references taken on the entry besides the cache's
    Slot slot;
    // After one holder gave its reference back:
    bool destroyed;
    bool listed;      // the cache lists it under its handle
    bool evictable;   // the cache's released-entry flag
    bool keepsRegion; // it still holds its (lost) region
};

// clang-format off
const ReleaseCase kCases[] = {
    // name                              evict  full   gone   holders slot      destroyed listed evictable region
    {"record, last holder",              false, false, false, 1, Slot::Holds,  true,  false, false, false},
    {"record, full cache",               false, true,  false, 1, Slot::Holds,  true,  false, false, false},
    {"record, two holders",              false, false, false, 2, Slot::Holds,  false, true,  false, true},
    {"kernel, stays cached",             true,  false, false, 1, Slot::Holds,  false, true,  true,  false},
    {"kernel, full cache",               true,  true,  false, 1, Slot::Holds,  true,  false, false, false},
    {"kernel, shader gone",              true,  false, true,  1, Slot::Holds,  true,  false, false, false},
    {"kernel, two holders",              true,  false, false, 2, Slot::Holds,  false, true,  false, true},
    {"record, swept while held",         false, false, false, 1, Slot::Swept,  true,  false, false, false},
    {"kernel, swept while held",         true,  false, false, 1, Slot::Swept,  true,  false, false, false},
    {"kernel, swept, two holders",       true,  false, false, 2, Slot::Swept,  false, false, false, true},
    {"record, handle reused",            false, false, false, 1, Slot::Reused, true,  false, false, false},
    {"kernel, handle reused",            true,  false, false, 1, Slot::Reused, true,  false, false, false},
    {"kernel, handle reused, 2 holders", true,  false, false, 2, Slot::Reused, false, false, false, true},
};
// clang-format on

bool Destroyed(const std::vector<unsigned int>& log, unsigned int word)
{
    return std::find(log.begin(), log.end(), word) != log.end();
}

unsigned int Add(NamedCache& cache, unsigned int word)
{
    const Key4 key{word};
    unsigned int handle = 0;
    EXPECT_EQ(cache.AddData(key, NamedCache::ComputeHashCode(key), handle), 1u) << word;
    return handle;
}
} // namespace

TEST(CPublicStateCacheDataRelease, TheReleaseRuleByCountCacheKindCacheStateAndSlot)
{
    gfxtest::Gen4StateCacheHarness h;
    ASSERT_NE(h.Cache(), nullptr);
    for (const ReleaseCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::vector<unsigned int> destroyed;
        NamedEntry::s_pDestroyed = &destroyed;
        NamedCache* cache = nullptr;
        ASSERT_EQ(NamedCache::Create(2, c.evicting, h.Cache(), cache), 1u);

        const unsigned int handle = Add(*cache, 1);
        NamedEntry* entry = cache->GetData(handle);
        ASSERT_NE(entry, nullptr);
        entry->sourceDeleted = c.sourceDeleted;
        if (c.full)
        {
            Add(*cache, 2);
            ASSERT_TRUE(cache->IsFull());
        }
        std::vector<NamedEntry*> held;
        for (unsigned int i = 0; i < c.holders; ++i)
        {
            held.push_back(Holder::AcquireEntry(cache, handle));
            ASSERT_EQ(held.back(), entry);
        }
        h.LoseGeneralStateHeap();
        unsigned int reused = 0;
        if (c.slot != Slot::Holds)
        {
            cache->FreeData(handle); // the deleted-shader sweep, whatever the count
            if (c.slot == Slot::Reused)
            {
                reused = Add(*cache, 3);
                ASSERT_EQ(reused, handle);
            }
        }

        Holder::ReleaseEntry(cache, handle, held[0]);
        EXPECT_EQ(held[0], nullptr);
        EXPECT_EQ(Destroyed(destroyed, 1), c.destroyed);
        EXPECT_EQ(cache->HasReleasedEntry(), c.evictable);
        if (!c.destroyed)
        {
            EXPECT_EQ(cache->GetData(handle) == entry, c.listed);
            EXPECT_EQ(entry->GetIndirectState() != nullptr, c.keepsRegion);
            EXPECT_EQ(entry->GetRefCount(), (c.listed ? 1u : 0u) + c.holders - 1);
        }
        else
        {
            EXPECT_FALSE(c.listed);
        }
        if (reused != 0)
        {
            // The entry under the reused handle lost nothing.
            EXPECT_FALSE(Destroyed(destroyed, 3));
            ASSERT_NE(cache->GetData(reused), nullptr);
            EXPECT_EQ(cache->GetData(reused)->GetKey().w, 3u);
            EXPECT_EQ(cache->GetData(reused)->GetRefCount(), 1u);
        }
        // The other holders let go; then everything ends with the cache.
        for (unsigned int i = 1; i < held.size(); ++i)
        {
            Holder::ReleaseEntry(cache, handle, held[i]);
        }
        if (c.slot != Slot::Holds)
        {
            EXPECT_TRUE(Destroyed(destroyed, 1)) << "a swept entry ends with its last holder";
        }
        NamedCache::Delete(cache);
        EXPECT_TRUE(Destroyed(destroyed, 1));
        NamedEntry::s_pDestroyed = nullptr;
    }
    EXPECT_EQ(h.Heaps()->GetLiveList(INDIRECT_STATE_TYPE_GENERAL)->GetCount(), 0u);
}

TEST(CPublicStateCacheDataRelease, HandleZeroAndEmptySlotsNameNothingAndReleaseNothing)
{
    gfxtest::Gen4StateCacheHarness h;
    NamedCache* cache = nullptr;
    ASSERT_EQ(NamedCache::Create(4, false, h.Cache(), cache), 1u);
    const unsigned int handle = Add(*cache, 1);
    EXPECT_EQ(Holder::AcquireEntry(cache, 0), nullptr);
    EXPECT_EQ(Holder::AcquireEntry(cache, handle + 1), nullptr);
    EXPECT_EQ(Holder::AcquireEntry(cache, 5000), nullptr);
    EXPECT_EQ(Holder::AcquireEntry(static_cast<NamedCache*>(nullptr), handle), nullptr);
    NamedEntry* none = nullptr;
    Holder::ReleaseEntry(cache, handle, none);
    Holder::ReleaseEntry(cache, 0, none);
    EXPECT_EQ(cache->GetEntryCount(), 1u);
    EXPECT_EQ(cache->GetData(handle)->GetRefCount(), 1u);
    // Without its cache the rule only drops the reference.
    NamedEntry* held = Holder::AcquireEntry(cache, handle);
    Holder::ReleaseEntry(static_cast<NamedCache*>(nullptr), handle, held);
    EXPECT_EQ(cache->GetData(handle)->GetRefCount(), 1u);
    NamedCache::Delete(cache);
}
