// CommandNames.cpp: the names the command-buffer listing gives the commands the driver writes.
// Each part of the driver that writes commands of its own adds their rows here.
#include "tools/listing/CommandListing.h"

namespace gfxlisting
{
const std::vector<CommandName>& CommandNames()
{
    //  mask         value        name     dwords
    static const std::vector<CommandName> kCommandNames = {
        // The front end's flush: the flush command and a zero word.
        {0xFFFFFFFFu, 0x02000002u, "flush", 2},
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
        // The state processors' depth-buffer command (five dwords on family 3, six on the
        // others) and binding-table pointers.
        {0xFFFFFFFFu, 0x79050003u, "depth buffer", 5},
        {0xFFFFFFFFu, 0x79050004u, "depth buffer", 6},
        {0xFFFFFFFFu, 0x78010004u, "binding table pointers", 6},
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
} // namespace gfxlisting
