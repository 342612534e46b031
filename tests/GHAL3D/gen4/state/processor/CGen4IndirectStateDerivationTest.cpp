// Tests of the bind-time derivations on the dirty words: which derivation steps each change
// raises (one table, a change per step), the unit enables the bound shaders, topology and fill
// modes call for, and what the last-sent image receives of the unit descriptors, with the URB
// reallocation requests of a changed unit.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "support/Gen4PipelineStateFixture.h"
#include "support/PackedValue.h"

using namespace GHAL3D;

namespace
{
using Derivation = gfxtest::Gen4PipelineStateFixture;

// The operand is widened before the shift, so positions 32 to 63 work too; the table below goes up
// to Bit(48 + 15), which is bit 63. n must stay below 64.
constexpr uint64_t Bit(unsigned int n)
{
    return uint64_t(1) << n;
}

// One row of the step table. The four dirty words are the whole input of a row, so the expected
// steps come from that row's change alone.
struct StepCase
{
    const char* what;
    uint64_t g, a, i, d; // API, Gen4, unit-state and command dirty words
    uint64_t expected;   // bind-pipeline steps raised
};

// A change may raise several steps and a step may have several sources: the vertex shader row sets
// API bit 1 and expects Bit(0) | Bit(10), which is 0x401, while the point-width override raises
// only Bit(10). The last row sets one bit in each of the four words and expects 0, so being dirty
// is not enough to raise a step.
const StepCase kSteps[] = {
    {"vertex elements", Bit(27), 0, 0, 0, Bit(0) | Bit(10)},
    {"geometry shader", Bit(4), 0, 0, 0, Bit(0) | Bit(12)},
    {"vertex-buffer pitch", Bit(33), 0, 0, 0, Bit(1)},
    {"a vertex-buffer command", 0, 0, 0, Bit(13 + 16), Bit(1)},
    {"index format", Bit(29), 0, 0, 0, Bit(2)},
    {"depth buffer", Bit(14), 0, 0, 0, Bit(3)},
    {"the depth-buffer command", 0, 0, 0, Bit(5), Bit(3)},
    {"alpha test enable", 0, Bit(56), 0, 0, Bit(3)},
    {"statistics enable", 0, Bit(29), 0, 0, Bit(3) | Bit(13)},
    {"statistics mode", 0, Bit(30), 0, 0, Bit(13)},
    {"pixel shader", Bit(5), 0, 0, 0, Bit(3) | Bit(8) | Bit(11)},
    {"scissor", 0, Bit(32), 0, 0, Bit(8) | Bit(9)},
    {"a strips-and-fans viewport", 0, 0, Bit(32 + 7), 0, Bit(8)},
    {"clip tests", 0, Bit(50), 0, 0, Bit(9)},
    {"vertex position space", 0, Bit(51), 0, 0, Bit(9)},
    {"vertex shader", Bit(1), 0, 0, 0, Bit(0) | Bit(10)},
    {"point-width override", 0, Bit(8), 0, 0, Bit(10)},
    {"pixel samplers", Bit(9), 0, 0, 0, Bit(11)},
    {"alpha reference", 0, Bit(17), 0, 0, Bit(11)},
    {"depth test function", 0, Bit(28), 0, 0, Bit(11)},
    {"colour blend enable", 0, Bit(42), 0, 0, Bit(11)},
    {"render-target write enables", 0, Bit(43), 0, 0, Bit(11)},
    {"depth test enable", 0, Bit(54), 0, 0, Bit(3) | Bit(11)},
    {"the colour-calculator record", 0, 0, Bit(5), 0, Bit(11)},
    {"a colour-calculator viewport", 0, 0, Bit(48 + 15), 0, Bit(11)},
    {"stream-output offsets", Bit(37), 0, 0, 0, Bit(12)},
    {"colour buffers", Bit(13), 0, 0, 0, Bit(11)},
    {"a change no step reads", Bit(20), Bit(45), Bit(0), Bit(7), 0},
};

class BindSteps : public Derivation
{
protected:
    // Overwrites the four dirty words instead of adding to them, so rows can run one after another
    // on one fixture. A test that wants a class difference or steps already set has to write them
    // after this call.
    void Prepare(uint64_t g, uint64_t a, uint64_t i, uint64_t d)
    {
        Ctx().Public.SetApiDirtyFlags(g);
        Ctx().Gen4.Gen4DirtyFlags = a;
        Ctx().SetIndirectStateDirtyFlags(i);
        Ctx().SetDirectStateDirtyFlags(0, d);
        // Steps accumulate across calls, so those of the row before must go first.
        Ctx().Gen4.BindPipelineDirtyFlags = 0;
        // Equal classes in both images keep the class comparison from adding Bit(10) to rows that
        // do not expect it.
        LastSent().Gen4.PointSizeSource = Ctx().Gen4.PointSizeSource;
    }
    uint64_t Steps() const { return Ctx().Gen4.BindPipelineDirtyFlags; }
};

TEST_F(BindSteps, EachChangeRaisesItsSteps)
{
    for (const StepCase& row : kSteps)
    {
        SCOPED_TRACE(row.what);
        Prepare(row.g, row.a, row.i, row.d);
        SP().SetBindPipelineNonorthogonalStateDirtyFlags();
        EXPECT_EQ(Steps(), row.expected);
    }
}

TEST_F(BindSteps, NothingChangedRaisesNothingAndSetStepsStay)
{
    Prepare(0, 0, 0, 0);
    // The classes now differ, which would raise Bit(10) if they were compared. The expected 0
    // shows that four clear words end the derivation before that comparison.
    LastSent().Gen4.PointSizeSource = Ctx().Gen4.PointSizeSource + 1;
    SP().SetBindPipelineNonorthogonalStateDirtyFlags();
    EXPECT_EQ(Steps(), 0u) << "not even a class change is weighed";
    Prepare(0, Bit(32), 0, 0);
    // Bit 40 is expected by no row of the table, so it can only survive if new steps are ORed into
    // the word rather than assigned.
    Ctx().Gen4.BindPipelineDirtyFlags = Bit(40);
    SP().SetBindPipelineNonorthogonalStateDirtyFlags();
    EXPECT_EQ(Steps(), Bit(40) | Bit(8) | Bit(9));
}

TEST_F(BindSteps, AClassChangeAgainstTheLastSentImageRaisesThePointWidthStep)
{
    // API bit 20 raises nothing by itself, as the last table row shows. It only gets the
    // derivation past its check for clear words, so Bit(10) must come from the class 0 against the
    // last-sent 2.
    Prepare(Bit(20), 0, 0, 0);
    Ctx().Gen4.PointSizeSource = 0;
    LastSent().Gen4.PointSizeSource = 2;
    SP().SetBindPipelineNonorthogonalStateDirtyFlags();
    EXPECT_EQ(Steps(), Bit(10));
}

// ----- unit enables -----

class UnitEnables : public Derivation
{
protected:
    void Validate()
    {
        // Validation leaves the enables alone when nothing is dirty, so one Gen4 bit is set before
        // each pass. This lets a test change its scene and validate again without knowing which
        // flag the change would raise.
        Ctx().Gen4.Gen4DirtyFlags = 1;
        SP().ValidateIndirectState();
    }
    bool E(GEN4_UNIT_ENABLE u) const { return Ctx().Gen4.UnitEnables[u] != 0; }
};

TEST_F(UnitEnables, LineLoopsAndQuadsRunTheGeometryUnit)
{
    // Line loop, quad list and quad strip: without a stream output the clipper gets them as 4, 19
    // and 19, and the geometry unit does that conversion. The line strip 4 below needs none.
    for (unsigned int t : {9u, 17u, 18u})
    {
        Topology(t);
        Validate();
        EXPECT_TRUE(E(GEN4_UNIT_ENABLE_GS_NEEDED)) << t;
    }
    Topology(4);
    Validate();
    EXPECT_FALSE(E(GEN4_UNIT_ENABLE_GS_NEEDED));
    // With a stream output the loop reaches the clipper as it is.
    BindStreamOutput();
    // The unit is now needed for the stream output itself, not for a conversion: the clipper
    // topology stays 9 where it would be 4 without the output.
    Topology(9);
    Validate();
    EXPECT_TRUE(E(GEN4_UNIT_ENABLE_GS_NEEDED));
    EXPECT_EQ(unsigned(SP().GetClipperPrimitiveTopology()), 9u);
}

TEST_F(UnitEnables, PointFilledTrianglesWithAPointWidthElementRunTheVertexAndSetupPrograms)
{
    Topology(10);
    // Fill mode 2 draws points, 0 solid. One point-filled face is enough, here the front one.
    Fill(2, 0);
    PointSizeElement(true);
    Validate();
    EXPECT_TRUE(E(GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED));
    EXPECT_TRUE(E(GEN4_UNIT_ENABLE_CS_CONSTANTS_NEEDED));
    // No vertex shader is bound, so the needed kernel and the bound shader are two separate
    // enables.
    EXPECT_FALSE(E(GEN4_UNIT_ENABLE_VS_BOUND));
    Ctx().Gen4.DefaultPointWidthOverrideEnable = 1;
    Validate();
    EXPECT_FALSE(E(GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED)) << "the state's width";
    EXPECT_FALSE(E(GEN4_UNIT_ENABLE_CS_CONSTANTS_NEEDED));
    Fill(0, 0);
    // The override is switched off again so that the solid fill alone explains why the program is
    // no longer needed.
    Ctx().Gen4.DefaultPointWidthOverrideEnable = 0;
    Validate();
    EXPECT_FALSE(E(GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED)) << "solid triangles";
}

TEST_F(UnitEnables, ThePixelPathAndTheClipper)
{
    Topology(10);
    Validate();
    EXPECT_FALSE(E(GEN4_UNIT_ENABLE_SF_NEEDED));
    EXPECT_FALSE(E(GEN4_UNIT_ENABLE_PIXEL_PIPE_NEEDED));
    EXPECT_FALSE(E(GEN4_UNIT_ENABLE_CLIP_NEEDED));
    // Wireframe is a reason to clip, but only once there is pixel work; the same fill mode turns
    // the clipper on below after a pixel shader is bound.
    Fill(1, 0);
    Validate();
    EXPECT_FALSE(E(GEN4_UNIT_ENABLE_CLIP_NEEDED)) << "nothing rasterized";
    BindPixelShaderWriting({0});
    Validate();
    EXPECT_TRUE(E(GEN4_UNIT_ENABLE_SF_NEEDED));
    EXPECT_TRUE(E(GEN4_UNIT_ENABLE_PIXEL_PIPE_NEEDED));
    EXPECT_TRUE(E(GEN4_UNIT_ENABLE_WM_BOUND));
    EXPECT_TRUE(E(GEN4_UNIT_ENABLE_CLIP_NEEDED)) << "wireframe";
    EXPECT_TRUE(E(GEN4_UNIT_ENABLE_CS_CONSTANTS_NEEDED)) << "the clipper reads constants";
    Fill(0, 0);
    BindVertexShader({});
    // Bits 26 and 27 are the guard-band and viewport Z tests. With solid fill and both tests off,
    // no reason to clip is left although vertex and pixel shader are bound.
    Ctx().Hardware.ClipperUnit.DW[5] &= ~((1u << 26) | (1u << 27));
    Validate();
    EXPECT_FALSE(E(GEN4_UNIT_ENABLE_CLIP_NEEDED));
    Ctx().Hardware.ClipperUnit.DW[5] |= 1u << 26;
    Validate();
    EXPECT_TRUE(E(GEN4_UNIT_ENABLE_CLIP_NEEDED)) << "guard-band tested vertices";
    EXPECT_TRUE(E(GEN4_UNIT_ENABLE_VS_BOUND));
    // The pixel shader, the vertex shader and the guard-band bit all stay set, so the rectangle
    // topology overrules every reason to clip seen above.
    Topology(20);
    Validate();
    EXPECT_FALSE(E(GEN4_UNIT_ENABLE_CLIP_NEEDED)) << "rectangles";
}

TEST_F(UnitEnables, ColourBuffersWithoutAlphaAreRecorded)
{
    ColorBuffer(2, 91); // hardware 234
    Validate();
    EXPECT_EQ(Ctx().Gen4.ColorBuffersWithoutAlpha, 1u);
    // The expected value drops from 1 to 0, so validation recomputes it instead of collecting
    // bits.
    ColorBuffer(0, 88);
    Validate();
    EXPECT_EQ(Ctx().Gen4.ColorBuffersWithoutAlpha, 0u);
}

TEST_F(UnitEnables, NothingDirtyLeavesTheEnables)
{
    Topology(9);
    // The words are cleared after the topology is set, and the enables zeroed by hand. A pass that
    // ran would turn the geometry enable on for the line loop 9.
    Ctx().Public.SetApiDirtyFlags(0);
    Ctx().Gen4.Gen4DirtyFlags = 0;
    Ctx().SetIndirectStateDirtyFlags(0);
    std::memset(Ctx().Gen4.UnitEnables, 0, sizeof(Ctx().Gen4.UnitEnables));
    SP().ValidateIndirectState();
    EXPECT_FALSE(E(GEN4_UNIT_ENABLE_GS_NEEDED));
}

// ----- the last-sent image -----

TEST_F(Derivation, AChangedVertexShaderURBCountAsksForReallocation)
{
    G4HDL::S3DStateContext& hw = Ctx().Hardware;
    G4HDL::S3DStateContext& sent = LastSent().Hardware;
    Ctx().Gen4.UnitEnables[GEN4_UNIT_ENABLE_VS_BOUND] = 1;
    LastSent().Gen4.UnitEnables[GEN4_UNIT_ENABLE_VS_BOUND] = 0;
    Ctx().Gen4.UnitEnables[GEN4_UNIT_ENABLE_GS_NEEDED] = 1;
    Ctx().Gen4.URBRegionRows[2] = 77;
    // Bits 11:8 of this dword hold the reallocation requests, one per unit. They start clear so
    // that only requests of this test are seen.
    hw.URBFence.DW[0] &= ~0xF00u;
    sent.VertexShaderUnit = hw.VertexShaderUnit;
    sent.WindowerUnit = hw.WindowerUnit;
    // Each record is first made equal to its last-sent copy, then one bit of DW4 is flipped, so
    // each pair differs in exactly that bit.
    hw.VertexShaderUnit.DW[4] ^= 1u << 11; // entries
    hw.WindowerUnit.DW[4] ^= 1u << 11;
    // Only the windower is marked. The vertex shader record differs as well, but must be neither
    // compared nor copied until its own flag is set.
    Ctx().SetIndirectStateDirtyFlags(Bit(INDIRECT_STATE_DIRTY_WINDOWER));
    Ctx().SetDirectStateDirtyFlags(0, 0);
    SP().SyncIndirectState();
    EXPECT_EQ(hw.URBFence.DW[0] & 0xF00u, 0u) << "the windower has no URB check";
    EXPECT_FALSE(Ctx().IsDirectStateDirty(DIRECT_STATE_DIRTY_URB_FENCE));
    EXPECT_EQ(std::memcmp(&sent.WindowerUnit, &hw.WindowerUnit, sizeof(hw.WindowerUnit)), 0);
    EXPECT_NE(std::memcmp(&sent.VertexShaderUnit, &hw.VertexShaderUnit, 28), 0) << "not marked";
    EXPECT_EQ(Ctx().GetIndirectStateDirtyFlags(), 0u);
    EXPECT_EQ(LastSent().Gen4.UnitEnables[GEN4_UNIT_ENABLE_GS_NEEDED], 1u);
    EXPECT_EQ(LastSent().Gen4.UnitEnables[GEN4_UNIT_ENABLE_VS_BOUND], 0u) << "not copied";
    // Byte-packed fields are copied out before a check: the check takes a reference,
    // which would be misaligned.
    const uint32_t rows = LastSent().Gen4.URBRegionRows[2];
    EXPECT_EQ(rows, 77u);

    // The first pass cleared the dirty word, so the vertex shader is marked now. Its flipped entry
    // count then requests reallocation (0x100), marks the URB fence and is copied.
    Ctx().SetIndirectStateDirtyFlags(Bit(INDIRECT_STATE_DIRTY_VERTEX_SHADER));
    SP().SyncIndirectState();
    EXPECT_EQ(hw.URBFence.DW[0] & 0xF00u, 0x100u);
    EXPECT_TRUE(Ctx().IsDirectStateDirty(DIRECT_STATE_DIRTY_URB_FENCE));
    EXPECT_EQ(std::memcmp(&sent.VertexShaderUnit, &hw.VertexShaderUnit, 28), 0);
}

TEST_F(Derivation, EachUnitHasItsReallocationBitAndItsURBFields)
{
    G4HDL::S3DStateContext& hw = Ctx().Hardware;
    G4HDL::S3DStateContext& sent = LastSent().Hardware;
    // Each row flips one bit of DW4 through pointers into the current and last-sent records. Which
    // bits count depends on the unit: bit 25 requests nothing for the vertex shader but 0x200 for
    // the geometry shader, and bit 10 of the clipper, a statistics bit, requests nothing.
    struct
    {
        unsigned int flag;
        uint32_t* now;
        uint32_t* last;
        uint32_t change;
        uint32_t request; // 0: no reallocation
    } kRows[] = {
        {INDIRECT_STATE_DIRTY_VERTEX_SHADER, hw.VertexShaderUnit.DW, sent.VertexShaderUnit.DW,
         1u << 19, 0x100},
        {INDIRECT_STATE_DIRTY_VERTEX_SHADER, hw.VertexShaderUnit.DW, sent.VertexShaderUnit.DW,
         1u << 25, 0},
        {INDIRECT_STATE_DIRTY_GEOMETRY_SHADER, hw.GeometryShaderUnit.DW, sent.GeometryShaderUnit.DW,
         1u << 25, 0x200},
        {INDIRECT_STATE_DIRTY_CLIPPER, hw.ClipperUnit.DW, sent.ClipperUnit.DW, 1u << 17, 0x400},
        {INDIRECT_STATE_DIRTY_CLIPPER, hw.ClipperUnit.DW, sent.ClipperUnit.DW, 1u << 10, 0},
        {INDIRECT_STATE_DIRTY_STRIPS_FANS, hw.StripsFansUnit.DW, sent.StripsFansUnit.DW, 1u << 24,
         0x800},
        {INDIRECT_STATE_DIRTY_STRIPS_FANS, hw.StripsFansUnit.DW, sent.StripsFansUnit.DW, 1u << 18,
         0x800},
    };
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(testing::Message() << row.flag << " 0x" << std::hex << row.change);
        // A request left by the row before would otherwise be taken for this one.
        hw.URBFence.DW[0] &= ~0xF00u;
        row.last[4] = row.now[4];
        row.now[4] ^= row.change;
        Ctx().SetIndirectStateDirtyFlags(Bit(row.flag));
        SP().SyncIndirectState();
        EXPECT_EQ(hw.URBFence.DW[0] & 0xF00u, row.request);
        // The descriptor is copied whether or not the change requested a reallocation.
        EXPECT_EQ(row.last[4], row.now[4]);
    }
}
} // namespace

namespace
{
// The topology and the effective class always reach the last-sent image, the render-target
// write enables only when they changed; then the API and Gen4 dirty words are clear.
TEST_F(Derivation, TheNonorthogonalStateReachesTheLastSentImage)
{
    Topology(15);
    Ctx().Gen4.PointSizeSource = 1;
    Ctx().Gen4.RenderTargetComponentWriteEnables[6][2] = 0;
    LastSent().Gen4.RenderTargetComponentWriteEnables[6][2] = 1;
    Ctx().Public.SetApiDirtyFlags(Bit(21));
    // Bit 42 is the colour blend enable in the step table, not the write enables, so the changed
    // entry [6][2] must keep its old value 1 in the last-sent image.
    Ctx().Gen4.Gen4DirtyFlags = Bit(42);
    SP().SyncNonorthogonalState();
    EXPECT_EQ(unsigned(LastSent().Public.primitiveTopology), 15u);
    const uint32_t pointSize = LastSent().Gen4.PointSizeSource;
    EXPECT_EQ(pointSize, 1u);
    EXPECT_EQ(LastSent().Gen4.RenderTargetComponentWriteEnables[6][2], 1u) << "not marked";
    EXPECT_EQ(Ctx().Public.GetApiDirtyFlags(), 0u);
    EXPECT_EQ(PackedValue(Ctx().Gen4.Gen4DirtyFlags), 0u);
    // The first sync cleared the word, so the flag of the write enables is set afresh; now the 0
    // gets through.
    Ctx().Gen4.Gen4DirtyFlags = Bit(GEN4_DIRTY_RENDER_TARGET_WRITE_ENABLES);
    SP().SyncNonorthogonalState();
    EXPECT_EQ(LastSent().Gen4.RenderTargetComponentWriteEnables[6][2], 0u);
}
} // namespace
