// KernelService.cpp: the connection service entries of the stand-in kernel.
//
// Each entry checks its arguments the way a kernel checks a user call (the connection must be
// open, the method or memory type must exist for the connection's kind, the counts must be
// exactly the method's), then consults the armed failures, then does the work. Every entry,
// refused or not, is appended to the log with its inputs and result.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Platform/Kernel/KernelMethods.h"

namespace PlatformKernel
{
// Rounds the size up to whole pages, because aligned_alloc wants a multiple of the alignment: 5000
// bytes take 8192. Size 0 still takes one page, so Data() is a real address. Size() keeps the size
// asked for, not the rounded one.
KernelPages::KernelPages(uint64_t size) : m_size(size)
{
    const uint64_t rounded = (size + kPageSize - 1) / kPageSize * kPageSize;
    m_data =
        static_cast<uint8_t*>(std::aligned_alloc(kPageSize, rounded == 0 ? kPageSize : rounded));
    if (m_data == nullptr)
    {
        std::abort(); // the stand-in has no sensible way on without its pages
    }
    std::memset(m_data, 0, rounded == 0 ? kPageSize : rounded);
}

KernelPages::~KernelPages()
{
    std::free(m_data);
}

// An object that exists but belongs to another connection gives the same null as an id that names
// nothing, so a handler cannot tell the two apart.
KernelObject* KernelState::FindObject(uint32_t id, GfxKernelConnection connection)
{
    auto found = objects.find(id);
    return found == objects.end() || found->second.owner != connection ? nullptr : &found->second;
}

// The status page holds the only copy of the completed timestamp. It is read with memcpy because
// the page is plain bytes.
uint32_t Service::Completed() const
{
    uint32_t completed = 0;
    std::memcpy(&completed, statusPage->Data() + kGfxStatusPageCompletedTimestamp,
                sizeof(completed));
    return completed;
}

// Stores the timestamp as given, even when it is older than the present one; CompleteUpTo is the
// entry that only moves forward.
void Service::SetCompleted(uint32_t timestamp)
{
    std::memcpy(statusPage->Data() + kGfxStatusPageCompletedTimestamp, &timestamp,
                sizeof(timestamp));
    // Keeps issued from falling behind completed. The signed difference survives wrap-around: with
    // issued at 0xFFFFFFFE and timestamp 1 the difference is 3, so issued becomes 1, where a plain
    // comparison would leave it.
    if (static_cast<int32_t>(timestamp - gpu.issued) > 0)
    {
        gpu.issued = timestamp;
    }
}

void Service::CompleteUpTo(uint32_t timestamp)
{
    if (static_cast<int32_t>(timestamp - Completed()) > 0)
    {
        SetCompleted(timestamp);
    }
}

// The state is built on the first call and lives until the process ends. The function takes no
// lock itself: the service entries below lock the mutex right after calling it.
KernelState& TheKernel()
{
    static KernelState kernel;
    return kernel;
}

Connection* KernelState::FindConnection(GfxKernelConnection id)
{
    auto found = connections.find(id);
    return found == connections.end() ? nullptr : &found->second;
}

bool KernelState::TakeFailure(Operation operation, uint32_t kind, uint32_t number, int32_t& code)
{
    // Every matching failure counts the operation, whichever of them fails it: each fires at
    // its own count. Of two due at the same operation the one armed first fails it; the other
    // stays due and fails the next.
    const bool numbered = operation != Operation::Open && operation != Operation::Link;
    // The index failures.size() stands for "none due yet"; the same test after the loop decides
    // whether anything fires.
    size_t due = failures.size();
    for (size_t i = 0; i < failures.size(); ++i)
    {
        ArmedFailure& failure = failures[i];
        // Open and Link match on operation and kind alone. For Link the record's number is the
        // share group's id, which therefore plays no part in the match.
        if (failure.operation != operation || failure.kind != kind ||
            (numbered && failure.number != number))
        {
            continue;
        }
        // With two matching failures at 1 and 2, the first operation fires the first and lowers
        // the second to 1, so the next operation fires that one. A failure already at 1 that loses
        // to an earlier one stays at 1.
        if (failure.remaining > 1)
        {
            --failure.remaining;
        }
        else if (due == failures.size())
        {
            due = i;
        }
    }
    if (due == failures.size())
    {
        return false;
    }
    code = failures[due].code;
    // Erased only after the loop, so the indices stay valid during the walk. Erasing in place
    // keeps the others in order, which is what lets the one armed first win.
    failures.erase(failures.begin() + static_cast<std::ptrdiff_t>(due));
    ++firedFailures;
    return true;
}

void KernelState::CloseConnection(GfxKernelConnection id)
{
    // The visible ranges are counted before the erase below, which destroys the connection
    // together with its ranges, mappings and buffers.
    if (const Connection* closing = FindConnection(id))
    {
        visibleReclaimedAtClose += closing->visible.size();
    }
    connections.erase(id);
    for (auto entry = objects.begin(); entry != objects.end();)
    {
        if (entry->second.owner == id)
        {
            ++reclaimedAtClose;
            // erase returns the entry after the removed one, so the loop advances either here or
            // in the else branch, not in both.
            entry = objects.erase(entry);
        }
        else
        {
            ++entry;
        }
    }
    // Contexts outlive the share group they were linked to. Their link goes back to 0, which
    // gfxKernelOpen does not hand out as an id, so no context keeps naming a closed connection.
    for (auto& entry : connections)
    {
        if (entry.second.linkedShareGroup == id)
        {
            entry.second.linkedShareGroup = 0;
        }
    }
}
} // namespace PlatformKernel

using namespace PlatformKernel;

namespace
{
constexpr uint32_t kMaxInScalars = 16;
constexpr size_t kMaxInStruct = 4096;

// Appends the record for one entry and fills in its result when the entry returns.
class LoggedEntry
{
public:
    // Kind and service are copied at the start, so the record of a close still has them after the
    // connection is gone. When the connection is not open, both keep their defaults.
    LoggedEntry(KernelState& kernel, Operation operation, GfxKernelConnection connection)
        : m_kernel(kernel)
    {
        m_record.operation = operation;
        m_record.connection = connection;
        if (const Connection* open = kernel.FindConnection(connection))
        {
            m_record.kind = open->kind;
            m_record.service = open->service->config.handle;
        }
    }
    // Appends on whichever return path the entry takes. An entry must declare its LoggedEntry
    // after the lock guard: locals are destroyed in reverse order, so the append then still
    // happens under the lock.
    ~LoggedEntry() { m_kernel.log.push_back(std::move(m_record)); }
    LoggedEntry(const LoggedEntry&) = delete;
    LoggedEntry& operator=(const LoggedEntry&) = delete;

    CallRecord& Record() { return m_record; }
    int32_t Result(int32_t result)
    {
        m_record.result = result;
        return result;
    }
    // Consults the armed failures for this (already checked) operation.
    bool Injected(int32_t& code)
    {
        m_record.counted = true;
        if (!m_kernel.TakeFailure(m_record.operation, m_record.kind, m_record.number, code))
        {
            return false;
        }
        m_record.injected = true;
        return true;
    }

private:
    KernelState& m_kernel;
    CallRecord m_record;
};

bool ValidKind(uint32_t kind)
{
    return kind == kGfxConnectionDisplaySurface || kind == kGfxConnectionContext ||
           kind == kGfxConnectionShareGroup;
}

// A count given for a method must equal the method's, and a non-zero count needs a buffer.
bool CountMatches(uint64_t given, uint64_t wanted, const void* buffer)
{
    // Both counts are widened to 64 bits, so a size_t is compared whole and not cut to 32 bits.
    // With a count of 0 the buffer may be null or not.
    return given == wanted && (given == 0 || buffer != nullptr);
}
} // namespace

extern "C" int32_t gfxKernelOpen(uint32_t service, uint32_t kind, GfxKernelConnection* connection)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    // There is no connection yet to take kind and service from, so they are filled in by hand. The
    // record's connection stays 0 unless the open succeeds.
    LoggedEntry entry(kernel, Operation::Open, 0);
    entry.Record().kind = kind;
    entry.Record().service = service;
    if (connection == nullptr)
    {
        return entry.Result(kGfxKernelErrorBadArguments);
    }
    auto found = kernel.services.find(service);
    if (found == kernel.services.end())
    {
        return entry.Result(kGfxKernelErrorNoService);
    }
    if (!ValidKind(kind))
    {
        return entry.Result(kGfxKernelErrorBadKind);
    }
    int32_t code = 0;
    if (entry.Injected(code))
    {
        return entry.Result(code);
    }
    GfxKernelConnection id = kernel.nextConnection++;
    // Skips 0 when the counter wraps, because 0 means "no connection" in the log and "not linked"
    // in a context.
    if (id == 0)
    {
        id = kernel.nextConnection++;
    }
    Connection& opened = kernel.connections[id];
    opened.id = id;
    opened.kind = kind;
    // The pointer stays good as services are added, since a std::map does not move its elements;
    // gfxKernelLink also compares these pointers to tell whether two connections share a service.
    opened.service = &found->second;
    *connection = id;
    entry.Record().connection = id;
    return entry.Result(kGfxKernelSuccess);
}

// Armed failures are not consulted here: closing an open connection succeeds.
extern "C" int32_t gfxKernelClose(GfxKernelConnection connection)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    LoggedEntry entry(kernel, Operation::Close, connection);
    if (kernel.FindConnection(connection) == nullptr)
    {
        return entry.Result(kGfxKernelErrorBadConnection);
    }
    kernel.CloseConnection(connection);
    return entry.Result(kGfxKernelSuccess);
}

extern "C" int32_t gfxKernelCallMethod(GfxKernelConnection connection, uint32_t method,
                                       const uint64_t* in, uint32_t inCount, const void* inStruct,
                                       size_t inSize, uint64_t* out, uint32_t* outCount,
                                       void* outStruct, size_t* outSize)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    LoggedEntry entry(kernel, Operation::Call, connection);
    CallRecord& record = entry.Record();
    record.number = method;
    // The log keeps what was passed in, up to the most any method takes, as a kernel copies
    // in no more than that before it looks at the counts.
    if (in != nullptr)
    {
        // This copy runs before the counts are checked, so the caller's array must really hold the
        // scalars it claims, up to 16. A count of 20 logs 16 scalars and is then refused.
        record.inScalars.assign(in, in + std::min<uint32_t>(inCount, kMaxInScalars));
    }
    if (inStruct != nullptr)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(inStruct);
        record.inStruct.assign(bytes, bytes + std::min<size_t>(inSize, kMaxInStruct));
    }

    Connection* open = kernel.FindConnection(connection);
    if (open == nullptr)
    {
        return entry.Result(kGfxKernelErrorBadConnection);
    }
    const MethodEntry* found = FindMethod(open->kind, method);
    if (found == nullptr)
    {
        return entry.Result(kGfxKernelErrorBadMethod);
    }
    // The out counts are only read, and a null pointer counts as 0. They must equal the method's
    // counts exactly: room for 4 scalars is refused when the method returns 3.
    const uint32_t outRoom = outCount == nullptr ? 0 : *outCount;
    const size_t outBytes = outSize == nullptr ? 0 : *outSize;
    if (!CountMatches(inCount, found->inScalars, in) ||
        !CountMatches(inSize, found->inStructSize, inStruct) ||
        !CountMatches(outRoom, found->outScalars, out) ||
        !CountMatches(outBytes, found->outStructSize, outStruct))
    {
        return entry.Result(kGfxKernelErrorBadArguments);
    }
    int32_t code = 0;
    if (entry.Injected(code))
    {
        return entry.Result(code);
    }
    // Tested after the armed failures, so a method without a handler still counts as an operation
    // and can fail with an armed code instead.
    if (found->handler == nullptr)
    {
        return entry.Result(kGfxKernelErrorNotBuilt);
    }
    const MethodCall call = {in,    inCount, static_cast<const uint8_t*>(inStruct), inSize,
                             out,   outRoom, static_cast<uint8_t*>(outStruct),      outBytes,
                             method};
    // The handler runs with the lock already held and must not call a gfxKernel entry, which would
    // lock the same mutex again.
    const int32_t result = found->handler(kernel, *open, call);
    // A wait may have let the GPU complete buffers: execute them.
    kernel.RetireCompleted();
    // Outputs are logged only on success, since a handler that fails writes none and the buffers
    // would hold whatever the caller left there.
    if (result == kGfxKernelSuccess)
    {
        record.outScalars.assign(out, out + outRoom);
        record.outStruct.assign(call.outStruct, call.outStruct + outBytes);
    }
    return entry.Result(result);
}

extern "C" int32_t gfxKernelMapMemory(GfxKernelConnection connection, uint32_t type,
                                      uint64_t* address, uint64_t* size)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    LoggedEntry entry(kernel, Operation::Map, connection);
    entry.Record().number = type;
    Connection* open = kernel.FindConnection(connection);
    if (open == nullptr)
    {
        return entry.Result(kGfxKernelErrorBadConnection);
    }
    if (address == nullptr || size == nullptr)
    {
        return entry.Result(kGfxKernelErrorBadArguments);
    }
    const MemoryTypeEntry* found = FindMemoryType(open->kind, type);
    if (found == nullptr)
    {
        return entry.Result(kGfxKernelErrorBadMemoryType);
    }
    int32_t code = 0;
    if (entry.Injected(code))
    {
        return entry.Result(code);
    }
    // A connection has at most one mapping of a type, because a new one is added only when this
    // search finds none.
    Mapping* mapping = nullptr;
    for (Mapping& existing : open->mappings)
    {
        if (existing.type == type)
        {
            mapping = &existing;
        }
    }
    if (mapping == nullptr)
    {
        open->mappings.emplace_back();
        mapping = &open->mappings.back();
        mapping->type = type;
        mapping->pages.reset(new KernelPages(found->size));
        // Runs once, when the memory is made. Mapping the type again returns the memory with
        // whatever has been written to it since.
        if (found->initialize != nullptr)
        {
            found->initialize(kernel, *open, mapping->pages->Data(), mapping->pages->Size());
        }
    }
    else if (type == kGfxContextMemoryFencePage && kernel.fencePageGrows)
    {
        // The client asks again when it has run out of fence slots: it gets a page twice the
        // size that carries the slots it has, and the old page is gone.
        std::unique_ptr<KernelPages> grown(new KernelPages(mapping->pages->Size() * 2));
        // A page of 4096 bytes becomes one of 8192 whose second half is zero, as KernelPages
        // clears its memory; the initializer is not run again. The copy must come before the move
        // below, which frees the old page.
        std::memcpy(grown->Data(), mapping->pages->Data(), mapping->pages->Size());
        mapping->pages = std::move(grown);
    }
    // Counts repeated mappings, a growing fence page included, so the memory stays until as many
    // unmaps have succeeded.
    ++mapping->mapCount;
    *address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(mapping->pages->Data()));
    *size = mapping->pages->Size();
    entry.Record().outScalars = {*address, *size};
    return entry.Result(kGfxKernelSuccess);
}

// The address must be the one the mapping has now. After a fence page has grown, its former
// address matches nothing and gives kGfxKernelErrorNotMapped.
extern "C" int32_t gfxKernelUnmapMemory(GfxKernelConnection connection, uint32_t type,
                                        uint64_t address)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    LoggedEntry entry(kernel, Operation::Unmap, connection);
    entry.Record().number = type;
    entry.Record().inScalars = {address};
    Connection* open = kernel.FindConnection(connection);
    if (open == nullptr)
    {
        return entry.Result(kGfxKernelErrorBadConnection);
    }
    for (size_t i = 0; i < open->mappings.size(); ++i)
    {
        Mapping& mapping = open->mappings[i];
        if (mapping.type != type ||
            reinterpret_cast<uintptr_t>(mapping.pages->Data()) != static_cast<uintptr_t>(address))
        {
            continue;
        }
        // Only the last unmap frees the pages. The erase shifts the later mappings and ends the
        // life of the reference, which is harmless because the function returns at once.
        if (--mapping.mapCount == 0)
        {
            open->mappings.erase(open->mappings.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return entry.Result(kGfxKernelSuccess);
    }
    return entry.Result(kGfxKernelErrorNotMapped);
}

extern "C" int32_t gfxKernelLink(GfxKernelConnection context, GfxKernelConnection shareGroup)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    LoggedEntry entry(kernel, Operation::Link, context);
    entry.Record().number = shareGroup;
    Connection* contextConnection = kernel.FindConnection(context);
    Connection* groupConnection = kernel.FindConnection(shareGroup);
    if (contextConnection == nullptr || groupConnection == nullptr)
    {
        return entry.Result(kGfxKernelErrorBadConnection);
    }
    // The order of the arguments matters: a share group passed first is refused, and so is a pair
    // opened on different services.
    if (contextConnection->kind != kGfxConnectionContext ||
        groupConnection->kind != kGfxConnectionShareGroup ||
        contextConnection->service != groupConnection->service)
    {
        return entry.Result(kGfxKernelErrorBadLink);
    }
    int32_t code = 0;
    if (entry.Injected(code))
    {
        return entry.Result(code);
    }
    // Linking again replaces the earlier share group. Only the id is kept, so a user of the link
    // has to look the connection up; CloseConnection sets it back to 0 when the group closes.
    contextConnection->linkedShareGroup = shareGroup;
    return entry.Result(kGfxKernelSuccess);
}
