// Gen4KernelKeyBits.h: GHAL3D::KernelKeyBits, the bit-field access every kernel-program cache
// key uses: a field of one little-endian word, and a field of a run of words addressed by bit
// number from the first word (such a field may cross into the next word).
//
// Keys are compared and hashed as raw words, so every write keeps all other bits; a value is
// masked to the field's width.
#pragma once

#include <cstdint>

namespace GHAL3D
{
namespace KernelKeyBits
{
// `width` bits (1 to 31) of word from bit `shift`.
constexpr uint32_t Get(uint32_t word, unsigned int shift, unsigned int width)
{
    return (word >> shift) & ((1u << width) - 1u);
}
// The word with those bits replaced by the low `width` bits of value.
constexpr uint32_t Put(uint32_t word, unsigned int shift, unsigned int width, uint32_t value)
{
    const uint32_t mask = ((1u << width) - 1u) << shift;
    return (word & ~mask) | ((value << shift) & mask);
}

// `width` bits (1 to 32) of the run from bit number `bit`.
constexpr uint32_t Get(const uint32_t* words, unsigned int bit, unsigned int width)
{
    const unsigned int word = bit / 32;
    const unsigned int shift = bit % 32;
    uint64_t value = words[word] >> shift;
    if (shift + width > 32)
    {
        value |= uint64_t(words[word + 1]) << (32 - shift);
    }
    return static_cast<uint32_t>(value & ((uint64_t(1) << width) - 1));
}
inline void Put(uint32_t* words, unsigned int bit, unsigned int width, uint32_t value)
{
    const unsigned int word = bit / 32;
    const unsigned int shift = bit % 32;
    const uint64_t fieldMask = (uint64_t(1) << width) - 1;
    const uint64_t mask = fieldMask << shift;
    const uint64_t bits = (uint64_t(value) & fieldMask) << shift;
    words[word] = static_cast<uint32_t>((words[word] & ~mask) | bits);
    if (shift + width > 32)
    {
        const uint64_t high = mask >> 32;
        words[word + 1] = static_cast<uint32_t>((words[word + 1] & ~high) | (bits >> 32));
    }
}
} // namespace KernelKeyBits
} // namespace GHAL3D
