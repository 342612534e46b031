// KernelTrace.cpp: the trace facility of the stand-in kernel: it records every event and
// answers the result a test chose (0 at first).
#include "Platform/Kernel/KernelTrace.h"

#include <mutex>

#include "Platform/Kernel/KernelState.h"

namespace
{
// One lock covers both the event list and the answer, so threads may emit events while another
// changes the result or reads the log.
struct TraceState
{
    std::mutex lock;
    std::vector<PlatformKernel::TraceRecord> events;
    int32_t result = 0;
};

// The state is built on the first call, so an event raised during another file's static
// initialisation still finds it constructed.
TraceState& TheTrace()
{
    static TraceState trace;
    return trace;
}
} // namespace

extern "C" int32_t gfxKernelTraceEvent(uint32_t code, uint64_t argument0, uint64_t argument1,
                                       uint64_t argument2, uint64_t argument3)
{
    TraceState& trace = TheTrace();
    std::lock_guard<std::mutex> guard(trace.lock);
    PlatformKernel::TraceRecord record;
    record.code = code;
    record.arguments[0] = argument0;
    record.arguments[1] = argument1;
    record.arguments[2] = argument2;
    record.arguments[3] = argument3;
    // Each record keeps the answer given at that moment: after SetTraceResult(5), earlier records
    // still hold 0 and new ones hold 5.
    record.result = trace.result;
    trace.events.push_back(record);
    return trace.result;
}

namespace PlatformKernel
{
void SetTraceResult(int32_t result)
{
    TraceState& trace = TheTrace();
    std::lock_guard<std::mutex> guard(trace.lock);
    trace.result = result;
}

std::vector<TraceRecord> TraceLog()
{
    TraceState& trace = TheTrace();
    std::lock_guard<std::mutex> guard(trace.lock);
    // The copy is made before the guard unlocks, so later events or a reset don't disturb the
    // caller's vector.
    return trace.events;
}

// Clears the log and the chosen answer under one lock, so no event can land between the two steps.
void ResetTrace()
{
    TraceState& trace = TheTrace();
    std::lock_guard<std::mutex> guard(trace.lock);
    trace.events.clear();
    trace.result = 0;
}
} // namespace PlatformKernel
