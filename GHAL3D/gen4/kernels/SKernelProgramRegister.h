// SKernelProgramRegister.h: GHAL3D::SKernelProgramRegister, the register operand of the
// kernel programs built by hand one EU instruction at a time, and the two values every
// operand starts from.
//
// An operand names a register file (a G4HDL::EU_REGISTER_FILE code: 0 architecture, 1 GRF,
// 2 MRF, 3 immediate), a register number (for the architecture file the architecture-register
// code: 0 null, 16 the address register, 32 the accumulator, ...) and a sub-register counted in
// elements of the data type of the instruction that uses it, so that the byte offset written
// into the instruction is the sub-register times the element size. It is a plain value, copied
// and compared as such; it owns nothing.
#pragma once

#include <cstddef>

namespace GHAL3D
{
struct SKernelProgramRegister
{
    unsigned int RegisterFile;
    unsigned int RegisterNumber;
    unsigned int SubRegisterNumber;
};

static_assert(sizeof(SKernelProgramRegister) == 12, "three 32-bit words");
static_assert(offsetof(SKernelProgramRegister, RegisterFile) == 0, "file first");
static_assert(offsetof(SKernelProgramRegister, RegisterNumber) == 4, "then the number");
static_assert(offsetof(SKernelProgramRegister, SubRegisterNumber) == 8, "then the element");

constexpr bool operator==(const SKernelProgramRegister& a, const SKernelProgramRegister& b)
{
    return a.RegisterFile == b.RegisterFile && a.RegisterNumber == b.RegisterNumber &&
           a.SubRegisterNumber == b.SubRegisterNumber;
}

constexpr bool operator!=(const SKernelProgramRegister& a, const SKernelProgramRegister& b)
{
    return !(a == b);
}

// GRF register 0, element 0, and MRF register 0, element 0: an operand is made by copying
// one of them and setting the register number (and, where needed, the sub-register).
inline constexpr SKernelProgramRegister g_cInitGRFKernelProgramRegister = {1, 0, 0};
inline constexpr SKernelProgramRegister g_cInitMRFKernelProgramRegister = {2, 0, 0};
} // namespace GHAL3D
