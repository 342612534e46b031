// main.cpp: the host program. It sets up the stand-in kernel as its options describe, loads
// the driver plug-in as the host GL framework does, calls its entries in the host's order and
// prints what the driver reports: the devices with their renderer information and strings, a
// share group created and destroyed on each, and the pixel formats offered for a request.
//
// Then it creates a context on the first pixel format of the default request in a share group
// of its device, attaches a window drawable to it (a surface of the context's colour format
// that the stand-in kernel knows) and draws one frame into it as a host framework does
// (tools/frame/HostFrame.h): the host records, a pass-through vertex and fragment program, the
// dispatch table and its update, a clear, the triangle through the slots the update's renderer
// bits name, and a swap; then the programs are unbound and destroyed and the context too. It
// prints each step, and where the driver stops short of drawing (a stage not translated or
// compiled, a refused binding) where and why, which is no failure. At the end it prints the
// commands of each buffer the kernel received by name, one a line (with --dump-commands, the
// listing of each: header, patch tokens and headers, end token, commands with their dwords),
// the present callback's calls, the kernel's trace events and what was left open. With
// --list-programs it also prints the driver's listings of a few sample host programs. Should the
// hardware abstraction layer of the driver be unable to make an interface of the GPU's family,
// it refuses the context: the driver names the interface and the layer's result, and the
// program reports the refusal without counting it as a failure.
//
// With --render FILE.png the stand-in GPU executes every buffer the kernel completes; the
// program prints each buffer it could not execute to its end and writes the window's back
// buffer, as the GPU left it, to the file (a run that attached no window says so and writes no
// file).
//
// Exit status: 0 when every entry succeeded, 1 when the plug-in could not be loaded or an
// entry failed (the message names the entry and its result), 2 for a bad command line.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Common/GLRenderer/Tovik/Gen575/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_device.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_shared.h"
#include "GHAL3D/CContext.h"
#include "Platform/GPU/StandInGPU.h"
#include "Platform/Host/PluginLoader.h"
#include "Platform/Host/HostFramework.h"
#include "tools/frame/HostFrame.h"
#include "tools/host/HostOptions.h"
#include "tools/host/ProgramListings.h"
#include "tools/listing/CommandListing.h"
#include "tools/render/SurfacePng.h"

namespace
{
using namespace gfxhost;

// Failures go to stderr, after everything printed so far.
__attribute__((format(printf, 1, 2))) void Failure(const char* format, ...)
{
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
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
        std::printf(" = %d%s\n", record.result, record.injected ? " (failure armed)" : "");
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
    const int32_t result = gld.gldChoosePixelFormat(&list, attributes.data());
    if (result != 0)
    {
        Failure("gldChoosePixelFormat failed for %s: error %d\n", shown.c_str(), result);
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
    const int32_t result = gld.gldCreateShared(&shared, mask, nullptr);
    if (result != 0)
    {
        Failure("gldCreateShared failed for display mask 0x%08x: error %d\n", mask, result);
        return false;
    }
    const uint32_t* completed =
        reinterpret_cast<const uint32_t*>(shared->statusPage + kGfxStatusPageCompletedTimestamp);
    std::printf("  share group     created on connection %u (completed timestamp %u), ",
                shared->connection, *completed);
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

// Where the driver fell short of drawing the triangle, read from the context: a stage without
// a translated program, else the pipeline the layer could not bind.
std::string WhyNotDrawn(const GLDContextRec* ctx)
{
    if (ctx->boundVertexVariant == nullptr || ctx->boundVertexVariant->shaderHandle == 0)
    {
        return "the vertex program was not translated into a shader";
    }
    if (ctx->boundFragmentVariant == nullptr || ctx->boundFragmentVariant->shaderHandle == 0)
    {
        return "the fragment program was not translated into a shader";
    }
    return "both programs were translated, but the layer bound no pipeline: the driver has no "
           "vertex shader kernel compiler yet";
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
// the triangle the run says where and why, which is no failure.
bool DrawIntoWindow(const PlatformHost::PluginEntries& gld,
                    const PlatformHost::PluginLoader& plugin, GLDContextRec* ctx, uint32_t service,
                    GLDHostStateRec& hostState)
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
    const int32_t attached = gld.gldAttachDrawable(ctx, 80, &window, 0);
    if (attached != 2)
    {
        Failure("gldAttachDrawable failed for a window: result %d\n", attached);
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
            const gfxframe::FrameResult r = frame.Draw(vertices, gfxframe::FirstFrameChanges());
            std::printf("  update          result 0x%x: %s\n", r.updateResult,
                        RenderersText(r.renderers));
            std::printf("  clear           colour and depth (slot 1)\n");
            std::printf("  triangle        %s", r.triangleRoad);
            if (r.renderers == 5)
            {
                std::printf(", %u vertices of room", r.granted);
            }
            std::printf("\n");
            if (!r.stop.empty())
            {
                std::printf("  stopped         %s\n", r.stop.c_str());
            }
            else
            {
                if (!PrimitiveReachedTheKernel("rectangle list"))
                {
                    std::printf("  stopped         the clear's primitive was dropped: the layer "
                                "bound no pipeline for the clear\n");
                }
                if (!PrimitiveReachedTheKernel("triangle list"))
                {
                    std::printf("  stopped         the triangle's primitive was dropped: %s\n",
                                WhyNotDrawn(ctx).c_str());
                }
            }
            std::printf("  swap            slot 29: %d\n", r.swapResult);
            if (r.swapResult != 0)
            {
                Failure("the swap failed: %d\n", r.swapResult);
                ok = false;
            }
        }
        frame.End();
        std::printf("  programs        unbound and destroyed\n");
    }
    gld.gldAttachDrawable(ctx, 0, nullptr, 0);
    return ok;
}

// Prints the command buffers the kernel received: each buffer's commands by name, or with
// `full` the whole listing of each; then the summary.
void PrintCommandBuffers(bool full)
{
    const std::vector<PlatformKernel::SubmittedBuffer> buffers = PlatformKernel::SubmittedBuffers();
    if (full)
    {
        for (const std::string& line : gfxlisting::ListBuffers(buffers))
        {
            std::printf("%s\n", line.c_str());
        }
        return;
    }
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        for (const std::string& line : gfxlisting::NameBuffer(buffers[i], i))
        {
            std::printf("%s\n", line.c_str());
        }
    }
    std::printf("%s\n", gfxlisting::SummaryLine(gfxlisting::Summarize(buffers)).c_str());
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
        std::printf("  code 0x%08x: 0x%" PRIx64 " 0x%" PRIx64 " 0x%" PRIx64 " 0x%" PRIx64 " = %d\n",
                    event.code, event.arguments[0], event.arguments[1], event.arguments[2],
                    event.arguments[3], event.result);
    }
}

// Creates a context on the first format of the default request, draws into a window with it,
// prints it and destroys it; false when an entry failed. The layer's refusal of the context is
// reported, not a failure.
bool ExerciseContext(const PlatformHost::PluginEntries& gld,
                     const PlatformHost::PluginLoader& plugin, const GLRLibraryRec* library)
{
    std::vector<int32_t> attributes = DefaultPixelFormat();
    attributes.push_back(0);
    GLDPixelFormatRec* list = nullptr;
    int32_t result = gld.gldChoosePixelFormat(&list, attributes.data());
    if (result != 0 || list == nullptr)
    {
        Failure("gldChoosePixelFormat failed for the default request: error %d\n", result);
        return false;
    }
    const GLDPixelFormatRec format = *list;
    gld.gldDestroyPixelFormat(list);
    GLDSharedRec* shared = nullptr;
    result = gld.gldCreateShared(&shared, format.displayMask, nullptr);
    if (result != 0)
    {
        Failure("gldCreateShared failed for display mask 0x%08x: error %d\n", format.displayMask,
                result);
        return false;
    }
    std::printf("context on format 0 (displays 0x%08x):\n", format.displayMask);
    GLDHostConfigRec config = {};
    int hostContext = 0;
    static GLDHostStateRec hostState = PlatformHost::DefaultHostState();
    gfxframe::PrepareHostState(hostState, kWindowWidth, kWindowHeight);
    GLDContextRec* ctx = nullptr;
    result = gld.gldCreateContext(&ctx, &format, shared, &config, &hostContext, &hostState);
    bool ok = true;
    if (result == kGLDErrorUnsupported)
    {
        std::printf("  not created     the hardware abstraction layer refused it (error %d)\n",
                    result);
    }
    else if (result != 0)
    {
        Failure("gldCreateContext failed on format 0: error %d\n", result);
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
                            hostState);
        gld.gldDestroyContext(ctx);
        std::printf("  destroyed\n");
    }
    gld.gldDestroyShared(shared);
    return ok;
}

// What the GPU made of the buffers, and the window's back buffer written as a PNG; false when
// the file could not be written or there was no window.
bool Render(const std::string& path)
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
    std::string error;
    if (!gfxrender::WriteSurfacePng(path, plane, error))
    {
        Failure("render: %s\n", error.c_str());
        return false;
    }
    std::printf("render: wrote %s, %u x %u\n", path.c_str(), plane.width, plane.height);
    return true;
}

int RunHost(const HostOptions& options)
{
    const Machine machine = DescribeMachine(options);
    PlatformKernel::Reset();
    PlatformHost::ResetCallbacks();
    PlatformKernel::ConfigureServices(machine.services.data(), machine.services.size());
    g_windowService = 0;
    PlatformGPU::EnableExecution(!options.renderPath.empty());
    for (const KernelFailure& failure : options.failures)
    {
        PlatformKernel::FailAt(failure.operation, failure.kind, failure.number, failure.k,
                               failure.code);
    }

    const std::string path =
        options.pluginPath.empty() ? GFXHOST_DEFAULT_PLUGIN : options.pluginPath;
    PlatformHost::PluginLoader plugin;
    std::string error;
    if (!plugin.Load(path.c_str(), error))
    {
        Failure("cannot load the plug-in: %s\n", error.c_str());
        return 1;
    }
    const PlatformHost::PluginEntries& gld = plugin.Entries();
    const GLRLibraryRec* library = static_cast<const GLRLibraryRec*>(plugin.Symbol("glr_io_data"));

    std::printf("plug-in: %s\n", path.c_str());
    std::printf("machine: %u accelerator%s, %u display%s (display mask 0x%08x)\n",
                options.accelerators, options.accelerators == 1 ? "" : "s", options.displays,
                options.displays == 1 ? "" : "s", machine.displays.mask);

    gld.gldInitializeLibrary(machine.displays.services, machine.displays.flags,
                             machine.displays.mask, PlatformHost::HostPresentCallback,
                             PlatformHost::HostSurfaceAttachCallback);
    int status = 0;
    uint32_t major = 0, minor = 0, sub = 0, family = 0;
    if (gld.gldGetVersion(&major, &minor, &sub, &family) != 1)
    {
        Failure("gldGetVersion failed: result 0 (the driver has no device table)\n");
        status = 1;
    }
    else
    {
        std::printf("plug-in version %u.%u.%u, renderer family 0x%x\n", major, minor, sub, family);
        uint32_t covered = 0;
        for (uint32_t d = 0; d < kGLDMaxDisplays && status == 0; ++d)
        {
            const uint32_t bit = 1u << d;
            if ((machine.displays.mask & bit) == 0 || (covered & bit) != 0)
            {
                continue;
            }
            GLDRendererInfoRec info = {};
            const int32_t result = gld.gldGetRendererInfo(&info, bit);
            if (result != 0)
            {
                Failure("gldGetRendererInfo failed for display mask 0x%08x: error %d\n", bit,
                        result);
                status = 1;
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
            const char* vendor = gld.gldGetString(info.displayMask, kGLDStringVendor);
            const char* renderer = gld.gldGetString(info.displayMask, kGLDStringRenderer);
            const char* version = gld.gldGetString(info.displayMask, kGLDStringVersion);
            std::printf("  vendor          %s\n", vendor != nullptr ? vendor : "(none)");
            std::printf("  renderer        %s\n", renderer != nullptr ? renderer : "(none)");
            std::printf("  version         %s\n", version != nullptr ? version : "(none)");
            if (!ExerciseShareGroup(gld, info.displayMask))
            {
                status = 1;
            }
        }
        FormatHelpers helpers;
        helpers.colorSizes =
            reinterpret_cast<decltype(helpers.colorSizes)>(plugin.Symbol("glrColorSizes"));
        helpers.depthSize =
            reinterpret_cast<decltype(helpers.depthSize)>(plugin.Symbol("glrDepthSize"));
        if (status == 0 && !PrintPixelFormats(gld, helpers, options))
        {
            status = 1;
        }
        if (status == 0 && !ExerciseContext(gld, plugin, library))
        {
            status = 1;
        }
        if (status == 0 && options.listPrograms && !PrintProgramListings(plugin))
        {
            status = 1;
        }
    }
    PrintCommandBuffers(options.dumpCommands);
    PrintPresentsAndTrace();
    if (!options.renderPath.empty() && !Render(options.renderPath))
    {
        status = 1;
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
    gld.gldTerminateLibrary();
    if (open != 0 || objects != 0 || visible != 0)
    {
        Failure("the driver left %zu kernel connections open, %zu kernel objects alive and %zu "
                "GPU-visible ranges\n",
                open, objects, visible);
        status = 1;
    }
    return status;
}
} // namespace

int main(int argc, char** argv)
{
    HostOptions options;
    std::string error;
    switch (ParseHostOptions(argc, argv, options, error))
    {
    case ParseResult::Help:
        std::fputs(HostUsage(argv[0]).c_str(), stdout);
        return 0;
    case ParseResult::Error:
        std::fprintf(stderr, "%s: %s\n%s", argv[0], error.c_str(), HostUsage(argv[0]).c_str());
        return 2;
    case ParseResult::Run:
        break;
    }
    return RunHost(options);
}
