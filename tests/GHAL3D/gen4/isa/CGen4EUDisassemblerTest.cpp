// Tests of the EU disassembly line: one table of raw instruction images, each with the line
// written out by hand, on the decoders of every core family; the opcode table as a whole; the
// fragments no formatter uses; and the line under allocation failure.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4EUDisassembler.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace
{
constexpr uint32_t ARF = 0, GRF = 1, MRF = 2, IMM = 3;
// What a type code means depends on the operand it sits in. Code 6 prints :hf for a destination,
// ERROR for a register source and :v for an immediate. Code 5 serves here as the packed float
// immediate, and code 4 has no immediate form, so the byte immediate row expects ERRORERROR.
constexpr uint32_t UD = 0, D = 1, UW = 2, W = 3, UB = 4, VF = 5, HF = 6, F = 7;

// An instruction image built field by field; every operand helper writes the raw fields the
// decoder reads, so an expected line depends on nothing but the bit layout.
class I
{
public:
    // executionSize is the code in the field, a power of two: the default 3 prints (8), 4 prints
    // (16) and 0 prints (1). Code 6 stands for no size and prints ERROR.
    explicit I(uint32_t opcode, uint32_t executionSize = 3)
    {
        Set(EU_FIELD_OPCODE, opcode);
        Set(EU_FIELD_EXECUTION_SIZE, executionSize);
    }
    // Returns the object itself so that a whole instruction is one chained expression. When the
    // chain starts from a temporary, its result has to be copied into a value within that
    // expression, as the table rows and the named images do; a reference kept beyond it would
    // dangle.
    I& Set(EUField field, uint32_t value)
    {
        m_Image.Set(field, value);
        return *this;
    }
    // Changes how the decoder reads the operand bits, not the bits themselves, so the caller has
    // to pair it with the operand helpers whose names end in 16. The call may come anywhere in the
    // chain, since it writes a field of its own.
    I& Align16() { return Set(EU_FIELD_ACCESS_MODE, 1); }

    // Align1 direct destination; number is the whole 8-bit field.
    I& Dst(uint32_t file, uint32_t type, uint32_t number, uint32_t sub = 0, uint32_t hstride = 1)
    {
        DstType(file, type);
        Set(EU_FIELD_DST_REGISTER_NUMBER, number);
        // Counted in bytes, while the printed line counts elements: 6 with type W prints r2.3,
        // because a word takes two bytes.
        Set(EU_FIELD_DST_SUBREGISTER, sub);
        return Set(EU_FIELD_DST_HORIZONTAL_STRIDE, hstride);
    }
    // addressSub picks the a0 element and immediate is the offset added to it: 1 and 64 print
    // r[a0.1,64]. The address fields occupy the bits that hold the register number and
    // sub-register of a direct operand, so an image takes either this helper or Dst, not both.
    I& DstIndirect(uint32_t file, uint32_t type, uint32_t addressSub, uint32_t immediate)
    {
        DstType(file, type);
        Set(EU_FIELD_DST_ADDRESS_MODE, 1);
        Set(EU_FIELD_DST_ADDRESS_SUBREGISTER, addressSub);
        Set(EU_FIELD_DST_ADDRESS_IMMEDIATE, immediate);
        return Set(EU_FIELD_DST_HORIZONTAL_STRIDE, 1);
    }
    I& Dst16(uint32_t file, uint32_t type, uint32_t number, uint32_t half, uint32_t mask)
    {
        DstType(file, type);
        Set(EU_FIELD_DST_REGISTER_NUMBER, number);
        // A single bit takes the place of the byte offset. Half 1 starts at byte 16, which is
        // element 4 for type F, so register 2 prints as r2.4.
        Set(EU_FIELD_DST_HALF, half);
        // Bit 0 is x and bit 3 is w: 5 prints xz, 15 prints xyzw and 0 leaves nothing after the
        // dot. A null destination prints no mask at all.
        Set(EU_FIELD_DST_WRITE_MASK, mask);
        return Set(EU_FIELD_DST_HORIZONTAL_STRIDE, 1);
    }
    I& DstIndirect16(uint32_t file, uint32_t type, uint32_t addressSub, uint32_t immediate16,
                     uint32_t mask)
    {
        DstType(file, type);
        Set(EU_FIELD_DST_ADDRESS_MODE, 1);
        Set(EU_FIELD_DST_ADDRESS_SUBREGISTER, addressSub);
        // Held in units of 16 bytes and printed scaled, so 3 comes out as 48.
        Set(EU_FIELD_DST_ADDRESS_IMMEDIATE16, immediate16);
        return Set(EU_FIELD_DST_WRITE_MASK, mask);
    }

    // Align1 direct source; the default region codes 4, 3, 1 are <8;8,1>.
    I& Src(unsigned int i, uint32_t file, uint32_t type, uint32_t number, uint32_t sub = 0,
           uint32_t vstride = 4, uint32_t width = 3, uint32_t hstride = 1)
    {
        SrcType(i, file, type);
        // For the ARF file the number has two parts: the high nibble is the kind of register and
        // the low nibble tells which one. 0x91 prints n1 and 0x31 prints f1.
        S(i, EU_FIELD_SRC_REGISTER_NUMBER, number);
        S(i, EU_FIELD_SRC_SUBREGISTER, sub);
        // These are codes, not counts. 0, 0, 0 is the scalar region <0;1,0>, and codes without a
        // meaning, such as vertical stride 12 or width 5, print ERROR in their place.
        return Region(i, vstride, width, hstride);
    }
    // Vertical stride code 15 drops the first number of the region, so the VxH row prints <8,1>
    // where the defaults print <8;8,1>.
    I& SrcIndirect(unsigned int i, uint32_t file, uint32_t type, uint32_t addressSub,
                   uint32_t immediate, uint32_t vstride = 4, uint32_t width = 3,
                   uint32_t hstride = 1)
    {
        SrcType(i, file, type);
        S(i, EU_FIELD_SRC_ADDRESS_MODE, 1);
        S(i, EU_FIELD_SRC_ADDRESS_SUBREGISTER, addressSub);
        // For an indirect ARF source the decoder also takes the kind of register from the high
        // nibble of this value's low byte: 16 (0x10) prints the address register and 32 (0x20)
        // prints acc. Changing the offset in those rows therefore changes the register name as
        // well.
        S(i, EU_FIELD_SRC_ADDRESS_IMMEDIATE, immediate);
        return Region(i, vstride, width, hstride);
    }
    // Align16 source with its vertical stride and the channel selects x, y, z, w.
    I& Src16(unsigned int i, uint32_t file, uint32_t type, uint32_t number, uint32_t half,
             uint32_t vstride, const char* swizzle = "xyzw")
    {
        SrcType(i, file, type);
        S(i, EU_FIELD_SRC_REGISTER_NUMBER, number);
        S(i, EU_FIELD_SRC_HALF, half);
        // Code 3 prints <4>. An Align16 source prints no width or horizontal stride, so the helper
        // leaves both out.
        S(i, EU_FIELD_SRC_VERTICAL_STRIDE, vstride);
        return Swizzle(i, swizzle);
    }
    I& SrcIndirect16(unsigned int i, uint32_t file, uint32_t type, uint32_t addressSub,
                     uint32_t immediate16, uint32_t vstride)
    {
        SrcType(i, file, type);
        S(i, EU_FIELD_SRC_ADDRESS_MODE, 1);
        S(i, EU_FIELD_SRC_ADDRESS_SUBREGISTER, addressSub);
        // Printed as stored, unlike the destination's: 3 gives r[a0.0,3] here, while the same
        // value in DstIndirect16 prints 48.
        S(i, EU_FIELD_SRC_ADDRESS_IMMEDIATE16, immediate16);
        S(i, EU_FIELD_SRC_VERTICAL_STRIDE, vstride);
        return Swizzle(i, "xyzw");
    }
    // i selects the source whose file and type are marked as immediate; the value goes to the same
    // field either way. That field is the fourth word of the image, which also holds the register
    // fields of source 1, so an instruction with an immediate can't have a register as source 1.
    I& Imm(unsigned int i, uint32_t type, uint32_t value)
    {
        SrcType(i, IMM, type);
        return Set(EU_FIELD_IMMEDIATE, value);
    }
    // Takes a field by its source 0 name and maps it to source i, so one helper writes either
    // operand. File and type don't pass through here; SrcType names the field of each source
    // itself.
    I& S(unsigned int i, EUField source0Field, uint32_t value)
    {
        return Set(EUSourceField(source0Field, i), value);
    }

    // The reference points into this object. In PrintLine(7, I(opcode).Image()) the temporary
    // lives until the full expression ends, which covers the whole print.
    const SEUInstruction& Image() const { return m_Image; }

private:
    void DstType(uint32_t file, uint32_t type)
    {
        Set(EU_FIELD_DST_REGISTER_FILE, file);
        Set(EU_FIELD_DST_REGISTER_TYPE, type);
    }
    void SrcType(unsigned int i, uint32_t file, uint32_t type)
    {
        // An index other than 0 lands on source 1.
        Set(i == 0 ? EU_FIELD_SRC0_REGISTER_FILE : EU_FIELD_SRC1_REGISTER_FILE, file);
        Set(i == 0 ? EU_FIELD_SRC0_REGISTER_TYPE : EU_FIELD_SRC1_REGISTER_TYPE, type);
    }
    I& Region(unsigned int i, uint32_t vstride, uint32_t width, uint32_t hstride)
    {
        S(i, EU_FIELD_SRC_VERTICAL_STRIDE, vstride);
        S(i, EU_FIELD_SRC_WIDTH, width);
        return S(i, EU_FIELD_SRC_HORIZONTAL_STRIDE, hstride);
    }
    I& Swizzle(unsigned int i, const char* channels)
    {
        uint32_t c[4];
        for (unsigned int k = 0; k < 4; ++k)
        {
            c[k] = uint32_t(std::strchr("xyzw", channels[k]) - "xyzw");
        }
        // Two bits for each channel, with x, y, z, w coded 0 to 3 and the first channel in the low
        // bits. "wzyx" gives 3, 2, 1, 0, so this field gets 3 | 2 << 2 = 11 and the next one 1 | 0
        // << 2 = 1. The default "xyzw" gives 4 and 14. The string has to hold four of these
        // letters.
        S(i, EU_FIELD_SRC_SWIZZLE_XY, c[0] | c[1] << 2);
        return S(i, EU_FIELD_SRC_SWIZZLE_ZW, c[2] | c[3] << 2);
    }

    // Zeroed, so a field that a row doesn't set holds code 0: no predicate, no saturation, the ARF
    // file, type UD. The expected lines depend on this for everything a row leaves out.
    SEUInstruction m_Image = {};
};

// Only the core family differs between the platforms made here, so a difference in output comes
// from the family.
PLATFORM Family(unsigned int family)
{
    return PLATFORM{10, 7, family};
}

// Makes a new decoder for each call, so nothing carries over from one line to the next. The check
// on Create is of the non-fatal kind because a fatal one returns without a value, which a function
// returning std::string can't do.
std::string PrintLine(unsigned int family, const SEUInstruction& image)
{
    CGen4EUInstructionDecoder* decoder = nullptr;
    EXPECT_EQ(CGen4EUInstructionDecoder::Create(Family(family), decoder), 1u);
    if (decoder == nullptr)
    {
        // An empty string equals none of the expected lines, so the caller's comparison fails too
        // and names the row.
        return "";
    }
    decoder->SetInstruction(&image);
    tSTD::CString<CAllocator> text;
    decoder->Print(text);
    CGen4EUInstructionDecoder::Delete(decoder);
    // Building a std::string from a null pointer is undefined, so a text that converts to null is
    // turned into an empty string first.
    return static_cast<const char*>(text) != nullptr ? static_cast<const char*>(text) : "";
}

// One row of the table. A row whose opcode isn't send must print the same line on families 3, 4, 6
// and 7, because a second test runs it on all four and ignores the family given here.
struct LineCase
{
    const char* name;
    unsigned int family;
    // Held by value: the row copies the image out of the builder chain before the temporary at its
    // start is destroyed.
    I image;
    const char* line;
};

// clang-format off
const LineCase kLines[] = {
    // The two worked examples; add and mul differ only in the mnemonic.
    {"saturated add", 7, I(64).Set(EU_FIELD_SATURATE, 1).Dst(GRF, F, 2).Src(0, GRF, F, 3).Src(1, GRF, F, 4),
     "      add.sat   (8) r2.0<1>:f   r3.0<8;8,1>:f   r4.0<8;8,1>:f   { Align1 }\n"},
    {"saturated mul", 7, I(65).Set(EU_FIELD_SATURATE, 1).Dst(GRF, F, 2).Src(0, GRF, F, 3).Src(1, GRF, F, 4),
     "      mul.sat   (8) r2.0<1>:f   r3.0<8;8,1>:f   r4.0<8;8,1>:f   { Align1 }\n"},
    {"add on family 3", 3, I(64).Set(EU_FIELD_SATURATE, 1).Dst(GRF, F, 2).Src(0, GRF, F, 3).Src(1, GRF, F, 4),
     "      add.sat   (8) r2.0<1>:f   r3.0<8;8,1>:f   r4.0<8;8,1>:f   { Align1 }\n"},
    {"family-7 send", 7,
     I(49).Dst(GRF, UW, 2).Set(EU_FIELD_CONDITIONAL_MODIFIER, 1).Src(0, GRF, UD, 3)
         .Set(EU_FIELD_SHARED_FUNCTION_ID, 5).Imm(1, UD, 0x02110000),
     "     send       (8) r2.0<1>:uw m1 r3.0<8;8,1>:ud 0x05 0x02110000 { Align1 }\n"},
    {"family-7 send ending the thread", 7,
     I(49).Dst(GRF, UW, 2).Set(EU_FIELD_CONDITIONAL_MODIFIER, 1).Src(0, GRF, UD, 3)
         .Set(EU_FIELD_SHARED_FUNCTION_ID, 5).Imm(1, UD, 0x82110000),
     "     send       (8) r2.0<1>:uw m1 r3.0<8;8,1>:ud 0x25 0x02110000 { Align1 }\n"},
    {"family-6 send keeps descriptor bit 31", 6,
     I(49).Dst(GRF, UW, 2).Set(EU_FIELD_CONDITIONAL_MODIFIER, 1).Src(0, GRF, UD, 3)
         .Set(EU_FIELD_SHARED_FUNCTION_ID, 5).Imm(1, UD, 0x82110000),
     "     send       (8) r2.0<1>:uw m1 r3.0<8;8,1>:ud 0x82110000 { Align1 }\n"},
    {"family-4 send with a null payload source", 4,
     I(49, 4).Dst(GRF, UD, 10).Set(EU_FIELD_CONDITIONAL_MODIFIER, 13).Src(0, ARF, UD, 0)
         .Imm(1, UD, 0x0A4A8002),
     "     send      (16) r10.0<1>:ud m13 null 0x0A4A8002 { Align1 }\n"},

    // Opcodes without a row, and the shapes without operands.
    {"opcode 3", 7, I(3).Set(EU_FIELD_SATURATE, 1).Set(EU_FIELD_PREDICATE_CONTROL, 1),
     "*** UNKNOWN INSTRUCTION, opcode = 3\n"},
    {"opcode 50", 7, I(50).Dst(GRF, UD, 2).Src(0, GRF, UD, 3).Imm(1, UD, 0x02110000),
     "*** UNKNOWN INSTRUCTION, opcode = 50\n"},
    {"opcode 127", 6, I(127).Align16(), "*** UNKNOWN INSTRUCTION, opcode = 127\n"},
    {"all-zero image", 7, I(0, 0), "  illegal { Align1 }\n"},
    {"nop", 7, I(126), "      nop { Align1 }\n"},
    {"do", 7, I(38).Set(EU_FIELD_PREDICATE_CONTROL, 1), "       do { Align1 }\n"},
    {"wait", 7, I(48).Dst(ARF, UD, 0x90).Src(0, ARF, UD, 0x90, 0, 0, 0, 0), "     wait n0\n"},
    {"predicated wait", 7,
     I(48).Set(EU_FIELD_PREDICATE_CONTROL, 1).Set(EU_FIELD_PREDICATE_INVERSE, 1)
         .Set(EU_FIELD_FLAG_SUBREGISTER, 1).Src(0, ARF, UD, 0x91),
     "(-f0.1.xyzw   )      wait n1\n"},

    // Predicates.
    {"Align1 predicate 12", 7, I(1).Set(EU_FIELD_PREDICATE_CONTROL, 12).Dst(GRF, F, 2).Src(0, GRF, F, 3),
     "(+f0.0.ERROR      mov       (8) r2.0<1>:f   r3.0<8;8,1>:f   { Align1 }\n"},
    {"Align1 inverted anyv on f0.1", 7,
     I(1).Set(EU_FIELD_PREDICATE_CONTROL, 2).Set(EU_FIELD_PREDICATE_INVERSE, 1)
         .Set(EU_FIELD_FLAG_SUBREGISTER, 1).Dst(GRF, F, 2).Src(0, GRF, F, 3),
     "(-f0.1.anyv   )       mov       (8) r2.0<1>:f   r3.0<8;8,1>:f   { Align1 }\n"},
    {"Align1 predicate 11", 7, I(1).Set(EU_FIELD_PREDICATE_CONTROL, 11).Dst(GRF, F, 2).Src(0, GRF, F, 3),
     "(+f0.0.all16h )       mov       (8) r2.0<1>:f   r3.0<8;8,1>:f   { Align1 }\n"},
    {"Align16 predicate 2", 7,
     I(1).Align16().Set(EU_FIELD_PREDICATE_CONTROL, 2).Dst16(GRF, F, 2, 0, 15).Src16(0, GRF, F, 3, 0, 3),
     "(+f0.0.x      )       mov       (8) r2.0.xyzw:f   r3.0<4>.xyzw:f   { Align16 }\n"},
    {"Align16 predicate 8", 7,
     I(1).Align16().Set(EU_FIELD_PREDICATE_CONTROL, 8).Dst16(GRF, F, 2, 0, 15).Src16(0, GRF, F, 3, 0, 3),
     "(+f0.0.ERROR      mov       (8) r2.0.xyzw:f   r3.0<4>.xyzw:f   { Align16 }\n"},

    // Conditional modifiers (the branch shape prints none).
    {"cmp .l on f0.1", 7,
     I(16).Set(EU_FIELD_CONDITIONAL_MODIFIER, 5).Set(EU_FIELD_FLAG_SUBREGISTER, 1)
         .Dst(ARF, F, 0).Src(0, GRF, F, 3).Src(1, GRF, F, 4),
     "      cmp.l.f0.1         (8) null.0<1>:f   r3.0<8;8,1>:f   r4.0<8;8,1>:f   { Align1 }\n"},
    {"sel .nz", 7,
     I(2).Set(EU_FIELD_CONDITIONAL_MODIFIER, 2).Dst(GRF, F, 2).Src(0, GRF, F, 3).Src(1, GRF, F, 4),
     "      sel.nz.f0.0        (8) r2.0<1>:f   r3.0<8;8,1>:f   r4.0<8;8,1>:f   { Align1 }\n"},
    {"conditional modifier 9", 7,
     I(16).Set(EU_FIELD_CONDITIONAL_MODIFIER, 9).Dst(GRF, F, 2).Src(0, GRF, F, 3).Src(1, GRF, F, 4),
     "      cmpERROR       (8) r2.0<1>:f   r3.0<8;8,1>:f   r4.0<8;8,1>:f   { Align1 }\n"},
    {"if", 7,
     I(34).Set(EU_FIELD_PREDICATE_CONTROL, 1).Set(EU_FIELD_CONDITIONAL_MODIFIER, 2)
         .Dst(ARF, D, 0xA0).Src(0, ARF, D, 0xA0).Imm(1, D, 4),
     "(+f0.0.xyzw   )        if       (8) ip:d   ip:d  0x00000004:d   { Align1 }\n"},
    {"mrestore: no predicate, no conditional modifier", 7,
     I(45, 0).Set(EU_FIELD_PREDICATE_CONTROL, 1).Set(EU_FIELD_CONDITIONAL_MODIFIER, 1)
         .Dst(GRF, UD, 2).Src(0, ARF, UD, 0),
     " mrestore       (1) r2.0<1>:ud  null  { Align1 }\n"},

    // Execution size and options.
    {"execution size 6", 7, I(1, 6).Dst(GRF, F, 2).Src(0, GRF, F, 3),
     "      mov     ERRORr2.0<1>:f   r3.0<8;8,1>:f   { Align1 }\n"},
    {"Compr4: MRF 0x85 is m5", 7,
     I(1, 4).Set(EU_FIELD_COMPRESSION_CONTROL, 2).Dst(MRF, F, 0x85).Src(0, GRF, F, 3),
     "      mov      (16) m5.0<1>:f   r3.0<8;8,1>:f   { Align1, Compr4 }\n"},
    {"Compr with a GRF destination", 7,
     I(1, 4).Set(EU_FIELD_COMPRESSION_CONTROL, 2).Dst(GRF, F, 5).Src(0, GRF, F, 3),
     "      mov      (16) r5.0<1>:f   r3.0<8;8,1>:f   { Align1, Compr }\n"},
    {"every option set", 7,
     I(126).Set(EU_FIELD_COMPRESSION_CONTROL, 1).Set(EU_FIELD_COMPACTION_CONTROL, 1)
         .Set(EU_FIELD_THREAD_CONTROL, 1).Set(EU_FIELD_DEPENDENCY_CONTROL, 3)
         .Set(EU_FIELD_MASK_CONTROL_NOMASK, 1).Set(EU_FIELD_DEBUG_CONTROL, 1),
     "      nop { Align1, SecHalf, Compacted, Atomic, NoDDClr, NoDDChk, NoMask, Breakpoint }\n"},
    {"the other option values", 7,
     I(126).Align16().Set(EU_FIELD_THREAD_CONTROL, 2).Set(EU_FIELD_DEPENDENCY_CONTROL, 2)
         .Set(EU_FIELD_MASK_CONTROL_NOCMASK, 1),
     "      nop { Align16, Switch, NoDDChk, NoCMask }\n"},
    {"option values without a text", 7,
     I(126).Set(EU_FIELD_COMPRESSION_CONTROL, 3).Set(EU_FIELD_THREAD_CONTROL, 3)
         .Set(EU_FIELD_DEPENDENCY_CONTROL, 1).Set(EU_FIELD_MASK_CONTROL_NOMASK, 1)
         .Set(EU_FIELD_MASK_CONTROL_NOCMASK, 1),
     "      nop { Align1ERRORERROR, NoDDClrERROR }\n"},

    // Register operands.
    {"null destination and source", 7, I(1).Dst(ARF, UD, 0).Src(0, ARF, UD, 0),
     "      mov       (8) null.0<1>:ud  null  { Align1 }\n"},
    {"Align16 null destination has no write mask", 7,
     I(1).Align16().Dst16(ARF, F, 0, 0, 15).Src16(0, GRF, F, 3, 0, 3),
     "      mov       (8) null.0:f   r3.0<4>.xyzw:f   { Align16 }\n"},
    {"Align16 empty write mask", 7, I(1).Align16().Dst16(GRF, F, 2, 0, 0).Src16(0, GRF, F, 3, 0, 3),
     "      mov       (8) r2.0.:f   r3.0<4>.xyzw:f   { Align16 }\n"},
    {"Align16 halves, write mask, negation, swizzle", 7,
     I(64).Align16().Dst16(GRF, F, 2, 1, 5).Src16(0, GRF, F, 5, 1, 3).S(0, EU_FIELD_SRC_NEGATE, 1)
         .Src16(1, GRF, F, 6, 0, 3, "wzyx"),
     "      add       (8) r2.4.xz:f   -r5.4<4>.xyzw:f   r6.0<4>.wzyx:f   { Align16 }\n"},
    {"sub-registers in elements", 7,
     I(64).Dst(GRF, W, 2, 6).Src(0, GRF, UB, 3, 31, 0, 0, 0).Src(1, GRF, D, 4, 7, 0, 0, 0),
     "      add       (8) r2.3<1>:w   r3.31<0;1,0>:ub  r4.1<0;1,0>:d   { Align1 }\n"},
    {"negated absolute GRF and absolute MRF sources", 7,
     I(64).Dst(GRF, F, 2).Src(0, GRF, F, 3).S(0, EU_FIELD_SRC_NEGATE, 1).S(0, EU_FIELD_SRC_ABSOLUTE, 1)
         .Src(1, MRF, F, 4).S(1, EU_FIELD_SRC_ABSOLUTE, 1),
     "      add       (8) r2.0<1>:f   -(abs)r3.0<8;8,1>:f   (abs)m4.0<8;8,1>:f   { Align1 }\n"},
    {"half-float destination, source type 6", 7, I(1).Dst(GRF, HF, 2).Src(0, GRF, HF, 3, 4),
     "      mov       (8) r2.0<1>:hf  r3.2<8;8,1>ERROR { Align1 }\n"},
    {"vertical stride 12 and width 5", 7, I(1).Dst(GRF, F, 2).Src(0, GRF, F, 3, 0, 12, 5, 1),
     "      mov       (8) r2.0<1>:f   r3.0ERROR;ERROR1>:f   { Align1 }\n"},
    {"destination in the immediate file", 7, I(1).Dst(IMM, F, 2).Src(0, GRF, F, 3),
     "      mov       (8) ERROR r3.0<8;8,1>:f   { Align1 }\n"},

    // Indirect operands.
    {"indirect source", 7, I(1).Dst(GRF, F, 2).SrcIndirect(0, GRF, F, 0, 32),
     "      mov       (8) r2.0<1>:f   r[a0.0,32]<8;8,1>:f   { Align1 }\n"},
    {"VxH region", 7, I(1).Dst(GRF, F, 2).SrcIndirect(0, GRF, F, 1, 0, 15, 3, 1),
     "      mov       (8) r2.0<1>:f   r[a0.1,0]<8,1>:f   { Align1 }\n"},
    {"indirect destination", 7, I(1).DstIndirect(GRF, F, 1, 64).Src(0, GRF, F, 3),
     "      mov       (8) r[a0.1,64]<1>:f   r3.0<8;8,1>:f   { Align1 }\n"},
    {"Align16 indirect operands", 7,
     I(1).Align16().DstIndirect16(GRF, F, 0, 3, 15).SrcIndirect16(0, GRF, F, 0, 3, 3),
     "      mov       (8) r[a0.0,48].xyzw:f   r[a0.0,3]<4>.xyzw:f   { Align16 }\n"},
    {"indirect address-register source", 7, I(1).Dst(GRF, UD, 2).SrcIndirect(0, ARF, UD, 2, 16),
     "      mov       (8) r2.0<1>:ud  [a0.2,16]:ud  { Align1 }\n"},
    {"indirect accumulator source", 7, I(1).Dst(GRF, F, 2).SrcIndirect(0, ARF, F, 0, 32),
     "      mov       (8) r2.0<1>:f   acc[a0.0,32]:f   { Align1 }\n"},

    // Architecture registers.
    {"accumulator destination", 7, I(1).Dst(ARF, F, 0x20).Src(0, GRF, F, 3),
     "      mov       (8) acc0.0<1>:f   r3.0<8;8,1>:f   { Align1 }\n"},
    {"flag registers", 7, I(1).Dst(ARF, UW, 0x30, 2).Src(0, ARF, UW, 0x31, 0, 0, 0, 0),
     "      mov       (8) f0.1<1>:uw  f1.0<0;1,0>:uw  { Align1 }\n"},
    {"state and control registers", 7, I(1).Dst(ARF, UD, 0x80).Src(0, ARF, UD, 0x70),
     "      mov       (8) cr0:ud  sr0:ud  { Align1 }\n"},
    {"add to the instruction pointer", 7, I(64, 0).Dst(ARF, D, 0xA0).Src(0, ARF, D, 0xA0).Imm(1, D, 0x20),
     "      add       (1) ip:d   ip:d  0x00000020:d   { Align1 }\n"},
    {"mask register with a non-zero number", 7, I(1).Dst(GRF, UD, 2).Src(0, ARF, UD, 0x41, 0, 0, 0, 0),
     "      mov       (8) r2.0<1>:ud  ERRORamask<0;1,0>:ud  { Align1 }\n"},
    {"mask and mask-stack registers", 7, I(1).Dst(ARF, UD, 0x40, 6).Src(0, ARF, UD, 0x50, 16, 0, 0, 0),
     "      mov       (8) cmask<1>:ud  lstack<0;1,0>:ud  { Align1 }\n"},
    {"mask-stack depth, and a mask-stack sub-register without a name", 7,
     I(1).Dst(ARF, UD, 0x60, 2).Src(0, ARF, UD, 0x50, 2, 0, 0, 0),
     "      mov       (8) lmsd<1>:ud  ERROR<0;1,0>:ud  { Align1 }\n"},
    {"architecture kinds without a name", 7, I(1).Dst(ARF, UD, 0xB0).Src(0, ARF, UD, 0xC0),
     "      mov       (8) ERRORERROR ERRORERROR { Align1 }\n"},

    // Immediates.
    {"float immediate after a register source", 7, I(64).Dst(GRF, F, 2).Src(0, GRF, F, 3).Imm(1, F, 0x3F800000),
     "      add       (8) r2.0<1>:f   r3.0<8;8,1>:f  0x3F800000:f   { Align1 }\n"},
    {"word immediate prints its low 16 bits", 7, I(1).Dst(GRF, UW, 2).Imm(0, UW, 0x12345678),
     "      mov       (8) r2.0<1>:uw 0x5678:uw  { Align1 }\n"},
    {"signed word immediate", 7, I(1).Dst(GRF, W, 2).Imm(0, W, 0xFFFF8001),
     "      mov       (8) r2.0<1>:w  0x8001:w   { Align1 }\n"},
    {"vector-float immediate", 7, I(1).Dst(GRF, F, 2).Imm(0, VF, 0x30201000),
     "      mov       (8) r2.0<1>:f  0x30201000:vf  { Align1 }\n"},
    {"vector immediate", 7, I(1).Dst(GRF, W, 2).Imm(0, HF, 0x76543210),
     "      mov       (8) r2.0<1>:w  0x76543210:v   { Align1 }\n"},
    {"byte immediate prints ERROR twice", 7, I(1).Dst(GRF, UD, 2).Imm(0, UB, 0x12),
     "      mov       (8) r2.0<1>:ud ERRORERROR { Align1 }\n"},
};
// clang-format on

TEST(CGen4EUDisassemblerTest, EveryLineAsWritten)
{
    for (const LineCase& c : kLines)
    {
        // Non-fatal, so one wrong line doesn't hide the rows after it.
        EXPECT_EQ(PrintLine(c.family, c.image.Image()), c.line) << c.name;
    }
}

// Every family's decoder prints the same line for instructions other than sends.
TEST(CGen4EUDisassemblerTest, NonSendLinesAreTheSameOnEveryFamily)
{
    for (const LineCase& c : kLines)
    {
        // The text of a send depends on the family. For descriptor 0x82110000 and function 5,
        // family 7 moves bit 31 into the first number and prints 0x25 0x02110000, while family 6
        // prints the one number 0x82110000.
        if (c.image.Image().Get(EU_FIELD_OPCODE) == EU_OPCODE_SEND)
        {
            continue;
        }
        // These are the families the decoder's factory accepts; another number here would make
        // PrintLine return an empty string.
        for (unsigned int family : {3u, 4u, 6u, 7u})
        {
            EXPECT_EQ(PrintLine(family, c.image.Image()), c.line)
                << c.name << ", family " << family;
        }
    }
}

// Only the 52 opcodes of the table have a line of their own; the end row (whose opcode field
// holds that of nop) is never matched.
TEST(CGen4EUDisassemblerTest, OpcodeTableCoversExactlyItsRows)
{
    // The table has one row more than the constant says, and its null mnemonic ends the searches
    // below.
    EXPECT_EQ(opcodeInfoTable[DISASSEMBLER_OPCODE_ROWS].Mnemonic, nullptr);
    unsigned int known = 0;
    // 128 covers every value of the seven-bit opcode field.
    for (uint32_t opcode = 0; opcode < 128; ++opcode)
    {
        const std::string line = PrintLine(7, I(opcode).Image());
        // Must match the disassembler's text exactly. If the wording changed in one place only,
        // opcodes without a row would be taken for known ones and fail the row search.
        const std::string unknown =
            "*** UNKNOWN INSTRUCTION, opcode = " + std::to_string(opcode) + "\n";
        if (line == unknown)
        {
            continue;
        }
        ++known;
        const DisassemblerOpcodeInfo* row = opcodeInfoTable;
        // The mnemonic is tested first, so the search stops at the end row before its opcode,
        // which equals that of nop, can match.
        while (row->Mnemonic != nullptr && row->OpCode != opcode)
        {
            ++row;
        }
        // Fatal, because the mnemonic is formatted with %s next and must not be null there.
        ASSERT_NE(row->Mnemonic, nullptr) << opcode;
        char name[16];
        // Lines without a predicate start with the mnemonic right-aligned in nine columns, so add
        // is preceded by six spaces and illegal by two.
        std::snprintf(name, sizeof(name), "%9s", row->Mnemonic);
        EXPECT_EQ(line.compare(0, 9, name), 0) << line;
        EXPECT_EQ(line.back(), '\n');
        // The first newline found is also the last character, so the text is one single line.
        EXPECT_EQ(line.find('\n'), line.size() - 1);
    }
    // Each known opcode was matched to a row, so equal counts also mean that no two rows share an
    // opcode and that no row goes unused.
    EXPECT_EQ(known, DISASSEMBLER_OPCODE_ROWS);
}

// Calls the fragment directly, since no complete line contains its text.
TEST(CGen4EUDisassemblerTest, FlowControlConditionalModifier)
{
    const struct
    {
        // 0 adds nothing, 8 is the last code listed with a name, and 9 and 15 give ERROR. The flag
        // sub-register is set to 1 in the image but is absent from the expected text, unlike cmp,
        // which prints .l.f0.1.
        uint32_t modifier;
        const char* text;
    } cases[] = {{0, ""}, {1, ".z  "}, {4, ".ge "}, {8, ".o  "}, {9, "ERROR"}, {15, "ERROR"}};
    CGen4EUInstructionDecoder* decoder = nullptr;
    ASSERT_EQ(CGen4EUInstructionDecoder::Create(Family(7), decoder), 1u);
    for (const auto& c : cases)
    {
        // Named rather than temporary, because the decoder is given its address and reads it in a
        // later statement.
        const I image =
            I(39).Set(EU_FIELD_CONDITIONAL_MODIFIER, c.modifier).Set(EU_FIELD_FLAG_SUBREGISTER, 1);
        decoder->SetInstruction(&image.Image());
        tSTD::CString<CAllocator> text;
        // Gives the string content before the call. This shows that the fragment appends instead
        // of replacing, and leaves something to compare when modifier 0 adds nothing.
        text.Append(">");
        disassembleFlowControlConditionalModifier(*decoder, &opcodeInfoTable[20], text);
        EXPECT_EQ(std::string(text), std::string(">") + c.text) << c.modifier;
    }
    CGen4EUInstructionDecoder::Delete(decoder);
}

// A line is appended after what the string holds; when appends fail the fragments that fit stay,
// earlier text is kept and nothing leaks.
TEST(CGen4EUDisassemblerTest, PrintUnderAllocationFailure)
{
    const I image = I(49)
                        .Dst(GRF, UW, 2)
                        .Set(EU_FIELD_CONDITIONAL_MODIFIER, 1)
                        .Src(0, GRF, UD, 3)
                        .Set(EU_FIELD_SHARED_FUNCTION_ID, 5)
                        .Imm(1, UD, 0x02110000);
    const std::string full =
        "before\n     send       (8) r2.0<1>:uw m1 r3.0<8;8,1>:ud 0x05 0x02110000 { Align1 }\n";
    CGen4EUInstructionDecoder* decoder = nullptr;
    ASSERT_EQ(CGen4EUInstructionDecoder::Create(Family(7), decoder), 1u);
    // Set before the failure point is armed, so the failures under test fall in Print.
    decoder->SetInstruction(&image.Image());
    const uint64_t failed = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            tSTD::CString<CAllocator> text;
            // Appended while allocation still works; the seven characters are what the failing
            // runs must keep.
            text.Append("before\n");
            p.Arm();
            decoder->Print(text);
            const std::string printed(static_cast<const char*>(text));
            if (p.Disarm())
            {
                EXPECT_EQ(printed.compare(0, 7, "before\n"), 0);
                // Strictly shorter, since a failed append must lose at least one fragment. The
                // text needn't be a prefix of the full line, because later fragments may still
                // fit.
                EXPECT_LT(printed.size(), full.size());
            }
            else
            {
                EXPECT_EQ(printed, full);
            }
        });
    // Without a run that failed, the branch above for lost fragments would have checked nothing.
    EXPECT_GT(failed, 0u);
    CGen4EUInstructionDecoder::Delete(decoder);
}
} // namespace
