// Immediate-mode rendering benchmark: what glrTovikRenderTriangles costs per call and per vertex
// with unchanged state, on a family-7 context of the layer's own classes made by the front end
// against the stand-in kernel, beside a plain copy of the bytes it writes, in the same run:
//
//   Memcpy/<layout>/<n>     one memcpy of n vertices of the layout and one primitive command
//                           (the yardstick)
//   Triangles/<layout>/<n>  glrTovikRenderTriangles of n records: the vertices through the
//                           vertex-emit routine into the vertex buffer, the binding, a sync that
//                           writes nothing, the primitive command
//   PrimitiveBuffer/<layout>/<n>  a draw with unchanged state as the host makes it with
//                           hardware vertex processing: gldUpdateDispatch with all change words
//                           zero, glrTovikBeginPrimitiveBuffer, the host's copy of n vertices
//                           already in the GPU layout, glrTovikEndPrimitiveBuffer (layout 0x100
//                           only); its goal: 300 vertices within 5x Memcpy of the same count
//
// Layouts: 0x100 (the position and the primary colour, 32 bytes, the loader's fast case) and
// 0x103 (the colour and two texture coordinate sets, 64 bytes). The goal: Triangles of 300
// records within 3x Memcpy of the same layout and count. New vertex and command buffers (and the
// whole state after each new command buffer) come in as they fill, so their cost is spread over
// the calls. The vertex and pixel kernels are compiled from the bound shaders by the layer's
// own compiler. Build in Release
// without the allocation counters; run with --benchmark_repetitions=7 (or more) and compare the
// medians; "per_vertex" is the time per vertex.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_dispatch.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_pixelformat.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primbuffer.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_render.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_vertexformat.h"
#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CPrivatePrimitiveProcessor.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "Platform/Host/HostFramework.h"
#include "Platform/Host/HostVertex.h"
#include "Platform/Kernel/KernelControl.h"
#include "support/KernelCompilerDoubles.h"
#include "support/shader/ShaderProgramText.h"

namespace
{
using namespace GHAL3D;

constexpr uint32_t kService = 0x100;

// One context on the stand-in kernel with a vertex and a pixel shader bound.
class Drawing
{
public:
    Drawing()
    {
        PlatformKernel::Reset();
        PlatformKernel::ServiceConfig service;
        service.handle = kService;
        service.configuration[0] = 0x100000;
        service.configuration[2] = 256ull << 20;
        service.configuration[3] = 512ull << 20;
        service.commandBufferBytes = 256 * 1024;
        service.vertexBufferBytes = 1024 * 1024;
        PlatformKernel::AddService(service);
        const uint32_t services[1] = {kService};
        const uint8_t flags[1] = {0};
        gldInitializeLibrary(services, flags, 0b1, nullptr, nullptr);
        if (gldCreateShared(&m_shared, 0b1, nullptr) != 0)
        {
            return;
        }
        const int32_t request[] = {5, 8, 24, 11, 8, 12, 24, 13, 8, 0};
        GLDPixelFormatRec* list = nullptr;
        if (gldChoosePixelFormat(&list, request) != 0 || list == nullptr)
        {
            return;
        }
        const int32_t made =
            gldCreateContext(&m_ctx, list, m_shared, nullptr, nullptr, &m_hostState);
        gldDestroyPixelFormat(list);
        if (made != 0 || !BindShaders())
        {
            return;
        }
        m_ready = true;
    }
    ~Drawing()
    {
        if (m_ctx != nullptr)
        {
            gldDestroyContext(m_ctx);
        }
        if (m_shared != nullptr)
        {
            gldDestroyShared(m_shared);
        }
        gldTerminateLibrary();
        PlatformKernel::Reset();
    }

    bool Ready(benchmark::State& state) const
    {
        if (!m_ready)
        {
            state.SkipWithError("no context to draw with");
        }
        return m_ready;
    }
    GLDContextRec* Context() const { return m_ctx; }
    void UseLayout(uint16_t mask)
    {
        m_ctx->hw.wantedAttributeMask = mask;
        SetGHALVertexFormat(m_ctx);
    }
    unsigned int PrimitiveBytes() const
    {
        return m_ctx->hw.ghal->PrimitiveProcessor()->GetPrimitiveSize();
    }

private:
    bool BindShaders()
    {
        CPrivateStateProcessor* sp = m_ctx->hw.ghal->StateProcessor();
        CVertexShader* vertex = nullptr;
        CPixelShader* pixel = nullptr;
        if (CVertexShader::Create(SHADER_VERSION_1, vertex) != 1 ||
            CPixelShader::Create(SHADER_VERSION_1, pixel) != 1)
        {
            CVertexShader::Delete(vertex);
            return false;
        }
        namespace ir = gfxtest::ir;
        vertex->DeclareInput(0, SHADER_USAGE_POSITION, SHADER_MASK_XYZW);
        vertex->DeclareOutput(0, SHADER_USAGE_POSITION, 0, SHADER_MASK_XYZW);
        pixel->DeclareOutput(0, SHADER_USAGE_COLOR, 0, SHADER_MASK_XYZW);
        // The position moved; one constant colour.
        const bool written =
            gfxtest::AppendProgram(*vertex, {ir::Mov(ir::DOut(0), ir::In(0))}) == 1u &&
            gfxtest::AppendProgram(
                *pixel, {ir::Mov(ir::DOut(0), ir::ImmF4(1.0f, 0.5f, 0.25f, 1.0f))}) == 1u;
        if (!written)
        {
            CVertexShader::Delete(vertex);
            CPixelShader::Delete(pixel);
            return false;
        }
        const unsigned int vs = sp->CreateVertexShader(vertex);
        const unsigned int ps = sp->CreatePixelShader(pixel);
        CVertexShader::Delete(vertex);
        CPixelShader::Delete(pixel);
        return sp->SetVertexShader(vs) && sp->SetPixelShader(ps);
    }

    gfxtest::KernelCompileScript m_script;
    GLDSharedRec* m_shared = nullptr;
    GLDContextRec* m_ctx = nullptr;
    GLDHostStateRec m_hostState = PlatformHost::DefaultHostState();
    bool m_ready = false;
};

std::vector<GLDVertex> Vertices(int n)
{
    std::vector<GLDVertex> vertices;
    for (int i = 0; i < n; ++i)
    {
        const float f = static_cast<float>(i);
        vertices.push_back(PlatformHost::VertexBuilder()
                               .Position(f, f + 1.0f, 0.5f)
                               .Color(0.25f, 0.5f, 0.75f)
                               .TexCoord(0, f, 0.0f)
                               .TexCoord(1, 0.0f, f)
                               .Build());
    }
    return vertices;
}

uint32_t LayoutBytes(uint16_t mask)
{
    return mask == 0x100 ? 32 : 64;
}

void PerVertex(benchmark::State& state, int n)
{
    state.counters["per_vertex"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// The stand-in kernel keeps a log and a copy of every buffer it takes back: emptied now and then
// so that a long run does not grow them without end.
void Forget(size_t iteration)
{
    if ((iteration & 4095) == 0)
    {
        PlatformKernel::ClearLog();
        PlatformKernel::ClearSubmittedBuffers();
    }
}

void Triangles(benchmark::State& state)
{
    const uint16_t mask = static_cast<uint16_t>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    Drawing drawing;
    if (!drawing.Ready(state))
    {
        return;
    }
    drawing.UseLayout(mask);
    const std::vector<GLDVertex> vertices = Vertices(n);
    GLDContextRec* ctx = drawing.Context();
    size_t iteration = 0;
    for (auto _ : state)
    {
        glrTovikRenderTriangles(ctx, vertices.data(), n, 2);
        Forget(++iteration);
    }
    PerVertex(state, n);
}

void PrimitiveBuffer(benchmark::State& state)
{
    const uint16_t mask = static_cast<uint16_t>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    Drawing drawing;
    if (!drawing.Ready(state))
    {
        return;
    }
    drawing.UseLayout(mask);
    GLDContextRec* ctx = drawing.Context();
    GLDRenderDispatchTable table = {};
    uint8_t description[24];
    if (gldInitDispatch(ctx, &table, description) != kG575UpdateHardwareVertices)
    {
        state.SkipWithError("the context does not draw with hardware vertices");
        return;
    }
    // The host's vertices, already in the GPU layout.
    const size_t bytes = size_t{LayoutBytes(mask)} * n;
    std::vector<unsigned char> vertices(bytes, 0x3C);
    size_t iteration = 0;
    for (auto _ : state)
    {
        GLDHostChangeRec changes = {};
        gldUpdateDispatch(ctx, &table, &changes);
        unsigned int room = 0;
        void* at = glrTovikBeginPrimitiveBuffer(ctx, kG575ModeTriangles, &room);
        if (at != nullptr && room >= static_cast<unsigned int>(n))
        {
            std::memcpy(at, vertices.data(), bytes);
        }
        glrTovikEndPrimitiveBuffer(ctx, 0, kG575ModeTriangles, static_cast<unsigned int>(n));
        Forget(++iteration);
    }
    PerVertex(state, n);
}

void Memcpy(benchmark::State& state)
{
    const uint16_t mask = static_cast<uint16_t>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    Drawing drawing;
    if (!drawing.Ready(state))
    {
        return;
    }
    const size_t bytes = size_t{LayoutBytes(mask)} * n + drawing.PrimitiveBytes();
    std::vector<unsigned char> from(bytes, 0x5A);
    std::vector<unsigned char> to(bytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    PerVertex(state, n);
}

void Arguments(benchmark::internal::Benchmark* b)
{
    for (const int64_t mask : {0x100, 0x103})
    {
        for (const int64_t n : {3, 300})
        {
            b->Args({mask, n});
        }
    }
}

BENCHMARK(Memcpy)->Apply(Arguments);
BENCHMARK(Triangles)->Apply(Arguments);
BENCHMARK(PrimitiveBuffer)->Args({0x100, 3})->Args({0x100, 300});
} // namespace
