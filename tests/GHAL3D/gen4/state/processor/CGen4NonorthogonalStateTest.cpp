// Tests of the topology that reaches the clipper and of the nonorthogonal validation: the
// folds with and without geometry shader and stream output, the effective primitive class,
// and which topology changes keep the topology flag (one table of changes, each with the state
// that decides it) and mark the clip tests.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"
#include "support/Gen4VertexInputScene.h"
#include "support/PackedValue.h"

using namespace GHAL3D;
using gfxtest::Gen4VertexInputScene;

namespace
{
// Usage and format that make a vertex element a point-size source; Build checks that the elements
// are recognised as one.
constexpr uint32_t kPointSizeUsage = 7;
constexpr uint32_t kFloat1 = 27;

// What the validation reads besides the two topologies.
struct SScene
{
    bool vertexShader = false;
    bool pixelShader = false;
    // The value is the shader's output topology. 0 is a valid one, the point list, so having no
    // shader needs the negative value and Build tests for >= 0.
    int geometryShaderOutput = -1; // -1: none
    bool streamOutput = false;
    // Fill modes by face: 0 solid, 1 wireframe, 2 points.
    unsigned int front = 0, back = 0;
    bool guardBandTest = false, viewportZTest = false;
    bool depthTest = false, stencilTest = false, depthResolve = false;
    // The geometry enable as the last-sent image has it; the current need follows from the scene
    // itself.
    bool lastSentGeometryNeeded = false;
    bool depthOverride = false;
    bool pointSizeElement = false, pointWidthOverride = false;
};

// Builds the scene with topology a current and b last sent, every dirty flag clear but the
// topology flag.
void Build(Gen4VertexInputScene& s, const SScene& scene, unsigned int a, unsigned int b)
{
    // The bindings come first and the dirty words last, because the words are overwritten at the
    // end and whatever the bindings raised is gone by then. Moving a binding below them could
    // leave extra flags that the tests would read as results of the validation.
    if (scene.vertexShader)
    {
        s.BindVertexShader({{0, 1, SHADER_MASK_XYZW}});
    }
    if (scene.pixelShader)
    {
        s.BindPixelShader(false);
    }
    if (scene.geometryShaderOutput >= 0)
    {
        s.BindGeometryShader(static_cast<uint32_t>(scene.geometryShaderOutput));
    }
    if (scene.streamOutput)
    {
        s.BindStreamOutput();
    }
    if (scene.pointSizeElement)
    {
        s.Record(0, kPointSizeUsage, kFloat1, 0, 0);
        // A failed assertion leaves only Build, before the topologies and dirty words are set; the
        // calling test goes on.
        ASSERT_EQ(s.sp().SetVertexElementState(), 1u);
        ASSERT_TRUE(VertexElementsSupplyPointSize(s.ctx().Public));
    }
    SGen4StateProcessorContext& c = s.ctx();
    c.Public.frontfaceFillMode = static_cast<RENDERSTATE_FILL_MODE>(scene.front);
    c.Public.backfaceFillMode = static_cast<RENDERSTATE_FILL_MODE>(scene.back);
    // The bits are only ORed in: false leaves them as they are, so a scene object should be built
    // once and not reused for another case.
    c.Hardware.ClipperUnit.DW[5] |=
        (scene.guardBandTest ? 1u << 26 : 0u) | (scene.viewportZTest ? 1u << 27 : 0u);
    c.Gen4.DepthTestEnable = scene.depthTest;
    c.Gen4.StencilTestEnable = scene.stencilTest;
    c.Tail.DepthBufferResolveEnable = scene.depthResolve;
    c.Gen4.DefaultDepthOverrideEnable = scene.depthOverride;
    c.Gen4.DefaultPointWidthOverrideEnable = scene.pointWidthOverride;
    s.lastSent().Gen4.UnitEnables[GEN4_UNIT_ENABLE_GS_NEEDED] = scene.lastSentGeometryNeeded;
    s.lastSent().Public.primitiveTopology = static_cast<PRIMITIVE_TOPOLOGY_TYPE>(b);
    c.Public.primitiveTopology = static_cast<PRIMITIVE_TOPOLOGY_TYPE>(a);
    // This replaces the whole API word, so the topology flag is the only one left; the Gen4 word
    // is cleared on the next line.
    c.Public.SetApiDirtyFlags(uint64_t(1) << API_DIRTY_PRIMITIVE_TOPOLOGY);
    c.Gen4.Gen4DirtyFlags = 0;
}

// Starts from the default scene, so a table row names only what differs from it. The parameter is
// a plain function pointer, which accepts only lambdas without captures.
SScene With(void (*edit)(SScene&))
{
    SScene scene;
    edit(scene);
    return scene;
}
} // namespace

// ----- the clipper topology -----

TEST(Gen4ClipperPrimitiveTopology, FoldsLineLoopsAndQuadsOrDropsAdjacencyForAStreamOutput)
{
    // Expected clipper topology of every topology value (and two past the table), without a
    // geometry shader or stream output, and with a stream output.
    struct
    {
        // Alone, the loop 9 becomes the line strip 4 and the quads 17 and 18 the polygon 19. With
        // a stream output these keep their value, and the adjacency forms fold instead: 3 to 2, 8
        // to 4, 11 to 10 and 13 to 12. The values 22 and 31 pass through unchanged.
        unsigned int topology, alone, withStreamOutput;
    } const kRows[] = {
        {0, 0, 0},    {1, 1, 1},    {2, 2, 2},    {3, 3, 2},    {4, 4, 4},    {5, 5, 5},
        {6, 6, 6},    {7, 7, 7},    {8, 8, 4},    {9, 4, 9},    {10, 10, 10}, {11, 11, 10},
        {12, 12, 12}, {13, 13, 12}, {14, 14, 14}, {15, 15, 15}, {16, 16, 16}, {17, 19, 17},
        {18, 19, 18}, {19, 19, 19}, {20, 20, 20}, {21, 21, 21}, {22, 22, 22}, {31, 31, 31},
    };
    // The three scenes live through all rows and only their topology is rewritten, with no
    // validation between, so the clipper topology must be worked out from the current state at
    // each call.
    Gen4VertexInputScene alone;
    Gen4VertexInputScene streamed;
    streamed.BindStreamOutput();
    Gen4VertexInputScene shaded;
    // The shader's output topology 2 is expected for every row, so with a shader bound the input
    // topology no longer matters.
    shaded.BindGeometryShader(2);
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.topology);
        const PRIMITIVE_TOPOLOGY_TYPE t = static_cast<PRIMITIVE_TOPOLOGY_TYPE>(row.topology);
        alone.ctx().Public.primitiveTopology = t;
        streamed.ctx().Public.primitiveTopology = t;
        shaded.ctx().Public.primitiveTopology = t;
        EXPECT_EQ(alone.sp().GetClipperPrimitiveTopology(), row.alone);
        EXPECT_EQ(streamed.sp().GetClipperPrimitiveTopology(), row.withStreamOutput);
        EXPECT_EQ(shaded.sp().GetClipperPrimitiveTopology(), 2u) << "the shader's output";
    }
}

// A geometry-shader handle counts only through its registered shader; a stream-output handle
// counts by its value, so a quad list keeps its topology (and adjacency is dropped) while the
// handle's object is not registered yet, and 0 or 0xFFFFFFFF bind nothing.
TEST(Gen4ClipperPrimitiveTopology, AStreamOutputCountsByItsHandleAGeometryShaderByItsObject)
{
    Gen4VertexInputScene s;
    const struct
    {
        uint32_t handle;
        unsigned int quads, adjacentTriangles;
    } kRows[] = {{0u, 19, 11}, {0xFFFFFFFFu, 19, 11}, {1u, 17, 10}, {5000u, 17, 10}};
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.handle);
        // The same value goes into both slots. No shader is registered here, so the geometry
        // handle has no effect and the result turns on the stream-output handle alone: 17 becomes
        // 19 for handle 0 but stays 17 for handle 1.
        s.ctx().Public.shaders[SHADER_TYPE_GEOMETRY] = row.handle;
        s.ctx().Public.streamOutput = row.handle;
        s.ctx().Public.primitiveTopology = static_cast<PRIMITIVE_TOPOLOGY_TYPE>(17);
        EXPECT_EQ(s.sp().GetClipperPrimitiveTopology(), row.quads);
        s.ctx().Public.primitiveTopology = static_cast<PRIMITIVE_TOPOLOGY_TYPE>(11);
        EXPECT_EQ(s.sp().GetClipperPrimitiveTopology(), row.adjacentTriangles);
    }
}

// ----- the effective primitive class -----

TEST(Gen4NonorthogonalState, TheEffectivePrimitiveClassFollowsTheClipperTopologyAndFillModes)
{
    struct
    {
        // Classes are 0 points, 1 lines, 2 triangles and 3 anything else. Fill modes change only
        // triangles, and points outrank lines: fill 1/2 on topology 10 gives 0, while the lines of
        // topology 2 stay 1 under point fill. The quad list 17 folds to 19 and counts as
        // triangles, but with a stream output it stays 17 and gives 3. A geometry shader's output
        // replaces the topology first: shader output 0 gives class 0.
        unsigned int topology, front, back;
        int geometryShaderOutput;
        bool streamOutput;
        unsigned int expected;
    } const kRows[] = {
        {10, 0, 0, -1, false, 2}, {10, 0, 2, -1, false, 0}, {10, 2, 0, -1, false, 0},
        {10, 1, 0, -1, false, 1}, {10, 0, 1, -1, false, 1}, {10, 1, 2, -1, false, 0},
        {2, 2, 2, -1, false, 1},  {0, 1, 1, -1, false, 0},  {9, 0, 0, -1, false, 1},
        {17, 0, 0, -1, false, 2}, {17, 1, 0, -1, false, 1}, {17, 0, 0, -1, true, 3},
        {20, 2, 2, -1, false, 3}, {10, 0, 0, 0, false, 0},  {0, 0, 2, 12, false, 0},
        {25, 0, 0, -1, false, 3},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(testing::Message()
                     << "topology " << row.topology << ", fill " << row.front << "/" << row.back
                     << ", shader " << row.geometryShaderOutput);
        Gen4VertexInputScene s;
        SScene scene;
        scene.front = row.front;
        scene.back = row.back;
        scene.geometryShaderOutput = row.geometryShaderOutput;
        scene.streamOutput = row.streamOutput;
        // Current and last-sent topology are equal, so only the class is in play.
        Build(s, scene, row.topology, row.topology);
        // 7 is no class, so a validation that stored nothing would be noticed.
        s.ctx().Gen4.PointSizeSource = 7;
        s.sp().ValidateNonorthogonalState();
        EXPECT_EQ(s.sp().GetEffectivePrimitiveClass(), row.expected);
        // Byte-packed fields are copied out before a check: the check takes a reference,
        // which would be misaligned.
        const auto pointSize = s.ctx().Gen4.PointSizeSource;
        EXPECT_EQ(pointSize, row.expected);
    }
}

TEST(Gen4NonorthogonalState, NothingIsWeighedWithoutAGenericDirtyFlag)
{
    Gen4VertexInputScene s;
    Build(s, SScene{}, 12, 10);
    // Topologies 12 and 10 would mark the clip tests if the topology flag were set, as the table
    // of changes below shows. Build sets that flag, so it is cleared here.
    s.ctx().Public.SetApiDirtyFlags(0);
    s.ctx().Gen4.PointSizeSource = 7;
    s.sp().ValidateNonorthogonalState();
    const uint32_t pointSize = s.ctx().Gen4.PointSizeSource;
    EXPECT_EQ(pointSize, 7u);
    EXPECT_EQ(PackedValue(s.ctx().Gen4.Gen4DirtyFlags), 0u);

    // Another flag: the class is stored, the topology is not weighed.
    s.ctx().Public.SetApiDirtyFlags(uint64_t(1) << API_DIRTY_FRONTFACE_FILL_MODE);
    s.sp().ValidateNonorthogonalState();
    EXPECT_EQ(PackedValue(s.ctx().Gen4.PointSizeSource), 2u);
    EXPECT_EQ(s.ctx().Public.GetApiDirtyFlags(), uint64_t(1) << API_DIRTY_FRONTFACE_FILL_MODE);
    EXPECT_EQ(PackedValue(s.ctx().Gen4.Gen4DirtyFlags), 0u);
}

// ----- topology changes -----

TEST(Gen4NonorthogonalState, ATopologyChangeKeepsTheFlagOnlyWhenItReachesDerivedState)
{
    struct
    {
        // Rows come in pairs that differ in one condition. List to fan keeps the flag only when
        // the clipper runs, which takes pixel work (pixel shader, depth or stencil test, depth
        // resolve) and a reason to clip: wireframe, or a vertex shader with a clip test. A change
        // of class, such as 10 to 2, keeps it without any of these. The clip tests are marked
        // apart from that: 10 to 12 marks them though the flag is dropped, and 12 to 14 does not.
        const char* name;
        unsigned int a, b; // current, last sent
        SScene scene;
        bool kept, clipTests;
    } const kCases[] = {
        {"triangle list to strip", 12, 10, SScene{}, false, true},
        {"triangle list to reversed strip", 14, 10, SScene{}, false, true},
        {"strip to strip", 14, 12, SScene{}, false, false},
        {"unchanged", 10, 10, SScene{}, false, false},
        {"triangle list to line list", 2, 10, SScene{}, true, false},
        {"points to lines", 4, 0, SScene{}, true, false},
        {"list to fan, pixel and vertex shader, guard band", 15, 10,
         With([](SScene& s) { s.pixelShader = s.vertexShader = s.guardBandTest = true; }), true,
         false},
        {"list to fan, vertex shader and guard band, no pixel work", 15, 10,
         With([](SScene& s) { s.vertexShader = s.guardBandTest = true; }), false, false},
        {"list to fan, depth test, vertex shader, Z test", 16, 10,
         With([](SScene& s) { s.depthTest = s.vertexShader = s.viewportZTest = true; }), true,
         false},
        {"list to fan, stencil test, vertex shader, no clip test", 15, 10,
         With([](SScene& s) { s.stencilTest = s.vertexShader = true; }), false, false},
        {"list to fan, depth resolve, wireframe", 15, 10,
         With(
             [](SScene& s)
             {
                 // The resolve stands in for the pixel shader as pixel work, and the wireframe for
                 // the vertex shader and its clip test, so the clipper runs with no shader bound.
                 s.depthResolve = true;
                 s.front = 1;
             }),
         true, false},
        {"list to fan, pixel shader and guard band, no vertex shader", 15, 10,
         With([](SScene& s) { s.pixelShader = s.guardBandTest = true; }), false, false},
        {"fan to list with the clipper", 10, 15,
         With([](SScene& s) { s.pixelShader = s.vertexShader = s.guardBandTest = true; }), true,
         false},
        {"list to polygon, point fill", 19, 10,
         With(
             [](SScene& s)
             {
                 // Polygon with point fill on the front face keeps the flag; the next row has the
                 // points on the back face only and drops it, so the two faces do not count alike
                 // here.
                 s.pixelShader = true;
                 s.front = 2;
             }),
         true, false},
        {"list to polygon, back point fill only", 19, 10,
         With(
             [](SScene& s)
             {
                 s.pixelShader = true;
                 s.back = 2;
             }),
         false, false},
        {"quad list to quad strip", 18, 17, SScene{}, true, false},
        {"quad list to quad strip, geometry kernel last sent", 18, 17,
         With([](SScene& s) { s.lastSentGeometryNeeded = true; }), true, false},
        {"line loop to line strip, geometry kernel last sent", 4, 9,
         With([](SScene& s) { s.lastSentGeometryNeeded = true; }), true, false},
        {"list to list with adjacency", 11, 10, SScene{}, false, false},
        {"strip to strip with adjacency, vertex shader", 13, 12,
         With([](SScene& s) { s.vertexShader = true; }), true, false},
        {"strip to strip with adjacency", 13, 12, SScene{}, false, false},
        {"strip with adjacency to strip", 12, 13, SScene{}, true, false},
        {"strip to strip with adjacency, depth override", 13, 12,
         With([](SScene& s) { s.depthOverride = true; }), true, false},
        {"strip to strip with adjacency, points with a point size", 13, 12,
         With(
             [](SScene& s)
             {
                 // Point fill and a point-size element call for the vertex program even without a
                 // bound shader, so this row behaves like the one with a vertex shader. The next
                 // row adds the width override, which removes that need and drops the flag.
                 s.front = 2;
                 s.pointSizeElement = true;
             }),
         true, false},
        {"strip to strip with adjacency, points with the width overridden", 13, 12,
         With(
             [](SScene& s)
             {
                 s.front = 2;
                 s.pointSizeElement = s.pointWidthOverride = true;
             }),
         false, false},
        {"list to strip, geometry shader", 12, 10,
         With([](SScene& s) { s.geometryShaderOutput = 12; }), true, true},
        {"list to strip, geometry shader last sent too", 12, 10,
         With(
             [](SScene& s)
             {
                 // The shader alone kept the flag in the row before, because the last-sent image
                 // had no geometry unit running. With the enable already sent the flag is dropped,
                 // while the clip tests are still marked.
                 s.geometryShaderOutput = 12;
                 s.lastSentGeometryNeeded = true;
             }),
         false, true},
        {"lines with adjacency to lines, stream output", 2, 3,
         With([](SScene& s) { s.streamOutput = true; }), true, false},
        {"lines with adjacency to lines, stream output last sent too", 2, 3,
         With(
             [](SScene& s)
             {
                 // The same rule for a stream output: only its first appearance against the
                 // last-sent image keeps the flag.
                 s.streamOutput = true;
                 s.lastSentGeometryNeeded = true;
             }),
         false, false},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a new scene, since Build adds to a scene and does not undo earlier
        // bindings.
        Gen4VertexInputScene s;
        Build(s, c.scene, c.a, c.b);
        s.sp().ValidateNonorthogonalState();
        // Build set the flag, so the validation either leaves it or clears it.
        EXPECT_EQ(s.ctx().Public.IsApiDirty(API_DIRTY_PRIMITIVE_TOPOLOGY), c.kept);
        EXPECT_EQ(s.ctx().IsGen4Dirty(GEN4_DIRTY_CLIP_TESTS), c.clipTests);
        // The clip-test bit was checked just above and is masked out; any other Gen4 bit raised by
        // the validation fails here. The API word below is treated the same way with the topology
        // bit.
        EXPECT_EQ(
            PackedValue(s.ctx().Gen4.Gen4DirtyFlags) & ~(uint64_t(1) << GEN4_DIRTY_CLIP_TESTS), 0u);
        EXPECT_EQ(
            s.ctx().Public.GetApiDirtyFlags() & ~(uint64_t(1) << API_DIRTY_PRIMITIVE_TOPOLOGY), 0u);
        // Validation must leave b in place, because copying the topology into this image belongs
        // to the later sync.
        EXPECT_EQ(s.lastSent().Public.primitiveTopology, c.b) << "the last-sent image is read";
    }
}
