// FrameCompileFailureTest.cpp: the host's frame (tools/frame/HostFrame.h) with a vertex or a
// fragment program the shader compiler cannot turn into a kernel (its compiler answers 2, the
// word of a shader it refuses, or 8 when it runs short of memory; the other stage's is the real
// one): the programs are created (the translation takes them), but the triangle's draw binds no
// pipeline, so the triangle's primitive reaches no submitted buffer, the frame names the stage
// whose kernel failed and the compiler's word, and the context's error is an invalid operation
// (out of memory for a compiler short of it). A good frame on the same context afterwards draws
// its triangle.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/DrawContextFixture.h"
#include "support/HostFrameFixture.h"
#include "tools/frame/HostFrame.h"
#include "tools/listing/CommandListing.h"
#include "tools/programs/SamplePrograms.h"

namespace
{
using gfxframe::FrameResult;
using gfxframe::FrameVertex;
using PlatformHost::PPStreamBuilder;

constexpr uint32_t kWindowSurface = 1;

// The compiler's answer for a shader it cannot turn into a kernel: unsupported (2) by default,
// or out of system memory (8).
GHAL3D::RETVAL g_refused = 2;

GHAL3D::RETVAL RefuseVertex(const void*, PLATFORM, const G4HDL::S3DKernelHardwareCapabilities&,
                            const GHAL3D::CVertexShader*,
                            const GHAL3D::SGen4VertexShaderKernelProgramCacheKey*,
                            GHAL3D::CGen4VertexShaderKernelProgram*& out)
{
    out = nullptr;
    return g_refused;
}

GHAL3D::RETVAL RefusePixel(const void*, PLATFORM, const G4HDL::S3DKernelHardwareCapabilities&,
                           const GHAL3D::CPixelShader*,
                           const GHAL3D::SGen4PixelShaderKernelProgramCacheKey*,
                           GHAL3D::CGen4PixelShaderKernelProgram*& out)
{
    out = nullptr;
    return g_refused;
}

// For the length of a test: the real vertex and pixel kernel compilers in place of the
// fixture's doubles, except for a stage Refuse names, whose compiler answers `word`.
class ShaderKernelCompilers
{
public:
    ShaderKernelCompilers()
        : m_vertex(GHAL3D::CGen4VertexShaderKernelProgram::Compiler),
          m_pixel(GHAL3D::CGen4PixelShaderKernelProgram::Compiler)
    {
        Refuse(nullptr, 2);
    }
    ~ShaderKernelCompilers()
    {
        GHAL3D::CGen4VertexShaderKernelProgram::Compiler = m_vertex;
        GHAL3D::CGen4PixelShaderKernelProgram::Compiler = m_pixel;
    }
    ShaderKernelCompilers(const ShaderKernelCompilers&) = delete;
    ShaderKernelCompilers& operator=(const ShaderKernelCompilers&) = delete;

    // "vertex", "fragment", or null for none.
    void Refuse(const char* stage, GHAL3D::RETVAL word)
    {
        g_refused = word;
        const std::string s = stage != nullptr ? stage : "";
        GHAL3D::CGen4VertexShaderKernelProgram::Compiler = s == "vertex" ? &RefuseVertex : nullptr;
        GHAL3D::CGen4PixelShaderKernelProgram::Compiler = s == "fragment" ? &RefusePixel : nullptr;
    }

private:
    GHAL3D::CGen4VertexShaderKernelProgram::PFNCOMPILE m_vertex;
    GHAL3D::CGen4PixelShaderKernelProgram::PFNCOMPILE m_pixel;
};

class FrameCompileFailureTest : public gfxtest::DrawContextTest
{
protected:
    static constexpr uint32_t kWidth = 32;
    static constexpr uint32_t kHeight = 24;

    FrameCompileFailureTest() { gfxframe::PrepareHostState(m_hostState, kWidth, kHeight); }

    void SetUp() override
    {
        gfxtest::DrawContextTest::SetUp();
        ASSERT_TRUE(gfxtest::AddWindowSurface(kServiceBase, kWindowSurface,
                                              m_drawing->modeBits & gfxtest::kColourFormatBits,
                                              kWidth, kHeight));
        ASSERT_TRUE(PlatformKernel::SetCommandBufferFlags(kServiceBase, 0x2));
        ASSERT_EQ(m_gld.gldAttachDrawable(m_drawing, 80, &m_window, 0), 2);
        gfxframe::DefaultTriangle(m_vertices);
    }

    gfxframe::FrameEntries Entries() const { return gfxtest::HostFrameEntries(m_gld, true); }

    // A frame with the two programs; the 3D primitives of the buffers it submitted (their
    // first two words: header and vertex count).
    FrameResult FrameWith(const PPStreamBuilder& vertex, const PPStreamBuilder& fragment,
                          std::vector<std::vector<uint32_t>>& primitives)
    {
        PlatformKernel::ClearSubmittedBuffers();
        gfxframe::HostFrame frame(Entries(), m_shared, m_drawing, m_hostState);
        frame.UsePrograms(vertex, fragment);
        uint32_t init = 0;
        std::string stop;
        FrameResult r;
        EXPECT_TRUE(frame.Begin(&init, stop)) << stop;
        if (stop.empty())
        {
            r = frame.Draw(m_vertices, gfxframe::FirstFrameChanges());
        }
        frame.End();
        for (const PlatformKernel::SubmittedBuffer& buffer : PlatformKernel::SubmittedBuffers())
        {
            EXPECT_TRUE(buffer.fault.empty()) << buffer.fault;
            for (const std::string& line : gfxlisting::ListBuffer(buffer, 0))
            {
                const size_t at = line.find("  3D primitive: ");
                if (at == std::string::npos)
                {
                    continue;
                }
                const std::string words = line.substr(at + 16);
                primitives.push_back(
                    {static_cast<uint32_t>(std::stoul(words.substr(0, 8), nullptr, 16)),
                     static_cast<uint32_t>(std::stoul(words.substr(9, 8), nullptr, 16))});
            }
        }
        PlatformKernel::ClearSubmittedBuffers();
        return r;
    }

    GLDDrawableRec m_window = {0x57, 0x1, 0, 0};
    FrameVertex m_vertices[3];
    ShaderKernelCompilers m_compilers;
};

GFXTEST_INSTANTIATE_ROADS(FrameCompileFailureTest);

constexpr uint32_t kTriangleList = 0x7b001004u;

TEST_P(FrameCompileFailureTest, AProgramTheCompilerRefusesDrawsNoTriangleAndTheFrameNamesItsStage)
{
    struct Case
    {
        const char* stage;
        uint32_t shaderType; // the layer's stage number the driver reports
        GHAL3D::RETVAL word; // the compiler's answer
        uint32_t glError;    // invalid operation, or out of memory for a compiler short of it
        const char* text;    // the frame's report
    };
    const Case cases[] = {
        {"fragment", 4, 2, 0x502u,
         "the fragment program could not be compiled into a kernel (word 0x2): the triangle was "
         "not drawn"},
        {"vertex", 0, 2, 0x502u,
         "the vertex program could not be compiled into a kernel (word 0x2): the triangle was "
         "not drawn"},
        // The binding frees system memory and tries again; the compiler stays short.
        {"fragment", 4, 8, 0x505u,
         "the fragment program could not be compiled into a kernel (word 0x8): the triangle was "
         "not drawn"},
        // Unsupported with the memory bit beside it is not a shortage.
        {"vertex", 0, 0xA, 0x502u,
         "the vertex program could not be compiled into a kernel (word 0xa): the triangle was "
         "not drawn"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.stage) + " " + std::to_string(c.word));
        m_compilers.Refuse(c.stage, c.word);
        std::vector<std::vector<uint32_t>> primitives;
        const FrameResult r = FrameWith(gfxprograms::PassThroughVertexProgram(),
                                        gfxprograms::ColourFragmentProgram(), primitives);
        EXPECT_EQ(r.swapResult, 0);
        for (const std::vector<uint32_t>& p : primitives)
        {
            EXPECT_FALSE(p[0] == kTriangleList && p[1] == 3) << "the triangle reached the GPU";
        }
        EXPECT_EQ(r.kernelFailure[0], c.shaderType);
        EXPECT_EQ(r.kernelFailure[1], c.word);
        EXPECT_EQ(r.stop, c.text);
        EXPECT_EQ(m_gld.gldGetError(m_drawing), c.glError);
    }
    // The same programs compiled draw their triangle on the same context, and the report is
    // gone.
    m_compilers.Refuse(nullptr, 2);
    std::vector<std::vector<uint32_t>> primitives;
    const FrameResult r = FrameWith(gfxprograms::PassThroughVertexProgram(),
                                    gfxprograms::ColourFragmentProgram(), primitives);
    EXPECT_EQ(r.stop, "");
    EXPECT_EQ(r.kernelFailure[1], 0u);
    bool triangle = false;
    for (const std::vector<uint32_t>& p : primitives)
    {
        triangle = triangle || (p[0] == kTriangleList && p[1] == 3);
    }
    EXPECT_TRUE(triangle);
    EXPECT_EQ(m_gld.gldGetError(m_drawing), 0u);
}
} // namespace
