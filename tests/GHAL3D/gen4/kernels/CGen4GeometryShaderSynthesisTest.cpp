// Tests of the geometry shaders the geometry kernel program writes itself: the instruction
// lists and declarations of the pass-through and primitive-conversion shaders, the topologies
// they refuse, the flat-shading rule, and what the shaders do on the shader IR evaluator.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/GeometryProgramTestSupport.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "support/shader/ShaderEvaluator.h"
#include "support/shader/ShaderListing.h"

using namespace GHAL3D;
using namespace geometrytest;

namespace
{
// Builds small shader declarations and a cache key, calls one of the program's Create methods by
// hand, and inspects the geometry shader the program then holds. The first topology number of a
// fixture drives the conversion tests, the second the pass-through tests. Results are checked as
// an instruction listing or by running the shader on inputs whose values name their own vertex and
// register. A Create call answers 1 for a written shader and 2 for a refusal, so tests assert the
// answer before they read the shader.
constexpr uint32_t kPosition = 1;
constexpr uint32_t kTexture = 8;
constexpr uint32_t kColor = 12;

// The instructions the synthesised shader was written with (its undivided list, which the
// optimiser keeps beside the functions it finds).
std::vector<std::string> MainListing(const CGeometryShader* shader)
{
    return gfxtest::Listing(shader->GetInstructionList());
}

// A program whose synthesis is run by hand, and released at the end.
struct SynthesisFixture
{
    gfxtest::FakeGhalInterface wa;
    // The program is given the address of this key, and tests change it after construction. Such
    // edits must come before the Create or query call that depends on them.
    SGen4GeometryShaderKernelProgramCacheKey key;
    CGen4GeometryShaderKernelProgram* program = nullptr;

    // Both topologies are plain integers, so swapped arguments would still compile. Either shader
    // may be null: the vertex-element and interpolation tests pass no vertex shader.
    SynthesisFixture(uint32_t api, uint32_t clipper, const CVertexShader* vs,
                     const CPixelShader* ps = nullptr)
        : key(KeyOf(api, clipper))
    {
        program = NewProgram(7, wa.GlobalData(), vs, nullptr, nullptr, ps, &key);
    }
    // The destructor body runs before the members are destroyed, so the program goes while the key
    // and the fake interface still exist, also when an ASSERT leaves a test early.
    ~SynthesisFixture() { CGen4GeometryShaderKernelProgram::Delete(program); }
    // Null until a Create call has made a shader. The program owns the result, so the pointer must
    // not be used after the fixture ends.
    const CGeometryShader* Shader() const { return program->GetSynthesisedShader(); }
};

// The input value of register r of input vertex v on the evaluator.
gfxtest::SEvalVec4 VertexValue(unsigned int v, unsigned int r)
{
    // Vertex 2, register 3 gives (2, 3, 23, 1). The first two channels identify the source, so a
    // move from the wrong vertex or register cannot compare equal.
    return gfxtest::SEvalVec4::Floats(float(v), float(r), float(10 * v + r), 1.0f);
}

gfxtest::SEvalResult RunOnVertices(const CGeometryShader* shader, unsigned int vertices,
                                   const std::vector<unsigned int>& registers)
{
    gfxtest::CShaderEvaluator evaluator;
    for (unsigned int v = 0; v < vertices; ++v)
    {
        for (unsigned int r : registers)
        {
            evaluator.SetVertexInput(v, r, VertexValue(v, r));
        }
    }
    return evaluator.Run(shader);
}
} // namespace

TEST(CGen4GeometryShaderSynthesis, PassThroughOfATriangleMovesEveryOutputOfEveryVertex)
{
    SVertexOutputs vs({{0, kPosition}, {1, kColor}});
    SynthesisFixture f(4, 10, vs.shader);
    ASSERT_EQ(f.program->CreatePassThroughGeometryShader(), 1u);
    const CGeometryShader* gs = f.Shader();
    ASSERT_NE(gs, nullptr);
    EXPECT_TRUE(gs->IsPassThrough());
    EXPECT_TRUE(gs->IsCompiled());
    EXPECT_EQ(uint32_t(gs->GetInputPrimitive()), 2u);
    EXPECT_EQ(uint32_t(gs->GetOutputTopology()), 10u);
    EXPECT_EQ(gs->GetMaxOutputVertexCount(), 3u);
    EXPECT_EQ(MainListing(gs),
              (std::vector<std::string>{"mov o0, v[0]0", "mov o1, v[0]1", "emit", "mov o0, v[1]0",
                                        "mov o1, v[1]1", "emit", "mov o0, v[2]0", "mov o1, v[2]1",
                                        "emit", "cut", "end"}));
    // The tokens of a move: output 1 with mask xyzw from input 1 of vertex 2 through the
    // vertex-access offset, everything else as in the default tokens.
    const CShaderInstructionList* list = gs->GetInstructionList();
    ASSERT_NE(gs->GetMainFunction(), nullptr);
    CShaderInstruction move;
    // Instructions count from 0 and each vertex takes three (two moves and an emit), so index 7 is
    // the second move of vertex 2.
    ASSERT_EQ(list->GetInstruction(7, move), 1u);
    EXPECT_EQ(move.GetHeader().m_value, 1u);
    // Shifts bind tighter than the or operator, so the expected token is 0x00F18001.
    EXPECT_EQ(move.GetDestinationRegister(0).m_value, 0x00F00000u | 3u << 15 | 1u);
    // Bit 34 lies beyond 32 bits, hence the 64-bit literals; the whole value is 0x40E410001.
    EXPECT_EQ(move.GetSourceRegister(0).m_value, 0x0E400000ull | 2u << 15 | 1u | 1ull << 34);
    EXPECT_EQ(move.GetSourceVertexAccessOffset(0), 2);
    const CShaderOutputDecl* outputs = gs->GetOutputRegisterDeclarations();
    EXPECT_EQ(uint32_t(outputs->GetUsage(0, SHADER_CHANNEL_X)), kPosition);
    EXPECT_EQ(uint32_t(outputs->GetUsage(1, SHADER_CHANNEL_W)), kColor);
    EXPECT_EQ(uint32_t(gs->GetInputRegisterDeclarations()->GetUsage(1, SHADER_CHANNEL_X)), kColor);
}

// Every clipper topology: the input primitive and vertex count it takes, and on the evaluator
// one strip re-emitting each input vertex with all its outputs; the refused ones answer 2 with
// the created shader kept by the program.
TEST(CGen4GeometryShaderSynthesis, PassThroughFollowsTheClipperTopology)
{
    // Register 2 is left out and register 1 is partial, so each accepted topology also covers a
    // gap and a channel mask.
    SVertexOutputs vs({{0, kPosition}, {1, kColor, SHADER_MASK_XY}, {3, kTexture}});
    for (uint32_t clipper = 0; clipper < 26; ++clipper)
    {
        SCOPED_TRACE(clipper);
        uint32_t primitive = 0;
        // Stays 0 for the topologies that must be refused: 9, 17, 18 and 21 to 25.
        unsigned int vertices = 0;
        if (clipper <= 1)
        {
            primitive = 0, vertices = 1;
        }
        else if (clipper <= 8)
        {
            primitive = 1, vertices = 2;
        }
        else if ((clipper >= 10 && clipper <= 16) || clipper == 19)
        {
            primitive = 2, vertices = 3;
        }
        else if (clipper == 20)
        {
            // Three vertices as in the branch above, but a different input primitive, so the
            // vertex count alone does not determine the primitive.
            primitive = 6, vertices = 3;
        }
        SynthesisFixture f(0, clipper, vs.shader);
        const RETVAL result = f.program->CreatePassThroughGeometryShader();
        // Checked before the result is looked at, because a refused topology must leave a shader
        // behind too.
        ASSERT_NE(f.Shader(), nullptr);
        if (vertices == 0)
        {
            EXPECT_EQ(result, 2u);
            continue;
        }
        ASSERT_EQ(result, 1u);
        EXPECT_EQ(uint32_t(f.Shader()->GetInputPrimitive()), primitive);
        EXPECT_EQ(f.Shader()->GetMaxOutputVertexCount(), vertices);
        EXPECT_EQ(uint32_t(f.Shader()->GetOutputTopology()), clipper);
        // Register 2 gets a value although the vertex shader does not write it; the output count
        // of 3 below shows that it is not moved.
        const gfxtest::SEvalResult run = RunOnVertices(f.Shader(), vertices, {0, 1, 2, 3});
        ASSERT_TRUE(run.ok) << run.error;
        ASSERT_EQ(run.emitted.size(), vertices);
        // The single cut follows the last emit, which is why every vertex is still in strip 0.
        EXPECT_EQ(run.cuts, 1u);
        for (unsigned int v = 0; v < vertices; ++v)
        {
            const auto& emitted = run.emitted[v].outputs;
            EXPECT_EQ(run.emitted[v].strip, 0u);
            ASSERT_EQ(emitted.size(), 3u);
            EXPECT_EQ(emitted.at(0), VertexValue(v, 0));
            // A partial mask moves only its channels.
            gfxtest::SEvalVec4 xy = VertexValue(v, 1);
            // The evaluator reports channels that were not written as zero. Without this the
            // expected value would keep 10 * v + 1 and 1.0 in z and w.
            xy.bits[2] = xy.bits[3] = 0;
            EXPECT_EQ(emitted.at(1), xy);
            EXPECT_EQ(emitted.at(3), VertexValue(v, 3));
        }
    }
}

TEST(CGen4GeometryShaderSynthesis, PassThroughFillsTheGapsOfItsInputsAndMovesDeclaredOutputsOnly)
{
    SVertexOutputs vs({{0, kPosition}, {2, kColor}});
    SynthesisFixture f(0, 0, vs.shader);
    ASSERT_EQ(f.program->CreatePassThroughGeometryShader(), 1u);
    const CShaderInputDecl* inputs = f.Shader()->GetInputRegisterDeclarations();
    EXPECT_TRUE(inputs->IsDeclared(1));
    // The filler declaration of register 1 has usage 0 and a full mask. It exists on the input
    // side only, so no move is written for it.
    EXPECT_EQ(uint32_t(inputs->GetUsage(1, SHADER_CHANNEL_X)), 0u);
    EXPECT_EQ(uint32_t(inputs->GetMask(1)), uint32_t(SHADER_MASK_XYZW));
    EXPECT_FALSE(f.Shader()->GetOutputRegisterDeclarations()->IsDeclared(1));
    EXPECT_EQ(MainListing(f.Shader()),
              (std::vector<std::string>{"mov o0, v[0]0", "mov o2, v[0]2", "emit", "cut", "end"}));
}

TEST(CGen4GeometryShaderSynthesis, ConversionOfQuadsTakesFlatAttributesFromTheProvokingVertex)
{
    SVertexOutputs vs({{0, kPosition}, {1, kColor}});
    // Interpolation mode 2 makes the colour flat by itself, whatever the key's defaults. The
    // position is not a pixel input here and stays per vertex.
    SPixelInputs ps({{1, kColor, SHADER_MASK_XYZW, 2}});
    SynthesisFixture f(17, 12, vs.shader, ps.shader);
    ASSERT_EQ(f.program->CreatePrimitiveConversionGeometryShaderFromVertexShader(), 1u);
    EXPECT_TRUE(f.Shader()->IsPassThrough());
    EXPECT_EQ(uint32_t(f.Shader()->GetInputPrimitive()), 5u);
    EXPECT_EQ(uint32_t(f.Shader()->GetOutputTopology()), 12u);
    // Every vertex reads o1 from vertex 3, while o0 follows the vertex being emitted. Unlike the
    // pass-through, the list ends without a cut.
    EXPECT_EQ(MainListing(f.Shader()),
              (std::vector<std::string>{"mov o0, v[0]0", "mov o1, v[3]1", "emit", "mov o0, v[1]0",
                                        "mov o1, v[3]1", "emit", "mov o0, v[2]0", "mov o1, v[3]1",
                                        "emit", "mov o0, v[3]0", "mov o1, v[3]1", "emit", "end"}));
}

// Each converted topology on the evaluator: N vertices in one strip, no cut, the constant
// attribute of every vertex equal to the provoking vertex's, the others each vertex's own.
// The colour is flat through the key's default colour mode, the texture coordinate never.
TEST(CGen4GeometryShaderSynthesis, ConversionEmitsTheClipperPrimitiveOfEachTopology)
{
    SVertexOutputs vs({{0, kPosition}, {1, kColor}, {2, kTexture}});
    // Mode 1 leaves the choice to the key, so only the default set in the loop below can make the
    // colour flat.
    SPixelInputs ps({{1, kColor, SHADER_MASK_XYZW, 1}, {2, kTexture, SHADER_MASK_XYZW, 1}});
    struct SCase
    {
        uint32_t api;
        unsigned int vertices;
        unsigned int provoking;
    };
    // The provoking vertex is the last one for topologies 9 and 17, but the third of four for 18.
    for (const SCase& c : {SCase{9, 2, 1}, SCase{17, 4, 3}, SCase{18, 4, 2}})
    {
        SCOPED_TRACE(c.api);
        SynthesisFixture f(c.api, 12, vs.shader, ps.shader);
        f.key.NonOrthogonalState.SetDefaultColorInterpolationMode(SHADER_INTERPOLATION_MODE(2));
        ASSERT_EQ(f.program->CreatePrimitiveConversionGeometryShaderFromVertexShader(), 1u);
        EXPECT_EQ(f.Shader()->GetMaxOutputVertexCount(), c.vertices);
        const gfxtest::SEvalResult run = RunOnVertices(f.Shader(), c.vertices, {0, 1, 2});
        ASSERT_TRUE(run.ok) << run.error;
        ASSERT_EQ(run.emitted.size(), c.vertices);
        EXPECT_EQ(run.cuts, 0u);
        for (unsigned int v = 0; v < c.vertices; ++v)
        {
            EXPECT_EQ(run.emitted[v].strip, 0u);
            EXPECT_EQ(run.emitted[v].outputs.at(0), VertexValue(v, 0));
            // For topology 18, vertex 0 carries colour (2, 1, 21, 1) from vertex 2, but its own
            // texture coordinate (0, 2, 2, 1).
            EXPECT_EQ(run.emitted[v].outputs.at(1), VertexValue(c.provoking, 1));
            EXPECT_EQ(run.emitted[v].outputs.at(2), VertexValue(v, 2));
        }
    }
}

TEST(CGen4GeometryShaderSynthesis, ConversionFromVertexElementsMovesWholeRegisters)
{
    SPixelInputs ps({});
    // With no vertex shader, the registers to move come from the bound vertex elements of the key.
    SynthesisFixture f(9, 2, nullptr, ps.shader);
    f.key.VertexElements.Elements[0].SetBound(true);
    f.key.VertexElements.Elements[0].SetUsage(SHADER_CHANNEL_X, SHADER_USAGE(kPosition));
    // The element's index is its register number: element 3 becomes o3, and the unbound elements 1
    // and 2 get no move.
    f.key.VertexElements.Elements[3].SetBound(true);
    f.key.VertexElements.Elements[3].SetUsage(SHADER_CHANNEL_X, SHADER_USAGE(kColor));
    f.key.VertexElements.Elements[5].SetBound(true); // beyond the highest index
    // The highest index is inclusive: element 3 is still moved, while element 5 is ignored
    // although it is bound.
    f.key.VertexElements.SetMaxIndex(3);
    ASSERT_EQ(f.program->CreatePrimitiveConversionGeometryShader(), 1u);
    EXPECT_EQ(MainListing(f.Shader()),
              (std::vector<std::string>{"mov o0, v[0]0", "mov o3, v[0]3", "emit", "mov o0, v[1]0",
                                        "mov o3, v[1]3", "emit", "end"}));
    // Usage was set on channel X alone, yet Z reports it too, since the whole register is declared
    // with the element's usage.
    EXPECT_EQ(uint32_t(f.Shader()->GetOutputRegisterDeclarations()->GetUsage(3, SHADER_CHANNEL_Z)),
              kColor);
    EXPECT_FALSE(f.Shader()->GetInputRegisterDeclarations()->IsDeclared(5));
}

// Topologies without a conversion, and a pass-through request without a vertex shader, are
// refused with 2.
TEST(CGen4GeometryShaderSynthesis, TopologiesWithoutAShaderAreRefused)
{
    SVertexOutputs vs({{0, kPosition}});
    for (uint32_t api : {0u, 4u, 12u, 13u, 19u})
    {
        // Clipper topology 10 is one the pass-through accepts, so the refusal here comes from the
        // API topology.
        SynthesisFixture f(api, 10, vs.shader);
        EXPECT_EQ(f.program->CreatePrimitiveConversionGeometryShaderFromVertexShader(), 2u) << api;
        EXPECT_NE(f.Shader(), nullptr);
        EXPECT_EQ(f.program->CreatePrimitiveConversionGeometryShaderFromVertexElements(), 2u);
    }
    SynthesisFixture none(0, 10, nullptr);
    EXPECT_EQ(none.program->CreatePassThroughGeometryShader(), 2u);
    // Without a vertex shader the request is refused before a shader is created, unlike a refused
    // topology, which leaves one in the program.
    EXPECT_EQ(none.Shader(), nullptr);
}

TEST(CGen4GeometryShaderSynthesis, ConstantInterpolationRules)
{
    // Mode 2 is always constant and mode 3 never is. Mode 1 follows the key: usages 12 and 13 take
    // the colour default, usage 8 the texture default, and the position neither.
    SPixelInputs ps({{0, kColor, SHADER_MASK_XYZW, 2},
                     {1, kColor, SHADER_MASK_XYZW, 1},
                     {2, 13, SHADER_MASK_XYZW, 1},
                     {3, kTexture, SHADER_MASK_XYZW, 1},
                     {4, kPosition, SHADER_MASK_XYZW, 1},
                     {5, kColor, SHADER_MASK_XYZW, 3}});
    struct SCase
    {
        uint32_t colorMode;
        uint32_t textureMode;
        // Indexed by register. Entry 6 has no declaration in the pixel shader and must answer
        // false in every row.
        bool constant[7];
    };
    const SCase cases[] = {
        {0, 0, {true, false, false, false, false, false, false}},
        {2, 0, {true, true, true, false, false, false, false}},
        {0, 2, {true, false, false, true, false, false, false}},
        {2, 2, {true, true, true, true, false, false, false}},
    };
    for (const SCase& c : cases)
    {
        // No Create call is needed: the rule reads just the key and the declarations passed to it.
        SynthesisFixture f(0, 0, nullptr, ps.shader);
        f.key.NonOrthogonalState.SetDefaultColorInterpolationMode(
            SHADER_INTERPOLATION_MODE(c.colorMode));
        f.key.NonOrthogonalState.SetDefaultTextureCoordinateInterpolationMode(
            SHADER_INTERPOLATION_MODE(c.textureMode));
        for (unsigned int r = 0; r < 7; ++r)
        {
            EXPECT_EQ(f.program->IsInterpolationModeConstant(
                          r, ps.shader->GetInputRegisterDeclarations()),
                      c.constant[r])
                << r << " colour " << c.colorMode << " texture " << c.textureMode;
        }
        // Register 0 is constant in every row above, so this false comes from the null
        // declarations alone.
        EXPECT_FALSE(f.program->IsInterpolationModeConstant(0, nullptr));
    }
}
