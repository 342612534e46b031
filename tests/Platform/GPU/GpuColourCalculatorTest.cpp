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
    // The codes go into the record as they stand, so their values matter. Each one-minus factor
    // here is its plain factor plus 16: source alpha 3 gives 19, destination colour 5 gives 21,
    // constant colour 7 gives 23, and zero is one's 1 plus 16.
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
    // The order fixes the values 0 to 4 that Record shifts into the function fields, so an
    // enumerator inserted in the middle would change what every later one selects.
    kAdd,
    kSubtract,
    kReverseSubtract,
    kMin,
    kMax,
};

// A record with blending on: colour function and factors in dword 6, alpha ones in dword 5.
struct Record
{
    // Dwords a test leaves alone stay zero, which keeps the alpha test, the logic op and the
    // pre-blend clamp off until their bits are set.
    uint32_t dw[8] = {};
    Record(uint32_t function, uint32_t source, uint32_t destination)
    {
        // Bit 12 of dword 3 turns blending on; with it clear the function and factor codes in
        // dword 6 are not checked.
        dw[3] = 1u << 12;
        // The function sits in bits 31:29, the source factor in 28:24 and the destination factor
        // in 23:19. Add with source alpha (3) and one minus source alpha (19) gives 0x03000000 |
        // 0x00980000 = 0x03980000.
        dw[6] = function << 29 | source << 24 | destination << 19;
    }
    // Gives the alpha channel its own function and factors. It returns the record itself so that
    // the call can be chained.
    Record& Alpha(uint32_t function, uint32_t source, uint32_t destination)
    {
        // Bit 13 of dword 3 makes the alpha fields count; without it dword 5's codes are ignored
        // and alpha follows the colour's.
        dw[3] |= 1u << 13;
        // The function goes to bits 14:12, the source factor to 11:7 and the destination factor to
        // 6:2. The assignment replaces the whole dword, so anything else kept there, such as the
        // logic op's function in bits 19:16, has to be set afterwards.
        dw[5] = function << 12 | source << 7 | destination << 2;
        return *this;
    }
};

uint32_t Bits(float f)
{
    // Copying the bytes gives the float's bit pattern, as a command dword holds it, where a cast
    // would convert the value: 0.5 would become 0.
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

Kept ConstantColour(float r, float g, float b, float a)
{
    // The kept commands are looked up by name, so the key has to match the one the state maker
    // uses. The value is the whole command: its header dword first, then red, green, blue and
    // alpha as float bits.
    return {{"constant colour", {0x79010003u, Bits(r), Bits(g), Bits(b), Bits(a)}}};
}
} // namespace

TEST(GpuColourCalculator, TheRecordsFieldsAreRead)
{
    Record r(kReverseSubtract, kSrcAlpha, kInvSrcAlpha);
    r.Alpha(kMax, kOne, kZero);
    // Bit 1 enables the clamp and bits 3:2 hold its range. The bits are or-ed in because the
    // constructor has already put the function and factors in the same dword.
    r.dw[6] |= 1u << 1 | 1u << 2; // pre-blend clamp, range 1
    ColourCalculatorState s;
    std::string error;
    ASSERT_TRUE(MakeColourCalculatorState(r.dw, Kept(), s, error)) << error;
    EXPECT_TRUE(s.blend);
    EXPECT_TRUE(s.independentAlpha);
    // The state keeps the record's codes unchanged: 2 is reverse subtract, 3 source alpha and 19
    // one minus source alpha.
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
    // Had these bits been read, alpha would come out as maximum (4), one (1) and zero (17) instead
    // of the colour's 1, 5 and 6. The state object is used again, so the second call must also
    // overwrite the alpha fields left by the first.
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
        // For a refused record this is a part of the message, matched anywhere in it, so the
        // wording around it may change without breaking the case.
        const char* error; // empty: accepted
    };
    Record alphaSecondSource(kAdd, kOne, kZero);
    // Code 10 is the second source's alpha, placed here in the alpha factors only, so that the
    // dword 5 path is covered apart from the colour one.
    alphaSecondSource.Alpha(kAdd, 10, kZero);
    Record codesOff(kAdd, 0, 9);
    // Factor 0 is refused when blending is on, as a case below shows, so acceptance here proves
    // that the enable bit is looked at first.
    codesOff.dw[3] = 0; // blending off: the factor codes are not read
    Record badRange(kAdd, kOne, kZero);
    // Bit 1 has to be set along with the range, since the range belongs to the clamp that this bit
    // enables.
    badRange.dw[6] |= 1u << 1 | 3u << 2;
    const Case cases[] = {
        {"source alpha, one minus source alpha", Record(kAdd, kSrcAlpha, kInvSrcAlpha), {}, ""},
        // The second source is the second colour of a dual-source write (checked at the write).
        {"a second-source colour factor", Record(kAdd, 9, kZero), {}, ""},
        {"a second-source destination factor", Record(kAdd, kOne, 26), {}, ""},
        {"a second-source alpha factor", alphaSecondSource, {}, ""},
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
    // The four floats must arrive in red, green, blue, alpha order. These values are exact in
    // binary and are only carried over, so they are compared without a tolerance.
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
    // Alpha becomes 0.25 * 1 + 0.5 * 0 = 0.25, where the colour's factors would have given 0.4375;
    // the colour channels are the same as in the case without independent alpha.
    independent.Alpha(kAdd, kOne, kZero);
    Record alphaMin(kAdd, kOne, kOne);
    // Minimum ignores its factors, so alpha is min(0.25, 0.5) = 0.25 although both factors are
    // zero, while the colour channels still add up with one and one.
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
        // The constant-colour command is supplied for each case, also where no factor reads it, so
        // one loop serves the whole table.
        ASSERT_TRUE(MakeColourCalculatorState(c.record.dw, ConstantColour(0.5f, 0.5f, 0.25f, 0.75f),
                                              s, error))
            << c.what << ": " << error;
        float out[4];
        // Passing false treats the surface as not unsigned normalised, which lets results outside
        // [0, 1] through: one plus one gives blue 0.2 + 1.0 = 1.2, and subtract gives blue 0.2 -
        // 1.0 * 0.5 = -0.3.
        BlendColour(s, false, src, dst, out);
        for (int k = 0; k < 4; ++k)
        {
            // Decimals such as 0.8 and 0.2 have no exact binary form, so the results are compared
            // within a small tolerance.
            EXPECT_NEAR(out[k], c.expected[k], 1e-6f) << c.what << ", channel " << k;
        }
    }
}

TEST(GpuColourCalculator, SourcesAreClampedForNormalisedSurfacesAndByThePreBlendClamp)
{
    const float src[4] = {2.0f, -1.5f, 0.5f, 1.0f};
    // With a zero destination and both factors one, the result is the source after clamping, so
    // each output shows the clamp alone.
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
    // The enable bit with range 1 limits the source even on a float surface: 2.0 becomes 1.0, and
    // -1.5 becomes -1.0 rather than the 0.0 of a normalised surface.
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
        // The pixel as a little-endian word. In format 192 the word 0x80FF3300 is alpha 0x80, red
        // 0xFF, green 0x33 (51 / 255 = 0.2) and blue 0; format 199 swaps red and blue. Formats 233
        // and 235 have a zero top byte and still read alpha as 1.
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
        // Only the format's own bytes are copied, so a 2-byte format gets the low half of the
        // word, which comes first on a little-endian host.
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
    // The format alone causes this refusal: the message names it, and the 8-byte pixel has real
    // storage behind it.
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
    // The kernel is built for 8 pixels at a time, and the dispatch below has to be given the same
    // width.
    const std::vector<G4HDL::SEUInstruction> code = gfxtest::ConstantColourKernel(8, 0, colour);
    struct Case
    {
        const char* what;
        bool surfaceBlend;
        // One bit for each channel that must keep its stored value: 2 is green and 8 is alpha, as
        // the expected words show.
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
    // One state with blending on serves all the cases; whether a write blends then depends on the
    // surface's own flag as well.
    ColourCalculatorState state;
    std::string error;
    ASSERT_TRUE(
        MakeColourCalculatorState(Record(kAdd, kSrcAlpha, kInvSrcAlpha).dw, Kept(), state, error));
    for (const Case& c : cases)
    {
        // The pixels are filled anew for each case, because blending reads what is stored and
        // would otherwise start from the previous case's result.
        std::vector<uint32_t> pixels(8, 0xFF0000FFu);
        Surface s;
        s.type = 1;
        s.format = 192;
        s.width = 4;
        s.height = 2;
        s.pitch = 16;
        s.bytesPerPixel = 4;
        // The surface points into the vector and owns nothing, so the vector must stay alive and
        // keep its size until the pixels have been compared.
        s.bytes = reinterpret_cast<uint8_t*>(pixels.data());
        s.size = 32;
        s.blend = c.surfaceBlend;
        s.writeDisables = c.writeDisables;
        std::vector<Surface> surfaces = {s};
        PixelStage stage(7, surfaces);
        // The state is handed over by pointer before the dispatch, since the writes made during
        // the dispatch are the ones that blend; it has to outlive them.
        stage.SetColourCalculator(&state);
        // The code's length is given in bytes, not instructions, and the rectangle covers the
        // whole 4 x 2 surface, so all eight pixels must change alike.
        ASSERT_TRUE(
            stage.Dispatch(code.data(), code.size() * sizeof(code[0]), 8, {0, 0, 4, 2}, error))
            << c.what << ": " << error;
        for (uint32_t p = 0; p < 8; ++p)
        {
            EXPECT_EQ(pixels[p], c.expected) << c.what << ", pixel " << p;
        }
    }
}

namespace
{
// A 1 x 1 surface of `format` holding `word`.
struct OnePixel
{
    // The storage is a full 32 bits even for a 2-byte format, so a test can compare the whole word
    // and notice a write that spills past the pixel.
    uint32_t word;
    Surface s;
    OnePixel(uint32_t format, uint32_t bytes, uint32_t initial) : word(initial)
    {
        s.type = 1;
        s.format = format;
        s.width = s.height = 1;
        s.pitch = 16;
        s.bytesPerPixel = bytes;
        // The surface points at this object's own word. A copied OnePixel would still refer to the
        // original's storage, so use it in place.
        s.bytes = reinterpret_cast<uint8_t*>(&word);
        s.size = sizeof(word);
    }
};
} // namespace

TEST(GpuColourCalculator, TheAlphaTestComparesTheAlphaWithTheReferenceInItsFormat)
{
    // Functions 0-7 (always, never, less, equal, less or equal, greater, not equal, greater or
    // equal) on alphas below, at and above the reference: the 8-bit reference 128 against
    // round(alpha x 255) = 64, 128, 191, and the float reference 0.5 against the alphas.
    const float alphas[3] = {0.25f, 0.5f, 0.75f};
    // Indexed by function, then by alpha. Function 2 (less) is "100": only 0.25 lies below the
    // reference; function 5 (greater) is "001": only 0.75 lies above it.
    const char* const passes[8] = {"111", "000", "100", "010", "110", "001", "101", "011"};
    for (bool floatFormat : {false, true})
    {
        for (uint32_t function = 0; function < 8; ++function)
        {
            uint32_t cc[8] = {};
            // Bit 11 enables the test, bits 10:8 hold the function and bit 15 selects the float
            // reference.
            cc[3] = 1u << 11 | function << 8 | (floatFormat ? 1u << 15 : 0);
            // Dword 7 is read by the chosen format: the float's bit pattern or a plain integer.
            // Alpha 0.5 equals the integer reference because 0.5 * 255 = 127.5 rounds to 128.
            cc[7] = floatFormat ? Bits(0.5f) : 128;
            ColourCalculatorState s;
            std::string error;
            ASSERT_TRUE(MakeColourCalculatorState(cc, Kept(), s, error)) << error;
            for (int a = 0; a < 3; ++a)
            {
                EXPECT_EQ(AlphaTestPasses(s, alphas[a]), passes[function][a] == '1')
                    << (floatFormat ? "float" : "8-bit") << ", function " << function
                    << ", alpha " << alphas[a];
            }
        }
    }
    // The 8-bit alpha is clamped first; the test off passes every alpha.
    uint32_t cc[8] = {};
    cc[3] = 1u << 11 | 7u << 8; // greater or equal 255
    cc[7] = 255;
    ColourCalculatorState s;
    std::string error;
    ASSERT_TRUE(MakeColourCalculatorState(cc, Kept(), s, error));
    // Clamped to 1.0, the alpha becomes 255 and meets the reference.
    EXPECT_TRUE(AlphaTestPasses(s, 1.5f));
    EXPECT_FALSE(AlphaTestPasses(s, 0.998f)); // round(254.49) = 254
    // Only the enable bit is dropped. Function 7 and reference 255 stay, and would fail an alpha
    // of 0 if the test were still on.
    cc[3] = 7u << 8;
    ASSERT_TRUE(MakeColourCalculatorState(cc, Kept(), s, error));
    EXPECT_TRUE(AlphaTestPasses(s, 0.0f));
    cc[3] = 1u << 11;
    // Function 0 passes whatever the reference is, yet the record is refused, so the reference's
    // range is checked when the state is made and not when an alpha is compared.
    cc[7] = 256;
    EXPECT_FALSE(MakeColourCalculatorState(cc, Kept(), s, error));
    EXPECT_EQ(error, "an unsigned 8-bit alpha reference of 256 (CC record dword 7) is past 255");
}

TEST(GpuColourCalculator, TheLogicOpCombinesTheBitsThroughTheWriteDisablesAndLeavesFloats)
{
    // The source (1, 0.5, 0.25, 0) is 0x00FF8040 in B8G8R8A8, 5-6-5 0xFC08; the stored
    // pixels 0x5AC3A5F0 and 0x1234.
    const float source[4] = {1.0f, 0.5f, 0.25f, 0.0f};
    // The logic op works on the bits as stored, so the source is converted to the surface's format
    // first. For 5-6-5, 0.5 * 63 = 31.5 rounds to 32 and 0.25 * 31 = 7.75 rounds to 8.
    const uint32_t s8 = 0x00FF8040u, d8 = 0x5AC3A5F0u, s16 = 31u << 11 | 32u << 5 | 8u;
    const uint32_t d16 = 0x1234;
    struct Case
    {
        // The bit numbered 2 * s + d is the result for that pair of source and stored bits.
        // Function 8 has only bit 3 set, so it needs s = 1 and d = 1, which is "and"; function 6
        // has bits 1 and 2 set, which is "exclusive or".
        uint32_t function; // truth table: bit 2 s + d
        uint32_t (*op)(uint32_t s, uint32_t d);
    };
    const Case cases[] = {
        {0, [](uint32_t, uint32_t) { return 0u; }},
        {8, [](uint32_t s, uint32_t d) { return s & d; }},
        {4, [](uint32_t s, uint32_t d) { return s & ~d; }},
        {12, [](uint32_t s, uint32_t) { return s; }},
        {2, [](uint32_t s, uint32_t d) { return ~s & d; }},
        {10, [](uint32_t, uint32_t d) { return d; }},
        {6, [](uint32_t s, uint32_t d) { return s ^ d; }},
        {14, [](uint32_t s, uint32_t d) { return s | d; }},
        {1, [](uint32_t s, uint32_t d) { return ~(s | d); }},
        {9, [](uint32_t s, uint32_t d) { return ~(s ^ d); }},
        {5, [](uint32_t, uint32_t d) { return ~d; }},
        {13, [](uint32_t s, uint32_t d) { return s | ~d; }},
        {3, [](uint32_t s, uint32_t) { return ~s; }},
        {11, [](uint32_t s, uint32_t d) { return ~s | d; }},
        {7, [](uint32_t s, uint32_t d) { return ~(s & d); }},
        {15, [](uint32_t, uint32_t) { return ~0u; }},
    };
    for (const Case& c : cases)
    {
        // Blending on too: the logic op takes its place.
        Record record(kAdd, kOne, kOne);
        // Bit 0 of dword 2 turns the logic op on.
        record.dw[2] = 1;
        // The logic op's function is in bits 19:16 of dword 5, the dword that also holds the alpha
        // blend fields.
        record.dw[5] = c.function << 16;
        ColourCalculatorState state;
        std::string error;
        ASSERT_TRUE(MakeColourCalculatorState(record.dw, Kept(), state, error)) << error;
        OnePixel wide(192, 4, d8);
        // With the surface's blend enable and the record's both on, a one-plus-one blend would
        // give a different word, so a match shows that the logic op won.
        wide.s.blend = true;
        ASSERT_TRUE(StoreBlendedPixel(&state, wide.s, 0, 0, source, error)) << error;
        EXPECT_EQ(wide.word, c.op(s8, d8)) << "function " << c.function;
        OnePixel noGreen(192, 4, d8);
        noGreen.s.writeDisables = 2;
        ASSERT_TRUE(StoreBlendedPixel(&state, noGreen.s, 0, 0, source, error));
        // Green is bits 15:8 of the word: those come from the stored pixel, the others from the
        // operation.
        EXPECT_EQ(noGreen.word, (c.op(s8, d8) & ~0xFF00u) | (d8 & 0xFF00u))
            << "function " << c.function << ", green disabled";
        OnePixel narrow(256, 2, d16);
        ASSERT_TRUE(StoreBlendedPixel(&state, narrow.s, 0, 0, source, error));
        // The complementing operations set the upper 16 bits of their result, so it is cut to the
        // pixel's size. The stored word started with a zero upper half, which a 2-byte write must
        // leave alone.
        EXPECT_EQ(narrow.word, c.op(s16, d16) & 0xFFFF) << "function " << c.function << ", 5-6-5";
    }
    // A float surface stores the colour as the logic op were off.
    Record record(kAdd, kOne, kZero);
    record.dw[2] = 1;
    // Function 0 would leave zeros, which is also what the pixel starts with, so finding the
    // source's 1.0 and 0.25 shows that the colour was really stored.
    record.dw[5] = 0; // clear
    ColourCalculatorState state;
    std::string error;
    ASSERT_TRUE(MakeColourCalculatorState(record.dw, Kept(), state, error));
    float pixel[4] = {};
    Surface f;
    f.type = 1;
    f.format = 0;
    f.width = f.height = 1;
    f.pitch = 16;
    f.bytesPerPixel = 16;
    f.bytes = reinterpret_cast<uint8_t*>(pixel);
    f.size = sizeof(pixel);
    ASSERT_TRUE(StoreBlendedPixel(&state, f, 0, 0, source, error));
    EXPECT_EQ(pixel[0], 1.0f);
    EXPECT_EQ(pixel[2], 0.25f);
}

TEST(GpuColourCalculator, SecondSourceFactorsReadTheSecondColour)
{
    // s 0.5 everywhere, second (0.25, 0.5, 0.75, 0.4), d (1, 1, 1, 1).
    const float src[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const float second[4] = {0.25f, 0.5f, 0.75f, 0.4f};
    const float dst[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    struct Case
    {
        const char* what;
        // As with the other factors, the one-minus code is the plain one plus 16: 9 and 25 for the
        // second colour, 10 and 26 for its alpha.
        uint32_t source, destination;
        float expected[4];
    };
    const Case cases[] = {
        // s * s2 + d * (1 - s2)
        {"second colour, one minus second colour", 9, 25, {0.875f, 0.75f, 0.625f, 0.8f}},
        // s * s2.a + d * (1 - s2.a)
        {"second alpha, one minus second alpha", 10, 26, {0.8f, 0.8f, 0.8f, 0.8f}},
    };
    for (const Case& c : cases)
    {
        ColourCalculatorState s;
        std::string error;
        ASSERT_TRUE(MakeColourCalculatorState(Record(kAdd, c.source, c.destination).dw, Kept(), s,
                                              error));
        // The state records that a factor needs the second colour, so a write that carries only
        // one colour can be told apart.
        EXPECT_TRUE(s.secondSource);
        float out[4];
        // The second colour is the optional last argument. The normalised clamp is on but changes
        // nothing, as the inputs lie in [0, 1]. Red of the first case is 0.5 * 0.25 + 1 * 0.75 =
        // 0.875, and its alpha 0.5 * 0.4 + 1 * 0.6 = 0.8.
        BlendColour(s, true, src, dst, out, second);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(out[k], c.expected[k], 1e-6f) << c.what << ", channel " << k;
        }
    }
}
