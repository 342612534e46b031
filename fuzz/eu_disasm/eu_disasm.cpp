// eu_disasm: disassembles arbitrary bytes with the decoder of one core family, two ways: each
// 16-byte image (the last one padded with zeros) as one line through Print, and the whole
// input as a kernel listing, with and without an un-compactor. Checks what any input must
// give: one printable line per image ending in its only line feed, of bounded length and the
// same each time; a listing of one line per instruction whose offsets follow the instruction
// sizes, with a trailing partial instruction reported as such.
//
// Layout: byte 0 picks the family (its low two bits: 3, 4, 6 or 7); the rest are the images.
// One family per run, not all four: the disassembler's cost is the same for each, and the
// corpus holds every image under every family, so a run costs a quarter and reaches as far.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "GHAL3D/gen4/isa/CGen4EUDisassembler.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/CGen4EUKernelDisassembler.h"
#include "fuzz/FuzzCheck.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace
{
using gfxfuzz::Check;

// Expands a compacted instruction into its own bytes with the compaction bit cleared, or
// refuses when its opcode is odd: enough to reach both listing paths.
class EchoUncompactor : public CEUInstructionUncompactor
{
public:
    bool UnCompact(const SEUInstruction& compacted, SEUInstruction& native) const override
    {
        Check(compacted.DW[2] == 0 && compacted.DW[3] == 0);
        if ((compacted.DW[0] & 1) != 0)
        {
            return false;
        }
        native = compacted;
        native.Set(EU_FIELD_COMPACTION_CONTROL, 0);
        native.DW[3] = compacted.DW[1] ^ 0xA5A5A5A5u;
        return true;
    }
};

size_t LineCount(const char* text)
{
    size_t lines = 0;
    for (const char* c = text; *c != '\0'; ++c)
    {
        Check(*c == '\n' || (*c >= 0x20 && *c < 0x7F));
        lines += *c == '\n';
    }
    return lines;
}

void CheckLine(const CGen4EUInstructionDecoder& d)
{
    tSTD::CString<CAllocator> line;
    d.Print(line);
    const char* text = line;
    Check(text != nullptr);
    const size_t length = std::strlen(text);
    Check(length == line.GetLength() && length > 1 && length < 400);
    Check(text[length - 1] == '\n' && LineCount(text) == 1);

    tSTD::CString<CAllocator> again;
    d.Print(again);
    Check(again.GetLength() == line.GetLength() && std::strcmp(again, text) == 0);
}

void CheckListing(CGen4EUInstructionDecoder& d, const uint8_t* data, size_t size,
                  const CEUInstructionUncompactor* uncompactor)
{
    tSTD::CString<CAllocator> listing;
    const size_t listed =
        CGen4EUKernelDisassembler::Disassemble(d, data, size, listing, uncompactor);
    Check(listed <= size);
    Check(d.GetOpCode() == 0 && d.GetSrcImmediate() == 0);

    // Walk the instructions the way the listing must have, and match its line starts.
    size_t offset = 0;
    size_t instructions = 0;
    while (offset < size)
    {
        const size_t length =
            CGen4EUKernelDisassembler::InstructionSize(data + offset, size - offset);
        if (length == 0)
        {
            break;
        }
        offset += length;
        ++instructions;
    }
    Check(offset == listed);
    const bool partial = listed < size;
    const char* text = listing;
    if (size == 0)
    {
        Check(text == nullptr);
        return;
    }
    Check(text != nullptr && LineCount(text) == instructions + (partial ? 1 : 0));
    Check(std::strncmp(text, "0x0000: ", 8) == 0);
    Check(!partial || std::strstr(text, "*** PARTIAL INSTRUCTION, ") != nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize)
{
    static const unsigned int families[] = {3, 4, 6, 7};
    if (inputSize == 0)
    {
        return 0;
    }
    const unsigned int family = families[input[0] & 3];
    const uint8_t* data = input + 1;
    const size_t size = inputSize - 1;
    const EchoUncompactor uncompactor;
    const PLATFORM platform = {10, 7, family};
    CGen4EUInstructionDecoder* d = nullptr;
    if (CGen4EUInstructionDecoder::Create(platform, d) != 1)
    {
        std::abort();
    }
    size_t offset = 0;
    do
    {
        SEUInstruction image = {};
        const size_t n = size - offset < sizeof(image) ? size - offset : sizeof(image);
        if (n != 0)
        {
            std::memcpy(&image, data + offset, n);
        }
        d->SetInstruction(&image);
        CheckLine(*d);
        d->SetInstruction(nullptr);
        offset += n;
    } while (offset < size);

    CheckListing(*d, data, size, nullptr);
    CheckListing(*d, data, size, &uncompactor);
    CGen4EUInstructionDecoder::Delete(d);
    return 0;
}
