// CGen4EUKernelDisassembler.cpp: the kernel listing.
#include "GHAL3D/gen4/isa/CGen4EUKernelDisassembler.h"

#include <cstring>

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// Bit 29 of the first dword (bit 5 of byte 3, the dwords being little-endian).
constexpr unsigned int COMPACTION_BYTE = 3;
constexpr uint8_t COMPACTION_BIT = 1u << 5;

void AppendPartial(const uint8_t* bytes, size_t count, CDisassemblyText& text)
{
    text.AppendFormatted("*** PARTIAL INSTRUCTION, %zu bytes:", count);
    for (size_t b = 0; b < count; ++b)
    {
        text.AppendFormatted(" %02X", bytes[b]);
    }
    text.Append("\n");
}

void AppendCompacted(CGen4EUInstructionDecoder& decoder, const uint8_t* bytes,
                     CDisassemblyText& text, const CEUInstructionUncompactor* uncompactor)
{
    SEUInstruction compacted = {};
    std::memcpy(&compacted, bytes, CGen4EUKernelDisassembler::COMPACTED_INSTRUCTION_SIZE);
    SEUInstruction native = {};
    if (uncompactor != nullptr && uncompactor->UnCompact(compacted, native))
    {
        // The native form keeps the compaction bit, so its options say where it came from.
        native.Set(EU_FIELD_COMPACTION_CONTROL, 1);
        decoder.SetInstruction(&native);
        decoder.Print(text);
        decoder.SetInstruction(nullptr);
        return;
    }
    text.AppendFormatted("*** COMPACTED INSTRUCTION, 0x%08X 0x%08X\n", compacted.DW[0],
                         compacted.DW[1]);
}
} // namespace

size_t CGen4EUKernelDisassembler::InstructionSize(const uint8_t* bytes, size_t available)
{
    if (bytes == nullptr || available <= COMPACTION_BYTE)
    {
        return 0;
    }
    const size_t size = (bytes[COMPACTION_BYTE] & COMPACTION_BIT) != 0 ? COMPACTED_INSTRUCTION_SIZE
                                                                       : NATIVE_INSTRUCTION_SIZE;
    return size <= available ? size : 0;
}

size_t CGen4EUKernelDisassembler::Disassemble(CGen4EUInstructionDecoder& decoder,
                                              const void* kernel, size_t size,
                                              CDisassemblyText& text,
                                              const CEUInstructionUncompactor* uncompactor)
{
    if (kernel == nullptr)
    {
        return 0;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(kernel);
    size_t offset = 0;
    while (offset < size)
    {
        const uint8_t* at = bytes + offset;
        const size_t available = size - offset;
        const size_t length = InstructionSize(at, available);
        // Each line is built on its own and then appended whole: appending copies the listing,
        // so one append per line keeps long listings cheap.
        CDisassemblyText line;
        line.AppendFormatted("0x%04zX: ", offset);
        if (length == 0)
        {
            AppendPartial(at, available, line);
            text.Append(line);
            break;
        }
        if (length == COMPACTED_INSTRUCTION_SIZE)
        {
            AppendCompacted(decoder, at, line, uncompactor);
        }
        else
        {
            // A copy: the kernel need not be aligned, and the decoder reads through its pointer.
            SEUInstruction native;
            std::memcpy(&native, at, sizeof(native));
            decoder.SetInstruction(&native);
            decoder.Print(line);
            decoder.SetInstruction(nullptr);
        }
        text.Append(line);
        offset += length;
    }
    return offset;
}

RETVAL CGen4EUKernelDisassembler::Disassemble(PLATFORM platform, const void* kernel, size_t size,
                                              CDisassemblyText& text,
                                              const CEUInstructionUncompactor* uncompactor)
{
    CGen4EUInstructionDecoder* decoder = nullptr;
    const RETVAL result = CGen4EUInstructionDecoder::Create(platform, decoder);
    if ((result & 1) == 0)
    {
        return result;
    }
    Disassemble(*decoder, kernel, size, text, uncompactor);
    CGen4EUInstructionDecoder::Delete(decoder);
    return 1;
}
} // namespace GHAL3D
