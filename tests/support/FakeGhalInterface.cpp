// FakeGhalInterface.cpp: the stand-in front end's memory, command buffers and call record.
#include "support/FakeGhalInterface.h"

#include <cstdlib>

namespace gfxtest
{
FakeGhalInterface::FakeGhalInterface()
{
    // m_Table has no initialiser of its own, so without this call the table would start with
    // indeterminate bytes instead of clear bits.
    Clear();
}

FakeGhalInterface::~FakeGhalInterface()
{
    // What is freed is the start of the allocation, not the address the caller saw, which lies
    // m_HeapHostOffset bytes further on for heap blocks. Surfaces hold a null allocation, which
    // free ignores.
    for (auto& entry : m_Live)
    {
        std::free(entry.second.allocation);
    }
}

FakeGhalInterface& FakeGhalInterface::Set(unsigned int index, unsigned char mask, bool on)
{
    // Bits outside the mask keep their value: Set(3, 0x05) followed by Set(3, 0x04, false) leaves
    // 0x01 in byte 3. The returned reference lets calls be chained.
    m_Table[index] = on ? (m_Table[index] | mask) : (m_Table[index] & ~mask);
    return *this;
}

unsigned int FakeGhalInterface::CountOf(GhalCall call) const
{
    unsigned int count = 0;
    for (const GhalCallRecord& record : m_Calls)
    {
        count += record.call == call ? 1 : 0;
    }
    return count;
}

void* FakeGhalInterface::CpuAddressOf(void* handle) const
{
    // A live surface also gives null, because it has no memory. A heap block handed out without a
    // CPU address still gives its real address here, since the ledger keeps it.
    auto found = m_Live.find(handle);
    return found == m_Live.end() ? nullptr : found->second.memory;
}

unsigned char* FakeGhalInterface::CurrentCommands() const
{
    return m_Current.empty() ? nullptr : const_cast<unsigned char*>(m_Current.data()) + kHeaderSize;
}

bool FakeGhalInterface::Refused(GhalCall call)
{
    const unsigned int i = Index(call);
    bool refused = m_RefuseAll[i];
    // RefuseNth(call, 2) lets one call pass (2 to 1) and refuses the next (1 to 0); at 0 the
    // countdown is idle. It also runs down while RefuseAll is on, so those calls count towards n.
    if (m_RefuseCountdown[i] != 0 && --m_RefuseCountdown[i] == 0)
    {
        refused = true;
    }
    return refused;
}

GhalCallRecord& FakeGhalInterface::Record(GhalCall call, bool succeeded)
{
    GhalCallRecord record;
    record.call = call;
    record.succeeded = succeeded;
    // Callers complete the record through the returned reference. It must be used before the next
    // Record: with history on, a later push_back may move the vector's storage, and with history
    // off the same m_Unrecorded is overwritten.
    if (!m_KeepHistory)
    {
        m_Unrecorded = record;
        return m_Unrecorded;
    }
    m_Calls.push_back(record);
    return m_Calls.back();
}

void* FakeGhalInterface::NewHandle()
{
    // The first handle is 0x1010. Values only rise and are not handed out again after a release,
    // so a stale handle cannot match a newer block.
    m_NextHandle += 0x10;
    return reinterpret_cast<void*>(m_NextHandle);
}

bool FakeGhalInterface::allocateHeap(unsigned int size, void** cpu, void** handle)
{
    const bool refused = Refused(GhalCall::AllocateHeap);
    void* allocation = nullptr;
    unsigned char* memory = nullptr;
    if (!refused)
    {
        // The front end's block: the size rounded up to 64 plus one page, in whole pages of
        // zero-filled memory; in front of it, whole pages of room for the test's host offset.
        const size_t bytes = RoundUpToPage((size_t(size) + 63) / 64 * 64 + kPageSize);
        // For 100 bytes, 100 rounds up to 128, plus 4096 is 4224, which makes 8192 in whole pages.
        // A host offset of 100 adds one page in front, so the span is 12288. The offset never
        // exceeds its own rounded value, so the block still fits behind it.
        const size_t span = RoundUpToPage(m_HeapHostOffset) + bytes;
        allocation = std::aligned_alloc(kPageSize, span);
        if (allocation != nullptr)
        {
            std::memset(allocation, m_HeapFill, span);
            memory = static_cast<unsigned char*>(allocation) + m_HeapHostOffset;
        }
    }
    GhalCallRecord& record = Record(GhalCall::AllocateHeap, memory != nullptr);
    record.size = size;
    if (memory == nullptr)
    {
        return false;
    }
    void* token = NewHandle();
    m_Live[token] = Block{memory, size, GhalCall::AllocateHeap, allocation};
    // Refused requests have already returned, so only blocks really handed out run this countdown
    // down.
    const bool unmapped = m_UnmappedCountdown != 0 && --m_UnmappedCountdown == 0;
    *cpu = unmapped ? nullptr : memory;
    *handle = token;
    record.handle = token;
    return true;
}

bool FakeGhalInterface::allocatePipeControlPage(unsigned int size, void** graphicsAddress,
                                                void** cpu, void** handle)
{
    const bool refused = Refused(GhalCall::AllocatePipeControlPage);
    const size_t bytes = RoundUpToPage(size);
    void* memory = nullptr;
    // A size of 0 rounds to 0 pages and fails like a refusal, with the outputs left alone.
    if (!refused && bytes != 0)
    {
        memory = std::aligned_alloc(kPageSize, bytes);
        std::memset(memory, 0, bytes);
    }
    GhalCallRecord& record = Record(GhalCall::AllocatePipeControlPage, memory != nullptr);
    record.size = size;
    if (memory == nullptr)
    {
        return false;
    }
    void* token = NewHandle();
    m_Live[token] = Block{memory, bytes, GhalCall::AllocatePipeControlPage, memory};
    *graphicsAddress = reinterpret_cast<void*>(kGraphicsBase + m_NextPage * kPageSize);
    // Moving on by whole pages keeps graphics ranges from overlapping: a 5000-byte request takes
    // 8192 bytes, so the next page starts 0x2000 higher.
    m_NextPage += bytes / kPageSize;
    *cpu = memory;
    *handle = token;
    record.handle = token;
    return true;
}

bool FakeGhalInterface::Release(GhalCall call, void** handle, GhalCall allocatedBy)
{
    // A null slot and a slot holding null end up the same way: neither is in the ledger, so both
    // count as bad releases.
    void* token = handle != nullptr ? *handle : nullptr;
    const bool refused = Refused(call);
    auto found = m_Live.find(token);
    // The kind must match as well, so a heap handle given to deallocatePipeControlPage is a bad
    // release and its block stays live.
    const bool known = found != m_Live.end() && found->second.kind == allocatedBy;
    GhalCallRecord& record = Record(call, known && !refused);
    record.handle = token;
    if (!known)
    {
        ++m_BadReleases;
        return false;
    }
    // A refused release of a known handle changes nothing: the block stays live, the caller keeps
    // its handle, and no bad release is counted.
    if (refused)
    {
        return false;
    }
    std::free(found->second.allocation);
    m_Live.erase(found);
    *handle = nullptr;
    return true;
}

bool FakeGhalInterface::deallocateHeap(void** handle)
{
    return Release(GhalCall::DeallocateHeap, handle, GhalCall::AllocateHeap);
}

bool FakeGhalInterface::deallocatePipeControlPage(void** handle)
{
    return Release(GhalCall::DeallocatePipeControlPage, handle, GhalCall::AllocatePipeControlPage);
}

bool FakeGhalInterface::AllocateSurface(GhalCall call, unsigned int width, unsigned int height,
                                        void** handle)
{
    // Refused comes first so that its countdown advances even while surfaces are not provided.
    const bool provided = !Refused(call) && m_ProvidesSurfaces;
    GhalCallRecord& record = Record(call, provided);
    record.size = width;
    record.height = height;
    if (!provided)
    {
        return false;
    }
    void* token = NewHandle();
    // The entry has no memory, but it counts in LiveAllocations until it is released through the
    // matching call.
    m_Live[token] = Block{nullptr, 0, call, nullptr};
    *handle = token;
    record.handle = token;
    return true;
}

bool FakeGhalInterface::allocateHeirDepthBuffer(unsigned int width, unsigned int height,
                                                void** handle)
{
    return AllocateSurface(GhalCall::AllocateHeirDepthBuffer, width, height, handle);
}

bool FakeGhalInterface::deallocateHeirDepthBuffer(void** handle)
{
    return Release(GhalCall::DeallocateHeirDepthBuffer, handle, GhalCall::AllocateHeirDepthBuffer);
}

bool FakeGhalInterface::allocateSeparateStencilBuffer(unsigned int width, unsigned int height,
                                                      void** handle)
{
    return AllocateSurface(GhalCall::AllocateSeparateStencilBuffer, width, height, handle);
}

bool FakeGhalInterface::deallocateSeparateStencilBuffer(void** handle)
{
    return Release(GhalCall::DeallocateSeparateStencilBuffer, handle,
                   GhalCall::AllocateSeparateStencilBuffer);
}

void FakeGhalInterface::SubmitCurrent()
{
    // Without history the bytes stay in m_Current, which lets getCommandBuffer reuse the storage.
    // Only the end mark is reset for the next buffer.
    if (m_Current.empty() || !m_KeepHistory)
    {
        m_CurrentEnded = false;
        return;
    }
    SubmittedCommandBuffer submitted;
    // The swap hands the storage over without a copy and leaves m_Current empty, so the next
    // request builds a fresh buffer.
    submitted.bytes.swap(m_Current);
    submitted.tag = m_CurrentTag;
    submitted.ended = m_CurrentEnded;
    submitted.endOffset = m_CurrentEndOffset;
    submitted.endType = m_CurrentEndType;
    m_Submitted.push_back(std::move(submitted));
    m_CurrentEnded = false;
}

unsigned int FakeGhalInterface::getCommandBuffer(unsigned char** commands,
                                                 unsigned char** jumpHeader, unsigned int* tag,
                                                 unsigned int* size)
{
    // A buffer needs at least 64 + 512 = 576 bytes, which leaves a command area of 0; the default
    // 65536 leaves 64960.
    const bool refused =
        Refused(GhalCall::GetCommandBuffer) || m_BufferSize < kHeaderSize + kReservedTail;
    Record(GhalCall::GetCommandBuffer, !refused);
    // The previous buffer is handed back before the refusal is acted on, so it reaches the log
    // even when no new buffer follows.
    SubmitCurrent();
    if (refused)
    {
        m_Current.clear();
        *size = 0;
        return 1;
    }
    // On reuse the command area keeps its old bytes; a changed buffer size goes through assign,
    // which zeroes the whole buffer.
    if (!m_KeepHistory && m_Current.size() == m_BufferSize)
    {
        std::memset(m_Current.data(), 0, kHeaderSize);
        std::memset(m_Current.data() + m_BufferSize - kReservedTail, 0, kReservedTail);
    }
    else
    {
        m_Current.assign(m_BufferSize, 0);
    }
    m_CurrentTag = m_NextTag++;
    std::memcpy(m_Current.data(), &m_CurrentTag, sizeof(m_CurrentTag));
    *commands = m_Current.data() + kHeaderSize;
    *jumpHeader = m_Current.data() + kJumpHeaderOffset;
    *tag = m_CurrentTag;
    *size = m_BufferSize - kHeaderSize - kReservedTail;
    return 0;
}

void FakeGhalInterface::writeEndToken(unsigned char* position, unsigned char type)
{
    GhalCallRecord& record = Record(GhalCall::WriteEndToken, true);
    record.position = position;
    record.type = type;
    const uint32_t token = uint32_t(type) << 24;
    std::memcpy(position, &token, sizeof(token));
    // With no current buffer the token is still written and logged, but there is no command area
    // to measure its offset from. When several end tokens are written, the last one is kept.
    if (!m_Current.empty())
    {
        m_CurrentEnded = true;
        m_CurrentEndOffset = static_cast<unsigned int>(position - (m_Current.data() + kHeaderSize));
        m_CurrentEndType = type;
    }
}

const unsigned char* FakeGhalInterface::getWaTable() const
{
    // Reads are counted even with history off. The entry is pushed directly because Record is not
    // const; m_Calls and m_Reads are mutable for this.
    ++m_Reads;
    if (m_KeepHistory)
    {
        GhalCallRecord record;
        record.call = GhalCall::GetWaTable;
        m_Calls.push_back(record);
    }
    return m_Table;
}
void FakeGhalInterface::setPipeControlInfo(unsigned int info, unsigned long long address)
{
    Record(GhalCall::SetPipeControlInfo, true).size = info;
    m_PipeControlInfo = info;
    m_PipeControlAddress = address;
}

unsigned char* FakeGhalInterface::Token(unsigned char* position, unsigned char type)
{
    GhalCallRecord& record = Record(GhalCall::WritePatchToken, true);
    record.position = position;
    record.type = type;
    const uint32_t token = uint32_t(type) << 24;
    std::memcpy(position, &token, sizeof(token));
    return position + sizeof(token);
}

// Only logs the call and returns the position unchanged, so the caller's write pointer does not
// move.
unsigned char* FakeGhalInterface::Header(unsigned char* position, unsigned char type)
{
    GhalCallRecord& record = Record(GhalCall::WritePatchHeader, true);
    record.position = position;
    record.type = type;
    return position;
}

unsigned char* FakeGhalInterface::writeIndexBufferToken(unsigned char* position)
{
    return Token(position, 0x2f);
}

unsigned char* FakeGhalInterface::writeVertexBufferToken(unsigned char* position)
{
    return Token(position, 0x30);
}

unsigned char* FakeGhalInterface::writeDrawingRectangleToken(unsigned char* position)
{
    return Token(position, 0x2d);
}

unsigned char* FakeGhalInterface::writeStoreRegisterToMemoryToken(unsigned char* position)
{
    return Token(position, 0x2b);
}

unsigned char* FakeGhalInterface::writeStoreDataImmediateToken(unsigned char* position)
{
    return Token(position, 0x2c);
}

unsigned char* FakeGhalInterface::writeBindingTablePointersToken(unsigned char* position)
{
    return Token(position, 0x21);
}

unsigned char* FakeGhalInterface::writeGeneralStateSizeToken(unsigned char* position)
{
    return Token(position, 0x23);
}

unsigned char* FakeGhalInterface::SizedHeader(unsigned char* position, unsigned char type,
                                              bool given)
{
    Header(position, type);
    // The call is logged before this test, so a header that writes nothing still shows up in
    // Calls(). The matching size members use the same condition, which keeps the reserved and the
    // written bytes equal.
    if (!given || m_PatchHeaderBytes == 0)
    {
        return position;
    }
    // With a size of 8 and type 0x2e this writes eight bytes of 0x2e and moves on by 8.
    std::memset(position, type, m_PatchHeaderBytes);
    return position + m_PatchHeaderBytes;
}

unsigned char* FakeGhalInterface::writeIndirectStateBaseAddressPatchHeader(unsigned char* position,
                                                                           void* heapA,
                                                                           void* heapB)
{
    return SizedHeader(position, 0x2e, heapA != nullptr && heapB != nullptr);
}

unsigned char* FakeGhalInterface::writeDepthBufferPatchHeader(unsigned char* position, void* depth)
{
    return SizedHeader(position, 0x3c, depth != nullptr);
}

unsigned char*
FakeGhalInterface::writeBindingTablePatchHeader(unsigned char* position,
                                                tSTD::CArray<SSHSlots, GHAL3D::CAllocator>* slots,
                                                tSTD::CBuffer<GHAL3D::CAllocator>*)
{
    return SizedHeader(position, 0x33, slots != nullptr);
}

unsigned char* FakeGhalInterface::writeHeirDepthBufferPatchHeader(unsigned char* position, void*)
{
    return Header(position, 0);
}

unsigned char* FakeGhalInterface::writeStencilBufferPatchHeader(unsigned char* position, void*)
{
    return Header(position, 0);
}
} // namespace gfxtest
