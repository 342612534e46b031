// FakeGhalInterface.h: gfxtest::FakeGhalInterface, the one stand-in for the front end's
// GhalInterface in every test suite.
//
// It plays the front end and the kernel driver behind it:
// - a work-around table of the test's choosing (all bits clear at first);
// - heap blocks as the front end hands them out (whole pages for the size rounded up to 64
//   plus one page, page-aligned, zeroed), unless a test asks for a fill byte or for blocks
//   that start a number of bytes past a page; and pipe-control pages (size rounded up to
//   4096, page-aligned, zeroed, with a made-up graphics address 0x100000000 + k * 4096 that
//   differs from the CPU address); each with a unique non-null handle in a ledger of live
//   handles;
// - the hierarchical-depth and separate-stencil hooks, which provide nothing and answer false
//   as the front end's do, unless a test asks for surfaces (a handle without memory);
// - command buffers of a chosen size, each with a 64-byte header holding a rising 32-bit tag
//   at byte 0: commands start at header + 64, the jump header is header + 16, and the command
//   area is the buffer less the header and its reserved 512-byte tail (which is zeroed);
//   each buffer handed back (the one current when getCommandBuffer is called again) goes to
//   the submission log with its end token;
// - end tokens: one dword, the type in the top byte, written at the position and logged;
// - patch tokens: the single-token writers write one unlinked token dword (the type in the top
//   byte) and move on by 4 (the drawing-rectangle size member answers 4 to match); the
//   patch-header writers write nothing and their size members answer 0, so a layer under
//   test reserves nothing for them, unless a test gives them a size (SetPatchHeaderBytes):
//   then the base-address header (given both heaps), the depth-buffer header (given a depth
//   buffer) and the binding-table header (given slot groups) write that many bytes of their
//   token type and answer that size; all of them are logged (the pipe-control info keeps its
//   last values).
//
// Every call is recorded in order, and any kind of call can be refused: all of them, or only
// the n-th one from now. A refused allocation or command-buffer request leaves its outputs
// unchanged (size 0 for a command buffer) and returns failure. Releasing a null or unknown
// handle answers false and counts as a bad release, so a test can demand none. Memory still
// live when the fake goes away is freed; tests check LiveAllocations() themselves.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "GHAL3D/GhalInterface.h"

namespace gfxtest
{
enum class GhalCall : unsigned int
{
    AllocateHeap,
    DeallocateHeap,
    AllocatePipeControlPage,
    DeallocatePipeControlPage,
    AllocateHeirDepthBuffer,
    DeallocateHeirDepthBuffer,
    AllocateSeparateStencilBuffer,
    DeallocateSeparateStencilBuffer,
    GetCommandBuffer,
    WriteEndToken,
    GetWaTable,
    SetPipeControlInfo,
    WritePatchToken,  // a single-token writer; the record's type is the token type
    WritePatchHeader, // a patch-header writer; the record's type is its token type
    Count
};

// One recorded call: its kind, the sizes it asked for, the handle it got or gave back, the
// position and type of an end token, and whether it succeeded.
struct GhalCallRecord
{
    GhalCall call;
    unsigned int size = 0; // bytes, or the width
    unsigned int height = 0;
    void* handle = nullptr;
    unsigned char* position = nullptr;
    unsigned char type = 0;
    bool succeeded = true;
};

// A command buffer handed back to the kernel: its bytes, its tag and where its end token is.
struct SubmittedCommandBuffer
{
    std::vector<unsigned char> bytes; // header included
    unsigned int tag = 0;
    bool ended = false;
    unsigned int endOffset = 0; // from the start of the command area
    unsigned char endType = 0;
};

class FakeGhalInterface : public GhalInterface
{
public:
    static constexpr unsigned int kHeaderSize = 64;
    static constexpr unsigned int kJumpHeaderOffset = 16;
    static constexpr unsigned int kReservedTail = 512;
    static constexpr unsigned int kPageSize = 4096;
    static constexpr uintptr_t kGraphicsBase = 0x100000000ull;

    FakeGhalInterface();
    ~FakeGhalInterface() override;
    FakeGhalInterface(const FakeGhalInterface&) = delete;
    FakeGhalInterface& operator=(const FakeGhalInterface&) = delete;

    // What the layer holds as global data: the interface pointer, not the derived one.
    void* GlobalData() { return static_cast<GhalInterface*>(this); }
    const void* GlobalData() const { return static_cast<const GhalInterface*>(this); }

    // Work-around table: sets or clears the bits of mask in byte index.
    FakeGhalInterface& Set(unsigned int index, unsigned char mask, bool on = true);
    void Clear() { std::memset(m_Table, 0, sizeof(m_Table)); }
    unsigned char* Table() { return m_Table; }
    unsigned int TableReads() const { return m_Reads; }

    // Refusals: every call of the kind from now on (until cleared), or only the n-th call of
    // the kind from now (1 = the next one).
    void RefuseAll(GhalCall call, bool on = true) { m_RefuseAll[Index(call)] = on; }
    void RefuseNth(GhalCall call, unsigned int n) { m_RefuseCountdown[Index(call)] = n; }

    // The n-th heap block from now (1 = the next one) is handed out without a CPU address, as
    // a mapping that failed: the call succeeds and the block is live, but cannot be locked.
    void WithoutCpuAddressNth(unsigned int n) { m_UnmappedCountdown = n; }

    // The byte heap blocks are filled with from now on (0 at first), to show what a user of
    // the memory clears itself.
    void SetHeapFill(unsigned char value) { m_HeapFill = value; }
    // Heap blocks from now on start this many bytes past a page (0 at first, as the front
    // end's do), to show that nothing the layer places depends on where the host maps them.
    void SetHeapHostOffset(unsigned int bytes) { m_HeapHostOffset = bytes; }

    // Whether the hierarchical-depth and separate-stencil hooks hand out a handle.
    void SetProvidesSurfaces(bool on) { m_ProvidesSurfaces = on; }

    // Command buffers: the whole size of each buffer handed out, and the tag of the next one.
    void SetCommandBufferSize(unsigned int bytes) { m_BufferSize = bytes; }
    // Off for long runs (benchmarks): calls are no longer recorded, buffers handed back are
    // not logged, and the next buffer reuses the storage of the one handed back with only its
    // header rewritten and its reserved tail zeroed, as the kernel driver's own buffers are.
    void SetKeepHistory(bool keep) { m_KeepHistory = keep; }
    void SetNextCommandBufferTag(unsigned int tag) { m_NextTag = tag; }

    const std::vector<GhalCallRecord>& Calls() const { return m_Calls; }
    unsigned int CountOf(GhalCall call) const;
    // Heap blocks, pipe-control pages and surfaces not yet given back.
    size_t LiveAllocations() const { return m_Live.size(); }
    // Releases of a null or unknown handle.
    unsigned int BadReleases() const { return m_BadReleases; }
    // The CPU address of a live handle, null for any other.
    void* CpuAddressOf(void* handle) const;

    const std::vector<SubmittedCommandBuffer>& Submitted() const { return m_Submitted; }
    // The current buffer's command area, null when none was handed out.
    unsigned char* CurrentCommands() const;

    bool allocateHeap(unsigned int size, void** cpu, void** handle) override;
    bool deallocateHeap(void** handle) override;
    bool allocatePipeControlPage(unsigned int size, void** graphicsAddress, void** cpu,
                                 void** handle) override;
    bool deallocatePipeControlPage(void** handle) override;
    bool allocateHeirDepthBuffer(unsigned int width, unsigned int height, void** handle) override;
    bool deallocateHeirDepthBuffer(void** handle) override;
    bool allocateSeparateStencilBuffer(unsigned int width, unsigned int height,
                                       void** handle) override;
    bool deallocateSeparateStencilBuffer(void** handle) override;
    unsigned int getCommandBuffer(unsigned char** commands, unsigned char** jumpHeader,
                                  unsigned int* tag, unsigned int* size) override;
    void writeEndToken(unsigned char* position, unsigned char type) override;
    const unsigned char* getWaTable() const override;
    void setPipeControlInfo(unsigned int info, unsigned long long address) override;
    unsigned int PipeControlInfo() const { return m_PipeControlInfo; }
    unsigned long long PipeControlAddress() const { return m_PipeControlAddress; }

    unsigned char* writeIndexBufferToken(unsigned char* position) override;
    unsigned char* writeVertexBufferToken(unsigned char* position) override;
    unsigned char* writeDrawingRectangleToken(unsigned char* position) override;
    unsigned char* writeStoreRegisterToMemoryToken(unsigned char* position) override;
    unsigned char* writeStoreDataImmediateToken(unsigned char* position) override;
    unsigned char* writeBindingTablePointersToken(unsigned char* position) override;
    unsigned char* writeGeneralStateSizeToken(unsigned char* position) override;
    unsigned char* writeIndirectStateBaseAddressPatchHeader(unsigned char* position, void* heapA,
                                                            void* heapB) override;
    unsigned char* writeDepthBufferPatchHeader(unsigned char* position, void* depth) override;
    unsigned char*
    writeBindingTablePatchHeader(unsigned char* position,
                                 tSTD::CArray<SSHSlots, GHAL3D::CAllocator>* slots,
                                 tSTD::CBuffer<GHAL3D::CAllocator>* entries) override;
    unsigned char* writeHeirDepthBufferPatchHeader(unsigned char* position, void* buffer) override;
    unsigned char* writeStencilBufferPatchHeader(unsigned char* position, void* buffer) override;
    unsigned int getIndirectStateBaseAddressPatchHeaderSize(void* heapA, void* heapB) override
    {
        return heapA != nullptr && heapB != nullptr ? m_PatchHeaderBytes : 0;
    }
    unsigned int getDepthBufferPatchHeaderSize(void* depth) override
    {
        return depth != nullptr ? m_PatchHeaderBytes : 0;
    }
    unsigned int
    getBindingTablePatchHeaderSize(tSTD::CArray<SSHSlots, GHAL3D::CAllocator>* slots) override
    {
        return slots != nullptr ? m_PatchHeaderBytes : 0;
    }
    unsigned int getDrawingRectanglePatchHeaderSize() override { return 4; }

    // The bytes the base-address, depth-buffer and binding-table patch headers write and
    // report from now on (0 at first).
    void SetPatchHeaderBytes(unsigned int bytes) { m_PatchHeaderBytes = bytes; }
    unsigned int getHeirDepthBufferPatchHeaderSize(void*) override { return 0; }
    unsigned int getStencilBufferPatchHeaderSize(void*) override { return 0; }

private:
    unsigned char* Token(unsigned char* position, unsigned char type);
    unsigned char* Header(unsigned char* position, unsigned char type);
    // A header of m_PatchHeaderBytes bytes of the type when given, else nothing.
    unsigned char* SizedHeader(unsigned char* position, unsigned char type, bool given);

    struct Block
    {
        void* memory;
        size_t size;
        GhalCall kind;    // the allocating call
        void* allocation; // what to free: memory less the heap's host offset
    };

    static size_t RoundUpToPage(size_t bytes)
    {
        return (bytes + kPageSize - 1) / kPageSize * kPageSize;
    }

    static unsigned int Index(GhalCall call) { return static_cast<unsigned int>(call); }
    // Records the call and answers whether it is refused.
    bool Refused(GhalCall call);
    GhalCallRecord& Record(GhalCall call, bool succeeded);
    void* NewHandle();
    bool AllocateSurface(GhalCall call, unsigned int width, unsigned int height, void** handle);
    bool Release(GhalCall call, void** handle, GhalCall allocatedBy);
    void SubmitCurrent();

    unsigned char m_Table[GHAL3D::WA_TABLE_SIZE];
    mutable unsigned int m_Reads = 0;
    mutable std::vector<GhalCallRecord> m_Calls;
    bool m_RefuseAll[static_cast<unsigned int>(GhalCall::Count)] = {};
    unsigned int m_RefuseCountdown[static_cast<unsigned int>(GhalCall::Count)] = {};
    std::map<void*, Block> m_Live;
    uintptr_t m_NextHandle = 0x1000;
    uintptr_t m_NextPage = 0;
    unsigned int m_BadReleases = 0;
    bool m_ProvidesSurfaces = false;
    unsigned int m_PatchHeaderBytes = 0;
    unsigned int m_UnmappedCountdown = 0;
    unsigned char m_HeapFill = 0;
    unsigned int m_HeapHostOffset = 0;

    bool m_KeepHistory = true;
    GhalCallRecord m_Unrecorded; // what Record hands out while no history is kept
    unsigned int m_BufferSize = 64 * 1024;
    unsigned int m_NextTag = 1;
    std::vector<unsigned char> m_Current; // the buffer handed out last; empty when none
    unsigned int m_CurrentTag = 0;
    bool m_CurrentEnded = false;
    unsigned int m_CurrentEndOffset = 0;
    unsigned char m_CurrentEndType = 0;
    std::vector<SubmittedCommandBuffer> m_Submitted;
    unsigned int m_PipeControlInfo = 0;
    unsigned long long m_PipeControlAddress = 0;
};
} // namespace gfxtest
