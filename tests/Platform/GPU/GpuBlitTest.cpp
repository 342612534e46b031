// GpuBlitTest.cpp: the stand-in GPU's blit token on hand-made buffers over an attached 8 x 6
// drawable (8-8-8-8 colour, 16-bit depth): nearest copies at the same size, mirrored and
// scaled, past the surfaces' edges, over their own source, into the front buffer and to and
// from a texture's surface; the linear filter's weights worked by hand; a buffer the drawable
// lacks; and what the GPU refuses by name.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/GPU/StandInGPU.h"
#include "Platform/Kernel/KernelControl.h"
#include "Platform/Kernel/PatchTokens.h"
#include "support/CommandBufferWriter.h"
#include "support/eu/GpuScene.h"

namespace
{
using gfxtest::CommandBufferWriter;
using PlatformKernel::SurfacePlane;

constexpr uint32_t kSurface = 5;
constexpr uint32_t kWidth = 8;
constexpr uint32_t kHeight = 6;
constexpr uint32_t kNearest = 0x2600;
constexpr uint32_t kLinear = 0x2601;

// Pixel (x, y) of the hand-made picture: four bytes that name it.
uint32_t Named(uint32_t x, uint32_t y)
{
    return 0xFF000000u | (0x80u + y) << 16 | (0x40u + x) << 8 | (x * 16 + y);
}

class GpuBlitTest : public gfxtest::GpuSceneTest
{
protected:
    void SetUp() override
    {
        gfxtest::GpuSceneTest::SetUp();
        Attach(kSurface, 0x01000004, kWidth, kHeight);
        m_back = Plane(kSurface, SurfacePlane::BackColour);
        m_front = Plane(kSurface, SurfacePlane::FrontColour);
        ASSERT_NE(m_back.bytes, nullptr);
        ASSERT_NE(m_front.bytes, nullptr);
        ASSERT_EQ(m_back.bytesPerPixel, 4u);
    }
    // The back buffer holds the named picture, the front buffer zeros.
    void Fill()
    {
        for (uint32_t y = 0; y < kHeight; ++y)
        {
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                const uint32_t v = Named(x, y);
                std::memcpy(m_back.bytes + uint64_t(y) * m_back.pitch + x * 4, &v, 4);
            }
        }
        std::memset(m_front.bytes, 0, m_front.size);
    }
    static uint32_t At(const PlatformKernel::SurfaceMemory& plane, uint32_t x, uint32_t y)
    {
        uint32_t v = 0;
        std::memcpy(&v, plane.bytes + uint64_t(y) * plane.pitch + x * 4, 4);
        return v;
    }
    // One blit token {source, destination, filter, rectangles} and the buffer's end: its error.
    std::string Blit(std::vector<uint32_t> source, std::vector<uint32_t> destination,
                     uint32_t filter, std::vector<int32_t> rectangles)
    {
        std::vector<uint32_t> words = source;
        words.insert(words.end(), destination.begin(), destination.end());
        words.push_back(filter);
        for (int32_t c : rectangles)
        {
            words.push_back(static_cast<uint32_t>(c));
        }
        return ErrorOf(
            [&](CommandBufferWriter& w)
            {
                w.PatchHeader(kGfxTokenBlit, words);
                w.End();
            });
    }
    // Expects every pixel of `plane` to be `want(x, y)`.
    static void Expect(const PlatformKernel::SurfaceMemory& plane,
                       const std::function<uint32_t(uint32_t, uint32_t)>& want,
                       const std::string& what)
    {
        for (uint32_t y = 0; y < kHeight; ++y)
        {
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                ASSERT_EQ(At(plane, x, y), want(x, y))
                    << what << ": pixel (" << x << ", " << y << ")";
            }
        }
    }

    PlatformKernel::SurfaceMemory m_back;
    PlatformKernel::SurfaceMemory m_front;
    const std::vector<uint32_t> kBack = {0, 0, 0, 0, 0};
    const std::vector<uint32_t> kFront = {0, 1, 0, 0, 0};
};

// Nearest at the same size: the 3 x 2 rectangle at (1, 1) lands at (5, 4); one at (4, 3)
// reaching past the surface's right and bottom edges is cut there; one over its own source
// copies the source as it was.
TEST_F(GpuBlitTest, NearestCopiesTheRectangleAsItWasAndCutsItAtTheEdges)
{
    Fill();
    ASSERT_EQ(Blit(kBack, kBack, kNearest, {1, 1, 4, 3, 5, 4, 8, 6}), "");
    Expect(
        m_back,
        [](uint32_t x, uint32_t y) { return x >= 5 && y >= 4 ? Named(x - 4, y - 3) : Named(x, y); },
        "same size");
    Fill();
    ASSERT_EQ(Blit(kBack, kBack, kNearest, {0, 0, 6, 5, 4, 3, 10, 8}), "");
    Expect(
        m_back,
        [](uint32_t x, uint32_t y) { return x >= 4 && y >= 3 ? Named(x - 4, y - 3) : Named(x, y); },
        "past the edges, over its own source");
    Fill();
    ASSERT_EQ(Blit(kBack, kFront, kNearest, {2, 0, 4, 6, 0, 0, 2, 6}), "");
    Expect(
        m_front, [](uint32_t x, uint32_t y) { return x < 2 ? Named(x + 2, y) : 0u; },
        "into the front buffer");
    Expect(m_back, Named, "the back buffer is the source only");
}

// Nearest, mirrored and scaled: the 2 x 2 source at the origin into the destination from x 6
// to 2 (reversed: mirrored, twice as wide) and y 0 to 4 (twice as high). Worked by hand: the
// centre of destination column 2 maps to source x 1.75, column 5 to 0.25; rows 0 and 1 to
// source y 0.25 and 0.75.
TEST_F(GpuBlitTest, NearestMirrorsAReversedRectangleAndScalesAnUnequalOne)
{
    Fill();
    ASSERT_EQ(Blit(kBack, kFront, kNearest, {0, 0, 2, 2, 6, 0, 2, 4}), "");
    Expect(
        m_front,
        [](uint32_t x, uint32_t y)
        {
            if (x < 2 || x >= 6 || y >= 4)
            {
                return 0u;
            }
            return Named(x < 4 ? 1 : 0, y / 2);
        },
        "mirrored and scaled");
    // A source rectangle reaching past the surface leaves the pixels it maps there unwritten.
    Fill();
    ASSERT_EQ(Blit(kBack, kFront, kNearest, {6, 0, 10, 1, 0, 0, 4, 1}), "");
    Expect(
        m_front, [](uint32_t x, uint32_t y) { return y == 0 && x < 2 ? Named(6 + x, 0) : 0u; },
        "a source past the edge");
}

// Linear, twice as wide: destination column x takes source x (x + 0.5) / 2, between the
// centres around it (clamped to the surface's first column), each channel rounded: byte 0 of
// source row 0 is 0, 16, 32 for columns 0-2, so columns 0-3 get 0, 4, 12 and 20; the other
// bytes weigh alike.
TEST_F(GpuBlitTest, LinearWeighsTheFourCentresAroundTheSourcePoint)
{
    Fill();
    ASSERT_EQ(Blit(kBack, kFront, kLinear, {0, 0, 2, 1, 0, 0, 4, 1}), "");
    const uint32_t byte0[4] = {0, 4, 12, 20};
    const uint32_t byte1[4] = {0x40, 0x40, 0x41, 0x41}; // 64, 64.25, 64.75, 65.25
    for (uint32_t x = 0; x < 4; ++x)
    {
        EXPECT_EQ(At(m_front, x, 0), 0xFF800000u | byte1[x] << 8 | byte0[x]) << x;
    }
    EXPECT_EQ(At(m_front, 4, 0), 0u);
    EXPECT_EQ(At(m_front, 0, 1), 0u);
}

// A texture's GPU surface as either side (a framebuffer object's attachment): a 4 x 3 texture
// of four bytes a pixel, rows of 16 bytes, copied whole into the back buffer at (2, 1), then the
// back buffer's 2 x 2 pixels at (6, 4) into the texture at (1, 1), mirrored left to right.
TEST_F(GpuBlitTest, ATexturesSurfaceIsASourceAndADestination)
{
    std::vector<uint8_t> texels(16 * 3);
    for (size_t i = 0; i < texels.size(); ++i)
    {
        texels[i] = uint8_t(0xA0 + i);
    }
    const uint32_t texture = MakeTextureObject(4, 3, 16, 4, texels);
    ASSERT_NE(texture, 0u);
    auto texel = [&](const uint8_t* rows, uint32_t x, uint32_t y)
    {
        uint32_t v;
        std::memcpy(&v, rows + y * 16 + x * 4, 4);
        return v;
    };
    Fill();
    ASSERT_EQ(Blit({texture, 17, 0, 0, 0}, kBack, kNearest, {0, 0, 4, 3, 2, 1, 6, 4}), "");
    Expect(
        m_back,
        [&](uint32_t x, uint32_t y) {
            return x >= 2 && x < 6 && y >= 1 && y < 4 ? texel(texels.data(), x - 2, y - 1)
                                                      : Named(x, y);
        },
        "the texture into the back buffer");
    Fill();
    ASSERT_EQ(Blit(kBack, {texture, 17, 0, 0, 0}, kNearest, {6, 4, 8, 6, 3, 1, 1, 3}), "");
    uint64_t size = 0;
    const uint8_t* copy = PlatformKernel::ObjectGpuCopy(texture, &size);
    ASSERT_NE(copy, nullptr);
    ASSERT_GE(size, 48u);
    for (uint32_t y = 0; y < 3; ++y)
    {
        for (uint32_t x = 0; x < 4; ++x)
        {
            const bool inside = x >= 1 && x < 3 && y >= 1;
            EXPECT_EQ(texel(copy, x, y),
                      inside ? Named(6 + (2 - x), 4 + (y - 1)) : texel(texels.data(), x, y))
                << x << ", " << y;
        }
    }
    const std::string error =
        Blit({texture, 17, 0, 1, 0}, kBack, kNearest, {0, 0, 1, 1, 0, 0, 1, 1});
    EXPECT_NE(error.find("blit: the source, kernel object " + std::to_string(texture) +
                         ", has no level 1, face 0, slice 0 in its surface"),
              std::string::npos)
        << error;
}

// What the GPU writes into a texture level is the level's newer copy: its GPU bit is set and
// its staged bit cleared once the buffer has run, so a later buffer naming the texture finds
// the written texels, not the staged ones moved over them again. A framebuffer object's colour
// and depth attachments are marked as the blit's destination is, at their face and level.
TEST_F(GpuBlitTest, WhatTheGpuWritesIntoATextureLevelIsItsNewerCopy)
{
    std::vector<uint8_t> texels(16 * 3, 0x5A);
    sIOClientShared* shared = nullptr;
    const uint32_t texture = MakeTextureObject(4, 3, 16, 4, texels, &shared);
    ASSERT_NE(texture, 0u);
    ASSERT_EQ(shared->stagedLevels[0], 1u);
    Fill();
    ASSERT_EQ(Blit(kBack, {texture, 17, 0, 0, 0}, kNearest, {0, 0, 4, 3, 0, 0, 4, 3}), "");
    EXPECT_EQ(shared->gpuLevels[0], 1u);
    EXPECT_EQ(shared->stagedLevels[0], 0u);
    // A later buffer reads the texture: the back buffer's pixels come back.
    std::memset(m_front.bytes, 0, m_front.size);
    ASSERT_EQ(Blit({texture, 17, 0, 0, 0}, kFront, kNearest, {0, 0, 4, 3, 0, 0, 4, 3}), "");
    Expect(
        m_front, [&](uint32_t x, uint32_t y) { return x < 4 && y < 3 ? Named(x, y) : 0u; },
        "the texture's GPU copy in a later buffer");

    // Attachments: colour at face 0, level 0 of a second texture, depth at a third's.
    sIOClientShared* colour = nullptr;
    sIOClientShared* depth = nullptr;
    const uint32_t colourTexture = MakeTextureObject(4, 3, 16, 4, texels, &colour);
    const uint32_t depthTexture = MakeTextureObject(4, 3, 16, 4, texels, &depth);
    ASSERT_EQ(ErrorOf(
                  [&](CommandBufferWriter& w)
                  {
                      w.PatchHeader(kGfxTokenBindingTableFramebuffer,
                                    {1u << 16 | 1, 5, colourTexture, 0x200, 0, 0, 0});
                      w.PatchHeader(kGfxTokenDepthFramebuffer,
                                    {0x10001, 5, depthTexture, 0, 0, 0, 0});
                      w.End();
                  }),
              "");
    for (const sIOClientShared* written : {colour, depth})
    {
        EXPECT_EQ(written->gpuLevels[0], 1u);
        EXPECT_EQ(written->stagedLevels[0], 0u);
    }
}

// A buffer the drawable lacks (select 17) copies nothing; what the GPU does not model ends
// the buffer with its name.
TEST_F(GpuBlitTest, ABufferTheDrawableLacksCopiesNothingAndTheRestIsRefusedByName)
{
    Fill();
    ASSERT_EQ(Blit({0, 17, 0, 0, 0}, kFront, kNearest, {0, 0, 8, 6, 0, 0, 8, 6}), "");
    Expect(
        m_front, [](uint32_t, uint32_t) { return 0u; }, "nothing copied");
    const std::string prefix = "blit: ";
    struct Case
    {
        std::vector<uint32_t> source, destination;
        uint32_t filter;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{9, 17, 0, 0, 0}, kBack, kNearest, "the source, kernel object 9, has no GPU surface"},
        {kBack,
         {0, 7, 0, 0, 0},
         kNearest,
         "the destination names window buffer 7, which is not modelled"},
        {{0, 4, 0, 0, 0},
         kBack,
         kNearest,
         "2-byte source pixels into 4-byte ones are not modelled"},
        {{0, 4, 0, 0, 0},
         {0, 4, 0, 0, 0},
         kLinear,
         "the linear filter on 2-byte pixels is not modelled (four 8-bit channels only)"},
        {kBack, kFront, 0x2700, "filter 0x2700 is not modelled"},
    };
    for (const Case& c : cases)
    {
        const std::string error = Blit(c.source, c.destination, c.filter, {0, 0, 1, 1, 0, 0, 1, 1});
        EXPECT_NE(error.find(prefix + c.error), std::string::npos) << error;
    }
}
} // namespace
