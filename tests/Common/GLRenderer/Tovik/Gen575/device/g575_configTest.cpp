// g575_configTest.cpp: the host configuration record and the mode-set size functions.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FrontEndFixture.h"
#include "support/PixelFormatRecord.h"
#include "support/StateCaps.h"

namespace
{
// Checks the configuration record byte by byte against an expected image, then the functions that
// turn mode bits into colour, alpha and depth sizes. No real context is needed: the fixture zeroes
// a context record and points it at a capability record of its own, which tests may change before
// calling glrSetConfigData. The expected image starts with the same 0xAA filling as the record
// under test, so a byte written by mistake shows up just like a wrong value. The __GL_SW_TCL
// variable also affects the result and is removed around each test.
class ConfigTest : public gfxtest::FrontEndTest
{
protected:
    void SetUp() override
    {
        gfxtest::FrontEndTest::SetUp();
        // The variable may come from the shell that started the tests, and it would turn byte 88
        // to 0.
        unsetenv("__GL_SW_TCL");
        std::memset(&m_ctx, 0, sizeof(m_ctx));
        m_caps = gfxtest::FamilySevenStateCaps();
        m_ctx.stateCaps = &m_caps;
    }
    void TearDown() override
    {
        // Removed here too, since a test may set it and the environment belongs to the whole
        // process.
        unsetenv("__GL_SW_TCL");
        gfxtest::FrontEndTest::TearDown();
    }

    GLDContextRec m_ctx;
    // Kept as a member because m_ctx holds its address for as long as the test runs.
    GHAL3D::SStateProcessorCaps m_caps;
};

GFXTEST_INSTANTIATE_ROADS(ConfigTest);

// The record as the host had it (every byte 0xAA) with the listed fields written.
class ExpectedConfig
{
public:
    ExpectedConfig() { std::memset(bytes, 0xAA, sizeof(bytes)); }
    void Put(size_t offset, size_t width, uint32_t value)
    {
        // Copies the first width bytes of the value, which are its low bytes on a little-endian
        // machine: Put(164, 2, 0x83F0) stores F0 and then 83. The neighbouring bytes keep their
        // 0xAA.
        std::memcpy(bytes + offset, &value, width);
    }
    void PutFloat(size_t offset, float value) { std::memcpy(bytes + offset, &value, 4); }
    // For words in which the host's bits survive. Over the filling, 0xE8BBFFFB at 412 becomes
    // 0xAAAAAAAA | 0xE8BBFFFB = 0xEABBFFFB; a plain Put would expect the wrong word.
    void Or(size_t offset, uint32_t value)
    {
        uint32_t word;
        std::memcpy(&word, bytes + offset, 4);
        Put(offset, 4, word | value);
    }
    uint8_t bytes[kGLDHostConfigBytes];
};

// The format-independent fields, with the family-7 capability values.
ExpectedConfig FamilySevenFixedFields()
{
    // Offsets without an entry are deliberate expectations as well: they must still read 0xAA
    // after the call. Bytes 44 to 63 depend on the format and are laid over this image by the
    // test.
    ExpectedConfig e;
    e.Put(0, 4, 10);
    e.Put(8, 4, 8192);
    e.Put(12, 4, 8192);
    e.Put(16, 4, 2);
    e.Put(20, 4, 2);
    e.Put(24, 1, 4);
    e.Put(25, 1, 8);
    e.Put(26, 1, 8);
    e.Put(27, 1, 0);
    e.Put(28, 1, 21);
    e.Put(30, 2, 22);
    e.Put(50, 1, 0);
    e.PutFloat(64, 0.125f);
    e.PutFloat(68, 255.875f);
    e.PutFloat(72, 0.125f);
    e.PutFloat(76, 0.0f);
    e.PutFloat(80, 7.5f);
    e.PutFloat(84, 0.5f);
    e.Put(88, 1, 1);
    for (size_t offset : {89, 90, 91, 95})
    {
        e.Put(offset, 1, 1);
    }
    e.Put(97, 1, 1);
    e.Put(104, 4, 2048);
    e.Put(108, 4, 0);
    e.Put(112, 4, 4);
    e.Put(124, 4, 128);
    e.Put(128, 4, 128);
    e.Put(132, 4, 32);
    e.PutFloat(136, 16.0f);
    e.PutFloat(140, 16.0f);
    e.Put(144, 2, 8);
    e.Put(146, 2, 16);
    e.Put(148, 2, 0);
    e.Put(150, 2, 8);
    e.Put(152, 2, 8192);
    e.Put(156, 2, 2048);
    e.Put(158, 2, 8192);
    e.Put(160, 2, 8192);
    e.Put(162, 1, 4);
    e.Put(164, 2, 0x83F0);
    e.Put(166, 2, 0x83F1);
    e.Put(168, 2, 0x83F2);
    e.Put(170, 2, 0x83F3);
    e.Put(196, 4, 8192);
    // Two blocks of the same layout that differ only in the word at +8, 100 against 1024. The two
    // bytes at +14 are not written and keep the filling.
    for (size_t at : {200, 248})
    {
        e.Put(at, 4, 0x4000);
        e.Put(at + 4, 2, 18);
        e.Put(at + 6, 2, 0x200);
        e.Put(at + 8, 4, at == 200 ? 100 : 1024);
        e.Put(at + 12, 2, 0);
        e.Put(at + 16, 4, 0);
    }
    e.Put(272, 4, 0x4000);
    e.Put(276, 4, 0x4000);
    e.Put(280, 4, 0x4000);
    e.Put(284, 2, 0);
    e.Put(286, 2, 0);
    e.Put(288, 4, 0);
    e.Put(292, 2, 4096);
    e.Put(300, 2, 1);
    e.Put(304, 4, 4096);
    e.Put(308, 4, 64);
    const uint32_t run316[] = {16, 64, 4096, 1024, 4096};
    for (size_t i = 0; i < 5; ++i)
    {
        e.Put(316 + 4 * i, 4, run316[i]);
    }
    e.Put(352, 4, 64);
    const uint32_t run360[] = {16, 32, 64, 32, 32};
    for (size_t i = 0; i < 5; ++i)
    {
        e.Put(360 + 4 * i, 4, run360[i]);
    }
    e.Or(408, 0x2FFBEFE);
    e.Or(412, 0xE8BBFFFB);
    e.Or(416, 0x31800DF);
    return e;
}

struct FormatCase
{
    const char* what;
    GLDPixelFormatRec format;
    // Copied to offset 44 as one piece, so entry 0 is byte 44 and entry 19 is byte 63.
    uint8_t bytes44to63[20];
};

GLDPixelFormatRec Format(uint32_t kind, uint32_t buffers, uint32_t color, uint32_t accum,
                         uint32_t depth, uint32_t stencil, uint16_t aux, uint16_t sampleBuffers,
                         uint16_t samples)
{
    return gfxtest::PixelFormat(kind, buffers, color, accum, depth, stencil, aux, sampleBuffers,
                                samples);
}

// In each row, entries 8 to 11 are the colour sizes, 12 to 15 the accumulation sizes, 16 the depth
// and 17 the stencil. The second row also covers narrowing: sample values 0x101 and 0x204 arrive
// as the single bytes 1 and 4. A depth or stencil mode of 1 stands for none and gives 0.
const FormatCase kFormats[] = {
    {"8888 double-buffered, depth 24, stencil 8, accumulation 8888, one aux buffer",
     Format(0x501, 8, 0x8000, 0x8000, 0x800, 0x80, 1, 0, 0),
     {1, 1, 0, 0, 0, 1, 0, 1, 8, 8, 8, 8, 8, 8, 8, 8, 24, 8, 0, 0}},
    {"half float stereo, aux depth-stencil, depth 16, accumulation half float, samples",
     Format(0xD01, 2, 0x2000000, 0x800000, 0x400, 1, 2, 0x101, 0x204),
     {1, 0, 1, 1, 1, 0, 0, 2, 16, 16, 16, 16, 16, 16, 16, 16, 16, 0, 1, 4}},
    {"555 single-buffered without depth or accumulation",
     Format(0x501, 0, 0x400, 0, 1, 1, 0, 0, 0),
     {1, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"float colour, depth 32",
     Format(0x501, 8, 0x8000000, 0, 0x1000, 1, 0, 0, 0),
     {1, 1, 0, 1, 0, 0, 0, 0, 32, 32, 32, 32, 0, 0, 0, 0, 32, 0, 0, 0}},
};

TEST_P(ConfigTest, RecordIsByteExactForFamilySeven)
{
    for (const FormatCase& c : kFormats)
    {
        SCOPED_TRACE(c.what);
        ExpectedConfig expected = FamilySevenFixedFields();
        std::memcpy(expected.bytes + 44, c.bytes44to63, 20);
        GLDHostConfigRec config;
        // Has to be the same filling as in ExpectedConfig, or every untouched byte would differ.
        std::memset(&config, 0xAA, sizeof(config));
        m_gld.glrSetConfigData(&m_ctx, &config, &c.format);
        for (size_t i = 0; i < kGLDHostConfigBytes; ++i)
        {
            // Comparing single bytes instead of the whole block makes a failure name the offset
            // that is wrong.
            EXPECT_EQ(config.bytes[i], expected.bytes[i]) << "byte " << i;
        }
    }
}

TEST_P(ConfigTest, ChipBitSevenAndSoftwareVertexProcessing)
{
    const GLDPixelFormatRec format = kFormats[0].format;
    GLDHostConfigRec config;
    // Zeroed here, unlike in the byte-exact test, so the ored word at 412 ends up as the bare mask
    // 0xE8BBFFFB.
    std::memset(&config, 0, sizeof(config));
    m_ctx.chipConfiguration = 0x80;
    ::testing::internal::CaptureStdout();
    m_gld.glrSetConfigData(&m_ctx, &config, &format);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // Byte 97 is 1 in the ordinary record and drops to 0 through chip bit 7, while byte 88 stays
    // untouched by it.
    EXPECT_EQ(config.bytes[97], 0);
    EXPECT_EQ(config.bytes[88], 1);

    // The record says so without a notice of its own (the initial render state prints it).
    setenv("__GL_SW_TCL", "1", 1);
    ::testing::internal::CaptureStdout();
    m_gld.glrSetConfigData(&m_ctx, &config, &format);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // The same context gave 1 a moment ago, so the variable is looked at on each call and not
    // remembered from the first.
    EXPECT_EQ(config.bytes[88], 0);
    // The ored words keep what the host had.
    uint32_t word412 = 0;
    std::memcpy(&word412, config.bytes + 412, 4);
    EXPECT_EQ(word412, 0xE8BBFFFBu);
}

TEST_P(ConfigTest, CapabilityWordsComeFromTheContextsRecord)
{
    const GLDPixelFormatRec format = kFormats[0].format;
    GLDHostConfigRec config;
    // Both values differ from the ordinary 8192 and 16, so fixed constants in the code under test
    // would be noticed. The first limit feeds two fields of different width, the word at 8 and the
    // half-word at 152.
    m_caps.unitLimits[13] = 4096; // byte 0x49
    m_caps.unitLimits[8] = 32;    // byte 0x35
    m_gld.glrSetConfigData(&m_ctx, &config, &format);
    uint32_t word8 = 0;
    float float136 = 0;
    uint16_t half152 = 0;
    std::memcpy(&word8, config.bytes + 8, 4);
    std::memcpy(&float136, config.bytes + 136, 4);
    std::memcpy(&half152, config.bytes + 152, 2);
    EXPECT_EQ(word8, 4096u);
    EXPECT_EQ(half152, 4096u);
    EXPECT_EQ(float136, 32.0f);

    // Without a state processor the capability words read as zeroes.
    m_ctx.stateCaps = nullptr;
    m_gld.glrSetConfigData(&m_ctx, &config, &format);
    std::memcpy(&word8, config.bytes + 8, 4);
    std::memcpy(&float136, config.bytes + 136, 4);
    EXPECT_EQ(word8, 0u);
    EXPECT_EQ(float136, 0.0f);

    // Missing records write nothing.
    std::memset(&config, 0x5A, sizeof(config));
    m_gld.glrSetConfigData(nullptr, &config, &format);
    m_gld.glrSetConfigData(&m_ctx, &config, nullptr);
    // Each of the three pointers is missing once. The filling is checked after all three calls, so
    // a write by any of them is caught.
    m_gld.glrSetConfigData(&m_ctx, nullptr, &format);
    for (uint8_t byte : config.bytes)
    {
        ASSERT_EQ(byte, 0x5A);
    }
}

TEST_P(ConfigTest, ModeSetSizes)
{
    const struct
    {
        uint32_t modes;
        uint32_t found;
        uint16_t sizes[5];
    } colors[] = {
        {0x400, 1, {5, 5, 5, 1, 0}},
        {0x8000, 1, {8, 8, 8, 8, 0}},
        {0x2000000, 1, {16, 16, 16, 16, 0}},
        {0x8000000, 1, {32, 32, 32, 32, 0}},
        {0x4, 1, {3, 3, 2, 0, 0}},
        {0x40, 1, {4, 4, 4, 0, 0}},
        {0x2000, 1, {5, 6, 5, 8, 0}},
        {0x80000, 1, {10, 10, 10, 8, 0}},
        {0x100000, 1, {12, 12, 12, 0, 0}},
        {0x800000, 1, {16, 16, 16, 16, 0}},
        {0x8400, 1, {5, 5, 5, 1, 0}}, // the first group and the first alpha entry win
        {0, 0, {0, 0, 0, 0, 0}},
        {0x3, 0, {0, 0, 0, 0, 0}},
        {0xF0000000, 0, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : colors)
    {
        // The 9s show that all five entries are written, even when no colour mode matches and the
        // function answers 0.
        uint16_t sizes[5] = {9, 9, 9, 9, 9};
        // 0x8400 combines 0x8000 and 0x400 and gives 5, 5, 5, 1, so a set of several modes yields
        // the sizes of one group and never a mixture or a sum.
        EXPECT_EQ(m_gld.glrColorSizes(c.modes, sizes), c.found) << std::hex << c.modes;
        EXPECT_EQ(std::vector<uint16_t>(sizes, sizes + 5),
                  std::vector<uint16_t>(c.sizes, c.sizes + 5))
            << std::hex << c.modes;
    }
    // 0x400 is a known mode, so the 0 here is due to the missing output array alone.
    EXPECT_EQ(m_gld.glrColorSizes(0x400, nullptr), 0u);

    const struct
    {
        uint32_t modes;
        uint32_t alpha;
    } alphas[] = {{0x400, 1},     {0x40000, 2},    {0x80, 4}, {0x8, 8},    {0x200000, 12},
                  {0x800000, 16}, {0x8000000, 32}, {0x1, 0},  {0x40400, 1}};
    for (const auto& c : alphas)
    {
        // With 0x40400 both 0x400 (1 bit) and 0x40000 (2 bits) are present and the answer is 1:
        // the earlier table entry wins, not the larger size.
        EXPECT_EQ(m_gld.glrAlphaSize(c.modes), c.alpha) << std::hex << c.modes;
    }
    const struct
    {
        uint32_t modes;
        uint32_t depth;
    } depths[] = {{0x1000, 32}, {0x800, 24}, {0x400, 16}, {0x80, 8}, {1, 0}, {0x1C00, 32}, {0, 0}};
    for (const auto& c : depths)
    {
        // Here the deepest mode wins: 0x1C00 holds 0x1000, 0x800 and 0x400, and the answer is 32
        // rather than 24 or 16.
        EXPECT_EQ(m_gld.glrDepthSize(c.modes), c.depth) << std::hex << c.modes;
    }
}
} // namespace
