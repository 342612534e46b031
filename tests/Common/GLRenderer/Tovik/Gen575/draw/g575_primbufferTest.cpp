// g575_primbufferTest.cpp: the primitive buffers (dispatch slots 23 and 24) on a family-7
// context of the layer's own classes: the room Begin grants, the nesting, what End draws for
// every mode and count (read back from the stand-in kernel), the clip configurations and the
// clamped scissor.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primbuffer.h"
#include "support/DrawContextFixture.h"

namespace
{
// Position and primary colour.
constexpr uint32_t kVertexBytes = 32;

std::vector<int> Range(int first, int count)
{
    std::vector<int> vertices;
    for (int i = 0; i < count; ++i)
    {
        vertices.push_back(first + i);
    }
    return vertices;
}

class PrimitiveBufferTest : public gfxtest::DrawContextTest
{
protected:
    // The clip and scissor calls of the log since it was last cleared.
    static std::vector<std::string> Clipping(const gfxtest::RecordingStateProcessor& rec)
    {
        return rec.log.StartingAny({"SetVertexPositionSpace", "SetClip", "SetScissor"});
    }

    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        UseLayout(0x100);
        m_hostState.polygonModes[0] = 0x1B02;
        m_hostState.polygonModes[1] = 0x1B02;
        m_hostState.drawBuffers[0] = 0x405;
        m_hostState.lineWidth = 1.0f;
        m_hostState.pointSize = 1.0f;
    }
    void TearDown() override
    {
        std::memset(m_hostState.drawBuffers, 0, sizeof(m_hostState.drawBuffers));
        gfxtest::DrawContextTest::TearDown();
    }

    // The vertex buffers of the context's service hold `vertices` vertices from now on.
    void BufferOf(uint32_t vertices)
    {
        ASSERT_TRUE(PlatformKernel::SetVertexBufferConfig(
            kServiceBase, vertices * kVertexBytes + kG575VertexBufferReserve, 0));
        // The current buffer is given up with the next command buffer.
        m_drawing->hw.dataBufferManager->current->vertexSize = 0;
    }

    void* Begin(unsigned int mode, unsigned int& count)
    {
        count = 0xEEEE;
        return glrTovikBeginPrimitiveBuffer(m_drawing, mode, &count);
    }

    // Writes vertices numbered first.. at the address, as the host does.
    static void Write(void* at, int first, uint32_t count)
    {
        uint8_t* p = static_cast<uint8_t*>(at);
        for (uint32_t i = 0; i < count; ++i)
        {
            const float v[8] = {
                static_cast<float>(first + static_cast<int>(i)), 0, 0, 1, 1, 1, 1, 1};
            std::memcpy(p + i * kVertexBytes, v, sizeof(v));
        }
    }
};

GFXTEST_INSTANTIATE_ROADS(PrimitiveBufferTest);

TEST_P(PrimitiveBufferTest, BeginGrantsWholeTwelvesAndNestsOnce)
{
    BufferOf(1008);
    unsigned int count = 0;
    void* points = Begin(kG575ModePoints, count);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(count, 1008u);
    EXPECT_EQ(Begin(kG575ModeTriangles, count), nullptr) << "one open at a time";
    EXPECT_EQ(count, 0u);
    Write(points, 0, 8);
    glrTovikEndPrimitiveBuffer(m_drawing, 0, kG575ModePoints, 8);

    void* triangles = Begin(kG575ModeTriangles, count);
    EXPECT_EQ(count, 996u) << "1000 vertices of room";
    EXPECT_EQ(static_cast<uint8_t*>(triangles), static_cast<uint8_t*>(points) + 8 * kVertexBytes);
    glrTovikEndPrimitiveBuffer(m_drawing, 0, kG575ModeTriangles, 0);
    Begin(kG575ModeLineLoop, count);
    EXPECT_EQ(count, 984u) << "a line loop keeps twelve back";
    glrTovikEndPrimitiveBuffer(m_drawing, 0, kG575ModeLineLoop, 0);
    EXPECT_EQ(m_drawing->hw.dataBufferManager->current->fetchInProgress, 0u);
}

// End trusts no host count: for every mode the count is clamped to what Begin granted, the
// line loop's closing copy lands in the room Begin kept, and nothing is drawn for 0 or without
// an open Begin.
TEST_P(PrimitiveBufferTest, EndClampsTheHostsCountInEveryMode)
{
    BufferOf(48);
    gfxtest::RecordingStateProcessor& rec = Record();
    const uint32_t far = 0x7FFFFFF0;
    struct Mode
    {
        unsigned int mode;
        unsigned int topology;
    };
    const Mode modes[] = {{kG575ModePoints, 0},       {kG575ModeLines, 2},
                          {kG575ModeLineLoop, 4},     {kG575ModeLineStrip, 4},
                          {kG575ModeTriangles, 10},   {kG575ModeTriangleStrip, 12},
                          {kG575ModeTriangleFan, 15}, {kG575ModeQuads, 19},
                          {kG575ModeQuadStrip, 12},   {kG575ModePolygon, 19}};
    for (const Mode& m : modes)
    {
        unsigned int granted = 0;
        ASSERT_NE(Begin(m.mode, granted), nullptr) << m.mode;
        glrTovikEndPrimitiveBuffer(m_drawing, 0, m.mode, 0);
        ASSERT_EQ(ReadPrimitives(rec, kVertexBytes).vertices.size(), 0u) << "count 0";
        ASSERT_EQ(granted, m.mode == kG575ModeLineLoop ? 36u : 48u) << m.mode;
        for (uint32_t n : {granted, granted + 1, far})
        {
            void* at = Begin(m.mode, granted);
            ASSERT_NE(at, nullptr);
            Write(at, 0, granted);
            glrTovikEndPrimitiveBuffer(m_drawing, 0, m.mode, n);
            const gfxtest::KernelPrimitives read = ReadPrimitives(rec, kVertexBytes);
            std::vector<std::vector<int>> expected;
            if (m.mode == kG575ModeQuads)
            {
                for (int q = 0; q < 12; ++q)
                {
                    expected.push_back(Range(4 * q, 4));
                }
            }
            else if (m.mode == kG575ModeLineLoop)
            {
                std::vector<int> loop = Range(0, 36);
                loop.push_back(0);
                expected.push_back(loop);
            }
            else
            {
                expected.push_back(Range(0, 48));
            }
            EXPECT_EQ(read.vertices, expected) << m.mode << " with " << n;
            EXPECT_EQ(read.topologies, std::vector<unsigned int>{m.topology}) << m.mode;
        }
    }
    glrTovikEndPrimitiveBuffer(m_drawing, 0, kG575ModeTriangles, 12);
    EXPECT_EQ(ReadPrimitives(rec, kVertexBytes).vertices.size(), 0u) << "no Begin is open";

    // A line loop named at End after a Begin of another mode closes inside the room.
    unsigned int granted = 0;
    void* at = Begin(kG575ModeTriangles, granted);
    Write(at, 0, granted);
    glrTovikEndPrimitiveBuffer(m_drawing, 0, kG575ModeLineLoop, far);
    std::vector<int> loop = Range(0, 47);
    loop.push_back(0);
    EXPECT_EQ(ReadPrimitives(rec, kVertexBytes).vertices, std::vector<std::vector<int>>{loop});
}

// Quads in line mode are one quad list; a quad strip drawn unfilled stays a quad strip.
TEST_P(PrimitiveBufferTest, UnfilledQuadsStayQuads)
{
    gfxtest::RecordingStateProcessor& rec = Record();
    m_hostState.polygonModes[1] = 0x1B01;
    unsigned int granted = 0;
    Write(Begin(kG575ModeQuads, granted), 0, 8);
    glrTovikEndPrimitiveBuffer(m_drawing, 0, kG575ModeQuads, 8);
    Write(Begin(kG575ModeQuadStrip, granted), 100, 6);
    glrTovikEndPrimitiveBuffer(m_drawing, 0, kG575ModeQuadStrip, 6);
    const gfxtest::KernelPrimitives read = ReadPrimitives(rec, kVertexBytes);
    EXPECT_EQ(read.topologies, (std::vector<unsigned int>{17, 18}));
    EXPECT_EQ(read.vertices, (std::vector<std::vector<int>>{Range(0, 8), Range(100, 6)}));
}

// The two clip configurations: wide lines take the viewport clip with the clamped scissor;
// triangles go back to the guard band with the viewport box, intersected with the scissor.
TEST_P(PrimitiveBufferTest, ClipConfigurationsAndTheScissor)
{
    gfxtest::RecordingStateProcessor& rec = Record();
    m_drawing->renderTarget.window[0] = 200;
    m_drawing->renderTarget.window[1] = 100;
    const int32_t viewport[4] = {5, 6, 100, 50};
    std::memcpy(m_hostState.viewport, viewport, sizeof(viewport));
    m_hostState.drawBuffers[3] = 0x406;
    unsigned int granted = 0;

    m_hostState.lineWidth = 2.0f;
    rec.log.events.clear();
    Begin(kG575ModeLines, granted);
    glrTovikEndPrimitiveBuffer(m_drawing, 0, kG575ModeLines, 0);
    EXPECT_EQ(m_drawing->hw.dispatch.clipConfiguration, 0u);
    EXPECT_EQ(Clipping(rec), (std::vector<std::string>{
                                 "SetVertexPositionSpace(0)", "SetClipGuardBandTestEnable(0)",
                                 "SetClipViewportXYTestEnable(1)", "SetClipViewportZTestEnable(1)",
                                 "SetScissorRectangleEnable(0)"}));

    // Triangles: the viewport box as the scissor of both drawn colour outputs.
    rec.log.events.clear();
    Begin(kG575ModeTriangles, granted);
    glrTovikEndPrimitiveBuffer(m_drawing, 0, kG575ModeTriangles, 0);
    EXPECT_EQ(m_drawing->hw.dispatch.clipConfiguration, 1u);
    EXPECT_EQ(Clipping(rec),
              (std::vector<std::string>{
                  "SetVertexPositionSpace(0)", "SetClipGuardBandTestEnable(1)",
                  "SetClipViewportXYTestEnable(0)", "SetClipViewportZTestEnable(1)",
                  "SetScissorRectangleEnable(1)", "SetScissorRectangle(0, {5 104 6 55})",
                  "SetScissorRectangle(3, {5 104 6 55})"}));
    rec.log.events.clear();
    Begin(kG575ModeTriangleStrip, granted);
    glrTovikEndPrimitiveBuffer(m_drawing, 0, kG575ModeTriangleStrip, 0);
    EXPECT_EQ(rec.log.Count("SetClip"), 0u) << "the configuration in force is not set again";

    // Bottom-up render targets, a scissor (10, 20, 30, 40) in a 100-high target: rows 40-79;
    // the viewport clip sets it for colour output 0 only when the target is depth only.
    m_hostState.dispatchRecord.flags = kGLDDispatchYFlip;
    m_hostState.scissorEnable = 1;
    const int32_t scissor[4] = {10, 20, 30, 40};
    std::memcpy(m_hostState.scissorBox, scissor, sizeof(scissor));
    m_drawing->hw.dispatch.depthOnly = 1;
    rec.log.events.clear();
    Begin(kG575ModePoints, granted);
    glrTovikEndPrimitiveBuffer(m_drawing, 0, kG575ModePoints, 0);
    EXPECT_EQ(Clipping(rec), std::vector<std::string>{}) << "small points: the guard band";
    m_hostState.pointSmooth = 1;
    Begin(kG575ModePoints, granted);
    glrTovikEndPrimitiveBuffer(m_drawing, 0, kG575ModePoints, 0);
    EXPECT_EQ(rec.log.Starting("SetScissorRectangle"),
              (std::vector<std::string>{"SetScissorRectangleEnable(1)",
                                        "SetScissorRectangle(0, {10 39 40 79})"}));
    EXPECT_EQ(std::vector<int32_t>(m_drawing->hw.scissorCache, m_drawing->hw.scissorCache + 4),
              (std::vector<int32_t>{10, 39, 40, 79}));

    // Back to the guard band: the intersection with the flipped viewport box (rows 44-93).
    m_drawing->hw.dispatch.depthOnly = 0;
    rec.log.events.clear();
    Begin(kG575ModeTriangles, granted);
    glrTovikEndPrimitiveBuffer(m_drawing, 0, kG575ModeTriangles, 0);
    EXPECT_EQ(rec.log.Starting("SetScissorRectangle("),
              (std::vector<std::string>{"SetScissorRectangle(0, {10 39 44 79})",
                                        "SetScissorRectangle(3, {10 39 44 79})"}));

    // A scissor past the target is clamped into it; with host vertex processing the positions
    // are window coordinates and no clip test runs.
    const int32_t outside[4] = {-5, 90, 400, 50};
    std::memcpy(m_hostState.scissorBox, outside, sizeof(outside));
    m_hostState.dispatchRecord.flags = 0;
    m_drawing->hw.fallback = 0x20;
    rec.log.events.clear();
    Begin(kG575ModePoints, granted);
    glrTovikEndPrimitiveBuffer(m_drawing, 0, kG575ModePoints, 0);
    EXPECT_EQ(Clipping(rec),
              (std::vector<std::string>{
                  "SetVertexPositionSpace(1)", "SetClipGuardBandTestEnable(0)",
                  "SetClipViewportXYTestEnable(0)", "SetClipViewportZTestEnable(0)",
                  "SetScissorRectangleEnable(1)", "SetScissorRectangle(0, {0 199 90 99})",
                  "SetScissorRectangle(3, {0 199 90 99})"}));
    m_drawing->hw.fallback = 0;
}

TEST_P(PrimitiveBufferTest, ThePrefetchHandsOutOneFetchAtATime)
{
    DataBufferManager* m = m_drawing->hw.dataBufferManager;
    unsigned int count = 0;
    unsigned int offset = 77;
    void* at = g575PrefetchPrimitiveBuffer(m, m_drawing, 12, &count, &offset);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(offset, m->current->writeOffset);
    EXPECT_EQ(count, GetVertexBufferAvailableSpace(m) / kVertexBytes);
    unsigned int again = 5;
    EXPECT_EQ(g575PrefetchPrimitiveBuffer(m, m_drawing, 12, &again, &offset), nullptr);
    EXPECT_EQ(again, 5u) << "nothing written";
    g575CompleteFetchPrimitiveBuffer(m, m_drawing, 0);
    EXPECT_EQ(m->current->fetchInProgress, 0u);
}
} // namespace
