// CommandListing.h: the readable listing of the command buffers the stand-in kernel received.
//
// For each buffer: a line with its header fields (identifier, flags, word count, chain head),
// its timestamp and how it ended; then its commands from byte 64 in order, one line per patch
// header (where its zero words start and how many), per patch token (its kind, offset, token
// word and the words that belong to it), per named command (its name and its dwords; for a
// reader, runs of no-ops folded and decoded fields shown, see ListingStyle), the end token, and
// every other dword in hex, eight to a line with the offset of the first. A fault in
// the chain is named after the buffer. The summary counts the buffers, the bytes of commands
// (from byte 64 to the end of the chain) and the patch tokens.
//
// Commands are named from the command table the stand-in GPU walks with too
// (Platform/GPU/CommandTable.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/GPU/CommandTable.h"
#include "Platform/Kernel/KernelControl.h"

namespace gfxlisting
{
using PlatformGPU::CommandName;
using PlatformGPU::CommandNames;
using PlatformGPU::FindCommand;

// Counts of a set of buffers.
struct ListingSummary
{
    size_t buffers = 0;  // received
    size_t withWork = 0; // of them, those that ended (the others were handed back unused)
    uint64_t bytes = 0;  // bytes of commands
    size_t tokens = 0;   // patch tokens, end tokens included
};
ListingSummary Summarize(const std::vector<PlatformKernel::SubmittedBuffer>& buffers);
// "N command buffers received (M with work), B bytes of commands, T patch tokens"
std::string SummaryLine(const ListingSummary& summary);

// How the full listing shows commands. The plain style (the tests read it) puts every no-op
// on a line of its own and gives each command its dwords only. For a reader, a run of no-ops
// becomes one line ("0x0268  no-op × 166") and a command whose fields the short listing
// decodes shows them after its name ("3D primitive (triangle list, start 3, count 3): ...").
struct ListingStyle
{
    bool foldNoOps = false;
    bool decodeFields = false;
};
constexpr ListingStyle kReadableListing = {true, true};

// The listing of one buffer, one string per line (no line ends); `index` numbers it.
std::vector<std::string> ListBuffer(const PlatformKernel::SubmittedBuffer& buffer, size_t index,
                                    const std::vector<CommandName>& names = CommandNames(),
                                    ListingStyle style = ListingStyle());
// Every buffer's listing, then the summary line.
std::vector<std::string> ListBuffers(const std::vector<PlatformKernel::SubmittedBuffer>& buffers,
                                     const std::vector<CommandName>& names = CommandNames(),
                                     ListingStyle style = ListingStyle());

// The fields of a command that the listings decode, as text: for the 3D primitive its topology,
// start vertex and vertex count ("triangle list, start 3, count 3"); empty for every other
// command. `dwords` of the command's words start at `offset`.
std::string CommandFields(const CommandName& command, const std::vector<uint8_t>& bytes,
                          uint32_t offset, uint32_t dwords);

// The commands of one buffer by name, one a line: the buffer's line, then each named command
// without its dwords (the 3D primitive with its topology, start vertex and vertex count), each
// patch token by kind, and the end token; patch headers, no-ops and other dwords are left out.
std::vector<std::string> NameBuffer(const PlatformKernel::SubmittedBuffer& buffer, size_t index);
} // namespace gfxlisting
