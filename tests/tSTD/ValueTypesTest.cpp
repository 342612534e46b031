// Tests of the value types (SColor, FLOAT32, FLOAT8, HANDLE_TYPE) and tSTD::IsEqual.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "tSTD/ValueTypes.h"

using GHAL3D::SColor;

namespace
{
// Stand-in of a 20-byte constant-colour command packet: a header word and four floats.
struct ConstantColorPacket
{
    uint32_t header;
    float color[4];
};
// 4 + 4 * 4 = 20 proves there is no padding, whose unspecified bytes could make two equal packets
// differ in a byte comparison.
static_assert(sizeof(ConstantColorPacket) == 20, "");
} // namespace

TEST(SColorTest, PackedColorRoundTripsEveryByteInEveryChannel)
{
    // For shift 24 the complement wraps round to the lowest byte: byte 0x12 gives 0x120000ED.
    for (unsigned int shift : {0u, 8u, 16u, 24u})
    {
        for (unsigned int byte = 0; byte < 256; ++byte)
        {
            // Other channels carry a different byte, so swapped channels would show.
            const unsigned int word = (byte << shift) | ((255 - byte) << ((shift + 8) % 32));
            SColor color;
            color.SetPackedColor(word);
            // Packing truncates, so a channel that came back from its float even slightly below
            // the byte would lose one; hence all 256 values are tried.
            ASSERT_EQ(color.GetPackedColorARGB(), word) << std::hex << word;
        }
    }
}

TEST(SColorTest, ChannelOrderAndConversion)
{
    SColor color;
    color.SetPackedColor(0x80FF4020u); // alpha 128, red 255, green 64, blue 32
    EXPECT_EQ(color.alpha, 128.0f / 255.0f);
    EXPECT_EQ(color.red, 1.0f);
    EXPECT_EQ(color.blue, 32.0f / 255.0f);
    // Red and blue change places, while alpha and green stay: 80 FF 40 20 becomes 80 20 40 FF.
    EXPECT_EQ(color.GetPackedColorABGR(), 0x802040FFu);

    // Truncation, no rounding, no clamping: out-of-range components wrap.
    struct Case
    {
        float component;
        unsigned int byte;
    };
    // The component is scaled by 255 and the low byte kept: 2.0 gives 510 = 0x1FE, so 0xFE; -0.5
    // gives -127.5, truncated to -127, so 0x81.
    const Case cases[] = {{1.0f, 255},
                          {0.999f, 254},
                          {0.5f, 127},
                          {2.0f, 0xFE},
                          {-0.5f, 0x81},
                          {-0.001f, 0},
                          {1e30f, 0},
                          {-1e30f, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0},
                          {std::numeric_limits<float>::infinity(), 0}};
    for (const Case& c : cases)
    {
        // Blue is the lowest byte of the ARGB word and the other channels are zero, so the whole
        // word equals the expected byte.
        const SColor value = {0.0f, 0.0f, c.component, 0.0f};
        EXPECT_EQ(value.GetPackedColorARGB(), c.byte) << c.component;
    }
}

TEST(SColorTest, EqualityIsFloatEquality)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SColor a = {nan, 0.5f, 0.25f, 1.0f};
    const SColor b = {nan, 0.5f, 0.25f, 1.0f};
    // One NaN channel makes the colours unequal although the other three match.
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    const SColor zero = {0.0f, 0.0f, 0.0f, 0.0f};
    const SColor negativeZero = {-0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(zero == negativeZero);
    EXPECT_FALSE(zero != negativeZero);
}

TEST(IsEqualTest, ComparesBytesNotValues)
{
    ConstantColorPacket a = {0x7A010003u, {0.0f, 0.5f, 0.5f, 1.0f}};
    ConstantColorPacket b = a;
    EXPECT_TRUE(tSTD::IsEqual(a, b));
    b.color[0] = -0.0f;
    EXPECT_FALSE(tSTD::IsEqual(a, b)) << "+0.0 and -0.0 differ in their bits";
    b = a;
    // Flips a single bit of the header, leaving the colour the same.
    b.header ^= 0x80000000u;
    EXPECT_FALSE(tSTD::IsEqual(a, b));
    // A NaN equals itself byte for byte.
    a.color[3] = b.color[3] = std::numeric_limits<float>::quiet_NaN();
    // Undoes the flipped bit, without which the headers would still differ and hide the NaN
    // comparison.
    b.header = a.header;
    EXPECT_TRUE(tSTD::IsEqual(a, b));

    EXPECT_TRUE(tSTD::IsEqual(5u, 5u));
    EXPECT_FALSE(tSTD::IsEqual(5u, 6u));
}

TEST(RawValueTest, Float32AndFloat8HoldRawBits)
{
    EXPECT_EQ(FLOAT32().GetBits(), 0u);
    // The argument's type decides: an integer is taken as the bit pattern, a float as the value.
    EXPECT_EQ(FLOAT32(0x3F800000u).GetFloat(), 1.0f);
    EXPECT_EQ(FLOAT32(1.0f).GetBits(), 0x3F800000u);
    // A 64-bit argument keeps its low 32 bits.
    EXPECT_EQ(FLOAT32(0x123456789ABCDEF0l).GetBits(), 0x9ABCDEF0u);
    EXPECT_EQ(FLOAT32(0xFFFFFFFF3F800000ul).GetFloat(), 1.0f);
    EXPECT_EQ(FLOAT8().GetBits(), 0u);
    // The negative char is not sign-extended: 0xFF, not 0xFFFFFFFF.
    EXPECT_EQ(FLOAT8(static_cast<signed char>(-1)).GetBits(), 0xFFu);
    EXPECT_EQ(FLOAT8(static_cast<unsigned char>(0x7E)).GetBits(), 0x7Eu);

    const GHAL3D::HANDLE_TYPE h = 7, g = 7, k = 8;
    EXPECT_TRUE(h == g);
    EXPECT_TRUE(h != k);
    static_assert(sizeof(GHAL3D::HANDLE_TYPE) == 4, "");
}
