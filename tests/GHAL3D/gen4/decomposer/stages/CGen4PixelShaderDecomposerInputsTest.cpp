// Tests of the special pixel inputs and the register loads at the LIR-listing level, and of the
// fixed-function steps of the epilog (fog, alpha test, line anti-aliasing) with their key
// conditions and family forms.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSALUInstruction.h"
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
} // namespace

// PositionInput handles one channel per call and appends to the list, so the indices below
// continue from one call to the next. A SIMD32 shader gets each step twice, once per pass.
TEST(CGen4PixelShaderDecomposerInputs, ThePositionByChannel)
{
    ir::SBuiltPixelShader s({}, ir::SPixelDecls().Output(0));
    SPixelStageScene scene(7, EPixelShape::SIMD32, s.shader);
    scene.key.NonOrthogonalState.SetYInvertedEnable(true);
    ASSERT_TRUE(scene.Create());
    auto* list = scene.g.list.get();
    // Inverted y takes three steps, each done for both passes before the next starts: the pixel's
    // y, a render-target constant replicated over the pixels, and an add that combines them.
    ASSERT_EQ(scene.d->PositionInput(list, 0, SHADER_CHANNEL_Y), 1u);
    EXPECT_EQ(scene.Names(),
              (Names{"FY", "FY", "REPLICATECOMPONENT", "REPLICATECOMPONENT", "FADD", "FADD"}));
    // Index 3 is the second pass's replicate. The constant is the same for both passes, so the
    // source has no pass in it.
    EXPECT_EQ(scene.g.list[3]->GetRegSource(0, 0), psreg::kRenderTargetConstants);
    EXPECT_EQ(scene.g.list[3]->GetSourceComponent(0), 0u);
    const auto* add = static_cast<const CGen4CSALUInstruction*>(scene.g.list[5]);
    EXPECT_EQ(add->GetRegSource(0, 1), csreg::S(0, 1, 1, 1));
    EXPECT_EQ(add->GetRegSource(1, 1), csreg::D(0, 1, 1, 1));
    // The negation on source 1 turns the add into a subtraction, source 0 minus source 1: with 100
    // and 30 it gives 70. Exchanging the operands without moving the negation would flip the sign
    // of y.
    EXPECT_TRUE(add->GetSourceNegate(1));
    EXPECT_FALSE(add->GetSourceNegate(0));
    ASSERT_EQ(scene.d->PositionInput(list, 0, SHADER_CHANNEL_Z), 1u);
    ASSERT_EQ(scene.d->PositionInput(list, 0, SHADER_CHANNEL_W), 1u);
    // Names(6) lists the instructions from index 6 on, which skips the six of the y channel. Two
    // copies belong to z and two to w.
    EXPECT_EQ(scene.Names(6), (Names{"COPYREG", "COPYREG", "COPYREG", "COPYREG"}));
    // Index 7 is the second pass's copy of z, and the second argument asks for the second register
    // of that pass.
    EXPECT_EQ(scene.g.list[7]->GetRegSource(0, 1), psreg::InterpolatedDepth(1, 1));
    // w is 1/W, not W.
    EXPECT_EQ(scene.g.list[9]->GetRegSource(0, 1), psreg::PixelInvW(1, 1));
    // A channel past W is refused with 2 and adds nothing, so the size stays at 6 + 2 + 2 = 10.
    EXPECT_EQ(scene.d->PositionInput(list, 0, SHADER_CHANNEL(4)), 2u);
    EXPECT_EQ(scene.g.list.size(), 10u);
    // Without the inversion y is the FY alone.
    SPixelStageScene plain(7, EPixelShape::SIMD16, s.shader);
    // The inversion bit is left off here, so neither the constant nor the add is needed.
    ASSERT_TRUE(plain.Create());
    ASSERT_EQ(plain.d->PositionInput(plain.g.list.get(), 0, SHADER_CHANNEL_Y), 1u);
    EXPECT_EQ(plain.Names(), (Names{"FY"}));
}

// The face is turned into a full-width mask in four steps: a flag is computed, all ones is put in
// a register, the flag selects between that and zero, and the result is copied into the input
// register.
TEST(CGen4PixelShaderDecomposerInputs, TheFaceIsAllOnesOrZeroAndIsStored)
{
    ir::SBuiltPixelShader s({}, ir::SPixelDecls().Input(2, SHADER_USAGE_20).Output(0));
    SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
    ASSERT_TRUE(scene.Create());
    // The requested component is z of input register 2, which is why the final copy goes to
    // Input(2, 2, ...).
    ASSERT_EQ(scene.d->VFaceInput(scene.g.list.get(), 2, SHADER_CHANNEL_Z), 1u);
    EXPECT_EQ(scene.Names(), (Names{"FRONTFACING", "MOV_I", "FSEL_I", "COPYREG"}));
    const auto& l = scene.g.list;
    EXPECT_EQ(l[0]->GetNumFlagDestinations(), 1u);
    EXPECT_EQ(l[0]->GetFlagDestination(0), csreg::F(0, 0));
    // The facing information is taken from the second payload header, and the result goes to a
    // flag register, not to a general one.
    EXPECT_EQ(l[0]->GetRegSource(0, 0), csreg::PayloadR1(0));
    EXPECT_EQ(l[1]->GetImmSourceValue(0), 0xFFFFFFFFu);
    // The select must read the same flag the first instruction wrote, or the face would depend on
    // an unrelated condition.
    EXPECT_EQ(l[2]->GetFlagSource(0), csreg::F(0, 0));
    // Zero travels as the select's immediate, so only the all-ones value needed a register of its
    // own.
    EXPECT_EQ(l[2]->GetImmSourceValue(0), 0u);
    EXPECT_EQ(l[3]->GetRegDestination(0, 1), csreg::Input(2, 2, 0, 1));
}

// The barycentric mode picks the kind of instruction, with modes 0 and 1 giving the linear form
// and 2 and 3 the barycentric one. The channel picks the suffix, 0 for X and Z and 1 for Y and W.
TEST(CGen4PixelShaderDecomposerInputs, ClipDistancesAndTheFamily3InverseW)
{
    ir::SBuiltPixelShader s({}, ir::SPixelDecls().Output(0));
    struct SCase
    {
        unsigned int barycentric;
        SHADER_CHANNEL channel;
        const char* name;
    } const cases[] = {{0, SHADER_CHANNEL_Z, "FLINEARINTERPOLATE0"},
                       {1, SHADER_CHANNEL_X, "FLINEARINTERPOLATE0"},
                       {1, SHADER_CHANNEL_W, "FLINEARINTERPOLATE1"},
                       {2, SHADER_CHANNEL_Z, "FBARYCENTRICINTERPOLATE0"},
                       {2, SHADER_CHANNEL_Y, "FBARYCENTRICINTERPOLATE1"},
                       {3, SHADER_CHANNEL_X, "FBARYCENTRICINTERPOLATE0"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.barycentric) + " " + std::to_string(c.channel));
        SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
        scene.key.PreUnitOutput.SetBarycentricInterpolationMode(
            BARYCENTRIC_INTERPOLATION_MODE(c.barycentric));
        ASSERT_TRUE(scene.Create());
        ASSERT_EQ(scene.d->InterpolateClipDistance(scene.g.list.get(), 1, c.channel), 1u);
        EXPECT_EQ(scene.Names(), (Names{c.name}));
        const CGen4LIRInstruction* in = scene.g.list[0];
        const bool barycentric = std::string(c.name) == "FBARYCENTRICINTERPOLATE0" ||
                                 std::string(c.name) == "FBARYCENTRICINTERPOLATE1";
        // The two forms put the interpolant in different places. The barycentric form has it
        // first, followed by the barycentrics, while the linear form has it third, after the two
        // pixel deltas.
        EXPECT_EQ(in->GetRegSource(barycentric ? 0 : 2, 0),
                  psreg::ClipDistanceInterpolant(1, c.channel));
        if (barycentric)
        {
            // Index 3 is the operand's fourth register. One value for 16 pixels takes two
            // registers, so two interleaved values take four.
            EXPECT_EQ(in->GetRegSource(1, 3), psreg::InterleavedPerspectiveB0B1(0, 3));
        }
    }
    // On family 3 1/W is computed from the pixel deltas and the position interpolant. The result
    // goes to the PixelInvW registers, the same ones the w position input copies from on family 7.
    SPixelStageScene three(3, EPixelShape::SIMD16, s.shader);
    ASSERT_TRUE(three.Create());
    ASSERT_EQ(three.d->InterpolateInverseW(three.g.list.get()), 1u);
    EXPECT_EQ(three.Names(), (Names{"FLINEARINTERPOLATE1"}));
    EXPECT_EQ(three.g.list[0]->GetRegSource(0, 1), psreg::PixelDeltaX(0, 1));
    EXPECT_EQ(three.g.list[0]->GetRegSource(1, 1), psreg::PixelDeltaY(0, 1));
    EXPECT_EQ(three.g.list[0]->GetRegSource(2, 0), psreg::kPositionInterpolant);
    EXPECT_EQ(three.g.list[0]->GetRegDestination(0, 1), psreg::PixelInvW(0, 1));
}

TEST(CGen4PixelShaderDecomposerInputs, LoadsByFileAndFromScratchForIndexedOutputs)
{
    ir::SBuiltPixelShader s({},
                            ir::SPixelDecls().Output(0).Output(1).Output(2).IndexedOutputs(1, 2));
    SPixelStageScene scene(7, EPixelShape::SIMD32, s.shader);
    ASSERT_TRUE(scene.Create());
    auto* list = scene.g.list.get();
    // The arguments name the source's file, register and channel first, then the destination
    // register and channel. This loads y of input 1 into S(3, z).
    ASSERT_EQ(scene.d->LoadRegister(list, SHADER_REGISTER_FILE_INPUT, 1, SHADER_CHANNEL_Y, 3,
                                    SHADER_CHANNEL_Z),
              1u);
    // Output 0 is outside the indexed range, so it is still read from its register.
    ASSERT_EQ(scene.d->LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, 0, SHADER_CHANNEL_W, 1,
                                    SHADER_CHANNEL_X),
              1u);
    EXPECT_EQ(scene.Names(), (Names{"COPYREG", "COPYREG", "COPYREG", "COPYREG"}));
    EXPECT_EQ(scene.g.list[1]->GetRegSource(0, 1), csreg::Input(1, 1, 1, 1));
    // The helper's arguments are register, channel, pass and register within the pass, so this is
    // z of register 3 in the second register of pass 1.
    EXPECT_EQ(scene.g.list[1]->GetRegDestination(0, 1), csreg::S(3, 2, 1, 1));
    EXPECT_EQ(scene.g.list[2]->GetRegSource(0, 0), csreg::Output(0, 3, 0, 0));
    // Counts one scratch write before the load, so that the read below can record how many output
    // writes precede it. Called after the load, it would come too late for that read.
    scene.d->AddOutputScratchSpaceWrite();
    // Output 2 is one of the indexed outputs, so its current value lives in scratch space and a
    // register copy would not find it.
    ASSERT_EQ(scene.d->LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, 2, SHADER_CHANNEL_Y, 0,
                                    SHADER_CHANNEL_X),
              1u);
    EXPECT_EQ(scene.Names(4), (Names{"IRAMP_I", "IRAMP_I", "MUL_I", "MUL_I",
                                     "READSCATTEREDSCRATCHREG", "READSCATTEREDSCRATCHREG"}));
    const auto* r0 = static_cast<const CGen4CommonDataMovementInstruction*>(scene.g.list[8]);
    const auto* r1 = static_cast<const CGen4CommonDataMovementInstruction*>(scene.g.list[9]);
    // The multiply turns a ramp element into a byte offset at 4 bytes per component, so a ramp
    // value of 5 becomes 20.
    EXPECT_EQ(scene.g.list[6]->GetImmSourceValue(0), 4u);
    // The two passes of one channel lie next to each other in scratch space, exactly R() apart.
    EXPECT_EQ(r1->GetImmSourceValue(0) - r0->GetImmSourceValue(0), scene.R());
    // Four channels per register are counted from output 0, so y of output 2 is slot 4 * 2 + 1 =
    // 9. A slot holds all P() passes of R() bytes; with P() = 2 and R() = 64, for instance, the
    // offset would be 9 * 128 = 1152 past the base.
    EXPECT_EQ(r0->GetImmSourceValue(0),
              scene.table->GetOutputScratchBase() + scene.R() * (scene.P() * (4 * 2 + 1)));
    // The second pass sends its own header, not the first pass's.
    EXPECT_EQ(r1->GetRegSource(0, 0), csreg::PayloadR0(1));
    EXPECT_EQ(r1->GetNumOutputScratchSpaceWrites(), 1u);
    // Temporaries and constants are not loaded through this method: both calls answer 2, and the
    // list keeps its 2 + 2 + 6 = 10 instructions.
    EXPECT_EQ(scene.d->LoadRegister(list, SHADER_REGISTER_FILE_TEMP, 0, SHADER_CHANNEL_X, 0,
                                    SHADER_CHANNEL_X),
              2u);
    EXPECT_EQ(scene.d->LoadRegister(list, SHADER_REGISTER_FILE_CONSTANT, 0, SHADER_CHANNEL_X, 0,
                                    SHADER_CHANNEL_X),
              2u);
    EXPECT_EQ(scene.g.list.size(), 10u);
}

TEST(CGen4PixelShaderDecomposerFog, TheFactorByFunctionAndSource)
{
    ir::SBuiltPixelShader depthShader(
        {}, ir::SPixelDecls().Output(0).Output(1, SHADER_USAGE_DEPTH, SHADER_MASK_X));
    ir::SBuiltPixelShader plainShader({}, ir::SPixelDecls().Output(0));
    // Functions 1, 2 and 3 select the exp, exp2 and linear forms, and function 0 emits nothing.
    // Sources 0, 1 and 2 are depth, W and the fog coordinate, and source 3 is refused.
    struct SCase
    {
        const char* name;
        // Borrowed from one of the two builders above, which outlive the table.
        const CPixelShader* shader;
        bool enable;
        unsigned int function;
        unsigned int source;
        bool depthWorkaround;
        RETVAL result;
        const char* opcode;
        unsigned int source0;
    } const cases[] = {
        {"off", plainShader.shader, false, 1, 1, false, 1, "", 0},
        {"function 0", plainShader.shader, true, 0, 1, false, 1, "", 0},
        {"exp of W", plainShader.shader, true, 1, 1, false, 1, "PIXELFOGEXP", psreg::PixelW(0, 0)},
        {"exp2 of the coordinate", plainShader.shader, true, 2, 2, false, 1, "PIXELFOGEXP2",
         psreg::Fog(0, 0)},
        {"linear of the payload depth", plainShader.shader, true, 3, 0, false, 1, "PIXELFOGLINEAR",
         psreg::InterpolatedDepth(0, 0)},
        {"linear of the shader's depth", depthShader.shader, true, 3, 0, false, 1, "PIXELFOGLINEAR",
         csreg::Output(1, 0, 0, 0)},
        {"the depth work-around reads the payload", depthShader.shader, true, 3, 0, true, 1,
         "PIXELFOGLINEAR", psreg::InterpolatedDepth(0, 0)},
        {"source 3", plainShader.shader, true, 3, 3, false, 2, "", 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SPixelStageScene scene(7, EPixelShape::SIMD16, c.shader);
        // In this case the shader does write a depth, yet the factor must be computed from the
        // payload's, in step with the depth the render-target write sends under the work-around.
        if (c.depthWorkaround)
        {
            scene.ghal.Set(21, 0x04);
        }
        scene.key.NonOrthogonalState.SetFogEnable(c.enable);
        scene.key.NonOrthogonalState.SetFogFunction(RENDERSTATE_FOG_FUNCTION(c.function));
        scene.key.NonOrthogonalState.SetFogSource(RENDERSTATE_FOG_SOURCE(c.source));
        ASSERT_TRUE(scene.Create());
        EXPECT_EQ(scene.d->ComputeFogFactor(scene.g.list.get(), 1, 0), c.result);
        // An empty opcode means that nothing may be emitted. That covers both fog being off, which
        // is a success, and the refused source, so the answer above is what tells the two apart.
        if (std::string(c.opcode).empty())
        {
            EXPECT_TRUE(scene.Names().empty());
            continue;
        }
        ASSERT_EQ(scene.Names(), (Names{c.opcode}));
        // The factor is left in the fog registers, which is also where the fog coordinate is read
        // from, so source 2 is computed in place. ApplyFog then reads its factor from there.
        EXPECT_EQ(scene.g.list[0]->GetRegDestination(0, 1), psreg::Fog(0, 1));
        EXPECT_EQ(scene.g.list[0]->GetRegSource(0, 0), c.source0);
        EXPECT_EQ(scene.g.list[0]->GetRegSource(1, 0), psreg::kFogConstants);
    }
}

TEST(CGen4PixelShaderDecomposerFog, TheBlendClampsTheFactorFirstAndLeavesAlpha)
{
    // The shader body matters only for its saturated move, which makes output 0 count as
    // saturated. The plain shader below has no moves and so gives the other case.
    ir::SBuiltPixelShader s({ir::Mov(ir::DOut(0).Saturate(), ir::In(0))},
                            ir::SPixelDecls().Input(0, SHADER_USAGE_COLOR).Output(0));
    for (bool saturated : {false, true})
    {
        SCOPED_TRACE(saturated);
        ir::SBuiltPixelShader plain({}, ir::SPixelDecls().Output(0));
        SPixelStageScene scene(7, EPixelShape::SIMD32, saturated ? s.shader : plain.shader);
        // Confirms the premise of the saturated case first, so that a wrong listing below is not
        // mistaken for a shader that never had the flag.
        ASSERT_EQ(s.shader->GetOutputSaturate(0), true);
        scene.key.NonOrthogonalState.SetFogEnable(true);
        ASSERT_TRUE(scene.Create());
        ASSERT_EQ(scene.d->ApplyFog(scene.g.list.get(), 0), 1u);
        // Each channel is loaded for both passes, blended pass by pass and then stored for both
        // passes. A saturated output adds one move before each blend, so a channel takes 6
        // instructions without it and 8 with it.
        Names perChannel = {"COPYREG", "COPYREG"};
        for (unsigned int p = 0; p < 2; ++p)
        {
            if (saturated)
            {
                perChannel.push_back("FMOV");
            }
            perChannel.push_back("APPLYFOG");
        }
        perChannel.insert(perChannel.end(), {"COPYREG", "COPYREG"});
        // The factor is clamped once per pass, ahead of the channels that share it. The whole
        // listing is then 2 + 3 * 6 = 20 instructions, or 2 + 3 * 8 = 26 when saturated.
        Names expected = {"FMOV", "FMOV"};
        // Three rounds and not four, because alpha takes no part in the blend.
        for (unsigned int c = 0; c < 3; ++c)
        {
            expected.insert(expected.end(), perChannel.begin(), perChannel.end());
        }
        EXPECT_EQ(scene.Names(), expected);
        const auto* clamp = static_cast<const CGen4CSALUInstruction*>(scene.g.list[1]);
        EXPECT_TRUE(clamp->GetDestinationSaturate(0));
        EXPECT_EQ(clamp->GetRegSource(0, 0), psreg::Fog(1, 0));
        // The clamped factor goes to a temporary of the pass, not back into the fog registers.
        EXPECT_EQ(clamp->GetRegDestination(0, 0), csreg::D(0, 1, 1, 0));
        // The blend of channel 2 reads fog component 2 and stores into output 0's z.
        const unsigned int last = static_cast<unsigned int>(expected.size()) - 3;
        // The listing ends with the second pass's blend and two stores. With 20 instructions the
        // blend is at 17 and the stores at 18 and 19, so last + 2 is the second pass's store.
        const auto* blend = static_cast<const CGen4PSALUInstruction*>(scene.g.list[last]);
        EXPECT_EQ(blend->GetFogComponent(), 2u);
        EXPECT_EQ(blend->GetRegSource(2, 0), psreg::kFogConstants);
        EXPECT_EQ(scene.g.list[last + 2]->GetRegDestination(0, 0), csreg::Output(0, 2, 1, 0));
    }
}

// Needing no test counts as success, so all cases answer 1 and differ only in what they emit. With
// a single target, or for a write after the first, the list must stay empty.
TEST(CGen4PixelShaderDecomposerFog, TheAlphaTestRunsForTheFirstWriteOfMRTOrDualSource)
{
    ir::SBuiltPixelShader s({}, ir::SPixelDecls().Output(0));
    struct SCase
    {
        const char* name;
        bool enable;
        bool mrt;
        unsigned int writeIndex;
        unsigned int function;
        // Format 1 compares as float and 0 as an integer, which needs a conversion first.
        unsigned int format;
        Names names;
        // SHADER_COMPARISON_NONE marks the cases that emit no comparison, where the check of the
        // names is the whole test. That includes the function that never passes, which kills all
        // pixels without comparing anything.
        SHADER_COMPARISON comparison;
    } const cases[] = {
        {"one target", true, false, 0, 2, 1, {}, SHADER_COMPARISON_NONE},
        {"second write", true, true, 1, 2, 1, {}, SHADER_COMPARISON_NONE},
        {"always", true, true, 0, 0, 1, {}, SHADER_COMPARISON_NONE},
        {"never", true, true, 0, 1, 1, {"DISCARD_KILLALL"}, SHADER_COMPARISON_NONE},
        {"less, float", true, true, 0, 2, 1, {"FMOV", "DISCARD_FALPHATEST"}, SHADER_COMPARISON_LT},
        {"equal", true, true, 0, 3, 1, {"FMOV", "DISCARD_FALPHATEST"}, SHADER_COMPARISON_EQ},
        {"less or equal",
         true,
         true,
         0,
         4,
         1,
         {"FMOV", "DISCARD_FALPHATEST"},
         SHADER_COMPARISON_LE},
        {"greater", true, true, 0, 5, 1, {"FMOV", "DISCARD_FALPHATEST"}, SHADER_COMPARISON_GT},
        {"not equal", true, true, 0, 6, 1, {"FMOV", "DISCARD_FALPHATEST"}, SHADER_COMPARISON_NE},
        {"greater or equal, integer",
         true,
         true,
         0,
         7,
         0,
         {"FMOV", "FMAD_II", "FTOUD", "DISCARD_UDALPHATEST"},
         SHADER_COMPARISON_GE},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
        scene.key.NonOrthogonalState.SetAlphaTestEnable(c.enable);
        scene.key.NonOrthogonalState.SetMrtEnable(c.mrt);
        scene.key.NonOrthogonalState.SetAlphaTestFunction(RENDERSTATE_COMPARE_FUNCTION(c.function));
        scene.key.NonOrthogonalState.SetAlphaTestFormat(RENDERSTATE_ALPHATEST_FORMAT(c.format));
        ASSERT_TRUE(scene.Create());
        ASSERT_EQ(scene.d->AlphaTest(scene.g.list.get(), c.writeIndex), 1u);
        ASSERT_EQ(scene.Names(), c.names);
        if (c.comparison == SHADER_COMPARISON_NONE)
        {
            continue;
        }
        const auto& l = scene.g.list;
        // The alpha of output register 0, clamped.
        EXPECT_EQ(l[0]->GetRegSource(0, 0), csreg::Output(0, 3, 0, 0));
        // The clamp keeps the alpha within 0 to 1 before it is compared or converted.
        EXPECT_TRUE(static_cast<const CGen4CSALUInstruction*>(l[0])->GetDestinationSaturate(0));
        // The comparison is found from the end, because the integer form puts two more
        // instructions in front of it.
        const auto* test = static_cast<const CGen4CSComparisonInstruction*>(l[l.size() - 1]);
        EXPECT_EQ(test->GetComparison(), c.comparison);
        // The reference value comes from the same constant register that the fog instructions
        // read.
        EXPECT_EQ(test->GetRegSource(1, 0), psreg::kFogConstants);
        EXPECT_EQ(test->GetRegSource(2, 0), csreg::PayloadR0(0));
        EXPECT_EQ(test->GetFlagDestination(0), csreg::F(0, 0));
        if (c.format == 0)
        {
            // As floats the two immediates are 255.0 and 0.5, the scale and the rounding bias for
            // an 8-bit alpha. An alpha of 0.25 becomes 63.75 + 0.5 = 64.25 before FTOUD makes an
            // integer of it.
            EXPECT_EQ(l[1]->GetImmSourceValue(0), 0x437F0000u);
            EXPECT_EQ(l[1]->GetImmSourceValue(1), 0x3F000000u);
            // The comparison must use the converted integer and not the clamped float.
            EXPECT_EQ(test->GetRegSource(0, 0), csreg::D(0, 2, 0, 0));
        }
    }
}

TEST(CGen4PixelShaderDecomposerFog, LineAntiAliasingByFamilyAndKey)
{
    ir::SBuiltPixelShader s({}, ir::SPixelDecls().Output(0));
    // Coverage is applied in the shader only with dual-source blending. Family 3 then does it when
    // the alpha also goes to the target, and family 7 when it does not, each with its own opcode.
    // An empty opcode means that nothing is emitted.
    struct SCase
    {
        unsigned int family;
        bool dualSource;
        bool toTarget;
        const char* opcode;
    } const cases[] = {{3, true, true, "FANTIALIASALPHA0"},
                       {7, true, true, ""},
                       {7, true, false, "FANTIALIASALPHA1"},
                       {3, true, false, ""},
                       {4, false, false, ""},
                       {3, false, true, ""}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.family) + (c.dualSource ? " dual" : "") +
                     (c.toTarget ? " to target" : ""));
        SPixelStageScene scene(c.family, EPixelShape::SIMD32, s.shader);
        scene.key.NonOrthogonalState.SetDualSourceBlendingEnabled(c.dualSource);
        // Antialias alpha is present in all cases, so an empty listing is down to the family and
        // the other two bits.
        scene.key.NonOrthogonalState.SetAntialiasAlphaPresent(true);
        scene.key.NonOrthogonalState.SetAntialiasAlphaToRenderTarget(c.toTarget);
        ASSERT_TRUE(scene.Create());
        // Having nothing to do is still answered with 1, unlike the refusals that answer 2.
        ASSERT_EQ(scene.d->LineAntiAliasing(scene.g.list.get(), 0), 1u);
        if (std::string(c.opcode).empty())
        {
            EXPECT_TRUE(scene.Names().empty());
            continue;
        }
        // Both passes' coverage before any multiply.
        EXPECT_EQ(scene.Names(), (Names{c.opcode, c.opcode, "FMUL", "FMUL"}));
        const auto& l = scene.g.list;
        // Index 1 is the second pass's coverage, which must read that pass's own alpha payload and
        // header.
        EXPECT_EQ(l[1]->GetRegSource(0, 0), psreg::AntialiasAlphaDestinationStencil(1));
        EXPECT_EQ(l[1]->GetRegSource(1, 0), csreg::PayloadR1(1));
        // The coverage instruction has a second destination, kept in a separate temporary, D(0,
        // 1), so that it does not overlap the D(0, 0) the multiply reads.
        EXPECT_EQ(l[1]->GetRegDestination(1, 0), csreg::D(0, 1, 1, 0));
        // The product goes back to the alpha of output register 0, so later steps that read the
        // output see the coverage applied.
        EXPECT_EQ(l[3]->GetRegDestination(0, 1), csreg::Output(0, 3, 1, 1));
        EXPECT_EQ(l[3]->GetRegSource(1, 1), csreg::D(0, 0, 1, 1));
    }
}

// The objects serve families 3 to 7 only; an object built for family 8 by hand reaches the
// newer families' branches, which answer 2.
TEST(CGen4PixelShaderDecomposerFog, TheNewerFamiliesBranchesAnswer2)
{
    ir::SBuiltPixelShader s({}, ir::SPixelDecls().Output(0));
    lirtest::SPixelSymbolTable table(EPixelShape::SIMD16);
    gfxtest::FakeGhalInterface ghal;
    // Value-initialised, so all bits not set below are zero. With these settings a family 7 object
    // would emit both a fog factor and line coverage, which leaves the platform as the reason for
    // the answers of 2.
    SGen4PixelShaderKernelProgramCacheKey key{};
    key.NonOrthogonalState.SetFogEnable(true);
    key.NonOrthogonalState.SetFogFunction(RENDERSTATE_FOG_FUNCTION(1));
    key.NonOrthogonalState.SetDualSourceBlendingEnabled(true);
    key.NonOrthogonalState.SetAntialiasAlphaPresent(true);
    // Built directly, without SPixelStageScene, so that a family outside the served range can be
    // given to the class. The key is passed by address and has to outlive the object.
    CGen4PixelShaderDecomposer* d = new CGen4_5PixelShaderDecomposer(
        ghal.GlobalData(), PLATFORM{10, 8, 8}, 16, s.shader, &key, table.table);
    ASSERT_NE(d, nullptr);
    // The reference taken here is matched by the Delete at the end. The checks in between are
    // EXPECT and not ASSERT, because an ASSERT that failed would return early and leak the object.
    d->Acquire();
    lirtest::BuiltGraph g;
    EXPECT_EQ(d->ComputeFogFactor(g.list.get(), 0, 0), 2u);
    EXPECT_EQ(d->ApplyFog(g.list.get(), 0), 2u);
    EXPECT_EQ(d->LineAntiAliasing(g.list.get(), 0), 2u);
    // A refusal must leave the list untouched, with no partly built sequence in it.
    EXPECT_EQ(g.list.size(), 0u);
    CGen4PixelShaderDecomposer::Delete(d);
}
