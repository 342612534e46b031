// g575_clearTest.cpp: clears on a family-7 context of the layer's own classes: what a clear
// does and does not do, its state in the clear state context, its rectangle as the GPU receives
// it, the vertex-layout words around it, the pass-through pixel shaders (run on the shader IR
// evaluator for a table of colour-output masks) and their cache, and the clear under
// allocation failure.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_clear.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"
#include "GHAL3D/gen4/state/processor/CGen4PublicStateProcessor.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "support/AllocFailure.h"
#include "support/ClearShaderChecks.h"
#include "support/DrawContextFixture.h"
#include "support/Gen4ContextFields.h"

namespace
{
using Events = std::vector<std::string>;

// The recording state processor that keeps every pixel shader handed to it (the IR as written
// and the shader object) and can refuse them.
struct ShaderProbe : gfxtest::RecordingStateProcessor
{
    using gfxtest::RecordingStateProcessor::RecordingStateProcessor;
    ~ShaderProbe() override
    {
        for (gfxtest::CapturedShader& c : captured)
        {
            GHAL3D::CPixelShader* shader = static_cast<GHAL3D::CPixelShader*>(c.shader);
            GHAL3D::CPixelShader::Delete(shader);
        }
    }
    unsigned int CreatePixelShader(GHAL3D::CPixelShader* shader) override
    {
        shader->Acquire();
        gfxtest::CapturedShader c{GHAL3D::SHADER_TYPE_PIXEL, gfxtest::WrittenInstructions(shader),
                                  gfxtest::DeclarationLines(shader), shader, 0};
        c.handle = refuse ? 0 : gfxtest::RecordingStateProcessor::CreatePixelShader(shader);
        captured.push_back(c);
        return c.handle;
    }
    bool refuse = false;
    std::vector<gfxtest::CapturedShader> captured;
};

class ClearTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        m_probe.reset(new ShaderProbe(m_drawing->hw.ghal->StateProcessor()));
        m_own = m_drawing->stateProcessor;
        m_drawing->stateProcessor = m_probe.get();
        m_drawing->window.width = 40;
        m_drawing->window.height = 20;
        m_drawing->renderTarget.window[0] = 40;
        m_drawing->renderTarget.window[1] = 20;
        m_hostState.drawBuffers[0] = 0x405;
        g575BindLogicalFramebuffer(m_drawing);
        m_drawing->hw.dispatch.colorOutputs = 0x1;
        m_probe->log.events.clear();
    }

    void TearDown() override
    {
        // The shaders go while the probe that made them is in place.
        g575ReleasePassThroughShaders(m_drawing);
        m_drawing->stateProcessor = m_own;
        gfxtest::DrawContextTest::TearDown();
        m_probe.reset();
    }

    uint32_t ClearContext() const { return m_drawing->hw.stateContexts[kG575ClearContext]; }

    std::unique_ptr<ShaderProbe> m_probe;
    GHAL3D::CPublicStateProcessor* m_own = nullptr;
};

GFXTEST_INSTANTIATE_ROADS(ClearTest);

TEST_P(ClearTest, OnlyTheBuffersTheRenderTargetHasAreCleared)
{
    const uint32_t capable = m_drawing->renderTarget.bufferMask;
    m_drawing->renderTarget.bufferMask = 0x4000;
    const size_t vertexOffset = GetVertexLocationOffset(m_drawing->hw.dataBufferManager);
    glrClear(m_drawing, 0x100 | 0x400 | 0x1);
    EXPECT_EQ(m_probe->log.events, Events{}) << "no context switch, no state";
    EXPECT_EQ(GetVertexLocationOffset(m_drawing->hw.dataBufferManager), vertexOffset);
    m_drawing->renderTarget.bufferMask = capable;
}

// The state of a colour clear of outputs 0 and 2, set in the clear context only; the shader of
// mask 0b101 is built once.
TEST_P(ClearTest, AColourClearSetsItsStateInTheClearContext)
{
    GLDHostStateRec& h = m_hostState;
    h.drawBuffers[2] = 0x404;
    g575BindLogicalFramebuffer(m_drawing);
    m_drawing->hw.dispatch.colorOutputs = 0x5;
    h.colorWriteMask[0] = 1;
    h.colorWriteMask[1] = 0;
    h.colorWriteMask[2] = 1;
    h.colorWriteMask[3] = 0;
    h.ditherEnable = 1;
    h.scissorEnable = 0;
    m_probe->log.events.clear();
    glrClear(m_drawing, 0x4000);
    const uint32_t back = m_drawing->hw.surfaceStates[kG575SlotBackLeft];
    const uint32_t front = m_drawing->hw.surfaceStates[kG575SlotFrontLeft];
    const Events state = m_probe->log.WrittenIn(ClearContext(), 1);
    ASSERT_GE(state.size(), 27u);
    const Events expected = {
        "SetRenderTargetComponentWriteEnables(0, 0, 1, 0, 1)",
        "SetColorBufferState(" + std::to_string(back) + ", 0)",
        "SetRenderTargetComponentWriteEnables(1, 0, 0, 0, 0)",
        "SetColorBufferState(0, 1)",
        "SetRenderTargetComponentWriteEnables(2, 0, 1, 0, 1)",
        "SetColorBufferState(" + std::to_string(front) + ", 2)",
    };
    EXPECT_EQ(Events(state.begin(), state.begin() + 6), expected);
    const Events tail = m_probe->log.StartingAny(
        {"SetDepthBufferState(", "SetDrawingRectangle(", "SetColorWriteEnable(",
         "SetDepthWriteEnable(", "SetDepthTestEnable(", "SetStencilWriteEnable(",
         "SetStencilTestEnable(", "SetScissorRectangleEnable(", "SetColorDitherEnable(",
         "SetColorBlendClampRange(", "SetColorBlendPreClampEnable(",
         "SetColorBlendPostClampEnable(", "SetPrimitiveTopology("});
    EXPECT_EQ(tail,
              (Events{"SetDepthBufferState(0)", "SetDrawingRectangle({0 39 0 19})",
                      "SetColorWriteEnable(1)", "SetDepthWriteEnable(0)", "SetDepthTestEnable(0)",
                      "SetStencilWriteEnable(0)", "SetStencilTestEnable(0)",
                      "SetScissorRectangleEnable(0)", "SetColorDitherEnable(1)",
                      "SetColorBlendClampRange(2)", "SetColorBlendPreClampEnable(1)",
                      "SetColorBlendPostClampEnable(0)", "SetPrimitiveTopology(21)"}));
    // Into the clear context and back; nothing set in the main one.
    EXPECT_EQ(m_probe->log.Starting("SetSWStateContext("),
              (Events{"SetSWStateContext(" + std::to_string(ClearContext()) + ")",
                      "SetSWStateContext(1)"}));
    EXPECT_EQ(m_probe->log.WrittenIn(1, 1), Events{});
    ASSERT_EQ(m_probe->captured.size(), 1u);
    const uint32_t shader = m_drawing->hw.pixelShaders[0x5];
    EXPECT_NE(shader, 0u);
    EXPECT_EQ(m_probe->log.Count("SetPixelShader(" + std::to_string(shader) + ")"), 1u);
    glrClear(m_drawing, 0x4000);
    EXPECT_EQ(m_probe->captured.size(), 1u) << "built once";
}

TEST_P(ClearTest, DepthStencilAndScissor)
{
    GLDHostStateRec& h = m_hostState;
    h.stencilWriteMasks[0] = 0x3C;
    h.clearStencil = 7;
    h.scissorEnable = 1;
    const int32_t cache[4] = {2, 30, 3, 15};
    std::memcpy(m_drawing->hw.scissorCache, cache, sizeof(cache));
    glrClear(m_drawing, 0x100 | 0x400);
    const uint32_t depth = m_drawing->hw.surfaceStates[kG575SlotDepth];
    EXPECT_EQ(
        m_probe->log.StartingAny({"SetColorBufferState(0, 0)", "SetDepthBufferState(",
                                  "SetDrawingRectangle(", "SetStencilWriteMask(",
                                  "SetStencilReferenceValue(", "SetScissorRectangle"}),
        (Events{"SetColorBufferState(0, 0)", "SetDepthBufferState(" + std::to_string(depth) + ")",
                "SetDrawingRectangle({0 39 0 19})", "SetStencilWriteMask(60)",
                "SetStencilReferenceValue(7)", "SetScissorRectangleEnable(1)",
                "SetScissorRectangle(0, {2 30 3 15})"}));
    EXPECT_EQ(m_probe->log.Count("SetDepthTestEnable(1)"), 1u);
    EXPECT_EQ(m_probe->log.Count("SetStencilTestEnable(1)"), 1u);
}

// The rectangle reaches the GPU: topology 21, vertices (W, H), (0, H), (0, 0) with the clear
// depth, w = 1 and the clear colour; the vertex-layout words are as before.
TEST_P(ClearTest, TheRectangleAndTheLayoutWords)
{
    GLDHostStateRec& h = m_hostState;
    const float colour[4] = {0.125f, 0.25f, 0.5f, 1.0f};
    std::memcpy(h.clearColor, colour, sizeof(colour));
    h.clearDepth = 0.75;
    GLDContextHardwareState& hw = m_drawing->hw;
    hw.wantedAttributeMask = 0x301;
    hw.appliedAttributeMask = 0x300;
    hw.vertexSize = 48;
    hw.secondaryVertexSize = 16;
    hw.vertexLayoutCurrent = 0;
    hw.dispatch.vertexArrayValid = 1;
    DataBufferManager* m = hw.dataBufferManager;
    glrClear(m_drawing, 0x4000); // the first one takes a vertex buffer
    const uint8_t* before = GetVertexLocationPointer(m);
    // The clear's vertices land where the next vertices go while the buffer has room.
    ASSERT_GE(GetVertexBufferAvailableSpace(m), 3u * 32u);
    glrClear(m_drawing, 0x4000);
    EXPECT_EQ(hw.wantedAttributeMask, 0x301u);
    EXPECT_EQ(hw.appliedAttributeMask, 0x300u);
    EXPECT_EQ(hw.vertexSize, 48u);
    EXPECT_EQ(hw.secondaryVertexSize, 16u);
    EXPECT_EQ(hw.vertexLayoutCurrent, 0u);
    EXPECT_EQ(hw.dispatch.vertexArrayValid, 1u);
    float vertices[3][8];
    std::memcpy(vertices, before, sizeof(vertices));
    const float expected[3][8] = {{40, 20, 0.75f, 1, 0.125f, 0.25f, 0.5f, 1},
                                  {0, 20, 0.75f, 1, 0.125f, 0.25f, 0.5f, 1},
                                  {0, 0, 0.75f, 1, 0.125f, 0.25f, 0.5f, 1}};
    for (int v = 0; v < 3; ++v)
    {
        for (int f = 0; f < 8; ++f)
        {
            EXPECT_EQ(vertices[v][f], expected[v][f]) << v << " " << f;
        }
    }
    hw.vertexSize = 32;
    hw.secondaryVertexSize = 0;
    const gfxtest::KernelPrimitives drawn = ReadPrimitives(*m_probe, 32);
    EXPECT_EQ(drawn.topologies, (std::vector<unsigned int>{21, 21}));
    ASSERT_FALSE(drawn.vertices.empty());
    EXPECT_EQ(drawn.vertices.back(), (std::vector<int>{40, 0, 0}));
}

// What reaches the GPU after the clear's sync: the drawing rectangle as the binding gave it
// ({0, W - 1, 0, H - 1}, its maxima the last column and row), the depth header of the window's
// depth surface (written for a depth resource that carries its patch record), the window
// binding-table header of the back-left slot, and the chain walked without fault. The colour buffer
// is filed for relocation only into the binding table its pixel kernel declares: the clear's
// compiled pixel kernel writes its colour through one, without which no 0x3b header would be
// written.
TEST_P(ClearTest, TheWindowBuffersReachTheGPU)
{
    m_hostState.clearDepth = 1.0;
    glrClear(m_drawing, 0x4000 | 0x100 | 0x400);
    bool rectangle = false;
    bool depth = false;
    std::vector<std::string> window;
    for (const std::vector<std::string>& listing : FlushAndList())
    {
        for (const std::string& line : listing)
        {
            rectangle |=
                line.find("drawing rectangle: 79000002 00000000 00130027") != std::string::npos;
            depth |= line.find("token 0x3c") != std::string::npos;
            if (line.find("token 0x3b") != std::string::npos)
            {
                window.push_back(line);
            }
            EXPECT_EQ(line.find("fault"), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(rectangle);
    EXPECT_TRUE(depth);
    // One colour buffer (count 1, slot mask 1), two words per entry: the slot's first word
    // (back left, 0), then the record's place.
    ASSERT_EQ(window.size(), 1u) << ::testing::PrintToString(window);
    EXPECT_NE(window[0].find(": 00010001 00000002 00000000 "), std::string::npos) << window[0];
}

// The main state context after a clear, compared field by field: the clear's state went to
// the clear context only, and the main context, current again, lost nothing (its dirty flags
// may only gain bits, so that the next draw sends its state in full).
TEST_P(ClearTest, TheMainContextIsAsBeforeFieldByField)
{
    const auto* sp = dynamic_cast<const GHAL3D::CGen4PublicStateProcessor*>(
        m_drawing->hw.ghal->StateProcessor());
    ASSERT_NE(sp, nullptr);
    const GHAL3D::SGen4StateProcessorContext* main = sp->GetSWStateContext(1);
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(sp->CurrentSWStateContext(), main);
    GLDHostStateRec& h = m_hostState;
    h.stencilWriteMasks[0] = 0x3C;
    h.clearStencil = 7;
    h.scissorEnable = 1;
    h.ditherEnable = 1;
    for (const uint32_t mask : {0x4000u, 0x100u, 0x400u, 0x4000u | 0x100u | 0x400u})
    {
        const GHAL3D::SGen4StateProcessorContext before = *main;
        m_probe->log.events.clear();
        glrClear(m_drawing, mask);
        EXPECT_EQ(m_probe->log.Count("SetPrimitiveTopology(21)"), 1u) << "drawn: " << mask;
        EXPECT_EQ(sp->CurrentSWStateContext(), main) << mask;
        EXPECT_EQ(sp->GetSWStateContext(1), main) << mask;
        for (const std::string& field : gfxtest::ChangedFields(before, *main))
        {
            EXPECT_TRUE(gfxtest::DirtyFlagsOnlyGained(field, before, *main))
                << field << " changed in the main context by clear " << mask;
        }
    }
}

// For each colour-output mask the shader moves its input colour to exactly the outputs of the
// mask; with no output it writes 1.0 to r0.x.
TEST_P(ClearTest, ThePassThroughShadersMoveTheColourToTheirOutputs)
{
    const uint32_t masks[] = {0x1, 0x5, 0x80, 0xFF, 0x42, 0x0};
    const gfxtest::SEvalVec4 colour = gfxtest::SEvalVec4::Floats(0.25f, 0.5f, 0.75f, 1.0f);
    for (uint32_t k : masks)
    {
        m_probe->captured.clear();
        const uint32_t handle = g575PassThroughPixelShader(m_drawing, k | 0x100);
        ASSERT_NE(handle, 0u) << k;
        ASSERT_EQ(m_probe->captured.size(), 1u) << k;
        gfxtest::CShaderEvaluator evaluator;
        evaluator.SetInput(2, colour);
        const gfxtest::SEvalResult run =
            gfxtest::RunWrittenAndCompiled(m_probe->captured[0], evaluator);
        std::vector<uint32_t> written;
        for (const auto& output : run.outputs)
        {
            written.push_back(output.first);
            EXPECT_EQ(output.second.written, 0xFu) << k;
            EXPECT_EQ(output.second.value, colour) << k;
        }
        std::vector<uint32_t> wanted;
        for (uint32_t i = 0; i < 8; ++i)
        {
            if ((k & (1u << i)) != 0)
            {
                wanted.push_back(i);
            }
        }
        EXPECT_EQ(written, wanted) << k;
        if (k == 0)
        {
            EXPECT_EQ(run.Temporary(0).F(0), 1.0f);
        }
        EXPECT_EQ(g575PassThroughPixelShader(m_drawing, k), handle) << "cached";
        for (gfxtest::CapturedShader& c : m_probe->captured)
        {
            GHAL3D::CPixelShader* shader = static_cast<GHAL3D::CPixelShader*>(c.shader);
            GHAL3D::CPixelShader::Delete(shader);
        }
        m_probe->captured.clear();
    }
}

// A shader the state processor refuses is not cached: the clear draws with handle 0 and the
// next clear builds it again.
TEST_P(ClearTest, ARefusedShaderIsBuiltAgainNextTime)
{
    m_probe->refuse = true;
    glrClear(m_drawing, 0x4000);
    EXPECT_EQ(m_probe->log.Count("SetPixelShader(0)"), 1u);
    EXPECT_EQ(m_probe->log.Count("SetPrimitiveTopology(21)"), 1u) << "drawn anyway";
    EXPECT_EQ(m_drawing->hw.pixelShaders[1], 0u);
    m_probe->refuse = false;
    glrClear(m_drawing, 0x4000);
    EXPECT_EQ(m_probe->captured.size(), 2u);
    EXPECT_NE(m_drawing->hw.pixelShaders[1], 0u);
}

// The clear with its shader cached (a rebuilt shader leaves the state processor's pipeline
// cache larger, by design), and the shader build on its own, its shader refused and accepted
// (then released with the cache). The window binding has its own walk (g575_framebufferTest).
TEST_P(ClearTest, AllocationFailureLeaksNothing)
{
    // Once first, so that the tables and the vertex buffer have grown to their size.
    glrClear(m_drawing, 0x4000 | 0x100 | 0x400);
    m_gld.gldFinish(m_drawing);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            glrClear(m_drawing, 0x4000 | 0x100 | 0x400);
            p.Disarm();
            // What the GPU was still using goes once it is done.
            m_gld.gldFinish(m_drawing);
        });

    m_probe->refuse = true;
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            EXPECT_EQ(g575PassThroughPixelShader(m_drawing, 0x5), 0u);
            p.Disarm();
            EXPECT_EQ(m_drawing->hw.pixelShaders[0x5], 0u);
            for (gfxtest::CapturedShader& c : m_probe->captured)
            {
                GHAL3D::CPixelShader* shader = static_cast<GHAL3D::CPixelShader*>(c.shader);
                GHAL3D::CPixelShader::Delete(shader);
            }
            m_probe->captured.clear();
        });
    EXPECT_GT(failed, 0u);
    m_probe->refuse = false;

    // The shader accepted: whatever its build made goes with the cache (once first, so that the
    // state processor's shader table has grown to its size).
    const auto dropCaptured = [&]
    {
        for (gfxtest::CapturedShader& c : m_probe->captured)
        {
            GHAL3D::CPixelShader* shader = static_cast<GHAL3D::CPixelShader*>(c.shader);
            GHAL3D::CPixelShader::Delete(shader);
        }
        m_probe->captured.clear();
    };
    g575ReleasePassThroughShaders(m_drawing);
    EXPECT_NE(g575PassThroughPixelShader(m_drawing, 0x5), 0u);
    g575ReleasePassThroughShaders(m_drawing);
    dropCaptured();
    const uint64_t accepted = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            const uint32_t handle = g575PassThroughPixelShader(m_drawing, 0x5);
            // The state processor may recover from a failure itself (its admission frees
            // memory and compiles again), so only a missing shader needs a failure.
            const bool fired = p.Disarm();
            EXPECT_TRUE(handle != 0 || fired) << p.Step();
            EXPECT_EQ(m_drawing->hw.pixelShaders[0x5], handle);
            g575ReleasePassThroughShaders(m_drawing);
            dropCaptured();
        });
    EXPECT_GT(accepted, 0u);
}
} // namespace
