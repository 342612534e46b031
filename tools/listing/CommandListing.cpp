// CommandListing.cpp: the listing of received command buffers.
#include "tools/listing/CommandListing.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "Platform/Kernel/PatchTokens.h"

namespace gfxlisting
{
namespace
{
// Turns command buffers the kernel received into text, one line per element. Walk does the work:
// it steps through a buffer after its header and tells patch headers, patch tokens, known commands
// and other words apart, giving each element a full line and, where it has one, a short line.
// ListBuffer keeps the full lines and NameBuffer the short ones, so both listings come from the
// same pass. ListBuffers joins the full listings of several buffers and closes with the totals
// from Summarize. Nothing is kept between calls.
constexpr uint32_t kRawPerLine = 8;

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...)
{
    // Text beyond 511 characters is cut off here, so callers append parts of open length, such as
    // word dumps and object ids, with + outside this call.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Does no range check: the caller makes sure that offset + 4 lies within the bytes. The copy
// through memcpy allows any alignment, and the word is read in the machine's own byte order.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof(word));
    return word;
}

// " w0 w1 ..." for `count` words from `offset`.
std::string Words(const std::vector<uint8_t>& bytes, size_t offset, uint32_t count)
{
    std::string text;
    for (uint32_t i = 0; i < count; ++i)
    {
        text += Format(" %08x", WordAt(bytes, offset + 4 * i));
    }
    return text;
}

std::string Ids(const std::vector<uint32_t>& ids)
{
    std::string text;
    for (uint32_t id : ids)
    {
        text += Format(" %u", id);
    }
    return text;
}

std::string TokenLine(const PlatformKernel::SubmittedToken& token,
                      const std::vector<uint8_t>& bytes)
{
    const char* name = PlatformKernel::PatchTokenName(token.type);
    // An end token returns early, so its line carries neither a distance to a next token nor
    // payload or object ids.
    if (GfxIsEndToken(token.type))
    {
        return Format("0x%04x  %s (%08x)", token.offset, name, token.word);
    }
    std::string line =
        Format("0x%04x  token 0x%02x %s (%08x, next +%u)", token.offset, token.type,
               name != nullptr ? name : "unknown", token.word, GfxTokenDistance(token.word));
    if (token.payloadWords != 0)
    {
        // The payload starts right after the token's own word, hence the 4 bytes added to the
        // offset.
        line += ":" + Words(bytes, token.offset + 4, token.payloadWords);
    }
    if (!token.objects.empty())
    {
        // The ids shown are the token's objects in both cases; whether its counted list is empty
        // only selects the wording.
        line += (token.counted.empty() ? "; objects" : "; held objects") + Ids(token.objects);
    }
    return line;
}
} // namespace

ListingSummary Summarize(const std::vector<PlatformKernel::SubmittedBuffer>& buffers)
{
    ListingSummary summary;
    for (const PlatformKernel::SubmittedBuffer& buffer : buffers)
    {
        ++summary.buffers;
        summary.withWork += buffer.ended ? 1 : 0;
        // A buffer no longer than its header adds 0; the unsigned subtraction would otherwise wrap
        // to a huge total.
        summary.bytes += buffer.bytes.size() > kGfxCommandBufferHeaderBytes
                             ? buffer.bytes.size() - kGfxCommandBufferHeaderBytes
                             : 0;
        summary.tokens += buffer.tokens.size();
    }
    return summary;
}

std::string SummaryLine(const ListingSummary& summary)
{
    return Format("%zu command buffer%s received (%zu with work), %" PRIu64
                  " bytes of commands, %zu patch token%s",
                  summary.buffers, summary.buffers == 1 ? "" : "s", summary.withWork, summary.bytes,
                  summary.tokens, summary.tokens == 1 ? "" : "s");
}

namespace
{
// "triangle list" for the topologies a frame draws with, else the number.
std::string TopologyText(uint32_t topology)
{
    // The caller passes a 5-bit field, so values from 0 to 31 can arrive; those without a name
    // here are shown as their number.
    switch (topology)
    {
    case 1:
        return "point list";
    case 2:
        return "line list";
    case 3:
        return "line strip";
    case 4:
        return "triangle list";
    case 5:
        return "triangle strip";
    case 6:
        return "triangle fan";
    case 15:
        return "rectangle list";
    default:
        return "topology " + std::to_string(topology);
    }
}
} // namespace

// Returns empty text for any other command, and for a primitive cut to fewer than 3 dwords; Walk
// takes empty as "no fields to show". The match is on the exact table name, so renaming that entry
// would silently drop the fields.
std::string CommandFields(const CommandName& command, const std::vector<uint8_t>& bytes,
                          uint32_t offset, uint32_t dwords)
{
    // The 3D primitive: dword 0 bits 14-10 the topology, dword 1 the vertex count, dword 2 the
    // start vertex.
    if (std::strcmp(command.name, "3D primitive") == 0 && dwords >= 3 &&
        offset + 12 <= bytes.size())
    {
        const uint32_t header = WordAt(bytes, offset);
        // With a header whose bits 14-10 come from 0x1000, the shift gives 4; with dword 1 = 3 and
        // dword 2 = 0 the text is "triangle list, start 0, count 3".
        return TopologyText((header >> 10) & 0x1F) + ", start " +
               std::to_string(WordAt(bytes, offset + 8)) + ", count " +
               std::to_string(WordAt(bytes, offset + 4));
    }
    return {};
}

namespace
{
// One element of a buffer's walk: its line in the full listing and its line in the short one
// (empty for what the short listing leaves out: patch headers, no-ops, other dwords).
struct WalkedLine
{
    std::string full;
    std::string named;
};

std::vector<WalkedLine> Walk(const PlatformKernel::SubmittedBuffer& buffer, size_t index,
                             const std::vector<CommandName>& names, ListingStyle style)
{
    std::vector<WalkedLine> lines;
    const std::vector<uint8_t>& bytes = buffer.bytes;
    // A buffer shorter than its header has no chain head to read and shows 0; the loop below is
    // then never entered, leaving only the title and a possible fault line.
    const uint32_t head = bytes.size() >= kGfxCommandBufferHeaderBytes
                              ? WordAt(bytes, kGfxCommandBufferChainHead)
                              : 0;
    std::string title = Format("buffer %zu: id %u, flags 0x%02x, %u words, chain head %08x, ",
                               index, buffer.id, buffer.flags, buffer.words, head);
    if (buffer.ended)
    {
        title += Format("timestamp %u, ended by %s at 0x%04x", buffer.timestamp,
                        PlatformKernel::PatchTokenName(buffer.endType), buffer.endOffset);
    }
    else
    {
        title += buffer.tokens.empty() ? "handed back unused" : "never ended";
    }
    lines.push_back({title, title});
    if (!buffer.fault.empty())
    {
        lines.push_back({"  fault: " + buffer.fault, "  fault: " + buffer.fault});
    }

    const PlatformGPU::BufferMarks marks(buffer.tokens);
    std::string raw;
    uint32_t rawStart = 0;
    uint32_t rawCount = 0;
    // Raw words and folded no-ops are never pending together: each path flushes the other kind
    // before adding its own. That keeps the lines in offset order.
    auto flushRaw = [&]()
    {
        if (rawCount != 0)
        {
            lines.push_back({Format("  0x%04x ", rawStart) + raw, {}});
        }
        raw.clear();
        rawCount = 0;
    };
    // A run of no-ops being folded: where it starts and how many.
    uint32_t noOpStart = 0;
    uint32_t noOps = 0;
    auto flushNoOps = [&]()
    {
        if (noOps == 1)
        {
            lines.push_back({Format("  0x%04x  no-op: 00000000", noOpStart), {}});
        }
        else if (noOps > 1)
        {
            lines.push_back({Format("  0x%04x  no-op \u00d7 %u", noOpStart, noOps), {}});
        }
        noOps = 0;
    };
    auto flush = [&]()
    {
        flushRaw();
        flushNoOps();
    };
    uint32_t offset = kGfxCommandBufferHeaderBytes;
    // One to three bytes left at the end do not make a word and are not listed.
    while (offset + 4 <= bytes.size())
    {
        // Marks are tested before commands, so that header zeros, token words and payloads are not
        // looked up as commands.
        if (const PlatformKernel::SubmittedToken* header = marks.HeaderAt(offset))
        {
            flush();
            lines.push_back({Format("  0x%04x  patch header: %u zero words, token at 0x%04x",
                                    offset, (header->offset - offset) / 4, header->offset),
                             {}});
            offset = header->offset;
            continue;
        }
        if (const PlatformKernel::SubmittedToken* token = marks.TokenAt(offset))
        {
            flush();
            // The short listing names the token without its words: "token 0x2e indirect-state
            // base address", "end: swap".
            const std::string line = TokenLine(*token, bytes);
            // Depends on TokenLine's layout: two spaces end the offset, and the first " (" starts
            // the words. A change to either there changes the short listing too.
            const size_t text = line.find("  ");
            const std::string rest = text != std::string::npos ? line.substr(text + 2) : line;
            lines.push_back({"  " + line, "  " + rest.substr(0, rest.find(" ("))});
            // Steps over the token and its payload: with 2 payload words, 4 + 8 = 12 bytes.
            offset += 4 + 4 * token->payloadWords;
            continue;
        }
        const uint32_t word = WordAt(bytes, offset);
        const CommandName* command = FindCommand(word, names);
        if (command != nullptr)
        {
            // A command's length is cut at the next mark, so a wrong length cannot swallow a
            // token. A command at 0x40 claiming 6 dwords, with a mark at 0x4c, is listed with
            // (0x4c - 0x40) / 4 = 3.
            const uint32_t limit =
                (marks.Next(offset + 4, static_cast<uint32_t>(bytes.size())) - offset) / 4;
            uint32_t dwords = PlatformGPU::CommandDwords(*command, word);
            dwords = dwords < limit ? dwords : limit;
            flushRaw();
            const bool noOp = std::strcmp(command->name, "no-op") == 0;
            if (noOp && style.foldNoOps)
            {
                if (noOps == 0)
                {
                    noOpStart = offset;
                }
                ++noOps;
                offset += 4 * dwords;
                continue;
            }
            flushNoOps();
            const std::string fields = CommandFields(*command, bytes, offset, dwords);
            // The style governs the fields only in the full line; the short line below shows them
            // whenever there are any.
            const std::string shown = style.decodeFields && !fields.empty()
                                          ? std::string(command->name) + " (" + fields + ")"
                                          : std::string(command->name);
            lines.push_back(
                {Format("  0x%04x  %s:", offset, shown.c_str()) + Words(bytes, offset, dwords),
                 noOp ? std::string()
                      : "  " + std::string(command->name) + (fields.empty() ? "" : ": " + fields)});
            offset += 4 * dwords;
            continue;
        }
        flushNoOps();
        if (rawCount == 0)
        {
            rawStart = offset;
        }
        raw += Format(" %08x", word);
        offset += 4;
        // A full line holds 8 words, so in a longer run the next line starts 0x20 bytes further
        // on.
        if (++rawCount == kRawPerLine)
        {
            flushRaw();
        }
    }
    flush();
    return lines;
}
} // namespace

std::vector<std::string> ListBuffer(const PlatformKernel::SubmittedBuffer& buffer, size_t index,
                                    const std::vector<CommandName>& names, ListingStyle style)
{
    std::vector<std::string> lines;
    for (WalkedLine& line : Walk(buffer, index, names, style))
    {
        lines.push_back(std::move(line.full));
    }
    return lines;
}

std::vector<std::string> ListBuffers(const std::vector<PlatformKernel::SubmittedBuffer>& buffers,
                                     const std::vector<CommandName>& names, ListingStyle style)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        const std::vector<std::string> buffer = ListBuffer(buffers[i], i, names, style);
        lines.insert(lines.end(), buffer.begin(), buffer.end());
    }
    // Added even when there are no buffers; the listing is then this one line, with zero counts.
    lines.push_back(SummaryLine(Summarize(buffers)));
    return lines;
}

std::vector<std::string> NameBuffer(const PlatformKernel::SubmittedBuffer& buffer, size_t index)
{
    std::vector<std::string> named;
    // The default style has no effect on the result: folding and field decoding change only the
    // full lines, and no-ops have an empty short line either way.
    for (WalkedLine& line : Walk(buffer, index, CommandNames(), ListingStyle()))
    {
        if (!line.named.empty())
        {
            named.push_back(std::move(line.named));
        }
    }
    return named;
}
} // namespace gfxlisting
