// g575_framebufferTest.cpp: the window-system framebuffer binding on a family-7 context of the
// layer's own classes: the slot selection tables, the surfaces of the slots (made, reused,
// remade, released, and under allocation failure), the calls the binding makes, the
// front-buffer notice, the patch record, and ClipRectangle.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_clear.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"
#include "GHAL3D/CResource.h"
#include "GHAL3D/gen4/state/processor/CGen4PublicStateProcessor.h"
#include "support/AllocFailure.h"
#include "support/DrawContextFixture.h"

namespace
{
using Events = std::vector<std::string>;

class FramebufferTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        m_modeBits = m_drawing->renderTarget.modeBits;
        m_window = m_drawing->modeBits;
        m_drawing->window.width = 64;
        m_drawing->window.height = 32;
    }

    void TearDown() override
    {
        m_drawing->renderTarget.modeBits = m_modeBits;
        m_drawing->modeBits = m_window;
        gfxtest::DrawContextTest::TearDown();
    }

    // The binding's calls of the state processor, without the surface-state bookkeeping.
    Events Bind()
    {
        gfxtest::RecordingStateProcessor& rec = Record();
        rec.log.events.clear();
        g575BindLogicalFramebuffer(m_drawing);
        return rec.log.StartingAny(
            {"SetColorBufferState(", "SetDepthBufferState(", "SetDrawingRectangle("});
    }

    // Surface states the context's state processor holds.
    size_t LiveSurfaceStates() const
    {
        size_t live = 0;
        for (unsigned int h = 1; h < 1024; ++h)
        {
            live += m_drawing->hw.ghal->StateProcessor()->GetSurfaceState(h) != nullptr ? 1 : 0;
        }
        return live;
    }

    static std::string ColorState(uint32_t handle, uint32_t i)
    {
        return "SetColorBufferState(" + std::to_string(handle) + ", " + std::to_string(i) + ")";
    }

    uint32_t m_modeBits = 0;
    uint32_t m_window = 0;
};

GFXTEST_INSTANTIATE_ROADS(FramebufferTest);

TEST_P(FramebufferTest, ColourAndDepthSlotSelection)
{
    const uint32_t dbl = 0x400, stereo = 0x10, aux1 = 0x100, aux2 = 0x200;
    const struct
    {
        uint32_t mode;
        uint8_t defaultToBack;
        uint16_t buffer;
        uint32_t slot; // from 17
    } rows[] = {
        {dbl, 0, 0, 17},       {0, 0, 0x405, 17},   {dbl, 0, 0x405, 0},
        {dbl, 0, 0x402, 0},    {0, 0, 0x408, 1},    {0, 0, 0x400, 1},
        {0, 0, 0x404, 1},      {0, 0, 0x406, 1},    {0, 0, 0x401, 17},
        {stereo, 0, 0x407, 3}, {dbl, 0, 0x403, 17}, {dbl | stereo, 0, 0x403, 2},
        {0, 0, 0x409, 17},     {aux1, 0, 0x409, 7}, {aux1, 0, 0x40A, 17},
        {aux2, 0, 0x40A, 8},   {aux2, 0, 0x40B, 9}, {aux2 | aux1, 0, 0x40B, 9},
        {0, 1, 0x1234, 0},     {0, 0, 0x1234, 1},
    };
    for (const auto& row : rows)
    {
        m_drawing->renderTarget.modeBits = row.mode;
        m_drawing->backingStore = row.defaultToBack;
        m_hostState.drawBuffers[3] = row.buffer;
        m_drawing->hw.drawBuffers[3] = 17;
        SelectGLColorBuffer(m_drawing, 3);
        EXPECT_EQ(m_drawing->hw.drawBuffers[3], row.slot)
            << std::hex << row.mode << " " << row.buffer;
    }
    m_drawing->backingStore = 0;
    m_hostState.drawBuffers[3] = 0;

    const struct
    {
        uint32_t mode;
        uint32_t window;
        uint16_t buffer;
        uint32_t slot; // from 17
    } depth[] = {
        {aux1, 0x2000, 0x409, 10}, {aux1, 0, 0x409, 17},
        {0, 0x2000, 0x409, 17},    {aux2, 0x2000, 0x40A, 11},
        {aux1, 0x2000, 0x40A, 17}, {0, 0, 0x405, 4},
        {aux2, 0x2000, 0x40B, 4},  {0, 0, 0, 4},
    };
    for (const auto& row : depth)
    {
        m_drawing->renderTarget.modeBits = row.mode;
        m_drawing->modeBits = row.window;
        m_hostState.drawBuffers[0] = row.buffer;
        m_drawing->hw.drawBufferMore[0] = 17;
        SelectGLDepthBuffer(m_drawing);
        EXPECT_EQ(g575DepthSlot(m_drawing), row.slot) << std::hex << row.mode << " " << row.buffer;
    }
}

TEST_P(FramebufferTest, SlotsAreMadeReusedRemadeAndReleased)
{
    m_hostState.drawBuffers[0] = 0x405; // GL_BACK
    const size_t before = LiveSurfaceStates();
    const Events first = Bind();
    const GLDContextHardwareState& hw = m_drawing->hw;
    const uint32_t color = hw.surfaceStates[kG575SlotBackLeft];
    const uint32_t depth = hw.surfaceStates[kG575SlotDepth];
    ASSERT_NE(color, 0u);
    ASSERT_NE(depth, 0u);
    Events expected{ColorState(color, 0)};
    for (uint32_t i = 1; i < 8; ++i)
    {
        expected.push_back(ColorState(0, i));
    }
    expected.push_back("SetDepthBufferState(" + std::to_string(depth) + ")");
    expected.push_back("SetDrawingRectangle({0 63 0 31})");
    EXPECT_EQ(first, expected);
    EXPECT_EQ(LiveSurfaceStates(), before + 2);
    EXPECT_EQ(hw.surfacePairs[kG575SlotBackLeft][0], 64u);
    EXPECT_EQ(hw.surfacePairs[kG575SlotBackLeft][1], 32u);
    EXPECT_EQ(hw.surfaceWords[kG575SlotBackLeft], 0x58u) << "8-8-8-8 colour";
    EXPECT_EQ(hw.surfaceWords[kG575SlotDepth], 0x25u) << "depth with stencil";

    // The resource: the slot's storage, y-inverted, carrying its patch record.
    const GHAL3D::CSurface2DResource* resource = hw.surfaceResources[kG575SlotDepth];
    ASSERT_NE(resource, nullptr);
    EXPECT_TRUE(resource->GetYInverted());
    EXPECT_EQ(resource->GetWidth(), 64u);
    EXPECT_EQ(resource->GetHeight(), 32u);
    const auto* patch =
        static_cast<const RenderTargetPatchHeaderData*>(resource->GetKernelAllocation());
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->firstWord, kG575SlotDepth);
    EXPECT_EQ(patch->kernelObject, nullptr);
    EXPECT_EQ(patch->face + patch->level + patch->slice, 0u);

    // The same size and format: nothing made or deleted.
    gfxtest::RecordingStateProcessor& rec = Record();
    EXPECT_EQ(Bind(), expected);
    EXPECT_EQ(rec.log.Count("CreateSurfaceState("), 0u);
    EXPECT_EQ(rec.log.Count("DeleteSurfaceState("), 0u);
    EXPECT_EQ(hw.surfaceStates[kG575SlotBackLeft], color);

    // A drawable of 0 x 0 pixels: 1 x 1 surfaces made anew, the old ones deleted.
    m_drawing->window.width = 0;
    m_drawing->window.height = 0;
    const Events small = Bind();
    EXPECT_EQ(small.back(), "SetDrawingRectangle({0 0 0 0})");
    EXPECT_EQ(rec.log.Count("CreateSurfaceState("), 2u);
    EXPECT_EQ(rec.log.Count("DeleteSurfaceState("), 2u);
    EXPECT_EQ(LiveSurfaceStates(), before + 2);
    EXPECT_EQ(hw.surfacePairs[kG575SlotDepth][0], 1u);

    // A drawable of six faces is six heights tall.
    m_drawing->window.width = 8;
    m_drawing->window.height = 4;
    m_drawing->modeBits = (m_window & ~0x700000u) | 0x300000u;
    EXPECT_EQ(Bind().back(), "SetDrawingRectangle({0 7 0 23})");
    m_drawing->modeBits = m_window;

    // Nothing drawn and no depth buffer: no drawing rectangle.
    m_hostState.drawBuffers[0] = 0;
    m_drawing->renderTarget.modeBits = m_modeBits & ~0x3000000u;
    const Events none = Bind();
    EXPECT_EQ(none.size(), 9u);
    EXPECT_EQ(none.back(), "SetDepthBufferState(0)");

    g575ReleaseWindowSlots(m_drawing);
    EXPECT_EQ(LiveSurfaceStates(), before);
    EXPECT_EQ(hw.surfaceResources[kG575SlotBackLeft], nullptr);
}

// A draw into the window through the layer's own state processor: the depth header is the
// window form, token 0x3c with the depth buffer's slot (its patch record's first word), and
// names no object.
TEST_P(FramebufferTest, TheDepthHeaderNamesTheWindowsDepthSlot)
{
    m_hostState.drawBuffers[0] = 0x405; // GL_BACK
    Bind();
    PlatformKernel::ClearSubmittedBuffers();
    std::vector<std::string> listing;
    ASSERT_NO_FATAL_FAILURE(DrawAndFlush(listing));
    const PlatformKernel::SubmittedBuffer buffer = PlatformKernel::SubmittedBuffers()[0];
    uint32_t seen = 0;
    for (const PlatformKernel::SubmittedToken& token : buffer.tokens)
    {
        if (token.type != 0x3c)
        {
            continue;
        }
        ++seen;
        ASSERT_EQ(token.payloadWords, 1u);
        uint32_t word = 0;
        std::memcpy(&word, buffer.bytes.data() + token.offset + 4, sizeof(word));
        EXPECT_EQ(word, kG575SlotDepth);
        EXPECT_TRUE(token.objects.empty());
    }
    EXPECT_EQ(seen, 1u) << ::testing::PrintToString(listing);
}

// A slot made anew (the drawable resized) frees its old render target's patch record while
// another software state context still had the old surface bound (the clear context, from the
// last clear): deleting the old surface state first turns every context's binding of it into
// the invalid handle, so no context reaches the freed record, even when the old handle is
// handed out again. A draw in the clear context without binding anew writes neither the depth
// header nor a colour binding-table entry; one in the main context names the new depth slot;
// under AddressSanitizer a read of a freed record would end the test.
TEST_P(FramebufferTest, ARecordFreedWithItsSlotIsBoundByNoContext)
{
    m_hostState.drawBuffers[0] = 0x405; // GL_BACK
    m_drawing->renderTarget.window[0] = 64;
    m_drawing->renderTarget.window[1] = 32;
    m_drawing->renderTarget.bufferMask = 0x4000 | 0x100;
    m_drawing->hw.dispatch.colorOutputs = 0x1;
    g575BindLogicalFramebuffer(m_drawing);
    ASSERT_NO_FATAL_FAILURE(Draw());
    glrClear(m_drawing, 0x4000 | 0x100);
    GLDContextHardwareState& hw = m_drawing->hw;
    const auto* gen4 =
        dynamic_cast<const GHAL3D::CGen4PublicStateProcessor*>(hw.ghal->StateProcessor());
    ASSERT_NE(gen4, nullptr);
    const GHAL3D::SStateProcessorContext& clear =
        gen4->GetSWStateContext(hw.stateContexts[kG575ClearContext])->Public;
    const uint32_t oldColour = hw.surfaceStates[kG575SlotBackLeft];
    const uint32_t oldDepth = hw.surfaceStates[kG575SlotDepth];
    ASSERT_EQ(clear.colorBuffers[0], oldColour);
    ASSERT_EQ(clear.depthBuffer, oldDepth);
    m_gld.gldFlush(m_drawing);
    m_drawing->window.width = 48;
    g575BindLogicalFramebuffer(m_drawing);
    ASSERT_NE(hw.surfaceStates[kG575SlotDepth], oldDepth);
    EXPECT_EQ(clear.colorBuffers[0], 0xFFFFFFFFu);
    EXPECT_EQ(clear.depthBuffer, 0xFFFFFFFFu);

    auto tokens = [&](uint8_t type)
    {
        std::vector<uint32_t> words;
        m_gld.gldFlush(m_drawing);
        for (const PlatformKernel::SubmittedBuffer& buffer : PlatformKernel::SubmittedBuffers())
        {
            for (const PlatformKernel::SubmittedToken& token : buffer.tokens)
            {
                uint32_t word = 0;
                if (token.type == type && token.payloadWords != 0)
                {
                    std::memcpy(&word, buffer.bytes.data() + token.offset + 4, sizeof(word));
                    words.push_back(word);
                }
            }
        }
        PlatformKernel::ClearSubmittedBuffers();
        return words;
    };
    PlatformKernel::ClearSubmittedBuffers();
    GHAL3D::CPrivateStateProcessor* sp = hw.ghal->StateProcessor();
    ASSERT_EQ(sp->SetSWStateContext(hw.stateContexts[kG575ClearContext]), 1u);
    ASSERT_NO_FATAL_FAILURE(Draw());
    EXPECT_EQ(tokens(0x3c), std::vector<uint32_t>{});
    ASSERT_NO_FATAL_FAILURE(Draw());
    EXPECT_EQ(tokens(0x3b), std::vector<uint32_t>{});
    ASSERT_EQ(sp->SetSWStateContext(1), 1u);
    ASSERT_NO_FATAL_FAILURE(Draw());
    EXPECT_EQ(tokens(0x3c), std::vector<uint32_t>{kG575SlotDepth});
    g575ReleasePassThroughShaders(m_drawing);
}

TEST_P(FramebufferTest, TheFrontBufferNoticeIsSentOnce)
{
    m_hostState.drawBuffers[0] = 0x404; // GL_FRONT
    m_drawing->renderTarget.modeBits = m_modeBits | 0x20u;
    ASSERT_NE(m_drawing->renderTarget.modeBits & 0x400u, 0u) << "double-buffered";
    m_drawing->renderTarget.modeBits &= ~0x800u;
    PlatformKernel::ClearLog();
    auto notices = [&]
    {
        std::vector<std::vector<uint64_t>> calls;
        for (const PlatformKernel::CallRecord& record : PlatformKernel::Log())
        {
            if (record.operation == PlatformKernel::Operation::Call &&
                record.connection == m_drawing->connection &&
                record.number == kGfxContextMethodSetDrawable)
            {
                calls.push_back(record.inScalars);
            }
        }
        PlatformKernel::ClearLog();
        return calls;
    };
    Bind();
    const std::vector<std::vector<uint64_t>> sent = notices();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][1], uint64_t{(m_window | 0x800800u) & 0xFF803FC0u});
    EXPECT_NE(m_drawing->renderTarget.modeBits & 0x800u, 0u);
    EXPECT_NE(m_drawing->modeBits & 0x800800u, 0u);
    EXPECT_EQ(m_drawing->hw.frontBufferWritten, 1u);
    Bind();
    EXPECT_EQ(notices().size(), 0u);
}

// sRGB writes of the 8-bit colour format with the framebuffer's sRGB enable.
TEST_P(FramebufferTest, TheSRGBEnableTurnsTheColourFormat)
{
    m_hostState.drawBuffers[0] = 0x405;
    m_hostState.framebufferSRGB = 1;
    const uint8_t capable = m_drawing->hostConfig->bytes[49];
    m_drawing->hostConfig->bytes[49] = 1;
    Bind();
    EXPECT_EQ(m_drawing->hw.surfaceWords[kG575SlotBackLeft], 0x59u);
    m_drawing->hostConfig->bytes[49] = 0;
    Bind();
    EXPECT_EQ(m_drawing->hw.surfaceWords[kG575SlotBackLeft], 0x58u);
    m_drawing->hostConfig->bytes[49] = capable;
    m_hostState.framebufferSRGB = 0;
}

TEST_P(FramebufferTest, AllocationFailureLeaksNothing)
{
    m_hostState.drawBuffers[0] = 0x405;
    m_hostState.drawBuffers[1] = 0x409;
    m_drawing->renderTarget.modeBits = m_modeBits | 0x100u; // one auxiliary buffer
    const size_t before = LiveSurfaceStates();
    // Once first, so that the state processor's tables have grown to their size.
    g575BindLogicalFramebuffer(m_drawing);
    g575ReleaseWindowSlots(m_drawing);
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            p.Arm();
            g575BindLogicalFramebuffer(m_drawing);
            p.Disarm();
            // A slot holds a surface state only with its resource, and a resource only with its
            // patch record.
            for (uint32_t s = 0; s < kG575TextureSlots; ++s)
            {
                const GHAL3D::CSurface2DResource* r = m_drawing->hw.surfaceResources[s];
                if (m_drawing->hw.surfaceStates[s] != 0)
                {
                    EXPECT_NE(r, nullptr) << s;
                }
                if (r != nullptr)
                {
                    EXPECT_NE(r->GetKernelAllocation(), nullptr) << s;
                }
            }
            g575ReleaseWindowSlots(m_drawing);
            EXPECT_EQ(LiveSurfaceStates(), before) << p.Step();
        });
    EXPECT_GT(failed, 0u);
}

TEST_P(FramebufferTest, ClipRectangle)
{
    GHAL3D::SRectangle<int> r = {};
    EXPECT_TRUE(ClipRectangle(r, -5, 10, 10, 20, 100, 100));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 5);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.bottom, 30);
    EXPECT_TRUE(ClipRectangle(r, 90, 90, 50, 50, 100, 100));
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 100);
    EXPECT_FALSE(ClipRectangle(r, -20, 0, 10, 10, 100, 100));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 0);
    EXPECT_FALSE(ClipRectangle(r, 0, 0, 10, 0, 100, 100));
}
} // namespace
