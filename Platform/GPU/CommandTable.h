// CommandTable.h: the table of the commands the driver writes, shared by the command-buffer
// listing (which names them) and the stand-in GPU (which walks and executes them).
//
// Rows {mask, value, name, dwords}: a dword d starts the command when (d & mask) == value;
// dwords 0 takes the length from the command's own length field (bits 7-0, plus 2). Rows are
// tried in order.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Platform/Kernel/KernelControl.h"

namespace PlatformGPU
{
struct CommandName
{
    uint32_t mask;
    uint32_t value;
    const char* name;
    uint32_t dwords; // 0: the header's length field (bits 7-0) plus 2
};

// The table rows, in the order they are tried.
const std::vector<CommandName>& CommandNames();
// The row naming a command header dword; null for none.
const CommandName* FindCommand(uint32_t header, const std::vector<CommandName>& names);
// The command's length in dwords as its row and header give it.
inline uint32_t CommandDwords(const CommandName& row, uint32_t header)
{
    return row.dwords != 0 ? row.dwords : (header & 0xFF) + 2;
}

// Where the tokens and patch headers of a walked buffer lie, for a walk of its commands.
// A patch header's leading zero words cannot be told from zero dwords that end the command
// before it (a command-streamer URB state of no entries ends in one): the chain walk counts
// back every zero word the header may start with, and a command may end anywhere in them but
// in the two words every header starts with.
class BufferMarks
{
public:
    explicit BufferMarks(const std::vector<PlatformKernel::SubmittedToken>& tokens);
    // The token at `offset`; null for none.
    const PlatformKernel::SubmittedToken* TokenAt(uint32_t offset) const;
    // The patch-header token whose leading zero words hold `offset`; null for none.
    const PlatformKernel::SubmittedToken* HeaderAt(uint32_t offset) const;
    // The first offset at or after `from` that a command or a token's record may not reach: a
    // token, or the two words a patch header starts with; `end` when there is none.
    uint32_t Next(uint32_t from, uint32_t end) const;

private:
    std::map<uint32_t, const PlatformKernel::SubmittedToken*> m_Tokens;
    // By the first zero word a header may start with.
    std::map<uint32_t, const PlatformKernel::SubmittedToken*> m_Headers;
};
} // namespace PlatformGPU
