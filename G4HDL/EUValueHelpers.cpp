// EUValueHelpers.cpp: restricted floats, sub-register and architecture-register numbers, and
// the shared-channel-value test.
#include "G4HDL/EUValueHelpers.h"

#include <cstring>

namespace G4HDL
{
namespace
{
// Copies the bit pattern with memcpy, because reading a float through a uint32_t pointer would
// break the aliasing rules of C++. BitsFloat is the inverse.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
} // namespace

// Example: 1.5 has the bits 3FC00000, so its biased exponent 127 gives code 3 and its top four
// mantissa bits give 8; the byte is 38.
bool MakeRestrictedf(float value, unsigned char& out)
{
    const uint32_t bits = FloatBits(value);
    const uint32_t sign = bits >> 31;
    // This test also matches -0.0, so the sign is taken from the bits, giving 00 or 80. Zero needs
    // its own path because its biased exponent 0 would fail the range test below.
    if (value == 0.0f)
    {
        out = static_cast<unsigned char>(sign << 7);
        return true;
    }
    // The float bias 127 less the restricted bias 3 is 124, which UnpackRestrictedf adds back.
    const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 124;
    const uint32_t mantissa = bits & 0x7FFFFF;
    // Exponent codes 0..6 only (7 would be 16.0 and up; NaN, infinity and denormals fall
    // outside), four mantissa bits at most, and not 0.125, whose code 00 is zero.
    if (exponent < 0 || exponent > 6 || (mantissa & 0x7FFFF) != 0 ||
        (exponent == 0 && (mantissa >> 19) == 0))
    {
        return false;
    }
    out = static_cast<unsigned char>(sign << 7 | static_cast<uint32_t>(exponent) << 4 |
                                     mantissa >> 19);
    return true;
}

bool UnpackRestrictedf(float& out, unsigned char value)
{
    const uint32_t sign = static_cast<uint32_t>(value >> 7) << 31;
    // Both zero bytes must be caught here; the general path would turn 00 into 0.125.
    if ((value & 0x7F) == 0)
    {
        out = BitsFloat(sign);
        return true;
    }
    const uint32_t exponent = ((value >> 4) & 7u) + 124u;
    const uint32_t mantissa = static_cast<uint32_t>(value & 0xF) << 19;
    out = BitsFloat(sign | exponent << 23 | mantissa);
    return true;
}

bool MakeRestrictedVec4f(float x, float y, float z, float w, unsigned int& out)
{
    // Encoding into a local array keeps out unchanged when a later component is refused after
    // earlier ones have passed.
    unsigned char bytes[4];
    if (!MakeRestrictedf(x, bytes[0]) || !MakeRestrictedf(y, bytes[1]) ||
        !MakeRestrictedf(z, bytes[2]) || !MakeRestrictedf(w, bytes[3]))
    {
        return false;
    }
    // Example: (1, 0, 0, 1) encodes to the bytes 30, 00, 00, 30 and packs to 30000030.
    out = static_cast<unsigned int>(bytes[0]) | static_cast<unsigned int>(bytes[1]) << 8 |
          static_cast<unsigned int>(bytes[2]) << 16 | static_cast<unsigned int>(bytes[3]) << 24;
    return true;
}

bool UnpackRestrictedVec4f(float& x, float& y, float& z, float& w, unsigned int value)
{
    UnpackRestrictedf(x, static_cast<unsigned char>(value));
    UnpackRestrictedf(y, static_cast<unsigned char>(value >> 8));
    UnpackRestrictedf(z, static_cast<unsigned char>(value >> 16));
    UnpackRestrictedf(w, static_cast<unsigned char>(value >> 24));
    return true;
}

unsigned int ElementSize(EU_REGISTER_TYPE type)
{
    switch (type)
    {
    case EU_REGISTER_TYPE_UD:
    case EU_REGISTER_TYPE_D:
    case EU_REGISTER_TYPE_F:
        return 4;
    case EU_REGISTER_TYPE_UW:
    case EU_REGISTER_TYPE_W:
    case EU_REGISTER_TYPE_HF:
        return 2;
    case EU_REGISTER_TYPE_UB:
    case EU_REGISTER_TYPE_B:
        return 1;
    }
    // A type outside the eight cases has size 0, which makes SubRegisterNumber return 0 for every
    // index.
    return 0;
}

unsigned int SubRegisterNumber(EU_REGISTER_TYPE type, unsigned int index)
{
    return index * ElementSize(type);
}

unsigned int ArchitectureRegisterNumber(EU_ARCHITECTURE_REGISTER_TYPE kind, unsigned int number)
{
    const unsigned int k = static_cast<unsigned int>(kind);
    if ((k & 0x0F) != 0 || k > EU_ARCHITECTURE_REGISTER_TYPE_IP)
    {
        return 0;
    }
    // The check above leaves the low four bits of k clear, so numbers 0 to 15 combine with the
    // kind without disturbing it.
    return k | number;
}

bool AllChanShareValue(const GHAL3D::SShaderWriteMask& mask, unsigned int* values,
                       unsigned int& value)
{
    // The mask is one 32-bit word with the channel bits in bits 0..3.
    uint32_t bits;
    // Copying the bytes needs only the address of the mask, not the definition of its type.
    std::memcpy(&bits, reinterpret_cast<const unsigned char*>(&mask), sizeof(bits));
    if (values == nullptr || (bits & 0xF) == 0)
    {
        return false;
    }
    unsigned int channel = 0;
    // Ends within four steps, since at least one of the bits 0..3 is known to be set.
    while ((bits & (1u << channel)) == 0)
    {
        ++channel;
    }
    // Written before the comparison, so a false result caused by differing channels still leaves
    // the lowest enabled channel's value here. Example: mask 1010 (binary) with values {9, 5, 7,
    // 5} starts at channel 1, skips channel 2, matches channel 3 and yields 5.
    value = values[channel];
    for (++channel; channel < 4; ++channel)
    {
        if ((bits & (1u << channel)) != 0 && values[channel] != value)
        {
            return false;
        }
    }
    return true;
}
} // namespace G4HDL
