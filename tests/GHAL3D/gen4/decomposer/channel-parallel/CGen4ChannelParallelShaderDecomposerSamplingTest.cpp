// Tests of the cube-map operations and the gradient and eight-channel sample handlers of the
// channel-parallel decomposer: what they emit (registers named by their symbol-table rows),
// and on the LIR evaluator the operands the sampler messages receive, against a plain C++
// reference of face selection, face coordinates and finite differences of them.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-parallel/ChannelParallelSamplingTestSupport.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "support/AllocFailure.h"

using namespace cpsampling;

namespace
{
struct SCubeCase
{
    const char* name;
    float v[3];
    float dx[3];
    float dy[3];
    unsigned int face;
};

SEvalVec4 Vec(const float v[3], float w = 0)
{
    return SEvalVec4::Floats(v[0], v[1], v[2], w);
}
} // namespace

// The three cube-map operations instruction by instruction: face selection with the source
// swizzles (a move only for a swizzle that is not the identity, the reciprocal reading |t.z|
// as the move hook gives nothing), the face-coordinate derivatives with the product's sign by
// face, and the scaling of a direction with and without the projective sign.
TEST(CGen4ChannelParallelSampling, CubeMapSequences)
{
    SSampling s;
    ASSERT_NE(s.cp, nullptr);
    {
        lirtest::LIRList list;
        const ir::CIns in =
            Gradient(ir::DR(2), ir::R(3).Swizzle(0x1B), ir::Resource(kCube), ir::R(4), ir::R(5).Y());
        EXPECT_EQ(s.cp->CubeMapGradientTextureCoordinates(in.Get(), list.get()), 1u);
        const std::vector<std::string> expected = {
            "MOV_I (8) r{S5}.x <- #0x4",
            "FCMP (8) f{F0} <- |r{S0}.yyyy|, |r{S0}.zzzz| {gt}",
            "FSEL (8) r{S5}.z <- f{F0}, r{S0}.yyyy, r{S0}.zzzz",
            "USEL_I (8) r{S5}.x <- f{F0}, r{S5}, #0x2",
            "FCMP (8) f{F0} <- |r{S5}.zzzz|, |r{S0}.wwww| {gt}",
            "FSEL (8) r{S5}.z <- f{F0}, r{S5}.zzzz, r{S0}.wwww",
            "USEL_I (8) r{S5}.x <- f{F0}, r{S5}, #0x0",
            "ADD_I (8) r{S5}.y <- r{S5}.xxxx, #0x1",
            "FCMP_I (8) f{F0} <- r{S5}.zzzz, #0x0 {lt}",
            "USEL (8) r{S5}.x <- f{F0}, r{S5}.yyyy, r{S5}",
            "FRCP (8) r{S5}.z <- |r{S5}.zzzz| {MrfSrc(1)}",
            "FMOV (8) r{S0} <- r{S0}.wzyx",
            "FMUL (8) r{S0}.xyz <- r{S0}, r{S5}.zzzz",
            "FMUL (8) r{S3}.xyz <- r{S3}, r{S5}.zzzz",
            "FMOV (8) r{S4} <- r{S4}.yyyy",
            "FMUL (8) r{S4}.xyz <- r{S4}, r{S5}.zzzz",
        };
        EXPECT_EQ(s.Lines(*list.get()), expected);
    }
    const struct
    {
        unsigned int face;
        std::vector<std::string> lines;
    } faces[] = {
        // +X: both coordinates negated on a positive face, so the products keep their sign.
        {0,
         {"FMOV (8) r{S2}.x <- -r{S0}.zzzz", "FMOV (8) r{S2}.y <- -r{S0}.yyyy",
          "FMAD (8) r{S6}.x <- r{S3}.xxxx, r{S0}.zzzz, -r{S3}.zzzz",
          "FMAD (8) r{S6}.y <- r{S3}.xxxx, r{S0}.yyyy, -r{S3}.yyyy",
          "FMAD (8) r{S7}.x <- r{S4}.xxxx, r{S0}.zzzz, -r{S4}.zzzz",
          "FMAD (8) r{S7}.y <- r{S4}.xxxx, r{S0}.yyyy, -r{S4}.yyyy"}},
        // +Y: neither negated on a positive face: both products negated.
        {2,
         {"FMOV (8) r{S2}.x <- r{S0}.xxxx", "FMOV (8) r{S2}.y <- r{S0}.zzzz",
          "FMAD (8) r{S6}.x <- -r{S3}.yyyy, r{S0}.xxxx, r{S3}.xxxx",
          "FMAD (8) r{S6}.y <- -r{S3}.yyyy, r{S0}.zzzz, r{S3}.zzzz",
          "FMAD (8) r{S7}.x <- -r{S4}.yyyy, r{S0}.xxxx, r{S4}.xxxx",
          "FMAD (8) r{S7}.y <- -r{S4}.yyyy, r{S0}.zzzz, r{S4}.zzzz"}},
        // -Y: s kept on a negative face keeps its product; t negated negates it.
        {3,
         {"FMOV (8) r{S2}.x <- r{S0}.xxxx", "FMOV (8) r{S2}.y <- -r{S0}.zzzz",
          "FMAD (8) r{S6}.x <- r{S3}.yyyy, r{S0}.xxxx, r{S3}.xxxx",
          "FMAD (8) r{S6}.y <- -r{S3}.yyyy, r{S0}.zzzz, -r{S3}.zzzz",
          "FMAD (8) r{S7}.x <- r{S4}.yyyy, r{S0}.xxxx, r{S4}.xxxx",
          "FMAD (8) r{S7}.y <- -r{S4}.yyyy, r{S0}.zzzz, -r{S4}.zzzz"}},
    };
    for (const auto& f : faces)
    {
        SCOPED_TRACE(f.face);
        lirtest::LIRList list;
        CP::SCubeMapDerivatives record = CP::CubeMapFace(f.face);
        EXPECT_EQ(s.cp->ComputeSecondDerivatives(record, list.get()), 1u);
        EXPECT_EQ(s.Lines(*list.get()), f.lines);
    }
    // The face table as every gradient sample fills it (a face beyond 5 is face 0's).
    for (unsigned int f = 0; f < 7; ++f)
    {
        const CP::SCubeMapDerivatives& r = CP::CubeMapFace(f);
        const SFace& e = kFaces[f < 6 ? f : 0];
        EXPECT_EQ(r.m_MajorAxis, e.major);
        EXPECT_EQ(r.m_SAxis, e.s);
        EXPECT_EQ(r.m_TAxis, e.t);
        EXPECT_EQ(r.m_PositiveFace, e.positive);
        EXPECT_EQ(r.m_NegateS, e.negateS);
        EXPECT_EQ(r.m_NegateT, e.negateT);
    }
    const struct
    {
        const char* name;
        ir::CIns in;
        bool projective;
        std::vector<std::string> lines;
    } scales[] = {
        {"identity swizzle: no move",
         Simd8(115, ir::DR(2), ir::R(3), ir::Resource(kCube), ir::R(4).X()), false,
         {"FCMP (8) f{F0} <- |r{S0}.xxxx|, |r{S0}.yyyy| {ge}",
          "FSEL (8) r{D1}.x <- f{F0}, |r{S0}.xxxx|, |r{S0}.yyyy|",
          "FCMP (8) f{F0} <- |r{D1}.xxxx|, |r{S0}.zzzz| {ge}",
          "FSEL (8) r{D1}.x <- f{F0}, |r{D1}.xxxx|, |r{S0}.zzzz|",
          "FRCP (8) r{D1}.x <- r{D1} {MrfSrc(1)}", "FMUL (8) r{S0}.xyz <- r{S0}, r{D1}.xxxx"}},
        {"projective, negated source, swizzled",
         Simd8(120, ir::DR(2), ir::R(3).Swizzle(0x1B).Neg(), ir::Resource(kCube), ir::R(4).X()),
         true,
         {"FCMP (8) f{F0} <- |r{S0}.wwww|, |r{S0}.zzzz| {ge}",
          "FSEL (8) r{D1}.x <- f{F0}, |r{S0}.wwww|, |r{S0}.zzzz|",
          "FCMP (8) f{F0} <- |r{D1}.xxxx|, |r{S0}.yyyy| {ge}",
          "FSEL (8) r{D1}.x <- f{F0}, |r{D1}.xxxx|, |r{S0}.yyyy|",
          "FCMP (8) f{F0} <- -r{S0}.xxxx, r{S0}.xxxx {ge}",
          "FSEL (8) r{D1}.x <- f{F0}, r{D1}.xxxx, -r{D1}.xxxx",
          "FRCP (8) r{D1}.x <- r{D1} {MrfSrc(1)}", "FMOV (8) r{S0} <- r{S0}.wzyx",
          "FMUL (8) r{S0}.xyz <- r{S0}, r{D1}.xxxx"}},
    };
    for (const auto& c : scales)
    {
        SCOPED_TRACE(c.name);
        lirtest::LIRList list;
        EXPECT_EQ(s.cp->CubeMapTextureCoordinates(c.in.Get(), c.projective, list.get()), 1u);
        EXPECT_EQ(s.Lines(*list.get()), c.lines);
    }
    EXPECT_EQ(s.cp->CubeMapTextureCoordinates(ir::Mov(ir::DR(0), ir::R(0)).Get(), false, nullptr),
              2u);
}

// The gradient sample of a cube map on the evaluator, two vertices a run: the face index, the
// face coordinates and their derivatives that reach the message equal the reference's face,
// coordinates and central differences of them, for every face (where the uncorrected product
// sign fails on +Y, -Y t, -X t, +Z s and -Z), on ties and swizzled operands.
TEST(CGen4ChannelParallelSampling, CubeGradientsMatchFiniteDifferences)
{
    const SCubeCase cases[] = {
        {"+X", {2, 0.5f, -0.7f}, {0.3f, -0.2f, 0.5f}, {-0.1f, 0.4f, 0.25f}, 0},
        {"-X", {-1.5f, 0.3f, 0.8f}, {0.2f, 0.6f, -0.3f}, {0.5f, -0.1f, 0.2f}, 1},
        {"+Y", {0.4f, 3, -0.6f}, {0.7f, 0.3f, 0.2f}, {-0.4f, -0.5f, 0.1f}, 2},
        {"-Y", {0.5f, -2, 0.9f}, {0.1f, 0.4f, -0.6f}, {0.3f, 0.2f, 0.5f}, 3},
        {"+Z", {-0.3f, 0.6f, 2.5f}, {0.4f, -0.3f, 0.6f}, {0.2f, 0.5f, -0.2f}, 4},
        {"-Z", {0.7f, -0.4f, -1.8f}, {-0.2f, 0.3f, 0.4f}, {0.6f, 0.1f, -0.5f}, 5},
        {"x wins a three-way tie", {1, 1, -1}, {0.1f, 0.2f, 0.3f}, {0.3f, 0.2f, 0.1f}, 0},
        {"x wins, negative", {-1, 1, 1}, {0.1f, 0.2f, 0.3f}, {0.3f, 0.2f, 0.1f}, 1},
        {"y over z on a tie", {0.5f, 2, -2}, {0.1f, 0.2f, 0.3f}, {0.3f, 0.2f, 0.1f}, 2},
        {"y over z on a tie, negative", {0.5f, -2, 2}, {0.1f, 0.2f, 0.3f}, {0.3f, 0.2f, 0.1f},
         3},
    };
    // Vertex 0 takes case k, vertex 1 case k + 3 (mod the count), so that the two vertices of a
    // run take different faces; the second pass reads the operands through swizzles.
    const unsigned int n = sizeof(cases) / sizeof(cases[0]);
    for (bool swizzled : {false, true})
    {
        for (unsigned int k = 0; k < n; ++k)
        {
            const SCubeCase* c[2] = {&cases[k], &cases[(k + 3) % n]};
            SCOPED_TRACE(std::string(c[0]->name) + " / " + c[1]->name +
                         (swizzled ? ", swizzled" : ""));
            SSampling s;
            ASSERT_NE(s.cp, nullptr);
            // Swizzled: the direction stored as (z, x, y) read .yzx, ddx as (y, z, x) read .zxy.
            const ir::CIns in =
                swizzled ? Gradient(ir::DR(2), ir::R(3).Swizzle(0x09 | (0x3u << 6)),
                                    ir::Resource(kCube), ir::R(4).Swizzle(0x12 | (0x3u << 6)),
                                    ir::R(5))
                         : Gradient(ir::DR(2), ir::R(3), ir::Resource(kCube), ir::R(4), ir::R(5));
            lirtest::BuiltGraph b;
            ASSERT_EQ(s.Decompose(in, b.list.get()), 1u);
            std::vector<std::vector<SEvalVec4>> temps(2);
            for (unsigned int h = 0; h < 2; ++h)
            {
                const SCubeCase& x = *c[h];
                if (swizzled)
                {
                    temps[h] = {SEvalVec4::Floats(x.v[2], x.v[0], x.v[1], 7),
                                SEvalVec4::Floats(x.dx[1], x.dx[2], x.dx[0], 7), Vec(x.dy, 7)};
                }
                else
                {
                    temps[h] = {Vec(x.v, 7), Vec(x.dx, 7), Vec(x.dy, 7)};
                }
            }
            SRun run(s, b, temps);
            ASSERT_TRUE(run.ok);
            ASSERT_EQ(run.e.CPSampleMessages().size(), 1u);
            const lirtest::CLIREvaluator::SCPSampleMessage& m = run.e.CPSampleMessages()[0];
            EXPECT_EQ(m.opcode, 96u);
            EXPECT_EQ(m.resource, kCube);
            EXPECT_EQ(m.sampler, 2u);
            EXPECT_EQ(m.channels, 0xFFu);
            ASSERT_EQ(m.sources.size(), 3u);
            for (unsigned int h = 0; h < 2; ++h)
            {
                const SCubeCase& x = *c[h];
                SCOPED_TRACE(h);
                double v[3], dx[3], dy[3];
                for (unsigned int j = 0; j < 3; ++j)
                {
                    v[j] = x.v[j], dx[j] = x.dx[j], dy[j] = x.dy[j];
                }
                ASSERT_EQ(FaceOf(v), x.face);
                EXPECT_EQ(Float(m.sources[0][4 * h + 2]), float(x.face));
                for (unsigned int j = 0; j < 2; ++j)
                {
                    const double st = FaceCoordinate(x.face, v, j);
                    const double fx = FaceDerivative(x.face, v, dx, j);
                    const double fy = FaceDerivative(x.face, v, dy, j);
                    EXPECT_NEAR(Float(m.sources[0][4 * h + j]), st, 1e-5 * (1 + std::fabs(st)))
                        << "coordinate " << j;
                    EXPECT_NEAR(Float(m.sources[1][4 * h + j]), fx, 1e-4 * (1 + std::fabs(fx)))
                        << "d/dx " << j;
                    EXPECT_NEAR(Float(m.sources[2][4 * h + j]), fy, 1e-4 * (1 + std::fabs(fy)))
                        << "d/dy " << j;
                }
            }
        }
    }
}

// A zero direction whose major component is -0.0 takes the positive x face (the less-than test
// on the major component is false).
TEST(CGen4ChannelParallelSampling, MinusZeroMajorComponentIsThePositiveFace)
{
    SSampling s;
    ASSERT_NE(s.cp, nullptr);
    lirtest::BuiltGraph b;
    ASSERT_EQ(s.Decompose(Gradient(ir::DR(2), ir::R(3), ir::Resource(kCube), ir::R(4), ir::R(5)),
                          b.list.get()),
              1u);
    const SEvalVec4 zero = SEvalVec4::Floats(-0.0f, -0.0f, -0.0f, 0);
    const SEvalVec4 alsoZero = SEvalVec4::Floats(-0.0f, 0.0f, -0.0f, 0);
    const SEvalVec4 d = SEvalVec4::Floats(1, 1, 1, 0);
    SRun run(s, b, {{zero, d, d}, {alsoZero, d, d}});
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.e.CPSampleMessages().size(), 1u);
    EXPECT_EQ(Float(run.e.CPSampleMessages()[0].sources[0][2]), 0.0f);
    EXPECT_EQ(Float(run.e.CPSampleMessages()[0].sources[0][6]), 0.0f);
}

// The two handlers instruction by instruction: the register copy of an unmodified whole
// result, the move under the predicate and the resource swizzle, the channel moves of the
// eight-channel answer (none for an empty mask, which still stores), the division by w of the
// projective form and its w from source 3.
TEST(CGen4ChannelParallelSampling, HandlerSequences)
{
    const ir::SOperand reference = ir::R(6).Neg();
    const struct
    {
        const char* name;
        ir::CIns in;
        std::vector<std::string> lines;
    } cases[] = {
        {"gradient, whole unmodified write: one copy",
         Gradient(ir::DR(2), ir::R(3), ir::Resource(kTexture), ir::R(4).X(), ir::R(5)),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S3} <- r{T4}",
          "COPYREG (8) r{S4} <- r{T5}",
          "SAMPLE_G (8) r{D1} <- r{S0}, r{S3}.xxxx, r{S4}, r{R0} {Res1, Sampler2, MrfSrc(4)}",
          "COPYREG (8) r{D0} <- r{D1}", "COPYREG (8) r{T2} <- r{D0}"}},
        {"gradient, predicated",
         Gradient(ir::DR(2), ir::R(3), ir::Resource(kTexture), ir::R(4), ir::R(5))
             .Predicate(ir::Pred(0).Y().Neg()),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S3} <- r{T4}",
          "COPYREG (8) r{S4} <- r{T5}", "COPYREG (8) r{D0} <- r{T2}",
          "SAMPLE_G (8) r{D1} <- r{S0}, r{S3}, r{S4}, r{R0} {Res1, Sampler2, MrfSrc(4)}",
          "COPYFLAG (8) f{F0} <- f{P}", "FMOV (8) r{D0} <- f{F0}, r{D1} {Inverse}",
          "COPYREG (8) r{T2} <- r{D0}"}},
        {"gradient, saturated",
         Gradient(ir::DR(2).Saturate(), ir::R(3), ir::Resource(kVolume), ir::R(4), ir::R(5)),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S3} <- r{T4}",
          "COPYREG (8) r{S4} <- r{T5}",
          "SAMPLE_G (8) r{D1} <- r{S0}, r{S3}, r{S4}, r{R0} {Res2, Sampler2, MrfSrc(4)}",
          "FMOV (8) r{D0} <- r{D1} {Sat0}", "COPYREG (8) r{T2} <- r{D0}"}},
        {"eight channels, x and z through the resource swizzle",
         Simd8(115, ir::DR(2, 0x5), ir::R(3), ir::Resource(kTexture).Swizzle(0x1B), ir::R(4).X()),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S3} <- r{T4}",
          "COPYREG (8) r{D0} <- r{T2}",
          "SAMPLE_C_SIMD8 (8) r[{D1},{D1.1},{D1.2},{D1.3}] <- r{S0}, r{S3}.xxxx, r{R0} {Res1, "
          "Sampler2, MrfSrc(6)}",
          "SPLITREG_PRUNEABLE (8) r{D1}, r{D1.1}, r{D1.2}, r{D1.3} <- r[{D1},{D1.1},{D1.2},{D1.3}]",
          "FMOV (8) r{D0}.x <- r{D1.3}.xxxx", "FMOV (8) r{D0}.z <- r{D1.1}.xxxx",
          "COPYREG (8) r{T2} <- r{D0}"}},
        {"eight channels, empty mask: no moves, still stored",
         Simd8(115, ir::DR(2, 0x0), ir::R(3).Y(), ir::Resource(kTexture), ir::R(4).X()),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S3} <- r{T4}",
          "COPYREG (8) r{D0} <- r{T2}",
          "SAMPLE_C_SIMD8 (8) r[{D1},{D1.1},{D1.2},{D1.3}] <- r{S0}.yyyy, r{S3}.xxxx, r{R0} {Res1, "
          "Sampler2, MrfSrc(6)}",
          "SPLITREG_PRUNEABLE (8) r{D1}, r{D1.1}, r{D1.2}, r{D1.3} <- r[{D1},{D1.1},{D1.2},{D1.3}]",
          "COPYREG (8) r{T2} <- r{D0}"}},
        {"eight channels, predicated and saturated",
         Simd8(115, ir::DR(2, 0x2).Saturate(), ir::R(3), ir::Resource(kTexture), ir::R(4).X())
             .Predicate(ir::Pred(0)),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S3} <- r{T4}",
          "COPYREG (8) r{D0} <- r{T2}",
          "SAMPLE_C_SIMD8 (8) r[{D1},{D1.1},{D1.2},{D1.3}] <- r{S0}, r{S3}.xxxx, r{R0} {Res1, "
          "Sampler2, MrfSrc(6)}",
          "SPLITREG_PRUNEABLE (8) r{D1}, r{D1.1}, r{D1.2}, r{D1.3} <- r[{D1},{D1.1},{D1.2},{D1.3}]",
          "COPYFLAG (8) f{F0} <- f{P}", "FMOV (8) r{D0}.y <- f{F0}, r{D1.1}.xxxx {Sat0}",
          "COPYREG (8) r{T2} <- r{D0}"}},
        {"eight channels, projective: divided by w, w from source 3",
         Simd8(120, ir::DR(2), ir::R(3).Swizzle(0x1B), ir::Resource(kTexture), ir::R(4).Z(),
               &reference),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S3} <- r{T4}",
          "COPYREG (8) r{S4} <- r{T6}", "FRCP (8) r{D1}.w <- r{S0}.wzyx {MrfSrc(1)}",
          "FMUL (8) r{S0}.xyz <- r{S0}.wzyx, r{D1}.wwww", "FMOV (8) r{S0}.w <- r{S3}.zzzz",
          "SAMPLE_C_SIMD8 (8) r[{D1},{D1.1},{D1.2},{D1.3}] <- r{S0}, r{S4}, r{R0} {Res1, "
          "Sampler2, MrfSrc(6)}",
          "SPLITREG_PRUNEABLE (8) r{D1}, r{D1.1}, r{D1.2}, r{D1.3} <- r[{D1},{D1.1},{D1.2},{D1.3}]",
          "FMOV (8) r{D0}.x <- r{D1}.xxxx", "FMOV (8) r{D0}.y <- r{D1.1}.xxxx",
          "FMOV (8) r{D0}.z <- r{D1.2}.xxxx", "FMOV (8) r{D0}.w <- r{D1.3}.xxxx",
          "COPYREG (8) r{T2} <- r{D0}"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SSampling s;
        ASSERT_NE(s.cp, nullptr);
        lirtest::LIRList list;
        EXPECT_EQ(s.Decompose(c.in, list.get()), 1u);
        EXPECT_EQ(s.Lines(*list.get()), c.lines);
    }
}

// The message fields: texel offsets by resource type (a cube takes none), the address and
// reference modifiers, resource, sampler and partial precision.
TEST(CGen4ChannelParallelSampling, MessageFields)
{
    const struct
    {
        unsigned int resource;
        int64_t u, v, r;
    } offsets[] = {{kTexture, 1, -2, 0}, {kVolume, 1, -2, 3}, {kCube, 0, 0, 0}};
    for (const auto& o : offsets)
    {
        SCOPED_TRACE(o.resource);
        for (bool gradient : {true, false})
        {
            SSampling s;
            ASSERT_NE(s.cp, nullptr);
            s.owner.ResourceType(6, 2);
            const ir::SOperand reference = ir::R(6).Neg().Abs();
            ir::CIns in = gradient ? Gradient(ir::DR(2), ir::R(3).Neg(), ir::Resource(o.resource),
                                              ir::R(4), ir::R(5))
                                   : Simd8(115, ir::DR(2), ir::R(3).Abs(),
                                           ir::Resource(o.resource), reference);
            in.TexelOffsets(1, -2, 3);
            lirtest::LIRList list;
            ASSERT_EQ(s.Decompose(in, list.get()), 1u);
            const CGen4CPSampleInstruction* message = nullptr;
            for (unsigned int k = 0; k < list.size(); ++k)
            {
                if (list[k]->GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE)
                {
                    message = static_cast<const CGen4CPSampleInstruction*>(list[k]);
                }
            }
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(message->GetAddressOffset(0), o.u);
            EXPECT_EQ(message->GetAddressOffset(1), o.v);
            EXPECT_EQ(message->GetAddressOffset(2), o.r);
            EXPECT_EQ(message->GetAddressNegate(), gradient);
            EXPECT_EQ(message->GetAddressAbsolute(), !gradient);
            EXPECT_EQ(message->GetReferenceNegate(), !gradient);
            EXPECT_EQ(message->GetReferenceAbsolute(), !gradient);
            EXPECT_EQ(message->GetResourceIndex(), o.resource);
            EXPECT_EQ(message->GetSamplerIndex(), 2u);
        }
    }
    // Type 2 takes u alone.
    SSampling s;
    ASSERT_NE(s.cp, nullptr);
    s.owner.ResourceType(6, 2);
    ir::CIns in = Gradient(ir::DR(2), ir::R(3), ir::Resource(6), ir::R(4), ir::R(5));
    in.TexelOffsets(1, -2, 3);
    lirtest::LIRList list;
    ASSERT_EQ(s.Decompose(in, list.get()), 1u);
    ASSERT_EQ(list[3]->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE);
    const CGen4CPSampleInstruction& message = *static_cast<const CGen4CPSampleInstruction*>(list[3]);
    EXPECT_EQ(message.GetAddressOffset(0), 1);
    EXPECT_EQ(message.GetAddressOffset(1), 0);
    EXPECT_EQ(message.GetAddressOffset(2), 0);
}

// Resource types the messages do not sample (0, 1, above 7) and opcodes of neither form give 2
// with nothing emitted; the gradient handler tests its opcode only at the message, after the
// loads. A sampler of 16 or more and a resource of 256 or more also give 2 with nothing emitted.
TEST(CGen4ChannelParallelSampling, UnsupportedTypesAndOpcodes)
{
    for (unsigned int resource : {0u, kBuffer, kUnknown})
    {
        SCOPED_TRACE(resource);
        SSampling s;
        ASSERT_NE(s.cp, nullptr);
        lirtest::LIRList list;
        EXPECT_EQ(s.Decompose(Gradient(ir::DR(2), ir::R(3), ir::Resource(resource), ir::R(4),
                                       ir::R(5)),
                              list.get()),
                  2u);
        EXPECT_EQ(s.Decompose(Simd8(115, ir::DR(2), ir::R(3), ir::Resource(resource), ir::R(4)),
                              list.get()),
                  2u);
        EXPECT_EQ(list.size(), 0u);
    }
    SSampling s;
    ASSERT_NE(s.cp, nullptr);
    lirtest::LIRList list;
    // 127 reaches the eight-channel handler, which takes 115 and 120 only.
    EXPECT_EQ(s.Decompose(ir::CIns(SHADER_OPCODE(127))
                              .D(ir::DR(2))
                              .S(ir::R(3))
                              .S(ir::Resource(kTexture))
                              .S(ir::R(4)),
                          list.get()),
              2u);
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(s.cp->DecomposeSampleInstructionGradient(
                  ir::CIns(SHADER_OPCODE(110))
                      .D(ir::DR(2))
                      .S(ir::R(3))
                      .S(ir::Resource(kCube))
                      .S(Sampler(0))
                      .S(ir::R(4))
                      .S(ir::R(5))
                      .Get(),
                  list.get()),
              2u);
    EXPECT_GT(list.size(), 60u); // the loads and the whole cube sequence
    EXPECT_EQ(s.cp->DecomposeSampleInstructionSimd8(
                  Simd8(115, ir::DR(2), ir::R(3), ir::Resource(kTexture), ir::R(4)).Get(), nullptr),
              2u);
    // A sampler of 16 or more or a resource of 256 or more would be cut to another one by the
    // message fields: 2 before anything is emitted; 15 and 255 are taken.
    const struct
    {
        unsigned int sampler, resource;
        RETVAL result;
    } limits[] = {{16, kTexture, 2}, {31, kTexture, 2}, {2, 256, 2}, {2, 257, 2},
                  {15, 255, 1}};
    for (unsigned int family : {3u, 4u})
    {
        for (const auto& l : limits)
        {
            SCOPED_TRACE(std::to_string(family) + ": sampler " + std::to_string(l.sampler) +
                         ", resource " + std::to_string(l.resource));
            SSampling f(8, family);
            ASSERT_NE(f.cp, nullptr);
            f.owner.ResourceType(255, 4).ResourceType(256, 4).ResourceType(257, 4);
            ir::CIns gradient = ir::CIns(SHADER_OPCODE(109))
                                    .D(ir::DR(2))
                                    .S(ir::R(3))
                                    .S(ir::Resource(l.resource))
                                    .S(Sampler(l.sampler))
                                    .S(ir::R(4))
                                    .S(ir::R(5));
            ir::CIns simd8 = ir::CIns(SHADER_OPCODE(115))
                                 .D(ir::DR(2))
                                 .S(ir::R(3))
                                 .S(ir::Resource(l.resource))
                                 .S(Sampler(l.sampler))
                                 .S(ir::R(4));
            for (const ir::CIns* in : {&gradient, &simd8})
            {
                lirtest::LIRList out;
                EXPECT_EQ(f.Decompose(*in, out.get()), l.result);
                if (l.result != 1)
                {
                    EXPECT_EQ(out.size(), 0u);
                }
            }
        }
    }
}

// The eight-channel forms on the evaluator: the coordinate and reference the message receives
// (scaled to a major magnitude of 1 for a cube, the sign of the modified w taken by the
// projective cube form; divided by w with w from source 3 otherwise), and each written channel
// of the destination taking the answer register its resource selector names.
TEST(CGen4ChannelParallelSampling, EightChannelOperandsOnTheEvaluator)
{
    const ir::SOperand reference = ir::R(6).Y().Neg();
    const struct
    {
        const char* name;
        ir::CIns in;
        bool cube;
        bool projective;
    } cases[] = {
        {"cube", Simd8(115, ir::DR(2, 0xB), ir::R(3), ir::Resource(kCube).Swizzle(0x1B),
                       ir::R(4).Z().Neg()),
         true, false},
        {"projective cube", Simd8(120, ir::DR(2), ir::R(3), ir::Resource(kCube), ir::R(4).Z(),
                                  &reference),
         true, true},
        {"projective cube, negated", Simd8(120, ir::DR(2), ir::R(3).Neg(), ir::Resource(kCube),
                                           ir::R(4).Z(), &reference),
         true, true},
        {"projective", Simd8(120, ir::DR(2, 0x6), ir::R(3), ir::Resource(kTexture).Y(),
                             ir::R(4).Z(), &reference),
         false, true},
    };
    const SEvalVec4 coordinates[2] = {SEvalVec4::Floats(0.5f, -2, 1, -4),
                                      SEvalVec4::Floats(3, 1, -3, 2)};
    const SEvalVec4 threes[2] = {SEvalVec4::Floats(5, 6, 7, 8), SEvalVec4::Floats(-1, -2, -3, -4)};
    const SEvalVec4 sixes[2] = {SEvalVec4::Floats(9, 10, 11, 12),
                                SEvalVec4::Floats(13, 14, 15, 16)};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SSampling s;
        ASSERT_NE(s.cp, nullptr);
        lirtest::BuiltGraph b;
        ASSERT_EQ(s.Decompose(c.in, b.list.get()), 1u);
        const SEvalVec4 old = SEvalVec4::Floats(-9, -9, -9, -9);
        SRun run(s, b,
                 {{coordinates[0], threes[0], old, sixes[0]},
                  {coordinates[1], threes[1], old, sixes[1]}});
        ASSERT_TRUE(run.ok);
        ASSERT_EQ(run.e.CPSampleMessages().size(), 1u);
        const lirtest::CLIREvaluator::SCPSampleMessage& m = run.e.CPSampleMessages()[0];
        EXPECT_EQ(m.opcode, 98u);
        ASSERT_EQ(m.sources.size(), 2u);
        const CShaderInstruction& in = c.in.Get();
        const bool negated = in.GetSourceRegister(0).GetNegateEnable();
        EXPECT_EQ(m.modifiers, (negated ? 1u : 0u) | 4u); // the reference is negated in each
        for (unsigned int h = 0; h < 2; ++h)
        {
            SCOPED_TRACE(h);
            const SEvalVec4& v = coordinates[h];
            float expected[4];
            if (c.cube)
            {
                float major = std::max(std::fabs(v.F(0)), std::max(std::fabs(v.F(1)),
                                                                     std::fabs(v.F(2))));
                if (c.projective && (negated ? -v.F(3) : v.F(3)) < 0)
                {
                    major = -major;
                }
                for (unsigned int j = 0; j < 3; ++j)
                {
                    expected[j] = v.F(j) * (1 / major);
                }
                expected[3] = c.projective ? threes[h].F(2) : v.F(3);
            }
            else
            {
                for (unsigned int j = 0; j < 3; ++j)
                {
                    expected[j] = v.F(j) * (1 / v.F(3));
                }
                expected[3] = threes[h].F(2);
            }
            for (unsigned int j = 0; j < 4; ++j)
            {
                EXPECT_FLOAT_EQ(Float(m.sources[0][4 * h + j]), expected[j]) << j;
            }
            // The reference: source 3's z for 115 (negated by the message), source 4's y for 120.
            const float ref = c.projective ? sixes[h].F(1) : threes[h].F(2);
            for (unsigned int j = 0; j < 4; ++j)
            {
                EXPECT_EQ(Float(m.sources[1][4 * h + j]), ref);
            }
            // Channel i of the destination: lane x of the group in answer register swizzle[i].
            const gfxtest::SEvalVec4 result = s.binder.Temporary(run.e, 2, h);
            const SShaderSwizzle swizzle = in.GetSourceRegister(1).GetSwizzle();
            const unsigned int mask = in.GetDestinationRegister(0).GetWriteMask().m_value;
            for (unsigned int i = 0; i < 4; ++i)
            {
                const uint32_t answer =
                    run.e.Lane(s.binder.Table()->D(1, static_cast<unsigned int>(swizzle[i])), 4 * h);
                EXPECT_EQ(result.U(i), (mask >> i) & 1 ? answer : old.U(i)) << i;
            }
        }
    }
}

// A failing allocation anywhere in the longest sequences (the cube gradient with its six face
// blocks, the projective cube and the projective division) gives 8 and keeps what was appended.
TEST(CGen4ChannelParallelSampling, EveryAllocationFailureGivesEightAndKeepsWhatWasAppended)
{
    const ir::SOperand reference = ir::R(6).Neg();
    const ir::CIns cases[] = {
        Gradient(ir::DR(2, 0x7), ir::R(3).Swizzle(0x1B), ir::Resource(kCube), ir::R(4).Y(),
                 ir::R(5))
            .Predicate(ir::Pred(0)),
        Simd8(120, ir::DR(2), ir::R(3).Y(), ir::Resource(kCube), ir::R(4), &reference),
        Simd8(120, ir::DR(2, 0x9), ir::R(3).Y(), ir::Resource(kTexture), ir::R(4), &reference),
    };
    for (const ir::CIns& c : cases)
    {
        const CShaderInstruction in = c.Get();
        std::vector<std::string> complete;
        {
            SSampling s;
            ASSERT_NE(s.cp, nullptr);
            lirtest::LIRList list;
            ASSERT_EQ(s.Decompose(c, list.get()), 1u);
            complete = s.Lines(*list.get());
        }
        const bool gradient = in.GetHeader().GetOpcode() == 109u;
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& point)
            {
                SSampling s;
                ASSERT_NE(s.cp, nullptr);
                lirtest::LIRList list;
                point.Arm();
                const RETVAL result =
                    gradient ? s.cp->DecomposeSampleInstructionGradient(in, list.get())
                             : s.cp->DecomposeSampleInstructionSimd8(in, list.get());
                const bool failed = point.Disarm();
                EXPECT_EQ(result, failed ? 8u : 1u);
                const std::vector<std::string> lines = s.Lines(*list.get());
                ASSERT_LE(lines.size(), complete.size());
                for (unsigned int k = 0; k < lines.size(); ++k)
                {
                    EXPECT_EQ(lines[k], complete[k]);
                }
                if (failed)
                {
                    EXPECT_LT(lines.size(), complete.size());
                }
            });
    }
}

// Two-part values (a geometry table, execution size 4): the reciprocals are joined before and
// split after; and a table without the rows S(6) and S(7) refuses the cube gradient forms with
// 2 before anything is emitted (those rows would name the payload header).
TEST(CGen4ChannelParallelSampling, TwoPartValuesAndMissingScratchRows)
{
    SSampling s(4);
    ASSERT_NE(s.cp, nullptr);
    ASSERT_EQ(s.binder.Table()->GetRegSize(), 2u);
    ASSERT_LT(s.binder.Table()->GetNumCPScratchSources(), 8u);
    const ir::CIns in = Gradient(ir::DR(2), ir::R(3), ir::Resource(kCube), ir::R(4), ir::R(5));
    lirtest::LIRList list;
    EXPECT_EQ(s.cp->CubeMapTextureCoordinates(in.Get(), false, list.get()), 1u);
    const std::vector<std::string> scale = {
        "FCMP (4) f{F0} <- |r{S0}.xxxx|, |r{S0}.yyyy| {ge}",
        "FSEL (4) r{D1}.x <- f{F0}, |r{S0}.xxxx|, |r{S0}.yyyy|",
        "FCMP (4) f{F0} <- |r{D1}.xxxx|, |r{S0}.zzzz| {ge}",
        "FSEL (4) r{D1}.x <- f{F0}, |r{D1}.xxxx|, |r{S0}.zzzz|",
        "JOINREG (4) r[{D1},{D1.1}] <- r{D1}, r{D1.1}",
        "FRCP (4) r[{D1},{D1.1}].x <- r{D1} {MrfSrc(2)}",
        "SPLITREG (4) r{D1}, r{D1.1} <- r[{D1},{D1.1}]",
        "FMUL (4) r{S0}.xyz <- r{S0}, r{D1}.xxxx"};
    EXPECT_EQ(s.Lines(*list.get()), scale);
    lirtest::LIRList none;
    EXPECT_EQ(s.cp->CubeMapGradientTextureCoordinates(in.Get(), none.get()), 2u);
    CP::SCubeMapDerivatives record = CP::CubeMapFace(0);
    EXPECT_EQ(s.cp->ComputeSecondDerivatives(record, none.get()), 2u);
    EXPECT_EQ(s.Decompose(in, none.get()), 2u);
    EXPECT_EQ(none.size(), 0u);
    // A two-dimensional gradient sample needs no face rows.
    EXPECT_EQ(s.Decompose(Gradient(ir::DR(2), ir::R(3), ir::Resource(kTexture), ir::R(4), ir::R(5)),
                          none.get()),
              1u);
}

// ----- the texel-load and texture-sample handler (IR 106, 110, 113, 118) -----

// What the handler emits, form by form: the zeroed address channels of a texel load (with the
// workaround bit clear and set), the cube scaling (a swizzle move only for a swizzle that is not
// the identity), the level moved into w, the reference as the second operand, and the plain copy
// only for a whole unmodified write.
TEST(CGen4ChannelParallelTexture, Sequences)
{
    const ir::SOperand level = ir::R(4).Z();
    const ir::SOperand reference = ir::R(4).Y().Neg();
    const std::vector<std::string> cubeScale = {
        "FCMP (8) f{F0} <- |r{S0}.xxxx|, |r{S0}.yyyy| {ge}",
        "FSEL (8) r{D1}.x <- f{F0}, |r{S0}.xxxx|, |r{S0}.yyyy|",
        "FCMP (8) f{F0} <- |r{D1}.xxxx|, |r{S0}.zzzz| {ge}",
        "FSEL (8) r{D1}.x <- f{F0}, |r{D1}.xxxx|, |r{S0}.zzzz|",
        "FRCP (8) r{D1}.x <- r{D1} {MrfSrc(1)}", "FMUL (8) r{S0}.xyz <- r{S0}, r{D1}.xxxx"};
    const struct
    {
        const char* name;
        bool wa;
        ir::CIns in;
        std::vector<std::string> lines;
    } cases[] = {
        {"buffer texel load: w forced to 0 after the swizzle move", false,
         TexelLoad(ir::DR(2), ir::R(3).Y(), kBuffer),
         {"COPYREG (8) r{S0} <- r{T3}", "MOV (8) r{S0} <- r{S0}.yyyy", "MOV_I (8) r{S0}.w <- #0x0",
          "LOAD (8) r{D1} <- r{S0}, r{R0} {Res4, MrfSrc(2)}", "COPYREG (8) r{D0} <- r{D1}",
          "COPYREG (8) r{T2} <- r{D0}"}},
        {"buffer texel load under the workaround: y, z and w", true,
         TexelLoad(ir::DR(2), ir::R(3), kBuffer),
         {"COPYREG (8) r{S0} <- r{T3}", "MOV_I (8) r{S0}.yzw <- #0x0",
          "LOAD (8) r{D1} <- r{S0}, r{R0} {Res4, MrfSrc(2)}", "COPYREG (8) r{D0} <- r{D1}",
          "COPYREG (8) r{T2} <- r{D0}"}},
        {"one-dimensional array texel load under the workaround: z", true,
         TexelLoad(ir::DR(2), ir::R(3), kLineArray),
         {"COPYREG (8) r{S0} <- r{T3}", "MOV_I (8) r{S0}.z <- #0x0",
          "LOAD (8) r{D1} <- r{S0}, r{R0} {Res7, MrfSrc(2)}", "COPYREG (8) r{D0} <- r{D1}",
          "COPYREG (8) r{T2} <- r{D0}"}},
        {"two-dimensional array texel load: nothing forced, own swizzle", true,
         TexelLoad(ir::DR(2), ir::R(3).Y(), kPlaneArray),
         {"COPYREG (8) r{S0} <- r{T3}",
          "LOAD (8) r{D1} <- r{S0}.yyyy, r{R0} {Res8, MrfSrc(2)}", "COPYREG (8) r{D0} <- r{D1}",
          "COPYREG (8) r{T2} <- r{D0}"}},
        {"three-dimensional texel load: nothing forced", false,
         TexelLoad(ir::DR(2), ir::R(3), kVolume),
         {"COPYREG (8) r{S0} <- r{T3}", "LOAD (8) r{D1} <- r{S0}, r{R0} {Res2, MrfSrc(2)}",
          "COPYREG (8) r{D0} <- r{D1}", "COPYREG (8) r{T2} <- r{D0}"}},
        {"cube sample, identity swizzle: no swizzle move", false,
         Sample(110, ir::DR(2), ir::R(3), ir::Resource(kCube)),
         {}},
        {"cube sample at a level: the scaling, then the level into w", false,
         Sample(118, ir::DR(2, 0x3), ir::R(3).Swizzle(0x1B), ir::Resource(kCube), 2, &level),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S3} <- r{T4}",
          "COPYREG (8) r{D0} <- r{T2}",
          "FCMP (8) f{F0} <- |r{S0}.wwww|, |r{S0}.zzzz| {ge}",
          "FSEL (8) r{D1}.x <- f{F0}, |r{S0}.wwww|, |r{S0}.zzzz|",
          "FCMP (8) f{F0} <- |r{D1}.xxxx|, |r{S0}.yyyy| {ge}",
          "FSEL (8) r{D1}.x <- f{F0}, |r{D1}.xxxx|, |r{S0}.yyyy|",
          "FRCP (8) r{D1}.x <- r{D1} {MrfSrc(1)}", "FMOV (8) r{S0} <- r{S0}.wzyx",
          "FMUL (8) r{S0}.xyz <- r{S0}, r{D1}.xxxx", "FMOV (8) r{S0}.w <- r{S3}.zzzz",
          "SAMPLE_L (8) r{D1} <- r{S0}, r{R0} {Res3, Sampler2, MrfSrc(2)}",
          "FMOV (8) r{D0}.xy <- r{D1}", "COPYREG (8) r{T2} <- r{D0}"}},
        {"comparison sample, saturated, resource swizzle", false,
         Sample(113, ir::DR(2).Saturate(), ir::R(3).Abs(), ir::Resource(kTexture).Y(), 3,
                &reference),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{S3} <- r{T4}",
          "SAMPLE_C (8) r{D1} <- r{S0}, r{S3}.yyyy, r{R0} {Res1, Sampler3, AddrAbs, MrfSrc(3)}",
          "FMOV (8) r{D0} <- r{D1}.yyyy {Sat0}", "COPYREG (8) r{T2} <- r{D0}"}},
        {"predicated sample: the predicate into F0, an inverted move", false,
         Sample(110, ir::DR(2), ir::R(3), ir::Resource(kTexture)).Predicate(ir::Pred(0).Neg()),
         {"COPYREG (8) r{S0} <- r{T3}", "COPYREG (8) r{D0} <- r{T2}",
          "SAMPLE_L (8) r{D1} <- r{S0}, r{R0} {Res1, Sampler2, MrfSrc(2)}",
          "COPYFLAG (8) f{F0} <- f{P}", "FMOV (8) r{D0} <- f{F0}, r{D1} {Inverse}",
          "COPYREG (8) r{T2} <- r{D0}"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        STexture s(c.wa);
        ASSERT_NE(s.cp, nullptr);
        lirtest::LIRList list;
        ASSERT_EQ(s.Decompose(c.in, list.get()), 1u);
        std::vector<std::string> expected = c.lines;
        if (expected.empty()) // the identity-swizzle cube
        {
            expected = {"COPYREG (8) r{S0} <- r{T3}"};
            expected.insert(expected.end(), cubeScale.begin(), cubeScale.end());
            expected.insert(expected.end(),
                            {"SAMPLE_L (8) r{D1} <- r{S0}, r{R0} {Res3, Sampler2, MrfSrc(2)}",
                             "COPYREG (8) r{D0} <- r{D1}", "COPYREG (8) r{T2} <- r{D0}"});
        }
        EXPECT_EQ(s.Lines(*list.get()), expected);
    }
}

// Refusals: an unsupported resource type, a sampler of 16 or more and a resource of 256 or more
// answer 2 before anything is emitted; IR 128 and a texel load from a cube under the workaround
// answer 2 after the address load. A texel load takes no sampler, so its source 2 is not read.
TEST(CGen4ChannelParallelTexture, Refusals)
{
    const struct
    {
        const char* name;
        bool wa;
        ir::CIns in;
        size_t emitted;
    } cases[] = {
        {"type 8", false, Sample(110, ir::DR(2), ir::R(3), ir::Resource(kUnknown)), 0},
        {"unset type 0", false, Sample(110, ir::DR(2), ir::R(3), ir::Resource(9)), 0},
        {"sampler 16", false, Sample(110, ir::DR(2), ir::R(3), ir::Resource(kTexture), 16), 0},
        {"resource 256", false, TexelLoad(ir::DR(2), ir::R(3), 256), 0},
        {"IR 128, after the address load", false,
         Sample(128, ir::DR(2), ir::R(3), ir::Resource(kTexture)), 1},
        {"cube texel load under the workaround", true, TexelLoad(ir::DR(2), ir::R(3), kCube), 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        STexture s(c.wa);
        ASSERT_NE(s.cp, nullptr);
        lirtest::LIRList list;
        EXPECT_EQ(s.Decompose(c.in, list.get()), 2u);
        EXPECT_EQ(list.size(), c.emitted);
    }
    // Sampler 15 and resource 255 are taken.
    STexture s;
    s.owner.ResourceType(255, 4);
    lirtest::LIRList list;
    EXPECT_EQ(s.Decompose(Sample(110, ir::DR(2), ir::R(3), ir::Resource(255), 15), list.get()), 1u);
    // The cube texel load without the workaround bit loads.
    STexture plain;
    lirtest::LIRList cube;
    EXPECT_EQ(plain.Decompose(TexelLoad(ir::DR(2), ir::R(3), kCube), cube.get()), 1u);
}

// On the LIR evaluator: the address the message receives (the cube direction scaled to a major
// magnitude of 1, the level in w, the swizzled address otherwise), the reference operand and its
// negate, and the answer reaching the destination through the resource swizzle and write mask.
TEST(CGen4ChannelParallelTexture, MessageOperandsOnTheEvaluator)
{
    const ir::SOperand level = ir::R(4).Z();
    const ir::SOperand reference = ir::R(4).Y().Neg();
    const struct
    {
        const char* name;
        ir::CIns in;
        unsigned int opcode;
        bool cube;
    } cases[] = {
        {"cube", Sample(110, ir::DR(2), ir::R(3).Swizzle(0x1B), ir::Resource(kCube)), 93, true},
        {"cube at a level", Sample(118, ir::DR(2, 0x5), ir::R(3), ir::Resource(kCube).Swizzle(0x1B),
                                   2, &level),
         93, true},
        {"2D at a level, replicated address", Sample(118, ir::DR(2), ir::R(3).Y(),
                                                     ir::Resource(kTexture), 2, &level),
         93, false},
        {"2D at a level, reversed address", Sample(118, ir::DR(2), ir::R(3).Swizzle(0x1B),
                                                   ir::Resource(kTexture), 2, &level),
         93, false},
        {"comparison", Sample(113, ir::DR(2, 0x2), ir::R(3), ir::Resource(kTexture).Z(), 5,
                              &reference),
         95, false},
    };
    const SEvalVec4 addresses[2] = {SEvalVec4::Floats(0.5f, -2, 1, -4),
                                    SEvalVec4::Floats(3, 1, -3.5f, 2)};
    const SEvalVec4 extras[2] = {SEvalVec4::Floats(5, 6, 7, 8), SEvalVec4::Floats(-1, -2, -3, -4)};
    const SEvalVec4 old = SEvalVec4::Floats(-9, -9, -9, -9);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        STexture s;
        ASSERT_NE(s.cp, nullptr);
        lirtest::BuiltGraph b;
        ASSERT_EQ(s.Decompose(c.in, b.list.get()), 1u);
        SRun run(s, b, {{addresses[0], extras[0]}, {addresses[1], extras[1]}});
        ASSERT_TRUE(run.ok);
        ASSERT_EQ(run.e.CPSampleMessages().size(), 1u);
        const lirtest::CLIREvaluator::SCPSampleMessage& m = run.e.CPSampleMessages()[0];
        const CShaderInstruction& in = c.in.Get();
        const unsigned int op = in.GetHeader().GetOpcode();
        EXPECT_EQ(m.opcode, c.opcode);
        EXPECT_EQ(m.resource, in.GetSourceRegister(1).GetNumber());
        EXPECT_EQ(m.sampler, in.GetSourceRegister(2).GetNumber());
        EXPECT_EQ(m.modifiers, op == 113 ? 4u : 0u);
        ASSERT_EQ(m.sources.size(), op == 113 ? 2u : 1u);
        const SShaderSwizzle swizzle = in.GetSourceRegister(0).GetSwizzle();
        for (unsigned int h = 0; h < 2; ++h)
        {
            SCOPED_TRACE(h);
            float v[4];
            for (unsigned int j = 0; j < 4; ++j)
            {
                v[j] = addresses[h].F(static_cast<unsigned int>(swizzle[j]));
            }
            // The message reads its address through its own swizzle: identity once applied.
            float got[4];
            for (unsigned int j = 0; j < 4; ++j)
            {
                got[j] = Float(m.sources[0][4 * h + j]);
            }
            if (c.cube)
            {
                const float major =
                    std::max(std::fabs(v[0]), std::max(std::fabs(v[1]), std::fabs(v[2])));
                for (unsigned int j = 0; j < 3; ++j)
                {
                    EXPECT_FLOAT_EQ(got[j], v[j] * (1 / major)) << j;
                }
            }
            else
            {
                for (unsigned int j = 0; j < 3; ++j)
                {
                    EXPECT_EQ(got[j], v[j]) << j;
                }
            }
            EXPECT_EQ(got[3], op == 118 ? extras[h].F(2) : v[3]);
            if (op == 113)
            {
                for (unsigned int j = 0; j < 4; ++j)
                {
                    EXPECT_EQ(Float(m.sources[1][4 * h + j]), extras[h].F(1)); // negated by the message
                }
            }
            const SEvalVec4 result = s.binder.Temporary(run.e, 2, h);
            const SShaderSwizzle resourceSwizzle = in.GetSourceRegister(1).GetSwizzle();
            const unsigned int mask = in.GetDestinationRegister(0).GetWriteMask().m_value;
            const SEvalVec4 answer = s.binder.Value(run.e, s.binder.Table()->D(1, 0), h);
            for (unsigned int i = 0; i < 4; ++i)
            {
                EXPECT_EQ(result.U(i),
                          (mask >> i) & 1 ? answer.U(static_cast<unsigned int>(resourceSwizzle[i]))
                                          : old.U(i))
                    << i;
            }
        }
    }
}

// A failing allocation anywhere gives 8 and keeps what was appended; two-part values join D(1)
// before a partial write's message and split it after, around the cube reciprocal too.
TEST(CGen4ChannelParallelTexture, AllocationFailuresAndTwoPartValues)
{
    const ir::SOperand level = ir::R(4).Z();
    const ir::CIns cases[] = {
        Sample(118, ir::DR(2, 0x3), ir::R(3).Swizzle(0x1B), ir::Resource(kCube), 2, &level)
            .Predicate(ir::Pred(0)),
        TexelLoad(ir::DR(2).Saturate(), ir::R(3).Y(), kBuffer),
    };
    for (const ir::CIns& c : cases)
    {
        const CShaderInstruction in = c.Get();
        std::vector<std::string> complete;
        {
            STexture s(true);
            lirtest::LIRList list;
            ASSERT_EQ(s.Decompose(c, list.get()), 1u);
            complete = s.Lines(*list.get());
        }
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& point)
            {
                STexture s(true);
                ASSERT_NE(s.cp, nullptr);
                lirtest::LIRList list;
                point.Arm();
                const RETVAL result = s.cp->DecomposeSampleInstruction(in, list.get());
                const bool failed = point.Disarm();
                EXPECT_EQ(result, failed ? 8u : 1u);
                const std::vector<std::string> lines = s.Lines(*list.get());
                ASSERT_LE(lines.size(), complete.size());
                for (unsigned int k = 0; k < lines.size(); ++k)
                {
                    EXPECT_EQ(lines[k], complete[k]);
                }
                if (failed)
                {
                    EXPECT_LT(lines.size(), complete.size());
                }
            });
    }
    STexture s(false, 4);
    ASSERT_NE(s.cp, nullptr);
    ASSERT_EQ(s.binder.Table()->GetRegSize(), 2u);
    lirtest::LIRList list;
    ASSERT_EQ(s.Decompose(Sample(118, ir::DR(2, 0x1), ir::R(3), ir::Resource(kCube), 2, &level),
                          list.get()),
              1u);
    const std::vector<std::string> lines = s.Lines(*list.get());
    const auto count = [&](const std::string& prefix)
    {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l)
                             { return l.compare(0, prefix.size(), prefix) == 0; });
    };
    EXPECT_EQ(count("JOINREG (4) r[{D1},{D1.1}]"), 2);  // the reciprocal, the message
    EXPECT_EQ(count("SPLITREG (4) r{D1}, r{D1.1}"), 2);
    EXPECT_EQ(count("SAMPLE_L (4) r[{D1},{D1.1}]"), 1);
    // A register size of 1 has neither.
    STexture one;
    lirtest::LIRList single;
    ASSERT_EQ(one.Decompose(Sample(118, ir::DR(2, 0x1), ir::R(3), ir::Resource(kCube), 2, &level),
                            single.get()),
              1u);
    for (const std::string& l : one.Lines(*single.get()))
    {
        EXPECT_EQ(l.find("JOINREG"), std::string::npos) << l;
        EXPECT_EQ(l.find("SPLITREG"), std::string::npos) << l;
    }
}
