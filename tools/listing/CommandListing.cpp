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
constexpr uint32_t kRawPerLine = 8;

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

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
    if (GfxIsEndToken(token.type))
    {
        return Format("0x%04x  %s (%08x)", token.offset, name, token.word);
    }
    std::string line =
        Format("0x%04x  token 0x%02x %s (%08x, next +%u)", token.offset, token.type,
               name != nullptr ? name : "unknown", token.word, GfxTokenDistance(token.word));
    if (token.payloadWords != 0)
    {
        line += ":" + Words(bytes, token.offset + 4, token.payloadWords);
    }
    if (!token.objects.empty())
    {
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

std::vector<std::string> ListBuffer(const PlatformKernel::SubmittedBuffer& buffer, size_t index,
                                    const std::vector<CommandName>& names)
{
    std::vector<std::string> lines;
    const std::vector<uint8_t>& bytes = buffer.bytes;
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
    lines.push_back(title);
    if (!buffer.fault.empty())
    {
        lines.push_back("  fault: " + buffer.fault);
    }

    const PlatformGPU::BufferMarks marks(buffer.tokens);
    std::string raw;
    uint32_t rawStart = 0;
    uint32_t rawCount = 0;
    auto flushRaw = [&]()
    {
        if (rawCount != 0)
        {
            lines.push_back(Format("  0x%04x ", rawStart) + raw);
        }
        raw.clear();
        rawCount = 0;
    };
    uint32_t offset = kGfxCommandBufferHeaderBytes;
    while (offset + 4 <= bytes.size())
    {
        if (const PlatformKernel::SubmittedToken* header = marks.HeaderAt(offset))
        {
            flushRaw();
            lines.push_back(Format("  0x%04x  patch header: %u zero words, token at 0x%04x", offset,
                                   (header->offset - offset) / 4, header->offset));
            offset = header->offset;
            continue;
        }
        if (const PlatformKernel::SubmittedToken* token = marks.TokenAt(offset))
        {
            flushRaw();
            lines.push_back("  " + TokenLine(*token, bytes));
            offset += 4 + 4 * token->payloadWords;
            continue;
        }
        const uint32_t word = WordAt(bytes, offset);
        const CommandName* command = FindCommand(word, names);
        if (command != nullptr)
        {
            const uint32_t limit =
                (marks.Next(offset + 4, static_cast<uint32_t>(bytes.size())) - offset) / 4;
            uint32_t dwords = PlatformGPU::CommandDwords(*command, word);
            dwords = dwords < limit ? dwords : limit;
            flushRaw();
            lines.push_back(Format("  0x%04x  %s:", offset, command->name) +
                            Words(bytes, offset, dwords));
            offset += 4 * dwords;
            continue;
        }
        if (rawCount == 0)
        {
            rawStart = offset;
        }
        raw += Format(" %08x", word);
        offset += 4;
        if (++rawCount == kRawPerLine)
        {
            flushRaw();
        }
    }
    flushRaw();
    return lines;
}

std::vector<std::string> ListBuffers(const std::vector<PlatformKernel::SubmittedBuffer>& buffers,
                                     const std::vector<CommandName>& names)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        const std::vector<std::string> buffer = ListBuffer(buffers[i], i, names);
        lines.insert(lines.end(), buffer.begin(), buffer.end());
    }
    lines.push_back(SummaryLine(Summarize(buffers)));
    return lines;
}

namespace
{
// "triangle list" for the topologies a frame draws with, else the number.
std::string TopologyText(uint32_t topology)
{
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

std::vector<std::string> NameBuffer(const PlatformKernel::SubmittedBuffer& buffer, size_t index)
{
    std::vector<std::string> named;
    for (const std::string& line : ListBuffer(buffer, index))
    {
        if (line.rfind("  0x", 0) != 0)
        {
            named.push_back(line); // the buffer's line and a fault
            continue;
        }
        // "  0x0678  name: dwords", "  0x0080  token 0x2e kind (...)", "  0x0b14  end: swap (...)"
        const size_t text = line.find("  ", 2);
        if (text == std::string::npos)
        {
            continue;
        }
        const std::string rest = line.substr(text + 2);
        if (rest.rfind("no-op:", 0) == 0 || rest.rfind("patch header:", 0) == 0 ||
            (rest.size() >= 8 && rest.find(':') == std::string::npos))
        {
            continue;
        }
        if (rest.rfind("token ", 0) == 0)
        {
            named.push_back("  " + rest.substr(0, rest.find(" (")));
            continue;
        }
        if (rest.rfind("end: ", 0) == 0)
        {
            named.push_back("  " + rest.substr(0, rest.find(" (")));
            continue;
        }
        const size_t colon = rest.find(": ");
        if (colon == std::string::npos)
        {
            continue;
        }
        const std::string name = rest.substr(0, colon);
        if (name == "3D primitive" && rest.size() >= colon + 2 + 26)
        {
            const uint32_t header =
                static_cast<uint32_t>(std::stoul(rest.substr(colon + 2, 8), nullptr, 16));
            const unsigned long count = std::stoul(rest.substr(colon + 11, 8), nullptr, 16);
            const unsigned long start = std::stoul(rest.substr(colon + 20, 8), nullptr, 16);
            named.push_back("  3D primitive: " + TopologyText((header >> 10) & 0x1F) + ", start " +
                            std::to_string(start) + ", count " + std::to_string(count));
            continue;
        }
        named.push_back("  " + name);
    }
    return named;
}
} // namespace gfxlisting
