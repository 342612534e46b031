// CHashTable.cpp: tSTD::Hash, the 64-bit word-array hash that sits beside the hash table.
#include "tSTD/CHashTable.h"

namespace tSTD
{
// With a count of 0 the loop never runs, so words is not read and may be null.
uint64_t Hash(const uint32_t* words, uint32_t count)
{
    uint32_t a = 0x428a2f98u;
    uint32_t b = 0x71374491u;
    uint32_t c = 0xb5c0fbcfu;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Each word enters through a alone; b and c carry the earlier words forward, so word order
        // matters.
        a ^= words[i];
        a = a - b - c;
        a ^= c >> 13;
        b = b - c - a;
        b ^= a << 8;
        c = c - a - b;
        c ^= b >> 13;
        a = a - b - c;
        a ^= c >> 12;
        b = b - c - a;
        b ^= a << 16;
        c = c - a - b;
        c ^= b >> 5;
        a = a - b - c;
        a ^= c >> 3;
        b = b - c - a;
        b ^= a << 10;
        c = c - a - b;
        c ^= b >> 15;
    }
    // b is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return (uint64_t(b) << 32) | c;
}
} // namespace tSTD
