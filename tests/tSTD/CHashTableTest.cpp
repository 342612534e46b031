// Tests of tSTD::CHashTable and tSTD::Hash: bucket sizes, the hash fold, duplicate keys,
// bucket-list life, allocation failure, and the key contract with stand-in keys of every
// key size in use, compared over all their bytes.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/g575_texstate.h"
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
