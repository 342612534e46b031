// g575_databuffer.h: the data-buffer manager of a context: GPU-visible memory of three kinds,
// each with its own reuse rule.
//
// - Vertex space for immediate-mode drawing and clears comes from one vertex buffer at a time,
//   which the kernel supplies (context method 13) and replaces: space is handed out by bumping
//   a write offset, a new buffer is asked for only when the current one cannot take the
//   request (at least twelve vertices), and a new buffer always starts with a new command
//   buffer. The buffer's resource and surface state are the state processor's view of it,
//   bound at vertex-buffer slot 0 whenever space is handed out.
// - Constant space for program constants comes in 8192-byte slices from a ring of 8 lists of
//   64 slices; each slice has its own constant-buffer resource, whose patch record tells the
//   patch writers where the slice lies in the list's kernel object.
// - Scratch space for texture uploads comes in 16384-byte slices from a second ring of 8 lists
//   of 64 slices. The list's cursor moves on before a slice is taken, so slice 0 of a list
//   that was just installed is never handed out.
// The memory of a ring list is one kernel object (process memory the kernel can reach, made by
// g575CreateTempTexture) that the list holds once; a list is reused only after the GPU has
// completed the last command buffer that used it. No request is ever handed more than its
// buffer or slice holds: a request that does not fit gets nothing.
#pragma once

#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Platform/Kernel/KernelObjects.h"
#include "Platform/Kernel/VirtualMemory.h"

namespace GHAL3D
{
class CConstantBufferResource;
class CVertexBufferResource;
} // namespace GHAL3D

constexpr uint32_t kG575RingLists = 8;
constexpr uint32_t kG575RingSlices = 64;
constexpr uint32_t kG575ConstantSliceBytes = 8192;
constexpr uint32_t kG575ScratchSliceBytes = 16384;
// Bytes of a ring list's kernel object beyond its slices.
constexpr uint32_t kG575RingListExtraBytes = 4096;
// A vertex request reserves at least this many vertices, and a vertex buffer holds a multiple.
constexpr uint32_t kG575MinimumVertices = 12;
// Bytes of the kernel's vertex buffer the driver does not use.
constexpr uint32_t kG575VertexBufferReserve = 64;

// The vertex buffer the context writes immediate-mode vertices into.
struct G575VertexBufferRecord
{
    uint8_t* base; // usable start, 16-byte aligned; null without a buffer
    uint8_t* end;  // base plus the largest multiple of 12 vertices of the vertex size that fits
    uint32_t size; // bytes of the kernel's buffer less kG575VertexBufferReserve
    uint32_t writeOffset;     // bytes from base
    uint32_t firstVertex;     // vertices written so far: writeOffset = firstVertex x vertexSize
    uint32_t vertexSize;      // bytes; 0 = no usable buffer
    uint32_t fetchInProgress; // set while the host writes into the buffer itself
    uint32_t stateHandle;     // the state processor's surface state of the buffer; 0 = none
    GHAL3D::CVertexBufferResource* resource; // one reference held; null = none
    uint32_t kernelId;                       // the kernel's id of the buffer
    // The resource and surface state are those of this buffer and vertex size.
    uint8_t objectsCurrent;
};

// The patch record of a constant slice, kept on its resource (CResource::SetKernelAllocation):
// the binding-table patch writer names the kernel object and the slice's offset in it.
struct G575SlicePatchRecord
{
    uint32_t offset; // of the slice in the kernel object
    uint32_t zero;
    const sIOClientShared* object;
};
static_assert(sizeof(G575SlicePatchRecord) == 16, "slice patch record is 16 bytes");
static_assert(offsetof(G575SlicePatchRecord, object) == 8, "");

// One slice of a ring list.
struct MemoryBufferItem
{
    uint32_t size;
    uint32_t offset;                           // in the kernel object
    GHAL3D::CConstantBufferResource* resource; // constant slices only; holds the patch record
    uint32_t stateHandle;                      // constant slices only; 0 = none
    uint8_t* cpu;                              // the slice's process address
};

// One kernel object cut into equal slices.
struct MemoryBufferList
{
    uint32_t count;     // always kG575RingSlices
    uint32_t sliceSize; // kG575ConstantSliceBytes or kG575ScratchSliceBytes
    uint32_t totalSize; // count x sliceSize + kG575RingListExtraBytes
    uint32_t objectId;
    sIOClientShared* object; // the kernel object's shared header; the list holds it once
    uint8_t* cpu;
    GfxMemoryEntry memoryEntry;
    uint64_t mappedAddress;
    uint64_t mappedSize;
    MemoryBufferItem* slices; // count items
    uint32_t cursor;          // the slice handed out last
};

struct DataBufferManager
{
    G575VertexBufferRecord* current; // always &vertexBuffer
    G575VertexBufferRecord vertexBuffer;
    int32_t constantIndex; // 0-7
    MemoryBufferList* constants[kG575RingLists];
    int32_t scratchIndex; // 0-7
    MemoryBufferList* scratch[kG575RingLists];
};

// Zero-fills the manager with no buffer and empty rings; 1.
int g575InitDataBufferManager(GLDContextRec* ctx, DataBufferManager* m, void* ghalInterface);
// Deletes every constant slice's resource (with its patch record) and surface state, frees
// every ring list, and deletes the vertex buffer's surface state and resource.
void g575FreeDataBufferManager(GLDContextRec* ctx, DataBufferManager* m);

// The address at which n vertices of the context's vertex size can be written, the write
// offset in *offset: a new buffer is taken when the current one cannot hold them, and the
// buffer is bound at vertex-buffer slot 0. Null, with nothing written, when the vertex size is
// 0, when the kernel gives no usable buffer, when the state processor's view of a new buffer
// cannot be made, or when the request does not fit even a fresh buffer.
void* g575GetVertexBuffer(DataBufferManager* m, GLDContextRec* ctx, unsigned int n,
                          unsigned int* offset);
// The vertices of the context's vertex size a fresh buffer like the current one holds; 0 when
// there is no buffer or no vertex size.
uint32_t g575GetVertexBufferCapacity(const DataBufferManager* m, GLDContextRec* ctx);
// The context's immediate-mode vertex size, or its array-layout vertex size when that is 0.
uint32_t g575GetVertexSizeInBytes(const GLDContextRec* ctx);
// Bytes left in the current buffer: (end - base) - write offset, never below 0.
uint32_t GetVertexBufferAvailableSpace(const DataBufferManager* m);
uint8_t* GetVertexLocationPointer(const DataBufferManager* m);
uint32_t GetVertexLocationOffset(const DataBufferManager* m);
// GetVertexLocationPointer, with GetVertexLocationOffset in *offset (size is not read).
void* GetOffsetIntoDataBuffer(DataBufferManager* m, GLDContextRec* ctx, unsigned int size,
                              unsigned int* offset);
// The next primitive starts after `count` more vertices: the write offset and the first vertex
// move on, and word 10 of the context shared page says where (write offset / 4).
void UpdateVertexLocationOffset(DataBufferManager* m, GLDContextRec* ctx, unsigned int count);
// Submits a command buffer that holds commands, then takes a new vertex buffer from the kernel
// for vertices of vs bytes: 1; 0 when the kernel refuses or hands out fewer than
// kG575VertexBufferReserve bytes or a null address (the record then has no buffer).
int GetNewVertexBufferFromKernel(DataBufferManager* m, GLDContextRec* ctx, unsigned int vs);

// One constant slice of 8192 bytes: 1 with its process address and surface-state handle; 0,
// with nothing written, for a request above 8192 bytes or when no slice can be had (no ring
// list, or no surface state for the slice).
int g575GetConstantBuffer(DataBufferManager* m, GLDContextRec* ctx, uint64_t unused,
                          unsigned int size, uint64_t* address, unsigned int* stateHandle);

// Scratch space. The slice size of the current scratch list (installing one when needed); 0
// when there is none.
uint32_t GetScratchItemSize(DataBufferManager* m, GLDContextRec* ctx);
// A scratch slice of at least `size` bytes, with one more use of the list's kernel object
// (which the command that names the slice gives back): its address and its offset in the
// kernel object; null and offset 0 for a request above the slice size or without a list.
void* GetOffsetIntoScratchBuffer(DataBufferManager* m, GLDContextRec* ctx, unsigned int size,
                                 unsigned int* offset);
// The kernel object id of the current scratch list; 0 without one.
uint32_t GetKernelHandleForScratchBuffer(const DataBufferManager* m);
// Does nothing: 0.
int SetScratchBufferPitch(GLDContextRec* ctx, unsigned int pitch, unsigned int height);
// The current scratch list when it has a slice left, else the next one of the ring (its cursor
// at 0); null when no list can be had.
MemoryBufferList* GetNewScratchBufferList(DataBufferManager* m, GLDContextRec* ctx);
// Moves the scratch ring on (submitting the command buffer first when it wraps and holds
// commands), makes the entry's list when it is empty and waits for its last use: 1; 0 when
// the list cannot be made.
int GetScratchBufferList(GLDContextRec* ctx, DataBufferManager* m, MemoryBufferList* current);
// The next slice of the list for `size` bytes (the cursor moves on first, wrapping with a
// submission); null when size exceeds the slice size.
MemoryBufferItem* GetNextMemoryBufferItem(GLDContextRec* ctx, MemoryBufferList* list,
                                          unsigned int size);
// Before the list's memory is written again: flushes when others use its kernel object, and
// waits for its last use.
void FinishMemoryBuffer(GLDContextRec* ctx, MemoryBufferList* list);
// Makes the list's kernel object of count x sliceSize + 4096 bytes, holds it once and makes the
// zeroed slice array: 1; 0 with nothing left behind.
int InitMemoryBufferList(GLDContextRec* ctx, MemoryBufferList* list, uint32_t count,
                         uint32_t sliceSize);
// Drops the list's hold (releasing the kernel object when none is left), unmaps its memory and
// frees the list; 1.
int FreeMemoryBufferList(GLDContextRec* ctx, MemoryBufferList* list);

// Context method 7 with the timestamp, sign-extended, as its one scalar: returns when the GPU
// has passed it.
void g575WaitTimestamp(GLDContextRec* ctx, uint32_t timestamp);
// 1 when the timestamp has completed (glrCheckTimeStampShared of the context's group).
uint32_t glrCheckTimeStamp(const GLDContextRec* ctx, uint32_t timestamp);
