// HostFrameFixture.h: what every test of the host's frame (tools/frame/HostFrame.h) sets up
// the same way: the frame's entries taken from the library's, the window's surface in the
// stand-in kernel that the drawable is attached to, and the layer's own kernel compilers.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/FrontEndFixture.h"
#include "tools/frame/HostFrame.h"

namespace gfxtest
{
// The frame's entries from the library's; with `withGetInteger` the frame also asks, after its
// triangle, whether a program's kernel failed.
inline gfxframe::FrameEntries HostFrameEntries(const FrontEndEntries& gld,
                                               bool withGetInteger = false)
{
    gfxframe::FrameEntries e;
    e.gldInitDispatch = gld.gldInitDispatch;
    e.gldUpdateDispatch = gld.gldUpdateDispatch;
    e.gldCreatePipelineProgram = gld.gldCreatePipelineProgram;
    e.gldUnbindPipelineProgram = gld.gldUnbindPipelineProgram;
    e.gldDestroyPipelineProgram = gld.gldDestroyPipelineProgram;
    if (withGetInteger)
    {
        e.gldGetInteger = gld.gldGetInteger;
    }
    return e;
}

// The window's surface in the stand-in kernel: format word `format` (the drawable's mode bits
// the test keeps), `width` x `height`.
inline ::testing::AssertionResult AddWindowSurface(uint32_t service, uint32_t surfaceId,
                                                   uint32_t format, uint32_t width, uint32_t height)
{
    PlatformKernel::SurfaceWords surface;
    surface.words[0] = format;
    surface.words[1] = width;
    surface.words[2] = height;
    if (!PlatformKernel::AddSurface(service, surfaceId, surface))
    {
        return ::testing::AssertionFailure()
               << "the window surface " << surfaceId << " was not added";
    }
    return ::testing::AssertionSuccess();
}

// Colour format bits of the drawable's mode, and colour with depth.
constexpr uint32_t kColourFormatBits = 0xF;
constexpr uint32_t kColourDepthFormatBits = 0xF | 0x3000000;
// The layer's own vertex and pixel kernel compilers in place of the fixture's doubles, from
// Use() until Restore() puts back the ones Use() found.
class RealKernelCompilers
{
public:
    void Use()
    {
        m_vertex = GHAL3D::CGen4VertexShaderKernelProgram::Compiler;
        m_pixel = GHAL3D::CGen4PixelShaderKernelProgram::Compiler;
        GHAL3D::CGen4VertexShaderKernelProgram::Compiler = nullptr;
        GHAL3D::CGen4PixelShaderKernelProgram::Compiler = nullptr;
    }
    void Restore() const
    {
        GHAL3D::CGen4VertexShaderKernelProgram::Compiler = m_vertex;
        GHAL3D::CGen4PixelShaderKernelProgram::Compiler = m_pixel;
    }

private:
    GHAL3D::CGen4VertexShaderKernelProgram::PFNCOMPILE m_vertex = nullptr;
    GHAL3D::CGen4PixelShaderKernelProgram::PFNCOMPILE m_pixel = nullptr;
};

// Every command buffer the frame submitted ran on the stand-in GPU to its end.
inline void ExpectEveryBufferRanToItsEnd()
{
    const std::vector<PlatformKernel::ExecutionRecord> runs = PlatformKernel::Executions();
    ASSERT_FALSE(runs.empty());
    for (const PlatformKernel::ExecutionRecord& record : runs)
    {
        EXPECT_TRUE(record.run);
        ASSERT_EQ(record.error, "") << "buffer " << record.id;
    }
}
} // namespace gfxtest
