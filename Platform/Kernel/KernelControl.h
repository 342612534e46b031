// KernelControl.h: the control surface of the stand-in kernel graphics driver.
//
// Tests and the host program use it to describe the machine (accelerator services and their
// device-configuration words and drawable surfaces), to make a chosen operation fail, to read
// the log of every operation with its inputs and results, to count open connections, kernel
// objects and memory entries, and to drive the simulated GPU timeline. The driver never
// includes this header; it sees only KernelConnection.h, KernelObjects.h and VirtualMemory.h.
//
// The simulated GPU: each service has an issued timestamp (the last one handed to GPU work)
// and a completed timestamp (the word at byte 128 of its device status page). Work completes
// as soon as it is issued unless completion is held; while held, the completed timestamp
// moves only when told to, or when the driver waits for a timestamp (share-group method 4,
// context method 7), which completes the work up to that timestamp, or for the GPU to go
// idle (context method 6). Timestamps compare wrap-safe: t is done when (int32)(t - completed)
// <= 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Kernel/ContextRecords.h"
#include "Platform/Kernel/KernelConnection.h"
#include "Platform/Kernel/KernelObjects.h"

namespace PlatformKernel
{
// One accelerator service.
struct ServiceConfig
{
    uint32_t handle = 0;            // the service handle the host hands the driver; non-zero
    uint64_t configuration[5] = {}; // results of share-group method 1, in order
    // Whole bytes of every command buffer of context method 16, header and reserved tail
    // included; at least the header, the tail and one word, and a multiple of 4.
    uint32_t commandBufferBytes = 64 * 1024;
    // The work-around table context method 21 answers with (each byte masked by the request).
    uint8_t workarounds[kGfxWorkaroundTableBytes] = {};
    // The scalar context method 25 answers with.
    uint64_t hardwareStateValue = 0;
    // Bytes of every vertex buffer of context method 13, and how far past a 64-byte boundary
    // its address lies (0-63), so that the driver can be handed an unaligned buffer.
    uint32_t vertexBufferBytes = 256 * 1024;
    uint32_t vertexBufferOffset = 0;
    // Method 13 answers success with address 0 (a kernel fault the driver must survive).
    bool vertexBufferAtZero = false;
};

// The three words share-group method 2 returns for a drawable surface: its surface format word
// (colour format code in bits 0-3, auxiliary buffers in bits 8-9, auxiliary depth in bit 13,
// depth format code in bits 24-25), its width and its height.
struct SurfaceWords
{
    uint64_t words[3] = {};
};

// The operations of the connection service, as logged and as failure targets.
enum class Operation : uint8_t
{
    Open,
    Close,
    Call,
    Map,
    Unmap,
    Link,
};

const char* OperationName(Operation operation);
// "share group", "context", "display surface"; "?" for any other kind.
const char* KindName(uint32_t kind);
// The method's name in the kernel's method table; null when the kind has no such method.
const char* MethodName(uint32_t kind, uint32_t method);

// A kind value for operations on an unknown connection.
constexpr uint32_t kUnknownKind = 0xFFFFFFFFu;

// One logged operation. `number` is the method number (Call), the memory type (Map, Unmap),
// the linked share-group connection (Link), 0 otherwise. Inputs are copied as given; the
// outputs are what the kernel wrote (empty when it refused).
struct CallRecord
{
    Operation operation = Operation::Call;
    GfxKernelConnection connection = 0; // the new connection for a successful Open
    uint32_t kind = kUnknownKind;
    uint32_t service = 0;
    uint32_t number = 0;
    std::vector<uint64_t> inScalars;
    std::vector<uint8_t> inStruct;
    std::vector<uint64_t> outScalars;
    std::vector<uint8_t> outStruct;
    int32_t result = 0;
    bool counted = false;  // passed the kernel's checks, so armed failures counted it
    bool injected = false; // the result came from a failure armed with FailAt
};

// Forgets everything: closes every connection (freeing its mappings, kernel objects, command
// buffer and GPU-visible ranges), drops the services, the log, every armed failure
// (memory-service failures included), the counts of what was reclaimed at close, the trace log
// and result, and the processor-capability word chosen by a test. The next connection and object
// handles are not reset, so a handle from before a reset is never valid after it. Memory entries
// and mappings are the process's and stay.
void Reset();

// Adds an accelerator service. Returns false (and adds nothing) for handle 0 or a handle that
// is already configured, or for a command-buffer size that cannot hold the header, the reserved
// tail and one word. The service's device status page starts zeroed.
bool AddService(const ServiceConfig& service);
void ConfigureServices(const ServiceConfig* services, size_t count);

// Makes the k-th operation from now (k >= 1) of `operation` on a connection of `kind` with
// `number` (method or memory type; ignored for Open and Link) return `code` without doing
// anything. Only operations that pass the kernel's own checks are counted. Each armed failure
// fires once; several may be armed, and each counts every matching operation, those another
// failure fails included. Of two due at the same operation the one armed first fails it and the
// other the next. Close cannot be failed: a valid close always succeeds.
void FailAt(Operation operation, uint32_t kind, uint32_t number, uint64_t k, int32_t code);
// Shorthand for a method call of a connection kind.
inline void FailMethod(uint32_t kind, uint32_t method, uint64_t k, int32_t code)
{
    FailAt(Operation::Call, kind, method, k, code);
}
// Disarms every failure; returns how many armed failures had fired since they were armed.
size_t ClearFailures();
// Armed failures that have not fired yet.
size_t PendingFailures();

// The log of every operation since the last Reset or ClearLog.
std::vector<CallRecord> Log();
size_t LogSize();
void ClearLog();

// Connections open now, of every kind or of one.
size_t OpenConnections();
size_t OpenConnections(uint32_t kind);
bool IsOpen(GfxKernelConnection connection);
// The share-group connection a context connection is linked to; 0 when none.
GfxKernelConnection LinkedShareGroup(GfxKernelConnection context);

// The device status page of a service (null for an unknown service), and its completed
// timestamp word. Setting the completed timestamp also moves the issued one to it when no work
// is pending, or when the issued one is behind it, so that later work is issued after it.
void* StatusPage(uint32_t service);
bool SetCompletedTimestamp(uint32_t service, uint32_t timestamp);
// The completed timestamp of a service; 0 for an unknown service.
uint32_t CompletedTimestamp(uint32_t service);

// The simulated GPU timeline of a service; every function returns false (or 0) for an unknown
// service. IssueTimestamp hands the next timestamp to new GPU work and returns it; the work
// completes at once unless completion is held. Holding keeps the completed timestamp where it
// is; releasing the hold completes everything issued. CompleteUpTo completes work up to a
// timestamp (never moving the completed timestamp back).
uint32_t IssueTimestamp(uint32_t service);
bool HoldCompletion(uint32_t service, bool hold);
bool CompleteUpTo(uint32_t service, uint32_t timestamp);
uint32_t IssuedTimestamp(uint32_t service);

// Adds (or replaces) a drawable surface of a service for share-group method 2; false for an
// unknown service or surface identifier 0.
bool AddSurface(uint32_t service, uint32_t surfaceId, const SurfaceWords& words);

// Kernel objects alive now, of every connection or of one, and the objects a connection still
// owned when it closed (each one a hold the driver never dropped).
size_t LiveObjects();
size_t LiveObjects(GfxKernelConnection connection);
size_t ObjectsReclaimedAtClose();

// What the kernel keeps of one object. The pointers stay valid while the object lives.
struct ObjectInfo
{
    uint32_t id = 0;
    GfxKernelConnection owner = 0;
    GfxKernelObjectDescription description = {};
    sIOClientShared* shared = nullptr;
    void* mappedHeader = nullptr; // kinds 8 and 9
    uint64_t mappedSize = 0;
};
bool FindObject(uint32_t id, ObjectInfo& info);
// The ids of the live objects, in creation order.
std::vector<uint32_t> ObjectIds();
// The kernel's move of a standard object's staged levels into its GPU copy (the tiled surface,
// kept untiled here), as it does whenever it likes (and before every buffer that names the
// object runs, for the levels whose GPU copy is not the newer one): every level whose staged
// bit is set is copied; returns how many. Share-group method 7 copies a level back. The staged and GPU bits
// stay as they are: a test that changes the GPU copy (as rendering would) sets them itself.
size_t MoveStagedLevels(uint32_t id);
// The GPU copy of a standard object (null, size 0, until a level first moved into it).
uint8_t* ObjectGpuCopy(uint32_t id, uint64_t* size);

// Command buffers (context method 16): each call takes back the connection's current buffer,
// if any, and hands out a zeroed one of the service's size (a connection alternates between two
// memories, the kernel keeping a copy of each buffer it took back) whose header holds the word
// count after the header, the service's header flags (byte 52) and an identifier (counting up
// from 1 per service, never 0, unless a test chose the next one). The current buffer of a
// connection (null before the first call), and how many it was handed.
void* CurrentCommandBuffer(GfxKernelConnection connection);
uint32_t CommandBuffersHandedOut(GfxKernelConnection connection);
// Header byte 52 of every buffer the service hands out from now on (bit 1: the client presents
// its drawable itself); 0 at first. False for an unknown service.
bool SetCommandBufferFlags(uint32_t service, uint8_t flags);
// The identifier of the service's next buffer only, 0 included. False for an unknown service.
bool SetNextCommandBufferId(uint32_t service, uint32_t id);
// Fills the command area (from byte 64) of every buffer the service hands out from now on with
// the byte, as memory a kernel reuses holds old contents; 0 (zeroed buffers) at first.
bool SetCommandBufferFill(uint32_t service, uint8_t fill);

// Vertex buffers (context method 13): each call hands out a buffer of the service's size at its
// offset past a 64-byte boundary, with an identifier counting up from 1 per service that the
// kernel also writes into word 9 of the connection's context shared page (when it is mapped).
// A connection keeps the last kVertexBuffersKept buffers it was handed, oldest first, until it
// closes; tests read what the driver wrote into them. A buffer is fresh and zeroed, except that
// once the connection keeps that many, the oldest one's memory is handed out again (when its
// size is the service's), holding what was written into it.
constexpr size_t kVertexBuffersKept = 4;
struct VertexBufferInfo
{
    uint32_t id = 0;
    uint8_t* address = nullptr; // as handed out
    uint32_t size = 0;
};
std::vector<VertexBufferInfo> VertexBuffers(GfxKernelConnection connection);
// The scalars of the context connection's last call of a parameter method (1 rectangle, 2
// integer pair, 8, 9, 10, 14 and 15); empty when it made none that succeeded.
std::vector<uint64_t> ContextParameter(GfxKernelConnection connection, uint32_t method);
// The size and offset of the service's vertex buffers from now on, and whether method 13
// answers address 0 instead of a buffer; false for an unknown service or an offset above 63.
bool SetVertexBufferConfig(uint32_t service, uint32_t bytes, uint32_t offset, bool atZero = false);

// Taking a buffer back. The kernel walks the patch-token chain from the head word at byte 60
// (each token's low 24 bits give the distance in words to the next) to the end token. A buffer
// that ends gets the service's next timestamp (issued as GPU work: it completes at once unless
// completion is held); its fence tokens write that timestamp into their slot of the context's
// fence page and clear the slot's pending word; every object it names gets the timestamp as
// its use and staging timestamp; and when the GPU completes it, one hold (0x10000) of the
// object's use word is dropped for every handle that carried one, an object left with no hold
// at all is released, and the value of its pipe-control info token (the driver's record of the
// buffer's last pipe-control write, the pipeline tag: {address, value low, value high}) is
// stored as a 64-bit word at that 32-bit GPU address (its low three bits dropped) in the
// connection's GPU-visible memory that holds it (nowhere when no visible range does). A buffer
// whose chain is empty (head 0) carried no work and gets no timestamp. A chain that leaves the
// buffer, or stops without an end token, ends the walk there: what was walked is kept and the
// fault is named.

// One token of a walked chain. Offsets are bytes from the start of the buffer.
struct SubmittedToken
{
    uint32_t offset = 0;
    uint32_t word = 0; // the token: type in bits 31-24, distance in bits 23-0
    uint8_t type = 0;
    uint32_t payloadWords = 0;     // words after the token that belong to it
    bool patchHeader = false;      // a token of the patch-header form
    uint32_t headerOffset = 0;     // patch header: where its leading zero words start
    std::vector<uint32_t> objects; // object ids the token names
    std::vector<uint32_t> counted; // those of them the driver added a hold for
};

// A command buffer the kernel took back, as it was handed back.
struct SubmittedBuffer
{
    GfxKernelConnection connection = 0;
    uint32_t service = 0;
    uint32_t id = 0;    // header byte 56
    uint8_t flags = 0;  // header byte 52
    uint32_t words = 0; // header byte 48: words after the header
    // The header and the commands up to the end of the chain (the whole header only, for a
    // buffer that carried no work).
    std::vector<uint8_t> bytes;
    std::vector<SubmittedToken> tokens; // the chain in order, the end token last
    bool ended = false;
    uint8_t endType = 0;
    uint32_t endOffset = 0;
    uint32_t timestamp = 0; // 0: no work
    std::string fault;      // empty for a well-formed chain
};
// Every buffer taken back since the last Reset or ClearSubmittedBuffers, in order.
std::vector<SubmittedBuffer> SubmittedBuffers();
size_t SubmittedBufferCount();
void ClearSubmittedBuffers();
// The name of a token type ("end: flush", "indirect-state base address", ...); null for a type
// the kernel does not know.
const char* PatchTokenName(uint8_t type);
// Buffers taken back whose execution waits for the GPU.
size_t PendingExecutions();

// The stand-in GPU (Platform/GPU) executes a buffer when the GPU timeline completes it, once a
// test or the host program has set an executor; without one (the default, and after Reset())
// buffers complete without execution. A buffer whose chain walk found a fault is not run: its
// record says so. The executor runs inside the kernel (its lock held): it reads the kernel's
// memory through the view it is handed and calls nothing else of this surface.
//
// Drawable surface memory: the first attach of a surface (context method 11) gives it zeroed
// memory for a front and a back colour buffer in its colour format and, when its format word
// names a depth code, a depth buffer (code 3 keeps the stencil value in the top byte of each
// depth word). Rows are the width's bytes rounded up to 64. The memory lives as long as the
// surface (until AddSurface replaces it or Reset()).
enum class SurfacePlane : uint8_t
{
    FrontColour,
    BackColour,
    Depth,
};
struct SurfaceMemory
{
    uint8_t* bytes = nullptr; // null: the surface has no such plane (or no memory yet)
    uint64_t size = 0;
    uint32_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerPixel = 0;
    uint32_t formatCode = 0; // colour format code, or depth format code for the depth plane
};
// Bytes per pixel of a colour format code and of a depth format code; 0 for an unknown code.
uint32_t ColourCodeBytes(uint32_t code);
uint32_t DepthCodeBytes(uint32_t code);
bool SurfacePlaneMemory(uint32_t service, uint32_t surfaceId, SurfacePlane plane,
                        SurfaceMemory& memory);

// What the executor sees of the kernel while it runs a buffer of a context connection.
class GpuMemoryView
{
public:
    virtual ~GpuMemoryView() = default;
    // A live kernel object.
    virtual bool Object(uint32_t id, ObjectInfo& info) = 0;
    // The bytes the GPU addresses for an object: the client memory of kind 6 (its client
    // address, its byte span) while the process maps it, the area after the mapped header of
    // kinds 8 and 9; null for any other object or none.
    virtual uint8_t* ObjectBytes(uint32_t id, uint64_t& size) = 0;
    // The GPU copy of a standard object's tiled surface (a texture's storage), which the kernel
    // keeps untiled in its staging data's layout, `pitch` bytes a row (the description's
    // pitch, which the kernel patches into the surface states naming the object with their
    // address); null for an object without one. Before a buffer runs, the kernel moves into it
    // every level of the objects the buffer names that is staged while the GPU copy is not the
    // newer one; a surface no level moved into yet reads as zeros.
    virtual uint8_t* ObjectSurface(uint32_t id, uint64_t& size, uint32_t& pitch) = 0;
    // The bytes of the connection's vertex buffer of kernel id `id` (context method 13's
    // buffers the connection still holds); null for none.
    virtual uint8_t* VertexBufferBytes(uint32_t id, uint64_t& size) = 0;
    // `size` bytes at a 32-bit GPU address inside one GPU-visible range of the connection;
    // null when no range holds them all.
    virtual uint8_t* Visible(uint32_t gpuAddress, uint32_t size) = 0;
    // A plane of a drawable surface of the buffer's service.
    virtual bool Surface(uint32_t surfaceId, SurfacePlane plane, SurfaceMemory& memory) = 0;
    // The surface the connection last attached (context method 11); 0 for none.
    virtual uint32_t AttachedSurface() = 0;
};

// The outcome of one buffer's execution.
struct ExecutionRecord
{
    GfxKernelConnection connection = 0;
    uint32_t service = 0;
    uint32_t id = 0; // the buffer's identifier
    uint32_t timestamp = 0;
    bool run = false;  // the executor ran it (false: its chain had a fault)
    std::string error; // empty when it ran to its end
};
using BufferExecutor = void (*)(const SubmittedBuffer& buffer, GpuMemoryView& memory,
                                ExecutionRecord& record);
// Null turns execution off. Buffers taken back from now on are executed when they complete.
void SetBufferExecutor(BufferExecutor executor);
// Every execution record since the last Reset or ClearExecutions, in order.
std::vector<ExecutionRecord> Executions();
void ClearExecutions();

// Drawables (context method 11). The kernel attaches a drawable whose surface the service knows
// (AddSurface: format word, width, height; a full-screen display without a surface asks with the
// display's inverted flag byte as its identifier, which a test adds the same way) and refuses
// an unknown surface, or a colour format asked for that is not the surface's (the low four bits
// of its format word). The reply gives the service's configuration words 0 and 2, the surface's
// size, status 1 (usable) and no mode update. A reply queued here is given instead, once, by
// the next attach calls of the service in order. False for an unknown service.
bool QueueAttachReply(uint32_t service, const GfxAttachReply& reply);
// The four scalars of the last method 0 of a context connection (zeros before any).
std::vector<uint64_t> ContextDrawable(GfxKernelConnection connection);

// GPU-visible process memory (context methods 17 and 18). Each range gets a handle and a GPU
// address of its own (never its CPU address); closing a connection ends its ranges, and counts
// each one still visible then as reclaimed (a release the driver never made).
struct GpuVisibleInfo
{
    uint64_t handle = 0;
    GfxKernelConnection connection = 0;
    uint64_t cpuAddress = 0;
    uint32_t size = 0;
    uint64_t gpuAddress = 0;
};
std::vector<GpuVisibleInfo> GpuVisibleRanges();
size_t GpuVisibleReclaimedAtClose();

// The kernel trace facility (KernelTrace.h): every event in order, with the result it got.
struct TraceRecord
{
    uint32_t code = 0;
    uint64_t arguments[4] = {};
    int32_t result = 0;
};
// The result every event gets from now on (0 at first and after Reset()).
void SetTraceResult(int32_t result);
std::vector<TraceRecord> TraceLog();

// Whether a connection's second and later mappings of its fence page double the page (copying
// its slots to the new memory, which replaces the old) or hand back the same page; doubling
// after Reset().
void SetFencePageGrowth(bool grows);

// Whether the purge tokens (0x04) of the buffers taken back from now on discard their object's
// contents (purge status bits 5 and 1 set) or keep them (status unchanged); keep after Reset().
// The object form of the release token (0x34 {id, 0}) hands the driver's hold to the kernel,
// which drops it once the buffer has executed; purge and unpurge tokens carry a hold too.
void SetPurgeDiscards(bool discards);

// The processor-capability word (Processor.h) from now on; 64-byte cache lines after Reset().
void SetProcessorCapabilities(uint32_t word);
// The addresses given to gfxFlushCacheLine, in order, and the count of gfxMemoryFence calls,
// since the last Reset() or ClearCacheFlushes().
std::vector<uint64_t> FlushedCacheLines();
size_t MemoryFences();
void ClearCacheFlushes();

// The memory service (VirtualMemory.h). FailMemoryAt makes the k-th operation of its kind from
// now return `code` (counted as FailAt counts); Reset() clears these failures too.
enum class MemoryOperation : uint8_t
{
    CreateEntry,
    MapEntry,
};
void FailMemoryAt(MemoryOperation operation, uint64_t k, int32_t code);
void ClearMemoryFailures();
size_t LiveMemoryEntries();
size_t LiveMemoryMappings();
// Whether [address, address + size) lies inside one live mapping.
bool IsMapped(uint64_t address, uint64_t size);
} // namespace PlatformKernel
