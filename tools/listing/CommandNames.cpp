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
        // The 3D state and draw commands of a draw (a clear's among them), their lengths from
        // their headers.
        {0xFFFF0000u, 0x78000000u, "pipelined pointers", 0},
        {0xFFFF0000u, 0x78010000u, "binding-table pointers", 0},
        {0xFFFF0000u, 0x78080000u, "vertex buffers", 0},
        {0xFFFF0000u, 0x78090000u, "vertex elements", 0},
        {0xFFFF0000u, 0x79000000u, "drawing rectangle", 0},
        {0xFFFF0000u, 0x79050000u, "depth buffer", 0},
        {0xFFFF0000u, 0x7B000000u, "primitive", 0},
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
