// Tests of the eight separate-stencil pixel shaders of the family-7 clear processor: the order
// Initialize builds them in and the handles it keeps and gives back, their IR as written
// (listings, tokens, declarations), what they compute on the shader IR evaluator with fake depth
// and stencil textures (the W-tile address of a pixel's stencil byte, the packing of depth and
// stencil, the channels written), on the IR as written and as the compiler left it, and
// refusals.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/clear/CGen5_75ClearProcessor.h"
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
using Shader = CGen5_75ClearProcessor::STENCIL_SHADER;

namespace
{
constexpr Shader kDepth1DPacked = CGen5_75ClearProcessor::STENCIL_SHADER_DEPTH_1D_PACKED;
constexpr Shader kDepth1DUnpacked = CGen5_75ClearProcessor::STENCIL_SHADER_DEPTH_1D_UNPACKED;
constexpr Shader kDepth2DPacked = CGen5_75ClearProcessor::STENCIL_SHADER_DEPTH_2D_PACKED;
constexpr Shader kDepth2DUnpacked = CGen5_75ClearProcessor::STENCIL_SHADER_DEPTH_2D_UNPACKED;
constexpr Shader kStencil1DPacked = CGen5_75ClearProcessor::STENCIL_SHADER_STENCIL_1D_PACKED;
constexpr Shader kStencil1DUnpacked = CGen5_75ClearProcessor::STENCIL_SHADER_STENCIL_1D_UNPACKED;
constexpr Shader kStencil2DPacked = CGen5_75ClearProcessor::STENCIL_SHADER_STENCIL_2D_PACKED;
constexpr Shader kStencil2DUnpacked = CGen5_75ClearProcessor::STENCIL_SHADER_STENCIL_2D_UNPACKED;
const Shader kAll[] = {kDepth1DPacked,   kDepth1DUnpacked,   kDepth2DPacked,   kDepth2DUnpacked,
                       kStencil1DPacked, kStencil1DUnpacked, kStencil2DPacked, kStencil2DUnpacked};

bool IsDepth(Shader s)
{
    return s <= kDepth2DUnpacked;
}
bool IsOneD(Shader s)
{
    return s == kDepth1DPacked || s == kDepth1DUnpacked || s == kStencil1DPacked ||
           s == kStencil1DUnpacked;
}
bool IsPacked(Shader s)
{
    return s == kDepth1DPacked || s == kDepth2DPacked || s == kStencil1DPacked ||
           s == kStencil2DPacked;
}

// The fake textures: the stencil view (resource 1 of the depth-and-stencil shaders, 0 of the
// stencil ones) answers row * 1000 + column + 100000 * level in x, so its texel names its place;
// the depth view answers the depth word the test chose.
struct STextures
{
    bool depthShader;
    uint32_t depthWord = 0;
    // Where the shader read, filled by the loads.
    int32_t depthAt[4] = {-1, -1, -1, -1};
    int32_t stencilAt[3] = {-1, -1, -1};
    // A stencil byte for every texel instead of the address, when set.
    bool byteTexels = false;
    uint32_t stencilByte = 0;

    CShaderEvaluator::FTexelLoad Load()
    {
        return [this](uint32_t resource, int32_t x, int32_t y, int32_t z, int32_t lod)
        {
            const bool stencil = depthShader ? resource == 1 : resource == 0;
            if (!stencil)
            {
                depthAt[0] = x, depthAt[1] = y, depthAt[2] = z, depthAt[3] = lod;
                return SEvalVec4::Words(depthWord, 0xDEAD, 0xBEEF, 0xF00D);
            }
            stencilAt[0] = x, stencilAt[1] = y, stencilAt[2] = lod;
            const uint32_t texel =
                byteTexels ? stencilByte : static_cast<uint32_t>(y * 1000 + x + 100000 * lod);
            return SEvalVec4::Words(texel, 0, 0, 0);
        };
    }
};

// The stencil texel of pixel (x, y) by the W-tile layout, for the sweeps.
std::pair<int32_t, int32_t> WTexel(int32_t x, int32_t y)
{
    const int32_t bx = x >> 3, by = y >> 3, xi = x & 7, yi = y & 7;
    const int32_t column =
        16 * bx + (xi & 1) + 2 * (yi & 1) + 4 * ((xi >> 1) & 1) + 8 * ((yi >> 1) & 1);
    const int32_t row = 4 * by + (xi >> 2) + 2 * (yi >> 2);
    return {column, row};
}

class StencilShadersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_ctx.UseClearProcessor<CGen5_75ClearProcessor>("CGen5_75ClearProcessor");
        ASSERT_EQ(m_ctx.Create(7), RETVAL_SUCCESS);
    }
    CGen5_75ClearProcessor* Clear() const
    {
        return static_cast<CGen5_75ClearProcessor*>(m_ctx.Clear());
    }
    const CapturedShader& Captured(Shader which) const
    {
        const CapturedShader* captured = m_ctx.StateProcessor()->Shader(
            SHADER_TYPE_PIXEL, Clear()->GetStencilShaderHandle(which));
        EXPECT_NE(captured, nullptr);
        return *captured;
    }
    // Runs the shader at the centre of pixel (x, y) (x only for 1D) of the layer and level.
    SEvalResult RunAt(Shader which, STextures& textures, int32_t x, int32_t y, int32_t layer = 0,
                      int32_t level = 0) const
    {
        CShaderEvaluator e;
        const float fx = static_cast<float>(x) + 0.5f;
        const SEvalVec4 coordinate =
            IsOneD(which)
                ? SEvalVec4::Floats(fx, static_cast<float>(layer), 0, static_cast<float>(level))
                : SEvalVec4::Floats(fx, static_cast<float>(y) + 0.5f, static_cast<float>(layer),
                                    static_cast<float>(level));
        e.SetInput(1, coordinate).SetTexelLoad(textures.Load());
        return RunWrittenAndCompiled(Captured(which), e);
    }

    gfxtest::ClearContext m_ctx;
};

// The address computation of the table, shared by every member (steps 4 to 25); the load reads
// resource `stencil`.
Lines AddressSteps(const std::string& stencil)
{
    return {"ushr r2.xy, r12, l(3)",
            "mov r3, l(4, 2, 3, 3)",
            "shl r4, r2.xyxy, r3",
            "iadd r5.xy, r12, -r4.zwzw",
            "ushr r6.xy, r5, l(2)",
            "shl r6.y, r6, l(1)",
            "iadd r6.y, r6.xxxx, r6.yyyy",
            "mov r6.x, l(0)",
            "and r7.xy, r5, l(3)",
            "ushr r8.xy, r7, l(1)",
            "shl r8.xy, r8, l(2, 3, 0, 0)",
            "iadd r8.x, r8.xxxx, r8.yyyy",
            "and r9.xy, r7, l(1)",
            "shl r9.y, r9, l(1)",
            "iadd r9.x, r9.xxxx, r9.yyyy",
            "iadd r8.x, r8.xxxx, r9.xxxx",
            "mov r8.y, l(0)",
            "iadd r10.xy, r4, r6",
            "iadd r10.xy, r10, r8",
            "mov r10.z, l(0)",
            "ftoi r10.w, v1",
            "ld r13.x, r10, " + stencil};
}

// The listing of a member: the full table with the member's differences.
Lines Expected(Shader which)
{
    Lines lines = {"ftoi r12, v1"};
    if (IsDepth(which))
    {
        lines.push_back("ld r0.x, r12, t0");
    }
    if (IsOneD(which))
    {
        lines.push_back("mov r12.y, l(0)");
    }
    if (IsDepth(which) && IsPacked(which))
    {
        lines.push_back("and r0.x, r0, MASK");
    }
    const Lines address = AddressSteps(IsDepth(which) ? "t1" : "t0");
    lines.insert(lines.end(), address.begin(), address.end());
    if (IsDepth(which) && IsPacked(which))
    {
        lines.push_back("shl r13.x, r13.xxxx, l(24)");
        lines.push_back("or o0.x, r0.xxxx, r13.xxxx");
    }
    else if (IsDepth(which))
    {
        lines.push_back("mov o0.x, r0.xxxx");
        lines.push_back("mov o0.y, r13.xxxx");
    }
    else
    {
        lines.push_back(IsPacked(which) ? "mov o0.w, r13.xxxx" : "mov o0.y, r13.xxxx");
    }
    lines.push_back("end");
    return lines;
}
} // namespace

TEST_F(StencilShadersTest, InitializeBuildsTheEightShadersAfterTheGen4OnesAndGivesThemBack)
{
    // Gen4: geometry 1 to 4, pixel 1 to 4; then depth and stencil (1D, 2D) packed, unpacked,
    // then stencil (1D, 2D) packed, unpacked.
    EXPECT_EQ(m_ctx.record.Starting("CreatePixelShader"),
              (Lines{"CreatePixelShader(1)", "CreatePixelShader(2)", "CreatePixelShader(3)",
                     "CreatePixelShader(4)", "CreatePixelShader(5)", "CreatePixelShader(6)",
                     "CreatePixelShader(7)", "CreatePixelShader(8)", "CreatePixelShader(9)",
                     "CreatePixelShader(10)", "CreatePixelShader(11)", "CreatePixelShader(12)"}));
    const unsigned int expected[] = {5, 7, 6, 8, 9, 11, 10, 12};
    for (unsigned int s = 0; s < CGen5_75ClearProcessor::STENCIL_SHADER_COUNT; ++s)
    {
        EXPECT_EQ(Clear()->GetStencilShaderHandle(Shader(s)), expected[s]) << s;
    }
    EXPECT_EQ(Clear()->GetStencilShaderHandle(CGen5_75ClearProcessor::STENCIL_SHADER_COUNT), 0u);
    for (const CapturedShader& captured : m_ctx.StateProcessor()->shaders)
    {
        // Byte-packed fields are copied out before a check: the check takes a reference,
        // which would be misaligned.
        const auto highest = m_ctx.StateProcessor()->GetCaps().highestShaderVersion;
        EXPECT_EQ(captured.shader->GetVersion(), highest);
        EXPECT_EQ(captured.shader->GetRefCount(), 2u) << "the builder's reference is gone";
        EXPECT_TRUE(captured.shader->IsCompiled());
    }

    m_ctx.Events().clear();
    m_ctx.Destroy();
    // The eight in field order, then the Gen4 shaders and the state contexts.
    EXPECT_EQ(
        m_ctx.record.StartingAny(
            {"DeletePixelShader", "DeleteGeometryShader", "DeleteSWStateContext"}),
        (Lines{"DeletePixelShader(5)", "DeletePixelShader(7)", "DeletePixelShader(6)",
               "DeletePixelShader(8)", "DeletePixelShader(9)", "DeletePixelShader(11)",
               "DeletePixelShader(10)", "DeletePixelShader(12)", "DeleteGeometryShader(1)",
               "DeleteGeometryShader(2)", "DeleteGeometryShader(3)", "DeleteGeometryShader(4)",
               "DeletePixelShader(1)", "DeletePixelShader(2)", "DeletePixelShader(3)",
               "DeletePixelShader(4)", "DeleteSWStateContext(2)", "DeleteSWStateContext(3)"}));
}

TEST_F(StencilShadersTest, TheShadersAreWrittenAsTabled)
{
    for (const Shader which : kAll)
    {
        SCOPED_TRACE(which);
        const CapturedShader& shader = Captured(which);
        Lines listing = CapturedListing(shader);
        const Lines expected = Expected(which);
        ASSERT_EQ(listing.size(), expected.size());
        if (IsDepth(which) && IsPacked(which))
        {
            // The mask is a one-value immediate of the 24 low bits (listed as a float).
            const unsigned int maskStep = IsOneD(which) ? 3 : 2;
            const CShaderInstruction& mask = shader.program[maskStep];
            EXPECT_EQ(unsigned(mask.GetHeader().GetOpcode()), 68u);
            EXPECT_EQ(mask.GetSourceRegister(1).GetFile(), SHADER_REGISTER_FILE_IMMEDIATE);
            EXPECT_EQ(mask.GetSourceRegister(1).GetNumber(), 1u);
            EXPECT_EQ(mask.GetSourceImmediateValue(1, SHADER_CHANNEL_X), 0xFFFFFFu);
            listing[maskStep] =
                listing[maskStep].substr(0, listing[maskStep].rfind(", ")) + ", MASK";
        }
        EXPECT_EQ(listing, expected);

        // The declarations: the interpolated texture coordinate, 15 temporaries, the depth view
        // (1D or 2D array) and the 2D stencil view, the colour output.
        Lines declarations = {"input(1, 15, 8, 3)"};
        declarations.push_back(!IsPacked(which) ? "output(0, 3, 12, 0)"
                               : IsDepth(which) ? "output(0, 1, 12, 0)"
                                                : "output(0, 15, 12, 0)");
        declarations.push_back("temporaries(15)");
        if (IsDepth(which))
        {
            declarations.push_back(IsOneD(which) ? "resource(0, 3)" : "resource(0, 5)");
            declarations.push_back("resource(1, 4)");
        }
        else
        {
            declarations.push_back("resource(0, 4)");
        }
        EXPECT_EQ(shader.declarations, declarations);
    }
}

TEST_F(StencilShadersTest, TheCompilerLeavesEveryDeclarationInPlace)
{
    for (Shader which : kAll)
    {
        SCOPED_TRACE(which);
        const CapturedShader& shader = Captured(which);
        EXPECT_TRUE(shader.shader->IsCompiled());
        EXPECT_EQ(gfxtest::DeclarationLines(shader.shader), shader.declarations);
    }
}

TEST_F(StencilShadersTest, TheSubtractionAndTheImmediatesAreTheTabledTokens)
{
    const CapturedShader& shader = Captured(kDepth2DPacked);
    ASSERT_EQ(shader.program.size(), 28u);
    // Step 7: the second source negated (bit 28), swizzle zwzw.
    const CShaderInstruction& subtract = shader.program[6];
    EXPECT_EQ(subtract.GetSourceRegister(1).m_value,
              4u | uint64_t(SHADER_REGISTER_FILE_TEMP) << 15 | 0xEEu << 20 | 1u << 28);
    EXPECT_FALSE(subtract.GetSourceRegister(0).GetNegateEnable());
    // Step 5: a four-value immediate (4, 2, 3, 3).
    const CShaderInstruction& shifts = shader.program[4];
    EXPECT_EQ(shifts.GetSourceRegister(0).GetNumber(), 4u);
    const uint32_t values[4] = {4, 2, 3, 3};
    for (unsigned int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(shifts.GetSourceImmediateValue(0, static_cast<SHADER_CHANNEL>(c)), values[c]);
    }
}

TEST_F(StencilShadersTest, EveryPixelReadsItsStencilByteAtTheWTileTexel)
{
    // The cases worked out by hand: (13, 10) is block (1, 1), in-block (5, 2).
    struct Case
    {
        int32_t x, y, column, row;
    };
    for (const Shader which : {kStencil2DUnpacked, kDepth2DUnpacked})
    {
        SCOPED_TRACE(which);
        for (const Case& c :
             {Case{13, 10, 25, 5}, Case{0, 0, 0, 0}, Case{7, 7, 15, 3}, Case{8, 0, 16, 0},
              Case{1, 0, 1, 0}, Case{0, 1, 2, 0}, Case{2, 0, 4, 0}, Case{0, 2, 8, 0},
              Case{4, 0, 0, 1}, Case{0, 4, 0, 2}, Case{0, 8, 0, 4}})
        {
            SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
            STextures textures{IsDepth(which)};
            const SEvalResult r = RunAt(which, textures, c.x, c.y);
            EXPECT_EQ(textures.stencilAt[0], c.column);
            EXPECT_EQ(textures.stencilAt[1], c.row);
            EXPECT_EQ(r.Output(0).U(1), static_cast<uint32_t>(c.row * 1000 + c.column));
        }
    }

    // Over two blocks in each direction every pixel has a texel of its own, the 64 pixels of a
    // block within that block's 16 by 4 texels.
    std::set<std::pair<int32_t, int32_t>> texels;
    for (int32_t y = 0; y < 16; ++y)
    {
        for (int32_t x = 0; x < 16; ++x)
        {
            STextures textures{false};
            RunAt(kStencil2DUnpacked, textures, x, y);
            const std::pair<int32_t, int32_t> at{textures.stencilAt[0], textures.stencilAt[1]};
            EXPECT_EQ(at, WTexel(x, y)) << x << ", " << y;
            EXPECT_EQ(at.first / 16, x / 8) << x << ", " << y;
            EXPECT_EQ(at.second / 4, y / 8) << x << ", " << y;
            texels.insert(at);
        }
    }
    EXPECT_EQ(texels.size(), 256u);
}

TEST_F(StencilShadersTest, The1DShadersReadTheLayerFromYAndTheStencilOfRowZero)
{
    for (const Shader which : {kDepth1DUnpacked, kDepth1DPacked, kStencil1DUnpacked})
    {
        for (const int32_t x : {0, 1, 2, 3, 5, 6, 7, 13, 22, 100})
        {
            SCOPED_TRACE(testing::Message() << which << ", x " << x);
            STextures textures{IsDepth(which)};
            RunAt(which, textures, x, 0, 3);
            EXPECT_EQ(textures.stencilAt[0], 16 * (x >> 3) + (x & 1) + 4 * ((x >> 1) & 1));
            EXPECT_EQ(textures.stencilAt[1], (x & 7) >> 2);
            if (IsDepth(which))
            {
                const int32_t at[4] = {x, 3, 0, 0};
                EXPECT_EQ(std::vector<int32_t>(textures.depthAt, textures.depthAt + 4),
                          std::vector<int32_t>(at, at + 4))
                    << "the depth texel at (x, layer)";
            }
        }
    }
}

TEST_F(StencilShadersTest, TheDepthIsReadAtThePixelAndLayerAndTheStencilAtTheMipLevel)
{
    STextures textures{true};
    textures.depthWord = 7;
    RunAt(kDepth2DPacked, textures, 13, 10, 5, 2);
    const int32_t depthAt[4] = {13, 10, 5, 2};
    EXPECT_EQ(std::vector<int32_t>(textures.depthAt, textures.depthAt + 4),
              std::vector<int32_t>(depthAt, depthAt + 4));
    EXPECT_EQ(textures.stencilAt[0], 25);
    EXPECT_EQ(textures.stencilAt[1], 5);
    EXPECT_EQ(textures.stencilAt[2], 2) << "the level from w";
}

TEST_F(StencilShadersTest, DepthAndStencilArePackedOrWrittenAsTwoWords)
{
    struct Case
    {
        uint32_t depth;
        uint32_t stencil;
        uint32_t packed;
    };
    // The depth texel's own top byte is dropped: all ones with stencil 0 give 0xFFFFFF.
    const Case cases[] = {
        {0xFFFFFFFFu, 0x00, 0x00FFFFFFu}, {0x00000000u, 0xFF, 0xFF000000u},
        {0x12345678u, 0xAB, 0xAB345678u}, {0x3F800000u, 0x01, 0x01800000u},
        {0x00FFFFFFu, 0x80, 0x80FFFFFFu}, {0xFF000000u, 0x00, 0x00000000u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.depth << ", " << c.stencil);
        for (const Shader which :
             {kDepth2DPacked, kDepth1DPacked, kDepth2DUnpacked, kDepth1DUnpacked})
        {
            SCOPED_TRACE(which);
            STextures textures{true};
            textures.depthWord = c.depth;
            textures.byteTexels = true;
            textures.stencilByte = c.stencil;
            const SEvalResult r = RunAt(which, textures, 9, 3, 1);
            const SEvalResult::SOutput& out = r.outputs.at(0);
            if (IsPacked(which))
            {
                EXPECT_EQ(out.written, 1u) << "channel x only";
                EXPECT_EQ(out.value.U(0), c.packed);
            }
            else
            {
                EXPECT_EQ(out.written, 3u) << "channels x and y";
                EXPECT_EQ(out.value.U(0), c.depth) << "the depth word unchanged";
                EXPECT_EQ(out.value.U(1), c.stencil);
            }
        }
    }
}

TEST_F(StencilShadersTest, TheStencilShadersWriteOnlyTheStencilChannel)
{
    for (const Shader which :
         {kStencil2DPacked, kStencil1DPacked, kStencil2DUnpacked, kStencil1DUnpacked})
    {
        SCOPED_TRACE(which);
        STextures textures{false};
        textures.byteTexels = true;
        textures.stencilByte = 0x5A;
        const SEvalResult r = RunAt(which, textures, 6, 2);
        ASSERT_EQ(r.outputs.size(), 1u);
        const SEvalResult::SOutput& out = r.outputs.at(0);
        // Packed: the stencil byte of four 8-bit channels (w); unpacked: the stencil word (y).
        const unsigned int channel = IsPacked(which) ? 3 : 1;
        EXPECT_EQ(out.written, 1u << channel);
        EXPECT_EQ(out.value.U(channel), 0x5Au);
        EXPECT_EQ(textures.depthAt[0], -1) << "no depth read";
    }
}

TEST(CGen5_75ClearProcessorShaders, ARefusedHandleStopsInitializeAndNothingIsKept)
{
    for (const unsigned int refused : {0u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(refused);
        gfxtest::ClearContext ctx;
        ctx.UseClearProcessor<CGen5_75ClearProcessor>("CGen5_75ClearProcessor");
        // Four geometry shaders and four pixel shaders of the Gen4 base, then the 2D packed
        // depth-and-stencil shader, the tenth.
        ctx.record.refuseShader = 10;
        ctx.record.refusedShaderHandle = refused;
        EXPECT_EQ(ctx.Create(7), RETVAL_OUT_OF_SYSTEM_MEMORY);
        EXPECT_EQ(ctx.Context(), nullptr);
        EXPECT_EQ(ctx.record.Starting("CreatePixelShader"),
                  (Lines{"CreatePixelShader(1)", "CreatePixelShader(2)", "CreatePixelShader(3)",
                         "CreatePixelShader(4)", "CreatePixelShader(5)",
                         "CreatePixelShader(" + std::to_string(refused) + ")"}))
            << "nothing built after the refusal";
        // The refused handle was not kept: the slot still holds 0 when it is given back.
        EXPECT_EQ(ctx.record.Starting("DeletePixelShader"),
                  (Lines{"DeletePixelShader(5)", "DeletePixelShader(0)", "DeletePixelShader(0)",
                         "DeletePixelShader(0)", "DeletePixelShader(0)", "DeletePixelShader(0)",
                         "DeletePixelShader(0)", "DeletePixelShader(0)", "DeletePixelShader(1)",
                         "DeletePixelShader(2)", "DeletePixelShader(3)", "DeletePixelShader(4)"}));
    }
}

TEST(CGen5_75ClearProcessorShaders, InitializeUnderAllocationFailureLeavesNothingBehind)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            gfxtest::ClearContext ctx;
            ctx.UseClearProcessor<gfxtest::ClearOperationsDouble>("ClearOperationsDouble");
            ASSERT_EQ(ctx.Create(7), RETVAL_SUCCESS);
            ctx.UseClearProcessor<CGen5_75ClearProcessor>("CGen5_75ClearProcessor");
            ctx.Events().clear();
            CPrivateClearProcessor* clear = nullptr;
            point.Arm();
            const RETVAL result = CPrivateClearProcessor::Create(ctx.Context(), clear);
            const bool fired = point.Disarm();
            EXPECT_TRUE(result == RETVAL_SUCCESS || (fired && result == 8u)) << result;
            EXPECT_EQ(clear != nullptr, result == RETVAL_SUCCESS);
            CPrivateClearProcessor::Delete(clear);
            // Every shader handed out and every state context went back.
            for (const char* kind : {"PixelShader", "GeometryShader", "SWStateContext"})
            {
                std::multiset<std::string> made;
                std::multiset<std::string> deleted;
                for (const std::string& e : ctx.record.Starting(std::string("Create") + kind))
                {
                    if (e.find("(0)") == std::string::npos)
                    {
                        made.insert(e.substr(e.find('(')));
                    }
                }
                for (const std::string& e : ctx.record.Starting(std::string("Delete") + kind))
                {
                    if (e.find("(0)") == std::string::npos)
                    {
                        deleted.insert(e.substr(e.find('(')));
                    }
                }
                EXPECT_EQ(made, deleted) << kind;
            }
        });
}
