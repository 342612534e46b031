// g575_shaderadditionsTest.cpp: the code a translation adds for GL state the program does not
// see, checked for meaning: host programs are translated with the variant keys that switch each
// addition on and run on the shader IR evaluator, with the constants the front end would upload
// (modelview-projection and modelview rows, clip planes, the flip vector, the point vectors)
// placed where the variant's binding table says; the outputs are compared with values computed
// by hand from what each addition means. Then where the additions go and what they leave out.
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "support/AllocFailure.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderadditions.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderconstants.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadertranslation.h"
#include "support/ProgramTranslation.h"

namespace
{
using namespace PlatformHost;
using namespace GHAL3D;
using gfxtest::CShaderEvaluator;
using gfxtest::ProgramTranslation;
using gfxtest::SEvalResult;
using gfxtest::SEvalVec4;

constexpr uint8_t kAttr = kG575PPFileAttribute;
constexpr uint8_t kOut = kG575PPFileOutput;
constexpr uint64_t kKeyFramebufferObject = 1ull << 6;
constexpr uint64_t kKeyPoints = 1ull << 9;
constexpr uint64_t kKeyProgramPointSize = 1ull << 10;

// A vertex program: attributes position (v0) and texture coordinate 0 (v1); results position
// (o0), texture coordinate 0 (o5), then on request point size (o1) and the clip vertex.
PPStreamBuilder Vertex(bool pointSize = false, bool clipVertex = false)
{
    PPStreamBuilder b;
    PPAttribute a;
    a.kind = kG575PPAttribPosition;
    b.AddAttribute(a);
    a.kind = kG575PPAttribTexCoord;
    b.AddAttribute(a);
    PPOutput o;
    o.kind = kG575PPOutputPosition;
    b.AddOutput(o);
    o.kind = kG575PPOutputTexCoord;
    b.AddOutput(o);
    if (pointSize)
    {
        o.kind = kG575PPOutputPointSize;
        b.AddOutput(o);
    }
    if (clipVertex)
    {
        o.kind = kG575PPOutputClipVertex;
        b.AddOutput(o);
    }
    return b;
}

// A fragment program: attributes position (v0) and texture coordinate 0 (v5), one colour.
PPStreamBuilder Fragment()
{
    PPStreamBuilder b;
    PPAttribute a;
    a.kind = kG575PPAttribPosition;
    b.AddAttribute(a);
    a.kind = kG575PPAttribTexCoord;
    b.AddAttribute(a);
    PPOutput o;
    o.kind = kG575PPOutputPrimaryColor;
    b.AddOutput(o);
    return b;
}

void Move(PPStreamBuilder& b, uint16_t out, uint16_t attribute)
{
    b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(kOut, out))
        .Source(PPSource::Of(kAttr, attribute));
}

// Record `r` of the variant's table holds `value` where the shader reads it.
void SetRecord(CShaderEvaluator& e, const ProgramTranslation& p, int32_t r, const SEvalVec4& value)
{
    ASSERT_GE(r, 0);
    ASSERT_LT(uint32_t(r), p.info.constantRecordCount);
    const G575ConstantBinding& record = p.info.constantTable[r];
    if (record.placement == kG575PlacementRegister)
    {
        e.SetConstant(record.number, value);
    }
    else
    {
        const bool vertex = p.host.record.stage == kGLDStageVertex;
        e.SetConstantBuffer(vertex ? kG575VertexConstantBuffer : kG575FragmentConstantBuffer,
                            uint32_t(record.baseIndex) + record.number, value);
    }
}

using Row = SEvalVec4;

float Dot4(const Row& a, const SEvalVec4& b)
{
    return a.F(0) * b.F(0) + a.F(1) * b.F(1) + a.F(2) * b.F(2) + a.F(3) * b.F(3);
}

SEvalVec4 Times(const Row rows[4], const SEvalVec4& v)
{
    return SEvalVec4::Floats(Dot4(rows[0], v), Dot4(rows[1], v), Dot4(rows[2], v),
                             Dot4(rows[3], v));
}

const Row kMVP[4] = {Row::Floats(1, 2, 0, 0.5f), Row::Floats(0, 1, -1, 0), Row::Floats(0, 0, 2, 1),
                     Row::Floats(0, 0, 0, 2)};
const Row kModelView[4] = {Row::Floats(2, 0, 0, 1), Row::Floats(0, 3, 0, -1),
                           Row::Floats(1, 0, 1, 0), Row::Floats(0, 0, 0, 1)};

TEST(AdditionMeaning, PositionInvarianceWritesTheModelViewProjectionTimesThePosition)
{
    // Without parameters the rows take constant registers; after 32 locals, which take every
    // register, they and the point vectors take slots of the constant buffer.
    for (const auto& [locals, key] : {std::make_pair(0, uint64_t(0)), std::make_pair(0, kKeyPoints),
                                      std::make_pair(32, kKeyPoints)})
    {
        PPStreamBuilder b = Vertex();
        b.AddOption(kG575PPOptionPositionInvariant);
        for (uint16_t l = 0; l < locals; ++l)
        {
            b.AddParameter(PPParameter::Local(l));
        }
        Move(b, 1, 1);
        ProgramTranslation p(b, kGLDStageVertex, key,
                             std::vector<GLDHostParameterValue>(size_t(locals)));
        ASSERT_NE(p.Translate(), nullptr);
        EXPECT_EQ(p.info.constantTable[p.program.firstRowRecord[0]].placement,
                  locals == 0 ? kG575PlacementRegister : kG575PlacementBuffer);
        CShaderEvaluator e = p.Evaluator();
        for (int r = 0; r < 4; ++r)
        {
            SetRecord(e, p, p.program.firstRowRecord[0] + r, kMVP[r]);
        }
        const SEvalVec4 position = SEvalVec4::Floats(2, 4, 1, 3);
        e.SetInput(0, position).SetInput(1, SEvalVec4::Floats(7, 8, 9, 10));
        if (key != 0)
        {
            // Viewport scale and offset.
            SetRecord(e, p, p.program.pointRecord, SEvalVec4::Floats(10, 20, 0, 0));
            SetRecord(e, p, p.program.pointRecord + 1, SEvalVec4::Floats(3.75f, 5.25f, 0, 0));
        }
        const SEvalResult r = p.Run({e})[0];
        ASSERT_TRUE(r.ok) << r.error;
        const SEvalVec4 clip = Times(kMVP, position); // (11.5, 3, 5, 6)
        EXPECT_EQ(r.Output(0), clip);
        EXPECT_EQ(r.Output(5), SEvalVec4::Floats(7, 8, 9, 10));
        if (key == 0)
        {
            EXPECT_EQ(r.outputs.count(12), 0u);
            continue;
        }
        // The window-space centre: floor(x / w x scale + offset, y likewise, z, w).
        const float x = std::floor(clip.F(0) * (1 / clip.F(3)) * 10 + 3.75f);
        const float y = std::floor(clip.F(1) * (1 / clip.F(3)) * 20 + 5.25f);
        EXPECT_EQ(r.Output(12), SEvalVec4::Floats(x, y, 5, 6));
        EXPECT_EQ(x, 22.0f);
    }
}

TEST(AdditionMeaning, ClipDistancesLandInTheRegisterAndChannelOfTheirIndex)
{
    // Planes 0, 1, 2, 4 and 5 enabled: indices 0-4, registers 15.xyzw and 16.x.
    const uint64_t planes = 0x37;
    const Row equations[5] = {Row::Floats(1, 0, 0, 0), Row::Floats(0, 1, 0, 2),
                              Row::Floats(0, 0, -1, 0), Row::Floats(1, 1, 1, 1),
                              Row::Floats(-2, 0, 0, 0.5f)};
    const SEvalVec4 position = SEvalVec4::Floats(1, 2, 3, 1);
    const auto check = [&](ProgramTranslation& p, const SEvalVec4& eye, int32_t firstPlane)
    {
        ASSERT_NE(p.Translate(), nullptr);
        CShaderEvaluator e = p.Evaluator();
        for (int r = 0; r < 4 && p.program.firstRowRecord[0] >= 0; ++r)
        {
            SetRecord(e, p, p.program.firstRowRecord[0] + r, kMVP[r]);
            SetRecord(e, p, p.program.firstRowRecord[1] + r, kModelView[r]);
        }
        for (int k = 0; k < 5; ++k)
        {
            SetRecord(e, p, firstPlane + k, equations[k]);
        }
        e.SetInput(0, position).SetInput(1, SEvalVec4::Floats(-1, 4, 0.5f, 2));
        const SEvalResult r = p.Run({e})[0];
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.Output(15),
                  SEvalVec4::Floats(Dot4(equations[0], eye), Dot4(equations[1], eye),
                                    Dot4(equations[2], eye), Dot4(equations[3], eye)));
        EXPECT_EQ(r.outputs.at(16).written, 0x1u);
        EXPECT_EQ(r.Output(16).F(0), Dot4(equations[4], eye));
    };
    {
        // Position invariant: the eye position from the modelview rows (records 4-7 after the
        // modelview-projection rows 0-3; the planes follow).
        PPStreamBuilder b = Vertex();
        b.AddOption(kG575PPOptionPositionInvariant);
        b.AddInstruction(kG575PPOpADD)
            .Destination(PPDestination::Of(kOut, 1))
            .Source(PPSource::Of(kAttr, 1))
            .Source(PPSource::Of(kAttr, 1));
        ProgramTranslation p(b, kGLDStageVertex, planes);
        check(p, Times(kModelView, position), 8);
        // The id takes the clip-plane bits after the opcodes (ADD is 31).
        EXPECT_EQ(p.info.shaderId, 31u * 65599u + planes);
    }
    {
        // The program's clip vertex: what it wrote (v1).
        PPStreamBuilder b = Vertex(false, true);
        Move(b, 2, 1);
        ProgramTranslation p(b, kGLDStageVertex, planes);
        check(p, SEvalVec4::Floats(-1, 4, 0.5f, 2), 0);
    }
}

// Clip planes are compared in eye space, which modelview 0 gives. A position-invariant program
// whose parameters are the four rows of modelview 1 (another matrix, read by the program
// itself) still gets the rows of modelview 0 for its clip position: its 4 parameters, the
// 4 modelview-projection rows, the 4 modelview rows and the 2 planes make 14 records. Each
// record is loaded from a host state holding the matrices and planes, as the upload gathers
// it (offset and stride), so whatever record the clip position reads, its values are those
// of the matrix the record names.
TEST(AdditionMeaning, ClipPlanesSeeTheEyeSpaceOfModelviewZeroBesideRowsOfModelviewOne)
{
    const Row blend[4] = {Row::Floats(0, 1, 0, 5), Row::Floats(1, 0, 0, 0), Row::Floats(0, 0, 3, 0),
                          Row::Floats(0, 0, 0, 1)};
    const Row planes[2] = {Row::Floats(1, 0, 0, 0), Row::Floats(0, 1, 1, 2)};
    // Column-major matrices: element (row r, column c) at base + 16c + 4r.
    std::vector<float> state(kG575HostStateBytes / 4, 0.0f);
    const auto matrix = [&](uint32_t base, const Row rows[4])
    {
        for (int r = 0; r < 4; ++r)
        {
            for (int c = 0; c < 4; ++c)
            {
                state[(base + 16 * c + 4 * r) / 4] = rows[r].F(c);
            }
        }
    };
    matrix(6336, kMVP);       // modelview-projection (slot 1)
    matrix(6528, kModelView); // modelview 0 (slot 4)
    matrix(6592, blend);      // modelview 1 (slot 5)
    for (int i = 0; i < 2; ++i)
    {
        for (int c = 0; c < 4; ++c)
        {
            state[(14812 + 16 * i) / 4 + c] = planes[i].F(c);
        }
    }

    PPStreamBuilder b = Vertex();
    b.AddOption(kG575PPOptionPositionInvariant);
    for (uint8_t row = 0; row < 4; ++row)
    {
        b.AddParameter(PPParameter::MatrixRow(1, 0, row, 3));
    }
    for (uint16_t row = 0; row < 4; ++row)
    {
        b.AddInstruction(kG575PPOpDP4)
            .Destination(PPDestination::Of(kOut, 1, uint8_t(1u << row)))
            .Source(PPSource::Of(kG575PPFileParameter, row))
            .Source(PPSource::Of(kAttr, 1));
    }
    ProgramTranslation p(b, kGLDStageVertex, 0x3);
    ASSERT_NE(p.Translate(), nullptr);
    ASSERT_EQ(p.info.constantRecordCount, 14u);
    CShaderEvaluator e = p.Evaluator();
    for (uint32_t k = 0; k < p.info.constantRecordCount; ++k)
    {
        const G575ConstantBinding& record = p.info.constantTable[k];
        ASSERT_EQ(record.source, kG575SourceHostState) << k;
        const uint32_t at = record.offset / 4;
        SetRecord(e, p, int32_t(k),
                  SEvalVec4::Floats(state[at], state[at + record.stride],
                                    state[at + 2 * record.stride], state[at + 3 * record.stride]));
    }
    const SEvalVec4 position = SEvalVec4::Floats(1, 2, 3, 1);
    const SEvalVec4 texture = SEvalVec4::Floats(-1, 4, 0.5f, 2);
    e.SetInput(0, position).SetInput(1, texture);
    const SEvalResult r = p.Run({e})[0];
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Output(5), Times(blend, texture)) << "the program's own rows: modelview 1";
    EXPECT_EQ(r.Output(0), Times(kMVP, position));
    const SEvalVec4 eye = Times(kModelView, position); // (3, 5, 4, 1)
    EXPECT_EQ(r.outputs.at(15).written, 0x3u);
    EXPECT_EQ(r.Output(15).F(0), Dot4(planes[0], eye));
    EXPECT_EQ(r.Output(15).F(1), Dot4(planes[1], eye));
}

TEST(AdditionMeaning, FragmentClippingDiscardsExactlyWhereADistanceIsBelowZero)
{
    PPStreamBuilder b = Fragment();
    Move(b, 0, 1);
    // Planes 0 and 3: in(15).x and in(15).y.
    ProgramTranslation p(b, kGLDStageFragment, 0x9);
    ASSERT_NE(p.Translate(), nullptr);
    const std::vector<std::string> body = p.Body();
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(body[0], "discard_fcmp_lt v15.xxxx, l(0)");
    EXPECT_EQ(body[1], "discard_fcmp_lt v15.yyyy, l(0)");
    const struct
    {
        float x, y;
        bool discarded;
    } cases[] = {{1, 1, false}, {0, 0, false},  {-0.0f, 2, false}, {-1e-6f, 1, true},
                 {1, -1, true}, {-3, -3, true}, {1e-30f, 0, false}};
    for (const auto& c : cases)
    {
        CShaderEvaluator e = p.Evaluator();
        // z and w belong to no enabled plane.
        e.SetInput(15, SEvalVec4::Floats(c.x, c.y, -5, -5)).SetInput(5, SEvalVec4::Floats(1));
        const SEvalResult r = p.Run({e})[0];
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.discarded, c.discarded) << c.x << ", " << c.y;
    }
}

TEST(AdditionMeaning, TheFlipNegatesYAndAddsTheFlipVector)
{
    PPStreamBuilder b = Fragment();
    Move(b, 0, 0);
    ProgramTranslation p(b, kGLDStageFragment, kKeyFramebufferObject);
    ASSERT_NE(p.Translate(), nullptr);
    CShaderEvaluator e = p.Evaluator();
    SetRecord(e, p, p.program.flipRecord, SEvalVec4::Floats(0, 480, 0, 0));
    e.SetInput(0, SEvalVec4::Floats(12.5f, 100.5f, 0.25f, 1));
    const SEvalResult r = p.Run({e})[0];
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Output(0), SEvalVec4::Floats(12.5f, 379.5f, 0.25f, 1));
    // Not in a framebuffer object: no flip.
    ProgramTranslation window(b, kGLDStageFragment, 0);
    ASSERT_NE(window.Translate(), nullptr);
    EXPECT_EQ(window.Body(), std::vector<std::string>{"mov o0, v0"});
}

TEST(AdditionMeaning, ProgramPointSizeAddsItsMarginAndTheRadiusTerms)
{
    PPStreamBuilder b = Vertex(true);
    Move(b, 2, 1);
    ProgramTranslation p(b, kGLDStageVertex, kKeyPoints | kKeyProgramPointSize);
    ASSERT_NE(p.Translate(), nullptr);
    CShaderEvaluator e = p.Evaluator();
    e.SetInput(1, SEvalVec4::Floats(6, 2, 0, 1));
    const SEvalResult r = p.Run({e})[0];
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.Output(1), SEvalVec4::Floats(7.5f, 3.5f, 1.5f, 2.5f));
    EXPECT_EQ(r.outputs.at(12).written, 0xCu);
    EXPECT_EQ(r.Output(12).F(2), 3.0f);
    EXPECT_EQ(r.Output(12).F(3), 9.0f);
}

// The coverage of round points by hand: with r the radius and m = r^2 - d^2 (d the distance
// to the centre), 1 where m >= r - 1/4, discarded where m < -r - 1/4, else in eighths around
// the edge: 1/8 or 3/8 inside m < 0 (split at -r/2 - 1/16), 5/8 or 7/8 for m > 0 (split at
// r/2 - 1/16), 1/2 at m = 0. Negative: discarded.
float Coverage(float r, float m)
{
    if (m - (r - 0.25f) >= 0)
    {
        return 1;
    }
    if (m + r + 0.25f < 0)
    {
        return -1;
    }
    if (m < 0)
    {
        return m + r / 2 + 0.0625f < 0 ? 0.125f : 0.375f;
    }
    if (m > 0)
    {
        return m - (r / 2 - 0.0625f) < 0 ? 0.625f : 0.875f;
    }
    return 0.5f;
}

TEST(AdditionMeaning, RoundPointsCoverTheDiscAndScaleTheAlpha)
{
    PPStreamBuilder b = Fragment();
    Move(b, 0, 1);
    const float r = 4;
    // Offsets from the centre (10, 20) with d^2 = 0, 20, 17, 15, 13, 16 and 100.
    const struct
    {
        float dx, dy;
    } offsets[] = {{0, 0}, {4, 2}, {4, 1}, {3, std::sqrt(6.0f)}, {3, 2}, {4, 0}, {6, 8}};
    for (uint64_t key : {kKeyPoints, kKeyPoints | kKeyProgramPointSize})
    {
        ProgramTranslation p(b, kGLDStageFragment, key);
        ASSERT_NE(p.Translate(), nullptr);
        std::vector<float> seen;
        for (const auto& o : offsets)
        {
            CShaderEvaluator e = p.Evaluator();
            // The point's centre with the radius and its square, as the vertex side writes them.
            e.SetInput(12, SEvalVec4::Floats(10, 20, r, r * r));
            e.SetInput(0, SEvalVec4::Floats(10 + o.dx, 20 + o.dy, 0.5f, 1));
            e.SetInput(5, SEvalVec4::Floats(0.25f, 0.5f, 0.75f, 0.8f));
            if ((key & kKeyProgramPointSize) == 0)
            {
                // The coverage and threshold vectors of the front end, for the same radius.
                SetRecord(e, p, p.program.pointRecord, SEvalVec4::Floats(r * r, 0, 0, 0));
                SetRecord(
                    e, p, p.program.pointRecord + 1,
                    SEvalVec4::Floats(r - 0.25f, -r - 0.25f, -r / 2 - 0.0625f, r / 2 - 0.0625f));
            }
            const SEvalResult run = p.Run({e})[0];
            ASSERT_TRUE(run.ok) << run.error;
            const float d2 = o.dx * o.dx + o.dy * o.dy;
            const float coverage = Coverage(r, r * r - d2);
            seen.push_back(run.discarded ? -1 : run.Output(0).F(3) / 0.8f);
            EXPECT_EQ(run.discarded, coverage < 0) << d2;
            if (coverage >= 0)
            {
                EXPECT_EQ(run.Output(0), SEvalVec4::Floats(0.25f, 0.5f, 0.75f, 0.8f * coverage))
                    << d2;
            }
        }
        // Every band is reached: 1 at the centre, each eighth, and the discard.
        EXPECT_EQ(seen, (std::vector<float>{1, 0.125f, 0.375f, 0.625f, 0.875f, 0.5f, -1}));
    }
}

TEST(AdditionShape, WithoutPointsNeitherTheCentreNorTheCoverageIsProduced)
{
    PPStreamBuilder v = Vertex(true);
    v.AddOption(kG575PPOptionPositionInvariant);
    ProgramTranslation vertex(v, kGLDStageVertex, kKeyProgramPointSize);
    ASSERT_NE(vertex.Translate(), nullptr);
    EXPECT_EQ(vertex.Body().size(), 5u);
    for (const std::string& line : vertex.Body())
    {
        EXPECT_EQ(line.find("o12"), std::string::npos) << line;
    }
    PPStreamBuilder f = Fragment();
    Move(f, 0, 1);
    ProgramTranslation fragment(f, kGLDStageFragment, kKeyProgramPointSize);
    ASSERT_NE(fragment.Translate(), nullptr);
    EXPECT_EQ(fragment.Body(), std::vector<std::string>{"mov o0, v5"});
}

// Every addition at once under allocation failure: no shader and nothing left behind, or the
// whole shader.
TEST(AdditionMeaning, UnderAllocationFailureNothingLeaks)
{
    PPStreamBuilder v = Vertex(true);
    v.AddOption(kG575PPOptionPositionInvariant);
    Move(v, 2, 1);
    PPStreamBuilder f = Fragment();
    Move(f, 0, 0);
    uint64_t refused = 0;
    for (const auto& [program, stage, key] :
         {std::make_tuple(&v, kGLDStageVertex, 0x3Full | kKeyPoints | kKeyProgramPointSize),
          std::make_tuple(&f, kGLDStageFragment, 0x3Full | kKeyPoints | kKeyFramebufferObject)})
    {
        const PPStreamBuilder& builder = *program;
        const uint8_t s = stage;
        const uint64_t k = key;
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& point)
            {
                ProgramTranslation p(builder, s, k);
                point.Arm();
                CShader* shader = p.Translate();
                point.Disarm();
                if (shader == nullptr)
                {
                    ++refused;
                    EXPECT_EQ(p.info.constantTable, nullptr);
                    return;
                }
                EXPECT_EQ(p.Listing().back(), "end");
            });
    }
    EXPECT_GT(refused, 1u);
}
} // namespace

namespace
{
// With no scratch temporary left the additions that need one fail the translation.
TEST(AdditionShape, AScratchRefusalFailsTheAddition)
{
    PPStreamBuilder v = Vertex();
    v.AddOption(kG575PPOptionPositionInvariant);
    PPStreamBuilder f = Fragment();
    for (const auto& [builder, stage, before] : {std::make_tuple(&v, kGLDStageVertex, true),
                                                 std::make_tuple(&f, kGLDStageFragment, false)})
    {
        ProgramTranslation p(*builder, stage, kKeyPoints);
        ASSERT_NE(p.Translate(), nullptr);
        G575PPStreamReader reader;
        ASSERT_EQ(reader.Open(p.program.currentStream, p.program.currentBytes), kG575PPOK);
        p.program.reader = &reader;
        G575Translation t;
        t.shader = p.shader;
        t.info = &p.info;
        ASSERT_EQ(buildConstantTable(&p.info, {}, t.clipPlanes), kG575ConstantsOK);
        p.program.scratchInUseMask = 0x3FF;
        EXPECT_FALSE(before ? g575AddCodeBeforeInstructions(t) : g575AddCodeAfterInstructions(t));
        p.program.scratchInUseMask = 0;
        EXPECT_TRUE(before ? g575AddCodeBeforeInstructions(t) : g575AddCodeAfterInstructions(t));
        p.program.reader = nullptr;
    }
}
} // namespace
