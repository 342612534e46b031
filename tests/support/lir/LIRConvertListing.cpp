// LIRConvertListing.cpp: the disassembly of a kernel stream, one instruction a line.
#include "support/lir/LIRConvertListing.h"

#include "GHAL3D/gen4/isa/CGen4EUKernelDisassembler.h"

namespace lirtest
{
namespace
{
// The stream's code as the disassembler lists it, offsets included.
std::string Listing(const tSTD::CStream<GHAL3D::CAllocator>& stream, unsigned int first,
                    PLATFORM platform)
{
    GHAL3D::CDisassemblyText text;
    // `first` counts 16-byte instructions, so 16 * first is the byte where the listing begins:
    // with 48 bytes used and first = 1, the 32 bytes from offset 16 are disassembled.
    const unsigned int size = stream.GetUsedSpace();
    // A `first` at or past the end skips the block; otherwise the unsigned size - 16 * first would
    // be 0 or wrap to a huge length.
    if (size > 16 * first)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(
            const_cast<tSTD::CStream<GHAL3D::CAllocator>&>(stream).GetLinearAddress());
        GHAL3D::CGen4EUKernelDisassembler::Disassemble(platform, bytes + 16 * first,
                                                       size - 16 * first, text);
    }
    // The text still compares equal to nullptr when nothing was put into it, and std::string must
    // not be built from a null pointer, so that case gives an empty listing.
    return text != nullptr ? static_cast<const char*>(text) : "";
}
} // namespace

std::string DisassembledLines(const tSTD::CStream<GHAL3D::CAllocator>& stream, unsigned int first,
                              PLATFORM platform)
{
    const std::string listing = Listing(stream, first, platform);
    std::string out;
    size_t start = 0;
    while (start < listing.size())
    {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos)
        {
            // A last line without a line feed runs to the end of the listing; start then becomes
            // size + 1 and the loop ends.
            end = listing.size();
        }
        const std::string line = listing.substr(start, end - start);
        const size_t colon = line.find(": ");
        // Drops everything through the first ": " and then the padding, so "16:   mov" becomes
        // "mov". A line without ": " loses its leading spaces only.
        size_t text = colon == std::string::npos ? 0 : colon + 2;
        while (text < line.size() && line[text] == ' ')
        {
            ++text;
        }
        // A line feed is added to every line, even where the listing's last one had none, so
        // expected text ends in "\n" too. A blank line stays as an empty line.
        out += line.substr(text) + "\n";
        start = end + 1;
    }
    return out;
}
} // namespace lirtest
