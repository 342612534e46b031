// Host-frame benchmark: the host program's frame (tools/frame/HostFrame.h) end to end on a
// family-7 context made by the front end against the stand-in kernel, with the real shader
// kernel compilers, against the same frame with every kernel already in the caches:
//
//   FrameFromScratch  the programs created (the host streams translated), bound, the update,
//                     the clear, the triangle (its vertex and pixel kernels compiled, the
//                     pipeline bound, the primitive written), the swap (the buffer submitted),
//                     then the programs unbound and destroyed, so that the next frame compiles
//                     its kernels again
//   FrameCached       the same update, clear, triangle and swap with the programs made once and
//                     every kernel in the caches
//
// The ratio FrameFromScratch / FrameCached is what translating and compiling cost a frame. Both
// run with no GPU execution: the stand-in kernel completes the buffers without running them.
//
//   GpuTriangle       the stand-in GPU drawing the cached frame into a 640 x 480 window (the
//                     update, the clear, the triangle and the swap), the clear flushed into a
//                     buffer of its own: only the processor time the GPU spends executing the
//                     triangle's buffer is counted (the thread's, not the wall clock's), and
//                     the rate is the triangle's pixels per second (half of 320 x 240 = 38400
//                     a frame, every one of which passes the depth test after the clear),
//                     beside the clears benchmark's (bench/gpu_clear.cpp)
//   GpuClear          the same frame without the triangle: the time of every buffer, the
//                     rate the window's 640 x 480 pixels a frame, through the driver's own
//                     clear kernels
//
// Build in Release; run with --benchmark_repetitions=5 (or more) and compare the medians.
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include <benchmark/benchmark.h>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_dispatch.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_drawable.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_intparam.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_pixelformat.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_submit.h"
#include "Platform/GPU/StandInGPU.h"
#include "Platform/Host/HostFramework.h"
#include "Platform/Kernel/KernelControl.h"
#include "tools/frame/HostFrame.h"

namespace
{
constexpr uint32_t kService = 0x100;
constexpr uint32_t kWindowSurface = 1;
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 64;

// One context on the stand-in kernel with a window drawable of width x height attached.
class Window
{
public:
    explicit Window(uint32_t width = kWidth, uint32_t height = kHeight)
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
        gldInitializeLibrary(services, flags, 0b1, PlatformHost::HostPresentCallback,
                             PlatformHost::HostSurfaceAttachCallback);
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
        gfxframe::PrepareHostState(m_hostState, width, height);
        const int32_t made =
            gldCreateContext(&m_ctx, list, m_shared, &m_config, &m_hostContext, &m_hostState);
        gldDestroyPixelFormat(list);
        if (made != 0)
        {
            m_why = "gldCreateContext answered " + std::to_string(made);
            return;
        }
        PlatformKernel::SurfaceWords surface;
        // The context's colour format and, in bits 24-25, its depth format: the kernel gives
        // the window a depth buffer of that format, which the GPU's frame writes.
        surface.words[0] = m_ctx->modeBits & (0xF | 0x3000000);
        surface.words[1] = width;
        surface.words[2] = height;
        PlatformKernel::AddSurface(kService, kWindowSurface, surface);
        PlatformKernel::SetCommandBufferFlags(kService, 0x2);
        PlatformHost::ResetCallbacks();
        const int32_t attached = gldAttachDrawable(m_ctx, 80, &m_window, 0);
        m_ready = attached == 2;
        if (!m_ready)
        {
            m_why = "gldAttachDrawable answered " + std::to_string(attached);
        }
    }
    ~Window()
    {
        if (m_ctx != nullptr)
        {
            gldAttachDrawable(m_ctx, 0, nullptr, 0);
            gldDestroyContext(m_ctx);
        }
        if (m_shared != nullptr)
        {
            gldDestroyShared(m_shared);
        }
        gldTerminateLibrary();
        PlatformKernel::Reset();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool Ready(benchmark::State& state) const
    {
        if (!m_ready)
        {
            state.SkipWithError(("no window to draw into: " + m_why).c_str());
        }
        return m_ready;
    }

    gfxframe::FrameEntries Entries() const
    {
        gfxframe::FrameEntries e;
        e.gldInitDispatch = gldInitDispatch;
        e.gldUpdateDispatch = gldUpdateDispatch;
        e.gldCreatePipelineProgram = gldCreatePipelineProgram;
        e.gldUnbindPipelineProgram = gldUnbindPipelineProgram;
        e.gldDestroyPipelineProgram = gldDestroyPipelineProgram;
        e.gldGetInteger = gldGetInteger;
        return e;
    }
    GLDSharedRec* Shared() const { return m_shared; }
    GLDContextRec* Context() const { return m_ctx; }
    GLDHostStateRec& HostState() { return m_hostState; }

private:
    GLDSharedRec* m_shared = nullptr;
    GLDContextRec* m_ctx = nullptr;
    GLDHostStateRec m_hostState = PlatformHost::DefaultHostState();
    GLDDrawableRec m_window = {0x57, 0x1, 0, 0};
    GLDHostConfigRec m_config = {};
    int m_hostContext = 0;
    bool m_ready = false;
    std::string m_why = "no context";
};

// The stand-in kernel keeps a copy of every buffer it takes back: emptied now and then.
void Forget(size_t iteration)
{
    if ((iteration & 255) == 0)
    {
        PlatformKernel::ClearLog();
        PlatformKernel::ClearSubmittedBuffers();
        PlatformKernel::ClearExecutions();
    }
}

// False, with the run stopped, when the frame did not draw its triangle.
bool Drew(benchmark::State& state, const gfxframe::FrameResult& r)
{
    if (!r.stop.empty() || r.swapResult != 0)
    {
        state.SkipWithError(("the frame stopped: " + r.stop).c_str());
        return false;
    }
    return true;
}

// Begins the cached frame and draws its first frame, which compiles the kernels, fills the
// caches and clears the window; false, with the run stopped, when either fails.
bool BeganAndDrewFirst(benchmark::State& state, gfxframe::HostFrame& frame,
                       const gfxframe::FrameVertex vertices[3])
{
    std::string stop;
    if (!frame.Begin(nullptr, stop))
    {
        state.SkipWithError(stop.c_str());
        return false;
    }
    return Drew(state, frame.Draw(vertices, gfxframe::FirstFrameChanges()));
}

void FrameFromScratch(benchmark::State& state)
{
    Window window;
    if (!window.Ready(state))
    {
        return;
    }
    gfxframe::FrameVertex vertices[3];
    gfxframe::DefaultTriangle(vertices);
    size_t iteration = 0;
    for (auto _ : state)
    {
        gfxframe::HostFrame frame(window.Entries(), window.Shared(), window.Context(),
                                  window.HostState());
        std::string stop;
        if (!frame.Begin(nullptr, stop))
        {
            state.SkipWithError(stop.c_str());
            break;
        }
        if (!Drew(state, frame.Draw(vertices, gfxframe::FirstFrameChanges())))
        {
            break;
        }
        frame.End();
        Forget(++iteration);
    }
}

void FrameCached(benchmark::State& state)
{
    Window window;
    if (!window.Ready(state))
    {
        return;
    }
    gfxframe::FrameVertex vertices[3];
    gfxframe::DefaultTriangle(vertices);
    gfxframe::HostFrame frame(window.Entries(), window.Shared(), window.Context(),
                              window.HostState());
    if (!BeganAndDrewFirst(state, frame, vertices))
    {
        return;
    }
    size_t iteration = 0;
    for (auto _ : state)
    {
        if (!Drew(state, frame.Draw(vertices, gfxframe::FirstFrameChanges())))
        {
            break;
        }
        Forget(++iteration);
    }
}

// The thread's processor time in seconds: the executor runs on the thread that submits, and
// on a shared machine its processor time is steadier than the clock on the wall.
double ThreadSeconds()
{
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The stand-in GPU as the kernel's executor, timed: the seconds it spent executing buffers
// since the last reset, the seconds and the samples that passed the depth test of the last
// buffer alone, and the first error a buffer's execution ended with.
double g_gpuSeconds = 0;
double g_lastBufferSeconds = 0;
uint64_t g_lastBufferSamples = 0;
std::string g_gpuError;
void TimedExecute(const PlatformKernel::SubmittedBuffer& buffer,
                  PlatformKernel::GpuMemoryView& memory, PlatformKernel::ExecutionRecord& record)
{
    const uint64_t samples = PlatformGPU::DepthCount(buffer.service);
    const double start = ThreadSeconds();
    PlatformGPU::ExecuteBuffer(buffer, memory, record);
    g_lastBufferSeconds = ThreadSeconds() - start;
    g_lastBufferSamples = PlatformGPU::DepthCount(buffer.service) - samples;
    g_gpuSeconds += g_lastBufferSeconds;
    if (!record.error.empty() && g_gpuError.empty())
    {
        g_gpuError = record.error;
    }
}

constexpr uint32_t kGpuWidth = 640;
constexpr uint32_t kGpuHeight = 480;
// The default triangle's pixels in that window: corners (160, 120), (480, 120), (320, 360),
// base 320 and height 240.
constexpr int64_t kTrianglePixels = 320 * 240 / 2;

// The pixel of the back buffer at (x, y), as stored.
uint32_t BackPixel(uint32_t x, uint32_t y)
{
    PlatformKernel::SurfaceMemory plane;
    if (!PlatformKernel::SurfacePlaneMemory(kService, kWindowSurface,
                                            PlatformKernel::SurfacePlane::BackColour, plane) ||
        x >= plane.width || y >= plane.height || plane.bytesPerPixel > 4)
    {
        return 0;
    }
    uint32_t value = 0;
    std::memcpy(&value, plane.bytes + size_t(y) * plane.pitch + size_t(x) * plane.bytesPerPixel,
                plane.bytesPerPixel);
    return value;
}

// The cached frame on the stand-in GPU in the 640 x 480 window, its clear and with `triangle`
// its triangle: the iteration's time is the GPU's (of the triangle's buffer alone, with the
// triangle), its items the pixels the timed step covers.
void OnGpu(benchmark::State& state, bool triangle)
{
    Window window(kGpuWidth, kGpuHeight);
    if (!window.Ready(state))
    {
        return;
    }
    PlatformKernel::SetBufferExecutor(&TimedExecute);
    g_gpuError.clear();
    gfxframe::FrameVertex vertices[3];
    gfxframe::DefaultTriangle(vertices);
    gfxframe::HostFrame frame(window.Entries(), window.Shared(), window.Context(),
                              window.HostState());
    if (!BeganAndDrewFirst(state, frame, vertices))
    {
        return;
    }
    // After the first frame the triangle's middle differs from the clear colour in the corner.
    if (!g_gpuError.empty() || BackPixel(kGpuWidth / 2, kGpuHeight / 2) == BackPixel(0, 0))
    {
        state.SkipWithError(("the GPU did not draw the triangle: " + g_gpuError).c_str());
        return;
    }
    size_t iteration = 0;
    for (auto _ : state)
    {
        g_gpuSeconds = 0;
        gfxframe::FrameResult r;
        frame.Update(gfxframe::FirstFrameChanges(), r);
        frame.Clear();
        if (triangle)
        {
            // The clear goes into a buffer of its own, executed before the triangle's.
            gldFlush(window.Context());
            frame.Triangle(vertices, r);
        }
        frame.Swap(r);
        if (!Drew(state, r))
        {
            break;
        }
        if (!g_gpuError.empty())
        {
            state.SkipWithError(("the GPU stopped: " + g_gpuError).c_str());
            break;
        }
        if (triangle && g_lastBufferSamples != uint64_t(kTrianglePixels))
        {
            state.SkipWithError(("the last buffer was not the triangle's: " +
                                 std::to_string(g_lastBufferSamples) + " samples passed")
                                    .c_str());
            break;
        }
        state.SetIterationTime(triangle ? g_lastBufferSeconds : g_gpuSeconds);
        Forget(++iteration);
    }
    if (!triangle && BackPixel(kGpuWidth / 2, kGpuHeight / 2) != BackPixel(0, 0))
    {
        state.SkipWithError("the GPU's clear left the triangle");
    }
    if (triangle && BackPixel(kGpuWidth / 2, kGpuHeight / 2) == BackPixel(0, 0))
    {
        state.SkipWithError("the GPU's frames did not draw the triangle");
    }
    const int64_t pixels = triangle ? kTrianglePixels : int64_t(kGpuWidth) * kGpuHeight;
    state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
}

void GpuTriangle(benchmark::State& state)
{
    OnGpu(state, true);
}

void GpuClear(benchmark::State& state)
{
    OnGpu(state, false);
}

BENCHMARK(FrameFromScratch)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(GpuTriangle)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(GpuClear)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace
