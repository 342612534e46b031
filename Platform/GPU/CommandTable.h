// CommandTable.h: the table of the commands the driver writes, shared by the command-buffer
// listing (which names them) and the stand-in GPU (which walks and executes them).
//
// Rows {mask, value, name, dwords}: a dword d starts the command when (d & mask) == value;
// dwords 0 takes the length from the command's own length field (bits 7-0, plus 2). Rows are
// tried in order.
#pragma once

#include <cstdint>
#include <vector>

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
} // namespace PlatformGPU
