// End-to-end tests of a pixel kernel on the LIR evaluator: the real decomposer's
// DecomposeFunction lays down the whole shader (the prolog interpolating one input of each
// form, constant, linear and perspective, from setup planes; the channel-serial body of a
// multiply, an add and a move into the output; the epilog's render-target writes), and at
// every pixel the written colour equals what the IR evaluator computes on the inputs a hand
// evaluation of the planes gives there. The keys come from the state cache's key builder:
// family 7 computes barycentric coordinates (SIMD16), family 4 does not (SIMD32), so the
// perspective input takes both paths. Also a kernel of the declarations alone, and the
// allocation-failure walk over the shader.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "support/AllocFailure.h"
#include "support/KernelSelectionFixture.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/PixelStageScene.h"
#include "support/shader/ShaderEvaluator.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using gfxtest::SEvalVec4;
using lirtest::CLIREvaluator;
using lirtest::EPixelShape;
using lirtest::SPixelStageScene;
namespace ir = gfxtest::ir;
namespace csreg = lirtest::csreg;
namespace psreg = lirtest::psreg;

namespace
{
// The shader: o0 = v1 * v2 + v0, v0 constant, v1 linear, v2 perspective.
ir::Program Body()
{
    return {ir::Mul(ir::DR(0), ir::In(1), ir::In(2)), ir::Add(ir::DR(1), ir::R(0), ir::In(0)),
            ir::Mov(ir::DOut(0), ir::R(1))};
}
ir::SPixelDecls Decls()
{
    return ir::SPixelDecls()
        .Input(0, SHADER_USAGE_COLOR, SHADER_INTERPOLATION_MODE_CONSTANT)
        .Input(1, SHADER_USAGE_TEXTURE_COORDINATE, SHADER_INTERPOLATION_MODE(5))
        .Input(2, SHADER_USAGE_TEXTURE_COORDINATE, SHADER_INTERPOLATION_MODE_SMOOTH,
               SHADER_MASK_XYZW, 1)
        .Output(0);
}

// A plane a u + b v + c, as a setup register's half holds it (a, b, -, c).
struct SPlane
{
    float a, b, c;
    float At(float u, float v) const { return a * u + b * v + c; }
};

// The primitive's setup data: per input register and channel a plane in pixel deltas (linear
// and perspective before the W multiply) or a constant; 1/W and the barycentric planes.
struct SSetup
{
    float originX = 8.0f, originY = 16.0f;
    SPlane invW{0.01f, -0.02f, 0.5f};
    SPlane b0Linear{0.05f, 0.01f, 0.1f}, b1Linear{-0.01f, 0.04f, 0.2f};
    SPlane b0Persp{0.02f, 0.03f, 0.25f}, b1Persp{0.015f, -0.01f, 0.3f};
    // Input r, channel c: for barycentric interpolation the plane in (b0, b1), else in deltas.
    SPlane Input(unsigned int r, unsigned int c) const
    {
        return SPlane{0.25f * (r + 1) + 0.125f * c, 0.5f - 0.0625f * c - 0.1f * r,
                      1.0f + r + 0.25f * c};
    }
};

// Pixel c of pass p: subspan c / 4 at (10 + 2 s + 12 p, 20 + 4 p), the pixel's place in it.
void PixelAt(unsigned int p, unsigned int c, float& x, float& y)
{
    const unsigned int s = c / 4;
    x = static_cast<float>(10 + 2 * s + 12 * p + (c % 2));
    y = static_cast<float>(20 + 4 * p + (c % 4) / 2);
}

uint32_t Bits(float f)
{
    uint32_t b = 0;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

// The payload and setup registers of the thread.
void Bind(const SPixelStageScene& scene, const SSetup& setup, CLIREvaluator& e)
{
    for (unsigned int p = 0; p < scene.P(); ++p)
    {
        CLIREvaluator::CRegister r1{};
        r1[0] = Bits(setup.originX);
        r1[1] = Bits(setup.originY);
        for (unsigned int s = 0; s < 4; ++s)
        {
            float x = 0, y = 0;
            PixelAt(p, 4 * s, x, y);
            r1[2 + s] = static_cast<uint32_t>(x) | (static_cast<uint32_t>(y) << 16);
        }
        e.SetRegister(csreg::PayloadR1(p), r1);
    }
    CLIREvaluator::CRegister r0{};
    r0[0] = 0xFFFFu;
    e.SetRegister(csreg::PayloadR0(0), r0);
    auto planes = [&](unsigned int reg, const SPlane& first, const SPlane& second) {
        e.SetRegisterFloat(reg,
                           {first.a, first.b, 0.0f, first.c, second.a, second.b, 0.0f, second.c});
    };
    planes(psreg::kPositionInterpolant, SPlane{0, 0, 0}, setup.invW);
    planes(psreg::BarycentricInterpolant(0), setup.b0Persp, setup.b1Persp);
    planes(psreg::BarycentricInterpolant(2), setup.b0Linear, setup.b1Linear);
    for (unsigned int r = 0; r < 3; ++r)
    {
        for (unsigned int half = 0; half < 2; ++half)
        {
            planes(psreg::InputInterpolant(r, 2 * half), setup.Input(r, 2 * half),
                   setup.Input(r, 2 * half + 1));
        }
    }
}

// The inputs a hand evaluation of the planes gives at the pixel, by the key's barycentric mode.
std::vector<SEvalVec4> HandInputs(const SSetup& setup, unsigned int barycentric, float x, float y)
{
    const float dx = x - setup.originX;
    const float dy = y - setup.originY;
    const float w = 1.0f / setup.invW.At(dx, dy);
    std::vector<SEvalVec4> inputs(3);
    for (unsigned int c = 0; c < 4; ++c)
    {
        const SPlane constant = setup.Input(0, c);
        const SPlane linear = setup.Input(1, c);
        const SPlane persp = setup.Input(2, c);
        float v1 = 0, v2 = 0;
        if ((barycentric & 1) != 0)
        {
            v1 = linear.At(setup.b0Linear.At(dx, dy), setup.b1Linear.At(dx, dy));
        }
        else
        {
            v1 = linear.At(dx, dy);
        }
        if ((barycentric & 2) != 0)
        {
            v2 = persp.At(setup.b0Persp.At(dx, dy) * w, setup.b1Persp.At(dx, dy) * w);
        }
        else
        {
            v2 = persp.At(dx, dy) * w;
        }
        inputs[0].bits[c] = Bits(constant.c);
        inputs[1].bits[c] = Bits(v1);
        inputs[2].bits[c] = Bits(v2);
    }
    return inputs;
}

void ExpectNear(float actual, float expected, const std::string& where)
{
    EXPECT_NEAR(actual, expected, 1e-5f * std::max(1.0f, std::fabs(expected))) << where;
}

// The kernel of the shader on the family in the shape, under the key; checks every pixel.
void RunKernel(unsigned int family, EPixelShape shape,
               const SGen4PixelShaderKernelProgramCacheKey& key)
{
    // The IR evaluator runs the body's instructions.
    ir::SBuiltPixelShader s(Body(), Decls().Compiled());
    ASSERT_EQ(s.shader->GetRenderTargetCount(), 1u);
    const std::vector<CShaderInstruction> program = ir::Instructions(Body());
    SPixelStageScene scene(family, shape, s.shader);
    scene.key = key;
    ASSERT_TRUE(scene.Create());
    ASSERT_EQ(scene.d->DecomposeFunction(s.main, scene.g.list.get()), 1u);
    scene.g.Build();
    ASSERT_EQ(scene.g.result, 1u);

    CLIREvaluator e(scene.table.shape.executionSize);
    const SSetup setup;
    Bind(scene, setup, e);
    ASSERT_TRUE(e.Run(*scene.g.graph)) << e.Error();
    const auto& writes = e.RenderTargetWrites();
    ASSERT_EQ(writes.size(), scene.P());
    unsigned int lastWrites = 0;
    const unsigned int barycentric = key.PreUnitOutput.GetBarycentricInterpolationMode();
    for (unsigned int p = 0; p < scene.P(); ++p)
    {
        const CLIREvaluator::SRenderTargetWrite& w = writes[p];
        lastWrites += w.lastWrite ? 1 : 0;
        EXPECT_EQ(w.colorBufferIndex, 0u);
        ASSERT_GE(w.message.sources.size(), 6u);
        for (unsigned int c = 0; c < scene.table.shape.executionSize; ++c)
        {
            float x = 0, y = 0;
            PixelAt(p, c, x, y);
            gfxtest::CShaderEvaluator ev;
            const std::vector<SEvalVec4> inputs = HandInputs(setup, barycentric, x, y);
            for (unsigned int r = 0; r < 3; ++r)
            {
                ev.SetInput(r, inputs[r]);
            }
            const gfxtest::SEvalResult result = ev.Run(program);
            ASSERT_TRUE(result.ok) << result.error;
            const SEvalVec4 expected = result.outputs.at(0).value;
            for (unsigned int a = 0; a < 4; ++a)
            {
                SEvalVec4 got;
                got.bits[0] = w.message.sources[a][c];
                ExpectNear(got.F(0), expected.F(a),
                           "pass " + std::to_string(p) + " pixel " + std::to_string(c) +
                               " component " + std::to_string(a));
            }
        }
    }
    EXPECT_EQ(lastWrites, 1u);
    EXPECT_TRUE(writes.back().lastWrite);
}

class PixelKernelKeys : public gfxtest::KernelSelectionFixture
{
protected:
    explicit PixelKernelKeys(unsigned int family) : KernelSelectionFixture(family) {}
    SGen4PixelShaderKernelProgramCacheKey Key()
    {
        BindVertexShader({{0, SHADER_USAGE_POSITION},
                          {1, SHADER_USAGE_COLOR},
                          {2, SHADER_USAGE_TEXTURE_COORDINATE},
                          {3, SHADER_USAGE_TEXTURE_COORDINATE, SHADER_MASK_XYZW,
                           SHADER_INTERPOLATION_MODE_DEFAULT, 1}});
        ir::SBuiltPixelShader s(Body(), Decls().Compiled());
        const unsigned int handle = SP().CreatePixelShader(s.shader);
        EXPECT_TRUE(SP().SetPixelShader(handle));
        Ctx().Gen4.ColorWriteEnable = 1;
        RETVAL result = 0;
        const SGen4PixelShaderKernelProgramCacheKey key = PixelKey(&result);
        EXPECT_EQ(result, 1u);
        return key;
    }
};
struct PixelKernelFamily7 : PixelKernelKeys
{
    PixelKernelFamily7() : PixelKernelKeys(7) {}
};
struct PixelKernelFamily4 : PixelKernelKeys
{
    PixelKernelFamily4() : PixelKernelKeys(4) {}
};
} // namespace

TEST_F(PixelKernelFamily7, SIMD16WithBarycentricCoordinatesWritesTheShadersColour)
{
    const SGen4PixelShaderKernelProgramCacheKey key = Key();
    // Linear and perspective inputs: both kinds of barycentric coordinates.
    ASSERT_EQ(key.PreUnitOutput.GetBarycentricInterpolationMode(), 3u);
    ASSERT_TRUE(key.NonOrthogonalState.GetColorWriteEnable());
    RunKernel(7, EPixelShape::SIMD16, key);
}

TEST_F(PixelKernelFamily4, SIMD32WithoutBarycentricCoordinatesWritesTheShadersColour)
{
    const SGen4PixelShaderKernelProgramCacheKey key = Key();
    ASSERT_EQ(key.PreUnitOutput.GetBarycentricInterpolationMode(), 0u);
    RunKernel(4, EPixelShape::SIMD32, key);
}

// The real DecomposeFunction of the main function lays down the whole kernel: every output
// starts at (0, 0, 0, 1), and the shader's declarations alone are written so.
TEST(CGen4PixelShaderDecomposerKernel, DecomposeFunctionLaysDownAWholeKernel)
{
    struct SCase
    {
        unsigned int family;
        EPixelShape shape;
        unsigned int barycentric;
    } const cases[] = {{7, EPixelShape::SIMD16, 3}, {4, EPixelShape::SIMD32, 0}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.family);
        ir::SBuiltPixelShader s({}, Decls());
        ASSERT_EQ(s.shader->PostCompile(), 1u);
        SPixelStageScene scene(c.family, c.shape, s.shader);
        scene.key.NonOrthogonalState.SetColorWriteEnable(true);
        scene.key.PreUnitOutput.SetBarycentricInterpolationMode(
            BARYCENTRIC_INTERPOLATION_MODE(c.barycentric));
        ASSERT_TRUE(scene.Create());
        ASSERT_EQ(scene.d->DecomposeFunction(s.main, scene.g.list.get()), 1u);
        scene.g.Build();
        ASSERT_EQ(scene.g.result, 1u);
        CLIREvaluator e(scene.table.shape.executionSize);
        Bind(scene, SSetup(), e);
        ASSERT_TRUE(e.Run(*scene.g.graph)) << e.Error();
        const auto& writes = e.RenderTargetWrites();
        ASSERT_EQ(writes.size(), scene.P());
        for (const auto& w : writes)
        {
            EXPECT_EQ(w.opcode, 56u);
            for (unsigned int a = 0; a < 4; ++a)
            {
                for (unsigned int px = 0; px < 16; ++px)
                {
                    EXPECT_EQ(w.message.sources[a][px], a == 3 ? 0x3F800000u : 0u);
                }
            }
        }
        EXPECT_TRUE(writes.back().lastWrite);
        EXPECT_FALSE(writes.front().lastWrite && writes.size() > 1);
    }
}

TEST(CGen4PixelShaderDecomposerKernel, EveryAllocationFailureAnswers8AndLeaksNothing)
{
    ir::SBuiltPixelShader s(
        Body(), Decls().Output(1).Output(2, SHADER_USAGE_COLOR, SHADER_MASK_XYZW, 1).Compiled());
    for (unsigned int family : {7u, 4u})
    {
        const uint64_t failures = gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& point)
            {
                SPixelStageScene scene(
                    family, family == 7 ? EPixelShape::SIMD16 : EPixelShape::SIMD32, s.shader);
                scene.key.NonOrthogonalState.SetColorWriteEnable(true);
                scene.key.NonOrthogonalState.SetFogEnable(true);
                scene.key.NonOrthogonalState.SetFogFunction(RENDERSTATE_FOG_FUNCTION(3));
                scene.key.NonOrthogonalState.SetAlphaTestEnable(true);
                scene.key.NonOrthogonalState.SetMrtEnable(true);
                scene.key.NonOrthogonalState.SetAlphaTestFunction(RENDERSTATE_COMPARE_FUNCTION(2));
                scene.key.PreUnitOutput.SetClipDistanceMask(0, SHADER_MASK(3));
                scene.key.PreUnitOutput.SetBarycentricInterpolationMode(
                    BARYCENTRIC_INTERPOLATION_MODE(family == 7 ? 3 : 0));
                ASSERT_TRUE(scene.Create());
                point.Arm();
                const RETVAL result = scene.d->DecomposeFunction(s.main, scene.g.list.get());
                if (point.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                }
            });
        EXPECT_GT(failures, 100u);
    }
}

// Linear barycentric coordinates alone (mode 1): the perspective input is interpolated from the
// deltas and still multiplied by W.
TEST(CGen4PixelShaderDecomposerKernel, LinearBarycentricsAloneKeepThePerspectiveCorrection)
{
    SGen4PixelShaderKernelProgramCacheKey key = {};
    key.NonOrthogonalState.SetColorWriteEnable(true);
    key.PreUnitOutput.SetBarycentricInterpolationMode(BARYCENTRIC_INTERPOLATION_MODE(1));
    RunKernel(7, EPixelShape::SIMD16, key);
}

// A clip distance (register 0, channel x) in every barycentric mode: the pixels whose distance
// is below 0 leave the pixel mask. The distance is perspective-correct: from the perspective
// barycentric coordinates where they are computed (modes 2 and 3), else from the deltas times
// W. The plane is chosen so that the two forms of the same setup data discard different
// pixels.
TEST(CGen4PixelShaderDecomposerKernel, ClipDistancesArePerspectiveCorrectInEveryMode)
{
    const SPlane distance{1.0f, 0.0f, -1.05f};
    const SSetup setup;
    ir::SBuiltPixelShader s(Body(), Decls().Compiled());
    for (unsigned int barycentric = 0; barycentric < 4; ++barycentric)
    {
        SCOPED_TRACE("barycentric mode " + std::to_string(barycentric));
        SPixelStageScene scene(7, EPixelShape::SIMD16, s.shader);
        scene.key.NonOrthogonalState.SetColorWriteEnable(true);
        scene.key.PreUnitOutput.SetClipDistanceMask(0, SHADER_MASK(1));
        scene.key.PreUnitOutput.SetBarycentricInterpolationMode(
            BARYCENTRIC_INTERPOLATION_MODE(barycentric));
        ASSERT_TRUE(scene.Create());
        ASSERT_EQ(scene.d->DecomposeFunction(s.main, scene.g.list.get()), 1u);
        scene.g.Build();
        ASSERT_EQ(scene.g.result, 1u);
        CLIREvaluator e(scene.table.shape.executionSize);
        Bind(scene, setup, e);
        e.SetRegisterFloat(psreg::ClipDistanceInterpolant(0, 0),
                           {distance.a, distance.b, 0.0f, distance.c, 0.0f, 0.0f, 0.0f, 0.0f});
        ASSERT_TRUE(e.Run(*scene.g.graph)) << e.Error();
        uint32_t kept = 0;
        uint32_t keptByTheOtherForm = 0;
        for (unsigned int c = 0; c < 16; ++c)
        {
            float x = 0, y = 0;
            PixelAt(0, c, x, y);
            const float dx = x - setup.originX;
            const float dy = y - setup.originY;
            const float w = 1.0f / setup.invW.At(dx, dy);
            const float fromBarycentrics =
                distance.At(setup.b0Persp.At(dx, dy) * w, setup.b1Persp.At(dx, dy) * w);
            const float fromDeltas = distance.At(dx, dy) * w;
            const bool perspectiveBarycentrics = (barycentric & 2) != 0;
            const float d = perspectiveBarycentrics ? fromBarycentrics : fromDeltas;
            const float other = perspectiveBarycentrics ? fromDeltas : fromBarycentrics;
            kept |= (d < 0.0f ? 0u : 1u) << c;
            keptByTheOtherForm |= (other < 0.0f ? 0u : 1u) << c;
        }
        ASSERT_NE(kept, keptByTheOtherForm);
        EXPECT_EQ(e.Lane(csreg::PayloadR0(0), 0) & 0xFFFFu, kept);
    }
}
