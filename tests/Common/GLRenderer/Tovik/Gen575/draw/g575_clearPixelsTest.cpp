// g575_clearPixelsTest.cpp: clears through the front end, drawn by the stand-in GPU into the
// kernel's surface memory: the clear's pixel shader and the pass-through vertex kernel compiled
// for real, the family-7 state processor, the commands the kernel receives run to pixels. The
// back buffer is read back pixel by pixel, with the bytes past each row's width (the rest of the
// pitch) and a second surface watched for writes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_clear.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_framebuffer.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "GHAL3D/gen4/state/clear/CGen5_75ClearProcessor.h"
#include "Platform/GPU/StandInGPU.h"
#include "support/DrawContextFixture.h"

namespace
{
constexpr uint32_t kWindow = 1;
constexpr uint32_t kOther = 2;
constexpr uint32_t kUntouched = 0x5Au; // what the test fills the planes with beforehand

class ClearPixelsTest : public gfxtest::DrawContextTest
{
protected:
    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        // The clear's shaders compile with the driver's own compilers.
        m_vertex = GHAL3D::CGen4VertexShaderKernelProgram::Compiler;
        m_pixel = GHAL3D::CGen4PixelShaderKernelProgram::Compiler;
        GHAL3D::CGen4VertexShaderKernelProgram::Compiler = nullptr;
        GHAL3D::CGen4PixelShaderKernelProgram::Compiler = nullptr;
        PlatformGPU::EnableExecution(true);
    }
    void TearDown() override
    {
        m_gld.gldAttachDrawable(m_drawing, 0, nullptr, 0);
        g575ReleasePassThroughShaders(m_drawing);
        PlatformGPU::EnableExecution(false);
        GHAL3D::CGen4VertexShaderKernelProgram::Compiler = m_vertex;
        GHAL3D::CGen4PixelShaderKernelProgram::Compiler = m_pixel;
        gfxtest::DrawContextTest::TearDown();
    }

    // Adds a surface of the context's colour and depth formats and attaches the context to it
    // as its window; every plane is filled with kUntouched.
    void AttachWindow(uint32_t id, uint32_t width, uint32_t height)
    {
        PlatformKernel::SurfaceWords words;
        words.words[0] = m_drawing->modeBits & (0xF | 0x3000000);
        words.words[1] = width;
        words.words[2] = height;
        ASSERT_TRUE(PlatformKernel::AddSurface(kServiceBase, id, words));
        m_window = {0x57, 0x1, id, 0};
        const int32_t attached = m_gld.gldAttachDrawable(m_drawing, 80, &m_window, 0);
        ASSERT_TRUE(attached == 2 || attached == 3) << attached;
        ASSERT_EQ(m_window.surfaceId, id);
        Fill(id);
    }
    static void Fill(uint32_t id)
    {
        for (PlatformKernel::SurfacePlane p :
             {PlatformKernel::SurfacePlane::FrontColour, PlatformKernel::SurfacePlane::BackColour,
              PlatformKernel::SurfacePlane::Depth})
        {
            PlatformKernel::SurfaceMemory plane;
            if (PlatformKernel::SurfacePlaneMemory(kServiceBase, id, p, plane) &&
                plane.bytes != nullptr)
            {
                std::memset(plane.bytes, static_cast<int>(kUntouched), plane.size);
            }
        }
    }
    static PlatformKernel::SurfaceMemory Plane(uint32_t id, PlatformKernel::SurfacePlane p)
    {
        PlatformKernel::SurfaceMemory plane;
        EXPECT_TRUE(PlatformKernel::SurfacePlaneMemory(kServiceBase, id, p, plane));
        EXPECT_NE(plane.bytes, nullptr);
        return plane;
    }

    // Clears the colour buffer to `colour` and flushes; every buffer ran to its end.
    void ClearColour(const float (&colour)[4]) { Clear(colour, 0x4000); }
    // Clears the buffers of `mask` (the colour one to `colour`) and flushes; every buffer ran
    // to its end.
    void Clear(const float (&colour)[4], unsigned int mask)
    {
        ClearUnflushed(colour, mask);
        FlushAndExpectRuns();
    }
    // The clear of `mask` without the flush.
    void ClearUnflushed(const float (&colour)[4], unsigned int mask)
    {
        std::memcpy(m_hostState.clearColor, colour, sizeof(colour));
        m_hostState.drawBuffers[0] = 0x405; // the back buffer
        m_hostState.ditherEnable = 0;
        for (uint8_t& channel : m_hostState.colorWriteMask)
        {
            channel = 1;
        }
        g575BindLogicalFramebuffer(m_drawing);
        m_drawing->hw.dispatch.colorOutputs = 0x1;
        glrClear(m_drawing, mask);
    }
    void FlushAndExpectRuns()
    {
        ASSERT_EQ(m_gld.gldFlush(m_drawing), 0);
        const std::vector<PlatformKernel::ExecutionRecord> runs = PlatformKernel::Executions();
        ASSERT_FALSE(runs.empty());
        for (const PlatformKernel::ExecutionRecord& record : runs)
        {
            EXPECT_TRUE(record.run);
            EXPECT_EQ(record.error, "") << "buffer " << record.id;
        }
    }

    // The pixels of a plane that differ from `inside` within `rect` (x0, y0, x1, y1 exclusive)
    // or from kUntouched outside it, the bytes past each row's width included; at most a few.
    static std::vector<std::string> Differences(const PlatformKernel::SurfaceMemory& plane,
                                                uint32_t inside, const uint32_t (&rect)[4])
    {
        std::vector<std::string> out;
        const uint32_t bpp = plane.bytesPerPixel;
        const uint32_t rows = static_cast<uint32_t>(plane.size / plane.pitch);
        for (uint32_t y = 0; y < rows && out.size() < 8; ++y)
        {
            for (uint32_t x = 0; x < plane.pitch / bpp && out.size() < 8; ++x)
            {
                uint32_t value = 0;
                std::memcpy(&value, plane.bytes + uint64_t(y) * plane.pitch + x * bpp, bpp);
                const bool in = x >= rect[0] && y >= rect[1] && x < rect[2] && y < rect[3];
                const uint32_t want = in ? inside : (bpp == 4 ? 0x5A5A5A5Au : 0x5A5Au);
                if (value != want)
                {
                    out.push_back("(" + std::to_string(x) + ", " + std::to_string(y) +
                                  "): " + std::to_string(value));
                }
            }
        }
        return out;
    }

    GLDDrawableRec m_window = {};
    GHAL3D::CGen4VertexShaderKernelProgram::PFNCOMPILE m_vertex = nullptr;
    GHAL3D::CGen4PixelShaderKernelProgram::PFNCOMPILE m_pixel = nullptr;
};

GFXTEST_INSTANTIATE_ROADS(ClearPixelsTest);

// The colour (0.25, 0.5, 0.75, 1) in the 8-8-8-8 back buffer, as its word.
constexpr uint32_t kColourWord = 0xFF4080BFu;

TEST_P(ClearPixelsTest, AClearColoursEveryPixelOfTheBackBufferAndNothingElse)
{
    // A second surface, attached first so that it has memory, then the window.
    ASSERT_NO_FATAL_FAILURE(AttachWindow(kOther, 16, 8));
    ASSERT_NO_FATAL_FAILURE(AttachWindow(kWindow, 40, 20));
    ASSERT_NO_FATAL_FAILURE(ClearColour({0.25f, 0.5f, 0.75f, 1.0f}));
    const PlatformKernel::SurfaceMemory back =
        Plane(kWindow, PlatformKernel::SurfacePlane::BackColour);
    ASSERT_EQ(back.bytesPerPixel, 4u);
    EXPECT_EQ(Differences(back, kColourWord, {0, 0, 40, 20}), std::vector<std::string>{});
    const uint32_t none[4] = {0, 0, 0, 0};
    EXPECT_EQ(Differences(Plane(kWindow, PlatformKernel::SurfacePlane::FrontColour), 0, none),
              std::vector<std::string>{})
        << "the front buffer";
    for (PlatformKernel::SurfacePlane p :
         {PlatformKernel::SurfacePlane::FrontColour, PlatformKernel::SurfacePlane::BackColour})
    {
        EXPECT_EQ(Differences(Plane(kOther, p), 0, none), std::vector<std::string>{})
            << "the second surface";
    }
}
// The scissor's corners are inclusive: x 5 to 17, y 3 to 11 of a 40 x 20 window.
TEST_P(ClearPixelsTest, AScissoredClearChangesOnlyItsRectangle)
{
    ASSERT_NO_FATAL_FAILURE(AttachWindow(kWindow, 40, 20));
    m_hostState.scissorEnable = 1;
    const int32_t cache[4] = {5, 17, 3, 11}; // minimum x, maximum x, minimum y, maximum y
    std::memcpy(m_drawing->hw.scissorCache, cache, sizeof(cache));
    ASSERT_NO_FATAL_FAILURE(ClearColour({0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(Differences(Plane(kWindow, PlatformKernel::SurfacePlane::BackColour), kColourWord,
                          {5, 3, 18, 12}),
              std::vector<std::string>{});
}

// A 1 x 1 window and windows whose rows end short of their pitch: exactly their pixels, and
// nothing in the rest of each row.
TEST_P(ClearPixelsTest, SmallAndOddSizedWindowsAreCoveredExactly)
{
    const uint32_t sizes[][2] = {{1, 1}, {17, 5}, {3, 9}, {33, 1}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
        PlatformKernel::ClearExecutions();
        ASSERT_NO_FATAL_FAILURE(AttachWindow(kWindow, size[0], size[1]));
        ASSERT_NO_FATAL_FAILURE(ClearColour({0.25f, 0.5f, 0.75f, 1.0f}));
        const PlatformKernel::SurfaceMemory back =
            Plane(kWindow, PlatformKernel::SurfacePlane::BackColour);
        EXPECT_EQ(back.width, size[0]);
        EXPECT_EQ(Differences(back, kColourWord, {0, 0, size[0], size[1]}),
                  std::vector<std::string>{});
    }
}
// Depth 0.75 and stencil 7 into the window's depth buffer of 24 depth bits with the stencil
// value in the top byte of each word; the colour cleared beside them.
TEST_P(ClearPixelsTest, ADepthAndStencilClearWritesTheirValuesInTheirFormat)
{
    ASSERT_NO_FATAL_FAILURE(AttachWindow(kWindow, 24, 10));
    m_hostState.clearDepth = 0.75;
    m_hostState.clearStencil = 7;
    m_hostState.stencilWriteMasks[0] = 0xFF;
    m_hostState.depthWriteMask = 1;
    ASSERT_NO_FATAL_FAILURE(Clear({0.25f, 0.5f, 0.75f, 1.0f}, 0x4000 | 0x100 | 0x400));
    const PlatformKernel::SurfaceMemory depth = Plane(kWindow, PlatformKernel::SurfacePlane::Depth);
    ASSERT_EQ(depth.bytesPerPixel, 4u);
    EXPECT_EQ(Differences(depth, 7u << 24 | 0xBFFFFFu, {0, 0, 24, 10}), std::vector<std::string>{});
    EXPECT_EQ(Differences(Plane(kWindow, PlatformKernel::SurfacePlane::BackColour), kColourWord,
                          {0, 0, 24, 10}),
              std::vector<std::string>{});
}
// The family-7 clear processor's render-target clear of the window's back buffer (a single
// layer) between two clears of the front end, in one command buffer: the first front-end
// clear is covered whole, the second (scissored to x 5 to 17, y 3 to 11) lands over it, and
// the second surface stays untouched.
TEST_P(ClearPixelsTest, AClearProcessorsRenderTargetClearBetweenTwoDrawsColoursEveryPixel)
{
    ASSERT_NO_FATAL_FAILURE(AttachWindow(kOther, 16, 8));
    ASSERT_NO_FATAL_FAILURE(AttachWindow(kWindow, 40, 20));
    auto* clear =
        dynamic_cast<GHAL3D::CGen5_75ClearProcessor*>(m_drawing->hw.ghal->ClearProcessor());
    ASSERT_NE(clear, nullptr) << "the family's own clear processor";
    ASSERT_NO_FATAL_FAILURE(ClearUnflushed({0.0f, 1.0f, 0.0f, 1.0f}, 0x4000));
    const unsigned int back = m_drawing->hw.surfaceStates[kG575SlotBackLeft];
    ASSERT_NE(back, 0u) << "the back buffer's surface state";
    // (1, 0, 0.5, 0.25) as 8-8-8-8 (alpha, red, green, blue from the top byte): 0.5 x 255 =
    // 127.5 rounds to 128, 0.25 x 255 = 63.75 to 64.
    const float colour[4] = {1.0f, 0.0f, 0.5f, 0.25f};
    ASSERT_EQ(clear->ClearRenderTarget(back, colour), GHAL3D::RETVAL_SUCCESS);
    m_hostState.scissorEnable = 1;
    const int32_t cache[4] = {5, 17, 3, 11}; // minimum x, maximum x, minimum y, maximum y
    std::memcpy(m_drawing->hw.scissorCache, cache, sizeof(cache));
    ASSERT_NO_FATAL_FAILURE(ClearUnflushed({0.25f, 0.5f, 0.75f, 1.0f}, 0x4000));
    ASSERT_NO_FATAL_FAILURE(FlushAndExpectRuns());

    const PlatformKernel::SurfaceMemory plane =
        Plane(kWindow, PlatformKernel::SurfacePlane::BackColour);
    std::vector<std::string> wrong;
    for (uint32_t y = 0; y < 20 && wrong.size() < 8; ++y)
    {
        for (uint32_t x = 0; x < 40 && wrong.size() < 8; ++x)
        {
            uint32_t value = 0;
            std::memcpy(&value, plane.bytes + uint64_t(y) * plane.pitch + 4 * x, 4);
            const bool second = x >= 5 && x < 18 && y >= 3 && y < 12;
            if (value != (second ? kColourWord : 0x40FF0080u))
            {
                wrong.push_back("(" + std::to_string(x) + ", " + std::to_string(y) +
                                "): " + std::to_string(value));
            }
        }
    }
    EXPECT_EQ(wrong, std::vector<std::string>{});
    const uint32_t none[4] = {0, 0, 0, 0};
    for (PlatformKernel::SurfacePlane p :
         {PlatformKernel::SurfacePlane::FrontColour, PlatformKernel::SurfacePlane::BackColour})
    {
        EXPECT_EQ(Differences(Plane(kOther, p), 0, none), std::vector<std::string>{})
            << "the second surface";
    }
}
} // namespace
