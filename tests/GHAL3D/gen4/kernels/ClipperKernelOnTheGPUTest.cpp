// ClipperKernelOnTheGPUTest.cpp: the clipper kernel the driver builds, run as the stand-in
// GPU runs a clip thread: the GPU's clip flags for the primitive's vertices, the payload from
// the vertices' URB entries and the viewport constants, FF_SYNC and the allocating writes
// landing in clip entries, and the emitted vertices gathered into the triangles of their fan.
// A triangle inside the view volume comes out as it went in; one with a vertex beyond plane 0
// comes out as the four-vertex polygon the plain clipping reference gives, in the entries.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/ClipperRunSupport.h"
#include "Platform/GPU/GpuClip.h"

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
        std::vector<std::array<uint32_t, 3>> triangles;
        ASSERT_TRUE(PlatformGPU::ClipTriangles(thread.vertices, triangles, error)) << error;
        ASSERT_EQ(triangles.size(), c.words.size() - 2);
        for (unsigned int t = 0; t < triangles.size(); ++t)
        {
            const std::array<uint32_t, 3> fan = {thread.vertices[0].handle,
                                                 thread.vertices[t + 1].handle,
                                                 thread.vertices[t + 2].handle};
            EXPECT_EQ(triangles[t], fan) << "triangle " << t;
        }
        // Every entry the thread took is one it allocated: the emitted ones and the one the
        // last completing write allocated ahead.
        EXPECT_EQ(thread.allocated.size(), c.words.size() + 1);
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
        {"a line strip",
         {{1, 0x0E}, {2, 0x0D}},
         "the clipper thread's primitive topology 3 is not modelled"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::array<uint32_t, 3>> triangles;
        std::string error;
        EXPECT_FALSE(PlatformGPU::ClipTriangles(c.vertices, triangles, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}
} // namespace
