// KernelControl.cpp: the stand-in kernel's control surface for tests and the host program.
#include "Platform/Kernel/KernelControl.h"

#include <cstring>

#include "Platform/Kernel/KernelMethods.h"

namespace PlatformKernel
{
const char* OperationName(Operation operation)
{
    switch (operation)
    {
    case Operation::Open:
        return "open";
    case Operation::Close:
        return "close";
    case Operation::Call:
        return "call";
    case Operation::Map:
        return "map";
    case Operation::Unmap:
        return "unmap";
    case Operation::Link:
        return "link";
    }
    return "?";
}

const char* KindName(uint32_t kind)
{
    switch (kind)
    {
    case kGfxConnectionShareGroup:
        return "share group";
    case kGfxConnectionContext:
        return "context";
    case kGfxConnectionDisplaySurface:
        return "display surface";
    default:
        return "?";
    }
}

const char* MethodName(uint32_t kind, uint32_t method)
{
    const MethodEntry* entry = FindMethod(kind, method);
    return entry == nullptr ? nullptr : entry->name;
}

void Reset()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    kernel.connections.clear();
    kernel.services.clear();
    kernel.log.clear();
    kernel.failures.clear();
    kernel.firedFailures = 0;
}

bool AddService(const ServiceConfig& service)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    if (service.handle == 0 || kernel.services.count(service.handle) != 0)
    {
        return false;
    }
    Service& added = kernel.services[service.handle];
    added.config = service;
    added.statusPage.reset(new KernelPages(kPageSize));
    return true;
}

void ConfigureServices(const ServiceConfig* services, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        AddService(services[i]);
    }
}

void FailAt(Operation operation, uint32_t kind, uint32_t number, uint64_t k, int32_t code)
{
    if (k == 0 || operation == Operation::Close)
    {
        return;
    }
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    kernel.failures.push_back(ArmedFailure{operation, kind, number, k, code});
}

size_t ClearFailures()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    kernel.failures.clear();
    const size_t fired = kernel.firedFailures;
    kernel.firedFailures = 0;
    return fired;
}

size_t PendingFailures()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    return kernel.failures.size();
}

std::vector<CallRecord> Log()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    return kernel.log;
}

size_t LogSize()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    return kernel.log.size();
}

void ClearLog()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    kernel.log.clear();
}

size_t OpenConnections()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    return kernel.connections.size();
}

size_t OpenConnections(uint32_t kind)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    size_t count = 0;
    for (const auto& entry : kernel.connections)
    {
        count += entry.second.kind == kind ? 1 : 0;
    }
    return count;
}

bool IsOpen(GfxKernelConnection connection)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    return kernel.FindConnection(connection) != nullptr;
}

GfxKernelConnection LinkedShareGroup(GfxKernelConnection context)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    const Connection* found = kernel.FindConnection(context);
    return found == nullptr ? 0 : found->linkedShareGroup;
}

void* StatusPage(uint32_t service)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    auto found = kernel.services.find(service);
    return found == kernel.services.end() ? nullptr : found->second.statusPage->Data();
}

bool SetCompletedTimestamp(uint32_t service, uint32_t timestamp)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    auto found = kernel.services.find(service);
    if (found == kernel.services.end())
    {
        return false;
    }
    std::memcpy(found->second.statusPage->Data() + kGfxStatusPageCompletedTimestamp, &timestamp,
                sizeof(timestamp));
    return true;
}
} // namespace PlatformKernel
