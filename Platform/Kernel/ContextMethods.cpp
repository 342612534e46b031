// ContextMethods.cpp: handlers of the context connection's methods carried out so far: the
// waits on the simulated GPU timeline.
#include "Platform/Kernel/KernelMethods.h"

namespace PlatformKernel
{
// Method 6: returns when the GPU is idle: everything issued completes.
int32_t ContextWaitIdle(KernelState&, Connection& connection, const MethodCall&)
{
    connection.service->CompleteUpTo(connection.service->gpu.issued);
    return kGfxKernelSuccess;
}

// Method 7: returns when the GPU has passed the timestamp (the scalar, sign-extended from 32
// bits; its low 32 bits count).
int32_t ContextWaitTimestamp(KernelState&, Connection& connection, const MethodCall& call)
{
    connection.service->CompleteUpTo(static_cast<uint32_t>(call.in[0]));
    return kGfxKernelSuccess;
}
} // namespace PlatformKernel
