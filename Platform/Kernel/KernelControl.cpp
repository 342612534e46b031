// KernelControl.cpp: the stand-in kernel's control surface for tests and the host program.
#include "Platform/Kernel/KernelControl.h"

#include <cstring>

#include "Platform/Kernel/KernelMethods.h"

namespace PlatformKernel
{
// Lets tests and the host program set up the simulated kernel, steer its GPU timeline, arm
// failures and inspect what the driver did. Functions that reach the kernel state take its one
// lock, and most queries return copies made under it. Changes to a service go through WithService,
// which afterwards executes the buffers whose work has completed, so moving a timestamp can run an
// executor before the call returns. The lock is not recursive: neither an executor nor a function
// passed to WithService may call back into these functions. A service must be added before the
// functions that name it have any effect.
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

// Unlike the two functions above, an unknown value gives null and not "?", so check the result
// before printing it.
const char* MethodName(uint32_t kind, uint32_t method)
{
    const MethodEntry* entry = FindMethod(kind, method);
    return entry == nullptr ? nullptr : entry->name;
}

// Services go as well as connections, so a test has to call AddService again afterwards. Pointers
// from StatusPage are dead after this.
void Reset()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    kernel.connections.clear();
    kernel.services.clear();
    kernel.log.clear();
    kernel.failures.clear();
    kernel.firedFailures = 0;
    kernel.objects.clear();
    kernel.reclaimedAtClose = 0;
    kernel.visibleReclaimedAtClose = 0;
    // Growth is the starting state, not an absence of settings: a test that wants a fixed fence
    // page must ask for it again after each Reset.
    kernel.fencePageGrows = true;
    kernel.purgeDiscards = false;
    kernel.submitted.clear();
    // Buffers still waiting for completion are dropped without being run and leave no execution
    // record.
    kernel.pending.clear();
    kernel.executor = nullptr;
    kernel.executions.clear();
    ClearMemoryFailures();
    ResetTrace();
    ResetProcessor();
}

void SetPurgeDiscards(bool discards)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    kernel.purgeDiscards = discards;
}

void SetFencePageGrowth(bool grows)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    kernel.fencePageGrows = grows;
}

bool AddService(const ServiceConfig& service)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    // Room for the header, the reserved tail and one command word: 64 + 512 + 4 = 580 bytes. A
    // size of 580 is accepted, 576 is too small, and 582 is refused because it is not whole words.
    const uint32_t smallest = kGfxCommandBufferHeaderBytes + kGfxCommandBufferReservedTail + 4;
    // Handle 0 and a handle already in use are refused, so adding a service twice keeps the first
    // configuration.
    if (service.handle == 0 || kernel.services.count(service.handle) != 0 ||
        service.commandBufferBytes < smallest || service.commandBufferBytes % 4 != 0)
    {
        return false;
    }
    Service& added = kernel.services[service.handle];
    added.config = service;
    // Made once with the service and kept at the same address, so the pointer StatusPage returns
    // lasts until Reset.
    added.statusPage.reset(new KernelPages(kPageSize));
    return true;
}

void ConfigureServices(const ServiceConfig* services, size_t count)
{
    // The lock is left to AddService, since taking it here too would deadlock. A refused entry is
    // skipped without a sign and the rest are still added.
    for (size_t i = 0; i < count; ++i)
    {
        AddService(services[i]);
    }
}

void FailAt(Operation operation, uint32_t kind, uint32_t number, uint64_t k, int32_t code)
{
    // A close cannot be made to fail, and k must be at least 1. Such a request is dropped
    // silently; PendingFailures shows whether anything was armed.
    if (k == 0 || operation == Operation::Close)
    {
        return;
    }
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    kernel.failures.push_back(ArmedFailure{operation, kind, number, k, code});
}

// Returns how many failures fired since the last ClearFailures or Reset and starts that count
// again at 0. Failures still armed are removed and are not part of the result, so call
// PendingFailures first to learn of them.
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

// Copies the whole log under the lock. LogSize gives the length without that cost.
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

// 0 comes back for an unknown connection and is never a valid handle, so it cannot be mistaken for
// a share group.
GfxKernelConnection LinkedShareGroup(GfxKernelConnection context)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    const Connection* found = kernel.FindConnection(context);
    return found == nullptr ? 0 : found->linkedShareGroup;
}

namespace
{
// Runs `change` on the service under the kernel lock; false for an unknown service.
template <class Change> bool WithService(uint32_t service, Change&& change)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    auto found = kernel.services.find(service);
    if (found == kernel.services.end())
    {
        return false;
    }
    // Runs with the lock held and before completed buffers are retired, so a value it reads is the
    // state from before they execute. Even plain queries such as CompletedTimestamp pass through
    // here and can therefore set off execution.
    change(found->second);
    // The change may have completed GPU work: execute it.
    kernel.RetireCompleted();
    return true;
}
} // namespace

// The pointer is to the live page, not a copy, and is used outside the lock. An unknown service
// gives null.
void* StatusPage(uint32_t service)
{
    void* page = nullptr;
    WithService(service, [&](Service& s) { page = s.statusPage->Data(); });
    return page;
}

// Takes an idle timeline along: with issued and completed both at 5, setting 9 moves both, and the
// next stamp issued is 10. With 7 issued and 5 completed, setting 6 leaves issued at 7, so work
// stays pending.
bool SetCompletedTimestamp(uint32_t service, uint32_t timestamp)
{
    return WithService(service,
                       [&](Service& s)
                       {
                           // With nothing pending the whole timeline moves there.
                           if (s.gpu.issued == s.Completed())
                           {
                               s.gpu.issued = timestamp;
                           }
                           s.SetCompleted(timestamp);
                       });
}

// An unknown service also reads as 0, which looks the same as one that has completed nothing.
uint32_t CompletedTimestamp(uint32_t service)
{
    uint32_t completed = 0;
    WithService(service, [&](Service& s) { completed = s.Completed(); });
    return completed;
}

uint32_t IssueTimestamp(uint32_t service)
{
    uint32_t issued = 0;
    WithService(service,
                [&](Service& s)
                {
                    issued = ++s.gpu.issued;
                    // Without a hold the stamp completes at once, so buffers waiting for it are
                    // executed before this call returns. Under a hold it stays pending until
                    // HoldCompletion(service, false) or CompleteUpTo.
                    if (!s.gpu.held)
                    {
                        s.SetCompleted(issued);
                    }
                });
    return issued;
}

bool HoldCompletion(uint32_t service, bool hold)
{
    return WithService(service,
                       [&](Service& s)
                       {
                           s.gpu.held = hold;
                           if (!hold)
                           {
                               // Ending the hold completes everything issued meanwhile in one
                               // step, and WithService then executes the buffers that waited.
                               s.CompleteUpTo(s.gpu.issued);
                           }
                       });
}

// Lets a test finish held work in steps: with stamps 1 to 3 issued, passing 2 leaves 3 pending.
bool CompleteUpTo(uint32_t service, uint32_t timestamp)
{
    return WithService(service, [&](Service& s) { s.CompleteUpTo(timestamp); });
}

uint32_t IssuedTimestamp(uint32_t service)
{
    uint32_t issued = 0;
    WithService(service, [&](Service& s) { issued = s.gpu.issued; });
    return issued;
}

// Id 0 is refused before the service is looked up. Adding an id again replaces its size and format
// and destroys its planes, so pointers from SurfacePlaneMemory end here. Without the erase,
// AttachSurfaceMemory would see existing memory and keep planes of the old size.
bool AddSurface(uint32_t service, uint32_t surfaceId, const SurfaceWords& words)
{
    return surfaceId != 0 &&
           WithService(service,
                       [&](Service& s)
                       {
                           s.surfaces[surfaceId] = words;
                           s.surfaceMemory.erase(surfaceId); // a new surface: memory at attach
                       });
}

size_t LiveObjects()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    return kernel.objects.size();
}

// Counts by the owner stored in each object, so an unknown connection simply gives 0.
size_t LiveObjects(GfxKernelConnection connection)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    size_t count = 0;
    for (const auto& entry : kernel.objects)
    {
        count += entry.second.owner == connection ? 1 : 0;
    }
    return count;
}

// A running total over all closes; ClearLog and ClearFailures do not touch it, only Reset sets it
// back to 0.
size_t ObjectsReclaimedAtClose()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    return kernel.reclaimedAtClose;
}

// Takes no lock because its callers, FindObject and ConnectionView::Object, run with it held. The
// pointers in the result are borrowed from the object and must not be used once it is gone.
ObjectInfo DescribeObject(const KernelObject& object)
{
    ObjectInfo info;
    info.id = object.id;
    info.owner = object.owner;
    info.description = object.description;
    // The shared part is read without a test, so an object needs it before it can be described.
    // The mapped part is optional and becomes null with size 0.
    info.shared = reinterpret_cast<sIOClientShared*>(object.shared->Data());
    info.mappedHeader = object.mapped ? object.mapped->Data() : nullptr;
    info.mappedSize = object.mapped ? object.mapped->Size() : 0;
    return info;
}

bool FindObject(uint32_t id, ObjectInfo& info)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    auto found = kernel.objects.find(id);
    if (found == kernel.objects.end())
    {
        return false;
    }
    info = DescribeObject(found->second);
    return true;
}

// A snapshot: an object can be released before its id is used, so the result of FindObject still
// has to be checked.
std::vector<uint32_t> ObjectIds()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    std::vector<uint32_t> ids;
    for (const auto& entry : kernel.objects)
    {
        ids.push_back(entry.first);
    }
    return ids;
}
// Null means either an unknown connection or one that holds no command buffer at the moment.
// Otherwise the pointer is to the live buffer, which the driver may still be filling.
void* CurrentCommandBuffer(GfxKernelConnection connection)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    const Connection* found = kernel.FindConnection(connection);
    return found == nullptr || !found->commandBuffer ? nullptr : found->commandBuffer->Data();
}

// 0 stands both for an unknown connection and for one that has had no buffer yet; IsOpen tells
// them apart.
uint32_t CommandBuffersHandedOut(GfxKernelConnection connection)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    const Connection* found = kernel.FindConnection(connection);
    return found == nullptr ? 0 : found->commandBuffersHandedOut;
}

// Only the service's setting changes here; the header of a buffer already handed out is not
// rewritten.
bool SetCommandBufferFlags(uint32_t service, uint8_t flags)
{
    return WithService(service, [&](Service& s) { s.commandBufferFlags = flags; });
}

bool SetNextCommandBufferId(uint32_t service, uint32_t id)
{
    return WithService(service,
                       [&](Service& s)
                       {
                           // A separate flag marks that an id was chosen, because 0 is itself a
                           // value a test may choose and cannot mean "not set".
                           s.nextIdChosen = true;
                           s.chosenCommandBufferId = id;
                       });
}

bool SetCommandBufferFill(uint32_t service, uint8_t fill)
{
    return WithService(service, [&](Service& s) { s.commandBufferFill = fill; });
}

// Empty both for an unknown connection and for a method that has stored nothing on it.
std::vector<uint64_t> ContextParameter(GfxKernelConnection connection, uint32_t method)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    const Connection* found = kernel.FindConnection(connection);
    if (found == nullptr)
    {
        return {};
    }
    const auto parameter = found->parameters.find(method);
    return parameter == found->parameters.end() ? std::vector<uint64_t>{} : parameter->second;
}

std::vector<VertexBufferInfo> VertexBuffers(GfxKernelConnection connection)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    std::vector<VertexBufferInfo> buffers;
    const Connection* found = kernel.FindConnection(connection);
    if (found == nullptr)
    {
        return buffers;
    }
    for (const VertexBuffer& buffer : found->vertexBuffers)
    {
        VertexBufferInfo info;
        info.id = buffer.id;
        // The address includes the offset into the pages, so it need not be aligned. It points at
        // live memory, while the rest of the entry is a copy.
        info.address = buffer.pages->Data() + buffer.offset;
        info.size = buffer.size;
        buffers.push_back(info);
    }
    return buffers;
}

bool SetVertexBufferConfig(uint32_t service, uint32_t bytes, uint32_t offset, bool atZero)
{
    // Offsets 0 to 63 are accepted. False can thus mean a bad offset or an unknown service, and in
    // both cases nothing has changed.
    if (offset > 63)
    {
        return false;
    }
    return WithService(service,
                       [&](Service& s)
                       {
                           // This alters the configuration alone. Vertex buffers that exist
                           // already carry their own size and offset and keep them.
                           s.config.vertexBufferBytes = bytes;
                           s.config.vertexBufferOffset = offset;
                           s.config.vertexBufferAtZero = atZero;
                       });
}

// Replies are added at the end, so several calls queue several replies and none replaces an
// earlier one.
bool QueueAttachReply(uint32_t service, const GfxAttachReply& reply)
{
    return WithService(service, [&](Service& s) { s.attachReplies.push_back(reply); });
}

std::vector<uint64_t> ContextDrawable(GfxKernelConnection connection)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    const Connection* found = kernel.FindConnection(connection);
    // The result has four words in every case, so callers may index it freely; an unknown
    // connection gives four zeros.
    std::vector<uint64_t> words(4, 0);
    if (found != nullptr)
    {
        words.assign(found->drawable, found->drawable + 4);
    }
    return words;
}

std::vector<GpuVisibleInfo> GpuVisibleRanges()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    std::vector<GpuVisibleInfo> ranges;
    // Goes through all open connections, and each entry names its connection, so a caller can pick
    // out the ranges of one context.
    for (const auto& entry : kernel.connections)
    {
        for (const auto& visible : entry.second.visible)
        {
            GpuVisibleInfo info;
            info.handle = visible.first;
            info.connection = entry.first;
            info.cpuAddress = visible.second.cpuAddress;
            info.size = visible.second.size;
            info.gpuAddress = visible.second.gpuAddress;
            ranges.push_back(info);
        }
    }
    return ranges;
}

// Adds up over closes until Reset, so a test that looks at one close should compare the values
// before and after it.
size_t GpuVisibleReclaimedAtClose()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    return kernel.visibleReclaimedAtClose;
}
} // namespace PlatformKernel
