// GhalInterface.h: GhalInterface, the callback object through which the hardware abstraction
// layer reaches the kernel graphics driver, and GhalWaBit, the one way the layer tests a
// work-around.
//
// The GL front end makes one GhalInterface per context and hands it to GHAL3D::CContext as
// the opaque global data; every private resource, the command transport and every kernel
// library receives that pointer in turn. The layer sees only this abstract seam: the front
// end supplies the implementation, and tests hand in their own (with a work-around table of
// their choosing) through a derived test double. The global data is always a GhalInterface
// pointer converted to void*, never a pointer to a derived class, so the layer can convert it
// back without knowing the implementation.
#pragma once

#include "GHAL3D/PatchRecords.h"
#include "GHAL3D/allocator"

namespace tSTD
{
template <class T, class Allocator> class CArray;
template <class Allocator> class CBuffer;
} // namespace tSTD

namespace GHAL3D
{
// Bytes of the work-around table the kernel driver returns at context creation: one byte of
// flags per hardware work-around.
constexpr unsigned int WA_TABLE_SIZE = 58;
} // namespace GHAL3D

class GhalInterface
{
public:
    virtual ~GhalInterface() = default;

    // GPU-visible memory of at least size bytes, mapped for the CPU: true with the CPU address
    // and an opaque handle, or false with nothing allocated.
    virtual bool allocateHeap(unsigned int size, void** cpu, void** handle) = 0;
    // Gives memory from allocateHeap back and nulls the handle; false when the kernel driver
    // refuses the release.
    virtual bool deallocateHeap(void** handle) = 0;

    // Zeroed, page-aligned memory (size rounded up to 4096) made GPU-visible: true with its
    // graphics address, CPU address and an opaque handle, or false with nothing allocated.
    virtual bool allocatePipeControlPage(unsigned int size, void** graphicsAddress, void** cpu,
                                         void** handle) = 0;
    virtual bool deallocatePipeControlPage(void** handle) = 0;

    // Hierarchical depth and separate stencil buffers are not offered: these provide nothing
    // and return false.
    virtual bool allocateHeirDepthBuffer(unsigned int width, unsigned int height,
                                         void** handle) = 0;
    virtual bool deallocateHeirDepthBuffer(void** handle) = 0;
    virtual bool allocateSeparateStencilBuffer(unsigned int width, unsigned int height,
                                               void** handle) = 0;
    virtual bool deallocateSeparateStencilBuffer(void** handle) = 0;

    // Hands the current command buffer to the kernel driver and obtains the next one. 0 on
    // success, with the first byte where commands may go, a position inside the buffer's
    // header, the buffer's tag and the bytes commands may occupy; non-zero on failure, with
    // commands and jumpHeader unchanged and size 0.
    virtual unsigned int getCommandBuffer(unsigned char** commands, unsigned char** jumpHeader,
                                          unsigned int* tag, unsigned int* size) = 0;
    // Closes a command buffer with an end token of the type at the position.
    virtual void writeEndToken(unsigned char* position, unsigned char type) = 0;
    // Records the info word and address of the last pipe-control write of the current buffer,
    // which the end token announces to the kernel driver (0: none).
    virtual void setPipeControlInfo(unsigned int info, unsigned long long address) = 0;

    // Patch tokens and headers: each writer takes the write position in the command buffer
    // and returns the position after what it wrote; it never checks for space, so the caller
    // reserves the matching size first. A token announces the command that follows it.
    virtual unsigned char* writeIndexBufferToken(unsigned char* position) = 0;
    virtual unsigned char* writeVertexBufferToken(unsigned char* position) = 0;
    virtual unsigned char* writeDrawingRectangleToken(unsigned char* position) = 0;
    virtual unsigned char* writeStoreRegisterToMemoryToken(unsigned char* position) = 0;
    virtual unsigned char* writeStoreDataImmediateToken(unsigned char* position) = 0;
    virtual unsigned char* writeBindingTablePointersToken(unsigned char* position) = 0;
    virtual unsigned char* writeGeneralStateSizeToken(unsigned char* position) = 0;
    // The heaps are handles from allocateHeap; nothing is written unless both are given.
    virtual unsigned char* writeIndirectStateBaseAddressPatchHeader(unsigned char* position,
                                                                    void* heapA, void* heapB) = 0;
    // depth: an SDepthBufferPatchDescription; nothing is written without one.
    virtual unsigned char* writeDepthBufferPatchHeader(unsigned char* position, void* depth) = 0;
    // One patch header per slot group with entries, consuming the relocation entries in order.
    virtual unsigned char*
    writeBindingTablePatchHeader(unsigned char* position,
                                 tSTD::CArray<SSHSlots, GHAL3D::CAllocator>* slots,
                                 tSTD::CBuffer<GHAL3D::CAllocator>* entries) = 0;
    virtual unsigned char* writeHeirDepthBufferPatchHeader(unsigned char* position,
                                                           void* buffer) = 0;
    virtual unsigned char* writeStencilBufferPatchHeader(unsigned char* position, void* buffer) = 0;
    // The bytes to reserve for the writers above.
    virtual unsigned int getIndirectStateBaseAddressPatchHeaderSize(void* heapA, void* heapB) = 0;
    virtual unsigned int getDepthBufferPatchHeaderSize(void* depth) = 0;
    virtual unsigned int
    getBindingTablePatchHeaderSize(tSTD::CArray<SSHSlots, GHAL3D::CAllocator>* slots) = 0;
    virtual unsigned int getDrawingRectanglePatchHeaderSize() = 0;
    virtual unsigned int getHeirDepthBufferPatchHeaderSize(void* buffer) = 0;
    virtual unsigned int getStencilBufferPatchHeaderSize(void* buffer) = 0;

    // The context's work-around table (GHAL3D::WA_TABLE_SIZE bytes): never null while the
    // context exists, only read. Callers fetch it afresh at every test.
    virtual const unsigned char* getWaTable() const = 0;

    // The kernel driver's handle of the memory behind a handle of allocateHeap: the handle a
    // vertex- or index-buffer patch entry names that memory by, for the kernel to relocate the
    // buffer's address. 0 when the interface has none to give.
    virtual unsigned int getHeapKernelHandle(void* handle) const
    {
        (void)handle;
        return 0;
    }
};

namespace GHAL3D
{
// Whether the work-around bit (a byte of the table and a mask within it) is set, fetching the
// table afresh from the global data. Global data without a table, and a byte beyond the
// table, read as no work-around.
inline bool GhalWaBit(const void* globalData, unsigned int byteIndex, unsigned char mask)
{
    if (globalData == nullptr || byteIndex >= WA_TABLE_SIZE)
    {
        return false;
    }
    const unsigned char* table = static_cast<const GhalInterface*>(globalData)->getWaTable();
    return table != nullptr && (table[byteIndex] & mask) != 0;
}
} // namespace GHAL3D
