// g575_copypixelsTest.cpp: copy pixels on a family-7 context of the layer's own classes: the
// copy types and the depth field, the raw read and the packed draw it makes (the library's
// requests), the kernel's pattern arriving as point colours, and allocation failure.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_clear.h"
#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_copypixels.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Platform/Host/PixelLibrary.h"
#include "Platform/Kernel/ContextRecords.h"
#include "support/AllocFailure.h"
#include "support/DrawContextFixture.h"
#include "support/PackedValue.h"

namespace
{
// 8-8-8-8 colour, double-buffered, depth and stencil (depth field 3).
constexpr uint32_t kMode = 0x4 | 0x40 | 0x80 | 0x400 | (3u << 24);

class CopyPixelsTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        m_mode = m_drawing->modeBits;
        m_drawing->modeBits = kMode;
        m_drawing->window.width = 40;
        m_drawing->window.height = 20;
        m_drawing->renderTarget.window[0] = 40;
        m_drawing->renderTarget.window[1] = 20;
        m_hostState.readBuffer = 0x405;
        m_hostState.drawBuffers[0] = 0x405;
        m_hostState.pixelTransfer.zoom[0] = 1.0f;
        m_hostState.pixelTransfer.zoom[1] = 1.0f;
        g575BindLogicalFramebuffer(m_drawing);
        m_drawing->hw.dispatch.colorOutputs = 0x1;
        m_config.bytes[0] = static_cast<uint8_t>(m_config.bytes[0] & ~kGLDConfigYFlip);
        m_fragment.vertexOutputMask = 0x100;
        m_drawing->boundFragmentVariant = &m_fragment;
        m_raster = PlatformHost::VertexBuilder().Position(10.0f, 5.0f, 0.0f, 1.0f).Build();
        Record();
        PlatformHost::ResetPixelProcessCalls();
    }
    void TearDown() override
    {
        m_drawing->boundFragmentVariant = nullptr;
        m_drawing->modeBits = m_mode;
        g575ReleasePassThroughShaders(m_drawing);
        gfxtest::DrawContextTest::TearDown();
    }

    ShaderInfoRec m_fragment = {};
    GLDVertex m_raster;
    uint32_t m_mode = 0;
};

GFXTEST_INSTANTIATE_ROADS(CopyPixelsTest);

// A colour copy reads the back buffer raw and draws it packed: each point's colour is the
// kernel's pattern pixel (8-8-8-8-REV bytes B, G, R, A) as R, G, B, A over 255.
TEST_P(CopyPixelsTest, TheReadRectangleArrivesAsPointColours)
{
    glrCopyPixels(m_drawing, &m_raster, 1, 2, 2, 2, 0x1800);
    const std::vector<PlatformHost::PixelProcessCall> calls = PlatformHost::PixelProcessCalls();
    ASSERT_EQ(calls.size(), 2u) << "the read's conversion, then the draw's";
    EXPECT_EQ(PackedValue(calls[0].request.word48), 0u) << "raw";
    EXPECT_EQ(PackedValue(calls[0].request.flags), 0u);
    EXPECT_EQ(PackedValue(calls[1].request.sourceRowBytes), 8u) << "tight rows";
    EXPECT_EQ(PackedValue(calls[1].request.source), PackedValue(calls[0].request.destination));
    const gfxtest::KernelPrimitives read = ReadPrimitives(*m_recorder, 32);
    ASSERT_EQ(read.starts.size(), 2u);
    static const uint32_t byteOf[4] = {2, 1, 0, 3};
    for (uint32_t j = 0; j < 2; ++j)
    {
        for (uint32_t i = 0; i < 2; ++i)
        {
            float v[8];
            std::memcpy(v, read.starts[j] + i * 32, sizeof(v));
            EXPECT_EQ(v[0], 10.5f + i);
            EXPECT_EQ(v[1], 5.5f + j);
            for (uint32_t c = 0; c < 4; ++c)
            {
                // The select of the back buffer is 0; rows from the read's y, bytes from its x.
                const uint8_t expected = GfxReadBackPatternByte(0, 1, 2 + j, 4 * i + byteOf[c]);
                EXPECT_FLOAT_EQ(v[4 + c], expected / 255.0f) << i << "," << j << "," << c;
            }
        }
    }
}

// The copy types: depth moves 16 or 32 bits by mode bit 25 (the depth field's high bit: 16 bits
// for field 1), stencil needs both depth-field bits, and an unknown type does nothing.
TEST_P(CopyPixelsTest, CopyTypesAndTheDepthField)
{
    struct Case
    {
        uint32_t mode, type;
        bool copies;
        uint32_t drawFormat, drawType, drawRowBytes;
    } cases[] = {
        {(kMode & ~(3u << 24)) | (1u << 24), 0x1801, true, kPixelFormatDepth, kPixelTypeU16, 6},
        {kMode, 0x1801, true, kPixelFormatDepthStencil, kPixelType24_8, 12},
        {kMode, 0x1802, true, kPixelFormatStencil, kPixelTypeU8, 3},
        {(kMode & ~(3u << 24)) | (1u << 24), 0x1802, false, 0, 0, 0},
        {(kMode & ~(3u << 24)) | (2u << 24), 0x1802, false, 0, 0, 0},
        {kMode & ~(3u << 24), 0x1801, false, 0, 0, 0},
        {kMode, 0x84F9, true, kPixelFormatDepthStencil, kPixelType24_8, 12},
        {kMode, 0x1803, false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << " " << c.type);
        m_drawing->modeBits = c.mode;
        PlatformHost::ResetPixelProcessCalls();
        m_recorder->log.events.clear();
        glrCopyPixels(m_drawing, &m_raster, 0, 0, 3, 1, c.type);
        const std::vector<PlatformHost::PixelProcessCall> calls = PlatformHost::PixelProcessCalls();
        if (!c.copies)
        {
            EXPECT_TRUE(calls.empty());
            EXPECT_TRUE(m_recorder->log.events.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(PackedValue(calls[1].request.sourceFormat), c.drawFormat);
        EXPECT_EQ(PackedValue(calls[1].request.sourceType), c.drawType);
        EXPECT_EQ(PackedValue(calls[1].request.sourceRowBytes), c.drawRowBytes);
        ReadPrimitives(*m_recorder, 16);
    }
}

// A rectangle partly outside the drawable draws its whole size, the part outside as zeroes; a
// failed read draws nothing.
TEST_P(CopyPixelsTest, OutsideIsZeroAndAFailedReadDrawsNothing)
{
    glrCopyPixels(m_drawing, &m_raster, 39, 0, 2, 1, 0x1800);
    gfxtest::KernelPrimitives read = ReadPrimitives(*m_recorder, 32);
    ASSERT_EQ(read.starts.size(), 1u);
    ASSERT_EQ(read.vertices[0].size(), 2u);
    float outside[4];
    std::memcpy(outside, read.starts[0] + 32 + 16, sizeof(outside));
    EXPECT_EQ(outside[0], 0.0f);
    EXPECT_EQ(outside[3], 0.0f);

    PlatformKernel::FailMethod(kGfxConnectionContext, kGfxContextMethodReadBack, 1, 0x2C7);
    glrCopyPixels(m_drawing, &m_raster, 0, 0, 2, 1, 0x1800);
    EXPECT_EQ(m_recorder->log.Count("SetSWStateContext("), 0u);
}

TEST_P(CopyPixelsTest, AllocationFailureLeaksNothing)
{
    glrCopyPixels(m_drawing, &m_raster, 0, 0, 3, 2, 0x1800);
    glrCopyPixels(m_drawing, &m_raster, 0, 0, 3, 2, 0x1800);
    m_gld.gldFinish(m_drawing);
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            glrCopyPixels(m_drawing, &m_raster, 0, 0, 3, 2, 0x1800);
            p.Disarm();
            m_gld.gldFinish(m_drawing);
        });
    EXPECT_GE(failed, 3u) << "the copy's buffer, the read's temporary, the draw's image";
}
} // namespace
