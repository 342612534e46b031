// Tests of the keyed state cache: handles and their first-in-first-out reuse, capacity with and
// without eviction, the eviction sweep, hash-code collisions and trailing key bytes, bucket
// counts, lost entries and failed placements, failing entry creation, the life of the cache
// object, and every allocating operation under allocation failure. The entries are scripted
// test entries (support/StateCacheEntryDoubles.h).
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/cache/CStateCache.h"
#include "support/AllocFailure.h"
#include "support/StateCacheEntryDoubles.h"

using namespace GHAL3D;

namespace
{
// An 8-byte key: its hash code is (w0 << 1) ^ w1.
struct Key8
{
    uint32_t w[2];
    GFX_STATE_CACHE_KEY_EQUALITY(Key8)
};
// A 17-byte key: four words in the hash code, byte 16 in the equality only.
struct Key17
{
    unsigned char b[17];
    GFX_STATE_CACHE_KEY_EQUALITY(Key17)
};

typedef CStandInStateCacheData<Key8> Entry8;
typedef CStateCache<Key8, Entry8> Cache8;
typedef CKernelProgramStateCache<Key8, Entry8> KernelCache8;
typedef gfxtest::ScopedScriptedEntries<Key8> Scripted8;
typedef CStandInStateCacheData<Key17> Entry17;
typedef CStateCache<Key17, Entry17> Cache17;

Key8 K(uint32_t w0, uint32_t w1 = 0)
{
    return Key8{{w0, w1}};
}

// A cache pointer released at the end of the test.
template <class C> struct Owned
{
    C* p = nullptr;
    Owned() = default;
    explicit Owned(unsigned int capacity, bool evict = false)
    {
        EXPECT_EQ(C::Create(capacity, evict, nullptr, p), 1u);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { C::Delete(p); }
    C* operator->() const { return p; }
};

// Finds the key, inserting it after a miss: the getter's order. Returns the step's result.
template <class C> RETVAL Get(C& cache, const typename C::KeyType& key, unsigned int& handle)
{
    const unsigned int code = C::ComputeHashCode(key);
    const RETVAL found = cache.FindData(key, code, handle);
    if (handle != 0)
    {
        return found;
    }
    return cache.AddData(key, code, handle);
}

template <class C> unsigned int Insert(C& cache, const typename C::KeyType& key)
{
    unsigned int handle = 0;
    EXPECT_EQ(cache.AddData(key, C::ComputeHashCode(key), handle), 1u);
    return handle;
}

template <class C> unsigned int Find(C& cache, const typename C::KeyType& key)
{
    unsigned int handle = 0;
    EXPECT_EQ(cache.FindData(key, C::ComputeHashCode(key), handle), 1u);
    return handle;
}

// The freed handles in the order they will be handed out again.
template <class C> std::vector<unsigned int> FreeQueue(const C& cache)
{
    std::vector<unsigned int> out;
    auto* queue = cache.GetEntryTable().GetFreeIndexQueue();
    if (queue == nullptr)
    {
        return out;
    }
    auto it = queue->End();
    while (it != queue->Begin())
    {
        --it;
        out.push_back(*it);
    }
    return out;
}

// What a caller can see of a cache.
struct CacheImage
{
    unsigned int entries;
    unsigned int keys;
    unsigned int tableSize;
    unsigned int highWaterMark;
    std::vector<unsigned int> freeQueue;
    std::vector<const void*> table;
    bool released;
    bool operator==(const CacheImage& o) const
    {
        return entries == o.entries && keys == o.keys && tableSize == o.tableSize &&
               highWaterMark == o.highWaterMark && freeQueue == o.freeQueue && table == o.table &&
               released == o.released;
    }
};

template <class C> CacheImage ImageOf(const C& cache)
{
    CacheImage image{cache.GetEntryCount(),
                     cache.GetKeyIndex().GetCount(),
                     cache.GetEntryTable().GetSize(),
                     cache.GetEntryTable().GetHighWaterMark(),
                     FreeQueue(cache),
                     {},
                     cache.HasReleasedEntry()};
    for (unsigned int h = 0; h < cache.GetEntryTable().GetSize(); ++h)
    {
        image.table.push_back(cache.GetData(h));
    }
    return image;
}

// Takes a second reference on the entry, as an entry that uses it would.
template <class C> void Use(C& cache, unsigned int handle)
{
    ASSERT_NE(cache.GetData(handle), nullptr);
    cache.GetData(handle)->Acquire();
}
template <class C> void Unuse(C& cache, unsigned int handle)
{
    cache.GetData(handle)->Release();
}
} // namespace

TEST(CStateCacheTest, HandlesStartAtOneAndFreedHandlesComeBackFirstInFirstOut)
{
    Owned<Cache8> cache(128);
    EXPECT_EQ(cache->GetData(0), nullptr);
    EXPECT_EQ(Insert(*cache.p, K(10)), 1u);
    EXPECT_EQ(Insert(*cache.p, K(20)), 2u);
    cache->FreeData(1);
    cache->FreeData(2);
    EXPECT_EQ(cache->GetEntryCount(), 0u);
    EXPECT_EQ(Find(*cache.p, K(10)), 0u);
    EXPECT_EQ(Insert(*cache.p, K(30)), 1u);
    EXPECT_EQ(Insert(*cache.p, K(40)), 2u);
    EXPECT_EQ(Insert(*cache.p, K(50)), 3u);
    EXPECT_EQ(Find(*cache.p, K(30)), 1u);
    EXPECT_EQ(Find(*cache.p, K(50)), 3u);
    EXPECT_EQ(cache->GetData(3)->GetKey(), K(50));
    EXPECT_EQ(cache->GetData(3)->GetHashCode(), (50u << 1) ^ 0u);
    EXPECT_EQ(cache->GetEntryCount(), 3u);
    EXPECT_EQ(cache->GetKeyIndex().GetCount(), 3u);
}

TEST(CStateCacheTest, FreeDataIgnoresHandleZeroHandlesBeyondTheTableAndFreedHandles)
{
    Owned<Cache8> cache(128);
    Insert(*cache.p, K(1));
    const CacheImage before = ImageOf(*cache.p);
    for (unsigned int handle : {0u, 2u, 127u, 128u, 5000u, 0xFFFFFFFFu})
    {
        cache->FreeData(handle);
    }
    EXPECT_TRUE(ImageOf(*cache.p) == before);
    cache->FreeData(1);
    cache->FreeData(1);
    EXPECT_EQ(FreeQueue(*cache.p), std::vector<unsigned int>{1});
    EXPECT_EQ(cache->GetEntryCount(), 0u);
}

TEST(CStateCacheTest, ACacheWithoutEvictionRefusesTheEntryBeyondItsCapacity)
{
    gfxtest::StateCacheEntryScript script;
    Scripted8 scripted;
    Owned<Cache8> cache(128);
    for (uint32_t i = 1; i <= 128; ++i)
    {
        ASSERT_EQ(Insert(*cache.p, K(i)), i);
    }
    EXPECT_TRUE(cache->IsFull());
    cache->SetReleasedEntry();
    const CacheImage before = ImageOf(*cache.p);
    unsigned int handle = 7;
    EXPECT_EQ(cache->AddData(K(129), Cache8::ComputeHashCode(K(129)), handle), 0x20004u);
    EXPECT_EQ(handle, 0u);
    EXPECT_TRUE(ImageOf(*cache.p) == before);
    EXPECT_EQ(script.DestroyedTags().size(), 0u);
    // The table holds capacity + 1 elements: handle 0 and the 128 entries.
    EXPECT_EQ(cache->GetEntryTable().GetSize(), 129u);
}

TEST(CStateCacheTest, AFullKernelCacheSweepsOnlyOnceAnEntryWasReleased)
{
    gfxtest::StateCacheEntryScript script;
    Scripted8 scripted;
    Owned<KernelCache8> cache(4, true);
    for (uint32_t i = 1; i <= 4; ++i)
    {
        Insert(*cache.p, K(i));
    }
    Use(*cache.p, 2);
    Use(*cache.p, 3);

    // Released-entry flag clear: refused without a sweep.
    unsigned int handle = 0;
    EXPECT_EQ(cache->AddData(K(5), KernelCache8::ComputeHashCode(K(5)), handle), 0x20004u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(cache->GetEntryCount(), 4u);

    // With the flag: entries 1 and 4 (held by the cache alone) go in handle order, the new
    // entry takes the oldest freed handle, and the flag is clear.
    cache->SetReleasedEntry();
    EXPECT_EQ(cache->AddData(K(5), KernelCache8::ComputeHashCode(K(5)), handle), 1u);
    EXPECT_EQ(handle, 1u);
    EXPECT_EQ(script.DestroyedTags().size(), 2u);
    EXPECT_EQ(script.log[4], (gfxtest::StateCacheEntryEvent{false, 0, 1}));
    EXPECT_EQ(script.log[5], (gfxtest::StateCacheEntryEvent{false, 0, 4}));
    EXPECT_FALSE(cache->HasReleasedEntry());
    EXPECT_EQ(cache->GetEntryCount(), 3u);
    EXPECT_EQ(Find(*cache.p, K(1)), 0u);
    EXPECT_EQ(Find(*cache.p, K(2)), 2u);
    EXPECT_EQ(Insert(*cache.p, K(6)), 4u);

    // Everything in use: the sweep frees nothing, the insertion is refused and the flag ends
    // clear.
    Use(*cache.p, 1);
    Use(*cache.p, 4);
    cache->SetReleasedEntry();
    EXPECT_EQ(cache->AddData(K(7), KernelCache8::ComputeHashCode(K(7)), handle), 0x20004u);
    EXPECT_EQ(handle, 0u);
    EXPECT_FALSE(cache->HasReleasedEntry());
    EXPECT_EQ(cache->GetEntryCount(), 4u);
    for (unsigned int h = 1; h <= 4; ++h)
    {
        Unuse(*cache.p, h);
    }
}

TEST(CStateCacheTest, TheSweepNeedsBothFlagsAndClearsTheReleasedEntryFlag)
{
    gfxtest::StateCacheEntryScript script;
    Scripted8 scripted;
    Owned<Cache8> plain(8, false);
    Insert(*plain.p, K(1));
    plain->SetReleasedEntry();
    plain->FreeUnusedData();
    EXPECT_EQ(plain->GetEntryCount(), 1u);
    EXPECT_TRUE(plain->HasReleasedEntry());

    Owned<Cache8> evicting(8, true);
    Insert(*evicting.p, K(1));
    evicting->FreeUnusedData();
    EXPECT_EQ(evicting->GetEntryCount(), 1u);
    evicting->SetReleasedEntry();
    evicting->FreeUnusedData();
    EXPECT_EQ(evicting->GetEntryCount(), 0u);
    EXPECT_FALSE(evicting->HasReleasedEntry());
    // An empty cache's sweep clears the flag too.
    evicting->SetReleasedEntry();
    evicting->FreeUnusedData();
    EXPECT_FALSE(evicting->HasReleasedEntry());
}

TEST(CStateCacheTest, KeysWithTheSameHashCodeAreBothFound)
{
    Owned<Cache8> cache(128);
    // (0 << 1) ^ 0 and (1 << 1) ^ 2 are both 0; (3 << 1) ^ 6 as well.
    const Key8 keys[] = {K(0, 0), K(1, 2), K(3, 6)};
    for (const Key8& key : keys)
    {
        ASSERT_EQ(Cache8::ComputeHashCode(key), 0u);
    }
    EXPECT_EQ(Insert(*cache.p, keys[0]), 1u);
    EXPECT_EQ(Insert(*cache.p, keys[1]), 2u);
    EXPECT_EQ(Insert(*cache.p, keys[2]), 3u);
    EXPECT_EQ(Find(*cache.p, keys[0]), 1u);
    EXPECT_EQ(Find(*cache.p, keys[1]), 2u);
    EXPECT_EQ(Find(*cache.p, keys[2]), 3u);
    EXPECT_EQ(Find(*cache.p, K(2, 4)), 0u); // hash code 0 as well, never inserted
    cache->FreeData(2);
    EXPECT_EQ(Find(*cache.p, keys[0]), 1u);
    EXPECT_EQ(Find(*cache.p, keys[1]), 0u);
    EXPECT_EQ(Find(*cache.p, keys[2]), 3u);
}

TEST(CStateCacheTest, KeysThatDifferOnlyInTheirTrailingBytesAreDistinctEntries)
{
    Owned<Cache17> cache(128);
    Key17 a = {};
    for (unsigned int i = 0; i < 16; ++i)
    {
        a.b[i] = static_cast<unsigned char>(i + 1);
    }
    Key17 b = a;
    b.b[16] = 0x5A;
    EXPECT_EQ(Cache17::ComputeHashCode(a), Cache17::ComputeHashCode(b));
    EXPECT_EQ(Insert(*cache.p, a), 1u);
    EXPECT_EQ(Find(*cache.p, b), 0u);
    EXPECT_EQ(Insert(*cache.p, b), 2u);
    EXPECT_EQ(Find(*cache.p, a), 1u);
    EXPECT_EQ(Find(*cache.p, b), 2u);
}

TEST(CStateCacheTest, TheBucketCountFollowsTheCapacity)
{
    const struct
    {
        unsigned int capacity;
        unsigned int buckets;
    } cases[] = {{4096, 3079}, {2048, 1543}, {1024, 769}, {128, 97},  {0, 53},      {96, 53},
                 {97, 97},     {192, 97},    {193, 193},  {768, 389}, {6150, 3079}, {6151, 6151}};
    for (const auto& c : cases)
    {
        Cache8 cache(c.capacity, false, nullptr);
        EXPECT_EQ(cache.GetKeyIndex().GetBucketCount(), c.buckets) << c.capacity;
        EXPECT_EQ(cache.GetCapacity(), c.capacity);
    }
}

TEST(CStateCacheTest, ConstructionAndInitializeReserveHandleZero)
{
    Cache8 fresh(40, true, reinterpret_cast<CStateProcessorCache*>(0x10));
    EXPECT_EQ(fresh.GetEntryTable().GetSize(), 40u);
    EXPECT_EQ(fresh.GetEntryTable().GetMaxSize(), 64u);
    EXPECT_EQ(fresh.GetEntryTable().GetHighWaterMark(), 0u);
    EXPECT_EQ(fresh.GetEntryCount(), 0u);
    EXPECT_TRUE(fresh.GetEvictWhenFull());
    EXPECT_FALSE(fresh.HasReleasedEntry());
    EXPECT_EQ(fresh.GetOwner(), reinterpret_cast<CStateProcessorCache*>(0x10));
    EXPECT_EQ(fresh.Initialize(), 1u);
    EXPECT_EQ(fresh.GetEntryTable().GetHighWaterMark(), 1u);

    // A cache of capacity 0 gets a one-element table and refuses every entry.
    Owned<Cache8> empty(0);
    ASSERT_NE(empty.p, nullptr);
    EXPECT_EQ(empty->GetEntryTable().GetSize(), 1u);
    EXPECT_TRUE(empty->IsFull());
    unsigned int handle = 0;
    EXPECT_EQ(empty->AddData(K(1), 2, handle), 0x20004u);
}

TEST(CStateCacheTest, ALostEntryIsPlacedAgainByTheLookupAndKeepsItsHandle)
{
    gfxtest::StateCacheEntryScript script;
    Scripted8 scripted;
    Owned<Cache8> cache(16);
    const unsigned int h = Insert(*cache.p, K(9));
    Scripted8::Of(cache->GetData(h))->SetLost(true);
    script.reallocateResult = 0x10000;
    unsigned int handle = 0;
    EXPECT_EQ(cache->FindData(K(9), Cache8::ComputeHashCode(K(9)), handle), 0x10000u);
    EXPECT_EQ(handle, h);
    EXPECT_TRUE(cache->GetData(h)->IsLost());
    script.reallocateResult = 1;
    EXPECT_EQ(Get(*cache.p, K(9), handle), 1u);
    EXPECT_EQ(handle, h);
    EXPECT_EQ(script.reallocations, 2u);
    // Not lost any more: no further placement.
    EXPECT_EQ(Get(*cache.p, K(9), handle), 1u);
    EXPECT_EQ(script.reallocations, 2u);
    EXPECT_EQ(cache->GetEntryCount(), 1u);
}

TEST(CStateCacheTest, AFailedPlacementLeavesTheEntryCachedUnderItsHandle)
{
    gfxtest::StateCacheEntryScript script;
    Scripted8 scripted;
    Owned<Cache8> cache(16);
    script.allocateResult = 0x10000;
    unsigned int handle = 0;
    EXPECT_EQ(cache->AddData(K(3), Cache8::ComputeHashCode(K(3)), handle), 0x10000u);
    EXPECT_EQ(handle, 1u);
    EXPECT_EQ(cache->GetEntryCount(), 1u);
    ASSERT_NE(cache->GetData(1), nullptr);
    Scripted8::Of(cache->GetData(1))->SetLost(true);
    script.reallocateResult = 1;
    EXPECT_EQ(cache->FindData(K(3), Cache8::ComputeHashCode(K(3)), handle), 1u);
    EXPECT_EQ(handle, 1u);
    EXPECT_EQ(script.reallocations, 1u);
}

TEST(CStateCacheTest, AFailingEntryCreateGivesItsResultAndLeavesTheCacheAsItWas)
{
    gfxtest::StateCacheEntryScript script;
    Scripted8 scripted;
    Owned<Cache8> cache(16);
    Insert(*cache.p, K(1));
    Insert(*cache.p, K(2));
    Insert(*cache.p, K(3));
    cache->FreeData(2);
    cache->FreeData(1);
    const CacheImage before = ImageOf(*cache.p);
    for (RETVAL failure : {0x2u, 0x8u, 0x10000u, 0x0u})
    {
        script.initializeResult = failure;
        unsigned int handle = 5;
        EXPECT_EQ(cache->AddData(K(4), Cache8::ComputeHashCode(K(4)), handle), failure);
        EXPECT_EQ(handle, 0u);
        EXPECT_TRUE(ImageOf(*cache.p) == before) << failure;
    }
    script.initializeResult = 1;
    // The handles still come back in the order they were freed.
    EXPECT_EQ(Insert(*cache.p, K(4)), 2u);
    EXPECT_EQ(Insert(*cache.p, K(5)), 1u);
    EXPECT_EQ(Insert(*cache.p, K(6)), 4u);
}

TEST(CStateCacheTest, TheCacheDeletesItsEntriesInHandleOrderAndKeepsThoseInUseAlive)
{
    gfxtest::StateCacheEntryScript script;
    Scripted8 scripted;
    Cache8* cache = nullptr;
    ASSERT_EQ(Cache8::Create(16, false, nullptr, cache), 1u);
    Insert(*cache, K(30));
    Insert(*cache, K(10));
    Insert(*cache, K(20));
    cache->FreeData(1);
    Insert(*cache, K(40)); // handle 1 again
    Entry8* kept = cache->GetData(2);
    kept->Acquire();
    script.log.clear();
    Cache8::Delete(cache);
    EXPECT_EQ(cache, nullptr);
    ASSERT_EQ(script.log.size(), 2u);
    EXPECT_EQ(script.log[0].firstWord, 40u);
    EXPECT_EQ(script.log[1].firstWord, 20u);
    EXPECT_EQ(kept->GetRefCount(), 1u);
    Entry8::Delete(kept);
    EXPECT_EQ(script.log.size(), 3u);
}

TEST(CStateCacheTest, DeleteOfNullDoesNothingAndASecondReferenceKeepsTheCache)
{
    Cache8* none = nullptr;
    Cache8::Delete(none);
    EXPECT_EQ(none, nullptr);
    KernelCache8* cache = nullptr;
    ASSERT_EQ(KernelCache8::Create(8, true, nullptr, cache), 1u);
    Insert(*cache, K(1));
    cache->Acquire();
    KernelCache8* alias = cache;
    KernelCache8::Delete(cache);
    EXPECT_EQ(cache, nullptr);
    EXPECT_EQ(alias->GetRefCount(), 1u);
    EXPECT_EQ(Find(*alias, K(1)), 1u);
    KernelCache8::Delete(alias);
}

TEST(CStateCacheTest, CreateUnderAllocationFailureGivesEightAndNoCache)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Cache8* cache = reinterpret_cast<Cache8*>(1);
            p.Arm();
            const RETVAL result = Cache8::Create(4096, true, nullptr, cache);
            p.Disarm();
            // Only the bucket array's own free-index queue (which it never uses) may be
            // missing from a cache that is made.
            if (result == 8u)
            {
                EXPECT_TRUE(p.Fired());
                EXPECT_EQ(cache, nullptr);
                return;
            }
            ASSERT_EQ(result, 1u);
            ASSERT_NE(cache, nullptr);
            EXPECT_EQ(Insert(*cache, K(1)), 1u);
            cache->FreeData(1);
            EXPECT_EQ(Insert(*cache, K(2)), 1u);
            EXPECT_EQ(cache->GetKeyIndex().GetBucketCount(), 3079u);
            Cache8::Delete(cache);
        });
}

// Every insertion that runs out of memory returns 8 and leaves the cache as it was, in each
// state that reaches a different allocation: a new cache (the entry, the first node and the
// first bucket list), a freed handle waiting in the queue, and a handle at the end of the
// entry table (the table grows).
TEST(CStateCacheTest, AnInsertionOutOfMemoryReturnsEightAndLeavesTheCacheAsItWas)
{
    struct Case
    {
        const char* name;
        unsigned int capacity;
        unsigned int filled; // entries made first, keys 1 to filled
        unsigned int freed;  // then this handle freed (0: none)
        unsigned int expectedHandle;
    };
    const Case cases[] = {
        {"new cache", 32, 0, 0, 1},
        {"freed handle", 32, 5, 3, 3},
        {"table grows", 32, 31, 0, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gfxtest::StateCacheEntryScript script;
        Scripted8 scripted;
        uint64_t failures = gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                Owned<Cache8> cache(c.capacity);
                for (uint32_t i = 1; i <= c.filled; ++i)
                {
                    Insert(*cache.p, K(i));
                }
                if (c.freed != 0)
                {
                    cache->FreeData(c.freed);
                }
                const CacheImage before = ImageOf(*cache.p);
                const Key8 key = K(1000);
                unsigned int handle = 0;
                p.Arm();
                const RETVAL result = cache->AddData(key, Cache8::ComputeHashCode(key), handle);
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(handle, 0u);
                    EXPECT_TRUE(ImageOf(*cache.p) == before);
                    EXPECT_EQ(Find(*cache.p, key), 0u);
                    EXPECT_EQ(Insert(*cache.p, key), c.expectedHandle);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                    EXPECT_EQ(handle, c.expectedHandle);
                }
                EXPECT_EQ(Find(*cache.p, key), c.expectedHandle);
            });
        EXPECT_GE(failures, c.filled == 31 ? 2u : 1u);
    }
}

// FreeData and the sweep queue freed handles; a handle whose queue node cannot be had is not
// reused, but its entry is freed all the same.
TEST(CStateCacheTest, FreeingUnderAllocationFailureStillFreesTheEntry)
{
    gfxtest::StateCacheEntryScript script;
    Scripted8 scripted;
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            Owned<KernelCache8> cache(4, true);
            for (uint32_t i = 1; i <= 4; ++i)
            {
                Insert(*cache.p, K(i));
            }
            Use(*cache.p, 3);
            p.Arm();
            cache->FreeData(2);
            cache->SetReleasedEntry();
            cache->FreeUnusedData();
            const bool failed = p.Disarm();
            EXPECT_EQ(cache->GetEntryCount(), 1u);
            EXPECT_EQ(cache->GetKeyIndex().GetCount(), 1u);
            EXPECT_EQ(Find(*cache.p, K(2)), 0u);
            EXPECT_EQ(Find(*cache.p, K(3)), 3u);
            const std::vector<unsigned int> queue = FreeQueue(*cache.p);
            if (!failed)
            {
                EXPECT_EQ(queue, (std::vector<unsigned int>{2, 1, 4}));
            }
            EXPECT_LE(queue.size(), 3u);
            Unuse(*cache.p, 3);
        });
}
