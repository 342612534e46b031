// The compiler end to end: a small vertex shader and two small pixel shaders of the shader IR,
// compiled on family 7 by the real chain into the kernels the cache entries place (compacted
// instructions included), run on the EU interpreter as the hardware starts them, and compared
// per vertex and per pixel with the shader IR evaluator on the same inputs; and vertex loops,
// nested ones with break and continue among them, compiled on families 4, 6 and 7.
//
// Tolerances, per operation: the multiply-adds, multiplies, saturation and texel reads are in
// the same order on both sides and compared bit for bit; a dot product may sum its four terms
// in another order, so it may differ by 4 ulps of the sum of the terms' magnitudes; a math-box
// function (rsq, exp2) by 4 ulps of its result, and a product of a math-box result by 5.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/compiled/CompiledShaderRuns.h"
#include "tSTD/Numeric.h"

using namespace gfxtest;
using namespace gfxtest::compiled;

namespace
{
constexpr float kUlp = FLT_EPSILON;

float Ulps(float reference, float ulps)
{
    return ulps * kUlp * std::fabs(reference);
}

SVertexInputs VertexInputs()
{
    SVertexInputs in;
    in.inputs[0][0] = SEvalVec4::Floats(0.3f, -1.7f, 2.25f, 1.0f);
    in.inputs[1][0] = SEvalVec4::Floats(-4.5f, 0.125f, 7.1f, 1.0f);
    in.inputs[0][1] = SEvalVec4::Floats(0.2f, 0.4f, 0.6f, 0.8f);
    in.inputs[1][1] = SEvalVec4::Floats(0.9f, 0.1f, 0.35f, 0.05f);
    // The transform's rows, then the colour's scale and bias.
    in.constants[0] = SEvalVec4::Floats(1.5f, 0.25f, -0.75f, 3.0f);
    in.constants[1] = SEvalVec4::Floats(-0.1f, 2.0f, 0.3f, -1.0f);
    in.constants[2] = SEvalVec4::Floats(0.7f, -0.2f, 1.1f, 0.5f);
    in.constants[3] = SEvalVec4::Floats(0.0f, 0.0f, -1.0f, 0.0f);
    in.constants[4] = SEvalVec4::Floats(1.25f, 0.5f, 3.0f, 2.0f);
    in.constants[5] = SEvalVec4::Floats(0.1f, -0.2f, 0.3f, 0.75f);
    return in;
}

// |got - want| within the dot product's tolerance for want = a . b.
::testing::AssertionResult DotWithin(float got, float want, const SEvalVec4& a, const SEvalVec4& b)
{
    float magnitude = 0.0f;
    for (unsigned int c = 0; c < 4; ++c)
    {
        magnitude += std::fabs(a.F(c) * b.F(c));
    }
    const float tolerance = 4 * kUlp * magnitude;
    if (std::fabs(got - want) <= tolerance)
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << got << " is not " << want << " within " << tolerance;
}

::testing::AssertionResult Within(float got, float want, float ulps)
{
    if (std::fabs(got - want) <= Ulps(want, ulps))
    {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << got << " is not " << want << " within " << ulps << " ulps";
}
} // namespace

// The transform vertex shader on two vertices: the position within the dot products'
// tolerance, the colour within that of its reciprocal square root, and the vertex header's
// second register the position divided by its w (1/w in w, a math-box reciprocal); the URB
// writes end the thread.
TEST(CompiledShadersOnTheInterpreter, TheTransformVertexKernelMatchesTheEvaluator)
{
    STransformVertexShader vs;
    ASSERT_NE(vs.shader(), nullptr);
    const SCompiledKernel kernel = CompileVertexKernel(vs.shader(), VertexKey());
    ASSERT_TRUE(kernel.ok) << "Create answered " << kernel.result;
    // Constants c0-c5: rows 1 to 3; two inputs, one URB row.
    EXPECT_EQ(kernel.constantReadOffset, 1u);
    EXPECT_EQ(kernel.constantReadLength, 3u);
    EXPECT_EQ(kernel.payloadStart, 1u);
    EXPECT_EQ(kernel.urbReadLength, 1u);
    const SVertexInputs in = VertexInputs();
    const SVertexRun run = RunVertexKernel(kernel, vs.shader(), in);
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_TRUE(run.urbWrites.back().Complete);
    for (unsigned int v = 0; v < 2; ++v)
    {
        SCOPED_TRACE("vertex " + std::to_string(v));
        const SEvalResult want = EvaluateVertex(vs.shader(), in, v);
        ASSERT_TRUE(want.ok) << want.error;
        ASSERT_EQ(run.outputs[v].count(0), 1u);
        ASSERT_EQ(run.outputs[v].count(1), 1u);
        const SEvalVec4 position = run.outputs[v].at(0);
        const SEvalVec4 colour = run.outputs[v].at(1);
        for (unsigned int c = 0; c < 4; ++c)
        {
            EXPECT_TRUE(DotWithin(position.F(c), want.Output(0).F(c), in.inputs[v].at(0),
                                  in.constants.at(c)))
                << "position channel " << c;
            EXPECT_TRUE(Within(colour.F(c), want.Output(1).F(c), 5)) << "colour channel " << c;
        }
        ASSERT_GE(run.entry[v].size(), 2u);
        const SEvalVec4 high = run.entry[v][1];
        const float w = want.Output(0).F(3);
        EXPECT_TRUE(Within(high.F(3), 1.0f / w, 4)) << "1/w";
        for (unsigned int c = 0; c < 3; ++c)
        {
            EXPECT_TRUE(Within(high.F(c), want.Output(0).F(c) / w, 6)) << "header channel " << c;
        }
    }
}

namespace
{
// A pixel dispatch of the kernel's width: subspans at (0, 0), (2, 0), (0, 2) and (2, 2) from
// the origin (1, 0.5), a perspective colour and texture coordinate whose planes are exact in
// binary (so the interpolation is exact and both sides read the same values), 1/w constant 1,
// and a 4 x 4 texture the coordinates address at texel centres: u = (dx + 1.5) / 4 with dx
// from -1 to 2, v = (dy + 1) / 4 with dy from -0.5 to 2.5.
SPixelInputs PixelInputs(unsigned int width)
{
    SPixelInputs in;
    in.originX = 1.0f;
    in.originY = 0.5f;
    in.subspans = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    in.subspans.resize(width / 4);
    in.planes[0] = {{{0.125f, 0.0625f, 0.25f},
                     {-0.0625f, 0.125f, 0.5f},
                     {0.0f, 0.0f, 0.75f},
                     {0.03125f, 0.03125f, 0.125f}}};
    in.planes[1] = {{{0.25f, 0.0f, 0.375f}, {0.0f, 0.25f, 0.25f}, {}, {}}};
    in.constants[0] = SEvalVec4::Floats(0.5f, 1.5f, -0.25f, 2.0f);
    in.texture.texel = [](uint32_t x, uint32_t y)
    {
        const float f = float(x + 4 * y) / 16.0f;
        return SEvalVec4::Floats(f, 1.0f - f, 0.5f * f, -0.3f);
    };
    return in;
}
} // namespace

// Both pixel shaders: the textured one for 16-pixel dispatch, the one with the subroutine for
// 8; every pixel's colour within 4 ulps of the evaluator's (the exp2 of the math box; the
// interpolation, multiply-add, texel and saturation before it are in the same order on both
// sides). The kernels hold compacted instructions, sample through the texture's binding-table
// entry and end with the last render-target write.
TEST(CompiledShadersOnTheInterpreter, TheTexturedPixelKernelsMatchTheEvaluator)
{
    for (const bool subroutine : {false, true})
    {
        SCOPED_TRACE(subroutine ? "with a subroutine" : "in the main function");
        STexturedPixelShader ps(subroutine);
        ASSERT_NE(ps.shader(), nullptr);
        const SCompiledKernel kernel = CompilePixelKernel(ps.shader(), PixelKey());
        ASSERT_TRUE(kernel.ok) << "Create answered " << kernel.result;
        EXPECT_EQ(kernel.width, subroutine ? 8u : 16u);
        EXPECT_GT(kernel.compacted, 0u);
        const SPixelInputs in = PixelInputs(kernel.width);
        const SPixelRun run = RunPixelKernel(kernel, ps.shader(), in);
        ASSERT_TRUE(run.ok) << run.error;
        EXPECT_TRUE(run.lastRenderTarget);
        ASSERT_FALSE(run.samplerBindingTableIndexes.empty());
        unsigned int checked = 0;
        for (unsigned int p = 0; p < kernel.width; ++p)
        {
            SCOPED_TRACE("pixel " + std::to_string(p));
            const SEvalResult want = EvaluatePixel(ps.shader(), in, p);
            ASSERT_TRUE(want.ok) << want.error;
            for (unsigned int c = 0; c < 4; ++c)
            {
                EXPECT_TRUE(Within(run.colour[p].F(c), want.Output(0).F(c), 4)) << "channel " << c;
                ++checked;
            }
        }
        EXPECT_EQ(checked, 4 * kernel.width);
    }
}

namespace
{
using namespace gfxtest::ir;

// A counting loop: o0.x counts the trips; r0.x is the loop's value, r1.x its test, r2.x the
// count. v0.x (an integer) and v0.y (a float) give each vertex its own bound.
struct SLoopCase
{
    const char* name;
    Program program;
    uint32_t trips[2]; // counted by hand, per vertex
};

CIns Count()
{
    return IAdd(DR(2, 0x1), R(2).X(), ImmI(1));
}

std::vector<SLoopCase> LoopCases()
{
    const CIns zero = Mov(DR(2, 0x1), ImmI(0));
    const CIns emit = Mov(DOut(0), R(2).X());
    std::vector<SLoopCase> cases;
    // for (i = 0; i < 3; ++i) count
    cases.push_back(
        {"ForThreeTrips",
         {zero, Mov(DR(0, 0x1), ImmI(0)), Loop(),
          Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_GE, DR(1, 0x1), {R(0).X(), ImmI(3)}),
          BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X()), Count(),
          IAdd(DR(0, 0x1), R(0).X(), ImmI(1)), EndLoop(), emit, Ret()},
         {3, 3}});
    // for (i = 5; i < 3; ++i): no trip
    cases.push_back(
        {"ForStartNotBelowEnd",
         {zero, Mov(DR(0, 0x1), ImmI(5)), Loop(),
          Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_GE, DR(1, 0x1), {R(0).X(), ImmI(3)}),
          BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X()), Count(),
          IAdd(DR(0, 0x1), R(0).X(), ImmI(1)), EndLoop(), emit, Ret()},
         {0, 0}});
    // while (n != 0) { count; --n } with n = v0.x: 2 and 5 trips.
    cases.push_back(
        {"WhileOnAValue",
         {zero, Mov(DR(0, 0x1), In(0).X()), Loop(), BreakC(SHADER_CONDITIONAL_ZERO, R(0).X()),
          Count(), IAdd(DR(0, 0x1), R(0).X(), ImmI(-1)), EndLoop(), emit, Ret()},
         {2, 5}});
    // f = 0; while (f < v0.y) { count; f += 1 } with v0.y = 3.5 and 1.0: 4 and 1 trips.
    cases.push_back(
        {"WhileOnAPredicate",
         {zero, Mov(DR(0, 0x1), ImmF(0.0f)), Loop(),
          Cmp(SHADER_OPCODE_FCMP, SHADER_COMPARISON_LT, DR(1, 0x1), {R(0).X(), In(0).Y()}),
          BreakC(SHADER_CONDITIONAL_ZERO, R(1).X()), Count(), Add(DR(0, 0x1), R(0).X(), ImmF(1.0f)),
          EndLoop(), emit, Ret()},
         {4, 1}});
    return cases;
}

std::vector<SLoopCase> NestedLoopCases()
{
    const CIns zero = Mov(DR(2, 0x1), ImmI(0));
    const CIns emit = Mov(DOut(0), R(2).X());
    std::vector<SLoopCase> cases;
    // for (i = 0; i < 3; ++i) { for (j = 0; j < 4;) { ++j; if (j == 2) continue; count }
    //                           if (i + 1 == 2) break; }
    // two outer trips of three counts each.
    cases.push_back(
        {"NestedWithContinueAndBreak",
         {zero,
          Mov(DR(0, 0x1), ImmI(0)),
          Loop(),
          Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_GE, DR(1, 0x1), {R(0).X(), ImmI(3)}),
          BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X()),
          Mov(DR(3, 0x1), ImmI(0)),
          Loop(),
          Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_GE, DR(1, 0x2), {R(3).X(), ImmI(4)}),
          BreakC(SHADER_CONDITIONAL_NONZERO, R(1).Y()),
          IAdd(DR(3, 0x1), R(3).X(), ImmI(1)),
          IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_EQ, R(3).X(), ImmI(2)),
          Continue(),
          EndIf(),
          Count(),
          EndLoop(),
          IAdd(DR(0, 0x1), R(0).X(), ImmI(1)),
          Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_EQ, DR(1, 0x4), {R(0).X(), ImmI(2)}),
          BreakC(SHADER_CONDITIONAL_NONZERO, R(1).Z()),
          EndLoop(),
          emit,
          Ret()},
         {6, 6}});
    return cases;
}

// Compiles the case on the family, runs its kernel on two vertices and checks each vertex's
// trip count against the hand count and the evaluator.
void ExpectTrips(const SLoopCase& c, unsigned int family)
{
    SCOPED_TRACE(std::string(c.name) + ", family " + std::to_string(family));
    SVertexInputs in;
    in.inputs[0][0] = SEvalVec4::Words(2, tSTD::FloatBits(3.5f), 0, 0);
    in.inputs[1][0] = SEvalVec4::Words(5, tSTD::FloatBits(1.0f), 0, 0);
    const SBuiltVertexShader built(
        c.program, SVertexDecls().Input(0, SHADER_USAGE_POSITION).Output(0, SHADER_USAGE_POSITION));
    ASSERT_NE(built.shader, nullptr);
    const SCompiledKernel kernel = CompileVertexKernel(built.shader, VertexKey(), family);
    ASSERT_TRUE(kernel.ok) << kernel.result;
    const SVertexRun run = RunVertexKernel(kernel, built.shader, in);
    ASSERT_TRUE(run.ok) << run.error;
    for (unsigned int v = 0; v < 2; ++v)
    {
        SCOPED_TRACE("vertex " + std::to_string(v));
        const SEvalResult want = EvaluateVertex(built.shader, in, v);
        ASSERT_TRUE(want.ok) << want.error;
        EXPECT_EQ(want.Output(0).U(0), c.trips[v]);
        ASSERT_EQ(run.outputs[v].count(0), 1u);
        EXPECT_EQ(run.outputs[v].at(0).U(0), c.trips[v]);
    }
}

constexpr unsigned int kVertexFamilies[] = {4, 6, 7};
} // namespace

// Small loop shaders through the real vertex compile chain on families 4, 6 and 7: the trip
// count each vertex writes equals the hand count and the evaluator's, the two vertices of a
// thread taking different counts where the bound comes from the input.
TEST(CompiledShadersOnTheInterpreter, VertexLoopsCountTheirTrips)
{
    for (const unsigned int family : kVertexFamilies)
    {
        for (const SLoopCase& c : LoopCases())
        {
            ExpectTrips(c, family);
        }
    }
}

// Nested loops with continue and break. Their kernel holds an odd number of compacted
// instructions, so compaction's zero fill behind it is half a native instruction.
TEST(CompiledShadersOnTheInterpreter, NestedVertexLoopsCountTheirTrips)
{
    for (const unsigned int family : kVertexFamilies)
    {
        for (const SLoopCase& c : NestedLoopCases())
        {
            ExpectTrips(c, family);
        }
    }
}

// The shader IR has one predicate register. A vertex shader predicated by predicate register 1
// does not compile (2, unsupported) on any family; predicate register 0 in its place runs, the
// vertex whose v0.x passes the test taking the predicated move. A flag copy from register 0 in
// place of the missing predicate would read the thread header's number as a flag: the header's
// register would then go to the shader's values and the URB write take its handles from
// another register.
TEST(CompiledShadersOnTheInterpreter, APredicateRegisterOtherThanZeroIsRefused)
{
    for (const unsigned int family : kVertexFamilies)
    {
        for (const uint32_t predicate : {0u, 1u})
        {
            SCOPED_TRACE("family " + std::to_string(family) + ", predicate register " +
                         std::to_string(predicate));
            const Program program = {Mov(DOut(0), ImmI(5)),
                                     Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_GE,
                                         DRegister(SHADER_REGISTER_FILE_PREDICATE, 0, 0xF),
                                         {In(0).X(), ImmI(3)}),
                                     Mov(DOut(0), ImmI(7)).Predicate(Pred(predicate).X()), Ret()};
            const SBuiltVertexShader built(
                program,
                SVertexDecls().Input(0, SHADER_USAGE_POSITION).Output(0, SHADER_USAGE_POSITION));
            ASSERT_NE(built.shader, nullptr);
            const SCompiledKernel kernel = CompileVertexKernel(built.shader, VertexKey(), family);
            if (predicate != 0)
            {
                EXPECT_FALSE(kernel.ok);
                EXPECT_EQ(kernel.result, 2u);
                continue;
            }
            ASSERT_TRUE(kernel.ok) << kernel.result;
            SVertexInputs in;
            in.inputs[0][0] = SEvalVec4::Words(2, 0, 0, 0);
            in.inputs[1][0] = SEvalVec4::Words(5, 0, 0, 0);
            const SVertexRun run = RunVertexKernel(kernel, built.shader, in);
            ASSERT_TRUE(run.ok) << run.error;
            ASSERT_EQ(run.outputs[0].count(0), 1u);
            ASSERT_EQ(run.outputs[1].count(0), 1u);
            EXPECT_EQ(run.outputs[0].at(0).U(0), 5u);
            EXPECT_EQ(run.outputs[1].at(0).U(0), 7u);
        }
    }
}

namespace
{
// The compose (c0.w, -c1.z, c0.x, |c1.x|) written as a swizzle instruction whose sources carry
// permuted swizzles: destination channel c takes channel c of source c after that source's
// swizzle, the form the program translator relies on where it composes (1, t.y, a.z, b.w)
// from whole registers. Reading each source's first selected channel in its place would give
// (c0.w, -c1.w, c0.z, |c1.y|).
CIns PermutedSwizzle(const SDestination& d)
{
    return Op(SHADER_OPCODE_MOVSWZ, {d},
              {C(0).Swizzle(0x1B), C(1).Swizzle(0x1B).Neg(), C(0).Swizzle(0x4E),
               C(1).Swizzle(0x39).Abs()});
}

const SEvalVec4 kComposeC0 = SEvalVec4::Floats(0.5f, 1.5f, -0.25f, 2.0f);
const SEvalVec4 kComposeC1 = SEvalVec4::Floats(-3.0f, -5.0f, 7.0f, -11.0f);
const SEvalVec4 kComposed = SEvalVec4::Floats(2.0f, -7.0f, 0.5f, 3.0f);
} // namespace

// The permuted compose in a pixel kernel (channel-serial) and in vertex kernels of families
// 4, 6 and 7 (channel-parallel): every pixel and vertex gets the same four values, the
// evaluator's.
TEST(CompiledShadersOnTheInterpreter, ASwizzleInstructionTakesChannelCOfSourceC)
{
    {
        SCOPED_TRACE("pixel kernel");
        SBuiltPixelShader built({PermutedSwizzle(DOut(0)), Ret()},
                                SPixelDecls().Output(0).Constant(0).Constant(1).Compiled());
        ASSERT_NE(built.shader, nullptr);
        const SCompiledKernel kernel = CompilePixelKernel(built.shader, PixelKey());
        ASSERT_TRUE(kernel.ok) << "Create answered " << kernel.result;
        SPixelInputs in = PixelInputs(kernel.width);
        in.constants[0] = kComposeC0;
        in.constants[1] = kComposeC1;
        const SPixelRun run = RunPixelKernel(kernel, built.shader, in);
        ASSERT_TRUE(run.ok) << run.error;
        ASSERT_EQ(run.colour.size(), kernel.width);
        for (unsigned int p = 0; p < kernel.width; ++p)
        {
            const SEvalResult want = EvaluatePixel(built.shader, in, p);
            ASSERT_TRUE(want.ok) << want.error;
            for (unsigned int c = 0; c < 4; ++c)
            {
                EXPECT_EQ(run.colour[p].U(c), kComposed.U(c)) << "pixel " << p << " channel " << c;
                EXPECT_EQ(want.Output(0).U(c), kComposed.U(c)) << "evaluator, channel " << c;
            }
        }
    }
    for (const unsigned int family : kVertexFamilies)
    {
        SCOPED_TRACE("vertex kernel, family " + std::to_string(family));
        SBuiltVertexShader built({Mov(DOut(0), In(0)), PermutedSwizzle(DOut(1)), Ret()},
                                 SVertexDecls()
                                     .Input(0, SHADER_USAGE_POSITION)
                                     .Output(0, SHADER_USAGE_POSITION)
                                     .Output(1));
        ASSERT_NE(built.shader, nullptr);
        built.shader->DeclareConstantRegister(0);
        built.shader->DeclareConstantRegister(1);
        const SCompiledKernel kernel = CompileVertexKernel(built.shader, VertexKey(), family);
        ASSERT_TRUE(kernel.ok) << kernel.result;
        SVertexInputs in = VertexInputs();
        in.constants.clear();
        in.constants[0] = kComposeC0;
        in.constants[1] = kComposeC1;
        const SVertexRun run = RunVertexKernel(kernel, built.shader, in);
        ASSERT_TRUE(run.ok) << run.error;
        for (unsigned int v = 0; v < 2; ++v)
        {
            ASSERT_EQ(run.outputs[v].count(1), 1u);
            for (unsigned int c = 0; c < 4; ++c)
            {
                EXPECT_EQ(run.outputs[v].at(1).U(c), kComposed.U(c))
                    << "vertex " << v << " channel " << c;
            }
        }
    }
}
