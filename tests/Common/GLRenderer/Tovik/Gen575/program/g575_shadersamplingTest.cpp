// g575_shadersamplingTest.cpp: the texture opcodes checked for meaning. Every texture opcode,
// target and stage is translated and run on the shader IR evaluator against a recording
// texture, which must receive the form, unit, coordinate, level or bias and reference that
// the host instruction means (coordinates clamped when the key asks for it and scaled for
// rectangles); a shadow target's result is the texture's answer times the unit's depth-mode
// multiplier plus its addend. Then the IR shapes, and the declared units as the state
// processor keeps them after compiling the translated shaders.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Gen4StateProcessorFixture.h"
#include "support/ProgramTranslation.h"

namespace
{
using namespace PlatformHost;
using namespace GHAL3D;
using gfxtest::CShaderEvaluator;
using gfxtest::ProgramTranslation;
using gfxtest::SEvalResult;
using gfxtest::SEvalSample;
using gfxtest::SEvalVec4;

constexpr uint8_t kAttr = kG575PPFileAttribute;
constexpr uint8_t kOut = kG575PPFileOutput;
// A nonzero unit makes a lost unit number visible: a translation that fell back to unit 0 would
// fail the resource and sampler checks below.
constexpr uint8_t kUnit = 1;

// The clamp bits start at bit 11 of the key, one bit for a unit, so unit 1 gives bit 12, or
// 0x1000.
uint64_t ClampUnit(uint32_t u)
{
    return 1ull << (11 + u);
}

// Vertex programs: attributes position, texture coordinates 0 and 1 (IR inputs 1 and 2), results
// position and texture coordinate 0 (IR output 5). Fragment programs: texture coordinates 0 and
// 1 (IR inputs 5 and 6), one colour (IR output 0).
PPStreamBuilder Frame(uint8_t stage)
{
    PPStreamBuilder b;
    // The program's own temporary comes first, which is why the scratch registers in the expected
    // IR below start at r1 and not r0.
    b.AddTemporary();
    PPAttribute a;
    if (stage == kGLDStageVertex)
    {
        a.kind = kG575PPAttribPosition;
        b.AddAttribute(a);
    }
    // A vertex program has the position at attribute 0, so its texture coordinates are attributes
    // 1 and 2; in a fragment program they are 0 and 1. Program() picks its sources by the same
    // rule.
    for (uint8_t u = 0; u < 2; ++u)
    {
        a.kind = kG575PPAttribTexCoord;
        a.index = u;
        b.AddAttribute(a);
    }
    // The order of the AddOutput calls gives the output its index: a vertex program must write
    // index 1 to reach the texture coordinate, a fragment program index 0 to reach the colour.
    PPOutput o;
    if (stage == kGLDStageVertex)
    {
        o.kind = kG575PPOutputPosition;
        b.AddOutput(o);
        o.kind = kG575PPOutputTexCoord;
        b.AddOutput(o);
    }
    else
    {
        o.kind = kG575PPOutputPrimaryColor;
        b.AddOutput(o);
    }
    return b;
}

// IR input register of texture coordinate n under the layout of Frame(): coordinate 1 is input 2
// in a vertex program and input 6 in a fragment program.
uint32_t CoordinateInput(uint8_t stage, uint32_t n)
{
    return (stage == kGLDStageVertex ? 1 : 5) + n;
}

// The host instruction's S0 and S1, and the rectangle scale and depth-mode constants.
const float kC[4] = {0.25f, -0.5f, 1.5f, 2};
// No component equals its counterpart in kC, so reading the wrong source changes the result. The w
// values matter most: 2 from S0 against 1.25 from S1 tells which one supplied the level or bias.
const float kL[4] = {3, -1, 0.5f, 1.25f};
// The scale of w is 1, so scaling kC gives (2, -2, 3, 2) and leaves the divisor of a projective
// lookup alone.
const float kRectangleScale[4] = {8, 4, 2, 1};
// The texture's answer to a comparison.
constexpr float kCompared = 0.75f;

// Constants that turn the comparison's answer into a colour, component by component. With the
// answer 0.75, "alpha" gives (0, 0, 0, 0.75) and "luminance" gives (0.75, 0.75, 0.75, 1).
struct DepthMode
{
    const char* name;
    float multiplier[4];
    float addend[4];
};
const DepthMode kDepthModes[] = {{"alpha", {0, 0, 0, 1}, {0, 0, 0, 0}},
                                 {"luminance", {1, 1, 1, 0}, {0, 0, 0, 1}},
                                 {"intensity", {1, 1, 1, 1}, {0, 0, 0, 0}}};

struct SamplingCase
{
    uint8_t opcode;
    uint8_t target;
    uint8_t stage;
    bool longForm; // five operand words: S1 carried before the texture word
    bool clamp;
};

std::string Name(const SamplingCase& c)
{
    // Indexed by the distance from TEX, so the order must follow the opcode values from TEX to
    // TXPL, the same range that Cases() walks.
    static const char* const names[] = {"TEX", "TXP", "TXB", "TXPB", "TXL", "TXPL"};
    return std::string(names[c.opcode - kG575PPOpTEX]) + " target " + std::to_string(c.target) +
           (c.stage == kGLDStageVertex ? " vertex" : " fragment") + (c.longForm ? " long" : "") +
           (c.clamp ? " clamped" : "");
}

// What the texture must receive, from what the host instruction means.
struct Expected
{
    uint32_t form = 0;
    float coordinate[4] = {};
    bool hasLevel = false;
    float level[4] = {};
    bool hasReference = false;
    bool shadow = false;
};

// Works out the expectation from the case alone, without asking the translator. The switch settles
// form, level and source of w; then the coordinate is scaled, then clamped, and last a level or
// bias held in w is restored. The order matters, because the clamp applies to scaled values.
Expected Meaning(const SamplingCase& c)
{
    const bool vertex = c.stage == kGLDStageVertex;
    // A range test: it relies on the shadow rectangle, 2D and 1D targets having adjacent values in
    // that order.
    const bool shadowTarget = c.target >= kG575PPTexShadowRect && c.target <= kG575PPTexShadow1D;
    Expected e;
    for (int k = 0; k < 4; ++k)
    {
        e.coordinate[k] = kC[k];
    }
    bool projective = false;
    bool levelInW = false;
    bool scale = false;
    // For the forms that take the level or bias as an operand of its own, next to the coordinate:
    // S1 when the opcode supplies it, otherwise zero in all four components.
    const auto explicitLevel = [&](bool fromS1)
    {
        e.hasLevel = true;
        for (int k = 0; k < 4; ++k)
        {
            e.level[k] = fromS1 ? kL[k] : 0;
        }
    };
    switch (c.opcode)
    {
    case kG575PPOpTEX:
    case kG575PPOpTXL:
    case kG575PPOpTXB:
    {
        const bool bias = c.opcode == kG575PPOpTXB;
        // Just the fragment TEX leaves the level to the texture. A vertex TEX takes the form with
        // a level, as TXL does, so in the remaining cases here w carries a level or a bias.
        const bool plain = c.opcode == kG575PPOpTEX && !vertex;
        levelInW = !plain;
        if (c.opcode == kG575PPOpTEX && vertex)
        {
            e.coordinate[3] = 0; // sampled at level 0
        }
        else if (c.opcode != kG575PPOpTEX && c.longForm)
        {
            // In the long form S1.w replaces S0.w, so w becomes 1.25 instead of 2. The short form
            // keeps the 2 from S0.
            e.coordinate[3] = kL[3];
        }
        e.shadow = shadowTarget;
        // The comparing forms are 114 with a bias, 112 plain and 115 with a level; their
        // counterparts without a comparison are 108, 107 and 110.
        e.form = shadowTarget ? (bias ? 114 : plain ? 112 : 115) : (bias ? 108 : plain ? 107 : 110);
        scale = c.target == (shadowTarget ? kG575PPTexShadowRect : kG575PPTexRect);
        break;
    }
    case kG575PPOpTXP:
    case kG575PPOpTXPL:
    {
        projective = true;
        // A vertex TXP needs a level just as TXPL does; its level is zero, while TXPL takes it
        // from S1.
        const bool levelled = c.opcode == kG575PPOpTXPL || vertex;
        if (c.target == kG575PPTexCube)
        {
            // The break also skips the separate level and the scaling, so a vertex cube lookup
            // uses the form that reads its level from w. The clamp below still applies, with w as
            // its upper bound.
            e.form = vertex ? 110 : 107; // a direction is not projected
            break;
        }
        e.shadow = shadowTarget;
        e.form = shadowTarget ? (levelled ? 120 : 116) : (levelled ? 118 : 111);
        if (levelled)
        {
            explicitLevel(c.opcode == kG575PPOpTXPL);
        }
        scale = c.target == (shadowTarget ? kG575PPTexShadowRect : kG575PPTexRect);
        break;
    }
    default: // TXPB: the shadow rectangle is a plain projective biased lookup, never scaled
        projective = true;
        // Unlike the cases above, the shadow rectangle is left out here: it gets form 117, no
        // reference and no depth-mode mapping.
        e.shadow = c.target == kG575PPTexShadow2D || c.target == kG575PPTexShadow1D;
        e.form = e.shadow ? 119 : 117;
        explicitLevel(true);
        break;
    }
    e.hasReference = e.shadow;
    // Taken after S1.w or the zero level has gone into w and before scaling and clamping, so it is
    // the value the texture must still see as level or bias.
    const float w = e.coordinate[3];
    if (scale)
    {
        for (int k = 0; k < 4; ++k)
        {
            e.coordinate[k] *= kRectangleScale[k];
        }
    }
    if (c.clamp)
    {
        // A projective coordinate is divided by w later, so its upper bound is w and not 1. A
        // clamped TXP on a rectangle scales to (2, -2, 3, 2) and then clamps into [0, 2], giving
        // (2, 0, 2, 2).
        const float top = projective ? e.coordinate[3] : 1;
        for (int k = 0; k < 4; ++k)
        {
            e.coordinate[k] = std::min(std::max(e.coordinate[k], 0.0f), top);
        }
    }
    // A long TXB on a clamped rectangle shows why: (0.25, -0.5, 1.5, 1.25) scales to (2, -2, 3,
    // 1.25) and clamps to (1, 0, 1, 1), which would turn the bias 1.25 into 1 if w were not put
    // back.
    if (levelInW && (scale || c.clamp))
    {
        e.coordinate[3] = w; // the level or bias is not a coordinate
    }
    return e;
}

// Builds the one-instruction program for a case. The texture word has to come last, after however
// many source words the opcode and form call for.
PPStreamBuilder Program(const SamplingCase& c)
{
    PPStreamBuilder b = Frame(c.stage);
    PPInstruction& in =
        b.AddInstruction(c.opcode)
            .Destination(PPDestination::Of(kOut, c.stage == kGLDStageVertex ? 1 : 0))
            .Source(PPSource::Of(kAttr, c.stage == kGLDStageVertex ? 1 : 0));
    const bool readsS1 = c.opcode == kG575PPOpTXPB || c.opcode == kG575PPOpTXPL;
    if (readsS1 || c.longForm)
    {
        in.Source(PPSource::Of(kAttr, c.stage == kGLDStageVertex ? 2 : 1));
    }
    // The long form repeats S1 in a third source word. Together with the destination, S0 and the
    // texture word this makes the five operand words.
    if (c.longForm)
    {
        in.Source(PPSource::Of(kAttr, c.stage == kGLDStageVertex ? 2 : 1));
    }
    in.Texture(c.target, kUnit);
    return b;
}

std::vector<SamplingCase> Cases()
{
    std::vector<SamplingCase> cases;
    // Both bounds are inclusive, and the loops rely on the opcodes and the targets being numbered
    // without gaps. TXL and TXB appear twice for a combination, short and long; the other opcodes
    // have the short form alone.
    for (uint8_t opcode = kG575PPOpTEX; opcode <= kG575PPOpTXPL; ++opcode)
    {
        for (uint8_t target = 0; target <= kG575PPTexShadow1D; ++target)
        {
            for (uint8_t stage : {kGLDStageVertex, kGLDStageFragment})
            {
                for (bool clamp : {false, true})
                {
                    cases.push_back({opcode, target, stage, false, clamp});
                    if (opcode == kG575PPOpTXL || opcode == kG575PPOpTXB)
                    {
                        cases.push_back({opcode, target, stage, true, clamp});
                    }
                }
            }
        }
    }
    return cases;
}

SEvalVec4 Of(const float v[4])
{
    return SEvalVec4::Floats(v[0], v[1], v[2], v[3]);
}

// Runs each case through the translator and the evaluator, then checks two things: what the
// recording texture was handed, and what reached the output register.
TEST(TextureOpcodes, TheTextureReceivesWhatTheHostInstructionMeans)
{
    uint32_t modes = 0;
    for (const SamplingCase& c : Cases())
    {
        SCOPED_TRACE(Name(c));
        const Expected want = Meaning(c);
        ProgramTranslation p(Program(c), c.stage, c.clamp ? ClampUnit(kUnit) : 0);
        ASSERT_NE(p.Translate(), nullptr);
        EXPECT_EQ(p.shader->GetResourceDeclarations()->GetCount(), 1u);
        EXPECT_TRUE(p.shader->GetSamplerDeclarations()->IsDeclared(kUnit));

        CShaderEvaluator e = p.Evaluator();
        e.SetInput(CoordinateInput(c.stage, 0), Of(kC));
        e.SetInput(CoordinateInput(c.stage, 1), Of(kL));
        // A negative record number means that the translation asked for no rectangle scale; there
        // is then no constant to fill in.
        const int32_t rectangle = p.program.rectangleScaleRecord[kUnit];
        if (rectangle >= 0)
        {
            p.SetConstantRecord(e, uint32_t(rectangle), Of(kRectangleScale));
        }
        // The count grows on shadow cases alone, so consecutive shadow cases go through alpha,
        // luminance and intensity in turn.
        const DepthMode& mode = kDepthModes[modes % 3];
        if (want.shadow)
        {
            ++modes;
            ASSERT_GE(p.program.depthModeRecord[kUnit][0], 0);
            p.SetConstantRecord(e, uint32_t(p.program.depthModeRecord[kUnit][0]),
                                Of(mode.multiplier));
            p.SetConstantRecord(e, uint32_t(p.program.depthModeRecord[kUnit][1]), Of(mode.addend));
        }
        std::vector<SEvalSample> seen;
        // The callback keeps a reference to `seen`, so samples land in this vector even if the
        // evaluator is copied. A plain lookup answers with its own form, unit, x and w, which
        // carries the request through to the output; a comparison answers 0.75 in all components.
        e.SetSample(
            [&seen](const SEvalSample& s)
            {
                seen.push_back(s);
                const bool compares = s.hasReference;
                return compares ? SEvalVec4::Floats(kCompared, kCompared, kCompared, kCompared)
                                : SEvalVec4::Floats(float(s.form), float(s.resource),
                                                    s.coordinates.F(0), s.coordinates.F(3));
            });
        const SEvalResult r = p.Run({e})[0];
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(seen.size(), 1u);
        const SEvalSample& s = seen[0];
        EXPECT_EQ(s.form, want.form);
        EXPECT_EQ(s.resource, kUnit);
        EXPECT_EQ(s.sampler, kUnit);
        // Exact equality works because the inputs, scales and products are all small binary
        // fractions that a float holds without rounding.
        EXPECT_EQ(s.coordinates, Of(want.coordinate));
        EXPECT_EQ(s.hasLevel, want.hasLevel);
        if (want.hasLevel)
        {
            EXPECT_EQ(s.level, Of(want.level));
        }
        EXPECT_EQ(s.hasReference, want.hasReference);
        if (want.hasReference)
        {
            // The reference is S0.z as the program supplied it, neither scaled nor clamped. For a
            // shadow rectangle the coordinate's z becomes 3, yet the reference stays 1.5.
            EXPECT_EQ(s.reference, SEvalVec4::Floats(kC[2], kC[2], kC[2], kC[2]));
        }
        const uint32_t out = c.stage == kGLDStageVertex ? 5 : 0;
        if (want.shadow)
        {
            float expected[4];
            for (int k = 0; k < 4; ++k)
            {
                expected[k] = kCompared * mode.multiplier[k] + mode.addend[k];
            }
            EXPECT_EQ(r.Output(out), Of(expected)) << mode.name;
        }
        else
        {
            EXPECT_EQ(r.Output(out), SEvalVec4::Floats(float(want.form), kUnit, want.coordinate[0],
                                                       want.coordinate[3]));
        }
    }
    // Three shadow cases are enough to have used all the depth modes; fewer would mean that some
    // constants were never tried.
    EXPECT_GE(modes, 3u);
}
} // namespace

namespace
{
std::vector<std::string> Body(const SamplingCase& c)
{
    ProgramTranslation p(Program(c), c.stage, c.clamp ? ClampUnit(kUnit) : 0);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_NE(p.Translate(), nullptr);
    return p.Body();
}

using Lines = std::vector<std::string>;

TEST(TextureOpcodes, TheSamplingInstructionAndItsPreparation)
{
    const uint8_t f = kGLDStageFragment;
    const uint8_t v = kGLDStageVertex;
    // A fragment TEX samples S0 itself; a vertex one at level 0 in a composed coordinate.
    EXPECT_EQ(Body({kG575PPOpTEX, kG575PPTex2D, f, false, false}),
              (Lines{"sample o0, v5, t1, s1"}));
    EXPECT_EQ(Body({kG575PPOpTEX, kG575PPTex2D, v, false, false}),
              (Lines{"movswz r1, v1, v1, v1, l(0)", "sample_l o5, r1, t1, s1"}));
    // A cube map is never projected.
    EXPECT_EQ(Body({kG575PPOpTXP, kG575PPTexCube, f, false, false}),
              (Lines{"sample o0, v5, t1, s1"}));
    // TXPL carries S1 as its level, but for a cube map v2 does not appear: the level is the w of
    // v1, and no register has to be prepared.
    EXPECT_EQ(Body({kG575PPOpTXPL, kG575PPTexCube, v, false, false}),
              (Lines{"sample_l o5, v1, t1, s1"}));
    // A shadow target compares into a temporary through resource.x, then maps the answer
    // with the unit's two depth-mode constants.
    EXPECT_EQ(Body({kG575PPOpTEX, kG575PPTexShadow2D, f, false, false}),
              (Lines{"sample_c r2, v5, t1.xxxx, s1, v5.zzzz", "fmad o0, r2, c0, c1"}));
    // S1 goes into w only in the long form.
    EXPECT_EQ(Body({kG575PPOpTXL, kG575PPTex2D, f, true, false}),
              (Lines{"mov r1, v5", "mov r1.w, v6", "sample_l o0, r1, t1, s1"}));
    // In the short form the bias is already in S0.w, so the coordinate is copied whole and the
    // move into w is absent.
    EXPECT_EQ(Body({kG575PPOpTXB, kG575PPTex2D, f, false, false}),
              (Lines{"mov r1, v5", "sample_b o0, r1, t1, s1"}));
    // The shadow rectangle under TXPB: a plain projective biased lookup, unscaled.
    EXPECT_EQ(Body({kG575PPOpTXPB, kG575PPTexShadowRect, f, false, false}),
              (Lines{"sample_b2 o0, v5, t1, s1, v6"}));
    // Scaled and clamped, the bias in w is put back as it was.
    EXPECT_EQ(Body({kG575PPOpTXB, kG575PPTexRect, f, true, true}),
              (Lines{"mov r1, v5", "mov r1.w, v6", "fmul r2, r1, c0", "mov r2_sat, r2",
                     "mov r2.w, r1", "sample_b o0, r2, t1, s1"}));
}

TEST(TextureOpcodes, TXDAndTXPDSampleNothing)
{
    for (uint8_t opcode : {uint8_t(kG575PPOpTXD), uint8_t(kG575PPOpTXPD)})
    {
        PPStreamBuilder b = Frame(kGLDStageFragment);
        b.AddInstruction(opcode)
            .Destination(PPDestination::Of(kOut, 0))
            .Source(PPSource::Of(kAttr, 0))
            .Texture(kG575PPTex2D, kUnit);
        ProgramTranslation p(b, kGLDStageFragment);
        // Translation must succeed and yet leave no trace: an empty body, no declared resource and
        // no counted texture instruction, although the texture word names a unit.
        ASSERT_NE(p.Translate(), nullptr) << unsigned(opcode);
        EXPECT_EQ(p.Body(), Lines{}) << unsigned(opcode);
        EXPECT_EQ(p.shader->GetResourceDeclarations()->GetCount(), 0u) << unsigned(opcode);
        EXPECT_EQ(p.info.textureInstructions, 0u) << unsigned(opcode);
    }
}
// The declared resource type and sampler of every unit.
struct Units
{
    SHADER_RESOURCE_TYPE types[16];
    bool samplers[16];
};

// Copies the declarations out by value, so the picture taken before compilation stays as it was
// when the same shader object is compiled and read again.
Units Declared(const CShader* shader)
{
    Units u{};
    for (uint32_t n = 0; n < 16; ++n)
    {
        u.types[n] = shader->GetResourceDeclarations()->GetResourceType(n);
        u.samplers[n] = shader->GetSamplerDeclarations()->IsDeclared(n);
    }
    return u;
}

// Compares all 16 units, the undeclared ones included, so a declaration that appears during
// compilation fails just like one that vanishes.
void ExpectSame(const Units& after, const Units& before)
{
    for (uint32_t n = 0; n < 16; ++n)
    {
        EXPECT_EQ(after.types[n], before.types[n]) << "unit " << n;
        EXPECT_EQ(after.samplers[n], before.samplers[n]) << "unit " << n;
    }
}

// The state processor compiles every shader it is given; the units the translation declared
// must read the same from the shader it keeps.
TEST(TextureOpcodes, TheDeclaredUnitsSurviveTheStateProcessorsCompilation)
{
    gfxtest::Gen4StateProcessorHarness h;
    ASSERT_EQ(h.Create(), 1u);
    CGen4PrivateStateProcessor* sp = h.StateProcessor();
    ASSERT_NE(sp, nullptr);

    PPStreamBuilder fragment = Frame(kGLDStageFragment);
    const struct
    {
        uint8_t opcode;
        uint8_t target;
        uint8_t unit;
    } samples[] = {{kG575PPOpTEX, kG575PPTex2D, 0},   {kG575PPOpTXP, kG575PPTexCube, 2},
                   {kG575PPOpTXB, kG575PPTex3D, 3},   {kG575PPOpTEX, kG575PPTexShadow1D, 5},
                   {kG575PPOpTXL, kG575PPTexRect, 6}, {kG575PPOpTEX, kG575PPTex2D, 0}};
    // Six lookups on five units: unit 0 is sampled twice with the same target, and units 1 and 4
    // are left as gaps. The resource count below must therefore be 5.
    for (const auto& s : samples)
    {
        fragment.AddInstruction(s.opcode)
            .Destination(PPDestination::Of(kOut, 0))
            .Source(PPSource::Of(kAttr, 0))
            .Texture(s.target, s.unit);
    }
    ProgramTranslation pixel(fragment, kGLDStageFragment);
    ASSERT_NE(pixel.Translate(), nullptr);
    const Units written = Declared(pixel.shader);
    EXPECT_EQ(written.types[0], SHADER_RESOURCE_TYPE_TEXTURE_2D);
    EXPECT_EQ(written.types[2], SHADER_RESOURCE_TYPE_TEXTURE_CUBE);
    EXPECT_EQ(written.types[3], SHADER_RESOURCE_TYPE_TEXTURE_3D);
    // Shadow and rectangle targets have no resource type of their own: shadow 1D on unit 5 is
    // declared as 1D, and the rectangle on unit 6 as 2D.
    EXPECT_EQ(written.types[5], SHADER_RESOURCE_TYPE_TEXTURE_1D);
    EXPECT_EQ(written.types[6], SHADER_RESOURCE_TYPE_TEXTURE_2D);
    EXPECT_EQ(pixel.shader->GetResourceDeclarations()->GetCount(), 5u);
    const unsigned int ps = sp->CreatePixelShader(static_cast<CPixelShader*>(pixel.shader));
    ASSERT_NE(ps, 0u);
    EXPECT_TRUE(pixel.shader->IsCompiled());
    // Reads the same object that was handed to the state processor, now compiled, and holds it
    // against the snapshot from before.
    ExpectSame(Declared(pixel.shader), written);

    // The vertex program uses different units, 1 and 4, and both lookups write output 1, the
    // texture coordinate of Frame().
    PPStreamBuilder vertex = Frame(kGLDStageVertex);
    vertex.AddInstruction(kG575PPOpTXL)
        .Destination(PPDestination::Of(kOut, 1))
        .Source(PPSource::Of(kAttr, 1))
        .Texture(kG575PPTex1D, 1);
    vertex.AddInstruction(kG575PPOpTEX)
        .Destination(PPDestination::Of(kOut, 1))
        .Source(PPSource::Of(kAttr, 1))
        .Texture(kG575PPTex2D, 4);
    ProgramTranslation vs(vertex, kGLDStageVertex);
    ASSERT_NE(vs.Translate(), nullptr);
    const Units vertexWritten = Declared(vs.shader);
    EXPECT_EQ(vertexWritten.types[1], SHADER_RESOURCE_TYPE_TEXTURE_1D);
    EXPECT_EQ(vertexWritten.types[4], SHADER_RESOURCE_TYPE_TEXTURE_2D);
    const unsigned int handle = sp->CreateVertexShader(static_cast<CVertexShader*>(vs.shader));
    ASSERT_NE(handle, 0u);
    EXPECT_TRUE(vs.shader->IsCompiled());
    ExpectSame(Declared(vs.shader), vertexWritten);
}
} // namespace
