// main.cpp: the host program. It loads the driver plug-in against the stand-in kernel as the
// host GL framework does, draws one frame with it and prints what the driver reported and sent
// to the GPU (HostRun.h says what a run does and prints).
//
// The run is made in a child process, so that a driver that ends the client (a kernel failure
// it cannot recover from, such as a refused command buffer) ends only the child: the program
// then says at which step and by which signal, after everything the run printed up to there.
//
// Before the run the command line is checked as far as it can be: the options themselves, the
// file --render will write, and each --fail against what a run without failures does with the
// kernel (a dry run in a child process of its own, its output going nowhere): a failure of an
// operation the run never makes is refused with the list of the operations it makes.
//
// Exit status: 0 when every entry succeeded; 1 when the plug-in could not be loaded, an entry
// failed, the driver left kernel resources behind, the picture could not be written or an
// armed failure was never reached; 2 for a command line the run cannot carry out (each
// refusal says why); 3 when the run ended by a signal: the driver ended the client (it aborts),
// or the run crashed.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/host/ChildRun.h"
#include "tools/host/HostOptions.h"
#include "tools/host/HostRun.h"
#include "tools/host/KernelFailures.h"
#include "tools/render/SurfacePng.h"

namespace
{
using namespace gfxhost;

// Holds each armed failure against a dry run's use of the kernel; false, having said why, when
// one can never fire. A dry run that could not tell (the plug-in did not load, say) refuses
// nothing: the run itself then reports.
bool CheckFailures(const char* program, const HostOptions& options, SharedRunRecord* record)
{
    if (options.failures.empty() || record == nullptr)
    {
        return true;
    }
    record->useCount = 0;
    const ChildEnd dry = RunInChild([&]() { return RunHost(options, record, true); }, true);
    if (!dry.exited || record->useCount == 0)
    {
        return true;
    }
    KernelUse use;
    for (uint32_t i = 0; i < record->useCount && i < kMaxKernelUseEntries; ++i)
    {
        use.Add(record->use[i]);
    }
    for (const KernelFailure& failure : options.failures)
    {
        std::string why;
        if (!FailureCanFire(failure, use, why))
        {
            std::fprintf(stderr, "%s: --fail %s can never fire: %s\n", program,
                         failure.text.c_str(), why.c_str());
            return false;
        }
    }
    return true;
}

// The report of a run that ended by a signal: the driver ends the client by aborting (its
// termination routine has said so on stderr); any other signal is a crash.
void ReportEndedRun(const char* program, const ChildEnd& end, const HostOptions& options,
                    const SharedRunRecord* record)
{
    const char* signalName = strsignal(end.signal);
    const char* step = record != nullptr && record->step[0] != '\0' ? record->step : "the run";
    std::fprintf(stderr,
                 "%s: %s (signal %d, %s) during %s: the run stopped there, so what it would "
                 "have printed after that step (the command buffers, the armed failures, the "
                 "kernel's summary) is missing\n",
                 program, end.signal == SIGABRT ? "the driver ended the client" : "the run crashed",
                 end.signal, signalName != nullptr ? signalName : "unknown", step);
    for (const KernelFailure& failure : options.failures)
    {
        std::fprintf(stderr, "  armed: --fail %s\n", failure.text.c_str());
    }
}
} // namespace

int main(int argc, char** argv)
{
    // Whole lines leave at once, whether the output is a terminal, a file or a pipe; the run
    // writes out partial lines itself before each call that may end it.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    HostOptions options;
    std::string error;
    switch (ParseHostOptions(argc, argv, options, error))
    {
    case ParseResult::Help:
        std::fputs(HostUsage(argv[0]).c_str(), stdout);
        return kExitSuccess;
    case ParseResult::Error:
        std::fprintf(stderr, "%s: %s\n%s", argv[0], error.c_str(), HostUsage(argv[0]).c_str());
        return kExitBadCommand;
    case ParseResult::Run:
        break;
    }
    if (!options.renderPath.empty() && !gfxrender::CanWriteFile(options.renderPath, error))
    {
        std::fprintf(stderr, "%s: --render: %s\n", argv[0], error.c_str());
        return kExitBadCommand;
    }
    SharedRunRecord* record = MapSharedRunRecord();
    if (!CheckFailures(argv[0], options, record))
    {
        UnmapSharedRunRecord(record);
        return kExitBadCommand;
    }
    if (record != nullptr)
    {
        record->step[0] = '\0';
    }
    const ChildEnd end = RunInChild([&]() { return RunHost(options, record, false); }, false);
    int status = end.status;
    if (!end.started)
    {
        std::fprintf(stderr, "%s: the run's process could not be started or waited for: %s\n",
                     argv[0], std::strerror(errno));
        status = kExitFailure;
    }
    else if (!end.exited)
    {
        ReportEndedRun(argv[0], end, options, record);
        status = kExitClientEnded;
    }
    UnmapSharedRunRecord(record);
    return status;
}
