// GpuColourCalculatorTest.cpp: the colour calculator's blending on hand-made colour-calculator
// records: the fields the record's dwords 3, 5 and 6 hold, the factors and functions computed
// by hand, independent alpha, the pre-blend clamp of float surfaces, the blends the GPU refuses,
// the read-back of each stored format, and a render-target write of a hand-made kernel blended
// over a cleared surface through the write disables.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/GPU/GpuColourCalculator.h"
#include "Platform/GPU/GpuPixels.h"
#include "support/eu/EUImageBuilder.h"

namespace
{
using namespace PlatformGPU;
using Kept = std::map<std::string, std::vector<uint32_t>>;

// Factor and function codes of the record.
enum : uint32_t
{
    kOne = 1,
    kSrcColour = 2,
    kSrcAlpha = 3,
    kDstAlpha = 4,
    kDstColour = 5,
    kSaturate = 6,
    kConstColour = 7,
    kConstAlpha = 8,
    kZero = 17,
    kInvSrcAlpha = 19,
    kInvDstColour = 21,
    kInvConstColour = 23,
};
enum : uint32_t
{
    kAdd,
    kSubtract,
    kReverseSubtract,
    kMin,
    kMax,
};

// A record with blending on: colour function and factors in dword 6, alpha ones in dword 5.
struct Record
{
    uint32_t dw[8] = {};
    Record(uint32_t function, uint32_t source, uint32_t destination)
    {
        dw[3] = 1u << 12;
        dw[6] = function << 29 | source << 24 | destination << 19;
    }
    Record& Alpha(uint32_t function, uint32_t source, uint32_t destination)
    {
        dw[3] |= 1u << 13;
        dw[5] = function << 12 | source << 7 | destination << 2;
        return *this;
    }
};

uint32_t Bits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

Kept ConstantColour(float r, float g, float b, float a)
{
    return {{"constant colour", {0x79010003u, Bits(r), Bits(g), Bits(b), Bits(a)}}};
}
} // namespace

TEST(GpuColourCalculator, TheRecordsFieldsAreRead)
{
    Record r(kReverseSubtract, kSrcAlpha, kInvSrcAlpha);
    r.Alpha(kMax, kOne, kZero);
    r.dw[6] |= 1u << 1 | 1u << 2; // pre-blend clamp, range 1
    ColourCalculatorState s;
    std::string error;
    ASSERT_TRUE(MakeColourCalculatorState(r.dw, Kept(), s, error)) << error;
    EXPECT_TRUE(s.blend);
    EXPECT_TRUE(s.independentAlpha);
    EXPECT_EQ(s.colourFunction, 2u);
    EXPECT_EQ(s.sourceFactor, 3u);
    EXPECT_EQ(s.destinationFactor, 19u);
    EXPECT_EQ(s.alphaFunction, 4u);
    EXPECT_EQ(s.alphaSourceFactor, 1u);
    EXPECT_EQ(s.alphaDestinationFactor, 17u);
    EXPECT_TRUE(s.preBlendClamp);
    EXPECT_EQ(s.clampRange, 1u);

    // Without independent alpha the alpha channel takes the colour's function and factors.
    Record plain(kSubtract, kDstColour, kSaturate);
    plain.dw[5] = 4u << 12 | 1u << 7 | 17u << 2; // ignored
    ASSERT_TRUE(MakeColourCalculatorState(plain.dw, Kept(), s, error)) << error;
    EXPECT_EQ(s.alphaFunction, 1u);
    EXPECT_EQ(s.alphaSourceFactor, 5u);
    EXPECT_EQ(s.alphaDestinationFactor, 6u);
}

TEST(GpuColourCalculator, BlendsTheGpuDoesNotModelAreRefusedByName)
{
    struct Case
    {
        const char* what;
        Record record;
        Kept kept;
        const char* error; // empty: accepted
    };
    Record alphaSecondSource(kAdd, kOne, kZero);
    alphaSecondSource.Alpha(kAdd, 10, kZero);
    Record codesOff(kAdd, 0, 9);
    codesOff.dw[3] = 0; // blending off: the factor codes are not read
    Record badRange(kAdd, kOne, kZero);
    badRange.dw[6] |= 1u << 1 | 3u << 2;
    const Case cases[] = {
        {"source alpha, one minus source alpha", Record(kAdd, kSrcAlpha, kInvSrcAlpha), {}, ""},
        {"a second-source colour factor", Record(kAdd, 9, kZero), {}, "source blend factor"},
        {"a second-source destination factor", Record(kAdd, kOne, 26), {}, "destination blend"},
        {"a second-source alpha factor", alphaSecondSource, {}, "source alpha blend factor"},
        {"the reserved factor 0", Record(kAdd, 0, kZero), {}, "factor (CC record dword 6"},
        {"the unused factor 22", Record(kAdd, kOne, 22), {}, "destination blend factor"},
        {"function 5", Record(5, kOne, kZero), {}, "colour blend function"},
        {"the constant colour without its command",
         Record(kAdd, kConstColour, kZero),
         {},
         "no constant-colour command"},
        {"the constant colour with its command", Record(kAdd, kConstColour, kZero),
         ConstantColour(0.5f, 0.25f, 1.0f, 0.0f), ""},
        {"blending off", codesOff, {}, ""},
        {"clamp range 3", badRange, {}, "clamp range 3"},
    };
    for (const Case& c : cases)
    {
        ColourCalculatorState s;
        std::string error;
        const bool made = MakeColourCalculatorState(c.record.dw, c.kept, s, error);
        if (*c.error == '\0')
        {
            EXPECT_TRUE(made) << c.what << ": " << error;
        }
        else
        {
            EXPECT_FALSE(made) << c.what;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        }
    }
    ColourCalculatorState s;
    std::string error;
    ASSERT_TRUE(MakeColourCalculatorState(Record(kAdd, kConstColour, kZero).dw,
                                          ConstantColour(0.5f, 0.25f, 1.0f, 0.0f), s, error));
    EXPECT_EQ(s.constant[0], 0.5f);
    EXPECT_EQ(s.constant[1], 0.25f);
    EXPECT_EQ(s.constant[2], 1.0f);
    EXPECT_EQ(s.constant[3], 0.0f);
}

TEST(GpuColourCalculator, EachFactorAndFunctionGivesItsHandComputedColour)
{
    // Source (0.8, 0.4, 0.2, 0.25) over destination (0.2, 0.6, 1.0, 0.5); constant
    // (0.5, 0.5, 0.25, 0.75).
    const float src[4] = {0.8f, 0.4f, 0.2f, 0.25f};
    const float dst[4] = {0.2f, 0.6f, 1.0f, 0.5f};
    struct Case
    {
        const char* what;
        Record record;
        float expected[4];
    };
    Record independent(kAdd, kSrcAlpha, kInvSrcAlpha);
    independent.Alpha(kAdd, kOne, kZero);
    Record alphaMin(kAdd, kOne, kOne);
    alphaMin.Alpha(kMin, kZero, kZero);
    const Case cases[] = {
        // s * 0.25 + d * 0.75; alpha 0.25 * 0.25 + 0.5 * 0.75.
        {"source alpha, one minus source alpha",
         Record(kAdd, kSrcAlpha, kInvSrcAlpha),
         {0.35f, 0.55f, 0.8f, 0.4375f}},
        {"independent alpha: one, zero", independent, {0.35f, 0.55f, 0.8f, 0.25f}},
        {"one, one", Record(kAdd, kOne, kOne), {1.0f, 1.0f, 1.2f, 0.75f}},
        {"source colour, destination colour",
         Record(kAdd, kSrcColour, kDstColour),
         {0.64f + 0.04f, 0.16f + 0.36f, 0.04f + 1.0f, 0.0625f + 0.25f}},
        // s - d * dst alpha
        {"subtract: one, destination alpha",
         Record(kSubtract, kOne, kDstAlpha),
         {0.7f, 0.1f, -0.3f, 0.0f}},
        // d * (1 - d) - s * 1
        {"reverse subtract: one, one minus destination colour",
         Record(kReverseSubtract, kOne, kInvDstColour),
         {0.16f - 0.8f, 0.24f - 0.4f, 0.0f - 0.2f, 0.25f - 0.25f}},
        {"minimum ignores its factors", Record(kMin, kZero, kZero), {0.2f, 0.4f, 0.2f, 0.25f}},
        {"maximum ignores its factors", Record(kMax, kZero, kZero), {0.8f, 0.6f, 1.0f, 0.5f}},
        // min(0.25, 1 - 0.5) = 0.25 for colour, 1 for alpha; destination zero.
        {"source alpha saturate", Record(kAdd, kSaturate, kZero), {0.2f, 0.1f, 0.05f, 0.25f}},
        {"independent alpha: minimum", alphaMin, {1.0f, 1.0f, 1.2f, 0.25f}},
        // s * k + d * (1 - k), alpha k = 0.75
        {"constant colour, one minus constant colour",
         Record(kAdd, kConstColour, kInvConstColour),
         {0.5f, 0.5f, 0.05f + 0.75f, 0.1875f + 0.125f}},
        {"constant alpha, zero", Record(kAdd, kConstAlpha, kZero), {0.6f, 0.3f, 0.15f, 0.1875f}},
    };
    for (const Case& c : cases)
    {
        ColourCalculatorState s;
        std::string error;
        ASSERT_TRUE(MakeColourCalculatorState(c.record.dw, ConstantColour(0.5f, 0.5f, 0.25f, 0.75f),
                                              s, error))
            << c.what << ": " << error;
        float out[4];
        BlendColour(s, false, src, dst, out);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(out[k], c.expected[k], 1e-6f) << c.what << ", channel " << k;
        }
    }
}

TEST(GpuColourCalculator, SourcesAreClampedForNormalisedSurfacesAndByThePreBlendClamp)
{
    const float src[4] = {2.0f, -1.5f, 0.5f, 1.0f};
    const float dst[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ColourCalculatorState s;
    std::string error;
    ASSERT_TRUE(MakeColourCalculatorState(Record(kAdd, kOne, kOne).dw, Kept(), s, error));
    float out[4];
    BlendColour(s, true, src, dst, out); // unsigned normalised: [0, 1]
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.0f);
    BlendColour(s, false, src, dst, out); // float, no clamp
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], -1.5f);
    Record clamped(kAdd, kOne, kOne);
    clamped.dw[6] |= 1u << 1 | 1u << 2; // [-1, 1]
    ASSERT_TRUE(MakeColourCalculatorState(clamped.dw, Kept(), s, error));
    BlendColour(s, false, src, dst, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -1.0f);
}

TEST(GpuColourCalculator, EachStoredFormatReadsBack)
{
    struct Case
    {
        uint32_t format;
        uint32_t bytes;
        uint32_t word;
        float rgba[4];
    };
    const Case cases[] = {
        {192, 4, 0x80FF3300u, {1.0f, 0.2f, 0.0f, 128 / 255.0f}},
        {199, 4, 0x80FF3300u, {0.0f, 0.2f, 1.0f, 128 / 255.0f}},
        {233, 4, 0x00FF3300u, {1.0f, 0.2f, 0.0f, 1.0f}},
        {235, 4, 0x00FF3300u, {0.0f, 0.2f, 1.0f, 1.0f}},
        {256, 2, 31u << 11 | 21u << 5 | 1u, {1.0f, 21 / 63.0f, 1 / 31.0f, 1.0f}},
        {258, 2, 1u << 15 | 3u << 10 | 31u, {3 / 31.0f, 0.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        uint8_t bytes[4] = {};
        std::memcpy(bytes, &c.word, c.bytes);
        Surface s;
        s.type = 1;
        s.format = c.format;
        s.width = s.height = 1;
        s.pitch = 4;
        s.bytesPerPixel = c.bytes;
        s.bytes = bytes;
        s.size = 4;
        float rgba[4];
        std::string error;
        ASSERT_TRUE(LoadPixel(s, 0, 0, rgba, error)) << c.format << ": " << error;
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(rgba[k], c.rgba[k], 1e-6f) << "format " << c.format << ", channel " << k;
        }
    }
    Surface half;
    half.format = 136;
    uint8_t bytes[8] = {};
    half.bytes = bytes;
    half.bytesPerPixel = 8;
    float rgba[4];
    std::string error;
    EXPECT_FALSE(LoadPixel(half, 0, 0, rgba, error));
    EXPECT_EQ(error, "blending with surface format 136 is not modelled");
}

TEST(GpuColourCalculator, ARenderTargetWriteBlendsOverTheSurfaceThroughItsWriteDisables)
{
    // A 4 x 2 B8G8R8A8 surface cleared to opaque blue; the kernel writes (1, 0.5, 0, 0.5).
    const float colour[4] = {1.0f, 0.5f, 0.0f, 0.5f};
    const std::vector<G4HDL::SEUInstruction> code = gfxtest::ConstantColourKernel(8, 0, colour);
    struct Case
    {
        const char* what;
        bool surfaceBlend;
        uint32_t writeDisables;
        uint32_t expected;
    };
    // By hand: red 1 * 0.5 + 0 = 0.5 -> 128, green 0.25 -> 64, blue 0 + 1 * 0.5 -> 128,
    // alpha 0.5 * 0.5 + 1 * 0.5 = 0.75 -> 191.
    const Case cases[] = {
        {"blended", true, 0, 0xBF804080u},
        {"blended, green disabled", true, 2, 0xBF800080u},
        {"blended, alpha disabled", true, 8, 0xFF804080u},
        {"the surface does not blend", false, 0, 0x80FF8000u},
    };
    ColourCalculatorState state;
    std::string error;
    ASSERT_TRUE(
        MakeColourCalculatorState(Record(kAdd, kSrcAlpha, kInvSrcAlpha).dw, Kept(), state, error));
    for (const Case& c : cases)
    {
        std::vector<uint32_t> pixels(8, 0xFF0000FFu);
        Surface s;
        s.type = 1;
        s.format = 192;
        s.width = 4;
        s.height = 2;
        s.pitch = 16;
        s.bytesPerPixel = 4;
        s.bytes = reinterpret_cast<uint8_t*>(pixels.data());
        s.size = 32;
        s.blend = c.surfaceBlend;
        s.writeDisables = c.writeDisables;
        std::vector<Surface> surfaces = {s};
        PixelStage stage(7, surfaces);
        stage.SetColourCalculator(&state);
        ASSERT_TRUE(
            stage.Dispatch(code.data(), code.size() * sizeof(code[0]), 8, {0, 0, 4, 2}, error))
            << c.what << ": " << error;
        for (uint32_t p = 0; p < 8; ++p)
        {
            EXPECT_EQ(pixels[p], c.expected) << c.what << ", pixel " << p;
        }
    }
}
