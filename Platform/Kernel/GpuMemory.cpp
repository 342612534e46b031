// GpuMemory.cpp: what the stand-in kernel gives the stand-in GPU: the memory of drawable
// surfaces, the view of its objects and GPU-visible ranges while a buffer executes, the
// executor switch and the record of every execution.
#include <cstring>

#include "Platform/Kernel/KernelMethods.h"

namespace PlatformKernel
{
namespace
{
// Builds a surface's colour and depth planes once, at attach, then lends an executor pointers into
// those planes, into kernel objects and into the process's own memory while one buffer runs.
// ExecuteBuffer ties this together: it moves staged texture levels, makes a ConnectionView, calls
// the executor and appends a record whether or not the buffer ran. ExecuteBuffer and the view take
// no lock and rely on their caller holding the kernel's. The free functions at the end do take it,
// and it is not recursive, so an executor must not call them.
constexpr uint32_t kSurfaceRowAlignment = 64;

// The view of one connection's buffer; the kernel's lock is held while it lives.
class ConnectionView : public GpuMemoryView
{
public:
    // Either pointer may be null, when the connection or service can no longer be found as its
    // buffer completes. The methods that need one then answer as if nothing were there.
    ConnectionView(KernelState& kernel, Connection* connection, Service* service)
        : m_kernel(kernel), m_connection(connection), m_service(service)
    {
    }

    // Searches the objects of the whole kernel, not just this connection's. On a miss info is left
    // as it was.
    bool Object(uint32_t id, ObjectInfo& info) override
    {
        auto found = m_kernel.objects.find(id);
        if (found == m_kernel.objects.end())
        {
            return false;
        }
        info = DescribeObject(found->second);
        return true;
    }

    uint8_t* ObjectBytes(uint32_t id, uint64_t& size) override
    {
        size = 0;
        auto found = m_kernel.objects.find(id);
        if (found == m_kernel.objects.end())
        {
            return nullptr;
        }
        const KernelObject& object = found->second;
        const GfxKernelObjectDescription& d = object.description;
        // These bytes are the process's own memory, which it may have unmapped since the object
        // was made, so the whole range is checked before a pointer into it goes out.
        if (d.kind == kGfxObjectClientMemory)
        {
            const uint64_t address = d.clientAddress;
            if (address == 0 || d.word40 == 0 || !IsMapped(address, d.word40))
            {
                return nullptr;
            }
            size = d.word40;
            return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(address));
        }
        // Only the bytes after the fixed header are exposed. A mapping that holds nothing but the
        // header falls through to null instead of giving a pointer with size 0.
        if ((d.kind == kGfxObjectStandard || d.kind == kGfxObjectOutOfLine) && object.mapped &&
            object.mapped->Size() > kGfxMappedHeaderFixedBytes)
        {
            size = object.mapped->Size() - kGfxMappedHeaderFixedBytes;
            return object.mapped->Data() + kGfxMappedHeaderFixedBytes;
        }
        return nullptr;
    }

    uint8_t* ObjectSurface(uint32_t id, uint64_t& size, uint32_t& pitch) override
    {
        size = 0;
        pitch = 0;
        auto found = m_kernel.objects.find(id);
        if (found == m_kernel.objects.end() || !HasGpuSurface(found->second))
        {
            return nullptr;
        }
        KernelObject& object = found->second;
        // The GPU copy is made on first use, filled with zeros. A change of size makes it anew,
        // which drops its contents and ends pointers handed out before.
        if (object.gpuCopy.size() != object.description.word44)
        {
            object.gpuCopy.assign(object.description.word44, 0);
        }
        size = object.gpuCopy.size();
        pitch = object.description.pitch;
        return object.gpuCopy.data();
    }

    uint8_t* VertexBufferBytes(uint32_t id, uint64_t& size) override
    {
        size = 0;
        if (m_connection == nullptr || id == 0)
        {
            return nullptr;
        }
        for (const VertexBuffer& buffer : m_connection->vertexBuffers)
        {
            // The pointer starts at the buffer's offset within its pages, not at the page start,
            // and size counts from there.
            if (buffer.id == id && buffer.pages)
            {
                size = buffer.size;
                return buffer.pages->Data() + buffer.offset;
            }
        }
        return nullptr;
    }

    uint8_t* Visible(uint32_t gpuAddress, uint32_t size) override
    {
        if (m_connection == nullptr)
        {
            return nullptr;
        }
        for (const auto& entry : m_connection->visible)
        {
            const VisibleRange& range = entry.second;
            // Unsigned wrap-around lets one comparison reject addresses on both sides. For a range
            // at 0x1000 of 0x100 bytes, address 0x1080 gives offset 0x80, so 0x80 bytes just fit;
            // address 0xFFF gives 0xFFFFFFFF and fails. The sum is taken in 64 bits, as in 32 bits
            // 0xFFFFFFFF + 1 would wrap to 0 and pass.
            const uint32_t offset = gpuAddress - static_cast<uint32_t>(range.gpuAddress);
            if (static_cast<uint64_t>(offset) + size <= range.size)
            {
                return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(range.cpuAddress)) +
                       offset;
            }
        }
        return nullptr;
    }

    bool Surface(uint32_t surfaceId, SurfacePlane plane, SurfaceMemory& memory) override
    {
        memory = SurfaceMemory();
        if (m_service == nullptr)
        {
            return false;
        }
        auto found = m_service->surfaceMemory.find(surfaceId);
        if (found == m_service->surfaceMemory.end())
        {
            return false;
        }
        // A surface can have memory and still lack this plane, for instance when its format has no
        // depth. The plane is then empty and the null bytes turn into false.
        memory = found->second.planes[static_cast<size_t>(plane)];
        return memory.bytes != nullptr;
    }

    uint32_t AttachedSurface() override
    {
        return m_connection != nullptr ? m_connection->attachedSurface : 0;
    }

private:
    KernelState& m_kernel;
    Connection* m_connection;
    Service* m_service;
};

// The caller's pages own the memory and the returned plane only points into it, so the two must be
// kept and dropped together. An empty plane, with null bytes, means there was nothing to allocate,
// and pages is then left alone.
SurfaceMemory MakePlane(std::unique_ptr<KernelPages>& pages, uint32_t width, uint32_t height,
                        uint32_t bytesPerPixel, uint32_t code)
{
    SurfaceMemory plane;
    if (bytesPerPixel == 0 || width == 0 || height == 0)
    {
        return plane;
    }
    const uint64_t row = static_cast<uint64_t>(width) * bytesPerPixel;
    // Rounds the row up to a multiple of 64 bytes: 100 pixels of 4 bytes are 400 bytes, and 463 /
    // 64 * 64 gives a pitch of 448.
    const uint64_t pitch =
        (row + kSurfaceRowAlignment - 1) / kSurfaceRowAlignment * kSurfaceRowAlignment;
    // The plane stores its pitch in 32 bits, so a wider row gets no memory rather than a cut-off
    // pitch.
    if (pitch > UINT32_MAX)
    {
        return plane;
    }
    pages.reset(new KernelPages(pitch * height));
    plane.bytes = pages->Data();
    plane.size = pitch * height;
    plane.pitch = static_cast<uint32_t>(pitch);
    plane.width = width;
    plane.height = height;
    plane.bytesPerPixel = bytesPerPixel;
    plane.formatCode = code;
    return plane;
}
} // namespace

// An unlisted code gives 0, which MakePlane turns into an empty plane. A new format must be added
// here before its surfaces can have colour memory.
uint32_t ColourCodeBytes(uint32_t code)
{
    switch (code)
    {
    case 3: // BGRA 1-5-5-5
    case 5: // RGB 5-6-5
    case 6: // the two YCbCr byte orders
    case 9:
        return 2;
    case 4: // BGRA 8-8-8-8
    case 10:
    case 11:
        return 4;
    case 12: // RGBA half float
        return 8;
    case 13: // RGBA float
        return 16;
    default:
        return 0;
    }
}

// Code 0 gives 0 bytes and so a surface without a depth plane.
uint32_t DepthCodeBytes(uint32_t code)
{
    switch (code)
    {
    case 1:
        return 2;
    case 2: // 32-bit float
    case 3: // 24-bit with stencil
        return 4;
    default:
        return 0;
    }
}

// A surface that already has memory is left alone, so attaching it again keeps what was drawn.
// AddSurface erases the entry, which is what makes the next attach allocate afresh.
void KernelState::AttachSurfaceMemory(Service& service, uint32_t surfaceId)
{
    auto words = service.surfaces.find(surfaceId);
    if (words == service.surfaces.end() || service.surfaceMemory.count(surfaceId) != 0)
    {
        return;
    }
    const uint32_t format = static_cast<uint32_t>(words->second.words[0]);
    const uint32_t width = static_cast<uint32_t>(words->second.words[1]);
    const uint32_t height = static_cast<uint32_t>(words->second.words[2]);
    // This creates the entry even if all planes turn out empty, so a later attach will not try
    // again.
    SurfaceStore& store = service.surfaceMemory[surfaceId];
    // Colour is the low four bits and depth is bits 24 and 25. A format of 0x02000004 gives colour
    // code 4 and depth code 2, both 4 bytes a pixel.
    const uint32_t colour = format & 0xF;
    const uint32_t depth = (format >> 24) & 3;
    for (SurfacePlane plane : {SurfacePlane::FrontColour, SurfacePlane::BackColour})
    {
        const size_t i = static_cast<size_t>(plane);
        store.planes[i] = MakePlane(store.pages[i], width, height, ColourCodeBytes(colour), colour);
    }
    const size_t d = static_cast<size_t>(SurfacePlane::Depth);
    store.planes[d] = MakePlane(store.pages[d], width, height, DepthCodeBytes(depth), depth);
}

void KernelState::ExecuteBuffer(const PendingExecution& execution)
{
    ExecutionRecord record;
    record.connection = execution.connection;
    record.service = execution.service;
    record.id = execution.buffer.id;
    record.timestamp = execution.timestamp;
    // The fault is tested first, so a buffer with a broken chain is recorded as such even when no
    // executor is set.
    if (!execution.buffer.fault.empty())
    {
        record.error = "not run: the patch-token chain has a fault: " + execution.buffer.fault;
    }
    else if (executor != nullptr)
    {
        auto service = services.find(execution.service);
        // The kernel blits the staged levels of the textures the buffer names into their GPU
        // surfaces before the GPU runs it.
        for (const SubmittedToken& token : execution.buffer.tokens)
        {
            for (uint32_t id : token.objects)
            {
                // An id without a live object, or whose object has no GPU surface, is passed over
                // and does not stop the buffer.
                auto found = objects.find(id);
                if (found != objects.end() && HasGpuSurface(found->second))
                {
                    MoveObjectStagedLevels(found->second, true);
                }
            }
        }
        ConnectionView view(*this, FindConnection(execution.connection),
                            service != services.end() ? &service->second : nullptr);
        // Set before the call, so the executor receives a record already marked as run.
        record.run = true;
        executor(execution.buffer, view, record);
        MarkLevelsTheGpuWrote(*this, execution.buffer);
    }
    else
    {
        record.error = "not run: execution was turned off before the buffer completed";
    }
    executions.push_back(std::move(record));
}

// The result points into the kernel's own pages and is used after the lock is released. Reset, or
// AddSurface with the same id, destroys those pages, so the pointer must not be kept across
// either.
bool SurfacePlaneMemory(uint32_t service, uint32_t surfaceId, SurfacePlane plane,
                        SurfaceMemory& memory)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    memory = SurfaceMemory();
    auto found = kernel.services.find(service);
    if (found == kernel.services.end())
    {
        return false;
    }
    auto store = found->second.surfaceMemory.find(surfaceId);
    if (store == found->second.surfaceMemory.end())
    {
        return false;
    }
    memory = store->second.planes[static_cast<size_t>(plane)];
    return memory.bytes != nullptr;
}

// The executor is read when a buffer completes, not when it is submitted, so a change also applies
// to buffers still pending. Null makes them record an error instead of running.
void SetBufferExecutor(BufferExecutor executor)
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    kernel.executor = executor;
}

// Returns a copy, so later executions do not show in it. The kernel's own list grows until
// ClearExecutions or Reset.
std::vector<ExecutionRecord> Executions()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    return kernel.executions;
}

void ClearExecutions()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    kernel.executions.clear();
}
} // namespace PlatformKernel
