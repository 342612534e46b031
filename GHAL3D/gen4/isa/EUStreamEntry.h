// EUStreamEntry.h: reads and writes of the 32-bit words of an instruction held in a kernel's
// output stream. Stream entries have no alignment of their own, so words are copied.
#pragma once

#include <cstdint>
#include <cstring>

namespace GHAL3D
{
inline uint32_t LoadWord(const unsigned char* entry, unsigned int word)
{
    uint32_t value;
    std::memcpy(&value, entry + 4 * word, sizeof(value));
    return value;
}

inline void StoreWord(unsigned char* entry, unsigned int word, uint32_t value)
{
    std::memcpy(entry + 4 * word, &value, sizeof(value));
}
} // namespace GHAL3D
