// CommandBuffers.cpp: what the stand-in kernel does with a command buffer it takes back: the
// walk of the patch-token chain, the copy kept for inspection, the buffer's timestamp, fences,
// object timestamps, and the execution that drops the driver's holds and stores the value of the
// buffer's last pipe-control write (the pipeline tag) into GPU-visible memory.
#include <cstring>

#include "Platform/Kernel/KernelMethods.h"
#include "Platform/Kernel/PatchTokens.h"

namespace PlatformKernel
{
namespace
{
// How the kernel reads one token type. The payload is `fixedWords` words, plus, for the
// entry-list forms, one record of `entryWords` words per entry: entries are counted by the
// high half of the first payload word (binding tables) or by it (read framebuffer), and the
// entries start after the first two payload words. `objectWords` marks the fixed payload words
// that hold object ids (bit n: word n); an entry's first word is an object id when
// `entryObject` is set. Named objects carry a driver's hold when `counted` is set.
struct TokenKind
{
    uint8_t type;
    const char* name;
    bool patchHeader;
    uint32_t fixedWords;
    uint32_t entryWords; // 0: no entries
    uint32_t objectWords;
    bool entryObject;
    bool counted;
    bool unknownLength; // the payload's length is not the kernel's to tell (shown as commands)
};

const TokenKind kTokenKinds[] = {
    // type                             name                       header fixed entry objects
    {kGfxTokenEndFlush, "end: flush", false, 0, 0, 0, false, false, false},
    {kGfxTokenEndSwap, "end: swap", false, 0, 0, 0, false, false, false},
    {kGfxTokenEndSwapFlush, "end: swap-flush", false, 0, 0, 0, false, false, false},
    {kGfxTokenPurgeTexture, "purge texture", false, 2, 0, 0x1, false, true, false},
    {kGfxTokenUnpurgeTexture, "unpurge texture", false, 1, 0, 0x1, false, true, false},
    {kGfxTokenBindingTablePointers, "binding-table pointers", false, 0, 0, 0, false, false, false},
    {kGfxTokenGeneralStateSize, "general-state size", false, 0, 0, 0, false, false, false},
    {kGfxTokenTextureUpload, "texture upload", true, 16, 0, 0x3, false, true, false},
    {kGfxTokenCopyFromWindow, "copy from the window", true, 13, 0, 0x1, false, true, false},
    {kGfxTokenCopyFromTexture, "copy from a texture", true, 16, 0, 0x401, false, true, false},
    {kGfxTokenBlit, "blit", true, 19, 0, 0x21, false, false, false},
    {kGfxTokenReadIntoBuffer, "read into a buffer object", true, 11, 0, 0x21, false, true, false},
    {kGfxTokenFence, "fence", false, 1, 0, 0, false, false, false},
    {kGfxTokenPipeControlInfo, "pipe-control info", false, 3, 0, 0, false, false, false},
    {kGfxTokenStoreRegisterToMemory, "store register to memory", false, 0, 0, 0, false, false,
     false},
    {kGfxTokenStoreDataImmediate, "store data immediate", false, 0, 0, 0, false, false, false},
    {kGfxTokenDrawingRectangle, "drawing rectangle", false, 0, 0, 0, false, false, false},
    {kGfxTokenIndirectStateBase, "indirect-state base address", true, 2, 0, 0x3, false, true,
     false},
    {kGfxTokenIndexBuffer, "index buffer", false, 0, 0, 0, false, false, false},
    {kGfxTokenVertexBuffer, "vertex buffer", false, 0, 0, 0, false, false, false},
    {kGfxTokenBindingTableEven, "binding table (kinds 0, 2, 4)", true, 2, 4, 0, true, true, false},
    {kGfxTokenReleaseTexture, "release texture", false, 2, 0, 0, false, false, false},
    {kGfxTokenBindingTableOdd, "binding table (kinds 1, 3, 5)", true, 2, 3, 0, true, true, false},
    {kGfxTokenBindingTableFramebuffer, "binding table (framebuffer object)", true, 2, 5, 0, true,
     true, false},
    {kGfxTokenDepthFramebuffer, "depth buffer (framebuffer object)", true, 7, 0, 0x4, false, true,
     false},
    {kGfxTokenReleaseDrawFramebuffer, "release draw framebuffer", false, 0, 0, 0, false, false,
     false},
    {kGfxTokenBindReadFramebuffer, "bind read framebuffer", true, 2, 1, 0, true, true, false},
    {kGfxTokenReleaseReadFramebuffer, "release read framebuffer", false, 0, 0, 0, false, false,
     false},
    {kGfxTokenBindingTableWindow, "binding table (window)", true, 2, 2, 0, false, false, false},
    {kGfxTokenDepthWindow, "depth buffer (window)", true, 1, 0, 0, false, false, false},
};

const TokenKind* FindTokenKind(uint8_t type)
{
    for (const TokenKind& kind : kTokenKinds)
    {
        if (kind.type == type)
        {
            return &kind;
        }
    }
    return nullptr;
}

uint32_t WordAt(const uint8_t* bytes, uint32_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes + offset, sizeof(word));
    return word;
}

// Reads the payload of the token at `offset`: its length, the objects it names, and for a
// patch header where its zero words start. False (with `fault` set) when it leaves the buffer.
bool ReadToken(const uint8_t* bytes, uint32_t size, SubmittedToken& token, std::string& fault)
{
    const TokenKind* kind = FindTokenKind(token.type);
    if (kind == nullptr || kind->unknownLength)
    {
        return true;
    }
    const uint32_t first = token.offset + 4;
    uint32_t words = kind->fixedWords;
    uint32_t entries = 0;
    if (kind->entryWords != 0)
    {
        if (first + 4 > size)
        {
            fault = "token payload leaves the buffer";
            return false;
        }
        entries = WordAt(bytes, first) >> 16;
        words += entries * kind->entryWords;
    }
    if (static_cast<uint64_t>(first) + 4ull * words > size)
    {
        fault = "token payload leaves the buffer";
        return false;
    }
    token.payloadWords = words;
    for (uint32_t w = 0; w < kind->fixedWords && w < 32; ++w)
    {
        if ((kind->objectWords & (1u << w)) != 0)
        {
            token.objects.push_back(WordAt(bytes, first + 4 * w));
        }
    }
    if (kind->entryObject)
    {
        for (uint32_t e = 0; e < entries; ++e)
        {
            token.objects.push_back(
                WordAt(bytes, first + 4 * (kind->fixedWords + e * kind->entryWords)));
        }
    }
    if (kind->counted)
    {
        token.counted = token.objects;
    }
    // A copy from a texture and a read into a buffer object name their source for placement
    // only: the destination alone carries the driver's hold.
    if ((token.type == kGfxTokenCopyFromTexture || token.type == kGfxTokenReadIntoBuffer) &&
        !token.counted.empty())
    {
        token.counted.resize(1);
    }
    // The object form of the release token hands the driver's hold on the object to the
    // kernel; the unit form (0xFFFFFFFF, unit) names none.
    if (token.type == kGfxTokenReleaseTexture && words >= 1 &&
        WordAt(bytes, first) != kGfxReleaseUnitForm)
    {
        token.objects.push_back(WordAt(bytes, first));
        token.counted = token.objects;
    }
    if (kind->patchHeader)
    {
        token.patchHeader = true;
        // Up to 17 zero words lead to the token: the two of the header and its padding.
        uint32_t start = token.offset;
        while (start >= kGfxCommandBufferHeaderBytes + 4 && token.offset - start < 68 &&
               WordAt(bytes, start - 4) == 0)
        {
            start -= 4;
        }
        token.headerOffset = start;
        if (token.offset % kGfxPatchHeaderAlignment != 0 ||
            token.offset - start < kGfxPatchHeaderLeadBytes)
        {
            fault = "patch header misplaced";
        }
    }
    return true;
}

// Walks the chain of a buffer of `size` bytes into `buffer`.
void WalkChain(const uint8_t* bytes, uint32_t size, SubmittedBuffer& buffer)
{
    uint32_t position = kGfxCommandBufferChainHead;
    uint32_t distance = GfxTokenDistance(WordAt(bytes, position));
    while (distance != 0)
    {
        const uint64_t next = position + 4ull * distance;
        if (next < kGfxCommandBufferHeaderBytes || next + 4 > size)
        {
            buffer.fault = "the chain leaves the buffer";
            return;
        }
        position = static_cast<uint32_t>(next);
        SubmittedToken token;
        token.offset = position;
        token.word = WordAt(bytes, position);
        token.type = GfxTokenType(token.word);
        distance = GfxTokenDistance(token.word);
        std::string fault;
        const bool read = ReadToken(bytes, size, token, fault);
        if (!fault.empty() && buffer.fault.empty())
        {
            buffer.fault = fault;
        }
        buffer.tokens.push_back(token);
        if (!read)
        {
            return;
        }
        if (GfxIsEndToken(token.type) && distance == 0)
        {
            buffer.ended = true;
            buffer.endType = token.type;
            buffer.endOffset = position;
            return;
        }
    }
    if (!buffer.tokens.empty())
    {
        buffer.fault = "the chain stops without an end token";
    }
}

// The byte just past the last word the chain accounts for.
uint32_t ChainEnd(const SubmittedBuffer& buffer)
{
    uint32_t end = kGfxCommandBufferHeaderBytes;
    for (const SubmittedToken& token : buffer.tokens)
    {
        const uint32_t past = token.offset + 4 + 4 * token.payloadWords;
        end = past > end ? past : end;
    }
    return end;
}

void DropHold(KernelState& kernel, uint32_t id)
{
    auto found = kernel.objects.find(id);
    if (found == kernel.objects.end())
    {
        return; // released (or reclaimed with its group) while the GPU still ran
    }
    sIOClientShared* shared = reinterpret_cast<sIOClientShared*>(found->second.shared->Data());
    uint32_t use = __atomic_load_n(&shared->useWord, __ATOMIC_SEQ_CST);
    while (use >= kGfxObjectHold &&
           !__atomic_compare_exchange_n(&shared->useWord, &use, use - kGfxObjectHold, false,
                                        __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
    {
    }
    if (use == kGfxObjectHold)
    {
        // The kernel's was the last hold: nobody holds the object any more.
        kernel.objects.erase(found);
    }
}
} // namespace

void KernelState::TakeBackCommandBuffer(Connection& connection)
{
    if (!connection.commandBuffer)
    {
        return;
    }
    Service& service = *connection.service;
    const uint8_t* bytes = connection.commandBuffer->Data();
    const uint32_t size = static_cast<uint32_t>(connection.commandBuffer->Size());
    SubmittedBuffer buffer;
    buffer.connection = connection.id;
    buffer.service = service.config.handle;
    buffer.words = WordAt(bytes, kGfxCommandBufferWordCount);
    buffer.flags = bytes[kGfxCommandBufferFlags];
    buffer.id = WordAt(bytes, kGfxCommandBufferId);
    WalkChain(bytes, size, buffer);
    buffer.bytes.assign(bytes, bytes + ChainEnd(buffer));

    if (buffer.ended)
    {
        buffer.timestamp = ++service.gpu.issued;
        PendingExecution execution;
        execution.service = service.config.handle;
        execution.timestamp = buffer.timestamp;
        execution.connection = connection.id;
        const Mapping* fences = nullptr;
        for (const Mapping& mapping : connection.mappings)
        {
            fences = mapping.type == kGfxContextMemoryFencePage ? &mapping : fences;
        }
        for (const SubmittedToken& token : buffer.tokens)
        {
            for (uint32_t id : token.objects)
            {
                auto found = objects.find(id);
                if (found != objects.end())
                {
                    sIOClientShared* shared =
                        reinterpret_cast<sIOClientShared*>(found->second.shared->Data());
                    shared->useTimestamp = buffer.timestamp;
                    shared->stagingTimestamp = buffer.timestamp;
                    // A purge may discard the contents, as the test chose.
                    if (token.type == kGfxTokenPurgeTexture && purgeDiscards)
                    {
                        shared->purgeStatus |= kGfxPurgeStatusDiscarded | kGfxPurgeStatusUndefined;
                    }
                }
            }
            execution.counted.insert(execution.counted.end(), token.counted.begin(),
                                     token.counted.end());
            // The driver's record of the buffer's last pipe-control write: {address, value low,
            // value high}. The command itself stores only on execution.
            if (token.type == kGfxTokenPipeControlInfo && token.payloadWords >= 3)
            {
                GpuWrite write;
                write.address = WordAt(bytes, token.offset + 4);
                write.value = WordAt(bytes, token.offset + 8) |
                              static_cast<uint64_t>(WordAt(bytes, token.offset + 12)) << 32;
                execution.writes.push_back(write);
            }
            if (token.type == kGfxTokenFence && token.payloadWords >= 1 && fences != nullptr)
            {
                const uint64_t slot = WordAt(bytes, token.offset + 4);
                if (slot * 8 + 8 <= fences->pages->Size())
                {
                    uint8_t* entry = fences->pages->Data() + slot * 8;
                    const uint32_t zero = 0;
                    std::memcpy(entry, &buffer.timestamp, 4);
                    std::memcpy(entry + 4, &zero, 4);
                }
            }
        }
        if (executor != nullptr)
        {
            execution.execute = true;
            execution.buffer = buffer;
        }
        pending.push_back(std::move(execution));
        if (!service.gpu.held)
        {
            service.SetCompleted(buffer.timestamp);
        }
    }
    else if (executor != nullptr && !buffer.fault.empty())
    {
        // A chain that never reached its end token: no GPU work, and nothing is run.
        ExecutionRecord record;
        record.connection = buffer.connection;
        record.service = buffer.service;
        record.id = buffer.id;
        record.error = "not run: the patch-token chain has a fault: " + buffer.fault;
        executions.push_back(std::move(record));
    }
    submitted.push_back(std::move(buffer));
    RetireCompleted();
}

void KernelState::RetireCompleted()
{
    for (size_t i = 0; i < pending.size();)
    {
        auto service = services.find(pending[i].service);
        const bool done =
            service == services.end() ||
            static_cast<int32_t>(pending[i].timestamp - service->second.Completed()) <= 0;
        if (!done)
        {
            ++i;
            continue;
        }
        const PendingExecution execution = std::move(pending[i]);
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        if (execution.execute)
        {
            // Before the holds drop: the objects the buffer names are still alive.
            ExecuteBuffer(execution);
        }
        for (const GpuWrite& write : execution.writes)
        {
            ExecuteWrite(execution.connection, write);
        }
        for (uint32_t id : execution.counted)
        {
            DropHold(*this, id);
        }
    }
}

void KernelState::ExecuteWrite(GfxKernelConnection id, const GpuWrite& write)
{
    const Connection* connection = FindConnection(id);
    if (connection == nullptr)
    {
        return; // closed while the GPU ran: its memory is visible no more
    }
    // The command stores a quadword: the address's low three bits are not part of it.
    const uint32_t address = write.address & ~7u;
    for (const auto& entry : connection->visible)
    {
        const VisibleRange& range = entry.second;
        const uint32_t offset = address - static_cast<uint32_t>(range.gpuAddress);
        if (static_cast<uint64_t>(offset) + sizeof(write.value) <= range.size)
        {
            // The driver reads the word while the GPU may write it: one atomic store.
            uint64_t* word =
                reinterpret_cast<uint64_t*>(static_cast<uintptr_t>(range.cpuAddress + offset));
            __atomic_store_n(word, write.value, __ATOMIC_RELEASE);
            return;
        }
    }
}

const char* PatchTokenName(uint8_t type)
{
    const TokenKind* kind = FindTokenKind(type);
    return kind == nullptr ? nullptr : kind->name;
}

std::vector<SubmittedBuffer> SubmittedBuffers()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    return kernel.submitted;
}

size_t SubmittedBufferCount()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    return kernel.submitted.size();
}

void ClearSubmittedBuffers()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    kernel.submitted.clear();
}

size_t PendingExecutions()
{
    KernelState& kernel = TheKernel();
    std::lock_guard<std::mutex> guard(kernel.lock);
    return kernel.pending.size();
}
} // namespace PlatformKernel
