// g575_shadermathTest.cpp: the exponential, logarithm, trigonometric, reduction and lighting
// opcode cases and the gamma power rewrite, checked for meaning: host programs are translated
// and run on the shader IR evaluator, as translated and after the compiler the state processor
// runs, and their outputs are compared with values computed by hand from what the host
// instructions mean (the trigonometric expansions against the library functions within the
// accuracy their rational approximations promise). Then the IR shapes: the merges, the fixed
// instruction counts, the forms a scalar source takes, and every case where the gamma rewrite
// must not be taken.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadermath.h"
#include "support/AllocFailure.h"
#include "support/ProgramTranslation.h"
#include "support/ShaderTranslationScene.h"

namespace
{
using namespace PlatformHost;
using namespace GHAL3D;
using gfxtest::CShaderEvaluator;
using gfxtest::ProgramTranslation;
using gfxtest::SEvalResult;
using gfxtest::SEvalVec4;

constexpr uint8_t kAttr = kG575PPFileAttribute;
constexpr uint8_t kTemp = kG575PPFileTemporary;
constexpr uint8_t kParam = kG575PPFileParameter;
constexpr uint8_t kOut = kG575PPFileOutput;
constexpr float kPi = 3.14159265358979f;

PPSource S(uint8_t file, uint16_t index, uint8_t swizzle = 0xE4, uint8_t components = 4)
{
    PPSource s = PPSource::Of(file, index, swizzle);
    s.components = components;
    return s;
}

PPDestination D(uint8_t file, uint16_t index, uint8_t mask = 0xF, uint8_t swizzle = 0xE4)
{
    PPDestination d = PPDestination::Of(file, index, mask);
    d.swizzle = swizzle;
    return d;
}

PPInstruction& Op(PPStreamBuilder& b, uint8_t opcode, const PPDestination& d,
                  std::initializer_list<PPSource> sources)
{
    PPInstruction& in = b.AddInstruction(opcode).Destination(d);
    for (const PPSource& s : sources)
    {
        in.Source(s);
    }
    return in;
}

// A vertex program: temporaries r0-r3, attributes position and texture coordinates 0-2 (IR
// inputs 1-3), results position and texture coordinates 0-1 (IR outputs 5 and 6).
PPStreamBuilder Vertex()
{
    PPStreamBuilder b;
    for (int t = 0; t < 4; ++t)
    {
        b.AddTemporary();
    }
    PPAttribute a;
    a.kind = kG575PPAttribPosition;
    b.AddAttribute(a);
    for (uint8_t u = 0; u < 3; ++u)
    {
        a.kind = kG575PPAttribTexCoord;
        a.index = u;
        b.AddAttribute(a);
    }
    PPOutput o;
    o.kind = kG575PPOutputPosition;
    b.AddOutput(o);
    for (uint8_t u = 0; u < 2; ++u)
    {
        o.kind = kG575PPOutputTexCoord;
        o.index = u;
        b.AddOutput(o);
    }
    return b;
}

GLDHostParameterValue GammaLocal()
{
    GLDHostParameterValue value{};
    const float local[4] = {1, 2.2f, 0, 0};
    std::memcpy(value.values, local, sizeof(local));
    return value;
}

// A translated program and its runs on the evaluator, as translated and after compilation.
struct Translated
{
    // The program locals, if any, hold (1, 2.2, 0, 0).
    explicit Translated(const PPStreamBuilder& b, uint64_t key = 0)
        : p(b, kGLDStageVertex, key, {GammaLocal()})
    {
        ok = p.Translate() != nullptr;
        if (ok)
        {
            body = p.Body();
        }
    }

    // Output `reg` with v1-v3 as given, the same before and after compilation.
    SEvalVec4 Output(uint32_t reg, const SEvalVec4& v1, const SEvalVec4& v2 = {},
                     const SEvalVec4& v3 = {})
    {
        CShaderEvaluator e = p.Evaluator();
        e.SetInput(1, v1).SetInput(2, v2).SetInput(3, v3);
        const SEvalResult before = p.Run({e})[0];
        EXPECT_TRUE(before.ok) << before.error;
        if (!compiled)
        {
            EXPECT_EQ(p.Compile() & 1u, 1u);
            compiled = true;
        }
        const SEvalResult after = p.Run({e})[0];
        EXPECT_TRUE(after.ok) << after.error;
        EXPECT_EQ(before.Output(reg), after.Output(reg)) << "after compilation";
        return before.Output(reg);
    }

    ProgramTranslation p;
    bool ok = false;
    bool compiled = false;
    std::vector<std::string> body;
};

// OP o5, <sources from v1-v3>: output 5 for the inputs.
SEvalVec4 One(uint8_t opcode, std::initializer_list<PPSource> sources, const SEvalVec4& v1,
              const SEvalVec4& v2 = {}, uint8_t mask = 0xF, uint8_t swizzle = 0xE4)
{
    PPStreamBuilder b = Vertex();
    Op(b, opcode, D(kOut, 1, mask, swizzle), sources);
    Translated t(b);
    EXPECT_TRUE(t.ok);
    return t.ok ? t.Output(5, v1, v2) : SEvalVec4();
}

::testing::AssertionResult Near(const SEvalVec4& got, std::initializer_list<float> want,
                                float tolerance, uint32_t mask = 0xF)
{
    uint32_t c = 0;
    for (float w : want)
    {
        if (((mask >> c) & 1u) != 0 && !(std::fabs(got.F(c) - w) <= tolerance))
        {
            return ::testing::AssertionFailure()
                   << "channel " << c << ": " << got.F(c) << " against " << w << " in " << got;
        }
        ++c;
    }
    return ::testing::AssertionSuccess();
}

const PPSource v1 = S(kAttr, 1);

// ----- exponentials and logarithms -----

TEST(MathMeaning, ExpAndLogGiveTheirFourResults)
{
    const SEvalVec4 x = SEvalVec4::Floats(2.5f, 9, 9, 9);
    EXPECT_EQ(One(kG575PPOpEXP, {S(kAttr, 1, 0x00)}, x),
              SEvalVec4::Floats(4, 0.5f, std::exp2(2.5f), 1));
    EXPECT_EQ(One(kG575PPOpEXP, {S(kAttr, 1, 0x00)}, SEvalVec4::Floats(-1.5f)),
              SEvalVec4::Floats(0.25f, 0.5f, std::exp2(-1.5f), 1));
    // One channel: the last step that finds it writes it.
    EXPECT_EQ(One(kG575PPOpEXP, {S(kAttr, 1, 0x00)}, x, {}, 0x2).F(1), 0.5f);
    EXPECT_EQ(One(kG575PPOpEXP, {S(kAttr, 1, 0x00)}, x, {}, 0x8).F(3), 1.0f);
    // Staged: every result channel goes through the staging temporary (reversed here).
    EXPECT_EQ(One(kG575PPOpEXP, {S(kAttr, 1, 0x00)}, x, {}, 0xF, 0x1B),
              SEvalVec4::Floats(1, std::exp2(2.5f), 0.5f, 4));
    EXPECT_TRUE(Near(One(kG575PPOpLOG, {S(kAttr, 1, 0x00)}, SEvalVec4::Floats(10)),
                     {3, 1.25f, std::log2(10.0f), 1}, 1e-6f));
    EXPECT_TRUE(Near(One(kG575PPOpLOG, {S(kAttr, 1, 0x00)}, SEvalVec4::Floats(-10)),
                     {3, 1.25f, std::log2(10.0f), 1}, 1e-6f));
}

TEST(MathMeaning, ExpIntoItsOwnSourceReadsACopy)
{
    // EXP r0, r0.x: without the copy the later steps would read the exponential just written.
    PPStreamBuilder b = Vertex();
    Op(b, kG575PPOpMOV, D(kTemp, 0), {v1});
    Op(b, kG575PPOpEXP, D(kTemp, 0), {S(kTemp, 0, 0x00)});
    Op(b, kG575PPOpMOV, D(kOut, 1), {S(kTemp, 0)});
    Translated t(b);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.Output(5, SEvalVec4::Floats(2.5f, 7, 7, 7)),
              SEvalVec4::Floats(4, 0.5f, std::exp2(2.5f), 1));
    EXPECT_EQ(t.body[1], "mov r5, r0.xxxx");
}

// EX2 or LG2 of x, y and z, one instruction each (each one's operands and saturation open to
// change), then o5 = r0.
using RunChange = std::function<void(int, PPDestination&, PPSource&, bool&)>;

PPStreamBuilder ScalarRun(uint8_t opcode, RunChange change = {}, bool output = true)
{
    PPStreamBuilder b = Vertex();
    Op(b, kG575PPOpMOV, D(kTemp, 0), {S(kAttr, 2)});
    Op(b, kG575PPOpMOV, D(kTemp, 1), {v1});
    for (int k = 0; k < 3; ++k)
    {
        PPDestination d = D(kTemp, 0, uint8_t(1u << k));
        PPSource s = S(kTemp, 1);
        bool saturate = false;
        if (change)
        {
            change(k, d, s, saturate);
        }
        PPInstruction& in = Op(b, opcode, d, {s});
        if (saturate)
        {
            in.Saturate();
        }
    }
    if (output)
    {
        Op(b, kG575PPOpMOV, D(kOut, 1), {S(kTemp, 0)});
    }
    return b;
}

TEST(MathMeaning, ThreeScalarExponentsOrLogarithmsMergeIntoOneVectorOperation)
{
    const SEvalVec4 in = SEvalVec4::Floats(1, 0.5f, 8, 3);
    const SEvalVec4 keep = SEvalVec4::Floats(0, 0, 0, 9);
    {
        Translated t(ScalarRun(kG575PPOpEX2));
        ASSERT_TRUE(t.ok);
        EXPECT_EQ(t.body, (std::vector<std::string>{"mov r0, v2", "mov r1, v1", "fexp2 r0.xyz, r1",
                                                    "mov o5, r0"}));
        EXPECT_EQ(t.Output(5, in, keep), SEvalVec4::Floats(2, std::exp2(0.5f), 256, 9));
    }
    {
        // The last instructions of the program merge too.
        Translated t(ScalarRun(kG575PPOpLG2, {}, false));
        ASSERT_TRUE(t.ok);
        EXPECT_EQ(t.body.back(), "flog2 r0.xyz, r1");
        EXPECT_EQ(t.body.size(), 3u);
    }
    // Not merged: a pair at the end, another source in the middle, a staged first
    // instruction, a different modifier or saturation on a follower. Each instruction is then
    // translated on its own and the program keeps its meaning.
    const struct
    {
        const char* name;
        RunChange change;
        SEvalVec4 expected;
    } unmerged[] = {
        {"another source",
         [](int k, PPDestination&, PPSource& s, bool&)
         {
             if (k == 1)
             {
                 s = S(kAttr, 3);
             }
         },
         SEvalVec4::Floats(2, 4, 256, 9)},
        {"a staged first instruction",
         [](int k, PPDestination& d, PPSource&, bool&)
         {
             if (k == 0)
             {
                 // Mergeable but for the destination swizzle xyzx, which stages it.
                 d.swizzle = 0x24;
             }
         },
         SEvalVec4::Floats(2, std::exp2(0.5f), 256, 9)},
        {"a negated follower", [](int k, PPDestination&, PPSource& s, bool&) { s.negate = k == 2; },
         SEvalVec4::Floats(2, std::exp2(0.5f), 1.0f / 256, 9)},
        {"a saturated follower",
         [](int k, PPDestination&, PPSource&, bool& saturate) { saturate = k == 1; },
         SEvalVec4::Floats(2, 1, 256, 9)},
    };
    for (const auto& c : unmerged)
    {
        Translated t(ScalarRun(kG575PPOpEX2, c.change));
        ASSERT_TRUE(t.ok) << c.name;
        EXPECT_EQ(t.body.size(), 6u + (std::string(c.name) == "a staged first instruction"))
            << c.name;
        EXPECT_EQ(t.Output(5, in, keep, SEvalVec4::Floats(0, 2, 0, 0)), c.expected) << c.name;
    }
    PPStreamBuilder pair = Vertex();
    Op(pair, kG575PPOpEX2, D(kTemp, 0, 0x1), {S(kTemp, 1)});
    Op(pair, kG575PPOpEX2, D(kTemp, 0, 0x2), {S(kTemp, 1)});
    Translated t(pair);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.body, (std::vector<std::string>{"fexp2 r0.x, r1", "fexp2 r0.y, r1"}));
}

// ----- reductions and lighting -----

TEST(MathMeaning, ReductionsAndLightingFollowTheirComponentCounts)
{
    const auto three = [](uint8_t opcode, const SEvalVec4& x, uint8_t n = 3)
    { return One(opcode, {S(kAttr, 1, 0xE4, n)}, x); };
    EXPECT_EQ(three(kG575PPOpANY, SEvalVec4::Floats(0, 0, 1, 5)).F(0), 1.0f);
    EXPECT_EQ(three(kG575PPOpANY, SEvalVec4::Floats(0, 0, 0, 5)).F(0), 0.0f);
    EXPECT_EQ(three(kG575PPOpANY, SEvalVec4::Floats(1, 1, 1, 1), 4).F(0), 1.0f);
    EXPECT_EQ(three(kG575PPOpANY, SEvalVec4::Floats(0, 0.25f, 7, 7), 2).F(0), 0.25f);
    EXPECT_EQ(three(kG575PPOpALL, SEvalVec4::Floats(1, 1, 0, 5)).F(0), 0.0f);
    EXPECT_EQ(three(kG575PPOpALL, SEvalVec4::Floats(1, 1, 1, 1), 4).F(0), 1.0f);
    EXPECT_EQ(three(kG575PPOpALL, SEvalVec4::Floats(2, 3, 5, 7), 4).F(0), 210.0f);
    EXPECT_EQ(three(kG575PPOpALL, SEvalVec4::Floats(2, 3, 5, 7)).F(0), 30.0f);
    EXPECT_EQ(three(kG575PPOpALL, SEvalVec4::Floats(2, 3, 5, 7), 2).F(0), 6.0f);
    EXPECT_EQ(three(kG575PPOpLEN, SEvalVec4::Floats(3, 4, 12, 1), 2),
              SEvalVec4::Floats(5, 5, 5, 5));
    EXPECT_EQ(three(kG575PPOpLEN, SEvalVec4::Floats(3, 4, 12, 1)),
              SEvalVec4::Floats(13, 13, 13, 13));
    EXPECT_TRUE(
        Near(three(kG575PPOpNRM, SEvalVec4::Floats(3, 4, 0, 9)), {0.6f, 0.8f, 0}, 1e-6f, 0x7));
    EXPECT_TRUE(
        Near(three(kG575PPOpNRM, SEvalVec4::Floats(3, 4, 9, 9), 2), {0.6f, 0.8f}, 1e-6f, 0x3));
    EXPECT_TRUE(Near(three(kG575PPOpNRM, SEvalVec4::Floats(1, 1, 1, 1), 4),
                     {0.5f, 0.5f, 0.5f, 0.5f}, 1e-6f));

    EXPECT_EQ(One(kG575PPOpLIT, {v1}, SEvalVec4::Floats(0.5f, 0.5f, 0, 2)),
              SEvalVec4::Floats(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(One(kG575PPOpLIT, {v1}, SEvalVec4::Floats(-0.2f, 0.5f, 0, 2)),
              SEvalVec4::Floats(1, 0, 0, 1));
    // The exponent clamped to [-128, 128] on both sides.
    EXPECT_TRUE(Near(One(kG575PPOpLIT, {v1}, SEvalVec4::Floats(1, 1.01f, 0, 300)),
                     {1, 1, std::pow(1.01f, 128.0f), 1}, 1e-5f));
    EXPECT_TRUE(Near(One(kG575PPOpLIT, {v1}, SEvalVec4::Floats(1, 1.01f, 0, -300)),
                     {1, 1, std::pow(1.01f, -128.0f), 1}, 1e-6f));
}

// ----- trigonometry -----

// Output 5 of OP o5, v1.x (and v2.x) for each input.
std::vector<float> Sweep(uint8_t opcode, const std::vector<float>& xs,
                         const std::vector<float>& ys = {})
{
    PPStreamBuilder b = Vertex();
    if (ys.empty())
    {
        Op(b, opcode, D(kOut, 1), {S(kAttr, 1, 0x00)});
    }
    else
    {
        Op(b, opcode, D(kOut, 1), {S(kAttr, 1, 0x00), S(kAttr, 2, 0x00)});
    }
    Translated t(b);
    EXPECT_TRUE(t.ok);
    std::vector<float> out;
    for (size_t i = 0; i < xs.size() && t.ok; ++i)
    {
        out.push_back(
            t.Output(5, SEvalVec4::Floats(xs[i]), SEvalVec4::Floats(ys.empty() ? 0 : ys[i])).F(0));
    }
    return out;
}

TEST(MathMeaning, SinCosAndTheirPair)
{
    EXPECT_EQ(One(kG575PPOpSIN, {S(kAttr, 1)}, SEvalVec4::Floats(0.5f, 1, 2, 3)),
              SEvalVec4::Floats(std::sin(0.5f), std::sin(1.0f), std::sin(2.0f), std::sin(3.0f)));
    EXPECT_EQ(One(kG575PPOpCOS, {S(kAttr, 1)}, SEvalVec4::Floats(0.5f, 1, 2, 3)),
              SEvalVec4::Floats(std::cos(0.5f), std::cos(1.0f), std::cos(2.0f), std::cos(3.0f)));
    EXPECT_EQ(One(kG575PPOpSCS, {S(kAttr, 1)}, SEvalVec4::Floats(0.5f), {}, 0x3),
              SEvalVec4::Floats(std::cos(0.5f), std::sin(0.5f), 0, 0));
}

TEST(MathMeaning, TangentIsPeriodicAndAccurateAcrossItsPeriod)
{
    std::vector<float> xs;
    for (float y = -1.25f; y <= 1.25f; y += 0.125f)
    {
        xs.push_back(y);
    }
    std::vector<float> shifted;
    for (float x : xs)
    {
        shifted.push_back(x + kPi);
    }
    const std::vector<float> tan = Sweep(kG575PPOpTAN, xs);
    const std::vector<float> tanShifted = Sweep(kG575PPOpTAN, shifted);
    ASSERT_EQ(tan.size(), xs.size());
    for (size_t i = 0; i < xs.size(); ++i)
    {
        // Relative to the value: near pi/2 the tangent grows without bound.
        const float want = std::tan(xs[i]);
        EXPECT_NEAR(tan[i], want, 2e-4f * std::fmax(1.0f, std::fabs(want))) << xs[i];
        EXPECT_NEAR(tanShifted[i], tan[i], 2e-5f * std::fmax(1.0f, std::fabs(want))) << xs[i];
    }
    const std::vector<float> edges = Sweep(kG575PPOpTAN, {0, kPi / 4, 1, 1 + kPi});
    EXPECT_EQ(edges[0], 0.0f);
    EXPECT_NEAR(edges[1], 1.0f, 1e-4f);
    EXPECT_NEAR(edges[2], edges[3], 1e-5f);
}

TEST(MathMeaning, ArcSineAndArcCosineOverTheOpenInterval)
{
    std::vector<float> xs;
    for (int i = -99; i <= 99; ++i)
    {
        if (i != 0)
        {
            xs.push_back(i / 100.0f);
        }
    }
    const std::vector<float> asin = Sweep(kG575PPOpASN, xs);
    const std::vector<float> acos = Sweep(kG575PPOpACS, xs);
    ASSERT_EQ(asin.size(), xs.size());
    ASSERT_EQ(acos.size(), xs.size());
    for (size_t i = 0; i < xs.size(); ++i)
    {
        EXPECT_NEAR(asin[i], std::asin(double(xs[i])), 2e-5) << xs[i];
        // pi/2 - asin, the subtraction adding at most its rounding.
        EXPECT_NEAR(acos[i], std::acos(double(xs[i])), 2.5e-5) << xs[i];
    }
    const std::vector<float> asinEdges = Sweep(kG575PPOpASN, {0.5f, -0.5f});
    EXPECT_NEAR(asinEdges[0], 0.5236f, 1e-4f);
    EXPECT_EQ(asinEdges[1], -asinEdges[0]);
    const std::vector<float> acosEdges = Sweep(kG575PPOpACS, {0.5f, 0});
    EXPECT_NEAR(acosEdges[0], 1.0472f, 1e-4f);
    EXPECT_NEAR(acosEdges[1], kPi / 2, 1e-6f);
}

TEST(MathMeaning, ArcTangentOfOneAndOfTwoSourcesInAllFourQuadrants)
{
    const std::vector<float> one = Sweep(kG575PPOpATN, {1, 10, -10, 0.25f, -3});
    EXPECT_NEAR(one[0], kPi / 4, 1e-4f);
    EXPECT_NEAR(one[1], 1.4711f, 1e-4f);
    EXPECT_EQ(one[2], -one[1]);
    EXPECT_NEAR(one[3], std::atan(0.25f), 1e-4f);
    EXPECT_NEAR(one[4], std::atan(-3.0f), 1e-4f);

    std::vector<float> ys;
    std::vector<float> xs;
    for (int k = -15; k <= 16; ++k)
    {
        // Angles across (-pi, pi], away from the axes, at two radii.
        const float angle = (k - 0.5f) * kPi / 16;
        for (float r : {0.5f, 3.0f})
        {
            ys.push_back(r * std::sin(angle));
            xs.push_back(r * std::cos(angle));
        }
    }
    const std::vector<float> two = Sweep(kG575PPOpATN, ys, xs);
    ASSERT_EQ(two.size(), ys.size());
    for (size_t i = 0; i < ys.size(); ++i)
    {
        EXPECT_NEAR(two[i], std::atan2(ys[i], xs[i]), 1e-4f) << ys[i] << ", " << xs[i];
    }
    const std::vector<float> edges =
        Sweep(kG575PPOpATN, {1, -1, 1, -1, 0, 0, 0}, {-1, -1, 0, 0, 0, -1, 1});
    EXPECT_NEAR(edges[0], 3 * kPi / 4, 1e-4f);
    EXPECT_NEAR(edges[1], -3 * kPi / 4, 1e-4f);
    EXPECT_NEAR(edges[2], kPi / 2, 1e-6f);
    EXPECT_NEAR(edges[3], -kPi / 2, 1e-6f);
    EXPECT_NEAR(edges[4], kPi / 2, 1e-6f);
    EXPECT_NEAR(edges[5], kPi, 1e-6f);
    EXPECT_LT(std::fabs(edges[6]), 1e-17f);
}

TEST(MathShape, TheExpansionsHaveTheirFixedCounts)
{
    const struct
    {
        uint8_t opcode;
        uint32_t sources;
        size_t count;
    } expansions[] = {
        {kG575PPOpTAN, 1, 11}, {kG575PPOpASN, 1, 26}, {kG575PPOpACS, 1, 28}, {kG575PPOpATN, 1, 19},
        {kG575PPOpATN, 2, 35}, {kG575PPOpEXP, 1, 5},  {kG575PPOpLOG, 1, 6},  {kG575PPOpLIT, 1, 5},
    };
    for (const auto& e : expansions)
    {
        PPStreamBuilder b = Vertex();
        if (e.sources == 1)
        {
            Op(b, e.opcode, D(kOut, 1), {v1});
        }
        else
        {
            Op(b, e.opcode, D(kOut, 1), {v1, S(kAttr, 2)});
        }
        ProgramTranslation p(b, kGLDStageVertex);
        ASSERT_NE(p.Translate(), nullptr) << unsigned(e.opcode);
        EXPECT_EQ(p.Body().size(), e.count) << unsigned(e.opcode);
        // Every scratch temporary is back in the pool.
        EXPECT_EQ(p.program.scratchInUseMask, 0u) << unsigned(e.opcode);
    }
}

// A scalar source: ANY and ALL emit nothing (and a staged one moves nothing), LEN leaves its
// dot product as IR 0 before the square root, NRM one IR 0.
TEST(MathShape, AScalarSourceTakesTheFormsItsTablesGive)
{
    const auto body = [](uint8_t opcode, uint8_t swizzle)
    {
        PPStreamBuilder b = Vertex();
        Op(b, opcode, D(kOut, 1, 0xF, swizzle), {S(kAttr, 1, 0xE4, 1)});
        ProgramTranslation p(b, kGLDStageVertex);
        EXPECT_NE(p.Translate(), nullptr);
        return p.Body();
    };
    for (uint8_t swizzle : {uint8_t(0xE4), uint8_t(0x1B)})
    {
        EXPECT_EQ(body(kG575PPOpANY, swizzle), std::vector<std::string>{});
        EXPECT_EQ(body(kG575PPOpALL, swizzle), std::vector<std::string>{});
    }
    EXPECT_EQ(body(kG575PPOpLEN, 0xE4), (std::vector<std::string>{"none", "fsqrt o5, r4"}));
    EXPECT_EQ(body(kG575PPOpNRM, 0xE4), std::vector<std::string>{"none"});
    // Two and four components take one instruction, three the dot and the reciprocal root.
    PPStreamBuilder b = Vertex();
    Op(b, kG575PPOpNRM, D(kOut, 1), {S(kAttr, 1, 0xE4, 2)});
    Op(b, kG575PPOpNRM, D(kOut, 1), {S(kAttr, 1, 0xE4, 3)});
    Op(b, kG575PPOpNRM, D(kOut, 1), {S(kAttr, 1, 0xE4, 4)});
    ProgramTranslation p(b, kGLDStageVertex);
    ASSERT_NE(p.Translate(), nullptr);
    EXPECT_EQ(p.Body(),
              (std::vector<std::string>{"fnrm2 o5, v1", "fdp3 r4, v1, v1", "frsq r4.x, r4.xxxx",
                                        "fmul o5, v1, r4.xxxx", "fnrm4 o5, v1"}));
}

// Every expansion under allocation failure: no shader and nothing left behind, or the values.
TEST(MathMeaning, UnderAllocationFailureNothingLeaks)
{
    PPStreamBuilder b = Vertex();
    Op(b, kG575PPOpATN, D(kOut, 1), {v1, S(kAttr, 2)});
    Op(b, kG575PPOpLOG, D(kTemp, 0), {v1});
    Op(b, kG575PPOpLIT, D(kOut, 2, 0xF, 0x1B), {S(kTemp, 0)});
    uint64_t refused = 0;
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            ProgramTranslation p(b, kGLDStageVertex);
            point.Arm();
            CShader* shader = p.Translate();
            point.Disarm();
            if (shader == nullptr)
            {
                ++refused;
                EXPECT_EQ(p.info.constantTable, nullptr);
                return;
            }
            CShaderEvaluator e;
            e.SetInput(1, SEvalVec4::Floats(1)).SetInput(2, SEvalVec4::Floats(1));
            EXPECT_NEAR(p.Run({e})[0].Output(5).F(0), kPi / 4, 1e-4f);
        });
    EXPECT_GT(refused, 0u);
}

// ----- the gamma power rewrite -----

constexpr uint16_t kS = 1;  // r1
constexpr uint16_t kR0 = 0; // r0

// c0 to c19 of the series, from their bits.
float Coefficient(int k)
{
    static const uint32_t bits[20] = {
        0x3F800000u, 0x400CCCCDu, 0x3FA8F5C3u, 0x3DB43958u, 0xBC902DE0u, 0x3BCF9E38u, 0xBB41CA3Au,
        0x3AD25EDDu, 0xBA7C71D6u, 0x3A22CA9Bu, 0xB9DD3FE2u, 0x399CC31Au, 0xB965A35Du, 0x392D03DAu,
        0xB90637BDu, 0x38D1B717u, 0xB8A7C5ACu, 0x3888509Cu, 0xB8627E0Fu, 0x383CBE62u};
    float c;
    std::memcpy(&c, &bits[k], sizeof(c));
    return c;
}

// P(x - 1) in Horner form, in single precision.
float Series(float x)
{
    const float u = x - 1;
    float d = Coefficient(19) * u + Coefficient(18);
    for (int k = 17; k >= 0; --k)
    {
        d = d * u + Coefficient(k);
    }
    return d;
}

// The nine instructions, one of them changeable, around them r1 = v1 before and o5 = r0 after.
// I7 = MAD r0.w, v1.w, 1, 0 and I8 = MUL r0.xyz, r0, 1 keep r0 as the run left it, w = v1.w.
struct GammaRun
{
    float gamma = 2.2f;
    std::function<void(int, PPInstruction&)> change;
    std::function<void(PPStreamBuilder&)> before;
    std::function<void(PPStreamBuilder&)> after;
    bool parameterLocal = false; // the exponent a program local instead of a literal
};

PPStreamBuilder Gamma(const GammaRun& run)
{
    PPStreamBuilder b = Vertex();
    const uint16_t c = run.parameterLocal ? uint16_t(b.AddParameter(PPParameter::Local(0)))
                                          : uint16_t(b.AddLiteralParameter(1, run.gamma, 0, 0));
    const uint16_t one = uint16_t(b.AddLiteralParameter(1, 0, 0, 0));
    if (run.before)
    {
        run.before(b);
    }
    Op(b, kG575PPOpMOV, D(kTemp, kS), {v1});
    const auto step = [&](int k, PPInstruction& in)
    {
        if (run.change)
        {
            run.change(k, in);
        }
    };
    for (int k = 0; k < 3; ++k)
    {
        step(k, Op(b, kG575PPOpLG2, D(kTemp, kR0, uint8_t(1u << k)),
                   {S(kTemp, kS, uint8_t(k * 0x55))}));
    }
    step(3, Op(b, kG575PPOpMUL, D(kTemp, kS), {S(kTemp, kR0, 0x24), S(kParam, c, 0x55)}));
    for (int k = 0; k < 3; ++k)
    {
        step(4 + k, Op(b, kG575PPOpEX2, D(kTemp, kR0, uint8_t(1u << k)),
                       {S(kTemp, kS, uint8_t(k * 0x55))}));
    }
    step(7, Op(b, kG575PPOpMAD, D(kTemp, kR0, 0x8),
               {S(kAttr, 1, 0xFF), S(kParam, one, 0x00), S(kParam, one, 0x55)}));
    step(8, Op(b, kG575PPOpMUL, D(kTemp, kR0, 0x7), {S(kTemp, kR0), S(kParam, one, 0x00)}));
    if (run.after)
    {
        run.after(b);
    }
    Op(b, kG575PPOpMOV, D(kOut, 1), {S(kTemp, kR0)});
    return b;
}

// Whether the run was rewritten: 20 IR instructions in place of the seven.
bool Rewritten(const std::vector<std::string>& body)
{
    for (const std::string& line : body)
    {
        if (line.rfind("flog2", 0) == 0)
        {
            return false;
        }
    }
    return true;
}

TEST(GammaRewrite, ThePowerRunBecomesTwentyInstructionsWithTheSeriesValues)
{
    Translated t(Gamma({}));
    ASSERT_TRUE(t.ok);
    // r1 = v1, the 20, the MAD, the MUL, o5 = r0.
    ASSERT_EQ(t.body.size(), 24u);
    EXPECT_EQ(t.body[1], "fadd r4.xyz, r1, l(-1f, -1f, -1f, -1f)");
    EXPECT_EQ(t.body[2], "fmad r0.xyz, r4, l(4.5e-05f), l(-5.4e-05f)");
    EXPECT_EQ(t.body[20], "fmad r0.xyz, r0, r4, l(1f)");
    EXPECT_EQ(t.body[21].rfind("fmad r0.w", 0), 0u);
    EXPECT_EQ(t.body[22].rfind("fmul r0.xyz", 0), 0u);
    const SEvalVec4 out = t.Output(5, SEvalVec4::Floats(0.5f, 1, 2, 7));
    EXPECT_NEAR(out.F(0), 0.2176377f, 1e-6f);
    EXPECT_EQ(out.F(1), 1.0f);
    EXPECT_NEAR(out.F(2), Series(2), 1e-6f);
    EXPECT_NEAR(out.F(2), 4.5948f, 5e-5f);
    EXPECT_EQ(out.F(3), 7.0f);
    EXPECT_NEAR(t.Output(5, SEvalVec4::Floats(0)).F(0), Series(0), 1e-6f);
    EXPECT_NEAR(Series(0), 3.4e-4f, 2e-6f);
    // 2.200005 lies within the tolerance, 2.20002 does not.
    GammaRun close;
    close.gamma = 2.200005f;
    EXPECT_TRUE(Rewritten(Translated(Gamma(close)).body));
    GammaRun far;
    far.gamma = 2.20002f;
    EXPECT_FALSE(Rewritten(Translated(Gamma(far)).body));
}

// The window is measured from 2.2 itself, not from its single-precision neighbour
// 2.2000000477: the last exponents inside and the first outside on either side, each
// difference from 2.2 worked out in double precision and rounded to single by hand.
TEST(GammaRewrite, TheToleranceWindowIsCentredOnTwoPointTwo)
{
    const struct
    {
        uint32_t bits;
        bool rewritten;
    } cases[] = {
        {0x400CCCA2u, false}, // 2.19998980: 1.0199e-5 below
        {0x400CCCA3u, true},  // 2.19999003: 9.966e-6 below (1.0014e-5 below 2.2000000477)
        {0x400CCCF6u, true},  // 2.20000982: 9.823e-6 above
        {0x400CCCF7u, false}, // 2.20001006: 1.0061e-5 above
    };
    for (const auto& c : cases)
    {
        GammaRun run;
        std::memcpy(&run.gamma, &c.bits, sizeof(run.gamma));
        EXPECT_EQ(Rewritten(Translated(Gamma(run)).body), c.rewritten) << std::hex << c.bits;
    }
}

// Where the rewrite is not taken the plain translation gives the host program's values:
// x^2.2 through logarithms (the exponent as the literal or the local holds it).
TEST(GammaRewrite, EveryConditionHasACaseWhereTheRunIsTranslatedPlainly)
{
    const SEvalVec4 in = SEvalVec4::Floats(0.5f, 1.5f, 2, 7);
    const auto power = [](float x) { return std::exp2(2.2f * std::log2(x)); };
    const SEvalVec4 plain = SEvalVec4::Floats(power(0.5f), power(1.5f), power(2), 7);
    const auto changing = [](int which, std::function<void(PPInstruction&)> f)
    {
        GammaRun run;
        run.change = [which, f](int k, PPInstruction& in)
        {
            if (k == which)
            {
                f(in);
            }
        };
        return run;
    };
    struct Case
    {
        const char* name;
        GammaRun run;
        SEvalVec4 expected;
    };
    std::vector<Case> cases;
    {
        GammaRun run;
        run.parameterLocal = true;
        cases.push_back({"the exponent a program local", run, plain});
    }
    cases.push_back({"an instruction of another length (I3 with a third source)",
                     changing(3, [](PPInstruction& in) { in.Source(S(kTemp, 3)); }), plain});
    cases.push_back({"I4 into another register",
                     changing(4, [](PPInstruction& in) { in.destination.index = 2; }),
                     SEvalVec4::Floats(std::log2(0.5f), power(1.5f), power(2), 7)});
    cases.push_back({"I5 reads another file with S's index",
                     changing(5,
                              [](PPInstruction& in)
                              {
                                  in.extras[0].source.file = kAttr;
                                  in.extras[0].source.swizzle = 0x55;
                              }),
                     SEvalVec4::Floats(power(0.5f), std::exp2(1.5f), power(2), 7)});
    cases.push_back({"I0 swizzled xyzx (and staged)",
                     changing(0, [](PPInstruction& in) { in.destination.swizzle = 0x24; }), plain});
    cases.push_back({"I2 saturated", changing(2, [](PPInstruction& in) { in.Saturate(); }),
                     SEvalVec4::Floats(power(0.5f), power(1.5f), std::exp2(2.2f), 7)});
    cases.push_back({"I1 reads a negated source",
                     changing(1, [](PPInstruction& in) { in.extras[0].source.negate = true; }),
                     SEvalVec4::Floats(power(0.5f), NAN, power(2), 7)});
    {
        GammaRun run;
        run.after = [](PPStreamBuilder& b) {
            Op(b, kG575PPOpADD, D(kTemp, kR0, 0x8), {S(kTemp, kR0), S(kTemp, kS, 0xFF)});
        };
        // r0.w = 7 + S.w, S.w = 2.2 log2 0.5.
        cases.push_back({"S read after the run", run,
                         SEvalVec4::Floats(power(0.5f), power(1.5f), power(2), 7 - 2.2f)});
    }
    {
        GammaRun run;
        run.before = [](PPStreamBuilder& b) { b.AddTemporaryArray(1, 2); };
        cases.push_back({"S an element of a temporary array", run, plain});
    }
    {
        // r0 the one element of an array, I0 writing it through A0.x (0).
        GammaRun run = changing(0, [](PPInstruction& in) { in.destination.relative = true; });
        run.before = [](PPStreamBuilder& b)
        {
            b.AddTemporaryArray(0, 0);
            b.SetAddressRegisters(1);
        };
        cases.push_back({"I0 addressed relatively", run, plain});
    }
    {
        // I0 also writes w, which I7 reads: the run leaves w = log2 0.5 behind for it.
        GammaRun run;
        run.change = [](int k, PPInstruction& in)
        {
            if (k == 0)
            {
                in.destination.writeMask = 0x9;
            }
            if (k == 7)
            {
                in.extras[0].source = S(kTemp, kR0, 0xFF);
            }
        };
        cases.push_back({"I0 writes w and I7 reads it", run,
                         SEvalVec4::Floats(power(0.5f), power(1.5f), power(2), -1)});
    }
    for (const Case& c : cases)
    {
        Translated t(Gamma(c.run));
        ASSERT_TRUE(t.ok) << c.name;
        EXPECT_FALSE(Rewritten(t.body)) << c.name;
        const SEvalVec4 out = t.Output(5, in);
        for (uint32_t ch = 0; ch < 4; ++ch)
        {
            if (std::isnan(c.expected.F(ch)))
            {
                EXPECT_TRUE(std::isnan(out.F(ch))) << c.name << " " << ch;
                continue;
            }
            EXPECT_NEAR(out.F(ch), c.expected.F(ch), 1e-5f) << c.name << " " << ch;
        }
    }
}

// The rewrite's decision in a program the translator cannot yet finish (loops and calls are
// translated elsewhere): it is not taken inside a loop or in a program with a call.
TEST(GammaRewrite, NotTakenInALoopOrInAProgramWithACall)
{
    const auto decide = [](const GammaRun& run, uint32_t first)
    {
        gfxtest::ShaderTranslationScene scene(Gamma(run), kGLDStageVertex);
        EXPECT_EQ(scene.openResult, kG575PPOK);
        scene.LayTemporaries();
        EXPECT_EQ(scene.BuildConstants(), kG575ConstantsOK);
        G575Translation t;
        t.shader = scene.shader;
        t.info = &scene.info;
        t.instruction = scene.Instruction(first);
        bool rewritten = false;
        EXPECT_TRUE(g575GammaPowerRewrite(t, rewritten));
        return rewritten;
    };
    EXPECT_TRUE(decide({}, 1));
    GammaRun loop;
    loop.before = [](PPStreamBuilder& b) { b.AddInstruction(kG575PPOpREP).Source(S(kParam, 1)); };
    loop.after = [](PPStreamBuilder& b) { b.AddInstruction(kG575PPOpENDREP); };
    EXPECT_FALSE(decide(loop, 2));
    GammaRun closed = loop;
    closed.before = [](PPStreamBuilder& b)
    {
        b.AddInstruction(kG575PPOpREP).Source(S(kParam, 1));
        b.AddInstruction(kG575PPOpENDREP);
    };
    closed.after = {};
    EXPECT_TRUE(decide(closed, 3));
    GammaRun call;
    call.after = [](PPStreamBuilder& b) { b.AddInstruction(kG575PPOpCAL).Target(1); };
    EXPECT_FALSE(decide(call, 1));
}

TEST(GammaRewrite, AProgramEndingInsideTheRunMergesItsLogarithms)
{
    PPStreamBuilder b = Vertex();
    b.AddLiteralParameter(1, 2.2f, 0, 0);
    for (int k = 0; k < 3; ++k)
    {
        Op(b, kG575PPOpLG2, D(kTemp, kR0, uint8_t(1u << k)), {S(kTemp, kS, uint8_t(k * 0x55))});
    }
    Op(b, kG575PPOpMUL, D(kTemp, kS), {S(kTemp, kR0, 0x24), S(kParam, 0, 0x55)});
    Translated t(b);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.body, (std::vector<std::string>{"flog2 r0.xyz, r1",
                                                "fmul r1, r0.xyzx, l(2.2f, 2.2f, 2.2f, 2.2f)"}));
}
} // namespace

namespace
{
// Every case that takes scratch temporaries fails the translation when the pool cannot give
// them all, rather than using the refusal as a register.
TEST(MathShape, EveryScratchRefusalFailsTheCase)
{
    const struct
    {
        uint8_t opcode;
        uint32_t sources;
        uint32_t needs; // scratch temporaries the case holds at once
    } cases[] = {{kG575PPOpEXP, 1, 1}, {kG575PPOpLOG, 1, 3}, {kG575PPOpLIT, 1, 1},
                 {kG575PPOpALL, 1, 1}, {kG575PPOpLEN, 1, 1}, {kG575PPOpNRM, 1, 1},
                 {kG575PPOpTAN, 1, 4}, {kG575PPOpASN, 1, 7}, {kG575PPOpACS, 1, 7},
                 {kG575PPOpATN, 1, 6}, {kG575PPOpATN, 2, 9}};
    for (const auto& c : cases)
    {
        PPStreamBuilder b = Vertex();
        PPInstruction& in = b.AddInstruction(c.opcode).Destination(D(kTemp, 0));
        // Three components for ALL and NRM, which take a temporary only then.
        in.Source(S(kAttr, 1, 0xE4, 3));
        if (c.sources == 2)
        {
            in.Source(S(kAttr, 2));
        }
        for (uint32_t held : {10u, 11u - c.needs})
        {
            gfxtest::ShaderTranslationScene scene(b, kGLDStageVertex);
            scene.LayTemporaries();
            scene.MapAttributes({0, 1, 2, 3});
            scene.MapOutputs({0, 5, 6});
            ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
            scene.program.scratchInUseMask = (1u << held) - 1;
            G575Translation t;
            t.shader = scene.shader;
            t.info = &scene.info;
            t.instruction = scene.Instruction(0);
            EXPECT_FALSE(g575OpcodeCase(c.opcode)(t)) << unsigned(c.opcode) << " " << held;
            // With one more free the case goes through.
            scene.program.scratchInUseMask = (1u << (held - 1)) - 1;
            if (held != 10)
            {
                EXPECT_TRUE(g575OpcodeCase(c.opcode)(t)) << unsigned(c.opcode);
            }
        }
    }
}
} // namespace
