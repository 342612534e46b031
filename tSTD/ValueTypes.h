// ValueTypes.h: small value types shared by the hardware abstraction layer (colours,
// 32-bit and 8-bit raw value holders, state handles) and tSTD::IsEqual, the byte-wise
// record comparison with which the state processors drop hardware commands whose bytes
// equal what the GPU last received.
#pragma once

#include <cstdint>
#include <cstring>

// One 32-bit value holding either a float or raw bits. Integer constructors store the low
// 32 bits as they are; there is no numeric conversion.
class FLOAT32
{
public:
    FLOAT32() : m_Bits(0) {}
    FLOAT32(float value) { SetFloat(value); }
    FLOAT32(unsigned int bits) : m_Bits(bits) {}
    FLOAT32(long bits) : m_Bits(static_cast<uint32_t>(bits)) {}
    FLOAT32(unsigned long bits) : m_Bits(static_cast<uint32_t>(bits)) {}

    float GetFloat() const
    {
        float value;
        std::memcpy(&value, &m_Bits, sizeof(value));
        return value;
    }
    uint32_t GetBits() const { return m_Bits; }
    void SetFloat(float value) { std::memcpy(&m_Bits, &value, sizeof(value)); }
    void SetBits(uint32_t bits) { m_Bits = bits; }

private:
    uint32_t m_Bits;
};

// One 8-bit raw value.
class FLOAT8
{
public:
    FLOAT8() : m_Bits(0) {}
    FLOAT8(unsigned char bits) : m_Bits(bits) {}
    FLOAT8(signed char bits) : m_Bits(static_cast<uint8_t>(bits)) {}

    uint8_t GetBits() const { return m_Bits; }

private:
    uint8_t m_Bits;
};

static_assert(sizeof(FLOAT32) == 4, "FLOAT32 is one 32-bit value");
static_assert(sizeof(FLOAT8) == 1, "FLOAT8 is one byte");

namespace GHAL3D
{
// The 32-bit handle by which state objects and shaders are named.
typedef uint32_t HANDLE_TYPE;

// A colour of four single-precision components, nominally 0 to 1.
struct SColor
{
    float red;
    float green;
    float blue;
    float alpha;

    // Each byte of the 0xAARRGGBB word divided by 255.
    void SetPackedColor(unsigned int argb)
    {
        alpha = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
        red = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
        green = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
        blue = static_cast<float>(argb & 0xFF) / 255.0f;
    }

    unsigned int GetPackedColorARGB() const
    {
        return (ChannelByte(alpha) << 24) | (ChannelByte(red) << 16) | (ChannelByte(green) << 8) |
               ChannelByte(blue);
    }

    unsigned int GetPackedColorABGR() const
    {
        return (ChannelByte(alpha) << 24) | (ChannelByte(blue) << 16) | (ChannelByte(green) << 8) |
               ChannelByte(red);
    }

    // Float comparison of all four components, so a NaN component is never equal.
    bool operator==(const SColor& other) const
    {
        return red == other.red && green == other.green && blue == other.blue &&
               alpha == other.alpha;
    }
    bool operator!=(const SColor& other) const { return !(*this == other); }

    // The low 8 bits of component x 255 truncated toward zero: no rounding and no
    // clamping, so 1.0 gives 255, 0.999 gives 254 and values out of range wrap. Products
    // of 2^31 or more in magnitude are multiples of 256 (low byte 0); NaN also gives 0.
    static unsigned int ChannelByte(float component)
    {
        const float scaled = component * 255.0f;
        if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
        {
            return 0;
        }
        return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFu;
    }
};

static_assert(sizeof(SColor) == 16, "SColor is four floats");
} // namespace GHAL3D

namespace tSTD
{
// Whether two records are byte-for-byte identical over all sizeof(T) bytes: floats compare
// by their bit patterns (+0.0 differs from -0.0) and every byte of the record counts.
template <class T> bool IsEqual(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
} // namespace tSTD
