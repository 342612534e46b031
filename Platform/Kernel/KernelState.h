// KernelState.h: the inner state of the stand-in kernel (services, connections, mappings,
// kernel objects, the simulated GPU timeline, the operation log and armed failures). Private to
// Platform/Kernel.
//
// One process-wide instance, guarded by one mutex: every entry of the connection service and
// of the control surface takes it for its whole run, method handlers included, so a handler
// sees and changes the state alone.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Kernel/KernelControl.h"

namespace PlatformKernel
{
// Page-aligned, zeroed memory owned by the kernel.
class KernelPages
{
public:
    explicit KernelPages(uint64_t size);
    ~KernelPages();
    KernelPages(const KernelPages&) = delete;
    KernelPages& operator=(const KernelPages&) = delete;

    uint8_t* Data() const { return m_data; }
    uint64_t Size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
};

// GPU addresses handed out for visible process memory start here, far from any process address
// the tests see, so that a GPU address taken for a CPU address shows. The GPU's commands carry
// the low 32 bits of an address, and 0 there names nothing: the first range starts above it.
constexpr uint64_t kFirstGpuAddress = 0x7E5700010000ull;

// The simulated GPU of a service: the last timestamp handed to GPU work and whether its
// completion is held back. The completed timestamp itself lives in the device status page.
struct GpuTimeline
{
    uint32_t issued = 0;
    bool held = false;
};

// A drawable surface's memory (GpuMemory.cpp): its planes, by SurfacePlane.
struct SurfaceStore
{
    SurfaceMemory planes[3];
    std::unique_ptr<KernelPages> pages[3];
};

struct Service
{
    ServiceConfig config;
    std::unique_ptr<KernelPages> statusPage; // device status page, for the life of the service
    GpuTimeline gpu;
    std::map<uint32_t, SurfaceWords> surfaces;      // drawable surfaces by identifier
    std::map<uint32_t, SurfaceStore> surfaceMemory; // by identifier, from the first attach
    uint32_t nextCommandBufferId = 1;
    bool nextIdChosen = false; // the next buffer takes chosenCommandBufferId, even 0
    uint32_t chosenCommandBufferId = 0;
    uint8_t commandBufferFlags = 0;             // header byte 52 of every buffer handed out
    uint8_t commandBufferFill = 0;              // the bytes of every command area handed out
    std::deque<GfxAttachReply> attachReplies;   // replies method 11 gives before its own
    uint64_t nextGpuAddress = kFirstGpuAddress; // GPU addresses of visible process memory
    uint32_t nextVertexBufferId = 1;

    uint32_t Completed() const;
    void SetCompleted(uint32_t timestamp);
    // Moves the completed timestamp forward to `timestamp` (never back, wrap-safe).
    void CompleteUpTo(uint32_t timestamp);
};

// A kernel object: owned by the share-group connection that created it, destroyed when that
// connection releases it (method 6) or closes.
struct KernelObject
{
    uint32_t id = 0;
    GfxKernelConnection owner = 0;
    GfxKernelObjectDescription description = {};
    std::unique_ptr<KernelPages> shared; // the sIOClientShared, alone on its page
    std::unique_ptr<KernelPages> mapped; // kinds 8 and 9: the mapped header and its area
    // Kind 8: the GPU's copy of the surface (made when a level first moves into it), laid out
    // as the staging data is, untiled.
    std::vector<uint8_t> gpuCopy;
};

// What the control surface shows of an object (KernelControl.cpp).
ObjectInfo DescribeObject(const KernelObject& object);

// Copies level `level` of face `face` of a kind-8 object between its staging data and its GPU
// copy (making the copy when needed), at the places the mapped header's level entry and blit
// list give; false, copying nothing, when the object has no such level or a place lies outside
// either memory.
bool CopyObjectLevel(KernelObject& object, uint32_t face, uint32_t level, bool intoStaging);
// Copies every level of a kind-8 object whose staged bit is set (and, with `olderOnly`, whose
// GPU bit is clear: the GPU copy is not the newer one) into its GPU copy; returns how many.
size_t MoveObjectStagedLevels(KernelObject& object, bool olderOnly);
// Whether a kind-8 object has a GPU surface apart from its mapped area: a texture's storage,
// whose description gives the tiled surface's bytes.
bool HasGpuSurface(const KernelObject& object);
// After the GPU has run `buffer`: every texture level it may have written (a framebuffer
// object's colour and depth attachments, the destination of a blit, of a copy into a texture
// and of a sub-image blit) has its GPU copy marked the newer one and its staged bit cleared, so
// that a later buffer does not move the older staged level over it and a read of the level
// brings the GPU copy back first.
class KernelState;
void MarkLevelsTheGpuWrote(KernelState& kernel, const SubmittedBuffer& buffer);

// One mapping of a memory type on a connection. Mapping a type again yields the same memory;
// it is freed when every mapping is undone or the connection closes.
struct Mapping
{
    uint32_t type = 0;
    uint32_t mapCount = 0;
    std::unique_ptr<KernelPages> pages;
};

// Process memory a context connection made GPU-visible (method 17).
struct VisibleRange
{
    uint64_t cpuAddress = 0;
    uint32_t size = 0;
    uint64_t gpuAddress = 0;
};

// A vertex buffer a context connection was handed (method 13).
struct VertexBuffer
{
    uint32_t id = 0;
    std::unique_ptr<KernelPages> pages;
    uint32_t offset = 0; // of the buffer in its pages
    uint32_t size = 0;
};

struct Connection
{
    GfxKernelConnection id = 0;
    uint32_t kind = 0;
    Service* service = nullptr;
    GfxKernelConnection linkedShareGroup = 0; // context connections only
    std::vector<Mapping> mappings;
    std::unique_ptr<KernelPages> commandBuffer;      // context connections: the current buffer
    std::unique_ptr<KernelPages> spareCommandBuffer; // the one taken back before, handed out next
    uint32_t commandBuffersHandedOut = 0;
    uint64_t drawable[4] = {};    // context connections: the last surface and mode set (method 0)
    uint32_t attachedSurface = 0; // context connections: the surface of the last attach
    std::map<uint64_t, VisibleRange> visible; // context connections: by handle
    std::deque<VertexBuffer> vertexBuffers;   // context connections: the last ones, oldest first
    // Context connections: the scalars of the last call of each parameter method (1, 2, 8, 9,
    // 10, 14, 15), by method.
    std::map<uint32_t, std::vector<uint64_t>> parameters;
};

// A 64-bit value the GPU stores when it executes a buffer, at a 32-bit GPU address (the low 32
// bits of a GPU-visible range's address plus the offset into it).
struct GpuWrite
{
    uint32_t address = 0;
    uint64_t value = 0;
};

// A submitted buffer the simulated GPU has not executed yet: when the completed timestamp of
// its service passes its timestamp, one driver hold is dropped for every counted handle and the
// buffer's writes land in the GPU-visible memory of its connection.
struct PendingExecution
{
    uint32_t service = 0;
    uint32_t timestamp = 0;
    GfxKernelConnection connection = 0;
    std::vector<uint32_t> counted;
    std::vector<GpuWrite> writes;
    bool execute = false;   // an executor was set when the buffer was taken back
    SubmittedBuffer buffer; // the buffer as taken back, when it is to be executed
};

struct ArmedFailure
{
    Operation operation;
    uint32_t kind;
    uint32_t number;
    uint64_t remaining; // matching operations to come, the one that fails included
    int32_t code;
};

class KernelState
{
public:
    std::mutex lock;
    std::map<uint32_t, Service> services; // by service handle
    std::map<GfxKernelConnection, Connection> connections;
    GfxKernelConnection nextConnection = 1;
    std::vector<CallRecord> log;
    std::vector<ArmedFailure> failures;
    size_t firedFailures = 0;
    std::map<uint32_t, KernelObject> objects; // by object id
    uint32_t nextObject = 1;
    size_t reclaimedAtClose = 0;
    uint64_t nextVisibleHandle = 1;
    size_t visibleReclaimedAtClose = 0;
    bool fencePageGrows = true;             // a second mapping of a fence page doubles it
    bool purgeDiscards = false;             // a purge token discards its object's contents
    std::vector<SubmittedBuffer> submitted; // every command buffer taken back, in order
    std::vector<PendingExecution> pending;
    BufferExecutor executor = nullptr;
    std::vector<ExecutionRecord> executions;

    Connection* FindConnection(GfxKernelConnection id);
    // Whether an armed failure matches the operation; if one fires, its code is returned in
    // `code` and the failure is disarmed.
    bool TakeFailure(Operation operation, uint32_t kind, uint32_t number, int32_t& code);
    // Closes a connection: frees its mappings and the kernel objects it still owns, and drops
    // the links of contexts linked to it.
    void CloseConnection(GfxKernelConnection id);
    // The object `id` when `connection` owns it; null otherwise.
    KernelObject* FindObject(uint32_t id, GfxKernelConnection connection);
    // Takes back the context connection's current command buffer (CommandBuffers.cpp): walks
    // its patch-token chain, keeps a copy, gives the buffer its timestamp, writes its fences
    // and the timestamps of the objects it names, and queues its execution.
    void TakeBackCommandBuffer(Connection& connection);
    // Executes every pending buffer whose timestamp its service has completed.
    void RetireCompleted();
    // Stores the write's value where its address lies in a GPU-visible range of the
    // connection; nothing when no live range holds all eight bytes.
    void ExecuteWrite(GfxKernelConnection connection, const GpuWrite& write);
    // Runs the executor on a completed buffer (GpuMemory.cpp) and records the outcome.
    void ExecuteBuffer(const PendingExecution& execution);
    // Gives a surface its memory when it has none yet (GpuMemory.cpp).
    void AttachSurfaceMemory(Service& service, uint32_t surfaceId);
};

KernelState& TheKernel();

// Reset() of the trace facility and of the processor-capability word (KernelTrace.cpp,
// Processor.cpp), each under its own lock.
void ResetTrace();
void ResetProcessor();
} // namespace PlatformKernel
