// SEUInstruction.h: G4HDL::SEUInstruction, the 128-bit native EU instruction, with the
// hardware codes of its fields and the bit positions of every field.
//
// The instruction is four little-endian dwords D0..D3; instruction bit n is bit n % 32 of
// dword n / 32. No field straddles two dwords, so every field is read and written as a
// masked part of one dword, leaving every other bit as it was. The encoders write the record,
// the decoder reads it, and code that patches single fields (jump counts, dependency bits)
// uses the same field table below, so the layout lives in one place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace G4HDL
{
// Hardware opcode numbers (7 bits).
enum EU_OPCODE : unsigned int
{
    EU_OPCODE_ILLEGAL = 0,
    EU_OPCODE_MOV = 1,
    EU_OPCODE_SEL = 2,
    EU_OPCODE_NOT = 4,
    EU_OPCODE_AND = 5,
    EU_OPCODE_OR = 6,
    EU_OPCODE_XOR = 7,
    EU_OPCODE_SHR = 8,
    EU_OPCODE_SHL = 9,
    EU_OPCODE_RSR = 10,
    EU_OPCODE_RSL = 11,
    EU_OPCODE_ASR = 12,
    EU_OPCODE_CMP = 16,
    EU_OPCODE_CMPN = 17,
    EU_OPCODE_JMPI = 32,
    EU_OPCODE_IF = 34,
    EU_OPCODE_IFF = 35,
    EU_OPCODE_ELSE = 36,
    EU_OPCODE_ENDIF = 37,
    EU_OPCODE_DO = 38,
    EU_OPCODE_WHILE = 39,
    EU_OPCODE_BREAK = 40,
    EU_OPCODE_CONT = 41,
    EU_OPCODE_HALT = 42,
    EU_OPCODE_MSAVE = 44,
    EU_OPCODE_MRESTORE = 45,
    EU_OPCODE_PUSH = 46,
    EU_OPCODE_POP = 47,
    EU_OPCODE_WAIT = 48,
    EU_OPCODE_SEND = 49,
    EU_OPCODE_SENDC = 50, // the second send opcode; treated as a send everywhere
    EU_OPCODE_ADD = 64,
    EU_OPCODE_MUL = 65,
    EU_OPCODE_AVG = 66,
    EU_OPCODE_FRC = 67,
    EU_OPCODE_RNDU = 68,
    EU_OPCODE_RNDD = 69,
    EU_OPCODE_RNDE = 70,
    EU_OPCODE_RNDZ = 71,
    EU_OPCODE_MAC = 72,
    EU_OPCODE_MACH = 73,
    EU_OPCODE_LZD = 74,
    EU_OPCODE_SAD2 = 80,
    EU_OPCODE_SADA2 = 81,
    EU_OPCODE_DP4 = 84,
    EU_OPCODE_DPH = 85,
    EU_OPCODE_DP3 = 86,
    EU_OPCODE_DP2 = 87,
    EU_OPCODE_DPA2 = 88,
    EU_OPCODE_LINE = 89,
    EU_OPCODE_PLANE = 90,
    EU_OPCODE_NENOP = 125, // no-operation that is also the compaction padding
    EU_OPCODE_NOP = 126,
};

// Both send opcodes.
constexpr bool IsSendOpcode(unsigned int opcode)
{
    return opcode == EU_OPCODE_SEND || opcode == EU_OPCODE_SENDC;
}

enum EU_ACCESS_MODE : unsigned int
{
    EU_ACCESS_MODE_ALIGN1 = 0,
    EU_ACCESS_MODE_ALIGN16 = 1,
};

// Bit 0 is the no-mask bit (instruction bit 9), bit 1 the no-channel-enable-mask bit (28).
enum EU_MASK_CONTROL : unsigned int
{
    EU_MASK_CONTROL_NORMAL = 0,
    EU_MASK_CONTROL_NOMASK = 1,
    EU_MASK_CONTROL_NOCMASK = 2,
    EU_MASK_CONTROL_NOMASK_NOCMASK = 3, // not used
};

enum EU_DEPENDENCY_CONTROL : unsigned int
{
    EU_DEPENDENCY_CONTROL_NORMAL = 0,
    EU_DEPENDENCY_CONTROL_NODDCLR = 1,
    EU_DEPENDENCY_CONTROL_NODDCHK = 2,
    EU_DEPENDENCY_CONTROL_NODDCLR_NODDCHK = 3,
};

enum EU_COMPRESSION_CONTROL : unsigned int
{
    EU_COMPRESSION_CONTROL_NONE = 0,
    EU_COMPRESSION_CONTROL_SECHALF = 1,
    // "Compr", or "Compr4" when the destination is an MRF register with bit 7 of its number set
    EU_COMPRESSION_CONTROL_COMPRESSED = 2,
};

enum EU_THREAD_CONTROL : unsigned int
{
    EU_THREAD_CONTROL_NORMAL = 0,
    EU_THREAD_CONTROL_ATOMIC = 1,
    EU_THREAD_CONTROL_SWITCH = 2,
};

enum EU_PREDICATE_CONTROL_ALIGN1 : unsigned int
{
    EU_PREDICATE_CONTROL_ALIGN1_NONE = 0,
    EU_PREDICATE_CONTROL_ALIGN1_NORMAL = 1,
    EU_PREDICATE_CONTROL_ALIGN1_ANYV = 2,
    EU_PREDICATE_CONTROL_ALIGN1_ALLV = 3,
    EU_PREDICATE_CONTROL_ALIGN1_ANY2H = 4,
    EU_PREDICATE_CONTROL_ALIGN1_ALL2H = 5,
    EU_PREDICATE_CONTROL_ALIGN1_ANY4H = 6,
    EU_PREDICATE_CONTROL_ALIGN1_ALL4H = 7,
    EU_PREDICATE_CONTROL_ALIGN1_ANY8H = 8,
    EU_PREDICATE_CONTROL_ALIGN1_ALL8H = 9,
    EU_PREDICATE_CONTROL_ALIGN1_ANY16H = 10,
    EU_PREDICATE_CONTROL_ALIGN1_ALL16H = 11,
};

enum EU_PREDICATE_CONTROL_ALIGN16 : unsigned int
{
    EU_PREDICATE_CONTROL_ALIGN16_NONE = 0,
    EU_PREDICATE_CONTROL_ALIGN16_NORMAL = 1,
    EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_X = 2,
    EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_Y = 3,
    EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_Z = 4,
    EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_W = 5,
    EU_PREDICATE_CONTROL_ALIGN16_ANY4H = 6,
    EU_PREDICATE_CONTROL_ALIGN16_ALL4H = 7,
};

enum EU_CONDITIONAL_MODIFIER : unsigned int
{
    EU_CONDITIONAL_MODIFIER_NONE = 0,
    EU_CONDITIONAL_MODIFIER_Z = 1,
    EU_CONDITIONAL_MODIFIER_NZ = 2,
    EU_CONDITIONAL_MODIFIER_G = 3,
    EU_CONDITIONAL_MODIFIER_GE = 4,
    EU_CONDITIONAL_MODIFIER_L = 5,
    EU_CONDITIONAL_MODIFIER_LE = 6,
    EU_CONDITIONAL_MODIFIER_R = 7,
    EU_CONDITIONAL_MODIFIER_O = 8,
};

enum EU_REGISTER_FILE : unsigned int
{
    EU_REGISTER_FILE_ARF = 0, // architecture registers: null, address, accumulator, flag, ...
    EU_REGISTER_FILE_GRF = 1,
    EU_REGISTER_FILE_MRF = 2,
    EU_REGISTER_FILE_IMM = 3,
};

// Element types; as an immediate, 5 is a vector of four restricted floats and 6 a vector of
// eight 4-bit signed integers.
enum EU_REGISTER_TYPE : unsigned int
{
    EU_REGISTER_TYPE_UD = 0,
    EU_REGISTER_TYPE_D = 1,
    EU_REGISTER_TYPE_UW = 2,
    EU_REGISTER_TYPE_W = 3,
    EU_REGISTER_TYPE_UB = 4,
    EU_REGISTER_TYPE_B = 5,
    EU_REGISTER_TYPE_VF = 5,
    EU_REGISTER_TYPE_HF = 6,
    EU_REGISTER_TYPE_V = 6,
    EU_REGISTER_TYPE_F = 7,
};

// Kind of an architecture register, already in the position of the register number's high
// nibble.
enum EU_ARCHITECTURE_REGISTER_TYPE : unsigned int
{
    EU_ARCHITECTURE_REGISTER_TYPE_NULL = 0x00,
    EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS = 0x10,
    EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR = 0x20,
    EU_ARCHITECTURE_REGISTER_TYPE_FLAG = 0x30,
    EU_ARCHITECTURE_REGISTER_TYPE_MASK = 0x40,
    EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK = 0x50,
    EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK_DEPTH = 0x60,
    EU_ARCHITECTURE_REGISTER_TYPE_STATE = 0x70,
    EU_ARCHITECTURE_REGISTER_TYPE_CONTROL = 0x80,
    EU_ARCHITECTURE_REGISTER_TYPE_NOTIFICATION_COUNT = 0x90,
    EU_ARCHITECTURE_REGISTER_TYPE_IP = 0xA0,
};

enum EU_CHANNEL : unsigned int
{
    EU_CHANNEL_X = 0,
    EU_CHANNEL_Y = 1,
    EU_CHANNEL_Z = 2,
    EU_CHANNEL_W = 3,
};

// A field of the instruction: bits Hi..Lo (instruction bit numbers), both in one dword.
struct EUField
{
    unsigned char Hi;
    unsigned char Lo;
};

// The same field of source i (source 1 lies 32 bits above source 0).
constexpr EUField EUSourceField(EUField source0Field, unsigned int i)
{
    return EUField{static_cast<unsigned char>(source0Field.Hi + 32 * i),
                   static_cast<unsigned char>(source0Field.Lo + 32 * i)};
}

// Instruction header (D0).
constexpr EUField EU_FIELD_OPCODE{6, 0};
constexpr EUField EU_FIELD_ACCESS_MODE{8, 8};
constexpr EUField EU_FIELD_MASK_CONTROL_NOMASK{9, 9};
constexpr EUField EU_FIELD_DEPENDENCY_CONTROL{11, 10};
constexpr EUField EU_FIELD_COMPRESSION_CONTROL{13, 12};
constexpr EUField EU_FIELD_THREAD_CONTROL{15, 14};
constexpr EUField EU_FIELD_PREDICATE_CONTROL{19, 16};
constexpr EUField EU_FIELD_PREDICATE_INVERSE{20, 20};
constexpr EUField EU_FIELD_EXECUTION_SIZE{23, 21};
constexpr EUField EU_FIELD_CONDITIONAL_MODIFIER{27, 24}; // the first message register of a send
constexpr EUField EU_FIELD_MASK_CONTROL_NOCMASK{28, 28};
constexpr EUField EU_FIELD_COMPACTION_CONTROL{29, 29};
constexpr EUField EU_FIELD_DEBUG_CONTROL{30, 30};
constexpr EUField EU_FIELD_SATURATE{31, 31};

// Operand files and types (D1 bits 47:32).
constexpr EUField EU_FIELD_DST_REGISTER_FILE{33, 32};
constexpr EUField EU_FIELD_DST_REGISTER_TYPE{36, 34};
constexpr EUField EU_FIELD_SRC0_REGISTER_FILE{38, 37};
constexpr EUField EU_FIELD_SRC0_REGISTER_TYPE{41, 39};
constexpr EUField EU_FIELD_SRC1_REGISTER_FILE{43, 42};
constexpr EUField EU_FIELD_SRC1_REGISTER_TYPE{46, 44};

// Destination (D1 bits 63:48).
constexpr EUField EU_FIELD_DST_SUBREGISTER{52, 48};          // Align1 direct, bytes
constexpr EUField EU_FIELD_DST_ADDRESS_IMMEDIATE{57, 48};    // Align1 indirect, bytes
constexpr EUField EU_FIELD_DST_WRITE_MASK{51, 48};           // Align16: 48 x .. 51 w
constexpr EUField EU_FIELD_DST_HALF{52, 52};                 // Align16 direct: second 16 bytes
constexpr EUField EU_FIELD_DST_ADDRESS_IMMEDIATE16{57, 52};  // Align16 indirect, 16-byte units
constexpr EUField EU_FIELD_DST_REGISTER_NUMBER{60, 53};      // bit 60: MRF "Compr4" marker
constexpr EUField EU_FIELD_DST_REGISTER_NUMBER_LOW7{59, 53}; // the register proper
constexpr EUField EU_FIELD_DST_COMPR4{60, 60};
constexpr EUField EU_FIELD_DST_ARCHITECTURE_KIND{60, 57};
constexpr EUField EU_FIELD_DST_ARCHITECTURE_NUMBER{56, 53};
constexpr EUField EU_FIELD_DST_ADDRESS_SUBREGISTER{60, 58};
constexpr EUField EU_FIELD_DST_HORIZONTAL_STRIDE{62, 61};
constexpr EUField EU_FIELD_DST_ADDRESS_MODE{63, 63};

// Source 0 (D2); EUSourceField(field, 1) gives source 1's (D3).
constexpr EUField EU_FIELD_SRC_SUBREGISTER{68, 64};         // Align1 direct, bytes
constexpr EUField EU_FIELD_SRC_ADDRESS_IMMEDIATE{73, 64};   // Align1 indirect, bytes
constexpr EUField EU_FIELD_SRC_SWIZZLE_XY{67, 64};          // Align16: x 65:64, y 67:66
constexpr EUField EU_FIELD_SRC_HALF{68, 68};                // Align16 direct
constexpr EUField EU_FIELD_SRC_ADDRESS_IMMEDIATE16{73, 68}; // Align16 indirect, 16-byte units
constexpr EUField EU_FIELD_SRC_REGISTER_NUMBER{76, 69};
constexpr EUField EU_FIELD_SRC_ARCHITECTURE_KIND{76, 73};
constexpr EUField EU_FIELD_SRC_ARCHITECTURE_NUMBER{72, 69};
constexpr EUField EU_FIELD_SRC_INDIRECT_KIND{71, 68}; // source 0 indirect: byte 8's high nibble
constexpr EUField EU_FIELD_SRC_ADDRESS_SUBREGISTER{76, 74};
constexpr EUField EU_FIELD_SRC_ABSOLUTE{77, 77};
constexpr EUField EU_FIELD_SRC_NEGATE{78, 78};
constexpr EUField EU_FIELD_SRC_ADDRESS_MODE{79, 79};
constexpr EUField EU_FIELD_SRC_HORIZONTAL_STRIDE{81, 80};
constexpr EUField EU_FIELD_SRC_SWIZZLE_ZW{83, 80}; // Align16: z 81:80, w 83:82
constexpr EUField EU_FIELD_SRC_WIDTH{84, 82};
constexpr EUField EU_FIELD_SRC_REGION{87, 80}; // Align1 region byte, without vertical stride bit 3
constexpr EUField EU_FIELD_SRC_VERTICAL_STRIDE{88, 85};

// The rest of D2 and D3.
constexpr EUField EU_FIELD_FLAG_SUBREGISTER{89, 89};
constexpr EUField EU_FIELD_SHARED_FUNCTION_ID{95, 92}; // sends on core family 7
constexpr EUField EU_FIELD_IMMEDIATE{127, 96};         // any immediate source, the whole of D3
constexpr EUField EU_FIELD_DESCRIPTOR_FUNCTION_ID{123, 120}; // sends, first-generation family
constexpr EUField EU_FIELD_END_OF_THREAD{127, 127};
constexpr EUField EU_FIELD_CONDITIONAL_BRANCH_JIP{63, 48};
constexpr EUField EU_FIELD_BREAK_JIP{111, 96};
constexpr EUField EU_FIELD_BREAK_UIP{127, 112};

struct SEUInstruction
{
    uint32_t DW[4];

    // The field's value, right-aligned.
    constexpr uint32_t Get(EUField f) const
    {
        return (DW[(f.Lo >> 5) & 3] >> (f.Lo & 31)) & Mask(f);
    }
    constexpr bool GetBit(unsigned int bit) const
    {
        return ((DW[(bit >> 5) & 3] >> (bit & 31)) & 1) != 0;
    }

    // Writes the value, masked to the field's width; every other bit is kept.
    constexpr void Set(EUField f, uint32_t value)
    {
        const uint32_t mask = Mask(f) << (f.Lo & 31);
        uint32_t& dw = DW[(f.Lo >> 5) & 3];
        dw = (dw & ~mask) | ((value << (f.Lo & 31)) & mask);
    }
    constexpr void SetBit(unsigned int bit, bool value)
    {
        Set(EUField{static_cast<unsigned char>(bit), static_cast<unsigned char>(bit)},
            value ? 1u : 0u);
    }

    static constexpr uint32_t Mask(EUField f)
    {
        return f.Hi - f.Lo >= 31 ? 0xFFFFFFFFu : ((1u << (f.Hi - f.Lo + 1)) - 1u);
    }
};

static_assert(sizeof(SEUInstruction) == 16, "a native EU instruction is 128 bits");
static_assert(alignof(SEUInstruction) == 4, "the record needs no alignment beyond 4 bytes");
static_assert(offsetof(SEUInstruction, DW) == 0, "D0 comes first");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "SEUInstruction keeps its dwords in host order, which must be little-endian"
#endif
} // namespace G4HDL

namespace G6HDL
{
// Later-generation instruction fields whose setters are empty hooks here.
enum EU_WREN_CONTROL : unsigned int;
enum EU_ACCWR_CONTROL : unsigned int;
} // namespace G6HDL
