// HostRun.h: one run of the host program against the stand-in kernel, as a host framework
// drives the plug-in: the devices with their renderer information and strings, a share group
// created and destroyed on each, the pixel formats offered for a request, then a context on
// the first format of the default request, a window attached to it and one frame drawn into
// it (tools/frame/HostFrame.h), the context destroyed; then what the kernel received (the
// command buffers, the present callback's calls, the trace events), the armed failures and what
// was left open.
//
// The run is meant to be made in a child process (ChildRun.h): before each call into the
// driver that may end the process it names its step in the shared record and writes out its
// buffered output, so the parent can say where the driver ended the client and nothing printed
// before is lost.
#pragma once

#include "tools/host/ChildRun.h"
#include "tools/host/HostOptions.h"

namespace gfxhost
{
// The exit statuses of the host program.
enum : int
{
    kExitSuccess = 0,
    kExitFailure = 1,     // the plug-in not loaded, an entry failed, a failure never reached, ...
    kExitBadCommand = 2,  // the command line asks for something the run cannot do
    kExitClientEnded = 3, // the run ended by a signal: the driver ended the client, or a crash
};

// Runs the host program's run with the options and returns its exit status. `record` (may be
// null) receives the steps. A dry run arms no failure, prints nothing of its own that matters
// (its output is meant to go nowhere), writes no picture, and ends by storing in `record` what
// it did with the kernel.
int RunHost(const HostOptions& options, SharedRunRecord* record, bool dryRun);
} // namespace gfxhost
