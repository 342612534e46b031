// Tests of the reference evaluator of the shader IR against values computed by hand: the
// arithmetic, integer, bitwise, compare and texel-load opcodes, operand swizzles, modifiers and
// masks, every flow-control construct, calls, and the runs it must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/shader/ShaderEvaluator.h"
#include "support/shader/ShaderIRBuilder.h"
#include "support/shader/ShaderListing.h"

using namespace gfxtest;
using namespace gfxtest::ir;

namespace
{
// Runs small IR programs through the reference evaluator and compares the registers left behind
// with hand-computed values. A test builds a Program from the builder helpers, seeds a
// CShaderEvaluator with inputs, constants or callbacks, and gets back an SEvalResult. That result
// carries ok and error next to the outputs, temporaries, emitted vertices and flags, so most tests
// check ok before reading values. Two parameterised tables cover single opcodes, separate tests
// cover resources, indexing, predicates and flow control, and RunQuad runs four evaluators
// together for derivatives. The last test checks the listing text instead of a run.
SEvalResult RunProgram(const Program& p, const CShaderEvaluator& e = CShaderEvaluator())
{
    return e.Run(Instructions(p));
}

SEvalVec4 F4(float x, float y, float z, float w)
{
    return SEvalVec4::Floats(x, y, z, w);
}

// ----- arithmetic -----

struct SAluCase
{
    // Shown in failure messages only. The suite names its cases by index, because these names
    // contain spaces and commas, which gtest does not accept in test names.
    const char* name;
    Program program; // writes o0
    SEvalVec4 expected;
};

class EvaluatorAlu : public ::testing::TestWithParam<SAluCase>
{
};

// Inputs of every case: v0 = (1, -2, 3, 0.5), v1 = (4, 5, -6, 2), c0 = (10, 20, 30, 40).
TEST_P(EvaluatorAlu, ComputesTheHandValue)
{
    // Each case gets its own evaluator, so nothing written by one program can reach the next.
    CShaderEvaluator e;
    e.SetInput(0, F4(1, -2, 3, 0.5f))
        .SetInput(1, F4(4, 5, -6, 2))
        .SetConstant(0, F4(10, 20, 30, 40));
    const SEvalResult r = RunProgram(GetParam().program, e);
    // Stop here on a refused program, so that the failure shows the evaluator's error and not a
    // confusing value mismatch.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Output(0), GetParam().expected) << GetParam().name;
}

// Shared by the cases below. They are const, so modifiers such as Neg and Swizzle give a new
// operand and leave these as they are.
const SOperand v0 = In(0);
const SOperand v1 = In(1);

INSTANTIATE_TEST_SUITE_P(
    Opcodes, EvaluatorAlu,
    ::testing::Values(
        SAluCase{"mov", {Mov(DOut(0), v0)}, F4(1, -2, 3, 0.5f)},
        SAluCase{"swizzle wzyx", {Mov(DOut(0), v0.Swizzle(0x1B))}, F4(0.5f, 3, -2, 1)},
        SAluCase{"negate", {Mov(DOut(0), v0.Neg())}, F4(-1, 2, -3, -0.5f)},
        SAluCase{"absolute", {Mov(DOut(0), v0.Abs())}, F4(1, 2, 3, 0.5f)},
        SAluCase{"negated absolute", {Mov(DOut(0), v0.Abs().Neg())}, F4(-1, -2, -3, -0.5f)},
        SAluCase{"write mask xz", {Mov(DOut(0), v1), Mov(DOut(0, 0x5), v0)}, F4(1, 5, 3, 2)},
        SAluCase{"saturate", {Mov(DOut(0).Saturate(), v1)}, F4(1, 1, 0, 1)},
        SAluCase{"constant", {Mov(DOut(0), C(0).Y())}, F4(20, 20, 20, 20)},
        SAluCase{"immediate vector", {Mov(DOut(0), ImmF4(1, 2, 3, 4))}, F4(1, 2, 3, 4)},
        SAluCase{"immediate scalar", {Mov(DOut(0), ImmF(7))}, F4(7, 7, 7, 7)},
        SAluCase{"add", {Add(DOut(0), v0, v1)}, F4(5, 3, -3, 2.5f)},
        SAluCase{"mul", {Mul(DOut(0), v0, v1)}, F4(4, -10, -18, 1)},
        SAluCase{"mad", {Op(SHADER_OPCODE_FMAD, {DOut(0)}, {v0, v1, ImmF(1)})}, F4(5, -9, -17, 2)},
        SAluCase{"div", {Op(SHADER_OPCODE_FDIV, {DOut(0)}, {v1, ImmF(2)})}, F4(2, 2.5f, -3, 1)},
        SAluCase{"max", {Op(SHADER_OPCODE_FMAX, {DOut(0)}, {v0, v1})}, F4(4, 5, 3, 2)},
        SAluCase{"min", {Op(SHADER_OPCODE_FMIN, {DOut(0)}, {v0, v1})}, F4(1, -2, -6, 0.5f)},
        SAluCase{"dp2", {Op(SHADER_OPCODE_FDP2, {DOut(0)}, {v0, v1})}, F4(-6, -6, -6, -6)},
        SAluCase{"dp3", {Op(SHADER_OPCODE_FDP3, {DOut(0)}, {v0, v1})}, F4(-24, -24, -24, -24)},
        SAluCase{"dp4", {Op(SHADER_OPCODE_FDP4, {DOut(0)}, {v0, v1})}, F4(-23, -23, -23, -23)},
        SAluCase{"dph", {Op(SHADER_OPCODE_FDPH, {DOut(0)}, {v0, v1})}, F4(-22, -22, -22, -22)},
        SAluCase{"cross", {Op(SHADER_OPCODE_FCRS, {DOut(0)}, {v0, v1})}, F4(-3, 18, 13, 1)},
        SAluCase{"lerp",
                 {Op(SHADER_OPCODE_FLERP, {DOut(0)}, {ImmF(0.25f), v1, v0})},
                 F4(1.75f, -0.25f, 0.75f, 0.875f)},
        SAluCase{"frc",
                 {Op(SHADER_OPCODE_FFRC, {DOut(0)}, {ImmF4(1.25f, -1.25f, 3, 0.5f)})},
                 F4(0.25f, 0.75f, 0, 0.5f)},
        SAluCase{"round down, up, toward zero, to even",
                 {Op(SHADER_OPCODE_FRNDD, {DOut(0, 0x1)}, {ImmF(-1.5f)}),
                  Op(SHADER_OPCODE_FRNDU, {DOut(0, 0x2)}, {ImmF(-1.5f)}),
                  Op(SHADER_OPCODE_FRNDZ, {DOut(0, 0x4)}, {ImmF(-1.5f)}),
                  Op(SHADER_OPCODE_FRNDE, {DOut(0, 0x8)}, {ImmF(2.5f)})},
                 F4(-2, -1, -1, 2)},
        SAluCase{"rcp, rsq, sqrt, sgn",
                 {Op(SHADER_OPCODE_FRCP, {DOut(0, 0x1)}, {ImmF(4)}),
                  Op(SHADER_OPCODE_FRSQ, {DOut(0, 0x2)}, {ImmF(4)}),
                  Op(SHADER_OPCODE_FSQRT, {DOut(0, 0x4)}, {ImmF(9)}),
                  Op(SHADER_OPCODE_FSGN, {DOut(0, 0x8)}, {ImmF(-3)})},
                 F4(0.25f, 0.5f, 3, -1)},
        SAluCase{"exp2, log2, pow",
                 {Op(SHADER_OPCODE_FEXP2, {DOut(0, 0x1)}, {ImmF(3)}),
                  Op(SHADER_OPCODE_FLOG2, {DOut(0, 0x2)}, {ImmF(8)}),
                  Op(SHADER_OPCODE_FPOW, {DOut(0, 0xC)}, {ImmF(2), ImmF(5)})},
                 F4(8, 3, 32, 32)},
        SAluCase{"sincos of 0", {Op(SHADER_OPCODE_FSINCOS, {DOut(0)}, {ImmF(0)})}, F4(1, 0, 0, 0)},
        SAluCase{"nrm3", {Op(SHADER_OPCODE_FNRM3, {DOut(0)}, {ImmF4(0, 0, 2, 6)})}, F4(0, 0, 1, 3)},
        SAluCase{"channel compose",
                 {Op(SHADER_OPCODE_MOVSWZ, {DOut(0)}, {v0, v1, C(0), ImmF(9)})},
                 F4(1, 5, 30, 9)},
        SAluCase{"compare less",
                 {Cmp(SHADER_OPCODE_FCMP, SHADER_COMPARISON_LT, DOut(0), {v0, v1})},
                 SEvalVec4::Words(~0u, ~0u, 0, ~0u)},
        SAluCase{"compare-select equal",
                 {Cmp(SHADER_OPCODE_FCMPSEL, SHADER_COMPARISON_EQ, DOut(0),
                      {v0, ImmF4(1, 2, 3, 4), ImmF(100), v1})},
                 F4(100, 5, 100, 2)},
        SAluCase{"conditional move",
                 {Op(SHADER_OPCODE_MOVCND, {DOut(0)}, {ImmU4(0, 1, 0, 7), v0, v1})
                      .Cond(SHADER_CONDITIONAL_ZERO)},
                 F4(1, 5, 3, 2)}),
    [](const ::testing::TestParamInfo<SAluCase>& info) { return std::to_string(info.index); });

// Cases compared as raw 32-bit words. They run on an unseeded evaluator, so their operands are
// immediates or registers the program has written itself.
struct SWordCase
{
    Program program; // writes o0
    SEvalVec4 expected;
};

class EvaluatorWords : public ::testing::TestWithParam<SWordCase>
{
};

TEST_P(EvaluatorWords, ComputesTheHandValue)
{
    const SEvalResult r = RunProgram(GetParam().program);
    ASSERT_TRUE(r.ok) << r.error;
    // Only the first instruction is listed on failure; it is enough to find the case, since these
    // cases have no name.
    EXPECT_EQ(r.Output(0), GetParam().expected) << Listing(Instructions(GetParam().program)[0]);
}

// Some values worked out: -7 / 2 truncates toward zero, quotient -3 and remainder -1. As unsigned,
// -3 is 0xFFFFFFFD, so umax picks it and umin picks 2. Shift counts use their low five bits, so 3
// shifted by 33 is 3 << 1 = 6. Converting -2.75 to unsigned clamps to 0. The signed product -3 *
// 0x40000000 is 0xFFFFFFFF40000000, the unsigned one 0x3FFFFFFF40000000: the low words agree and
// only the high words differ. The same words -1 and 0 compare greater as unsigned but not as
// signed.
INSTANTIATE_TEST_SUITE_P(
    IntegerAndBitwise, EvaluatorWords,
    ::testing::Values(
        SWordCase{{IAdd(DOut(0), ImmI4(5, -5, 0x7FFFFFFF, 0), ImmI(-7))},
                  SEvalVec4::Ints(-2, -12, 0x7FFFFFF8, -7)},
        SWordCase{{Mov(DR(0), ImmI(5)), IAdd(DOut(0), R(0).Neg(), ImmI(0))},
                  SEvalVec4::Ints(-5, -5, -5, -5)},
        SWordCase{{Op(SHADER_OPCODE_IMAD, {DOut(0)}, {ImmI(-3), ImmI(4), ImmI(2)})},
                  SEvalVec4::Ints(-10, -10, -10, -10)},
        SWordCase{{Op(SHADER_OPCODE_IMAX, {DOut(0, 0x1)}, {ImmI(-3), ImmI(2)}),
                   Op(SHADER_OPCODE_IMIN, {DOut(0, 0x2)}, {ImmI(-3), ImmI(2)}),
                   Op(SHADER_OPCODE_UMAX, {DOut(0, 0x4)}, {ImmI(-3), ImmI(2)}),
                   Op(SHADER_OPCODE_UMIN, {DOut(0, 0x8)}, {ImmI(-3), ImmI(2)})},
                  SEvalVec4::Ints(2, -3, -3, 2)},
        SWordCase{{Op(SHADER_OPCODE_IDIV, {DOut(0, 0x3), DOut(1)}, {ImmI(-7), ImmI(2)}),
                   Mov(DOut(0, 0xC), Out(1))},
                  SEvalVec4::Ints(-3, -3, -1, -1)},
        // Two-result multiplies: destination 0 the high word of the product, 1 the low word.
        SWordCase{
            {Op(SHADER_OPCODE_IMUL, {DOut(0, 0x1), DOut(1)}, {ImmI(-3), ImmI(0x40000000)}),
             Mov(DOut(0, 0x2), Out(1)),
             Op(SHADER_OPCODE_UMUL, {DOut(0, 0x4), DOut(1)}, {ImmU(0xFFFFFFFDu), ImmU(0x40000000)}),
             Mov(DOut(0, 0x8), Out(1))},
            SEvalVec4::Words(0xFFFFFFFFu, 0x40000000, 0x3FFFFFFF, 0x40000000)},
        SWordCase{{Op(SHADER_OPCODE_AND, {DOut(0, 0x1)}, {ImmU(0xF0F0), ImmU(0xFF00)}),
                   Op(SHADER_OPCODE_OR, {DOut(0, 0x2)}, {ImmU(0xF0F0), ImmU(0xFF00)}),
                   Op(SHADER_OPCODE_XOR, {DOut(0, 0x4)}, {ImmU(0xF0F0), ImmU(0xFF00)}),
                   Op(SHADER_OPCODE_NOT, {DOut(0, 0x8)}, {ImmU(0xF0F0)})},
                  SEvalVec4::Words(0xF000, 0xFFF0, 0x0FF0, 0xFFFF0F0F)},
        SWordCase{{Op(SHADER_OPCODE_SHL, {DOut(0, 0x1)}, {ImmU(3), ImmU(33)}),
                   Op(SHADER_OPCODE_USHR, {DOut(0, 0x2)}, {ImmU(0x80000000u), ImmU(4)}),
                   Op(SHADER_OPCODE_ISHR, {DOut(0, 0xC)}, {ImmU(0x80000000u), ImmU(4)})},
                  SEvalVec4::Words(6, 0x08000000, 0xF8000000, 0xF8000000)},
        SWordCase{{Op(SHADER_OPCODE_FTOI, {DOut(0, 0x1)}, {ImmF(-2.75f)}),
                   Op(SHADER_OPCODE_FTOU, {DOut(0, 0x2)}, {ImmF(-2.75f)}),
                   Op(SHADER_OPCODE_ITOF, {DOut(0, 0x4)}, {ImmI(-3)}),
                   Op(SHADER_OPCODE_UTOF, {DOut(0, 0x8)}, {ImmU(3)})},
                  SEvalVec4::Words(static_cast<uint32_t>(-2), 0, 0xC0400000u, 0x40400000u)},
        // Saturate clamps float results only: not a conversion's integer, but a conversion's
        // float.
        SWordCase{{Op(SHADER_OPCODE_FTOI, {DOut(0, 0x1).Saturate()}, {ImmF(2.75f)}),
                   Op(SHADER_OPCODE_FTOU, {DOut(0, 0x2).Saturate()}, {ImmF(7.5f)}),
                   Op(SHADER_OPCODE_ITOF, {DOut(0, 0x4).Saturate()}, {ImmI(-3)}),
                   Op(SHADER_OPCODE_UTOF, {DOut(0, 0x8).Saturate()}, {ImmU(3)})},
                  SEvalVec4::Words(2, 7, 0, 0x3F800000u)},
        // An unsigned source's negate is 0 - w; absolute leaves it.
        SWordCase{{Op(SHADER_OPCODE_NOT, {DOut(0, 0x1)}, {ImmU(5).Neg()}),
                   Op(SHADER_OPCODE_UTOF, {DOut(0, 0x2)}, {ImmU(0xFFFFFFFEu).Neg()}),
                   Op(SHADER_OPCODE_NOT, {DOut(0, 0xC)}, {ImmU(0x80000000u).Abs()})},
                  SEvalVec4::Words(4, 0x40000000u, 0x7FFFFFFFu, 0x7FFFFFFFu)},
        SWordCase{
            {Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_GT, DOut(0, 0x3), {ImmI(-1), ImmI(0)}),
             Cmp(SHADER_OPCODE_UCMP, SHADER_COMPARISON_GT, DOut(0, 0xC), {ImmI(-1), ImmI(0)})},
            SEvalVec4::Words(0, 0, ~0u, ~0u)}));

TEST(Evaluator, TexelLoadReadsTheFakeTextureAtIntegerCoordinates)
{
    CShaderEvaluator e;
    // The fake texel encodes its own arguments, with x and y packed as x * 10 + y, so swapped or
    // dropped coordinates change the result: (3, 4) gives 34 and (4, 3) would give 43.
    e.SetTexelLoad([](uint32_t resource, int32_t x, int32_t y, int32_t z, int32_t lod)
                   { return SEvalVec4::Ints(int32_t(resource), x * 10 + y, z, lod); });
    const SEvalResult r =
        RunProgram({Op(SHADER_OPCODE_LD, {DOut(0)}, {ImmI4(3, 4, 5, 1), Resource(2)})}, e);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Output(0), SEvalVec4::Ints(2, 34, 5, 1));
    // With no texel callback set, a load must fail the run and not return zeros.
    EXPECT_FALSE(RunProgram({Op(SHADER_OPCODE_LD, {DOut(0)}, {ImmI(0), Resource(0)})}).ok);
}

TEST(Evaluator, SampleAsksTheSamplerAtTheCoordinates)
{
    CShaderEvaluator e;
    // The fake sampler returns the resource and sampler numbers it was given. They differ (3 and
    // 2), so mixing up the two operands would be seen.
    e.SetSample(
        [](const gfxtest::SEvalSample& s)
        {
            return F4(float(s.resource), float(s.sampler), s.coordinates.F(0) + s.coordinates.F(1),
                      s.coordinates.F(2));
        });
    const Program p = {Op(SHADER_OPCODE_SAMPLE, {DOut(0)},
                          {In(1), Resource(3), Register(SHADER_REGISTER_FILE_SAMPLER, 2)})};
    // Inputs are read when the program runs, so they may be set after it has been built.
    e.SetInput(1, F4(0.25f, 0.5f, -1, 0));
    const SEvalResult r = RunProgram(p, e);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Output(0), F4(3, 2, 0.75f, -1));
    EXPECT_FALSE(RunProgram(p).ok) << "no sampler";
}

// Every sampling form passes its own operands: the level or bias in source 3 of 117 to 120,
// the reference after the coordinates, resource and sampler (and the level, in 119 and 120).
TEST(Evaluator, EverySamplingFormPassesItsFormLevelAndReference)
{
    const SOperand sampler = Register(SHADER_REGISTER_FILE_SAMPLER, 2);
    const struct
    {
        SHADER_OPCODE form;
        // Operands that follow the coordinates, resource and sampler. When a form has both, the
        // level comes before the reference: 3, then 0.75.
        std::vector<SOperand> extra;
        bool level;
        bool reference;
    } forms[] = {
        {SHADER_OPCODE_SAMPLE, {}, false, false},
        {SHADER_OPCODE_SAMPLE_B, {}, false, false},
        {SHADER_OPCODE_SAMPLE_L, {}, false, false},
        {SHADER_OPCODE_SAMPLE_P, {}, false, false},
        {SHADER_OPCODE_SAMPLE_C, {ImmF(0.75f)}, false, true},
        {SHADER_OPCODE_SAMPLE_S8B, {ImmF(0.75f)}, false, true},
        {SHADER_OPCODE_SAMPLE_S8C, {ImmF(0.75f)}, false, true},
        {SHADER_OPCODE_SAMPLE_C2, {ImmF(0.75f)}, false, true},
        {SHADER_OPCODE_SAMPLE_B2, {ImmF(3)}, true, false},
        {SHADER_OPCODE_SAMPLE_L2, {ImmF(3)}, true, false},
        {SHADER_OPCODE_SAMPLE_S8D, {ImmF(3), ImmF(0.75f)}, true, true},
        {SHADER_OPCODE_SAMPLE_S8E, {ImmF(3), ImmF(0.75f)}, true, true},
    };
    for (const auto& f : forms)
    {
        // Fresh for each form and captured by reference, so the callback's records can be examined
        // after the run. The size check below then proves that one sample instruction makes
        // exactly one request.
        std::vector<gfxtest::SEvalSample> seen;
        CShaderEvaluator e;
        e.SetSample(
            [&seen](const gfxtest::SEvalSample& s)
            {
                seen.push_back(s);
                return F4(1, 2, 3, 4);
            });
        e.SetInput(1, F4(0.25f, 0.5f, -1, 2));
        const SOperand c = In(1);
        const SOperand r3 = Resource(3);
        // None, one or two extra operands select a call with three, four or five sources. The
        // conditions also keep extra[0] and extra[1] from being read when they do not exist.
        const SEvalResult r =
            RunProgram({f.extra.empty() ? Op(f.form, {DOut(0)}, {c, r3, sampler})
                        : f.extra.size() == 1
                            ? Op(f.form, {DOut(0)}, {c, r3, sampler, f.extra[0]})
                            : Op(f.form, {DOut(0)}, {c, r3, sampler, f.extra[0], f.extra[1]})},
                       e);
        ASSERT_TRUE(r.ok) << f.form << ": " << r.error;
        EXPECT_EQ(r.Output(0), F4(1, 2, 3, 4));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].form, uint32_t(f.form));
        EXPECT_EQ(seen[0].resource, 3u);
        EXPECT_EQ(seen[0].sampler, 2u);
        EXPECT_EQ(seen[0].coordinates, F4(0.25f, 0.5f, -1, 2));
        EXPECT_EQ(seen[0].hasLevel, f.level) << f.form;
        // The scalar immediate 3 arrives in all four channels. Forms without a level must leave
        // the field at its default value, not merely clear hasLevel.
        EXPECT_EQ(seen[0].level, f.level ? F4(3, 3, 3, 3) : SEvalVec4()) << f.form;
        EXPECT_EQ(seen[0].hasReference, f.reference) << f.form;
        EXPECT_EQ(seen[0].reference, f.reference ? F4(0.75f, 0.75f, 0.75f, 0.75f) : SEvalVec4())
            << f.form;
    }
}

TEST(Evaluator, AGeometryProgramReadsInputVerticesAndEmitsStrips)
{
    CShaderEvaluator e;
    // The vertex comes first, then the input register: register 0 of vertices 0 and 1. The plain
    // input 0 set next is a separate value, read by operands that name no vertex.
    e.SetVertexInput(0, 0, F4(1, 0, 0, 0)).SetVertexInput(1, 0, F4(2, 0, 0, 0));
    e.SetInput(0, F4(9, 9, 9, 9));
    // The first emit captures o0 and o1 on strip 0, and the cut moves on to strip 1. The combined
    // emit and cut puts its vertex on strip 1 before starting strip 2, where the last vertex
    // lands. Later writes to o0 must not change vertices already emitted.
    const Program p = {
        Mov(DOut(0), In(0).OfVertex(1)),
        Mov(DOut(1, 0x1), ImmF(5)),
        Bare(SHADER_OPCODE_EMIT),
        Bare(SHADER_OPCODE_CUT),
        Mov(DOut(0), In(0).OfVertex(0)),
        Bare(SHADER_OPCODE_EMITCUT),
        Mov(DOut(0), In(0)),
        Bare(SHADER_OPCODE_EMIT),
    };
    const SEvalResult r = RunProgram(p, e);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.emitted.size(), 3u);
    EXPECT_EQ(r.emitted[0].outputs.at(0), F4(2, 0, 0, 0));
    // Only o1.x was written, so the other channels read 0.
    EXPECT_EQ(r.emitted[0].outputs.at(1), F4(5, 0, 0, 0));
    EXPECT_EQ(r.emitted[0].strip, 0u);
    EXPECT_EQ(r.emitted[1].outputs.at(0), F4(1, 0, 0, 0));
    EXPECT_EQ(r.emitted[1].strip, 1u);
    EXPECT_EQ(r.emitted[2].outputs.at(0), F4(9, 9, 9, 9)) << "without the vertex: SetInput's";
    EXPECT_EQ(r.emitted[2].strip, 2u);
    // The plain cut and the combined one each count once.
    EXPECT_EQ(r.cuts, 2u);
    EXPECT_EQ(Listing(Mov(DOut(0), In(0).OfVertex(2)).Get()), "mov o0, v[2]0");

    // Drop one vertex from a copy, so the emitted list is the only difference between the two
    // results.
    SEvalResult fewer = r;
    fewer.emitted.pop_back();
    EXPECT_FALSE(r.SameBehaviour(fewer)) << "emitted vertices are behaviour";
}

TEST(Evaluator, IndexedTemporariesAndConstantBuffersUseTheirElements)
{
    CShaderEvaluator e;
    // Two elements of the same buffer with different values, so a read that ignored the
    // displacement from 5 to 7 would return 52 instead of 72.
    e.SetConstantBuffer(1, 5, F4(50, 51, 52, 53)).SetConstantBuffer(1, 7, F4(70, 71, 72, 73));
    // The index is written with ImmI because an index register is read as an integer. The first
    // write goes to x2[3] directly, and the displaced read x2[1 + 2] has to find the same element.
    const Program p = {
        Mov(DIndexed(2, 3), ImmF(33)),
        Mov(DR(0, 0x1), ImmI(2)), // index register r0.x = 2
        Mov(DOut(0, 0x1), Indexed(2, 1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 0, 0)), // x2[1+2]
        Mov(DOut(0, 0x2), CB(1, 5).Y()),                                             // cb1[5].y
        Mov(DOut(0, 0x4), CB(1, 5).IndexedBy(SHADER_REGISTER_FILE_TEMP, 0, 0).Z()),  // cb1[7].z
        Mov(DOut(0, 0x8), Indexed(2, 0)), // never written: 0
    };
    const SEvalResult r = RunProgram(p, e);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Output(0), F4(33, 51, 72, 0));
}

TEST(Evaluator, IndexedInputsOutputsAndConstantRegistersAreDisplacedByTheirElement)
{
    CShaderEvaluator e;
    // Only the displaced registers c4 and v3 are seeded, so reading the base registers c2 or v1 by
    // mistake could not give the expected numbers.
    e.SetConstant(4, F4(40, 41, 42, 43)).SetInput(3, F4(30, 31, 32, 33));
    const Program p = {
        Mov(DR(0, 0x1), ImmI(2)),                                                 // r0.x = 2
        Mov(DOut(0, 0x1), C(2).IndexedBy(SHADER_REGISTER_FILE_TEMP, 0, 0)),       // c[2+2].x
        Mov(DOut(0, 0x2), In(1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 0, 0).Y()),  // v[1+2].y
        Mov(DOut(1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 0, 0), ImmF(7)),         // o[1+2]
        Mov(DOut(0, 0x4), Out(1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 0, 0).Z()), // o[1+2].z
    };
    const SEvalResult r = RunProgram(p, e);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Output(0), F4(40, 31, 7, 0));
    EXPECT_EQ(r.Output(3), F4(7, 7, 7, 7));
    // The displaced write went to o3. The base register o1 must have no entry at all, not even one
    // holding zeros.
    EXPECT_EQ(r.outputs.count(1), 0u);

    // An element that places the register below 0 ends the run.
    const Program below = {
        Mov(DR(0, 0x1), ImmI(-3)),
        Mov(DOut(0), C(2).IndexedBy(SHADER_REGISTER_FILE_TEMP, 0, 0)),
    };
    // 2 + -3 is -1, so the run has to report failure.
    EXPECT_FALSE(RunProgram(below).ok);
}

TEST(Evaluator, PredicatedInstructionsWriteWhereTheirPredicateHolds)
{
    CShaderEvaluator e;
    // A predicate channel holds when its word is not zero, so both -1 and 3 count as true: x and z
    // pass, y and w do not.
    e.SetPredicate(SEvalVec4::Ints(-1, 0, 3, 0)).SetPrimitiveId(41);
    // Seeded with known values, so the channels an instruction skips can be told apart from
    // channels set to zero.
    e.SetTemporary(1, F4(1, 2, 3, 4)).SetOutput(2, F4(20, 21, 22, 23));
    const Program p = {
        Mov(DR(1), ImmF(9)).Predicate(Pred(0)),            // x and z
        Mov(DOut(2), ImmF(8)).Predicate(Pred(0).Neg()),    // y and w: the inverted predicate
        Mov(DOut(3, 0x3), ImmF(7)).Predicate(Pred(0).Z()), // channel z tested in both
        Mov(DOut(4), Register(SHADER_REGISTER_FILE_FILE10, 0)),
        // The predicate register as a destination: a comparison's all-ones or zero.
        Cmp(SHADER_OPCODE_FCMP, SHADER_COMPARISON_GT,
            DRegister(SHADER_REGISTER_FILE_PREDICATE, 0, 0xF), {R(1), ImmF(5)}),
        Mov(DOut(5), ImmF(6)).Predicate(Pred(0)),
    };
    const SEvalResult r = RunProgram(p, e);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Temporary(1), F4(9, 2, 9, 4));
    EXPECT_EQ(r.Output(2), F4(20, 8, 22, 8));
    EXPECT_EQ(r.Output(3), F4(7, 7, 0, 0));
    // The test value is z, which is 3, so both channels in the write mask are written; testing x
    // and y separately would have skipped y.
    EXPECT_EQ(r.outputs.at(3).written, 0x3u);
    // 0xA is y and w, the channels where the inverted predicate holds.
    EXPECT_EQ(r.outputs.at(2).written, 0xAu) << "the value set before the run is not written";
    // The primitive id set above is read through this register file and appears in all four
    // channels as an integer.
    EXPECT_EQ(r.Output(4), SEvalVec4::Words(41, 41, 41, 41));
    // r1 = (9, 2, 9, 4) > 5: x and z.
    EXPECT_EQ(r.predicate, SEvalVec4::Words(0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0));
    // The move comes after the comparison that rewrote the predicate, so it follows the new value.
    // The pattern is again x and z, but now because r1 is 9 there.
    EXPECT_EQ(r.Output(5), F4(6, 0, 6, 0));

    // Only predicate register 0 exists, and flow control is not predicated.
    EXPECT_FALSE(RunProgram({Mov(DR(0), ImmF(1)).Predicate(Pred(1))}).ok);
    EXPECT_FALSE(RunProgram({Bare(SHADER_OPCODE_EMIT).Predicate(Pred(0))}).ok);
}

TEST(Evaluator, VertexAccessRegistersPickTheInputVertex)
{
    CShaderEvaluator e;
    // Two input registers of vertex 2 and, next, one of vertex 1. The value 13 is what a read of
    // v3 would return if it used the fixed vertex 1 and dropped both displacements.
    e.SetVertexInput(2, 3, F4(23, 0, 0, 0)).SetVertexInput(2, 5, F4(25, 0, 0, 0));
    e.SetVertexInput(1, 3, F4(13, 0, 0, 0));
    // r4 supplies vertex and register displacements through different channels, and x0[2] holds a
    // vertex number in an indexed temporary.
    e.SetTemporary(4, SEvalVec4::Ints(0, 1, 2, 0)).SetIndexedTemporary(0, 2, SEvalVec4::Ints(2));
    const Program p = {
        Mov(DOut(0), In(3).OfVertexIn(SHADER_REGISTER_FILE_TEMP, 4, 2)),    // vertex r4.z = 2
        Mov(DOut(1), In(3).OfVertexIn(SHADER_REGISTER_FILE_TEMP, 0, 0, 2)), // vertex x0[2].x
        // Vertex 1 + r4.y and input 3 + r4.z.
        Mov(DOut(2), In(3)
                         .OfVertex(1)
                         .OfVertexIn(SHADER_REGISTER_FILE_TEMP, 4, 1)
                         .IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 2)),
        Mov(DOut(3), Indexed(0, 2)),
    };
    const SEvalResult r = RunProgram(p, e);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Output(0), F4(23, 0, 0, 0));
    EXPECT_EQ(r.Output(1), F4(23, 0, 0, 0));
    // Vertex 1 + r4.y = 2 and input 3 + r4.z = 5 pick the value 25. Losing only the register
    // displacement would give 23.
    EXPECT_EQ(r.Output(2), F4(25, 0, 0, 0));
    EXPECT_EQ(r.Output(3), SEvalVec4::Ints(2));
    // The key of an indexed temporary holds the array number in its high 32 bits and the element
    // in its low 32. The cast is needed so that the shift is done in 64 bits.
    EXPECT_EQ(r.indexed.at(uint64_t(0) << 32 | 2), SEvalVec4::Ints(2));
    // Vertex access is for inputs only.
    EXPECT_FALSE(RunProgram({Mov(DOut(0), R(3).OfVertex(1))}).ok);
}

// ----- flow control -----

TEST(Evaluator, IfElseTakesTheBranchOfTheTest)
{
    // Two independent tests, each writing its own channel of o0. The second has no else, so when
    // its test fails the channel must stay unwritten.
    const Program p = {
        IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_GT, In(0).X(), ImmF(1)),
        Mov(DOut(0, 0x1), ImmF(10)),
        Else(),
        Mov(DOut(0, 0x1), ImmF(20)),
        EndIf(),
        If(SHADER_CONDITIONAL_ZERO, In(0).Y()),
        Mov(DOut(0, 0x2), ImmF(30)),
        EndIf(),
    };
    CShaderEvaluator big, small;
    // x = 2 takes the first branch (10), and y = 0 meets the zero condition (30).
    big.SetInput(0, F4(2, 0, 0, 0));
    // x = 0.5 goes to the else (20), and y = 1 skips the second block.
    small.SetInput(0, F4(0.5f, 1, 0, 0));
    EXPECT_EQ(RunProgram(p, big).Output(0), F4(10, 30, 0, 0));
    const SEvalResult r = RunProgram(p, small);
    EXPECT_EQ(r.Output(0), F4(20, 0, 0, 0));
    // o0.y reads 0 either way; the written mask is what shows that the skipped block did not store
    // a zero.
    EXPECT_EQ(r.outputs.at(0).written, 0x1u);
}

TEST(Evaluator, LoopsRepeatUntilTheirExit)
{
    // r0.x counts; loop: break when r0.x >= 3; o0.x += 2; continue skips the add when r0.x == 1.
    const Program loop = {
        Mov(DR(0), ImmF(0)),
        Loop(),
        Op(SHADER_OPCODE_BREAK_FCMP, {}, {R(0).X(), ImmF(3)}).Cmp(SHADER_COMPARISON_GE),
        Add(DR(0, 0x1), R(0).X(), ImmF(1)),
        IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_EQ, R(0).X(), ImmF(2)),
        Continue(),
        EndIf(),
        Add(DOut(0, 0x1), Out(0).X(), ImmF(2)),
        EndLoop(),
    };
    // r0.x is incremented to 1, 2 and 3 in three passes. The pass that reaches 2 continues before
    // the add, so o0.x gets 2 + 0 + 2 = 4, and the fourth test of r0.x >= 3 leaves the loop.
    EXPECT_EQ(RunProgram(loop).Output(0).F(0), 4.0f);

    // do ... until r0.x is non-zero (one pass), with an inner while running while v0.x != 0.
    const Program doWhile = {
        Mov(DR(1), In(0)),
        Do(),
        Op(SHADER_OPCODE_WHILE, {}, {R(1).X()}),
        Op(SHADER_OPCODE_FADD, {DR(1, 0x1)}, {R(1).X(), ImmF(-1)}),
        Add(DOut(0, 0x1), Out(0).X(), ImmF(1)),
        Bare(SHADER_OPCODE_ENDWHILE),
        EndDoC(SHADER_CONDITIONAL_ZERO, ImmU(0)),
    };
    // The inner loop counts r1.x down 3, 2, 1 and stops at exactly 0, adding 1 to o0.x each time.
    // The outer loop ends after one pass, because its closing test asks whether the constant 0 is
    // zero.
    CShaderEvaluator three;
    three.SetInput(0, F4(3, 0, 0, 0));
    EXPECT_EQ(RunProgram(doWhile, three).Output(0).F(0), 3.0f);

    // for r2.x from 1 while < 10 step 3: o0.x += r2.x (1 + 4 + 7).
    const Program forLoop = {
        Op(SHADER_OPCODE_FOR, {DR(2, 0x1)}, {ImmI(1), ImmI(10), ImmI(3)}),
        IAdd(DOut(0, 0x1), Out(0).X(), R(2).X()),
        Bare(SHADER_OPCODE_ENDFOR),
    };
    // The bound is exclusive: after 7 the counter is 10 and the loop ends. The sum is read as an
    // integer because both the counter and the add are integer.
    EXPECT_EQ(RunProgram(forLoop).Output(0).I(0), 12);
}

TEST(Evaluator, BreakLeavesOnlyTheInnermostConstruct)
{
    // The inner loop breaks at once; the outer one runs until r0.x reaches 2.
    const Program p = {
        Loop(),
        Add(DR(0, 0x1), R(0).X(), ImmF(1)),
        Loop(),
        Break(),
        EndLoop(),
        Add(DOut(0, 0x1), Out(0).X(), ImmF(1)),
        Cmp(SHADER_OPCODE_FCMP, SHADER_COMPARISON_GE, DR(1, 0x1), {R(0).X(), ImmF(2)}),
        BreakC(SHADER_CONDITIONAL_NONZERO, R(1).X()),
        EndLoop(),
    };
    // In pass one r0.x is 1 and the comparison gives 0; in pass two it is 2 and gives all ones,
    // which ends the outer loop. Each pass adds 1 to o0.x. If the inner break also left the outer
    // loop, the add would never run and o0.x would stay 0.
    const SEvalResult r = RunProgram(p);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Output(0).F(0), 2.0f);
}

TEST(Evaluator, SwitchJumpsToItsCaseAndFallsThrough)
{
    // The default sits between two cases on purpose, so the test shows that it is found wherever
    // it stands and that it falls through like any other label.
    const Program p = {
        Switch(In(0).X()),
        Case(1),
        Add(DOut(0, 0x1), Out(0).X(), ImmF(1)),
        Case(2),
        Add(DOut(0, 0x1), Out(0).X(), ImmF(10)),
        Break(),
        Default(),
        Add(DOut(0, 0x1), Out(0).X(), ImmF(100)),
        Case(3),
        Add(DOut(0, 0x1), Out(0).X(), ImmF(1000)),
        EndSwitch(),
        Add(DOut(0, 0x2), Out(0).Y(), ImmF(1)),
    };
    // Selector 1 runs 1 + 10 and stops at the break. 2 enters at its own label for 10, and 3 skips
    // the default for 1000. The values 4 and 0 match no case, so they run the default's 100 and
    // fall into case 3: 1100.
    const std::vector<std::pair<uint32_t, float>> cases = {
        {1, 11}, {2, 10}, {3, 1000}, {4, 1100}, {0, 1100}};
    for (const auto& [selector, expected] : cases)
    {
        CShaderEvaluator e;
        // The selector is set as an integer word, because case labels are integers; a float 1
        // would be the word 0x3F800000 and match none of them.
        e.SetInput(0, SEvalVec4::Words(selector, 0, 0, 0));
        const SEvalResult r = RunProgram(p, e);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.Output(0).F(0), expected) << "selector " << selector;
        // The add after the switch ran exactly once, whether the switch was left by a break or by
        // reaching its end.
        EXPECT_EQ(r.Output(0).F(1), 1.0f);
    }
}

TEST(Evaluator, CallsEnterLabelledFunctionsAndReturn)
{
    // main: call 5 twice, conditional call 6 when v0.x is non-zero, conditional return.
    const Program p = {
        Call(5),
        Call(5),
        CallC(SHADER_CONDITIONAL_NONZERO, In(0).X(), 6),
        RetC(SHADER_CONDITIONAL_NONZERO, In(0).Y()),
        Add(DOut(0, 0x2), Out(0).Y(), ImmF(1)),
        Ret(),
        Label(5),
        Add(DOut(0, 0x1), Out(0).X(), ImmF(1)),
        Ret(),
        Label(6),
        Add(DOut(0, 0x1), Out(0).X(), ImmF(10)),
        Label(7), // running into the next label returns
        Add(DOut(0, 0x1), Out(0).X(), ImmF(100)),
        Ret(),
    };
    // The unseeded evaluator reads 0 for v0, so neither the conditional call nor the conditional
    // return is taken.
    CShaderEvaluator none, both;
    both.SetInput(0, SEvalVec4::Words(1, 1, 0, 0));
    const SEvalResult a = RunProgram(p, none);
    ASSERT_TRUE(a.ok) << a.error;
    // Two calls of function 5 add 1 each, and the main code goes on to set y to 1.
    EXPECT_EQ(a.Output(0), F4(2, 1, 0, 0));
    const SEvalResult b = RunProgram(p, both);
    ASSERT_TRUE(b.ok) << b.error;
    // 2 + 10 from function 6. Had it run on into label 7, this would be 112.
    EXPECT_EQ(b.Output(0).F(0), 12.0f);
    // The conditional return left main before the add to o0.y, so only x was written.
    EXPECT_EQ(b.outputs.at(0).written, 0x1u);
}

TEST(Evaluator, RunsAShaderFromItsListOrItsFunctions)
{
    // Function 3 stands after main's return, so r0 can only become 4 through the call, and o0
    // shows that control came back to the next instruction.
    SBuiltShader s({Call(3), Mov(DOut(0), R(0)), Ret(), Label(3), Mov(DR(0), ImmF(4)), Ret()});
    ASSERT_NE(s.shader, nullptr);
    // PreCompile must report 1 before the shader is run; the assertions stop the test otherwise.
    ASSERT_EQ(s.shader->PreCompile(), 1u);
    const SEvalResult r = CShaderEvaluator().Run(s.shader);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Output(0), F4(4, 4, 4, 4));
    EXPECT_EQ(r.Temporary(0), F4(4, 4, 4, 4));
}

TEST(Evaluator, DiscardSetsTheFlagAndGoesOn)
{
    const Program p = {
        Op(SHADER_OPCODE_DISCARD_FCMP, {}, {In(0).X(), ImmF(0)}).Cmp(SHADER_COMPARISON_LT),
        Mov(DOut(0), ImmF(1)),
    };
    CShaderEvaluator negative;
    negative.SetInput(0, F4(-1, 0, 0, 0));
    // Without a seeded input v0.x is 0, and 0 < 0 is false: the comparison is strict.
    EXPECT_FALSE(RunProgram(p).discarded);
    const SEvalResult r = RunProgram(p, negative);
    EXPECT_TRUE(r.discarded);
    // The move after the discard still ran, so callers have to look at the flag and not expect the
    // outputs to be missing.
    EXPECT_EQ(r.Output(0).F(0), 1.0f);
}

TEST(Evaluator, RefusesWhatItCannotRun)
{
    // Each entry is a program whose run has to end with an error. They cover opcodes, broken
    // nesting, missing targets and runs that never finish.
    const std::vector<std::pair<const char*, Program>> refused = {
        {"derivative outside a quad", {Op(SHADER_OPCODE_FDDX, {DOut(0)}, {In(0)})}},
        {"unknown opcode", {Op(SHADER_OPCODE_FOP25, {DOut(0)}, {In(0), In(0), In(0)})}},
        {"loop left open", {Loop(), Mov(DOut(0), In(0))}},
        {"mismatched loop end", {Loop(), Bare(SHADER_OPCODE_ENDWHILE)}},
        {"break outside loops", {Break()}},
        {"code before the first label", {Switch(In(0).X()), Mov(DOut(0), In(0)), EndSwitch()}},
        {"unknown function", {Call(9)}},
        {"endless loop", {Loop(), EndLoop()}},
        {"endless recursion", {Call(1), Ret(), Label(1), Call(1), Ret()}},
    };
    for (const auto& [name, program] : refused)
    {
        CShaderEvaluator e;
        // The last two programs would never end by themselves, so the step limit is what stops
        // them; a small one keeps the test short.
        e.SetStepLimit(10000);
        const SEvalResult r = RunProgram(program, e);
        EXPECT_FALSE(r.ok) << name;
        // A refusal must also say why, since other tests print this text when a run fails.
        EXPECT_FALSE(r.error.empty()) << name;
    }
}

// ----- derivatives over a quad -----

// The four pixels of a quad, lane 0 top left (x 0, y 0), 1 top right, 2 bottom left, 3 bottom
// right, with v0 = (3x + 5y + 1, xy, -2y, 7) and v1 = (x, y, 0, 0).
std::vector<CShaderEvaluator> Quad()
{
    std::vector<CShaderEvaluator> lanes(4);
    for (unsigned int l = 0; l < 4; ++l)
    {
        // The low bit of the lane number is the column and the next bit the row, so lane 2 is x =
        // 0, y = 1.
        const float x = float(l & 1);
        const float y = float(l >> 1);
        // The terms are chosen so that each derivative is easy to tell: 3 and 5 for the two
        // directions in x, a mixed term xy in y that differs between rows and columns, a value
        // that changes only down the column in z, and a constant in w. Lane 3 holds (9, 1, -2, 7).
        lanes[l].SetInput(0, F4(3 * x + 5 * y + 1, x * y, -2 * y, 7));
        lanes[l].SetInput(1, F4(x, y, 0, 0));
    }
    return lanes;
}

TEST(EvaluatorQuad, DerivativesAreTheDifferencesAcrossTheRowAndTheColumn)
{
    // ddx = v(1, y) - v(0, y) = (3, y, 0, 0); ddy = v(x, 1) - v(x, 0) = (5, x, -2, 0); the
    // source's swizzle and negation come first: ddy(-v0.yxzw).xy = (-x, -5).
    const Program p = {
        Op(SHADER_OPCODE_FDDX, {DOut(0)}, {In(0)}),
        Op(SHADER_OPCODE_FDDY, {DOut(1)}, {In(0)}),
        Op(SHADER_OPCODE_FDDY, {DOut(2, 0x3)}, {In(0).Swizzle(0xE1).Neg()}),
    };
    // One program and four evaluators; the result has one entry per lane, in the same order.
    const std::vector<SEvalResult> r = RunQuad(Instructions(p), Quad());
    ASSERT_EQ(r.size(), 4u);
    for (unsigned int l = 0; l < 4; ++l)
    {
        const float x = float(l & 1);
        const float y = float(l >> 1);
        ASSERT_TRUE(r[l].ok) << l << ": " << r[l].error;
        // The y channel depends on the row: the upper lanes give 0 and the lower ones 1. A
        // derivative taken across the top row for the whole quad would miss this.
        EXPECT_EQ(r[l].Output(0), F4(3, y, 0, 0)) << l;
        EXPECT_EQ(r[l].Output(1), F4(5, x, -2, 0)) << l;
        // Subtracting from 0.0f gives +0 when x is 0, whereas -x would give -0, which has a
        // different bit pattern.
        EXPECT_EQ(r[l].Output(2), F4(0.0f - x, -5, 0, 0)) << l;
        EXPECT_EQ(r[l].outputs.at(2).written, 0x3u) << l;
    }
}

TEST(EvaluatorQuad, DerivativesOfComputedValuesInLoopsAndUniformBranches)
{
    // t = v1.x * v1.x + v1.y (x^2 + y); in a loop run twice, o0 accumulates ddx(t) = 1 per
    // pass and the taken branch adds ddy(t) = 1: o0.x = 3 in every lane.
    const Program p = {
        Mul(DR(0), In(1).X(), In(1).X()),
        Add(DR(0), R(0), In(1).Y()),
        Mov(DR(1), ImmI(0)),
        Mov(DOut(0), ImmF(0)),
        Loop(),
        IfCmp(SHADER_OPCODE_IF_ICMP, SHADER_COMPARISON_GE, R(1).X(), ImmI(2)),
        Break(),
        EndIf(),
        Op(SHADER_OPCODE_FDDX, {DR(2)}, {R(0)}),
        Add(DOut(0), Out(0), R(2)),
        IAdd(DR(1), R(1), ImmI(1)),
        EndLoop(),
        IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_GT, In(0).W(), ImmF(0)),
        Op(SHADER_OPCODE_FDDY, {DR(2)}, {R(0)}),
        Add(DOut(0), Out(0), R(2)),
        EndIf(),
    };
    // t is 0, 1, 1 and 2 in lanes 0 to 3, so both differences are 1 everywhere. v0.w is 7 in every
    // lane, so all four take the last branch and arrive at the second derivative together.
    const std::vector<SEvalResult> r = RunQuad(Instructions(p), Quad());
    for (unsigned int l = 0; l < 4; ++l)
    {
        ASSERT_TRUE(r[l].ok) << l << ": " << r[l].error;
        EXPECT_EQ(r[l].Output(0).F(0), 3.0f) << l;
    }
}

TEST(EvaluatorQuad, LanesThatReachADerivativeApartFail)
{
    // Only the right-hand pixels (v1.x = 1) take the branch with the derivative.
    const Program p = {
        IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_GT, In(1).X(), ImmF(0.5f)),
        Op(SHADER_OPCODE_FDDX, {DOut(0)}, {In(0)}),
        EndIf(),
    };
    // Lanes 1 and 3 wait at the derivative while lanes 0 and 2 run past it to the end, so the
    // neighbours' values do not exist.
    const std::vector<SEvalResult> r = RunQuad(Instructions(p), Quad());
    for (unsigned int l = 0; l < 4; ++l)
    {
        // All four lanes fail, including the two that never took the branch.
        EXPECT_FALSE(r[l].ok) << l;
        EXPECT_NE(r[l].error.find("apart"), std::string::npos) << r[l].error;
    }
    // A failure in one lane stops the quad; a quad needs four lanes.
    const Program unknown = {Op(SHADER_OPCODE_FOP25, {DOut(0)}, {In(0), In(0), In(0)}),
                             Op(SHADER_OPCODE_FDDX, {DOut(0)}, {In(0)})};
    for (const SEvalResult& lane : RunQuad(Instructions(unknown), Quad()))
    {
        EXPECT_FALSE(lane.ok);
    }
    // Even with too few lanes the result has at least one entry, so the failure can be read from
    // element 0.
    EXPECT_FALSE(RunQuad(Instructions(p), std::vector<CShaderEvaluator>(3))[0].ok);
}

TEST(Evaluator, SameBehaviourComparesOnlyWrittenOutputChannels)
{
    SEvalResult a, b;
    // The two results agree in x, their one written channel. The other channels and, below, a
    // temporary differ, and neither may count as behaviour.
    a.outputs[0].value = F4(1, 2, 3, 4);
    a.outputs[0].written = 0x1;
    b.outputs[0].value = F4(1, 9, 9, 9);
    b.outputs[0].written = 0x1;
    b.temporaries[5] = F4(1, 1, 1, 1);
    EXPECT_TRUE(a.SameBehaviour(b));
    // Now b also claims to have written y, so the masks differ.
    b.outputs[0].written = 0x3;
    EXPECT_FALSE(a.SameBehaviour(b));
    // Put the mask back first, so that the discard flag alone makes the next comparison fail.
    b.outputs[0].written = 0x1;
    b.discarded = true;
    EXPECT_FALSE(a.SameBehaviour(b));
}

TEST(ShaderListing, PrintsOperandsInTheTextForm)
{
    // A single-channel source is printed with its channel repeated four times, while a full write
    // mask and the identity swizzle are left out. The comparison becomes a suffix of the opcode
    // name.
    EXPECT_EQ(Listing(Cmp(SHADER_OPCODE_UCMPSEL, SHADER_COMPARISON_EQ, DR(7),
                          {In(0).X(), ImmU(2), ImmI(-1), R(7)})
                          .Get()),
              "ucmpsel_eq r7, v0.xxxx, l(2), l(-1), r7");
    // A partial mask lists its channels (0x5 is x and z), saturate follows as _sat, and float
    // immediates carry an f that integer ones lack.
    EXPECT_EQ(Listing(Mov(DOut(1, 0x5).Saturate(), ImmF4(0.5f, 1, 2, 3)).Get()),
              "mov o1.xz_sat, l(0.5f, 1f, 2f, 3f)");
    // The condition is a suffix as well, and the label called is printed after an @ with no comma
    // before it.
    EXPECT_EQ(Listing(CallC(SHADER_CONDITIONAL_ZERO, R(1).X().Neg(), 4).Get()),
              "callc_z -r1.xxxx @4");
    // The displacement is shown inside the brackets, after the fixed element, with the register
    // channel it is read from: channel 1 prints as y.
    EXPECT_EQ(Listing(Mov(DR(0), CB(2, 3).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1)).Get()),
              "mov r0, cb2[3 + r4.y]");
}
} // namespace
