// CommandTable.cpp: the commands the driver writes, as the command-buffer listing names them
// and the stand-in GPU walks them. Each part of the driver that writes commands of its own adds
// their rows here.
#include "Platform/GPU/CommandTable.h"

#include <iterator>

#include "Platform/Kernel/PatchTokens.h"

namespace PlatformGPU
{
const std::vector<CommandName>& CommandNames()
{
    //  mask         value        name     dwords
    static const std::vector<CommandName> kCommandNames = {
        // The zero word the front end writes after its flush is a command of its own; naming
        // the flush with two words would swallow the next command when a processor flush of
        // the same flags is followed by one.
        {0xFFFFFFFFu, 0x00000000u, "no-op", 1},
        // The command processor's commands. The flush carries its three flag bits (2:0), the
        // arbitration its enable (bit 0), the pipe control its post-sync and flush bits
        // (15:8); the others have fixed headers.
        {0xFFFFFFF8u, 0x02000000u, "flush", 1},
        {0xFFFFFFFEu, 0x04000000u, "arbitration", 1},
        {0xFFFFFFFFu, 0x05000000u, "batch-buffer end", 1},
        {0xFFFFFFFFu, 0x18800680u, "batch-buffer start", 2},
        {0xFFFFFFFFu, 0x11000001u, "load register immediate", 3},
        {0xFFFFFFFFu, 0x10400003u, "store data immediate", 5},
        {0xFFFFFFFFu, 0x12400001u, "store register to memory", 3},
        {0xFFFFFFFFu, 0x50f00004u, "blitter source copy", 6},
        {0xFFFF00FFu, 0x7a000002u, "pipe control", 4},
        // The primitive processor's command: its access type (bit 15) and topology (14:10)
        // vary.
        {0xFFFF00FFu, 0x7b000004u, "3D primitive", 6},
        // The state commands of a draw (a clear's among them): the state processors' command
        // images. The one-dword commands carry their settings in the low bits; the others take
        // their lengths from their headers (the URB fence carries its reallocation requests in
        // bits 13:8).
        {0xFFFF0000u, 0x61040000u, "pipeline select", 1},
        {0xFFFF0000u, 0x69040000u, "pipeline select", 1},
        {0xFFFF0000u, 0x680B0000u, "vertex-fetch statistics", 1},
        {0xFFFF0000u, 0x780B0000u, "vertex-fetch statistics", 1},
        {0xFFFF0000u, 0x60000000u, "URB fence", 0},
        {0xFFFF0000u, 0x60010000u, "command-streamer URB state", 0},
        {0xFFFF0000u, 0x60020000u, "constant buffer", 0},
        {0xFFFF0000u, 0x61010000u, "state base address", 0},
        {0xFFFF0000u, 0x61020000u, "system-instruction pointer", 0},
        {0xFFFF0000u, 0x78000000u, "pipelined pointers", 0},
        {0xFFFF0000u, 0x78010000u, "binding-table pointers", 0},
        {0xFFFF0000u, 0x78080000u, "vertex buffers", 0},
        {0xFFFF0000u, 0x78090000u, "vertex elements", 0},
        {0xFFFF0000u, 0x780A0000u, "index buffer", 0},
        {0xFFFF0000u, 0x79000000u, "drawing rectangle", 0},
        {0xFFFF0000u, 0x79010000u, "constant colour", 0},
        {0xFFFF0000u, 0x79020000u, "sampler palette load", 0},
        {0xFFFF0000u, 0x79040000u, "chroma key", 0},
        {0xFFFF0000u, 0x79050000u, "depth buffer", 0},
        {0xFFFF0000u, 0x79060000u, "polygon stipple offset", 0},
        {0xFFFF0000u, 0x79070000u, "polygon stipple pattern", 0},
        {0xFFFF0000u, 0x79080000u, "line stipple", 0},
        {0xFFFF0000u, 0x79090000u, "global depth offset clamp", 0},
        {0xFFFF0000u, 0x790A0000u, "antialiased line parameters", 0},
        {0xFFFF0000u, 0x790B0000u, "stream-output index", 0},
        {0xFFFF0000u, 0x790E0000u, "stencil buffer", 0},
        {0xFFFF0000u, 0x790F0000u, "hierarchical depth buffer", 0},
        {0xFFFF0000u, 0x79100000u, "clear parameters", 0},
        {0xFFFF0000u, 0x79110000u, "monochrome filter size", 0},
    };
    return kCommandNames;
}

const CommandName* FindCommand(uint32_t header, const std::vector<CommandName>& names)
{
    for (const CommandName& row : names)
    {
        if ((header & row.mask) == row.value)
        {
            return &row;
        }
    }
    return nullptr;
}

namespace
{
// A patch header starts with at most 17 zero words: its two and the padding to the boundary.
constexpr uint32_t kMostLeadBytes = kGfxPatchHeaderAlignment + 4;
} // namespace

BufferMarks::BufferMarks(const std::vector<PlatformKernel::SubmittedToken>& tokens)
{
    for (const PlatformKernel::SubmittedToken& token : tokens)
    {
        m_Tokens[token.offset] = &token;
        if (token.patchHeader && token.headerOffset < token.offset)
        {
            m_Headers[token.headerOffset] = &token;
        }
    }
}

const PlatformKernel::SubmittedToken* BufferMarks::TokenAt(uint32_t offset) const
{
    auto found = m_Tokens.find(offset);
    return found != m_Tokens.end() ? found->second : nullptr;
}

const PlatformKernel::SubmittedToken* BufferMarks::HeaderAt(uint32_t offset) const
{
    auto after = m_Headers.upper_bound(offset);
    if (after == m_Headers.begin())
    {
        return nullptr;
    }
    const PlatformKernel::SubmittedToken* token = std::prev(after)->second;
    return offset < token->offset ? token : nullptr;
}

uint32_t BufferMarks::Next(uint32_t from, uint32_t end) const
{
    uint32_t mark = end;
    auto token = m_Tokens.lower_bound(from);
    if (token != m_Tokens.end() && token->first < mark)
    {
        mark = token->first;
    }
    // A header's two leading words lie just before its token; the first header whose leading
    // words are not behind `from` is the one that may start at `from` or after it.
    for (auto header = m_Headers.lower_bound(from > kMostLeadBytes ? from - kMostLeadBytes : 0);
         header != m_Headers.end() && header->first < mark; ++header)
    {
        const uint32_t lead = header->second->offset - kGfxPatchHeaderLeadBytes;
        if (lead >= from && lead < mark)
        {
            mark = lead;
        }
    }
    return mark;
}
} // namespace PlatformGPU
