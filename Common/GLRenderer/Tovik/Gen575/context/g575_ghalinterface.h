// g575_ghalinterface.h: G575GhalInterface, the front end's GhalInterface: the callbacks through
// which the hardware abstraction layer of one context reaches the kernel graphics driver.
//
// Heaps are kernel-backed process memory (a kind-6 kernel object of the share group over a
// mapped memory entry, made by g575CreateTempTexture) that the interface holds once; the
// pipe-control page is page-aligned process memory made GPU-visible through the context
// connection. Hierarchical-depth and separate-stencil buffers are not offered. The
// work-around table and the timestamp test read the context.
//
// Every heap and page the interface hands out stays in its ledger until it is given back, so
// a release the kernel refused can be retried when the context goes away (ReleaseLeftovers);
// a refused heap release keeps the interface's hold on the kernel object, so the retry can
// still drop it. The interface also notes whether the kernel refused any call it made, which
// tells context creation why the layer refused the context.
//
// The command-buffer members (the buffer exchange with the kernel, the end token, the patch
// tokens and headers and their sizes) are in g575_commandbuffer.cpp.
#pragma once

#include <cstdint>

#include "GHAL3D/GhalInterface.h"
#include "Platform/Kernel/KernelObjects.h"
#include "Platform/Kernel/VirtualMemory.h"

struct GLDContextRec;

// The opaque heap handle of allocateHeap.
struct G575HeapRecord
{
    uint64_t cpuAddress;      // the heap's process view
    uint64_t size;            // bytes of the view
    GfxMemoryEntry entry;     // memory entry of the view
    sIOClientShared* object;  // the kernel object: its id at byte 0, its use word at byte 16
    G575HeapRecord* next;     // the interface's ledger
    G575HeapRecord* previous; // the interface's ledger
};

// The opaque handle of allocatePipeControlPage.
struct G575PipeControlRecord
{
    void* cpuAddress; // page-aligned process memory
    uint64_t gpuAddress;
    uint64_t kernelHandle; // of the GPU visibility (context method 17)
    uint32_t size;
    G575PipeControlRecord* next;     // the interface's ledger
    G575PipeControlRecord* previous; // the interface's ledger
};

// Bytes of a heap's kernel-backed block for an allocateHeap request: the size rounded up to a
// multiple of 64, plus 4096. Computed in 64 bits, so no request overflows.
uint64_t g575HeapBytes(unsigned int size);
// Bytes of a pipe-control page for a request: the size rounded up to a multiple of 4096.
uint64_t g575PipeControlBytes(unsigned int size);

class G575GhalInterface : public GhalInterface
{
public:
    // Made and deleted with the front end's allocator; null when it runs out.
    static G575GhalInterface* Create(GLDContextRec* context);
    static void Delete(G575GhalInterface*& p);

    explicit G575GhalInterface(GLDContextRec* context);
    ~G575GhalInterface() override = default;
    G575GhalInterface(const G575GhalInterface&) = delete;
    G575GhalInterface& operator=(const G575GhalInterface&) = delete;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* pointer);

    bool allocateHeap(unsigned int size, void** cpuAddress, void** handle) override;
    // Drops the interface's hold; when none is left the kernel object is released (share-group
    // method 6). A refused release restores the hold and keeps everything: false.
    bool deallocateHeap(void** handle) override;
    // The kernel object's id of a heap record (0 for none).
    unsigned int getHeapKernelHandle(void* handle) const override;
    bool allocatePipeControlPage(unsigned int size, void** gpuAddress, void** cpuAddress,
                                 void** handle) override;
    // Ends the page's GPU visibility (context method 18) and frees it; a refusal keeps
    // everything: false.
    bool deallocatePipeControlPage(void** handle) override;
    bool allocateHeirDepthBuffer(unsigned int width, unsigned int height, void** handle) override;
    bool deallocateHeirDepthBuffer(void** handle) override;
    bool allocateSeparateStencilBuffer(unsigned int width, unsigned int height,
                                       void** handle) override;
    bool deallocateSeparateStencilBuffer(void** handle) override;
    // Hands the current buffer back and takes the next (context method 16; a refusal ends the
    // client): 0 with the command start (header + 64), the chain head (header + 60), the
    // buffer's identifier and its usable bytes; the reserved tail is zeroed, the pipe-control
    // info cleared, the new-buffer trace event emitted and the shader ids of the buffer handed
    // back sent or dropped. Without a context: prints "getCommandBuffer 521" and returns 1.
    unsigned int getCommandBuffer(unsigned char** commands, unsigned char** chainHead,
                                  unsigned int* bufferId, unsigned int* usableBytes) override;
    // Links the pipe-control token (when the buffer has pipe-control info) and the end token.
    void writeEndToken(unsigned char* position, unsigned char endType) override;
    const unsigned char* getWaTable() const override;

    // Each links its one token and returns position + 4.
    unsigned char* writeIndexBufferToken(unsigned char* position) override;
    unsigned char* writeVertexBufferToken(unsigned char* position) override;
    unsigned char* writeDrawingRectangleToken(unsigned char* position) override;
    unsigned char* writeStoreRegisterToMemoryToken(unsigned char* position) override;
    unsigned char* writeStoreDataImmediateToken(unsigned char* position) override;
    unsigned char* writeBindingTablePointersToken(unsigned char* position) override;
    unsigned char* writeGeneralStateSizeToken(unsigned char* position) override;
    // Token 0x2e with the handles of both heaps (handles of this interface's allocateHeap);
    // nothing when either is missing or not one of its heaps. At most 80 bytes.
    unsigned char* writeIndirectStateBaseAddressPatchHeader(unsigned char* position, void* heapA,
                                                            void* heapB) override;
    // With a framebuffer object bound token 0x37 {0x10001, 5, handle, 0, words 1-3}, else 0x3c
    // {word 0}.
    unsigned char* writeDepthBufferPatchHeader(unsigned char* position, void* depth) override;
    // Per slot group with entries (count and mask both non-zero): token 0x33 (groups 0, 2, 4),
    // 0x35 (1, 3, 5), 0x36 or 0x3b (6, framebuffer object or window), the header word
    // (count << 16 | mask), the words per entry and the entries.
    unsigned char*
    writeBindingTablePatchHeader(unsigned char* position,
                                 tSTD::CArray<SSHSlots, GHAL3D::CAllocator>* slots,
                                 tSTD::CBuffer<GHAL3D::CAllocator>* entries) override;
    unsigned char* writeHeirDepthBufferPatchHeader(unsigned char* position, void* buffer) override;
    unsigned char* writeStencilBufferPatchHeader(unsigned char* position, void* buffer) override;
    unsigned int getIndirectStateBaseAddressPatchHeaderSize(void* heapA, void* heapB) override;
    unsigned int getDepthBufferPatchHeaderSize(void* depth) override;
    unsigned int
    getBindingTablePatchHeaderSize(tSTD::CArray<SSHSlots, GHAL3D::CAllocator>* slots) override;
    unsigned int getDrawingRectanglePatchHeaderSize() override;
    unsigned int getHeirDepthBufferPatchHeaderSize(void* buffer) override;
    unsigned int getStencilBufferPatchHeaderSize(void* buffer) override;

    // 1 when the GPU has completed the timestamp (the share group's completed timestamp),
    // else 0.
    unsigned int CheckTimeStamp(unsigned int timestamp) const;

    // The pipe-control info and address of the current command buffer (0 when none).
    void setPipeControlInfo(unsigned int info, unsigned long long address) override;
    unsigned int PipeControlInfo() const { return m_PipeControlInfo; }
    unsigned long long PipeControlAddress() const { return m_PipeControlAddress; }

    GLDContextRec* Context() const { return m_pContext; }
    // Whether the kernel refused a call the interface made.
    bool KernelRefused() const { return m_KernelRefusals != 0; }
    // Heaps and pipe-control pages handed out and not given back.
    unsigned int LiveHeaps() const { return m_HeapCount; }
    unsigned int LivePipeControlPages() const { return m_PageCount; }

    // Gives back every heap and page still in the ledger (the layer that held them is gone),
    // each as its deallocate member does, trying twice. A heap the kernel still refuses is
    // given up locally (view unmapped, record freed; the kernel object is left to its share
    // group, which reclaims it when it closes). A page the kernel still refuses stays: without
    // `connectionOpen` the context connection is closed, which ended the visibility of every
    // page, and the pages are freed without a kernel call. Returns the number of pages still
    // held (only ever non-zero with `connectionOpen`).
    unsigned int ReleaseLeftovers(bool connectionOpen);

private:
    bool Refused(int32_t kernelResult);
    // The heap record of a handle of this interface; null for any other.
    const G575HeapRecord* Heap(void* handle) const;
    unsigned char* Token(unsigned char* position, uint8_t type);
    void ForgetHeap(G575HeapRecord* record);
    void ForgetPage(G575PipeControlRecord* record);

    GLDContextRec* m_pContext;
    unsigned int m_PipeControlInfo = 0;
    unsigned long long m_PipeControlAddress = 0;
    unsigned int m_KernelRefusals = 0;
    G575HeapRecord* m_pHeaps = nullptr;
    G575PipeControlRecord* m_pPages = nullptr;
    unsigned int m_HeapCount = 0;
    unsigned int m_PageCount = 0;
};
