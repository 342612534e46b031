// g575_drawpixelsTest.cpp: draw pixels and draw image on a family-7 context of the layer's own
// classes: the points the GPU receives (positions and colours read back from the kernel's
// vertex buffers), placement with the y-flip and the zoom, the image layouts asked of the host
// pixel library, the state set in the draw-pixels context, rows wider than a vertex buffer,
// images that cannot be had, and allocation failure.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_clear.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_databuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_drawpixels.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Platform/Host/PixelLibrary.h"
#include "support/AllocFailure.h"
#include "support/DrawContextFixture.h"
#include "support/PackedValue.h"

namespace
{
using Events = std::vector<std::string>;

constexpr uint32_t kRGBA = 0x1908;
constexpr uint32_t kUnsignedByte = 0x1401;
constexpr uint32_t kFloat = 0x1406;

// One point the GPU received: its position and, with the colour layout, its colour.
struct Point
{
    float x, y, z;
    float rgba[4];
};

class DrawPixelsTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        m_drawing->window.width = 40;
        m_drawing->window.height = 20;
        m_drawing->renderTarget.window[0] = 40;
        m_drawing->renderTarget.window[1] = 20;
        m_hostState.drawBuffers[0] = 0x405;
        m_hostState.scissorEnable = 0;
        m_hostState.pixelTransfer.zoom[0] = 1.0f;
        m_hostState.pixelTransfer.zoom[1] = 1.0f;
        m_hostState.unpack.alignment = 1;
        g575BindLogicalFramebuffer(m_drawing);
        m_drawing->hw.dispatch.colorOutputs = 0x1;
        SetYFlip(false);
        // The bound fragment program reads the primary colour.
        m_fragment.vertexOutputMask = 0x100;
        m_drawing->boundFragmentVariant = &m_fragment;
        m_raster = PlatformHost::VertexBuilder()
                       .Position(3.0f, 4.0f, 0.25f, 1.0f)
                       .Color(0.1f, 0.2f, 0.3f, 0.4f)
                       .Build();
        Record();
        PlatformHost::ResetPixelProcessCalls();
    }

    void TearDown() override
    {
        m_drawing->boundFragmentVariant = nullptr;
        g575ReleasePassThroughShaders(m_drawing);
        gfxtest::DrawContextTest::TearDown();
    }

    void SetYFlip(bool on)
    {
        m_config.bytes[0] = static_cast<uint8_t>(on ? (m_config.bytes[0] | kGLDConfigYFlip)
                                                    : (m_config.bytes[0] & ~kGLDConfigYFlip));
    }

    uint32_t DrawPixelsContext() const
    {
        return m_drawing->hw.stateContexts[kG575DrawPixelsContext];
    }

    // Every point drawn since the last look, with vertices of `bytes` bytes (32: position and
    // colour; 16: position only), and the number of points of each primitive.
    std::vector<Point> Points(uint32_t bytes, std::vector<size_t>* sizes = nullptr)
    {
        const gfxtest::KernelPrimitives read = ReadPrimitives(*m_recorder, bytes);
        std::vector<Point> points;
        for (size_t k = 0; k < read.starts.size(); ++k)
        {
            EXPECT_EQ(read.topologies[k], 0u) << "a point list";
            if (sizes != nullptr)
            {
                sizes->push_back(read.vertices[k].size());
            }
            for (size_t v = 0; v < read.vertices[k].size(); ++v)
            {
                Point p = {};
                std::memcpy(&p.x, read.starts[k] + v * bytes, 3 * sizeof(float));
                if (bytes >= 32)
                {
                    std::memcpy(p.rgba, read.starts[k] + v * bytes + 16, sizeof(p.rgba));
                }
                points.push_back(p);
            }
        }
        return points;
    }

    const Events& Log() const { return m_recorder->log.events; }

    ShaderInfoRec m_fragment = {};
    GLDVertex m_raster;
};

GFXTEST_INSTANTIATE_ROADS(DrawPixelsTest);

// A small RGBA draw reaches the GPU as one point per pixel, row by row, at the pixel centres
// from the raster position, each with the image's R, G, B, A divided by 255.
TEST_P(DrawPixelsTest, EveryPixelIsOnePointWithItsColour)
{
    const uint8_t pixels[2][3][4] = {{{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}},
                                     {{1, 2, 3, 4}, {5, 6, 7, 8}, {255, 0, 128, 255}}};
    EXPECT_EQ(glrDrawPixels(m_drawing, &m_raster, 3, 2, kRGBA, kUnsignedByte, pixels, 0, nullptr),
              1u);
    // The state went into the draw-pixels context only, a copy of the main one.
    EXPECT_EQ(m_recorder->log.Starting("SetSWStateContext("),
              (Events{"SetSWStateContext(" + std::to_string(DrawPixelsContext()) + ")",
                      "SetSWStateContext(1)"}));
    EXPECT_EQ(m_recorder->log.Count("CopySWStateContext(1)"), 1u);
    EXPECT_EQ(m_recorder->log.WrittenIn(1, 1), Events{});
    std::vector<size_t> sizes;
    const std::vector<Point> points = Points(32, &sizes);
    EXPECT_EQ(sizes, (std::vector<size_t>{3, 3})) << "one primitive per row";
    ASSERT_EQ(points.size(), 6u);
    for (uint32_t j = 0; j < 2; ++j)
    {
        for (uint32_t i = 0; i < 3; ++i)
        {
            const Point& p = points[j * 3 + i];
            EXPECT_EQ(p.x, 3.5f + i);
            EXPECT_EQ(p.y, 4.5f + j);
            EXPECT_EQ(p.z, 0.25f) << "the raster vertex's own";
            for (uint32_t c = 0; c < 4; ++c)
            {
                EXPECT_FLOAT_EQ(p.rgba[c], pixels[j][i][c] / 255.0f) << i << "," << j << "," << c;
            }
        }
    }
    // The library's request: the source codes of RGBA bytes, the 8-bit BGRA image.
    const std::vector<PlatformHost::PixelProcessCall> calls = PlatformHost::PixelProcessCalls();
    ASSERT_EQ(calls.size(), 1u);
    const PixelProcessRequest& r = calls[0].request;
    EXPECT_EQ(r.source, reinterpret_cast<uintptr_t>(pixels));
    EXPECT_EQ(r.sourceRowBytes, 12u);
    EXPECT_EQ(r.sourceFormat, kPixelFormatRGBA);
    EXPECT_EQ(r.destinationRowBytes, 12u);
    EXPECT_EQ(r.destinationFormat, kPixelFormatBGRA);
    EXPECT_EQ(r.destinationType, kPixelTypeU8);
    EXPECT_EQ(r.word40, 2u);
    EXPECT_EQ(r.word48, 0x701FFFFFu);
    EXPECT_EQ(r.width, 3u);
    EXPECT_EQ(r.height, 2u);
}

// Placement: the y-flip draws rows upward in memory from (height - y) - 0.5, the raster row
// turned top-down as the viewport's rows are; a zoom of exactly 1 takes the plain
// path at a fractional raster position; zoom -1 mirrors from x - 0.5; zoom 2 doubles the
// count of points (the pixel-centre count) and sets the sub-pixel offsets.
TEST_P(DrawPixelsTest, PlacementFollowsTheFlipAndTheZoom)
{
    const uint8_t pixels[2][2][4] = {};
    struct Case
    {
        const char* name;
        bool flip;
        float zoomX, zoomY, rasterX, rasterY;
        std::vector<float> xs, ys;
    } cases[] = {
        // Flipped, the raster row 4 from the bottom of the 20 rows is row 16 from the top.
        {"flip",
         true,
         1.0f,
         1.0f,
         3.0f,
         4.0f,
         {3.5f, 4.5f, 3.5f, 4.5f},
         {15.5f, 15.5f, 14.5f, 14.5f}},
        {"zoom 1, fraction",
         false,
         1.0f,
         1.0f,
         3.25f,
         4.75f,
         {3.75f, 4.75f, 3.75f, 4.75f},
         {5.25f, 5.25f, 6.25f, 6.25f}},
        {"mirrored",
         false,
         -1.0f,
         1.0f,
         3.0f,
         4.0f,
         {2.5f, 1.5f, 2.5f, 1.5f},
         {4.5f, 4.5f, 5.5f, 5.5f}},
        {"flip, zoom y -1",
         true,
         1.0f,
         -1.0f,
         3.0f,
         4.0f,
         {3.5f, 4.5f, 3.5f, 4.5f},
         {16.5f, 16.5f, 17.5f, 17.5f}},
        {"zoom 2 by 1.5",
         false,
         2.0f,
         1.5f,
         3.0f,
         4.0f,
         {3.5f, 4.5f, 5.5f, 6.5f, 3.5f, 4.5f, 5.5f, 6.5f, 3.5f, 4.5f, 5.5f, 6.5f},
         {4.5f, 4.5f, 4.5f, 4.5f, 5.5f, 5.5f, 5.5f, 5.5f, 6.5f, 6.5f, 6.5f, 6.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetYFlip(c.flip);
        m_hostState.pixelTransfer.zoom[0] = c.zoomX;
        m_hostState.pixelTransfer.zoom[1] = c.zoomY;
        GLDVertex raster = m_raster;
        raster.position[0] = c.rasterX;
        raster.position[1] = c.rasterY;
        glrDrawPixels(m_drawing, &raster, 2, 2, kRGBA, kUnsignedByte, pixels, 1, nullptr);
        const std::vector<Point> points = Points(32);
        std::vector<float> xs, ys;
        for (const Point& p : points)
        {
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
        EXPECT_EQ(xs, c.xs);
        EXPECT_EQ(ys, c.ys);
    }
    const std::vector<PlatformHost::PixelProcessCall> calls = PlatformHost::PixelProcessCalls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(PackedValue(calls[1].request.subPixelX), 0.0f) << "the plain path has no offsets";
    EXPECT_EQ(PackedValue(calls[4].request.destinationRowBytes), 16u)
        << "four zoomed pixels of 4 bytes";
}

// Float colour stays float only for colour codes 12 and 13; other codes and byte data go
// through the 8-bit image.
TEST_P(DrawPixelsTest, FloatColourOnlyForFloatColourBuffers)
{
    const float pixels[4] = {0.25f, 2.0f, -1.0f, 1.0f};
    const uint32_t mode = m_drawing->modeBits;
    struct Case
    {
        uint32_t code, type, destinationType;
    } cases[] = {{13, kFloat, kPixelTypeFloat},
                 {12, 0x140B, kPixelTypeFloat},
                 {4, kFloat, kPixelTypeU8},
                 {13, kUnsignedByte, kPixelTypeU8}};
    for (const Case& c : cases)
    {
        m_drawing->modeBits = (mode & ~0xFu) | c.code;
        PlatformHost::ResetPixelProcessCalls();
        glrDrawPixels(m_drawing, &m_raster, 1, 1, kRGBA, c.type, pixels, 1, nullptr);
        const std::vector<PlatformHost::PixelProcessCall> calls = PlatformHost::PixelProcessCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(PackedValue(calls[0].request.destinationType), c.destinationType) << c.code;
        const std::vector<Point> points = Points(32);
        ASSERT_EQ(points.size(), 1u);
        if (c.code == 13 && c.type == kFloat)
        {
            EXPECT_EQ(points[0].rgba[1], 2.0f) << "unclamped";
            EXPECT_EQ(points[0].rgba[2], -1.0f);
        }
    }
    m_drawing->modeBits = mode;
}

// Depth-stencil word 0xFFFFFF05 draws depth 1.0 with stencil reference 5, one primitive per
// point, depth written as the host's mask says; stencil draws write no depth; depth draws put
// the depth into z. Position-only vertices for the stencil kinds.
TEST_P(DrawPixelsTest, DepthAndStencilGoIntoZAndTheReferenceValue)
{
    m_hostState.depthWriteMask = 1;
    const uint32_t words[2] = {0xFFFFFF05u, 0x80000007u};
    glrDrawPixels(m_drawing, &m_raster, 2, 1, 0x84F9, 0x84FA, words, 1, nullptr);
    EXPECT_EQ(m_recorder->log.Starting("SetStencilReferenceValue("),
              (Events{"SetStencilReferenceValue(5)", "SetStencilReferenceValue(7)"}));
    EXPECT_EQ(m_recorder->log.Count("SetDepthWriteEnable(1)"), 1u);
    EXPECT_EQ(m_recorder->log.Count("SetStencilPassDepthPassOperation(2)"), 1u);
    std::vector<size_t> sizes;
    std::vector<Point> points = Points(16, &sizes);
    EXPECT_EQ(sizes, (std::vector<size_t>{1, 1}));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].z, 1.0f);
    EXPECT_FLOAT_EQ(points[1].z, 0x800000 / 16777215.0f);
    EXPECT_EQ(points[1].x, 4.5f);

    const uint8_t stencil[1] = {9};
    glrDrawPixels(m_drawing, &m_raster, 1, 1, 0x1901, kUnsignedByte, stencil, 1, nullptr);
    EXPECT_EQ(m_recorder->log.Starting("SetDepthWriteEnable("), Events{"SetDepthWriteEnable(0)"});
    EXPECT_EQ(m_recorder->log.Starting("SetStencilReferenceValue("),
              Events{"SetStencilReferenceValue(9)"});
    points = Points(16);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].z, 0.0f);

    m_fragment.vertexOutputMask = 0;
    const float depth[2] = {0.5f, 0.75f};
    glrDrawPixels(m_drawing, &m_raster, 2, 1, 0x1902, kFloat, depth, 1, nullptr);
    points = Points(16);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].z, 0.5f);
    EXPECT_EQ(points[1].z, 0.75f);
}

// The common state: window-space positions, no clip tests, points of size 1, the default depth
// of the raster position, the scissor box as the drawing rectangle (clamped; with the y-flip
// counted from the top) and the full drawable as every drawn output's scissor rectangle. A draw
// image also turns the application's fragment operations off and uses the pass-through shader;
// a draw pixels keeps them.
TEST_P(DrawPixelsTest, StateOfTheDrawAndOfTheImage)
{
    m_hostState.scissorEnable = 1;
    const int32_t box[4] = {5, 2, 100, 6};
    std::memcpy(m_hostState.scissorBox, box, sizeof(box));
    SetYFlip(true);
    const uint8_t pixels[4] = {1, 2, 3, 4};
    glrDrawPixels(m_drawing, &m_raster, 1, 1, kRGBA, kUnsignedByte, pixels, 1, nullptr);
    const Events common = m_recorder->log.StartingAny(
        {"SetVertexPositionSpace(", "SetClipGuardBandTestEnable(", "SetClipViewportXYTestEnable(",
         "SetClipViewportZTestEnable(", "SetDefaultPointWidth(", "SetPointSpriteEnable(",
         "SetDefaultDepth(", "SetDrawingRectangle(", "SetDrawingRectangleOrigin(",
         "SetScissorRectangle"});
    EXPECT_EQ(common, (Events{"SetVertexPositionSpace(1)", "SetClipGuardBandTestEnable(0)",
                              "SetClipViewportXYTestEnable(0)", "SetClipViewportZTestEnable(0)",
                              "SetDefaultPointWidth(1)", "SetPointSpriteEnable(0, 0)",
                              "SetDefaultDepth(0.25)", "SetDrawingRectangle({5 39 12 17})",
                              "SetDrawingRectangleOrigin(0, 0)", "SetScissorRectangleEnable(1)",
                              "SetScissorRectangle(0, {0 39 0 19})"}));
    EXPECT_EQ(m_recorder->log.Count("SetAlphaTestEnable("), 0u) << "the application's state";
    EXPECT_EQ(m_recorder->log.Count("SetPixelShader("), 0u);
    Points(32);

    EXPECT_EQ(glrDrawImage(m_drawing, 2, 3, 1, 1, 0x8367, pixels, 1), 1);
    const uint32_t shader = m_drawing->hw.pixelShaders[0x1];
    EXPECT_NE(shader, 0u);
    const Events image = m_recorder->log.StartingAny(
        {"SetColorBlendEnable(", "SetAlphaTestEnable(", "SetDepthTestEnable(", "SetFogEnable(",
         "SetLogicOpEnable(", "SetDepthWriteEnable(", "SetStencilTestEnable(",
         "SetStencilWriteEnable(", "SetPixelShader("});
    ASSERT_EQ(image.size(), 16u);
    EXPECT_EQ(image[0], "SetColorBlendEnable(0, 0)");
    EXPECT_EQ(image[7], "SetColorBlendEnable(7, 0)");
    EXPECT_EQ(
        Events(image.begin() + 8, image.end()),
        (Events{"SetAlphaTestEnable(0)", "SetDepthTestEnable(0)", "SetFogEnable(0)",
                "SetLogicOpEnable(0)", "SetDepthWriteEnable(0)", "SetStencilTestEnable(0)",
                "SetStencilWriteEnable(0)", "SetPixelShader(" + std::to_string(shader) + ")"}));
    // The image's first row at (x, y + height) with the flip: y + height - 0.5, the colour of
    // its 8-8-8-8-REV BGRA word (bytes B, G, R, A), whatever the host's unpack settings say.
    const std::vector<Point> points = Points(32);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, 2.5f);
    EXPECT_EQ(points[0].y, 3.5f);
    EXPECT_EQ(points[0].z, 0.0f);
    EXPECT_FLOAT_EQ(points[0].rgba[0], 3 / 255.0f);
    EXPECT_FLOAT_EQ(points[0].rgba[2], 1 / 255.0f);
}

// Formats outside the table, empty rectangles and images whose size overflows draw nothing
// and change no state.
TEST_P(DrawPixelsTest, NothingIsDrawnForWhatCannotBeDrawn)
{
    const uint8_t pixels[64] = {};
    EXPECT_EQ(glrDrawPixels(m_drawing, &m_raster, 2, 2, 0x1234, kUnsignedByte, pixels, 1, nullptr),
              1u);
    EXPECT_EQ(glrDrawPixels(m_drawing, &m_raster, 0, 2, kRGBA, kUnsignedByte, pixels, 1, nullptr),
              1u);
    m_hostState.pixelTransfer.zoom[0] = 3.0e9f;
    m_hostState.pixelTransfer.zoom[1] = 3.0e9f;
    EXPECT_EQ(glrDrawPixels(m_drawing, &m_raster, 2, 2, kRGBA, kUnsignedByte, pixels, 1, nullptr),
              1u);
    EXPECT_EQ(Log(), Events{});
    EXPECT_TRUE(PlatformHost::PixelProcessCalls().empty());
}

// A row wider than one vertex buffer is drawn in pieces that fit, every pixel once.
TEST_P(DrawPixelsTest, RowsWiderThanAVertexBufferGoInPieces)
{
    const uint8_t one[4] = {};
    glrDrawPixels(m_drawing, &m_raster, 1, 1, kRGBA, kUnsignedByte, one, 1, nullptr);
    Points(32);
    UseLayout(0x100); // the points' layout: position and colour
    const uint32_t capacity =
        g575GetVertexBufferCapacity(m_drawing->hw.dataBufferManager, m_drawing);
    ASSERT_GT(capacity, 0u);
    const uint32_t width = capacity + 7;
    std::vector<uint8_t> pixels(width * 4, 0x40);
    glrDrawPixels(m_drawing, &m_raster, static_cast<int32_t>(width), 1, kRGBA, kUnsignedByte,
                  pixels.data(), 1, nullptr);
    std::vector<size_t> sizes;
    const std::vector<Point> points = Points(32, &sizes);
    ASSERT_GE(sizes.size(), 2u);
    ASSERT_EQ(points.size(), width);
    for (uint32_t i = 0; i < width; ++i)
    {
        ASSERT_EQ(points[i].x, 3.5f + i) << i;
    }
}

// Each walk keeps one vertex size (a change of size remakes the vertex buffer's surface state,
// which a failure there leaves for the next reservation to replace).
TEST_P(DrawPixelsTest, AllocationFailureLeaksNothing)
{
    const uint8_t pixels[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    const uint8_t stencil[3] = {1, 2, 3};
    const auto colour = [&]
    {
        glrDrawPixels(m_drawing, &m_raster, 3, 1, kRGBA, kUnsignedByte, pixels, 1, nullptr);
        glrDrawImage(m_drawing, 0, 0, 3, 1, 0x8367, pixels, 3);
    };
    const auto stencils = [&]
    { glrDrawPixels(m_drawing, &m_raster, 3, 1, 0x1901, kUnsignedByte, stencil, 1, nullptr); };
    for (const auto& draw : {std::function<void()>(colour), std::function<void()>(stencils)})
    {
        // Twice first, so that the tables and the vertex buffer have grown to their size.
        draw();
        draw();
        m_gld.gldFinish(m_drawing);
        const uint64_t failed = gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                p.Arm();
                draw();
                p.Disarm();
                m_gld.gldFinish(m_drawing);
            });
        EXPECT_GT(failed, 0u) << "the image at least";
    }
}
} // namespace
