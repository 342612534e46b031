// TranslationCorpus.cpp: writes test programs as inputs of the translation fuzz target.
#include "support/TranslationCorpus.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/translation/TranslationInput.h"

namespace gfxtest
{
void WriteTranslationSeed(const PlatformHost::PPStreamImage& stream, uint8_t stage, uint64_t key,
                          const std::vector<GLDHostParameterValue>& values)
{
    const char* folder = std::getenv("GFX_TRANSLATION_CORPUS");
    if (folder == nullptr || *folder == '\0')
    {
        return;
    }
    const std::vector<uint8_t> input =
        gfxfuzz::EncodeTranslationInput(key, stage, values, stream.Data(), stream.Bytes());
    // FNV-1a of the content: the same program is written once.
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : input)
    {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    char name[32];
    std::snprintf(name, sizeof name, "test_%016llx", static_cast<unsigned long long>(hash));
    const std::string path = std::string(folder) + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        return;
    }
    std::fwrite(input.data(), 1, input.size(), file);
    std::fclose(file);
}
} // namespace gfxtest
