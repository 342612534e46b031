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
