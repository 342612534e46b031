// Tests of the newer families' 20-byte pixel-shader kernel key: every field against bytes
// written by hand (the fields that cross a byte boundary among them), the per-sampler bounds,
// the masking of every setter, and the comparison of all 20 bytes.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/keys/SGen6PixelShaderKernelProgramCacheKey.h"

using namespace GHAL3D;

namespace
{
typedef SGen6PixelShaderKernelProgramCacheKey Key;

std::vector<uint8_t> Bytes(const Key& key)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&key);
    return std::vector<uint8_t>(b, b + sizeof(Key));
}

std::vector<uint8_t> Zero()
{
    return std::vector<uint8_t>(20, 0);
}

template <class T> T As(uint32_t value)
{
    return static_cast<T>(value);
}
} // namespace

TEST(SGen6PixelShaderKernelProgramCacheKey, EveryFieldLandsOnItsBits)
{
    struct Case
    {
        const char* name;
        void (*set)(Key&);
        unsigned int byte;
        uint8_t value;
        unsigned int (*get)(const Key&);
        unsigned int got;
    } const cases[] = {
        {"chroma-key enable 9", [](Key& k) { k.SetChromaKeyEnable(9, true); }, 5, 0x02,
         [](const Key& k) -> unsigned { return k.GetChromaKeyEnable(9); }, 1},
        {"colour interpolation",
         [](Key& k) { k.SetDefaultColorInterpolationMode(SHADER_INTERPOLATION_MODE_SMOOTH); }, 6,
         0x03, [](const Key& k) -> unsigned { return k.GetDefaultColorInterpolationMode(); }, 3},
        {"fog interpolation",
         [](Key& k) { k.SetDefaultFogInterpolationMode(SHADER_INTERPOLATION_MODE_CONSTANT); }, 6,
         0x20, [](const Key& k) -> unsigned { return k.GetDefaultFogInterpolationMode(); }, 2},
        {"texture-coordinate interpolation",
         [](Key& k)
         { k.SetDefaultTextureCoordinateInterpolationMode(SHADER_INTERPOLATION_MODE_POSITION); },
         7, 0x05,
         [](const Key& k) -> unsigned { return k.GetDefaultTextureCoordinateInterpolationMode(); },
         5},
        {"chroma-key mode 5", [](Key& k) { k.SetChromaKeyMode(5, As<SAMPLER_CHROMAKEY_MODE>(2)); },
         9, 0x08, [](const Key& k) -> unsigned { return k.GetChromaKeyMode(5); }, 2},
        {"chroma-key mode 15",
         [](Key& k) { k.SetChromaKeyMode(15, As<SAMPLER_CHROMAKEY_MODE>(3)); }, 11, 0xC0,
         [](const Key& k) -> unsigned { return k.GetChromaKeyMode(15); }, 3},
        {"colour-space mode 10",
         [](Key& k)
         { k.SetColorSpaceConversionMode(10, As<SAMPLER_COLOR_SPACE_CONVERSION_MODE>(1)); },
         13, 0x04, [](const Key& k) -> unsigned { return k.GetColorSpaceConversionMode(10); }, 1},
        {"fog enable", [](Key& k) { k.SetFogEnable(true); }, 16, 0x01,
         [](const Key& k) -> unsigned { return k.GetFogEnable(); }, 1},
        {"fog function", [](Key& k) { k.SetFogFunction(As<RENDERSTATE_FOG_FUNCTION>(3)); }, 16,
         0x06, [](const Key& k) -> unsigned { return k.GetFogFunction(); }, 3},
        {"fog source", [](Key& k) { k.SetFogSource(As<RENDERSTATE_FOG_SOURCE>(2)); }, 16, 0x10,
         [](const Key& k) -> unsigned { return k.GetFogSource(); }, 2},
        {"fog source channel", [](Key& k) { k.SetFogSourceChannel(As<SHADER_CHANNEL>(3)); }, 17,
         0x0C, [](const Key& k) -> unsigned { return k.GetFogSourceChannel(); }, 3},
        {"colour-space enable 3", [](Key& k) { k.SetColorSpaceConversionEnable(3, true); }, 17,
         0x80, [](const Key& k) -> unsigned { return k.GetColorSpaceConversionEnable(3); }, 1},
        {"colour-space enable 4", [](Key& k) { k.SetColorSpaceConversionEnable(4, true); }, 18,
         0x01, [](const Key& k) -> unsigned { return k.GetColorSpaceConversionEnable(4); }, 1},
        {"colour-space enable 12", [](Key& k) { k.SetColorSpaceConversionEnable(12, true); }, 19,
         0x01, [](const Key& k) -> unsigned { return k.GetColorSpaceConversionEnable(12); }, 1},
        {"clear primitive", [](Key& k) { k.SetIsClearPrimitive(true); }, 19, 0x10,
         [](const Key& k) -> unsigned { return k.GetIsClearPrimitive(); }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Key key{};
        c.set(key);
        std::vector<uint8_t> expected = Zero();
        expected[c.byte] = c.value;
        EXPECT_EQ(Bytes(key), expected);
        EXPECT_EQ(c.get(key), c.got);
    }

    Key key{};
    key.SetPixelShaderHandle(0x11223344u);
    std::vector<uint8_t> expected = Zero();
    expected[0] = 0x44;
    expected[1] = 0x33;
    expected[2] = 0x22;
    expected[3] = 0x11;
    EXPECT_EQ(Bytes(key), expected);
    EXPECT_EQ(key.GetPixelShaderHandle(), 0x11223344u);
    EXPECT_EQ(key.GetHandle(), 0x11223344u);
}

TEST(SGen6PixelShaderKernelProgramCacheKey, TheFogSourceIndexCrossesIntoByteSeventeen)
{
    Key key{};
    key.SetFogSourceChannel(As<SHADER_CHANNEL>(3));
    key.SetColorSpaceConversionEnable(0, true);
    key.SetFogSourceIndex(31);
    std::vector<uint8_t> expected = Zero();
    expected[16] = 0xE0;        // bits 5-7: the low three bits
    expected[17] = 0x03 | 0x1C; // bits 0-1: the high two; the channel and enable 0 untouched
    EXPECT_EQ(Bytes(key), expected);
    EXPECT_EQ(key.GetFogSourceIndex(), 31u);

    key.SetFogSourceIndex(32);
    EXPECT_EQ(Bytes(key), expected) << "an index above 31 leaves the key unchanged";
    key.SetFogSourceIndex(0x0A); // 0b01010: low bits 010, high bits 01
    expected[16] = 0x40;
    expected[17] = 0x01 | 0x1C;
    EXPECT_EQ(Bytes(key), expected);
    EXPECT_EQ(key.GetFogSourceIndex(), 10u);
}

TEST(SGen6PixelShaderKernelProgramCacheKey, SettersMaskAndSamplersEndAtFifteen)
{
    Key key{};
    // A mode out of range never reaches the neighbouring samplers' bits.
    key.SetChromaKeyMode(4, As<SAMPLER_CHROMAKEY_MODE>(0xFF));
    key.SetColorSpaceConversionMode(6, As<SAMPLER_COLOR_SPACE_CONVERSION_MODE>(0xFE));
    key.SetColorSpaceConversionMode(7, As<SAMPLER_COLOR_SPACE_CONVERSION_MODE>(3));
    key.SetDefaultColorInterpolationMode(As<SHADER_INTERPOLATION_MODE>(0x1F));
    key.SetFogFunction(As<RENDERSTATE_FOG_FUNCTION>(7));
    std::vector<uint8_t> expected = Zero();
    expected[9] = 0x03;  // sampler 4's two bits only
    expected[12] = 0x80; // 0xFE masks to 0 for sampler 6; 3 masks to 1 for sampler 7
    expected[6] = 0x0F;
    expected[16] = 0x06;
    EXPECT_EQ(Bytes(key), expected);

    // Sampler 16 and above: setters do nothing, getters answer 0 whatever the key holds.
    Key full{};
    std::memset(&full, 0xFF, sizeof full);
    Key copy = full;
    full.SetChromaKeyEnable(16, false);
    full.SetChromaKeyMode(16, As<SAMPLER_CHROMAKEY_MODE>(0));
    full.SetColorSpaceConversionMode(16, As<SAMPLER_COLOR_SPACE_CONVERSION_MODE>(0));
    full.SetColorSpaceConversionEnable(16, false);
    EXPECT_TRUE(full == copy);
    EXPECT_FALSE(full.GetChromaKeyEnable(16));
    EXPECT_EQ(unsigned(full.GetChromaKeyMode(16)), 0u);
    EXPECT_EQ(unsigned(full.GetColorSpaceConversionMode(16)), 0u);
    EXPECT_FALSE(full.GetColorSpaceConversionEnable(16));
    EXPECT_TRUE(full.GetColorSpaceConversionEnable(15));
}

TEST(SGen6PixelShaderKernelProgramCacheKey, KeysCompareAllTwentyBytes)
{
    Key a{};
    Key b{};
    EXPECT_TRUE(a == b);
    a.SetPixelShaderHandle(7);
    EXPECT_FALSE(a == b);
    b.SetPixelShaderHandle(7);
    EXPECT_TRUE(a == b);
    // A reserved bit (byte 19 bit 7, byte 14) alone makes them differ.
    reinterpret_cast<uint8_t*>(&b)[19] = 0x80;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    reinterpret_cast<uint8_t*>(&b)[19] = 0;
    reinterpret_cast<uint8_t*>(&b)[14] = 0x01;
    EXPECT_FALSE(a == b);
}
