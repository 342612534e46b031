// SurfacePngTest.cpp: the PNG writer of a drawable's colour plane, read back with libpng: the
// plane's size, each pixel in RGBA from the three colour formats it writes (the bytes of a
// row past its width left out), and no file for a plane it cannot write.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "tools/render/SurfacePng.h"

namespace
{
struct ReadBack
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

bool ReadPng(const std::string& path, ReadBack& out)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
    {
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

std::string TempPath(const char* name)
{
    return ::testing::TempDir() + name;
}

// A plane of 3 x 2 pixels in rows of 64 bytes, the row padding filled with 0xEE.
struct Plane
{
    std::vector<uint8_t> bytes = std::vector<uint8_t>(128, 0xEE);
    PlatformKernel::SurfaceMemory memory;

    explicit Plane(uint32_t code, uint32_t bytesPerPixel)
    {
        memory.bytes = bytes.data();
        memory.size = bytes.size();
        memory.pitch = 64;
        memory.width = 3;
        memory.height = 2;
        memory.bytesPerPixel = bytesPerPixel;
        memory.formatCode = code;
    }
    void Put(uint32_t x, uint32_t y, uint32_t value)
    {
        std::memcpy(bytes.data() + y * 64 + x * memory.bytesPerPixel, &value, memory.bytesPerPixel);
    }
};

TEST(SurfacePng, ReadsBackWithThePlanesSizeAndPixels)
{
    struct Case
    {
        uint32_t code;
        uint32_t bytesPerPixel;
        uint32_t pixels[6]; // as stored, row by row
        uint8_t rgba[6][4]; // expected, by hand
    };
    const Case cases[] = {
        // BGRA 8-8-8-8: bytes B, G, R, A in memory.
        {4,
         4,
         {0x80FF0000, 0xFF00FF00, 0x000000FF, 0x11223344, 0, 0xFFFFFFFF},
         {{0xFF, 0, 0, 0x80},
          {0, 0xFF, 0, 0xFF},
          {0, 0, 0xFF, 0},
          {0x22, 0x33, 0x44, 0x11},
          {0, 0, 0, 0},
          {0xFF, 0xFF, 0xFF, 0xFF}}},
        // RGB 5-6-5: red 15-11, green 10-5, blue 4-0; opaque.
        {5,
         2,
         {0xF800, 0x07E0, 0x001F, 0x8410, 0, 0xFFFF},
         {{0xFF, 0, 0, 0xFF},
          {0, 0xFF, 0, 0xFF},
          {0, 0, 0xFF, 0xFF},
          {0x84, 0x82, 0x84, 0xFF},
          {0, 0, 0, 0xFF},
          {0xFF, 0xFF, 0xFF, 0xFF}}},
        // BGRA 1-5-5-5: alpha 15, red 14-10, green 9-5, blue 4-0.
        {3,
         2,
         {0xFC00, 0x03E0, 0x801F, 0x4210, 0, 0xFFFF},
         {{0xFF, 0, 0, 0xFF},
          {0, 0xFF, 0, 0},
          {0, 0, 0xFF, 0xFF},
          {0x84, 0x84, 0x84, 0},
          {0, 0, 0, 0},
          {0xFF, 0xFF, 0xFF, 0xFF}}},
    };
    for (const Case& c : cases)
    {
        Plane plane(c.code, c.bytesPerPixel);
        for (uint32_t i = 0; i < 6; ++i)
        {
            plane.Put(i % 3, i / 3, c.pixels[i]);
        }
        const std::string path = TempPath("surface.png");
        std::string error;
        ASSERT_TRUE(gfxrender::WriteSurfacePng(path, plane.memory, error)) << error;
        ReadBack back;
        ASSERT_TRUE(ReadPng(path, back)) << "code " << c.code;
        EXPECT_EQ(back.width, 3u);
        EXPECT_EQ(back.height, 2u);
        ASSERT_EQ(back.rgba.size(), 24u);
        for (uint32_t i = 0; i < 6; ++i)
        {
            for (uint32_t k = 0; k < 4; ++k)
            {
                EXPECT_EQ(back.rgba[4 * i + k], c.rgba[i][k])
                    << "code " << c.code << " pixel " << i << " channel " << k;
            }
        }
        std::remove(path.c_str());
    }
}

TEST(SurfacePng, APlaneItCannotWriteLeavesNoFile)
{
    const std::string path = TempPath("refused.png");
    std::remove(path.c_str());
    std::string error;
    Plane half(12, 8); // RGBA half float
    EXPECT_FALSE(gfxrender::WriteSurfacePng(path, half.memory, error));
    EXPECT_EQ(error, "colour format code 12 cannot be written as a PNG");
    PlatformKernel::SurfaceMemory none;
    EXPECT_FALSE(gfxrender::WriteSurfacePng(path, none, error));
    EXPECT_EQ(error, "the surface has no colour memory");
    Plane plane(4, 4);
    EXPECT_FALSE(gfxrender::WriteSurfacePng("/nonexistent/dir/x.png", plane.memory, error));
    EXPECT_EQ(error, "cannot open /nonexistent/dir/x.png for writing");
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(file, nullptr);
    if (file != nullptr)
    {
        std::fclose(file);
    }
}
// The check made before a run that writes a picture at its end: an existing file is kept as it
// is, a new one is made and removed again, a folder or a missing folder is refused with why.
TEST(SurfacePng, TheFileIsCheckedWithoutChangingIt)
{
    std::string error;
    const std::string existing = TempPath("existing.png");
    std::FILE* file = std::fopen(existing.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("kept", file);
    std::fclose(file);
    EXPECT_TRUE(gfxrender::CanWriteFile(existing, error)) << error;
    char kept[8] = {};
    file = std::fopen(existing.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fread(kept, 1, sizeof(kept), file), 4u);
    std::fclose(file);
    EXPECT_STREQ(kept, "kept");
    std::remove(existing.c_str());

    const std::string fresh = TempPath("fresh.png");
    std::remove(fresh.c_str());
    EXPECT_TRUE(gfxrender::CanWriteFile(fresh, error)) << error;
    file = std::fopen(fresh.c_str(), "rb");
    EXPECT_EQ(file, nullptr) << "the check leaves no file behind";
    if (file != nullptr)
    {
        std::fclose(file);
    }

    EXPECT_FALSE(gfxrender::CanWriteFile(::testing::TempDir(), error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
    EXPECT_FALSE(gfxrender::CanWriteFile("/nonexistent/dir/x.png", error));
    EXPECT_EQ(error, "cannot create /nonexistent/dir/x.png: No such file or directory");
}
} // namespace
