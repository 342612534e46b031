// SShaderToken.h: the tokens of the shader IR token stream (the opcode token, the destination
// and source register tokens, the swizzle and write-mask values inside them), the enumerations
// their fields carry, and the opcode vocabulary with its static properties.
//
// Every token is a little-endian word; the source register token is 64 bits, low word first.
// Every setter masks its argument to the width of its field and leaves the other bits of the
// token as they were, so an out-of-range value never spills into a neighbouring field.
//
// The opcode properties (operand counts, operand type class, flag sets) come from one table,
// g_cShaderOpcodeTable, shared by the token queries and by the stream reader and writer of
// CShaderInstruction, so every component that walks tokens agrees on the operand counts.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"

namespace GHAL3D
{
// The shader IR returns the result words 1 (success), 2 (an invalid instruction or an
// unsupported request) and 8 (out of memory).

// The initial result word: success.
inline constexpr RETVAL g_cInitRetVal = 1;

enum SHADER_OPCODE : uint32_t
{
    SHADER_OPCODE_NONE = 0,
    SHADER_OPCODE_MOV = 1,
    SHADER_OPCODE_FCMPSEL = 2,
    SHADER_OPCODE_ICMPSEL = 3,
    SHADER_OPCODE_UCMPSEL = 4,
    SHADER_OPCODE_MOVCND = 5,
    SHADER_OPCODE_MOVSWZ = 6,
    SHADER_OPCODE_FADD = 7,
    SHADER_OPCODE_FACOS = 8,
    SHADER_OPCODE_FASIN = 9,
    SHADER_OPCODE_FATAN = 10,
    SHADER_OPCODE_CLAMP = 11,
    SHADER_OPCODE_FCOS = 12,
    SHADER_OPCODE_FCRS = 13,
    SHADER_OPCODE_FDIV = 14,
    SHADER_OPCODE_FDP2 = 15,
    SHADER_OPCODE_FDP3 = 16,
    SHADER_OPCODE_FDP4 = 17,
    SHADER_OPCODE_FDPH = 18,
    SHADER_OPCODE_FEXP2 = 19,
    SHADER_OPCODE_FEXP = 20,
    SHADER_OPCODE_FFRC = 21,
    SHADER_OPCODE_FLERP = 22,
    SHADER_OPCODE_FLOG2 = 23,
    SHADER_OPCODE_FLOG = 24,
    SHADER_OPCODE_FOP25 = 25,
    SHADER_OPCODE_FOP26 = 26,
    SHADER_OPCODE_FOP27 = 27,
    SHADER_OPCODE_FOP28 = 28,
    SHADER_OPCODE_FOP29 = 29,
    SHADER_OPCODE_FMAD = 30,
    SHADER_OPCODE_FMAX = 31,
    SHADER_OPCODE_FMIN = 32,
    SHADER_OPCODE_FMUL = 33,
    SHADER_OPCODE_FNRM2 = 34,
    SHADER_OPCODE_FNRM3 = 35,
    SHADER_OPCODE_FNRM4 = 36,
    SHADER_OPCODE_FPOW = 37,
    SHADER_OPCODE_FRCP = 38,
    SHADER_OPCODE_FRNDE = 39,
    SHADER_OPCODE_FRNDD = 40,
    SHADER_OPCODE_FRNDU = 41,
    SHADER_OPCODE_FRNDZ = 42,
    SHADER_OPCODE_FRSQ = 43,
    SHADER_OPCODE_FSGN = 44,
    SHADER_OPCODE_FSIN = 45,
    SHADER_OPCODE_FSINCOS = 46,
    SHADER_OPCODE_FSINCOS2 = 47,
    SHADER_OPCODE_FSQRT = 48,
    SHADER_OPCODE_FTAN = 49,
    SHADER_OPCODE_FDDX = 50,
    SHADER_OPCODE_FDDY = 51,
    SHADER_OPCODE_IADD = 52,
    SHADER_OPCODE_IDIV = 53,
    SHADER_OPCODE_IMAD = 54,
    SHADER_OPCODE_IMAX = 55,
    SHADER_OPCODE_IMIN = 56,
    SHADER_OPCODE_IMUL = 57,
    SHADER_OPCODE_IMOV = 58,
    SHADER_OPCODE_UDIV = 59,
    SHADER_OPCODE_UMAD = 60,
    SHADER_OPCODE_UMAX = 61,
    SHADER_OPCODE_UMIN = 62,
    SHADER_OPCODE_UMUL = 63,
    SHADER_OPCODE_FTOI = 64,
    SHADER_OPCODE_FTOU = 65,
    SHADER_OPCODE_ITOF = 66,
    SHADER_OPCODE_UTOF = 67,
    SHADER_OPCODE_AND = 68,
    SHADER_OPCODE_NOT = 69,
    SHADER_OPCODE_OR = 70,
    SHADER_OPCODE_ISHR = 71,
    SHADER_OPCODE_SHL = 72,
    SHADER_OPCODE_USHR = 73,
    SHADER_OPCODE_XOR = 74,
    SHADER_OPCODE_FCMP = 75,
    SHADER_OPCODE_ICMP = 76,
    SHADER_OPCODE_UCMP = 77,
    SHADER_OPCODE_IF_FCMP = 78,
    SHADER_OPCODE_IF_ICMP = 79,
    SHADER_OPCODE_IF_UCMP = 80,
    SHADER_OPCODE_IF = 81,
    SHADER_OPCODE_ELSE = 82,
    SHADER_OPCODE_ENDIF = 83,
    SHADER_OPCODE_LOOP = 84,
    SHADER_OPCODE_ENDLOOP = 85,
    SHADER_OPCODE_CONTINUE = 86,
    SHADER_OPCODE_CONTINUEC = 87,
    SHADER_OPCODE_BREAK = 88,
    SHADER_OPCODE_BREAKC = 89,
    SHADER_OPCODE_BREAK_FCMP = 90,
    SHADER_OPCODE_CALL = 91,
    SHADER_OPCODE_CALLC = 92,
    SHADER_OPCODE_LABEL = 93,
    SHADER_OPCODE_RET = 94,
    SHADER_OPCODE_RETC = 95,
    SHADER_OPCODE_SWITCH = 96,
    SHADER_OPCODE_CASE = 97,
    SHADER_OPCODE_DEFAULT = 98,
    SHADER_OPCODE_ENDSWITCH = 99,
    SHADER_OPCODE_WHILE = 100,
    SHADER_OPCODE_ENDWHILE = 101,
    SHADER_OPCODE_DO = 102,
    SHADER_OPCODE_ENDDOC = 103,
    SHADER_OPCODE_FOR = 104,
    SHADER_OPCODE_ENDFOR = 105,
    SHADER_OPCODE_LD = 106,
    SHADER_OPCODE_SAMPLE = 107,
    SHADER_OPCODE_SAMPLE_B = 108,
    SHADER_OPCODE_SAMPLE_G = 109,
    SHADER_OPCODE_SAMPLE_L = 110,
    SHADER_OPCODE_SAMPLE_P = 111,
    SHADER_OPCODE_SAMPLE_C = 112,
    SHADER_OPCODE_SAMPLE_S8A = 113,
    SHADER_OPCODE_SAMPLE_S8B = 114,
    SHADER_OPCODE_SAMPLE_S8C = 115,
    SHADER_OPCODE_SAMPLE_C2 = 116,
    SHADER_OPCODE_SAMPLE_B2 = 117,
    SHADER_OPCODE_SAMPLE_L2 = 118,
    SHADER_OPCODE_SAMPLE_S8D = 119,
    SHADER_OPCODE_SAMPLE_S8E = 120,
    SHADER_OPCODE_RESINFO_A = 121,
    SHADER_OPCODE_RESINFO = 122,
    SHADER_OPCODE_RESINFO_B = 123,
    SHADER_OPCODE_SAMPLEINFO = 124,
    SHADER_OPCODE_SAMPLEINFO_U = 125,
    SHADER_OPCODE_SAMPLEPOS = 126,
    SHADER_OPCODE_LD_B = 127,
    SHADER_OPCODE_SAMPLE_X = 128,
    SHADER_OPCODE_SAMPLE_Y = 129,
    SHADER_OPCODE_DISCARD_FCMP = 130,
    SHADER_OPCODE_DISCARD_ICMP = 131,
    SHADER_OPCODE_DISCARD_UCMP = 132,
    SHADER_OPCODE_DISCARD = 133,
    SHADER_OPCODE_CUT = 134,
    SHADER_OPCODE_EMIT = 135,
    SHADER_OPCODE_EMITCUT = 136,
    SHADER_OPCODE_LD_UAV_TYPED = 137,
    SHADER_OPCODE_STORE_UAV_TYPED = 138,
    SHADER_OPCODE_LD_RAW = 139,
    SHADER_OPCODE_LD_STRUCTURED = 140,
    SHADER_OPCODE_STORE_RAW = 141,
    SHADER_OPCODE_STORE_STRUCTURED = 142,
    SHADER_OPCODE_ATOMIC0 = 143,
    SHADER_OPCODE_ATOMIC1 = 144,
    SHADER_OPCODE_ATOMIC2 = 145,
    SHADER_OPCODE_ATOMIC3 = 146,
    SHADER_OPCODE_ATOMIC4 = 147,
    SHADER_OPCODE_ATOMIC5 = 148,
    SHADER_OPCODE_ATOMIC6 = 149,
    SHADER_OPCODE_ATOMIC7 = 150,
    SHADER_OPCODE_ATOMIC8 = 151,
    SHADER_OPCODE_IMM_ATOMIC_AC0 = 152,
    SHADER_OPCODE_IMM_ATOMIC_AC1 = 153,
    SHADER_OPCODE_IMM_ATOMIC0 = 154,
    SHADER_OPCODE_IMM_ATOMIC1 = 155,
    SHADER_OPCODE_IMM_ATOMIC2 = 156,
    SHADER_OPCODE_IMM_ATOMIC3 = 157,
    SHADER_OPCODE_IMM_ATOMIC4 = 158,
    SHADER_OPCODE_IMM_ATOMIC5 = 159,
    SHADER_OPCODE_IMM_ATOMIC6 = 160,
    SHADER_OPCODE_IMM_ATOMIC7 = 161,
    SHADER_OPCODE_IMM_ATOMIC8 = 162,
    SHADER_OPCODE_IMM_ATOMIC9 = 163,
    SHADER_OPCODE_UNUSED164 = 164, // not used; the decomposers reject it
    SHADER_OPCODE_END = 165,       // ends every shader: an opcode token and nothing else
};

// The last opcode that has operands and flags; every opcode above it has none.
inline constexpr uint32_t g_cLastShaderOpcodeWithOperands = SHADER_OPCODE_IMM_ATOMIC9;

enum SHADER_COMPARISON : uint32_t
{
    SHADER_COMPARISON_NONE = 0,
    SHADER_COMPARISON_GT = 1,
    SHADER_COMPARISON_EQ = 2,
    SHADER_COMPARISON_GE = 3,
    SHADER_COMPARISON_LT = 4,
    SHADER_COMPARISON_NE = 5,
    SHADER_COMPARISON_LE = 6,
};

enum SHADER_CONDITIONAL : uint32_t
{
    SHADER_CONDITIONAL_NONE = 0,
    SHADER_CONDITIONAL_ZERO = 1,    // the test holds when the tested source is zero
    SHADER_CONDITIONAL_NONZERO = 2, // the test holds when the tested source is non-zero
    SHADER_CONDITIONAL_3 = 3,       // passes the instruction checks; the decomposers refuse it
};

// Carried in the opcode token and never interpreted by the shader IR.
typedef uint32_t SHADER_SYNC;

// Type class of an opcode's source operands.
enum SHADER_OPCODE_TYPE : uint32_t
{
    SHADER_OPCODE_TYPE_NONE = 0,
    SHADER_OPCODE_TYPE_FLOAT = 1,
    SHADER_OPCODE_TYPE_INT = 2,
    SHADER_OPCODE_TYPE_UINT = 3, // unsigned integer or bit pattern
};

enum SHADER_REGISTER_FILE : uint32_t
{
    SHADER_REGISTER_FILE_NONE = 0,
    SHADER_REGISTER_FILE_TEMP = 1,
    SHADER_REGISTER_FILE_INPUT = 2,
    SHADER_REGISTER_FILE_OUTPUT = 3,
    SHADER_REGISTER_FILE_SAMPLER = 4,
    SHADER_REGISTER_FILE_RESOURCE = 5,
    SHADER_REGISTER_FILE_CONSTANT_BUFFER = 6,
    SHADER_REGISTER_FILE_CONSTANT = 7,
    SHADER_REGISTER_FILE_PREDICATE = 8,
    SHADER_REGISTER_FILE_IMMEDIATE = 9,
    SHADER_REGISTER_FILE_FILE10 = 10,
    SHADER_REGISTER_FILE_FILE11 = 11,
    SHADER_REGISTER_FILE_FILE12 = 12,
    SHADER_REGISTER_FILE_TESS_INPUT13 = 13,
    SHADER_REGISTER_FILE_TESS_INPUT14 = 14,
    SHADER_REGISTER_FILE_FILE15 = 15,
    SHADER_REGISTER_FILE_FILE16 = 16,
    SHADER_REGISTER_FILE_FILE17 = 17,
    SHADER_REGISTER_FILE_FILE18 = 18,
    SHADER_REGISTER_FILE_UAV = 19,
    SHADER_REGISTER_FILE_TGSM = 20,
    SHADER_REGISTER_FILE_FILE21 = 21,
    SHADER_REGISTER_FILE_FILE22 = 22,
    SHADER_REGISTER_FILE_FILE23 = 23,
    SHADER_REGISTER_FILE_FILE24 = 24,
};

enum SHADER_CHANNEL : uint32_t
{
    SHADER_CHANNEL_X = 0,
    SHADER_CHANNEL_Y = 1,
    SHADER_CHANNEL_Z = 2,
    SHADER_CHANNEL_W = 3,
};

// Static properties of one opcode.
struct SShaderOpcodeInfo
{
    uint8_t m_destinationCount;
    uint8_t m_sourceCount;
    uint8_t m_type;  // SHADER_OPCODE_TYPE, or g_cShaderOpcodeTypeBySource
    uint8_t m_flags; // SHADER_OPCODE_FLAG_* bits
};

// Type class chosen per source: source 0 unsigned, source 1 signed, any other none.
inline constexpr uint8_t g_cShaderOpcodeTypeBySource = 4;

enum : uint8_t
{
    SHADER_OPCODE_FLAG_COMPARISON = 0x01,   // the comparison field must be non-zero
    SHADER_OPCODE_FLAG_CONDITIONAL = 0x02,  // the conditional field must be non-zero
    SHADER_OPCODE_FLAG_LABEL = 0x04,        // a label word follows the sources
    SHADER_OPCODE_FLAG_FLOW_CONTROL = 0x08, // opcodes 78 to 105
    SHADER_OPCODE_FLAG_SAMPLE = 0x10,       // opcodes 107 to 120, 128 and 129
};

// Indexed by the opcode byte; every entry above g_cLastShaderOpcodeWithOperands is zero.
struct SShaderOpcodeTable
{
    SShaderOpcodeInfo m_entries[256];
};
extern const SShaderOpcodeTable g_cShaderOpcodeTable;

// Four 2-bit channel selectors in the low 8 bits; selector i (bits 2i, 2i+1) names the
// source channel that destination channel i reads.
struct SShaderSwizzle
{
    uint32_t m_value;

    constexpr SShaderSwizzle() : m_value(0xE4) {}
    constexpr explicit SShaderSwizzle(uint32_t value) : m_value(value) {}

    // Clears the whole value and sets all four selectors to c.
    void Replicate(SHADER_CHANNEL c)
    {
        const uint32_t s = static_cast<uint32_t>(c) & 3u;
        m_value = s | (s << 2) | (s << 4) | (s << 6);
    }
    constexpr bool IsReplicate() const
    {
        const uint32_t s = m_value & 3u;
        return (m_value & 0xFFu) == (s | (s << 2) | (s << 4) | (s << 6));
    }
    // Selector i; 0 for an index outside 0 to 3.
    constexpr SHADER_CHANNEL operator[](int i) const
    {
        return (i < 0 || i > 3) ? SHADER_CHANNEL_X
                                : static_cast<SHADER_CHANNEL>((m_value >> (2 * i)) & 3u);
    }
    constexpr bool operator==(const SShaderSwizzle& other) const
    {
        return ((m_value ^ other.m_value) & 0xFFu) == 0;
    }
    constexpr bool operator!=(const SShaderSwizzle& other) const { return !(*this == other); }
};

// Four channel bits in the low 4 bits, bit i for channel i.
struct SShaderWriteMask
{
    uint32_t m_value;

    constexpr SShaderWriteMask() : m_value(0x0F) {}
    constexpr explicit SShaderWriteMask(uint32_t value) : m_value(value) {}

    // Bit i; false for an index outside 0 to 3.
    constexpr bool operator[](int i) const
    {
        return i >= 0 && i <= 3 && ((m_value >> i) & 1u) != 0;
    }
    constexpr bool operator==(const SShaderWriteMask& other) const
    {
        return ((m_value ^ other.m_value) & 0x0Fu) == 0;
    }
    constexpr bool operator!=(const SShaderWriteMask& other) const { return !(*this == other); }
};

inline constexpr SShaderSwizzle g_cInitShaderSwizzle(0xE4);
inline constexpr SShaderWriteMask g_cInitShaderWriteMask(0x0F);

namespace ShaderTokenBits
{
// Replaces the bits of mask in word with value shifted to shift, masking value to the field.
template <class T> constexpr T Place(T word, T mask, unsigned shift, T value)
{
    return (word & ~mask) | ((value << shift) & mask);
}
} // namespace ShaderTokenBits

// One 32-bit word: opcode (bits 0-7), comparison (8-10), conditional (11-12), partial
// precision (13), predicate enable (14), comment enable (15), sync (16-19); bits 20-31 are
// reserved and carried unchanged.
struct SShaderOpcodeToken
{
    uint32_t m_value;

    constexpr SShaderOpcodeToken() : m_value(0) {}
    constexpr explicit SShaderOpcodeToken(uint32_t value) : m_value(value) {}

    void SetOpcode(SHADER_OPCODE opcode) { m_value = Put(0xFFu, 0, opcode); }
    constexpr SHADER_OPCODE GetOpcode() const
    {
        return static_cast<SHADER_OPCODE>(m_value & 0xFFu);
    }
    void SetComparison(SHADER_COMPARISON comparison) { m_value = Put(0x700u, 8, comparison); }
    constexpr SHADER_COMPARISON GetComparison() const
    {
        return static_cast<SHADER_COMPARISON>((m_value >> 8) & 7u);
    }
    void SetConditional(SHADER_CONDITIONAL conditional) { m_value = Put(0x1800u, 11, conditional); }
    constexpr SHADER_CONDITIONAL GetConditional() const
    {
        return static_cast<SHADER_CONDITIONAL>((m_value >> 11) & 3u);
    }
    void SetPartialPrecisionEnable(bool enable) { m_value = Put(1u << 13, 13, enable ? 1u : 0u); }
    constexpr bool GetPartialPrecisionEnable() const { return (m_value >> 13) & 1u; }
    void SetPredicateEnable(bool enable) { m_value = Put(1u << 14, 14, enable ? 1u : 0u); }
    constexpr bool GetPredicateEnable() const { return (m_value >> 14) & 1u; }
    void SetCommentEnable(bool enable) { m_value = Put(1u << 15, 15, enable ? 1u : 0u); }
    constexpr bool GetCommentEnable() const { return (m_value >> 15) & 1u; }
    void SetSync(SHADER_SYNC sync) { m_value = Put(0xF0000u, 16, sync); }
    constexpr SHADER_SYNC GetSync() const { return (m_value >> 16) & 0xFu; }

    // Type class of source operand `source`; none for opcodes without operands.
    SHADER_OPCODE_TYPE GetOpcodeType(unsigned int source) const
    {
        const uint8_t type = Info().m_type;
        if (type == g_cShaderOpcodeTypeBySource)
        {
            return source == 0   ? SHADER_OPCODE_TYPE_UINT
                   : source == 1 ? SHADER_OPCODE_TYPE_INT
                                 : SHADER_OPCODE_TYPE_NONE;
        }
        return static_cast<SHADER_OPCODE_TYPE>(type);
    }
    unsigned int GetDestinationRegisterCount() const { return Info().m_destinationCount; }
    unsigned int GetSourceRegisterCount() const { return Info().m_sourceCount; }
    bool HasComparison() const { return (Info().m_flags & SHADER_OPCODE_FLAG_COMPARISON) != 0; }
    bool HasConditional() const { return (Info().m_flags & SHADER_OPCODE_FLAG_CONDITIONAL) != 0; }
    bool HasLabel() const { return (Info().m_flags & SHADER_OPCODE_FLAG_LABEL) != 0; }
    bool IsFlowControl() const { return (Info().m_flags & SHADER_OPCODE_FLAG_FLOW_CONTROL) != 0; }
    bool IsSample() const { return (Info().m_flags & SHADER_OPCODE_FLAG_SAMPLE) != 0; }

    const SShaderOpcodeInfo& Info() const
    {
        return g_cShaderOpcodeTable.m_entries[m_value & 0xFFu];
    }

private:
    constexpr uint32_t Put(uint32_t mask, unsigned shift, uint32_t value) const
    {
        return ShaderTokenBits::Place<uint32_t>(m_value, mask, shift, value);
    }
};

// One 32-bit word: number (bits 0-14), file (15-19), write mask (20-23), saturate (24),
// indirect register enable (25), indirect offset enable (26); bits 27-31 reserved.
struct SShaderDestinationRegisterToken
{
    uint32_t m_value;

    constexpr SShaderDestinationRegisterToken() : m_value(0x00F00000u) {}
    constexpr explicit SShaderDestinationRegisterToken(uint32_t value) : m_value(value) {}

    void SetNumber(uint32_t number) { m_value = Put(0x7FFFu, 0, number); }
    constexpr uint32_t GetNumber() const { return m_value & 0x7FFFu; }
    void SetFile(SHADER_REGISTER_FILE file) { m_value = Put(0xF8000u, 15, file); }
    constexpr SHADER_REGISTER_FILE GetFile() const
    {
        return static_cast<SHADER_REGISTER_FILE>((m_value >> 15) & 0x1Fu);
    }
    void SetWriteMask(SShaderWriteMask mask) { m_value = Put(0xF00000u, 20, mask.m_value); }
    constexpr SShaderWriteMask GetWriteMask() const
    {
        return SShaderWriteMask((m_value >> 20) & 0xFu);
    }
    void SetSaturateEnable(bool enable) { m_value = Put(1u << 24, 24, enable ? 1u : 0u); }
    constexpr bool GetSaturateEnable() const { return (m_value >> 24) & 1u; }
    void SetIndirectRegisterEnable(bool enable) { m_value = Put(1u << 25, 25, enable ? 1u : 0u); }
    constexpr bool GetIndirectRegisterEnable() const { return (m_value >> 25) & 1u; }
    void SetIndirectOffsetEnable(bool enable) { m_value = Put(1u << 26, 26, enable ? 1u : 0u); }
    constexpr bool GetIndirectOffsetEnable() const { return (m_value >> 26) & 1u; }
    // Saturate, indirect register and indirect offset all clear.
    constexpr bool HasNoEnables() const { return (m_value & 0x07000000u) == 0; }

private:
    constexpr uint32_t Put(uint32_t mask, unsigned shift, uint32_t value) const
    {
        return ShaderTokenBits::Place<uint32_t>(m_value, mask, shift, value);
    }
};

// 64 bits, low word first: number (bits 0-14; for an immediate the number of immediate words
// that follow), file (15-19), swizzle (20-27), negate (28), absolute (29), address offset
// enable (30), indirect register enable (31), indirect offset enable (32), vertex access
// register enable (33), vertex access offset enable (34); bits 35-63 reserved. Used for every
// register reference that is not a destination.
struct SShaderSourceRegisterToken
{
    uint64_t m_value;

    constexpr SShaderSourceRegisterToken() : m_value(0x0E400000u) {}
    constexpr explicit SShaderSourceRegisterToken(uint64_t value) : m_value(value) {}

    void SetNumber(uint32_t number) { m_value = Put(0x7FFFu, 0, number); }
    constexpr uint32_t GetNumber() const { return static_cast<uint32_t>(m_value & 0x7FFFu); }
    void SetFile(SHADER_REGISTER_FILE file) { m_value = Put(0xF8000u, 15, file); }
    constexpr SHADER_REGISTER_FILE GetFile() const
    {
        return static_cast<SHADER_REGISTER_FILE>((m_value >> 15) & 0x1Fu);
    }
    void SetSwizzle(SShaderSwizzle swizzle) { m_value = Put(0xFF00000u, 20, swizzle.m_value); }
    constexpr SShaderSwizzle GetSwizzle() const
    {
        return SShaderSwizzle(static_cast<uint32_t>((m_value >> 20) & 0xFFu));
    }
    void SetNegateEnable(bool enable) { SetBit(28, enable); }
    constexpr bool GetNegateEnable() const { return GetBit(28); }
    void SetAbsoluteEnable(bool enable) { SetBit(29, enable); }
    constexpr bool GetAbsoluteEnable() const { return GetBit(29); }
    void SetAddressOffsetEnable(bool enable) { SetBit(30, enable); }
    constexpr bool GetAddressOffsetEnable() const { return GetBit(30); }
    void SetIndirectRegisterEnable(bool enable) { SetBit(31, enable); }
    constexpr bool GetIndirectRegisterEnable() const { return GetBit(31); }
    // In a token used as an indirect or vertex-access register, this bit says that one
    // further 64-bit offset word follows that token.
    void SetIndirectOffsetEnable(bool enable) { SetBit(32, enable); }
    constexpr bool GetIndirectOffsetEnable() const { return GetBit(32); }
    void SetVertexAccessRegisterEnable(bool enable) { SetBit(33, enable); }
    constexpr bool GetVertexAccessRegisterEnable() const { return GetBit(33); }
    void SetVertexAccessOffsetEnable(bool enable) { SetBit(34, enable); }
    constexpr bool GetVertexAccessOffsetEnable() const { return GetBit(34); }
    // Bits 28 to 34 all clear.
    constexpr bool HasNoEnables() const { return (m_value & 0x7F0000000ull) == 0; }

    constexpr uint32_t GetLowWord() const { return static_cast<uint32_t>(m_value); }
    constexpr uint32_t GetHighWord() const { return static_cast<uint32_t>(m_value >> 32); }

private:
    constexpr uint64_t Put(uint64_t mask, unsigned shift, uint64_t value) const
    {
        return ShaderTokenBits::Place<uint64_t>(m_value, mask, shift, value);
    }
    void SetBit(unsigned bit, bool enable) { m_value = Put(1ull << bit, bit, enable ? 1u : 0u); }
    constexpr bool GetBit(unsigned bit) const { return ((m_value >> bit) & 1u) != 0; }
};

static_assert(sizeof(SShaderOpcodeToken) == 4, "opcode token is one word");
static_assert(sizeof(SShaderDestinationRegisterToken) == 4, "destination token is one word");
static_assert(sizeof(SShaderSourceRegisterToken) == 8, "source token is two words");
static_assert(sizeof(SShaderSwizzle) == 4 && sizeof(SShaderWriteMask) == 4, "32-bit values");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the token stream is little-endian");

inline constexpr SShaderOpcodeToken g_cInitShaderOpcodeToken(0u);
inline constexpr SShaderDestinationRegisterToken
    g_cInitShaderDestinationRegisterToken(g_cInitShaderWriteMask.m_value << 20);
inline constexpr SShaderSourceRegisterToken
    g_cInitShaderSourceRegisterToken(static_cast<uint64_t>(g_cInitShaderSwizzle.m_value) << 20);

static_assert(g_cInitShaderDestinationRegisterToken.m_value == 0x00F00000u, "default dest");
static_assert(g_cInitShaderSourceRegisterToken.m_value == 0x0E400000u, "default source");
} // namespace GHAL3D
