// CGen4VertexShaderKernelLibraryMoves.cpp: the move emitters of the vertex-shader kernel
// library: GRF to MRF payload moves, moves into the flag and address registers, immediate
// moves, and the moves through register-indirect addressing by which a kernel indexes an
// array of registers per vertex.
#include "GHAL3D/gen4/isa/CGen4VertexShaderKernelLibrary.h"

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kInstructionSize = sizeof(SEUInstruction);
// Destination numbers wrap at 256: a firstMRF of 0xFE plus 3 encodes as 0x01.
constexpr unsigned int kMRFNumberMask = 0xFF;

// The address register a0 and the flag register f0 as architecture-register numbers.
constexpr unsigned int kAddressRegister = EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS;
constexpr unsigned int kFlagRegister = EU_ARCHITECTURE_REGISTER_TYPE_FLAG;

// The address sub-registers that hold the GRF locations of the first and the second vertex.
constexpr unsigned int kFirstVertexAddress = 3;
// SetAddressRegisterToIndexableRegister fills a0.0 to a0.7, four words per vertex, so a0.3 is the
// last word of the first vertex and a0.5 the second word of the other. Its final add of 16 touches
// a0.4 only, so a0.5 keeps the unshifted location.
constexpr unsigned int kSecondVertexAddress = 5;
// The first vertex's four channels, as flag bits.
constexpr unsigned short kFirstVertexChannels = 0x000F;
// The address word of the second vertex lies this far into a0, and its register half this
// many bytes further on.
constexpr unsigned int kSecondVertexAddressWord = 4;
// A GRF register is 32 bytes, four dwords for each of the two vertices, so the second vertex's
// half starts at byte 16.
constexpr unsigned int kRegisterHalfBytes = 16;
} // namespace

// For instructions with no operand that can be named to the central emitter: the flag and address
// registers lie outside the GRF, and a register reached through a0 is known only when the kernel
// runs. The four written-register slots and both source slots are therefore marked absent.
RETVAL CGen4VertexShaderKernelLibrary::AddWithoutRegisters(EU_OPCODE opcode,
                                                           const CGen4EUInstructionEncoder* encoder)
{
    return AddVSKernelInstruction(opcode, GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT,
                                  GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT,
                                  GRF_REG_NOT_PRESENT, encoder, kInstructionSize);
}

// Emits one eight-float move per register and stops at the first emission that fails, which leaves
// the earlier moves in the kernel. The body runs before count is tested, so a count of 0 emits one
// move just as a count of 1 does.
RETVAL CGen4VertexShaderKernelLibrary::MoveDataToMRFRegisters(unsigned int firstGRF,
                                                              unsigned int firstMRF,
                                                              unsigned int count)
{
    CGen4EUInstructionEncoder_Align1& e = *m_pAlign1Encoder;
    e.Init();
    e.SetOpCode(EU_OPCODE_MOV);
    e.SetExecutionSize(8);
    RETVAL result = 1;
    unsigned int i = 0;
    do
    {
        e.SetDst(EU_REGISTER_FILE_MRF, (firstMRF + i) & kMRFNumberMask, 0, EU_REGISTER_TYPE_F);
        e.SetSrc(0, EU_REGISTER_FILE_GRF, firstGRF + i, 0, EU_REGISTER_TYPE_F);
        // Rows of four floats, four apart, read elements 0 to 7 in order, which is the full
        // 32-byte register.
        e.SetSrcRegion(0, 4, 4, 1);
        // The emitter learns which GRF is read from this record and not from the encoder's
        // operand, so both must carry the same number on every pass.
        SKernelProgramRegister source = g_cInitGRFKernelProgramRegister;
        source.RegisterNumber = firstGRF + i;
        result = AddVSKernelInstruction(EU_OPCODE_MOV, GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT,
                                        GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT, source,
                                        GRF_REG_NOT_PRESENT, &e, kInstructionSize);
        ++i;
    } while (Succeeded(result) && i < count);
    return result;
}

// Writes a 16-bit immediate to f0.n. One channel is enough, because a single word holds all
// sixteen flag bits.
RETVAL CGen4VertexShaderKernelLibrary::MoveToFlagSubregister(unsigned int n, unsigned short value,
                                                             EU_MASK_CONTROL mask)
{
    CGen4EUInstructionEncoder_Align1& e = *m_pAlign1Encoder;
    e.Init();
    e.SetOpCode(EU_OPCODE_MOV);
    e.SetExecutionSize(1);
    e.SetMaskControl(mask);
    e.SetDst(EU_REGISTER_FILE_ARF, kFlagRegister, n, EU_REGISTER_TYPE_UW);
    e.SetSrcImmediate(0u, static_cast<unsigned int>(value), EU_REGISTER_TYPE_UW);
    return AddWithoutRegisters(EU_OPCODE_MOV, &e);
}

// Common body of the immediate moves. type is what the destination receives and immediateType is
// how the 32 bits of imm are read, so the two may differ, as they do in MoveImmVF.
RETVAL CGen4VertexShaderKernelLibrary::MoveImmediate(const SKernelProgramRegister& dst,
                                                     unsigned int imm, bool saturate,
                                                     EU_PREDICATE_CONTROL_ALIGN1 pred, bool inverse,
                                                     unsigned int flag, EU_MASK_CONTROL mask,
                                                     unsigned int channels, EU_REGISTER_TYPE type,
                                                     EU_REGISTER_TYPE immediateType)
{
    CGen4EUInstructionEncoder_Align1& e = *m_pAlign1Encoder;
    e.Init();
    e.SetOpCode(EU_OPCODE_MOV);
    e.SetExecutionSize(channels);
    e.SetPredicateControl(pred);
    // Inversion matters only together with a predicate: the move then takes effect on the channels
    // whose flag bit is clear.
    e.SetPredicateInverse(inverse);
    e.SetFlagRegisterNumber(flag);
    e.SetMaskControl(mask);
    e.SetDst(FileOf(dst), dst.RegisterNumber, dst.SubRegisterNumber, type);
    e.SetDstSaturate(saturate);
    e.SetSrcImmediate(0u, imm, immediateType);
    return AddVSKernelInstruction(EU_OPCODE_MOV, dst, GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT,
                                  GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT, &e,
                                  kInstructionSize);
}

// A VF immediate packs four 8-bit floats into 32 bits, and the hardware expands them to F. Over
// eight channels the four values are used twice, once for each half of dst.
RETVAL CGen4VertexShaderKernelLibrary::MoveImmVF(const SKernelProgramRegister& dst,
                                                 unsigned int imm, bool saturate,
                                                 EU_PREDICATE_CONTROL_ALIGN1 pred, bool inverse,
                                                 unsigned int flag, EU_MASK_CONTROL mask)
{
    return MoveImmediate(dst, imm, saturate, pred, inverse, flag, mask, 8, EU_REGISTER_TYPE_F,
                         EU_REGISTER_TYPE_VF);
}

// Four dwords fill half a register, so dst.SubRegisterNumber decides which vertex's half is
// written.
RETVAL CGen4VertexShaderKernelLibrary::MoveImmUDFourChannels(const SKernelProgramRegister& dst,
                                                             unsigned int imm, bool saturate,
                                                             EU_PREDICATE_CONTROL_ALIGN1 pred,
                                                             bool inverse, unsigned int flag,
                                                             EU_MASK_CONTROL mask)
{
    return MoveImmediate(dst, imm, saturate, pred, inverse, flag, mask, 4, EU_REGISTER_TYPE_UD,
                         EU_REGISTER_TYPE_UD);
}

// Writes a single dword and leaves the other seven of the register as they were.
RETVAL CGen4VertexShaderKernelLibrary::MoveImmUDOneChannel(const SKernelProgramRegister& dst,
                                                           unsigned int imm, bool saturate,
                                                           EU_PREDICATE_CONTROL_ALIGN1 pred,
                                                           bool inverse, unsigned int flag,
                                                           EU_MASK_CONTROL mask)
{
    return MoveImmediate(dst, imm, saturate, pred, inverse, flag, mask, 1, EU_REGISTER_TYPE_UD,
                         EU_REGISTER_TYPE_UD);
}

// Loads the indexed register of both vertices into dst with one move.
// SetAddressRegisterToIndexableRegister must have set a0 first, and nothing may overwrite a0 in
// between. Only dst is reported to the emitter, since the source number is not known while the
// kernel is built.
RETVAL CGen4VertexShaderKernelLibrary::MoveFromIndirectSrc(const SKernelProgramRegister& dst)
{
    CGen4EUInstructionEncoder_Align1& e = *m_pAlign1Encoder;
    e.Init();
    e.SetOpCode(EU_OPCODE_MOV);
    e.SetExecutionSize(8);
    e.SetDst(FileOf(dst), dst.RegisterNumber, dst.SubRegisterNumber, EU_REGISTER_TYPE_UD);
    e.SetIndirectSrc(0, EU_REGISTER_FILE_GRF, kFirstVertexAddress, 0, EU_REGISTER_TYPE_UD);
    // Eight channels in rows of four make two rows, each with its own address word: a0.3 for the
    // first vertex and a0.4 for the second. Without the 16 bytes added to a0.4, the second vertex
    // would read the low half of its register.
    e.SetIndirectSrcRegion(0, 4, 1);
    return AddVSKernelInstruction(EU_OPCODE_MOV, dst, GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT,
                                  GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT, &e,
                                  kInstructionSize);
}

// Stores src into the indexed register of each vertex. The vertices may address different
// registers, so the store becomes two eight-channel moves, each limited by predication to one
// vertex's four channels. f0.n is overwritten on the way, so it must not hold a condition that is
// still needed.
RETVAL CGen4VertexShaderKernelLibrary::MoveToIndirectDst(const SKernelProgramRegister& src,
                                                         unsigned int n)
{
    RETVAL result = MoveToFlagSubregister(n, kFirstVertexChannels, EU_MASK_CONTROL_NOMASK);
    // The first vertex's channels through a0.3, then the others through a0.5.
    const unsigned int addressSubRegister[2] = {kFirstVertexAddress, kSecondVertexAddress};
    for (unsigned int vertex = 0; vertex < 2 && Succeeded(result); ++vertex)
    {
        CGen4EUInstructionEncoder_Align16& e = *m_pAlign16Encoder;
        e.Init();
        e.SetOpCode(EU_OPCODE_MOV);
        e.SetExecutionSize(8);
        e.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN16_NORMAL);
        // With flag bits 0 to 3 set, the first pass writes channels 0 to 3 and the inverted second
        // pass channels 4 to 7.
        e.SetPredicateInverse(vertex == 1);
        e.SetFlagRegisterNumber(n);
        // Each pass spans eight channels from its address, so channels 4 to 7 of the second pass
        // already fall 16 bytes further on. That is why it goes through the unshifted a0.5 and not
        // a0.4.
        e.SetIndirectDst(EU_REGISTER_FILE_GRF, addressSubRegister[vertex], 0, EU_REGISTER_TYPE_UD);
        // The half of src comes from bit 2 of its dword sub-register.
        e.SetSrc(0, FileOf(src), src.RegisterNumber, src.SubRegisterNumber, EU_REGISTER_TYPE_UD);
        e.SetSrcSwizzle(0, EU_CHANNEL_X, EU_CHANNEL_Y, EU_CHANNEL_Z, EU_CHANNEL_W);
        result = AddVSKernelInstruction(EU_OPCODE_MOV, GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT,
                                        GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT, src,
                                        GRF_REG_NOT_PRESENT, &e, kInstructionSize);
    }
    return result;
}

// Turns a per-vertex index into GRF byte addresses through a table of words held in the GRF; base
// is the table's byte offset and size the bytes between entries. With base 64, size 4 and index 3,
// an address word first becomes 12, then the word stored at byte 76, which is byte 12 of register
// 2. If that word is 160, the first vertex addresses register 5, and a0.4 ends as 176, the upper
// half of that register.
RETVAL CGen4VertexShaderKernelLibrary::SetAddressRegisterToIndexableRegister(
    unsigned int base, unsigned int size, const SKernelProgramRegister& index)
{
    CGen4EUInstructionEncoder_Align1& e = *m_pAlign1Encoder;

    // a0.0 := index * size, each vertex's index taken from the low word of its dword.
    e.Init();
    e.SetOpCode(EU_OPCODE_MUL);
    e.SetExecutionSize(8);
    e.SetDst(EU_REGISTER_FILE_ARF, kAddressRegister, 0, EU_REGISTER_TYPE_UW);
    e.SetSrc(0, FileOf(index), index.RegisterNumber, index.SubRegisterNumber, EU_REGISTER_TYPE_UW);
    // On words, this region picks 0, 2, 4, 6 and then 8, 10, 12, 14, the low halves of eight
    // dwords. The products land in 16-bit address words, so index * size has to stay below 65536.
    e.SetSrcRegion(0, 8, 4, 2);
    e.SetSrcImmediate(1u, size, EU_REGISTER_TYPE_UW);
    RETVAL result = AddVSKernelInstruction(EU_OPCODE_MUL, GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT,
                                           GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT, index,
                                           GRF_REG_NOT_PRESENT, &e, kInstructionSize);
    if (!Succeeded(result))
    {
        return result;
    }

    // a0.0 := the words at GRF byte base + a0.0: one address register per row.
    e.Init();
    e.SetOpCode(EU_OPCODE_MOV);
    e.SetExecutionSize(8);
    e.SetDst(EU_REGISTER_FILE_ARF, kAddressRegister, 0, EU_REGISTER_TYPE_UW);
    // Each channel uses its own product as the address and is then overwritten by the word it
    // fetched, so the products are gone after this move.
    e.SetIndirectSrc(0, EU_REGISTER_FILE_GRF, 0, static_cast<int>(base), EU_REGISTER_TYPE_UW);
    e.SetIndirectSrcRegion(0, 1, 0);
    result = AddWithoutRegisters(EU_OPCODE_MOV, &e);
    if (!Succeeded(result))
    {
        return result;
    }

    // a0.4 += 16: the second vertex addresses the high half of its register.
    e.Init();
    e.SetOpCode(EU_OPCODE_ADD);
    e.SetExecutionSize(1);
    // The add runs on channel 0, which belongs to the first vertex. Without NOMASK, a disabled
    // first vertex would leave the second vertex's address unshifted.
    e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    e.SetDst(EU_REGISTER_FILE_ARF, kAddressRegister, kSecondVertexAddressWord, EU_REGISTER_TYPE_UW);
    e.SetSrc(0, EU_REGISTER_FILE_ARF, kAddressRegister, kSecondVertexAddressWord,
             EU_REGISTER_TYPE_UW);
    e.SetSrcImmediate(1u, kRegisterHalfBytes, EU_REGISTER_TYPE_UW);
    return AddWithoutRegisters(EU_OPCODE_ADD, &e);
}
} // namespace GHAL3D
