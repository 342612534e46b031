// Tests of the pixel prolog at the LIR-listing level: the payload steps per dispatch form, the
// two input sweeps, interpolation by mode, usage and barycentric mode, the fog coordinate, the
// starting values, the call stack and the user clip planes, with the bounds of the setup data.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "support/lir/PixelStageScene.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using lirtest::EPixelShape;
using lirtest::SPixelStageScene;
namespace ir = gfxtest::ir;
namespace csreg = lirtest::csreg;
namespace psreg = lirtest::psreg;

namespace
{
typedef std::vector<std::string> Names;

// How often `name` appears.
unsigned int Count(const Names& names, const std::string& name)
{
    unsigned int n = 0;
    for (const std::string& s : names)
    {
        n += s == name ? 1 : 0;
    }
    return n;
}

// The first instruction named `name` from `from` on, or null.
const CGen4LIRInstruction* Find(const SPixelStageScene& scene, const std::string& name,
                                unsigned int from = 0)
{
    // Names and list are indexed in parallel: the name at position i belongs to instruction i, so
    // the position of the first match is used directly on the list. An absent name gives null,
    // which callers must test before they dereference the result.
    const Names names = scene.Names();
    for (unsigned int i = from; i < names.size(); ++i)
    {
        if (names[i] == name)
        {
            return scene.g.list[i];
        }
    }
    return nullptr;
}
} // namespace

// Without a shader body or inputs, the listing opens with the payload work alone. The steps run
// kind by kind, pass 0 before pass 1 in each, so the pass of an instruction follows from its
// position.
TEST(CGen4PixelShaderDecomposerProlog,
     TwoPassesCopyTheHeadersForPassOneAndTakeTheOriginFromPassZero)
{
    ir::SBuiltPixelShader s({}, ir::SPixelDecls().Output(0));
    SPixelStageScene scene(7, EPixelShape::SIMD32, s.shader);
    ASSERT_TRUE(scene.Create());
    ASSERT_EQ(scene.d->AddProlog(scene.g.list.get()), 1u);
    const Names names = scene.Names();
    // More instructions follow these sixteen, such as the starting values of output 0, so this is
    // a lower bound. It has to stop the test on failure, since both the iterator range and the
    // indexing up to l[15] below rely on it.
    ASSERT_GE(names.size(), 16u);
    // Positions by pass: 0 is the header merge, 1-2 and 3-4 the positions of passes 0 and 1, 5-7
    // and 8-10 their deltas, 11 and 12 the interpolation of 1/W, 13 and 14 the reciprocals, and 15
    // the second header merge. The checks below use these numbers, so a step added in front shifts
    // them all.
    EXPECT_EQ(Names(names.begin(), names.begin() + 16),
              (Names{"SIMD32PAYLOADR1", "UWX", "UWY", "UWX", "UWY", "FDELTAX", "FDELTAY",
                     "FDELTAXY", "FDELTAX", "FDELTAY", "FDELTAXY", "FBARYCENTRICINTERPOLATE1",
                     "FBARYCENTRICINTERPOLATE1", "FRCP", "FRCP", "SIMD32PAYLOADR0"}));
    const auto& l = scene.g.list;
    // Pass 1's pixel data gets pass 0's header dwords; pass 1's header is R0 with its own dword.
    EXPECT_EQ(l[0]->GetRegDestination(0, 0), csreg::PayloadR1(1));
    // Source and destination are the same register, so the merge happens in place. It has to
    // precede the position steps, which read PayloadR1(1).
    EXPECT_EQ(l[0]->GetRegSource(0, 0), csreg::PayloadR1(1));
    EXPECT_EQ(l[0]->GetRegSource(1, 0), csreg::PayloadR1(0));
    EXPECT_EQ(l[15]->GetRegDestination(0, 0), csreg::PayloadR0(1));
    EXPECT_EQ(l[15]->GetRegSource(0, 0), csreg::PayloadR1(1));
    EXPECT_EQ(l[15]->GetRegSource(1, 0), csreg::PayloadR0(0));
    // Pass 1's positions come from its own pixel data, its deltas from pass 0's origin.
    EXPECT_EQ(l[3]->GetRegSource(0, 0), csreg::PayloadR1(1));
    EXPECT_EQ(l[3]->GetRegDestination(0, 0), csreg::S(0, 0, 1, 0));
    // These are FDELTAX and FDELTAY of both passes. Source 1 is the origin, and it has to be pass
    // 0's register even at positions 8 and 9, which belong to pass 1.
    for (unsigned int i : {5u, 6u, 8u, 9u})
    {
        EXPECT_EQ(l[i]->GetRegSource(1, 0), csreg::PayloadR1(0)) << i;
    }
    // FDELTAXY takes two positions before the origin, so the origin is source 2 here and not
    // source 1. The second index of the getters selects a register within an operand, which is how
    // register 3 of the destination is reached.
    EXPECT_EQ(l[10]->GetRegSource(2, 0), csreg::PayloadR1(0));
    EXPECT_EQ(l[10]->GetRegDestination(0, 3), psreg::PixelDeltaXY(1, 3));
    // 1/W from the second half of the position plane; W its reciprocal.
    EXPECT_EQ(l[12]->GetRegSource(0, 0), psreg::kPositionInterpolant);
    EXPECT_EQ(l[12]->GetRegSource(1, 2), psreg::PixelDeltaXY(1, 2));
    EXPECT_EQ(l[14]->GetRegDestination(0, 1), psreg::PixelW(1, 1));
    EXPECT_EQ(l[14]->GetRegSource(0, 1), psreg::PixelInvW(1, 1));
}

// With one pass there are no headers to merge, so the join, when needed, is the first instruction
// and otherwise the positions are. The first scene keeps the fixture's own depth registers, and
// the second moves them.
TEST(CGen4PixelShaderDecomposerProlog, ADepthPairIsJoinedOnlyWhenItStartsAtAnOddRegister)
{
    ir::SBuiltPixelShader s({}, ir::SPixelDecls().Output(0));
    {
        SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
        ASSERT_TRUE(scene.Create());
        ASSERT_EQ(scene.d->AddProlog(scene.g.list.get()), 1u);
        const Names names = scene.Names();
        EXPECT_EQ(Count(names, "JOINREG"), 0u);
        EXPECT_EQ(Count(names, "SIMD32PAYLOADR0") + Count(names, "SIMD32PAYLOADR1"), 0u);
        EXPECT_EQ(names[0], "UWX");
    }
    SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
    // The interpolated depth now occupies registers 3 and 4. The join reads and writes these same
    // two numbers, so later steps find the depth where the table says it is.
    scene.table->SetInterpolatedDepth(0, 0, 3);
    scene.table->SetInterpolatedDepth(0, 1, 4);
    // The destination depth starts at the even register 6 and needs no join. That shows in
    // names[1] being UWX: a second JOINREG would stand there instead.
    scene.table->SetDestinationDepth(0, 0, 6);
    scene.table->SetDestinationDepth(0, 1, 7);
    ASSERT_TRUE(scene.Create());
    ASSERT_EQ(scene.d->AddProlog(scene.g.list.get()), 1u);
    const Names names = scene.Names();
    EXPECT_EQ(names[0], "JOINREG");
    EXPECT_EQ(names[1], "UWX");
    const CGen4LIRInstruction* join = scene.g.list[0];
    EXPECT_EQ(join->GetRegDestination(0, 0), 3u);
    EXPECT_EQ(join->GetRegDestination(0, 1), 4u);
    EXPECT_EQ(join->GetRegSource(0, 0), 3u);
    EXPECT_EQ(join->GetRegSource(1, 0), 4u);
}

// The colour has the lower register number, so a single sweep in register order would store 1
// before 3. Constant interpolation keeps the attribute steps independent of the barycentric mode.
TEST(CGen4PixelShaderDecomposerProlog, TextureCoordinatesComeFirstThenTheOtherInputs)
{
    ir::SBuiltPixelShader s(
        {}, ir::SPixelDecls()
                .Input(1, SHADER_USAGE_COLOR, SHADER_INTERPOLATION_MODE_CONSTANT)
                .Input(3, SHADER_USAGE_TEXTURE_COORDINATE, SHADER_INTERPOLATION_MODE_CONSTANT)
                .Output(0));
    SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
    ASSERT_TRUE(scene.Create());
    ASSERT_EQ(scene.d->AddProlog(scene.g.list.get()), 1u);
    std::vector<unsigned int> stored;
    for (unsigned int i = 0; i < scene.g.list.size(); ++i)
    {
        // An instruction without destinations is mapped to 0, which lies below the input range and
        // is filtered out by the next test.
        const unsigned int r = scene.g.list[i]->GetNumRegDestinations() != 0
                                   ? scene.g.list[i]->GetRegDestination(0, 0)
                                   : 0;
        // An input register spans 16 register numbers, four per channel, so the remainder test
        // keeps the store of channel x and each input is recorded once. For example, Input(3, 0,
        // 0, 0) is 20048: 48 past the base 20000, remainder 0, and 48 / 16 gives register 3.
        // Channel y at 20052 leaves remainder 4 and is skipped.
        if (r >= csreg::Input(0, 0, 0, 0) && r < csreg::Output(0, 0, 0, 0) &&
            (r - csreg::Input(0, 0, 0, 0)) % 16 == 0)
        {
            stored.push_back((r - csreg::Input(0, 0, 0, 0)) / 16);
        }
    }
    EXPECT_EQ(stored, (std::vector<unsigned int>{3, 1}));
}

// One channel through InterpolateComponent and PerspectiveCorrectComponent.
TEST(CGen4PixelShaderDecomposerProlog, InterpolationFollowsModeUsageAndBarycentricMode)
{
    struct SCase
    {
        const char* name;
        SHADER_USAGE usage;
        unsigned int mode;
        SHADER_CHANNEL channel;
        // The value acts as two bits: 1 provides linear barycentrics, 2 perspective ones and 3
        // both. With 0 the interpolation falls back to the pixel deltas.
        unsigned int barycentric;
        RETVAL result;
        const char* interpolation; // "" for none
        // Compared only for REPLICATECOMPONENT, as the component read from the setup register: 3
        // for x and 7 for y, which is the half times 4 plus 3. In the other rows the half shows in
        // the instruction name, where x and z end in 0 and y and w end in 1.
        unsigned int setupHalfOrComponent;
        unsigned int pairOrDelta; // the first register of source 1 (barycentric) or 0
        // Whether PerspectiveCorrectComponent must add the FMUL by W. Perspective barycentrics
        // already include the correction, so a perspective mode needs the product only when it
        // went through the deltas.
        bool multiplied;
    };
    // These values also select the branch of the checks below, where 0 stands for the delta form.
    // They must therefore be nonzero register numbers.
    const unsigned int persp = psreg::InterleavedPerspectiveB0B1(0, 0);
    const unsigned int linear = psreg::InterleavedNonPerspectiveB0B1(0, 0);
    // Mode 1 defers to a default from the key, chosen by usage and, for the secondary colour, by
    // channel: z takes the colour default and w the fog default. Mode 2 is constant, 3 and 4 are
    // perspective, 5 and 6 linear. Linear barycentrics do not serve a perspective mode, so that
    // row expects deltas and a product. The last three rows resolve to no usable mode, including a
    // default that is itself 1, and must fail with nothing added.
    const SCase cases[] = {
        {"default texcoord (4) perspective", SHADER_USAGE_TEXTURE_COORDINATE, 1, SHADER_CHANNEL_X,
         0, 1, "FLINEARINTERPOLATE0", 0, 0, true},
        {"constant colour x", SHADER_USAGE_COLOR, 2, SHADER_CHANNEL_X, 0, 1, "REPLICATECOMPONENT",
         3, 0, false},
        {"constant colour y", SHADER_USAGE_COLOR, 2, SHADER_CHANNEL_Y, 0, 1, "REPLICATECOMPONENT",
         7, 0, false},
        {"secondary colour w: fog default 3, never multiplied", SHADER_USAGE_SECONDARY_COLOR, 1,
         SHADER_CHANNEL_W, 0, 1, "FLINEARINTERPOLATE1", 0, 0, false},
        {"secondary colour z: colour default 5", SHADER_USAGE_SECONDARY_COLOR, 1, SHADER_CHANNEL_Z,
         0, 1, "FLINEARINTERPOLATE0", 0, 0, false},
        {"perspective, perspective barycentrics", SHADER_USAGE_COLOR, 3, SHADER_CHANNEL_Y, 2, 1,
         "FBARYCENTRICINTERPOLATE1", 0, persp, false},
        {"perspective, no barycentrics", SHADER_USAGE_COLOR, 4, SHADER_CHANNEL_Y, 0, 1,
         "FLINEARINTERPOLATE1", 0, 0, true},
        {"perspective, linear barycentrics only", SHADER_USAGE_COLOR, 3, SHADER_CHANNEL_X, 1, 1,
         "FLINEARINTERPOLATE0", 0, 0, true},
        {"perspective, both barycentrics", SHADER_USAGE_COLOR, 4, SHADER_CHANNEL_Z, 3, 1,
         "FBARYCENTRICINTERPOLATE0", 0, persp, false},
        {"linear, linear barycentrics", SHADER_USAGE_COLOR, 5, SHADER_CHANNEL_Z, 1, 1,
         "FBARYCENTRICINTERPOLATE0", 0, linear, false},
        {"linear, no barycentrics", SHADER_USAGE_COLOR, 6, SHADER_CHANNEL_W, 0, 1,
         "FLINEARINTERPOLATE1", 0, 0, false},
        {"mode 0", SHADER_USAGE_COLOR, 0, SHADER_CHANNEL_X, 0, 2, "", 0, 0, false},
        {"mode 7", SHADER_USAGE_COLOR, 7, SHADER_CHANNEL_X, 0, 2, "", 0, 0, false},
        {"default fog of 1", SHADER_USAGE_FOG, 1, SHADER_CHANNEL_X, 0, 2, "", 0, 0, false},
    };
    ir::SBuiltPixelShader s({}, ir::SPixelDecls().Output(0));
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
        scene.key.NonOrthogonalState.SetDefaultTextureCoordinateInterpolationMode(
            SHADER_INTERPOLATION_MODE(4));
        scene.key.NonOrthogonalState.SetDefaultColorInterpolationMode(SHADER_INTERPOLATION_MODE(5));
        // The fog row needs a default that cannot be resolved, while the row for w of the
        // secondary colour needs the perspective value 3 to show that its product is left out even
        // then.
        scene.key.NonOrthogonalState.SetDefaultFogInterpolationMode(
            SHADER_INTERPOLATION_MODE(c.usage == SHADER_USAGE_FOG ? 1 : 3));
        scene.key.PreUnitOutput.SetBarycentricInterpolationMode(
            BARYCENTRIC_INTERPOLATION_MODE(c.barycentric));
        ASSERT_TRUE(scene.Create());
        RETVAL r = scene.d->InterpolateComponent(scene.g.list.get(), 5, c.channel, c.usage,
                                                 SHADER_INTERPOLATION_MODE(c.mode));
        // The correction runs on the value just interpolated, so it is skipped after a failure and
        // the failing result is the one compared.
        if (r == 1)
        {
            r = scene.d->PerspectiveCorrectComponent(scene.g.list.get(), c.channel, c.usage,
                                                     SHADER_INTERPOLATION_MODE(c.mode));
        }
        EXPECT_EQ(r, c.result);
        const Names names = scene.Names();
        if (c.result != 1)
        {
            EXPECT_TRUE(names.empty());
            continue;
        }
        // The exact count also proves that PerspectiveCorrectComponent succeeds without adding
        // anything in the rows that need no product. It has to stop the test on failure because
        // names[1] is read below.
        ASSERT_EQ(names.size(), c.multiplied ? 2u : 1u);
        EXPECT_EQ(names[0], c.interpolation);
        const CGen4LIRInstruction* in = scene.g.list[0];
        // Register 1 of the destination is checked, so the operand has to cover both halves of the
        // SIMD16 value and not just its first register.
        EXPECT_EQ(in->GetRegDestination(0, 1), csreg::D(0, c.channel, 0, 1));
        if (std::string(c.interpolation) == "REPLICATECOMPONENT")
        {
            EXPECT_EQ(in->GetRegSource(0, 0), psreg::InputInterpolant(5, c.channel));
            EXPECT_EQ(in->GetSourceComponent(0), c.setupHalfOrComponent);
        }
        else if (c.pairOrDelta != 0)
        {
            // The barycentric form has the setup register first and the coordinates second. The
            // coordinates are an interleaved pair, so source 1 spans 4 registers where a single
            // SIMD16 value spans 2.
            EXPECT_EQ(in->GetRegSource(0, 0), psreg::InputInterpolant(5, c.channel));
            EXPECT_EQ(in->GetRegSource(1, 0), c.pairOrDelta);
            EXPECT_EQ(in->GetSourceRegSize(1), 4u);
        }
        else
        {
            // The delta form orders its operands the other way: the x and y deltas come first and
            // the setup register is source 2.
            EXPECT_EQ(in->GetRegSource(0, 0), psreg::PixelDeltaX(0, 0));
            EXPECT_EQ(in->GetRegSource(1, 1), psreg::PixelDeltaY(0, 1));
            EXPECT_EQ(in->GetRegSource(2, 0), psreg::InputInterpolant(5, c.channel));
        }
        if (c.multiplied)
        {
            EXPECT_EQ(names[1], "FMUL");
            EXPECT_EQ(scene.g.list[1]->GetRegSource(1, 0), psreg::PixelW(0, 0));
        }
    }
}

// The setup data has fixed bounds: input registers 0 to 31 and clip-distance registers 0 and 1. A
// request past either bound must answer 2.
TEST(CGen4PixelShaderDecomposerProlog, RegistersWithoutSetupDataAnswer2)
{
    ir::SBuiltPixelShader s({}, ir::SPixelDecls().Output(0));
    SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader, 40);
    ASSERT_TRUE(scene.Create());
    // Input register 32 has no setup registers: nothing read from register 0.
    EXPECT_EQ(scene.d->InterpolateComponent(scene.g.list.get(), 32, SHADER_CHANNEL_X,
                                            SHADER_USAGE_COLOR, SHADER_INTERPOLATION_MODE_CONSTANT),
              2u);
    // Register 31 is the last one with setup data, so together with the call above it pins the
    // limit from both sides.
    EXPECT_EQ(scene.d->InterpolateComponent(scene.g.list.get(), 31, SHADER_CHANNEL_X,
                                            SHADER_USAGE_COLOR, SHADER_INTERPOLATION_MODE_CONSTANT),
              1u);
    // The one instruction belongs to register 31, which shows that the refused register 32 added
    // nothing.
    EXPECT_EQ(scene.g.list.size(), 1u);
    // A clip-distance mask for register 2 neither.
    scene.key.PreUnitOutput.SetClipDistanceMask(0, SHADER_MASK(1));
    // Register 1 needs a mask as well: the sweep ends at the first empty mask, and with a gap here
    // it would return 1 without reaching register 2. The masks are set after Create, so the
    // expected 2 also depends on the decomposer seeing later changes to the key.
    scene.key.PreUnitOutput.SetClipDistanceMask(1, SHADER_MASK(1));
    scene.key.PreUnitOutput.SetClipDistanceMask(2, SHADER_MASK(1));
    EXPECT_EQ(scene.d->UserClipPlanes(scene.g.list.get()), 2u);
    // The interpolation step checks the bound itself, so a direct call is refused too, without the
    // sweep in front of it.
    EXPECT_EQ(scene.d->InterpolateClipDistance(scene.g.list.get(), 2, SHADER_CHANNEL_X), 2u);
}

// The sweep goes through the registers in order and through the channels of each mask from x
// upwards, and every selected channel is finished for both passes before the next one starts. An
// empty mask ends it, even if a later register has one.
TEST(CGen4PixelShaderDecomposerProlog, ClipPlanesDiscardByMaskPrefixInChannelOrder)
{
    ir::SBuiltPixelShader s({}, ir::SPixelDecls().Output(0));
    for (unsigned int barycentric : {0u, 1u, 2u, 3u})
    {
        SCOPED_TRACE(barycentric);
        SPixelStageScene scene(7, EPixelShape::SIMD32, s.shader);
        // Mask 3 selects x and y and mask 1 selects x, so registers 0 and 1 give three channels in
        // total. Register 2 stays empty, so the four channels of register 3 must not appear.
        scene.key.PreUnitOutput.SetClipDistanceMask(0, SHADER_MASK(3));
        scene.key.PreUnitOutput.SetClipDistanceMask(1, SHADER_MASK(1));
        scene.key.PreUnitOutput.SetClipDistanceMask(3, SHADER_MASK(0xF)); // after an empty mask
        scene.key.PreUnitOutput.SetBarycentricInterpolationMode(
            BARYCENTRIC_INTERPOLATION_MODE(barycentric));
        ASSERT_TRUE(scene.Create());
        ASSERT_EQ(scene.d->UserClipPlanes(scene.g.list.get()), 1u);
        const Names names = scene.Names();
        // Clip distances are perspective: from the perspective barycentric coordinates, or
        // from the deltas times W.
        const bool deltas = (barycentric & 2) == 0;
        // One channel takes two instructions of each kind, one per pass: six with deltas, where
        // the product by W is needed, and four with perspective barycentrics. Modes 0 and 1 take
        // the first form, modes 2 and 3 the second.
        const Names perChannel =
            deltas ? Names{"FLINEARINTERPOLATE0", "FLINEARINTERPOLATE0", "FMUL", "FMUL",
                           "DISCARD_FCMP_I",      "DISCARD_FCMP_I"}
                   : Names{"FBARYCENTRICINTERPOLATE0", "FBARYCENTRICINTERPOLATE0", "DISCARD_FCMP_I",
                           "DISCARD_FCMP_I"};
        // Channel y differs only in reading the second half of its setup register. The length
        // equals that of the x list, which the fixed step below depends on.
        const Names perChannelY =
            deltas ? Names{"FLINEARINTERPOLATE1", "FLINEARINTERPOLATE1", "FMUL", "FMUL",
                           "DISCARD_FCMP_I",      "DISCARD_FCMP_I"}
                   : Names{"FBARYCENTRICINTERPOLATE1", "FBARYCENTRICINTERPOLATE1", "DISCARD_FCMP_I",
                           "DISCARD_FCMP_I"};
        Names expected = perChannel;
        expected.insert(expected.end(), perChannelY.begin(), perChannelY.end());
        expected.insert(expected.end(), perChannel.begin(), perChannel.end());
        // This has to stop the test on a mismatch: the indexing and the cast below trust the
        // positions and kinds that it establishes.
        ASSERT_EQ(names, expected);
        // Register 0 x, register 0 y, register 1 x; each discard compares D(0, c) below 0.0.
        const unsigned int step = static_cast<unsigned int>(perChannel.size());
        const unsigned int setups[] = {psreg::ClipDistanceInterpolant(0, 0),
                                       psreg::ClipDistanceInterpolant(0, 1),
                                       psreg::ClipDistanceInterpolant(1, 0)};
        const SHADER_CHANNEL channels[] = {SHADER_CHANNEL_X, SHADER_CHANNEL_Y, SHADER_CHANNEL_X};
        for (unsigned int k = 0; k < 3; ++k)
        {
            // A group starts at k * step with pass 0's interpolation and ends with pass 1's
            // discard. With deltas the step is 6, so for k = 1 these are instructions 6 and 11;
            // with barycentrics the step is 4 and they are 4 and 7. The setup register is source 2
            // in the delta form and source 0 in the barycentric one.
            const CGen4LIRInstruction* interp = scene.g.list[k * step];
            EXPECT_EQ(interp->GetRegSource(deltas ? 2 : 0, 0), setups[k]);
            // The cast is unchecked and holds because the name comparison above found
            // DISCARD_FCMP_I at this position.
            const auto* discard =
                static_cast<const CGen4CSComparisonInstruction*>(scene.g.list[k * step + step - 1]);
            EXPECT_EQ(discard->GetFlagDestination(0), csreg::F(0, 1));
            // The last discard of a group belongs to pass 1, so its flag, value and header
            // operands must all be those of pass 1. Using pass 0's here would discard the wrong
            // half of the pixels.
            EXPECT_EQ(discard->GetRegSource(0, 0), csreg::D(0, channels[k], 1, 0));
            EXPECT_EQ(discard->GetRegSource(1, 0), csreg::PayloadR0(1));
            EXPECT_EQ(discard->GetImmSourceValue(0), 0u);
            EXPECT_EQ(discard->GetComparison(), SHADER_COMPARISON_LT);
        }
    }
    // Register 0 has no mask, so the sweep ends before it reaches register 1. That counts as
    // success with nothing to do, not as an error.
    SPixelStageScene none(7, EPixelShape::SIMD16, s.shader);
    none.key.PreUnitOutput.SetClipDistanceMask(1, SHADER_MASK(1));
    ASSERT_TRUE(none.Create());
    EXPECT_EQ(none.d->UserClipPlanes(none.g.list.get()), 1u);
    EXPECT_TRUE(none.Names().empty());
}

// The fog step is recognised by its result, a write to the fog register, since the instruction
// names alone do not tell it from other copies.
TEST(CGen4PixelShaderDecomposerProlog, TheFogCoordinateByKey)
{
    ir::SBuiltPixelShader s(
        {},
        ir::SPixelDecls().Input(2, SHADER_USAGE_FOG, SHADER_INTERPOLATION_MODE_CONSTANT).Output(0));
    struct SCase
    {
        const char* name;
        bool enable;
        unsigned int function;
        unsigned int source;
        // Whether one copy into the fog register is expected. Function 0 gets it with source 0,
        // while the other functions here get it with source 2 and not with source 0, so neither
        // setting decides alone.
        bool fogStep;
    } const cases[] = {
        {"fog off: the fog input is an ordinary input", false, 0, 0, false},
        {"vertex fog (function 0)", true, 0, 0, true},
        {"pixel fog from the coordinate", true, 1, 2, true},
        {"pixel fog from depth", true, 3, 0, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
        scene.key.NonOrthogonalState.SetFogEnable(c.enable);
        scene.key.NonOrthogonalState.SetFogFunction(RENDERSTATE_FOG_FUNCTION(c.function));
        scene.key.NonOrthogonalState.SetFogSource(RENDERSTATE_FOG_SOURCE(c.source));
        // The index names the declared fog input and the channel is z rather than x, so a step
        // that ignored the key's channel would fail the source check below.
        scene.key.PreUnitOutput.SetFogSourceIndex(2);
        scene.key.PreUnitOutput.SetFogSourceChannel(SHADER_CHANNEL_Z);
        ASSERT_TRUE(scene.Create());
        ASSERT_EQ(scene.d->AddProlog(scene.g.list.get()), 1u);
        unsigned int fogCopies = 0;
        for (unsigned int i = 0; i < scene.g.list.size(); ++i)
        {
            const CGen4LIRInstruction* in = scene.g.list[i];
            // The number of destinations is tested first because an instruction may have none to
            // read.
            if (in->GetNumRegDestinations() != 0 && in->GetRegDestination(0, 0) == psreg::Fog(0, 0))
            {
                ++fogCopies;
                // The copy takes its value from the slot of the channel chosen in the key.
                // Register 1 of the operand is compared, so the copy has to cover the second half
                // of the SIMD16 value as well.
                EXPECT_EQ(in->GetRegSource(0, 1), csreg::D(0, SHADER_CHANNEL_Z, 0, 1));
            }
        }
        // Exactly one copy is required with one pass, so a repeated fog step fails just as a
        // missing one does.
        EXPECT_EQ(fogCopies, c.fogStep ? 1u : 0u);
    }
}

// The shader reads temporary 1 and writes temporary 2, declares outputs 0 and 2 with a gap between
// them, and has no inputs. Each kind of starting value can therefore be counted without attribute
// code in between.
TEST(CGen4PixelShaderDecomposerProlog, StartingValuesTheCallStackAndTheEnd)
{
    ir::SBuiltPixelShader s({ir::Mov(ir::DR(2), ir::R(1))}, ir::SPixelDecls().Output(0).Output(2));
    SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
    // The location 90 is an arbitrary marker that the SETIPSTACK checks below look for.
    scene.table->SetIPStackSize(1);
    scene.table->SetIPStackLocation(90);
    scene.key.PreUnitOutput.SetClipDistanceMask(0, SHADER_MASK(1));
    ASSERT_TRUE(scene.Create());
    ASSERT_EQ(scene.d->AddProlog(scene.g.list.get()), 1u);
    const Names names = scene.Names();
    // Outputs 0 and 2 copy D(0) after it is set to (0, 0, 0, 1).
    unsigned int moves = 0;
    for (unsigned int i = 0; i < names.size(); ++i)
    {
        if (names[i] == "MOV_I")
        {
            // Channels lie four register numbers apart, so the distance from channel 0 divided by
            // 4 gives the channel: D(0, 3, 0, 0) is 1212, and (1212 - 1200) / 4 = 3.
            const unsigned int c =
                (scene.g.list[i]->GetRegDestination(0, 0) - csreg::D(0, 0, 0, 0)) / 4;
            // The immediate is compared as raw bits: 0x3F800000 is 1.0f, expected for w, and the
            // other three channels get 0.
            EXPECT_EQ(scene.g.list[i]->GetImmSourceValue(0), c == 3 ? 0x3F800000u : 0u);
            ++moves;
        }
    }
    // Four moves for two outputs: the constant is built once and then copied, not rebuilt for each
    // output.
    EXPECT_EQ(moves, 4u);
    // No input is declared, so no attribute store comes earlier and the first copy has to be x of
    // output 0.
    const CGen4LIRInstruction* first = Find(scene, "COPYREG");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetRegDestination(0, 0), csreg::Output(0, 0, 0, 0));
    // Two declared outputs times four channels in one pass. Output 1 is not declared, and copies
    // for it would raise the count to 12.
    EXPECT_EQ(Count(names, "COPYREG"), 8u);
    // Temporaries 1 and 2 get their inits, one per channel.
    EXPECT_EQ(Count(names, "INIT"), 8u);
    // The call stack, then the clip plane last.
    const CGen4LIRInstruction* stack = Find(scene, "SETIPSTACK");
    ASSERT_NE(stack, nullptr);
    // The instruction carries the location twice, as the register it names and as an immediate,
    // and the two must agree.
    EXPECT_EQ(stack->GetRegSource(0, 0), 90u);
    EXPECT_EQ(stack->GetImmSourceValue(0), 90u);
    EXPECT_EQ(names.back(), "DISCARD_FCMP_I");
    // One clip channel in one pass adds three instructions after the stack: the delta
    // interpolation, the product by W and the discard. That puts SETIPSTACK fourth from the end;
    // with perspective barycentrics there would be no product and it would be third.
    EXPECT_EQ(names[names.size() - 4], "SETIPSTACK");
}

// The declared mode is the default one throughout, so the usage and the key's position index alone
// decide which instructions produce the value.
TEST(CGen4PixelShaderDecomposerProlog, ChannelsAreRoutedByUsage)
{
    struct SCase
    {
        const char* name;
        SHADER_USAGE usage;
        // 32 matches no input register from 0 to 31, so it keeps the position index out of play.
        // The value 3 names the declared register and turns an input without usage into the
        // position.
        unsigned int positionIndex;
        Names first; // the instructions of channel x, one pass
    } const cases[] = {
        {"position", SHADER_USAGE_POSITION, 32, {"FX"}},
        {"no usage on the key's position register", SHADER_USAGE_NONE, 3, {"FX"}},
        {"no usage elsewhere: constant by default", SHADER_USAGE_NONE, 32, {"REPLICATECOMPONENT"}},
        {"secondary colour: the colour default",
         SHADER_USAGE_SECONDARY_COLOR,
         32,
         {"FLINEARINTERPOLATE0"}},
        {"front face", SHADER_USAGE_20, 32, {"FRONTFACING", "MOV_I", "FSEL_I", "COPYREG"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only channel x is declared, so one run of instructions and one store are expected
        // instead of four.
        ir::SBuiltPixelShader s(
            {}, ir::SPixelDecls()
                    .Input(3, c.usage, SHADER_INTERPOLATION_MODE_DEFAULT, SHADER_MASK_X)
                    .Output(0));
        SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
        // 5 is a linear mode. A perspective default would add an FMUL to the secondary colour's
        // row.
        scene.key.NonOrthogonalState.SetDefaultColorInterpolationMode(SHADER_INTERPOLATION_MODE(5));
        scene.key.PreUnitOutput.SetPositionIndex(c.positionIndex);
        ASSERT_TRUE(scene.Create());
        ASSERT_EQ(scene.d->ComputeInterpolatedAttribute(3, s.shader->GetInputRegisterDeclarations(),
                                                        scene.g.list.get()),
                  1u);
        // The front-face row ends up with two copies in a row, one that belongs to producing the
        // value and the store appended here.
        Names expected = c.first;
        expected.push_back("COPYREG"); // the store into input register 3
        EXPECT_EQ(scene.Names(), expected);
        // Checking the last destination ties the final copy to the input register, which the names
        // alone cannot do where another COPYREG precedes it.
        EXPECT_EQ(scene.g.list[scene.g.list.size() - 1]->GetRegDestination(0, 0),
                  csreg::Input(3, 0, 0, 0));
    }
    // An undeclared register: nothing, and success.
    ir::SBuiltPixelShader s({}, ir::SPixelDecls().Output(0));
    SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
    ASSERT_TRUE(scene.Create());
    EXPECT_EQ(scene.d->ComputeInterpolatedAttribute(5, s.shader->GetInputRegisterDeclarations(),
                                                    scene.g.list.get()),
              1u);
    EXPECT_TRUE(scene.Names().empty());
}
