// CGen4EUDisassemblerOperands.cpp: the operand text of the disassembly line: the destination,
// each source, and the small fragments they are built from (register file letter, register and
// sub-register, indirect address, region, write mask, swizzle, type suffix, source modifier,
// immediate, architecture register name, number and mask register).
//
// Sub-registers are printed in elements of the operand's type: the decoder's byte number,
// masked to five bits, divided by the element size. Every register operand ends in a
// four-character type suffix, which is what separates it from the next fragment.
#include "GHAL3D/gen4/isa/CGen4EUDisassembler.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// N is deduced from the array itself, so the bound follows the table when entries are added or
// removed. A code past the end and a null entry both give "ERROR": in kSourceType code 6 hits a
// null entry, and in kWidth code 5 is past the five entries. The result is a non-null string that
// can go straight to Append.
template <unsigned int N> const char* TextOf(const char* const (&texts)[N], unsigned int code)
{
    return code < N && texts[code] != nullptr ? texts[code] : "ERROR";
}

// Indexed by the raw type code. The texts are padded with blanks to four characters, because the
// padding is the separator before the next fragment.
const char* const kSourceType[] = {":ud ", ":d  ", ":uw ", ":w  ", ":ub ", ":b  ", nullptr, ":f  "};
// Differs from the source table at code 6, which is ":hf " here and has no text there, so the two
// tables cannot be merged.
const char* const kDestinationType[] = {":ud ", ":d  ", ":uw ", ":w  ",
                                        ":ub ", ":b  ", ":hf ", ":f  "};
// For an immediate the same codes name other types: 5 is ":vf " here but ":b  " on a register, 6
// is ":v  ", and 4 has no text.
const char* const kImmediateType[] = {":ud ",  ":d  ", ":uw ", ":w  ",
                                      nullptr, ":vf ", ":v  ", ":f  "};
// Each stride text opens the region bracket, which a later fragment closes. Codes 1 to 9 stand for
// 2^(code-1), so code 4 gives "<8". Codes 10 to 14 are null and print "ERROR". The last entry has
// to stay at index 15, as it is the bare bracket for VERTICAL_STRIDE_VXH.
const char* const kVerticalStride[] = {
    "<0",   "<1",   "<2",    "<4",    "<8",    "<16",   "<32",   "<64",
    "<128", "<256", nullptr, nullptr, nullptr, nullptr, nullptr, "<",
};
constexpr unsigned int VERTICAL_STRIDE_VXH = 15;
// Code n stands for a width of 2^n. The comma is part of the text, so the horizontal stride can
// follow directly.
const char* const kWidth[] = {"1,", "2,", "4,", "8,", "16,"};
// Closes the bracket opened by the vertical stride text. Codes 4, 3 and 1 for vertical stride,
// width and horizontal stride join up as "<8;8,1>".
const char* const kSourceHorizontalStride[] = {"0>", "1>", "2>", "4>"};
// A destination region is a horizontal stride alone, so these texts carry both brackets.
const char* const kDestinationHorizontalStride[] = {"<0>", "<1>", "<2>", "<4>"};
const char* const kChannel[] = {"x", "y", "z", "w"};

// The name of each architecture register kind, by the kind's high nibble; the mask kinds
// have none (their register name is printed in its place).
const char* const kArchitectureName[] = {
    "null", "a", "acc", "f", "", "", "", "sr", "cr", "n", "ip",
};

// Expects the kind as a multiple of 16: 32 gives index 2, "acc". A kind with low bits set is
// rejected before the division, which would otherwise silently round 33 down to "acc". The table
// ends at 160 ("ip"), so 176 gives "ERROR" through TextOf.
const char* ArchitectureName(unsigned int kind)
{
    return kind % 16 == 0 ? TextOf(kArchitectureName, kind / 16) : "ERROR";
}

// The mask kinds' empty name appends nothing (not even an empty buffer).
void AppendName(const char* name, CDisassemblyText& text)
{
    if (name[0] != '\0')
    {
        text.Append(name);
    }
}

// Turns a byte offset inside a 32-byte register into an element index: byte 20 with 4-byte
// elements gives 5, and byte 40 is first masked to 8. An element size of 0 is treated as 1, which
// avoids a division by zero and prints the byte number itself.
unsigned int InElements(unsigned int byteSubRegister, unsigned int elementSize)
{
    return (byteSubRegister & 31) / (elementSize != 0 ? elementSize : 1);
}

// Decides which operand fragments speak: the destination region is silent in Align16, while write
// mask and swizzle are silent in Align1. Callers can therefore call all of them in a row without
// testing the mode.
bool IsAlign16(const CGen4EUInstructionDecoder& decoder)
{
    return decoder.GetAccessMode() == EU_ACCESS_MODE_ALIGN16;
}

// The name of a mask register by its kind and raw (byte) sub-register number.
const char* MaskRegisterName(unsigned int kind, unsigned int subRegister)
{
    // The sub-register is compared as a byte number and must not go through InElements first, or
    // 2, 4, 6 and 16 would no longer match. A pair without a name leaves the switch and reaches
    // the final "ERROR".
    switch (kind)
    {
    case EU_ARCHITECTURE_REGISTER_TYPE_MASK:
        switch (subRegister)
        {
        case 0:
            return "amask";
        case 2:
            return "imask";
        case 4:
            return "lmask";
        case 6:
            return "cmask";
        }
        break;
    case EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK:
        switch (subRegister)
        {
        case 0:
            return "istack";
        case 16:
            return "lstack";
        }
        break;
    case EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK_DEPTH:
        switch (subRegister)
        {
        case 0:
            return "imsd";
        case 2:
            return "lmsd";
        }
        break;
    }
    return "ERROR";
}

// Appends what follows the register name, so disassembleDstArchitectureRegisterFile has to run
// first. An accumulator numbered 0 at byte 16 with 4-byte elements, stride code 1 and type code 7
// gives "0.4<1>:f  " in Align1, which completes "acc0.4<1>:f  ".
void DestinationArchitectureRest(const CGen4EUInstructionDecoder& decoder, CDisassemblyText& text)
{
    switch (decoder.GetDstArchitectureRegisterType())
    {
    // The null register has no number to print, so the sub-register follows the name directly, as
    // in "null.0<1>:f  ". No write mask is shown for it, even in Align16.
    case EU_ARCHITECTURE_REGISTER_TYPE_NULL:
        disassembleDstArchitectureRegisterSubNumber(decoder, text);
        disassembleDstRegion(decoder, text);
        disassembleDstRegisterType(decoder, text);
        break;
    case EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS:
    case EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR:
    case EU_ARCHITECTURE_REGISTER_TYPE_FLAG:
        disassembleDstArchitectureRegisterNumber(decoder, text);
        disassembleDstArchitectureRegisterSubNumber(decoder, text);
        disassembleDstRegion(decoder, text);
        disassembleDstWriteMask(decoder, text);
        disassembleDstRegisterType(decoder, text);
        break;
    case EU_ARCHITECTURE_REGISTER_TYPE_MASK:
    case EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK:
    case EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK_DEPTH:
        // The name fragment appended nothing for these kinds, so this call supplies the whole
        // register name.
        disassembleDstMaskArchitectureRegister(decoder, text);
        disassembleDstRegion(decoder, text);
        disassembleDstWriteMask(decoder, text);
        disassembleDstRegisterType(decoder, text);
        break;
    case EU_ARCHITECTURE_REGISTER_TYPE_STATE:
    case EU_ARCHITECTURE_REGISTER_TYPE_CONTROL:
        disassembleDstArchitectureRegisterNumber(decoder, text);
        disassembleDstRegisterType(decoder, text);
        break;
    case EU_ARCHITECTURE_REGISTER_TYPE_NOTIFICATION_COUNT:
        disassembleDstArchitectureRegisterNumber(decoder, text);
        break;
    case EU_ARCHITECTURE_REGISTER_TYPE_IP:
        disassembleDstRegisterType(decoder, text);
        break;
    // The name has already been appended by now, so a kind unknown to the name table as well
    // leaves "ERROR" in the line twice.
    default:
        text.Append("ERROR");
        break;
    }
}

// Source counterpart of DestinationArchitectureRest, used for direct addressing. Modifier and name
// must already be in the text.
void SourceArchitectureRest(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                            CDisassemblyText& text)
{
    switch (decoder.GetSrcArchitectureRegisterType(i))
    {
    // A null source shows no sub-register, region or type, unlike a null destination. The single
    // blank stands in for the type suffix as the separator.
    case EU_ARCHITECTURE_REGISTER_TYPE_NULL:
        text.Append(" ");
        break;
    case EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS:
    case EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR:
    case EU_ARCHITECTURE_REGISTER_TYPE_FLAG:
        disassembleSrcArchitectureRegisterNumber(decoder, i, text);
        disassembleSrcArchitectureRegisterSubNumber(decoder, i, text);
        disassembleSrcRegion(decoder, i, text);
        disassembleSrcSwizzle(decoder, i, text);
        disassembleSrcRegisterType(decoder, i, text);
        break;
    case EU_ARCHITECTURE_REGISTER_TYPE_MASK:
    case EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK:
    case EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK_DEPTH:
        disassembleSrcMaskArchitectureRegister(decoder, i, text);
        disassembleSrcRegion(decoder, i, text);
        disassembleSrcSwizzle(decoder, i, text);
        disassembleSrcRegisterType(decoder, i, text);
        break;
    case EU_ARCHITECTURE_REGISTER_TYPE_STATE:
    case EU_ARCHITECTURE_REGISTER_TYPE_CONTROL:
        disassembleSrcArchitectureRegisterNumber(decoder, i, text);
        disassembleSrcRegisterType(decoder, i, text);
        break;
    case EU_ARCHITECTURE_REGISTER_TYPE_NOTIFICATION_COUNT:
        disassembleSrcArchitectureRegisterNumber(decoder, i, text);
        break;
    case EU_ARCHITECTURE_REGISTER_TYPE_IP:
        disassembleSrcRegisterType(decoder, i, text);
        break;
    default:
        text.Append("ERROR");
        break;
    }
}
} // namespace

// The row is unnamed because nothing in a destination's text depends on the opcode. The fragments
// must run in reading order, since they only append: register 12 at byte 8 with 4-byte elements,
// stride code 1 and type code 7 gives "r12.2<1>:f  " in Align1.
void disassembleDestination(const CGen4EUInstructionDecoder& decoder, const DisassemblerOpcodeInfo*,
                            CDisassemblyText& text)
{
    switch (decoder.GetDstRegisterFile())
    {
    case EU_REGISTER_FILE_GRF:
    case EU_REGISTER_FILE_MRF:
        disassembleDstRegisterFile(decoder, text);
        if (decoder.GetDstAddressMode())
        {
            disassembleDstAddress(decoder, text);
        }
        else
        {
            disassembleDstRegisterNumber(decoder, text);
        }
        disassembleDstRegion(decoder, text);
        disassembleDstWriteMask(decoder, text);
        disassembleDstRegisterType(decoder, text);
        break;
    case EU_REGISTER_FILE_ARF:
        // The address mode is not consulted: an architecture destination is always direct.
        disassembleDstArchitectureRegisterFile(decoder, text);
        DestinationArchitectureRest(decoder, text);
        break;
    // An immediate cannot be written to, so a destination in the immediate file ends up here.
    default:
        text.Append("ERROR");
        break;
    }
}

// The row is used just to recognise a send, and may be null; an immediate then gets its type
// suffix like that of an ordinary instruction.
void disassembleSource(const CGen4EUInstructionDecoder& decoder, const DisassemblerOpcodeInfo* row,
                       unsigned int i, CDisassemblyText& text)
{
    switch (decoder.GetSrcRegisterFile(i))
    {
    case EU_REGISTER_FILE_IMM:
        // A send's immediate is its descriptor, which carries no type.
        disassembleSrcImmediate(decoder, i, text);
        if (row == nullptr || !IsSendOpcode(row->OpCode))
        {
            disassembleSrcImmediateRegisterType(decoder, i, text);
        }
        break;
    case EU_REGISTER_FILE_GRF:
    case EU_REGISTER_FILE_MRF:
        // Has to come first: it supplies the blank that sets the source off from the text before
        // it, along with any sign. A negated absolute register 3 reads " -(abs)r3.0<8;8,1>:f  ".
        disassembleSrcModifier(decoder, i, text);
        disassembleSrcRegisterFile(decoder, i, text);
        if (decoder.GetSrcAddressMode(i))
        {
            disassembleSrcAddress(decoder, i, text);
        }
        else
        {
            disassembleSrcRegisterNumber(decoder, i, text);
        }
        disassembleSrcRegion(decoder, i, text);
        disassembleSrcSwizzle(decoder, i, text);
        disassembleSrcRegisterType(decoder, i, text);
        break;
    case EU_REGISTER_FILE_ARF:
        disassembleSrcModifier(decoder, i, text);
        disassembleSrcArchitectureRegisterFile(decoder, i, text);
        // An indirect architecture source shows neither region nor swizzle; the suffix follows the
        // address directly.
        if (decoder.GetSrcAddressMode(i))
        {
            disassembleSrcAddress(decoder, i, text);
            disassembleSrcImmediateRegisterType(decoder, i, text);
        }
        else
        {
            SourceArchitectureRest(decoder, i, text);
        }
        break;
    default:
        text.Append("ERROR");
        break;
    }
}

// disassembleDestination calls this for GRF and MRF alone, so the "ERROR" branch serves direct
// callers.
void disassembleDstRegisterFile(const CGen4EUInstructionDecoder& decoder, CDisassemblyText& text)
{
    switch (decoder.GetDstRegisterFile())
    {
    case EU_REGISTER_FILE_GRF:
        text.Append("r");
        break;
    case EU_REGISTER_FILE_MRF:
        text.Append("m");
        break;
    default:
        text.Append("ERROR");
        break;
    }
}

void disassembleSrcRegisterFile(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                                CDisassemblyText& text)
{
    switch (decoder.GetSrcRegisterFile(i))
    {
    case EU_REGISTER_FILE_GRF:
        text.Append("r");
        break;
    case EU_REGISTER_FILE_MRF:
        text.Append("m");
        break;
    default:
        text.Append("ERROR");
        break;
    }
}

// The number is seven bits: bit 7 of an MRF destination's field is the "Compr4" marker.
void disassembleDstRegisterNumber(const CGen4EUInstructionDecoder& decoder, CDisassemblyText& text)
{
    text.AppendFormatted(
        "%u.%u", decoder.GetDstRegisterNumber(),
        InElements(decoder.GetDstSubRegisterNumber(), decoder.GetDstElementSize()));
}

// The register number is printed as the decoder returns it, while the sub-register is converted to
// elements: register 5, byte 6, 2-byte elements gives "5.3".
void disassembleSrcRegisterNumber(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                                  CDisassemblyText& text)
{
    text.AppendFormatted(
        "%u.%u", decoder.GetSrcRegisterNumber(i),
        InElements(decoder.GetSrcSubRegisterNumber(i), decoder.GetSrcElementSize(i)));
}

// The immediate as the decoder reports it: bytes in Align1, a byte offset in Align16.
void disassembleDstAddress(const CGen4EUInstructionDecoder& decoder, CDisassemblyText& text)
{
    // The address sub-register is printed as the decoder gives it, without InElements. The file
    // letter is already in the text, so sub-register 2 with immediate 16 reads "r[a0.2,16]".
    text.AppendFormatted("[a0.%u,%u]", decoder.GetDstAddressSubRegisterNumber(),
                         decoder.GetDstAddressImmediate());
}

// The immediate as the decoder reports it: bytes in Align1, 16-byte units in Align16.
void disassembleSrcAddress(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                           CDisassemblyText& text)
{
    text.AppendFormatted("[a0.%u,%u]", decoder.GetSrcAddressSubRegisterNumber(i),
                         decoder.GetSrcAddressImmediate(i));
}

// In Align16 nothing is appended, and the write mask fragment describes the destination instead.
void disassembleDstRegion(const CGen4EUInstructionDecoder& decoder, CDisassemblyText& text)
{
    if (!IsAlign16(decoder))
    {
        text.Append(TextOf(kDestinationHorizontalStride, decoder.GetDstHorizontalStride()));
    }
}

// Align1 "<v;w,h>"; the VxH code 15 gives "<w,h>"; Align16 only "<v>".
void disassembleSrcRegion(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                          CDisassemblyText& text)
{
    // A stride code without a text does not stop the region: Align1 goes on with ";", width and
    // horizontal stride, as in "ERROR;8,1>".
    const unsigned int verticalStride = decoder.GetSrcVerticalStride(i);
    text.Append(TextOf(kVerticalStride, verticalStride));
    // The vertical stride texts leave the bracket open, so it is closed here, where width and
    // horizontal stride are not printed: code 3 gives "<4>".
    if (IsAlign16(decoder))
    {
        text.Append(">");
        return;
    }
    // The VxH text is a bare "<", so a semicolon would have no stride before it. Width code 1 and
    // horizontal stride code 0 then read "<2,0>".
    if (verticalStride != VERTICAL_STRIDE_VXH)
    {
        text.Append(";");
    }
    text.Append(TextOf(kWidth, decoder.GetSrcWidth(i)));
    text.Append(TextOf(kSourceHorizontalStride, decoder.GetSrcHorizontalStride(i)));
}

// Align16 only: "." and the enabled channels; no channel gives "." alone.
void disassembleDstWriteMask(const CGen4EUInstructionDecoder& decoder, CDisassemblyText& text)
{
    if (!IsAlign16(decoder))
    {
        return;
    }
    text.Append(".");
    // The channels are tested separately and in the fixed order x, y, z, w, so x and w enabled
    // give ".xw".
    if (decoder.GetDstChannelWriteMaskX())
    {
        text.Append("x");
    }
    if (decoder.GetDstChannelWriteMaskY())
    {
        text.Append("y");
    }
    if (decoder.GetDstChannelWriteMaskZ())
    {
        text.Append("z");
    }
    if (decoder.GetDstChannelWriteMaskW())
    {
        text.Append("w");
    }
}

// Align16 only: all four channel selects, also for the identity swizzle.
void disassembleSrcSwizzle(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                           CDisassemblyText& text)
{
    if (!IsAlign16(decoder))
    {
        return;
    }
    // The position in the text is the channel being fed and the letter is the source channel it
    // reads: selects 2, 1, 0, 3 give ".zyxw", and four zeros give ".xxxx".
    text.Append(".");
    text.Append(TextOf(kChannel, decoder.GetSrcChannelSelectX(i)));
    text.Append(TextOf(kChannel, decoder.GetSrcChannelSelectY(i)));
    text.Append(TextOf(kChannel, decoder.GetSrcChannelSelectZ(i)));
    text.Append(TextOf(kChannel, decoder.GetSrcChannelSelectW(i)));
}

// For a ternary instruction the suffix is a fixed float and the type field is not read. The source
// and immediate suffixes follow the same rule, so the three have to be changed together.
void disassembleDstRegisterType(const CGen4EUInstructionDecoder& decoder, CDisassemblyText& text)
{
    text.Append(decoder.IsTernaryInstruction()
                    ? ":f  "
                    : TextOf(kDestinationType, decoder.GetDstRegisterType()));
}

void disassembleSrcRegisterType(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                                CDisassemblyText& text)
{
    text.Append(decoder.IsTernaryInstruction()
                    ? ":f  "
                    : TextOf(kSourceType, decoder.GetSrcRegisterType(i)));
}

void disassembleSrcModifier(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                            CDisassemblyText& text)
{
    // The blank is appended with or without negation. The sign goes before "(abs)" because the
    // negation applies to the absolute value.
    text.Append(decoder.GetSrcModifierNegate(i) ? " -" : " ");
    if (decoder.GetSrcModifierAbsolute(i))
    {
        text.Append("(abs)");
    }
}

// On decoders with an extended descriptor, bit 31 of a send's descriptor is the end-of-thread
// bit, which the extended descriptor byte already shows.
void disassembleSrcImmediate(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                             CDisassemblyText& text)
{
    // The getter takes no source index, as the instruction holds one immediate; i serves just to
    // look up the type. The value is printed as raw bits, so a float 1.0 reads "0x3F800000".
    uint32_t value = decoder.GetSrcImmediate();
    if (decoder.HasExtendedMessageDescriptor() && IsSendOpcode(decoder.GetOpCode()))
    {
        // Clears bit 31 alone: 0x82000001 is printed as 0x02000001. The opcode comes from the
        // decoder here, since this fragment is not given the table row.
        value &= 0x7FFFFFFFu;
    }
    // Tested before the type switch because the type field is not consulted for ternary
    // instructions, whose immediates print in full.
    if (decoder.IsTernaryInstruction())
    {
        text.AppendFormatted("0x%08X", value);
        return;
    }
    switch (decoder.GetSrcRegisterType(i))
    {
    case EU_REGISTER_TYPE_UW:
    case EU_REGISTER_TYPE_W:
        // The mask is needed because %04X sets a minimum width, not a maximum: without it
        // 0x12345678 would print eight digits instead of "0x5678".
        text.AppendFormatted("0x%04X", value & 0xFFFFu);
        break;
    case EU_REGISTER_TYPE_UB:
        // An unsigned byte immediate has no text form, so the error marker takes the place of the
        // value.
        text.Append("ERROR");
        break;
    default:
        text.AppendFormatted("0x%08X", value);
        break;
    }
}

// Kept apart from the value so that disassembleSource can leave the suffix off a send's
// descriptor.
void disassembleSrcImmediateRegisterType(const CGen4EUInstructionDecoder& decoder, unsigned int i,
                                         CDisassemblyText& text)
{
    text.Append(decoder.IsTernaryInstruction()
                    ? ":f  "
                    : TextOf(kImmediateType, decoder.GetSrcRegisterType(i)));
}

void disassembleDstArchitectureRegisterFile(const CGen4EUInstructionDecoder& decoder,
                                            CDisassemblyText& text)
{
    AppendName(ArchitectureName(decoder.GetDstArchitectureRegisterType()), text);
}

// An indirectly addressed address-register source has no name: the address follows.
void disassembleSrcArchitectureRegisterFile(const CGen4EUInstructionDecoder& decoder,
                                            unsigned int i, CDisassemblyText& text)
{
    const unsigned int kind = decoder.GetSrcArchitectureRegisterType(i);
    // Without this early return the name "a" would be put in front of the bracketed address,
    // giving "a[a0.0,0]".
    if (kind == EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS && decoder.GetSrcAddressMode(i))
    {
        return;
    }
    AppendName(ArchitectureName(kind), text);
}

void disassembleDstArchitectureRegisterNumber(const CGen4EUInstructionDecoder& decoder,
                                              CDisassemblyText& text)
{
    // Just the low four bits are the number; the kind is already shown by the name. A value of
    // 0x31 prints "1".
    text.AppendFormatted("%u", decoder.GetDstArchitectureRegisterNumber() & 15);
}

void disassembleSrcArchitectureRegisterNumber(const CGen4EUInstructionDecoder& decoder,
                                              unsigned int i, CDisassemblyText& text)
{
    text.AppendFormatted("%u", decoder.GetSrcArchitectureRegisterNumber(i) & 15);
}

void disassembleDstArchitectureRegisterSubNumber(const CGen4EUInstructionDecoder& decoder,
                                                 CDisassemblyText& text)
{
    // The dot belongs to this fragment, so it can follow a register number ("acc0" and ".4") or,
    // for a null destination, the bare name.
    text.AppendFormatted(
        ".%u", InElements(decoder.GetDstSubRegisterNumber(), decoder.GetDstElementSize()));
}

void disassembleSrcArchitectureRegisterSubNumber(const CGen4EUInstructionDecoder& decoder,
                                                 unsigned int i, CDisassemblyText& text)
{
    text.AppendFormatted(
        ".%u", InElements(decoder.GetSrcSubRegisterNumber(i), decoder.GetSrcElementSize(i)));
}

// A mask register's number nibble must be 0; any other value is flagged before the name.
void disassembleDstMaskArchitectureRegister(const CGen4EUInstructionDecoder& decoder,
                                            CDisassemblyText& text)
{
    if ((decoder.GetDstArchitectureRegisterNumber() & 15) != 0)
    {
        // The marker does not replace the name: a nonzero number with the mask kind and
        // sub-register 0 reads "ERRORamask".
        text.Append("ERROR");
    }
    text.Append(MaskRegisterName(decoder.GetDstArchitectureRegisterType(),
                                 decoder.GetDstSubRegisterNumber()));
}

void disassembleSrcMaskArchitectureRegister(const CGen4EUInstructionDecoder& decoder,
                                            unsigned int i, CDisassemblyText& text)
{
    if ((decoder.GetSrcArchitectureRegisterNumber(i) & 15) != 0)
    {
        text.Append("ERROR");
    }
    // The sub-register is passed on as bytes, because MaskRegisterName matches byte numbers:
    // sub-register 16 of the mask stack gives "lstack".
    text.Append(MaskRegisterName(decoder.GetSrcArchitectureRegisterType(i),
                                 decoder.GetSrcSubRegisterNumber(i)));
}
} // namespace GHAL3D
