// ShareGroupMethods.cpp: handlers of the share-group connection's methods.
#include <cstring>

#include "Platform/Kernel/KernelMethods.h"

namespace PlatformKernel
{
// Method 0: the group may be used. Nothing to set up yet.
int32_t ShareGroupStart(KernelState&, Connection&, const MethodCall&)
{
    return kGfxKernelSuccess;
}

// Method 1: the service's five device-configuration words.
int32_t ShareGroupDeviceConfiguration(KernelState&, Connection& connection, const MethodCall& call)
{
    for (uint32_t i = 0; i < call.outCount; ++i)
    {
        call.out[i] = connection.service->config.configuration[i];
    }
    return kGfxKernelSuccess;
}

// Method 8: the process address of the service's device status page, as a u64. The page
// belongs to the service, not the connection: it stays valid after the connection closes.
int32_t ShareGroupStatusPage(KernelState&, Connection& connection, const MethodCall& call)
{
    const uint64_t address =
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(connection.service->statusPage->Data()));
    std::memcpy(call.outStruct, &address, sizeof(address));
    return kGfxKernelSuccess;
}
} // namespace PlatformKernel
