// GpuTextureSceneTest.cpp: the sampler seam on a whole primitive the stand-in GPU draws from
// hand-made records (not through the front end): a pixel kernel samples a 2 x 2 texture that
// the pixel unit's binding table and sampler state name, nearest and linear, and writes what it
// gets to the window; a kernel whose coordinates follow the pixels minifies a mip-mapped
// texture by the level of detail of its subspans; tiled textures, render targets and depth
// buffers in memory the GPU addresses itself.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/eu/EUImageBuilder.h"
#include "support/eu/GpuScene.h"

namespace
{
using namespace G4HDL;
using namespace gfxtest;
using namespace gfxtest::eutest;
using gfxtest::PrimitiveScene;

class GpuTextureSceneTest : public gfxtest::GpuSceneTest
{
};

const std::vector<float> kWhole = {16, 8, 0.25f, 0, 8, 0.25f, 0, 0, 0.25f};

// A SIMD8 pixel kernel (core family 7): samples (u, v) through binding-table entry 1 and
// sampler 0 into r10-r13, then writes them to entry 0 and ends.
std::vector<SEUInstruction> SampleKernel(float u, float v)
{
    gfxtest::CEUImageBuilder k(7);
    k.Op(EU_OPCODE_MOV, 8, M(1, F), Imm(u));
    k.Op(EU_OPCODE_MOV, 8, M(2, F), Imm(v));
    k.Send(8, R(10, UD), 1, 2,
           k.Descriptors().Sampler(2, 4, false, static_cast<G6HDL::EU_SAMPLER_SIMD_MODE>(1),
                                   static_cast<G6HDL::EU_SAMPLER_MESSAGE_TYPE>(0), 0, 1));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(1, UD), R(0, UD)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(2, UD), R(1, UD)));
    for (unsigned int c = 0; c < 4; ++c)
    {
        k.Op(EU_OPCODE_MOV, 8, M(3 + c, F), R(10 + c, F));
    }
    k.Send(8, Null(UW), 1, 5,
           k.Descriptors().DataPortWrite(6, 0, true, false, true,
                                         EU_DATA_PORT_WRITE_MESSAGE_TYPE(4), 4, 0));
    return k.Code();
}

// A SIMD8 pixel kernel whose coordinates follow the pixel: u = (x + 1/2) su, v = (y + 1/2) sv
// for pixel (x, y) of each channel (x and y from the subspan's upper-left pixel in r1.2-r1.3
// plus the channel's place in it), sampled through entry 1 and sampler 0 (message type
// `type`, with `extra` as the LOD or bias operand after four coordinates when not 0), written
// to entry 0.
std::vector<SEUInstruction> PixelSampleKernel(float su, float sv, unsigned int type = 0)
{
    gfxtest::CEUImageBuilder k(7);
    k.Op(EU_OPCODE_ADD, 8, R(10, UW), R(1, UW, 4).Region(2, 4, 0),
         Imm(0x10101010u, EU_REGISTER_TYPE_V));
    k.Op(EU_OPCODE_ADD, 8, R(11, UW), R(1, UW, 5).Region(2, 4, 0),
         Imm(0x11001100u, EU_REGISTER_TYPE_V));
    k.Op(EU_OPCODE_MOV, 8, R(12, F), R(10, UW));
    k.Op(EU_OPCODE_MOV, 8, R(13, F), R(11, UW));
    k.Op(EU_OPCODE_ADD, 8, R(12, F), R(12, F), Imm(0.5f));
    k.Op(EU_OPCODE_ADD, 8, R(13, F), R(13, F), Imm(0.5f));
    k.Op(EU_OPCODE_MUL, 8, M(1, F), R(12, F), Imm(su));
    k.Op(EU_OPCODE_MUL, 8, M(2, F), R(13, F), Imm(sv));
    k.Send(8, R(20, UD), 1, 2,
           k.Descriptors().Sampler(2, 4, false, static_cast<G6HDL::EU_SAMPLER_SIMD_MODE>(1),
                                   static_cast<G6HDL::EU_SAMPLER_MESSAGE_TYPE>(type), 0, 1));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(1, UD), R(0, UD)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(2, UD), R(1, UD)));
    for (unsigned int c = 0; c < 4; ++c)
    {
        k.Op(EU_OPCODE_MOV, 8, M(3 + c, F), R(20 + c, F));
    }
    k.Send(8, Null(UW), 1, 5,
           k.Descriptors().DataPortWrite(6, 0, true, false, true,
                                         EU_DATA_PORT_WRITE_MESSAGE_TYPE(4), 4, 0));
    return k.Code();
}

// A 16 x 16 B8G8R8A8 texture of five levels at 0x1C00 of heap A, pitch 64: level l all of
// red 0x40 l (0xFF at level 4), green 0x11, blue 0x22. The layout by hand: level 0 at (0, 0),
// level 1 (8 x 8) at (0, 16), levels 2, 3, 4 (4, 2, 1 texels) at (8, 16), (8, 20), (8, 22).
uint32_t LevelColour(uint32_t level)
{
    const uint32_t red = level == 4 ? 0xFF : 0x40 * level;
    return 0xFF000000u | red << 16 | 0x1122u;
}

void MipmappedTexture(PrimitiveScene& scene, uint32_t dw0)
{
    const uint32_t places[5][3] = {{0, 0, 16}, {0, 16, 8}, {8, 16, 4}, {8, 20, 2}, {8, 22, 1}};
    scene.texels.assign(24 * 64, 0);
    for (uint32_t l = 0; l < 5; ++l)
    {
        for (uint32_t y = 0; y < places[l][2]; ++y)
        {
            for (uint32_t x = 0; x < places[l][2]; ++x)
            {
                const uint32_t word = LevelColour(l);
                std::memcpy(&scene.texels[(places[l][1] + y) * 64 + 4 * (places[l][0] + x)], &word,
                            4);
            }
        }
    }
    scene.heapBytes = 16384;
    scene.wmEntries = 2;
    scene.textureState = {
        1u << 29 | 192u << 18, 0x1C00, 15u << 19 | 15u << 6 | 4u << 2, 63u << 3, 0, 0};
    // Wrap in u and v, the maximum LOD 13.
    scene.samplerStates = {dw0, 1u << 9 | 832u << 12, 0, 0};
}

// The colour halfway between two B8G8R8A8 words, each channel rounded to nearest.
uint32_t Halfway(uint32_t a, uint32_t b)
{
    uint32_t c = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8)
    {
        const float f =
            0.5f * (float(a >> shift & 0xFF) / 255.0f) + 0.5f * (float(b >> shift & 0xFF) / 255.0f);
        c |= uint32_t(std::lround(f * 255.0f)) << shift;
    }
    return c;
}
} // namespace

TEST_F(GpuTextureSceneTest, APixelKernelSamplesTheTextureItsBindingTableNames)
{
    Attach(5, 0x00000004, 16, 8);
    const PlatformKernel::SurfaceMemory colour = Plane(5, PlatformKernel::SurfacePlane::BackColour);
    // 2 x 2 R8G8B8A8: red 255 in column 1, green 255 in row 1, blue 0x33, alpha 255.
    const uint32_t texels[4] = {0xFF330000u, 0xFF3300FFu, 0xFF33FF00u, 0xFF33FFFFu};
    struct Case
    {
        const char* what;
        uint32_t filter;
        float u, v;
        uint32_t expected; // B8G8R8A8 in the window
    };
    // By hand: nearest at (0.6, 0.3) is texel (1, 0); linear at the centre is half of each
    // (0.5 -> 128); linear at (0.375, 0.625): red 0.25 -> 64, green 0.75 -> 191.
    const Case cases[] = {
        {"nearest", 0, 0.6f, 0.3f, 0xFFFF0033u},
        {"linear at the centre", 1, 0.5f, 0.5f, 0xFF808033u},
        {"linear off the centre", 1, 0.375f, 0.625f, 0xFF40BF33u},
    };
    for (const Case& c : cases)
    {
        PrimitiveScene scene;
        scene.positions = kWhole;
        scene.sfKernel = gfxtest::SetupPlanesKernel();
        scene.wmProgram = SampleKernel(c.u, c.v);
        scene.wmDw5 = 1u << 19 | 1; // thread dispatch, 8 pixels
        scene.wmEntries = 2;
        scene.textureState = {1u << 29 | 199u << 18, 0x1C00, 1u << 19 | 1u << 6, 7u << 3, 0, 0};
        scene.texels.resize(sizeof(texels));
        std::memcpy(scene.texels.data(), texels, sizeof(texels));
        scene.samplerStates = {c.filter << 17, 2u << 6 | 2u << 3 | 1u << 9, 0, 0};
        std::memset(colour.bytes, 0xEE, colour.size);
        ASSERT_EQ(SceneError(scene), "") << c.what;
        gfxtest::ExpectPixels(
            colour, 16, 8, [](uint32_t, uint32_t) { return true; }, c.expected, 0, c.what);
    }
}

TEST_F(GpuTextureSceneTest, ASamplerStateTheGpuDoesNotModelEndsThePrimitiveByName)
{
    Attach(5, 0x00000004, 16, 8);
    PrimitiveScene scene;
    scene.positions = kWhole;
    scene.sfKernel = gfxtest::SetupPlanesKernel();
    scene.wmProgram = SampleKernel(0.5f, 0.5f);
    scene.wmDw5 = 1u << 19 | 1;
    scene.wmEntries = 2;
    scene.textureState = {1u << 29 | 199u << 18, 0x1C00, 1u << 19 | 1u << 6, 7u << 3, 0, 0};
    scene.texels.resize(16);
    scene.samplerStates = {6u << 17, 2u << 6 | 2u << 3, 0, 0}; // the monochrome filter
    const std::string error = SceneError(scene);
    EXPECT_NE(error.find("sampler filter 6 is not modelled"), std::string::npos) << error;
}

// A texture's storage: a standard object whose tiled surface the kernel keeps untiled, rows of
// its own pitch (16 bytes here for two texels), which the kernel patches in with the address:
// the surface state's pitch field and tiled bit, which the driver leaves 0, do not matter.
// Before the buffer runs the kernel moves the staged level into the GPU copy, which the
// sampler reads; a level the GPU copy holds newer contents of is not overwritten. Anywhere
// else the record's tiling holds: in heap A, Y-tiled with a pitch of 128, row 1 of the tile's
// first 16-byte column follows row 0 (and read linearly texel (0, 1) would be at byte 128).
TEST_F(GpuTextureSceneTest, ATexturesStorageIsSampledFromItsGpuCopy)
{
    Attach(5, 0x00000004, 16, 8);
    const PlatformKernel::SurfaceMemory colour = Plane(5, PlatformKernel::SurfacePlane::BackColour);
    // 2 x 2 B8G8R8A8 texels, rows of 16 bytes: red 255 in column 1, green 255 in row 1.
    const uint32_t rows[2][4] = {{0xFF000033u, 0xFFFF0033u, 0xDEADBEEFu, 0xDEADBEEFu},
                                 {0xFF00FF33u, 0xFFFFFF33u, 0xDEADBEEFu, 0xDEADBEEFu}};
    std::vector<uint8_t> texels(sizeof(rows));
    std::memcpy(texels.data(), rows, sizeof(rows));
    struct Case
    {
        const char* what;
        uint32_t dw3;      // the surface state's pitch field and tiled bit
        bool inStorage;    // the header names the texture object (else heap A)
        bool gpuNewer;     // the level's GPU bit is set
        uint32_t expected; // B8G8R8A8 in the window
        const char* error;
    };
    // By hand: nearest at (0.3, 0.6) is texel (0, 1), green 255 and blue 0x33; read with a
    // pitch of 8 it would be the 0xDEADBEEF past row 0's texels.
    const Case cases[] = {
        {"staged level moved", 0, true, false, 0xFF00FF33u, ""},
        {"pitch and tiling given", 15u << 3 | 1u << 1, true, false, 0xFF00FF33u, ""},
        {"GPU copy newer", 0, true, true, 0x00000000u, ""},
        {"Y-tiled in the heap", 127u << 3 | 3u, false, false, 0xFF00FF33u, ""},
        {"X-tiled in the heap with a pitch of no whole tile", 127u << 3 | 2u, false, false, 0,
         "the X-tiled surface's pitch of 128 bytes does not hold its 2 pixels a row in whole "
         "512-byte tiles"},
    };
    for (const Case& c : cases)
    {
        sIOClientShared* shared = nullptr;
        PrimitiveScene scene;
        scene.positions = kWhole;
        scene.sfKernel = gfxtest::SetupPlanesKernel();
        scene.wmProgram = SampleKernel(0.3f, 0.6f);
        scene.wmDw5 = 1u << 19 | 1;
        scene.wmEntries = 2;
        scene.textureObject = c.inStorage ? MakeTextureObject(2, 2, 16, 4, texels, &shared) : 0;
        if (c.gpuNewer)
        {
            shared->gpuLevels[0] = 1;
        }
        const uint32_t base = c.inStorage ? 0 : 0x1C00;
        scene.textureState = {1u << 29 | 192u << 18, base, 1u << 19 | 1u << 6, c.dw3, 0, 0};
        scene.texels = texels;
        scene.texels.resize(4096); // a whole tile
        scene.heapBytes = 16384;
        scene.samplerStates = {0, 2u << 6 | 2u << 3 | 1u << 9, 0, 0};
        std::memset(colour.bytes, 0xEE, colour.size);
        const std::string error = SceneError(scene);
        if (*c.error != '\0')
        {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
            continue;
        }
        ASSERT_EQ(error, "") << c.what;
        gfxtest::ExpectPixels(
            colour, 16, 8, [](uint32_t, uint32_t) { return true; }, c.expected, 0, c.what);
    }
}

TEST_F(GpuTextureSceneTest, APixelKernelMinifiesByTheLevelOfDetailOfItsSubspans)
{
    Attach(5, 0x00000004, 16, 8);
    const PlatformKernel::SurfaceMemory colour = Plane(5, PlatformKernel::SurfacePlane::BackColour);
    // One texel of level 0 a pixel is lambda 0 (magnified: level 0); s texels a pixel along
    // u and v is lambda log2(16 s). Nearest filters, mip filter nearest (1) or linear (3).
    struct Case
    {
        const char* what;
        float scale; // su = sv
        uint32_t mipFilter;
        uint32_t expected;
    };
    const Case cases[] = {
        {"lambda 0", 1.0f / 16, 1, LevelColour(0)},
        {"lambda 2", 1.0f / 4, 1, LevelColour(2)},
        {"lambda 3", 1.0f / 2, 1, LevelColour(3)},
        {"lambda 5, past the last level", 2.0f, 1, LevelColour(4)},
        {"lambda 1.5, trilinear", 0.17677669f, 3, Halfway(LevelColour(1), LevelColour(2))},
    };
    for (const Case& c : cases)
    {
        PrimitiveScene scene;
        scene.positions = kWhole;
        scene.sfKernel = gfxtest::SetupPlanesKernel();
        scene.wmProgram = PixelSampleKernel(c.scale, c.scale);
        scene.wmDw5 = 1u << 19 | 1;
        MipmappedTexture(scene, c.mipFilter << 20);
        std::memset(colour.bytes, 0xEE, colour.size);
        ASSERT_EQ(SceneError(scene), "") << c.what;
        gfxtest::ExpectPixels(
            colour, 16, 8, [](uint32_t, uint32_t) { return true; }, c.expected, 0, c.what);
    }

    // A triangle: its edge leaves subspans with one pixel, whose level of detail comes from the
    // pairs of another subspan of the thread; every covered pixel is level 2.
    PrimitiveScene scene;
    scene.topology = 4;
    scene.positions = {0, 0, 0.25f, 16, 0, 0.25f, 0, 8, 0.25f};
    scene.sfKernel = gfxtest::SetupPlanesKernel();
    scene.wmProgram = PixelSampleKernel(0.25f, 0.25f);
    scene.wmDw5 = 1u << 19 | 1;
    MipmappedTexture(scene, 1u << 20);
    std::memset(colour.bytes, 0xEE, colour.size);
    ASSERT_EQ(SceneError(scene), "");
    uint32_t drawn = 0;
    for (uint32_t y = 0; y < 8; ++y)
    {
        for (uint32_t x = 0; x < 16; ++x)
        {
            uint32_t pixel = 0;
            std::memcpy(&pixel, colour.bytes + y * colour.pitch + 4 * x, 4);
            // Pixel centres below the edge from (16, 0) to (0, 8) are covered.
            const bool inside = 2 * y + 1 + (2 * x + 1) / 2.0f < 16;
            EXPECT_EQ(pixel, inside ? LevelColour(2) : 0xEEEEEEEEu) << x << ", " << y;
            drawn += inside ? 1 : 0;
        }
    }
    EXPECT_GT(drawn, 0u);
}

TEST_F(GpuTextureSceneTest, RenderTargetsAndDepthBuffersInTheGpusOwnMemoryAreTiled)
{
    // The render target in a kernel object the GPU addresses itself, as its surface state's
    // tiling says: B8G8R8A8 pixel (x, y) at byte b = 4x of row y by hand, X tiles of 512-byte
    // rows (one tile holds the 16 x 8 target), Y tiles of 16-byte columns of 32 rows.
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    struct Case
    {
        const char* what;
        uint32_t dw3; // tiling bits
        uint32_t pitch;
    };
    const Case cases[] = {{"X-tiled", 2, 512}, {"Y-tiled", 3, 128}};
    for (const Case& c : cases)
    {
        uint8_t* target = nullptr;
        PrimitiveScene scene;
        scene.targetObject = MakeHeap(&target);
        scene.positions = kWhole;
        scene.sfKernel = gfxtest::SetupPlanesKernel();
        scene.wmProgram = gfxtest::ConstantColourKernel(16, 0, white);
        scene.surfacePitch = c.pitch;
        scene.surfaceDw3 = c.dw3;
        ASSERT_EQ(SceneError(scene), "") << c.what;
        uint32_t white32 = 0;
        for (uint32_t y = 0; y < 8; ++y)
        {
            for (uint32_t x = 0; x < 16; ++x)
            {
                const uint32_t b = 4 * x;
                const uint32_t at = c.dw3 == 2 ? y * 512 + b : (b / 16) * 512 + y * 16 + b % 16;
                uint32_t pixel = 0;
                std::memcpy(&pixel, target + at, 4);
                white32 += pixel == 0xFFFFFFFFu ? 1 : 0;
            }
        }
        EXPECT_EQ(white32, 16u * 8) << c.what;
    }
    {
        // Tile offsets in dword 5 would move the origin inside the first tile: refused.
        PrimitiveScene scene;
        scene.targetObject = MakeHeap();
        scene.positions = kWhole;
        scene.sfKernel = gfxtest::SetupPlanesKernel();
        scene.wmProgram = gfxtest::ConstantColourKernel(16, 0, white);
        scene.surfacePitch = 128;
        scene.surfaceDw3 = 3;
        scene.surfaceDw5 = 2u << 25 | 1u << 20;
        EXPECT_NE(SceneError(scene).find("tile offsets (2, 1) are not modelled"),
                  std::string::npos);
    }

    // A framebuffer object's depth buffer with the command's tiling (dword 1 bit 27, walk bit
    // 26): its pitch must be whole tiles, and its rows take whole rows of tiles (15 X-tiled
    // rows of 512 bytes from offset 512: 16 rows, one more than the 8192-byte object holds
    // past the offset, where linear rows would fit).
    const uint32_t object = MakeHeap();
    auto depth = [object](uint32_t tiling, uint32_t pitch, uint32_t height, uint32_t offset)
    {
        return [=](CommandBufferWriter& w)
        {
            w.PatchHeader(kGfxTokenDepthFramebuffer, {0x10001, 5, object, 0, 0, 0, 0});
            w.Command({0x79050004, 1u << 29 | tiling << 26 | 2u << 18 | (pitch - 1), offset,
                       (height - 1) << 19 | (16 - 1) << 6, 0, 0});
            w.End();
        };
    };
    EXPECT_EQ(ErrorOf(depth(0, 512, 15, 512)), "");
    EXPECT_EQ(ErrorOf(depth(3, 128, 32, 0)), "");
    EXPECT_NE(ErrorOf(depth(2, 512, 15, 512))
                  .find("the depth buffer (16 x 15, pitch 512 at +512) lies past the end of its "
                        "8192-byte object"),
              std::string::npos);
    EXPECT_NE(ErrorOf(depth(3, 64, 8, 0))
                  .find("the Y-tiled depth buffer's pitch of 64 bytes does not hold its 16 "
                        "pixels a row in whole 128-byte tiles"),
              std::string::npos);
}
