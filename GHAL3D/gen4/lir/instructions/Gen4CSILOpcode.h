// Gen4CSILOpcode.h: GHAL3D::GEN4_CSIL_OPCODE, the operations of the channel-serial (pixel) LIR
// instructions: the ALU instruction takes 0-90 less the comparison values, the comparison
// instruction 24-27 and 38-52, the sample instruction 100-157. Each class keeps the number in
// its own opcode field and refuses the values of the others. The comparison and sample
// values are listed as far as the driver names them.
//
// Types in the names: F float, D signed 32-bit integer, U unsigned 32-bit integer; the _I
// suffix marks an immediate operand.
#pragma once

#include <cstdint>

namespace GHAL3D
{
enum GEN4_CSIL_OPCODE : uint32_t
{
    GEN4_CSIL_OPCODE_MOV_I = 0,
    GEN4_CSIL_OPCODE_FTOI = 1,
    GEN4_CSIL_OPCODE_ITOF = 2,
    GEN4_CSIL_OPCODE_FTOU = 3,
    GEN4_CSIL_OPCODE_UTOF = 4,
    GEN4_CSIL_OPCODE_MOV = 5,
    GEN4_CSIL_OPCODE_FMOV = 6,
    GEN4_CSIL_OPCODE_FCOS = 7,
    GEN4_CSIL_OPCODE_FEXP2 = 8,
    GEN4_CSIL_OPCODE_FFRC = 9,
    GEN4_CSIL_OPCODE_FLOG2 = 10,
    GEN4_CSIL_OPCODE_FRCP = 11,
    GEN4_CSIL_OPCODE_FRNDE = 12,
    GEN4_CSIL_OPCODE_FRNDD = 13,
    GEN4_CSIL_OPCODE_FRNDU = 14,
    GEN4_CSIL_OPCODE_FRNDZ = 15,
    GEN4_CSIL_OPCODE_FRSQ = 16,
    GEN4_CSIL_OPCODE_FSIN = 17,
    GEN4_CSIL_OPCODE_FACOS = 18,
    GEN4_CSIL_OPCODE_FATAN = 19,
    GEN4_CSIL_OPCODE_FSQRT = 20,
    GEN4_CSIL_OPCODE_GRADIENT_X = 21,
    GEN4_CSIL_OPCODE_GRADIENT_Y = 22,
    GEN4_CSIL_OPCODE_NOT = 23,
    // Comparisons with an immediate (the comparison instruction).
    GEN4_CSIL_OPCODE_FCMP_I = 24,
    GEN4_CSIL_OPCODE_FCMPN_I = 25,
    GEN4_CSIL_OPCODE_ICMP_I = 26,
    GEN4_CSIL_OPCODE_UCMP_I = 27,
    GEN4_CSIL_OPCODE_FADD_I = 28,
    GEN4_CSIL_OPCODE_FMUL_I = 29,
    GEN4_CSIL_OPCODE_AND_I = 32,
    GEN4_CSIL_OPCODE_OR_I = 33,
    GEN4_CSIL_OPCODE_XOR_I = 34,
    GEN4_CSIL_OPCODE_ADD_I = 35,
    GEN4_CSIL_OPCODE_MUL_I = 36,
    GEN4_CSIL_OPCODE_UMUL_I = 37,
    // Comparisons of two registers (the comparison instruction).
    GEN4_CSIL_OPCODE_FCMP = 38,
    GEN4_CSIL_OPCODE_FCMPN = 39,
    GEN4_CSIL_OPCODE_ICMP = 40,
    GEN4_CSIL_OPCODE_UCMP = 41,
    GEN4_CSIL_OPCODE_AND = 53,
    GEN4_CSIL_OPCODE_OR = 54,
    GEN4_CSIL_OPCODE_ASR = 55,
    GEN4_CSIL_OPCODE_SHL = 56,
    GEN4_CSIL_OPCODE_SHR = 57,
    GEN4_CSIL_OPCODE_XOR = 58,
    GEN4_CSIL_OPCODE_FADD = 59,
    GEN4_CSIL_OPCODE_FMUL = 60,
    GEN4_CSIL_OPCODE_FPOW = 61,
    GEN4_CSIL_OPCODE_ADD = 62,
    GEN4_CSIL_OPCODE_INTMUL = 63,
    GEN4_CSIL_OPCODE_UINTMUL = 64,
    GEN4_CSIL_OPCODE_IDIV = 65,
    GEN4_CSIL_OPCODE_IREM = 66,
    GEN4_CSIL_OPCODE_UDIV = 67,
    GEN4_CSIL_OPCODE_UREM = 68,
    GEN4_CSIL_OPCODE_FMAD_II = 70,
    GEN4_CSIL_OPCODE_MAD_II = 71,
    GEN4_CSIL_OPCODE_UMAD_II = 72,
    GEN4_CSIL_OPCODE_FMAD_IR = 73,
    GEN4_CSIL_OPCODE_FMAD_RI = 74,
    GEN4_CSIL_OPCODE_MAD_IR = 75,
    GEN4_CSIL_OPCODE_MAD_RI = 76,
    GEN4_CSIL_OPCODE_UMAD_IR = 77,
    GEN4_CSIL_OPCODE_UMAD_RI = 78,
    GEN4_CSIL_OPCODE_FSEL_I = 79,
    GEN4_CSIL_OPCODE_SEL_I = 80,
    GEN4_CSIL_OPCODE_USEL_I = 81,
    GEN4_CSIL_OPCODE_FMAD = 82,
    GEN4_CSIL_OPCODE_MAD = 83,
    GEN4_CSIL_OPCODE_MAD_32 = 84,
    GEN4_CSIL_OPCODE_UMAD = 85,
    GEN4_CSIL_OPCODE_FDP3 = 86,
    GEN4_CSIL_OPCODE_FDP4 = 87,
    GEN4_CSIL_OPCODE_FSEL = 88,
    GEN4_CSIL_OPCODE_SEL = 89,
    GEN4_CSIL_OPCODE_USEL = 90,
    // Sampler messages (the sample instruction): the first and last of the range.
    GEN4_CSIL_OPCODE_SAMPLE_FIRST = 100,
    GEN4_CSIL_OPCODE_SAMPLE1 = 107,
    GEN4_CSIL_OPCODE_SAMPLE2 = 108,
    GEN4_CSIL_OPCODE_GEN6_SAMPLE1 = 142,
    GEN4_CSIL_OPCODE_GEN6_SAMPLE2 = 143,
    GEN4_CSIL_OPCODE_SAMPLE_LAST = 157,
};
} // namespace GHAL3D
