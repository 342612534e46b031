// TranslationInput.h: the input form of the translation fuzz target, shared by the target, its
// seed writer and the tests that add their programs to its corpus: a variant key, a stage byte,
// a parameter-value table and the bytes of a host program stream.
//
// Layout: u64 variant key (little-endian), u8 host stage, u8 count of parameter values, that
// many 16-byte parameter values, then the stream (whole words only are the stream; bytes after
// the last whole word are not read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/Host/HostProgram.h"

namespace gfxfuzz
{
struct TranslationInput
{
    uint64_t key = 0;
    uint8_t stage = 0;
    std::vector<GLDHostParameterValue> values;
    std::vector<_PPStreamToken> stream;
};

constexpr size_t kTranslationInputHeader = 10;

inline bool DecodeTranslationInput(const uint8_t* data, size_t size, TranslationInput& out)
{
    if (size < kTranslationInputHeader)
    {
        return false;
    }
    std::memcpy(&out.key, data, sizeof(out.key));
    out.stage = data[8];
    const size_t count = data[9];
    const size_t tableBytes = count * sizeof(GLDHostParameterValue);
    if (size - kTranslationInputHeader < tableBytes)
    {
        return false;
    }
    out.values.resize(count);
    if (count != 0)
    {
        std::memcpy(out.values.data(), data + kTranslationInputHeader, tableBytes);
    }
    const size_t streamBytes = size - kTranslationInputHeader - tableBytes;
    out.stream.resize(streamBytes / sizeof(_PPStreamToken));
    if (!out.stream.empty())
    {
        std::memcpy(out.stream.data(), data + kTranslationInputHeader + tableBytes,
                    out.stream.size() * sizeof(_PPStreamToken));
    }
    return true;
}

// Parameter values beyond 255 are not carried.
inline std::vector<uint8_t> EncodeTranslationInput(uint64_t key, uint8_t stage,
                                                   const std::vector<GLDHostParameterValue>& values,
                                                   const void* stream, size_t streamBytes)
{
    const size_t count = values.size() < 255 ? values.size() : 255;
    std::vector<uint8_t> out(kTranslationInputHeader + count * sizeof(GLDHostParameterValue) +
                             streamBytes);
    std::memcpy(out.data(), &key, sizeof(key));
    out[8] = stage;
    out[9] = static_cast<uint8_t>(count);
    if (count != 0)
    {
        std::memcpy(out.data() + kTranslationInputHeader, values.data(),
                    count * sizeof(GLDHostParameterValue));
    }
    if (streamBytes != 0)
    {
        std::memcpy(out.data() + kTranslationInputHeader + count * sizeof(GLDHostParameterValue),
                    stream, streamBytes);
    }
    return out;
}
} // namespace gfxfuzz
