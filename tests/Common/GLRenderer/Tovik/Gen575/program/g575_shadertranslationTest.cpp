// g575_shadertranslationTest.cpp: the translation driver: stage, declaration tables with the
// draw-buffer rules, extra temporaries, the pre-scan, labels, staging and the closing move, the
// opcode table, shader ids, the end instruction, and every failure path (malformed programs with
// their diagnostic line, bounds on what the stream says, opcodes without translation, an empty
// scratch pool), each leaving status 2 and nothing allocated.
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadertranslation.h"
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
using gfxtest::ShaderTranslationScene;

// Operands name a register file and an index into that file's declaration table. The index is a
// table position, not a shader register: index 1 of the output file can come out as o5, depending
// on what was declared there.
constexpr uint8_t kAttr = kG575PPFileAttribute;
constexpr uint8_t kTemp = kG575PPFileTemporary;
constexpr uint8_t kParam = kG575PPFileParameter;
constexpr uint8_t kOut = kG575PPFileOutput;

// Bits of the 64-bit variant key. The tests also use the low bits as clip-plane enables (0x37 is
// planes 0, 1, 2, 4 and 5) and bit 43 for the point-sprite unit 2, so a new key constant must keep
// clear of these and of the upper half, where the draw-buffer mask starts.
constexpr uint64_t kKeyPoints = 1ull << 9;
constexpr uint64_t kKeyProgramPointSize = 1ull << 10;
constexpr uint64_t kKeyFramebufferObject = 1ull << 6;

// Places the enabled draw buffers in the upper half of the key: mask 0x6, buffers 1 and 2, gives
// 0x600000000. The widening comes before the shift, because shifting a 32-bit value by 32 is
// undefined.
uint64_t DrawBuffers(uint32_t mask)
{
    return uint64_t(mask) << 32;
}

// Fields not passed in keep the defaults of PPAttribute, so a test states just the part of the
// declaration it is about.
PPAttribute Attribute(uint8_t kind, uint8_t index = 0, bool alternative = false)
{
    PPAttribute a;
    a.kind = kind;
    a.index = index;
    a.alternativeColor = alternative;
    return a;
}

// For results told apart by kind, index and face. Fragment colours are told apart by their draw
// buffer instead, which this helper leaves at its default; they go through Color.
PPOutput Output(uint8_t kind, uint8_t index = 0, bool backFace = false)
{
    PPOutput o;
    o.kind = kind;
    o.index = index;
    o.backFace = backFace;
    return o;
}

// A fragment colour result. The draw buffer goes into a field of its own and not into the index,
// and it is what the draw-buffer rules work on.
PPOutput Color(uint8_t drawBuffer)
{
    PPOutput o;
    o.kind = kG575PPOutputPrimaryColor;
    o.drawBuffer = drawBuffer;
    return o;
}

// The swizzle packs two bits per channel, x lowest. 0x1B is 00 01 10 11 from w down to x, so x
// takes 3 (w), y takes 2 (z), z takes 1 (y) and w takes 0 (x): the reversal printed as .wzyx.
// Works on a copy, so the same base destination can be reused unswizzled.
PPDestination Swizzled(PPDestination d, uint8_t swizzle)
{
    d.swizzle = swizzle;
    return d;
}

// Gives an operand the shape of a scalar (1, 1), a mat3 (3, 3) or a mat4 (4, 4). The opcode cases
// choose their expansion by this shape, so MUL with a shaped operand becomes a matrix product. The
// argument is a copy and stays unshaped at the caller.
PPSource Shaped(PPSource s, uint8_t columns, uint8_t components)
{
    s.columns = columns;
    s.components = components;
    return s;
}

PPDestination Shaped(PPDestination d, uint8_t columns, uint8_t components)
{
    d.columns = columns;
    d.components = components;
    return d;
}

// The declared registers of a set, one "register usage.index mask" per register (channel x).
template <class Set> std::vector<std::string> Declared(const Set* set)
{
    // A null set yields an empty list, the same result as a set with nothing declared, so the
    // callers need no check of their own.
    std::vector<std::string> lines;
    // Walks register numbers up to the limit and not up to the count, because declarations may
    // leave gaps: a fragment program can declare 0 and 8 with nothing between.
    for (unsigned int r = 0; set != nullptr && r < set->GetLimit(); ++r)
    {
        if (set->IsDeclared(r))
        {
            // Depth in a fragment program, for instance, reads "8 2.0 1": register 8, usage 2 with
            // index 0, mask 1 for x alone. A full register has mask 15. The lines come in register
            // order, whatever the order of declaration was.
            lines.push_back(std::to_string(r) + " " +
                            std::to_string(set->GetUsage(r, SHADER_CHANNEL_X)) + "." +
                            std::to_string(set->GetUsageIndex(r, SHADER_CHANNEL_X)) + " " +
                            std::to_string(set->GetMask(r)));
        }
    }
    return lines;
}

std::vector<std::string> Inputs(const CShader* shader)
{
    return Declared(shader->GetInputRegisterDeclarations());
}

std::vector<std::string> Outputs(const CShader* shader)
{
    return Declared(shader->GetOutputRegisterDeclarations());
}

// The diagnostic line: a file name, a line number, then "\n  ", the message and " ---> ".
void ExpectDiagnostic(const std::string& printed, const std::string& what)
{
    // The path and line number vary with the translator's sources, so the check looks for the
    // fixed pieces around them and leaves the message itself open.
    EXPECT_NE(printed.find(".cpp:"), std::string::npos) << what << ": " << printed;
    EXPECT_NE(printed.find(":\n  "), std::string::npos) << what << ": " << printed;
    // The suffix is six characters long. Without the length test a shorter string would make
    // size() - 6 wrap around and substr throw; with it, short output compares "" against the
    // suffix and is reported as an ordinary mismatch.
    EXPECT_EQ(printed.size() >= 6 ? printed.substr(printed.size() - 6) : "", " ---> ")
        << what << ": " << printed;
}

// A failed translation: no shader, status 2, no table, no maps, no reader, nothing allocated.
void ExpectFailed(ProgramTranslation& p, const std::string& what)
{
    // Counted after the caller has built the program and before the translation, so the fixture's
    // own allocations cancel out and the last comparison sees just what Translate left behind.
    const int64_t before = tSTD::AllocTest::Outstanding();
    EXPECT_EQ(p.Translate(), nullptr) << what;
    EXPECT_EQ(p.info.status, kG575VariantFailed) << what;
    EXPECT_EQ(p.info.constantTable, nullptr) << what;
    EXPECT_EQ(p.info.shadowUnits, nullptr) << what;
    EXPECT_EQ(p.program.attributeMap, nullptr) << what;
    EXPECT_EQ(p.program.outputMap, nullptr) << what;
    EXPECT_EQ(p.program.temporaryTable, nullptr) << what;
    EXPECT_EQ(p.program.reader, nullptr) << what;
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before) << what;
}

void ExpectMalformed(ProgramTranslation& p, const std::string& what)
{
    ::testing::internal::CaptureStdout();
    // The capture has to be closed again before another test opens one. ExpectFailed uses EXPECT
    // checks and returns normally after a mismatch, so the line that ends the capture is still
    // reached.
    ExpectFailed(p, what);
    ExpectDiagnostic(::testing::internal::GetCapturedStdout(), what);
}

// A vertex program with temporaries r0-r3, attributes v0 position and v1-v3 texture
// coordinates 0-2 (IR inputs 1-3), results position (o0) and texture coordinates 0-2 (IR
// outputs 5-7), and locals p0-p3.
PPStreamBuilder VertexProgram()
{
    PPStreamBuilder b;
    // Four temporaries put the first register the translator can add for itself at r4. The tests'
    // expected numbers for redirects, address registers and scratch all start from there.
    for (int t = 0; t < 4; ++t)
    {
        b.AddTemporary();
    }
    // Position is declared first in both tables, so it has index 0 in each, and texture coordinate
    // u has index u + 1. Source index 1 therefore prints as v1, while destination index 1 prints
    // as o5 and index 2 as o6.
    b.AddAttribute(Attribute(kG575PPAttribPosition));
    b.AddOutput(Output(kG575PPOutputPosition));
    for (uint8_t u = 0; u < 3; ++u)
    {
        b.AddAttribute(Attribute(kG575PPAttribTexCoord, u));
        b.AddOutput(Output(kG575PPOutputTexCoord, u));
    }
    // The locals take constants c0 to c3 in the listings. Constants the translator adds follow
    // them, which is why a clip plane appears as c4 in a program built from this one.
    for (uint16_t l = 0; l < 4; ++l)
    {
        b.AddParameter(PPParameter::Local(l));
    }
    return b;
}

// One value-initialised entry per local. The default matches the four locals of VertexProgram; a
// smaller count leaves a declared local without a value, which makes a program that reads it
// malformed.
std::vector<GLDHostParameterValue> Locals(uint32_t n = 4)
{
    return std::vector<GLDHostParameterValue>(n);
}

// ----- stage, declarations, end -----

TEST(Translation, TheStageChoosesTheShaderClass)
{
    // An empty program is enough here: the stage alone picks the shader type, and a translation
    // without declarations or instructions succeeds.
    ProgramTranslation vertex(PPStreamBuilder(), kGLDStageVertex);
    ASSERT_NE(vertex.Translate(), nullptr);
    EXPECT_EQ(vertex.shader->GetType(), SHADER_TYPE_VERTEX);
    ProgramTranslation fragment(PPStreamBuilder(), kGLDStageFragment);
    ASSERT_NE(fragment.Translate(), nullptr);
    EXPECT_EQ(fragment.shader->GetType(), SHADER_TYPE_PIXEL);
    // A stage that is neither vertex nor fragment gives a null shader. The allocation count is
    // taken after the fixture is built, so it shows that the refusal leaves nothing behind.
    for (uint8_t stage : {uint8_t(kGLDStageGeometry), uint8_t(3), uint8_t(255)})
    {
        ProgramTranslation other(PPStreamBuilder(), stage);
        const int64_t before = tSTD::AllocTest::Outstanding();
        EXPECT_EQ(other.Translate(), nullptr) << unsigned(stage);
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
    }
    EXPECT_EQ(PPStreamToGHAL(nullptr), nullptr);
}

TEST(Translation, AProgramWithoutInstructionsGetsItsDeclarationsAndTheEndInstruction)
{
    // The program declares no attribute, result or temporary. What appears in the listing comes
    // from the position-invariance option and from the point bit in the key.
    PPStreamBuilder b;
    b.AddOption(kG575PPOptionPositionInvariant);
    ProgramTranslation p(b, kGLDStageVertex, kKeyPoints);
    ASSERT_NE(p.Translate(), nullptr);
    // The added code still comes: position invariance from the modelview-projection rows c0-c3,
    // the point centre from the viewport scale c4 and offset c5.
    EXPECT_EQ(p.Listing(),
              (std::vector<std::string>{
                  "fdp4 r0.x, c0, v0", "fdp4 r0.y, c1, v0", "fdp4 r0.z, c2, v0",
                  "fdp4 r0.w, c3, v0", "mov o0, r0", "frcp r1, r0", "fmul r0.xy, r0, r1.wwww",
                  "fmul r0.xy, r0, c4", "fadd r0.xy, r0, c5", "frndd o12, r0", "end"}));
    // The added code reads the position, so v0 is declared although the program never asked for
    // it. In the same way o0 and o12 are declared by the code that writes them.
    EXPECT_EQ(Inputs(p.shader), std::vector<std::string>{"0 1.0 15"});
    EXPECT_EQ(Outputs(p.shader), (std::vector<std::string>{"0 1.0 15", "12 8.1 15"}));
    // The maps are gone, the record keeps no reader.
    EXPECT_EQ(p.program.attributeMap, nullptr);
    // The id is still 0 after eleven added instructions: it is built from the opcodes of the
    // program, and code added for options or key bits does not enter it.
    EXPECT_EQ(p.program.reader, nullptr);
    EXPECT_EQ(p.info.shaderId, 0u);

    // A fragment program without results is not an error. It gets no colour register and consists
    // of the end instruction.
    ProgramTranslation fragment(PPStreamBuilder(), kGLDStageFragment);
    ASSERT_NE(fragment.Translate(), nullptr);
    EXPECT_EQ(fragment.Listing(), std::vector<std::string>{"end"});
}

TEST(Translation, VertexAttributesAndResultsFollowTheirTables)
{
    // Registers depend on the kind of a declaration and not on its place in the table, so primary
    // colour is declared ahead of position here and still gets v1. The output mask follows the
    // attributes: texture coordinate attribute 3 sets bit 3, while texture coordinate result 7
    // leaves bit 7 clear.
    PPStreamBuilder b;
    b.AddTemporary();
    // The position of a row is the attribute's index in the stream, and the string is the register
    // its read must print. The moves below rely on that, so a new row needs the loop bound raised
    // with it.
    const struct
    {
        PPAttribute attribute;
        const char* input;
    } attributes[] = {
        {Attribute(kG575PPAttribPrimaryColor), "v1"},
        {Attribute(kG575PPAttribPosition), "v0"},
        {Attribute(kG575PPAttribPrimaryColor, 0, true), "v2"},
        {Attribute(kG575PPAttribSecondaryColor), "v3"},
        {Attribute(kG575PPAttribSecondaryColor, 0, true), "v4"},
        {Attribute(kG575PPAttribNormal), "v5"},
        {Attribute(kG575PPAttribFogCoord), "v6"},
        {Attribute(kG575PPAttribWeight), "v7"},
        {Attribute(kG575PPAttribTexCoord, 3), "v8"},
        {Attribute(kG575PPAttribMatrixIndex), "v9"},
        {Attribute(kG575PPAttribGenericIndexed), "v10"},
        {Attribute(kG575PPAttribMaterial), "v11"},
        {Attribute(kG575PPAttribPointSize), "v12"},
    };
    for (const auto& a : attributes)
    {
        b.AddAttribute(a.attribute);
    }
    // Read like the attribute table. Texture coordinate results start at o5, so coordinate 7 lands
    // in o12, and the back-face colours follow in o13 and o14.
    const struct
    {
        PPOutput output;
        const char* reg;
    } outputs[] = {
        {Output(kG575PPOutputPosition), "o0"},
        {Output(kG575PPOutputFogCoord), "o4"},
        {Output(kG575PPOutputPointSize), "o1"},
        {Output(kG575PPOutputPrimaryColor), "o2"},
        {Output(kG575PPOutputPrimaryColor, 0, true), "o13"},
        {Output(kG575PPOutputSecondaryColor), "o3"},
        {Output(kG575PPOutputSecondaryColor, 0, true), "o14"},
        {Output(kG575PPOutputTexCoord, 7), "o12"},
    };
    for (const auto& o : outputs)
    {
        b.AddOutput(o.output);
    }
    std::vector<std::string> expected;
    for (uint16_t a = 0; a < 13; ++a)
    {
        b.AddInstruction(kG575PPOpMOV)
            .Destination(PPDestination::Of(kTemp, 0))
            .Source(PPSource::Of(kAttr, a));
        expected.push_back(std::string("mov r0, ") + attributes[a].input);
    }
    // Each result is written once from r0 with an identity swizzle, so a result takes exactly one
    // move and the expected list keeps the order of the table.
    for (uint16_t o = 0; o < 8; ++o)
    {
        b.AddInstruction(kG575PPOpMOV)
            .Destination(PPDestination::Of(kOut, o))
            .Source(PPSource::Of(kTemp, 0));
        expected.push_back(std::string("mov ") + outputs[o].reg + ", r0");
    }
    ProgramTranslation p(b, kGLDStageVertex);
    ASSERT_NE(p.Translate(), nullptr);
    EXPECT_EQ(p.Body(), expected);
    EXPECT_EQ(Inputs(p.shader), (std::vector<std::string>{
                                    "0 1.0 15", "1 12.0 15", "2 17.0 15", "3 13.0 15", "4 18.0 15",
                                    "5 6.0 15", "6 14.0 15", "7 4.0 15", "8 8.0 15", "9 5.0 15",
                                    "10 0.0 15", "11 0.0 15", "12 7.0 15"}));
    EXPECT_EQ(Outputs(p.shader),
              (std::vector<std::string>{"0 1.0 15", "1 7.0 15", "2 12.0 15", "3 13.0 15",
                                        "4 14.0 15", "12 8.1 15", "13 17.0 15", "14 18.0 15"}));
    // Colours 8 and 9, normal 10, point size 11, fog 12, texture coordinate 3.
    EXPECT_EQ(p.info.vertexOutputMask, 0x1F08u);
    // Both flags are noted while the tables are declared; a program that lacks either declaration
    // would have to leave its flag false.
    EXPECT_TRUE(p.program.hasPositionAttribute);
    EXPECT_TRUE(p.program.writesPosition);
}

TEST(Translation, VertexResultsTheKeyAddsAndTheClipVertexRedirect)
{
    // The clip vertex is the only declared result and has no output register of its own. Whether
    // the write survives depends on the key, so the same stream is translated twice, with clip
    // planes and without.
    PPStreamBuilder b;
    b.AddTemporary();
    b.AddAttribute(Attribute(kG575PPAttribPosition));
    b.AddOutput(Output(kG575PPOutputClipVertex));
    b.AddOption(kG575PPOptionPositionInvariant);
    b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(kOut, 0))
        .Source(PPSource::Of(kAttr, 0));
    // Five clip planes: registers 15 and 16; the clip vertex writes the clip-position temporary.
    ProgramTranslation clipped(b, kGLDStageVertex, 0x37);
    ASSERT_NE(clipped.Translate(), nullptr);
    // The five distances are packed without gaps, four to a register. Planes 0, 1, 2 and 4 fill
    // o15.xyzw and plane 5 goes to o16.x. Register 16 is still declared with all four channels.
    EXPECT_EQ(Outputs(clipped.shader),
              (std::vector<std::string>{"0 1.0 15", "15 19.0 15", "16 19.0 15"}));
    // redirectIndex is the clip vertex's index in the output table, and the temporary is the first
    // one after the program's r0. Position invariance then has to work in r2, the next free
    // register.
    EXPECT_EQ(clipped.program.redirectIndex, 0);
    EXPECT_EQ(clipped.program.redirectTemporary, 1u);
    // Position invariance, the clip position from the modelview rows c4-c7 (w first), the
    // program's write to the clip vertex, then the distances of planes 0, 1, 2, 4 and 5.
    EXPECT_EQ(
        clipped.Body(),
        (std::vector<std::string>{
            "fdp4 r2.x, c0, v0", "fdp4 r2.y, c1, v0", "fdp4 r2.z, c2, v0", "fdp4 r2.w, c3, v0",
            "mov o0, r2", "fdp4 r1.w, c7, v0", "fdp4 r1.z, c6, v0", "fdp4 r1.y, c5, v0",
            "fdp4 r1.x, c4, v0", "mov r1, v0", "fdp4 o15.x, c8, r1", "fdp4 o15.y, c9, r1",
            "fdp4 o15.z, c10, r1", "fdp4 o15.w, c11, r1", "fdp4 o16.x, c12, r1"}));
    // Without a clip plane there is no clip-position temporary: the write is dropped.
    ProgramTranslation unclipped(b, kGLDStageVertex, 0);
    ASSERT_NE(unclipped.Translate(), nullptr);
    // Position invariance alone: four dot products and one move.
    EXPECT_EQ(unclipped.Body(),
              (std::vector<std::string>{"fdp4 r1.x, c0, v0", "fdp4 r1.y, c1, v0",
                                        "fdp4 r1.z, c2, v0", "fdp4 r1.w, c3, v0", "mov o0, r1"}));
    // -1 stands for no redirect, since 0 is a valid output index. With no clip-position temporary
    // in between, the scratch register moves down from r2 to r1.
    EXPECT_EQ(unclipped.program.redirectIndex, -1);
    EXPECT_EQ(Outputs(unclipped.shader), std::vector<std::string>{"0 1.0 15"});
}

TEST(Translation, FragmentAttributesAndResultsFollowTheirTables)
{
    PPStreamBuilder b;
    b.AddTemporary();
    // Texture coordinate u is read from v5 + u, so unit 1 gives v6. Unit 2 is marked as a point
    // sprite by the key and shares v15 with the point coordinate, which is why seven attributes
    // declare six registers.
    const char* inputs[] = {"v0", "v2", "v3", "v4", "v6", "v15", "v15"};
    b.AddAttribute(Attribute(kG575PPAttribPosition));
    b.AddAttribute(Attribute(kG575PPAttribPrimaryColor));
    b.AddAttribute(Attribute(kG575PPAttribSecondaryColor));
    b.AddAttribute(Attribute(kG575PPAttribFogCoord));
    b.AddAttribute(Attribute(kG575PPAttribTexCoord, 1));
    b.AddAttribute(Attribute(kG575PPAttribTexCoord, 2)); // a point-sprite unit
    b.AddAttribute(Attribute(kG575PPAttribPointCoord));
    // The colour is declared and never written, yet it still appears among the outputs.
    // Declarations follow the tables and not the instructions.
    b.AddOutput(Color(0));
    b.AddOutput(Output(kG575PPOutputDepth));
    std::vector<std::string> expected;
    for (uint16_t a = 0; a < 7; ++a)
    {
        b.AddInstruction(kG575PPOpMOV)
            .Destination(PPDestination::Of(kTemp, 0))
            .Source(PPSource::Of(kAttr, a));
        expected.push_back(std::string("mov r0, ") + inputs[a]);
    }
    // Index 1 is the depth result. It has a single channel, so a full write to it is cut down to
    // o8.x, in line with the declared mask of 1.
    b.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(kOut, 1))
        .Source(PPSource::Of(kTemp, 0));
    expected.push_back("mov o8.x, r0");
    ProgramTranslation p(b, kGLDStageFragment, 1ull << 43);
    // With the fog option at 0, bit 12 of the output mask can come only from the fog attribute.
    // The second half of the test turns this round: no fog attribute, but an option of 3.
    p.info.fogOption = 0;
    ASSERT_NE(p.Translate(), nullptr);
    EXPECT_EQ(p.Body(), expected);
    EXPECT_EQ(Inputs(p.shader), (std::vector<std::string>{"0 1.0 15", "2 12.0 15", "3 13.0 15",
                                                          "4 14.0 15", "6 8.1 15", "15 8.0 15"}));
    EXPECT_EQ(Outputs(p.shader), (std::vector<std::string>{"0 12.0 15", "8 2.0 1"}));
    // Colours 8 and 9, fog 12, texture coordinate 1 (not the sprite unit 2).
    EXPECT_EQ(p.info.vertexOutputMask, 0x1302u);

    // The fog option sets bit 12; clip planes declare 15 and 16; points declare 0 and 12.
    PPStreamBuilder empty;
    // 0x1F enables planes 0 to 4. Five distances need two registers, hence 15 and 16. The program
    // declares nothing, so the four inputs come from the key alone.
    ProgramTranslation q(empty, kGLDStageFragment, 0x1F | kKeyPoints);
    q.info.fogOption = 3;
    ASSERT_NE(q.Translate(), nullptr);
    EXPECT_EQ(q.info.vertexOutputMask, 0x1000u);
    EXPECT_EQ(Inputs(q.shader),
              (std::vector<std::string>{"0 1.0 15", "12 8.1 15", "15 19.0 15", "16 19.0 15"}));
}

TEST(Translation, MalformedDeclarationsPrintTheDiagnosticAndFail)
{
    // One declaration per program, so a failure can be pinned to its kind. No instruction uses the
    // attribute, which shows that the tables are checked on their own and not on first use.
    for (uint8_t kind : {0, 11, 12, 13, 15, 16, 17})
    {
        PPStreamBuilder b;
        b.AddAttribute(Attribute(kind));
        ProgramTranslation p(b, kGLDStageVertex);
        ExpectMalformed(p, "vertex attribute kind " + std::to_string(kind));
    }
    for (uint8_t kind : {0, 7, 9, 10, 11, 12})
    {
        PPStreamBuilder b;
        b.AddOutput(Output(kind));
        ProgramTranslation p(b, kGLDStageVertex);
        ExpectMalformed(p, "vertex result kind " + std::to_string(kind));
    }
    // The two stages accept different kinds, so fragment programs have lists of their own. The
    // facing attribute is kept out of this list because it fails without printing; the next test
    // covers it.
    for (uint8_t kind : {0, 4, 6, 8, 9, 10, 13, 17})
    {
        PPStreamBuilder b;
        b.AddAttribute(Attribute(kind));
        ProgramTranslation p(b, kGLDStageFragment);
        ExpectMalformed(p, "fragment attribute kind " + std::to_string(kind));
    }
    for (uint8_t kind : {0, 1, 2, 3, 5, 6, 8, 12})
    {
        PPStreamBuilder b;
        b.AddOutput(Output(kind));
        ProgramTranslation p(b, kGLDStageFragment);
        ExpectMalformed(p, "fragment result kind " + std::to_string(kind));
    }
    // Texture-coordinate indices above 7.
    PPStreamBuilder attribute;
    // 8 is the first index past the range 0 to 7. The same builder serves both stages, because
    // each ProgramTranslation is set up separately from it.
    attribute.AddAttribute(Attribute(kG575PPAttribTexCoord, 8));
    ProgramTranslation vertexAttribute(attribute, kGLDStageVertex);
    ExpectMalformed(vertexAttribute, "vertex texture coordinate 8");
    ProgramTranslation fragmentAttribute(attribute, kGLDStageFragment);
    ExpectMalformed(fragmentAttribute, "fragment texture coordinate 8");
    PPStreamBuilder output;
    output.AddOutput(Output(kG575PPOutputTexCoord, 31));
    ProgramTranslation vertexOutput(output, kGLDStageVertex);
    ExpectMalformed(vertexOutput, "vertex result texture coordinate 31");
}

TEST(Translation, AFragmentProgramReadingTheFacingFailsWithoutADiagnostic)
{
    // Translate ends in the same cleaned-up state as for a malformed program, but stays silent.
    // ExpectFailed is therefore called directly, with the capture checked for empty output.
    PPStreamBuilder b;
    b.AddAttribute(Attribute(kG575PPAttribFacing));
    ProgramTranslation p(b, kGLDStageFragment);
    ::testing::internal::CaptureStdout();
    ExpectFailed(p, "facing");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// What the reader refuses, and every value beyond what the shader can declare, is malformed.
TEST(Translation, StreamValuesBeyondTheirBoundsMakeTheProgramMalformed)
{
    // The case list holds plain pointers and the second vector owns the programs. Growing that
    // vector moves the unique_ptrs but not the programs they point to, so the stored pointers stay
    // valid.
    std::vector<std::pair<std::string, ProgramTranslation*>> cases;
    std::vector<std::unique_ptr<ProgramTranslation>> owned;
    // Building and running are kept apart: add constructs the program, and the loop at the end
    // translates it. Each builder may thus go out of scope at the end of its block.
    auto add = [&](const std::string& name, const PPStreamBuilder& b, uint8_t stage,
                   uint64_t key = 0, std::vector<GLDHostParameterValue> values = Locals())
    {
        owned.push_back(std::make_unique<ProgramTranslation>(b, stage, key, values));
        cases.emplace_back(name, owned.back().get());
    };
    {
        PPStreamBuilder b = VertexProgram();
        // ADD needs two sources. The instruction carries one and its word count is forced to 1, so
        // fetching the second operand would step over the end of the instruction.
        b.AddInstruction(kG575PPOpADD)
            .Destination(PPDestination::Of(kTemp, 0))
            .Source(PPSource::Of(kTemp, 1))
            .ForceWordsAfterDestination(1);
        add("an operand word beyond N", b, kGLDStageVertex);
    }
    {
        // The declared temporaries are 0 to 3, which makes 4 the first index to refuse.
        PPStreamBuilder b = VertexProgram();
        b.AddInstruction(kG575PPOpMOV)
            .Destination(PPDestination::Of(kTemp, 0))
            .Source(PPSource::Of(kTemp, 4));
        add("an undeclared temporary", b, kGLDStageVertex);
    }
    {
        PPStreamBuilder b = VertexProgram();
        b.AddInstruction(kG575PPOpMOV)
            .Destination(PPDestination::Of(kAttr, 0))
            .Source(PPSource::Of(kTemp, 0));
        add("an attribute as destination", b, kGLDStageVertex);
    }
    {
        PPStreamBuilder b = VertexProgram();
        // Both bounds of an array are inclusive. An array from 2 to 4 asks for r4, one past the
        // last declared temporary; in the same way 0 to 2 and 2 to 3 share r2 in the next case.
        b.AddTemporaryArray(2, 4);
        add("a temporary array beyond the temporaries", b, kGLDStageVertex);
    }
    {
        PPStreamBuilder b = VertexProgram();
        b.AddTemporaryArray(0, 2);
        b.AddTemporaryArray(2, 3);
        add("overlapping temporary arrays", b, kGLDStageVertex);
    }
    {
        PPStreamBuilder b;
        // With 4100 temporaries the array from 4096 to 4099 lies fully inside what the program
        // declares. That leaves the shader's own limit on arrays as the check that must refuse it.
        for (int t = 0; t < 4100; ++t)
        {
            b.AddTemporary();
        }
        b.AddTemporaryArray(4096, 4099);
        add("a temporary array beyond the shader's arrays", b, kGLDStageVertex);
    }
    {
        PPStreamBuilder b = VertexProgram();
        // Address registers are laid out as further temporaries behind the program's own, so a
        // count this large exhausts the temporaries and not a separate register file.
        b.SetAddressRegisters(40000);
        add("more temporaries than the shader declares", b, kGLDStageVertex);
    }
    {
        PPStreamBuilder b;
        for (int a = 0; a < 40; ++a)
        {
            b.AddAttribute(Attribute(kG575PPAttribGenericIndexed));
        }
        add("more attributes than the shader declares", b, kGLDStageVertex);
    }
    {
        PPStreamBuilder b;
        // The mask 0xFF enables buffers 0 to 7. The program is valid as such; it is the key that
        // asks for more colour registers than can be declared.
        b.AddOutput(Color(7));
        add("draw buffers beyond the shader's outputs", b, kGLDStageFragment, DrawBuffers(0xFF));
    }
    {
        // Local 3 is declared, but three values cover only the indices 0 to 2. The declaration
        // passes, so the bound has to be checked against the values supplied with the draw.
        PPStreamBuilder b = VertexProgram();
        b.AddInstruction(kG575PPOpMOV)
            .Destination(PPDestination::Of(kOut, 0))
            .Source(PPSource::Of(kParam, 3));
        add("a local beyond the parameter values", b, kGLDStageVertex, 0, Locals(3));
    }
    {
        // The texture unit is read from the sampler's parameter value and not from the
        // instruction. The first case supplies the unit 16, which is out of range; the second
        // supplies no value at all, so the lookup itself must be refused.
        PPStreamBuilder b;
        b.AddTemporary();
        b.AddAttribute(Attribute(kG575PPAttribTexCoord));
        b.AddParameter(PPParameter::Indexed(kG575PPParamGenericUniform, 0));
        b.AddInstruction(kG575PPOpTEX)
            .Destination(PPDestination::Of(kTemp, 0))
            .Source(PPSource::Of(kAttr, 0))
            .Source(PPSource::Of(kParam, 0))
            .Texture(kG575PPTex2D)
            .SamplerParameter();
        add("a sampler's unit beyond the units", b, kGLDStageFragment, 0, {{{16, 0, 0, 0}}});
        add("a sampler beyond the parameter values", b, kGLDStageFragment, 0, {});
    }
    {
        PPStreamBuilder b = VertexProgram();
        // The stream is built as usual and one header word is then overwritten, so the contents
        // are intact and just the place of a section is out of bounds.
        b.OverrideHeader(0x30, 1000);
        add("a section beyond the stream", b, kGLDStageVertex);
    }
    // Each program is translated under its own capture, so a message printed for one case cannot
    // satisfy the next.
    for (auto& [name, p] : cases)
    {
        ExpectMalformed(*p, name);
    }
    // A stream shorter than its header.
    ProgramTranslation shortStream(VertexProgram(), kGLDStageVertex, 0, Locals());
    // Only the stated length shrinks, to 128 bytes; the words behind it remain in memory. The
    // translator must go by the length before it reads the header.
    shortStream.program.currentBytes = 16 * 8;
    ExpectMalformed(shortStream, "a short stream");
}

// ----- extra temporaries and the pre-scan -----

TEST(Translation, ExtraTemporariesComeInTheirOrderBeforeTheAddressRegistersAndTheScratchPool)
{
    // The program's temporaries end at r3. Plane 0 adds the clip position, points together with
    // the program point size add the redirect, and the two address registers follow. Each group
    // starts where the last one ends, so leaving one out shifts all later numbers.
    PPStreamBuilder v = VertexProgram();
    v.SetAddressRegisters(2);
    v.AddInstruction(kG575PPOpFRC)
        .Destination(Swizzled(PPDestination::Of(kOut, 1), 0x1B))
        .Source(PPSource::Of(kAttr, 1));
    // Clip position 4, point-size redirect 5, address registers 6 and 7, scratch from 8.
    ProgramTranslation vertex(v, kGLDStageVertex, 0x1 | kKeyPoints | kKeyProgramPointSize,
                              Locals());
    ASSERT_NE(vertex.Translate(), nullptr);
    EXPECT_EQ(vertex.program.redirectTemporary, 4u);
    EXPECT_EQ(vertex.program.pointSizeRedirect, 5);
    EXPECT_EQ(vertex.program.colorRedirect, -1);
    EXPECT_EQ(vertex.program.addressBase, 6u);
    EXPECT_EQ(vertex.program.scratchBase, 8u);
    // Then the distance of plane 0 from the clip position and the point-size terms.
    EXPECT_EQ(vertex.Body(),
              (std::vector<std::string>{"ffrc r8, v1", "mov o5, r8.wzyx", "fdp4 o15.x, c4, r4",
                                        "fadd o1, r5, l(1.5f)", "fmul r5.x, r5.xxxx, l(0.5f)",
                                        "mov o12.z, r5.xxxx", "fmul o12.w, r5.xxxx, r5.xxxx"}));
    // Eight registers are laid out, r0 to r7, and one scratch register is used for staging, which
    // makes nine with r8 the highest. Scratch registers are declared as they are taken; the rest
    // of the pool does not count.
    const CShaderDecl* temporaries = vertex.shader->GetTemporaryRegisterDeclarations();
    EXPECT_EQ(temporaries->GetCount(), 9u);
    EXPECT_EQ(temporaries->GetMaxNumber(), 8u);

    // A fragment program into a framebuffer object that reads its position: the substitute
    // 2, the colour redirect 3, the broadcast temporary 4, scratch from 5.
    PPStreamBuilder f;
    // The two declared temporaries put the substitute at r2. The position is the second attribute,
    // so its index is 1 even though its register is v0. One colour result with two enabled buffers
    // and no draw-buffer option is what calls for the broadcast temporary.
    f.AddTemporary();
    f.AddTemporary();
    f.AddAttribute(Attribute(kG575PPAttribTexCoord));
    f.AddAttribute(Attribute(kG575PPAttribPosition));
    f.AddOutput(Color(0));
    f.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(kTemp, 0))
        .Source(PPSource::Of(kAttr, 1));
    ProgramTranslation fragment(f, kGLDStageFragment,
                                kKeyFramebufferObject | kKeyPoints | DrawBuffers(3));
    ASSERT_NE(fragment.Translate(), nullptr);
    EXPECT_TRUE(fragment.program.positionInputSubstitute);
    EXPECT_EQ(fragment.program.positionInputIndex, 1);
    EXPECT_EQ(fragment.program.positionInputTemporary, 2u);
    EXPECT_EQ(fragment.program.colorRedirect, 3);
    EXPECT_EQ(fragment.program.broadcastTemporary, 4u);
    EXPECT_EQ(fragment.program.scratchBase, 5u);
    // The flip into the substitute, then the program's read of it (round points follow).
    const std::vector<std::string> body = fragment.Body();
    // Guards the iterator arithmetic in the next check: with fewer than two entries begin() + 2
    // would run past the end.
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(body.begin(), body.begin() + 2),
              (std::vector<std::string>{"fmad r2, v0, l(1f, -1f, 1f, 1f), c0", "mov r0, r2"}));

    // Not read, not in a framebuffer object, or a vertex program: no substitute.
    PPStreamBuilder unread;
    // The position is declared but no instruction reads it. The substitute depends on a read found
    // by the pre-scan, so the declaration alone must not create the temporary.
    unread.AddAttribute(Attribute(kG575PPAttribPosition));
    ProgramTranslation notRead(unread, kGLDStageFragment, kKeyFramebufferObject);
    ASSERT_NE(notRead.Translate(), nullptr);
    EXPECT_FALSE(notRead.program.positionInputSubstitute);
    // The same stream with an empty key: the position is still read, but without the
    // framebuffer-object bit the program reads v0 directly and no flip is added.
    ProgramTranslation window(f, kGLDStageFragment, 0);
    ASSERT_NE(window.Translate(), nullptr);
    EXPECT_FALSE(window.program.positionInputSubstitute);
    EXPECT_EQ(window.Body(), std::vector<std::string>{"mov r0, v0"});
}

TEST(Translation, ThePrescanFindsUnitsAsTheTextureBuildersDoWithoutCountingThem)
{
    // Four texture instructions cover the ways to name a unit: a rectangle on unit 3, a shadow on
    // unit 5 through a sampler parameter, a shadow rectangle on unit 9 that must appear in both
    // results, and a plain 2D texture on unit 4 that must appear in neither.
    PPStreamBuilder b;
    b.AddTemporary();
    b.AddAttribute(Attribute(kG575PPAttribTexCoord));
    b.AddParameter(PPParameter::Indexed(kG575PPParamGenericUniform, 1));
    b.AddInstruction(kG575PPOpTEX)
        .Destination(PPDestination::Of(kTemp, 0))
        .Source(PPSource::Of(kAttr, 0))
        .Texture(kG575PPTexRect, 3);
    b.AddInstruction(kG575PPOpTXP)
        .Destination(PPDestination::Of(kTemp, 0))
        .Source(PPSource::Of(kAttr, 0))
        .Source(PPSource::Of(kParam, 0))
        .Texture(kG575PPTexShadow2D)
        .SamplerParameter();
    b.AddInstruction(kG575PPOpTXB)
        .Destination(PPDestination::Of(kTemp, 0))
        .Source(PPSource::Of(kAttr, 0))
        .Texture(kG575PPTexShadowRect, 9);
    b.AddInstruction(kG575PPOpTEX)
        .Destination(PPDestination::Of(kTemp, 0))
        .Source(PPSource::Of(kAttr, 0))
        .Texture(kG575PPTex2D, 4);
    // The sampler parameter is generic uniform 1, so the second value is the one looked up and
    // yields unit 5. The first value is 0 and would show up as unit 0 if the wrong entry were
    // read.
    ShaderTranslationScene scene(b, kGLDStageFragment, 0, {{{0, 0, 0, 0}}, {{5, 0, 0, 0}}});
    G575Translation t;
    t.shader = scene.shader;
    t.info = &scene.info;
    G575ConstantPrescan prescan;
    ASSERT_TRUE(g575PrescanInstructions(t, prescan));
    EXPECT_EQ(t.labels, nullptr);
    // Units 3 and 9 give 8 + 512, that is 0x208. The shadow units form a list instead of a mask
    // and keep program order: 5 from the second instruction, then 9 from the third.
    EXPECT_EQ(prescan.rectangleUnits, (1u << 3) | (1u << 9));
    ASSERT_EQ(prescan.shadowUnitCount, 2u);
    // The pre-scan and the info record point to one and the same array, so it must be released
    // once.
    EXPECT_EQ(prescan.shadowUnits, scene.info.shadowUnits);
    EXPECT_EQ(scene.info.shadowUnits[0], 5u);
    EXPECT_EQ(scene.info.shadowUnits[1], 9u);
    EXPECT_FALSE(prescan.usesFTR);
    // The later walk counts texture instructions and declares resources as it builds them. Had the
    // pre-scan done so too, each would be counted twice.
    EXPECT_EQ(scene.info.textureInstructions, 0u);
    EXPECT_EQ(scene.shader->GetResourceDeclarations()->GetCount(), 0u);
    // The pre-scan is called on its own here, so no driver run releases the list and the test has
    // to. Clearing the pointer keeps the scene from holding freed memory.
    gfxFreeMem(scene.info.shadowUnits, __FILE__, __LINE__);
    scene.info.shadowUnits = nullptr;

    PPStreamBuilder ftr;
    ftr.AddInstruction(kG575PPOpFTR);
    ShaderTranslationScene transform(ftr, kGLDStageVertex);
    t.info = &transform.info;
    // The prescan record is reused on purpose: it still holds the first run's rectangle mask and
    // the pointer freed above, and the checks below show that the list pointer is reset even when
    // no shadow unit is found.
    ASSERT_TRUE(g575PrescanInstructions(t, prescan));
    EXPECT_TRUE(prescan.usesFTR);
    EXPECT_EQ(prescan.shadowUnits, nullptr);
}

// ----- draw buffers -----

struct DrawBufferCase
{
    // Doubles as the suffix of the generated test name, so it has to be unique and made of
    // characters allowed in an identifier.
    const char* name;
    bool option;
    uint32_t mask;
    uint8_t colors;
    std::vector<std::string> outputs; // declared: register usage.index mask
    std::vector<std::string> body;    // of MOV result c, v0 for every colour output c
};

class DrawBufferRules : public ::testing::TestWithParam<DrawBufferCase>
{
};

TEST_P(DrawBufferRules, DeclareTheOutputsAndRouteTheWrites)
{
    const DrawBufferCase& c = GetParam();
    PPStreamBuilder b;
    b.AddAttribute(Attribute(kG575PPAttribTexCoord));
    // Result o has draw buffer o and index o, and each result gets one move from the same input. A
    // move absent from the listing is thus a dropped write, and an extra one is a broadcast copy.
    for (uint8_t o = 0; o < c.colors; ++o)
    {
        b.AddOutput(Color(o));
        b.AddInstruction(kG575PPOpMOV)
            .Destination(PPDestination::Of(kOut, o))
            .Source(PPSource::Of(kAttr, 0));
    }
    if (c.option)
    {
        b.AddOption(kG575PPOptionDrawBuffers);
    }
    ProgramTranslation p(b, kGLDStageFragment, DrawBuffers(c.mask));
    ASSERT_NE(p.Translate(), nullptr);
    EXPECT_EQ(Outputs(p.shader), c.outputs);
    EXPECT_EQ(p.Body(), c.body);
}

// A mask of 0 does not remove the colours; both stay and are written. With the option and mask
// 0x6, result 0 takes buffer 1, result 1 takes buffer 2 and result 2 finds no enabled buffer,
// which leaves two registers and two moves out of three instructions.
INSTANTIATE_TEST_SUITE_P(
    Translation, DrawBufferRules,
    ::testing::Values(
        DrawBufferCase{"NoMaskNoOption",
                       false,
                       0,
                       2,
                       {"0 12.0 15", "1 12.0 15"},
                       {"mov o0, v5", "mov o1, v5"}},
        DrawBufferCase{"NoMaskWithOption",
                       true,
                       0,
                       2,
                       {"0 12.0 15", "1 12.1 15"},
                       {"mov o0, v5", "mov o1, v5"}},
        // The first enabled buffer from b on for each output; the third finds none: dropped.
        DrawBufferCase{"MaskWithOption",
                       true,
                       0x6,
                       3,
                       {"0 12.1 15", "1 12.2 15"},
                       {"mov o0, v5", "mov o1, v5"}},
        // One output, no option: every enabled buffer gets a register of its own, and every
        // write is copied into each of them.
        DrawBufferCase{"OneOutputIntoBuffers0And2",
                       false,
                       0x5,
                       1,
                       {"0 12.0 15", "1 12.2 15"},
                       {"mov r0, v5", "mov o0, r0", "mov o1, r0"}},
        // Two outputs, no option: the first takes every buffer, the second none.
        DrawBufferCase{
            "TwoOutputsNoOption", false, 0x5, 2, {"0 12.0 15", "1 12.2 15"}, {"mov o0, v5"}},
        DrawBufferCase{"OneBufferNoBroadcast", false, 0x1, 1, {"0 12.0 15"}, {"mov o0, v5"}}),
    [](const ::testing::TestParamInfo<DrawBufferCase>& info) { return info.param.name; });

TEST(Translation, BroadcastCopiesFollowTheClosingMoveAndTheColourRedirect)
{
    // A swizzled colour write: staged, moved into the broadcast temporary, then copied into
    // buffers 1 and 2 (registers 0 and 1); register 0 is the colour redirect with points.
    PPStreamBuilder b;
    // Two buffers are enabled for one colour, so writes go to the broadcast temporary r1 first.
    // FRC lands in staging r2, the closing move puts .xy into r1 with the swizzle, and the copies
    // follow. Points redirect register 0 to r0, so the first copy goes there and the second
    // straight to o1.
    b.AddAttribute(Attribute(kG575PPAttribTexCoord));
    b.AddOutput(Color(0));
    b.AddInstruction(kG575PPOpFRC)
        .Destination(Swizzled(PPDestination::Of(kOut, 0, 0x3), 0x1B))
        .Source(PPSource::Of(kAttr, 0));
    ProgramTranslation p(b, kGLDStageFragment, DrawBuffers(0x6) | kKeyPoints);
    ASSERT_NE(p.Translate(), nullptr);
    EXPECT_EQ(p.program.colorRedirect, 0);
    EXPECT_EQ(p.program.broadcastTemporary, 1u);
    const std::vector<std::string> body = p.Body();
    ASSERT_GE(body.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(body.begin(), body.begin() + 4),
              (std::vector<std::string>{"ffrc r2, v5", "mov r1.xy, r2.wzyx", "mov r0, r1",
                                        "mov o1, r1"}));
    // A write that the case drops (TXD) copies nothing.
    PPStreamBuilder ignored;
    // TXD emits nothing, so the broadcast temporary holds no value to spread; the copies have to
    // depend on whether the case wrote, not on the opcode having a destination.
    ignored.AddAttribute(Attribute(kG575PPAttribTexCoord));
    ignored.AddOutput(Color(0));
    ignored.AddInstruction(kG575PPOpTXD)
        .Destination(PPDestination::Of(kOut, 0))
        .Source(PPSource::Of(kAttr, 0));
    ProgramTranslation q(ignored, kGLDStageFragment, DrawBuffers(0x6));
    ASSERT_NE(q.Translate(), nullptr);
    EXPECT_EQ(q.Body(), std::vector<std::string>{});
}

// ----- staging -----

TEST(Translation, OnlySwizzledResultsOfStagingOpcodesGoThroughTheStagingTemporary)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        PPDestination destination;
        std::vector<PPSource> sources;
        std::vector<std::string> body;
    };
    // Scratch from r5 (four temporaries, one address register).
    const PPDestination o5 = PPDestination::Of(kOut, 1);
    // Shared by most cases, so a fold and a staged result can be told apart directly: a fold shows
    // the swizzle on the sources, staging shows it on the closing move.
    const PPDestination reversed = Swizzled(o5, 0x1B);
    const PPSource v1 = PPSource::Of(kAttr, 1);
    const PPSource v2 = PPSource::Of(kAttr, 2);
    const PPSource mat3 = Shaped(PPSource::Of(kParam, 0), 3, 3);
    const PPSource mat4 = Shaped(PPSource::Of(kParam, 0), 4, 4);
    // Folding combines two swizzles. In the ADD case v2 carries 0x4E, which reads zwxy; taking its
    // channels in the order w, z, y, x gives y, x, w, z, hence v2.yxwz. The case that writes o6
    // uses result 2 so that its index differs from that of its source v1, which would otherwise
    // count as aliased.
    const std::vector<Case> cases = {
        {"identity", kG575PPOpFRC, o5, {v1}, {"ffrc o5, v1"}},
        {"MUL wzyx", kG575PPOpMUL, reversed, {v1, v2}, {"fmul r5, v1, v2", "mov o5, r5.wzyx"}},
        {"MOV folds", kG575PPOpMOV, reversed, {v1}, {"mov o5, v1.wzyx"}},
        {"ADD folds",
         kG575PPOpADD,
         reversed,
         {v1, PPSource::Of(kAttr, 2, 0x4E)},
         {"fadd o5, v1.wzyx, v2.yxwz"}},
        {"SUB folds", kG575PPOpSUB, reversed, {v1, v2}, {"fadd o5, v1.wzyx, -v2.wzyx"}},
        {"DIV folds",
         kG575PPOpDIV,
         reversed,
         {v1, v2},
         {"frcp r5, v2.wzyx", "fmul o5, v1.wzyx, r5"}},
        // A case that writes nothing gets no closing move.
        {"TXD writes nothing", kG575PPOpTXD, reversed, {v1, v2}, {}},
        {"DOT of a scalar", kG575PPOpDOT, reversed, {Shaped(v1, 1, 1), v2}, {"none"}},
        // Only the channels the case wrote: three dots, so .x (from w) is not moved.
        {"MUL by mat3 moves what it wrote",
         kG575PPOpMUL,
         Swizzled(PPDestination::Of(kOut, 2), 0x1B),
         {v1, mat3},
         {"fdp3 r5.x, v1, c0", "fdp3 r5.y, v1, c1", "fdp3 r5.z, v1, c2", "mov o6.yzw, r5.wzyx"}},
        // Aliased (the destination's index is S0's): the dots go to t, R = t takes them.
        {"MUL by mat3 aliased",
         kG575PPOpMUL,
         reversed,
         {v1, mat3},
         {"fdp3 r6.x, v1, c0", "fdp3 r6.y, v1, c1", "fdp3 r6.z, v1, c2", "mov r5.xyz, r6",
          "mov o5.yzw, r5.wzyx"}},
        // A scalar with a matrix takes no staging temporary: the swizzle is folded.
        {"MUL scalar by matrix folds",
         kG575PPOpMUL,
         reversed,
         {Shaped(v1, 1, 1), mat4},
         {"fmul o5, v1.wzyx, c0.wzyx", "fmul o5, v1.wzyx, c1.wzyx", "fmul o5, v1.wzyx, c2.wzyx",
          "fmul o5, v1.wzyx, c3.wzyx"}},
    };
    for (const Case& c : cases)
    {
        PPStreamBuilder b = VertexProgram();
        // One address register takes r4 and moves the scratch pool to r5, the staging register in
        // the expected listings. Without it the numbers would all be one lower.
        b.SetAddressRegisters(1);
        PPInstruction& in = b.AddInstruction(c.opcode).Destination(c.destination);
        for (const PPSource& s : c.sources)
        {
            in.Source(s);
        }
        ProgramTranslation p(b, kGLDStageVertex, 0, Locals());
        ASSERT_NE(p.Translate(), nullptr) << c.name;
        EXPECT_EQ(p.Body(), c.body) << c.name;
    }
}

// ----- the opcode table -----

// The handling of every host opcode as the translator's tables give it.
G575OpcodeHandling ExpectedHandling(uint32_t op)
{
    // The expected classes are written out here and not taken from the translator, so that a
    // changed table there shows up as a mismatch.
    const std::set<uint32_t> translated = {0,  2,  3,  4,  5,  6,  7,  10, 12, 13,  14,  22,
                                           23, 31, 32, 33, 34, 35, 36, 37, 38, 39,  40,  41,
                                           42, 44, 45, 46, 56, 58, 60, 61, 63, 112, 113, 134};
    const std::set<uint32_t> noIR = {98, 99, 114, 115, 116, 117, 118, 135};
    // The exponential, logarithm, trigonometric, reduction and lighting opcodes.
    const std::set<uint32_t> math = {1, 8, 9, 16, 17, 18, 19, 20, 21, 24, 25, 26, 27, 28, 29, 30};
    // The texture, flow-control, comparison, selection and built-in function opcodes.
    std::set<uint32_t> sampling = {43, 47, 57, 59, 62, 64, 65, 72, 84, 85, 87, 88, 89, 91, 133};
    // The two loops add runs of opcodes to the set begun above; the grouping has no effect on the
    // result, as the groups share one handling.
    for (uint32_t o = 49; o <= 54; ++o)
    {
        sampling.insert(o);
    }
    for (uint32_t o :
         {66, 67, 68, 69, 70, 71, 76, 77, 78, 79, 80, 81, 105, 106, 107, 108, 109, 110})
    {
        sampling.insert(o);
    }
    // Together they are the opcodes with a case of their own.
    std::set<uint32_t> cases = sampling;
    cases.insert(translated.begin(), translated.end());
    cases.insert(math.begin(), math.end());
    std::set<uint32_t> listed;
    // A second, independent way to write the same set: everything from 0 to 134 less the excluded
    // values. Comparing the two catches an opcode entered in one list and forgotten in the other,
    // so an added case must be put in both.
    for (uint32_t o = 0; o <= 134; ++o)
    {
        const bool excluded = o == 11 || o == 15 || o == 48 || o == 55 || (o >= 73 && o <= 75) ||
                              o == 82 || o == 83 || o == 86 || o == 90 || (o >= 92 && o <= 104) ||
                              o == 111 || (o >= 114 && o <= 132);
        if (!excluded)
        {
            listed.insert(o);
        }
    }
    EXPECT_EQ(cases, listed);
    // The sets for translated opcodes and for opcodes without IR have no member in common, so the
    // order of these tests does not matter. An opcode found in none, such as 11, falls through to
    // unsupported.
    if (translated.count(op) || math.count(op))
    {
        return kG575OpcodeTranslated;
    }
    if (noIR.count(op))
    {
        return kG575OpcodeNoIR;
    }
    if (sampling.count(op))
    {
        return kG575OpcodeTranslated;
    }
    return kG575OpcodeUnsupported;
}

TEST(Translation, EveryOpcodeIsTranslatedIgnoredOrFailsAsItsTableSays)
{
    // The opcode is a byte in the stream, so this covers all the values it can hold, including
    // those past the last opcode.
    for (uint32_t op = 0; op < 256; ++op)
    {
        const G575OpcodeHandling handling = ExpectedHandling(op);
        EXPECT_EQ(g575OpcodeHandling(op), handling) << op;
        // Room for MLC, which reads D.size + 1 registers of each operand.
        PPStreamBuilder b = VertexProgram();
        for (int t = 0; t < 4; ++t)
        {
            b.AddTemporary();
        }
        PPInstruction& in = b.AddInstruction(static_cast<uint8_t>(op))
                                .Destination(PPDestination::Of(kTemp, 0))
                                .Source(PPSource::Of(kTemp, 1))
                                .Source(PPSource::Of(kTemp, 2));
        // Texture opcodes name a texture where the others get a third source. Opcodes that need
        // fewer sources are given the extra ones anyway, which lets one program shape serve the
        // whole table.
        if (op >= kG575PPOpTEX && op <= kG575PPOpTXPL)
        {
            in.Texture(kG575PPTex2D, 1);
        }
        else
        {
            in.Source(PPSource::Of(kTemp, 3));
        }
        if (op == kG575PPOpCAL)
        {
            // Targets count from 1, so 1 is the first and only instruction.
            in.Target(1); // a call needs a labelled target: here the call itself
        }
        ProgramTranslation p(b, kGLDStageVertex, 0, Locals());
        if (handling == kG575OpcodeTranslated || handling == kG575OpcodeNoIR)
        {
            ASSERT_NE(p.Translate(), nullptr) << op;
            EXPECT_EQ(p.Listing().back(), "end") << op;
            // This tells the two successful classes apart: a translated opcode must leave at least
            // one instruction besides the end, and one without IR must leave none.
            EXPECT_EQ(p.Body().empty(), handling == kG575OpcodeNoIR) << op;
            continue;
        }
        // Unsupported and not built: the translation fails without a message.
        ::testing::internal::CaptureStdout();
        // The failure must come from the opcode alone. The operands are the same as for opcodes
        // that pass, so an unexpected message would mean that another check had struck first.
        ExpectFailed(p, "opcode " + std::to_string(op));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << op;
    }
    // The three the tables name: NSE, RCC and the first value past the opcodes.
    for (uint32_t op : {11u, 15u, 136u})
    {
        EXPECT_EQ(g575OpcodeHandling(op), kG575OpcodeUnsupported) << op;
    }
}

// ----- shader ids -----

TEST(Translation, TheShaderIdHashesEveryTranslatedOpcode)
{
    // Uses EXPECT and not ASSERT because the lambda returns a value, and ASSERT needs a function
    // returning void. The opcodes used take two sources or ignore what they do not need.
    auto id =
        [](const std::vector<uint8_t>& opcodes, uint8_t stage = kGLDStageVertex, uint64_t key = 0)
    {
        PPStreamBuilder b = VertexProgram();
        for (uint8_t op : opcodes)
        {
            b.AddInstruction(op)
                .Destination(PPDestination::Of(kTemp, 0))
                .Source(PPSource::Of(kTemp, 1))
                .Source(PPSource::Of(kTemp, 2));
        }
        ProgramTranslation p(b, stage, key, Locals());
        EXPECT_NE(p.Translate(), nullptr);
        return p.info.shaderId;
    };
    // id = id x 65599 + opcode from 0, wrapping at 32 bits.
    uint32_t expected = 0;
    // Unsigned arithmetic wraps at 32 bits by definition, so this loop reproduces the translator's
    // id exactly even after six multiplications by 65599.
    const std::vector<uint8_t> program = {kG575PPOpADD, kG575PPOpMUL, kG575PPOpMOV,
                                          kG575PPOpDP4, kG575PPOpMAX, kG575PPOpSUB};
    for (uint8_t op : program)
    {
        expected = expected * 65599u + op;
    }
    EXPECT_EQ(id(program), expected);
    // MOV is opcode 0 and ADD is 31: 0 x 65599 + 0 is 0, then 0 x 65599 + 31 is 31. A leading MOV
    // therefore leaves no trace in the id, while the order and kind of later opcodes do count.
    EXPECT_EQ(id({kG575PPOpMOV, kG575PPOpADD}), 31u);
    EXPECT_NE(id({kG575PPOpMOV, kG575PPOpADD}), id({kG575PPOpMOV, kG575PPOpSUB}));
    // TXD emits no instruction here and is still hashed. The id follows the opcodes that were
    // handled, not the IR that came out.
    EXPECT_EQ(id({kG575PPOpTXD}), uint32_t(kG575PPOpTXD));

    // A dropped write adds nothing to the id.
    PPStreamBuilder f;
    // Only buffer 0 is enabled, so the second colour has no register and its ADD is dropped.
    // Hashing it would give 31; the expected 0 is the MOV alone.
    f.AddAttribute(Attribute(kG575PPAttribTexCoord));
    f.AddOutput(Color(0));
    f.AddOutput(Color(1));
    f.AddOption(kG575PPOptionDrawBuffers);
    f.AddInstruction(kG575PPOpMOV)
        .Destination(PPDestination::Of(kOut, 0))
        .Source(PPSource::Of(kAttr, 0));
    f.AddInstruction(kG575PPOpADD)
        .Destination(PPDestination::Of(kOut, 1))
        .Source(PPSource::Of(kAttr, 0))
        .Source(PPSource::Of(kAttr, 0));
    ProgramTranslation dropped(f, kGLDStageFragment, DrawBuffers(0x1));
    ASSERT_NE(dropped.Translate(), nullptr);
    EXPECT_EQ(dropped.info.shaderId, 0u);
    EXPECT_EQ(dropped.Body(), std::vector<std::string>{"mov o0, v5"});
}

// ----- labels -----

// The walk run on a scene laid out as the driver lays it.
struct Walk
{
    // Repeats the driver's preparation by hand, because the walk needs temporaries, register maps
    // and constants in place. The maps must match VertexProgram: inputs 0 to 3, and results in o0,
    // o5, o6 and o7. t points into scene, so a Walk has to stay where it was built.
    explicit Walk(const PPStreamBuilder& b) : scene(b, kGLDStageVertex, 0, Locals())
    {
        scene.LayTemporaries();
        scene.MapAttributes({0, 1, 2, 3});
        scene.MapOutputs({0, 5, 6, 7});
        EXPECT_EQ(scene.BuildConstants(), kG575ConstantsOK);
        t.shader = scene.shader;
        t.info = &scene.info;
    }
    // The label list belongs to the translation state and is made by the pre-scan, so it is
    // released here and not by the scene.
    ~Walk() { deleteLabelList(t.labels); }
    std::vector<std::string> Listing() const
    {
        // The instruction list is fetched only if something was added; otherwise the listing is
        // built from a null list.
        return gfxtest::Listing(scene.AddedInstructions() != 0 ? scene.shader->GetInstructionList()
                                                               : nullptr);
    }
    ShaderTranslationScene scene;
    G575Translation t;
};

TEST(Translation, ALabelPrecedesTheIROfItsTargetOnceWithItsNumberInTheLabelField)
{
    PPStreamBuilder b = VertexProgram();
    // The moves are instructions 1 to 3, each with a different source, so the listing shows which
    // one the label stands in front of. The calls are 4, 5 and 6.
    for (uint16_t i = 1; i <= 3; ++i)
    {
        b.AddInstruction(kG575PPOpMOV)
            .Destination(PPDestination::Of(kTemp, 0))
            .Source(PPSource::Of(kAttr, i));
    }
    b.AddInstruction(kG575PPOpCAL).Target(3);
    b.AddInstruction(kG575PPOpCAL).Target(3);
    b.AddInstruction(kG575PPOpCAL).Target(7); // one past the last instruction
    Walk w(b);
    G575ConstantPrescan prescan;
    // The pre-scan must run before the walk: it collects the call targets, and the walk needs them
    // when it reaches instruction 3, ahead of the calls.
    ASSERT_TRUE(g575PrescanInstructions(w.t, prescan));
    ASSERT_NE(w.t.labels, nullptr);
    // A new target goes to the front of the list, so 7 precedes 3. The second call to 3 adds no
    // entry, which is why the list ends after two.
    EXPECT_EQ(w.t.labels->target, 7u);
    ASSERT_NE(w.t.labels->next, nullptr);
    EXPECT_EQ(w.t.labels->next->target, 3u);
    EXPECT_EQ(w.t.labels->next->next, nullptr);
    // The calls name their target in the label field; the walk stops at the call past the
    // last instruction, whose target no label starts.
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(g575TranslateInstructions(w.t));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("call target outside the program"),
              std::string::npos);
    // What was emitted before the failure remains in the shader, so it can be compared. The label
    // is issued once, in front of the third move, although two calls name it.
    EXPECT_EQ(w.Listing(), (std::vector<std::string>{"mov r0, v1", "mov r0, v2", "label @3",
                                                     "mov r0, v3", "call @3", "call @3"}));
    // Positions in the emitted list, counted from 0. The label itself takes position 2 and pushes
    // the third move to 3, so the two calls stand at 4 and 5.
    for (uint32_t i : {2u, 4u, 5u})
    {
        CShaderInstruction in;
        ASSERT_EQ(w.scene.shader->GetInstruction(i, in) & 1u, 1u);
        EXPECT_EQ(in.GetLabel(), 3u) << i;
    }
}

// ----- operands the flow-control and selection cases refuse -----

TEST(Translation, ACallToATargetWithoutLabelIsMalformed)
{
    // Target 0 is no instruction; 2 is the last one, so 3 is past it.
    for (uint32_t target : {0u, 3u})
    {
        PPStreamBuilder b = VertexProgram();
        b.AddInstruction(kG575PPOpCAL).Target(target);
        b.AddInstruction(kG575PPOpRET);
        ProgramTranslation p(b, kGLDStageVertex, 0, Locals());
        ExpectMalformed(p, "CAL " + std::to_string(target));
    }
}

TEST(Translation, ExtendedSwizzleSelectorsAboveMinusOneAreMalformed)
{
    for (uint8_t selector = 11; selector <= 15; ++selector)
    {
        for (uint32_t channel = 0; channel < 4; ++channel)
        {
            // Set up anew for each channel, so that exactly one selector is bad and the other
            // three are acceptable; 10 is the highest accepted value. Trying all four positions
            // shows that each channel is checked and not just the first.
            uint8_t selectors[4] = {0, 1, 8, 10};
            selectors[channel] = selector;
            PPStreamBuilder b = VertexProgram();
            b.AddInstruction(kG575PPOpSWZ)
                .Destination(PPDestination::Of(kTemp, 0))
                .Source(PPSource::Of(kAttr, 1))
                .ExtendedSwizzle(selectors[0], selectors[1], selectors[2], selectors[3]);
            ProgramTranslation p(b, kGLDStageVertex, 0, Locals());
            ExpectMalformed(p, "selector " + std::to_string(selector) + " in channel " +
                                   std::to_string(channel));
        }
    }
}

// DSL keeps the destination's own value where it deposits nothing: only a temporary has one
// to read, and any other destination leaves an operand the instruction check refuses.
TEST(Translation, DepositSelectIntoANonTemporaryFailsAtTheOperandCheck)
{
    PPStreamBuilder b = VertexProgram();
    // Result 1 is an ordinary writable output, so the destination as such is valid. The failure
    // comes later, when the instruction is checked, and prints no diagnostic.
    b.AddInstruction(kG575PPOpDSL)
        .Destination(PPDestination::Of(kOut, 1))
        .Source(PPSource::Of(kAttr, 1))
        .Source(PPSource::Of(kParam, 0, 0x00));
    ProgramTranslation p(b, kGLDStageVertex, 0, Locals());
    ::testing::internal::CaptureStdout();
    ExpectFailed(p, "DSL into a result");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// Each open REP holds its counter: nested REPs that take every scratch temporary fail.
TEST(Translation, NestedRepeatsTakingTheWholeScratchPoolFail)
{
    // Tests both sides of the limit. At a depth equal to the pool size the translation must
    // succeed, so no other scratch temporary may be held at the innermost level; one level deeper
    // has no counter left.
    for (uint32_t depth : {kG575ScratchTemporaries, kG575ScratchTemporaries + 1})
    {
        PPStreamBuilder b = VertexProgram();
        for (uint32_t k = 0; k < depth; ++k)
        {
            b.AddInstruction(kG575PPOpREP).Source(PPSource::Of(kParam, 0));
        }
        // The loops are closed after all of them have been opened. Closing each one at once would
        // give its counter back, and the pool would never fill.
        for (uint32_t k = 0; k < depth; ++k)
        {
            b.AddInstruction(kG575PPOpENDREP);
        }
        ProgramTranslation p(b, kGLDStageVertex, 0, Locals());
        if (depth == kG575ScratchTemporaries)
        {
            ASSERT_NE(p.Translate(), nullptr);
            continue;
        }
        ::testing::internal::CaptureStdout();
        ExpectFailed(p, "REPs nested " + std::to_string(depth) + " deep");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
}

// ----- an empty scratch pool -----

TEST(Translation, EveryScratchAllocationFailsTheTranslationWhenThePoolIsTaken)
{
    struct Case
    {
        const char* name;
        uint8_t opcode;
        PPDestination destination;
        std::vector<PPSource> sources;
    };
    const PPDestination r0 = PPDestination::Of(kTemp, 0);
    const PPSource v1 = PPSource::Of(kAttr, 1);
    const PPSource v2 = PPSource::Of(kAttr, 2);
    // The parameter matrix and the temporary matrix both start at index 0, and so does the
    // destination r0. The aliased cases depend on that overlap: it forces the result through a
    // scratch temporary that they would not need otherwise.
    const PPSource c0 = Shaped(PPSource::Of(kParam, 0), 4, 4);
    const PPSource m0 = Shaped(PPSource::Of(kTemp, 0), 4, 4);
    const std::vector<Case> cases = {
        {"staging", kG575PPOpFRC, Swizzled(r0, 0x1B), {v1}},
        {"CEI", kG575PPOpCEI, r0, {v1}},
        {"FWD", kG575PPOpFWD, r0, {v1}},
        {"SSG", kG575PPOpSSG, r0, {v1}},
        {"MOD", kG575PPOpMOD, r0, {v1, v2}},
        {"XRL", kG575PPOpXRL, r0, {v1, v2}},
        {"CLM", kG575PPOpCLM, r0, {v1, v2, v1}},
        {"LOGE", kG575PPOpLOGE, r0, {v1}},
        {"DIV", kG575PPOpDIV, r0, {v1, v2}},
        {"MLC aliased", kG575PPOpMLC, Shaped(r0, 4, 4), {m0, c0}},
        {"MUL vector by matrix aliased", kG575PPOpMUL, r0, {PPSource::Of(kTemp, 0), c0}},
        {"MUL matrix by vector", kG575PPOpMUL, r0, {c0, v1}},
        {"MUL matrix by matrix", kG575PPOpMUL, Shaped(r0, 4, 4), {c0, c0}},
    };
    for (const Case& c : cases)
    {
        PPStreamBuilder b = VertexProgram();
        PPInstruction& in = b.AddInstruction(c.opcode).Destination(c.destination);
        for (const PPSource& s : c.sources)
        {
            in.Source(s);
        }
        // One bit per scratch position: 0x3FF marks all ten as taken, 0x3FE leaves the lowest
        // free, and 0 is the untouched pool. The last one proves that a case fails for lack of
        // scratch and not because of its operands.
        for (uint32_t taken : {0x3FFu, 0x3FEu, 0x0u})
        {
            // A new scene for each mask, since a failed attempt may leave instructions and scratch
            // marks behind that would influence the next.
            Walk w(b);
            // The single-instruction entry point is called without the walk around it, so the
            // current instruction has to be set here. The mask is overwritten after the layout,
            // once the scene is complete.
            w.t.instruction = w.scene.Instruction(0);
            w.scene.program.scratchInUseMask = taken;
            // With one position left, only the cases that take one temporary go through.
            const bool fits = taken == 0 || (taken == 0x3FE && std::string(c.name) != "FWD" &&
                                             std::string(c.name).find("MLC") == std::string::npos &&
                                             std::string(c.name) != "MUL matrix by matrix");
            // FWD, MLC and the product of two matrices hold more than one scratch temporary at a
            // time, so they fail with a single free position as well. The others fail only when
            // the pool is fully taken.
            EXPECT_EQ(g575TranslateInstruction(w.t), fits) << c.name << " taken " << taken;
        }
    }
}
} // namespace
