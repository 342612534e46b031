// GpuBlendSceneTest.cpp: the colour calculator on a whole primitive the stand-in GPU draws from
// hand-made records (not through the front end): a rectangle over the window blended with
// source alpha and one minus source alpha through the surface's write disables, the surface's
// own blend enable, and a blend the GPU cannot do ending the primitive by name.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/eu/GpuScene.h"

namespace
{
using gfxtest::PrimitiveScene;

class GpuBlendSceneTest : public gfxtest::GpuSceneTest
{
};

// The whole 16 x 8 window as a rectangle list (right-bottom, left-bottom, left-top).
const std::vector<float> kWhole = {16, 8, 0.25f, 0, 8, 0.25f, 0, 0, 0.25f};
constexpr uint32_t kSrcAlpha = 3, kInvSrcAlpha = 19;
} // namespace

TEST_F(GpuBlendSceneTest, ARectangleBlendsOverTheWindowAsTheRecordSays)
{
    Attach(5, 0x00000004, 16, 8);
    const PlatformKernel::SurfaceMemory colour = Plane(5, PlatformKernel::SurfacePlane::BackColour);
    const float source[4] = {1.0f, 0.5f, 0.0f, 0.5f};
    struct Case
    {
        const char* what;
        uint32_t ccDw3;
        uint32_t surfaceDw0;
        uint32_t expected;
    };
    // Over opaque blue (0xFF0000FF), by hand: red 0.5 -> 128, green 0.25 -> 64, blue 0.5 ->
    // 128, alpha 0.25 + 0.5 = 0.75 -> 191 (round(191.25)).
    const Case cases[] = {
        {"blended", 1u << 12, 1u << 13, 0xBF804080u},
        {"blended, green write disabled", 1u << 12, 1u << 13 | 1u << 15, 0xBF800080u},
        {"the surface does not blend", 1u << 12, 0, 0x80FF8000u},
        {"the record does not blend", 0, 1u << 13, 0x80FF8000u},
        {"not blended, red write disabled", 0, 1u << 16, 0x80008000u},
    };
    for (const Case& c : cases)
    {
        PrimitiveScene scene;
        scene.positions = kWhole;
        scene.sfKernel = gfxtest::SetupPlanesKernel();
        scene.wmProgram = gfxtest::ConstantColourKernel(16, 0, source);
        scene.ccDw3 = c.ccDw3;
        scene.ccDw6 = kSrcAlpha << 24 | kInvSrcAlpha << 19;
        scene.surfaceDw0 = c.surfaceDw0;
        for (uint64_t p = 0; p + 4 <= colour.size; p += 4)
        {
            const uint32_t blue = 0xFF0000FFu;
            std::memcpy(colour.bytes + p, &blue, 4);
        }
        ASSERT_EQ(SceneError(scene), "") << c.what;
        gfxtest::ExpectPixels(
            colour, 16, 8, [](uint32_t, uint32_t) { return true; }, c.expected, 0, c.what);
    }
}

TEST_F(GpuBlendSceneTest, ABlendTheGpuDoesNotModelEndsThePrimitive)
{
    Attach(5, 0x00000004, 16, 8);
    PrimitiveScene scene;
    scene.positions = kWhole;
    scene.sfKernel = gfxtest::SetupPlanesKernel();
    const float source[4] = {1.0f, 0.5f, 0.0f, 0.5f};
    scene.wmProgram = gfxtest::ConstantColourKernel(16, 0, source);
    scene.ccDw3 = 1u << 12;
    scene.surfaceDw0 = 1u << 13;
    scene.ccDw6 = 9u << 24 | kInvSrcAlpha << 19; // a second source the write does not carry
    EXPECT_EQ(SceneError(scene),
              "the primitive from vertex 0: the pixel thread at (0, 0) failed: 0x0060: "
              "render-target write refused: a blend factor reads the second source, but the "
              "render-target write carries one colour: send      (16) null.0<1>:uw m1 null 0x25 "
              "0x06084100 { Align1 }");
    scene.ccDw6 = 22u << 24 | kInvSrcAlpha << 19; // no factor of the record
    EXPECT_EQ(SceneError(scene),
              "source blend factor (CC record dword 6 bits 28:24) 22 is not modelled");
    scene.ccDw6 = 7u << 24 | kInvSrcAlpha << 19; // the constant colour, never set
    EXPECT_EQ(SceneError(scene), "a blend factor reads the constant colour but no "
                                 "constant-colour command was executed");
}
