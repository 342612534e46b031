// SeedFile.h: writes one seed input of a fuzz target's corpus: the bytes given, then a run of
// zero bytes (the targets read meaning into bytes after a whole stream), as <folder>/seed_<name>.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace gfxfuzz
{
inline bool WriteSeed(const std::string& folder, const std::string& name, const void* bytes,
                      size_t size, size_t zeroTail = 0)
{
    const std::string path = folder + "/seed_" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes, 1, size, file) == size;
    for (size_t i = 0; i < zeroTail && ok; ++i)
    {
        ok = std::fputc(0, file) != EOF;
    }
    ok = std::fclose(file) == 0 && ok;
    return ok;
}
} // namespace gfxfuzz
