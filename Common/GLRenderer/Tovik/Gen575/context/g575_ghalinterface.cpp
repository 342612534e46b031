// g575_ghalinterface.cpp: heaps, pipe-control pages and the other callbacks of the front end's
// GhalInterface.
#include "Common/GLRenderer/Tovik/Gen575/context/g575_ghalinterface.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_kernelobject.h"
#include "GHAL3D/allocator"
#include "Platform/Kernel/ContextRecords.h"
#include "tSTD/Alloc.h"

namespace
{
// Pipe-control pages are whole 4096-byte pages, page-aligned.
constexpr uint64_t kPipeControlPageBytes = 4096;

// Pushes the record at the front, so the newest allocation is the first one ReleaseLeftovers
// meets. The head is taken by reference because it changes on every call.
template <class Record> void Link(Record*& head, Record* record)
{
    record->previous = nullptr;
    record->next = head;
    if (head != nullptr)
    {
        head->previous = record;
    }
    head = record;
}

// A record without a predecessor is taken to be the head, so the record must be in this very list:
// unlinking one that is not would overwrite the head with its next pointer.
template <class Record> void Unlink(Record*& head, Record* record)
{
    if (record->previous != nullptr)
    {
        record->previous->next = record->next;
    }
    else
    {
        head = record->next;
    }
    if (record->next != nullptr)
    {
        record->next->previous = record->previous;
    }
    record->next = nullptr;
    record->previous = nullptr;
}

// Whether the handle is a record of the ledger.
template <class Record> Record* InLedger(Record* head, void* handle)
{
    // Only addresses are compared and the handle is never dereferenced, so a null or foreign
    // handle ends in null instead of a read through it.
    for (Record* record = head; record != nullptr; record = record->next)
    {
        if (record == handle)
        {
            return record;
        }
    }
    return nullptr;
}
} // namespace

// Rounds up to a multiple of 64, then adds 4096: 100 gives 128 + 4096 = 4224, and 0 still gives
// 4096. Widening to 64 bits first keeps sizes near the 32-bit limit from wrapping.
uint64_t g575HeapBytes(unsigned int size)
{
    return (uint64_t{size} + 63) / 64 * 64 + 4096;
}

// Whole pages: 1 gives 4096, 4097 gives 8192, and 0 stays 0, which allocatePipeControlPage
// refuses.
uint64_t g575PipeControlBytes(unsigned int size)
{
    return (uint64_t{size} + kPipeControlPageBytes - 1) / kPipeControlPageBytes *
           kPipeControlPageBytes;
}

// Being noexcept, a null result makes the new expression yield null without running the
// constructor; that is how Create reports lack of memory to g575InitializeGHAL.
void* G575GhalInterface::operator new(size_t size) noexcept
{
    return gfxAllocMem(size, __FILE__, __LINE__);
}

void G575GhalInterface::operator delete(void* pointer)
{
    gfxFreeMem(pointer, __FILE__, __LINE__);
}

G575GhalInterface* G575GhalInterface::Create(GLDContextRec* context)
{
    return new G575GhalInterface(context);
}

void G575GhalInterface::Delete(G575GhalInterface*& p)
{
    delete p;
    p = nullptr;
}

G575GhalInterface::G575GhalInterface(GLDContextRec* context) : m_pContext(context) {}

// Counts as well as tests, so each kernel result should pass through here exactly once.
bool G575GhalInterface::Refused(int32_t kernelResult)
{
    if (kernelResult == kGfxKernelSuccess)
    {
        return false;
    }
    ++m_KernelRefusals;
    return true;
}

bool G575GhalInterface::allocateHeap(unsigned int size, void** cpuAddress, void** handle)
{
    if (cpuAddress == nullptr || handle == nullptr || m_pContext == nullptr)
    {
        return false;
    }
    G575HeapRecord* record =
        static_cast<G575HeapRecord*>(gfxAllocMem(sizeof(G575HeapRecord), __FILE__, __LINE__));
    if (record == nullptr)
    {
        return false;
    }
    std::memset(record, 0, sizeof(*record));
    uint64_t id = 0;
    // Starts as success, so a failure that leaves it untouched is not counted as a kernel refusal.
    int32_t kernelResult = kGfxKernelSuccess;
    if (g575CreateTempTexture(m_pContext, g575HeapBytes(size), &record->object, &id, &record->entry,
                              &record->cpuAddress, &record->size, &kernelResult) == 0)
    {
        Refused(kernelResult);
        gfxFreeMem(record, __FILE__, __LINE__);
        return false;
    }
    // This hold is the one deallocateHeap subtracts again; both must use the same amount for the
    // use word to balance.
    g575AtomicAdd32(&record->object->useWord, static_cast<int32_t>(kGfxObjectHold));
    Link(m_pHeaps, record);
    ++m_HeapCount;
    *cpuAddress = reinterpret_cast<void*>(static_cast<uintptr_t>(record->cpuAddress));
    *handle = record;
    return true;
}

unsigned int G575GhalInterface::getHeapKernelHandle(void* handle) const
{
    // The handle is cast without a ledger search, so it must be null or a live handle from
    // allocateHeap. 0 means no kernel object.
    const G575HeapRecord* record = static_cast<const G575HeapRecord*>(handle);
    return record != nullptr && record->object != nullptr ? record->object->id : 0;
}

void G575GhalInterface::ForgetHeap(G575HeapRecord* record)
{
    // Drops only this process's mapping, entry and record; the use word and the kernel's object
    // must be dealt with before. The record is freed last because the earlier steps read it.
    gfxMemoryUnmap(record->cpuAddress, record->size);
    gfxMemoryDestroyEntry(record->entry);
    Unlink(m_pHeaps, record);
    --m_HeapCount;
    gfxFreeMem(record, __FILE__, __LINE__);
}

bool G575GhalInterface::deallocateHeap(void** handle)
{
    G575HeapRecord* record = handle == nullptr ? nullptr : InLedger(m_pHeaps, *handle);
    if (record == nullptr)
    {
        return false;
    }
    uint32_t* useWord = &record->object->useWord;
    // The kernel is asked to release the object only when dropping our hold leaves zero. With
    // other uses remaining, the call is skipped but the mapping and record still go.
    if (g575AtomicAdd32(useWord, -static_cast<int32_t>(kGfxObjectHold)) == 0)
    {
        const uint64_t id = record->object->id;
        if (Refused(gfxKernelCallMethod(m_pContext->shared->connection,
                                        kGfxShareMethodReleaseObject, &id, 1, nullptr, 0, nullptr,
                                        nullptr, nullptr, nullptr)))
        {
            // The object is still ours: keep the hold, so a later release can drop it again.
            g575AtomicAdd32(useWord, static_cast<int32_t>(kGfxObjectHold));
            return false;
        }
    }
    ForgetHeap(record);
    *handle = nullptr;
    return true;
}

bool G575GhalInterface::allocatePipeControlPage(unsigned int size, void** gpuAddress,
                                                void** cpuAddress, void** handle)
{
    if (gpuAddress == nullptr || cpuAddress == nullptr || handle == nullptr ||
        m_pContext == nullptr)
    {
        return false;
    }
    const uint64_t bytes = g575PipeControlBytes(size);
    // The request and the record carry 32-bit sizes. A size of 0xFFFFFFFF rounds up to 4294967296,
    // one more than fits, and is refused here instead of being cut to 0.
    if (bytes == 0 || bytes > UINT32_MAX)
    {
        return false;
    }
    void* memory = GHAL3D::CAllocator::AlignedAllocate(bytes, kPipeControlPageBytes);
    if (memory == nullptr)
    {
        return false;
    }
    std::memset(memory, 0, bytes);
    // The record is made before the page becomes visible, so nothing has to be undone with
    // the kernel once it is.
    G575PipeControlRecord* record = static_cast<G575PipeControlRecord*>(
        gfxAllocMem(sizeof(G575PipeControlRecord), __FILE__, __LINE__));
    if (record == nullptr)
    {
        GHAL3D::CAllocator::AlignedDeallocate(memory);
        return false;
    }
    GfxGPUVisibleRequest request = {};
    request.address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(memory));
    request.size = static_cast<uint32_t>(bytes);
    GfxGPUVisibleReply reply = {};
    size_t replySize = sizeof(reply);
    if (Refused(gfxKernelCallMethod(m_pContext->connection, kGfxContextMethodMakeGPUVisible,
                                    nullptr, 0, &request, sizeof(request), nullptr, nullptr, &reply,
                                    &replySize)))
    {
        gfxFreeMem(record, __FILE__, __LINE__);
        GHAL3D::CAllocator::AlignedDeallocate(memory);
        return false;
    }
    record->cpuAddress = memory;
    record->gpuAddress = reply.gpuAddress;
    record->kernelHandle = reply.handle;
    record->size = static_cast<uint32_t>(bytes);
    Link(m_pPages, record);
    ++m_PageCount;
    *gpuAddress = reinterpret_cast<void*>(static_cast<uintptr_t>(reply.gpuAddress));
    *cpuAddress = memory;
    *handle = record;
    return true;
}

void G575GhalInterface::ForgetPage(G575PipeControlRecord* record)
{
    // Call this only once the kernel has given the page up or the connection is closed, since the
    // memory goes back to the allocator here.
    GHAL3D::CAllocator::AlignedDeallocate(record->cpuAddress);
    Unlink(m_pPages, record);
    --m_PageCount;
    gfxFreeMem(record, __FILE__, __LINE__);
}

bool G575GhalInterface::deallocatePipeControlPage(void** handle)
{
    G575PipeControlRecord* record = handle == nullptr ? nullptr : InLedger(m_pPages, *handle);
    if (record == nullptr)
    {
        return false;
    }
    const uint64_t kernelHandle = record->kernelHandle;
    // On a refusal the page may still be visible to the GPU, so its memory, record and handle are
    // all kept and the call can be repeated.
    if (Refused(gfxKernelCallMethod(m_pContext->connection, kGfxContextMethodReleaseGPUVisible,
                                    nullptr, 0, &kernelHandle, sizeof(kernelHandle), nullptr,
                                    nullptr, nullptr, nullptr)))
    {
        return false;
    }
    ForgetPage(record);
    *handle = nullptr;
    return true;
}

// connectionOpen matters to the pages alone: they are released through the context's connection,
// the heaps through the share group's.
unsigned int G575GhalInterface::ReleaseLeftovers(bool connectionOpen)
{
    while (m_pHeaps != nullptr)
    {
        void* handle = m_pHeaps;
        // A refusal restores the hold and leaves the handle set, so the second try starts from the
        // same state. After two refusals the heap is forgotten locally, which guarantees that
        // every pass removes the head and the loop ends.
        if (!deallocateHeap(&handle) && !deallocateHeap(&handle))
        {
            ForgetHeap(m_pHeaps);
        }
    }
    G575PipeControlRecord* record = m_pPages;
    while (record != nullptr)
    {
        // Read before the release, which may free the record.
        G575PipeControlRecord* next = record->next;
        void* handle = record;
        if (!connectionOpen)
        {
            ForgetPage(record);
        }
        else if (!deallocatePipeControlPage(&handle))
        {
            // A page refused twice stays in the ledger with its memory, so this loop walks by next
            // instead of waiting for an empty list.
            deallocatePipeControlPage(&handle);
        }
        record = next;
    }
    // Non-zero only when the kernel refused pages twice: that many are still allocated.
    return m_PageCount;
}

bool G575GhalInterface::allocateHeirDepthBuffer(unsigned int, unsigned int, void**)
{
    // The output pointer is left unwritten, so a caller must go by the result.
    return false;
}

bool G575GhalInterface::deallocateHeirDepthBuffer(void**)
{
    return false;
}

bool G575GhalInterface::allocateSeparateStencilBuffer(unsigned int, unsigned int, void**)
{
    return false;
}

bool G575GhalInterface::deallocateSeparateStencilBuffer(void**)
{
    return false;
}

const unsigned char* G575GhalInterface::getWaTable() const
{
    // Points into the context itself, so it is valid only as long as the context.
    // g575InitializeGHAL fills the table before it creates the layer.
    return m_pContext == nullptr ? nullptr : m_pContext->hw.waTable;
}

unsigned int G575GhalInterface::CheckTimeStamp(unsigned int timestamp) const
{
    // Without a context the answer is 1, the value TestFence takes as passed.
    return m_pContext == nullptr ? 1 : glrCheckTimeStampShared(m_pContext->shared, timestamp);
}

// Unlike getHeapKernelHandle, this looks the handle up and returns null for one not in the ledger.
const G575HeapRecord* G575GhalInterface::Heap(void* handle) const
{
    return handle == nullptr ? nullptr : InLedger(m_pHeaps, handle);
}
