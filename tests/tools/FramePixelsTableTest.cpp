// FramePixelsTableTest.cpp: frames of the host's kind (tools/frame/HostFrame.h) drawn by the
// stand-in GPU through the front end, each compared pixel by pixel with its own reference made
// in the test by the plain rasteriser (support/ReferenceRaster.h), which does its own blending,
// write masking and depth test: a triangle blended (source alpha, one minus source alpha) over
// the cleared background, a triangle drawn with the green channel's write mask off, and two
// overlapping triangles at different depths with the depth test (less) on and off.
//
// The window is the fixture's 8-8-8-8 format with depth; the kernels are compiled by the
// layer's own compilers. A channel must hold a value that some colour within 1 in 255 of the
// reference's rounds to (nearest); a pixel the reference leaves at the clear colour holds the
// clear colour's own rounding exactly. When a comparison fails the rendered picture and the
// reference are written under the build folder's "rendered" folder.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/g575_clear.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "Platform/GPU/StandInGPU.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/DrawContextFixture.h"
#include "support/ReferenceRaster.h"
#include "support/RenderedPng.h"
#include "tools/frame/HostFrame.h"

namespace
{
using gfxframe::FrameVertex;

constexpr uint32_t kWindowSurface = 1;
constexpr uint16_t kGLSrcAlpha = 0x302;
constexpr uint16_t kGLOneMinusSrcAlpha = 0x303;
constexpr uint16_t kGLLess = 0x201;

// A channel in 8 bits, rounded to nearest.
int Stored(double v)
{
    const double c = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    return static_cast<int>(c * 255 + 0.5);
}

FrameVertex Vertex(float x, float y, float z, const float (&rgba)[4])
{
    FrameVertex v = {{x, y, z, 1.0f}, {rgba[0], rgba[1], rgba[2], rgba[3]}};
    return v;
}

class FramePixelsTableTest : public gfxtest::DrawContextTest
{
protected:
    static constexpr uint32_t kWidth = 64;
    static constexpr uint32_t kHeight = 48;

    FramePixelsTableTest() { gfxframe::PrepareHostState(m_hostState, kWidth, kHeight); }

    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        m_vertexCompiler = GHAL3D::CGen4VertexShaderKernelProgram::Compiler;
        m_pixelCompiler = GHAL3D::CGen4PixelShaderKernelProgram::Compiler;
        GHAL3D::CGen4VertexShaderKernelProgram::Compiler = nullptr;
        GHAL3D::CGen4PixelShaderKernelProgram::Compiler = nullptr;
        PlatformGPU::EnableExecution(true);
        PlatformKernel::SurfaceWords surface;
        surface.words[0] = m_drawing->modeBits & (0xF | 0x3000000); // colour and depth
        surface.words[1] = kWidth;
        surface.words[2] = kHeight;
        ASSERT_TRUE(PlatformKernel::AddSurface(kServiceBase, kWindowSurface, surface));
        ASSERT_TRUE(PlatformKernel::SetCommandBufferFlags(kServiceBase, 0x2));
        const int32_t attached = m_gld.gldAttachDrawable(m_drawing, 80, &m_window, 0);
        ASSERT_TRUE(attached == 2 || attached == 3) << attached;
        gfxframe::FrameEntries e;
        e.gldInitDispatch = m_gld.gldInitDispatch;
        e.gldUpdateDispatch = m_gld.gldUpdateDispatch;
        e.gldCreatePipelineProgram = m_gld.gldCreatePipelineProgram;
        e.gldUnbindPipelineProgram = m_gld.gldUnbindPipelineProgram;
        e.gldDestroyPipelineProgram = m_gld.gldDestroyPipelineProgram;
        m_frame.reset(new gfxframe::HostFrame(e, m_shared, m_drawing, m_hostState));
        uint32_t init = 0;
        std::string stop;
        ASSERT_TRUE(m_frame->Begin(&init, stop)) << stop;
        ASSERT_EQ(init, 5u) << "hardware vertex processing";
        PlatformKernel::ClearExecutions();
    }
    void TearDown() override
    {
        m_frame.reset();
        m_gld.gldAttachDrawable(m_drawing, 0, nullptr, 0);
        g575ReleasePassThroughShaders(m_drawing);
        PlatformGPU::EnableExecution(false);
        GHAL3D::CGen4VertexShaderKernelProgram::Compiler = m_vertexCompiler;
        GHAL3D::CGen4PixelShaderKernelProgram::Compiler = m_pixelCompiler;
        gfxtest::DrawContextTest::TearDown();
    }

    // The frame: the update with every piece of state, the clear, the triangles in order, the
    // swap; every buffer the GPU ran reached its end.
    void DrawFrame(const std::vector<std::vector<FrameVertex>>& triangles)
    {
        gfxframe::FrameResult r;
        m_frame->Update(gfxframe::FirstFrameChanges(), r);
        ASSERT_EQ(r.stop, "");
        m_frame->Clear();
        for (const std::vector<FrameVertex>& t : triangles)
        {
            m_frame->Triangle(t.data(), r);
            ASSERT_EQ(r.stop, "");
        }
        m_frame->Swap(r);
        ASSERT_EQ(r.stop, "");
        const std::vector<PlatformKernel::ExecutionRecord> runs = PlatformKernel::Executions();
        ASSERT_FALSE(runs.empty());
        for (const PlatformKernel::ExecutionRecord& record : runs)
        {
            EXPECT_TRUE(record.run);
            ASSERT_EQ(record.error, "") << "buffer " << record.id;
        }
    }

    // A frame triangle in the picture's window coordinates (row 0 the top).
    static std::vector<gfxtest::RefVertex> InWindow(const std::vector<FrameVertex>& t)
    {
        std::vector<gfxtest::RefVertex> out(3);
        for (int i = 0; i < 3; ++i)
        {
            const float w = t[i].position[3];
            out[i].x = (1.0f + t[i].position[0] / w) * kWidth / 2;
            out[i].y = kHeight - (1.0f + t[i].position[1] / w) * kHeight / 2;
            out[i].z = (1.0f + t[i].position[2] / w) / 2;
            out[i].w = w;
            std::memcpy(out[i].rgba, t[i].color, sizeof(out[i].rgba));
        }
        return out;
    }

    // The clear colour as the 8-bit surface holds it.
    void ClearColour(float (&out)[4]) const
    {
        for (int k = 0; k < 4; ++k)
        {
            out[k] = Stored(m_hostState.clearColor[k]) / 255.0f;
        }
    }

    // Compares the back buffer with `reference`; `touched` marks the pixels the reference drew
    // (the others must hold the clear colour exactly). Writes both pictures as `name`.png and
    // `name`-reference.png on failure.
    void Compare(const std::string& name, const gfxtest::RefImage& reference,
                 const std::vector<bool>& touched)
    {
        PlatformKernel::SurfaceMemory plane;
        ASSERT_TRUE(PlatformKernel::SurfacePlaneMemory(
            kServiceBase, kWindowSurface, PlatformKernel::SurfacePlane::BackColour, plane));
        ASSERT_NE(plane.bytes, nullptr);
        ASSERT_EQ(plane.bytesPerPixel, 4u);
        ASSERT_GE(plane.width, kWidth);
        ASSERT_GE(plane.height, kHeight);
        uint32_t wrong = 0;
        std::string first;
        for (uint32_t y = 0; y < kHeight; ++y)
        {
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                const uint8_t* p = plane.bytes + uint64_t(y) * plane.pitch + x * 4;
                const int got[4] = {p[2], p[1], p[0], p[3]}; // B8G8R8A8 in memory
                const float* want = reference.At(x, y);
                const bool in = touched[size_t(y) * kWidth + x];
                const double slack = in ? 1.0 / 255 : 0.0;
                bool bad = false;
                for (int k = 0; k < 4; ++k)
                {
                    bad =
                        bad || got[k] < Stored(want[k] - slack) || got[k] > Stored(want[k] + slack);
                }
                if (bad && ++wrong <= 12)
                {
                    first += "(" + std::to_string(x) + ", " + std::to_string(y) + ") got " +
                             std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                             std::to_string(got[2]) + " " + std::to_string(got[3]) + ", want " +
                             std::to_string(want[0] * 255) + " " + std::to_string(want[1] * 255) +
                             " " + std::to_string(want[2] * 255) + " " +
                             std::to_string(want[3] * 255) + "\n";
                }
            }
        }
        if (wrong != 0)
        {
            std::string error;
            gfxtest::WriteRenderedPng(name, plane.bytes, kWidth, kHeight, plane.pitch, error);
            gfxtest::WriteRenderedPng(name + "-reference", reference.Bgra8(), kWidth, kHeight,
                                      error);
        }
        EXPECT_EQ(wrong, 0u) << name << ": the first wrong pixels\n" << first;
    }

    GLDDrawableRec m_window = {0x57, 0x1, kWindowSurface, 0};
    std::unique_ptr<gfxframe::HostFrame> m_frame;
    GHAL3D::CGen4VertexShaderKernelProgram::PFNCOMPILE m_vertexCompiler = nullptr;
    GHAL3D::CGen4PixelShaderKernelProgram::PFNCOMPILE m_pixelCompiler = nullptr;
};

GFXTEST_INSTANTIATE_ROADS(FramePixelsTableTest);

// A triangle whose corners have different colours and alphas.
std::vector<FrameVertex> TranslucentTriangle()
{
    return {Vertex(-0.75f, -0.75f, 0.0f, {1.0f, 0.0f, 0.0f, 0.25f}),
            Vertex(0.75f, -0.5f, 0.0f, {0.0f, 1.0f, 0.0f, 0.5f}),
            Vertex(0.0f, 0.8f, 0.0f, {0.0f, 0.0f, 1.0f, 0.875f})};
}

// Blending with source alpha and one minus source alpha, for colour and alpha alike:
// result = source * a + destination * (1 - a), the destination the stored clear colour.
TEST_P(FramePixelsTableTest, ATriangleBlendsOverTheClearedBackground)
{
    m_hostState.blendEnable = 1;
    m_hostState.blendSourceRGB = m_hostState.blendSourceAlpha = kGLSrcAlpha;
    m_hostState.blendDestinationRGB = m_hostState.blendDestinationAlpha = kGLOneMinusSrcAlpha;
    const std::vector<FrameVertex> t = TranslucentTriangle();
    ASSERT_NO_FATAL_FAILURE(DrawFrame({t}));

    float clear[4];
    ClearColour(clear);
    gfxtest::RefImage reference(kWidth, kHeight, clear);
    std::vector<bool> touched(size_t(kWidth) * kHeight, false);
    const std::vector<gfxtest::RefVertex> r = InWindow(t);
    const uint32_t count =
        gfxtest::RasteriseTriangle(r[0], r[1], r[2], kWidth, kHeight,
                                   [&](uint32_t x, uint32_t y, float, const float rgba[4])
                                   {
                                       float* d = reference.At(x, y);
                                       const float a = rgba[3];
                                       for (int k = 0; k < 4; ++k)
                                       {
                                           d[k] = rgba[k] * a + d[k] * (1.0f - a);
                                       }
                                       touched[size_t(y) * kWidth + x] = true;
                                   });
    EXPECT_GT(count, 500u);
    Compare("blend-source-alpha", reference, touched);
}

// The green channel's write mask off: green keeps the clear colour's value, the other channels
// take the triangle's.
TEST_P(FramePixelsTableTest, AColourWriteMaskLeavesItsChannelAlone)
{
    m_hostState.colorWriteMask[1] = 0;
    const std::vector<FrameVertex> t = TranslucentTriangle();
    ASSERT_NO_FATAL_FAILURE(DrawFrame({t}));

    float clear[4];
    ClearColour(clear);
    gfxtest::RefImage reference(kWidth, kHeight, clear);
    std::vector<bool> touched(size_t(kWidth) * kHeight, false);
    const std::vector<gfxtest::RefVertex> r = InWindow(t);
    const uint32_t count =
        gfxtest::RasteriseTriangle(r[0], r[1], r[2], kWidth, kHeight,
                                   [&](uint32_t x, uint32_t y, float, const float rgba[4])
                                   {
                                       float* d = reference.At(x, y);
                                       d[0] = rgba[0];
                                       d[2] = rgba[2];
                                       d[3] = rgba[3];
                                       touched[size_t(y) * kWidth + x] = true;
                                   });
    EXPECT_GT(count, 500u);
    Compare("write-mask-green", reference, touched);
}

// Two overlapping triangles, the first nearer (window depth 0.25) than the second (0.75):
// with the depth test (less) the first keeps the overlap, without it the second, drawn later,
// covers it. The depth buffer is cleared to 1.
TEST_P(FramePixelsTableTest, OverlappingTrianglesFollowTheDepthTestOnAndOff)
{
    const std::vector<FrameVertex> nearer = {Vertex(-0.9f, -0.8f, -0.5f, {1.0f, 0.0f, 0.0f, 1.0f}),
                                             Vertex(0.4f, -0.8f, -0.5f, {1.0f, 1.0f, 0.0f, 1.0f}),
                                             Vertex(-0.3f, 0.7f, -0.5f, {1.0f, 0.0f, 1.0f, 1.0f})};
    const std::vector<FrameVertex> farther = {Vertex(-0.4f, -0.6f, 0.5f, {0.0f, 0.0f, 1.0f, 1.0f}),
                                              Vertex(0.9f, -0.5f, 0.5f, {0.0f, 1.0f, 1.0f, 1.0f}),
                                              Vertex(0.3f, 0.9f, 0.5f, {0.0f, 1.0f, 0.0f, 1.0f})};
    for (const bool test : {true, false})
    {
        SCOPED_TRACE(test ? "depth test on" : "depth test off");
        m_hostState.depthTestEnable = test ? 1 : 0;
        m_hostState.depthFunction = kGLLess;
        PlatformKernel::ClearExecutions();
        ASSERT_NO_FATAL_FAILURE(DrawFrame({nearer, farther}));

        float clear[4];
        ClearColour(clear);
        gfxtest::RefImage reference(kWidth, kHeight, clear);
        std::vector<bool> touched(size_t(kWidth) * kHeight, false);
        std::vector<float> depth(size_t(kWidth) * kHeight, 1.0f);
        uint32_t overlap = 0;
        for (const std::vector<FrameVertex>* t : {&nearer, &farther})
        {
            const std::vector<gfxtest::RefVertex> r = InWindow(*t);
            gfxtest::RasteriseTriangle(r[0], r[1], r[2], kWidth, kHeight,
                                       [&](uint32_t x, uint32_t y, float z, const float rgba[4])
                                       {
                                           const size_t at = size_t(y) * kWidth + x;
                                           overlap += touched[at] ? 1 : 0;
                                           if (test && !(z < depth[at]))
                                           {
                                               return;
                                           }
                                           depth[at] = z;
                                           std::memcpy(reference.At(x, y), rgba, 4 * sizeof(float));
                                           touched[at] = true;
                                       });
        }
        EXPECT_GT(overlap, 200u) << "the triangles overlap";
        Compare(test ? "depth-less-on" : "depth-less-off", reference, touched);
    }
}
} // namespace
