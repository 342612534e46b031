// NamedCommands.h: gfxtest::NamedCommands, the named commands of a command listing in order
// ("3D primitive", "pipe control", ...; the no-op padding left out), with the words of the last
// primitive and of the last pipelined-pointers command.
#pragma once

#include <string>
#include <vector>

namespace gfxtest
{
struct SNamedCommands
{
    std::vector<std::string> names;
    // The words after the name, as the listing prints them (" 7b001004 00000003 ...").
    std::string primitive;
    std::string pipelinedPointers;
};

inline SNamedCommands NamedCommands(const std::vector<std::string>& listing)
{
    SNamedCommands named;
    for (const std::string& line : listing)
    {
        const size_t colon = line.find(':');
        if (line.compare(0, 4, "  0x") == 0 && colon != std::string::npos &&
            line.find("token") == std::string::npos && line.find("end") == std::string::npos)
        {
            const std::string name = line.substr(10, colon - 10);
            if (name == "no-op")
            {
                continue;
            }
            named.names.push_back(name);
            if (named.names.back() == "3D primitive")
            {
                named.primitive = line.substr(colon + 1);
            }
            if (named.names.back() == "pipelined pointers")
            {
                named.pipelinedPointers = line.substr(colon + 1);
            }
        }
    }
    return named;
}
} // namespace gfxtest
