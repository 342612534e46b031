// g575_bitmapTest.cpp: bitmaps on a family-7 context of the layer's own classes: which bits
// become points where (read back from the kernel's vertex buffers), one primitive per byte,
// the unpack settings, the origin and the y-inversion flag, the state in the bitmap context,
// and allocation failure.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_bitmap.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "support/AllocFailure.h"
#include "support/DrawContextFixture.h"

namespace
{
using Events = std::vector<std::string>;
using XY = std::pair<float, float>;

class BitmapTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        m_hostState.unpack = GLDHostPixelStoreRec();
        m_hostState.unpack.alignment = 1;
        m_drawing->hw.dispatch.windowYFlip = 0;
        m_fragment.vertexOutputMask = 0x100;
        m_drawing->boundFragmentVariant = &m_fragment;
        m_raster = PlatformHost::VertexBuilder()
                       .Position(10.0f, 20.0f, 0.5f, 1.0f)
                       .Color(0.25f, 0.5f, 0.75f, 1.0f)
                       .Build();
        Record();
    }
    void TearDown() override
    {
        m_drawing->boundFragmentVariant = nullptr;
        gfxtest::DrawContextTest::TearDown();
    }

    // The points drawn since the last look, and the number of point-list primitives sent (the
    // empty ones too).
    std::vector<XY> Points(size_t* primitives = nullptr)
    {
        if (primitives != nullptr)
        {
            *primitives = m_recorder->log.Count("SetPrimitiveTopology(0)");
        }
        const gfxtest::KernelPrimitives read = ReadPrimitives(*m_recorder, 32);
        std::vector<XY> points;
        for (size_t k = 0; k < read.starts.size(); ++k)
        {
            for (size_t v = 0; v < read.vertices[k].size(); ++v)
            {
                float p[8];
                std::memcpy(p, read.starts[k] + v * 32, sizeof(p));
                EXPECT_EQ(p[2], 0.5f) << "the raster vertex's z";
                EXPECT_EQ(p[4], 0.25f) << "and its colour";
                points.emplace_back(p[0], p[1]);
            }
        }
        return points;
    }

    void Draw(int32_t width, int32_t height, const uint8_t* bitmap, uint32_t packed,
              float xorig = 0.0f, float yorig = 0.0f)
    {
        glrRenderBitmap(m_drawing, &m_raster, width, height, xorig, yorig, bitmap, packed);
    }

    ShaderInfoRec m_fragment = {};
    GLDVertex m_raster;
};

GFXTEST_INSTANTIATE_ROADS(BitmapTest);

// Packed rows, most significant bit first, at the centres of the pixels at whole steps from
// the raster position less the origin; one primitive per byte, an empty byte too; the row
// stops at the width.
TEST_P(BitmapTest, SetBitsBecomePointsOnePrimitivePerByte)
{
    const uint8_t bits[2][2] = {{0x81, 0x00}, {0x00, 0xC0}}; // width 10: 2 bytes per row
    Draw(10, 2, &bits[0][0], 1, 2.0f, 1.0f);
    size_t primitives = 0;
    const std::vector<XY> points = Points(&primitives);
    EXPECT_EQ(primitives, 4u) << "two bytes per row, the empty ones too";
    EXPECT_EQ(points,
              (std::vector<XY>{{8.5f, 19.5f}, {15.5f, 19.5f}, {16.5f, 20.5f}, {17.5f, 20.5f}}));

    // Width 3 of a full byte: three points; the byte's other bits are not drawn.
    const uint8_t full[1] = {0xFF};
    Draw(3, 1, full, 1);
    EXPECT_EQ(Points(), (std::vector<XY>{{10.5f, 20.5f}, {11.5f, 20.5f}, {12.5f, 20.5f}}));
    // Nothing at all for an empty size.
    Draw(0, 1, full, 1);
    Draw(1, -1, full, 1);
    EXPECT_TRUE(m_recorder->log.events.empty());
}

// The unpack settings: LSB-first takes bit 0 first; skip pixels 3 starts at bit 3 of the first
// byte and scans (3 + 7 + width) >> 3 bytes; the alignment and skip rows place the rows; the
// y-inversion flag turns the rows top-down: they go up in memory from the drawable height less
// the raster row.
TEST_P(BitmapTest, UnpackSettingsAndTheYInversion)
{
    GLDHostPixelStoreRec& unpack = m_hostState.unpack;
    const uint8_t one[1] = {0x01};
    const uint8_t high[1] = {0x80};
    unpack.lsbFirst = 1;
    Draw(8, 1, one, 0);
    EXPECT_EQ(Points(), (std::vector<XY>{{10.5f, 20.5f}}));
    Draw(8, 1, high, 0);
    EXPECT_EQ(Points(), (std::vector<XY>{{17.5f, 20.5f}}));
    Draw(8, 1, one, 1);
    EXPECT_EQ(Points(), (std::vector<XY>{{17.5f, 20.5f}})) << "packed rows ignore the unpack flag";
    unpack.lsbFirst = 0;

    unpack.skipPixels = 3;
    unpack.skipRows = 1;
    unpack.alignment = 4;
    // Row bytes 4 (one byte aligned to 4); row 1 is the first drawn; its bit 3 is the first
    // pixel and bit 0 of the next byte the fifth.
    const uint8_t rows[3][4] = {{0xFF, 0xFF, 0, 0}, {0x10, 0x80, 0, 0}, {0x01, 0x00, 0, 0}};
    size_t primitives = 0;
    Draw(6, 2, &rows[0][0], 0);
    EXPECT_EQ(Points(&primitives),
              (std::vector<XY>{{10.5f, 20.5f}, {15.5f, 20.5f}, {14.5f, 21.5f}}));
    EXPECT_EQ(primitives, 4u) << "(3 + 7 + 6) >> 3 = 2 bytes per row";
    unpack = GLDHostPixelStoreRec();
    unpack.alignment = 1;

    m_drawing->hw.dispatch.windowYFlip = 1;
    const uint8_t column[2] = {0x80, 0x80};
    Draw(1, 2, column, 1, 0.0f, 3.0f);
    // Raster row 20 less the origin's 3 is row 17 from the bottom: turned top-down, the centre
    // of row height - 18 from the top, the next row above it.
    const float h = static_cast<float>(m_drawing->window.height);
    EXPECT_EQ(Points(), (std::vector<XY>{{10.5f, h - 17.5f}, {10.5f, h - 18.5f}}));
}

// Only what point drawing needs is set, in the bitmap context, a copy of the main one.
TEST_P(BitmapTest, StateGoesIntoTheBitmapContext)
{
    const uint8_t bits[1] = {0x80};
    Draw(1, 1, bits, 1);
    const uint32_t context = m_drawing->hw.stateContexts[kG575BitmapContext];
    EXPECT_EQ(
        m_recorder->log.Starting("SetSWStateContext("),
        (Events{"SetSWStateContext(" + std::to_string(context) + ")", "SetSWStateContext(1)"}));
    EXPECT_EQ(m_recorder->log.Count("CopySWStateContext(1)"), 1u);
    EXPECT_EQ(
        m_recorder->log.StartingAny({"SetVertexPositionSpace(", "SetClipGuardBandTestEnable(",
                                     "SetClipViewportXYTestEnable(", "SetClipViewportZTestEnable(",
                                     "SetDefaultPointWidth(", "SetPointSpriteEnable(",
                                     "SetVertexShader(", "SetDepthTestEnable(",
                                     "SetColorBlendEnable(", "SetPixelShader("}),
        (Events{"SetVertexPositionSpace(1)", "SetClipGuardBandTestEnable(0)",
                "SetClipViewportXYTestEnable(0)", "SetClipViewportZTestEnable(0)",
                "SetDefaultPointWidth(1)", "SetPointSpriteEnable(0, 0)", "SetVertexShader(0)"}));
    EXPECT_EQ(m_recorder->log.WrittenIn(1, 1), Events{});
    Points();
}

TEST_P(BitmapTest, AllocationFailureLeaksNothing)
{
    const uint8_t bits[2][2] = {{0xA5, 0x80}, {0x5A, 0x40}};
    Draw(9, 2, &bits[0][0], 1);
    Draw(9, 2, &bits[0][0], 1);
    m_gld.gldFinish(m_drawing);
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            Draw(9, 2, &bits[0][0], 1);
            p.Disarm();
            m_gld.gldFinish(m_drawing);
        });
}
} // namespace
