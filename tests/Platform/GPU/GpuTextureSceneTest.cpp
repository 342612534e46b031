// GpuTextureSceneTest.cpp: the sampler seam on a whole primitive the stand-in GPU draws from
// hand-made records (not through the front end): a pixel kernel samples a 2 x 2 texture that
// the pixel unit's binding table and sampler state name, nearest and linear, and writes what it
// gets to the window.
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
    scene.samplerStates = {2u << 17, 2u << 6 | 2u << 3, 0, 0}; // anisotropic
    const std::string error = SceneError(scene);
    EXPECT_NE(error.find("sampler filter 2 is not modelled"), std::string::npos) << error;
}

// A texture's storage: a standard object whose tiled surface the kernel keeps untiled, rows of
// its own pitch (16 bytes here for two texels), which the kernel patches in with the address:
// the surface state's pitch field and tiled bit, which the driver leaves 0, do not matter.
// Before the buffer runs the kernel moves the staged level into the GPU copy, which the
// sampler reads; a level the GPU copy holds newer contents of is not overwritten; a tiled
// surface anywhere else ends the primitive by name.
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
        {"tiled outside a texture", 15u << 3 | 1u << 1, false, false, 0,
         "tiled surfaces are not modelled"},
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
