// main.cpp: the host program. It sets up the stand-in kernel as its options describe, loads
// the driver plug-in as the host GL framework does, calls its entries in the host's order and
// prints what the driver reports.
//
// Exit status: 0 when every entry succeeded, 1 when the plug-in could not be loaded or an
// entry failed (the message names the entry and its result), 2 for a bad command line.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Common/GLRenderer/Tovik/Gen575/g575_device.h"
#include "Platform/Host/PluginLoader.h"
#include "tools/host/HostOptions.h"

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

int RunHost(const HostOptions& options)
{
    const Machine machine = DescribeMachine(options);
    PlatformKernel::Reset();
    PlatformKernel::ConfigureServices(machine.services.data(), machine.services.size());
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
        for (uint32_t d = 0; d < PlatformHost::kMaxDisplays && status == 0; ++d)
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
        }
    }
    const size_t open = PlatformKernel::OpenConnections();
    std::printf("kernel: %zu operations, %zu connections left open\n", PlatformKernel::LogSize(),
                open);
    if (options.kernelLog)
    {
        PrintKernelLog();
    }
    gld.gldTerminateLibrary();
    if (open != 0)
    {
        Failure("gldInitializeLibrary left %zu kernel connections open\n", open);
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
