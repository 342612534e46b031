// listing.cpp: any bytes as a host program stream, listed by glrHideousPPHack for each of the
// five program targets and for an unknown one.
//
// The stream is the input's whole words, in a block of exactly those bytes, so a read past the
// stream is caught. Properties: the listing is null exactly when the stream reader refuses the
// stream or the stream claims more address registers than an index can name; otherwise it is
// one NUL-terminated text that starts with the target's header line and ends with "END\n".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_listing.h"
#include "fuzz/FuzzCheck.h"
#include "tSTD/Alloc.h"

namespace
{
using gfxfuzz::Check;

struct Target
{
    uint32_t target;
    const char* header;
};
const Target kTargets[] = {
    {kGLDTargetVertexProgram, "!!ARBvp1.0\n"},
    {kGLDTargetFragmentProgram, "!!ARBfp1.0\n"},
    {kGLDTargetVertexShader, "!!ARBvertexshader\n\n"},
    {kGLDTargetFragmentShader, "!!ARBfragmentshader\n\n"},
    {kGLDTargetGeometryShader, "!!EXTgeometryshader\n\n"},
    {0x1234, "Unknown Target (error)\n"},
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t words = size / 8;
    std::vector<_PPStreamToken> stream(words);
    if (words != 0)
    {
        std::memcpy(stream.data(), data, words * 8);
    }
    const PPStream* start = words == 0 ? nullptr : stream.data();

    G575PPStreamReader reader;
    const bool listable = reader.Open(start, words * 8) == kG575PPOK &&
                          reader.AddressRegisterCount() <= kG575ListingMaxAddressRegisters;
    for (const Target& t : kTargets)
    {
        char* text = glrHideousPPHack(start, t.target, words * 8);
        Check((text != nullptr) == listable);
        if (text == nullptr)
        {
            continue;
        }
        const size_t length = std::strlen(text);
        const size_t header = std::strlen(t.header);
        Check(length >= header + 4);
        Check(std::memcmp(text, t.header, header) == 0);
        Check(std::memcmp(text + length - 4, "END\n", 4) == 0);
        gfxSystemFree(text);
    }
    return 0;
}
