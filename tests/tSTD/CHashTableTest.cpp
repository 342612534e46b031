// Tests of tSTD::CHashTable and tSTD::Hash: bucket sizes, the hash fold, duplicate keys,
// bucket-list life, allocation failure, and the key contract with stand-in keys of every
// key size in use, compared over all their bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texstate.h"
#include "GHAL3D/allocator"
#include "support/AllocFailure.h"
#include "tSTD/CHashTable.h"

namespace
{
using UIntTable = tSTD::CHashTable<unsigned int, unsigned int, GHAL3D::CAllocator>;

// Stand-in of the state caches' key comparison: the first length / 4 words in order, then
// the remaining 0 to 3 bytes.
bool StateCacheKeyIsEqualTo(const void* first, const void* second, unsigned int length)
{
    const unsigned char* a = static_cast<const unsigned char*>(first);
    const unsigned char* b = static_cast<const unsigned char*>(second);
    for (unsigned int i = 0; i < length / 4; ++i)
    {
        uint32_t wa, wb;
        std::memcpy(&wa, a + 4 * i, 4);
        std::memcpy(&wb, b + 4 * i, 4);
        if (wa != wb)
        {
            return false;
        }
    }
    for (unsigned int i = length & ~3u; i < length; ++i)
    {
        if (a[i] != b[i])
        {
            return false;
        }
    }
    return true;
}

// A state-cache key of N bytes, compared through the word-then-byte comparison.
template <unsigned int N> struct StateCacheKey
{
    unsigned char bytes[N];
    bool operator==(const StateCacheKey& other) const
    {
        return StateCacheKeyIsEqualTo(this, &other, N);
    }
};

// A value-numbering (or sampler-state) key of N bytes: all bytes equal.
template <unsigned int N> struct ByteKey
{
    unsigned char bytes[N];
    bool operator==(const ByteKey& other) const { return std::memcmp(bytes, other.bytes, N) == 0; }
};

// The direct constant-buffer access type: three 32-bit fields compared in order.
struct AccessTypeKey
{
    uint32_t bytes[3];
    bool operator==(const AccessTypeKey& other) const
    {
        return bytes[0] == other.bytes[0] && bytes[1] == other.bytes[1] &&
               bytes[2] == other.bytes[2];
    }
};

template <class K> K MakeKey(unsigned int seed)
{
    K key;
    unsigned char* p = reinterpret_cast<unsigned char*>(&key);
    for (size_t i = 0; i < sizeof(K); ++i)
    {
        p[i] = static_cast<unsigned char>(seed * 131 + i * 7 + 1);
    }
    return key;
}

template <class K> K WithByteChanged(K key, size_t i)
{
    reinterpret_cast<unsigned char*>(&key)[i] ^= 0x5A;
    return key;
}

// The hash code of a key of seeded bytes is h = (h << 1) ^ w over all its whole words.
template <class K> void CheckFoldOver()
{
    using Table = tSTD::CHashTable<K, unsigned int, GHAL3D::CAllocator>;
    for (unsigned int seed : {1u, 2u, 3u})
    {
        const K key = MakeKey<K>(seed);
        uint32_t h = 0;
        for (size_t i = 0; i < sizeof(K) / 4; ++i)
        {
            uint32_t w;
            std::memcpy(&w, reinterpret_cast<const unsigned char*>(&key) + 4 * i, 4);
            h = (h << 1) ^ w;
        }
        EXPECT_EQ(typename Table::CHashKey(key).GetHashCode(), h) << sizeof(K) << " bytes";
    }
}

// The contract the table relies on, for one key type: a key differing from a stored one in
// any single byte is a different key; the hash code ignores the 1 to 3 trailing bytes and
// all but the last 32 whole words, and the equality tells those keys apart.
template <class K> void CheckKeyContract()
{
    using Table = tSTD::CHashTable<K, unsigned int, GHAL3D::CAllocator>;
    using HashKey = typename Table::CHashKey;
    SCOPED_TRACE(::testing::Message() << "key of " << sizeof(K) << " bytes");
    const size_t words = sizeof(K) / 4;

    Table table(97);
    const K base = MakeKey<K>(1);
    ASSERT_TRUE(table.Add(base, 1000));
    for (size_t i = 0; i < sizeof(K); ++i)
    {
        const K other = WithByteChanged(base, i);
        unsigned int out = 7;
        ASSERT_FALSE(table.Get(other, out)) << "byte " << i;
        EXPECT_EQ(out, 7u);
        // The change flips bits 1, 3, 4 and 6 of byte i; word i / 4 is shifted left by
        // words - 1 - i / 4 bits, so it reaches the code while its lowest flipped bit stays
        // below bit 32.
        const bool hashed = i < 4 * words && 8 * (i % 4) + 1 + (words - 1 - i / 4) < 32;
        EXPECT_EQ(HashKey(other).GetHashCode() != HashKey(base).GetHashCode(), hashed)
            << "byte " << i;
        ASSERT_TRUE(table.Add(other, static_cast<unsigned int>(i)));
    }
    EXPECT_EQ(table.GetCount(), sizeof(K) + 1);
    for (size_t i = 0; i < sizeof(K); i += 1 + sizeof(K) / 64)
    {
        unsigned int out = 0;
        ASSERT_TRUE(table.Get(WithByteChanged(base, i), out));
        EXPECT_EQ(out, i);
    }
    unsigned int out = 0;
    ASSERT_TRUE(table.Get(base, out));
    EXPECT_EQ(out, 1000u);
    ASSERT_TRUE(table.Remove(HashKey(base), out));
    EXPECT_FALSE(table.Get(base, out));
}
} // namespace

TEST(CHashTableTest, GetHashSize)
{
    const unsigned int cases[][2] = {{0, 53},      {96, 53},     {97, 97},           {128, 97},
                                     {192, 97},    {193, 193},   {388, 193},         {389, 389},
                                     {768, 389},   {1024, 769},  {2048, 1543},       {4096, 3079},
                                     {6150, 3079}, {6151, 6151}, {0xFFFFFFFFu, 6151}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(UIntTable::GetHashSize(c[0]), c[1]) << c[0];
    }
    UIntTable table(1024);
    EXPECT_EQ(table.GetBucketCount(), 769u);
    tSTD::CHashTable<unsigned int, unsigned int, __GFXallocator> front(97);
    EXPECT_EQ(front.GetBucketCount(), 97u);
}

TEST(CHashTableTest, HashFoldsWholeWords)
{
    EXPECT_EQ(UIntTable::CHashKey(0xDEADBEEFu).GetHashCode(), 0xDEADBEEFu);
    const uint64_t pointer = 0x0000123487654321ull;
    using PointerTable = tSTD::CHashTable<const void*, unsigned int, GHAL3D::CAllocator>;
    const void* p = reinterpret_cast<const void*>(static_cast<uintptr_t>(pointer));
    EXPECT_EQ(PointerTable::CHashKey(p).GetHashCode(), (0x87654321u << 1) ^ 0x00001234u);

    // 72 bytes: the fold of its 18 words.
    using SamplerTable = tSTD::CHashTable<ByteKey<72>, unsigned int, __GFXallocator>;
    ByteKey<72> key{};
    uint32_t words[18];
    for (uint32_t i = 0; i < 18; ++i)
    {
        words[i] = 0x01010101u * (i + 1);
    }
    std::memcpy(key.bytes, words, sizeof(words));
    uint32_t h = 0;
    for (uint32_t w : words)
    {
        h = (h << 1) ^ w;
    }
    EXPECT_EQ(SamplerTable::CHashKey(key).GetHashCode(), h);

    // Sizes around the four-word steps and the 32-word reach, against the plain fold.
    CheckFoldOver<ByteKey<12>>();
    CheckFoldOver<ByteKey<17>>();
    CheckFoldOver<ByteKey<20>>();
    CheckFoldOver<ByteKey<67>>();
    CheckFoldOver<ByteKey<124>>();
    CheckFoldOver<ByteKey<128>>();
    CheckFoldOver<ByteKey<132>>();
    CheckFoldOver<ByteKey<849>>();
}

TEST(CHashTableTest, KeysLandInHashModBuckets)
{
    UIntTable table(0);
    ASSERT_EQ(table.GetBucketCount(), 53u);
    ASSERT_TRUE(table.Add(1u, 10));
    ASSERT_TRUE(table.Add(54u, 20));
    EXPECT_EQ(table.GetHashIndex(UIntTable::CHashKey(54u)), 1u);
    ASSERT_NE(table.GetBucket(1), nullptr);
    EXPECT_EQ(table.GetBucket(1)->GetCount(), 2u);
    for (unsigned int i = 0; i < 53; ++i)
    {
        if (i != 1)
        {
            EXPECT_EQ(table.GetBucket(i), nullptr) << i;
        }
    }
    unsigned int out = 0;
    ASSERT_TRUE(table.Get(1u, out));
    EXPECT_EQ(out, 10u);
    ASSERT_TRUE(table.Get(54u, out));
    EXPECT_EQ(out, 20u);
    EXPECT_FALSE(table.Get(107u, out)); // same bucket, absent
}

TEST(CHashTableTest, DuplicateKeysNewestFirstAndLastRemoveDeletesTheList)
{
    UIntTable table(0);
    unsigned int out = 99;
    EXPECT_FALSE(table.Get(5u, out));
    EXPECT_EQ(out, 99u) << "a miss leaves the output alone";

    ASSERT_TRUE(table.Add(5u, 1));
    ASSERT_TRUE(table.Add(5u, 2));
    EXPECT_EQ(table.GetCount(), 2u);
    ASSERT_TRUE(table.Get(5u, out));
    EXPECT_EQ(out, 2u);
    const UIntTable::CHashKey key(5u);
    ASSERT_TRUE(table.Remove(key, out));
    EXPECT_EQ(out, 2u);
    ASSERT_TRUE(table.Get(key, out));
    EXPECT_EQ(out, 1u);
    const int64_t before = tSTD::AllocTest::Outstanding();
    ASSERT_TRUE(table.Remove(key, out));
    EXPECT_EQ(out, 1u);
    EXPECT_EQ(table.GetBucket(5), nullptr);
    // The node, the list and the list's two nodes (one in use, one pooled) are gone.
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before - 4);
    out = 42;
    EXPECT_FALSE(table.Remove(key, out));
    EXPECT_EQ(out, 42u);
    EXPECT_EQ(table.GetCount(), 0u);
}

TEST(CHashTableTest, EveryEntryOfASharedBucketStaysReachable)
{
    // Keys 1, 54, 107 and 160 share bucket 1 of 53. After every add and every removal
    // (front, middle, back), each present key yields its element and each removed one
    // nothing.
    UIntTable table(0);
    const unsigned int keys[] = {1, 54, 107, 160};
    bool present[4] = {};
    auto check = [&]()
    {
        unsigned int count = 0;
        for (unsigned int k = 0; k < 4; ++k)
        {
            unsigned int out = 77;
            EXPECT_EQ(table.Get(keys[k], out), present[k]) << keys[k];
            EXPECT_EQ(out, present[k] ? keys[k] * 10 : 77u) << keys[k];
            count += present[k] ? 1 : 0;
        }
        EXPECT_EQ(table.GetCount(), count);
        if (count == 0)
        {
            EXPECT_EQ(table.GetBucket(1), nullptr);
        }
        else
        {
            ASSERT_NE(table.GetBucket(1), nullptr);
            EXPECT_EQ(table.GetBucket(1)->GetCount(), count);
        }
    };
    for (unsigned int k = 0; k < 4; ++k)
    {
        ASSERT_TRUE(table.Add(keys[k], keys[k] * 10));
        present[k] = true;
        check();
    }
    // Newest (front), then a middle one, then the oldest (back), then the last.
    for (unsigned int k : {3u, 1u, 0u, 2u})
    {
        unsigned int out = 0;
        ASSERT_TRUE(table.Remove(keys[k], out));
        EXPECT_EQ(out, keys[k] * 10);
        present[k] = false;
        check();
    }
    // The bucket comes back to life.
    ASSERT_TRUE(table.Add(107u, 1070));
    present[2] = true;
    check();
}

TEST(CHashTableTest, BucketIndexIsTheRemainderForEveryBucketCount)
{
    // A 32-bit key is its own hash code, so the index must be the key modulo the count.
    for (unsigned int buckets : {53u, 97u, 193u, 389u, 769u, 1543u, 3079u, 6151u})
    {
        UIntTable table(buckets);
        ASSERT_EQ(table.GetBucketCount(), buckets);
        std::vector<uint32_t> codes = {0,           1,           buckets - 1,
                                       buckets,     buckets + 1, 0x7FFFFFFFu,
                                       0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
        for (uint32_t m = 0xFFFFFFFFu / buckets - 2; m <= 0xFFFFFFFFu / buckets; ++m)
        {
            codes.push_back(m * buckets - 1);
            codes.push_back(m * buckets);
            codes.push_back(m * buckets + 1);
        }
        uint32_t seed = buckets;
        for (unsigned int i = 0; i < 20000; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            codes.push_back(seed);
        }
        for (uint32_t code : codes)
        {
            ASSERT_EQ(table.GetHashIndex(UIntTable::CHashKey(code)), code % buckets)
                << code << " with " << buckets << " buckets";
        }
        ASSERT_TRUE(table.Add(0xFFFFFFFFu, 5));
        EXPECT_NE(table.GetBucket(0xFFFFFFFFu % buckets), nullptr);
    }
}

TEST(CHashTableTest, ManyEntriesComeAndGoAndTheMemoryWithThem)
{
    // Enough entries for many nodes and lists per bucket and per block of memory; once the
    // last one is gone the table holds what a new table holds, and it starts over.
    const int64_t before = tSTD::AllocTest::Outstanding();
    UIntTable table(97);
    const int64_t empty = tSTD::AllocTest::Outstanding();
    for (unsigned int round = 0; round < 2; ++round)
    {
        for (unsigned int i = 0; i < 3000; ++i)
        {
            ASSERT_TRUE(table.Add(i * 7, i));
        }
        EXPECT_EQ(table.GetCount(), 3000u);
        for (unsigned int i = 0; i < 3000; ++i)
        {
            unsigned int out = 0;
            ASSERT_TRUE(table.Get(i * 7, out));
            ASSERT_EQ(out, i);
        }
        // Every third key first, then the rest backwards.
        for (unsigned int i = 0; i < 3000; i += 3)
        {
            unsigned int out = 0;
            ASSERT_TRUE(table.Remove(i * 7, out));
            ASSERT_EQ(out, i);
        }
        for (unsigned int i = 3000; i-- > 0;)
        {
            unsigned int out = 0;
            ASSERT_EQ(table.Remove(i * 7, out), i % 3 != 0) << i;
        }
        EXPECT_EQ(table.GetCount(), 0u);
        for (unsigned int b = 0; b < 97; ++b)
        {
            EXPECT_EQ(table.GetBucket(b), nullptr);
        }
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), empty);
    }
    EXPECT_GT(empty, before);
}

// An element that counts its live copies, so that missing or repeated destruction shows.
struct CountedElement
{
    static int64_t live;
    unsigned int value = 0;
    CountedElement() { ++live; }
    explicit CountedElement(unsigned int v) : value(v) { ++live; }
    CountedElement(const CountedElement& other) : value(other.value) { ++live; }
    CountedElement& operator=(const CountedElement& other)
    {
        value = other.value;
        return *this;
    }
    ~CountedElement() { --live; }
};
int64_t CountedElement::live = 0;

TEST(CHashTableTest, ElementsWithDestructorsAreDestroyedOnce)
{
    using Table = tSTD::CHashTable<unsigned int, CountedElement, GHAL3D::CAllocator>;
    const int64_t blocks = tSTD::AllocTest::Outstanding();
    {
        Table table(0);
        for (unsigned int i = 0; i < 200; ++i)
        {
            ASSERT_TRUE(table.Add(i, CountedElement(i)));
        }
        EXPECT_EQ(CountedElement::live, 200);
        CountedElement out;
        for (unsigned int i = 0; i < 200; i += 2)
        {
            ASSERT_TRUE(table.Remove(i, out));
            EXPECT_EQ(out.value, i);
        }
        EXPECT_EQ(CountedElement::live, 101);
        ASSERT_TRUE(table.Get(7u, out));
        EXPECT_EQ(out.value, 7u);
    }
    EXPECT_EQ(CountedElement::live, 0);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), blocks);
}

TEST(CHashTableTest, DestructionFreesEverythingButNotPointedToObjects)
{
    const int64_t before = tSTD::AllocTest::Outstanding();
    int objects[100] = {};
    {
        tSTD::CHashTable<unsigned int, int*, GHAL3D::CAllocator>* table =
            new tSTD::CHashTable<unsigned int, int*, GHAL3D::CAllocator>(97);
        ASSERT_NE(table, nullptr);
        table->Acquire();
        for (unsigned int i = 0; i < 100; ++i)
        {
            ASSERT_TRUE(table->Add(i * 3, &objects[i]));
        }
        int* out = nullptr;
        ASSERT_TRUE(table->Get(297u, out));
        EXPECT_EQ(out, &objects[99]);
        EXPECT_EQ(table->Release(), 0u);
    }
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
    objects[0] = 1; // still ours
}

TEST(CHashTableTest, KeyContractForEveryKeySizeInUse)
{
    // Sampler-state key (72 bytes) and the access type (12 bytes, three fields).
    CheckKeyContract<ByteKey<72>>();
    CheckKeyContract<AccessTypeKey>();
    // Value-numbering keys.
    CheckKeyContract<ByteKey<158>>();
    CheckKeyContract<ByteKey<149>>();
    CheckKeyContract<ByteKey<226>>();
    CheckKeyContract<ByteKey<210>>();
    CheckKeyContract<ByteKey<126>>();
    CheckKeyContract<ByteKey<272>>();
    CheckKeyContract<ByteKey<164>>();
    CheckKeyContract<ByteKey<67>>();
    CheckKeyContract<ByteKey<94>>();
    CheckKeyContract<ByteKey<357>>();
    CheckKeyContract<ByteKey<849>>();
    CheckKeyContract<ByteKey<129>>();
    CheckKeyContract<ByteKey<69>>();
}

TEST(CHashTableTest, KeyContractForStateCacheKeySizes)
{
    CheckKeyContract<StateCacheKey<4>>();
    CheckKeyContract<StateCacheKey<8>>();
    CheckKeyContract<StateCacheKey<12>>();
    CheckKeyContract<StateCacheKey<16>>();
    CheckKeyContract<StateCacheKey<17>>();
    CheckKeyContract<StateCacheKey<24>>();
    CheckKeyContract<StateCacheKey<32>>();
    CheckKeyContract<StateCacheKey<33>>();
    CheckKeyContract<StateCacheKey<36>>();
    CheckKeyContract<StateCacheKey<38>>();
    CheckKeyContract<StateCacheKey<48>>();
    CheckKeyContract<StateCacheKey<54>>();
    CheckKeyContract<StateCacheKey<60>>();
    CheckKeyContract<StateCacheKey<68>>();
    CheckKeyContract<StateCacheKey<144>>();
    CheckKeyContract<StateCacheKey<161>>();
    CheckKeyContract<StateCacheKey<592>>();
}

TEST(CHashTableTest, AddUnderAllocationFailure)
{
    // A new bucket (list, node, list node) and one that key 7 holds (node, list node).
    for (unsigned int key : {8u, 60u})
    {
        gfxtest::ForEachAllocationFailure(
            [key](gfxtest::AllocFailurePoint& p)
            {
                UIntTable table(0);
                ASSERT_TRUE(table.Add(7u, 1));
                p.Arm();
                const bool added = table.Add(key, 2);
                if (p.Disarm())
                {
                    EXPECT_FALSE(added);
                    EXPECT_EQ(table.GetCount(), 1u);
                    unsigned int out = 0;
                    ASSERT_TRUE(table.Get(7u, out));
                    EXPECT_EQ(out, 1u);
                    EXPECT_FALSE(table.Get(key, out));
                    EXPECT_EQ(table.GetBucket(7)->GetCount(), 1u);
                    if (key == 8u)
                    {
                        // At most an empty list is left in the new bucket.
                        const auto* list = table.GetBucket(key % 53);
                        EXPECT_TRUE(list == nullptr || list->IsEmpty());
                    }
                    // The table keeps working after the failure.
                    ASSERT_TRUE(table.Add(key, 3));
                    ASSERT_TRUE(table.Get(key, out));
                    EXPECT_EQ(out, 3u);
                }
                else
                {
                    EXPECT_TRUE(added);
                    EXPECT_EQ(table.GetCount(), 2u);
                }
            });
    }
}

TEST(CHashTableTest, AddAtEveryFillUnderAllocationFailure)
{
    // The table takes its memory in blocks that serve several entries; filled to each count
    // in turn (keys 0 to filled - 1, one per bucket), the next add meets every combination
    // of new and partly used blocks, in a new bucket (52) and in a used one (53 shares
    // bucket 0). A failed add leaves the table exactly as it was.
    for (unsigned int filled = 0; filled < 40; ++filled)
    {
        for (unsigned int key : {52u, 53u})
        {
            SCOPED_TRACE(::testing::Message() << filled << " entries, key " << key);
            gfxtest::ForEachAllocationFailure(
                [filled, key](gfxtest::AllocFailurePoint& p)
                {
                    UIntTable table(0);
                    for (unsigned int i = 0; i < filled; ++i)
                    {
                        ASSERT_TRUE(table.Add(i, i + 1));
                    }
                    const UIntTable::CHashKeyList* list = table.GetBucket(key % 53);
                    const unsigned int inBucket = list == nullptr ? 0 : list->GetCount();
                    p.Arm();
                    const bool added = table.Add(key, 99);
                    unsigned int out = 0;
                    if (p.Disarm())
                    {
                        EXPECT_FALSE(added);
                        EXPECT_EQ(table.GetCount(), filled);
                        EXPECT_FALSE(table.Get(key, out));
                        EXPECT_EQ(table.GetBucket(key % 53), list);
                        if (list != nullptr)
                        {
                            EXPECT_EQ(list->GetCount(), inBucket);
                        }
                    }
                    else
                    {
                        ASSERT_TRUE(added);
                        EXPECT_EQ(table.GetCount(), filled + 1);
                        ASSERT_TRUE(table.Get(key, out));
                        EXPECT_EQ(out, 99u);
                    }
                    for (unsigned int i = 0; i < filled; ++i)
                    {
                        ASSERT_TRUE(table.Get(i, out));
                        EXPECT_EQ(out, i + 1);
                    }
                });
        }
    }
}

TEST(CHashTableTest, ConstructionUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            UIntTable table(97);
            p.Disarm();
            unsigned int out = 5;
            if (table.GetBucketCount() == 0)
            {
                // No buckets: every operation refuses, none divides by zero.
                EXPECT_FALSE(table.Add(1u, 1));
                EXPECT_FALSE(table.Get(1u, out));
                EXPECT_FALSE(table.Remove(1u, out));
                EXPECT_EQ(out, 5u);
            }
            else
            {
                EXPECT_EQ(table.GetBucketCount(), 97u);
                EXPECT_TRUE(table.Add(1u, 1));
            }
        });
}

TEST(HashTest, MixStepVectors)
{
    EXPECT_EQ(tSTD::Hash(nullptr, 0), 0x71374491b5c0fbcfull);
    const uint32_t zero = 0, one = 1, word = 0xdeadbeefu;
    EXPECT_EQ(tSTD::Hash(&zero, 1), 0x8e38a71bdc12d2ffull);
    EXPECT_EQ(tSTD::Hash(&one, 1), 0x3f1217e12d00f091ull);
    EXPECT_EQ(tSTD::Hash(&word, 1), 0x5d766c3c2e5d031cull);
    const uint32_t three[] = {1, 2, 3};
    EXPECT_EQ(tSTD::Hash(three, 3), 0x32c8b2d3e2caa1c6ull);
    const uint32_t ten[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(tSTD::Hash(ten, 10), 0xad5155d9c64bce92ull);
}
