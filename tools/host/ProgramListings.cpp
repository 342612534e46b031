// ProgramListings.cpp: the sample programs' listings, printed through the plug-in.
#include "tools/host/ProgramListings.h"

#include <cstdio>
#include <cstdlib>

#include "Platform/Host/HostProgram.h"
#include "tools/programs/SamplePrograms.h"

namespace gfxhost
{
namespace
{
// The exported entry, as the host resolves it: a text from the C library's heap, or null.
typedef char* (*ListingFunc)(const PPStream* stream, uint32_t target, uint64_t bytes);
} // namespace

bool PrintProgramListings(const PlatformHost::PluginLoader& plugin)
{
    const ListingFunc list = reinterpret_cast<ListingFunc>(plugin.Symbol("glrHideousPPHack"));
    if (list == nullptr)
    {
        std::fflush(stdout);
        std::fprintf(stderr, "the plug-in does not export glrHideousPPHack\n");
        return false;
    }
    std::printf("program listings:\n");
    PlatformHost::PPStreamBuilder builder;
    uint16_t target = 0;
    const char* name = nullptr;
    for (uint32_t n = 0; gfxprograms::SampleProgram(n, builder, target, name); ++n)
    {
        const PlatformHost::PPStreamImage image = builder.Build();
        std::printf("  %s (target 0x%04x, %zu words):\n", name, target, image.words.size());
        char* text = list(image.Data(), target, image.Bytes());
        if (text == nullptr)
        {
            std::fflush(stdout);
            std::fprintf(stderr, "glrHideousPPHack listed %s as nothing\n", name);
            return false;
        }
        // Each line after a bar, so the listing's own indentation stays visible.
        const char* line = text;
        while (*line != '\0')
        {
            const char* end = line;
            while (*end != '\0' && *end != '\n')
            {
                ++end;
            }
            std::printf("    |%s%.*s\n", end == line ? "" : " ", static_cast<int>(end - line),
                        line);
            line = *end == '\n' ? end + 1 : end;
        }
        std::free(text);
    }
    return true;
}
} // namespace gfxhost
