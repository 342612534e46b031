// GpuPixelsTest.cpp: the stand-in GPU's pixel stage with hand-made pixel kernels (the compiled
// pixel shaders come with the compiler's back end): a constant-colour kernel of each width
// dispatched over rectangles covers exactly their pixels (the whole of an odd-sized surface,
// one pixel, a scissor-like rectangle) and never the row padding past a surface's width; the
// render-target write stores the colour in the surface's format with the surface state's
// write disables; a binding-table index past the table and a pixel outside the surface end
// the thread with their errors.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/GPU/GpuPixels.h"
#include "Platform/GPU/GpuRaster.h"
#include "support/eu/EUImageBuilder.h"

namespace
{
using namespace G4HDL;
using namespace gfxtest;
using namespace gfxtest::eutest;
using PlatformGPU::PixelPayload;
using PlatformGPU::PixelRect;
using PlatformGPU::PixelStage;
using PlatformGPU::Surface;

constexpr uint8_t kPadding = 0xEE;
const float kColour[4] = {1.0f, 0.5f, 0.25f, 0.0f};
// By hand: red 255, green round(127.5) = 128, blue round(63.75) = 64, alpha 0.
constexpr uint32_t kColourBGRA = 0x00FF8040;
// 5-6-5: red 31, green round(31.5) = 32, blue round(7.75) = 8.
constexpr uint16_t kColour565 = 31 << 11 | 32 << 5 | 8;

// A surface of `width` x `height` in rows of 64 bytes, filled with the padding byte.
struct TestSurface
{
    std::vector<uint8_t> bytes;
    Surface surface;

    TestSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t bytesPerPixel)
        : bytes(size_t(64) * height, kPadding)
    {
        surface.type = 1;
        surface.format = format;
        surface.width = width;
        surface.height = height;
        surface.pitch = 64;
        surface.bytesPerPixel = bytesPerPixel;
        surface.bytes = bytes.data();
        surface.size = bytes.size();
    }
    uint32_t Pixel(uint32_t x, uint32_t y) const
    {
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + y * 64 + x * surface.bytesPerPixel,
                    surface.bytesPerPixel);
        return word;
    }
};

std::string Dispatch(unsigned int width, std::vector<Surface>& surfaces, const PixelRect& rect,
                     unsigned int bindingTableIndex = 0)
{
    const std::vector<SEUInstruction> code =
        ConstantColourKernel(width, bindingTableIndex, kColour);
    PixelStage stage(7, surfaces);
    std::string error;
    stage.Dispatch(code.data(), code.size() * sizeof(SEUInstruction), width, rect, error);
    return error;
}

TEST(GpuPixels, AConstantColourKernelCoversExactlyItsRectangle)
{
    struct Case
    {
        const char* what;
        uint32_t width;
        uint32_t height;
        PixelRect rect;
    };
    const Case cases[] = {
        {"an odd-sized surface, whole", 13, 7, {0, 0, 13, 7}},
        {"a one-pixel surface", 1, 1, {0, 0, 1, 1}},
        {"a scissor-like rectangle", 13, 7, {3, 2, 10, 5}},
        {"a rectangle at odd corners", 13, 7, {5, 3, 6, 6}},
    };
    for (unsigned int simd : {8u, 16u})
    {
        for (const Case& c : cases)
        {
            TestSurface target(c.width, c.height, 192, 4);
            std::vector<Surface> surfaces = {target.surface};
            ASSERT_EQ(Dispatch(simd, surfaces, c.rect), "") << c.what << ", SIMD" << simd;
            for (uint32_t y = 0; y < c.height; ++y)
            {
                for (uint32_t x = 0; x < c.width; ++x)
                {
                    const bool inside =
                        x >= c.rect.x0 && x < c.rect.x1 && y >= c.rect.y0 && y < c.rect.y1;
                    EXPECT_EQ(target.Pixel(x, y), inside ? kColourBGRA : 0xEEEEEEEEu)
                        << c.what << ", SIMD" << simd << ", pixel (" << x << ", " << y << ")";
                }
                // Nothing past the width in the row's padding.
                for (uint32_t b = c.width * 4; b < 64; ++b)
                {
                    ASSERT_EQ(target.bytes[y * 64 + b], kPadding)
                        << c.what << ", SIMD" << simd << ", row " << y << " byte " << b;
                }
            }
        }
    }
}

TEST(GpuPixels, TheColourIsStoredInTheSurfacesFormat)
{
    TestSurface wide(4, 2, 192, 4);
    TestSurface rgba(4, 2, 199, 4);
    TestSurface narrow(4, 2, 256, 2);
    TestSurface noAlpha(4, 2, 192, 4);
    noAlpha.surface.writeDisables = 8; // alpha write disabled: its byte stays 0xEE
    std::vector<Surface> surfaces = {wide.surface, rgba.surface, narrow.surface, noAlpha.surface};
    for (unsigned int i = 0; i < surfaces.size(); ++i)
    {
        ASSERT_EQ(Dispatch(16, surfaces, {0, 0, 4, 2}, i), "") << "entry " << i;
    }
    EXPECT_EQ(wide.Pixel(3, 1), kColourBGRA);
    EXPECT_EQ(rgba.Pixel(3, 1), 0x004080FFu);
    EXPECT_EQ(narrow.Pixel(3, 1), kColour565);
    EXPECT_EQ(noAlpha.Pixel(3, 1), 0xEEFF8040u);
}

TEST(GpuPixels, WritesTheTableOrTheSurfaceCannotTakeEndTheThread)
{
    TestSurface target(13, 7, 192, 4);
    std::vector<Surface> surfaces = {target.surface};
    const std::string pastTable = Dispatch(16, surfaces, {0, 0, 2, 2}, 1);
    EXPECT_NE(pastTable.find("the pixel thread at (0, 0) failed: 0x0060: render-target write "
                             "refused: binding-table index 1 is past the pixel unit's 1-entry "
                             "table"),
              std::string::npos)
        << pastTable;
    const std::string outside = Dispatch(8, surfaces, {12, 6, 14, 7});
    EXPECT_NE(outside.find("the pixel thread at (12, 6) failed: 0x0060: render-target write "
                           "refused: pixel (13, 6) lies outside the 13 x 7 surface"),
              std::string::npos)
        << outside;
    TestSurface half(2, 2, 136, 8);
    std::vector<Surface> halves = {half.surface};
    const std::string format = Dispatch(8, halves, {0, 0, 2, 2});
    EXPECT_NE(format.find("render-target writes to surface format 136 are not modelled"),
              std::string::npos)
        << format;
}

// A 6 x 5 32-bit float depth buffer, rows of 64 bytes: 0 in column 0, 1.0 elsewhere, tested
// with "less" and written.
struct TestDepth
{
    std::vector<float> depths = std::vector<float>(16 * 5, 1.0f);
    PlatformGPU::DepthStencilState state;
    TestDepth()
    {
        for (uint32_t y = 0; y < 5; ++y)
        {
            depths[16 * y] = 0.0f;
        }
        state.depthTest = true;
        state.depthFunction = 2; // less
        state.depthWrite = true;
        state.buffer.format = PlatformGPU::DepthFormat::D32F;
        state.buffer.bytes = reinterpret_cast<uint8_t*>(depths.data());
        state.buffer.size = depths.size() * sizeof(float);
        state.buffer.pitch = 64;
        state.buffer.width = 6;
        state.buffer.height = 5;
    }
};

TEST(GpuPixels, ARasterisedTriangleGetsItsPixelsThePayloadAndTheDepthTest)
{
    // Edges through pixel centres (top and left taken, the hypotenuse not): by hand, rows
    // y = 0..3 hold x = 0..3, 0..2, 0..1, 0 (the rasteriser's own test has the same case).
    const PlatformGPU::RasterVertex v[3] = {
        {0.5f, 0.5f, 0.0f}, {4.5f, 0.5f, 1.0f}, {0.5f, 4.5f, 0.0f}};
    const PlatformGPU::RasterShape triangle = PlatformGPU::RasterShape::Triangle(v);
    auto inside = [](uint32_t x, uint32_t y) { return x + y <= 3; };
    // The colour comes from the payload: r4 dwords 0-3 hold it, as a setup register would.
    PixelPayload payload;
    payload.start = 4;
    payload.registers = {0x3f800000, 0x3f000000, 0x3e800000, 0, 0, 0, 0, 0};
    for (unsigned int simd : {8u, 16u})
    {
        for (bool withDepth : {false, true})
        {
            TestSurface target(6, 5, 192, 4);
            std::vector<Surface> surfaces = {target.surface};
            const std::vector<SEUInstruction> code = ConstantColourKernel(simd, 0, kColour, 4);
            PixelStage stage(7, surfaces);
            TestDepth depth;
            std::string error;
            uint64_t passed = 0;
            ASSERT_TRUE(stage.DispatchShape(
                code.data(), code.size() * sizeof(SEUInstruction), simd, triangle, {0, 0, 6, 5},
                payload, withDepth ? &depth.state : nullptr, false, passed, error))
                << error;
            // Ten covered pixels; with the depth test the four of column 0 fail (0 < 0).
            EXPECT_EQ(passed, withDepth ? 6u : 10u);
            for (uint32_t y = 0; y < 5; ++y)
            {
                for (uint32_t x = 0; x < 6; ++x)
                {
                    const bool drawn = inside(x, y) && (!withDepth || x >= 1);
                    EXPECT_EQ(target.Pixel(x, y), drawn ? kColourBGRA : 0xEEEEEEEEu)
                        << "SIMD" << simd << (withDepth ? " with depth" : "") << ", pixel (" << x
                        << ", " << y << ")";
                }
            }
            // The passing pixels store their depth z = x / 4 (the plane through the vertices);
            // the others keep theirs.
            for (uint32_t y = 0; withDepth && y < 5; ++y)
            {
                for (uint32_t x = 0; x < 6; ++x)
                {
                    const float kept = x == 0 ? 0.0f : 1.0f;
                    EXPECT_FLOAT_EQ(depth.depths[16 * y + x],
                                    inside(x, y) && x >= 1 ? x / 4.0f : kept)
                        << "SIMD" << simd << ", depth of (" << x << ", " << y << ")";
                }
            }
        }
    }
}
} // namespace

namespace
{
TEST(GpuPixels, RegisterOneCarriesThePrimitivesOriginBesideTheSubspans)
{
    // The kernel stores r1 dwords 0-3 as the colour of a float surface: the origin the
    // windower was given (setup vertex 0 less half a pixel) and the first two subspans'
    // corners (x in the low word, y in the high word), whose bits are read back as words.
    const PlatformGPU::RasterVertex corners[3] = {
        {0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}};
    const PlatformGPU::RasterShape rectangle = PlatformGPU::RasterShape::Rectangle(corners);
    PixelPayload payload;
    payload.origin[0] = 12.25f;
    payload.origin[1] = -3.5f;
    std::vector<uint8_t> bytes(64 * 2, kPadding);
    Surface target;
    target.type = 1;
    target.format = 0; // R32G32B32A32 float
    target.width = 4;
    target.height = 2;
    target.pitch = 64;
    target.bytesPerPixel = 16;
    target.bytes = bytes.data();
    target.size = bytes.size();
    std::vector<Surface> surfaces = {target};
    for (unsigned int simd : {8u, 16u})
    {
        const std::vector<SEUInstruction> code = ConstantColourKernel(simd, 0, kColour, 1);
        PixelStage stage(7, surfaces);
        std::string error;
        uint64_t passed = 0;
        ASSERT_TRUE(stage.DispatchShape(code.data(), code.size() * sizeof(SEUInstruction), simd,
                                        rectangle, {0, 0, 4, 2}, payload, nullptr, false, passed,
                                        error))
            << error;
        EXPECT_EQ(passed, 8u);
        float origin[2];
        uint32_t subspans[2];
        std::memcpy(origin, bytes.data() + 64 + 3 * 16, sizeof(origin));
        std::memcpy(subspans, bytes.data() + 64 + 3 * 16 + 8, sizeof(subspans));
        EXPECT_EQ(origin[0], 12.25f) << "SIMD" << simd;
        EXPECT_EQ(origin[1], -3.5f) << "SIMD" << simd;
        // SIMD16 covers the 4 x 2 block in one thread (subspans at x 0 and 2); SIMD8 in one.
        EXPECT_EQ(subspans[0], 0u) << "SIMD" << simd;
        EXPECT_EQ(subspans[1], 2u) << "SIMD" << simd;
    }
}

TEST(GpuPixels, ASubspanRunsAllFourPixelsWhileOnlyTheCoveredOnesAreWritten)
{
    // The kernel stores its dispatch mask (mask0 word 0) as the red bits of a float surface:
    // every subspan that holds a covered pixel runs whole, the uncovered pixels as helpers
    // whose values the covered ones may take differences with (the sampler's level of detail
    // does), while the render-target write keeps to the covered pixels of r1.7.
    const PlatformGPU::RasterVertex corners[3] = {
        {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    const PlatformGPU::RasterShape onePixel = PlatformGPU::RasterShape::Rectangle(corners);
    for (unsigned int simd : {8u, 16u})
    {
        std::vector<uint8_t> bytes(64 * 2, kPadding);
        Surface target;
        target.type = 1;
        target.format = 0; // R32G32B32A32 float
        target.width = 4;
        target.height = 2;
        target.pitch = 64;
        target.bytesPerPixel = 16;
        target.bytes = bytes.data();
        target.size = bytes.size();
        std::vector<Surface> surfaces = {target};
        CEUImageBuilder k(7);
        NoMask(k.Op(EU_OPCODE_MOV, 8, R(10, UD), Imm(0u, EU_REGISTER_TYPE_UD)));
        NoMask(k.Op(EU_OPCODE_MOV, 1, R(10, UW), A(0x40, UW).Region(0, 1, 0)));
        const std::vector<SEUInstruction> write = ConstantColourKernel(simd, 0, kColour, 10);
        std::vector<SEUInstruction> code = k.Code();
        code.insert(code.end(), write.begin(), write.end());
        PixelStage stage(7, surfaces);
        std::string error;
        uint64_t passed = 0;
        ASSERT_TRUE(stage.DispatchShape(code.data(), code.size() * sizeof(SEUInstruction), simd,
                                        onePixel, {0, 0, 4, 2}, PixelPayload(), nullptr, false,
                                        passed, error))
            << error;
        EXPECT_EQ(passed, 1u) << "SIMD" << simd;
        uint32_t mask = 0;
        std::memcpy(&mask, bytes.data(), 4);
        EXPECT_EQ(mask, 0xFu) << "SIMD" << simd;
        // Only pixel (0, 0) was written: the rest keep the padding.
        for (size_t b = 16; b < bytes.size(); ++b)
        {
            ASSERT_EQ(bytes[b], kPadding) << "SIMD" << simd << ", byte " << b;
        }
    }
}
} // namespace
