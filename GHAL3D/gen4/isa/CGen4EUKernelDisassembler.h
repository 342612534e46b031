// CGen4EUKernelDisassembler.h: GHAL3D::CGen4EUKernelDisassembler, the listing of a whole kernel
// binary (native and compacted instructions) one line per instruction with its byte offset,
// for tests and for reports of the kernels the driver compiles; and
// GHAL3D::CEUInstructionUncompactor, the interface through which a compacted instruction is
// expanded for that listing.
//
// The kernel is read as a plain byte stream of any length and alignment: bit 29 of an
// instruction's first dword tells a compacted 8-byte instruction from a native 16-byte one.
// Each line is the offset as "0x%04X: " followed by:
//   - a native instruction: its disassembly line (the decoder's Print);
//   - a compacted instruction, when an un-compactor is given and expands it: the line of its
//     native form, whose options then carry ", Compacted";
//   - a compacted instruction otherwise: "*** COMPACTED INSTRUCTION, 0x%08X 0x%08X" with its
//     two dwords;
//   - a trailing part of an instruction (fewer than 4 bytes, or fewer than the 8 or 16 bytes
//     its first dword announces): "*** PARTIAL INSTRUCTION, N bytes:" and the bytes in hex.
// Every line ends with a line feed. Nothing is read outside the given range.
#pragma once

#include <cstddef>
#include <cstdint>

#include "G4HDL/Platform.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/CGen4EUDisassembler.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"

namespace GHAL3D
{
// Expands compacted instructions for the listing; instruction compaction provides one.
class CEUInstructionUncompactor
{
public:
    virtual ~CEUInstructionUncompactor() = default;
    // compacted holds the 8 bytes of a compacted instruction followed by 8 zero bytes (the form
    // compaction leaves in place). Returns true with the native form in native, or false when
    // the instruction cannot be expanded (it is then listed by its two dwords).
    virtual bool UnCompact(const G4HDL::SEUInstruction& compacted,
                           G4HDL::SEUInstruction& native) const = 0;
};

class CGen4EUKernelDisassembler
{
public:
    static constexpr size_t NATIVE_INSTRUCTION_SIZE = 16;
    static constexpr size_t COMPACTED_INSTRUCTION_SIZE = 8;

    // The size of the instruction that starts at bytes (16 native, 8 compacted), or 0 when the
    // available bytes hold only part of it.
    static size_t InstructionSize(const uint8_t* bytes, size_t available);

    // Appends the listing of size bytes at kernel (nothing for a null kernel) through the
    // caller's decoder, which is left pointing at no instruction. Returns the number of bytes
    // listed as whole instructions; the rest, if any, is the partial tail.
    static size_t Disassemble(CGen4EUInstructionDecoder& decoder, const void* kernel, size_t size,
                              CDisassemblyText& text,
                              const CEUInstructionUncompactor* uncompactor = nullptr);

    // The same with a decoder of the platform's family, made for the call: 1 on success, else
    // the decoder factory's result (10 an unsupported family, 8 out of memory) and no text.
    static RETVAL Disassemble(PLATFORM platform, const void* kernel, size_t size,
                              CDisassemblyText& text,
                              const CEUInstructionUncompactor* uncompactor = nullptr);
};
} // namespace GHAL3D
