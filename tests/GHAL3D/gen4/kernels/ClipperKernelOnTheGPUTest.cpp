// ClipperKernelOnTheGPUTest.cpp: the clipper kernel the driver builds, run as the stand-in
// GPU runs a clip thread: the GPU's clip flags for the primitive's vertices, the payload from
// the vertices' URB entries and the viewport constants, FF_SYNC and the allocating writes
// landing in clip entries, and the emitted vertices gathered into the triangles of their fan.
// A triangle inside the view volume comes out as it went in; one with a vertex beyond plane 0
// comes out as the four-vertex polygon the plain clipping reference gives, in the entries.
// Inside a command buffer the same kernel clips a primitive of vertex entries in the layout it
// reads (the vertex header, the 4D clip-space position the clip test reads, the elements),
// with its viewport constants from the constant buffer, and the GPU draws what it emits.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/ClipperRunSupport.h"
#include "Platform/GPU/GpuClip.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/eu/GpuScene.h"

namespace
{
using gfxtest::ClipConstants;
using gfxtest::RefRecord;
using gfxtest::Row;
using namespace gfxtest::clipper_inputs;
using PlatformGPU::ClipThread;
using PlatformGPU::Urb;

// The three constant registers of one viewport as the clip unit reads them: block A (scale,
// offset), block B (viewport 0's extents in its first half), the common row.
std::vector<uint32_t> ConstantRegisters(const ClipConstants& c)
{
    std::vector<uint32_t> out(24, 0);
    for (unsigned int d = 0; d < 4; ++d)
    {
        out[d] = gfxtest::Bits(c.scale[d]);
        out[4 + d] = gfxtest::Bits(c.offset[d]);
        out[8 + d] = gfxtest::Bits(c.extents[d]);
    }
    for (unsigned int d = 0; d < 8; ++d)
    {
        out[16 + d] = gfxtest::Bits(c.common[d]);
    }
    return out;
}

TEST(ClipperKernelOnTheGPU, AClipThreadEmitsTheClippedPolygonIntoClipEntries)
{
    struct Case
    {
        const char* what;
        const std::vector<ClipperPosition>* positions;
        unsigned int outside; // the planes some vertex lies beyond, by hand
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {"inside", &kClipperInside, 0, {0x1A, 0x18, 0x19}},
        {"vertex 0 beyond plane 0", &kClipperOneClip, 0x01, {0x1A, 0x18, 0x18, 0x19}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClipperLayout l;
        const gfxtest::KeyBuilder key = ClipperPathKey(l, kTriangleList, 0);
        gfxtest::ProgramFixture f;
        gfxtest::CTestClipperProgram& p = f.Make(key, 7);
        ASSERT_EQ(p.Initialize(), 1u);
        const std::vector<uint8_t> kernel = gfxtest::KernelBytes(*p.GetProgram());
        const uint32_t dw3 = p.GetConstantURBEntryReadLength() << 25 |
                             p.GetConstantURBEntryReadOffset() << 18 |
                             p.GetURBEntryReadLength() << 11 | p.GetURBEntryReadOffset() << 4 |
                             p.GetURBPayloadStartRegister();

        // Three VS entries of the inputs' registers, sixteen clip entries of four rows.
        const std::vector<std::vector<Row>> inputs = ClipperInputs(l, *c.positions);
        const uint32_t inputRows = uint32_t(inputs[0].size() + 1) / 2;
        Urb urb(7);
        std::string error;
        ASSERT_TRUE(
            urb.SetFences(16 | 16 << 10 | 96 << 20, 112 | 112 << 10 | 112 << 20, true, error))
            << error;
        ASSERT_TRUE(urb.SetEntries(PlatformGPU::kUrbVS, 3, inputRows, error)) << error;
        ASSERT_TRUE(urb.SetEntries(PlatformGPU::kUrbCLIP, 16, 4, error)) << error;
        std::vector<uint32_t> handles(3);
        std::vector<std::array<float, 4>> clipPositions;
        for (unsigned int v = 0; v < 3; ++v)
        {
            std::vector<uint32_t> words;
            for (const Row& row : inputs[v])
            {
                words.insert(words.end(), row.begin(), row.end());
            }
            ASSERT_TRUE(urb.Allocate(PlatformGPU::kUrbVS, handles[v], error)) << error;
            ASSERT_TRUE(urb.Write(PlatformGPU::kUrbVS, handles[v], 0, words.data(),
                                  uint32_t(inputs[v].size()), error))
                << error;
            clipPositions.push_back((*c.positions)[v]);
        }
        const ClipConstants constants;
        const std::array<float, 8> extents = constants.Extents();
        const uint32_t flags = PlatformGPU::ClipFlags(clipPositions, extents.data());
        ASSERT_EQ(flags, gfxtest::HardwareClipFlags(c.outside));

        ClipThread thread(urb);
        gfxtest::CEUInterpreter eu(7);
        ASSERT_TRUE(PlatformGPU::RunClipThread(
            eu, urb, thread, PlatformGPU::kUrbVS, dw3, kernel.data(), kernel.size(), handles,
            ConstantRegisters(constants), kListCode | flags, error))
            << error;

        // The emitted vertices: their words, their rows in the clip entries as the reference
        // polygon (clipped against the flagged planes) gives them, and the fan's triangles.
        std::vector<RefRecord> records;
        for (unsigned int v = 0; v < 3; ++v)
        {
            records.push_back(gfxtest::InputRecord((*c.positions)[v].data(), v, extents));
        }
        const std::vector<RefRecord> polygon = gfxtest::ClipPolygon(records, c.outside, extents, 0);
        ASSERT_EQ(thread.vertices.size(), c.words.size());
        ASSERT_EQ(polygon.size(), c.words.size()) << "the reference itself";
        for (unsigned int v = 0; v < c.words.size(); ++v)
        {
            SCOPED_TRACE(::testing::Message() << "vertex " << v);
            EXPECT_EQ(thread.vertices[v].word2, c.words[v]);
            const std::vector<gfxtest::ExpectedRow> expected =
                gfxtest::ExpectedVertex(key.key, polygon[v], inputs, l.HeaderRows(), 3, false, 2);
            gfxtest::URBVertex actual;
            for (unsigned int r = 0; r < expected.size(); ++r)
            {
                Row row;
                ASSERT_TRUE(urb.Read(PlatformGPU::kUrbCLIP, thread.vertices[v].handle, r,
                                     row.data(), 1, error))
                    << error;
                actual.rows[r] = row;
            }
            gfxtest::ExpectVertexRows(actual, expected);
        }
        std::vector<PlatformGPU::ClipPrimitive> triangles;
        ASSERT_TRUE(PlatformGPU::ClipPrimitives(thread.vertices, triangles, error)) << error;
        ASSERT_EQ(triangles.size(), c.words.size() - 2);
        for (unsigned int t = 0; t < triangles.size(); ++t)
        {
            const std::array<uint32_t, 3> fan = {thread.vertices[0].handle,
                                                 thread.vertices[t + 1].handle,
                                                 thread.vertices[t + 2].handle};
            EXPECT_EQ(triangles[t].count, 3u) << "triangle " << t;
            EXPECT_EQ(triangles[t].handles, fan) << "triangle " << t;
        }
        // Every entry the thread took is one it allocated: the emitted ones and the one the
        // last completing write allocated ahead.
        EXPECT_EQ(thread.allocated.size(), c.words.size() + 1);
    }
}

class ClipperKernelInABuffer : public gfxtest::GpuSceneTest
{
};

TEST_F(ClipperKernelInABuffer, ClipsWhatTheClipTestSendsItAndTheGPUDrawsWhatItEmits)
{
    // The driver's clipper kernel of a triangle list in clip space (family 7: two header rows).
    ClipperLayout l;
    const gfxtest::KeyBuilder key = ClipperPathKey(l, kTriangleList, 0);
    gfxtest::ProgramFixture f;
    gfxtest::CTestClipperProgram& p = f.Make(key, 7);
    ASSERT_EQ(p.Initialize(), 1u);
    const uint32_t dw3 = p.GetConstantURBEntryReadLength() << 25 |
                         p.GetConstantURBEntryReadOffset() << 18 | p.GetURBEntryReadLength() << 11 |
                         p.GetURBEntryReadOffset() << 4 | p.GetURBPayloadStartRegister();
    ASSERT_EQ(p.GetConstantURBEntryReadLength(), 3u) << "block A, block B, the common row";
    ASSERT_EQ(p.GetURBEntryReadLength(), 4u) << "two header rows, four elements";

    Attach(5, 0x00000004, 16, 8);
    const PlatformKernel::SurfaceMemory plane = Plane(5, PlatformKernel::SurfacePlane::BackColour);
    struct Case
    {
        const char* what;
        uint32_t clipDw5;
        std::vector<float> positions; // clip space, w 1
        std::function<bool(uint32_t, uint32_t)> drawn;
    };
    // The viewport XY and Z tests; clip modes normal (0) and clip all (1).
    const uint32_t tests = 1u << 28 | 1u << 27;
    const std::vector<float> inside = {-1, -1, 0.5f, 1, -1, 0.5f, -1, 1, 0.5f};
    // (-1, -1), (1, -1), (-1, 1) to the screen: (0, 0), (16, 0), (0, 8); centres below the
    // hypotenuse: 2x + 4y + 3 < 32.
    auto half = [](uint32_t x, uint32_t y) { return 2 * x + 4 * y + 3 < 32; };
    const std::vector<Case> cases = {
        {"trivially accepted: no thread", tests, inside, half},
        {"clip all: the thread sends the triangle back", 1u << 13 | tests, inside, half},
        // Vertex 2 at z = 2.5 lies beyond z = w: the edges to it meet z = 1 a quarter of the
        // way, at (0.5, -0.5) and (-1, -0.5), on the screen (12, 2) and (0, 2). The polygon
        // (0, 0), (16, 0), (12, 2), (0, 2) holds the centres of row 0 with x + 0.5 < 15 and of
        // row 1 with x + 0.5 < 13.
        {"a vertex beyond z = w: the thread clips",
         tests,
         {-1, -1, 0.5f, 1, -1, 0.5f, -1, 1, 2.5f},
         [](uint32_t x, uint32_t y) { return (y == 0 && x <= 14) || (y == 1 && x <= 12); }},
        {"every vertex beyond z = w: trivially rejected",
         tests,
         {-1, -1, 2.0f, 1, -1, 2.0f, -1, 1, 2.5f},
         [](uint32_t, uint32_t) { return false; }},
    };
    const float white[4] = {1, 1, 1, 1};
    const gfxtest::ClipConstants constants;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        gfxtest::PrimitiveScene scene;
        scene.heapBytes = 16384;
        scene.topology = 4;
        scene.positions = c.positions;
        // Each vertex entry: dwords 4-7 its position over w (w is 1), 8-11 and 12-15 the 4D
        // clip-space position, 16-19 the position element; colour, texture and flat zero.
        scene.elementsAt = {4, 8, 12, 16};
        scene.vsRows = 2;
        // URB: VS rows 0-7, clip rows 8-19 (six entries of two rows), SF 20-27, CS 28-31.
        scene.urbFence[0] = 8 | 8 << 10 | 20 << 20;
        scene.urbFence[1] = 28 | 28 << 10 | 32 << 20;
        scene.clipEnabled = true;
        scene.clipDw3 = dw3;
        scene.clipDw5 = c.clipDw5;
        scene.clipKernelBytes = gfxtest::KernelBytes(*p.GetProgram());
        scene.clipKernelAt = 0x2000;
        scene.clipEntries = 6;
        scene.clipRows = 2;
        // The viewport constants: block A (scale, offset), block B (viewport 0's extents in
        // its first half), the common row.
        scene.constants = true;
        scene.constantRows = 2;
        scene.constantData.assign(32, 0.0f);
        for (unsigned int d = 0; d < 4; ++d)
        {
            scene.constantData[d] = constants.scale[d];
            scene.constantData[4 + d] = constants.offset[d];
            scene.constantData[8 + d] = constants.extents[d];
        }
        for (unsigned int d = 0; d < 8; ++d)
        {
            scene.constantData[16 + d] = constants.common[d];
        }
        // The setup unit maps x and y from -1..1 to the 16 x 8 drawable.
        scene.sfDw5 = 2;
        const float viewport[6] = {8, 4, 1, 8, 4, 0};
        std::copy(viewport, viewport + 6, scene.setupViewport);
        scene.sfKernel = gfxtest::UrbCopyKernel(1, 2);
        scene.wmProgram = gfxtest::ConstantColourKernel(16, 0, white);
        std::memset(plane.bytes, 0xEE, plane.size);
        ASSERT_EQ(SceneError(scene), "");
        gfxtest::ExpectPixels(plane, 16, 8, c.drawn, 0xFFFFFFFFu, 0xEEEEEEEEu, c.what);
    }
}

TEST(ClipperKernelOnTheGPU, EmittedPointsLinesAndTrianglesAreGathered)
{
    using PlatformGPU::ClipPrimitive;
    using PlatformGPU::ClipVertex;
    // Header dword 2: bit 1 starts, bit 0 ends a primitive, bits 6:2 its topology: a
    // back-facing point list (17) of two points, a line strip (3) of three vertices, a
    // back-facing line strip (19) of two and a triangle strip (5) of four.
    const std::vector<ClipVertex> vertices = {
        {1, 0x46}, {2, 0x45}, {3, 0x0E}, {4, 0x0C},  {5, 0x0D},  {6, 0x4E},
        {7, 0x4D}, {8, 0x16}, {9, 0x14}, {10, 0x14}, {11, 0x15},
    };
    std::vector<ClipPrimitive> primitives;
    std::string error;
    ASSERT_TRUE(PlatformGPU::ClipPrimitives(vertices, primitives, error)) << error;
    struct Expected
    {
        uint32_t count;
        std::array<uint32_t, 3> handles;
        bool back;
    };
    const Expected expected[] = {
        {1, {1, 0, 0}, true},    {1, {2, 0, 0}, true}, {2, {3, 4, 0}, false},
        {2, {4, 5, 0}, false},   {2, {6, 7, 0}, true}, {3, {8, 9, 10}, false},
        {3, {10, 9, 11}, false},
    };
    ASSERT_EQ(primitives.size(), std::size(expected));
    for (size_t i = 0; i < primitives.size(); ++i)
    {
        EXPECT_EQ(primitives[i].count, expected[i].count) << i;
        EXPECT_EQ(primitives[i].handles, expected[i].handles) << i;
        EXPECT_EQ(primitives[i].backFacing, expected[i].back) << i;
    }
}

TEST(ClipperKernelOnTheGPU, PrimitivesTheSetupStageCannotTakeAreNamed)
{
    using PlatformGPU::ClipVertex;
    struct Case
    {
        const char* what;
        std::vector<ClipVertex> vertices;
        const char* error;
    };
    const Case cases[] = {
        {"no start", {{1, 0x18}, {2, 0x19}}, "clip vertex 0 does not start a primitive"},
        {"no end", {{1, 0x1A}, {2, 0x18}}, "the primitive from clip vertex 0 has no end"},
        {"a polygon",
         {{1, 0x1E}, {2, 0x1C}, {3, 0x1D}},
         "the clipper thread's primitive topology 7 is not modelled"},
    };
    for (const Case& c : cases)
    {
        std::vector<PlatformGPU::ClipPrimitive> primitives;
        std::string error;
        EXPECT_FALSE(PlatformGPU::ClipPrimitives(c.vertices, primitives, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}
} // namespace
