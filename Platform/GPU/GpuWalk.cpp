// GpuWalk.cpp: the stand-in GPU's walk of a buffer: from byte 64 to the end token, a patch
// header skips to its token, a token is taken in (its payload skipped) and announces the
// command after it, every other dword starts a command of the command table; the dispatch of
// each command to its handler; the errors; and the kernel's executor.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Platform/GPU/GpuMachine.h"
#include "Platform/GPU/GpuPixels.h"
#include "Platform/GPU/StandInGPU.h"
#include "Platform/Kernel/PatchTokens.h"

namespace PlatformGPU
{
namespace
{
// Measures the text with a first vsnprintf into no buffer, then formats it again into a string of
// that length, so no fixed buffer cuts a long reason short.
std::string Formatted(const char* format, va_list args)
{
    // A reason may carry a failed thread's instruction text: the whole of it is kept.
    va_list again;
    // The first vsnprintf uses up args, so the second pass needs its own copy, taken before that
    // call.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    // A negative length reports a formatting error and gives an empty string instead of a huge
    // size.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The extra byte is for the terminator: a reason of 5 characters needs a limit of 6, and with
    // 5 its last character would be lost.
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// The match is exact, case included: a name in Machine::Execute that differs from the table's text
// never matches, and its command ends as not modelled.
bool Named(const CommandName* row, const char* name)
{
    return std::strcmp(row->name, name) == 0;
}

// Free function with the executor's signature, the one EnableExecution installs; Machine::Execute
// is separate and handles a single command.
void Execute(const PlatformKernel::SubmittedBuffer& buffer, PlatformKernel::GpuMemoryView& memory,
             PlatformKernel::ExecutionRecord& record)
{
    ExecuteBuffer(buffer, memory, record);
}
} // namespace

Machine::Machine(const PlatformKernel::SubmittedBuffer& buffer,
                 PlatformKernel::GpuMemoryView& memory)
    : m_Buffer(buffer), m_Memory(memory), m_PixelStage(new PixelStage(7, m_Units[kUnitWM].surfaces))
{
}

Machine::~Machine() = default;

// Reads one dword by byte offset, 0 when it does not lie wholly inside the buffer, so a caller
// cannot tell an absent word from a zero one. The sum is 64-bit: offset 0xFFFFFFFE plus 4 would
// wrap to 2 in 32 bits and pass the test.
uint32_t Machine::Word(uint32_t offset) const
{
    uint32_t word = 0;
    if (static_cast<uint64_t>(offset) + 4 <= m_Buffer.bytes.size())
    {
        std::memcpy(&word, m_Buffer.bytes.data() + offset, sizeof(word));
    }
    return word;
}

// Always returns false, so a handler can return it directly or write "condition || Fail(...)". It
// reads command.row, which must not be null; Run therefore reports an unknown command through
// FailAt.
bool Machine::Fail(const Command& command, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string reason = Formatted(format, args);
    va_end(args);
    // The finished reason goes through "%s", as a percent sign inside it would otherwise be taken
    // for a conversion.
    return FailAt(command.offset, command.row->name, "%s", reason.c_str());
}

bool Machine::FailAt(uint32_t offset, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string reason = Formatted(format, args);
    va_end(args);
    char prefix[96];
    std::snprintf(prefix, sizeof(prefix), "0x%04x %s: ", offset, name);
    // Only the offset and name pass through the fixed array; the reason is appended whole. A flush
    // at byte 64 gives "0x0040 flush: " and then the reason. Run hands this string to its caller.
    m_Error = prefix + reason;
    return false;
}

bool Machine::BindingTableHeader(const PlatformKernel::SubmittedToken& token)
{
    // {count << 16 | slot mask, words per entry, entries}; an entry is {handle, surface-state
    // offset, ...}, or for the window {the render target's first patch word, offset}.
    const uint32_t first = token.offset + 4;
    const uint32_t count = Word(first) >> 16;
    const uint32_t words = Word(first + 4);
    // Each entry needs at least its two leading words. The product is 64-bit because count reaches
    // 65535 and words is any dword. 3 entries of 2 words need 2 + 6 = 8 payload words.
    if (words < 2 || 2 + static_cast<uint64_t>(count) * words > token.payloadWords)
    {
        return FailAt(token.offset, PlatformKernel::PatchTokenName(token.type),
                      "%u entries of %u words do not fit the header", count, words);
    }
    for (uint32_t e = 0; e < count; ++e)
    {
        // Entries start after the two header words: with 2 words an entry, entry 2 lies at first +
        // 8 + 16. The check above keeps this inside the token's payload.
        const uint32_t entry = first + 8 + 4 * e * words;
        SurfaceBinding binding;
        binding.token = token.type;
        if (token.type == kGfxTokenBindingTableWindow)
        {
            binding.windowWord = Word(entry);
        }
        else
        {
            binding.object = Word(entry);
        }
        // Bindings are keyed by surface-state offset, so a later entry for the same offset
        // replaces the earlier one.
        m_State.surfaces[Word(entry + 4)] = binding;
    }
    return true;
}

// Returns an empty string when the walk ends properly, else the reason of the first failure, at
// which it stops. Commands take effect in buffer order, so each sees the state left by those
// before it.
std::string Machine::Run()
{
    using PlatformKernel::SubmittedToken;
    const std::vector<uint8_t>& bytes = m_Buffer.bytes;
    const BufferMarks marks(m_Buffer.tokens);
    // The next offset after `from` that a command or a token's record may not reach.
    auto nextMark = [&](uint32_t from)
    { return marks.Next(from, static_cast<uint32_t>(bytes.size())); };

    // The latest token since the last command: a second token replaces the first, while a patch
    // header in between leaves it alone.
    const SubmittedToken* announced = nullptr;
    uint32_t offset = kGfxCommandBufferHeaderBytes;
    while (offset + 4 <= bytes.size())
    {
        if (const SubmittedToken* header = marks.HeaderAt(offset))
        {
            offset = header->offset;
            continue;
        }
        if (const SubmittedToken* found = marks.TokenAt(offset))
        {
            const SubmittedToken& token = *found;
            if (GfxIsEndToken(token.type))
            {
                return std::string();
            }
            const bool bindingTable = token.type == kGfxTokenBindingTableEven ||
                                      token.type == kGfxTokenBindingTableOdd ||
                                      token.type == kGfxTokenBindingTableFramebuffer ||
                                      token.type == kGfxTokenBindingTableWindow;
            // Binding tables, blits, uploads and copies act here, when the walk reaches their
            // token, before the command that follows is executed.
            if (bindingTable && !BindingTableHeader(token))
            {
                return m_Error;
            }
            if (token.type == kGfxTokenBlit && !Blit(token))
            {
                return m_Error;
            }
            if (token.type == kGfxTokenTextureUpload && !SubImage(token))
            {
                return m_Error;
            }
            if ((token.type == kGfxTokenCopyFromWindow || token.type == kGfxTokenCopyFromTexture) &&
                !Copy(token))
            {
                return m_Error;
            }
            announced = &token;
            // The vertex-buffer and index-buffer tokens are the first dwords of their patch
            // records; the rest of the record is theirs, the command follows it.
            uint32_t payload = token.payloadWords;
            if (token.type == kGfxTokenVertexBuffer)
            {
                // The payload is the count word plus three words a buffer: a count of 2 gives 7
                // words, so the walk moves on 4 + 28 = 32 bytes. The count is capped before it is
                // multiplied.
                payload = 1 + 3 * std::min<uint32_t>(Word(offset + 4), kVertexBufferCount);
            }
            else if (token.type == kGfxTokenIndexBuffer)
            {
                payload = 2;
            }
            if (static_cast<uint64_t>(offset) + 4 + 4ull * payload > nextMark(offset + 4))
            {
                FailAt(offset, PlatformKernel::PatchTokenName(token.type),
                       "its %u-word record runs into the next token or header", payload);
                return m_Error;
            }
            offset += 4 + 4 * payload;
            continue;
        }
        Command command;
        command.offset = offset;
        const uint32_t word = Word(offset);
        command.row = FindCommand(word, CommandNames());
        if (command.row == nullptr)
        {
            FailAt(offset, "unknown command", "dword %08x starts no command of the table", word);
            return m_Error;
        }
        command.dwords = CommandDwords(*command.row, word);
        const uint32_t mark = nextMark(offset + 4);
        // This must come before the dword pointer is formed: handlers read c.dw up to c.dwords
        // without checking the buffer's end themselves.
        if (static_cast<uint64_t>(offset) + 4ull * command.dwords > mark)
        {
            Fail(command, "its %u dwords run into the token or header at 0x%04x", command.dwords,
                 mark);
            return m_Error;
        }
        command.dw = reinterpret_cast<const uint32_t*>(bytes.data() + offset);
        command.announced = announced;
        if (!Execute(command))
        {
            return m_Error;
        }
        // A batch-buffer end finishes the walk successfully even though no end token was reached.
        if (m_Ended)
        {
            return std::string();
        }
        // A token serves one command only. Without this reset, a later vertex-buffers command with
        // no token of its own would resolve its addresses through an old record.
        announced = nullptr;
        offset += 4 * command.dwords;
    }
    return "the buffer ends without its end token";
}

bool Machine::Execute(const Command& c)
{
    const CommandName* row = c.row;
    // Commands with nothing to model: the GPU has no caches to flush, no arbitration, no
    // statistics counters.
    for (const char* plain : {"no-op", "flush", "arbitration", "vertex-fetch statistics"})
    {
        if (Named(row, plain))
        {
            return true;
        }
    }
    // Fills a fixed-size state array from the command, header dword included: a shorter command
    // leaves zeros at the end, and dwords beyond count are dropped. It returns true so that a
    // branch can return it.
    auto copy = [&](uint32_t* to, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            to[i] = i < c.dwords ? c.dw[i] : 0;
        }
        return true;
    };
    for (const char* kept :
         {"system-instruction pointer", "chroma key", "constant colour",
          "global depth offset clamp", "line stipple", "polygon stipple offset",
          "polygon stipple pattern", "sampler palette load", "antialiased line parameters",
          "stream-output index", "monochrome filter size"})
    {
        if (Named(row, kept))
        {
            // The whole command is stored under its name, and a later one of the same name
            // overwrites it.
            m_State.kept[kept].assign(c.dw, c.dw + c.dwords);
            return true;
        }
    }
    if (Named(row, "load register immediate"))
    {
        return LoadRegisterImmediate(c);
    }
    if (Named(row, "batch-buffer end"))
    {
        m_Ended = true;
        return true;
    }
    if (Named(row, "pipeline select"))
    {
        m_State.pipeline = c.dw[0] & 3;
        return m_State.pipeline == 0 || Fail(c, "the media pipeline is not modelled");
    }
    if (Named(row, "state base address"))
    {
        return StateBaseAddress(c);
    }
    if (Named(row, "pipelined pointers"))
    {
        m_State.pipelinedPointersSet = true;
        return copy(m_State.pipelinedPointers, 7);
    }
    if (Named(row, "binding-table pointers"))
    {
        m_State.bindingTablesSet = true;
        return copy(m_State.bindingTablePointers, 6);
    }
    if (Named(row, "drawing rectangle"))
    {
        m_State.drawingRectangleSet = true;
        return copy(m_State.drawingRectangle, 4);
    }
    if (Named(row, "depth buffer"))
    {
        return DepthBuffer(c);
    }
    if (Named(row, "clear parameters"))
    {
        return copy(m_State.clearParams, 2);
    }
    if (Named(row, "stencil buffer") || Named(row, "hierarchical depth buffer"))
    {
        // The stencil lives in the depth buffer and the GPU keeps no hierarchical depth
        // (GpuDepthStencil.h): only the unused buffer, all zeros, is modelled.
        bool unused = true;
        // Starts at 1 because dword 0 is the command header, which is not zero.
        for (uint32_t i = 1; i < c.dwords; ++i)
        {
            unused = unused && c.dw[i] == 0;
        }
        return unused || Fail(c, "a separate stencil or hierarchical depth buffer is not modelled");
    }
    if (Named(row, "URB fence"))
    {
        return UrbFence(c);
    }
    if (Named(row, "command-streamer URB state"))
    {
        return CommandStreamerUrb(c);
    }
    if (Named(row, "constant buffer"))
    {
        return ConstantBuffer(c);
    }
    if (Named(row, "vertex buffers"))
    {
        return VertexBuffers(c);
    }
    if (Named(row, "index buffer"))
    {
        return IndexBufferCommand(c);
    }
    if (Named(row, "vertex elements"))
    {
        // The header is dropped and the rest replaces the previous elements. A 5-dword command
        // leaves 4 dwords, which FetchVertices counts as 2 elements.
        m_State.vertexElements.assign(c.dw + 1, c.dw + c.dwords);
        return true;
    }
    if (Named(row, "pipe control"))
    {
        return PipeControl(c);
    }
    if (Named(row, "store data immediate"))
    {
        return StoreDataImmediate(c);
    }
    if (Named(row, "3D primitive"))
    {
        return Primitive(c);
    }
    return Fail(c, "not modelled by the stand-in GPU");
}

// Each buffer gets a new Machine, so state set by one buffer's commands is not carried into the
// next. An empty record.error means success.
void ExecuteBuffer(const PlatformKernel::SubmittedBuffer& buffer,
                   PlatformKernel::GpuMemoryView& memory, PlatformKernel::ExecutionRecord& record)
{
    Machine machine(buffer, memory);
    record.error = machine.Run();
}

void EnableExecution(bool on)
{
    ResetDepthCounts();
    // Outside the class, Execute names the free function above, not the member; passing null
    // removes the executor.
    PlatformKernel::SetBufferExecutor(on ? &Execute : nullptr);
}
} // namespace PlatformGPU
