// g575_commandbuffer.cpp: the token chain, patch headers and the command-buffer members of the
// front end's GhalInterface (the buffer exchange, the end token, the patch writers and the
// sizes the state processors reserve for them).
#include "Common/GLRenderer/Tovik/Gen575/context/g575_commandbuffer.h"

#include <cstdio>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/device/g575_error.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_ghalinterface.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_kernelobject.h"
#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "Platform/Kernel/KernelTrace.h"
#include "tSTD/CArray.h"
#include "tSTD/CStream.h"

namespace
{
// A shader-id entry that holds no id.
constexpr uint32_t kNoId = 0xFFFFFFFFu;

// One event has room for two shader ids, so longer lists go out in pairs and kNoId fills an empty
// place. The trace call's result is dropped.
void Emit(const GLDContextRec* ctx, uint32_t bufferId, uint32_t first, uint32_t second)
{
    gfxKernelTraceEvent(kGfxTraceShaderIds, uint64_t{ctx->hw.traceContextId}, uint64_t{bufferId},
                        uint64_t{first}, uint64_t{second});
}

// Reserved sizes of the patch writers.
constexpr unsigned int kIndirectStateHeaderBytes = 84;
constexpr unsigned int kDepthHeaderBytes = 104;
// Fixed cost of one slot group. The writer puts three words (12 bytes) before the entries: the
// token, the count with the mask, and the words per entry. They follow the zeroed lead of
// g575BeginPatchHeader.
constexpr unsigned int kBindingKindBytes = 72 + 12;
constexpr unsigned int kDrawingRectangleBytes = 4;

// The depth header's first two words with a framebuffer object bound.
constexpr uint32_t kDepthFramebufferWord0 = 0x10001;
constexpr uint32_t kDepthFramebufferWord1 = 5;

// Slot-group kinds of the binding-table header: 0, 2, 4 shader resources, 1, 3, 5 constant
// buffers, 6 colour buffers.
constexpr unsigned int kColourBufferKind = 6;

// memcpy lets the position have any alignment. The next free byte is returned, so writes can be
// chained.
unsigned char* PutWord(unsigned char* position, uint32_t word)
{
    std::memcpy(position, &word, sizeof(word));
    return position + sizeof(word);
}

uint32_t ReadWord(const unsigned char* position)
{
    uint32_t word = 0;
    std::memcpy(&word, position, sizeof(word));
    return word;
}

const sIOClientShared* ReadObject(const unsigned char* record, size_t offset)
{
    const sIOClientShared* object = nullptr;
    std::memcpy(&object, record + offset, sizeof(object));
    return object;
}

bool FramebufferBound(const GLDContextRec* ctx)
{
    return ctx != nullptr && ctx->drawFramebuffer != nullptr;
}

// Token type and words per entry of a slot-group kind.
void BindingKind(unsigned int kind, bool framebuffer, uint8_t& type, uint32_t& words)
{
    // The word counts must match what WriteBindingEntry emits. A framebuffer colour entry is
    // handle, slot word, face, level and slice (5 words), and a window entry is two words. Even
    // kinds write handle, slot word and 8 record bytes (4 words); odd kinds write only 4 record
    // bytes (3 words).
    if (kind == kColourBufferKind)
    {
        type = framebuffer ? kGfxTokenBindingTableFramebuffer : kGfxTokenBindingTableWindow;
        words = framebuffer ? 5 : 2;
    }
    else if (kind % 2 == 0)
    {
        type = kGfxTokenBindingTableEven;
        words = 4;
    }
    else
    {
        type = kGfxTokenBindingTableOdd;
        words = 3;
    }
}

// Reserved bytes per entry of a kind (the colour-buffer kind reserves for its larger form).
uint32_t BindingEntryBytes(unsigned int kind)
{
    // These are BindingKind's word counts times four: 5, 4 and 3 words give 20, 16 and 12 bytes. A
    // window colour entry writes only 8 bytes, but the size query does not look at the
    // framebuffer.
    return kind == kColourBufferKind ? 20 : kind % 2 == 0 ? 16 : 12;
}

// Writes one relocation entry of a kind from its patch record.
unsigned char* WriteBindingEntry(unsigned char* p, unsigned int kind, bool framebuffer,
                                 const SBindingRelocation& entry)
{
    // Read in place of a null patch record, so the entry keeps its full length with a zero handle
    // and no use is taken. It must be at least as long as the largest read below.
    static const unsigned char kNoRecord[24] = {};
    const unsigned char* record = entry.patchRecord != nullptr
                                      ? static_cast<const unsigned char*>(entry.patchRecord)
                                      : kNoRecord;
    if (kind == kColourBufferKind)
    {
        // A render target's patch record: a window buffer's slot, or a framebuffer attachment's
        // kernel object, then its face, level and slice.
        RenderTargetPatchHeaderData target;
        std::memcpy(&target, record, sizeof(target));
        if (!framebuffer)
        {
            // The window form names its buffer by this word and not by a kernel handle, so no use
            // is added to any object.
            p = PutWord(p, target.firstWord);
            return PutWord(p, entry.slotWord);
        }
        p = g575WriteKernelHandle(p, target.kernelObject);
        p = PutWord(p, entry.slotWord);
        p = PutWord(p, target.face);
        p = PutWord(p, target.level);
        return PutWord(p, target.slice);
    }
    // {first 8 bytes, kernel object}.
    p = g575WriteKernelHandle(p, ReadObject(record, 8));
    p = PutWord(p, entry.slotWord);
    // The copied length is what makes an even entry four words long and an odd one three.
    const size_t bytes = kind % 2 == 0 ? 8 : 4;
    std::memcpy(p, record, bytes);
    return p + bytes;
}
} // namespace

// Drains the gathered ids into trace events under the given buffer id and leaves the list empty.
// Three ids A, B and C produce the events (A, B) and (C, none).
void g575MarloSendShaderIds(GLDContextRec* ctx, uint32_t bufferId)
{
    if (ctx == nullptr)
    {
        return;
    }
    GLDContextHardwareState& hw = ctx->hw;
    uint32_t* ids = hw.shaderIds;
    // Clamped so that a count larger than the array cannot lead to a read past its end.
    const uint32_t n = hw.shaderIdCount < kG575ShaderIds ? hw.shaderIdCount : kG575ShaderIds;
    // The first event goes out whatever the count; entries past the count hold no id.
    Emit(ctx, bufferId, n > 0 ? ids[0] : kNoId, n > 1 ? ids[1] : kNoId);
    if (n > 2)
    {
        uint32_t i = 2;
        // The test on i + 1 keeps pairs whole. With n = 5 the loop sends ids 2 and 3, and id 4
        // goes out alone below; with n = 4 nothing is left over.
        for (; i + 1 < n; i += 2)
        {
            Emit(ctx, bufferId, ids[i], ids[i + 1]);
            ids[i] = kNoId;
            ids[i + 1] = kNoId;
        }
        if (i < n)
        {
            Emit(ctx, bufferId, ids[i], kNoId);
            ids[i] = kNoId;
        }
    }
    hw.shaderIdCount = 0;
    // The loop above starts at index 2, so the first two entries are reset here.
    ids[0] = kNoId;
    ids[1] = kNoId;
}

uint32_t g575UsableCommandBytes(uint32_t wordCount)
{
    // Widened to 64 bits because a count of 0x40000000 words would wrap to 0 bytes in 32. A buffer
    // no larger than the reserved tail yields 0 instead of a wrapped difference.
    const uint64_t bytes = uint64_t{wordCount} * 4;
    return bytes <= kGfxCommandBufferReservedTail
               ? 0
               : static_cast<uint32_t>(bytes - kGfxCommandBufferReservedTail);
}

// Tokens form a forward chain in which each holds the distance in words to the next. That distance
// is known only when the next token is linked, so this call patches the previous token before
// writing its own. The result points just past the token word, where its payload goes.
unsigned char* g575LinkToken(GLDContextRec* ctx, unsigned char* position, uint8_t type)
{
    uint32_t* last = ctx->lastPatchToken;
    if (last != nullptr)
    {
        unsigned char* lastBytes = reinterpret_cast<unsigned char*>(last);
        const uint32_t distance = static_cast<uint32_t>((position - lastBytes) / 4);
        // The distance is ORed in, so the field must still be zero, as it is in a newly written
        // token and in a reset chain head. A previous token at 0x100 and a new one at 0x140 give
        // 0x40 / 4 = 16. Both must lie in the same buffer, the new one later.
        PutWord(lastBytes, ReadWord(lastBytes) | (distance & kGfxTokenDistanceMask));
    }
    // Written with type bits only, so the newest token keeps distance 0 until another is linked
    // after it.
    ctx->lastPatchToken = reinterpret_cast<uint32_t*>(position);
    return PutWord(position, uint32_t{type} << kGfxTokenTypeShift);
}

unsigned char* g575BeginPatchHeader(unsigned char* position)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(position);
    // Rounds the address itself, not an offset in the buffer, up to the alignment. At least
    // kGfxPatchHeaderLeadBytes come before the token, and at most the alignment minus one byte
    // more. The caller's reserved size has to include that gap.
    const uintptr_t token = (start + kGfxPatchHeaderLeadBytes + kGfxPatchHeaderAlignment - 1) /
                            kGfxPatchHeaderAlignment * kGfxPatchHeaderAlignment;
    // The skipped bytes are part of the command stream, so they are zeroed to keep leftover
    // contents out of it.
    std::memset(position, 0, token - start);
    return position + (token - start);
}

unsigned char* g575PutWord(unsigned char* position, uint32_t word)
{
    std::memcpy(position, &word, sizeof(word));
    return position + sizeof(word);
}

// Each handle written takes its own use, so the object is not released while a queued buffer names
// it, and FlushWhenShared sees it as shared. Writing the same object twice adds two uses. Null
// writes 0 and takes none.
unsigned char* g575WriteKernelHandle(unsigned char* position, const sIOClientShared* object)
{
    if (object == nullptr)
    {
        return PutWord(position, 0);
    }
    g575AtomicAdd32(const_cast<uint32_t*>(&object->useWord), static_cast<int32_t>(kGfxObjectHold));
    return PutWord(position, object->id);
}

unsigned char* g575NextCommandBuffer(GLDContextRec* ctx)
{
    const uint64_t zero = 0;
    // Zeroed first, so a reply the kernel leaves unwritten yields a null header.
    GfxCommandBufferReply reply = {};
    size_t replySize = sizeof(reply);
    const int32_t result =
        gfxKernelCallMethod(ctx->connection, kGfxContextMethodNextCommandBuffer, &zero, 1, nullptr,
                            0, nullptr, nullptr, &reply, &replySize);
    if (result != kGfxKernelSuccess)
    {
        glrKillClient(static_cast<uint32_t>(result));
    }
    return reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(reply.header));
}

void g575InitPackets(GLDContextRec* ctx)
{
    GHAL3D::CPublicCommandTransport* transport = g575CommandTransport(ctx);
    unsigned char* head = transport == nullptr ? nullptr : transport->GetCmdBufJumpHeader();
    if (ctx == nullptr)
    {
        return;
    }
    // The chain starts at the jump header, and the first linked token stores its distance there.
    // With a null head, g575LinkToken has no previous token to patch and just begins a chain.
    ctx->lastPatchToken = reinterpret_cast<uint32_t*>(head);
    if (head != nullptr)
    {
        PutWord(head, 0);
    }
}

// Exchanges the current command buffer for a new one and resets the per-buffer state: the token
// chain, the reserved tail, the pipe-control values and the gathered shader ids. Each output
// pointer may be null. Returns 0, or 1 when there is no context.
unsigned int G575GhalInterface::getCommandBuffer(unsigned char** commands,
                                                 unsigned char** chainHead, unsigned int* bufferId,
                                                 unsigned int* usableBytes)
{
    if (m_pContext == nullptr)
    {
        std::printf("%s %d:\n", "getCommandBuffer", 521);
        std::fflush(stdout);
        if (usableBytes != nullptr)
        {
            *usableBytes = 0;
        }
        // On this path the command, chain-head and buffer-id outputs keep whatever the caller had
        // in them; only the usable size is set.
        return 1;
    }
    GLDContextRec* ctx = m_pContext;
    if (usableBytes != nullptr)
    {
        *usableBytes = 0;
    }
    // The shader ids gathered so far belong to the buffer handed back now.
    const uint32_t previousId = ctx->commandBufferHeader == nullptr
                                    ? 0
                                    : ReadWord(ctx->commandBufferHeader + kGfxCommandBufferId);
    // The exchange replaces the current header, so the old buffer's id had to be read before this
    // call.
    unsigned char* header = g575NextCommandBuffer(ctx);
    ctx->commandBufferHeader = header;
    // The chain starts again at the new buffer's head, whoever asked for the exchange: a flush
    // the layer makes itself (one a pipeline binding asks for) must not leave the last token in
    // the buffer just handed back, where the next link would write.
    if (header != nullptr)
    {
        ctx->lastPatchToken = reinterpret_cast<uint32_t*>(header + kGfxCommandBufferChainHead);
        PutWord(header + kGfxCommandBufferChainHead, 0);
    }
    const uint32_t id = ReadWord(header + kGfxCommandBufferId);
    // The reported size leaves out the reserved tail, so callers filling the buffer up to it still
    // leave that space free.
    const uint32_t usable = g575UsableCommandBytes(ReadWord(header + kGfxCommandBufferWordCount));
    if (bufferId != nullptr)
    {
        *bufferId = id;
    }
    if (commands != nullptr)
    {
        *commands = header + kGfxCommandBufferHeaderBytes;
    }
    if (chainHead != nullptr)
    {
        *chainHead = header + kGfxCommandBufferChainHead;
    }
    if (usableBytes != nullptr)
    {
        *usableBytes = usable;
    }
    // The tail begins right after the usable bytes. A usable size of 0 means the buffer is no
    // longer than the tail, and clearing a full tail could then run past its end.
    if (usable != 0)
    {
        std::memset(header + kGfxCommandBufferHeaderBytes + usable, 0,
                    kGfxCommandBufferReservedTail);
    }
    // These values belong to one buffer. Left set, they would make writeEndToken emit the same
    // pipe-control token again in the next one.
    m_PipeControlInfo = 0;
    m_PipeControlAddress = 0;

    GLDContextHardwareState& hw = ctx->hw;
    hw.lastTraceResult = static_cast<uint32_t>(
        gfxKernelTraceEvent(kGfxTraceNewCommandBuffer, id, usable, hw.shaderIdCount, 0));
    // A trace result of 0 with a nonzero new id sends the gathered ids under the previous buffer's
    // id. A new id of 0 discards them. With a nonzero trace result and a nonzero id, neither
    // branch runs and the ids stay gathered for a later exchange.
    if (hw.lastTraceResult == 0 && id != 0 && hw.shaderIdCount != 0)
    {
        g575MarloSendShaderIds(ctx, previousId);
    }
    else if (id == 0 && hw.shaderIdCount != 0)
    {
        for (uint32_t& shaderId : hw.shaderIds)
        {
            shaderId = 0xFFFFFFFFu;
        }
        hw.shaderIdCount = 0;
    }
    return 0;
}

void G575GhalInterface::writeEndToken(unsigned char* position, unsigned char endType)
{
    if (m_pContext == nullptr || position == nullptr)
    {
        return;
    }
    // A pending pipe control goes out as its own token of four words just before the end token, so
    // the caller needs room for both. The address is split low word first: 0x123456789 becomes
    // 0x23456789, then 0x1. An info of 0 means nothing is pending, whatever the address.
    if (m_PipeControlInfo != 0)
    {
        position = g575LinkToken(m_pContext, position, kGfxTokenPipeControlInfo);
        position = PutWord(position, m_PipeControlInfo);
        position = PutWord(position, static_cast<uint32_t>(m_PipeControlAddress));
        position = PutWord(position, static_cast<uint32_t>(m_PipeControlAddress >> 32));
    }
    g575LinkToken(m_pContext, position, endType);
}

// Nothing is written yet: the values wait for writeEndToken, a later call replaces them, and
// getCommandBuffer clears them.
void G575GhalInterface::setPipeControlInfo(unsigned int info, unsigned long long address)
{
    m_PipeControlInfo = info;
    m_PipeControlAddress = address;
}

// Shared by the writers whose token is a single word. Without a context the position comes back
// unchanged, so the caller carries on as if nothing had been asked for.
unsigned char* G575GhalInterface::Token(unsigned char* position, uint8_t type)
{
    return m_pContext == nullptr ? position : g575LinkToken(m_pContext, position, type);
}

unsigned char* G575GhalInterface::writeIndexBufferToken(unsigned char* position)
{
    return Token(position, kGfxTokenIndexBuffer);
}

unsigned char* G575GhalInterface::writeVertexBufferToken(unsigned char* position)
{
    return Token(position, kGfxTokenVertexBuffer);
}

unsigned char* G575GhalInterface::writeDrawingRectangleToken(unsigned char* position)
{
    return Token(position, kGfxTokenDrawingRectangle);
}

unsigned char* G575GhalInterface::writeStoreRegisterToMemoryToken(unsigned char* position)
{
    return Token(position, kGfxTokenStoreRegisterToMemory);
}

unsigned char* G575GhalInterface::writeStoreDataImmediateToken(unsigned char* position)
{
    return Token(position, kGfxTokenStoreDataImmediate);
}

unsigned char* G575GhalInterface::writeBindingTablePointersToken(unsigned char* position)
{
    return Token(position, kGfxTokenBindingTablePointers);
}

unsigned char* G575GhalInterface::writeGeneralStateSizeToken(unsigned char* position)
{
    return Token(position, kGfxTokenGeneralStateSize);
}

unsigned char* G575GhalInterface::writeIndirectStateBaseAddressPatchHeader(unsigned char* position,
                                                                           void* heapA, void* heapB)
{
    const G575HeapRecord* a = Heap(heapA);
    const G575HeapRecord* b = Heap(heapB);
    // Both heap records are required; if either is missing, nothing is written and no use is
    // taken.
    if (m_pContext == nullptr || a == nullptr || b == nullptr)
    {
        return position;
    }
    unsigned char* p = g575BeginPatchHeader(position);
    p = g575LinkToken(m_pContext, p, kGfxTokenIndirectStateBase);
    // Each handle adds a use, so two heaps backed by the same object add two.
    p = g575WriteKernelHandle(p, a->object);
    return g575WriteKernelHandle(p, b->object);
}

unsigned char* G575GhalInterface::writeDepthBufferPatchHeader(unsigned char* position, void* depth)
{
    if (m_pContext == nullptr || depth == nullptr)
    {
        return position;
    }
    // The cast is unchecked: `depth` must point to an SDepthBufferPatchDescription.
    const SDepthBufferPatchDescription& description =
        *static_cast<const SDepthBufferPatchDescription*>(depth);
    unsigned char* p = g575BeginPatchHeader(position);
    if (!FramebufferBound(m_pContext))
    {
        // The window form carries one payload word and no kernel handle, so it adds no use.
        p = g575LinkToken(m_pContext, p, kGfxTokenDepthWindow);
        return PutWord(p, description.words[0]);
    }
    // With a framebuffer object bound: the object that backs the depth buffer (one use added)
    // and words 1 to 3, which the kernel needs to place the attached image in it (a render
    // target's patch record, which the state processor hands over, holds its face, level and
    // slice there).
    p = g575LinkToken(m_pContext, p, kGfxTokenDepthFramebuffer);
    p = PutWord(p, kDepthFramebufferWord0);
    p = PutWord(p, kDepthFramebufferWord1);
    // Five words follow the two constants: the handle, a zero and words 1 to 3. With the token,
    // this form takes eight words against two for the window form.
    p = g575WriteKernelHandle(p, static_cast<const sIOClientShared*>(description.object));
    p = PutWord(p, 0);
    p = PutWord(p, description.words[1]);
    p = PutWord(p, description.words[2]);
    return PutWord(p, description.words[3]);
}

unsigned char*
G575GhalInterface::writeBindingTablePatchHeader(unsigned char* position,
                                                tSTD::CArray<SSHSlots, GHAL3D::CAllocator>* slots,
                                                tSTD::CBuffer<GHAL3D::CAllocator>* entries)
{
    if (m_pContext == nullptr || slots == nullptr)
    {
        return position;
    }
    const bool framebuffer = FramebufferBound(m_pContext);
    const unsigned char* base =
        entries == nullptr ? nullptr
                           : static_cast<const unsigned char*>(entries->GetLinearAddress());
    // Entries are consumed in order across the kinds; never past those the list holds.
    uint32_t left = base == nullptr ? 0 : entries->GetUsedSpace() / sizeof(SBindingRelocation);
    uint32_t next = 0;
    unsigned char* p = position;
    for (unsigned int kind = 0; kind < kSSHSlotGroups; ++kind)
    {
        const SSHSlots group = slots->GetElement(kind);
        // A group needs both a count and a mask. A skipped group writes no header and consumes no
        // entries.
        if (group.count == 0 || group.slotMask == 0)
        {
            continue;
        }
        // With 4 entries left, a group asking for 6 writes 4. A later non-empty group still gets
        // its header, with a count of 0.
        const uint32_t count = group.count < left ? group.count : left;
        uint8_t type = 0;
        uint32_t words = 0;
        BindingKind(kind, framebuffer, type, words);
        p = g575BeginPatchHeader(p);
        p = g575LinkToken(m_pContext, p, type);
        // The count sits in the upper half and the mask in the lower: 3 entries with mask 0x7 give
        // 0x00030007.
        p = PutWord(p, (count << 16) | group.slotMask);
        p = PutWord(p, words);
        // `next` is not reset between groups, so each group picks up where the one before it
        // stopped.
        for (uint32_t e = 0; e < count; ++e, ++next)
        {
            SBindingRelocation entry;
            std::memcpy(&entry, base + size_t{next} * sizeof(entry), sizeof(entry));
            p = WriteBindingEntry(p, kind, framebuffer, entry);
        }
        left -= count;
    }
    return p;
}

// No token is linked and the position is unchanged, which agrees with the size of 0 reported for
// this header. The stencil writer below works the same way.
unsigned char* G575GhalInterface::writeHeirDepthBufferPatchHeader(unsigned char* position, void*)
{
    return position;
}

unsigned char* G575GhalInterface::writeStencilBufferPatchHeader(unsigned char* position, void*)
{
    return position;
}

// Both heaps must be present, the same condition under which the writer produces anything.
unsigned int G575GhalInterface::getIndirectStateBaseAddressPatchHeaderSize(void* heapA, void* heapB)
{
    return heapA != nullptr && heapB != nullptr ? kIndirectStateHeaderBytes : 0;
}

unsigned int G575GhalInterface::getDepthBufferPatchHeaderSize(void* depth)
{
    // One figure serves the window and framebuffer forms, as the query does not check which is
    // bound.
    return depth != nullptr ? kDepthHeaderBytes : 0;
}

unsigned int
G575GhalInterface::getBindingTablePatchHeaderSize(tSTD::CArray<SSHSlots, GHAL3D::CAllocator>* slots)
{
    if (slots == nullptr)
    {
        return 0;
    }
    // A kind-0 group of 3 entries and a kind-6 group of 2 need (84 + 48) + (84 + 40) = 256 bytes.
    // The sum is 64 bits wide so that the limit below can be tested before narrowing.
    uint64_t bytes = 0;
    for (unsigned int kind = 0; kind < kSSHSlotGroups; ++kind)
    {
        const SSHSlots group = slots->GetElement(kind);
        // This must stay the same test as in writeBindingTablePatchHeader, or the reservation and
        // the written groups part ways. The full count is used here, though the writer may emit
        // fewer entries.
        if (group.count != 0 && group.slotMask != 0)
        {
            bytes += kBindingKindBytes + uint64_t{group.count} * BindingEntryBytes(kind);
        }
    }
    // Saturates instead of wrapping, so an oversized request cannot come out as a small one.
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<unsigned int>(bytes);
}

unsigned int G575GhalInterface::getDrawingRectanglePatchHeaderSize()
{
    // Room for the single token word that writeDrawingRectangleToken emits.
    return kDrawingRectangleBytes;
}

unsigned int G575GhalInterface::getHeirDepthBufferPatchHeaderSize(void*)
{
    return 0;
}

unsigned int G575GhalInterface::getStencilBufferPatchHeaderSize(void*)
{
    return 0;
}
