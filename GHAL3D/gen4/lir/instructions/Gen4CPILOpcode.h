// Gen4CPILOpcode.h: GHAL3D::GEN4_CPIL_OPCODE, the operations of the channel-parallel (vertex
// and geometry) LIR instructions: the ALU instruction takes 0-85 less the comparison values,
// the comparison instruction 23-27 and 43-46, the sample instruction 92-108. Each class keeps
// the number in its own opcode field and refuses the values of the others.
//
// Types in the names: F float, D signed 32-bit integer, U unsigned 32-bit integer, VF a packed
// vector of four 8-bit restricted floats; the _I suffix marks an immediate operand.
//
// Also GHAL3D::g_cConvertSwizzle, the map from a swizzle selector (bits 2c and 2c + 1 of a
// swizzle) to the channel it reads.
#pragma once

#include <cstdint>

namespace GHAL3D
{
enum GEN4_CPIL_OPCODE : uint32_t
{
    GEN4_CPIL_OPCODE_MOV_I = 0,
    GEN4_CPIL_OPCODE_VFMOV_I = 1,
    GEN4_CPIL_OPCODE_FTOI = 2,
    GEN4_CPIL_OPCODE_ITOF = 3,
    GEN4_CPIL_OPCODE_FTOU = 4,
    GEN4_CPIL_OPCODE_UTOF = 5,
    GEN4_CPIL_OPCODE_MOV = 6,
    GEN4_CPIL_OPCODE_FMOV = 7,
    GEN4_CPIL_OPCODE_FCOS = 8,
    GEN4_CPIL_OPCODE_FEXP2 = 9,
    GEN4_CPIL_OPCODE_FFRC = 10,
    GEN4_CPIL_OPCODE_FLOG2 = 11,
    GEN4_CPIL_OPCODE_FRCP = 12,
    GEN4_CPIL_OPCODE_FACOS = 13,
    GEN4_CPIL_OPCODE_FATAN = 14,
    GEN4_CPIL_OPCODE_FRNDD = 15,
    GEN4_CPIL_OPCODE_FRNDE = 16,
    GEN4_CPIL_OPCODE_FRNDZ = 17,
    GEN4_CPIL_OPCODE_FRNDU = 18,
    GEN4_CPIL_OPCODE_FRSQ = 19,
    GEN4_CPIL_OPCODE_FSIN = 20,
    GEN4_CPIL_OPCODE_FSQRT = 21,
    GEN4_CPIL_OPCODE_NOT = 22,
    // Comparisons with an immediate (the comparison instruction).
    GEN4_CPIL_OPCODE_FCMP_I = 23,
    GEN4_CPIL_OPCODE_VFCMP_I = 24,
    GEN4_CPIL_OPCODE_ICMP_I = 26,
    GEN4_CPIL_OPCODE_UCMP_I = 27,
    GEN4_CPIL_OPCODE_FADD_I = 28,
    GEN4_CPIL_OPCODE_VFADD_I = 29,
    GEN4_CPIL_OPCODE_FMUL_I = 30,
    GEN4_CPIL_OPCODE_VFMUL_I = 31,
    GEN4_CPIL_OPCODE_ADD_I = 34,
    GEN4_CPIL_OPCODE_UADD_I = 35,
    GEN4_CPIL_OPCODE_INTMUL_I = 36,
    GEN4_CPIL_OPCODE_UINTMUL_I = 37,
    GEN4_CPIL_OPCODE_MUL_I = 38,
    GEN4_CPIL_OPCODE_UMUL_I = 39,
    GEN4_CPIL_OPCODE_OR_I = 40,
    GEN4_CPIL_OPCODE_AND_I = 41,
    GEN4_CPIL_OPCODE_XOR_I = 42,
    // Comparisons of two registers (the comparison instruction).
    GEN4_CPIL_OPCODE_FCMP = 43,
    GEN4_CPIL_OPCODE_FCMPN = 44,
    GEN4_CPIL_OPCODE_ICMP = 45,
    GEN4_CPIL_OPCODE_UCMP = 46,
    GEN4_CPIL_OPCODE_AND = 47,
    GEN4_CPIL_OPCODE_OR = 48,
    GEN4_CPIL_OPCODE_ASR = 49,
    GEN4_CPIL_OPCODE_SHL = 50,
    GEN4_CPIL_OPCODE_SHR = 51,
    GEN4_CPIL_OPCODE_XOR = 52,
    GEN4_CPIL_OPCODE_FADD = 53,
    GEN4_CPIL_OPCODE_FMUL = 54,
    GEN4_CPIL_OPCODE_FPOW = 55,
    GEN4_CPIL_OPCODE_ADD = 56,
    GEN4_CPIL_OPCODE_FDP2 = 57,
    GEN4_CPIL_OPCODE_FDP3 = 58,
    GEN4_CPIL_OPCODE_FDP4 = 59,
    GEN4_CPIL_OPCODE_INTMUL = 60,
    GEN4_CPIL_OPCODE_UINTMUL = 61,
    GEN4_CPIL_OPCODE_IDIV = 62,
    GEN4_CPIL_OPCODE_IREM = 63,
    GEN4_CPIL_OPCODE_UDIV = 64,
    GEN4_CPIL_OPCODE_UREM = 65,
    GEN4_CPIL_OPCODE_UMUL = 66,
    GEN4_CPIL_OPCODE_FSINCOS = 67,
    GEN4_CPIL_OPCODE_FMAD_II = 68,
    GEN4_CPIL_OPCODE_MAD_II = 69,
    GEN4_CPIL_OPCODE_UMAD_II = 70,
    GEN4_CPIL_OPCODE_FMAD_IR = 71,
    GEN4_CPIL_OPCODE_FMAD_RI = 72,
    GEN4_CPIL_OPCODE_MAD_IR = 73,
    GEN4_CPIL_OPCODE_MAD_RI = 74,
    GEN4_CPIL_OPCODE_UMAD_IR = 75,
    GEN4_CPIL_OPCODE_UMAD_RI = 76,
    GEN4_CPIL_OPCODE_FSEL_I = 77,
    GEN4_CPIL_OPCODE_SEL_I = 78,
    GEN4_CPIL_OPCODE_USEL_I = 79,
    GEN4_CPIL_OPCODE_FMAD = 80,
    GEN4_CPIL_OPCODE_MAD = 81,
    GEN4_CPIL_OPCODE_UMAD = 82,
    GEN4_CPIL_OPCODE_FSEL = 83,
    GEN4_CPIL_OPCODE_SEL = 84,
    GEN4_CPIL_OPCODE_USEL = 85,
    // Sampler messages (the sample instruction).
    GEN4_CPIL_OPCODE_LOAD = 92,
    GEN4_CPIL_OPCODE_SAMPLE_L = 93,
    GEN4_CPIL_OPCODE_SAMPLE_C = 95,
    GEN4_CPIL_OPCODE_SAMPLE_G = 96,
    GEN4_CPIL_OPCODE_SAMPLE_C_SIMD8 = 98,
    GEN4_CPIL_OPCODE_RESINFO = 99,
    GEN4_CPIL_OPCODE_RESINFO_UINT = 100,
    GEN4_CPIL_OPCODE_RESINFO_FLOAT = 101,
    GEN4_CPIL_OPCODE_LOAD_MERGED = 102,
    GEN4_CPIL_OPCODE_GEN6_LOAD = 103,
    GEN4_CPIL_OPCODE_GEN6_SAMPLE_L = 104,
    GEN4_CPIL_OPCODE_GEN6_SAMPLE_D = 105,
    GEN4_CPIL_OPCODE_GEN6_SAMPLE_G = 106,
    GEN4_CPIL_OPCODE_GEN6_SAMPLE_C = 107,
    GEN4_CPIL_OPCODE_GEN6_RESINFO = 108,
};

// Selector value -> channel: the identity, x y z w.
inline constexpr unsigned int g_cConvertSwizzle[4] = {0, 1, 2, 3};
} // namespace GHAL3D
