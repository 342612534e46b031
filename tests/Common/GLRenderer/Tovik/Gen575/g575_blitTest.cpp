// g575_blitTest.cpp: glrBlitFramebuffer between window buffers: the blit records the kernel
// receives, their order, their surfaces by the host's read and draw buffers and the window mode,
// the rectangles and filter passed unchanged, and the forced-dirty bit.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/g575_blit.h"
#include "Platform/Kernel/PatchTokens.h"
#include "support/DrawContextFixture.h"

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
};

GFXTEST_INSTANTIATE_ROADS(BlitTest);

// Colour and depth: two records, colour first, back to front and depth to depth; a flipped and
// scaled rectangle and the filter go as given.
TEST_P(BlitTest, ColourAndDepthAreTwoRecordsColourFirst)
{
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
} // namespace
