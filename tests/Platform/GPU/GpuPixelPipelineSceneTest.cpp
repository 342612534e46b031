// GpuPixelPipelineSceneTest.cpp: the stand-in GPU's pixel pipeline on whole primitives drawn
// from hand-made records and kernels (not through the front end), each picture against the GL
// rule computed here: the alpha test before the depth and stencil writes, a kernel's killed
// pixels and its own depth with the tests after it, the logic op, the polygon and line
// stipples, the depth offset of a triangle, 32-pixel dispatch and the kernel slots of each set
// of widths, dual-source blending, and an antialiased line drawn with its coverage register.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/GPU/StandInGPU.h"
#include "support/eu/GpuScene.h"

namespace
{
using namespace G4HDL;
using namespace gfxtest::eutest;
using gfxtest::CEUImageBuilder;
using gfxtest::Imm;
using gfxtest::M;
using gfxtest::Null;
using gfxtest::PrimitiveScene;
using gfxtest::R;
using gfxtest::RenderTargetWriteForm;

constexpr uint32_t kUntouched = 0xEEEEEEEEu;
constexpr uint32_t kEarly = 1u << 18;
constexpr uint32_t kDispatch = 1u << 19;

uint32_t Bits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// A channel in 8 unsigned normalised bits, rounded to nearest.
uint32_t Unorm8(double v)
{
    const double c = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    return static_cast<uint32_t>(std::lround(c * 255.0));
}

// A colour as the 16 x 8 window's B8G8R8A8 pixel.
uint32_t Packed(const float rgba[4])
{
    return Unorm8(rgba[3]) << 24 | Unorm8(rgba[0]) << 16 | Unorm8(rgba[1]) << 8 | Unorm8(rgba[2]);
}

// A depth in the window's 24 bits, rounded to nearest.
uint32_t Unorm24(double z)
{
    return static_cast<uint32_t>(std::lround(z * 16777215.0));
}

// The whole 16 x 8 window at depth z as a rectangle list (right-bottom, left-bottom, left-top).
std::vector<float> Whole(float z, float right = 16.0f)
{
    return {right, 8, z, 0, 8, z, 0, 0, z};
}

class GpuPixelPipelineSceneTest : public gfxtest::GpuSceneTest
{
protected:
    // The 16 x 8 window, of colour code 4 and, `withDepth`, depth code 3 (24-bit depth below
    // an 8-bit stencil).
    void Window(bool withDepth)
    {
        Attach(5, withDepth ? 0x03000004 : 0x00000004, 16, 8);
        m_colour = Plane(5, PlatformKernel::SurfacePlane::BackColour);
        if (withDepth)
        {
            m_depth = Plane(5, PlatformKernel::SurfacePlane::Depth);
        }
    }
    void FillColour(uint32_t word)
    {
        for (uint32_t y = 0; y < 8; ++y)
        {
            for (uint32_t x = 0; x < 16; ++x)
            {
                std::memcpy(m_colour.bytes + y * m_colour.pitch + 4 * x, &word, 4);
            }
        }
    }
    void FillDepth(const std::function<uint32_t(uint32_t, uint32_t)>& word)
    {
        for (uint32_t y = 0; y < 8; ++y)
        {
            for (uint32_t x = 0; x < 16; ++x)
            {
                const uint32_t w = word(x, y);
                std::memcpy(m_depth.bytes + y * m_depth.pitch + 4 * x, &w, 4);
            }
        }
    }
    uint32_t Pixel(uint32_t x, uint32_t y) const
    {
        uint32_t w = 0;
        std::memcpy(&w, m_colour.bytes + y * m_colour.pitch + 4 * x, 4);
        return w;
    }
    uint32_t DepthWord(uint32_t x, uint32_t y) const
    {
        uint32_t w = 0;
        std::memcpy(&w, m_depth.bytes + y * m_depth.pitch + 4 * x, 4);
        return w;
    }
    // A rectangle over the window (columns below `right`) drawn by the write kernel.
    static PrimitiveScene Rectangle(const RenderTargetWriteForm& form, float z = 0.25f,
                                    float right = 16.0f)
    {
        PrimitiveScene scene;
        scene.positions = Whole(z, right);
        scene.sfKernel = gfxtest::SetupPlanesKernel();
        scene.wmProgram = gfxtest::RenderTargetWriteKernel(form);
        return scene;
    }
    // The samples that passed the depth and stencil tests in the scene.
    uint64_t Passed(const PrimitiveScene& scene, std::string& error)
    {
        PlatformGPU::SetDepthCount(kService, 0);
        error = SceneError(scene);
        return PlatformGPU::DepthCount(kService);
    }

    PlatformKernel::SurfaceMemory m_colour;
    PlatformKernel::SurfaceMemory m_depth;
};

TEST_F(GpuPixelPipelineSceneTest, TheAlphaTestDecidesThePixelsColourDepthAndCount)
{
    Window(true);
    // Functions 2 less, 3 equal, 7 greater or equal against the 8-bit reference 128; alphas
    // stored as round(a x 255) = 64, 128, 191. Depth test "always" with writes: the pixels that
    // fail keep their depth. The alpha test puts the depth test after the kernel, whose
    // payload and writes then carry the source depth (depth configuration 77).
    const float alphas[3] = {0.25f, 0.5f, 0.75f};
    struct Function
    {
        uint32_t code;
        bool (*passes)(uint32_t alpha, uint32_t reference);
    };
    const Function functions[] = {
        {2, [](uint32_t a, uint32_t r) { return a < r; }},
        {3, [](uint32_t a, uint32_t r) { return a == r; }},
        {7, [](uint32_t a, uint32_t r) { return a >= r; }},
    };
    for (const Function& f : functions)
    {
        for (float alpha : alphas)
        {
            RenderTargetWriteForm form;
            const float colour[4] = {1.0f, 0.5f, 0.25f, alpha};
            std::memcpy(form.colour, colour, sizeof(colour));
            form.sourceDepth = true;
            form.depthFrom = 2;
            PrimitiveScene scene = Rectangle(form);
            scene.windowDepth = true;
            scene.ccDw2 = 1u << 15 | 0u << 12 | 1u << 11;
            scene.ccDw3 = 1u << 11 | f.code << 8;
            scene.ccDw7 = 128;
            FillColour(kUntouched);
            FillDepth([](uint32_t, uint32_t) { return 0x00FFFFFFu; });
            std::string error;
            const uint64_t passed = Passed(scene, error);
            ASSERT_EQ(error, "") << f.code << ", " << alpha;
            const bool drawn = f.passes(Unorm8(alpha), 128);
            const std::string what =
                "function " + std::to_string(f.code) + ", alpha " + std::to_string(alpha);
            EXPECT_EQ(passed, drawn ? 128u : 0u) << what;
            gfxtest::ExpectPixels(
                m_colour, 16, 8, [](uint32_t, uint32_t) { return true; },
                drawn ? Packed(colour) : kUntouched, 0, what);
            EXPECT_EQ(DepthWord(5, 3), drawn ? Unorm24(0.25) : 0x00FFFFFFu) << what;
        }
    }
    // The float format compares the floats: 0.5 equals 0.5. Without depth tests the payload
    // and the writes carry no depth (configuration 65).
    RenderTargetWriteForm form;
    form.colour[3] = 0.5f;
    PrimitiveScene scene = Rectangle(form);
    scene.ccDw3 = 1u << 11 | 3u << 8 | 1u << 15;
    scene.ccDw7 = Bits(0.5f);
    FillColour(kUntouched);
    ASSERT_EQ(SceneError(scene), "");
    EXPECT_EQ(Pixel(0, 0), Packed(form.colour));
    scene.ccDw7 = Bits(0.5001f);
    FillColour(kUntouched);
    ASSERT_EQ(SceneError(scene), "");
    EXPECT_EQ(Pixel(0, 0), kUntouched);
}

TEST_F(GpuPixelPipelineSceneTest, KilledPixelsWriteNeitherColourNorDepth)
{
    Window(true);
    // The kernel keeps the pixels of mask 0x5555: the left pixel of each subspan's two rows,
    // the even columns. Depth "always" with writes runs after the kernel (configuration 77).
    struct Case
    {
        const char* what;
        uint16_t keep;
        bool (*drawn)(uint32_t x, uint32_t y);
    };
    const Case cases[] = {
        {"even columns", 0x5555, [](uint32_t x, uint32_t) { return x % 2 == 0; }},
        {"all killed", 0x0000, [](uint32_t, uint32_t) { return false; }},
        // Channels 0, 1, 8 and 9: the upper rows of subspans 0 and 2 of each 8 x 2 block.
        {"the upper rows of subspans 0 and 2", 0x0303,
         [](uint32_t x, uint32_t y)
         { return y % 2 == 0 && (x % 8 < 2 || x % 8 == 4 || x % 8 == 5); }},
    };
    for (const Case& c : cases)
    {
        RenderTargetWriteForm form;
        form.kill = true;
        form.keep = c.keep;
        form.sourceDepth = true;
        form.depthFrom = 2;
        PrimitiveScene scene = Rectangle(form);
        scene.wmDw5 |= 1u << 22; // the kernel kills pixels
        scene.windowDepth = true;
        scene.ccDw2 = 1u << 15 | 1u << 11;
        FillColour(kUntouched);
        FillDepth([](uint32_t, uint32_t) { return 0x00FFFFFFu; });
        std::string error;
        const uint64_t passed = Passed(scene, error);
        ASSERT_EQ(error, "") << c.what;
        uint64_t count = 0;
        for (uint32_t y = 0; y < 8; ++y)
        {
            for (uint32_t x = 0; x < 16; ++x)
            {
                const bool drawn = c.drawn(x, y);
                count += drawn ? 1 : 0;
                EXPECT_EQ(Pixel(x, y), drawn ? Packed(form.colour) : kUntouched)
                    << c.what << ": pixel (" << x << ", " << y << ")";
                EXPECT_EQ(DepthWord(x, y), drawn ? Unorm24(0.25) : 0x00FFFFFFu)
                    << c.what << ": depth of (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(passed, count) << c.what;
    }
}

TEST_F(GpuPixelPipelineSceneTest, AKernelsOwnDepthIsTestedAndStoredAfterIt)
{
    Window(true);
    // The rectangle lies at z = 0.75; the stored depths are 0.5 on the left half and 1/16 on
    // the right. Depth test "greater" with writes. The kernel computes depth (configuration
    // 78: the payload carries the destination depth, the writes the source and destination
    // depths).
    const uint32_t left = Unorm24(0.5), right = Unorm24(1.0 / 16);
    struct Case
    {
        const char* what;
        bool usesSourceDepth;
        double depth; // of the kernel
    };
    const Case cases[] = {
        // 0.125: greater than 1/16 only.
        {"a constant depth", false, 0.125},
        // The payload's source depth written back: the pixels' own 0.75, greater than both.
        {"the payload's source depth", true, 0.75},
    };
    for (const Case& c : cases)
    {
        RenderTargetWriteForm form;
        form.sourceDepth = true;
        form.depth = static_cast<float>(c.depth);
        form.depthFrom = c.usesSourceDepth ? 2 : -1;
        form.destinationDepthFrom = c.usesSourceDepth ? 4 : 2;
        PrimitiveScene scene = Rectangle(form, 0.75f);
        scene.wmDw5 |= 1u << 21 | (c.usesSourceDepth ? 1u << 20 : 0);
        if (c.usesSourceDepth)
        {
            scene.wmDw3 = 2 << 11 | 6; // after r0, r1, the source and destination depths
        }
        scene.windowDepth = true;
        scene.ccDw2 = 1u << 15 | 5u << 12 | 1u << 11;
        FillColour(kUntouched);
        FillDepth([&](uint32_t x, uint32_t) { return x < 8 ? left : right; });
        ASSERT_EQ(SceneError(scene), "") << c.what;
        for (uint32_t x = 0; x < 16; ++x)
        {
            const double stored = x < 8 ? 0.5 : 1.0 / 16;
            const bool drawn = c.depth > stored;
            EXPECT_EQ(Pixel(x, 2), drawn ? Packed(form.colour) : kUntouched)
                << c.what << ": column " << x;
            EXPECT_EQ(DepthWord(x, 2), drawn ? Unorm24(c.depth) : (x < 8 ? left : right))
                << c.what << ": depth of column " << x;
        }
    }
}

TEST_F(GpuPixelPipelineSceneTest, TheLogicOpAndDitheringReachTheStoredPixels)
{
    Window(false);
    const uint32_t stored = 0x5AC3A5F0u;
    RenderTargetWriteForm form;
    const float colour[4] = {1.0f, 0.5f, 0.25f, 0.0f};
    std::memcpy(form.colour, colour, sizeof(colour));
    const uint32_t source = Packed(colour);
    struct Case
    {
        const char* what;
        uint32_t ccDw2, ccDw5;
        uint32_t expected;
    };
    const Case cases[] = {
        {"xor", 1, 6u << 16, source ^ stored},
        {"copy inverted", 1, 3u << 16, ~source},
        {"and reverse", 1, 4u << 16, source & ~stored},
        {"logic op off", 0, 6u << 16, source},
        {"dithering, not modelled: stored as without it", 0, 1u << 31, source},
    };
    for (const Case& c : cases)
    {
        PrimitiveScene scene = Rectangle(form);
        scene.ccDw2 = c.ccDw2;
        scene.ccDw5 = c.ccDw5;
        FillColour(stored);
        ASSERT_EQ(SceneError(scene), "") << c.what;
        gfxtest::ExpectPixels(
            m_colour, 16, 8, [](uint32_t, uint32_t) { return true; }, c.expected, 0, c.what);
    }
}

TEST_F(GpuPixelPipelineSceneTest, ThePolygonStippleKeepsThePatternsPixelsOfTrianglesAndRectangles)
{
    Window(false);
    // Rows alternate 0xCCCCCCCC and 0xAAAAAAAA; offsets x 1, y 3. Pixel (x, y) is kept when bit
    // 31 - ((x + 1) mod 32) of row (y + 3) mod 32 is set.
    std::vector<uint32_t> pattern = {0x7907001F};
    for (uint32_t k = 0; k < 32; ++k)
    {
        pattern.push_back(k % 2 == 0 ? 0xCCCCCCCCu : 0xAAAAAAAAu);
    }
    auto kept = [&pattern](uint32_t x, uint32_t y)
    { return (pattern[1 + (y + 3) % 32] >> (31 - (x + 1) % 32) & 1) != 0; };
    RenderTargetWriteForm form;
    PrimitiveScene scene = Rectangle(form);
    scene.wmDw5 |= 1u << 13;
    EXPECT_EQ(SceneError(scene),
              "polygon stipple is on but no polygon-stipple-pattern command was executed");
    scene.commands = {pattern, {0x79060000, 1u << 8 | 3u}};
    FillColour(kUntouched);
    ASSERT_EQ(SceneError(scene), "");
    gfxtest::ExpectPixels(m_colour, 16, 8, kept, Packed(form.colour), kUntouched, "rectangle");

    // A triangle over the window's lower-left half, stippled the same. Covered: the pixels
    // whose centre (x + 0.5, y + 0.5) lies below the edge from (0, 0) to (16, 8), where
    // x + 0.5 < 2 (y + 0.5); no centre lies on it.
    scene.topology = 4;
    scene.positions = {0, 0, 0.25f, 16, 8, 0.25f, 0, 8, 0.25f};
    FillColour(kUntouched);
    ASSERT_EQ(SceneError(scene), "");
    gfxtest::ExpectPixels(
        m_colour, 16, 8,
        [&](uint32_t x, uint32_t y) { return (x + 0.5) < 2 * (y + 0.5) && kept(x, y); },
        Packed(form.colour), kUntouched, "triangle");
}

TEST_F(GpuPixelPipelineSceneTest, TheLineStippleCountsAlongALineAndOnAlongItsStrip)
{
    Window(false);
    // Lines one pixel wide along row 3, from x 0.5 to 6.5 (columns 0-5) and on to 12.5
    // (columns 6-11). Pattern 0x0F0F, repeat 1: bit s mod 16. In the strip s is the column;
    // the list's second line starts again at s = 0 in column 6.
    const std::vector<uint32_t> stipple = {0x79080001, 0x0F0F, 1u | 8192u << 16};
    struct Case
    {
        const char* what;
        uint32_t topology;
        std::vector<float> positions;
        bool (*drawn)(uint32_t x);
    };
    const Case cases[] = {
        {"a line strip",
         3,
         {0.5f, 3.5f, 0, 6.5f, 3.5f, 0, 12.5f, 3.5f, 0},
         [](uint32_t x) { return x < 12 && (0x0F0F >> x & 1) != 0; }},
        {"a line list",
         2,
         {0.5f, 3.5f, 0, 6.5f, 3.5f, 0, 6.5f, 3.5f, 0, 12.5f, 3.5f, 0},
         [](uint32_t x) { return x < 6 ? (0x0F0F >> x & 1) != 0 : x < 12 && x - 6 < 4; }},
    };
    for (const Case& c : cases)
    {
        RenderTargetWriteForm form;
        PrimitiveScene scene = Rectangle(form);
        scene.topology = c.topology;
        scene.positions = c.positions;
        scene.wmDw5 |= 1u << 11;
        EXPECT_EQ(SceneError(scene), "line stipple is on but no line-stipple command was executed")
            << c.what;
        scene.commands = {stipple};
        FillColour(kUntouched);
        ASSERT_EQ(SceneError(scene), "") << c.what;
        gfxtest::ExpectPixels(
            m_colour, 16, 8, [&](uint32_t x, uint32_t y) { return y == 3 && c.drawn(x); },
            Packed(form.colour), kUntouched, c.what);
    }
}

TEST_F(GpuPixelPipelineSceneTest, ATrianglesDepthIsOffsetBySlopeAndConstantWithinTheClamp)
{
    Window(true);
    // The triangle (0, 0, 0), (16, 0, 0.5), (0, 8, 0): depth z = x / 32 at a pixel centre, its
    // slope 1/32. Depth test "always" with writes; scale 2, constant 4: the offset 2 / 32 +
    // 4 x 2^-24 in the 24-bit buffer, or the clamp 0.03. Within one step of the 24-bit rounding
    // (the offset and the plane are computed in floats).
    struct Case
    {
        const char* what;
        uint32_t topology;
        std::vector<uint32_t> clamp;
        double offset;
    };
    const double full = 2.0 / 32 + 4.0 / 16777216;
    const Case cases[] = {
        {"offset", 4, {}, full},
        {"clamped", 4, {0x79090000, Bits(0.03f)}, double(0.03f)},
        {"a clamp above the offset", 4, {0x79090000, Bits(0.5f)}, full},
    };
    for (const Case& c : cases)
    {
        RenderTargetWriteForm form;
        PrimitiveScene scene = Rectangle(form);
        scene.topology = c.topology;
        scene.positions = {0, 0, 0, 16, 0, 0.5f, 0, 8, 0};
        scene.windowDepth = true;
        scene.ccDw2 = 1u << 15 | 1u << 11;
        scene.wmDw5 |= 1u << 12;
        scene.depthOffset[0] = 4.0f;
        scene.depthOffset[1] = 2.0f;
        if (!c.clamp.empty())
        {
            scene.commands = {c.clamp};
        }
        FillDepth([](uint32_t, uint32_t) { return 0u; });
        ASSERT_EQ(SceneError(scene), "") << c.what;
        for (uint32_t y = 0; y < 8; ++y)
        {
            for (uint32_t x = 0; x < 16; ++x)
            {
                // Inside: the centre above the edge from (16, 0) to (0, 8) by a margin.
                const double edge = (x + 0.5) / 16 + (y + 0.5) / 8;
                if (edge > 0.9)
                {
                    continue;
                }
                const double z = (x + 0.5) / 32 + c.offset;
                EXPECT_NEAR(double(DepthWord(x, y)), double(Unorm24(z)), 1.0)
                    << c.what << ": depth of (" << x << ", " << y << ")";
            }
        }
    }
    // A rectangle takes no offset.
    RenderTargetWriteForm form;
    PrimitiveScene scene = Rectangle(form, 0.25f);
    scene.windowDepth = true;
    scene.ccDw2 = 1u << 15 | 1u << 11;
    scene.wmDw5 |= 1u << 12;
    scene.depthOffset[0] = 4.0f;
    scene.depthOffset[1] = 2.0f;
    ASSERT_EQ(SceneError(scene), "");
    EXPECT_EQ(DepthWord(7, 4), Unorm24(0.25));
}

// A 32-pixel kernel: pass 0's write (header r0, r1) in `first`, pass 1's (header r0 and its r1
// in r2) in `second`, the thread ending with the second.
std::vector<SEUInstruction> ThirtyTwoPixelKernel(const float first[4], const float second[4])
{
    CEUImageBuilder k(7);
    for (unsigned int pass = 0; pass < 2; ++pass)
    {
        const float* colour = pass == 0 ? first : second;
        NoMask(k.Op(EU_OPCODE_MOV, 8, M(1, UD), R(0, UD)));
        NoMask(k.Op(EU_OPCODE_MOV, 8, M(2, UD), R(1 + pass, UD)));
        for (unsigned int c = 0; c < 4; ++c)
        {
            NoMask(k.Op(EU_OPCODE_MOV, 1, M(3, F, c), Imm(colour[c])));
        }
        k.Send(16, Null(UW), 1, 5,
               k.Descriptors().DataPortWrite(3, 0, true, false, pass == 1,
                                             EU_DATA_PORT_WRITE_MESSAGE_TYPE(4), 1, 0));
    }
    return k.Code();
}

TEST_F(GpuPixelPipelineSceneTest, ThirtyTwoPixelThreadsWriteEachPassesPixelsFromItsSlot)
{
    Window(false);
    const float a[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float b[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // A rectangle over columns 0-11: 16 x 2 pixel threads, their second passes the columns
    // 8-15 of which 8-11 are covered.
    RenderTargetWriteForm unused;
    PrimitiveScene scene = Rectangle(unused, 0.25f, 12.0f);
    scene.wmProgram = ThirtyTwoPixelKernel(a, b);
    scene.wmDw5 = kDispatch | kEarly | 4;
    FillColour(kUntouched);
    ASSERT_EQ(SceneError(scene), "");
    for (uint32_t y = 0; y < 8; ++y)
    {
        for (uint32_t x = 0; x < 16; ++x)
        {
            EXPECT_EQ(Pixel(x, y), x < 8    ? Packed(a)
                                   : x < 12 ? Packed(b)
                                            : kUntouched)
                << "pixel (" << x << ", " << y << ")";
        }
    }

    // Beside another width a kernel is in its own slot: 16 pixels in slot 2 (dword 9) beside
    // 32, 32 in slot 1 (dword 8) beside 8; slot 0 points to no kernel.
    struct Case
    {
        const char* what;
        uint32_t enables;
        bool sixteen;
    };
    const Case cases[] = {
        {"16 and 32 enabled", 2 | 4, true},
        {"8 and 32 enabled", 1 | 4, false},
    };
    for (const Case& c : cases)
    {
        RenderTargetWriteForm form;
        PrimitiveScene slots = Rectangle(form);
        slots.wmKernel = 0xE00;
        slots.wmDw5 = kDispatch | kEarly | c.enables;
        slots.wmProgram.clear();
        slots.wmSecondProgram =
            c.sixteen ? gfxtest::RenderTargetWriteKernel(form) : ThirtyTwoPixelKernel(a, a);
        (c.sixteen ? slots.wmDw9 : slots.wmDw8) = 0xC00;
        FillColour(kUntouched);
        ASSERT_EQ(SceneError(slots), "") << c.what;
        gfxtest::ExpectPixels(
            m_colour, 16, 8, [](uint32_t, uint32_t) { return true; },
            c.sixteen ? Packed(form.colour) : Packed(a), 0, c.what);
    }
}

TEST_F(GpuPixelPipelineSceneTest, ADualSourceWriteBlendsWithItsSecondColour)
{
    Window(false);
    // Source colour s = 0.5 everywhere, second colour s2 = (0.25, 0.5, 0.75, 0.4), over opaque
    // white: s s2 + d (1 - s2) by channel.
    RenderTargetWriteForm form;
    const float first[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const float second[4] = {0.25f, 0.5f, 0.75f, 0.4f};
    std::memcpy(form.colour, first, sizeof(first));
    std::memcpy(form.second, second, sizeof(second));
    form.width = 8;
    form.dualSource = true;
    float blended[4];
    for (int k = 0; k < 4; ++k)
    {
        blended[k] = first[k] * second[k] + 1.0f * (1.0f - second[k]);
    }
    struct Case
    {
        const char* what;
        unsigned int width; // of the dispatch
        bool highHalf;
        bool (*drawn)(uint32_t x);
    };
    const Case cases[] = {
        {"8 pixels, the low half", 8, false, [](uint32_t) { return true; }},
        // A 16-pixel thread writing its high half only: subspans 2 and 3 of each 8 x 2 block.
        {"16 pixels, the high half", 16, true, [](uint32_t x) { return x % 8 >= 4; }},
    };
    for (const Case& c : cases)
    {
        form.highHalf = c.highHalf;
        PrimitiveScene scene = Rectangle(form);
        scene.wmDw5 = kDispatch | kEarly | (c.width == 8 ? 1 : 2);
        scene.ccDw3 = 1u << 12;
        scene.ccDw6 = 9u << 24 | 25u << 19; // second colour, one minus second colour
        scene.surfaceDw0 = 1u << 13;
        FillColour(0xFFFFFFFFu);
        ASSERT_EQ(SceneError(scene), "") << c.what;
        gfxtest::ExpectPixels(
            m_colour, 16, 8, [&](uint32_t x, uint32_t) { return c.drawn(x); }, Packed(blended),
            0xFFFFFFFFu, c.what);
    }
}

TEST_F(GpuPixelPipelineSceneTest, AnAntialiasedLineCarriesItsCoverageRegisterAndDrawsInFull)
{
    Window(false);
    // A horizontal line one pixel wide along row 3, columns 0-11; antialiasing on: the payload
    // and the writes carry the coverage register (r2 here), the line is drawn as without
    // antialiasing.
    RenderTargetWriteForm form;
    form.coverageFrom = 2;
    PrimitiveScene scene = Rectangle(form);
    scene.topology = 2;
    scene.positions = {0.5f, 3.5f, 0, 12.5f, 3.5f, 0};
    scene.sfDw6 |= 1u << 31;
    FillColour(kUntouched);
    ASSERT_EQ(SceneError(scene), "");
    gfxtest::ExpectPixels(
        m_colour, 16, 8, [](uint32_t x, uint32_t y) { return y == 3 && x < 12; },
        Packed(form.colour), kUntouched, "antialiased line");
    // A kernel that leaves the register out of its write breaks the layout.
    form.coverageFrom = -1;
    scene.wmProgram = gfxtest::RenderTargetWriteKernel(form);
    const std::string error = SceneError(scene);
    EXPECT_NE(error.find("the write carries 0 registers beyond its header and colour where the "
                         "pixel unit's records give 1"),
              std::string::npos)
        << error;
}
} // namespace

namespace
{
// An 8-pixel kernel of a killing kernel that reads its source depth under the stencil test
// (depth configuration 125): header, the stencil register (r4), the colour (red the stencil
// register's first dword converted to a float: 1.0 once clamped when it is the windower's
// all-ones register, 0 when it is a destination depth), the source depth (r2) and the
// destination depth (r5).
std::vector<SEUInstruction> EightPixelStencilRegisterKernel()
{
    CEUImageBuilder k(7);
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(1, UD), R(0, UD)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(2, UD), R(1, UD)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(3, UD), R(4, UD)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(4, F), R(4, UD).Region(0, 1, 0)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(5, F), Imm(0.0f)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(6, F), Imm(0.0f)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(7, F), Imm(1.0f)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(8, F), R(2, F)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(9, UD), R(5, UD)));
    k.Send(8, Null(UW), 1, 5,
           k.Descriptors().DataPortWrite(9, 0, true, false, true,
                                         EU_DATA_PORT_WRITE_MESSAGE_TYPE(4), 4, 0));
    return k.Code();
}
} // namespace

TEST_F(GpuPixelPipelineSceneTest, AnEightPixelPayloadGivesEachDepthTwoRegistersAsTheDriverDoes)
{
    // The driver's pixel payload takes two registers for each depth value at every width: r1,
    // the source depth in r2-r3, the stencil register in r4, the destination depth in r5-r6.
    Window(true);
    RenderTargetWriteForm unused;
    PrimitiveScene scene = Rectangle(unused, 0.25f);
    scene.wmProgram = EightPixelStencilRegisterKernel();
    scene.wmDw5 = kDispatch | kEarly | 1u << 22 | 1u << 20 | 1;
    scene.wmDw3 = 2 << 11 | 8; // the setup data after the windower's seven registers
    scene.windowDepth = true;
    scene.ccDw0 = 1u << 31 | 1u << 18; // the stencil test "always", writes, keeping
    scene.ccDw2 = 1u << 15 | 1u << 11; // the depth test "always", writes
    FillColour(kUntouched);
    FillDepth([](uint32_t, uint32_t) { return 0x00FFFFFFu; });
    ASSERT_EQ(SceneError(scene), "");
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    gfxtest::ExpectPixels(
        m_colour, 16, 8, [](uint32_t, uint32_t) { return true; }, Packed(red), 0,
        "the stencil register");
    EXPECT_EQ(DepthWord(9, 5) & 0x00FFFFFFu, Unorm24(0.25));
}
