// DrawContextFixture.h: gfxtest::DrawContextTest, a context made by the front end with the
// layer's own classes for every interface (the built-in factory table) that can draw.
//
// m_drawing is made on the double-buffered 8-8-8-8 format with depth and stencil (the fixture's
// m_ctx, on the layer doubles, stays for what needs it); a vertex shader writing the position and
// a pixel shader writing one colour are bound in its default software state context
// (BindShaders), their kernels are compiled (a geometry kernel too, when the state needs one)
// and the submitted buffers are cleared. A test can choose some factory
// rows itself before the context is made (ChooseRows: the doubles' table is given, so a row can
// be taken from it). Record() puts the recording state processor (StateProcessorDouble.h) over
// the context's own in GLDContextRec::stateProcessor; it is handed back before the contexts go.
//
// Vertex helpers: Numbered(n) gives n host vertices whose every attribute is distinct (vertex i
// has position (i, i + 0.25, 0.5, 1) and colour (i + 0.5, 1, 2, 3)), and the kernel's vertex
// buffers of the context are read back with VertexBuffers(). Draw draws three vertices straight
// through the layer's interfaces; DrawAndFlush then flushes and lists the one buffer the kernel
// received.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/GLRenderer/Tovik/Gen575/draw/g575_vertexformat.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivatePrimitiveProcessor.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "Platform/Host/HostVertex.h"
#include "support/KernelCompilerDoubles.h"
#include "support/RoadContextFixture.h"
#include "support/StateProcessorDouble.h"
#include "support/shader/ShaderProgramText.h"
#include "tools/listing/CommandListing.h"

namespace gfxtest
{
// What the kernel received of the draws since a test's last look: the topologies the front end
// set, in order (from the recording state processor's log), and for each primitive command the
// vertices it draws, named by the x of each position (read back from its vertex buffer).
struct KernelPrimitives
{
    std::vector<unsigned int> topologies;
    std::vector<std::vector<int>> vertices;
    // Where each primitive's first vertex lies in the kernel's vertex buffer (valid until the
    // context takes its buffers back).
    std::vector<const uint8_t*> starts;
};

class DrawContextTest : public RoadContextTest
{
protected:
    void SetUp() override
    {
        RoadContextTest::SetUp();
        const GHAL3D::SInterfaceFactoryTable doubles = m_hal->Table();
        m_hal->Table() = GHAL3D::DefaultInterfaceFactoryTable();
        ChooseRows(m_hal->Table(), doubles);
        m_drawing = MakeContext(m_deep);
        ASSERT_NE(m_drawing, nullptr);
        ASSERT_NO_FATAL_FAILURE(BindShaders(m_drawing));
        PlatformKernel::ClearSubmittedBuffers();
        PlatformKernel::ClearLog();
    }

    void TearDown() override
    {
        if (m_recorder != nullptr)
        {
            for (GLDContextRec* ctx : m_made)
            {
                if (ctx->stateProcessor == m_recorder.get())
                {
                    ctx->stateProcessor = m_recorder->Inner();
                }
            }
        }
        RoadContextTest::TearDown();
        m_recorder.reset();
    }

    virtual void ChooseRows(GHAL3D::SInterfaceFactoryTable&, const GHAL3D::SInterfaceFactoryTable&)
    {
    }

    // A vertex shader moving the position and a pixel shader writing one constant colour,
    // bound.
    static void BindShaders(GLDContextRec* ctx)
    {
        namespace ir = gfxtest::ir;
        GHAL3D::CPrivateStateProcessor* sp = ctx->hw.ghal->StateProcessor();
        GHAL3D::CVertexShader* vertex = nullptr;
        ASSERT_EQ(GHAL3D::CVertexShader::Create(GHAL3D::SHADER_VERSION_1, vertex), 1u);
        vertex->DeclareInput(0, GHAL3D::SHADER_USAGE_POSITION, GHAL3D::SHADER_MASK_XYZW);
        vertex->DeclareOutput(0, GHAL3D::SHADER_USAGE_POSITION, 0, GHAL3D::SHADER_MASK_XYZW);
        ASSERT_EQ(AppendProgram(*vertex, {ir::Mov(ir::DOut(0), ir::In(0))}), 1u);
        const unsigned int vs = sp->CreateVertexShader(vertex);
        GHAL3D::CVertexShader::Delete(vertex);
        GHAL3D::CPixelShader* pixel = nullptr;
        ASSERT_EQ(GHAL3D::CPixelShader::Create(GHAL3D::SHADER_VERSION_1, pixel), 1u);
        pixel->DeclareOutput(0, GHAL3D::SHADER_USAGE_COLOR, 0, GHAL3D::SHADER_MASK_XYZW);
        ASSERT_EQ(AppendProgram(*pixel, {ir::Mov(ir::DOut(0), ir::ImmF4(1.0f, 0.5f, 0.25f, 1.0f))}),
                  1u);
        const unsigned int ps = sp->CreatePixelShader(pixel);
        GHAL3D::CPixelShader::Delete(pixel);
        ASSERT_TRUE(sp->SetVertexShader(vs));
        ASSERT_TRUE(sp->SetPixelShader(ps));
    }

    // The recording state processor over the drawing context's own, in its place.
    RecordingStateProcessor& Record()
    {
        if (m_recorder == nullptr)
        {
            m_recorder.reset(new RecordingStateProcessor(m_drawing->hw.ghal->StateProcessor()));
            m_drawing->stateProcessor = m_recorder.get();
        }
        return *m_recorder;
    }

    // Programs the immediate-mode layout of the attribute mask, as the dispatch update would.
    void UseLayout(uint16_t mask)
    {
        m_drawing->hw.wantedAttributeMask = mask;
        SetGHALVertexFormat(m_drawing);
    }

    static std::vector<GLDVertex> Numbered(uint32_t n)
    {
        std::vector<GLDVertex> vertices;
        for (uint32_t i = 0; i < n; ++i)
        {
            const float f = static_cast<float>(i);
            vertices.push_back(PlatformHost::VertexBuilder()
                                   .Position(f, f + 0.25f, 0.5f, 1.0f)
                                   .Color(f + 0.5f, 1.0f, 2.0f, 3.0f)
                                   .SecondaryColor(f, -1.0f, -2.0f, -3.0f)
                                   .Attribute10(f, 10.0f, 11.0f, 12.0f)
                                   .Attribute11(f + 0.125f)
                                   .Attribute12(f + 0.375f)
                                   .EdgeFlag(true)
                                   .TexCoord(0, f, 100.0f)
                                   .TexCoord(1, f, 101.0f)
                                   .TexCoord(2, f, 102.0f)
                                   .TexCoord(7, f, 107.0f)
                                   .HostBytes(0xA5)
                                   .Build());
        }
        return vertices;
    }

    std::vector<PlatformKernel::VertexBufferInfo> VertexBuffers() const
    {
        return PlatformKernel::VertexBuffers(m_drawing->connection);
    }

    // The draws since the last look (KernelPrimitives): the draw calls are flushed, each
    // buffer's primitives after its whole state are matched with the vertex buffer they drew
    // from (a new one follows every buffer), and each vertex's position x is read back from
    // vertices of `vertexBytes` bytes. The log and the kernel's buffers are cleared.
    KernelPrimitives ReadPrimitives(RecordingStateProcessor& rec, uint32_t vertexBytes)
    {
        KernelPrimitives read;
        for (const std::string& call : rec.log.Starting("SetPrimitiveTopology("))
        {
            read.topologies.push_back(static_cast<unsigned int>(std::stoul(call.substr(21))));
        }
        rec.log.events.clear();
        std::vector<std::vector<std::pair<uint32_t, uint32_t>>> perBuffer;
        for (const std::vector<std::string>& listing : FlushAndList())
        {
            std::vector<std::pair<uint32_t, uint32_t>> primitives;
            for (const std::string& line : listing)
            {
                if (line.find("load register immediate") != std::string::npos)
                {
                    primitives.clear(); // the state's own primitive lies before
                }
                const size_t at = line.find("3D primitive: ");
                if (at != std::string::npos)
                {
                    const std::string words = line.substr(at + 14);
                    primitives.emplace_back(std::stoul(words.substr(9, 8), nullptr, 16),
                                            std::stoul(words.substr(18, 8), nullptr, 16));
                }
            }
            if (!primitives.empty())
            {
                perBuffer.push_back(primitives);
            }
        }
        PlatformKernel::ClearSubmittedBuffers();
        const std::vector<PlatformKernel::VertexBufferInfo> buffers = VertexBuffers();
        EXPECT_LE(perBuffer.size(), buffers.size());
        const size_t firstBuffer = buffers.size() - perBuffer.size();
        for (size_t b = 0; b < perBuffer.size(); ++b)
        {
            const uintptr_t address = reinterpret_cast<uintptr_t>(buffers[firstBuffer + b].address);
            const uint8_t* base = reinterpret_cast<const uint8_t*>((address + 15) & ~uintptr_t(15));
            for (const auto& primitive : perBuffer[b])
            {
                std::vector<int> vertices;
                for (uint32_t v = 0; v < primitive.first; ++v)
                {
                    float x = 0;
                    std::memcpy(&x, base + (primitive.second + v) * vertexBytes, sizeof(x));
                    vertices.push_back(static_cast<int>(x));
                }
                read.vertices.push_back(vertices);
                read.starts.push_back(base + primitive.second * vertexBytes);
            }
        }
        return read;
    }

    // Draws a triangle list of three vertices with the bound shaders as the front end does (the
    // binding, then the state and the primitive in one reservation).
    void Draw()
    {
        GHAL3D::CContext* hal = m_drawing->hw.ghal;
        GHAL3D::CPrivateStateProcessor* sp = hal->StateProcessor();
        GHAL3D::CPrivatePrimitiveProcessor* primitive = hal->PrimitiveProcessor();
        GHAL3D::CPrivateCommandTransport* transport = hal->CommandTransport();

        sp->SetPrimitiveTopology(GHAL3D::PRIMITIVE_TOPOLOGY_TYPE(10)); // a triangle list
        primitive->SetAccessType(GHAL3D::PRIMITIVE_ACCESS_SEQUENTIAL);
        primitive->SetStartVertex(0);
        primitive->SetVertexCount(3);
        ASSERT_EQ(sp->BindPipeline(), GHAL3D::RETVAL_SUCCESS);
        ASSERT_EQ(sp->ValidateState(), GHAL3D::RETVAL_SUCCESS);
        const unsigned int size = sp->GetSendStateSize() + primitive->GetPrimitiveSize();
        unsigned char* start = nullptr;
        ASSERT_EQ(transport->GetSpace(size, start), GHAL3D::RETVAL_SUCCESS);
        unsigned char* position = start;
        ASSERT_EQ(sp->SendState(position), GHAL3D::RETVAL_SUCCESS);
        const GHAL3D::PIPETAG tag = hal->ResourceManager()->GetPipelineTag();
        ASSERT_EQ(primitive->SendPrimitive(position), GHAL3D::RETVAL_SUCCESS);
        // The front end's patch-header sizes are the most a header can take (its padding depends
        // on where it lands): what the state took less is handed back.
        ASSERT_LE(position, start + size);
        ASSERT_GE(position, start + primitive->GetPrimitiveSize());
        EXPECT_EQ(hal->ResourceManager()->GetPipelineTag(), tag + 1) << "the primitive's tag";
        transport->PutSpace(static_cast<unsigned int>(start + size - position));
    }

    // Draw, then a flush; the listing of the one buffer the kernel received.
    void DrawAndFlush(std::vector<std::string>& listing)
    {
        ASSERT_NO_FATAL_FAILURE(Draw());
        ASSERT_EQ(m_gld.gldFlush(m_drawing), 0);

        const std::vector<PlatformKernel::SubmittedBuffer> buffers =
            PlatformKernel::SubmittedBuffers();
        ASSERT_EQ(buffers.size(), 1u);
        ASSERT_TRUE(buffers[0].ended);
        listing = gfxlisting::ListBuffer(buffers[0], 0);
    }

    // Flushes the drawing context and lists every buffer the kernel received since the last
    // clear, in order.
    std::vector<std::vector<std::string>> FlushAndList()
    {
        m_gld.gldFlush(m_drawing);
        std::vector<std::vector<std::string>> listings;
        const std::vector<PlatformKernel::SubmittedBuffer> buffers =
            PlatformKernel::SubmittedBuffers();
        for (size_t i = 0; i < buffers.size(); ++i)
        {
            listings.push_back(gfxlisting::ListBuffer(buffers[i], i));
        }
        return listings;
    }

    KernelCompileScript m_script;
    GLDContextRec* m_drawing = nullptr;
    std::unique_ptr<RecordingStateProcessor> m_recorder;
};
} // namespace gfxtest
