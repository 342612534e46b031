// HostFramePixelsTest.cpp: the host program's frame as the stand-in GPU draws it. The test runs
// the host program with --render, reads the picture back and compares it with the same
// triangle drawn by the plain reference rasteriser (support/ReferenceRaster.h): the triangle's
// red, green and blue corners in clip space through the 640 x 480 viewport, row 0 of the
// picture the top of the window. Every pixel is within 1 in 255 per channel of the reference,
// and every pixel the reference leaves uncovered keeps the clear colour exactly. The default
// pixel-format request puts the window on its 5-5-5-1 format, so a channel is compared in the
// surface's steps: the stored value must be one that a colour within 1/255 of the reference's
// rounds to (nearest), and the clear colour's own rounding outside. When the comparison fails
// the reference picture is written beside the rendered one, under the build folder's
// "rendered" folder.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "support/ReferenceRaster.h"
#include "support/RenderedPng.h"
#include "tools/frame/HostFrame.h"

namespace
{
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;

struct Picture
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

bool ReadPng(const std::string& path, Picture& out)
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

// The window's channel depths: red, green, blue 5 bits, alpha 1.
constexpr int kBits[4] = {5, 5, 5, 1};

// A colour channel stored in `bits` bits, rounded to nearest.
int Stored(double v, int bits)
{
    const double c = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    const int top = (1 << bits) - 1;
    return static_cast<int>(c * top + 0.5);
}

// The stored value behind a picture byte (the picture widens each channel to 8 bits).
int FromByte(uint8_t byte, int bits)
{
    const int top = (1 << bits) - 1;
    return (byte * top + 127) / 255;
}

// The host's triangle in window coordinates of the picture: x = (1 + x/w) W / 2, and the
// window's y (upwards, (1 + y/w) H / 2) turned into a row from the top.
std::vector<gfxtest::RefVertex> ReferenceTriangle()
{
    gfxframe::FrameVertex v[3];
    gfxframe::DefaultTriangle(v);
    std::vector<gfxtest::RefVertex> out(3);
    for (int i = 0; i < 3; ++i)
    {
        const float w = v[i].position[3];
        out[i].x = (1.0f + v[i].position[0] / w) * kWidth / 2;
        out[i].y = kHeight - (1.0f + v[i].position[1] / w) * kHeight / 2;
        out[i].z = (1.0f + v[i].position[2] / w) / 2;
        out[i].w = w;
        std::memcpy(out[i].rgba, v[i].color, sizeof(out[i].rgba));
    }
    return out;
}

TEST(HostFramePixels, TheTriangleMatchesThePlainRasterisersPicture)
{
    const std::string rendered = gfxtest::RenderedFolder() + "/host-frame.png";
    const std::string log = gfxtest::RenderedFolder() + "/host-frame.log";
    std::remove(rendered.c_str());
    const std::string command =
        std::string("'") + GFXHOST_PROGRAM + "' --render '" + rendered + "' > '" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream logFile(log);
    std::stringstream output;
    output << logFile.rdbuf();
    ASSERT_EQ(status, 0) << output.str();
    ASSERT_NE(output.str().find("0 ended early"), std::string::npos) << output.str();

    Picture got;
    ASSERT_TRUE(ReadPng(rendered, got)) << rendered;
    ASSERT_EQ(got.width, kWidth);
    ASSERT_EQ(got.height, kHeight);

    const float clear[4] = {0.25f, 0.25f, 0.5f, 1.0f};
    gfxtest::RefImage reference(kWidth, kHeight, clear);
    const std::vector<gfxtest::RefVertex> t = ReferenceTriangle();
    std::vector<bool> covered(size_t(kWidth) * kHeight, false);
    const uint32_t count =
        gfxtest::RasteriseTriangle(t[0], t[1], t[2], kWidth, kHeight,
                                   [&](uint32_t x, uint32_t y, float, const float rgba[4])
                                   {
                                       std::memcpy(reference.At(x, y), rgba, 4 * sizeof(float));
                                       covered[size_t(y) * kWidth + x] = true;
                                   });
    // By hand: base 320 pixels wide, 240 high, half of it.
    EXPECT_NEAR(double(count), 38400.0, 400.0);

    uint32_t wrongInside = 0, changedOutside = 0;
    std::string first;
    for (uint32_t y = 0; y < kHeight; ++y)
    {
        for (uint32_t x = 0; x < kWidth; ++x)
        {
            const uint8_t* g = got.At(x, y);
            const bool in = covered[size_t(y) * kWidth + x];
            const float* want = in ? reference.At(x, y) : clear;
            bool bad = false;
            for (int k = 0; k < 4; ++k)
            {
                const int stored = FromByte(g[k], kBits[k]);
                const double slack = in ? 1.0 / 255 : 0.0;
                bad = bad || stored < Stored(want[k] - slack, kBits[k]) ||
                      stored > Stored(want[k] + slack, kBits[k]);
            }
            if (!bad)
            {
                continue;
            }
            (in ? wrongInside : changedOutside) += 1;
            if (wrongInside + changedOutside <= 12)
            {
                std::ostringstream s;
                s << "at (" << x << ", " << y << ") " << (in ? "inside" : "outside")
                  << ": got bytes " << int(g[0]) << " " << int(g[1]) << " " << int(g[2]) << " "
                  << int(g[3]) << ", want " << want[0] << " " << want[1] << " " << want[2] << " "
                  << want[3] << "\n";
                first += s.str();
            }
        }
    }
    EXPECT_EQ(wrongInside, 0u) << first;
    EXPECT_EQ(changedOutside, 0u) << first;
    if (wrongInside + changedOutside != 0)
    {
        std::string error;
        const std::string path = gfxtest::WriteRenderedPng(
            "host-frame-reference", reference.Bgra8(), kWidth, kHeight, error);
        ADD_FAILURE() << "rendered: " << rendered << ", reference: " << path << error;
    }
}
} // namespace
