// Tests of the state-cache key comparison: every size class, a difference in each byte, keys
// at odd addresses that end where their allocation ends (so that a read past either key trips
// AddressSanitizer), and bytes after the key that must not count.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/keys/SStateCacheKey.h"

using GHAL3D::SStateCacheKey;

namespace
{
// A key of size bytes at an odd address, its last byte the last byte of its block.
struct TailKey
{
    explicit TailKey(unsigned int size) : block(static_cast<unsigned char*>(std::malloc(size + 1)))
    {
        key = block + 1;
        for (unsigned int i = 0; i < size; ++i)
        {
            key[i] = static_cast<unsigned char>(i * 37 + 5);
        }
    }
    TailKey(const TailKey&) = delete;
    TailKey& operator=(const TailKey&) = delete;
    ~TailKey() { std::free(block); }
    unsigned char* block;
    unsigned char* key;
};
} // namespace

TEST(SStateCacheKeyTest, KeysOfEverySizeAtOddAddressesAreComparedWithinTheirBytes)
{
    for (unsigned int size : {0u, 1u, 2u, 3u, 4u, 17u, 33u, 36u, 38u, 54u, 161u, 592u})
    {
        SCOPED_TRACE(size);
        TailKey a(size);
        TailKey b(size);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(a.key) % 2, 1u);
        EXPECT_TRUE(SStateCacheKey::IsEqualTo(a.key, b.key, size));
        // A difference in any byte, the tail bytes included, makes the keys unequal.
        for (unsigned int i = 0; i < size; ++i)
        {
            b.key[i] ^= 0x80;
            EXPECT_FALSE(SStateCacheKey::IsEqualTo(a.key, b.key, size)) << "byte " << i;
            EXPECT_FALSE(SStateCacheKey::IsEqualTo(b.key, a.key, size)) << "byte " << i;
            b.key[i] ^= 0x80;
        }
    }
}

TEST(SStateCacheKeyTest, BytesAfterTheKeyDoNotCount)
{
    for (unsigned int size : {0u, 1u, 2u, 3u, 17u, 33u, 38u, 54u, 161u})
    {
        SCOPED_TRACE(size);
        unsigned char a[168] = {};
        unsigned char b[168] = {};
        std::memset(a + size, 0x11, 4);
        std::memset(b + size, 0xEE, 4);
        EXPECT_TRUE(SStateCacheKey::IsEqualTo(a, b, size));
    }
}

TEST(SStateCacheKeyTest, OperatorOfAKeyTypeComparesItsWholeSize)
{
    struct Key17
    {
        unsigned char bytes[17];
        GFX_STATE_CACHE_KEY_EQUALITY(Key17)
    };
    Key17 a = {};
    Key17 b = {};
    EXPECT_TRUE(a == b);
    b.bytes[16] = 1;
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a == b);
}
