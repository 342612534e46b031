// g575_blitTest.cpp: glrBlitFramebuffer: the blit records the kernel receives, their order,
// their surfaces by the host's read and draw buffers and the window mode or by the bound
// framebuffer objects' attachments, the rectangles and filter passed unchanged, the
// forced-dirty bit, and stencil through copy pixels.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/pixel/g575_blit.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Platform/Host/HostTexture.h"
#include "Platform/Host/PixelLibrary.h"
#include "Platform/Kernel/PatchTokens.h"
#include "support/DrawContextFixture.h"
#include "support/PackedValue.h"

namespace
{
class BlitTest : public gfxtest::DrawContextTest
{
protected:
    // The payloads of the blit records the kernel received, after a flush.
    std::vector<std::vector<uint32_t>> Blits()
    {
        m_gld.gldFlush(m_drawing);
        std::vector<std::vector<uint32_t>> found;
        for (const PlatformKernel::SubmittedBuffer& b : PlatformKernel::SubmittedBuffers())
        {
            EXPECT_EQ(b.fault, "");
            for (const PlatformKernel::SubmittedToken& token : b.tokens)
            {
                if (token.type == kGfxTokenBlit)
                {
                    EXPECT_TRUE(token.patchHeader);
                    EXPECT_TRUE(token.counted.empty());
                    std::vector<uint32_t> words(token.payloadWords);
                    std::memcpy(words.data(), b.bytes.data() + token.offset + 4, 4 * words.size());
                    found.push_back(words);
                }
            }
        }
        return found;
    }

    // An 8 x 8 RGBA texture of levels 0-3, made by the driver.
    GLDTextureRec* MakeTexture()
    {
        m_hosts.emplace_back(new PlatformHost::HostTexture(1));
        m_hosts.back()->Format(0x8058, 0x80E1, 0x8367).Chain(8, 8);
        GLDTextureRec* t = nullptr;
        EXPECT_EQ(gldCreateTexture(m_drawing->shared, &t, m_hosts.back()->Record()), 0);
        m_textures.push_back(t);
        return t;
    }
    void TearDown() override
    {
        m_drawing->drawFramebuffer = nullptr;
        m_drawing->readFramebuffer = nullptr;
        for (GLDTextureRec* t : m_textures)
        {
            gldDestroyTexture(m_drawing->shared, t);
        }
        gfxtest::DrawContextTest::TearDown();
    }

    void SetYFlip(bool on)
    {
        m_config.bytes[0] = static_cast<uint8_t>(on ? (m_config.bytes[0] | kGLDConfigYFlip)
                                                    : (m_config.bytes[0] & ~kGLDConfigYFlip));
    }

    std::vector<std::unique_ptr<PlatformHost::HostTexture>> m_hosts;
    std::vector<GLDTextureRec*> m_textures;
};

// A framebuffer object over a host record and an attachment table.
struct Framebuffer
{
    GLDHostFramebufferRec host = {};
    GLDAttachmentTableRec table = {};
    GLDHostFramebufferObjectRec object = {};
    Framebuffer()
    {
        object.hostRecord = &host;
        object.attachments = &table;
    }
    void Attach(uint32_t i, GLDTextureRec* t, uint32_t face, uint32_t level, uint32_t slice)
    {
        table.attachments[i] = t;
        host.attachmentWords[4 * i] = face;
        host.attachmentWords[4 * i + 1] = level;
        host.attachmentWords[4 * i + 2] = slice;
    }
};

GFXTEST_INSTANTIATE_ROADS(BlitTest);

// Colour and depth: two records, colour first, back to front and depth to depth; on a window
// whose rows are not turned, a flipped and scaled rectangle and the filter go as given.
TEST_P(BlitTest, ColourAndDepthAreTwoRecordsColourFirst)
{
    SetYFlip(false);
    m_drawing->renderTarget.modeBits = 0x4 | 0x40 | 0x400;
    m_hostState.readBuffer = 0x405;
    m_hostState.drawBuffers[0] = 0x404;
    m_drawing->hw.forcedDirty = 0;
    ASSERT_EQ(glrBlitFramebuffer(m_drawing, 10, 20, 0, 5, -3, 4, 100, 50, 0x4100, 0x2601), 1);
    EXPECT_NE(m_drawing->hw.forcedDirty & 8u, 0u);
    const std::vector<std::vector<uint32_t>> blits = Blits();
    ASSERT_EQ(blits.size(), 2u);
    const std::vector<uint32_t> tail = {0x2601, 10,  20, 0, 5, static_cast<uint32_t>(-3),
                                        4,      100, 50};
    std::vector<uint32_t> colour = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    colour.insert(colour.end(), tail.begin(), tail.end());
    std::vector<uint32_t> depth = {0, 4, 0, 0, 0, 0, 4, 0, 0, 0};
    depth.insert(depth.end(), tail.begin(), tail.end());
    EXPECT_EQ(blits[0], colour);
    EXPECT_EQ(blits[1], depth);
}

// With the scissor test on, the rectangles are cut to the box (10, 20)-(40, 60) axis by axis, the
// source edge taken where the mapping puts the cut destination edge; an axis whose cut edge
// maps between source pixels is left uncut (the record holds whole coordinates), and a box that
// leaves nothing of the destination queues no record.
TEST_P(BlitTest, TheScissorBoxCutsTheRectanglesWhereTheCutLandsOnWholeSourcePixels)
{
    SetYFlip(false);
    m_drawing->renderTarget.modeBits = 0x4 | 0x400;
    m_hostState.readBuffer = 0x405;
    m_hostState.drawBuffers[0] = 0x405;
    m_hostState.scissorEnable = 1;
    const int32_t box[4] = {10, 20, 30, 40};
    std::memcpy(m_hostState.scissorBox, box, sizeof(box));
    struct Case
    {
        int32_t in[8];
        int32_t out[8];
    };
    const Case cases[] = {
        {{0, 0, 20, 20, 5, 15, 25, 35}, {5, 5, 20, 20, 10, 20, 25, 35}},       // unscaled
        {{0, 0, 20, 20, 45, 65, 25, 45}, {5, 5, 20, 20, 40, 60, 25, 45}},      // mirrored
        {{0, 0, 10, 10, 0, 16, 20, 36}, {5, 2, 10, 10, 10, 20, 20, 36}},       // scaled twice
        {{0, 0, 10, 10, 11, 16, 41, 26}, {0, 4, 10, 10, 11, 20, 41, 26}},      // x: thirds
    };
    for (const Case& c : cases)
    {
        const int32_t* r = c.in;
        ASSERT_EQ(glrBlitFramebuffer(m_drawing, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7],
                                     0x4000, 0x2600),
                  1);
    }
    ASSERT_EQ(glrBlitFramebuffer(m_drawing, 0, 0, 5, 5, 0, 0, 5, 5, 0x4000, 0x2600), 1);
    const std::vector<std::vector<uint32_t>> blits = Blits();
    ASSERT_EQ(blits.size(), 4u) << "the last blit lies outside the box";
    for (size_t i = 0; i < 4; ++i)
    {
        std::vector<uint32_t> want;
        for (int32_t v : cases[i].out)
        {
            want.push_back(static_cast<uint32_t>(v));
        }
        EXPECT_EQ(std::vector<uint32_t>(blits[i].begin() + 11, blits[i].end()), want) << i;
    }
}

// On a window whose rows are turned top-down (the y-flip bit) the window's side names its row
// edges from the top, at the drawable height (60) less y; a framebuffer object's side keeps
// them.
TEST_P(BlitTest, ATurnedWindowsSideNamesItsRowsFromTheTop)
{
    SetYFlip(true);
    m_drawing->window.height = 60;
    m_drawing->renderTarget.modeBits = 0x4 | 0x400;
    m_hostState.readBuffer = 0x405;
    m_hostState.drawBuffers[0] = 0x405;
    ASSERT_EQ(glrBlitFramebuffer(m_drawing, 10, 20, 0, 5, -3, 4, 100, 50, 0x4000, 0x2600), 1);
    GLDTextureRec* a = MakeTexture();
    Framebuffer read;
    read.Attach(0, a, 0, 0, 0);
    m_drawing->readFramebuffer = &read.object;
    ASSERT_EQ(glrBlitFramebuffer(m_drawing, 1, 2, 3, 4, 5, 6, 7, 8, 0x4000, 0x2600), 1);
    const std::vector<std::vector<uint32_t>> blits = Blits();
    ASSERT_EQ(blits.size(), 2u);
    const uint32_t minus3 = static_cast<uint32_t>(-3);
    EXPECT_EQ(std::vector<uint32_t>(blits[0].begin() + 11, blits[0].end()),
              (std::vector<uint32_t>{10, 40, 0, 55, minus3, 56, 100, 10}));
    EXPECT_EQ(std::vector<uint32_t>(blits[1].begin() + 11, blits[1].end()),
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 54, 7, 52}));
}

// Buffers the window lacks are named with select 17; depth with auxiliary buffers is 10 only
// when the requested mode has auxiliary depth; stencil alone queues no record.
TEST_P(BlitTest, MissingWindowBuffersAreSelect17)
{
    m_drawing->renderTarget.modeBits = 0x4 | 0x100; // single-buffered, one auxiliary buffer
    m_drawing->modeBits = 0x4 | 0x100;
    m_hostState.readBuffer = 0x405;     // back: absent
    m_hostState.drawBuffers[0] = 0x409; // aux 0: present
    ASSERT_EQ(glrBlitFramebuffer(m_drawing, 0, 0, 1, 1, 0, 0, 1, 1, 0x4100, 0), 1);
    m_drawing->modeBits |= 0x2000;
    ASSERT_EQ(glrBlitFramebuffer(m_drawing, 0, 0, 1, 1, 0, 0, 1, 1, 0x100, 0), 1);
    ASSERT_EQ(glrBlitFramebuffer(m_drawing, 0, 0, 1, 1, 0, 0, 1, 1, 0x400, 0), 1);
    const std::vector<std::vector<uint32_t>> blits = Blits();
    ASSERT_EQ(blits.size(), 3u);
    EXPECT_EQ(blits[0][1], 17u);
    EXPECT_EQ(blits[0][6], 7u);
    EXPECT_EQ(blits[1][1], 17u);
    EXPECT_EQ(blits[1][6], 17u);
    EXPECT_EQ(blits[2][1], 10u);
    EXPECT_EQ(blits[2][6], 10u);
}

// With framebuffer objects bound: the read buffer's attachment (0 naming attachment 0) and the
// draw buffer's (0 naming the first non-empty one), select 17 with the attachment's face, level
// less the texture's first level and slice; depth at attachment 8 on both sides; a named
// attachment that is empty ends the blit; a draw setting outside the attachments is id 0.
TEST_P(BlitTest, FramebufferObjectsNameTheirAttachments)
{
    GLDTextureRec* a = MakeTexture();
    GLDTextureRec* b = MakeTexture();
    GLDTextureRec* depth = MakeTexture();
    Framebuffer read;
    read.Attach(1, a, 0, 1, 0);
    read.Attach(kGLDDepthAttachment, depth, 0, 0, 0);
    read.host.readBuffer = 0x8CE1;
    Framebuffer draw;
    draw.Attach(3, b, 0, 2, 0);
    draw.Attach(kGLDDepthAttachment, depth, 0, 1, 0);
    draw.host.drawBuffers[0] = 0;
    m_drawing->readFramebuffer = &read.object;
    m_drawing->drawFramebuffer = &draw.object;
    const uint32_t first = m_hosts[0]->Record()->firstLevel;
    ASSERT_EQ(glrBlitFramebuffer(m_drawing, 0, 0, 4, 4, 0, 0, 4, 4, 0x4100, 0x2600), 1);
    read.host.readBuffer = 0x8CE2; // empty: the blit ends at colour
    ASSERT_EQ(glrBlitFramebuffer(m_drawing, 0, 0, 4, 4, 0, 0, 4, 4, 0x4100, 0x2600), 1);
    read.host.readBuffer = 0;
    read.Attach(0, a, 0, 3, 0);
    draw.host.drawBuffers[0] = 0x405; // not an attachment
    ASSERT_EQ(glrBlitFramebuffer(m_drawing, 0, 0, 4, 4, 0, 0, 4, 4, 0x4000, 0x2600), 1);
    const std::vector<std::vector<uint32_t>> blits = Blits();
    ASSERT_EQ(blits.size(), 3u);
    const auto id = [](const GLDTextureRec* t)
    { return t->kernelObject != nullptr ? t->kernelObject->id : 0u; };
    EXPECT_EQ(std::vector<uint32_t>(blits[0].begin(), blits[0].begin() + 10),
              (std::vector<uint32_t>{id(a), 17, 0, 1 - first, 0, id(b), 17, 0, 2 - first, 0}));
    EXPECT_EQ(
        std::vector<uint32_t>(blits[1].begin(), blits[1].begin() + 10),
        (std::vector<uint32_t>{id(depth), 17, 0, 0 - first, 0, id(depth), 17, 0, 1 - first, 0}));
    EXPECT_EQ(std::vector<uint32_t>(blits[2].begin(), blits[2].begin() + 10),
              (std::vector<uint32_t>{id(a), 17, 0, 3 - first, 0, 0, 17, 0, 0, 0}));
}

// Stencil alone queues no record and copies the source rectangle's stencil through copy
// pixels: a raw read of the rectangle and a packed stencil draw of its size.
TEST_P(BlitTest, StencilGoesThroughCopyPixels)
{
    m_drawing->modeBits = 0x4 | 0x40 | 0x80 | 0x400 | (3u << 24);
    m_drawing->window.width = 16;
    m_drawing->window.height = 16;
    m_hostState.readBuffer = 0x405;
    m_hostState.pixelTransfer.zoom[0] = 1.0f;
    m_hostState.pixelTransfer.zoom[1] = 1.0f;
    PlatformHost::ResetPixelProcessCalls();
    ASSERT_EQ(glrBlitFramebuffer(m_drawing, 2, 3, 5, 4, 0, 0, 30, 30, 0x400, 0), 1);
    const std::vector<PlatformHost::PixelProcessCall> calls = PlatformHost::PixelProcessCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(PackedValue(calls[0].request.destinationFormat), kPixelFormatStencil);
    EXPECT_EQ(PackedValue(calls[0].request.width), 3u);
    EXPECT_EQ(PackedValue(calls[0].request.height), 1u);
    EXPECT_EQ(PackedValue(calls[1].request.sourceFormat), kPixelFormatStencil);
    EXPECT_EQ(PackedValue(calls[1].request.destinationFormat), kPixelFormatStencil);
    EXPECT_EQ(PackedValue(calls[1].request.width), 3u);
    EXPECT_EQ(Blits().size(), 0u);
    m_drawing->modeBits = 0x4 | 0x400 | (1u << 24); // no stencil: nothing
    PlatformHost::ResetPixelProcessCalls();
    ASSERT_EQ(glrBlitFramebuffer(m_drawing, 2, 3, 5, 4, 0, 0, 30, 30, 0x400, 0), 1);
    EXPECT_TRUE(PlatformHost::PixelProcessCalls().empty());
}
} // namespace
