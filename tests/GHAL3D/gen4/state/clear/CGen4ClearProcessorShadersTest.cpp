// Tests of the eight built-in shaders of the Gen4 clear processor: the order Initialize builds
// them in and hands them to the state processor, their IR as written (listings and tokens) and
// their declarations, what each computes on a table of inputs (the shader IR evaluator, on the
// IR as written and as the compiler left it), and a refused handout.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/clear/CGen4ClearProcessor.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "support/AllocFailure.h"
#include "support/ClearProcessorDoubles.h"
#include "support/ClearShaderChecks.h"
#include "support/shader/ShaderEvaluator.h"
#include "support/shader/ShaderListing.h"

using namespace GHAL3D;
using gfxtest::CapturedListing;
using gfxtest::CapturedShader;
using gfxtest::CShaderEvaluator;
using gfxtest::RunWrittenAndCompiled;
using gfxtest::SEvalResult;
using gfxtest::SEvalVec4;
using Lines = std::vector<std::string>;

namespace
{
class ClearShadersTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(m_ctx.Create(), RETVAL_SUCCESS); }

    const CapturedShader& Shader(CGen4ClearProcessor::SHADER which) const
    {
        const bool pixel = which == CGen4ClearProcessor::SHADER_CLEAR_PS ||
                           which >= CGen4ClearProcessor::SHADER_COPY_PS_1D;
        const CapturedShader* captured = m_ctx.StateProcessor()->Shader(
            pixel ? SHADER_TYPE_PIXEL : SHADER_TYPE_GEOMETRY, m_ctx.Gen4()->GetShaderHandle(which));
        EXPECT_NE(captured, nullptr);
        return *captured;
    }

    gfxtest::ClearContext m_ctx;
};

// The events of the processor's own objects: made, and given back.
const std::vector<std::string> kLifeEvents[2] = {
    {"CreateSWStateContext", "CreateGeometryShader", "CreatePixelShader"},
    {"DeleteSWStateContext", "DeleteGeometryShader", "DeletePixelShader"}};

SEvalVec4 F4(float x, float y, float z, float w)
{
    return SEvalVec4::Floats(x, y, z, w);
}

// The inputs of the rectangle the layered geometry shaders read: vertex k's position and second
// attribute.
CShaderEvaluator Rectangle(uint32_t first, uint32_t last)
{
    CShaderEvaluator e;
    for (uint32_t k = 0; k < 3; ++k)
    {
        e.SetVertexInput(k, 0, F4(10.0f + k, 20.0f + k, 0.5f, 1.0f));
        e.SetVertexInput(k, 1, F4(100.0f + k, 200.0f + k, 300.0f + k, 400.0f + k));
    }
    e.SetInput(2, SEvalVec4::Words(first, 0, 0, 0)).SetInput(3, SEvalVec4::Words(last, 0, 0, 0));
    return e;
}

// The layer loop of the clear and the 1D and 2D copy geometry shaders, as tabled.
Lines LayerLoop(const std::string& layerLine, const std::string& attributeMask)
{
    Lines lines = {"mov r0, v2", "loop", "mov o2, r0"};
    for (int k = 0; k < 3; ++k)
    {
        const std::string vertex = "[" + std::to_string(k) + "]";
        lines.push_back("mov o0, v" + vertex + "0");
        if (k == 0 && !layerLine.empty())
        {
            lines.push_back(layerLine);
        }
        lines.push_back("mov o1" + attributeMask + ", v" + vertex + "1");
        lines.push_back("emit");
    }
    const Lines tail = {"cut",
                        "iadd r0, r0, l(1, 0, 0, 0)",
                        "if_ucmp_gt r0.xxxx, v3.xxxx",
                        "break",
                        "endif",
                        "endloop",
                        "end"};
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
}

// The direction of the corner vertex k of cube face F covers, from the face table.
const float kCubeDirections[6][3][3] = {
    {{0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},
    {{-0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}},
    {{0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}},
    {{0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}},
    {{0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}},
    {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}},
};

std::string Half(float v)
{
    return v < 0 ? "-0.5f" : "0.5f";
}

// Checks that the layered shader emitted one rectangle per layer from first to last, the input
// vertices in order, with the array index before every vertex and the layer channel (-1: none)
// of output 1 holding the layer.
void ExpectLayers(const SEvalResult& r, uint32_t first, uint32_t last, int layerChannel)
{
    ASSERT_EQ(r.emitted.size(), 3u * (last - first + 1));
    for (uint32_t layer = first; layer <= last; ++layer)
    {
        for (uint32_t k = 0; k < 3; ++k)
        {
            SCOPED_TRACE(testing::Message() << "layer " << layer << ", vertex " << k);
            const SEvalResult::SVertex& v = r.emitted[3 * (layer - first) + k];
            EXPECT_EQ(v.strip, layer - first);
            EXPECT_EQ(v.outputs.at(2).U(0), layer);
            EXPECT_EQ(v.outputs.at(0), F4(10.0f + k, 20.0f + k, 0.5f, 1.0f));
            SEvalVec4 attribute = F4(100.0f + k, 200.0f + k, 300.0f + k, 400.0f + k);
            if (layerChannel >= 0)
            {
                attribute.bits[layerChannel] = SEvalVec4::Floats(float(layer)).bits[0];
            }
            EXPECT_EQ(v.outputs.at(1), attribute);
        }
    }
}
} // namespace

TEST_F(ClearShadersTest, InitializeBuildsTheEightShadersInOrder)
{
    EXPECT_EQ(m_ctx.record.StartingAny(kLifeEvents[0]),
              (Lines{"CreateSWStateContext(2)", "CreateSWStateContext(3)",
                     "CreateGeometryShader(1)", "CreateGeometryShader(2)",
                     "CreateGeometryShader(3)", "CreateGeometryShader(4)", "CreatePixelShader(1)",
                     "CreatePixelShader(2)", "CreatePixelShader(3)", "CreatePixelShader(4)"}));
    const unsigned int expected[] = {1, 1, 2, 3, 4, 2, 3, 4};
    for (unsigned int s = 0; s < CGen4ClearProcessor::SHADER_COUNT; ++s)
    {
        EXPECT_EQ(m_ctx.Gen4()->GetShaderHandle(CGen4ClearProcessor::SHADER(s)), expected[s]) << s;
    }
    // Every shader is made with the version of the capability record, and the state processor
    // keeps what it needs: the builder's reference is gone (the capture holds one more).
    for (const CapturedShader& captured : m_ctx.StateProcessor()->shaders)
    {
        // Byte-packed fields are copied out before a check: the check takes a reference,
        // which would be misaligned.
        const auto highest = m_ctx.StateProcessor()->GetCaps().highestShaderVersion;
        EXPECT_EQ(captured.shader->GetVersion(), highest);
        EXPECT_EQ(captured.shader->GetRefCount(), 2u);
        EXPECT_TRUE(captured.shader->IsCompiled());
    }

    m_ctx.Destroy();
    EXPECT_EQ(m_ctx.record.StartingAny(kLifeEvents[1]),
              (Lines{"DeleteGeometryShader(1)", "DeleteGeometryShader(2)",
                     "DeleteGeometryShader(3)", "DeleteGeometryShader(4)", "DeletePixelShader(1)",
                     "DeletePixelShader(2)", "DeletePixelShader(3)", "DeletePixelShader(4)",
                     "DeleteSWStateContext(2)", "DeleteSWStateContext(3)"}));
}

TEST_F(ClearShadersTest, TheClearShadersAreWrittenAsTabled)
{
    const CapturedShader& gs = Shader(CGen4ClearProcessor::SHADER_CLEAR_GS);
    EXPECT_EQ(CapturedListing(gs), LayerLoop("", ""));
    EXPECT_EQ(gs.declarations,
              (Lines{"input(0, 15, 1, 0)", "input(1, 15, 12, 0)", "input(2, 1, 0, 0)",
                     "input(3, 1, 0, 0)", "output(0, 15, 1, 0)", "output(1, 15, 12, 0)",
                     "output(2, 1, 22, 0)", "temporaries(1)"}));
    const CGeometryShader* geometry = static_cast<const CGeometryShader*>(gs.shader);
    EXPECT_EQ(unsigned(geometry->GetInputPrimitive()), 6u);
    EXPECT_EQ(unsigned(geometry->GetOutputTopology()), 20u);
    EXPECT_EQ(geometry->GetMaxOutputVertexCount(), 2048u);
    EXPECT_TRUE(geometry->DeclaresRTAIndex()) << "output 2 is the render-target array index";

    // Tokens: in[1]1 is input 1 (file 2) with the identity swizzle and the vertex-access enable,
    // every other bit clear; o1 the full mask; the layer test compares unsigned, greater than.
    ASSERT_EQ(gs.program.size(), 19u);
    EXPECT_EQ(gs.program[7].GetSourceRegister(0).m_value,
              1u | 2u << 15 | 0xE4u << 20 | uint64_t(1) << 34);
    EXPECT_EQ(gs.program[7].GetSourceVertexAccessOffset(0), 1);
    EXPECT_EQ(gs.program[7].GetDestinationRegister(0).m_value, 1u | 3u << 15 | 0xFu << 20);
    EXPECT_EQ(gs.program[14].GetHeader().m_value, 80u | 1u << 8);
    EXPECT_EQ(gs.program[13].GetSourceRegister(1).m_value, 4u | 9u << 15 | 0xE4u << 20)
        << "a four-value immediate";

    const CapturedShader& ps = Shader(CGen4ClearProcessor::SHADER_CLEAR_PS);
    EXPECT_EQ(CapturedListing(ps), (Lines{"mov o0, v1", "end"}));
    EXPECT_EQ(ps.declarations, (Lines{"input(1, 15, 12, 2)", "output(0, 15, 12, 0)"}))
        << "the colour is constant over the rectangle";
}

TEST_F(ClearShadersTest, TheCopyShadersAreWrittenAsTabled)
{
    EXPECT_EQ(CapturedListing(Shader(CGen4ClearProcessor::SHADER_COPY_GS_2D)),
              LayerLoop("itof o1.z, r0.xxxx", ".xyw"));
    EXPECT_EQ(CapturedListing(Shader(CGen4ClearProcessor::SHADER_COPY_GS_1D)),
              LayerLoop("itof o1.y, r0.xxxx", ".xzw"));

    Lines cube;
    for (int face = 0; face < 6; ++face)
    {
        cube.push_back("mov o2, l(" + std::to_string(face) + ")");
        for (int k = 0; k < 3; ++k)
        {
            const float* d = kCubeDirections[face][k];
            const std::string vertex = "[" + std::to_string(k) + "]";
            cube.push_back("mov o0, v" + vertex + "0");
            cube.push_back("mov o1.xyz, l(" + Half(d[0]) + ", " + Half(d[1]) + ", " + Half(d[2]) +
                           ", 1f)");
            cube.push_back("mov o1.w, v" + vertex + "1");
            cube.push_back("emit");
        }
        cube.push_back("cut");
    }
    cube.push_back("end");
    const CapturedShader& cubeShader = Shader(CGen4ClearProcessor::SHADER_COPY_GS_CUBE);
    EXPECT_EQ(cubeShader.program.size(), 85u);
    EXPECT_EQ(CapturedListing(cubeShader), cube);
    EXPECT_EQ(static_cast<const CGeometryShader*>(cubeShader.shader)->GetMaxOutputVertexCount(),
              18u);

    EXPECT_EQ(CapturedListing(Shader(CGen4ClearProcessor::SHADER_COPY_PS_1D)),
              (Lines{"ftoi r0, v1", "ld o0, r0, t0", "end"}));
    EXPECT_EQ(CapturedListing(Shader(CGen4ClearProcessor::SHADER_COPY_PS_2D)),
              (Lines{"ftoi r0, v1", "ld o0, r0, t0", "end"}));
    EXPECT_EQ(CapturedListing(Shader(CGen4ClearProcessor::SHADER_COPY_PS_CUBE)),
              (Lines{"sample o0, v1, t0, s0", "end"}));
    // Interpolated coordinates; the source views are a 1D array, a 2D array and a cube read
    // with the copy sampler.
    const Lines common = {"input(1, 15, 8, 3)", "output(0, 15, 12, 0)", "temporaries(15)"};
    const auto with = [&common](std::initializer_list<std::string> more)
    {
        Lines lines = common;
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    EXPECT_EQ(Shader(CGen4ClearProcessor::SHADER_COPY_PS_1D).declarations,
              with({"resource(0, 3)"}));
    EXPECT_EQ(Shader(CGen4ClearProcessor::SHADER_COPY_PS_2D).declarations,
              with({"resource(0, 5)"}));
    EXPECT_EQ(Shader(CGen4ClearProcessor::SHADER_COPY_PS_CUBE).declarations,
              with({"resource(0, 7)", "sampler(0)"}));
    const Lines layered = {"input(0, 15, 1, 0)",  "input(1, 15, 8, 0)",  "input(2, 1, 0, 0)",
                           "input(3, 1, 0, 0)",   "output(0, 15, 1, 0)", "output(1, 15, 8, 0)",
                           "output(2, 1, 22, 0)", "temporaries(1)"};
    EXPECT_EQ(Shader(CGen4ClearProcessor::SHADER_COPY_GS_1D).declarations, layered);
    EXPECT_EQ(Shader(CGen4ClearProcessor::SHADER_COPY_GS_2D).declarations, layered);
    EXPECT_EQ(cubeShader.declarations,
              (Lines{"input(0, 15, 1, 0)", "input(1, 15, 12, 0)", "output(0, 15, 1, 0)",
                     "output(1, 15, 8, 0)", "output(2, 1, 22, 0)"}));
}

TEST_F(ClearShadersTest, TheCompilerLeavesEveryDeclarationInPlace)
{
    // Every shader the state processor compiled holds the declarations it was written with.
    ASSERT_EQ(m_ctx.StateProcessor()->shaders.size(), 8u);
    for (const CapturedShader& captured : m_ctx.StateProcessor()->shaders)
    {
        SCOPED_TRACE(testing::Message()
                     << "shader " << captured.handle << " of kind " << captured.kind);
        EXPECT_TRUE(captured.shader->IsCompiled());
        EXPECT_EQ(gfxtest::DeclarationLines(captured.shader), captured.declarations);
    }
    // The copy shaders' sources: a 1D array, a 2D array and a cube, the cube read with sampler
    // 0, which the analysis marks as a cube sampler.
    const struct
    {
        CGen4ClearProcessor::SHADER shader;
        SHADER_RESOURCE_TYPE type;
        bool sampler;
    } copies[] = {
        {CGen4ClearProcessor::SHADER_COPY_PS_1D, SHADER_RESOURCE_TYPE_TEXTURE_1D_ARRAY, false},
        {CGen4ClearProcessor::SHADER_COPY_PS_2D, SHADER_RESOURCE_TYPE_TEXTURE_2D_ARRAY, false},
        {CGen4ClearProcessor::SHADER_COPY_PS_CUBE, SHADER_RESOURCE_TYPE_TEXTURE_CUBE, true}};
    for (const auto& copy : copies)
    {
        SCOPED_TRACE(copy.type);
        const CShader* compiled = Shader(copy.shader).shader;
        EXPECT_EQ(compiled->GetResourceDeclarations()->GetResourceType(0), copy.type);
        EXPECT_EQ(compiled->GetResourceDeclarations()->GetCount(), 1u);
        EXPECT_EQ(compiled->GetSamplerDeclarations()->IsDeclared(0), copy.sampler);
        EXPECT_EQ(compiled->GetSamplerSamplesCubeTexture(0), copy.sampler);
    }
}

TEST_F(ClearShadersTest, TheClearGeometryShaderEmitsTheRectangleOncePerLayer)
{
    struct Case
    {
        uint32_t first;
        uint32_t last;
    };
    for (const Case& c : {Case{0, 3}, Case{5, 5}, Case{2, 2}, Case{0, 0}, Case{7, 9}})
    {
        SCOPED_TRACE(testing::Message() << c.first << " to " << c.last);
        const SEvalResult r = RunWrittenAndCompiled(Shader(CGen4ClearProcessor::SHADER_CLEAR_GS),
                                                    Rectangle(c.first, c.last));
        ExpectLayers(r, c.first, c.last, -1);
    }
}

TEST_F(ClearShadersTest, TheCopyGeometryShadersPutTheLayerIntoTheTextureCoordinate)
{
    for (uint32_t last : {0u, 3u})
    {
        SCOPED_TRACE(last);
        ExpectLayers(RunWrittenAndCompiled(Shader(CGen4ClearProcessor::SHADER_COPY_GS_2D),
                                           Rectangle(0, last)),
                     0, last, 2);
        ExpectLayers(RunWrittenAndCompiled(Shader(CGen4ClearProcessor::SHADER_COPY_GS_1D),
                                           Rectangle(1, last + 1)),
                     1, last + 1, 1);
    }
}

TEST_F(ClearShadersTest, TheCubeCopyGeometryShaderEmitsEveryFaceWithItsCornerDirections)
{
    const SEvalResult r =
        RunWrittenAndCompiled(Shader(CGen4ClearProcessor::SHADER_COPY_GS_CUBE), Rectangle(0, 0));
    ASSERT_EQ(r.emitted.size(), 18u);
    for (uint32_t face = 0; face < 6; ++face)
    {
        for (uint32_t k = 0; k < 3; ++k)
        {
            SCOPED_TRACE(testing::Message() << "face " << face << ", vertex " << k);
            const SEvalResult::SVertex& v = r.emitted[3 * face + k];
            EXPECT_EQ(v.strip, face);
            EXPECT_EQ(v.outputs.at(2).U(0), face);
            EXPECT_EQ(v.outputs.at(0), F4(10.0f + k, 20.0f + k, 0.5f, 1.0f));
            const float* d = kCubeDirections[face][k];
            EXPECT_EQ(v.outputs.at(1), F4(d[0], d[1], d[2], 400.0f + k));
        }
    }
}

TEST_F(ClearShadersTest, TheClearPixelShaderWritesTheColourBitsUnchanged)
{
    for (const SEvalVec4& colour :
         {F4(0.25f, 0.5f, 0.75f, 1.0f), SEvalVec4::Words(0xFFFFFFFFu, 0x80000000u, 3, 0x7FC00001u)})
    {
        CShaderEvaluator e;
        e.SetInput(1, colour);
        const SEvalResult r =
            RunWrittenAndCompiled(Shader(CGen4ClearProcessor::SHADER_CLEAR_PS), e);
        EXPECT_EQ(r.Output(0), colour);
    }
}

TEST_F(ClearShadersTest, TheCopyPixelShadersFetchTheSourceTexel)
{
    // A fake texture whose texel names its coordinates.
    const auto texel = [](uint32_t resource, int32_t x, int32_t y, int32_t z, int32_t lod)
    { return SEvalVec4::Ints(x * 1000 + y, z, lod, int32_t(resource)); };
    struct Case
    {
        CGen4ClearProcessor::SHADER shader;
        SEvalVec4 coordinate;
        SEvalVec4 expected;
    };
    // The pixel centre truncates to the pixel; the layer is in y (1D) or z (2D).
    for (const Case& c : {Case{CGen4ClearProcessor::SHADER_COPY_PS_2D, F4(12.5f, 7.5f, 3, 0),
                               SEvalVec4::Ints(12007, 3, 0, 0)},
                          Case{CGen4ClearProcessor::SHADER_COPY_PS_1D, F4(40.5f, 2, 0, 0),
                               SEvalVec4::Ints(40002, 0, 0, 0)}})
    {
        CShaderEvaluator e;
        e.SetTexelLoad(texel).SetInput(1, c.coordinate);
        EXPECT_EQ(RunWrittenAndCompiled(Shader(c.shader), e).Output(0), c.expected);
    }

    CShaderEvaluator e;
    e.SetSample(
        [](const gfxtest::SEvalSample& s)
        {
            return F4(s.coordinates.F(0), s.coordinates.F(1), s.coordinates.F(2),
                      float(s.resource * 10 + s.sampler));
        });
    e.SetInput(1, F4(0.5f, -0.25f, 0.125f, 0));
    EXPECT_EQ(RunWrittenAndCompiled(Shader(CGen4ClearProcessor::SHADER_COPY_PS_CUBE), e).Output(0),
              F4(0.5f, -0.25f, 0.125f, 0))
        << "the direction, with resource 0 and sampler 0";
}

TEST(CGen4ClearProcessorShaders, ARefusedHandleStopsInitializeAndEveryHandleGoesBack)
{
    for (const unsigned int refused : {0u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(refused);
        const std::string handle = std::to_string(refused);
        gfxtest::ClearContext ctx;
        ctx.record.refuseShader = 3; // the 2D copy geometry shader
        ctx.record.refusedShaderHandle = refused;
        EXPECT_EQ(ctx.Create(), RETVAL_OUT_OF_SYSTEM_MEMORY);
        EXPECT_EQ(ctx.Context(), nullptr);
        EXPECT_EQ(
            ctx.record.StartingAny(kLifeEvents[0]),
            (Lines{"CreateSWStateContext(2)", "CreateSWStateContext(3)", "CreateGeometryShader(1)",
                   "CreateGeometryShader(2)", "CreateGeometryShader(" + handle + ")"}))
            << "nothing built after the refusal";
        // The destructor hands back every stored handle, the refused one and the zeros of those
        // never made included.
        EXPECT_EQ(
            ctx.record.StartingAny(kLifeEvents[1]),
            (Lines{"DeleteGeometryShader(1)", "DeleteGeometryShader(2)",
                   "DeleteGeometryShader(" + handle + ")", "DeleteGeometryShader(0)",
                   "DeletePixelShader(0)", "DeletePixelShader(0)", "DeletePixelShader(0)",
                   "DeletePixelShader(0)", "DeleteSWStateContext(2)", "DeleteSWStateContext(3)"}));
    }
}

TEST(CGen4ClearProcessorShaders, InitializeUnderAllocationFailureLeavesNothingBehind)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            // A context whose own clear processor draws nothing; a Gen4 one made beside it.
            gfxtest::ClearContext ctx;
            ctx.UseClearProcessor<gfxtest::ClearOperationsDouble>("ClearOperationsDouble");
            ASSERT_EQ(ctx.Create(), RETVAL_SUCCESS);
            ctx.UseClearProcessor<CGen4ClearProcessor>("CGen4ClearProcessor");
            ctx.Events().clear();
            CPrivateClearProcessor* clear = nullptr;
            point.Arm();
            const RETVAL result = CPrivateClearProcessor::Create(ctx.Context(), clear);
            const bool fired = point.Disarm();
            // The embedded command stream makes up for a failure while it is constructed.
            EXPECT_TRUE(result == RETVAL_SUCCESS || (fired && result == 8u)) << result;
            EXPECT_EQ(clear != nullptr, result == RETVAL_SUCCESS);
            CPrivateClearProcessor::Delete(clear);
            EXPECT_EQ(ctx.record.Count("CreateSWStateContext"),
                      ctx.record.Count("DeleteSWStateContext"))
                << "the state contexts go back with the processor";
        });
}
