// Tests of the render-target write epilog at the LIR-listing level: the opcode each key selects
// on both family classes, the operands each form carries and their order, the colour-buffer
// indices and the flags of the last write, dual-source blending's split writes, and the answers
// for the forms that cannot be written.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSWriteRTInstruction.h"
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

// Walks the listing in order and keeps the render-target writes, so an index into the result is
// the order of issue and other instructions do not shift it. The pointers are borrowed from the
// scene's list and must not be used once the scene is gone.
std::vector<const CGen4PSWriteRTInstruction*> Writes(const SPixelStageScene& scene)
{
    std::vector<const CGen4PSWriteRTInstruction*> writes;
    for (unsigned int i = 0; i < scene.g.list.size(); ++i)
    {
        if (scene.g.list[i]->GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT)
        {
            // The type test above is what makes this unchecked downcast valid.
            writes.push_back(static_cast<const CGen4PSWriteRTInstruction*>(scene.g.list[i]));
        }
    }
    return writes;
}

// The first register of every register source.
std::vector<unsigned int> Sources(const CGen4LIRInstruction& in)
{
    // A source that spans several registers gives one entry here, so the result has one element
    // per operand. Tests that care about the second register ask for GetRegSource(i, 1)
    // separately.
    std::vector<unsigned int> sources;
    for (unsigned int i = 0; i < in.GetNumRegSources(); ++i)
    {
        sources.push_back(in.GetRegSource(i, 0));
    }
    return sources;
}
} // namespace

// A SIMD32 shader is written in two SIMD16 passes, so two targets give four writes, ordered by
// target first and by pass within the target.
TEST(CGen4PixelShaderDecomposerEpilog, TwoRenderTargetsAreWrittenInOrderAndOnlyTheLastEnds)
{
    ir::SBuiltPixelShader s(
        {}, ir::SPixelDecls().Output(1).Output(3, SHADER_USAGE_COLOR, SHADER_MASK_XYZW, 1));
    ASSERT_EQ(s.shader->PostCompile(), 1u);
    // Families 7 and 3 go through different decomposer classes. The same key has to give the same
    // operands and flags on both, with only the opcode differing.
    for (unsigned int family : {7u, 3u})
    {
        SCOPED_TRACE(family);
        SPixelStageScene scene(family, EPixelShape::SIMD32, s.shader);
        // Key bits are set before Create, and scene.d is used only after it.
        scene.key.NonOrthogonalState.SetColorWriteEnable(true);
        ASSERT_TRUE(scene.Create());
        ASSERT_EQ(scene.d->AddEpilog(scene.g.list.get()), 1u);
        const auto writes = Writes(scene);
        ASSERT_EQ(writes.size(), 4u);
        for (unsigned int i = 0; i < 4; ++i)
        {
            // Write i belongs to target i / 2 and pass i % 2, so write 2 is target 1, pass 0.
            const unsigned int rt = i / 2;
            const unsigned int p = i % 2;
            const CGen4PSWriteRTInstruction& w = *writes[i];
            EXPECT_EQ(w.GetOpcode(), family == 7 ? 56u : 27u);
            EXPECT_EQ(w.GetColorBufferIndex(), rt);
            // Both passes of the last target clear the pixel scoreboard, but only the final pass
            // is the last write. Write 2 therefore has the clear without the end, and write 3 has
            // both.
            EXPECT_EQ(w.GetPixelScoreboardClear(), rt == 1);
            EXPECT_EQ(w.GetLastWrite(), rt == 1 && p == 1);
            // The colour of the pass, loaded from output register 1 or 3, then the headers.
            EXPECT_EQ(Sources(w),
                      (std::vector<unsigned int>{csreg::S(0, 0, p, 0), csreg::S(0, 1, p, 0),
                                                 csreg::S(0, 2, p, 0), csreg::S(0, 3, p, 0),
                                                 csreg::PayloadR0(p), csreg::PayloadR1(p)}));
            // In a SIMD16 pass a colour channel takes two registers. Sources sees the first one,
            // so the second is checked here on the alpha operand.
            EXPECT_EQ(w.GetRegSource(3, 1), csreg::S(0, 3, p, 1));
        }
        // Each write's colour loads come right before it, from its own output register.
        const Names names = scene.Names();
        // Per target there are four channels times two passes, 8 loads, and then 2 writes, which
        // makes 20 instructions for both targets.
        EXPECT_EQ(names.size(), 2u * (8 + 2));
        EXPECT_EQ(scene.g.list[0]->GetRegSource(0, 0), csreg::Output(1, 0, 0, 0));
        // The second target's block starts at index 10, after the first one's 8 loads and 2
        // writes. Its colour comes from output register 3 although it goes to colour buffer 1, so
        // the register number and the buffer index must not be mixed up.
        EXPECT_EQ(scene.g.list[10]->GetRegSource(0, 0), csreg::Output(3, 0, 0, 0));
    }
}

// With the colour write enable left off there is still exactly one write, because some write has
// to end the thread. Its opcode then depends on which of the depth and stencil or alpha operands
// are present.
TEST(CGen4PixelShaderDecomposerEpilog, WithoutColourOneWriteForRegisterZeroOrTheDepthRegister)
{
    struct SCase
    {
        const char* name;
        ir::SPixelDecls decls;
        bool sourceDepth;
        bool stencil;
        bool antialiasToTarget;
        unsigned int opcode;
        unsigned int rtOperandRegister; // the register whose saturation the write carries
    };
    // Stencil and antialias alpha share one operand, so either bit alone, or both together,
    // selects opcode 32. Source depth alone selects 25, and neither selects 23.
    const SCase cases[] = {
        {"no bits", ir::SPixelDecls().Output(0), false, false, false, 23, 0},
        {"source depth", ir::SPixelDecls().Output(0), true, false, false, 25, 0},
        {"stencil", ir::SPixelDecls().Output(0), false, true, false, 32, 0},
        {"antialias alpha to the target: the same half", ir::SPixelDecls().Output(0), false, false,
         true, 32, 0},
        {"both", ir::SPixelDecls().Output(0), false, true, true, 32, 0},
        {"depth in register 1",
         ir::SPixelDecls().Output(0, SHADER_USAGE_FOG).Output(1, SHADER_USAGE_DEPTH, SHADER_MASK_X),
         true, false, false, 25, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The declarations differ between cases, so each case builds its own shader.
        ir::SBuiltPixelShader s({}, c.decls);
        ASSERT_EQ(s.shader->PostCompile(), 1u);
        SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
        scene.key.NonOrthogonalState.SetSourceDepthToRenderTarget(c.sourceDepth);
        scene.key.NonOrthogonalState.SetDestinationStencilPresent(c.stencil);
        scene.key.NonOrthogonalState.SetAntialiasAlphaToRenderTarget(c.antialiasToTarget);
        ASSERT_TRUE(scene.Create());
        ASSERT_EQ(scene.d->AddEpilog(scene.g.list.get()), 1u);
        const auto writes = Writes(scene);
        ASSERT_EQ(writes.size(), 1u);
        const CGen4PSWriteRTInstruction& w = *writes[0];
        EXPECT_EQ(w.GetOpcode(), c.opcode);
        EXPECT_EQ(w.GetColorBufferIndex(), 0u);
        // A lone write is also the last one, so it has to carry both the scoreboard clear and the
        // end of the thread.
        EXPECT_TRUE(w.GetPixelScoreboardClear());
        EXPECT_TRUE(w.GetLastWrite());
        // The expected operands are built in the order the write carries them: stencil or alpha,
        // depth, then the two headers. For the stencil case that gives three sources, the stencil
        // operand, R0 and R1. The opcode check above keeps this honest, since the list follows the
        // instruction's own answers about its form.
        std::vector<unsigned int> expected;
        if (w.HasDestinationStencilAntialiasAlpha())
        {
            expected.push_back(psreg::AntialiasAlphaDestinationStencil(0));
        }
        if (w.HasSourceDepth())
        {
            // The shader's depth when it writes one (loaded into S(1, x)), else the payload's.
            expected.push_back(c.rtOperandRegister == 1 ? csreg::S(1, 0, 0, 0)
                                                        : psreg::InterpolatedDepth(0, 0));
        }
        expected.push_back(csreg::PayloadR0(0));
        expected.push_back(csreg::PayloadR1(0));
        EXPECT_EQ(Sources(w), expected);
        EXPECT_EQ(w.GetNumRegSources(), static_cast<unsigned int>(expected.size()));
    }
}

// A clear does not read the shader's output colour. It hands the write the setup registers of a
// colour input, and with colour inputs in registers 1 and 4 the ones of register 4 are expected.
TEST(CGen4PixelShaderDecomposerEpilog, AClearTakesTheColourInputsSetupRegisters)
{
    ir::SBuiltPixelShader s(
        {}, ir::SPixelDecls().Input(1, SHADER_USAGE_COLOR).Input(4, SHADER_USAGE_COLOR).Output(0));
    ASSERT_EQ(s.shader->PostCompile(), 1u);
    SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
    scene.key.NonOrthogonalState.SetIsClearPrimitive(true);
    scene.key.NonOrthogonalState.SetColorWriteEnable(true);
    scene.key.NonOrthogonalState.SetSourceDepthToRenderTarget(true);
    ASSERT_TRUE(scene.Create());
    ASSERT_EQ(scene.d->AddEpilog(scene.g.list.get()), 1u);
    const auto writes = Writes(scene);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]->GetOpcode(), 43u);
    // The clear colour is a single operand of two registers, not four operands of one channel
    // each. That is why the source depth is found at index 1 below, directly after it.
    EXPECT_EQ(writes[0]->GetSourceRegSize(0), 2u);
    EXPECT_EQ(writes[0]->GetRegSource(0, 0), psreg::InputInterpolant(4, 0));
    // The second register of the pair is the one addressed by channel 2, so channels 0 and 2
    // together name the whole setup of the input.
    EXPECT_EQ(writes[0]->GetRegSource(0, 1), psreg::InputInterpolant(4, 2));
    EXPECT_EQ(writes[0]->GetRegSource(1, 0), psreg::InterpolatedDepth(0, 0));
}

// Refusal is reported by AddEpilog with the answer 2, as opposed to the 1 of a completed epilog.
// Each case pairs a declaration with the key bits that make its write impossible.
TEST(CGen4PixelShaderDecomposerEpilog, FormsThatCannotBeWrittenAnswer2WithNothingEmitted)
{
    struct SCase
    {
        const char* name;
        ir::SPixelDecls decls;
        // A plain function pointer is enough because the lambdas below capture nothing; one with a
        // capture would not convert to it. Each case sets only the bits it is about and leaves the
        // rest of the scene's key alone.
        void (*key)(SGen4PixelShaderKernelProgramCacheKey&);
    };
    const SCase cases[] = {
        {"a clear with destination depth", ir::SPixelDecls().Input(0, SHADER_USAGE_COLOR).Output(0),
         [](SGen4PixelShaderKernelProgramCacheKey& k)
         {
             k.NonOrthogonalState.SetIsClearPrimitive(true);
             k.NonOrthogonalState.SetDestinationDepthPresent(true);
         }},
        {"a clear with dual-source blending",
         ir::SPixelDecls().Input(0, SHADER_USAGE_COLOR).Output(0),
         [](SGen4PixelShaderKernelProgramCacheKey& k)
         {
             k.NonOrthogonalState.SetIsClearPrimitive(true);
             k.NonOrthogonalState.SetDualSourceBlendingEnabled(true);
         }},
        {"a colour clear without a colour input",
         ir::SPixelDecls().Input(0, SHADER_USAGE_TEXTURE_COORDINATE).Output(0),
         [](SGen4PixelShaderKernelProgramCacheKey& k)
         {
             // The only input is a texture coordinate, so a clear that must write colour finds no
             // colour input to take it from.
             k.NonOrthogonalState.SetIsClearPrimitive(true);
             k.NonOrthogonalState.SetColorWriteEnable(true);
         }},
        {"depth through an output mask: no write would end the thread",
         ir::SPixelDecls().Output(0, SHADER_USAGE_OUTPUT_MASK, SHADER_MASK_X),
         [](SGen4PixelShaderKernelProgramCacheKey& k)
         { k.NonOrthogonalState.SetFogEnable(false); }},
        {"no output at all", ir::SPixelDecls(),
         [](SGen4PixelShaderKernelProgramCacheKey& k)
         { k.NonOrthogonalState.SetColorWriteEnable(true); }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ir::SBuiltPixelShader s({}, c.decls);
        ASSERT_EQ(s.shader->PostCompile(), 1u);
        SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
        c.key(scene.key);
        // Creating the scene has to succeed even for these keys, so that the 2 below is known to
        // come from the epilog itself.
        ASSERT_TRUE(scene.Create());
        EXPECT_EQ(scene.d->AddEpilog(scene.g.list.get()), 2u);
        EXPECT_TRUE(Writes(scene).empty());
    }
}

// With dual-source blending one SIMD16 pass is written as two halves. Every two-register value is
// first split into single registers, and then each write takes one register of each value.
TEST(CGen4PixelShaderDecomposerEpilog, DualSourceSplitsEachValueAndWritesHalves)
{
    ir::SBuiltPixelShader s(
        {}, ir::SPixelDecls().Output(0).Output(2, SHADER_USAGE_COLOR, SHADER_MASK_XYZW, 1));
    ASSERT_EQ(s.shader->PostCompile(), 1u);
    SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
    scene.key.NonOrthogonalState.SetColorWriteEnable(true);
    scene.key.NonOrthogonalState.SetDualSourceBlendingEnabled(true);
    scene.key.NonOrthogonalState.SetSourceDepthToRenderTarget(true);
    ASSERT_TRUE(scene.Create());
    ASSERT_EQ(scene.d->AddEpilog(scene.g.list.get()), 1u);
    const Names names = scene.Names();
    // Loads of both colours, nine splits (eight colours, the source depth), two writes.
    ASSERT_EQ(names.size(), 8u + 9 + 2);
    // The 8 loads fill indices 0 to 7. Four channels of two colours and the source depth need 9
    // splits, at indices 8 to 16, which leaves the two writes at 17 and 18.
    for (unsigned int i = 8; i < 17; ++i)
    {
        EXPECT_EQ(names[i], "SPLITREG") << i;
    }
    // The second colour's loads follow the four of the first one. Its values keep output register
    // number 2 in the symbol table, so they land in S(2, ...) and not in S(1, ...).
    EXPECT_EQ(scene.g.list[4]->GetRegSource(0, 0), csreg::Output(2, 0, 0, 0));
    EXPECT_EQ(scene.g.list[4]->GetRegDestination(0, 0), csreg::S(2, 0, 0, 0));
    const CGen4LIRInstruction* split = scene.g.list[8];
    // The split reads the pair as one source and names its two registers as separate destinations.
    // Destination 1 is the very register that was the source's second, so later operands can refer
    // to each half alone.
    EXPECT_EQ(split->GetRegSource(0, 1), csreg::S(0, 0, 0, 1));
    EXPECT_EQ(split->GetRegDestination(1, 0), csreg::S(0, 0, 0, 1));
    const auto writes = Writes(scene);
    ASSERT_EQ(writes.size(), 2u);
    for (unsigned int j = 0; j < 2; ++j)
    {
        const CGen4PSWriteRTInstruction& w = *writes[j];
        EXPECT_EQ(w.GetOpcode(), 50u);
        // The execution size stays 16 even though each source is now a single register.
        EXPECT_EQ(w.GetExecutionSize(), 16u);
        EXPECT_EQ(w.GetSourceRegSize(0), 1u);
        // Sources 0 to 3 are the first colour, 4 to 7 the second and 8 the depth. In each of them
        // j picks the register of the pair, so write 1 reads only second registers.
        EXPECT_EQ(w.GetRegSource(0, 0), csreg::S(0, 0, 0, j));
        EXPECT_EQ(w.GetRegSource(4, 0), csreg::S(2, 0, 0, j));
        EXPECT_EQ(w.GetRegSource(8, 0), psreg::InterpolatedDepth(0, j));
        // Both halves clear the scoreboard, while the second-half and last-write flags belong to
        // the second write alone.
        EXPECT_TRUE(w.GetPixelScoreboardClear());
        EXPECT_EQ(w.GetSecondHalf(), j == 1);
        EXPECT_EQ(w.GetLastWrite(), j == 1);
    }
}

TEST(CGen4PixelShaderDecomposerEpilog, TheBaseClassHasNoEpilog)
{
    ir::SBuiltPixelShader s({}, ir::SPixelDecls().Output(0));
    ASSERT_EQ(s.shader->PostCompile(), 1u);
    SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
    ASSERT_TRUE(scene.Create());
    // The qualified name bypasses virtual dispatch, so the base class's own versions run although
    // scene.d is an object of a family class. An unqualified call would reach the override
    // instead.
    EXPECT_EQ(scene.d->CGen4PixelShaderDecomposer::AddEpilog(scene.g.list.get()), 2u);
    EXPECT_EQ(scene.d->CGen4PixelShaderDecomposer::LineAntiAliasing(scene.g.list.get(), 0), 2u);
    EXPECT_EQ(scene.g.list.size(), 0u);
}

// The colour and depth of a write saturate exactly when the shader's own output moves saturate
// them (the whole register), whatever the other does; under the depth work-around the shader's
// depth is not written, so nothing of it saturates.
TEST(CGen4PixelShaderDecomposerEpilog, TheWritesSaturateAsTheShadersOutputsDo)
{
    struct SCase
    {
        const char* name;
        bool colorSaturated;
        bool depthWritten;
        bool depthSaturated;
        bool depthWorkaround;
    } const cases[] = {
        {"both saturated", true, true, true, false},
        {"only the depth saturated", false, true, true, false},
        {"only the colour saturated", true, true, false, false},
        {"no depth", true, false, false, false},
        {"the depth work-around", true, true, true, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ir::SDestination color = ir::DOut(0);
        const ir::SDestination depth = ir::DOut(1);
        // The saturation under test comes from the shader's own move, not from a key bit. The
        // write has to pick it up from the shader.
        ir::Program body = {ir::Mov(c.colorSaturated ? color.Saturate() : color, ir::In(0))};
        ir::SPixelDecls decls =
            ir::SPixelDecls()
                .Input(0, SHADER_USAGE_COLOR, SHADER_INTERPOLATION_MODE_CONSTANT)
                .Output(0);
        // Without a depth move there is no depth declaration either, and the key bit below follows
        // the same flag, so the write has no depth operand in that case.
        if (c.depthWritten)
        {
            body.push_back(ir::Mov(c.depthSaturated ? depth.Saturate() : depth, ir::In(0)));
            decls.Output(1, SHADER_USAGE_DEPTH, SHADER_MASK_X);
        }
        ir::SBuiltPixelShader s(body, decls.Compiled());
        SPixelStageScene scene(7, EPixelShape::SIMD32, s.shader);
        if (c.depthWorkaround)
        {
            // This turns on the depth work-around and has to happen before Create. The fog factor
            // tests switch it on in the same way.
            scene.ghal.Set(21, 0x04);
        }
        scene.key.NonOrthogonalState.SetColorWriteEnable(true);
        scene.key.NonOrthogonalState.SetSourceDepthToRenderTarget(c.depthWritten);
        ASSERT_TRUE(scene.Create());
        ASSERT_EQ(scene.d->AddEpilog(scene.g.list.get()), 1u);
        const auto writes = Writes(scene);
        ASSERT_EQ(writes.size(), 2u) << "one per pass";
        for (unsigned int p = 0; p < 2; ++p)
        {
            const CGen4PSWriteRTInstruction* w = writes[p];
            EXPECT_EQ(w->GetColorSaturate(), c.colorSaturated);
            // The two flags are independent. In the work-around case the colour still saturates,
            // while the depth gives true && !true, which is false, because the operand is then the
            // payload's depth.
            EXPECT_EQ(w->GetDepthSaturate(), c.depthSaturated && !c.depthWorkaround);
            // The work-around changes where the depth comes from, not whether it is sent: the
            // operand stays as long as the key asks for it.
            EXPECT_EQ(w->HasSourceDepth(), c.depthWritten);
            if (c.depthWritten)
            {
                // The source depth, just before the two headers: the shader's or the payload's.
                const unsigned int depth = w->GetRegSource(w->GetNumRegSources() - 3, 0);
                // With four colours, the depth and two headers there are 7 sources, so counting
                // back 3 from the end gives index 4. The payload is indexed by pass too, so each
                // pass must get its own depth.
                EXPECT_EQ(depth, c.depthWorkaround ? psreg::InterpolatedDepth(p, 0)
                                                   : csreg::S(1, 0, p, 0));
            }
        }
    }
}

// A clear's operands are those its opcode carries, not those the key bits name: with the
// antialias alpha to the target but no stencil the clear opcode has no stencil or alpha
// operand, and none is filled; with the stencil the opcode has one and it is first.
TEST(CGen4PixelShaderDecomposerEpilog, AClearsOperandsFollowItsOpcodeNotTheKey)
{
    // The shader is the same for both cases; only the key changes between them.
    ir::SBuiltPixelShader s({},
                            ir::SPixelDecls().Input(2, SHADER_USAGE_COLOR).Output(0).Compiled());
    struct SCase
    {
        const char* name;
        bool stencil;
        unsigned int opcode;
        std::vector<unsigned int> sources;
    } const cases[] = {
        {"antialias alpha to the target alone",
         false,
         42,
         {psreg::InputInterpolant(2, 0), csreg::PayloadR0(0), csreg::PayloadR1(0)}},
        {"with the stencil",
         true,
         46,
         {psreg::AntialiasAlphaDestinationStencil(0), psreg::InputInterpolant(2, 0),
          csreg::PayloadR0(0), csreg::PayloadR1(0)}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
        scene.key.NonOrthogonalState.SetIsClearPrimitive(true);
        scene.key.NonOrthogonalState.SetColorWriteEnable(true);
        // This bit is on in both cases, so the step from opcode 42 to 46 is due to the stencil
        // alone.
        scene.key.NonOrthogonalState.SetAntialiasAlphaToRenderTarget(true);
        scene.key.NonOrthogonalState.SetDestinationStencilPresent(c.stencil);
        ASSERT_TRUE(scene.Create());
        ASSERT_EQ(scene.d->AddEpilog(scene.g.list.get()), 1u);
        const auto writes = Writes(scene);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0]->GetOpcode(), c.opcode);
        // This is where a clear differs from an ordinary write. There the alpha bit alone already
        // selects a form with this operand, but here only the stencil does.
        EXPECT_EQ(writes[0]->HasDestinationStencilAntialiasAlpha(), c.stencil);
        // The colour shows up as one entry because Sources lists the first register of its setup
        // pair.
        EXPECT_EQ(Sources(*writes[0]), c.sources);
        EXPECT_TRUE(writes[0]->GetLastWrite());
    }
}
