// GpuCopyTest.cpp: the stand-in GPU's sub-image and copy records on hand-made buffers over an
// attached 8 x 6 drawable (8-8-8-8 colour, 16-bit depth) and 4 x 3 textures of four bytes a
// texel: staged rows moved into a level, rectangles of the window's buffers and of another
// texture's level copied into one, cut where the source ends, in the order the records stand
// in the buffer; and what the GPU refuses by name.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Kernel/KernelControl.h"
#include "Platform/Kernel/KernelObjects.h"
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
constexpr uint32_t kTexWidth = 4;
constexpr uint32_t kTexHeight = 3;
constexpr uint32_t kTexPitch = 16;
constexpr uint32_t kFlush = 0x02000002;

// Pixel (x, y) of the window's picture and texel (x, y) of texture `n`: four bytes naming it.
uint32_t Named(uint32_t x, uint32_t y)
{
    return 0xFF000000u | (0x80u + y) << 16 | (0x40u + x) << 8 | (x * 16 + y);
}
uint32_t TexelOf(uint32_t n, uint32_t x, uint32_t y)
{
    return 0x11000000u * (n + 1) | (0x20u + y) << 8 | (0x10u * x + n);
}

class GpuCopyTest : public gfxtest::GpuSceneTest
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
        for (uint32_t y = 0; y < kHeight; ++y)
        {
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                const uint32_t v = Named(x, y);
                std::memcpy(m_back.bytes + uint64_t(y) * m_back.pitch + x * 4, &v, 4);
                const uint32_t f = ~v;
                std::memcpy(m_front.bytes + uint64_t(y) * m_front.pitch + x * 4, &f, 4);
            }
        }
    }
    // Texture `n`: 4 x 3 texels of TexelOf(n, x, y), rows of 16 bytes, staged.
    uint32_t Texture(uint32_t n)
    {
        std::vector<uint8_t> texels(kTexPitch * kTexHeight);
        for (uint32_t y = 0; y < kTexHeight; ++y)
        {
            for (uint32_t x = 0; x < kTexWidth; ++x)
            {
                const uint32_t v = TexelOf(n, x, y);
                std::memcpy(&texels[y * kTexPitch + x * 4], &v, 4);
            }
        }
        return MakeTextureObject(kTexWidth, kTexHeight, kTexPitch, 4, texels);
    }
    // Texel (x, y) of a texture's GPU copy.
    static uint32_t GpuTexel(uint32_t id, uint32_t x, uint32_t y)
    {
        uint64_t size = 0;
        const uint8_t* copy = PlatformKernel::ObjectGpuCopy(id, &size);
        uint32_t v = 0;
        if (copy != nullptr && size >= kTexPitch * kTexHeight)
        {
            std::memcpy(&v, copy + y * kTexPitch + x * 4, 4);
        }
        return v;
    }
    // Expects texel (x, y) of texture `id` to be `inside(x, y)` where `in(x, y)`, else its own
    // texel of texture `n`.
    template <typename In, typename Inside>
    static void ExpectTexture(uint32_t id, uint32_t n, In in, Inside inside, const char* what)
    {
        for (uint32_t y = 0; y < kTexHeight; ++y)
        {
            for (uint32_t x = 0; x < kTexWidth; ++x)
            {
                EXPECT_EQ(GpuTexel(id, x, y), in(x, y) ? inside(x, y) : TexelOf(n, x, y))
                    << what << ": texel (" << x << ", " << y << ")";
            }
        }
    }
    // A copy from the window: {texture, source x, y, x, y, slice, width, height, face, level,
    // buffer}.
    static std::vector<uint32_t> FromWindow(uint32_t texture, int32_t sx, int32_t sy, uint32_t x,
                                            uint32_t y, uint32_t width, uint32_t height,
                                            uint32_t buffer, uint32_t level = 0)
    {
        return {texture, uint32_t(sx), uint32_t(sy), x, y, 0, width, height, 0, level, buffer,
                kFlush,  0};
    }
    static std::vector<uint32_t> FromTexture(uint32_t texture, int32_t sx, int32_t sy, uint32_t x,
                                             uint32_t y, uint32_t width, uint32_t height,
                                             uint32_t source, uint32_t sourceLevel = 0)
    {
        return {texture, uint32_t(sx), uint32_t(sy), x, y, 0,    width, height,
                0,       0,            source,       0, sourceLevel, 0, kFlush, 0};
    }
    // A sub-image record: `rows` rows of `width` texels from `offset` of `scratch`, `pitch`
    // bytes apart, into (x, y) of level `level`.
    static std::vector<uint32_t> SubImage(uint32_t texture, uint32_t scratch, uint32_t offset,
                                          uint32_t x, uint32_t y, uint32_t width, uint32_t rows,
                                          uint32_t pitch, uint32_t pixelBytes = 4,
                                          uint32_t level = 0)
    {
        return {texture, scratch, offset, x,     y,    0,         width, rows,
                0,       level,   pitch,  pixelBytes, width, rows, kFlush, 0};
    }
    // One buffer of the records, each in its patch header: its error.
    std::string Run(const std::vector<std::pair<uint8_t, std::vector<uint32_t>>>& records)
    {
        return ErrorOf(
            [&](CommandBufferWriter& w)
            {
                for (const auto& r : records)
                {
                    w.PatchHeader(r.first, r.second);
                }
                w.End();
            });
    }

    PlatformKernel::SurfaceMemory m_back;
    PlatformKernel::SurfaceMemory m_front;
};

// Staged rows: a scratch object holding two rows of three texels 20 bytes apart from byte 8,
// moved into texture 0 at (1, 1); the texels around keep the level as it was staged.
TEST_F(GpuCopyTest, ASubImageMovesTheStagedRowsIntoTheLevel)
{
    uint8_t* scratch = nullptr;
    const uint32_t scratchId = MakeHeap(&scratch, 4096);
    ASSERT_NE(scratch, nullptr);
    for (uint32_t r = 0; r < 2; ++r)
    {
        for (uint32_t x = 0; x < 3; ++x)
        {
            const uint32_t v = 0xC0000000u | r << 8 | x;
            std::memcpy(scratch + 8 + r * 20 + x * 4, &v, 4);
        }
    }
    const uint32_t texture = Texture(0);
    ASSERT_NE(texture, 0u);
    ASSERT_EQ(Run({{kGfxTokenTextureUpload, SubImage(texture, scratchId, 8, 1, 1, 3, 2, 20)}}), "");
    ExpectTexture(
        texture, 0, [](uint32_t x, uint32_t y) { return x >= 1 && y >= 1; },
        [](uint32_t x, uint32_t y) { return 0xC0000000u | (y - 1) << 8 | (x - 1); }, "sub-image");
}

// The window's buffers: the back buffer's 3 x 2 pixels at (5, 3) into texture 0 at (1, 1); the
// front buffer's at (6, 4), of which only the first two columns lie in the window, into texture
// 1 at (0, 0); the rest keeps its texels. Rows are copied as they lie in memory.
TEST_F(GpuCopyTest, ACopyFromTheWindowMovesItsBuffersRectangleAndCutsItAtTheEdges)
{
    const uint32_t first = Texture(0), second = Texture(1);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    ASSERT_EQ(Run({{kGfxTokenCopyFromWindow, FromWindow(first, 5, 3, 1, 1, 3, 2, 0)},
                   {kGfxTokenCopyFromWindow, FromWindow(second, 6, 4, 0, 0, 4, 3, 1)}}),
              "");
    ExpectTexture(
        first, 0, [](uint32_t x, uint32_t y) { return x >= 1 && y >= 1; },
        [](uint32_t x, uint32_t y) { return Named(x + 4, y + 2); }, "the back buffer");
    ExpectTexture(
        second, 1, [](uint32_t x, uint32_t y) { return x < 2 && y < 2; },
        [](uint32_t x, uint32_t y) { return ~Named(x + 6, y + 4); }, "the front buffer");
}

// Another texture's level: texture 0's 2 x 2 texels at (2, 1) into texture 1 at (0, 0); then,
// in one buffer, two staged texels into texture 0 at (0, 0), texture 0's first three texels
// moved one to the right over themselves (read as they were), and its first two copied into
// its last row: each copy sees what the records before it wrote.
TEST_F(GpuCopyTest, ACopyFromATextureMovesItsLevelInTheOrderOfTheRecords)
{
    const uint32_t first = Texture(0), second = Texture(1);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    ASSERT_EQ(Run({{kGfxTokenCopyFromTexture, FromTexture(second, 2, 1, 0, 0, 2, 2, first)}}), "");
    ExpectTexture(
        second, 1, [](uint32_t x, uint32_t y) { return x < 2 && y < 2; },
        [](uint32_t x, uint32_t y) { return TexelOf(0, x + 2, y + 1); }, "texture to texture");

    uint8_t* scratch = nullptr;
    const uint32_t scratchId = MakeHeap(&scratch, 4096);
    const uint32_t staged[2] = {0xAB000001u, 0xAB000002u};
    std::memcpy(scratch, staged, sizeof(staged));
    ASSERT_EQ(Run({{kGfxTokenTextureUpload, SubImage(first, scratchId, 0, 0, 0, 2, 1, 8)},
                   {kGfxTokenCopyFromTexture, FromTexture(first, 0, 0, 1, 0, 3, 1, first)},
                   {kGfxTokenCopyFromTexture, FromTexture(first, 0, 0, 0, 2, 2, 1, first)}}),
              "");
    const uint32_t want[3][4] = {
        {staged[0], staged[0], staged[1], TexelOf(0, 2, 0)},
        {TexelOf(0, 0, 1), TexelOf(0, 1, 1), TexelOf(0, 2, 1), TexelOf(0, 3, 1)},
        {staged[0], staged[0], TexelOf(0, 2, 2), TexelOf(0, 3, 2)},
    };
    for (uint32_t y = 0; y < kTexHeight; ++y)
    {
        for (uint32_t x = 0; x < kTexWidth; ++x)
        {
            EXPECT_EQ(GpuTexel(first, x, y), want[y][x]) << x << ", " << y;
        }
    }
}

// A level the records write is the GPU's newer copy once the buffer has run: its GPU bit set,
// its staged bit cleared. The records number levels as the host does, from the object's first
// level on: a copy into level 2 of an object holding levels from 2 on marks its level 0.
TEST_F(GpuCopyTest, TheLevelARecordWritesIsTheGpusNewerCopy)
{
    std::vector<uint8_t> texels(kTexPitch * kTexHeight, 0x5A);
    sIOClientShared* shared = nullptr;
    const uint32_t texture = MakeTextureObject(kTexWidth, kTexHeight, kTexPitch, 4, texels,
                                               &shared, 2);
    ASSERT_NE(texture, 0u);
    ASSERT_EQ(shared->stagedLevels[0], 1u);
    ASSERT_EQ(Run({{kGfxTokenCopyFromWindow, FromWindow(texture, 0, 0, 0, 0, 2, 2, 0, 2)}}), "");
    EXPECT_EQ(shared->gpuLevels[0], 1u);
    EXPECT_EQ(shared->stagedLevels[0], 0u);
    // A later buffer naming the texture keeps what the copy wrote.
    ASSERT_EQ(Run({{kGfxTokenCopyFromWindow, FromWindow(texture, 2, 0, 2, 0, 1, 1, 0, 2)}}), "");
    EXPECT_EQ(GpuTexel(texture, 0, 0), Named(0, 0));
    EXPECT_EQ(GpuTexel(texture, 1, 1), Named(1, 1));
    EXPECT_EQ(GpuTexel(texture, 2, 0), Named(2, 0));
}

// A cube map whose kernel object holds the host's levels 1 and 2 (4 x 4 and 2 x 2 texels a
// face): the sub-image record names face 2 and level 2 as the host numbers them, the copy from
// a texture names its source level as the object does (1); copied back out of face 2's level
// into texture 0 in the same buffer, the staged column lands where it was put, the rest of the
// level reads as the zeros of a surface no level was ever moved into. The host's level 0 is
// not in the object: refused.
TEST_F(GpuCopyTest, LevelsAndFacesAreThoseTheRecordsName)
{
    GfxKernelObjectDescription d = {};
    d.kind = kGfxObjectStandard;
    d.faces = 6;
    d.levels = 2;
    d.firstLevel = 1;
    d.bytesPerPixel = 4;
    d.width = 4;
    d.height = 4;
    d.depth = 1;
    d.pitch = 16;
    d.clientPitch = 16;
    d.tiling = 3;
    const uint32_t surfaceBytes = 16 * 6 * (4 + 2 + 22); // six faces of 28 rows
    d.word40 = 2048 - kGfxMappedHeaderFixedBytes + surfaceBytes;
    d.word44 = surfaceBytes;
    GfxKernelObjectReply reply = {};
    size_t replySize = sizeof(reply);
    ASSERT_EQ(gfxKernelCallMethod(m_group, kGfxShareMethodCreateObject, nullptr, 0, &d, sizeof(d),
                                  nullptr, nullptr, &reply, &replySize),
              0);
    const uint32_t cube = reinterpret_cast<sIOClientShared*>(reply.shared)->id;
    const uint32_t texture = Texture(0);
    uint8_t* scratch = nullptr;
    const uint32_t scratchId = MakeHeap(&scratch, 4096);
    const uint32_t staged[2] = {0xA1000001u, 0xA1000002u};
    std::memcpy(scratch, &staged[0], 4);
    std::memcpy(scratch + 4, &staged[1], 4);
    std::vector<uint32_t> subImage = SubImage(cube, scratchId, 0, 1, 0, 1, 2, 4, 4, 2);
    subImage[8] = 2; // face
    std::vector<uint32_t> copy = FromTexture(texture, 0, 0, 0, 0, 2, 2, cube, 1);
    copy[11] = 2; // source face
    ASSERT_EQ(Run({{kGfxTokenTextureUpload, subImage}, {kGfxTokenCopyFromTexture, copy}}), "");
    ExpectTexture(
        texture, 0, [](uint32_t x, uint32_t y) { return x < 2 && y < 2; },
        [&](uint32_t x, uint32_t y) { return x == 1 ? staged[y] : 0u; }, "face 2, level 2");

    std::vector<uint32_t> first = SubImage(cube, scratchId, 0, 0, 0, 1, 1, 4, 4, 0);
    const std::string error = Run({{kGfxTokenTextureUpload, first}});
    EXPECT_NE(error.find("texture upload: the destination, kernel object " +
                         std::to_string(cube) + ", holds levels from 1 on, not level 0"),
              std::string::npos)
        << error;
}

// What the records can hold but the GPU does not model ends the buffer with its name.
TEST_F(GpuCopyTest, WhatTheGpuDoesNotModelIsRefusedByName)
{
    const uint32_t texture = Texture(0);
    ASSERT_NE(texture, 0u);
    const uint32_t scratchId = MakeHeap(nullptr, 4096);
    const std::string id = std::to_string(texture);
    struct Case
    {
        uint8_t type;
        std::vector<uint32_t> record;
        std::string error;
    };
    const std::vector<Case> cases = {
        {kGfxTokenCopyFromWindow, FromWindow(0xDEAD, 0, 0, 0, 0, 1, 1, 0),
         "copy from the window: the destination, kernel object 57005, has no GPU surface"},
        {kGfxTokenCopyFromWindow, FromWindow(texture, 0, 0, 0, 0, 1, 1, 0, 1),
         "copy from the window: the destination, kernel object " + id +
             ", has no level 1, face 0, slice 0 in its surface"},
        {kGfxTokenCopyFromWindow, FromWindow(texture, 0, 0, 2, 1, 3, 1, 0),
         "copy from the window: the 3 x 1 rectangle at (2, 1) reaches past the destination "
         "level's 4 x 3 pixels"},
        {kGfxTokenCopyFromWindow, FromWindow(texture, 0, 0, 0, 0, 1, 1, 7),
         "copy from the window: the source names window buffer 7, which is not modelled"},
        {kGfxTokenCopyFromWindow, FromWindow(texture, 0, 0, 0, 0, 1, 1, 4),
         "copy from the window: 2-byte source pixels into 4-byte ones are not modelled"},
        {kGfxTokenCopyFromTexture, FromTexture(texture, 0, 0, 0, 0, 1, 1, texture, 2),
         "copy from a texture: the source, kernel object " + id +
             ", has no level 2, face 0, slice 0 in its surface"},
        {kGfxTokenTextureUpload, SubImage(texture, scratchId, 0, 0, 0, 1, 1, 4, 2),
         "texture upload: 2-byte staged pixels into 4-byte ones are not modelled"},
        {kGfxTokenTextureUpload, SubImage(texture, scratchId, 4090, 0, 0, 2, 1, 8),
         "texture upload: 1 rows of 8 bytes, 8 bytes apart from byte 4090, do not lie in the "
         "scratch object, kernel object " +
             std::to_string(scratchId)},
        {kGfxTokenTextureUpload, SubImage(texture, scratchId, 0, 0, 0, 3, 1, 8),
         "texture upload: 1 rows of 12 bytes, 8 bytes apart from byte 0, do not lie in the "
         "scratch object, kernel object " +
             std::to_string(scratchId)},
    };
    for (const Case& c : cases)
    {
        const std::string error = Run({{c.type, c.record}});
        EXPECT_NE(error.find(c.error), std::string::npos) << c.error << "\n" << error;
    }
}
} // namespace
