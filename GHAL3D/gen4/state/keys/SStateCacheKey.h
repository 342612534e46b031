// SStateCacheKey.h: GHAL3D::SStateCacheKey, the comparison behind every state-cache key's
// operator== and so behind every lookup of the state caches.
//
// Keys are packed records of state values whose sizes need not be multiples of 4 (17, 33,
// 38, 54 and 161 bytes among them) and that lie at any byte position inside their entries
// and hash nodes. The comparison reads the whole 32-bit words first and then the 1 to 3 tail
// bytes one by one, so it never reads a byte past either key.
#pragma once

#include <cstdint>
#include <cstring>

namespace GHAL3D
{
struct SStateCacheKey
{
    // Whether the first size bytes at a and at b are equal: size / 4 words in order (the
    // first unequal word decides), then the remaining size % 4 bytes. A size of 0 is equal.
    // Never allocates; reads exactly size bytes of each key, from any alignment.
    static bool IsEqualTo(const void* a, const void* b, unsigned int size)
    {
        const unsigned char* pa = static_cast<const unsigned char*>(a);
        const unsigned char* pb = static_cast<const unsigned char*>(b);
        const unsigned int words = size / 4;
        for (unsigned int i = 0; i < words; ++i)
        {
            uint32_t wa;
            uint32_t wb;
            std::memcpy(&wa, pa + 4 * i, 4);
            std::memcpy(&wb, pb + 4 * i, 4);
            if (wa != wb)
            {
                return false;
            }
        }
        for (unsigned int i = 4 * words; i < size; ++i)
        {
            if (pa[i] != pb[i])
            {
                return false;
            }
        }
        return true;
    }
};

// The operator== of a key type: its whole size through IsEqualTo.
#define GFX_STATE_CACHE_KEY_EQUALITY(Key)                                                          \
    bool operator==(const Key& other) const                                                        \
    {                                                                                              \
        return ::GHAL3D::SStateCacheKey::IsEqualTo(this, &other, sizeof(Key));                     \
    }                                                                                              \
    bool operator!=(const Key& other) const                                                        \
    {                                                                                              \
        return !(*this == other);                                                                  \
    }
} // namespace GHAL3D
