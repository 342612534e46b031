// HostRun.cpp: the host program's run. It sets up the stand-in kernel as the options describe,
// loads the driver plug-in as the host GL framework does, calls its entries in the host's order
// and prints what the driver reports.
//
// The context is made on the first pixel format of the default request in a share group of
// its device; a window drawable (a surface of the context's colour format that the stand-in
// kernel knows) is attached to it and one frame drawn into it as a host framework does: the
// host records, a pass-through vertex and fragment program, the dispatch table and its update,
// a clear, the triangle through the slots the update's renderer bits name, and a swap; then
// the programs are unbound and destroyed and the context too. Each step is printed; where the
// driver stops short of drawing (a program not compiled, a primitive that never reached the
// kernel) the run says where and what it knows of why, which is no failure. Should the
// hardware abstraction layer be unable to make an interface of the GPU's family, it refuses the
// context: the driver names the interface and the layer's result, and the run reports the
// refusal without counting it as a failure.
#include "tools/host/HostRun.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_device.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "GHAL3D/CContext.h"
#include "Platform/GPU/StandInGPU.h"
#include "Platform/Host/HostFramework.h"
#include "Platform/Host/PluginLoader.h"
#include "Platform/Kernel/KernelTrace.h"
#include "tools/frame/HostFrame.h"
#include "tools/host/FrameKernels.h"
#include "tools/host/KernelFailures.h"
#include "tools/host/ProgramListings.h"
#include "tools/listing/CommandListing.h"
#include "tools/render/SurfacePng.h"

namespace gfxhost
{
namespace
{
SharedRunRecord* g_record = nullptr;

// Names the step the run is at for the parent and writes out what was printed so far: the
// next call may end the process.
void Step(const char* what)
{
    if (g_record != nullptr)
    {
        std::snprintf(g_record->step, sizeof(g_record->step), "%s", what);
    }
    std::fflush(stdout);
}

// Failures go to stderr, after everything printed so far.
__attribute__((format(printf, 1, 2))) void Failure(const char* format, ...)
{
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// "10015 (kernel connection, method or mapping failed)".
std::string ErrorText(int32_t error)
{
    const char* name = GLDErrorName(error);
    return std::to_string(error) + (name != nullptr ? std::string(" (") + name + ")" : "");
}

std::string Words(const std::vector<uint64_t>& words)
{
    std::string text;
    char buffer[24];
    for (uint64_t word : words)
    {
        std::snprintf(buffer, sizeof(buffer), "%s0x%" PRIx64, text.empty() ? "" : " ", word);
        text += buffer;
    }
    return text.empty() ? "-" : text;
}

void PrintKernelLog()
{
    std::printf("kernel operations:\n");
    for (const PlatformKernel::CallRecord& record : PlatformKernel::Log())
    {
        std::printf("  %-5s %-15s", PlatformKernel::OperationName(record.operation),
                    PlatformKernel::KindName(record.kind));
        switch (record.operation)
        {
        case PlatformKernel::Operation::Open:
            std::printf(" service 0x%x -> connection %u", record.service, record.connection);
            break;
        case PlatformKernel::Operation::Call:
        {
            const char* name = PlatformKernel::MethodName(record.kind, record.number);
            std::printf(" connection %u method %u (%s) in: %s out: %s", record.connection,
                        record.number, name != nullptr ? name : "unknown",
                        Words(record.inScalars).c_str(), Words(record.outScalars).c_str());
            if (!record.inStruct.empty() || !record.outStruct.empty())
            {
                std::printf(" [%zu B in, %zu B out]", record.inStruct.size(),
                            record.outStruct.size());
            }
            break;
        }
        case PlatformKernel::Operation::Map:
        case PlatformKernel::Operation::Unmap:
            std::printf(" connection %u memory type %u", record.connection, record.number);
            break;
        case PlatformKernel::Operation::Link:
            std::printf(" connection %u to share group %u", record.connection, record.number);
            break;
        case PlatformKernel::Operation::Close:
            std::printf(" connection %u", record.connection);
            break;
        }
        const char* name = GfxKernelResultName(record.result);
        std::printf(" = %d%s%s%s%s\n", record.result, name != nullptr ? " (" : "",
                    name != nullptr ? name : "", name != nullptr ? ")" : "",
                    record.injected ? " (failure armed)" : "");
    }
}

std::string AttributeList(const std::vector<int32_t>& words)
{
    std::string text = "{";
    for (size_t i = 0; i < words.size(); ++i)
    {
        text += (i == 0 ? "" : ", ") + std::to_string(words[i]);
    }
    return text + "}";
}

// The renderer helpers the host calls by name, to describe the formats.
struct FormatHelpers
{
    uint32_t (*colorSizes)(uint32_t modes, uint16_t sizes[5]) = nullptr;
    uint32_t (*depthSize)(uint32_t modes) = nullptr;
};

std::string ColorText(const FormatHelpers& helpers, uint32_t modes)
{
    uint16_t sizes[5] = {};
    if (helpers.colorSizes == nullptr || helpers.colorSizes(modes, sizes) == 0)
    {
        return "none";
    }
    return std::to_string(sizes[0]) + "-" + std::to_string(sizes[1]) + "-" +
           std::to_string(sizes[2]) + "-" + std::to_string(sizes[3]);
}

std::string BitsText(const FormatHelpers& helpers, uint32_t modes)
{
    const uint32_t bits = helpers.depthSize == nullptr ? 0 : helpers.depthSize(modes);
    return bits == 0 ? "none" : std::to_string(bits) + " bits";
}

// Asks for the pixel formats of the request and prints them; false when the entry failed.
bool PrintPixelFormats(const PlatformHost::PluginEntries& gld, const FormatHelpers& helpers,
                       const HostOptions& options)
{
    std::vector<int32_t> attributes =
        options.pixelFormatGiven ? options.pixelFormat : DefaultPixelFormat();
    const std::string shown = AttributeList(attributes);
    attributes.push_back(0);
    GLDPixelFormatRec* list = nullptr;
    Step("gldChoosePixelFormat");
    const int32_t result = gld.gldChoosePixelFormat(&list, attributes.data());
    if (result != 0)
    {
        Failure("gldChoosePixelFormat failed for %s: error %s\n", shown.c_str(),
                ErrorText(result).c_str());
        return false;
    }
    size_t count = 0;
    for (const GLDPixelFormatRec* f = list; f != nullptr; f = f->next)
    {
        ++count;
    }
    std::printf("pixel formats for %s %s: %zu\n",
                options.pixelFormatGiven ? "the attributes" : "the default request", shown.c_str(),
                count);
    size_t index = 0;
    for (const GLDPixelFormatRec* f = list; f != nullptr; f = f->next, ++index)
    {
        std::printf("  format %zu: renderer 0x%08x, displays 0x%08x, kind 0x%04x, %s-buffered\n",
                    index, f->rendererID, f->displayMask, f->kindFlags,
                    (f->bufferModes & 8) != 0 ? "double" : "single");
        std::printf("    colour 0x%08x (%s), depth %s, stencil %s, accumulation %s, "
                    "aux buffers %u\n",
                    f->colorModes, ColorText(helpers, f->colorModes).c_str(),
                    BitsText(helpers, f->depthModes).c_str(),
                    BitsText(helpers, f->stencilModes).c_str(),
                    ColorText(helpers, f->accumModes).c_str(), f->auxBuffers);
    }
    gld.gldDestroyPixelFormat(list);
    return true;
}

// Creates and destroys a share group of the device driving the displays; false on failure.
bool ExerciseShareGroup(const PlatformHost::PluginEntries& gld, uint32_t mask)
{
    GLDSharedRec* shared = nullptr;
    Step("gldCreateShared");
    const int32_t result = gld.gldCreateShared(&shared, mask, nullptr);
    if (result != 0)
    {
        Failure("gldCreateShared failed for display mask 0x%08x: error %s\n", mask,
                ErrorText(result).c_str());
        return false;
    }
    const uint32_t* completed =
        reinterpret_cast<const uint32_t*>(shared->statusPage + kGfxStatusPageCompletedTimestamp);
    std::printf("  share group     created on connection %u (completed timestamp %u), ",
                shared->connection, *completed);
    Step("gldDestroyShared");
    gld.gldDestroyShared(shared);
    std::printf("destroyed\n");
    return true;
}

// The core family the context's hardware abstraction layer was made for; 0 without one.
uint32_t LayerFamily(const GLDContextRec* ctx)
{
    return ctx->hw.ghal != nullptr ? ctx->hw.ghal->Platform().CoreFamily : 0;
}

// The window the program attaches: the surface the host's attach callback names first.
constexpr uint32_t kWindowSurface = 1;
constexpr uint32_t kWindowWidth = 640;
constexpr uint32_t kWindowHeight = 480;
// The service of the window the program attached; 0 while none is.
uint32_t g_windowService = 0;
// The listing of the kernels the frame's state cache placed (--kernels), read while the
// context lives and printed after it.
std::vector<std::string> g_kernelListing;

// The plug-in entries of the host's frame.
gfxframe::FrameEntries FrameEntriesOf(const PlatformHost::PluginEntries& gld,
                                      const PlatformHost::PluginLoader& plugin)
{
    gfxframe::FrameEntries e;
    e.gldInitDispatch = gld.gldInitDispatch;
    e.gldUpdateDispatch = gld.gldUpdateDispatch;
    e.gldCreatePipelineProgram = reinterpret_cast<gfxframe::CreatePipelineProgramFunc>(
        plugin.Symbol("gldCreatePipelineProgram"));
    e.gldUnbindPipelineProgram = reinterpret_cast<gfxframe::UnbindPipelineProgramFunc>(
        plugin.Symbol("gldUnbindPipelineProgram"));
    e.gldDestroyPipelineProgram = reinterpret_cast<gfxframe::DestroyPipelineProgramFunc>(
        plugin.Symbol("gldDestroyPipelineProgram"));
    e.gldGetInteger = gld.gldGetInteger;
    return e;
}

const char* RenderersText(uint32_t renderers)
{
    switch (renderers)
    {
    case 5:
        return "hardware vertex processing";
    case 4:
        return "host vertex processing";
    default:
        return "host rendering";
    }
}

// What the context tells of a triangle that never reached the kernel: a stage without a
// translated program; else nothing more than that the primitive is missing.
std::string WhyNotDrawn(const GLDContextRec* ctx)
{
    if (ctx->boundVertexVariant == nullptr || ctx->boundVertexVariant->shaderHandle == 0)
    {
        return ": the vertex program was not translated into a shader";
    }
    if (ctx->boundFragmentVariant == nullptr || ctx->boundFragmentVariant->shaderHandle == 0)
    {
        return ": the fragment program was not translated into a shader";
    }
    return " although both programs were translated";
}

// Whether a buffer the kernel received holds a primitive of the topology ("triangle list").
// The state's URB fence group carries a primitive of its own between its two fences (a
// triangle list of one vertex, which draws nothing): that one is no draw.
bool PrimitiveReachedTheKernel(const char* topology)
{
    const std::string wanted = std::string("3D primitive: ") + topology;
    for (const PlatformKernel::SubmittedBuffer& buffer : PlatformKernel::SubmittedBuffers())
    {
        const std::vector<std::string> lines = gfxlisting::NameBuffer(buffer, 0);
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const bool fenced = i > 0 && i + 1 < lines.size() && lines[i - 1] == "  URB fence" &&
                                lines[i + 1] == "  URB fence";
            if (!fenced && lines[i].find(wanted) != std::string::npos)
            {
                return true;
            }
        }
    }
    return false;
}

// Attaches a window of the context's colour format and draws one frame into it as a host
// framework does (HostFrame.h); false when an entry failed. Where the driver stops short of
// the triangle the run says where, which is no failure.
bool DrawIntoWindow(const PlatformHost::PluginEntries& gld,
                    const PlatformHost::PluginLoader& plugin, GLDContextRec* ctx, uint32_t service,
                    GLDHostStateRec& hostState, const HostOptions& options)
{
    PlatformKernel::SurfaceWords surface;
    // The window's surface has the context's colour format and, in bits 24-25, its depth
    // format: the kernel gives it a depth buffer of that format.
    surface.words[0] = ctx->modeBits & (0xF | 0x3000000);
    surface.words[1] = kWindowWidth;
    surface.words[2] = kWindowHeight;
    PlatformKernel::AddSurface(service, kWindowSurface, surface);
    // The window system leaves presenting to the client: the swap calls the host's callback.
    PlatformKernel::SetCommandBufferFlags(service, 0x2);
    GLDDrawableRec window = {0x57, 0x1, 0, 0};
    Step("gldAttachDrawable (the window)");
    const int32_t attached = gld.gldAttachDrawable(ctx, 80, &window, 0);
    if (attached != 2)
    {
        Failure("gldAttachDrawable failed for a window: result %s\n", ErrorText(attached).c_str());
        return false;
    }
    g_windowService = service;
    std::printf("  window          surface %u, %u x %u\n", window.surfaceId, ctx->window.width,
                ctx->window.height);
    bool ok = true;
    {
        gfxframe::HostFrame frame(FrameEntriesOf(gld, plugin), ctx->shared, ctx, hostState);
        uint32_t init = 0;
        std::string stop;
        Step("the frame's programs (gldCreatePipelineProgram) and dispatch table "
             "(gldInitDispatch)");
        if (!frame.Begin(&init, stop))
        {
            Failure("%s\n", stop.c_str());
            ok = false;
        }
        else
        {
            std::printf("  programs        a pass-through vertex program and a colour fragment "
                        "program, bound\n");
            std::printf("  dispatch        initialised: %s (%u)\n", RenderersText(init), init);
            gfxframe::FrameVertex vertices[3];
            gfxframe::DefaultTriangle(vertices);
            gfxframe::FrameResult r;
            Step("the frame's dispatch update (gldUpdateDispatch)");
            frame.Update(gfxframe::FirstFrameChanges(), r);
            std::printf("  update          result 0x%x: %s\n", r.updateResult,
                        RenderersText(r.renderers));
            Step("the frame's clear (slot 1)");
            frame.Clear();
            std::printf("  clear           colour and depth (slot 1)\n");
            Step("the frame's triangle");
            frame.Triangle(vertices, r);
            std::printf("  triangle        %s", r.triangleRoad);
            if (r.renderers == 5)
            {
                std::printf(", %u vertices of room", r.granted);
            }
            std::printf("\n");
            Step("the frame's swap (slot 29)");
            frame.Swap(r);
            if (!r.stop.empty())
            {
                std::printf("  stopped         %s\n", r.stop.c_str());
            }
            else
            {
                // Both primitives are in the swap's buffer once it was submitted.
                if (!PrimitiveReachedTheKernel("rectangle list"))
                {
                    std::printf("  stopped         the clear's primitive never reached the "
                                "kernel (no rectangle list among the commands it received)\n");
                }
                if (!PrimitiveReachedTheKernel("triangle list"))
                {
                    std::printf("  stopped         the triangle's primitive never reached the "
                                "kernel%s\n",
                                WhyNotDrawn(ctx).c_str());
                }
            }
            std::printf("  swap            slot 29: %d\n", r.swapResult);
            if (r.swapResult != 0)
            {
                Failure("the swap failed: %s\n", ErrorText(r.swapResult).c_str());
                ok = false;
            }
            if (options.kernels)
            {
                Step("reading the state cache's kernels");
                g_kernelListing = FrameKernelListing(ctx);
            }
        }
        Step("the frame's end (gldUnbindPipelineProgram, gldDestroyPipelineProgram)");
        frame.End();
        std::printf("  programs        unbound and destroyed\n");
    }
    Step("gldAttachDrawable (detaching the window)");
    gld.gldAttachDrawable(ctx, 0, nullptr, 0);
    return ok;
}

// Prints the command buffers the kernel received (only buffer `options.buffer` with --buffer):
// each buffer's commands by name, or with --dump-commands the whole listing of each; then the
// summary of them all. False when --buffer names a buffer the kernel never received.
bool PrintCommandBuffers(const HostOptions& options)
{
    const std::vector<PlatformKernel::SubmittedBuffer> buffers = PlatformKernel::SubmittedBuffers();
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        if (options.bufferGiven && i != options.buffer)
        {
            continue;
        }
        const std::vector<std::string> lines =
            options.dumpCommands ? gfxlisting::ListBuffer(buffers[i], i, gfxlisting::CommandNames(),
                                                          gfxlisting::kReadableListing)
                                 : gfxlisting::NameBuffer(buffers[i], i);
        for (const std::string& line : lines)
        {
            std::printf("%s\n", line.c_str());
        }
    }
    std::printf("%s\n", gfxlisting::SummaryLine(gfxlisting::Summarize(buffers)).c_str());
    if (options.bufferGiven && options.buffer >= buffers.size())
    {
        Failure("--buffer %u: the kernel received %zu command buffer%s%s\n", options.buffer,
                buffers.size(), buffers.size() == 1 ? "" : "s",
                buffers.empty() ? ""
                                : (" (0 to " + std::to_string(buffers.size() - 1) + ")").c_str());
        return false;
    }
    return true;
}

// The present callback's calls and the kernel's trace events.
void PrintPresentsAndTrace()
{
    const std::vector<PlatformHost::PresentCall> presents = PlatformHost::PresentCalls();
    std::printf("present calls: %zu\n", presents.size());
    for (const PlatformHost::PresentCall& call : presents)
    {
        std::printf("  words 0x%x 0x%x, surface %u", call.firstWord, call.secondWord,
                    call.surfaceId);
        if (call.hasRectangle)
        {
            std::printf(", rectangle %d %d %d %d of height %u", call.rectangle[0],
                        call.rectangle[1], call.rectangle[2], call.rectangle[3],
                        call.drawableHeight);
        }
        std::printf(", flag %u\n", call.flag);
    }
    const std::vector<PlatformKernel::TraceRecord> trace = PlatformKernel::TraceLog();
    std::printf("trace events: %zu\n", trace.size());
    for (const PlatformKernel::TraceRecord& event : trace)
    {
        const char* name = GfxTraceEventName(event.code);
        std::printf("  code 0x%08x (%s): 0x%" PRIx64 " 0x%" PRIx64 " 0x%" PRIx64 " 0x%" PRIx64
                    " = %d\n",
                    event.code, name != nullptr ? name : "unknown", event.arguments[0],
                    event.arguments[1], event.arguments[2], event.arguments[3], event.result);
    }
}

// Creates a context on the first format of the default request, draws into a window with it,
// prints it and destroys it; false when an entry failed. The layer's refusal of the context is
// reported, not a failure.
bool ExerciseContext(const PlatformHost::PluginEntries& gld,
                     const PlatformHost::PluginLoader& plugin, const GLRLibraryRec* library,
                     const HostOptions& options)
{
    std::vector<int32_t> attributes = DefaultPixelFormat();
    attributes.push_back(0);
    GLDPixelFormatRec* list = nullptr;
    Step("gldChoosePixelFormat (the context's format)");
    int32_t result = gld.gldChoosePixelFormat(&list, attributes.data());
    if (result != 0 || list == nullptr)
    {
        Failure("gldChoosePixelFormat failed for the default request: error %s\n",
                ErrorText(result).c_str());
        return false;
    }
    const GLDPixelFormatRec format = *list;
    gld.gldDestroyPixelFormat(list);
    GLDSharedRec* shared = nullptr;
    Step("gldCreateShared (the context's share group)");
    result = gld.gldCreateShared(&shared, format.displayMask, nullptr);
    if (result != 0)
    {
        Failure("gldCreateShared failed for display mask 0x%08x: error %s\n", format.displayMask,
                ErrorText(result).c_str());
        return false;
    }
    std::printf("context on format 0 (displays 0x%08x):\n", format.displayMask);
    GLDHostConfigRec config = {};
    int hostContext = 0;
    static GLDHostStateRec hostState = PlatformHost::DefaultHostState();
    gfxframe::PrepareHostState(hostState, kWindowWidth, kWindowHeight);
    GLDContextRec* ctx = nullptr;
    Step("gldCreateContext");
    result = gld.gldCreateContext(&ctx, &format, shared, &config, &hostContext, &hostState);
    bool ok = true;
    if (result == kGLDErrorUnsupported)
    {
        std::printf("  not created     the hardware abstraction layer refused it (error %s)\n",
                    ErrorText(result).c_str());
    }
    else if (result != 0)
    {
        Failure("gldCreateContext failed on format 0: error %s\n", ErrorText(result).c_str());
        ok = false;
    }
    else
    {
        const uint32_t index = (format.rendererID >> 24) - 1;
        const bool named = library != nullptr && index < library->deviceCount;
        std::printf("  device          %u: %s\n", index,
                    named ? library->devices[index].rendererName : "(unnamed)");
        std::printf("  connection      %u\n", ctx->connection);
        std::printf("  mode bits       0x%08x (buffer mask 0x%04x)\n", ctx->modeBits,
                    ctx->bufferMask);
        std::printf("  layer           core family %u\n", LayerFamily(ctx));
        ok = DrawIntoWindow(gld, plugin, ctx, named ? library->devices[index].service : 0,
                            hostState, options);
        Step("gldDestroyContext");
        gld.gldDestroyContext(ctx);
        std::printf("  destroyed\n");
    }
    Step("gldDestroyShared (the context's share group)");
    gld.gldDestroyShared(shared);
    for (const std::string& line : g_kernelListing)
    {
        std::printf("%s\n", line.c_str());
    }
    return ok;
}

// What the GPU made of the buffers, and the window's back buffer written as a PNG; false when
// the file could not be written or there was no window.
bool Render(const std::string& path, bool write)
{
    size_t failed = 0;
    const std::vector<PlatformKernel::ExecutionRecord> executions = PlatformKernel::Executions();
    for (const PlatformKernel::ExecutionRecord& record : executions)
    {
        if (!record.error.empty())
        {
            ++failed;
            std::printf("gpu: buffer id %u (timestamp %u): %s\n", record.id, record.timestamp,
                        record.error.c_str());
        }
    }
    std::printf("gpu: %zu buffer%s executed, %zu ended early\n", executions.size(),
                executions.size() == 1 ? "" : "s", failed);
    PlatformKernel::SurfaceMemory plane;
    if (g_windowService == 0 ||
        !PlatformKernel::SurfacePlaneMemory(g_windowService, kWindowSurface,
                                            PlatformKernel::SurfacePlane::BackColour, plane))
    {
        Failure("render: no window drawable was attached: %s not written\n", path.c_str());
        return false;
    }
    if (!write)
    {
        return true;
    }
    std::string error;
    if (!gfxrender::WriteSurfacePng(path, plane, error))
    {
        Failure("render: %s\n", error.c_str());
        return false;
    }
    std::printf("render: wrote %s, %u x %u\n", path.c_str(), plane.width, plane.height);
    return true;
}

// The armed failures, each fired or never reached; false when one was never reached.
bool PrintFailures(const std::vector<KernelFailure>& failures)
{
    if (failures.empty())
    {
        return true;
    }
    size_t neverReached = 0;
    const std::vector<std::string> lines =
        FailureReport(failures, PlatformKernel::Log(), neverReached);
    std::printf("armed failures: %zu\n", failures.size());
    for (const std::string& line : lines)
    {
        std::printf("  %s\n", line.c_str());
    }
    if (neverReached != 0)
    {
        Failure("%zu armed failure%s never reached: the run did not make the operation as often "
                "as K says\n",
                neverReached, neverReached == 1 ? " was" : "s were");
    }
    return neverReached == 0;
}

// Stores what the run did with the kernel for the parent.
void RecordKernelUse(SharedRunRecord* record)
{
    if (record == nullptr)
    {
        return;
    }
    KernelUse use;
    use.AddLog(PlatformKernel::Log());
    record->useCount = 0;
    for (const KernelUseEntry& entry : use.Entries())
    {
        if (record->useCount < kMaxKernelUseEntries)
        {
            record->use[record->useCount++] = entry;
        }
    }
}
} // namespace

int RunHost(const HostOptions& options, SharedRunRecord* record, bool dryRun)
{
    g_record = record;
    const Machine machine = DescribeMachine(options);
    PlatformKernel::Reset();
    PlatformHost::ResetCallbacks();
    PlatformKernel::ConfigureServices(machine.services.data(), machine.services.size());
    g_windowService = 0;
    g_kernelListing.clear();
    PlatformGPU::EnableExecution(!options.renderPath.empty());
    const std::vector<KernelFailure> none;
    const std::vector<KernelFailure>& failures = dryRun ? none : options.failures;
    for (const KernelFailure& failure : failures)
    {
        PlatformKernel::FailAt(failure.operation, failure.kind, failure.number, failure.k,
                               failure.code);
    }

    const std::string path =
        options.pluginPath.empty() ? GFXHOST_DEFAULT_PLUGIN : options.pluginPath;
    PlatformHost::PluginLoader plugin;
    std::string error;
    Step("loading the plug-in");
    if (!plugin.Load(path.c_str(), error))
    {
        Failure("cannot load the plug-in: %s\n", error.c_str());
        return kExitFailure;
    }
    const PlatformHost::PluginEntries& gld = plugin.Entries();
    const GLRLibraryRec* library = static_cast<const GLRLibraryRec*>(plugin.Symbol("glr_io_data"));

    std::printf("plug-in: %s\n", path.c_str());
    std::printf("machine: %u accelerator%s, %u display%s (display mask 0x%08x)\n",
                options.accelerators, options.accelerators == 1 ? "" : "s", options.displays,
                options.displays == 1 ? "" : "s", machine.displays.mask);

    Step("gldInitializeLibrary");
    gld.gldInitializeLibrary(machine.displays.services, machine.displays.flags,
                             machine.displays.mask, PlatformHost::HostPresentCallback,
                             PlatformHost::HostSurfaceAttachCallback);
    int status = kExitSuccess;
    uint32_t major = 0, minor = 0, sub = 0, family = 0;
    if (gld.gldGetVersion(&major, &minor, &sub, &family) != 1)
    {
        Failure("gldGetVersion failed: result 0 (the driver has no device table: it could not "
                "read the devices from the kernel%s)\n",
                failures.empty() ? "" : "; see the armed failures below");
        status = kExitFailure;
    }
    else
    {
        std::printf("plug-in version %u.%u.%u, renderer family 0x%x\n", major, minor, sub, family);
        uint32_t covered = 0;
        for (uint32_t d = 0; d < kGLDMaxDisplays && status == kExitSuccess; ++d)
        {
            const uint32_t bit = 1u << d;
            if ((machine.displays.mask & bit) == 0 || (covered & bit) != 0)
            {
                continue;
            }
            GLDRendererInfoRec info = {};
            Step("gldGetRendererInfo");
            const int32_t result = gld.gldGetRendererInfo(&info, bit);
            if (result != 0)
            {
                Failure("gldGetRendererInfo failed for display mask 0x%08x: error %s\n", bit,
                        ErrorText(result).c_str());
                status = kExitFailure;
                break;
            }
            covered |= info.displayMask;
            const uint32_t index = (info.rendererID >> 24) - 1;
            const bool named = library != nullptr && index < library->deviceCount;
            std::printf("device %u: %s\n", index,
                        named ? library->devices[index].rendererName : "(unnamed)");
            if (named)
            {
                std::printf("  compute engine  %s\n", library->devices[index].computeName);
            }
            std::printf("  renderer id     0x%08x\n", info.rendererID);
            std::printf("  display mask    0x%08x\n", info.displayMask);
            std::printf("  memory          %u MiB (configuration word 3), %u MiB (configuration "
                        "word 2)\n",
                        info.memoryMB76, info.memoryMB84);
            Step("gldGetString");
            const char* vendor = gld.gldGetString(info.displayMask, kGLDStringVendor);
            const char* renderer = gld.gldGetString(info.displayMask, kGLDStringRenderer);
            const char* version = gld.gldGetString(info.displayMask, kGLDStringVersion);
            std::printf("  vendor          %s\n", vendor != nullptr ? vendor : "(none)");
            std::printf("  renderer        %s\n", renderer != nullptr ? renderer : "(none)");
            std::printf("  version         %s\n", version != nullptr ? version : "(none)");
            if (!ExerciseShareGroup(gld, info.displayMask))
            {
                status = kExitFailure;
            }
        }
        FormatHelpers helpers;
        helpers.colorSizes =
            reinterpret_cast<decltype(helpers.colorSizes)>(plugin.Symbol("glrColorSizes"));
        helpers.depthSize =
            reinterpret_cast<decltype(helpers.depthSize)>(plugin.Symbol("glrDepthSize"));
        if (status == kExitSuccess && !PrintPixelFormats(gld, helpers, options))
        {
            status = kExitFailure;
        }
        if (status == kExitSuccess && !ExerciseContext(gld, plugin, library, options))
        {
            status = kExitFailure;
        }
        Step("the sample programs' listings (glrHideousPPHack)");
        if (status == kExitSuccess && options.listPrograms && !PrintProgramListings(plugin))
        {
            status = kExitFailure;
        }
    }
    Step("the report of what the kernel received");
    const bool bufferListed = PrintCommandBuffers(options);
    PrintPresentsAndTrace();
    if (!options.renderPath.empty() && !Render(options.renderPath, !dryRun))
    {
        status = kExitFailure;
    }
    if (!PrintFailures(failures))
    {
        status = kExitFailure;
    }
    const size_t open = PlatformKernel::OpenConnections();
    const size_t objects = PlatformKernel::LiveObjects();
    const size_t visible = PlatformKernel::GpuVisibleRanges().size();
    std::printf("kernel: %zu operations, %zu connections left open, %zu kernel objects left, "
                "%zu GPU-visible ranges left\n",
                PlatformKernel::LogSize(), open, objects, visible);
    if (options.kernelLog)
    {
        PrintKernelLog();
    }
    Step("gldTerminateLibrary");
    gld.gldTerminateLibrary();
    if (dryRun)
    {
        RecordKernelUse(record);
    }
    if (open != 0 || objects != 0 || visible != 0)
    {
        Failure("the driver left %zu kernel connections open, %zu kernel objects alive and %zu "
                "GPU-visible ranges\n",
                open, objects, visible);
        status = kExitFailure;
    }
    if (!bufferListed)
    {
        status = kExitBadCommand;
    }
    std::fflush(stdout);
    return status;
}
} // namespace gfxhost
